// The application export on a real X display: the export dialog filled in
// with xdotool while it runs modally, and the exported program started by
// the export itself (the real launcher, "Launch Exe on Completion" on): its
// window appears and carries the chosen icon. And the export as the README
// makes it, from the program as the README starts it.
#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/ProgramServices.h"
#include "core/module/ComponentFactory.h"
#include "editor/operations/SchematicModifier.h"
#include "editor/references/InstRef.h"
#include "editor/tools/EditorFrame.h"
#include "exe/EditorUser.h"
#include "exe/ExportTestSupport.h"
#include "export/ExportDialogs.h"
#include "platform/win32/Locks.h"
#include "platform/window/Ui.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/xvfb/XvfbSupport.h"
#include "settings/AppSettings.h"
#include "shell/TrustDialog.h"
#include "support/IconFiles.h"
#include "support/ProgramDisplay.h"
#include "support/SchematicFiles.h"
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

// ---------------------------------------------------------------------------
// The README's export: build/patchforge --edit my440.pfe, the module
// selected with the pointer, its action panel's "Create Standalone", a name
// typed into the export dialog; the program is started with nothing of the
// build scripts' environment (no PF_MACHINE_SETTINGS), so it finds its
// install folder by itself. The application written plays the patch.

constexpr float kEditZoom = 8.0f;

// The README's patch made into a module "My Synth" at grid (10, 6) of the
// top module: a Float (440 / 22,050) into Float to Poly, into a Sine, into
// two Mono Outs, which are the module's pins: the top module plays nothing.
CInstCustom* AddSynthModule(CSynth& engine, CInstCustom& top)
{
    auto* module = new CInstCustom(&engine, &top, GetSymbol(1), 10, 6);
    top.AddContentInst(module);
    module->m_caption = "My Synth";
    auto* value = dynamic_cast<CInstFloat*>(Add(*module, 11, 4, 6));
    if (value)
        value->SetValue(0.0199546f);
    CInstBase* toPoly = Add(*module, 19, 24, 6);
    CInstBase* sine = Add(*module, 33, 34, 6);
    Link(*module, value, 0, toPoly, 0);
    Link(*module, toPoly, 0, sine, 0);
    Link(*module, sine, 0, Add(*module, 76, 50, 4), 0);
    Link(*module, sine, 0, Add(*module, 76, 50, 12), 0);
    // Its pins and its size, as a load gives them.
    module->ArrangeConnectors();
    return module;
}

class ExportFromTheProgramXvfb : public pf_test::ProgramDisplayTest {
protected:
    void SetUp() override
    {
        ProgramDisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_user = std::make_unique<pf_test::EditorUser>();
    }
    void TearDown() override { m_user.reset(); }

    // Where the module of the engine's top module and its "Create
    // Standalone" button lie in the editor's view (zoom 8, origin (0, 0)).
    struct Places {
        Gdiplus::RectF module;
        Gdiplus::RectF button;
    };
    static Places PlacesOf(CSynth& engine, CInstCustom& module)
    {
        CSchematicModifier modifier(nullptr);
        modifier.AttachSynth(&engine);
        modifier.SetZoom(kEditZoom);
        modifier.SetSelection({CInstRef(&module)});
        const std::vector<short> actions = modifier.GetValidActions();
        const auto standalone
            = std::find(actions.begin(), actions.end(), CSchematicModifier::kCreateStandalone);
        EXPECT_NE(standalone, actions.end());
        const Places places{CInstRef(&module).GetPixelRect(kEditZoom),
            modifier.GetSelectionButtonRect(int(standalone - actions.begin()))};
        modifier.SetSelection({});
        modifier.AttachSynth(nullptr);
        return places;
    }

