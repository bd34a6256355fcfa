// The colour chooser off-screen: answered by the driver, started at the
// initial colour, cancelled when nobody answers.
#include <gtest/gtest.h>

#include "platform/window/dialogs/ColorDialog.h"
#include "platform/window/display/TestDriver.h"

namespace {

using pf::ui::test::Driver;

TEST(ColorDialog, AnswersTheChosenColourOrCancelsAndStartsAtTheInitialOne)
{
    Driver driver;
    CColorDialog dialog(RGB(10, 20, 30), CC_FULLOPEN | CC_RGBINIT);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL) << "nobody answered";
    EXPECT_EQ(dialog.GetColor(), RGB(10, 20, 30));

    // Red in the low byte; a value beyond 24 bits keeps its colour only.
    driver.AnswerColourDialog(0xFF0000FFu);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetColor(), RGB(255, 0, 0));
    EXPECT_EQ(GetRValue(dialog.GetColor()), 255);

    driver.AnswerColourDialog(std::nullopt);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.GetColor(), RGB(255, 0, 0)) << "a cancel keeps the last choice";

    EXPECT_EQ(
        driver.ColourDialogs(), (std::vector<COLORREF>{RGB(10, 20, 30), RGB(10, 20, 30), RGB(255, 0, 0)}))
        << "a chooser starts at the initial colour, then at the last choice";
}

} // namespace
