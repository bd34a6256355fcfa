#include "app/plugin/PluginEditor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "app/plugin/PluginDocument.h"
#include "core/graph/PanelGuiBase.h"
#include "core/module/InstCustom.h"
#include "editor/window/SchematicWnd.h"
#include "shell/SchematicWindow.h"
#include "platform/gdiplus/Image.h"
#include "platform/win32/Locks.h"
#include "platform/window/Ui.h"
#include "platform/window/Wnd.h"
#include "platform/window/input/HostedInput.h"

// Last: Xlib's macros must not meet the declarations above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using GraphLock = std::lock_guard<pf::RankedRecursiveMutex>;

// X buttons 4 and 5 are the wheel's notches.
constexpr unsigned kWheelUp = 4;
constexpr unsigned kWheelDown = 5;
constexpr int kWheelNotch = 120;

// The errors of the editor's own requests: the host may destroy its window,
// and the child with it, before it closes the editor. Xlib's default
// handler would end the host.
int g_xErrors = 0;

int CountXError(Display*, XErrorEvent*)
{
    ++g_xErrors;
    return 0;
}

// While it lives, errors count instead of ending the process; it waits for
// the server's answers before it gives the handler back. The handler is the
// process's: it is held only around the editor's own calls, on the GUI
// thread.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display) : m_display(display), m_before(g_xErrors)
    {
        m_previous = XSetErrorHandler(&CountXError);
    }
    ~XErrorTrap()
    {
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Whether a request failed so far; waits for the server's answers.
    bool Failed()
    {
        XSync(m_display, False);
        return g_xErrors != m_before;
    }

private:
    Display* m_display;
    int m_before;
    XErrorHandler m_previous = nullptr;
};

// An 8-bit channel placed under a visual's mask.
unsigned long ChannelBits(uint32_t channel, unsigned long mask)
{
    if (!mask)
        return 0;
    int shift = 0;
    while (!(mask & (1ul << shift)))
        ++shift;
    int bits = 0;
    while (mask & (1ul << (shift + bits)))
        ++bits;
    const unsigned long value = bits >= 8 ? channel << (bits - 8) : channel >> (8 - bits);
    return (value << shift) & mask;
}

// The picture (0xAARRGGBB, premultiplied) into an image of the window's
// format: rows copied where the format is the picture's own.
void FillImage(XImage& image, const Visual& visual, const std::vector<uint32_t>& picture, int width)
{
    const bool sameFormat = image.bits_per_pixel == 32 && image.byte_order == LSBFirst
        && visual.red_mask == 0xFF0000 && visual.green_mask == 0xFF00 && visual.blue_mask == 0xFF;
    for (int y = 0; y < image.height; ++y) {
        const uint32_t* row = picture.data() + size_t(y) * size_t(width);
        if (sameFormat) {
            std::memcpy(image.data + size_t(y) * size_t(image.bytes_per_line), row, size_t(width) * 4);
            continue;
        }
        for (int x = 0; x < width; ++x)
            XPutPixel(&image, x, y,
                ChannelBits((row[x] >> 16) & 0xFF, visual.red_mask)
                    | ChannelBits((row[x] >> 8) & 0xFF, visual.green_mask)
                    | ChannelBits(row[x] & 0xFF, visual.blue_mask));
    }
}

} // namespace

CPluginEditor::CPluginEditor(CPluginDocument& doc) : m_doc(doc) { }

CPluginEditor::~CPluginEditor()
{
    Close();
}

bool CPluginEditor::HasPanel(CPluginDocument& doc)
{
    GraphLock graph(pf::GraphMutex());
    CInstCustom* top = doc.GetTopModule();
    return top && top->CountFrontPanelGuis() > 0;
}

pf::vst::VstEditorRect* CPluginEditor::Rect()
{
    GraphLock graph(pf::GraphMutex());
    m_rect = pf::vst::VstEditorRect{};
    CInstCustom* top = m_doc.GetTopModule();
    auto* panel = top ? dynamic_cast<CPanelGuiBase*>(top->FindFrontPanelGui()) : nullptr;
    if (!panel)
        return &m_rect;
    // As an exported program sizes its window: the panel at the zoom of
    // the module that holds it.
    const float zoom = m_doc.GetSynth().GetRootInstCustom()->GetZoom();
    const Gdiplus::RectF area = panel->GetGuiArea();
    // The record holds 16-bit edges.
    m_rect.right = int16_t(std::clamp(area.Width * zoom, 0.0f, 32767.0f));
    m_rect.bottom = int16_t(std::clamp(area.Height * zoom, 0.0f, 32767.0f));
    return &m_rect;
}

