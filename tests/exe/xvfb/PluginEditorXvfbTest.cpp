// The editor of an exported plug-in on a real X display: a schematic with a
// front panel exported through the plug-in export, loaded in the program's
// own VST host, and its editor opened in a plain Xlib window of the test, as
// a host that is no program of ours opens it, and in the program's own
// editor dialog. The panel's pixels are read back from the server, and the
// server's pointer and keyboard on the panel reach the schematic's mouse and
// key components.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ProgramServices.h"
#include "editor/references/InstRef.h"
#include "exe/ExportTestSupport.h"
#include "exe/VstTestOwner.h"
#include "exe/xvfb/ScreenPixel.h"
#include "export/ExportDialogs.h"
#include "devices/VstDialogs.h"
#include "platform/gdiplus/Image.h"
#include "settings/AppSettings.h"
#include "platform/vst/VstAbi.h"
#include "platform/win32/Locks.h"
#include "platform/window/dialogs/Dialog.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Ui.h"
#include "platform/window/xvfb/XvfbSupport.h"
#include "support/TestEnv.h"

// Last: Xlib's macros must not meet the declarations above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace vst = pf::vst;

// The panel fixture's colours as the server's 24-bit pixels, and its size:
// 20 x 10 squares at zoom 8.
constexpr unsigned long kEditorPanelDark = 0x1E2A3A;
constexpr unsigned long kEditorPanelOrange = 0xF08020;
constexpr int kEditorPanelWidth = 160;
constexpr int kEditorPanelHeight = 80;

constexpr short kEditorMouseArea = 65;
constexpr short kEditorMouseLDown = 89;
constexpr short kEditorKeyDown = 210;
// The virtual key of the A key.
constexpr int kEditorKeyA = 0x41;

// Generous bounds for a loaded machine: nothing here is timed, a wait only
// gives up after this.
constexpr int kEditorWaitMs = 30000;

