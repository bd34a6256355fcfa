// The Multiplexer through real links: its growing outputs, which output
// carries the input, what is sent on an index change, its stored form, and
// in a compiled stream section the zeroed slots and the recompile of every
// output's downstream.
#include <gtest/gtest.h>

#include "RoutingTestSupport.h"
#include "components/data/DataTestSupport.h"
#include "components/data/flow/Multiplexer.h"
#include "platform/lowmem/CodeSink.h"

namespace pf_data_test {
namespace {

// The index goes into input 0 and the routed text into input 1. Outputs 0 to 2 each get a String
// probe, and since linking the last open output makes the next one grow, every test starts with
// four outputs, the fourth unlinked.
class Multiplexer : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        m_mux = Add<CInstMultiplexer>(149);
        m_index = NewSource(Int);
        m_text = NewSource(String);
        m_text->m_string = "routed";
        Link(m_text, 0, m_mux, 1);
        Link(m_index, 0, m_mux, 0);
        for (int i = 0; i < 3; ++i) {
            m_probes.push_back(NewProbe(String));
            Link(m_mux, i, m_probes.back(), 0);
        }
    }
    void SetIndex(int index)
    {
        // The value is set before the trigger, so a pull made in answer to the trigger already
        // sees the new index.
        m_index->m_int = index;
        m_index->Fire(m_synth.NextCallId());
    }
    CString Read(int output)
    {
        // The pull starts at the probe's own input and so crosses the link. Its fresh call id
        // makes it a new request, not a repeat of the stamp that the index change used.
        return m_probes[size_t(output)]->m_inputs[0]->GetString(m_synth.NextCallId(), 0);
    }

    CInstMultiplexer* m_mux = nullptr;
    ValueSource* m_index = nullptr;
    ValueSource* m_text = nullptr;
    std::vector<TriggerProbe*> m_probes;
};

TEST_F(Multiplexer, TheSelectedOutputCarriesTheInput)
{
    ASSERT_EQ(m_mux->GetOutputCount(), 4);
    EXPECT_EQ(m_mux->m_valueType, String);
    // The open output keeps type Template although the component has taken String from its links.
    EXPECT_EQ(m_mux->m_outputs[3]->GetType(), Template);
    EXPECT_EQ(m_mux->m_outputs[3]->m_pinX, 6);
    EXPECT_EQ(m_mux->m_outputs[3]->m_pinY, 9);
    SetIndex(1);
    EXPECT_EQ(Read(1), "routed");
    // An unselected output answers with an empty text, not with the text of the selected one.
    EXPECT_EQ(Read(0), "");
    EXPECT_EQ(Read(2), "");
}

TEST_F(Multiplexer, AnIndexChangeTriggersOnlyTheNewOutput)
{
    SetIndex(0);
    // The links made in SetUp and the first index may have left triggers in the probes; they are
    // dropped so that only the change from 0 to 2 counts.
    for (TriggerProbe* probe : m_probes)
        probe->m_triggers.clear();
    const int stamp = m_synth.NextCallId();
    m_index->m_int = 2;
    m_index->Fire(stamp);
    EXPECT_TRUE(m_probes[0]->m_triggers.empty());
    EXPECT_TRUE(m_probes[1]->m_triggers.empty());
    EXPECT_EQ(m_probes[2]->Stamps(), std::vector<int>{stamp});
    // Output 0 carried the text until now. It gets no trigger when it loses it, but a pull shows
    // it empty.
    EXPECT_EQ(Read(0), "");
    // A change of the input goes down the selected output with its stamp.
    const int textStamp = m_synth.NextCallId();
    m_text->Fire(textStamp);
    EXPECT_EQ(m_probes[2]->Stamps(), (std::vector<int>{stamp, textStamp}));
}

