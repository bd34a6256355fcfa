// The String component: its stored text, the drawing values and lists it
// parses from its text, MIDI texts and the state items of its variable.
#include <gtest/gtest.h>

#include <string>

#include "components/data/DataTestSupport.h"
#include "components/data/text/StringParsers.h"
#include "components/data/values/StringValue.h"

namespace pf_data_test {
namespace {

using StringValue = DataTest;

// The lengths sit on both sides of the step from one length byte to three (254 and 255) and past
// the step to seven (70000). Each record is loaded, compared, saved back to the same bytes and
// then tried at its cuts.
TEST_F(StringValue, StoredTextsOfEveryLengthForm)
{
    // Lengths below 255 take one byte, up to 65533 three, beyond seven.
    for (size_t length : {size_t(0), size_t(254), size_t(255), size_t(70000)}) {
        SCOPED_TRACE(testing::Message() << length << " bytes");
        std::string text(length, 'x');
        // A running alphabet instead of equal letters makes a shifted or misplaced piece of the
        // text show up in the comparison.
        for (size_t i = 0; i < length; ++i)
            text[i] = char('a' + i % 26);
        const Bytes own = Bytes().F32(10).U8(0).U8(0).Str(text);
        auto* value = LoadRecord<CInstString>(88, own, pf::kSchematicFormatVersion);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->GetValue().std(), text);
        // The text is held in two places after a load, and both have to agree.
        EXPECT_EQ(value->m_valueText.std(), text);
        EXPECT_EQ(SavedEntry(value), EntryOf(88, own).Data());
        ExpectEveryCutRefused(88, own, pf::kSchematicFormatVersion);
    }
}

// One component serves area, colour, pen, font and format pulls, each parsing the text set just
// before. The first argument is the stamp, raised with each pull. The order matters for the
// colour, which carries over from one step to the next.
TEST_F(StringValue, DrawingValuesComeFromThePulledText)
{
    auto* value = Add<CInstString>(88);

    value->SetValue(" 1 , 2 , 3 , 4 ");
    const Gdiplus::RectF* area = value->R2L_GetArea(1, 0);
    // The answer points at the component's own member, so the caller must not delete it, and a
    // later area pull may change what it shows.
    ASSERT_EQ(area, &value->m_area);
    EXPECT_EQ(area->X, 1.0f);
    EXPECT_EQ(area->Height, 4.0f);

    value->SetValue("tred");
    // This leaves 0x80FF0000 in the component, which the empty pen text below relies on.
    EXPECT_EQ(*value->R2L_GetColor(2, 0), 0x80FF0000u);

    // An empty pen text draws with the colour parsed last, 0.2 squares wide.
    value->SetValue("");
    Gdiplus::Pen* pen = value->R2L_GetPen(3, 8.0f, 0);
    ASSERT_NE(pen, nullptr);
    Gdiplus::Color colour;
    pen->GetColor(&colour);
    EXPECT_EQ(colour.GetValue(), 0x80FF0000u);
    EXPECT_FLOAT_EQ(pen->GetWidth(), 1.6f);
    EXPECT_EQ(pen->GetDashStyle(), Gdiplus::DashStyleSolid);

    value->SetValue("TBLUE, 0.5, dash");
    pen = value->R2L_GetPen(4, 8.0f, 0);
    pen->GetColor(&colour);
    EXPECT_EQ(colour.GetValue(), 0x800000FFu);
    // Width 0.5 times the square length of 8 passed to the pull.
    EXPECT_FLOAT_EQ(pen->GetWidth(), 4.0f);
    EXPECT_EQ(pen->GetDashStyle(), Gdiplus::DashStyleDash);
    // A pen text with a colour also replaces the remembered colour, so a later empty pen text
    // would draw in this blue.
    EXPECT_EQ(value->m_colour, 0x800000FFu);

    value->SetValue("Arial, 1.2, bold italic");
    Gdiplus::Font* font = value->R2L_GetFont(5, 10.0f, 0);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsAvailable());
    // The size factor 1.2 times the square length of 10 gives 12 pixels; the unit check below
    // makes sure it is not read as points.
    EXPECT_FLOAT_EQ(font->GetSize(), 12.0f);
    EXPECT_EQ(font->GetStyle(), 3);
    EXPECT_EQ(font->GetUnit(), Gdiplus::UnitPixel);
    // Without a comma the text is not taken as a face: the font falls back to Arial at factor 1,
    // hence 10 pixels.
    value->SetValue("Verdana");
    font = value->R2L_GetFont(6, 10.0f, 0);
    Gdiplus::FontFamily family;
    font->GetFamily(&family);
    char name[Gdiplus::LF_FACESIZE];
    family.GetFamilyName(name);
    EXPECT_STREQ(name, "Arial");
    EXPECT_FLOAT_EQ(font->GetSize(), 10.0f);
    // A face nobody has gives a font that says so; nothing is shown.
    value->SetValue("No Such Face 27, 2");
    EXPECT_FALSE(value->R2L_GetFont(7, 10.0f, 0)->IsAvailable());
    EXPECT_TRUE(Messages().empty());

