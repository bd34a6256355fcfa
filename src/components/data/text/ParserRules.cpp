/*
 * Builds a text grammar out of linked components and matches a text with it. L2R_GetRule calls
 * Build once per stamp; Build fetches its neighbours through LinkedRule with the same stamp, which
 * walks the graph, and assigns a Spirit expression that refers to them weakly. RunRuleParse then
 * matches, with a RuleParseContext on the stack that limits steps and depth. During the match the
 * integer, real and action components store what they matched and fire an output, so receivers run
 * in the middle of a parse.
 */
#include "components/data/text/ParserRules.h"

#include <cstdlib>

#include "components/data/arithmetic/DataMath.h"
#include "components/data/text/RuleParsers_p.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"

namespace pf::data {

namespace {

// The innermost parse running on this thread. Contexts form a stack through m_pOuter, so they must
// be destroyed in the reverse order of their creation, as local variables are.
thread_local RuleParseContext* t_currentParse = nullptr;

// The expression, then the linked rule when there is one.
template <typename P> void AssignThen(CRule& rule, P const& expression, const std::weak_ptr<CRule>& next)
{
    // An unlinked output gives an expired reference, and a reference to it would fail the whole
    // sequence, so the expression then stands alone.
    if (next.expired())
        rule.m_expression = expression;
    else
        rule.m_expression = expression >> RuleRef(next);
}

// The matched text without white space at either end.
CString TrimmedText(const char* first, const char* last)
{
    CString text(first, int(last - first));
    text.Trim();
    return text;
}

} // namespace

// ===========================================================================
// RuleParseContext
// ===========================================================================

RuleParseContext::RuleParseContext() : m_pOuter(t_currentParse)
{
    t_currentParse = this;
}

RuleParseContext::~RuleParseContext()
{
    t_currentParse = m_pOuter;
}

RuleParseContext* RuleParseContext::Current()
{
    return t_currentParse;
}

// The total may reach kMaxRuleSteps; the step that exceeds it sets the flag. From then on each
// call fails at once, so alternatives still to be tried end quickly too.
bool RuleParseContext::Step(int64_t count)
{
    if (m_exhausted)
        return false;
    m_steps += count;
    if (m_steps > kMaxRuleSteps)
        m_exhausted = true;
    return !m_exhausted;
}

// A true result must be paired with one Leave that gets the same previous mark; after false there
// is nothing to undo. For example, a rule entered at offset 0 that reaches itself again at offset
// 0 is refused, but after consuming one character it may enter at offset 1.
bool RuleParseContext::Enter(CRule& rule, const char* position, const char*& previous)
{
    if (!Step() || m_depth >= kMaxRuleDepth)
        return false;
    // Positions only grow along the chain of active entries, so the rule's
    // latest entry is the only one that can stand at this position.
    if (rule.m_activeAt == position)
        return false;
    previous = rule.m_activeAt;
    rule.m_activeAt = position;
    ++m_depth;
    return true;
}

void RuleParseContext::Leave(CRule& rule, const char* previous)
{
    // Puts back the outer entry's mark instead of clearing it: with entries at offsets 0 and 3,
    // leaving the inner one makes 0 the guarded position again.
    rule.m_activeAt = previous;
    --m_depth;
}

RuleParseResult RunRuleParse(const std::weak_ptr<CRule>& rule, const std::string& text)
{
    RuleParseContext parse;
    const char* first = text.data();
    const char* const last = first + text.size();
    spirit::skipper_iteration_policy<> iteration;
    spirit::scanner_policies<spirit::skipper_iteration_policy<>> policies(iteration);
    // The scanner holds first by reference, so matching and skipping move this variable; the
    // comparison with last below depends on that.
    RuleScanner scan(first, last, policies);
    const spirit::match<spirit::nil_t> hit = RuleRef(rule).parse(scan);
    // Takes trailing white space, so "12 " still counts as fully matched by an integer rule.
    scan.skip(scan);

    RuleParseResult result;
    result.stepLimitHit = parse.Exhausted();
    // A hit alone is not enough: one letter rule on "ab" matches but stops before "b". The limit
    // is checked as well because a repetition cut short could still report a match.
    result.success = hit && first == last && !result.stepLimitHit;
    result.steps = parse.Steps();
    return result;
}

} // namespace pf::data

