// The export of a module as an application and as a plug-in file, run as
// the editor runs it (CInstRef's export commands reaching the exporter that
// the program's composition root installs), with the dialogs answered by
// the test driver, the install folder a copy of the build's run-time files
// and the date 2026-12-14.
#include "export/Export.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../fuzz/ComponentDataFuzz.h"
#include "ExportTestSupport.h"
#include "VstTestOwner.h"
#include "app/ProgramServices.h"
#include "core/graph/FormatVersions.h"
#include "core/module/ComponentFactory.h"
#include "editor/references/InstRef.h"
#include "editor/window/SchematicWnd.h"
#include "export/ExportDialogs.h"
#include "export/ExportTrust.h"
#include "files/BitmapPool.h"
#include "files/ExeIcon.h"
#include "platform/mfc/WholeFile.h"
#include "platform/win32/Locks.h"
#include "platform/window/Ui.h"
#include "platform/window/display/TestDriver.h"
#include "settings/AppSettings.h"
#include "settings/ProductFlags.h"
#include "shell/EXEApp.h"
#include "shell/EXEDoc.h"
#include "shell/EXEView.h"
#include "shell/MainFrame.h"
#include "shell/ShellResources.h"
#include "shell/TrustDialog.h"
#include "support/SyncRecorder.h"
#include "support/IconFiles.h"
#include "support/ProgramRun.h"

namespace {

using namespace export_test;
using pf::ui::test::Driver;

pf::ExportDate Today()
{
    // The order is day, month, year, the order in which the header tests read the date back. As 14
    // cannot be a month, an exchange of the first two would be noticed.
    return {14, 12, 2026};
}

// Filled by the launch hook below with the argument list of each launch. It outlives a single
// export, so tests that export more than once clear it in between.
std::vector<std::vector<std::string>> g_launched;

// The tests' hooks: the date above, and launches recorded in g_launched
// instead of started.
pf::ExportHooks TestHooks()
{
    pf::ExportHooks hooks;
    hooks.today = &Today;
    hooks.launch = [](const std::vector<std::string>& argv) {
        g_launched.push_back(argv);
        // The export is told that the launch worked, so it goes on as after a real one although no
        // program is started.
        return true;
    };
    return hooks;
}

void Press(CDialog& dialog, int id)
{
    // The message is sent and not posted, so the dialog has handled the button by the time this
    // returns.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED));
}

// What the dialog is given before OK: control id and text.
using Typed = std::vector<std::pair<int, const char*>>;

std::function<void(CDialog&)> Fill(const Typed& typed)
{
    // The list is copied into the function, because the dialog opens long after the caller's
    // temporary is gone. The texts themselves are only pointers and have to live until the export
    // has returned, as string literals do.
    return [typed](CDialog& dialog) {
        for (const auto& [id, text] : typed)
            dialog.SetDlgItemText(id, text);
        // OK comes after the whole list has been entered, since it reads the controls and closes
        // the dialog.
        Press(dialog, IDOK);
    };
}

// While it lives the calling thread honours file permissions, also when it
// runs as root: the capabilities that override them are lowered from its
// effective set, and raised again at the end.
class HonourFilePermissions {
public:
    HonourFilePermissions()
    {
        // If the capabilities cannot be read, nothing is lowered and the destructor restores
        // nothing. This version of the interface uses two structures of 32 capabilities each; the
        // three lowered below have the numbers 1, 2 and 3 and so lie in the first.
        m_read = ::syscall(SYS_capget, &m_header, m_saved) == 0;
        if (!m_read)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        // Only the effective set is changed. The permitted set keeps the three capabilities, and
        // that is what allows the destructor to raise them again.
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        ::syscall(SYS_capset, &m_header, lowered);
    }
    ~HonourFilePermissions()
    {
        if (m_read)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    // A copy would put the saved capabilities back at its own end, while the original is still
    // meant to hold them down.
    HonourFilePermissions(const HonourFilePermissions&) = delete;
    HonourFilePermissions& operator=(const HonourFilePermissions&) = delete;

private:
    // The pid of 0 means the calling thread, so object and export have to be on the same thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_read = false;
};

// Cancels through the progress dialog's Cancel button at a step of the
// save: the click is posted, so that the pump of that step delivers it as
// the display would.
struct CancelAtStep {
    static inline Driver* driver = nullptr;
    static inline int step = 0;
    static void Pump(CLoadProgress& progress)
    {
        // The export creates its progress dialog itself, so the test has no pointer to it and
        // finds it through the bar attached to the pass. The cast gives null for a pass without a
        // bar or with another kind of bar, and then no click is posted.
        auto* bar = dynamic_cast<CProgressDlgBar*>(progress.GetProgressBar());
        if (progress.GetPosition() == step && bar && bar->GetDialog().m_hWnd) {
            CRect cancel;
            bar->GetDialog().GetDlgItem(IDCANCEL)->GetWindowRect(&cancel);
            pf::ui::PostToGuiThread([point = cancel.CenterPoint()] { driver->Click(point); });
        }
        // The pump runs after the click has been posted and delivers it, so the cancel takes
        // effect in this step and not in the next one.
        pf::PumpProgressDialog(progress);
    }
};

// While it lives no box can be answered: the message service has no
// presenter. The window layer, made again at its end, installs its own.
class NoPresenter {
public:
    NoPresenter() { pf::MessageService::Instance().SetPresenter(nullptr); }
    ~NoPresenter()
    {
        // The presenter is put back by shutting the window layer down and starting it anew. This
        // object must therefore end only after the export and its dialogs have closed.
        pf::ui::Shutdown();
        pf::ui::Initialise(true);
    }
    NoPresenter(const NoPresenter&) = delete;
    NoPresenter& operator=(const NoPresenter&) = delete;
};

class ExportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The services are made once for the suite. Making them installs the exporter that
        // CInstRef's commands reach, so without them an export command would have nothing to call.
        s_services = std::make_unique<pf::ProgramServices>(pf::ProgramSources());
        // This install folder is shared by the tests of the suite. A test that puts a file into
        // it, as the packing test does, has to take it out again.
        s_install = pf_test::ScratchDir("export-install");
        ASSERT_TRUE(CopyRuntimeFiles(s_install)) << "the build's run-time files";
    }
    static void TearDownTestSuite() { s_services.reset(); }

    void SetUp() override
    {
        // Before the settings are first read: without an install folder
        // they would say so in a message box.
        pf_test::SetInstallFolder(s_install);
        m_saved.emplace(GetAppSettings());
        m_dir = pf_test::ScratchDir("export");
        std::filesystem::create_directories(m_dir + "/bin");
        std::filesystem::create_directories(m_dir + "/tmp");
        // No packer unless a test gives one; work copies where they are seen.
        m_environment.emplace(std::initializer_list<std::pair<std::string, const char*>>{
            {"PATH", (m_bin = m_dir + "/bin").c_str()}, {"TMPDIR", (m_tmp = m_dir + "/tmp").c_str()}});
        CAppSettings& settings = GetAppSettings();
        // Neither product folder is created here. The exports write into them all the same, and
        // FolderNames gives an empty list for one that does not exist yet.
        settings.m_exeFolder = Out().c_str();
        settings.m_pluginsFolder = (m_dir + "/plugins").c_str();
        // The default zoom differs from the fixture's zoom of 8, so the two numbers that stand
        // side by side in the headers cannot be mistaken for each other.
        settings.m_defaultZoom = 6.0f;
        settings.m_bFileCompression = true;
        settings.m_bLaunchExeOnCompletion = false;
        settings.m_bSaveSseWithPlugin = false;
        settings.m_iconPath.Empty();
        settings.m_aboutText.Empty();
        settings.m_lastExeName.Empty();
        settings.m_lastPluginName.Empty();
        // A stored id keeps the plug-in dialog from drawing one from the clock.
        settings.m_lastPluginsId = "Pf01";
        settings.m_lastVendorName = "Patchforge";
        pf::SetExportHooks(TestHooks());
        g_launched.clear();
        pf::MessageService::Instance().SetEchoToStderr(false);
        Rebuild();
    }
    void TearDown() override
    {
        {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            // The engine is taken down under the graph lock, the same lock under which Rebuild
            // made it.
            m_engine.reset();
        }
        // Some tests put their own pump in place, and it refers to the driver of their fixture.
        // The program's pump goes back here, also for tests that leave early at a failed
        // assertion.
        pf::SetProgressMessagePump(&pf::PumpProgressDialog);
        pf::SetExportHooks(pf::ExportHooks());
        pf::MessageService::Instance().SetEchoToStderr(true);
        m_environment.reset();
        GetAppSettings() = *m_saved;
    }

    std::string Out() const { return m_dir + "/out"; }

    // The application (plug-in) export of `module` (the top module when
    // null), its dialog answered by `answer`.
    void ExportExe(const std::function<void(CDialog&)>& answer, CInstCustom* module = nullptr)
    {
        // The answer is registered first, because the dialog opens and closes within the export
        // command below.
        driver.OnNextModalDialog(answer);
        // The lock is held over the whole command, dialog and progress included. The answers given
        // to the dialogs thus run with the graph already locked.
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        CInstRef(module ? module : m_top).ExportExe();
    }
    void ExportPlugin(const std::function<void(CDialog&)>& answer, CInstCustom* module = nullptr)
    {
        driver.OnNextModalDialog(answer);
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        CInstRef(module ? module : m_top).ExportVstPlugin();
    }
    Bytes TopBytes()
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        return ModuleBytes(*m_top);
    }
    // The driver's record grows over the whole test. With the number of boxes shown before an
    // export as `from`, the result holds the texts of that export alone; a number beyond the end
    // gives an empty list.
    std::vector<std::string> BoxTexts(size_t from = 0) const
    {
        std::vector<std::string> texts;
        for (const pf::ui::test::ShownBox& box : driver.ShownBoxes())
            texts.push_back(box.text);
        texts.erase(texts.begin(), texts.begin() + long(std::min(from, texts.size())));
        return texts;
    }
    // The one message of a successful export.
    static std::vector<std::string> Written(const char* product, const std::string& path)
    {
        return {std::string("The ") + product + " was written to " + path};
    }
    // A fresh engine holding a fresh panel fixture, given a host output so
    // that its plug-in plays in a host.
    void Rebuild()
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        // The assignment destroys the previous engine with its modules, so m_top is stale until
        // the next line and a module pointer kept by a test is invalid after a rebuild.
        m_engine = std::make_unique<CSynth>();
        m_top = BuildPanelFixture(*m_engine);
        Add(*m_top, kHostMonoOut, 2, 20);
    }

    static std::unique_ptr<pf::ProgramServices> s_services;
    static std::string s_install;

    Driver driver;
    std::optional<CAppSettings> m_saved;
    std::optional<pf_test::ScopedEnvironment> m_environment;
    // m_bin and m_tmp are assigned in the middle of SetUp's environment list. They are members
    // because the list holds pointers into them.
    std::string m_dir, m_bin, m_tmp;
    std::unique_ptr<CSynth> m_engine;
    CInstCustom* m_top = nullptr;
};

