// The drawing of the value boxes in the schematic: the green box with its
// white text box of the text-edited values, and the knob with its P glyph
// that marks a value as a property of its module. Lengths below are grid
// squares, scaled by the zoom into pixels.
#include "components/data/values/ValueBase.h"
#include "core/graph/SynthBase.h"
#include "core/symbol/Symbol.h"
#include "platform/gdiplus/DrawHelpers.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/StringFormat.h"

namespace {

using Gdiplus::ARGB;
using Gdiplus::Color;
using Gdiplus::RectF;

constexpr ARGB kShadowColour = 0x80808080;
constexpr float kShadowOffset = 0.4f;
constexpr ARGB kBodyColour = 0xFF006000;
constexpr ARGB kTextBoxColour = 0xFFFFFFFF;
// The text box of a value that is not a variable while the window shows a
// module through a Ref: its text is not the one the Ref's state holds.
constexpr ARGB kOutsideReferenceColour = 0xFF808080;
constexpr ARGB kKnobColour = 0xFF606060;
constexpr ARGB kGlyphColour = 0xFFE6E6E6;
constexpr ARGB kTextColour = 0xFF000000;

constexpr float kKnobWidth = 2.8f;
constexpr float kKnobHeight = 2.5f;
constexpr float kGlyphPenWidth = 0.18f;
constexpr float kTextInset = 0.125f;
constexpr float kTextShrink = 0.5f;

RectF Scaled(float x, float y, float width, float height, float zoom)
{
    return RectF(x * zoom, y * zoom, width * zoom, height * zoom);
}

RectF Offset(RectF rect, float by)
{
    rect.X += by;
    rect.Y += by;
    return rect;
}

void FillEllipse(Gdiplus::Graphics* graphics, ARGB colour, const RectF& rect)
{
    Gdiplus::SolidBrush brush{Color(colour)};
    graphics->FillEllipse(&brush, rect);
}

void FillRectangle(Gdiplus::Graphics* graphics, ARGB colour, const RectF& rect)
{
    Gdiplus::SolidBrush brush{Color(colour)};
    graphics->FillRectangle(&brush, rect);
}

// The P in a knob whose box starts at the pixel point (kx, ky): its stroke
// 0.3 of the knob high, its bowl 0.15 of the knob wide, one path.
void DrawPropertyGlyph(Gdiplus::Graphics* graphics, float kx, float ky, float zoom)
{
    const float gx = kx + 0.45f * kKnobWidth * zoom;
    const float gy = ky + 0.55f * kKnobHeight * zoom;
    const float stem = 0.75f * zoom;
    const float bowlEnd = 0.315f * zoom;
    const float bowlHeight = 0.375f * zoom;
    Gdiplus::GraphicsPath path;
    path.AddLine(gx, gy + stem, gx, gy);
    path.AddLine(gx, gy, gx + bowlEnd, gy);
    path.AddArc(gx + 0.21f * zoom, gy, 0.21f * zoom, bowlHeight, -90.0f, 180.0f);
    path.AddLine(gx + bowlEnd, gy + bowlHeight, gx, gy + bowlHeight);
    Gdiplus::Pen pen(Color(kGlyphColour), kGlyphPenWidth * zoom);
    graphics->DrawPath(&pen, &path);
}

// The value text, left-aligned and vertically centred, anti-aliased on the
// pixel grid for this call only.
void DrawBoxText(Gdiplus::Graphics* graphics, const CString& text, const RectF& rect, float emSize)
{
    Gdiplus::FontFamily family("Arial");
    Gdiplus::Font font(&family, emSize, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    Gdiplus::SolidBrush ink{Color(kTextColour)};
    const Gdiplus::TextRenderingHint hint = graphics->GetTextRenderingHint();
    graphics->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    graphics->DrawString(text, text.GetLength(), &font, rect, &format, &ink);
    graphics->SetTextRenderingHint(hint);
}

} // namespace

// ===========================================================================
// CInstValueBoxBase
// ===========================================================================

void CInstValueBoxBase::Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place,
                             const Gdiplus::RectF* clip)
{
    CInstBase::Draw(graphics, zoom, place, clip);
    if (graphics && m_pSymbol && m_bProperty)
        DrawPropertyKnob(graphics, zoom * float(m_gridX), zoom * float(m_gridY), zoom);
}

