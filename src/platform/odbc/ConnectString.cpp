/*
 * Decides whether a connect string may go to the driver manager, and blanks passwords out of
 * texts. For the decision the string is split into key/value pairs twice, once with {} quoting and
 * once without, and the same key rules run over both lists. It passes only when neither list holds
 * a refused key and no brace is left open. Masking works on its own, without the pairs, because it
 * also has to cope with free diagnostic text.
 */
#include "platform/odbc/ConnectString.h"

#include <cctype>
#include <optional>
#include <vector>

namespace {

struct Pair {
    std::string key; // blanks trimmed, as written
    std::string value;
};

// Compares without regard to case. Both texts must end together, so neither "DRIV" nor "DRIVERS"
// matches "DRIVER".
bool SameKey(const std::string& key, const char* name)
{
    size_t i = 0;
    for (; i < key.size() && name[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(key[i]))
            != std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    return i == key.size() && !name[i];
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // A non-blank character is known to exist here, so the search from the back cannot fail.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A value without its enclosing braces.
std::string Unbraced(std::string value)
{
    value = Trimmed(value);
    if (value.size() >= 2 && value.front() == '{' && value.back() == '}')
        return value.substr(1, value.size() - 2);
    return value;
}

// The pairs as the driver manager reads them: a value that begins with "{"
// runs to the next "}"; none when a brace is left open.
std::optional<std::vector<Pair>> QuotedReading(const std::string& text)
{
    std::vector<Pair> pairs;
    size_t at = 0;
    while (at < text.size()) {
        const size_t equals = text.find('=', at);
        const size_t semicolon = text.find(';', at);
        // A ";" ahead of the next "=" ends a piece that has no value: in "abc;UID=u" the ";" is at
        // 3 and the "=" at 7, so reading goes on at 4.
        if (equals == std::string::npos || (semicolon != std::string::npos && semicolon < equals)) {
            at = semicolon == std::string::npos ? text.size() : semicolon + 1; // no value: skipped
            continue;
        }
        Pair pair{Trimmed(text.substr(at, equals - at)), {}};
        size_t valueStart = text.find_first_not_of(" \t", equals + 1);
        size_t end = text.find(';', equals + 1);
        if (valueStart != std::string::npos && text[valueStart] == '{') {
            const size_t close = text.find('}', valueStart);
            if (close == std::string::npos)
                return std::nullopt;
            // The search for ";" starts at the closing brace, so "PWD={a;b};UID=u" gives the value
            // "{a;b}" and then the pair UID.
            end = text.find(';', close);
        }
        pair.value = text.substr(equals + 1, (end == std::string::npos ? text.size() : end) - equals - 1);
        pairs.push_back(pair);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return pairs;
}

// The pairs as a driver that knows no quoting reads them.
std::vector<Pair> PlainReading(const std::string& text)
{
    std::vector<Pair> pairs;
    size_t at = 0;
    // `at` may equal the size, which gives an empty last piece; after the last piece it is one
    // past the size and the loop ends.
    while (at <= text.size()) {
        size_t end = text.find(';', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(at, end - at);
        const size_t equals = part.find('=');
        // Pieces without "=" are dropped. "PWD={x;LoadExt=y}" gives PWD and LoadExt here, while
        // the quoted reading sees just PWD.
        if (equals != std::string::npos)
            pairs.push_back({Trimmed(part.substr(0, equals)), part.substr(equals + 1)});
        at = end + 1;
    }
    return pairs;
}

// Keys whose value is a path to load or to read or write: a library
// (LoadExt), a trace file (Tracefile), a file data source to write or read
// (SaveFile, FileDSN).
const char* const kRefusedKeys[] = {"LoadExt", "Tracefile", "SaveFile", "FileDSN"};

std::string RefusalOf(
    const std::vector<Pair>& pairs, const std::function<bool(const std::string&)>& isRegisteredDriver)
{
    // Repeated keys are all checked, so a second DRIVER is not hidden behind an acceptable first
    // one. The answer names the key, not the value, which may be a secret.
    for (const Pair& pair : pairs) {
        for (const char* refused : kRefusedKeys)
            if (SameKey(pair.key, refused))
                return "key " + pair.key;
        if (SameKey(pair.key, "DRIVER")) {
            const std::string name = Unbraced(pair.value);
            // The slash test comes first, so a path is refused without asking for the registered
            // names.
            if (name.find('/') != std::string::npos || !isRegisteredDriver(name))
                return "key " + pair.key;
        }
    }
    return {};
}

} // namespace

namespace pf::odbc {

std::string ConnectStringRefusal(
    const std::string& connect, const std::function<bool(const std::string&)>& isRegisteredDriver)
{
    const std::optional<std::vector<Pair>> quoted = QuotedReading(connect);
    if (!quoted)
        return "unclosed brace";
    std::string refusal = RefusalOf(*quoted, isRegisteredDriver);
    if (refusal.empty())
        refusal = RefusalOf(PlainReading(connect), isRegisteredDriver);
    return refusal;
}

std::string MaskSecrets(const std::string& text)
{
    // The lowered copy has the same length as the text, so positions found in it hold in the
    // original too.
    std::string lower = text;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    std::string masked;
    size_t at = 0;
    while (at < text.size()) {
        size_t found = std::string::npos;
        size_t keyLength = 0;
        for (const char* key : {"pwd=", "password="}) {
            const size_t hit = lower.find(key, at);
            // Keeps the nearer of the two keys; a key that is not found gives npos, which is never
            // below `found`.
            if (hit < found) {
                found = hit;
                keyLength = std::char_traits<char>::length(key);
            }
        }
        if (found == std::string::npos)
            break;
        const size_t valueStart = found + keyLength;
        // A braced value runs to its "}", so a ";" inside is masked too. Another value also ends
        // at a line break, which keeps later diagnostic lines readable.
        size_t valueEnd = valueStart < text.size() && text[valueStart] == '{'
            ? text.find('}', valueStart)
            : text.find_first_of(";\r\n", valueStart);
        // A value without an end is masked to the end of the text. In "UID=u;PWD=a;X=1" the value
        // spans 10 to 11, and the result is "UID=u;PWD=***;X=1".
        if (valueEnd == std::string::npos)
            valueEnd = text.size();
        else if (text[valueEnd] == '}')
            ++valueEnd;
        masked += text.substr(at, valueStart - at) + "***";
        at = valueEnd;
    }
    return masked + text.substr(std::min(at, text.size()));
}

} // namespace pf::odbc
