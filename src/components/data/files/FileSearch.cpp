/*
 * Turns a wildcard filter into a sorted list of file names, and answers with the folder that
 * belongs to the running program or plug-in. A find trigger pulls the filter, which is split into
 * folder and pattern; each directory entry that matches goes into one stored array. The text,
 * count and array reads all serve from that array, so they show the last search until the next
 * trigger replaces it.
 */
#include "components/data/files/FileSearch.h"

#include <algorithm>
#include <cctype>
#include <string>

#include <dirent.h>

#include "core/graph/InConnector.h"
#include "settings/AppPaths.h"
#include "devices/PluginFolder.h"
#include "settings/ProductFlags.h"

namespace pf::data {

namespace {

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Iterative matching with one backtrack point for the last "*".
bool MatchPlain(const std::string& name, const std::string& pattern)
{
    // On a mismatch the last "*" takes one more character and matching resumes just after it. With
    // name "abcb" and pattern "*b", the "b" at index 1 matches too early; the retries set n to 2
    // and then 3, where the final "b" fits.
    size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over may stand for an empty run, so "ab" matches "ab**"; other leftover pattern
    // characters make the match fail.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Names that differ only in ASCII case compare as equal, so the sort promises no order between
// them.
bool LessNoCase(const CString& a, const CString& b)
{
    const std::string& x = a.std();
    const std::string& y = b.std();
    return std::lexicographical_compare(
        x.begin(), x.end(), y.begin(), y.end(), [](char l, char r) { return Lower(l) < Lower(r); });
}

} // namespace

bool MatchesWildcard(const std::string& name, const std::string& pattern)
{
    if (MatchPlain(name, pattern))
        return true;
    // "readme" fails "*.*" for want of a dot, then matches the shortened pattern "*".
    const size_t size = pattern.size();
    return size >= 2 && pattern.compare(size - 2, 2, ".*") == 0 && name.find('.') == std::string::npos
        && MatchPlain(name, pattern.substr(0, size - 2));
}

CStringArray FindMatchingFiles(const CString& filter)
{
    std::string text = filter.std();
    CStringArray names;
    if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':')
        return names;
    std::replace(text.begin(), text.end(), '\\', '/');
    const size_t slash = text.find_last_of('/');
    // The folder keeps its trailing slash, so a filter such as "/x*" opens "/" and not an empty
    // path. "a\b\*.txt" splits into "a/b/" and "*.txt".
    const std::string folder = slash == std::string::npos ? "." : text.substr(0, slash + 1);
    const std::string pattern = slash == std::string::npos ? text : text.substr(slash + 1);
    // A folder that cannot be opened gives the same empty list as one without matches.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir))
        if (MatchesWildcard(entry->d_name, pattern))
            names.push_back(CString(entry->d_name));
    ::closedir(dir);
    std::sort(names.begin(), names.end(), LessNoCase);
    return names;
}

} // namespace pf::data

// ===========================================================================
// CInstFindFiles
// ===========================================================================

int CInstFindFiles::R2L_GetInt(int /*stamp*/, short /*index*/)
{
    return int(m_names.size());
}

CString CInstFindFiles::R2L_GetString(int /*stamp*/, short index, int /*mode*/)
{
    CString text;
    if (index != 0)
        return text;
    for (const CString& name : m_names)
        text += name + "\r\n";
    return text;
}

void CInstFindFiles::L2R_TriggerId(int /*stamp*/, short index)
{
    if (IsHeldBack())
        return;
    if (index != 1)
        return;
    // The new list must be in place before the triggers go out, because components they wake read
    // it back at once.
    m_names = pf::data::FindMatchingFiles(PullString(0, NextCallId()));
    for (int output = 0; output < 3; ++output)
        SendFresh(output);
}

CStringArray* CInstFindFiles::R2L_GetStringArray(int /*stamp*/, short /*index*/)
{
    // The caller gets the live array, whose contents change with the next find.
    return &m_names;
}

// ===========================================================================
// CInstPluginFolder
// ===========================================================================

CString CInstPluginFolder::R2L_GetString(int stamp, short /*index*/, int /*mode*/)
{
    if (g_bExportedProduct)
        return GetExeFolder();
    const CInConnector* test = GetInput(0);
    // The link decides, not the text: a linked input wins even when it delivers an empty string.
    if (test && test->GetLinkCount() > 0)
        return PullString(0, stamp);
    return pf::PrimaryPluginFolder();
}

void CInstPluginFolder::L2R_TriggerId(int stamp, short index)
{
    if (index == 0)
        PassOn(stamp, 0);
}
