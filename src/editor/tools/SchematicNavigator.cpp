/*
 * Keeps a path of modules and draws it as a row of thumbnails, of which m_first is the leftmost
 * shown and m_current the marked one. Calls such as SetPath and SetCurrent end in Refresh, which
 * renders into m_itemsImage, copies that to m_stripImage with the view shading on top, and puts
 * the result on the window. UpdateLayout must run first, since it sizes the slots and makes both
 * images. OnModuleDestroyed and OnSize only mark the images stale, and OnPaint then renders them.
 * ScrollAnimated shows a picture of its own and moves m_first, so its callers refresh afterwards.
 */
#include "editor/tools/SchematicNavigator.h"

#include <algorithm>
#include <cstdlib>

#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "editor/window/EditorDraw.h"
#include "editor/references/InstRef.h"
#include "editor/operations/SchematicModifier.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Pen.h"
#include "platform/win32/Clock.h"
#include "platform/win32/Locks.h"

using Gdiplus::ARGB;
using Gdiplus::Color;
using Gdiplus::Graphics;
using Gdiplus::PointF;
using Gdiplus::RectF;

namespace {

constexpr ARGB kThumbnail = 0xFFD3D3D3;
constexpr ARGB kCurrentThumbnail = 0xFFE6E6E6;
constexpr ARGB kBorder = 0xFFA4A4A4;
constexpr ARGB kCurrentFrame = 0x4B4078FF;
// The desktop's 3-D dark shadow.
constexpr ARGB kSeparator = 0xFF696969;
constexpr ARGB kTabTop = 0xFFE8E8E8;
constexpr ARGB kTabBottom = 0xFFD8D8D8;
constexpr ARGB kTabOutline = 0xFFBEBEBE;
constexpr ARGB kText = 0xFF404040;
// The top byte of these colours is alpha: 0x60 is 96 of 255, so the lens lightens the module under
// it without hiding it.
constexpr ARGB kLensFill = 0x60FFFFFF;
constexpr ARGB kLensOutline = 0xFFA0A0A0;
constexpr ARGB kOutsideView = 0x19808080;
constexpr ARGB kViewOutline = 0x4B4078FF;
constexpr ARGB kButtonFill = 0xFFE6E6E6;
constexpr ARGB kButtonOutline = 0xFFC3C3C3;
constexpr ARGB kEmptyText = 0xFF808080;

constexpr const char* kCaptionFace = "Arial";
constexpr const char* kEmptyFace = "Tahoma";
constexpr float kEmptySize = 10.5f;
// The smallest content area a thumbnail shows, in grid squares, and the
// margin added to the content's extent.
constexpr int kMinExtentWidth = 55;
constexpr int kMinExtentHeight = 39;
constexpr int kExtentMargin = 5;
constexpr float kMinScale = 0.00001f;
constexpr float kTinyExtent = 1.1920929e-7f;
// Scroll buttons: circles of 19 pixels with 10 x 11 arrows.
constexpr float kButtonSize = 19.0f;
constexpr float kArrowWidth = 10.0f;
constexpr float kArrowHeight = 11.0f;
// The lens's arrow head.
constexpr float kArrowHead = 4.0f;

bool IsRootModule(CInstCustom* module)
{
    return module->GetRoot() && !module->GetParent();
}

// An arrow pointing left or right in a 10 x 11 box.
void DrawArrow(Graphics& graphics, float x, float y, bool left)
{
    // With x = 2 and left set, the tip lies at 4 and the base at 10; for a right arrow the two
    // change places.
    const float tipX = left ? x + 2.0f : x + kArrowWidth - 2.0f;
    const float baseX = left ? x + kArrowWidth - 2.0f : x + 2.0f;
    const PointF points[] = {PointF(baseX, y + 1.0f), PointF(tipX, y + kArrowHeight / 2.0f),
        PointF(baseX, y + kArrowHeight - 1.0f)};
    Gdiplus::SolidBrush brush{Color(kText)};
    graphics.FillPolygon(&brush, points, 3);
}

// The arrow's position is passed apart from the circle's because the two sides differ: the left
// circle starts at -2, partly off the strip, with its arrow at 2.
void DrawButton(Graphics& graphics, float x, float y, float arrowX, float arrowY, bool left)
{
    Gdiplus::SolidBrush fill{Color(kButtonFill)};
    Gdiplus::Pen outline(Color(kButtonOutline), 1.0f);
    graphics.FillEllipse(&fill, x, y, kButtonSize, kButtonSize);
    graphics.DrawEllipse(&outline, x, y, kButtonSize, kButtonSize);
    DrawArrow(graphics, arrowX, arrowY, left);
}

} // namespace

