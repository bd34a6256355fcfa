/*
 * Keeps one schematic window in step with the engine's shown module: its zoom, its scroll origin
 * and the path of modules leading to it. Zoom and origin are stored on the shown module itself, so
 * each getter and conversion reads them afresh and follows a module change without any copying.
 * Navigation first lets the engine switch modules, then brings the path, the selection and the
 * optional strip into line. With a strip attached the path may run past the shown module as
 * forward history; without one it is rebuilt from the parent chain. Hot keys, path, selection and
 * previous module hold references that the destruction hook must clear.
 */
#include "editor/operations/SchematicModifier.h"

#include <algorithm>

#include "core/graph/InConnector.h"
#include "core/graph/InstBase.h"
#include "core/module/InstCustom.h"
#include "editor/window/EditorWindowHelpers.h"
#include "editor/tools/SchematicNavigator.h"
#include "editor/window/SchematicWnd.h"
#include "settings/AppSettings.h"
#include "settings/ProductFlags.h"
#include "engine/Synth.h"

using Gdiplus::PointF;
using Gdiplus::RectF;

// A module's stored zoom is read within the range the editor shows.
static_assert(CSchematicModifier::kMaxZoom == CInstCustom::kMaxZoom);

namespace {

// VK_F1 is 112: F1 counts as hot key 1.
constexpr int kHotKeyBase = 111;

// Identity is the address alone, so two references made separately for one component match, and
// two null references match as well.
bool SameInst(const CInstRef& a, const CInstRef& b)
{
    return a.m_pInst == b.m_pInst;
}

// Null for anything that is not a module, so callers test the result instead of the kind of
// reference.
CInstCustom* AsModule(const CInstRef& ref)
{
    return ref.IsModule() ? dynamic_cast<CInstCustom*>(ref.m_pInst) : nullptr;
}

float ClampZoom(float zoom)
{
    // A NaN takes the lower end too: the comparisons below it all fail.
    if (!(zoom > CSchematicModifier::kMinZoom))
        return CSchematicModifier::kMinZoom;
    // With the limits 1 and 200, a zoom of 0.2 becomes 1, 350 becomes 200 and 20 stays as it is.
    return std::min(zoom, CSchematicModifier::kMaxZoom);
}

} // namespace

CSchematicModifier::CSchematicModifier(CSchematicWnd* window) : m_pWnd(window)
{ }

// The strip and the control hold a pointer back to this object, so both must drop it before the
// object goes.
CSchematicModifier::~CSchematicModifier()
{
    if (m_pNavigator)
        m_pNavigator->ForgetModifier(this);
    if (m_pZoomControl)
        m_pZoomControl->ForgetModifier(this);
}

// ===========================================================================
// Attachments
// ===========================================================================

void CSchematicModifier::AttachSynth(CSynth* engine)
{
    m_pSynth = engine;
    // Must follow the assignment, because the rebuild asks the new engine for its shown module.
    // After detaching with null the path is empty and the strip receives an empty list.
    UpdateModulePath();
}

void CSchematicModifier::AttachNavigator(CSchematicNavigator* strip)
{
    if (strip == m_pNavigator)
        return;
    if (m_pNavigator)
        m_pNavigator->ForgetModifier(this);
    m_pNavigator = strip;
    if (!strip)
        return;
    strip->AttachModifier(this);
    std::vector<CInstCustom*> modules;
    for (const CInstRef& ref : m_modulePath)
        modules.push_back(AsModule(ref));
    // The path is passed on as it stands, not rebuilt, so forward entries kept from an earlier
    // strip survive. A shown module that is absent from the path gives -1, which is raised to 0.
    strip->SetPath(modules, std::max(0, PathIndexOf(GetShownModule())));
}

