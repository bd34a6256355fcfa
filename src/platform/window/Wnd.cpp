/*
 * Keeps the tree of windows and runs each window's life: making, showing, moving, re-parenting and
 * destroying it. A CWnd is the program's object and a WindowRecord its state; records are found by
 * handle and hang in their parent's child list or in the list of top-level windows, both ordered
 * bottom to top. Top-level windows have a native side, driven through TheBackend(), while a
 * child's rectangle is relative to its parent's client area. Messages go through CallWindowProc,
 * and a handler may destroy its window, so CreateEx and SetWindowPos look the handle up again
 * before they go on.
 */
#include "platform/window/Wnd.h"

#include <algorithm>

#include "platform/window/Layer_p.h"
#include "platform/window/controls/Menu.h"

using namespace pf::ui::detail;

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

const CWnd CWnd::wndTop;
const CWnd CWnd::wndBottom;
// SetWindowPos knows this marker by its address and answers it by setting WS_EX_TOPMOST; no window
// stands behind it.
const CWnd CWnd::wndTopMost;
const CWnd CWnd::wndNoTopMost;

namespace pf::ui::detail {

namespace {

// The desktop: a window object without a record; re-parenting to it makes a
// top-level window, its rectangle is the screen.
CWnd& Desktop()
{
    // Made on first use and never deleted: GetWindowRect and GetClientRect recognise the desktop
    // by this one address.
    static CWnd* desktop = new CWnd;
    return *desktop;
}

const WindowClass& DefaultClass()
{
    static const WindowClass* cls = new WindowClass{"PfWnd", CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
        LoadCursor(nullptr, IDC_ARROW), CreateSolidBrush(RGB(255, 255, 255))};
    return *cls;
}

// Finds a class by exact, case-sensitive name. A null or empty name gives the default class, so
// the result is never null.
const WindowClass* FindClass(LPCTSTR name)
{
    if (!name || !*name)
        return &DefaultClass();
    for (const auto& cls : L().classes)
        if (cls->name == name)
            return cls.get();
    // Class names the system registers ("EDIT", "BUTTON" ...) without a record
    // of their own behave like the default class.
    return &DefaultClass();
}

// The parent pointer decides which list is searched, so this must run before rec->parent changes.
// A record that is not in the list leaves it as it was.
void Unlink(WindowRecord* rec)
{
    std::vector<WindowRecord*>& list = rec->parent ? rec->parent->children : L().toplevels;
    list.erase(std::remove(list.begin(), list.end(), rec), list.end());
}

// Topmost windows stay above the others.
void InsertTopLevel(WindowRecord* rec)
{
    std::vector<WindowRecord*>& list = L().toplevels;
    if (rec->exStyle & WS_EX_TOPMOST) {
        list.push_back(rec);
        return;
    }
    // The list runs bottom to top with the topmost windows at its end. An ordinary window goes in
    // just before the first of them: C put into [A, B, T] gives [A, B, C, T].
    auto it = std::find_if(
        list.begin(), list.end(), [](const WindowRecord* r) { return (r->exStyle & WS_EX_TOPMOST) != 0; });
    list.insert(it, rec);
}

// A window without a parent joins the top-level windows and gets its native
// side: menu bar, title and place.
void AddTopLevel(WindowRecord* rec)
{
    InsertTopLevel(rec);
    // The native window has to exist before it can be given a menu bar, title, icons and place.
    TheBackend()->CreateNative(*rec);
    if (rec->menu)
        TheBackend()->SetMenuBar(*rec);
    TheBackend()->SetTitle(*rec);
    if (!rec->icons.empty())
        TheBackend()->SetIcons(*rec);
    TheBackend()->PlaceNative(*rec);
}

// Expects a record already unlinked from its old parent. Its rectangle changes meaning here, from
// parent coordinates to screen coordinates, and a visible window is shown without being activated.
void MakeTopLevel(WindowRecord* rec, const CRect& screenRect)
{
    rec->parent = nullptr;
    rec->rect = screenRect;
    AddTopLevel(rec);
    if (rec->IsVisible())
        TheBackend()->ShowNative(*rec, true, false);
}

} // namespace

Layer& L()
{
    static Layer* layer = new Layer;
    return *layer;
}

// Null for a null handle and for one whose window is gone. Callers rely on this to test whether a
// window survived a handler.
WindowRecord* Record(HWND hwnd)
{
    PF_ASSERT_GUI();
    if (!hwnd)
        return nullptr;
    auto it = L().records.find(hwnd);
    return it == L().records.end() ? nullptr : it->second;
}

CWnd* Wnd(HWND hwnd)
{
    WindowRecord* rec = Record(hwnd);
    return rec ? rec->wnd : nullptr;
}

WindowRecord* TopLevelOf(WindowRecord* rec)
{
    while (rec && rec->parent)
        rec = rec->parent;
    return rec;
}

// Adds up the rectangles' corners from the window to its top-level window, where the menu bar
// pushes the client area down. A child at (10, 20) in a top-level window at (100, 50) with a menu
// height of 24 has its origin at (110, 94).
CPoint ClientOrigin(const WindowRecord* rec)
{
    CPoint origin(0, 0);
    for (const WindowRecord* r = rec; r; r = r->parent) {
        origin.Offset(r->rect.left, r->rect.top);
        if (!r->parent)
            origin.Offset(0, r->menuHeight);
    }
    return origin;
}

// The same walk as ClientOrigin, but without the top-level window's own place and menu bar: the
// child at (10, 20) gives (10, 20). rec must not be null.
CPoint OffsetInTopLevel(const WindowRecord* rec)
{
    CPoint offset(0, 0);
    for (const WindowRecord* r = rec; r->parent; r = r->parent)
        offset.Offset(r->rect.left, r->rect.top);
    return offset;
}

// The root counts as part of its own subtree; a null rec is in none.
bool IsInSubtree(const WindowRecord* rec, const WindowRecord* root)
{
    for (; rec; rec = rec->parent)
        if (rec == root)
            return true;
    return false;
}

LRESULT CallWindowProc(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    PF_ASSERT_GUI();
    if (!wnd || !wnd->m_hWnd)
        return 0;
    // Copied beforehand, because wnd itself may be freed once the handler returns.
    const HWND hwnd = wnd->m_hWnd;
    // Messages nest: a handler may send another to the same window. The outer message is put back
    // afterwards so that its handler still finds its own values.
    const auto saved = WndAccess::Current(wnd);
    WndAccess::Current(wnd) = {message, wParam, lParam};
    const LRESULT result = wnd->WindowProc(message, wParam, lParam);
    // The handler may have destroyed or deleted the window.
    if (Wnd(hwnd) == wnd)
        WndAccess::Current(wnd) = saved;
    return result;
}

// Offers the message to its target window first, then to each parent in turn up to the top-level
// window. True means it is used up and must not be dispatched.
bool PreTranslate(MSG& msg)
{
    for (WindowRecord* rec = Record(msg.hwnd); rec;) {
        const HWND hwnd = rec->handle;
        WindowRecord* parent = rec->parent;
        // Both handles are taken before the call, as the handler may free this record and its
        // parent's. The parent is then looked up anew; if it is gone, or there was none, the walk
        // ends.
        const HWND parentHandle = parent ? parent->handle : nullptr;
        if (rec->wnd->PreTranslateMessage(&msg))
            return true;
        if (!Record(hwnd))
            return true; // the window went away while looking at the message
        rec = Record(parentHandle);
    }
    return false;
}

void DestroyAllWindows()
{
    // The list is read afresh each round, since destroying one window takes it out and its
    // handlers may change the list further.
    while (!L().toplevels.empty()) {
        WindowRecord* rec = L().toplevels.back();
        rec->wnd->DestroyWindow();
    }
}

// Raises a window to the top of its own group: an ordinary one still stays below the topmost ones.
// ModifyStyleEx also uses it to move a window between the groups after changing the style.
void BringToTop(WindowRecord* top)
{
    if (!top || top->parent)
        return;
    Unlink(top);
    InsertTopLevel(top);
}

} // namespace pf::ui::detail

