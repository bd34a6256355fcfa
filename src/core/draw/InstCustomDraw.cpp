// CInstCustom: the look of a module in its parent's schematic (its box, the
// labels of its inputs, the panel it shows, its emblems and buttons, its
// pins) and the drawing of a module's content when the module is opened in
// the schematic view (CSchematic::DrawContent, SchematicDraw.cpp).
//
// Geometry is in grid units times the zoom z (pixels per grid unit). The box
// is at (grid x + m_boxOffsetX, grid y + m_boxOffsetY) with the shown
// panel's box size, else the module's own; the extent reaches one grid unit
// further left and right for the pins.
#include <algorithm>
#include <memory>

#include "core/graph/GraphSettings.h"
#include "core/graph/Link.h"
#include "core/graph/PanelGuiBase.h"
#include "core/graph/SynthBase.h"
#include "core/module/InstCustom.h"
#include "core/module/ModuleIO.h"
#include "core/module/ModulePointer.h"
#include "core/module/Schematic.h"
#include "core/wireless/Wireless.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/DrawHelpers.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/Pen.h"
#include "platform/gdiplus/Region.h"
#include "platform/gdiplus/StringFormat.h"

using Gdiplus::ARGB;
using Gdiplus::Color;
using Gdiplus::RectF;

namespace {

constexpr ARGB kBodyColour = 0x80808080;
constexpr ARGB kCaptionColour = 0x80FFFFFF;
constexpr ARGB kTabColour = 0xFF8C8C8C;
constexpr ARGB kTabTextColour = 0xFFFFFFFF;
constexpr ARGB kButtonColour = 0xFF878787;
constexpr ARGB kButtonRimColour = 0xFF606060;
constexpr ARGB kGlyphColour = 0xFFE6E6E6;
constexpr ARGB kSliderBarColour = 0xFFD2D2D2;
constexpr ARGB kSharedSignColour = 0x80FFFFFF;
constexpr ARGB kEmblemLinked = 0xFF96FF96;
constexpr ARGB kEmblemUnlinked = 0xFFD2D2D2;
constexpr ARGB kReferenceTextColour = 0xFF0000FF;

// The label "<0>" on an inner module input means "no label".
const char* const kNoLabel = "<0>";
const char* const kEllipsis = "...";

// Width of the layout box in which a tab label is measured.
constexpr float kMeasureWidth = 1024.0f;

// The tile of the outline of a module left out of exported products:
// diagonal amber and dark bands, so the outline reads as "excluded" at any
// zoom.
std::unique_ptr<Gdiplus::Bitmap> MakeExcludedTile()
{
    constexpr int kSize = 8;
    auto tile = std::make_unique<Gdiplus::Bitmap>(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const bool amber = ((x + y) / (kSize / 2)) % 2 == 0;
            tile->SetPixel(x, y, Color(amber ? 0xFFFFB000 : 0xFF303030));
        }
    return tile;
}

float MeasureWidth(Gdiplus::Graphics* graphics, const CString& text, const Gdiplus::Font& font)
{
    RectF bounds;
    graphics->MeasureString(text, text.GetLength(), &font, RectF(0, 0, kMeasureWidth, 100.0f),
                            nullptr, &bounds);
    return bounds.Width;
}

// The longest prefix of the label (at least one character) that with
// "..." measures less than the room; the prefix lengths are tried by
// halving, as the widths grow with the length.
int FittingPrefix(Gdiplus::Graphics* graphics, const CString& label, const Gdiplus::Font& font,
                  float room)
{
    int fits = 1;
    int tooLong = label.GetLength();
    while (tooLong - fits > 1) {
        const int n = (fits + tooLong) / 2;
        if (MeasureWidth(graphics, label.Left(n) + kEllipsis, font) < room)
            fits = n;
        else
            tooLong = n;
    }
    return fits;
}

// The tab behind an input label: a rectangle whose right end is rounded by
// two quarter arcs of the tab's height.
void FillLabelTab(Gdiplus::Graphics* graphics, const RectF& tab)
{
    const float h = tab.Height;
    const float right = tab.X + tab.Width;
    const float bottom = tab.Y + tab.Height;
    Gdiplus::GraphicsPath path;
    path.AddLine(tab.X + h, tab.Y, right - h, tab.Y);
    path.AddArc(right - h, tab.Y, h, h, 270.0f, 90.0f);
    path.AddArc(right - h, tab.Y, h, h, 0.0f, 90.0f);
    path.AddLine(right - h * 0.5f, bottom, tab.X, bottom);
    path.AddLine(tab.X, bottom, tab.X, tab.Y);
    path.CloseFigure();
    Gdiplus::SolidBrush brush{Color(kTabColour)};
    graphics->FillPath(&brush, &path);
}

bool IsEmptyLabel(const CString& label)
{
    return label.IsEmpty() || label == kNoLabel;
}

// Moves a clip rectangle by (dx, dy); null stays null.
const RectF* MovedClip(const RectF* clip, float dx, float dy, RectF& storage)
{
    if (!clip)
        return nullptr;
    storage = RectF(clip->X + dx, clip->Y + dy, clip->Width, clip->Height);
    return &storage;
}

} // namespace

