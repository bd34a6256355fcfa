// CSchematicModifier's selection: the selected components of the shown
// module, in the order they were selected; finding components under the
// pointer, the selection's bounds and link sets, and the action panel.
#include "editor/operations/SchematicModifier.h"

#include <algorithm>

#include "core/graph/Link.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "editor/references/LinkRef.h"
#include "settings/AppSettings.h"
#include "platform/window/Ui.h"

using Gdiplus::RectF;

namespace {

// Widths and heights at or below this are no area (2^-23).
constexpr float kNoArea = 1.0f / 8388608.0f;

// Left and top edges inside, right and bottom edges outside.
bool Holds(const RectF& rect, float x, float y)
{
    // The open right and bottom edges keep neighbours apart: a point on the edge shared by two
    // action buttons belongs to the right-hand one.
    return rect.X <= x && x < rect.X + rect.Width && rect.Y <= y && y < rect.Y + rect.Height;
}

// The inner rectangle lies inside the outer one; edges may touch.
bool Encloses(const RectF& outer, const RectF& inner)
{
    return outer.X <= inner.X && outer.Y <= inner.Y && inner.GetRight() <= outer.GetRight()
        && inner.GetBottom() <= outer.GetBottom();
}

// The smallest rectangle holding both.
RectF Union(const RectF& a, const RectF& b)
{
    // An empty rectangle still counts as a point at its position, so RectF() would pull the result
    // to the origin; callers start from a real rectangle.
    const float left = std::min(a.X, b.X);
    const float top = std::min(a.Y, b.Y);
    return RectF(left, top, std::max(a.GetRight(), b.GetRight()) - left, std::max(a.GetBottom(), b.GetBottom()) - top);
}

} // namespace

bool CSchematicModifier::IsSelected(const CInstRef& ref) const
{
    return std::any_of(m_selection.begin(), m_selection.end(),
        [&](const CInstRef& selected) { return selected.m_pInst == ref.m_pInst; });
}

void CSchematicModifier::SetSelected(const CInstRef& ref, bool selected)
{
    // Asking first keeps a component from entering the list twice. Entries are added at the end
    // and removed without reordering the rest, so the list stays in order of selection, which
    // HitTestInst relies on.
    if (ref.IsEmpty() || selected == IsSelected(ref))
        return;
    if (selected) {
        m_selection.push_back(ref);
        return;
    }
    m_selection.erase(std::remove_if(m_selection.begin(), m_selection.end(),
                          [&](const CInstRef& entry) { return entry.m_pInst == ref.m_pInst; }),
        m_selection.end());
}

void CSchematicModifier::ClearSelection(bool notify)
{
    // The flag is set while TogglePanelView runs, so a paint during that call would be plain.
    // Afterwards it is false, whatever it was before. The list is emptied after the loop, which
    // still reads it.
    m_bPlainPaint = true;
    if (notify && GetAppSettings().m_bAutoCloseProperties) {
        for (const CInstRef& ref : m_selection)
            if (ref.IsShowingPropertiesGui() && !ref.GetModuleFlag())
                ref.TogglePanelView();
    }
    m_bPlainPaint = false;
    m_selection.clear();
}

void CSchematicModifier::ToggleSelected(const CInstRef& ref)
{
    SetSelected(ref, !IsSelected(ref));
}

void CSchematicModifier::SelectInsts(const std::vector<CInstRef>& list, bool toggle)
{
    // After the clearing, toggling selects what the list holds. The list must hold no duplicates,
    // since the second toggle would take the component out again, and must not be m_selection
    // itself, which the clearing empties.
    if (!toggle)
        ClearSelection(true);
    for (const CInstRef& ref : list)
        ToggleSelected(ref);
}

bool CSchematicModifier::SelectAt(int x, int y, bool toggle)
{
    CInstRef hit;
    // A miss leaves the selection as it was; the caller learns of it from the result.
    if (!HitTestInst(x, y, hit))
        return false;
    if (toggle) {
        ToggleSelected(hit);
        return true;
    }
    ClearSelection(true);
    SetSelected(hit, true);
    return true;
}

