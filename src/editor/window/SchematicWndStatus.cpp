// CSchematicWnd explaining itself while the pointer moves: the status
// texts, the command hints, the action panel's hover and its buttons' runs,
// and the tooltips and hover marks of components, links and name labels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/graph/Link.h"
#include "core/module/InstCustom.h"
#include "editor/window/SchematicWnd.h"
#include "editor/tools/Toolbox.h"
#include "editor/undo/UndoInstActions.h"
#include "editor/undo/UndoPanelActions.h"
#include "platform/window/Ui.h"

namespace {

// The hint of each command the editor names: the status text, then after a
// line break the command's short name.
const struct {
    UINT id;
    const char* text;
} kCommandHints[] = {
    {CSchematicWnd::kIdleMessageId, "Ready"},
    {32771, "Export the selected module as a stand-alone program\nCreate Standalone"},
    {32781, "Delete the selected components\nDelete"},
    {32795, "Set or change the name of the selected component\nSet Name"},
    {32797, "Go inside the selected module\nMove Into Module"},
    {32799, "Add the selected modules to the toolbox\nAdd to Toolbox"},
    {32800, "Link the selected components from left to right\nLink Selected"},
    {32802, "Make a new module holding the selected components\nMake Module"},
    {32829, "Export the selected module as a VST plug-in\nCreate VST/VSTi"},
    {32830, "Switch the selected modules' front panels between use and editing\nToggle Edit Panel"},
    {32831, "Show or hide the selected modules' front panels in their parent's panel\nToggle Show in Parent"},
    {32847, "Keep the selected module's synchronised copies in step\nToggle Auto Sync"},
    {32873, "Switch the selected module's front panel on or off\nToggle Front Panel"},
    {32877, "Minimize the selected module's front panel, or show it again\nToggle Minimize"},
    {32888, "Show or hide the selected module's properties\nProperties"},
};

// The hint command of each action id of the panel.
const struct {
    // An action id as GetValidAction returns it, not a button's position on the action panel.
    int action;
    // Must be an id from the table above; for an unknown one LoadCommandHint gives an empty text
    // and the status bar would show "Ready".
    UINT hint;
} kActionHints[] = {
    // clang-format off
    {0, 32781}, {1, 32795}, {2, 32797}, {3, 32802}, {4, 32800}, {5, 32799}, {6, 32830}, {7, 32831},
    {8, 32888}, {9, 32829}, {10, 32829}, {11, 32847}, {12, 32873}, {13, 32877}, {14, 32771},
    // clang-format on
};

const char kLinkHint[]
    = "Click and drag to bend the link; CTRL + click to delete; SHIFT + click to straighten";
const char kLabelHint[]
    = "Click to set or change the name for the component. You can then tab between name fields";
const char kFrozenLinkTip[] = "Frozen Link\n"
                              "Links shown as dotted red lines have been frozen by the software because "
                              "they form part of an infinite loop.\n"
                              "In most cases you should remove such links from your schematic. If more than "
                              "one link is frozen it may be that only the link that feeds back needs to be "
                              "removed, the others then just need to be replaced";
const char kShowPropertiesTip[] = "Show Module Properties";
const char kShowPropertiesHint[] = "Click to show the module properties, CTRL + click to pin properties open";
const char kHidePropertiesTip[] = "Hide Module Properties";
const char kHidePropertiesHint[] = "Click to hide the module properties";

// The frozen-link notice shows over a square this wide around the pointer.
constexpr int kFrozenTipHalf = 3;

CRect ToCRect(const Gdiplus::RectF& rect)
{
    return CSchematicModifier::RoundRect(rect);
}

// Adds a half and cuts off: 12.5 gives 13 and 12.4 gives 12. This rounds to the nearest whole
// number for values from zero upwards.
int StatusRounded(float value)
{
    return int(value + 0.5f);
}

} // namespace

// ===========================================================================
// Status texts
// ===========================================================================

