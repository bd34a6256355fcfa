// The program's own icon: an orange sine wave on a dark rounded square. It
// is drawn, not read from a file, so that every window of the program shows
// it wherever the program is run from; the default icon of exported
// applications (PFicon.ico, made by tools/pf_make_icon) is the same picture.
#pragma once

#include <memory>
#include <vector>

#include "platform/gdiplus/Image.h"
#include "platform/mfc/Types.h"

// The sides of the pictures an icon is made of, smallest first.
inline constexpr int kProgramIconSizes[] = {16, 32, 48, 256};

// The picture at one side (in pixels), 32bppARGB. [any]
std::unique_ptr<Gdiplus::Bitmap> DrawProgramIcon(int size);

// The icons the windows of the program carry: the images of the icon file
// given (an exported application's own icon), else the drawn picture at
// every side of kProgramIconSizes. [any]
std::vector<std::shared_ptr<const Gdiplus::Bitmap>> ProgramWindowIcons(const std::vector<BYTE>& iconFile);
