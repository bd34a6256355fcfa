/*
 * Lets the user select, move, resize and stack the GUI items on a module's front panel, and paints
 * the marks for it over the panel. Attach loads the items and child panels of one module; the hit
 * tests, selection and painting then work on those lists. Window pixels are first turned into
 * panel pixels, measured from the panel's top-left corner, while the items keep their places in
 * grid squares and are multiplied by the zoom at each use. The lists hold plain pointers, so a
 * component that goes away has to be passed to Forget. For a snapped move, StoreSnapOrigin comes
 * before SnapDelta, and MoveSelection applies the result.
 */
#include "editor/tools/EditPanel.h"

#include <algorithm>
#include <cmath>

#include "components/gui/ModuleGui.h"
#include "core/graph/SynthBase.h"
#include "core/module/InstCustom.h"
#include "core/wireless/Wireless.h"
#include "editor/window/EditorDraw.h"
#include "settings/AppSettings.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Pen.h"
#include "platform/gdiplus/Region.h"
#include "platform/mfc/Numbers.h"
#include "platform/window/Ui.h"

using Gdiplus::PointF;
using Gdiplus::RectF;

namespace {

// Sizes count when they exceed this.
constexpr float kMinExtent = 1.1920929e-7f;

constexpr Gdiplus::ARGB kSelectedFrame = 0xFFFFFFFF;
constexpr Gdiplus::ARGB kItemFrame = 0x64FFFFFF;
constexpr Gdiplus::ARGB kGrip = 0x964064FA;
constexpr Gdiplus::ARGB kSelectionFrame = 0x96FFFFFF;
constexpr Gdiplus::ARGB kLabelShadow = 0xFF404040;
constexpr Gdiplus::ARGB kLabelText = 0xFFFFFFFF;
constexpr Gdiplus::ARGB kPanelFrame = 0x5A404040;
constexpr Gdiplus::ARGB kEdgeLine = 0xC8404040;
constexpr Gdiplus::ARGB kOutsideMark = 0xFFFF0000;
constexpr Gdiplus::ARGB kHandle = 0xE6FFFFFF;

float PanelRight(const RectF& r)
{
    return r.X + r.Width;
}

float PanelBottom(const RectF& r)
{
    return r.Y + r.Height;
}

// Half away from zero, to two decimals.
float RoundToHundredths(float value)
{
    return std::round(value * 100.0f) / 100.0f;
}

RectF PanelUnion(const RectF& a, const RectF& b)
{
    RectF both;
    RectF::Union(both, a, b);
    return both;
}

// Restores the clip it found when it goes.
class PanelClipKeeper {
public:
    // Copying is ruled out because each copy would set the clip again when it went. In Paint and
    // PaintHandles the clip is saved and restored under the same transform, so the region means
    // the same place both times.
    explicit PanelClipKeeper(Gdiplus::Graphics& graphics) : m_graphics(graphics) { graphics.GetClip(&m_clip); }
    ~PanelClipKeeper() { m_graphics.SetClip(&m_clip); }
    PanelClipKeeper(const PanelClipKeeper&) = delete;
    PanelClipKeeper& operator=(const PanelClipKeeper&) = delete;

private:
    Gdiplus::Graphics& m_graphics;
    Gdiplus::Region m_clip;
};

} // namespace

// ===========================================================================
// Life cycle and coordinates
// ===========================================================================

void CEditPanel::Attach(const CInstRef& module)
{
    auto* custom = dynamic_cast<CInstCustom*>(module.m_pInst);
    // Anything but a custom module is ignored, and the panel attached before stays in place.
    if (!custom || !module.IsModule())
        return;
    CInstPtrArray items;
    custom->GetPanelGuiInsts(&items);
    m_items.assign(items.begin(), items.end());
    CollectSubPanels(*custom);
    // Attaching the same module again refreshes the lists: selected items still on the panel stay
    // selected, in their order, and the others drop out. Another module starts with nothing
    // selected.
    if (module == m_module) {
        std::vector<CInstBase*> kept;
        for (CInstBase* item : m_selection)
            if (std::find(m_items.begin(), m_items.end(), item) != m_items.end())
                kept.push_back(item);
        m_selection = kept;
    } else {
        m_selection.clear();
        m_selectedSubPanel = CSubPanelRef();
    }
    // Stored last, since the comparison above needs the module attached before.
    m_module = module;
}

