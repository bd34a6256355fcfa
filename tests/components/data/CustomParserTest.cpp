// The Custom Parser: its outputs around a parse, a parse without a rule,
// white space around the text, and the moment its grammar is built.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/data/text/CustomParser.h"
#include "components/data/RuleParserTestSupport.h"

namespace pf_data_test {
namespace {

using CustomParser = RuleGrammarTest;

// A probe whose inputs 0, 1 and 2 take outputs 1 ("success"), 2 ("before")
// and 3 ("after"); its record shows their order.
class CustomParserOutputs : public RuleGrammarTest {
protected:
    TriggerProbe* Probe(CInstCustomParser* parser)
    {
        // Output n goes to input n - 1, so in the records below 0 is success, 1 is before and 2 is
        // after.
        TriggerProbe* probe = NewProbe(Trigger, nullptr, 3);
        for (int output = 1; output <= 3; ++output)
            Wire(parser, output, probe, output - 1);
        return probe;
    }
    static std::vector<short> Pins(const TriggerProbe* probe)
    {
        std::vector<short> pins;
        for (const auto& trigger : probe->m_triggers)
            pins.push_back(trigger.pin);
        return pins;
    }
};

// Without a rule nothing is parsed, so before and after stay silent, while success still announces
// the false result with the stamp of the parse.
TEST_F(CustomParserOutputs, UnlinkedGivesFalseAndOnlySuccess)
{
    CInstCustomParser* parser = ParserOf(nullptr);
    TriggerProbe* probe = Probe(parser);
    EXPECT_FALSE(Parse(parser, "anything"));
    EXPECT_EQ(Pins(probe), (std::vector<short>{0}));
    EXPECT_EQ(probe->m_triggers[0].stamp, 5001);
    EXPECT_FALSE(parser->R2L_GetBoolean(1, 1));
}

TEST_F(CustomParserOutputs, NumberWithSpacesAndNumberFollowedByALetter)
{
    CInstCustomParser* parser = ParserOf(Add<CInstRuleInteger>(245));
    TriggerProbe* probe = Probe(parser);
    EXPECT_TRUE(Parse(parser, "  12 \t\r\n"));
    EXPECT_TRUE(parser->R2L_GetBoolean(1, 1));
    EXPECT_FALSE(parser->R2L_GetBoolean(1, 0));
    EXPECT_EQ(Pins(probe), (std::vector<short>{1, 0, 2})); // before, success, after
    for (const auto& trigger : probe->m_triggers)
        EXPECT_EQ(trigger.stamp, 5001);

    probe->m_triggers.clear();
    // The rule matches 12 but the a is left over, and a parse succeeds only on the whole text.
    // Success fires here too: it tells that output 1 has an answer, not that the text matched.
    EXPECT_FALSE(Parse(parser, "12a"));
    EXPECT_FALSE(parser->R2L_GetBoolean(1, 1));
    EXPECT_EQ(Pins(probe), (std::vector<short>{1, 0, 2}));
}

TEST_F(CustomParserOutputs, ActionsFireBetweenBeforeAndSuccess)
{
    auto* integer = Add<CInstRuleInteger>(245);
    CInstCustomParser* parser = ParserOf(integer);
    TriggerProbe* probe = Probe(parser);
    // The integer's trigger reaches the probe's input 2 as well.
    Wire(integer, 1, probe, 2);
    EXPECT_TRUE(Parse(parser, "7"));
    // Input 2 is shared: the first 2 is the integer's own trigger, the second is after.
    EXPECT_EQ(Pins(probe), (std::vector<short>{1, 2, 0, 2}));
    EXPECT_NE(probe->m_triggers[1].stamp, 5001); // an action's own stamp
}

TEST_F(CustomParser, TheGrammarChangesOnlyAtAFetch)
{
    auto* literal = Str("old");
    CInstCustomParser* parser = ParserOf(literal);
    EXPECT_TRUE(Parse(parser, "old"));
    TextOf(literal)->m_string = "new";
    // The grammar was built from "old", and the changed string is not looked at again until
    // OnReload or OnAfterLoad.
    EXPECT_TRUE(Parse(parser, "old"));
    EXPECT_FALSE(Parse(parser, "new"));

    parser->OnReload();
    EXPECT_FALSE(Parse(parser, "old"));
    EXPECT_TRUE(Parse(parser, "new"));

    TextOf(literal)->m_string = "after";
    parser->OnAfterLoad();
    EXPECT_TRUE(Parse(parser, "after"));
}

TEST_F(CustomParser, OutsideAnEngineNothingIsFetched)
{
    // Made with null for the first two arguments, so there is no engine around it. Fetching and
    // triggering must both return without a parse: the step count stays 0.
    CInstCustomParser outside(nullptr, nullptr, GetSymbol(243), 0, 0);
    outside.FetchRule();
    outside.L2R_TriggerId(3, 0);
    EXPECT_FALSE(outside.m_success);
    EXPECT_EQ(outside.m_lastParse.steps, 0);
}

TEST_F(CustomParser, LongTextsAreParsedWhole)
{
    CInstCustomParser* parser = ParserOf(Plus(Add<CInstRuleAlpha>(254)));
    EXPECT_TRUE(Parse(parser, std::string(30000, 'q')));
    // One digit after 30000 letters must fail the parse, which it would not if the text were cut
    // short.
    EXPECT_FALSE(Parse(parser, std::string(30000, 'q') + "1"));
}

} // namespace
} // namespace pf_data_test