std::unique_ptr<pf::ProgramServices> ExportTest::s_services;
std::string ExportTest::s_install;

// ===========================================================================
// Headers

TEST_F(ExportTest, TheApplicationHeaderHoldsThePanelTheDialogAndTheDate)
{
    // Taken before the export, so that the comparison at the end also shows that exporting did not
    // change the module.
    const Bytes module = TopBytes();
    ExportExe(Fill({{kExportNameId, "My Synth"}, {kExportVendorId, "Vorlan"}, {kExportVersionId, "7"},
                    {kExeAboutTextId, "Made with Patchforge"}}));
    EXPECT_EQ(BoxTexts(), Written("application", Out() + "/My Synth"));
    bool zipped = false;
    const Bytes stream = PlainStream(EntryOf(Out() + "/My Synth", kExeEntryName), zipped);
    ASSERT_FALSE(stream.empty());
    // The reader moves on with each value, so the order and the widths of these calls are part of
    // what is tested. A field that grew or moved would shift what follows it.
    StreamReader read(stream);
    EXPECT_EQ(read.Get<int32_t>(), 160) << "20 squares at zoom 8";
    EXPECT_EQ(read.Get<int32_t>(), 80) << "10 squares at zoom 8";
    EXPECT_EQ(read.Get<float>(), 8.0f) << "the zoom of the module holding the exported one";
    EXPECT_EQ(read.Get<float>(), 6.0f) << "\"Default Zoom\"";
    EXPECT_EQ(read.String(), "My Synth");
    EXPECT_EQ(read.String(), "Vorlan");
    EXPECT_EQ(read.Get<int32_t>(), 7) << "the version, which the application's About box shows";
    EXPECT_EQ(read.String(), "Made with Patchforge");
    EXPECT_EQ(read.Get<BYTE>(), 0);
    EXPECT_EQ(read.Get<uint16_t>(), 14);
    EXPECT_EQ(read.Get<uint16_t>(), 12);
    EXPECT_EQ(read.Get<uint16_t>(), 2026);
    EXPECT_EQ(read.Get<uint16_t>(), 94);
    EXPECT_EQ(read.Get<uint32_t>(), 0u) << "an empty image pool";
    const Bytes rest = read.Rest();
    ASSERT_GE(rest.size(), 2u);
    // The first two bytes are the type id with the low byte first, so 1 is stored as 1, 0. The
    // remainder has to equal the module's own record to the last byte.
    EXPECT_EQ(rest[0] | rest[1] << 8, 1) << "the module's type id first";
    EXPECT_EQ(rest, module);
    EXPECT_EQ(m_engine->m_bExporting, 0);

    // A module without a front panel inside a module at zoom 5.
    CInstCustom* inner = nullptr;
    Bytes innerBytes;
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        // The exported module's own zoom is not what counts: the fixture now holds `inner`, so
        // changing the fixture's zoom to 5 is what has to appear in the header.
        m_top->SetZoom(5.0f);
        inner = new CInstCustom(m_engine.get(), m_top, GetSymbol(1), 30, 20);
        m_top->AddContentInst(inner);
        innerBytes = ModuleBytes(*inner);
    }
    ExportExe(Fill({{kExportNameId, "Inner"}}), inner);
    StreamReader second(PlainStream(EntryOf(Out() + "/Inner", kExeEntryName), zipped));
    EXPECT_EQ(second.Get<int32_t>(), 0);
    EXPECT_EQ(second.Get<int32_t>(), 0);
    EXPECT_EQ(second.Get<float>(), 5.0f);
    EXPECT_EQ(second.Get<float>(), 6.0f);
    EXPECT_EQ(second.String(), "Inner");
    EXPECT_EQ(second.String(), "Vorlan") << "the vendor typed last time";
    second.Get<int32_t>();
    EXPECT_EQ(second.String(), "Made with Patchforge") << "the about text of last time";
    second.Get<BYTE>();
    // Passes over the day, the month, the year and the format number, each of two bytes.
    for (int i = 0; i < 4; ++i)
        second.Get<uint16_t>();
    EXPECT_EQ(second.Get<uint32_t>(), 0u);
    EXPECT_EQ(second.Rest(), innerBytes);
}

// A Bitmap component (its type id).
constexpr short kBitmapTypeId = 105;

// The engine's pool holds the pictures of every module; an export carries
// only those the exported module uses, at the positions its components
// store.
TEST_F(ExportTest, OnlyTheExportedModulesPicturesGoIntoThePackage)
{
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        CBitmapPool& pool = m_engine->m_bitmapPool;
        // Another module's picture, first in the pool, and the exported
        // module's, which one of its Bitmap components shows.
        pool.Add(CBitmapHolder::FromImage(new Gdiplus::Bitmap(3, 3, Gdiplus::PixelFormat32bppARGB)));
        // This picture is the second in the pool, so its position is 1 and not 0. An export that
        // simply took the first picture would carry the one that is 3 pixels wide.
        CBitmapHolder* used = pool.Add(CBitmapHolder::FromImage(new Gdiplus::Bitmap(5, 2, Gdiplus::PixelFormat32bppARGB)));
        CInstBase* bitmap = CreateInst(m_engine.get(), m_top, kBitmapTypeId, 2, 2);
        ASSERT_NE(bitmap, nullptr);
        m_top->AddContentInst(bitmap);
        Bytes record = {1};
        const int index = pool.IndexOf(used);
        // The position is appended as four bytes, the lowest first, so position 1 becomes 1, 0, 0,
        // 0.
        for (int shift = 0; shift < 32; shift += 8)
            record.push_back(BYTE(index >> shift));
        ASSERT_TRUE(pf_fuzz::LoadComponentData(*bitmap, record.data(), record.size(), pf::kSchematicFormatVersion));
        pool.Release(used);   // the pool's own reference from Add
    }
    ExportExe(Fill({{kExportNameId, "Pictured"}}));
    EXPECT_EQ(BoxTexts(), Written("application", Out() + "/Pictured"));
    bool zipped = false;
    StreamReader read(PlainStream(EntryOf(Out() + "/Pictured", kExeEntryName), zipped));
    // Reads past the header fields in the order the header test checks them, to arrive at the
    // number of pictures.
    for (int i = 0; i < 2; ++i)
        read.Get<int32_t>();
    for (int i = 0; i < 2; ++i)
        read.Get<float>();
    read.String();
    read.String();
    read.Get<int32_t>();
    read.String();
    read.Get<BYTE>();
    for (int i = 0; i < 4; ++i)
        read.Get<uint16_t>();
    ASSERT_EQ(read.Get<uint32_t>(), 1u) << "one picture in the pool";
    // A picture is stored as its length in four bytes followed by that many bytes of PNG data.
    const uint32_t length = read.Get<uint32_t>();
    Bytes png;
    for (uint32_t i = 0; i < length; ++i)
        png.push_back(read.Get<BYTE>());
    // In a PNG file 8 bytes of signature and 8 of chunk length and type come before the width and
    // the height, of 4 bytes each, which makes 24. The width is stored with its highest byte
    // first, so 0, 0, 0, 5 reads as 5.
    ASSERT_GE(png.size(), 24u);
    const uint32_t width = uint32_t(png[16]) << 24 | uint32_t(png[17]) << 16 | uint32_t(png[18]) << 8 | png[19];
    EXPECT_EQ(width, 5u) << "the exported module's picture (the PNG header's width)";
    // The selection is made for the package only. The engine still holds both pictures, so the
    // editor goes on showing them after the export.
    EXPECT_EQ(m_engine->m_bitmapPool.GetCount(), 2) << "the engine's pool as it was";
}