CString CSchematicWnd::LoadCommandHint(UINT commandId)
{
    for (const auto& row : kCommandHints)
        if (row.id == commandId)
            return row.text;
    return CString();
}

UINT CSchematicWnd::ActionHintId(int actionId)
{
    for (const auto& row : kActionHints)
        if (row.action == actionId)
            return row.hint;
    // 0 stands for an action without a hint, including a negative id; UpdateStatusText then shows
    // the selection's text.
    return 0;
}

void CSchematicWnd::ShowStatusText(const CString& text)
{
    if (!m_pStatusBar)
        return;
    // An empty text brings back the idle message, so callers can pass one to clear the bar.
    m_pStatusBar->SetPaneText(0, text.IsEmpty() ? LoadCommandHint(kIdleMessageId) : text);
}

void CSchematicWnd::ShowStatusNotice(const CString& text, CPoint point)
{
    ShowStatusText(text);
    // Remembering the point protects the notice: UpdateStatusText leaves the bar alone while the
    // pointer stays exactly here.
    m_noticePoint = point;
}

void CSchematicWnd::ShowCommandHint(UINT commandId)
{
    CString hint = LoadCommandHint(commandId);
    const int lineBreak = hint.Find('\n');
    if (lineBreak >= 0)
        hint = hint.Left(lineBreak);
    ShowStatusText(hint);
}

// Builds the text from the selection alone and changes nothing, so FollowSelectionInStatus can use
// it to tell whether the selection's description is still current.
CString CSchematicWnd::GetSelectionStatusText() const
{
    const std::vector<CInstRef>& selection = m_modifier.GetSelection();
    if (selection.empty())
        return CString();
    char text[160];
    if (selection.size() > 1) {
        std::snprintf(text, sizeof text, "%d Components Selected", int(selection.size()));
        return text;
    }
    const CInstRef& only = selection.front();
    if (!only.IsModule())
        return "1 Component Selected";
    if (!only.HasPanel())
        return "1 Module Selected";
    // Each edge is rounded before subtracting, so the numbers match edges on whole pixels. With X
    // 10.4 and width 20.4 the edges are 10 and 31, giving 21, where rounding the width alone would
    // give 20.
    const auto size = [&only](float zoom, int& width, int& height) {
        const Gdiplus::RectF panel = only.GetPanelRect(zoom);
        width = StatusRounded(panel.X + panel.Width) - StatusRounded(panel.X);
        height = StatusRounded(panel.Y + panel.Height) - StatusRounded(panel.Y);
    };
    int width = 0, height = 0, squaresWide = 0, squaresHigh = 0;
    size(m_modifier.GetZoom(), width, height);
    // At zoom 1 a grid square is one pixel, so the same calculation yields squares.
    size(1.0f, squaresWide, squaresHigh);
    std::snprintf(text, sizeof text, "1 Module Selected, front panel: %d x %d pixels (%d x %d grid squares)",
        width, height, squaresWide, squaresHigh);
    return text;
}

void CSchematicWnd::UpdateStatusText(CPoint point)
{
    if (!m_bEditable || IsFrontPanelMode())
        return;
    // A notice holds until the pointer is at another point.
    if (m_noticePoint && *m_noticePoint == point)
        return;
    m_noticePoint.reset();
    m_statusSelection = GetSelectionStatusText();
    const Gdiplus::PointF view = m_modifier.ClientToViewInt(point.x, point.y);
    // One text wins, in this order: action button, link, name label, selection. A button whose
    // action has no hint falls back to the selection's text.
    const int button = m_modifier.HitActionButton(view.X, view.Y);
    if (button >= 0) {
        if (const UINT hint = ActionHintId(m_modifier.GetValidAction(button)))
            ShowCommandHint(hint);
        else
            ShowStatusText(m_statusSelection);
        return;
    }
    CString text = m_statusSelection;
    if (!HitTestLink(view).IsEmpty())
        text = kLinkHint;
    else if (!LabelAt(view, GetKeyState(VK_CONTROL) < 0).IsEmpty())
        text = kLabelHint;
    ShowStatusText(text);
}