CSchematicNavigator::CSchematicNavigator() = default;

// Tells the modifier to forget this strip, so that it makes no call to a window that is gone.
CSchematicNavigator::~CSchematicNavigator()
{
    if (m_pModifier)
        m_pModifier->ForgetNavigator(this);
}

// ===========================================================================
// Attachment and path
// ===========================================================================

void CSchematicNavigator::AttachModifier(CSchematicModifier* modifier)
{
    if (modifier == m_pModifier)
        return;
    if (m_pModifier)
        m_pModifier->ForgetNavigator(this);
    // Set before AttachNavigator: the new modifier answers with SetPath, which repaints, and
    // painting reads m_pModifier for the function keys and the view shading.
    m_pModifier = modifier;
    if (modifier)
        modifier->AttachNavigator(this);
    else
        Clear();
    Refresh(false);
}

void CSchematicNavigator::ForgetModifier(const CSchematicModifier* modifier)
{
    if (!modifier || modifier != m_pModifier)
        return;
    // Nulled before the repaint, so that painting asks nothing of the modifier that is leaving.
    m_pModifier = nullptr;
    Clear();
    Refresh(false);
}

// Leaves blank images behind, because UpdateLayout makes new ones; both callers follow it with
// Refresh(false).
void CSchematicNavigator::Clear()
{
    m_items.clear();
    m_current = 0;
    m_first = 0;
    UpdateLayout();
}

void CSchematicNavigator::UpdateLayout()
{
    CRect client;
    GetClientRect(&client);
    m_clientWidth = client.Width();
    m_itemHeight = client.Height();
    m_itemWidth = int(1.2 * double(m_itemHeight));
    // The count takes in the slot cut off at the right edge. A client of 500 x 99 gives an item
    // width of 118 (118.8 truncated) and 500 / 118 + 1 = 5 slots, four of them whole.
    m_visibleCount = m_itemWidth > 0 ? m_clientWidth / m_itemWidth + 1 : 0;
    if (!HasArea()) {
        m_stripImage.reset();
        m_itemsImage.reset();
        return;
    }
    m_stripImage
        = std::make_unique<Gdiplus::Bitmap>(m_clientWidth, m_itemHeight, Gdiplus::PixelFormat32bppPARGB);
    m_itemsImage
        = std::make_unique<Gdiplus::Bitmap>(m_clientWidth, m_itemHeight, Gdiplus::PixelFormat32bppPARGB);
}

void CSchematicNavigator::SetPath(const std::vector<CInstCustom*>& modules, int current)
{
    m_items = modules;
    m_current = current;
    // Only whole slots count for bringing the current entry into view. With 5 visible slots there
    // are 4 whole ones, so current = 6 gives m_first = 3 and the entry stands in the last whole
    // slot.
    const int fullSlots = std::max(1, m_visibleCount - 1);
    m_first = current >= fullSlots ? current - fullSlots + 1 : 0;
    Refresh(false);
}

void CSchematicNavigator::PushModule(CInstCustom* module, bool animate)
{
    if (m_items.empty()) {
        m_items.push_back(module);
        m_current = 0;
        Refresh(false);
        return;
    }
    // With four entries and entry 1 current, entering the module of entry 2 keeps all four.
    // Entering another one removes entries 2 and 3 and puts the new module at 2.
    const size_t next = size_t(m_current) + 1;
    if (next >= m_items.size()) {
        m_items.push_back(module);
    } else if (m_items[next] != module) {
        m_items.erase(m_items.begin() + std::ptrdiff_t(next), m_items.end());
        m_items.push_back(module);
    }
    ++m_current;
    // With 5 visible slots and m_first = 0, a new current entry of 4 falls in the cut-off slot,
    // and one scroll brings it into the last whole one. Without animate m_first stays as it is.
    if (animate && m_current - m_first + 1 == m_visibleCount)
        ScrollAnimated(false);
    Refresh(false);
}

