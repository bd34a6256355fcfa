// The patchforge program on a real X display: a private Xvfb server per test
// process, the program started with DISPLAY set and its window found with
// xdotool. Input goes in through xdotool; what the screen shows is read
// back from the server's root window through the window layer, started in
// this process on the same display.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "JackListening.h"
#include "platform/audio/JackTestServer.h"
#include "components/data/DataComponents.h"
#include "components/data/values/StringValue.h"
#include "components/gui/GuiComponents.h"
#include "components/gui/ModuleGui.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "files/DocumentHeader.h"
#include "shell/CommandLine.h"
#include "shell/ProgramIcon.h"
#include "engine/Synth.h"
#include "platform/gdiplus/Image.h"
#include "platform/win32/Locks.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Ui.h"
#include "platform/window/xvfb/XvfbSupport.h"
#include "support/AudioChecks.h"
#include "symbols/BuiltinSymbols.h"
#include "support/CoreWorld.h"
#include "support/EndlessSchematic.h"
#include "support/Golden.h"
#include "platform/gdiplus/ImageCodecs.h"
#include "support/ProgramRun.h"
#include "support/TestEnv.h"

namespace {

using pf_test::PollUntil;

using pf_test::Program;

// Generous bounds for a loaded machine: nothing here is timed, a wait only
// gives up after these.
constexpr int kStartMs = 60000;
constexpr int kShowMs = 30000;
constexpr int kEndMs = 60000;

constexpr const char* kAboutTitle = "About This Application";

// The start picture's size; the client area shows it whole.
constexpr int kClientWidth = 200;
constexpr int kClientHeight = 100;

// A top-level window of the display as xdotool reports it.
struct WindowGeometry {
    std::string id;
    CRect screen;
};

std::unique_ptr<Gdiplus::Bitmap> LoadPng(const std::string& path)
{
    const std::vector<uint8_t> bytes = pf_test::ReadFileBytes(path);
    if (bytes.empty())
        return nullptr;
    return std::make_unique<Gdiplus::Bitmap>(std::vector<BYTE>(bytes.begin(), bytes.end()));
}

bool SamePixels(const Gdiplus::Bitmap& a, const Gdiplus::Bitmap& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return false;
    for (INT y = 0; y < INT(a.GetHeight()); ++y)
        for (INT x = 0; x < INT(a.GetWidth()); ++x) {
            Gdiplus::Color ca, cb;
            a.GetPixel(x, y, &ca);
            b.GetPixel(x, y, &cb);
            if (ca.GetValue() != cb.GetValue())
                return false;
        }
    return true;
}

class PatchforgeXvfb : public pf_test::DisplaySuite {
protected:
    void SetUp() override
    {
        DisplaySuite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!pf_test::HaveProgram("xdotool"))
            GTEST_SKIP() << "xdotool is not installed";
        m_dir = pf_test::ScratchDir("patchforge-xvfb");
    }

    static std::string Xdotool(std::vector<std::string> args, int boundMs = kShowMs)
    {
        args.insert(args.begin(), "xdotool");
        std::string out;
        const int status = pf_test::RunProgram(args, &out, boundMs);
        return status == 0 ? out : std::string();
    }

    // The visible top-level windows of a process, as xdotool lists them.
    static std::vector<std::string> WindowsOf(int pid)
    {
        std::istringstream lines(Xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)}));
        std::vector<std::string> ids;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                ids.push_back(line);
        return ids;
    }

    static WindowGeometry GeometryOf(const std::string& id)
    {
        std::map<std::string, int> values;
        std::istringstream lines(Xdotool({"getwindowgeometry", "--shell", id}));
        for (std::string line; std::getline(lines, line);) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos && line.substr(0, equals) != "WINDOW")
                values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
        }
        const int x = values["X"], y = values["Y"];
        return {id, CRect(x, y, x + values["WIDTH"], y + values["HEIGHT"])};
    }

    // Starts the program and waits until its main window is up; env as
    // Program::Start takes it.
    void Launch(std::vector<std::string> args, const std::vector<std::string>& env = {})
    {
        ASSERT_TRUE(Start(std::move(args), env));
        ASSERT_FALSE(m_main.id.empty()) << "no window; the program said: " << m_program->Err();
        ASSERT_FALSE(m_main.screen.IsRectEmpty());
    }

    // Starts the program and waits until its main window is placed on the
    // screen (m_main) or the program has ended: a run of a few seconds may
    // end first on a busy machine, which a caller that retries with more
    // time takes as its answer.
    bool Start(std::vector<std::string> args, const std::vector<std::string>& env = {})
    {
        args.insert(args.begin(), PF_PATCHFORGE);
        m_program = std::make_unique<Program>();
        m_main = WindowGeometry();
        if (!m_program->Start(args, std::string(), env))
            return false;
        return PollUntil(
            [&] {
                const std::vector<std::string> ids = WindowsOf(m_program->Pid());
                m_main = ids.empty() ? WindowGeometry() : GeometryOf(ids.front());
                return !m_main.screen.IsRectEmpty() || m_program->Poll();
            },
            kStartMs);
    }

    // The client area on the screen: the main window's bottom part, under
    // its menu bar, where the window is now.
    CRect ClientOnScreen(int width, int height) const
    {
        const CRect window = GeometryOf(m_main.id).screen;
        return CRect(window.left, window.bottom - height, window.left + width, window.bottom);
    }

    // Grabs the area until two grabs in a row are alike and `ready` accepts
    // the picture: what the display shows once drawing has settled.
    static std::unique_ptr<Gdiplus::Bitmap> SettledGrab(
        const std::function<CRect()>& area, const std::function<bool()>& ready = [] { return true; })
    {
        std::unique_ptr<Gdiplus::Bitmap> last;
        std::unique_ptr<Gdiplus::Bitmap> settled;
        PollUntil(
            [&] {
                if (!ready())
                    return false;
                std::unique_ptr<Gdiplus::Bitmap> grab = pf::ui::test::GrabScreen(area());
                if (grab && last && SamePixels(*grab, *last)) {
                    settled = std::move(grab);
                    return true;
                }
                last = std::move(grab);
                return false;
            },
            kShowMs);
        return settled;
    }

    // The area, once drawing has settled, matches the golden image. Drawing
    // may pause and go on on a loaded machine: the area is read again until
    // it matches or the bound passed.
    static ::testing::AssertionResult ScreenShows(
        const std::function<CRect()>& area, const std::string& golden, double pixelShare)
    {
        ::testing::AssertionResult result = ::testing::AssertionFailure() << "the screen could not be read";
        PollUntil(
            [&] {
                std::unique_ptr<Gdiplus::Bitmap> grab = SettledGrab(area);
                if (grab)
                    result = pf_test::MatchesGoldenImage(*grab, golden, pixelShare);
                return bool(result);
            },
            kShowMs);
        return result;
    }

    // Right-clicks the client area (of the given height) at a point of it;
    // the popup opens there.
    void RightClickClient(CPoint client, int clientHeight = kClientHeight)
    {
        const CRect window = GeometryOf(m_main.id).screen;
        const CPoint screen(window.left + client.x, window.bottom - clientHeight + client.y);
        // No --sync: it would wait for ever where the pointer is already.
        EXPECT_EQ(pf_test::RunProgram({"xdotool", "mousemove", std::to_string(screen.x),
                      std::to_string(screen.y), "click", "3"}),
            0);
    }

    // Waits for a window of the program besides the main one (a popup menu,
    // a dialog) and answers the largest on the screen; the menu's grab
    // window lies outside it.
    WindowGeometry WaitForSecondWindow()
    {
        WindowGeometry found;
        PollUntil(
            [&] {
                found = SecondWindow();
                return !found.id.empty() || m_program->Poll();
            },
            kShowMs);
        return found;
    }

    // Waits until no window of the program but the main one is on the
    // screen; whether none is.
    bool WaitUntilSecondWindowGone()
    {
        return PollUntil([&] { return SecondWindow().id.empty() || m_program->Poll(); }, kShowMs)
            && !m_program->Poll();
    }

    // The largest window of the program besides the main one on the
    // screen, as it is now; none when there is none.
    WindowGeometry SecondWindow() const
    {
        const CRect screen(0, 0, 1280, 1024);
        WindowGeometry found;
        for (const std::string& id : WindowsOf(m_program->Pid())) {
            const WindowGeometry window = GeometryOf(id);
            CRect shown;
            if (id != m_main.id && shown.IntersectRect(window.screen, screen)
                && window.screen.Width() * window.screen.Height()
                    > found.screen.Width() * found.screen.Height())
                found = window;
        }
        return found;
    }

    static std::string NameOf(const std::string& id)
    {
        std::string name = Xdotool({"getwindowname", id});
        return name.substr(0, name.find('\n'));
    }

    // Waits for a window of the program with this title.
    WindowGeometry WaitForWindowNamed(const std::string& title)
    {
        std::string found;
        PollUntil(
            [&] {
                for (const std::string& id : WindowsOf(m_program->Pid()))
                    if (NameOf(id) == title)
                        found = id;
                return !found.empty() || m_program->Poll();
            },
            kShowMs);
        return found.empty() ? WindowGeometry() : GeometryOf(found);
    }

    // Presses keys for the program's window that has the keyboard.
    static void Keys(std::vector<std::string> keys)
    {
        keys.insert(keys.begin(), {"xdotool", "key", "--delay", "50"});
        EXPECT_EQ(pf_test::RunProgram(keys), 0);
    }

    // Opens the "Std" popup at a point of the client and waits until it is
    // up; its window.
    WindowGeometry OpenStdPopup(int clientHeight = kClientHeight)
    {
        RightClickClient(CPoint(20, 20), clientHeight);
        return WaitForSecondWindow();
    }

    bool Ended(int boundMs = kEndMs) { return m_program->Wait(boundMs); }

    // Closes the box that is up with Return and gives the keyboard back to
    // the main window, as a desktop's window manager would (Xvfb has none:
    // the focus would stay with the box's gone window).
    void CloseBox()
    {
        Keys({"Return"});
        ASSERT_TRUE(WaitUntilSecondWindowGone()) << m_program->Err();
        EXPECT_EQ(pf_test::RunProgram({"xdotool", "windowfocus", "--sync", m_main.id}), 0);
    }

    // The --seconds of the runs of a test that opens something before the
    // run ends: a signal ends it (no signal: the run's time). A run that its
    // time ends is given a short time first, so that the test does not sit
    // out a long one; when the machine is too busy to open what the test
    // opens within it, the run is made again with more.
    static std::vector<const char*> RunTimes(int signal)
    {
        return signal ? std::vector<const char*>{"600"} : std::vector<const char*>{"3", "8", "30"};
    }

    // Opens the "Std" popup, presses the keys given in it and waits for the
    // About box they open (none: the popup stays open); true when that is
    // seen open while the run still goes on.
    bool OpensAndStaysOpen(const std::vector<std::string>& keysInPopup)
    {
        if (OpenStdPopup().id.empty())
            return false;
        if (!keysInPopup.empty()) {
            Keys(keysInPopup);
            if (WaitForWindowNamed(kAboutTitle).id.empty())
                return false;
        }
        return !m_program->Poll();
    }

    std::string m_dir;
    std::unique_ptr<Program> m_program;
    WindowGeometry m_main;
};


