// The stored content of a module: entries, empty entries, links and their
// resolution, export omission, the counts a content can store, and the
// cancel of a pass at a record boundary.
#include "core/SchematicFormatKit.h"
#include "core/format/LoadProgress.h"

namespace pf_test {
namespace {

// The own data of a Data component of the current version.
Bytes DataOf(int value)
{
    return Bytes().I32(value).F32(1.0f).Str("");
}

class SchematicRecords : public FormatTest {
protected:
    // Gives null when the load fails. The version must be the one the content was built with, and
    // the name M is what the expected messages quote.
    CInstCustom* LoadContent(const Content& content, WORD version = 94)
    {
        return Load(ModuleRecord(version, "M").WithContent(content));
    }
    static int ValueOf(CInstBase* inst)
    {
        // A null instance also gives -1, since a dynamic_cast of null is null. Stored test values
        // are therefore not negative.
        auto* data = dynamic_cast<DataStub*>(inst);
        return data ? data->m_value : -1;
    }
};

TEST_F(SchematicRecords, AnEmptyEntryIsRemovedAfterTheLinksAreResolved)
{
    Content content(94);
    // Link records name stored positions, in which the empty entry counts: a 0, b 1, empty 2, c 3,
    // d 4. Once the empty entry is gone c sits at 2 and d at 3, so the links 0 to 3 and 3 to 4
    // must end up joining 0 to 2 and 2 to 3. Removing the entry before resolving them would attach
    // them to the wrong components.
    content.Component(kDataStubId, 0, 0, "a", DataOf(10))
        .Component(kDataStubId, 0, 4, "b", DataOf(11))
        .Empty()
        .Component(kDataStubId, 0, 8, "c", DataOf(13))
        .Component(kDataStubId, 0, 12, "d", DataOf(14))
        .Link(0, 0, 3, 0)
        .Link(3, 0, 4, 0);
    CInstCustom* module = LoadContent(content);
    ASSERT_NE(module, nullptr);
    CSchematic* loaded = module->GetContent();
    ASSERT_EQ(loaded->GetInstCount(), 4);
    // Each component's own index has to follow its new place in the list, or it would still hold
    // the stored position.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(loaded->GetInst(i)->m_indexInParent, i);
    EXPECT_EQ(ValueOf(loaded->GetInst(2)), 13);
    ASSERT_EQ(loaded->GetLinkCount(), 2);
    EXPECT_EQ(loaded->GetLink(0)->GetEnd()->GetOwner(), loaded->GetInst(2));
    EXPECT_EQ(loaded->GetLink(1)->GetStart()->GetOwner(), loaded->GetInst(2));
    EXPECT_EQ(loaded->GetLink(1)->GetEnd()->GetOwner(), loaded->GetInst(3));
    EXPECT_TRUE(Messages().empty());

    // Written back without the empty entry, the links renumbered.
    const std::vector<BYTE> bytes = Save(module);
    CInstCustom* again = Load(bytes, 94);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetContent()->GetInstCount(), 4);
    EXPECT_EQ(again->GetContent()->GetLinkCount(), 2);
}

// Each case: a link record that cannot be attached, the message it gives
// (none for a connector index out of range); the next record, 0.0 -> 1.0,
// takes its place in the link list.
TEST_F(SchematicRecords, UnresolvedLinksAreReportedAndTheNextTakesTheirPlace)
{
    struct Case {
        LinkSpec bad;
        const char* message;
    };
    // Three entries are stored: a at 0, b at 1 and an empty one at 2. Position 2 exists but holds
    // no component, which gives the pStart or pEnd message; position 9 lies past the list, which
    // gives the general one; connector 5 is dropped without a word.
    const Case cases[] = {
        {{0, 0, 2, 0}, "CLink::LoadBin> pEnd==NULL startCaption=a endArrayPosition=2"},
        {{2, 0, 1, 0}, "CLink::LoadBin> pStart==NULL startArrayPosition=2"},
        {{0, 0, 9, 0},
         "Could not create link inside module M. Please report to the software support team."},
        {{9, 0, 1, 0},
         "Could not create link inside module M. Please report to the software support team."},
        {{0, 5, 1, 0}, nullptr},
        {{0, 0, 1, 5}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message ? c.message : "connector index");
        // Messages pile up over the loop, and the checks below compare the whole list, so each
        // case starts from an empty one.
        pf::MessageService::Instance().ClearRecord();
        Content content(94);
        content.Component(kDataStubId, 0, 0, "a", DataOf(1))
            .Component(kDataStubId, 0, 4, "b", DataOf(2))
            .Empty()
            .Link(c.bad)
            .Link(0, 0, 1, 0);
        CInstCustom* module = LoadContent(content);
        ASSERT_NE(module, nullptr);
        CSchematic* loaded = module->GetContent();
        ASSERT_EQ(loaded->GetLinkCount(), 1);
        EXPECT_EQ(loaded->GetLink(0)->GetEnd()->GetOwner(), loaded->GetInst(1));
        // A dropped link must leave nothing behind on the connector it could reach: output 0 of a
        // carries just the good link.
        EXPECT_EQ(loaded->GetInst(0)->GetOutput(0)->GetLinkCount(), 1);
        if (c.message)
            EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        else
            EXPECT_TRUE(Messages().empty());
    }
}

// A damaged module may hold thousands of links that cannot be made: the
// load tells each kind once, after the last record, with how many links it
// dropped (the records of each kind interleaved); every load tells again;
// the link that can be made loads.
TEST_F(SchematicRecords, LinksThatCannotBeMadeAreToldOncePerKindWithTheirCount)
{
    Content content(94);
    content.Component(kDataStubId, 0, 0, "a", DataOf(1)).Component(kDataStubId, 0, 4, "b", DataOf(2)).Empty();
    for (int i = 0; i < 50; ++i) {
        // Positions 9 to 58 all lie past the three entries, which makes 50 links of the first
        // kind. The two conditions below add 3 links that start at the empty entry and 2 that end
        // there, the first of these from a, hence startCaption=a in the message.
        content.Link(0, 0, 9 + i, 0);
        if (i < 3)
            content.Link(2, 0, 1, 0);
        if (i < 2)
            content.Link(i, 0, 2, 0);
    }
    content.Link(0, 0, 1, 0);
    // The second round shows that the counts belong to one load: neither are they added up nor are
    // the messages held back because they were told before.
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        pf::MessageService::Instance().ClearRecord();
        CInstCustom* module = LoadContent(content);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->GetContent()->GetLinkCount(), 1);
        EXPECT_EQ(Messages(),
            (std::vector<std::string>{
                "Could not create 50 links inside module M. Please report to the software support team.",
                "CLink::LoadBin> pStart==NULL in 3 links, the first startArrayPosition=2",
                "CLink::LoadBin> pEnd==NULL in 2 links, the first startCaption=a endArrayPosition=2",
            }));
    }
}

