// The plug-in dialogs off-screen: the selection dialog's list and choice,
// the editor dialog's placement, snapshot and background, and no editor
// where there is no display for it.
#include "devices/VstDialogs.h"

#include "VstTestOwner.h"
#include "settings/AppSettings.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/PixelProbe.h"
#include "platform/window/controls/Controls.h"
#include "platform/window/display/TestDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

using pf::ui::test::Driver;

// The plug-in folder is a program-wide setting, so it is saved before each test and put back in
// TearDown, which runs even when a failed ASSERT ends the test early. Tests may therefore
// overwrite it freely.
class VstDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { m_savedFolder = GetAppSettings().m_pluginsFolder; }
    void TearDown() override { GetAppSettings().m_pluginsFolder = m_savedFolder; }

    Driver driver;
    CString m_savedFolder;
};

// The rows of the dialog's list.
std::vector<std::string> Rows(CListBox& list)
{
    std::vector<std::string> rows;
    for (int i = 0; i < list.GetCount(); ++i) {
        CString text;
        list.GetText(i, text);
        rows.push_back(text.std());
    }
    return rows;
}

// Works out the middle of the row in the list's client coordinates, then converts to screen
// coordinates for the driver. With an item height of 16, row 2 gives y = 1 + 32 + 8 = 41.
// Scrolling is not considered, so the row must be in view with the list at its top.
void ClickRow(Driver& driver, CListBox& list, int index)
{
    CPoint point(10, 1 + index * list.GetItemHeight() + list.GetItemHeight() / 2);
    list.ClientToScreen(&point);
    driver.Click(point);
}

