// Float to Area, Area To Float, Area Union, Float to Trigger, Float to
// String and the Format String component (its formatting in
// SafeFormatTest.cpp).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "components/data/arithmetic/Conversions.h"
#include "components/data/DataTestSupport.h"

namespace pf_data_test {
namespace {

using Conversions = DataTest;

// Copies the rectangle into a vector that EXPECT_EQ can compare and print. A null area becomes an
// empty vector, so a missing result fails the comparison rather than being dereferenced.
std::vector<float> Values(const Gdiplus::RectF* area)
{
    return area ? std::vector<float>{area->X, area->Y, area->Width, area->Height} : std::vector<float>{};
}

TEST_F(Conversions, FloatToAreaPullsItsInputsInOrder)
{
    auto* build = Add<CInstFloatToArea>(54);
    std::vector<const ValueSource*> log;
    for (int i = 0; i < 4; ++i) {
        ValueSource* source = NewSource(Float);
        source->m_float = float(i + 1);
        source->m_pullLog = &log;
        Wire(source, 0, build, i);
    }
    const Gdiplus::RectF* area = build->R2L_GetArea(5, 0);
    // The answer points into the component itself, so the caller has nothing to free.
    EXPECT_EQ(area, &build->m_area);
    EXPECT_EQ(Values(area), (std::vector<float>{1, 2, 3, 4}));
    ASSERT_EQ(log.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(log[i]->m_pullStamps.back(), 5);

    // Every trigger goes on, repeated or not.
    TriggerProbe* downstream = NewProbe(Area);
    Wire(build, 0, downstream, 0);
    // Both triggers carry stamp 6, on different inputs, and both go on; unlike Area Union below,
    // this component does not drop a repeated stamp.
    build->L2R_TriggerId(6, 0);
    build->L2R_TriggerId(6, 3);
    EXPECT_EQ(downstream->Stamps(), (std::vector<int>{6, 6}));
}

TEST_F(Conversions, AreaToFloatKeepsTheLastAreaRead)
{
    auto* split = Add<CInstAreaToFloat>(130);
    EXPECT_EQ(split->R2L_GetFloat(1, 0), 0.0f); // unlinked, nothing read yet
    ValueSource* source = NewSource(Area);
    source->m_area = std::make_unique<Gdiplus::RectF>(1.0f, 2.0f, 3.0f, 4.0f);
    Wire(source, 0, split, 0);
    // Pins 0 to 3 give x, y, width and height; pin 4 is past the last output and gives 0.
    const float expected[] = {1, 2, 3, 4, 0};
    for (short pin = 0; pin < 5; ++pin)
        EXPECT_EQ(split->R2L_GetFloat(2, pin), expected[pin]) << pin;
    // The source now has no area, yet output 2 still answers the width 3 of the last rectangle
    // read.
    source->m_area.reset();
    EXPECT_EQ(split->R2L_GetFloat(3, 2), 3.0f);

    // A trigger reads the area, then goes to outputs 0 to 3 in order.
    TriggerProbe* downstream = NewProbe(Float, nullptr, 4);
    for (int i = 0; i < 4; ++i)
        Wire(split, i, downstream, i);
    source->m_area = std::make_unique<Gdiplus::RectF>(5.0f, 6.0f, 7.0f, 8.0f);
    split->L2R_TriggerId(10, 0);
    EXPECT_EQ(source->m_pullStamps.back(), 10);
    // The test asks no output after the trigger, so the new values in m_area come from the
    // trigger's own read.
    EXPECT_EQ(Values(&split->m_area), (std::vector<float>{5, 6, 7, 8}));
    ASSERT_EQ(downstream->m_triggers.size(), 4u);
    for (short i = 0; i < 4; ++i) {
        EXPECT_EQ(downstream->m_triggers[i].stamp, 10);
        EXPECT_EQ(downstream->m_triggers[i].pin, i);
    }
}

TEST_F(Conversions, AreaUnionEnclosesBothOrPassesTheOneThereIs)
{
    auto* join = Add<CInstAreaUnion>(133);
    EXPECT_EQ(join->R2L_GetArea(1, 0), nullptr);
    ValueSource* a = NewSource(Area);
    ValueSource* b = NewSource(Area);
    Wire(a, 0, join, 0);
    Wire(b, 0, join, 1);
    a->m_area = std::make_unique<Gdiplus::RectF>(0.0f, 0.0f, 2.0f, 2.0f);
    // With one area present its own pointer is handed on, not a copy in m_area.
    EXPECT_EQ(join->R2L_GetArea(2, 0), a->m_area.get());
    b->m_area = std::make_unique<Gdiplus::RectF>(1.0f, 1.0f, 2.0f, 3.0f);
    // The right edges are 0 + 2 and 1 + 2, the bottom edges 0 + 2 and 1 + 3, so the union from (0,
    // 0) is 3 wide and 4 high.
    const Gdiplus::RectF* both = join->R2L_GetArea(3, 0);
    EXPECT_EQ(both, &join->m_area);
    EXPECT_EQ(Values(both), (std::vector<float>{0, 0, 3, 4}));
    EXPECT_EQ(a->m_pullStamps.back(), 3);
    EXPECT_EQ(b->m_pullStamps.back(), 3);
    a->m_area.reset();
    EXPECT_EQ(join->R2L_GetArea(4, 0), b->m_area.get());

    TriggerProbe* downstream = NewProbe(Area);
    Wire(join, 0, downstream, 0);
    join->L2R_TriggerId(5, 0);
    // The same stamp on the other input is dropped, so one event that reaches both inputs goes on
    // once.
    join->L2R_TriggerId(5, 1);
    EXPECT_EQ(downstream->Stamps(), (std::vector<int>{5}));
}

// Float to Trigger lets repeated stamps through, while Float to String sends nothing and answers
// an empty text. Neither reads its input, which the empty pull record of the source shows at the
// end.
TEST_F(Conversions, FloatToTriggerPassesOnAndFloatToStringDoesNothing)
{
    CInstBase* toTrigger = Add<CInstBase>(37);
    CInstBase* toString = Add<CInstBase>(7);
    ValueSource* source = NewSource(Float);
    source->m_float = 2.5f;
    Wire(source, 0, toTrigger, 0);
    Wire(source, 0, toString, 0);
    TriggerProbe* triggers = NewProbe(Trigger);
    TriggerProbe* texts = NewProbe(String);
    Wire(toTrigger, 0, triggers, 0);
    Wire(toString, 0, texts, 0);
    source->Fire(8);
    source->Fire(8);
    EXPECT_EQ(triggers->Stamps(), (std::vector<int>{8, 8}));
    EXPECT_TRUE(texts->m_triggers.empty());
    EXPECT_EQ(toString->R2L_GetString(9, 0, 0), "");
    EXPECT_TRUE(source->m_pullStamps.empty());
}

class FormatString : public DataTest {
protected:
    // A Format String with a value source of the type and a format source.
    CInstFormatString* NewFormat(int valueType, const char* format)
    {
        auto* inst = Add<CInstFormatString>(407);
        // Each call replaces m_value and m_format, so after a second call they belong to the newer
        // component only.
        m_value = NewSource(valueType);
        m_format = NewSource(String);
        m_format->m_string = format;
        Wire(m_value, 0, inst, 0);
        Wire(m_format, 0, inst, 1);
        return inst;
    }
    ValueSource* m_value = nullptr;
    ValueSource* m_format = nullptr;
};

TEST_F(FormatString, FormatsTheSourceAsItsKind)
{
    struct Case {
        int type;
        float value;
        const char* format;
        const char* expected;
    };
    // The rows that give text have one number conversion. "%s" and "%n" would make printf take the
    // number for a pointer, and "%d%d" would need a second value, so these three give an empty
    // text.
    const Case cases[] = {
        {Float, 3.14159f, "%.2f", "3.14"},
        {Int, 7.0f, "%d", "7"},
        {Int, 7.0f, "%f", "7.000000"},     // an Int source as a double
        {Float, 3.9f, "%d", "3"},          // a Float source toward zero
        {Float, 3.14159f, "Level %.1f dB", "Level 3.1 dB"},
        {Float, 3.14159f, "%s", ""},
        {Float, 3.14159f, "%n", ""},
        {Float, 3.14159f, "%d%d", ""},
    };
    for (const Case& c : cases) {
        CInstFormatString* format = NewFormat(c.type, c.format);
        if (c.type == Int)
            m_value->m_int = int(c.value);
        else
            m_value->m_float = c.value;
        EXPECT_EQ(format->R2L_GetString(3, 0, 0), c.expected) << c.format;
    }
}

TEST_F(FormatString, AKeptResultAnswersUntilTheNextTrigger)
{
    CInstFormatString* format = NewFormat(Float, "%.1f");
    m_value->m_float = 1.25f;
    // 1.25 is exact in binary and lies halfway between 1.2 and 1.3; the tie goes to the even
    // digit, 2.
    EXPECT_EQ(format->R2L_GetString(10, 0, 0), "1.2");
    m_value->m_float = 2.5f;
    EXPECT_EQ(format->R2L_GetString(10, 0, 0), "1.2");
    // A newer stamp in a pull does not renew the text; a trigger does.
    EXPECT_EQ(format->R2L_GetString(15, 0, 0), "1.2");
    EXPECT_EQ(m_value->m_pullStamps, (std::vector<int>{10}));
    EXPECT_EQ(m_format->m_pullStamps, (std::vector<int>{10}));

    // A trigger makes it again with its stamp and always goes on.
    TriggerProbe* downstream = NewProbe(String);
    Wire(format, 0, downstream, 0);
    format->L2R_TriggerId(20, 0);
    // The repeated stamp still formats afresh, hence two pulls of the value at 20.
    format->L2R_TriggerId(20, 1);
    EXPECT_EQ(format->m_result, "2.5");
    EXPECT_EQ(downstream->Stamps(), (std::vector<int>{20, 20}));
    EXPECT_EQ(m_value->m_pullStamps, (std::vector<int>{10, 20, 20}));
}

TEST_F(FormatString, NoValueOrATextFormatGivesNoTextAndPullsNoValue)
{
    auto* unlinked = Add<CInstFormatString>(407);
    ValueSource* format = NewSource(String);
    format->m_string = "abc";
    Wire(format, 0, unlinked, 1);
    EXPECT_EQ(unlinked->R2L_GetString(1, 0, 0), "");

    // The doubled percent sign is a literal one and the s after it plain text, so this format has
    // no conversion and the value is left unread.
    CInstFormatString* text = NewFormat(Float, "x%%sx");
    EXPECT_EQ(text->R2L_GetString(2, 0, 0), "");
    EXPECT_TRUE(m_value->m_pullStamps.empty());
    // An empty result is made again at the next pull.
    m_format->m_string = "%g";
    m_value->m_float = 0.5f;
    EXPECT_EQ(text->R2L_GetString(3, 0, 0), "0.5");
}

} // namespace
} // namespace pf_data_test