TEST_F(PatchforgeXvfb, TheStartPictureFillsTheClientAreaOnTheScreenAndInTheScreenshot)
{
    const std::string shot = m_dir + "/start.png";
    // The run lasts until the screen has been read: a loaded machine may
    // spend a short run's time on starting and end it before the first
    // paint is seen. A signal ends it as its time would.
    Launch({"--seconds", "600", "--screenshot", shot});
    // The server's own pixels, once.
    EXPECT_TRUE(ScreenShows([&] { return ClientOnScreen(kClientWidth, kClientHeight); }, "exe/start-picture",
        pf_test::kPixelShare));
    m_program->Signal(SIGTERM);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(m_program->Status(), 0) << m_program->Err();
    std::unique_ptr<Gdiplus::Bitmap> picture = LoadPng(shot);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(pf_test::MatchesGoldenImage(*picture, "exe/start-picture"));
}

TEST_F(PatchforgeXvfb, ThePanelDemoShowsItsKnobsAndReadoutInTheScreenshot)
{
    const std::string shot = m_dir + "/panel.png";
    Program program;
    ASSERT_TRUE(program.Start({PF_PATCHFORGE, "--seconds", "3", "--screenshot", shot, PF_PANEL_SCHEMATIC}));
    // Without an audio device the program says it plays silently, in a
    // box that waits for the user: Return answers it.
    ASSERT_TRUE(PollUntil(
        [&] {
            if (program.Poll())
                return true;
            pf_test::RunProgram({"xdotool", "key", "Return"});
            return false;
        },
        kEndMs));
    EXPECT_EQ(program.Status(), 0) << program.Err();
    std::unique_ptr<Gdiplus::Bitmap> picture = LoadPng(shot);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(pf_test::MatchesGoldenImage(*picture, "exe/panel-demo", pf_test::kTextPixelShare));
}

TEST_F(PatchforgeXvfb, ARightClickShowsTheStdPopupWhoseExitEndsTheProgram)
{
    Launch({"--seconds", "600"});
    const WindowGeometry popup = OpenStdPopup();
    ASSERT_FALSE(popup.id.empty()) << m_program->Err();
    // It opens where the pointer was pressed.
    EXPECT_EQ(popup.screen.TopLeft(), ClientOnScreen(kClientWidth, kClientHeight).TopLeft() + CPoint(20, 20));
    EXPECT_TRUE(
        ScreenShows([&] { return GeometryOf(popup.id).screen; }, "exe/std-popup", pf_test::kTextPixelShare));
    Keys({"x"});
    ASSERT_TRUE(Ended());
    EXPECT_EQ(m_program->Status(), 0) << m_program->Err();
}

TEST_F(PatchforgeXvfb, TheStdPopupsAboutOpensTheAboutBoxWithTheDefaultText)
{
    Launch({"--seconds", "600"});
    ASSERT_FALSE(OpenStdPopup().id.empty()) << m_program->Err();
    Keys({"a"});
    const WindowGeometry about = WaitForWindowNamed(kAboutTitle);
    ASSERT_FALSE(about.id.empty()) << m_program->Err();
    EXPECT_TRUE(
        ScreenShows([&] { return GeometryOf(about.id).screen; }, "exe/about-box", pf_test::kTextPixelShare));
    // Its Close button (at the template's 147, 91, 50 x 16 of 204 x 114)
    // closes it; the program runs on until told to end.
    const CPoint close(about.screen.left + about.screen.Width() * (147 + 25) / 204,
        about.screen.top + about.screen.Height() * (91 + 8) / 114);
    EXPECT_EQ(pf_test::RunProgram(
                  {"xdotool", "mousemove", std::to_string(close.x), std::to_string(close.y), "click", "1"}),
        0);
    EXPECT_TRUE(PollUntil(
        [&] {
            const std::vector<std::string> ids = WindowsOf(m_program->Pid());
            return std::find(ids.begin(), ids.end(), about.id) == ids.end();
        },
        kShowMs));
    EXPECT_FALSE(m_program->Poll());
    m_program->Signal(SIGTERM);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(m_program->Status(), 0) << m_program->Err();
}