TEST_F(VstDialogsTest, SelectListsThePluginFolderAndKeepsTheChosenItem)
{
    const std::string folder = pf_test::ScratchDir("vst-select");
    for (const char* file : {"c.txt", "B.so", "a.so", "zeta.SO"})
        pf_test::WriteFileText(folder + "/" + file, "x");
    // A directory with a plug-in's extension must be left out, while a symbolic link to a plug-in
    // is listed under its own name. The expected rows also leave out c.txt and the upper-case
    // zeta.SO, and sort without regard to case: byte order would put B.so before a.so.
    std::filesystem::create_directory(folder + "/sub.so");
    std::filesystem::create_symlink(folder + "/a.so", folder + "/link.so");
    GetAppSettings().m_pluginsFolder = folder.c_str();

    // Item 2 of three, then OK.
    CDlgVstSelect dialog(nullptr);
    EXPECT_EQ(dialog.m_nSelected, -1);
    std::vector<std::string> rows;
    // The handler has to be registered before DoModal, which does not return until the dialog has
    // ended. The rows are copied out here, while the list window still exists.
    driver.OnNextModalDialog([&](CDialog&) {
        ASSERT_NE(dialog.GetList(), nullptr);
        rows = Rows(*dialog.GetList());
        ClickRow(driver, *dialog.GetList(), 2);
        static_cast<CButton*>(dialog.GetDlgItem(IDOK))->Click();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(rows, (std::vector<std::string>{"a.so", "B.so", "link.so"}));
    EXPECT_EQ(dialog.m_nSelected, 2);
    EXPECT_EQ(dialog.m_strSelected, "link.so");

    // A choice ended with Cancel stays stored; the owner ignores it. The
    // button beside the list does nothing.
    CDlgVstSelect cancelled(nullptr);
    driver.OnNextModalDialog([&](CDialog&) {
        ClickRow(driver, *cancelled.GetList(), 1);
        // SendMessage returns only after the command was handled, so the visibility check sees its
        // effect. The handler leaves the dialog open, and DoModal then returns IDCANCEL.
        cancelled.SendMessage(WM_COMMAND, MAKEWPARAM(kVstSelectButtonId, BN_CLICKED), 0);
        EXPECT_TRUE(cancelled.IsWindowVisible());
    });
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.m_nSelected, 1);
    EXPECT_EQ(cancelled.m_strSelected, "B.so");

    // A folder that cannot be read lists nothing.
    GetAppSettings().m_pluginsFolder = (folder + "/missing").c_str();
    CDlgVstSelect empty(nullptr);
    driver.OnNextModalDialog([&](CDialog&) { EXPECT_EQ(empty.GetList()->GetCount(), 0); });
    EXPECT_EQ(empty.DoModal(), IDCANCEL);
    EXPECT_TRUE(empty.m_strSelected.IsEmpty());
}

// Without the setting the dialog lists the plug-ins of every folder
// searched, each name once.
TEST_F(VstDialogsTest, SelectListsEveryFoldersPluginsOnce)
{
    const std::string folder = pf_test::ScratchDir("vst-select-path");
    for (const char* file : {"/one/b.so", "/one/sub/a.so", "/two/a.so", "/two/c.so"})
        pf_test::WriteFileText(folder + file, "x");
    // With an empty setting the folders come from VST_PATH, separated by colons. Folder one is
    // searched with its subfolder, so a.so is found both in one/sub and in two but appears as a
    // single row.
    GetAppSettings().m_pluginsFolder = CString();
    const std::string vstPath = folder + "/one:" + folder + "/two";
    const pf_test::ScopedEnvironment environment({{"VST_PATH", vstPath.c_str()}});
    CDlgVstSelect dialog(nullptr);
    std::vector<std::string> rows;
    driver.OnNextModalDialog([&](CDialog&) { rows = Rows(*dialog.GetList()); });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(rows, (std::vector<std::string>{"a.so", "b.so", "c.so"}));
}

TEST_F(VstDialogsTest, EditorDialogRectCentresTheEditorOnTheDesktop)
{
    // The editor is centred first and the frame is then added to the right and bottom only: 312 +
    // 400 + 6 = 718 and 234 + 301 + 31 = 566. An odd height rounds as 768 / 2 - 301 / 2 = 384 -
    // 150 = 234. An editor larger than the desktop is not clamped: (1024 - 1500) / 2 = -238.
    const struct {
        CSize editor, desktop, frame;
        CRect expected;
    } cases[] = {
        {{400, 301}, {1024, 768}, {0, 0}, {312, 234, 712, 535}},
        {{400, 301}, {1280, 1024}, {0, 0}, {440, 362, 840, 663}},
        {{400, 301}, {1024, 768}, {6, 31}, {312, 234, 718, 566}},
        {{1500, 900}, {1024, 768}, {0, 0}, {-238, -66, 1262, 834}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pf::EditorDialogRect(c.editor, c.desktop, c.frame), c.expected)
            << c.editor.cx << " x " << c.editor.cy;
}

TEST_F(VstDialogsTest, OffScreenNoEditorOpensAndTheTemplateSizeStays)
{
    pf_test::TestVstOwner owner;
    ASSERT_EQ(owner.loaded, CVstPluginHost::kLoaded);
    // Taken after the load, so that one more dispatcher call from either dialog would make the
    // later comparisons fail.
    const std::string before = owner.Log();

    CDlgVstGui withOwner, withoutOwner;
    withOwner.m_pOwner = &owner;
    for (CDlgVstGui* dialog : {&withOwner, &withoutOwner}) {
        ASSERT_TRUE(dialog->Create(kVstGuiDialogId));
        EXPECT_EQ(dialog->m_bEditorOpen, 0);
        CRect client, expected(0, 0, 200, 100);
        dialog->GetClientRect(&client);
        // Converts 200 x 100 dialog units to pixels with the dialog's own font, so the expected
        // size does not depend on a fixed pixel count.
        dialog->MapDialogRect(&expected);
        EXPECT_EQ(client, expected);
    }
    // Gives a timer that idles the editor time to fire; its call would show up in the log.
    driver.Advance(100);
    EXPECT_EQ(owner.Log(), before) << "neither opened nor idled";
    withOwner.DestroyWindow();
    EXPECT_EQ(owner.Log(), before) << "nothing to close";
}

TEST_F(VstDialogsTest, SnapshotCopiesTheClientBlockInsideTheFrame)
{
    CDlgVstGui dialog;
    EXPECT_EQ(dialog.m_pSnapshot, nullptr);
    ASSERT_TRUE(dialog.Create(kVstGuiDialogId));
    // The window is larger than the block to be copied by 6 in width and 32 in height: 406 - 6 =
    // 400 and 332 - 32 = 300.
    dialog.MoveWindow(0, 0, 406, 332);
    dialog.SnapshotEditor();
    EXPECT_EQ(dialog.m_nWidth, 406);
    EXPECT_EQ(dialog.m_nHeight, 332);
    ASSERT_NE(dialog.m_pSnapshot, nullptr);
    ASSERT_EQ(dialog.m_pSnapshot->GetWidth(), 406u);
    ASSERT_EQ(dialog.m_pSnapshot->GetHeight(), 332u);
    // 400 x 300 of the client area at (3, 0); the rest stays clear.
    const Gdiplus::ARGB face = 0xFF000000 | 0xF0F0F0, clear = 0;
    // The probes sit on both sides of the block's edges: columns 3 to 402 and rows 0 to 299 are
    // inside, while columns 2 and 403 and row 300 are just outside.
    const struct {
        int x, y;
        Gdiplus::ARGB colour;
    } probes[] = {
        {3, 0, face}, {402, 299, face}, {2, 0, clear}, {403, 0, clear}, {3, 300, clear}, {200, 331, clear}};
    for (const auto& p : probes)
        EXPECT_COLOUR(*dialog.m_pSnapshot, p.x, p.y, p.colour, 0);

    // A second snapshot replaces the first.
    dialog.MoveWindow(0, 0, 100, 50);
    dialog.SnapshotEditor();
    EXPECT_EQ(dialog.m_pSnapshot->GetWidth(), 100u);
    EXPECT_EQ(dialog.m_nHeight, 50);
}

TEST_F(VstDialogsTest, TheBackgroundIsNotPaintedWhileTheEditorIsOpen)
{
    CDlgVstGui dialog;
    ASSERT_TRUE(dialog.Create(kVstGuiDialogId));
    // Lets the paints left over from creation finish, so that they cannot cover the red drawn
    // later.
    driver.Pump();
    auto paintRed = [&] {
        CClientDC dc(&dialog);
        Gdiplus::SolidBrush red{Gdiplus::Color(0xFFFF0000)};
        dc.GetGraphics().FillRectangle(&red, 0, 0, 1000, 1000);
    };
    auto centre = [&] {
        Gdiplus::Bitmap pixel(1, 1);
        dialog.CaptureClientImage(pixel, 0, 0, 1, 1, 50, 50);
        Gdiplus::Color colour;
        pixel.GetPixel(0, 0, &colour);
        return colour.GetValue();
    };
    paintRed();
    dialog.m_bEditorOpen = 1;
    // TRUE asks for the background to be erased, and UpdateWindow paints at once, so the pixel is
    // read after the erase had its chance to remove the red.
    dialog.Invalidate(TRUE);
    dialog.UpdateWindow();
    EXPECT_EQ(centre(), 0xFFFF0000u) << "the editor's area was painted over";

    // The same steps with the flag cleared must bring back the face colour. This shows that the
    // red survived because of the flag and not because no paint took place.
    dialog.m_bEditorOpen = 0;
    dialog.Invalidate(TRUE);
    dialog.UpdateWindow();
    EXPECT_EQ(centre(), 0xFFF0F0F0u);
}

TEST_F(VstDialogsTest, ClosingTheEditorDialogHidesIt)
{
    CDlgVstGui dialog;
    ASSERT_TRUE(dialog.Create(kVstGuiDialogId));
    for (UINT id : {UINT(IDCANCEL), UINT(IDOK)}) {
        // Shown again in each round, since otherwise the second command would be checked on a
        // window that the first had already hidden.
        dialog.ShowWindow(SW_SHOW);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        EXPECT_TRUE(dialog.IsWindow());
        EXPECT_FALSE(dialog.IsWindowVisible());
    }
    dialog.ShowWindow(SW_SHOW);
    dialog.SendMessage(WM_CLOSE);
    EXPECT_TRUE(dialog.IsWindow());
    EXPECT_FALSE(dialog.IsWindowVisible());
}

} // namespace
