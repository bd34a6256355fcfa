// The window layer as a whole: start-up, the GUI thread and its loop, and
// the window system's program-wide calls (keyboard state, cursor, timers
// without a window, posting, metrics).
//
// Two back ends run the same windows:
// - the display (GTK 3 on X11): top-level windows are GTK windows that copy
//   the retained surfaces; input arrives from GDK;
// - off-screen: surfaces only, on a 1280 x 1024 screen, with input injected
//   (pf::ui::test::Driver) and GLib's loop at real time, or a manual clock
//   under the Driver.
// Injected and real events take the same routes through the layer.
//
// Threads: Initialise makes the calling thread the GUI thread. The layer's
// dispatch into handlers takes the graph mutex once per event (timers once
// per run) and releases it while a modal loop waits. PostToGuiThread and the
// calls marked [any] may come from any thread and never block; everything
// else asserts the GUI thread in debug builds.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/WinDefs.h"

class CWnd;
namespace Gdiplus {
class Bitmap;
}

namespace pf::ui {

enum class BackendKind { None, Display, Offscreen };

// When Initialise opens the display: at once, or at the first thing that
// needs it (a window, a message box, a question about the back end), so that
// a program can load and start its audio meanwhile.
enum class DisplayOpening { kNow, kOnFirstUse };

// Starts the layer on the calling thread, which becomes the GUI thread (its
// thread role Gui). Without a display (DISPLAY unset), with `headless`, or
// when the display cannot be opened (one line on stderr) the off-screen back
// end runs. GTK is kept to X11 and never changes the process locale, so
// numbers stay in the C locale. Installs the message service's presenter and
// queue notifier and the clipboard's link to the display. A second call
// answers the back end already running. Opened on first use, the display
// is answered until that use finds it cannot be opened; CurrentBackend, on
// the GUI thread, opens it to answer. [gui]
BackendKind Initialise(bool headless = false, DisplayOpening opening = DisplayOpening::kNow);
// For a program that will open a display: starts loading the display's
// libraries on a worker thread, so that opening the display finds them
// loaded (meanwhile the program gets on with its own start-up). Opening it
// waits for the worker; nothing happens without a display or after
// Initialise. [gui]
void PreloadDisplay();
BackendKind CurrentBackend();
bool IsInitialised();
// The program's icons: every top-level window without icons of its own
// (SetWindowIcons) carries them, and so do the platform's message boxes
// and choosers; windows shown already take them too. The source is asked
// once, when a display is there (at once, or when it opens), so a start
// draws no icon before it needs one, and a run off-screen never. [gui]
using ProgramIconSource = std::function<std::vector<std::shared_ptr<const Gdiplus::Bitmap>>()>;
void SetProgramIcons(ProgramIconSource source);
// The application's name as the window manager groups and lists the
// program's windows (the class of WM_CLASS): top-level windows made from
// now on carry it, on a display opened now or later, and message boxes
// without a caption or a main window to name them are titled with it;
// empty leaves the display's default (the program file's name). [gui], or
// before Initialise.
void SetProgramClass(const std::string& name);
// The name those boxes go by: the program class, else "Patchforge". [gui],
// or before Initialise.
std::string ProgramTitle();
// Called once, on the GUI thread, when the display has drawn a window of the
// program on the screen for the first time (a start-up's first paint). [gui]
void SetFirstDrawnHook(std::function<void()> hook);
// Windows are destroyed, timers and posted work dropped, the message service
// goes back to recording; for tests and the end of the program. [gui]
void Shutdown();

// True on the GUI thread (and, before Initialise, on none). [any]
bool IsGuiThread();

// Runs fn on the GUI thread, in the order posted per thread, under the graph
// mutex. Never blocks. [any]
void PostToGuiThread(std::function<void()> fn);

// Invalidates a window by handle (all of it for a null rectangle); a handle
// whose window is gone by then is ignored. Never blocks. [any]
void InvalidateHandle(HWND hwnd, const RECT* rect = nullptr, bool erase = true);

// Paints every window that has an update rectangle, parents before their
// children. The loop does this when idle. [gui]
void ProcessPendingPaints();

// Runs the loop until PostQuitMessage and answers its exit code. Not under
// the manual clock of the test driver. [gui]
int RunMessageLoop();

// Runs the loop until keepRunning answers false (or the program quits).
// Modal windows wait here; the graph mutex is released meanwhile. Under the
// manual clock nobody could answer, so it returns at once. [gui]
void RunModalLoop(const std::function<bool()>& keepRunning);
// False under the test driver's manual clock, where modal windows take their
// answers from the driver instead of waiting. [gui]
bool CanRunModalLoop();

// Stops the whole run (a signal, the run's time out): from now on the
// message loop and every modal piece end as PostQuitMessage ends them, and
// a modal piece that starts later ends at once, so that the run reaches its
// ordered shut-down whatever is open. Safe in a signal handler: it sets a
// flag and wakes the loop through a file descriptor, so a stop that comes
// while a piece is being created is not lost. Kept until Shutdown. [any]
void RequestStop();
bool StopRequested();

// Handles the events that wait now (posted work, paints, the display's
// events), without waiting for more. [gui]
void PumpWaitingMessages();
// For a layer whose thread runs another program's loop (an exported
// plug-in's, which its host calls now and then): fires the timers that are
// due now. [gui]
void RunDueTimers();

// The load-progress pump: handles the events that wait, one by one; while it
// runs, input (mouse and keyboard) reaches only `inputWindow` and its
// children (none at all when null) and is dropped for every other window.
// Paints still happen. [gui]
void PumpProgressMessages(CWnd* inputWindow);

// The GDK name of the cursor last set (tests). [gui]
std::string CurrentCursorName();

// A monitor as the screen holds it: its rectangle and its work area (the
// rectangle less panels and docks), both in screen coordinates.
struct MonitorArea {
    CRect monitor;
    CRect workArea;
};
// The monitor that holds a screen point, or the one nearest to it for a
// point outside every monitor. Off-screen the one screen (1280 x 1024, or
// as the test driver sets it). [gui]
MonitorArea MonitorAreaAt(CPoint screen);

// Names the cursor that a program resource id stands for (a GDK cursor
// name, "default" when not registered); LoadCursor with a non-null instance
// finds it. [gui]
void RegisterCursorResource(UINT id, const char* cursorName);

} // namespace pf::ui

// --- the window system's program-wide calls ---------------------------------

// High bit: the key is down; low bit: toggled (Caps Lock ...). The layer's
// own table, kept from the key and button events it dispatched. [any]
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);

// System cursors for a null instance (IDC_ARROW ...); program cursors by
// resource id otherwise. [gui]
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
// Sets the pointer's cursor over the program's windows; answers the previous
// one. [gui]
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The display counter: the cursor shows while it is 0 or more. [gui]
int ShowCursor(BOOL show);
BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(int x, int y);

int GetSystemMetrics(int index);
UINT GetDoubleClickTime();

// hwnd null: a thread timer (a new id unless `id` names one already running),
// reaching `proc` on the GUI thread. [gui]
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

BOOL ReleaseCapture();
HWND GetCapture();
HWND GetFocus();
HWND SetFocus(HWND hwnd);

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Queued for the GUI loop; a window gone by then gets nothing. [any]
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Ends RunMessageLoop with the code. Modal pieces still up end first: a
// popup menu as dismissed, a message box with the headless answer, a file
// chooser or modal dialog as cancelled. [any]
void PostQuitMessage(int exitCode);
// [any]
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);

// A message box with a caption; owner may be null. [any]
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
