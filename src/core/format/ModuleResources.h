// The built-in "MODULE" resources and the loader of the modules they hold.
//
// A resource is the program's own constant data: a u32 length L, a u16
// format version, then L bytes holding one module record with its leading
// type id 1. The program registers each one under its resource number at
// start-up, before the first schematic is loaded; the registry keeps the
// pointer, not a copy, and is read on the GUI thread.
#pragma once

#include <cstddef>

#include "platform/mfc/Types.h"

class CInstCustom;
class CSynthBase;

namespace pf {

struct ModuleResource {
    const BYTE* data = nullptr;
    size_t size = 0;
};

// Registers the bytes under a resource number. Refused (false): null or
// empty bytes, and a number already registered with other bytes (the same
// bytes again are accepted). [gui]
bool RegisterModuleResource(int resourceId, const BYTE* data, size_t size);
// Removes a number's entry (tests that register their own); false when it
// had none. [gui]
bool UnregisterModuleResource(int resourceId);
// The bytes registered under a number; empty when none. [gui]
ModuleResource FindModuleResource(int resourceId);

} // namespace pf

// A new module with the engine root, no parent and the module's symbol, read
// from the "MODULE" resource of that number with the resource's own format
// version; its shared-module id is 0 and its after-load step has run. Null,
// after a message, when the resource is missing or does not hold one whole
// module record. The caller owns the module. [gui]
CInstCustom* LoadBuiltinModule(int resourceId, CSynthBase* root);
