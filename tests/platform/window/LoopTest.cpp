// The GUI thread's loop: work posted from any thread, message boxes titled
// and queued, invalidation by handle.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/gdiplus/Brush.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "platform/window/Ui.h"
#include "platform/window/WindowTestSupport.h"
#include "platform/window/display/TestDriver.h"
#include "support/TestEnv.h"

namespace {

using pf::ui::test::Driver;
using pf_test::Log;
using pf_test::ProbeWnd;

class LoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::MessageService::Instance().SetEchoToStderr(false);
        pf::MessageService::Instance().ClearRecord();
    }
    void TearDown() override { pf::MessageService::Instance().SetEchoToStderr(true); }

    Driver driver;
    Log log;
};

TEST_F(LoopTest, BoxesAreTitledWithTheirCaptionTheMainWindowOrTheProgram)
{
    EXPECT_EQ(pf::ui::CurrentBackend(), pf::ui::BackendKind::Offscreen);
    EXPECT_EQ(pf::ui::CurrentBackend(), pf::ui::Initialise(false)) << "a second start keeps the back end";
    AfxMessageBox("plain");
    ProbeWnd main("M", log);
    ASSERT_TRUE(main.CreateTop(CRect(0, 0, 20, 20)));
    main.SetWindowText("alpha");
    AfxSetMainWnd(&main);
    AfxMessageBox("under the main window", MB_YESNO);
    AfxMessageBox("No driver", "ASIO Panel");
    ProbeWnd owner("O", log);
    ASSERT_TRUE(owner.CreateTop(CRect(0, 0, 20, 20)));
    owner.SetWindowText("Owner");
    owner.MessageBox("from a window");
    AfxSetMainWnd(nullptr);

    const std::vector<pf::ui::test::ShownBox>& shown = driver.ShownBoxes();
    ASSERT_EQ(shown.size(), 4u);
    const std::pair<const char*, const char*> expected[] = {{"Patchforge", "plain"},
        {"alpha", "under the main window"}, {"ASIO Panel", "No driver"}, {"Owner", "from a window"}};
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].caption, expected[i].first);
        EXPECT_EQ(shown[i].text, expected[i].second);
    }
    EXPECT_EQ(shown[1].type, UINT(MB_YESNO));
}

// A box waits for the user with the graph mutex given up (other threads
// walk the graph meanwhile), taken back after it. A box asked for while
// the GUI thread holds the audio-switch or engine mutex, which rank after
// the graph mutex and which the audio threads wait for, waits for the loop
// instead: shown once the locks are gone, as a worker's box is.
TEST_F(LoopTest, ABoxAskedForUnderTheEnginesLocksWaitsForTheLoop)
{
    using Mutex = pf::RankedRecursiveMutex;
    struct Case {
        const char* name;
        std::vector<Mutex*> held; // in the lock order
        bool shownAtOnce;
    };
    const Case cases[] = {
        {"no lock", {}, true},
        {"the graph mutex", {&pf::GraphMutex()}, true},
        {"the graph and audio-switch mutexes", {&pf::GraphMutex(), &pf::AudioSwitchMutex()}, false},
        {"the graph and engine mutexes", {&pf::GraphMutex(), &pf::EngineMutex()}, false},
        {"all three", {&pf::GraphMutex(), &pf::AudioSwitchMutex(), &pf::EngineMutex()}, false},
        {"the engine mutex", {&pf::EngineMutex()}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = driver.ShownBoxes().size();
        for (Mutex* mutex : c.held)
            mutex->lock();
        AfxMessageBox(c.name);
        const size_t atOnce = driver.ShownBoxes().size() - before;
        for (auto it = c.held.rbegin(); it != c.held.rend(); ++it)
            (*it)->unlock();
        EXPECT_EQ(atOnce, c.shownAtOnce ? 1u : 0u);
        driver.Pump();
        ASSERT_EQ(driver.ShownBoxes().size(), before + 1);
        EXPECT_EQ(driver.ShownBoxes().back().text, c.name);
    }
}

TEST(LoopThreads, PostsFromEightThreadsRunOnTheGuiThreadInTheirOrder)
{
    Driver driver;
    constexpr int kThreads = 8, kPosts = 1000;
    std::vector<std::vector<int>> received(kThreads);
    std::atomic<int> offGuiThread{0}, withoutGraphLock{0}, total{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i)
                pf::ui::PostToGuiThread([&, t, i] {
                    offGuiThread += pf::ui::IsGuiThread() ? 0 : 1;
                    withoutGraphLock += pf::GraphMutex().IsHeldByCurrentThread() ? 0 : 1;
                    received[size_t(t)].push_back(i);
                    ++total;
                });
        });
    // The GUI thread runs what arrives while the threads still post.
    while (total < kThreads * kPosts) {
        driver.Pump();
        std::this_thread::yield();
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(offGuiThread.load(), 0);
    EXPECT_EQ(withoutGraphLock.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(received[size_t(t)].size(), size_t(kPosts));
        EXPECT_TRUE(std::is_sorted(received[size_t(t)].begin(), received[size_t(t)].end())) << "thread " << t;
    }
}

