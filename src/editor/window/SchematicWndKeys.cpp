// CSchematicWnd: keys, the focus and the devices, the parent notification.
//
// A key pressed over the window first hides a tooltip (the paints it leaves
// are done at once); with the editing flag it then runs its row of the key
// table below; last, whatever the row did, it goes to the engine (the Key
// Down components and the PC keyboard's notes). The exported application
// clears the editing flag: there every key reaches the engine only.
//
// Ctrl+Z, Ctrl+Y, Ctrl+S and Ctrl+C / X / V are the edit mode's commands
// (its frame translates them before the window sees them), so a letter
// held with Ctrl makes no component here. While an in-place edit or a code
// window has the focus the keys are its own and never come here.
#include <algorithm>
#include <memory>

#include "editor/window/SchematicWnd.h"
#include "editor/undo/UndoInstActions.h"
#include "settings/AppSettings.h"
#include "engine/AudioHosts.h"
#include "engine/MidiDevices.h"
#include "settings/ProductFlags.h"
#include "engine/Synth.h"
#include "platform/window/Ui.h"
#include "platform/win32/ThreadCheck.h"

namespace {

// The engine the devices serve since a window handed them over.
CSynth* g_drivenEngine = nullptr;
// The schematic window that last gained the focus.
CSchematicWnd* g_activeWindow = nullptr;
// The window from which a schematic window last took the focus; only
// compared, never called (it may be gone).
HWND g_previousFocus = nullptr;

} // namespace

CSynth* CSchematicWnd::GetDrivenEngine()
{
    return g_drivenEngine;
}

CSchematicWnd* CSchematicWnd::GetActiveWindow()
{
    return g_activeWindow;
}

CWnd* CSchematicWnd::GetPreviousFocusWindow()
{
    return g_previousFocus ? FromHandle(g_previousFocus) : nullptr;
}

void CSchematicWnd::ForgetFocusRecords()
{
    if (m_pSynth && g_drivenEngine == m_pSynth)
        g_drivenEngine = nullptr;
    if (g_activeWindow == this)
        g_activeWindow = nullptr;
    if (m_hWnd && g_previousFocus == m_hWnd)
        g_previousFocus = nullptr;
}

UINT CSchematicWnd::OnGetDlgCode()
{
    return DLGC_WANTALLKEYS;
}

// ===========================================================================
// The key table
// ===========================================================================

namespace {

bool KeyHeld(UINT vk)
{
    return GetKeyState(int(vk)) < 0;
}

// One square in the arrow's direction, as signs.
CPoint ArrowDirection(UINT key)
{
    switch (key) {
    case VK_LEFT: return CPoint(-1, 0);
    case VK_RIGHT: return CPoint(1, 0);
    case VK_UP: return CPoint(0, -1);
    case VK_DOWN: return CPoint(0, 1);
    default: return CPoint(0, 0);
    }
}

} // namespace

// The rows' actions. Each gets the key and its row's type id.
struct SchematicWndKeys {
    using Action = void (*)(CSchematicWnd& w, UINT key, int typeId);
    struct Row {
        UINT first; // virtual keys first .. last
        UINT last;
        Action action;
        int typeId; // the component a letter makes; 0 for other keys
    };

