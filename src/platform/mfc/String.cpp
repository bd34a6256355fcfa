#include "platform/mfc/String.h"

#include <algorithm>
#include <cstring>

#include "platform/mfc/Numbers.h"

namespace {

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool InSet(const char* set, char c)
{
    return c != '\0' && std::strchr(set, c) != nullptr;
}

int CompareBytes(const std::string& a, const char* b, bool foldCase)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a.c_str());
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b ? b : "");
    // Strings compare as C strings: a zero byte ends both.
    for (;; ++p, ++q) {
        unsigned char x = *p, y = *q;
        if (foldCase) {
            x = static_cast<unsigned char>(AsciiLower(char(x)));
            y = static_cast<unsigned char>(AsciiLower(char(y)));
        }
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and access

CString::CString(const char* pch, int length)
{
    SetString(pch, length);
}

CString::CString(char ch, int repeat) : m_s(size_t(std::max(repeat, 0)), ch) {}

CString& CString::operator=(const char* psz)
{
    // psz may point into this string.
    m_s = std::string(psz ? psz : "");
    return *this;
}

CString& CString::operator=(char ch)
{
    m_s.assign(1, ch);
    return *this;
}

CString& CString::operator=(const std::string& s)
{
    m_s = s;
    return *this;
}

char CString::GetAt(int index) const
{
    ASSERT(index >= 0 && index <= GetLength());
    if (index < 0 || index >= GetLength())
        return '\0';
    return m_s[size_t(index)];
}

void CString::SetAt(int index, char ch)
{
    ASSERT(index >= 0 && index < GetLength());
    if (index >= 0 && index < GetLength())
        m_s[size_t(index)] = ch;
}

void CString::SetString(const char* pch, int length)
{
    if (!pch || length <= 0)
        m_s.clear();
    else
        m_s = std::string(pch, size_t(length));
}

// ---------------------------------------------------------------------------
// Extraction

CString CString::Left(int count) const
{
    count = std::clamp(count, 0, GetLength());
    return CString(m_s.substr(0, size_t(count)));
}

CString CString::Mid(int first) const
{
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const
{
    first = std::clamp(first, 0, GetLength());
    count = std::clamp(count, 0, GetLength() - first);
    return CString(m_s.substr(size_t(first), size_t(count)));
}

CString CString::Right(int count) const
{
    count = std::clamp(count, 0, GetLength());
    return CString(m_s.substr(m_s.size() - size_t(count)));
}

CString CString::SpanIncluding(const char* charSet) const
{
    if (!charSet)
        return CString();
    size_t n = 0;
    while (n < m_s.size() && InSet(charSet, m_s[n]))
        ++n;
    return CString(m_s.substr(0, n));
}

CString CString::SpanExcluding(const char* charSet) const
{
    size_t n = 0;
    while (n < m_s.size() && !(charSet && InSet(charSet, m_s[n])))
        ++n;
    return CString(m_s.substr(0, n));
}

CString CString::Tokenize(const char* tokens, int& iStart) const
{
    if (iStart < 0 || iStart >= GetLength()) {
        iStart = -1;
        return CString();
    }
    if (!tokens || !*tokens) {
        // No delimiters: the rest is one token. Moving iStart to the end
        // lets a caller's loop finish.
        CString rest = Mid(iStart);
        iStart = GetLength();
        return rest;
    }
    int from = iStart;
    while (from < GetLength() && InSet(tokens, m_s[size_t(from)]))
        ++from;
    if (from >= GetLength()) {
        iStart = -1;
        return CString();
    }
    int until = from;
    while (until < GetLength() && !InSet(tokens, m_s[size_t(until)]))
        ++until;
    iStart = until + 1;
    return Mid(from, until - from);
}

// ---------------------------------------------------------------------------
// Searching

int CString::Find(char ch, int start) const
{
    if (start < 0 || start >= GetLength())
        return -1;
    size_t at = m_s.find(ch, size_t(start));
    return at == std::string::npos ? -1 : int(at);
}

int CString::Find(const char* sub, int start) const
{
    if (!sub || start < 0 || start > GetLength())
        return -1;
    size_t at = m_s.find(sub, size_t(start));
    return at == std::string::npos ? -1 : int(at);
}

int CString::ReverseFind(char ch) const
{
    size_t at = m_s.rfind(ch);
    return at == std::string::npos ? -1 : int(at);
}

int CString::FindOneOf(const char* charSet) const
{
    if (!charSet || !*charSet)
        return -1;
    size_t at = m_s.find_first_of(charSet);
    return at == std::string::npos ? -1 : int(at);
}

// ---------------------------------------------------------------------------
// Editing

int CString::Replace(char oldCh, char newCh)
{
    int count = 0;
    for (char& c : m_s) {
        if (c == oldCh) {
            c = newCh;
            ++count;
        }
    }
    return count;
}

int CString::Replace(const char* oldText, const char* newText)
{
    if (!oldText || !*oldText)
        return 0;
    const std::string from(oldText);
    const std::string to(newText ? newText : "");
    std::string out;
    int count = 0;
    size_t pos = 0;
    for (size_t at; (at = m_s.find(from, pos)) != std::string::npos; pos = at + from.size()) {
        out.append(m_s, pos, at - pos);
        out += to;
        ++count;
    }
    if (count) {
        out.append(m_s, pos, std::string::npos);
        m_s.swap(out);
    }
    return count;
}

int CString::Remove(char ch)
{
    size_t before = m_s.size();
    m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
    return int(before - m_s.size());
}

int CString::Insert(int index, char ch)
{
    index = std::clamp(index, 0, GetLength());
    m_s.insert(size_t(index), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const char* psz)
{
    index = std::clamp(index, 0, GetLength());
    if (psz)
        m_s.insert(size_t(index), std::string(psz));
    return GetLength();
}

int CString::Delete(int index, int count)
{
    index = std::max(index, 0);
    if (index < GetLength() && count > 0)
        m_s.erase(size_t(index), size_t(std::min(count, GetLength() - index)));
    return GetLength();
}

CString& CString::MakeUpper()
{
    for (char& c : m_s)
        c = AsciiUpper(c);
    return *this;
}

CString& CString::MakeLower()
{
    for (char& c : m_s)
        c = AsciiLower(c);
    return *this;
}

CString& CString::MakeReverse()
{
    std::reverse(m_s.begin(), m_s.end());
    return *this;
}

CString& CString::Trim()
{
    return TrimRight().TrimLeft();
}

CString& CString::Trim(char ch)
{
    return TrimRight(ch).TrimLeft(ch);
}

CString& CString::Trim(const char* charSet)
{
    return TrimRight(charSet).TrimLeft(charSet);
}

CString& CString::TrimLeft()
{
    size_t n = 0;
    while (n < m_s.size() && IsCSpace(m_s[n]))
        ++n;
    m_s.erase(0, n);
    return *this;
}

CString& CString::TrimLeft(char ch)
{
    size_t n = 0;
    while (n < m_s.size() && m_s[n] == ch)
        ++n;
    m_s.erase(0, n);
    return *this;
}

CString& CString::TrimLeft(const char* charSet)
{
    if (!charSet)
        return *this;
    size_t n = 0;
    while (n < m_s.size() && InSet(charSet, m_s[n]))
        ++n;
    m_s.erase(0, n);
    return *this;
}

CString& CString::TrimRight()
{
    while (!m_s.empty() && IsCSpace(m_s.back()))
        m_s.pop_back();
    return *this;
}

CString& CString::TrimRight(char ch)
{
    while (!m_s.empty() && m_s.back() == ch)
        m_s.pop_back();
    return *this;
}

CString& CString::TrimRight(const char* charSet)
{
    if (!charSet)
        return *this;
    while (!m_s.empty() && InSet(charSet, m_s.back()))
        m_s.pop_back();
    return *this;
}

// ---------------------------------------------------------------------------
// Formatting

void CString::Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
}

void CString::FormatV(const char* fmt, va_list args)
{
    // Arguments may point into this string: format first, then assign.
    m_s = pf::VFormatC(fmt, args);
}

void CString::AppendFormat(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string more = pf::VFormatC(fmt, args);
    va_end(args);
    m_s += more;
}

void CString::Append(const char* pch, int length)
{
    if (pch && length > 0)
        m_s.append(pch, size_t(length));
}

// ---------------------------------------------------------------------------
// Comparison

int CString::Compare(const char* psz) const
{
    return CompareBytes(m_s, psz, false);
}

int CString::CompareNoCase(const char* psz) const
{
    return CompareBytes(m_s, psz, true);
}

bool operator==(const CString& a, const CString& b) { return a.std() == b.std(); }
bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
bool operator!=(const CString& a, const char* b) { return !(a == b); }
bool operator!=(const char* a, const CString& b) { return !(a == b); }
bool operator<(const CString& a, const CString& b) { return a.std() < b.std(); }
bool operator<(const CString& a, const char* b) { return a.Compare(b) < 0; }
bool operator<(const char* a, const CString& b) { return b.Compare(a) > 0; }
bool operator>(const CString& a, const CString& b) { return a.std() > b.std(); }
bool operator>(const CString& a, const char* b) { return a.Compare(b) > 0; }
bool operator>(const char* a, const CString& b) { return b.Compare(a) < 0; }
bool operator<=(const CString& a, const CString& b) { return a.std() <= b.std(); }
bool operator>=(const CString& a, const CString& b) { return a.std() >= b.std(); }

CString operator+(const CString& a, const CString& b) { return CString(a.std() + b.std()); }
CString operator+(const CString& a, const char* b) { CString s(a); s += b; return s; }
CString operator+(const char* a, const CString& b) { CString s(a); s += b; return s; }
CString operator+(const CString& a, char b) { CString s(a); s += b; return s; }
CString operator+(char a, const CString& b) { CString s(a); s += b; return s; }

// ---------------------------------------------------------------------------
// Buffer access

char* CString::GetBuffer(int minLength)
{
    if (minLength > GetLength())
        m_s.resize(size_t(minLength));
    return &m_s[0];
}

char* CString::GetBufferSetLength(int length)
{
    m_s.resize(size_t(std::max(length, 0)));
    return &m_s[0];
}

void CString::ReleaseBuffer(int newLength)
{
    if (newLength < 0)
        newLength = int(strnlen(m_s.c_str(), m_s.size()));
    m_s.resize(size_t(std::min(newLength, GetLength())));
}

// ---------------------------------------------------------------------------
// Display text

namespace pf {

namespace {

// Windows-1252 0x80..0x9F; the five unassigned bytes map to the C1 controls
// of the same value, as the platform's own conversion does.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

bool IsValidUtf8(const char* bytes, size_t length)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < length) {
        unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t cp, min;
        if ((b & 0xE0) == 0xC0) {
            extra = 1; cp = b & 0x1F; min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2; cp = b & 0x0F; min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3; cp = b & 0x07; min = 0x10000;
        } else {
            return false;
        }
        if (length - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string ToDisplayUtf8(const CString& s)
{
    const std::string& bytes = s.std();
    if (IsValidUtf8(bytes.data(), bytes.size()))
        return bytes;
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else if (b < 0xA0)
            AppendUtf8(out, kCp1252High[b - 0x80]);
        else
            AppendUtf8(out, b);
    }
    return out;
}

} // namespace pf
