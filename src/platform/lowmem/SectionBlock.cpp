#include "platform/lowmem/SectionBlock.h"

#include "platform/lowmem/LowMem.h"

extern "C" void PfSectionBlockEntry(const void* code, uint32_t dataBlock, int32_t frames,
                                    const pf::SectionGather* gathers, int32_t gatherCount);

namespace pf {

void RunSectionBlock(const void* code, void* dataBlock, int frames, const SectionGather* gathers,
                     int gatherCount)
{
    (void)Low32(code); // generated code lies in low memory; anything else is a mix-up
    if (frames <= 0)
        return;
    PfSectionBlockEntry(code, Low32(dataBlock), frames, gathers, gatherCount > 0 && gathers ? gatherCount : 0);
}

} // namespace pf