void CSchematicWnd::UpdateStatusAtPointer()
{
    if (!m_pStatusBar || !m_bEditable || IsFrontPanelMode() || !GetSafeHwnd())
        return;
    // The cursor's position is asked for afresh, in screen coordinates, because the messages that
    // lead here may carry no mouse point.
    CPoint point;
    GetCursorPos(&point);
    ScreenToClient(&point);
    UpdateStatusText(point);
}

void CSchematicWnd::FollowSelectionInStatus()
{
    // Unchanged text ends here, so a notice still standing is not wiped by an unrelated key or
    // command.
    if (GetSelectionStatusText() == m_statusSelection)
        return;
    // Without dropping the notice first, UpdateStatusText would return early when the pointer has
    // not moved.
    m_noticePoint.reset();
    UpdateStatusAtPointer();
}

LRESULT CSchematicWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Copied before the message is handled, as the object may be gone afterwards. The check below
    // compares this as a bare pointer and touches no member until it is known to be the window
    // still.
    const HWND handle = m_hWnd;
    const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
    // A message may have closed the window (and deleted it).
    if (CWnd::FromHandle(handle) != this)
        return result;
    // The components' input ends with the press they held and the edit
    // that had the focus.
    if (!m_pHolder && !ChildHasFocus())
        EndComponentInput();
    // The status follows after the base class has handled the message, so that it describes the
    // selection the message left. Releases update it regardless; presses, keys and commands do so
    // when the selection's text has changed.
    switch (message) {
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        // A gesture ended: what it said while it ran (the auto-link hint of
        // a move) is over.
        UpdateStatusAtPointer();
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_COMMAND:
        FollowSelectionInStatus();
        break;
    default:
        break;
    }
    return result;
}

// ===========================================================================
// The action panel
// ===========================================================================

void CSchematicWnd::RepaintHighlights(const Gdiplus::RectF& a, const Gdiplus::RectF& b)
{
    // On the first hover the old rectangle is empty and is left out; a union with it would stretch
    // the repaint to the window's corner at 0, 0.
    Gdiplus::RectF both = b;
    if (a.Width > 0.0f && a.Height > 0.0f)
        Gdiplus::RectF::Union(both, a, b);
    // The margin covers the outline, zoom / 8 wide and centred on the edge: at zoom 16 it is 2 + 1
    // = 3 pixels.
    const float grow = float(StatusRounded(Zoom() / 8.0f) + 1);
    both.Inflate(grow, grow);
    const CRect rect = ToCRect(both);
    RepaintRect(Gdiplus::Rect(rect.left, rect.top, rect.Width(), rect.Height()));
}

void CSchematicWnd::UpdateActionHover(UINT /*flags*/, CPoint point)
{
    if (!m_bEditable || IsFrontPanelMode())
        return;
    GestureState& g = m_gestures;
    const Gdiplus::PointF view = m_modifier.ClientToViewInt(point.x, point.y);
    const int button = m_modifier.HitActionButton(view.X, view.Y);
    if (button < 0) {
        if (g.hotAction < 0)
            return;
        ClearActionHover();
        m_bRepainting = true;
        RedrawAll();
        RepaintSelection();
        m_bRepainting = false;
        return;
    }
    // Resting on one button keeps the preview's tick count running; planning again here would set
    // it back to 0 at each move.
    if (button == g.hotAction)
        return;
    const Gdiplus::RectF old = g.actionHighlight;
    const int action = m_modifier.GetValidAction(button);
    g.actionHighlight = m_modifier.ViewToClientRect(m_modifier.GetSelectionButtonRect(button));
    m_toolTip.ShowText(CSchematicModifier::GetActionName(action), ToCRect(g.actionHighlight));
    // Has to be worked out while hotAction still holds the previous button.
    const bool previewed
        = g.hotAction >= 0 && m_modifier.GetValidAction(g.hotAction) == CSchematicModifier::kLinkSelected;
    g.hotAction = button;
    const size_t candidates = g.autoLinkCandidates.size();
    if (m_modifier.GetSelection().size() > 1) {
        // The planned links blink while the pointer rests on Link Selected,
        // and go when it moves to another button.
        if (action == CSchematicModifier::kLinkSelected) {
            g.autoLinkCandidates = m_modifier.PlanLinkSelected();
            // Zero is an even tick, so the preview begins dashed.
            g.autoLinkTicks = 0;
            // SetTimer returns 0 when it fails, and StopPreviewBlink then has no timer to kill.
            m_bPreviewBlinking = SetTimer(kPreviewBlinkTimer, kAutoLinkBlinkMs) != 0;
        } else if (previewed) {
            g.autoLinkCandidates.clear();
            StopPreviewBlink();
        }
    }
    m_bRepainting = true;
    // Planned links can lie outside the buttons, so a change in their number, say from 0 to 3,
    // repaints the selection; otherwise the two highlights suffice.
    if (g.autoLinkCandidates.size() != candidates || action == CSchematicModifier::kAddToToolbox)
        RepaintSelection();
    else
        RepaintHighlights(old, g.actionHighlight);
    m_bRepainting = false;
}

