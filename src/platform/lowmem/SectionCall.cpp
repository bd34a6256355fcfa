#include "platform/lowmem/SectionCall.h"

#include "platform/lowmem/LowMem.h"

extern "C" void PfSectionEntry(const void* code, uint32_t dataBlock, int32_t arg);

namespace pf {

void CallSection(const void* code, void* dataBlock, int32_t arg)
{
    (void)Low32(code); // generated code lies in low memory; anything else is a mix-up
    PfSectionEntry(code, Low32(dataBlock), arg);
}

} // namespace pf
