// What an export makes runs on its own: the demo's top module exported as an
// application through the editor's command renders its sound without a
// display, answers the program's version, and the exported panel fixture
// shows its front panel.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ExportTestSupport.h"
#include "app/ProgramServices.h"
#include "editor/references/InstRef.h"
#include "settings/AppSettings.h"
#include "files/DocumentHeader.h"
#include "export/Export.h"
#include "export/ExportDialogs.h"
#include "platform/gdiplus/Image.h"
#include "platform/win32/Locks.h"
#include "platform/window/display/TestDriver.h"
#include "support/Golden.h"
#include "support/ProgramRun.h"

namespace {

using namespace export_test;
using pf_test::RunProgram;

// The top module of a schematic stream, loaded into the engine's root
// module as the program's document loads it; null when it cannot be read.
CInstCustom* LoadTopModule(CSynth& engine, const std::string& path)
{
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeRead))
        return nullptr;
    // The archive is declared after the file it reads from and is thus destroyed first, while the
    // file is still open.
    CArchive archive(&file, CArchive::load);
    CDocumentHeader header;
    // The stream is read strictly in its order: document header, image pool, type id, module. The
    // pool comes before the module because components store their pictures as positions in it. The
    // type id is read only to get past it.
    ReadDocumentHeader(archive, header);
    engine.m_bitmapPool.Load(archive, 94);
    WORD typeId = 0;
    archive >> typeId;
    CInstCustom* root = engine.GetRootInstCustom();
    auto* top = new CInstCustom(&engine, root, nullptr, 10, 10);
    top->LoadBin(archive, 94);
    root->AddContentInst(top);
    // The zoom goes to the root, the module that holds the loaded one, because an export writes
    // the zoom of the holding module into its header.
    root->StoreZoom(header.m_headerZoom);
    return top;
}

class ExportRoundTrip : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_services = std::make_unique<pf::ProgramServices>(pf::ProgramSources()); }
    static void TearDownTestSuite() { s_services.reset(); }

    void SetUp() override
    {
        m_dir = pf_test::ScratchDir("export-round-trip");
        // The run-time files have to be complete before the folder is made the install folder,
        // since the exporter copies its product from there. The settings are read after that, for
        // they depend on the install folder too.
        ASSERT_TRUE(CopyRuntimeFiles(m_dir + "/install"));
        pf_test::SetInstallFolder(m_dir + "/install");
        m_saved.emplace(GetAppSettings());
        CAppSettings& settings = GetAppSettings();
        settings.m_exeFolder = (m_dir + "/out").c_str();
        settings.m_bLaunchExeOnCompletion = false;
        settings.m_iconPath.Empty();
        pf::MessageService::Instance().SetEchoToStderr(false);
    }
    void TearDown() override
    {
        pf::MessageService::Instance().SetEchoToStderr(true);
        GetAppSettings() = *m_saved;
    }

    // Exports the module under `name`; the path of the application.
    std::string Export(CInstCustom& module, const char* name)
    {
        driver.OnNextModalDialog([name](CDialog& dialog) {
            dialog.SetDlgItemText(kExportNameId, name);
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
        });
        CInstRef(&module).ExportExe();
        const std::string program = m_dir + "/out/" + name;
        // The texts of all boxes are compared, so an extra warning fails the test as a missing
        // message does. The driver's record grows with each export, hence a test may call this
        // function once.
        std::vector<std::string> texts;
        for (const pf::ui::test::ShownBox& box : driver.ShownBoxes())
            texts.push_back(box.text);
        EXPECT_EQ(texts, std::vector<std::string>{"The application was written to " + program});
        return program;
    }

    static std::unique_ptr<pf::ProgramServices> s_services;
    pf::ui::test::Driver driver;
    std::optional<CAppSettings> m_saved;
    std::string m_dir;
};

std::unique_ptr<pf::ProgramServices> ExportRoundTrip::s_services;

TEST_F(ExportRoundTrip, TheExportedDemoRendersItsSineWithoutADisplay)
{
    std::string program;
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        // The engine is declared after the lock and so is destroyed while the graph is still
        // locked. Both are gone before the exported program runs, which then has nothing but its
        // own file to work from.
        CSynth engine;
        CInstCustom* top = LoadTopModule(engine, PF_DEMO_SCHEMATIC);
        ASSERT_NE(top, nullptr);
        program = Export(*top, "Demo Synth");
    }
    struct stat info {};
    ASSERT_EQ(::stat(program.c_str(), &info), 0);
    // The mask keeps the set-id and sticky bits in view beside the permissions, so 0755 means that
    // none of them is set.
    EXPECT_EQ(info.st_mode & 07777, 0755u);

    const std::string wave = m_dir + "/o.wav";
    // Two seconds are rendered and 88200 frames expected, which is 44100 frames a second. The tone
    // has to lie within 0.1 of 440 and both channels have to be the same.
    const auto [rendered, renderOutput] = RunProgram(program, {"--render-to", wave, "--seconds", "2"});
    ASSERT_EQ(rendered, 0) << renderOutput;
    const auto [checked, checkOutput] =
        RunProgram(PF_WAVCHECK, {wave, "--frames", "88200", "--freq", "440:0.1", "--same-channels"});
    EXPECT_EQ(checked, 0) << checkOutput;

    const auto [exported, exportedVersion] = RunProgram(program, {"--version"});
    const auto [built, builtVersion] = RunProgram(PF_PATCHFORGE, {"--version"});
    EXPECT_EQ(exported, 0);
    EXPECT_EQ(built, 0);
    EXPECT_EQ(exportedVersion, builtVersion);
    EXPECT_EQ(exportedVersion, "patchforge " PF_VERSION "\n");
}

TEST_F(ExportRoundTrip, TheExportedPanelFixtureShowsItsFrontPanel)
{
    std::string program;
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        CSynth engine;
        CInstCustom* top = BuildPanelFixture(engine);
        AddPresetManager(*top, 4, 2);
        CInstBase* info = Add(*top, kVstPluginInfo, 50, 50);
        StringInto(*top, info, 2, "Vorlan");
        program = Export(*top, "Panel");
    }
    const std::string picture = m_dir + "/p.png";
    const auto [status, output] = RunProgram(program, {"--headless", "--seconds", "0.2", "--screenshot", picture});
    ASSERT_EQ(status, 0) << output;
    const std::vector<uint8_t> png = pf_test::ReadFileBytes(picture);
    ASSERT_FALSE(png.empty());
    Gdiplus::Bitmap shot(std::vector<BYTE>(png.begin(), png.end()));
    ASSERT_EQ(shot.GetLastStatus(), Gdiplus::Ok);
    // The fixture's panel is 20 by 10 squares, and at zoom 8 this makes 160 by 80 pixels. The size
    // is checked before the golden image so that a wrong zoom is named as such.
    EXPECT_EQ(shot.GetWidth(), 160u);
    EXPECT_EQ(shot.GetHeight(), 80u);
    EXPECT_TRUE(pf_test::MatchesGoldenImage(shot, "exe/exported-panel"));
}

} // namespace