// ---------------------------------------------------------------------------
// CCmdTarget

BOOL CCmdTarget::OnCmdMsg(UINT, int, void*, AFX_CMDHANDLERINFO*)
{
    return FALSE;
}

// ---------------------------------------------------------------------------
// CWnd: creation and destruction

CWnd::CWnd() = default;

// By now the derived class's part is gone, so virtual calls made while destroying reach CWnd's own
// versions. A class that wants to handle WM_DESTROY itself must destroy the window earlier.
CWnd::~CWnd()
{
    if (m_pRecord)
        DestroyWindow();
}

// Gives the object that created the window, or null; no temporary object is made for an unknown
// handle.
CWnd* CWnd::FromHandle(HWND hwnd)
{
    PF_ASSERT_GUI();
    return Wnd(hwnd);
}

// WS_CHILD is always added, so creation fails without a living parent unless PreCreateWindow
// changes the style.
BOOL CWnd::Create(
    LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id, LPVOID param)
{
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, param);
}

// Turns edges into a size and passes the id in the menu's slot: the rectangle (10, 20, 110, 70)
// becomes x 10, y 20, width 100, height 50.
BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
    CWnd* parentOrOwner, UINT id, LPVOID param)
{
    const CRect r(rect);
    return CreateEx(exStyle, className, windowName, style, r.left, r.top, r.Width(), r.Height(),
        parentOrOwner ? parentOrOwner->m_hWnd : nullptr, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
        param);
}

