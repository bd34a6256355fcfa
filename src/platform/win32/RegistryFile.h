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
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/mfc/Types.h"

namespace pf {

struct RegFileValue {
    std::string name;   // empty for the key's default value ("@")
    DWORD type = 0;
    std::vector<BYTE> data;
};

// One key with its values in the order they were first set. Values are
// found through an index by name, so a key of many values reads and changes
// in time linear in its size.
class RegFileKey {
public:
    explicit RegFileKey(std::string keyPath = std::string()) : path(std::move(keyPath)) {}

    const std::vector<RegFileValue>& Values() const { return m_values; }
    // The value of that name, or null.
    const RegFileValue* FindValue(const std::string& name) const;
    // Replaces the value of the same name in its place, or appends it.
    void PutValue(RegFileValue value);
    // Removes the value of that name; false when there is none.
    bool EraseValue(const std::string& name);

    std::string path;   // below the root, components joined by '\'; empty for the root

private:
    std::vector<RegFileValue> m_values;
    std::unordered_map<std::string, size_t> m_index;   // folded name -> position
};

// The keys of one part in the order they were first written, indexed by
// path, with the paths of every key above a written one (those exist too).
class RegFileHive {
public:
    const std::vector<RegFileKey>& Keys() const { return m_keys; }
    RegFileKey* FindKey(const std::string& path);
    const RegFileKey* FindKey(const std::string& path) const;
    // The key of that path, appended when there is none.
    RegFileKey& KeyRecord(const std::string& path);
    // A key exists when it is written or lies above one that is; the root
    // (empty path) always exists.
    bool KeyExists(const std::string& path) const;
    void Clear();

private:
    std::vector<RegFileKey> m_keys;
    std::unordered_map<std::string, size_t> m_index;   // folded path -> position
    std::unordered_set<std::string> m_above;           // folded paths above written keys
};

// Reads the text of one part whose sections must all lie under rootName
// (e.g. "HKEY_CURRENT_USER"). Anything outside the subset above makes the
// whole text unreadable: false, hive emptied, *error (when given) names the
// line. Never throws on bad input; time linear in the text.
bool ParseRegFileText(const std::string& text, const std::string& rootName, RegFileHive& hive,
                      std::string* error = nullptr);

// The text of a hive, readable by ParseRegFileText with the same root.
std::string WriteRegFileText(const RegFileHive& hive, const std::string& rootName);

// Key and value names compare without regard to ASCII case, as in the
// registry.
bool RegNamesEqual(const std::string& a, const std::string& b);

} // namespace pf
