#include "codegen/FrameCallBase.h"

#include <gtest/gtest.h>

#include <vector>

#include "components/dsp/DspTestSupport.h"

using namespace dsp_test;

namespace {

// Counts its calls and records the data block it was given.
class CountingFrameCall : public CInstFrameCallBase {
public:
    CountingFrameCall(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol)
        : CInstFrameCallBase(root, parent, symbol, 0, 0)
    { }
    ~CountingFrameCall() override { StopFrameCalls(); }
    void OnFrame(BYTE* block) noexcept override
    {
        ++m_calls;
        m_lastBlock = block;
    }

    int m_calls = 0;
    BYTE* m_lastBlock = nullptr;
};

class FrameCallBaseTest : public DspTest { };

// The handler runs on the samples whose index in the block is a multiple of
// 256, with the section's data block; ceil(n / 256) calls per block of n.
TEST_F(FrameCallBaseTest, HandlerRunsEvery256SamplesOfABlockWithTheDataBlock)
{
    for (int blockSize : {1, 255, 256, 441, 1024}) {
        SCOPED_TRACE(blockSize);
        auto* inst = Add<CountingFrameCall>(OwnSymbol({}, {Frame}));
        pf::OfflineSection section(*m_engine, 1, Frame);
        section.Connect(inst, 0, 0);
        ASSERT_TRUE(section.Build());
        for (int frame = 0; frame < blockSize; ++frame) {
            const int before = inst->m_calls;
            section.Run(1, blockSize);
            EXPECT_EQ(inst->m_calls - before, frame % 256 == 0 ? 1 : 0) << frame;
        }
        EXPECT_EQ(inst->m_calls, (blockSize + 255) / 256);
        EXPECT_EQ(inst->m_lastBlock, section.GetDataBlock());
        section.Run(blockSize, blockSize);
        EXPECT_EQ(inst->m_calls, 2 * ((blockSize + 255) / 256));
    }
}

// The output frame takes 4,112 bytes and InitSound points each lane of its
// slot at that lane's buffer, which FindFrame then trusts.
TEST_F(FrameCallBaseTest, OutputFrameSlotHoldsItsLaneBufferAddresses)
{
    auto* inst = Add<CountingFrameCall>(OwnSymbol({}, {Frame}));
    pf::OfflineSection section(*m_engine, 1, Frame);
    section.Connect(inst, 0, 0);
    ASSERT_TRUE(section.Build());
    const int slot = inst->GetOutOffsets().at(0);
    EXPECT_EQ(section.GetOffset(0), slot);
    EXPECT_GE(section.GetDataSize(), slot + pf::kFrameSize);
    BYTE* block = section.GetDataBlock();
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(section.GetLaneBits(0, lane), pf::Low32(block + slot + 16 + 1024 * lane));
    EXPECT_EQ(pf::FindFrame(block, slot), reinterpret_cast<float*>(block + slot + 16));
    EXPECT_EQ(pf::FindFrame(block, 0), nullptr); // the zero slot
    pf::StoreDataWord(block, slot, 0);
    EXPECT_EQ(pf::FindFrame(block, slot), nullptr);
}

// Outside an engine there is nothing to call: no holder, no text.
TEST_F(FrameCallBaseTest, WithoutARootThereIsNoText)
{
    CountingFrameCall inst(nullptr, nullptr, OwnSymbol({}, {Frame}));
    EXPECT_TRUE(inst.GetAsmText().IsEmpty());
    EXPECT_EQ(inst.GetCode(), nullptr);
}

} // namespace