    static void Tab(CSchematicWnd& w, UINT, int)
    {
        if (KeyHeld(VK_SHIFT))
            w.m_modifier.EditPrevValueBox(CInstRef());
        else
            w.m_modifier.EditNextValueBox(CInstRef());
    }
    // Shift, Ctrl and Space: the cursor follows the key (Space: none).
    static void ModifierKey(CSchematicWnd& w, UINT key, int)
    {
        if (key != VK_SPACE && w.m_pHolder)
            return;
        UINT flags = 0;
        if (key == VK_SHIFT)
            flags = MK_SHIFT;
        else if (key == VK_CONTROL)
            flags = MK_CONTROL;
        w.UpdateEditorCursor(flags, w.m_lastPoint);
    }
    static void Escape(CSchematicWnd& w, UINT key, int typeId)
    {
        if (KeyHeld(VK_SHIFT)) {
            Return(w, key, typeId);
            return;
        }
        if (!w.m_modifier.HasSelection() || w.m_gestures.moving)
            return;
        w.m_modifier.ClearSelection(true);
        w.RepaintNow();
    }
    static void Return(CSchematicWnd& w, UINT, int)
    {
        w.m_modifier.TogglePcKeyboardMidi();
        w.RepaintNow();
        w.m_modifier.RefreshNavigator(true);
    }
    // Page Up leaves the shown module and Page Down enters the selected one
    // (or steps forward on the path); "Pgup Out of Module" swaps them.
    static void Page(CSchematicWnd& w, UINT key, int)
    {
        const bool enter = (key == VK_PRIOR) == (GetAppSettings().m_pgupOutOfModule != 0);
        if (enter)
            EnterOrStepForward(w);
        else
            LeaveModule(w);
    }
    static void EnterOrStepForward(CSchematicWnd& w)
    {
        const std::vector<CInstRef>& selection = w.m_modifier.GetSelection();
        if (selection.size() == 1 && selection.front().IsModule()) {
            w.EnterSelectedModule();
        } else if (w.m_modifier.ShowNextPathItem()) {
            w.RepaintNow();
            w.RedrawToolbox();
        }
    }
    static void LeaveModule(CSchematicWnd& w)
    {
        if (!w.m_modifier.ShowParentModule())
            return;
        w.RepaintNow();
        w.SimulateMouseMove();
        w.RedrawToolbox();
    }
    static void Home(CSchematicWnd& w, UINT, int)
    {
        w.m_modifier.ResetZoom();
        w.m_gestures.actionHighlight = Gdiplus::RectF();
        w.m_gestures.hotAction = -1;
        w.RepaintNow();
        w.SimulateMouseMove();
    }
    static void Arrow(CSchematicWnd& w, UINT key, int)
    {
        if (!MovePanelItems(w, key))
            w.MoveSelectionByKey(key);
    }
    static void Delete(CSchematicWnd& w, UINT, int)
    {
        w.ExecuteAction(std::make_unique<CUndoDeleteInsts>(&w.m_modifier));
        w.m_gestures.hotLink = CLinkRef();
        w.RepaintNow();
        w.m_modifier.RefreshNavigator(true);
        w.RedrawToolbox();
    }
    // The digits show the module at that place of the module path; they
    // play notes instead while the PC keyboard is a MIDI source.
    static void Digit(CSchematicWnd& w, UINT key, int)
    {
        if (!w.m_modifier.HasPcKeyboardMidi())
            w.m_modifier.ShowPathItemClamped(int(key) - '1');
    }
    static void Letter(CSchematicWnd& w, UINT, int typeId)
    {
        if (!KeyHeld(VK_CONTROL))
            w.CreateByType(typeId);
    }
    // With Shift the shown module is bound to the key (or unbound); without
    // it the bound module is shown.
    static void FunctionKey(CSchematicWnd& w, UINT key, int)
    {
        if (KeyHeld(VK_SHIFT))
            w.m_modifier.SetModuleHotKey(int(key));
        else
            w.m_modifier.GoToModuleHotKey(int(key));
    }
    static void Zoom(CSchematicWnd& w, UINT key, int)
    {
        const float step = key == VK_OEM_PLUS ? 1.0f : -1.0f;
        w.m_modifier.ChangeZoom(w.m_modifier.GetZoom() + step, true);
        w.RepaintNow();
        w.SimulateMouseMove();
    }

    // The items of the edit panel's module, while that module is selected
    // and shown for panel editing, move one square (Ctrl: zoom / "Default
    // Zoom" pixels, unsnapped; Ctrl+Shift: one pixel); false, moving
    // nothing, when no panel item is selected.
    static bool MovePanelItems(CSchematicWnd& w, UINT key)
    {
        CEditPanel& panel = w.m_editPanel;
        const CInstRef module = panel.GetModule();
        if (module.IsEmpty() || !w.m_modifier.IsSelected(module) || module.IsPanelLive() ||
            panel.GetSelectionCount() == 0)
            return false;
        const float zoom = w.m_modifier.GetZoom();
        const bool ctrl = KeyHeld(VK_CONTROL);
        float step = zoom;
        if (ctrl)
            step = KeyHeld(VK_SHIFT) ? 1.0f : zoom / GetAppSettings().m_defaultZoom;
        const CPoint direction = ArrowDirection(key);
        float dx = float(direction.x) * step;
        float dy = float(direction.y) * step;
        w.m_bKeyPanelMove = true;
        w.m_toolTip.Activate(false);
        panel.StoreSnapOrigin(zoom);
        panel.SnapDelta(dx, dy, zoom, !ctrl, true);
        if (dx == 0.0f && dy == 0.0f)
            return true;
        w.RecordPanelItemsMove(dx, dy);
        return true;
    }

