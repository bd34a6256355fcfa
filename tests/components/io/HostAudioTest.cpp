/*
 * Checks the components that pass audio and a delay value between the engine and a plug-in host,
 * with no host present. The tests play the host's part themselves: they write samples into an
 * input's ring, read the engine's lists of inputs and outputs, and fire values into a component.
 * The effect of compiled code is seen in the lanes of an OfflineSection, or in the bytes of the
 * engine's own code buffer, where a ring's address tells which chain was compiled. Links have to
 * be made before the section that reads them is built.
 */
#include "components/io/plugins/HostAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "components/dsp/streams/OfflineSection.h"
#include "components/io/HostTestSupport.h"
#include "engine/Synth.h"
#include "platform/lowmem/LowMem.h"

using namespace io_test;

namespace {

class HostAudioTest : public HostTest {
protected:
    // Whether buffer A of the engine's own section holds the address as a
    // 32-bit number.
    bool SectionHoldsAddress(const void* address)
    {
        const uint32_t value = pf::Low32(address);
        const BYTE* code = Engine().GetCodeBufferA();
        const BYTE* end = code + CSynth::kCodeBufferSize;
        // The number can stand at any byte offset in the code, so it is searched for as bytes in
        // memory order: 0x12345678 is looked for as 78 56 34 12. The whole buffer is scanned,
        // including what lies behind the code in use.
        BYTE needle[4];
        std::memcpy(needle, &value, 4);
        return std::search(code, end, needle, needle + 4) != end;
    }
    static bool Listed(const CInstPtrArray& list, CInstBase* inst)
    {
        return std::find(list.begin(), list.end(), inst) != list.end();
    }
};

TEST_F(HostAudioTest, NamesAndHelpTexts)
{
    const NameCase cases[] = {
        {207, "VST input", "receives a mono signal from the host when Patchforge is running as a VST plugin"},
        {332, "Mono Out", "Sends a mono signal to the host when Patchforge is running as a VST plugin"},
        {453, "Delay Compensation",
         "Allows you to send delay compensation to a host in an exported plugin. In line with the VST SDK, the "
         "delay time is expressed as a number of samples.\nYou should only use this component once per plugin"},
    };
    ExpectNames(cases);
}

TEST_F(HostAudioTest, EveryTypeIsWholeAndTheInputTextAssembles)
{
    ExpectEveryTypeWhole({207, 332, 453});
    ExpectTextAssembles(Make<CInstDynBase2>(207));
}

// Lane 0 takes one ring entry per frame; the index wraps at 8,192 entries
// in the reading only; lanes 1 to 3 are never written.
TEST_F(HostAudioTest, VstInputReadsItsRingOneEntryPerFrame)
{
    auto* input = Make<CInstVstInput>(207);
    ASSERT_NE(input->GetRing(), nullptr);
    pf::OfflineSection section(Engine(), 1, Mono);
    section.Connect(input, 0, 0);
    ASSERT_TRUE(section.Build());
    int nonZero = 0;
    // The first lap runs over the ring as it was created and must give silence. Frames are run one
    // at a time because the lanes are read between them.
    for (int frame = 0; frame < CInstVstInput::kRingEntries; ++frame) {
        section.Run(1);
        nonZero += section.GetLane(0, 0) != 0.0f;
    }
    EXPECT_EQ(nonZero, 0);
    // The stored index is 8,192 and not 0. The next frame reads entry 8,192 mod 8,192 = 0, so the
    // second lap starts at the ring's first entry.
    EXPECT_EQ(input->GetRingIndex()->load(), uint32_t(CInstVstInput::kRingEntries));

    // Entry i holds i + 1, so no entry is zero or equal to another, and a skipped or repeated
    // entry shows. Whole numbers up to 8,192 are exact in a float, which allows the exact
    // comparison below.
    for (int i = 0; i < CInstVstInput::kRingEntries; ++i)
        input->GetRing()[i] = float(i + 1);
    std::vector<float> lane0;
    bool otherLanesUntouched = true;
    for (int frame = 0; frame < CInstVstInput::kRingEntries; ++frame) {
        section.Run(1);
        lane0.push_back(section.GetLane(0, 0));
        for (int lane = 1; lane < 4; ++lane)
            otherLanesUntouched = otherLanesUntouched && section.GetLane(0, lane) == 0.0f;
    }
    for (int i = 0; i < CInstVstInput::kRingEntries; ++i)
        ASSERT_EQ(lane0[size_t(i)], float(i + 1)) << "frame " << i;
    EXPECT_TRUE(otherLanesUntouched);
    EXPECT_EQ(input->GetRingIndex()->load(), uint32_t(2 * CInstVstInput::kRingEntries));
}

TEST_F(HostAudioTest, InputsAndOutputsAreListedWhileAttached)
{
    const struct {
        short typeId;
        const CInstPtrArray& (CSynth::*list)() const;
    } cases[] = {{207, &CSynth::GetVstInputs}, {332, &CSynth::GetMonoOuts}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeId);
        CInstBase* inst = Make(c.typeId);
        EXPECT_TRUE(Listed((Engine().*c.list)(), inst));
        inst->UnlinkAll();
        EXPECT_FALSE(Listed((Engine().*c.list)(), inst));
        inst->RelinkAll();
        EXPECT_TRUE(Listed((Engine().*c.list)(), inst));
        Delete(inst);
        // The component is gone by now; its pointer is only compared, not followed.
        EXPECT_FALSE(Listed((Engine().*c.list)(), inst));
    }
    // Without an engine the input has neither a ring nor code, so callers must expect null from
    // both.
    std::unique_ptr<CInstBase> loose(CreateInst(nullptr, nullptr, 207, 0, 0));
    EXPECT_EQ(static_cast<CInstVstInput*>(loose.get())->GetRing(), nullptr);
    EXPECT_EQ(static_cast<CInstVstInput*>(loose.get())->GetCode(), nullptr);
}

