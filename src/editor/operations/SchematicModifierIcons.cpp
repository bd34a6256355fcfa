// The icons of the selection action panel, drawn as paths and text so that
// they scale with the zoom. The point lists are ours; each shape keeps
// inside its button square shrunk by the insets named.
#include <algorithm>

#include "editor/window/EditorDraw.h"
#include "editor/operations/SchematicModifier.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Pen.h"

using Gdiplus::PointF;
using Gdiplus::RectF;

namespace {

constexpr Gdiplus::ARGB kFaintFill = 0x1E404040;
constexpr Gdiplus::ARGB kFaintOutline = 0xA0808080;
constexpr Gdiplus::ARGB kStrike = 0xB4404040;
constexpr Gdiplus::ARGB kLightInk = 0x80404040;

RectF Shrunk(const RectF& square, float dx, float dy)
{
    return RectF(square.X + dx, square.Y + dy, square.Width - 2.0f * dx, square.Height - 2.0f * dy);
}

float Right(const RectF& r)
{
    return r.X + r.Width;
}

float Bottom(const RectF& r)
{
    return r.Y + r.Height;
}

PointF Centre(const RectF& r)
{
    return PointF(r.X + r.Width / 2.0f, r.Y + r.Height / 2.0f);
}

// The box behind an icon of a module that can switch what it shows.
void FaintBox(Gdiplus::Graphics& graphics, const RectF& square, float zoom)
{
    const RectF box = Shrunk(square, square.Width / 8.0f, square.Height / 8.0f);
    Gdiplus::SolidBrush fill{Gdiplus::Color(kFaintFill)};
    Gdiplus::Pen pen{Gdiplus::Color(kFaintOutline), zoom / 8.0f};
    FillRoundRect(&graphics, &fill, box.X, box.Y, box.Width, box.Height, box.Width / 2.0f);
    DrawRoundRect(&graphics, &pen, box.X, box.Y, box.Width, box.Height, box.Width / 2.0f);
}

// A button's letters side by side as one word on one line, in Arial of 1.1
// times the zoom where the word fits inside the button's box clear of its
// outline, and smaller where it would not, so that it never reaches a
// neighbour's; what still reaches past the box is cut off. Its middle is
// lowered by a share of the box's height.
void Word(Gdiplus::Graphics& graphics, const char* word, const RectF& square, float zoom, float lower)
{
    const RectF box = CSchematicModifier::GetActionButtonBox(square, zoom);
    const float room = box.Width - 2.0f * CSchematicModifier::GetActionButtonStroke(zoom);
    if (room <= 0.0f || box.Height <= 0.0f)
        return;
    float size = 1.1f * zoom;
    // A measured line carries a sixth of the size as padding at each end.
    const float width
        = MeasureText(graphics, word, "Arial", size, Gdiplus::FontStyleBold, 1000.0f).Width - size / 3.0f;
    if (width > room)
        size *= room / width;
    // The layout loses twice the drop at its top: its middle goes down by
    // the drop, and it stays inside the box.
    const float drop = lower * box.Height;
    DrawText(graphics, word, "Arial", size, CSchematicModifier::kInkColour, Gdiplus::StringAlignmentCenter,
        Gdiplus::StringAlignmentCenter,
        RectF(box.X, box.Y + 2.0f * drop, box.Width, box.Height - 2.0f * drop), Gdiplus::FontStyleBold, true,
        Gdiplus::StringFormatFlagsNoWrap);
}

} // namespace

