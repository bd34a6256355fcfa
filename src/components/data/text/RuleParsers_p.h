// The Spirit-classic-compatible parsers the rule components build their
// expressions from, where the library's own do not bound what a grammar
// from outside can do: the reference to another component's rule, the
// repetition that stops on an empty iteration, a literal that owns its
// text, the ASCII and signed-range character tests, and the action that
// reaches its component only while it lives. One parse's depth and steps
// are a RuleParseContext; each CRule marks where it is active.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/spirit/include/classic_core.hpp>

#include "components/data/text/ParserRules.h"

namespace pf::data {

namespace spirit = boost::spirit::classic;

// ===========================================================================
// RuleParseContext: the counts of one parse. It is the thread's current
// parse from construction to destruction; a parse started inside it (from
// an action's trigger) is current meanwhile and keeps its own counts.
// ===========================================================================
class RuleParseContext {
public:
    RuleParseContext();
    ~RuleParseContext();
    RuleParseContext(const RuleParseContext&) = delete;
    RuleParseContext& operator=(const RuleParseContext&) = delete;

    // The thread's current parse; null outside any.
    static RuleParseContext* Current();

    // Counts steps; false (and exhausted from then on) once over the limit.
    bool Step(int64_t count = 1);
    bool Exhausted() const { return m_exhausted; }
    int64_t Steps() const { return m_steps; }

    // The entries of rules: false when refused, over the limits or when the
    // rule is already active at this position (left recursion). An
    // admitted entry marks the rule active there until Leave puts back the
    // previous mark.
    bool Enter(CRule& rule, const char* position, const char*& previous);
    void Leave(CRule& rule, const char* previous);

private:
    RuleParseContext* m_pOuter;
    int m_depth = 0;
    int64_t m_steps = 0;
    bool m_exhausted = false;
};

// ===========================================================================
// RuleRef: the rule of another component (or of this one), through a weak
// reference. An expired reference, or one outside a parse, fails.
// ===========================================================================
class RuleRef : public spirit::parser<RuleRef> {
public:
    using self_t = RuleRef;
    template <typename ScannerT> struct result {
        using type = typename spirit::match_result<ScannerT, spirit::nil_t>::type;
    };

    explicit RuleRef(std::weak_ptr<CRule> rule) : m_rule(std::move(rule)) { }