// Builds the record, registers it, then sends WM_CREATE and WM_SIZE and at last shows the window.
// TRUE means the window still exists at the end.
BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y,
    int width, int height, HWND parentOrOwner, HMENU idOrMenu, LPVOID param)
{
    PF_ASSERT_GUI();
    assert(pf::ui::IsInitialised() && "pf::ui::Initialise must run before windows are made");
    assert(!m_pRecord && "the window exists already");
    // Asserts vanish in release builds, so the same conditions are tested again here.
    if (m_pRecord || !pf::ui::IsInitialised())
        return FALSE;

    CREATESTRUCT cs{};
    cs.lpCreateParams = param;
    cs.hInstance = AfxGetInstanceHandle();
    cs.hMenu = idOrMenu;
    cs.hwndParent = parentOrOwner;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = LONG(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    // From here on the values are read from cs, not from the parameters, so that changes made by
    // PreCreateWindow count. A refusal needs no clean-up, as nothing has been allocated yet.
    if (!PreCreateWindow(cs))
        return FALSE;

    WindowRecord* parentRec = Record(cs.hwndParent);
    // Without WS_CHILD the given window becomes the owner instead of the parent, and may be
    // missing.
    const bool child = (DWORD(cs.style) & WS_CHILD) && parentRec;
    if ((DWORD(cs.style) & WS_CHILD) && !parentRec)
        return FALSE;

    auto* rec = new WindowRecord;
    rec->handle = reinterpret_cast<HWND>(L().nextHandle++);
    rec->wnd = this;
    // The visible bit is held back until the end. Were it set already, ShowWindow would see no
    // change and return without showing anything.
    rec->style = DWORD(cs.style) & ~WS_VISIBLE;
    rec->exStyle = cs.dwExStyle;
    rec->cls = FindClass(cs.lpszClass);
    rec->text = cs.lpszName ? cs.lpszName : "";
    // A negative size counts as 0: x 10 with width -5 gives left 10 and right 10.
    rec->rect = CRect(cs.x, cs.y, cs.x + std::max(0, cs.cx), cs.y + std::max(0, cs.cy));
    if (child) {
        // For a child the menu slot carries the control id; for other windows it is a menu handle,
        // used only if CMenu knows it.
        rec->id = UINT(reinterpret_cast<UINT_PTR>(cs.hMenu));
        rec->parent = parentRec;
        parentRec->children.push_back(rec);
    } else {
        // The owner is always a top-level window, even if a child was given. It is kept as a
        // handle, so an owner destroyed later is simply not found.
        rec->owner = parentRec ? TopLevelOf(parentRec)->handle : nullptr;
        if (CMenu::FromHandle(cs.hMenu))
            rec->menu = cs.hMenu;
    }
    // Registered and attached before the first message, since CallWindowProc does nothing without
    // a handle and handlers look the window up by it.
    L().records[rec->handle] = rec;
    WndAccess::Attach(this, rec);
    if (!child)
        AddTopLevel(rec);
    ResizeSurface(rec);

    const HWND hwnd = m_hWnd;
    // A result of -1 refuses the window. The handler may have destroyed it already, hence the
    // look-up before destroying it here.
    if (CallWindowProc(this, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (Wnd(hwnd) == this)
            DestroyWindow();
        return FALSE;
    }
    // If the handler destroyed the window, rec is freed memory, so this test must come before rec
    // is used.
    if (Wnd(hwnd) != this)
        return FALSE;
    const CSize size = rec->ClientSize();
    CallWindowProc(this, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(size.cx), WORD(size.cy)));
    if (Wnd(hwnd) != this)
        return FALSE;
    if (DWORD(cs.style) & WS_VISIBLE)
        ShowWindow((cs.dwExStyle & WS_EX_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    return Wnd(hwnd) == this;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&)
{
    return TRUE;
}

// Takes the window down in a fixed order: WM_DESTROY, children, timers, native side, lists,
// record, and last PostNcDestroy. FALSE means there was no window or its destruction is already
// under way.
BOOL CWnd::DestroyWindow()
{
    WindowRecord* rec = m_pRecord;
    if (!rec || rec->destroying)
        return FALSE;
    PF_ASSERT_GUI();
    // Set before any message goes out, so that a handler calling DestroyWindow again gets FALSE
    // instead of starting over.
    rec->destroying = true;
    const HWND hwnd = rec->handle;

    LeaveWindow(rec);
    if (rec->IsVisible() && rec->parent)
        rec->parent->wnd->InvalidateRect(&rec->rect, TRUE);
    // The record is still registered and the children still exist, so the handler can use both.
    CallWindowProc(this, WM_DESTROY, 0, 0);

    // Children go after their parent heard of it, each with its own
    // WM_DESTROY; a child may delete itself on the way.
    while (!rec->children.empty()) {
        WindowRecord* child = rec->children.back();
        if (!child->wnd->DestroyWindow()) {
            // Already on its way out further up the stack: forget it here.
            Unlink(child);
        }
    }

    DropTimersOf(hwnd);
    if (rec->IsTopLevel())
        TheBackend()->DestroyNative(*rec);
    // Needs rec->parent, so it comes before the record is deleted.
    Unlink(rec);
    L().records.erase(hwnd);
    if (L().active == hwnd) {
        L().active = nullptr;
        // Activation passes to the owner, if it still exists.
        if (WindowRecord* owner = Record(rec->owner))
            DispatchActivate(owner);
    }
    // Destroying the main window ends the program's message loop. The quit message is posted only
    // after the record is gone.
    const bool wasMain = L().mainWnd == hwnd;
    if (wasMain)
        L().mainWnd = nullptr;
    // Detached before the delete, so the object holds no dangling record. It can outlive its
    // window, and its destructor then has nothing to destroy.
    WndAccess::Attach(this, nullptr);
    delete rec;
    if (wasMain)
        PostQuitMessage(0);
    // Must stay the last use of the object: an override may delete it.
    PostNcDestroy();
    return TRUE;
}

void CWnd::PostNcDestroy()
{ }

// ---------------------------------------------------------------------------
// Family

CWnd* CWnd::GetParent() const
{
    return m_pRecord && m_pRecord->parent ? m_pRecord->parent->wnd : nullptr;
}

// Moves the window under another parent, or makes it top-level when newParent is null or the
// desktop. It keeps its place on the screen, and the former parent is returned.
CWnd* CWnd::SetParent(CWnd* newParent)
{
    PF_ASSERT_GUI();
    WindowRecord* rec = m_pRecord;
    if (!rec)
        return nullptr;
    CWnd* old = GetParent();
    WindowRecord* target = newParent ? newParent->m_pRecord : nullptr;
    // A window cannot go under itself or one of its descendants, which would close the parent
    // chain into a loop and make walks such as TopLevelOf endless. In that case, as with an
    // unchanged parent, nothing happens.
    if (target == rec->parent || (target && IsInSubtree(target, rec)))
        return old;

    CRect screen;
    // Taken while the old parent is still linked, because the screen position is worked out
    // through the parent chain.
    GetWindowRect(&screen);
    if (rec->IsVisible() && rec->parent)
        rec->parent->wnd->InvalidateRect(&rec->rect, TRUE);
    if (rec->IsTopLevel()) {
        TheBackend()->DestroyNative(*rec);
        // A child cannot be the active window, so the new top-level window takes its place; no
        // activation is dispatched here.
        if (L().active == rec->handle)
            L().active = target ? TopLevelOf(target)->handle : nullptr;
    }
    Unlink(rec);
    if (!target) {
        MakeTopLevel(rec, screen);
    } else {
        rec->parent = target;
        // The menu bar belongs to top-level windows only, so a child must not keep its height.
        rec->menuHeight = 0;
        target->children.push_back(rec);
        // Same place on the screen as before.
        CPoint origin = ClientOrigin(target);
        // With the new parent's origin at (100, 74), a window at (110, 94) on the screen gets (10,
        // 20).
        rec->rect = CRect(
            screen.left - origin.x, screen.top - origin.y, screen.right - origin.x, screen.bottom - origin.y);
    }
    Invalidate(TRUE);
    return old;
}

// For a child this is its parent; for a top-level window the stored owner, or null once that is
// gone.
CWnd* CWnd::GetOwner() const
{
    if (!m_pRecord)
        return nullptr;
    if (m_pRecord->parent)
        return m_pRecord->parent->wnd;
    return Wnd(m_pRecord->owner);
}

// Has no effect on a child, whose owner is its parent.
void CWnd::SetOwner(CWnd* owner)
{
    if (m_pRecord && !m_pRecord->parent)
        m_pRecord->owner = owner ? owner->m_hWnd : nullptr;
}

CWnd* CWnd::GetTopLevelParent() const
{
    WindowRecord* top = TopLevelOf(m_pRecord);
    return top ? top->wnd : nullptr;
}

// True at any depth below this window, but not for the window itself.
BOOL CWnd::IsChild(const CWnd* wnd) const
{
    if (!wnd || !wnd->m_pRecord || wnd == this)
        return FALSE;
    return IsInSubtree(wnd->m_pRecord, m_pRecord);
}

// Searches direct children only. If several share an id, the lowest in the stacking order wins, as
// the search runs from the bottom.
CWnd* CWnd::GetDlgItem(int id) const
{
    if (!m_pRecord)
        return nullptr;
    for (WindowRecord* child : m_pRecord->children)
        if (int(child->id) == id)
            return child->wnd;
    return nullptr;
}

int CWnd::GetDlgCtrlID() const
{
    return m_pRecord ? int(m_pRecord->id) : 0;
}

int CWnd::SetDlgCtrlID(int id)
{
    if (!m_pRecord)
        return 0;
    const int old = int(m_pRecord->id);
    m_pRecord->id = UINT(id);
    return old;
}

// Goes down to the deepest visible window under a point given in client coordinates, trying the
// topmost sibling first. Returns this window when no child is hit, without checking that the point
// lies inside it; disabled windows are hit too.
CWnd* CWnd::ChildWindowFromPoint(CPoint point) const
{
    if (!m_pRecord)
        return nullptr;
    const WindowRecord* rec = m_pRecord;
    for (;;) {
        const WindowRecord* hit = nullptr;
        for (auto it = rec->children.rbegin(); it != rec->children.rend(); ++it)
            if ((*it)->IsVisible() && (*it)->rect.PtInRect(point)) {
                hit = *it;
                break;
            }
        if (!hit)
            return rec->wnd;
        // Into the child's coordinates: (30, 40) over a child at (10, 20) becomes (20, 20).
        point.Offset(-hit->rect.left, -hit->rect.top);
        rec = hit;
    }
}

CWnd* CWnd::GetDesktopWindow()
{
    return &Desktop();
}

CWnd* CWnd::WindowFromPoint(POINT screenPoint)
{
    PF_ASSERT_GUI();
    const std::vector<WindowRecord*>& tops = L().toplevels;
    // From the top of the stack down, so the first visible window holding the point covers the
    // rest.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        WindowRecord* top = *it;
        if (!top->IsVisible() || !top->rect.PtInRect(screenPoint))
            continue;
        CPoint client(screenPoint);
        const CPoint origin = ClientOrigin(top);
        client.Offset(-origin.x, -origin.y);
        // The client area starts below the menu bar. With the window's top at 50 and a menu height
        // of 24, a point at y 60 gives 60 - 74 = -14.
        if (client.y < 0)
            return top->wnd; // on the menu bar
        return top->wnd->ChildWindowFromPoint(client);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// State

DWORD CWnd::GetStyle() const
{
    return m_pRecord ? m_pRecord->style : 0;
}

DWORD CWnd::GetExStyle() const
{
    return m_pRecord ? m_pRecord->exStyle : 0;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT)
{
    if (!m_pRecord)
        return FALSE;
    // The visible bit is left as it was and changed through ShowWindow alone, which also repaints,
    // tells the backend and handles activation. Where a bit is in both remove and add, add wins.
    const DWORD visible = m_pRecord->style & WS_VISIBLE;
    m_pRecord->style = ((m_pRecord->style & ~remove) | add) & ~WS_VISIBLE;
    m_pRecord->style |= visible;
    if ((remove | add) & WS_VISIBLE)
        ShowWindow((add & WS_VISIBLE) ? SW_SHOWNA : SW_HIDE);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT)
{
    if (!m_pRecord)
        return FALSE;
    const bool wasTopmost = (m_pRecord->exStyle & WS_EX_TOPMOST) != 0;
    m_pRecord->exStyle = (m_pRecord->exStyle & ~remove) | add;
    const bool topmost = (m_pRecord->exStyle & WS_EX_TOPMOST) != 0;
    // The window changes groups in the stacking order only when the topmost bit really changed;
    // the style must be set already, since BringToTop reads it.
    if (m_pRecord->IsTopLevel() && wasTopmost != topmost) {
        BringToTop(m_pRecord);
        TheBackend()->SetTopmost(*m_pRecord, topmost);
    }
    return TRUE;
}

// Returns whether the window was visible before, judged by its own bit, not its parents'. Asking
// for the present state does nothing, so showing a visible window neither raises nor activates it.
BOOL CWnd::ShowWindow(int cmdShow)
{
    PF_ASSERT_GUI();
    WindowRecord* rec = m_pRecord;
    if (!rec)
        return FALSE;
    const bool wasVisible = rec->IsVisible();
    const bool show = cmdShow != SW_HIDE;
    if (show == wasVisible)
        return wasVisible;
    if (show) {
        rec->style |= WS_VISIBLE;
        Invalidate(TRUE);
        for (WindowRecord* child : rec->children)
            if (child->IsVisible())
                child->wnd->Invalidate(TRUE);
        if (rec->IsTopLevel()) {
            const bool activate
                = cmdShow != SW_SHOWNA && cmdShow != SW_SHOWNOACTIVATE && !(rec->exStyle & WS_EX_NOACTIVATE);
            BringToTop(rec);
            TheBackend()->ShowNative(*rec, true, activate);
            // SetParent leaves the style bits alone, so a former child made top-level may still
            // carry WS_CHILD; it is shown but gets no activation here.
            if (activate && !(rec->style & WS_CHILD))
                DispatchActivate(rec);
        } else {
            rec->parent->wnd->InvalidateRect(&rec->rect, TRUE);
        }
    } else {
        LeaveWindow(rec);
        rec->style &= ~WS_VISIBLE;
        if (rec->IsTopLevel()) {
            TheBackend()->ShowNative(*rec, false, false);
            // Hiding the active window hands activation to its owner, as destroying it does.
            if (L().active == rec->handle) {
                L().active = nullptr;
                if (WindowRecord* owner = Record(rec->owner))
                    DispatchActivate(owner);
            }
        } else {
            rec->parent->wnd->InvalidateRect(&rec->rect, TRUE);
        }
    }
    return wasVisible;
}

// Unlike the window's own visible bit, this needs every parent up to the top-level window to be
// visible as well.
BOOL CWnd::IsWindowVisible() const
{
    for (const WindowRecord* rec = m_pRecord; rec; rec = rec->parent)
        if (!rec->IsVisible())
            return FALSE;
    return m_pRecord != nullptr;
}

// Returns whether the window was disabled before. WM_ENABLE is sent even when the state does not
// change.
BOOL CWnd::EnableWindow(BOOL enable)
{
    if (!m_pRecord)
        return FALSE;
    const BOOL wasDisabled = (m_pRecord->style & WS_DISABLED) != 0;
    if (enable)
        m_pRecord->style &= ~WS_DISABLED;
    else {
        m_pRecord->style |= WS_DISABLED;
        LeaveWindow(m_pRecord);
    }
    CallWindowProc(this, WM_ENABLE, enable, 0);
    return wasDisabled;
}

// Looks at the window's own bit only; a disabled parent does not count.
BOOL CWnd::IsWindowEnabled() const
{
    return m_pRecord && !(m_pRecord->style & WS_DISABLED);
}

void CWnd::SetWindowText(LPCTSTR text)
{
    if (!m_pRecord)
        return;
    m_pRecord->text = text ? text : "";
    if (m_pRecord->IsTopLevel())
        TheBackend()->SetTitle(*m_pRecord);
}

void CWnd::SetWindowIcons(std::vector<std::shared_ptr<const Gdiplus::Bitmap>> icons)
{
    if (!m_pRecord)
        return;
    // Kept for a child too: if SetParent later makes it top-level, AddTopLevel passes the icons
    // on.
    m_pRecord->icons = std::move(icons);
    if (m_pRecord->IsTopLevel())
        TheBackend()->SetIcons(*m_pRecord);
}

std::vector<std::shared_ptr<const Gdiplus::Bitmap>> CWnd::GetWindowIcons() const
{
    return m_pRecord ? m_pRecord->icons : std::vector<std::shared_ptr<const Gdiplus::Bitmap>>();
}

void CWnd::GetWindowText(CString& text) const
{
    text = m_pRecord ? m_pRecord->text : CString();
}

int CWnd::GetWindowTextLength() const
{
    CString text;
    GetWindowText(text);
    return text.GetLength();
}

// Only sends the message; storing the font is left to its handler.
void CWnd::SetFont(CFont* font, BOOL redraw)
{
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->GetSafeHandle() : nullptr), redraw);
}

CFont* CWnd::GetFont() const
{
    return m_pRecord ? m_pRecord->font : nullptr;
}

BOOL CWnd::SetMenu(CMenu* menu)
{
    PF_ASSERT_GUI();
    WindowRecord* rec = m_pRecord;
    if (!rec || !rec->IsTopLevel())
        return FALSE;
    // The menu bar takes its height from the client area while the window's rectangle stays the
    // same. The size is compared before and after so that WM_SIZE goes out only on a real change.
    const CSize before = rec->ClientSize();
    rec->menu = menu ? menu->m_hMenu : nullptr;
    TheBackend()->SetMenuBar(*rec);
    TheBackend()->PlaceNative(*rec);
    if (rec->ClientSize() != before) {
        ResizeSurface(rec);
        const CSize size = rec->ClientSize();
        CallWindowProc(this, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(size.cx), WORD(size.cy)));
    }
    return TRUE;
}

CMenu* CWnd::GetMenu() const
{
    return m_pRecord ? CMenu::FromHandle(m_pRecord->menu) : nullptr;
}

void CWnd::DrawMenuBar()
{
    if (m_pRecord && m_pRecord->IsTopLevel() && m_pRecord->menu)
        TheBackend()->SetMenuBar(*m_pRecord);
}

// ---------------------------------------------------------------------------
// Geometry

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

void CWnd::MoveWindow(LPCRECT rect, BOOL repaint)
{
    const CRect r(*rect);
    MoveWindow(r.left, r.top, r.Width(), r.Height(), repaint);
}

// Moves, resizes and restacks first, then sends WM_MOVE and WM_SIZE, and last shows or hides.
// Coordinates are the parent's client coordinates for a child and screen coordinates for a
// top-level window.
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    PF_ASSERT_GUI();
    WindowRecord* rec = m_pRecord;
    if (!rec)
        return FALSE;
    const HWND hwnd = rec->handle;
    const CRect old = rec->rect;
    const CSize oldClient = rec->ClientSize();
    CRect r = old;
    if (!(flags & SWP_NOMOVE))
        r.MoveToXY(x, y);
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + std::max(0, cx);
        r.bottom = r.top + std::max(0, cy);
    }
    rec->rect = r;

    if (!(flags & SWP_NOZORDER) && insertAfter && rec->IsTopLevel()) {
        if (insertAfter == &wndTopMost)
            ModifyStyleEx(0, WS_EX_TOPMOST);
        else if (insertAfter == &wndNoTopMost)
            ModifyStyleEx(WS_EX_TOPMOST, 0);
        else if (insertAfter == &wndTop)
            BringToTop(rec);
    } else if (!(flags & SWP_NOZORDER) && insertAfter == &wndTop && rec->parent) {
        // The last child is the topmost one, so moving the record to the end raises it above its
        // siblings.
        std::vector<WindowRecord*>& siblings = rec->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), rec), siblings.end());
        siblings.push_back(rec);
    }

    if (rec->IsTopLevel())
        TheBackend()->PlaceNative(*rec);
    const bool moved = r.TopLeft() != old.TopLeft();
    // Compares client sizes, since the surface and WM_SIZE depend on those and not on the outer
    // rectangle.
    const bool sized = rec->ClientSize() != oldClient;
    if (sized)
        ResizeSurface(rec);
    if (!(flags & SWP_NOREDRAW) && rec->parent && rec->IsVisible() && (moved || sized)) {
        // The place left behind is repainted by the parent, the new one by the window itself.
        rec->parent->wnd->InvalidateRect(&old, TRUE);
        Invalidate(TRUE);
    }
    if (moved)
        CallWindowProc(this, WM_MOVE, 0, MAKELPARAM(WORD(r.left), WORD(r.top)));
    // The WM_MOVE handler may have destroyed the window, and rec with it.
    if (sized && Wnd(hwnd) == this) {
        const CSize size = rec->ClientSize();
        CallWindowProc(this, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(size.cx), WORD(size.cy)));
    }
    if (Wnd(hwnd) != this)
        return TRUE;
    if (flags & SWP_SHOWWINDOW)
        ShowWindow((flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (flags & SWP_HIDEWINDOW)
        ShowWindow(SW_HIDE);
    return TRUE;
}

void CWnd::GetWindowRect(LPRECT rect) const
{
    if (this == &Desktop()) {
        *rect = TheBackend() ? TheBackend()->ScreenRect() : CRect();
        return;
    }
    if (!m_pRecord) {
        *rect = CRect();
        return;
    }
    CRect r = m_pRecord->rect;
    if (m_pRecord->parent) {
        // A child's rectangle is relative to its parent's client area, so the parent's origin is
        // added, not its own.
        const CPoint origin = ClientOrigin(m_pRecord->parent);
        r.OffsetRect(origin);
    }
    *rect = r;
}

void CWnd::GetClientRect(LPRECT rect) const
{
    if (this == &Desktop()) {
        GetWindowRect(rect);
        return;
    }
    const CSize size = m_pRecord ? m_pRecord->ClientSize() : CSize();
    *rect = CRect(0, 0, size.cx, size.cy);
}

void CWnd::ClientToScreen(LPPOINT point) const
{
    if (!m_pRecord)
        return;
    const CPoint origin = ClientOrigin(m_pRecord);
    point->x += origin.x;
    point->y += origin.y;
}

void CWnd::ClientToScreen(LPRECT rect) const
{
    if (!m_pRecord)
        return;
    CRect r(*rect);
    r.OffsetRect(ClientOrigin(m_pRecord));
    *rect = r;
}

void CWnd::ScreenToClient(LPPOINT point) const
{
    if (!m_pRecord)
        return;
    const CPoint origin = ClientOrigin(m_pRecord);
    point->x -= origin.x;
    point->y -= origin.y;
}

void CWnd::ScreenToClient(LPRECT rect) const
{
    if (!m_pRecord)
        return;
    CRect r(*rect);
    const CPoint origin = ClientOrigin(m_pRecord);
    r.OffsetRect(-origin.x, -origin.y);
    *rect = r;
}

void CWnd::CenterWindow(CWnd* alternateOwner)
{
    if (!m_pRecord)
        return;
    CRect area;
    // A child is centred in its parent, a top-level window over its owner; without either, the
    // work area serves.
    CWnd* around = alternateOwner ? alternateOwner : GetOwner();
    if (around && around->m_pRecord)
        around->GetWindowRect(&area);
    else
        area = TheBackend()->WorkArea();
    CRect mine;
    GetWindowRect(&mine);
    // Worked out in screen coordinates: an area from 100 to 500 and a window 200 wide give 100 +
    // (400 - 200) / 2 = 200.
    CPoint topLeft(
        area.left + (area.Width() - mine.Width()) / 2, area.top + (area.Height() - mine.Height()) / 2);
    if (m_pRecord->parent) {
        // SetWindowPos expects parent coordinates for a child.
        m_pRecord->parent->wnd->ScreenToClient(&topLeft);
    } else {
        // Centred over an owner near the screen's edge, a top-level window
        // (a dialog bigger than its owner) would hang off the screen: it is
        // kept inside the work area, its top-left corner first.
        const CRect work = TheBackend()->WorkArea();
        // The outer max decides when the window is too big: in a work area from 0 to 1000, a width
        // of 1200 gives a limit of -200, which is raised to 0.
        topLeft.x = std::max(work.left, std::min<LONG>(topLeft.x, work.right - mine.Width()));
        topLeft.y = std::max(work.top, std::min<LONG>(topLeft.y, work.bottom - mine.Height()));
    }
    SetWindowPos(nullptr, topLeft.x, topLeft.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---------------------------------------------------------------------------
// Window classes and the main window

LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, void*)
{
    PF_ASSERT_GUI();
    // Equal style, cursor and background share one class, so repeated calls do not grow the list.
    for (const auto& cls : L().classes)
        if (cls->style == classStyle && cls->cursor == cursor && cls->background == background)
            return cls->name.c_str();
    auto cls = std::make_unique<WindowClass>();
    cls->name = "PfClass" + std::to_string(L().classes.size() + 1);
    cls->style = classStyle;
    cls->cursor = cursor;
    cls->background = background;
    // Each class sits in its own allocation, so the name pointers handed out stay valid when the
    // list grows.
    L().classes.push_back(std::move(cls));
    return L().classes.back()->name.c_str();
}

// Replaces a missing class name or the system's own, in whatever case it is written; a name the
// caller chose otherwise is kept.
void pf::ui::detail::TakeOwnClass(CREATESTRUCT& cs, const char* systemName, LPCTSTR ownClass)
{
    if (!cs.lpszClass || CString(cs.lpszClass).CompareNoCase(systemName) == 0)
        cs.lpszClass = ownClass;
}

// Nothing is allocated: equal colours give equal brushes, which lets AfxRegisterWndClass match
// them. Black becomes 0x1000000 and white 0x1FFFFFF.
HBRUSH CreateSolidBrush(COLORREF colour)
{
    // The colour itself, with a high bit so that black is not null.
    return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(0x1000000u | (colour & 0xFFFFFFu)));
}

CWnd* AfxGetMainWnd()
{
    return Wnd(L().mainWnd);
}

// Destroying the window named here posts the quit message. An object without a window counts as
// none, so this is called after creation.
void AfxSetMainWnd(CWnd* wnd)
{
    L().mainWnd = wnd ? wnd->m_hWnd : nullptr;
}