void CSchematicModifier::AttachZoomControl(CZoomControl* control)
{
    if (control == m_pZoomControl)
        return;
    if (m_pZoomControl)
        m_pZoomControl->ForgetModifier(this);
    m_pZoomControl = control;
    if (!control)
        return;
    // The control learns its modifier before it gets the range and the current zoom. That zoom is
    // 0, below the range, while no module is shown.
    control->Attach(this);
    control->SetRange(GetZoom(), kMinZoom, kMaxZoom, kZoomStep);
}

void CSchematicModifier::ForgetNavigator(const CSchematicNavigator* strip)
{
    if (m_pNavigator == strip)
        m_pNavigator = nullptr;
}

void CSchematicModifier::ForgetZoomControl(const CZoomControl* control)
{
    if (m_pZoomControl == control)
        m_pZoomControl = nullptr;
}

void CSchematicModifier::RefreshNavigator(bool immediate)
{
    // Refresh takes the opposite sense: true limits it to the current entry, so an immediate
    // refresh passes false.
    if (m_pNavigator)
        m_pNavigator->Refresh(!immediate);
}

void CSchematicModifier::RepaintViews(const CWnd* except)
{
    // The exception lets a view that has already painted itself ask for the other one only.
    if (m_pWnd && m_pWnd != except)
        m_pWnd->RepaintNow();
    if (m_pNavigator && m_pNavigator != except)
        m_pNavigator->Refresh(false);
}

void CSchematicModifier::UpdateZoomControl()
{
    if (m_pZoomControl)
        m_pZoomControl->SetValue(GetZoom());
}

// ===========================================================================
// Scale and scroll
// ===========================================================================

CInstRef CSchematicModifier::GetShownModule() const
{
    return CInstRef(m_pSynth ? m_pSynth->GetShownModule() : nullptr);
}

CInstCustom* CSchematicModifier::ShownModule() const
{
    return AsModule(GetShownModule());
}

float CSchematicModifier::GetZoom() const
{
    return GetShownModule().GetZoom();
}

void CSchematicModifier::SetZoom(float zoom)
{
    GetShownModule().SetZoom(ClampZoom(zoom));
}

PointF CSchematicModifier::GetViewOrigin() const
{
    return GetShownModule().GetViewOrigin();
}

void CSchematicModifier::SetViewOrigin(float x, float y)
{
    GetShownModule().SetViewOrigin(x, y);
}

CPoint CSchematicModifier::RoundedOrigin() const
{
    return RoundPoint(GetViewOrigin());
}

void CSchematicModifier::ChangeZoom(float zoom, bool updateControl)
{
    if (!ShownModule())
        return;
    // The old zoom must be read before SetZoom overwrites it, since the window needs both values
    // to keep its centre. The new one is read back through GetZoom because the request may have
    // been clamped.
    const float oldZoom = GetZoom();
    SetZoom(zoom);
    if (m_pWnd) {
        if (oldZoom >= GetAppSettings().m_defaultZoom)
            m_pWnd->ZoomKeepingCentre(oldZoom, GetZoom());
        else
            m_pWnd->RepaintNow();
    }
    RefreshNavigator(false);
    if (updateControl)
        UpdateZoomControl();
}

void CSchematicModifier::ResetZoom()
{
    if (!ShownModule())
        return;
    // Only the module, the zoom control and the strip are updated here; the window is not asked to
    // repaint.
    SetZoom(GetAppSettings().m_defaultZoom);
    SetViewOrigin(0.0f, 0.0f);
    UpdateZoomControl();
    RefreshNavigator(false);
}

void CSchematicModifier::ZoomAt(float originX, float originY, float zoom)
{
    if (!ShownModule())
        return;
    // The origin is in view pixels and so belongs to one particular zoom; both have to change
    // together. The window is not asked to repaint here.
    SetZoom(zoom);
    SetViewOrigin(originX, originY);
    UpdateZoomControl();
    RefreshNavigator(false);
}

void CSchematicModifier::ScrollBy(float dx, float dy)
{
    const PointF origin = GetViewOrigin();
    // Only the near edges are limited: from an origin of 30, a move by -50 gives 0, while a large
    // positive move is not cut off here.
    SetViewOrigin(std::max(0.0f, origin.X + dx), std::max(0.0f, origin.Y + dy));
}

