// The display back end: GTK 3 on X11. A top-level window is a GtkWindow
// holding an optional menu bar and a drawing area for the client area; the
// area's draw handler only copies the retained surfaces (Compose). Pointer,
// key and focus events go to the layer's dispatch functions with screen
// coordinates and X hardware keycodes. Capture is the layer's own: no X
// pointer grab is ever taken for it.
//
// This folder is the display module (libpf_window_gtk.so), which the layer
// loads when it first opens a display (DisplayModule.cpp): GTK and the
// libraries only it needs are never loaded by a program that runs without a
// display. The module calls the layer in the program that loaded it.
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "platform/mfc/MessageBox.h"
#include "platform/mfc/String.h"
#include "platform/win32/Locks.h"
#include "platform/window/Layer_p.h"
#include "platform/window/controls/Menu.h"

namespace pf::ui::detail {

// GtkNativeId.cpp: Xlib's macros stay out of this file.
unsigned long X11WindowId(GdkWindow* window);

namespace {

// The GTK side of one top-level window.
struct Native {
    HWND hwnd;
    GtkWidget* window = nullptr;
    GtkWidget* box = nullptr;
    GtkWidget* menubar = nullptr;
    GtkWidget* area = nullptr;
    // A widget of another library shown in place of the area (a web view).
    GtkWidget* embedded = nullptr;
    double scrollRest = 0; // smooth scrolling not yet a whole notch
};

Native* NativeOf(const WindowRecord& rec)
{
    return static_cast<Native*>(rec.native);
}

WindowRecord* RecordOf(gpointer native)
{
    return Record(static_cast<Native*>(native)->hwnd);
}

std::string Utf8(const std::string& text)
{
    return pf::ToDisplayUtf8(CString(text));
}

CPoint RootPoint(double x, double y)
{
    return CPoint(int(std::floor(x)), int(std::floor(y)));
}

// "&File" as GTK writes mnemonics ("_File"); "&&" is one ampersand.
std::string Mnemonic(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            out += text[i] == '&' ? "&" : "_";
            if (text[i] == '&')
                continue;
        } else if (text[i] == '_') {
            out += '_';
        }
        out += text[i];
    }
    return Utf8(out);
}

// --- modal pieces ------------------------------------------------------------------

// Runs the display's loop until `ended`, or until the program quits or its
// run is stopped (the run's time is out, a signal): that ends the piece,
// whose own loop would otherwise keep the program running. True when the
// piece ended by itself.
bool RunUntilEnded(const bool& ended)
{
    while (!ended && !LoopEnds())
        g_main_context_iteration(nullptr, TRUE);
    return ended;
}

struct DialogRun {
    int response = GTK_RESPONSE_NONE;
    bool ended = false;
};

void OnDialogResponse(GtkDialog*, gint response, gpointer data)
{
    auto* run = static_cast<DialogRun*>(data);
    run->response = response;
    run->ended = true;
}

void OnDialogUnmap(GtkWidget*, gpointer data)
{
    static_cast<DialogRun*>(data)->ended = true;
}

// The dialog's own handler has answered GTK_RESPONSE_DELETE_EVENT by now;
// the window stays for its caller to close.
gboolean KeepDialogOnDelete(GtkWidget*, GdkEvent*, gpointer)
{
    return TRUE;
}

// Shows a dialog modally and answers its response, as gtk_dialog_run does,
// but through RunUntilEnded: GTK_RESPONSE_NONE when the program's quit ended
// it.
int RunDialog(GtkWidget* dialog)
{
    DialogRun run;
    g_signal_connect(dialog, "response", G_CALLBACK(OnDialogResponse), &run);
    g_signal_connect(dialog, "unmap", G_CALLBACK(OnDialogUnmap), &run);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(KeepDialogOnDelete), &run);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_widget_show(dialog);
    RunUntilEnded(run.ended);
    g_signal_handlers_disconnect_by_data(dialog, &run);
    return run.response;
}

// --- menus -------------------------------------------------------------------------

// Where a chosen item goes: a popup's answer, or a command posted to the
// window of a menu bar.
struct ItemTarget {
    UINT id;
    HWND owner;
    UINT* chosen;
};

void OnItemActivate(GtkMenuItem*, gpointer data)
{
    const auto* target = static_cast<ItemTarget*>(data);
    if (target->chosen)
        *target->chosen = target->id;
    else
        ::PostMessage(target->owner, WM_COMMAND, MAKEWPARAM(WORD(target->id), 0), 0);
}

void FreeItemTarget(gpointer data, GClosure*)
{
    delete static_cast<ItemTarget*>(data);
}

