#include "components/data/text/SafeFormat.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "components/data/arithmetic/DataMath.h"
#include "platform/mfc/Numbers.h"

namespace {

// The largest width or precision a format may ask for.
constexpr int kMaxFieldValue = 512;

enum class ValueKind { None, Signed, Unsigned, Floating };

// One accepted conversion: its printf text (flags, width, precision, "h"
// where given, the letter) and the kind of value it takes.
struct Conversion {
    std::string form;
    ValueKind kind = ValueKind::None;
};

// The format cut at its one conversion: the literal text before and after
// it ("%%" already read as "%") and the conversion, if any.
struct OneValueFormat {
    std::string before;
    std::string after;
    Conversion conversion;
};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Skips decimal digits; false when their value is above the limit.
bool SkipBoundedNumber(const char*& p)
{
    int value = 0;
    for (; IsDigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        if (value > kMaxFieldValue)
            return false;
    }
    return true;
}

// The kind of value a conversion letter takes with the length read before
// it ('\0' none, 'h', 'l' or 'L'); None when the pair is not accepted.
ValueKind KindOf(char letter, char length)
{
    if (letter == '\0')
        return ValueKind::None;
    if (std::strchr("diuxXoc", letter)) {
        if (length == 'L')
            return ValueKind::None;
        return std::strchr("uxXo", letter) ? ValueKind::Unsigned : ValueKind::Signed;
    }
    if (std::strchr("fFeEgGaA", letter))
        return length == 'h' ? ValueKind::None : ValueKind::Floating;
    return ValueKind::None;
}

// Reads the conversion starting at the "%" at p into `conversion` and
// answers the character after it; null when the grammar refuses it.
const char* ReadConversion(const char* p, Conversion& conversion)
{
    const char* const start = p++;
    while (*p != '\0' && std::strchr("-+ #0", *p))
        ++p;
    if (!SkipBoundedNumber(p))
        return nullptr;
    if (*p == '.' && !SkipBoundedNumber(++p))
        return nullptr;
    const char* const lengthAt = p;
    char length = '\0';
    if (*p == 'h' || *p == 'l' || *p == 'L')
        length = *p++;
    const char letter = *p;
    conversion.kind = KindOf(letter, length);
    if (conversion.kind == ValueKind::None)
        return nullptr;
    // "l" and "L" are dropped: the value is passed as an int or a double.
    // "h" stays where it names a short; a character takes none.
    conversion.form.assign(start, lengthAt);
    if (length == 'h' && letter != 'c')
        conversion.form += 'h';
    conversion.form += letter;
    return p + 1;
}

// Splits the format at its one conversion; false when the grammar refuses
// it.
bool ReadFormat(const char* p, OneValueFormat& format)
{
    std::string* literal = &format.before;
    while (*p != '\0') {
        if (*p != '%') {
            *literal += *p++;
        } else if (p[1] == '%') {
            *literal += '%';
            p += 2;
        } else {
            if (format.conversion.kind != ValueKind::None)
                return false;
            p = ReadConversion(p, format.conversion);
            if (!p)
                return false;
            literal = &format.after;
        }
    }
    return true;
}

// The conversion applied to the value; it holds a NUL where "%c" wrote one.
std::string Convert(const Conversion& conversion, float value, bool sourceIsFloat)
{
    const int whole = pf::data::TruncateToInt(double(value));
    std::string text;
    switch (conversion.kind) {
    case ValueKind::Signed:
        text = pf::FormatC(conversion.form.c_str(), whole);
        break;
    case ValueKind::Unsigned:
        text = pf::FormatC(conversion.form.c_str(), unsigned(uint32_t(whole)));
        break;
    case ValueKind::Floating:
        text = pf::FormatC(conversion.form.c_str(), sourceIsFloat ? double(value) : double(whole));
        break;
    case ValueKind::None:
        break;
    }
    return text;
}

} // namespace

namespace pf::data {

bool AsksForTextOrCount(const CString& format)
{
    const char* text = format.GetString();
    return std::strstr(text, "%s") || std::strstr(text, "%n");
}

CString FormatOneValue(const CString& format, float value, bool sourceIsFloat)
{
    OneValueFormat parts;
    if (AsksForTextOrCount(format) || !ReadFormat(format.GetString(), parts))
        return CString();
    const std::string converted = Convert(parts.conversion, value, sourceIsFloat);
    // A NUL from "%c" ends the text there.
    const size_t end = converted.find('\0');
    std::string text = parts.before + converted.substr(0, end);
    if (end == std::string::npos)
        text += parts.after;
    return CString(text);
}

} // namespace pf::data