TEST_F(SchematicRecords, ANegativeComponentPositionFailsTheLoad)
{
    Content content(94);
    // Unlike a position past the end, which costs only its own link, a negative one makes the
    // whole load give no module.
    content.Component(kDataStubId, 0, 0, "a", DataOf(1)).Link(-2, 0, 0, 0);
    EXPECT_EQ(LoadContent(content), nullptr);
}

TEST_F(SchematicRecords, ATypeTheFactoryCannotMakeStopsTheLoad)
{
    // 14 has a symbol but no class; what follows is never read.
    Content content(94);
    content.Component(kDataStubId, 0, 0, "a", DataOf(1))
        .Component(14, 0, 0)
        .Component(kDataStubId, 0, 4, "b", DataOf(2))
        .Link(0, 0, 2, 0);
    EXPECT_EQ(LoadContent(content), nullptr);
    // The inner message comes first, from the place where the type was not found; the module that
    // was being read then reports itself damaged.
    const std::vector<std::string> messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Schematic Load: Type not found");
    EXPECT_EQ(messages[1], "Module M is damaged or incomplete");
}

TEST_F(SchematicRecords, ASecondXMidiInReadsItsRecordAndIsLeftOut)
{
    Content content(94);
    // The second XMIDI In is followed by more records, so its own data must be read in full even
    // though the component is dropped; otherwise the Data record would start at the wrong byte.
    // Its stored position still counts for links: 2 to 3 in the record becomes 1 to 2 among the
    // three components that remain.
    content.Component(kXMidiInId, 0, 0, "first", Bytes().I32(3).Str("keyboard"))
        .Component(kXMidiInId, 0, 6, "second", Bytes().I32(4).Str("other device"))
        .Component(kDataStubId, 10, 0, "data", DataOf(7))
        .Component(5, 20, 0)
        .Link(2, 0, 3, 0);
    CInstCustom* module = LoadContent(content);
    ASSERT_NE(module, nullptr);
    CSchematic* loaded = module->GetContent();
    ASSERT_EQ(loaded->GetInstCount(), 3);
    auto* first = dynamic_cast<XMidiInStub*>(loaded->GetInst(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m_synth.m_pXMidiIn, first);
    EXPECT_EQ(first->m_channel, 3);
    EXPECT_EQ(ValueOf(loaded->GetInst(1)), 7);
    ASSERT_EQ(loaded->GetLinkCount(), 1);
    EXPECT_EQ(loaded->GetLink(0)->GetStart()->GetOwner(), loaded->GetInst(1));
    EXPECT_EQ(loaded->GetLink(0)->GetEnd()->GetOwner(), loaded->GetInst(2));
    EXPECT_EQ(Messages(), std::vector<std::string>{"A schematic holds one XMIDI In; the second one, in "
                                                   "module M, was left out"});
}

TEST_F(SchematicRecords, CountsBeyondTheDataAndANegativeLinkCountFailTheLoad)
{
    // Each content claims more than it holds, or less than nothing: 200 components with one
    // stored, 1000 links with none, and -1 links. The version 70 content is loaded apart from the
    // others because the module record must carry the same version.
    const Content tooMany = Content(94).Component(kDataStubId, 0, 0, "", DataOf(1)).SetStoredCount(200);
    const Content tooManyLinks = Content(94).SetStoredLinkCount(1000);
    const Content negative = Content(94).SetStoredLinkCount(-1);
    const Content oldTooMany = Content(70).SetStoredLinkCount(255);
    for (const Content* content : {&tooMany, &tooManyLinks, &negative})
        EXPECT_EQ(LoadContent(*content), nullptr);
    EXPECT_EQ(LoadContent(oldTooMany, 70), nullptr);
    // The same contents with their true counts load.
    EXPECT_NE(LoadContent(Content(94).Component(kDataStubId, 0, 0, "", DataOf(1))), nullptr);
}

TEST_F(SchematicRecords, ALinkKeepsAtMost255BendPointsInItsRecord)
{
    Content content(94);
    content.Component(kDataStubId, 0, 0, "a", DataOf(1)).Component(kDataStubId, 0, 4, "b", DataOf(2));
    CInstCustom* module = LoadContent(content);
    ASSERT_NE(module, nullptr);
    CInstBase* a = module->GetContent()->GetInst(0);
    CInstBase* b = module->GetContent()->GetInst(1);
    CLink* link = module->CreateLink(a, b, 0, 0);
    ASSERT_NE(link, nullptr);
    // The coordinates tell which points survive. The first 255 end with point 254 at (254, 127);
    // had the last 255 been kept, index 254 would hold point 299, whose x wraps to 43 and whose y
    // is 149.
    for (int i = 0; i < 300; ++i)
        link->Points().Add(BYTE(i), BYTE(i / 2));

    CInstCustom* again = Load(Save(module), 94);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->GetContent()->GetLinkCount(), 1);
    CLinkPoints* points = again->GetContent()->GetLink(0)->GetPoints();
    ASSERT_NE(points, nullptr);
    ASSERT_EQ(points->GetCount(), 255);
    EXPECT_EQ(points->GetX(254), 254);
    EXPECT_EQ(points->GetY(254), 127);
}

