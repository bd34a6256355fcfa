#include "codegen/stream/VoiceBlockLoop.h"

#include <gtest/gtest.h>

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codegen/HexText.h"
#include "codegen/stream/SectionCodeWriter.h"
#include "codegen/SlotCodeTestSupport.h"
#include "platform/lowmem/LowMem.h"
#include "support/RegisterPatterns.h"

namespace {

constexpr int kVoiceBlockLoopMaskOffset = 4160;
constexpr int kMaxFrames = 64;

// The end cell and the sums of a block form.
struct alignas(16) Cells {
    int32_t end;
    int32_t unused[3];
    float sums[kMaxFrames][4];
};

// What happens to a process between two stretches of frames, as a voice
// source would make it happen: a voice started in a lane (the lane of
// every slot back to its initial number, the lane active), a lane copy
// (the init code run on a copy of the block, the lane taken back) and the
// init code run on the whole block.
struct Step {
    enum Kind { Frames, Start, Copy, Free } kind;
    int first; // Frames: from; Start and Copy: the lane
    int end;
};

// A text's code as written, run frame by frame on one block, and its block
// form, run stretch by stretch on another that starts equal.
class BlockRun {
public:
    explicit BlockRun(const std::string& text)
        : m_run(text),
          m_written(m_run.Body()),
          m_init(m_run.Init()),
          m_cells(sizeof(Cells)),
          m_asWritten(m_run.NewBlock()),
          m_blockForm(m_run.NewBlock())
    {
        for (pf::LowBuffer* block : {&m_asWritten, &m_blockForm})
            for (int lane = 0; lane < 4; ++lane)
                SetLane(block->As<BYTE>(), kVoiceBlockLoopMaskOffset + 4 * lane, lane == 1 ? 0 : -1);
        m_place.polyOffset = m_run.Offset("out");
        m_place.maskOffset = kVoiceBlockLoopMaskOffset;
        m_place.endCell = pf::Low32(&m_cells.As<Cells>()->end);
        m_place.sums = pf::Low32(&m_cells.As<Cells>()->sums[0][0]);
        m_place.readOnly = {slot_test::TableRange()};
        m_built = pf::BuildVoiceBlockLoop(m_written.data(), m_written.size(), m_place, m_loop);
        if (!m_built)
            return;
        pf::SectionCodeWriter writer(m_function.As<BYTE>(), m_function.Size());
        writer.BeginFrame(pf::SectionCodeWriter::Frame::kEbpEbx);
        writer.PutBytes(m_loop.data(), m_loop.size());
        writer.EndFrame();
        m_built = writer.Finish();
    }

    bool Built() const { return m_built; }
    const std::vector<BYTE>& Loop() const { return m_loop; }
    int32_t Offset(const char* name) const { return m_run.Offset(name); }

    // Runs the step on both blocks; the blocks and the stretch's sums must
    // agree byte for byte.
    void Take(const Step& step)
    {
        switch (step.kind) {
        case Step::Frames:
            Frames(step.first, step.end);
            break;
        case Step::Start:
            for (pf::LowBuffer* block : {&m_asWritten, &m_blockForm})
                StartLane(block->As<BYTE>(), step.first);
            break;
        case Step::Copy:
            for (pf::LowBuffer* block : {&m_asWritten, &m_blockForm})
                CopyLane(block->As<BYTE>(), step.first);
            break;
        case Step::Free:
            for (pf::LowBuffer* block : {&m_asWritten, &m_blockForm})
                slot_test::RunBody(m_init, *block, 0);
            break;
        }
        EXPECT_EQ(slot_test::Bytes(m_blockForm, m_run.Size()), slot_test::Bytes(m_asWritten, m_run.Size()));
    }

private:
    static void SetLane(BYTE* block, int at, int32_t value) { std::memcpy(block + at, &value, 4); }
    void Frames(int first, int end)
    {
        Cells& cells = *m_cells.As<Cells>();
        cells.end = end;
        std::memset(cells.sums, 0, sizeof cells.sums);
        pf_test::CallSectionDefined(m_function.Get(), m_blockForm.Get(), first,
            {{m_blockForm.Get(), m_run.Size()}, {&cells, sizeof cells}});
        const BYTE* block = m_asWritten.As<BYTE>();
        for (int frame = first; frame < end; ++frame) {
            slot_test::RunBody(m_written, m_asWritten, frame);
            const __m128 out = _mm_loadu_ps(reinterpret_cast<const float*>(block + m_place.polyOffset));
            const __m128 mask = _mm_loadu_ps(reinterpret_cast<const float*>(block + kVoiceBlockLoopMaskOffset));
            alignas(16) float expected[4];
            _mm_store_ps(expected, _mm_add_ps(_mm_setzero_ps(), _mm_and_ps(out, mask)));
            EXPECT_EQ(std::memcmp(cells.sums[frame - first], expected, sizeof expected), 0)
                << "frame " << frame;
        }
    }
    void StartLane(BYTE* block, int lane)
    {
        const pf::LowBuffer initial = m_run.NewBlock();
        for (size_t at = size_t(slot_test::kFirstSlot) + 4 * size_t(lane); at < m_run.Size(); at += 16)
            std::memcpy(block + at, initial.As<BYTE>() + at, 4);
        SetLane(block, kVoiceBlockLoopMaskOffset + 4 * lane, -1);
    }
    void CopyLane(BYTE* block, int lane)
    {
        pf::LowBuffer scratch(m_run.Size());
        std::memcpy(scratch.Get(), block, m_run.Size());
        slot_test::RunBody(m_init, scratch, 0);
        for (size_t at = 16 + 4 * size_t(lane); at < m_run.Size(); at += 16)
            std::memcpy(block + at, scratch.As<BYTE>() + at, 4);
    }

