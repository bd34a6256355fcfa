/*
 * Turns registry text into a RegFileHive and back. ParseRegFileText strips a byte order mark,
 * LogicalLines joins wrapped lines, and ParseLines feeds key and value lines to KeyRecord and
 * PutValue. WriteRegFileText walks the records and lets ValueText choose a notation that reads
 * back as the same type and bytes. Keys and values are kept in the order they were added, with
 * indexes from the case-folded name to a position, so a sequence and its index must change
 * together.
 */
#include "platform/win32/RegistryFile.h"

#include <cstdio>
#include <cstring>

namespace pf {
namespace {

// These equal REG_SZ, REG_BINARY and REG_DWORD in Registry.h and must stay so: the types set here
// are the ones RegQueryValueEx hands out.
constexpr DWORD kTypeSz = 1;
constexpr DWORD kTypeBinary = 3;
constexpr DWORD kTypeDword = 4;
// The column beyond which HexText wraps. It is tested after a comma has been added, so a line may
// end slightly past it.
constexpr size_t kHexLineWidth = 76;

// Folds ASCII letters only and ignores the locale, so lookups do not depend on the user's
// settings; other bytes must match exactly.
char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string TrimSpaces(const std::string& s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a quoted text starting at text[pos] == '"'; pos ends after the
// closing quote. Only \\ and \" are escapes, as regedit writes them.
bool ReadQuoted(const std::string& text, size_t& pos, std::string& out)
{
    if (pos >= text.size() || text[pos] != '"')
        return false;
    ++pos;
    out.clear();
    while (pos < text.size()) {
        char c = text[pos++];
        if (c == '"')
            return true;
        if (c == '\\') {
            if (pos >= text.size())
                return false;
            char e = text[pos++];
            // Any other escape, such as \n, makes the text invalid instead of being taken
            // literally.
            if (e != '\\' && e != '"')
                return false;
            out.push_back(e);
        } else {
            out.push_back(c);
        }
    }
    // The text ended before a closing quote.
    return false;
}

// "hh,hh,..." with optional blanks around items; an empty list is allowed.
bool ReadHexList(const std::string& text, std::vector<BYTE>& out)
{
    out.clear();
    const std::string list = TrimSpaces(text);
    if (list.empty())
        return true;
    size_t pos = 0;
    while (true) {
        size_t comma = list.find(',', pos);
        std::string item = TrimSpaces(list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        // One or two digits make an item: "1,ff" gives the bytes 01 and ff, while "01," fails
        // because the item after the comma is empty.
        if (item.empty() || item.size() > 2)
            return false;
        int value = 0;
        for (char c : item) {
            int d = HexDigit(c);
            if (d < 0)
                return false;
            value = value * 16 + d;
        }
        out.push_back(BYTE(value));
        if (comma == std::string::npos)
            return true;
        pos = comma + 1;
    }
}

bool ReadHexNumber(const std::string& text, size_t maxDigits, uint32_t& value)
{
    // The callers pass 8 as maxDigits, the most that fits uint32_t, so the multiplication below
    // cannot lose high digits.
    if (text.empty() || text.size() > maxDigits)
        return false;
    value = 0;
    for (char c : text) {
        int d = HexDigit(c);
        if (d < 0)
            return false;
        value = value * 16 + uint32_t(d);
    }
    return true;
}

bool ReadValueData(const std::string& text, RegFileValue& value)
{
    const std::string data = TrimSpaces(text);
    if (!data.empty() && data[0] == '"') {
        size_t pos = 0;
        std::string s;
        // The closing quote must be the last character; anything after it makes the data invalid.
        if (!ReadQuoted(data, pos, s) || pos != data.size())
            return false;
        value.type = kTypeSz;
        value.data.assign(s.begin(), s.end());
        // The quoted form leaves out the final zero byte that belongs to the stored string, so
        // "ab" becomes three bytes. ValueText drops that byte again.
        value.data.push_back(0);
        return true;
    }
    if (data.compare(0, 6, "dword:") == 0) {
        uint32_t v = 0;
        if (!ReadHexNumber(data.substr(6), 8, v))
            return false;
        value.type = kTypeDword;
        // Lowest byte first, whatever the machine's byte order: dword:0000012c becomes 2c 01 00
        // 00.
        value.data = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
        return true;
    }
    if (data.compare(0, 4, "hex:") == 0) {
        value.type = kTypeBinary;
        return ReadHexList(data.substr(4), value.data);
    }
    // The type in the brackets is hexadecimal: hex(b): gives type 11. An empty list after the
    // colon is a value without bytes.
    if (data.compare(0, 4, "hex(") == 0) {
        size_t close = data.find("):", 4);
        if (close == std::string::npos)
            return false;
        uint32_t type = 0;
        if (!ReadHexNumber(data.substr(4, close - 4), 8, type))
            return false;
        value.type = type;
        return ReadHexList(data.substr(close + 2), value.data);
    }
    return false;
}

// The name as the indexes hold it.
std::string Folded(const std::string& name)
{
    std::string folded = name;
    for (char& c : folded)
        c = FoldCase(c);
    return folded;
}

// Splits the text into logical lines: line ends are LF or CR LF, and a line
// whose last non-blank character is a backslash continues on the next one.
std::vector<std::string> LogicalLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string pending;
    bool continuing = false;
    size_t pos = 0;
    // The comparison includes the end position, so text that is empty or ends in a line feed
    // yields a last empty line, which ParseLines skips.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        pos = end + 1;
        if (continuing)
            line = TrimSpaces(line);
        std::string trimmed = TrimSpaces(line);
        if (!trimmed.empty() && trimmed.back() == '\\') {
            pending += trimmed.substr(0, trimmed.size() - 1);
            continuing = true;
            continue;
        }
        pending += line;
        lines.push_back(std::move(pending));
        // A moved-from string has an unspecified value, so it is emptied before it gathers the
        // next line.
        pending.clear();
        continuing = false;
    }
    // The text ended right after a continuation backslash; what was gathered still counts as a
    // line.
    if (continuing)
        lines.push_back(std::move(pending));
    return lines;
}

// Returns false so that a caller can report and leave in one statement. The number counts logical
// lines: after one value wrapped over three lines it is two lower than the line in the file.
bool Fail(std::string* error, size_t lineNumber, const char* what)
{
    if (error)
        *error = "line " + std::to_string(lineNumber) + ": " + what;
    return false;
}

bool ParseLines(const std::vector<std::string>& lines, const std::string& rootName, RegFileHive& hive,
                std::string* error)
{
    bool headerSeen = false;
    // The record that value lines go to. It is set afresh at each key line, so it is not used
    // after a later KeyRecord call may have moved the records.
    RegFileKey* current = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = TrimSpaces(lines[i]);
        if (line.empty() || line[0] == ';')
            continue;
        // The first line that is neither blank nor a comment must be one of the two headers.
        if (!headerSeen) {
            if (line != "REGEDIT4" && line != "Windows Registry Editor Version 5.00")
                return Fail(error, i + 1, "not a registry file");
            headerSeen = true;
            continue;
        }
        if (line[0] == '[') {
            if (line.back() != ']')
                return Fail(error, i + 1, "unclosed key name");
            std::string name = line.substr(1, line.size() - 2);
            if (name.size() < rootName.size() || !RegNamesEqual(name.substr(0, rootName.size()), rootName))
                return Fail(error, i + 1, "key outside this part of the store");
            std::string rest = name.substr(rootName.size());
            // The prefix test alone would let HKEY_CURRENT_USERX pass; what follows the root name
            // must be a backslash or nothing.
            if (!rest.empty() && rest[0] != '\\')
                return Fail(error, i + 1, "key outside this part of the store");
            std::string path = rest.empty() ? std::string() : rest.substr(1);
            // Empty components are refused because JoinKeyPath in Registry.cpp drops them from the
            // paths it builds, so no handle could reach such a key.
            if (!path.empty() && (path.front() == '\\' || path.back() == '\\' ||
                                  path.find("\\\\") != std::string::npos))
                return Fail(error, i + 1, "empty key name");
            // A key listed twice gets its first record back, so the values of both places are
            // merged and the later one wins for an equal name.
            current = &hive.KeyRecord(path);
            continue;
        }
        if (!current)
            return Fail(error, i + 1, "value outside a key");
        RegFileValue value;
        size_t pos = 0;
        // The @ sign leaves the name empty, which is how the key's default value is held.
        if (line[0] == '@') {
            pos = 1;
        } else if (!ReadQuoted(line, pos, value.name)) {
            return Fail(error, i + 1, "bad value name");
        }
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        if (pos >= line.size() || line[pos] != '=')
            return Fail(error, i + 1, "missing '='");
        if (!ReadValueData(line.substr(pos + 1), value))
            return Fail(error, i + 1, "bad value data");
        current->PutValue(std::move(value));
    }
    if (!headerSeen)
        return Fail(error, 1, "not a registry file");
    return true;
}

// Tells whether a string fits the quoted form: one zero byte, at the very end, and no control
// characters before it. A string with a line feed or without the final zero is written as hex
// instead, which keeps its exact bytes.
bool IsPlainText(const std::vector<BYTE>& data)
{
    if (data.empty() || data.back() != 0)
        return false;
    for (size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] < 0x20 || data[i] == 0x7F)
            return false;
    return true;
}