void CEditPanel::CollectSubPanels(CInstCustom& module)
{
    // Pairs each wireless input with the one output the module reports; without an output there
    // are no child panels. The list order matters, because FindSubPanelAt takes later entries as
    // lying in front.
    m_subPanels.clear();
    CInstPtrArray inputs;
    CInstWirelessOutput* output = nullptr;
    module.GetPanelWirelessOutputs(&inputs, output);
    for (CInstBase* input : inputs)
        if (auto* wireless = dynamic_cast<CInstWirelessInput*>(input); wireless && output)
            m_subPanels.emplace_back(wireless, output);
    const auto same = [this](const CSubPanelRef& entry) {
        return entry.GetInput() == m_selectedSubPanel.GetInput()
            && entry.GetOutput() == m_selectedSubPanel.GetOutput();
    };
    // The entries were built anew, so the selected one is looked up by its two pointers and
    // dropped if that pair is gone.
    if (std::none_of(m_subPanels.begin(), m_subPanels.end(), same))
        m_selectedSubPanel = CSubPanelRef();
}

void CEditPanel::SelectSubPanel(const CSubPanelRef& entry)
{
    // Besides marking the child panel, this replaces the item selection with the items that belong
    // to it, so that moving the selection moves the whole child panel.
    m_selectedSubPanel = entry;
    m_selection.clear();
    for (CInstBase* item : m_items)
        if (entry.ContainsInst(item))
            m_selection.push_back(item);
}

bool CEditPanel::SelectSubPanelAt(int px, int py, float zoom)
{
    const CSubPanelRef* entry = FindSubPanelAt(px, py, zoom);
    // A miss clears the selected child panel but leaves the selected items alone.
    if (!entry) {
        m_selectedSubPanel = CSubPanelRef();
        return false;
    }
    SelectSubPanel(*entry);
    return true;
}

void CEditPanel::Forget(CInstBase* component)
{
    // Losing the module itself resets everything, the snap origin included. For another component
    // just the entries that name it are removed; it is compared by address and not called.
    if (m_module.m_pInst == component) {
        *this = CEditPanel();
        return;
    }
    m_items.erase(std::remove(m_items.begin(), m_items.end(), component), m_items.end());
    m_selection.erase(std::remove(m_selection.begin(), m_selection.end(), component), m_selection.end());
    const auto holds = [component](const CSubPanelRef& entry) {
        return entry.GetInput() == component || entry.GetOutput() == component;
    };
    m_subPanels.erase(std::remove_if(m_subPanels.begin(), m_subPanels.end(), holds), m_subPanels.end());
    if (holds(m_selectedSubPanel))
        m_selectedSubPanel = CSubPanelRef();
}

PointF CEditPanel::PanelOffset(float zoom) const
{
    // The box corner is rounded to a whole pixel, while the inset and the panel's place keep their
    // fractions. With a box at 100.6, an inset of 4.5 and a panel at 10, the offset is 101 + 4.5 +
    // 10 = 115.5.
    const RectF box = m_module.GetPixelRect(zoom);
    const PointF inset = m_module.GetModuleInset(zoom);
    const RectF panel = m_module.GetPanelRect(zoom);
    return PointF(float(int(box.X + 0.5f)) + inset.X + panel.X, float(int(box.Y + 0.5f)) + inset.Y + panel.Y);
}

RectF CEditPanel::PanelRect(float zoom) const
{
    return m_module.GetPanelRect(zoom);
}

CPoint CEditPanel::WindowToPanel(int x, int y, float zoom) const
{
    const PointF offset = PanelOffset(zoom);
    // Cuts toward zero: with an offset of 115.5, window x 120 gives 4, and 115 gives 0 although it
    // lies half a pixel left of the panel.
    return CPoint(int(float(x) - offset.X), int(float(y) - offset.Y));
}

CPoint CEditPanel::PanelToWindow(int x, int y, float zoom) const
{
    const PointF offset = PanelOffset(zoom);
    // Cuts as well, so a round trip can lose a pixel: with an offset of 115.5, window x 120
    // becomes 4 and comes back as 119.
    return CPoint(int(float(x) + offset.X), int(float(y) + offset.Y));
}

PointF CEditPanel::WindowToPanelF(float x, float y, float zoom) const
{
    // Keeps the fraction, which Paint needs to lay the overlay exactly over the panel.
    const PointF offset = PanelOffset(zoom);
    return PointF(x - offset.X, y - offset.Y);
}

RectF CEditPanel::GetItemArea(CInstBase* item)
{
    auto* gui = dynamic_cast<CInstGuiObject*>(item);
    // A component that is not a GUI object gets an empty rectangle, which no point hits.
    return gui ? gui->GetItemRect() : RectF();
}

RectF CEditPanel::GetItemViewRect(CInstBase* item)
{
    auto* gui = dynamic_cast<CInstGuiObject*>(item);
    return gui ? gui->GetViewRect() : RectF();
}

