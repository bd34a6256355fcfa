// The module record in every layout, its copies and its files.
//
// The fixtures of the version thresholds are kept in tests/fixtures/
// schematics in the form of a "MODULE" resource (u32 length, u16 version,
// the record), so that the built-in module loader reads them as they are and
// the fuzz runs start from them. The test below checks that the kept files
// are what the builders here make; PF_REGENERATE_FIXTURES=1 rewrites them.
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

#include "core/SchematicFormatKit.h"
#include "core/format/LoadProgress.h"
#include "core/format/ModuleResources.h"
#include "core/graph/FormatVersions.h"
#include "core/graph/GraphSettings.h"
#include "core/wireless/Wireless.h"
#include "support/TestEnv.h"

namespace pf_test {
namespace {

using namespace pf::conn;

// Float In (3) at (2, 4) and Float Out (5) at (20, 4), one link between.
Content FloatPair(WORD version, int revision = pf::kSchematicFormatVersion)
{
    return Content(version, revision).Component(3, 2, 4).Component(5, 20, 4).Link(0, 0, 1, 0);
}

// The module record "Top" of the format's reference: 55 bytes.
const std::vector<BYTE> kTopModule = {
    0x01, 0x00,                                                             // type id 1
    0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // zoom 8, origin
    0x03, 0x54, 0x6F, 0x70,                                                 // "Top"
    0x0A, 0x0A,                                                             // grid 10, 10
    0x02,                                                                   // two components
    0x03, 0x00, 0x02, 0x04, 0x00,                                           // Float In
    0x05, 0x00, 0x14, 0x04, 0x00,                                           // Float Out
    0x01, 0x00,                                                             // one link
    0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                   // 0.0 -> 1.0
    0x06, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,                         // width, height
    0x00, 0x00, 0x00, 0x00, 0x00,                                           // shared .. flags
};

ModuleRecord TopRecord()
{
    return ModuleRecord(94, "Top").View(8, 0, 0).Grid(10, 10).WithContent(FloatPair(94)).Size(6, 4);
}

// The version-threshold fixtures.
struct Fixture {
    const char* name;
    std::function<ModuleRecord()> make;
};

ModuleRecord Version1(int revision)
{
    LinkSpec link{0, 0, 1, 0, {{5, 6}, {7, 8}}, 0, 0};
    return ModuleRecord(1, "Old")
        .Revision(revision)
        .Grid(3, 4)
        .WithContent(Content(1, revision).Component(3, 2, 4).Component(5, 20, 4).Link(link))
        .Size(6, 3);
}

// A Module GUI whose own data is its box size, and a Float In.
Content PanelContent(WORD version, short guiId = kModuleGuiId)
{
    return Content(version).Component(guiId, 1, 1, "", Bytes().I32(10).I32(8)).Component(3, 0, 4);
}

// Data (7) feeding two Float Outs from its one output, the second link
// first in the output's stored order.
Content OrderedLinks(WORD version)
{
    return Content(version)
        .Component(kDataStubId, 1, 1, "", Bytes().I32(1).Str(""))
        .Component(5, 10, 1)
        .Component(5, 10, 5)
        .Link(LinkSpec{0, 0, 1, 0, {}, 1, 0})
        .Link(LinkSpec{0, 0, 2, 0, {}, 0, 0});
}

// A Module Input (138) stored with the Graph type (10).
Content GraphInput(WORD version)
{
    return Content(version).Component(138, 2, 2, "in", Bytes().U8(Graph).U8(1).Str("<0>"));
}

// An inner module holding a Data component (width from version 91).
Content NestedData(WORD version)
{
    Bytes data = Bytes().I32(42);
    if (version >= DataStub::kWidthVersion)
        data.F32(7.5f);
    data.Str("deep");
    const ModuleRecord inner =
        ModuleRecord(version, "Inner").WithContent(Content(version).Component(kDataStubId, 3, 3, "", data));
    return Content(version).Module(inner);
}

const Fixture kFixtures[] = {
    {"v001-revision2", [] { return Version1(2); }},
    {"v001-revision3", [] { return Version1(3); }},
    {"v052-panel",
     [] {
         return ModuleRecord(52, "Panel").WithContent(PanelContent(52)).Size(20, 15).PanelRect(0x00, 1, 2, 18, 12);
     }},
    {"v054-panel-corner",
     [] { return ModuleRecord(54, "Corner").WithContent(PanelContent(54)).PanelRect(0x1F).PanelMode(2); }},
    {"v055-panel-hidden", [] { return ModuleRecord(55, "Hidden").WithContent(PanelContent(55)).PanelMode(0); }},
    {"v057-front-panel-graph",
     [] { return ModuleRecord(57, "Graph57").WithContent(FloatPair(57)).Size(6, 4).FrontPanelBlock(Bytes().U8(42)); }},
    {"v061-link-order",
     [] { return ModuleRecord(61, "Order61").WithContent(OrderedLinks(61)).FrontPanelBlock(Bytes().U8(7).I16(3)); }},
    {"v062-link-order", [] { return ModuleRecord(62, "Order62").WithContent(OrderedLinks(62)); }},
    {"v067-properties-graph",
     [] { return ModuleRecord(67, "Props67").WithContent(FloatPair(67)).PropertiesBlock(Bytes().U8(9)).Flags(2); }},
    {"v069-panel-shift",
     [] {
         return ModuleRecord(69, "Shift").WithContent(PanelContent(69, kPropertiesGuiId)).PanelMode(1).PanelShift(3, 4);
     }},
    {"v077-byte-link-count", [] { return ModuleRecord(77, "Links77").WithContent(FloatPair(77)); }},
    {"v078-wide-link-count", [] { return ModuleRecord(78, "Links78").WithContent(FloatPair(78)); }},
    {"v087-graph-input", [] { return ModuleRecord(87, "Graph87").WithContent(GraphInput(87)); }},
    {"v088-graph-input", [] { return ModuleRecord(88, "Graph88").WithContent(GraphInput(88)); }},
    {"v090-nested-data", [] { return ModuleRecord(90, "Nest90").WithContent(NestedData(90)); }},
    {"v091-nested-data", [] { return ModuleRecord(91, "Nest91").WithContent(NestedData(91)); }},
    {"v094-top", [] { return TopRecord(); }},
};

// The record of `levels` modules "M", each the one component of the one
// around it, the innermost empty. Spliced from the one-level record (type
// id, view, caption, grid: 18 bytes; the component count; the link count;
// the rest) so that deep records cost no more than their bytes.
std::vector<BYTE> NestedModules(int levels)
{
    const std::vector<BYTE> one = ModuleRecord(94, "M").Build().Data();
    const size_t countAt = 18, restAt = countAt + 3;
    std::vector<BYTE> bytes;
    for (int i = 1; i < levels; ++i) {
        bytes.insert(bytes.end(), one.begin(), one.begin() + long(countAt));
        bytes.push_back(1);
    }
    bytes.insert(bytes.end(), one.begin(), one.end());
    for (int i = 1; i < levels; ++i) {
        bytes.insert(bytes.end(), {0, 0});
        bytes.insert(bytes.end(), one.begin() + long(restAt), one.end());
    }
    return bytes;
}

// The record in its "MODULE" resource form.
std::vector<BYTE> ResourceForm(const ModuleRecord& record)
{
    const Bytes body = record.Build();
    return Bytes().U32(uint32_t(body.Size())).U16(record.Version()).Append(body).Data();
}

class ModuleRecords : public FormatTest {
protected:
    CInstCustom* LoadFixture(const char* name)
    {
        for (const Fixture& fixture : kFixtures)
            if (std::string(fixture.name) == name)
                return Load(fixture.make());
        ADD_FAILURE() << "no fixture " << name;
        return nullptr;
    }
    static CSchematic* ContentOf(CInstCustom* module) { return module->GetContent(); }
};

// ===========================================================================
// The reference record and the kept fixtures
// ===========================================================================

TEST_F(ModuleRecords, TheReferenceTopModuleLoadsAndSavesByteForByte)
{
    ASSERT_EQ(kTopModule.size(), 55u);
    EXPECT_EQ(Hex(TopRecord().Build().Data()), Hex(kTopModule));

    CInstCustom* top = Load(kTopModule, GetFileVersion());
    ASSERT_NE(top, nullptr);
    EXPECT_STREQ(top->m_caption, "Top");
    EXPECT_EQ(top->GetZoom(), 8.0f);
    EXPECT_EQ(top->m_gridX, 10);
    EXPECT_EQ(top->m_gridY, 10);
    CSchematic* content = ContentOf(top);
    ASSERT_EQ(content->GetInstCount(), 2);
    EXPECT_EQ(content->GetInst(0)->GetTypeId(), 3);
    EXPECT_EQ(content->GetInst(1)->m_gridX, 20);
    ASSERT_EQ(content->GetLinkCount(), 1);
    CLink* link = content->GetLink(0);
    EXPECT_EQ(link->GetStart(), content->GetInst(0)->GetOutput(0));
    EXPECT_EQ(link->GetEnd(), content->GetInst(1)->GetInput(0));
    EXPECT_EQ(top->GetInputCount(), 1);
    EXPECT_EQ(top->GetOutputCount(), 1);
    EXPECT_EQ(top->GetGridHeight(), 4);

    EXPECT_EQ(Hex(Save(top)), Hex(kTopModule));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ModuleRecords, KeptFixturesAreTheBuildersRecords)
{
    const bool regenerate = std::getenv("PF_REGENERATE_FIXTURES") != nullptr;
    for (const Fixture& fixture : kFixtures) {
        const std::string path = FixturesDir() + "/schematics/" + fixture.name + ".module";
        const std::vector<BYTE> made = ResourceForm(fixture.make());
        if (regenerate)
            WriteFileBytes(path, made.data(), made.size());
        EXPECT_EQ(Hex(ReadFileBytes(path)), Hex(made)) << path;
    }
}

// Every fixture loads with its version without a message; its record in the
// current layout reads back to the same record.
TEST_F(ModuleRecords, EveryFixtureLoadsAndItsCurrentRecordIsStable)
{
    for (const Fixture& fixture : kFixtures) {
        SCOPED_TRACE(fixture.name);
        pf::MessageService::Instance().ClearRecord();
        CInstCustom* module = Load(fixture.make());
        ASSERT_NE(module, nullptr);
        const std::vector<BYTE> current = Save(module);
        CInstCustom* again = Load(current, GetFileVersion());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(Hex(Save(again)), Hex(current));
        EXPECT_TRUE(Messages().empty()) << Messages().front();
    }
}

// Every cut of every fixture fails with the archive's failure or loads.
TEST_F(ModuleRecords, EveryTruncationOfEveryFixtureFailsCleanly)
{
    for (const Fixture& fixture : kFixtures) {
        const ModuleRecord record = fixture.make();
        const std::vector<BYTE> bytes = record.Build().Data();
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            const std::vector<BYTE> head(bytes.begin(), bytes.begin() + long(cut));
            EXPECT_EQ(Load(head, record.Version()), nullptr) << fixture.name << " cut " << cut;
        }
    }
}

// ===========================================================================
// Version thresholds
// ===========================================================================

TEST_F(ModuleRecords, Version1LinksHaveBendPointsFromModuleRevision3)
{
    CInstCustom* revision2 = LoadFixture("v001-revision2");
    CInstCustom* revision3 = LoadFixture("v001-revision3");
    ASSERT_TRUE(revision2 && revision3);
    EXPECT_EQ(revision2->m_moduleRevision, 2);
    EXPECT_EQ(revision3->m_moduleRevision, 3);
    // Version 1 has no view fields: the zoom stays the default.
    EXPECT_EQ(revision2->GetZoom(), pf::GetGraphSettings(&m_synth).defaultZoom);
    EXPECT_STREQ(revision2->m_caption, "Old");
    EXPECT_EQ(revision2->m_gridY, 4);

    ASSERT_EQ(ContentOf(revision2)->GetLinkCount(), 1);
    CLinkPoints* none = ContentOf(revision2)->GetLink(0)->GetPoints();
    EXPECT_TRUE(!none || none->GetCount() == 0);
    ASSERT_EQ(ContentOf(revision3)->GetLinkCount(), 1);
    CLinkPoints* points = ContentOf(revision3)->GetLink(0)->GetPoints();
    ASSERT_NE(points, nullptr);
    ASSERT_EQ(points->GetCount(), 2);
    EXPECT_EQ(points->GetX(1), 7);
    EXPECT_EQ(points->GetY(1), 8);
}

TEST_F(ModuleRecords, RunTimeModeReadsBendPointsAndDropsThem)
{
    pf::SetGraphSettingsSource([] {
        pf::GraphSettings settings;
        settings.runTimeLinks = true;
        settings.runTimePanels = true;
        return settings;
    });
    CInstCustom* module = LoadFixture("v001-revision3");
    pf::SetGraphSettingsSource(nullptr);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(ContentOf(module)->GetLinkCount(), 1);
    CLinkPoints* points = ContentOf(module)->GetLink(0)->GetPoints();
    EXPECT_TRUE(!points || points->GetCount() == 0);
}

TEST_F(ModuleRecords, Version52StoresThePanelSizeAndThePanelRectangle)
{
    CInstCustom* module = LoadFixture("v052-panel");
    ASSERT_NE(module, nullptr);
    auto* panel = dynamic_cast<RegisteringPanel*>(module->m_pShownPanel);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->m_width, 20);
    EXPECT_EQ(panel->m_height, 15);
    EXPECT_EQ(panel->m_view.X, 1.0f);
    EXPECT_EQ(panel->m_view.Width, 18.0f);
    EXPECT_EQ(panel->m_view.Height, 12.0f);
    // The module's own size: width 6, height for its one input.
    EXPECT_EQ(module->m_gridWidth, 6);
    EXPECT_EQ(module->m_gridHeight, 4);
    EXPECT_EQ(module->GetGridWidth(), 20);
}

