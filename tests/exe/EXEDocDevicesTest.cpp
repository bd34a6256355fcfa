// The program's document with the real device components (the program's
// world with the value, signal and device folders registered): their items
// fill the device menus, the selected one is checked, and a menu command
// switches the device, on the recording host doubles, on the real ASIO host
// with the Null and JACK drivers (a JACK server of the test's own), and on
// the MIDI kit's in-process loopback (the ALSA sequencer's loopback where the
// machine has one). The test thread is the GUI thread; it holds the graph
// mutex where the program's GUI thread does (building the menus, their
// update pass), and the document's load and commands take it themselves.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "components/data/DataComponents.h"
#include "components/dsp/DspComponents.h"
#include "components/io/IoComponents.h"
#include "components/io/SelectorBase.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "devices/AsioHost.h"
#include "devices/DefaultAudioStart.h"
#include "devices/DirectSoundHost.h"
#include "DeviceMenuBar.h"
#include "shell/EXEApp.h"
#include "shell/EXEDoc.h"
#include "shell/EXEView.h"
#include "shell/MainFrame.h"
#include "shell/ShellResources.h"
#include "engine/MidiDevices.h"
#include "platform/audio/AsioDriverList.h"
#include "platform/audio/FakeAudioLibrary.h"
#include "platform/audio/JackTestServer.h"
#include "platform/audio/ManualAsioDriver.h"
#include "platform/mfc/File.h"
#include "platform/mfc/MessageBox.h"
#include "platform/midi/MidiKit.h"
#include "platform/midi/MidiLoopback.h"
#include "platform/win32/Locks.h"
#include "platform/window/controls/Menu.h"
#include "platform/window/display/TestDriver.h"
#include "support/CoreWorld.h"
#include "support/EngineDoubles.h"
#include "support/ProgramRun.h"
#include "support/TestEnv.h"
#include "symbols/BuiltinSymbols.h"