// The keyboard starts on the box's Close button (no caret blinks in its
// read-only text): Return presses it, Escape cancels the box.
TEST_F(PatchforgeXvfb, ReturnOrEscapeClosesTheAboutBox)
{
    for (const char* key : {"Return", "Escape"}) {
        SCOPED_TRACE(key);
        Launch({"--seconds", "600"});
        ASSERT_FALSE(OpenStdPopup().id.empty()) << m_program->Err();
        Keys({"a"});
        const WindowGeometry about = WaitForWindowNamed(kAboutTitle);
        ASSERT_FALSE(about.id.empty()) << m_program->Err();
        EXPECT_EQ(pf_test::RunProgram({"xdotool", "windowfocus", "--sync", about.id, "key", key}), 0);
        EXPECT_TRUE(PollUntil(
            [&] {
                const std::vector<std::string> ids = WindowsOf(m_program->Pid());
                return std::find(ids.begin(), ids.end(), about.id) == ids.end();
            },
            kShowMs));
        EXPECT_FALSE(m_program->Poll()) << "the box closes, the program runs on";
        m_program->Signal(SIGTERM);
        ASSERT_TRUE(Ended());
        EXPECT_EQ(m_program->Status(), 0) << m_program->Err();
    }
}

TEST_F(PatchforgeXvfb, ZoomFiftyFromTheStdPopupGivesAHundredByFiftyClient)
{
    const std::string shot = m_dir + "/zoom50.png";
    Launch({"--seconds", "600", "--screenshot", shot});
    ASSERT_FALSE(OpenStdPopup().id.empty()) << m_program->Err();
    // 200 %, 150 %, 125 %, 100 %, 75 %, 50 %.
    Keys({"Down", "Down", "Down", "Down", "Down", "Down", "Return"});
    EXPECT_TRUE(
        PollUntil([&] { return GeometryOf(m_main.id).screen.Height() < m_main.screen.Height(); }, kShowMs));
    EXPECT_TRUE(ScreenShows([&] { return ClientOnScreen(kClientWidth / 2, kClientHeight / 2); },
        "exe/start-picture-50", pf_test::kPixelShare));
    m_program->Signal(SIGTERM);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(m_program->Status(), 0) << m_program->Err();
    std::unique_ptr<Gdiplus::Bitmap> picture = LoadPng(shot);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetWidth(), UINT(kClientWidth / 2));
    EXPECT_EQ(picture->GetHeight(), UINT(kClientHeight / 2));
    EXPECT_TRUE(pf_test::MatchesGoldenImage(*picture, "exe/start-picture-50"));
}

// How many pixels of the picture differ from its first one: a menu drawn
// with its items has text; a box painted in one colour has none.
int PixelsUnlikeTheFirst(const Gdiplus::Bitmap& picture)
{
    Gdiplus::Color first, pixel;
    picture.GetPixel(0, 0, &first);
    int count = 0;
    for (INT y = 0; y < INT(picture.GetHeight()); ++y)
        for (INT x = 0; x < INT(picture.GetWidth()); ++x) {
            picture.GetPixel(x, y, &pixel);
            count += pixel.GetValue() != first.GetValue() ? 1 : 0;
        }
    return count;
}

// The frame's Help popup, opened from the menu bar, paints its item: the
// grab of its window holds the text's pixels, as the right-click popup's
// does.
TEST_F(PatchforgeXvfb, TheHelpPopupOfTheMenuBarPaintsItsItem)
{
    Launch({"--seconds", "600"});
    Keys({"alt+h"});
    const WindowGeometry popup = WaitForSecondWindow();
    ASSERT_FALSE(popup.id.empty()) << m_program->Err();
    std::unique_ptr<Gdiplus::Bitmap> grab = SettledGrab([&] { return GeometryOf(popup.id).screen; });
    ASSERT_TRUE(grab);
    // "About..." in a popup some 20 pixels high: far more than a border.
    EXPECT_GT(PixelsUnlikeTheFirst(*grab), 100) << grab->GetWidth() << " x " << grab->GetHeight();
    m_program->Signal(SIGTERM);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(m_program->Status(), 0) << m_program->Err();
}

// The ports of the running JACK server, one per line, as jack_lsp lists
// them.
std::string JackPorts()
{
    std::string out;
    pf_test::RunProgram({"jack_lsp"}, &out, kShowMs);
    return out;
}

// The demo on a desktop whose JACK server runs at 48,000 Hz (the rate of
// JACK and PipeWire): its outputs are JACK ports under the program's name,
// no message box shows, and its sine sounds at 440 Hz at the server's rate,
// so the engine runs at 48,000 Hz (at 44,100 it would sound at 479 Hz);
// it connects no capture port. Choosing "Null" in the frame's Audio menu
// takes it off JACK. Its seconds are real time: a server started for it and
// two seconds recorded from the ports, enough periods to measure the pitch
// against samples a loaded machine may drop.
TEST_F(PatchforgeXvfb, TheDemoPlaysThroughAJackServerAt48000UntilTheAudioMenuChoosesNull)
{
    PF_SKIP_WITHOUT_JACKD();
    pf_test::JackTestServer server(48000);
    ASSERT_TRUE(server.Answers()) << server.Log();
    Launch({"--seconds", "600", PF_DEMO_SCHEMATIC});
    std::string ports;
    EXPECT_TRUE(PollUntil(
        [&] {
            ports = JackPorts();
            return ports.find(pf_test::TestJackPort("out_1\n")) != std::string::npos
                && ports.find(pf_test::TestJackPort("out_2\n")) != std::string::npos;
        },
        kShowMs))
        << ports;
    EXPECT_EQ(WindowsOf(m_program->Pid()), std::vector<std::string>{m_main.id}) << "no message box";
    // The demo only plays: it has no input port and leaves the capture
    // ports (a desktop's microphone) unconnected.
    std::string connections;
    pf_test::RunProgram({"jack_lsp", "-c"}, &connections, kShowMs);
    EXPECT_EQ(connections.find(pf_test::TestJackPort("in_")), std::string::npos) << connections;
    EXPECT_EQ(connections.find("system:capture_1\n   "), std::string::npos) << connections;
    EXPECT_EQ(connections.find("system:capture_2\n   "), std::string::npos) << connections;

    const std::string recording = m_dir + "/jack.wav";
    std::string out;
    ASSERT_EQ(pf_test::RunProgram({"jack_rec", "-f", recording, "-d", "2", "-b", "16", pf_test::TestJackPort("out_1"),
                                   pf_test::TestJackPort("out_2")},
                  &out, kShowMs),
        0)
        << out;
    const pf_test::SineMeasure sine =
        pf_test::MeasureSine(pf_test::WaveLeftChannel(pf_test::ReadFileBytes(recording)), 48000.0, 48000);
    ASSERT_TRUE(sine.enough);
    // The recorder may drop a few samples on a loaded machine.
    EXPECT_NEAR(sine.frequency, 440.0, 5.0);

    // The Audio menu opens with the drivers; its last item is "Null".
    Keys({"alt+a"});
    ASSERT_FALSE(WaitForSecondWindow().id.empty()) << m_program->Err();
    Keys({"End", "Return"});
    EXPECT_TRUE(PollUntil([&] { return (ports = JackPorts()).find(pf_test::TestJackPort("")) == std::string::npos; }, kShowMs))
        << ports;
    EXPECT_FALSE(m_program->Poll());
    m_program->Signal(SIGTERM);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(m_program->Status(), 0) << m_program->Err();
    // What the server said names the cause of a refused connection.
    EXPECT_EQ(m_program->Err(), "") << server.Log();
}

// Which item of a menu is ticked: the menu's items are the bands of rows
// whose text (right of the tick column) stands out from the row's own
// background (white, or the highlight's colour), the tick the pixels that
// stand out in the tick column (the left 20 pixels, which no text
// reaches). The ticked item's place from the top and the count of items;
// -1 for none ticked.
struct TickedItem {
    int item = -1;
    int items = 0;
};