std::string Quoted(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        // These are the two characters ReadQuoted accepts after a backslash; the two functions
        // must escape the same set.
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// "hex:..." or "hex(t):..." wrapped like regedit, continuation lines
// indented by two blanks.
std::string HexText(const std::string& prefix, const std::vector<BYTE>& data, size_t column)
{
    std::string out = prefix;
    column += prefix.size();
    char item[4];
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(item, sizeof item, "%02x", data[i]);
        out += item;
        column += 2;
        // A comma and a possible line break come only between bytes, so the last line never ends
        // in a continuation backslash.
        if (i + 1 < data.size()) {
            out.push_back(',');
            ++column;
            // With "a"=hex: the data starts at column 8, and each byte with its comma adds 3:
            // after 23 bytes the column is 77 and the line wraps. Continuation lines start at 2
            // and take 25 bytes.
            if (column > kHexLineWidth) {
                out += "\\\n  ";
                column = 2;
            }
        }
    }
    return out;
}

// Uses a short notation only where it loses nothing. A dword value of 3 bytes, for example, cannot
// be written as dword: and becomes hex(4): with its three bytes.
std::string ValueText(const RegFileValue& value)
{
    std::string line = value.name.empty() ? std::string("@") : Quoted(value.name);
    line.push_back('=');
    if (value.type == kTypeSz && IsPlainText(value.data))
        return line + Quoted(std::string(value.data.begin(), value.data.end() - 1));
    if (value.type == kTypeDword && value.data.size() == 4) {
        char text[16];
        uint32_t v = uint32_t(value.data[0]) | uint32_t(value.data[1]) << 8 | uint32_t(value.data[2]) << 16 |
                     uint32_t(value.data[3]) << 24;
        std::snprintf(text, sizeof text, "dword:%08x", v);
        return line + text;
    }
    if (value.type == kTypeBinary)
        return line + HexText("hex:", value.data, line.size());
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "hex(%x):", unsigned(value.type));
    return line + HexText(prefix, value.data, line.size());
}

} // namespace

