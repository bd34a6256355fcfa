/*
 * Implements a byte string whose text lies either in its own std::string or, after Share, in an
 * immutable buffer held jointly with other strings. Editing methods go through Own, which first
 * copies a shared text out, or through LetGoShared where the old text is replaced whole; both can
 * free bytes an argument points to, so arguments are copied or the buffer held beforehand.
 * Positions and counts are mostly clamped rather than refused. The functions at the end check and
 * write UTF-8 and turn a text of either encoding into UTF-8 for display.
 */
#include "platform/mfc/String.h"

#include <algorithm>
#include <cstring>

#include "platform/mfc/Numbers.h"

namespace {

// Independent of the locale, so a byte such as 0xA0 is never trimmed as white space.
bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char AsciiLower(char c)
{
    // Folds ASCII letters only; bytes from 0x80 up stay as they are in any locale.
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Moves every ASCII letter from `first` to `first` + 25 by `shift`: a long
// text (String Find upper-cases what it searches) sixteen bytes at a time,
// without branches, which the compiler turns into vector instructions.
void ShiftLetters(std::string& text, char first, int shift)
{
    const auto shifted = [first, shift](char c) {
        // The cast wraps bytes below `first` to large values, so one comparison checks both ends
        // of the range. With `first` 'a', 'z' gives 25 and moves, '{' gives 26 and stays, and 'A'
        // wraps to 224 and stays.
        return char(c + (static_cast<unsigned char>(c - first) < 26 ? shift : 0));
    };
    char* p = text.data();
    const size_t n = text.size();
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
        for (size_t j = 0; j < 16; ++j)
            p[i + j] = shifted(p[i + j]);
    // Handles the tail of fewer than sixteen bytes: of 40 bytes, 32 go in blocks and 8 here.
    for (; i < n; ++i)
        p[i] = shifted(p[i]);
}

bool InSet(const char* set, char c)
{
    // strchr also finds the terminator, so without the first test a zero byte would belong to
    // every set.
    return c != '\0' && std::strchr(set, c) != nullptr;
}

int CompareBytes(const std::string& a, const char* b, bool foldCase)
{
    // Bytes compare as unsigned, so 0xE9 sorts after 'z' instead of before it. A null b counts as
    // the empty string.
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

// A negative repeat gives an empty string instead of a huge size.
CString::CString(char ch, int repeat) : m_s(size_t(std::max(repeat, 0)), ch) {}

CString& CString::operator=(const char* psz)
{
    // psz may point into this string.
    std::string text(psz ? psz : "");
    LetGoShared();
    m_s = std::move(text);
    return *this;
}

CString& CString::operator=(char ch)
{
    LetGoShared();
    m_s.assign(1, ch);
    return *this;
}

CString& CString::operator=(const std::string& s)
{
    // s may be this string's own text.
    std::string text(s);
    LetGoShared();
    m_s = std::move(text);
    return *this;
}

void CString::Empty()
{
    LetGoShared();
    m_s.clear();
}

void CString::Share()
{
    // Texts shorter than kShareFrom stay in m_s, and a text that is already shared is left alone.
    if (!m_shared && m_s.size() >= kShareFrom) {
        // Held by many for long: at its length, not at what it was made in
        // (a text cut short keeps the buffer of its whole).
        if (m_s.capacity() / 2 > m_s.size())
            m_s.shrink_to_fit();
        m_shared = std::make_shared<const std::string>(std::move(m_s));
        // A moved-from string has an unspecified value, so m_s is set to a known empty one.
        m_s = std::string();
    }
}

// A shared text is copied even where this string holds it alone by now:
// another thread may have let go of it a moment ago, and what it read
// there is no business of this one's.
std::string& CString::Own(size_t more, size_t keep)
{
    // Copies at most `keep` leading bytes and reserves room for `more` to follow, so the edit
    // after it need not reallocate. Cutting a shared text of 1000 bytes to 10 thus copies 10.
    // Where nothing is shared, both arguments are ignored.
    if (m_shared) {
        const std::string& shared = *m_shared;
        const size_t kept = std::min(keep, shared.size());
        std::string own;
        own.reserve(kept + more);
        own.assign(shared, 0, kept);
        m_s = std::move(own);
        // Comes last, because `shared` refers to the text this may free.
        m_shared.reset();
    }
    return m_s;
}

char CString::GetAt(int index) const
{
    // The position just past the end is accepted and reads as the terminating zero, as in a C
    // string.
    ASSERT(index >= 0 && index <= GetLength());
    if (index < 0 || index >= GetLength())
        return '\0';
    return Text()[size_t(index)];
}

void CString::SetAt(int index, char ch)
{
    // Stricter than GetAt: the terminator may be read but not written.
    ASSERT(index >= 0 && index < GetLength());
    if (index >= 0 && index < GetLength())
        Own()[size_t(index)] = ch;
}

void CString::SetString(const char* pch, int length)
{
    // pch may point into this string.
    std::string text = pch && length > 0 ? std::string(pch, size_t(length)) : std::string();
    LetGoShared();
    m_s = std::move(text);
}

// What is appended may lie in this string's shared text, which Own lets
// go of: it is held until appended (an unshared text of its own
// std::string appends safely).
CString& CString::operator+=(const char* psz)
{
    // Nothing to add means no call to Own, so a shared text stays shared.
    if (psz && *psz) {
        const std::shared_ptr<const std::string> held = m_shared;
        Own(std::strlen(psz)) += psz;
    }
    return *this;
}

CString& CString::operator+=(const std::string& s)
{
    if (!s.empty()) {
        const std::shared_ptr<const std::string> held = m_shared;
        Own(s.size()) += s;
    }
    return *this;
}

// ---------------------------------------------------------------------------
// Extraction

CString CString::Left(int count) const
{
    // A negative count gives an empty string, and one that is too large gives the whole text.
    count = std::clamp(count, 0, GetLength());
    return CString(Text().substr(0, size_t(count)));
}

CString CString::Mid(int first) const
{
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const
{
    first = std::clamp(first, 0, GetLength());
    // Limited after `first` is settled, and by subtraction, so first + count is never formed and
    // cannot overflow. For "abcdef", Mid(4, 10) becomes first 4, count 2 and gives "ef".
    count = std::clamp(count, 0, GetLength() - first);
    return CString(Text().substr(size_t(first), size_t(count)));
}

CString CString::Right(int count) const
{
    count = std::clamp(count, 0, GetLength());
    return CString(Text().substr(Text().size() - size_t(count)));
}

CString CString::SpanIncluding(const char* charSet) const
{
    if (!charSet)
        return CString();
    const std::string& text = Text();
    size_t n = 0;
    while (n < text.size() && InSet(charSet, text[n]))
        ++n;
    return CString(text.substr(0, n));
}

CString CString::SpanExcluding(const char* charSet) const
{
    const std::string& text = Text();
    size_t n = 0;
    // A null set excludes nothing, so the whole text is returned, whereas SpanIncluding returns an
    // empty one.
    while (n < text.size() && !(charSet && InSet(charSet, text[n])))
        ++n;
    return CString(text.substr(0, n));
}

// Returns the next token and uses iStart as the cursor between calls; -1 tells the caller that no
// token was left. With "a,,b" and "," the first call gives "a" and sets iStart to 2, the second
// skips the comma there, gives "b" and sets 5, and the third finds 5 past the end and sets -1.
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
    const std::string& text = Text();
    int from = iStart;
    // Runs of delimiters are skipped whole, so no empty token comes from between them.
    while (from < GetLength() && InSet(tokens, text[size_t(from)]))
        ++from;
    if (from >= GetLength()) {
        iStart = -1;
        return CString();
    }
    int until = from;
    while (until < GetLength() && !InSet(tokens, text[size_t(until)]))
        ++until;
    // Steps over the delimiter that ended the token. At the end of the text this is one past the
    // length, which the test at the top of the next call catches.
    iStart = until + 1;
    return Mid(from, until - from);
}

// ---------------------------------------------------------------------------
// Searching

int CString::Find(char ch, int start) const
{
    if (start < 0 || start >= GetLength())
        return -1;
    size_t at = Text().find(ch, size_t(start));
    return at == std::string::npos ? -1 : int(at);
}

int CString::Find(const char* sub, int start) const
{
    // Unlike the search for a character, a start equal to the length is allowed: an empty `sub` is
    // found there.
    if (!sub || start < 0 || start > GetLength())
        return -1;
    size_t at = Text().find(sub, size_t(start));
    return at == std::string::npos ? -1 : int(at);
}

int CString::ReverseFind(char ch) const
{
    size_t at = Text().rfind(ch);
    return at == std::string::npos ? -1 : int(at);
}

int CString::FindOneOf(const char* charSet) const
{
    if (!charSet || !*charSet)
        return -1;
    size_t at = Text().find_first_of(charSet);
    return at == std::string::npos ? -1 : int(at);
}

// ---------------------------------------------------------------------------
// Editing

int CString::Replace(char oldCh, char newCh)
{
    // Looks before editing, so a text without the character is neither copied out of its shared
    // buffer nor changed.
    if (Text().find(oldCh) == std::string::npos)
        return 0;
    int count = 0;
    for (char& c : Own()) {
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
    const std::string& text = Text();
    std::string out;
    int count = 0;
    size_t pos = 0;
    // The search goes on behind each match in the old text, so inserted text is not searched
    // again: replacing "aa" by "a" in "aaa" gives "aa" and a count of 1.
    for (size_t at; (at = text.find(from, pos)) != std::string::npos; pos = at + from.size()) {
        out.append(text, pos, at - pos);
        out += to;
        ++count;
    }
    if (count) {
        out.append(text, pos, std::string::npos);
        *this = CString(std::move(out));
    }
    return count;
}

int CString::Remove(char ch)
{
    if (Text().find(ch) == std::string::npos)
        return 0;
    std::string& text = Own();
    const size_t before = text.size();
    // Moves the kept bytes to the front and cuts off the rest. The loss in length is the number
    // removed: "a-b-c" without '-' goes from 5 to 3 and returns 2.
    text.erase(std::remove(text.begin(), text.end(), ch), text.end());
    return int(before - text.size());
}

int CString::Insert(int index, char ch)
{
    // A negative index inserts at the front, and one past the end appends.
    index = std::clamp(index, 0, GetLength());
    Own(1).insert(size_t(index), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const char* psz)
{
    index = std::clamp(index, 0, GetLength());
    if (psz && *psz) {
        // Copied because psz may lie in the shared text that Own lets go of.
        const std::string more(psz);
        Own(more.size()).insert(size_t(index), more);
    }
    return GetLength();
}

int CString::Delete(int index, int count)
{
    index = std::max(index, 0);
    // The count is cut to what lies behind the index: Delete(4, 10) on "abcdef" erases two bytes.
    // An index at or past the end changes nothing and returns the present length.
    if (index < GetLength() && count > 0)
        Own().erase(size_t(index), size_t(std::min(count, GetLength() - index)));
    return GetLength();
}

CString& CString::MakeUpper()
{
    // Adds -32 to 'a' through 'z' only; accented letters above 0x7F keep their case.
    ShiftLetters(Own(), 'a', 'A' - 'a');
    return *this;
}

CString& CString::MakeLower()
{
    ShiftLetters(Own(), 'A', 'a' - 'A');
    return *this;
}

CString& CString::MakeReverse()
{
    std::string& text = Own();
    std::reverse(text.begin(), text.end());
    return *this;
}

CString& CString::Trim()
{
    // The right end goes first, so the erase at the front has fewer bytes to move.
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
    return TrimLeftWhile([](char c) { return IsCSpace(c); });
}

CString& CString::TrimLeft(char ch)
{
    return TrimLeftWhile([ch](char c) { return c == ch; });
}

CString& CString::TrimLeft(const char* charSet)
{
    // A null set trims nothing.
    if (!charSet)
        return *this;
    return TrimLeftWhile([charSet](char c) { return InSet(charSet, c); });
}

CString& CString::TrimRight()
{
    return TrimRightWhile([](char c) { return IsCSpace(c); });
}

CString& CString::TrimRight(char ch)
{
    return TrimRightWhile([ch](char c) { return c == ch; });
}

CString& CString::TrimRight(const char* charSet)
{
    if (!charSet)
        return *this;
    return TrimRightWhile([charSet](char c) { return InSet(charSet, c); });
}

// A text with nothing to trim is left as it is, shared or not.
CString& CString::TrimLeftWhile(const std::function<bool(char)>& trimmed)
{
    const std::string& text = Text();
    size_t n = 0;
    while (n < text.size() && trimmed(text[n]))
        ++n;
    if (n > 0)
        Own().erase(0, n);
    return *this;
}

CString& CString::TrimRightWhile(const std::function<bool(char)>& trimmed)
{
    const std::string& text = Text();
    size_t n = text.size();
    while (n > 0 && trimmed(text[n - 1]))
        --n;
    // For a shared text, Own copies just the n bytes that stay and the resize changes nothing; for
    // an unshared one, the resize does the cutting.
    if (n < text.size())
        Own(0, n).resize(n);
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
    *this = CString(pf::VFormatC(fmt, args));
}

void CString::AppendFormat(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // Formatted into a separate string first, so the arguments may point into this one.
    std::string more = pf::VFormatC(fmt, args);
    va_end(args);
    *this += more;
}

void CString::Append(const char* pch, int length)
{
    // Copies by length, so zero bytes inside the range are appended too, and pch may point into
    // this string.
    if (pch && length > 0)
        *this += std::string(pch, size_t(length));
}

// ---------------------------------------------------------------------------
// Comparison

int CString::Compare(const char* psz) const
{
    return CompareBytes(Text(), psz, false);
}

int CString::CompareNoCase(const char* psz) const
{
    return CompareBytes(Text(), psz, true);
}

// Two CStrings compare over their full lengths, while a comparison with a plain pointer stops at
// the first zero byte. A string holding 'a', zero, 'b' therefore differs from CString("a") but
// equals the literal "a". A null pointer equals the empty string.
bool operator==(const CString& a, const CString& b) { return a.std() == b.std(); }
bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
bool operator!=(const CString& a, const char* b) { return !(a == b); }
bool operator!=(const char* a, const CString& b) { return !(a == b); }
bool operator<(const CString& a, const CString& b) { return a.std() < b.std(); }
bool operator<(const CString& a, const char* b) { return a.Compare(b) < 0; }
// The operands are swapped for Compare, so the sign is read the other way round.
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
    // Own gives this string a text of its own, so what the caller writes does not reach other
    // holders of a shared one. The text is never shortened here; growing fills the new part with
    // zero bytes, which lets ReleaseBuffer find the end of what was written.
    std::string& text = Own(size_t(std::max(minLength - GetLength(), 0)));
    if (minLength > GetLength())
        text.resize(size_t(minLength));
    return &text[0];
}

char* CString::GetBufferSetLength(int length)
{
    const size_t size = size_t(std::max(length, 0));
    // For a shared text of 10 bytes, a length of 4 copies only 4, and a length of 15 copies all 10
    // with room for 5 more, which the resize fills with zeros.
    std::string& text = Own(size > Text().size() ? size - Text().size() : 0, size);
    text.resize(size);
    return &text[0];
}

void CString::ReleaseBuffer(int newLength)
{
    std::string& text = Own();
    // A negative length means up to the first zero byte, searched no further than the text's size.
    // After GetBuffer(100) and writing "abc" with its terminator, this gives 3.
    if (newLength < 0)
        newLength = int(strnlen(text.c_str(), text.size()));
    // Can only shorten: a length beyond the present one leaves the text as it is.
    text.resize(size_t(std::min(newLength, GetLength())));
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

// Writes the code point in one to four bytes, six payload bits in each byte after the first.
// 0x20AC takes the three-byte branch and gives E2 82 AC. The value is not checked, so the caller
// must pass a code point of at most 0x10FFFF; ToDisplayUtf8 passes none above 0x2122.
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
        // `min` is the smallest code point that needs this many bytes; it exposes overlong forms
        // such as C0 80, which decodes to 0 where at least 0x80 is required.
        uint32_t cp, min;
        if ((b & 0xE0) == 0xC0) {
            extra = 1; cp = b & 0x1F; min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2; cp = b & 0x0F; min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3; cp = b & 0x07; min = 0x10000;
        } else {
            // A continuation byte with no lead byte ends up here, as do bytes from 0xF8 up.
            return false;
        }
        // The sequence must fit in what is left: E2 82 at the end has 2 bytes left and needs 2
        // after the first, so it fails before anything past the end is read.
        if (length - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Refuses overlong forms, values beyond the Unicode range and the surrogates, which are
        // not characters by themselves.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string ToDisplayUtf8(const CString& s)
{
    const std::string& bytes = s.std();
    // Decided for the text as a whole: a single invalid byte makes all of it read as Windows-1252.
    // C3 A9 is valid and returned unchanged, while a lone E9 is converted and gives the same C3
    // A9.
    if (IsValidUtf8(bytes.data(), bytes.size()))
        return bytes;
    std::string out;
    // Room for the usual case, not a limit: byte 0x80 grows to three bytes.
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // Made unsigned, since a plain char may be negative from 0x80 up and would break the range
        // tests and the table index. From 0xA0 on, the byte value is itself the code point.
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
