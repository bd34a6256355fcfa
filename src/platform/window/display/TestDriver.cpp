/*
 * Drives the window layer from a test, with input, time and the answers to modal pieces all coming
 * from the program. A Driver installs itself in the layer's state, where the off-screen back end
 * finds it and takes queued answers from it. Input methods dispatch an event and then pump, so its
 * posted work and painting are normally done when they return. Answers must be queued before the
 * call that opens the menu or chooser, because nothing waits for them. The free functions look at
 * the screen or wait for a state, and some also serve a real display.
 */
#include "platform/window/display/TestDriver.h"

#include <cairo.h>
#include <glib.h>

#include <chrono>

#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "platform/window/Layer_p.h"
#include "platform/window/controls/Menu.h"
#include "platform/window/input/KeyCodes.h"

namespace pf::ui::test {

using namespace pf::ui::detail;

namespace {

detail::Button ToLayer(Button button)
{
    switch (button) {
    case Button::Right:
        return detail::Button::Right;
    case Button::Middle:
        return detail::Button::Middle;
    // Left shares the default, so an unlisted value also acts as the left button.
    default:
        return detail::Button::Left;
    }
}

// The items of a menu and its popups, as offered.
void Flatten(HMENU menu, std::vector<MenuItemSeen>& out)
{
    // Depth first: a popup's own row comes right before the rows of its items, and separators are
    // left out.
    for (const pf::ui::MenuItemView& item : pf::ui::MenuItems(menu)) {
        if (item.flags & MF_SEPARATOR)
            continue;
        out.push_back({item.id, item.text, (item.flags & MF_CHECKED) != 0,
            !(item.flags & (MF_GRAYED | MF_DISABLED)), (item.flags & (MF_MENUBREAK | MF_MENUBARBREAK)) != 0});
        if (item.popup)
            Flatten(item.popup, out);
    }
}

// Runs when a driver starts and when it ends, so that held keys, focus or a half-finished double
// click do not carry over from one test to the next.
void ResetInput()
{
    Layer& layer = L();
    layer.active = layer.focus = layer.capture = layer.hover = layer.pressed = nullptr;
    layer.buttons = 0;
    layer.heldKeycodes.clear();
    for (auto& key : layer.keys)
        key = 0;
    layer.lastClick = ClickRecord();
    layer.pointer = CPoint();
    layer.cursor = nullptr;
    layer.cursorCount = 0;
}

} // namespace

std::unique_ptr<Gdiplus::Bitmap> Screenshot(CWnd* topLevel)
{
    PF_ASSERT_GUI();
    // Off-screen windows are painted when they are looked at.
    ProcessPendingPaints();
    WindowRecord* rec = topLevel ? TopLevelOf(WndAccess::RecordOf(topLevel)) : nullptr;
    // A null window, or one without a top-level record, gives no picture; neither does an empty
    // client area below.
    if (!rec)
        return nullptr;
    const CSize size = rec->ClientSize();
    if (size.cx <= 0 || size.cy <= 0)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy);
    cairo_t* cr = cairo_create(surface);
    Compose(rec, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(size.cx, size.cy, cairo_image_surface_get_stride(surface),
        Gdiplus::PixelFormat32bppPARGB, cairo_image_surface_get_data(surface));
    cairo_surface_destroy(surface);
    return bitmap;
}

UINT KeycodeOf(UINT vk)
{
    const KeyRow* row = KeyRowForVk(vk);
    // 0 stands for a virtual key that has no row in the table.
    return row ? row->keycode : 0;
}

std::unique_ptr<Gdiplus::Bitmap> GrabScreen(const CRect& area)
{
    PF_ASSERT_GUI();
    return TheBackend() ? TheBackend()->GrabScreen(area) : nullptr;
}

bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs)
{
    PF_ASSERT_GUI();
    // Off-screen there is no outside event to wait for, so one pass over the posted work and
    // paints decides and the timeout is not used.
    if (L().driver || L().kind != BackendKind::Display) {
        RunPosted();
        ProcessPendingPaints();
        return done();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so one that has come true counts even when time
    // has run out.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // The iteration does not block, which keeps the deadline in force; the 2 ms sleep spares
        // the processor when nothing was ready.
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(2000);
    }
    return true;
}

bool HasKeyboard(CWnd* topLevel)
{
    PF_ASSERT_GUI();
    WindowRecord* rec = topLevel ? TopLevelOf(WndAccess::RecordOf(topLevel)) : nullptr;
    return rec && TheBackend() && TheBackend()->HasKeyboard(*rec);
}

void ClearStopRequest()
{
    detail::ClearStopRequest();
}

