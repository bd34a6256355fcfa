// The wave readers rendered through OfflineSection on blocks that end at a
// guard page: indices clamped and rounded, layouts, bytes, the array readers'
// entries and masks, the built-in waves, and what a dying block leaves.
#include "components/dsp/wavefiles/WaveReaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/dsp/WaveMemTestSupport.h"
#include "core/module/Schematic.h"

using namespace dsp_test;
using namespace wave_mem_test;

namespace {

constexpr float kWaveReadersNaN = std::numeric_limits<float>::quiet_NaN();

// Four lanes of `left`, then four of `right`.
std::vector<float> Pair(float left, float right)
{
    std::vector<float> lanes(4, left);
    lanes.insert(lanes.end(), 4, right);
    return lanes;
}

class WaveReadersTest : public DspTest {
protected:
    MemSource* Source(CMemBlock* block)
    {
        auto* source = Add<MemSource>(OwnSymbol({}, {Mem}), BYTE(0), BYTE(0));
        source->m_block = block;
        return source;
    }
    MemArraySource* ArraySource(const CMemBlockArray& blocks)
    {
        auto* source = Add<MemArraySource>(OwnSymbol({}, {MemArray}), BYTE(0), BYTE(0));
        source->m_blocks = blocks;
        return source;
    }
    // A reader of the type on the block, its index input fed the lanes.
    template <class T = CInstBase>
    T* Reader(short typeId, CMemBlock* block, const std::array<float, 4>& index)
    {
        auto* reader = Make<T>(typeId);
        EXPECT_NE(reader, nullptr);
        Connect(Source(block), 0, reader, 0);
        Connect(Floats(index), 0, reader, 1);
        reader->L2R_TriggerId(m_engine->NextCallId(), 0);
        return reader;
    }
    // The outputs of the component after `frames` frames, lane by lane:
    // out0 lanes, then out1 lanes when it has two.
    std::vector<float> Outputs(CInstBase* inst, int frames = 3)
    {
        const int outputs = inst->GetOutputCount();
        m_section = std::make_unique<pf::OfflineSection>(*m_engine, outputs);
        for (int i = 0; i < outputs; ++i)
            m_section->Connect(inst, i, i);
        EXPECT_TRUE(m_section->Build());
        m_section->Run(frames);
        return Lanes(outputs);
    }
    std::vector<float> Lanes(int outputs) const
    {
        std::vector<float> lanes;
        for (int i = 0; i < outputs; ++i)
            for (int lane = 0; lane < 4; ++lane)
                lanes.push_back(m_section->GetLane(i, lane));
        return lanes;
    }
    // Sets lane `lane` of output `output` of the component in the section's
    // data block, as an earlier sample would have left it.
    void Mark(CInstDynBase2* inst, int output, int lane, float value)
    {
        std::memcpy(m_section->GetDataBlock() + inst->GetOutOffsets()[size_t(output)] + 4 * lane, &value, 4);
    }

    std::unique_ptr<pf::OfflineSection> m_section;
};

TEST_F(WaveReadersTest, NamesAndHelpTexts)
{
    ExpectNames({
        {451, "Wave Read",
            "Reads samples from a wave and sends them to the left and right channels. If the supplied wave "
            "is "
            "mono the same sample is sent to each channel."},
        {342, "Wave Read", "Reads two samples for left and right channels from a stereo wave file"},
        {349, "Wave Read", "Reads one sample from a mono wave file"},
        {379, "Wave Read Byte", "Reads data from a mem in byte (8 bit) size chunks"},
        {452, "Wave Array Read",
            "Reads samples from a wave array. You can specify the index of the wave as well as the sample "
            "index "
            "within that wave."},
        {363, "Wave Array Mono Read", "Reads samples from an array of mono waves."},
    });
}

// Six floats 10 ... 15 (or, for 379, six bytes) at the end of a guarded
// page; each reader's outputs for four index lanes.
TEST_F(WaveReadersTest, IndicesClampAndRoundPerLayout)
{
    struct Case {
        short typeId;
        int channels;
        std::array<float, 4> index;
        std::vector<float> expected; // out0 lanes, then out1 lanes
    };
    const Case cases[] = {
        {451, 1, {2.5f, 3.5f, -1, 1e9f}, {12, 14, 10, 15, 12, 14, 10, 15}},
        {451, 0, {kWaveReadersNaN, 0, 1, 5.4f}, {15, 10, 11, 15, 15, 10, 11, 15}},
        {451, 2, {0, 1, 2, 2.5f}, {10, 12, 14, 14, 11, 13, 15, 15}},
        {342, 0, {0, 1, 2, 1e9f}, {10, 12, 14, 14, 11, 13, 15, 15}},
        {349, 2, {2.5f, 3.5f, -1, kWaveReadersNaN}, {12, 14, 10, 15}},
        {379, 1, {5, 4, 0, 1e9f}, {255, 128, 0, 255}},
        {379, 2, {5, 4, 0, 2.4f}, {127, 127, 0, 127}},
    };
    const std::vector<BYTE> bytes = {0, 1, 127, 127, 128, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typeId << " channels " << c.channels);
        GuardedMem mem = c.typeId == 379 ? GuardedMem(bytes, c.channels)
                                         : GuardedMem(6 * sizeof(float), c.channels, Counting(6, 10));
        ASSERT_NE(mem.Block(), nullptr);
        CInstBase* reader = Reader(c.typeId, mem.Block(), c.index);
        EXPECT_EQ(Outputs(reader), c.expected);
    }
}

