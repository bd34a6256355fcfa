/*
 * Formats and parses numbers independently of the locale in force. Formatting switches the calling
 * thread to a shared C locale for the length of the call, ParseDouble hands the same locale object
 * to strtod_l, and ParseInt reads digits by hand without a locale. The shorter functions are thin
 * wrappers around VFormatC, ParseDouble and ParseInt.
 */
#include "platform/mfc/Numbers.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace pf {

namespace {

// One C locale object for the process; created once, never freed (threads
// may still use it while static objects are being destroyed).
locale_t CLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

// Switches the calling thread to the C locale for its lifetime; other
// threads keep theirs.
class ScopedCLocale {
public:
    // uselocale affects the calling thread alone and returns its former locale, which the
    // destructor puts back on every way out.
    ScopedCLocale() : m_previous(uselocale(CLocale())) {}
    ~ScopedCLocale() { uselocale(m_previous); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t m_previous;
};

// White space as the C locale's isspace sees it.
bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    // Larger than the highest base, 36, so the digit loops stop at any other character, including
    // the terminating zero.
    return 99;
}

} // namespace

std::string VFormatC(const char* fmt, va_list args)
{
    if (!fmt)
        return std::string();
    ScopedCLocale cLocale;
    char small[256];
    va_list copy;
    // The first vsnprintf uses up the list it is given, so it gets a copy and args stays fresh for
    // a second pass.
    va_copy(copy, args);
    int needed = vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (needed < 0)
        return std::string();
    // The count leaves out the terminator: 255 characters fit in the small buffer, 256 need the
    // second pass with 257 bytes.
    if (size_t(needed) < sizeof small)
        return std::string(small, size_t(needed));
    std::vector<char> big(size_t(needed) + 1);
    vsnprintf(big.data(), big.size(), fmt, args);
    return std::string(big.data(), size_t(needed));
}

std::string FormatC(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string s = VFormatC(fmt, args);
    va_end(args);
    return s;
}

double ParseDouble(const char* text, const char** end)
{
    if (!text) {
        if (end)
            *end = text;
        return 0.0;
    }
    char* stop = nullptr;
    double v = strtod_l(text, &stop, CLocale());
    if (end)
        *end = stop;
    return v;
}

double AtofC(const char* text)
{
    return ParseDouble(text);
}

int32_t ParseInt(const char* text, const char** end, int base)
{
    // Set first, so that each early return below reports that no digits were read.
    if (end)
        *end = text;
    if (!text || base < 0 || base == 1 || base > 36)
        return 0;
    const char* p = text;
    while (IsCSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // The prefix counts only when a hex digit follows: "0x1F" gives 31, but "0xg" reads the 0 and
    // stops at the x.
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == '0' ? 8 : 10;
    }
    if (DigitValue(*p) >= base)
        return 0;
    // The limit of a negative value is one larger, so INT_MIN is reachable.
    const int64_t limit = negative ? -int64_t(INT_MIN) : int64_t(INT_MAX);
    int64_t magnitude = 0;
    bool saturated = false;
    for (int d; (d = DigitValue(*p)) < base; ++p) {
        // Digits beyond the limit are still stepped over, so *end lands after the whole number. No
        // multiplication follows saturation, so the 64-bit magnitude cannot overflow.
        if (!saturated) {
            magnitude = magnitude * base + d;
            if (magnitude > limit) {
                magnitude = limit;
                saturated = true;
            }
        }
    }
    if (end)
        *end = p;
    return int32_t(negative ? -magnitude : magnitude);
}

int AtoiSaturating(const char* text)
{
    return ParseInt(text, nullptr, 10);
}

int32_t AtolC(const char* text)
{
    return ParseInt(text, nullptr, 10);
}

} // namespace pf
