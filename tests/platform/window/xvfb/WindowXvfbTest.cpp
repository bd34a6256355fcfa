// The window layer on a real X display: a private Xvfb server per test
// process, input made with xdotool and the clipboard read and written with
// xclip. Skipped only where Xvfb itself is missing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

#include "XvfbSupport.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/Pen.h"
#include "platform/mfc/MessageBox.h"
#include "platform/window/Ui.h"
#include "platform/window/WindowTestSupport.h"
#include "platform/window/controls/Controls.h"
#include "platform/window/controls/Menu.h"
#include "platform/window/dialogs/ColorDialog.h"
#include "platform/window/dialogs/Dialog.h"
#include "platform/window/dialogs/FileDialog.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/input/Clipboard.h"
#include "support/Golden.h"
#include "support/TestEnv.h"

namespace {

using pf::ui::test::ActiveModal;
using pf::ui::test::RunLoopUntil;
using pf_test::Log;
using pf_test::Only;
using pf_test::ProbeWnd;

// Answers the next modal piece whose ActiveModal() starts with a prefix by
// running xdotool with the given arguments, from a timer of the GUI thread
// (which sits in the modal loop meanwhile).
struct ModalAnswer {
    std::string prefix;
    std::vector<std::string> xdotool;
    int answered = 0;
    bool pointerGrabbed = false; // while the piece was up
};
ModalAnswer* g_answer = nullptr;

void PollModal(HWND, UINT, UINT_PTR id, DWORD)
{
    const std::string modal = ActiveModal();
    if (!g_answer || modal.empty() || modal.rfind(g_answer->prefix, 0) != 0)
        return;
    KillTimer(nullptr, id);
    ++g_answer->answered;
    g_answer->pointerGrabbed = pf::ui::test::HoldsPointerGrab();
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), g_answer->xdotool.begin(), g_answer->xdotool.end());
    EXPECT_EQ(pf_test::RunProgram(argv), 0);
}

class WindowXvfbTest : public pf_test::DisplaySuite {
protected:
    void SetUp() override
    {
        DisplaySuite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(pf_test::HaveProgram("xdotool")) << "xdotool is not installed";
        ASSERT_TRUE(pf_test::HaveProgram("xclip")) << "xclip is not installed";
        pf::MessageService::Instance().ClearRecord();
    }

    void TearDown() override { g_answer = nullptr; }

    // Shows the test's window at (100, 100), 200 x 100, with a child at
    // `child` when one is given, and waits until the display shows it and
    // gives it the keyboard.
    void ShowTop(const CRect& childRect = CRect())
    {
        ASSERT_TRUE(top.CreateTop(CRect(100, 100, 300, 200)));
        if (!childRect.IsRectEmpty()) {
            ASSERT_TRUE(child.CreateChild(&top, childRect));
        }
        ASSERT_TRUE(RunLoopUntil([&] { return pf::ui::test::HasKeyboard(&top); }));
        ASSERT_TRUE(pf::ui::test::WaitForDisplay());
    }

    static void Xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        ASSERT_EQ(pf_test::RunProgram(args), 0);
    }

    // Moves the pointer to (x, y), waits until it is there, then runs the
    // xdotool commands `then`. "mousemove --sync" waits for a motion that
    // never comes when the pointer already stands at its target, as it does
    // where an earlier test of the same process left it; a step of one pixel
    // first makes sure it moves.
    static void PointerTo(int x, int y, std::vector<std::string> then)
    {
        Xdotool({"mousemove", std::to_string(x + 1), std::to_string(y + 1)});
        std::vector<std::string> args{"mousemove", "--sync", std::to_string(x), std::to_string(y)};
        args.insert(args.end(), then.begin(), then.end());
        Xdotool(args);
    }

    void AnswerNextModal(ModalAnswer& answer)
    {
        g_answer = &answer;
        SetTimer(nullptr, 0, 20, PollModal);
    }

    static bool Logged(const Log& log, const std::string& entry)
    {
        return std::find(log.begin(), log.end(), entry) != log.end();
    }

    Log log;
    ProbeWnd top{"T", log};
    ProbeWnd child{"C", log};
};

void PaintScene(CPaintDC& dc)
{
    using namespace Gdiplus;
    Graphics& g = dc.GetGraphics();
    g.Clear(Color(255, 30, 30, 60));
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    SolidBrush orange(Color(255, 240, 140, 20));
    g.FillEllipse(&orange, 20, 15, 70, 70);
    Pen white(Color(255, 255, 255, 255), 3.0f);
    g.DrawLine(&white, 110.0f, 20.0f, 180.0f, 80.0f);
    Font font("Arial", 14.0f, FontStyleRegular, UnitPixel);
    SolidBrush yellow(Color(255, 250, 230, 90));
    g.DrawString("Patchforge", -1, &font, PointF(96.0f, 62.0f), &yellow);
}