TEST(LoopThreads, AWorkersBoxAnswersAtOnceAndShowsLaterOnTheGuiThread)
{
    Driver driver;
    pf::MessageService::Instance().SetEchoToStderr(false);
    std::atomic<int> answer{0};
    std::thread([&] { answer = AfxMessageBox("from a worker", MB_YESNO); }).join();
    EXPECT_EQ(answer.load(), IDNO);
    EXPECT_TRUE(driver.ShownBoxes().empty());
    driver.Pump();
    ASSERT_EQ(driver.ShownBoxes().size(), 1u);
    EXPECT_EQ(driver.ShownBoxes()[0].text, "from a worker");
    EXPECT_EQ(driver.ShownBoxes()[0].thread, std::this_thread::get_id());
    driver.Pump();
    EXPECT_EQ(driver.ShownBoxes().size(), 1u);
    pf::MessageService::Instance().SetEchoToStderr(true);
}

TEST(LoopThreads, OtherThreadsInvalidateAndPostByHandleEvenAfterTheWindowIsGone)
{
    Driver driver;
    Log log;
    auto window = std::make_unique<ProbeWnd>("W", log);
    ASSERT_TRUE(window->CreateTop(CRect(0, 0, 40, 40)));
    driver.Pump();
    const HWND hwnd = window->m_hWnd;
    const int paints = window->paints;
    std::thread([hwnd] {
        const CRect part(5, 5, 10, 10);
        InvalidateRect(hwnd, &part, TRUE);
        PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(77, 0), 0);
    }).join();
    driver.Pump();
    EXPECT_EQ(window->paints, paints + 1);
    EXPECT_EQ(window->lastPaint, CRect(5, 5, 10, 10));
    EXPECT_EQ(pf_test::Only(log, {"COMMAND"}), (Log{"W:COMMAND 77 0"}));

    window.reset();
    std::thread([hwnd] {
        InvalidateRect(hwnd, nullptr, TRUE);
        PostMessage(hwnd, WM_COMMAND, 1, 0);
    }).join();
    driver.Pump(); // nothing reaches a window that is gone
}

// The layer started headless, without the test driver: the program's
// loop as a headless run has it.
class LoopOffscreen : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(pf::ui::Initialise(true), pf::ui::BackendKind::Offscreen); }
    void TearDown() override { pf::ui::Shutdown(); }
};

// Off-screen nobody sees a window: the loop paints nothing, and what is due
// is painted when the window's pixels are read.
TEST_F(LoopOffscreen, TheLoopPaintsNothingAndAScreenshotPaintsWhatIsDue)
{
    Log log;
    ProbeWnd window("W", log);
    ASSERT_TRUE(window.CreateTop(CRect(0, 0, 30, 20)));
    window.onPaint = [](CPaintDC& dc) {
        Gdiplus::SolidBrush blue(Gdiplus::Color(255, 0, 0, 255));
        dc.GetGraphics().FillRectangle(&blue, 0, 0, 30, 20);
    };
    SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        PostQuitMessage(0);
    });
    pf::ui::RunMessageLoop();
    EXPECT_EQ(window.paints, 0);

    const std::unique_ptr<Gdiplus::Bitmap> picture = pf::ui::test::Screenshot(&window);
    EXPECT_EQ(window.paints, 1);
    ASSERT_NE(picture, nullptr);
    Gdiplus::Color pixel;
    picture->GetPixel(15, 10, &pixel);
    EXPECT_EQ(pixel.GetB(), 255);
}

// A program without a display never loads the window libraries: the layer
// loads its display module, and GTK with it, only when it opens a display.
TEST_F(LoopOffscreen, NoWindowLibraryIsLoaded)
{
    const std::string maps = pf_test::ReadFileText("/proc/self/maps");
    ASSERT_FALSE(maps.empty());
    EXPECT_EQ(maps.find("libgtk-3"), std::string::npos);
    EXPECT_EQ(maps.find("libgdk-3"), std::string::npos);
    EXPECT_EQ(maps.find("pf-window-gtk"), std::string::npos);
}

} // namespace
