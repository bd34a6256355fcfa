// The progress of a pass over the schematic: its total, its bar, its steps
// with the message pump, its registration and its cancel.
#include "core/SchematicFormatKit.h"
#include "core/format/LoadProgress.h"

namespace pf_test {
namespace {

class RecordingBar : public CProgressBarBase {
public:
    void SetRange(int lower, int upper) override { m_range = {lower, upper}; }
    void SetPos(int position) override { m_positions.push_back(position); }

    std::pair<int, int> m_range{-1, -1};
    std::vector<int> m_positions;
};

class LoadProgress : public FormatTest {
protected:
    void TearDown() override
    {
        pf::SetProgressMessagePump(nullptr);
        FormatTest::TearDown();
    }
    static inline std::vector<int> s_pumped;
};

TEST_F(LoadProgress, TheTotalCountsModulesAndComponentsOfTheEngine)
{
    Content inner(94);
    inner.Component(3, 0, 0).Component(5, 10, 0);
    Content content(94);
    content.Component(kDataStubId, 0, 0, "", Bytes().I32(0).F32(0).Str(""))
        .Module(ModuleRecord(94, "Inner").WithContent(inner));
    ASSERT_NE(Load(ModuleRecord(94, "Top").WithContent(content)), nullptr);
    // Top, Data, Inner, Float In, Float Out.
    EXPECT_EQ(CLoadProgress(&m_synth, 0).GetTotal(), 5);
    EXPECT_EQ(CLoadProgress(&m_synth, -3).GetTotal(), 5);
    EXPECT_EQ(CLoadProgress(&m_synth, 12).GetTotal(), 12);
    EXPECT_EQ(CLoadProgress(nullptr, 0).GetTotal(), 0);
}

TEST_F(LoadProgress, RegistersWithTheRootWhileItLives)
{
    EXPECT_EQ(m_synth.GetLoadProgress(), nullptr);
    {
        CLoadProgress outer(&m_synth, 4);
        EXPECT_EQ(m_synth.GetLoadProgress(), &outer);
        {
            CLoadProgress inner(&m_synth, 2);
            EXPECT_EQ(m_synth.GetLoadProgress(), &inner);
        }
        EXPECT_EQ(m_synth.GetLoadProgress(), &outer);
    }
    EXPECT_EQ(m_synth.GetLoadProgress(), nullptr);
    // Without a root or a pass, steps and checks do nothing.
    EXPECT_FALSE(pf::StepOrCancelled(nullptr));
    EXPECT_FALSE(pf::StepOrCancelled(&m_synth));
    EXPECT_FALSE(pf::IsPassCancelled(&m_synth));
}

TEST_F(LoadProgress, StepsMoveTheBarAndStopAtTheTotal)
{
    CLoadProgress progress(&m_synth, 3);
    RecordingBar bar;
    progress.AttachProgressBar(&bar);
    EXPECT_EQ(bar.m_range, std::make_pair(0, 3));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(pf::StepOrCancelled(&m_synth));
    EXPECT_EQ(progress.GetPosition(), 3);
    EXPECT_EQ(bar.m_positions, (std::vector<int>{0, 1, 2, 3, 3, 3}));

    progress.Cancel();
    EXPECT_TRUE(pf::StepOrCancelled(&m_synth));
    EXPECT_TRUE(pf::IsPassCancelled(&m_synth));
    EXPECT_EQ(bar.m_positions.size(), 6u);
}

TEST_F(LoadProgress, AnIntervalMovesTheBarOnMultiplesAndOverTheLastSteps)
{
    CLoadProgress progress(&m_synth, 10);
    progress.SetUpdateInterval(4);
    RecordingBar bar;
    progress.AttachProgressBar(&bar);
    for (int i = 0; i < 10; ++i)
        progress.Step();
    // 4 and 8 are multiples; from 7 on fewer than four steps remain.
    EXPECT_EQ(bar.m_positions, (std::vector<int>{0, 4, 7, 8, 9, 10}));
    progress.Complete();
    EXPECT_EQ(bar.m_positions.back(), 10);

    CLoadProgress other(&m_synth, 10);
    RecordingBar second;
    other.AttachProgressBar(&second);
    other.Step();
    other.Complete();
    EXPECT_EQ(second.m_positions, (std::vector<int>{0, 1, 10}));
}

// An engine built with a pump of its own steps that one; the others step
// the program's.
TEST_F(LoadProgress, EachEngineStepsItsOwnPump)
{
    static std::vector<int> ownPumped;
    s_pumped.clear();
    pf::SetProgressMessagePump([](CLoadProgress& progress) { s_pumped.push_back(progress.GetPosition()); });
    pf::EngineServices services;
    services.progressPump = [](CLoadProgress& progress) { ownPumped.push_back(progress.GetPosition()); };
    ModuleSynth own(services);

    CLoadProgress ownPass(&own, 5);
    ownPass.Step();
    ownPass.Step();
    CLoadProgress programPass(&m_synth, 5);
    programPass.Step();
    EXPECT_EQ(ownPumped, (std::vector<int>{1, 2}));
    EXPECT_EQ(s_pumped, std::vector<int>{1});
}

// The pump runs once per step of a pass, with the pass: on a load and a
// save of a module of three components, once per record.
TEST_F(LoadProgress, EveryRecordStepsThePassAndThePumpRunsPerStep)
{
    s_pumped.clear();
    pf::SetProgressMessagePump([](CLoadProgress& progress) { s_pumped.push_back(progress.GetPosition()); });
    Content content(94);
    content.Component(3, 0, 0).Component(5, 10, 0).Component(5, 10, 4).Link(0, 0, 1, 0);
    // One input and two outputs: the box is 6 high.
    const Bytes record = ModuleRecord(94, "Top").WithContent(content).Size(6, 6).Build();
    CInstCustom* top = nullptr;
    {
        CLoadProgress progress(&m_synth, 4);
        RecordingBar bar;
        progress.AttachProgressBar(&bar);
        top = Load(record.Data(), 94);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(progress.GetPosition(), 4);
        EXPECT_EQ(bar.m_positions, (std::vector<int>{0, 1, 2, 3, 4}));
    }
    EXPECT_EQ(s_pumped, (std::vector<int>{1, 2, 3, 4}));
    s_pumped.clear();
    {
        CLoadProgress progress(&m_synth, 0);
        EXPECT_EQ(Hex(Save(top)), Hex(record.Data()));
        EXPECT_EQ(progress.GetPosition(), 4);
    }
    EXPECT_EQ(s_pumped, (std::vector<int>{1, 2, 3, 4}));
}

} // namespace
} // namespace pf_test
