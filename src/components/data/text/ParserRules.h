// The parser rule components: each stands for one rule of a text grammar (a
// character range, letters, letters and digits, a literal, an integer, a
// real number, or a sequence, alternative, repetition or option of other
// rules), built on request from the rule components linked to it and
// matched with Spirit classic. Rule Action, Rule Integer and Rule Real
// report what their rule matched. New Line is a string constant used with
// them.
//
// The grammars come from a schematic, that is from outside: a rule may
// refer to itself, to a deleted component, or to rules that backtrack
// without end. So a composite reaches another component's rule through a
// weak reference to its CRule (RuleParsers_p.h): a deleted component's rule
// no longer matches and loops of links own nothing. One parse
// (RunRuleParse) fails a rule re-entered at the same position without
// progress, fails past kMaxRuleDepth nested rule entries and gives up after
// kMaxRuleSteps steps. Repetitions stop when an iteration consumes nothing.
//
// Everything runs on the thread that runs the Custom Parser, under the
// graph mutex (the GUI thread in practice). [gui]
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/spirit/include/classic_core.hpp>
#include <boost/spirit/include/classic_stored_rule.hpp>

#include "components/data/DataComponents.h"
#include "core/graph/InstBase.h"
#include "platform/mfc/String.h"

namespace pf::data {

// Matching is at phrase level: white space (space, tab, line feed, vertical
// tab, form feed, carriage return) is skipped before every character,
// literal and number.
using RuleScanner = boost::spirit::classic::scanner<const char*,
    boost::spirit::classic::scanner_policies<boost::spirit::classic::skipper_iteration_policy<>>>;
using RuleExpression = boost::spirit::classic::stored_rule<RuleScanner>;

// Bounds of one parse.
constexpr int kMaxRuleDepth = 1000;
constexpr int64_t kMaxRuleSteps = 10000000;

} // namespace pf::data

class CInstRuleBase;

// ===========================================================================
// CRule: the rule object a Rule connector carries. A re-assignable holder of
// a shared Spirit expression; without one it never matches. It is owned by
// its component (shared, so that composites and the Custom Parser hold weak
// references to it) and knows its owner while the owner lives.
// ===========================================================================
class CRule : public std::enable_shared_from_this<CRule> {
public:
    explicit CRule(CInstRuleBase* owner) : m_pOwner(owner) { }

    pf::data::RuleExpression m_expression;
    // Null once the owner is deleted; the actions of an expression still
    // running then do nothing.
    CInstRuleBase* m_pOwner;
    // Where the innermost active entry of a running parse started; null
    // outside any. Entries put back the previous mark when they end, so a
    // parse started from an action (its text a buffer of its own, so its
    // positions never equal the outer ones) leaves the outer marks as they
    // were.
    const char* m_activeAt = nullptr;
};

namespace pf::data {

// What one parse gave.
struct RuleParseResult {
    bool success = false; // the rule matched and only white space is left
    int64_t steps = 0;    // rule entries, repetitions and literal bytes tried
    bool stepLimitHit = false;
};

// Matches the whole text with the rule (white space skipped before and
// after). An expired or empty reference fails to match. Each call counts
// its own depth and steps, also when an action of an outer parse starts it.
RuleParseResult RunRuleParse(const std::weak_ptr<CRule>& rule, const std::string& text);

} // namespace pf::data

// ===========================================================================
// CInstRuleBase: one rule object, built once per L2R_GetRule stamp from the
// rules of the component's Rule outputs, fetched with the same stamp (a
// loop of links ends at a component already built for that stamp).
// ===========================================================================
class CInstRuleBase : public CInstNamedByTable<CInstBase> {
public:
    CInstRuleBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstRuleBase() override;

    // slot 112: the rule object, built first when the stamp is new. [gui]
    CRule* L2R_GetRule(int stamp, short index) override;
    bool TriggerOnNewLink(short inIndex) override; // slot 138: false [gui]

    const std::shared_ptr<CRule>& Rule() const { return m_rule; }

protected:
    // Re-assigns the rule (or keeps it when there is nothing to build). [gui]
    virtual void Build(int stamp) = 0;
    // The rule of the component at an output's first link, fetched with the
    // stamp; expired when there is none. [gui]
    std::weak_ptr<CRule> LinkedRule(int output, int stamp);
    // A fresh-stamped trigger out of an output. [gui]
    void FireOutput(int output);

    std::shared_ptr<CRule> m_rule;

private:
    bool m_built = false;
    int m_buildStamp = 0;
};