TEST_F(ModuleRecords, Version54PlacesThePanelAtTheCornerAndVersion55HasNoRectangle)
{
    CInstCustom* corner = LoadFixture("v054-panel-corner");
    ASSERT_NE(corner, nullptr);
    auto* panel = dynamic_cast<RegisteringPanel*>(corner->m_pShownPanel);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(corner->m_pFrontPanel, panel);
    EXPECT_EQ(panel->m_view.X, -1.0f);
    EXPECT_EQ(panel->m_view.Y, 0.0f);
    EXPECT_EQ(panel->m_view.Width, 6.0f);
    EXPECT_EQ(panel->m_view.Height, 4.0f);

    // Panel mode 0 hides the panel the GUI showed when it was made.
    CInstCustom* hidden = LoadFixture("v055-panel-hidden");
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->m_pShownPanel, nullptr);
    EXPECT_EQ(hidden->m_pFrontPanel, nullptr);
    EXPECT_EQ(hidden->GetGridHeight(), 4);
}

TEST_F(ModuleRecords, SubGraphBlocksAreReadWithTheRecordsVersion)
{
    CInstCustom* graph57 = LoadFixture("v057-front-panel-graph");
    CInstCustom* order61 = LoadFixture("v061-link-order");
    CInstCustom* props = LoadFixture("v067-properties-graph");
    ASSERT_TRUE(graph57 && order61 && props);
    const auto& reads = RegisteringPanel::SubGraphReads();
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].version, 57);
    EXPECT_EQ(reads[0].value, 42);
    ASSERT_NE(graph57->GetFrontPanelGraphWirelessIn(), nullptr);
    EXPECT_EQ(graph57->GetFrontPanelGraphWirelessIn()->m_order, -1);
    EXPECT_EQ(reads[1].version, 61);
    ASSERT_NE(order61->GetFrontPanelGraphWirelessIn(), nullptr);
    EXPECT_EQ(order61->GetFrontPanelGraphWirelessIn()->m_order, 3);
    EXPECT_TRUE(reads[2].properties);
    EXPECT_EQ(reads[2].version, 67);
    EXPECT_EQ(props->m_flags, 2);

    // Written back: presence byte, then the block.
    const std::vector<BYTE> bytes = Save(props);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(Hex({bytes.end() - 4, bytes.end()}), Hex({0x00, 0x01, 0x09, 0x02}));
}

