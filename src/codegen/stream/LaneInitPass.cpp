/*
 * Passes a lane's initialisation upstream once per stamp and lane, then finds the block to fill.
 */
#include "codegen/stream/LaneInitPass.h"

#include "core/graph/InConnector.h"
#include "core/graph/SoundProcessBase.h"

namespace pf {

BYTE* LaneInitPass::Begin(
    int passStamp, CSoundProcessBase* process, int lane, const std::vector<CInConnector*>& inputs)
{
    if (passStamp == m_stamp && lane == m_lane)
        return nullptr;
    // Recorded before the inputs are asked, so a request returning round a loop stops.
    m_stamp = passStamp;
    m_lane = lane;
    for (CInConnector* input : inputs)
        input->InitSound(passStamp, process, lane);
    BYTE* block = process ? process->GetDataBlock() : nullptr;
    return lane >= 0 && lane <= 3 ? block : nullptr;
}

} // namespace pf