void CSchematicWnd::ClearActionHover()
{
    GestureState& g = m_gestures;
    g.actionHighlight = Gdiplus::RectF();
    g.hotAction = -1;
    g.autoLinkCandidates.clear();
    StopPreviewBlink();
    // The frozen-link notice stays up.
    if (g.hotLink.IsEmpty() || !g.hotLink.m_pLink->IsFrozen())
        m_toolTip.ClearTool();
}

void CSchematicWnd::RunAction(int buttonIndex)
{
    if (!m_bEditable || IsFrontPanelMode())
        return;
    const int action = m_modifier.GetValidAction(buttonIndex);
    if (action < 0)
        return;
    GestureState& g = m_gestures;
    // Stops the blinking but keeps the candidates, which kLinkSelected in RunActionEffect accepts
    // as they were previewed.
    StopPreviewBlink();
    // The hover goes away for the other actions; it stays for the two toggles and while planned
    // links exist.
    if (g.autoLinkCandidates.empty() && action != CSchematicModifier::kToggleEditPanel
        && action != CSchematicModifier::kToggleShowInParent) {
        g.actionHighlight = Gdiplus::RectF();
        g.hotAction = -1;
    }
    RunActionEffect(action);
}

bool CSchematicWnd::RunPressedAction(CPoint release)
{
    // A release whose press went elsewhere (a popup closed by it) runs
    // nothing.
    if (!m_bEditable || IsFrontPanelMode() || !m_drag.leftDown)
        return false;
    // The press decides whether the release belongs to the action panel; both points must hit the
    // same button for the action to run.
    const Gdiplus::PointF press
        = m_modifier.ClientToViewInt(m_gestures.pressPoint.x, m_gestures.pressPoint.y);
    const int button = m_modifier.HitActionButton(press.X, press.Y);
    if (button < 0)
        return false;
    const Gdiplus::PointF at = m_modifier.ClientToViewInt(release.x, release.y);
    if (m_modifier.HitActionButton(at.X, at.Y) == button) {
        RunAction(button);
        m_drag.skipDoubleClick = true;
    }
    // True even when the release slid off the button: the press was the panel's, so the release is
    // used up without running anything.
    return true;
}

bool CSchematicWnd::OnPreviewBlinkTimer(UINT_PTR id)
{
    if (id != kPreviewBlinkTimer)
        return false;
    GestureState& g = m_gestures;
    // The timer ends itself once the preview has gone or another button is hovered.
    if (g.autoLinkCandidates.empty()
        || m_modifier.GetValidAction(g.hotAction) != CSchematicModifier::kLinkSelected) {
        StopPreviewBlink();
        return true;
    }
    // The parity of this count is what RenderAutoLinks turns into dashed or coloured lines.
    ++g.autoLinkTicks;
    RepaintRect(Gdiplus::Rect(0, 0, m_width, m_height));
    return true;
}

