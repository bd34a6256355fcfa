// The off-screen back end: windows are their surfaces only, on a 1280 x 1024
// screen with nothing around it. Modal pieces answer at once: from the test
// driver when one runs, else as nobody could choose (menus and choosers are
// dismissed, message boxes give the message service's headless answer).
#include <cairo.h>

#include <cstdio>

#include "platform/mfc/MessageBox.h"
#include "platform/mfc/String.h"
#include "platform/window/Layer_p.h"
#include "platform/window/display/TestDriver.h"

namespace pf::ui::detail {

class OffscreenBackend : public Backend {
public:
    BackendKind Kind() const override { return BackendKind::Offscreen; }

    void CreateNative(WindowRecord&) override { }
    void DestroyNative(WindowRecord&) override { }
    void ShowNative(WindowRecord&, bool, bool) override { }
    void PlaceNative(WindowRecord&) override { }
    void SetTitle(WindowRecord&) override { }
    void SetIcons(WindowRecord&) override { }
    void SetDefaultIcons(const std::vector<std::shared_ptr<const Gdiplus::Bitmap>>&) override { }
    void SetProgramClass(const std::string&) override { }
    void SetTopmost(WindowRecord&, bool) override { }
    void SetMenuBar(WindowRecord& top) override { top.menuHeight = top.menu ? MenuBarHeight() : 0; }
    unsigned long NativeClientId(WindowRecord&) override { return 0; }
    bool EmbedClientWidget(WindowRecord&, void*) override { return false; }
    void Activate(WindowRecord&) override { }
    void Present(WindowRecord&, const CRect&) override { }

    void SetCursor(const char*) override { }
    CPoint PointerPosition() override { return L().pointer; }
    void WarpPointer(CPoint screen) override { L().pointer = screen; }
    // The test driver's screen while one runs.
    CRect ScreenRect() override
    {
        return L().driver ? CRect(CPoint(0, 0), L().driver->m_screenSize) : CRect(0, 0, 1280, 1024);
    }
    CRect WorkArea() override { return L().driver ? L().driver->m_workArea : ScreenRect(); }
    int MenuBarHeight() override { return L().driver ? L().driver->m_menuBarHeight : kMenuBarHeight; }
    MonitorArea MonitorAt(CPoint) override { return MonitorArea{ScreenRect(), WorkArea()}; }

    // A menu is up while the driver's action for it runs.
    UINT TrackPopupMenu(CMenu& menu, CPoint, WindowRecord*) override
    {
        if (!L().driver)
            return 0;
        const bool outer = m_menuEnded;
        m_menuUp = true;
        m_menuEnded = false;
        UINT chosen = L().driver->TakeMenuAnswer(menu, m_menuEnded);
        m_menuUp = false;
        m_menuEnded = outer;
        return chosen;
    }
    void EndPopupMenu() override
    {
        if (m_menuUp)
            m_menuEnded = true;
    }

    int ShowMessageBox(const std::string& text, const std::string& caption, UINT type, WindowRecord*) override
    {
        // Shown as a headless box is: on stderr, answered without a user.
        if (pf::MessageService::Instance().EchoesToStderr()) {
            std::fprintf(stderr, "%s: %s\n", pf::ToDisplayUtf8(CString(caption)).c_str(),
                pf::ToDisplayUtf8(CString(text)).c_str());
            std::fflush(stderr);
        }
        if (L().driver)
            return L().driver->TakeBoxAnswer(text, caption, type);
        return pf::MessageService::Instance().HeadlessAnswerFor(type);
    }

    bool RunFileDialog(const FileDialogRequest& request, std::string& path) override
    {
        return L().driver && L().driver->TakeFileAnswer(request, path);
    }

    bool RunColourDialog(const std::string&, COLORREF initial, WindowRecord*, COLORREF& chosen) override
    {
        return L().driver && L().driver->TakeColourAnswer(initial, chosen);
    }

    void SetClipboard(const std::string&) override { }
    bool GetClipboard(std::string&) override { return false; }

    std::unique_ptr<Gdiplus::Bitmap> GrabScreen(const CRect& area) override;
    std::string ActiveModal() override { return std::string(); }
    bool IsDisplayCurrent() override { return true; }
    bool HasKeyboard(WindowRecord& top) override { return L().active == top.handle; }
    bool IsPointerGrabbed() override { return false; }

private:
    static constexpr int kMenuBarHeight = 20;
    bool m_menuUp = false;
    bool m_menuEnded = false;
};

// The off-screen screen: black, with the visible top-level windows on it in
// z-order.
std::unique_ptr<Gdiplus::Bitmap> OffscreenBackend::GrabScreen(const CRect& area)
{
    if (area.IsRectEmpty())
        return nullptr;
    // The loop paints nothing off-screen: the windows are painted now.
    pf::ui::ProcessPendingPaints();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, area.Width(), area.Height());
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    for (WindowRecord* top : L().toplevels) {
        if (!top->IsVisible())
            continue;
        const CPoint origin = ClientOrigin(top);
        cairo_save(cr);
        cairo_translate(cr, origin.x - area.left, origin.y - area.top);
        Compose(top, cr);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(area.Width(), area.Height(),
        cairo_image_surface_get_stride(surface), Gdiplus::PixelFormat32bppPARGB,
        cairo_image_surface_get_data(surface));
    cairo_surface_destroy(surface);
    return bitmap;
}

std::unique_ptr<Backend> MakeOffscreenBackend()
{
    return std::make_unique<OffscreenBackend>();
}

} // namespace pf::ui::detail
