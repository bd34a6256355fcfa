// CSynth: the helpers of the schematic window that shows the engine's graph.
#include <algorithm>
#include <mutex>

#include "core/graph/InConnector.h"
#include "core/graph/SchematicViewBase.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "settings/AppSettings.h"
#include "engine/EngineNeighbours.h"
#include "engine/Synth.h"
#include "platform/gdiplus/Region.h"
#include "platform/win32/Locks.h"
#include "platform/window/Ui.h"
#include "platform/window/Wnd.h"

namespace {

using MutexLock = std::lock_guard<pf::RankedRecursiveMutex>;

// The "Navigator Updates" setting: 0 and 1 refresh the navigator with the
// schematic (0 all of it at once, 1 its current entry), 2 never.
constexpr int kNavigatorNever = 2;

// Gives null for a null inst as well as for one of another type, so callers test only the result.
CInstCustom* AsModule(CInstBase* inst)
{
    return dynamic_cast<CInstCustom*>(inst);
}

// A module's own zoom and view origin, as a module is shown in the window.
struct ModuleView {
    float zoom;
    int scrollX;
    int scrollY;
};

ModuleView ViewOf(const CInstCustom* module)
{
    float originX = 0.0f;
    float originY = 0.0f;
    module->GetViewOrigin(originX, originY);
    // The conversion to int cuts toward zero: an origin of 12.7 becomes 12, and -12.7 becomes -12.
    return {module->GetZoom(), int(originX), int(originY)};
}

} // namespace

// ===========================================================================
// Shown module
// ===========================================================================

void CSynth::AttachViewToModule(CWnd* view, float zoom, int scrollX, int scrollY)
{
    if (!m_pShownModule)
        return;
    MutexLock graph(pf::GraphMutex());
    // The module stays the shown one and gets no enter notice, unlike in EnterModule; it only
    // receives windows in this view. The view is remembered for the overloads that take none.
    m_pLastView = view;
    m_pShownModule->GetContent()->CreateInstWindows(view, zoom, scrollX, scrollY);
}

// The first half of a switch, called with the graph mutex held. m_pShownModule keeps its value
// until EnterModule replaces it, and the leave notice goes out while the component windows still
// exist.
void CSynth::LeaveShownModule()
{
    if (!m_pShownModule)
        return;
    m_pShownModule->ArrangeConnectors();
    m_pShownModule->GetContent()->NotifyLeaveView();
    m_pShownModule->GetContent()->DestroyInstWindows();
}

// The second half of a switch: module must not be null and the graph mutex must be held. The
// windows are created before the enter notice, the mirror image of LeaveShownModule.
void CSynth::EnterModule(CInstCustom* module, CWnd* view, float zoom, int scrollX, int scrollY)
{
    m_pShownModule = module;
    m_pLastView = view;
    module->GetContent()->CreateInstWindows(view, zoom, scrollX, scrollY);
    module->GetContent()->NotifyEnterView();
}

void CSynth::ShowModule(CInstModuleBase* module, CWnd* view, float zoom, int scrollX, int scrollY)
{
    // Tested before anything is left, so a module that cannot be shown leaves the current one in
    // place.
    CInstCustom* target = AsModule(module);
    if (!target)
        return;
    MutexLock graph(pf::GraphMutex());
    CInstCustom* previous = m_pShownModule;
    LeaveShownModule();
    // Going one level down adds the child's vertical origin, cut to an int: a memory of 40 and an
    // origin of 25.9 give 65.
    if (previous && target->GetParent() == previous) {
        float originX = 0.0f;
        float originY = 0.0f;
        target->GetViewOrigin(originX, originY);
        m_scrollMemory += int(originY);
    }
    // These cases come after the addition and override it: the root sets -1 and forgets the
    // component to return to, and the parent of that component sets 0.
    if (target == m_pRootModule) {
        m_pReturnTo = nullptr;
        m_scrollMemory = -1;
    } else if (m_pReturnTo && m_pReturnTo->GetParent() == target) {
        m_scrollMemory = 0;
    }
    EnterModule(target, view, zoom, scrollX, scrollY);
}

void CSynth::ShowModuleOf(CInstBase* component, CWnd* view, float zoom, int scrollX, int scrollY)
{
    CInstCustom* parent = component ? AsModule(component->GetParent()) : nullptr;
    if (!parent)
        return;
    MutexLock graph(pf::GraphMutex());
    LeaveShownModule();
    // Remembered so that a later ShowModule of this same parent resets m_scrollMemory to 0.
    m_pReturnTo = component;
    m_scrollMemory = 0;
    EnterModule(parent, view, zoom, scrollX, scrollY);
}

