/*
 * Draws the text of a panel control and decides whether a mouse press belongs to it, both from the
 * area its input 1 delivers. Hit testing works in grid squares of the view, painting in device
 * pixels of the frame. Font and colour have defaults, so an area alone is enough for text to
 * appear. Nothing is kept between calls; values are pulled again when they are needed.
 */
#include "components/gui/controls/ControlText.h"

#include "components/gui/PaintInputs_p.h"
#include "core/graph/InConnector.h"
#include "core/graph/ValueRecords.h"
#include "engine/Synth.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/StringFormat.h"

namespace pf::gui {

namespace {

constexpr Gdiplus::ARGB kDefaultTextColour = 0xFF000000;
// The text sits an eighth of a square below the area's top; its em size
// leaves half a square of the area's height.
constexpr float kTextDrop = 0.125f;
constexpr float kTextMargin = 0.5f;

} // namespace

ControlFace PullControlFace(CInstBase& control, int input)
{
    ControlFace face;
    CInConnector* connector = control.GetInput(input);
    const Gdiplus::Font* font = connector ? connector->GetFont(control.NextCallId(), 1.0f) : nullptr;
    if (!font)
        return face;
    Gdiplus::FontFamily family;
    char name[Gdiplus::LF_FACESIZE] = {};
    if (font->GetFamily(&family) == Gdiplus::Ok && family.GetFamilyName(name) == Gdiplus::Ok && name[0])
        face.face = name;
    // The style is taken even when the family could not be named, so a bold font without a family
    // name gives bold Arial.
    face.style = font->GetStyle();
    return face;
}

COLORREF PullControlRgb(CInstBase& control, int input, COLORREF fallback)
{
    const std::optional<Gdiplus::ARGB> colour = PullColour(control, input, control.NextCallId());
    if (!colour)
        return fallback;
    // ARGB 0xFF204060 has red 0x20, green 0x40 and blue 0x60, and becomes the Windows value
    // 0x00604020.
    return RGB(BYTE(*colour >> 16), BYTE(*colour >> 8), BYTE(*colour));
}

std::optional<Gdiplus::RectF> PullControlArea(CInstBase& control, int stamp)
{
    CInConnector* connector = control.GetInput(kControlAreaInput);
    const Gdiplus::RectF* area = connector ? connector->GetArea(stamp) : nullptr;
    // The rectangle is copied, so callers need not care how long the pulled pointer stays good.
    return area ? std::optional<Gdiplus::RectF>(*area) : std::nullopt;
}

bool ControlAreaContains(CInstBase& control, int stamp, float x, float y)
{
    const std::optional<Gdiplus::RectF> area = PullControlArea(control, stamp);
    return area && x >= area->X && x <= area->X + area->Width && y >= area->Y && y <= area->Y + area->Height;
}

bool TakeControlPress(CInstBase& control, int stamp, CMouseEvent* event)
{
    const auto* engine = dynamic_cast<const CSynth*>(control.GetRoot());
    // The area is pulled last, only for a press that could still be taken. With a root that is no
    // CSynth there is no capture to respect.
    if (!event || event->kind != 0 || (engine && engine->m_pMouseCaptureInst)
        || !ControlAreaContains(control, stamp, event->m_x, event->m_y))
        return false;
    event->m_result2 = 1;
    return true;
}

bool PaintControlText(CInstBase& control, int stamp, Gdiplus::Graphics* graphics, const ViewFrame& frame,
                      const CString& text)
{
    const std::optional<Gdiplus::RectF> area = PullDeviceArea(control, kControlAreaInput, stamp, frame);
    if (!area)
        return false;
    // Without a graphics object the answer still depends on the area alone, so the caller can go
    // on passing the paint along.
    if (!graphics)
        return true;
    const float zoom = frame.Zoom();
    // At zoom 16 and an area 32 pixels high, the box starts 2 pixels lower and is 30 high, and the
    // font below gets 32 - 8 = 24 pixels.
    const Gdiplus::RectF box(area->X, area->Y + zoom * kTextDrop, area->Width, area->Height - zoom * kTextDrop);
    const ControlFace face = PullControlFace(control, kControlFontInput);
    const Gdiplus::ARGB colour =
        PullColour(control, kControlTextColourInput, control.NextCallId()).value_or(kDefaultTextColour);
    const Gdiplus::Font font(face.face.GetString(), area->Height - zoom * kTextMargin, face.style,
                             Gdiplus::UnitPixel);
    const Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    graphics->DrawString(text.GetString(), text.GetLength(), &font, box, &format, &brush);
    return true;
}

} // namespace pf::gui