TEST_F(SchematicRecords, AConnectorTypeCodeAbove44FailsTheLoad)
{
    // 44 is the last code that loads; 45 is the first beyond it. The expected result is taken from
    // the constant, so raising the constant moves this limit as well.
    for (int code : {44, 45, 200}) {
        Content content(94);
        content.Component(138, 0, 0, "in", Bytes().U8(code).U8(0).Str(""));
        EXPECT_EQ(LoadContent(content) != nullptr, code <= pf::kLastConnectorType) << code;
    }
}

TEST_F(SchematicRecords, AnExportLeavesOutFlaggedModulesAndTheirLinks)
{
    // Flag value 2 is what makes an export leave this module out; an ordinary save still writes
    // it.
    const ModuleRecord hidden = ModuleRecord(94, "Hidden").WithContent(Content(94).Component(3, 2, 2)).Flags(2);
    Content content(94);
    content.Component(kDataStubId, 0, 0, "a", DataOf(1))
        .Module(hidden)
        .Component(kDataStubId, 0, 8, "c", DataOf(3))
        .Link(0, 0, 1, 0)
        .Link(0, 0, 2, 0);
    CInstCustom* module = LoadContent(content);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->GetContent()->GetLinkCount(), 2);

    const std::vector<BYTE> full = Save(module);
    // The flag on the synth is read while saving, so it is set around this one save and cleared at
    // once, or later saves would be exports too.
    m_synth.m_bExporting = 1;
    const std::vector<BYTE> exported = Save(module);
    m_synth.m_bExporting = 0;

    // The exported content: the Data records, -1 in place of the module,
    // and only the link between the two Data components.
    const Bytes expected = ModuleRecord(94, "M")
                               .WithContent(Content(94)
                                                .Component(kDataStubId, 0, 0, "a", DataOf(1))
                                                .Empty()
                                                .Component(kDataStubId, 0, 8, "c", DataOf(3))
                                                .Link(0, 0, 2, 0))
                               .Build();
    // The -1 entry keeps position 1 occupied, so the surviving link is still stored as 0 to 2.
    // Without the placeholder c would move to 1 and the link records would need new numbers.
    EXPECT_EQ(Hex(exported), Hex(expected.Data()));
    EXPECT_GT(full.size(), exported.size());

    CInstCustom* product = Load(exported, 94);
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->GetContent()->GetInstCount(), 2);
    EXPECT_EQ(product->GetContent()->GetLinkCount(), 1);
    CInstCustom* whole = Load(full, 94);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->GetContent()->GetInstCount(), 3);
    EXPECT_EQ(whole->GetContent()->GetLinkCount(), 2);
}