// The GUI of a generated sub-graph is the only reader of its block: a
// program whose factory makes no such GUI cannot read the record.
TEST_F(ModuleRecords, ASubGraphBlockWithoutItsReaderFailsTheLoad)
{
    pf::UnregisterComponent(kModuleGuiId);
    EXPECT_EQ(LoadFixture("v057-front-panel-graph"), nullptr);
    pf::RegisterComponents(kFormatStubs);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().front(), "Module Graph57 holds a generated front panel, which this "
                                  "program cannot read");
}

TEST_F(ModuleRecords, LinkOrderBytesFromVersion62)
{
    CInstCustom* old = LoadFixture("v061-link-order");
    CInstCustom* ordered = LoadFixture("v062-link-order");
    ASSERT_TRUE(old && ordered);
    for (CInstCustom* module : {old, ordered}) {
        COutConnector* out = ContentOf(module)->GetInst(0)->GetOutput(0);
        ASSERT_EQ(out->GetLinkCount(), 2);
        const bool storedOrder = module == ordered;
        // Version 61 keeps the record order; 62 the stored order.
        EXPECT_EQ(out->GetLink(0)->GetEnd()->GetOwner(), ContentOf(module)->GetInst(storedOrder ? 2 : 1));
    }
}

// One output with many links and one input with many links, their stored
// orders shuffled with repeats: each list comes back ordered by the stored
// order, equal orders in record order, and saves as it was read.
TEST_F(ModuleRecords, ManyLinksOnOneConnectorComeBackInTheirStoredOrder)
{
    constexpr int kLinks = 24;
    auto storedOrder = [](int k) { return (k * 7) % 11; };
    const Bytes data = Bytes().I32(0).F32(2.5f).Str("");
    Content content(94);
    content.Component(kDataStubId, 1, 1, "", data);
    for (int k = 0; k < kLinks; ++k)
        content.Component(5, 20, 1 + k);
    for (int k = 0; k < kLinks; ++k)
        content.Component(kDataStubId, 40, 1 + k, "", data);
    for (int k = 0; k < kLinks; ++k) {
        content.Link(LinkSpec{0, 0, 1 + k, 0, {}, storedOrder(k), 0});
        content.Link(LinkSpec{1 + kLinks + k, 0, 1, 0, {}, 0, storedOrder(k)});
    }
    CInstCustom* module = Load(ModuleRecord(94, "Many").WithContent(content));
    ASSERT_NE(module, nullptr);

    // The record positions of the links on a list, in arrival order, sorted
    // as the stored orders say; -1 stands for the first link of the record
    // (Data 0 to Float Out 1, order 0 on the input).
    auto byStoredOrder = [&](std::vector<int> arrival) {
        auto order = [&](int k) { return k < 0 ? 0 : storedOrder(k); };
        std::stable_sort(arrival.begin(), arrival.end(), [&](int a, int b) { return order(a) < order(b); });
        return arrival;
    };
    std::vector<int> arrival(kLinks);
    for (int k = 0; k < kLinks; ++k)
        arrival[size_t(k)] = k;
    const std::vector<int> onOutput = byStoredOrder(arrival);
    arrival.insert(arrival.begin(), -1);
    const std::vector<int> onInput = byStoredOrder(arrival);

    CSchematic* inner = ContentOf(module);
    const COutConnector* out = inner->GetInst(0)->GetOutput(0);
    const CInConnector* in = inner->GetInst(1)->GetInput(0);
    ASSERT_EQ(out->GetLinkCount(), kLinks);
    ASSERT_EQ(in->GetLinkCount(), kLinks + 1);
    for (int i = 0; i < kLinks; ++i) {
        const int k = onOutput[size_t(i)];
        EXPECT_EQ(out->GetLink(i)->GetEnd()->GetOwner(), inner->GetInst(1 + k)) << i;
        EXPECT_EQ(out->GetLink(i)->m_indexOnOutput, storedOrder(k)) << i;
    }
    for (int i = 0; i < kLinks + 1; ++i) {
        const int k = onInput[size_t(i)];
        EXPECT_EQ(in->GetLink(i)->GetStart()->GetOwner(), inner->GetInst(k < 0 ? 0 : 1 + kLinks + k)) << i;
    }

    const std::vector<BYTE> saved = Save(module);
    CInstCustom* again = Load(saved, GetFileVersion());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Hex(Save(again)), Hex(saved));
}

