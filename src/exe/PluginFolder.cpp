/*
 * Lists the plug-in files of a folder and turns a chosen name into a full path. Both go through
 * AbsoluteFolder for the folder and IsPlainFileName for the name, so a listed name is also one
 * that ResolvePluginPath accepts.
 */
#include "exe/PluginFolder.h"

#include "exe/AppSettings.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace pf {

namespace {

constexpr size_t kMaxNameLength = 255;

bool IsPlainFileName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxNameLength || name == "." || name == "..")
        return false;
    // The explicit length 3 makes the zero byte part of the set; without it the view would end
    // before that byte.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

fs::path AbsoluteFolder(const CString& folder)
{
    fs::path path(folder.IsEmpty() ? std::string(DefaultPluginsFolder()) : std::string(folder));
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute;
}

bool LessIgnoringCase(const CString& a, const CString& b)
{
    return strcasecmp(a, b) < 0;
}

bool IsPluginFile(const fs::directory_entry& entry)
{
    std::error_code error;
    std::string name = entry.path().filename().string();
    // The length test leaves out a file named just ".so".
    return name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0 && IsPlainFileName(name)
        && entry.is_regular_file(error);
}

} // namespace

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

std::vector<CString> ListPluginFiles(const CString& folder)
{
    std::vector<CString> files;
    std::error_code error;
    fs::directory_iterator it(AbsoluteFolder(folder), error);
    // An error while stepping ends the loop, and the names found so far are still returned.
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        if (IsPluginFile(*it))
            files.emplace_back(it->path().filename().string().c_str());
    std::sort(files.begin(), files.end(), LessIgnoringCase);
    return files;
}

} // namespace pf
