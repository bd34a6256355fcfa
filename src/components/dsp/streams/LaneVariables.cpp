/*
 * Turns a variable's name and a lane number into the address of one float in a process's data
 * block, or null if a check fails, and stores through that address.
 */
#include "components/dsp/streams/LaneVariables.h"

#include "codegen/languages/Code.h"
#include "codegen/stream/StreamBase.h"
#include "engine/SoundProcess.h"

namespace pf {

float* LaneVariable(const CCode* code, CSoundProcessBase* process, const char* name, int lane)
{
    const CVar* var = code ? code->FindVar(name) : nullptr;
    BYTE* block = process ? process->GetDataBlock() : nullptr;
    if (!var || !block || lane < 0 || lane > 3 || var->m_offset < kZeroSlotEnd)
        return nullptr;
    // A process of a known size must hold the whole slot.
    const auto* sized = dynamic_cast<const CSoundProcess*>(process);
    if (sized && var->m_offset + 16 > sized->GetDataSize())
        return nullptr;
    // A lane is one 4-byte float of a 16-byte slot: offset 4176 with lane 2 gives byte 4184.
    return reinterpret_cast<float*>(block + var->m_offset + 4 * lane);
}

void SetLaneVariable(const CCode* code, CSoundProcessBase* process, const char* name, int lane, float value)
{
    if (float* at = LaneVariable(code, process, name, lane))
        StoreDataFloat(reinterpret_cast<BYTE*>(at), 0, value);
}

} // namespace pf
