// The string function components: byte positions and lengths, the
// case-insensitive search over ASCII letters, character codes as unsigned
// bytes, string arrays built, joined, sorted and indexed, and triggers
// passed on once per stamp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/data/DataTestSupport.h"
#include "components/data/text/StringFunctions.h"
#include "components/data/values/StringValue.h"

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

} // namespace
} // namespace pf_data_test