// ===========================================================================
// DrawModule (slot 3)
// ===========================================================================

void CInstCustom::DrawModule(Gdiplus::Graphics* graphics, float zoom, CInstBase* place,
                             const RectF* clip)
{
    if (!graphics)
        return;
    const bool runTime = pf::GetGraphSettings(m_pRoot).runTimePanels;
    if (!place && !runTime)
        DrawBody(graphics, zoom);
    const bool decorations = !(m_pRoot && m_pRoot->m_bDecorationsOff);
    PaintShownPanel(graphics, zoom, place, clip);
    // Drawn in another component's place, the module is only its panel: its
    // emblems and pins belong to its own box, which is not there.
    if (!decorations || runTime || place)
        return;
    DrawDecorations(graphics, zoom);
    DrawPinShadows(graphics, zoom, true, false);
}

void CInstCustom::PaintShownPanel(Gdiplus::Graphics* graphics, float zoom, CInstBase* place,
                                  const RectF* clip)
{
    CPanelGuiBase* panel = GetShownPanel();
    if (!panel)
        return;
    const RectF view = panel->GetViewRect();
    const float gx = float(place ? place->m_gridX : m_gridX) + view.X;
    const float gy = float(place ? place->m_gridY : m_gridY) + view.Y;
    RectF moved;
    panel->PaintView(graphics, gx * zoom, gy * zoom, zoom,
                     MovedClip(clip, -gx * zoom, -gy * zoom, moved));
}

void CInstCustom::DrawDecorations(Gdiplus::Graphics* graphics, float zoom)
{
    int x0 = 0, y0 = 0, w0 = 0, h0 = 0;
    GetExtent(x0, y0, w0, h0, 1.0f);
    const bool hasProperties = HasPropertiesGui();

    if (!IsShowingPropertiesGui()) {
        bool found = false;
        bool linked = false;
        for (CInstBase* inst : m_pContent->GetInsts()) {
            auto* output = inst && inst->IsWirelessOutput()
                               ? dynamic_cast<CInstWirelessOutput*>(inst)
                               : nullptr;
            if (!output || !output->IsModuleWirelessOutput())
                continue;
            found = true;
            linked = linked || output->GetPartnerCount() > 0;
        }
        if (found) {
            const float y = hasProperties ? float(y0) : float(y0 + h0 - 2);
            DrawWirelessEmblem(graphics, float(x0 + w0 - 3) * zoom, y * zoom, zoom, linked);
        }
    }
    if (hasProperties)
        DrawPropertiesButton(graphics, zoom, float(x0 + w0), float(y0 + h0));
}

