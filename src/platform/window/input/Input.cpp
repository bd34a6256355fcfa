// The routes of pointer and keyboard events, the same for the display and
// for injected events: hit-testing, logical capture, the layer's own
// double-clicks, hover and leave, the focus, and the key-state table.
#include <cstdlib>
#include <map>

#include "platform/win32/Locks.h"
#include "platform/window/Layer_p.h"
#include "platform/window/input/KeyCodes.h"

namespace pf::ui::detail {

namespace {

using GraphLock = std::lock_guard<pf::RankedRecursiveMutex>;

// Five parallel tables: entry b of each belongs to the same button. DispatchButton indexes them
// with int(button), so the values of Button must run 0 to 2 in the order left, right, middle.
constexpr UINT kButtonFlag[3] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};
constexpr UINT kButtonVk[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
constexpr UINT kDownMessage[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
constexpr UINT kUpMessage[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
constexpr UINT kDoubleMessage[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};

bool IsKeyDown(UINT vk)
{
    return (L().keys[vk & 0xFF].load() & 0x80) != 0;
}

// Changes only the held bit 0x80 and keeps the toggle bit 0x01. The load and the store are two
// steps, so writers must not overlap; the dispatch routes hold the graph mutex here.
void SetKeyDown(UINT vk, bool down)
{
    std::atomic<uint8_t>& state = L().keys[vk & 0xFF];
    state = uint8_t(down ? (state.load() | 0x80) : (state.load() & ~0x80));
}

UINT MouseFlags()
{
    // L().buttons already holds MK_ flags, so it serves directly as the base of the message's key
    // flags.
    UINT flags = L().buttons;
    if (IsKeyDown(VK_SHIFT))
        flags |= MK_SHIFT;
    if (IsKeyDown(VK_CONTROL))
        flags |= MK_CONTROL;
    return flags;
}

// Input reaches enabled windows only, and during a progress pump only the
// pump's window and its children.
bool AcceptsInput(const WindowRecord* rec)
{
    // A disabled ancestor blocks its whole subtree, not just itself.
    for (const WindowRecord* r = rec; r; r = r->parent)
        if (r->style & WS_DISABLED)
            return false;
    if (L().filterInput) {
        // If the pump's window no longer resolves, nothing accepts input while the filter is on.
        const WindowRecord* allowed = Record(L().inputWindow);
        return allowed && IsInSubtree(rec, allowed);
    }
    return true;
}

// The window whose client area lies under a screen point (menu bars are the
// platform's).
WindowRecord* HitTest(CPoint screen)
{
    CWnd* wnd = CWnd::WindowFromPoint(screen);
    WindowRecord* rec = wnd ? WndAccess::RecordOf(wnd) : nullptr;
    // The client origin of a top-level window lies below its menu bar. With the origin at y = 120,
    // a point at y = 110 is on the bar and hits no window of the layer.
    if (rec && rec->IsTopLevel()) {
        const CPoint origin = ClientOrigin(rec);
        if (screen.y < origin.y)
            return nullptr;
    }
    return rec;
}

WindowRecord* PointerTarget(CPoint screen)
{
    // The capture wins wherever the pointer is; a captured handle that no longer resolves falls
    // back to the hit test.
    if (WindowRecord* captured = Record(L().capture))
        return captured;
    return HitTest(screen);
}

void SendInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD time)
{
    // The position in the message comes from L().pointer, not from lParam, so the pointer routes
    // must store the new position before they send.
    MSG msg{hwnd, message, wParam, lParam, time, {L().pointer.x, L().pointer.y}};
    if (PreTranslate(msg))
        return;
    CallWindowProc(Wnd(msg.hwnd), msg.message, msg.wParam, msg.lParam);
}

void SendMouse(WindowRecord* target, UINT message, CPoint screen, DWORD time)
{
    const CPoint origin = ClientOrigin(target);
    // With a capture the pointer may be left of or above the client area, giving negative values.
    // Origin x = 200 and screen x = 190 give -10, packed as 0xFFF6, so receivers must read the
    // halves of lParam as signed 16-bit numbers.
    const CPoint client(screen.x - origin.x, screen.y - origin.y);
    SendInput(target->handle, message, MouseFlags(), MAKELPARAM(WORD(client.x), WORD(client.y)), time);
}

// The window under the pointer picks the cursor; not while one holds the
// capture (it sets its own).
void SendSetCursor(WindowRecord* under, UINT mouseMessage)
{
    if (L().capture || !under)
        return;
    // Sent straight to the window procedure, without the PreTranslate step that SendInput takes.
    CallWindowProc(under->wnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(under->handle),
        MAKELPARAM(HTCLIENT, WORD(mouseMessage)));
}

void UpdateHover(CPoint screen)
{
    // Uses the hit test and not PointerTarget, so hover follows the window really under the
    // pointer even during a capture.
    WindowRecord* under = HitTest(screen);
    const HWND hwnd = under ? under->handle : nullptr;
    if (hwnd == L().hover)
        return;
    const HWND old = L().hover;
    // Stored before the leave message, so a handler that causes another hover update doesn't make
    // the old window get a second one.
    L().hover = hwnd;
    CallWindowProc(Wnd(old), WM_MOUSELEAVE, 0, 0);
}

// Ends a drag the platform took away: every held button is released to the
// window that holds the mouse, then the capture goes.
void EndDrag()
{
    for (int b = 0; b < 3; ++b) {
        if (!(L().buttons & kButtonFlag[b]))
            continue;
        // Cleared before the message goes out, so that its flags no longer list this button, just
        // as in a real release.
        L().buttons &= ~kButtonFlag[b];
        SetKeyDown(kButtonVk[b], false);
        // Looked up afresh for each button, since the handler of the previous release may have
        // dropped the capture or destroyed the window.
        WindowRecord* target = Record(L().capture);
        if (!target)
            target = Record(L().pressed);
        if (target)
            SendMouse(target, kUpMessage[b], L().pointer, NowMs());
    }
    L().pressed = nullptr;
    // The capture goes last; dropped earlier, the remaining releases would miss the window that
    // was dragging.
    SetCaptureTo(nullptr);
}

bool IsHeld(UINT keycode)
{
    // Holds physical keycodes rather than virtual keys, so a press of the right Shift isn't taken
    // for a repeat of the left one.
    const std::vector<UINT>& held = L().heldKeycodes;
    return std::find(held.begin(), held.end(), keycode) != held.end();
}

// Keeps the virtual keys of the table in step with the physical keys held.
void UpdateKeyTable(const KeyRow& row, bool down, bool repeat)
{
    std::vector<UINT>& held = L().heldKeycodes;
    if (down && !repeat)
        held.push_back(row.keycode);
    if (!down)
        held.erase(std::remove(held.begin(), held.end(), row.keycode), held.end());
    // Several physical keys can share a virtual key, so it stays down until the last of them is
    // released. With both Shifts (keycodes 50 and 62) held, releasing 50 leaves 62 in the list and
    // VK_SHIFT down.
    bool anyDown = false;
    for (UINT keycode : held) {
        const KeyRow* other = KeyRowForKeycode(keycode);
        anyDown = anyDown || (other && other->vk == row.vk);
    }
    SetKeyDown(row.vk, anyDown);
    // Modifiers also have a left- or right-hand key that follows its own physical key: right Ctrl
    // has scan 0x1D and is extended, so 0xE01D gives VK_RCONTROL.
    const UINT sided = MapVirtualKey(row.scan | (row.extended ? 0xE000 : 0), MAPVK_VSC_TO_VK_EX);
    if (sided != row.vk)
        SetKeyDown(sided, down);
    // The toggle bit flips on a fresh press only; otherwise holding Caps Lock would switch it back
    // and forth with every auto-repeat.
    if (down && !repeat)
        L().keys[row.vk & 0xFF] ^= 0x01;
}

// The character a key types, as the US layout makes it: control codes for
// Ctrl with a letter, Backspace, Tab, Return and Escape; none with Alt.
UINT TypedCharacter(const KeyRow& row, UINT typed)
{
    if (IsKeyDown(VK_MENU))
        return 0;
    const bool ctrl = IsKeyDown(VK_CONTROL);
    // Only characters beyond ASCII are taken from the caller; for the rest the table below
    // decides, so the US layout holds whatever was passed in typed.
    if (typed > 127 && !ctrl)
        return typed;
    // Stands before the Ctrl test, so Ctrl with Backspace still types 8 and not nothing.
    switch (row.vk) {
    case VK_BACK:
        return 8;
    case VK_TAB:
        return 9;
    case VK_RETURN:
        return 13;
    case VK_ESCAPE:
        return 27;
    default:
        break;
    }
    // Ctrl+C gives 'C' - 'A' + 1 = 3. Ctrl with a key other than a letter gives 0, which sends no
    // WM_CHAR.
    if (ctrl)
        return row.vk >= 'A' && row.vk <= 'Z' ? row.vk - 'A' + 1 : 0;
    const char ch = KeyCharacter(row, IsKeyDown(VK_SHIFT), (L().keys[VK_CAPITAL].load() & 0x01) != 0);
    return UINT(static_cast<unsigned char>(ch));
}

} // namespace

void DispatchPointerMove(CPoint screen, DWORD time)
{
    // The mutex must be recursive: routes call one another while holding it, as DispatchButton
    // does with DispatchActivate, and window procedures run under it.
    GraphLock lock(pf::GraphMutex());
    L().pointer = screen;
    UpdateHover(screen);
    // Chosen after the hover update, because the WM_MOUSELEAVE handler may have changed the
    // capture or the windows.
    WindowRecord* target = PointerTarget(screen);
    if (!target || !AcceptsInput(target))
        return;
    // The record pointer may dangle once a handler has run and destroyed the window. The handle is
    // kept instead and resolved again before the next message.
    const HWND hwnd = target->handle;
    SendSetCursor(target, WM_MOUSEMOVE);
    if ((target = Record(hwnd)))
        SendMouse(target, WM_MOUSEMOVE, screen, time);
}

void DispatchButton(Button button, bool down, CPoint screen, DWORD time)
{
    GraphLock lock(pf::GraphMutex());
    const int b = int(button);
    L().pointer = screen;
    UpdateHover(screen);
    // Button and key state are updated before a target is sought, so they stay right even when no
    // window takes the event.
    if (down)
        L().buttons |= kButtonFlag[b];
    else
        L().buttons &= ~kButtonFlag[b];
    SetKeyDown(kButtonVk[b], down);

    WindowRecord* target = PointerTarget(screen);
    // A press that reaches no window also disarms the last click, so presses before and after it
    // can't pair up as a double-click.
    if (!target || !AcceptsInput(target)) {
        if (down)
            L().lastClick.armed = false;
        return;
    }
    HWND hwnd = target->handle;
    if (!down) {
        SendMouse(target, kUpMessage[b], screen, time);
        // With two buttons held, the pressed window is remembered until the second one is up,
        // since EndDrag falls back on it when there is no capture.
        if (!L().buttons)
            L().pressed = nullptr;
        return;
    }

    L().pressed = hwnd;
    // A press on an inactive top-level window activates it.
    WindowRecord* top = TopLevelOf(target);
    // Skipped during a capture, so a press inside a drag or an open popup that holds the mouse
    // leaves the activation alone.
    if (!L().capture && top->handle != L().active && !(top->exStyle & WS_EX_NOACTIVATE)) {
        TheBackend()->Activate(*top);
        DispatchActivate(top);
    }
    // Activation sends focus messages, and their handlers may have destroyed the window.
    if (!(target = Record(hwnd)))
        return;
    SendSetCursor(target, kDownMessage[b]);
    if (!(target = Record(hwnd)))
        return;

    // Double-clicks are the layer's own: the second press of a button on the
    // same window of a double-click class, soon enough and near enough.
    ClickRecord& last = L().lastClick;
    // The time difference is unsigned, so it survives a wrap of the clock. With the limits of 500
    // ms and 4 / 2 = 2 pixels each way, presses at 1000 ms, x = 50 and at 1400 ms, x = 52 pair up;
    // x = 53 would not.
    const bool doubleClick = last.armed && last.hwnd == hwnd && last.button == b
        && time - last.time <= GetDoubleClickTime()
        && std::abs(screen.x - last.screen.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2
        && std::abs(screen.y - last.screen.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2 && target->cls
        && (target->cls->style & CS_DBLCLKS);
    // A double-click disarms the record, so three quick presses give down, double, down. This is
    // settled before the message is sent, because the handler may close the window and have
    // LeaveWindow reset the record.
    if (doubleClick)
        last.armed = false;
    else
        last = ClickRecord{hwnd, b, time, screen, true};
    SendMouse(target, doubleClick ? kDoubleMessage[b] : kDownMessage[b], screen, time);
}

void DispatchWheel(CPoint screen, int delta, DWORD time)
{
    GraphLock lock(pf::GraphMutex());
    L().pointer = screen;
    WindowRecord* target = PointerTarget(screen);
    if (!target || !AcceptsInput(target))
        return;
    // The wheel goes to the window under the pointer or the one with the capture, not to the
    // focus. Unlike the button messages its lParam holds screen coordinates, and the high word of
    // wParam is the signed delta: -120 becomes 0xFF88.
    SendInput(target->handle, WM_MOUSEWHEEL, MAKEWPARAM(WORD(MouseFlags()), WORD(SHORT(delta))),
        MAKELPARAM(WORD(screen.x), WORD(screen.y)), time);
}

void DispatchPointerLeft()
{
    GraphLock lock(pf::GraphMutex());
    const HWND old = L().hover;
    L().hover = nullptr;
    CallWindowProc(Wnd(old), WM_MOUSELEAVE, 0, 0);
}

void DispatchKey(UINT keycode, bool down, DWORD time, UINT typed)
{
    // Keycodes outside the table are dropped without touching the key state.
    const KeyRow* row = KeyRowForKeycode(keycode);
    if (!row)
        return;
    GraphLock lock(pf::GraphMutex());
    // Must be asked before UpdateKeyTable, which adds the keycode to the held list and would make
    // each press look like a repeat.
    const bool repeat = down && IsHeld(keycode);
    UpdateKeyTable(*row, down, repeat);

    // Follows the Win32 layout: repeat count 1 in the low word, scan code from bit 16, then
    // extended (24), Alt held (29), previously down (30) and release (31). Releasing right Ctrl
    // without Alt gives 0xC11D0001.
    LPARAM lParam = 1 | LPARAM(row->scan << 16);
    if (row->extended)
        lParam |= LPARAM(1) << 24;
    if (IsKeyDown(VK_MENU))
        lParam |= LPARAM(1) << 29;
    if (repeat || !down)
        lParam |= LPARAM(1) << 30;
    if (!down)
        lParam |= LPARAM(1u) << 31;
    // LPARAM may be 64 bits wide; the mask keeps the upper half zero.
    lParam &= LPARAM(0xFFFFFFFFu);

    // Without a focus window the active top-level window gets the keys. By now the key table is up
    // to date, even if no window accepts the event.
    WindowRecord* target = Record(L().focus);
    if (!target)
        target = Record(L().active);
    if (!target || !AcceptsInput(target))
        return;
    MSG msg{
        target->handle, down ? WM_KEYDOWN : WM_KEYUP, row->vk, lParam, time, {L().pointer.x, L().pointer.y}};
    // A key consumed here types no character either.
    if (PreTranslate(msg))
        return;
    CallWindowProc(Wnd(msg.hwnd), msg.message, msg.wParam, msg.lParam);
    if (!down)
        return;
    // Runs for auto-repeats too, so a held key goes on typing. The key state is read after the
    // WM_KEYDOWN handler has returned.
    const UINT ch = TypedCharacter(*row, typed);
    if (ch)
        SendInput(msg.hwnd, WM_CHAR, ch, lParam, time);
}

void DispatchActivate(WindowRecord* top)
{
    GraphLock lock(pf::GraphMutex());
    if (!top || L().active == top->handle)
        return;
    if (WindowRecord* previous = Record(L().active))
        previous->lastFocus = L().focus;
    // Set before the focus moves, so a nested activation of the same window returns at the check
    // above.
    L().active = top->handle;
    WindowRecord* remembered = Record(top->lastFocus);
    // The remembered window may be gone or have moved to another parent; then the top-level window
    // itself takes the focus.
    SetFocusTo(remembered && IsInSubtree(remembered, top) ? remembered->handle : top->handle);
}

void DispatchProgramDeactivated()
{
    GraphLock lock(pf::GraphMutex());
    // Keys held now would never see their release (a PC-keyboard note would
    // hang): they go up at the window that has the focus.
    const std::vector<UINT> held = L().heldKeycodes;
    // Walks a copy, since each DispatchKey erases its keycode from the held list. It must come
    // before the focus is cleared, or the releases would find no window.
    for (UINT keycode : held)
        DispatchKey(keycode, false, NowMs(), 0);
    EndDrag();
    // Saved before SetFocusTo clears it, so that DispatchActivate can restore the focus when the
    // program becomes active again.
    if (WindowRecord* active = Record(L().active))
        active->lastFocus = L().focus;
    L().active = nullptr;
    SetFocusTo(nullptr);
}

void DispatchGrabBroken()
{
    GraphLock lock(pf::GraphMutex());
    // A capture held with no button down is left alone.
    if (L().buttons)
        EndDrag();
}

void DispatchClose(WindowRecord* top)
{
    GraphLock lock(pf::GraphMutex());
    // Only asks: the window procedure decides what WM_CLOSE does. A disabled window, or one
    // outside a progress pump's window, isn't asked.
    if (top && AcceptsInput(top))
        CallWindowProc(top->wnd, WM_CLOSE, 0, 0);
}

void SetFocusTo(HWND hwnd)
{
    if (L().focus == hwnd)
        return;
    const HWND old = L().focus;
    // Stored first, so handlers that query the focus see the new window.
    L().focus = hwnd;
    CallWindowProc(Wnd(old), WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The WM_KILLFOCUS handler may itself move the focus. That nested call has then sent its own
    // messages, and a WM_SETFOCUS from here would name the wrong window.
    if (L().focus == hwnd)
        CallWindowProc(Wnd(hwnd), WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
}

void SetCaptureTo(HWND hwnd)
{
    const HWND old = L().capture;
    if (old == hwnd)
        return;
    // Changed before the notice, so a handler of WM_CAPTURECHANGED that releases the capture again
    // can't loop.
    L().capture = hwnd;
    CallWindowProc(Wnd(old), WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
}

void LeaveWindow(WindowRecord* rec)
{
    // Focus passes to the parent, or to nothing for a top-level window. Call this while the
    // handles under rec still resolve: one that doesn't is skipped and its state stays.
    if (WindowRecord* focus = Record(L().focus); focus && IsInSubtree(focus, rec))
        SetFocusTo(rec->parent ? rec->parent->handle : nullptr);
    if (WindowRecord* captured = Record(L().capture); captured && IsInSubtree(captured, rec))
        SetCaptureTo(nullptr);
    if (WindowRecord* hover = Record(L().hover); hover && IsInSubtree(hover, rec))
        L().hover = nullptr;
    if (WindowRecord* pressed = Record(L().pressed); pressed && IsInSubtree(pressed, rec))
        L().pressed = nullptr;
    if (L().lastClick.hwnd && Record(L().lastClick.hwnd) && IsInSubtree(Record(L().lastClick.hwnd), rec))
        L().lastClick = ClickRecord();
}

} // namespace pf::ui::detail

using namespace pf::ui::detail;

// ---------------------------------------------------------------------------
// Focus and capture

CWnd* CWnd::SetFocus()
{
    PF_ASSERT_GUI();
    CWnd* old = Wnd(L().focus);
    WindowRecord* rec = m_pRecord;
    if (!rec)
        return old;
    WindowRecord* top = TopLevelOf(rec);
    // Activates here instead of through DispatchActivate, which would first give the focus to the
    // remembered window and send it needless messages.
    if (top->handle != L().active && !(top->exStyle & WS_EX_NOACTIVATE)) {
        if (WindowRecord* previous = Record(L().active))
            previous->lastFocus = L().focus;
        L().active = top->handle;
        TheBackend()->Activate(*top);
    }
    SetFocusTo(m_hWnd);
    return old;
}

CWnd* CWnd::GetFocus()
{
    PF_ASSERT_GUI();
    return Wnd(L().focus);
}

CWnd* CWnd::SetCapture()
{
    PF_ASSERT_GUI();
    CWnd* old = Wnd(L().capture);
    // A CWnd without a window leaves the capture as it is.
    if (m_pRecord)
        SetCaptureTo(m_hWnd);
    return old;
}

CWnd* CWnd::GetCapture()
{
    PF_ASSERT_GUI();
    return Wnd(L().capture);
}

BOOL ReleaseCapture()
{
    PF_ASSERT_GUI();
    SetCaptureTo(nullptr);
    return TRUE;
}

HWND GetCapture()
{
    PF_ASSERT_GUI();
    return L().capture;
}

HWND GetFocus()
{
    PF_ASSERT_GUI();
    return L().focus;
}

HWND SetFocus(HWND hwnd)
{
    PF_ASSERT_GUI();
    const HWND old = L().focus;
    // A handle that is neither null nor known leaves the focus unchanged.
    if (CWnd* wnd = Wnd(hwnd))
        wnd->SetFocus();
    else if (!hwnd)
        SetFocusTo(nullptr);
    return old;
}

// ---------------------------------------------------------------------------
// Keyboard state

SHORT GetKeyState(int vk)
{
    // Bit 0x80 becomes the sign bit, so a held key tests as negative; bit 0 is the toggle state,
    // as for Caps Lock. The atomic is read without the graph mutex.
    const uint8_t state = L().keys[vk & 0xFF].load();
    return SHORT(((state & 0x80) ? 0x8000 : 0) | (state & 0x01));
}

SHORT GetAsyncKeyState(int vk)
{
    return SHORT((L().keys[vk & 0xFF].load() & 0x80) ? 0x8000 : 0);
}

// ---------------------------------------------------------------------------
// Cursors

namespace {

// An HCURSOR is a pointer to one of these, cast.
struct CursorRecord {
    std::string name;
};

struct SystemCursor {
    UINT id;
    const char* name;
};

// clang-format off
constexpr SystemCursor kSystemCursors[] = {
    {32512, "default"},     {32513, "text"},        {32514, "wait"},
    {32515, "crosshair"},   {32516, "default"},     {32642, "nwse-resize"},
    {32643, "nesw-resize"}, {32644, "ew-resize"},   {32645, "ns-resize"},
    {32646, "move"},        {32648, "not-allowed"}, {32649, "pointer"},
    {32650, "progress"},    {32651, "help"},
};
// clang-format on

std::mutex& CursorMutex()
{
    // Allocated and never deleted, so it is still there for code that runs during static
    // destruction.
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

// Cursor records live for the whole run: handles stay valid.
std::map<std::pair<bool, UINT>, CursorRecord*>& Cursors()
{
    static auto* cursors = new std::map<std::pair<bool, UINT>, CursorRecord*>;
    return *cursors;
}

std::map<UINT, std::string>& ResourceCursorNames()
{
    static auto* names = new std::map<UINT, std::string>;
    return *names;
}

// The flag keeps program resources apart from system cursors with the same id. Asking twice gives
// the same record, and so equal handles.
HCURSOR CursorFor(bool program, UINT id)
{
    std::lock_guard<std::mutex> lock(CursorMutex());
    CursorRecord*& rec = Cursors()[{program, id}];
    if (!rec) {
        std::string name = "default";
        if (program) {
            auto it = ResourceCursorNames().find(id);
            if (it != ResourceCursorNames().end())
                name = it->second;
        } else {
            for (const SystemCursor& c : kSystemCursors)
                if (c.id == id)
                    name = c.name;
        }
        rec = new CursorRecord{name};
    }
    return reinterpret_cast<HCURSOR>(rec);
}

std::string NameOf(HCURSOR cursor)
{
    return cursor ? reinterpret_cast<CursorRecord*>(cursor)->name : std::string("default");
}

} // namespace

void pf::ui::RegisterCursorResource(UINT id, const char* cursorName)
{
    std::lock_guard<std::mutex> lock(CursorMutex());
    ResourceCursorNames()[id] = cursorName ? cursorName : "default";
    // A handle loaded before its resource was registered was named "default"; renaming the record
    // in place corrects the handles already given out.
    auto it = Cursors().find({true, id});
    if (it != Cursors().end())
        it->second->name = ResourceCursorNames()[id];
}

std::string pf::ui::CurrentCursorName()
{
    PF_ASSERT_GUI();
    return L().cursorCount < 0 ? std::string("none") : NameOf(L().cursor);
}

void pf::ui::detail::ApplyCursor()
{
    if (TheBackend())
        TheBackend()->SetCursor(pf::ui::CurrentCursorName().c_str());
}

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name)
{
    // Only integer ids are supported. A null instance selects the system cursors, as in Win32.
    if (!IS_INTRESOURCE(name))
        return nullptr;
    return CursorFor(instance != nullptr, UINT(reinterpret_cast<ULONG_PTR>(name)));
}

HCURSOR SetCursor(HCURSOR cursor)
{
    PF_ASSERT_GUI();
    const HCURSOR old = L().cursor;
    L().cursor = cursor;
    // Compares names, not handles: 32512 and 32516 are both "default", so switching between them
    // costs no backend call.
    if (NameOf(old) != NameOf(cursor))
        ApplyCursor();
    return old;
}

HCURSOR GetCursor()
{
    PF_ASSERT_GUI();
    return L().cursor;
}

int ShowCursor(BOOL show)
{
    PF_ASSERT_GUI();
    const int before = L().cursorCount;
    L().cursorCount += show ? 1 : -1;
    // Only crossing zero changes what is shown: 0 to -1 hides the cursor, -1 to -2 does nothing
    // more.
    if ((before < 0) != (L().cursorCount < 0))
        ApplyCursor();
    return L().cursorCount;
}

BOOL GetCursorPos(LPPOINT point)
{
    PF_ASSERT_GUI();
    if (!point)
        return FALSE;
    // Without a backend the position of the last dispatched pointer event stands in.
    const CPoint p = TheBackend() ? TheBackend()->PointerPosition() : L().pointer;
    *point = p;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    PF_ASSERT_GUI();
    if (!TheBackend())
        return FALSE;
    TheBackend()->WarpPointer(CPoint(x, y));
    return TRUE;
}

UINT GetDoubleClickTime()
{
    return 500;
}

int GetSystemMetrics(int index)
{
    Backend* backend = TheBackend();
    // The fixed sizes apply when there is no backend; MonitorAreaAt uses the same 1280 by 1024.
    const CRect screen = backend ? backend->ScreenRect() : CRect(0, 0, 1280, 1024);
    const CRect work = backend ? backend->WorkArea() : screen;
    const int menuBar = backend ? backend->MenuBarHeight() : 20;
    switch (index) {
    case SM_CXSCREEN:
        return screen.Width();
    case SM_CYSCREEN:
        return screen.Height();
    case SM_CXFULLSCREEN:
        return work.Width();
    case SM_CYFULLSCREEN:
        return work.Height();
    case SM_CYMENU:
    case SM_CYMENUSIZE:
        return menuBar;
    // The full width of the double-click area; DispatchButton halves it to 2 pixels on either
    // side.
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_CXVSCROLL:
        return 16;
    // A top-level window's rectangle is its menu bar and client area: the
    // window manager's frame and caption lie outside, so they measure 0.
    case SM_CYCAPTION:
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
    case SM_CXMINIMIZED:
    case SM_CYMINIMIZED:
        return 0;
    default:
        return 0;
    }
}

pf::ui::MonitorArea pf::ui::MonitorAreaAt(CPoint screen)
{
    PF_ASSERT_GUI();
    if (Backend* backend = TheBackend())
        return backend->MonitorAt(screen);
    const CRect whole(0, 0, 1280, 1024);
    return MonitorArea{whole, whole};
}
