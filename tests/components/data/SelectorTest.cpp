// The Selector through real links: its growing inputs and value type, the
// selection, what crosses it in either direction, its stored form and its
// drawing. The stream section is in SelectorStreamTest.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "components/data/DataTestSupport.h"
#include "components/data/flow/Routing.h"
#include "components/data/flow/Selector.h"
#include "core/graph/BitmapHolder.h"
#include "engine/MemBlock.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/Pen.h"
#include "platform/gdiplus/StringFormat.h"

namespace pf_data_test {
namespace {

// A Template output that answers every pull of the selector with a value of
// its own, and records the requests that come up to it.
class AllPullsSource : public CInstBase {
public:
    using CInstBase::CInstBase;

    float R2L_GetFloat(int, short) override { return 1.5f; }
    // Differs from the float answer on purpose of telling them apart: an int pull through the
    // Selector gives 1, the truncated 1.5, and not this 7.
    int R2L_GetInt(int, short) override { return 7; }
    bool R2L_GetBoolean(int, short) override { return true; }
    CString R2L_GetString(int, short, int) override { return "text"; }
    // The pointer answers are addresses of this object's members, so a test can check that the
    // Selector hands on the very same object and not a copy.
    Gdiplus::RectF* R2L_GetArea(int, short) override { return &m_area; }
    Gdiplus::ARGB* R2L_GetColor(int, short) override { return &m_colour; }
    Gdiplus::Pen* R2L_GetPen(int, float, short) override { return &m_pen; }
    CPointBuffer* R2L_GetPointArray(int, short) override { return &m_points; }
    Gdiplus::Font* R2L_GetFont(int, float, short) override { return &m_font; }
    CBitmapHolder* R2L_GetPFBitmap(int, short) override { return &m_holder; }
    Gdiplus::StringFormat* R2L_GetStringFormat(int, short) override { return &m_format; }
    CFloatBuffer* R2L_GetFloatList(int, short) override { return &m_list; }
    CBitmapArray* R2L_GetBitmapArray(int, short) override { return &m_bitmaps; }
    Gdiplus::Bitmap* R2L_GetBitmap(int, short) override { return &m_bitmap; }
    CStringArray* R2L_GetStringArray(int, short) override { return &m_strings; }
    CIntArray* R2L_GetIntArray(int, short) override { return &m_ints; }
    CMemBlock* R2L_GetMem(int, short) override { return &m_mem; }
    CMemBlockArray* R2L_GetMemArray(int, short) override { return &m_mems; }
    CFloatArray* R2L_GetFloatArray(int, short) override { return &m_floats; }
    float* R2L_GetColorMatrix(int, short) override { return m_matrix; }
    Gdiplus::RectF* R2L_GetViewArea(int, short) override { return &m_viewArea; }
    bool R2L_GetWndArea(int, float& x, float& y, float& width, float& height, short) override
    {
        // Writes all four references, so a caller that starts from zeros can see that the call
        // arrived.
        x = y = width = height = 3.0f;
        return true;
    }

    // Requests are kept as text with their stamp, which lets one comparison check their kind,
    // order and stamp together.
    void R2L_Invalidate(int stamp, short) override
    {
        m_requests.push_back("invalidate " + std::to_string(stamp));
    }
    void R2L_SetMouseCapture(int stamp, CLink*, short) override
    {
        m_requests.push_back("capture " + std::to_string(stamp));
    }
    void R2L_ReleaseMouseCapture(int stamp, short) override
    {
        m_requests.push_back("release " + std::to_string(stamp));
    }

    Gdiplus::RectF m_area{1, 2, 3, 4};
    Gdiplus::ARGB m_colour = 0xFF102030;
    Gdiplus::Pen m_pen{Gdiplus::Color(0xFF000000)};
    CPointBuffer m_points{1};
    Gdiplus::Font m_font{"Arial", 10.0f};
    CBitmapHolder m_holder{new Gdiplus::Bitmap(1, 1)};
    Gdiplus::StringFormat m_format;
    CFloatBuffer m_list{1};
    CBitmapArray m_bitmaps;
    Gdiplus::Bitmap m_bitmap{1, 1};
    CStringArray m_strings;
    CIntArray m_ints;
    float m_memData[4] = {};
    // Wraps the four floats above, 4 * 4 = 16 bytes. They are members of the same object, so the
    // block never outlives its storage.
    CMemBlock m_mem{m_memData, 16, 1};
    CMemBlockArray m_mems;
    CFloatArray m_floats;
    float m_matrix[25] = {};
    Gdiplus::RectF m_viewArea{5, 6, 7, 8};
    std::vector<std::string> m_requests;
};

// An input that records the events and the stamps coming down to it.
class EventProbe : public CInstBase {
public:
    using CInstBase::CInstBase;