// ---------------------------------------------------------------------------
// RegFileKey

const RegFileValue* RegFileKey::FindValue(const std::string& name) const
{
    const auto found = m_index.find(Folded(name));
    return found == m_index.end() ? nullptr : &m_values[found->second];
}

void RegFileKey::PutValue(RegFileValue value)
{
    // The size is the position a new value will get, so the push must follow directly. For a name
    // already present emplace changes nothing, and the value is replaced where it stands, taking
    // the new spelling of the name.
    const auto placed = m_index.emplace(Folded(value.name), m_values.size());
    if (placed.second)
        m_values.push_back(std::move(value));
    else
        m_values[placed.first->second] = std::move(value);
}

bool RegFileKey::EraseValue(const std::string& name)
{
    const auto found = m_index.find(Folded(name));
    if (found == m_index.end())
        return false;
    const size_t at = found->second;
    m_index.erase(found);
    m_values.erase(m_values.begin() + ptrdiff_t(at));
    // Values behind the erased one have moved down by one, and the index must follow: with a, b
    // and c at 0, 1 and 2, erasing b moves c from 2 to 1.
    for (auto& entry : m_index)
        if (entry.second > at)
            --entry.second;
    return true;
}

// ---------------------------------------------------------------------------
// RegFileHive

RegFileKey* RegFileHive::FindKey(const std::string& path)
{
    // Null also for a key that exists only as the parent of another; KeyExists tells the two cases
    // apart.
    const auto found = m_index.find(Folded(path));
    return found == m_index.end() ? nullptr : &m_keys[found->second];
}

