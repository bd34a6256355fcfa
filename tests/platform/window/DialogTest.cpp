// Dialogs from registered templates: dialog units, modal runs answered by
// the driver, and the keys a dialog takes.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/window/WindowTestSupport.h"
#include "platform/window/controls/Controls.h"
#include "platform/window/controls/Edit.h"
#include "platform/window/dialogs/Dialog.h"
#include "platform/window/display/TestDriver.h"

namespace {

using pf::ui::test::Driver;
using pf::ui::test::KeycodeOf;
using pf_test::Log;
using pf_test::ProbeWnd;

// Runs a small registered template through DoModal and checks its layout, placement and answers.
// DoModal returns only when the dialog has closed, so each test first queues a callback with
// OnNextModalDialog, which inspects the live dialog or sends it keys. What has to outlast the
// window is copied out: AboutDialog keeps the text at OK, and callbacks fill variables captured by
// reference. The fixture registers the template under kAbout before each test, and the multi-line
// test registers its own variants under the same id.
constexpr UINT kAbout = 100;
constexpr int kText = 1002;

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Positions and sizes are in dialog units, not pixels. The edit box and the button are the
        // two tab stops, in that order; the static text has no WS_TABSTOP, so Tab passes it by.
        pf::ui::RegisterDialogResource(kAbout,
            {"About This Application", 200, 80,
                {{"EDIT", "", kText, WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 180, 14},
                    {"BUTTON", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 75, 55, 50, 14},
                    {"STATIC", "Patchforge", IDC_STATIC, 0, 10, 35, 100, 10}}});
        ASSERT_TRUE(owner.CreateTop(CRect(0, 0, 400, 300), WS_OVERLAPPED | WS_VISIBLE));
    }

    // Members are built in this order and destroyed in reverse: log must exist before owner is
    // given it, and driver outlives the window.
    Driver driver;
    Log log;
    ProbeWnd owner{"O", log};
};

// Puts text into the edit box in OnInitDialog and reads it back at OnOK.
class AboutDialog : public CDialog {
public:
    explicit AboutDialog(CWnd* parent) : CDialog(kAbout, parent) { }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        SetDlgItemText(kText, "made with Patchforge");
        // TRUE leaves the initial focus to the dialog, which gives it to the first tab stop. The
        // key tests count on that being the edit box.
        return TRUE;
    }
    void OnOK() override
    {
        // Read before the base call, which ends the dialog. Cancelling does not come through here,
        // so textAtOk then stays as it was constructed.
        GetDlgItemText(kText, textAtOk);
        CDialog::OnOK();
    }
    CString textAtOk;
};

