// The stand-alone program's document on a real engine, the built-in
// symbols and the core's module components; the five device components
// are stand-ins registered under their type ids, and the audio hosts are
// the engine suites' doubles with scripted device lists.
#include "shell/EXEDoc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/module/ComponentFactory.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/module/InstCustom.h"
#include "core/graph/Link.h"
#include "core/graph/SystemReach.h"
#include "core/module/Schematic.h"
#include "core/symbol/SymbolLibrary.h"
#include "settings/AppSettings.h"
#include "devices/DefaultAudioStart.h"
#include "DeviceMenuBar.h"
#include "shell/EXEApp.h"
#include "engine/EngineNeighbours.h"
#include "files/SchematicArchive.h"
#include "platform/mfc/File.h"
#include "platform/mfc/MessageBox.h"
#include "platform/window/controls/Menu.h"
#include "support/CoreWorld.h"
#include "support/EngineDoubles.h"
#include "symbols/BuiltinSymbols.h"

namespace {

using pf_test::CallLog;
using pf_test::InstalledHostDoubles;

// ---------------------------------------------------------------------------
// Device stand-ins: pins of their own (the real components fit theirs to
// the device's channels), a scripted item count, one selected item; an item
// of g_refused is not selected (its device did not start).
std::map<short, int> g_itemCounts;
std::set<std::pair<short, int>> g_refused;
std::vector<std::unique_ptr<CSymbol>> g_deviceSymbols;

const CSymbol* DeviceSymbol(short typeId)
{
    for (const auto& symbol : g_deviceSymbols)
        if (symbol->GetTypeId() == typeId)
            return symbol.get();
    std::unique_ptr<CSymbol> symbol = pf::GetSymbolLibrary()->NewSymbol(typeId);
    symbol->SetExtent(-1, 0, 8, 7);
    switch (typeId) {
    case kAsioInTypeId:
        symbol->AddOutput(pf::conn::Mono, 6, 3, "1");
        symbol->AddOutput(pf::conn::Mono, 6, 5, "2");
        break;
    case kAsioOutTypeId:
    case kDirectSoundOutTypeId:
        symbol->AddInput(pf::conn::Mono, 0, 3, "L");
        symbol->AddInput(pf::conn::Mono, 0, 5, "R");
        break;
    case kMidiInTypeId:
        symbol->AddOutput(pf::conn::Midi, 6, 3, "Midi");
        break;
    default:
        symbol->AddInput(pf::conn::Midi, 0, 3, "Midi");
        break;
    }
    g_deviceSymbols.push_back(std::move(symbol));
    return g_deviceSymbols.back().get();
}

class DeviceDouble : public CInstBase,
                     public CSelectorItemsBase,
                     public CAudioDeviceBase {
public:
    DeviceDouble(CSynthBase* root, CInstModuleBase* parent, short typeId, BYTE x, BYTE y)
        : CInstBase(root, parent, DeviceSymbol(typeId), x, y)
    {
    }
    int GetItemCount() const override { return g_itemCounts[GetTypeId()]; }
    CString GetItemText(int item) const override
    {
        CString text;
        text.Format("Device %d", item);
        return text;
    }
    bool IsItemSelected(int item) const override { return item == m_selected; }
    void ToggleItem(int item) override
    {
        ++m_toggles;
        if (m_selected != item && g_refused.count({GetTypeId(), item}))
            return;
        m_selected = m_selected == item ? -1 : item;
    }
    int GetSelectedIndex() override { return m_selected; }
    void ClearAudioDeviceSelection() override { m_selected = -1; }

    int m_selected = -1;
    int m_toggles = 0;
};

template <short kTypeId>
CInstBase* CreateDevice(CSynthBase* root, CInstModuleBase* parent, const CSymbol*, BYTE x, BYTE y)
{
    return new DeviceDouble(root, parent, kTypeId, x, y);
}

// Inert components on their built-in symbols, standing inside the top
// module behind each boundary so that the boundary keeps its type: Chord
// (MIDI in and out) and MonoToGraph (Mono in and out).
constexpr short kMidiPartner = 34, kMonoPartner = 159;

CInstBase* CreatePartner(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE x, BYTE y)
{
    return new CInstBase(root, parent, symbol, x, y);
}

// A trigger at After Load into a component that reaches outside the
// program (under Shell Execute's id), which counts the triggers it gets.
constexpr short kAfterLoadTrigger = 258, kReaching = 286;
int g_reachingTriggers = 0;

const CSymbol* TriggerSymbol(short typeId, bool output)
{
    for (const auto& symbol : g_deviceSymbols)
        if (symbol->GetTypeId() == typeId)
            return symbol.get();
    std::unique_ptr<CSymbol> symbol = pf::GetSymbolLibrary()->NewSymbol(typeId);
    symbol->SetExtent(-1, 0, 8, 7);
    if (output)
        symbol->AddOutput(pf::conn::Trigger, 6, 3, "");
    else
        symbol->AddInput(pf::conn::Trigger, 0, 3, "");
    g_deviceSymbols.push_back(std::move(symbol));
    return g_deviceSymbols.back().get();
}

class AfterLoadTrigger : public CInstBase {
public:
    AfterLoadTrigger(CSynthBase* root, CInstModuleBase* parent, BYTE x, BYTE y)
        : CInstBase(root, parent, TriggerSymbol(kAfterLoadTrigger, true), x, y)
    {
    }
    void OnAfterLoad() override { GetOutput(0)->SendTrigger(NextCallId()); }
};

// Stands for a class that reaches outside the program (as Shell Execute
// does), so a file holding it is held back.
class ReachingDouble : public CInstBase, public pf::Reaches<pf::SystemReach::kFilesOrPrograms> {
public:
    ReachingDouble(CSynthBase* root, CInstModuleBase* parent, BYTE x, BYTE y)
        : CInstBase(root, parent, TriggerSymbol(kReaching, false), x, y)
    {
    }
    CString GetTypeName() override { return "Reaching"; }
    void L2R_TriggerId(int, short) override { ++g_reachingTriggers; }
};

template <class T>
CInstBase* CreateAt(CSynthBase* root, CInstModuleBase* parent, const CSymbol*, BYTE x, BYTE y)
{
    return new T(root, parent, x, y);
}

constexpr pf::ComponentRow kDeviceRows[] = {
    {kMidiPartner, "CInstBase", CreatePartner},
    {kMonoPartner, "CInstBase", CreatePartner},
    {kMidiInTypeId, "DeviceDouble", CreateDevice<kMidiInTypeId>},
    {kAsioInTypeId, "DeviceDouble", CreateDevice<kAsioInTypeId>},
    {kAsioOutTypeId, "DeviceDouble", CreateDevice<kAsioOutTypeId>},
    {kDirectSoundOutTypeId, "DeviceDouble", CreateDevice<kDirectSoundOutTypeId>},
    {kMidiOutTypeId, "DeviceDouble", CreateDevice<kMidiOutTypeId>},
    {kAfterLoadTrigger, "AfterLoadTrigger", CreateAt<AfterLoadTrigger>},
    {kReaching, "ReachingDouble", CreateAt<ReachingDouble>},
};

DeviceDouble* Device(CInstBase* inst)
{
    return dynamic_cast<DeviceDouble*>(inst);
}

// Module boundary ids of the core.
constexpr short kMidiIn = 73, kMidiOut = 74, kMonoIn = 75, kMonoOut = 76, kGenericIn = 138;

// ---------------------------------------------------------------------------
class EXEDoc : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_world = std::make_unique<pf_test::CoreWorld>(pf::BuiltinSymbolBuilders());
        ASSERT_TRUE(pf::RegisterComponents(kDeviceRows));
    }
    static void TearDownTestSuite()
    {
        for (const pf::ComponentRow& row : kDeviceRows)
            pf::UnregisterComponent(row.typeId);
        g_deviceSymbols.clear();
        s_world.reset();
    }
    void SetUp() override
    {
        pf::MessageService::Instance().ClearRecord();
        pf::MessageService::Instance().SetEchoToStderr(false);
        m_hosts = std::make_unique<InstalledHostDoubles>(&m_log);
        m_hosts->asio.m_drivers = {"JACK", "Null"};
        m_hosts->directSound.m_devices = {"default"};
        g_itemCounts = {{kAsioInTypeId, 2}, {kAsioOutTypeId, 2}, {kDirectSoundOutTypeId, 1},
                        {kMidiInTypeId, 3}, {kMidiOutTypeId, 2}};
        g_refused.clear();
        m_app = std::make_unique<CEXEApp>();
        m_savedZoom = GetAppSettings().m_defaultZoom;
    }
    void TearDown() override
    {
        GetAppSettings().m_defaultZoom = m_savedZoom;
        delete g_pSchematicFile;
        g_pSchematicFile = nullptr;
        m_hosts.reset();
        pf::MessageService::Instance().SetEchoToStderr(true);
    }

    // A top module in `engine` whose boundary components are the given
    // ids in order (-kGenericIn: the generic input set to Stream), each
    // linked inside to a partner of its type.
    static CInstCustom* BuildTop(CSynth& engine, const std::vector<short>& boundary)
    {
        CInstCustom* root = engine.GetRootInstCustom();
        auto* top = new CInstCustom(&engine, root, nullptr, 10, 10);
        root->AddContentInst(top);
        int y = 2;
        for (short id : boundary) {
            CInstBase* io = CreateInst(&engine, top, short(id < 0 ? -id : id), 4, BYTE(y));
            EXPECT_NE(io, nullptr) << id;
            top->AddContentInst(io);
            if (id == -kGenericIn)
                io->SetOutType(0, pf::conn::Stream);
            const bool input = id == kMidiIn || id == kMonoIn || id == -kGenericIn;
            const bool midi = id == kMidiIn || id == kMidiOut;
            CInstBase* partner =
                CreateInst(&engine, top, midi ? kMidiPartner : kMonoPartner, 20, BYTE(y));
            top->AddContentInst(partner);
            if (input)
                top->CreateLink(io, partner, 0, 0);
            else
                top->CreateLink(partner, io, 0, 0);
            y += 4;
        }
        return top;
    }

    // The schematic stream of a top module with these boundary ids (and
    // whatever `extra` adds), as the exporter writes it.
    static std::vector<BYTE> Stream(const std::vector<short>& boundary, const CDocumentHeader& header,
                                    void (*extra)(CSynth&, CInstCustom*) = nullptr)
    {
        CSynth engine;
        CInstCustom* top = BuildTop(engine, boundary);
        if (extra)
            extra(engine, top);

        CMemFile file;
        CArchive out(&file, CArchive::store);
        engine.m_bitmapPool.BeginSave();
        WriteSchematicStream(out, header, engine.m_bitmapPool, *top);
        engine.m_bitmapPool.EndSave();
        out.Close();
        std::vector<BYTE> bytes(size_t(file.GetLength()));
        file.SeekToBegin();
        file.Read(bytes.data(), UINT(bytes.size()));
        return bytes;
    }

    // Enough boundaries for a stream of some kilobytes: 2 inputs, 9 outputs.
    static std::vector<short> ManyBoundaries()
    {
        std::vector<short> ids = {kMonoIn, kMidiIn};
        ids.insert(ids.end(), 8, kMonoOut);
        ids.push_back(kMidiOut);
        return ids;
    }

    static CDocumentHeader Header()
    {
        CDocumentHeader header;
        header.m_clientWidth = 300;
        header.m_clientHeight = 150;
        header.m_headerZoom = 2.5f;
        header.m_defaultZoom = 8.0f;
        header.m_fileVersion = 93;
        return header;
    }

    // Makes the bytes the application's schematic file.
    void UseFile(const std::vector<BYTE>& bytes)
    {
        auto* file = new CMemFile();
        file->Write(bytes.data(), UINT(bytes.size()));
        file->SeekToBegin();
        delete g_pSchematicFile;
        g_pSchematicFile = file;
    }

    static std::vector<std::string> Messages() { return pf::MessageService::Instance().Recorded(); }

    CallLog m_log;
    std::unique_ptr<InstalledHostDoubles> m_hosts;
    std::unique_ptr<CEXEApp> m_app;
    float m_savedZoom = 0.0f;
    static std::unique_ptr<pf_test::CoreWorld> s_world;
};

