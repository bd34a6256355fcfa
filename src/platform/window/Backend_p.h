// What a back end does for the layer: it owns the native side of top-level
// windows (none off-screen), shows their surfaces, and runs the modal pieces
// that only the platform can show (message boxes, popup menus, file
// choosers). Input reaches the layer through the dispatch functions of
// Layer_p.h, from either back end alike. Private to src/platform/window.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdiplus/Image.h"

#include "platform/window/Ui.h"
#include "platform/window/WinTypes.h"

class CMenu;

namespace pf::ui::detail {

struct WindowRecord;

struct FileDialogRequest {
    bool open = true;    // open, else save
    bool folder = false; // choose a folder
    bool overwritePrompt = false;
    std::string title;
    std::string initialPath; // a file or folder to start from; may be empty
    std::string defaultExt;  // added to a saved name without an extension
    // (name, patterns separated by ';') in the order given.
    std::vector<std::pair<std::string, std::string>> filters;
    int filterIndex = 1; // 1-based
    WindowRecord* owner = nullptr;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual BackendKind Kind() const = 0;

    // --- top-level windows ----------------------------------------------------
    // A window became top-level (created, or re-parented to the screen).
    virtual void CreateNative(WindowRecord& top) = 0;
    // It stops being top-level (destroyed, or given a parent).
    virtual void DestroyNative(WindowRecord& top) = 0;
    virtual void ShowNative(WindowRecord& top, bool show, bool activate) = 0;
    // Its rectangle, menu-bar height or client size changed.
    virtual void PlaceNative(WindowRecord& top) = 0;
    virtual void SetTitle(WindowRecord& top) = 0;
    // Hands the window's icons to the window manager.
    virtual void SetIcons(WindowRecord& top) = 0;
    // The icons of every window without icons of its own, the platform's
    // boxes and choosers too, those shown already included.
    virtual void SetDefaultIcons(const std::vector<std::shared_ptr<const Gdiplus::Bitmap>>& icons) = 0;
    // The class the window manager groups and lists the windows made from
    // now on by (WM_CLASS).
    virtual void SetProgramClass(const std::string& name) = 0;
    virtual void SetTopmost(WindowRecord& top, bool topmost) = 0;
    // Builds the menu bar again from the window's menu; sets the record's
    // menu-bar height.
    virtual void SetMenuBar(WindowRecord& top) = 0;
    // The X window id of the window's client area, made native on first
    // asking; 0 where there is none.
    virtual unsigned long NativeClientId(WindowRecord& top) = 0;
    // Shows a toolkit widget (GtkWidget*) in place of the client area; false
    // where there is no toolkit.
    virtual bool EmbedClientWidget(WindowRecord& top, void* widget) = 0;
    // Asks the platform to give the window the keyboard focus.
    virtual void Activate(WindowRecord& top) = 0;
    // The surfaces under `clientArea` (the top-level window's client
    // coordinates) changed.
    virtual void Present(WindowRecord& top, const CRect& clientArea) = 0;

    // --- pointer and screen ---------------------------------------------------
    virtual void SetCursor(const char* name) = 0;
    virtual CPoint PointerPosition() = 0;
    virtual void WarpPointer(CPoint screen) = 0;
    virtual CRect ScreenRect() = 0;
    virtual CRect WorkArea() = 0;
    virtual int MenuBarHeight() = 0;
    // The monitor under a screen point, or the nearest one.
    virtual MonitorArea MonitorAt(CPoint screen) = 0;

    // --- modal pieces ---------------------------------------------------------
    // The chosen command id, 0 when the menu was dismissed.
    virtual UINT TrackPopupMenu(CMenu& menu, CPoint screen, WindowRecord* ownerTop) = 0;
    // Dismisses the popup menu that is up; nothing when none is.
    virtual void EndPopupMenu() = 0;
    virtual int ShowMessageBox(
        const std::string& text, const std::string& caption, UINT type, WindowRecord* ownerTop)
        = 0;
    // The chosen path, or false when cancelled.
    virtual bool RunFileDialog(const FileDialogRequest& request, std::string& path) = 0;
    // The colour chooser (COLORREF values, no alpha); false when cancelled.
    virtual bool RunColourDialog(
        const std::string& title, COLORREF initial, WindowRecord* ownerTop, COLORREF& chosen)
        = 0;

    // --- clipboard ------------------------------------------------------------
    virtual void SetClipboard(const std::string& text) = 0;
    virtual bool GetClipboard(std::string& text) = 0;

    // --- for tests --------------------------------------------------------------
    // What the screen shows in a screen rectangle; null when it cannot be
    // read.
    virtual std::unique_ptr<Gdiplus::Bitmap> GrabScreen(const CRect& area) = 0;
    // The modal piece up and holding the keyboard: "menu", "box:<title>",
    // "file:<title>", "colour:<title>", or "" for none.
    virtual std::string ActiveModal() = 0;
    // True once the screen shows everything presented so far.
    virtual bool IsDisplayCurrent() = 0;
    // The platform gives this top-level window the keyboard.
    virtual bool HasKeyboard(WindowRecord& top) = 0;
    // The program holds an explicit grab of the pointer (a button held
    // down is no grab of the program's).
    virtual bool IsPointerGrabbed() = 0;
};

} // namespace pf::ui::detail