void CInstCustom::DrawPropertiesButton(Gdiplus::Graphics* graphics, float z, float r, float b)
{
    const RectF circle((r - 2.7f) * z, (b - 1.7f) * z, 1.4f * z, 1.4f * z);
    Gdiplus::SolidBrush fill{Color(kButtonColour)};
    graphics->FillEllipse(&fill, circle);

    if (!IsShowingPropertiesGui()) {
        // The letter P: up the stem, along the top, round the bowl and back.
        const float ox = (r - 2.175f) * z;
        const float oy = (b - 1.35f) * z;
        const float stem = 0.75f * z;
        const float top = 0.75f * 0.42f * z;
        const float bowlWidth = 0.21f * z;
        const float bowlHeight = 0.375f * z;
        Gdiplus::GraphicsPath path;
        path.AddLine(ox, oy + stem, ox, oy);
        path.AddLine(ox, oy, ox + top, oy);
        path.AddArc(ox + top - bowlWidth * 0.5f, oy, bowlWidth, bowlHeight, -90.0f, 180.0f);
        path.AddLine(ox + top, oy + bowlHeight, ox, oy + bowlHeight);
        Gdiplus::Pen pen(Color(kGlyphColour), 0.18f * z);
        graphics->DrawPath(&pen, &path);
        return;
    }

    const RectF glyph((r - 2.325f) * z, (b - 1.325f) * z, 0.65f * z, 0.65f * z);
    const bool keptOpen = (m_flags & 1) != 0 || !pf::GetGraphSettings(m_pRoot).autoCloseProperties;
    if (!keptOpen) {
        // A cross: the panel closes when it is left.
        Gdiplus::Pen pen(Color(kGlyphColour), 0.18f * z);
        graphics->DrawLine(&pen, glyph.X, glyph.Y, glyph.X + glyph.Width, glyph.Y + glyph.Height);
        graphics->DrawLine(&pen, glyph.X + glyph.Width, glyph.Y, glyph.X, glyph.Y + glyph.Height);
        return;
    }
    // Sliders: the panel stays open.
    Gdiplus::Pen rim(Color(kButtonRimColour), 0.18f * z);
    graphics->DrawEllipse(&rim, circle);
    const float cx = glyph.X + glyph.Width * 0.5f;
    Gdiplus::Pen track(Color(kGlyphColour), 0.125f * z);
    graphics->DrawLine(&track, cx, glyph.Y, cx, glyph.Y + glyph.Height);
    Gdiplus::SolidBrush bar{Color(kSliderBarColour)};
    const float barWidth = glyph.Width * 0.6f;
    const float barHeight = glyph.Height * 0.16f;
    const float offsets[] = {-0.12f, 0.12f, -0.04f};
    for (int i = 0; i < 3; ++i) {
        const float cy = glyph.Y + glyph.Height * (0.2f + 0.3f * float(i));
        graphics->FillRectangle(&bar, cx - barWidth * 0.5f + offsets[i] * glyph.Width,
                                cy - barHeight * 0.5f, barWidth, barHeight);
    }
}

// ===========================================================================
// Body, labels, pins and emblem
// ===========================================================================