bool CPluginEditor::Open(unsigned long parent)
{
    Close();
    if (!parent || !HasPanel(m_doc))
        return false;
    Rect();
    const unsigned width = unsigned(m_rect.right);
    const unsigned height = unsigned(m_rect.bottom);
    if (!width || !height)
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    m_display = display;
    bool failed = false;
    {
        XErrorTrap trap(display);
        m_window = XCreateSimpleWindow(display, Window(parent), 0, 0, width, height, 0, 0, 0);
        XSelectInput(display, m_window,
            ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask
                | KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapWindow(display, m_window);
        failed = trap.Failed();
    }
    if (failed) {
        // Not a window of this display: no child was made.
        m_window = 0;
        Close();
        return false;
    }
    bool made = false;
    {
        // As the program's windows are made: the panel's windows join the
        // engine and place themselves under the graph mutex.
        GraphLock graph(pf::GraphMutex());
        made = MakePanelWindow();
    }
    if (!made) {
        Close();
        return false;
    }
    m_exposed = true;
    Idle();
    return true;
}

bool CPluginEditor::MakePanelWindow()
{
    const CRect rect(0, 0, m_rect.right, m_rect.bottom);
    m_holder = std::make_unique<CWnd>();
    if (!m_holder->CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, rect, nullptr, 0))
        return false;
    m_panel = MakeFrontPanelSchematicWnd();
    if (!m_panel->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, m_holder.get(), kSchematicWindowId))
        return false;
    {
        // The root module's view puts the top module's panel at the
        // window's top-left, as in an exported program.
        CInstCustom* root = m_doc.GetSynth().GetRootInstCustom();
        CInstCustom* top = m_doc.GetTopModule();
        const float zoom = root->GetZoom();
        root->SetViewOrigin((top->GetPanelX() + float(top->m_gridX)) * zoom,
            (top->GetPanelY() + float(top->m_gridY)) * zoom);
    }
    m_panel->AttachSynth(&m_doc.GetSynth());
    m_panel->SetEditable(false);
    m_panel->PlaceComponentWindows();
    m_panel->RedrawAll();
    return true;
}

void CPluginEditor::DestroyPanelWindow()
{
    GraphLock graph(pf::GraphMutex());
    // The schematic window leaves the engine as it goes.
    if (m_panel && m_panel->m_hWnd)
        m_panel->DestroyWindow();
    m_panel.reset();
    if (m_holder && m_holder->m_hWnd)
        m_holder->DestroyWindow();
    m_holder.reset();
}

void CPluginEditor::Idle()
{
    if (!m_display)
        return;
    HandleEvents();
    pf::ui::RunDueTimers();
    pf::ui::PumpWaitingMessages();
    Show();
}

void CPluginEditor::HandleEvents()
{
    Display* display = m_display;
    XErrorTrap trap(display);
    while (m_display && XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (!m_window || event.xany.window != Window(m_window) || !m_holder)
            continue;
        switch (event.type) {
        case Expose:
            m_exposed = true;
            break;
        case DestroyNotify:
            // Its parent went first.
            m_window = 0;
            break;
        case MotionNotify: {
            CPoint at(event.xmotion.x, event.xmotion.y);
            m_holder->ClientToScreen(&at);
            pf::ui::DeliverPointerMove(at);
            break;
        }
        case ButtonPress:
        case ButtonRelease: {
            CPoint at(event.xbutton.x, event.xbutton.y);
            m_holder->ClientToScreen(&at);
            const bool down = event.type == ButtonPress;
            const unsigned button = event.xbutton.button;
            // The panel's keys come with a press on it, as a window of the
            // program's takes the keyboard with a click; the host's own
            // windows take it back theirs.
            if (down)
                XSetInputFocus(m_display, Window(m_window), RevertToParent, CurrentTime);
            if (button == kWheelUp || button == kWheelDown) {
                if (down)
                    pf::ui::DeliverPointerWheel(at, button == kWheelUp ? kWheelNotch : -kWheelNotch);
            } else if (button >= 1 && button <= 3) {
                const pf::ui::PointerButton which = button == 1 ? pf::ui::PointerButton::Left
                    : button == 2                               ? pf::ui::PointerButton::Middle
                                                                : pf::ui::PointerButton::Right;
                pf::ui::DeliverPointerButton(which, down, at);
            }
            break;
        }
        case LeaveNotify:
            pf::ui::DeliverPointerLeft();
            break;
        case KeyPress:
        case KeyRelease:
            pf::ui::DeliverKey(event.xkey.keycode, event.type == KeyPress);
            break;
        default:
            break;
        }
    }
}

void CPluginEditor::Show()
{
    if (!m_window || !m_holder)
        return;
    const int width = m_rect.right;
    const int height = m_rect.bottom;
    Gdiplus::Bitmap picture(width, height, Gdiplus::PixelFormat32bppPARGB);
    if (!m_holder->CaptureClientImage(picture, 0, 0, width, height, 0, 0))
        return;
    const Gdiplus::Rect all(0, 0, width, height);
    Gdiplus::BitmapData data;
    if (picture.LockBits(&all, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppPARGB, &data) != Gdiplus::Ok)
        return;
    std::vector<uint32_t> frame(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(frame.data() + size_t(y) * size_t(width),
            static_cast<const BYTE*>(data.Scan0) + ptrdiff_t(y) * data.Stride, size_t(width) * 4);
    picture.UnlockBits(&data);
    if (!m_exposed && frame == m_shown)
        return;
    m_shown.swap(frame);
    m_exposed = false;

    Display* display = m_display;
    XErrorTrap trap(display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, Window(m_window), &attributes))
        return;
    XImage* image = XCreateImage(display, attributes.visual, unsigned(attributes.depth), ZPixmap, 0, nullptr,
        unsigned(width), unsigned(height), 32, 0);
    if (!image)
        return;
    image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * size_t(height)));
    if (image->data) {
        FillImage(*image, *attributes.visual, m_shown, width);
        GC gc = XCreateGC(display, Window(m_window), 0, nullptr);
        XPutImage(display, Window(m_window), gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
        XFreeGC(display, gc);
    }
    // Frees the pixels too.
    XDestroyImage(image);
}

void CPluginEditor::Close()
{
    if (m_display) {
        Display* display = m_display;
        {
            XErrorTrap trap(display);
            if (m_window)
                XDestroyWindow(display, Window(m_window));
        }
        XCloseDisplay(display);
        m_display = nullptr;
        m_window = 0;
    }
    DestroyPanelWindow();
    m_shown.clear();
    m_exposed = false;
}
