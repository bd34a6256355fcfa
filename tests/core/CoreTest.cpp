/*
 * Tests the components that link modules to each other: module proxies, buses, wireless pairs and
 * their relatives. They are created by type id inside the fixture's top module, and the first
 * tests check that each id gives the expected class and that the core registers its rows. The
 * round trip wires several kinds together, writes the module as a record, reads it into a second
 * module and pulls values through the rebuilt links. That needs a fixed order: read, give the
 * probes their values, finish the load, then relink the wireless components. The last test feeds
 * random bytes to the loaders.
 */
#include "core/Core.h"

#include <random>

#include "core/LinkingTestSupport.h"
#include "core/format/ModuleRecords.h"

namespace pf_test {
namespace {

// Adds a search by caption, because the probes of a module read back from a record are new objects
// that the test holds no pointers to.
class LinkingComponentsTest : public LinkingTest {
protected:
    // The first component of the module's content, at any depth, with that
    // caption.
    static Probe* FindProbe(CInstCustom* module, const char* caption)
    {
        for (CInstBase* inst : module->GetContent()->GetInsts()) {
            // A nested module is searched to the bottom before the siblings after it, so with
            // duplicate captions the first match in depth-first order wins.
            if (auto* inner = dynamic_cast<CInstCustom*>(inst))
                if (Probe* found = FindProbe(inner, caption))
                    return found;
            if (inst->m_caption == caption)
                if (auto* probe = dynamic_cast<Probe*>(inst))
                    return probe;
        }
        // Callers use the result without a check, so the caption they ask for must be one that was
        // given to MakeNamed.
        return nullptr;
    }
};

// Creates a component by id and tests its class with dynamic_cast, so a class derived from T
// passes too. A null result from CreateInst gives false, and deleting null is harmless.
template <class T>
bool MakesA(CInstCustom* module, short typeId)
{
    CInstBase* inst = CreateInst(module->GetRoot(), module, typeId, 0, 0);
    const bool isT = dynamic_cast<T*>(inst) != nullptr;
    delete inst;
    return isT;
}

TEST_F(LinkingComponentsTest, EveryIdMakesItsClass)
{
    EXPECT_TRUE(MakesA<CInstModuleProxy>(m_top, 120));
    EXPECT_TRUE(MakesA<CInstModulePointer>(m_top, 121));
    EXPECT_TRUE(MakesA<CInstChild>(m_top, 124));
    EXPECT_TRUE(MakesA<CInstBusCreate>(m_top, 134));
    EXPECT_TRUE(MakesA<CInstToChildMGuis>(m_top, 187));
    EXPECT_TRUE(MakesA<CInstToParentMgui>(m_top, 188));
    EXPECT_TRUE(MakesA<CInstPresetSection>(m_top, 192));
    EXPECT_TRUE(MakesA<CInstBusExtract>(m_top, 200));
    EXPECT_TRUE(MakesA<CInstToChildPresets>(m_top, 202));
    EXPECT_TRUE(MakesA<CInstToParentManager>(m_top, 203));
    EXPECT_TRUE(MakesA<CInstWirelessOutput>(m_top, 401));
    EXPECT_TRUE(MakesA<CInstWirelessInput>(m_top, 402));
    EXPECT_TRUE(MakesA<CInstDeveloper>(m_top, 405));
    // Two ids share this class: 401 above and 419 here.
    EXPECT_TRUE(MakesA<CInstWirelessOutput>(m_top, 419));
    // An empty table counts as a successful registration.
    EXPECT_TRUE(pf::RegisterComponents(nullptr, 0));
}

TEST_F(LinkingComponentsTest, TheCoreRegistersThem)
{
    // The row is removed and its absence asserted first, so finding it afterwards proves that
    // RegisterCoreComponents added it. That call also puts the row back for tests that run later
    // in the process.
    pf::UnregisterComponent(402);
    ASSERT_EQ(pf::FindComponentRow(402), nullptr);
    pf::RegisterCoreComponents();
    ASSERT_NE(pf::FindComponentRow(402), nullptr);
    EXPECT_STREQ(pf::FindComponentRow(402)->className, "CInstWirelessInput");
}

TEST_F(LinkingComponentsTest, AModuleWithEveryKindReadsBackThroughTheSchematicFormat)
{
    CInstCustom* module = NewModule(m_top);
    auto* create = MakeAs<CInstBusCreate>(module, 134);
    Connect(module, MakeNamed(module, kStringSourceId, "create names"), 0, create, 0);
    auto* extract = MakeAs<CInstBusExtract>(module, 200);
    Connect(module, MakeNamed(module, kStringSourceId, "extract names"), 0, extract, 0);
    FindProbe(module, "create names")->m_string = "a,b";
    FindProbe(module, "extract names")->m_string = "a,b";
    // These triggers make the two bus components read their names and build a pin for "a" and one
    // for "b". They must come before the links below, which use those pins: "b" is input 2 of the
    // bus create and output 1 of the extract.
    create->L2R_TriggerId(1, 0);
    extract->L2R_TriggerId(2, 0);
    Connect(module, create, 0, extract, 1);
    Probe* feed = MakeNamed(module, kFloatSourceId, "feed");
    Connect(module, feed, 0, create, 2);
    Connect(module, extract, 1, MakeNamed(module, kFloatSinkId, "sink"), 0);
    extract->SetWidth(10.0f, 0.0f);

    // Transmitter and receiver share the name "w" but sit at different depths, so the pair has to
    // be found again across a module boundary after loading.
    Connect(module, feed, 0, Transmitter(module, "w"), 0);
    CInstCustom* inner = NewModule(module);
    CInstWirelessInput* input = Receiver(inner, "w");
    Connect(inner, input, 0, MakeNamed(inner, kFloatSinkId, "inner sink"), 0);
    input->m_order = 3;

    auto* ref = MakeAs<CInstModuleProxy>(module, 120);
    ref->GetInput(1)->SetType(pf::conn::Float);
    Connect(module, ref, 0, MakeNamed(module, kFreeSinkId, "ref sink"), 0);
    ref->OnReload();

    std::vector<BYTE> bytes;
    ASSERT_TRUE(pf::WriteModuleRecord(*module, bytes));
    CInstCustom* copy = NewModule(m_top);
    ASSERT_TRUE(pf::ReadModuleRecord(*copy, bytes.data(), bytes.size(), 94)) << Messages().size();
    // Probes keep no data: their values are given again before the load ends.
    FindProbe(copy, "create names")->m_string = "a,b";
    FindProbe(copy, "extract names")->m_string = "a,b";
    FindProbe(copy, "feed")->m_float = 2.5f;
    copy->OnAfterLoad();
    // Wireless partners are matched over the whole engine, so this runs once the copy has finished
    // loading. The partner count and the value pulled through the receiver below depend on it.
    pf::RelinkEngineWireless(&m_synth);

    auto* extractCopy = dynamic_cast<CInstBusExtract*>(copy->FindInstByType(200));
    ASSERT_NE(extractCopy, nullptr);
    EXPECT_EQ(extractCopy->GetWidth(), 8.0f);
    ASSERT_EQ(extractCopy->GetOutputCount(), 2);
    EXPECT_EQ(extractCopy->GetOutput(1)->GetLinkCount(), 1);
    // The value travels from the copied feed into input 2 of the bus create, along the bus and out
    // of output 1 of the extract. The original feed was never given 2.5, so the links must lead to
    // the copy's own probe.
    EXPECT_EQ(extractCopy->R2L_GetFloat(copy->NextCallId(), 1), 2.5f);
    auto* createCopy = dynamic_cast<CInstBusCreate*>(copy->FindInstByType(134));
    ASSERT_NE(createCopy, nullptr);
    EXPECT_EQ(createCopy->GetInput(2)->GetLinkCount(), 1);

    CInstCustom* innerCopy = nullptr;
    for (CInstBase* inst : copy->GetContent()->GetInsts())
        if (auto* candidate = dynamic_cast<CInstCustom*>(inst))
            innerCopy = candidate;
    ASSERT_NE(innerCopy, nullptr);
    auto* inputCopy = dynamic_cast<CInstWirelessInput*>(innerCopy->FindInstByType(402));
    ASSERT_NE(inputCopy, nullptr);
    EXPECT_EQ(inputCopy->m_order, 3);
    EXPECT_EQ(std::string(inputCopy->m_caption), "w");
    // The original module still exists with its own transmitter "w", so a count of 1 also shows
    // that the copy's receiver did not pair with both.
    ASSERT_EQ(inputCopy->GetPartnerCount(), 1);
    EXPECT_EQ(inputCopy->R2L_GetFloat(copy->NextCallId(), 0), 2.5f);

    auto* refCopy = dynamic_cast<CInstModuleProxy*>(copy->FindInstByType(120));
    ASSERT_NE(refCopy, nullptr);
    EXPECT_EQ(refCopy->GetInput(1)->GetType(), pf::conn::Float);
    ASSERT_EQ(refCopy->GetOutputCount(), 2);
    EXPECT_EQ(refCopy->GetOutput(0)->GetLinkCount(), 1);
}

TEST_F(LinkingComponentsTest, RandomRecordsNeverCrashTheReaders)
{
    // The fixed seed makes each run produce the same records, so a failure can be repeated.
    std::mt19937 random(12345);
    const short ids[] = {120, 134, 200, 401, 402, 419};
    for (short id : ids) {
        for (int round = 0; round < 300; ++round) {
            std::vector<BYTE> bytes(random() % 40);
            // About three bytes in four are 0 to 7 and the rest can take any value, which mixes
            // small numbers with extreme ones. Records are 0 to 39 bytes long, so many end in the
            // middle of a field.
            for (BYTE& byte : bytes)
                byte = BYTE(random() % 4 == 0 ? random() : random() % 8);
            CMemFile file;
            if (!bytes.empty())
                file.Write(bytes.data(), UINT(bytes.size()));
            // Writing leaves the position at the end; without the rewind the loader would find no
            // data at all.
            file.SeekToBegin();
            CArchive in(&file, CArchive::load);
            CInstBase* inst = CreateInst(&m_synth, m_top, id, 0, 0);
            ASSERT_NE(inst, nullptr);
            // Running out of data may be reported as a CArchiveException, which also skips
            // OnAfterLoad. An exception of another type is not caught here and fails the test.
            try {
                inst->LoadData(in, WORD(random() % 100));
                inst->OnAfterLoad();
            } catch (const CArchiveException&) {
            }
            // Saving follows a failed load as well: a component left half read must still be able
            // to write itself and be deleted.
            CMemFile out;
            CArchive store(&out, CArchive::store);
            inst->SaveData(store);
            store.Close();
            delete inst;
        }
    }
}

} // namespace
} // namespace pf_test
