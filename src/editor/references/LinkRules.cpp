// CSchematicModifier's link rules and link planning, and the connector-type
// rule they apply.
#include "editor/references/LinkRules.h"

#include <algorithm>
#include <cstdint>

#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "core/symbol/ConnectorTypes.h"
#include "editor/operations/SchematicModifier.h"
#include "settings/AppSettings.h"
#include "platform/window/Ui.h"

namespace {

using namespace pf::conn;
using Mask = uint64_t;

constexpr Mask Bit(int type)
{
    return type >= 0 && type < 64 ? Mask(1) << type : 0;
}

template <class... Types>
constexpr Mask Of(Types... types)
{
    return (Bit(types) | ...);
}

constexpr Mask kAny = ~Mask(0);
constexpr Mask kValues = Of(String, Float, Int, Trigger, Boolean);
constexpr Mask kStreams = Of(Stream, Poly, Mono, Mono4);
// Audio-rate and memory connectors: a trigger does not reach them, and they
// do not trigger.
constexpr Mask kSignals =
    Of(Stream, Poly, Mono, Mono4, PolyBoolean, MonoBoolean, PolyInt, MonoInt, Mem, MemArray, MemStereo, MemMono);
constexpr Mask kMems = Of(Mem, MemMono, MemStereo);

enum class Match {
    Types,         // a in the start set and b in the end set
    SameType,      // a equal to b
    AdaptingStart, // the start adapts to its partner and b in the end set
};

struct TypeRule {
    int step;
    Match match;
    Mask start;
    Mask end;
    // False: on to the last step, which refuses without Shift+Ctrl.
    bool accepts;
};

// The steps in the order they are tried; the first row that matches decides.
constexpr TypeRule kRules[] = {
    {1, Match::SameType, kAny, kAny, true},
    {2, Match::Types, kAny, Of(Template), true},
    {2, Match::Types, Of(Template), kAny, true},
    {3, Match::Types, kValues, kValues, true},
    {4, Match::Types, Of(Float, Int, Boolean), Of(Stream, Poly, Mono, StreamBoolean, PolyBoolean, MonoBoolean, Mono4), true},
    {5, Match::AdaptingStart, kAny, kStreams, true},
    {6, Match::Types, Of(Stream), Of(Poly, Mono, Mono4), true},
    {6, Match::Types, Of(Poly, Mono, Mono4), Of(Stream), true},
    {7, Match::Types, Of(StreamBoolean), Of(PolyBoolean, MonoBoolean), true},
    {7, Match::Types, Of(PolyBoolean, MonoBoolean), Of(StreamBoolean), true},
    {8, Match::Types, Of(Preset, Midi, Poly, FloatArray, StringArray, IntArray, Graph), Of(String), true},
    {9, Match::Types, Of(String), Of(Area, pf::conn::Pen, Colour, pf::conn::Font, pf::conn::StringFormat, Graph, FloatArray, IntArray, StringArray), true},
    {10, Match::Types, Of(Trigger), kSignals, false},
    {10, Match::Types, Of(Trigger), kAny, true},
    {11, Match::Types, ~kSignals, Of(Trigger), true},
    {12, Match::Types, kMems, kMems, true},
    {12, Match::Types, Of(Code), Of(String), true},
    {12, Match::Types, Of(FloatArray), Of(Graph), true},
    {12, Match::Types, Of(Graph), Of(FloatArray), true},
};

bool Matches(const TypeRule& rule, int a, int b, bool startAdapts)
{
    switch (rule.match) {
    case Match::SameType:
        return a == b;
    case Match::AdaptingStart:
        return startAdapts && (rule.end & Bit(b)) != 0;
    case Match::Types:
        break;
    }
    return (rule.start & Bit(a)) != 0 && (rule.end & Bit(b)) != 0;
}

bool ShiftAndCtrlHeld()
{
    return GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) < 0;
}

// The pixel height of a connector's box, which facing connectors share.
float ConnectorTop(const CInstRef& ref, int number, float zoom)
{
    return ref.GetConnectorRect(number, zoom).Y;
}

} // namespace

pf::LinkTypeVerdict pf::JudgeLinkTypes(int a, int b, bool startAdapts)
{
    for (const TypeRule& rule : kRules)
        if (Matches(rule, a, b, startAdapts))
            return rule.accepts ? LinkTypeVerdict{rule.step, true} : LinkTypeVerdict{};
    return LinkTypeVerdict{};
}

// ===========================================================================
// Link rules
// ===========================================================================

bool CSchematicModifier::CanLink(const CInstRef& start, int startNumber, const CInstRef& end, int endInput) const
{
    // A connector that is not there takes no link, whatever the keys say.
    const int a = start.GetConnectorType(startNumber);
    const int b = end.GetInputType(endInput);
    if (a == 0 || b == 0)
        return false;
    if (ShiftAndCtrlHeld())
        return true;
    if (!pf::JudgeLinkTypes(a, b, start.IsConnectorAdapting(startNumber)).accepted)
        return false;
    return !CInstRef::PolySectionConflict(start, startNumber, end, endInput);
}

bool CSchematicModifier::CanLinkAt(int x1, int y1, int x2, int y2) const
{
    const float zoom = GetZoom();
    CInstRef start;
    CInstRef end;
    const int startNumber = HitTestInst(x1, y1, start) ? start.FindConnectorAt(x1, y1, zoom) : -1;
    const int endNumber = HitTestInst(x2, y2, end) ? end.FindConnectorAt(x2, y2, zoom) : -1;
    if (startNumber < 0 || endNumber < 0 || end.FindInputLinkFrom(endNumber, start, startNumber) >= 0)
        return false;
    return CanLink(start, startNumber, end, endNumber);
}