// The display back end is a module the layer loads with the display; GTK
// comes with it, but not the OpenGL stack, which drawing cairo surfaces
// never needs; the environment is left as it was.
TEST_F(WindowXvfbTest, TheDisplayModuleAndGtkAreLoadedWithTheDisplayAndNoOpenGl)
{
    ASSERT_EQ(pf::ui::CurrentBackend(), pf::ui::BackendKind::Display);
    const std::string maps = pf_test::ReadFileText("/proc/self/maps");
    EXPECT_NE(maps.find("pf-window-gtk"), std::string::npos);
    EXPECT_NE(maps.find("libgtk-3"), std::string::npos);
    EXPECT_EQ(maps.find("libGLX"), std::string::npos);
    EXPECT_EQ(std::getenv("GDK_GL"), nullptr);
}

TEST_F(WindowXvfbTest, TheDisplayShowsWhatTheOffscreenScreenshotShows)
{
    top.onPaint = PaintScene;
    child.onPaint = [](CPaintDC& dc) { dc.GetGraphics().Clear(Gdiplus::Color(255, 40, 200, 90)); };
    ShowTop(CRect(150, 10, 190, 40));
    std::unique_ptr<Gdiplus::Bitmap> grab = pf::ui::test::GrabScreen(CRect(100, 100, 300, 200));
    std::unique_ptr<Gdiplus::Bitmap> shot = pf::ui::test::Screenshot(&top);
    ASSERT_NE(grab, nullptr);
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(pf_test::ImagesAlike(*grab, *shot, "window/xvfb_scene_vs_screenshot"));
    EXPECT_TRUE(pf_test::MatchesGoldenImage(*grab, "window/xvfb_scene"));
}

// The cardinals of a property of the window of a title; empty when none.
std::vector<unsigned long> WindowProperty(const std::string& title, const std::string& property)
{
    std::string id;
    if (pf_test::RunProgram({"xdotool", "search", "--sync", "--name", "^" + title + "$"}, &id) != 0)
        return {};
    return pf_test::WindowCardinals(id.substr(0, id.find('\n')), property);
}

