// Numbers as text, always in the C locale ("." as the decimal point, no
// grouping) whatever the process or thread locale is, so stored files and
// generated code read the same everywhere. All functions are thread-safe.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "platform/mfc/String.h"

namespace pf {

// printf formatting in the C locale.
std::string FormatC(const char* fmt, ...) PF_PRINTF_FORMAT(1, 2);
std::string VFormatC(const char* fmt, va_list args);

// strtod in the C locale; *end (when given) points after the number, or at
// text when there is none. A null text reads as 0.
double ParseDouble(const char* text, const char** end = nullptr);

// atof in the C locale.
double AtofC(const char* text);

// atoi/atol: leading white space is skipped, an optional sign, then decimal
// digits up to the first non-digit; no digits gives 0. Values beyond the
// 32-bit range saturate to INT_MAX/INT_MIN. A null text reads as 0.
int AtoiSaturating(const char* text);
int32_t AtolC(const char* text);

// strtol-like, saturating to the 32-bit range; base 0 accepts 0x and 0
// prefixes. *end (when given) points after the digits, or at text when there
// are none.
int32_t ParseInt(const char* text, const char** end = nullptr, int base = 10);

} // namespace pf
