/*
 * Decides which folders hold plug-ins, lists the .so files in them and turns a plug-in's name into
 * a full path. SearchRoots picks the roots from the setting, VST_PATH or built-in defaults, and
 * PluginSearchFolders expands them into an ordered list without duplicates. FindPluginPath walks
 * that list and the first folder with the file wins, so folder order decides between files of the
 * same name. Nothing is cached: each call reads the settings, environment and disk again as it
 * needs them.
 */
#include "devices/PluginFolder.h"

#include "settings/AppSettings.h"
#include "platform/win32/Paths.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace pf {

namespace {

constexpr size_t kMaxNameLength = 255;

// Accepts only a single path component, so a name joined to a folder stays a direct entry of it.
bool IsPlainFileName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxNameLength || name == "." || name == "..")
        return false;
    // The explicit length 3 keeps the NUL in the set; without it the view would end after the
    // backslash.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

fs::path Absolute(const fs::path& path)
{
    // The error-code overload keeps a failure from throwing; the path then comes back as it was
    // given.
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute.lexically_normal();
}

fs::path AbsoluteFolder(const CString& folder)
{
    return Absolute((folder.IsEmpty() ? PrimaryPluginFolder() : folder).std());
}

// The roots before their sub-folders: the setting, else VST_PATH's
// folders, else the usual ones.
std::vector<std::string> SearchRoots(const CString& setting, const char* vstPath, const std::string& home)
{
    if (!setting.IsEmpty())
        return {setting.std()};
    std::vector<std::string> roots;
    if (vstPath) {
        const std::string_view path(vstPath);
        // An empty piece is skipped: "/a::/b" gives "/a" at 0, nothing at 3 and "/b" at 4, and
        // start = 7 then passes the size 6 and ends the loop.
        for (size_t start = 0; start <= path.size();) {
            const size_t colon = std::min(path.find(':', start), path.size());
            if (colon > start)
                roots.emplace_back(path.substr(start, colon - start));
            start = colon + 1;
        }
    }
    // Also reached when VST_PATH is set but holds only colons or nothing, so the result is never
    // empty; PrimaryPluginFolder relies on that for front().
    if (roots.empty())
        roots = {home + "/.vst", "/usr/local/lib/vst", "/usr/lib/vst"};
    return roots;
}

// The folder's sub-folders (links followed), sorted by name.
std::vector<fs::path> SubFolders(const fs::path& folder)
{
    std::vector<fs::path> folders;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        // A separate code, so that one entry whose type can't be read is skipped without ending
        // the loop.
        std::error_code kind;
        if (it->is_directory(kind))
            folders.push_back(it->path());
    }
    // Directory order is unspecified; sorting keeps the search order repeatable.
    std::sort(folders.begin(), folders.end());
    return folders;
}

// A folder's identity across links; its plain form when it does not exist.
std::string Identity(const fs::path& folder)
{
    std::error_code error;
    const fs::path canonical = fs::canonical(folder, error);
    return (error ? folder : canonical).string();
}

bool IsRegularFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool LessIgnoringCase(const CString& a, const CString& b)
{
    return strcasecmp(a, b) < 0;
}

bool IsPluginFile(const fs::directory_entry& entry)
{
    std::error_code error;
    std::string name = entry.path().filename().string();
    // The size test rejects a bare ".so", and the suffix match is case-sensitive.
    return name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0 && IsPlainFileName(name)
        && entry.is_regular_file(error);
}

} // namespace

// Answers an empty string for a name that is not plain; whether the file exists is not checked.
CString ResolvePluginPath(const CString& folder, const char* name, size_t nameLength)
{
    if (!name || !IsPlainFileName(std::string_view(name, nameLength)))
        return CString();
    return CString((AbsoluteFolder(folder) / std::string(name, nameLength)).string().c_str());
}

CString ResolvePluginPath(const CString& folder, const CString& name)
{
    return ResolvePluginPath(folder, name, static_cast<size_t>(name.GetLength()));
}

std::vector<CString> ListPluginFiles(const std::vector<CString>& folders)
{
    std::vector<CString> files;
    std::set<std::string> seen;
    for (const CString& folder : folders)
        for (const CString& name : ListPluginFiles(folder))
            if (seen.insert(name.std()).second)
                files.push_back(name);
    std::sort(files.begin(), files.end(), LessIgnoringCase);
    return files;
}

std::vector<CString> PluginSearchFolders(const CString& setting, const char* vstPath, const std::string& home)
{
    std::vector<CString> folders;
    std::set<std::string> seen;
    const auto add = [&](const fs::path& folder) {
        // Compares by identity but stores the path as first reached, so a link to a folder already
        // listed adds nothing.
        if (seen.insert(Identity(folder)).second)
            folders.emplace_back(folder.string().c_str());
    };
    // A folder set by the user is searched alone; other roots add one level of sub-folders, each
    // root's before the next root.
    const bool withSubFolders = setting.IsEmpty();
    for (const std::string& root : SearchRoots(setting, vstPath, home)) {
        const fs::path folder = Absolute(root);
        add(folder);
        if (withSubFolders)
            for (const fs::path& sub : SubFolders(folder))
                add(sub);
    }
    return folders;
}

std::vector<CString> PluginSearchFolders()
{
    return PluginSearchFolders(GetAppSettings().m_pluginsFolder, std::getenv("VST_PATH"), GetHomeFolder());
}

CString PrimaryPluginFolder()
{
    const std::vector<std::string> roots =
        SearchRoots(GetAppSettings().m_pluginsFolder, std::getenv("VST_PATH"), GetHomeFolder());
    return CString(Absolute(roots.front()).string().c_str());
}

CString FindPluginPath(const CString& name)
{
    for (const CString& folder : PluginSearchFolders()) {
        const CString path = ResolvePluginPath(folder, name);
        // Empty means the name itself was refused, which no other folder would change.
        if (path.IsEmpty())
            return path;
        if (IsRegularFile(path.std()))
            return path;
    }
    // Found nowhere: the answer is where the file would be in the primary folder, so a non-empty
    // result does not prove the file exists.
    return ResolvePluginPath(PrimaryPluginFolder(), name);
}

std::vector<CString> ListPluginFiles(const CString& folder)
{
    std::vector<CString> files;
    std::error_code error;
    // A folder that can't be opened sets the error and yields an empty list.
    fs::directory_iterator it(AbsoluteFolder(folder), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        if (IsPluginFile(*it))
            files.emplace_back(it->path().filename().string().c_str());
    std::sort(files.begin(), files.end(), LessIgnoringCase);
    return files;
}

} // namespace pf
