// The keyword language of areas, colours, pens, fonts, string formats,
// float lists and MIDI texts; and the parsers' fuzz entry over a bounded set
// of mutated texts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../../../fuzz/StringParsersFuzz.h"
#include "components/data/text/StringParsers.h"

namespace {

// Names match in any letter case but only as the whole text, so a blank on either side loses the
// match. A text that is not understood comes back as opaque white, 0xFFFFFFFF.
TEST(StringParsers, Colours)
{
    struct Case {
        const char* text;
        Gdiplus::ARGB colour;
    };
    // A leading t lowers the alpha to 0x80, so tblue is 0x800000FF. The bracketed form is
    // alpha:red:green:blue with four numbers, clamped to 0..255: (300:-5:0:0) becomes 255, 0, 0,
    // 0, that is 0xFF000000. Doubled brackets, blanks around a number and a missing closing
    // bracket are tolerated, but a blank before the first bracket, three numbers or five give
    // white.
    const Case cases[] = {
        {"red", 0xFFFF0000},          {"Red", 0xFFFF0000},          {"RED", 0xFFFF0000},
        {" red", 0xFFFFFFFF},         {"red ", 0xFFFFFFFF},         {"tblue", 0x800000FF},
        {"TGrey", 0x80808080},        {"black", 0xFF000000},        {"tyellow", 0x80FFFF00},
        {"purple", 0xFFFFFFFF},       {"", 0xFFFFFFFF},
        {"(128:255:0:0)", 0x80FF0000}, {"(300:-5:0:0)", 0xFF000000}, {"(1:2:3)", 0xFFFFFFFF},
        {" (128:255:0:0)", 0xFFFFFFFF}, {"()", 0xFFFFFFFF},          {"((1:2:3:4))", 0x01020304},
        {"(1: 2 :3:4", 0x01020304},   {"(1:2:3:4:5)", 0xFFFFFFFF},  {"(99999999999:0:0:0)", 0xFF000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pf::ParseColourSpec(c.text), c.colour) << '"' << c.text << '"';
}

// A pen text is colour, width and dash style, the later items optional. The second argument, 8
// here, is the length of one square, the unit of the width: 0.5 gives 4, and a text without a
// width gives 0.2 squares, 1.6.
TEST(StringParsers, Pens)
{
    struct Case {
        const char* text;
        // False for the empty text; an unknown colour still counts as one and reads as white.
        bool hasColour;
        Gdiplus::ARGB colour;
        float width;
        int dash;
    };
    // The dash item is a keyword in any letter case or a number: DashDotDot and 4 both give 4,
    // while 5 and unknown words fall back to 0. A width that is no number becomes 0, not the
    // default 1.6.
    const Case cases[] = {
        {"TBLUE, 0.5, dash", true, 0x800000FF, 4.0f, 1},
        {"", false, 0, 1.6f, 0},
        {"red", true, 0xFFFF0000, 1.6f, 0},
        {"red,1,DOT", true, 0xFFFF0000, 8.0f, 2},
        {"red,1,dashdot", true, 0xFFFF0000, 8.0f, 3},
        {"red,1,4", true, 0xFFFF0000, 8.0f, 4},
        {"red,1,DashDotDot", true, 0xFFFF0000, 8.0f, 4},
        {"red,1,zigzag", true, 0xFFFF0000, 8.0f, 0},
        {"red,1,5", true, 0xFFFF0000, 8.0f, 0},
        {"red,1,dash ", true, 0xFFFF0000, 8.0f, 1}, // the last item is trimmed
        {"red ,x", true, 0xFFFFFFFF, 0.0f, 0},      // blanks before a comma stay
    };
    for (const Case& c : cases) {
        const pf::PenSpec spec = pf::ParsePenSpec(c.text, 8.0f);
        EXPECT_EQ(spec.hasColour, c.hasColour) << c.text;
        // With no colour in the text the String component draws with the one it parsed last, so
        // the field's content is not pinned here.
        if (c.hasColour) {
            EXPECT_EQ(spec.colour, c.colour) << c.text;
        }
        EXPECT_FLOAT_EQ(spec.width, c.width) << c.text;
        EXPECT_EQ(spec.dashStyle, c.dash) << c.text;
    }
}

// Unlike ParsePenSpec this takes no square length: the size stays a factor for the caller to
// scale. A text without a comma keeps every default, so "Verdana" alone still gives Arial at size
// 1.
TEST(StringParsers, Fonts)
{
    struct Case {
        const char* text;
        const char* face;
        float size;
        int style;
    };
    // Styles add up as bits: bold 1, italic 2, underline 4, strikeout 8, so "bold italic" is 3 and
    // "underline strikeout" 12. A number is taken as the bits themselves. An unknown word gives 0,
    // and so does a size that is no number.
    const Case cases[] = {
        {"Verdana", "Arial", 1.0f, 0},
        {"", "Arial", 1.0f, 0},
        {"Verdana, 1.2, bold italic", "Verdana", 1.2f, 3},
        {"Verdana,2", "Verdana", 2.0f, 0},
        {"x,2,5", "x", 2.0f, 5},
        {"x,2,underline strikeout", "x", 2.0f, 12},
        {"x,2,Bold", "x", 2.0f, 1},
        {"x,2,heavy", "x", 2.0f, 0},
        {"x,big,0", "x", 0.0f, 0},
    };
    for (const Case& c : cases) {
        const pf::FontSpec spec = pf::ParseFontSpec(c.text);
        EXPECT_EQ(spec.face, c.face) << c.text;
        EXPECT_FLOAT_EQ(spec.size, c.size) << c.text;
        EXPECT_EQ(spec.style, c.style) << c.text;
    }
}

TEST(StringParsers, StringFormats)
{
    struct Case {
        const char* text;
        int flags, alignment, lineAlignment;
    };
    // Flag words add their bits: rightto is 1, vert 2 and nowrap 4096, so "vertical nowrap" is
    // 4098. Alignments run 0 near, 1 centre, 2 far, with right and down also giving 2. Unknown
    // words and absent items give 0.
    const Case cases[] = {
        {"0, center, bottom", 0, 1, 2}, {"nowrap, far", 4096, 2, 0}, {"rightto vert", 3, 0, 0},
        {"3", 3, 0, 0},                 {"0,right,down", 0, 2, 2},  {"0,x,far", 0, 0, 2},
        {"", 0, 0, 0},                  {"0,2,1", 0, 2, 1},         {"vertical nowrap,centre,centre", 4098, 1, 1},
    };
    for (const Case& c : cases) {
        const pf::StringFormatSpec spec = pf::ParseStringFormatSpec(c.text);
        EXPECT_EQ(spec.flags, c.flags) << c.text;
        EXPECT_EQ(spec.alignment, c.alignment) << c.text;
        EXPECT_EQ(spec.lineAlignment, c.lineAlignment) << c.text;
    }
}

TEST(StringParsers, AreasAndFloatLists)
{
    struct AreaCase {
        const char* text;
        float x, y, width, height;
    };
    // The last item goes to the height when there are fewer than four: "5" is a height of 5, and
    // "1,2" is x 1 and height 2 with y and width at 0. A fifth item is ignored, and an item that
    // is no number is 0.
    const AreaCase areas[] = {
        {" 1 , 2 , 3 , 4 ", 1, 2, 3, 4}, {"5", 0, 0, 0, 5}, {"1,2", 1, 0, 0, 2},
        {"", 0, 0, 0, 0},                {"1,2,3,4,5", 1, 2, 3, 4}, {"a,2.5e1,,", 0, 25, 0, 0},
    };
    for (const AreaCase& c : areas) {
        const Gdiplus::RectF area = pf::ParseAreaSpec(c.text);
        EXPECT_EQ(area.X, c.x) << c.text;
        EXPECT_EQ(area.Y, c.y) << c.text;
        EXPECT_EQ(area.Width, c.width) << c.text;
        EXPECT_EQ(area.Height, c.height) << c.text;
    }

    struct ListCase {
        const char* text;
        std::vector<float> values;
    };
    // An empty item between commas counts as 0, but a trailing comma adds nothing. The empty text
    // has no values while a single blank has one, 0. CR LF acts as one separator, so no 0 appears
    // between its neighbours.
    const std::vector<ListCase> lists = {
        {"1,,2", {1, 0, 2}}, {"", {}}, {"0.5, 2e1", {0.5f, 20}}, {"a", {0}}, {" ", {0}},
        {"1,2,", {1, 2}},    {"1\r\n2", {1, 2}},
    };
    for (const ListCase& c : lists)
        EXPECT_EQ(pf::ParseFloatList(c.text), c.values) << c.text;
}

// The items as the Pen, Font and StringFormat components read them from
// inputs of their own: whole, not cut at commas nor trimmed.
TEST(StringParsers, ItemsOfTheirOwn)
{
    struct Case {
        int (*parse)(const CString&);
        const char* item;
        int value;
    };
    // With no trimming " dash" is 0, though the same item inside a pen text gives 1. Dash styles
    // need the whole item to match, whereas style, flag and alignment words are found within a
    // longer one: "Strikeout, bold" is 8 + 1 = 9. An alignment number passes unchecked, so 5 stays
    // 5.
    const Case cases[] = {
        {&pf::ParseDashStyleItem, "dash", 1},          {&pf::ParseDashStyleItem, "DashDotDot", 4},
        {&pf::ParseDashStyleItem, "2", 2},             {&pf::ParseDashStyleItem, " dash", 0},
        {&pf::ParseDashStyleItem, "dash,dot", 0},      {&pf::ParseDashStyleItem, "", 0},
        {&pf::ParseFontStyleItem, "bold italic", 3},   {&pf::ParseFontStyleItem, "Strikeout, bold", 9},
        {&pf::ParseFontStyleItem, "5", 5},             {&pf::ParseFontStyleItem, "", 0},
        {&pf::ParseFormatFlagsItem, "nowrap", 4096},   {&pf::ParseFormatFlagsItem, "RightToLeft,Vertical", 3},
        {&pf::ParseAlignmentItem, "centre", 1},        {&pf::ParseAlignmentItem, "far right", 2},
        {&pf::ParseAlignmentItem, "5", 5},             {&pf::ParseAlignmentItem, "left", 0},
        {&pf::ParseLineAlignmentItem, "bottom", 2},    {&pf::ParseLineAlignmentItem, "Down", 2},
        {&pf::ParseLineAlignmentItem, "top", 0},       {&pf::ParseLineAlignmentItem, "center", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.parse(c.item), c.value) << '"' << c.item << '"';
}

// The whole text must be one of the accepted words, in any letter case. Prefixes, surrounding
// blanks and the digit 1 do not count as true.
TEST(StringParsers, Booleans)
{
    struct Case {
        const char* text;
        bool value;
    };
    const Case cases[] = {
        {"yes", true}, {"On", true},      {"TRUE", true},  {"t", true},   {"Y", true},
        {"1", false},  {"true ", false},  {" yes", false}, {"", false},   {"no", false},
        {"off", false}, {"truth", false}, {"ONE", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pf::ParseBooleanText(c.text), c.value) << '"' << c.text << '"';
}

TEST(StringParsers, MidiTexts)
{
    struct Case {
        int status, channel, data1, data2;
        const char* text; // null: no text
    };
    // In the last row 70000 wraps to 70000 - 65536 = 4464, the status wraps back to 144, and -1
    // stays negative because the values are signed. The pitch bend text shows data2 alone.
    const Case cases[] = {
        {128, 2, 60, 0, "NOTEOFF note=60 vel=0 ch=2"},
        {144, 1, 60, 100, "NOTEON note=60 vel=100 ch=1"},
        {176, 16, 7, 127, "CC data1=7 data2=127 ch=16"},
        {208, 3, 90, 0, "ATOUCH data1=90 data2=0 ch=3"},
        {224, 1, 0, 8192, "PBEND bend=8192 ch=1"},
        {160, 1, 60, 100, nullptr},
        // The numbers travel as 16-bit values.
        {144 + 65536, 1, 70000, -1, "NOTEON note=4464 vel=-1 ch=1"},
    };
    for (const Case& c : cases) {
        // A known starting text shows that a status without a text returns false and leaves the
        // output argument untouched.
        CString text = "before";
        EXPECT_EQ(pf::MidiEventText(c.status, c.channel, c.data1, c.data2, text), c.text != nullptr);
        EXPECT_EQ(text, c.text ? c.text : "before");
    }
}

TEST(StringParsers, FuzzEntryHoldsOnMutatedTexts)
{
    // The last seed holds zero bytes, so its length is given; built from the literal alone it
    // would end at the first of them.
    const std::vector<std::string> seeds = {
        "TBLUE, 0.5, dash", "(128:255:0:0)", "Verdana, 1.2, bold italic", "0, center, bottom",
        " 1 , 2 , 3 , 4 ",  "1,,2\r\n3",     std::string("\x90\x00\x01\x00\x3c\x00\x64\x00", 8),
    };
    // A fixed seed repeats the same 7 * 200 = 1400 texts on each run, so a failure can be
    // reproduced.
    std::mt19937 random(27);
    for (const std::string& seed : seeds) {
        for (int round = 0; round < 200; ++round) {
            std::string text = seed;
            const int changes = 1 + int(random() % 4);
            // An erase can empty the text, and the next position would then be taken modulo 0; the
            // loop stops before that.
            for (int i = 0; i < changes && !text.empty(); ++i) {
                const size_t at = random() % text.size();
                switch (random() % 3) {
                case 0:
                    text[at] = char(random());
                    break;
                case 1:
                    text.erase(at, 1 + random() % 3);
                    break;
                default:
                    // The index stays below 7, the number of characters in the literal, so its
                    // terminating zero is not picked.
                    text.insert(at, 1, ",:()\r\n "[random() % 7]);
                    break;
                }
            }
            ASSERT_TRUE(pf_fuzz::FuzzStringParsers(reinterpret_cast<const uint8_t*>(text.data()),
                                                   text.size()))
                << text;
        }
    }
}

} // namespace