void CEditPanel::PlaceItemAt(CInstBase* item, const PointF& grid)
{
    // MoveItemBy takes a distance, so the target is turned into one: an item at (3, 2) sent to (5,
    // 2) moves by (2, 0).
    const RectF area = GetItemArea(item);
    if (auto* gui = dynamic_cast<CInstGuiObject*>(item))
        gui->MoveItemBy(grid.X - area.X, grid.Y - area.Y);
}

RectF CEditPanel::ItemRect(CInstBase* item, float zoom) const
{
    const RectF area = GetItemArea(item);
    return RectF(area.X * zoom, area.Y * zoom, area.Width * zoom, area.Height * zoom);
}

bool CEditPanel::IsSelected(CInstBase* item) const
{
    return std::find(m_selection.begin(), m_selection.end(), item) != m_selection.end();
}

// ===========================================================================
// Hit tests
// ===========================================================================

CInstBase* CEditPanel::FindItemAt(int px, int py, float zoom, CInstBase* after) const
{
    const CPoint p = WindowToPanel(px, py, zoom);
    const int count = int(m_items.size());
    // Later items lie in front, so the search runs from the end of the list. With `after` it
    // starts just below that item; if `after` is not in the list it starts at the top.
    int start = count - 1;
    if (after) {
        const auto at = std::find(m_items.begin(), m_items.end(), after);
        if (at != m_items.end())
            start = int(at - m_items.begin()) - 1;
    }
    // From below `after` down, then once more from the top.
    for (int pass = 0; pass < 2; ++pass) {
        // With four items under the point and `after` at index 2, index 1 is found. With `after`
        // at index 0 the start is -1, so the first pass does nothing and the second begins at the
        // top.
        for (int i = start; i >= 0; --i)
            if (ItemRect(m_items[size_t(i)], zoom).Contains(float(p.x), float(p.y)))
                return m_items[size_t(i)];
        if (!after)
            break;
        // The second pass covers the whole list, so it can return `after` itself when nothing else
        // is under the point.
        start = count - 1;
    }
    return nullptr;
}

int CEditPanel::HitPanelEdge(int px, int py, float zoom) const
{
    if (m_module.IsEmpty())
        return kNoEdge;
    const CPoint p = WindowToPanel(px, py, zoom);
    const RectF panel = PanelRect(zoom);
    // The panel's corner is added to the point as well as to the edges, so the distances below are
    // the same as if measured from the panel's own corner.
    const float x = float(p.x) + panel.X;
    const float y = float(p.y) + panel.Y;
    if (x < panel.X - kEdgeReach || x >= PanelRight(panel) + kEdgeReach || y < panel.Y - kEdgeReach
        || y >= PanelBottom(panel) + kEdgeReach)
        return kNoEdge;
    const float dl = std::fabs(x - panel.X);
    const float dt = std::fabs(y - panel.Y);
    const float dr = std::fabs(x - PanelRight(panel));
    const float db = std::fabs(y - PanelBottom(panel));
    // The left edge wins only when it is strictly nearer than top and bottom. At 2 from the left
    // and 3 from the top the answer is left; at 3 from both it falls through to the top edge.
    if (dl < kEdgeReach && dl < dt && dl < db)
        return kLeftEdge;
    // Neither side is in reach, so just top, bottom or no edge remain.
    if (dl >= kEdgeReach && dr >= kEdgeReach) {
        if (dt < kEdgeReach)
            return kTopEdge;
        return db < kEdgeReach ? kBottomEdge : kNoEdge;
    }
    if (dl >= kEdgeReach && dr < kEdgeReach && dr < dt && dr < db)
        return kRightEdge;
    // Reached when a side is in reach but top or bottom is at least as near, so one of those two
    // is the answer.
    return dt < db && dt < kEdgeReach ? kTopEdge : kBottomEdge;
}

bool CEditPanel::HitPanelFrame(int px, int py, float zoom) const
{
    if (m_module.IsEmpty())
        return false;
    const CPoint p = WindowToPanel(px, py, zoom);
    const RectF panel = PanelRect(zoom);
    // Point and rectangle are both measured from the panel's corner. The whole inside of the panel
    // counts too, not just the band around its border.
    RectF grown(0.0f, 0.0f, panel.Width, panel.Height);
    grown.Inflate(kEdgeReach, kEdgeReach);
    return grown.Contains(float(p.x), float(p.y));
}

bool CEditPanel::HitResizeHandle(int px, int py, float zoom) const
{
    const CPoint p = WindowToPanel(px, py, zoom);
    return !m_selection.empty() && GetResizeHandleBox(zoom).Contains(float(p.x), float(p.y));
}

