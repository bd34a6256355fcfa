// The main frame and its view off-screen, on the document of a program
// without a schematic (the start picture, 200 x 100): zoom, fit screen,
// full screen and its suspension, the right-click menus, the About box and
// the title. The schematic window is a stand-in that keeps the window's
// contract with the view (focus notifications, rendering requests).
#include "shell/EXEView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/EXEApp.h"
#include "shell/EXEDoc.h"
#include "shell/MainFrame.h"
#include "shell/ShellResources.h"
#include "platform/mfc/MessageBox.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Ui.h"

namespace {

using pf::ui::test::Button;
using pf::ui::test::Driver;
using namespace pf::shell;

// Records what the view asks of it in public fields that the tests read back, and draws nothing
// itself. The field defaults matter: m_editable starts true, so reading false later shows that
// SetEditable(false) was really called.
class WindowStandIn : public CSchematicWindowBase {
public:
    void AttachSynth(CSynth* engine) override { m_pEngine = engine; }
    void SetEditable(bool editable) override { m_editable = editable; }
    void PlaceComponentWindows() override { ++m_placed; }
    void RedrawAll() override { ++m_redraws; }
    bool NeedsBackgroundErase() override { return true; }
    bool IsAlternateLinkColour() const override { return false; }
    void GetSelectionRect(Gdiplus::Rect& rect, bool) override { rect = Gdiplus::Rect(); }
    void RepaintRect(const Gdiplus::Rect&) override {}
    // The base class handles the focus change first, so the notification goes out once that
    // handling is done. OnKillFocus keeps the same order.
    void OnSetFocus(CWnd* oldWnd) override
    {
        CWnd::OnSetFocus(oldWnd);
        Notify(kNotifyGainedFocus);
    }
    void OnKillFocus(CWnd* newWnd) override
    {
        CWnd::OnKillFocus(newWnd);
        Notify(kNotifyLostFocus);
    }
    // SendMessage returns only after the parent has handled the notification, so the record can
    // live on the stack; posting it instead would leave the parent with a dangling pointer. The
    // window must have a parent by the time its focus changes, because GetParent() is dereferenced
    // unchecked.
    void Notify(int code)
    {
        SchematicNotify record{};
        record.code = code;
        GetParent()->SendMessage(WM_NOTIFY, kSchematicWindowId, reinterpret_cast<LPARAM>(&record));
    }

    CSynth* m_pEngine = nullptr;
    bool m_editable = true;
    int m_placed = 0;
    int m_redraws = 0;
};

// Matches the factory signature that SetUp installs. Each call makes a new window and hands its
// ownership to the caller.
std::unique_ptr<CSchematicWindowBase> MakeStandIn()
{
    return std::make_unique<WindowStandIn>();
}

class EXEView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resources and the window factory are put in place before Open builds the windows, and
        // the document is initialised before it is shown. A failed ASSERT here also keeps the test
        // body from running on a half-built fixture.
        pf::MessageService::Instance().SetEchoToStderr(false);
        RegisterShellResources();
        InstallSchematicWindowFactory(MakeStandIn);
        m_app = std::make_unique<CEXEApp>();
        m_doc = std::make_unique<CEXEDoc>();
        ASSERT_TRUE(m_doc->OnNewDocument());
        ASSERT_TRUE(m_windows.Open(*m_doc));
        m_driver.Pump();
    }
    void TearDown() override
    {
        // The windows close while the document they were opened on still exists. The factory and
        // the echo setting are then put back, so that a later test does not inherit them.
        m_windows.Close();
        InstallSchematicWindowFactory(nullptr);
        pf::MessageService::Instance().SetEchoToStderr(true);
    }

    CMainFrame* Frame() { return m_windows.Frame(); }
    CEXEView* View() { return m_windows.View(); }
    CSize ViewSize()
    {
        CRect client;
        View()->GetClientRect(&client);
        return CSize(client.Width(), client.Height());
    }
    // The command is handled inside SendMessage; the pump then lets queued messages run, so
    // callers can check sizes and states straight afterwards.
    void Command(UINT id)
    {
        Frame()->SendMessage(WM_COMMAND, id, 0);
        m_driver.Pump();
    }
    // The view's full-screen state: normal, full, suspended.
    std::string State()
    {
        // Two flags give four combinations. Wanted and active is full, wanted but not active is
        // suspended, neither is normal. Active without being wanted is a state no test expects, so
        // "broken" makes the comparison fail with a telling word.
        if (View()->m_bFullScreen && View()->m_bWantFullScreen)
            return "full";
        if (!View()->m_bFullScreen && View()->m_bWantFullScreen)
            return "suspended";
        return View()->m_bFullScreen ? "broken" : "normal";
    }

    // Members are destroyed in reverse order: windows, document, application, and the driver last.
    // Keep this order, since m_windows was opened on *m_doc.
    Driver m_driver;
    std::unique_ptr<CEXEApp> m_app;
    std::unique_ptr<CEXEDoc> m_doc;
    CShellWindows m_windows;
};

