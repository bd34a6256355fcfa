// The export dialogs off-screen, run through the test driver: the option
// dialogs' defaults from the settings and the choices stored back at OK,
// the random plug-in id, the folder checks, the folder and icon choosers,
// the icon preview, and the progress dialog's Cancel during a real save.
// The settings are the test process's own; each test puts them back.
#include "export/ExportDialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/format/ModuleRecords.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "settings/AppSettings.h"
#include "engine/Synth.h"
#include "ExportTestSupport.h"
#include "platform/gdiplus/PixelProbe.h"
#include "platform/win32/Registry.h"
#include "platform/window/controls/Edit.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Ui.h"
#include "support/CoreWorld.h"
#include "support/Golden.h"
#include "support/IconFiles.h"
#include "symbols/BuiltinSymbols.h"

namespace {

using pf::ui::test::Driver;
using pf::ui::test::KeycodeOf;

// Both colours have alpha FF, so the icon images drawn in them are opaque. The default icon is
// orange and three.ico starts with a red image, so one pixel of the preview tells which of the two
// files it came from.
constexpr Gdiplus::ARGB kOrange = 0xFFF08020;
constexpr short kDeveloperTypeId = 405;
constexpr Gdiplus::ARGB kRed = 0xFFE02020;

// The fields are minutes, seconds and milliseconds; the hour is not part of them. PluginIdSeed
// turns this time into 34 * 100000 + 56 * 1000 + 789 = 3456789, the seed from which the plug-in
// dialog test computes the id it expects.
pf::UtcTimeOfDay At12h34m56s789() { return {34, 56, 789}; }
// The highest time within an hour, whose seed is 59 * 100000 + 59 * 1000 + 999 = 5959999. The id
// belonging to that seed stands in the table of the random id test.
pf::UtcTimeOfDay AtTheLastMillisecondOfAnHour() { return {59, 59, 999}; }

// Counts the calls of CountingClock below. SetUp puts it back to 0, so a test that still finds 0
// after its dialog has closed knows that no id was drawn from the clock.
int g_clockReads = 0;
pf::UtcTimeOfDay CountingClock()
{
    ++g_clockReads;
    return {0, 0, 1};
}

using export_test::Text;

int Check(CWnd& dialog, int id)
{
    // Asks the control itself, so the result is what the user would see and not a dialog member
    // that may be written later. The id must belong to a control of this dialog, since the answer
    // of GetDlgItem is used at once.
    return int(dialog.GetDlgItem(id)->SendMessage(BM_GETCHECK));
}

Gdiplus::Bitmap* Preview(CWnd& dialog)
{
    // The preview control answers STM_GETICON with the bitmap it shows, or with null when it shows
    // none. The pointer is borrowed: the application dialog's m_pIcon owns the bitmap and drops it
    // with the window, so it must not be used after DoModal has returned.
    return reinterpret_cast<Gdiplus::Bitmap*>(dialog.GetDlgItem(kExeIconPreviewId)->SendMessage(STM_GETICON));
}

class ExportDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The copy has to be taken before the changes below, because TearDown assigns it back
        // whole. A setting that a test changes therefore needs no clean-up of its own.
        m_saved.emplace(GetAppSettings());
        m_folder = pf_test::ScratchDir("export-dialogs");
        // The default icon's path is derived from the install folder, so both the folder and its
        // PFicon.ico have to be in place before an application dialog opens.
        pf_test::SetInstallFolder(m_folder + "/install");
        // The default icon: 32 pixels first, then 16.
        pf_test::WriteIconFile(m_folder + "/install/PFicon.ico", {{32, kOrange}, {16, kOrange}});
        // The first image is 16 pixels wide where the default icon starts with 32, so the width of
        // the preview tells the two files apart as well as the colour does.
        pf_test::WriteIconFile(m_folder + "/three.ico", {{16, kRed}, {32, 0xFF20C040}, {48, 0xFF2040E0}});
        std::filesystem::create_directories(m_folder + "/plugins");
        std::filesystem::create_directories(m_folder + "/other");
        CAppSettings& settings = GetAppSettings();
        settings.m_lastPluginName.Empty();
        settings.m_lastPluginsId.Empty();
        settings.m_lastExeName.Empty();
        settings.m_aboutText.Empty();
        settings.m_iconPath.Empty();
        // Both products start in the same existing folder, which lets the tests that run over both
        // dialogs expect one starting value. The folder "other" is the second valid choice, and
        // "missing" is left uncreated for the folder checks.
        settings.m_pluginsFolder = (m_folder + "/plugins").c_str();
        settings.m_exeFolder = (m_folder + "/plugins").c_str();
        g_clockReads = 0;
    }
    void TearDown() override { GetAppSettings() = *m_saved; }

    // A click at the control's centre, never taken for the second half of
    // a double-click.
    void Click(CWnd& dialog, int id)
    {
        // GetWindowRect gives the rectangle in the coordinates of the display, which are the ones
        // driver.Click works in. The click thus goes the way of a real one instead of being sent
        // to the control directly.
        CRect rect;
        dialog.GetDlgItem(id)->GetWindowRect(&rect);
        driver.Advance(GetDoubleClickTime() + 1);
        driver.Click(rect.CenterPoint());
    }
    // Clicks into the folder edit, replaces its text, and leaves it with Tab.
    void TypeFolder(CWnd& dialog, const std::string& folder)
    {
        Click(dialog, kExportFolderId);
        // Ctrl+A selects the old path so that the typed text replaces it; without that the new
        // path would be put into the old one. The Tab at the end matters too, since leaving the
        // edit is what starts the dialog's folder check.
        driver.KeyDown(KeycodeOf(VK_CONTROL));
        driver.Key(KeycodeOf('A'));
        driver.KeyUp(KeycodeOf(VK_CONTROL));
        driver.Type(folder);
        driver.Key(KeycodeOf(VK_TAB));
    }

    Driver driver;
    // An optional because the copy is made in SetUp and not when the fixture is constructed.
    std::optional<CAppSettings> m_saved;
    std::string m_folder;
};

