// CString: the program's 8-bit string. Bytes are compared byte for byte and
// never re-encoded; the program's own text is UTF-8, and bytes that are not
// valid UTF-8 (older files) are read as Windows-1252 where they are shown or
// used as a file name (pf::ToDisplayUtf8).
//
// Out-of-range arguments follow the class library: Mid/Left/Right/Delete/
// Insert clamp to the string, Find gives -1. Format is always in the C locale.
// A CString is a value: copies are independent, and one object is used by one
// thread at a time.
//
// A long text that is handed on unchanged again and again (a text pulled
// through many links, each keeping its answer) is shared rather than copied
// once it is asked to be (Share): its copies hold one buffer, read only,
// whatever thread holds them, and a copy that is changed takes a buffer of
// its own first, as the class library's own string does. Short texts are
// always copied: a copy costs less than a shared buffer.
#pragma once

#include <cstdarg>
#include <functional>
#include <memory>
#include <string>

#include "platform/mfc/Types.h"

#if defined(__GNUC__)
#define PF_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define PF_PRINTF_FORMAT(fmtIndex, firstArg)
#endif

class CString {
public:
    // Texts from this length on are shared when asked to be.
    static constexpr size_t kShareFrom = 4096;

    CString() = default;
    CString(const char* psz) : m_s(psz ? psz : "") {}
    CString(const char* pch, int length);
    explicit CString(char ch, int repeat = 1);
    CString(const std::string& s) : m_s(s) {}
    CString(std::string&& s) : m_s(std::move(s)) {}

    CString& operator=(const char* psz);
    CString& operator=(char ch);
    CString& operator=(const std::string& s);

    // Access
    operator const char*() const { return Text().c_str(); }
    const char* GetString() const { return Text().c_str(); }
    const std::string& std() const { return Text(); }
    int GetLength() const { return int(Text().size()); }
    bool IsEmpty() const { return Text().empty(); }
    void Empty();

    // Makes a long text one that its copies share from now on; a short one
    // stays as it is. [any]
    void Share();
    // Whether the two hold one shared buffer. [any]
    bool SharesWith(const CString& other) const { return m_shared && m_shared == other.m_shared; }
    char GetAt(int index) const;
    void SetAt(int index, char ch);
    char operator[](int index) const { return GetAt(index); }
    void SetString(const char* pch, int length);

    // Extraction (arguments clamp to the string)
    CString Left(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Right(int count) const;
    CString SpanIncluding(const char* charSet) const;
    CString SpanExcluding(const char* charSet) const;
    // Gives the next token after iStart and moves iStart past it; at the end
    // gives an empty string and sets iStart to -1.
    CString Tokenize(const char* tokens, int& iStart) const;

    // Searching (-1 when absent or when start is out of range)
    int Find(char ch, int start = 0) const;
    int Find(const char* sub, int start = 0) const;
    int ReverseFind(char ch) const;
    int FindOneOf(const char* charSet) const;

    // Editing; the counting forms return the number of replacements/removals,
    // Insert and Delete the new length.
    int Replace(char oldCh, char newCh);
    int Replace(const char* oldText, const char* newText);
    int Remove(char ch);
    int Insert(int index, char ch);
    int Insert(int index, const char* psz);
    int Delete(int index, int count = 1);
    CString& MakeUpper();   // ASCII letters only
    CString& MakeLower();   // ASCII letters only
    CString& MakeReverse();
    CString& Trim();        // C-locale white space: space \t \n \v \f \r
    CString& Trim(char ch);
    CString& Trim(const char* charSet);
    CString& TrimLeft();
    CString& TrimLeft(char ch);
    CString& TrimLeft(const char* charSet);
    CString& TrimRight();
    CString& TrimRight(char ch);
    CString& TrimRight(const char* charSet);

    // Formatting, in the C locale whatever the process locale is.
    void Format(const char* fmt, ...) PF_PRINTF_FORMAT(2, 3);
    void FormatV(const char* fmt, va_list args);
    void AppendFormat(const char* fmt, ...) PF_PRINTF_FORMAT(2, 3);
    void Append(const char* pch, int length);
    void AppendChar(char ch) { Own(1).push_back(ch); }

    // Comparison: bytes as unsigned values; the NoCase forms fold ASCII only.
    int Compare(const char* psz) const;
    int CompareNoCase(const char* psz) const;
    int Collate(const char* psz) const { return Compare(psz); }
    int CollateNoCase(const char* psz) const { return CompareNoCase(psz); }

    // Appending nothing leaves a shared text shared.
    CString& operator+=(const CString& s) { return *this += s.std(); }
    CString& operator+=(const char* psz);
    CString& operator+=(char ch) { AppendChar(ch); return *this; }
    CString& operator+=(const std::string& s);

    // Direct buffer access: GetBuffer gives room for at least minLength bytes
    // plus a terminator; ReleaseBuffer(-1) takes the length up to the first
    // zero byte, ReleaseBuffer(n) sets it to n.
    char* GetBuffer(int minLength = 0);
    char* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

private:
    const std::string& Text() const { return __builtin_expect(m_shared != nullptr, 0) ? *m_shared : m_s; }
    // The text as this string's own, with room for `more` bytes after it: a
    // shared text is copied into a buffer of its own first (its first
    // `keep` bytes), and let go.
    std::string& Own(size_t more = 0, size_t keep = std::string::npos);
    // Lets go of a shared text, for a text of its own that replaces it.
    void LetGoShared()
    {
        if (__builtin_expect(m_shared != nullptr, 0))
            m_shared.reset();
    }
    CString& TrimLeftWhile(const std::function<bool(char)>& trimmed);
    CString& TrimRightWhile(const std::function<bool(char)>& trimmed);

    std::string m_s;                             // the text, unless it is shared
    std::shared_ptr<const std::string> m_shared; // a shared text, never changed
};

bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, const char* b);
bool operator==(const char* a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, const char* b);
bool operator!=(const char* a, const CString& b);
bool operator<(const CString& a, const CString& b);
bool operator<(const CString& a, const char* b);
bool operator<(const char* a, const CString& b);
bool operator>(const CString& a, const CString& b);
bool operator>(const CString& a, const char* b);
bool operator>(const char* a, const CString& b);
bool operator<=(const CString& a, const CString& b);
bool operator>=(const CString& a, const CString& b);

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);
CString operator+(const CString& a, char b);
CString operator+(char a, const CString& b);

template <>
struct std::hash<CString> {
    size_t operator()(const CString& s) const noexcept { return std::hash<std::string>()(s.std()); }
};

namespace pf {

// Appends one code point (at most U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, uint32_t codePoint);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates
// or code points above U+10FFFF).
bool IsValidUtf8(const char* bytes, size_t length);

// The string as UTF-8 for showing it or using it as a file name: valid UTF-8
// passes through unchanged, anything else is read as Windows-1252.
std::string ToDisplayUtf8(const CString& s);

} // namespace pf