TickedItem FindTickedItem(const Gdiplus::Bitmap& menu)
{
    const INT width = INT(menu.GetWidth());
    const INT height = INT(menu.GetHeight());
    const auto standsOut = [&](INT x, INT y) {
        Gdiplus::Color pixel, background;
        menu.GetPixel(x, y, &pixel);
        menu.GetPixel(width - 3, y, &background);
        return pf_test::ChannelDistance(pixel.GetValue(), background.GetValue()) > 60;
    };
    TickedItem ticked;
    std::vector<std::pair<INT, INT>> bands; // the items' text, first and last row
    long tickRows = 0, tickCount = 0;
    for (INT y = 2; y + 2 < height; ++y) {
        bool text = false;
        for (INT x = 24; x + 6 < width && !text; ++x)
            text = standsOut(x, y);
        if (text && (bands.empty() || bands.back().second + 1 < y))
            bands.emplace_back(y, y);
        else if (text)
            bands.back().second = y;
        for (INT x = 2; x < 20 && x < width; ++x)
            if (standsOut(x, y)) {
                tickRows += y;
                ++tickCount;
            }
    }
    ticked.items = int(bands.size());
    if (tickCount == 0)
        return ticked;
    const INT tick = INT(tickRows / tickCount);
    for (size_t i = 0; i < bands.size(); ++i)
        if (tick >= bands[i].first - 4 && tick <= bands[i].second + 4)
            ticked.item = int(i);
    return ticked;
}

// The program on a display, with the Audio menu's tick at hand.
class AudioMenuXvfb : public PatchforgeXvfb {
protected:
    // The tick's place in the Audio menu, opened and closed again; its grab
    // is kept in the test's folder under the name.
    TickedItem TickInAudioMenu(const char* name)
    {
        Keys({"alt+a"});
        const WindowGeometry menu = WaitForSecondWindow();
        EXPECT_FALSE(menu.id.empty()) << m_program->Err();
        std::unique_ptr<Gdiplus::Bitmap> grab = SettledGrab([&] { return GeometryOf(menu.id).screen; });
        Keys({"Escape"});
        EXPECT_TRUE(WaitUntilSecondWindowGone()) << m_program->Err();
        if (!grab)
            return TickedItem();
        Gdiplus::CLSID png;
        std::vector<BYTE> bytes;
        if (Gdiplus::FindImageEncoder("image/png", &png) >= 0 && grab->Save(bytes, &png) == Gdiplus::Ok)
            pf_test::WriteFileBytes(m_dir + "/" + name + ".png", bytes.data(), bytes.size());
        return FindTickedItem(*grab);
    }
};

// A JACK server that ends under the demo on a display: one box says so in
// plain words (the server's driver cannot be opened again; this machine has
// no sound card, so the program falls back to the silent driver), and the
// Audio menu's tick moves from "JACK" to that driver, "Null", its last item.
TEST_F(AudioMenuXvfb, AJackServerThatEndsIsSaidInABoxAndTheAudioMenusTickMovesToTheFallback)
{
    PF_SKIP_WITHOUT_JACKD();
    const pf_test::NoAudioDevices noDevices;
    if (!noDevices.Hold())
        GTEST_SKIP() << "the machine has sound cards: PortAudio finds a device";
    std::optional<pf_test::JackTestServer> server;
    server.emplace();
    ASSERT_TRUE(server->Answers()) << server->Log();
    Launch({"--seconds", "600", PF_DEMO_SCHEMATIC});
    std::string ports;
    ASSERT_TRUE(PollUntil([&] { return (ports = JackPorts()).find(pf_test::TestJackPort("out_1\n")) != std::string::npos; },
                          kShowMs))
        << ports;
    const TickedItem before = TickInAudioMenu("audio-menu-before");

    server.reset();
    const WindowGeometry box = WaitForSecondWindow();
    ASSERT_FALSE(box.id.empty()) << "no box; the program said: " << m_program->Err();
    EXPECT_EQ(NameOf(box.id), NameOf(m_main.id)) << "the box carries the program's title";
    ASSERT_NO_FATAL_FAILURE(CloseBox());
    const TickedItem after = TickInAudioMenu("audio-menu-after");
    // The drivers end the menu: "JACK", then "Null" (above them the audio
    // library's devices: its JACK device while the server runs). Before,
    // "JACK" is ticked; after, the driver of the server that has gone is
    // greyed and "Null" ticked.
    EXPECT_GE(before.items, 2);
    EXPECT_EQ(before.item, before.items - 2) << "JACK is ticked; the grabs are in " << m_dir;
    EXPECT_GE(after.items, 2);
    EXPECT_EQ(after.item, after.items - 1) << "Null is ticked; the grabs are in " << m_dir;
    EXPECT_FALSE(m_program->Poll());
    m_program->Signal(SIGTERM);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(m_program->Status(), 0) << m_program->Err();
    EXPECT_EQ(m_program->Err(), "") << "the box is on the display, not on stderr";
}

// The demo switched from the JACK driver to the audio library's JACK device
// ("system", the last of the library's devices, just above the drivers
// "JACK" and "Null"), whose ports PortAudio numbers from 0. The server then
// ends under the library's stream and client: one box says so in plain
// words, the program falls back (this machine has no sound card: to the
// silent driver) and the Audio menu's tick moves to "Null", its last item;
// SIGTERM then ends the program in order with exit code 0 and nothing on
// stderr (no abort in PortAudio's shut-down of its JACK client).
TEST_F(AudioMenuXvfb, TheDemoOnTheLibrarysJackDeviceOutlivesTheServerAndExitsCleanly)
{
    PF_SKIP_WITHOUT_JACKD();
    const pf_test::NoAudioDevices noDevices;
    if (!noDevices.Hold())
        GTEST_SKIP() << "the machine has sound cards: PortAudio finds a device";
    pf_test::JackTestServer server;
    ASSERT_TRUE(server.Answers()) << server.Log();
    Launch({"--seconds", "600", PF_DEMO_SCHEMATIC});
    std::string ports;
    ASSERT_TRUE(PollUntil([&] { return (ports = JackPorts()).find(pf_test::TestJackPort("out_1\n")) != std::string::npos; },
                          kShowMs))
        << ports;
    Keys({"alt+a"});
    ASSERT_FALSE(WaitForSecondWindow().id.empty()) << m_program->Err();
    Keys({"End", "Up", "Up", "Return"});
    EXPECT_TRUE(PollUntil(
        [&] {
            ports = JackPorts();
            return ports.find(":out_0\n") != std::string::npos && ports.find(":out_2\n") == std::string::npos;
        },
        kShowMs))
        << ports;
    ASSERT_TRUE(WaitUntilSecondWindowGone()) << m_program->Err();

    server.Stop();
    const WindowGeometry box = WaitForSecondWindow();
    ASSERT_FALSE(box.id.empty()) << "no box; the program said: " << m_program->Err();
    ASSERT_NO_FATAL_FAILURE(CloseBox());
    const TickedItem after = TickInAudioMenu("audio-menu-after");
    EXPECT_GE(after.items, 2);
    EXPECT_EQ(after.item, after.items - 1) << "Null is ticked; the grab is in " << m_dir;
    EXPECT_FALSE(m_program->Poll()) << m_program->Err();
    m_program->Signal(SIGTERM);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(m_program->Status(), 0) << m_program->Err();
    EXPECT_EQ(m_program->Err(), "");
}

