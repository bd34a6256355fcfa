// pf_make_icon: draws the default icon of exported applications and writes
// it as an icon file of PNG images, 16, 32, 48 and 256 pixels square.
//
//   pf_make_icon OUT.ico
//
// The picture: an orange sine wave on a dark rounded square.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/IconFile.h"
#include "platform/gdiplus/ImageCodecs.h"
#include "platform/gdiplus/Pen.h"

namespace {

constexpr int kSizes[] = {16, 32, 48, 256};
constexpr Gdiplus::ARGB kBackground = 0xFF1E2A3A;
constexpr Gdiplus::ARGB kWave = 0xFFF08020;
constexpr double kPi = 3.14159265358979323846;

// The picture at one size, encoded as PNG; empty when it cannot be made.
std::vector<BYTE> DrawIcon(int size)
{
    using namespace Gdiplus;
    Bitmap bitmap(size, size, PixelFormat32bppARGB);
    Graphics graphics(&bitmap);
    graphics.SetSmoothingMode(SmoothingModeAntiAlias);

    const REAL side = REAL(size);
    const REAL corner = side / 4.0f;
    GraphicsPath square;
    square.AddArc(0.0f, 0.0f, corner, corner, 180.0f, 90.0f);
    square.AddArc(side - corner, 0.0f, corner, corner, 270.0f, 90.0f);
    square.AddArc(side - corner, side - corner, corner, corner, 0.0f, 90.0f);
    square.AddArc(0.0f, side - corner, corner, corner, 90.0f, 90.0f);
    square.CloseFigure();
    SolidBrush background{Color(kBackground)};
    graphics.FillPath(&background, &square);

    std::vector<PointF> wave;
    const int steps = 48;
    for (int i = 0; i <= steps; ++i) {
        const REAL t = REAL(i) / REAL(steps);
        wave.emplace_back(side * (0.15f + 0.7f * t), side * (0.5f - 0.28f * REAL(std::sin(t * 2.0 * kPi))));
    }
    Pen pen{Color(kWave), std::max(1.5f, side / 12.0f)};
    graphics.DrawLines(&pen, wave.data(), INT(wave.size()));

    CLSID png;
    std::vector<BYTE> bytes;
    if (FindImageEncoder("image/png", &png) < 0 || bitmap.Save(bytes, &png) != Ok)
        bytes.clear();
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: pf_make_icon OUT.ico\n", stderr);
        return 2;
    }
    std::vector<pf::IconFileImage> images;
    for (int size : kSizes) {
        images.push_back({size, DrawIcon(size)});
        if (images.back().data.empty()) {
            std::fprintf(stderr, "pf_make_icon: cannot draw the %d-pixel image\n", size);
            return 1;
        }
    }
    const std::vector<BYTE> file = pf::MakeIconFile(images);

    std::FILE* out = std::fopen(argv[1], "wb");
    const bool written = out && std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (!out || std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "pf_make_icon: cannot write '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}