std::shared_ptr<const Gdiplus::Bitmap> Square(int side, Gdiplus::ARGB colour)
{
    auto bitmap = std::make_shared<Gdiplus::Bitmap>(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            bitmap->SetPixel(x, y, Gdiplus::Color(colour));
    return bitmap;
}

// A top-level window's icons reach the window manager as _NET_WM_ICON (width,
// height, then ARGB pixels, per icon); a child keeps the icons it was given
// for when it becomes a top-level window.
TEST_F(WindowXvfbTest, WindowIconsReachTheWindowManager)
{
    ASSERT_TRUE(pf_test::HaveProgram("xprop")) << "xprop is not installed";
    ShowTop(CRect(10, 10, 60, 60));
    top.SetWindowText("Patchforge icons");
    top.SetWindowIcons({Square(16, 0xFFE02020), Square(32, 0x8020C040)});
    ASSERT_TRUE(pf::ui::test::WaitForDisplay());
    std::vector<unsigned long> icon = WindowProperty("Patchforge icons", "_NET_WM_ICON");
    ASSERT_EQ(icon.size(), 2 + 16 * 16 + 2 + 32 * 32u);
    EXPECT_EQ(icon[0], 16u);
    EXPECT_EQ(icon[1], 16u);
    EXPECT_EQ(icon[2], 0xFFE02020u);
    EXPECT_EQ(icon[2 + 256], 32u);
    EXPECT_EQ(icon[2 + 256 + 2 + 100], 0x8020C040u) << "straight alpha";
    EXPECT_EQ(top.GetWindowIcons().size(), 2u);

    child.SetWindowIcons({Square(24, 0xFF2040E0)});
    child.SetWindowText("Patchforge child icons");
    child.SetParent(CWnd::GetDesktopWindow());
    child.ShowWindow(SW_SHOW);
    ASSERT_TRUE(pf::ui::test::WaitForDisplay());
    icon = WindowProperty("Patchforge child icons", "_NET_WM_ICON");
    ASSERT_EQ(icon.size(), 2 + 24 * 24u);
    EXPECT_EQ(icon[0], 24u);
    EXPECT_EQ(icon[2], 0xFF2040E0u);
}

TEST_F(WindowXvfbTest, TheClientAreaGetsANativeWindowAndItsCaptureIsWhatTheScreenShows)
{
    top.onPaint = PaintScene;
    child.onPaint = [](CPaintDC& dc) { dc.GetGraphics().Clear(Gdiplus::Color(255, 40, 200, 90)); };
    ShowTop(CRect(150, 10, 190, 40));
    const unsigned long id = top.GetNativeWindowId();
    EXPECT_NE(id, 0u);
    EXPECT_EQ(top.GetNativeWindowId(), id) << "made once";
    EXPECT_EQ(child.GetNativeWindowId(), 0u) << "children have none";

    // The window still paints into its client area once that is a window of
    // its own.
    top.Invalidate(TRUE);
    ASSERT_TRUE(pf::ui::test::WaitForDisplay());
    std::unique_ptr<Gdiplus::Bitmap> grab = pf::ui::test::GrabScreen(CRect(100, 100, 300, 200));
    ASSERT_NE(grab, nullptr);
    Gdiplus::Bitmap capture(200, 100);
    ASSERT_TRUE(top.CaptureClientImage(capture, 0, 0, 200, 100));
    EXPECT_TRUE(pf_test::ImagesAlike(*grab, capture, "window/xvfb_capture_vs_grab"));
    EXPECT_TRUE(pf_test::MatchesGoldenImage(capture, "window/xvfb_scene"));
}

TEST_F(WindowXvfbTest, ClicksDoubleClicksAndTheWheelReachTheChildUnderThePointer)
{
    ShowTop(CRect(50, 20, 150, 80));

    PointerTo(170, 140, {"click", "1"});
    ASSERT_TRUE(RunLoopUntil([&] { return Logged(log, "C:UP 20,20 0"); }));
    EXPECT_EQ(Only(log, {"DOWN", "UP", "DBLCLK"}), (Log{"C:DOWN 20,20 1", "C:UP 20,20 0"}));

    // Away from the first click, so that the pair stands alone.
    log.clear();
    PointerTo(180, 150, {"click", "--repeat", "2", "--delay", "100", "1"});
    ASSERT_TRUE(RunLoopUntil([&] { return Only(log, {"UP"}).size() == 2; }));
    EXPECT_EQ(Only(log, {"DOWN", "UP", "DBLCLK"}),
        (Log{"C:DOWN 30,30 1", "C:UP 30,30 0", "C:DBLCLK 30,30 1", "C:UP 30,30 0"}));

    log.clear();
    Xdotool({"click", "4"});
    ASSERT_TRUE(RunLoopUntil([&] { return !Only(log, {"WHEEL"}).empty(); }));
    EXPECT_EQ(Only(log, {"WHEEL"}), (Log{"C:WHEEL 120 180,150 0"}));
}

TEST_F(WindowXvfbTest, CheckBoxesAndRadioButtonsAnswerThePointerAndShowAsOffScreen)
{
    constexpr UINT kTemplate = 123;
    constexpr int kCheck = 1005, kFirst = 1049, kSecond = 1050;
    pf::ui::RegisterDialogResource(kTemplate,
        {"Options", 120, 60,
            {{"BUTTON", "Save code", kCheck, WS_TABSTOP | BS_AUTOCHECKBOX, 8, 8, 100, 12},
                {"BUTTON", "Effect", kFirst, WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 8, 24, 100, 12},
                {"BUTTON", "Instrument", kSecond, BS_AUTORADIOBUTTON, 8, 40, 100, 12}}});
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(kTemplate));
    ASSERT_TRUE(RunLoopUntil([&] { return pf::ui::test::HasKeyboard(&dialog); }));
    ASSERT_TRUE(pf::ui::test::WaitForDisplay());
    auto clickOn = [&](int id) {
        CRect rect;
        dialog.GetDlgItem(id)->GetWindowRect(&rect);
        PointerTo(rect.CenterPoint().x, rect.CenterPoint().y, {"click", "1"});
    };
    auto checked = [&](int id) { return dialog.GetDlgItem(id)->SendMessage(BM_GETCHECK) == BST_CHECKED; };

    clickOn(kCheck);
    ASSERT_TRUE(RunLoopUntil([&] { return checked(kCheck); }));
    clickOn(kSecond);
    ASSERT_TRUE(RunLoopUntil([&] { return checked(kSecond); }));
    EXPECT_FALSE(checked(kFirst));

    ASSERT_TRUE(pf::ui::test::WaitForDisplay());
    CRect client;
    dialog.GetClientRect(&client);
    dialog.ClientToScreen(&client);
    std::unique_ptr<Gdiplus::Bitmap> grab = pf::ui::test::GrabScreen(client);
    std::unique_ptr<Gdiplus::Bitmap> shot = pf::ui::test::Screenshot(&dialog);
    ASSERT_NE(grab, nullptr);
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(
        pf_test::ImagesAlike(*grab, *shot, "window/xvfb_checks_vs_screenshot", pf_test::kTextPixelShare));
}