// The editor on a display, started on a JACK server that ends while the
// program opens its audio, at moments from before it looks for a server to
// after it plays: whatever the order, a box says what became of the audio
// (a box asked for while the engine's locks were held waits until they are
// free), the user answers it with Return, and the program ends in order at
// a signal, having printed nothing (no failed check, no abort).
TEST_F(PatchforgeXvfb, AJackServerEndingWhileTheEditorOpensItsAudioIsSaidInABox)
{
    PF_SKIP_WITHOUT_JACKD();
    const pf_test::NoAudioDevices noDevices;
    if (!noDevices.Hold())
        GTEST_SKIP() << "the machine has sound cards: PortAudio finds a device";
    if (!pf_test::HaveProgram("xprop"))
        GTEST_SKIP() << "xprop is not installed";
    // The program's box on the screen (the window of a dialog's type), if
    // one is up.
    const auto boxOfProgram = [&] {
        for (const std::string& id : WindowsOf(m_program->Pid())) {
            std::string type;
            pf_test::RunProgram({"xprop", "-id", id, "_NET_WM_WINDOW_TYPE"}, &type, kShowMs);
            if (type.find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos)
                return id;
        }
        return std::string();
    };
    for (const int ms : {0, 200, 400, 700}) {
        SCOPED_TRACE(std::to_string(ms) + " ms after the start");
        std::optional<pf_test::JackTestServer> server;
        server.emplace();
        ASSERT_TRUE(server->Answers()) << server->Log();
        m_program = std::make_unique<Program>();
        ASSERT_TRUE(m_program->Start({PF_PATCHFORGE, "--edit", "--seconds", "600", PF_PANEL_SCHEMATIC}, std::string(), {}));
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        server.reset();
        std::string box;
        ASSERT_TRUE(PollUntil([&] { return !(box = boxOfProgram()).empty() || m_program->Poll(); }, kShowMs));
        ASSERT_FALSE(box.empty()) << "no box; the program said: " << m_program->Err();
        EXPECT_EQ(pf_test::RunProgram({"xdotool", "windowfocus", "--sync", box}), 0);
        Keys({"Return"});
        EXPECT_TRUE(PollUntil([&] { return boxOfProgram() != box || m_program->Poll(); }, kShowMs));
        EXPECT_FALSE(m_program->Poll()) << m_program->Err();
        m_program->Signal(SIGTERM);
        ASSERT_TRUE(Ended());
        EXPECT_EQ(m_program->Status(), 0) << m_program->Err();
        EXPECT_EQ(pf_test::WithoutPortAudioReports(pf_test::WithoutJackDatabaseLines(m_program->Err())), "");
    }
}

// The audio menu reads the device lists again each time it opens. Opened
// again and again while the JACK server goes and comes back, and left open
// when the program is told to end, it never makes GTK complain (criticals
// end the program here) and the program ends cleanly. The first server's
// end, under the demo playing through it, is said in a box (from then on
// the demo plays through the silent driver).
TEST_F(PatchforgeXvfb, TheAudioMenuOpensAgainAndAgainWhileTheJackServerComesAndGoes)
{
    PF_SKIP_WITHOUT_JACKD();
    std::optional<pf_test::JackTestServer> server;
    server.emplace();
    ASSERT_TRUE(server->Answers()) << server->Log();
    Launch({"--seconds", "600", PF_DEMO_SCHEMATIC}, {"G_DEBUG=fatal-criticals"});
    const auto openAndClose = [&] {
        Keys({"alt+a"});
        ASSERT_FALSE(WaitForSecondWindow().id.empty()) << m_program->Err();
        Keys({"Escape"});
        ASSERT_TRUE(WaitUntilSecondWindowGone()) << m_program->Err();
    };
    for (int round = 0; round < 2; ++round) {
        ASSERT_NO_FATAL_FAILURE(openAndClose());
        server.reset();
        if (round == 0) {
            ASSERT_FALSE(WaitForSecondWindow().id.empty()) << m_program->Err();
            ASSERT_NO_FATAL_FAILURE(CloseBox());
        }
        ASSERT_NO_FATAL_FAILURE(openAndClose());
        server.emplace();
        ASSERT_TRUE(server->Answers()) << server->Log();
    }
    Keys({"alt+a"});
    ASSERT_FALSE(WaitForSecondWindow().id.empty()) << m_program->Err();
    m_program->Signal(SIGTERM);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(m_program->Status(), 0) << m_program->Err();
    EXPECT_EQ(m_program->Err(), "");
}

// The demos are programs running their own package: each window of theirs
// carries the application's name their maker gave them, as a user reads it,
// in its title and in the window manager's class (WM_CLASS), and so does
// the box that says the demo plays silently (on a machine without an audio
// device); not the program file's name ("patchforge-panel").
TEST_F(PatchforgeXvfb, TheDemoProgramsWindowsCarryTheirApplicationNames)
{
    const struct {
        const char* program;
        const char* name;
    } demos[] = {{PF_DEMO_PROGRAM, "Patchforge Demo"}, {PF_PANEL_PROGRAM, "Patchforge Panel Demo"}};
    for (const auto& demo : demos) {
        SCOPED_TRACE(demo.name);
        m_program = std::make_unique<Program>();
        ASSERT_TRUE(m_program->Start({demo.program, "--seconds", "600"}));
        // Every window shown until the main one: each is titled with the
        // name and of its class; a box is answered with Return.
        std::set<std::string> seen;
        bool main = false;
        EXPECT_TRUE(PollUntil(
            [&] {
                for (const std::string& id : WindowsOf(m_program->Pid())) {
                    if (!seen.insert(id).second)
                        continue;
                    EXPECT_EQ(NameOf(id), demo.name);
                    std::string wmClass;
                    pf_test::RunProgram({"xprop", "-id", id, "WM_CLASS"}, &wmClass);
                    EXPECT_NE(wmClass.find(std::string("\"") + demo.name + "\""), std::string::npos) << wmClass;
                    main = main || GeometryOf(id).screen.Height() > 100;
                }
                if (!main && !seen.empty())
                    pf_test::RunProgram({"xdotool", "key", "Return"});
                return main || m_program->Poll();
            },
            kStartMs))
            << m_program->Err();
        m_program->Signal(SIGTERM);
        ASSERT_TRUE(Ended());
        EXPECT_EQ(m_program->Status(), 0) << m_program->Err();
    }
}

// The Audio menu is filled before it opens and sized to its items: opened
// for the first time after a JACK server started under the running program
// (which started without one, on "Null"), it already shows the "JACK"
// driver, as it does when it opens again; before, the first opening was
// one blank row with a scroll arrow, sized for the items it had held.
TEST_F(PatchforgeXvfb, TheAudioMenuOpenedFirstAfterAJackServerStartedIsSizedToItsItems)
{
    PF_SKIP_WITHOUT_JACKD();
    // The server the test starts later; none answers yet.
    const std::string server = "pf-test-" + std::to_string(getpid());
    Launch({"--seconds", "600", PF_DEMO_SCHEMATIC}, {"JACK_DEFAULT_SERVER=" + server});
    // Without an audio device the program says it plays silently, in a
    // box that waits for the user: Return answers it.
    if (NameOf(m_main.id) != "demo - Patchforge") {
        Keys({"Return"});
        m_main = WaitForWindowNamed("demo - Patchforge");
        ASSERT_FALSE(m_main.id.empty()) << m_program->Err();
        ASSERT_TRUE(WaitUntilSecondWindowGone()) << m_program->Err();
    }
    pf_test::JackTestServer jack;
    ASSERT_TRUE(jack.Answers()) << jack.Log();
    ASSERT_EQ(jack.Name(), server);
    const auto open = [&] {
        Keys({"alt+a"});
        const WindowGeometry popup = WaitForSecondWindow();
        std::unique_ptr<Gdiplus::Bitmap> grab = SettledGrab([&] { return GeometryOf(popup.id).screen; });
        Keys({"Escape"});
        EXPECT_TRUE(WaitUntilSecondWindowGone()) << m_program->Err();
        return std::make_pair(popup, std::move(grab));
    };
    const auto [first, firstGrab] = open();
    const auto [again, againGrab] = open();
    ASSERT_FALSE(first.id.empty()) << m_program->Err();
    ASSERT_TRUE(firstGrab);
    ASSERT_TRUE(againGrab);
    EXPECT_EQ(first.screen.Size(), again.screen.Size());
    // Two rows at least, the drivers "JACK" and "Null" (a row is some 24
    // pixels high).
    EXPECT_GT(first.screen.Height(), 36) << first.screen.Width() << " x " << first.screen.Height();
    EXPECT_TRUE(SamePixels(*firstGrab, *againGrab)) << "the first opening shows what the second does";
    m_program->Signal(SIGTERM);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(m_program->Status(), 0) << m_program->Err();
}

