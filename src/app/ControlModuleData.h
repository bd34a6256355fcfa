// The control modules in the program's own data: the bytes that the build
// tool pf_make_control_modules writes into ControlModuleData.cpp (in the
// build folder, the library pf_control_module_data), in the resource form of
// ModuleResources.h, lowest resource number first. ProgramServices
// registers them at start-up.
#pragma once

#include <cstddef>

#include "platform/mfc/Types.h"

namespace pf {

struct ControlModuleData {
    int resourceId;
    const BYTE* data;
    size_t size;
};

// Every control module's bytes. [any]
struct ControlModuleTable {
    const ControlModuleData* rows;
    size_t count;
    const ControlModuleData* begin() const { return rows; }
    const ControlModuleData* end() const { return rows + count; }
};
ControlModuleTable GetControlModuleData();

} // namespace pf
