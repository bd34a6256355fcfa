// The wave writers and Mono Counter rendered through OfflineSection, the
// writers on blocks that end at a guard page: where each index writes, the
// byte writer's bytes, a recording played back by a reader, and the
// counter alone and in a poly section.
#include "components/dsp/wavefiles/WaveWriters.h"

#include <gtest/gtest.h>

#include <cstring>

#include "components/dsp/WaveMemTestSupport.h"

using namespace dsp_test;
using namespace wave_mem_test;

namespace {

class WaveWritersTest : public DspTest {
protected:
    MemSource* Source(CMemBlock* block)
    {
        auto* source = Add<MemSource>(OwnSymbol({}, {Mem}), BYTE(0), BYTE(0));
        source->m_block = block;
        return source;
    }
    // A writer of the type on the block, its inputs after the Mem fed by
    // lane values (lane 0 is the one that counts).
    template <class T = CInstWaveMemBase>
    T* Writer(short typeId, CMemBlock* block, const std::vector<float>& inputs)
    {
        auto* writer = Make<T>(typeId);
        EXPECT_NE(writer, nullptr);
        Connect(Source(block), 0, writer, 0);
        for (size_t i = 0; i < inputs.size(); ++i)
            Connect(Floats({inputs[i], -1, -1, -1}, Mono), 0, writer, int(i) + 1);
        writer->L2R_TriggerId(m_engine->NextCallId(), 0);
        return writer;
    }
    // Runs the component's outputs for `frames` frames.
    void Run(CInstBase* inst, int frames)
    {
        const int outputs = inst->GetOutputCount();
        m_section = std::make_unique<pf::OfflineSection>(*m_engine, outputs, Mono);
        for (int i = 0; i < outputs; ++i)
            m_section->Connect(inst, i, i);
        ASSERT_TRUE(m_section->Build());
        m_section->Run(frames);
    }