TEST_F(EXEView, StartsAtTheStartPictureSizeShowingTheStartPicture)
{
    EXPECT_EQ(ViewSize(), CSize(200, 100));
    // The unchecked cast holds because SetUp installed MakeStandIn as the factory.
    auto* window = static_cast<WindowStandIn*>(View()->GetSchematicWindow());
    EXPECT_EQ(window->m_pEngine, &m_doc->GetSynth());
    EXPECT_FALSE(window->m_editable);
    EXPECT_FALSE(window->IsWindowVisible()) << "no front panel: hidden";
    EXPECT_EQ(window->m_placed, 1);
    std::unique_ptr<Gdiplus::Bitmap> shot = pf::ui::test::Screenshot(Frame());
    std::unique_ptr<Gdiplus::Bitmap> picture = MakeStartPicture();
    ASSERT_TRUE(shot);
    // Probes of the picture: its dark background and its light title.
    Gdiplus::Color shown;
    Gdiplus::Color drawn;
    // Red and blue may differ by up to 8 from a freshly made picture, which allows for small
    // rendering differences while still telling dark background from light title.
    for (const CPoint& probe : {CPoint(4, 4), CPoint(100, 96), CPoint(30, 68)}) {
        shot->GetPixel(probe.x, probe.y, &shown);
        picture->GetPixel(probe.x, probe.y, &drawn);
        EXPECT_NEAR(shown.GetR(), drawn.GetR(), 8) << probe.x << "," << probe.y;
        EXPECT_NEAR(shown.GetB(), drawn.GetB(), 8) << probe.x << "," << probe.y;
    }
    EXPECT_EQ(m_doc->GetTitle(), CString("Patchforge Built Application"));
}

TEST_F(EXEView, ZoomLevelsSizeTheClientAreaAndTheMinimiseBox)
{
    struct Case {
        UINT command;
        CSize client;
        bool minimiseBox;
    };
    // Client sizes are the 200 x 100 picture times the level, so 50% gives 100 x 50. The order
    // takes the minimise box away at the small levels and then expects it back at 200%, so both
    // directions of the style change are covered.
    const Case cases[] = {
        {kZoom50, {100, 50}, false}, {kZoom25, {50, 25}, false}, {kZoom200, {400, 200}, true},
        {kZoom100, {200, 100}, true},
    };
    for (const Case& c : cases) {
        Command(c.command);
        EXPECT_EQ(ViewSize(), c.client) << c.command;
        EXPECT_EQ((Frame()->GetStyle() & WS_MINIMIZEBOX) != 0, c.minimiseBox) << c.command;
    }
}

TEST_F(EXEView, FitScreenTwiceReturnsToTheLevel)
{
    Command(kZoom50);
    Command(kFitScreen);
    EXPECT_TRUE(Frame()->m_bFitScreen);
    // The smaller ratio wins, so the whole picture fits. With a 1280 x 1000 area the ratios are
    // 6.4 and 10, and the client becomes 1280 x 640. The casts below truncate fractions.
    const float fit = std::min(float(GetSystemMetrics(SM_CXFULLSCREEN)) / 200.0f,
                               float(GetSystemMetrics(SM_CYFULLSCREEN)) / 100.0f);
    EXPECT_EQ(ViewSize(), CSize(int(200 * fit), int(100 * fit)));
    Command(kFitScreen);
    EXPECT_FALSE(Frame()->m_bFitScreen);
    // Back to the 50% chosen before fit screen, not to the 100% the view started with.
    EXPECT_EQ(ViewSize(), CSize(100, 50));
    Command(kFitScreen);
    Command(kZoom75);
    EXPECT_FALSE(Frame()->m_bFitScreen) << "a zoom level clears fit screen";
}

