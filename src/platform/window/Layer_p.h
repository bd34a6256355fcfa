// The layer's own state and the routes every event takes, shared by the
// files of src/platform/window and both back ends. Private to the folder.
#pragma once

#include <atomic>
#include <cassert>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/gdiplus/Image.h"
#include "platform/win32/ThreadCheck.h"
#include "platform/window/Backend_p.h"
#include "platform/window/Ui.h"
#include "platform/window/Wnd.h"

typedef struct _cairo cairo_t;

// The thread checks refuse calls from other threads where the contract is
// [gui].
#define PF_ASSERT_GUI() PF_THREAD_CHECK(pf::ui::IsGuiThread() && "window layer called off the GUI thread")

namespace pf::ui::test {
class Driver;
}

namespace pf::ui::detail {

struct WindowClass {
    std::string name;
    UINT style = 0;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
};

// One window as the layer keeps it; owned by the layer from creation to
// destruction, looked up by handle.
struct WindowRecord {
    HWND handle = nullptr;
    CWnd* wnd = nullptr;
    WindowRecord* parent = nullptr;      // children only
    HWND owner = nullptr;                // top-level windows only
    std::vector<WindowRecord*> children; // bottom first
    CRect rect;                          // parent client / screen coordinates
    int menuHeight = 0;                  // top of the rectangle taken by the menu bar
    DWORD style = 0;
    DWORD exStyle = 0;
    UINT id = 0;
    CString text;
    const WindowClass* cls = nullptr;
    CFont* font = nullptr;
    HMENU menu = nullptr;                                      // the menu bar
    std::vector<std::shared_ptr<const Gdiplus::Bitmap>> icons; // the window manager's pictures
    // The retained client-area surface; shared with open drawing contexts
    // so that a window destroyed while one is open cannot pull it away.
    std::shared_ptr<Gdiplus::Bitmap> surface;
    CRect update; // client coordinates
    bool erase = false;
    HWND lastFocus = nullptr; // top-level: the focus to give back
    bool destroying = false;
    void* native = nullptr; // the back end's
    bool IsTopLevel() const { return parent == nullptr; }
    bool IsVisible() const { return (style & WS_VISIBLE) != 0; }
    CSize ClientSize() const { return CSize(rect.Width(), std::max(0, rect.Height() - menuHeight)); }
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    int64_t due = 0;     // clock ticks
    uint64_t serial = 0; // a re-set timer is a new timer
};

struct ClickRecord {
    HWND hwnd = nullptr;
    int button = -1;
    DWORD time = 0;
    CPoint screen;
    bool armed = false; // the next press may make a double-click
};

// Everything the layer keeps for the program; made once, never destroyed
// (posting threads may outlive the GUI thread's last call).
struct Layer {
    BackendKind kind = BackendKind::None;
    std::unique_ptr<Backend> backend;
    // Initialise left the display to open at the back end's first use
    // (read and written on the GUI thread only).
    bool displayOnFirstUse = false;
    // Where the program's icons come from (SetProgramIcons), asked when a
    // display back end is made.
    ProgramIconSource programIcons;
    // The window manager's class of the program's windows (SetProgramClass);
    // empty for the display's default.
    std::string programClass;
    // Told once, when the display first draws a window (SetFirstDrawnHook).
    std::function<void()> firstDrawn;
    std::atomic<std::thread::id> guiThread{};
    test::Driver* driver = nullptr; // set while a test driver runs

    // windows
    std::unordered_map<HWND, WindowRecord*> records;
    uintptr_t nextHandle = 0x1000;
    std::vector<WindowRecord*> toplevels; // z-order, bottom first
    std::vector<std::unique_ptr<WindowClass>> classes;
    HWND mainWnd = nullptr;

    // input
    HWND active = nullptr; // the top-level window with the keyboard focus
    HWND focus = nullptr;
    HWND capture = nullptr;
    HWND hover = nullptr;   // window under the pointer
    HWND pressed = nullptr; // where the buttons went down
    UINT buttons = 0;       // MK_LBUTTON, MK_RBUTTON, MK_MBUTTON
    CPoint pointer;
    std::atomic<uint8_t> keys[256] = {}; // 0x80 down, 0x01 toggled
    std::vector<UINT> heldKeycodes;      // in the order pressed
    ClickRecord lastClick;
    HCURSOR cursor = nullptr;
    int cursorCount = 0;
    bool filterInput = false; // during a progress pump
    HWND inputWindow = nullptr;

