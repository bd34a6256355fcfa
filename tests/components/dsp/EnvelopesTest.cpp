#include "components/dsp/envelopes/Envelopes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "components/dsp/DspTestSupport.h"
#include "components/dsp/SignalAnalysis.h"
#include "engine/SoundProcess.h"

using namespace dsp_test;
using signal_analysis::Signal;

namespace {

constexpr short kAdsr4 = 28, kAdsr = 217, kAdsrManual = 461, kEnvelopeControl = 481;
constexpr int kLane = 1;
constexpr uint32_t kTrue = 0xFFFFFFFFu;

struct Adsr {
    int a, d;
    float s;
    int r;
};

class EnvelopesTest : public PolySectionTest {
protected:
    // An ADSR of the type with its parameters and Hold, at the head of a
    // poly section; ADSR (manual) takes its Gate and Trig from lane values
    // the test sets, unless they are left unlinked.
    CInstDynBase2* Envelope(short typeId, const Adsr& p, bool hold = true, bool linkGate = true)
    {
        auto* env = Make<CInstDynBase2>(typeId);
        Connect(Value(float(p.a), Int), 0, env, 0);
        Connect(Value(float(p.d), Int), 0, env, 1);
        Connect(Value(p.s, Float), 0, env, 2);
        Connect(Value(float(p.r), Int), 0, env, 3);
        Connect(Value(hold ? 1.0f : 0.0f, Boolean), 0, env, 4);
        if (typeId == kAdsrManual && linkGate) {
            m_gate = Source({}, StreamBoolean);
            m_trig = Source({}, StreamBoolean);
            Connect(m_gate, 0, env, 5);
            Connect(m_trig, 0, env, 6);
        }
        m_polyToMono = PolyToMono(env);
        Compile(m_polyToMono);
        return env;
    }
    // A process of the engine's, as a voice source makes it: the engine
    // frees and deletes it.
    CSoundProcess* EngineProcess()
    {
        auto* process = new CSoundProcess(m_engine.get(), m_polyToMono->GetVoiceDataSize(0));
        m_engine->AddSoundProcess(process);
        return process;
    }
    // Sets lane kLane of a lane source's output in the process's block.
    static void SetLane(CSoundProcess* process, LaneSource* source, uint32_t bits)
    {
        pf::StoreDataWord(process->GetDataBlock(), source->GetOutOffsets()[0] + 4 * kLane, int32_t(bits));
    }
    static float LaneOf(const CSoundProcess* process, int offset)
    {
        return pf::LoadDataFloat(process->GetDataBlock(), offset + 4 * kLane);
    }
    static float Var(const CInstDynBase2* env, const CSoundProcess* process, const char* name)
    {
        return LaneOf(process, env->GetCode()->FindVar(name)->m_offset);
    }
    // The level (output 0) and the stage after each of `frames` frames.
    void Play(const CInstDynBase2* env, const CSoundProcess* process, int frames)
    {
        for (int n = 0; n < frames; ++n) {
            m_section->Run(1);
            m_level.push_back(LaneOf(process, env->GetOutOffsets()[0]));
            m_stage.push_back(Var(env, process, "stage"));
        }
    }
    // The first frame from `from` on at which the stage is `stage`; -1 when
    // none.
    int FirstAt(float stage, int from = 0) const
    {
        for (size_t n = size_t(from); n < m_stage.size(); ++n)
            if (m_stage[n] == stage)
                return int(n);
        return -1;
    }
    // Whether the level moves only in `direction` (+1, -1, or 0 for held)
    // from frame `from` to frame to - 1.
    bool Monotonic(int from, int to, int direction) const
    {
        for (int n = from + 1; n < to; ++n) {
            const double step = m_level[size_t(n)] - m_level[size_t(n - 1)];
            if ((direction > 0 && step < 0) || (direction < 0 && step > 0) || (direction == 0 && step != 0))
                return false;
        }
        return true;
    }

