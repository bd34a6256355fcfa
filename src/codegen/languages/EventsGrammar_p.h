// Pieces the Events grammars share: the action policy, the character sets
// of names, and the whole-number arithmetic of the "computed set" statement.
// The grammars are built once per program and shared (SharedGrammar_p.h);
// each run's state reaches the actions through the scanner.
//
// The arithmetic nests through "(" ... ")". Scripts are the user's text, so
// the nesting is bounded: a factor nested deeper than kMaxExpressionNesting
// does not match, the statement fails there and the reading stops, instead of
// the parser's recursion running off the thread's stack.
#pragma once

#include <boost/spirit/include/classic_chset.hpp>
#include <boost/spirit/include/classic_core.hpp>

#include "codegen/SharedGrammar_p.h"

namespace pf::events {

namespace sp = boost::spirit::classic;

// Every action gets the run's state and the sub-match's iterators: the
// actions read the text.
template <class RunT> using SActionPolicy = pf::grammar::SContextActionPolicy<RunT>;

// Deeper "(" nesting than this makes the statement fail.
constexpr int kMaxExpressionNesting = 64;

// Parses `rule` one nesting level deeper, and fails once the run's count
// (its member `nesting`) has reached kMaxExpressionNesting.
template <class RuleT, class RunT> struct SNestedParser : sp::parser<SNestedParser<RuleT, RunT>> {
    using self_t = SNestedParser<RuleT, RunT>;
    template <class ScannerT> struct result {
        using type = typename sp::match_result<ScannerT, sp::nil_t>::type;
    };

    explicit SNestedParser(const RuleT& rule) : rule(&rule) { }

    template <class ScannerT>
    typename sp::parser_result<self_t, ScannerT>::type parse(const ScannerT& scan) const
    {
        int& depth = pf::grammar::ContextOf<RunT>(scan).nesting;
        if (depth >= kMaxExpressionNesting)
            return scan.no_match();
        ++depth;
        auto hit = rule->parse(scan);
        --depth;
        return hit;
    }

    const RuleT* rule;
};

// expression: term, then any "+" term or "-" term; term: factor, then any
// "*" factor or "/" factor; factor: a whole number (optional sign) or a
// bracketed expression. Nothing is computed: the rules only read.
template <class RunT, class RuleT>
void DefineWholeNumberArithmetic(RuleT& expression, RuleT& term, RuleT& factor)
{
    factor = sp::int_p | (sp::ch_p('(') >> SNestedParser<RuleT, RunT>(expression) >> ')');
    term = factor >> *((sp::ch_p('*') >> factor) | (sp::ch_p('/') >> factor));
    expression = term >> *((sp::ch_p('+') >> term) | (sp::ch_p('-') >> term));
}

// A name: any run of letters and digits, possibly empty. An identifier: a
// letter, then letters, digits and underscores.
inline sp::chset<char> Letters()
{
    return sp::chset<char>("a-zA-Z");
}
inline sp::chset<char> LettersAndDigits()
{
    return sp::chset<char>("a-zA-Z0-9");
}
inline sp::chset<char> IdentifierTail()
{
    return sp::chset<char>("a-zA-Z0-9_");
}

} // namespace pf::events
