/*
 * Moves bytes between a CFile and callers through one buffer, and stores strings behind a length
 * prefix of variable width. The same buffer serves both directions: m_nCur is the next position in
 * it, and m_nMax ends the loaded bytes when reading. Failures leave through Fail as a
 * CArchiveException, and a null m_pFile marks an archive that is closed or aborted. Stored bytes
 * reach the file only when the buffer fills or is flushed.
 */
#include "platform/mfc/Archive.h"

#include <algorithm>
#include <cstring>

#include "platform/mfc/Numbers.h"

namespace {

const char* ArchiveCauseText(int cause)
{
    switch (cause) {
    case CArchiveException::readOnly: return "writing to an archive that is loading";
    case CArchiveException::endOfFile: return "unexpected end of the data";
    case CArchiveException::writeOnly: return "reading from an archive that is storing";
    case CArchiveException::badIndex: return "impossible length in the data";
    case CArchiveException::badClass: return "unexpected object class in the data";
    case CArchiveException::badSchema: return "unexpected version of the data";
    default: return "archive error";
    }
}

// UTF-16LE to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16LeToUtf8(const std::vector<BYTE>& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    // An odd last byte is dropped.
    size_t units = bytes.size() / 2;
    auto unitAt = [&](size_t i) { return uint32_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)); };
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = unitAt(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            uint32_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For example, 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                pf::AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        pf::AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// CArchiveException

CArchiveException::CArchiveException(int cause, const CString& fileName)
    : CException(CString(pf::FormatC("%s: %s", pf::ToDisplayUtf8(fileName).c_str(), ArchiveCauseText(cause)))),
      m_cause(cause), m_strFileName(fileName)
{
}

// ---------------------------------------------------------------------------
// CArchive

CArchive::CArchive(CFile* file, UINT mode, int bufferSize)
    : m_pFile(file), m_nMode(mode), m_buffer(size_t(std::max(bufferSize, 16)))
{
    ASSERT(file);
    if (IsStoring())
        m_nPutEnd = m_buffer.size();
}

CArchive::~CArchive()
{
    if (!m_pFile)
        return;
    if (m_nMode & bNoFlushOnDelete) {
        Abort();
        return;
    }
    // A failed final write must not throw out of the destructor, so it is swallowed here; code
    // that has to know about it calls Close itself.
    try {
        Close();
    } catch (const CException&) {
        Abort();
    }
}

void CArchive::Fail(int cause) const
{
    throw CArchiveException(cause, m_pFile ? m_pFile->GetFilePath() : CString());
}

void CArchive::Flush()
{
    if (!m_pFile)
        return;
    if (IsStoring()) {
        WriteBuffer();
        return;
    }
    // The file stands ahead of the reader by the unread bytes. With 4096 loaded and 100 consumed
    // it seeks back 3996, so the next user of the file continues where the archive stopped.
    size_t unread = m_nMax - m_nCur;
    m_nCur = m_nMax = 0;
    if (unread)
        m_pFile->Seek(-LONGLONG(unread), CFile::current);
}

void CArchive::Close()
{
    Flush();
    m_pFile = nullptr;
    m_nPutEnd = 0;
}

void CArchive::Abort()
{
    m_pFile = nullptr;
    m_nCur = m_nMax = m_nPutEnd = 0;
}

void CArchive::WriteBuffer()
{
    if (m_nCur) {
        size_t pending = m_nCur;
        // Cleared before the write, so that if Write throws, a later Flush or the destructor does
        // not send the same bytes again.
        m_nCur = 0;
        m_pFile->Write(m_buffer.data(), UINT(pending));
    }
}

void CArchive::FillBuffer()
{
    m_nCur = 0;
    m_nMax = m_pFile->Read(m_buffer.data(), UINT(m_buffer.size()));
}

UINT CArchive::Read(void* buffer, UINT count)
{
    if (!m_pFile)
        Fail(CArchiveException::genericException);
    if (IsStoring())
        Fail(CArchiveException::writeOnly);
    BYTE* out = static_cast<BYTE*>(buffer);
    size_t need = count;
    while (need) {
        if (m_nCur == m_nMax) {
            // The buffer is empty here, so reading past it keeps the byte order.
            if (need >= m_buffer.size()) {
                // Large blocks go straight from the file.
                if (m_pFile->Read(out, UINT(need)) != need)
                    Fail(CArchiveException::endOfFile);
                return count;
            }
            FillBuffer();
            // A short fill is fine, as the loop fills again; only zero bytes means the end.
            if (m_nMax == 0)
                Fail(CArchiveException::endOfFile);
        }
        size_t n = std::min(need, m_nMax - m_nCur);
        std::memcpy(out, m_buffer.data() + m_nCur, n);
        m_nCur += n;
        out += n;
        need -= n;
    }
    return count;
}

void CArchive::Write(const void* buffer, UINT count)
{
    if (!m_pFile)
        Fail(CArchiveException::genericException);
    if (IsLoading())
        Fail(CArchiveException::readOnly);
    const BYTE* in = static_cast<const BYTE*>(buffer);
    if (count >= m_buffer.size()) {
        // Pending bytes go out first, otherwise the large block would overtake them in the file.
        WriteBuffer();
        m_pFile->Write(in, count);
        return;
    }
    // Here count is smaller than the whole buffer, so it fits once WriteBuffer has emptied it.
    size_t room = m_buffer.size() - m_nCur;
    if (count > room)
        WriteBuffer();
    std::memcpy(m_buffer.data() + m_nCur, in, count);
    m_nCur += count;
}

ULONGLONG CArchive::BytesLeft() const
{
    if (!m_pFile || IsStoring())
        return 0;
    ULONGLONG length = m_pFile->GetLength();
    ULONGLONG position = m_pFile->GetPosition();
    // Loaded but unread bytes count too, since the file position is already past them; a position
    // beyond the end adds nothing.
    return (m_nMax - m_nCur) + (length > position ? length - position : 0);
}

size_t CArchive::CheckCount(ULONGLONG count, size_t elementSize) const
{
    // Dividing avoids the overflow that count * elementSize could have: with 100 bytes left and
    // 4-byte elements, a count above 25 fails. An element size of 0 skips the check.
    ULONGLONG left = BytesLeft();
    if (elementSize != 0 && count > left / elementSize)
        Fail(CArchiveException::endOfFile);
    return size_t(count);
}

CArchive& CArchive::operator>>(bool& v)
{
    v = ReadByte() != 0;
    return *this;
}

// ---------------------------------------------------------------------------
// Strings

void CArchive::WriteStringLength(size_t length)
{
    // A length of 254 takes one byte, and 255 becomes byte 0xFF plus word 0x00FF. 0xFFFE already
    // needs the DWORD form, because as a word ReadStringLength takes it for the wide-string mark.
    if (length < 0xFF) {
        *this << BYTE(length);
    } else if (length < 0xFFFE) {
        *this << BYTE(0xFF) << WORD(length);
    } else {
        *this << BYTE(0xFF) << WORD(0xFFFF) << DWORD(length);
    }
}

ULONGLONG CArchive::ReadStringLength(bool& wide)
{
    wide = false;
    BYTE b = ReadByte();
    if (b < 0xFF)
        return b;
    WORD w = ReadWord();
    // The mark carries no length: the prefix starts over with a byte and then counts 16-bit units,
    // not bytes.
    if (w == 0xFFFE) {
        wide = true;
        b = ReadByte();
        if (b < 0xFF)
            return b;
        w = ReadWord();
    }
    if (w < 0xFFFF)
        return w;
    DWORD d = ReadDword();
    if (d < 0xFFFFFFFF)
        return d;
    uint64_t q;
    *this >> q;
    return q;
}

CArchive& CArchive::operator<<(const CString& s)
{
    WriteStringLength(size_t(s.GetLength()));
    Write(s.GetString(), UINT(s.GetLength()));
    return *this;
}

CArchive& CArchive::operator>>(CString& s)
{
    bool wide = false;
    ULONGLONG length = ReadStringLength(wide);
    // Both checks run before any buffer is sized, so a corrupt length throws instead of causing a
    // huge allocation.
    if (length > kMaxStringLength)
        Fail(CArchiveException::badIndex);
    size_t n = CheckCount(length, wide ? 2 : 1);
    if (wide) {
        std::vector<BYTE> units(n * 2);
        Read(units.data(), UINT(units.size()));
        s = CString(Utf16LeToUtf8(units));
    } else {
        // Reading into a local leaves the caller's string unchanged if Read throws.
        CString text;
        Read(text.GetBufferSetLength(int(n)), UINT(n));
        s = std::move(text);
    }
    return *this;
}