    static const Row kRows[];

    static void Run(CSchematicWnd& w, UINT key)
    {
        for (const Row* row = kRows; row->action; ++row)
            if (key >= row->first && key <= row->last) {
                row->action(w, key, row->typeId);
                return;
            }
    }
};

// clang-format off
const SchematicWndKeys::Row SchematicWndKeys::kRows[] = {
    {VK_TAB,       VK_TAB,       Tab,         0},
    {VK_SHIFT,     VK_CONTROL,   ModifierKey, 0},
    {VK_ESCAPE,    VK_ESCAPE,    Escape,      0},
    {VK_RETURN,    VK_RETURN,    Return,      0},
    {VK_SPACE,     VK_SPACE,     ModifierKey, 0},
    {VK_PRIOR,     VK_NEXT,      Page,        0},
    {VK_HOME,      VK_HOME,      Home,        0},
    {VK_LEFT,      VK_DOWN,      Arrow,       0},
    {VK_DELETE,    VK_DELETE,    Delete,      0},
    {'1',          ':',          Digit,       0},
    {'A',          'A',          Letter,      236}, // Text
    {'B',          'B',          Letter,      406}, // Boolean
    {'C',          'C',          Letter,      154}, // Code
    {'D',          'D',          Letter,      29},  // Int
    {'F',          'F',          Letter,      11},  // Float
    {'G',          'G',          Letter,      16},  // Module GUI
    {'I',          'I',          Letter,      138}, // module input
    {'M',          'M',          Letter,      1},   // Module
    {'O',          'O',          Letter,      139}, // module output
    {'P',          'P',          Letter,      400}, // Module Properties GUI
    {'R',          'R',          Letter,      402}, // Wireless Input
    {'S',          'S',          Letter,      88},  // String
    {'T',          'T',          Letter,      401}, // wireless output
    {VK_F1,        VK_F24,       FunctionKey, 0},
    {VK_OEM_PLUS,  VK_OEM_PLUS,  Zoom,        0},
    {VK_OEM_MINUS, VK_OEM_MINUS, Zoom,        0},
    {0,            0,            nullptr,     0},
};
// clang-format on

void CSchematicWnd::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    PF_THREAD_CHECK(pf::ui::IsGuiThread());
    if (m_toolTip.IsActive()) {
        m_toolTip.Activate(false);
        pf::ui::ProcessPendingPaints();
    }
    if (IsEditable())
        SchematicWndKeys::Run(*this, nChar);
    UpdateHoversForKey(nChar, true);
    WatchComponentInput();
    m_modifier.ForwardKeyDown(nChar, nRepCnt, nFlags);
    CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CSchematicWnd::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    PF_THREAD_CHECK(pf::ui::IsGuiThread());
    m_bKeyPanelMove = false;
    if (IsFrontPanelMode())
        UpdateCursor(ViewPoint(m_lastPoint));
    else
        UpdateEditorCursor(0, m_lastPoint);
    UpdateHoversForKey(nChar, false);
    WatchComponentInput();
    m_modifier.ForwardKeyUp(nChar, nRepCnt, nFlags);
    CWnd::OnKeyUp(nChar, nRepCnt, nFlags);
}

// ===========================================================================
// Components made and moved by keys
// ===========================================================================

