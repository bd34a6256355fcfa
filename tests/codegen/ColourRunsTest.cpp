#include "codegen/colouring/ColourRuns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr DWORD kBlack = 0x000000;
constexpr DWORD kRed = 0x0000ff;   // COLORREF: red in the low byte
constexpr DWORD kGreen = 0x00ff00;
constexpr DWORD kBlue = 0xff0000;

struct SSpan {
    int start;
    int end;
    DWORD colour;
};

using ColourRunsLines = std::vector<std::vector<SColourRun>>;

ColourRunsLines Runs(const std::string& text, const std::vector<SSpan>& spans)
{
    CColourSpanList list;
    for (const SSpan& s : spans)
        list.push_back(std::make_unique<CColourSpan>(
            s.start, s.end, BYTE(s.colour & 0xff), BYTE(s.colour >> 8 & 0xff), BYTE(s.colour >> 16 & 0xff)));
    return BuildColourRuns(text.c_str(), int(text.size()), list);
}

TEST(ColourRunsTest, SpansBecomeRunsOfTheLinesTheyCover)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<SSpan> spans;
        ColourRunsLines lines;
    };
    const Case cases[] = {
        {"a span across CR LF colours the end of one line and the start of the next",
            "abc\r\ndef", {{1, 7, kRed}},
            {{{0, 0, kBlack}, {1, 2, kRed}}, {{0, 1, kRed}, {2, 2, kBlack}}}},
        {"no spans: no lines, every line is drawn plain", "abc\r\ndef", {}, {}},
        {"characters outside every span are black", "ab cd", {{0, 2, kBlue}},
            {{{0, 1, kBlue}, {2, 4, kBlack}}}},
        {"a break at the end starts no further line", "ab\r\n", {{0, 2, kRed}}, {{{0, 1, kRed}}}},
        {"an empty line has no runs", "a\r\n\r\nb", {{0, 7, kGreen}},
            {{{0, 0, kGreen}}, {}, {{0, 0, kGreen}}}},
        {"a lone LF and a lone CR break lines too", "a\nb\rc", {{0, 5, kRed}},
            {{{0, 0, kRed}}, {{0, 0, kRed}}, {{0, 0, kRed}}}},
        {"a later span wins where spans overlap", "abcdef", {{0, 6, kRed}, {2, 4, kBlue}},
            {{{0, 1, kRed}, {2, 3, kBlue}, {4, 5, kRed}}}},
        {"the end is exclusive: a token ending the text ends at its last character", "x=1;",
            {{0, 1, kBlue}, {3, 4, kRed}}, {{{0, 0, kBlue}, {1, 2, kBlack}, {3, 3, kRed}}}},
        {"spans reaching outside the text and empty spans are clipped", "abc",
            {{-5, 1, kRed}, {2, 99, kBlue}, {1, 1, kGreen}, {3, 2, kGreen}},
            {{{0, 0, kRed}, {1, 1, kBlack}, {2, 2, kBlue}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ColourRunsLines lines = Runs(c.text, c.spans);
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            ASSERT_EQ(lines[i].size(), c.lines[i].size()) << "line " << i;
            for (size_t r = 0; r < lines[i].size(); ++r) {
                EXPECT_EQ(lines[i][r].first, c.lines[i][r].first) << "line " << i << " run " << r;
                EXPECT_EQ(lines[i][r].last, c.lines[i][r].last) << "line " << i << " run " << r;
                EXPECT_EQ(lines[i][r].colour, c.lines[i][r].colour) << "line " << i << " run " << r;
            }
        }
    }
}

} // namespace
