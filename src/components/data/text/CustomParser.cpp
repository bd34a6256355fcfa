/*
 * Runs a linked grammar over a text when triggered, keeping the fetching of the rule apart from
 * its use. FetchRule stores a weak reference and a flag at load and reload; L2R_TriggerId only
 * reads them, so a changed link has no effect until FetchRule runs again.
 */
#include "components/data/text/CustomParser.h"

#include <string>

#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"

namespace {

// Room made for the private copy of the text before matching.
constexpr size_t kTextRoom = 10000;

} // namespace

void CInstCustomParser::OnAfterLoad()
{
    CInstNamedByTable::OnAfterLoad();
    FetchRule();
}

bool CInstCustomParser::R2L_GetBoolean(int /*stamp*/, short index)
{
    return index == 1 && m_success;
}

void CInstCustomParser::L2R_TriggerId(int stamp, short /*index*/)
{
    CInConnector* in = GetInput(0);
    // A private copy: actions that fire during the match may change the
    // source's text.
    std::string text;
    text.reserve(kTextRoom);
    if (in)
        text += in->GetString(stamp, 0).std();

    COutConnector* success = GetOutput(1);
    // The flag records the last fetch, not whether the rule still lives: after its component is
    // deleted, the parse fails but outputs 2 and 3 still fire.
    if (!m_hasRule) {
        m_success = false;
        if (success)
            success->SendTrigger(stamp);
        return;
    }
    if (COutConnector* before = GetOutput(2))
        before->SendTrigger(stamp);
    m_lastParse = pf::data::RunRuleParse(m_rule, text);
    // Stored before output 1 fires, so a receiver pulling pin 1 in response reads this parse's
    // outcome.
    m_success = m_lastParse.success;
    if (success)
        success->SendTrigger(stamp);
    if (COutConnector* after = GetOutput(3))
        after->SendTrigger(stamp);
}

void CInstCustomParser::OnReload()
{
    CInstNamedByTable::OnReload();
    FetchRule();
}

bool CInstCustomParser::TriggerOnNewLink(short /*inIndex*/)
{
    return false;
}

void CInstCustomParser::FetchRule()
{
    if (!GetRoot())
        return;
    COutConnector* out = GetOutput(0);
    CRule* rule = out ? out->GetRule(NextCallId()) : nullptr;
    m_rule = rule ? rule->weak_from_this() : std::weak_ptr<CRule>();
    m_hasRule = rule != nullptr;
}