using pf::data::AssignThen;
using pf::data::RuleRef;

// ===========================================================================
// CInstRuleBase
// ===========================================================================

CInstRuleBase::CInstRuleBase(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstNamedByTable(root, parent, symbol, gridX, gridY), m_rule(std::make_shared<CRule>(this))
{ }

CInstRuleBase::~CInstRuleBase()
{
    m_rule->m_pOwner = nullptr;
}

CRule* CInstRuleBase::L2R_GetRule(int stamp, short /*index*/)
{
    // The separate flag is needed because a first stamp of 0 would equal the initial m_buildStamp
    // and the rule would never be built.
    if (m_built && stamp == m_buildStamp)
        return m_rule.get();
    // Marked before Build, not after. When A links to B and B back to A, B's request finds A
    // already marked and gets its rule object, whose expression is filled in later; otherwise the
    // two would call each other without end.
    m_built = true;
    m_buildStamp = stamp;
    Build(stamp);
    return m_rule.get();
}

bool CInstRuleBase::TriggerOnNewLink(short /*inIndex*/)
{
    return false;
}

std::weak_ptr<CRule> CInstRuleBase::LinkedRule(int output, int stamp)
{
    COutConnector* out = GetOutput(output);
    CRule* rule = out ? out->GetRule(stamp) : nullptr;
    return rule ? rule->weak_from_this() : std::weak_ptr<CRule>();
}

void CInstRuleBase::FireOutput(int output)
{
    // A rule can match several times in one parse, and each match goes out under a stamp of its
    // own.
    if (COutConnector* out = GetOutput(output))
        out->SendTrigger(NextCallId());
}

// ===========================================================================
// CInstRuleRange
// ===========================================================================

void CInstRuleRange::Build(int stamp)
{
    CInConnector* in = GetInput(1);
    const CString text = in ? in->GetString(stamp, 0) : CString();
    // A component that never had two characters has no expression yet and so matches nothing. The
    // linked rule is not fetched on this path either.
    if (text.GetLength() < 2)
        return;
    AssignThen(*m_rule, pf::data::SignedCharRange(text[0], text[1]), LinkedRule(0, stamp));
}

// ===========================================================================
// CInstOptionalRule, CInstRulePlus, CInstRuleStar
// ===========================================================================

void CInstOptionalRule::Build(int stamp)
{
    const std::weak_ptr<CRule> operand = LinkedRule(0, stamp);
    // The kept expression still refers to the operand linked earlier, for as long as that
    // component lives.
    if (!operand.expired())
        m_rule->m_expression = !RuleRef(operand);
}

void CInstRulePlus::Build(int stamp)
{
    const std::weak_ptr<CRule> operand = LinkedRule(0, stamp);
    // The flag true demands at least one match; CInstRuleStar passes false and so also succeeds on
    // none.
    if (!operand.expired())
        m_rule->m_expression = pf::data::Repeat<RuleRef>(RuleRef(operand), true);
}

void CInstRuleStar::Build(int stamp)
{
    const std::weak_ptr<CRule> operand = LinkedRule(0, stamp);
    if (!operand.expired())
        m_rule->m_expression = pf::data::Repeat<RuleRef>(RuleRef(operand), false);
}

// ===========================================================================
// CInstRuleAlpha, CInstRuleAlnum
// ===========================================================================

void CInstRuleAlpha::Build(int stamp)
{
    // Chained letters need not be adjacent in the text: two linked Alpha rules accept "ab" and
    // also "a b", since white space is skipped before each character.
    AssignThen(*m_rule, pf::data::AsciiAlpha(), LinkedRule(0, stamp));
}

void CInstRuleAlnum::Build(int stamp)
{
    AssignThen(*m_rule, pf::data::AsciiAlnum(), LinkedRule(0, stamp));
}

// ===========================================================================
// CInstRuleString
// ===========================================================================

void CInstRuleString::Build(int stamp)
{
    CInConnector* in = GetInput(1);
    const CString text = in ? in->GetString(stamp, 0) : CString();
    // Without an input connector the literal is empty and consumes nothing, so the linked rule
    // alone decides.
    AssignThen(*m_rule, pf::data::Literal(text.std()), LinkedRule(0, stamp));
}

// ===========================================================================
// CInstRuleSequence, CInstRuleOr
// ===========================================================================

void CInstRuleSequence::Build(int stamp)
{
    const std::weak_ptr<CRule> first = LinkedRule(0, stamp);
    const std::weak_ptr<CRule> second = LinkedRule(1, stamp);
    if (!first.expired() && !second.expired())
        m_rule->m_expression = RuleRef(first) >> RuleRef(second);
    else if (!first.expired() || !second.expired())
        m_rule->m_expression = RuleRef(first.expired() ? second : first);
}

void CInstRuleOr::Build(int stamp)
{
    const std::weak_ptr<CRule> first = LinkedRule(0, stamp);
    const std::weak_ptr<CRule> second = LinkedRule(1, stamp);
    // Spirit tries output 0's rule first and takes output 1's only if that fails, without coming
    // back later. With "a" on output 0 and "ab" on output 1, the text "ab" matches just "a" and
    // the whole parse fails, so the longer alternative belongs first.
    if (!first.expired() && !second.expired())
        m_rule->m_expression = RuleRef(first) | RuleRef(second);
    else if (!first.expired() || !second.expired())
        m_rule->m_expression = RuleRef(first.expired() ? second : first);
}

// ===========================================================================
// CInstRuleInteger
// ===========================================================================

void CInstRuleInteger::Build(int stamp)
{
    using Number = pf::data::OnMatchOf<boost::spirit::classic::int_parser<int>, CInstRuleInteger>;
    // The action wraps the number alone, not the rule after it. The value is therefore stored and
    // output 1 fired even when the following rule then fails.
    AssignThen(*m_rule, Number(boost::spirit::classic::int_p, m_rule), LinkedRule(0, stamp));
}

int CInstRuleInteger::R2L_GetInt(int /*stamp*/, short /*index*/)
{
    return pf::data::TruncateToInt(m_value);
}

void CInstRuleInteger::OnMatch(const char* first, const char* last)
{
    // Kept as a float, so whole numbers are exact up to 16777216. The value is stored before the
    // output fires, so a receiver can pull it at once.
    m_value = float(std::atoi(pf::data::TrimmedText(first, last)));
    FireOutput(1);
}

// ===========================================================================
// CInstRuleReal
// ===========================================================================

void CInstRuleReal::Build(int stamp)
{
    using Number = pf::data::OnMatchOf<
        boost::spirit::classic::real_parser<double, boost::spirit::classic::real_parser_policies<double>>,
        CInstRuleReal>;
    // real_p does not insist on a decimal point, so "12" matches as well as "12.5".
    AssignThen(*m_rule, Number(boost::spirit::classic::real_p, m_rule), LinkedRule(0, stamp));
}

float CInstRuleReal::R2L_GetFloat(int /*stamp*/, short /*index*/)
{
    return m_value;
}

void CInstRuleReal::OnMatch(const char* first, const char* last)
{
    m_value = float(std::atof(pf::data::TrimmedText(first, last)));
    FireOutput(1);
}

// ===========================================================================
// CInstRuleAction
// ===========================================================================

void CInstRuleAction::Build(int stamp)
{
    using Action = pf::data::OnMatchOf<RuleRef, CInstRuleAction>;
    const std::weak_ptr<CRule> next = LinkedRule(0, stamp);
    const std::weak_ptr<CRule> operand = LinkedRule(1, stamp);
    // Only the operand lies inside the action: if output 1's rule matches "abc" and output 0's
    // "123", the text "abc123" stores "abc".
    if (!operand.expired())
        AssignThen(*m_rule, Action(RuleRef(operand), m_rule), next);
    else if (!next.expired())
        m_rule->m_expression = RuleRef(next);
}

CString CInstRuleAction::R2L_GetString(int /*stamp*/, short /*index*/, int /*mode*/)
{
    return m_text;
}

void CInstRuleAction::OnMatch(const char* first, const char* last)
{
    // Each match replaces the text before, so under a repetition a receiver has to pull on every
    // trigger; after the parse only the last match is left.
    m_text = pf::data::TrimmedText(first, last);
    FireOutput(2);
}

// ===========================================================================
// CInstNewLine
// ===========================================================================

CString CInstNewLine::R2L_GetString(int /*stamp*/, short /*index*/, int /*mode*/)
{
    return "\r\n";
}

bool CInstNewLine::TriggerOnNewLink(short /*inIndex*/)
{
    return false;
}
