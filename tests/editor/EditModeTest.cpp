// The program's edit mode off-screen: the start-up patchforge runs on the
// demo schematic with --edit (the editor frame on the top module, the
// product flags clear) and without it (the front panel, as ever), and on no
// file (a new schematic). Real engine, the audio hosts' doubles.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/ProgramServices.h"
#include "core/module/InstCustom.h"
#include "exe/EXEView.h"
#include "exe/MainFrame.h"
#include "exe/ProductFlags.h"
#include "editor/UndoInstActions.h"
#include "exe/Synth.h"
#include "platform/window/TestDriver.h"
#include "support/EditorHost.h"
#include "support/Golden.h"

namespace {

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class EditMode : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_services = std::make_unique<pf::ProgramServices>(pf::ProgramSources()); }
    static void TearDownTestSuite() { s_services.reset(); }

    pf::ui::test::Driver m_driver;
    static std::unique_ptr<pf::ProgramServices> s_services;
};

std::unique_ptr<pf::ProgramServices> EditMode::s_services;

TEST_F(EditMode, TheDemoOpensInTheEditorOnItsTopModule)
{
    const std::string before = Contents(PF_DEMO_SCHEMATIC);
    {
        pf_test::EditorHost host(PF_DEMO_SCHEMATIC, true);
        ASSERT_TRUE(host.Opened());
        m_driver.Pump();
        EXPECT_EQ(g_bExportedProduct, 0);
        EXPECT_EQ(g_bStandaloneApp, 0);
        CSchematicWnd* window = host.Schematic();
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(window->GetModifier().IsExportedBuild());
        EXPECT_TRUE(window->IsEditable());
        EXPECT_EQ(host.Doc().GetSynth().GetShownModule(), host.Doc().GetTopModule());
        EXPECT_EQ(host.Doc().GetSynth().m_schematicPath, PF_DEMO_SCHEMATIC);
        EXPECT_EQ(window->GetModifier().GetZoom(), 8.0f);
        CEditorFrame* frame = host.Windows().EditorFrame();
        EXPECT_EQ(frame->GetNavigator()->GetModifier(), &window->GetModifier());
        EXPECT_EQ(frame->GetZoomControl()->GetModifier(), &window->GetModifier());
        EXPECT_EQ(window->GetStatusBar(), frame->GetStatusBar());
        CString title;
        frame->GetWindowText(title);
        EXPECT_STREQ(title.GetString(), "demo.pfe - Patchforge Editor");
        EXPECT_EQ(host.GraphSummary(), "top: 9 components, 8 links\nFloat\nFloat\nFloat to Poly\nFloat to Poly\n"
                                       "Pitch to Freq\nSine\nStream Multiply\nMono Out\nMono Out\n");
        const std::unique_ptr<Gdiplus::Bitmap> picture = host.Picture();
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(pf_test::MatchesGoldenImage(*picture, "editor/edit-mode-demo"));
    }
    EXPECT_EQ(Contents(PF_DEMO_SCHEMATIC), before) << "opening for editing writes nothing";
}

TEST_F(EditMode, WithoutTheEditModeTheDemoRunsItsFrontPanelAsEver)
{
    pf_test::EditorHost host(PF_DEMO_SCHEMATIC, false);
    ASSERT_TRUE(host.Opened());
    EXPECT_EQ(g_bExportedProduct, 1);
    EXPECT_EQ(g_bStandaloneApp, 1);
    EXPECT_EQ(host.Schematic(), nullptr);
    CEXEView* view = host.Windows().Shell().View();
    ASSERT_NE(view, nullptr);
    auto* window = dynamic_cast<CSchematicWnd*>(view->GetSchematicWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsFrontPanelMode());
    EXPECT_FALSE(window->IsEditable());
    EXPECT_EQ(host.Doc().GetSynth().GetShownModule(), host.Doc().GetSynth().GetRootInstCustom());
}

TEST_F(EditMode, NoFileIsANewSchematicWithAnEmptyTopModule)
{
    pf_test::EditorHost host("", true);
    ASSERT_TRUE(host.Opened());
    ASSERT_NE(host.Doc().GetTopModule(), nullptr);
    EXPECT_EQ(host.Doc().GetSynth().GetShownModule(), host.Doc().GetTopModule());
    EXPECT_EQ(host.GraphSummary(), "top: 0 components, 0 links\n");
    CString title;
    host.Windows().EditorFrame()->GetWindowText(title);
    EXPECT_STREQ(title.GetString(), "Untitled - Patchforge Editor");
}

// The frame is the engine's editor host while open: an edit marks its
// title, undoing it back to the saved state clears the mark, and the top
// module it names is never deleted.
TEST_F(EditMode, TheTitleShowsWhetherTheDocumentDiffersFromItsSavedState)
{
    pf_test::EditorHost host(PF_DEMO_SCHEMATIC, true);
    ASSERT_TRUE(host.Opened());
    CEditorFrame* frame = host.Windows().EditorFrame();
    CSynth& engine = host.Doc().GetSynth();
    ASSERT_EQ(engine.m_pEditorHost, frame);
    EXPECT_EQ(frame->GetTopModule(), host.Doc().GetTopModule());
    CSchematicWnd* window = host.Schematic();
    CSchematicModifier& modifier = window->GetModifier();
    const CInstRef made = modifier.CreateInstAt(CInstRef(host.Doc().GetTopModule()), 40, 40, 1);
    ASSERT_FALSE(made.IsEmpty());
    window->ExecuteAction(std::make_unique<CUndoAddInsts>(&modifier, std::vector<CInstRef>{made}));
    CString title;
    frame->GetWindowText(title);
    EXPECT_STREQ(title.GetString(), "demo.pfe* - Patchforge Editor");
    EXPECT_TRUE(window->UndoGroup());
    frame->GetWindowText(title);
    EXPECT_STREQ(title.GetString(), "demo.pfe - Patchforge Editor");
    frame->Close();
    EXPECT_EQ(engine.m_pEditorHost, nullptr);
}

} // namespace