    slot_test::CSlotRun m_run;
    std::vector<BYTE> m_written;
    std::vector<BYTE> m_init;
    pf::LowBuffer m_cells;
    pf::LowBuffer m_asWritten;
    pf::LowBuffer m_blockForm;
    pf::LowBuffer m_function = pf::LowBuffer(4096, true);
    pf::VoiceBlockPlace m_place;
    std::vector<BYTE> m_loop;
    bool m_built = false;
};

struct Case {
    const char* name;
    std::string text;
};

// Each text restarts its state in stage 0, for the lane copies.
const Case kCases[] = {
    {"a filter carrying its state",
        "float b0=0.3;float a1=0.5;float a2=-0.25;float half=0.5;stage 0;movaps xmm0,half;movaps d1,xmm0;"
        "movaps d2,xmm0;stage 1;movaps xmm0,in;mulps xmm0,b0;movaps xmm1,d1;mulps xmm1,a1;addps xmm0,xmm1;"
        "movaps xmm2,d2;mulps xmm2,a2;addps xmm0,xmm2;movaps xmm3,d1;movaps d2,xmm3;movaps d1,xmm0;"
        "movaps out,xmm0;"},
    {"a phase wrapping",
        "float step=0.37;float one=1.0;stage 0;movaps xmm0,step;movaps phase,xmm0;stage 1;movaps xmm0,phase;"
        "addps xmm0,step;movaps xmm1,xmm0;cmpps xmm1,one,5;andps xmm1,one;subps xmm0,xmm1;movaps phase,xmm0;"
        "movaps out,xmm0;"},
    {"every fourth frame",
        "float step=0.25;stage 0;movaps xmm0,step;movaps c,xmm0;stage 1;mov eax,ecx;and eax,3;cmp eax,0;"
        "jnz skip;movaps xmm0,c;addps xmm0,step;movaps c,xmm0;skip: movaps xmm1,c;addps xmm1,acc;"
        "movaps acc,xmm1;movaps out,xmm1;"},
    {"a value only every fourth frame stores",
        "float step=0.25;stage 0;movaps xmm0,step;movaps acc,xmm0;stage 1;mov eax,ecx;and eax,3;cmp eax,0;"
        "jnz skip;movaps xmm0,acc;addps xmm0,step;movaps t,xmm0;movaps xmm1,t;mulps xmm1,step;"
        "movaps acc,xmm1;skip: movaps xmm2,acc;movaps out,xmm2;"},
    {"a value every fourth frame from values nothing writes",
        "float step=0.37;float scale=900.0;int tmask=4095;stage 0;movaps xmm0,step;movaps cut,xmm0;stage 1;"
        "mov eax,ecx;and eax,3;cmp eax,0;jnz skip;movaps xmm0,cut;mulps xmm0,scale;cvtps2dq xmm0,xmm0;"
        "pand xmm0,tmask;pslld xmm0,2;movaps idx,xmm0;mov eax,idx[0];add eax,sine;movss xmm4,[eax];"
        "mov eax,idx[1];add eax,sine;movss xmm5,[eax];mov eax,idx[2];add eax,sine;movss xmm6,[eax];"
        "mov eax,idx[3];add eax,sine;movss xmm7,[eax];unpcklps xmm4,xmm5;unpcklps xmm6,xmm7;"
        "movlhps xmm4,xmm6;movaps coef,xmm4;skip: movaps xmm1,coef;addps xmm1,acc;movaps acc,xmm1;"
        "movaps out,xmm1;"},
    {"table reads",
        "int tmask=4095;float step=37.0;stage 0;movaps xmm0,step;movaps phase,xmm0;stage 1;movaps xmm0,phase;"
        "addps xmm0,step;movaps phase,xmm0;cvtps2dq xmm0,xmm0;pand xmm0,tmask;pslld xmm0,2;movaps idx,xmm0;"
        "mov eax,idx[0];add eax,sine;movss xmm4,[eax];mov eax,idx[1];add eax,sine;movss xmm5,[eax];"
        "mov eax,idx[2];add eax,sine;movss xmm6,[eax];mov eax,idx[3];add eax,sine;movss xmm7,[eax];"
        "unpcklps xmm4,xmm5;unpcklps xmm6,xmm7;movlhps xmm4,xmm6;movaps out,xmm4;"},
    {"lanes through general registers and x87",
        "float one=1.0;stage 0;movaps xmm0,one;movaps x,xmm0;stage 1;movaps xmm0,x;addps xmm0,one;"
        "movaps x,xmm0;fld x[1];fld one[0];fadd;fstp x[1];mov eax,x[1];mov y[2],eax;movaps xmm1,x;addps "
        "xmm1,y;"
        "movaps out,xmm1;"},
    {"a value kept from stage 2 to stage 3",
        "float one=1.0;stage 0;movaps xmm0,one;movaps acc,xmm0;stage 2;movaps xmm0,acc;movaps temp,xmm0;"
        "stage 3;movaps xmm0,temp;addps xmm0,one;movaps acc,xmm0;movaps out,xmm0;"},
    {"a loop inside the code",
        "float a=0.125;stage 0;movaps xmm0,a;movaps acc,xmm0;stage 1;mov eax,3;top: movaps xmm0,acc;"
        "addps xmm0,a;movaps acc,xmm0;sub eax,1;cmp eax,0;jnz top;movaps out,xmm0;"},
};

// The block form leaves the data block as the code as written does after
// every stretch of frames, and each frame's sum is its masked output,
// whatever happens to the lanes between stretches: a voice started, a lane
// copied, the init code run on the block, and a new block starting.
TEST(VoiceBlockLoopTest, TheBlockFormLeavesWhatTheCodeAsWrittenLeaves)
{
    const Step steps[] = {
        {Step::Frames, 0, 1},
        {Step::Frames, 1, 5},
        {Step::Start, 1, 0},
        {Step::Frames, 5, 64},
        {Step::Copy, 2, 0},
        {Step::Frames, 0, 3},
        {Step::Free, 0, 0},
        {Step::Frames, 3, 40},
        {Step::Start, 3, 0},
        {Step::Copy, 0, 0},
        {Step::Frames, 40, 64},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        BlockRun run(c.text);
        ASSERT_TRUE(run.Built());
        for (const Step& step : steps) {
            SCOPED_TRACE(
                testing::Message() << "step " << int(step.kind) << " " << step.first << " " << step.end);
            run.Take(step);
        }
    }
}

int Occurrences(const std::vector<BYTE>& code, int32_t value)
{
    const BYTE bytes[] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
    int count = 0;
    for (auto it = code.begin(); (it = std::search(it, code.end(), bytes, bytes + 4)) != code.end(); ++it)
        ++count;
    return count;
}

// A value one frame stores and the next reads stays in a spare register:
// the block form names its slot where it loads it before the frames and
// where each frame stores it, and no more; a value that a lane write
// changes is read from the block.
TEST(VoiceBlockLoopTest, CarriedValuesStayInRegisters)
{
    BlockRun filter(kCases[0].text);
    ASSERT_TRUE(filter.Built());
    for (const char* name : {"d1", "d2"})
        EXPECT_EQ(Occurrences(filter.Loop(), filter.Offset(name)), 2) << name;
    BlockRun lanes(kCases[6].text);
    ASSERT_TRUE(lanes.Built());
    EXPECT_EQ(Occurrences(lanes.Loop(), lanes.Offset("x")), 3);
}

// Code that a jump skips on some frames and that computes the same every
// time it runs (from values nothing in the code writes) runs once per
// stretch, behind a guard on r12 ("test r12d,r12d"); code that carries a
// value from one run to the next runs whenever the jump lets it.
TEST(VoiceBlockLoopTest, CodeGivingTheSameEachTimeRunsOncePerStretch)
{
    const std::vector<BYTE> guard = {0x45, 0x85, 0xE4};
    const auto guards = [&guard](const std::vector<BYTE>& code) {
        int count = 0;
        for (auto it = code.begin();
             (it = std::search(it, code.end(), guard.begin(), guard.end())) != code.end(); ++it)
            ++count;
        return count;
    };
    BlockRun same(kCases[4].text);
    ASSERT_TRUE(same.Built());
    EXPECT_EQ(guards(same.Loop()), 1);
    for (const Case& c : {kCases[2], kCases[3]}) {
        SCOPED_TRACE(c.name);
        BlockRun carried(c.text);
        ASSERT_TRUE(carried.Built());
        EXPECT_EQ(guards(carried.Loop()), 0);
    }
}

// Code that could see or change something outside its own data block while
// the frames of other processes would have run in between is refused.
TEST(VoiceBlockLoopTest, RefusesCodeThatReachesOutsideItsBlock)
{
    const uint32_t table = slot_test::TableAddress(kTableSine);
    const BYTE t0 = BYTE(table), t1 = BYTE(table >> 8), t2 = BYTE(table >> 16), t3 = BYTE(table >> 24);
    // "movaps [ebp+4176],xmm0" and "movaps xmm1,[ebp+4176]" around each case.
    const std::vector<BYTE> store = {0x0F, 0x29, 0x85, 0x50, 0x10, 0x00, 0x00};
    const std::vector<BYTE> load = {0x0F, 0x28, 0x8D, 0x50, 0x10, 0x00, 0x00};
    struct RefusalCase {
        const char* name;
        std::vector<BYTE> middle;
        bool built;
    };
    const RefusalCase cases[] = {
        {"a call", {0xB8, t0, t1, t2, t3, 0xFF, 0xD0}, false},
        {"a return", {0xC3}, false},
        {"a store through a register", {0xB8, t0, t1, t2, t3, 0x89, 0x08}, false},
        {"ebp changed", {0x8B, 0xE8}, false},
        {"a read through a frame index", {0x8B, 0xC1, 0xF3, 0x0F, 0x10, 0x00}, false},
        {"a read of a cell outside the tables", {0xB8, 0x00, 0x00, 0x00, 0x40, 0x8B, 0x00}, false},
        {"a read with an index register", {0xB8, t0, t1, t2, t3, 0xF3, 0x0F, 0x10, 0x04, 0x88}, false},
        {"a table address across a jump target",
            {0xB8, t0, t1, t2, t3, 0x0F, 0x84, 0x00, 0x00, 0x00, 0x00, 0xF3, 0x0F, 0x10, 0x00}, false},
        {"a table entry", {0xB8, t0, t1, t2, t3, 0xF3, 0x0F, 0x10, 0x00}, true},
        {"an entry at a computed offset",
            {0x8B, 0xC1, 0x25, 0xFF, 0x00, 0x00, 0x00, 0xC1, 0xE0, 0x02, 0x05, t0, t1, t2, t3, 0xD9, 0x00,
                0xDD, 0xD8},
            true},
        {"the data block through an index", {0x0F, 0x28, 0x84, 0x85, 0x50, 0x10, 0x00, 0x00}, true},
    };
    pf::VoiceBlockPlace place;
    place.polyOffset = 4176;
    place.maskOffset = kVoiceBlockLoopMaskOffset;
    place.readOnly = {slot_test::TableRange()};
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> code = store;
        code.insert(code.end(), c.middle.begin(), c.middle.end());
        code.insert(code.end(), load.begin(), load.end());
        std::vector<BYTE> out = {0x90};
        EXPECT_EQ(pf::BuildVoiceBlockLoop(code.data(), code.size(), place, out), c.built);
        if (!c.built) {
            EXPECT_EQ(out, std::vector<BYTE>{0x90});
        }
    }
}

} // namespace
