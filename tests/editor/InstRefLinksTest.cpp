// The component reference's link operations on a real engine: making links
// at their places, moving a link's end and its place on an input, taking
// links out and putting them back, finding a link by its source, the
// notices the connectors get, and links taken out and put back while the
// MIDI thread plays through them.
#include "editor/references/InstRef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "components/dsp/streams/PolyToMono.h"
#include "components/io/midi/MidiToPoly.h"
#include "core/graph/Link.h"
#include "core/module/Schematic.h"
#include "core/symbol/ConnectorTypes.h"
#include "editor/EditorTestSupport.h"
#include "engine/SoundProcess.h"

namespace {

using namespace pf::conn;
using editor_test::EditorWorld;
using editor_test::RecordingInst;

// Fixture with one module inside the root and two symbols: a source with two Float outputs and a
// sink with two Float inputs. Components placed in the root instead serve as the ones in another
// module.
class InstRefLinks : public EditorWorld {
protected:
    void SetUp() override
    {
        EditorWorld::SetUp();
        m_module = Module();
        // CreateLink counts connectors with the inputs first. The source has no inputs, so its
        // connector numbers 0 and 1 are also its output indices, and the tests pass them directly.
        m_source = Symbol({}, {{Float, 6, 1}, {Float, 6, 3}});
        m_sink = Symbol({{Float, 0, 1}, {Float, 0, 3}}, {});
    }
    RecordingInst* Source(const char* name) { return Recording(m_source, 0, 0, name, m_module); }
    RecordingInst* Sink(const char* name) { return Recording(m_sink, 10, 0, name, m_module); }
    const std::vector<CLink*>& ModuleLinks() const { return m_module->GetContent()->GetLinks(); }
    // The links' places on their input (or output), in list order.
    static std::vector<int> InputPlaces(const std::vector<CLink*>& links)
    {
        // Each link stores its own place on the connector. Reading the stored places in list order
        // shows whether they still match the real positions, in which case the result is 0, 1, 2
        // and so on.
        std::vector<int> places;
        for (const CLink* link : links)
            places.push_back(link->m_indexOnInput);
        return places;
    }
    static std::vector<int> OutputPlaces(const std::vector<CLink*>& links)
    {
        std::vector<int> places;
        for (const CLink* link : links)
            places.push_back(link->m_indexOnOutput);
        return places;
    }