void CInstCustom::DrawBody(Gdiplus::Graphics* graphics, float zoom)
{
    if (!graphics)
        return;
    DrawPinShadows(graphics, zoom, false, true);
    const RectF box = GetBoxPixels(zoom);
    Gdiplus::SolidBrush brush{Color(kBodyColour)};
    CPanelGuiBase* panel = GetShownPanel();

    if (!panel) {
        FillRoundRectangle(graphics, &brush, box.X, box.Y, box.Width, box.Height, zoom);
        DrawInputLabels(graphics, box.X, box.Y, box.Width, zoom);
    } else if (panel->IsPropertiesGui()) {
        FillRoundRectangle(graphics, &brush, box.X, box.Y, box.Width, box.Height, zoom);
    } else if (panel->HasBorder()) {
        // The frame around the panel: the view itself is left to the panel.
        const RectF view = panel->GetViewRect();
        Gdiplus::Region saved;
        graphics->GetClip(&saved);
        graphics->ExcludeClip(RectF((float(m_gridX) + view.X) * zoom,
                                    (float(m_gridY) + view.Y) * zoom, view.Width * zoom,
                                    view.Height * zoom));
        FillRoundRectangle(graphics, &brush, box.X, box.Y, box.Width, box.Height, zoom);
        graphics->SetClip(&saved);
    } else if (panel->IsViewUnlinked() && GetGridWidth() > 2) {
        // A borderless panel with nothing on it would be invisible.
        Gdiplus::Pen pen(Color(kBodyColour), 0.125f * zoom);
        const Gdiplus::REAL dashes[] = {4.0f, 1.0f};
        pen.SetDashPattern(dashes, 2);
        DrawRoundRectangle(graphics, &pen, box.X, box.Y, box.Width, box.Height, zoom);
    }

    if (m_flags & 2) {
        std::unique_ptr<Gdiplus::Bitmap> tile = MakeExcludedTile();
        Gdiplus::TextureBrush texture(tile.get());
        Gdiplus::Pen pen(&texture, 0.25f * zoom);
        const float inset = 0.125f * zoom;
        DrawRoundRectangle(graphics, &pen, box.X + inset, box.Y + inset, box.Width - 2 * inset,
                           box.Height - 2 * inset, zoom);
    }
    if (m_sharedId > 0 && HasSharedCopies())
        DrawSharedSign(graphics, box.X + 0.5f * zoom, box.Y + box.Height - 1.5f * zoom, zoom);

    DrawLabelBox(graphics, kCaptionColour, m_caption, float(m_gridX - 1) * zoom,
                 (float(m_gridY) - 1.5f) * zoom, 1.1f * zoom, int(box.Width));
}

void CInstCustom::DrawSharedSign(Gdiplus::Graphics* graphics, float x, float y, float z)
{
    // Two arcs chasing each other round the square, each ending in an arrow.
    Gdiplus::Pen arc(Color(kSharedSignColour), 0.18f * z);
    graphics->DrawArc(&arc, x, y, z, z, -20.0f, 130.0f);
    graphics->DrawArc(&arc, x, y, z, z, 160.0f, 130.0f);
    Gdiplus::Pen arrow(Color(kSharedSignColour), 0.32f * z);
    arrow.SetEndCap(Gdiplus::LineCapArrowAnchor);
    const float cx = x + 0.5f * z;
    // The first arc ends at the bottom running left, the second at the top
    // running right.
    graphics->DrawLine(&arrow, cx + 0.15f * z, y + z, cx - 0.05f * z, y + z);
    graphics->DrawLine(&arrow, cx - 0.15f * z, y, cx + 0.05f * z, y);
}