    void L2R_MidiEvent(int stamp, int, int, int, int, short) override { Log("midi", stamp); }
    void L2R_MouseEvent(int stamp, CMouseEvent*, short) override { Log("mouse", stamp); }
    void L2R_Paint(
        int stamp, Gdiplus::Graphics*, float, float, float, short, CInstBase*, const Gdiplus::RectF*) override
    {
        Log("paint", stamp);
    }
    // Here the stamp is the second argument, not the first. The answer is true, so a false result
    // at the source means that the test never reached this probe.
    bool L2R_HitTest(int, int stamp, float, float, short) override
    {
        Log("hit", stamp);
        return true;
    }
    void L2R_VoiceNew(int stamp, int, int, int, CInstBase*, short) override { Log("voice new", stamp); }
    void L2R_VoiceAttack(int stamp, int, int, int, short) override { Log("voice attack", stamp); }
    void L2R_VoiceUpdate(int stamp, int, int, int, short) override { Log("voice update", stamp); }
    void L2R_VoiceRelease(int stamp, int, int, int, short) override { Log("voice release", stamp); }
    void L2R_BusTriggerId(CString, int stamp, short) override { Log("bus trigger", stamp); }
    // Answers true without logging, so queries leave no entry in the event list.
    bool L2R_AmIRunning(int, short) override { return true; }

    std::vector<std::string> m_events;

private:
    // Entries look like "midi 100". The stamp is what tells a test which source an event came
    // from.
    void Log(const char* what, int stamp)
    {
        m_events.push_back(std::string(what) + " " + std::to_string(stamp));
    }
};

// Each test starts with a Selector at (20, 20) that has no links. The index source exists but is
// not linked, because the order of linking decides the Selector's type; until LinkIndex is called
// the first value input is the selected one.
class Selector : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        m_selector = Add<CInstInputSelector>(137, 20, 20);
        m_index = NewSource(Int);
    }

    // Value sources of a type linked into inputs 1, 2, ... in turn.
    std::vector<ValueSource*> LinkValues(int count, int type = Float)
    {
        // Source i carries 10 * (i + 1), so inputs 1, 2 and 3 answer 10, 20 and 30 and a pulled
        // value names its input. The links must be made in this order: input i + 1 exists only
        // because the link before it added a new bottom input.
        std::vector<ValueSource*> sources;
        for (int i = 0; i < count; ++i) {
            sources.push_back(NewSource(type));
            sources.back()->m_float = float(10 * (i + 1));
            m_links.push_back(Link(sources.back(), 0, m_selector, i + 1));
        }
        return sources;
    }
    void LinkIndex() { Link(m_index, 0, m_selector, 0); }
    template <class T> T* Place(T* inst)
    {
        m_top->GetContent()->AddInst(inst);
        return inst;
    }
    // The component gets its single output by hand. Its Template type fits a source that answers
    // pulls of any kind.
    AllPullsSource* NewAllPulls()
    {
        auto* source = Place(new AllPullsSource(&m_synth, m_top, nullptr, 0, 0));
        auto* output = new COutConnector(source, 6, 1);
        output->SetType(Template);
        source->m_outputs.push_back(output);
        return source;
    }
    // Mirrors NewAllPulls with one Template input, so events of each kind can be sent down to it.
    EventProbe* NewEventProbe()
    {
        auto* probe = Place(new EventProbe(&m_synth, m_top, nullptr, 0, 0));
        auto* input = new CInConnector(probe, 0, 1);
        input->SetType(Template);
        probe->m_inputs.push_back(input);
        return probe;
    }
    int InputCount() const { return m_selector->GetInputCount(); }

    CInstInputSelector* m_selector = nullptr;
    ValueSource* m_index = nullptr;
    std::vector<CLink*> m_links;
};