// Every size from 0 to 9 bytes under every layout runs without reading a
// byte outside; a block smaller than one frame is held but the code sees
// none, so the outputs keep their values and the limit reads 0.
TEST_F(WaveReadersTest, EverySmallSizeUnderEveryLayout)
{
    struct Layout {
        short typeId;
        int channels;
        int frameBytes;
    };
    const Layout layouts[] = {{451, 1, 4}, {451, 2, 8}, {342, 0, 8}, {349, 2, 4}, {379, 0, 1}, {379, 2, 2}};
    for (const Layout& layout : layouts) {
        for (int size = 0; size <= 9; ++size) {
            SCOPED_TRACE(testing::Message() << layout.typeId << "/" << layout.channels << " size " << size);
            GuardedMem mem(std::vector<BYTE>(size_t(size), 7), layout.channels);
            GuardedMem empty(size_t(0), layout.channels);
            CMemBlock* block = size > 0 ? mem.Block() : empty.Block();
            ASSERT_NE(block, nullptr);
            auto* reader = Reader<CInstDynBase2>(layout.typeId, block, {1e9f, -5, kWaveReadersNaN, 3});
            const int frames = size / layout.frameBytes;
            EXPECT_EQ(reader->R2L_GetFloat(0, 0), float(std::max(frames - 1, 0)));
            EXPECT_EQ(block->m_readers, std::vector<CInstBase*>{reader});
            const std::vector<float> lanes = Outputs(reader);
            if (frames == 0)
                EXPECT_EQ(lanes, std::vector<float>(lanes.size(), 0.0f));
            else
                EXPECT_NE(lanes[0], 0.0f);
        }
    }
}

TEST_F(WaveReadersTest, WithoutABlockTheLimitIsZeroAndTheOutputsHold)
{
    for (short typeId : {451, 342, 349, 379}) {
        SCOPED_TRACE(typeId);
        auto* reader = Reader<CInstDynBase2>(typeId, nullptr, {1, 1, 1, 1});
        EXPECT_EQ(reader->R2L_GetFloat(0, 0), 0.0f);
        Outputs(reader, 1);
        Mark(reader, 0, 2, 9.0f);
        m_section->Run(2);
        EXPECT_EQ(m_section->GetLane(0, 2), 9.0f);
    }
}

// Wave Read follows the channel count: a stereo block rebuilds its code, a
// mono one switches back, a block of the same layout rebuilds nothing.
TEST_F(WaveReadersTest, WaveReadRebuildsOnlyWhenTheLayoutChanges)
{
    GuardedMem mono(16, 1, Counting(4, 1));
    GuardedMem stereo(16, 2, Counting(4, 1));
    GuardedMem otherMono(8, 0, Counting(2, 5));
    auto* reader = Make<CInstWaveRead>(451);
    MemSource* source = Source(nullptr);
    Connect(source, 0, reader, 0);
    Connect(Floats({1, 1, 1, 1}), 0, reader, 1);
    struct Step {
        CMemBlock* block;
        int layout;
        bool rebuilt;
        float left, right;
    };
    const Step steps[] = {
        {mono.Block(), 1, false, 2, 2},
        {stereo.Block(), 2, true, 3, 4},
        {stereo.Block(), 2, false, 3, 4},
        {otherMono.Block(), 1, true, 6, 6},
        {mono.Block(), 1, false, 2, 2},
    };
    // A block built after the section's last layout pass asks for a new one.
    Outputs(reader);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.layout);
        source->m_block = step.block;
        reader->L2R_TriggerId(m_engine->NextCallId(), 0);
        EXPECT_EQ(reader->GetLayout(), step.layout);
        EXPECT_EQ(reader->NeedsAllocation(), step.rebuilt);
        EXPECT_EQ(Outputs(reader), Pair(step.left, step.right));
    }
}