bool CEditPanel::HitLabel(int px, int py, float zoom) const
{
    const CPoint p = WindowToPanel(px, py, zoom);
    return !m_selection.empty() && GetLabelBox(zoom).Contains(float(p.x), float(p.y));
}

const CSubPanelRef* CEditPanel::FindSubPanelAt(int px, int py, float zoom) const
{
    const CPoint p = WindowToPanel(px, py, zoom);
    // Searches backwards, so of two overlapping child panels the later one in the list is found.
    for (auto entry = m_subPanels.rbegin(); entry != m_subPanels.rend(); ++entry)
        if (entry->HitTest(float(p.x), float(p.y), zoom))
            return &*entry;
    return nullptr;
}

// ===========================================================================
// The selection
// ===========================================================================

void CEditPanel::ToggleItem(CInstBase* item)
{
    // Removing an item that is already there keeps the selection free of duplicates. New items go
    // to the end, and the label names them in that order.
    const auto at = std::find(m_selection.begin(), m_selection.end(), item);
    if (at != m_selection.end())
        m_selection.erase(at);
    else
        m_selection.push_back(item);
}

void CEditPanel::SelectItems(const std::vector<CInstBase*>& items, bool add)
{
    // The list passed in must not be m_selection itself, which is emptied here before it is read.
    if (!add)
        m_selection.clear();
    // With `add`, items that were already selected become unselected, since each one is toggled.
    for (CInstBase* item : items)
        ToggleItem(item);
}

std::vector<CInstBase*> CEditPanel::ItemsInRect(const RectF& rect, float zoom, bool contained) const
{
    std::vector<CInstBase*> found;
    // Negative sizes fail this test too, so the callers have to pass left before right and top
    // before bottom.
    if (!(rect.Width > kMinExtent && rect.Height > kMinExtent))
        return found;
    for (CInstBase* item : m_items) {
        const RectF r = ItemRect(item, zoom);
        // Shared edges count as inside here, whereas for the overlap below the rectangles must
        // share some area: touching along an edge is not enough.
        const bool inside
            = r.X >= rect.X && r.Y >= rect.Y && PanelRight(r) <= PanelRight(rect) && PanelBottom(r) <= PanelBottom(rect);
        const bool overlaps
            = r.X < PanelRight(rect) && rect.X < PanelRight(r) && r.Y < PanelBottom(rect) && rect.Y < PanelBottom(r);
        if (contained ? inside : overlaps)
            found.push_back(item);
    }
    return found;
}

void CEditPanel::SelectContained(int left, int top, int right, int bottom, float zoom, bool add)
{
    // Only the corner is converted. Going from window to panel is a plain shift, so the width and
    // height stay the same.
    const CPoint a = WindowToPanel(left, top, zoom);
    SelectItems(
        ItemsInRect(RectF(float(a.x), float(a.y), float(right - left), float(bottom - top)), zoom, true),
        add);
}

void CEditPanel::SelectTouching(int left, int top, int right, int bottom, float zoom, bool add)
{
    const CPoint a = WindowToPanel(left, top, zoom);
    SelectItems(
        ItemsInRect(RectF(float(a.x), float(a.y), float(right - left), float(bottom - top)), zoom, false),
        add);
}

bool CEditPanel::ClickSelect(UINT keys, int px, int py, float zoom)
{
    CInstBase* item = FindItemAt(px, py, zoom);
    // A miss leaves the selection as it is, unlike PressSelect, which clears it.
    if (!item)
        return false;
    if (keys & kShiftKey) {
        ToggleItem(item);
        return true;
    }
    if (IsSelected(item)) {
        // A negative state means that Alt is down. A click on a selected item then goes to the
        // next one beneath it, and repeated clicks step down through the pile and start again at
        // the top. Without Alt the selection stays, even with several items.
        if (GetKeyState(VK_MENU) < 0)
            if (CInstBase* below = FindItemAt(px, py, zoom, item); below && below != item)
                m_selection = {below};
        return true;
    }
    m_selection = {item};
    return true;
}

bool CEditPanel::PressSelect(int px, int py, float zoom)
{
    CInstBase* item = FindItemAt(px, py, zoom);
    if (!item) {
        m_selection.clear();
        return false;
    }
    // Pressing on an item that is already selected keeps the whole selection, so a group is not
    // reduced to one item.
    if (!IsSelected(item))
        m_selection = {item};
    return true;
}