namespace {

using Lines = std::vector<std::string>;

// Component type ids of the schematics made here.
constexpr short kDevicesFloat = 11, kFloatToPoly = 19, kMidiInBoundary = 73, kMidiOutBoundary = 74,
                kMonoOutBoundary = 76;

class EXEDocDevicesThreads : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_world = std::make_unique<pf_test::CoreWorld>(
            pf::BuiltinSymbolBuilders(), pf::EngineServices(),
            std::vector<pf::ComponentFolderRegistration>{&pf::RegisterDataComponents, &pf::RegisterDspComponents,
                                                         &pf::RegisterIoComponents});
    }
    static void TearDownTestSuite() { s_world.reset(); }

    void SetUp() override
    {
        pf::MessageService::Instance().ClearRecord();
        m_app = std::make_unique<CEXEApp>();
        m_loop = midi::InstallLoopbackKit();
        m_loop.AddInDevice("In A");
        m_loop.AddInDevice("In B");
        m_loop.AddOutDevice("Out A");
        m_loop.AddOutDevice("Out B");
        ASSERT_TRUE(pf_test::MakeDeviceMenuBar(m_menu));
    }
    void TearDown() override
    {
        m_doc.reset();
        CloseMidiInDevices();
        CloseMidiOutDevices();
        midi::ShutDownKit();
        delete g_pSchematicFile;
        g_pSchematicFile = nullptr;
    }

    // The program's schematic: a top module whose two Mono outputs play a
    // constant and whose Midi input goes straight to its Midi output.
    static void UseSchematic()
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        CSynth engine;
        auto* top = new CInstCustom(&engine, engine.GetRootInstCustom(), nullptr, 10, 10);
        engine.GetRootInstCustom()->AddContentInst(top);
        const auto add = [&](short typeId, int y) {
            CInstBase* inst = CreateInst(&engine, top, typeId, 4, BYTE(y));
            top->AddContentInst(inst);
            return inst;
        };
        CInstBase* level = add(kDevicesFloat, 2);
        CInstBase* stream = add(kFloatToPoly, 6);
        top->CreateLink(level, stream, 0, 0);
        top->CreateLink(stream, add(kMonoOutBoundary, 10), 0, 0);
        top->CreateLink(stream, add(kMonoOutBoundary, 14), 0, 0);
        top->CreateLink(add(kMidiInBoundary, 18), add(kMidiOutBoundary, 22), 0, 0);
        auto* file = new CMemFile();
        CArchive archive(file, CArchive::store);
        engine.m_bitmapPool.BeginSave();
        WriteSchematicStream(archive, CDocumentHeader(), engine.m_bitmapPool, *top);
        engine.m_bitmapPool.EndSave();
        archive.Close();
        file->SeekToBegin();
        delete g_pSchematicFile;
        g_pSchematicFile = file;
    }

    // Loads the schematic and builds the device popups.
    void Open()
    {
        UseSchematic();
        m_doc = std::make_unique<CEXEDoc>();
        ASSERT_TRUE(m_doc->OnNewDocument());
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        m_doc->BuildAudioMenu(&m_menu);
        m_doc->BuildMidiOutMenu(&m_menu);
        m_doc->BuildMidiInMenu(&m_menu);
    }

    CMenu* Popup(const char* text)
    {
        for (int i = 0; i < m_menu.GetMenuItemCount(); ++i) {
            CString name;
            m_menu.GetMenuString(UINT(i), name, MF_BYPOSITION);
            if (name == text)
                return m_menu.GetSubMenu(i);
        }
        return nullptr;
    }

    // The popup's items as "text" or, checked by the update pass, "[text]",
    // either in parentheses when the pass greys it; "-" for a separator.
    Lines Items(const char* popupText)
    {
        Lines items;
        CMenu* popup = Popup(popupText);
        if (!popup)
            return items;
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        for (int i = 0; i < popup->GetMenuItemCount(); ++i) {
            const UINT id = popup->GetMenuItemID(i);
            if (id == 0) {
                items.push_back("-");
                continue;
            }
            CCmdUI ui;
            ui.m_nID = id;
            ui.m_nIndex = UINT(i);
            ui.m_pMenu = popup;
            EXPECT_TRUE(m_doc->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
            CString text;
            popup->GetMenuString(UINT(i), text, MF_BYPOSITION);
            const UINT state = popup->GetMenuState(UINT(i), MF_BYPOSITION);
            const std::string shown = (state & MF_CHECKED) != 0 ? "[" + text.std() + "]" : text.std();
            items.push_back((state & MF_GRAYED) != 0 ? "(" + shown + ")" : shown);
        }
        return items;
    }

    // Chooses the popup's item of that text, as a click on it does.
    void Choose(const char* popupText, const char* item)
    {
        CMenu* popup = Popup(popupText);
        ASSERT_NE(popup, nullptr) << popupText;
        for (int i = 0; i < popup->GetMenuItemCount(); ++i) {
            CString text;
            popup->GetMenuString(UINT(i), text, MF_BYPOSITION);
            if (text == item) {
                EXPECT_TRUE(m_doc->OnCmdMsg(popup->GetMenuItemID(i), CN_COMMAND, nullptr, nullptr));
                return;
            }
        }
        ADD_FAILURE() << item << " is not in " << popupText;
    }

    static std::unique_ptr<pf_test::CoreWorld> s_world;
    std::unique_ptr<CEXEApp> m_app;
    midi::CMIDILoopback m_loop{nullptr};
    CMenu m_menu;
    std::unique_ptr<CEXEDoc> m_doc;
};

std::unique_ptr<pf_test::CoreWorld> EXEDocDevicesThreads::s_world;

