// CSchematicWnd: keys, the focus and the devices, the parent notification.
#include <cassert>

#include "editor/SchematicWnd.h"
#include "exe/AudioHosts.h"
#include "exe/MidiDevices.h"
#include "exe/ProductFlags.h"
#include "exe/Synth.h"
#include "platform/window/Ui.h"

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

void CSchematicWnd::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    assert(pf::ui::IsGuiThread());
    UpdateHoversForKey(nChar, true);
    m_modifier.ForwardKeyDown(nChar, nRepCnt, nFlags);
}

void CSchematicWnd::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    assert(pf::ui::IsGuiThread());
    UpdateHoversForKey(nChar, false);
    m_modifier.ForwardKeyUp(nChar, nRepCnt, nFlags);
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
    assert(pf::ui::IsGuiThread());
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
