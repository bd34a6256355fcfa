// The string function components: byte positions and lengths, the
// case-insensitive search over ASCII letters, character codes as unsigned
// bytes, string arrays built, joined, sorted and indexed, and triggers
// passed on once per stamp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/data/DataTestSupport.h"
#include "components/data/files/TextFiles.h"
#include "components/data/text/StringFunctions.h"
#include "components/data/values/StringValue.h"
#include "support/TextShapes.h"

namespace pf_data_test {
namespace {

class StringFunctions : public DataTest {
protected:
    // A text source linked to an input of a component.
    ValueSource* TextInto(CInstBase* inst, int input, const char* text)
    {
        ValueSource* source = NewSource(String);
        source->m_string = text;
        Wire(source, 0, inst, input);
        return source;
    }
    ValueSource* IntInto(CInstBase* inst, int input, int value)
    {
        ValueSource* source = NewSource(Int);
        source->m_int = value;
        Wire(source, 0, inst, input);
        return source;
    }
    ValueSource* BoolInto(CInstBase* inst, int input, bool value)
    {
        ValueSource* source = NewSource(Boolean);
        source->m_bool = value;
        Wire(source, 0, inst, input);
        return source;
    }
    // A String to String Array component over a text: its array holds one
    // string per byte.
    CInstStringToStringArray* CharactersOf(const char* text)
    {
        auto* characters = Add<CInstStringToStringArray>(438);
        TextInto(characters, 0, text);
        return characters;
    }
    static std::vector<std::string> Texts(const CStringArray* strings)
    {
        std::vector<std::string> texts;
        if (strings)
            for (const CString& s : *strings)
                texts.push_back(s.std());
        return texts;
    }
};

TEST_F(StringFunctions, ReplaceOverwritesWithoutGrowing)
{
    struct Case {
        int pos;
        const char* with;
        const char* expected;
    };
    const Case cases[] = {
        {1, "XY", "hXYlo"},
        {4, "XYZ", "hellX"},
        {5, "XY", "hello"},
        {-1, "XY", "hello"},
        {0, "", "hello"},
        {0, "ABCDEFG", "ABCDE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos << " " << c.with);
        auto* replace = Add<CInstStringReplace>(437);
        TextInto(replace, 0, "hello");
        IntInto(replace, 1, c.pos);
        TextInto(replace, 2, c.with);
        EXPECT_EQ(replace->R2L_GetString(1, 0, 0).std(), c.expected);
    }
}

TEST_F(StringFunctions, SplitAtAPosition)
{
    struct Case {
        int pos;
        const char* left;
        const char* right;
    };
    const Case cases[]
        = {{2, "he", "llo"}, {0, "", "hello"}, {9, "hello", ""}, {-3, "", "hello"}, {5, "hello", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        auto* split = Add<CInstStringSplit>(436);
        TextInto(split, 0, "hello");
        IntInto(split, 1, c.pos);
        EXPECT_EQ(split->R2L_GetString(1, 0, 0).std(), c.left);
        EXPECT_EQ(split->R2L_GetString(1, 1, 0).std(), c.right);
    }
}

TEST_F(StringFunctions, FindForwardReverseAndCase)
{
    struct Case {
        const char* text;
        const char* find;
        bool caseSensitive;
        bool reverse;
        int expected;
    };
    const Case cases[] = {
        {"Hello World", "o", false, false, 4},
        {"Hello World", "o", false, true, 7},
        {"Hello World", "WORLD", false, false, 6},
        {"Hello World", "WORLD", true, false, -1},
        {"Hello World", "lox", false, true, -1},
        {"Hello World", "", false, false, -1},
        {"Hello World", "", true, true, -1},
        // Bytes of UTF-8 text are not letters: "\xC3\x89" (capital E acute)
        // is not found in "\xC3\xA9" (small e acute) when case is off.
        {"\xC3\xA9", "\xC3\x89", false, false, -1},
        {"abab", "AB", false, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " / " << c.find << " " << c.caseSensitive << c.reverse);
        auto* find = Add<CInstStringFind>(435);
        TextInto(find, 0, c.text);
        TextInto(find, 1, c.find);
        BoolInto(find, 2, c.caseSensitive);
        BoolInto(find, 3, c.reverse);
        EXPECT_EQ(find->R2L_GetInt(1, 0), c.expected);
    }
    // Without Case and Rev linked the search is forward and ignores case.
    auto* find = Add<CInstStringFind>(435);
    TextInto(find, 0, "Hello World");
    TextInto(find, 1, "O");
    EXPECT_EQ(find->R2L_GetInt(1, 0), 4);
}

TEST_F(StringFunctions, ExtractCountsBytes)
{
    struct Case {
        int pos, count;
        const char* expected;
    };
    const Case cases[] = {{1, 10, "ello"}, {-1, 2, ""}, {1, 2, "el"}, {5, 1, ""}, {0, 0, ""}, {2, -4, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos << ", " << c.count);
        auto* extract = Add<CInstStringExtract>(433);
        TextInto(extract, 0, "hello");
        IntInto(extract, 1, c.pos);
        IntInto(extract, 2, c.count);
        EXPECT_EQ(extract->R2L_GetString(1, 0, 0).std(), c.expected);
    }
}

TEST_F(StringFunctions, AddLengthAndCharacterCodes)
{
    auto* add = Add<CInstStringAdd>(128);
    ValueSource* first = TextInto(add, 0, "ab");
    TextInto(add, 1, "c\xC3\xA9");
    EXPECT_EQ(add->R2L_GetString(7, 0, 0).std(),
        "ab"
        "c\xC3\xA9");
    EXPECT_EQ(first->m_pullStamps.back(), 7);

    auto* length = Add<CInstStringLength>(434);
    TextInto(length, 0, "c\xC3\xA9");
    EXPECT_EQ(length->R2L_GetInt(1, 0), 3);

    struct Code {
        const char* text;
        int code;
    };
    for (const Code& c : {Code{"\xE9"
                               "a",
                              233},
             Code{"", 0}, Code{"A", 65}}) {
        auto* toAscii = Add<CInstStringToAscii>(432);
        TextInto(toAscii, 0, c.text);
        EXPECT_EQ(toAscii->R2L_GetInt(1, 0), c.code) << c.text;
    }
    struct Char {
        int code;
        std::string text;
    };
    for (const Char& c : {Char{321, "A"}, Char{0, ""}, Char{233, "\xE9"}, Char{256, std::string(1, '\0')}}) {
        auto* toString = Add<CInstAsciiToString>(431);
        IntInto(toString, 0, c.code);
        EXPECT_EQ(toString->R2L_GetString(1, 0, 0).std(), c.text) << c.code;
    }
}

// A long text handed from one String Add to several and joined again comes
// out whole to the component that reads the join, each copy in its place,
// however far the joined text grows.
TEST_F(StringFunctions, ALongTextFannedOutAndJoinedComesOutWhole)
{
    struct Case {
        int length;
        int ways;
    };
    const Case cases[] = {{300000, 2}, {100000, 4}, {70000, 5}, {1 << 20, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " characters " + std::to_string(c.ways) + " ways");
        std::string text(size_t(c.length), ' ');
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = char('a' + i % 26);
        auto* source = Add<CInstString>(88);
        source->SetValue(CString(text));
        TriggerProbe* reader = NewProbe(String);
        Link(FanOutAndJoinText(source, c.ways), 0, reader, 0);
        std::string expected;
        for (int way = 0; way < c.ways; ++way)
            expected += text;
        const std::string got = reader->m_inputs[0]->GetString(reader->NextCallId(), 0).std();
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected) << "the copies differ from the text";
    }
}

TEST_F(StringFunctions, StringToArrayAndBack)
{
    CInstStringToStringArray* characters = CharactersOf("abc");
    EXPECT_EQ(Texts(characters->R2L_GetStringArray(1, 0)), (std::vector<std::string>{"a", "b", "c"}));
    auto* join = Add<CInstStringArrayToString>(441);
    EXPECT_EQ(join->R2L_GetString(2, 0, 0).std(), ""); // no array
    Wire(characters, 0, join, 0);
    EXPECT_EQ(join->R2L_GetString(3, 0, 0).std(), "abc");
    EXPECT_TRUE(Texts(CharactersOf("")->R2L_GetStringArray(4, 0)).empty());
}

TEST_F(StringFunctions, SortComparesUnsignedBytes)
{
    auto* sort = Add<CInstSortStringArray>(277);
    TriggerProbe* sorted = NewProbe(StringArray);
    Wire(sort, 0, sorted, 0);
    sort->L2R_TriggerId(5, 0); // no array: nothing happens
    EXPECT_TRUE(sorted->m_triggers.empty());

    Wire(CharactersOf("bBa\xC9"), 0, sort, 0);
    sort->L2R_TriggerId(5, 0);
    EXPECT_EQ(Texts(sort->R2L_GetStringArray(6, 0)), (std::vector<std::string>{"B", "a", "b", "\xC9"}));
    ASSERT_EQ(sorted->m_triggers.size(), 1u);
    EXPECT_NE(sorted->m_triggers[0].stamp, 5); // a stamp of its own
    EXPECT_EQ(sort->R2L_GetString(6, 0, 0).std(), "B\r\na\r\nb\r\n\xC9\r\n");
    EXPECT_EQ(sort->R2L_GetString(6, 1, 0).std(), "");
}

TEST_F(StringFunctions, GetAtOutOfRangeIsEmptyAndStillFires)
{
    auto* getAt = Add<CInstStringArrayGetAt>(273);
    Wire(CharactersOf("abc"), 0, getAt, 0);
    ValueSource* index = IntInto(getAt, 1, 1);
    TriggerProbe* result = NewProbe(String);
    TriggerProbe* done = NewProbe(Trigger);
    Wire(getAt, 0, result, 0);
    Wire(getAt, 1, done, 0);

    getAt->L2R_TriggerId(9, 0); // only Get acts
    EXPECT_TRUE(result->m_triggers.empty());
    getAt->L2R_TriggerId(9, 2);
    EXPECT_EQ(getAt->R2L_GetString(1, 0, 0).std(), "b");

    for (int outside : {3, -1}) {
        index->m_int = outside;
        getAt->L2R_TriggerId(9, 2);
        EXPECT_EQ(getAt->R2L_GetString(1, 0, 0).std(), "") << outside;
    }
    ASSERT_EQ(result->m_triggers.size(), 3u);
    ASSERT_EQ(done->m_triggers.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(result->m_triggers[i].stamp, 9);
        EXPECT_NE(result->m_triggers[i].stamp, done->m_triggers[i].stamp);
    }
}

TEST_F(StringFunctions, GetAtResultStoredFromVersion94)
{
    // Version 94 reads the kept result; after load it stays.
    const Bytes kept = Bytes().Str("kept");
    auto* read = LoadRecord<CInstStringArrayGetAt>(273, kept, 94);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_result.std(), "kept");
    Wire(CharactersOf("xyz"), 0, read, 0);
    read->OnAfterLoad();
    EXPECT_EQ(read->m_result.std(), "kept");
    EXPECT_EQ(SavedEntry(read), EntryOf(273, kept).Data());
    ExpectEveryCutRefused(273, kept, 94);

    // Version 93 kept nothing: the result is computed once after load,
    // without triggers.
    auto* old = LoadRecord<CInstStringArrayGetAt>(273, Bytes(), 93);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->m_result.std(), "");
    Wire(CharactersOf("xyz"), 0, old, 0);
    IntInto(old, 1, 2);
    TriggerProbe* done = NewProbe(Trigger);
    Wire(old, 1, done, 0);
    old->OnAfterLoad();
    EXPECT_EQ(old->m_result.std(), "z");
    EXPECT_TRUE(done->m_triggers.empty());
    EXPECT_EQ(SavedEntry(old), EntryOf(273, Bytes().Str("z")).Data());
}

TEST_F(StringFunctions, TriggersPassOncePerStamp)
{
    const short passing[] = {128, 431, 432, 433, 434, 435, 436, 437, 438, 441};
    for (short typeId : passing) {
        SCOPED_TRACE(typeId);
        CInstBase* inst = Add<CInstBase>(typeId);
        std::vector<TriggerProbe*> probes;
        for (int output = 0; output < inst->GetOutputCount(); ++output) {
            probes.push_back(NewProbe(Trigger));
            Wire(inst, output, probes.back(), 0);
        }
        inst->L2R_TriggerId(5, 0);
        inst->L2R_TriggerId(5, short(inst->GetInputCount() - 1)); // the same stamp by another link
        inst->L2R_TriggerId(6, 0);
        for (TriggerProbe* probe : probes)
            EXPECT_EQ(probe->Stamps(), (std::vector<int>{5, 6}));
    }
}

// ----- Long texts through chains of String functions ----------------------

// A file of lines cut at `bytes` as Text Load reads it: every line ends
// in "\r\n".
std::string LoadedWords(long bytes)
{
    return pf::data::LinesWithCrLf(pf_test::WordLines(bytes));
}

class LongTexts : public StringFunctions {
protected:
    // Two readers of `text`, each on a link of its own, read with one stamp
    // one after the other.
    std::pair<std::string, std::string> ReadTwice(pf_test::TextPort text)
    {
        TriggerProbe* first = NewProbe(String);
        TriggerProbe* second = NewProbe(String);
        Link(text.inst, text.output, first, 0);
        Link(text.inst, text.output, second, 0);
        const int stamp = first->NextCallId();
        std::string a = first->m_inputs[0]->GetString(stamp, 0).std();
        std::string b = second->m_inputs[0]->GetString(stamp, 0).std();
        return {a, b};
    }
};

// Edits that keep a text near its length (a line inserted after the first
// line end, the first word overwritten) pass whole however many there are
// in a row and however long the text, read alike by both readers, and
// nothing is told: a text is cut only where it grows by meeting itself,
// and reading a text again is free.
TEST_F(LongTexts, EditsPassWholeHoweverManyInARow)
{
    constexpr long MB = 1000000;
    const struct {
        long bytes; // the file's
        bool insert;
        int edits;
    } rows[] = {
        // One edit more than those at which a budget that counted texts
        // read again cut these files to 65,536 characters.
        {1 * MB, true, 17}, {3 * MB, true, 25}, {5 * MB, true, 5}, {10 * MB, true, 4}, {20 * MB, true, 2},
        {3 * MB, false, 31}, {5 * MB, false, 9}, {20 * MB, false, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.bytes / MB) + " MB, " + std::to_string(row.edits) +
                     (row.insert ? " lines inserted" : " words replaced"));
        pf::MessageService::Instance().ClearRecord();
        const std::string loaded = LoadedWords(row.bytes);
        pf_test::TextShapeWriter w(*m_top);
        const pf_test::TextPort source = w.String(loaded);
        const pf_test::TextPort edited =
            row.insert ? w.InsertLines(source, row.edits) : w.ReplaceWords(source, row.edits);
        ASSERT_TRUE(w.Complete());
        const std::string expected = row.insert ? pf_test::InsertedLines(loaded, row.edits) : pf_test::ReplacedWords(loaded, row.edits);
        const auto [first, second] = ReadTwice(edited);
        EXPECT_EQ(first.size(), expected.size());
        EXPECT_TRUE(first == expected);
        EXPECT_TRUE(second == expected);
        EXPECT_EQ(Messages().size(), 0u) << ::testing::PrintToString(Messages());
    }
}

