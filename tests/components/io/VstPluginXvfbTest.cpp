// The VST plugin component's editor on a real X display: the gain test
// plug-in's editor opens in the component's dialog after a stored chunk is
// set, its picture sizes and fills the box, closing the dialog only hides
// it, and deleting the component closes the editor before the plug-in is
// unloaded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/io/VstPluginTestSupport.h"
#include "devices/VstDialogs.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/PixelProbe.h"
#include "platform/mfc/MessageBox.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/xvfb/XvfbSupport.h"

namespace io_test {
namespace {

using pf::ui::test::RunLoopUntil;

constexpr Gdiplus::ARGB kEditorColour = 0xFF2080C0;
// Nothing here is timed: a wait only gives up after this.
constexpr int kWaitMs = 30000;

class VstPluginXvfb : public VstPluginBase {
protected:
    static void SetUpTestSuite()
    {
        VstPluginBase::SetUpTestSuite();
        s_display.Start();
        // Messages are recorded for the tests, never shown on the display.
        pf::MessageService::Instance().SetPresenter({});
    }
    static void TearDownTestSuite()
    {
        s_display.Stop();
        VstPluginBase::TearDownTestSuite();
    }

    void SetUp() override
    {
        VstPluginBase::SetUp();
        if (!pf_test::HaveProgram("Xvfb"))
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_EQ(s_display.Problem(), "");
    }

    // True once the editor's colour shows at the centre of the dialog.
    static bool EditorShows(CWnd& dialog)
    {
        CRect client;
        dialog.GetClientRect(&client);
        CPoint centre = client.CenterPoint();
        dialog.ClientToScreen(&centre);
        std::unique_ptr<Gdiplus::Bitmap> grab
            = pf::ui::test::GrabScreen(CRect(centre.x, centre.y, centre.x + 1, centre.y + 1));
        Gdiplus::Color colour;
        return grab && grab->GetPixel(0, 0, &colour) == Gdiplus::Ok && colour.GetValue() == kEditorColour;
    }

    static pf_test::SuiteDisplay s_display;
};

pf_test::SuiteDisplay VstPluginXvfb::s_display;

TEST_F(VstPluginXvfb, AStoredPluginSetsItsChunkBeforeTheEditorOpensAndThePictureFillsTheBox)
{
    CInstVstPlugin* plugin = NewPlugin();
    Load(*plugin, Record(std::vector<BYTE>(16, 7), "pf-test-gain.so", 3, 2));
    ASSERT_NE(plugin->GetHost(), nullptr);
    const int set = LogIndexOf("24 16 ");
    ASSERT_GE(set, 0);
    EXPECT_GT(LogIndexOf("14 "), set) << "the editor opens on the restored state";

    CDlgVstGui* editor = plugin->GetEditorDialog();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->m_bEditorOpen, 1);
    EXPECT_FALSE(editor->IsWindowVisible()) << "an opened schematic keeps its editors hidden";
    // The picture of the whole dialog sets the image's proportion.
    ASSERT_NE(editor->m_pSnapshot, nullptr);
    CRect window;
    editor->GetWindowRect(&window);
    ASSERT_EQ(editor->m_nWidth, window.Width());
    ASSERT_EQ(editor->m_nHeight, window.Height());
    EXPECT_FLOAT_EQ(plugin->GetImageHeight(), 10.0f * float(window.Height()) / float(window.Width()));
    constexpr float kZoom = 8.0f;
    int x = 0, y = 0, width = 0, height = 0;
    plugin->GetExtent(x, y, width, height, kZoom);
    EXPECT_EQ(height, int((plugin->GetImageHeight() + 3.0f) * kZoom));

    // A click shows the same editor again; once it has painted, a fresh
    // picture is what the box shows in its image area.
    CMouseEvent press;
    plugin->OnLButtonDown(&press);
    EXPECT_TRUE(editor->IsWindowVisible());
    EXPECT_EQ(LogLinesOf("14 ").size(), 1u);
    ASSERT_TRUE(RunLoopUntil([&] { return EditorShows(*editor); }, kWaitMs));
    editor->SnapshotEditor();
    plugin->m_gridX = 2;
    plugin->m_gridY = 2;
    Gdiplus::Bitmap image(200, 200);
    {
        Gdiplus::Graphics graphics(&image);
        graphics.Clear(Gdiplus::Color(0));
        plugin->Draw(&graphics, kZoom, nullptr, nullptr);
    }
    const int centreX = int((2.0f + 2.0f + 5.0f) * kZoom);
    const int centreY = int((2.0f + 2.0f + plugin->GetImageHeight() / 2.0f) * kZoom);
    EXPECT_COLOUR(image, centreX, centreY, kEditorColour, 0);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(VstPluginXvfb, ClosingHidesTheEditorAndDeletingTheComponentClosesItBeforeTheUnload)
{
    CInstVstPlugin* plugin = NewPlugin("pf-test-gain.so");
    CDlgVstGui* editor = plugin->GetEditorDialog();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->m_bEditorOpen, 1);
    EXPECT_TRUE(editor->IsWindowVisible());

    editor->SendMessage(WM_CLOSE);
    EXPECT_TRUE(editor->IsWindow());
    EXPECT_FALSE(editor->IsWindowVisible());
    EXPECT_EQ(LogIndexOf("15 "), -1) << "a hidden editor stays open";

    Root()->GetContent()->DetachInst(plugin);
    delete plugin;
    const int close = LogIndexOf("15 ");
    ASSERT_GE(close, 0);
    EXPECT_GT(LogIndexOf("1 "), close) << "the editor closes while the plug-in is loaded";
    EXPECT_EQ(LogLinesOf("15 ").size(), 1u);
}

} // namespace
} // namespace io_test