TEST_F(ModuleRecords, Version69ReadsThePanelShiftOfAShownPropertiesPanel)
{
    CInstCustom* module = LoadFixture("v069-panel-shift");
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(module->IsShowingPropertiesGui());
    EXPECT_EQ(module->m_panelShiftX, 3);
    EXPECT_EQ(module->m_panelShiftY, 4);
    const std::vector<BYTE> bytes = Save(module);
    EXPECT_EQ(Hex({bytes.end() - 4, bytes.end()}), Hex({0x00, 0x00, 0x03, 0x04}));
}

TEST_F(ModuleRecords, LinkCountIsAByteBefore78)
{
    EXPECT_EQ(Hex(Content(77).Build().Data()), "00 00 ");
    EXPECT_EQ(Hex(Content(78).Build().Data()), "00 00 00 ");
    for (const char* name : {"v077-byte-link-count", "v078-wide-link-count"}) {
        CInstCustom* module = LoadFixture(name);
        ASSERT_NE(module, nullptr) << name;
        EXPECT_EQ(ContentOf(module)->GetLinkCount(), 1) << name;
    }
}

TEST_F(ModuleRecords, GraphTypeOfAModuleInputBefore88IsFloatArray)
{
    CInstCustom* old = LoadFixture("v087-graph-input");
    CInstCustom* current = LoadFixture("v088-graph-input");
    ASSERT_TRUE(old && current);
    EXPECT_EQ(ContentOf(old)->GetInst(0)->GetOutput(0)->GetType(), FloatArray);
    EXPECT_EQ(ContentOf(current)->GetInst(0)->GetOutput(0)->GetType(), Graph);
}

TEST_F(ModuleRecords, NestedOwnDataReadsTheVersionOfTheOutermostRecord)
{
    for (const auto& [name, version, width] :
         {std::tuple{"v090-nested-data", 90, 2.5f}, std::tuple{"v091-nested-data", 91, 7.5f}}) {
        CInstCustom* module = LoadFixture(name);
        ASSERT_NE(module, nullptr) << name;
        auto* inner = dynamic_cast<CInstCustom*>(ContentOf(module)->GetInst(0));
        ASSERT_NE(inner, nullptr);
        auto* data = dynamic_cast<DataStub*>(ContentOf(inner)->GetInst(0));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->m_loadedVersion, version);
        EXPECT_EQ(data->m_width, width);
        EXPECT_EQ(data->m_value, 42);
        EXPECT_STREQ(data->m_text, "deep");
    }
}