void CSynth::ShowModule(CInstModuleBase* module)
{
    if (CInstCustom* target = AsModule(module)) {
        // Uses the zoom and origin stored in the module itself, and the view that was used last.
        const ModuleView view = ViewOf(target);
        ShowModule(target, m_pLastView, view.zoom, view.scrollX, view.scrollY);
    }
}

void CSynth::ShowModuleOf(CInstBase* component)
{
    if (CInstCustom* parent = component ? AsModule(component->GetParent()) : nullptr) {
        const ModuleView view = ViewOf(parent);
        ShowModuleOf(component, m_pLastView, view.zoom, view.scrollX, view.scrollY);
    }
}

// ===========================================================================
// Repainting
// ===========================================================================

void CSynth::RefreshNavigatorIfAsked(bool asked)
{
    // Uses m_pSchematicWnd without a test, so callers must have checked that it is there.
    const int updates = GetAppSettings().m_navigatorUpdates;
    if (asked && updates < kNavigatorNever)
        m_pSchematicWnd->RefreshNavigator(updates == 0);
}

void CSynth::RepaintInst(CInstBase* component, bool refreshNavigator)
{
    if (!m_pSchematicWnd)
        return;
    MutexLock graph(pf::GraphMutex());
    // The connectors changed: their links move with them.
    m_pSchematicWnd->RepaintComponentEdges(component, true);
    RefreshNavigatorIfAsked(refreshNavigator);
}

void CSynth::Redraw(const Gdiplus::Rect* area)
{
    // Without an area the request stays at its defaults, which asks for the whole window.
    CRedrawRequest request;
    if (area) {
        request.areaOnly = true;
        request.area = *area;
    }
    Redraw(request);
}

// Lets PostRedrawNoLock drop a request that is already queued. All four fields count, so two
// requests for one component with different areas are both kept.
bool CRedrawRequest::operator==(const CRedrawRequest& other) const
{
    return component == other.component && areaOnly == other.areaOnly &&
           area.Equals(other.area) && refreshNavigator == other.refreshNavigator;
}

// A request takes one of three ways: off the GUI thread it is queued and posted, while redraws are
// being collected it is only noted, and otherwise it is painted at once.
void CSynth::Redraw(const CRedrawRequest& request)
{
    // Before the window layer runs there is no GUI thread to wait for.
    if (pf::ui::IsInitialised() && !pf::ui::IsGuiThread()) {
        MutexLock graph(pf::GraphMutex());
        PostRedrawNoLock(request);
        return;
    }
    // Comes before the tests below, so the dialog is invalidated even when the schematic window is
    // absent, hidden or suspended.
    if (m_pCustomDialog)
        m_pCustomDialog->InvalidateDialog();
    if (!m_pSchematicWnd || GetRedrawSuspension() != 0 || !m_pSchematicWnd->IsWindowVisible())
        return;
    MutexLock graph(pf::GraphMutex());
    if (AreRedrawsCollected()) {
        // Worked out before this request is noted, so the host is called once per batch. It stays
        // false until TakePendingRedraws has emptied both the list and the flag.
        const bool firstOfBatch = m_pendingRedraws.empty() && !m_bRedrawAllPending;
        // Only the area is kept here; a request for a whole component counts as a redraw of
        // everything.
        if (request.areaOnly)
            m_pendingRedraws.push_back(request.area);
        else
            m_bRedrawAllPending = 1;
        if (firstOfBatch && m_hostCallback)
            m_hostCallback(m_hostUser, 3, nullptr);
        return;
    }
    // The area is tested first because a request from RedrawRegion carries both an area and a
    // component.
    if (request.areaOnly)
        m_pSchematicWnd->RepaintComponentArea(request.component, request.area);
    else if (request.component)
        m_pSchematicWnd->RepaintComponent(request.component);
    else
        m_pSchematicWnd->RepaintNow();
    RefreshNavigatorIfAsked(request.refreshNavigator);
}

void CSynth::PostRedrawNoLock(const CRedrawRequest& request)
{
    // The caller holds the graph mutex, which guards the list. The first post to run takes the
    // whole list, and the later ones may find it empty.
    if (std::find(m_postedRedraws.begin(), m_postedRedraws.end(), request) == m_postedRedraws.end())
        m_postedRedraws.push_back(request);
    // One post per request: a post dropped unrun (the layer shut down)
    // leaves nothing that would hold back the next ones.
    pf::ui::PostToGuiThread([this, alive = m_alive] {
        // The post may run after the engine has gone, so the flag is tested through the lambda's
        // own copy before this is used.
        if (*alive)
            RunPostedRedraws();
    });
}