void CSchematicWnd::CreateByType(int typeId)
{
    if (!m_modifier.CanPlaceType(typeId) || m_modifier.HasPcKeyboardMidi())
        return;
    const float zoom = m_modifier.GetZoom();
    const std::vector<CInstRef>& selection = m_modifier.GetSelection();
    Gdiplus::PointF at;
    if (selection.size() == 1) {
        const Gdiplus::Rect below = selection.front().GetGridRect();
        int indent = 1;
        if (typeId == 1)
            indent = 2;
        else if (typeId == 138 || typeId == 402)
            indent = 0;
        at = Gdiplus::PointF(float(below.X + indent) * zoom, float(below.Y + below.Height + 1) * zoom);
    } else {
        const float most = float(CSchematicModifier::kCanvasSize - 1) * zoom;
        at = m_modifier.ClientToViewInt(m_lastPoint.x, m_lastPoint.y);
        at = Gdiplus::PointF(std::min(at.X, most), std::min(at.Y, most));
    }
    const CPoint pixel = CSchematicModifier::RoundPoint(at);
    const CInstRef made = m_modifier.CreateInstAt(m_modifier.GetShownModule(), pixel.x, pixel.y, typeId);
    if (made.IsEmpty())
        return;
    const Gdiplus::Rect box = made.GetGridRect();
    const int excessX = std::max(0, box.X + box.Width - CSchematicModifier::kCanvasSize);
    const int excessY = std::max(0, box.Y + box.Height - CSchematicModifier::kCanvasSize);
    if (excessX || excessY)
        made.MoveBy(-excessX, -excessY, zoom);
    ExecuteAction(std::make_unique<CUndoAddInsts>(&m_modifier, std::vector<CInstRef>{made}));
    m_modifier.SelectInsts({made}, false);
    RepaintNow();
    m_modifier.RefreshNavigator(true);
    RedrawToolbox();
}

void CSchematicWnd::MoveSelectionByKey(UINT key)
{
    if (!m_modifier.HasSelection())
        return;
    const float zoom = m_modifier.GetZoom();
    const CPoint direction = ArrowDirection(key);
    float dx = float(direction.x) * zoom;
    float dy = float(direction.y) * zoom;
    const Gdiplus::RectF bounds = m_modifier.GetSelectionExtent(false);
    const float canvas = float(CSchematicModifier::kCanvasSize) * zoom;
    if (bounds.X + dx < 0.0f || bounds.X + bounds.Width + dx > canvas)
        dx = 0.0f;
    if (bounds.Y + dy < 0.0f || bounds.Y + bounds.Height + dy > canvas)
        dy = 0.0f;
    if (dx == 0.0f && dy == 0.0f)
        return;
    m_bRepainting = true;
    ScrollToKeepInView(Gdiplus::RectF(bounds.X + dx, bounds.Y + dy, bounds.Width, bounds.Height));
    ExecuteAction(std::make_unique<CUndoMoveInsts>(&m_modifier, dx, dy));
    m_bRepainting = false;
    RepaintNow();
    m_modifier.RefreshNavigator(false);
}

void CSchematicWnd::ScrollToKeepInView(const Gdiplus::RectF& view)
{
    const float scroll = 1.5f * m_modifier.GetZoom();
    const Gdiplus::RectF client = m_modifier.ViewToClientRect(view);
    float sx = 0.0f;
    float sy = 0.0f;
    if (client.X < 0.0f)
        sx = -scroll;
    else if (client.X + client.Width > float(m_width))
        sx = scroll;
    if (client.Y < 0.0f)
        sy = -scroll;
    else if (client.Y + client.Height > float(m_height))
        sy = scroll;
    if (sx == 0.0f && sy == 0.0f)
        return;
    const Gdiplus::PointF before = m_modifier.GetViewOrigin();
    m_modifier.ScrollBy(sx, sy);
    const Gdiplus::PointF after = m_modifier.GetViewOrigin();
    m_gestures.pressPoint.Offset(int(before.X - after.X), int(before.Y - after.Y));
}

void CSchematicWnd::OnSetFocus(CWnd* oldWnd)
{
    CWnd::OnSetFocus(oldWnd);
    UpdateFocusWithin(oldWnd);
}

void CSchematicWnd::OnKillFocus(CWnd* newWnd)
{
    CWnd::OnKillFocus(newWnd);
    UpdateFocusWithin(newWnd);
}