// The host's side on the display: a connection and a top-level window the
// editor goes into.
class EditorHostWindow {
public:
    EditorHostWindow()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 400, 300, 0, 0,
            WhitePixel(m_display, DefaultScreen(m_display)));
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    ~EditorHostWindow()
    {
        if (!m_display)
            return;
        DestroyWindow();
        XCloseDisplay(m_display);
    }
    EditorHostWindow(const EditorHostWindow&) = delete;
    EditorHostWindow& operator=(const EditorHostWindow&) = delete;

    bool IsOpen() const { return m_display != nullptr; }
    void Hide() const
    {
        XUnmapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    void Show() const
    {
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    // The window goes, and the windows inside it with it.
    void DestroyWindow()
    {
        if (m_window)
            XDestroyWindow(m_display, m_window);
        m_window = 0;
        XSync(m_display, False);
    }
    void* Handle() const { return reinterpret_cast<void*>(uintptr_t(m_window)); }

    std::vector<Window> Children() const
    {
        XSync(m_display, False);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        std::vector<Window> found;
        if (XQueryTree(m_display, m_window, &root, &parent, &children, &count)) {
            found.assign(children, children + count);
            if (children)
                XFree(children);
        }
        return found;
    }

    // The window's pixel at (x, y); ~0 when it cannot be read.
    unsigned long Pixel(Window window, int x, int y) const
    {
        XImage* image = XGetImage(m_display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return ~0ul;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    Display* XDisplay() const { return m_display; }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
};

class PluginEditorXvfb : public pf_test::DisplaySuite {
protected:
    void SetUp() override
    {
        DisplaySuite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_dir = pf_test::ScratchDir("plugin-editor");
        m_install = m_dir + "/install";
        ASSERT_TRUE(export_test::CopyRuntimeFiles(m_install)) << "the build's run-time files";
    }

    // Exports the panel fixture, with what `more` adds to its top module,
    // as the plug-in "Panel" through the export command, whose dialog the
    // test driver answers off-screen; the window layer of the test is back
    // on the display after.
    std::string ExportPanel(const std::function<void(CInstCustom&)>& more = nullptr)
    {
        pf::ui::Shutdown();
        pf_test::SetInstallFolder(m_install);
        auto services = std::make_unique<pf::ProgramServices>(pf::ProgramSources());
        CAppSettings& settings = GetAppSettings();
        settings.m_pluginsFolder = (m_dir + "/plugins").c_str();
        settings.m_bFileCompression = true;
        settings.m_lastPluginsId = "Pf02";
        {
            pf::ui::test::Driver driver;
            // The panel has no host outputs: its export is answered Yes when
            // it asks about that.
            driver.AnswerMessageBoxes(IDYES);
            driver.OnNextModalDialog([](CDialog& dialog) {
                dialog.SetDlgItemText(kExportNameId, "Panel");
                dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
            });
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            CSynth engine;
            CInstCustom* top = export_test::BuildPanelFixture(engine);
            if (more)
                more(*top);
            CInstRef(top).ExportVstPlugin();
        }
        services.reset();
        pf::ui::Shutdown();
        EXPECT_EQ(pf::ui::Initialise(), pf::ui::BackendKind::Display);
        return m_dir + "/plugins/Panel.so";
    }

    std::string m_dir, m_install;
};


// Idles the editor as a host does until `done`, within the bound.
bool IdleEditorUntil(CVstPluginHost& host, const std::function<bool()>& done)
{
    return pf_test::PollUntil(
        [&] {
            host.Dispatch(vst::kEffEditIdle, 0, 0, nullptr, 0.0f);
            return done();
        },
        kEditorWaitMs);
}

TEST_F(PluginEditorXvfb, TheEditorShowsThePanelInTheHostWindowAtItsSizeAndLeavesIt)
{
    const std::string path = ExportPanel();
    // A host holds none of the engine's locks.
    pf::GraphMutexReleaseScope release;
    pf_test::TestVstOwner owner(path);
    ASSERT_EQ(owner.loaded, CVstPluginHost::kLoaded);
    CVstPluginHost& host = *owner.host;
    EXPECT_TRUE(host.GetEffect()->flags & vst::kFlagHasEditor);

    vst::VstEditorRect* rect = nullptr;
    EXPECT_EQ(host.Dispatch(vst::kEffEditGetRect, 0, 0, &rect, 0.0f), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->right, kEditorPanelWidth);
    EXPECT_EQ(rect->bottom, kEditorPanelHeight);

    // A parent that is no window of the display is refused.
    EXPECT_EQ(host.Dispatch(vst::kEffEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(0x3FFFFFF0)), 0.0f), 0);

    EditorHostWindow window;
    ASSERT_TRUE(window.IsOpen());
    ASSERT_EQ(host.Dispatch(vst::kEffEditOpen, 0, 0, window.Handle(), 0.0f), 1);
    ASSERT_EQ(window.Children().size(), 1u) << "one child window in the host's";
    const Window child = window.Children()[0];
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(window.XDisplay(), child, &attributes));
    EXPECT_EQ(attributes.width, kEditorPanelWidth);
    EXPECT_EQ(attributes.height, kEditorPanelHeight);

    // The dark panel with the orange rectangle in its middle (squares 5 to
    // 15 across, 2.5 to 7.5 down).
    const struct {
        int x, y;
        unsigned long pixel;
    } points[] = {{8, 8, kEditorPanelDark}, {150, 70, kEditorPanelDark}, {80, 40, kEditorPanelOrange},
        {45, 25, kEditorPanelOrange}};
    EXPECT_TRUE(IdleEditorUntil(host, [&] {
        XGetWindowAttributes(window.XDisplay(), child, &attributes);
        if (attributes.map_state != IsViewable)
            return false;
        for (const auto& point : points)
            if (window.Pixel(child, point.x, point.y) != point.pixel)
                return false;
        return true;
    })) << "the panel is painted";
    for (const auto& point : points)
        EXPECT_EQ(window.Pixel(child, point.x, point.y), point.pixel) << point.x << "," << point.y;

    // The host's window hidden and shown again: the server shows the
    // child's plain background until the editor's idle calls paint the
    // panel again.
    window.Hide();
    window.Show();
    EXPECT_NE(window.Pixel(child, 80, 40), kEditorPanelOrange);
    EXPECT_TRUE(IdleEditorUntil(host, [&] { return window.Pixel(child, 80, 40) == kEditorPanelOrange; }))
        << "the panel is painted again";

    host.Dispatch(vst::kEffEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_TRUE(window.Children().empty()) << "the child window is gone";

    // Open again, and the host's window goes first, the child with it: the
    // editor's close, with no idle call between that would have told it,
    // finds no window and harms nothing.
    ASSERT_EQ(host.Dispatch(vst::kEffEditOpen, 0, 0, window.Handle(), 0.0f), 1);
    window.DestroyWindow();
    host.Dispatch(vst::kEffEditClose, 0, 0, nullptr, 0.0f);

    // Open in a new window, then the effect closes (the host unloads it)
    // with the editor still open: the child goes with it.
    EditorHostWindow second;
    ASSERT_EQ(host.Dispatch(vst::kEffEditOpen, 0, 0, second.Handle(), 0.0f), 1);
    EXPECT_EQ(second.Children().size(), 1u);
    owner.host.reset();
    EXPECT_TRUE(second.Children().empty());
}

// The program's own editor dialog opens the panel as it opens any plug-in's
// editor: fitted to the panel's size, the panel painted in its client area
// by the dialog's idle calls; it closes with the dialog.
TEST_F(PluginEditorXvfb, TheProgramsEditorDialogShowsThePanel)
{
    const std::string path = ExportPanel();
    pf_test::TestVstOwner owner(path);
    ASSERT_EQ(owner.loaded, CVstPluginHost::kLoaded);
    CDlgVstGui dialog;
    dialog.m_pOwner = &owner;
    ASSERT_TRUE(dialog.Create(kVstGuiDialogId));
    EXPECT_EQ(dialog.m_bEditorOpen, 1);
    CRect client;
    dialog.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, kEditorPanelWidth, kEditorPanelHeight));

    const auto onScreen = [&](int x, int y) {
        CPoint point(x, y);
        dialog.ClientToScreen(&point);
        return pf_test::ScreenPixel(point);
    };
    EXPECT_TRUE(pf::ui::test::RunLoopUntil(
        [&] {
            return onScreen(80, 40) == (0xFF000000 | kEditorPanelOrange)
                && onScreen(8, 8) == (0xFF000000 | kEditorPanelDark);
        },
        kEditorWaitMs))
        << "the panel shows in the dialog";
    dialog.DestroyWindow();
    EXPECT_EQ(dialog.m_bEditorOpen, 0);
}

