/*
 * Writes a package of named entries behind a copy of a program file and reads it back. The writer
 * notes open source files in its table, copies the host, streams the entries behind it while
 * recording where each one starts, and puts directory, count and signature last. The reader works
 * from that end: it checks the signature, walks the directory backwards into its own table and
 * turns the ".pfe" entries into memory files. ReadEntry relies on the table and path that an
 * earlier Open left behind.
 */
#include "files/Package.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "files/FileCopyOp.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Paths.h"

namespace {

constexpr UINT kCopyChunk = 1000;
constexpr UINT kMemFileGrowth = 1024;

CString NativePath(const CString& path)
{
    return CString(pf::ToNativePath(path.std()));
}

// Exactly `count` bytes at `position`, or false.
bool ReadAt(CFile& file, ULONGLONG position, void* buffer, UINT count)
{
    file.Seek(LONGLONG(position), CFile::begin);
    return file.Read(buffer, count) == count;
}

bool ReadU32At(CFile& file, ULONGLONG position, uint32_t& value)
{
    BYTE bytes[4];
    if (!ReadAt(file, position, bytes, 4))
        return false;
    // Built by shifts, so the host's byte order plays no part: 78 56 34 12 gives 0x12345678.
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

void PutU32(std::vector<BYTE>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(BYTE(value >> shift));
}

bool IsSchematicEntryName(const CString& name)
{
    const int length = name.GetLength();
    // The length test comes first because a shorter name would put the compared address before the
    // name's start; ".pfe" alone passes, "A.PFE" does not.
    return length >= 4 && std::memcmp(name.GetString() + length - 4, ".pfe", 4) == 0;
}

// Entry data stands in front of the directory, each entry's bytes its own:
// an entry that reaches past `dataEnd` would read outside the file or into
// the directory, and entries that share bytes would let a small file ask for
// its size many times over.
bool EntriesFitApart(const CPackageEntry* entries, UINT count, ULONGLONG dataEnd)
{
    std::vector<std::pair<ULONGLONG, ULONGLONG>> spans;   // [begin, end), empty entries left out
    for (UINT index = 0; index < count; ++index) {
        const ULONGLONG begin = entries[index].m_offset;
        // The 64-bit sum keeps a large offset and size from wrapping: 0xFFFFFFFF + 2 is compared
        // as 0x100000001, not as 1.
        const ULONGLONG end = begin + entries[index].m_size;
        if (end > dataEnd)
            return false;
        if (end > begin)
            spans.emplace_back(begin, end);
    }
    // Once sorted, comparing neighbours is enough, as the ends rise along with the starts. [0,10)
    // and [10,20) merely touch and pass; [0,10) and [5,20) fail because 5 < 10.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second)
            return false;
    return true;
}

} // namespace

int PackageWriteFailure(int osError, int otherwise)
{
    if (osError == ENOSPC || osError == EDQUOT)
        return kPackageNoRoom;
    return osError == ETXTBSY ? kPackageCopyFailed : otherwise;
}

int PackageOsError(const CException& error)
{
    const auto* fileError = dynamic_cast<const CFileException*>(&error);
    return fileError ? fileError->m_lOsError : 0;
}

// ---------------------------------------------------------------------------
// CPackageEntry

void CPackageEntry::Reset()
{
    m_pSourceFile = nullptr;
    m_name.Empty();
    m_path.Empty();
    m_size = 0;
    m_offset = 0;
}

// ---------------------------------------------------------------------------
// CPackageReader

CPackageReader::CPackageReader() = default;

void CPackageReader::Reset()
{
    for (CPackageEntry& entry : m_entries)
        entry.Reset();
    m_entryCount = 0;
    m_directoryLength = 0;
    m_schematicFiles.clear();
    // m_path keeps its value, so this flag is what makes the next Open read afresh even for the
    // same path.
    m_bOpened = 0;
}

std::vector<CFile*> CPackageReader::Open(const CString& path)
{
    if (m_bOpened && path == m_path)
        return m_schematicFiles;
    Reset();
    // This first pass only picks the message. ExtractAll reads the directory again through m_path,
    // which is why the path is stored before that call.
    const int code = ReadDirectory(path);
    if (code == kPackageInvalidSignature)
        AfxMessageBox("Invalid signature", MB_OK);
    else if (code == kPackageNothingToDo)
        AfxMessageBox("Nothing to do", MB_OK);
    m_path = path;
    ExtractAll();
    // Set after a failure too, so opening the same path again returns the list as it stands,
    // without another message, until Reset.
    m_bOpened = 1;
    return m_schematicFiles;
}

int CPackageReader::ReadDirectory(const CString& path)
{
    CFile file;
    if (!file.Open(NativePath(path), CFile::modeRead | CFile::shareDenyNone))
        return kPackageCannotOpen;

    int code = kPackageSuccess;
    UINT count = 0;
    // d is the distance from the end of the file to the field being read; it starts past the count
    // and the signature, 4 + 4 bytes.
    ULONGLONG d = 8;
    try {
        const ULONGLONG length = file.GetLength();
        char signature[4];
        uint32_t storedCount = 0;
        // The length test stands first because length - 4 and length - 8 are unsigned and would
        // wrap in a shorter file.
        if (length < 8 || !ReadAt(file, length - 4, signature, 4)
            || std::memcmp(signature, kPackageSignature, 4) != 0 || !ReadU32At(file, length - 8, storedCount))
            code = kPackageInvalidSignature;
        else if (storedCount == 0)
            code = kPackageNothingToDo;
        else if (storedCount > kMaxPackageEntries)
            code = kPackageInvalidSignature;
        else
            count = storedCount;

        // Backwards from the end: name length, name, size, offset, one entry
        // after the other, the last entry first. Every field must lie inside
        // the file before it is read or sized.
        for (UINT index = count; code == kPackageSuccess && index-- > 0;) {
            CPackageEntry& entry = m_entries[index];
            uint32_t nameLength = 0, size = 0, offset = 0;
            // For the name "a.pfe" as last entry, d goes from 8 to 12 (name length), 17 (name), 21
            // (size) and 25 (offset): the record takes 12 + 5 = 17 bytes.
            d += 4;
            if (d > length || !ReadU32At(file, length - d, nameLength) || nameLength > kMaxPackageNameLength) {
                code = kPackageInvalidSignature;
                break;
            }
            d += nameLength;
            std::vector<char> name(nameLength);
            // The 8 bytes ahead are the size and offset; testing them here keeps both subtractions
            // below from wrapping.
            if (d + 8 > length || !ReadAt(file, length - d, name.data(), nameLength)) {
                code = kPackageInvalidSignature;
                break;
            }
            d += 4;
            const bool sizeRead = ReadU32At(file, length - d, size);
            d += 4;
            if (!sizeRead || !ReadU32At(file, length - d, offset)) {
                code = kPackageInvalidSignature;
                break;
            }
            entry.m_name = CString(name.data(), int(nameLength));
            entry.m_size = size;
            entry.m_offset = offset;
        }

        // d now covers the whole directory, count and signature, so length - d is where entry data
        // must end.
        if (code == kPackageSuccess && !EntriesFitApart(m_entries, count, length - d))
            code = kPackageInvalidSignature;
    } catch (const CFileException&) {
        code = kPackageCannotOpen;
    }
    file.Abort();

    if (code != kPackageSuccess) {
        for (CPackageEntry& entry : m_entries)
            entry.Reset();
        m_entryCount = 0;
        m_directoryLength = 0;
        return code;
    }
    m_entryCount = count;
    m_directoryLength = UINT(d);
    return kPackageSuccess;
}

int CPackageReader::ExtractAll(PackageProgressProc progress, void* userValue)
{
    // The table is rebuilt from the file, so offsets come from its present state; new memory files
    // join the list, which Open emptied beforehand.
    const int code = ReadDirectory(m_path);
    if (code != kPackageSuccess)
        return code;
    CFile file;
    if (!file.Open(NativePath(m_path), CFile::modeRead | CFile::shareDenyNone))
        return kPackageReopenFailed;
    for (UINT index = m_entryCount; index-- > 0;) {
        ExtractEntry(file, index);
        if (progress)
            progress(m_entries[index], userValue);
    }
    file.Abort();
    return kPackageSuccess;
}

int CPackageReader::ExtractEntry(CFile& file, UINT index)
{
    const CPackageEntry& entry = m_entries[index];
    // Only schematic entries are kept; other entries need not be read.
    if (!IsSchematicEntryName(entry.m_name))
        return kPackageSuccess;
    // Stays null until the file exists, so the handlers can delete it at whatever step failed;
    // push_back comes last, so a file in the list is never deleted here.
    CMemFile* memFile = nullptr;
    try {
        std::vector<BYTE> buffer(entry.m_size);
        if (!ReadAt(file, entry.m_offset, buffer.data(), entry.m_size))
            return kPackageSuccess;   // the file shrank since its directory was read
        memFile = new CMemFile(kMemFileGrowth);
        memFile->Write(buffer.data(), entry.m_size);
        memFile->SeekToBegin();
        m_schematicFiles.push_back(memFile);
    } catch (const CException&) {
        delete memFile;
    } catch (const std::bad_alloc&) {
        delete memFile;
    }
    return kPackageSuccess;
}

bool CPackageReader::ReadEntry(const CString& name, std::vector<BYTE>& bytes, uint32_t maxSize)
{
    bytes.clear();
    const CPackageEntry* found = nullptr;
    // Running on past a match is what makes the last of several equal names win; a break would
    // return the first.
    for (UINT index = 0; index < m_entryCount; ++index)
        if (m_entries[index].m_name == name)
            found = &m_entries[index];
    if (!found || found->m_size > maxSize)
        return false;
    CFile file;
    if (!file.Open(NativePath(m_path), CFile::modeRead | CFile::shareDenyNone))
        return false;
    bool read = false;
    try {
        bytes.resize(found->m_size);
        read = ReadAt(file, found->m_offset, bytes.data(), found->m_size);
    } catch (const CFileException&) {
        read = false;
    }
    file.Abort();
    if (!read)
        bytes.clear();
    return read;
}

// ---------------------------------------------------------------------------
// CPackageWriter

CPackageWriter::CPackageWriter() = default;

void CPackageWriter::Reset()
{
    for (CPackageEntry& entry : m_entries)
        entry.Reset();
    m_entryCount = 0;
    m_osError = 0;
}

int CPackageWriter::Failed(const CException& error, int otherwise)
{
    // Kept beside the mapped code, so when ENOSPC and EDQUOT both become kPackageNoRoom,
    // GetOsError still tells them apart.
    m_osError = PackageOsError(error);
    return PackageWriteFailure(m_osError, otherwise);
}

int CPackageWriter::AddEntry(CFile* file, const CString& name)
{
    if (!file || m_entryCount >= kMaxPackageEntries || UINT(name.GetLength()) > kMaxPackageNameLength)
        return 0;
    // Asked for before the table changes, so an error raised here leaves the writer as it was.
    const ULONGLONG length = file->GetLength();
    if (length > 0xFFFFFFFFull)
        return 0;
    CPackageEntry& entry = m_entries[m_entryCount];
    entry.m_pSourceFile = file;
    entry.m_name = name;
    // WriteEntries goes by this size, whatever the file's length is by then; the entry's offset is
    // filled in only there.
    entry.m_size = uint32_t(length);
    ++m_entryCount;
    return 1;
}

int CPackageWriter::CopyAndAppend(const CString& runtimePath, const CString& targetPath,
                                  PackageProgressProc progress, void* userValue)
{
    m_osError = 0;
    if (m_entryCount == 0)
        return kPackageNothingToDo;

    CFileCopyOp copy;
    copy.SetFlags(FOF_SILENT | FOF_NOCONFIRMATION | FOF_FILESONLY);
    copy.AddPath(CFileCopyOp::kSourceList, runtimePath);
    copy.AddPath(CFileCopyOp::kDestinationList, targetPath);
    if (copy.Execute() != 0)
        return kPackageCopyFailed;

    CFile target;
    CFileException opened(CFileException::none, 0, CString());
    // Opened without modeCreate, which would cut the copied host to nothing. The failure's cause
    // arrives in `opened` instead of being raised.
    if (!target.Open(NativePath(targetPath), CFile::modeWrite, &opened)) {
        m_osError = opened.m_lOsError;
        return kPackageCannotWrite;
    }
    int code;
    try {
        // Offsets are taken from the target's position, so a 5,000-byte host puts entry 0 at
        // offset 5000.
        target.SeekToEnd();
        code = WriteEntries(target, progress, userValue);
        // Close stays inside the try because it can still report a write error, which then
        // replaces the code WriteEntries gave.
        target.Close();
    } catch (const CException& error) {
        target.Abort();
        code = Failed(error, kPackageCannotWrite);
    }
    return code;
}

int CPackageWriter::AppendToCopy(const CString& runtimePath, CFile& target, PackageProgressProc progress,
                                 void* userValue)
{
    m_osError = 0;
    if (m_entryCount == 0)
        return kPackageNothingToDo;
    CFile runtime;
    CFileException opened(CFileException::none, 0, CString());
    if (!runtime.Open(NativePath(runtimePath), CFile::modeRead | CFile::typeBinary, &opened)) {
        m_osError = opened.m_lOsError;
        return kPackageCopyFailed;
    }
    try {
        std::vector<BYTE> chunk(size_t(1) << 16);
        while (const UINT got = runtime.Read(chunk.data(), UINT(chunk.size())))
            target.Write(chunk.data(), got);
    } catch (const CException& error) {
        return Failed(error, kPackageCopyFailed);
    }
    return WriteEntries(target, progress, userValue);
}

int CPackageWriter::WriteEntries(CFile& target, PackageProgressProc progress, void* userValue)
{
    m_osError = 0;
    try {
        BYTE chunk[kCopyChunk];
        for (UINT index = 0; index < m_entryCount; ++index) {
            CPackageEntry& entry = m_entries[index];
            const ULONGLONG position = target.GetPosition();
            // An offset that does not fit its field could never be read back.
            if (position > 0xFFFFFFFFull || !entry.m_pSourceFile)
                return kPackageCannotWrite;
            entry.m_offset = uint32_t(position);
            for (uint32_t left = entry.m_size; left > 0;) {
                // Reading goes on from the source's own position, so sources must be rewound
                // before the same entries are written a second time. 2,500 bytes take at least
                // three reads: 1000, 1000, 500.
                const UINT got = entry.m_pSourceFile->Read(chunk, std::min<uint32_t>(left, kCopyChunk));
                if (got == 0)
                    return kPackageCannotWrite;   // the source ended before its recorded size
                target.Write(chunk, got);
                left -= got;
            }
            if (progress)
                progress(entry, userValue);
        }

        // Built after all the data is out, when each offset is known. At its largest it holds 256
        // * (12 + 1000) + 8 = 259,080 bytes, well within UINT.
        std::vector<BYTE> tail;
        for (UINT index = 0; index < m_entryCount; ++index) {
            const CPackageEntry& entry = m_entries[index];
            PutU32(tail, entry.m_offset);
            PutU32(tail, entry.m_size);
            tail.insert(tail.end(), entry.m_name.GetString(), entry.m_name.GetString() + entry.m_name.GetLength());
            // The length follows the name because the reader comes from behind and must know it
            // before it can find the name's start.
            PutU32(tail, uint32_t(entry.m_name.GetLength()));
        }
        PutU32(tail, m_entryCount);
        tail.insert(tail.end(), kPackageSignature, kPackageSignature + 4);
        target.Write(tail.data(), UINT(tail.size()));
    } catch (const CException& error) {
        return Failed(error, kPackageCannotWrite);
    }
    return kPackageSuccess;
}

// ---------------------------------------------------------------------------

bool AppendFileToBuffer(FileBuffer& buffer, const CString& path)
{
    CFile file;
    if (!file.Open(NativePath(path), CFile::modeRead | CFile::shareExclusive))
        return false;
    bool whole = false;
    try {
        const ULONGLONG length = file.GetLength();
        if (length <= 0xFFFFFFFFull) {
            const size_t needed = buffer.m_used + size_t(length);
            bool room = true;
            if (needed > buffer.m_capacity) {
                // The result goes into its own pointer: when realloc fails, the old block is still
                // valid and stays in m_pData. With a null m_pData it allocates a first block.
                BYTE* grown = static_cast<BYTE*>(std::realloc(buffer.m_pData, needed));
                if (grown) {
                    buffer.m_pData = grown;
                    buffer.m_capacity = needed;
                } else {
                    room = false;
                }
            }
            if (room) {
                const UINT got = file.Read(buffer.m_pData + buffer.m_used, UINT(length));
                buffer.m_used += got;
                whole = got == length;
            }
        }
    } catch (const CFileException&) {
        whole = false;
    }
    file.Abort();
    return whole;
}