std::unique_ptr<pf_test::CoreWorld> EXEDoc::s_world;

bool Linked(CInstBase* from, int out, CInstBase* to, int in)
{
    if (!from || !to || out >= from->GetOutputCount() || in >= to->GetInputCount())
        return false;
    for (CLink* link : to->GetInput(in)->GetLinks())
        if (link->GetStart() == from->GetOutput(out))
            return true;
    return false;
}

// ---------------------------------------------------------------------------
TEST_F(EXEDoc, LoadsHeaderTopModuleAndBringsTheEngineUp)
{
    UseFile(Stream({kMonoOut, kMonoOut}, Header()));
    CEXEDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_NE(doc.GetTopModule(), nullptr);
    EXPECT_EQ(doc.GetTopModule()->GetOutputCount(), 2);
    EXPECT_EQ(doc.GetHeader().m_headerZoom, 2.5f);
    float zoom = GetAppSettings().m_defaultZoom;
    const float eight = 8.0f;
    EXPECT_EQ(std::memcmp(&zoom, &eight, sizeof zoom), 0);
    EXPECT_EQ(doc.GetSynth().GetRootInstCustom()->GetZoom(), 2.5f);
    EXPECT_EQ(doc.GetSynth().m_bLoaded, 1);
    EXPECT_EQ(doc.GetSynth().m_bCompileBlocked, 0);
    EXPECT_EQ(doc.GetSynth().GetRedrawSuspension(), 0);
    // An empty name and about text keep the defaults.
    EXPECT_EQ(g_aboutText, DefaultAboutText());
    EXPECT_EQ(g_aboutTitle, CString("About This Application"));
    doc.InitTitle(nullptr);
    EXPECT_EQ(doc.GetTitle(), CString("Patchforge Built Application"));
    EXPECT_TRUE(Messages().empty());
}