TEST_F(WindowXvfbTest, KeysReachTheFocusWindowWithTheirModifiersAndTabIsNotTakenAway)
{
    ShowTop(CRect(50, 20, 150, 80));
    child.SetFocus();
    bool shiftHeldAtA = false;
    child.onKeyDown = [&](UINT vk) {
        if (vk == 'A')
            shiftHeldAtA = GetKeyState(VK_SHIFT) < 0;
    };
    log.clear();
    Xdotool({"key", "shift+a"});
    ASSERT_TRUE(RunLoopUntil([&] { return Logged(log, "C:KEYUP 10 1 C02A"); }));
    EXPECT_EQ(
        Only(log, {"KEYDOWN", "CHAR"}), (Log{"C:KEYDOWN 10 1 002A", "C:KEYDOWN 41 1 001E", "C:CHAR 65"}));
    EXPECT_TRUE(shiftHeldAtA);

    log.clear();
    Xdotool({"key", "Tab"});
    ASSERT_TRUE(RunLoopUntil([&] { return Logged(log, "C:KEYUP 09 1 C00F"); }));
    EXPECT_EQ(Only(log, {"KEYDOWN"}), (Log{"C:KEYDOWN 09 1 000F"}));
    EXPECT_EQ(CWnd::GetFocus(), &child);
}

TEST_F(WindowXvfbTest, FocusLeavingMidDragReleasesTheHeldKeyAndButtonAndTheCapture)
{
    ShowTop();
    top.onLButtonDown = [&](UINT, CPoint) { top.SetCapture(); };
    PointerTo(150, 150, {"mousedown", "1"});
    ASSERT_TRUE(RunLoopUntil([&] { return Logged(log, "T:DOWN 50,50 1"); }));
    Xdotool({"keydown", "q"});
    ASSERT_TRUE(RunLoopUntil([&] { return Logged(log, "T:KEYDOWN 51 1 0010"); }));
    log.clear();
    // A box takes the keyboard; the key and the button go up while it is
    // up, so the program never sees their release.
    ModalAnswer box{"box:", {"keyup", "q", "mouseup", "1", "key", "Return"}};
    AnswerNextModal(box);
    AfxMessageBox("Interrupted");
    EXPECT_EQ(box.answered, 1);
    EXPECT_EQ(Only(log, {"KEYUP", "UP", "CAPTURECHANGED", "KILLFOCUS"}),
        (Log{"T:KEYUP 51 1 C010", "T:UP 50,50 0", "T:CAPTURECHANGED -", "T:KILLFOCUS -"}));
    EXPECT_GE(GetKeyState('Q'), 0);
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
}