    // paints, timers, posted work
    bool paintPending = false;
    std::vector<Timer> timers;
    uint64_t nextTimerSerial = 1;
    UINT_PTR nextThreadTimerId = 0x7000;
    std::mutex postedMutex;
    std::deque<std::function<void()>> posted;
    std::atomic<bool> postedWaiting{false};
    std::atomic<bool> quit{false};
    std::atomic<int> exitCode{0};
    std::function<void()> wake; // wakes the loop; set by Initialise
    int modalDepth = 0;
};

Layer& L();

// Whether the loop that runs now is to end: the program quits or its run
// was stopped.
bool LoopEnds();
// Takes a stop of the run back (Shutdown; tests that go on with the layer).
void ClearStopRequest();

// The record of a live window; null for stale or null handles.
WindowRecord* Record(HWND hwnd);
CWnd* Wnd(HWND hwnd);
WindowRecord* TopLevelOf(WindowRecord* rec);
// A point of the window's client area on the screen.
CPoint ClientOrigin(const WindowRecord* rec);
// The client area's top-left in the top-level window's client coordinates.
CPoint OffsetInTopLevel(const WindowRecord* rec);
bool IsInSubtree(const WindowRecord* rec, const WindowRecord* root);

struct WndAccess {
    static WindowRecord* RecordOf(const CWnd* wnd) { return wnd->m_pRecord; }
    static void Attach(CWnd* wnd, WindowRecord* rec)
    {
        wnd->m_pRecord = rec;
        wnd->m_hWnd = rec ? rec->handle : nullptr;
    }
    static CWnd::CurrentMessage& Current(CWnd* wnd) { return wnd->m_current; }
};

// Sends a message through the window procedure, keeping what Default()
// needs; answers 0 when the window is gone.
LRESULT CallWindowProc(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam);
// Offers an input message to the pre-translation chain, from its window up
// through the parents; true when a window took it.
bool PreTranslate(MSG& msg);

// --- posted work and the loop (Loop.cpp) ---------------------------------------
// The running back end; on the GUI thread it opens the display first when
// Initialise left that to the first use. Null before Initialise.
Backend* TheBackend();
void Post(std::function<void()> fn);
bool HasPosted();
// Runs what was posted until now, each under the graph mutex.
void RunPosted();
// Asks the loop for a paint pass when it is idle.
void RequestPaint();

// --- timers (Timers.cpp) ---------------------------------------------------------
int64_t Now(); // clock ticks
int64_t TicksPerSecond();
DWORD NowMs();
// Ticks until the next timer is due (0: one is due); -1 without timers.
int64_t TicksUntilNextTimer();
void FireDueTimers();
void DropTimersOf(HWND hwnd);
void DropAllTimers();

// --- painting (Paint.cpp) ----------------------------------------------------------
// Gives the window a surface of its client size, keeping what it showed.
void ResizeSurface(WindowRecord* rec);
void PaintNow(WindowRecord* rec);
void Present(WindowRecord* rec, const CRect& clientArea);
// Draws the top-level window's client area as it shows on the screen: its
// surface and those of its visible children, in z-order, clipped to their
// parents. `cr` is in the top-level window's client coordinates.
void Compose(WindowRecord* top, cairo_t* cr);
// The display has drawn a top-level window on the screen.
void NoteDrawn();

// --- input (Input.cpp) --------------------------------------------------------------
enum class Button { Left = 0, Right = 1, Middle = 2 };
void DispatchPointerMove(CPoint screen, DWORD time);
void DispatchButton(Button button, bool down, CPoint screen, DWORD time);
void DispatchWheel(CPoint screen, int delta, DWORD time);
// The pointer left every window of the program.
void DispatchPointerLeft();
// typed: the character the platform made of the key (0: the layer's table).
void DispatchKey(UINT keycode, bool down, DWORD time, UINT typed);
// The platform gave a top-level window the keyboard focus.
void DispatchActivate(WindowRecord* top);
// No window of the program has the keyboard focus any more: held keys are
// released, a drag ends, the capture goes.
void DispatchProgramDeactivated();
// The platform broke a pointer grab in the middle of a drag.
void DispatchGrabBroken();
void DispatchClose(WindowRecord* top);
// Focus and capture moves that the layer's own calls make.
void SetFocusTo(HWND hwnd);
void SetCaptureTo(HWND hwnd);
// A window is going away: focus and capture leave it first.
void LeaveWindow(WindowRecord* rec);
void ApplyCursor();

// --- windows (Wnd.cpp) ----------------------------------------------------------------
void DestroyAllWindows();
// A control created without a class, or under the system's name for its
// kind ("EDIT" ...), takes the layer's own class for it.
void TakeOwnClass(CREATESTRUCT& cs, const char* systemName, LPCTSTR ownClass);
// Top-level windows: raise to the top of their z-order band.
void BringToTop(WindowRecord* top);

} // namespace pf::ui::detail