void CSchematicWnd::StopPreviewBlink()
{
    // May be called at any time, as KillTimer runs just for a timer that was started.
    if (m_bPreviewBlinking)
        KillTimer(kPreviewBlinkTimer);
    m_bPreviewBlinking = false;
}

// Each case tests its conditions before it acts, so a result of false means that nothing was
// changed.
bool CSchematicWnd::RunActionEffect(int action)
{
    using M = CSchematicModifier;
    // A copy, not a reference: the actions can change the modifier's selection while this code
    // still uses it.
    const std::vector<CInstRef> selection = m_modifier.GetSelection();
    // The single-module actions below rely on this being empty when none or several are selected.
    const CInstRef single = selection.size() == 1 ? selection.front() : CInstRef();
    const bool singleModule = single.IsModule();
    switch (action) {
    case M::kDelete:
        if (selection.empty())
            return false;
        ExecuteAction(std::make_unique<CUndoDeleteInsts>(&m_modifier));
        m_modifier.RefreshNavigator(true);
        RedrawToolbox();
        return true;
    case M::kSetName:
        if (selection.empty())
            return false;
        RepaintNow();
        m_gestures.labelInst = selection.front();
        OpenLabelEditor();
        return true;
    case M::kMoveIntoModule:
        if (!singleModule)
            return false;
        EnterSelectedModule();
        return true;
    case M::kMakeModule:
        if (selection.empty())
            return false;
        ExecuteAction(std::make_unique<CUndoMakeModule>(&m_modifier));
        return true;
    case M::kLinkSelected:
        if (selection.size() < 2)
            return false;
        // The preview's links, or the plan when the pointer never rested
        // on the button; made by the blink timer, three ticks on.
        if (m_gestures.autoLinkCandidates.empty())
            m_gestures.autoLinkCandidates = m_modifier.PlanLinkSelected();
        AcceptAutoLinks();
        m_drag.queueLinkActions = false;
        m_gestures.autoLinkTicks = kAutoLinkBlinks - 3;
        SetAutoLinkTimer(kAutoLinkBlinkTimer, kAutoLinkBlinkMs);
        return true;
    case M::kAddToToolbox:
        if (!m_pToolbox || !m_modifier.AnySelectedIsModule())
            return false;
        m_pToolbox->AddModules(CPoint(0, 0), selection);
        return true;
    case M::kToggleEditPanel:
    case M::kToggleShowInParent:
        if (action == M::kToggleEditPanel ? !m_modifier.AnySelectedHasPanel()
                                          : !m_modifier.AnySelectedHasFrontPanelGui())
            return false;
        if (action == M::kToggleEditPanel)
            m_modifier.ToggleEditPanels();
        else
            m_modifier.ToggleShowInParent();
        RedrawAll();
        RepaintSelection();
        return true;
    case M::kProperties:
        if (!singleModule || !single.CanTogglePropertiesGraph())
            return false;
        ExecuteAction(std::make_unique<CUndoToggleProperties>(&m_modifier, single));
        m_modifier.RefreshNavigator(true);
        return true;
    case M::kCreateVst:
        if (!singleModule || !pf::HasModuleExporter())
            return false;
        m_modifier.ExportVst();
        return true;
    case M::kToggleFrontPanel:
        if (!singleModule || !single.CanToggleFrontPanelGraph())
            return false;
        ExecuteAction(std::make_unique<CUndoToggleFrontPanel>(&m_modifier, single));
        m_modifier.RefreshNavigator(true);
        return true;
    case M::kToggleMinimize:
        if (selection.empty() || !selection.front().HasFrontPanelGui()
            || m_modifier.IsSingleShowingProperties())
            return false;
        selection.front().ShowFrontPanelView();
        RepaintNow();
        return true;
    case M::kCreateStandalone:
        if (!singleModule || !pf::HasModuleExporter())
            return false;
        single.ExportExe();
        return true;
    default:
        return false;
    }
}