// A header zoom that is no number, not above 0 or past the editor's largest
// is a damaged file's: the user's "Default Zoom" stands for it, and the
// setting keeps its value.
TEST_F(EXEDoc, ADamagedHeaderZoomIsNotTaken)
{
    const float nan = std::nanf("");
    const float user = 6.0f;
    const struct {
        float headerZoom, defaultZoom;
        float rootZoom, setting;
    } rows[] = {
        {2.5f, 8.0f, 2.5f, 8.0f},
        {nan, nan, user, user},
        {0.0f, -1.0f, user, user},
        {1e10f, 201.0f, user, user},
        {200.0f, std::numeric_limits<float>::infinity(), 200.0f, user},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.headerZoom << " " << row.defaultZoom);
        GetAppSettings().m_defaultZoom = user;
        CDocumentHeader header = Header();
        header.m_headerZoom = row.headerZoom;
        header.m_defaultZoom = row.defaultZoom;
        UseFile(Stream({kMonoOut}, header));
        CEXEDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        EXPECT_EQ(doc.GetSynth().GetRootInstCustom()->GetZoom(), row.rootZoom);
        EXPECT_EQ(GetAppSettings().m_defaultZoom, row.setting);
        EXPECT_TRUE(Messages().empty());
    }
}

// The header's zoom is stored as read, below 1.0 too; the zoom commands keep
// their lower bound.
TEST_F(EXEDoc, TheHeadersZoomIsStoredAsRead)
{
    for (float zoom : {0.5f, 1.0f, 2.5f}) {
        SCOPED_TRACE(zoom);
        CDocumentHeader header = Header();
        header.m_headerZoom = zoom;
        UseFile(Stream({kMonoOut}, header));
        CEXEDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        EXPECT_EQ(doc.GetSynth().GetRootInstCustom()->GetZoom(), zoom);
        doc.SetZoomFactor(1.0f);
        EXPECT_EQ(doc.GetSynth().GetRootInstCustom()->GetZoom(), std::max(zoom, 1.0f));
    }
}