TEST_F(WindowXvfbTest, MessageBoxesAnswerFromTheirButtonsAndWorkersNeverWait)
{
    ShowTop();

    ModalAnswer no{"box:", {"key", "Return"}};
    AnswerNextModal(no);
    EXPECT_EQ(AfxMessageBox("Replace it?", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(no.answered, 1);

    // The default button has the focus: one Tab moves it on to the other.
    ModalAnswer tabbed{"box:", {"key", "Tab", "Return"}};
    AnswerNextModal(tabbed);
    EXPECT_EQ(AfxMessageBox("Replace it?", MB_YESNO), IDNO);
    EXPECT_EQ(tabbed.answered, 1);

    ModalAnswer ok{"box:Error", {"key", "Escape"}};
    AnswerNextModal(ok);
    EXPECT_EQ(AfxMessageBox("Cannot open", "Error", MB_OK), IDOK);
    EXPECT_EQ(ok.answered, 1);

    // From a worker: answered at once, shown later on the GUI thread.
    std::atomic<int> workerAnswer{-1};
    std::thread([&] { workerAnswer = AfxMessageBox("from a worker", MB_OK); }).join();
    EXPECT_EQ(workerAnswer.load(), IDOK);
    ModalAnswer later{"box:", {"key", "Return"}};
    AnswerNextModal(later);
    EXPECT_TRUE(RunLoopUntil([&] { return later.answered == 1 && ActiveModal().empty(); }));
    RunLoopUntil([] { return false; }, 200); // a second box would show up meanwhile
    EXPECT_EQ(later.answered, 1);
    EXPECT_EQ(pf::MessageService::Instance().QueuedCount(), 0u);
}

// A popup menu of `count` items, "&First" (101), "&Second" (102) ...
bool MakeMenu(CMenu& menu, int count)
{
    static const char* const kTexts[] = {"&First", "&Second", "&Third"};
    if (!menu.CreatePopupMenu())
        return false;
    for (int i = 0; i < count; ++i)
        menu.AppendMenu(MF_STRING, UINT(101 + i), kTexts[i]);
    return true;
}

TEST_F(WindowXvfbTest, PopupMenusAnswerTheChosenItemAndNothingWhenDismissed)
{
    ShowTop();
    CMenu menu;
    ASSERT_TRUE(MakeMenu(menu, 3));

    ModalAnswer second{"menu", {"key", "Down", "Down", "Return"}};
    AnswerNextModal(second);
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 150, 150, &top), 102);

    ModalAnswer dismiss{"menu", {"key", "Escape"}};
    AnswerNextModal(dismiss);
    log.clear();
    EXPECT_FALSE(menu.TrackPopupMenu(TPM_LEFTALIGN, 150, 150, &top));
    RunLoopUntil([] { return false; }, 100);
    EXPECT_TRUE(Only(log, {"COMMAND"}).empty());
    EXPECT_EQ(dismiss.answered, 1);
}

// A window whose update pass fills the popup of its menu bar anew, as the
// program's Audio menu lists the devices found as it opens: `items` items
// ("Device 1" ...) where the model held one.
class FillingWnd : public ProbeWnd {
public:
    using ProbeWnd::ProbeWnd;
    void OnInitMenuPopup(CMenu* popup, UINT, BOOL) override
    {
        while (popup->GetMenuItemCount() > 0)
            popup->DeleteMenu(0, MF_BYPOSITION);
        for (int i = 0; i < items; ++i)
            popup->AppendMenu(MF_STRING, UINT(200 + i), ("Device " + std::to_string(i + 1)).c_str());
    }
    int items = 1;
};

// The screen rectangle of a shown window of this process not titled
// `except` (a popup menu); empty when there is none.
CRect OtherWindowOfThisProcess(const std::string& except)
{
    std::string ids;
    pf_test::RunProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(getpid())}, &ids);
    std::istringstream lines(ids);
    for (std::string id; std::getline(lines, id);) {
        std::string name;
        if (!id.empty())
            pf_test::RunProgram({"xdotool", "getwindowname", id}, &name);
        if (id.empty() || name == except + "\n")
            continue;
        std::string shell;
        pf_test::RunProgram({"xdotool", "getwindowgeometry", "--shell", id}, &shell);
        std::map<std::string, int> values;
        std::istringstream fields(shell);
        for (std::string field; std::getline(fields, field);)
            if (const size_t equals = field.find('='); equals != std::string::npos)
                values[field.substr(0, equals)] = std::atoi(field.c_str() + equals + 1);
        return CRect(CPoint(values["X"], values["Y"]), CSize(values["WIDTH"], values["HEIGHT"]));
    }
    return CRect();
}

// A popup of the menu bar is filled by its window's update pass before it
// opens, and opens sized to what it then holds: five items where the model
// held one open as tall the first time as the next, and far taller than
// the popup of one item. (GTK opened the popup sized for its old items, and
// a popup that grew showed one row with a scroll arrow.)
TEST_F(WindowXvfbTest, APopupOfTheMenuBarOpensFilledAndSizedToItsItems)
{
    FillingWnd frame{"F", log};
    ASSERT_TRUE(frame.CreateTop(CRect(100, 100, 400, 300), WS_OVERLAPPEDWINDOW | WS_VISIBLE));
    CMenu bar;
    ASSERT_TRUE(bar.CreateMenu());
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    popup.AppendMenu(MF_STRING, 100, "Dummy");
    bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.Detach()), "&Devices");
    ASSERT_TRUE(frame.SetMenu(&bar));
    bar.Detach();
    ASSERT_TRUE(RunLoopUntil([&] { return pf::ui::test::HasKeyboard(&frame); }));
    ASSERT_TRUE(pf::ui::test::WaitForDisplay());
    const auto open = [&](int items) {
        frame.items = items;
        Xdotool({"key", "alt+d"});
        CRect shown;
        // The Escape reaches the menu only once it holds the keyboard, which
        // GTK grabs with the pointer after it maps the popup: on a loaded
        // machine the popup shows well before.
        EXPECT_TRUE(RunLoopUntil([&] {
            return pf::ui::test::HoldsPointerGrab() && !(shown = OtherWindowOfThisProcess("F")).IsRectEmpty();
        }));
        Xdotool({"key", "Escape"});
        EXPECT_TRUE(RunLoopUntil([&] {
            return !pf::ui::test::HoldsPointerGrab() && OtherWindowOfThisProcess("F").IsRectEmpty();
        }));
        return shown;
    };
    const CRect first = open(5);
    const CRect again = open(5);
    const CRect one = open(1);
    EXPECT_EQ(first.Size(), again.Size());
    EXPECT_GT(first.Height(), 3 * one.Height()) << first.Height() << " and " << one.Height();
    frame.DestroyWindow();
}

