#pragma once

// What the built-plug-in component hands to the entry point "main" of a
// plug-in made by the authoring tool: three pointer-sized words, called with
// the System V convention, the owner always the first argument.

#include <cstddef>
#include <cstdint>

namespace pf::vst {

using BuiltPluginOffsetProc = intptr_t (*)(void* owner, intptr_t index);

struct CBuiltPluginCallbacks {
    BuiltPluginOffsetProc outputOffset = nullptr;
    BuiltPluginOffsetProc inputOffset = nullptr;
    void* owner = nullptr;
};
static_assert(offsetof(CBuiltPluginCallbacks, outputOffset) == 0);
static_assert(offsetof(CBuiltPluginCallbacks, inputOffset) == 8);
static_assert(offsetof(CBuiltPluginCallbacks, owner) == 16);
static_assert(sizeof(CBuiltPluginCallbacks) == 24);

} // namespace pf::vst