    // A schematic file whose top module holds the README's "My Synth"
    // module; where that module and its button lie in the editor.
    static Places WriteSynthSchematic(const std::string& schematic)
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        CSynth engine;
        auto* top = new CInstCustom(&engine, engine.GetRootInstCustom(), nullptr, 10, 10);
        engine.GetRootInstCustom()->AddContentInst(top);
        CInstCustom* module = AddSynthModule(engine, *top);
        pf_test::WriteSchematicFile(schematic, engine, *top, kEditZoom);
        return PlacesOf(engine, *module);
    }

    // build/patchforge --edit FILE as the README starts it (exports go to
    // ~/Patchforge/Executables of the test's home), with any further
    // environment entries given.
    void StartEditor(const std::string& schematic, const std::string& settings = std::string(),
        const std::vector<std::string>& environment = {})
    {
        ASSERT_TRUE(m_user->StartAsAUser(PF_PATCHFORGE, schematic, m_dir, settings, environment));
    }
    pf_test::Program& Program() { return m_user->GetProgram(); }

    // The editor frame, once it shows.
    void WaitForEditor() { ASSERT_TRUE(m_user->WaitForEditor()) << Program().Err(); }

    // Clicks the middle of a box of the view.
    void Click(const Gdiplus::RectF& box) const
    {
        m_user->Click(m_user->View(box.X + box.Width / 2.0f, box.Y + box.Height / 2.0f));
    }

    // Waits for the trust question (of the dialog's template) and clicks its
    // button.
    void AnswerTrustQuestion(int id, UINT templateId = kTrustDialogId)
    {
        CTrustDialog probe("?", templateId);
        const CPoint offset = pf_test::ControlOffset(probe, templateId, id);
        const std::string question = m_user->WaitForWindow("^Patchforge$");
        ASSERT_FALSE(question.empty()) << "nothing was asked: " << Program().Err();
        m_user->Click(pf_test::WindowPlace(question).TopLeft() + offset);
    }

    // The module selected, its "Create Standalone" clicked.
    void CreateStandalone(const Places& places) const
    {
        Click(places.module);
        Click(places.button);
    }

    // The export dialog given the name and accepted.
    void AcceptTheExportDialog(const std::string& name)
    {
        const std::string dialog = m_user->WaitForWindow("^Export Standalone Application$");
        EXPECT_FALSE(dialog.empty()) << "no export dialog";
        m_user->KeysTo(dialog, {"ctrl+a"});
        Xdotool({"type", "--delay", "20", name});
        Xdotool({"key", "Return"});
    }

    // The export dialog given the name and accepted; the program written.
    std::string NameTheProgram(const std::string& name)
    {
        AcceptTheExportDialog(name);
        const std::string product = m_user->Home() + "/Patchforge/Executables/" + name;
        EXPECT_TRUE(PollUntil([&] { return std::filesystem::exists(product) || Program().Poll(); }, kWaitMs))
            << "nothing was written";
        return product;
    }

    // The program, still running, ends at SIGTERM, cleanly. (Not running,
    // it has no process id to send the signal to.)
    void EndProgram()
    {
        ASSERT_FALSE(Program().Poll()) << "the program ended early: " << Program().Err();
        Program().Signal(SIGTERM);
        ASSERT_TRUE(Program().Wait(kWaitMs));
        EXPECT_EQ(Program().Status(), 0) << Program().Err();
        EXPECT_EQ(Program().Err(), "");
    }

    std::unique_ptr<pf_test::EditorUser> m_user;
};

TEST_F(ExportFromTheProgramXvfb, CreateStandaloneInTheProgramAsTheReadmeStartsItWritesAProgramThatPlays)
{
    const std::string schematic = m_dir + "/my440.pfe";
    const Places places = WriteSynthSchematic(schematic);
    StartEditor(schematic);
    WaitForEditor();
    CreateStandalone(places);
    const std::string product = NameTheProgram("My Synth");
    // The box that says so, titled as the editor, answered; "Launch Exe on
    // Completion" is on: the export then starts the program.
    const std::string box = m_user->WaitForBox("^my440.pfe - Patchforge Editor$");
    ASSERT_FALSE(box.empty()) << "no box says what was written";
    m_user->KeysTo(box, {"Return"});
    std::vector<pid_t> launched;
    EXPECT_TRUE(PollUntil([&] { return !(launched = ProcessesRunning(product)).empty(); }, kWaitMs))
        << "the export started nothing";
    for (const pid_t pid : launched)
        ::kill(pid, SIGTERM);
    EXPECT_TRUE(PollUntil([&] { return ProcessesRunning(product).empty(); }, kWaitMs));
    EndProgram();

    // The application plays the patch.
    const std::string wav = m_dir + "/my440.wav";
    std::string out;
    ASSERT_EQ(pf_test::RunProgram({product, "--render-to", wav, "--seconds", "1"}, &out, kWaitMs), 0) << out;
    EXPECT_EQ(
        pf_test::RunProgram(
            {PF_WAVCHECK, wav, "--frames", "44100", "--freq", "440:0.5", "--same-channels"}, &out, kWaitMs),
        0)
        << out;
}