// A generic Module Input and Module Output stored with no type (code 0), each
// linked inside to a Float kind, with and without the fixed flag: the first
// load types them from their links as every later load of the saved record
// does, so the saved record is stable.
TEST_F(ModuleRecords, UntypedGenericConnectorsTakeTheirLinkedTypeOnTheFirstLoad)
{
    for (const int flags : {0, 1}) {
        SCOPED_TRACE(flags);
        Content content(55);
        content.Component(138, 2, 2, "", Bytes().U8(None).U8(flags).Str(""))
            .Component(5, 20, 2)
            .Component(139, 20, 8, "", Bytes().I32(None).U8(flags))
            .Component(3, 2, 8)
            .Link(0, 0, 1, 0)
            .Link(3, 0, 2, 0);
        CInstCustom* module = Load(ModuleRecord(55, "Untyped").WithContent(content).Size(6, 4));
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(ContentOf(module)->GetInst(0)->GetOutput(0)->GetType(), Float);
        EXPECT_EQ(ContentOf(module)->GetInst(2)->GetInput(0)->GetType(), Float);
        EXPECT_EQ(module->GetInput(0)->GetType(), Float);
        EXPECT_EQ(module->GetOutput(0)->GetType(), Float);
        module->OnAfterLoad();

        const std::vector<BYTE> first = Save(module);
        CInstCustom* again = Load(first, GetFileVersion());
        ASSERT_NE(again, nullptr);
        again->OnAfterLoad();
        EXPECT_EQ(Hex(Save(again)), Hex(first));
    }
}

// ===========================================================================
// Fields
// ===========================================================================

TEST_F(ModuleRecords, AModuleWithoutPanelReloadsWithTheHeightOfItsConnectors)
{
    // Three inputs and one output, stored 6 x 30: the height becomes 8.
    Content content(94);
    content.Component(3, 2, 2).Component(3, 2, 6).Component(3, 2, 10).Component(5, 20, 2);
    CInstCustom* module = Load(ModuleRecord(94, "M").WithContent(content).Size(6, 30));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetGridHeight(), 8);
    EXPECT_EQ(module->GetGridWidth(), 6);

    CInstCustom* bare = Load(ModuleRecord(94, "Bare").Size(1, 1));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetGridHeight(), 3);
    EXPECT_EQ(bare->GetGridWidth(), 2);
}

TEST_F(ModuleRecords, ZoomIsAtLeastOneAndTheViewOriginIsKept)
{
    CInstCustom* module = Load(ModuleRecord(94, "Z").View(0.25f, -12.5f, 40.0f));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetZoom(), 1.0f);
    float x = 0, y = 0;
    module->GetViewOrigin(x, y);
    EXPECT_EQ(x, -12.5f);
    EXPECT_EQ(y, 40.0f);
    CInstCustom* nan = Load(ModuleRecord(94, "N").View(std::nanf(""), 0, 0));
    ASSERT_NE(nan, nullptr);
    EXPECT_EQ(nan->GetZoom(), 1.0f);
}

// Where a module was last looked at drives the editor's drawing of it (its
// grid is drawn line by line from the origin at the zoom's step): a stored
// zoom or origin that is no number or beyond what the editor shows is a
// damaged file's, and is reset.
TEST_F(ModuleRecords, AZoomOrViewOriginBeyondTheEditorsIsReset)
{
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    const float far = CInstCustom::kMaxViewOrigin;
    struct Row {
        const char* what;
        float zoom, originX, originY;
        float keptZoom, keptX, keptY;
    };
    const Row rows[] = {
        {"the editor's largest zoom and farthest origin", 200.0f, far, -far, 200.0f, far, -far},
        {"a zoom that is no number", nan, 1.0f, 2.0f, 1.0f, 1.0f, 2.0f},
        {"an endless zoom", inf, 1.0f, 2.0f, 1.0f, 1.0f, 2.0f},
        {"a zoom past the editor's", 1e10f, 1.0f, 2.0f, 200.0f, 1.0f, 2.0f},
        {"origins that are no number", 8.0f, nan, nan, 8.0f, 0.0f, 0.0f},
        {"origins past the canvas", 8.0f, 1e10f, -1e10f, 8.0f, 0.0f, 0.0f},
        {"endless origins", 8.0f, -inf, inf, 8.0f, 0.0f, 0.0f},
    };
    for (const Row& row : rows) {
        CInstCustom* module = Load(ModuleRecord(94, "V").View(row.zoom, row.originX, row.originY));
        ASSERT_NE(module, nullptr) << row.what;
        EXPECT_EQ(module->GetZoom(), row.keptZoom) << row.what;
        float x = 0, y = 0;
        module->GetViewOrigin(x, y);
        EXPECT_EQ(x, row.keptX) << row.what;
        EXPECT_EQ(y, row.keptY) << row.what;
    }
}

TEST_F(ModuleRecords, SharedIdIsStoredBehindItsFlag)
{
    CInstCustom* module = Load(ModuleRecord(94, "S").SharedId(0x1234));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetSharedId(), 0x1234);
    const std::vector<BYTE> bytes = Save(module);
    EXPECT_EQ(Hex({bytes.end() - 7, bytes.end()}), Hex({0x01, 0x34, 0x12, 0x00, 0x00, 0x00, 0x00}));
    // Before version 3 there is no flag.
    CInstCustom* old = Load(ModuleRecord(2, "S2").SharedId(0));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->GetSharedId(), 0);
}

TEST_F(ModuleRecords, PanelModesAreWrittenFromTheShownPanel)
{
    Content content(94);
    content.Component(kModuleGuiId, 1, 1, "", Bytes().I32(10).I32(8))
        .Component(kPropertiesGuiId, 1, 12, "", Bytes().I32(12).I32(9));
    for (int mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        CInstCustom* module = Load(ModuleRecord(94, "P").WithContent(content).PanelMode(mode));
        ASSERT_NE(module, nullptr);
        const bool properties = mode == 1 || mode == 3;
        EXPECT_EQ(module->IsShowingPropertiesGui(), properties);
        EXPECT_EQ(module->m_pShownPanel != nullptr, mode != 0);
        EXPECT_EQ(module->m_pFrontPanel != nullptr, mode >= 2);
        const std::vector<BYTE> bytes = Save(module);
        // Panel mode, two presence bytes, flags, and the shift of a shown
        // properties panel.
        const size_t modeAt = bytes.size() - (properties ? 6 : 4);
        EXPECT_EQ(bytes[modeAt], mode);
    }
}