TEST_F(ExportTest, ThePluginHeaderHoldsTheCountsTheTypeAndTheDialog)
{
    struct Case {
        const char* name;
        int programs;   // -1: no preset manager
        int parameters;
        bool instrumentLayout;
        int infoType;   // the Plugin Info's Type; -1: unlinked
        BYTE instrument;
    };
    const Case cases[] = {
        {"no preset manager, no instrument layout", -1, 0, false, -1, 0},
        {"8 programs, 2 parameters, the instrument layout", 8, 2, true, -1, 1},
        {"the Plugin Info says effect over the instrument layout", 3, 1, true, 0, 0},
        {"the Plugin Info says instrument", -1, 0, false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case adds other components to the module, so it has to start from a fresh engine
        // and fixture.
        Rebuild();
        Bytes module;
        {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            if (c.programs >= 0)
                AddPresetManager(*m_top, c.programs, c.parameters);
            if (c.instrumentLayout) {
                // A MIDI input and two mono outputs make up the instrument layout here. The pins
                // are arranged after they have been added, and the assertion below makes sure that
                // the module is recognised before the header is judged.
                Add(*m_top, kMidiIn, 0, 30);
                Add(*m_top, kMonoOut, 60, 30);
                Add(*m_top, kMonoOut, 60, 34);
                m_top->ArrangeConnectors();
            }
            if (c.infoType >= 0)
                IntInto(*m_top, Add(*m_top, kVstPluginInfo, 50, 50), 0, c.infoType);
            ASSERT_EQ(m_top->IsInstrumentLayout(), c.instrumentLayout);
            module = ModuleBytes(*m_top);
        }
        // An empty folder makes sure that the file read back was written by this case, since all
        // cases use the same name.
        std::filesystem::remove_all(m_dir + "/plugins");
        const size_t boxes = driver.ShownBoxes().size();
        ExportPlugin(Fill({{kExportNameId, "Bass Line"}, {kVstPluginIdId, "Bl01"}, {kExportVendorId, "Vorlan"},
                           {kExportVersionId, "3beta"}}));
        EXPECT_EQ(BoxTexts(boxes), Written("plug-in", m_dir + "/plugins/Bass Line.so"));
        bool zipped = false;
        const Bytes stream = PlainStream(EntryOf(m_dir + "/plugins/Bass Line.so", kPluginEntryName), zipped);
        ASSERT_FALSE(stream.empty());
        StreamReader read(stream);
        // A module without a preset manager, marked -1 in the table, has 0 programs in the header.
        EXPECT_EQ(read.Get<uint16_t>(), c.programs < 0 ? 0 : c.programs);
        EXPECT_EQ(read.Get<uint16_t>(), c.parameters);
        EXPECT_EQ(read.String(), "Bl01");
        // A linked Plugin Info decides before the layout: the third case has the instrument layout
        // but Type 0 and gives 0, the fourth has no such layout but Type 1 and gives 1. Unlinked,
        // the layout decides.
        EXPECT_EQ(read.Get<BYTE>(), c.instrument);
        EXPECT_EQ(read.Get<float>(), 8.0f);
        EXPECT_EQ(read.Get<float>(), 6.0f);
        EXPECT_EQ(read.String(), "Bass Line");
        EXPECT_EQ(read.String(), "Vorlan");
        EXPECT_EQ(read.Get<int32_t>(), 3) << "the version's leading integer";
        EXPECT_EQ(read.Get<BYTE>(), 0);
        EXPECT_EQ(read.Get<uint16_t>(), 14);
        EXPECT_EQ(read.Get<uint16_t>(), 12);
        EXPECT_EQ(read.Get<uint16_t>(), 2026);
        EXPECT_EQ(read.Get<uint16_t>(), 94);
        EXPECT_EQ(read.Get<uint32_t>(), 0u);
        EXPECT_EQ(read.Rest(), module);
    }
}

TEST_F(ExportTest, CompressionZipsTheStreamAndBothFormsReadBackToTheSameModule)
{
    const Bytes module = TopBytes();
    // A long about text gives the zip something to squeeze.
    const std::string about(3000, 'a');
    std::vector<Bytes> streams;
    for (bool compression : {true, false}) {
        SCOPED_TRACE(compression ? "on" : "off");
        GetAppSettings().m_bFileCompression = compression;
        const std::string name = compression ? "Zipped" : "Plain";
        // The pointers of both texts go into the list, so name and about text are kept in
        // variables that outlive the export.
        ExportExe(Fill({{kExportNameId, name.c_str()}, {kExeAboutTextId, about.c_str()}}));
        CPackageReader reader;
        // The files returned by the reader belong to the caller, which is why the test deletes the
        // one it gets.
        const std::vector<CFile*> files = reader.Open(CString((Out() + "/" + name).c_str()));
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(CSchematicArchive::IsZipArchive(files[0], true), compression);
        delete files[0];
        const Bytes entry = EntryOf(Out() + "/" + name, kExeEntryName);
        bool zipped = false;
        streams.push_back(PlainStream(entry, zipped));
        EXPECT_EQ(zipped, compression);
        if (compression) {
            EXPECT_LT(entry.size(), streams.back().size());
        }
        const Bytes& stream = streams.back();
        ASSERT_GT(stream.size(), module.size());
        // The module's record is the end of the stream in both forms, so it is compared from the
        // back, without reading the header before it.
        EXPECT_TRUE(std::equal(module.begin(), module.end(), stream.end() - long(module.size())));
    }
    // The two differ only in the name.
    ASSERT_EQ(streams[0].size(), streams[1].size() + 1);
}

// ===========================================================================
// Names

TEST_F(ExportTest, FileNamesLoseTheCharactersAFileNameCannotKeep)
{
    const struct {
        const char* name;
        const char* stripped;
        bool usable;
    } cases[] = {
        {"My:Synth?", "MySynth", true},
        {"a/b\\c*d\"e<f>g|h", "abcdefgh", true},
        {"..\\..\\evil", "....evil", true},
        {"Plain Name 2", "Plain Name 2", true},
        {"???", "", false},
        {".", ".", false},
        {"..", "..", false},
        {"...", "...", true},
    };
    // Stripping takes out characters but leaves dots, so a path such as "..\..\evil" becomes the
    // plain name "....evil". "." and ".." survive the stripping and are refused afterwards,
    // because they name folders; three dots are an ordinary name.
    for (const auto& c : cases) {
        EXPECT_EQ(pf::StripFileName(c.name), c.stripped) << c.name;
        EXPECT_EQ(pf::IsUsableFileName(c.stripped), c.usable) << c.name;
    }

    ExportExe(Fill({{kExportNameId, "My:Synth?"}}));
    ExportPlugin(Fill({{kExportNameId, "My:Synth?"}}));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Written("application", Out() + "/MySynth")[0],
                              Written("plug-in", m_dir + "/plugins/MySynth.so")[0]}));
    EXPECT_EQ(FolderNames(Out()), std::vector<std::string>{"MySynth"});
    EXPECT_EQ(FolderNames(m_dir + "/plugins"), std::vector<std::string>{"MySynth.so"});
    bool zipped = false;
    StreamReader exe(PlainStream(EntryOf(Out() + "/MySynth", kExeEntryName), zipped));
    // Two integers and two floats stand before the name, each of four bytes, so four reads of that
    // size skip them.
    for (int i = 0; i < 4; ++i)
        exe.Get<int32_t>();
    EXPECT_EQ(exe.String(), "My:Synth?") << "the header keeps the name as typed";
    StreamReader plugin(PlainStream(EntryOf(m_dir + "/plugins/MySynth.so", kPluginEntryName), zipped));
    // One read of four bytes skips the two counts of two bytes each; the eight bytes read further
    // down skip the two zoom floats.
    plugin.Get<uint32_t>();
    plugin.String();
    plugin.Get<BYTE>();
    plugin.Get<uint64_t>();
    EXPECT_EQ(plugin.String(), "My:Synth?");
}

TEST_F(ExportTest, ANameThatNamesNoFileIsRefusedWithAMessage)
{
    // Launching is switched on so that the empty launch list at the end means something. With the
    // setting off nothing would be launched in any case.
    GetAppSettings().m_bLaunchExeOnCompletion = true;
    const std::string refused = "cannot be used as a file name.\nPlease choose a name with letters or digits.";
    const struct {
        const char* name;
        bool plugin;
        std::string message;
    } cases[] = {
        {"???", false, "\"???\" " + refused},
        {".", false, "\".\" " + refused},
        {"..", true, "\"..\" " + refused},
        {"", false, "Please give the application a name."},
        {"", true, "Please give the plug-in a name."},
    };
    size_t boxes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.plugin)
            ExportPlugin(Fill({{kExportNameId, c.name}}));
        else
            ExportExe(Fill({{kExportNameId, c.name}}));
        // One more box for each case: a refused name gives a single message, and the count goes on
        // through the loop.
        ASSERT_EQ(driver.ShownBoxes().size(), ++boxes);
        EXPECT_EQ(driver.ShownBoxes().back().text, c.message);
        EXPECT_EQ(FolderNames(Out()), std::vector<std::string>());
        EXPECT_EQ(FolderNames(m_dir + "/plugins"), std::vector<std::string>());
    }
    EXPECT_TRUE(g_launched.empty());
    EXPECT_EQ(m_engine->m_pLastExportedModule, nullptr) << "nothing was exported";
}

