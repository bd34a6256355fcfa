// The pointer as the front-panel components use it: the cursor's display
// counter through one balanced hide per component, the cursor's position,
// the window's mouse capture and the monitor under a point.
//
// These are the window layer's calls, made only on its GUI thread while it
// runs: a component reached on another thread, or outside a running program
// (the graph on its own), has no pointer to act on, and the calls then do
// nothing (a position reads (0, 0), the monitor is empty).
#pragma once

#include "platform/window/WinTypes.h"

class CSynth;

namespace pf::gui {

// The window layer runs and this is its GUI thread. [any]
bool PointerRuns();

// One component's hide of the cursor. The cursor shows while the display
// counter is 0 or more; Hide lowers it once until Show raises it again, so a
// component never hides twice nor shows what it did not hide, whatever else
// hides the cursor meanwhile. What is still hidden is shown when the object
// goes. [gui]
class CursorHide {
public:
    CursorHide() = default;
    ~CursorHide() { Show(); }
    CursorHide(const CursorHide&) = delete;
    CursorHide& operator=(const CursorHide&) = delete;

    void Hide();
    void Show();
    bool IsHidden() const { return m_hidden; }

private:
    bool m_hidden = false;
};

// The cursor's position on the screen; (0, 0) without a pointer. [gui]
CPoint CursorPosition();
// Puts the cursor at a screen point. [gui]
void MoveCursorTo(CPoint screen);
// The engine's window takes the mouse (CSynth::CaptureMouse: the layer's
// own capture, never a grab of the display's pointer). [gui]
void CaptureWindowMouse(CSynth* engine);
// Whichever window holds the mouse lets go of it. [gui]
void ReleaseWindowMouse();
// The rectangle of the monitor under a screen point (the nearest one
// outside every monitor). [gui]
CRect MonitorAt(CPoint screen);
// A point of the engine's window's client area on the screen; as it came
// without a window. [gui]
CPoint WindowToScreen(CSynth* engine, CPoint client);

} // namespace pf::gui