bool CSchematicNavigator::SetCurrent(int index, bool animate)
{
    if (m_items.empty() || index < 0 || index >= int(m_items.size()))
        return false;
    const int distance = std::abs(m_current - index);
    m_current = index;
    // Slots wholly in view; a strip narrower than one item still shows
    // its first.
    const int fullSlots = std::max(1, m_visibleCount - 1);
    if (animate && distance == 1) {
        // Each scroll moves m_first by one towards the current entry, so both loops end. They run
        // more than once when the scroll buttons had moved the strip away from it.
        while (m_current - m_first >= fullSlots)
            ScrollAnimated(false);
        while (m_current < m_first)
            ScrollAnimated(true);
    } else {
        // The jump moves m_first no further than needed: with 4 whole slots and m_first = 0, index
        // 9 gives 6, while index 2 leaves it at 0. Selecting the current entry again also comes
        // here and brings it back into view.
        m_first = std::min(m_first, m_current);
        if (m_current - m_first >= fullSlots)
            m_first = m_current - fullSlots + 1;
    }
    Refresh(false);
    return distance != 0;
}

void CSchematicNavigator::Back(bool animate)
{
    m_current = std::max(0, m_current - 1);
    if (m_current < m_first) {
        if (animate)
            ScrollAnimated(true);
        else
            m_first = m_current;
    }
    Refresh(false);
}

bool CSchematicNavigator::Forward()
{
    // Past the last entry SetCurrent refuses the index. Otherwise the step is exactly one, so it
    // returns true, and the modifier is told here because SetCurrent does not tell it.
    if (!SetCurrent(m_current + 1, true))
        return false;
    if (m_pModifier)
        m_pModifier->ShowPathItem(m_current);
    return true;
}

void CSchematicNavigator::TruncateFrom(int n)
{
    const int count = int(m_items.size());
    // n = 0 is refused, so the first entry cannot be removed this way. Of five entries with 4
    // current, n = 2 leaves entries 0 and 1, with 1 current.
    if (n <= 0 || n >= count)
        return;
    m_items.erase(m_items.begin() + n, m_items.end());
    m_current = std::min(m_current, n - 1);
    m_first = std::min(m_first, n - 1);
    Refresh(false);
}

