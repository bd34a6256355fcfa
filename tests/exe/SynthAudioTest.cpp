/*
 * Checks how an engine starts and stops its audio devices, how it takes over a sample rate, and
 * how notices from other threads reach the user. The device components and the two hosts are
 * doubles writing to one log, so a test sets selections and audio state, makes a call and compares
 * records, state and selections. ASIO and DirectSound exclude each other, so starting one stops
 * the other. Notices from an ordinary thread wait in the message queue, while those from a thread
 * in the audio role wait in a report ring. Audio state, product flag, settings and presenter are
 * shared by the whole program, so tests that change them must put them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "settings/AppSettings.h"
#include "devices/DefaultAudioStart.h"
#include "engine/AudioRender.h"
#include "settings/ProductFlags.h"
#include "engine/Synth.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/AudioReportRing.h"
#include "platform/win32/Locks.h"
#include "support/EngineDoubles.h"
#include "support/GraphEvent.h"

using namespace pf_test;

namespace {

using Lines = std::vector<std::string>;

// A device component that is not there.
constexpr int kAbsent = -2;

class SynthAudioTest : public EngineTest {
protected:
    static void SetUpTestSuite()
    {
        // This function hides the base's function of the same name, and the test framework calls
        // only this one, so the base's set-up has to be called by hand.
        EngineTest::SetUpTestSuite();
        // Read once before the tests, whose message record starts empty.
        GetAppSettings();
    }

    // The engine's device components with the selections given (kAbsent:
    // none registered).
    void AddDevices(CSynth& engine, int asioIn, int asioOut, int directSound)
    {
        // A selection of -1 still registers the component, only with nothing selected. That
        // differs from kAbsent, which leaves the engine's pointer to it unset.
        if (asioIn != kAbsent) {
            m_in = AddToRoot<AsioInDouble>(engine, PlainSymbol(158), &m_log, "in");
            m_in->m_selected = asioIn;
            engine.m_pAsioIn = m_in;
        }
        if (asioOut != kAbsent) {
            m_out = AddToRoot<AsioOutDouble>(engine, PlainSymbol(160), &m_log, "out");
            m_out->m_selected = asioOut;
            engine.m_pAsioOut = m_out;
        }
        if (directSound != kAbsent) {
            m_ds = AddToRoot<DirectSoundOutDouble>(engine, PlainSymbol(169), &m_log, "ds");
            m_ds->m_selected = directSound;
            engine.m_pDirectSoundOut = m_ds;
        }
    }

    // Turns a missing component into kAbsent, so a row's columns for before and after use the same
    // values.
    static int Selected(CAudioDeviceBase* device) { return device ? device->GetSelectedIndex() : kAbsent; }

    AsioInDouble* m_in = nullptr;
    AsioOutDouble* m_out = nullptr;
    DirectSoundOutDouble* m_ds = nullptr;
};

// ---------------------------------------------------------------------------
// Start and stop
// ---------------------------------------------------------------------------

struct StartStopRow {
    const char* name;
    BYTE plugin;
    // The audio state set before the call: 0 is stopped, 1 is DirectSound running and 2 is ASIO
    // running.
    int state;
    int asioIn, asioOut, directSound; // selected index, -1 none, kAbsent
    bool hostAnswer;                  // both hosts' start results
    void (*call)(CSynth&);
    Lines calls; // the doubles' records, " [E]" under the engine mutex
    int stateAfter;
    int asioInAfter, asioOutAfter, directSoundAfter;
    bool driven; // the ASIO callback drives the engine's components after
    Lines messages;
};

// Wraps one or more statements in a lambda without captures, which converts to the plain function
// pointer in the row. A comma outside parentheses would split the macro's argument, so several
// calls are separated by semicolons.
#define PF_CALL(expr) [](CSynth& s) { expr; }

// StartAsio(true) takes the driver from the In and StartAsio(false) from the Out, and the other
// component is then told to select the same one: In 1 and Out -1 end as 1 and 1. If the component
// asked for is absent, the other one's driver is used. In a StartAsioEngine record the first
// number is the driver and the second the inputs wanted, 0 without an In. A failed start clears
// only the selection it started from, so 2 and 2 become 2 and -1 when the Out was the source.
const StartStopRow kStartStopRows[] = {
    {"DirectSound while ASIO runs clears both ASIO selections", 0, 2, 0, 0, 1, true,
     PF_CALL(s.StartDirectSound()),
     {"asio.StopAsioEngine [E]", "in.ClearAudioDeviceSelection [E]", "out.ClearAudioDeviceSelection [E]",
      "directsound.InitDirectSound 1 [E]"},
     1, -1, -1, 1, false, {}},
    {"ASIO from the input takes the In's driver and the Out selects it", 0, 0, 1, -1, kAbsent, true,
     PF_CALL(s.StartAsio(true)), {"asio.StartAsioEngine 1 32 32 0 [E]", "out.SelectDriver 1 [E]"}, 2, 1, 1,
     kAbsent, true, {}},
    {"ASIO from the output takes the Out's driver and the In selects it", 0, 0, -1, 2, kAbsent, true,
     PF_CALL(s.StartAsio(false)), {"asio.StartAsioEngine 2 32 32 0 [E]", "in.SelectDriver 2 [E]"}, 2, 2, 2,
     kAbsent, true, {}},
    // Without an In nothing reads the driver's inputs: none are asked for.
    {"ASIO from the input without an In takes the Out's driver", 0, 0, kAbsent, 4, kAbsent, true,
     PF_CALL(s.StartAsio(true)), {"asio.StartAsioEngine 4 0 32 0 [E]", "out.SelectDriver 4 [E]"}, 2, kAbsent,
     4, kAbsent, true, {}},
    {"ASIO while DirectSound runs clears the Direct Sound Out", 0, 1, kAbsent, 3, 0, true,
     PF_CALL(s.StartAsio(false)),
     {"directsound.StopDirectSound [E]", "ds.ClearAudioDeviceSelection [E]", "asio.StartAsioEngine 3 0 32 0 [E]"},
     2, kAbsent, 3, -1, true, {}},
    {"ASIO while ASIO runs restarts the driver", 0, 2, 1, 1, kAbsent, true, PF_CALL(s.StartAsio(true)),
     {"asio.StopAsioEngine [E]", "asio.StartAsioEngine 1 32 32 0 [E]", "out.SelectDriver 1 [E]"}, 2, 1, 1,
     kAbsent, true, {}},
    {"ASIO with no driver selected", 0, 0, -1, -1, kAbsent, true, PF_CALL(s.StartAsio(false)), {}, 0, -1, -1,
     kAbsent, false, {}},
    {"ASIO without ASIO components", 0, 0, kAbsent, kAbsent, 0, true, PF_CALL(s.StartAsio(false)), {}, 0,
     kAbsent, kAbsent, 0, false, {}},
    {"ASIO whose driver does not start", 0, 0, 2, 2, kAbsent, false, PF_CALL(s.StartAsio(false)),
     {"asio.StartAsioEngine 2 32 32 0 [E]", "out.ClearAudioDeviceSelection [E]"}, 0, 2, -1, kAbsent, false,
     {"Audio driver 2 could not be started"}},
    {"DirectSound whose device does not start", 0, 0, kAbsent, kAbsent, 1, false,
     PF_CALL(s.StartDirectSound()), {"directsound.InitDirectSound 1 [E]", "ds.ClearAudioDeviceSelection [E]"}, 0,
     kAbsent, kAbsent, -1, false, {"Audio device 1 could not be opened"}},
    {"DirectSound while DirectSound runs restarts the stream", 0, 1, kAbsent, kAbsent, 0, true,
     PF_CALL(s.StartDirectSound()), {"directsound.StopDirectSound [E]", "directsound.InitDirectSound 0 [E]"}, 1,
     kAbsent, kAbsent, 0, false, {}},
    {"DirectSound with no device selected", 0, 0, kAbsent, kAbsent, -1, true, PF_CALL(s.StartDirectSound()), {},
     0, kAbsent, kAbsent, -1, false, {}},
    {"stop ASIO clearing the selections", 0, 2, 1, 1, kAbsent, true, PF_CALL(s.StopAsio(true)),
     {"asio.StopAsioEngine [E]", "in.ClearAudioDeviceSelection [E]", "out.ClearAudioDeviceSelection [E]"}, 0, -1,
     -1, kAbsent, false, {}},
    {"stop ASIO keeping the selections", 0, 2, 1, 1, kAbsent, true, PF_CALL(s.StopAsio(false)),
     {"asio.StopAsioEngine [E]"}, 0, 1, 1, kAbsent, false, {}},
    {"stop ASIO while DirectSound runs", 0, 1, 1, 1, 0, true, PF_CALL(s.StopAsio(true)), {}, 1, 1, 1, 0, false,
     {}},
    {"stop DirectSound clearing the selection", 0, 1, kAbsent, kAbsent, 2, true, PF_CALL(s.StopDirectSound(true)),
     {"directsound.StopDirectSound [E]", "ds.ClearAudioDeviceSelection [E]"}, 0, kAbsent, kAbsent, -1, false, {}},
    {"stop DirectSound keeping the selection", 0, 1, kAbsent, kAbsent, 2, true,
     PF_CALL(s.StopDirectSound(false)), {"directsound.StopDirectSound [E]"}, 0, kAbsent, kAbsent, 2, false, {}},
    {"stop DirectSound while ASIO runs", 0, 2, 1, 1, 0, true, PF_CALL(s.StopDirectSound(true)), {}, 2, 1, 1, 0,
     false, {}},
    {"nothing starts in a plug-in", 1, 0, 1, 1, 1, true, PF_CALL(s.StartAsio(true); s.StartDirectSound()), {}, 0,
     1, 1, 1, false, {}},
    {"nothing starts once a schematic held back is loaded", 0, 0, 1, 1, 1, true,
     PF_CALL(s.SetHeld(true); s.StartAsio(true); s.StartDirectSound()), {}, 0, 1, 1, 1, false, {}},
    {"a schematic held back that still loads starts its stored device", 0, 0, -1, 2, kAbsent, true,
     PF_CALL(s.SetHeld(true); s.m_bLoaded = 0; s.StartAsio(false)),
     {"asio.StartAsioEngine 2 32 32 0 [E]", "in.SelectDriver 2 [E]"}, 2, 2, 2, kAbsent, true, {}},
};

TEST_F(SynthAudioTest, StartAndStopRunOneDeviceFamilyUnderTheEngineMutex)
{
    for (const StartStopRow& row : kStartStopRows) {
        SCOPED_TRACE(row.name);
        CSynth engine;
        // The pointers still name the previous row's components, which went with that row's
        // engine. AddDevices sets only those the row has, so the others must be null here.
        m_in = nullptr;
        m_out = nullptr;
        m_ds = nullptr;
        AddDevices(engine, row.asioIn, row.asioOut, row.directSound);
        g_bExportedProduct = row.plugin;
        m_hosts->asio.m_startResult = row.hostAnswer;
        m_hosts->directSound.m_initResult = row.hostAnswer;
        // Written directly, so a row can begin with a device family running without going through
        // a start, whose calls would be recorded.
        SetAudioState(row.state);
        // Building the graph may write to the log as well. Clearing it last leaves only what the
        // row's own call causes.
        m_log.Clear();
        pf::MessageService::Instance().ClearRecord();

        row.call(engine);

        EXPECT_EQ(m_log.Lines(), row.calls);
        EXPECT_EQ(CSynth::GetAudioState(), row.stateAfter);
        EXPECT_EQ(Selected(m_in), row.asioInAfter);
        EXPECT_EQ(Selected(m_out), row.asioOutAfter);
        EXPECT_EQ(Selected(m_ds), row.directSoundAfter);
        EXPECT_EQ(Messages(), row.messages);
        {
            std::lock_guard<pf::RankedRecursiveMutex> lock(pf::EngineMutex());
            // The NoLock getters leave locking to the caller, hence the block around them. In a
            // driven row an absent component is expected as null, because m_in and m_out were
            // cleared before the set-up.
            EXPECT_EQ(GetDrivenAsioEngineNoLock(), row.driven ? &engine : nullptr);
            EXPECT_EQ(GetDrivenAsioOutNoLock(), row.driven ? static_cast<CAsioSoundOutBase*>(m_out) : nullptr);
            EXPECT_EQ(GetDrivenAsioInNoLock(), row.driven ? static_cast<CAsioSoundInBase*>(m_in) : nullptr);
        }
        // The row's engine is destroyed only at the end of this pass, so its destructor already
        // runs with the flag and the state put back.
        g_bExportedProduct = 0;
        SetAudioState(CSynth::kAudioStopped);
    }
}

// A device that fails as the engine opens it under the engine mutex is told
// once that mutex is free, in words that name it: the box waits for the
// user, and the audio threads wait for the mutex. The host's own reports of
// the failure ("invalid device id": the device list, taken again for the
// open, no longer holds it) are not shown.
TEST_F(SynthAudioTest, ADeviceThatDoesNotOpenIsToldByNameOnceTheEngineMutexIsFree)
{
    struct Shown {
        std::string text;
        bool engineHeld;
    };
    std::vector<Shown> shown;
    pf::MessageService& service = pf::MessageService::Instance();
    service.SetPresenter([&](const std::string& text, UINT, const std::string&) {
        // Notes whether the engine mutex is held at the very moment the box would open, since a
        // check after the call would come too late.
        shown.push_back({text, pf::EngineMutex().IsHeldByCurrentThread()});
        return IDOK;
    });
    m_hosts->directSound.m_devices = {"Speakers", "system (JACK)"};
    // An index into the names above: 1 is "system (JACK)", the same device that AddDevices selects
    // below.
    m_hosts->directSound.m_failingDevice = 1;
    CSynth engine;
    AddDevices(engine, kAbsent, kAbsent, 1);
    {
        // As the document's load starts its devices: the graph mutex held.
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        engine.StartDirectSound();
    }
    // The presenter refers to locals of this test, while the service outlives it. Removing it
    // before the ASSERT matters, because a failed ASSERT leaves the test at once.
    service.SetPresenter(nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "The audio device \"system (JACK)\" could not be opened");
    EXPECT_FALSE(shown[0].engineHeld);
    EXPECT_EQ(CSynth::GetAudioState(), CSynth::kAudioStopped);
    EXPECT_EQ(Selected(m_ds), -1);
}

TEST_F(SynthAudioTest, TheDrivenComponentsGoWithTheirEngine)
{
    {
        CSynth engine;
        AddDevices(engine, kAbsent, 0, kAbsent);
        engine.StartAsio(false);
        // Declared after the engine, so it is released before the engine's destructor runs. The
        // check behind the block has to take the mutex anew.
        std::lock_guard<pf::RankedRecursiveMutex> lock(pf::EngineMutex());
        EXPECT_EQ(GetDrivenAsioOutNoLock(), m_out);
        // A component that leaves its engine is no longer driven.
        engine.m_pAsioOut = nullptr;
        EXPECT_EQ(GetDrivenAsioOutNoLock(), nullptr);
        // Put back so that the engine ends with a driven component, and the check after the block
        // tests the destructor instead of this removal.
        engine.m_pAsioOut = m_out;
    }
    std::lock_guard<pf::RankedRecursiveMutex> lock(pf::EngineMutex());
    EXPECT_EQ(GetDrivenAsioEngineNoLock(), nullptr);
}

TEST_F(SynthAudioTest, StartsReadTheDiagnosticModeFromTheInternalSetting)
{
    CAppSettings& settings = GetAppSettings();
    // The settings object is shared by the whole program, so its value is saved here and put back
    // at the end.
    const int kept = settings.m_internal;
    CSynth engine;
    AddDevices(engine, kAbsent, 0, 0);
    EXPECT_FALSE(engine.IsDiagnosticMode());
    settings.m_internal = CAppSettings::kInternalAccessValue;
    // The setting was changed after the engine was built, and the engine takes it up with this
    // start.
    engine.StartDirectSound();
    EXPECT_TRUE(engine.IsDiagnosticMode());
    // One above the matching value, to show that only the exact value turns the mode on. The next
    // start, this time of the other device family, has to turn it off again.
    settings.m_internal = CAppSettings::kInternalAccessValue + 1;
    engine.StartAsio(false);
    EXPECT_FALSE(engine.IsDiagnosticMode());
    settings.m_internal = kept;
}

// ---------------------------------------------------------------------------
// Sample rate
// ---------------------------------------------------------------------------

TEST_F(SynthAudioTest, SetSampleRateTellsTheListenersOnlyOfANewRate)
{
    CSynth engine;
    auto* first = AddToRoot<DoubleInst>(engine, PlainSymbol(), &m_log, "first");
    auto* second = AddToRoot<DoubleInst>(engine, PlainSymbol(), &m_log, "second");
    // Registered in the reverse of the order of creation, so the log can show that listeners are
    // told in the order they registered.
    engine.AddSampleRateInst(second);
    engine.AddSampleRateInst(first);
    m_log.Clear();

    // A new engine already runs at 44100, so this is no change: the answer is false and no
    // listener hears of it.
    EXPECT_FALSE(engine.SetSampleRate(44100));
    EXPECT_TRUE(m_log.Lines().empty());
    EXPECT_TRUE(engine.SetSampleRate(96000));
    EXPECT_EQ(engine.GetSampleRate(), 96000.0f);
    // The records carry no [E], which means the listeners are told while the engine mutex is not
    // held.
    EXPECT_EQ(m_log.Lines(), (Lines{"second.OnSampleRateChanged", "first.OnSampleRateChanged"}));
}

struct DriverRateRow {
    int state;
    double driverRate;
    double streamRate; // the DirectSound stream's
    float rateAfter;   // from 22050
};

// State 2 takes the ASIO driver's rate cut to a whole number, so 48000.7 becomes 48000. State 1
// takes the stream's rate and ignores the driver's. With nothing running the rate becomes 44100,
// whatever the hosts say. Zero, 0.5 (which would be cut to 0), negative, not-a-number, infinite
// and huge rates are refused and leave the 22050 set before.
const DriverRateRow kDriverRateRows[] = {
    {2, 48000.7, 44100.0, 48000.0f},
    {0, 48000.7, 48000.0, 44100.0f},
    {1, 96000.0, 44100.0, 44100.0f},
    {1, 96000.0, 48000.0, 48000.0f},
    {1, 44100.0, std::numeric_limits<double>::quiet_NaN(), 22050.0f},
    {2, 0.0, 44100.0, 22050.0f},
    {2, 0.5, 44100.0, 22050.0f},
    {2, -48000.0, 44100.0, 22050.0f},
    {2, std::numeric_limits<double>::quiet_NaN(), 44100.0, 22050.0f},
    {2, std::numeric_limits<double>::infinity(), 44100.0, 22050.0f},
    {2, 1e12, 44100.0, 22050.0f},
};

TEST_F(SynthAudioTest, ApplyDriverSampleRateTakesTheRunningDevicesRate)
{
    for (const DriverRateRow& row : kDriverRateRows) {
        SCOPED_TRACE(testing::Message() << "state " << row.state << " driver " << row.driverRate << " stream "
                                        << row.streamRate);
        CSynth engine;
        // No device in the table reports 22050, so finding it afterwards means that the rate was
        // refused.
        engine.SetSampleRate(22050);
        m_hosts->asio.m_sampleRate = row.driverRate;
        m_hosts->directSound.m_sampleRate = row.streamRate;
        SetAudioState(row.state);
        // The answer tells whether the rate changed, so it has to be false in just the rows that
        // stay at 22050.
        EXPECT_EQ(engine.ApplyDriverSampleRate(), row.rateAfter != 22050.0f);
        EXPECT_EQ(engine.GetSampleRate(), row.rateAfter);
        SetAudioState(CSynth::kAudioStopped);
    }
}

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

// The test thread is the GUI thread: it builds and takes down the graph
// holding the graph mutex, which the threads it starts never take.
class SynthAudioThreads : public pf_test::GraphEvent, public SynthAudioTest {};

TEST_F(SynthAudioThreads, SampleRateNoticeFromADriverThreadIsQueuedForTheGuiThread)
{
    pf::MessageService& service = pf::MessageService::Instance();
    std::vector<std::string> shown;
    service.SetPresenter([&](const std::string& text, auto&&...) {
        shown.push_back(text);
        return IDOK;
    });

    // This thread does not take the audio role, so its notice goes to the message queue. The
    // presenter must not run here, as only the GUI thread may open a box.
    std::thread driver([] { CSynth::AllSampleRateChanged(48000.0); });
    // Joining first makes sure the call is over, so the empty list below cannot merely mean that
    // the thread was slow.
    driver.join();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(service.QueuedCount(), 1u);

    // Shows the waiting notice on the calling thread, which plays the GUI thread in this test.
    service.DrainQueued();
    EXPECT_EQ(shown, Lines{"CSynth::AllSampleRateChanged> sampleRate=48000.000000"});
    // The presenter holds a reference to the local list above, so it must not outlive this test.
    service.SetPresenter(nullptr);
}

// A driver's callback shows nothing: the notice waits in the report ring
// with the text a box would have.
TEST_F(SynthAudioThreads, SampleRateNoticeFromAnAudioThreadGoesThroughTheReportRing)
{
    pf::AudioReportRing& ring = pf::AudioReports();
    pf::AudioReportRing::Entry entry;
    // The ring is shared by the whole program. Entries from earlier tests are thrown away so that
    // only this thread's reports are compared.
    while (ring.Pop(entry)) {
    }
    std::thread driver([] {
        // Puts the thread in the audio role, which is what sends its notices to the ring instead
        // of the message queue.
        pf::AudioThreadScope audio;
        CSynth::AllSampleRateChanged(48000.0);
        CSynth::AllSampleRateChanged(44100.25);
        CSynth::AllSampleRateChanged(std::numeric_limits<double>::quiet_NaN());
        CSynth::AllSampleRateChanged(-1.0);
    });
    driver.join();
    EXPECT_EQ(pf::MessageService::Instance().QueuedCount(), 0u);
    Lines texts;
    while (ring.Pop(entry))
        texts.push_back(pf::AudioReportRing::TextOf(entry));
    // The fraction of 44100.25 survives in the report, although an engine would cut the rate to a
    // whole number. A rate that is not a number or is negative is reported as 0.
    EXPECT_EQ(texts, (Lines{"CSynth::AllSampleRateChanged> sampleRate=48000.000000",
                            "CSynth::AllSampleRateChanged> sampleRate=44100.250000",
                            "CSynth::AllSampleRateChanged> sampleRate=0.000000",
                            "CSynth::AllSampleRateChanged> sampleRate=0.000000"}));
}

// What the audio threads report reaches the user through the program's
// look at its devices (its timer): each report once, and one that goes on
// (the same rate told again, the engine busy block after block) not again
// while it does; a new rate is told at once, and a trouble that comes back
// after a quiet spell is told again.
TEST_F(SynthAudioThreads, TheProgramsLookShowsTheAudioThreadsReportsOnceWhileTheyGoOn)
{
    pf::AudioReportRing& ring = pf::AudioReports();
    // One look of the program at its devices. Looks that find nothing new also count, because the
    // quiet spell is measured in looks and not in time.
    const auto look = [](int times = 1) {
        for (int i = 0; i < times; ++i)
            WatchAudioDevices();
    };
    // Whatever an earlier test left is shown and then forgotten.
    look(pf::AudioReportRing::kQuietDrains + 1);
    pf::MessageService::Instance().ClearRecord();
    // Pushes one report per silent block, with i as the running count. Only the first of a burst
    // is shown, so five blocks in a row still read "1 so far" in the text below.
    const auto busy = [&ring](int blocks) {
        for (int i = 1; i <= blocks; ++i)
            ring.Push(pf::AudioReport::kEngineBusy, 256, i);
    };
    const std::string busyText =
        "Audio: the engine was busy; a block of 256 frames was played as silence (1 so far).";
    struct Round {
        const char* name;
        std::function<void()> raise; // on an audio thread
        // Empty looks made before the report is raised. With kQuietDrains of them the trouble
        // counts as new, with one fewer as still going on.
        int quietLooks;              // before the look that shows
        Lines shown;
    };
    // The rounds build on each other and must stay in this order: the repeated rate is silent only
    // because the round before has shown it. The report after the short pause is not shown but
    // still starts the quiet spell afresh, so the last round needs the full number of empty looks
    // again.
    const Round rounds[] = {
        {"a new rate", [] { CSynth::AllSampleRateChanged(48000.0); }, 0,
         {"CSynth::AllSampleRateChanged> sampleRate=48000.000000"}},
        {"the same rate again and again",
         [] {
             for (int i = 0; i < 3; ++i)
                 CSynth::AllSampleRateChanged(48000.0);
         },
         0, {}},
        {"another rate", [] { CSynth::AllSampleRateChanged(44100.0); }, 0,
         {"CSynth::AllSampleRateChanged> sampleRate=44100.000000"}},
        {"the engine busy", [&] { busy(5); }, 0, {busyText}},
        {"the engine still busy", [&] { busy(5); }, 0, {}},
        {"the engine busy after a pause shorter than the quiet spell", [&] { busy(1); },
         pf::AudioReportRing::kQuietDrains - 1, {}},
        {"the engine busy again after a quiet spell", [&] { busy(1); }, pf::AudioReportRing::kQuietDrains,
         {busyText}},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.name);
        look(round.quietLooks);
        // Cleared after the quiet looks, so the comparison sees only what the look after this
        // round's reports shows.
        pf::MessageService::Instance().ClearRecord();
        std::thread driver([&] {
            pf::AudioThreadScope audio;
            round.raise();
        });
        // The reports must all be in the ring before the look, or some would turn up in the next
        // round.
        driver.join();
        look();
        EXPECT_EQ(pf::MessageService::Instance().Recorded(), round.shown);
    }
}

} // namespace
