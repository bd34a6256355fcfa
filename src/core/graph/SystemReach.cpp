/*
 * Finds a component's reach by casting it to SystemReaching at run time; without that trait it is
 * kNothing.
 */
#include "core/graph/SystemReach.h"

#include "core/graph/InstBase.h"

namespace pf {

SystemReach SystemReachOf(const CInstBase& inst)
{
    const auto* trait = dynamic_cast<const SystemReaching*>(&inst);
    return trait ? trait->GetSystemReach() : SystemReach::kNothing;
}

} // namespace pf
