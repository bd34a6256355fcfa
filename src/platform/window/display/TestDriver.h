// pf::ui::test::Driver: drives the off-screen back end from a test. While a
// driver lives the foundation's clock is a manual one that moves only through
// Advance, and events are injected at screen points and by hardware keycode;
// they take the same routes through the layer as the display's events.
// Modal pieces take their answers from the driver instead of waiting: the
// next popup menu, file dialog, message box or modal dialog uses what was
// set beforehand (a menu or file dialog without an answer is dismissed).
//
// Screenshot works with either back end: it composes a top-level window's
// client area from the retained surfaces, as the screen shows it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gdiplus/Image.h"
#include "platform/win32/Clock.h"
#include "platform/window/WinDefs.h"
#include "platform/window/WinTypes.h"

class CWnd;
class CMenu;
class CDialog;

namespace pf::ui::detail {
struct FileDialogRequest;
class OffscreenBackend;
} // namespace pf::ui::detail

namespace pf::ui::test {

enum class Button { Left, Right, Middle };

// What ClickHtmlElement sends a window: lParam the element's id (a
// NUL-terminated UTF-8 text); a window whose page has the element clicks it
// and answers TRUE.
inline constexpr UINT WM_PF_CLICKHTMLELEMENT = WM_APP - 0x100;

// A message box the off-screen back end showed.
struct ShownBox {
    std::string text;
    std::string caption;
    UINT type;
    std::thread::id thread;
};

// A file or folder chooser the off-screen back end was asked to show.
struct FileDialogSeen {
    bool open;   // open, else save
    bool folder; // choose a folder
    std::string title;
    std::string initialPath;
    std::vector<std::pair<std::string, std::string>> filters; // (name, patterns)
    bool overwritePrompt;
    std::string defaultExt;
};

// An item of the last popup menu, as it was offered after its update pass.
struct MenuItemSeen {
    UINT id;
    std::string text;
    bool checked;
    bool enabled;
    bool columnBreak;
};

// The client area of a top-level window as the screen shows it (the window
// and its visible children), after the paints that are due. [gui]
std::unique_ptr<Gdiplus::Bitmap> Screenshot(CWnd* topLevel);

// The hardware keycode of the key that gives a virtual key. [any]
UINT KeycodeOf(UINT vk);

// What the screen shows in a screen rectangle: the display's own pixels, or
// the off-screen screen (black, with the visible top-level windows). [gui]
std::unique_ptr<Gdiplus::Bitmap> GrabScreen(const CRect& area);

// Runs the display's loop until done answers true or timeoutMs of real time
// passed, and answers done(). Under the driver it runs what waits once. [gui]
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// The modal piece that is up and holds the keyboard: "menu",
// "box:<title>", "file:<title>", "colour:<title>", or "" for none. [gui]
std::string ActiveModal();

// Takes back a stop of the run (RequestStop), so that a test goes on with
// the layer. [gui]
void ClearStopRequest();

// Runs the loop until the display shows everything painted so far. [gui]
bool WaitForDisplay(int timeoutMs = 5000);

// Whether the platform gives this top-level window the keyboard. [gui]
bool HasKeyboard(CWnd* topLevel);

// Whether the program holds a grab of the pointer on the display (a
// button held down is no grab of the program's); never off-screen. [gui]
bool HoldsPointerGrab();

class Driver {
public:
    // Starts the off-screen back end on this thread when the layer is not
    // running yet; the layer must not run on the display. [gui]
    Driver();
    // Windows still open are destroyed, timers and posted work dropped, the
    // input state cleared and the clock given back. [gui]
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // --- pointer (screen coordinates) ------------------------------------------
    void Move(CPoint screen);
    void Press(CPoint screen, Button button = Button::Left);
    void Release(CPoint screen, Button button = Button::Left);
    void Click(CPoint screen, Button button = Button::Left);
    // delta: +120 per notch away from the user.
    void Wheel(CPoint screen, int delta);
    // The pointer leaves every window of the program.
    void Leave();

    // --- keyboard (X hardware keycodes) ----------------------------------------
    // A key pressed again without its release is an auto-repeat.
    void KeyDown(UINT keycode);
    void KeyUp(UINT keycode);
    void Key(UINT keycode);
    // Types ASCII text through the US layout, with Shift where a character
    // needs it.
    void Type(const std::string& text);

