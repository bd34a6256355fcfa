/*
 * Pins down what CString returns and leaves behind for each group of operations, from extraction,
 * searching and editing to formatting, raw buffer access and the sharing of long texts between
 * copies. Many tests edit one string step by step, so an expectation there depends on the edits
 * before it. The sharing tests run one change on an unshared text and on a shared copy and compare
 * the outcomes, then repeat the idea across threads. The last test covers the conversion of stored
 * bytes to UTF-8 for display.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/mfc/String.h"

namespace {

TEST(StringTest, ExtractionClampsOutOfRangeArguments)
{
    const CString s("abcdef");
    struct Case {
        const char* what;
        CString got;
        const char* want;
    };
    // A negative start becomes 0 without shortening the count, so Mid(-2,3) is "abc" and not "a".
    // In the last case start plus count would overflow an int, so the count has to be limited by
    // what remains, 6 - 2 = 4.
    const Case cases[] = {
        {"Left(3)", s.Left(3), "abc"},
        {"Left(-1)", s.Left(-1), ""},
        {"Left(99)", s.Left(99), "abcdef"},
        {"Right(2)", s.Right(2), "ef"},
        {"Right(-5)", s.Right(-5), ""},
        {"Right(99)", s.Right(99), "abcdef"},
        {"Mid(2)", s.Mid(2), "cdef"},
        {"Mid(-3)", s.Mid(-3), "abcdef"},
        {"Mid(6)", s.Mid(6), ""},
        {"Mid(99)", s.Mid(99), ""},
        {"Mid(1,2)", s.Mid(1, 2), "bc"},
        {"Mid(4,99)", s.Mid(4, 99), "ef"},
        {"Mid(-2,3)", s.Mid(-2, 3), "abc"},
        {"Mid(2,-1)", s.Mid(2, -1), ""},
        {"Mid(10,2)", s.Mid(10, 2), ""},
        {"Mid(2,INT_MAX)", s.Mid(2, 0x7FFFFFFF), "cdef"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.got, c.want) << c.what;
}

TEST(StringTest, FindGivesMinusOneWhenAbsentOrOutOfRange)
{
    const CString s("a,b,,c");
    EXPECT_EQ(s.Find(','), 1);
    EXPECT_EQ(s.Find(',', 2), 3);
    EXPECT_EQ(s.Find(',', 5), -1);
    EXPECT_EQ(s.Find(',', 6), -1);
    // A negative start finds nothing here, whereas Mid treats one as 0.
    EXPECT_EQ(s.Find(',', -1), -1);
    EXPECT_EQ(s.Find(",,"), 3);
    // The pair begins at index 3; from 4 on only ",c" is left.
    EXPECT_EQ(s.Find(",,", 4), -1);
    EXPECT_EQ(s.Find("c", 99), -1);
    EXPECT_EQ(s.Find(""), 0);
    EXPECT_EQ(s.Find('x'), -1);
    EXPECT_EQ(s.ReverseFind(','), 4);
    EXPECT_EQ(s.ReverseFind('x'), -1);
    // The earliest position in the string wins, not the order of the set: 'b' at 2 comes before
    // 'c' at 5.
    EXPECT_EQ(s.FindOneOf("cb"), 2);
    EXPECT_EQ(s.FindOneOf("xyz"), -1);
    EXPECT_EQ(CString().Find('a'), -1);
}

TEST(StringTest, ReplaceAndRemoveCountWhatTheyChanged)
{
    CString s("aaa-aaa");
    // Matches are taken from the left and do not overlap: "aaa" gives one "aa", replaced by "b",
    // and a left-over 'a'.
    EXPECT_EQ(s.Replace("aa", "b"), 2);
    EXPECT_STREQ(s, "ba-ba");

    CString grow("x.y.z");
    EXPECT_EQ(grow.Replace(".", "..."), 2);
    EXPECT_STREQ(grow, "x...y...z");

    CString gone("a--b--");
    // A null replacement counts as empty text, so the matches are deleted.
    EXPECT_EQ(gone.Replace("--", nullptr), 2);
    EXPECT_STREQ(gone, "ab");

    CString same("abc");
    // An empty search text matches nowhere, and the string stays as it is.
    EXPECT_EQ(same.Replace("", "x"), 0);
    EXPECT_EQ(same.Replace("q", "x"), 0);
    EXPECT_STREQ(same, "abc");

    CString chars("a\\b\\c");
    EXPECT_EQ(chars.Replace('\\', '/'), 2);
    EXPECT_STREQ(chars, "a/b/c");
    EXPECT_EQ(chars.Remove('/'), 2);
    EXPECT_STREQ(chars, "abc");
}

TEST(StringTest, InsertAndDeleteClampTheirIndex)
{
    CString s("ace");
    // Insert and Delete return the new length. An index past the end appends and a negative one
    // inserts at the front.
    EXPECT_EQ(s.Insert(1, 'b'), 4);
    EXPECT_EQ(s.Insert(3, "d"), 5);
    EXPECT_EQ(s.Insert(99, "!"), 6);
    EXPECT_EQ(s.Insert(-4, ">"), 7);
    EXPECT_STREQ(s, ">abcde!");
    EXPECT_EQ(s.Delete(0), 6);
    // The string is "abcde!" by now; the count is cut to the two characters left from index 4,
    // which leaves "abcd".
    EXPECT_EQ(s.Delete(4, 99), 4);
    EXPECT_EQ(s.Delete(99, 1), 4);
    EXPECT_EQ(s.Delete(1, -1), 4);
    EXPECT_STREQ(s, "abcd");
}

TEST(StringTest, TrimFormsUseCLocaleWhiteSpaceOnly)
{
    // 0xA0 is no-break space in Windows-1252 and a UTF-8 continuation byte:
    // neither is white space for the program.
    CString s(" \t\r\n\v\fword\xA0 \n");
    s.Trim();
    EXPECT_STREQ(s, "word\xA0");

    CString left("xxhixx");
    // Trimming changes the string it is called on, so each form gets a fresh copy.
    EXPECT_STREQ(CString(left).TrimLeft('x'), "hixx");
    EXPECT_STREQ(CString(left).TrimRight('x'), "xxhi");
    EXPECT_STREQ(CString(left).Trim('x'), "hi");
    EXPECT_STREQ(CString("<[a]>").Trim("<>[]"), "a");
    EXPECT_STREQ(CString("   ").Trim(), "");
}

TEST(StringTest, TokenizeSkipsRunsOfDelimitersAndEnds)
{
    const CString s(",,one,two;;three,");
    std::vector<std::string> tokens;
    int pos = 0;
    // The loop ends on the position, not on an empty token: the call that finds no further token
    // sets pos to -1.
    for (CString t = s.Tokenize(",;", pos); pos != -1; t = s.Tokenize(",;", pos))
        tokens.push_back(t.GetString());
    EXPECT_EQ(tokens, (std::vector<std::string>{"one", "two", "three"}));

    // Without delimiters the rest is one token and the loop still ends.
    int start = 2;
    EXPECT_STREQ(CString("abcd").Tokenize("", start), "cd");
    // The position rests at the length after the last token; it takes one more call to turn it
    // into -1.
    EXPECT_EQ(start, 4);
    EXPECT_STREQ(CString("abcd").Tokenize("", start), "");
    EXPECT_EQ(start, -1);

    int negative = -3;
    EXPECT_STREQ(s.Tokenize(",", negative), "");
    EXPECT_EQ(negative, -1);

    int onlyDelims = 0;
    EXPECT_STREQ(CString(",,,").Tokenize(",", onlyDelims), "");
    EXPECT_EQ(onlyDelims, -1);
}

TEST(StringTest, SpanIncludingAndExcluding)
{
    EXPECT_STREQ(CString("123abc").SpanIncluding("0123456789"), "123");
    EXPECT_STREQ(CString("abc").SpanIncluding("0123456789"), "");
    EXPECT_STREQ(CString("key=value").SpanExcluding("=;"), "key");
    EXPECT_STREQ(CString("novalue").SpanExcluding("="), "novalue");
}

TEST(StringTest, CaseChangesTouchAsciiOnly)
{
    // The literal is split before the e because a hex escape takes every hex digit that follows,
    // and e is one.
    CString s("Gr\xC3\xB6\xC3\x9F" "e aZ\xE9");
    s.MakeUpper();
    EXPECT_STREQ(s, "GR\xC3\xB6\xC3\x9F" "E AZ\xE9");
    s.MakeLower();
    EXPECT_STREQ(s, "gr\xC3\xB6\xC3\x9F" "e az\xE9");
    EXPECT_STREQ(CString("abc").MakeReverse(), "cba");
}

TEST(StringTest, ComparisonIsByteWiseWithHighBytesAboveAscii)
{
    EXPECT_LT(CString("abc").Compare("abd"), 0);
    // Bytes compare as unsigned values: 0xE9 is 233, above 'z' at 122, though as a signed char it
    // would be negative.
    EXPECT_GT(CString("\xE9").Compare("z"), 0);
    EXPECT_EQ(CString("abc").Compare("abc"), 0);
    EXPECT_EQ(CString("HeLLo").CompareNoCase("hello"), 0);
    // These two bytes are one letter in two cases in Windows-1252, yet only ASCII letters are
    // folded.
    EXPECT_NE(CString("\xC9").CompareNoCase("\xE9"), 0);
    EXPECT_TRUE(CString("a") < CString("b"));
    EXPECT_TRUE(CString("z") < CString("\x80"));
    EXPECT_TRUE("abc" == CString("abc"));
    EXPECT_TRUE(CString("abc") != "abd");

    // Embedded zero bytes are part of the string.
    CString withZero("a\0b", 3);
    EXPECT_EQ(withZero.GetLength(), 3);
    // The difference lies behind the zero byte, so a comparison that stopped at a terminator would
    // call the two equal.
    EXPECT_FALSE(withZero == CString("a\0c", 3));

    std::set<CString> ordered{"b", "a", "\xE9", "B"};
    std::vector<CString> got(ordered.begin(), ordered.end());
    EXPECT_EQ(got, (std::vector<CString>{"B", "a", "b", "\xE9"}));
}

TEST(StringTest, ConcatenationForms)
{
    // The first operand must be a CString, since + on two plain literals does not compile; from
    // there each + has a CString on its left.
    CString s = CString("a") + "b" + 'c' + CString("d");
    s = "<" + s + '>';
    s += 'e';
    s += "f";
    s += CString("g");
    EXPECT_STREQ(s, "<abcd>efg");
    EXPECT_STREQ(CString('-', 3), "---");
    EXPECT_STREQ(CString('-', -1), "");
}

TEST(StringTest, FormatStaysInTheCLocaleAndMayReadItself)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    std::string saved = previous ? previous : "C";
    // A failed setlocale leaves the locale as it was, so this early exit has nothing to restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    }
    CString s;
    s.Format("%g|%.3f|%d|%s", 1.5, 2.25, -7, "x");
    CString more("v=");
    more.AppendFormat("%.1f", 0.5);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_STREQ(s, "1.5|2.250|-7|x");
    EXPECT_STREQ(more, "v=0.5");

    CString self("abc");
    // The argument points into the string being written, so the result must be complete before the
    // old text is given up.
    self.Format("[%s]", self.GetString());
    EXPECT_STREQ(self, "[abc]");

    CString big;
    big.Format("%s", std::string(5000, 'q').c_str());
    EXPECT_EQ(big.GetLength(), 5000);
}

TEST(StringTest, BufferAccessTakesTheLengthFromTheTerminatorOrTheCaller)
{
    CString s("abc");
    // The caller may write up to the length asked for, and ReleaseBuffer must follow before the
    // string is used again; without an argument it measures up to the terminator.
    char* p = s.GetBuffer(10);
    std::strcpy(p, "hello");
    s.ReleaseBuffer();
    EXPECT_STREQ(s, "hello");
    EXPECT_EQ(s.GetLength(), 5);

    p = s.GetBuffer(8);
    std::memcpy(p, "12345678", 8);
    // The eight bytes were copied without a terminator, so the length has to be passed.
    s.ReleaseBuffer(3);
    EXPECT_STREQ(s, "123");

    p = s.GetBufferSetLength(2);
    p[0] = 'o';
    p[1] = 'k';
    s.ReleaseBuffer(2);
    EXPECT_STREQ(s, "ok");
}

// A long text, with a few blanks and letters for the editing forms to find.
std::string LongText()
{
    std::string text = "  lead ";
    // The text must pass kShareFrom, or Share would have no effect and the sharing tests would
    // fail. Every seventh word, from word0 on, ends in a line break instead of a blank.
    for (int i = 0; text.size() < CString::kShareFrom + 100; ++i)
        text += "word" + std::to_string(i) + (i % 7 ? " " : "\r\n");
    return text + "x \t";
}

// Every change made through a copy of a shared text gives what it gives on
// a text of its own, and shows in no other copy; the copies share one
// buffer until then, and a short text is never shared.
TEST(StringTest, ASharedTextIsOneBufferUntilACopyChanges)
{
    const std::string text = LongText();
    const struct {
        const char* what;
        std::function<void(CString&)> change;
    } changes[] = {
        {"SetAt", [](CString& s) { s.SetAt(3, '#'); }},
        {"Replace a character", [](CString& s) { s.Replace('w', 'W'); }},
        {"Replace a text", [](CString& s) { s.Replace("word1", "<>"); }},
        {"Remove", [](CString& s) { s.Remove('o'); }},
        {"Insert", [](CString& s) { s.Insert(5, "in"); }},
        {"Delete", [](CString& s) { s.Delete(2, 10); }},
        {"MakeUpper", [](CString& s) { s.MakeUpper(); }},
        {"MakeReverse", [](CString& s) { s.MakeReverse(); }},
        {"Trim", [](CString& s) { s.Trim(); }},
        {"TrimRight of a set", [](CString& s) { s.TrimRight("\t x"); }},
        {"append", [](CString& s) { s += "tail"; }},
        {"append itself", [](CString& s) { s += s; }},
        {"append a part of itself", [](CString& s) { s += s.GetString() + 5; }},
        {"AppendFormat", [](CString& s) { s.AppendFormat("%d", 42); }},
        {"GetBufferSetLength shorter", [](CString& s) { s.GetBufferSetLength(100)[0] = 'Z'; }},
        {"GetBuffer longer", [](CString& s) {
             // The length is read before GetBuffer and the digits go in at the old end, so this
             // also checks that the longer buffer still holds the old text.
             const int n = s.GetLength();
             std::strcpy(s.GetBuffer(n + 10) + n, "0123");
             s.ReleaseBuffer();
         }},
        {"assign", [](CString& s) { s = "short"; }},
        {"Empty", [](CString& s) { s.Empty(); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        // This text is never shared and gives the result that the shared copy must match.
        CString own(text);
        c.change(own);
        CString shared(text);
        // Share comes before the copies are made, as they take up the buffer of a text already
        // marked for sharing.
        shared.Share();
        const CString other = shared;
        CString copy = shared;
        EXPECT_TRUE(copy.SharesWith(other));
        c.change(copy);
        EXPECT_TRUE(copy.std() == own.std());
        EXPECT_TRUE(other.std() == text);
        EXPECT_TRUE(shared.std() == text);
        // The change must detach only the copy it was made through; the two untouched strings stay
        // on one buffer.
        EXPECT_TRUE(shared.SharesWith(other));
        EXPECT_FALSE(copy.SharesWith(other));
    }
    CString small("a short text");
    small.Share();
    const CString copy = small;
    EXPECT_FALSE(copy.SharesWith(small));
    // Reading a shared text, and changing nothing, leaves it shared.
    CString shared(text);
    shared.Share();
    CString reader = shared;
    // None of these three calls finds anything to change, as the text holds no q, so none may
    // detach the reader.
    reader += "";
    reader.TrimLeft('q');
    reader.Replace('q', 'r');
    EXPECT_EQ(reader.Find("word3"), int(text.find("word3")));
    EXPECT_TRUE(reader.SharesWith(shared));
}

// Copies of one shared text, each changed on a thread of its own while
// the others read theirs.
TEST(StringThreads, CopiesOfASharedTextChangeApart)
{
    CString shared(LongText());
    shared.Share();
    std::vector<CString> copies(4, shared);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < copies.size(); ++i) {
        // Each thread uses only its own element and the vector keeps its size, so what the threads
        // have in common is the shared buffer behind the strings.
        threads.emplace_back([&copies, i] {
            for (int round = 0; round < 50; ++round) {
                CString mine = copies[i];
                // Each thread writes its own letter at its own index, thread 2 a 'C' at index 2,
                // and the even rounds copy without a change.
                if (round % 2)
                    mine.SetAt(int(i), char('A' + i));
                copies[i] = mine;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < copies.size(); ++i) {
        EXPECT_EQ(copies[i].GetAt(int(i)), char('A' + i));
        EXPECT_EQ(shared.GetAt(int(i)), LongText()[i]);
    }
}

TEST(StringTest, IndexedAccessOutOfRangeIsHarmless)
{
    CString s("ab");
    EXPECT_EQ(s[1], 'b');
    // The index equal to the length reads as a zero character.
    EXPECT_EQ(s.GetAt(2), '\0');
    s.SetAt(0, 'x');
    EXPECT_STREQ(s, "xb");
}

TEST(StringTest, DisplayTextPassesUtf8AndReadsOtherBytesAsWindows1252)
{
    struct Case {
        std::string bytes;
        std::string shown;
    };
    // The choice is made for the whole string: one bad sequence and every byte is read as
    // Windows-1252. So ED A0 80 becomes three characters, the last of them the euro sign from 80.
    // Byte 81, which has no character there, becomes U+0081.
    const Case cases[] = {
        {"plain", "plain"},
        {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"},
        {"Gr\xFC\xDF" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
        {"\x80 \x9F \x81", "\xE2\x82\xAC \xC5\xB8 \xC2\x81"},
        {"\x93quoted\x94", "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
        // Overlong, surrogate and truncated sequences are not UTF-8.
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"ab\xC3", "ab\xC3\x83"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pf::ToDisplayUtf8(CString(c.bytes)), c.shown) << c.bytes;
        EXPECT_TRUE(pf::IsValidUtf8(c.shown.data(), c.shown.size())) << c.bytes;
    }
    // The first is U+10FFFF, the last code point there is; the second would be U+110000, one
    // beyond it.
    EXPECT_TRUE(pf::IsValidUtf8("\xF4\x8F\xBF\xBF", 4));
    EXPECT_FALSE(pf::IsValidUtf8("\xF4\x90\x80\x80", 4));
}

} // namespace
