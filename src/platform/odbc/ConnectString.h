// The check every connect string passes before the driver manager sees it.
//
// A connect string is the schematic's text, and some keys make the driver
// manager or a driver load a library or read or write a file at a path the
// string names. Those keys are refused, and DRIVER must name a driver that
// is registered with the driver manager (a path there would be loaded as a
// library). The string is read both as the driver manager reads it
// ({}-quoted values) and as a driver that knows no quoting reads it (every
// ";" ends a pair), so a key hidden in a quoted value is found too.
#pragma once

#include <functional>
#include <string>

namespace pf::odbc {

// Why the string is refused, as the refusal message names it ("key
// LoadExt", "unclosed brace"); empty when it may be used. Never a value of
// the string. `isRegisteredDriver` answers whether a driver name is
// registered. [any]
std::string ConnectStringRefusal(
    const std::string& connect, const std::function<bool(const std::string&)>& isRegisteredDriver);

// The text with the values of PWD= and PASSWORD= (any case, quoted or not)
// replaced by "***", for texts that may echo a connect string. [any]
std::string MaskSecrets(const std::string& text);

} // namespace pf::odbc