TEST_F(EXEDoc, NamedHeaderSetsTheAboutBoxAndTitle)
{
    CDocumentHeader header = Header();
    header.m_appName = "Bass Box";
    header.m_aboutText = "Made by me";
    UseFile(Stream({kMonoOut}, header));
    CEXEDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(g_aboutText, CString("Made by me"));
    EXPECT_EQ(g_aboutTitle, CString("About Bass Box"));
    doc.InitTitle(nullptr);
    EXPECT_EQ(doc.GetTitle(), CString("Bass Box"));
}

TEST_F(EXEDoc, ZippedStreamLoadsLikeThePlainOne)
{
    const std::vector<BYTE> plain = Stream(ManyBoundaries(), Header());
    CMemFile zipped;
    {
        CSchematicArchive archive(&zipped, false, true);
        archive.GetArchive().Write(plain.data(), UINT(plain.size()));
        archive.Close();
        ASSERT_TRUE(archive.IsStoredZipped());
    }
    std::vector<BYTE> bytes(size_t(zipped.GetLength()));
    zipped.SeekToBegin();
    zipped.Read(bytes.data(), UINT(bytes.size()));
    UseFile(bytes);
    CEXEDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_NE(doc.GetTopModule(), nullptr);
    EXPECT_EQ(doc.GetTopModule()->GetOutputCount(), 9);
}

TEST_F(EXEDoc, WithoutAFileTheDocumentStaysEmpty)
{
    CEXEDoc doc;
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.GetTopModule(), nullptr);
    EXPECT_TRUE(doc.HasNoFrontPanel());
    EXPECT_TRUE(Messages().empty());
}

// Each cut says so once, in plain words that name the file (the schematic
// when the document was given no name).
TEST_F(EXEDoc, EveryCutOfTheStreamIsOneMessageAndAnEmptyDocument)
{
    // A chain of partners makes the module's content and link records long.
    const std::vector<BYTE> bytes = Stream(ManyBoundaries(), Header(), [](CSynth& engine, CInstCustom* top) {
        CInstBase* previous = nullptr;
        for (int i = 0; i < 40; ++i) {
            CInstBase* next = CreateInst(&engine, top, kMonoPartner, 40 + i, 60);
            top->AddContentInst(next);
            if (previous)
                top->CreateLink(previous, next, 0, 0);
            previous = next;
        }
    });
    ASSERT_GT(bytes.size(), 800u);
    for (size_t cut = 97; cut < bytes.size(); cut += 97) {
        UseFile(std::vector<BYTE>(bytes.begin(), bytes.begin() + long(cut)));
        pf::MessageService::Instance().ClearRecord();
        CEXEDoc doc;
        const bool named = cut % 2 == 0;
        if (named)
            doc.SetFileName("cut.pfe");
        const int depth = doc.GetSynth().GetRedrawSuspension();
        EXPECT_FALSE(doc.OnNewDocument()) << "cut at " << cut;
        EXPECT_EQ(Messages(), std::vector<std::string>{
                                  named ? "\"cut.pfe\" cannot be opened: the schematic is damaged or incomplete"
                                        : "The schematic cannot be opened: it is damaged or incomplete"})
            << "cut at " << cut;
        EXPECT_EQ(doc.GetTopModule(), nullptr);
        EXPECT_EQ(doc.GetSynth().GetRootInstCustom()->GetContent()->GetInstCount(), 0);
        EXPECT_EQ(doc.GetSynth().m_bCompileBlocked, 0);
        EXPECT_EQ(doc.GetSynth().m_bLoaded, 1);
        EXPECT_EQ(doc.GetSynth().GetRedrawSuspension(), depth);
        EXPECT_TRUE(doc.HasNoFrontPanel());
    }
}