TEST_F(ModuleRecords, LongAndWideCaptionsAreRead)
{
    const std::string medium(300, 'm');
    const std::string longText(70000, 'l');
    for (const std::string& caption : {medium, longText}) {
        CInstCustom* module = Load(ModuleRecord(94, caption));
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->m_caption.GetLength(), int(caption.size()));
    }
    // The wide form is read as UTF-8 text.
    Bytes record;
    record.U16(1).F32(8).F32(0).F32(0).WideStr(u"Gr\u00fc\u00dfe").U8(0).U8(0);
    record.Append(Content(94).Build()).I32(6).I32(3).U8(0).U8(0).U8(0).U8(0).U8(0);
    CInstCustom* wide = Load(record.Data(), 94);
    ASSERT_NE(wide, nullptr);
    EXPECT_STREQ(wide->m_caption, "Gr\xc3\xbc\xc3\x9f" "e");
}

TEST_F(ModuleRecords, ARecordThatIsNotAModuleIsRefused)
{
    EXPECT_EQ(Load(Bytes().U16(3).U8(0).U8(0).U8(0).Data(), 94), nullptr);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), "The data is not a module: it does not start with a module record");
}

// ===========================================================================
// Copies
// ===========================================================================

TEST_F(ModuleRecords, DuplicateCopiesTheRecordIntoTheTarget)
{
    CInstCustom* source = LoadFixture("v069-panel-shift");
    ASSERT_NE(source, nullptr);
    source->m_caption = "Source";
    CInstCustom* target = Load(ModuleRecord(94, "Target").WithContent(FloatPair(94)));
    ASSERT_NE(target, nullptr);
    const int suspension = m_synth.GetRedrawSuspension();

    auto* copy = dynamic_cast<CInstCustom*>(source->Duplicate(target));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetParent(), target);
    EXPECT_EQ(copy->GetRoot(), &m_synth);
    EXPECT_EQ(copy->m_indexInParent, 2);
    EXPECT_EQ(target->GetContent()->GetInst(2), copy);
    EXPECT_STREQ(copy->m_caption, "Source");
    EXPECT_TRUE(copy->IsShowingPropertiesGui());
    EXPECT_NE(copy->m_pShownPanel, source->m_pShownPanel);
    EXPECT_EQ(Hex(Save(copy)), Hex(Save(source)));
    EXPECT_EQ(m_synth.GetRedrawSuspension(), suspension);
}

TEST_F(ModuleRecords, DuplicateWithoutTargetMakesAModuleOutsideAnyEngine)
{
    CInstCustom* source = Load(TopRecord());
    ASSERT_NE(source, nullptr);
    std::unique_ptr<CInstBase> copy(source->Duplicate(nullptr));
    auto* module = dynamic_cast<CInstCustom*>(copy.get());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetParent(), nullptr);
    EXPECT_EQ(module->GetRoot(), nullptr);
    EXPECT_EQ(module->GetSymbol(), nullptr);
    EXPECT_EQ(module->GetContent()->GetInstCount(), 2);
    EXPECT_EQ(module->GetContent()->GetLinkCount(), 1);
}

TEST_F(ModuleRecords, DuplicateOfAComponentIsNullWithoutTargetOrWhenTheFactoryRefuses)
{
    CInstCustom* top = Load(TopRecord());
    ASSERT_NE(top, nullptr);
    CInstBase* floatIn = top->GetContent()->GetInst(0);
    EXPECT_EQ(floatIn->Duplicate(nullptr), nullptr);

    // The engine holds its one XMIDI In: a copy in the same engine is
    // refused by the factory.
    CInstBase* xmidi = CreateInst(&m_synth, top, kXMidiInId, 1, 1);
    ASSERT_NE(xmidi, nullptr);
    top->GetContent()->AddInst(xmidi);
    const int count = top->GetContent()->GetInstCount();
    EXPECT_EQ(xmidi->Duplicate(top), nullptr);
    EXPECT_EQ(top->GetContent()->GetInstCount(), count);
}

TEST_F(ModuleRecords, DuplicateOfAModuleThatCannotBeStoredIsNull)
{
    CInstCustom* source = Load(ModuleRecord(94, "Big"));
    ASSERT_NE(source, nullptr);
    for (int i = 0; i < 256; ++i)
        source->GetContent()->AddInst(CreateInst(&m_synth, source, kDataStubId, 0, 0));
    EXPECT_EQ(source->Duplicate(m_synth.m_pRootModule), nullptr);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), "Module Big holds 256 components and 0 links; a module can store "
                                 "at most 255 components and 32767 links");
}

// ===========================================================================
// Nesting
// ===========================================================================

// The innermost module of a chain of modules each holding the next.
CInstCustom* InnermostOf(CInstCustom* module)
{
    while (module->GetContent()->GetInstCount() > 0)
        module = dynamic_cast<CInstCustom*>(module->GetContent()->GetInst(0));
    return module;
}

TEST_F(ModuleRecords, NestingAsDeepAsTheBoundLoadsAndSavesByteForByte)
{
    // The splice is the builder's record.
    const ModuleRecord three = ModuleRecord(94, "M").WithContent(
        Content(94).Module(ModuleRecord(94, "M").WithContent(Content(94).Module(ModuleRecord(94, "M")))));
    EXPECT_EQ(Hex(NestedModules(3)), Hex(three.Build().Data()));

    const std::vector<BYTE> bytes = NestedModules(pf::kMaxModuleNesting);
    CInstCustom* top = Load(bytes, 94);
    ASSERT_NE(top, nullptr);
    int levels = 1;
    for (CInstCustom* module = top; module->GetContent()->GetInstCount() > 0; ++levels)
        module = dynamic_cast<CInstCustom*>(module->GetContent()->GetInst(0));
    EXPECT_EQ(levels, pf::kMaxModuleNesting);
    EXPECT_TRUE(Save(top) == bytes);
    EXPECT_TRUE(Messages().empty());
}