// The capture of the layer is its own: a window holding it, with a button
// held down, holds no grab of the pointer; an open popup menu does, and
// lets go of it when it closes. The monitor under any point of the server's
// screen is all of it.
TEST_F(WindowXvfbTest, OnlyAnOpenPopupMenuGrabsThePointer)
{
    ShowTop();
    top.onLButtonDown = [&](UINT, CPoint) { top.SetCapture(); };
    PointerTo(150, 150, {"mousedown", "1"});
    ASSERT_TRUE(RunLoopUntil([&] { return Logged(log, "T:DOWN 50,50 1"); }));
    EXPECT_EQ(CWnd::GetCapture(), &top);
    EXPECT_FALSE(pf::ui::test::HoldsPointerGrab());
    Xdotool({"mouseup", "1"});
    ASSERT_TRUE(RunLoopUntil([&] { return Logged(log, "T:UP 50,50 0"); }));

    CMenu menu;
    ASSERT_TRUE(MakeMenu(menu, 3));
    ModalAnswer dismiss{"menu", {"key", "Escape"}};
    AnswerNextModal(dismiss);
    EXPECT_FALSE(menu.TrackPopupMenu(TPM_RETURNCMD, 150, 150, &top));
    EXPECT_TRUE(dismiss.pointerGrabbed);
    EXPECT_TRUE(RunLoopUntil([] { return !pf::ui::test::HoldsPointerGrab(); }));

    for (CPoint point : {CPoint(0, 0), CPoint(640, 512), CPoint(1279, 1023)}) {
        const pf::ui::MonitorArea area = pf::ui::MonitorAreaAt(point);
        EXPECT_EQ(area.monitor, CRect(0, 0, 1280, 1024));
        EXPECT_TRUE(area.monitor.PtInRect(area.workArea.TopLeft()));
    }
}

TEST_F(WindowXvfbTest, AContextMenuOpenedByARightClickStaysUpAfterTheButtonIsLetGo)
{
    ShowTop();
    CMenu menu;
    ASSERT_TRUE(MakeMenu(menu, 2));
    UINT chosen = 0;
    top.onRButtonDown = [&](UINT, CPoint p) {
        top.ClientToScreen(&p);
        chosen = UINT(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, p.x, p.y, &top));
    };
    // The release comes while the menu opens; the menu is still up for the
    // keys that follow.
    ModalAnswer second{"menu", {"key", "Down", "Down", "Return"}};
    AnswerNextModal(second);
    PointerTo(150, 150, {"click", "3"});
    ASSERT_TRUE(RunLoopUntil([&] { return Logged(log, "T:RDOWN 50,50 2"); }));
    EXPECT_EQ(second.answered, 1);
    EXPECT_EQ(chosen, 102u);
}

// Posts the program's quit from a timer once a modal piece whose
// ActiveModal() starts with the prefix is up.
std::string g_quitPrefix;
int g_quitsPosted = 0;

void QuitWhenModalUp(HWND, UINT, UINT_PTR id, DWORD)
{
    const std::string modal = ActiveModal();
    if (modal.empty() || modal.rfind(g_quitPrefix, 0) != 0)
        return;
    KillTimer(nullptr, id);
    ++g_quitsPosted;
    PostQuitMessage(7);
}

