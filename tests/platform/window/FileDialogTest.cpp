// File and folder choosers off-screen: answered by the driver, a saved name
// completed with the default extension, and a replaced file asked about.
#include <gtest/gtest.h>

#include "platform/window/dialogs/FileDialog.h"
#include "platform/window/display/TestDriver.h"
#include "support/TestEnv.h"

namespace {

using pf::ui::test::Driver;

// Runs the choosers without a screen by handing the driver a path before DoModal, then checks the
// result and the parts read from it. The open test also looks at the driver's record of what each
// chooser asked for, which grows by one per run. The save test needs a real file in a scratch
// directory, because the question about replacing depends on what exists there.
TEST(FileDialog, AnOpenChooserAnswersThePathOrCancel)
{
    Driver driver;
    CFileDialog open(TRUE, "pfe", nullptr, OFN_HIDEREADONLY, "Schematic (*.pfe)|*.pfe||");
    EXPECT_EQ(open.DoModal(), IDCANCEL) << "nobody answered";
    driver.AnswerFileDialog("/tmp/songs/bass.line.pfe");
    EXPECT_EQ(open.DoModal(), IDOK);
    EXPECT_EQ(open.GetPathName(), "/tmp/songs/bass.line.pfe");
    EXPECT_EQ(open.GetFileName(), "bass.line.pfe");
    EXPECT_EQ(open.GetFileExt(), "pfe");
    // Only the last extension comes off, so the inner dot of "bass.line" stays.
    EXPECT_EQ(open.GetFileTitle(), "bass.line");
    EXPECT_EQ(open.GetFolderPath(), "/tmp/songs");

    CFolderPickerDialog folder;
    driver.AnswerFileDialog("/tmp/songs");
    EXPECT_EQ(folder.DoModal(), IDOK);
    EXPECT_EQ(folder.GetPathName(), "/tmp/songs");
    driver.AnswerFileDialog("");
    EXPECT_EQ(folder.DoModal(), IDCANCEL);

    // What each chooser was asked to show, answered or not.
    const std::vector<pf::ui::test::FileDialogSeen>& seen = driver.FileDialogs();
    // Four runs in order: the open chooser unanswered and answered, then the folder chooser twice.
    // Index 2 is therefore the first folder run.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_TRUE(seen[0].open);
    EXPECT_FALSE(seen[0].folder);
    EXPECT_EQ(seen[0].title, "Open");
    EXPECT_EQ(
        seen[0].filters, (std::vector<std::pair<std::string, std::string>>{{"Schematic (*.pfe)", "*.pfe"}}));
    EXPECT_TRUE(seen[2].folder);
    EXPECT_EQ(seen[2].title, "Select Folder");
}

TEST(FileDialog, ASavedNameTakesTheDefaultExtensionAndReplacingAFileIsAsked)
{
    Driver driver;
    const std::string dir = pf_test::ScratchDir("file-dialog");
    pf_test::WriteFileText(dir + "/kept.pfe", "old");

    CFileDialog save(FALSE, "pfe", nullptr, OFN_OVERWRITEPROMPT, "Schematic (*.pfe)|*.pfe||");
    // No extension is given, so "pfe" is added; new.pfe does not exist, and no question appears.
    driver.AnswerFileDialog(dir + "/new");
    EXPECT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(save.GetPathName(), dir + "/new.pfe");
    EXPECT_TRUE(driver.ShownBoxes().empty());

    // Set before DoModal, since the question comes up inside it. The name "kept" is completed
    // first and then looked up, as the box names kept.pfe; answering No ends the chooser as
    // IDCANCEL.
    driver.AnswerMessageBoxes(IDNO);
    driver.AnswerFileDialog(dir + "/kept");
    EXPECT_EQ(save.DoModal(), IDCANCEL);
    ASSERT_EQ(driver.ShownBoxes().size(), 1u);
    EXPECT_NE(driver.ShownBoxes()[0].text.find("kept.pfe already exists"), std::string::npos);
    driver.AnswerMessageBoxes(IDYES);
    driver.AnswerFileDialog(dir + "/kept");
    EXPECT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(save.GetPathName(), dir + "/kept.pfe");
}

} // namespace