TEST_F(SchematicRecords, AContentThatCannotBeStoredIsRefused)
{
    // 182 components linked each to each: 33,124 links.
    CInstCustom* module = Load(ModuleRecord(94, "Dense"));
    ASSERT_NE(module, nullptr);
    std::vector<CInstBase*> insts;
    // 182 is the smallest count that breaks the link limit when each component is linked to all,
    // itself included: 181 x 181 is 32761 and still fits, 182 x 182 is 33124. The component count
    // stays under 255, so the links alone cause the refusal.
    for (int i = 0; i < 182; ++i) {
        insts.push_back(CreateInst(&m_synth, module, kDataStubId, 0, 0));
        module->GetContent()->AddInst(insts.back());
    }
    for (CInstBase* from : insts)
        for (CInstBase* to : insts)
            ASSERT_NE(module->CreateLink(from, to, 0, 0), nullptr);
    std::vector<BYTE> bytes;
    EXPECT_FALSE(pf::WriteModuleRecord(*module, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Module Dense holds 182 components and 33124 links; a module can "
                              "store at most 255 components and 32767 links"});
}

// ===========================================================================
// Cancelling a pass
// ===========================================================================

class CancellingPump {
public:
    // Cancels the pass at the given step.
    static void Install(int cancelAtStep)
    {
        // Starts the count afresh, so steps from an earlier pass do not bring the cancel forward.
        // Steps are counted from 1.
        s_steps = 0;
        s_cancelAt = cancelAtStep;
        pf::SetProgressMessagePump([](CLoadProgress& progress) {
            // The lambda captures nothing and keeps its state in the static members. As it tests
            // for equality, it cancels once; steps after that would only be counted, which lets a
            // test see whether the pass went on.
            if (++s_steps == s_cancelAt)
                progress.Cancel();
        });
    }
    // The pump is set globally, so a test must remove it when done or later passes would still
    // call it.
    static void Remove() { pf::SetProgressMessagePump(nullptr); }
    static int Steps() { return s_steps; }

private:
    static inline int s_steps = 0;
    static inline int s_cancelAt = 0;
};