// ---------------------------------------------------------------------------
// Default devices
TEST_F(EXEDoc, DefaultDevicesLinkEveryBoundaryTheDevicesServe)
{
    UseFile(Stream({-kGenericIn, kMonoIn, kMonoOut, kMonoOut, kMidiOut}, Header()));
    CEXEDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    CInstCustom* top = doc.GetTopModule();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetInput(0)->GetType(), pf::conn::Mono) << "the Stream input became Mono";

    ASSERT_NE(doc.m_pAsioIn, nullptr);
    ASSERT_NE(doc.m_pAsioOut, nullptr);
    ASSERT_NE(doc.m_pDirectSoundOut, nullptr);
    ASSERT_NE(doc.m_pMidiOut, nullptr);
    EXPECT_EQ(doc.m_pMidiIn, nullptr);

    struct Expected {
        CInstBase* from;
        int out;
        CInstBase* to;
        int in;
    };
    const Expected links[] = {
        {doc.m_pAsioIn, 0, top, 0},      {doc.m_pAsioIn, 0, top, 1},
        {top, 0, doc.m_pAsioOut, 0},     {top, 0, doc.m_pDirectSoundOut, 0},
        {top, 1, doc.m_pAsioOut, 1},     {top, 1, doc.m_pDirectSoundOut, 1},
        {top, 2, doc.m_pMidiOut, 0},
    };
    for (const Expected& link : links)
        EXPECT_TRUE(Linked(link.from, link.out, link.to, link.in));
    // Made in the root beside the top module, at their places, first item
    // selected (the audio ones: the JACK driver, which plays, and so no
    // DirectSound device), and the engine handed to the hosts.
    CSchematic* content = doc.GetSynth().GetRootInstCustom()->GetContent();
    EXPECT_EQ(content->GetInstCount(), 5);
    for (CInstBase* device : {doc.m_pAsioIn, doc.m_pAsioOut, doc.m_pDirectSoundOut, doc.m_pMidiOut}) {
        EXPECT_EQ(device->GetParent(), doc.GetSynth().GetRootInstCustom());
        EXPECT_EQ(Device(device)->m_selected, device == doc.m_pDirectSoundOut ? -1 : 0);
    }
    EXPECT_EQ(doc.m_pAsioOut->m_gridX, 100);
    EXPECT_EQ(doc.m_pDirectSoundOut->m_gridY, 12);
    EXPECT_EQ(m_log.Starting("asio.SetAsioSynth").size(), 2u);
    EXPECT_EQ(m_log.Starting("directsound.SetDirectSoundSynth").size(), 1u);
}