// A check item for a checked item of a popup, else an item of the given
// type (a GtkMenuItem or one derived from it: the bar's items that open a
// popup, which show no check).
GtkWidget* MakeItem(const pf::ui::MenuItemView& item, GType type = GTK_TYPE_MENU_ITEM)
{
    const bool checked = (item.flags & MF_CHECKED) && type == GTK_TYPE_MENU_ITEM;
    GtkWidget* widget = checked ? gtk_check_menu_item_new() : GTK_WIDGET(g_object_new(type, nullptr));
    if (checked)
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
    const size_t tab = item.text.find('\t');
    GtkWidget* label = gtk_label_new_with_mnemonic(Mnemonic(item.text.substr(0, tab)).c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    if (tab == std::string::npos) {
        gtk_container_add(GTK_CONTAINER(widget), label);
    } else {
        // The key part of "Full Screen\tF11" stands at the right.
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
        GtkWidget* keys = gtk_label_new(Utf8(item.text.substr(tab + 1)).c_str());
        gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
        gtk_box_pack_end(GTK_BOX(row), keys, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(widget), row);
    }
    gtk_widget_set_sensitive(widget, !(item.flags & (MF_GRAYED | MF_DISABLED)));
    return widget;
}

// Fills a GTK menu from the model; items with MF_MENUBREAK or
// MF_MENUBARBREAK start a new column.
void FillMenu(GtkWidget* menu, HMENU model, HWND owner, UINT* chosen)
{
    GList* old = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* it = old; it; it = it->next)
        gtk_widget_destroy(GTK_WIDGET(it->data));
    g_list_free(old);

    const std::vector<pf::ui::MenuItemView> items = pf::ui::MenuItems(model);
    const bool columns = std::any_of(items.begin(), items.end(), [](const pf::ui::MenuItemView& item) {
        return (item.flags & (MF_MENUBREAK | MF_MENUBARBREAK)) != 0;
    });
    guint column = 0, row = 0;
    for (const pf::ui::MenuItemView& item : items) {
        if ((item.flags & (MF_MENUBREAK | MF_MENUBARBREAK)) && row > 0) {
            ++column;
            row = 0;
        }
        GtkWidget* widget = nullptr;
        if (item.flags & MF_SEPARATOR) {
            widget = gtk_separator_menu_item_new();
        } else {
            widget = MakeItem(item);
            if (item.popup) {
                GtkWidget* submenu = gtk_menu_new();
                FillMenu(submenu, item.popup, owner, chosen);
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
            } else {
                g_signal_connect_data(widget, "activate", G_CALLBACK(OnItemActivate),
                    new ItemTarget{item.id, owner, chosen}, FreeItemTarget, GConnectFlags(0));
            }
        }
        if (columns)
            gtk_menu_attach(GTK_MENU(menu), widget, column, column + 1, row, row + 1);
        else
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
        ++row;
    }
    gtk_widget_show_all(menu);
}

// A popup of the menu bar is about to open: its owner runs the update pass
// and the popup is built again from the model.
struct BarPopup {
    HWND owner;
    HMENU popup;
    UINT index;
    GtkWidget* menu;
};

constexpr const char* kBarPopupKey = "pf-bar-popup";

void RefillBarPopup(const BarPopup& bar)
{
    CWnd* owner = Wnd(bar.owner);
    if (!owner || !CMenu::FromHandle(bar.popup))
        return;
    {
        std::lock_guard<pf::RankedRecursiveMutex> lock(pf::GraphMutex());
        owner->SendMessage(
            WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(bar.popup), MAKELPARAM(WORD(bar.index), 0));
    }
    if (CMenu::FromHandle(bar.popup))
        FillMenu(bar.menu, bar.popup, bar.owner, nullptr);
}

// The item of the menu bar that opens a popup. GTK pops the popup up in the
// item's own "select" handler, which runs before any handler connected to
// the signal: a popup refilled there would open sized for the items it held
// before (one blank row with a scroll arrow where it grew). This class's
// handler refills it first, then lets GTK open it.
GtkMenuItemClass* g_barItemParent = nullptr;

void BarItemSelect(GtkMenuItem* item)
{
    if (const auto* bar = static_cast<const BarPopup*>(g_object_get_data(G_OBJECT(item), kBarPopupKey)))
        RefillBarPopup(*bar);
    g_barItemParent->select(item);
}

void BarItemClassInit(gpointer klass, gpointer)
{
    g_barItemParent = GTK_MENU_ITEM_CLASS(g_type_class_peek_parent(klass));
    GTK_MENU_ITEM_CLASS(klass)->select = BarItemSelect;
}

GType BarItemType()
{
    static const GType type = g_type_register_static_simple(GTK_TYPE_MENU_ITEM, "PfMenuBarItem",
        sizeof(GtkMenuItemClass), BarItemClassInit, sizeof(GtkMenuItem), nullptr, GTypeFlags(0));
    return type;
}

void FreeBarPopup(gpointer data)
{
    delete static_cast<BarPopup*>(data);
}

// --- events -------------------------------------------------------------------------

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer native)
{
    if (WindowRecord* rec = RecordOf(native)) {
        Compose(rec, cr);
        NoteDrawn();
    }
    return TRUE;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer)
{
    DispatchPointerMove(RootPoint(event->x_root, event->y_root), event->time);
    gdk_event_request_motions(event);
    return TRUE;
}

gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer)
{
    // GDK's own double and triple presses are not used: the layer makes
    // double-clicks from the single presses.
    if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE)
        return TRUE;
    Button button;
    switch (event->button) {
    case 1:
        button = Button::Left;
        break;
    case 2:
        button = Button::Middle;
        break;
    case 3:
        button = Button::Right;
        break;
    default:
        return TRUE;
    }
    DispatchButton(
        button, event->type == GDK_BUTTON_PRESS, RootPoint(event->x_root, event->y_root), event->time);
    return TRUE;
}

gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer native)
{
    int delta = 0;
    switch (event->direction) {
    case GDK_SCROLL_UP:
        delta = WHEEL_DELTA;
        break;
    case GDK_SCROLL_DOWN:
        delta = -WHEEL_DELTA;
        break;
    case GDK_SCROLL_SMOOTH: {
        double& rest = static_cast<Native*>(native)->scrollRest;
        rest -= event->delta_y;
        const double notches = std::trunc(rest);
        rest -= notches;
        delta = int(notches) * WHEEL_DELTA;
        break;
    }
    default:
        break;
    }
    if (delta)
        DispatchWheel(RootPoint(event->x_root, event->y_root), delta, event->time);
    return TRUE;
}

gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer)
{
    if (event->mode != GDK_CROSSING_NORMAL)
        return FALSE;
    if (!CWnd::WindowFromPoint(RootPoint(event->x_root, event->y_root)))
        DispatchPointerLeft();
    return FALSE;
}

gboolean OnKey(GtkWidget* widget, GdkEventKey* event, gpointer native)
{
    const bool down = event->type == GDK_KEY_PRESS;
    // An embedded widget (a web view) takes the keys it wants first, but
    // Escape: it cancels the dialog, as in any dialog, and a page would keep
    // it for itself (a search field clears its text with it).
    if (static_cast<Native*>(native)->embedded && event->keyval != GDK_KEY_Escape
        && gtk_window_propagate_key_event(GTK_WINDOW(widget), event))
        return TRUE;
    // Alt with a letter opens the menu bar, as the platform does it.
    if (down && (event->state & GDK_MOD1_MASK) && gtk_window_activate_key(GTK_WINDOW(widget), event))
        return TRUE;
    DispatchKey(event->hardware_keycode, down, event->time, gdk_keyval_to_unicode(event->keyval));
    return TRUE;
}

// The window the program asked the display to focus, until the display
// says it did (or focused another).
HWND g_focusAsked = nullptr;

bool AnyProgramWindowActive()
{
    for (WindowRecord* top : L().toplevels) {
        Native* native = NativeOf(*top);
        if (native && gtk_window_is_active(GTK_WINDOW(native->window)))
            return true;
    }
    return false;
}

gboolean CheckProgramFocus(gpointer)
{
    if (L().active && !AnyProgramWindowActive() && !Record(g_focusAsked))
        DispatchProgramDeactivated();
    return G_SOURCE_REMOVE;
}

// A box or chooser of this process took the keyboard: the program's windows
// lost it, whatever GDK still thinks of the window under the pointer.
gboolean OnForeignFocusIn(GtkWidget*, GdkEventFocus*, gpointer)
{
    if (L().active)
        DispatchProgramDeactivated();
    return FALSE;
}

gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer native)
{
    g_focusAsked = nullptr;
    if (WindowRecord* rec = RecordOf(native))
        DispatchActivate(rec);
    return FALSE;
}

gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer native)
{
    // Another window of the program may take the focus in the same breath
    // (one the program is moving it to, above all): only when none has it
    // did the program lose it.
    if (g_focusAsked == static_cast<Native*>(native)->hwnd)
        g_focusAsked = nullptr;
    g_idle_add(CheckProgramFocus, nullptr);
    return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer native)
{
    DispatchClose(RecordOf(native));
    return TRUE;
}

gboolean OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer native)
{
    // The window manager may have placed the window elsewhere.
    WindowRecord* rec = RecordOf(native);
    Native* own = rec ? NativeOf(*rec) : nullptr;
    GdkWindow* area = own ? gtk_widget_get_window(own->embedded ? own->embedded : own->area) : nullptr;
    if (!area)
        return FALSE;
    int x = 0, y = 0;
    gdk_window_get_origin(area, &x, &y);
    rec->rect.MoveToXY(x, y - rec->menuHeight);
    return FALSE;
}

gboolean OnGrabBroken(GtkWidget*, GdkEvent*, gpointer)
{
    DispatchGrabBroken();
    return FALSE;
}

// --- modal pieces --------------------------------------------------------------------

// The label of a box's button by its answer.
const char* ButtonLabel(int answer)
{
    switch (answer) {
    case IDCANCEL:
        return "_Cancel";
    case IDABORT:
        return "_Abort";
    case IDRETRY:
        return "_Retry";
    case IDIGNORE:
        return "_Ignore";
    case IDYES:
        return "_Yes";
    case IDNO:
        return "_No";
    default:
        return "_OK";
    }
}

GtkMessageType MessageTypeOf(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        return GTK_MESSAGE_ERROR;
    case MB_ICONQUESTION:
        return GTK_MESSAGE_QUESTION;
    case MB_ICONWARNING:
        return GTK_MESSAGE_WARNING;
    case MB_ICONINFORMATION:
        return GTK_MESSAGE_INFO;
    default:
        return GTK_MESSAGE_OTHER;
    }
}

// Shows a window and gives it the keyboard. Without a window manager GTK
// only shows a window that was hidden, so the focus is asked for directly.
void ShowFocused(GtkWidget* window, HWND hwnd = nullptr)
{
    g_focusAsked = hwnd;
    gtk_widget_show(window);
    if (GdkWindow* gdkWindow = gtk_widget_get_window(window)) {
        gdk_window_raise(gdkWindow);
        gdk_window_focus(gdkWindow, GDK_CURRENT_TIME);
    }
}

GtkWindow* ParentOf(WindowRecord* owner)
{
    Native* native = owner ? NativeOf(*owner) : nullptr;
    return native ? GTK_WINDOW(native->window) : nullptr;
}

class GtkBackend;
GtkBackend* g_backend = nullptr;

class GtkBackend : public Backend {
public:
    GtkBackend() { g_backend = this; }
    ~GtkBackend() override
    {
        g_backend = nullptr;
        for (auto& named : m_cursors)
            g_object_unref(named.second);
    }
    BackendKind Kind() const override { return BackendKind::Display; }

