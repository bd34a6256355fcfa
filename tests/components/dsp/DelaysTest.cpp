#include "components/dsp/filters/Delays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "components/dsp/DspTestSupport.h"
#include "core/module/Schematic.h"
#include "platform/lowmem/LowArena.h"

using namespace dsp_test;

namespace {

// A ramp 1, 2, 3 ... in every lane.
const char* const kRamp
    = "float n=0.0;float one=1.0;movaps xmm0,n;addps xmm0,one;movaps n,xmm0;movaps out0,xmm0;";
// 1 at frame 10, else 0, in every lane.
const char* const kImpulseAt10 = "float n=0.0;float one=1.0;float at=11.0;movaps xmm0,n;addps xmm0,one;"
                                 "movaps n,xmm0;cmpps xmm0,at,0;andps xmm0,one;movaps out0,xmm0;";
constexpr int kImpulseFrame = 10;

class DelaysTest : public DspTest {
protected:
    // What a component reading `head`'s output in its stage 1 code sees.
    TextInst* Probe(CInstBase* head, int type = Mono)
    {
        TextInst* probe = Text({type}, {type}, "stage 1;movaps xmm0,in0;movaps out0,xmm0;");
        Connect(head, 0, probe, 0);
        return probe;
    }
    // A Delay of input 0 `source`, its length taken from an Int of `length`.
    CInstDelay* Delay(CInstBase* source, float length)
    {
        auto* delay = Make<CInstDelay>(77);
        EXPECT_NE(delay, nullptr);
        Connect(source, 0, delay, 0);
        Connect(Value(length, Int), 0, delay, 1);
        delay->SetLength();
        return delay;
    }
    // The section rendering `head` (through a stage-1 probe) for `frames`.
    std::vector<double> RenderProbe(CInstBase* head, int frames, int type = Mono, int lane = 0)
    {
        pf::OfflineSection section(*m_engine, 1, type);
        section.Connect(Probe(head, type), 0, 0);
        EXPECT_TRUE(section.Build());
        return Render(section, frames, 0, lane);
    }
    // The frames of the non-zero samples.
    static std::vector<int> NonZero(const std::vector<double>& x)
    {
        std::vector<int> frames;
        for (size_t n = 0; n < x.size(); ++n)
            if (x[n] != 0)
                frames.push_back(int(n));
        return frames;
    }
};

TEST_F(DelaysTest, NamesAndHelpTexts)
{
    ExpectNames({
        {77, "Delay", "Delays a mono signal by a specified number of samples"},
        {30, "Delay by One Sample", "Delays a signal by one single sample"},
        {369, "Stream Delay", "Delays a stream by a specified number of samples."},
    });
}

// The length is clamped to 1 .. 262,143 and an Int truncates a Float; a
// stage-1 reader sees the impulse length + 1 samples later, exactly once.
TEST_F(DelaysTest, LengthTableOnAnImpulse)
{
    struct Case {
        float input;
        int length;
    };
    const Case cases[] = {{4, 4}, {0, 1}, {-5, 1}, {300000, 262143}, {4.7f, 4}, {1000, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        CInstDelay* delay = Delay(Text({}, {Mono}, kImpulseAt10), c.input);
        EXPECT_EQ(delay->GetLength(), c.length);
        const int first = kImpulseFrame + c.length + 1;
        const std::vector<double> x = RenderProbe(delay, first + 50);
        EXPECT_EQ(NonZero(x), std::vector<int>{first});
        EXPECT_EQ(x[size_t(first)], 1.0);
    }
}

// A new length clears the line and starts again at position 0.
TEST_F(DelaysTest, RampThroughLengthFourAndANewLength)
{
    CInstDelay* delay = Delay(Text({}, {Mono}, kRamp), 4);
    pf::OfflineSection section(*m_engine, 1, Mono);
    section.Connect(Probe(delay), 0, 0);
    ASSERT_TRUE(section.Build());
    EXPECT_EQ(Render(section, 8), (std::vector<double>{0, 0, 0, 0, 0, 1, 2, 3}));
    delay->SetLength();
    EXPECT_EQ(delay->GetLine()->position.load(), 0);
    // The ramp goes on at 9; the line holds only zeros again.
    EXPECT_EQ(Render(section, 7), (std::vector<double>{4, 0, 0, 0, 0, 9, 10}));
}

// A comb: the Delay's output halved and added to the source, fed back into
// the Delay; the loop takes 100 samples with a Delay of 99.
TEST_F(DelaysTest, CombFeedbackHalvesEveryRound)
{
    auto* add = Make(298);
    auto* half = Make(78);
    Connect(Text({}, {Mono}, kImpulseAt10), 0, add, 0);
    CInstDelay* delay = Delay(add, 99);
    Connect(delay, 0, half, 0);
    Connect(Floats({0.5f, 0.5f, 0.5f, 0.5f}, Mono), 0, half, 1);
    Connect(half, 0, add, 1);
    pf::OfflineSection section(*m_engine, 1, Mono);
    section.Connect(add, 0, 0);
    ASSERT_TRUE(section.Build());
    const std::vector<double> y = Render(section, kImpulseFrame + 1050);
    const std::vector<int> frames = NonZero(y);
    ASSERT_EQ(frames.size(), 11u);
    for (int k = 0; k <= 10; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(frames[size_t(k)], kImpulseFrame + 100 * k);
        EXPECT_EQ(y[size_t(frames[size_t(k)])], std::ldexp(1.0, -k));
    }
}

// y = x + 0.5 y[n - 1] through Delay by One Sample answers an impulse with
// 0.5^n.
TEST_F(DelaysTest, OneSampleLoopGivesPowersOfAHalf)
{
    auto* add = Make(15);
    auto* half = Make(20);
    auto* delay = Make(30);
    Connect(Text({}, {Poly}, kImpulseAt10), 0, add, 0);
    Connect(add, 0, delay, 0);
    Connect(delay, 0, half, 0);
    Connect(Floats({0.5f, 0.5f, 0.5f, 0.5f}), 0, half, 1);
    Connect(half, 0, add, 1);
    pf::OfflineSection section(*m_engine, 1, Poly);
    section.Connect(add, 0, 0);
    ASSERT_TRUE(section.Build());
    const std::vector<double> y = Render(section, kImpulseFrame + 24);
    for (int n = 0; n < 24; ++n)
        EXPECT_EQ(y[size_t(kImpulseFrame + n)], std::ldexp(1.0, -n)) << n;
    EXPECT_EQ(NonZero(y).front(), kImpulseFrame);
}

// Each lane is delayed on its own; two in a chain delay by two, whichever
// was made first.
TEST_F(DelaysTest, OneSampleInEveryLaneAndInAChain)
{
    for (bool downstreamFirst : {false, true}) {
        SCOPED_TRACE(downstreamFirst);
        auto* sum = Make(15);
        Connect(Text({}, {Poly}, kRamp), 0, sum, 0);
        Connect(Floats({0, 100, 200, 300}), 0, sum, 1);
        CInstBase* second = downstreamFirst ? Make(30) : nullptr;
        CInstBase* first = Make(30);
        if (!second)
            second = Make(30);
        Connect(sum, 0, first, 0);
        Connect(first, 0, second, 0);
        pf::OfflineSection section(*m_engine, 2, Poly);
        section.Connect(Probe(first, Poly), 0, 0);
        section.Connect(Probe(second, Poly), 0, 1);
        ASSERT_TRUE(section.Build());
        std::vector<std::array<float, 4>> once, twice;
        for (int frame = 0; frame < 4; ++frame) {
            section.Run(1);
            once.push_back({});
            twice.push_back({});
            for (int lane = 0; lane < 4; ++lane) {
                once.back()[size_t(lane)] = section.GetLane(0, lane);
                twice.back()[size_t(lane)] = section.GetLane(1, lane);
            }
        }
        for (int lane = 0; lane < 4; ++lane) {
            SCOPED_TRACE(lane);
            const float base = 100.0f * float(lane);
            EXPECT_EQ(once[0][size_t(lane)], 0.0f);
            EXPECT_EQ(once[1][size_t(lane)], base + 1);
            EXPECT_EQ(once[2][size_t(lane)], base + 2);
            EXPECT_EQ(twice[1][size_t(lane)], 0.0f);
            EXPECT_EQ(twice[2][size_t(lane)], base + 1);
            EXPECT_EQ(twice[3][size_t(lane)], base + 2);
        }
    }
}

// Stream Delay passes every lane through whatever its other inputs hold.
TEST_F(DelaysTest, StreamDelayPassesItsInputThrough)
{
    const std::array<float, 4> values = {1.5f, -2, 1e30f, 0};
    for (float other : {0.0f, 1.0f, 44100.0f, -7.0f}) {
        SCOPED_TRACE(other);
        auto* delay = Make<CInstStreamDelay>(369);
        ASSERT_NE(delay, nullptr);
        Connect(Floats(values), 0, delay, 0);
        for (int pin = 1; pin < int(delay->m_inputs.size()); ++pin)
            Connect(Value(other, Int), 0, delay, pin);
        delay->L2R_TriggerId(m_engine->NextCallId(), 1);
        EXPECT_EQ(delay->GetKeptLength(), int(other));
        pf::OfflineSection section(*m_engine);
        section.Connect(delay, 0, 0);
        ASSERT_TRUE(section.Build());
        section.Run(3);
        EXPECT_EQ(Bits(section), LaneSource::Floats(values));
    }
}

// 64 Delays take one holder each, at 64 different offsets within their
// pages; deleting them and compiling gives the memory back.
TEST_F(DelaysTest, HoldersAreStaggeredAndFreedAfterTheNextCompile)
{
    constexpr size_t kCount = 64;
    constexpr size_t kHolder = sizeof(CInstDelay::SLine);
    m_engine->CompileOwnSection(true); // its own buffers in place
    const size_t before = pf::LowArena::Instance().GetStats().liveBytes;
    std::vector<CInstDelay*> delays;
    std::set<uintptr_t> offsets;
    for (size_t i = 0; i < kCount; ++i) {
        delays.push_back(Make<CInstDelay>(77));
        ASSERT_NE(delays.back()->GetLine(), nullptr);
        offsets.insert(reinterpret_cast<uintptr_t>(delays.back()->GetLine()) % 4096);
    }
    EXPECT_EQ(kHolder, 1024u * 1024 + 16);
    EXPECT_EQ(offsets.size(), kCount);
    const size_t grown = pf::LowArena::Instance().GetStats().liveBytes - before;
    EXPECT_GE(grown, kCount * kHolder);
    EXPECT_LE(grown, kCount * (1024u * 1024 + 8192));
    for (CInstDelay* delay : delays) {
        Root()->GetContent()->DetachInst(delay);
        delete delay;
    }
    EXPECT_EQ(pf::LowArena::Instance().GetStats().liveBytes - before, grown); // still owed to the code
    m_engine->CompileOwnSection(true);
    EXPECT_EQ(pf::LowArena::Instance().GetStats().liveBytes, before);
}

// With low memory exhausted a new Delay brings the allocator's one message,
// has no code, and its output reads 0.
TEST_F(DelaysTest, WithoutLowMemoryADelayHasNoCodeAndReadsZero)
{
    CInstBase* ramp = Text({}, {Mono}, kRamp);
    CInstDelay* delay = nullptr;
    {
        pf::ScopedLowArenaCap cap(0);
        delay = Make<CInstDelay>(77);
    }
    ASSERT_NE(delay, nullptr);
    EXPECT_EQ(delay->GetLine(), nullptr);
    EXPECT_EQ(delay->GetCode(), nullptr);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("Out of memory for the schematic's code and sound data", 0), 0u)
        << Messages()[0];
    Connect(ramp, 0, delay, 0);
    Connect(Value(10, Int), 0, delay, 1);
    delay->SetLength();
    EXPECT_EQ(delay->GetLength(), 0);
    const std::vector<double> x = RenderProbe(delay, 40);
    EXPECT_TRUE(NonZero(x).empty());
}

// In a poly section each sound process keeps its own sample of Delay by
// One Sample: a voice started five frames after another holds its own ramp.
using DelaysPolyTest = PolySectionTest;

TEST_F(DelaysPolyTest, OneSampleKeepsItsSamplePerProcess)
{
    auto* delay = Make<CInstDynBase2>(30);
    ASSERT_NE(delay, nullptr);
    Connect(Text({}, {Poly}, kRamp), 0, delay, 0);
    CInstPolyToMono* polyToMono = PolyToMono(delay);
    Compile(polyToMono);
    CSoundProcess* first = NewProcess(polyToMono);
    CSoundProcess* second = NewProcess(polyToMono);
    const int temp = delay->GetCode()->FindVar("temp")->m_offset;
    const auto held = [temp](CSoundProcess* process) {
        float value;
        std::memcpy(&value, process->GetDataBlock() + temp, 4);
        return value;
    };
    StartVoice(polyToMono, first, 0);
    m_section->Run(5);
    StartVoice(polyToMono, second, 0);
    m_section->Run(3);
    EXPECT_EQ(held(first), 8.0f);
    EXPECT_EQ(held(second), 3.0f);
}

} // namespace
