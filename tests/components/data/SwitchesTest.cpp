// The switches, selects and sample and holds through real links: which
// input a change selects, what is sent, what a pull answers, and the stored
// state at the versions around its gates.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "components/data/DataTestSupport.h"
#include "components/data/flow/Switches.h"

namespace pf_data_test {
namespace {

// Fixture for one component between sources and a probe. Wired builds the setup, Src(n) then
// reaches the source behind input n, and Sent counts the triggers that left output 0 since the
// wiring. A test sets a value on a source, calls Fire to announce it, and checks the probe and a
// pull. Changing a source's field alone announces nothing.
class Switches : public DataTest {
protected:
    // A source of a type linked into each input, and a probe behind output 0.
    template <class T> T* Wired(short typeId, std::initializer_list<int> inputTypes)
    {
        // The type id picks the component that is created, so it has to be the id belonging to T.
        T* inst = Add<T>(typeId);
        int pin = 0;
        for (int type : inputTypes) {
            m_sources.push_back(NewSource(type));
            // Sources are linked in list order, which keeps the index in m_sources equal to the
            // pin number that Src expects.
            Link(m_sources.back(), 0, inst, pin++);
        }
        // The probe takes its type from the output pin, so the link fits whatever component is
        // under test.
        m_probe = NewProbe(inst->m_outputs[0]->GetType());
        Link(inst, 0, m_probe, 0);
        // Making the link itself sends a trigger; dropping it lets Sent start at 0.
        m_probe->m_triggers.clear();
        return inst;
    }
    ValueSource* Src(int pin) const { return m_sources.at(size_t(pin)); }
    size_t Sent() const { return m_probe->m_triggers.size(); }