    void CreateNative(WindowRecord& top) override;
    void DestroyNative(WindowRecord& top) override;
    void ShowNative(WindowRecord& top, bool show, bool activate) override;
    void PlaceNative(WindowRecord& top) override;
    void SetTitle(WindowRecord& top) override;
    void SetIcons(WindowRecord& top) override;
    void SetDefaultIcons(const std::vector<std::shared_ptr<const Gdiplus::Bitmap>>& icons) override;
    // GDK sets it on each window as the window is realised.
    void SetProgramClass(const std::string& name) override { gdk_set_program_class(Utf8(name).c_str()); }
    void SetTopmost(WindowRecord& top, bool topmost) override;
    void SetMenuBar(WindowRecord& top) override;
    unsigned long NativeClientId(WindowRecord& top) override;
    bool EmbedClientWidget(WindowRecord& top, void* widget) override;
    void Activate(WindowRecord& top) override;
    void Present(WindowRecord& top, const CRect& clientArea) override;

    void SetCursor(const char* name) override;
    CPoint PointerPosition() override;
    void WarpPointer(CPoint screen) override;
    CRect ScreenRect() override;
    CRect WorkArea() override;
    int MenuBarHeight() override;
    MonitorArea MonitorAt(CPoint screen) override;

    UINT TrackPopupMenu(CMenu& menu, CPoint screen, WindowRecord* ownerTop) override;
    void EndPopupMenu() override
    {
        if (m_popupMenu)
            gtk_menu_shell_deactivate(GTK_MENU_SHELL(m_popupMenu));
    }
    int ShowMessageBox(
        const std::string& text, const std::string& caption, UINT type, WindowRecord* ownerTop) override;
    bool RunFileDialog(const FileDialogRequest& request, std::string& path) override;
    bool RunColourDialog(
        const std::string& title, COLORREF initial, WindowRecord* ownerTop, COLORREF& chosen) override;

    void SetClipboard(const std::string& text) override;
    bool GetClipboard(std::string& text) override;

    std::unique_ptr<Gdiplus::Bitmap> GrabScreen(const CRect& area) override;
    std::string ActiveModal() override;
    bool IsDisplayCurrent() override;
    bool HasKeyboard(WindowRecord& top) override
    {
        Native* native = NativeOf(top);
        return native && gtk_window_is_active(GTK_WINDOW(native->window));
    }
    bool IsPointerGrabbed() override;

    // Counts the draws the display made, against what was presented.
    void Drawn() { m_drawn = m_presented; }

private:
    GdkCursor* CursorNamed(const std::string& name);
    void ApplyCursorTo(Native& native);
    GdkMonitor* Monitor();

    std::string m_cursorName = "default";
    std::vector<std::pair<std::string, GdkCursor*>> m_cursors;
    GtkWidget* m_popupMenu = nullptr;
    uint64_t m_presented = 0;
    uint64_t m_drawn = 0;
    int m_menuBarHeight = -1;
};

gboolean OnDrawCounted(GtkWidget* widget, cairo_t* cr, gpointer native)
{
    OnDraw(widget, cr, native);
    if (g_backend)
        g_backend->Drawn();
    return TRUE;
}

void GtkBackend::CreateNative(WindowRecord& top)
{
    auto* native = new Native{top.handle};
    // Tool and no-activate popups never take the focus: the window manager
    // leaves them alone. Other popups (a chooser) may take the keyboard.
    const bool caption = (top.style & WS_CAPTION) == WS_CAPTION;
    const bool passive = !caption && (top.exStyle & (WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW));
    native->window = gtk_window_new(passive ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(native->window);
    // Positions name the window itself, not the window manager's frame, so
    // that placing a window again never moves it by its decorations.
    gtk_window_set_gravity(window, GDK_GRAVITY_STATIC);
    gtk_window_set_decorated(window, caption);
    gtk_window_set_resizable(window, FALSE);
    if (top.exStyle & WS_EX_NOACTIVATE) {
        gtk_window_set_accept_focus(window, FALSE);
        gtk_window_set_focus_on_map(window, FALSE);
    }
    if (top.exStyle & WS_EX_TOPMOST)
        gtk_window_set_keep_above(window, TRUE);
    if (GtkWindow* parent = ParentOf(Record(top.owner)))
        gtk_window_set_transient_for(window, parent);

    native->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(native->window), native->box);
    native->area = gtk_drawing_area_new();
    gtk_widget_set_can_focus(native->area, TRUE);
    gtk_widget_add_events(native->area,
        GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK
            | GDK_LEAVE_NOTIFY_MASK | GDK_ENTER_NOTIFY_MASK);
    gtk_box_pack_end(GTK_BOX(native->box), native->area, TRUE, TRUE, 0);

    g_signal_connect(native->area, "draw", G_CALLBACK(OnDrawCounted), native);
    g_signal_connect(native->area, "motion-notify-event", G_CALLBACK(OnMotion), native);
    g_signal_connect(native->area, "button-press-event", G_CALLBACK(OnButton), native);
    g_signal_connect(native->area, "button-release-event", G_CALLBACK(OnButton), native);
    g_signal_connect(native->area, "scroll-event", G_CALLBACK(OnScroll), native);
    g_signal_connect(native->area, "leave-notify-event", G_CALLBACK(OnLeave), native);
    g_signal_connect(native->area, "grab-broken-event", G_CALLBACK(OnGrabBroken), native);
    g_signal_connect(native->window, "key-press-event", G_CALLBACK(OnKey), native);
    g_signal_connect(native->window, "key-release-event", G_CALLBACK(OnKey), native);
    g_signal_connect(native->window, "focus-in-event", G_CALLBACK(OnFocusIn), native);
    g_signal_connect(native->window, "focus-out-event", G_CALLBACK(OnFocusOut), native);
    g_signal_connect(native->window, "delete-event", G_CALLBACK(OnDelete), native);
    g_signal_connect(native->window, "configure-event", G_CALLBACK(OnConfigure), native);
    g_signal_connect(native->window, "grab-broken-event", G_CALLBACK(OnGrabBroken), native);
    gtk_widget_show_all(native->box);
    top.native = native;
}