    std::unique_ptr<pf::OfflineSection> m_section;
};

TEST_F(WaveWritersTest, NamesAndHelpTexts)
{
    ExpectNames({
        {355, "Wave Write", "Writes a value to memory in a specified location"},
        {345, "Wave Write", "Writes a value to memory in a specified location"},
        {377, "Wave Write Byte",
            "Writes a float value as a byte (8 bit) value to memory in a specified location"},
        {343, "Mono Counter", "Counter running at sample rate"},
    });
}

// Wave Write on a block of ten floats: the sample each index writes, if
// any; the value passes through either way.
TEST_F(WaveWritersTest, WaveWriteIndices)
{
    struct Case {
        float index;
        int written; // -1: none
    };
    const Case cases[] = {{10, -1}, {9.4f, 9}, {-3, 0}, {3e9f, -1}, {4.5f, 4}, {5.5f, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        GuardedMem mem(40, 1);
        ASSERT_NE(mem.Block(), nullptr);
        auto* writer = Writer(355, mem.Block(), {c.index, 5});
        EXPECT_EQ(writer->R2L_GetFloat(0, 0), 9.0f);
        Run(writer, 1);
        EXPECT_EQ(m_section->GetLane(0, 0), 5.0f);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(mem.Floats()[i], i == c.written ? 5.0f : 0.0f) << i;
    }
}

// The stereo writer fills both floats of a frame and passes both values.
TEST_F(WaveWritersTest, StereoWriterWritesAFrame)
{
    GuardedMem mem(16, 2);
    auto* writer = Writer(345, mem.Block(), {1, 7, 8});
    EXPECT_EQ(writer->R2L_GetFloat(0, 0), 1.0f);
    Run(writer, 1);
    EXPECT_EQ(std::vector<float>(mem.Floats(), mem.Floats() + 4), (std::vector<float>{0, 0, 7, 8}));
    EXPECT_EQ(m_section->GetLane(0, 0), 7.0f);
    EXPECT_EQ(m_section->GetLane(1, 0), 8.0f);
}

// Wave Write Byte stores the low 8 bits of the rounded value, outputs the
// value itself and leaves every other byte alone.
TEST_F(WaveWritersTest, ByteWriterStoresTheLowByte)
{
    struct Case {
        float index, value;
        std::vector<BYTE> bytes;
    };
    const Case cases[] = {
        {2, 300, {1, 2, 44, 4}},
        {3, -1, {1, 2, 3, 255}},
        {9, 7, {1, 2, 3, 7}},
        {-1, 256.4f, {0, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        GuardedMem mem(std::vector<BYTE>{1, 2, 3, 4}, 0);
        auto* writer = Writer(377, mem.Block(), {c.index, c.value});
        EXPECT_EQ(writer->R2L_GetFloat(0, 0), 3.0f);
        Run(writer, 1);
        const auto* bytes = reinterpret_cast<const BYTE*>(mem.Floats());
        EXPECT_EQ(std::vector<BYTE>(bytes, bytes + 4), c.bytes);
        EXPECT_EQ(m_section->GetLane(0, 0), c.value);
    }
}

// Without a block a writer only passes its value on; its limit reads 0.
TEST_F(WaveWritersTest, WithoutABlockOnlyThePassThrough)
{
    for (short typeId : {355, 345, 377}) {
        SCOPED_TRACE(typeId);
        auto* writer
            = Writer(typeId, nullptr, typeId == 345 ? std::vector<float>{0, 3, 4} : std::vector<float>{0, 3});
        EXPECT_EQ(writer->R2L_GetFloat(0, 0), 0.0f);
        Run(writer, 2);
        EXPECT_EQ(m_section->GetLane(0, 0), 3.0f);
    }
}

// A Mono Counter drives a writer recording its count into a block; a Wave
// Read with a counter of its own plays the ramp back exactly.
TEST_F(WaveWritersTest, RecordAndPlayBack)
{
    GuardedMem mem(64, 1);
    auto* counter = Make(343);
    auto* writer = Make(355);
    Connect(Source(mem.Block()), 0, writer, 0);
    Connect(counter, 0, writer, 1);
    Connect(counter, 0, writer, 2);
    writer->L2R_TriggerId(m_engine->NextCallId(), 0);
    Run(writer, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(mem.Floats()[i], float(i));

    auto* reader = Make(451);
    auto* playCounter = Make(343);
    Connect(Source(mem.Block()), 0, reader, 0);
    Connect(playCounter, 0, reader, 1);
    reader->L2R_TriggerId(m_engine->NextCallId(), 0);
    pf::OfflineSection section(*m_engine, 1);
    section.Connect(reader, 0, 0);
    ASSERT_TRUE(section.Build());
    EXPECT_EQ(Render(section, 20),
        (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15, 15, 15, 15}));
}

// The count before each sample's increment, in every lane; a reset starts it
// again; from 16,777,210 it stops at 2^24.
TEST_F(WaveWritersTest, MonoCounterCounts)
{
    auto* counter = Make<CInstMonoCounter>(343);
    pf::OfflineSection section(*m_engine, 1);
    section.Connect(counter, 0, 0);
    ASSERT_TRUE(section.Build());
    EXPECT_EQ(Render(section, 4, 0, 3), (std::vector<double>{0, 1, 2, 3}));
    counter->L2R_TriggerId(m_engine->NextCallId(), 0);
    EXPECT_EQ(Render(section, 2, 0, 1), (std::vector<double>{0, 1}));
    auto* lanes = const_cast<CInstMonoCounter::SLanes*>(counter->GetLanes());
    for (float& lane : lanes->count)
        lane = 16777210.0f;
    EXPECT_EQ(Render(section, 9),
        (std::vector<double>{
            16777210, 16777211, 16777212, 16777213, 16777214, 16777215, 16777216, 16777216, 16777216}));
}

using MonoCounterPolyTest = PolySectionTest;

// Every sound process running the poly section advances the one count.
TEST_F(MonoCounterPolyTest, ThreeProcessesAdvanceItByThree)
{
    auto* counter = Make<CInstMonoCounter>(343);
    CInstPolyToMono* polyToMono = PolyToMono(counter);
    Compile(polyToMono);
    for (int i = 0; i < 3; ++i)
        StartVoice(polyToMono, NewProcess(polyToMono), 0);
    m_section->Run(10);
    EXPECT_EQ(counter->GetLanes()->count[0], 30.0f);
}

} // namespace