void CSchematicModifier::PlaceComponentWindows()
{
    if (!m_pSynth)
        return;
    const CPoint origin = RoundedOrigin();
    m_pSynth->AttachViewToModule(m_pWnd, GetZoom(), origin.x, origin.y);
}

// ===========================================================================
// Conversions
// ===========================================================================

PointF CSchematicModifier::ViewToClient(const PointF& view) const
{
    const PointF origin = GetViewOrigin();
    return PointF(view.X - origin.X, view.Y - origin.Y);
}

RectF CSchematicModifier::ViewToClientRect(const RectF& view) const
{
    const PointF origin = GetViewOrigin();
    return RectF(view.X - origin.X, view.Y - origin.Y, view.Width, view.Height);
}

PointF CSchematicModifier::ClientToView(const PointF& client) const
{
    const PointF origin = GetViewOrigin();
    return PointF(client.X + origin.X, client.Y + origin.Y);
}

PointF CSchematicModifier::ClientToViewInt(int x, int y) const
{
    return ClientToView(PointF(float(x), float(y)));
}

RectF CSchematicModifier::ClientRectToView(const CRect& client) const
{
    const PointF origin = GetViewOrigin();
    return RectF(float(client.left) + origin.X, float(client.top) + origin.Y, float(client.Width()),
        float(client.Height()));
}

PointF CSchematicModifier::ClientToGrid(const PointF& client) const
{
    // The origin is added before dividing because it is in view pixels. With zoom 20 and origin
    // (40, 0), client (60, 30) is view (100, 30) and grid (5, 1.5). The zero test covers the state
    // without a shown module, where the division would fail.
    const float zoom = GetZoom();
    if (zoom <= 0.0f)
        return PointF();
    const PointF view = ClientToView(client);
    return PointF(view.X / zoom, view.Y / zoom);
}

PointF CSchematicModifier::GridToClient(const PointF& grid) const
{
    // The inverse order of ClientToGrid: scale first, then subtract the origin. Grid (5, 1.5) at
    // zoom 20 and origin (40, 0) gives client (60, 30) again.
    const float zoom = GetZoom();
    return ViewToClient(PointF(grid.X * zoom, grid.Y * zoom));
}

RectF CSchematicModifier::GetVisibleGridRect() const
{
    const float zoom = GetZoom();
    if (zoom <= 0.0f || !m_pWnd)
        return RectF();
    CRect client;
    m_pWnd->GetClientRect(&client);
    const RectF view = ClientRectToView(client);
    return RectF(view.X / zoom, view.Y / zoom, view.Width / zoom, view.Height / zoom);
}

bool CSchematicModifier::RectsIntersect(const RectF& a, const RectF& b)
{
    // Rectangles that merely share an edge do not intersect: one from 0 to 10 and one from 10 to
    // 20 give false. A rectangle without area still counts when it lies strictly inside the other.
    return a.X < b.X + b.Width && b.X < a.X + a.Width && a.Y < b.Y + b.Height && b.Y < a.Y + a.Height;
}

RectF CSchematicModifier::ToRectF(const CRect& rect)
{
    return RectF(float(rect.left), float(rect.top), float(rect.Width()), float(rect.Height()));
}

PointF CSchematicModifier::CentreOf(const RectF& rect)
{
    return PointF(rect.X + rect.Width / 2.0f, rect.Y + rect.Height / 2.0f);
}

CPoint CSchematicModifier::RoundPoint(const PointF& point)
{
    // 12.4 gives 12 and 12.5 gives 13. The cast truncates toward zero, so this is rounding half up
    // for coordinates from -0.5 upward.
    return CPoint(int(point.X + 0.5f), int(point.Y + 0.5f));
}