// One level past the bound, and far past it (a recursion this deep would
// overflow the stack), fails as a damaged record; the partial modules go
// (the sanitizer run checks that nothing leaks).
TEST_F(ModuleRecords, NestingDeeperThanTheBoundIsRefusedAsDamaged)
{
    for (int levels : {pf::kMaxModuleNesting + 1, 30000}) {
        SCOPED_TRACE(levels);
        pf::MessageService::Instance().ClearRecord();
        const int before = m_synth.m_pRootModule->GetContentSize();
        EXPECT_EQ(Load(NestedModules(levels), 94), nullptr);
        ASSERT_FALSE(Messages().empty());
        EXPECT_EQ(Messages().back(), "Module M is damaged or incomplete");
        EXPECT_EQ(m_synth.m_pRootModule->GetContentSize(), before);
    }
    // The bound counts from the module the record is read into: the same
    // 256 levels read one level down are one too many.
    CInstCustom* holder = Load(ModuleRecord(94, "Holder"));
    ASSERT_NE(holder, nullptr);
    auto inner = std::make_unique<CInstCustom>(&m_synth, holder, GetSymbol(1), 0, 0);
    const std::vector<BYTE> bytes = NestedModules(pf::kMaxModuleNesting);
    EXPECT_FALSE(pf::ReadModuleRecord(*inner, bytes.data(), bytes.size(), 94));
}

// A copy lands inside its target: a module as deep as the bound cannot be
// copied into a module, only beside it in the engine's root module.
TEST_F(ModuleRecords, DuplicateThatWouldNestDeeperThanTheBoundIsRefused)
{
    const std::vector<BYTE> bytes = NestedModules(pf::kMaxModuleNesting);
    CInstCustom* top = Load(bytes, 94);
    ASSERT_NE(top, nullptr);
    pf::MessageService::Instance().ClearRecord();
    EXPECT_EQ(top->Duplicate(top), nullptr);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), "A copy of module M would lie more than 256 modules deep");
    EXPECT_EQ(top->GetContent()->GetInstCount(), 1);

    auto* copy = dynamic_cast<CInstCustom*>(top->Duplicate(m_synth.m_pRootModule));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(Save(copy) == bytes);

    // The second level, 255 deep, fits into the top module.
    auto* second = dynamic_cast<CInstCustom*>(top->GetContent()->GetInst(0));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->Duplicate(top), nullptr);
    EXPECT_EQ(top->GetContent()->GetInstCount(), 2);
}

// Content made deeper than the bound in memory is not written: the save
// reports it and fails, and the file keeps its previous record.
TEST_F(ModuleRecords, TheWriterRefusesContentDeeperThanTheBound)
{
    const std::string dir = ScratchDir("module-nesting");
    const CString path((dir + "/deep.module").c_str());
    const std::vector<BYTE> bytes = NestedModules(pf::kMaxModuleNesting);
    CInstCustom* top = Load(bytes, 94);
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(pf::SaveModuleFile(*top, path));

    CInstCustom* innermost = InnermostOf(top);
    auto* deeper = new CInstCustom(&m_synth, innermost, GetSymbol(1), 0, 0);
    deeper->m_caption = "Deeper";
    innermost->GetContent()->AddInst(deeper);
    pf::MessageService::Instance().ClearRecord();
    std::vector<BYTE> refused;
    EXPECT_FALSE(pf::WriteModuleRecord(*top, refused));
    EXPECT_FALSE(pf::SaveModuleFile(*top, path));
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), "Module Deeper lies more than 256 modules deep; a saved module can "
                                 "hold at most 256 levels");
    EXPECT_TRUE(ReadFileBytes(path.std()) == bytes);
    EXPECT_TRUE(ReadFileBytes(path.std() + ".saving").empty());

    // Below the top module the same content is shallow enough to store.
    auto* second = dynamic_cast<CInstCustom*>(top->GetContent()->GetInst(0));
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(Save(second).empty());
}

// The module reader's corpus holds a record one level past the bound.
TEST_F(ModuleRecords, TheKeptDeepNestingSeedIsRefused)
{
    const std::vector<BYTE> body = NestedModules(pf::kMaxModuleNesting + 1);
    std::vector<BYTE> resource = Bytes().U32(uint32_t(body.size())).U16(94).Data();
    resource.insert(resource.end(), body.begin(), body.end());
    const std::string path = FixturesDir() + "/schematics/nested-257.module";
    if (std::getenv("PF_REGENERATE_FIXTURES") != nullptr)
        WriteFileBytes(path, resource.data(), resource.size());
    EXPECT_TRUE(ReadFileBytes(path) == resource) << path;
    EXPECT_EQ(Load(body, 94), nullptr);
}

// ===========================================================================
// Files
// ===========================================================================

TEST_F(ModuleRecords, AFailedSaveLeavesThePreviousFile)
{
    const std::string dir = ScratchDir("module-file");
    const CString path((dir + "/saved.module").c_str());
    CInstCustom* top = Load(TopRecord());
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(pf::SaveModuleFile(*top, path));
    EXPECT_EQ(Hex(ReadFileBytes(path.std())), Hex(kTopModule));

    // A refused save.
    for (int i = 0; i < 256; ++i)
        top->GetContent()->AddInst(CreateInst(&m_synth, top, kDataStubId, 0, 0));
    EXPECT_FALSE(pf::SaveModuleFile(*top, path));
    EXPECT_EQ(Hex(ReadFileBytes(path.std())), Hex(kTopModule));

    // A cancelled one.
    CInstCustom* other = Load(ModuleRecord(94, "Other").WithContent(FloatPair(94)));
    ASSERT_NE(other, nullptr);
    {
        CLoadProgress progress(&m_synth, 0);
        progress.Cancel();
        EXPECT_FALSE(pf::SaveModuleFile(*other, path));
    }
    EXPECT_EQ(Hex(ReadFileBytes(path.std())), Hex(kTopModule));

    // A folder that does not exist.
    pf::MessageService::Instance().ClearRecord();
    const CString nowhere((dir + "/missing/saved.module").c_str());
    EXPECT_FALSE(pf::SaveModuleFile(*other, nowhere));
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), "Could not save " + nowhere.std());

    // A save that succeeds replaces the file and leaves no temporary file.
    ASSERT_TRUE(pf::SaveModuleFile(*other, path));
    EXPECT_EQ(Hex(ReadFileBytes(path.std())), Hex(Save(other)));
    EXPECT_TRUE(ReadFileBytes(path.std() + ".saving").empty());
}

