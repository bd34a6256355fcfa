// The icon of an exported application.
//
// A Windows program carries its icon as resources: an icon group (the icon
// file's directory with each image's offset replaced by a resource
// identifier) and one icon resource per image. An ELF program has no
// resources, so the exported application carries the icon file itself as the
// package entry "app.ico", beside its schematic; the running program shows its
// images as its window's icon. The group is still what tells whether a file is
// an icon the export can carry.
#pragma once

#include <vector>

#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

// The package entry that holds the application's icon file.
inline constexpr const char* kAppIconEntryName = "app.ico";
// The largest icon file an export carries and a program reads back.
inline constexpr uint32_t kMaxAppIconBytes = uint32_t(16) << 20;

// The icon group of an icon file (reserved u16, type u16, count u16, then 16
// bytes per image: width, height, colour count, reserved, planes u16, bit
// count u16, bytes in the image u32, offset of the image u32): reserved 0,
// the file's type, the count, then 14 bytes per image - its first 12
// directory bytes and an identifier u16 equal to its index, from 0. Empty
// when the data is no icon directory (reserved not 0, type not 1, no
// images, a directory longer than the data) or an image is empty or lies
// outside the data. [any]
std::vector<BYTE> BuildIconGroup(const std::vector<BYTE>& iconFile);

// The icon file an application export carries: the chosen file when it has
// an icon group, else the default file when it has one, else nothing (an
// empty result). Files above kMaxAppIconBytes are not read. [gui]
std::vector<BYTE> ReadApplicationIcon(const CString& chosenPath, const CString& defaultPath);