// ===========================================================================
// CInstRuleRange: one character between the first two characters of input
// 1 (signed 8-bit order), then output 0's rule when linked. A text shorter
// than two characters keeps the previous rule.
// ===========================================================================
class CInstRuleRange : public CInstRuleBase {
public:
    using CInstRuleBase::CInstRuleBase;

protected:
    void Build(int stamp) override;
};

// ===========================================================================
// CInstOptionalRule, CInstRulePlus, CInstRuleStar: output 0's rule zero or
// one, one or more, zero or more times; unchanged while unlinked.
// ===========================================================================
class CInstOptionalRule : public CInstRuleBase {
public:
    using CInstRuleBase::CInstRuleBase;

protected:
    void Build(int stamp) override;
};

class CInstRulePlus : public CInstRuleBase {
public:
    using CInstRuleBase::CInstRuleBase;

protected:
    void Build(int stamp) override;
};

class CInstRuleStar : public CInstRuleBase {
public:
    using CInstRuleBase::CInstRuleBase;

protected:
    void Build(int stamp) override;
};

// ===========================================================================
// CInstRuleAlpha, CInstRuleAlnum: one ASCII letter (or letter or digit),
// then output 0's rule when linked.
// ===========================================================================
class CInstRuleAlpha : public CInstRuleBase {
public:
    using CInstRuleBase::CInstRuleBase;

protected:
    void Build(int stamp) override;
};

class CInstRuleAlnum : public CInstRuleBase {
public:
    using CInstRuleBase::CInstRuleBase;

protected:
    void Build(int stamp) override;
};

// ===========================================================================
// CInstRuleString: the literal text of input 1 (a copy kept in the rule),
// then output 0's rule when linked. An empty text matches the empty string.
// ===========================================================================
class CInstRuleString : public CInstRuleBase {
public:
    using CInstRuleBase::CInstRuleBase;

protected:
    void Build(int stamp) override;
};

// ===========================================================================
// CInstRuleSequence, CInstRuleOr: output 0's rule then (or else) output 1's;
// with one linked, that one alone; unchanged with neither.
// ===========================================================================
class CInstRuleSequence : public CInstRuleBase {
public:
    using CInstRuleBase::CInstRuleBase;

protected:
    void Build(int stamp) override;
};

class CInstRuleOr : public CInstRuleBase {
public:
    using CInstRuleBase::CInstRuleBase;

protected:
    void Build(int stamp) override;
};

// ===========================================================================
// CInstRuleInteger, CInstRuleReal: an optionally signed decimal integer (32
// bits; a larger one does not match) or a real number, then output 0's
// rule when linked. A match stores the value and fires output 1.
// ===========================================================================
class CInstRuleInteger : public CInstRuleBase {
public:
    using CInstRuleBase::CInstRuleBase;

    int R2L_GetInt(int stamp, short index) override; // slot 64: the value toward zero [gui]
    // The matched text trimmed, read with atoi, kept; a fresh-stamped
    // trigger out of output 1. [gui]
    void OnMatch(const char* first, const char* last);

    float m_value = 0.0f;

protected:
    void Build(int stamp) override;
};

class CInstRuleReal : public CInstRuleBase {
public:
    using CInstRuleBase::CInstRuleBase;

    float R2L_GetFloat(int stamp, short index) override; // slot 63: the value [gui]
    // The matched text trimmed, read with atof, kept; a fresh-stamped
    // trigger out of output 1. [gui]
    void OnMatch(const char* first, const char* last);

    float m_value = 0.0f;

protected:
    void Build(int stamp) override;
};

// ===========================================================================
// CInstRuleAction: output 1's rule with the action, then output 0's rule;
// with only output 0 linked, that rule without action.
// ===========================================================================
class CInstRuleAction : public CInstRuleBase {
public:
    using CInstRuleBase::CInstRuleBase;

    CString R2L_GetString(int stamp, short index, int mode) override; // slot 65: the text [gui]
    // The matched text trimmed at both ends, kept; a fresh-stamped trigger
    // out of output 2. [gui]
    void OnMatch(const char* first, const char* last);

    CString m_text;

protected:
    void Build(int stamp) override;
};

// ===========================================================================
// CInstNewLine: "\r\n" on every pull.
// ===========================================================================
class CInstNewLine : public CInstNamedByTable<CInstBase> {
public:
    using CInstNamedByTable::CInstNamedByTable;

    CString R2L_GetString(int stamp, short index, int mode) override; // slot 65 [any]
    bool TriggerOnNewLink(short inIndex) override;                    // slot 138: false [gui]
};