void CSchematicNavigator::OnModuleDestroyed(CInstBase* module)
{
    const auto found = std::find(m_items.begin(), m_items.end(), module);
    if (found == m_items.end())
        return;
    // The entries after a module lie inside it; without the root nothing
    // is left.
    m_items.erase(found == m_items.begin() ? m_items.begin() : found, m_items.end());
    // For an emptied path this is 0, not -1, so m_current and m_first never turn negative here.
    const int last = std::max(0, int(m_items.size()) - 1);
    m_current = std::min(m_current, last);
    m_first = std::min(m_first, last);
    // Drawing waits for OnPaint, so no thumbnail is rendered in the middle of the module's
    // destruction.
    m_bStale = true;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

// ===========================================================================
// Painting
// ===========================================================================

bool CSchematicNavigator::IsCurrentVisible() const
{
    // The last test matters for an empty path, where m_current is 0 although there is no entry 0.
    // The cut-off slot counts as visible.
    return m_current >= m_first && m_current < m_first + m_visibleCount && m_current < int(m_items.size());
}

void CSchematicNavigator::Refresh(bool deferred)
{
    if (!deferred)
        Paint(false);
    else if (IsCurrentVisible())
        Paint(true);
}

void CSchematicNavigator::Paint(bool onlyCurrent)
{
    // No window is needed to render: Present alone checks for the handle, so the images are kept
    // up even before the window exists.
    if (!HasArea() || !m_itemsImage)
        return;
    Render(onlyCurrent);
    Present();
}

void CSchematicNavigator::Render(bool onlyCurrent)
{
    {
        Graphics graphics(m_itemsImage.get());
        DrawItems(graphics, m_first, m_visibleCount, onlyCurrent);
        DrawScrollButtons(graphics);
        DrawEmptyText(graphics);
    }
    {
        // The shading is translucent and goes on a fresh copy of the thumbnails each time. Drawn
        // into m_itemsImage it would darken with every partial repaint, and the old view outline
        // would stay.
        Graphics graphics(m_stripImage.get());
        graphics.DrawImage(m_itemsImage.get(), 0, 0);
        DrawViewOverlay(graphics);
    }
    m_bStale = false;
}

void CSchematicNavigator::Present()
{
    if (!GetSafeHwnd() || !m_stripImage)
        return;
    CClientDC dc(this);
    dc.GetGraphics().DrawImage(m_stripImage.get(), 0, 0);
}

void CSchematicNavigator::DrawItems(Graphics& graphics, int firstEntry, int slots, bool onlyCurrent)
{
    Gdiplus::SolidBrush background{Color(kBackground)};
    // The opaque background covers the whole image, since the slots together are wider than the
    // client: 5 x 118 = 590 for a client of 500. A partial render clears only the current slot and
    // leaves the others as they were.
    if (!onlyCurrent)
        graphics.FillRectangle(&background, 0, 0, slots * m_itemWidth, m_itemHeight);
    const int count = int(m_items.size());
    for (int t = 0; t < slots; ++t) {
        const int entry = firstEntry + t;
        if (onlyCurrent && entry != m_current)
            continue;
        const float x = float(t * m_itemWidth);
        const RectF slot(x, 0.0f, float(m_itemWidth), float(m_itemHeight));
        if (onlyCurrent)
            graphics.FillRectangle(&background, slot);
        // firstEntry is -1 when ScrollAnimated runs left from the first entry, and slots may lie
        // past the end of the path; both stay plain background.
        if (entry < 0 || entry >= count || !m_items[size_t(entry)])
            continue;
        graphics.SetClip(slot);
        DrawThumbnail(graphics, entry, x, entry == m_current);
        graphics.ResetClip();
        if (entry == count - 1) {
            Gdiplus::Pen separator(Color(kSeparator), 1.0f);
            // One pixel beyond the thumbnail's right border, hence outside the slot's clip, which
            // has to be reset first.
            const float line = float((t + 1) * m_itemWidth + 1);
            graphics.DrawLine(&separator, line, 0.0f, line, float(m_itemHeight));
        }
    }
}

float CSchematicNavigator::ThumbnailScale(CInstCustom* module) const
{
    int right = 0;
    int bottom = 0;
    module->GetContent()->GetExtent(right, bottom);
    // Each side is raised to its minimum by itself. Content reaching to 30 x 20 counts as 55 x 39,
    // so an item of 118 x 99 gets min(2.15, 2.54) = 2.15 and both sides fit. DrawLens and
    // DrawViewOverlay must use this same scale to match the miniature.
    const float width = float(std::max(right + kExtentMargin, kMinExtentWidth));
    const float height = float(std::max(bottom + kExtentMargin, kMinExtentHeight));
    const float scale = std::min(float(m_itemWidth) / width, float(m_itemHeight) / height);
    return std::max(scale, kMinScale);
}

void CSchematicNavigator::DrawThumbnail(Graphics& graphics, int entry, float x, bool current)
{
    CInstCustom* module = m_items[size_t(entry)];
    const float w = float(m_itemWidth);
    const float h = float(m_itemHeight);
    Gdiplus::SolidBrush fill{Color(current ? kCurrentThumbnail : kThumbnail)};
    graphics.FillRectangle(&fill, x, 0.0f, w, h);
    // Drawn before the schematic, so modules that reach into the bottom left corner cover the tab.
    DrawCaption(graphics, module, x, current);

    const float scale = ThumbnailScale(module);
    // The schematic is drawn from its own origin, so the slot's offset goes into the transform. It
    // is reset before the lens and the border, which add x themselves.
    graphics.TranslateTransform(x, 0.0f);
    {
        CQualityGuard quality(graphics);
        module->DrawSchematic(&graphics, scale, 0.0f, 0.0f, CSchematicDrawOptions{});
    }
    graphics.ResetTransform();
    if (size_t(entry) + 1 < m_items.size())
        DrawLens(graphics, entry, x, scale);

    Gdiplus::Pen border(Color(kBorder), 1.0f);
    graphics.DrawRectangle(&border, x, 0.0f, w, h);
    if (current) {
        Gdiplus::Pen frame(Color(kCurrentFrame), 2.0f);
        frame.SetAlignment(Gdiplus::PenAlignmentInset);
        graphics.DrawRectangle(&frame, x + 1.0f, 1.0f, w - 1.0f, h - 1.0f);
    }
}

void CSchematicNavigator::DrawCaption(Graphics& graphics, CInstCustom* module, float x, bool current)
{
    const float w = float(m_itemWidth);
    const float h = float(m_itemHeight);
    // The text grows with the strip up to a limit: 6.93 at a height of 99, and 11 from a height of
    // about 158 on.
    const float size = std::min(0.07f * h, 11.0f);
    const CString caption = IsRootModule(module) ? CString("Top") : module->m_caption;
    CQualityGuard quality(graphics);
    // An empty caption lays out as a short word would, without a tab.
    const RectF measured = MeasureText(
        graphics, caption.IsEmpty() ? CString("Test") : caption, kCaptionFace, size, 0, 1000.0f);
    // This height also places the function key's label, which is why an empty caption is measured
    // with a substitute word.
    const float th = measured.Height;
    const PointF origin = current ? PointF(x + 2.0f, h - th - 2.0f) : PointF(x, h - th);
    if (!caption.IsEmpty()) {
        const float tabWidth = 0.02f * w + measured.Width + 1.0f;
        Gdiplus::GraphicsPath tab;
        tab.AddRectangle(RectF(origin.X, origin.Y, tabWidth, th));
        // A quarter circle that rounds off the tab's right end. With origin 0, tabWidth = 40 and
        // th = 10 its centre is (40, 10), and the arc runs from (40, 0) to (50, 10).
        tab.AddPie(origin.X + tabWidth - th, origin.Y, 2.0f * th, 2.0f * th, -90.0f, 90.0f);
        // At 270 degrees the gradient runs upwards: it starts with kTabTop at the lower edge and
        // ends with kTabBottom at the upper one.
        Gdiplus::LinearGradientBrush gradient(
            RectF(origin.X, origin.Y, tabWidth + th, th), Color(kTabTop), Color(kTabBottom), 270.0f);
        graphics.FillPath(&gradient, &tab);
        Gdiplus::Pen outline(Color(kTabOutline), 1.0f);
        graphics.DrawLine(&outline, origin.X, origin.Y, origin.X + tabWidth, origin.Y);
        graphics.DrawArc(&outline, origin.X + tabWidth - th, origin.Y, 2.0f * th, 2.0f * th, -90.0f, 90.0f);
        DrawText(graphics, caption, kCaptionFace, size, kText, Gdiplus::StringAlignmentNear,
            Gdiplus::StringAlignmentNear, RectF(origin.X, origin.Y, tabWidth + th, th), 0, true);
    }
    const int key = m_pModifier ? m_pModifier->GetModuleHotKeyNumber(CInstRef(module)) : 0;
    if (key >= 1 && key <= 24) {
        CString label;
        label.Format("F%d", key);
        // The label is aligned to the right of its box. For an item width of 118 the box ends at x
        // + 110.64 on the current thumbnail and x + 112.64 on the others, which keeps the text
        // clear of the current frame.
        const float left = origin.X - (current ? 6.0f : 2.0f);
        DrawText(graphics, label, kCaptionFace, size, kText, Gdiplus::StringAlignmentFar,
            Gdiplus::StringAlignmentNear, RectF(left, origin.Y, 0.98f * w - 1.0f, th), 0, true);
    }
}

void CSchematicNavigator::DrawLens(Graphics& graphics, int entry, float x, float scale)
{
    const Gdiplus::Rect grid = CInstRef(m_items[size_t(entry) + 1]).GetGridRect();
    const RectF box(x + float(grid.X) * scale, float(grid.Y) * scale, float(grid.Width) * scale,
        float(grid.Height) * scale);
    if (box.Width <= kTinyExtent || box.Height <= kTinyExtent)
        return;
    CQualityGuard quality(graphics);
    // Sized by the longer side: a module at (10, 8) of 6 x 4 squares at scale 2 gives a box of 12
    // x 8 and a circle 18 wide around (26, 20).
    const float diameter = 1.5f * std::max(box.Width, box.Height);
    const PointF centre(box.X + box.Width / 2.0f, box.Y + box.Height / 2.0f);
    const RectF circle(centre.X - diameter / 2.0f, centre.Y - diameter / 2.0f, diameter, diameter);
    Gdiplus::SolidBrush fill{Color(kLensFill)};
    Gdiplus::Pen outline(Color(kLensOutline), 1.0f);
    graphics.FillEllipse(&fill, circle);
    graphics.DrawEllipse(&outline, circle);
    const float start = circle.X + diameter;
    const float end = x + float(m_itemWidth);
    // The circle already reaches the slot's right edge, so there is no room for the arrow to the
    // next thumbnail.
    if (start >= end)
        return;
    graphics.DrawLine(&outline, start, centre.Y, end - kArrowHead, centre.Y);
    const PointF head[] = {PointF(end, centre.Y), PointF(end - kArrowHead, centre.Y - kArrowHead / 2.0f),
        PointF(end - kArrowHead, centre.Y + kArrowHead / 2.0f)};
    Gdiplus::SolidBrush headFill{Color(kLensOutline)};
    graphics.FillPolygon(&headFill, head, 3);
}

void CSchematicNavigator::DrawScrollButtons(Graphics& graphics)
{
    const float h = float(m_itemHeight);
    const float width = float(m_clientWidth);
    CQualityGuard quality(graphics);
    if (m_first > 0)
        DrawButton(graphics, -2.0f, h - kButtonSize, 2.0f, h - 14.0f, true);
    // Equality counts, because the last visible slot is cut off: with 5 visible slots, five
    // entries from m_first on still need the button and four do not. OnLButtonDown repeats both
    // conditions and both rectangles, so change them together.
    if (int(m_items.size()) - m_first >= m_visibleCount)
        DrawButton(graphics, width - 20.0f, h - kButtonSize, width - 14.0f, h - 14.0f, false);
}

const char* CSchematicNavigator::GetEmptyText() const
{
    if (m_items.size() != 1 || !m_items[0] || m_items[0]->GetContent()->GetInstCount() > 0)
        return nullptr;
    // Below these sizes no text is written. An item 118 wide gets the long text, one 96 wide the
    // short one.
    if (m_itemHeight <= 11 || m_itemWidth <= 54)
        return nullptr;
    return m_itemWidth > 109 ? "<empty schematic>" : "<empty>";
}

void CSchematicNavigator::DrawEmptyText(Graphics& graphics)
{
    const char* text = GetEmptyText();
    if (!text)
        return;
    // Centred on the first slot in a box twice as wide: the text never
    // wraps, whatever face stands in for "Tahoma".
    const float width = float(m_itemWidth);
    DrawText(graphics, text, kEmptyFace, kEmptySize, kEmptyText, Gdiplus::StringAlignmentCenter,
        Gdiplus::StringAlignmentCenter, RectF(-width / 2.0f, 0.0f, 2.0f * width, float(m_itemHeight)), 0,
        true);
}

void CSchematicNavigator::DrawViewOverlay(Graphics& graphics)
{
    if (!m_pModifier || !IsCurrentVisible())
        return;
    CInstCustom* module = m_items[size_t(m_current)];
    // The window shows another module while the strip is being changed.
    if (!module || m_pModifier->GetShownModule().m_pInst != module)
        return;
    const RectF grid = m_pModifier->GetVisibleGridRect();
    const float scale = ThumbnailScale(module);
    const float x = float((m_current - m_first) * m_itemWidth);
    const RectF slot(x, 0.0f, float(m_itemWidth), float(m_itemHeight));
    // Grid squares become pixels in the current slot: a visible area of (5, 5, 20, 10) at scale 2
    // in the second slot of width 118 gives (128, 10, 40, 20).
    const RectF view(x + grid.X * scale, grid.Y * scale, grid.Width * scale, grid.Height * scale);
    graphics.SetClip(slot);
    graphics.ExcludeClip(view);
    Gdiplus::SolidBrush outside{Color(kOutsideView)};
    graphics.FillRectangle(&outside, slot);
    // Replaces the clip that left out the view, so that the outline is drawn whole but still stays
    // inside the slot.
    graphics.SetClip(slot);
    Gdiplus::Pen outline(Color(kViewOutline), 1.0f);
    graphics.DrawRectangle(&outline, view);
    graphics.ResetClip();
}

// ===========================================================================
// Animated scrolling
// ===========================================================================

void CSchematicNavigator::ScrollAnimated(bool left)
{
    const int move = left ? -1 : 1;
    // With nothing to show, only the position moves.
    if (!HasArea() || !GetSafeHwnd()) {
        m_first = std::max(0, m_first + move);
        return;
    }
    // One slot more than visible, for the entry that comes in while another goes out. Scrolling
    // left, the picture therefore starts one entry earlier.
    const int slots = m_visibleCount + 1;
    m_animationImage = std::make_unique<Gdiplus::Bitmap>(
        slots * m_itemWidth, m_itemHeight, Gdiplus::PixelFormat32bppPARGB);
    {
        Graphics graphics(m_animationImage.get());
        DrawItems(graphics, left ? m_first - 1 : m_first, slots, false);
    }
    // Larger thumbnails take longer steps: 240 x 200 gives 8 pixels and 30 frames, 118 x 99 gives
    // 1 pixel. The last step is cut so that the scroll ends exactly on a slot.
    const int step = std::max(1, m_itemWidth * m_itemHeight / 6000);
    for (int travelled = 0; travelled < m_itemWidth;) {
        travelled = std::min(travelled + step, m_itemWidth);
        // To the left the offset rises to 0, to the right it falls from 0 to -m_itemWidth.
        m_animationOffset = left ? travelled - m_itemWidth : -travelled;
        Invalidate(FALSE);
        // Forces OnPaint to run now; otherwise the loop would hold back the paint message and no
        // frame would appear.
        UpdateWindow();
        // Other threads walk the graph while the frame stays on show.
        pf::GraphMutexReleaseScope release;
        Sleep(kFrameMs);
    }
    m_animationOffset.reset();
    m_animationImage.reset();
    m_first = std::max(0, m_first + move);
}

// ===========================================================================
// Window
// ===========================================================================

void CSchematicNavigator::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    UpdateLayout();
    // UpdateLayout has just made blank images, so OnPaint must render before it copies.
    m_bStale = true;
    Invalidate(FALSE);
}