// The front-panel demo under a JACK server at 48,000 Hz: it sounds at the
// 440 Hz its readout shows at half scale, and each knob dragged up with the
// pointer changes what the running program plays (80 pixels at zoom 8 are
// 10 squares: 540 Hz; 40 pixels 5 squares: level 0.75), with nothing saved
// or started again. Its seconds are real time: three recordings of two
// seconds each (before, after each drag) from a server started for it.
TEST_F(PatchforgeXvfb, ThePanelDemosKnobsChangeWhatItPlaysThroughAJackServerAt48000)
{
    PF_SKIP_WITHOUT_JACKD();
    pf_test::JackTestServer server(48000);
    ASSERT_TRUE(server.Answers()) << server.Log();
    Launch({"--seconds", "600", PF_PANEL_SCHEMATIC});
    // The panel's view fills the client area (26 x 18 squares at zoom 8).
    constexpr int kZoom = 8;
    const auto knob = [&](double x, double y) {
        return ClientOnScreen(26 * kZoom, 18 * kZoom).TopLeft() + CPoint(int(x * kZoom), int(y * kZoom));
    };
    const auto dragUp = [&](CPoint from, int up) {
        ASSERT_EQ(pf_test::RunProgram({"xdotool", "mousemove", "--sync", std::to_string(from.x),
                      std::to_string(from.y), "mousedown", "1", "sleep", "0.1", "mousemove", "--sync",
                      std::to_string(from.x), std::to_string(from.y - up / 2), "sleep", "0.1", "mousemove",
                      "--sync", std::to_string(from.x), std::to_string(from.y - up), "sleep", "0.1", "mouseup",
                      "1"}),
            0);
    };
    const std::string recording = m_dir + "/jack.wav";
    const auto near = [](double value, double expected, double tolerance) {
        return std::fabs(value - expected) <= tolerance;
    };
    // A sine at half scale is 9.03 dB below full scale, at 0.75 5.51.
    const pf_test::Heard before = pf_test::ListenUntil(
        recording, [&](const pf_test::Heard& heard) { return near(heard.Frequency(), 440.0, 1.0); }, kShowMs);
    EXPECT_NEAR(before.Frequency(), 440.0, 1.0) << before.Describe();
    EXPECT_NEAR(before.RmsDb(), -9.03, 0.3) << before.Describe();

    dragUp(knob(6.5, 11.5), 80);
    const pf_test::Heard higher = pf_test::ListenUntil(
        recording, [&](const pf_test::Heard& heard) { return near(heard.Frequency(), 540.0, 1.0); }, kShowMs);
    EXPECT_NEAR(higher.Frequency(), 540.0, 1.0) << higher.Describe();
    EXPECT_NEAR(higher.Frequency(1), 540.0, 1.0) << higher.Describe();
    EXPECT_NEAR(higher.RmsDb(), -9.03, 0.3) << higher.Describe();

    dragUp(knob(19.5, 11.5), 40);
    const pf_test::Heard louder = pf_test::ListenUntil(
        recording, [&](const pf_test::Heard& heard) { return near(heard.RmsDb(), -5.51, 0.3); }, kShowMs);
    EXPECT_NEAR(louder.RmsDb(), -5.51, 0.3) << louder.Describe();
    EXPECT_NEAR(louder.RmsDb(1), -5.51, 0.3) << louder.Describe();
    EXPECT_NEAR(louder.Frequency(), 540.0, 1.0) << louder.Describe();
    std::printf("panel demo at 48000 Hz through JACK: before the drags %s\nafter the frequency drag %s\n"
                "after the level drag %s\n",
        before.Describe().c_str(), higher.Describe().c_str(), louder.Describe().c_str());

    m_program->Signal(SIGTERM);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(m_program->Status(), 0) << m_program->Err();
}

// The run's end (its time out, SIGINT or SIGTERM) closes what is open
// modally and goes through the ordered shut-down: exit code 0. Its seconds
// are the runs it starts, one per box and way of ending, and the runs ended
// by their own time, which must last until the box is up.
TEST_F(PatchforgeXvfb, TheRunEndsInOrderWhileAPopupOrTheAboutBoxIsOpen)
{
    struct Case {
        const char* piece;
        std::vector<std::string> keysInPopup; // none: the popup stays open
        int signal;                           // 0: the run's time ends it
    };
    const std::vector<Case> cases = {
        {"popup", {}, 0},
        {"popup", {}, SIGTERM},
        {"About box", {"a"}, 0},
        {"About box", {"a"}, SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.piece) + (c.signal ? " and a signal" : " and the time"));
        bool seenOpen = false;
        for (const char* seconds : RunTimes(c.signal)) {
            if (seenOpen)
                break;
            ASSERT_TRUE(Start({"--seconds", seconds}));
            seenOpen = !m_main.screen.IsRectEmpty() && OpensAndStaysOpen(c.keysInPopup);
            if (!seenOpen) {
                ASSERT_TRUE(Ended());
            }
        }
        ASSERT_TRUE(seenOpen) << "ended before the " << c.piece << " was seen open: " << m_program->Err();
        if (c.signal)
            m_program->Signal(c.signal);
        ASSERT_TRUE(Ended());
        EXPECT_EQ(m_program->Status(), 0) << m_program->Err();
    }
}

// Writes the top module as a schematic file with the header given (zoom 8).
void SaveSchematic(const std::string& path, CSynth& engine, CInstCustom& top, CDocumentHeader header)
{
    header.m_headerZoom = 8.0f;
    header.m_defaultZoom = 8.0f;
    CMemFile file;
    CArchive archive(&file, CArchive::store);
    engine.m_bitmapPool.BeginSave();
    WriteSchematicStream(archive, header, engine.m_bitmapPool, top);
    engine.m_bitmapPool.EndSave();
    archive.Close();
    pf_test::WriteFileBytes(path, file.GetData(), size_t(file.GetLength()));
}

// A schematic whose After Load trigger starts /usr/bin/touch (DataBase into
// Shell Execute), written where the test says.
void WriteTouchingSchematic(const std::string& path, const std::string& marker)
{
    pf_test::CoreWorld world(pf::BuiltinSymbolBuilders(), pf::EngineServices(),
        std::vector<pf::ComponentFolderRegistration>{&pf::RegisterDataComponents});
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    CSynth engine;
    engine.SetHeld(true); // linking the trigger must not start the program here
    CInstCustom* root = engine.GetRootInstCustom();
    auto* top = new CInstCustom(&engine, root, nullptr, 10, 10);
    root->AddContentInst(top);
    auto add = [&](short typeId, int y) {
        CInstBase* inst = CreateInst(&engine, top, typeId, 2, BYTE(y));
        top->AddContentInst(inst);
        return inst;
    };
    CInstBase* database = add(351, 2);
    auto* program = dynamic_cast<CInstString*>(add(88, 8));
    auto* argument = dynamic_cast<CInstString*>(add(88, 14));
    CInstBase* shell = add(286, 20);
    ASSERT_TRUE(database && program && argument && shell);
    program->SetValue("/usr/bin/touch");
    argument->SetValue(marker.c_str());
    top->CreateLink(database, shell, 1, 2);
    top->CreateLink(program, shell, 0, 0);
    top->CreateLink(argument, shell, 0, 1);
    SaveSchematic(path, engine, *top, CDocumentHeader());
}

