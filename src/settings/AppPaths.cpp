/*
 * Derives folders from the executable's path and the registry, and makes missing folders. The path
 * cutting accepts either kind of slash, while folder creation first converts the whole path to the
 * system's separator and then works from the outermost folder inwards.
 */
#include "settings/AppPaths.h"

#include <sys/stat.h>

#include "settings/RegistryKey.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Paths.h"

CString g_exePath;

namespace {

const char* const kSettingsKey = "Software\\Vorlan\\Patchforge";

bool Exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

CString GetInstallFolder()
{
    CRegistryKey key;
    key.SetRoot(HKEY_LOCAL_MACHINE);
    if (!key.Open(kSettingsKey, FALSE, TRUE)) {
        // Said without waiting for an answer: the run goes on without the
        // folder.
        pf::MessageService::Instance().ShowLater(
            "The install folder could not be found. Try re-installing the software");
        return CString();
    }
    return key.ReadString("Install Folder", "");
}

CString GetFolderOfPath(const CString& path)
{
    const std::string& text = path.std();
    const size_t last = text.find_last_of("\\/");
    if (last == std::string::npos)
        return CString();
    return CString(text.substr(0, last));
}

CString GetExeFolder()
{
    return GetFolderOfPath(g_exePath);
}

bool CreateDirectoryChain(const CString& path)
{
    const std::string native = pf::ToNativePath(path.std());
    if (native.empty() || Exists(native))
        return !native.empty();
    // Each separator ends a parent folder: for "a/b/c" the loop makes "a", then "a/b", and the
    // call after it makes the whole path. Parents come first because mkdir creates a single level.
    for (size_t at = native.find(pf::kPathSeparator); at != std::string::npos;
         at = native.find(pf::kPathSeparator, at + 1)) {
        // An absolute path begins with a separator, which leaves no folder name before it.
        if (at == 0)
            continue;
        const std::string folder = native.substr(0, at);
        if (!Exists(folder))
            ::mkdir(folder.c_str(), 0777);
    }
    ::mkdir(native.c_str(), 0777);
    return false;
}