void GtkBackend::DestroyNative(WindowRecord& top)
{
    Native* native = NativeOf(top);
    if (!native)
        return;
    top.native = nullptr;
    // Signals still on their way find no record for the handle.
    native->hwnd = nullptr;
    // An open menu of the bar is closed while the bar still lies in the
    // window: taken apart with it, the bar closes it when it no longer has
    // a window to tell, and GTK complains.
    if (native->menubar)
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(native->menubar));
    gtk_widget_destroy(native->window);
    if (native->embedded)
        g_object_unref(native->embedded);
    delete native;
    top.menuHeight = 0;
}

void GtkBackend::ShowNative(WindowRecord& top, bool show, bool activate)
{
    Native* native = NativeOf(top);
    if (!native)
        return;
    if (!show) {
        gtk_widget_hide(native->window);
        return;
    }
    gtk_window_set_focus_on_map(GTK_WINDOW(native->window), activate);
    if (activate)
        ShowFocused(native->window, top.handle);
    else
        gtk_widget_show(native->window);
    ApplyCursorTo(*native);
}

void GtkBackend::PlaceNative(WindowRecord& top)
{
    Native* native = NativeOf(top);
    if (!native)
        return;
    const CSize client = top.ClientSize();
    gtk_widget_set_size_request(native->area, std::max(1, int(client.cx)), std::max(1, int(client.cy)));
    if (native->embedded)
        gtk_widget_set_size_request(
            native->embedded, std::max(1, int(client.cx)), std::max(1, int(client.cy)));
    gtk_window_move(GTK_WINDOW(native->window), top.rect.left, top.rect.top);
    gtk_window_resize(
        GTK_WINDOW(native->window), std::max(1, top.rect.Width()), std::max(1, top.rect.Height()));
}

void GtkBackend::SetTitle(WindowRecord& top)
{
    if (Native* native = NativeOf(top))
        gtk_window_set_title(GTK_WINDOW(native->window), Utf8(top.text.std()).c_str());
}

// A picture as GDK takes it: straight (not premultiplied) RGBA rows.
GdkPixbuf* PixbufOf(const Gdiplus::Bitmap& image)
{
    const int width = int(image.GetWidth()), height = int(image.GetHeight());
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    if (!pixbuf)
        return nullptr;
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Gdiplus::Color colour;
            image.GetPixel(x, y, &colour);
            guchar* pixel = pixels + y * stride + x * 4;
            pixel[0] = colour.GetR();
            pixel[1] = colour.GetG();
            pixel[2] = colour.GetB();
            pixel[3] = colour.GetA();
        }
    }
    return pixbuf;
}

void GtkBackend::SetIcons(WindowRecord& top)
{
    Native* native = NativeOf(top);
    if (!native)
        return;
    GList* list = nullptr;
    for (const std::shared_ptr<const Gdiplus::Bitmap>& icon : top.icons)
        if (GdkPixbuf* pixbuf = icon ? PixbufOf(*icon) : nullptr)
            list = g_list_append(list, pixbuf);
    gtk_window_set_icon_list(GTK_WINDOW(native->window), list);
    g_list_free_full(list, g_object_unref);
}

void GtkBackend::SetDefaultIcons(const std::vector<std::shared_ptr<const Gdiplus::Bitmap>>& icons)
{
    GList* list = nullptr;
    for (const std::shared_ptr<const Gdiplus::Bitmap>& icon : icons)
        if (GdkPixbuf* pixbuf = icon ? PixbufOf(*icon) : nullptr)
            list = g_list_append(list, pixbuf);
    gtk_window_set_default_icon_list(list);
    g_list_free_full(list, g_object_unref);
}

void GtkBackend::SetTopmost(WindowRecord& top, bool topmost)
{
    if (Native* native = NativeOf(top))
        gtk_window_set_keep_above(GTK_WINDOW(native->window), topmost);
}

void GtkBackend::SetMenuBar(WindowRecord& top)
{
    Native* native = NativeOf(top);
    if (!native)
        return;
    if (native->menubar) {
        gtk_widget_destroy(native->menubar);
        native->menubar = nullptr;
    }
    top.menuHeight = 0;
    if (!CMenu::FromHandle(top.menu))
        return;
    native->menubar = gtk_menu_bar_new();
    UINT index = 0;
    for (const pf::ui::MenuItemView& item : pf::ui::MenuItems(top.menu)) {
        GtkWidget* widget = MakeItem(item, item.popup ? BarItemType() : GTK_TYPE_MENU_ITEM);
        if (item.popup) {
            GtkWidget* submenu = gtk_menu_new();
            FillMenu(submenu, item.popup, top.handle, nullptr);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
            g_object_set_data_full(G_OBJECT(widget), kBarPopupKey,
                new BarPopup{top.handle, item.popup, index, submenu}, FreeBarPopup);
        } else if (!(item.flags & MF_SEPARATOR)) {
            g_signal_connect_data(widget, "activate", G_CALLBACK(OnItemActivate),
                new ItemTarget{item.id, top.handle, nullptr}, FreeItemTarget, GConnectFlags(0));
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(native->menubar), widget);
        ++index;
    }
    gtk_box_pack_start(GTK_BOX(native->box), native->menubar, FALSE, FALSE, 0);
    gtk_widget_show_all(native->menubar);
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_height(native->menubar, &minimum, &natural);
    top.menuHeight = natural;
}