void CInstValueBoxBase::DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    CInstBase::DrawAt(graphics, x, y, zoom);
    if (graphics && m_pSymbol && m_bProperty)
        DrawPropertyKnob(graphics, x, y, zoom);
}

void CInstValueBoxBase::DrawPropertyKnob(Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    const RectF knob(x + 2.2f * zoom, y + 3.75f * zoom, kKnobWidth * zoom, kKnobHeight * zoom);
    FillEllipse(graphics, kShadowColour, Offset(knob, kShadowOffset * zoom));
    FillEllipse(graphics, kKnobColour, knob);
    FillRectangle(graphics, kKnobColour, RectF(knob.X, knob.Y + 0.625f * zoom, knob.Width, 0.625f * zoom));
    DrawPropertyGlyph(graphics, knob.X, knob.Y, zoom);
}

// ===========================================================================
// CInstValueBase
// ===========================================================================

void CInstValueBase::Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* /*place*/,
                          const Gdiplus::RectF* /*clip*/)
{
    if (!graphics)
        return;
    DrawAt(graphics, zoom * float(m_gridX), zoom * float(m_gridY - 1), zoom);
    DrawLabelBox(graphics, 0x80FFFFFF, m_caption, float(m_gridX) * zoom, (float(m_gridY) - 1.5f) * zoom,
                 1.1f * zoom, int((m_boxWidth + 4.0f) * zoom));
}

void CInstValueBase::DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    const CSymbolArea* area = EditArea();
    if (!graphics || !area || !(zoom > 0.0f))
        return;
    const float gx = x / zoom;
    const float gy = y / zoom + 1.0f;
    const float ax = gx + float(area->m_x);
    const float ay = gy + float(area->m_y);
    const float height = float(area->m_height);
    const float w = m_boxWidth;

    const RectF body = Scaled(ax - 1.0f, ay - 0.4f, w + 2.0f, height + 0.8f, zoom);
    const RectF knob(body.GetRight() - kKnobWidth * zoom, body.GetBottom() - 1.25f * zoom, kKnobWidth * zoom,
                     kKnobHeight * zoom);
    CInConnector* input = GetInput(0);
    COutConnector* output = GetOutput(0);

    if (m_bProperty)
        FillEllipse(graphics, kShadowColour, Offset(knob, kShadowOffset * zoom));
    FillRectangle(graphics, kShadowColour, Offset(body, kShadowOffset * zoom));
    if (input)
        input->DrawPinShadow(graphics, zoom, gx, gy);
    if (output)
        output->DrawPinShadow(graphics, zoom, gx, gy);

    FillRectangle(graphics, kBodyColour, body);
    if (m_bProperty)
        FillEllipse(graphics, kBodyColour, knob);
    if (input)
        input->DrawPin(graphics, zoom, gx, gy);
    if (output)
        output->DrawPin(graphics, zoom, gx, gy);

    CSynthBase* root = GetRoot();
    const bool outsideReference = !m_bVariable && root && root->m_pCurrentReference;
    FillRectangle(graphics, outsideReference ? kOutsideReferenceColour : kTextBoxColour,
                  Scaled(ax, ay, w, height, zoom));
    if (m_bProperty)
        DrawPropertyGlyph(graphics, knob.X, knob.Y, zoom);
    DrawBoxText(graphics, ShownText(), Scaled(ax, ay + kTextInset, w, height - kTextInset, zoom),
                zoom * (height - kTextShrink));
}
