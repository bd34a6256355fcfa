#pragma once
// Icon files (.ico), which are not among the drawing layer's codecs: the
// first image of a file's directory as a bitmap.
//
// An icon file is a directory (reserved 0, type 1, image count, then 16
// bytes per image: width, height, colour count, reserved, planes, bit
// count, bytes in the image, offset of the image) followed by the images.
// An image is a PNG file, or a device-independent bitmap (a BMP file
// without its file header, of twice the image's height for the AND mask).
// PNG images go through the layer's own PNG decoder, the others through
// gdk-pixbuf's icon loader, given a directory of that one image.
#include <memory>
#include <string>
#include <vector>

#include "platform/gdiplus/Image.h"

namespace pf {

// The first image of the icon file held in `file`, as a 32bppARGB bitmap;
// null when the data is no icon file, its first image lies outside it or
// cannot be decoded, or is larger than 1024 pixels on a side.
std::unique_ptr<Gdiplus::Bitmap> ReadIconImage(const std::vector<BYTE>& file);

// The same for the icon file at a path of this system; null also when the
// file cannot be read or is larger than 16 MiB.
std::unique_ptr<Gdiplus::Bitmap> LoadIconImage(const std::string& path);

} // namespace pf