void CSchematicModifier::DrawActionIcon(
    Gdiplus::Graphics& graphics, int id, const RectF& square, Gdiplus::Pen& pen)
{
    const float w = square.Width;
    const float zoom = GetZoom();
    const bool single = m_selection.size() == 1;
    switch (id) {
    case kDelete: {
        const RectF r = Shrunk(square, w / 4.0f, w / 4.0f);
        graphics.DrawLine(&pen, r.X, r.Y, Right(r), Bottom(r));
        graphics.DrawLine(&pen, Right(r), r.Y, r.X, Bottom(r));
        break;
    }
    case kSetName: {
        const RectF r = Shrunk(square, 0.303f * w, 0.263f * w);
        Gdiplus::Pen flat(pen);
        flat.SetLineCap(Gdiplus::LineCapFlat, Gdiplus::LineCapFlat, Gdiplus::DashCapFlat);
        graphics.DrawLine(&flat, r.X, Bottom(r), r.X, r.Y);
        graphics.DrawLine(&flat, r.X, r.Y, Right(r), Bottom(r));
        graphics.DrawLine(&flat, Right(r), Bottom(r), Right(r), r.Y);
        break;
    }
    case kMoveIntoModule: {
        const RectF r = Shrunk(square, 0.2857f * w, 0.2857f * w);
        const PointF points[] = {PointF(r.X, r.Y), PointF(Right(r), r.Y), PointF(Centre(r).X, Bottom(r))};
        graphics.DrawPolygon(&pen, points, 3);
        break;
    }
    case kMakeModule: {
        const RectF r = Shrunk(square, w / 4.0f, 0.263f * w);
        DrawRoundRect(&graphics, &pen, r.X, r.Y, r.Width, r.Height, w / 2.0f);
        break;
    }
    case kLinkSelected: {
        const RectF r = Shrunk(square, w / 4.0f, w / 4.0f);
        const float d = 0.4545f * w;
        graphics.DrawLine(&pen, r.X, Bottom(r), Right(r), r.Y);
        graphics.DrawEllipse(&pen, r.X - d / 2.0f, Bottom(r) - d / 2.0f, d, d);
        graphics.DrawEllipse(&pen, Right(r) - d / 2.0f, r.Y - d / 2.0f, d, d);
        break;
    }
    case kAddToToolbox: {
        const RectF r = Shrunk(square, 0.2f * w, 0.2f * w);
        const PointF c = Centre(r);
        graphics.DrawLine(&pen, r.X, c.Y, Right(r), c.Y);
        graphics.DrawLine(&pen, c.X, r.Y, c.X, Bottom(r));
        break;
    }
    case kToggleEditPanel: {
        const RectF r = Shrunk(square, w / 4.0f, 0.2f * w);
        const RectF body(r.X, r.Y + 0.4f * r.Height, r.Width, 0.6f * r.Height);
        graphics.DrawRectangle(&pen, body);
        // The shackle stands open to the left while the panel is live.
        const float side = 0.6f * r.Width;
        if (AnySelectedHasLivePanel())
            graphics.DrawArc(&pen, r.X - side / 2.0f, r.Y, side, 0.8f * r.Height, 180.0f, 180.0f);
        else
            graphics.DrawArc(&pen, r.X + 0.2f * r.Width, r.Y, side, 0.8f * r.Height, 180.0f, 140.0f);
        break;
    }
    case kToggleShowInParent: {
        const RectF r = Shrunk(square, 0.2f * w, w / 3.0f);
        graphics.DrawEllipse(&pen, r);
        Gdiplus::Pen thin(pen);
        thin.SetWidth(0.1f * zoom);
        const float d = r.Height * 0.6f;
        graphics.DrawEllipse(&thin, Centre(r).X - d / 2.0f, Centre(r).Y - d / 2.0f, d, d);
        if (!AnySelectedShownInParent()) {
            Gdiplus::Pen strike{Gdiplus::Color(kStrike), zoom / 8.0f};
            const RectF s = Shrunk(square, 0.2f * w, 0.2f * w);
            graphics.DrawLine(&strike, s.X, Bottom(s), Right(s), s.Y);
        }
        break;
    }
    case kProperties: {
        if (single && m_selection.front().IsModule() && m_selection.front().HasPropertiesGui())
            FaintBox(graphics, square, zoom);
        const RectF r = Shrunk(square, 0.3125f * w, 0.263f * w);
        const float fold = r.Width / 2.0f;
        const PointF page[] = {PointF(Right(r) - fold, r.Y), PointF(r.X, r.Y), PointF(r.X, Bottom(r)),
            PointF(Right(r), Bottom(r)), PointF(Right(r), r.Y + fold / 2.0f)};
        graphics.DrawLines(&pen, page, 5);
        graphics.DrawArc(&pen, Right(r) - fold, r.Y - fold / 2.0f, fold, fold, 90.0f, 180.0f);
        break;
    }
    case kCreateVst: {
        Word(graphics, "VST", square, zoom, 0.1f);
        break;
    }
    case kToggleFrontPanel: {
        const bool module = single && m_selection.front().IsModule();
        if (module && m_selection.front().HasFrontPanelGui())
            FaintBox(graphics, square, zoom);
        const RectF r = Shrunk(square, w / 4.0f, w / 4.0f);
        if (module && m_selection.front().CanToggleFrontPanelGraph()) {
            Gdiplus::Pen light{Gdiplus::Color(kLightInk), 2.0f * pen.GetWidth()};
            graphics.DrawArc(&light, r, 295.0f, 310.0f);
            graphics.DrawLine(&light, Centre(r).X, r.Y - w / 16.0f, Centre(r).X, Centre(r).Y);
        }
        graphics.DrawArc(&pen, r, 295.0f, 310.0f);
        graphics.DrawLine(&pen, Centre(r).X, r.Y - w / 16.0f, Centre(r).X, Centre(r).Y);
        break;
    }
    case kToggleMinimize: {
        if (!single)
            break;
        const RectF r = Shrunk(square, w / 4.0f, w / 4.0f);
        graphics.DrawRectangle(&pen, r);
        const PointF c = Centre(r);
        graphics.DrawLine(&pen, Right(r), r.Y, c.X, c.Y);
        Gdiplus::Color colour;
        pen.GetColor(&colour);
        Gdiplus::SolidBrush ink{colour};
        const PointF triangle[] = {PointF(r.X, c.Y), PointF(r.X, Bottom(r)), PointF(c.X, Bottom(r))};
        graphics.FillPolygon(&ink, triangle, 3);
        break;
    }
    case kCreateStandalone: {
        Word(graphics, "EXE", square, zoom, 0.0f);
        break;
    }
    default:
        break;
    }
}