const RegFileKey* RegFileHive::FindKey(const std::string& path) const
{
    const auto found = m_index.find(Folded(path));
    return found == m_index.end() ? nullptr : &m_keys[found->second];
}

// Finds the key's record or adds an empty one. The spelling of the first call is kept; a later
// call that differs only in ASCII case returns the same record.
RegFileKey& RegFileHive::KeyRecord(const std::string& path)
{
    std::string folded = Folded(path);
    const auto placed = m_index.emplace(folded, m_keys.size());
    if (!placed.second)
        return m_keys[placed.first->second];
    // Notes every parent of the new key: "a\b\c" adds "a" and "a\b". They then exist for KeyExists
    // without records of their own.
    for (size_t slash = folded.find('\\'); slash != std::string::npos; slash = folded.find('\\', slash + 1))
        m_above.insert(folded.substr(0, slash));
    m_keys.emplace_back(path);
    return m_keys.back();
}

bool RegFileHive::KeyExists(const std::string& path) const
{
    // The root of a part exists even when the part is empty, so values can be stored in it at
    // once.
    if (path.empty())
        return true;
    const std::string folded = Folded(path);
    return m_index.count(folded) != 0 || m_above.count(folded) != 0;
}

void RegFileHive::Clear()
{
    m_keys.clear();
    m_index.clear();
    m_above.clear();
}

// ---------------------------------------------------------------------------
// Text

bool RegNamesEqual(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return true;
}

bool ParseRegFileText(const std::string& text, const std::string& rootName, RegFileHive& hive,
                      std::string* error)
{
    // Cleared before parsing and again after a failure, so the caller gets either the whole text
    // or an empty hive, never a part of it.
    hive.Clear();
    std::string body = text;
    // A UTF-8 byte order mark would otherwise stand before the header and keep it from matching.
    if (body.compare(0, 3, "\xEF\xBB\xBF") == 0)
        body.erase(0, 3);
    // Text in UTF-16 has zero bytes between its ASCII characters and is refused here.
    if (body.find('\0') != std::string::npos) {
        if (error)
            *error = "zero byte in text";
        return false;
    }
    if (!ParseLines(LogicalLines(body), rootName, hive, error)) {
        hive.Clear();
        return false;
    }
    return true;
}

// Writes only keys that have a record, in the order they were added; their parents come back
// through KeyRecord at the next read. Comments in a file that was read are not held in the hive,
// so they are gone after a save.
std::string WriteRegFileText(const RegFileHive& hive, const std::string& rootName)
{
    std::string out = "REGEDIT4\n";
    for (const RegFileKey& key : hive.Keys()) {
        out += "\n[" + rootName;
        if (!key.path.empty())
            out += "\\" + key.path;
        out += "]\n";
        for (const RegFileValue& value : key.Values())
            out += ValueText(value) + "\n";
    }
    return out;
}

} // namespace pf
