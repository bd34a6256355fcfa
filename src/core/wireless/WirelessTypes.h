#pragma once
// What the two wireless ends share: the flags of how an end's connector type
// was set (stored in their records), the type id of the module properties
// component they stop at, and the families of stream types that an adaptive
// end follows.
#include "core/symbol/ConnectorTypes.h"
#include "platform/mfc/Types.h"

namespace pf::wireless {

constexpr BYTE kFixed = 1;
constexpr BYTE kFollowsStream = 2;
constexpr BYTE kFollowsBooleanStream = 4;

constexpr short kModulePropertiesGuiId = 400;

inline bool IsStreamFamily(int type)
{
    using namespace pf::conn;
    return type == Poly || type == Mono || type == Mono4 || type == Stream;
}

inline bool IsBooleanStreamFamily(int type)
{
    using namespace pf::conn;
    return type == PolyBoolean || type == MonoBoolean || type == StreamBoolean;
}

} // namespace pf::wireless
