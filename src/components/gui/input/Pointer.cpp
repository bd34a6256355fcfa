/*
 * Wraps the Win32 cursor and mouse-capture calls behind one thread test, so callers need none of
 * their own. Off the GUI thread commands do nothing and queries return their defaults.
 */
#include "components/gui/input/Pointer_p.h"

#include "core/graph/SchematicViewBase.h"
#include "engine/Synth.h"
#include "platform/window/Ui.h"
#include "platform/window/Wnd.h"

namespace pf::gui {

bool PointerRuns()
{
    return pf::ui::IsGuiThread();
}

// Two calls in a row lower the display counter once, say from 0 to -1. The flag changes only
// together with the counter, so a call refused by PointerRuns leaves both as they were.
void CursorHide::Hide()
{
    if (m_hidden || !PointerRuns())
        return;
    ShowCursor(FALSE);
    m_hidden = true;
}

void CursorHide::Show()
{
    if (!m_hidden || !PointerRuns())
        return;
    ShowCursor(TRUE);
    m_hidden = false;
}

CPoint CursorPosition()
{
    POINT point{0, 0};
    if (PointerRuns())
        GetCursorPos(&point);
    return CPoint(point.x, point.y);
}

void MoveCursorTo(CPoint screen)
{
    if (PointerRuns())
        SetCursorPos(screen.x, screen.y);
}

void CaptureWindowMouse(CSynth* engine)
{
    if (engine && PointerRuns())
        engine->CaptureMouse();
}

void ReleaseWindowMouse()
{
    if (PointerRuns())
        ReleaseCapture();
}

CRect MonitorAt(CPoint screen)
{
    return PointerRuns() ? pf::ui::MonitorAreaAt(screen).monitor : CRect();
}

CPoint WindowToScreen(CSynth* engine, CPoint client)
{
    // The engine's window is a CWnd as well as the graph's view.
    auto* window = engine ? dynamic_cast<CWnd*>(engine->GetSchematicView()) : nullptr;
    // ClientToScreen rewrites client in place.
    if (window && window->GetSafeHwnd() && PointerRuns())
        window->ClientToScreen(&client);
    return client;
}

} // namespace pf::gui