unsigned long GtkBackend::NativeClientId(WindowRecord& top)
{
    Native* native = NativeOf(top);
    if (!native)
        return 0;
    // GDK draws child widgets into their top-level's X window; a foreign
    // child needs an X window of the client area's own.
    gtk_widget_realize(native->area);
    GdkWindow* window = gtk_widget_get_window(native->area);
    if (!window || !gdk_window_ensure_native(window))
        return 0;
    // The id goes to another connection (the plug-in's own): the server must
    // know the window before that connection names it.
    gdk_display_sync(gdk_window_get_display(window));
    return X11WindowId(window);
}

bool GtkBackend::EmbedClientWidget(WindowRecord& top, void* widget)
{
    Native* native = NativeOf(top);
    if (!native || native->embedded || !GTK_IS_WIDGET(widget))
        return false;
    native->embedded = GTK_WIDGET(g_object_ref_sink(widget));
    const CSize client = top.ClientSize();
    gtk_widget_set_size_request(native->embedded, std::max(1, int(client.cx)), std::max(1, int(client.cy)));
    gtk_widget_hide(native->area);
    gtk_widget_set_no_show_all(native->area, TRUE);
    gtk_box_pack_end(GTK_BOX(native->box), native->embedded, TRUE, TRUE, 0);
    gtk_widget_show(native->embedded);
    return true;
}

void GtkBackend::Activate(WindowRecord& top)
{
    Native* native = NativeOf(top);
    if (native && top.IsVisible())
        ShowFocused(native->window, top.handle);
}

void GtkBackend::Present(WindowRecord& top, const CRect& clientArea)
{
    Native* native = NativeOf(top);
    // An embedded widget draws itself in place of the surfaces.
    if (!native || native->embedded)
        return;
    // A window about to be mapped draws all of itself then.
    ++m_presented;
    if (!gtk_widget_get_mapped(native->area))
        return;
    gtk_widget_queue_draw_area(
        native->area, clientArea.left, clientArea.top, clientArea.Width(), clientArea.Height());
}

GdkCursor* GtkBackend::CursorNamed(const std::string& name)
{
    for (const auto& [known, cursor] : m_cursors)
        if (known == name)
            return cursor;
    GdkDisplay* display = gdk_display_get_default();
    GdkCursor* cursor = name == "none" ? gdk_cursor_new_for_display(display, GDK_BLANK_CURSOR)
                                       : gdk_cursor_new_from_name(display, name.c_str());
    if (!cursor)
        cursor = gdk_cursor_new_from_name(display, "default");
    m_cursors.emplace_back(name, cursor);
    return cursor;
}

void GtkBackend::ApplyCursorTo(Native& native)
{
    if (GdkWindow* window = gtk_widget_get_window(native.area))
        gdk_window_set_cursor(window, CursorNamed(m_cursorName));
}

void GtkBackend::SetCursor(const char* name)
{
    m_cursorName = name ? name : "default";
    for (WindowRecord* top : L().toplevels)
        if (Native* native = NativeOf(*top))
            ApplyCursorTo(*native);
}

CPoint GtkBackend::PointerPosition()
{
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return CPoint(x, y);
}

void GtkBackend::WarpPointer(CPoint screen)
{
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    gdk_device_warp(pointer, gdk_display_get_default_screen(display), screen.x, screen.y);
    L().pointer = screen;
}

GdkMonitor* GtkBackend::Monitor()
{
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

CRect GtkBackend::ScreenRect()
{
    GdkRectangle r{0, 0, 0, 0};
    if (GdkMonitor* monitor = Monitor())
        gdk_monitor_get_geometry(monitor, &r);
    return CRect(r.x, r.y, r.x + r.width, r.y + r.height);
}

CRect GtkBackend::WorkArea()
{
    GdkRectangle r{0, 0, 0, 0};
    if (GdkMonitor* monitor = Monitor())
        gdk_monitor_get_workarea(monitor, &r);
    return CRect(r.x, r.y, r.x + r.width, r.y + r.height);
}

MonitorArea GtkBackend::MonitorAt(CPoint screen)
{
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(gdk_display_get_default(), screen.x, screen.y);
    GdkRectangle geometry{0, 0, 0, 0};
    GdkRectangle work{0, 0, 0, 0};
    if (monitor) {
        gdk_monitor_get_geometry(monitor, &geometry);
        gdk_monitor_get_workarea(monitor, &work);
    }
    return MonitorArea{
        CRect(geometry.x, geometry.y, geometry.x + geometry.width, geometry.y + geometry.height),
        CRect(work.x, work.y, work.x + work.width, work.y + work.height)};
}

bool GtkBackend::IsPointerGrabbed()
{
    // GDK leaves out the implicit grab of a button held down.
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    return gdk_display_device_is_grabbed(display, pointer);
}

int GtkBackend::MenuBarHeight()
{
    if (m_menuBarHeight < 0) {
        GtkWidget* bar = g_object_ref_sink(gtk_menu_bar_new());
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), gtk_menu_item_new_with_label("Xg"));
        gtk_widget_show_all(bar);
        int minimum = 0, natural = 0;
        gtk_widget_get_preferred_height(bar, &minimum, &natural);
        m_menuBarHeight = natural;
        gtk_widget_destroy(bar);
        g_object_unref(bar);
    }
    return m_menuBarHeight;
}

