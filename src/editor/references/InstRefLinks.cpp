// CInstRef's link operations.
#include "editor/references/InstRef.h"

#include <algorithm>
#include <mutex>

#include "core/graph/InstModuleBase.h"
#include "core/graph/Link.h"
#include "platform/win32/Locks.h"

namespace {

using MutexLock = std::lock_guard<pf::RankedRecursiveMutex>;

// A connector's place for a link; places beyond a byte's range put it last.
BYTE PlaceOf(int order)
{
    return BYTE(std::min(order, 255));
}

// One side of a new link: appended to the connector, or put at its place
// there with the others renumbered. (engine lock held)
template <class Connector>
void AttachNoLock(
    CLink* link, Connector* connector, int order, void (CLink::*attach)(Connector*), BYTE CLink::*place)
{
    (link->*attach)(connector);
    if (order < 0)
        return;
    link->*place = PlaceOf(order);
    connector->ReinsertLink(link);
}

// The start output, then the end input, told that the link came or went;
// the end's owner triggered by a link it wants one for unless `trigger` is
// false.
void TellEnds(CLink* link, bool trigger = true)
{
    if (COutConnector* start = link->GetStart())
        start->LinksChanged();
    CInConnector* end = link->GetEnd();
    if (end && trigger)
        end->OnLinksChanged();
    else if (end)
        end->OnLinksChangedWithoutTrigger();
}

// Takes the link out of both connectors and its module's links, then tells
// its connectors. (graph lock held)
void DisableAndTellNoLock(CLink* link)
{
    {
        MutexLock engine(pf::EngineMutex());
        link->Disable(false);
    }
    TellEnds(link);
}

// A new link tells its end, its start, then its end again: a value sent
// round a loop through the link goes round as many times whenever the same
// link is made, or put back for a redo.
void TellEndsOfNewLink(CLink* link)
{
    link->GetEnd()->OnLinksChanged();
    link->GetStart()->LinksChanged();
    link->GetEnd()->OnLinksChanged();
}

} // namespace

CLink* CInstRef::CreateLink(
    int outNumber, const CInstRef& target, int inIndex, bool notify, int outOrder, int inOrder) const
{
    MutexLock graph(pf::GraphMutex());
    if (!IsOutputNumber(outNumber) || !target.IsInputNumber(inIndex))
        return nullptr;
    CInstModuleBase* module = m_pInst->GetParent();
    if (!module || target.m_pInst->GetParent() != module)
        return nullptr;
    const int j = outNumber - GetInputCount();
    COutConnector* start = outOrder < 0 ? m_pInst->GetOutput(j) : m_pInst->AddOutputConnector(short(j));
    CInConnector* end
        = inOrder < 0 ? target.m_pInst->GetInput(inIndex) : target.m_pInst->AddInputConnector(short(inIndex));
    if (!start || !end)
        return nullptr;
    auto* link = new CLink(module);
    {
        MutexLock engine(pf::EngineMutex());
        AttachNoLock(link, start, outOrder, &CLink::SetStart, &CLink::m_indexOnOutput);
        AttachNoLock(link, end, inOrder, &CLink::SetEnd, &CLink::m_indexOnInput);
        module->AddContentLink(link);
    }
    if (notify)
        TellEndsOfNewLink(link);
    return link;
}

bool CInstRef::MoveLastInputLink(int i, const CInstRef& target, int targetIn) const
{
    MutexLock graph(pf::GraphMutex());
    if (!m_pInst || (target.m_pInst == m_pInst && targetIn == i) || !IsInputNumber(i))
        return false;
    const CInConnector* from = m_pInst->GetInputConnector(short(i));
    if (!from || from->GetLinkCount() == 0)
        return false;
    return MoveLinkEnd(from->GetLink(from->GetLinkCount() - 1), target, targetIn);
}

bool CInstRef::MoveLinkEnd(CLink* link, const CInstRef& target, int targetIn)
{
    MutexLock graph(pf::GraphMutex());
    CInConnector* from = link ? link->GetEnd() : nullptr;
    if (!from || !target.IsInputNumber(targetIn))
        return false;
    CInConnector* to = target.m_pInst->GetInputConnector(short(targetIn));
    CInstModuleBase* module = from->GetOwner()->GetParent();
    if (!to || to == from || !module || target.m_pInst->GetParent() != module)
        return false;
    {
        MutexLock engine(pf::EngineMutex());
        module->RemoveContentLink(link);
        link->SetEnd(to);
        module->AddContentLink(link);
    }
    from->OnLinksChanged();
    to->OnLinksChanged();
    if (COutConnector* start = link->GetStart())
        start->LinksChanged();
    return true;
}

bool CInstRef::MoveInputLinkOrder(int i, int from, int to) const
{
    MutexLock graph(pf::GraphMutex());
    if (!IsInputNumber(i))
        return false;
    CInConnector* input = m_pInst->GetInput(i);
    if (!input->MoveLink(from, to))
        return false;
    input->OnLinksChanged();
    return true;
}

CLink* CInstRef::GetLastInputLink(int i) const
{
    if (!IsInputNumber(i))
        return nullptr;
    const CInConnector* input = m_pInst->GetInput(i);
    return input->GetLink(input->GetLinkCount() - 1);
}

CLink* CInstRef::DisableLastInputLink(int i) const
{
    MutexLock graph(pf::GraphMutex());
    CLink* link = GetLastInputLink(i);
    DisableLink(link);
    return link;
}

bool CInstRef::EnableLink(CLink* link, bool triggerEnd)
{
    if (!link)
        return false;
    MutexLock graph(pf::GraphMutex());
    {
        MutexLock engine(pf::EngineMutex());
        link->Enable(false);
    }
    TellEnds(link, triggerEnd);
    return true;
}

bool CInstRef::EnableLinkAsNew(CLink* link)
{
    if (!link)
        return false;
    MutexLock graph(pf::GraphMutex());
    {
        MutexLock engine(pf::EngineMutex());
        link->Enable(false);
    }
    TellEndsOfNewLink(link);
    return true;
}

bool CInstRef::DisableLink(CLink* link)
{
    if (!link)
        return false;
    MutexLock graph(pf::GraphMutex());
    DisableAndTellNoLock(link);
    return true;
}

int CInstRef::FindInputLinkFrom(int i, const CInstRef& source, int outNumber) const
{
    if (!IsInputNumber(i) || !source.m_pInst)
        return -1;
    const std::vector<CLink*>& links = m_pInst->GetInput(i)->GetLinks();
    for (size_t k = 0; k < links.size(); ++k) {
        const COutConnector* start = links[k]->GetStart();
        if (start && start->GetOwner() == source.m_pInst
            && source.GetInputCount() + start->m_index == outNumber)
            return int(k);
    }
    return -1;
}

CLink* CInstRef::FindInputLinkObjectFrom(int i, const CInstRef& source, int outNumber) const
{
    const int k = FindInputLinkFrom(i, source, outNumber);
    return k < 0 ? nullptr : m_pInst->GetInput(i)->GetLink(k);
}

CLink* CInstRef::DisableInputLinkFrom(int i, const CInstRef& source, int outNumber) const
{
    MutexLock graph(pf::GraphMutex());
    CLink* link = FindInputLinkObjectFrom(i, source, outNumber);
    DisableLink(link);
    return link;
}