TEST_F(WindowXvfbTest, AQuitEndsThePopupMenuBoxOrChooserThatIsUpAndStillEndsTheLoop)
{
    ShowTop();
    CMenu menu;
    ASSERT_TRUE(MakeMenu(menu, 1));
    pf::MessageService::Instance().SetHeadlessAnswer(IDNO);
    CFileDialog chooser(TRUE, "pfe", nullptr, OFN_HIDEREADONLY, "Schematic (*.pfe)|*.pfe||", &top);
    struct Case {
        std::string prefix;
        std::function<int()> run;
        int expected;
    };
    const std::vector<Case> cases = {
        {"menu", [&] { return int(menu.TrackPopupMenu(TPM_RETURNCMD, 150, 150, &top)); }, 0},
        {"box:", [] { return AfxMessageBox("Replace it?", MB_YESNO | MB_DEFBUTTON1); }, IDNO},
        {"box:", [] { return AfxMessageBox("Stop here?", MB_OKCANCEL); }, IDCANCEL},
        {"file:", [&] { return int(chooser.DoModal()); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        g_quitPrefix = c.prefix;
        g_quitsPosted = 0;
        SetTimer(nullptr, 0, 20, QuitWhenModalUp);
        EXPECT_EQ(c.run(), c.expected);
        EXPECT_EQ(g_quitsPosted, 1);
        EXPECT_EQ(ActiveModal(), "");
        // The quit stands for the loop the piece was opened from.
        EXPECT_EQ(pf::ui::RunMessageLoop(), 7);
    }
}

// Once a modal piece is up, a worker sends the process a signal whose
// handler stops the run: the display's loop waits with no timer left, so
// only the stop's own wake-up can end the piece.
std::string g_stopPrefix;
std::atomic<int> g_stopsSent{0};

void StopBySignal(int)
{
    pf::ui::RequestStop();
}

void SignalWhenModalUp(HWND, UINT, UINT_PTR id, DWORD)
{
    const std::string modal = ActiveModal();
    if (modal.empty() || modal.rfind(g_stopPrefix, 0) != 0)
        return;
    KillTimer(nullptr, id);
    std::thread([] {
        ++g_stopsSent;
        ::kill(::getpid(), SIGUSR1);
    }).detach();
}

// A stop of the run ends the piece that is up as Cancel or Escape would,
// and the loop; a piece opened after the stop (a stop that came while it
// was being created) ends at once.
TEST_F(WindowXvfbTest, AStopBySignalEndsThePieceThatIsUpAndEveryPieceOpenedAfterIt)
{
    ShowTop();
    CMenu menu;
    ASSERT_TRUE(MakeMenu(menu, 1));
    pf::MessageService::Instance().SetHeadlessAnswer(IDNO);
    CFileDialog chooser(TRUE, "pfe", nullptr, OFN_HIDEREADONLY, "Schematic (*.pfe)|*.pfe||", &top);
    CColorDialog colour(RGB(1, 2, 3), CC_FULLOPEN | CC_RGBINIT, &top);
    struct Case {
        std::string prefix;
        std::function<int()> run;
        int expected;
    };
    const std::vector<Case> cases = {
        {"menu", [&] { return int(menu.TrackPopupMenu(TPM_RETURNCMD, 150, 150, &top)); }, 0},
        {"box:", [] { return AfxMessageBox("Stop here?", MB_OKCANCEL); }, IDCANCEL},
        {"box:", [] { return AfxMessageBox("Playing silently", MB_OK); }, IDOK},
        {"file:", [&] { return int(chooser.DoModal()); }, IDCANCEL},
        {"colour:", [&] { return int(colour.DoModal()); }, IDCANCEL},
    };
    struct sigaction stop { };
    stop.sa_handler = StopBySignal;
    struct sigaction saved { };
    ASSERT_EQ(::sigaction(SIGUSR1, &stop, &saved), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        g_stopPrefix = c.prefix;
        g_stopsSent = 0;
        SetTimer(nullptr, 0, 20, SignalWhenModalUp);
        EXPECT_EQ(c.run(), c.expected);
        EXPECT_EQ(g_stopsSent, 1);
        EXPECT_EQ(ActiveModal(), "");
        EXPECT_TRUE(pf::ui::StopRequested());
        // The stop stands: the same piece again, and the loop, end at once.
        EXPECT_EQ(c.run(), c.expected);
        pf::ui::RunMessageLoop();
        pf::ui::test::ClearStopRequest();
    }
    ::sigaction(SIGUSR1, &saved, nullptr);
}

TEST_F(WindowXvfbTest, AFileChooserClosedWithEscapeAnswersCancel)
{
    ShowTop();
    ModalAnswer escape{"file:", {"key", "Escape"}};
    AnswerNextModal(escape);
    CFileDialog chooser(TRUE, "pfe", nullptr, OFN_HIDEREADONLY, "Schematic (*.pfe)|*.pfe||", &top);
    EXPECT_EQ(chooser.DoModal(), IDCANCEL);
    EXPECT_EQ(escape.answered, 1);
}

// Return takes the colour the chooser shows, which is the one it started
// at; Escape cancels.
TEST_F(WindowXvfbTest, TheColourChooserTakesItsColourWithReturn)
{
    ShowTop();
    CColorDialog chooser(RGB(0x33, 0x66, 0x99), CC_FULLOPEN | CC_RGBINIT, &top);
    ModalAnswer enter{"colour:", {"key", "Return"}};
    AnswerNextModal(enter);
    EXPECT_EQ(chooser.DoModal(), IDOK);
    EXPECT_EQ(enter.answered, 1);
    EXPECT_EQ(chooser.GetColor(), RGB(0x33, 0x66, 0x99));

    ModalAnswer escape{"colour:", {"key", "Escape"}};
    AnswerNextModal(escape);
    EXPECT_EQ(chooser.DoModal(), IDCANCEL);
    EXPECT_EQ(escape.answered, 1);
}

TEST_F(WindowXvfbTest, TheClipboardIsTheDisplaysClipboard)
{
    ShowTop();
    pf::SetClipboardText("Gr\xC3\xBC\xC3\x9F"
                         "e");
    pf_test::Program paste;
    ASSERT_TRUE(paste.Start({"xclip", "-o", "-selection", "clipboard"}));
    ASSERT_TRUE(RunLoopUntil([&] { return paste.Poll(); }));
    EXPECT_EQ(paste.Out(),
        "Gr\xC3\xBC\xC3\x9F"
        "e");

    // xclip stays in the foreground serving "xyz" until the test ends; it
    // owns the clipboard a moment after it starts.
    pf_test::Program copy;
    ASSERT_TRUE(copy.Start({"xclip", "-i", "-quiet", "-selection", "clipboard"}, "xyz"));
    EXPECT_TRUE(RunLoopUntil([] { return pf::GetClipboardText() == "xyz"; }));
}

bool SocketExists(int display)
{
    struct stat info { };
    return ::stat(("/tmp/.X11-unix/X" + std::to_string(display)).c_str(), &info) == 0
        || ::stat(("/tmp/.X" + std::to_string(display) + "-lock").c_str(), &info) == 0;
}

TEST_F(WindowXvfbTest, NumbersStayInTheCLocaleAndADeadDisplayFallsBackOffscreen)
{
    pf_test::Program german;
    ASSERT_TRUE(german.Start({"/proc/self/exe", "--child", "report-start"}, "",
        {"LANG=de_DE.UTF-8", "LC_ALL=", "LC_NUMERIC=", "DISPLAY=" + s_display.Display()}));
    ASSERT_TRUE(german.Wait());
    EXPECT_EQ(german.Out(), "display 1.5\n");

    int dead = 97;
    while (SocketExists(dead))
        ++dead;
    pf_test::Program offscreen;
    ASSERT_TRUE(offscreen.Start(
        {"/proc/self/exe", "--child", "report-start"}, "", {"DISPLAY=:" + std::to_string(dead)}));
    ASSERT_TRUE(offscreen.Wait());
    EXPECT_EQ(offscreen.Out(), "offscreen 1.5\n");
    EXPECT_EQ(std::count(offscreen.Err().begin(), offscreen.Err().end(), '\n'), 1) << offscreen.Err();
    EXPECT_NE(offscreen.Err().find("cannot open display"), std::string::npos) << offscreen.Err();
}

// A display opened on first use: Initialise answers the display without
// opening it, and the first question about the back end opens it; a dead
// one falls back then, with the one line.
TEST_F(WindowXvfbTest, ADisplayOpenedOnFirstUseOpensWhenAskedFor)
{
    int dead = 97;
    while (SocketExists(dead))
        ++dead;
    const struct {
        std::string display;
        std::string out;
        int errLines;
    } rows[] = {
        {s_display.Display(), "display display 1.5\n", 0},
        {":" + std::to_string(dead), "display offscreen 1.5\n", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.display);
        pf_test::Program child;
        ASSERT_TRUE(
            child.Start({"/proc/self/exe", "--child", "report-first-use"}, "", {"DISPLAY=" + row.display}));
        ASSERT_TRUE(child.Wait());
        EXPECT_EQ(child.Out(), row.out);
        EXPECT_EQ(std::count(child.Err().begin(), child.Err().end(), '\n'), row.errLines) << child.Err();
    }
}

} // namespace
