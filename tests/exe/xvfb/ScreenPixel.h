#pragma once
// One pixel of what the display shows, for the suites that check a window
// on the screen rather than in the layer's own picture.
#include <memory>

#include "platform/gdiplus/Image.h"
#include "platform/window/display/TestDriver.h"

namespace pf_test {

// The screen's colour at a point, as 0xAARRGGBB; 0 when it cannot be read.
inline Gdiplus::ARGB ScreenPixel(CPoint screen)
{
    std::unique_ptr<Gdiplus::Bitmap> grab
        = pf::ui::test::GrabScreen(CRect(screen.x, screen.y, screen.x + 1, screen.y + 1));
    Gdiplus::Color colour;
    if (!grab || grab->GetPixel(0, 0, &colour) != Gdiplus::Ok)
        return 0;
    return colour.GetValue();
}

} // namespace pf_test
