// The plug-in editor dialog on a real X display: the gain test plug-in's
// Xlib editor opens inside the dialog's client area, the dialog fits and
// centres itself on it, the snapshot shows it, the editor idles on the GUI
// thread, and opening and closing it again and again leaves nothing behind.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "devices/VstDialogs.h"
#include "exe/VstTestOwner.h"
#include "exe/xvfb/ScreenPixel.h"
#include "platform/gdiplus/Image.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Ui.h"
#include "platform/window/xvfb/XvfbSupport.h"

namespace {

using pf::ui::test::RunLoopUntil;

constexpr Gdiplus::ARGB kEditorColour = 0xFF2080C0;

// Generous bounds for a loaded machine: nothing here is timed, a wait only
// gives up after this.
constexpr int kVstDialogsWaitMs = 30000;

CPoint ClientCentre(CWnd& wnd)
{
    CRect client;
    wnd.GetClientRect(&client);
    CPoint centre = client.CenterPoint();
    wnd.ClientToScreen(&centre);
    return centre;
}

// The lines of the plug-in's log that start with a prefix.
std::vector<std::string> LinesStarting(const std::string& log, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

class VstDialogsXvfb : public pf_test::DisplaySuite {
protected:
    void SetUp() override
    {
        DisplaySuite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(owner.loaded, CVstPluginHost::kLoaded);
    }

    pf_test::TestVstOwner owner;
};


TEST_F(VstDialogsXvfb, TheGainEditorOpensInTheDialogWhichFitsAndPicturesIt)
{
    CDlgVstGui dialog;
    dialog.m_pOwner = &owner;
    ASSERT_TRUE(dialog.Create(kVstGuiDialogId));
    EXPECT_EQ(dialog.m_bEditorOpen, 1);
    EXPECT_EQ(LinesStarting(owner.Log(), "14 ").size(), 1u);
    EXPECT_EQ(LinesStarting(owner.Log(), "20 ").size(), 1u);
    EXPECT_EQ(LinesStarting(owner.Log(), "13 ").size(), 1u);

    // Client area = editor, centred on the 1280 x 1024 screen.
    CRect client, window;
    dialog.GetClientRect(&client);
    dialog.GetWindowRect(&window);
    EXPECT_EQ(client, CRect(0, 0, 400, 301));
    EXPECT_EQ(window.TopLeft(), CPoint(440, 362));

    ASSERT_TRUE(RunLoopUntil([&] { return pf_test::ScreenPixel(ClientCentre(dialog)) == kEditorColour; }, kVstDialogsWaitMs))
        << "the editor shows in the client area";

    dialog.SnapshotEditor();
    EXPECT_EQ(dialog.m_nWidth, window.Width());
    EXPECT_EQ(dialog.m_nHeight, window.Height());
    ASSERT_NE(dialog.m_pSnapshot, nullptr);
    Gdiplus::Color colour;
    ASSERT_EQ(dialog.m_pSnapshot->GetPixel(203, 150, &colour), Gdiplus::Ok);
    EXPECT_EQ(colour.GetValue(), kEditorColour);

    // The editor idles from the GUI thread while it is open.
    ASSERT_TRUE(RunLoopUntil([&] { return LinesStarting(owner.Log(), "idle ").size() > 10; }, kVstDialogsWaitMs));
    const std::string gui = "idle " + std::to_string(syscall(SYS_gettid)) + " ";
    for (const std::string& line : LinesStarting(owner.Log(), "idle "))
        EXPECT_EQ(line.rfind(gui, 0), 0u) << line;

    // The editor closes while the dialog's window still holds it.
    dialog.DestroyWindow();
    EXPECT_EQ(dialog.m_bEditorOpen, 0);
    const std::string log = owner.Log();
    ASSERT_EQ(LinesStarting(log, "15 ").size(), 1u);
    const size_t idles = LinesStarting(log, "idle ").size();
    RunLoopUntil([] { return false; }, 100);
    EXPECT_EQ(LinesStarting(owner.Log(), "idle ").size(), idles) << "no idle after closing";
}

TEST_F(VstDialogsXvfb, AnEditorWithoutARectangleKeepsTheTemplateSize)
{
    owner.host->Dispatch(pf::vst::kEffVendorSpecific, 1, 1, nullptr, 0.0f);
    CDlgVstGui dialog;
    dialog.m_pOwner = &owner;
    ASSERT_TRUE(dialog.Create(kVstGuiDialogId));
    EXPECT_EQ(dialog.m_bEditorOpen, 1);
    CRect client, expected(0, 0, 200, 100);
    dialog.GetClientRect(&client);
    dialog.MapDialogRect(&expected);
    EXPECT_EQ(client, expected);
}

TEST_F(VstDialogsXvfb, TwentyOpenCloseRoundsLeaveNothingBehind)
{
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        CDlgVstGui dialog;
        dialog.m_pOwner = &owner;
        ASSERT_TRUE(dialog.Create(kVstGuiDialogId));
        ASSERT_TRUE(RunLoopUntil([&] { return pf_test::ScreenPixel(ClientCentre(dialog)) == kEditorColour; }, kVstDialogsWaitMs))
            << "round " << round;
        dialog.SnapshotEditor();
    }
    // Opened and closed in turn, every time.
    std::vector<std::string> editorCalls;
    for (const std::string& line : LinesStarting(owner.Log(), "1"))
        if (line.rfind("14 ", 0) == 0 || line.rfind("15 ", 0) == 0)
            editorCalls.push_back(line.substr(0, 2));
    ASSERT_EQ(editorCalls.size(), size_t(2 * kRounds));
    for (size_t i = 0; i < editorCalls.size(); ++i)
        EXPECT_EQ(editorCalls[i], i % 2 ? "15" : "14") << i;
}

} // namespace
