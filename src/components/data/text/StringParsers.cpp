/*
 * Reads short keyword texts into areas, colours, pens, fonts, string formats, booleans and float
 * lists, and writes MIDI messages as text. The pen, font and string format parsers cut their text
 * at commas and hand items by position to the item parsers, so an item reads the same in a list as
 * on its own. The item parsers match upper-cased copies against constant tables, by whole text or
 * by contained word. No state is kept between calls, and an item that is absent leaves the default
 * already in the result.
 */
#include "components/data/text/StringParsers.h"

#include <algorithm>
#include <cstdint>

#include "components/shared/CommaList.h"
#include "platform/mfc/Numbers.h"

namespace {

using Gdiplus::ARGB;

constexpr ARGB kOpaqueWhite = 0xFFFFFFFF;

// The channels must already lie in 0 to 255: nothing is masked, so a larger value would spill into
// the channel above it. The casts come before the shifts so that an alpha of 255 is not shifted
// into the sign bit of an int. Argb(128, 255, 0, 0) gives 0x80FF0000.
constexpr ARGB Argb(int a, int r, int g, int b)
{
    return (ARGB(a) << 24) | (ARGB(r) << 16) | (ARGB(g) << 8) | ARGB(b);
}

struct ColourWord {
    const char* word;
    ARGB colour;
};

// clang-format off
constexpr ColourWord kColourWords[] = {
    {"BLACK",   Argb(255,   0,   0,   0)},
    {"TBLACK",  Argb(128,   0,   0,   0)},
    {"WHITE",   Argb(255, 255, 255, 255)},
    {"TWHITE",  Argb(128, 255, 255, 255)},
    {"RED",     Argb(255, 255,   0,   0)},
    {"TRED",    Argb(128, 255,   0,   0)},
    {"GREEN",   Argb(255,   0, 255,   0)},
    {"TGREEN",  Argb(128,   0, 255,   0)},
    {"BLUE",    Argb(255,   0,   0, 255)},
    {"TBLUE",   Argb(128,   0,   0, 255)},
    {"YELLOW",  Argb(255, 255, 255,   0)},
    {"TYELLOW", Argb(128, 255, 255,   0)},
    {"GREY",    Argb(255, 128, 128, 128)},
    {"TGREY",   Argb(128, 128, 128, 128)},
};

// A word that stands for a number; the first match in table order wins.
struct NumberWord {
    const char* word;
    int value;
};

// Dash styles: the whole item, upper-cased.
constexpr NumberWord kDashWords[] = {
    {"1", 1}, {"DASH", 1},
    {"2", 2}, {"DOT", 2},
    {"3", 3}, {"DASHDOT", 3},
    {"4", 4}, {"DASHDOTDOT", 4},
};

// The texts that are true, upper-cased.
constexpr const char* kTrueWords[] = {"TRUE", "YES", "T", "Y", "ON"};

// Words found anywhere in an upper-cased item; every match adds its value.
constexpr NumberWord kFontStyleWords[] = {
    {"BOLD", 1}, {"ITALIC", 2}, {"UNDERLINE", 4}, {"STRIKE", 8},
};
constexpr NumberWord kFormatFlagWords[] = {
    {"RIGHTTO", 1}, {"VERT", 2}, {"NOWRAP", 4096},
};

// Words found anywhere in an upper-cased item; the first match decides.
constexpr NumberWord kAlignmentWords[] = {
    {"CENT", 1}, {"RIGHT", 2}, {"FAR", 2},
};
constexpr NumberWord kLineAlignmentWords[] = {
    {"CENT", 1}, {"BOTT", 2}, {"DOWN", 2}, {"FAR", 2},
};
// clang-format on

CStringArray Split(const CString& text, const char* separator)
{
    CStringArray items;
    SplitCommaList(text, items, separator);
    return items;
}

// Taken by value, so the caller's text keeps its case.
CString Upper(CString text)
{
    text.MakeUpper();
    return text;
}

int ReadInt(const CString& text)
{
    return pf::AtoiSaturating(text);
}

float ReadFloat(const CString& text)
{
    return float(pf::AtofC(text));
}

// The part before the first comma, which is cut off the text with it; an
// empty field when there is none.
CString TakeField(CString& text)
{
    const int comma = text.Find(',');
    if (comma < 0)
        return CString();
    CString field = text.Left(comma);
    text = text.Mid(comma + 1);
    return field;
}

// A word counts once however often it occurs, and its place in the text does not matter: "ITALIC
// BOLD" gives 2 + 1 = 3. The values in the tables summed here are separate bits, so the sum is
// also their combination as flags.
template <size_t N>
int SumOfWordsIn(const CString& upper, const NumberWord (&words)[N])
{
    int sum = 0;
    for (const NumberWord& word : words)
        if (upper.Find(word.word) >= 0)
            sum += word.value;
    return sum;
}

// The order of the table decides, not the order in the text: "RIGHT CENTER" gives 1, because CENT
// is tried before RIGHT.
template <size_t N>
int FirstWordIn(const CString& upper, const NumberWord (&words)[N])
{
    for (const NumberWord& word : words)
        if (upper.Find(word.word) >= 0)
            return word.value;
    return 0;
}

// The item as a number; when that reads 0, the value of its words.
template <class WordRule>
int NumberOrWords(const CString& item, WordRule words)
{
    // A number other than 0 wins and the words are then not looked at. The text "0" also goes on
    // to the words, but contains none of them and so still ends as 0.
    const int number = ReadInt(item);
    return number != 0 ? number : words(Upper(item));
}

ARGB BracketColour(CString inner)
{
    inner.TrimLeft('(');
    inner.TrimRight(')');
    if (inner.IsEmpty())
        return kOpaqueWhite;
    const CStringArray channels = Split(inner, ":");
    // Exactly four channels are needed; alpha cannot be left out, so "(255:0:0)" gives opaque
    // white and not red.
    if (channels.size() != 4)
        return kOpaqueWhite;
    // Limiting each channel here keeps the precondition of Argb: "(128:300:-5:0)" becomes 128,
    // 255, 0, 0 and so 0x80FF0000.
    int value[4];
    for (size_t i = 0; i < 4; ++i)
        value[i] = std::clamp(ReadInt(channels[i]), 0, 255);
    return Argb(value[0], value[1], value[2], value[3]);
}

} // namespace