BOOL CSchematicWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (lParam == 0 && id >= kPopupMenuFirstId && m_popupMenuHandler) {
        // Forgotten first: the handler may open the next menu.
        const PopupMenuHandler handler = std::move(m_popupMenuHandler);
        m_popupMenuHandler = nullptr;
        WatchComponentInput();
        handler(int(id - kPopupMenuFirstId));
        return TRUE;
    }
    if (lParam == 0 && RunContextCommand(id))
        return TRUE;
    if (RouteEditChange(wParam))
        return TRUE;
    const BOOL handled = CWnd::OnCommand(wParam, lParam);
    // A child that gains or loses the focus tells its parent; the focus may
    // have come from, or gone to, a window outside. Where it came from is
    // not told: the child stands for it.
    const UINT code = HIWORD(wParam);
    CWnd* child = FromHandle(reinterpret_cast<HWND>(lParam));
    if ((code == EN_SETFOCUS || code == EN_KILLFOCUS) && IsChild(child))
        UpdateFocusWithin(child);
    return handled;
}

bool CSchematicWnd::HasFocusWithin() const
{
    CWnd* focus = GetFocus();
    return focus && (focus == this || IsChild(focus));
}

void CSchematicWnd::UpdateFocusWithin(CWnd* other)
{
    PF_THREAD_CHECK(pf::ui::IsGuiThread());
    const bool within = HasFocusWithin();
    if (within == m_bFocusWithin)
        return;
    m_bFocusWithin = within;
    if (within)
        GainFocus(other);
    else
        LoseFocus();
}

void CSchematicWnd::GainFocus(CWnd* oldWnd)
{
    if (g_activeWindow != this) {
        // The CPU readout runs in the active window only.
        if (!g_bExportedProduct) {
            if (g_activeWindow)
                g_activeWindow->StopCpuTimer();
            if (!m_nCpuTimer)
                StartCpuTimer();
        }
        g_activeWindow = this;
    }
    if (g_bStandaloneApp)
        NotifyParent(kNotifyGainedFocus);
    const HWND old = oldWnd ? oldWnd->m_hWnd : nullptr;
    if (old == g_previousFocus)
        return;
    g_previousFocus = old;
    DriveDevices();
    RedrawToolbox();
}

void CSchematicWnd::DriveDevices()
{
    // The devices move only to an engine they do not drive yet: focus that
    // comes back from a dialog of the same program must not restart audio.
    if (!m_pSynth || g_drivenEngine == m_pSynth)
        return;
    g_drivenEngine = m_pSynth;
    GetAsioHost().SetAsioSynth(m_pSynth);
    GetDirectSoundHost().SetDirectSoundSynth(m_pSynth);
    OpenMidiDevices(m_pSynth);
}

void CSchematicWnd::LoseFocus()
{
    // The arrow's key-up goes to the window taking the focus: the paints
    // must not wait for it.
    m_bKeyPanelMove = false;
    EndPress(m_lastPoint);
    AbandonDrags();
    if (GetCapture() == this)
        ReleaseCapture();
    // The key-ups of keys held now go to whichever window has the focus:
    // without this their notes would hang until pressed again.
    if (m_pSynth)
        m_pSynth->ReleaseHeldKeys();
    // The buffers are made again; the paint that follows is forced.
    if (m_backBuffer.GetWidth() > 0 && m_backBuffer.GetHeight() > 0) {
        m_sceneCache.Release();
        RenderBackBuffer();
    }
    m_bForcedPaint = true;
    if (g_bStandaloneApp)
        NotifyParent(kNotifyLostFocus);
}

void CSchematicWnd::NotifyParent(int code)
{
    CWnd* parent = GetOwner();
    if (!parent)
        parent = GetParent();
    if (!parent)
        return;
    SchematicNotify record{};
    record.header.hwndFrom = m_hWnd;
    record.header.idFrom = kSchematicWindowId;
    record.header.code = UINT(code);
    record.code = code;
    parent->SendMessage(WM_NOTIFY, kSchematicWindowId, reinterpret_cast<LPARAM>(&record));
}