// Wave Array Read over {A, null, B}: both blocks taken; each lane reads its
// wave, a lane on the null entry keeps its outputs, a wave index below 0
// outputs 0.
TEST_F(WaveReadersTest, WaveArrayReadEntriesAndMask)
{
    GuardedMem a(32, 2, Counting(8, 1));
    GuardedMem b(16, 2, Counting(4, 21));
    auto* reader = Make<CInstWaveArrayRead>(452);
    Connect(ArraySource({a.Block(), nullptr, b.Block()}), 0, reader, 0);
    Connect(Floats({0, 1, 2, -0.2f}), 0, reader, 1);
    Connect(Floats({1, 1, 1e9f, 1}), 0, reader, 2);
    reader->L2R_TriggerId(m_engine->NextCallId(), 0);
    EXPECT_EQ(a.Block()->m_readers, std::vector<CInstBase*>{reader});
    EXPECT_EQ(b.Block()->m_readers, std::vector<CInstBase*>{reader});
    EXPECT_EQ(reader->GetCells()->waveLimits[0], 2.0f);
    Outputs(reader, 1);
    Mark(reader, 0, 1, 7);
    Mark(reader, 1, 1, 8);
    m_section->Run(1);
    EXPECT_EQ(Lanes(2), (std::vector<float>{3, 7, 23, 0, 4, 8, 24, 0}));
}

// Entries are read in the layout of the code (that of the last non-null
// entry): a mono block of four floats beside a stereo one holds two frames,
// and index 1e9 reads its last frame, inside it.
TEST_F(WaveReadersTest, WaveArrayReadMeasuresEveryEntryInItsLayout)
{
    GuardedMem mono(16, 1, Counting(4, 1));
    GuardedMem stereo(16, 2, Counting(4, 21));
    GuardedMem tiny(4, 1, {5});
    auto* reader = Make<CInstWaveArrayRead>(452);
    Connect(ArraySource({mono.Block(), tiny.Block(), stereo.Block()}), 0, reader, 0);
    Connect(Floats({0, 2, 1, 0}), 0, reader, 1);
    Connect(Floats({1e9f, 1e9f, 0, 0}), 0, reader, 2);
    reader->L2R_TriggerId(m_engine->NextCallId(), 0);
    EXPECT_EQ(reader->GetLayout(), 2);
    EXPECT_EQ(reader->GetEntryLimit(0), 1.0f);
    EXPECT_EQ(reader->GetEntryPointer(1), 0u); // smaller than one frame
    EXPECT_EQ(Outputs(reader), (std::vector<float>{3, 23, 0, 1, 4, 24, 0, 2}));
}

// Unlinked, Wave Array Mono Read reads its built-in waves: the ramp, which
// reads 0 one past its end, and the quarter sine; its wave index is clamped,
// not masked.
TEST_F(WaveReadersTest, WaveArrayMonoReadBuiltInWaves)
{
    auto* reader = Make<CInstWaveArrayMonoRead>(363);
    Connect(Floats({0, 0, 1, -0.2f}), 0, reader, 1);
    Connect(Floats({255, 256, 128, 255}), 0, reader, 2);
    const std::vector<float> lanes = Outputs(reader);
    EXPECT_EQ(lanes[0], 255.0f / 256.0f);
    EXPECT_EQ(lanes[1], 0.0f);
    EXPECT_NEAR(lanes[2], std::sin(3.1415 / 2), 1e-7);
    EXPECT_EQ(lanes[3], 255.0f / 256.0f);
}

// A block held in two entries is listed twice and cleared one entry per
// call of the drop; a dying block leaves a single reader with no block, its
// outputs held; a reader destroyed first is no longer listed.
TEST_F(WaveReadersTest, DyingBlocks)
{
    GuardedMem a(16, 1, Counting(4, 1));
    auto* array = Make<CInstWaveArrayRead>(452);
    Connect(ArraySource({a.Block(), a.Block()}), 0, array, 0);
    array->L2R_TriggerId(m_engine->NextCallId(), 0);
    EXPECT_EQ(a.Block()->m_readers, (std::vector<CInstBase*>{array, array}));
    array->OnMemDeleted(a.Block());
    EXPECT_EQ(array->GetBlocks(), (CMemBlockArray{nullptr, a.Block()}));
    EXPECT_EQ(array->GetEntryPointer(0), 0u);
    EXPECT_NE(array->GetEntryPointer(1), 0u);

    auto* reader = Reader<CInstWaveRead>(451, a.Block(), {2, 2, 2, 2});
    auto* gone = Reader<CInstWaveReadMono>(349, a.Block(), {2, 2, 2, 2});
    Root()->GetContent()->DetachInst(gone);
    delete gone;
    EXPECT_EQ(a.Block()->m_readers, (std::vector<CInstBase*>{array, array, reader}));
    EXPECT_EQ(Outputs(reader), Pair(3, 3));
    a.Kill();
    EXPECT_EQ(array->GetBlocks(), (CMemBlockArray{nullptr, nullptr}));
    EXPECT_EQ(reader->GetBlock(), nullptr);
    EXPECT_EQ(reader->GetCells()->data, 0u);
    EXPECT_EQ(reader->R2L_GetFloat(0, 0), 0.0f);
    m_section->Run(2);
    EXPECT_EQ(Lanes(2), Pair(3, 3));
}

} // namespace