TEST_F(HostAudioTest, MonoOutMakesAnAdaptiveStreamMonoAndCountsAsRunning)
{
    CInstBase* add = Make(15); // Stream Add
    CInstBase* out = Make(332);
    // The type is checked before linking, so the Mono seen later comes from the link to the Mono
    // Out.
    ASSERT_EQ(add->GetOutput(0)->GetType(), Stream);
    Connect(add, 0, out, 0);
    out->GetInput(0)->OnLinksChanged();
    EXPECT_EQ(add->GetOutput(0)->GetType(), Mono);
    EXPECT_TRUE(out->L2R_AmIRunning(Engine().NextCallId(), 0));
}

// The own section compiles every listed output's chain and keeps the
// address of each one's value; a deleted output leaves both. (The deleted
// output is listed first: the chain of the same length that follows it
// takes its place in the rebuilt code, so no byte of it is left over.)
TEST_F(HostAudioTest, DeletedMonoOutLeavesTheOwnSection)
{
    auto* second = Make<CInstVstInput>(207);
    auto* first = Make<CInstVstInput>(207);
    CInstBase* deleted = Make(332);
    CInstBase* kept = Make(332);
    Connect(first, 0, kept, 0);
    Connect(second, 0, deleted, 0);
    Engine().CompileOwnSection(true);
    ASSERT_EQ(Engine().GetOwnSectionOffsets().size(), 2u);
    // The deleted output was made first and so has index 0; the kept one has index 1.
    const float* keptValue = Engine().GetOwnSectionOffsets()[1];
    EXPECT_NE(keptValue, nullptr);
    EXPECT_TRUE(SectionHoldsAddress(first->GetRing()));
    EXPECT_TRUE(SectionHoldsAddress(second->GetRing()));

    Delete(deleted);
    EXPECT_EQ(Engine().GetMonoOuts(), CInstPtrArray{kept});
    const int key = Engine().NextCallId();
    kept->L2R_ReLink(key, 0);
    ASSERT_EQ(Engine().GetOwnSectionOffsets().size(), 1u);
    // The kept output moves from index 1 to 0, but the address of its value stays the same.
    EXPECT_EQ(Engine().GetOwnSectionOffsets()[0], keptValue);
    EXPECT_TRUE(SectionHoldsAddress(first->GetRing()));
    // The second input itself still exists, so its ring's address is missing because its chain is
    // no longer compiled, not because the ring has gone.
    EXPECT_FALSE(SectionHoldsAddress(second->GetRing()));
}

TEST_F(HostAudioTest, DelayCompensationTakesTheDelayAtEveryTrigger)
{
    auto* compensation = Make<CInstDelayCompensation>(453);
    EXPECT_EQ(compensation->GetDelay(), 0);
    EXPECT_FALSE(compensation->IsChanged());
    HostValueSource* delay = IntInto(compensation, 0, 512);
    delay->Fire();
    EXPECT_EQ(compensation->GetDelay(), 512);
    EXPECT_TRUE(compensation->IsChanged());
    compensation->ClearChanged();
    // The same 512 sets the flag again: it reports a trigger, not a different value.
    delay->Fire();
    EXPECT_EQ(compensation->GetDelay(), 512);
    EXPECT_TRUE(compensation->IsChanged());
}

} // namespace
