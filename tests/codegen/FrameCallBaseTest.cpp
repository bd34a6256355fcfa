#include "codegen/stream/FrameCallBase.h"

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

// A handler that leaves rbx, rsi, rdi and xmm0-7 all ones and stores an SSE
// value on its own stack with an aligned move, which faults unless the
// trampoline gave it a 16-byte aligned stack.
class ClobberingFrameCall : public CInstFrameCallBase {
public:
    ClobberingFrameCall(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol)
        : CInstFrameCallBase(root, parent, symbol, 0, 0)
    { }
    ~ClobberingFrameCall() override { StopFrameCalls(); }
    void OnFrame(BYTE*) noexcept override
    {
        ++m_calls;
        alignas(16) float stored[4];
        __asm__ volatile("pcmpeqd %%xmm0, %%xmm0\n\t"
                         "movaps %%xmm0, %0\n\t"
                         "movaps %%xmm0, %%xmm1\n\t"
                         "movaps %%xmm0, %%xmm2\n\t"
                         "movaps %%xmm0, %%xmm3\n\t"
                         "movaps %%xmm0, %%xmm4\n\t"
                         "movaps %%xmm0, %%xmm5\n\t"
                         "movaps %%xmm0, %%xmm6\n\t"
                         "movaps %%xmm0, %%xmm7\n\t"
                         "mov $-1, %%rbx\n\t"
                         "mov $-1, %%rsi\n\t"
                         "mov $-1, %%rdi\n\t"
                         : "=m"(stored)
                         :
                         : "rbx", "rsi", "rdi", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7");
    }

    int m_calls = 0;
};

class FrameCallBaseTest : public PolySectionTest { };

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

namespace {

// The clobbering handler, called inside a Down-sample loop (twice per 256
// samples) and from a poly section's voice code (once per process), leaves
// the counters beside it right.
TEST_F(FrameCallBaseTest, ClobberingHandlerLeavesTheResultsRight)
{
    {
        SCOPED_TRACE("Down-sample");
        auto* handler = Add<ClobberingFrameCall>(OwnSymbol({}, {Frame}));
        TextInst* pass = Text({Mono, Frame}, {Mono}, stream_test::kCounter);
        Connect(handler, 0, pass, 1);
        CInstBase* down = Make(368);
        Connect(pass, 0, down, 0);
        pf::OfflineSection section(*m_engine, 1, Mono);
        section.Connect(down, 0, 0);
        ASSERT_TRUE(section.Build());
        for (int n = 1; n <= 600; ++n) {
            section.Run(1, 441);
            ASSERT_EQ(section.GetLane(0, 0), 2.0f * float(n)) << n;
        }
        // Frames 0 and 256 of the first 441-frame block, frame 0 of the second.
        EXPECT_EQ(handler->m_calls, 2 * 3);
    }
    {
        SCOPED_TRACE("poly section");
        auto* handler = Add<ClobberingFrameCall>(OwnSymbol({}, {Frame}));
        TextInst* pass = Text({Poly, Frame}, {Poly}, stream_test::kCounter);
        Connect(handler, 0, pass, 1);
        CInstPolyToMono* polyToMono = PolyToMono(pass);
        Compile(polyToMono);
        CSoundProcess* processes[2] = {NewProcess(polyToMono), NewProcess(polyToMono)};
        for (CSoundProcess* process : processes)
            for (int lane = 0; lane < 4; ++lane)
                StartVoice(polyToMono, process, lane);
        for (int n = 1; n <= 600; ++n) {
            m_section->Run(1, 441);
            ASSERT_EQ(m_section->GetLane(0, 0), 8.0f * float(n)) << n;
        }
        EXPECT_EQ(handler->m_calls, 2 * 3); // per process
    }
}

} // namespace