    value->SetValue("nowrap, far");
    Gdiplus::StringFormat* format = value->R2L_GetStringFormat(8, 0);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->GetFormatFlags(), 4096);
    EXPECT_EQ(format->GetAlignment(), Gdiplus::StringAlignmentFar);
    EXPECT_EQ(format->GetLineAlignment(), Gdiplus::StringAlignmentNear);
    value->SetValue("0, center, bottom");
    format = value->R2L_GetStringFormat(9, 0);
    EXPECT_EQ(format->GetAlignment(), Gdiplus::StringAlignmentCenter);
    EXPECT_EQ(format->GetLineAlignment(), Gdiplus::StringAlignmentFar);
    // An alignment the drawing layer refuses stays near, and the format
    // keeps the refusal though the line alignment after it is taken.
    value->SetValue("0, 5, bottom");
    format = value->R2L_GetStringFormat(10, 0);
    EXPECT_EQ(format->GetAlignment(), Gdiplus::StringAlignmentNear);
    EXPECT_EQ(format->GetLineAlignment(), Gdiplus::StringAlignmentFar);
    // The alignment parser hands 5 on unchecked, so the refusal comes from the format object's
    // setter and not from the parsing.
    EXPECT_EQ(format->GetLastStatus(), Gdiplus::InvalidParameter);
}

// Inputs are pulled only while the fan-out depth is raised. The first pull therefore parses the
// stored "red"; the second joins the two linked texts in link order to "green" and parses that.
TEST_F(StringValue, ParsersFollowALinkedInputThroughTheCache)
{
    auto* value = Add<CInstString>(88);
    ValueSource* first = NewSource(String);
    ValueSource* second = NewSource(String);
    first->m_string = "gr";
    second->m_string = "een";
    Wire(first, 0, value, 0);
    Wire(second, 0, value, 0);
    value->SetValue("red");

    EXPECT_EQ(*value->R2L_GetColor(1, 0), 0xFFFF0000u);
    m_synth.RaiseFanOutDepth();
    EXPECT_EQ(*value->R2L_GetColor(2, 0), 0xFF00FF00u);
    m_synth.LowerFanOutDepth();
    // The pulled text has replaced the stored one, so it stays after the depth is lowered.
    EXPECT_EQ(value->GetValue(), "green");
    // Stamp 1 is absent: the pull at normal depth did not reach the input.
    EXPECT_EQ(first->m_pullStamps, (std::vector<int>{2}));
}

// List pulls differ from the colour pull above: they parse the stored text and do not ask the
// linked input, even at the raised depth where a colour pull would.
TEST_F(StringValue, ListsAreReadFromTheStoredValue)
{
    auto* value = Add<CInstString>(88);
    ValueSource* upstream = NewSource(String);
    upstream->m_string = "9,9";
    Wire(upstream, 0, value, 0);
    value->SetValue("1,,2");

    m_synth.RaiseFanOutDepth();
    CFloatBuffer* list = value->R2L_GetFloatList(1, 0);
    CFloatArray* array = value->R2L_GetFloatArray(1, 0);
    m_synth.LowerFanOutDepth();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->m_count, 3);
    EXPECT_EQ(list->m_pData[0], 1.0f);
    EXPECT_EQ(list->m_pData[1], 0.0f);
    EXPECT_EQ(list->m_pData[2], 2.0f);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(*array, (CFloatArray{1, 0, 2}));
    // The source was not asked at all, so its "9,9" could not have reached either list.
    EXPECT_TRUE(upstream->m_pullStamps.empty());

    value->SetValue("");
    // An empty text gives a null pointer, not a list of length 0, so callers have to check before
    // reading the count.
    EXPECT_EQ(value->R2L_GetFloatList(2, 0), nullptr);
    EXPECT_EQ(value->R2L_GetFloatArray(2, 0), nullptr);
}

