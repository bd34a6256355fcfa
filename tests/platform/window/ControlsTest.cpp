// Check boxes, radio groups and icon statics in a dialog: clicks and keys,
// the check states and their notices, the groups opened by WS_GROUP, the
// focus moving through them, and what they draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdiplus/PixelProbe.h"
#include "platform/window/controls/Controls.h"
#include "platform/window/dialogs/Dialog.h"
#include "platform/window/display/TestDriver.h"

namespace {

using pf::ui::test::Driver;
using pf::ui::test::KeycodeOf;

constexpr UINT kOptionsDialog = 121;
constexpr int kCheck = 1005;
constexpr int kEffect = 1049;
constexpr int kInstrument = 1050;
constexpr int kOther = 1051;
constexpr int kDisabled = 1052;
constexpr int kIcon = 1009;

// Records the buttons' notifications as "id code".
class OptionsDialog : public CDialog {
public:
    OptionsDialog() : CDialog(kOptionsDialog) { }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        seen.push_back(std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
        return CDialog::OnCommand(wParam, lParam);
    }
    CButton& Button(int id) { return *static_cast<CButton*>(GetDlgItem(id)); }
    std::vector<std::string> seen;
};

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two radio groups: 1049-1050 and 1051-1052 (1052 disabled); the
        // check box and OK open groups of their own.
        pf::ui::RegisterDialogResource(kOptionsDialog,
            {"Options", 200, 120,
                {{"BUTTON", "Save code", kCheck, WS_TABSTOP | BS_AUTOCHECKBOX, 10, 10, 80, 12},
                    {"BUTTON", "Effect", kEffect, WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 10, 25, 80, 12},
                    {"BUTTON", "Instrument", kInstrument, BS_AUTORADIOBUTTON, 10, 40, 80, 12},
                    {"BUTTON", "Other", kOther, WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 100, 25, 80, 12},
                    {"BUTTON", "Off", kDisabled, WS_DISABLED | BS_AUTORADIOBUTTON, 100, 40, 80, 12},
                    {"STATIC", "", kIcon, WS_GROUP | SS_ICON, 100, 60, 30, 30},
                    {"BUTTON", "OK", IDOK, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 95, 50, 14}}});
        ASSERT_TRUE(dialog.Create(kOptionsDialog));
        driver.Pump();
        dialog.seen.clear();
    }

    void ClickOn(int id)
    {
        CRect rect;
        dialog.GetDlgItem(id)->GetWindowRect(&rect);
        driver.Click(rect.CenterPoint());
    }
    int Checked(int id) { return int(dialog.GetDlgItem(id)->SendMessage(BM_GETCHECK)); }
    std::vector<int> Checks()
    {
        return {Checked(kCheck), Checked(kEffect), Checked(kInstrument), Checked(kOther), Checked(kDisabled)};
    }
    void Press(UINT vk) { driver.Key(KeycodeOf(vk)); }
    int Focused() { return CWnd::GetFocus() ? CWnd::GetFocus()->GetDlgCtrlID() : 0; }

    Driver driver;
    OptionsDialog dialog;
};