TEST_F(ExportTest, ASecondExportProposesTheFirstExportsName)
{
    ExportExe(Fill({{kExportNameId, "First Name"}}));
    ASSERT_EQ(m_engine->m_pLastExportedModule, m_top);
    // Despite its name the member holds the name as it was typed, without a folder.
    EXPECT_EQ(m_engine->m_lastExportPath, "First Name");
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        // The caption is changed between the exports. If the dialog proposed the caption, it would
        // now show "Renamed".
        m_top->m_caption = "Renamed";
    }
    CString proposed;
    ExportExe([&](CDialog& dialog) {
        proposed = Text(dialog, kExportNameId);
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(proposed, "First Name");
    // The name was remembered from an application export and is proposed for the plug-in as well,
    // so it belongs to the module and not to the kind of product.
    ExportPlugin([&](CDialog& dialog) {
        proposed = Text(dialog, kExportNameId);
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(proposed, "First Name");

    // Another module proposes its caption.
    CInstCustom* other = nullptr;
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        other = new CInstCustom(m_engine.get(), m_top, GetSymbol(1), 30, 20);
        m_top->AddContentInst(other);
        other->m_caption = "Other";
    }
    ExportExe([&](CDialog& dialog) {
        proposed = Text(dialog, kExportNameId);
        Press(dialog, IDCANCEL);
    }, other);
    EXPECT_EQ(proposed, "Other");
    EXPECT_EQ(FolderNames(Out()), std::vector<std::string>{"First Name"}) << "cancelled dialogs write nothing";
    EXPECT_EQ(BoxTexts(), Written("application", Out() + "/First Name")) << "the first export's alone";
}

// ===========================================================================
// The module's own defaults

TEST_F(ExportTest, APluginInfoFolderServesOnlyTheExportThatTookIt)
{
    const std::string before = m_dir + "/plugins", fromInfo = m_dir + "/info", typed = m_dir + "/typed";
    for (const std::string& folder : {before, fromInfo, typed})
        std::filesystem::create_directories(folder);
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        // The inputs used here are 1 for the name, 2 for the vendor, 3 for the version, 4 for the
        // folder and 5 for the id. Input 0, the type, is left unlinked.
        CInstBase* info = Add(*m_top, kVstPluginInfo, 50, 50);
        StringInto(*m_top, info, 1, "Info Name");
        StringInto(*m_top, info, 2, "Info Vendor");
        IntInto(*m_top, info, 3, 12);
        StringInto(*m_top, info, 4, fromInfo.c_str());
        StringInto(*m_top, info, 5, "Inf0");
    }
    const struct {
        const char* name;
        const char* folderTyped; // null: as the Plugin Info gave it
        std::string written;
        std::string settingAfter;
    } cases[] = {
        {"the Plugin Info's folder", nullptr, fromInfo, before},
        {"another folder typed", typed.c_str(), typed, typed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting is put back for each case, since the case with a typed folder changes it.
        GetAppSettings().m_pluginsFolder = before.c_str();
        ExportPlugin([&](CDialog& dialog) {
            EXPECT_EQ(Text(dialog, kExportNameId), "Info Name");
            EXPECT_EQ(Text(dialog, kExportVendorId), "Info Vendor");
            EXPECT_EQ(Text(dialog, kExportVersionId), "12");
            EXPECT_EQ(Text(dialog, kVstPluginIdId), "Inf0");
            EXPECT_EQ(Text(dialog, kExportFolderId), CString(fromInfo.c_str()));
            if (c.folderTyped)
                dialog.SetDlgItemText(kExportFolderId, c.folderTyped);
            Press(dialog, IDOK);
        });
        EXPECT_EQ(FolderNames(c.written), std::vector<std::string>{"Info Name.so"});
        // A folder that came from the module and was left alone is not stored, so other modules
        // keep the user's own folder. A folder typed over it is the user's choice and becomes the
        // new setting.
        EXPECT_EQ(GetAppSettings().m_pluginsFolder, CString(c.settingAfter.c_str()));
    }
}

// ===========================================================================
// Cancel and failures

TEST_F(ExportTest, CancelInTheProgressDialogWritesNothing)
{
    GetAppSettings().m_bLaunchExeOnCompletion = true;
    CancelAtStep::driver = &driver;
    // The cancel comes in an early step of the save, when the module's record has been begun but
    // no product stands in the folder. The pump installed here is replaced again in TearDown.
    CancelAtStep::step = 2;
    pf::SetProgressMessagePump(&CancelAtStep::Pump);
    for (bool plugin : {false, true}) {
        SCOPED_TRACE(plugin ? "plug-in" : "application");
        if (plugin)
            ExportPlugin(Fill({{kExportNameId, "Cancelled"}}));
        else
            ExportExe(Fill({{kExportNameId, "Cancelled"}}));
        // The pass has to sign off from the engine also when it was cancelled; otherwise the
        // engine would keep a pointer to an object that no longer exists.
        EXPECT_EQ(m_engine->GetLoadProgress(), nullptr);
    }
    EXPECT_EQ(FolderNames(Out()), std::vector<std::string>());
    EXPECT_EQ(FolderNames(m_dir + "/plugins"), std::vector<std::string>());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>());
    EXPECT_TRUE(g_launched.empty());
    EXPECT_EQ(m_engine->m_bExporting, 0);
}

// What an export the system refused says, naming the product, its folder
// and the system's reason.
std::string RefusedText(bool plugin, const std::string& folder, const std::string& reason)
{
    // The messages call the application "exe". The product's name is fixed in the text, so a
    // caller has to export under a name that strips to MySynth.
    const std::string kind = plugin ? "plug-in" : "exe";
    return "Patchforge could not write the MySynth " + kind + " file in the folder " + folder + ": " + reason +
           ".\n\nAny earlier " + kind + " file of that name is kept as it was.";
}

TEST_F(ExportTest, ATargetThatCannotBeWrittenLeavesNoPartialFile)
{
    GetAppSettings().m_bLaunchExeOnCompletion = true;
    for (bool plugin : {false, true}) {
        const std::string folder = plugin ? m_dir + "/plugins" : Out();
        const std::string target = folder + (plugin ? "/MySynth.so" : "/MySynth");
        const auto exportNow = [&] {
            if (plugin)
                ExportPlugin(Fill({{kExportNameId, "My:Synth?"}}));
            else
                ExportExe(Fill({{kExportNameId, "My:Synth?"}}));
        };
        {
            SCOPED_TRACE(std::string(plugin ? "plug-in" : "application") + " into a read-only folder");
            std::filesystem::create_directories(folder);
            ::chmod(folder.c_str(), 0555);
            {
                // The capabilities are lowered for the export alone. The folder is made writable
                // again before the checks, so that the following part can create its own folder
                // there.
                HonourFilePermissions honour;
                exportNow();
            }
            ::chmod(folder.c_str(), 0755);
            ASSERT_FALSE(driver.ShownBoxes().empty());
            EXPECT_EQ(driver.ShownBoxes().back().text, RefusedText(plugin, folder, "Permission denied"));
            EXPECT_EQ(driver.ShownBoxes().back().type & MB_ICONMASK, MB_ICONEXCLAMATION);
            // A read-only folder has to stay empty, without even a temporary.
            EXPECT_EQ(FolderNames(folder), std::vector<std::string>());
        }
        {
            SCOPED_TRACE(std::string(plugin ? "plug-in" : "application") + " where a folder stands");
            // A folder with something in it stands at the product's name, so the finished file
            // cannot take that name. The export has to fail without removing the folder or what it
            // holds.
            std::filesystem::create_directories(target + "/inside");
            const size_t before = driver.ShownBoxes().size();
            exportNow();
            ASSERT_EQ(driver.ShownBoxes().size(), before + 1);
            EXPECT_EQ(driver.ShownBoxes().back().text, RefusedText(plugin, folder, "Is a directory"));
            EXPECT_EQ(FolderNames(folder), std::vector<std::string>{plugin ? "MySynth.so" : "MySynth"});
            EXPECT_TRUE(std::filesystem::is_directory(target + "/inside"));
        }
    }
    EXPECT_TRUE(g_launched.empty());
}

// What an export onto a full disk says, naming the product and its folder.
std::string NoRoomText(bool plugin, const std::string& folder)
{
    const std::string kind = plugin ? "plug-in" : "exe";
    return "Patchforge could not write the MySynth " + kind + " file: the disk holding the folder " + folder +
           " has no room left for it.\n\nAny earlier " + kind +
           " file of that name is kept as it was. Make room on the disk and try again.";
}

// Every later write of the file fails as on a full disk (ENOSPC): its
// descriptor becomes one of /dev/full. The file stays under its name.
void FillTheDisk(CFile& file)
{
    // /dev/full accepts being opened and answers writes with ENOSPC. An assertion that fails here
    // ends this function only, not the test that called it.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0) << std::strerror(errno);
    // dup3 puts /dev/full under the descriptor number the file object already uses, so the object
    // keeps working with its number and notices nothing until a write fails. The close-on-exec
    // flag has to be given again because a duplicate does not inherit it.
    EXPECT_EQ(::dup3(full, file.m_hFile, O_CLOEXEC), file.m_hFile);
    ::close(full);
}

// An export that meets a full disk, in whichever step of its writing, says
// so; the earlier export stays as it was and the new one's temporary goes.
TEST_F(ExportTest, AnExportOntoAFullDiskSaysSoAndKeepsTheEarlierExport)
{
    const struct {
        const char* step;
        std::function<int(CPackageWriter&, const CString&, CFile&)> append;
    } steps[] = {
        {"the run-time file's copy",
         [](CPackageWriter& writer, const CString& host, CFile& target) {
             // The disk is full before the first byte, so the failure falls into the copying of
             // the run-time file.
             FillTheDisk(target);
             return writer.AppendToCopy(host, target);
         }},
        {"the package",
         [](CPackageWriter& writer, const CString& host, CFile& target) {
             // The run-time file is written in full first and the disk fills up only then, so the
             // failure falls into the package's entries. By this time the temporary already holds
             // a large part of a product.
             const Bytes runtime = pf_test::ReadFileBytes(host.GetString());
             target.Write(runtime.data(), UINT(runtime.size()));
             FillTheDisk(target);
             return writer.WriteEntries(target);
         }},
    };
    GetAppSettings().m_bLaunchExeOnCompletion = true;
    for (bool plugin : {false, true}) {
        const std::string folder = plugin ? m_dir + "/plugins" : Out();
        const std::string product = plugin ? "MySynth.so" : "MySynth";
        const auto exportNow = [&] {
            if (plugin)
                ExportPlugin(Fill({{kExportNameId, "MySynth"}}));
            else
                ExportExe(Fill({{kExportNameId, "MySynth"}}));
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(std::string(plugin ? "plug-in, " : "application, ") + step.step);
            pf::ExportHooks hooks = TestHooks();
            // The first export uses the ordinary hooks and leaves a good product. Only then is the
            // failing step put in, so that there is an earlier export to be kept.
            pf::SetExportHooks(hooks);
            exportNow();
            const Bytes earlier = pf_test::ReadFileBytes(folder + "/" + product);
            ASSERT_FALSE(earlier.empty());

            hooks.appendPackage = step.append;
            pf::SetExportHooks(hooks);
            // The good export above has been launched, so the list is emptied before the failing
            // one.
            g_launched.clear();
            const size_t before = driver.ShownBoxes().size();
            exportNow();
            EXPECT_EQ(BoxTexts(before), std::vector<std::string>{NoRoomText(plugin, folder)});
            EXPECT_EQ(driver.ShownBoxes().back().type & MB_ICONMASK, MB_ICONEXCLAMATION);
            EXPECT_EQ(FolderNames(folder), std::vector<std::string>{product}) << "the temporary is removed";
            EXPECT_EQ(pf_test::ReadFileBytes(folder + "/" + product), earlier);
            EXPECT_TRUE(g_launched.empty());
        }
    }
}

// The box texts of an export run in a child process whose files may grow
// to `limit` bytes at most, with SIGXFSZ ignored as the program ignores it
// (in a child, since the limit and the signal are the process's); the
// texts come back through a pipe, which the limit does not reach.
std::vector<std::string> BoxTextsUnderFileSizeLimit(const std::function<void()>& exportNow,
                                                    const std::function<std::vector<std::string>()>& texts,
                                                    rlim_t limit)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return {"no pipe: " + std::string(std::strerror(errno))};
    // Not held across the fork: the child's thread is another than the one
    // a held recursive mutex names, and would wait for it for ever.
    const pf::GraphMutexReleaseScope released;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        // The soft and the hard limit are both set, which keeps the child from raising the limit
        // again. The parent's limits are not touched.
        const rlimit fileSize{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
        exportNow();
        // The texts are joined with a zero byte after each, since they contain line breaks
        // themselves. The child then leaves through _exit, so it does not run the test program's
        // own exit work a second time.
        std::string out;
        for (const std::string& text : texts())
            out.append(text).push_back('\0');
        ::_exit(pf::WriteAll(pipe[1], out.data(), out.size()) ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string in;
    char piece[4096];
    // The parent has closed its own writing end, so read gives 0 once the child is gone; with that
    // end open it would wait for ever. A read interrupted by a signal is repeated and other errors
    // end the loop.
    for (ssize_t got; (got = ::read(pipe[0], piece, sizeof piece)) != 0;)
        if (got > 0)
            in.append(piece, size_t(got));
        else if (errno != EINTR)
            break;
    ::close(pipe[0]);
    int status = 0;
    // A failed fork is checked first, because waitpid with -1 would wait for any child. After that
    // a child that was killed or that could not write its texts is reported as a text, which then
    // fails the caller's comparison.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {"the child failed: status " + std::to_string(status)};
    std::vector<std::string> shown;
    // Cuts the text at the zero bytes: "a", zero, "b", zero gives the two texts a and b. Two boxes
    // shown without a text in between would still be counted as two.
    for (size_t at = 0, end; (end = in.find('\0', at)) != std::string::npos; at = end + 1)
        shown.push_back(in.substr(at, end - at));
    return shown;
}

// An export that the system refuses for a reason of its own, not a full
// disk or a file in use, names that reason and the folder: a folder the
// user may not write (also as root, whose override of the permission bits
// the export's thread gives up), and a product past the file-size limit
// (ulimit -f). The earlier export stays as it was, the new one's temporary
// goes, nothing is launched.
TEST_F(ExportTest, AnExportTheSystemRefusesNamesItsReasonAndFolderAndKeepsTheEarlierExport)
{
    const rlim_t limit = 64 * 1024;
    // Both run-time files have to be larger than the limit of 65536 bytes, since otherwise the
    // copy might fit and the export would not run into the limit.
    ASSERT_GT(pf_test::ReadFileBytes(s_install + "/" + kExeRuntimeFileName).size(), limit);
    ASSERT_GT(pf_test::ReadFileBytes(s_install + "/" + kPluginRuntimeFileName).size(), limit);
    GetAppSettings().m_bLaunchExeOnCompletion = true;
    for (bool plugin : {false, true}) {
        const std::string folder = plugin ? m_dir + "/plugins" : Out();
        const std::string product = plugin ? "MySynth.so" : "MySynth";
        const auto exportNow = [this, plugin] {
            if (plugin)
                ExportPlugin(Fill({{kExportNameId, "MySynth"}}));
            else
                ExportExe(Fill({{kExportNameId, "MySynth"}}));
        };
        const struct {
            const char* cause;
            const char* reason;
            std::function<std::vector<std::string>(size_t before)> exportRefused;
        } causes[] = {
            {"a folder the user may not write", "Permission denied",
             [&](size_t before) {
                 ::chmod(folder.c_str(), 0555);
                 {
                     HonourFilePermissions honour;
                     exportNow();
                 }
                 ::chmod(folder.c_str(), 0755);
                 return BoxTexts(before);
             }},
            {"the file-size limit", "File too large",
             [&](size_t before) {
                 // Both functions run in the child: the export and then the reading of the boxes
                 // it showed. The child starts with the parent's record, so `before` cuts off the
                 // earlier boxes there too.
                 return BoxTextsUnderFileSizeLimit(exportNow, [&] { return BoxTexts(before); }, limit);
             }},
        };
        for (const auto& cause : causes) {
            SCOPED_TRACE(std::string(plugin ? "plug-in, " : "application, ") + cause.cause);
            g_launched.clear();
            // The export that succeeds comes first and gives the bytes that have to be found
            // unchanged after the refused one.
            exportNow();
            const Bytes earlier = pf_test::ReadFileBytes(folder + "/" + product);
            ASSERT_FALSE(earlier.empty());
            g_launched.clear();
            // The number of boxes is taken before the refused export starts, so the comparison
            // covers that export's messages and no others.
            EXPECT_EQ(cause.exportRefused(driver.ShownBoxes().size()),
                      std::vector<std::string>{RefusedText(plugin, folder, cause.reason)});
            EXPECT_EQ(FolderNames(folder), std::vector<std::string>{product}) << "the temporary is removed";
            EXPECT_EQ(pf_test::ReadFileBytes(folder + "/" + product), earlier);
            EXPECT_TRUE(g_launched.empty());
        }
    }
}

TEST_F(ExportTest, AProductIsOnTheDiskBeforeItTakesItsNameAndItsNameAfter)
{
    GetAppSettings().m_bLaunchExeOnCompletion = false;
    for (bool plugin : {false, true}) {
        SCOPED_TRACE(plugin ? "plug-in" : "application");
        const std::string folder = plugin ? m_dir + "/plugins" : Out();
        // The folder has to exist before the recorder is set on it, and the recorder before the
        // export begins, so that it sees the writing of the temporary from the start.
        std::filesystem::create_directories(folder);
        const pf_test::SyncRecorder recorder(folder);
        if (plugin)
            ExportPlugin(Fill({{kExportNameId, "MySynth"}}));
        else
            ExportExe(Fill({{kExportNameId, "MySynth"}}));
        EXPECT_EQ(recorder.DurabilityOf(folder + (plugin ? "/MySynth.so" : "/MySynth")), "");
    }
}

TEST_F(ExportTest, EveryResultIsToldAndOnlySuccessLaunches)
{
    const std::string written = Written("application", Out() + "/MySynth")[0];
    const std::string noRoom = NoRoomText(false, Out());
    const struct {
        int code;
        bool launch;
        const char* message;
    } cases[] = {
        {kPackageSuccess, true, written.c_str()},
        {kPackageSuccess, false, written.c_str()},
        {kPackageCannotOpen, true, "Patchforge could not write the MySynth exe file (error 1000)."},
        {kPackageCannotWrite, true, "Patchforge could not write the MySynth exe file (error 1005)."},
        {kPackageReopenFailed, true, "Patchforge could not write the MySynth exe file (error 1006)."},
        {kPackageNoRoom, true, noRoom.c_str()},
        {kPackageCopyFailed, true,
         "Patchforge can't overwrite the MySynth exe file because\nit is being used by another application.\n\n"
         "If you have the executable open then\nplease close the it and try again"},
        {kPackageNothingToDo, true, "NOTHING_TO_DO"},
        {kPackageInvalidSignature, true, "INVALID_SIG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The folder is cleared for each code, as a product left by a success would look like a
        // partial file of the next failure.
        std::filesystem::remove_all(Out());
        GetAppSettings().m_bLaunchExeOnCompletion = c.launch;
        pf::ExportHooks hooks = TestHooks();
        // The step that would fill the product is replaced by one that writes nothing and returns
        // the code. With the success code a file still appears, because the exporter itself makes
        // the temporary and gives it its name.
        hooks.appendPackage = [code = c.code](CPackageWriter&, const CString&, CFile&) { return code; };
        pf::SetExportHooks(hooks);
        g_launched.clear();
        const size_t before = driver.ShownBoxes().size();
        ExportExe(Fill({{kExportNameId, "MySynth"}}));
        ASSERT_EQ(driver.ShownBoxes().size(), before + 1) << "one message";
        EXPECT_EQ(driver.ShownBoxes().back().text, c.message);
        if (c.code != kPackageSuccess) {
            EXPECT_EQ(FolderNames(Out()), std::vector<std::string>()) << "no partial file";
        } else {
            EXPECT_EQ(FolderNames(Out()), std::vector<std::string>{"MySynth"});
        }
        // A launch is expected only for a success with the setting on, and its argument list is
        // the product's path alone.
        const std::vector<std::vector<std::string>> launched =
            c.code == kPackageSuccess && c.launch ? std::vector<std::vector<std::string>>{{Out() + "/MySynth"}}
                                                  : std::vector<std::vector<std::string>>{};
        EXPECT_EQ(g_launched, launched);
    }
}

TEST_F(ExportTest, WithoutItsRunTimeFileNothingIsWritten)
{
    const std::string bare = pf_test::ScratchDir("export-bare-install");
    // The folder gets an icon but no run-time files, so the missing icon cannot be the reason for
    // the messages. The next SetUp puts the complete install folder back.
    pf_test::WriteIconFile(bare + "/PFicon.ico", {{16, 0xFFF08020}});
    pf_test::SetInstallFolder(bare);
    ExportExe(Fill({{kExportNameId, "MySynth"}}));
    ExportPlugin(Fill({{kExportNameId, "MySynth"}}));
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{
                  "The run-time file " + bare + "/patchforge-runtime could not be found.\nTry re-installing the software",
                  "The run-time file " + bare +
                      "/patchforge-plugin.so could not be found.\nTry re-installing the software"}));
    EXPECT_EQ(FolderNames(Out()), std::vector<std::string>());
    EXPECT_EQ(FolderNames(m_dir + "/plugins"), std::vector<std::string>());
}

// ===========================================================================
// Packing

TEST_F(ExportTest, ThePackerWorksOnAPrivateCopyAndAFailureLeavesTheApplicationUnpacked)
{
    const Bytes runtime = pf_test::ReadFileBytes(s_install + "/patchforge-runtime");
    ASSERT_FALSE(runtime.empty());
    const std::string log = m_dir + "/upx.log";
    // A packer that says how it was called and marks the file it was given.
    const auto writePacker = [&](const std::string& path, int status, const std::string& mark) {
        // The script writes its own path and its arguments to the log, one on each line, then the
        // mode of the folder holding the file, and appends the mark to the file. It sets its own
        // PATH because the test's PATH leads to the folder with the fake packer only.
        pf_test::WriteFileText(path, "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s\\n' \"$0\" \"$@\" > '" + log +
                                         "'\nstat -c %a \"$(dirname \"$1\")\" >> '" + log + "'\nprintf '" + mark +
                                         "' >> \"$1\"\nexit " + std::to_string(status) + "\n");
        ::chmod(path.c_str(), 0755);
    };
    const struct {
        const char* name;
        int pathPacker;    // its exit status; -1: none on PATH
        int installPacker; // the same in the install folder
        const char* mark;  // what the target holds after the run-time file
        int logLines;
    } cases[] = {
        {"no packer", -1, -1, "", 0},
        {"a packer on PATH exiting 0", 0, -1, "PACKED", 0},
        {"a packer on PATH exiting 1", 1, -1, "", 1},
        {"the install folder's packer before PATH's", 0, 0, "INSTALL", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Out());
        // Log and packer of the previous case are removed, so that a packer found now was put
        // there by this case.
        std::filesystem::remove(log);
        std::filesystem::remove(m_bin + "/upx");
        if (c.pathPacker >= 0)
            writePacker(m_bin + "/upx", c.pathPacker, "PACKED");
        if (c.installPacker >= 0)
            writePacker(s_install + "/upx", c.installPacker, "INSTALL");
        // The listing is taken with the packer already in place. What is compared after the export
        // is thus the effect of the export, and the packer is removed afterwards because the
        // folder is shared.
        const std::vector<std::string> installBefore = FolderNames(s_install);

        const size_t boxes = driver.ShownBoxes().size();
        testing::internal::CaptureStderr();
        ExportExe(Fill({{kExportNameId, "Packed"}}));
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(FolderNames(s_install), installBefore) << "the install folder is left as it was";
        std::filesystem::remove(s_install + "/upx");

        EXPECT_EQ(BoxTexts(boxes), Written("application", Out() + "/Packed"));
        // The message service is silent in these tests, so the lines counted here were written by
        // the export itself. A packer that fails costs one line and no message box.
        int lines = 0;
        // The export's lines, which begin with the program's name.
        for (size_t at = errors.find("patchforge: "); at != std::string::npos;
             at = errors.find("patchforge: ", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.logLines) << errors;
        if (c.logLines) {
            EXPECT_NE(errors.find("upx ended with status 1: the application is written unpacked\n"),
                      std::string::npos)
                << errors;
        }

        const Bytes target = pf_test::ReadFileBytes(Out() + "/Packed");
        const std::string mark = c.mark;
        // The target has to be larger than the run-time file and the mark together, because the
        // package follows them.
        ASSERT_GT(target.size(), runtime.size() + mark.size());
        EXPECT_TRUE(std::equal(runtime.begin(), runtime.end(), target.begin()));
        EXPECT_EQ(std::string(target.begin() + long(runtime.size()), target.begin() + long(runtime.size() + mark.size())),
                  mark);
        EXPECT_EQ(FolderNames(m_tmp), std::vector<std::string>()) << "the work copy's folder is gone";
        CPackageReader reader;
        const std::vector<CFile*> files = reader.Open(CString((Out() + "/Packed").c_str()));
        EXPECT_EQ(files.size(), 1u) << "the package reads back after the packer's change";
        for (CFile* file : files)
            delete file;

        if (c.pathPacker < 0)
            continue;
        // argv [upx, <work copy>], the copy in a private folder of TMPDIR.
        std::istringstream called(pf_test::ReadFileText(log));
        std::string program, workCopy, mode;
        std::getline(called, program);
        std::getline(called, workCopy);
        std::getline(called, mode);
        // When both folders hold a packer, the one in the install folder is expected to have been
        // called.
        const std::string expectedProgram = (c.installPacker >= 0 ? s_install : m_bin) + "/upx";
        EXPECT_EQ(program, expectedProgram);
        // rfind with position 0 tests whether the text begins with the prefix; the part after it
        // is chosen by the exporter and not known here. The mode 700 read from the log shows that
        // other users cannot enter the folder.
        EXPECT_EQ(workCopy.rfind(m_tmp + "/patchforge-export-", 0), 0u) << workCopy;
        EXPECT_EQ(std::filesystem::path(workCopy).filename(), "patchforge-runtime");
        EXPECT_EQ(mode, "700");
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(workCopy).parent_path()));
    }
}

