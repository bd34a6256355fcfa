// CEditPanel: the state of a module's front panel while its panel is being
// edited in the schematic: the module, the panel's GUI items in drawing
// order (the first drawn first, the last on top) and the selected items in
// selection order, the child panels that the panel's wireless output feeds
// (CSubPanelRef) and the one last chosen; the hit tests, the selection
// operations, the stacking of child panels, the geometry of the selection's
// label and resize handle, the snapping of drags, and the overlay painting.
//
// Item areas come only from the items themselves (CInstGuiObject's
// GetItemRect, grid squares, times the zoom for pixels): nothing here keeps
// a rectangle across an edit, since an undo may move the items under it.
// Items that are no GUI objects have an empty area.
//
// Coordinates: window pixels are the view pixels of the module's drawing
// surface; panel space is window pixels less the module box's top-left
// (each rounded: + 0.5, truncated), less the module inset and less the
// panel rectangle's top-left.
//
// Everything here runs on the GUI thread [gui].
#pragma once

#include <vector>

#include "editor/references/InstRef.h"
#include "editor/references/SubPanelRef.h"
#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/mfc/String.h"
#include "platform/window/WinTypes.h"

class CInstBase;
class CInstCustom;

namespace Gdiplus {
class Graphics;
}

class CEditPanel {
public:
    // Mouse-message key flags the selection reads.
    static constexpr UINT kShiftKey = 0x0004;
    // The panel's edges as HitPanelEdge answers them.
    enum Edge { kNoEdge = -1, kLeftEdge = 0, kTopEdge = 1, kRightEdge = 2, kBottomEdge = 3 };
    // How near an edge a point counts as on it, pixels.
    static constexpr float kEdgeReach = 3.0f;

    CEditPanel() = default;
    explicit CEditPanel(const CInstRef& module) { Attach(module); }

    // Nothing for a reference that is no module. Otherwise the items are
    // gathered anew from the module's panel, and the child panels from the
    // panel's wireless output when it has exactly one; the selection keeps
    // the items that are still there, in their order, when the module is
    // the same as before, else it empties.
    void Attach(const CInstRef& module);
    // A component going: the panel forgets it (all of its state when it is
    // the module).
    void Forget(CInstBase* component);
    const CInstRef& GetModule() const { return m_module; }
    const std::vector<CInstBase*>& GetItems() const { return m_items; }
    const std::vector<CInstBase*>& GetSelection() const { return m_selection; }

    // ----- Conversions
    CPoint WindowToPanel(int x, int y, float zoom) const;
    CPoint PanelToWindow(int x, int y, float zoom) const;
    Gdiplus::PointF WindowToPanelF(float x, float y, float zoom) const;

    // ----- Hit tests (window pixels)
    // The item whose rectangle holds the point, from the top item down;
    // with `after`, from the item below it down, then again from the top
    // (wrapping); null when none.
    CInstBase* FindItemAt(int px, int py, float zoom, CInstBase* after = nullptr) const;
    bool HasItemAt(int px, int py, float zoom) const { return FindItemAt(px, py, zoom) != nullptr; }
    // The edge the point is on (within kEdgeReach); kNoEdge when none.
    int HitPanelEdge(int px, int py, float zoom) const;
    // Inside the panel rectangle grown by kEdgeReach on every side.
    bool HitPanelFrame(int px, int py, float zoom) const;
    bool HitResizeHandle(int px, int py, float zoom) const;
    bool HitLabel(int px, int py, float zoom) const;
    // The child panel one of whose GUI areas holds the point, from the last
    // entry back; null when none.
    const CSubPanelRef* FindSubPanelAt(int px, int py, float zoom) const;

    // ----- The selection
    void ToggleItem(CInstBase* item);
    // Without add the selection empties first; then each listed item is
    // toggled.
    void SelectItems(const std::vector<CInstBase*>& items, bool add);
    // The items inside (contained) or overlapping the panel-space rectangle
    // (edges exclusive); none for a rectangle without area.
    std::vector<CInstBase*> ItemsInRect(const Gdiplus::RectF& rect, float zoom, bool contained) const;
    // A band's corners in window pixels.
    void SelectContained(int left, int top, int right, int bottom, float zoom, bool add);
    void SelectTouching(int left, int top, int right, int bottom, float zoom, bool add);
    // A click with the mouse-message key flags: Shift toggles the item
    // under the point; Alt on a selected item selects the one it covers
    // (wrapping to the top item); a click on an unselected item selects it
    // alone. False, changing nothing, when no item is there.
    bool ClickSelect(UINT keys, int px, int py, float zoom);
    // No item there: the selection empties, false. Otherwise the item stays
    // selected or becomes the selection alone: true.
    bool PressSelect(int px, int py, float zoom);
    int GetSelectionCount() const { return int(m_selection.size()); }
    // ----- Child panels: the wireless inputs fed by the panel's one
    // wireless output (none when it reaches several), gathered by Attach.
    const std::vector<CSubPanelRef>& GetSubPanels() const { return m_subPanels; }
    // The child panel the panel's context menu acts on (its stacking
    // order). Forgotten with the module and when its input or output goes.
    const CSubPanelRef& GetSelectedSubPanel() const { return m_selectedSubPanel; }
    // The entry becomes the selected child panel and the selection every
    // item that belongs to it, in item order.
    void SelectSubPanel(const CSubPanelRef& entry);
    // The topmost entry under the point (window pixels) is selected so;
    // false, with the selected child panel emptied and the selection kept,
    // when none is there.
    bool SelectSubPanelAt(int px, int py, float zoom);
    // The one selected item when it lies in its engine's module tree; empty
    // otherwise.
    CInstRef GetSingleSelection() const;