TEST_F(EXEView, FitScreenFollowsFullScreenInAndOut)
{
    Command(kFitScreen);
    Command(kFullScreen);
    EXPECT_EQ(State(), "full");
    EXPECT_TRUE(Frame()->m_bFitScreen);
    EXPECT_EQ(View()->GetParent(), nullptr) << "a top-level window of its own";
    EXPECT_EQ(ViewSize(), CSize(1280, 1024));
    Command(kFullScreen);
    EXPECT_EQ(State(), "normal");
    // Leaving full screen switches fit screen off in the normal window, which returns to 200 x
    // 100, but m_bFitInFullScreen remembers it for the next time.
    EXPECT_FALSE(Frame()->m_bFitScreen);
    EXPECT_TRUE(Frame()->m_bFitInFullScreen);
    EXPECT_EQ(View()->GetParent(), Frame());
    EXPECT_EQ(ViewSize(), CSize(200, 100));
    // Sent to the view rather than the frame, and without a pump, so the flag must already be set
    // when the handler returns.
    View()->SendMessage(WM_COMMAND, kFullScreen, 0);
    EXPECT_TRUE(Frame()->m_bFitScreen) << "fit screen comes back with full screen";
}

TEST_F(EXEView, TheAboutBoxSuspendsFullScreenAndFullScreenComesBack)
{
    View()->GetSchematicWindow()->ShowWindow(SW_SHOW);
    View()->SetFocus();
    Command(kFullScreen);
    // With the focus on the schematic window, the dialog taking it away makes that window send its
    // lost-focus notification.
    View()->GetSchematicWindow()->SetFocus();
    ASSERT_EQ(State(), "full");
    std::string during;
    CString text;
    CString caption;
    // Registered before the command, because a modal dialog runs inside Command. The callback
    // samples the state while the box is open and must end the dialog, or Command would not
    // return.
    m_driver.OnNextModalDialog([&](CDialog& dialog) {
        during = State();
        dialog.GetDlgItemText(kAboutEditId, text);
        dialog.GetWindowText(caption);
        dialog.EndDialog(IDOK);
    });
    Command(kAbout);
    EXPECT_EQ(during, "suspended");
    EXPECT_EQ(text, DefaultAboutText());
    EXPECT_EQ(caption, CString("About This Application"));
    // Moving the focus back raises the gained-focus notification; full screen is expected again
    // after it.
    View()->GetSchematicWindow()->SetFocus();
    m_driver.Pump();
    EXPECT_EQ(State(), "full");
}

TEST_F(EXEView, RightClickShowsTheStdMenuOrInFullScreenTheFullOne)
{
    CRect view;
    View()->GetWindowRect(&view);
    // The choice is set up before the click, because the menu runs its own loop while the click is
    // being handled.
    m_driver.ChooseMenuItem(0);
    m_driver.Click(CPoint(view.left + 20, view.top + 20), Button::Right);
    m_driver.Pump();
    std::vector<std::string> texts;
    for (const auto& item : m_driver.LastMenu())
        texts.push_back(item.text);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "200%");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Full Screen\tF11"), texts.end());
    EXPECT_EQ(texts.back(), "E&xit");

    Command(kFullScreen);
    m_driver.ChooseMenuItem(0);
    m_driver.Click(CPoint(640, 500), Button::Right);
    m_driver.Pump();
    // Emptied so that entries of the first menu cannot satisfy the checks on the second.
    texts.clear();
    for (const auto& item : m_driver.LastMenu())
        texts.push_back(item.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Close Full Screen\tF11"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Centre"), texts.end());

    // E&xit closes the main window, which ends the program's loop. (Later
    // than a double-click after the last press.)
    m_driver.Advance(1000);
    m_driver.ChooseMenuItem(kExit);
    m_driver.Click(CPoint(640, 500), Button::Right);
    m_driver.Pump();
    // The frame object outlives its window, so the null handle can be read here. TearDown then
    // calls Close on windows that are already gone.
    EXPECT_EQ(Frame()->m_hWnd, nullptr);
}

