// Pieces of the grammars that are built once per program and shared by every
// call on every thread, and the keyword-first ordered choice (CKeywordTable)
// the assemblers find a statement's forms with.
//
// A shared grammar's rules hold no state of a call: the call's context
// travels in the scanner, in its action policy (SContextActionPolicy), every
// action receives it as its first argument, and the parsers here find it in
// the scanner they are given. Spirit classic's rules are not changed by a
// parse, so any number of parses may run through the same rules at once.
#pragma once

#include <array>
#include <cfloat>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <boost/spirit/include/classic_core.hpp>

namespace pf::grammar {

namespace sp = boost::spirit::classic;

// A sub-match as text, white space inside kept.
inline std::string MatchText(const char* first, const char* last)
{
    return std::string(first, size_t(last - first));
}

// A parsed number as the float it is stored as: values beyond the float
// range become infinities, as the FPU stores them.
inline float ToFloat(double value)
{
    if (value > double(FLT_MAX))
        return std::numeric_limits<float>::infinity();
    if (value < -double(FLT_MAX))
        return -std::numeric_limits<float>::infinity();
    return float(value);
}

// Base of a grammar's rules: built once in place and never copied, as the
// rules refer to one another by address.
class CRulesBase {
public:
    CRulesBase(const CRulesBase&) = delete;
    CRulesBase& operator=(const CRulesBase&) = delete;

protected:
    CRulesBase() = default;
    ~CRulesBase() = default;
};

// The one instance of a grammar's rules, built at its first use (thread-safe)
// and never destroyed: parses may run on threads that outlive the order of
// static destruction.
template <class RulesT> const RulesT& SharedRules()
{
    static const RulesT* rules = new RulesT;
    return *rules;
}

// The action policy of a shared grammar: each action gets the call's context
// and the sub-match [first, last), whatever the parser's attribute.
template <class ContextT> struct SContextActionPolicy {
    explicit SContextActionPolicy(ContextT* context = nullptr) : context(context) { }

    template <class ActorT, class AttrT, class IteratorT>
    void do_action(const ActorT& actor, AttrT&, const IteratorT& first, const IteratorT& last) const
    {
        actor(*context, first, last);
    }

    ContextT* context;
};

// The context of the call a scanner of a shared grammar belongs to.
template <class ContextT, class ScannerT> ContextT& ContextOf(const ScannerT& scan)
{
    return *static_cast<const SContextActionPolicy<ContextT>&>(scan).context;
}

// A condition on the call's context, like eps_p(condition): an empty match
// where test(context) holds, no match elsewhere. It consumes nothing and
// skips nothing.
template <class ContextT, class TestT> struct SWhen : sp::parser<SWhen<ContextT, TestT>> {
    using self_t = SWhen;

    explicit SWhen(TestT test) : test(test) { }

    template <class ScannerT>
    typename sp::parser_result<self_t, ScannerT>::type parse(const ScannerT& scan) const
    {
        return std::invoke(test, ContextOf<ContextT>(scan)) ? scan.empty_match() : scan.no_match();
    }

    TestT test;
};

template <class ContextT, class TestT> SWhen<ContextT, TestT> When(TestT test)
{
    return SWhen<ContextT, TestT>(test);
}

// An ordered choice over rules that each begin with one of their keywords
// (matched as a literal prefix of the text, after the skipper), which finds
// the keywords the next token begins with first and tries only the rules of
// those keywords, in the order they were added. It matches what the ordered
// choice of all the rules matches, with the same actions run: a rule whose
// keyword the text does not begin with fails at its first token, before any
// of its actions, so leaving it out changes nothing.
template <class RuleT> class CKeywordTable {
public:
    // A rule and the keywords its first token can match.
    struct SEntry {
        std::vector<std::string> keywords;
        const RuleT* rule;
    };

    CKeywordTable() = default;
    // The entries in the order they are tried.
    explicit CKeywordTable(const std::vector<SEntry>& entries)
    {
        for (const SEntry& entry : entries) {
            for (const std::string& keyword : entry.keywords)
                AddKeyword(keyword, entries);
        }
    }

    // The rules, in their order, that may match where the text is [first,
    // last): those with a keyword that is a prefix of the longest keyword
    // the text begins with. Null when the text begins with none.
    const std::vector<const RuleT*>* Candidates(const char* first, const char* last) const
    {
        if (first == last)
            return nullptr;
        const size_t left = size_t(last - first);
        for (const SLongest& entry : m_byFirstChar[static_cast<unsigned char>(*first)]) {
            if (entry.keyword.size() <= left
                && std::memcmp(entry.keyword.data(), first, entry.keyword.size()) == 0) {
                return &entry.rules;
            }
        }
        return nullptr;
    }

private:
    // A keyword and the rules a text that begins with it, and with no longer
    // keyword, may match.
    struct SLongest {
        std::string keyword;
        std::vector<const RuleT*> rules;
    };

    static bool IsPrefix(const std::string& prefix, const std::string& text)
    {
        return text.compare(0, prefix.size(), prefix) == 0;
    }

    // Files the keyword under its first character, longest keyword first.
    void AddKeyword(const std::string& keyword, const std::vector<SEntry>& entries)
    {
        std::vector<SLongest>& list = m_byFirstChar[static_cast<unsigned char>(keyword[0])];
        for (const SLongest& known : list) {
            if (known.keyword == keyword)
                return;
        }
        SLongest longest{keyword, {}};
        for (const SEntry& entry : entries) {
            bool fits = false;
            for (const std::string& other : entry.keywords)
                fits = fits || IsPrefix(other, keyword);
            if (fits)
                longest.rules.push_back(entry.rule);
        }
        size_t at = 0;
        while (at < list.size() && list[at].keyword.size() >= keyword.size())
            ++at;
        list.insert(list.begin() + std::ptrdiff_t(at), std::move(longest));
    }

    std::array<std::vector<SLongest>, 256> m_byFirstChar;
};

// The parser of a keyword table (which must outlive it).
template <class RuleT> struct SKeywordChoice : sp::parser<SKeywordChoice<RuleT>> {
    using self_t = SKeywordChoice;

    explicit SKeywordChoice(const CKeywordTable<RuleT>& table) : table(&table) { }

    template <class ScannerT>
    typename sp::parser_result<self_t, ScannerT>::type parse(const ScannerT& scan) const
    {
        if (scan.at_end())
            return scan.no_match(); // runs the skipper
        const auto start = scan.first;
        const std::vector<const RuleT*>* rules = table->Candidates(start, scan.last);
        if (rules == nullptr)
            return scan.no_match();
        for (const RuleT* rule : *rules) {
            scan.first = start;
            if (auto hit = rule->parse(scan))
                return hit;
        }
        return scan.no_match();
    }

    const CKeywordTable<RuleT>* table;
};

template <class RuleT> SKeywordChoice<RuleT> KeywordChoice(const CKeywordTable<RuleT>& table)
{
    return SKeywordChoice<RuleT>(table);
}

} // namespace pf::grammar
