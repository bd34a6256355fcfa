#include "files/SchematicArchive.h"

#include <new>
#include <vector>

namespace {

constexpr UINT kInternalGrowth = 2000000;
constexpr int kArchiveBuffer = 4096;

inline BYTE RotateLeft(BYTE value, int amount)
{
    amount &= 7;
    return BYTE(value << amount | value >> ((8 - amount) & 7));
}

// Whether IsZipArchive would take a stream beginning with these bytes for a
// container.
bool LooksLikeContainer(const BYTE* data, size_t size, bool scrambled)
{
    if (size < 2)
        return false;
    BYTE head[2] = {data[0], data[1]};
    if (scrambled)
        UnscrambleBytes(head, 2);
    return head[0] == 'P' && head[1] == 'K';
}

} // namespace

void ScrambleBytes(BYTE* data, size_t size, const BYTE (&table)[4])
{
    for (size_t i = 0; i < size; ++i)
        data[i] = RotateLeft(data[i], table[i % 4]);
}

void UnscrambleBytes(BYTE* data, size_t size, const BYTE (&table)[4])
{
    for (size_t i = 0; i < size; ++i)
        data[i] = RotateLeft(data[i], 8 - (table[i % 4] & 7));
}

// ---------------------------------------------------------------------------

CSchematicArchive::CSchematicArchive(CFile* outerFile, bool loading, bool scrambled)
    : m_bLoading(loading), m_bScrambled(scrambled), m_internalFile(kInternalGrowth), m_pOuterFile(outerFile),
      m_archive(&m_internalFile, loading ? CArchive::load : CArchive::store, kArchiveBuffer)
{
    if (m_bLoading && m_pOuterFile)
        Unzip();
}

CSchematicArchive::~CSchematicArchive()
{
    try {
        Close();
    } catch (...) {
        // A destructor must not throw; an owner that must know calls Close.
    }
}

bool CSchematicArchive::IsZipArchive(CFile* file, bool scrambled)
{
    if (!file)
        return false;
    BYTE head[2];
    UINT got = 0;
    try {
        file->SeekToBegin();
        got = file->Read(head, 2);
        file->SeekToBegin();
    } catch (const CFileException&) {
        return false;
    }
    if (got < 2)
        return false;
    if (scrambled)
        UnscrambleBytes(head, 2);
    return head[0] == 'P' && head[1] == 'K';
}

void CSchematicArchive::Unzip()
{
    try {
        const ULONGLONG length = m_pOuterFile->GetLength();
        const ULONGLONG position = m_pOuterFile->GetPosition();
        const ULONGLONG count = length > position ? length - position : 0;
        // A container holds a compressed stream of at most kMaxPlainStream
        // bytes; anything bigger than a memory file is no container of ours.
        if (count > CMemFile::kMaxSize)
            return;
        std::vector<BYTE> buffer(static_cast<size_t>(count));
        const UINT got = m_pOuterFile->Read(buffer.data(), UINT(count));
        if (m_bScrambled)
            UnscrambleBytes(buffer.data(), got);
        m_unzipResult = pf::UnzipFirstEntry(buffer.data(), got, m_internalFile, kMaxPlainStream);
    } catch (const CException&) {
        m_internalFile.SetLength(0);
        m_unzipResult = pf::UnzipResult::kFailed;
    } catch (const std::bad_alloc&) {
        m_internalFile.SetLength(0);
        m_unzipResult = pf::UnzipResult::kFailed;
    }
    m_internalFile.SeekToBegin();
}

void CSchematicArchive::Close()
{
    if (m_bClosed)
        return;
    m_bClosed = true;
    if (m_bLoading) {
        m_archive.Abort();
        m_internalFile.Close();
        return;
    }
    try {
        m_archive.Flush();
        if (m_pOuterFile)
            StoreOuter();
    } catch (...) {
        m_archive.Abort();
        m_internalFile.Close();
        throw;
    }
    m_archive.Abort();
    m_internalFile.Close();
}

void CSchematicArchive::StoreOuter()
{
    const BYTE* plain = m_internalFile.GetData();
    const size_t plainSize = size_t(m_internalFile.GetLength());
    // The container may be no larger than the plain stream: a stream too
    // small to gain from zipping stays plain. Readers tell the two forms
    // apart by the first two bytes only, so a plain stream that begins like
    // a container is stored zipped whatever the container's size.
    std::vector<BYTE> container;
    m_bStoredZipped = pf::ZipSingleEntry(plain, plainSize, kEntryName, plainSize, container);
    if (!m_bStoredZipped && LooksLikeContainer(plain, plainSize, m_bScrambled))
        m_bStoredZipped = pf::ZipSingleEntry(plain, plainSize, kEntryName, CMemFile::kMaxSize, container);

    m_pOuterFile->SetLength(0);
    m_pOuterFile->SeekToBegin();
    if (m_bStoredZipped) {
        if (m_bScrambled)
            ScrambleBytes(container.data(), container.size());
        m_pOuterFile->Write(container.data(), UINT(container.size()));
    } else {
        m_pOuterFile->Write(plain, UINT(plainSize));
    }
}