// The recording hosts: the menus show the hosts' drivers and devices and
// the loopback's ports; each choice reaches the host that serves it.
TEST_F(EXEDocDevicesThreads, TheMenusListTheDevicesAndAChoiceSwitchesToIt)
{
    pf_test::CallLog log;
    pf_test::InstalledHostDoubles hosts(&log);
    hosts.asio.m_drivers = {"JACK", "Null"};
    hosts.directSound.m_devices = {"Speakers"};
    Open();

    EXPECT_EQ(Items("&Audio"), (Lines{"Speakers", "-", "[JACK]", "Null"}));
    EXPECT_EQ(Items("MIDI &In"), (Lines{"[PC Keyboard]", "In A", "In B"}));
    EXPECT_EQ(Items("MIDI &Out"), (Lines{"[Out A]", "Out B"}));

    log.Clear();
    Choose("&Audio", "Null");
    // The schematic has no audio inputs: no input channel is asked for.
    EXPECT_EQ(log.Starting("asio.StartAsioEngine"), Lines{"asio.StartAsioEngine 1 0 32 0"});
    EXPECT_EQ(Items("&Audio"), (Lines{"Speakers", "-", "JACK", "[Null]"}));
    Choose("&Audio", "Speakers");
    EXPECT_EQ(log.Starting("directsound.InitDirectSound"), Lines{"directsound.InitDirectSound 0"});
    EXPECT_EQ(Items("&Audio"), (Lines{"[Speakers]", "-", "JACK", "Null"}));
    EXPECT_EQ(CSynth::GetAudioState(), CSynth::kAudioDirectSound);
    EXPECT_TRUE(pf::MessageService::Instance().Recorded().empty()) << ::testing::PrintToString(pf::MessageService::Instance().Recorded());
}

