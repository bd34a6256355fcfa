// CArchive: the program's binary stream over a CFile or CMemFile.
//
// All values are little-endian: BYTE/char/bool one byte (bool written as 1
// or 0, read as true when non-zero), 16-, 32- and 64-bit integers, float and
// double as their IEEE bits. There are no class tags or object references.
//
// Strings: a length prefix, then the bytes, no terminator. The prefix is one
// byte when the length is below 255; else 0xFF and a u16 when below 0xFFFE;
// else 0xFF, u16 0xFFFF and a u32. Readers also take the 64-bit escape (u32
// 0xFFFFFFFF then a u64) and the wide form (0xFF, u16 0xFFFE, then a prefix
// as above counting UTF-16 units, then UTF-16LE text, stored as UTF-8).
// Writers always write the 8-bit form.
//
// Reading past the end of the data, or a length or count that the data left
// cannot hold, throws CArchiveException before anything is allocated; the
// code that started the load catches it. Errors of the file itself arrive as
// CFileException (catch CException& for both).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/mfc/Exception.h"
#include "platform/mfc/File.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

class CArchiveException : public CException {
public:
    enum Cause {
        none = 0,
        genericException = 1,
        readOnly = 2,      // writing to a loading archive
        endOfFile = 3,     // reading past the end, or a count beyond the data left
        writeOnly = 4,     // reading from a storing archive
        badIndex = 5,      // a length no string can have
        badClass = 6,
        badSchema = 7,
    };

    CArchiveException(int cause, const CString& fileName);

    int m_cause;
    CString m_strFileName;
};

class CArchive {
public:
    enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2 };

    // The archive reads or writes at the file's current position through a
    // buffer of bufferSize bytes. The file must outlive the archive.
    CArchive(CFile* file, UINT mode, int bufferSize = 4096);
    // Closes (a storing archive writes what is buffered) unless created with
    // bNoFlushOnDelete; errors are dropped here, so callers that must know
    // call Close themselves.
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return (m_nMode & load) != 0; }
    bool IsStoring() const { return !IsLoading(); }
    CFile* GetFile() const { return m_pFile; }

    // Storing: writes the buffer to the file. Loading: gives back what was
    // read ahead, so the file's position is that of the next unread byte.
    void Flush();
    // Flush, then detach from the file.
    void Close();
    // Detach without writing what is buffered; never throws.
    void Abort();

    // Exactly count bytes, or CArchiveException endOfFile.
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);

    // The bytes that are left to read (loading only).
    ULONGLONG BytesLeft() const;
    // Checks that count elements of elementSize bytes each can still be read,
    // and gives count; throws CArchiveException endOfFile otherwise. Every
    // count read from a stream passes through here before it sizes anything.
    size_t CheckCount(ULONGLONG count, size_t elementSize) const;

    CArchive& operator<<(BYTE v) { return Put(v); }
    CArchive& operator<<(char v) { return Put(v); }
    CArchive& operator<<(signed char v) { return Put(v); }
    CArchive& operator<<(bool v) { return Put(BYTE(v ? 1 : 0)); }
    CArchive& operator<<(int16_t v) { return Put(v); }
    CArchive& operator<<(uint16_t v) { return Put(v); }
    CArchive& operator<<(int32_t v) { return Put(v); }
    CArchive& operator<<(uint32_t v) { return Put(v); }
    CArchive& operator<<(int64_t v) { return Put(v); }
    CArchive& operator<<(uint64_t v) { return Put(v); }
    CArchive& operator<<(float v) { return Put(v); }
    CArchive& operator<<(double v) { return Put(v); }
    CArchive& operator<<(const CString& s);
    CArchive& operator<<(const char* psz) { return *this << CString(psz); }
    CArchive& operator<<(char* psz) { return *this << CString(psz); }
    // Any other pointer would silently become a bool.
    template <class T>
    CArchive& operator<<(T* p) = delete;

    CArchive& operator>>(BYTE& v) { return Get(v); }
    CArchive& operator>>(char& v) { return Get(v); }
    CArchive& operator>>(signed char& v) { return Get(v); }
    CArchive& operator>>(bool& v);
    CArchive& operator>>(int16_t& v) { return Get(v); }
    CArchive& operator>>(uint16_t& v) { return Get(v); }
    CArchive& operator>>(int32_t& v) { return Get(v); }
    CArchive& operator>>(uint32_t& v) { return Get(v); }
    CArchive& operator>>(int64_t& v) { return Get(v); }
    CArchive& operator>>(uint64_t& v) { return Get(v); }
    CArchive& operator>>(float& v) { return Get(v); }
    CArchive& operator>>(double& v) { return Get(v); }
    CArchive& operator>>(CString& s);

    // Single values, for reading into expressions.
    BYTE ReadByte() { BYTE v; Get(v); return v; }
    WORD ReadWord() { WORD v; Get(v); return v; }
    DWORD ReadDword() { DWORD v; Get(v); return v; }

    // The largest string length a reader accepts.
    static constexpr ULONGLONG kMaxStringLength = 0x7FFFFFFF;

private:
    // A value that fits the buffer is copied in place; the rest (a refill,
    // a flush, an archive of the other direction or closed) goes through
    // Read and Write.
    template <class T>
    CArchive& Put(T v)
    {
        if (m_nCur + sizeof v <= m_nPutEnd) {
            std::memcpy(m_buffer.data() + m_nCur, &v, sizeof v);
            m_nCur += sizeof v;
        } else {
            Write(&v, sizeof v);
        }
        return *this;
    }
    template <class T>
    CArchive& Get(T& v)
    {
        if (m_nCur + sizeof v <= m_nMax) {
            std::memcpy(&v, m_buffer.data() + m_nCur, sizeof v);
            m_nCur += sizeof v;
        } else {
            Read(&v, sizeof v);
        }
        return *this;
    }

    void WriteStringLength(size_t length);
    // The length in characters; wide is set for UTF-16 text.
    ULONGLONG ReadStringLength(bool& wide);
    [[noreturn]] void Fail(int cause) const;
    void FillBuffer();
    void WriteBuffer();

    CFile* m_pFile;
    UINT m_nMode;
    std::vector<BYTE> m_buffer;
    size_t m_nCur = 0;   // next byte to read / end of pending bytes
    size_t m_nMax = 0;   // loading: end of the bytes read ahead
    size_t m_nPutEnd = 0; // storing and open: the buffer's size; else 0
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "archive values are stored in host order");