// PATH's empty and relative elements name the working folder: a packer
// found there would be whatever that folder holds, so none of them is run.
TEST_F(ExportTest, ThePackerIsLookedUpInAbsolutePathFoldersOnly)
{
    const Bytes runtime = pf_test::ReadFileBytes(s_install + "/patchforge-runtime");
    const std::string log = m_dir + "/upx.log";
    // With m_dir as the working folder, the empty element and "." of the PATH below lead to the
    // first packer and "bin" leads to the second. Either of them would leave the log behind if it
    // ran.
    for (const std::string& packer : {m_dir + "/upx", m_bin + "/upx"}) {
        pf_test::WriteFileText(packer, "#!/bin/sh\necho \"$0\" >> '" + log + "'\n");
        ::chmod(packer.c_str(), 0755);
    }
    // With a null buffer getcwd allocates the memory itself, and it is freed after use. The
    // working folder belongs to the whole process, so it is changed back before the results are
    // checked.
    char* before = ::getcwd(nullptr, 0);
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(::chdir(m_dir.c_str()), 0);
    {
        // A second scope over the fixture's environment: at the end of the block PATH is again the
        // one SetUp gave.
        pf_test::ScopedEnvironment path({{"PATH", ":bin:."}});
        ExportExe(Fill({{kExportNameId, "Plain"}}));
    }
    EXPECT_EQ(::chdir(before), 0);
    std::free(before);
    EXPECT_FALSE(std::filesystem::exists(log)) << pf_test::ReadFileText(log);
    EXPECT_EQ(BoxTexts(), Written("application", Out() + "/Plain"));
    const Bytes target = pf_test::ReadFileBytes(Out() + "/Plain");
    ASSERT_GT(target.size(), runtime.size());
    EXPECT_TRUE(std::equal(runtime.begin(), runtime.end(), target.begin())) << "written unpacked";
}

