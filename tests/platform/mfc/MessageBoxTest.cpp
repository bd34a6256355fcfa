/*
 * Checks the message service behind AfxMessageBox and ReportMessage, and the route a box takes
 * through it. Without a presenter a box is recorded, printed to stderr and answered at once. With
 * one, the GUI thread's boxes are presented directly, while those from other threads, later boxes
 * and boxes at a refused moment wait in a queue until DrainQueued runs on the GUI thread. The
 * test's main thread plays the GUI thread. The service is a single shared instance, so its
 * settings are reset around each fixture test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "platform/win32/ThreadCheck.h"

namespace {

using Strings = std::vector<std::string>;

// Runs Reset on both sides of a test, since the service outlives it. The presenters and notifiers
// mostly capture locals of the test body by reference and must not stay installed after it.
class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset()
    {
        pf::MessageService& s = pf::MessageService::Instance();
        // Comes first, because taking the presenter away prints and empties what is still queued;
        // the record is cleared last.
        s.SetPresenter(nullptr);
        s.SetQueueNotifier(nullptr);
        s.SetPresentCheck(nullptr);
        s.SetHeadlessAnswer(IDNO);
        s.SetEchoToStderr(true);
        s.SetLaterCaption(std::string());
        s.ClearRecord();
    }

    pf::MessageService& service = pf::MessageService::Instance();
};

TEST_F(MessageBoxTest, HeadlessBoxesAreRecordedAndPrinted)
{
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(AfxMessageBox("first"), IDOK);
    // The record keeps the bytes as given, while stderr gets UTF-8: FC becomes C3 BC and DF
    // becomes C3 9F. The literal is split because the e would otherwise count as a hex digit of
    // the escape.
    EXPECT_EQ(AfxMessageBox("Gr\xFC\xDF" "e", MB_OK | MB_ICONERROR), IDOK);
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "first\nGr\xC3\xBC\xC3\x9F" "e\n");
    EXPECT_EQ(service.Recorded(), (Strings{"first", "Gr\xFC\xDF" "e"}));
    EXPECT_TRUE(service.IsHeadless());
    service.ClearRecord();
    EXPECT_TRUE(service.Recorded().empty());
}

TEST_F(MessageBoxTest, CaptionsAreRecordedWithTheTextAndReachThePresenter)
{
    ::testing::internal::CaptureStderr();
    AfxMessageBox("No driver", "ASIO Panel", MB_OK | MB_ICONERROR);
    AfxMessageBox("plain");
    // A caption goes in front of the text with a colon; without one the text stands alone.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ASIO Panel: No driver\nplain\n");
    std::vector<pf::MessageService::Box> boxes = service.RecordedBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "ASIO Panel");
    EXPECT_EQ(boxes[0].text, "No driver");
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(boxes[1].caption, "");
    EXPECT_EQ(service.Recorded(), (Strings{"No driver", "plain"}));

    Strings presented;
    service.SetPresenter([&](const std::string& text, UINT, const std::string& caption) {
        presented.push_back(caption + "|" + text);
        return IDOK;
    });
    AfxMessageBox("Cannot open", "Error");
    // A box from another thread is only queued, so its caption has to survive in the queue until
    // the drain presents it.
    std::thread([] { AfxMessageBox("late", "Error"); }).join();
    service.DrainQueued();
    EXPECT_EQ(presented, (Strings{"Error|Cannot open", "Error|late"}));
}

TEST_F(MessageBoxTest, HeadlessChoicesAnswerTheSettableDefault)
{
    service.SetEchoToStderr(false);
    EXPECT_EQ(AfxMessageBox("save?", MB_YESNO), IDNO);
    EXPECT_EQ(AfxMessageBox("save?", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
    // The default answer is IDNO here, which this box has no button for, so the negative choice it
    // does have is returned. In the same way IDYES becomes IDOK or IDRETRY below, and IDCANCEL
    // becomes IDNO for a plain yes/no box.
    EXPECT_EQ(AfxMessageBox("go on?", MB_OKCANCEL), IDCANCEL);
    service.SetHeadlessAnswer(IDYES);
    EXPECT_EQ(AfxMessageBox("save?", MB_YESNO), IDYES);
    EXPECT_EQ(AfxMessageBox("go on?", MB_OKCANCEL), IDOK);
    EXPECT_EQ(AfxMessageBox("retry?", MB_RETRYCANCEL), IDRETRY);
    service.SetHeadlessAnswer(IDCANCEL);
    EXPECT_EQ(AfxMessageBox("save?", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(AfxMessageBox("save?", MB_YESNO), IDNO);
    // A box with only an OK button answers IDOK whatever the default is.
    EXPECT_EQ(AfxMessageBox("note"), IDOK);
    EXPECT_EQ(service.Recorded().size(), 9u);
}

TEST_F(MessageBoxTest, ReportMessageFormatsInTheCLocale)
{
    service.SetEchoToStderr(false);
    const char* current = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the string that the pointer refers to.
    std::string saved = current ? current : "C";
    // In this locale printf writes 0.5 as "0,5", which is what makes the second report a real
    // check.
    bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    ReportMessage("CLink::LoadBin> pStart==NULL startArrayPosition=%d", 7);
    ReportMessage("CInstX::Compile> value=%g", 0.5);
    // Restored before the checks, so that neither a failure nor the early end below leaves the
    // process in the other locale.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(service.Recorded(),
              (Strings{"CLink::LoadBin> pStart==NULL startArrayPosition=7", "CInstX::Compile> value=0.5"}));
    if (!german)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed; only the plain locale was checked";
}

TEST_F(MessageBoxTest, RecordKeepsTheLatestBoxes)
{
    service.SetEchoToStderr(false);
    // Five boxes more than the record holds: 0 to 4 fall out, and "5" becomes the oldest.
    for (size_t i = 0; i < pf::MessageService::kMaxRecord + 5; ++i)
        AfxMessageBox(std::to_string(i).c_str());
    Strings record = service.Recorded();
    ASSERT_EQ(record.size(), pf::MessageService::kMaxRecord);
    EXPECT_EQ(record.front(), "5");
    EXPECT_EQ(record.back(), std::to_string(pf::MessageService::kMaxRecord + 4));
}

TEST_F(MessageBoxTest, GuiThreadBoxesAreShownAtOnce)
{
    Strings shown;
    service.SetPresenter([&](const std::string& text, UINT type, const std::string&) {
        shown.push_back(text);
        // The style word also carries icon bits, so the button type is masked out before it is
        // compared.
        return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
    });
    EXPECT_FALSE(service.IsHeadless());
    EXPECT_EQ(AfxMessageBox("delete?", MB_YESNO), IDYES);
    EXPECT_EQ(AfxMessageBox("done"), IDOK);
    EXPECT_EQ(shown, (Strings{"delete?", "done"}));
    EXPECT_EQ(service.Recorded(), shown);
}

// A report the caller does not wait for: headless it is printed at once;
// with a presenter the GUI thread goes on and the box shows, once, when the
// loop drains the queue.
TEST_F(MessageBoxTest, ALaterBoxNeverWaitsOnTheGuiThread)
{
    ::testing::internal::CaptureStderr();
    service.ShowLater("No folder");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "No folder\n");

    Strings shown;
    int wakeups = 0;
    service.SetPresenter([&](const std::string& text, UINT, const std::string&) {
        shown.push_back(text);
        return IDOK;
    });
    service.SetQueueNotifier([&] { ++wakeups; });
    service.ShowLater("No folder");
    service.ShowLater("No folder");
    EXPECT_TRUE(shown.empty());
    // The second call finds the same text already waiting, so it adds no entry and does not wake
    // the loop again.
    EXPECT_EQ(wakeups, 1);
    service.DrainQueued();
    EXPECT_EQ(shown, Strings{"No folder"});
    // The record counts requests, not showings: one headless and two with a presenter, the dropped
    // repeat included.
    EXPECT_EQ(service.Recorded(), (Strings{"No folder", "No folder", "No folder"}));
}

// A program titles its later boxes with its name: printed at once, shown
// when the loop drains them, or printed when the presenter goes before
// they were shown, they carry it; boxes asked for now do not.
TEST_F(MessageBoxTest, ALaterBoxCarriesTheLaterCaptionWhicheverWayItGoesOut)
{
    service.SetLaterCaption("Patchforge");
    ::testing::internal::CaptureStderr();
    service.ShowLater("printed at once");
    // Only ShowLater uses the later caption; this box has none of its own and is printed bare.
    AfxMessageBox("asked for now");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Patchforge: printed at once\nasked for now\n");

    std::vector<std::pair<std::string, std::string>> shown;
    service.SetPresenter([&](const std::string& text, UINT, const std::string& caption) {
        shown.emplace_back(caption, text);
        return IDOK;
    });
    service.ShowLater("shown by the loop");
    service.DrainQueued();
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{{"Patchforge", "shown by the loop"}}));
    service.ShowLater("left waiting");
    ::testing::internal::CaptureStderr();
    // Nobody is left to show the waiting box, so it is printed here, still under its caption.
    service.SetPresenter(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Patchforge: left waiting\n");
}

TEST_F(MessageBoxTest, OtherThreadsQueueWithoutWaitingAndRepeatsAreDropped)
{
    Strings shown;
    // The notifier is called on the thread that queues the box, hence the atomic. The list of
    // shown texts needs none, as the presenter runs only on the GUI thread.
    std::atomic<int> wakeups{0};
    service.SetPresenter([&](const std::string& text, UINT, const std::string&) {
        shown.push_back(text);
        return IDOK;
    });
    service.SetQueueNotifier([&] { ++wakeups; });

    std::thread audio([] {
        for (int i = 0; i < 3; ++i)
            AfxMessageBox("CInstDirectSoundOut::Compile> error: code>40000");
        // The worker cannot wait for a person, so it gets the headless answer IDNO at once,
        // although the question is still queued to be shown.
        EXPECT_EQ(AfxMessageBox("keep going?", MB_YESNO), IDNO);
        AfxMessageBox("second text");
    });
    audio.join();

    EXPECT_TRUE(shown.empty()) << "nothing is shown off the GUI thread";
    // Five calls leave three entries, since the three equal texts share one. Each new entry wakes
    // the loop once.
    EXPECT_EQ(service.QueuedCount(), 3u);
    EXPECT_EQ(wakeups.load(), 3);

    // Draining from another thread does nothing.
    std::thread([this] { service.DrainQueued(); }).join();
    EXPECT_EQ(service.QueuedCount(), 3u);

    service.DrainQueued();
    EXPECT_EQ(shown, (Strings{"CInstDirectSoundOut::Compile> error: code>40000", "keep going?", "second text"}));
    EXPECT_EQ(service.QueuedCount(), 0u);

    // Once shown, the same text may be queued again.
    std::thread([] { AfxMessageBox("second text"); }).join();
    EXPECT_EQ(service.QueuedCount(), 1u);
}

TEST_F(MessageBoxTest, AnOpenBoxNeverBlocksOtherThreads)
{
    // The promise tells the presenter that the worker's call has returned while the modal box is
    // still open.
    std::promise<void> workerDone;
    std::shared_future<void> done = workerDone.get_future().share();
    bool workerReturnedWhileBoxWasOpen = false;
    std::thread worker;
    service.SetPresenter([&](const std::string& text, UINT, const std::string&) {
        if (text == "modal") {
            worker = std::thread([&] {
                AfxMessageBox("from the audio thread");
                workerDone.set_value();
            });
            // The wait has a limit, so a service that held its lock while presenting would fail
            // this test instead of hanging it. The join is left until the box has closed for the
            // same reason.
            workerReturnedWhileBoxWasOpen = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        }
        return IDOK;
    });
    int wakeups = 0;
    service.SetQueueNotifier([&] { ++wakeups; });
    // Runs the presenter on this thread, and with it starts the worker; the join below relies on
    // that.
    AfxMessageBox("modal");
    worker.join();
    EXPECT_TRUE(workerReturnedWhileBoxWasOpen);
    // The worker's box is still waiting: closing the modal box wakes the loop but does not drain
    // the queue by itself.
    EXPECT_EQ(service.QueuedCount(), 1u);
    // Queued while a box was up: the loop is woken again once it closed.
    EXPECT_EQ(wakeups, 2);
}

TEST_F(MessageBoxTest, ATextAlreadyOnScreenIsNotShownAgain)
{
    int presented = 0;
    service.SetPresenter([&](const std::string& text, UINT, const std::string&) {
        ++presented;
        // A timer firing inside the modal loop reports the same failure,
        // and the window layer drains from that loop too.
        AfxMessageBox(text.c_str());
        // The text is on screen and also in the queue at this point. Without the check for an open
        // box, either of these two calls would enter the presenter again without end.
        service.DrainQueued();
        return IDOK;
    });
    // Puts a copy in the queue first, so that the direct box below has one to remove.
    std::thread([] { AfxMessageBox("same failure"); }).join();
    EXPECT_EQ(service.QueuedCount(), 1u);
    EXPECT_EQ(AfxMessageBox("same failure"), IDOK);
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(service.QueuedCount(), 0u) << "showing it removes the queued copy";
}

TEST_F(MessageBoxTest, RemovingThePresenterPrintsWhatWasWaiting)
{
    service.SetPresenter([](const std::string&, UINT, const std::string&) { return IDOK; });
    std::thread([] { AfxMessageBox("late news"); }).join();
    ::testing::internal::CaptureStderr();
    service.SetPresenter(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "late news\n");
    EXPECT_EQ(service.QueuedCount(), 0u);
    // With the presenter gone, the service is back to printing and answering by itself.
    EXPECT_TRUE(service.IsHeadless());
}

// A moment the presenter refuses (the GUI thread holds what no box may be
// shown under) queues the GUI thread's boxes as other threads' are: the
// asker goes on with the headless answer, and the box shows, once, when the
// loop drains the queue at a moment the presenter takes.
TEST_F(MessageBoxTest, BoxesAskedForAtAMomentThePresenterRefusesWaitForTheLoop)
{
    Strings shown;
    int wakeups = 0;
    bool refuse = true;
    service.SetPresenter([&](const std::string& text, UINT, const std::string&) {
        shown.push_back(text);
        return IDYES;
    });
    service.SetQueueNotifier([&] { ++wakeups; });
    service.SetPresentCheck([&] { return !refuse; });
    // The presenter would say IDYES; IDNO shows that the headless answer was given and the
    // presenter was not asked.
    EXPECT_EQ(AfxMessageBox("held", MB_YESNO), IDNO);
    EXPECT_EQ(AfxMessageBox("held", MB_YESNO), IDNO);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(wakeups, 1);
    EXPECT_EQ(service.QueuedCount(), 1u);
    service.DrainQueued();
    // A refused drain must keep the box in the queue, or it would be lost before the loop reaches
    // a moment that is accepted.
    EXPECT_TRUE(shown.empty()) << "drained at a moment refused too";
    refuse = false;
    service.DrainQueued();
    EXPECT_EQ(shown, Strings{"held"});
    EXPECT_EQ(AfxMessageBox("free", MB_YESNO), IDYES);
    EXPECT_EQ(shown, (Strings{"held", "free"}));
}

// While an operation gathers the boxes of its thread, they reach neither the
// screen, the record nor stderr (its own plain notice says what happened);
// nested scopes see their own, and boxes of other threads go on as ever.
TEST_F(MessageBoxTest, GatheredBoxesAreNeitherShownRecordedNorPrinted)
{
    int presented = 0;
    // The comma expression counts the call and still returns IDOK.
    service.SetPresenter([&](const std::string&, UINT, const std::string&) { return ++presented, IDOK; });
    ::testing::internal::CaptureStderr();
    {
        // Gathering lasts as long as this object lives and applies to the thread that made it.
        pf::GatheredBoxes outer;
        AfxMessageBox("detail of the layer below");
        {
            pf::GatheredBoxes inner;
            ReportMessage("%s", "a report inside");
            EXPECT_EQ(inner.Texts(), Strings{"a report inside"});
        }
        // Texts gathered by the inner scope are passed to the outer one too, in the order they
        // were asked for.
        EXPECT_EQ(outer.Texts(), (Strings{"detail of the layer below", "a report inside"}));
        // Makes the service headless, so the other thread's box is printed at once instead of
        // being queued.
        service.SetPresenter(nullptr);
        std::thread([] { AfxMessageBox("another thread's"); }).join();
    }
    // Both scopes have ended, so this box is recorded and printed as usual.
    AfxMessageBox("the notice");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "another thread's\nthe notice\n");
    // The boxes gathered while the presenter was installed did not reach it.
    EXPECT_EQ(presented, 0);
    EXPECT_EQ(service.Recorded(), (Strings{"another thread's", "the notice"}));
}

// An audio callback never asks for a box: it reports through the audio
// report ring. Debug builds stop one that does.
TEST(MessageBoxDeathTest, ABoxAskedForOnAnAudioThreadStops)
{
#if !PF_THREAD_CHECKS_ON
    GTEST_SKIP() << "the thread checks are off in this build";
#else
    // The statement runs in a child process, which has to end with this message on stderr. The
    // scope object marks the thread as an audio thread while it lives, so it must come before the
    // box. The second block shows that a formatted report is held to the same rule.
    EXPECT_DEATH(
        {
            pf::AudioThreadScope audio;
            AfxMessageBox("from the render callback");
        },
        "message box on an audio thread");
    EXPECT_DEATH(
        {
            pf::AudioThreadScope audio;
            ReportMessage("Render> block %d", 1);
        },
        "message box on an audio thread");
#endif
}

} // namespace
