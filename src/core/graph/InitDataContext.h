// CInitDataContext: the record that a compile hands down with R2L_InitData
// and R2L_BusInitData.
//
// A compile initialises the data of its section in two phases with one pass
// stamp: first with the record reset and its first-phase flag set, reaching
// only the paths in use, then with the flag clear, reaching every path. A
// component that passes the request on to a path not in use clears the
// active flag for that path and puts it back afterwards. Value outputs
// (Float, Int, Boolean) append themselves to the value-output list once per
// pass.
#pragma once

#include <vector>

#include "core/graph/ValueRecords.h"
#include "platform/mfc/Object.h"
#include "platform/mfc/Types.h"

class COutConnector;

class CInitDataContext : public CObject {
public:
    CInitDataContext() { Reset(); }

    // Empties both component lists and the value-output list, sets both
    // flags and takes the pass stamp (-1: no pass). [any]
    void Reset(int passStamp = -1);

    // Enters a component in the first list and answers whether it was new
    // there; while the active flag is set it also enters it in the second
    // list (once). [any]
    bool Register(CInstBase* inst);

    // Appends a value output (the output keeps it to once per pass). [any]
    void AddValueOutput(COutConnector* output) { m_valueOutputs.push_back(output); }

    BYTE m_bFirstPhase = 1;
    int m_passStamp = -1;
    BYTE m_bActive = 1;
    std::vector<COutConnector*> m_valueOutputs;
    CInstPtrArray m_insts;       // every component registered in the pass
    CInstPtrArray m_activeInsts; // those registered while the active flag was set
};