// A left press anywhere on the panel sets host parameter 0 to the press's
// x, a key pressed on the panel sets parameter 1 to the key's virtual key: a
// Mouse Area over the whole view, its Mouse LDown's x and a Key Down's key
// into two VST Parameters behind a Preset Manager of one program.
void AddInputParameters(CInstCustom& top)
{
    using namespace export_test;
    CInstBase* manager = Add(top, kPresetManager, 30, 2);
    IntInto(top, manager, 0, 1);
    manager->L2R_TriggerId(top.GetRoot()->NextCallId(), 0);
    CInstBase* parameters[2] = {Add(top, kVstParameter, 40, 2), Add(top, kVstParameter, 40, 8)};
    for (CInstBase* parameter : parameters)
        Link(top, manager, 0, parameter, 0);
    CInstBase* area = Add(top, kEditorMouseArea, 20, 14);
    Link(top, top.FindFrontPanelGui(), 0, area, 0);
    StringInto(top, area, 1, "0,0,20,10");
    CInstBase* press = Add(top, kEditorMouseLDown, 30, 14);
    Link(top, area, 0, press, 0);
    Link(top, press, 0, parameters[0], 1);
    CInstBase* key = Add(top, kEditorKeyDown, 30, 20);
    BooleanInto(top, key, 0, true);
    Link(top, key, 0, parameters[1], 1);
}

// The host's owner, which keeps the automation the plug-in reports.
class AutomationRecordingOwner : public pf_test::TestVstOwner {
public:
    using TestVstOwner::TestVstOwner;
    void OnPluginAutomate(int index, float value) override { automated.push_back({index, value}); }
    std::vector<std::pair<int, float>> automated;
};

