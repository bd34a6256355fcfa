// The application's export dialog on a real X display: typed into with
// xdotool while it runs modally, a folder that names nothing goes back when
// Tab leaves its edit box, and Escape cancels without changing a setting.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "settings/AppSettings.h"
#include "export/ExportDialogs.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Ui.h"
#include "platform/window/xvfb/XvfbSupport.h"
#include "support/IconFiles.h"
#include "support/TestEnv.h"

namespace {

// Generous bounds for a loaded machine: nothing here is timed, a wait only
// gives up after this.
constexpr int kDialogsWaitMs = 30000;

// The steps a timer of the GUI thread takes while the dialog waits in its
// modal loop: xdotool runs once the dialog has the keyboard, the dialog is
// read back once the keys have arrived, then Escape.
struct DialogScript {
    CEXEDlg* dialog = nullptr;
    int step = 0;
    std::chrono::steady_clock::time_point deadline;
    CString nameSeen;
    CString folderSeen;
    std::string problem;
};
DialogScript* g_dialogScript = nullptr;

void Xdotool(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    if (pf_test::RunProgram(args) != 0)
        g_dialogScript->problem = "xdotool failed";
}

CString TextOf(CDialog& dialog, int id)
{
    CString text;
    dialog.GetDlgItemText(id, text);
    return text;
}

void RunDialogScript(HWND, UINT, UINT_PTR id, DWORD)
{
    DialogScript& script = *g_dialogScript;
    CEXEDlg& dialog = *script.dialog;
    if (std::chrono::steady_clock::now() > script.deadline) {
        script.problem = "gave up at step " + std::to_string(script.step);
        KillTimer(nullptr, id);
        dialog.EndDialog(IDABORT);
        return;
    }
    if (script.step == 0 && dialog.IsWindowVisible() && pf::ui::test::HasKeyboard(&dialog)) {
        script.step = 1;
        Xdotool({"type", "--delay", "20", "Deep Bass"});
        Xdotool({"key", "Tab"});
        Xdotool({"type", "--delay", "20", "/nowhere/at/all"});
        Xdotool({"key", "Tab"});
    } else if (script.step == 1 && CWnd::GetFocus() == dialog.GetDlgItem(kExportBrowseId)) {
        script.step = 2;
        script.nameSeen = TextOf(dialog, kExportNameId);
        script.folderSeen = TextOf(dialog, kExportFolderId);
        Xdotool({"key", "Escape"});
    }
}

class ExportDialogsXvfb : public pf_test::DisplaySuite {
protected:
    void SetUp() override
    {
        DisplaySuite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(pf_test::HaveProgram("xdotool")) << "xdotool is not installed";
        // Before the settings are first read: without an install folder
        // they would ask for one in a message box.
        m_folder = pf_test::ScratchDir("export-dialogs-xvfb");
        pf_test::SetInstallFolder(m_folder);
        m_saved.emplace(GetAppSettings());
    }
    void TearDown() override
    {
        g_dialogScript = nullptr;
        if (m_saved)
            GetAppSettings() = *m_saved;
    }

    std::string m_folder;
    std::optional<CAppSettings> m_saved;
};


TEST_F(ExportDialogsXvfb, AMissingFolderTypedGoesBackOnTabAndEscapeChangesNoSetting)
{
    const std::string& folder = m_folder;
    pf_test::WriteIconFile(folder + "/PFicon.ico", {{32, 0xFFF08020}});
    CAppSettings& settings = GetAppSettings();
    settings.m_exeFolder = folder.c_str();
    settings.m_lastExeName = "Stored Name";
    const CAppSettings before = settings;

    CEXEDlg dialog;
    DialogScript script;
    script.dialog = &dialog;
    script.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDialogsWaitMs);
    g_dialogScript = &script;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, RunDialogScript);
    const INT_PTR answer = dialog.DoModal();
    KillTimer(nullptr, timer);

    ASSERT_EQ(script.problem, "");
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_EQ(dialog.m_bAccepted, 0);
    EXPECT_EQ(script.nameSeen, "Deep Bass") << "the typed name replaced the one proposed";
    EXPECT_EQ(script.folderSeen, CString(folder.c_str())) << "the missing folder went back";
    EXPECT_EQ(settings.m_lastExeName, before.m_lastExeName);
    EXPECT_EQ(settings.m_exeFolder, before.m_exeFolder);
    EXPECT_EQ(settings.m_lastVendorName, before.m_lastVendorName);
    EXPECT_EQ(settings.m_lastExeVersion, before.m_lastExeVersion);
    EXPECT_EQ(settings.m_bLaunchExeOnCompletion, before.m_bLaunchExeOnCompletion);
    EXPECT_EQ(settings.m_bSaveSseWithPlugin, before.m_bSaveSseWithPlugin);
    EXPECT_EQ(settings.m_iconPath, before.m_iconPath);
    EXPECT_EQ(settings.m_aboutText, before.m_aboutText);
}

} // namespace