CInstRef CEditPanel::GetSingleSelection() const
{
    if (m_selection.size() != 1)
        return CInstRef();
    CInstBase* item = m_selection.front();
    CSynthBase* engine = item->GetRoot();
    CInstModuleBase* root = engine ? engine->GetRootModule() : nullptr;
    // The item counts only if the engine's root module is among its parents; one that hangs
    // outside that tree gives the empty reference. Without an engine, root is null and no parent
    // can match it.
    for (CInstModuleBase* parent = item->GetParent(); parent; parent = parent->GetParent())
        if (parent == root)
            return CInstRef(item);
    return CInstRef();
}

// ===========================================================================
// Geometry
// ===========================================================================

RectF CEditPanel::GetSelectionBounds(float zoom) const
{
    if (m_selection.empty())
        return RectF();
    // Starts from the first item and not from an empty rectangle, whose union would stretch the
    // bounds to the panel's corner.
    RectF bounds = ItemRect(m_selection.front(), zoom);
    for (CInstBase* item : m_selection)
        bounds = PanelUnion(bounds, ItemRect(item, zoom));
    return bounds;
}

RectF CEditPanel::GetLabelBox(float zoom) const
{
    if (m_selection.empty())
        return RectF();
    const RectF b = GetSelectionBounds(zoom);
    const float h = 1.4f * zoom;
    // The label sits above the selection when it fits there, otherwise below. At zoom 10 it is 14
    // high: bounds starting at y 20 put it at 6, bounds starting at y 8 put it under their bottom
    // edge.
    return RectF(b.X, b.Y >= h ? b.Y - h : PanelBottom(b), 20.0f * zoom, h);
}

RectF CEditPanel::GetResizeHandleBox(float zoom) const
{
    if (m_selection.empty())
        return RectF();
    const RectF b = GetSelectionBounds(zoom);
    // Half the side of a square centred on the bounds' bottom-right corner: at zoom 16, s is 4 and
    // the square is 8 by 8 pixels.
    const float s = 0.25f * zoom;
    return RectF(PanelRight(b) - s, PanelBottom(b) - s, 2.0f * s, 2.0f * s);
}

CPoint CEditPanel::GetSelectionOriginInWindow(float zoom, const PointF& offset) const
{
    const RectF b = GetSelectionBounds(zoom);
    return PanelToWindow(int(b.X - offset.X), int(b.Y - offset.Y), zoom);
}

CRect CEditPanel::GetInvalidRect(float zoom, const PointF& offset) const
{
    RectF area = PanelUnion(GetSelectionBounds(zoom), GetLabelBox(zoom));
    for (const CSubPanelRef& entry : m_subPanels) {
        const RectF child = entry.GetArea(zoom);
        // A child panel's frame follows the items on it, so the whole child panel is repainted
        // when it holds a selected one.
        const bool holdsSelected = std::any_of(m_selection.begin(), m_selection.end(),
            [&](CInstBase* item) { return entry.ContainsInst(item); });
        if (child.Width > 0.0f && child.Height > 0.0f && holdsSelected)
            area = PanelUnion(area, child);
    }
    const RectF panel = PanelRect(zoom);
    RectF within;
    // Paint clips the items, the selection frame and the label to the panel, so for these nothing
    // beyond it needs repainting.
    RectF::Intersect(within, area, RectF(0.0f, 0.0f, panel.Width, panel.Height));
    area = within;
    const PointF window = PanelOffset(zoom);
    const float left = area.X - offset.X + window.X;
    const float top = area.Y - offset.Y + window.Y;
    // Makes room for line widths and rounding: 4 pixels at zoom 16, and never less than 2.
    const int grow = std::max(2, int(zoom / 4.0f));
    return CRect(int(left + 0.5f) - grow, int(top + 0.5f) - grow, int(left + area.Width + 0.5f) + grow,
        int(top + area.Height + 0.5f) + grow);
}

CString CEditPanel::GetLabelText(float zoom) const
{
    if (m_selection.empty() || !(zoom > 0.0f))
        return CString();
    std::vector<CString> names;
    for (CInstBase* item : m_selection) {
        // The name shown is the caption of the module the item belongs to, not the item's own;
        // empty captions are left out.
        const CString caption = CInstRef(item).GetParent().GetCaption();
        if (!caption.IsEmpty())
            names.push_back(caption);
    }
    CString text;
    for (size_t i = 0; i < names.size(); ++i)
        text += names[i] + (i + 1 < names.size() ? ", " : " ");
    const RectF b = GetSelectionBounds(zoom);
    const CAppSettings& settings = GetAppSettings();
    if (settings.m_bShowMeasurementsInPixels) {
        // Converts to pixels at the default zoom, so the numbers do not change as the user zooms.
        // With a default zoom of 8, 48 pixels at zoom 16 are 48 * 0.5 = 24.
        const float scale = settings.m_defaultZoom / zoom;
        text += pf::FormatC(
            "(%.6g,%.6g) pxl", double(RoundToHundredths(b.X * scale)), double(RoundToHundredths(b.Y * scale)))
                    .c_str();
    } else {
        text += pf::FormatC(
            "(%.6g,%.6g) sqr", double(RoundToHundredths(b.X / zoom)), double(RoundToHundredths(b.Y / zoom)))
                    .c_str();
    }
    return text;
}