namespace {

// The event a popup menu opens for; the menu takes the pointer and keyboard
// of its seat. A press being handled (the right press of a context menu)
// opens it with its button and time, so that the button let go at once
// leaves the menu up (let go later over an item, it chooses the item); with
// a press of no button at an unknown time, the release that follows closed
// the menu as soon as it opened. A menu opened outside a press names the
// seat's pointer through such a press of no button.
GdkEvent* TriggerOf(GdkWindow* anchor)
{
    GdkEvent* current = gtk_get_current_event();
    if (current && current->type == GDK_BUTTON_PRESS)
        return current;
    if (current)
        gdk_event_free(current);
    GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
    trigger->button.window = GDK_WINDOW(g_object_ref(anchor));
    trigger->button.time = GDK_CURRENT_TIME;
    trigger->button.button = 0;
    gdk_event_set_device(
        trigger, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    return trigger;
}

} // namespace

UINT GtkBackend::TrackPopupMenu(CMenu& menu, CPoint screen, WindowRecord* ownerTop)
{
    UINT chosen = 0;
    GtkWidget* popup = g_object_ref_sink(gtk_menu_new());
    FillMenu(popup, menu.m_hMenu, ownerTop ? ownerTop->handle : nullptr, &chosen);
    Native* owner = ownerTop ? NativeOf(*ownerTop) : nullptr;
    GdkWindow* anchor = owner ? gtk_widget_get_window(owner->area) : nullptr;
    if (!anchor)
        anchor = gdk_get_default_root_window();
    int ox = 0, oy = 0;
    gdk_window_get_origin(anchor, &ox, &oy);
    const GdkRectangle at{screen.x - ox, screen.y - oy, 1, 1};
    bool done = false;
    g_signal_connect(popup, "deactivate",
        G_CALLBACK(+[](GtkMenuShell*, gpointer flag) { *static_cast<bool*>(flag) = true; }), &done);
    GdkEvent* trigger = TriggerOf(anchor);
    gtk_menu_popup_at_rect(
        GTK_MENU(popup), anchor, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
    gdk_event_free(trigger);
    m_popupMenu = popup;
    // The menu could not take the pointer and keyboard: it is not up.
    done = done || !gtk_widget_get_visible(popup);
    if (!RunUntilEnded(done)) {
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(popup));
        chosen = 0;
    }
    m_popupMenu = nullptr;
    g_signal_handlers_disconnect_by_data(popup, &done);
    gtk_widget_destroy(popup);
    g_object_unref(popup);
    return chosen;
}

int GtkBackend::ShowMessageBox(
    const std::string& text, const std::string& caption, UINT type, WindowRecord* ownerTop)
{
    GtkWidget* dialog = gtk_message_dialog_new(ParentOf(ownerTop), GTK_DIALOG_MODAL, MessageTypeOf(type),
        GTK_BUTTONS_NONE, "%s", Utf8(text).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), Utf8(caption).c_str());
    const std::vector<int> buttons = pf::MessageBoxButtons(type);
    std::vector<GtkWidget*> widgets;
    for (int answer : buttons)
        widgets.push_back(gtk_dialog_add_button(GTK_DIALOG(dialog), ButtonLabel(answer), answer));
    const size_t chosenDefault = std::min<size_t>((type & MB_DEFMASK) >> 8, buttons.size() - 1);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons[chosenDefault]);
    if (type & (MB_TOPMOST | MB_SYSTEMMODAL))
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    g_signal_connect(dialog, "focus-in-event", G_CALLBACK(OnForeignFocusIn), nullptr);
    ShowFocused(dialog);
    // The default button takes the focus once the box shows: given before,
    // the focus chain does not start from it, and the first Tab lands on the
    // first button instead of moving on from the default one.
    gtk_window_set_focus(GTK_WINDOW(dialog), widgets[chosenDefault]);
    // Escape answers Cancel where there is one, OK on a box with OK alone,
    // and does nothing otherwise.
    const bool hasCancel = std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end();
    int answer = GTK_RESPONSE_DELETE_EVENT;
    for (;;) {
        answer = RunDialog(dialog);
        if (answer != GTK_RESPONSE_DELETE_EVENT && answer != GTK_RESPONSE_NONE)
            break;
        // The program quits: the box answers as when nobody can be asked.
        if (LoopEnds()) {
            answer = pf::MessageService::Instance().HeadlessAnswerFor(type);
            break;
        }
        if (hasCancel || buttons.size() == 1) {
            answer = hasCancel ? IDCANCEL : IDOK;
            break;
        }
    }
    gtk_widget_destroy(dialog);
    return answer;
}

bool GtkBackend::RunFileDialog(const FileDialogRequest& request, std::string& path)
{
    const GtkFileChooserAction action = request.folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
        : request.open                                 ? GTK_FILE_CHOOSER_ACTION_OPEN
                                                       : GTK_FILE_CHOOSER_ACTION_SAVE;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(Utf8(request.title).c_str(), ParentOf(request.owner),
        action, "_Cancel", GTK_RESPONSE_CANCEL,
        request.folder ? "_Select" : (request.open ? "_Open" : "_Save"), GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    g_signal_connect(dialog, "focus-in-event", G_CALLBACK(OnForeignFocusIn), nullptr);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, request.overwritePrompt);
    int index = 1;
    for (const auto& [name, patterns] : request.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, Utf8(name).c_str());
        size_t start = 0;
        for (;;) {
            const size_t semicolon = patterns.find(';', start);
            const std::string pattern = patterns.substr(start, semicolon - start);
            gtk_file_filter_add_pattern(filter, pattern == "*.*" ? "*" : pattern.c_str());
            if (semicolon == std::string::npos)
                break;
            start = semicolon + 1;
        }
        gtk_file_chooser_add_filter(chooser, filter);
        if (index++ == request.filterIndex)
            gtk_file_chooser_set_filter(chooser, filter);
    }
    if (!request.initialPath.empty()) {
        if (g_file_test(request.initialPath.c_str(), G_FILE_TEST_IS_DIR)) {
            gtk_file_chooser_set_current_folder(chooser, request.initialPath.c_str());
        } else if (request.open || request.folder) {
            gtk_file_chooser_set_filename(chooser, request.initialPath.c_str());
        } else {
            gchar* folder = g_path_get_dirname(request.initialPath.c_str());
            gchar* name = g_path_get_basename(request.initialPath.c_str());
            if (g_file_test(folder, G_FILE_TEST_IS_DIR))
                gtk_file_chooser_set_current_folder(chooser, folder);
            gtk_file_chooser_set_current_name(chooser, name);
            g_free(folder);
            g_free(name);
        }
    }
    ShowFocused(dialog);
    const bool accepted = RunDialog(dialog) == GTK_RESPONSE_ACCEPT;
    if (accepted) {
        gchar* chosen = gtk_file_chooser_get_filename(chooser);
        path = chosen ? chosen : "";
        g_free(chosen);
    }
    gtk_widget_destroy(dialog);
    return accepted && !path.empty();
}

