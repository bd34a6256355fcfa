// Float, Int and Boolean: their text forms, stored values, typed pulls and
// the Boolean's own control.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <string>

#include "components/data/DataTestSupport.h"
#include "components/data/values/ScalarValues.h"

namespace pf_data_test {
namespace {

using ScalarValues = DataTest;

TEST_F(ScalarValues, TextsAreWrittenAndReadInTheCLocale)
{
    // A program that runs with another locale still writes and reads "."
    // (the locale is put back afterwards).
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // German writes a decimal comma, so locale-dependent code would write 2.5 as "2,5" and stop
    // reading "2.5" at the point.
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;

    auto* number = Add<CInstFloat>(11);
    struct FloatCase {
        float value;
        const char* text;
    };
    // Values are written with six significant digits, in exponent form when very large or small:
    // 123456789 becomes "1.23457e+08".
    const FloatCase written[] = {
        {0.1f, "0.1"}, {1e-05f, "1e-05"}, {2.5f, "2.5"}, {-350.0f, "-350"}, {123456789.0f, "1.23457e+08"},
        {INFINITY, "inf"},
    };
    for (const FloatCase& c : written) {
        number->SetValue(c.value);
        EXPECT_EQ(number->m_valueText, c.text);
    }
    // The longest leading number counts and the rest is ignored: " -3.5e2x" reads as -3.5 * 100 =
    // -350, and "2,5" stops at the comma and gives 2. Text without a number gives 0.
    const FloatCase read[] = {
        {12.0f, "12abc"}, {-350.0f, " -3.5e2x"}, {0.0f, ""}, {0.0f, "abc"}, {2.5f, "2.5"}, {2.0f, "2,5"},
    };
    for (const FloatCase& c : read) {
        number->ApplyEditedText(c.text);
        EXPECT_EQ(number->GetValue(), c.value) << c.text;
        // Shown as typed until the value is next written.
        EXPECT_EQ(number->m_valueText, c.text);
    }
    // Put back here, so the Int and Boolean checks below run in the previous locale.
    std::setlocale(LC_NUMERIC, previous.c_str());
    if (!german)
        GTEST_LOG_(INFO) << "the de_DE.UTF-8 locale is missing: read and written in the C locale only";

    auto* integer = Add<CInstInt>(29);
    struct IntCase {
        const char* text;
        int value;
    };
    // Ints also read the leading number only, so "2.9" gives 2, and numbers out of range saturate
    // at INT_MAX or INT_MIN.
    const IntCase ints[] = {
        {"12abc", 12}, {"  -7", -7}, {"", 0}, {"2.9", 2}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
    };
    for (const IntCase& c : ints) {
        integer->ApplyEditedText(c.text);
        EXPECT_EQ(integer->GetValue(), c.value) << c.text;
    }
    integer->SetValue(-42);
    EXPECT_EQ(integer->m_valueText, "-42");

    auto* truth = Add<CInstBoolean>(406);
    EXPECT_EQ(truth->m_valueText, "False");
    EXPECT_EQ(truth->m_boxWidth, 6.0f);
    struct BoolCase {
        const char* text;
        bool value;
    };
    // Only the exact text "True" is true; another case or a trailing space makes it false. The
    // first row sets true, so the second has to change the value.
    const BoolCase bools[] = {{"True", true}, {"true", false}, {"TRUE", false}, {"True ", false}, {"False", false}};
    for (const BoolCase& c : bools) {
        truth->ApplyEditedText(c.text);
        EXPECT_EQ(truth->GetValue(), c.value) << c.text;
    }
    truth->SetValue(true);
    EXPECT_EQ(truth->m_valueText, "True");
}

TEST_F(ScalarValues, StoredValuesFollowTheBaseFields)
{
    struct Case {
        short typeId;
        Bytes value;
        const char* text;
    };
    const Case cases[] = {
        {11, Bytes().F32(-0.5f), "-0.5"},
        {29, Bytes().I32(-123456), "-123456"},
        {29, Bytes().I32(INT_MAX), "2147483647"},
        {406, Bytes().U8(1), "True"},
        {406, Bytes().U8(0), "False"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The record holds the box width, two zero bytes and then the value in its own type.
        const Bytes own = Bytes().F32(8).U8(0).U8(0).Append(c.value);
        auto* value = LoadRecord<CInstValueBase>(c.typeId, own, pf::kSchematicFormatVersion);
        ASSERT_NE(value, nullptr);
        // The record contains no text, so the shown text has to be built from the loaded value.
        EXPECT_EQ(value->m_valueText, c.text);
        EXPECT_EQ(value->m_boxWidth, 8.0f);
        // Saving the loaded component must give back the same bytes.
        EXPECT_EQ(SavedEntry(value), EntryOf(c.typeId, own).Data());
        ExpectEveryCutRefused(c.typeId, own, pf::kSchematicFormatVersion);
    }
    // A Boolean byte other than 0 reads true and is written back as 1.
    auto* truth = LoadRecord<CInstBoolean>(406, Bytes().F32(6).U8(0).U8(0).U8(2), 94);
    // The stored byte was 2; the save below must write 1, so this record does not survive byte for
    // byte.
    ASSERT_NE(truth, nullptr);
    EXPECT_TRUE(truth->GetValue());
    EXPECT_EQ(SavedEntry(truth), EntryOf(406, Bytes().F32(6).U8(0).U8(0).U8(1)).Data());
}

TEST_F(ScalarValues, PullsConvertAsTheirInputsDo)
{
    struct Case {
        float upstream;
        int asInt;
        bool asBoolean;
    };
    // Ints take the float toward zero, saturating; a Boolean input takes
    // the source's own truth value.
    const Case cases[] = {
        {2.7f, 2, true}, {-2.7f, -2, true}, {1e20f, INT_MAX, true}, {-1e20f, INT_MIN, true}, {NAN, 0, true},
    };
    // One float source feeds both number components, while the Boolean has a source of its own.
    auto* number = Add<CInstFloat>(11);
    auto* integer = Add<CInstInt>(29);
    auto* truth = Add<CInstBoolean>(406);
    ValueSource* floats = NewSource(Float);
    ValueSource* bools = NewSource(Boolean);
    Wire(floats, 0, number, 0);
    Wire(floats, 0, integer, 0);
    Wire(bools, 0, truth, 0);
    int stamp = 800;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upstream);
        floats->m_float = c.upstream;
        bools->m_bool = c.asBoolean;
        // The stamp advances once per row and all three components share it, so the pulls below
        // belong to the same pass as the triggers.
        integer->L2R_TriggerId(++stamp, 0);
        number->L2R_TriggerId(stamp, 0);
        truth->L2R_TriggerId(stamp, 0);
        EXPECT_EQ(integer->GetValue(), c.asInt);
        EXPECT_EQ(integer->R2L_GetInt(stamp, 0), c.asInt);
        // NaN never equals itself, so that row needs isnan instead of a comparison.
        EXPECT_TRUE(std::isnan(c.upstream) ? std::isnan(number->R2L_GetFloat(stamp, 0))
                                           : number->R2L_GetFloat(stamp, 0) == c.upstream);
        EXPECT_EQ(truth->R2L_GetBoolean(stamp, 0), c.asBoolean);
    }
    // Each row above expects true, so the change back to false is checked here under a new stamp.
    bools->m_bool = false;
    truth->L2R_TriggerId(++stamp, 0);
    EXPECT_EQ(truth->m_valueText, "False");
}

TEST_F(ScalarValues, TheBooleanTakesItsCheckBoxChangeAsPulled)
{
    // The control module must exist before CloseEdit below, which loads it into the edit value.
    ScopedControlModule control(187);
    auto* truth = Add<CInstBoolean>(406);
    ValueSource* upstream = NewSource(Boolean);
    Wire(upstream, 0, truth, 0);
    truth->CloseEdit();
    ASSERT_NE(truth->GetEditValue()->GetModule(), nullptr);
    EXPECT_STREQ(truth->GetEditValue()->GetModule()->m_caption, "CheckBox");
    const ControlProbes probes = ProbeControl(truth, Boolean);
    probes.output->m_bool = true;

    probes.output->Fire(900);
    EXPECT_TRUE(truth->GetValue());
    EXPECT_EQ(truth->m_valueText, "True");
    // The stamp of the control's change is kept as the last pulled one, which lets the pull below
    // answer from the stored value.
    EXPECT_EQ(truth->m_lastPulledStamp, 900);
    // A pull of that stamp during a fan-out answers the change.
    m_synth.RaiseFanOutDepth();
    EXPECT_TRUE(truth->R2L_GetBoolean(900, 0));
    m_synth.LowerFanOutDepth();
    // The upstream source is linked and holds false, yet it was never asked, so it could not
    // overwrite the change.
    EXPECT_TRUE(upstream->m_pullStamps.empty());

    // The number components load the edit control.
    ScopedControlModule edit(184);
    // Type 11 is the Float and 29 the Int; both are handled through their common base class.
    for (short typeId : {11, 29}) {
        auto* number = Add<CInstValueBase>(typeId);
        number->CloseEdit();
        ASSERT_NE(number->GetEditValue()->GetModule(), nullptr);
        EXPECT_STREQ(number->GetEditValue()->GetModule()->m_caption, "EditControl");
    }
}

} // namespace
} // namespace pf_data_test