TEST_F(ControlsTest, ACheckBoxTurnsOverAtEachClickAndTellsItsParent)
{
    ClickOn(kCheck);
    EXPECT_EQ(Checked(kCheck), BST_CHECKED);
    ClickOn(kCheck);
    EXPECT_EQ(Checked(kCheck), BST_UNCHECKED);
    EXPECT_EQ(dialog.seen, (std::vector<std::string>{"1005 0", "1005 0"}));

    // Space does what a click does; Return goes to the default button, not
    // to the check box (OK ends the modeless dialog).
    EXPECT_EQ(Focused(), kCheck);
    Press(VK_SPACE);
    EXPECT_EQ(Checked(kCheck), BST_CHECKED);
    dialog.seen.clear();
    Press(VK_RETURN);
    EXPECT_EQ(dialog.seen, (std::vector<std::string>{"1 0"}));
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST_F(ControlsTest, ARadioButtonChecksItselfAndClearsOnlyItsOwnGroup)
{
    ClickOn(kOther);
    ClickOn(kEffect);
    EXPECT_EQ(Checks(), (std::vector<int>{0, 1, 0, 1, 0}));
    ClickOn(kInstrument);
    EXPECT_EQ(Checks(), (std::vector<int>{0, 0, 1, 1, 0}));
    EXPECT_EQ(dialog.seen, (std::vector<std::string>{"1051 0", "1049 0", "1050 0"}));
    EXPECT_EQ(dialog.Button(kEffect).GetRadioGroup(),
        (std::vector<CButton*>{&dialog.Button(kEffect), &dialog.Button(kInstrument)}));
    EXPECT_EQ(dialog.Button(kDisabled).GetRadioGroup(),
        (std::vector<CButton*>{&dialog.Button(kOther), &dialog.Button(kDisabled)}));
    EXPECT_TRUE(dialog.Button(kCheck).GetRadioGroup().empty());

    // The program's checks change no other button and send nothing; BM_CLICK
    // clicks. A push button has no check.
    dialog.seen.clear();
    dialog.GetDlgItem(kEffect)->SendMessage(BM_SETCHECK, BST_CHECKED);
    EXPECT_EQ(Checks(), (std::vector<int>{0, 1, 1, 1, 0}));
    EXPECT_TRUE(dialog.seen.empty());
    dialog.GetDlgItem(kInstrument)->SendMessage(BM_CLICK);
    EXPECT_EQ(Checks(), (std::vector<int>{0, 0, 1, 1, 0}));
    EXPECT_EQ(dialog.seen, (std::vector<std::string>{"1050 0"}));
    dialog.GetDlgItem(IDOK)->SendMessage(BM_SETCHECK, BST_CHECKED);
    EXPECT_EQ(Checked(IDOK), BST_UNCHECKED);
}

TEST_F(ControlsTest, TheKeyboardMovesThroughGroupsAsOneStopEach)
{
    ClickOn(kInstrument);
    ClickOn(kCheck);
    ClickOn(kCheck);
    ASSERT_EQ(Focused(), kCheck);
    // Tab enters a group at its checked button and leaves it for the next
    // group; a group with nothing checked is entered at its stop.
    const struct {
        UINT vk;
        bool shift;
        int focus;
    } steps[] = {
        {VK_TAB, false, kInstrument},
        {VK_TAB, false, kOther},
        {VK_TAB, false, IDOK},
        {VK_TAB, false, kCheck},
        {VK_TAB, true, IDOK},
        {VK_TAB, true, kOther},
        {VK_TAB, true, kInstrument},
        {VK_TAB, true, kCheck},
    };
    for (const auto& step : steps) {
        if (step.shift)
            driver.KeyDown(KeycodeOf(VK_SHIFT));
        Press(step.vk);
        if (step.shift)
            driver.KeyUp(KeycodeOf(VK_SHIFT));
        EXPECT_EQ(Focused(), step.focus);
    }

    // The arrows move the focus and the check within a group, wrapping
    // around and passing disabled buttons.
    dialog.GetDlgItem(kInstrument)->SetFocus();
    dialog.seen.clear();
    Press(VK_DOWN);
    EXPECT_EQ(Focused(), kEffect);
    EXPECT_EQ(Checks(), (std::vector<int>{0, 1, 0, 0, 0}));
    Press(VK_LEFT);
    EXPECT_EQ(Focused(), kInstrument);
    EXPECT_EQ(Checks(), (std::vector<int>{0, 0, 1, 0, 0}));
    EXPECT_EQ(dialog.seen, (std::vector<std::string>{"1049 0", "1050 0"}));
    dialog.GetDlgItem(kOther)->SetFocus();
    Press(VK_DOWN);
    EXPECT_EQ(Focused(), kOther);
    EXPECT_EQ(Checked(kDisabled), BST_UNCHECKED);
}

// Pixels darker than the box's white inside the mark (not its border).
int MarkInk(const Gdiplus::Bitmap& shot, const CRect& control)
{
    int ink = 0;
    const int top = control.top + (control.Height() - 13) / 2;
    for (int y = top + 3; y <= top + 9; ++y)
        for (int x = control.left + 3; x <= control.left + 9; ++x)
            ink += pf_test::ChannelDistance(pf_test::PixelAt(shot, x, y), 0xFFFFFFFF) > 96 ? 1 : 0;
    return ink;
}

TEST_F(ControlsTest, ChecksAreDrawnInTheBoxAndTheCircle)
{
    auto markInk = [&](int id) {
        CRect rect;
        dialog.GetDlgItem(id)->GetWindowRect(&rect);
        dialog.ScreenToClient(&rect);
        driver.Pump();
        return MarkInk(*pf::ui::test::Screenshot(&dialog), rect);
    };
    EXPECT_EQ(markInk(kCheck), 0);
    EXPECT_EQ(markInk(kEffect), 0);
    ClickOn(kCheck);
    ClickOn(kEffect);
    EXPECT_GT(markInk(kCheck), 6) << "the tick";
    EXPECT_GT(markInk(kEffect), 12) << "the dot";
    ClickOn(kInstrument);
    EXPECT_EQ(markInk(kEffect), 0);
}

TEST_F(ControlsTest, AnIconStaticShowsTheBitmapItBorrowsScaledDownToFit)
{
    auto* icon = static_cast<CStatic*>(dialog.GetDlgItem(kIcon));
    CRect rect;
    icon->GetWindowRect(&rect);
    dialog.ScreenToClient(&rect);
    ASSERT_GT(rect.Width(), 40) << "the control is larger than the small icon";
    auto pixel = [&](int x, int y) {
        driver.Pump();
        return pf_test::PixelAt(*pf::ui::test::Screenshot(&dialog), rect.left + x, rect.top + y);
    };
    const Gdiplus::ARGB background = pixel(5, 5);

    Gdiplus::Bitmap red(16, 16), blue(200, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            if (x < 16 && y < 16)
                red.SetPixel(x, y, Gdiplus::Color(0xFFFF0000));
            blue.SetPixel(x, y, Gdiplus::Color(0xFF0000FF));
        }
    EXPECT_EQ(icon->SetIcon(&red), nullptr);
    EXPECT_EQ(pixel(8, 8), 0xFFFF0000u);
    EXPECT_EQ(pixel(20, 20), background) << "drawn at its own size";

    // Twice as wide as high, scaled to the control's width.
    EXPECT_EQ(
        reinterpret_cast<Gdiplus::Bitmap*>(icon->SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(&blue))),
        &red);
    EXPECT_EQ(reinterpret_cast<Gdiplus::Bitmap*>(icon->SendMessage(STM_GETICON)), &blue);
    EXPECT_EQ(pixel(rect.Width() - 2, rect.Width() / 2 - 3), 0xFF0000FFu);
    EXPECT_EQ(pixel(rect.Width() / 2, rect.Width() / 2 + 3), background);

    EXPECT_EQ(icon->SetIcon(nullptr), &blue);
    EXPECT_EQ(pixel(8, 8), background);
}

} // namespace
