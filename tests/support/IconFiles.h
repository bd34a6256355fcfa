#pragma once
// Icon files (.ico) made by the tests: each image a single colour with a
// white top-left pixel (which shows the row order), stored as a 32-bit
// device-independent bitmap or as a PNG file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdiplus/ImageCodecs.h"
#include "support/TestEnv.h"

namespace pf_test {

struct IconImage {
    int size;            // width and height
    Gdiplus::ARGB argb;  // unpremultiplied
    bool png = false;
};

inline void PutLE(std::vector<BYTE>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(BYTE(value >> (8 * i)));
}

inline std::vector<BYTE> IconBitmapData(const IconImage& image)
{
    std::vector<BYTE> dib;
    const uint32_t maskRow = uint32_t((image.size + 31) / 32 * 4);
    PutLE(dib, 40, 4);
    PutLE(dib, uint32_t(image.size), 4);
    PutLE(dib, uint32_t(image.size * 2), 4);
    PutLE(dib, 1, 2);
    PutLE(dib, 32, 2);
    PutLE(dib, 0, 4);
    PutLE(dib, uint32_t(image.size * image.size * 4) + maskRow * uint32_t(image.size), 4);
    for (int i = 0; i < 4; ++i)
        PutLE(dib, 0, 4);
    // Rows bottom up, BGRA; the AND mask all clear.
    for (int y = image.size - 1; y >= 0; --y)
        for (int x = 0; x < image.size; ++x)
            PutLE(dib, x == 0 && y == 0 ? 0xFFFFFFFFu : image.argb, 4);
    dib.insert(dib.end(), size_t(maskRow) * size_t(image.size), 0);
    return dib;
}

inline std::vector<BYTE> IconPngData(const IconImage& image)
{
    Gdiplus::Bitmap bitmap(image.size, image.size, Gdiplus::PixelFormat32bppARGB);
    for (int y = 0; y < image.size; ++y)
        for (int x = 0; x < image.size; ++x)
            bitmap.SetPixel(x, y, Gdiplus::Color(x == 0 && y == 0 ? 0xFFFFFFFFu : image.argb));
    Gdiplus::CLSID png;
    Gdiplus::FindImageEncoder("image/png", &png);
    std::vector<BYTE> bytes;
    bitmap.Save(bytes, &png);
    return bytes;
}

// The bytes of an icon file holding the images in order.
inline std::vector<BYTE> MakeIconFile(const std::vector<IconImage>& images)
{
    std::vector<std::vector<BYTE>> data;
    for (const IconImage& image : images)
        data.push_back(image.png ? IconPngData(image) : IconBitmapData(image));
    std::vector<BYTE> file;
    PutLE(file, 0, 2);
    PutLE(file, 1, 2);
    PutLE(file, uint32_t(images.size()), 2);
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        file.push_back(BYTE(images[i].size));
        file.push_back(BYTE(images[i].size));
        file.push_back(0);
        file.push_back(0);
        PutLE(file, 1, 2);
        PutLE(file, 32, 2);
        PutLE(file, uint32_t(data[i].size()), 4);
        PutLE(file, offset, 4);
        offset += uint32_t(data[i].size());
    }
    for (const std::vector<BYTE>& bytes : data)
        file.insert(file.end(), bytes.begin(), bytes.end());
    return file;
}

inline void WriteIconFile(const std::string& path, const std::vector<IconImage>& images)
{
    const std::vector<BYTE> file = MakeIconFile(images);
    WriteFileBytes(path, file.data(), file.size());
}

} // namespace pf_test