// Whether the process has ended: gone, or a zombie nobody has reaped yet
// (what the packer started is reaped by whoever inherits it).
bool HasEnded(pid_t pid)
{
    const std::string stat = pf_test::ReadFileText("/proc/" + std::to_string(pid) + "/stat");
    // The line reads like "123 (sleep) Z 1". The program's name in the brackets may itself contain
    // a bracket, so the last one is looked for and the state letter follows it. For a process that
    // is gone the text is empty and no bracket is found.
    const size_t name = stat.rfind(')');
    return name == std::string::npos || stat.compare(name, 4, ") Z ") == 0;
}

// The run's stop while the packer runs ends the packer and what it started,
// one that shrugs SIGTERM off included, and the log says one thing: that
// nothing was written.
TEST_F(ExportTest, AStopWhileThePackerRunsEndsItsWholeProcessGroupAndSaysSoOnce)
{
    // A packer that starts two programs and waits for them: one that ends at
    // SIGTERM and one that ignores it. It says their process ids once both
    // run.
    const std::string ids = m_dir + "/started";
    pf_test::WriteFileText(m_bin + "/upx",
        "#!/bin/sh\nPATH=/usr/bin:/bin\nsleep 600 &\nplain=$!\n(trap '' TERM; exec sleep 600) &\n"
        "echo \"$plain $!\" > '"
            + ids + ".new' && mv '" + ids + ".new' '" + ids + "'\nwait\n");
    ::chmod((m_bin + "/upx").c_str(), 0755);
    // Filled by the stopper thread and read only after the join below, so it needs no lock.
    std::vector<pid_t> started;
    std::thread stopper([&] {
        // The stop is requested even when the ids do not appear within 60 seconds. Without this
        // limit a packer that failed to start its programs would keep the test waiting.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!std::filesystem::exists(ids) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::istringstream text(pf_test::ReadFileText(ids));
        for (pid_t pid = 0; text >> pid;)
            started.push_back(pid);
        pf::ui::RequestStop();
    });
    testing::internal::CaptureStderr();
    ExportExe(Fill({{kExportNameId, "Stopped"}}));
    const std::string errors = testing::internal::GetCapturedStderr();
    // The thread is joined before its results are used. The stop request would otherwise stay in
    // force for the tests that follow, so it is cleared here.
    stopper.join();
    pf::ui::test::ClearStopRequest();

    ASSERT_EQ(started.size(), 2u) << "the packer did not start its programs";
    for (const pid_t pid : started) {
        // The end of the programs may be seen a little after the export returns, so the test looks
        // repeatedly for up to 20 seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!HasEnded(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(HasEnded(pid)) << pid << " outlived the export";
        // A program that is still there would go on sleeping for ten minutes after the failed
        // test, so it is ended here.
        if (!HasEnded(pid))
            ::kill(pid, SIGKILL);
    }
    // The whole of stderr is compared, so a second line, such as the one about a failed packer,
    // would be noticed.
    EXPECT_EQ(errors, "patchforge: the run is ending: nothing was written\n");
    EXPECT_EQ(FolderNames(Out()), std::vector<std::string>());
    EXPECT_EQ(FolderNames(m_tmp), std::vector<std::string>()) << "the work copy's folder is gone";
}

// The product is written through the descriptor its temporary was made
// with: a link put at the temporary's name meanwhile is never written
// through, and the export fails without leaving a file.
TEST_F(ExportTest, TheTemporaryIsNeverWrittenThroughALinkPutAtItsName)
{
    const std::string victim = m_dir + "/victim";
    pf_test::WriteFileText(victim, "keep");
    std::string seen;
    pf::ExportHooks hooks;
    hooks.today = &Today;
    hooks.appendPackage = [&](CPackageWriter& writer, const CString& host, CFile& target) {
        char name[4096];
        // The link in /proc leads from the descriptor to the temporary's path, whose ending the
        // test cannot know. readlink writes no terminating zero, so the string is made from the
        // returned length.
        const ssize_t length =
            ::readlink(("/proc/self/fd/" + std::to_string(target.m_hFile)).c_str(), name, sizeof name);
        if (length > 0) {
            seen.assign(name, size_t(length));
            ::unlink(seen.c_str());
            // The name now leads to the victim file while the open descriptor still refers to the
            // temporary, which has lost its name. The copy below writes to the descriptor and so
            // does not reach the victim.
            EXPECT_EQ(::symlink(victim.c_str(), seen.c_str()), 0);
        }
        return writer.AppendToCopy(host, target);
    };
    pf::SetExportHooks(hooks);
    ExportExe(Fill({{kExportNameId, "Linked"}}));
    EXPECT_EQ(seen.rfind(Out() + "/.Linked.export-", 0), 0u) << seen;
    EXPECT_EQ(pf_test::ReadFileText(victim), "keep");
    // The folder has to be empty, so the link put there by the test is gone as well.
    EXPECT_EQ(FolderNames(Out()), std::vector<std::string>());
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back().rfind("Patchforge can't overwrite the Linked exe file", 0), 0u) << BoxTexts().back();
}

