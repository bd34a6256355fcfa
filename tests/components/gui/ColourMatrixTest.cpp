// The colour matrix grammar and components, and Get Pixel and Set Pixel on
// bitmaps made by the bitmap components.
#include "components/gui/bitmaps/ColourMatrix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/gui/BitmapTestSupport.h"
#include "core/symbol/ConnectorTypes.h"

namespace gui_test {
namespace {

using namespace pf::conn;

constexpr short kColourMatrix = 373;
constexpr short kMatrixSet = 374;
constexpr short kGetPixel = 375;
constexpr short kSetPixel = 376;

// The identity, a row to a line, without the comma after the last number.
const char kIdentityLines[] = "1,0,0,0,0,\n0,1,0,0,0,\r\n0,0,1,0,0,\n 0, 0, 0, 1, 0,\n0,0,0,0,1";

std::vector<float> Identity()
{
    const pf::gui::ColourMatrixValues identity = pf::gui::IdentityColourMatrix();
    return std::vector<float>(identity.begin(), identity.end());
}

// 1, 2, 3 ... as a text of `count` numbers, each followed by a comma.
std::string Counting(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += std::to_string(i) + ",";
    return text;
}

class ColourMatrixTest : public BitmapTest {
protected:
    // A Colour Matrix with a text source on input 0.
    CInstBase* NewMatrix(ValueSource*& text)
    {
        CInstBase* matrix = MakeComponent(kColourMatrix);
        text = NewSource(String);
        Connect(text, 0, matrix, 0);
        return matrix;
    }
    // Sets the text and parses it; the success output's answer.
    bool Parse(CInstBase* matrix, ValueSource* text, const std::string& value)
    {
        text->m_string = value.c_str();
        TriggerInput(matrix, 1);
        return matrix->R2L_GetBoolean(m_engine->NextCallId(), 1);
    }
    std::vector<float> EntriesOf(CInstBase* matrix)
    {
        const float* values = matrix->R2L_GetColorMatrix(m_engine->NextCallId(), 0);
        return std::vector<float>(values, values + 25);
    }
};

// ===========================================================================
// The grammar
// ===========================================================================

TEST_F(ColourMatrixTest, TheGrammarReadsTwentyFiveNumbersEachFollowedByAComma)
{
    struct Case {
        std::string text;
        bool whole;
        int numbersRead;
    };
    const Case cases[] = {
        {Counting(25), true, 25},
        {" \t" + Counting(25) + " \r\n", true, 25},
        {"+1.5e1, -2., .5 ,1E-1,-0," + Counting(20), true, 25},
        {Counting(26), false, 25},
        {Counting(24), false, 24},
        {Counting(25).substr(0, Counting(25).size() - 1), false, 25}, // the last comma missing
        {"1,x,3,", false, 1},
        {"1,,2,", false, 1},
        {"1;2;", false, 1},
        {"", false, 0},
        {"1 2,", false, 1},
        {"0x10,", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<float> slots(25, -7.0f);
        CColourMatrixGrammar grammar(slots.data());
        EXPECT_EQ(grammar.Parse(c.text.c_str()), c.whole);
        EXPECT_EQ(grammar.NumbersRead(), c.numbersRead);
        // Slots after the last number read keep their values.
        for (int i = c.numbersRead; i < 25; ++i)
            EXPECT_EQ(slots[size_t(i)], -7.0f) << i;
    }
    std::vector<float> slots(25, 0.0f);
    EXPECT_TRUE(
        CColourMatrixGrammar(slots.data()).Parse(("+1.5e1, -2., .5 ,1E-1,-0," + Counting(20)).c_str()));
    EXPECT_EQ(std::vector<float>(slots.begin(), slots.begin() + 6),
        (std::vector<float>{15.0f, -2.0f, 0.5f, 0.1f, -0.0f, 1.0f}));
}

// ===========================================================================
// Colour Matrix
// ===========================================================================

TEST_F(ColourMatrixTest, MatrixTexts)
{
    ValueSource* text = nullptr;
    CInstBase* matrix = NewMatrix(text);
    TriggerProbe* probe = NewTriggerProbe(Trigger, 1);
    Connect(matrix, 1, probe, 0);
    EXPECT_EQ(EntriesOf(matrix), Identity());
    EXPECT_FALSE(matrix->R2L_GetBoolean(m_engine->NextCallId(), 1));

    // The identity on five lines, without and with a trailing comma.
    EXPECT_TRUE(Parse(matrix, text, "2," + Counting(24)));
    EXPECT_TRUE(Parse(matrix, text, kIdentityLines));
    EXPECT_EQ(EntriesOf(matrix), Identity());
    EXPECT_TRUE(Parse(matrix, text, std::string(kIdentityLines) + ",\n"));
    EXPECT_EQ(EntriesOf(matrix), Identity());
    EXPECT_EQ(probe->m_triggers.size(), 3u);
    EXPECT_FALSE(matrix->R2L_GetBoolean(m_engine->NextCallId(), 0));

    // 26 numbers: the first 25 taken.
    EXPECT_FALSE(Parse(matrix, text, Counting(26)));
    std::vector<float> counted;
    for (int i = 1; i <= 25; ++i)
        counted.push_back(float(i));
    EXPECT_EQ(EntriesOf(matrix), counted);

    // 24 numbers after a good parse: the 25th kept from before.
    EXPECT_TRUE(Parse(matrix, text, kIdentityLines));
    EXPECT_FALSE(Parse(matrix, text, "9,9,9,9,9, 9,9,9,9,9, 9,9,9,9,9, 9,9,9,9,9, 9,9,9,9"));
    std::vector<float> expected(24, 9.0f);
    expected.push_back(1.0f);
    EXPECT_EQ(EntriesOf(matrix), expected);

    // "1,x,3": the entries after the error kept.
    EXPECT_TRUE(Parse(matrix, text, Counting(25)));
    EXPECT_FALSE(Parse(matrix, text, "7,x,3"));
    counted[0] = 7.0f;
    EXPECT_EQ(EntriesOf(matrix), counted);
    EXPECT_EQ(probe->m_triggers.size(), 8u);

    // Triggers at input 0 are ignored.
    text->m_string = kIdentityLines;
    TriggerInput(matrix, 0);
    EXPECT_EQ(EntriesOf(matrix), counted);
    EXPECT_EQ(probe->m_triggers.size(), 8u);
}

// Each component reads into its own slots: a failed parse of one never
// takes another's numbers.
TEST_F(ColourMatrixTest, TwoComponentsKeepTheirOwnEntries)
{
    ValueSource* firstText = nullptr;
    ValueSource* secondText = nullptr;
    CInstBase* first = NewMatrix(firstText);
    CInstBase* second = NewMatrix(secondText);
    EXPECT_TRUE(Parse(second, secondText, Counting(25)));
    EXPECT_TRUE(Parse(first, firstText, kIdentityLines));
    EXPECT_FALSE(Parse(second, secondText, "-1,x"));
    std::vector<float> expected;
    for (int i = 1; i <= 25; ++i)
        expected.push_back(float(i));
    expected[0] = -1.0f;
    EXPECT_EQ(EntriesOf(second), expected);
    EXPECT_EQ(EntriesOf(first), Identity());
}

// The text comes from input 0; without a link there, from the parse input,
// where older schematics give it.
TEST_F(ColourMatrixTest, TheTextComesFromInputZeroOrElseFromTheParseInput)
{
    CInstBase* matrix = MakeComponent(kColourMatrix);
    ValueSource* parse = NewSource(String);
    parse->m_string = Counting(25).c_str();
    Connect(parse, 0, matrix, 1);
    parse->Fire(m_engine->NextCallId());
    EXPECT_TRUE(matrix->R2L_GetBoolean(m_engine->NextCallId(), 1));
    EXPECT_EQ(EntriesOf(matrix)[24], 25.0f);

    ValueSource* text = NewSource(String);
    text->m_string = kIdentityLines;
    Connect(text, 0, matrix, 0);
    parse->Fire(m_engine->NextCallId());
    EXPECT_TRUE(matrix->R2L_GetBoolean(m_engine->NextCallId(), 1));
    EXPECT_EQ(EntriesOf(matrix), Identity());
}

// Reads the matrix on its input 0 whenever a trigger arrives.
class MatrixReader : public CInstBase {
public:
    using CInstBase::CInstBase;
    void L2R_TriggerId(int stamp, short /*index*/) override
    {
        const float* matrix = GetInput(0)->GetColorMatrix(stamp);
        m_read.assign(matrix, matrix + 25);
    }
    std::vector<float> m_read;
};

// The success trigger goes out once the matrix is taken: what it sets off
// reads the new matrix.
TEST_F(ColourMatrixTest, TheSuccessTriggerFollowsTheNewMatrix)
{
    ValueSource* text = nullptr;
    CInstBase* matrix = NewMatrix(text);
    auto* reader = Add<MatrixReader>(OwnSymbol({ColourMatrix, Trigger}, {}), BYTE(0), BYTE(0));
    Connect(matrix, 0, reader, 0);
    Connect(matrix, 1, reader, 1);
    EXPECT_TRUE(Parse(matrix, text, Counting(25)));
    ASSERT_EQ(reader->m_read.size(), 25u);
    EXPECT_EQ(reader->m_read[24], 25.0f);
}

// After a load the text is parsed once, with a trigger on output 1.
TEST_F(ColourMatrixTest, ParsesOnceAfterTheLoad)
{
    ValueSource* text = nullptr;
    CInstBase* matrix = NewMatrix(text);
    TriggerProbe* probe = NewTriggerProbe(Trigger, 1);
    Connect(matrix, 1, probe, 0);
    text->m_string = Counting(25).c_str();
    matrix->OnAfterLoad();
    EXPECT_TRUE(matrix->R2L_GetBoolean(m_engine->NextCallId(), 1));
    EXPECT_EQ(EntriesOf(matrix)[3], 4.0f);
    EXPECT_EQ(probe->m_triggers.size(), 1u);
}

// ===========================================================================
// Colour Matrix Set, through Bitmap Draw Transform
// ===========================================================================

class MatrixSetTest : public ColourMatrixTest {
protected:
    void SetUp() override
    {
        ColourMatrixTest::SetUp();
        m_draw = MakeComponent(kDrawTransform);
        Link(Head(), 0, m_draw, 0);
        BitmapSource* picture = NewBitmapSource();
        picture->m_bitmap = FilledBitmap(16, 16, 0xFF2040C0);
        Connect(picture, 0, m_draw, 2);
        m_matrix = NewMatrix(m_text);
        Parse(m_matrix, m_text, kIdentityLines);
    }
    // A Colour Matrix Set on the matrix, with its row, column and value.
    CInstBase* NewSet(CInstBase* matrix, float row, float column, float value)
    {
        CInstBase* set = MakeComponent(kMatrixSet);
        Connect(matrix, 0, set, 0);
        for (int in = 1; in <= 3; ++in) {
            ValueSource* source = NewSource(in == 3 ? Float : Int);
            source->m_float = in == 1 ? row : in == 2 ? column : value;
            Connect(source, 0, set, in);
        }
        return set;
    }
    // The drawn pixel (4, 4) at zoom 8 on a transparent view.
    Gdiplus::ARGB Drawn()
    {
        std::unique_ptr<Gdiplus::Bitmap> view = Head()->Render(8.0f, 0x00000000);
        return PixelAt(*view, 4, 4);
    }

    CInstBase* m_draw = nullptr;
    CInstBase* m_matrix = nullptr;
    ValueSource* m_text = nullptr;
};

TEST_F(MatrixSetTest, RowThreeColumnThreeScalesTheDrawnAlpha)
{
    struct Case {
        const char* what;
        float row, column;
        int alpha;
    };
    const Case cases[] = {
        {"row 3, column 3", 3, 3, 128},
        {"row 5", 5, 3, 255},
        {"row -1", -1, 3, 255},
        {"column 5", 3, 5, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CInstBase* set = NewSet(m_matrix, c.row, c.column, 0.5f);
        Connect(set, 0, m_draw, 3);
        const Gdiplus::ARGB drawn = Drawn();
        EXPECT_LE(std::abs(int(drawn >> 24) - c.alpha), 1) << Hex(drawn);
        EXPECT_LE(ChannelDistance(drawn | 0xFF000000, 0xFF2040C0), 1) << Hex(drawn);
        DeleteLink(m_draw->GetInput(3)->GetLink(0));
    }
}

// Sets in a row each change one entry of the one hand-out copy; the change
// lasts until the Colour Matrix is pulled again. Without a matrix, none.
TEST_F(MatrixSetTest, SetsInARowChangeTheOneHandOutCopy)
{
    CInstBase* red = NewSet(m_matrix, 0, 0, 0.0f);
    CInstBase* alpha = NewSet(red, 3, 3, 0.25f);
    float* answered = alpha->R2L_GetColorMatrix(m_engine->NextCallId(), 0);
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(answered[0], 0.0f);
    EXPECT_EQ(answered[18], 0.25f);
    EXPECT_EQ(answered, m_matrix->R2L_GetColorMatrix(m_engine->NextCallId(), 0));
    EXPECT_EQ(answered[0], 1.0f);
    EXPECT_EQ(answered[18], 1.0f);

    CInstBase* unlinked = MakeComponent(kMatrixSet);
    EXPECT_EQ(unlinked->R2L_GetColorMatrix(m_engine->NextCallId(), 0), nullptr);
}

// ===========================================================================
// Get Pixel and Set Pixel
// ===========================================================================

class PixelTest : public ColourMatrixTest {
protected:
    // Get Pixel and Set Pixel on the bitmap output of `bitmap`, with x, y
    // and colour sources and a probe on Get Pixel's output.
    void Rig(CInstBase* bitmap)
    {
        m_get = MakeComponent(kGetPixel);
        m_set = MakeComponent(kSetPixel);
        Connect(bitmap, 0, m_get, 0);
        Connect(bitmap, 0, m_set, 0);
        m_x = NewSource(Int);
        m_y = NewSource(Int);
        m_colour = NewSource(Colour);
        for (CInstBase* pixel : {m_get, m_set}) {
            Connect(m_x, 0, pixel, 1);
            Connect(m_y, 0, pixel, 2);
        }
        Connect(m_colour, 0, m_set, 3);
        m_probe = NewTriggerProbe(Trigger, 1);
        Connect(m_get, 0, m_probe, 0);
    }
    void At(float x, float y)
    {
        m_x->m_float = x;
        m_y->m_float = y;
    }
    Gdiplus::ARGB Get()
    {
        TriggerInput(m_get, 3);
        return *m_get->R2L_GetColor(m_engine->NextCallId(), 0);
    }
    // A Bitmap Create that has made a transparent bitmap of 4 x 3.
    CInstBase* Created()
    {
        CInstBase* create = MakeComponent(kCreate);
        for (int in = 0; in < 2; ++in) {
            ValueSource* side = NewSource(Int);
            side->m_float = in == 0 ? 4.0f : 3.0f;
            Connect(side, 0, create, in);
        }
        TriggerInput(create, 3);
        return create;
    }

    CInstBase* m_get = nullptr;
    CInstBase* m_set = nullptr;
    ValueSource* m_x = nullptr;
    ValueSource* m_y = nullptr;
    ValueSource* m_colour = nullptr;
    TriggerProbe* m_probe = nullptr;
};

TEST_F(PixelTest, SetThenGetIsExactOnANewBitmapAndWithinOneOnACopy)
{
    CInstBase* create = Created();
    ASSERT_EQ(BitmapOf(create)->GetPixelFormat(), Gdiplus::PixelFormat32bppARGB);
    Rig(create);
    At(0, 0);
    m_colour->m_colour = 0x80123456;
    TriggerInput(m_set, 4);
    EXPECT_EQ(Hex(Get()), "80123456");
    EXPECT_EQ(Hex(PixelAt(*BitmapOf(create), 0, 0)), "80123456");

    CInstBase* hold = MakeComponent(kSampleAndHold);
    Connect(create, 0, hold, 0);
    TriggerInput(hold, 1);
    ASSERT_EQ(BitmapOf(hold)->GetPixelFormat(), Gdiplus::PixelFormat32bppPARGB);
    Rig(hold);
    At(2, 1);
    m_colour->m_colour = 0x80123456;
    TriggerInput(m_set, 4);
    EXPECT_LE(ChannelDistance(Get(), 0x80123456), 1) << Hex(Get());
    EXPECT_EQ(Hex(Get()).substr(0, 2), "80");
}

// Outside the bitmap or without one Get answers opaque black and still
// triggers, with the trigger's stamp; Set changes nothing.
TEST_F(PixelTest, OutsideTheBitmapOrWithoutOne)
{
    BitmapSource* source = NewBitmapSource();
    source->m_bitmap = FilledBitmap(4, 3, 0xFF00FF00);
    Rig(source);
    m_colour->m_colour = 0xFFFF0000;
    const std::pair<float, float> outside[] = {{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {2147483647.0f, 0}};
    for (const auto& point : outside) {
        SCOPED_TRACE(testing::Message() << point.first << ", " << point.second);
        At(0, 0);
        EXPECT_EQ(Hex(Get()), "FF00FF00");
        At(point.first, point.second);
        m_probe->m_triggers.clear();
        const int stamp = m_engine->NextCallId();
        m_get->GetInput(3)->Trigger(stamp);
        EXPECT_EQ(Hex(*m_get->R2L_GetColor(m_engine->NextCallId(), 0)), "FF000000");
        EXPECT_EQ(m_probe->Stamps(), std::vector<int>{stamp});
        TriggerInput(m_set, 4);
        EXPECT_TRUE(PixelsWithin(*source->m_bitmap, *FilledBitmap(4, 3, 0xFF00FF00), 0));
    }
    // Without a colour Set changes nothing.
    At(1, 1);
    m_colour->m_colour.reset();
    TriggerInput(m_set, 4);
    EXPECT_EQ(Hex(Get()), "FF00FF00");
    // Without a bitmap: opaque black and a trigger; Set does nothing.
    source->m_bitmap.reset();
    m_probe->m_triggers.clear();
    EXPECT_EQ(Hex(Get()), "FF000000");
    EXPECT_EQ(m_probe->m_triggers.size(), 1u);
    TriggerInput(m_set, 4);
    // Triggers at the other inputs are ignored.
    source->m_bitmap = FilledBitmap(4, 3, 0xFF00FF00);
    m_colour->m_colour = 0xFFFF0000;
    m_probe->m_triggers.clear();
    for (int in = 0; in < 3; ++in) {
        TriggerInput(m_get, in);
        TriggerInput(m_set, in);
    }
    TriggerInput(m_set, 3);
    EXPECT_TRUE(m_probe->m_triggers.empty());
    EXPECT_EQ(Hex(PixelAt(*source->m_bitmap, 1, 1)), "FF00FF00");
}

} // namespace
} // namespace gui_test
