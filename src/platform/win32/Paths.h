// File names at the boundary with the file system.
//
// The program builds and stores paths the Windows way, with "\" between
// folders; paths read from stored data (schematics, settings made on Windows)
// carry backslashes too. Every path goes through ToNativePath where it
// reaches the file system, so both spellings name the same file here. Paths
// the program builds on this system use kPathSeparator.
#pragma once

#include <string>

#include "platform/mfc/Types.h"

namespace pf {

inline constexpr char kPathSeparator = '/';

// The path with every backslash turned into a slash; nothing else changes.
std::string ToNativePath(const std::string& path);
inline std::string ToNativePath(const char* path) { return ToNativePath(std::string(path ? path : "")); }

// The full path of the running program file; empty when it cannot be read.
std::string GetModuleFileName();

// The file of the loaded object (program or shared object) that holds the
// given address: an exported plug-in finds its package at the end of its own
// .so this way. Empty when the address lies in no loaded object.
std::string GetModuleFileNameOf(const void* addressInModule);

// The user's home folder: $HOME, else the password database; empty when
// neither knows it.
std::string GetHomeFolder();

// Copies a regular file with its permission bits through a temporary file
// beside the target and a rename, so the target is either the old file or
// the whole copy; the copy and its new name are on the disk before the call
// returns. Missing folders above the target are created. Gives 0 or
// an errno value; EEXIST when overwrite is false and the target exists.
int CopyFileReplacing(const std::string& from, const std::string& to, bool overwrite);

} // namespace pf

// Copies a file; fails when the target exists and failIfExists is set.
// Both names go through pf::ToNativePath. [any]
BOOL CopyFile(const char* existingFileName, const char* newFileName, BOOL failIfExists);