void CSchematicModifier::SelectInRect(int left, int top, int right, int bottom, bool enclose, bool toggle)
{
    const RectF rect(float(left), float(top), float(right - left), float(bottom - top));
    SelectInsts(FindInstsInRect(rect, enclose), toggle);
}

void CSchematicModifier::GetSelectedInsts(std::vector<CInstBase*>& list) const
{
    for (const CInstRef& ref : m_selection)
        list.push_back(ref.m_pInst);
}

// ===========================================================================
// Finding components
// ===========================================================================

bool CSchematicModifier::HitTestInst(int x, int y, CInstRef& hit) const
{
    if (!m_pSynth)
        return false;
    const float zoom = GetZoom();
    const bool exported = IsExportedBuild();
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    // In an exported build a component that is not a module is hit by its label alone, and one
    // without a caption just while Ctrl is down. Modules, and components in other builds, are hit
    // by their whole box.
    const auto hits = [&](const CInstRef& ref) {
        if (!exported || ref.IsModule())
            return Holds(ref.GetPixelRect(zoom), float(x), float(y));
        return (ctrl || !ref.GetCaption().IsEmpty()) && ref.HitLabel(x, y, zoom);
    };
    // Selected components are tried before the rest, the latest selected first, so where
    // components overlap a selected one wins over those around it.
    for (auto it = m_selection.rbegin(); it != m_selection.rend(); ++it)
        if (hits(*it)) {
            hit = *it;
            return true;
        }
    const CInstCustom* shown = ShownModule();
    // Backwards, so of two overlapping components the later one in the module is found. Without a
    // shown module the loop starts at -1 and does not run.
    for (int i = shown ? shown->GetContentSize() - 1 : -1; i >= 0; --i) {
        const CInstRef ref(shown->GetContentInst(i));
        if (hits(ref)) {
            hit = ref;
            return true;
        }
    }
    return false;
}

std::vector<CInstRef> CSchematicModifier::FindInstsInRect(const RectF& rect, bool contained) const
{
    std::vector<CInstRef> found;
    const CInstCustom* shown = ShownModule();
    const float zoom = GetZoom();
    for (int i = 0; shown && i < shown->GetContentSize(); ++i) {
        const CInstRef ref(shown->GetContentInst(i));
        const RectF box = ref.GetPixelRect(zoom);
        if (contained ? Encloses(rect, box) : RectsIntersect(rect, box))
            found.push_back(ref);
    }
    return found;
}

// ===========================================================================
// Questions
// ===========================================================================

bool CSchematicModifier::AnySelectedIsModule() const
{
    return std::any_of(m_selection.begin(), m_selection.end(), [](const CInstRef& ref) { return ref.IsModule(); });
}

bool CSchematicModifier::AllSelectedAreModules() const
{
    // True for an empty selection too, as std::all_of is; a caller that needs a module must also
    // check that something is selected.
    return std::all_of(m_selection.begin(), m_selection.end(), [](const CInstRef& ref) { return ref.IsModule(); });
}

bool CSchematicModifier::AnySelectedHasFrontPanelGui() const
{
    return std::any_of(
        m_selection.begin(), m_selection.end(), [](const CInstRef& ref) { return ref.HasFrontPanelGui(); });
}

bool CSchematicModifier::AnySelectedHasPanel() const
{
    return std::any_of(m_selection.begin(), m_selection.end(), [](const CInstRef& ref) { return ref.HasPanel(); });
}

bool CSchematicModifier::AnySelectedHasLivePanel() const
{
    return std::any_of(m_selection.begin(), m_selection.end(),
        [](const CInstRef& ref) { return ref.HasPanel() && ref.IsPanelLive(); });
}

bool CSchematicModifier::AnySelectedShownInParent() const
{
    return std::any_of(
        m_selection.begin(), m_selection.end(), [](const CInstRef& ref) { return ref.IsShownInParent(); });
}

bool CSchematicModifier::IsSingleShowingProperties() const
{
    return m_selection.size() == 1 && m_selection.front().IsShowingPropertiesGui();
}