BOOL CSchematicNavigator::OnEraseBkgnd(CDC*)
{
    // The strip image covers the whole client area, so erasing first would only flicker.
    return TRUE;
}

void CSchematicNavigator::OnPaint(CPaintDC& dc)
{
    // Tested first: during a scroll the strip image still shows the old position.
    if (m_animationOffset && m_animationImage) {
        dc.GetGraphics().DrawImage(m_animationImage.get(), *m_animationOffset, 0);
        return;
    }
    if (!HasArea())
        return;
    if (m_bStale)
        Render(false);
    dc.GetGraphics().DrawImage(m_stripImage.get(), 0, 0);
}

void CSchematicNavigator::OnLButtonDown(UINT flags, CPoint point)
{
    CWnd::OnLButtonDown(flags, point);
    if (!HasArea())
        return;
    const float bottom = float(m_itemHeight);
    const RectF leftButton(-2.0f, bottom - kButtonSize, kButtonSize, kButtonSize);
    const RectF rightButton(float(m_clientWidth) - 20.0f, bottom - kButtonSize, kButtonSize, kButtonSize);
    const PointF at(float(point.x), float(point.y));
    // The buttons lie over the thumbnails and so are tested first. The whole square around each
    // circle takes the click.
    if (m_first > 0 && leftButton.Contains(at)) {
        ScrollAnimated(true);
        Refresh(false);
        return;
    }
    if (int(m_items.size()) - m_first >= m_visibleCount && rightButton.Contains(at)) {
        ScrollAnimated(false);
        Refresh(false);
        return;
    }
    // HasArea has ruled out an item width of 0. With m_first = 3 and a width of 118, a click at x
    // = 250 means entry 3 + 2 = 5.
    const int entry = m_first + point.x / m_itemWidth;
    if (m_pModifier && entry < int(m_items.size()))
        m_pModifier->ShowPathItemClamped(entry);
}