// Runs `save` in a child process whose files may grow to `limit` bytes at
// most; with `killAtLimit` the child is killed (SIGKILL) when it reaches the
// limit, in the middle of writing. Gives the child's wait status.
int SaveInChild(size_t limit, bool killAtLimit, const std::function<bool()>& save)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (!killAtLimit)
            ::signal(SIGXFSZ, SIG_DFL);   // the save itself must see to it
        if (killAtLimit) {
            struct sigaction marker {};
            marker.sa_handler = [](int) { ::kill(::getpid(), SIGKILL); };
            ::sigaction(SIGXFSZ, &marker, nullptr);
        }
        const rlimit fileSize{rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
        ::_exit(save() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST_F(ModuleRecords, AKilledSaveLeavesThePreviousFileAndTheNextSaveTidiesUp)
{
    const std::string dir = ScratchDir("killed-save");
    const CString path((dir + "/saved.module").c_str());
    const std::string temporary = path.std() + ".saving";
    CInstCustom* top = Load(TopRecord());
    CInstCustom* other = Load(ModuleRecord(94, "Other module").WithContent(FloatPair(94)));
    ASSERT_NE(top, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(pf::SaveModuleFile(*top, path));
    const size_t partial = 16;
    ASSERT_GT(Save(other).size(), partial);

    // Killed after writing part of the temporary file.
    const int killed = SaveInChild(partial, true, [&] { return pf::SaveModuleFile(*other, path); });
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
    EXPECT_EQ(Hex(ReadFileBytes(path.std())), Hex(kTopModule));
    EXPECT_EQ(ReadFileBytes(temporary).size(), partial) << "the killed save left its part behind";

    // The next save replaces the file and leaves no temporary file.
    ASSERT_TRUE(pf::SaveModuleFile(*other, path));
    EXPECT_EQ(Hex(ReadFileBytes(path.std())), Hex(Save(other)));
    EXPECT_FALSE(std::filesystem::exists(temporary));
}

// Something planted at the temporary's name is never followed: a link to a
// file of the user's (or to nothing) is removed and the save made afresh; a
// folder there fails the save. The schematic stays a regular file.
TEST_F(ModuleRecords, ASaveNeverFollowsWhatIsPlantedAtItsTemporaryName)
{
    const std::string dir = ScratchDir("planted-save");
    const CString path((dir + "/saved.module").c_str());
    const std::string temporary = path.std() + ".saving";
    const std::string victim = dir + "/victim.txt";
    CInstCustom* top = Load(TopRecord());
    CInstCustom* other = Load(ModuleRecord(94, "Other module").WithContent(FloatPair(94)));
    ASSERT_NE(top, nullptr);
    ASSERT_NE(other, nullptr);

    enum class Planted { kLinkToAFile, kLinkToNothing, kFolder };
    struct Case {
        const char* name;
        Planted planted;
        bool saved;
    };
    const Case cases[] = {
        {"a link to a file", Planted::kLinkToAFile, true},
        {"a link to nothing", Planted::kLinkToNothing, true},
        {"a folder", Planted::kFolder, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pf::SaveModuleFile(*top, path));
        pf_test::WriteFileText(victim, "the user's own");
        std::filesystem::remove_all(temporary);
        switch (c.planted) {
        case Planted::kLinkToAFile:
            std::filesystem::create_symlink(victim, temporary);
            break;
        case Planted::kLinkToNothing:
            std::filesystem::create_symlink(dir + "/nowhere", temporary);
            break;
        case Planted::kFolder:
            std::filesystem::create_directory(temporary);
            break;
        }
        EXPECT_EQ(pf::SaveModuleFile(*other, path), c.saved);
        EXPECT_EQ(Hex(ReadFileBytes(path.std())), Hex(c.saved ? Save(other) : kTopModule));
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path.std())));
        EXPECT_EQ(pf_test::ReadFileText(victim), "the user's own");
        EXPECT_FALSE(std::filesystem::exists(dir + "/nowhere"));
        if (c.saved) {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary)));
        }
    }
    std::filesystem::remove_all(temporary);
}

TEST_F(ModuleRecords, ASaveBeyondTheFileSizeLimitFailsAndKeepsThePreviousFile)
{
    const std::string dir = ScratchDir("limited-save");
    const CString path((dir + "/saved.module").c_str());
    CInstCustom* top = Load(TopRecord());
    CInstCustom* other = Load(ModuleRecord(94, "Other module").WithContent(FloatPair(94)));
    ASSERT_NE(top, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(pf::SaveModuleFile(*top, path));

    // The child lives to report: the save failed with the message.
    const int limited = SaveInChild(16, false, [&] {
        return !pf::SaveModuleFile(*other, path) && !Messages().empty()
            && Messages().back() == "Could not save " + path.std();
    });
    ASSERT_TRUE(WIFEXITED(limited)) << "the file-size signal must not end the program";
    EXPECT_EQ(WEXITSTATUS(limited), 0);
    EXPECT_EQ(Hex(ReadFileBytes(path.std())), Hex(kTopModule));
    EXPECT_FALSE(std::filesystem::exists(path.std() + ".saving"));
}

} // namespace
} // namespace pf_test