std::string ActiveModal()
{
    PF_ASSERT_GUI();
    return TheBackend() ? TheBackend()->ActiveModal() : std::string();
}

bool HoldsPointerGrab()
{
    PF_ASSERT_GUI();
    return TheBackend() && TheBackend()->IsPointerGrabbed();
}

bool WaitForDisplay(int timeoutMs)
{
    return RunLoopUntil(
        [] {
            // Painting comes first, since a pending paint would keep the condition false.
            ProcessPendingPaints();
            return !L().paintPending && TheBackend() && TheBackend()->IsDisplayCurrent();
        },
        timeoutMs);
}

// Needs the off-screen back end: it starts the layer that way if nothing has, and asserts it if
// something did. The driver is installed before the input state is cleared.
Driver::Driver() : m_scopedClock(m_clock)
{
    if (!IsInitialised())
        Initialise(true);
    assert(CurrentBackend() == BackendKind::Offscreen && "the test driver runs the off-screen back end");
    assert(!L().driver && "one test driver at a time");
    L().driver = this;
    ResetInput();
}

Driver::~Driver()
{
    // Windows go first, while the driver is still installed; whatever their destruction posts is
    // then thrown away with the rest of the queue.
    DestroyAllWindows();
    DropAllTimers();
    {
        std::lock_guard<std::mutex> lock(L().postedMutex);
        L().posted.clear();
        L().postedWaiting = false;
    }
    L().paintPending = false;
    ResetInput();
    L().driver = nullptr;
}

void Driver::Move(CPoint screen)
{
    DispatchPointerMove(screen, NowMs());
    Pump();
}

void Driver::Press(CPoint screen, Button button)
{
    DispatchButton(ToLayer(button), true, screen, NowMs());
    Pump();
}

void Driver::Release(CPoint screen, Button button)
{
    DispatchButton(ToLayer(button), false, screen, NowMs());
    Pump();
}

void Driver::Click(CPoint screen, Button button)
{
    // Press pumps before the release is sent, so work posted by the button-down handler runs in
    // between.
    Press(screen, button);
    Release(screen, button);
}

void Driver::Wheel(CPoint screen, int delta)
{
    DispatchWheel(screen, delta, NowMs());
    Pump();
}

void Driver::Leave()
{
    DispatchPointerLeft();
    Pump();
}

void Driver::KeyDown(UINT keycode)
{
    DispatchKey(keycode, true, NowMs(), 0);
    Pump();
}

void Driver::KeyUp(UINT keycode)
{
    DispatchKey(keycode, false, NowMs(), 0);
    Pump();
}

void Driver::Key(UINT keycode)
{
    KeyDown(keycode);
    KeyUp(keycode);
}

void Driver::Type(const std::string& text)
{
    const UINT shift = KeycodeOf(VK_SHIFT);
    for (char ch : text) {
        // The low byte is the virtual key and bit 0x100 means Shift: 'A' on a US layout gives
        // 0x141, so Shift is held around key 0x41. A character without a key gives -1 and is
        // skipped.
        const SHORT scan = VkKeyScanA(ch);
        if (scan == -1)
            continue;
        const bool shifted = (scan & 0x100) != 0;
        if (shifted)
            KeyDown(shift);
        Key(KeycodeOf(UINT(scan & 0xFF)));
        if (shifted)
            KeyUp(shift);
    }
}

void Driver::Focus(CWnd* topLevel)
{
    WindowRecord* rec = topLevel ? TopLevelOf(WndAccess::RecordOf(topLevel)) : nullptr;
    // Null takes the activation away from the whole program.
    if (rec)
        DispatchActivate(rec);
    else
        DispatchProgramDeactivated();
    Pump();
}

void Driver::Advance(uint32_t ms)
{
    // Multiplying in 64 bits before dividing keeps the fraction of a tick rate that is not a
    // multiple of 1000.
    const int64_t target = Now() + int64_t(ms) * TicksPerSecond() / 1000;
    for (;;) {
        const int64_t wait = TicksUntilNextTimer();
        // A negative wait means no timer is set. One due exactly at the target still fires.
        if (wait < 0 || Now() + wait > target)
            break;
        // The clock stops at each due time, so handlers see the time they were set for: with a 100
        // ms timer just started, Advance(250) fires at 100 and 200, then moves the last 50.
        m_clock.Advance(wait);
        FireDueTimers();
        Pump();
    }
    m_clock.Advance(target - Now());
    Pump();
}

void Driver::Pump()
{
    // Handlers may post again, so passes repeat until the queue is empty; the limit of 100 keeps
    // messages that repost themselves from hanging the test.
    for (int round = 0; round < 100; ++round) {
        RunPosted();
        ProcessPendingPaints();
        if (!HasPosted())
            break;
    }
}

