// The low-pass biquads: Biquad Filter (47 Stream, 79 Mono), Filter
// Coefficients (41) and Biquad Filter Coeff (40).
//
// Filter Coefficients turns a cutoff f (a fraction of half the sample rate)
// and a resonance Q into the five coefficients of the bilinear low-pass:
// with k = tan(pi f / 2), r = k / Q and n = 1 / (k^2 + 1 + r),
//   a0 = a2 = k^2 n, a1 = 2 a0, b1 = 2 (k^2 - 1) n, b2 = (k^2 + 1 - r) n.
// k comes from the engine's sine table (sin and cos of pi f / 2, the
// indices rounded to the nearest entry) and the processor's approximate
// reciprocal, as do 1/Q and n, so the coefficients carry about 12 bits. They
// are computed only on the samples whose index in the block has its two low
// bits 0 and held in between. The cutoff is clamped to 0.01 .. 0.997.
//
// Biquad Filter Coeff runs one direct-form-II section on input 0 with the
// coefficients of inputs 1 to 5, every sample:
//   w = x - b1 d1 - b2 d2, y = a0 w + a2 d2 + a1 d1, d2 = d1, d1 = w,
// where d2 takes d1 through +1e-18 and -1e-18, which flushes values too
// small to survive the addition to 0.
//
// Biquad Filter computes the coefficients itself (cutoff input 1 clamped to
// 0.005 .. 0.99, resonance input 2) and runs two such sections in series on
// input 0: 24 dB per octave, |H(fc)| = Q^2. Until the first update its
// coefficients are 0 and so is its output.
//
// Both coefficient makers floor the resonance at 0.01 before its reciprocal:
// a resonance of 0 (also what an unlinked input reads) would make the
// coefficients non-finite and keep the filter's state NaN for the rest of the
// voice.
//
// The sine lookups have two texts: one lane at a time through the x87 unit,
// and, with the lane-forms flag and the SSE2 flag set, all four lanes at once
// (SSE2 integer conversion and masking, four gathered scalar loads). Both
// give the same coefficients.
#pragma once

#include "codegen/stream/StreamBase.h"
#include "components/dsp/FamilyMember.h"

enum class EBiquad : int { kFilter, kCoefficients, kFilterCoeff, kCount };

// ---------------------------------------------------------------------------
// CInstBiquadFamily: the class of the three members; each writes its text
// and assembles it for the instance.
class CInstBiquadFamily : public CInstTableFamily<CInstDynBase2> {
public:
    // [gui]
    CInstBiquadFamily(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
        BYTE gridY, EBiquad member);
};

// Biquad Filter (47 Stream, 79 Mono), Filter Coefficients (41), Biquad Filter
// Coeff (40).
using CInstBiquadFilter = CInstMemberOf<CInstBiquadFamily, EBiquad::kFilter>;
using CInstFilterCoefficients = CInstMemberOf<CInstBiquadFamily, EBiquad::kCoefficients>;
using CInstBiquadFilterCoeff = CInstMemberOf<CInstBiquadFamily, EBiquad::kFilterCoeff>;