Content FiveData()
{
    Content content(94);
    for (int i = 0; i < 5; ++i)
        content.Component(kDataStubId, 0, BYTE(4 * i), "", DataOf(i));
    return content.Link(0, 0, 1, 0);
}

TEST_F(SchematicRecords, CancelDuringASaveCutsTheStreamAfterARecord)
{
    CInstCustom* module = Load(ModuleRecord(94, "Cut").WithContent(FiveData()));
    ASSERT_NE(module, nullptr);
    std::vector<BYTE> bytes;
    {
        // Step 1 is the module record, step 3 the second Data component,
        // which is still written whole.
        CancellingPump::Install(3);
        // The total comes out as 6 though 0 is passed: the module record and its five components.
        // The pump is installed before the write so that it sees step 1.
        CLoadProgress progress(&m_synth, 0);
        EXPECT_EQ(progress.GetTotal(), 6);
        EXPECT_FALSE(pf::WriteModuleRecord(*module, bytes));
        // No step follows the one that cancelled, so the pass ended at that record.
        EXPECT_EQ(CancellingPump::Steps(), 3);
        CancellingPump::Remove();
    }
    Bytes expected;
    // The component count is written before the components, so it still says 5 although two
    // records follow, and no link count comes after them. Such a stream is not a whole module
    // record.
    expected.U16(1).F32(8).F32(0).F32(0).Str("Cut").U8(0).U8(0).U8(5);
    expected.I16(kDataStubId).U8(0).U8(0).Str("").Append(DataOf(0));
    expected.I16(kDataStubId).U8(0).U8(4).Str("").Append(DataOf(1));
    EXPECT_EQ(Hex(bytes), Hex(expected.Data()));
}

TEST_F(SchematicRecords, CancelDuringALoadKeepsTheComponentsReadAndNoLinks)
{
    const Bytes record = ModuleRecord(94, "Cut").WithContent(FiveData()).Build();
    // The test owns this module, because the loading helper gives none back after a failed read
    // and the partial content could not be examined.
    CInstCustom module(&m_synth, m_synth.m_pRootModule, GetSymbol(1), 0, 0);
    CancellingPump::Install(3);
    {
        CLoadProgress progress(&m_synth, 6);
        EXPECT_FALSE(pf::ReadModuleRecord(module, record.Data().data(), record.Size(), 94));
        EXPECT_TRUE(progress.IsCancelled());
    }
    CancellingPump::Remove();
    // Step 1 is the module record, steps 2 and 3 are the components. The one being read at the
    // cancel is kept; the link records come later and are not reached.
    EXPECT_EQ(module.GetContent()->GetInstCount(), 2);
    EXPECT_EQ(module.GetContent()->GetLinkCount(), 0);
    // A cancel also makes the read return false, but it must not be reported as a damaged module.
    EXPECT_TRUE(Messages().empty());
}

} // namespace
} // namespace pf_test