// A text passed on unchanged through a hundred String Adds, each fed on one
// input, is held once: what both readers get is one buffer, the source's.
TEST_F(LongTexts, ATextPassedOnIsHeldOnce)
{
    const std::string loaded = LoadedWords(1000000);
    pf_test::TextShapeWriter w(*m_top);
    const pf_test::TextPort source = w.String(loaded);
    TriggerProbe* first = NewProbe(String);
    TriggerProbe* second = NewProbe(String);
    const pf_test::TextPort last = w.PassOn(source, 100);
    Link(last.inst, 0, first, 0);
    Link(last.inst, 0, second, 0);
    const int stamp = first->NextCallId();
    const CString a = first->m_inputs[0]->GetString(stamp, 0);
    const CString b = second->m_inputs[0]->GetString(stamp, 0);
    EXPECT_TRUE(a.std() == loaded);
    EXPECT_TRUE(a.SharesWith(b));
    // Still a value: a change made through one copy shows in no other.
    CString changed = a;
    changed.SetAt(0, 'W');
    EXPECT_EQ(a.GetAt(0), 'w');
    EXPECT_EQ(b.GetAt(0), 'w');
    EXPECT_FALSE(changed.SharesWith(a));
}

// A String Add fed by its own output goes round the loop until its link's
// count or the bound stops it, and every reader of the stamp reads the one
// text the loop gave, which the notice of a cut names. With the loop on
// the first input the rounds pull the text only as they return.
TEST_F(LongTexts, ALoopGivesEveryReaderOfTheStampOneText)
{
    const struct {
        const char* text;
        long bytes; // a file's, instead of the text
        bool loopFirst;
        bool told;
        long length; // what is read, where the link's count alone ends the loop
    } rows[] = {
        // The Add and 1,101 rounds: as the program read it before texts
        // were bounded.
        {"ab", 0, false, false, 2204},
        {"ab", 0, true, false, 2204},
        {nullptr, 5000000, false, true, -1},
        {nullptr, 5000000, true, true, -1},
        {nullptr, 20000000, true, true, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.bytes) + (row.loopFirst ? " into the first input" : " into the second"));
        pf::MessageService::Instance().ClearRecord();
        // An engine of its own, which tells its cuts once.
        DataSynth synth;
        CInstCustom* module = NewModule(synth.m_pRootModule, 10, 10);
        const std::string text = row.text ? std::string(row.text) : LoadedWords(row.bytes);
        pf_test::TextShapeWriter w(*module);
        const pf_test::TextPort loop = w.FedByItself(w.String(text), row.loopFirst);
        ASSERT_TRUE(w.Complete());
        TriggerProbe* first = NewProbe(String, module);
        TriggerProbe* second = NewProbe(String, module);
        Link(loop.inst, 0, first, 0);
        Link(loop.inst, 0, second, 0);
        const int stamp = first->NextCallId();
        const CString a = first->m_inputs[0]->GetString(stamp, 0);
        const CString b = second->m_inputs[0]->GetString(stamp, 0);
        // What went in comes out whole, at its head, and the loop is
        // bounded by it or by the bound.
        EXPECT_EQ(a.std().compare(0, text.size(), text), 0);
        EXPECT_GT(size_t(a.GetLength()), row.told ? text.size() - 1 : text.size());
        EXPECT_LE(size_t(a.GetLength()), std::max(text.size(), size_t(16) << 20));
        if (row.length >= 0) {
            EXPECT_EQ(a.GetLength(), row.length);
        }
        EXPECT_TRUE(a == b) << a.GetLength() << " " << b.GetLength();
        const std::vector<std::string> told = Messages();
        ASSERT_EQ(told.size(), row.told ? 1u : 0u) << ::testing::PrintToString(told);
        if (row.told) {
            EXPECT_NE(told[0].find("grew round a loop of its links: the loop was cut, and the text read from it has " +
                                   std::to_string(a.GetLength()) + " characters."),
                std::string::npos)
                << told[0];
        }
    }
}

// A text doubled by 200 String Adds, each fed on both inputs by the one
// before, is cut where it first passes the bound, and from then on each
// doubling is cut short: the one notice names the length the text was
// finally cut to, which is what its reader reads.
TEST_F(LongTexts, ATextDoubledWithoutEndIsToldItsFinalLength)
{
    pf_test::TextShapeWriter w(*m_top);
    const pf_test::TextPort doubled = w.Double(w.String("ab"), 200);
    ASSERT_TRUE(w.Complete());
    const auto [first, second] = ReadTwice(doubled);
    EXPECT_EQ(first.size(), size_t(64 << 10));
    EXPECT_TRUE(first == second);
    EXPECT_EQ(Messages(),
        std::vector<std::string>{"A text in an unnamed module grew to 33554432 characters where its links meet again "
                                 "and again: it was cut to its first 65536."});
}

} // namespace
} // namespace pf_data_test
