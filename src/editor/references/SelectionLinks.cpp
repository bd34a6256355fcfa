#include "editor/references/SelectionLinks.h"

#include <algorithm>

#include "core/graph/InConnector.h"
#include "core/graph/InstBase.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"
#include "editor/references/LinkRef.h"

using Gdiplus::PointF;

namespace {

bool Contains(const std::vector<CLink*>& links, const CLink* link)
{
    return std::find(links.begin(), links.end(), link) != links.end();
}

CInstBase* StartComponent(const CLink* link)
{
    return link && link->GetStart() ? link->GetStart()->GetOwner() : nullptr;
}

CInstBase* EndComponent(const CLink* link)
{
    return link && link->GetEnd() ? link->GetEnd()->GetOwner() : nullptr;
}

// The links of each selected component's inputs (or outputs) that are not
// inner links, each once, in selection order.
std::vector<CLink*> CrossingLinks(const std::vector<CInstRef>& selection, bool inputs)
{
    std::vector<CLink*> crossing;
    for (const CInstRef& ref : selection)
        for (CLink* link : ref.CollectLinks(inputs, !inputs)) {
            bool start = false;
            bool end = false;
            if (!Contains(crossing, link) && !CInstRef::LinkInSelection(link, selection, start, end))
                crossing.push_back(link);
        }
    return crossing;
}

} // namespace

// ===========================================================================
// CLinkEnds
// ===========================================================================

CLinkEnds::CLinkEnds(const CLink* link)
{
    CInstBase* start = StartComponent(link);
    CInstBase* end = EndComponent(link);
    if (!start || !end)
        return;
    m_start = CInstRef(start);
    m_end = CInstRef(end);
    m_startNumber = start->GetInputCount() + link->GetStart()->m_index;
    m_endInput = link->GetEnd()->m_index;
}

CLinkEnds::CLinkEnds(const CInstRef& start, int startNumber, const CInstRef& end, int endInput)
    : m_start(start.m_pInst), m_end(end.m_pInst), m_startNumber(startNumber), m_endInput(endInput)
{ }

PointF CLinkEnds::GetStartCentre(float zoom) const
{
    return m_start.GetConnectorCentre(m_startNumber, zoom);
}

PointF CLinkEnds::GetEndCentre(float zoom) const
{
    return m_end.GetConnectorCentre(m_endInput, zoom);
}

bool CLinkEnds::Equals(const CLinkEnds& other) const
{
    return m_start.m_pInst == other.m_start.m_pInst && m_end.m_pInst == other.m_end.m_pInst
        && m_startNumber == other.m_startNumber && m_endInput == other.m_endInput;
}

// ===========================================================================
// Link questions
// ===========================================================================

int GetLinkOutOrder(const CLink* link)
{
    return link ? int(link->m_indexOnOutput) : -1;
}

int GetLinkInOrder(const CLink* link)
{
    return link ? int(link->m_indexOnInput) : -1;
}

bool IsLinkFrozen(const CLink* link)
{
    return link && link->IsFrozen();
}

void OffsetLinkPoints(CLink* link, float dx, float dy)
{
    if (link && link->GetPoints())
        link->GetPoints()->Offset(int(dx), int(dy));
}

// ===========================================================================
// CInstRef: the link sets of a selection
// ===========================================================================

std::vector<CLink*> CInstRef::CollectLinks(bool inputs, bool outputs) const
{
    std::vector<CLink*> links;
    if (!m_pInst)
        return links;
    if (inputs)
        for (const CInConnector* input : m_pInst->m_inputs)
            links.insert(links.end(), input->GetLinks().begin(), input->GetLinks().end());
    if (outputs)
        for (const COutConnector* output : m_pInst->m_outputs)
            links.insert(links.end(), output->GetLinks().begin(), output->GetLinks().end());
    return links;
}

int CInstRef::IndexOfComponent(const CInstBase* component, const std::vector<CInstRef>& selection)
{
    if (!component)
        return -1;
    for (size_t i = 0; i < selection.size(); ++i)
        if (selection[i].m_pInst == component)
            return int(i);
    return -1;
}

bool CInstRef::LinkInSelection(
    const CLink* link, const std::vector<CInstRef>& selection, bool& startInside, bool& endInside)
{
    startInside = IndexOfComponent(StartComponent(link), selection) >= 0;
    endInside = IndexOfComponent(EndComponent(link), selection) >= 0;
    return startInside && endInside;
}

std::vector<CLink*> CInstRef::CollectInnerLinks(const std::vector<CInstRef>& selection)
{
    std::vector<CLink*> inner;
    for (const CInstRef& ref : selection)
        for (CLink* link : ref.CollectLinks(true, false)) {
            bool start = false;
            bool end = false;
            if (!Contains(inner, link) && LinkInSelection(link, selection, start, end))
                inner.push_back(link);
        }
    return inner;
}

std::vector<CLink*> CInstRef::CollectBoundaryLinks(const std::vector<CInstRef>& selection)
{
    std::vector<CLink*> boundary = CrossingLinks(selection, true);
    const std::vector<CLink*> outgoing = CrossingLinks(selection, false);
    std::vector<CInstBase*> targets;
    for (const CLink* link : outgoing)
        if (std::find(targets.begin(), targets.end(), EndComponent(link)) == targets.end())
            targets.push_back(EndComponent(link));
    for (CInstBase* target : targets)
        for (CLink* link : CInstRef(target).CollectLinks(true, false))
            if (Contains(outgoing, link))
                boundary.push_back(link);
    return boundary;
}

void CInstRef::CopyInnerLinks(const std::vector<CInstRef>& selection, const std::vector<CInstRef>& copies)
{
    for (CLink* link : CollectInnerLinks(selection)) {
        const CLinkEnds ends(link);
        const int s = IndexOfComponent(ends.m_start.m_pInst, selection);
        const int e = IndexOfComponent(ends.m_end.m_pInst, selection);
        if (s >= int(copies.size()) || e >= int(copies.size()) || copies[size_t(s)].IsEmpty()
            || copies[size_t(e)].IsEmpty())
            continue;
        CLink* copy = copies[size_t(s)].CreateLink(ends.m_startNumber, copies[size_t(e)], ends.m_endInput, true,
            GetLinkOutOrder(link), GetLinkInOrder(link));
        const CLinkRef original(link);
        if (copy && original.HasPointList())
            CLinkRef(copy).SetBendPoints(original.GetBendPoints(1.0f), 1.0f);
    }
}

std::vector<CInstRef> CInstRef::DuplicateSelection(const std::vector<CInstRef>& selection, const CInstRef& module)
{
    std::vector<CInstRef> copies;
    copies.reserve(selection.size());
    for (const CInstRef& ref : selection)
        copies.push_back(ref.DuplicateInto(module));
    if (!selection.empty())
        CopyInnerLinks(selection, copies);
    return copies;
}
