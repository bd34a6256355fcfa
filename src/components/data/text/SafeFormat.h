// One number formatted through a printf-style format that comes from a
// schematic. The format is outside input: it is checked against a small
// grammar and rebuilt before it reaches printf, so that whatever it says it
// never reads or writes memory beyond the one value.
//
// Accepted: literal text, "%%", and at most one conversion made of
//   - flags from "-+ #0",
//   - a width and a "." precision of decimal digits, each at most 512,
//   - d i u x X o c, with no length or "h" (a short), or "l" read as the
//     32-bit int it is on the system the schematics come from,
//   - f F e E g G a A, with no length or "l" or "L" (both ignored).
// Anything else gives no text: a second conversion, "*", "$", "p", "s",
// "n", "ll", "hh", "j", "z", "t", "q", "I64", an unknown letter, a "%"
// ending the text.
//
// The value is converted to what the conversion wants: an int conversion
// takes the value toward zero (NaN as 0, saturating); a float conversion
// takes it as a double, after the same truncation when it comes from an
// Int source. The text is made in the C locale; a NUL written by "%c" ends
// it. The format ends at its first NUL, as printf reads it.
#pragma once

#include "platform/mfc/String.h"

namespace pf::data {

// True when the format (up to its first NUL) holds "%s" or "%n": a format
// asking for a text or writing a count, which gives no text even where the
// grammar would not see a conversion ("%%s"). [any]
bool AsksForTextOrCount(const CString& format);

// The format applied to the value; empty for a format the grammar refuses
// or that asks for a text or a count. The text is at most the format's
// length plus the longest conversion: 553 characters, a sign, the 39
// digits of the largest float, the point and 512 decimals. [any]
CString FormatOneValue(const CString& format, float value, bool sourceIsFloat);

} // namespace pf::data
