/*
 * Moves triggers forward and values backward through the connectors: L2R_TriggerId sends by PassOn
 * only after TakeNewStamp accepts the stamp, and the pull methods look the input up at every call
 * and hand the stamp on to it.
 */
#include "components/data/arithmetic/OperatorBase.h"

#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"

void CInstOperatorBase::L2R_TriggerId(int stamp, short /*index*/)
{
    if (TakeNewStamp(stamp))
        PassOn(stamp);
}

bool CInstOperatorBase::TakeNewStamp(int stamp)
{
    // Only the latest stamp is remembered, so 7, 7, 8, 7 answers true, false, true, true.
    if (stamp == m_lastTriggerStamp)
        return false;
    // Stored before the caller sends, so a trigger that loops back with this stamp is refused.
    m_lastTriggerStamp = stamp;
    return true;
}

void CInstOperatorBase::PassOn(int stamp, int output)
{
    if (COutConnector* out = GetOutput(output))
        out->SendTrigger(stamp);
}

float CInstOperatorBase::PullFloat(int input, int stamp)
{
    CInConnector* in = GetInput(input);
    return in ? in->GetFloat(stamp) : 0.0f;
}

int CInstOperatorBase::PullInt(int input, int stamp)
{
    CInConnector* in = GetInput(input);
    return in ? in->GetInt(stamp) : 0;
}

bool CInstOperatorBase::PullBoolean(int input, int stamp)
{
    CInConnector* in = GetInput(input);
    return in ? in->GetBoolean(stamp) : false;
}

CString CInstOperatorBase::PullString(int input, int stamp)
{
    CInConnector* in = GetInput(input);
    return in ? in->GetString(stamp, 0) : CString();
}

Gdiplus::RectF* CInstOperatorBase::PullArea(int input, int stamp)
{
    CInConnector* in = GetInput(input);
    return in ? in->GetArea(stamp) : nullptr;
}
