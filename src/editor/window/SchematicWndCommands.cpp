// CSchematicWnd's own commands: those of the link under the pointer
// (sub-menu 4 of menu 172) and of the edit panel's wireless item (sub-menu
// 5), each with the test that enables its menu item. The commands of the
// other sub-menus are the edit mode frame's.
//
// A command runs only with the editing flag, and does nothing when its link
// or item is gone by the time it arrives; the menu's update pass asks the
// same questions, so an item offered enabled does what it says.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/graph/Link.h"
#include "core/wireless/Wireless.h"
#include "editor/window/EditorResources.h"
#include "editor/window/SchematicWnd.h"
#include "editor/references/SelectionLinks.h"
#include "editor/undo/UndoLinkActions.h"
#include "editor/undo/UndoPanelActions.h"
#include "platform/window/controls/Menu.h"

struct SchematicWndCommands {
    struct Row {
        UINT id;
        void (*run)(CSchematicWnd& w);
        bool (*enabled)(CSchematicWnd& w);
    };

    // ----- The link under the pointer
    static Gdiplus::PointF Pointer(const CSchematicWnd& w)
    {
        return w.m_modifier.ClientToViewInt(w.m_lastPoint.x, w.m_lastPoint.y);
    }
    static CLinkRef Link(CSchematicWnd& w) { return w.HitTestLink(Pointer(w)); }
    // The first bend point of the link within half a square of the pointer
    // on both axes; -1 when none.
    static int BendPointUnderPointer(const CSchematicWnd& w, const CLinkRef& link)
    {
        const float zoom = w.m_modifier.GetZoom();
        const Gdiplus::PointF at = Pointer(w);
        const std::vector<Gdiplus::PointF> bends = link.GetBendPoints(zoom);
        for (size_t i = 0; i < bends.size(); ++i)
            if (std::fabs(bends[i].X - at.X) <= zoom / 2.0f && std::fabs(bends[i].Y - at.Y) <= zoom / 2.0f)
                return int(i);
        return -1;
    }
    static void ChangeBendPoints(CSchematicWnd& w, const CLinkRef& link, std::vector<Gdiplus::PointF> points)
    {
        std::vector<Gdiplus::PointF> old = link.GetBendPoints(w.m_modifier.GetZoom());
        w.ExecuteAction(std::make_unique<CUndoLinkPoints>(
            &w.m_modifier, link.m_pLink, std::move(old), std::move(points)));
    }

    static void DeleteLink(CSchematicWnd& w)
    {
        const CLinkRef link = Link(w);
        if (link.IsEmpty())
            return;
        const CLinkEnds ends(link.m_pLink);
        if (w.m_gestures.hotLink == link)
            w.m_gestures.hotLink = CLinkRef();
        // The edit repaints from new buffers at once.
        w.ExecuteAction(std::make_unique<CUndoDeleteLink>(
            &w.m_modifier, ends.m_start, ends.m_startNumber, ends.m_end, ends.m_endInput));
        w.m_modifier.RefreshNavigator(true);
    }
    static void RemoveBendPoint(CSchematicWnd& w)
    {
        const CLinkRef link = Link(w);
        const int index = BendPointUnderPointer(w, link);
        if (index < 0)
            return;
        std::vector<Gdiplus::PointF> points = link.GetBendPoints(w.m_modifier.GetZoom());
        points.erase(points.begin() + index);
        ChangeBendPoints(w, link, std::move(points));
    }
    static void StraightenLink(CSchematicWnd& w)
    {
        const CLinkRef link = Link(w);
        if (HasBendPoints(w))
            ChangeBendPoints(w, link, {});
    }
    // The new point lies on the grid square nearest the pointer, in its
    // place along the curve.
    static void AddBendPoint(CSchematicWnd& w)
    {
        const CLinkRef link = Link(w);
        const float zoom = w.m_modifier.GetZoom();
        const Gdiplus::PointF at = Pointer(w);
        const int index = link.FindBendInsertIndex(at.X, at.Y, CLinkRef::HitTolerance(zoom), zoom);
        if (index < 0 || BendPointUnderPointer(w, link) >= 0)
            return;
        const Gdiplus::PointF snapped(
            std::floor(at.X / zoom + 0.5f) * zoom, std::floor(at.Y / zoom + 0.5f) * zoom);
        std::vector<Gdiplus::PointF> points = link.GetBendPoints(zoom);
        points.insert(points.begin() + index, snapped);
        ChangeBendPoints(w, link, std::move(points));
    }
    static bool OnBendPoint(CSchematicWnd& w) { return BendPointUnderPointer(w, Link(w)) >= 0; }
    static bool OffBendPoint(CSchematicWnd& w)
    {
        const CLinkRef link = Link(w);
        return !link.IsEmpty() && BendPointUnderPointer(w, link) < 0;
    }
    static bool HasBendPoints(CSchematicWnd& w) { return !Link(w).GetBendPoints(1.0f).empty(); }
    static bool HasLink(CSchematicWnd& w) { return !Link(w).IsEmpty(); }