// ===========================================================================
// Auto-link
// ===========================================================================

std::vector<CLinkEnds> CSchematicModifier::FindAutoLinkRight(const CInstRef& ref) const
{
    const CInstCustom* shown = ShownModule();
    CInstPtrArray neighbours;
    if (!shown || ref.GetOutputCount() == 0
        || !shown->GetContent()->FindNeighboursH(ref.m_pInst, neighbours, GetAppSettings().m_autoLinkProximity))
        return {};
    const float zoom = GetZoom();
    const int firstOutput = ref.GetInputCount();
    for (CInstBase* neighbour : neighbours) {
        const CInstRef right(neighbour);
        for (int out = firstOutput; out < firstOutput + ref.GetOutputCount(); ++out)
            for (int in = 0; in < right.GetInputCount(); ++in)
                if (ConnectorTop(ref, out, zoom) == ConnectorTop(right, in, zoom)
                    && right.FindInputLinkFrom(in, ref, out) < 0 && CanLink(ref, out, right, in))
                    return {CLinkEnds(ref, out, right, in)};
    }
    return {};
}

std::vector<CLinkEnds> CSchematicModifier::FindAutoLinkLeft(const CInstRef& ref) const
{
    const CInstCustom* shown = ShownModule();
    CInstPtrArray neighbours;
    if (!shown || ref.GetInputCount() == 0
        || !shown->GetContent()->FindNeighboursLeft(ref.m_pInst, neighbours, GetAppSettings().m_autoLinkProximity))
        return {};
    const float zoom = GetZoom();
    for (CInstBase* neighbour : neighbours) {
        const CInstRef left(neighbour);
        const int firstOutput = left.GetInputCount();
        for (int in = 0; in < ref.GetInputCount(); ++in)
            for (int out = firstOutput; out < firstOutput + left.GetOutputCount(); ++out)
                if (ConnectorTop(ref, in, zoom) == ConnectorTop(left, out, zoom)
                    && ref.FindInputLinkFrom(in, left, out) < 0 && CanLink(left, out, ref, in))
                    return {CLinkEnds(left, out, ref, in)};
    }
    return {};
}

std::vector<CLinkEnds> CSchematicModifier::FindAutoLinksRight(const std::vector<CInstRef>& list) const
{
    std::vector<CLinkEnds> proposals;
    for (const CInstRef& ref : list)
        for (const CLinkEnds& ends : FindAutoLinkRight(ref))
            proposals.push_back(ends);
    return proposals;
}

std::vector<CLinkEnds> CSchematicModifier::FindAutoLinksLeft(const std::vector<CInstRef>& list) const
{
    std::vector<CLinkEnds> proposals;
    for (const CInstRef& ref : list)
        for (const CLinkEnds& ends : FindAutoLinkLeft(ref))
            proposals.push_back(ends);
    return proposals;
}

std::vector<CLinkEnds> CSchematicModifier::FindAutoLinks(const std::vector<CInstRef>& list) const
{
    std::vector<CLinkEnds> proposals = FindAutoLinksLeft(list);
    for (const CLinkEnds& ends : FindAutoLinksRight(list))
        proposals.push_back(ends);
    return proposals;
}

// ===========================================================================
// Link Selected
// ===========================================================================

bool CSchematicModifier::PlanChainLink(
    const CInstRef& left, const CInstRef& right, const std::vector<CLinkEnds>& planned, CLinkEnds& proposal)
{
    const auto plannedTo = [&](int in) {
        return std::any_of(planned.begin(), planned.end(), [&](const CLinkEnds& ends) {
            return ends.m_end.m_pInst == right.m_pInst && ends.m_endInput == in;
        });
    };
    const int firstOutput = left.GetInputCount();
    for (int out = firstOutput; out < firstOutput + left.GetOutputCount(); ++out)
        for (int in = 0; in < right.GetInputCount(); ++in)
            if (!right.IsInputLinked(in) && !plannedTo(in)) {
                proposal = CLinkEnds(left, out, right, in);
                return true;
            }
    return false;
}

std::vector<CLinkEnds> CSchematicModifier::PlanLinkSelected() const
{
    std::vector<CInstRef> sorted = m_selection;
    std::sort(sorted.begin(), sorted.end(), [](const CInstRef& a, const CInstRef& b) { return a.PrecedesInGrid(b); });
    std::vector<CLinkEnds> planned;
    const auto pair = [&](const CInstRef& left, const CInstRef& right) {
        CLinkEnds proposal;
        if (PlanChainLink(left, right, planned, proposal))
            planned.push_back(proposal);
    };
    for (size_t i = 0; i < sorted.size(); ++i) {
        const Gdiplus::Rect p = sorted[i].GetGridRect();
        bool haveColumn = false;
        int column = 0;
        for (size_t j = i + 1; j < sorted.size(); ++j) {
            const Gdiplus::Rect q = sorted[j].GetGridRect();
            if (!haveColumn) {
                if (p.X + p.Width < q.X) {
                    pair(sorted[i], sorted[j]);
                    column = q.X;
                    haveColumn = true;
                }
                continue;
            }
            if (q.X != column)
                break;
            // The entry after p reaches back over p's right edge but ends
            // before this candidate: the chain runs through it instead.
            const Gdiplus::Rect next = sorted[i + 1].GetGridRect();
            if (next.X < p.X + p.Width && next.X + next.Width < q.X)
                break;
            pair(sorted[i], sorted[j]);
        }
    }
    return planned;
}
