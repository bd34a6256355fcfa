#pragma once

// Where hosted plug-ins are looked for: the plug-in folders and the plain
// file names chosen inside them.
//
// A schematic stores a plug-in by its plain file name. With the "Plugins
// Folder" setting set, that folder alone is searched. Without it the
// folders are those a Linux desktop keeps VST 2 plug-ins in: the folders of
// VST_PATH (colon-separated) or, without it, ~/.vst, /usr/local/lib/vst and
// /usr/lib/vst, each followed by its immediate sub-folders, where Debian's
// packages put theirs (/usr/lib/vst/lsp-plugins-vst, ...).

#include "platform/mfc/String.h"

#include <string>
#include <vector>

namespace pf {

// The full path of plug-in `name` inside `folder` (made absolute; empty
// means PrimaryPluginFolder()), or an empty string when `name` is not a
// plain file name: empty, ".", "..", holding "/", "\" or a zero byte, or over
// 255 bytes. The path always holds a "/", so the loader never searches the
// library path for it. A symbolic link inside the folder is followed. [gui]
CString ResolvePluginPath(const CString& folder, const char* name, size_t nameLength);
CString ResolvePluginPath(const CString& folder, const CString& name);

// The regular ".so" files of the folder (links followed), sorted ignoring
// ASCII case; empty when the folder cannot be read. [gui]
std::vector<CString> ListPluginFiles(const CString& folder);
// The same over several folders, each name once (the first folder holding
// it counts). [gui]
std::vector<CString> ListPluginFiles(const std::vector<CString>& folders);

// The folders searched, in order, for the setting (empty: unset), the
// value of VST_PATH (null: unset) and the home folder: every root made
// absolute and followed by its sub-folders sorted by name; a folder reached
// a second time, also through a link, is left out. Folders that do not
// exist are kept (nothing is found in them). [any]
std::vector<CString> PluginSearchFolders(const CString& setting, const char* vstPath, const std::string& home);
// The same for the program: its settings, its environment, its user. [gui]
std::vector<CString> PluginSearchFolders();

// The one folder that stands for all of them (the Plugin Folder component's
// answer, where a plug-in is expected to be): the setting, else the first
// root of the search. [gui]
CString PrimaryPluginFolder();

// The path of plug-in `name` in the first searched folder that holds a
// regular file of that name, else its path in the primary folder (so that a
// message names where it was expected); empty for a name that is not
// plain. [gui]
CString FindPluginPath(const CString& name);

} // namespace pf