// A switch to a device that does not open falls back to the next device
// of the start order (the audible ASIO driver, the first DirectSound
// device, the silent driver) and says once, in plain words, which device
// could not be opened; the hosts' own reports stay off the screen.
TEST_F(EXEDocDevicesThreads, ADeviceThatDoesNotOpenFallsBackAndSaysSoOnce)
{
    struct Case {
        const char* name;
        int failingDriver;
        int failingDevice;
        const char* first;  // chosen before, and working
        const char* chosen; // fails
        Lines after;
        std::string notice;
    };
    const Case cases[] = {
        {"a DirectSound device, back to JACK", -1, 1, nullptr, "Headphones",
         {"Speakers", "Headphones", "-", "[JACK]", "Null"},
         "The audio device \"Headphones\" could not be opened: playing on \"JACK\" instead"},
        {"JACK, on to the first DirectSound device", 0, -1, "Headphones", "JACK",
         {"[Speakers]", "Headphones", "-", "JACK", "Null"},
         "The audio device \"JACK\" could not be opened: playing on \"Speakers\" instead"},
        {"JACK with no DirectSound device that opens, on to the silent driver", 0, 0, "Null", "JACK",
         {"Speakers", "Headphones", "-", "JACK", "[Null]"},
         "The audio device \"JACK\" could not be opened: playing silently"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf_test::CallLog log;
        pf_test::InstalledHostDoubles hosts(&log);
        hosts.asio.m_drivers = {"JACK", "Null"};
        hosts.directSound.m_devices = {"Speakers", "Headphones"};
        Open();
        if (c.first)
            Choose("&Audio", c.first);
        hosts.asio.m_failingDriver = c.failingDriver;
        hosts.directSound.m_failingDevice = c.failingDevice;
        pf::MessageService::Instance().ClearRecord();
        Choose("&Audio", c.chosen);
        EXPECT_EQ(Items("&Audio"), c.after);
        EXPECT_EQ(pf::MessageService::Instance().Recorded(), Lines{c.notice});
        m_doc.reset();
        m_menu.DestroyMenu();
        ASSERT_TRUE(pf_test::MakeDeviceMenuBar(m_menu));
    }
}

// A JACK server started after the program is offered once the Audio menu
// opens again (the lists are read at every opening), at the list's end; and
// the right-click menu holds the same device menus as the menu bar.
TEST_F(EXEDocDevicesThreads, AJackServerStartedLaterIsListedWhenTheMenuOpens)
{
    PF_SKIP_WITHOUT_JACKD();
    pf_test::CallLog log;
    pf_test::InstalledHostDoubles hosts(&log);
    hosts.directSound.m_devices = {"Speakers"};
    setenv("JACK_DEFAULT_SERVER", ("pf-test-" + std::to_string(getpid())).c_str(), 1);
    CAsioHost asio(std::make_unique<CAsioDriverList>(CAsioDriverSettings{}), EngineAudioEntries());
    InstallAsioHost(&asio);

    Open();
    EXPECT_EQ(Items("&Audio"), (Lines{"[Speakers]", "-", "Null"}));
    pf_test::JackTestServer server;
    ASSERT_TRUE(server.Answers()) << server.Log();
    m_doc->RefreshDevicePopup(Popup("&Audio"));
    EXPECT_EQ(Items("&Audio"), (Lines{"[Speakers]", "-", "Null", "JACK"}));
    Choose("&Audio", "JACK");
    EXPECT_EQ(Items("&Audio"), (Lines{"Speakers", "-", "Null", "[JACK]"}));
    EXPECT_EQ(CSynth::GetAudioState(), CSynth::kAudioAsio);

    // The right-click menu: the same popups, checked alike, above its own
    // items.
    CMenu context;
    ASSERT_TRUE(context.CreatePopupMenu());
    context.AppendMenu(MF_STRING, 32780, "100%");
    m_doc->InsertDevicePopups(context, m_doc.get());
    const Lines popups = [&] {
        Lines texts;
        for (int i = 0; i < context.GetMenuItemCount(); ++i) {
            CString text;
            context.GetMenuString(UINT(i), text, MF_BYPOSITION);
            texts.push_back(context.GetMenuItemID(i) == 0 ? "-" : text.std());
        }
        return texts;
    }();
    EXPECT_EQ(popups, (Lines{"MIDI &In", "MIDI &Out", "&Audio", "-", "100%"}));
    const auto checked = [](CMenu* popup) {
        Lines items;
        for (int i = 0; popup && i < popup->GetMenuItemCount(); ++i) {
            CString text;
            popup->GetMenuString(UINT(i), text, MF_BYPOSITION);
            const bool on = (popup->GetMenuState(UINT(i), MF_BYPOSITION) & MF_CHECKED) != 0;
            items.push_back(popup->GetMenuItemID(i) == 0 ? "-" : on ? "[" + text.std() + "]" : text.std());
        }
        return items;
    };
    EXPECT_EQ(checked(context.GetSubMenu(2)), Items("&Audio"));
    EXPECT_EQ(checked(context.GetSubMenu(0)), Items("MIDI &In"));
    EXPECT_EQ(checked(context.GetSubMenu(1)), Items("MIDI &Out"));
    EXPECT_TRUE(pf::MessageService::Instance().Recorded().empty())
        << ::testing::PrintToString(pf::MessageService::Instance().Recorded());

    m_doc.reset();
    asio.AsioHostCommand(kAsioShutDown);
    InstallAsioHost(&hosts.asio);
}

// A JACK server that goes away keeps its place in the Audio menu, greyed
// once the menu opens again, so that the entries after it and the choices
// stored by index stay what they were; choosing it from a menu opened
// before falls back and says so; once a server answers again the same
// entry is offered and plays.
TEST_F(EXEDocDevicesThreads, AJackServerThatWentAwayIsGreyedUntilOneAnswersAgain)
{
    PF_SKIP_WITHOUT_JACKD();
    auto server = std::make_unique<pf_test::JackTestServer>();
    ASSERT_TRUE(server->Answers()) << server->Log();
    pf_test::CallLog log;
    pf_test::InstalledHostDoubles hosts(&log); // no DirectSound device
    CAsioHost asio(std::make_unique<CAsioDriverList>(CAsioDriverSettings{}), EngineAudioEntries());
    InstallAsioHost(&asio);
    const auto ownPorts = [] {
        const std::string ports = pf_test::RunProgram("jack_lsp").second;
        return ports.find(pf_test::TestJackClientName() + ":out_1\n") != std::string::npos;
    };

    Open();
    EXPECT_EQ(Items("&Audio"), (Lines{"[JACK]", "Null"}));
    server->Stop();
    m_doc->RefreshDevicePopup(Popup("&Audio"));
    EXPECT_EQ(Items("&Audio"), (Lines{"([JACK])", "Null"}));
    auto* asioOut = dynamic_cast<CInstSelectorBase*>(m_doc->m_pAsioOut);
    ASSERT_NE(asioOut, nullptr);
    EXPECT_TRUE(asioOut->IsItemUnavailable(0)) << "the schematic shows the row dimmed";
    Choose("&Audio", "Null");
    EXPECT_EQ(Items("&Audio"), (Lines{"(JACK)", "[Null]"}));
    EXPECT_TRUE(pf::MessageService::Instance().Recorded().empty())
        << ::testing::PrintToString(pf::MessageService::Instance().Recorded());

    Choose("&Audio", "JACK");
    EXPECT_EQ(Items("&Audio"), (Lines{"(JACK)", "[Null]"}));
    EXPECT_EQ(pf::MessageService::Instance().Recorded(),
              Lines{"The audio device \"JACK\" could not be opened: playing silently"});

    server.reset(); // a server's end forgets the name it gave its clients
    server = std::make_unique<pf_test::JackTestServer>();
    ASSERT_TRUE(server->Answers()) << server->Log();
    pf::MessageService::Instance().ClearRecord();
    m_doc->RefreshDevicePopup(Popup("&Audio"));
    EXPECT_EQ(Items("&Audio"), (Lines{"JACK", "[Null]"}));
    Choose("&Audio", "JACK");
    EXPECT_EQ(Items("&Audio"), (Lines{"[JACK]", "Null"}));
    EXPECT_TRUE(ownPorts()) << pf_test::RunProgram("jack_lsp").second;
    EXPECT_TRUE(pf::MessageService::Instance().Recorded().empty())
        << ::testing::PrintToString(pf::MessageService::Instance().Recorded());

    m_doc.reset();
    asio.AsioHostCommand(kAsioShutDown);
    InstallAsioHost(&hosts.asio);
}

// A JACK server that ends under the program: the driver cannot be opened
// again, so the program falls back along the start order (a DirectSound
// device where there is one, else the silent driver), moves the Audio
// menu's tick there, greys "JACK", and says so once in plain words; the
// hosts' own reports stay off the screen.
TEST_F(EXEDocDevicesThreads, AJackServerThatEndsUnderTheProgramFallsBackAndSaysSoOnce)
{
    PF_SKIP_WITHOUT_JACKD();
    struct Case {
        Lines devices; // the DirectSound host's
        Lines before;
        Lines after;
        std::string notice;
    };
    const Case cases[] = {
        {{}, {"[JACK]", "Null"}, {"(JACK)", "[Null]"}, "The audio device \"JACK\" stopped: playing silently"},
        {{"Speakers"},
         {"Speakers", "-", "[JACK]", "Null"},
         {"[Speakers]", "-", "(JACK)", "Null"},
         "The audio device \"JACK\" stopped: playing on \"Speakers\" instead"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        auto server = std::make_unique<pf_test::JackTestServer>();
        ASSERT_TRUE(server->Answers()) << server->Log();
        pf_test::CallLog log;
        pf_test::InstalledHostDoubles hosts(&log);
        hosts.directSound.m_devices = CStringArray(c.devices.begin(), c.devices.end());
        CAsioHost asio(std::make_unique<CAsioDriverList>(CAsioDriverSettings{}), EngineAudioEntries());
        InstallAsioHost(&asio);

        Open();
        EXPECT_EQ(Items("&Audio"), c.before);
        EXPECT_EQ(RecoverStoppedAudioDevice(), "") << "nothing stopped yet";
        pf::MessageService::Instance().ClearRecord();
        server->Stop();
        // The server's end reaches the driver on a thread of libjack's.
        std::string notice;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((notice = RecoverStoppedAudioDevice()).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(notice, c.notice);
        EXPECT_EQ(RecoverStoppedAudioDevice(), "") << "said once";
        EXPECT_EQ(Items("&Audio"), c.after);
        EXPECT_EQ(CSynth::GetAudioState(),
                  c.devices.empty() ? CSynth::kAudioAsio : CSynth::kAudioDirectSound);
        EXPECT_TRUE(pf::MessageService::Instance().Recorded().empty())
            << ::testing::PrintToString(pf::MessageService::Instance().Recorded());

        m_doc.reset();
        m_menu.DestroyMenu();
        ASSERT_TRUE(pf_test::MakeDeviceMenuBar(m_menu));
        asio.AsioHostCommand(kAsioShutDown);
        InstallAsioHost(&hosts.asio);
    }
}

// A driver that asks to be reset while it plays (a JACK server whose period
// changed) is opened again and plays on, with nothing said; a reset asked
// for once is met once.
TEST_F(EXEDocDevicesThreads, ADriverThatAsksToBeResetIsOpenedAgainWithoutAWord)
{
    pf_test::CallLog log;
    pf_test::InstalledHostDoubles hosts(&log);
    auto driver = std::make_shared<CManualAsioDriver>("Dummy 2x2", 2, 2);
    std::vector<CAsioDriverList::Entry> entries{CAsioDriverList::Kept(driver)};
    CAsioHost asio(std::make_unique<CAsioDriverList>(std::move(entries)), EngineAudioEntries());
    InstallAsioHost(&asio);

    Open();
    EXPECT_EQ(Items("&Audio"), Lines{"[Dummy 2x2]"});
    ASSERT_EQ(driver->CallCount(AsioMethod::start), 1);
    pf::MessageService::Instance().ClearRecord();
    driver->Message(kAsioResetRequest, 0);
    EXPECT_EQ(RecoverStoppedAudioDevice(), "");
    EXPECT_EQ(driver->CallCount(AsioMethod::start), 2) << "opened and started again";
    EXPECT_EQ(RecoverStoppedAudioDevice(), "");
    EXPECT_EQ(driver->CallCount(AsioMethod::start), 2) << "once";
    EXPECT_EQ(Items("&Audio"), Lines{"[Dummy 2x2]"});
    EXPECT_EQ(CSynth::GetAudioState(), CSynth::kAudioAsio);
    EXPECT_TRUE(pf::MessageService::Instance().Recorded().empty())
        << ::testing::PrintToString(pf::MessageService::Instance().Recorded());

    m_doc.reset();
    asio.AsioHostCommand(kAsioShutDown);
    InstallAsioHost(&hosts.asio);
}

// A DirectSound stream whose device goes away under the program (the audio
// library ends the stream on its own): the program reads the device lists
// again and falls back along the start order without trying the device
// that stopped, moves the Audio menu's tick there and says so once in
// plain words; the hosts' own reports stay off the screen. Switching
// streams on purpose before that says nothing.
TEST_F(EXEDocDevicesThreads, AStreamWhoseDeviceGoesAwayFallsBackAndSaysSoOnce)
{
    struct Case {
        const char* name;
        std::vector<const char*> devicesAfter; // the library's, once the stream ended
        bool jackStarts;
        Lines after;
        std::string notice;
    };
    const Case cases[] = {
        {"the device goes, JACK plays", {"Headphones"}, true, {"Headphones", "-", "[JACK]", "Null"},
         "The audio device \"Speakers\" stopped: playing on \"JACK\" instead"},
        {"the device goes, the next one plays", {"Headphones"}, false, {"[Headphones]", "-", "JACK", "Null"},
         "The audio device \"Speakers\" stopped: playing on \"Headphones\" instead"},
        {"the device stays listed, it is not tried again", {"Speakers", "Headphones"}, false,
         {"Speakers", "Headphones", "-", "JACK", "[Null]"},
         "The audio device \"Speakers\" stopped: playing silently"},
        {"no device is left", {}, false, {"JACK", "[Null]"},
         "The audio device \"Speakers\" stopped: playing silently"},
    };
    const auto device = [](const char* name) {
        AudioDeviceInfo info;
        info.name = name;
        info.maxOutputChannels = 2;
        info.defaultSampleRate = 44100.0;
        return info;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf_test::CallLog log;
        pf_test::InstalledHostDoubles hosts(&log);
        hosts.asio.m_drivers = {"JACK", "Null"};
        CFakeAudioLibrary library;
        pf::ScopedAudioLibrary libraryScope(library);
        library.SetDevices({device("Speakers"), device("Headphones")}, kAudioNoDevice, 0);
        CDXLMain directSound(EngineAudioEntries());
        InstallDirectSoundHost(&directSound);

        Open();
        Choose("&Audio", "Headphones");
        Choose("&Audio", "Speakers");
        EXPECT_EQ(Items("&Audio"), (Lines{"[Speakers]", "Headphones", "-", "JACK", "Null"}));
        EXPECT_EQ(RecoverStoppedAudioDevice(), "") << "streams closed on purpose";
        if (!c.jackStarts)
            hosts.asio.m_failingDriver = 0;
        pf::MessageService::Instance().ClearRecord();
        library.EndRunningStream();
        std::vector<AudioDeviceInfo> after;
        for (const char* name : c.devicesAfter)
            after.push_back(device(name));
        library.SetDevices(after, kAudioNoDevice, 0);
        EXPECT_EQ(RecoverStoppedAudioDevice(), c.notice);
        EXPECT_EQ(RecoverStoppedAudioDevice(), "") << "said once";
        // The menu, opened again, lists what the library lists now.
        m_doc->RefreshDevicePopup(Popup("&Audio"));
        EXPECT_EQ(Items("&Audio"), c.after);
        EXPECT_TRUE(pf::MessageService::Instance().Recorded().empty())
            << ::testing::PrintToString(pf::MessageService::Instance().Recorded());

        m_doc.reset();
        m_menu.DestroyMenu();
        ASSERT_TRUE(pf_test::MakeDeviceMenuBar(m_menu));
        InstallDirectSoundHost(&hosts.directSound);
        EXPECT_EQ(library.Uses(), 0) << "every stream closed";
    }
}

// The document in the program's frame and view, off-screen. Its fixture
// installs the MIDI kit holding no lock, as the suite above: the name ends
// in Threads, so the test is no graph event of its own.
class EXEDocDeviceMenusThreads : public EXEDocDevicesThreads {};

// The right-click menu holds the menu bar's device menus, checked alike,
// above its own items, and a choice there switches the device.
TEST_F(EXEDocDeviceMenusThreads, TheRightClickMenuHoldsTheMenuBarsDeviceMenus)
{
    pf_test::CallLog log;
    pf_test::InstalledHostDoubles hosts(&log);
    hosts.asio.m_drivers = {"JACK", "Null"};
    hosts.directSound.m_devices = {"Speakers"};
    pf::ui::test::Driver driver;
    pf::shell::RegisterShellResources();
    g_clientWidth = 200;
    g_clientHeight = 100;
    UseSchematic();
    m_doc = std::make_unique<CEXEDoc>();
    ASSERT_TRUE(m_doc->OnNewDocument());
    CShellWindows windows;
    ASSERT_TRUE(windows.Open(*m_doc));
    driver.Pump();

    CMenu* bar = windows.Frame()->GetMenu();
    ASSERT_NE(bar, nullptr);
    Lines barPopups;
    for (int i = 0; i < 3; ++i) {
        CString text;
        bar->GetMenuString(UINT(i), text, MF_BYPOSITION);
        barPopups.push_back(text.std());
    }
    EXPECT_EQ(barPopups, (Lines{"MIDI &In", "MIDI &Out", "&Audio"}));

    const auto rightClick = [&](UINT choice) {
        CRect view;
        windows.View()->GetWindowRect(&view);
        driver.Advance(1000); // no double-click with the click before
        driver.ChooseMenuItem(choice);
        driver.Click(CPoint(view.left + 10, view.top + 10), pf::ui::test::Button::Right);
        driver.Pump();
        Lines texts;
        for (const auto& item : driver.LastMenu())
            texts.push_back(item.checked ? "[" + item.text + "]" : item.text);
        return texts;
    };
    Lines texts = rightClick(0);
    ASSERT_GE(texts.size(), 12u);
    EXPECT_EQ(Lines(texts.begin(), texts.begin() + 12),
              (Lines{"MIDI &In", "[PC Keyboard]", "In A", "In B", "MIDI &Out", "[Out A]", "Out B", "&Audio",
                     "Speakers", "[JACK]", "Null", "200%"}));

    rightClick(kAsioMenuBase + 1);
    const Lines starts = log.Starting("asio.StartAsioEngine");
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts.back(), "asio.StartAsioEngine 1 0 32 0");
    texts = rightClick(0);
    ASSERT_GE(texts.size(), 11u);
    EXPECT_EQ(Lines(texts.begin() + 8, texts.begin() + 11), (Lines{"Speakers", "JACK", "[Null]"}));
    windows.Close();
}

// A port chosen in the MIDI menus is opened: a note played into the chosen
// input port comes out of the chosen output port, through the schematic.
TEST_F(EXEDocDevicesThreads, TheMidiPortsChosenCarryTheSchematicsMidi)
{
    pf_test::CallLog log;
    pf_test::InstalledHostDoubles hosts(&log);
    Open();
    Choose("MIDI &In", "In B");
    Choose("MIDI &Out", "Out B");
    Choose("MIDI &Out", "Out A");
    EXPECT_EQ(Items("MIDI &In"), (Lines{"[PC Keyboard]", "In A", "[In B]"}));
    EXPECT_EQ(Items("MIDI &Out"), (Lines{"Out A", "[Out B]"}));

    m_loop.Inject(1, 0x007F3C90); // note on, 60, 127, channel 1
    m_loop.WaitUntilDelivered();
    EXPECT_EQ(m_loop.GetSent(1), std::vector<DWORD>{0x007F3C90});
    EXPECT_TRUE(m_loop.GetSent(0).empty());
}

// The ALSA sequencer's own loopback ("Midi Through") in the MIDI menus.
TEST_F(EXEDocDevicesThreads, TheMidiMenusListTheSequencersPorts)
{
    struct stat info {};
    if (::stat("/dev/snd/seq", &info) != 0)
        GTEST_SKIP() << "no ALSA sequencer on this machine (/dev/snd/seq): its kernel module is not loaded";
    midi::StartSequencerKit();
    pf_test::CallLog log;
    pf_test::InstalledHostDoubles hosts(&log);
    Open();
    const Lines inputs = Items("MIDI &In"), outputs = Items("MIDI &Out");
    const auto through = [](const Lines& items) {
        return std::any_of(items.begin(), items.end(),
            [](const std::string& item) { return item.find("Midi Through") != std::string::npos; });
    };
    EXPECT_TRUE(through(inputs)) << ::testing::PrintToString(inputs);
    EXPECT_TRUE(through(outputs)) << ::testing::PrintToString(outputs);
    Choose("MIDI &In", inputs.at(1).c_str());
    EXPECT_EQ(Items("MIDI &In").at(1), "[" + inputs.at(1) + "]");
}

// The program's ASIO host with its real drivers. A JACK server at 48,000 Hz
// serves the default outputs under the program's name at the server's rate;
// choosing "Null" in the Audio menu leaves JACK for the silent driver.
TEST_F(EXEDocDevicesThreads, TheAudioMenuSwitchesFromJackToNull)
{
    PF_SKIP_WITHOUT_JACKD();
    pf_test::JackTestServer server(48000);
    ASSERT_TRUE(server.Answers()) << server.Log();
    pf_test::CallLog log;
    pf_test::InstalledHostDoubles hosts(&log); // no DirectSound device
    CAsioHost asio(std::make_unique<CAsioDriverList>(CAsioDriverSettings{}), EngineAudioEntries());
    InstallAsioHost(&asio);
    const auto ports = [] { return pf_test::RunProgram("jack_lsp").second; };

    Open();
    EXPECT_EQ(Items("&Audio"), (Lines{"[JACK]", "Null"}));
    EXPECT_EQ(m_doc->GetSynth().GetSampleRate(), 48000.0f);
    EXPECT_NE(ports().find(pf_test::TestJackClientName() + ":out_1\n"), std::string::npos) << ports();
    EXPECT_NE(ports().find(pf_test::TestJackClientName() + ":out_2\n"), std::string::npos) << ports();

    Choose("&Audio", "Null");
    EXPECT_EQ(Items("&Audio"), (Lines{"JACK", "[Null]"}));
    EXPECT_EQ(CSynth::GetAudioState(), CSynth::kAudioAsio);
    EXPECT_EQ(m_doc->GetSynth().GetSampleRate(), 44100.0f);
    EXPECT_EQ(ports().find(pf_test::TestJackClientName() + ":"), std::string::npos) << ports();
    EXPECT_TRUE(pf::MessageService::Instance().Recorded().empty()) << ::testing::PrintToString(pf::MessageService::Instance().Recorded());

    m_doc.reset();
    asio.AsioHostCommand(kAsioShutDown);
    InstallAsioHost(&hosts.asio);
}

} // namespace