// ===========================================================================
// The plug-in dialog

TEST_F(ExportDialogsTest, APluginDialogWithNothingGivenKeepsTheDefaultNameAndDrawsAnId)
{
    CVSTDlg dialog;
    // The clock has to be replaced before DoModal, because the id is drawn while the dialog opens.
    // With the real clock the expected id would differ from run to run.
    dialog.m_pUtcNow = &At12h34m56s789;
    // The handler runs inside DoModal, while the controls exist. It only looks and presses
    // nothing, and the modal loop then ends with IDCANCEL, which the test relies on below.
    driver.OnNextModalDialog([&](CDialog&) {
        EXPECT_EQ(Text(dialog, kExportNameId), "PatchforgeVST");
        EXPECT_EQ(Text(dialog, kVstPluginIdId), pf::RandomPluginId(3456789));
        EXPECT_EQ(Text(dialog, kExportVendorId), "Patchforge");
        EXPECT_EQ(Text(dialog, kExportVersionId), "1");
        EXPECT_EQ(Text(dialog, kExportFolderId), CString((m_folder + "/plugins").c_str()));
        EXPECT_EQ(Check(dialog, kVstEffectRadioId), BST_CHECKED);
        // The progress bar is part of the option dialog's template but stays hidden while the user
        // chooses. m_pProgress points at it just as long as the window lives and is null again
        // after DoModal.
        EXPECT_FALSE(dialog.GetDlgItem(kExportProgressId)->IsWindowVisible());
        EXPECT_EQ(dialog.m_pProgress, dialog.GetDlgItem(kExportProgressId));
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The defaults remain in the members after a cancel: the name that was shown and a drawn id of
    // four characters. Whether they count is told by m_bAccepted alone.
    EXPECT_EQ(dialog.m_strPluginName, "PatchforgeVST");
    EXPECT_EQ(dialog.m_strPluginId.GetLength(), 4);
    EXPECT_EQ(dialog.m_bAccepted, 0);
    EXPECT_EQ(dialog.m_pProgress, nullptr) << "no pointer to a control that is gone";
}

TEST_F(ExportDialogsTest, GivenNamesAndStoredIdsAreKeptWithoutDrawing)
{
    GetAppSettings().m_lastPluginsId = "abcd";
    GetAppSettings().m_lastPluginName = "Stored";
    GetAppSettings().m_lastVendorName = "Vorlan";
    GetAppSettings().m_lastPluginVersion = 7;
    // The members set here win over the stored settings: "Foo" is shown instead of "Stored" and
    // "2b" instead of 7. The vendor and the id are not set, so they come from the settings. The
    // version is kept as text, so "2b" is shown uncut.
    CVSTDlg dialog;
    dialog.m_pUtcNow = &CountingClock;
    dialog.m_strPluginName = "Foo";
    dialog.m_strVersion = "2b";
    driver.OnNextModalDialog([&](CDialog&) {
        EXPECT_EQ(Text(dialog, kExportNameId), "Foo");
        EXPECT_EQ(Text(dialog, kVstPluginIdId), "abcd");
        EXPECT_EQ(Text(dialog, kExportVendorId), "Vorlan");
        EXPECT_EQ(Text(dialog, kExportVersionId), "2b");
    });
    dialog.DoModal();
    EXPECT_EQ(g_clockReads, 0);

    // With a stored name the name comes from the settings.
    CVSTDlg stored;
    driver.OnNextModalDialog([&](CDialog&) { EXPECT_EQ(Text(stored, kExportNameId), "Stored"); });
    stored.DoModal();
}

TEST_F(ExportDialogsTest, RandomIdsAreTheSameForOneSeedOnEverySystem)
{
    // The table pins the generator itself: a change of its arithmetic would give other ids for the
    // same time. The first entry is four characters long, 5, backslash, 9 and A, since the doubled
    // backslash is an escape.
    const struct {
        uint32_t seed;
        const char* id;
    } cases[] = {{0, "5\\9A"}, {1, "T1kV"}, {5959999, "y:eP"}};
    for (const auto& c : cases)
        EXPECT_EQ(pf::RandomPluginId(c.seed), c.id) << c.seed;
    // The seed is minutes * 100000 + seconds * 1000 + milliseconds, so the three parts never
    // overlap within their ranges and the seeds run from 0 to 5959999.
    EXPECT_EQ(pf::PluginIdSeed({0, 0, 0}), 0u);
    EXPECT_EQ(pf::PluginIdSeed({59, 59, 999}), 5959999u);
    EXPECT_EQ(pf::PluginIdSeed({34, 56, 789}), 3456789u);

    // The Random button reads the clock and shows the new id.
    CVSTDlg dialog;
    dialog.m_pUtcNow = &AtTheLastMillisecondOfAnHour;
    // An id given beforehand suppresses the drawing at opening, so the later change to "y:eP" can
    // only come from the Random button.
    dialog.m_strPluginId = "keep";
    driver.OnNextModalDialog([&](CDialog&) {
        EXPECT_EQ(Text(dialog, kVstPluginIdId), "keep");
        // This text is in the control but not yet in the dialog's member. A Random button that
        // refreshed every control from the members would put the old name back, which the last
        // check of the handler would show.
        dialog.SetDlgItemText(kExportNameId, "Typed");
        Click(dialog, kVstRandomIdButtonId);
        EXPECT_EQ(Text(dialog, kVstPluginIdId), "y:eP");
        EXPECT_EQ(Text(dialog, kExportNameId), "Typed") << "the other texts stay as typed";
    });
    dialog.DoModal();
}

TEST_F(ExportDialogsTest, EveryRandomIdHasFourCharactersItCanStore)
{
    std::set<std::string> ids;
    // Steps of 5960 through the seed range give 1000 seeds, from 0 to 5954040, spread evenly over
    // the hour without walking through nearly six million of them.
    for (uint32_t seed = 0; seed < 5960000; seed += 5960) {
        const std::string id = pf::RandomPluginId(seed).std();
        ASSERT_EQ(id.size(), 4u) << seed;
        for (char c : id) {
            // The bounds are the widest range a character may lie in, and the set below takes more
            // out of it. Space, the exclamation mark and the double quote are 32, 33 and 34, so
            // the lowest character that can really occur is 35.
            EXPECT_GE(int(c), 32) << seed;
            EXPECT_LE(int(c), 124) << seed;
            EXPECT_EQ(std::string(" !\"%&<>").find(c), std::string::npos) << seed << ": " << id;
        }
        ids.insert(id);
    }
    // Equal ids are allowed, but few: of the 1000 drawn at least 991 have to differ. A generator
    // that ignored part of its seed would fall below that.
    EXPECT_GT(ids.size(), 990u);
}

TEST_F(ExportDialogsTest, TheVersionStoredIsTheLeadingIntegerOfTheText)
{
    // Leading blanks are skipped and a sign is accepted; then the digits count up to the first
    // other character. "+8.5" gives 8 because the point ends the number, a text without leading
    // digits gives 0, and a number too large for an int stays at INT_MAX.
    const struct {
        const char* text;
        int stored;
    } cases[] = {
        {"3beta", 3}, {"beta3", 0}, {" 12", 12}, {"-2", -2}, {"", 0}, {"+8.5", 8}, {"99999999999", INT_MAX},
    };
    for (const auto& c : cases) {
        // Each text gets a new dialog, so the version stored by the previous one is merely the
        // default that SetDlgItemText replaces. The same text then goes straight through
        // LeadingInteger, to show that OK stores exactly its result.
        CVSTDlg dialog;
        driver.OnNextModalDialog([&](CDialog&) {
            dialog.SetDlgItemText(kExportVersionId, c.text);
            Click(dialog, IDOK);
        });
        EXPECT_EQ(dialog.DoModal(), IDOK) << c.text;
        EXPECT_EQ(GetAppSettings().m_lastPluginVersion, c.stored) << c.text;
        EXPECT_EQ(pf::LeadingInteger(c.text), c.stored) << c.text;
    }
}

TEST_F(ExportDialogsTest, OkStoresThePluginChoicesInMemoryOnly)
{
    // A stored value in the settings file, which OK must not touch.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Vorlan\\Patchforge", 0, nullptr, 0, KEY_ALL_ACCESS,
                  nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // The size handed over with the value includes the terminating zero, as REG_SZ expects: "On
    // disk" has 7 characters and is written as 8 bytes.
    const char stored[] = "On disk";
    ASSERT_EQ(RegSetValueEx(key, "Last Plugin Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(stored),
                  DWORD(sizeof stored)),
        ERROR_SUCCESS);
    RegCloseKey(key);
    // The platform layer keeps the registry key in this file. XDG_CONFIG_HOME has to be set in the
    // test's environment, because a std::string cannot be made from a null pointer.
    const std::string file = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Vorlan/Patchforge/settings.reg";
    const std::string before = pf_test::ReadFileText(file);
    // Without this check the comparison at the end would prove little: a file that never held the
    // value would be unchanged as well.
    ASSERT_NE(before.find("On disk"), std::string::npos);

    // The box starts unchecked, so three clicks leave it checked, and the true found in the
    // settings afterwards must come from the dialog.
    GetAppSettings().m_bSaveSseWithPlugin = false;
    CVSTDlg dialog;
    driver.OnNextModalDialog([&](CDialog&) {
        dialog.SetDlgItemText(kExportNameId, "Bass Line");
        dialog.SetDlgItemText(kExportFolderId, (m_folder + "/other").c_str());
        dialog.SetDlgItemText(kVstPluginIdId, "Bl01");
        dialog.SetDlgItemText(kExportVendorId, "Vorlan");
        dialog.SetDlgItemText(kExportVersionId, "4");
        // The check box clicked twice, then once more; the instrument radio.
        Click(dialog, kExportSaveCodeId);
        EXPECT_EQ(Check(dialog, kExportSaveCodeId), BST_CHECKED);
        Click(dialog, kExportSaveCodeId);
        EXPECT_EQ(Check(dialog, kExportSaveCodeId), BST_UNCHECKED);
        Click(dialog, kExportSaveCodeId);
        Click(dialog, kVstInstrumentRadioId);
        EXPECT_EQ(Check(dialog, kVstEffectRadioId), BST_UNCHECKED);
        EXPECT_EQ(Check(dialog, kVstInstrumentRadioId), BST_CHECKED);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_bAccepted, 1);
    // The radio buttons end up in m_nType as 0 for the effect and 1 for the instrument. The effect
    // is the default, so 1 shows that the click on the second radio was taken over.
    EXPECT_EQ(dialog.m_nType, 1);
    const CAppSettings& settings = GetAppSettings();
    EXPECT_EQ(settings.m_lastPluginName, "Bass Line");
    EXPECT_EQ(settings.m_pluginsFolder, CString((m_folder + "/other").c_str()));
    EXPECT_EQ(settings.m_lastPluginsId, "Bl01");
    EXPECT_EQ(settings.m_lastVendorName, "Vorlan");
    EXPECT_EQ(settings.m_lastPluginVersion, 4);
    EXPECT_TRUE(settings.m_bSaveSseWithPlugin);
    EXPECT_EQ(pf_test::ReadFileText(file), before);
}

// ===========================================================================
// Both option dialogs

struct OptionDialog {
    const char* name;
    // Makes a new dialog that the caller owns. The two accessors below cast statically to the
    // class this function creates, so they may be given only a dialog made by the same entry.
    std::function<std::unique_ptr<CDialog>()> make;
    std::function<CString(CDialog&)> folder;
    std::function<BYTE(CDialog&)> accepted;
};

std::vector<OptionDialog> BothDialogs()
{
    return {
        {"plug-in", [] { return std::make_unique<CVSTDlg>(); },
            [](CDialog& d) { return static_cast<CVSTDlg&>(d).m_strFolder; },
            [](CDialog& d) { return static_cast<CVSTDlg&>(d).m_bAccepted; }},
        {"application", [] { return std::make_unique<CEXEDlg>(); },
            [](CDialog& d) { return static_cast<CEXEDlg&>(d).m_strFolder; },
            [](CDialog& d) { return static_cast<CEXEDlg&>(d).m_bAccepted; }},
    };
}

TEST_F(ExportDialogsTest, AFolderThatNamesNothingGoesBackWhenTheEditIsLeft)
{
    const CString plugins((m_folder + "/plugins").c_str()), other((m_folder + "/other").c_str());
    for (const OptionDialog& kind : BothDialogs()) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<CDialog> dialog = kind.make();
        driver.OnNextModalDialog([&](CDialog& d) {
            // A missing folder falls back to the last one that was accepted, not to the one the
            // dialog opened with. After "other" has been accepted, the missing folder left in the
            // edit at OK therefore becomes "other" and not "plugins".
            TypeFolder(d, m_folder + "/missing");
            EXPECT_EQ(Text(d, kExportFolderId), plugins);
            EXPECT_EQ(kind.folder(d), plugins);
            TypeFolder(d, other.std());
            EXPECT_EQ(Text(d, kExportFolderId), other);
            EXPECT_EQ(kind.folder(d), other);
            // Typed again and OK pressed straight away: checked at OK too.
            d.SetDlgItemText(kExportFolderId, (m_folder + "/missing").c_str());
            // OK is sent as a command and not clicked, and SetDlgItemText does not move the focus.
            // The check made on leaving the edit thus never sees this text, and only the one at OK
            // can reject it.
            d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
        });
        EXPECT_EQ(dialog->DoModal(), IDOK);
        EXPECT_EQ(kind.folder(*dialog), other);
    }
    EXPECT_EQ(GetAppSettings().m_pluginsFolder, other);
    EXPECT_EQ(GetAppSettings().m_exeFolder, other);
}

TEST_F(ExportDialogsTest, BrowseTakesTheChosenFolderAndCancelKeepsTheOld)
{
    const CString plugins((m_folder + "/plugins").c_str()), other((m_folder + "/other").c_str());
    for (const OptionDialog& kind : BothDialogs()) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<CDialog> dialog = kind.make();
        driver.OnNextModalDialog([&](CDialog& d) {
            // An empty answer stands for a cancelled folder chooser. The answer has to be given
            // before the click, because the chooser opens and returns within it.
            driver.AnswerFileDialog("");
            Click(d, kExportBrowseId);
            EXPECT_EQ(Text(d, kExportFolderId), plugins);
            EXPECT_EQ(kind.folder(d), plugins);
            driver.AnswerFileDialog(other.std());
            Click(d, kExportBrowseId);
            EXPECT_EQ(Text(d, kExportFolderId), other);
            EXPECT_EQ(kind.folder(d), other);
        });
        dialog->DoModal();
        const std::vector<pf::ui::test::FileDialogSeen>& seen = driver.FileDialogs();
        // The driver's record grows over both rounds of the loop, to two entries after the first
        // dialog and four after the second. The last two are the ones of the dialog just closed.
        ASSERT_GE(seen.size(), 2u);
        for (size_t i = seen.size() - 2; i < seen.size(); ++i) {
            EXPECT_TRUE(seen[i].folder);
            EXPECT_EQ(seen[i].title, "Please select a folder and press 'OK'.");
        }
        EXPECT_EQ(seen.back().initialPath, m_folder + "/plugins") << "it starts at the folder shown";
    }
}

TEST_F(ExportDialogsTest, OkAnswersOneAndAcceptsCancelAnswersTwoAndDoesNot)
{
    for (const OptionDialog& kind : BothDialogs()) {
        // IDOK and IDCANCEL are at once the ids of the two buttons and the results of DoModal, so
        // one number serves for the click and for the expected answer.
        for (int answer : {IDOK, IDCANCEL}) {
            SCOPED_TRACE(std::string(kind.name) + (answer == IDOK ? " OK" : " Cancel"));
            std::unique_ptr<CDialog> dialog = kind.make();
            driver.OnNextModalDialog([&](CDialog& d) {
                EXPECT_FALSE(d.GetDlgItem(kExportProgressId)->IsWindowVisible());
                Click(d, answer);
            });
            EXPECT_EQ(dialog->DoModal(), answer);
            EXPECT_EQ(kind.accepted(*dialog), answer == IDOK ? 1 : 0);
        }
    }
}

// ===========================================================================
// The application dialog

TEST_F(ExportDialogsTest, AnApplicationDialogTakesItsDefaultsFromTheSettings)
{
    GetAppSettings().m_aboutText = "Made with Patchforge\r\nby Vorlan";
    GetAppSettings().m_lastExeVersion = 3;
    // Both values are tried because a check box that ignored the setting would agree with one of
    // them by chance.
    for (bool launch : {true, false}) {
        GetAppSettings().m_bLaunchExeOnCompletion = launch;
        CEXEDlg dialog;
        driver.OnNextModalDialog([&](CDialog&) {
            EXPECT_EQ(Text(dialog, kExportNameId), "Patchforge Application");
            EXPECT_EQ(Text(dialog, kExeAboutTextId), "Made with Patchforge\r\nby Vorlan");
            EXPECT_EQ(Text(dialog, kExportVersionId), "3");
            EXPECT_EQ(Text(dialog, kExportVendorId), "Patchforge");
            EXPECT_EQ(Check(dialog, kExeLaunchId), launch ? BST_CHECKED : BST_UNCHECKED);
            // The default icon's first image.
            ASSERT_NE(Preview(dialog), nullptr);
            EXPECT_EQ(Preview(dialog), dialog.m_pIcon.get());
            EXPECT_EQ(Preview(dialog)->GetWidth(), 32u);
            EXPECT_COLOUR(*Preview(dialog), 10, 10, kOrange, 0);
        });
        dialog.DoModal();
        EXPECT_EQ(dialog.m_pIcon, nullptr) << "the icon goes with the window";
    }
}

TEST_F(ExportDialogsTest, WithoutAnInstallFolderThePreviewStaysEmpty)
{
    // DefaultIconPath is empty without an install folder. The dialog has to open, survive a press
    // of the default icon button and accept OK without having a picture to show.
    pf_test::SetInstallFolder("");
    EXPECT_TRUE(pf::DefaultIconPath().IsEmpty());
    CEXEDlg dialog;
    driver.OnNextModalDialog([&](CDialog&) {
        EXPECT_EQ(Preview(dialog), nullptr);
        Click(dialog, kExeDefaultIconId);
        EXPECT_EQ(Preview(dialog), nullptr);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST_F(ExportDialogsTest, ChoosingAnIconReplacesThePreviewAndDefaultGoesBack)
{
    CEXEDlg dialog;
    driver.OnNextModalDialog([&](CDialog&) {
        Gdiplus::Bitmap* before = Preview(dialog);
        ASSERT_NE(before, nullptr);

        driver.AnswerFileDialog(m_folder + "/three.ico");
        Click(dialog, kExeChooseIconId);
        EXPECT_EQ(dialog.m_strIconPath, CString((m_folder + "/three.ico").c_str()));
        ASSERT_NE(Preview(dialog), nullptr);
        EXPECT_EQ(Preview(dialog), dialog.m_pIcon.get());
        EXPECT_EQ(Preview(dialog)->GetWidth(), 16u) << "the first of three images";
        EXPECT_COLOUR(*Preview(dialog), 8, 8, kRed, 0);
        // The address is remembered to show that a failed choice leaves the very same bitmap in
        // place. Reloading three.ico would give an equal picture but also replace the one that the
        // control points at.
        Gdiplus::Bitmap* chosen = Preview(dialog);

        // A missing file, a file that holds no icon, a cancelled chooser.
        pf_test::WriteFileText(m_folder + "/text.ico", "no icon");
        for (const std::string& answer : {m_folder + "/missing.ico", m_folder + "/text.ico", std::string()}) {
            driver.AnswerFileDialog(answer);
            Click(dialog, kExeChooseIconId);
            EXPECT_EQ(dialog.m_strIconPath, CString((m_folder + "/three.ico").c_str())) << answer;
            EXPECT_EQ(Preview(dialog), chosen) << answer;
        }

        Click(dialog, kExeDefaultIconId);
        EXPECT_TRUE(dialog.m_strIconPath.IsEmpty());
        ASSERT_NE(Preview(dialog), nullptr);
        EXPECT_EQ(Preview(dialog)->GetWidth(), 32u);
        EXPECT_COLOUR(*Preview(dialog), 10, 10, kOrange, 0);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_pIcon, nullptr);
    // An empty path stands for the default icon. Storing the path of the install folder's icon
    // instead would tie the setting to one folder.
    EXPECT_TRUE(GetAppSettings().m_iconPath.IsEmpty());

    // The first chooser was opened before an icon path had been set, so it proposes the plain name
    // "myicon.ico" and no folder.
    const pf::ui::test::FileDialogSeen& chooser = driver.FileDialogs().front();
    EXPECT_TRUE(chooser.open);
    EXPECT_EQ(chooser.title, "Select an icon for your application");
    EXPECT_EQ(chooser.initialPath, "myicon.ico");
    EXPECT_EQ(chooser.filters, (std::vector<std::pair<std::string, std::string>>{{"Icon Files (*.ico)", "*.ico"}}));
}

TEST_F(ExportDialogsTest, AStoredIconPathIsShownAndOkStoresTheApplicationChoices)
{
    GetAppSettings().m_iconPath = (m_folder + "/three.ico").c_str();
    // Both flags start as true, so the single click on each box has to store false. A flag that OK
    // failed to store would still be true.
    GetAppSettings().m_bLaunchExeOnCompletion = true;
    GetAppSettings().m_bSaveSseWithPlugin = true;
    CEXEDlg dialog;
    driver.OnNextModalDialog([&](CDialog&) {
        ASSERT_NE(Preview(dialog), nullptr);
        EXPECT_EQ(Preview(dialog)->GetWidth(), 16u);
        dialog.SetDlgItemText(kExportNameId, "My Synth");
        dialog.SetDlgItemText(kExportFolderId, (m_folder + "/other").c_str());
        dialog.SetDlgItemText(kExportVendorId, "Vorlan");
        dialog.SetDlgItemText(kExportVersionId, "5.1");
        dialog.SetDlgItemText(kExeAboutTextId, "About");
        Click(dialog, kExeLaunchId);
        Click(dialog, kExportSaveCodeId);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_bAccepted, 1);
    const CAppSettings& settings = GetAppSettings();
    EXPECT_EQ(settings.m_lastExeName, "My Synth");
    EXPECT_EQ(settings.m_exeFolder, CString((m_folder + "/other").c_str()));
    EXPECT_EQ(settings.m_lastVendorName, "Vorlan");
    EXPECT_EQ(settings.m_lastExeVersion, 5);
    EXPECT_FALSE(settings.m_bLaunchExeOnCompletion);
    EXPECT_FALSE(settings.m_bSaveSseWithPlugin);
    EXPECT_EQ(settings.m_iconPath, CString((m_folder + "/three.ico").c_str()));
    EXPECT_EQ(settings.m_aboutText, "About");
}

// ===========================================================================
// Pictures

TEST_F(ExportDialogsTest, TheDialogsLookAsTheirGoldens)
{
    CVSTDlg plugin;
    // The pictures must not change between runs, so the drawn id comes from a fixed time and the
    // folder is a fixed text. The settings filled in by SetUp name a scratch folder, which has no
    // place in a golden image.
    plugin.m_pUtcNow = &At12h34m56s789;
    plugin.m_strFolder = "/home/user/.vst";
    driver.OnNextModalDialog([&](CDialog& d) {
        // Pumping lets the pending paint messages run, so the screenshot is taken of a window that
        // is fully drawn.
        driver.Pump();
        EXPECT_TRUE(pf_test::MatchesGoldenImage(
            *pf::ui::test::Screenshot(&d), "exe/vst-export-dialog", pf_test::kTextPixelShare));
    });
    plugin.DoModal();

    GetAppSettings().m_aboutText = "Made with Patchforge";
    CEXEDlg application;
    application.m_strFolder = "/home/user/Executables";
    driver.OnNextModalDialog([&](CDialog& d) {
        driver.Pump();
        EXPECT_TRUE(pf_test::MatchesGoldenImage(
            *pf::ui::test::Screenshot(&d), "exe/exe-export-dialog", pf_test::kTextPixelShare));
    });
    application.DoModal();

    CProgressDlg progress(nullptr);
    progress.m_strMessage = "Creating VST plugin...";
    ASSERT_TRUE(progress.Create(kProgressDialogId));
    // Position 80 of 200 fills the bar to 40 percent, so that the picture shows its filled and its
    // empty part.
    progress.m_pProgress->SetRange32(0, 200);
    progress.m_pProgress->SetPos(80);
    driver.Pump();
    EXPECT_TRUE(pf_test::MatchesGoldenImage(
        *pf::ui::test::Screenshot(&progress), "exe/progress-dialog", pf_test::kTextPixelShare));
}

// ===========================================================================
// The progress dialog during a real save

class ExportProgressTest : public ::testing::Test {
protected:
    // The world with the symbols is built once for the suite and shared by its tests. It has to
    // exist before a test creates a module, because the components are made from these symbols.
    static void SetUpTestSuite() { s_world = std::make_unique<pf_test::CoreWorld>(pf::BuiltinSymbolBuilders()); }
    static void TearDownTestSuite() { s_world.reset(); }
    void TearDown() override { pf::SetProgressMessagePump(nullptr); }

    static std::unique_ptr<pf_test::CoreWorld> s_world;
};

std::unique_ptr<pf_test::CoreWorld> ExportProgressTest::s_world;

// Cancels through the dialog's Cancel button at the given step: the click is
// posted, so that the pump of that step delivers it as the display would.
struct CancelProgressAtStep {
    // The pump is a plain function pointer and can carry no state, so the test leaves its driver,
    // dialog and step here before installing it. barAtStep stays -1 if the step is never reached.
    static inline Driver* driver = nullptr;
    static inline CProgressDlg* dialog = nullptr;
    static inline int step = 0;
    static inline int barAtStep = -1;
    static void Pump(CLoadProgress& progress)
    {
        // The position equals the step in one call of the save, so a single click is posted. The
        // window is asked for first, because after a cancel the dialog and its controls are gone.
        if (progress.GetPosition() == step && dialog->m_hWnd) {
            barAtStep = dialog->m_pProgress->GetPos();
            CRect cancel;
            dialog->GetDlgItem(IDCANCEL)->GetWindowRect(&cancel);
            // The point is copied into the posted function, as the rectangle no longer exists when
            // it runs. PumpProgressDialog has to come after the post, since it is what delivers
            // the click within this same step.
            pf::ui::PostToGuiThread([point = cancel.CenterPoint()] { driver->Click(point); });
        }
        pf::PumpProgressDialog(progress);
    }
};

// A module of 8 modules of 250 Developer components each (the last one
// `last`): 2,009 records with the module itself, each component record of
// one size.
CInstCustom* BuildLargeModule(CSynth& engine, int last = 250)
{
    // The count is 1 for the top module, 8 for the inner ones and 8 * 250 = 2000 for the
    // components. Only the last inner module takes its size from `last`, so with 249 it is the
    // final component that is missing and everything before it stays alike.
    CInstCustom* root = engine.GetRootInstCustom();
    auto* top = new CInstCustom(&engine, root, nullptr, 10, 10);
    root->AddContentInst(top);
    for (int g = 0; g < 8; ++g) {
        auto* group = new CInstCustom(&engine, top, nullptr, BYTE(2 * g), 0);
        top->AddContentInst(group);
        for (int i = 0; i < (g == 7 ? last : 250); ++i)
            group->AddContentInst(CreateInst(&engine, group, kDeveloperTypeId, 0, 0));
    }
    return top;
}

// The record that the save of `top` writes when its pass is cancelled right
// in the step given.
std::vector<BYTE> SaveCancelledAt(CSynth& engine, CInstCustom& top, int step)
{
    // A static because the lambda below becomes a plain function pointer and so cannot capture the
    // step.
    static int s_step = 0;
    s_step = step;
    pf::SetProgressMessagePump([](CLoadProgress& progress) {
        if (progress.GetPosition() == s_step)
            progress.Cancel();
    });
    // The pass announces itself to the engine when it is constructed, which is how
    // WriteModuleRecord finds it. It therefore has to be made before the write and live until the
    // write returns.
    CLoadProgress progress(&engine, 0);
    std::vector<BYTE> bytes;
    // A cancelled write returns false but leaves what it has written in the vector, and those
    // bytes are the result here. The pump is taken out again before the return, as it would cancel
    // later passes at the same step.
    EXPECT_FALSE(pf::WriteModuleRecord(top, bytes));
    pf::SetProgressMessagePump(nullptr);
    return bytes;
}

TEST_F(ExportProgressTest, CancelDuringTheSaveOfTwoThousandComponentsStopsAtARecord)
{
    Driver driver;
    CSynth engine;
    CInstCustom* top = BuildLargeModule(engine);

    CProgressDlg dialog(&engine);
    dialog.m_strMessage = "Creating standalone application...";
    ASSERT_TRUE(dialog.Create(kProgressDialogId));
    EXPECT_EQ(Text(dialog, kProgressTextId), "Creating standalone application...");
    std::vector<BYTE> cut;
    {
        // The block ends the pass before the record is written again below; otherwise the complete
        // save would still meet the cancelled pass.
        CLoadProgress progress(&engine, 0);
        EXPECT_EQ(progress.GetTotal(), 2009);
        progress.AttachProgressBar(dialog.GetProgressBar());
        int lower = -1, upper = -1;
        dialog.m_pProgress->GetRange(lower, upper);
        EXPECT_EQ(upper, 2009);
        CancelProgressAtStep::driver = &driver;
        CancelProgressAtStep::dialog = &dialog;
        CancelProgressAtStep::step = 200;
        pf::SetProgressMessagePump(&CancelProgressAtStep::Pump);
        EXPECT_FALSE(pf::WriteModuleRecord(*top, cut));
        EXPECT_TRUE(progress.IsCancelled());
        EXPECT_EQ(progress.GetPosition(), 200) << "no step after the cancel";
        EXPECT_EQ(engine.GetLoadProgress(), &progress);
    }
    // The pump of a step runs before the bar is moved to that step, so at step 200 the bar still
    // shows 199.
    EXPECT_EQ(CancelProgressAtStep::barAtStep, 199) << "the bar moved with the save";
    EXPECT_EQ(dialog.m_hWnd, nullptr) << "Cancel ends the dialog";

    // Step 3 is the first component of the first inner module, step 200 its
    // 198th, written whole and nothing after it: 197 component records more
    // than a cancel at step 3 leaves, and what a cancel of the pass itself
    // at step 200 leaves, a prefix of the whole record.
    std::vector<BYTE> whole, lessOne;
    ASSERT_TRUE(pf::WriteModuleRecord(*top, whole));
    CSynth other;
    ASSERT_TRUE(pf::WriteModuleRecord(*BuildLargeModule(other, 249), lessOne));
    // The two modules differ by one component in the last inner module, so the difference of their
    // sizes is the size of one component record.
    const size_t record = whole.size() - lessOne.size();
    ASSERT_GT(record, 0u);
    EXPECT_EQ(cut.size(), SaveCancelledAt(engine, *top, 3).size() + 197 * record) << record << " bytes a record";
    EXPECT_EQ(cut, SaveCancelledAt(engine, *top, 200));
    ASSERT_LT(cut.size(), whole.size());
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin()));
}

} // namespace