    // ----- Geometry (panel space, pixels)
    // The selected items' rectangles united; zero without selection.
    Gdiplus::RectF GetSelectionBounds(float zoom) const;
    // 20 zoom wide, 1.4 zoom high at the selection's left, above it when
    // there is room, else below it; zero without selection.
    Gdiplus::RectF GetLabelBox(float zoom) const;
    // The square of 2 s (s = zoom / 4) centred on the selection's
    // bottom-right corner; zero without selection.
    Gdiplus::RectF GetResizeHandleBox(float zoom) const;
    // The top-left of the selection moved back by the offset, in window
    // pixels.
    CPoint GetSelectionOriginInWindow(float zoom, const Gdiplus::PointF& offset) const;
    // What a change of the selection or a drag repaints: the selection, its
    // label and the child panels holding selected items, within the panel,
    // moved back by the offset, in window pixels rounded and grown by
    // max(2, zoom / 4).
    CRect GetInvalidRect(float zoom, const Gdiplus::PointF& offset) const;
    // The captions of the items' modules, then the selection's position:
    // "(%.6g,%.6g) pxl" at the "Default Zoom" with "Show Measurements in
    // Pixels" on, else "(%.6g,%.6g) sqr" in grid squares; numbers in the C
    // locale. Empty without selection.
    CString GetLabelText(float zoom) const;

    // ----- The stacking of child panels
    // A child panel is chosen and is not the top (last) one of its output.
    bool CanBringForward() const;
    // A child panel is chosen and is not the bottom (first) one.
    bool CanSendBackward() const;
    // A complete entry moves to that place among its output's partners.
    static void MoveSubPanel(const CSubPanelRef& entry, int place);

    // ----- Changes
    // The selection's top-left at the start of a drag.
    void StoreSnapOrigin(float zoom);
    // Snapped: the offsets become whole steps (halves away from zero) and
    // then land the snap origin on the grid. Clamped: the origin plus the
    // offset stays at or above 0.
    void SnapDelta(float& dx, float& dy, float step, bool snap, bool clamp) const;
    // Each selected item moves by (dx, dy) / zoom grid squares.
    void MoveSelection(float dx, float dy, float zoom);
    // The single selected item takes the size (w, h) / zoom when both are at
    // least a square.
    void ResizeSingleSelection(float w, float h, float zoom);
    // An item's area in grid squares (zero for one that is no GUI object),
    // and its size set as ResizeSingleSelection does.
    static Gdiplus::RectF GetItemArea(CInstBase* item);
    // An item's view rectangle in grid squares, whose size SetItemViewSize
    // sets (zero for one that is no GUI object).
    static Gdiplus::RectF GetItemViewRect(CInstBase* item);
    // Moves an item (MoveViewBy) so that its area's top-left comes to the
    // grid point: a drag that places items from where they started ends
    // where they started, however many steps it took.
    static void PlaceItemAt(CInstBase* item, const Gdiplus::PointF& grid);
    static void SetItemViewSize(CInstBase* item, float w, float h, float zoom);

    // The overlay over the module (origin: the view origin of the window
    // the graphics paints for): item frames, the single item's grip, the
    // frames of child panels of several areas, the selection's frame and
    // label, the panel frame with its handles and the red marks of items
    // outside the panel. Only for a module.
    void Paint(Gdiplus::Graphics& graphics, float zoom, const Gdiplus::PointF& origin) const;

private:
    // The child panels of the module's shown panel; a selected one no
    // longer among them is forgotten.
    void CollectSubPanels(CInstCustom& module);
    // Module box top-left (rounded) plus inset plus panel top-left.
    Gdiplus::PointF PanelOffset(float zoom) const;
    Gdiplus::RectF PanelRect(float zoom) const;
    Gdiplus::RectF ItemRect(CInstBase* item, float zoom) const;
    bool IsSelected(CInstBase* item) const;
    void PaintItems(Gdiplus::Graphics& graphics, float zoom) const;
    void PaintSelectionFrame(Gdiplus::Graphics& graphics, float zoom) const;
    void PaintLabel(Gdiplus::Graphics& graphics, float zoom) const;
    void PaintFrame(Gdiplus::Graphics& graphics, float zoom, const Gdiplus::RectF& frame) const;
    void PaintOutsideMarks(Gdiplus::Graphics& graphics, float zoom) const;
    void PaintHandles(Gdiplus::Graphics& graphics, float zoom, const Gdiplus::RectF& frame) const;

    Gdiplus::PointF m_snapOrigin;
    CInstRef m_module;
    std::vector<CInstBase*> m_items;
    std::vector<CInstBase*> m_selection;
    std::vector<CSubPanelRef> m_subPanels;
    CSubPanelRef m_selectedSubPanel;
};
