// The first steps of R2L_InitSound that both stream bases (CInstDynBase2
// and CInstMonoTest) share.
#pragma once

#include <vector>

#include "platform/mfc/Types.h"

class CInConnector;
class CSoundProcessBase;

namespace pf {

// Once per stamp and lane (a section initialises its four lanes with one
// stamp, and each lane needs its values), the request goes to every input
// first; then the data block that the lane's values go into. Begin gives
// null when the pass was made already, there is no block or the lane is
// outside 0 to 3.
class LaneInitPass {
public:
    // (engine lock held) [any]
    BYTE* Begin(
        int passStamp, CSoundProcessBase* process, int lane, const std::vector<CInConnector*>& inputs);

private:
    int m_stamp = -1;
    int m_lane = -1;
};

} // namespace pf
