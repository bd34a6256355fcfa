// The parser rule components: grammars built from real components and
// links, fetched and run by a Custom Parser; their actions; and the bounds
// that hold against grammars a schematic may hold (empty repetitions, left
// recursion, deep recursion, exponential backtracking, deleted rules).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ParserRulesFuzz.h"
#include "components/data/text/CustomParser.h"
#include "components/data/DataTestSupport.h"
#include "components/data/MutatedInputs.h"
#include "components/data/text/ParserRules.h"
#include "components/data/RuleParserTestSupport.h"

namespace pf_data_test {
namespace {

using ParserRules = RuleGrammarTest;
// Grammars built to loop, recurse or backtrack without end: each case runs
// under a time limit of its own.
using ParserRulesHostile = RuleGrammarTest;

TEST_F(ParserRules, PlusOfARangeAndARangeKeptOnAShortText)
{
    auto* range = Range("az");
    CInstCustomParser* parser = ParserOf(Plus(range));
    EXPECT_TRUE(Parse(parser, "hello"));
    EXPECT_FALSE(Parse(parser, "Hello"));

    // One character is no range: the previous rule stays at the next fetch.
    TextOf(range)->m_string = "a";
    parser->FetchRule();
    EXPECT_TRUE(Parse(parser, "hello"));
    // A reversed range matches nothing.
    TextOf(range)->m_string = "za";
    parser->FetchRule();
    EXPECT_FALSE(Parse(parser, "hello"));
}

TEST_F(ParserRules, RangeComparesSignedCharacters)
{
    // "\x80" is below "a" as a signed character: the range holds every
    // byte from 0x80 up to "a" ... and not "b".
    CInstCustomParser* parser = ParserOf(Plus(Range("\x80"
                                                    "a")));
    EXPECT_TRUE(Parse(parser,
        "\xC3\xA9"
        "a0"));
    EXPECT_FALSE(Parse(parser, "b"));
}

TEST_F(ParserRules, CharacterClassesAreAscii)
{
    CInstCustomParser* alpha = ParserOf(Plus(Add<CInstRuleAlpha>(254)));
    CInstCustomParser* alnum = ParserOf(Plus(Add<CInstRuleAlnum>(251)));
    EXPECT_TRUE(Parse(alpha, "abcXYZ"));
    EXPECT_FALSE(Parse(alpha, "ab1"));
    EXPECT_FALSE(Parse(alpha, "\xC3\xA9"));
    EXPECT_TRUE(Parse(alnum, "ab1Z9"));
    EXPECT_FALSE(Parse(alnum, "ab_1"));
    // White space is skipped around a word, but ends a repetition.
    EXPECT_TRUE(Parse(alnum, " \tab1\r\n"));
    EXPECT_FALSE(Parse(alnum, "ab 1"));
    EXPECT_TRUE(Parse(ParserOf(Seq(Add<CInstRuleAlpha>(254), Add<CInstRuleAlnum>(251))), " a \v 1"));
}

TEST_F(ParserRules, SequenceWithOneSideAndOrBacktracks)
{
    auto* onlySecond = Add<CInstRuleSequence>(252);
    Link(onlySecond, 1, Str("ab"), 0);
    CInstCustomParser* sequence = ParserOf(onlySecond);
    EXPECT_TRUE(Parse(sequence, "ab"));
    EXPECT_TRUE(Parse(sequence, " a b") == false); // a literal is matched whole
    EXPECT_FALSE(Parse(sequence, "abab"));

    CInstCustomParser* alternative = ParserOf(Or(Str("ab"), Str("a")));
    EXPECT_TRUE(Parse(alternative, "a"));
    EXPECT_TRUE(Parse(alternative, "ab"));
    EXPECT_FALSE(Parse(alternative, "b"));

    // Neither side linked: no rule, never a match.
    EXPECT_FALSE(Parse(ParserOf(Add<CInstRuleSequence>(252)), ""));
}

TEST_F(ParserRules, OptionalAndStarMatchEmpty)
{
    CInstCustomParser* optional = ParserOf(Seq(Optional(Str("-")), Str("x")));
    EXPECT_TRUE(Parse(optional, "-x"));
    EXPECT_TRUE(Parse(optional, "x"));
    EXPECT_FALSE(Parse(optional, "--x"));

    CInstCustomParser* star = ParserOf(Star(Str("ab")));
    for (const char* text : {"", "ab", " ababab "})
        EXPECT_TRUE(Parse(star, text)) << text;
    EXPECT_FALSE(Parse(star, "aba"));
    EXPECT_FALSE(Parse(star, "ab ab"));
    // An empty literal matches the empty text.
    EXPECT_TRUE(Parse(ParserOf(Str("")), "  "));
}

TEST_F(ParserRules, IntegerStoresFiresAndReads)
{
    auto* integer = Add<CInstRuleInteger>(245);
    TriggerProbe* fired = NewProbe(Int);
    Wire(integer, 1, fired, 0);
    CInstCustomParser* parser = ParserOf(integer);

    EXPECT_TRUE(Parse(parser, " -42 "));
    EXPECT_EQ(integer->R2L_GetInt(1, 0), -42);
    EXPECT_EQ(integer->m_value, -42.0f);
    EXPECT_EQ(fired->m_triggers.size(), 1u);

    for (const char* text : {"99999999999", "-99999999999", "4x", "- 4"})
        EXPECT_FALSE(Parse(parser, text)) << text;
    EXPECT_TRUE(Parse(parser, "+2147483647"));
    EXPECT_EQ(integer->R2L_GetInt(1, 0), 2147483647);
}

TEST_F(ParserRules, RealAcceptsLeadingAndTrailingDots)
{
    auto* real = Add<CInstRuleReal>(244);
    TriggerProbe* fired = NewProbe(Float);
    Wire(real, 1, fired, 0);
    CInstCustomParser* parser = ParserOf(real);
    struct Case {
        const char* text;
        float value;
    };
    for (const Case& c :
        {Case{"1.5e3", 1500.0f}, Case{".5", 0.5f}, Case{"5.", 5.0f}, Case{" -2.25 ", -2.25f}}) {
        EXPECT_TRUE(Parse(parser, c.text)) << c.text;
        EXPECT_EQ(real->R2L_GetFloat(1, 0), c.value) << c.text;
    }
    EXPECT_EQ(fired->m_triggers.size(), 4u);
    EXPECT_FALSE(Parse(parser, "."));
    EXPECT_FALSE(Parse(parser, "1.5e"));
}

TEST_F(ParserRules, ActionsFireAsTheyMatchAndStayFired)
{
    auto* first = Action(Plus(Add<CInstRuleAlpha>(254)));
    TriggerProbe* fired = NewProbe(String);
    Wire(first, 2, fired, 0);
    Link(first, 0, Str("!"), 0);
    CInstCustomParser* failing = ParserOf(first);
    EXPECT_FALSE(Parse(failing, "two words"));
    EXPECT_EQ(first->R2L_GetString(1, 0, 0).std(), "two");
    EXPECT_EQ(fired->m_triggers.size(), 1u);

    // Two actions of one grammar keep their own texts.
    auto* one = Action(Plus(Add<CInstRuleAlpha>(254)));
    auto* two = Action(Plus(Add<CInstRuleAlpha>(254)));
    Link(one, 0, two, 0);
    EXPECT_TRUE(Parse(ParserOf(one), " two  words "));
    EXPECT_EQ(one->m_text.std(), "two");
    EXPECT_EQ(two->m_text.std(), "words");

    // Only output 0 linked: that rule, without action.
    auto* passive = Add<CInstRuleAction>(250);
    Link(passive, 0, Str("x"), 0);
    EXPECT_TRUE(Parse(ParserOf(passive), "x"));
    EXPECT_EQ(passive->m_text.std(), "");
}

TEST_F(ParserRulesHostile, HostileGrammarsReturn)
{
    std::vector<CInstCustomParser*> parsers;
    parsers.push_back(ParserOf(Star(Optional(Str("x")))));
    parsers.push_back(ParserOf(Plus(Star(Add<CInstRuleAlpha>(254)))));
    auto* itself = Add<CInstRuleSequence>(252);
    Link(itself, 0, itself, 0);
    Link(itself, 1, Add<CInstRuleAlpha>(254), 0);
    parsers.push_back(ParserOf(itself));
    auto* a = Add<CInstRuleSequence>(252);
    auto* b = Add<CInstRuleSequence>(252);
    Link(a, 0, b, 0);
    Link(b, 0, a, 0);
    Link(a, 1, Add<CInstRuleAlpha>(254), 0);
    Link(b, 1, Add<CInstRuleAlpha>(254), 0);
    parsers.push_back(ParserOf(a));
    for (size_t i = 0; i < parsers.size(); ++i) {
        EXPECT_FALSE(Parse(parsers[i], "y1")) << i;
        EXPECT_FALSE(parsers[i]->m_lastParse.stepLimitHit) << i;
    }
}

TEST_F(ParserRulesHostile, RightRecursionStopsAtTheDepthLimit)
{
    // R = Or(Seq(Alpha, R), Alpha): two nested rule entries per letter.
    auto* r = Add<CInstRuleOr>(246);
    auto* seq = Add<CInstRuleSequence>(252);
    Link(r, 0, seq, 0);
    Link(r, 1, Add<CInstRuleAlpha>(254), 0);
    Link(seq, 0, Add<CInstRuleAlpha>(254), 0);
    Link(seq, 1, r, 0);
    CInstCustomParser* parser = ParserOf(r);
    EXPECT_TRUE(Parse(parser, std::string(400, 'a')));
    EXPECT_FALSE(Parse(parser, std::string(100000, 'a')));
    EXPECT_FALSE(parser->m_lastParse.stepLimitHit);
}

TEST_F(ParserRulesHostile, ExponentialBacktrackingStopsAtTheStepLimit)
{
    // Level 0 takes every letter; each level above is an Or of two
    // sequences that start with the level below and fail on the digits.
    CInstBase* below = Plus(Add<CInstRuleAlpha>(254));
    for (int level = 1; level <= 30; ++level) {
        auto* either = Add<CInstRuleOr>(246);
        for (int side = 0; side < 2; ++side) {
            auto* seq = Add<CInstRuleSequence>(252);
            Link(seq, 0, below, 0);
            Link(seq, 1, Str(side ? "1" : "2"), 0);
            Link(either, side, seq, 0);
        }
        below = either;
    }
    CInstCustomParser* parser = ParserOf(below);
    EXPECT_FALSE(Parse(parser, std::string(40, 'a') + "3"));
    EXPECT_TRUE(parser->m_lastParse.stepLimitHit);
    EXPECT_LE(parser->m_lastParse.steps, pf::data::kMaxRuleSteps + 100000);
}

TEST_F(ParserRules, DeletedRulesNoLongerMatch)
{
    auto* plus = Add<CInstRulePlus>(255);
    auto* alpha = Add<CInstRuleAlpha>(254);
    CLink* inner = Link(plus, 0, alpha, 0);
    CInstCustomParser* parser = ParserOf(plus);
    EXPECT_TRUE(Parse(parser, "abc"));

    Delete(alpha, {inner});
    EXPECT_FALSE(Parse(parser, "abc")); // the reference inside Plus expired

    CLink* outer = m_parserLinks.at(parser);
    Delete(plus, {outer});
    EXPECT_FALSE(Parse(parser, "abc")); // the parser's own reference expired
    parser->FetchRule();                // now unlinked: no rule
    EXPECT_FALSE(Parse(parser, "abc"));
}

TEST_F(ParserRules, RecursiveGrammarsAreTornDownWithTheirComponents)
{
    // A cycle of three rules: each holds only weak references to the next,
    // so deleting them one by one leaves nothing behind (LSan) and nothing
    // that refers to a deleted rule (ASan).
    auto* a = Add<CInstRuleSequence>(252);
    auto* b = Add<CInstRuleOr>(246);
    auto* c = Add<CInstRuleAction>(250);
    std::vector<CLink*> links{Link(a, 0, b, 0), Link(b, 0, c, 0), Link(c, 1, a, 0), Link(a, 1, Str("x"), 0),
        Link(b, 1, Str("y"), 0)};
    CInstCustomParser* parser = ParserOf(a);
    EXPECT_TRUE(Parse(parser, "yx")); // c re-enters a at the same place: refused, then "y" of b
    std::weak_ptr<CRule> rules[] = {a->Rule(), b->Rule(), c->Rule()};
    Delete(b, {links[0], links[1], links[4]});
    EXPECT_FALSE(Parse(parser, "yx"));
    Delete(a, {links[2], links[3], m_parserLinks.at(parser)});
    Delete(c, {});
    for (const auto& rule : rules)
        EXPECT_TRUE(rule.expired());
    EXPECT_FALSE(Parse(parser, "yx"));
}

TEST_F(ParserRules, NewLineAnswersCrLf)
{
    auto* newLine = Add<CInstNewLine>(249);
    for (short pin : {0, 1})
        EXPECT_EQ(newLine->R2L_GetString(1, pin, 0).std(), "\r\n");
    EXPECT_FALSE(newLine->TriggerOnNewLink(0));
    EXPECT_FALSE(Add<CInstRuleString>(247)->TriggerOnNewLink(1));
}

TEST_F(ParserRules, EachRuleIsBuiltOncePerStamp)
{
    // A String's text pulled once per build stamp, also when two rules
    // refer to it.
    auto* literal = Str("a");
    auto* seq = Add<CInstRuleSequence>(252);
    Link(seq, 0, literal, 0);
    Link(seq, 1, literal, 0);
    CInstCustomParser* parser = ParserOf(seq);
    EXPECT_EQ(TextOf(literal)->m_pullStamps.size(), 1u);
    EXPECT_TRUE(Parse(parser, "aa"));
    CRule* rule = seq->L2R_GetRule(77, 0);
    EXPECT_EQ(seq->L2R_GetRule(77, 0), rule);
    EXPECT_EQ(TextOf(literal)->m_pullStamps.size(), 2u);
    EXPECT_EQ(TextOf(literal)->m_pullStamps.back(), 77);
}

TEST_F(ParserRulesHostile, FuzzEntryHoldsOnMutatedGraphs)
{
    // The seeds of the fuzz target's corpus: Plus(Action(Alpha)) on a word,
    // and a sequence whose first rule is itself.
    const std::vector<std::string> seeds = {
        std::string("\x02\x02\x0B\x04\x01\x03\x02\x03 words "),
        std::string("\x01\x07\x06\x00\x01\x02"
                    "ababab",
            12),
        // Or(Seq(Alpha, the Or), Integer then Range "az" then String "x").
        std::string("\x05\x08\x07\x04\x06\x00\x09\x01\x05\x02\x00\x06\x06\x01"
                    "x\x03\x02"
                    "az\x04"
                    "abc 12 bx",
            29),
    };
    const std::string alphabet("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B"
                               "ax1 -.",
        18);
    for (const std::vector<uint8_t>& input : MutatedInputs(seeds, 150, alphabet, 40))
        ASSERT_TRUE(pf_fuzz::FuzzParserRules(*m_top, input.data(), input.size()))
            << std::string(input.begin(), input.end());
}

} // namespace
} // namespace pf_data_test