// A temporary that a killed export of the product left beside it (nobody
// holds it locked) is removed by the next export of that product; what only
// looks like one, another product's, another user's, and one an export
// still holds, stay.
TEST_F(ExportTest, AKilledExportsTemporaryIsRemovedByTheNextExportOfItsProduct)
{
    // A temporary's name is a dot, the product's file name, ".export-" and eight lower-case
    // hexadecimal digits. The first entry matches this in full; the others miss it by one digit,
    // by capital letters and by an added ending.
    const struct {
        const char* name; // after "." and the product's file name
        bool removed;
    } files[] = {
        {".export-0badf00d", true},
        {".export-1234567", false},  // seven digits
        {".export-ABCDEF12", false}, // not as the exporter names them
        {".export-12345678.bak", false},
    };
    const char* others[] = {".Other Synth.export-12345678", ".notes.export-0badf00d",
        ".report.export-20261217", "MySynth.export-12345678" /* not hidden */, "notes.txt"};
    const std::string victim = m_dir + "/victim";
    for (bool plugin : {false, true}) {
        SCOPED_TRACE(plugin ? "plug-in" : "application");
        const std::string folder = plugin ? m_dir + "/plugins" : Out();
        const std::string product = plugin ? "MySynth.so" : "MySynth";
        const std::string temporary = "." + product + ".export-";
        std::filesystem::remove_all(folder);
        // A folder under a matching name must stay: the ending 00000000 fits the pattern, but it
        // is no file that an export left.
        std::filesystem::create_directories(folder + "/" + temporary + "00000000");
        std::vector<std::string> kept
            = {temporary + "00000000", temporary + "00000001", temporary + "abcdef01", product};
        for (const auto& file : files) {
            pf_test::WriteFileText(folder + "/." + product + file.name, "left");
            if (!file.removed)
                kept.push_back("." + product + file.name);
        }
        for (const char* other : others) {
            pf_test::WriteFileText(folder + "/" + other, "left");
            kept.push_back(other);
        }
        // Only root can give a file to another user, so this part is left out in an ordinary run.
        // The number stands for a user other than the one running the test.
        if (::geteuid() == 0) {
            const std::string othersUsers = folder + "/" + temporary + "0000000f";
            pf_test::WriteFileText(othersUsers, "another user's");
            ASSERT_EQ(::chown(othersUsers.c_str(), 12345, 12345), 0);
            kept.push_back(temporary + "0000000f");
        }
        pf_test::WriteFileText(victim, "keep");
        // A matching name that is a link must stay too, and the file it leads to has to keep its
        // text.
        ASSERT_EQ(::symlink(victim.c_str(), (folder + "/" + temporary + "00000001").c_str()), 0);
        // An export of another process, writing now, holds its temporary.
        const std::string writing = folder + "/" + temporary + "abcdef01";
        pf_test::WriteFileText(writing, "writing");
        // A lock taken with flock belongs to the opened file and not to the process. The exporter
        // opens the temporary a second time and meets this lock, so the test can play the other
        // process without starting one.
        const int held = ::open(writing.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        if (plugin)
            ExportPlugin(Fill({{kExportNameId, "MySynth"}}));
        else
            ExportExe(Fill({{kExportNameId, "MySynth"}}));
        ::close(held);
        // The expected names are sorted to match the order in which FolderNames gives them.
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(FolderNames(folder), kept);
        EXPECT_EQ(pf_test::ReadFileText(victim), "keep");
    }
}

// A plug-in's channels are its host-facing components, not the module's
// pins: before one without host outputs is written the user is told, and
// chooses. Where no box can be answered the export goes on after a line.
TEST_F(ExportTest, APluginWithoutHostOutputsIsExportedOnlyAfterTheUserIsTold)
{
    const std::string told
        = "The plug-in Silent has no audio output: it plays nothing in a host. A plug-in's "
          "outputs are its \"Mono Out (External)\" components (and its inputs its \"VST input\" "
          "components).";
    const std::string question = told + " Export it anyway?";
    const std::string target = m_dir + "/plugins/Silent.so";
    const std::string written = Written("plug-in", target)[0];
    CInstCustom* silent = nullptr;
    CInstCustom* nested = nullptr;
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        // The module's own output pin, and host audio in only.
        silent = new CInstCustom(m_engine.get(), m_top, GetSymbol(1), 40, 2);
        m_top->AddContentInst(silent);
        // The host's input runs straight to the module's own output pin. The module thus makes
        // sound inside the program, yet a host would hear nothing from it.
        Link(*silent, Add(*silent, kVstInput, 2, 2), 0, Add(*silent, kMonoOut, 20, 2), 0);
        // The host output a module below it holds counts.
        nested = new CInstCustom(m_engine.get(), m_top, GetSymbol(1), 40, 20);
        m_top->AddContentInst(nested);
        // The host output lies two levels below the exported module's top, so a look at the direct
        // contents of `nested` alone would miss it.
        auto* inner = new CInstCustom(m_engine.get(), nested, GetSymbol(1), 10, 10);
        nested->AddContentInst(inner);
        Add(*inner, kHostMonoOut, 2, 2);
    }
    const struct {
        const char* name;
        CInstCustom* module;
        int answer; // to the box; 0: no box can be answered
        std::vector<std::string> boxes;
        bool written;
    } cases[] = {
        {"Yes", silent, IDYES, {question, written}, true},
        {"No", silent, IDNO, {question}, false},
        {"nobody to answer", silent, 0, {written}, true},
        {"a host output in a module below", nested, IDNO, {written}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_dir + "/plugins");
        // The given answer serves for the boxes that follow. It is set to 0 again after the loop,
        // so that the last case's No does not reach the application's export.
        driver.AnswerMessageBoxes(c.answer);
        const size_t boxes = driver.ShownBoxes().size();
        // The message service keeps its own record beside the driver's list of boxes. It is
        // cleared because the case without a presenter has to be checked through it.
        pf::MessageService::Instance().ClearRecord();
        testing::internal::CaptureStderr();
        {
            // Without a presenter no box can be answered; the window layer
            // made again puts its presenter back.
            std::optional<NoPresenter> gone;
            if (c.answer == 0)
                gone.emplace();
            ExportPlugin(Fill({{kExportNameId, "Silent"}}), c.module);
        }
        const std::string errors = testing::internal::GetCapturedStderr();
        std::vector<std::string> shown = BoxTexts(boxes);
        if (c.answer == 0) {
            EXPECT_EQ(shown, std::vector<std::string>());
            // Without a presenter nothing reaches the driver, so the service's record takes the
            // place of the box list. It has to hold the message of success and not the question.
            shown = pf::MessageService::Instance().Recorded();
            EXPECT_EQ(errors, "patchforge: " + told + " It is exported anyway.\n");
        } else {
            EXPECT_EQ(errors, "");
            // The module with the host output is exported without the question, so the type is
            // checked only where the question came first.
            if (!shown.empty() && shown.front() == question) {
                EXPECT_EQ(driver.ShownBoxes()[boxes].type & (MB_TYPEMASK | MB_ICONMASK),
                    MB_YESNO | MB_ICONEXCLAMATION);
            }
        }
        EXPECT_EQ(shown, c.boxes);
        EXPECT_EQ(FolderNames(m_dir + "/plugins"),
            c.written ? std::vector<std::string>{"Silent.so"} : std::vector<std::string>{});
    }
    driver.AnswerMessageBoxes(0);

    // The application plays the module's pins: it is not asked about.
    const size_t boxes = driver.ShownBoxes().size();
    ExportExe(Fill({{kExportNameId, "Silent"}}), silent);
    EXPECT_EQ(BoxTexts(boxes), Written("application", Out() + "/Silent"));
}

// The run-time files, which every export copies, name no folder of the
// machine that built them.
TEST_F(ExportTest, TheRunTimeFilesHoldNoBuildMachinePath)
{
    const std::string fixtures = pf_test::FixturesDir();
    // The root of the source tree is what remains when the known ending is cut from the fixtures
    // path. If the ending were not there, the whole path would be left and the search would find
    // less.
    const std::string source = fixtures.substr(0, fixtures.rfind("/tests/fixtures"));
    ASSERT_FALSE(source.empty());
    for (const char* name : {kExeRuntimeFileName, kPluginRuntimeFileName}) {
        SCOPED_TRACE(name);
        const Bytes bytes = pf_test::ReadFileBytes(s_install + "/" + name);
        ASSERT_FALSE(bytes.empty());
        const std::string text(bytes.begin(), bytes.end());
        // The slash keeps a neighbouring folder whose name merely begins alike from being taken
        // for the source folder. The message prints the path found up to the next zero byte.
        const size_t at = text.find(source + "/");
        EXPECT_EQ(at, std::string::npos) << text.substr(at, text.find('\0', at) - at);
    }
}

// ===========================================================================
// The icon, the product files

TEST_F(ExportTest, TheApplicationCarriesItsIconAndItsWindowShowsIt)
{
    const std::string chosen = m_dir + "/three.ico";
    pf_test::WriteIconFile(chosen, {{16, 0xFFE02020}, {32, 0xFF20C040}, {48, 0xFF2040E0}});
    pf_test::WriteFileText(m_dir + "/text.ico", "no icon");
    const Bytes three = pf_test::ReadFileBytes(chosen);
    const Bytes fallback = pf_test::ReadFileBytes(s_install + "/PFicon.ico");
    const struct {
        std::string iconPath;
        // A reference to one of the two byte vectors above, which have to outlive this table.
        const Bytes& carried;
        std::vector<UINT> sizes;
    } cases[] = {
        {chosen, three, {16, 32, 48}},
        {"", fallback, {16, 32, 48, 256}},
        {m_dir + "/text.ico", fallback, {16, 32, 48, 256}},
    };
    pf::shell::RegisterShellResources();
    InstallSchematicWindowFactory(MakeFrontPanelSchematicWnd);
    SetMidiShutdownStep([] {});
    // The loading below works on the globals of an exported application, while the test process is
    // not one. Their values are kept here and put back at the end for the tests that follow.
    const BYTE exported = g_bExportedProduct, standalone = g_bStandaloneApp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iconPath);
        GetAppSettings().m_iconPath = c.iconPath.c_str();
        std::filesystem::remove_all(Out());
        ExportExe(Fill({{kExportNameId, "Iconic"}}));
        const std::string target = Out() + "/Iconic";
        const Bytes carried = EntryOf(target, kAppIconEntryName);
        EXPECT_EQ(carried, c.carried);
        // An icon group has 6 bytes of header and 14 for each image, so three images give 48 bytes
        // and four give 62.
        EXPECT_EQ(BuildIconGroup(carried).size(), 6 + 14 * c.sizes.size());

        // The program the export made keeps the icon and shows it.
        CEXEApp app;
        app.LoadEmbeddedSchematic(CString(target.c_str()));
        EXPECT_EQ(g_appIconFile, c.carried);
        // Only the icon matters here, so the schematic's file is deleted. The pointer is cleared
        // before the document is made, which must not find a file that is gone.
        delete g_pSchematicFile;
        g_pSchematicFile = nullptr;
        {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            CEXEDoc doc;
            CShellWindows windows;
            ASSERT_TRUE(windows.Open(doc));
            std::vector<UINT> sizes;
            // The sizes are collected in the order of the window's icons, which has to be the
            // order of the images in the file.
            for (const auto& icon : windows.Frame()->GetWindowIcons())
                sizes.push_back(icon->GetWidth());
            EXPECT_EQ(sizes, c.sizes);
            windows.Close();
        }
        app.ExitInstance();
    }
    SetMidiShutdownStep(nullptr);
    InstallSchematicWindowFactory(nullptr);
    g_bExportedProduct = exported;
    g_bStandaloneApp = standalone;
}

// The application's About box says what the export dialog was given: the
// name, the version and the vendor over the about text (the default text,
// without an address, when none was typed); the keyboard starts on Close,
// so no caret blinks in the text.
TEST_F(ExportTest, TheApplicationsAboutBoxShowsWhatTheExportDialogWasGiven)
{
    // The name has to be the first entry of each list, because the path of the product is built
    // from it. The second case leaves out the vendor, and then the line with "by" is missing from
    // the expected text.
    const struct {
        Typed typed;
        const char* title;
        const char* text;
    } cases[] = {
        {{{kExportNameId, "My Synth"}, {kExportVendorId, "Vorlan"}, {kExportVersionId, "7b"},
             {kExeAboutTextId, "Made with care"}},
            "About My Synth", "My Synth version 7\r\nby Vorlan\r\n\r\nMade with care"},
        {{{kExportNameId, "Bare"}, {kExportVendorId, ""}, {kExportVersionId, "2"}, {kExeAboutTextId, ""}},
            "About Bare", "Bare version 2\r\n\r\nThis software was created using Patchforge"},
    };
    pf::shell::RegisterShellResources();
    SetMidiShutdownStep([] {});
    const BYTE exported = g_bExportedProduct, standalone = g_bStandaloneApp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // An about text is remembered in the settings by an export. Clearing it makes both cases
        // start without one.
        GetAppSettings().m_aboutText.Empty();
        ExportExe(Fill(c.typed));
        CEXEApp app;
        app.LoadEmbeddedSchematic(CString((Out() + "/" + c.typed[0].second).c_str()));
        ASSERT_NE(g_pSchematicFile, nullptr);
        {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            CEXEDoc doc;
            ASSERT_TRUE(doc.OnNewDocument());
            CString shown;
            bool closeHasTheKeyboard = false;
            // The box is answered inside ShowAboutBox, so its text and the focus have to be copied
            // out while it is open.
            driver.OnNextModalDialog([&](CDialog& box) {
                shown = Text(box, pf::shell::kAboutEditId);
                closeHasTheKeyboard = CWnd::GetFocus() == box.GetDlgItem(IDOK);
                box.EndDialog(IDOK);
            });
            ShowAboutBox();
            EXPECT_EQ(shown, CString(c.text));
            EXPECT_EQ(g_aboutTitle, CString(c.title));
            EXPECT_TRUE(closeHasTheKeyboard);
        }
        app.ExitInstance();
    }
    SetMidiShutdownStep(nullptr);
    g_bExportedProduct = exported;
    g_bStandaloneApp = standalone;
}