TEST_F(Multiplexer, TheIndexIsClampedToTheLinkedOutputs)
{
    // Outputs 0 to 2 are linked, so index 9 ends at 2 and not at 3, the open output; -1 ends at 0.
    SetIndex(9);
    EXPECT_EQ(Read(2), "routed");
    SetIndex(-1);
    EXPECT_EQ(Read(0), "routed");
}

TEST_F(Multiplexer, StoredFormRestoresOutputsAndType)
{
    // Linking the open output 3 makes a fifth grow, which gives four typed outputs and one open
    // one.
    Link(m_mux, 3, NewProbe(String), 0);
    ASSERT_EQ(m_mux->GetOutputCount(), 5);
    // The stored count is one less than the number of outputs: 4 for these five. The value type
    // follows it.
    const Bytes own = Bytes().I32(4).I32(String);
    const std::vector<BYTE> entry = SavedEntry(m_mux);
    const std::vector<BYTE> tail = own.Data();
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), entry.end() - long(tail.size())));

    auto* loaded = LoadRecord<CInstMultiplexer>(149, own, pf::kSchematicFormatVersion);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetOutputCount(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(loaded->m_outputs[size_t(i)]->GetType(), String) << i;
    EXPECT_EQ(loaded->m_outputs[4]->GetType(), Template);
    EXPECT_EQ(loaded->m_inputs[1]->GetType(), String);
    // Saving the loaded component gives the same bytes again, so nothing is lost or added on the
    // way.
    EXPECT_EQ(SavedEntry(loaded), EntryOf(149, own).Data());
    ExpectEveryCutRefused(149, own, pf::kSchematicFormatVersion);

    // A stored type 0 reads as Template; impossible counts are refused.
    auto* untyped = LoadRecord<CInstMultiplexer>(149, Bytes().I32(1).I32(0), pf::kSchematicFormatVersion);
    ASSERT_NE(untyped, nullptr);
    EXPECT_EQ(untyped->m_valueType, Template);
    // A stored count of 255 would mean 256 outputs, one above the limit of 255 that the next test
    // reaches.
    for (int count : {255, 300, -2}) {
        // Cleared in each round, so that the message found below belongs to this count and not to
        // an earlier one.
        pf::MessageService::Instance().ClearRecord();
        EXPECT_EQ(
            LoadRecord<CInstMultiplexer>(149, Bytes().I32(count).I32(String), pf::kSchematicFormatVersion),
            nullptr);
        EXPECT_FALSE(Messages().empty());
    }
}

TEST_F(Multiplexer, OutputsShrinkWhenTrailingOnesLoseTheirLinksAndStopAt255)
{
    auto* mux = Add<CInstMultiplexer>(149);
    std::vector<CLink*> links;
    // Each link takes the open output and adds another: links on 0 to 253 give 255 outputs.
    for (int i = 0; i < 254; ++i)
        links.push_back(Link(mux, i, NewProbe(Float), 0));
    EXPECT_EQ(mux->GetOutputCount(), 255);
    // The last output can still be linked, but no further one grows after it.
    EXPECT_NE(Link(mux, 254, NewProbe(Float), 0), nullptr);
    EXPECT_EQ(mux->GetOutputCount(), 255);
    EXPECT_EQ(mux->AddOutputConnector(255), nullptr);

    auto* small = Add<CInstMultiplexer>(149);
    CLink* first = Link(small, 0, NewProbe(Float), 0);
    CLink* second = Link(small, 1, NewProbe(Float), 0);
    ASSERT_EQ(small->GetOutputCount(), 3);
    // A disabled link counts as none: output 1 becomes the open one and output 2 goes. Enabling
    // the link brings output 2 back.
    second->Disable(true);
    EXPECT_EQ(small->GetOutputCount(), 2);
    second->Enable();
    EXPECT_EQ(small->GetOutputCount(), 3);
    // The enabled link must start at the output that the component holds now.
    EXPECT_EQ(second->GetStart(), small->m_outputs[1]);
    Unlink(second);
    Unlink(first);
    // One open output stays when the last link is gone, and the type falls back to Template.
    EXPECT_EQ(small->GetOutputCount(), 1);
    EXPECT_EQ(small->m_valueType, Template);
}

} // namespace
} // namespace pf_data_test