TEST_F(Selector, AFirstLinkDecidesTheTypeAndAddsAnInput)
{
    // The two inputs are the index at 0 and one empty value input at the bottom.
    ASSERT_EQ(InputCount(), 2);
    EXPECT_EQ(m_selector->GetValueType(), Template);
    std::vector<ValueSource*> values = LinkValues(1);
    EXPECT_EQ(m_selector->GetValueType(), Float);
    // The linked input took the link's type, and a fresh empty one was added below it. That bottom
    // input stays Template while the others follow the decided type.
    ASSERT_EQ(InputCount(), 3);
    EXPECT_EQ(m_selector->m_inputs[1]->GetType(), Float);
    EXPECT_EQ(m_selector->m_outputs[0]->GetType(), Float);
    EXPECT_EQ(m_selector->m_inputs[2]->GetType(), Template);
    EXPECT_EQ(m_selector->m_inputs[2]->GetLinkCount(), 0);
    EXPECT_EQ(m_selector->m_inputs[2]->m_index, 2);
    // Pins sit two rows apart from row 3 on, so input 2 is at 3 + 2 * 2 = 7.
    EXPECT_EQ(m_selector->m_inputs[2]->m_pinY, 7);
    // With no index linked, the pull answers from input 1.
    EXPECT_EQ(m_selector->R2L_GetFloat(m_synth.NextCallId(), 0), 10.0f);

    // Everything unlinked: undecided again.
    Unlink(m_links[0]);
    // The formerly linked input becomes the empty bottom one, so the extra input goes and the type
    // returns to Template.
    EXPECT_EQ(InputCount(), 2);
    EXPECT_EQ(m_selector->GetValueType(), Template);
    EXPECT_EQ(m_selector->m_outputs[0]->GetType(), Template);
}

TEST_F(Selector, TheIndexIsClampedToTheValueInputs)
{
    // Three values give valid indices 0 to 2. An index of 5 becomes 2 and answers 30, and -1
    // becomes 0 and answers 10. The empty bottom input is never selectable, although it is counted
    // as an input.
    LinkValues(3);
    LinkIndex();
    struct Case {
        int index;
        float expected;
    };
    for (const Case& c : {Case{5, 30.0f}, Case{-1, 10.0f}, Case{1, 20.0f}}) {
        // The index is changed without a trigger, so the right answer shows that a pull reads the
        // index itself.
        m_index->m_int = c.index;
        EXPECT_EQ(m_selector->R2L_GetFloat(m_synth.NextCallId(), 0), c.expected) << c.index;
    }
}

TEST_F(Selector, LinkingTheIndexFirstDecidesTheType)
{
    // A link on the index input counts as a first link too. Its Int type goes to the output, while
    // the empty value input stays Template until something is linked to it.
    LinkIndex();
    EXPECT_EQ(m_selector->GetValueType(), Int);
    EXPECT_EQ(m_selector->m_inputs[1]->GetType(), Template);
    EXPECT_EQ(m_selector->m_outputs[0]->GetType(), Int);
}

TEST_F(Selector, UnlinkedInputsShrinkAndUndoBringsTheSameConnectorsBack)
{
    LinkValues(4);
    // One index input, four linked values and the empty bottom input make six.
    ASSERT_EQ(InputCount(), 6);
    // Keeps the connector pointers themselves, so the comparison after undo checks identity and
    // order, not just the count.
    const std::vector<CInConnector*> before = m_selector->m_inputs;
    // Taken out as an edit does, kept for undo.
    m_links[3]->Disable(true);
    // Links 3 and 2 end at inputs 4 and 3. With both out, the last linked input is 2, so input 3
    // becomes the bottom one and the two connectors behind it move to the spares.
    m_links[2]->Disable(true);
    ASSERT_EQ(InputCount(), 4);
    EXPECT_EQ(m_selector->m_inputs[3]->GetLinkCount(), 0);
    EXPECT_EQ(m_selector->m_inputs[3]->GetType(), Template);
    // The spares must stay alive, because a disabled link still refers to its end connector and
    // may be enabled again.
    EXPECT_EQ(m_selector->GetSpareInputs().size(), 2u);

    // Undo puts the links back in reverse order of their removal.
    m_links[2]->Enable();
    m_links[3]->Enable();
    ASSERT_EQ(InputCount(), 6);
    EXPECT_EQ(m_selector->m_inputs, before);
    // Each link ends at the connector it had before; a new connector in the same place would fail
    // here.
    EXPECT_EQ(m_links[2]->GetEnd(), before[3]);
    EXPECT_EQ(m_links[3]->GetEnd(), before[4]);
    EXPECT_EQ(m_selector->m_inputs[5]->GetLinkCount(), 0);
}