// ===========================================================================
// Tooltips and hover marks
// ===========================================================================

Gdiplus::RectF CSchematicWnd::PropertiesButtonAt(const CInstRef& module, const Gdiplus::PointF& view) const
{
    const float zoom = m_modifier.GetZoom();
    // An empty rectangle says the pointer is not on the button; UpdateComponentTooltip tests its
    // width.
    if (!module.HitPropertiesButton(int(view.X), int(view.Y), zoom))
        return Gdiplus::RectF();
    const Gdiplus::RectF box = module.GetPixelRect(zoom);
    // The button is two squares wide and high, one square in from the right side and flush with
    // the bottom. With right 200, bottom 100 and zoom 10 it spans 170 to 190 across and 80 to 100
    // down.
    return m_modifier.ViewToClientRect(Gdiplus::RectF(
        box.GetRight() - 3.0f * zoom, box.GetBottom() - 2.0f * zoom, 2.0f * zoom, 2.0f * zoom));
}

void CSchematicWnd::UpdateComponentTooltip(CPoint point)
{
    if (!m_bEditable || IsFrontPanelMode())
        return;
    const GestureState& g = m_gestures;
    const bool dragging = (g.moving && !g.moved) || g.resizing || g.linking || g.rubberBand || g.bendDrag
        || g.InPanelDrag() || m_bPanning;
    // The action panel's tooltip is showing and must not be replaced.
    if (g.hotAction >= 0)
        return;
    // A hovered link or a drag takes the component's tooltip away, but the notice that
    // UpdateLinkHover put up for a frozen link is kept.
    if (!g.hotLink.IsEmpty() || dragging || m_bKeyPanelMove) {
        if (g.hotLink.IsEmpty() || !g.hotLink.m_pLink->IsFrozen())
            m_toolTip.ClearTool();
        return;
    }
    const float zoom = m_modifier.GetZoom();
    const Gdiplus::PointF view = m_modifier.ClientToViewInt(point.x, point.y);
    CInstRef hit;
    if (!m_modifier.HitTestInst(int(view.X), int(view.Y), hit)
        || (m_modifier.IsSelected(hit) && !hit.IsPanelLive())
        || hit.DoubleClick(int(view.X), int(view.Y), zoom)) {
        m_toolTip.ClearTool();
        return;
    }
    // The button lies inside the component's box and is tested first, so its own tip takes the
    // place of the component's.
    const Gdiplus::RectF button = PropertiesButtonAt(hit, view);
    if (button.Width > 0.0f) {
        const bool showing = hit.IsShowingPropertiesGui();
        m_toolTip.ShowText(showing ? kHidePropertiesTip : kShowPropertiesTip, ToCRect(button));
        ShowStatusText(showing ? kHidePropertiesHint : kShowPropertiesHint);
        return;
    }
    m_toolTip.ShowText(hit.GetTooltipText(), ToCRect(m_modifier.ViewToClientRect(hit.GetPixelRect(zoom))));
}

