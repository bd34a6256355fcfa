// CInstCustom: the pass-through of pulls and pushes across the module
// boundary. A call on outer output k goes to input 0 of the inner module
// output bound to k, a call on outer input k to output 0 of the inner module
// input bound to k; the connector carries it on as it would for its own
// component. An index without an inner component answers the neutral value.
// These run on whatever thread pulls or pushes, without a lock.
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "core/module/InstCustom.h"
#include "core/module/ModuleForwarding.h"
#include "core/module/ModuleIO.h"

CInConnector* CInstCustom::InnerPullConnector(short outIndex) const
{
    CInstAllOut* inner = GetInnerOutput(outIndex);
    return inner ? inner->GetInput(0) : nullptr;
}

COutConnector* CInstCustom::InnerPushConnector(short inIndex) const
{
    CInstAllIn* inner = GetInnerInput(inIndex);
    return inner ? inner->GetOutput(0) : nullptr;
}

#define PF_MODULE_PULL_THROUGH(Result, Slot, Parameters, Call, Neutral, Shown)                  \
    Result CInstCustom::Slot Parameters                                                          \
    {                                                                                            \
        CInConnector* inner = InnerPullConnector(index);                                         \
        return inner ? inner->Call : Neutral;                                                    \
    }

#define PF_MODULE_PUSH_THROUGH(Result, Slot, Parameters, Call, Neutral, Shown)                  \
    Result CInstCustom::Slot Parameters                                                          \
    {                                                                                            \
        COutConnector* inner = InnerPushConnector(index);                                        \
        return inner ? inner->Call : Neutral;                                                    \
    }

PF_MODULE_PULLS(PF_MODULE_PULL_THROUGH)
PF_MODULE_PUSHES(PF_MODULE_PUSH_THROUGH)

#undef PF_MODULE_PULL_THROUGH
#undef PF_MODULE_PUSH_THROUGH

// The type a downstream component pushes upstream goes on inside the module
// like the other pulls.
void CInstCustom::R2L_SetInOutType(int stamp, int type, short index)
{
    if (CInConnector* inner = InnerPullConnector(index))
        inner->SetInOutType(stamp, type);
}