    // ----- The edit panel's wireless item
    static const CSubPanelRef& Item(const CSchematicWnd& w) { return w.m_editPanel.GetSelectedSubPanel(); }
    // Moves the item to the order; nothing for an order outside its
    // partners or the one it holds.
    static void MoveItemTo(CSchematicWnd& w, int order)
    {
        const CSubPanelRef& item = Item(w);
        if (!item.GetInput() || !item.GetOutput() || order < 0 || order > item.GetLastOrder()
            || order == int(item.GetOrder()))
            return;
        w.ExecuteAction(std::make_unique<CUndoWirelessOrder>(
            &w.m_modifier, CInstRef(item.GetInput()), CInstRef(item.GetOutput()), order));
    }
    static void ToLast(CSchematicWnd& w) { MoveItemTo(w, Item(w).GetLastOrder()); }
    static void ToFirst(CSchematicWnd& w) { MoveItemTo(w, 0); }
    static void Forward(CSchematicWnd& w) { MoveItemTo(w, int(Item(w).GetOrder()) + 1); }
    static void Backward(CSchematicWnd& w) { MoveItemTo(w, int(Item(w).GetOrder()) - 1); }
    static bool CanGoForward(CSchematicWnd& w)
    {
        const CSubPanelRef& item = Item(w);
        return item.GetInput() && item.GetOutput() && !item.IsLast();
    }
    static bool CanGoBackward(CSchematicWnd& w)
    {
        const CSubPanelRef& item = Item(w);
        return item.GetInput() && item.GetOutput() && !item.IsFirst();
    }

    static const Row kRows[];

    static const Row* Find(UINT id)
    {
        const Row* end = kRows + kRowCount;
        const Row* row = std::find_if(kRows, end, [id](const Row& r) { return r.id == id; });
        return row == end ? nullptr : row;
    }
    static constexpr size_t kRowCount = 8;
};

// clang-format off
const SchematicWndCommands::Row SchematicWndCommands::kRows[kRowCount] = {
    {kCmdDeleteLink,       DeleteLink,      HasLink},
    {kCmdRemoveBendPoint,  RemoveBendPoint, OnBendPoint},
    {kCmdStraightenLink,   StraightenLink,  HasBendPoints},
    {kCmdAddBendPoint,     AddBendPoint,    OffBendPoint},
    {kCmdWirelessLast,     ToLast,          CanGoForward},
    {kCmdWirelessFirst,    ToFirst,         CanGoBackward},
    {kCmdWirelessLater,    Forward,         CanGoForward},
    {kCmdWirelessEarlier,  Backward,        CanGoBackward},
};
// clang-format on

BOOL CSchematicWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    const SchematicWndCommands::Row* row = SchematicWndCommands::Find(nID);
    if (!row || (nCode != CN_COMMAND && nCode != CN_UPDATE_COMMAND_UI))
        return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    if (pHandlerInfo)
        return TRUE;
    if (nCode == CN_UPDATE_COMMAND_UI) {
        if (auto* ui = static_cast<CCmdUI*>(pExtra))
            ui->Enable(IsEditable() && row->enabled(*this));
    } else if (IsEditable()) {
        row->run(*this);
    }
    return TRUE;
}

void CSchematicWnd::OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu)
{
    CWnd::OnInitMenuPopup(popup, index, sysMenu);
    // The frame runs the other sub-menus' commands: their items stay as
    // they are.
    if (!sysMenu)
        CCmdUI::UpdateMenuItems(popup, this, FALSE);
}

bool CSchematicWnd::OpenPanelItemMenu(const CInstRef& pressed, CPoint point)
{
    if (!IsEditable() || !pressed.IsModule() || !m_modifier.IsSelected(pressed) || pressed.IsPanelLive())
        return false;
    const Gdiplus::Point view = ViewPoint(point);
    const float zoom = Zoom();
    m_editPanel.Attach(pressed);
    if (!m_editPanel.HitPanelFrame(view.X, view.Y, zoom))
        return false;
    m_editPanel.SelectSubPanelAt(view.X, view.Y, zoom);
    RepaintNow();
    OpenContextMenu(kWirelessItemMenu, point);
    return true;
}
