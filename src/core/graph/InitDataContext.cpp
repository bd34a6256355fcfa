/*
 * Empties the lists and raises both flags to start a pass, then enters components by linear search
 * so that neither list holds one twice.
 */
#include "core/graph/InitDataContext.h"

#include "platform/mfc/Collections.h"

void CInitDataContext::Reset(int passStamp)
{
    m_insts.clear();
    m_activeInsts.clear();
    m_valueOutputs.clear();
    m_bFirstPhase = 1;
    m_bActive = 1;
    m_passStamp = passStamp;
}

bool CInitDataContext::Register(CInstBase* inst)
{
    const bool isNew = pf::IndexOf(m_insts, inst) < 0;
    if (isNew)
        m_insts.push_back(inst);
    // Tested apart from isNew, so a component first met on an inactive path can still join later.
    if (m_bActive && pf::IndexOf(m_activeInsts, inst) < 0)
        m_activeInsts.push_back(inst);
    return isNew;
}