void CInstCustom::DrawInputLabels(Gdiplus::Graphics* graphics, float x, float y, float w,
                                  float zoom)
{
    if (!graphics || !(2.0f * zoom < w))
        return;
    Gdiplus::FontFamily family("Arial");
    const Gdiplus::Font font(&family, 0.8f * zoom, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    Gdiplus::SolidBrush textBrush{Color(kTabTextColour)};

    for (size_t k = 0; k < m_inInsts.size(); ++k) {
        CInstAllIn* inner = m_inInsts[k];
        if (!inner)
            continue;
        CString label = inner->m_pinLabel;
        if (IsEmptyLabel(label))
            label = inner->m_caption;
        if (label.IsEmpty())
            continue;
        const RectF tab(x + 0.7f * zoom, y + zoom * (2.0f * float(k) + 1.2f), w - 1.7f * zoom,
                        1.6f * zoom);
        FillLabelTab(graphics, tab);
        const CString shown = FitInputLabel(graphics, label, zoom, tab.Width);
        const RectF textRect(tab.X + 0.4f * zoom, tab.Y + 0.06f * zoom, tab.Width, tab.Height);
        graphics->DrawString(shown, shown.GetLength(), &font, textRect, &format, &textBrush);
    }
}

CString CInstCustom::FitInputLabel(Gdiplus::Graphics* graphics, const CString& label, float zoom,
                                  float tabWidth)
{
    if (!graphics || label.IsEmpty())
        return label;
    Gdiplus::FontFamily family("Arial");
    const Gdiplus::Font font(&family, 0.8f * zoom, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
    const float room = tabWidth - 0.65f * zoom;
    if (MeasureWidth(graphics, label, font) < room)
        return label;
    return label.Left(FittingPrefix(graphics, label, font, room)) + kEllipsis;
}

void CInstCustom::DrawPinShadows(Gdiplus::Graphics* graphics, float zoom, bool pins,
                                 bool shadows)
{
    if (!graphics || (!pins && !shadows))
        return;
    for (COutConnector* output : m_outputs) {
        if (shadows)
            output->DrawPinShadow(graphics, zoom, m_gridX, m_gridY);
        if (pins)
            output->DrawPin(graphics, zoom, m_gridX, m_gridY);
    }
    for (CInConnector* input : m_inputs) {
        if (shadows)
            input->DrawPinShadow(graphics, zoom, m_gridX, m_gridY);
        if (pins)
            input->DrawPin(graphics, zoom, m_gridX, m_gridY);
    }
}

void CInstCustom::DrawWirelessEmblem(Gdiplus::Graphics* graphics, float x, float y, float z,
                                     bool linked)
{
    if (!graphics)
        return;
    const Color colour(linked ? kEmblemLinked : kEmblemUnlinked);
    Gdiplus::Pen pen(colour, 0.2f * z);
    graphics->DrawArc(&pen, x + 0.5f * z, y + 0.25f * z, z, 1.5f * z, 280.0f, 160.0f);
    graphics->DrawArc(&pen, x + 0.6f * z, y + 0.55f * z, 0.5f * z, 0.9f * z, 275.0f, 170.0f);
    Gdiplus::SolidBrush brush{colour};
    graphics->FillEllipse(&brush, x + 0.59f * z, y + 0.865f * z, 0.27f * z, 0.27f * z);
}

// ===========================================================================
// The content in the schematic view
// ===========================================================================

void CInstCustom::DrawSchematic(Gdiplus::Graphics* graphics, float zoom, float originX,
                                float originY, const CSchematicDrawOptions& options)
{
    if (!graphics)
        return;
    if (m_pRoot && m_pRoot->m_pCurrentReference) {
        auto* reference = dynamic_cast<CInstModuleProxy*>(m_pRoot->m_pCurrentReference);
        CString text;
        text.Format("base=%d nVars=%d", m_pRoot->m_itemBase,
                    reference ? reference->GetItemCount() : 0);
        Gdiplus::FontFamily family("Arial Black");
        const Gdiplus::Font font(&family, 14.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
        Gdiplus::StringFormat format;
        format.SetAlignment(Gdiplus::StringAlignmentNear);
        format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
        Gdiplus::SolidBrush brush{Color(kReferenceTextColour)};
        graphics->DrawString(text, text.GetLength(), &font, RectF(0, 0, 300, 20), &format, &brush);
    }
    graphics->TranslateTransform(-originX, -originY);
    m_pContent->DrawContent(graphics, zoom, options);
    graphics->TranslateTransform(originX, originY);
}

void CInstCustom::DrawSchematicView(Gdiplus::Graphics* graphics,
                                    const CSchematicDrawOptions& options)
{
    DrawSchematic(graphics, m_zoom, m_viewOriginX, m_viewOriginY, options);
}

void CInstCustom::DrawSchematicPlain(Gdiplus::Graphics* graphics)
{
    CSchematicDrawOptions options;
    options.componentsBeforeLinks = pf::GetGraphSettings(m_pRoot).linksOnTop;
    DrawSchematicView(graphics, options);
}