CRect CSchematicModifier::RoundRect(const RectF& rect)
{
    // The edges are rounded, not the size, so rectangles that share an edge still share it
    // afterwards. The width can vary with position: 1.2 wide at 0.4 spans 0 to 2, at 0.6 it spans
    // 1 to 2.
    return CRect(int(rect.X + 0.5f), int(rect.Y + 0.5f), int(rect.X + rect.Width + 0.5f),
        int(rect.Y + rect.Height + 0.5f));
}

bool CSchematicModifier::SameRect(const RectF& a, const RectF& b)
{
    // Exact comparison without tolerance: it detects an unchanged rectangle, not two that were
    // computed differently and nearly agree.
    return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height;
}

CPoint CSchematicModifier::CentreOf(const CRect& rect)
{
    return CPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

// ===========================================================================
// Queries and forwarding
// ===========================================================================

bool CSchematicModifier::IsExportedBuild() const
{
    return m_pSynth && g_bExportedProduct;
}

bool CSchematicModifier::HasPcKeyboardMidi() const
{
    return m_pSynth && m_pSynth->HasPcKeyboardMidi();
}

void CSchematicModifier::TogglePcKeyboardMidi()
{
    if (m_pSynth)
        m_pSynth->TogglePcKeyboardMidi();
}

// The window calls this after updating its own hovers for the key; without an engine the key is
// dropped.
void CSchematicModifier::ForwardKeyDown(UINT key, UINT repeatCount, UINT flags)
{
    if (m_pSynth)
        m_pSynth->OnKeyDown(key, repeatCount, flags);
}

// Key-ups arrive here only while the window has the focus. For keys still held when it loses the
// focus, the window has the engine release them instead.
void CSchematicModifier::ForwardKeyUp(UINT key, UINT repeatCount, UINT flags)
{
    if (m_pSynth)
        m_pSynth->OnKeyUp(key, repeatCount, flags);
}

void CSchematicModifier::ReleaseMouseCapture()
{
    if (m_pSynth)
        m_pSynth->EndMouseCapture();
}

// ===========================================================================
// Module navigation
// ===========================================================================

int CSchematicModifier::PathIndexOf(const CInstRef& module) const
{
    for (size_t i = 0; i < m_modulePath.size(); ++i)
        if (SameInst(m_modulePath[i], module))
            return int(i);
    return -1;
}

void CSchematicModifier::RebuildPath()
{
    m_modulePath.clear();
    // The walk goes upward from the shown module, and each parent is put in front, so the root
    // ends at index 0 and the shown module last.
    for (CInstBase* module = m_pSynth ? m_pSynth->GetShownModule() : nullptr; module;
         module = module->GetParent())
        m_modulePath.insert(m_modulePath.begin(), CInstRef(module));
}

void CSchematicModifier::FollowPathWithoutStrip()
{
    // With a strip attached the path must stay untouched here, or the forward entries below the
    // shown module would be lost.
    if (!m_pNavigator)
        RebuildPath();
}

void CSchematicModifier::UpdateModulePath()
{
    RebuildPath();
    if (!m_pNavigator)
        return;
    std::vector<CInstCustom*> modules;
    for (const CInstRef& ref : m_modulePath)
        modules.push_back(AsModule(ref));
    // After a rebuild the shown module is the last entry, which makes it the current one; an empty
    // path gives -1, raised to 0.
    m_pNavigator->SetPath(modules, std::max(0, int(modules.size()) - 1));
}

void CSchematicModifier::EngineShowModule(CInstCustom* module)
{
    // Zoom and origin are read while the old module is still shown, so they describe the module
    // being left. The engine is used unchecked: callers make sure that there is one.
    const CPoint origin = RoundedOrigin();
    m_pSynth->ShowModule(module, m_pWnd, GetZoom(), origin.x, origin.y);
}

void CSchematicModifier::ShowModule(const CInstRef& module)
{
    CInstCustom* target = AsModule(module);
    // The shown module is a legitimate argument: GoToModuleHotKey passes it when no earlier module
    // is known, and nothing may change then.
    if (!m_pSynth || !target || SameInst(module, GetShownModule()))
        return;
    EngineShowModule(target);
    const int index = PathIndexOf(module);
    // A module on the path only moves the strip's current entry, so the entries after it remain as
    // forward history. Otherwise, or without a strip, the path is rebuilt and ends at the module
    // now shown.
    if (m_pNavigator && index >= 0)
        m_pNavigator->SetCurrent(index, true);
    else
        UpdateModulePath();
    m_selection.clear();
    if (m_pWnd)
        m_pWnd->RepaintNow();
}

bool CSchematicModifier::ShowParentModule()
{
    // Kept in a local because the engine names the parent as shown once the switch is made, and
    // the module left must still be selected. Without an engine this is null, and so is the
    // parent.
    CInstCustom* shown = ShownModule();
    CInstCustom* parent = shown ? dynamic_cast<CInstCustom*>(shown->GetParent()) : nullptr;
    if (!parent)
        return false;
    EngineShowModule(parent);
    ClearSelection(false);
    SetSelected(CInstRef(shown), true);
    if (m_pNavigator)
        m_pNavigator->Back(true);
    FollowPathWithoutStrip();
    return true;
}

bool CSchematicModifier::ShowInside(const CInstRef& ref)
{
    if (!m_pSynth)
        return false;
    // Taken before the engine switches, for the same reason as in EngineShowModule: afterwards
    // these getters answer for the module entered.
    const CPoint origin = RoundedOrigin();
    if (!ref.ShowInside(m_pWnd, GetZoom(), origin.x, origin.y))
        return false;
    ClearSelection(false);
    // The engine placed the new module's windows for the zoom and origin
    // of the module left: they go where its own view puts them.
    PlaceComponentWindows();
    if (!m_pNavigator) {
        RebuildPath();
        return true;
    }
    // The module entered is asked from the engine instead of taken from ref, which may be a
    // component that only leads to a module. The strip decides whether its forward entries
    // survive, so the path is then copied from it.
    m_pNavigator->PushModule(ShownModule(), true);
    m_modulePath.clear();
    for (CInstCustom* module : m_pNavigator->GetItems())
        m_modulePath.push_back(CInstRef(module));
    // With the path Root, A, B, entering A from Root makes entry 1 current and selects B, the
    // module visited there before.
    const size_t next = size_t(m_pNavigator->GetCurrent()) + 1;
    if (next < m_modulePath.size())
        SetSelected(m_modulePath[next], true);
    return true;
}

void CSchematicModifier::ShowPathItem(int index)
{
    if (!m_pNavigator || !m_pSynth || index < 0 || index >= int(m_modulePath.size()))
        return;
    CInstCustom* module = AsModule(m_modulePath[size_t(index)]);
    if (!module)
        return;
    // The path and the strip's current entry are left alone here; ShowPathItemClamped is the
    // variant that also moves the strip.
    EngineShowModule(module);
    ClearSelection(true);
    const size_t next = size_t(index) + 1;
    if (next < m_modulePath.size() && !IsSelected(m_modulePath[next]))
        SetSelected(m_modulePath[next], true);
    if (m_pWnd) {
        m_pWnd->RepaintNow();
        m_pWnd->RedrawToolbox();
    }
    UpdateZoomControl();
}

void CSchematicModifier::ShowPathItemClamped(int index)
{
    const int last = int(m_modulePath.size()) - 1;
    // Only the upper end is clamped: in a path of three, 9 becomes 2, but a negative index is
    // refused. An empty path gives -1 and is refused too.
    index = std::min(index, last);
    if (index < 0 || !m_pNavigator)
        return;
    ShowPathItem(index);
    m_pNavigator->SetCurrent(index, true);
}

bool CSchematicModifier::ShowNextPathItem()
{
    return m_pNavigator && m_pNavigator->Forward();
}

// ===========================================================================
// Function-key hot keys
// ===========================================================================

std::map<int, CInstRef>::const_iterator CSchematicModifier::FindHotKey(const CInstRef& module) const
{
    // A linear search by value; the map is ordered by key code, so the lowest key wins.
    return std::find_if(m_moduleHotKeys.begin(), m_moduleHotKeys.end(),
        [&](const std::pair<const int, CInstRef>& binding) { return SameInst(binding.second, module); });
}

void CSchematicModifier::SetModuleHotKey(int key)
{
    const CInstRef shown = GetShownModule();
    if (shown.IsEmpty())
        return;
    const auto bound = m_moduleHotKeys.find(key);
    // Must be decided before the erase below, which invalidates the iterator and removes the
    // reference being compared.
    const bool unbinding = bound != m_moduleHotKeys.end() && SameInst(bound->second, shown);
    if (bound != m_moduleHotKeys.end())
        m_moduleHotKeys.erase(bound);
    if (!unbinding) {
        // Keeps each module on one key at most. With A on F5 and B on F7, pressing F5 while B is
        // shown leaves A without a key, frees F7 and puts B on F5.
        const auto other = FindHotKey(shown);
        if (other != m_moduleHotKeys.end())
            m_moduleHotKeys.erase(other);
        m_moduleHotKeys[key] = CInstRef(shown.m_pInst);
    }
    // Also after unbinding: the strip labels the module with its key.
    RefreshNavigator(true);
}

void CSchematicModifier::GoToModuleHotKey(int key)
{
    const auto bound = m_moduleHotKeys.find(key);
    if (bound == m_moduleHotKeys.end())
        return;
    const CInstRef shown = GetShownModule();
    CInstRef target = bound->second;
    // This makes the key a toggle. With F5 on B and A shown, the first press shows B and remembers
    // A; the second goes back to A and remembers B; the third shows B again.
    if (SameInst(target, shown) && !m_previousModule.IsEmpty())
        target = m_previousModule;
    // Recorded before the switch, since the engine reports the target as shown afterwards, and
    // after the test above, which needs the old value.
    m_previousModule = CInstRef(shown.m_pInst);
    ShowModule(target);
}

void CSchematicModifier::RemoveModuleHotKey(const CInstRef& module)
{
    // Removing one binding is enough, because SetModuleHotKey never leaves a module on two keys.
    const auto bound = FindHotKey(module);
    if (bound != m_moduleHotKeys.end())
        m_moduleHotKeys.erase(bound);
    RefreshNavigator(true);
}

int CSchematicModifier::GetModuleHotKeyNumber(const CInstRef& module) const
{
    const auto bound = FindHotKey(module);
    // VK_F5 is 116 and gives 5. As the F keys start at 1, 0 is free to mean unbound.
    return bound == m_moduleHotKeys.end() ? 0 : bound->first - kHotKeyBase;
}

// ===========================================================================
// Destruction hook
// ===========================================================================

void CSchematicModifier::OnComponentDestroyed(CInstBase* component)
{
    const CInstRef gone(component);
    // Erasing invalidates the iterator, so the loop goes on from the one that erase returns.
    for (auto it = m_moduleHotKeys.begin(); it != m_moduleHotKeys.end();)
        it = SameInst(it->second, gone) ? m_moduleHotKeys.erase(it) : std::next(it);
    if (SameInst(m_previousModule, gone))
        m_previousModule = CInstRef();
    // The entries after a module lie inside it.
    const int index = PathIndexOf(gone);
    // With the path Root, A, B, C, the loss of A leaves only Root.
    if (index >= 0)
        m_modulePath.erase(m_modulePath.begin() + index, m_modulePath.end());
    m_selection.erase(std::remove_if(m_selection.begin(), m_selection.end(),
                          [&](const CInstRef& ref) { return SameInst(ref, gone); }),
        m_selection.end());
    // The strip keeps a list of its own, so it has to be told separately, even when the path here
    // did not hold the component.
    if (m_pNavigator)
        m_pNavigator->OnModuleDestroyed(component);
}