// ===========================================================================
// Bounds
// ===========================================================================

RectF CSchematicModifier::GetInstsBounds(const std::vector<CInstRef>& list, bool withLinks, bool withCaptions) const
{
    if (list.empty())
        return RectF();
    const float zoom = GetZoom();
    // Starts from the first box, since an empty rectangle would draw the origin in. The loop
    // visits the first component again for the sake of its caption.
    RectF bounds = list.front().GetPixelRect(zoom);
    for (const CInstRef& ref : list) {
        bounds = Union(bounds, ref.GetPixelRect(zoom));
        if (withCaptions && !ref.GetCaption().IsEmpty())
            bounds = Union(bounds, ref.GetLabelRect(zoom));
    }
    if (withLinks)
        for (CLink* link : CInstRef::CollectInnerLinks(list))
            bounds = Union(bounds, CLinkRef(link).GetBounds(zoom));
    return bounds;
}

RectF CSchematicModifier::GetSelectionExtent(bool withLinks) const
{
    // Captions stay out, because the dashed frame and the action buttons are placed by this
    // rectangle. Painting and HitActionButton both ask for it with links included and must go on
    // agreeing, or clicks would land beside the drawn buttons.
    return GetInstsBounds(m_selection, withLinks, false);
}

RectF CSchematicModifier::GetSelectionBounds(bool withLinks) const
{
    if (m_selection.empty())
        return RectF();
    const float zoom = GetZoom();
    RectF bounds = GetInstsBounds(m_selection, true, true);
    // The panel is drawn at the bottom of the extent, but its room is reserved below the captions,
    // which can reach lower. The union covers both places.
    RectF panel = GetActionPanelRect(GetSelectionExtent(true).X, bounds.GetBottom());
    panel.Height += 1.0f;
    bounds = Union(bounds, panel);
    if (withLinks)
        for (CLink* link : GetSelectionLinks())
            bounds = Union(bounds, CLinkRef(link).GetBounds(zoom));
    // The margin is uneven: at zoom 8 it adds 2 on the left and top, 6 on the right and 4 at the
    // bottom.
    return RectF(bounds.X - zoom / 4.0f, bounds.Y - zoom / 4.0f, bounds.Width + zoom,
        bounds.Height + 0.75f * zoom);
}

// ===========================================================================
// Link sets
// ===========================================================================

std::vector<CLink*> CSchematicModifier::GetLinks(const std::vector<CInstRef>& list) const
{
    // A link between two listed components can be reported by both, so the search keeps it to one
    // entry. Links stand in the order they were first met.
    std::vector<CLink*> links;
    for (const CInstRef& ref : list)
        for (CLink* link : ref.CollectLinks(true, true))
            if (std::find(links.begin(), links.end(), link) == links.end())
                links.push_back(link);
    return links;
}

std::vector<CLink*> CSchematicModifier::GetShownModuleLinks() const
{
    const CInstCustom* shown = ShownModule();
    return shown ? shown->GetContent()->GetLinks() : std::vector<CLink*>();
}

// ===========================================================================
// Selection action panel
// ===========================================================================

std::vector<short> CSchematicModifier::GetValidActions() const
{
    const size_t count = m_selection.size();
    // With none or several selected this is an empty ref. The rows test singleModule before asking
    // it more, so those further questions reach it only when it is a module.
    const CInstRef single = count == 1 ? m_selection.front() : CInstRef();
    const bool singleModule = single.IsModule();
    const bool exporter = pf::HasModuleExporter();
    // In panel order: an action's button stands where its row does.
    const struct {
        Action id;
        bool offered;
    } rows[] = {
        {kDelete, true},
        {kSetName, count == 1},
        {kMoveIntoModule, singleModule},
        {kMakeModule, count >= 1},
        {kLinkSelected, count >= 2},
        {kAddToToolbox, AnySelectedIsModule()},
        {kProperties, singleModule && single.CanTogglePropertiesGraph()},
        {kToggleFrontPanel, singleModule && single.CanToggleFrontPanelGraph()},
        {kToggleMinimize, count == 1 && AnySelectedHasFrontPanelGui()},
        {kToggleShowInParent, AnySelectedHasFrontPanelGui()},
        {kToggleEditPanel, AnySelectedHasPanel()},
        {kCreateVst, singleModule && exporter && single.IsAudioMidiOnly()},
        {kCreateStandalone, singleModule && exporter},
    };
    std::vector<short> actions;
    // Delete is offered unconditionally, so the result is not empty even without a selection. One
    // component that is no module and has no panels gives Delete, Set Name and Make Module, so
    // button 2 is then Make Module.
    for (const auto& row : rows)
        if (row.offered)
            actions.push_back(row.id);
    return actions;
}

