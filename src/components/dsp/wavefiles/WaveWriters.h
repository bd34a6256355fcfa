// The wave writers and Mono Counter.
//
// Wave Write (355), its stereo form (345) and Wave Write Byte (377) write the
// value of lane 0 into their Mem block at the index of lane 0, once per run
// of their code, and pass the value on; they belong in mono sections. A
// negative index writes sample 0; an index past the block, or one too large
// to convert to an integer, writes nothing. Wave Write Byte stores the low 8
// bits of the value rounded to an integer and changes no other byte.
//
// Mono Counter (343) counts samples from 0 in all four lanes (the output is
// the count before the sample's increment); its reset input starts it again.
// The count lives in the component, so every sound process running the code
// advances it, and as a float it stops growing at 2^24.
#pragma once

#include "components/dsp/wavefiles/WaveMemBase.h"

// ---------------------------------------------------------------------------
// What the three writers share: the text around the member's store.
class CInstWaveWriteBase : public CInstWaveMemBase {
public:
    using CInstWaveMemBase::CInstWaveMemBase;

protected:
    // The text: the pass-through, the index of lane 0 in waveindex[0]
    // (clamped to the limits too when `clampAbove`), the bound tests, then
    // `store` with eax = the index and ebx = the data pointer.
    void WriteText(
        const char* passThrough, bool clampAbove, const char* store, const char* extraDeclarations = "");
};

// ---------------------------------------------------------------------------
// Wave Write (355) and its stereo form (345): their value inputs ask the
// outputs linked to them for the Mono type.
class CInstWaveWriteMono : public CInstWaveWriteBase {
public:
    using CInstWaveWriteBase::CInstWaveWriteBase;

    void OnAfterLoad() override;                           // the value types, then re-read [gui]
    void L2R_LinkChanged(int stamp, short index) override; // a pin above 0: Mono upstream [gui]
};

class CInstWaveWrite : public CInstWaveWriteMono {
public:
    CInstWaveWrite(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]

protected:
    int LastIndex(const CMemBlock& block) const override;
};

class CInstWaveWriteStereo : public CInstWaveWriteMono {
public:
    CInstWaveWriteStereo(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]

protected:
    int LastIndex(const CMemBlock& block) const override;
};

// ---------------------------------------------------------------------------
// Wave Write Byte (377): re-reads on every link change of its inputs, and
// lets its block go when unlinked.
class CInstWaveWriteByte : public CInstWaveWriteBase {
public:
    CInstWaveWriteByte(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    void OnAfterLoad() override;                  // pins 1 and 2 passed on, then re-read [gui]
    void OnInLinkChanged(short inIndex) override; // re-reads [gui]
    void UnlinkAll() override;                    // and leaves the block [gui]
    void RelinkAll() override;                    // and re-reads [gui]
    CString GetTypeName() override;               // [any]
    CString GetHelpText() override;               // [any]

protected:
    int LastIndex(const CMemBlock& block) const override;
};

// ---------------------------------------------------------------------------
class CInstMonoCounter : public CInstDynBase2 {
public:
    struct SLanes {
        float increment[4]; // all 1
        float count[4];
    };

    CInstMonoCounter(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    // Pin 0: the count starts again from 0, under the engine mutex. [gui]
    void L2R_TriggerId(int stamp, short index) override;
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]

    const SLanes* GetLanes() const { return m_lanes.As<SLanes>(); } // [any]

private:
    pf::EngineLowBlock m_lanes;
};