TEST_F(ExportTest, TheProductsAreAnExecutableProgramAndASharedObjectThatHostsLoad)
{
    ExportExe(Fill({{kExportNameId, "Product"}}));
    ExportPlugin(Fill({{kExportNameId, "Product"}}));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Written("application", Out() + "/Product")[0],
                              Written("plug-in", m_dir + "/plugins/Product.so")[0]}));
    struct stat info {};
    ASSERT_EQ(::stat((Out() + "/Product").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    const struct {
        std::string path;
        // An expected type of 0 means that the type is not checked, which is so for the
        // application. The plug-in has to be of type 3, a shared object.
        uint16_t elfType;
    } products[] = {{Out() + "/Product", 0}, {m_dir + "/plugins/Product.so", 3}};
    for (const auto& product : products) {
        const Bytes bytes = pf_test::ReadFileBytes(product.path);
        ASSERT_GT(bytes.size(), 20u) << product.path;
        // The literal is written in two parts because the E would otherwise be read as a further
        // digit of the hexadecimal escape.
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "\x7f" "ELF") << product.path;
        if (product.elfType) {
            // The file type stands at bytes 16 and 17 of the ELF header, the low byte first.
            EXPECT_EQ(bytes[16] | bytes[17] << 8, product.elfType) << "a shared object";
        }
    }
    // A host loads the library and gets the effect of the package in it.
    pf_test::TestVstOwner owner(m_dir + "/plugins/Product.so");
    EXPECT_EQ(owner.loaded, CVstPluginHost::kLoaded);
    EXPECT_TRUE(owner.host->IsLoaded());
}

// The names of an ELF file's sections; empty when it has none or is no
// 64-bit ELF file.
std::vector<std::string> SectionNames(const Bytes& file)
{
    Elf64_Ehdr header{};
    if (file.size() < sizeof header)
        return {};
    std::memcpy(&header, file.data(), sizeof header);
    const auto sectionAt = [&file, &header](size_t index) {
        Elf64_Shdr section{};
        const size_t at = header.e_shoff + index * header.e_shentsize;
        // A section header that would reach beyond the file is returned as zeros, so a wrong
        // offset leads to no read outside the bytes.
        if (at + sizeof section <= file.size())
            std::memcpy(&section, file.data() + at, sizeof section);
        return section;
    };
    // The magic number and the class are checked before the table is used. A file without sections
    // has a count of 0, so the index of the name table is not below it and the result is empty.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_shstrndx >= header.e_shnum)
        return {};
    // The section names are kept together in a section of their own. A name's place is the offset
    // of that section plus the sh_name of the section it belongs to, and it ends at a zero byte.
    const Elf64_Shdr names = sectionAt(header.e_shstrndx);
    std::vector<std::string> found;
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const size_t at = names.sh_offset + sectionAt(i).sh_name;
        if (at < file.size() && names.sh_offset + names.sh_size <= file.size())
            found.emplace_back(reinterpret_cast<const char*>(file.data() + at));
    }
    return found;
}

// Both products ship without the build's debug information: the plug-in is
// made from its run-time file as the application is, stripped.
TEST_F(ExportTest, TheProductsCarryNoDebugInformation)
{
    ExportExe(Fill({{kExportNameId, "Lean"}}));
    ExportPlugin(Fill({{kExportNameId, "Lean"}}));
    for (const std::string& product : {Out() + "/Lean", m_dir + "/plugins/Lean.so"}) {
        SCOPED_TRACE(product);
        const std::vector<std::string> sections = SectionNames(pf_test::ReadFileBytes(product));
        // Finding .text proves that the sections were read at all; an empty list would pass the
        // search for .debug names without saying anything.
        EXPECT_NE(std::find(sections.begin(), sections.end(), ".text"), sections.end()) << "an ELF file";
        for (const std::string& name : sections)
            EXPECT_NE(name.rfind(".debug", 0), 0u) << name;
    }
}

// ===========================================================================
// Trust

// True once the file exists, false after ten seconds without it.
bool AppearsWithin10s(const std::string& path)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // The file comes from a program started by the exported one and may appear after that one
        // has ended, so it is looked for every 20 milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A module of a schematic the user has not trusted (held back) does not
// become a program that would run what it holds unasked: the user is asked
// about its components that reach outside, in the trust dialog (answered
// by the test driver), and only Run writes the product; where nobody can be
// asked the export is refused with a message naming them. A schematic that
// runs, or a module holding nothing that reaches outside, is exported
// without a question. A product written runs its schematic unasked, as its
// user chose.
TEST_F(ExportTest, AModuleOfAHeldSchematicBecomesAProgramOnlyOnceTheUserTrustsIt)
{
    // The launcher module creates this file when it runs. While the file is missing, nothing the
    // module holds has been carried out.
    const std::string marker = m_dir + "/touched";
    CInstCustom* launcher = nullptr;
    CInstCustom* quiet = nullptr;
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        // Held while it is built: linking the trigger starts nothing here.
        m_engine->SetHeld(true);
        launcher = AddLauncher(*m_top, marker);
        quiet = new CInstCustom(m_engine.get(), m_top, GetSymbol(1), 40, 20);
        m_top->AddContentInst(quiet);
        quiet->m_caption = "Quiet";
        Add(*quiet, kInt);
        // Their plug-ins play in a host: no question about outputs.
        Add(*launcher, kHostMonoOut, 2, 20);
        Add(*quiet, kHostMonoOut, 2, 20);
    }
    const std::string question
        = "Launcher can start programs, write files or run its own machine code (DataBase, "
          "Shell Execute). Export it?";
    const std::string refused
        = "Launcher was not exported: it comes from a schematic opened without running, and "
          "it can start programs, write files or run its own machine code (DataBase, Shell "
          "Execute).";
    // The values are chosen so that a positive number means a trust dialog is expected: a button's
    // id or kReturn. 0 stands for no question and -1 for nobody to ask.
    constexpr int kNobody = -1;
    constexpr int kNotAsked = 0;
    constexpr int kReturn = 1;
    const struct {
        const char* name;
        bool held;
        CInstCustom* module;
        int button; // of the trust dialog; kNobody: no asker; kReturn: the key
        bool written;
        const char* box; // the one message when nothing is written
    } cases[] = {
        {"nobody to ask", true, launcher, kNobody, false, refused.c_str()},
        {"Cancel", true, launcher, IDCANCEL, false, nullptr},
        {"Return", true, launcher, kReturn, false, nullptr},
        {"Export", true, launcher, kTrustExportId, true, nullptr},
        {"a schematic that runs", false, launcher, kNotAsked, true, nullptr},
        {"nothing reaches outside", true, quiet, kNotAsked, true, nullptr},
    };
    for (const auto& c : cases)
        for (const bool plugin : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (plugin ? ", plug-in" : ", application"));
            std::filesystem::remove_all(Out());
            std::filesystem::remove_all(m_dir + "/plugins");
            // Set anew for each run, because the table also holds a case in which the schematic
            // runs freely.
            m_engine->SetHeld(c.held);
            std::vector<std::string> asked;
            if (c.button == kNobody)
                pf::SetExportTrustAsker(nullptr);
            else
                pf::SetExportTrustAsker([&asked](const CString& text) {
                    // The text is recorded before the program's own asker shows the real dialog.
                    // The function refers to a list of this round, so the next round replaces it
                    // before exporting and the end of the test takes it out.
                    asked.push_back(text.std());
                    return pf::AskToExport(text);
                });
            // One answer for each dialog shown: the trust dialog's buttons
            // read and one clicked (or Return pressed), the export dialog's
            // name.
            std::vector<std::string> buttons;
            const auto answer = [this, &buttons, button = c.button](CDialog& dialog) {
                // The same answer serves for both dialogs and tells them apart by their class.
                // With Export chosen the trust dialog comes first and the export dialog after it.
                if (dynamic_cast<CTrustDialog*>(&dialog)) {
                    // The ids of other questions are tried as well, and those the dialog does not
                    // have give null. The list collected must then be Export and Cancel alone.
                    for (const int id :
                        {kTrustRunId, kTrustOpenWithoutRunningId, kTrustExportId, int(IDCANCEL)})
                        if (dialog.GetDlgItem(id))
                            buttons.push_back(Text(dialog, id).std());
                    // Return is pressed without moving the focus first. The case expects nothing
                    // to be written, so the key must not lead to Export.
                    if (button == kReturn) {
                        driver.Key(pf::ui::test::KeycodeOf(VK_RETURN));
                        return;
                    }
                    CRect place;
                    dialog.GetDlgItem(button)->GetWindowRect(&place);
                    driver.Click(place.CenterPoint());
                    return;
                }
                Fill({{kExportNameId, "Launcher"}})(dialog);
            };
            const size_t boxes = driver.ShownBoxes().size();
            // One answer is registered for each dialog to come: two when Export is pressed, one
            // when the user cancels or is not asked, and none where nobody can be asked.
            if (c.button > 0)
                driver.OnNextModalDialog(answer);
            if (c.written)
                driver.OnNextModalDialog(answer);
            {
                std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
                if (plugin)
                    CInstRef(c.module).ExportVstPlugin();
                else
                    CInstRef(c.module).ExportExe();
            }

            EXPECT_EQ(asked, c.button > 0 ? std::vector<std::string>{question} : std::vector<std::string>{});
            const std::vector<std::string> exportOrCancel = {"Export", "Cancel"};
            EXPECT_EQ(buttons, c.button > 0 ? exportOrCancel : std::vector<std::string>());
            const std::string folder = plugin ? m_dir + "/plugins" : Out();
            const std::string product = plugin ? "Launcher.so" : "Launcher";
            EXPECT_EQ(FolderNames(folder),
                c.written ? std::vector<std::string>{product} : std::vector<std::string>{});
            // A written product gives the message of success, a refusal gives its one box, and a
            // cancelled question gives no message.
            const std::vector<std::string> told = c.written
                ? Written(plugin ? "plug-in" : "application", folder + "/" + product)
                : c.box ? std::vector<std::string>{c.box}
                        : std::vector<std::string>{};
            EXPECT_EQ(BoxTexts(boxes), told);
            EXPECT_FALSE(std::filesystem::exists(marker)) << "the export ran the module";
            // Only the launcher exported as an application is run: a plug-in is no program of its
            // own, and the quiet module holds nothing that could create the marker.
            if (plugin || !c.written || c.module != launcher)
                continue;
            // The product runs its own schematic without a question.
            const auto [status, output]
                = pf_test::RunProgram(Out() + "/Launcher", {"--headless", "--seconds", "0.5"});
            EXPECT_EQ(status, 0) << output;
            EXPECT_TRUE(AppearsWithin10s(marker)) << output;
            // The marker is removed so that the next export is again checked against a folder
            // without it.
            std::filesystem::remove(marker);
        }
    pf::SetExportTrustAsker(nullptr);
}

} // namespace
