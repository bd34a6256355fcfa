// The application export on a real X display: the export dialog filled in
// with xdotool while it runs modally, and the exported program started by
// the export itself (the real launcher, "Launch Exe on Completion" on): its
// window appears and carries the chosen icon.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/ProgramServices.h"
#include "editor/references/InstRef.h"
#include "settings/AppSettings.h"
#include "export/ExportDialogs.h"
#include "exe/ExportTestSupport.h"
#include "platform/win32/Locks.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Ui.h"
#include "platform/window/xvfb/XvfbSupport.h"
#include "support/IconFiles.h"
#include "support/TestEnv.h"

namespace {

using namespace export_test;
using pf_test::PollUntil;

// Generous bounds for a loaded machine: nothing here is timed, a wait only
// gives up after this.
constexpr int kWaitMs = 60000;
constexpr Gdiplus::ARGB kRed = 0xFFE02020;

// Fills the export dialog from a timer of the GUI thread while it waits in
// its modal loop: once it has the keyboard, the name is typed over the one
// proposed and Return presses OK; then the box that names the file written
// is answered with Return.
struct Script {
    bool typed = false;
    bool boxAnswered = false;
    std::chrono::steady_clock::time_point deadline;
    std::string problem;
};
Script* g_script = nullptr;

void RunScript(HWND, UINT, UINT_PTR id, DWORD)
{
    Script& script = *g_script;
    if (script.typed) {
        if (pf::ui::test::ActiveModal().rfind("box:", 0) != 0)
            return;
        KillTimer(nullptr, id);
        script.boxAnswered = true;
        if (pf_test::RunProgram({"xdotool", "key", "Return"}) != 0)
            script.problem = "xdotool failed";
        return;
    }
    CWnd* focus = CWnd::GetFocus();
    auto* dialog = focus ? dynamic_cast<CEXEDlg*>(focus->GetTopLevelParent()) : nullptr;
    if (std::chrono::steady_clock::now() > script.deadline) {
        script.problem = "the export dialog never had the keyboard";
        KillTimer(nullptr, id);
        if (dialog)
            dialog->EndDialog(IDCANCEL);
        return;
    }
    if (!dialog || !dialog->IsWindowVisible() || !pf::ui::test::HasKeyboard(dialog))
        return;
    script.typed = true;
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"key", "ctrl+a"}, {"type", "--delay", "20", "Xvfb Synth"}, {"key", "Return"}}) {
        args.insert(args.begin(), "xdotool");
        if (pf_test::RunProgram(args) != 0)
            script.problem = "xdotool failed";
    }
}

// The processes running the file, found through /proc.
std::vector<pid_t> ProcessesRunning(const std::string& path)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path() / "exe", unreadable).string() == path)
            found.push_back(pid_t(std::stoi(name)));
    }
    return found;
}

class ExportXvfb : public pf_test::DisplaySuite {
protected:
    void SetUp() override
    {
        DisplaySuite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(pf_test::HaveProgram("xdotool")) << "xdotool is not installed";
        ASSERT_TRUE(pf_test::HaveProgram("xprop")) << "xprop is not installed";
        m_dir = pf_test::ScratchDir("export-xvfb");
        ASSERT_TRUE(CopyRuntimeFiles(m_dir + "/install"));
        // Before the settings are first read.
        pf_test::SetInstallFolder(m_dir + "/install");
        m_saved.emplace(GetAppSettings());
        m_services = std::make_unique<pf::ProgramServices>(pf::ProgramSources());
    }
    void TearDown() override
    {
        g_script = nullptr;
        m_services.reset();
        if (m_saved)
            GetAppSettings() = *m_saved;
    }

    std::string m_dir;
    std::optional<CAppSettings> m_saved;
    std::unique_ptr<pf::ProgramServices> m_services;
};


TEST_F(ExportXvfb, TheExportLaunchesTheApplicationWhoseWindowShowsTheChosenIcon)
{
    pf_test::WriteIconFile(m_dir + "/three.ico", {{16, kRed}, {32, 0xFF20C040}, {48, 0xFF2040E0}});
    CAppSettings& settings = GetAppSettings();
    settings.m_exeFolder = (m_dir + "/out").c_str();
    settings.m_iconPath = (m_dir + "/three.ico").c_str();
    settings.m_bLaunchExeOnCompletion = true;

    Script script;
    script.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    g_script = &script;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, RunScript);
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        CSynth engine;
        CInstCustom* top = BuildPanelFixture(engine);
        CInstRef(top).ExportExe();
    }
    KillTimer(nullptr, timer);
    ASSERT_EQ(script.problem, "");
    ASSERT_TRUE(script.typed);
    const std::string program = m_dir + "/out/Xvfb Synth";
    EXPECT_TRUE(script.boxAnswered);
    EXPECT_EQ(pf::MessageService::Instance().Recorded(),
        std::vector<std::string>{"The application was written to " + program});
    ASSERT_TRUE(std::filesystem::exists(program));

    // The launched program, and its window on the display.
    std::vector<pid_t> running;
    ASSERT_TRUE(PollUntil([&] { return !(running = ProcessesRunning(program)).empty(); }, kWaitMs))
        << "the export started nothing";
    ASSERT_EQ(running.size(), 1u);
    const pid_t pid = running.front();
    std::string windows;
    const int found = pf_test::RunProgram(
        {"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(pid)}, &windows, kWaitMs);
    EXPECT_EQ(found, 0) << "the launched program shows no window";
    const std::string window = windows.substr(0, windows.find('\n'));
    const std::vector<unsigned long> icon = pf_test::WindowCardinals(window, "_NET_WM_ICON");
    ASSERT_GE(icon.size(), 2 + 16 * 16 + 2u);
    EXPECT_EQ(icon[0], 16u) << "the chosen icon's first image";
    EXPECT_EQ(icon[1], 16u);
    EXPECT_EQ(icon[2], 0xFFFFFFFFu) << "its white top-left pixel";
    EXPECT_EQ(icon[3], kRed);

    // The program was started by this test's export: it ends here.
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(PollUntil([&] { return ProcessesRunning(program).empty(); }, kWaitMs));
}

} // namespace