TEST_F(Selector, ALinkReattachedToASpareBringsItBack)
{
    LinkValues(4);
    const std::vector<CInConnector*> before = m_selector->m_inputs;
    // Leaves four inputs and two spares, with the connector of link 3 among the spares.
    m_links[3]->Disable(true);
    m_links[2]->Disable(true);
    // Redo order: the farther link first, onto a spare connector.
    m_links[3]->Enable();
    // Enabling the link on input 4 needs that spare back and an empty bottom input behind it, so
    // the count goes straight from four to six.
    ASSERT_EQ(InputCount(), 6);
    EXPECT_EQ(m_selector->m_inputs, before);
    EXPECT_EQ(m_selector->m_inputs[4]->GetLinkCount(), 1);
    // Input 3 has no link but stays in place, because a later input is in use. Inputs shrink only
    // from the end, which keeps the index of each linked input stable.
    EXPECT_EQ(m_selector->m_inputs[3]->GetLinkCount(), 0);
    // Still taken out, as an undo history would hold it.
    delete m_links[2];
}

TEST_F(Selector, OnlyTheSelectedInputAndTheIndexSend)
{
    std::vector<ValueSource*> values = LinkValues(2);
    LinkIndex();
    TriggerProbe* probe = NewProbe(Float);
    Link(m_selector, 0, probe, 0);
    probe->m_triggers.clear(); // its own link's trigger

    // The index is 0, so a trigger from the first source passes with its stamp unchanged, and one
    // from the second source is dropped.
    const int selectedStamp = m_synth.NextCallId();
    values[0]->Fire(selectedStamp);
    values[1]->Fire(m_synth.NextCallId());
    EXPECT_EQ(probe->Stamps(), std::vector<int>{selectedStamp});

    // An index change sends once, with a new stamp, and repaints while the
    // module is shown.
    probe->m_triggers.clear();
    // Cleared so that only redraws caused by the index change are counted.
    m_synth.m_redraws.clear();
    m_index->m_int = 1;
    const int indexStamp = m_synth.NextCallId();
    m_index->Fire(indexStamp);
    ASSERT_EQ(probe->m_triggers.size(), 1u);
    // The new stamp matters because components act once per stamp; one reused from the index's own
    // pass could be ignored by a component that has already seen it.
    EXPECT_NE(probe->m_triggers[0].stamp, indexStamp);
    EXPECT_FALSE(m_synth.m_redraws.empty());
    // The same index again: nothing.
    m_index->Fire(m_synth.NextCallId());
    EXPECT_EQ(probe->m_triggers.size(), 1u);

    // With no module shown, the change must still reach the probe, but nothing may be redrawn.
    m_synth.m_pShownModule = nullptr;
    m_synth.m_redraws.clear();
    m_index->m_int = 0;
    m_index->Fire(m_synth.NextCallId());
    EXPECT_EQ(probe->m_triggers.size(), 2u);
    EXPECT_TRUE(m_synth.m_redraws.empty());
}

