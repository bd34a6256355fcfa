/*
 * Supplies help text by pulling the string from input 0 at each request; nothing is cached here,
 * so a changed text is picked up next time and a new link needs no trigger.
 */
#include "components/gui/controls/TooltipHelp.h"

#include "core/graph/InConnector.h"

// ===========================================================================
// CInstTooltipHelp
// ===========================================================================

bool CInstTooltipHelp::TriggerOnNewLink(short /*inIndex*/)
{
    return false;
}

CString CInstTooltipHelp::GetText()
{
    CInConnector* input = GetInput(0);
    return input ? input->GetString(NextCallId(), 0) : CString();
}

// ===========================================================================
// CInstDrawCustom
// ===========================================================================

CInstDrawCustom::~CInstDrawCustom() = default;
