// Dialog data exchange: members into the controls when the dialog starts,
// back into the members at OK, in both directions on request, and members
// of controls the dialog does not hold left alone.
#include <gtest/gtest.h>

#include "platform/window/controls/Controls.h"
#include "platform/window/controls/Edit.h"
#include "platform/window/dialogs/DataExchange.h"
#include "platform/window/dialogs/Dialog.h"
#include "platform/window/display/TestDriver.h"

namespace {

using pf::ui::test::Driver;

constexpr UINT kExchangeDialog = 122;
constexpr int kName = 1000;
constexpr int kSave = 1005;
constexpr int kFirstRadio = 1049;
constexpr int kSecondRadio = 1050;
constexpr int kBar = 1048;
constexpr int kMissing = 1099;

class ExchangeDialog : public CDialog {
public:
    ExchangeDialog() : CDialog(kExchangeDialog) { }
    // One list serves both directions: UpdateData(FALSE) fills the controls from the members,
    // UpdateData(TRUE) reads them back.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, kName, name);
        DDX_Check(pDX, kSave, save);
        DDX_Radio(pDX, kFirstRadio, type);
        DDX_Control(pDX, kBar, bar);
        // kName is an edit control, so asking for it as a CButton has to give null rather than a
        // wrongly typed pointer.
        DDX_Control(pDX, kName, notAButton);
        DDX_Text(pDX, kMissing, missing);
        DDX_Check(pDX, kMissing, missingCheck);
        DDX_Radio(pDX, kMissing, missingRadio);
    }
    // The cast is unchecked: the id must be that of a BUTTON in the template, and the dialog's
    // window must exist.
    CButton& Button(int id) { return *static_cast<CButton*>(GetDlgItem(id)); }
    CString Text(int id)
    {
        CString text;
        GetDlgItemText(id, text);
        return text;
    }

    CString name = "Synth";
    int save = BST_CHECKED;
    // Zero-based position in the radio group: 0 is kFirstRadio, 1 is kSecondRadio, and -1 means
    // that none is checked.
    int type = 1;
    CProgressCtrl* bar = nullptr;
    // Starts non-null so that a null afterwards shows the exchange wrote it; it is only compared,
    // never dereferenced.
    CButton* notAButton = reinterpret_cast<CButton*>(this);
    // This and the two values below differ from an empty text, an unchecked box and an empty
    // group, so a stray write would show.
    CString missing = "kept";
    int missingCheck = 7;
    int missingRadio = 8;
};

class DataExchangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // WS_GROUP on the first radio button opens the group and WS_GROUP on the progress bar ends
        // it, which leaves two buttons in it.
        pf::ui::RegisterDialogResource(kExchangeDialog,
            {"Exchange", 200, 100,
                {{"EDIT", "", kName, WS_TABSTOP, 10, 10, 100, 12},
                    {"BUTTON", "Save", kSave, WS_TABSTOP | BS_AUTOCHECKBOX, 10, 25, 80, 12},
                    {"BUTTON", "Effect", kFirstRadio, WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 10, 40, 80,
                        12},
                    {"BUTTON", "Instrument", kSecondRadio, BS_AUTORADIOBUTTON, 10, 55, 80, 12},
                    {"msctls_progress32", "", kBar, WS_GROUP, 10, 70, 100, 8},
                    {"BUTTON", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 120, 80, 50, 14}}});
    }

    Driver driver;
};

TEST_F(DataExchangeTest, TheMembersGoIntoTheControlsAtTheStartAndBackAtOk)
{
    ExchangeDialog dialog;
    // Has to be set before DoModal, which runs it while the dialog is open and returns only once
    // the dialog ends.
    driver.OnNextModalDialog([&](CDialog&) {
        EXPECT_EQ(dialog.Text(kName), "Synth");
        EXPECT_EQ(dialog.Button(kSave).GetCheck(), BST_CHECKED);
        EXPECT_EQ(dialog.Button(kFirstRadio).GetCheck(), BST_UNCHECKED);
        EXPECT_EQ(dialog.Button(kSecondRadio).GetCheck(), BST_CHECKED);
        EXPECT_EQ(dialog.bar, dialog.GetDlgItem(kBar));
        EXPECT_EQ(dialog.notAButton, nullptr) << "the control of that id is no button";

        dialog.SetDlgItemText(kName, "Bass");
        // The box starts checked, so one click clears it; the click on the first radio button also
        // clears the second, which turns type from 1 into 0.
        dialog.Button(kSave).Click();
        dialog.Button(kFirstRadio).Click();
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.name, "Bass");
    EXPECT_EQ(dialog.save, BST_UNCHECKED);
    EXPECT_EQ(dialog.type, 0);
    EXPECT_EQ(dialog.missing, "kept");
    EXPECT_EQ(dialog.missingCheck, 7);
    EXPECT_EQ(dialog.missingRadio, 8);
}

TEST_F(DataExchangeTest, CancelKeepsTheMembersAndARadioValueOutsideTheGroupClearsIt)
{
    ExchangeDialog dialog;
    ASSERT_TRUE(dialog.Create(kExchangeDialog));
    dialog.SetDlgItemText(kName, "Lead");
    // The edit control holds "Lead" by now, so a name still equal to "Synth" shows that cancelling
    // reads nothing back.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
    EXPECT_EQ(dialog.name, "Synth");

    ExchangeDialog other;
    ASSERT_TRUE(other.Create(kExchangeDialog));
    // The group's positions are 0 and 1, so these are the nearest values outside it on either
    // side.
    for (int outside : {-1, 2}) {
        other.type = outside;
        other.UpdateData(FALSE);
        EXPECT_EQ(other.Button(kFirstRadio).GetCheck(), BST_UNCHECKED) << outside;
        EXPECT_EQ(other.Button(kSecondRadio).GetCheck(), BST_UNCHECKED) << outside;
        // Overwrites type so that the -1 below has to come from reading the unchecked buttons; in
        // the first round it was -1 already.
        other.type = 5;
        EXPECT_TRUE(other.UpdateData(TRUE));
        EXPECT_EQ(other.type, -1) << "nothing checked";
    }
}

} // namespace