TEST_F(Selector, EveryPullAnswersTheSelectedInputOrNothing)
{
    AllPullsSource* source = NewAllPulls();
    // All pulls use this one stamp, both before and after the source is linked. Since the answers
    // differ, the Selector cannot be replaying earlier answers by stamp.
    const int stamp = m_synth.NextCallId();
    CInstInputSelector& s = *m_selector;
    // Only the bottom input: neutral answers.
    auto expectNeutral = [&] {
        // Only the return value of the window area pull is checked in the neutral case, so these
        // serve as plain outputs.
        float x = 0, y = 0, w = 0, h = 0;
        EXPECT_EQ(s.R2L_GetFloat(stamp, 0), 0.0f);
        EXPECT_EQ(s.R2L_GetInt(stamp, 0), 0);
        EXPECT_FALSE(s.R2L_GetBoolean(stamp, 0));
        EXPECT_EQ(s.R2L_GetString(stamp, 0, 0), "");
        EXPECT_EQ(s.R2L_GetArea(stamp, 0), nullptr);
        EXPECT_EQ(s.R2L_GetColor(stamp, 0), nullptr);
        EXPECT_EQ(s.R2L_GetPen(stamp, 1.0f, 0), nullptr);
        EXPECT_EQ(s.R2L_GetPointArray(stamp, 0), nullptr);
        EXPECT_EQ(s.R2L_GetFont(stamp, 1.0f, 0), nullptr);
        EXPECT_EQ(s.R2L_GetPFBitmap(stamp, 0), nullptr);
        EXPECT_EQ(s.R2L_GetStringFormat(stamp, 0), nullptr);
        EXPECT_EQ(s.R2L_GetFloatList(stamp, 0), nullptr);
        EXPECT_EQ(s.R2L_GetBitmapArray(stamp, 0), nullptr);
        EXPECT_EQ(s.R2L_GetBitmap(stamp, 0), nullptr);
        EXPECT_EQ(s.R2L_GetStringArray(stamp, 0), nullptr);
        EXPECT_EQ(s.R2L_GetIntArray(stamp, 0), nullptr);
        EXPECT_EQ(s.R2L_GetMem(stamp, 0), nullptr);
        EXPECT_EQ(s.R2L_GetMemArray(stamp, 0), nullptr);
        EXPECT_EQ(s.R2L_GetFloatArray(stamp, 0), nullptr);
        EXPECT_EQ(s.R2L_GetColorMatrix(stamp, 0), nullptr);
        EXPECT_EQ(s.R2L_GetViewArea(stamp, 0), nullptr);
        EXPECT_FALSE(s.R2L_GetWndArea(stamp, x, y, w, h, 0));
    };
    // Must run before the links below are made, while no value input has a source. Numbers are
    // then 0, text is empty, flags are false and pointers are null.
    expectNeutral();

    Link(source, 0, m_selector, 1);
    LinkIndex();
    // Set without firing; the pulls below read it themselves and clamp 3 to 0, the only value
    // input with a link.
    m_index->m_int = 3; // clamped to the one value input
    float x = 0, y = 0, w = 0, h = 0;
    EXPECT_EQ(s.R2L_GetFloat(stamp, 0), 1.5f);
    EXPECT_EQ(s.R2L_GetInt(stamp, 0), 1); // an input reads ints as its float sum, truncated
    EXPECT_TRUE(s.R2L_GetBoolean(stamp, 0));
    EXPECT_EQ(s.R2L_GetString(stamp, 0, 0), "text");
    EXPECT_EQ(s.R2L_GetArea(stamp, 0), &source->m_area);
    EXPECT_EQ(s.R2L_GetColor(stamp, 0), &source->m_colour);
    EXPECT_EQ(s.R2L_GetPen(stamp, 1.0f, 0), &source->m_pen);
    EXPECT_EQ(s.R2L_GetPointArray(stamp, 0), &source->m_points);
    EXPECT_EQ(s.R2L_GetFont(stamp, 1.0f, 0), &source->m_font);
    EXPECT_EQ(s.R2L_GetPFBitmap(stamp, 0), &source->m_holder);
    EXPECT_EQ(s.R2L_GetStringFormat(stamp, 0), &source->m_format);
    EXPECT_EQ(s.R2L_GetFloatList(stamp, 0), &source->m_list);
    EXPECT_EQ(s.R2L_GetBitmapArray(stamp, 0), &source->m_bitmaps);
    EXPECT_EQ(s.R2L_GetBitmap(stamp, 0), &source->m_bitmap);
    EXPECT_EQ(s.R2L_GetStringArray(stamp, 0), &source->m_strings);
    EXPECT_EQ(s.R2L_GetIntArray(stamp, 0), &source->m_ints);
    EXPECT_EQ(s.R2L_GetMem(stamp, 0), &source->m_mem);
    EXPECT_EQ(s.R2L_GetMemArray(stamp, 0), &source->m_mems);
    EXPECT_EQ(s.R2L_GetFloatArray(stamp, 0), &source->m_floats);
    EXPECT_EQ(s.R2L_GetColorMatrix(stamp, 0), source->m_matrix);
    EXPECT_EQ(s.R2L_GetViewArea(stamp, 0), &source->m_viewArea);
    EXPECT_TRUE(s.R2L_GetWndArea(stamp, x, y, w, h, 0));
    // The width started at 0, so 3 shows that the references were passed through to the source.
    EXPECT_EQ(w, 3.0f);
}