    CInstCustom* m_module = nullptr;
    const CSymbol* m_source = nullptr;
    const CSymbol* m_sink = nullptr;
};

// ===== CreateLink ==============================================================

TEST_F(InstRefLinks, CreateLinkRefusesWhatDoesNotNameTwoConnectorsOfOneModule)
{
    // One input, two outputs: connector numbers 1 and 2 are the outputs.
    RecordingInst* a
        = Recording(Symbol({{Float, 0, 1}}, {{Float, 6, 1}, {Float, 6, 3}}), 0, 0, "a", m_module);
    RecordingInst* b = Sink("b");
    // No module is given, so this one lands in the root module while a and b are in m_module.
    RecordingInst* elsewhere = Recording(m_sink, 0, 0, "elsewhere");
    const CInstRef source(a);
    const struct {
        const char* what;
        int outNumber;
        CInstRef target;
        int inIndex;
    } cases[] = {
        {"an input's number (nIn - 1)", 0, CInstRef(b), 0},
        {"beyond the outputs", 3, CInstRef(b), 0},
        {"the target's input count", 1, CInstRef(b), 2},
        {"a negative input", 1, CInstRef(b), -1},
        {"no target", 1, CInstRef(), 0},
        {"a target in another module", 1, CInstRef(elsewhere), 0},
    };
    // The module's saved record serves as a fingerprint: comparing the bytes afterwards catches
    // changes that the checks on links and log would miss.
    const std::vector<BYTE> before = Saved(*m_module);
    for (const auto& c : cases) {
        EXPECT_EQ(source.CreateLink(c.outNumber, c.target, c.inIndex, true), nullptr) << c.what;
        // The overload that takes places has to refuse the same cases, even with places that are
        // valid in themselves.
        EXPECT_EQ(source.CreateLink(c.outNumber, c.target, c.inIndex, true, 0, 0), nullptr) << c.what;
    }
    EXPECT_EQ(Saved(*m_module), before);
    EXPECT_TRUE(ModuleLinks().empty());
    EXPECT_EQ(elsewhere->GetInput(0)->GetLinkCount(), 0);
    // Notify was true in each call, so an empty log means that the refusal comes before anyone is
    // told.
    EXPECT_TRUE(m_log.empty());
}

TEST_F(InstRefLinks, CreateLinkTellsTheEndTheStartAndTheEndAgain)
{
    RecordingInst* a = Source("a");
    RecordingInst* b = Sink("b");
    // Made first and without notify, this link also gives the module's list something to hold
    // ahead of the second link.
    CLink* quiet = CInstRef(a).CreateLink(0, CInstRef(b), 0, false);
    ASSERT_NE(quiet, nullptr);
    EXPECT_TRUE(m_log.empty()) << "without notify nobody is told";

    CLink* link = CInstRef(a).CreateLink(1, CInstRef(b), 1, true);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetModule(), m_module);
    EXPECT_EQ(link->GetStart(), a->GetOutput(1));
    EXPECT_EQ(link->GetEnd(), b->GetInput(1));
    EXPECT_EQ(a->GetOutput(1)->GetLinks(), std::vector<CLink*>{link});
    EXPECT_EQ(b->GetInput(1)->GetLinks(), std::vector<CLink*>{link});
    EXPECT_EQ(ModuleLinks(), (std::vector<CLink*>{quiet, link}));
    EXPECT_EQ(LogWith(" in "), (std::vector<std::string>{"b in 1", "b in 1"}));
    EXPECT_EQ(LogWith(" out "), (std::vector<std::string>{"a out 1"}));
    std::vector<std::string> order;
    // Keeps the link notices and drops other lines, such as the "14" and "15" calls around a
    // change. The two LogWith checks above count the notices; this list proves how they
    // interleave.
    for (const std::string& line : m_log)
        if (line.find(" in ") != std::string::npos || line.find(" out ") != std::string::npos)
            order.push_back(line);
    EXPECT_EQ(order, (std::vector<std::string>{"b in 1", "a out 1", "b in 1"}));
}