TEST_F(EXEDoc, DefaultDevicesFollowWhatTheMachineHasAndTheSchematicBrings)
{
    struct Case {
        const char* name;
        std::vector<short> boundary;
        bool asio;
        bool directSound;
        bool midiInInside;  // a MIDI In directly inside the top module
        bool midiInDeeper;  // a MIDI In inside a sub-module only
        int devicesMade;
        int input0Links;
    };
    const Case cases[] = {
        {"MIDI In inside the top module", {kMonoIn, kMonoOut, kMidiOut}, true, true, true, false, 0, 0},
        {"MIDI In in a sub-module", {kMonoIn, kMonoOut, kMidiOut}, true, true, false, true, 4, 1},
        {"no ASIO driver", {kMonoIn, kMonoOut}, false, true, false, false, 1, 0},
        {"no device at all", {kMonoIn, kMonoOut}, false, false, false, false, 0, 0},
        {"MIDI only", {kMidiIn, kMidiOut}, false, false, false, false, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_hosts->asio.m_drivers = c.asio ? CStringArray{"JACK"} : CStringArray{};
        m_hosts->directSound.m_devices = c.directSound ? CStringArray{"default"} : CStringArray{};
        void (*extra)(CSynth&, CInstCustom*) = nullptr;
        if (c.midiInInside)
            extra = [](CSynth& engine, CInstCustom* top) {
                top->AddContentInst(CreateInst(&engine, top, kMidiInTypeId, 30, 30));
            };
        if (c.midiInDeeper)
            extra = [](CSynth& engine, CInstCustom* top) {
                auto* sub = new CInstCustom(&engine, top, nullptr, 40, 40);
                top->AddContentInst(sub);
                sub->AddContentInst(CreateInst(&engine, sub, kMidiInTypeId, 2, 2));
            };
        UseFile(Stream(c.boundary, Header(), extra));
        CEXEDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        const int made = doc.GetSynth().GetRootInstCustom()->GetContent()->GetInstCount() - 1;
        EXPECT_EQ(made, c.devicesMade);
        EXPECT_EQ(doc.GetTopModule()->GetInput(0)->GetLinkCount(), c.input0Links);
        if (!c.asio) {
            EXPECT_EQ(doc.m_pAsioIn, nullptr);
        }
        if (c.midiInInside) {
            EXPECT_NE(doc.m_pMidiIn, nullptr) << "the schematic's own MIDI In is the menu's";
        }
    }
}

// The default audio components start one device: an audible ASIO driver
// where the list has one (the ASIO ones take theirs as they are made, the
// silent one when the audible one does not start), else the first
// DirectSound device, else the silent driver. A device that could not be
// opened is named in one notice that says where the schematic plays;
// without any device to open, the notice says it plays silently. A render
// has no notice.
TEST_F(EXEDoc, DefaultAudioStartsTheFirstDeviceThatPlays)
{
    constexpr int kAny = -2;      // the ASIO selection does not matter
    constexpr int kNotMade = -3;  // no component of that kind
    struct Case {
        const char* name;
        CStringArray asio;
        CStringArray directSound;
        std::set<std::pair<short, int>> refused;
        int asioOut;
        int directSoundOut;
        const char* notice; // none: null
    };
    const Case cases[] = {
        {"a JACK server answers", {"JACK", "Null"}, {"default"}, {}, 0, -1, nullptr},
        {"a render", {"WAV File"}, {}, {}, 0, kNotMade, nullptr},
        // Its file is its one device: nothing falls back, the render says why.
        {"a render whose file cannot be written", {"WAV File"}, {}, {{kAsioInTypeId, 0}, {kAsioOutTypeId, 0}},
         kAny, kNotMade, nullptr},
        {"JACK does not start", {"JACK", "Null"}, {"default"}, {{kAsioInTypeId, 0}, {kAsioOutTypeId, 0}}, 1, 0,
         "The audio device \"JACK\" could not be opened: playing on \"Device 0\" instead"},
        {"JACK and the device do not start", {"JACK", "Null"}, {"default"},
         {{kAsioInTypeId, 0}, {kAsioOutTypeId, 0}, {kDirectSoundOutTypeId, 0}}, 1, -1,
         "The audio device \"JACK\" could not be opened: playing silently"},
        {"no JACK server", {"Null"}, {"default"}, {}, kAny, 0, nullptr},
        {"the device does not start", {"Null"}, {"default"}, {{kDirectSoundOutTypeId, 0}}, 0, -1,
         "The audio device \"Device 0\" could not be opened: playing silently"},
        {"no device at all", {"Null"}, {}, {}, 0, kNotMade, kPlayingSilentlyNotice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf::MessageService::Instance().ClearRecord();
        m_hosts->asio.m_drivers = c.asio;
        m_hosts->directSound.m_devices = c.directSound;
        g_itemCounts[kAsioInTypeId] = g_itemCounts[kAsioOutTypeId] = int(c.asio.size());
        g_refused = c.refused;
        UseFile(Stream({kMonoIn, kMonoOut, kMonoOut}, Header()));
        CEXEDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        ASSERT_NE(doc.m_pAsioOut, nullptr);
        if (c.asioOut != kAny) {
            EXPECT_EQ(Device(doc.m_pAsioOut)->m_selected, c.asioOut);
        }
        if (c.directSoundOut == kNotMade) {
            EXPECT_EQ(doc.m_pDirectSoundOut, nullptr);
        } else {
            EXPECT_EQ(Device(doc.m_pDirectSoundOut)->m_selected, c.directSoundOut);
        }
        EXPECT_EQ(Messages(), c.notice ? std::vector<std::string>{c.notice} : std::vector<std::string>{});
    }
}

// Listing the DirectSound devices starts the audio library, which probes
// every device of every sound system: while the audible ASIO driver plays,
// the list waits until the load has compiled (the schematic sounds first);
// otherwise the load needs it to choose its device; without a Mono output
// nothing asks for it.
TEST_F(EXEDoc, DirectSoundDevicesAreListedOnceTheSchematicPlaysOnAsio)
{
    // Records, at each listing, whether the load had compiled by then.
    struct ListingHost : pf_test::DirectSoundHostDouble {
        using pf_test::DirectSoundHostDouble::DirectSoundHostDouble;
        void ListDirectSoundOutputs(CStringArray& names) override
        {
            compiledAtListing.push_back(doc && doc->GetSynth().m_bCompileBlocked == 0);
            pf_test::DirectSoundHostDouble::ListDirectSoundOutputs(names);
        }
        CEXEDoc* doc = nullptr;
        std::vector<bool> compiledAtListing;
    };
    struct Case {
        const char* name;
        CStringArray asio;
        std::set<std::pair<short, int>> refused;
        std::vector<short> boundary;
        std::vector<bool> compiledAtListing;
    };
    const Case cases[] = {
        {"a JACK server answers", {"JACK", "Null"}, {}, {kMonoIn, kMonoOut, kMonoOut}, {true}},
        {"JACK does not start", {"JACK", "Null"}, {{kAsioInTypeId, 0}, {kAsioOutTypeId, 0}},
         {kMonoIn, kMonoOut, kMonoOut}, {false}},
        {"no JACK server", {"Null"}, {}, {kMonoIn, kMonoOut, kMonoOut}, {false}},
        {"no Mono output", {"JACK", "Null"}, {}, {kMonoIn, kMidiOut}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListingHost host(&m_log);
        host.m_devices = {"default"};
        InstallDirectSoundHost(&host);
        m_hosts->asio.m_drivers = c.asio;
        g_itemCounts[kAsioInTypeId] = g_itemCounts[kAsioOutTypeId] = int(c.asio.size());
        g_refused = c.refused;
        UseFile(Stream(c.boundary, Header()));
        {
            CEXEDoc doc;
            host.doc = &doc;
            ASSERT_TRUE(doc.OnNewDocument());
            EXPECT_EQ(host.compiledAtListing, c.compiledAtListing);
            EXPECT_EQ(doc.m_pDirectSoundOut != nullptr, !c.compiledAtListing.empty());
            if (doc.m_pDirectSoundOut) {
                EXPECT_TRUE(Linked(doc.GetTopModule(), 0, doc.m_pDirectSoundOut, 0));
                EXPECT_TRUE(Linked(doc.GetTopModule(), 1, doc.m_pDirectSoundOut, 1));
            }
        }
        InstallDirectSoundHost(&m_hosts->directSound);
    }
}

// A load asked to hold back a schematic that reaches outside the program
// shows it and runs nothing of it: no trigger (not even After Load's), no
// default devices; a schematic with nothing of the kind is released and
// loads as ever; loaded trusted, the trigger comes.
TEST_F(EXEDoc, AHeldLoadShowsTheSchematicAndRunsNothingOfIt)
{
    struct Case {
        const char* name;
        bool reaching;
        bool held;
        bool heldAfter;
        int devicesMade;
        int triggers;
    };
    const Case cases[] = {
        {"reaching, held", true, true, true, 0, 0},
        {"reaching, trusted", true, false, false, 2, 1},
        {"harmless, held", false, true, false, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_reachingTriggers = 0;
        void (*extra)(CSynth&, CInstCustom*) = nullptr;
        if (c.reaching)
            extra = [](CSynth& engine, CInstCustom* top) {
                engine.SetHeld(true);
                CInstBase* source = CreateInst(&engine, top, kAfterLoadTrigger, 30, 30);
                CInstBase* reaching = CreateInst(&engine, top, kReaching, 40, 30);
                top->AddContentInst(source);
                top->AddContentInst(reaching);
                top->CreateLink(source, reaching, 0, 0);
            };
        UseFile(Stream({kMonoOut, kMonoOut}, Header(), extra));
        CEXEDoc doc;
        if (c.held)
            doc.HoldUntilTrusted();
        ASSERT_TRUE(doc.OnNewDocument());
        ASSERT_NE(doc.GetTopModule(), nullptr);
        EXPECT_EQ(doc.GetSynth().IsHeld(), c.heldAfter);
        EXPECT_EQ(doc.GetSystemReaching(), c.heldAfter ? std::vector<CString>{"Reaching"} : std::vector<CString>{});
        EXPECT_EQ(doc.GetSynth().GetRootInstCustom()->GetContent()->GetInstCount() - 1, c.devicesMade);
        EXPECT_EQ(g_reachingTriggers, c.triggers);
        EXPECT_EQ(doc.GetSynth().m_bLoaded, 1);
    }
}

// ---------------------------------------------------------------------------
// Device menus
class EXEDocMenus : public EXEDoc {
protected:
    // A main menu with the three device popups and their placeholders.
    void MakeMenu() { ASSERT_TRUE(pf_test::MakeDeviceMenuBar(m_menu)); }
    void Build(CEXEDoc& doc)
    {
        doc.BuildAudioMenu(&m_menu);
        doc.BuildMidiOutMenu(&m_menu);
        doc.BuildMidiInMenu(&m_menu);
    }
    std::vector<std::string> PopupTexts()
    {
        std::vector<std::string> texts;
        for (const pf::ui::MenuItemView& item : pf::ui::MenuItems(m_menu.m_hMenu))
            texts.push_back(item.text);
        return texts;
    }
    std::vector<UINT> Ids(int position)
    {
        std::vector<UINT> ids;
        for (int i = 0; i < m_menu.GetSubMenu(position)->GetMenuItemCount(); ++i)
            ids.push_back(m_menu.GetSubMenu(position)->GetMenuItemID(i));
        return ids;
    }
    CMenu m_menu;
};

TEST_F(EXEDocMenus, ItemsPerDeviceWithTheirIds)
{
    UseFile(Stream({kMonoIn, kMonoOut, kMidiOut}, Header()));
    m_hosts->asio.m_drivers = {"JACK"};
    g_itemCounts[kMidiOutTypeId] = 2;
    CEXEDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    MakeMenu();
    Build(doc);
    EXPECT_EQ(PopupTexts(), (std::vector<std::string>{"MIDI &Out", "&Audio", "Zoom"}))
        << "no MIDI In component: its popup goes";
    EXPECT_EQ(Ids(0), (std::vector<UINT>{33300, 33301}));
    // Direct Sound items, a separator, then the ASIO In's.
    EXPECT_EQ(Ids(1), (std::vector<UINT>{33000, 0, 33100, 33101}));
    CString text;
    m_menu.GetSubMenu(1)->GetMenuString(2, text, MF_BYPOSITION);
    EXPECT_EQ(text, CString("Device 0"));
}

TEST_F(EXEDocMenus, EmptyPopupsGoAndTheOthersKeepTheirPlaces)
{
    struct Case {
        const char* name;
        std::vector<short> boundary;
        bool devices;
        int midiOutItems;
        int directSoundItems;
        std::vector<std::string> popups;
        size_t firstPopupItems;
    };
    const Case cases[] = {
        {"empty MIDI Out", {kMidiIn, kMidiOut}, false, 0, 1, {"MIDI &In", "Zoom"}, 3},
        {"no devices", {kMonoOut}, false, 2, 1, {"Zoom"}, 1},
        {"150 devices", {kMonoOut}, true, 2, 150, {"&Audio", "Zoom"}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_hosts->asio.m_drivers = {};
        m_hosts->directSound.m_devices = c.devices ? CStringArray{"default"} : CStringArray{};
        g_itemCounts[kMidiOutTypeId] = c.midiOutItems;
        g_itemCounts[kDirectSoundOutTypeId] = c.directSoundItems;
        UseFile(Stream(c.boundary, Header()));
        CEXEDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        m_menu.DestroyMenu();
        MakeMenu();
        Build(doc);
        EXPECT_EQ(PopupTexts(), c.popups);
        EXPECT_EQ(size_t(m_menu.GetSubMenu(0)->GetMenuItemCount()), c.firstPopupItems);
    }
}

TEST_F(EXEDocMenus, CommandsToggleItemsAndUpdatesCheckTheSelection)
{
    UseFile(Stream({kMonoOut}, Header()));
    m_hosts->asio.m_drivers = {};
    g_itemCounts[kDirectSoundOutTypeId] = 3;
    CEXEDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    DeviceDouble* out = Device(doc.m_pDirectSoundOut);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->m_selected, 0);

    EXPECT_TRUE(doc.OnCmdMsg(33002, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(out->m_selected, 2);
    AFX_CMDHANDLERINFO query{nullptr};
    EXPECT_FALSE(doc.OnCmdMsg(33001, CN_COMMAND, nullptr, &query)) << "a question is not a command";
    EXPECT_EQ(out->m_selected, 2);
    EXPECT_FALSE(doc.OnCmdMsg(33300 + 100, CN_COMMAND, nullptr, nullptr)) << "beyond the last range";

    MakeMenu();
    Build(doc);
    for (int item = 0; item < 3; ++item) {
        CCmdUI ui;
        ui.m_nID = UINT(33000 + item);
        ui.m_nIndex = UINT(item);
        ui.m_pMenu = m_menu.GetSubMenu(0);
        EXPECT_TRUE(doc.OnCmdMsg(ui.m_nID, CN_UPDATE_COMMAND_UI, &ui, nullptr));
        EXPECT_EQ(ui.m_pMenu->GetMenuState(UINT(item), MF_BYPOSITION) & MF_CHECKED,
                  item == 2 ? UINT(MF_CHECKED) : 0u);
    }
}

} // namespace