TEST_F(Selector, EventsAndRequestsCrossOnlyThroughTheSelectedInput)
{
    // The index stays unlinked, so input 1 is selected and only its source may get through.
    AllPullsSource* selected = NewAllPulls();
    AllPullsSource* other = NewAllPulls();
    Link(selected, 0, m_selector, 1);
    Link(other, 0, m_selector, 2);
    EventProbe* probe = NewEventProbe();
    Link(m_selector, 0, probe, 0);

    for (AllPullsSource* source : {selected, other}) {
        // The stamp marks the sender: an entry ending in 200 would mean that the unselected source
        // leaked through.
        const int stamp = source == selected ? 100 : 200;
        COutConnector* out = source->m_outputs[0];
        CMouseEvent mouse;
        mouse.kind = 3;
        out->SendMidi(stamp, 144, 1, 60, 100);
        out->MouseEvent(stamp, &mouse);
        // A null graphics is enough, because the probe only logs the paint and draws nothing.
        out->DrawView(stamp, nullptr, 0, 0, 1, nullptr, nullptr);
        // The probe answers each hit test with true, so false for the other source comes from the
        // Selector stopping it.
        EXPECT_EQ(out->HitTest(0, stamp, 1, 1), source == selected);
        out->VoiceNew(stamp, 1, 60, 100, nullptr);
        out->VoiceAttack(stamp, 1, 60, 100);
        out->VoiceUpdate(stamp, 1, 60, 100);
        out->VoiceRelease(stamp, 1, 60, 100);
        out->BusTriggerId("x", stamp);
    }
    // Comparing the whole list checks three things at once: each kind of event passes, in the
    // order sent, and none carries the stamp 200.
    EXPECT_EQ(probe->m_events,
        (std::vector<std::string>{"midi 100", "mouse 100", "paint 100", "hit 100", "voice new 100",
            "voice attack 100", "voice update 100", "voice release 100", "bus trigger 100"}));

    // Requests go the other way, from the probe's input up through the Selector to the selected
    // source only.
    probe->m_inputs[0]->Redraw(300);
    probe->m_inputs[0]->CaptureMouse(301);
    probe->m_inputs[0]->ReleaseMouse(302);
    EXPECT_EQ(
        selected->m_requests, (std::vector<std::string>{"invalidate 300", "capture 301", "release 302"}));
    EXPECT_TRUE(other->m_requests.empty());
}

TEST_F(Selector, TypeSettingAndRunningQueriesActOncePerStamp)
{
    LinkValues(2);
    const int stamp = m_synth.NextCallId();
    // The type set first under a stamp wins. The second call repeats the stamp with Mono and is
    // ignored, so a request coming round a loop of links ends instead of running on.
    m_selector->R2L_SetInOutType(stamp, Poly, 0);
    m_selector->R2L_SetInOutType(stamp, Mono, 0);
    EXPECT_EQ(m_selector->GetValueType(), Poly);
    EXPECT_EQ(m_selector->m_inputs[1]->GetType(), Poly);
    EXPECT_EQ(m_selector->m_inputs[2]->GetType(), Poly);
    EXPECT_EQ(m_selector->m_inputs[3]->GetType(), Template); // the bottom input
    EXPECT_EQ(m_selector->m_outputs[0]->GetType(), Poly);

    Link(m_selector, 0, NewEventProbe(), 0);
    // Both queries share this stamp. The first enters at the selected input and gets the probe's
    // true; the second enters at input 2 and gets false, although the probe would answer true
    // again.
    const int query = m_synth.NextCallId();
    EXPECT_TRUE(m_selector->L2R_AmIRunning(query, 1));
    EXPECT_FALSE(m_selector->L2R_AmIRunning(query, 2));
}

