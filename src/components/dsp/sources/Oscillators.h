// The band-limited wavetable oscillators: Sawtooth (27), Sawtooth DB (196),
// Sawtooth HB (157), Triangle (165) and the reduced Sawtooth NI (72).
//
// Each plays one cycle of a row of the engine's band-limited sawtooth or
// triangle table (256 rows of 2,048 samples; sawtooth row r holds harmonics
// 1 to r, triangle row r the odd harmonics 1 to 2r - 1). Pins: input 0 the
// frequency (1.0 = half the sample rate), input 1 a phase offset in cycles
// (added when the table is read, not accumulated), input 2 hard sync (the
// phase restarts in a lane where it rises from false to true); output 0 the
// table value. The phase, in cycles per lane, grows by half the frequency per
// sample and loses 1 once when it reaches 1; the value of a sample is read at
// the phase before its advance.
//
// The first four share one generator. From the frequency f it picks the row
// whose highest harmonic stays below half the sample rate, through the
// processor's approximate reciprocal and the default rounding of
// round(min(x, 255) - 0.5), which is the whole part of x:
//   Sawtooth x = 1/f, Sawtooth DB x = 2/f (harmonics up to twice the band),
//   Sawtooth HB x = 1/(2f) (up to half the band), Triangle x = (1/f + 1)/2
//   (its row r reaches harmonic 2r - 1).
// Frequency 0 reads row 254 and the phase stands still; row 255 is never
// read; a frequency above 1 reads row 0 (silence) on Sawtooth and Triangle.
// It reads the two samples around the position (rounded to the nearest
// index, wrapping modulo 2,048) and interpolates linearly along the segment
// from the rounded index to the next, extending it backwards in the half
// interval below the rounded index. A negative frequency lets the phase run
// below 0 and a step above 1 lets it grow; every table index is masked, so
// nothing outside the table is read.
//
// The text has an SSE2 variant and one without SSE2 (x87 conversions) that
// give the same results, chosen by the engine's SSE2 flag when the instance
// is made; each class assembles its text once (ClassWideCode). With the
// lane-forms flag (codegen/assemblers/ProcessorFeatures.h) the SSE2 variant also does
// the weight, the sample reads and the interpolation of all four lanes at
// once, the interpolation rounding in single precision instead of the x87
// unit's 53 bits (a difference of a few units in the last place).
//
// Sawtooth NI: input 0 is the frequency as a fraction of the sample rate
// (the phase grows by it, before the read), the row counts the harmonics
// below half the sample rate, and the nearest sample is read without
// interpolation or sync. Assembled per instance.
#pragma once

#include "codegen/stream/StreamBase.h"
#include "components/dsp/FamilyMember.h"

enum class EWaveOsc : int { kSawtooth, kSawtoothDb, kSawtoothHb, kTriangle, kCount };

// ---------------------------------------------------------------------------
// CInstWaveOsc: the class of the four generator members.
class CInstWaveOsc : public CInstTableFamily<CInstDynBase2> {
public:
    // Makes sure the engine's table is being filled, writes the variant the
    // SSE2 flag picks and takes the class-wide block. [gui]
    CInstWaveOsc(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY,
        EWaveOsc member);
};

using CInstSawtooth = CInstMemberOf<CInstWaveOsc, EWaveOsc::kSawtooth>;
using CInstSawtoothDb = CInstMemberOf<CInstWaveOsc, EWaveOsc::kSawtoothDb>;
using CInstSawtoothHb = CInstMemberOf<CInstWaveOsc, EWaveOsc::kSawtoothHb>;
using CInstTriangle = CInstMemberOf<CInstWaveOsc, EWaveOsc::kTriangle>;

// ---------------------------------------------------------------------------
// CInstSawtoothNi: Sawtooth NI (72).
class CInstSawtoothNi : public CInstDynBase2 {
public:
    // Makes sure the sawtooth table is being filled, writes the text and
    // assembles it for the instance. [gui]
    CInstSawtoothNi(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    CString GetTypeName() override; // [any]
};