// ===========================================================================
// The stacking of child panels
// ===========================================================================

bool CEditPanel::CanBringForward() const
{
    const CSubPanelRef& entry = m_selectedSubPanel;
    // The null tests are needed because IsLast is also false for an incomplete pair, which would
    // otherwise look movable.
    return entry.GetInput() && entry.GetOutput() && !entry.IsLast();
}

bool CEditPanel::CanSendBackward() const
{
    const CSubPanelRef& entry = m_selectedSubPanel;
    return entry.GetInput() && entry.GetOutput() && !entry.IsFirst();
}

void CEditPanel::MoveSubPanel(const CSubPanelRef& entry, int place)
{
    entry.MoveTo(place);
}

// ===========================================================================
// Changes
// ===========================================================================

void CEditPanel::StoreSnapOrigin(float zoom)
{
    // SnapDelta measures from this stored corner and not from the current bounds, so it has to be
    // stored before the items start to move.
    const RectF b = GetSelectionBounds(zoom);
    m_snapOrigin = PointF(b.X, b.Y);
}

void CEditPanel::SnapDelta(float& dx, float& dy, float step, bool snap, bool clamp) const
{
    const float ox = m_snapOrigin.X;
    const float oy = m_snapOrigin.Y;
    if (snap && step > 0.0f) {
        // The distance and the origin are rounded separately, then the origin's own remainder is
        // taken out so that the result lands on the grid. With step 10, origin 23 and dx 14: 10 +
        // 20 - 23 = 7, and 23 + 7 = 30.
        dx = step * std::round(dx / step) + step * std::round(ox / step) - ox;
        dy = step * std::round(dy / step) + step * std::round(oy / step) - oy;
    }
    // Comes after the snapping, which could itself carry the corner past zero. With origin 23 and
    // a distance of -43 the result is -23, which puts the corner at 0. Just the left and top sides
    // are limited.
    if (clamp) {
        if (ox + dx < 0.0f)
            dx = -ox;
        if (oy + dy < 0.0f)
            dy = -oy;
    }
}

void CEditPanel::MoveSelection(float dx, float dy, float zoom)
{
    if (!(zoom > 0.0f))
        return;
    // The distance comes in pixels and the items move in grid squares: 24 pixels at zoom 16 are
    // 1.5 squares.
    for (CInstBase* item : m_selection)
        if (auto* gui = dynamic_cast<CInstGuiObject*>(item))
            gui->MoveItemBy(dx / zoom, dy / zoom);
}

void CEditPanel::SetItemViewSize(CInstBase* item, float w, float h, float zoom)
{
    auto* gui = dynamic_cast<CInstGuiObject*>(item);
    // A size under one square either way is refused as a whole, not raised to the minimum: at zoom
    // 16, 40 by 12 pixels changes nothing, because 12 / 16 is 0.75.
    if (gui && zoom > 0.0f && w / zoom >= 1.0f && h / zoom >= 1.0f)
        gui->SetViewSize(w / zoom, h / zoom);
}

void CEditPanel::ResizeSingleSelection(float w, float h, float zoom)
{
    if (m_selection.size() == 1)
        SetItemViewSize(m_selection.front(), w, h, zoom);
}

// ===========================================================================
// The overlay
// ===========================================================================

void CEditPanel::Paint(Gdiplus::Graphics& graphics, float zoom, const PointF& origin) const
{
    if (!m_module.IsModule() || !(zoom > 0.0f))
        return;
    // The origin is the window point at the graphics' own zero. With the panel offset at 115.5 and
    // the origin at 100, the shift is -15.5, so the panel's left edge is drawn at 15.5 and
    // everything below can use panel pixels.
    const PointF shift = WindowToPanelF(origin.X, origin.Y, zoom);
    graphics.TranslateTransform(-shift.X, -shift.Y);
    const RectF panel = PanelRect(zoom);
    const float t = 0.25f * zoom;
    // The frame band lies a quarter of a square outside the panel on each side.
    const RectF frame(-t, -t, panel.Width + 2.0f * t, panel.Height + 2.0f * t);
    {
        // The clip must be lifted at the end of this block, because the frame and the outside
        // marks lie beyond the panel.
        PanelClipKeeper clip(graphics);
        graphics.IntersectClip(RectF(0.0f, 0.0f, panel.Width, panel.Height));
        PaintItems(graphics, zoom);
        for (const CSubPanelRef& entry : m_subPanels)
            entry.DrawFrame(graphics, zoom);
        PaintSelectionFrame(graphics, zoom);
        PaintLabel(graphics, zoom);
    }
    // Straight frame lines are drawn without smoothing. PaintHandles switches smoothing on and
    // leaves it so, hence the mode is put back after it.
    const Gdiplus::SmoothingMode smoothing = graphics.GetSmoothingMode();
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeNone);
    PaintFrame(graphics, zoom, frame);
    PaintOutsideMarks(graphics, zoom);
    PaintHandles(graphics, zoom, frame);
    graphics.SetSmoothingMode(smoothing);
    graphics.TranslateTransform(shift.X, shift.Y);
}