TEST_F(Selector, StoredFormRestoresInputsAndType)
{
    LinkValues(4);
    ASSERT_EQ(InputCount(), 6);
    // Four inputs beyond the symbol's two (the bottom one counted), Float.
    const std::vector<BYTE> entry = SavedEntry(m_selector);
    // The count stored is that of the inputs added to the symbol's own two, so six inputs are
    // saved as 4. The value type follows it as the last four bytes.
    const std::vector<BYTE> tail = Bytes().I32(4).I32(Float).Data();
    ASSERT_GE(entry.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), entry.end() - long(tail.size())));

    // Three added inputs give 3 + 2 = 5: the index, three typed values and the bottom one, which
    // is Template again without being stored as such.
    const Bytes own = Bytes().I32(3).I32(Float);
    auto* loaded = LoadRecord<CInstInputSelector>(137, own, pf::kSchematicFormatVersion);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetInputCount(), 5);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(loaded->m_inputs[size_t(i)]->GetType(), Float) << i;
    EXPECT_EQ(loaded->m_inputs[4]->GetType(), Template);
    EXPECT_EQ(loaded->m_inputs[4]->m_index, 4);
    EXPECT_EQ(loaded->m_outputs[0]->GetType(), Float);
    // Saving the loaded Selector gives the same record, so the restored count is again taken
    // without the symbol's two inputs.
    EXPECT_EQ(SavedEntry(loaded), EntryOf(137, own).Data());
    ExpectEveryCutRefused(137, own, pf::kSchematicFormatVersion);
}

TEST_F(Selector, ImpossibleStoredCountsAreRefusedAndTypesOutsideTheTableReadAsTemplate)
{
    // The limit is 255 inputs including the symbol's two, so 254 is the first count too many: 254
    // + 2 = 256. A negative count is refused as well.
    for (int count : {300, -1, 254}) {
        // Cleared for each count, so the message found afterwards comes from this load and not
        // from an earlier one.
        pf::MessageService::Instance().ClearRecord();
        EXPECT_EQ(
            LoadRecord<CInstInputSelector>(137, Bytes().I32(count).I32(Float), pf::kSchematicFormatVersion),
            nullptr)
            << count;
        EXPECT_FALSE(Messages().empty());
    }
    // 253 is the largest count allowed, 253 + 2 = 255. The unknown type 99 does not refuse the
    // record; it falls back to Template.
    auto* most = LoadRecord<CInstInputSelector>(137, Bytes().I32(253).I32(99), pf::kSchematicFormatVersion);
    ASSERT_NE(most, nullptr);
    EXPECT_EQ(most->GetInputCount(), 255);
    EXPECT_EQ(most->GetValueType(), Template);
}

TEST_F(Selector, InputsStopGrowingAt255)
{
    ValueSource* source = NewSource(Float);
    // Linking input i leaves i + 2 inputs until the limit: input 253 brings the count to 255, and
    // input 254 then takes its link without adding another. Each step needs the input made by the
    // one before, so a failed link ends the test.
    for (int i = 1; i < 255; ++i)
        ASSERT_NE(Link(source, 0, m_selector, i), nullptr) << i;
    EXPECT_EQ(InputCount(), 255);
    // The last may hold a link; no 256th input is made.
    EXPECT_NE(Link(source, 0, m_selector, 254), nullptr);
    EXPECT_EQ(InputCount(), 255);
    // Asking for an input directly meets the same limit and gives null.
    EXPECT_EQ(m_selector->AddInputConnector(255), nullptr);
    EXPECT_EQ(m_selector->m_inputs.back()->m_index, 254);
}

TEST_F(Selector, ExtentTable)
{
    struct Case {
        int linked;
        float zoom;
        int x, y, width, height;
    };
    // (x - 1) z, y z, 8 z, (2 m + 1) z with m = max(3, inputs + 1, 2).
    const Case cases[] = {
        {0, 1.0f, 19, 20, 8, 7},   // two inputs: m = 3
        {2, 2.0f, 38, 40, 16, 22}, // four inputs: m = 5
        {4, 0.5f, 9, 10, 4, 7},    // six inputs: m = 7, 15 * 0.5 truncated
    };
    // Each row uses a new Selector, and one source feeds all its inputs, since only the number of
    // linked inputs matters. In the last row (20 - 1) * 0.5 = 9.5 is truncated to 9, like the
    // height.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linked);
        auto* selector = Add<CInstInputSelector>(137, 20, 20);
        ValueSource* source = NewSource(Float);
        for (int i = 1; i <= c.linked; ++i)
            Link(source, 0, selector, i);
        int x = 0, y = 0, width = 0, height = 0;
        selector->GetExtent(x, y, width, height, c.zoom);
        EXPECT_EQ((std::vector<int>{x, y, width, height}), (std::vector<int>{c.x, c.y, c.width, c.height}));
    }
}

