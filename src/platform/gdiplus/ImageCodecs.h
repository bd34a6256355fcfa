#pragma once
// Image encoders of the drawing layer, in the GDI+ shape: a list of encoders
// found by MIME type, Image::Save into a byte vector or a file, and Bitmap decoding from
// one (Image.h). Five formats: BMP, JPEG, GIF, TIFF and PNG. Decoded images
// are 32bppARGB; data that is not a complete image of one of the five formats
// gives UnknownImageFormat.
#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/gdiplus/Image.h"

namespace Gdiplus {

struct ImageCodecInfo {
    CLSID Clsid;
    const char* CodecName;
    const char* FormatDescription;
    const char* FilenameExtension;
    const char* MimeType;
};

// Encoder parameters are accepted for the GDI+ signature; the encoders use
// their defaults (JPEG quality 75).
struct EncoderParameters {
    UINT Count = 0;
};

Status GetImageEncodersSize(UINT* numEncoders, UINT* size);
// Fills `encoders` (numEncoders entries, `size` bytes as GetImageEncodersSize
// gave them); InvalidParameter when the counts do not match.
Status GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders);
// The index of the encoder of `mimeType` ("image/png" ...) in the list, its
// class id copied into `clsid` when given; -1 when there is none.
int FindImageEncoder(const char* mimeType, CLSID* clsid);

} // namespace Gdiplus

// Whether two bitmaps show the same picture: equal sizes and, each composited
// over opaque white, equal pixels.
bool BitmapsEqual(Gdiplus::Bitmap* a, Gdiplus::Bitmap* b);

// The width and height that the header of an image file held in memory (one
// of the five formats) announces, read without decoding anything; false when
// the data has no header that can be read.
bool PeekImageSize(const std::vector<BYTE>& stream, UINT* width, UINT* height);
