/*
 * Supplies window icons from an icon file's images or, when that yields none, from a picture drawn
 * separately at each listed size, so that line widths suit the small ones.
 */
#include "shell/ProgramIcon.h"

#include <algorithm>
#include <cmath>

#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/IconFile.h"
#include "platform/gdiplus/Pen.h"

namespace {

constexpr Gdiplus::ARGB kBackground = 0xFF1E2A3A;
constexpr Gdiplus::ARGB kWave = 0xFFF08020;
constexpr double kPi = 3.14159265358979323846;

} // namespace

std::unique_ptr<Gdiplus::Bitmap> DrawProgramIcon(int size)
{
    using namespace Gdiplus;
    auto bitmap = std::make_unique<Bitmap>(size, size, PixelFormat32bppARGB);
    Graphics graphics(bitmap.get());
    graphics.SetSmoothingMode(SmoothingModeAntiAlias);

    const REAL side = REAL(size);
    // AddArc takes the box around the whole ellipse, so this is a diameter: side 32 gives a box of
    // 8 and a corner radius of 4.
    const REAL corner = side / 4.0f;
    GraphicsPath square;
    // The arcs run clockwise from the left edge, and the path joins them with the straight sides.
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
        // y grows downwards, hence the minus: at t = 0.25 the wave peaks at 0.22 of the side.
        wave.emplace_back(side * (0.15f + 0.7f * t), side * (0.5f - 0.28f * REAL(std::sin(t * 2.0 * kPi))));
    }
    // The minimum matters at side 16, where a twelfth would be only 1.33 pixels.
    Pen pen{Color(kWave), std::max(1.5f, side / 12.0f)};
    graphics.DrawLines(&pen, wave.data(), INT(wave.size()));
    return bitmap;
}

std::vector<std::shared_ptr<const Gdiplus::Bitmap>> ProgramWindowIcons(const std::vector<BYTE>& iconFile)
{
    std::vector<std::shared_ptr<const Gdiplus::Bitmap>> icons;
    for (std::unique_ptr<Gdiplus::Bitmap>& image : pf::ReadIconImages(iconFile))
        icons.push_back(std::move(image));
    if (!icons.empty())
        return icons;
    for (int size : kProgramIconSizes)
        icons.push_back(DrawProgramIcon(size));
    return icons;
}
