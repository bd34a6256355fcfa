/*
 * Finds the components inside a module, at any depth, that can reach the system, and words the
 * questions asked about them. FindSystemReaching walks the nested modules, filters with
 * IsSystemReaching and gathers display names; the two question functions turn such a list into
 * text and leave the decision to their caller.
 */
#include "core/module/ReachingComponents.h"

#include <algorithm>
#include <set>

#include "core/graph/SystemReach.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "core/symbol/Symbol.h"

namespace pf {
namespace {

// The component's display name, or its symbol's title for a class that
// shows none (the code component under type id 69), so that the question
// names every component it lists.
CString ReachingName(CInstBase& inst)
{
    const CString name = inst.GetTypeName();
    if (!name.IsEmpty() || !inst.GetSymbol())
        return name;
    return inst.GetSymbol()->GetTitle();
}

void VisitBelow(CInstCustom& module, std::set<const CInstCustom*>& seen,
    const std::function<void(CInstBase& inst)>& visit)
{
    // Each module is entered once, so a module met again, even through a cycle, ends the
    // recursion.
    if (!seen.insert(&module).second)
        return;
    for (CInstBase* inst : module.GetContent()->GetInsts()) {
        if (!inst)
            continue;
        // A component is visited before its contents. The starting module is not visited itself,
        // nor is a built-in module as such; only what they contain is.
        visit(*inst);
        if (auto* inner = inst->IsModule() ? dynamic_cast<CInstCustom*>(inst) : nullptr)
            VisitBelow(*inner, seen, visit);
        if (auto* builtIn = dynamic_cast<CInstCustom*>(GetBuiltInModule(inst)))
            VisitBelow(*builtIn, seen, visit);
    }
}

// The reasons both questions give, before what each asks.
CString TrustReasons(const CString& name, const std::vector<CString>& components)
{
    return name + " can start programs, write files or run its own machine code ("
        + JoinComponentNames(components) + ").";
}

} // namespace

bool IsSystemReaching(const CInstBase& inst)
{
    return SystemReachOf(inst) != SystemReach::kNothing;
}

void ForEachComponentBelow(CInstCustom& module, const std::function<void(CInstBase& inst)>& visit)
{
    std::set<const CInstCustom*> seen;
    VisitBelow(module, seen, visit);
}

std::vector<CString> FindSystemReaching(CInstCustom& module)
{
    std::vector<CString> names;
    ForEachComponentBelow(module, [&names](CInstBase& inst) {
        if (!IsSystemReaching(inst))
            return;
        const CString name = ReachingName(inst);
        // Compares names, not components: two components with the same name give one entry, placed
        // where the first was met.
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    });
    return names;
}

CString JoinComponentNames(const std::vector<CString>& components)
{
    CString list;
    for (const CString& component : components) {
        // Names "A" and "B" give "A, B"; no names give an empty text.
        if (!list.IsEmpty())
            list += ", ";
        list += component;
    }
    return list;
}

CString TrustQuestion(const CString& name, const std::vector<CString>& components)
{
    return TrustReasons(name, components) + " Run it?";
}

CString ExportTrustQuestion(const CString& name, const std::vector<CString>& components)
{
    return TrustReasons(name, components) + " Export it?";
}

} // namespace pf