// On a display the program asks before anything of such a file runs:
// Escape (Cancel has the keyboard) ends it with exit 6 and nothing ran;
// Run (Tab to it, Space) runs it and is remembered, so that the next run
// of the unchanged file does not ask.
TEST_F(PatchforgeXvfb, TheTrustQuestionComesBeforeAnythingOfTheFileRuns)
{
    const std::string marker = m_dir + "/touched";
    const std::string schematic = m_dir + "/touching.pfe";
    WriteTouchingSchematic(schematic, marker);
    struct Case {
        const char* name;
        std::vector<std::string> keys; // none: no question comes
        int exit;
    };
    const Case cases[] = {
        {"Escape", {"Escape"}, 6},
        {"Run", {"Tab", "space"}, 0},
        {"remembered", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(marker.c_str());
        m_program = std::make_unique<Program>();
        // The run's time would end the question: a run that asks ends at a
        // signal once its answer is seen.
        ASSERT_TRUE(m_program->Start({PF_PATCHFORGE, schematic, "--seconds", c.keys.empty() ? "2" : "600"}));
        if (!c.keys.empty()) {
            const WindowGeometry question = WaitForWindowNamed("Patchforge");
            ASSERT_FALSE(question.id.empty()) << m_program->Err();
            EXPECT_FALSE(std::ifstream(marker).good()) << "nothing runs while the question is up";
            std::vector<std::string> keys = {"xdotool", "windowfocus", "--sync", question.id, "key", "--delay", "50"};
            keys.insert(keys.end(), c.keys.begin(), c.keys.end());
            EXPECT_EQ(pf_test::RunProgram(keys), 0);
        }
        if (c.exit == 0) {
            EXPECT_TRUE(PollUntil([&] { return std::ifstream(marker).good(); }, kShowMs));
            if (!m_program->Poll())
                m_program->Signal(SIGTERM);
        }
        ASSERT_TRUE(Ended());
        EXPECT_EQ(m_program->Status(), c.exit) << m_program->Err();
        if (c.exit != 0) {
            EXPECT_FALSE(std::ifstream(marker).good());
        }
    }
}

// On a display a screenshot onto a read-only file is asked about before
// the run starts, as a save over one is: No (the default: Return) refuses
// it with the exit code of an output that cannot be written and keeps the
// file; Yes (Tab to it, Return) replaces it, and it stays read-only.
TEST_F(PatchforgeXvfb, AScreenshotOntoAReadOnlyFileIsAskedAbout)
{
    const std::string png = m_dir + "/s.png";
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        int exit;
    };
    const Case cases[] = {
        {"No", {"Return"}, pf::kExitRenderFailed},
        {"Yes", {"Tab", "Return"}, pf::kExitDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf_test::WriteFileText(png, "earlier picture");
        ASSERT_EQ(::chmod(png.c_str(), 0444), 0);
        m_program = std::make_unique<Program>();
        ASSERT_TRUE(m_program->Start({PF_PATCHFORGE, "--seconds", "0.5", "--screenshot", png}));
        // The question is the program's first window.
        std::vector<std::string> windows;
        PollUntil(
            [&] {
                windows = WindowsOf(m_program->Pid());
                return !windows.empty() || m_program->Poll();
            },
            kStartMs);
        ASSERT_EQ(windows.size(), 1u) << m_program->Err();
        std::vector<std::string> keys
            = {"xdotool", "windowfocus", "--sync", windows[0], "key", "--delay", "50"};
        keys.insert(keys.end(), c.keys.begin(), c.keys.end());
        EXPECT_EQ(pf_test::RunProgram(keys), 0);
        ASSERT_TRUE(Ended());
        EXPECT_EQ(m_program->Status(), c.exit) << m_program->Err();
        const std::string bytes = pf_test::ReadFileText(png);
        struct stat info { };
        ASSERT_EQ(::stat(png.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0444u);
        if (c.exit == pf::kExitDone) {
            EXPECT_EQ(bytes.substr(1, 3), "PNG");
        } else {
            EXPECT_EQ(bytes, "earlier picture");
            EXPECT_NE(
                m_program->Err().find("patchforge: cannot write '" + png + "': the file is read-only\n"),
                std::string::npos)
                << m_program->Err();
        }
        ASSERT_EQ(::chmod(png.c_str(), 0644), 0);
    }
}

// Whatever box is up, the run ends through the ordered shut-down at a
// signal, and at its time: the box that says the demo plays silently (no
// JACK server, no sound card) and the trust question, which the stop ends
// as Cancel (exit 6). (The editor no longer looks for the install folder as
// it starts, so its word that the folder is missing comes at an export.)
// The shut-down takes well under a second; the bound only leaves room for a
// loaded machine, far below the run's own 600 seconds. Its seconds are the
// runs it starts, one per box and way of ending, and the runs ended by their
// own time, which must last until the box is up.
TEST_F(PatchforgeXvfb, ARunEndsAtASignalOrItsTimeWhateverBoxIsUp)
{
    const pf_test::NoAudioDevices noDevices;
    if (!noDevices.Hold())
        GTEST_SKIP() << "the machine has sound cards: PortAudio finds a device";
    const std::string touching = m_dir + "/touching.pfe";
    WriteTouchingSchematic(touching, m_dir + "/touched");
    struct Case {
        const char* box;
        std::vector<std::string> args;
        size_t windows; // shown with the box up
        int exit;
    };
    const Case boxes[] = {
        {"playing silently", {PF_DEMO_SCHEMATIC}, 1, 0},
        {"trust question", {touching}, 1, 6},
    };
    constexpr int kSignalEndMs = 5000;
    for (const Case& box : boxes)
        for (const int signal : {SIGTERM, SIGINT, 0}) {
            SCOPED_TRACE(std::string(box.box) + (signal ? " and a signal" : " and the time"));
            bool seen = false;
            for (const char* seconds : RunTimes(signal)) {
                if (seen)
                    break;
                std::vector<std::string> args = {PF_PATCHFORGE, "--seconds", seconds};
                args.insert(args.end(), box.args.begin(), box.args.end());
                m_program = std::make_unique<Program>();
                // Settings without an install folder.
                ASSERT_TRUE(m_program->Start(args, "", {"PF_MACHINE_SETTINGS=" + m_dir + "/none.reg"}));
                PollUntil(
                    [&] { return WindowsOf(m_program->Pid()).size() >= box.windows || m_program->Poll(); },
                    kStartMs);
                seen = WindowsOf(m_program->Pid()).size() >= box.windows && !m_program->Poll();
                if (!seen) {
                    ASSERT_TRUE(Ended());
                }
            }
            ASSERT_TRUE(seen) << "the box was not seen while the run went on: " << m_program->Err();
            if (signal)
                m_program->Signal(signal);
            if (!Ended(signal ? kSignalEndMs : kEndMs)) {
                ADD_FAILURE() << "the run did not end";
                continue;
            }
            EXPECT_EQ(m_program->Status(), box.exit) << m_program->Err();
        }
}

// On a display too, a run whose schematic never lets go of the GUI thread
// ends after its time and its shut-down time, as interrupted, and leaves no
// screenshot.
TEST_F(PatchforgeXvfb, ARunThatNeverLetsGoEndsInTimeOnTheDisplay)
{
    const std::string loops = m_dir + "/loops.pfe";
    {
        pf_test::CoreWorld world(pf::BuiltinSymbolBuilders(), pf::EngineServices(),
            std::vector<pf::ComponentFolderRegistration>{&pf::RegisterDataComponents, &pf::RegisterGuiComponents});
        pf_test::WriteEndlessSchematic(loops, pf_test::EndlessOn::kGuiThread);
    }
    std::string out;
    EXPECT_EQ(pf_test::RunProgram({PF_PATCHFORGE, "--seconds", "0.5", "--screenshot", m_dir + "/s.png", loops}, &out,
                  kStartMs),
        pf::kExitInterrupted)
        << out;
    EXPECT_EQ(pf_test::FolderEntries(m_dir), std::vector<std::string>{"loops.pfe"});
}

// A schematic whose top module shows a front panel of 16 x 8 squares (128 x
// 64 pixels at zoom 8) and holds a Tooltip Help fed by a String.
void WriteTooltipSchematic(const std::string& path, const char* text)
{
    pf_test::CoreWorld world(pf::BuiltinSymbolBuilders(), pf::EngineServices(),
        std::vector<pf::ComponentFolderRegistration>{
            &pf::RegisterDataComponents, &pf::RegisterGuiComponents});
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    CSynth engine;
    CInstCustom* root = engine.GetRootInstCustom();
    auto* top = new CInstCustom(&engine, root, nullptr, 10, 10);
    root->AddContentInst(top);
    auto add = [&](short typeId, int x, int y) {
        CInstBase* inst = CreateInst(&engine, top, typeId, BYTE(x), BYTE(y));
        if (inst)
            top->AddContentInst(inst);
        return inst;
    };
    auto* gui = dynamic_cast<CInstModuleGui*>(add(16, 2, 2));
    CInstBase* help = add(170, 30, 2);
    auto* string = dynamic_cast<CInstString*>(add(88, 30, 8));
    ASSERT_TRUE(gui && help && string);
    gui->SetBoxSize(20, 10);
    gui->SetViewRect(1.0f, 1.0f, 16.0f, 8.0f, true);
    string->SetValue(text);
    ASSERT_NE(top->CreateLink(string, help, 0, 0), nullptr);
    CDocumentHeader header;
    header.m_clientWidth = 128;
    header.m_clientHeight = 64;
    SaveSchematic(path, engine, *top, header);
}

// A schematic whose top module is empty: no panel (the start picture
// shows), nothing to play, nothing to ask about.
void WriteEmptySchematic(const std::string& path)
{
    pf_test::CoreWorld world(pf::BuiltinSymbolBuilders());
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    CSynth engine;
    auto* top = new CInstCustom(&engine, engine.GetRootInstCustom(), nullptr, 10, 10);
    engine.GetRootInstCustom()->AddContentInst(top);
    SaveSchematic(path, engine, *top, CDocumentHeader());
}

// The widths of the images of a window's icon (_NET_WM_ICON: width, height,
// then the pixels, per image); empty without an icon.
std::vector<unsigned long> IconWidths(const std::string& window)
{
    const std::vector<unsigned long> icon = pf_test::WindowCardinals(window, "_NET_WM_ICON");
    std::vector<unsigned long> widths;
    for (size_t at = 0; at + 2 <= icon.size(); at += 2 + icon[at] * icon[at + 1])
        widths.push_back(icon[at]);
    return widths;
}

// The program's own icon, as drawn in this process: its images' widths, and
// the pixel at the middle of the smallest (an opaque one).
constexpr unsigned long kIconWidths[] = {16, 32, 48, 256};
unsigned long IconMiddlePixel(const std::string& window)
{
    const std::vector<unsigned long> icon = pf_test::WindowCardinals(window, "_NET_WM_ICON");
    return icon.size() > 2 + 16 * 16 ? icon[2 + 8 * 16 + 8] : 0;
}

// A schematic file run on the display: its window is titled with the
// file's name, and every window of the program carries the program's icon
// (the About box too).
TEST_F(PatchforgeXvfb, AFileRunIsTitledWithItsNameAndItsWindowsCarryTheProgramsIcon)
{
    ASSERT_TRUE(pf_test::HaveProgram("xprop")) << "xprop is not installed";
    const std::string schematic = m_dir + "/quiet.tune.pfe";
    WriteEmptySchematic(schematic);
    Launch({"--seconds", "600", schematic});
    EXPECT_EQ(NameOf(m_main.id), "quiet.tune - Patchforge");
    Gdiplus::Color middle;
    DrawProgramIcon(16)->GetPixel(8, 8, &middle);
    ASSERT_EQ(middle.GetAlpha(), 255);
    const std::vector<unsigned long> widths(std::begin(kIconWidths), std::end(kIconWidths));
    EXPECT_EQ(IconWidths(m_main.id), widths);
    EXPECT_EQ(IconMiddlePixel(m_main.id), middle.GetValue());

    ASSERT_FALSE(OpenStdPopup().id.empty()) << m_program->Err();
    Keys({"a"});
    const WindowGeometry about = WaitForWindowNamed(kAboutTitle);
    ASSERT_FALSE(about.id.empty()) << m_program->Err();
    EXPECT_EQ(IconWidths(about.id), widths);
    EXPECT_EQ(IconMiddlePixel(about.id), middle.GetValue());
    m_program->Signal(SIGTERM);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(m_program->Status(), 0) << m_program->Err();
}

// "Open without running" (the trust question's middle button, Shift+Tab
// from Cancel) shows the schematic held back, and its window says so, in
// the front panel's run and in the editor alike.
TEST_F(PatchforgeXvfb, ASchematicOpenedWithoutRunningSaysSoInItsTitle)
{
    ASSERT_TRUE(pf_test::HaveProgram("xprop")) << "xprop is not installed";
    // A file of its own: one that a test before trusted is not asked about.
    const std::string marker = m_dir + "/touched-held";
    const std::string schematic = m_dir + "/held.pfe";
    WriteTouchingSchematic(schematic, marker);
    const struct {
        std::vector<std::string> arguments;
        const char* title;
    } cases[] = {
        {{schematic}, "held (not running) - Patchforge"},
        {{"--edit", schematic}, "held.pfe (not running) - Patchforge Editor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<std::string> arguments{PF_PATCHFORGE, "--seconds", "600"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        m_program = std::make_unique<Program>();
        ASSERT_TRUE(m_program->Start(arguments));
        const WindowGeometry question = WaitForWindowNamed("Patchforge");
        ASSERT_FALSE(question.id.empty()) << m_program->Err();
        EXPECT_FALSE(IconWidths(question.id).empty()) << "the question carries the icon too";
        EXPECT_EQ(pf_test::RunProgram({"xdotool", "windowfocus", "--sync", question.id, "key", "--delay", "50",
                      "shift+Tab", "space"}),
            0);
        const WindowGeometry shown = WaitForWindowNamed(c.title);
        ASSERT_FALSE(shown.id.empty()) << m_program->Err();
        EXPECT_FALSE(IconWidths(shown.id).empty());
        EXPECT_FALSE(std::ifstream(marker).good()) << "nothing of it ran";
        m_program->Signal(SIGTERM);
        ASSERT_TRUE(Ended());
        EXPECT_EQ(m_program->Status(), 0) << m_program->Err();
    }
}

class ToolTipXvfb : public PatchforgeXvfb {
protected:
    // The top-level windows of the display from the bottom of the stacking
    // order up, as xdotool names them (decimal ids); xwininfo lists them
    // from the top down.
    static std::vector<std::string> StackingOrder()
    {
        std::string out;
        pf_test::RunProgram({"xwininfo", "-root", "-children"}, &out, kShowMs);
        std::istringstream lines(out);
        std::vector<std::string> ids;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string first;
            if (words >> first && first.rfind("0x", 0) == 0)
                ids.insert(ids.begin(), std::to_string(std::stoul(first, nullptr, 16)));
        }
        return ids;
    }
};

// The pointer at rest on the exported program's panel: a second later the
// tip window is up at the pointer + (8, 24), above the main window, and the
// keyboard focus stays where it was.
TEST_F(ToolTipXvfb, APointerAtRestOnThePanelShowsTheTipAboveTheWindowWithoutTheFocus)
{
    if (!pf_test::HaveProgram("xwininfo"))
        GTEST_SKIP() << "xwininfo missing";
    const std::string schematic = m_dir + "/tip.pfe";
    WriteTooltipSchematic(schematic, "Patchforge\\nA tip from the top module");
    Launch({"--seconds", "600", schematic});
    const std::string focused = Xdotool({"getwindowfocus"});
    const CRect client = ClientOnScreen(128, 64);
    const CPoint pointer(client.left + 40, client.top + 30);
    // Moves a little apart in time, so that the toolkit delivers each: the
    // first names the tool, the last starts the wait.
    for (int step : {2, 1, 0}) {
        EXPECT_EQ(pf_test::RunProgram({"xdotool", "mousemove", std::to_string(pointer.x + step),
                      std::to_string(pointer.y + step)}),
            0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const WindowGeometry tip = WaitForSecondWindow();
    ASSERT_FALSE(tip.id.empty()) << m_program->Err();
    EXPECT_EQ(tip.screen.TopLeft(), pointer + CPoint(8, 24));
    const std::vector<std::string> stack = StackingOrder();
    const auto place
        = [&](const std::string& id) { return std::find(stack.begin(), stack.end(), id) - stack.begin(); };
    ASSERT_LT(place(m_main.id), std::ptrdiff_t(stack.size()));
    EXPECT_GT(place(tip.id), place(m_main.id)) << "above the main window";
    EXPECT_EQ(Xdotool({"getwindowfocus"}), focused) << "the tip takes no focus";
    EXPECT_FALSE(m_program->Poll());
    m_program->Signal(SIGTERM);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(m_program->Status(), 0) << m_program->Err();
}

} // namespace
