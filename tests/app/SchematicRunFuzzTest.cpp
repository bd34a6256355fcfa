// The whole-run fuzz entry (SchematicRunFuzz.h) over its seeds: the built
// demos; the front-panel demo with one bit flipped (byte 849, 7 -> 6), kept
// because its panel chain handed a view area round a loop of links until
// the stack ran out during the held load; and a few bytes more changed in
// that one (view-draw-hang.pfe), whose panel chain loops through
// connectors that fan out, so that its first paint went round the loop
// once per path and never ended; and two chains of diamonds (each stage fed
// twice by the one before), whose compile and paint asked a value once per
// path, 2^stages times; and a String linked into both inputs of a Float
// Array Add, whose first array the second pull freed while the load's
// trigger was adding it; and two whose walks once cut what fans out and
// meets again: a text of 300,000 characters handed to two String Adds and
// joined, and a note-on through two Midi Chords in a row. Each must load
// and draw its top panel, and those whose audio output is still linked
// render their blocks through the "WAV File" driver.
#include "SchematicRunFuzz.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SchematicSeedsTest.h"
#include "components/data/arrays/FloatArrayOps.h"
#include "support/TestEnv.h"

namespace {

// Not a graph event: the run takes the locks it needs, and the driver's
// thread renders while the test waits.
class SchematicRunFuzzThreads : public app_test::SchematicSeedsTest {
protected:
    void SetUp() override
    {
        SchematicSeedsTest::SetUp();
        m_app = std::make_unique<CEXEApp>();
    }
    void TearDown() override
    {
        m_app->ExitInstance();
        SchematicSeedsTest::TearDown();
    }

    std::unique_ptr<CEXEApp> m_app;
};

TEST_F(SchematicRunFuzzThreads, TheSeedsLoadRenderAndDraw)
{
    const std::string wav = pf_test::ScratchDir("schematic-run") + "/out.wav";
    const struct {
        const char* name;
        std::string path;
        bool renders = true;
    } seeds[] = {
        {"demo", PF_DEMO_SCHEMATIC},
        {"panel", PF_PANEL_SCHEMATIC},
        {"panel with a view-area loop", pf_test::FixturesDir() + "/exe/panel-view-area-loop.pfe"},
        {"panel with a paint loop that fans out", pf_test::FixturesDir() + "/exe/view-draw-hang.pfe", false},
        {"a Float Add chain of 40 diamonds", pf_test::FixturesDir() + "/exe/float-add-diamonds-40.pfe"},
        {"a panel whose area comes through 26 diamonds", pf_test::FixturesDir() + "/exe/area-union-diamonds-26.pfe"},
        {"a panel showing a text of 32,768 characters", pf_test::FixturesDir() + "/exe/long-text-32k.pfe"},
        {"a String into both inputs of a Float Array Add", pf_test::FixturesDir() + "/exe/string-into-both-array-add.pfe"},
        {"a text of 300,000 characters fanned out and joined", pf_test::FixturesDir() + "/exe/text-fan-join-300k.pfe"},
        {"a text of 300,000 characters split and joined twice",
            pf_test::FixturesDir() + "/exe/text-split-join-twice-300k.pfe"},
        {"a note through two Midi Chords in a row", pf_test::FixturesDir() + "/exe/two-midi-chords.pfe"},
    };
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.name);
        const std::vector<uint8_t> bytes = pf_test::ReadFileBytes(seed.path);
        ASSERT_FALSE(bytes.empty());
        const pf_fuzz::SchematicRun run = pf_fuzz::RunSchematic(bytes.data(), bytes.size(), wav);
        EXPECT_TRUE(run.opened);
        EXPECT_EQ(run.rendered, seed.renders);
        EXPECT_TRUE(run.drawn);
    }
}

// The String linked into both inputs of a Float Array Add, opened as the
// program opens it: the Add answers the String's numbers added to
// themselves.
TEST_F(SchematicRunFuzzThreads, AStringIntoBothInputsOfAFloatArrayAddIsDoubled)
{
    const std::vector<uint8_t> bytes
        = pf_test::ReadFileBytes(pf_test::FixturesDir() + "/exe/string-into-both-array-add.pfe");
    pf_fuzz::WavRenderHost audio(pf_test::ScratchDir("schematic-run") + "/doubled.wav");
    pf::OpenedSchematic opened = pf_fuzz::OpenFromElsewhere(bytes.data(), bytes.size(), nullptr);
    ASSERT_TRUE(opened.doc);
    ASSERT_EQ(opened.outcome, pf::OpenedSchematic::Outcome::kRuns);
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    const CInstCustom* top = opened.doc->GetTopModule();
    ASSERT_NE(top, nullptr);
    CInstFloatArrayAdd* add = nullptr;
    for (int i = 0; i < top->GetContentSize() && !add; ++i)
        add = dynamic_cast<CInstFloatArrayAdd*>(top->GetContentInst(i));
    ASSERT_NE(add, nullptr);
    const CFloatArray* sum = add->R2L_GetFloatArray(add->NextCallId(), 0);
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(*sum, (std::vector<float>{2, 4, 6, 8, 10, 12, 14, 16}));
}

} // namespace