void CEditPanel::PaintItems(Gdiplus::Graphics& graphics, float zoom) const
{
    CQualityGuard quality(graphics);
    const float t = 0.25f * zoom;
    Gdiplus::Pen selected{Gdiplus::Color(kSelectedFrame), t};
    Gdiplus::Pen grip{Gdiplus::Color(kGrip), t};
    Gdiplus::Pen plain{Gdiplus::Color(kItemFrame), 0.1875f * zoom};
    plain.SetDashStyle(Gdiplus::DashStyleDash);
    for (CInstBase* item : m_items) {
        const RectF r = ItemRect(item, zoom);
        if (!IsSelected(item)) {
            DrawRoundRect(&graphics, &plain, r.X, r.Y, r.Width, r.Height, zoom);
            continue;
        }
        DrawRoundRect(&graphics, &selected, r.X, r.Y, r.Width, r.Height, zoom);
        // The grip is drawn for a lone selected item, matching ResizeSingleSelection, which acts
        // on exactly one.
        if (m_selection.size() != 1)
            continue;
        // The grip in the square of side zoom at the item's bottom-right.
        const RectF corner(PanelRight(r) - zoom, PanelBottom(r) - zoom, zoom, zoom);
        Gdiplus::GraphicsPath path;
        // One path down the right side, round the corner and back along the bottom. At zoom 12 it
        // starts 4 below the square's top, meets the arc at 6, leaves it at x 6 and ends at x 4.
        path.AddLine(PanelRight(corner), corner.Y + zoom / 3.0f, PanelRight(corner), corner.Y + zoom / 2.0f);
        path.AddArc(corner, 0.0f, 90.0f);
        path.AddLine(corner.X + zoom / 2.0f, PanelBottom(corner), corner.X + zoom / 3.0f, PanelBottom(corner));
        graphics.DrawPath(&grip, &path);
    }
}

void CEditPanel::PaintSelectionFrame(Gdiplus::Graphics& graphics, float zoom) const
{
    // A single item already has its own solid frame from PaintItems.
    if (m_selection.size() < 2)
        return;
    CQualityGuard quality(graphics);
    const RectF b = GetSelectionBounds(zoom);
    Gdiplus::Pen frame{Gdiplus::Color(kSelectionFrame), 0.2f * zoom};
    frame.SetDashStyle(Gdiplus::DashStyleDash);
    DrawRoundRect(&graphics, &frame, b.X, b.Y, b.Width, b.Height, zoom);
}

void CEditPanel::PaintLabel(Gdiplus::Graphics& graphics, float zoom) const
{
    if (m_selection.empty())
        return;
    const RectF box = GetLabelBox(zoom);
    const CString text = GetLabelText(zoom);
    const int bold = 1;
    RectF shadow = box;
    // The same text one pixel lower in a dark colour goes first, so the white label stays readable
    // on bright panels.
    shadow.Y += 1.0f;
    DrawText(graphics, text, "Arial", 1.2f * zoom, kLabelShadow, Gdiplus::StringAlignmentNear,
        Gdiplus::StringAlignmentCenter, shadow, bold, true);
    DrawText(graphics, text, "Arial", 1.2f * zoom, kLabelText, Gdiplus::StringAlignmentNear,
        Gdiplus::StringAlignmentCenter, box, bold, true);
}

