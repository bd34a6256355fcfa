// The editor's fuzz entry (SchematicEditFuzz.h) over its seeds: the built
// demos and the kept schematics that once hung the program: two whose panel
// chains loop and two chains of diamonds (SchematicRunFuzzTest.cpp), and the demos with the view origin
// of their top module stored as no number (bytes 60-61 of the demo, 70-71
// of the panel demo, set to c0 7f), whose grid the editor drew line by line
// without end; a String linked into both inputs of a Float Array Add,
// whose first array the second pull freed while it was being added; and one
// with a module panel drawn down the links of its GUI output, which the
// editor's window drew without the graph mutex as it lost the focus on
// closing; a long text and a note that fan out and meet again
// (SchematicRunFuzzTest.cpp). Each must open in the editor, have its window
// painted and close.
#include "SchematicEditFuzz.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SchematicSeedsTest.h"
#include "platform/win32/Locks.h"
#include "settings/ProductFlags.h"
#include "support/TestEnv.h"

namespace {

class SchematicEditFuzz : public app_test::SchematicSeedsTest {
protected:
    void SetUp() override
    {
        SchematicSeedsTest::SetUp();
        // The program's mode is chosen before its application object exists.
        SetEditMode(true);
        m_app = std::make_unique<CEXEApp>();
    }
    void TearDown() override
    {
        m_app->ExitInstance();
        m_app.reset();
        SetEditMode(false);
        g_bExportedProduct = 0;
        g_bStandaloneApp = 0;
        SchematicSeedsTest::TearDown();
    }

    pf::ui::test::Driver m_driver;
    std::unique_ptr<CEXEApp> m_app;
};

TEST_F(SchematicEditFuzz, TheSeedsOpenInTheEditorAndArePainted)
{
    const struct {
        const char* name;
        std::string path;
    } seeds[] = {
        {"demo", PF_DEMO_SCHEMATIC},
        {"panel", PF_PANEL_SCHEMATIC},
        {"panel with a view-area loop", pf_test::FixturesDir() + "/exe/panel-view-area-loop.pfe"},
        {"panel with a paint loop that fans out", pf_test::FixturesDir() + "/exe/view-draw-hang.pfe"},
        {"a Float Add chain of 40 diamonds", pf_test::FixturesDir() + "/exe/float-add-diamonds-40.pfe"},
        {"a panel whose area comes through 26 diamonds", pf_test::FixturesDir() + "/exe/area-union-diamonds-26.pfe"},
        {"a panel showing a text of 32,768 characters", pf_test::FixturesDir() + "/exe/long-text-32k.pfe"},
        {"demo with an origin that is no number", pf_test::FixturesDir() + "/exe/demo-view-origin-nan.pfe"},
        {"panel with an origin that is no number", pf_test::FixturesDir() + "/exe/panel-view-origin-nan.pfe"},
        {"a String into both inputs of a Float Array Add", pf_test::FixturesDir() + "/exe/string-into-both-array-add.pfe"},
        {"a module panel drawn down its links", pf_test::FixturesDir() + "/exe/editor-close-abort.pfe"},
        {"a text of 300,000 characters fanned out and joined", pf_test::FixturesDir() + "/exe/text-fan-join-300k.pfe"},
        {"a text of 300,000 characters split and joined twice",
            pf_test::FixturesDir() + "/exe/text-split-join-twice-300k.pfe"},
        {"a note through two Midi Chords in a row", pf_test::FixturesDir() + "/exe/two-midi-chords.pfe"},
    };
    // As the fuzzer calls the entry: holding no lock (the test is one event
    // of the GUI thread, which holds the graph mutex).
    pf::GraphMutexReleaseScope release;
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.name);
        const std::vector<uint8_t> bytes = pf_test::ReadFileBytes(seed.path);
        ASSERT_FALSE(bytes.empty());
        const pf_fuzz::SchematicEdit edit = pf_fuzz::EditSchematic(bytes.data(), bytes.size(), m_driver);
        EXPECT_TRUE(edit.opened);
        EXPECT_TRUE(edit.drawn);
    }
}

} // namespace