TEST_F(InstRefLinks, CreateLinkPutsTheLinkAtItsPlaceOnEitherConnector)
{
    RecordingInst* a = Source("a");
    RecordingInst* b = Sink("b");
    RecordingInst* c = Sink("c");
    RecordingInst* d = Source("d");
    const CInstRef source(a);
    CLink* first = source.CreateLink(0, CInstRef(b), 0, false);
    CLink* second = source.CreateLink(0, CInstRef(c), 0, false);
    // An undo puts a link back at place 1 of a's output and place 0 of b's
    // input; the others move up and every link's place is its position, so
    // that the schematic reads back in this order.
    CLink* back = CInstRef(d).CreateLink(0, CInstRef(b), 0, false, -1, 0);
    // Place 1 on a's output puts the link between the two already there. The -1 names no place,
    // and here it meets an input without links, as it met an empty output of d above.
    CLink* middle = source.CreateLink(0, CInstRef(c), 1, false, 1, -1);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(middle, nullptr);
    EXPECT_EQ(a->GetOutput(0)->GetLinks(), (std::vector<CLink*>{first, middle, second}));
    EXPECT_EQ(OutputPlaces(a->GetOutput(0)->GetLinks()), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(b->GetInput(0)->GetLinks(), (std::vector<CLink*>{back, first}));
    EXPECT_EQ(InputPlaces(b->GetInput(0)->GetLinks()), (std::vector<int>{0, 1}));
    // A place beyond the links is the last one.
    CLink* last = source.CreateLink(0, CInstRef(b), 0, false, 40, 40);
    EXPECT_EQ(a->GetOutput(0)->GetLinks().back(), last);
    EXPECT_EQ(b->GetInput(0)->GetLinks().back(), last);
    // Place 40 is cut to the end of each list separately: the output held three links, so the new
    // one is number 3, and the input held two, so it is number 2.
    EXPECT_EQ(last->m_indexOnOutput, 3);
    EXPECT_EQ(last->m_indexOnInput, 2);
}

// ===== Moving links ===============================================================

TEST_F(InstRefLinks, MoveInputLinkOrderReordersAndTellsTheInputOnce)
{
    RecordingInst* a = Source("a");
    RecordingInst* b = Source("b");
    RecordingInst* sink = Sink("sink");
    CLink* fromA = CInstRef(a).CreateLink(0, CInstRef(sink), 0, false);
    CLink* fromB = CInstRef(b).CreateLink(0, CInstRef(sink), 0, false);
    const CInstRef ref(sink);
    // The arguments are the input, the link's present place and its new one; -1 stands for the
    // last link. The order fromA, fromB becomes fromB, fromA.
    EXPECT_TRUE(ref.MoveInputLinkOrder(0, -1, 0));
    EXPECT_EQ(sink->GetInput(0)->GetLinks(), (std::vector<CLink*>{fromB, fromA}));
    EXPECT_EQ(InputPlaces(sink->GetInput(0)->GetLinks()), (std::vector<int>{0, 1}));
    // The whole log is compared: one notice for the input, and none for the sources, whose outputs
    // did not change.
    EXPECT_EQ(m_log, (std::vector<std::string>{"sink in 0"}));

    m_log.clear();
    EXPECT_FALSE(ref.MoveInputLinkOrder(0, 5, 0)) << "no such link";
    EXPECT_FALSE(ref.MoveInputLinkOrder(0, 1, 1)) << "onto itself";
    EXPECT_FALSE(ref.MoveInputLinkOrder(2, -1, 0)) << "no such input";
    EXPECT_TRUE(m_log.empty());
}

TEST_F(InstRefLinks, MoveLastInputLinkMovesTheEnd)
{
    RecordingInst* a = Source("a");
    RecordingInst* b = Sink("b");
    RecordingInst* c = Sink("c");
    // Occupies input 0 of c from the start, so that the second move below has to join a list that
    // is not empty.
    CLink* other = CInstRef(a).CreateLink(1, CInstRef(c), 0, false);
    CLink* link = CInstRef(a).CreateLink(0, CInstRef(b), 0, false);
    EXPECT_TRUE(CInstRef(b).MoveLastInputLink(0, CInstRef(c), 1));
    EXPECT_EQ(link->GetEnd(), c->GetInput(1));
    EXPECT_EQ(b->GetInput(0)->GetLinkCount(), 0);
    EXPECT_EQ(c->GetInput(1)->GetLinks(), std::vector<CLink*>{link});
    EXPECT_EQ(ModuleLinks(), (std::vector<CLink*>{other, link}));
    // The input that lost the link is told first, then the one that gained it, and the unchanged
    // start last.
    EXPECT_EQ(m_log, (std::vector<std::string>{"b in 0", "c in 1", "a out 0"}));

    // Onto another input of the same component, and back.
    m_log.clear();
    EXPECT_TRUE(CInstRef(c).MoveLastInputLink(1, CInstRef(c), 0));
    // The moved link goes behind the one already on that input.
    EXPECT_EQ(c->GetInput(0)->GetLinks(), (std::vector<CLink*>{other, link}));
    EXPECT_EQ(ModuleLinks().back(), link);
}

TEST_F(InstRefLinks, MoveLastInputLinkRefusals)
{
    RecordingInst* a = Source("a");
    RecordingInst* b = Sink("b");
    RecordingInst* elsewhere = Recording(m_sink, 0, 0, "elsewhere");
    CLink* link = CInstRef(a).CreateLink(0, CInstRef(b), 0, false);
    const CInstRef ref(b);
    EXPECT_FALSE(ref.MoveLastInputLink(0, ref, 0)) << "the same input";
    EXPECT_FALSE(ref.MoveLastInputLink(0, CInstRef(elsewhere), 0)) << "another module";
    EXPECT_FALSE(ref.MoveLastInputLink(0, ref, 2)) << "no such target input";
    // The sink has inputs 0 and 1, so 2 is the first index out of range, for the source of the
    // move as well as for its target above.
    EXPECT_FALSE(ref.MoveLastInputLink(2, ref, 0)) << "no such input";
    EXPECT_EQ(link->GetEnd(), b->GetInput(0));
    EXPECT_EQ(elsewhere->GetInput(0)->GetLinkCount(), 0);
    EXPECT_TRUE(m_log.empty());
}

// An undo replayed into a copy in another state may name an input that has
// no link: nothing is read or changed.
TEST_F(InstRefLinks, AnInputWithoutLinksHasNoLastLinkToMoveOrTakeOut)
{
    RecordingInst* a = Source("a");
    RecordingInst* b = Sink("b");
    // Only input 0 gets a link. Input 1 exists but is empty, so the calls below pass the range
    // check and must still find that there is no last link.
    CInstRef(a).CreateLink(0, CInstRef(b), 0, false);
    const std::vector<BYTE> before = Saved(*m_module);
    const CInstRef ref(b);
    EXPECT_FALSE(ref.MoveLastInputLink(1, ref, 0));
    EXPECT_EQ(ref.GetLastInputLink(1), nullptr);
    EXPECT_EQ(ref.DisableLastInputLink(1), nullptr);
    EXPECT_EQ(Saved(*m_module), before);
    EXPECT_TRUE(m_log.empty());
}

// ===== Taking links out and back ===================================================

TEST_F(InstRefLinks, DisableAndEnableTakeAFloatLinkOutOfBothConnectorsAndBack)
{
    RecordingInst* a = Source("a");
    RecordingInst* b = Sink("b");
    CLink* kept = CInstRef(a).CreateLink(0, CInstRef(b), 0, false);
    // A second link between the same two connectors. The pair can be told apart only by the link
    // objects and their places, and the last one is the one taken out.
    CLink* link = CInstRef(a).CreateLink(0, CInstRef(b), 0, false);
    const CInstRef ref(b);
    ASSERT_EQ(ref.GetLastInputLink(0), link);

    // The link comes back as a live object that is in none of the three lists. The caller keeps
    // the pointer, because EnableLink needs it to put the link back.
    EXPECT_EQ(ref.DisableLastInputLink(0), link);
    EXPECT_EQ(a->GetOutput(0)->GetLinks(), std::vector<CLink*>{kept});
    EXPECT_EQ(b->GetInput(0)->GetLinks(), std::vector<CLink*>{kept});
    EXPECT_EQ(ModuleLinks(), std::vector<CLink*>{kept});
    EXPECT_TRUE(link->IsDetachedAtStart() && link->IsDetachedAtEnd());
    // Here the start is told before the end, and each once, unlike the end, start, end of
    // CreateLink.
    EXPECT_EQ(m_log, (std::vector<std::string>{"a out 0", "b in 0"}));

    m_log.clear();
    // EnableLink gets nothing but the link, so the link itself still knows both connectors while
    // it is out.
    EXPECT_TRUE(CInstRef::EnableLink(link));
    EXPECT_EQ(a->GetOutput(0)->GetLinks(), (std::vector<CLink*>{kept, link}));
    EXPECT_EQ(b->GetInput(0)->GetLinks(), (std::vector<CLink*>{kept, link}));
    EXPECT_EQ(ModuleLinks(), (std::vector<CLink*>{kept, link}));
    // With no flag set, neither end counts as detached any more.
    EXPECT_EQ(link->GetFlags(), 0);
    EXPECT_EQ(m_log, (std::vector<std::string>{"a out 0", "b in 0"}));
}

TEST_F(InstRefLinks, LinksFoundByTheirSource)
{
    RecordingInst* a = Source("a");
    RecordingInst* b = Source("b");
    RecordingInst* sink = Sink("sink");
    CLink* fromA = CInstRef(a).CreateLink(1, CInstRef(sink), 0, false);
    CLink* fromB = CInstRef(b).CreateLink(1, CInstRef(sink), 0, false);
    const CInstRef ref(sink);
    const struct {
        RecordingInst* source;
        int outNumber;
        int index;
        CLink* link;
    } cases[] = {{a, 1, 0, fromA}, {b, 1, 1, fromB}, {b, 0, -1, nullptr}, {sink, 1, -1, nullptr}};
    for (const auto& c : cases) {
        // The index is the link's place on the input, and -1 means no match. In the last case the
        // source is the sink itself, whose connector 1 is an input and so can start no link.
        EXPECT_EQ(ref.FindInputLinkFrom(0, CInstRef(c.source), c.outNumber), c.index);
        EXPECT_EQ(ref.FindInputLinkObjectFrom(0, CInstRef(c.source), c.outNumber), c.link);
    }
    EXPECT_EQ(ref.FindInputLinkFrom(1, CInstRef(a), 1), -1) << "another input";

    // b is linked from its output 1, not 0. The source component alone is not enough for a match,
    // and without one nothing is taken out and nobody is told.
    EXPECT_EQ(ref.DisableInputLinkFrom(0, CInstRef(b), 0), nullptr);
    EXPECT_TRUE(m_log.empty());
    // Takes out the first of two links, which DisableLastInputLink could not do; fromB is left
    // alone on the input.
    EXPECT_EQ(ref.DisableInputLinkFrom(0, CInstRef(a), 1), fromA);
    EXPECT_EQ(sink->GetInput(0)->GetLinks(), std::vector<CLink*>{fromB});
    EXPECT_EQ(ref.FindInputLinkFrom(0, CInstRef(a), 1), -1);
    EXPECT_EQ(m_log, (std::vector<std::string>{"a out 1", "sink in 0"}));
    EXPECT_TRUE(CInstRef::EnableLink(fromA));
    // The link returns to its old place in front of fromB instead of being appended, so taking out
    // and putting back keeps the order on the input.
    EXPECT_EQ(sink->GetInput(0)->GetLinks(), (std::vector<CLink*>{fromA, fromB}));
}

// ===== Threads =======================================================================

// A component with one Midi output that sends notes down it.
class NoteSource : public CInstBase {
public:
    using CInstBase::CInstBase;
    // Status 144 is a MIDI note-on and 128 a note-off, both sent with velocity 100. Each message
    // gets a fresh call id. The test calls this with the graph mutex held.
    void Play(int note, bool on) { m_outputs[0]->SendMidi(NextCallId(), on ? 144 : 128, 1, note, 100); }
};

// The head of a poly section as a voice allocator sees it: it joins the
// allocator's compile list and counts the voices started in its lanes.
class PolySink : public CInstBase, public CPolySectionBase {
public:
    using CInstBase::CInstBase;

    // Adds the sink to the list once per collection. The stamp identifies the collection, so a
    // second arrival with the same stamp, for example over another path, returns at once. A null
    // list leaves the stamp alone, and a later call with a real list still counts.
    void L2R_GetCompileInsts(int stamp, CInstPtrArray* list, short) override
    {
        if (stamp == m_collectStamp || !list)
            return;
        m_collectStamp = stamp;
        list->push_back(this);
    }
    // The count is what the test observes: it grows when a note has travelled through the
    // allocator into a voice lane.
    void OnVoiceLaneStart(int, CSoundProcessBase*, int) override { ++m_starts; }
    // The sink keeps no data of its own per voice, so it asks for the header's size and nothing
    // more.
    int GetVoiceDataSize(int) override { return CSoundProcess::kHeaderSize; }
    void vCompile(int, BYTE*) override { }
    void LinkVoiceCode(int, bool) override { }
    void ReregisterLaneEnvelopes(int) override { }
    void ReleaseLane(CSoundProcessBase*, int) override { }

    int m_collectStamp = -1;
    int m_starts = 0;
};

class InstRefThreads : public EditorWorld { };

// The MIDI thread plays 10,000 notes into a voice allocator (MIDI to Poly)
// down a link that the GUI takes out and puts back 1,000 times meanwhile.
TEST_F(InstRefThreads, NotesPlayWhileTheGuiTakesTheLinkOutAndBack)
{
    auto* source = Add<NoteSource>(Symbol({}, {{Midi, 6, 1}}), BYTE(0), BYTE(0));
    auto* voices = Make<CInstMidiToPoly>(13, 10, 0);
    ASSERT_NE(voices, nullptr);
    ASSERT_EQ(voices->GetInput(0)->GetType(), Midi);
    auto* sink = Add<PolySink>(Symbol({{Poly, 0, 1}}, {}), BYTE(20), BYTE(0));
    // The sink is connected before the rebuild below, so that the allocator finds it when it works
    // out its voice links.
    Connect(voices, 0, sink, 0);
    {
        // The engine mutex is taken while the fixture still holds the graph mutex, and it is
        // released again before the threads start.
        std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
        voices->RebuildVoiceLinks(m_engine->NextCallId(), nullptr);
    }
    // The source's input count is the number of its first output, here 0, because inputs are
    // numbered first.
    ASSERT_NE(
        CInstRef(source).CreateLink(CInstRef(source).GetInputCount(), CInstRef(voices), 0, true), nullptr);
    // The fixture's lock has to go before the thread starts. Kept, it would block the MIDI thread
    // at its first note, and the join below would wait forever.
    m_graph.unlock();

    std::thread midi([&] {
        pf::ThreadRoleScope role(pf::ThreadRole::Midi);
        for (int i = 0; i < 10000; ++i) {
            // Locked anew for each note, so the other thread can get in between two notes and
            // change the link while the playing goes on.
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            // The notes run from 48 to 71 and around again. Since 24 is even, an even note number
            // is always switched on and an odd one always off: i = 0 plays 48 on, i = 1 plays 49
            // off. The even notes therefore stay held when the loop ends.
            source->Play(48 + i % 24, i % 2 == 0);
        }
    });
    const CInstRef ref(voices);
    for (int i = 0; i < 1000; ++i) {
        // This thread holds no lock here, so the two calls must do their own locking against the
        // playing thread. Each round puts the link back before the next one takes it out, which is
        // why a null result would be an error.
        CLink* link = ref.DisableLastInputLink(0);
        ASSERT_NE(link, nullptr);
        ASSERT_TRUE(CInstRef::EnableLink(link));
    }
    midi.join();

    // Which notes met the link taken out depends on the scheduler; a note
    // played now must reach the voices down the link put back.
    m_graph.lock();
    // Releases the notes 48 to 71 that the thread may have left held, so the note played next
    // starts from released keys.
    for (int note = 48; note < 72; ++note)
        source->Play(note, false);
    const int started = sink->m_starts;
    source->Play(60, true);
    // The check asks for at least one new voice start and leaves open how many lanes a note uses.
    EXPECT_GT(sink->m_starts, started) << "the link put back carries notes";
    EXPECT_EQ(voices->GetInput(0)->GetLinkCount(), 1);
    EXPECT_EQ(source->GetOutput(0)->GetLinkCount(), 1);
    // The two links are source to allocator and allocator to sink. After 1,000 rounds neither a
    // lost link nor a duplicate remains in the module's list or on the connectors.
    EXPECT_EQ(Root()->GetContent()->GetLinks().size(), 2u);
}

} // namespace