namespace routing_test {
namespace {

class MultiplexerStream : public RoutingStreamTest {
protected:
    // A lane source into input 1, an Int index, three outputs read by the
    // section's inputs 0 to 2 and recorded downstream.
    void SetUp() override
    {
        RoutingStreamTest::SetUp();
        m_mux = Make<CInstMultiplexer>(149);
        ASSERT_NE(m_mux, nullptr);
        // Index 1 selects the middle output, which leaves an unselected one on either side.
        m_index = Value(1.0f, Int);
        LinkNotified(LaneSources(1)[0], 0, m_mux, 1);
        LinkNotified(m_index, 0, m_mux, 0);
        m_section = std::make_unique<pf::OfflineSection>(*m_engine, 3, Poly);
        for (int i = 0; i < 3; ++i) {
            m_recorders.push_back(NewRecompileRecorder());
            LinkNotified(m_mux, i, m_recorders.back(), 0);
            m_section->Connect(m_mux, i, i);
        }
    }
    void TearDown() override
    {
        // The section was built on the base fixture's engine, so it goes before the base takes its
        // parts down.
        m_section.reset();
        RoutingStreamTest::TearDown();
    }

    CInstMultiplexer* m_mux = nullptr;
    dsp_test::ValueSource* m_index = nullptr;
    std::unique_ptr<pf::OfflineSection> m_section;
    std::vector<RecompileRecorder*> m_recorders;
};

TEST_F(MultiplexerStream, UnselectedSlotsHoldZeros)
{
    ASSERT_EQ(m_mux->GetOutputCount(), 4);
    ASSERT_TRUE(m_section->Build());
    m_section->Run(1);
    EXPECT_EQ(Lanes(*m_section, 1), LanesOf(1));
    EXPECT_EQ(Lanes(*m_section, 0), (std::array<float, 4>{}));
    EXPECT_EQ(Lanes(*m_section, 2), (std::array<float, 4>{}));

    // A compile through an unselected output zeroes its slot at once.
    BYTE* block = m_section->GetDataBlock();
    const int slot = m_mux->R2L_GetOffset(2);
    // Fills the four floats of slot 2 with bytes that are not zero, so the zeros found below can
    // only come from the compile.
    std::memset(block + slot, 0x7F, 16);
    pf::CodeSink code = pf::CodeSink::Growable();
    {
        // The compile is called by hand here and not by the section's Build, so the test holds the
        // engine mutex around it.
        std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
        m_mux->R2L_Compile(m_engine->NextCallId(), block, 1, code, 2);
    }
    // No code is written for an unselected output: its slot is zeroed while compiling, not on each
    // run.
    EXPECT_EQ(code.Position(), 0u);
    EXPECT_EQ(Lanes(*m_section, 2), (std::array<float, 4>{}));
}

TEST_F(MultiplexerStream, AnIndexChangeRecompilesEveryOutputOnce)
{
    ASSERT_TRUE(m_section->Build());
    m_index->m_value = 2.0f;
    m_index->m_outputs[0]->SendTrigger(m_engine->NextCallId());
    // One entry per recorder means one recompile each, and true means that the engine was held
    // during it. Output 0 is told too, though it is selected neither before nor after.
    for (RecompileRecorder* recorder : m_recorders)
        EXPECT_EQ(recorder->m_engineHeld, std::vector<bool>{true});

    // The new index takes effect in the rebuilt section: the lanes move to slot 2, and slot 1,
    // which held them before, reads zero.
    ASSERT_TRUE(m_section->Build());
    m_section->Run(1);
    EXPECT_EQ(Lanes(*m_section, 2), LanesOf(1));
    EXPECT_EQ(Lanes(*m_section, 1), (std::array<float, 4>{}));
}

} // namespace
} // namespace routing_test