// A schematic opened without running: the export of its module that starts
// a program asks on the display, with the reasons the open gave, and only
// after Export writes the program, which then runs the module unasked.
TEST_F(ExportFromTheProgramXvfb, AModuleOfASchematicOpenedWithoutRunningIsExportedOnlyAfterTheTrustQuestion)
{
    const std::string marker = m_dir + "/touched";
    const std::string schematic = m_dir + "/held.pfe";
    Places places;
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        CSynth engine;
        engine.SetHeld(true);
        auto* top = new CInstCustom(&engine, engine.GetRootInstCustom(), nullptr, 10, 10);
        engine.GetRootInstCustom()->AddContentInst(top);
        CInstCustom* launcher = AddLauncher(*top, marker);
        launcher->ArrangeConnectors();
        pf_test::WriteSchematicFile(schematic, engine, *top, kEditZoom);
        places = PlacesOf(engine, *launcher);
    }
    // The program is started below, by the test.
    StartEditor(schematic, "\"Launch Exe on Completion\"=dword:00000000\n");
    // The open asks, and the module is held; its export asks the same.
    AnswerTrustQuestion(kTrustOpenWithoutRunningId);
    WaitForEditor();
    CreateStandalone(places);
    AnswerTrustQuestion(kTrustExportId, kExportTrustDialogId);
    const std::string product = NameTheProgram("Launcher");
    EndProgram();
    EXPECT_FALSE(std::filesystem::exists(marker)) << "the editor ran the module it held";

    // The program runs its own schematic without a question.
    std::string out;
    EXPECT_EQ(pf_test::RunProgram({product, "--headless", "--seconds", "0.5"}, &out, kWaitMs), 0) << out;
    EXPECT_TRUE(PollUntil([&] { return std::filesystem::exists(marker); }, kWaitMs)) << out;
}

// A stop signal while the export's packer runs, SIGTERM or the SIGHUP of a
// closed terminal: the packer is ended and reaped, its work folder removed
// and nothing written, within the shut-down's time, so that the run ends by
// its ordered shut-down and not by its watchdog.
TEST_F(ExportFromTheProgramXvfb, AStopSignalWhileThePackerRunsEndsThePackerAndLeavesNothing)
{
    const struct {
        const char* name;
        int signal;
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = m_dir + "/" + c.name;
        const std::string schematic = dir + "/slow.pfe";
        std::filesystem::create_directories(dir);
        const Places places = WriteSynthSchematic(schematic);
        // A packer that says its process id and then takes its time.
        const std::string bin = dir + "/bin";
        const std::string tmp = dir + "/tmp";
        const std::string pidFile = dir + "/packer.pid";
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(tmp);
        pf_test::WriteFileText(bin + "/upx",
            "#!/bin/sh\nPATH=/usr/bin:/bin\necho $$ > '" + pidFile + ".new' && mv '" + pidFile + ".new' '"
                + pidFile + "'\nexec sleep 600\n");
        ::chmod((bin + "/upx").c_str(), 0755);
        const char* path = std::getenv("PATH");
        m_user = std::make_unique<pf_test::EditorUser>();
        ASSERT_TRUE(m_user->StartAsAUser(PF_PATCHFORGE, schematic, dir,
            "\"Launch Exe on Completion\"=dword:00000000\n",
            {"PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin"), "TMPDIR=" + tmp}));
        WaitForEditor();
        CreateStandalone(places);
        AcceptTheExportDialog("Slow");
        ASSERT_TRUE(PollUntil([&] { return std::filesystem::exists(pidFile) || Program().Poll(); }, kWaitMs))
            << "the packer never ran: " << Program().Err();
        ASSERT_FALSE(Program().Poll()) << Program().Err();
        const pid_t packer = pid_t(std::stoi(pf_test::ReadFileText(pidFile)));
        ASSERT_EQ(::kill(packer, 0), 0) << "the packer runs";
        const auto workFolders = [&tmp] {
            std::vector<std::string> folders = FolderNames(tmp);
            folders.erase(
                std::remove_if(folders.begin(), folders.end(),
                    [](const std::string& name) { return name.rfind("patchforge-export-", 0) != 0; }),
                folders.end());
            return folders;
        };
        EXPECT_EQ(workFolders().size(), 1u);

        Program().Signal(c.signal);
        ASSERT_TRUE(Program().Wait(kWaitMs));
        EXPECT_EQ(Program().Status(), 0) << Program().Err();
        EXPECT_EQ(Program().Err().find("did not finish"), std::string::npos) << Program().Err();
        // Ended and reaped by the program: no process, not even a zombie.
        const int found = ::kill(packer, 0);
        const int error = errno;
        EXPECT_EQ(found, -1);
        EXPECT_EQ(error, ESRCH);
        if (found == 0)
            ::kill(packer, SIGKILL);
        EXPECT_EQ(workFolders(), std::vector<std::string>()) << "the work folder is gone";
        EXPECT_EQ(FolderNames(m_user->Home() + "/Patchforge/Executables"), std::vector<std::string>())
            << "nothing written";
    }
}

} // namespace