// The server's pointer and keyboard on the panel reach the schematic: a
// click, then a key, which the click gave the panel.
TEST_F(PluginEditorXvfb, AClickAndAKeyOnThePanelReachTheSchematic)
{
    if (!pf_test::HaveProgram("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    const std::string path = ExportPanel(&AddInputParameters);
    pf::GraphMutexReleaseScope release;
    AutomationRecordingOwner owner(path);
    ASSERT_EQ(owner.loaded, CVstPluginHost::kLoaded);
    CVstPluginHost& host = *owner.host;
    EditorHostWindow window;
    ASSERT_TRUE(window.IsOpen());
    ASSERT_EQ(host.Dispatch(vst::kEffEditOpen, 0, 0, window.Handle(), 0.0f), 1);
    const Window child = window.Children().at(0);
    ASSERT_TRUE(IdleEditorUntil(host, [&] { return window.Pixel(child, 80, 40) == kEditorPanelOrange; }));
    owner.automated.clear();

    // 12 squares across, 5 down.
    int rootX = 0, rootY = 0;
    Window under = 0;
    XTranslateCoordinates(window.XDisplay(), child, DefaultRootWindow(window.XDisplay()), 96, 40, &rootX,
        &rootY, &under);
    ASSERT_EQ(pf_test::RunProgram({"xdotool", "mousemove", "--sync", std::to_string(rootX),
                  std::to_string(rootY), "click", "1"}),
        0);
    EXPECT_TRUE(IdleEditorUntil(host, [&] { return !owner.automated.empty(); })) << "the press reached the schematic";
    ASSERT_FALSE(owner.automated.empty());
    EXPECT_EQ(owner.automated.back().first, 0);
    EXPECT_NEAR(owner.automated.back().second, 12.0f, 0.2f);

    owner.automated.clear();
    ASSERT_EQ(pf_test::RunProgram({"xdotool", "key", "a"}), 0);
    EXPECT_TRUE(IdleEditorUntil(host, [&] { return !owner.automated.empty(); })) << "the key reached the schematic";
    ASSERT_FALSE(owner.automated.empty());
    EXPECT_EQ(owner.automated.front().first, 1);
    EXPECT_EQ(owner.automated.front().second, float(kEditorKeyA));
    host.Dispatch(vst::kEffEditClose, 0, 0, nullptr, 0.0f);
}

// Whether the editor shows, as the schematic sees it: host parameter 0
// follows VST Editor Open (a boolean pulled as a float is 1.0 or 0.0) and
// takes its value once at load (After Load on its value input too).
void AddEditorOpenParameter(CInstCustom& top)
{
    using namespace export_test;
    constexpr short kAfterLoad = 258;
    constexpr short kVstEditorOpen = 476;
    CInstBase* manager = Add(top, kPresetManager, 30, 2);
    CInstBase* parameter = Add(top, kVstParameter, 60, 2);
    Link(top, manager, 0, parameter, 0);
    StringInto(top, parameter, 2, "Editor");
    Link(top, Add(top, kVstEditorOpen, 35, 20), 0, parameter, 1);
    Link(top, Add(top, kAfterLoad, 45, 20), 0, parameter, 1);
}

// No editor shows until the host opens one; the schematic hears of the
// editor opening and closing when the host opens and closes it.
TEST_F(PluginEditorXvfb, TheSchematicSeesWhetherTheEditorShows)
{
    const std::string path = ExportPanel(&AddEditorOpenParameter);
    pf::GraphMutexReleaseScope release;
    AutomationRecordingOwner owner(path);
    ASSERT_EQ(owner.loaded, CVstPluginHost::kLoaded);
    CVstPluginHost& host = *owner.host;
    vst::VstEffect* effect = host.GetEffect();
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 0.0f) << "closed at load";
    owner.automated.clear();

    EditorHostWindow window;
    ASSERT_TRUE(window.IsOpen());
    ASSERT_EQ(host.Dispatch(vst::kEffEditOpen, 0, 0, window.Handle(), 0.0f), 1);
    const std::vector<std::pair<int, float>> opened = {{0, 1.0f}};
    EXPECT_EQ(owner.automated, opened);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 1.0f);

    host.Dispatch(vst::kEffEditClose, 0, 0, nullptr, 0.0f);
    const std::vector<std::pair<int, float>> closed = {{0, 1.0f}, {0, 0.0f}};
    EXPECT_EQ(owner.automated, closed);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 0.0f);
}

} // namespace
