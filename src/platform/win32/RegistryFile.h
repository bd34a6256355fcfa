// The text form of one part of the settings store: the 8-bit .reg format
// ("REGEDIT4"), limited to what the store needs.
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Vorlan\Patchforge]
//   "Plugins Folder"="/home/me/.vst"
//   "Toolbox Width"=dword:0000011d
//   "Window Position"=hex:2c,00,00,00,...
//   "Default Zoom"=hex(b):00,00,00,00,00,00,20,40
//
// Every value keeps its type and its exact bytes: a string is written in
// quotes only when its bytes are exactly a text plus one terminating zero, a
// DWORD as dword: only when it has exactly 4 bytes; everything else is
// written as hex(type): with its bytes, so reading gives back what was set.
// Hex lists may be continued on the next line with a trailing backslash.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/Types.h"

namespace pf {

struct RegFileValue {
    std::string name;   // empty for the key's default value ("@")
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct RegFileKey {
    std::string path;   // below the root, components joined by '\'; empty for the root
    std::vector<RegFileValue> values;
};

struct RegFileHive {
    std::vector<RegFileKey> keys;
};

// Reads the text of one part whose sections must all lie under rootName
// (e.g. "HKEY_CURRENT_USER"). Anything outside the subset above makes the
// whole text unreadable: false, hive emptied, *error (when given) names the
// line. Never throws on bad input.
bool ParseRegFileText(const std::string& text, const std::string& rootName, RegFileHive& hive,
                      std::string* error = nullptr);

// The text of a hive, readable by ParseRegFileText with the same root.
std::string WriteRegFileText(const RegFileHive& hive, const std::string& rootName);

// Key and value names compare without regard to ASCII case, as in the
// registry.
bool RegNamesEqual(const std::string& a, const std::string& b);

} // namespace pf