void CEditPanel::PaintFrame(Gdiplus::Graphics& graphics, float zoom, const RectF& frame) const
{
    const float t = 0.25f * zoom;
    const float j = 0.125f * zoom;
    Gdiplus::Pen pen{Gdiplus::Color(kPanelFrame), t};
    // Keeps the line inside the rectangle, filling the band between the frame and the panel.
    pen.SetAlignment(Gdiplus::PenAlignmentInset);
    graphics.DrawRectangle(&pen, frame);
    // An edge that does not follow the module box is marked dark.
    Gdiplus::Pen edge{Gdiplus::Color(kEdgeLine), t};
    // These lines are centred on their path, so half a line width brings them into the same band:
    // at zoom 16 they are 4 wide and run 2 inside the frame.
    const float left = frame.X + j;
    const float top = frame.Y + j;
    const float right = PanelRight(frame) - j;
    const float bottom = PanelBottom(frame) - j;
    if (!m_module.GetPanelFlag(kLeftEdge))
        graphics.DrawLine(&edge, left, frame.Y, left, PanelBottom(frame));
    if (!m_module.GetPanelFlag(kTopEdge))
        graphics.DrawLine(&edge, frame.X, top, PanelRight(frame), top);
    if (!m_module.GetPanelFlag(kRightEdge))
        graphics.DrawLine(&edge, right, frame.Y, right, PanelBottom(frame));
    if (!m_module.GetPanelFlag(kBottomEdge))
        graphics.DrawLine(&edge, frame.X, bottom, PanelRight(frame), bottom);
}

void CEditPanel::PaintOutsideMarks(Gdiplus::Graphics& graphics, float zoom) const
{
    const RectF panel = PanelRect(zoom);
    const float w = panel.Width;
    const float h = panel.Height;
    const float z = zoom;
    const float j = 0.125f * zoom;
    Gdiplus::Pen red{Gdiplus::Color(kOutsideMark), 0.25f * zoom};
    // The panel less one square on each side. An item that overlaps this part is well in view and
    // needs no mark.
    const RectF inner(z, z, w - 2.0f * z, h - 2.0f * z);
    for (CInstBase* item : m_items) {
        const RectF r = ItemRect(item, zoom);
        if (r.X < PanelRight(inner) && inner.X < PanelRight(r) && r.Y < PanelBottom(inner) && inner.Y < PanelBottom(r))
            continue;
        const float L = r.X;
        const float T = r.Y;
        const float R = PanelRight(r);
        const float B = PanelBottom(r);
        // Only items wholly off the panel are marked; one that just reaches into the outer square
        // meets neither condition and gets nothing.
        if (R <= 0.0f || L >= w) {
            // Beside the panel: a line along that side, or a corner mark.
            const float x = R <= 0.0f ? -j : w + j;
            const float inward = R <= 0.0f ? z : w - z;
            const float edgeX = R <= 0.0f ? 0.0f : w;
            // Off a corner, two lines of one square each form an angle at that corner.
            if (B <= 0.0f) {
                graphics.DrawLine(&red, x, 0.0f, x, z);
                graphics.DrawLine(&red, edgeX, -j, inward, -j);
            } else if (T >= h) {
                graphics.DrawLine(&red, x, h, x, h - z);
                graphics.DrawLine(&red, edgeX, h + j, inward, h + j);
            } else {
                // The line follows the item's extent, limited to the panel, and the inner limits
                // keep it from vanishing at the ends. With a height of 160 and zoom 16, an item
                // from 150 to 200 is marked from 144 to 160.
                graphics.DrawLine(
                    &red, x, std::min(std::max(T, 0.0f), h - z), x, std::max(std::min(B, h), z));
            }
        } else if (B <= 0.0f || T >= h) {
            const float y = B <= 0.0f ? -j : h + j;
            graphics.DrawLine(&red, std::min(std::max(L, 0.0f), w - z), y, std::max(std::min(R, w), z), y);
        }
    }
}

void CEditPanel::PaintHandles(Gdiplus::Graphics& graphics, float zoom, const RectF& frame) const
{
    PanelClipKeeper clip(graphics);
    // The ticks stay inside the frame, even those at the right and bottom, which start one pixel
    // early.
    graphics.IntersectClip(frame);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    const float t = 0.25f * zoom;
    Gdiplus::Pen pen{Gdiplus::Color(kHandle), 0.125f * zoom};
    const float midX = frame.X + frame.Width / 2.0f;
    const float midY = frame.Y + frame.Height / 2.0f;
    // Four ticks in the middle of each edge, a quarter of a square apart: at zoom 16 they lie at
    // -6, -2, 2 and 6 from the centre.
    for (const float step : {-0.375f, -0.125f, 0.125f, 0.375f}) {
        const float y = midY + step * zoom;
        const float x = midX + step * zoom;
        graphics.DrawLine(&pen, frame.X, y, frame.X + t, y);
        graphics.DrawLine(&pen, PanelRight(frame) - t - 1.0f, y, PanelRight(frame), y);
        graphics.DrawLine(&pen, x, frame.Y, x, frame.Y + t);
        graphics.DrawLine(&pen, x, PanelBottom(frame) - t - 1.0f, x, PanelBottom(frame));
    }
}
