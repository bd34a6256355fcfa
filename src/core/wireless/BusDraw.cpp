// The look of Bus Extract and Bus Create in the schematic: a dark body with a
// white header naming the component, and one tab per channel connector
// showing the channel's name.
#include "core/wireless/Bus.h"

#include <algorithm>

#include "core/symbol/Symbol.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/DrawHelpers.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/StringFormat.h"

using Gdiplus::ARGB;
using Gdiplus::Color;
using Gdiplus::RectF;

namespace {

constexpr ARGB kShadowColour = 0x80808080;
constexpr ARGB kBodyColour = 0xFF606060;
constexpr ARGB kHeaderColour = 0xFFFFFFFF;
constexpr ARGB kTitleColour = 0xFF000000;
constexpr ARGB kTabColour = 0xFF808080;
constexpr ARGB kTabTextColour = 0xFFFFFFFF;
constexpr ARGB kCaptionColour = 0x80FFFFFF;

// The text of a channel connector beyond the name list.
const char* const kBeyondList = "*n/a";
const char* const kEllipsis = "...";

// Above this width the header reads "Bus " and the title.
constexpr float kShortTitleWidth = 8.0f;

float MeasureWidth(Gdiplus::Graphics* graphics, const CString& text, const Gdiplus::Font& font)
{
    RectF bounds;
    graphics->MeasureString(text, text.GetLength(), &font, RectF(0, 0, 1024.0f, 100.0f), nullptr,
                            &bounds);
    return bounds.Width;
}

// A channel name as it fits the room: whole when the room is greater than
// its width; otherwise prefixes of 1, 2, ... characters with "..." are tried
// while they measure less than the room, and the text is the last one tried
// with one character fewer ("..." alone when it held one).
CString FitChannelName(Gdiplus::Graphics* graphics, const CString& text, const Gdiplus::Font& font,
                       float room)
{
    if (room > MeasureWidth(graphics, text, font))
        return text;
    int used = 1;
    while (room > MeasureWidth(graphics, text.Left(used) + kEllipsis, font) &&
           used < text.GetLength())
        ++used;
    return text.Left(used - 1) + kEllipsis;
}

// The tab of one channel: three straight sides and a half circle of the
// tab's height on the end away from the pins.
void FillChannelTab(Gdiplus::Graphics* graphics, const RectF& tab, bool roundLeft)
{
    const float d = tab.Height;
    const float right = tab.X + tab.Width;
    const float bottom = tab.Y + tab.Height;
    Gdiplus::GraphicsPath path;
    if (roundLeft) {
        path.AddArc(tab.X, tab.Y, d, d, 90.0f, 180.0f);
        path.AddLine(tab.X + d * 0.5f, tab.Y, right, tab.Y);
        path.AddLine(right, tab.Y, right, bottom);
        path.AddLine(right, bottom, tab.X + d * 0.5f, bottom);
    } else {
        path.AddLine(tab.X, bottom, tab.X, tab.Y);
        path.AddLine(tab.X, tab.Y, right - d * 0.5f, tab.Y);
        path.AddArc(right - d, tab.Y, d, d, 270.0f, 180.0f);
        path.AddLine(right - d * 0.5f, bottom, tab.X, bottom);
    }
    path.CloseFigure();
    Gdiplus::SolidBrush brush{Color(kTabColour)};
    graphics->FillPath(&brush, &path);
}

// What the two kinds draw alike; the channel tabs come from `drawTabs`
// between the body and the connectors.
template <class DrawTabs>
void DrawBusBody(CInstBase& inst, Gdiplus::Graphics* graphics, float x, float y, float zoom,
                 float width, int rows, DrawTabs drawTabs)
{
    const float w = zoom * width;
    const float h = zoom * float(2 * rows + 3);
    FillRoundRectangleColor(graphics, kShadowColour, x + 0.4f * zoom, y + 0.4f * zoom, w, h, zoom);
    FillRoundRectangleColor(graphics, kBodyColour, x, y, w, h, zoom);
    drawTabs(w);
    inst.DrawConnectors(graphics, zoom);
    FillRoundRectangleColor(graphics, kHeaderColour, x, y, w, 1.5f * zoom, zoom);

    const CString& symbolTitle = inst.GetSymbol() ? inst.GetSymbol()->GetTitle() : CString();
    const CString title = width > kShortTitleWidth ? CString("Bus ") + symbolTitle : symbolTitle;
    Gdiplus::FontFamily family("Arial");
    const Gdiplus::Font font(&family, 1.1f * zoom, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    Gdiplus::SolidBrush brush{Color(kTitleColour)};
    graphics->DrawString(title, title.GetLength(), &font, RectF(x, y + 0.125f * zoom, w, 1.5f * zoom),
                         &format, &brush);
}

// One channel tab with its text, when there is text and room for a tab.
void DrawChannelTab(Gdiplus::Graphics* graphics, const CString& text, float tabX, float tabWidth,
                    float y, int row, float zoom, float w, bool roundLeft)
{
    if (text.IsEmpty() || !(2.0f * zoom < w))
        return;
    const RectF tab(tabX, y + (2.0f * float(row) + 2.2f) * zoom, tabWidth, 1.6f * zoom);
    FillChannelTab(graphics, tab, roundLeft);
    Gdiplus::FontFamily family("Arial");
    const Gdiplus::Font font(&family, 0.8f * zoom, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    Gdiplus::SolidBrush brush{Color(kTabTextColour)};
    const CString shown = FitChannelName(graphics, text, font, tab.Width - 0.65f * zoom);
    graphics->DrawString(shown, shown.GetLength(), &font,
                         RectF(tab.X + 0.4f * zoom, tab.Y + 0.06f * zoom, tab.Width, tab.Height),
                         &format, &brush);
}

void DrawBusCaption(CInstBase& inst, Gdiplus::Graphics* graphics, float zoom, float width)
{
    DrawLabelBox(graphics, kCaptionColour, inst.m_caption, zoom * float(inst.m_gridX),
                 zoom * (float(inst.m_gridY) - 1.5f), zoom * 1.1f, int(zoom * width));
}

} // namespace

// ===========================================================================
// CInstBusExtract
// ===========================================================================

void CInstBusExtract::Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* /*place*/,
                           const RectF* /*clip*/)
{
    if (!graphics)
        return;
    DrawAt(graphics, zoom * float(m_gridX), zoom * float(m_gridY), zoom);
    DrawBusCaption(*this, graphics, zoom, m_width);
}

void CInstBusExtract::DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    if (!graphics)
        return;
    const int rows = std::max(int(m_outputs.size()), 2);
    DrawBusBody(*this, graphics, x, y, zoom, m_width, rows, [&](float w) {
        const int named = m_names.Count();
        for (size_t k = 0; k < m_outputs.size(); ++k) {
            const CString text = int(k) < named ? m_outputs[k]->GetName() : CString(kBeyondList);
            DrawChannelTab(graphics, text, x + 1.2f * zoom, w - 1.9f * zoom, y, int(k), zoom, w,
                           true);
        }
    });
}

// ===========================================================================
// CInstBusCreate
// ===========================================================================

void CInstBusCreate::Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* /*place*/,
                          const RectF* /*clip*/)
{
    if (!graphics)
        return;
    DrawAt(graphics, zoom * float(m_gridX), zoom * float(m_gridY), zoom);
    DrawBusCaption(*this, graphics, zoom, m_width);
}

void CInstBusCreate::DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    if (!graphics)
        return;
    const int rows = int(m_inputs.size());
    DrawBusBody(*this, graphics, x, y, zoom, m_width, rows, [&](float w) {
        const int named = m_names.Count();
        for (size_t i = 1; i < m_inputs.size(); ++i) {
            const CString text =
                int(i) - 1 < named ? m_inputs[i]->GetName() : CString(kBeyondList);
            DrawChannelTab(graphics, text, x + 0.7f * zoom, w - 1.7f * zoom, y, int(i), zoom, w,
                           false);
        }
    });
}
