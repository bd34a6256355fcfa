#pragma once
// A picture encoded through the codec list, as the program saves one, for
// the codec tests to read back.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdiplus/ImageCodecs.h"

namespace pf_test {

inline Gdiplus::CLSID EncoderFor(const char* mime)
{
    Gdiplus::CLSID clsid;
    EXPECT_GE(Gdiplus::FindImageEncoder(mime, &clsid), 0) << mime;
    return clsid;
}

inline std::vector<BYTE> Encode(Gdiplus::Bitmap& bitmap, const char* mime)
{
    std::vector<BYTE> bytes;
    const Gdiplus::CLSID clsid = EncoderFor(mime);
    EXPECT_EQ(Gdiplus::Ok, bitmap.Save(bytes, &clsid)) << mime;
    return bytes;
}

} // namespace pf_test