// Each message sets the text where its status has one, sends a trigger with the message's stamp
// and redraws. The sixth message, status 160, has no text yet still triggers and redraws.
TEST_F(StringValue, MidiMessagesBecomeTextsAndTriggers)
{
    ScopedControlModule control(184);
    auto* value = Add<CInstString>(88);
    ValueSource* upstream = NewSource(String);
    upstream->m_string = "from the input";
    TriggerProbe* downstream = NewProbe(String);
    Wire(upstream, 0, value, 0);
    Wire(value, 0, downstream, 0);
    value->CloseEdit();
    const ControlProbes probes = ProbeControl(value, String);
    value->SetValue("start");

    // The texts are the parser's (StringParsers); a status without one
    // leaves the text as it was.
    struct Message {
        int status, channel, data1, data2;
    };
    const Message messages[] = {
        {128, 2, 60, 0}, {144, 1, 60, 100}, {176, 16, 7, 127}, {208, 3, 90, 0}, {224, 1, 0, 8192}, {160, 1, 60, 100},
    };
    int stamp = 1000;
    // Carried from one message to the next: MidiEventText leaves it alone for status 160, so it
    // then still holds the pitch bend text, just as the component should.
    CString expected = "start";
    for (const Message& m : messages) {
        pf::MidiEventText(m.status, m.channel, m.data1, m.data2, expected);
        value->L2R_MidiEvent(++stamp, m.status, m.channel, m.data1, m.data2, 0);
        EXPECT_EQ(value->GetValue(), expected) << m.status;
        EXPECT_EQ(value->m_valueText, expected);
        ASSERT_FALSE(downstream->m_triggers.empty());
        EXPECT_EQ(downstream->m_triggers.back().stamp, stamp);
        // A branch pulling with the message's stamp gets the message.
        m_synth.RaiseFanOutDepth();
        EXPECT_EQ(value->R2L_GetString(stamp, 0, 0), expected);
        m_synth.LowerFanOutDepth();
    }
    EXPECT_EQ(value->GetValue(), "PBEND bend=8192 ch=1");
    EXPECT_EQ(downstream->m_triggers.size(), 6u);
    // The pulls at raised depth used the stamp of the message just handled, so they were answered
    // from the stored text. An input pull would have overwritten it with "from the input".
    EXPECT_TRUE(upstream->m_pullStamps.empty());
    EXPECT_TRUE(probes.input->m_triggers.empty());
    EXPECT_EQ(m_synth.m_redraws.size(), 6u);
}

// Both components are the same class; the type id decides. Id 117 adds an item to its parent's
// list and id 88 adds none, which is why two calls yield one item.
TEST_F(StringValue, VariablesHandTheirTextToARef)
{
    auto* variable = Add<CInstString>(117);
    auto* plain = Add<CInstString>(88);
    variable->SetValue("shared");
    plain->SetValue("own");
    std::vector<CObject*> items;
    variable->SetShowInParent(&items);
    plain->SetShowInParent(&items);
    ASSERT_EQ(items.size(), 1u);
    auto* item = dynamic_cast<CGuiNamedItem*>(items[0]);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetName(), "shared");
    item->SetName("changed");
    EXPECT_EQ(item->GetName(), "changed");
    // The item carries a copy of the text: renaming it does not write back to the variable.
    EXPECT_EQ(variable->GetValue(), "shared");
    // The list holds plain pointers that the caller takes over, so the test deletes them.
    for (CObject* object : items)
        delete object;
}

} // namespace
} // namespace pf_data_test