    CInstPolyToMono* m_polyToMono = nullptr;
    LaneSource* m_gate = nullptr;
    LaneSource* m_trig = nullptr;
    Signal m_level, m_stage;
};

// The segments with A = 100, D = 200, S = 0.5, R = 300 samples: attack up to
// 1, decay down to exactly S, sustain, and a release that ends at 0 and
// stage 5 about R later; each segment monotonic. ADSR4 counts in updates of
// four samples; ADSR (manual) starts and releases with its gate.
TEST_F(EnvelopesTest, SegmentsOfTheAdsrs)
{
    const Adsr p = {100, 200, 0.5f, 300};
    constexpr int kRelease = 500;
    for (short typeId : {kAdsr, kAdsr4, kAdsrManual}) {
        SCOPED_TRACE(typeId);
        m_level.clear();
        m_stage.clear();
        CInstDynBase2* env = Envelope(typeId, p);
        CSoundProcess* process = NewProcess(m_polyToMono);
        StartVoice(m_polyToMono, process, kLane);
        const bool manual = typeId == kAdsrManual;
        if (manual)
            SetLane(process, m_gate, kTrue);
        const int update = typeId == kAdsr4 ? 4 : 1;
        Play(env, process, kRelease);
        if (manual)
            SetLane(process, m_gate, 0);
        else
            process->ReleaseLane(kLane);
        Play(env, process, 500);

        const int decay = FirstAt(2), sustain = FirstAt(3), finished = FirstAt(5);
        EXPECT_LE(std::abs(decay - (p.a - 1)), update) << decay;
        EXPECT_EQ(m_level[size_t(decay)], 1.0);
        EXPECT_LE(std::abs(sustain - (p.a + p.d - 1)), 2 * update) << sustain;
        EXPECT_EQ(m_level[size_t(sustain)], p.s);
        EXPECT_TRUE(Monotonic(0, decay + 1, +1));
        EXPECT_TRUE(Monotonic(decay, sustain + 1, -1));
        EXPECT_TRUE(Monotonic(sustain, kRelease, 0));
        EXPECT_EQ(m_stage[kRelease - 1], 3);
        EXPECT_EQ(m_stage[kRelease], 4);
        EXPECT_TRUE(Monotonic(kRelease - 1, finished + 1, -1));
        EXPECT_LE(std::abs((finished + 1 - kRelease) - p.r), 2 * update) << finished;
        EXPECT_EQ(m_level[size_t(finished)], 0.0);
        EXPECT_EQ(*std::max_element(m_level.begin() + finished, m_level.end()), 0.0);
    }
}

// Edge cases of the parameters: a release during the attack falls from the
// current level in about R; a sustain level above 1 holds the level at 1; a
// sustain level of 0 ends the release at once.
TEST_F(EnvelopesTest, ReleaseInTheAttackAndExtremeSustainLevels)
{
    struct Case {
        const char* name;
        float s;
        int releaseAt;
    };
    const Case cases[] = {{"release in the attack", 0.5f, 50}, {"S above 1", 1.5f, 400}, {"S 0", 0.0f, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_level.clear();
        m_stage.clear();
        const Adsr p = {100, 200, c.s, 300};
        CInstDynBase2* env = Envelope(kAdsr, p);
        CSoundProcess* process = NewProcess(m_polyToMono);
        StartVoice(m_polyToMono, process, kLane);
        Play(env, process, c.releaseAt);
        process->ReleaseLane(kLane);
        Play(env, process, 400);
        const int finished = FirstAt(5, c.releaseAt);
        if (c.s == 0.5f) { // from the level reached, about 0.5, down in R
            EXPECT_NEAR(m_level[size_t(c.releaseAt - 1)], 0.5, 0.01);
            EXPECT_TRUE(Monotonic(c.releaseAt - 1, finished + 1, -1));
            EXPECT_LE(std::abs((finished + 1 - c.releaseAt) - p.r), 2) << finished;
        } else if (c.s > 1) { // decay and sustain at the clamp
            EXPECT_EQ(FirstAt(3), FirstAt(2) + 1);
            EXPECT_TRUE(Monotonic(FirstAt(2), c.releaseAt, 0));
            EXPECT_EQ(m_level[size_t(c.releaseAt - 1)], 1.0);
        } else { // the release ends on its first sample
            EXPECT_EQ(m_level[size_t(c.releaseAt - 1)], 0.0);
            EXPECT_EQ(finished, c.releaseAt);
        }
    }
}

// The parameters each class writes into the lane at a voice start: A, D, R
// below the class's lower limit (2, or 5) count as that limit.
TEST_F(EnvelopesTest, ParametersPerClass)
{
    struct Case {
        short typeId;
        Adsr p;
        float attack, decay, release, relSamples;
    };
    const Case cases[] = {
        {kAdsr, {100, 200, 0.5f, 300}, 0.01f, -0.0025f, -0.0016666667f, -300},
        {kAdsr, {0, -3, -0.5f, 7}, 0.5f, -0.75f, 0.071428575f, -7},
        {kAdsr, {1, 3, 2.0f, 4}, 0.5f, 0.33333334f, -0.5f, -4},
        {kAdsr4, {100, 200, 0.5f, 300}, 0.04f, -0.01f, -0.006666667f, -75},
        {kAdsr4, {0, -3, -0.5f, 7}, 0.8f, -1.2f, 0.0f, -1},
        {kAdsr4, {1, 3, 2.0f, 4}, 0.8f, 0.8f, -1.6f, -1},
        {kAdsr4, {10, 10, 0.5f, 11}, 0.4f, -0.2f, -0.18181819f, -2},
        {kAdsrManual, {100, 200, 0.5f, 300}, 0.01f, -0.0025f, -0.0016666667f, -300},
        {kAdsrManual, {0, -3, -0.5f, 7}, 0.2f, -0.3f, 0.0f, -7},
        {kAdsrManual, {1, 3, 2.0f, 4}, 0.2f, 0.2f, -0.4f, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            testing::Message() << c.typeId << ": " << c.p.a << " " << c.p.d << " " << c.p.s << " " << c.p.r);
        CInstDynBase2* env = Envelope(c.typeId, c.p);
        CSoundProcess* process = NewProcess(m_polyToMono);
        StartVoice(m_polyToMono, process, kLane);
        EXPECT_FLOAT_EQ(Var(env, process, "attack"), c.attack);
        EXPECT_FLOAT_EQ(Var(env, process, "decay"), c.decay);
        EXPECT_FLOAT_EQ(Var(env, process, "release"), c.release);
        EXPECT_EQ(Var(env, process, "relSamples"), c.relSamples);
        EXPECT_EQ(Var(env, process, "sustain"), c.p.s);
    }
}

// ADSR (manual): with its gate unlinked it stays finished and silent; a
// trigger rise while the gate is on restarts the attack from the current
// level; with the gate off a trigger does nothing.
TEST_F(EnvelopesTest, ManualGateAndTrigger)
{
    CInstDynBase2* unlinked = Envelope(kAdsrManual, {100, 200, 0.5f, 300}, true, false);
    CSoundProcess* silent = NewProcess(m_polyToMono);
    StartVoice(m_polyToMono, silent, kLane);
    Play(unlinked, silent, 100);
    EXPECT_EQ(*std::min_element(m_stage.begin(), m_stage.end()), 5);
    EXPECT_EQ(*std::max_element(m_level.begin(), m_level.end()), 0);

    m_level.clear();
    m_stage.clear();
    CInstDynBase2* env = Envelope(kAdsrManual, {100, 200, 0.5f, 300});
    CSoundProcess* process = NewProcess(m_polyToMono);
    StartVoice(m_polyToMono, process, kLane);
    Play(env, process, 100);
    EXPECT_EQ(m_level.back(), 0); // the gate is off
    SetLane(process, m_gate, kTrue);
    Play(env, process, 250); // in the decay from frame 199 on
    const double level = m_level.back();
    EXPECT_EQ(m_stage.back(), 2);
    SetLane(process, m_trig, kTrue);
    Play(env, process, 10);
    EXPECT_EQ(m_stage.back(), 1);
    EXPECT_NEAR(m_level[350], level + 0.01, 1e-6); // on from where it was
    EXPECT_TRUE(Monotonic(350, 360, +1));

    SetLane(process, m_trig, 0);
    SetLane(process, m_gate, 0);
    Play(env, process, 10);
    EXPECT_EQ(m_stage.back(), 4);
    SetLane(process, m_trig, kTrue);
    Play(env, process, 10);
    EXPECT_EQ(m_stage.back(), 4);
    EXPECT_TRUE(Monotonic(369, 380, -1));
}

// Envelope Control counts 1 on a voice's first sample, then 3; 4 once the
// voice is released; End puts it at 5 from any stage. A release sets the
// registered stage back to 4, so with Hold the voice ends only once End is
// true after the release.
TEST_F(EnvelopesTest, EnvelopeControlSteps)
{
    auto* env = Make<CInstDynBase2>(kEnvelopeControl);
    LaneSource* end = Source({}, StreamBoolean);
    Connect(end, 0, env, 0);
    Connect(Value(1, Boolean), 0, env, 1);
    m_polyToMono = PolyToMono(env);
    Compile(m_polyToMono);
    CSoundProcess* process = EngineProcess();
    StartVoice(m_polyToMono, process, kLane);
    const auto outputs = [&](int frames) {
        std::vector<float> out;
        for (int n = 0; n < frames; ++n) {
            m_section->Run(1);
            out.push_back(LaneOf(process, env->GetOutOffsets()[0]));
        }
        return out;
    };
    EXPECT_EQ(outputs(3), (std::vector<float>{1, 3, 3}));
    SetLane(process, end, kTrue);
    EXPECT_EQ(outputs(2), (std::vector<float>{3, 5}));
    SetLane(process, end, 0);
    process->ReleaseLane(kLane);
    EXPECT_EQ(outputs(2), (std::vector<float>{4, 4}));
    m_engine->FreeFinishedVoices(2);
    EXPECT_FALSE(process->m_free[kLane]); // held by its stage, 4
    SetLane(process, end, kTrue);
    EXPECT_EQ(outputs(2), (std::vector<float>{4, 5}));
    EXPECT_EQ(m_polyToMono->GetProcessCount(), 1);
    m_engine->FreeFinishedVoices(2); // the voice ends, and with it the process
    EXPECT_EQ(m_polyToMono->GetProcessCount(), 0);
    EXPECT_EQ(pf::IndexOf(m_engine->GetSoundProcesses(), process), -1);
    m_engine->CollectRetiredProcesses();
}

// After its note-off a voice lives while an envelope with Hold releases and
// ends at the engine's next block end; with Hold false the envelope holds
// nothing and the lane is freed at the first block end after the note-off.
TEST_F(EnvelopesTest, VoiceEndsThroughTheEngine)
{
    struct Case {
        short typeId;
        bool hold;
    };
    for (const Case& c : {Case{kAdsr, true}, Case{kAdsr, false}, Case{kAdsrManual, false}}) {
        SCOPED_TRACE(testing::Message() << c.typeId << (c.hold ? " hold" : ""));
        const bool hold = c.hold;
        CInstDynBase2* env = Envelope(c.typeId, {10, 10, 0.5f, 30}, hold);
        CSoundProcess* process = EngineProcess();
        StartVoice(m_polyToMono, process, kLane);
        EXPECT_EQ(process->GetVoiceEnvelopes(kLane).size(), hold ? 1u : 0u);
        EXPECT_EQ(process->GetLaneEnvelopes(kLane).size(), hold ? 0u : 1u);
        // A second start in the lane registers its stage no second time.
        m_polyToMono->OnVoiceLaneStart(m_engine->NextCallId(), process, kLane);
        EXPECT_EQ(process->GetVoiceEnvelopes(kLane).size() + process->GetLaneEnvelopes(kLane).size(), 1u);
        Play(env, process, 50);
        process->ReleaseLane(kLane);
        Play(env, process, 10);
        m_engine->FreeFinishedVoices(10);
        EXPECT_EQ(m_polyToMono->GetProcessCount(), hold ? 1 : 0);
        if (hold) {
            Play(env, process, 30);
            m_engine->FreeFinishedVoices(30);
            EXPECT_EQ(m_polyToMono->GetProcessCount(), 0);
        }
        m_engine->CollectRetiredProcesses();
    }
}

// A release through a voice source clears the computed-slope flag, so the
// next release computes its slope again.
TEST_F(EnvelopesTest, LaneReleaseClearsTheComputedSlope)
{
    CInstDynBase2* env = Envelope(kAdsr, {10, 10, 0.5f, 30});
    CSoundProcess* process = NewProcess(m_polyToMono);
    StartVoice(m_polyToMono, process, kLane);
    process->ReleaseLane(kLane);
    Play(env, process, 5);
    EXPECT_EQ(Var(env, process, "bcalculated"), 1.0f);
    m_polyToMono->ReleaseLane(process, kLane);
    EXPECT_EQ(Var(env, process, "bcalculated"), 0.0f);
}

// In a main section the automatic ADSRs start in every lane when the section
// initialises; ADSR4 works on every fourth sample of a block.
TEST_F(EnvelopesTest, Adsr4ChangesOnEveryFourthSampleOfABlock)
{
    auto* env = Make(kAdsr4);
    Connect(Value(4000, Int), 0, env, 0); // 0.001 per update
    pf::OfflineSection section(*m_engine, 2, Mono);
    section.Connect(env, 0, 0);
    section.Connect(env, 1, 1);
    ASSERT_TRUE(section.Build());
    const Signal level = Render(section, 2000, 0, 0, 441);
    EXPECT_TRUE(ChangesAtQuarterRate(level, 441));
    EXPECT_EQ(section.GetLane(1, 3), 1.0f); // still in the attack
    EXPECT_NEAR(level[1999], 0.503, 1e-4);  // 4 blocks of 111 updates, then 59
}

TEST_F(EnvelopesTest, NamesAndHelpTexts)
{
    const NameCase cases[] = {
        {kEnvelopeControl, "Envelope Control",
            "An envelope triggered automatically by the software when new notes play\n"
            "Use this component to create your own custom envelopes"},
        {kAdsr, "ADSR (automatic)",
            "Attack, Decay, Sustain and Release. The classic envelope generator using linear segments.\n"
            "This version is triggered automatically by the software when new notes play"},
        {kAdsr4, "ADSR4 (automatic)",
            "Attack, Decay, Sustain and Release. The classic envelope generator using linear segments\n"
            "This component is the same as the ADSR (manual) but it runs only on every 4th sample. Use this "
            "if you need efficiency over sample precisce accuracy "},
        {kAdsrManual, "ADSR (manual)",
            "Attack, Decay, Sustain and Release. The classic envelope generator using linear segments.\n"
            "This version uses a Gate so you can manually control when the ADSR is active and a Trigger "
            "input to determine when to re-attack"},
    };
    ExpectNames(cases);
}

} // namespace