namespace pf {

Gdiplus::RectF ParseAreaSpec(CString text)
{
    text.Trim();
    // Each call shortens the text, so the fields are read in separate statements; as arguments of
    // one call their order would not be fixed. With "1,2" x takes "1", y and width find no comma
    // and read 0, and the remaining "2" becomes the height.
    const float x = ReadFloat(TakeField(text));
    const float y = ReadFloat(TakeField(text));
    const float width = ReadFloat(TakeField(text));
    return Gdiplus::RectF(x, y, width, ReadFloat(text));
}

Gdiplus::ARGB ParseColourSpec(CString text)
{
    text.MakeUpper();
    // An opening bracket settles the form: a bracketed text that fails is not tried as a word.
    // Nothing is trimmed here, so a blank before the bracket or around a word leads to opaque
    // white.
    if (!text.IsEmpty() && text[0] == '(')
        return BracketColour(text);
    for (const ColourWord& word : kColourWords)
        if (text == word.word)
            return word.colour;
    return kOpaqueWhite;
}

PenSpec ParsePenSpec(const CString& text, float scale)
{
    PenSpec spec;
    // The default width, 2 for a scale of 10. A second item replaces it even when that item reads
    // 0.
    spec.width = 0.2f * scale;
    // An empty text gives no items at all, which keeps hasColour false. That is how a pen without
    // a colour differs from one whose colour was not recognised and became opaque white.
    const CStringArray items = text.IsEmpty() ? CStringArray() : Split(text, ",");
    if (items.size() >= 1) {
        spec.hasColour = true;
        spec.colour = ParseColourSpec(items[0]);
    }
    if (items.size() >= 2)
        spec.width = ReadFloat(items[1]) * scale;
    if (items.size() >= 3)
        spec.dashStyle = ParseDashStyleItem(items[2]);
    return spec;
}

FontSpec ParseFontSpec(const CString& text)
{
    FontSpec spec;
    const CStringArray items = text.IsEmpty() ? CStringArray() : Split(text, ",");
    // Face and size are taken only together, so a face alone changes nothing. The size stays in
    // grid squares; unlike the pen width it is not scaled here.
    if (items.size() >= 2) {
        spec.face = items[0];
        spec.size = ReadFloat(items[1]);
    }
    if (items.size() >= 3)
        spec.style = ParseFontStyleItem(items[2]);
    return spec;
}

StringFormatSpec ParseStringFormatSpec(const CString& text)
{
    StringFormatSpec spec;
    const CStringArray items = text.IsEmpty() ? CStringArray() : Split(text, ",");
    // The place decides the meaning, so an alignment needs a flags item before it: "0,CENT" gives
    // flags 0 and alignment 1.
    if (items.size() >= 1)
        spec.flags = ParseFormatFlagsItem(items[0]);
    if (items.size() >= 2)
        spec.alignment = ParseAlignmentItem(items[1]);
    if (items.size() >= 3)
        spec.lineAlignment = ParseLineAlignmentItem(items[2]);
    return spec;
}

int ParseDashStyleItem(const CString& item)
{
    // The whole item is compared because the words contain one another; a search inside "DASHDOT"
    // would already stop at DASH. The digits are table entries too, so "5" gives 0, whereas the
    // other item parsers pass any number through.
    const CString dash = Upper(item);
    for (const NumberWord& word : kDashWords)
        if (dash == word.word)
            return word.value;
    return 0;
}

int ParseFontStyleItem(const CString& item)
{
    return NumberOrWords(item, [](const CString& upper) { return SumOfWordsIn(upper, kFontStyleWords); });
}

int ParseFormatFlagsItem(const CString& item)
{
    return NumberOrWords(item, [](const CString& upper) { return SumOfWordsIn(upper, kFormatFlagWords); });
}

int ParseAlignmentItem(const CString& item)
{
    return NumberOrWords(item, [](const CString& upper) { return FirstWordIn(upper, kAlignmentWords); });
}

int ParseLineAlignmentItem(const CString& item)
{
    return NumberOrWords(item, [](const CString& upper) { return FirstWordIn(upper, kLineAlignmentWords); });
}

bool ParseBooleanText(CString text)
{
    text.MakeUpper();
    for (const char* word : kTrueWords)
        if (text == word)
            return true;
    return false;
}

std::vector<float> ParseFloatList(const CString& text)
{
    std::vector<float> values;
    if (text.IsEmpty())
        return values;
    for (const CString& item : Split(text, ","))
        values.push_back(ReadFloat(item));
    return values;
}

bool MidiEventText(int status, int channel, int data1, int data2, CString& text)
{
    // Only the low 16 bits count, read as signed: a status of 65680 (65536 + 144) is taken as
    // note-on.
    const int16_t s = int16_t(status), c = int16_t(channel);
    const int16_t d1 = int16_t(data1), d2 = int16_t(data2);
    // The status must arrive without channel bits, since the match is exact: 145 is not taken as a
    // note-on for another channel but answers false.
    switch (s) {
    case 128:
        text.Format("NOTEOFF note=%d vel=%d ch=%d", d1, d2, c);
        return true;
    case 144:
        text.Format("NOTEON note=%d vel=%d ch=%d", d1, d2, c);
        return true;
    case 176:
        text.Format("CC data1=%d data2=%d ch=%d", d1, d2, c);
        return true;
    case 208:
        text.Format("ATOUCH data1=%d data2=%d ch=%d", d1, d2, c);
        return true;
    case 224:
        text.Format("PBEND bend=%d ch=%d", d2, c);
        return true;
    default:
        return false;
    }
}

} // namespace pf