void CSynth::RunPostedRedraws()
{
    std::vector<CRedrawRequest> requests;
    {
        MutexLock graph(pf::GraphMutex());
        // Swapping empties the list under the mutex, and the painting then works on the local
        // copy. A request queued meanwhile waits for its own post.
        requests.swap(m_postedRedraws);
    }
    for (const CRedrawRequest& request : requests)
        Redraw(request);
}

void CSynth::OnInstDestroyed(CInstBase* inst)
{
    if (m_pMouseCaptureInst == inst)
        m_pMouseCaptureInst = nullptr;
    // A holder leaves the list as its drag ends; a holder being destroyed
    // has left it already.
    const std::vector<CDragHolderBase*> holders = m_dragHolders;
    // Loops over the copy, since a holder leaving m_dragHolders would invalidate an iteration over
    // the list itself.
    for (CDragHolderBase* holder : holders)
        if (holder->GetDragOwner() == inst)
            holder->AbandonDrag();
    if (m_pSchematicWnd)
        m_pSchematicWnd->OnComponentDestroyed(inst);
    // A request left in the queue would later hand Redraw a pointer to a destroyed component.
    m_postedRedraws.erase(std::remove_if(m_postedRedraws.begin(), m_postedRedraws.end(),
                                         [inst](const CRedrawRequest& request) {
                                             return request.component == inst;
                                         }),
                          m_postedRedraws.end());
    CSynthBase::OnInstDestroyed(inst);
}

void CSynth::RedrawRegion(CInstBase* component, const Gdiplus::Region& region)
{
    // The parent supplies the zoom and origin for the conversion below, so without a parent module
    // there is nothing to repaint.
    CInstCustom* module = component ? AsModule(component->GetParent()) : nullptr;
    if (!m_pSchematicWnd || !module)
        return;
    Gdiplus::RectF bounds;
    region.GetBounds(&bounds, nullptr);
    const float zoom = module->GetZoom();
    float originX = 0.0f;
    float originY = 0.0f;
    module->GetViewOrigin(originX, originY);
    // Turns the region's bounds, relative to the component, into window pixels. With grid x 10,
    // bounds x 4, width 20, zoom 2 and origin 5, left is (10 + 4) * 2 - 5 = 23 and right is 23 +
    // 40 + 2 = 65, so the area is 42 wide.
    const int left = int((float(component->GetGridX()) + bounds.X) * zoom - originX);
    const int top = int((float(component->GetGridY()) + bounds.Y) * zoom - originY);
    const int right = int(float(left) + bounds.Width * zoom + 2.0f);
    const int bottom = int(float(top) + bounds.Height * zoom + 2.0f);
    CRedrawRequest request;
    request.component = component;
    request.areaOnly = true;
    request.area = Gdiplus::Rect(left, top, right - left, bottom - top);
    request.refreshNavigator = true;
    Redraw(request);
}

void CSynth::CaptureMouse()
{
    if (m_pSchematicWnd)
        m_pSchematicWnd->CaptureMouse();
}

CWnd* CSynth::GetEditBoxParent() const
{
    // The alternative parent wins when set. Otherwise the cast below gives null when there is no
    // schematic window.
    if (m_pAltParentWnd)
        return m_pAltParentWnd;
    // The view is the window's other face (CSchematicWindowBase).
    return dynamic_cast<CWnd*>(m_pSchematicWnd);
}

void CSynth::EndMouseCapture()
{
    CInstBase* captured = m_pMouseCaptureInst;
    if (!captured)
        return;
    // Cleared before the calls below, so that if one of them leads back here it finds no capture
    // and returns.
    m_pMouseCaptureInst = nullptr;
    if (auto* holder = dynamic_cast<CDragHolderBase*>(captured))
        holder->AbandonDrag();
    if (CInConnector* input = captured->GetInput(0))
        input->ReleaseMouse(captured->NextCallId());
}

void CSynth::ReleaseMouse()
{
    if (m_pSchematicWnd)
        m_pSchematicWnd->ReleaseMouse();
}

void CSynth::TakePendingRedraws(std::vector<Gdiplus::Rect>& areas, bool& all)
{
    // Cleared before the swap, so that whatever the caller passed in does not end up in
    // m_pendingRedraws. With the list and the flag both reset, the next collected redraw starts a
    // new batch.
    areas.clear();
    areas.swap(m_pendingRedraws);
    all = m_bRedrawAllPending != 0;
    m_bRedrawAllPending = 0;
}