// Both slash styles end the folder part, and the cut is at the first dot, so "alpha.beta.exe"
// gives "alpha". An empty path gets a default title.
TEST(FrameTitle, FileNameUpToItsFirstDot)
{
    EXPECT_EQ(FrameTitleOf("/opt/apps/alpha.beta"), CString("alpha"));
    EXPECT_EQ(FrameTitleOf("/opt/apps/alpha.beta.exe"), CString("alpha"));
    EXPECT_EQ(FrameTitleOf("C:\\apps\\gamma.exe"), CString("gamma"));
    EXPECT_EQ(FrameTitleOf("plain"), CString("plain"));
    EXPECT_EQ(FrameTitleOf(""), CString("Patchforge Application"));
}

// A run of a file is titled with the file's name; a program running its
// own package with the application's name its export gave it (the demos'
// "Patchforge Panel Demo", not the program file's "patchforge-panel"), else
// with the program file's name.
TEST(FrameTitle, ARunIsTitledWithItsFileOrItsApplicationNameAndSaysWhenItIsHeldBack)
{
    // A schematic loses its folder and only its last extension, so "my.synth.pfe" gives
    // "my.synth", while the leading dot of ".hidden" stays. It also outranks the application name.
    // With no schematic, the application name is used whole, dots included, as in "Bass Box 2.0";
    // failing that, the program's name is cut at its first dot.
    const struct {
        const char* program;
        const char* schematic;
        const char* appName;
        bool held;
        const char* title;
    } cases[] = {
        {"/usr/bin/patchforge", "/home/me/demo.pfe", "", false, "demo - Patchforge"},
        {"/usr/bin/patchforge", "/home/me/demo.pfe", "", true, "demo (not running) - Patchforge"},
        {"/usr/bin/patchforge", "my.synth.pfe", "", false, "my.synth - Patchforge"},
        {"/usr/bin/patchforge", "/home/me/.hidden", "", false, ".hidden - Patchforge"},
        {"/usr/bin/patchforge", "plain", "", false, "plain - Patchforge"},
        {"/usr/bin/patchforge", "/home/me/demo.pfe", "Bass Box", false, "demo - Patchforge"},
        {"/opt/apps/alpha.beta", "", "", false, "alpha"},
        {"/opt/apps/patchforge-panel", "", "Patchforge Panel Demo", false, "Patchforge Panel Demo"},
        {"/opt/apps/bass.box", "", "Bass Box 2.0", false, "Bass Box 2.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunTitleOf(c.program, c.schematic, c.appName, c.held), CString(c.title)) << c.schematic;
}

TEST(ShellResources, MenusHoldTheirPopupsAndAcceleratorsLeaveOutNewOpenAndPrint)
{
    CMenu main;
    // This test has no fixture, so it registers the resources itself. Registration therefore has
    // to tolerate being repeated within one process.
    pf::shell::RegisterShellResources();
    ASSERT_TRUE(main.LoadMenu(kMainMenuId));
    std::vector<std::string> popups;
    for (const auto& item : pf::ui::MenuItems(main.m_hMenu))
        popups.push_back(item.text);
    EXPECT_EQ(popups, (std::vector<std::string>{"MIDI &In", "MIDI &Out", "&Audio", "Zoom", "&Edit", "&Help"}));
    // Positions count from zero, so 3 is the Zoom popup in the list above. Separators count as
    // items too, so adding one changes these totals.
    EXPECT_EQ(main.GetSubMenu(3)->GetMenuItemCount(), 9);
    CMenu context;
    ASSERT_TRUE(context.LoadMenu(kContextMenuId));
    EXPECT_EQ(context.GetSubMenu(0)->GetMenuItemCount(), 17);
    EXPECT_EQ(context.GetSubMenu(1)->GetMenuItemCount(), 15);
    for (const ACCEL& row : AcceleratorRows()) {
        EXPECT_NE(row.cmd, 57600);
        EXPECT_NE(row.cmd, 57601);
        EXPECT_NE(row.cmd, 57607);
    }
}

} // namespace