    // The program's keyboard focus: to this top-level window, or (null) away
    // from the program.
    void Focus(CWnd* topLevel);

    // --- pages --------------------------------------------------------------------
    // Clicks the element of this id on the page a window shows (an HTML
    // dialog's), as the user's click would, under the graph mutex; false when
    // the window is gone or its page has no such element.
    bool ClickHtmlElement(CWnd* window, const std::string& id);

    // --- time and the loop ----------------------------------------------------
    // Moves the clock on by ms, firing each timer when it is due, and runs
    // what waits after each step.
    void Advance(uint32_t ms);
    // Runs posted work and paints.
    void Pump();
    pf::ManualClock& Clock() { return m_clock; }

    // --- answers for the next modal pieces -------------------------------------
    // The next popup menu chooses this command (0 dismisses it); a command
    // that the menu does not offer enabled is not chosen.
    void ChooseMenuItem(UINT id);
    const std::vector<MenuItemSeen>& LastMenu() const { return m_lastMenu; }
    // Runs while the next popup menu is up, before it takes its answer, with
    // the graph mutex released as in the menu's modal loop (a test advances
    // the clock here to fire the timers that loop would run). A menu ended
    // meanwhile (CMenu::EndMenu) is dismissed, its answer used up.
    void WhileNextMenuOpen(std::function<void()> action);
    // The next file or folder chooser answers this path (empty: cancel).
    void AnswerFileDialog(const std::string& path);
    const std::vector<FileDialogSeen>& FileDialogs() const { return m_fileDialogs; }
    // The next colour chooser answers this colour (a COLORREF; none:
    // cancel); a chooser without an answer is cancelled.
    void AnswerColourDialog(std::optional<COLORREF> colour) { m_colourAnswers.push_back(colour); }
    // The initial colour of every colour chooser shown, oldest first.
    const std::vector<COLORREF>& ColourDialogs() const { return m_colourDialogs; }
    // Message boxes answer this (0: the message service's headless answer).
    void AnswerMessageBoxes(int answer) { m_boxAnswer = answer; }
    const std::vector<ShownBox>& ShownBoxes() const { return m_boxes; }
    // Runs once the next modal dialog is up (after OnInitDialog); a dialog
    // still open afterwards ends with IDCANCEL.
    void OnNextModalDialog(std::function<void(CDialog&)> action);

    // --- the off-screen screen ----------------------------------------------------
    // The screen's size (from (0, 0)), its work area and the menu-bar height
    // that the off-screen back end answers while this driver runs: 1280 x
    // 1024, all of it and 20 until set. A menu bar made earlier keeps its
    // height. [gui]
    void SetScreen(CSize size, const CRect& workArea, int menuBarHeight);

private:
    friend class pf::ui::detail::OffscreenBackend;
    friend bool RunModalDialogAction(CDialog& dialog);

    // `ended` is set by CMenu::EndMenu while the menu's action runs.
    UINT TakeMenuAnswer(CMenu& menu, const bool& ended);
    bool TakeFileAnswer(const pf::ui::detail::FileDialogRequest& request, std::string& path);
    bool TakeColourAnswer(COLORREF initial, COLORREF& chosen);
    int TakeBoxAnswer(const std::string& text, const std::string& caption, UINT type);

    pf::ManualClock m_clock;
    pf::ScopedClock m_scopedClock;
    std::vector<UINT> m_menuAnswers;
    std::vector<MenuItemSeen> m_lastMenu;
    std::vector<std::function<void()>> m_menuActions;
    std::vector<std::string> m_fileAnswers;
    std::vector<FileDialogSeen> m_fileDialogs;
    std::vector<std::optional<COLORREF>> m_colourAnswers;
    std::vector<COLORREF> m_colourDialogs;
    std::vector<ShownBox> m_boxes;
    int m_boxAnswer = 0;
    std::vector<std::function<void(CDialog&)>> m_dialogActions;
    CSize m_screenSize{1280, 1024};
    CRect m_workArea{0, 0, 1280, 1024};
    int m_menuBarHeight = 20;
};

// Runs the driver's action for a modal dialog that just came up; false when
// no driver or no action is waiting. [gui]
bool RunModalDialogAction(CDialog& dialog);

} // namespace pf::ui::test