bool GtkBackend::RunColourDialog(
    const std::string& title, COLORREF initial, WindowRecord* ownerTop, COLORREF& chosen)
{
    GtkWidget* dialog = gtk_color_chooser_dialog_new(Utf8(title).c_str(), ParentOf(ownerTop));
    GtkColorChooser* chooser = GTK_COLOR_CHOOSER(dialog);
    gtk_color_chooser_set_use_alpha(chooser, FALSE);
    const GdkRGBA start{
        GetRValue(initial) / 255.0, GetGValue(initial) / 255.0, GetBValue(initial) / 255.0, 1.0};
    gtk_color_chooser_set_rgba(chooser, &start);
    g_signal_connect(dialog, "focus-in-event", G_CALLBACK(OnForeignFocusIn), nullptr);
    ShowFocused(dialog);
    // Return takes the colour shown, as in any dialog: GTK would focus the
    // first swatch of the palette, where Return picks that swatch instead
    // and leaves the chooser open.
    gtk_window_set_focus(
        GTK_WINDOW(dialog), gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK));
    const bool accepted = RunDialog(dialog) == GTK_RESPONSE_OK;
    if (accepted) {
        GdkRGBA rgba{};
        gtk_color_chooser_get_rgba(chooser, &rgba);
        const auto channel
            = [](double value) { return BYTE(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); };
        chosen = RGB(channel(rgba.red), channel(rgba.green), channel(rgba.blue));
    }
    gtk_widget_destroy(dialog);
    return accepted;
}

void GtkBackend::SetClipboard(const std::string& text)
{
    const std::string utf8 = Utf8(text);
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), utf8.c_str(), gint(utf8.size()));
}

bool GtkBackend::GetClipboard(std::string& text)
{
    // Reading another program's selection runs the loop until it answers.
    pf::GraphMutexReleaseScope release;
    gchar* got = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    if (!got)
        return false;
    text = got;
    g_free(got);
    return true;
}

std::unique_ptr<Gdiplus::Bitmap> GtkBackend::GrabScreen(const CRect& area)
{
    if (area.IsRectEmpty())
        return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(
        gdk_get_default_root_window(), area.left, area.top, area.Width(), area.Height());
    if (!pixbuf)
        return nullptr;
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    std::vector<uint32_t> argb(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            argb[size_t(y) * size_t(w) + size_t(x)]
                = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        }
    g_object_unref(pixbuf);
    return std::make_unique<Gdiplus::Bitmap>(
        w, h, w * 4, Gdiplus::PixelFormat32bppARGB, reinterpret_cast<const BYTE*>(argb.data()));
}

std::string GtkBackend::ActiveModal()
{
    if (m_popupMenu && gtk_widget_get_mapped(m_popupMenu))
        return "menu";
    std::string found;
    GList* windows = gtk_window_list_toplevels();
    for (GList* it = windows; it && found.empty(); it = it->next) {
        GtkWindow* window = GTK_WINDOW(it->data);
        if (!gtk_window_is_active(window) || !gtk_widget_get_mapped(GTK_WIDGET(window)))
            continue;
        const char* title = gtk_window_get_title(window);
        if (GTK_IS_MESSAGE_DIALOG(window))
            found = std::string("box:") + (title ? title : "");
        else if (GTK_IS_FILE_CHOOSER_DIALOG(window))
            found = std::string("file:") + (title ? title : "");
        else if (GTK_IS_COLOR_CHOOSER_DIALOG(window))
            found = std::string("colour:") + (title ? title : "");
    }
    g_list_free(windows);
    return found;
}

bool GtkBackend::IsDisplayCurrent()
{
    gdk_display_flush(gdk_display_get_default());
    return m_drawn >= m_presented;
}

} // namespace

} // namespace pf::ui::detail

// The module's one entry (kDisplayModuleEntry): the back end on the display
// of $DISPLAY, owned by the caller; null when it cannot be opened.
extern "C" __attribute__((visibility("default"))) pf::ui::detail::Backend* PfMakeDisplayBackend()
{
    // X11 only (the layer places windows itself), and the process locale is
    // left alone: numbers are written and read in the C locale.
    gdk_set_allowed_backends("x11");
    gtk_disable_setlocale();
    // The windows show cairo surfaces: GDK need not load the OpenGL stack
    // (and the software renderer's compiler) to choose its visuals. Set for
    // the start only, unless the user set it, so that programs started
    // later keep theirs; no audio thread runs yet to read the environment.
    const bool glChosen = g_getenv("GDK_GL") != nullptr;
    if (!glChosen)
        g_setenv("GDK_GL", "disable", TRUE);
    const bool opened = gtk_init_check(nullptr, nullptr);
    if (!glChosen)
        g_unsetenv("GDK_GL");
    return opened ? new pf::ui::detail::GtkBackend() : nullptr;
}