void CSchematicWnd::UpdateLinkHover(CPoint point)
{
    if (!m_bEditable || IsFrontPanelMode())
        return;
    GestureState& g = m_gestures;
    const float zoom = m_modifier.GetZoom();
    const Gdiplus::PointF view = m_modifier.ClientToViewInt(point.x, point.y);
    CInstRef hit;
    const bool onInst = m_modifier.HitTestInst(int(view.X), int(view.Y), hit);
    // A link gives way to whatever lies over it: a selected component, a resize handle, an action
    // button or an active connector.
    const bool blocked
        = (onInst
              && (m_modifier.IsSelected(hit)
                  || (hit.IsResizable() && hit.HitResizeHandle(int(view.X), int(view.Y), zoom))))
        || g.hotAction >= 0 || m_modifier.HitActionButton(view.X, view.Y) >= 0 || m_hotConnector.IsActive();
    // Blocked counts as no link, so one path below removes the old mark in both cases.
    const CLinkRef link = blocked ? CLinkRef() : HitTestLink(view);
    if (link.IsEmpty()) {
        if (g.hotLink.IsEmpty())
            return;
        // A copy, since its area is repainted after hotLink has been emptied.
        const CLinkRef old = g.hotLink;
        g.hotLink = CLinkRef();
        RepaintLinkArea(old);
        if (g.hotAction < 0)
            m_toolTip.ClearTool();
        return;
    }
    // Done ahead of the equality test so that the notice's square follows the pointer along one
    // link: at (100, 50) it spans 97 to 103 and 47 to 53.
    if (link.m_pLink->IsFrozen())
        m_toolTip.ShowText(kFrozenLinkTip,
            CRect(point.x - kFrozenTipHalf, point.y - kFrozenTipHalf, point.x + kFrozenTipHalf,
                point.y + kFrozenTipHalf));
    if (link == g.hotLink)
        return;
    const CLinkRef old = g.hotLink;
    g.hotLink = link;
    // Both are repainted: the old to wipe its mark, the new to show it. An empty old link is
    // skipped by RepaintLinkArea.
    RepaintLinkArea(old);
    RepaintLinkArea(link);
}

void CSchematicWnd::UpdateHoversForKey(UINT key, bool down)
{
    if (key != VK_SHIFT && key != VK_CONTROL)
        return;
    // For Ctrl itself the message says whether it is down; for Shift the state of Ctrl is looked
    // up.
    const bool ctrl = key == VK_CONTROL ? down : GetKeyState(VK_CONTROL) < 0;
    // No mouse move comes with a key, so the last known point is used.
    UpdateLinkHover(m_lastPoint);
    UpdateLabelHover(ctrl ? MK_CONTROL : 0, m_lastPoint);
}

CInstRef CSchematicWnd::LabelAt(const Gdiplus::PointF& view, bool ctrl) const
{
    CInstCustom* shown = ShownModule();
    if (!shown)
        return CInstRef();
    const float zoom = m_modifier.GetZoom();
    // Counted down from the end, so where labels overlap the component latest in the content list
    // wins.
    for (int i = shown->GetContentSize() - 1; i >= 0; --i) {
        const CInstRef ref(shown->GetContentInst(i));
        // Ctrl lets components without a name be found too, so that one can be given.
        if (!ref.IsEmpty() && (ctrl || !ref.GetCaption().IsEmpty())
            && ref.HitLabel(int(view.X), int(view.Y), zoom))
            return ref;
    }
    return CInstRef();
}

void CSchematicWnd::RepaintLabel(const CInstRef& inst)
{
    if (inst.IsEmpty())
        return;
    Gdiplus::RectF box = m_modifier.ViewToClientRect(inst.GetLabelRect(m_modifier.GetZoom()));
    // One pixel of margin covers the half of the outline outside the box: at zoom 8 the pen is 1.2
    // wide, 0.6 of it outside.
    box.Inflate(1.0f, 1.0f);
    const CRect rect = ToCRect(box);
    RepaintRect(Gdiplus::Rect(rect.left, rect.top, rect.Width(), rect.Height()));
}

void CSchematicWnd::UpdateLabelHover(UINT flags, CPoint point)
{
    // The label being edited keeps its box until the edit ends.
    if (!m_bEditable || IsFrontPanelMode() || m_labelEdit.GetSafeHwnd())
        return;
    GestureState& g = m_gestures;
    const Gdiplus::PointF view = m_modifier.ClientToViewInt(point.x, point.y);
    const bool free = g.hotAction < 0 && !m_hotConnector.IsActive();
    const CInstRef label = free ? LabelAt(view, (flags & MK_CONTROL) != 0) : CInstRef();
    if (label == g.labelInst)
        return;
    const CInstRef old = g.labelInst;
    // Stored before the repaints, so that the old box is no longer drawn and the new one is.
    g.labelInst = label;
    RepaintLabel(old);
    RepaintLabel(label);
}
