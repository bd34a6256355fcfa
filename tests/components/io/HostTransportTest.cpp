/*
 * Checks the components that report the host's tempo, play state, sample rate and position. They
 * share one record for the whole process, pf::HostTransport(), whose atomic cells the tests set in
 * place of a host. Values come back in two ways: by R2L pulls, or through compiled stream code run
 * in an OfflineSection. Changes of rate also reach components through listener lists, which follow
 * linking and unlinking. Sample Position differs in that it reads through a pointer into a sound
 * process's data block, which has to be moved before that block is freed.
 */
#include "components/io/plugins/HostTransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "components/dsp/streams/OfflineSection.h"
#include "components/io/audio/AudioOutputs.h"
#include "components/io/HostTestSupport.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"

using namespace io_test;

namespace {

class HostTransportTest : public HostTest {
protected:
    void TearDown() override
    {
        // The record is the process's: the next test finds its start values.
        pf::HostTransport().tempo.store(120.0f);
        HostTest::TearDown();
    }

    // Lanes 0 to 3 of each output of a stream component after `frames`
    // frames of its code.
    std::vector<std::array<float, 4>> Run(CInstBase* inst, int frames)
    {
        // The section gets one input for each output of the component, linked with equal numbers,
        // so element i of the result is output i. A new section is compiled at every call, which
        // means successive calls do not show whether code already built follows a change;
        // StreamCodeReadsTheCellAtEveryFrame keeps one section for that.
        pf::OfflineSection section(Engine(), inst->GetOutputCount(), Mono);
        for (int i = 0; i < inst->GetOutputCount(); ++i)
            section.Connect(inst, i, i);
        // An ASSERT cannot be used here, as it needs a function that returns void.
        EXPECT_TRUE(section.Build());
        section.Run(frames);
        return Lanes(section, inst->GetOutputCount());
    }
    static std::vector<std::array<float, 4>> Lanes(const pf::OfflineSection& section, int outputs)
    {
        std::vector<std::array<float, 4>> lanes(size_t(outputs), std::array<float, 4>{});
        for (int i = 0; i < outputs; ++i)
            for (int lane = 0; lane < 4; ++lane)
                lanes[size_t(i)][size_t(lane)] = section.GetLane(i, lane);
        return lanes;
    }
    static std::array<float, 4> All(float value) { return {value, value, value, value}; }
};

TEST_F(HostTransportTest, NamesAndHelpTexts)
{
    // Two names occur twice. Types 474 and 475 are read by pulls, while 470 and 471, with the same
    // names, are stream components whose code fills four lanes.
    const NameCase cases[] = {
        {476, "VST Editor Open", "Returns True if the editor window for an exported VST is open in a host"},
        {475, "Is Playing",
         "When your VST is used within a host this component will output Outputs 1.0 when the host is playing and "
         "0.0 otherwise"},
        {474, "Tempo", "Outputs the current song's tempo when your VST is used within a host"},
        {473, "Offline Mode",
         "When used inside an exported VST this component will determine whether the host is in offline mode or "
         "not"},
        {472, "Sample Rate", "Outputs the current sample rate within Patchforge or a host"},
        {179, "Timing Info",
         "Provides information relating to timing and playback when your VST is used inside a host.\nThe BPM input "
         "is provided so that you can test your schematic with a particular tempo value"},
        {467, "PPQ Position",
         "Outputs the current song's quarter position when your VST is used within a host. This is a floating point "
         "value, for more details see the VST sdk documentation"},
        {468, "Bar Start Position",
         "Outputs the current song's bar start position (in 1 pulse (unit) per quarter) when your VST is used within "
         "a host. For more details see the VST sdk documentation"},
        {469, "Time Signature",
         "Outputs the current song's time signature when your VST is used within a host. This is represented by a "
         "numerator and denominator (for example, numerator=1 & denominator=4 for time signature of 1/4 ). For more "
         "details see the VST sdk documentation"},
        {470, "Tempo", "Outputs the current song's tempo when your VST is used within a host"},
        {471, "Is Playing",
         "When your VST is used within a host this component will output 1.0 when the host is playing and 0.0 "
         "otherwise"},
        {180, "Sample Position", "Outputs the current song's sample position when your VST is used within a host"},
    };
    ExpectNames(cases);
}

TEST_F(HostTransportTest, EveryTypeIsWholeAndEveryTextAssembles)
{
    ExpectEveryTypeWhole({179, 180, 467, 468, 469, 470, 471, 472, 473, 474, 475, 476});
    // These six are the types with stream code. The helper also checks that the addresses their
    // text loads into eax are below 2^31, so the data they read has to be placed low in memory.
    for (short typeId : {180, 467, 468, 469, 470, 471}) {
        SCOPED_TRACE(typeId);
        ExpectTextAssembles(Make<CInstDynBase2>(typeId));
    }
}

// In the stand-alone application the record keeps its start values.
TEST_F(HostTransportTest, StandAloneValues)
{
    EXPECT_EQ(Make(474)->R2L_GetFloat(0, 0), 120.0f);
    EXPECT_FALSE(Make(475)->R2L_GetBoolean(0, 0));
    // The editor counts as open in the stand-alone application, while playing and offline mode are
    // both false.
    EXPECT_TRUE(Make(476)->R2L_GetBoolean(0, 0));
    EXPECT_FALSE(Make(473)->R2L_GetBoolean(0, 0));
    const struct {
        short typeId;
        std::vector<std::array<float, 4>> lanes;
    } streams[] = {
        {469, {All(4.0f), All(4.0f)}},
        {467, {All(0.0f)}},
        {468, {All(0.0f)}},
        {470, {All(120.0f)}},
        {471, {All(0.0f)}},
    };
    for (const auto& stream : streams) {
        SCOPED_TRACE(stream.typeId);
        // Comparing whole vectors checks the number of outputs too: type 469 must give two,
        // numerator and denominator, both 4.
        EXPECT_EQ(Run(Make(stream.typeId), 3), stream.lanes);
    }
}

// The code reads the cell at every frame: a new value shows from the next
// frame on, in every lane.
TEST_F(HostTransportTest, StreamCodeReadsTheCellAtEveryFrame)
{
    CInstBase* tempo = Make(470);
    pf::OfflineSection section(Engine(), 1, Mono);
    section.Connect(tempo, 0, 0);
    // The section is built once, before the tempo changes. The 90 seen later can therefore only
    // come from code that reads the cell as it runs, not from a number fixed at compile time.
    ASSERT_TRUE(section.Build());
    section.Run(4);
    EXPECT_EQ(Lanes(section, 1)[0], All(120.0f));
    pf::HostTransport().tempo.store(90.0f);
    section.Run(1);
    EXPECT_EQ(Lanes(section, 1)[0], All(90.0f));
    section.Run(3);
    EXPECT_EQ(Lanes(section, 1)[0], All(90.0f));
    // A pull component made after the change answers 90 as well, since both kinds read the same
    // record.
    EXPECT_EQ(Make(474)->R2L_GetFloat(0, 0), 90.0f);
}

TEST_F(HostTransportTest, SampleRateFollowsTheEngineAndFires)
{
    // The rate is set before the component exists, so the first pull shows that it takes the
    // engine's current rate when it is made.
    Engine().SetSampleRate(48000);
    CInstBase* rate = Make(472);
    EXPECT_EQ(rate->R2L_GetFloat(0, 0), 48000.0f);
    HostProbe* probe = ProbeOn(rate, 0);
    EXPECT_TRUE(Engine().SetSampleRate(96000));
    EXPECT_EQ(rate->R2L_GetFloat(0, 0), 96000.0f);
    EXPECT_EQ(probe->Count(), 1u);
    // A relink joins again and takes the rate at once, firing (after the
    // trigger the probe's link brings as it comes back).
    rate->UnlinkAll();
    // A marker value: the 96,000 read after the relink cannot be what this cell was left holding.
    pf::HostTransport().sampleRate.store(1.0f);
    rate->RelinkAll();
    EXPECT_EQ(rate->R2L_GetFloat(0, 0), 96000.0f);
    // One trigger from the rate change above, one from the returning link and one from taking the
    // rate make three.
    EXPECT_EQ(probe->Count(), 3u);
    Engine().SetSampleRate(44100);
}

TEST_F(HostTransportTest, TimingInfoOutsideAnEngine)
{
    // With no engine to ask, the pulls answer start values. Output 2 can be read both as a float
    // and as a boolean.
    std::unique_ptr<CInstBase> info(CreateInst(nullptr, nullptr, 179, 0, 0));
    EXPECT_EQ(info->R2L_GetFloat(0, 0), 44100.0f);
    EXPECT_EQ(info->R2L_GetFloat(0, 1), 120.0f);
    EXPECT_EQ(info->R2L_GetFloat(0, 2), 0.0f);
    EXPECT_EQ(info->R2L_GetFloat(0, 3), 0.0f);
    EXPECT_FALSE(info->R2L_GetBoolean(0, 2));
}

TEST_F(HostTransportTest, SetTimingInfoFiresWhatChanged)
{
    auto* info = Make<CInstTimingInfo>(179);
    ASSERT_EQ(info->GetSampleRate(), 44100.0f);
    std::array<HostProbe*, 3> probes{ProbeOn(info, 0), ProbeOn(info, 1), ProbeOn(info, 2)};
    // The counts are totals since the probes were linked, not since the last check.
    const auto counts = [&] {
        return std::array<size_t, 3>{probes[0]->Count(), probes[1]->Count(), probes[2]->Count()};
    };
    // A negative argument leaves its value alone, so only output 0 fires here.
    info->SetTimingInfo(48000.0f, -1.0f, -1);
    EXPECT_EQ(counts(), (std::array<size_t, 3>{1, 0, 0}));
    // An equal value fires nothing: the rate is already 48,000 and the counts stay at 1, 0, 0.
    info->SetTimingInfo(48000.0f, -1.0f, -1);
    EXPECT_EQ(counts(), (std::array<size_t, 3>{1, 0, 0}));
    // Tempo and play state change together and each fires its own output once, giving 1, 1, 1.
    info->SetTimingInfo(-1.0f, 90.0f, 1);
    EXPECT_EQ(counts(), (std::array<size_t, 3>{1, 1, 1}));
    EXPECT_EQ(info->R2L_GetFloat(0, 1), 90.0f);
    EXPECT_TRUE(info->R2L_GetBoolean(0, 2));
    EXPECT_EQ(info->R2L_GetFloat(0, 2), 1.0f);
    // Zero is a real play state, meaning stopped, which is why "unchanged" has to be negative.
    // Output 2 goes from 1 trigger to 2.
    info->SetTimingInfo(-1.0f, -1.0f, 0);
    EXPECT_EQ(counts(), (std::array<size_t, 3>{1, 1, 2}));
    EXPECT_FALSE(info->R2L_GetBoolean(0, 2));
    // The engine's rate change arrives the same way.
    Engine().SetSampleRate(96000);
    EXPECT_EQ(info->R2L_GetFloat(0, 0), 96000.0f);
    // Only output 0 fires, going from 1 to 2; a rate change leaves tempo and play state as they
    // were.
    EXPECT_EQ(counts(), (std::array<size_t, 3>{2, 1, 2}));
    Engine().SetSampleRate(44100);
}

TEST_F(HostTransportTest, TriggerOnTimingInfoTakesTheTempoSilently)
{
    CInstBase* info = Make(179);
    HostValueSource* bpm = FloatInto(info, 0, 90.0f);
    HostProbe* tempo = ProbeOn(info, 1);
    // The trigger makes the component pull 90 from its input. Unlike a tempo given to
    // SetTimingInfo, it does not fire output 1.
    bpm->Fire();
    EXPECT_EQ(info->R2L_GetFloat(0, 1), 90.0f);
    EXPECT_EQ(tempo->Count(), 0u);
}

TEST_F(HostTransportTest, SamplePositionReadsTheCurrentProcessSlot)
{
    // The position is written straight into the current process's data block, the place the
    // component's code reads.
    BYTE* block = Engine().GetCurrentSoundProcess()->GetDataBlock();
    *reinterpret_cast<float*>(block + CSoundProcess::kSamplePositionOffset) = 1000.0f;
    CInstBase* position = Make(180);
    EXPECT_EQ(Run(position, 2)[0], All(1000.0f));
    position->UnlinkAll();
    // Once unlinked, the component no longer reads the block, although 1,000 is still stored
    // there.
    EXPECT_EQ(Run(position, 2)[0], All(0.0f));
    position->RelinkAll();
    EXPECT_EQ(Run(position, 2)[0], All(1000.0f));
    // An engine compile of its own section points it at the new process.
    Engine().CompileOwnSection(true);
    // This zero comes from the new process's own slot, not from the always-zero float; the pointer
    // check that follows tells the two apart.
    EXPECT_EQ(Run(position, 2)[0], All(0.0f));
    EXPECT_EQ(static_cast<CInstSamplePosition*>(position)->GetPositionSource(),
              reinterpret_cast<const float*>(Engine().GetRootSoundProcess()->GetDataBlock()
                                             + CSoundProcess::kSamplePositionOffset));

    CInstSamplePosition loose(nullptr, nullptr, ::GetSymbol(180), 0, 0);
    EXPECT_EQ(loose.GetPositionSource(), pf::AlwaysZeroFloat());
    EXPECT_EQ(loose.GetCode(), nullptr);
}

// The process the code reads goes with its audio output: before its block is
// freed the component reads the always-zero float (ASan sees any read of
// the freed block).
TEST_F(HostTransportTest, SamplePositionLetsGoOfADeletedProcess)
{
    auto* output = Make<CInstDirectSoundOut>(169);
    output->SelectItem(0);
    // The output's process has to be the current one before the Sample Position is made, or
    // deleting the output would not touch the block it reads.
    ASSERT_EQ(Engine().GetCurrentSoundProcess(), output->GetSoundProcess());
    BYTE* block = output->GetSoundProcess()->GetDataBlock();
    *reinterpret_cast<float*>(block + CSoundProcess::kSamplePositionOffset) = 1000.0f;
    auto* position = Make<CInstSamplePosition>(180);
    EXPECT_EQ(Run(position, 2)[0], All(1000.0f));
    // From here on the local block pointer is dangling and must not be used.
    Delete(output);
    EXPECT_EQ(position->GetPositionSource(), pf::AlwaysZeroFloat());
    EXPECT_EQ(Run(position, 2)[0], All(0.0f));
}

TEST_F(HostTransportTest, ListenerListsFollowRegistration)
{
    // Entries are counted, not just looked for, because a component can stand in a list more than
    // once. The lists are reached without an engine, so an entry left behind would outlast the
    // test's engine.
    const auto count = [](pf::HostList list, CInstBase* inst) {
        const auto& listeners = pf::GetHostListeners(list);
        return std::count(listeners.begin(), listeners.end(), inst);
    };
    const struct {
        short typeId;
        pf::HostList list;
    } cases[] = {
        {476, pf::HostList::kEditorOpen}, {475, pf::HostList::kIsPlaying}, {474, pf::HostList::kTempo},
        {473, pf::HostList::kOfflineMode}, {472, pf::HostList::kSampleRate}, {179, pf::HostList::kTimingInfo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeId);
        CInstBase* inst = Make(c.typeId);
        EXPECT_EQ(count(c.list, inst), 1);
        // Held by reference, so the later count sees the list as it is after the unlink.
        const auto& registered = Engine().GetRegisteredInsts();
        EXPECT_EQ(std::count(registered.begin(), registered.end(), inst), 1);
        // Added twice, gone after one unlink; a second remove is harmless.
        inst->OnRelinked();
        EXPECT_EQ(count(c.list, inst), 2);
        inst->UnlinkAll();
        // One unlink takes the count from 2 to 0: removal drops every entry of the component, not
        // just the first.
        EXPECT_EQ(count(c.list, inst), 0);
        EXPECT_EQ(std::count(registered.begin(), registered.end(), inst), 0);
        inst->OnUnlinked();
        EXPECT_EQ(count(c.list, inst), 0);
        inst->RelinkAll();
        EXPECT_EQ(count(c.list, inst), 1);
        Delete(inst);
        EXPECT_EQ(count(c.list, inst), 0);
    }
    std::unique_ptr<CInstBase> loose(CreateInst(nullptr, nullptr, 474, 0, 0));
    EXPECT_EQ(count(pf::HostList::kTempo, loose.get()), 0);
}

// While an audio thread renders a section that reads the tempo cell and a
// Sample Position, the GUI side changes the tempo and re-points the Sample
// Position back and forth: every sample is a whole old or new value.
class HostTransportThreads : public HostTransportTest { };

TEST_F(HostTransportThreads, CellsAndPointerChangeWhileBlocksRun)
{
    auto* out = Make<CInstASIOSoundOut>(160);
    out->SelectItem(0);
    auto* position = Make<CInstSamplePosition>(180);
    // Sample Position feeds the left channel and tempo the right, so each channel has its own pair
    // of permitted values.
    Connect(position, 0, out, 0);
    Connect(Make(470), 0, out, 1);
    Engine().Compile(true);
    {
        // Re-pointing is done under the engine mutex, which the audio thread holds for each block,
        // so the pointer does not move while a block is being rendered.
        std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
        position->OnSamplePosition();
    }
    CSoundProcess* process = out->GetSoundProcess();
    ASSERT_EQ(Engine().GetCurrentSoundProcess(), process);
    BYTE* block = process->GetDataBlock();
    *reinterpret_cast<float*>(block + CSoundProcess::kSamplePositionOffset) = 1000.0f;
    // The fixture's hold on the graph mutex is given up while the threads run and taken back after
    // the join, so that teardown finds it held as before.
    m_graph.unlock();

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        pf::AudioThreadScope role;
        std::vector<float> left(64), right(64);
        float* pointers[2] = {left.data(), right.data()};
        while (!stop.load()) {
            {
                // The lock is taken anew for each block and released before the samples are
                // checked, which lets the other thread in between blocks.
                std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
                out->ProcessBlock(nullptr, pointers, 0, 2, 64, 0);
            }
            // Each sample is judged alone. A block may mix 120 and 90, since the tempo can change
            // halfway through it, but any other number counts as torn.
            for (size_t i = 0; i < left.size(); ++i)
                if ((left[i] != 0.0f && left[i] != 1000.0f) || (right[i] != 120.0f && right[i] != 90.0f))
                    torn.fetch_add(1);
            blocks.fetch_add(1);
        }
    });
    for (int change = 0; change < 2000; ++change) {
        // The tempo is stored before the lock is taken, so it can land in the middle of a block.
        // Even changes store 120 and point the component at the process; odd ones store 90 and
        // make it forget the block.
        pf::HostTransport().tempo.store(change % 2 ? 90.0f : 120.0f);
        std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
        if (change % 2)
            position->ForgetDataBlock(block, process->GetDataSize());
        else
            position->OnSamplePosition();
    }
    // The 2,000 changes could be over before the audio thread has done much; waiting for ten
    // blocks ensures that some samples were checked.
    while (blocks.load() < 10)
        std::this_thread::yield();
    stop = true;
    // The thread uses this function's locals by reference, so it has to end before they do and
    // before the final count is read.
    audio.join();
    m_graph.lock();
    EXPECT_EQ(torn.load(), 0);
}

} // namespace
