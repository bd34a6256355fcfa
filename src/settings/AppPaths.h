// The shared path helpers: the executable's folder, the install folder and
// the creation of a folder chain.
//
// Paths here use the separator of this system (pf::kPathSeparator); paths
// that arrive with backslashes (stored on Windows) are understood too.
#pragma once

#include "platform/mfc/String.h"

// The executable's path, set by the document load; empty before.
extern CString g_exePath;

// "Install Folder" of the machine's part of the registry. When the key
// cannot be opened, says so in a message box that the caller does not wait
// for (MessageService::ShowLater) and gives an empty string; a
// missing value gives an empty string without a message. [gui]
CString GetInstallFolder();

// The part of the path before its last separator; empty when the path is
// empty or has none.
CString GetFolderOfPath(const CString& path);

// The folder of the executable without a trailing separator (empty before
// the document has loaded).
CString GetExeFolder();

// Creates every missing folder along the path, the path itself last;
// failures of single folders are ignored. Gives whether the path existed
// before the call. [any]
bool CreateDirectoryChain(const CString& path);