// One channel of a colour drawn with its alpha over an opaque one, within a
// step either way.
::testing::AssertionResult IsBlend(Gdiplus::ARGB drawn, Gdiplus::ARGB top, Gdiplus::ARGB under)
{
    // The usual blend per channel is (top * alpha + under * (255 - alpha)) / 255. For 0x80808080
    // over white that is (128 * 128 + 255 * 127) / 255 = 191. Only blue, green and red are
    // compared, not the drawn alpha, and a difference of up to 2 passes as rounding.
    const int alpha = int(top >> 24);
    for (int shift : {0, 8, 16}) {
        const int expected
            = (int((top >> shift) & 0xFF) * alpha + int((under >> shift) & 0xFF) * (255 - alpha)) / 255;
        const int got = int((drawn >> shift) & 0xFF);
        if (std::abs(got - expected) > 2)
            return ::testing::AssertionFailure()
                << std::hex << drawn << " is not " << top << " over " << under;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(Selector, DrawsItsBoxShadowAndSelectionLine)
{
    LinkValues(2, Template);
    LinkIndex();
    m_index->m_int = 1;
    // Fired, not just set, so that the Selector takes up the new index; the check below makes sure
    // of it before anything is drawn.
    m_index->Fire(m_synth.NextCallId());
    ASSERT_EQ(m_selector->m_cachedIndex, 1);
    ASSERT_EQ(InputCount(), 4); // inputs 1 and 2 linked, 3 at the bottom
    // Drawn at its own position (2, 2), zoom 10: the body 60 x 110 pixels
    // from (20, 20), the line from (20, 90) (row 2 + 2 * 1 + 5) to (80, 50)
    // (row 2 + 3).
    m_selector->m_gridX = 2;
    // The position times the zoom, 2 * 10 = 20, matches the coordinates given to DrawAt below. The
    // body is 2 * 5 + 1 = 11 rows high for four inputs, hence 110 pixels.
    m_selector->m_gridY = 2;
    Gdiplus::Bitmap image(200, 200);
    Gdiplus::Graphics graphics(&image);
    graphics.Clear(Gdiplus::Color(0xFFFFFFFF));
    m_selector->DrawAt(&graphics, 20.0f, 20.0f, 10.0f);
    auto pixel = [&](int x, int y) {
        Gdiplus::Color colour;
        image.GetPixel(x, y, &colour);
        return colour.GetValue();
    };
    // Inside the body and well above the line, which crosses x = 50 at y = 70.
    EXPECT_EQ(pixel(50, 35), 0xFF606060u);
    // The body ends at 20 + 110 = 130, so this point lies just below it, where only the
    // half-transparent shadow covers the white ground.
    EXPECT_TRUE(IsBlend(pixel(50, 132), 0x80808080, 0xFFFFFFFF)); // the shadow below the body
    EXPECT_EQ(pixel(86, 80), 0xFFFFFFFFu);                        // right of the shadow
    const Gdiplus::ARGB lineColour
        = pf::data::RoutingLineColour(m_selector->m_outputs[0], m_selector->m_inputs);
    // The line climbs 40 pixels over a width of 60. At x = 50 it has climbed 20, to y = 70, and at
    // x = 65 it has climbed 30, to y = 60. Two points check its slope as well as its place.
    EXPECT_TRUE(IsBlend(pixel(50, 70), lineColour, 0xFF606060));
    EXPECT_TRUE(IsBlend(pixel(65, 60), lineColour, 0xFF606060));
    // Twelve pixels below the line at the same x, so the plain body colour must show again.
    EXPECT_EQ(pixel(50, 82), 0xFF606060u);
}

TEST_F(Selector, TheLineColourFallsBackWithoutPinColours)
{
    // Connectors without an owner or a link offer no colour to take, so the function has to return
    // its fixed grey, with alpha 0xC8.
    CInConnector bare(nullptr, 0, 0);
    COutConnector bareOut(nullptr, 0, 0);
    EXPECT_EQ(pf::data::RoutingLineColour(&bareOut, std::vector<CInConnector*>{&bare}), 0xC8404040u);
}

} // namespace
} // namespace pf_data_test
