// The look of the wireless components: the component as any other, then the
// wireless emblem, light green while the component has partners, grey
// without. The output's emblem sits on the right of the symbol, the input's
// is its mirror image on the left.
#include "core/wireless/Wireless.h"

#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Pen.h"

namespace {

constexpr Gdiplus::ARGB kLinkedColour = 0xFF96FF96;
constexpr Gdiplus::ARGB kUnlinkedColour = 0xFF8C8C8C;

// Two arcs and a dot; the offsets are in grid units from the symbol's pixel
// position (px, py).
struct EmblemShape {
    float outerX, outerStart;
    float innerX, innerStart;
    float dotX;
};

constexpr EmblemShape kOutputEmblem = {5.5f, 280.0f, 5.6f, 275.0f, 5.59f};
constexpr EmblemShape kInputEmblem = {0.5f, 100.0f, 0.9f, 95.0f, 1.14f};

void DrawEmblem(Gdiplus::Graphics* graphics, const EmblemShape& shape, float px, float py,
                float z, bool linked)
{
    const Gdiplus::Color colour(linked ? kLinkedColour : kUnlinkedColour);
    Gdiplus::Pen pen(colour, 0.2f * z);
    graphics->DrawArc(&pen, px + shape.outerX * z, py + 0.25f * z, z, 1.5f * z, shape.outerStart,
                      160.0f);
    graphics->DrawArc(&pen, px + shape.innerX * z, py + 0.55f * z, 0.5f * z, 0.9f * z,
                      shape.innerStart, 170.0f);
    Gdiplus::SolidBrush brush{colour};
    graphics->FillEllipse(&brush, px + shape.dotX * z, py + 0.865f * z, 0.27f * z, 0.27f * z);
}

} // namespace

// ===========================================================================
// CInstWirelessOutput
// ===========================================================================

void CInstWirelessOutput::Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place,
                               const Gdiplus::RectF* clip)
{
    CInstBase::Draw(graphics, zoom, place, clip);
    if (graphics && m_pSymbol)
        DrawEmblem(graphics, kOutputEmblem, float(m_gridX) * zoom, float(m_gridY) * zoom, zoom,
                   GetPartnerCount() > 0);
}

void CInstWirelessOutput::DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    CInstBase::DrawAt(graphics, x, y, zoom);
    if (graphics && m_pSymbol && zoom != 0.0f)
        DrawEmblem(graphics, kOutputEmblem, x, y, zoom, GetPartnerCount() > 0);
}

// ===========================================================================
// CInstWirelessInput
// ===========================================================================

void CInstWirelessInput::Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place,
                              const Gdiplus::RectF* clip)
{
    CInstBase::Draw(graphics, zoom, place, clip);
    if (graphics && m_pSymbol)
        DrawEmblem(graphics, kInputEmblem, float(m_gridX) * zoom, float(m_gridY) * zoom, zoom,
                   GetPartnerCount() > 0);
}

void CInstWirelessInput::DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    CInstBase::DrawAt(graphics, x, y, zoom);
    if (graphics && m_pSymbol && zoom != 0.0f)
        DrawEmblem(graphics, kInputEmblem, x, y, zoom, GetPartnerCount() > 0);
}