TEST_F(DialogTest, DialogUnitsFollowTheDialogFont)
{
    AboutDialog dialog(&owner);
    CRect controls[2];
    driver.OnNextModalDialog([&](CDialog& d) {
        // One horizontal unit is a quarter of the average character width and one vertical unit an
        // eighth of the character height, so 4 x 8 units map to one character cell. Only lower
        // bounds are checked, since the pixels depend on the font.
        CRect units(0, 0, 4, 8);
        d.MapDialogRect(&units);
        EXPECT_GT(units.Width(), 3);
        EXPECT_GT(units.Height(), 8);
        CRect size(0, 0, 200, 80), client;
        d.MapDialogRect(&size);
        d.GetClientRect(&client);
        // The template's 200 x 80 units describe the client area, without any frame around it.
        EXPECT_EQ(client, size);
        d.GetDlgItem(kText)->GetWindowRect(&controls[0]);
        d.GetDlgItem(IDOK)->GetWindowRect(&controls[1]);
        CString caption;
        d.GetWindowText(caption);
        EXPECT_EQ(caption, "About This Application");
        EXPECT_FALSE(owner.IsWindowEnabled()) << "the owner waits while the dialog is up";
    });
    // The callback looks but presses nothing, and a dialog left unanswered ends as IDCANCEL.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // In units the edit box ends at 10 + 14 = 24 and the button starts at 55, so the order must
    // survive the mapping to pixels.
    EXPECT_LT(controls[0].bottom, controls[1].top);
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST_F(DialogTest, ADialogCentresOverItsOwnerButStaysInsideTheWorkArea)
{
    // The work area is the off-screen screen, 1280 x 1024. The owner in the
    // top-left and bottom-right corners, smaller than the dialog, and in the
    // middle; where the dialog's top-left corner goes for the dialog's size.
    struct Case {
        CRect owner;
        // A function of the size, because the dialog's pixel size follows from its font and is
        // known only once it is up.
        std::function<CPoint(CSize)> topLeft;
    };
    // The first owner's centre is (50, 25), so centring a larger dialog would give a negative
    // corner, which is held at 0. The last owner's centre is ((440 + 840) / 2, (362 + 662) / 2) =
    // (640, 512), where nothing needs holding back.
    const std::vector<Case> cases = {
        {CRect(0, 0, 100, 50), [](CSize) { return CPoint(0, 0); }},
        {CRect(1180, 974, 1280, 1024), [](CSize size) { return CPoint(1280 - size.cx, 1024 - size.cy); }},
        {CRect(440, 362, 840, 662), [](CSize size) { return CPoint(640 - size.cx / 2, 512 - size.cy / 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner.left);
        owner.MoveWindow(c.owner);
        AboutDialog dialog(&owner);
        CRect placed;
        driver.OnNextModalDialog([&](CDialog& d) { d.GetWindowRect(&placed); });
        dialog.DoModal();
        EXPECT_EQ(placed.TopLeft(), c.topLeft(placed.Size()));
    }
}

struct DialogKeysCase {
    const char* name;
    std::vector<UINT> vks; // pressed in turn; Shift applies to the next key
    int expected;
    const char* text; // in the edit box at OnOK
};

TEST_F(DialogTest, TabMovesTheFocusReturnAnswersOkAndEscapeCancels)
{
    const DialogKeysCase cases[] = {
        {"Return in the edit box", {'X', VK_RETURN}, IDOK, "made with Patchforgex"},
        {"Tab to the button, Space", {VK_TAB, VK_SPACE}, IDOK, "made with Patchforge"},
        {"Escape", {VK_ESCAPE}, IDCANCEL, ""},
        {"nothing", {}, IDCANCEL, ""},
    };
    for (const DialogKeysCase& c : cases) {
        SCOPED_TRACE(c.name);
        AboutDialog dialog(&owner);
        driver.OnNextModalDialog([&](CDialog& d) {
            CWnd* edit = d.GetDlgItem(kText);
            // A failed ASSERT returns from the callback alone; DoModal still ends and the checks
            // after it still run.
            ASSERT_EQ(CWnd::GetFocus(), edit) << "the first tab stop has the focus";
            static_cast<CEdit*>(edit)->SetSel(-1, -1);
            // Position 100 is past the 20 characters and is held at the end. Without dropping the
            // initial selection, the typed X would replace the text instead of giving "made with
            // Patchforgex".
            static_cast<CEdit*>(edit)->SetSel(100, 100);
            for (UINT vk : c.vks)
                driver.Key(KeycodeOf(vk));
        });
        EXPECT_EQ(dialog.DoModal(), c.expected);
        EXPECT_EQ(dialog.textAtOk, c.text);
    }
}

// A multi-line box first in the dialog, as the About box has it: it keeps
// Return only where it types a line break, and never Tab or Escape.
TEST_F(DialogTest, AMultiLineBoxLetsTheDialogKeysThroughUnlessItTypesReturn)
{
    struct Case {
        const char* name;
        DWORD style;
        std::vector<UINT> vks;
        int expected;
        const char* text;
    };
    const Case cases[] = {
        {"read-only, Return", ES_READONLY, {VK_RETURN}, IDOK, "made with Patchforge"},
        {"read-only, Escape", ES_READONLY, {VK_ESCAPE}, IDCANCEL, ""},
        {"read-only, Tab to the button, Space", ES_READONLY, {VK_TAB, VK_SPACE}, IDOK,
            "made with Patchforge"},
        {"read-only wanting Return, Return", ES_READONLY | ES_WANTRETURN, {VK_RETURN}, IDOK,
            "made with Patchforge"},
        {"writable, Return", 0, {'X', VK_RETURN}, IDOK, "made with Patchforgex"},
        {"writable, Escape", 0, {'X', VK_ESCAPE}, IDCANCEL, ""},
        {"wanting Return, Return types, Tab and Space answer", ES_WANTRETURN,
            {VK_RETURN, 'X', VK_TAB, VK_SPACE}, IDOK, "made with Patchforge\r\nx"},
        {"wanting Return, Escape", ES_WANTRETURN, {VK_RETURN, VK_ESCAPE}, IDCANCEL, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Registering kAbout again replaces the fixture's template, so it has to come before the
        // dialog runs. The button reads "Close" but keeps the id IDOK, so it still ends in OnOK.
        pf::ui::RegisterDialogResource(kAbout,
            {"About This Application", 200, 80,
                {{"EDIT", "", kText, WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | c.style, 10, 10, 180, 40},
                    {"BUTTON", "Close", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 75, 55, 50, 14}}});
        AboutDialog dialog(&owner);
        driver.OnNextModalDialog([&](CDialog& d) {
            ASSERT_EQ(CWnd::GetFocus(), d.GetDlgItem(kText));
            static_cast<CEdit*>(d.GetDlgItem(kText))->SetSel(100, 100);
            for (UINT vk : c.vks)
                driver.Key(KeycodeOf(vk));
        });
        EXPECT_EQ(dialog.DoModal(), c.expected);
        EXPECT_EQ(dialog.textAtOk, c.text);
    }
}

TEST_F(DialogTest, AnEditBoxReachedByTheKeyboardHasItsTextSelected)
{
    AboutDialog dialog(&owner);
    driver.OnNextModalDialog([&](CDialog& d) {
        auto* edit = static_cast<CEdit*>(d.GetDlgItem(kText));
        // The text set in OnInitDialog is selected when the dialog starts.
        int start = -1, end = -1;
        edit->GetSel(start, end);
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, 20);
        driver.Type("Bass");
        // Back to the box with Shift+Tab: selected again, typing replaces it.
        driver.Key(KeycodeOf(VK_TAB));
        driver.KeyDown(KeycodeOf(VK_SHIFT));
        driver.Key(KeycodeOf(VK_TAB));
        driver.KeyUp(KeycodeOf(VK_SHIFT));
        driver.Type("Lead");
        driver.Key(KeycodeOf(VK_RETURN));
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Had the box not been selected again on return, "Lead" would have joined the "Bass" already
    // there.
    EXPECT_EQ(dialog.textAtOk, "Lead");
}

TEST_F(DialogTest, ShiftTabGoesBackAndPushButtonsClickWithTheMouse)
{
    AboutDialog dialog(&owner);
    driver.OnNextModalDialog([&](CDialog& d) {
        driver.KeyDown(KeycodeOf(VK_SHIFT));
        // Going back from the first tab stop wraps round to the last, the OK button.
        driver.Key(KeycodeOf(VK_TAB));
        driver.KeyUp(KeycodeOf(VK_SHIFT));
        EXPECT_EQ(CWnd::GetFocus(), d.GetDlgItem(IDOK));
        CRect ok;
        d.GetDlgItem(IDOK)->GetWindowRect(&ok);
        driver.Click(ok.CenterPoint());
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

} // namespace
