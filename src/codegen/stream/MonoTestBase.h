// CInstMonoTest: a second base for components that generate code, simpler
// than CInstDynBase2: it keeps no assembled block. It holds one text per
// stage (1, 2 and 3, filled by the derived class) and named float variables,
// and assembles the text of a stage with the one-pass assembler at every
// section compile, binding the variables, "out%d" and "in%d" to their data
// offsets at that moment. The data conventions are those of CInstDynBase2
// (StreamBase.h). The texts use the forms the one-pass assembler holds, and
// any address a derived class formats into them goes through
// pf::FormatCodeAddress.
//
// Threads: as CInstDynBase2's passes (engine lock held).
#pragma once

#include <cstdint>
#include <vector>

#include "codegen/stream/LaneInitPass.h"
#include "core/graph/InstBase.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

class CAsmFloatVar;

class CInstMonoTest : public CInstBase {
public:
    CInstMonoTest(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstMonoTest() override; // deletes the variable records

    // Once per stamp: 16 bytes per output, the request up every input,
    // then 16 bytes per variable. (engine lock held) [any]
    void R2L_AllocateOffsets(int passStamp, int& offset, short index) override;
    // Upstream first, once per stamp and stage; then the stage's text
    // (stage 1 even when empty, 2 and 3 when not empty; stage 0 none).
    // Another stage: a message, nothing added. (engine lock held) [any]
    void R2L_Compile(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code, short index) override;
    // Up every input, once per stamp: the voice-start list of a poly
    // section reaches what lies upstream. The variables of this base are
    // not in the list, which holds code-block variables. (engine lock held)
    // [any]
    void R2L_InitData(int passStamp, CInitDataContext* context, short index) override;
    // Upstream first; once per stamp and lane the variables' 32 bits and 0
    // into the outputs' lane. (engine lock held) [any]
    void R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane, short index) override;
    int R2L_GetOffset(short index) override; // the output's; 0 past the last [any]
    // Along every link of every output, once per stamp. [any]
    void L2R_PolyRefresh(int stamp, int value, short index) override;
    void L2R_PolyRefreshLane(int stamp, int value, int lane, short index) override;
    // The collection walk: down every output / up every input, once per
    // collect stamp. (engine lock held) [any]
    void L2R_GetCompileInsts(int stamp, CInstPtrArray* list, short index) override;
    void R2L_GetCompileInsts(int stamp, CInstPtrArray* list, short index) override;
    bool IsCompiledFor(int stamp) override; // the collect stamp equals it [any]

    // A new variable at the end of the list. [gui]
    virtual void AddVar(const CString& name, uint32_t value);

    const std::vector<CAsmFloatVar*>& GetVars() const { return m_vars; } // [any]

protected:
    int m_refreshLaneStamp = -1;
    int m_allocationStamp = -1;
    int m_dataInitStamp = -1;
    pf::LaneInitPass m_laneInit;
    int m_refreshStamp = -1;
    int m_collectStamp = -1;
    CString m_stage1Text;
    CString m_stage2Text;
    CString m_stage3Text;
    std::vector<CAsmFloatVar*> m_vars; // owned, in order of addition
    std::vector<int> m_outOffsets;
    int m_stageStamps[4] = {-1, -1, -1, -1};

private:
    // The stage's text, null for none (stage 0, or an empty text of stage 2
    // or 3).
    const CString* StageText(int stage) const;
    void CompileText(const CString& text, pf::CodeSink& code);
};
