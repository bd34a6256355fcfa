/*
 * Checks the order in which a keyword table offers its rules for a text. The table pairs one or
 * more keywords with a pointer to a rule, and a lookup yields the rules having a keyword that the
 * text starts with. Plain strings stand in for grammar rules here, so a result can be compared by
 * name.
 */
#include "codegen/SharedGrammar_p.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Table = pf::grammar::CKeywordTable<std::string>;

// Entries named after their rule, in the order they are tried.
const std::vector<std::string> kRules
    = {"mov 1", "movaps 1", "mov 2", "fld", "fstp", "fst", "float 1", "float 2", "ports", "fsin"};

// The entries point into kRules, which is constant and lives as long as the program, so the table
// can be returned by value. "ports" has three keywords but is one entry, so any of them yields it
// once.
Table MakeTable()
{
    return Table(
        {{{"mov"}, &kRules[0]}, {{"movaps"}, &kRules[1]}, {{"mov"}, &kRules[2]}, {{"fld"}, &kRules[3]},
            {{"fstp"}, &kRules[4]}, {{"fst"}, &kRules[5]}, {{"float"}, &kRules[6]}, {{"float"}, &kRules[7]},
            {{"streamin", "polyin", "streamboolin"}, &kRules[8]}, {{"fsin"}, &kRules[9]}});
}

std::vector<std::string> Candidates(const Table& table, const char* text)
{
    std::vector<std::string> names;
    // A null result means that no keyword fits and becomes an empty list.
    if (const auto* rules = table.Candidates(text, text + std::strlen(text))) {
        for (const std::string* rule : *rules)
            names.push_back(*rule);
    }
    return names;
}

} // namespace

TEST(SharedGrammarTest, KeywordTableTriesEveryRuleWhoseKeywordTheTextBeginsWithInOrder)
{
    const Table table = MakeTable();
    const struct {
        const char* text;
        std::vector<std::string> rules;
    } cases[] = {
        {"movaps xmm0,a;", {"mov 1", "movaps 1", "mov 2"}}, // "mov" begins "movaps" too
        {"mov eax,ebx;", {"mov 1", "mov 2"}},
        {"movapsx;", {"mov 1", "movaps 1", "mov 2"}},
        {"fstpx[0];", {"fstp", "fst"}},
        {"fst x[0];", {"fst"}},
        {"fsincos;", {"fsin"}},
        {"floatx=1;", {"float 1", "float 2"}},
        {"polyin p;", {"ports"}},
        {"streamboolin s;", {"ports"}},
        {"mo", {}}, // no keyword fits the rest of the text
        {"MOV eax,ebx;", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Candidates(table, c.text), c.rules);
    }
}