    template <typename ScannerT>
    typename spirit::parser_result<self_t, ScannerT>::type parse(ScannerT const& scan) const
    {
        RuleParseContext* parse = RuleParseContext::Current();
        const std::shared_ptr<CRule> rule = m_rule.lock();
        if (!parse || !rule)
            return scan.no_match();
        const char* previous = nullptr;
        if (!parse->Enter(*rule, scan.first, previous))
            return scan.no_match();
        // A shared copy: the expression lives through its match even if
        // an action's trigger re-assigns the rule meanwhile.
        const RuleExpression expression = rule->m_expression;
        auto hit = expression.parse(scan);
        parse->Leave(*rule, previous);
        return hit;
    }

private:
    std::weak_ptr<CRule> m_rule;
};

// The white space skipped before every character, literal and number.
inline bool IsRuleSpace(char ch)
{
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

// ===========================================================================
// Repeat: the subject as often as it matches, at least once when asked;
// stops after an iteration that consumed nothing (so a subject that can
// match empty cannot loop), and fails the whole repetition once the parse
// is out of steps. The iterations join without white space between them:
// white space before the first is skipped, white space after one ends the
// repetition, so that a Plus of letters is one word ("two words" gives
// "two").
// ===========================================================================
template <typename S> class Repeat : public spirit::unary<S, spirit::parser<Repeat<S>>> {
public:
    using self_t = Repeat<S>;
    template <typename ScannerT> struct result {
        using type = typename spirit::match_result<ScannerT, spirit::nil_t>::type;
    };

    Repeat(S const& subject, bool atLeastOnce)
        : spirit::unary<S, spirit::parser<Repeat<S>>>(subject), m_atLeastOnce(atLeastOnce)
    { }

    template <typename ScannerT>
    typename spirit::parser_result<self_t, ScannerT>::type parse(ScannerT const& scan) const
    {
        using result_t = typename spirit::parser_result<self_t, ScannerT>::type;
        RuleParseContext* parse = RuleParseContext::Current();
        result_t hit = scan.empty_match();
        bool any = false;
        for (;;) {
            if (!parse || !parse->Step())
                return scan.no_match();
            if (any && scan.first != scan.last && IsRuleSpace(*scan.first))
                break;
            const char* save = scan.first;
            auto next = this->subject().parse(scan);
            if (!next) {
                scan.first = save;
                break;
            }
            any = true;
            const bool empty = next.length() == 0;
            scan.concat_match(hit, next);
            if (empty)
                break;
        }
        if (m_atLeastOnce && !any)
            return scan.no_match();
        return hit;
    }

private:
    bool m_atLeastOnce;
};

// ===========================================================================
// Literal: its own copy of a text, matched whole after white space; every
// byte tried is a step.
// ===========================================================================
class Literal : public spirit::parser<Literal> {
public:
    using self_t = Literal;
    template <typename ScannerT> struct result {
        using type = typename spirit::match_result<ScannerT, spirit::nil_t>::type;
    };

    explicit Literal(std::string text) : m_text(std::move(text)) { }

    template <typename ScannerT>
    typename spirit::parser_result<self_t, ScannerT>::type parse(ScannerT const& scan) const
    {
        scan.at_end(); // lets the skipper pass the white space
        RuleParseContext* parse = RuleParseContext::Current();
        if (!parse || !parse->Step(int64_t(m_text.size())))
            return scan.no_match();
        const char* start = scan.first;
        for (char ch : m_text) {
            if (scan.first == scan.last || *scan.first != ch)
                return scan.no_match();
            ++scan.first;
        }
        return scan.create_match(m_text.size(), spirit::nil_t(), start, scan.first);
    }

private:
    std::string m_text;
};

// ===========================================================================
// Character tests: a range in signed 8-bit order (a reversed range matches
// nothing), and the ASCII letters and digits whatever the locale.
// ===========================================================================
class SignedCharRange : public spirit::char_parser<SignedCharRange> {
public:
    SignedCharRange(char first, char last)
        : m_first(static_cast<signed char>(first)), m_last(static_cast<signed char>(last))
    { }

    template <typename T> bool test(T ch) const
    {
        const auto c = static_cast<signed char>(ch);
        return m_first <= c && c <= m_last;
    }

private:
    signed char m_first, m_last;
};

inline bool IsAsciiLetter(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

class AsciiAlpha : public spirit::char_parser<AsciiAlpha> {
public:
    template <typename T> bool test(T ch) const { return IsAsciiLetter(char(ch)); }
};

class AsciiAlnum : public spirit::char_parser<AsciiAlnum> {
public:
    template <typename T> bool test(T ch) const
    {
        return IsAsciiLetter(char(ch)) || (ch >= '0' && ch <= '9');
    }
};

// ===========================================================================
// OnMatchOf: the subject, and on its match Owner::OnMatch with the text from
// after the skipped white space to the end of the match, as long as the
// owner of the rule lives. Nothing is undone on backtracking.
// ===========================================================================
template <typename S, typename Owner>
class OnMatchOf : public spirit::unary<S, spirit::parser<OnMatchOf<S, Owner>>> {
public:
    using self_t = OnMatchOf<S, Owner>;
    template <typename ScannerT> struct result {
        using type = typename spirit::parser_result<S, ScannerT>::type;
    };

    OnMatchOf(S const& subject, std::weak_ptr<CRule> ownRule)
        : spirit::unary<S, spirit::parser<OnMatchOf<S, Owner>>>(subject), m_ownRule(std::move(ownRule))
    { }

    template <typename ScannerT>
    typename spirit::parser_result<self_t, ScannerT>::type parse(ScannerT const& scan) const
    {
        scan.at_end(); // lets the skipper pass the white space
        const char* start = scan.first;
        auto hit = this->subject().parse(scan);
        if (hit)
            if (const std::shared_ptr<CRule> rule = m_ownRule.lock())
                if (rule->m_pOwner)
                    static_cast<Owner*>(rule->m_pOwner)->OnMatch(start, scan.first);
        return hit;
    }

private:
    std::weak_ptr<CRule> m_ownRule;
};

} // namespace pf::data
