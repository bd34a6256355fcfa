// Down-sample (368): closes an oversampled part of a section. The stage-1
// code of everything above its input runs twice per sample, with the same
// sample index, and the component passes the input's value on; stages 0, 2
// and 3 above it run once, as usual. It has no text: its compile writes the
// loop around the upstream code itself.
#pragma once

#include "codegen/stream/StreamBase.h"

class CInstDownSample : public CInstDynBase2 {
public:
    // The bytes stage 1 adds around the upstream code.
    static constexpr int kLoopBytes = 36;

    CInstDownSample(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    // Stage 1: the upstream stage-1 code inside a loop of two runs, then the
    // input's value into the output; other stages: the upstream code only.
    // Once per stamp and stage. (engine lock held) [any]
    void R2L_Compile(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code, short index) override;
    // The upstream code's bytes, and the loop's in stage 1. [any]
    int R2L_GetDataSize(int passStamp, int stage, short index) override;
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
};
