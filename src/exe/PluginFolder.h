#pragma once

// Where hosted plug-ins are looked for: the plug-in folder and the plain file
// names chosen inside it.

#include "platform/mfc/String.h"

#include <vector>

namespace pf {

// The full path of plug-in `name` inside `folder` (made absolute; empty
// means DefaultPluginsFolder()), or an empty string when `name` is not a
// plain file name: empty, ".", "..", holding "/", "\" or a zero byte, or over
// 255 bytes. The path always holds a "/", so the loader never searches the
// library path for it. A symbolic link inside the folder is followed. [gui]
CString ResolvePluginPath(const CString& folder, const char* name, size_t nameLength);
CString ResolvePluginPath(const CString& folder, const CString& name);

// The regular ".so" files of the folder (links followed), sorted ignoring
// ASCII case; empty when the folder cannot be read. [gui]
std::vector<CString> ListPluginFiles(const CString& folder);

} // namespace pf
