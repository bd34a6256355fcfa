// Pitch to Freq (35): a stream of pitches (MIDI note numbers, fractions
// allowed) to the frequency form the oscillators take, the frequency divided
// by half the sample rate:
//   out = 0.5 x factor x 2^((pitch - 57) / 12), factor = 440 / (rate / 2),
// so that pitch 69 gives 440 Hz. The power of two is e^x by its power series
// up to x^12, with coefficients rounded to ten decimals; away from pitch 57
// the result drifts from the exact power (about +32 cents at pitch 0, -0.5
// at 127). Quarter rate: the output changes only on the samples whose index
// in the block has its two low bits 0.
//
// The factor stands in four floats of a 16-byte aligned block in low memory;
// the code reads the block through a 32-bit cell (also in low memory) that
// holds its address, so a new sample rate takes effect at the next update
// without a recompile. The component follows the engine's sample rate as a
// sample-rate listener (44,100 Hz without an engine).
#pragma once

#include "codegen/stream/StreamBase.h"
#include "engine/EngineLowBlock.h"

class CInstPitchToFreq : public CInstDynBase2 {
public:
    // Makes the factor block, fills it, writes the text with the cell's
    // address and assembles it for the instance; inside an engine, listens
    // to its sample rate. [gui]
    CInstPitchToFreq(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    // Stops listening; the block is freed once no compiled code can read it.
    // [gui]
    ~CInstPitchToFreq() override;

    // The base's, then the engine stops telling it of new sample rates. [gui]
    void UnlinkAll() override;
    // The base's, then (inside an engine) it listens again and takes the
    // engine's sample rate. [gui]
    void RelinkAll() override;
    // The factor for the engine's sample rate (44,100 without an engine).
    // [gui]
    void OnSampleRateChanged() override;
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]

    // Writes the factor for `sampleRate` into all four floats; the code
    // reads it from its next update on. [any]
    void SetFactorFor(double sampleRate);
    // The factor's first float; 0 when low memory ran out. [any]
    float GetFactor() const;

private:
    // The factor block (four floats), then the cell with its address.
    struct SFactorBlock {
        float factor[4];
        uint32_t address;
    };

    void Listen();

    pf::EngineLowBlock m_block; // SFactorBlock
    CSynth* m_pSynth;           // the engine root, null outside an engine
};