    // Sources of the latest Wired call, by pin. Wired only appends, so a test that calls it twice
    // clears this in between, or Src(0) would still be the first component's source.
    std::vector<ValueSource*> m_sources;
    TriggerProbe* m_probe = nullptr;
};

// A trigger on an input selects it, stores its value and is passed on with the same stamp. The
// pulls use fresh stamps, so the answers 5, 7 and 6 follow the selection and not one particular
// call.
TEST_F(Switches, FloatSwitchFollowsTheInputThatChangedLast)
{
    auto* sw = Wired<CInstFloatSwitch>(97, {Float, Float});
    Src(0)->m_float = 5.0f;
    Src(0)->Fire(m_synth.NextCallId());
    EXPECT_EQ(sw->R2L_GetFloat(m_synth.NextCallId(), 0), 5.0f);
    Src(1)->m_float = 7.0f;
    Src(1)->Fire(m_synth.NextCallId());
    EXPECT_EQ(sw->R2L_GetFloat(m_synth.NextCallId(), 0), 7.0f);
    Src(0)->m_float = 6.0f;
    const int stamp = m_synth.NextCallId();
    Src(0)->Fire(stamp);
    EXPECT_EQ(sw->R2L_GetFloat(m_synth.NextCallId(), 0), 6.0f);
    ASSERT_EQ(Sent(), 3u);
    EXPECT_EQ(m_probe->m_triggers.back().stamp, stamp);
    // The same change over a second link counts once.
    Src(0)->Fire(stamp);
    EXPECT_EQ(Sent(), 3u);

    // Saved with input 1 selected: loaded, the output shows input 1.
    Src(1)->Fire(m_synth.NextCallId());
    ASSERT_EQ(sw->m_selected, 1);
    // The selection is the last byte of the saved entry.
    EXPECT_EQ(SavedEntry(sw).back(), 1);
    auto* loaded = LoadRecord<CInstFloatSwitch>(97, Bytes().U8(1), pf::kSchematicFormatVersion);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(SavedEntry(loaded), EntryOf(97, Bytes().U8(1)).Data());
    // The loaded component sits in a parent of its own, so the new sources are created there to be
    // wired to it.
    auto* parent = dynamic_cast<CInstCustom*>(loaded->GetParent());
    for (int pin = 0; pin < 2; ++pin) {
        ValueSource* source = NewSource(Float, parent);
        source->m_float = pin == 0 ? 10.0f : 20.0f;
        Wire(source, 0, loaded, pin);
    }
    loaded->OnAfterLoad();
    // No source has fired since loading, so 20 and not 10 shows that the stored selection alone
    // decides which input is read.
    EXPECT_EQ(loaded->R2L_GetFloat(m_synth.NextCallId(), 0), 20.0f);
}

// The first pull fetches the selected input, 0 by default, and keeps the value. A source that
// changes without firing is not noticed after that, unlike in the string switch below.
TEST_F(Switches, BeforeAnyChangeThePullReadsTheSelectedInput)
{
    auto* sw = Add<CInstFloatSwitch>(97);
    ValueSource* source = NewSource(Float);
    source->m_float = 4.0f;
    Wire(source, 0, sw, 0);
    EXPECT_EQ(sw->R2L_GetFloat(m_synth.NextCallId(), 0), 4.0f);
    // Afterwards the stored value stands, whatever the stamp.
    source->m_float = 8.0f;
    EXPECT_EQ(sw->R2L_GetFloat(m_synth.NextCallId(), 0), 4.0f);
}

TEST_F(Switches, IntSwitchIgnoresItsOwnTriggerFedBack)
{
    auto* sw = Wired<CInstIntSwitch>(93, {Int, Int});
    // The output is fed back into input 0, so each trigger sent returns to the switch at once.
    Link(sw, 0, sw, 0);
    // Linking the loop may have sent triggers of its own; they are not part of the count.
    m_probe->m_triggers.clear();
    Src(1)->m_int = 9;
    const int stamp = m_synth.NextCallId();
    Src(1)->Fire(stamp);
    // One trigger only: had the returning one been accepted, input 0 would have been selected and
    // another trigger sent.
    ASSERT_EQ(Sent(), 1u);
    // Sent with a new stamp; the returning trigger on input 0 did not
    // switch it.
    EXPECT_NE(m_probe->m_triggers[0].stamp, stamp);
    // The switch remembers the stamp it sent with, and that is how it recognises its own trigger
    // when it comes back.
    EXPECT_EQ(m_probe->m_triggers[0].stamp, sw->m_lastSentStamp);
    EXPECT_EQ(sw->m_selected, 1);
    EXPECT_EQ(sw->R2L_GetInt(m_synth.NextCallId(), 0), 9);
}

// Only the selection is remembered here, not the text: "c" is seen without a new trigger, where
// the float switch would have kept "b". The change of the field sends nothing, so the count stays
// at 1.
TEST_F(Switches, StringSwitchReadsTheSelectedInputAtEveryPull)
{
    auto* sw = Wired<CInstStringSwitch>(125, {String, String});
    Src(0)->m_string = "a";
    Src(1)->m_string = "b";
    Src(1)->Fire(m_synth.NextCallId());
    EXPECT_EQ(sw->R2L_GetString(m_synth.NextCallId(), 0, 0), "b");
    Src(1)->m_string = "c";
    EXPECT_EQ(sw->R2L_GetString(m_synth.NextCallId(), 0, 0), "c");
    EXPECT_EQ(Sent(), 1u);
}

TEST_F(Switches, ColourSwitchDropsAChangeOnAnUnlinkedInput)
{
    auto* sw = Add<CInstColourSwitch>(404);
    ValueSource* source = NewSource(Colour);
    source->m_colour = 0xFF112233;
    Link(source, 0, sw, 0);
    TriggerProbe* probe = NewProbe(Colour);
    Link(sw, 0, probe, 0);
    probe->m_triggers.clear(); // its own link's trigger
    // Fixes the colour that the dropped change below must leave in place.
    ASSERT_EQ(*sw->R2L_GetColor(m_synth.NextCallId(), 0), 0xFF112233u);

    const int stamp = m_synth.NextCallId();
    // Input 1 has no link and so no source to fire; the trigger is handed to the component
    // directly.
    sw->L2R_TriggerId(stamp, 1);
    EXPECT_EQ(sw->m_selected, 0);
    EXPECT_EQ(sw->m_colour, 0xFF112233u);
    // The stamp is recorded although the change was dropped, so being dropped does not mean that
    // the call left no trace.
    EXPECT_EQ(sw->m_lastStamp, stamp);
    EXPECT_TRUE(probe->m_triggers.empty());
}

// The source's array is an owning pointer that starts out null, which is how input 1 comes to give
// no array here.
TEST_F(Switches, FloatArraySwitchKeepsItsArrayWhenTheInputGivesNone)
{
    auto* sw = Wired<CInstFloatArraySwitch>(450, {FloatArray, FloatArray});
    Src(0)->m_array = std::make_unique<CFloatArray>(CFloatArray{1, 2});
    Src(0)->Fire(m_synth.NextCallId());
    EXPECT_EQ(*sw->R2L_GetFloatArray(m_synth.NextCallId(), 0), (CFloatArray{1, 2}));
    // Input 1 gives no array: selected, the array kept, sent all the same.
    Src(1)->Fire(m_synth.NextCallId());
    EXPECT_EQ(sw->m_selected, 1);
    EXPECT_EQ(*sw->R2L_GetFloatArray(m_synth.NextCallId(), 0), (CFloatArray{1, 2}));
    EXPECT_EQ(Sent(), 2u);
}

// Inputs 0 and 1 carry the values and input 2 the selector, false choosing input 0 and true input
// 1. A trigger is passed on only if it can change the output.
TEST_F(Switches, FloatSelectSendsOnlyForTheChosenValue)
{
    auto* select = Wired<CInstFloatSelect>(101, {Float, Float, Boolean});
    Src(0)->m_float = 1.0f;
    Src(1)->m_float = 2.0f;
    Src(1)->Fire(m_synth.NextCallId());
    // The selector is still false, so a change on input 1 does not concern the output.
    EXPECT_EQ(Sent(), 0u);
    Src(2)->m_bool = true;
    const int stamp = m_synth.NextCallId();
    Src(2)->Fire(stamp);
    ASSERT_EQ(Sent(), 1u);
    EXPECT_EQ(m_probe->m_triggers[0].stamp, stamp);
    EXPECT_EQ(select->R2L_GetFloat(m_synth.NextCallId(), 0), 2.0f);
    // An unchanged selector sends nothing; the chosen value's change does.
    Src(2)->Fire(m_synth.NextCallId());
    Src(1)->Fire(m_synth.NextCallId());
    // One for the selector's change, none for its repeat and one for the chosen value.
    EXPECT_EQ(Sent(), 2u);
}

// Answers are cached by stamp. The selector changes within the same call that has already pulled
// 1, so its trigger has to drop the cached value; otherwise the second pull with this stamp would
// still answer 1. A fresh stamp would not show the difference.
TEST_F(Switches, FloatSelectRecomputesAValueCachedForTheSelectorsStamp)
{
    auto* select = Wired<CInstFloatSelect>(101, {Float, Float, Boolean});
    Src(0)->m_float = 1.0f;
    Src(1)->m_float = 2.0f;
    const int stamp = m_synth.NextCallId();
    EXPECT_EQ(select->R2L_GetFloat(stamp, 0), 1.0f);
    Src(2)->m_bool = true;
    Src(2)->Fire(stamp);
    EXPECT_EQ(select->R2L_GetFloat(stamp, 0), 2.0f);
}

TEST_F(Switches, IntSelectGoesByTheLastSelector)
{
    auto* select = Wired<CInstIntSelect>(293, {Int, Int, Boolean});
    Src(0)->m_int = 3;
    Src(1)->m_int = 4;
    Src(2)->m_bool = true;
    // The selector already reads true at its source but has not fired, so the stored selector,
    // false, still decides and input 0 answers.
    EXPECT_EQ(select->R2L_GetInt(m_synth.NextCallId(), 0), 3);
    Src(2)->Fire(m_synth.NextCallId());
    EXPECT_EQ(select->R2L_GetInt(m_synth.NextCallId(), 0), 4);
}

TEST_F(Switches, StringSelectAnswersTextsAndColoursOfTheChosenInput)
{
    auto* select = Wired<CInstStringSelect>(94, {String, String, Boolean});
    Src(0)->m_string = "red";
    Src(1)->m_string = "blue";
    Src(0)->m_colour = 0xFFFF0000;
    Src(1)->m_colour = 0xFF0000FF;
    EXPECT_EQ(select->R2L_GetString(m_synth.NextCallId(), 0, 0), "red");
    EXPECT_EQ(*select->R2L_GetColor(m_synth.NextCallId(), 0), 0xFFFF0000u);
    // No Fire is needed here: this select asks its selector at the pull, unlike the int select
    // above.
    Src(2)->m_bool = true;
    EXPECT_EQ(select->R2L_GetString(m_synth.NextCallId(), 0, 0), "blue");
    EXPECT_EQ(*select->R2L_GetColor(m_synth.NextCallId(), 0), 0xFF0000FFu);
}

// Input 0 supplies the value and input 1 the moment of sampling. A change on input 0 alone neither
// alters the held value nor sends anything.
TEST_F(Switches, FloatSampleAndHoldSamplesOnlyOnATrigger)
{
    auto* hold = Wired<CInstFloatSampleAndHold>(100, {Float, Trigger});
    Src(0)->m_float = 3.0f;
    Src(0)->Fire(m_synth.NextCallId());
    // The held value starts at 0 and stays there until the first trigger, although the source
    // already has 3.
    EXPECT_EQ(hold->R2L_GetFloat(m_synth.NextCallId(), 0), 0.0f);
    EXPECT_EQ(Sent(), 0u);
    const int stamp = m_synth.NextCallId();
    Src(1)->Fire(stamp);
    EXPECT_EQ(hold->R2L_GetFloat(m_synth.NextCallId(), 0), 3.0f);
    // The trigger goes out with the stamp it came in with, and only once.
    EXPECT_EQ(m_probe->Stamps(), std::vector<int>{stamp});
}

TEST_F(Switches, IntSampleAndHoldSamplesOncePerStamp)
{
    auto* hold = Wired<CInstIntSampleAndHold>(90, {Int, Trigger});
    // Two different numbers, so that the held value can tell one sample from two.
    Src(0)->m_ints = {5, 6};
    // Forgets pulls made while linking, so that the count below covers only the triggers.
    Src(0)->m_pullStamps.clear();
    const int stamp = m_synth.NextCallId();
    Src(1)->Fire(stamp);
    Src(1)->Fire(stamp);
    // The second trigger carries the same stamp, as when one change arrives over two links, and
    // must neither read the input again nor send.
    EXPECT_EQ(Src(0)->m_pullStamps.size(), 1u);
    EXPECT_EQ(hold->R2L_GetInt(m_synth.NextCallId(), 0), 5);
    EXPECT_EQ(Sent(), 1u);
}

TEST_F(Switches, StringAndAreaSampleAndHold)
{
    auto* text = Wired<CInstStringSampleAndHold>(104, {String, Trigger});
    Src(0)->m_string = "held";
    Src(1)->Fire(m_synth.NextCallId());
    Src(0)->m_string = "later";
    // The source has moved on to "later", but without a new trigger the sampled text stands.
    EXPECT_EQ(text->R2L_GetString(m_synth.NextCallId(), 0, 0), "held");

    // Wired appends, so the text component's sources have to go before Src can mean those of the
    // area component. The probe is replaced by the call itself.
    m_sources.clear();
    auto* area = Wired<CInstAreaSampleAndHold>(129, {Area, Trigger});
    Src(0)->m_area = std::make_unique<Gdiplus::RectF>(1.0f, 2.0f, 3.0f, 4.0f);
    Src(1)->Fire(m_synth.NextCallId());
    EXPECT_EQ(area->R2L_GetArea(m_synth.NextCallId(), 0)->Width, 3.0f);
    // No area: the held one stays and the trigger still goes out.
    Src(0)->m_area.reset();
    Src(1)->Fire(m_synth.NextCallId());
    EXPECT_EQ(area->R2L_GetArea(m_synth.NextCallId(), 0)->Height, 4.0f);
    // Both triggers went out, including the one that found no area. The text component's trigger
    // is not in this count, as it went to the earlier probe.
    EXPECT_EQ(Sent(), 2u);
}

// Each stored form at the version before its gate (nothing read, the field
// at its default) and at the gate (read); written anew it is the newest
// form; every cut of the newer record is refused with a message.
TEST_F(Switches, StoredFormsAtTheirVersionGates)
{
    struct Case {
        short typeId;
        WORD gate;
        Bytes stored;  // the own data from the gate on
        Bytes initial; // what a component written without it stores
        // Looks at the field itself, cast to the row's own class, so that a default and a read
        // value can be told apart without going through a pull.
        std::function<bool(CInstBase*)> hasStoredValue;
    };
    // The selects store their last selector from version 75, the other components here their
    // selection or held value from 40. Type 101 at version 74, for example, reads nothing and has
    // a false selector; at 75 it reads the byte 1 and has a true one. The stored values differ
    // from the defaults, or a skipped read would go unnoticed.
    const Case cases[] = {
        {97, 40, Bytes().U8(1), Bytes().U8(0),
            [](CInstBase* i) { return static_cast<CInstFloatSwitch*>(i)->m_selected == 1; }},
        {93, 40, Bytes().U8(1), Bytes().U8(0),
            [](CInstBase* i) { return static_cast<CInstIntSwitch*>(i)->m_selected == 1; }},
        {125, 40, Bytes().U8(1), Bytes().U8(0),
            [](CInstBase* i) { return static_cast<CInstStringSwitch*>(i)->m_selected == 1; }},
        {450, 40, Bytes().U8(1), Bytes().U8(0),
            [](CInstBase* i) { return static_cast<CInstFloatArraySwitch*>(i)->m_selected == 1; }},
        {101, 75, Bytes().U8(1), Bytes().U8(0),
            [](CInstBase* i) { return static_cast<CInstFloatSelect*>(i)->m_lastSelector; }},
        {293, 75, Bytes().U8(1), Bytes().U8(0),
            [](CInstBase* i) { return static_cast<CInstIntSelect*>(i)->m_lastSelector; }},
        {94, 75, Bytes().U8(1), Bytes().U8(0),
            [](CInstBase* i) { return static_cast<CInstStringSelect*>(i)->m_lastSelector; }},
        {100, 40, Bytes().F32(2.5f), Bytes().F32(0.0f),
            [](CInstBase* i) { return static_cast<CInstFloatSampleAndHold*>(i)->m_held == 2.5f; }},
        {90, 40, Bytes().I32(-7), Bytes().I32(0),
            [](CInstBase* i) { return static_cast<CInstIntSampleAndHold*>(i)->m_held == -7; }},
        {104, 40, Bytes().Str("kept"), Bytes().Str(""),
            [](CInstBase* i) { return static_cast<CInstStringSampleAndHold*>(i)->m_held == "kept"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type id " << c.typeId);
        // The record has no own data, so a read before the gate would run past its end. The
        // subtraction yields an int, hence the cast back to WORD.
        CInstBase* before = LoadRecord<CInstBase>(c.typeId, Bytes(), WORD(c.gate - 1));
        ASSERT_NE(before, nullptr);
        EXPECT_FALSE(c.hasStoredValue(before));
        EXPECT_EQ(SavedEntry(before), EntryOf(c.typeId, c.initial).Data());

        CInstBase* at = LoadRecord<CInstBase>(c.typeId, c.stored, c.gate);
        ASSERT_NE(at, nullptr);
        EXPECT_TRUE(c.hasStoredValue(at));
        // Saving what was loaded at the gate gives the same own data back, so nothing is lost on
        // the way to the newest form.
        EXPECT_EQ(SavedEntry(at), EntryOf(c.typeId, c.stored).Data());
        ExpectEveryCutRefused(c.typeId, c.stored, c.gate);
    }
}

// This switch has no gate: its selection byte is read at version 1 and at 39 too, where the other
// switches read nothing because theirs starts at 40. A shared gate would leave the byte unread and
// the selection at 0.
TEST_F(Switches, ColourSwitchReadsItsSelectionAtEveryVersion)
{
    for (WORD version : {WORD(1), WORD(39), pf::kSchematicFormatVersion}) {
        SCOPED_TRACE(version);
        auto* sw = LoadRecord<CInstColourSwitch>(404, Bytes().U8(1), version);
        ASSERT_NE(sw, nullptr);
        EXPECT_EQ(sw->m_selected, 1);
        ExpectEveryCutRefused(404, Bytes().U8(1), version);
    }
}

} // namespace
} // namespace pf_data_test