int CSchematicModifier::GetValidAction(int index) const
{
    const std::vector<short> actions = GetValidActions();
    // Looks up the same list the buttons are painted from, so an index from HitActionButton leads
    // to the action shown there. Its -1 for a miss comes out as -1 here.
    return index >= 0 && index < int(actions.size()) ? actions[size_t(index)] : -1;
}

CString CSchematicModifier::GetActionName(int id)
{
    static const struct {
        int id;
        const char* name;
    } kNames[] = {
        {kDelete, "Delete"},
        {kSetName, "Set Name"},
        {kMoveIntoModule, "Move Into Module"},
        {kMakeModule, "Make Module"},
        {kLinkSelected, "Link Selected"},
        {kAddToToolbox, "Add to Toolbox"},
        {kToggleEditPanel, "Toggle Edit Panel"},
        {kToggleShowInParent, "Toggle Show in Parent"},
        {kProperties, "Properties"},
        {kCreateVst, "Create VST/VSTi"},
        {kToggleFrontPanel, "Toggle Front Panel"},
        {kToggleMinimize, "Toggle Minimize"},
        {kCreateStandalone, "Create Standalone"},
    };
    for (const auto& row : kNames)
        if (row.id == id)
            return row.name;
    return CString();
}

RectF CSchematicModifier::GetActionButtonRect(const RectF& bounds, int index) const
{
    const float zoom = GetZoom();
    // Buttons stand side by side from half a zoom in, one unit below the bounds. At zoom 10, with
    // bounds starting at 100 and a bottom of 200, button 2 is at 145, 201 and 20 wide.
    return RectF(bounds.X + zoom / 2.0f + 2.0f * zoom * float(index), bounds.GetBottom() + 1.0f, 2.0f * zoom,
        2.0f * zoom);
}

RectF CSchematicModifier::GetSelectionButtonRect(int index) const
{
    return GetActionButtonRect(GetSelectionExtent(true), index);
}

RectF CSchematicModifier::GetActionButtonBox(const RectF& square, float zoom)
{
    // The inset is at least 1, and a square too small for it gives a box of size zero rather than
    // a negative one; DrawActionPanel then skips the outline.
    const float inset = std::max(1.0f, kButtonInset * zoom);
    return RectF(square.X + inset, square.Y + inset, std::max(0.0f, square.Width - 2.0f * inset),
        std::max(0.0f, square.Height - 2.0f * inset));
}

RectF CSchematicModifier::GetActionPanelRect(float x, float y) const
{
    const float zoom = GetZoom();
    // One zoom wider than DrawActionPanel paints: three actions at zoom 10 reserve 85 for a panel
    // of 75.
    return RectF(x, y, zoom * (2.0f * float(GetActionCount()) + 2.5f), 2.0f * (zoom + 1.0f));
}

int CSchematicModifier::HitActionButton(float x, float y) const
{
    const RectF extent = GetSelectionExtent(true);
    // An empty selection has an empty extent. Delete would still be offered for it, so without
    // this test its button could be hit near the origin.
    if (extent.Width <= kNoArea || extent.Height <= kNoArea)
        return -1;
    const int count = GetActionCount();
    for (int i = 0; i < count; ++i)
        if (Holds(GetActionButtonRect(extent, i), x, y))
            return i;
    return -1;
}