void Driver::ChooseMenuItem(UINT id)
{
    // Answers are used up in the order queued, one per menu; 0 dismisses the menu.
    m_menuAnswers.push_back(id);
}

void Driver::AnswerFileDialog(const std::string& path)
{
    // An empty path cancels the chooser that takes it.
    m_fileAnswers.push_back(path);
}

void Driver::OnNextModalDialog(std::function<void(CDialog&)> action)
{
    m_dialogActions.push_back(std::move(action));
}

void Driver::SetScreen(CSize size, const CRect& workArea, int menuBarHeight)
{
    m_screenSize = size;
    m_workArea = workArea;
    m_menuBarHeight = menuBarHeight;
}

void Driver::WhileNextMenuOpen(std::function<void()> action)
{
    m_menuActions.push_back(std::move(action));
}

UINT Driver::TakeMenuAnswer(CMenu& menu, const bool& ended)
{
    m_lastMenu.clear();
    Flatten(menu.m_hMenu, m_lastMenu);
    if (!m_menuActions.empty()) {
        // Taken off the queue before it runs, so a menu opened by the action gets the next one.
        // The action may itself queue the answer, which is looked up only afterwards.
        std::function<void()> action = std::move(m_menuActions.front());
        m_menuActions.erase(m_menuActions.begin());
        action();
    }
    if (m_menuAnswers.empty())
        return 0;
    const UINT answer = m_menuAnswers.front();
    m_menuAnswers.erase(m_menuAnswers.begin());
    // A reference to the back end's flag, which EndPopupMenu can set while the action runs. The
    // answer is used up even then.
    if (ended)
        return 0;
    // Only an item that was offered and enabled can be chosen; any other id dismisses the menu, as
    // a user could not have clicked it.
    for (const MenuItemSeen& item : m_lastMenu)
        if (answer != 0 && item.id == answer && item.enabled)
            return answer;
    return 0;
}

bool Driver::ClickHtmlElement(CWnd* window, const std::string& id)
{
    PF_ASSERT_GUI();
    const HWND hwnd = window ? window->GetSafeHwnd() : nullptr;
    if (!Wnd(hwnd))
        return false;
    bool clicked = false;
    {
        // Held for the message only and let go before Pump runs the posted work. SendMessage
        // returns after the handling, so the pointer into id lasts long enough.
        std::lock_guard<pf::RankedRecursiveMutex> lock(pf::GraphMutex());
        clicked = ::SendMessage(hwnd, WM_PF_CLICKHTMLELEMENT, 0, reinterpret_cast<LPARAM>(id.c_str())) != 0;
    }
    Pump();
    return clicked;
}

bool Driver::TakeFileAnswer(const FileDialogRequest& request, std::string& path)
{
    // Recorded before the answer is looked up, so a test can inspect a chooser that was cancelled
    // too.
    m_fileDialogs.push_back({request.open, request.folder, request.title, request.initialPath,
        request.filters, request.overwritePrompt, request.defaultExt});
    if (m_fileAnswers.empty())
        return false;
    path = m_fileAnswers.front();
    m_fileAnswers.erase(m_fileAnswers.begin());
    return !path.empty();
}

bool Driver::TakeColourAnswer(COLORREF initial, COLORREF& chosen)
{
    m_colourDialogs.push_back(initial);
    if (m_colourAnswers.empty())
        return false;
    const std::optional<COLORREF> answer = m_colourAnswers.front();
    m_colourAnswers.erase(m_colourAnswers.begin());
    // An empty optional cancels and leaves chosen alone; otherwise only the low 24 bits count, so
    // 0xFF102030 becomes 0x102030.
    if (answer)
        chosen = *answer & 0xFFFFFF;
    return answer.has_value();
}

int Driver::TakeBoxAnswer(const std::string& text, const std::string& caption, UINT type)
{
    m_boxes.push_back({text, caption, type, std::this_thread::get_id()});
    // The set answer is not used up and serves every later box until it changes; 0 means none is
    // set.
    return m_boxAnswer ? m_boxAnswer : pf::MessageService::Instance().HeadlessAnswerFor(type);
}

bool RunModalDialogAction(CDialog& dialog)
{
    Driver* driver = L().driver;
    if (!driver || driver->m_dialogActions.empty())
        return false;
    // Removed before it runs, so a modal dialog opened by the action takes the next one in the
    // queue. False tells the caller that no action was waiting.
    std::function<void(CDialog&)> action = std::move(driver->m_dialogActions.front());
    driver->m_dialogActions.erase(driver->m_dialogActions.begin());
    action(dialog);
    return true;
}

} // namespace pf::ui::test
