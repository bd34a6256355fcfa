// CInstMemToWaveArray (448, "Mipmap"): band-limited copies of a Mem that
// holds a set of single-cycle wave tables, one set per mip level, for the
// wave-table oscillators that pick a level by pitch. Each level low-passes
// all the tables, by a cascade of one-pole filters or by clearing FFT bins,
// at a cutoff that falls by a fixed fraction of an octave from level to
// level. The result is a MemArray of one block per table per level, all in
// one low buffer the component owns; block i * tables + k is table k of
// level i.
//
// Built on the thread that triggers it (the GUI thread in practice); the
// new blocks are announced before the old ones die and their buffer is
// freed.
#pragma once

#include "components/data/arrays/MemBuffers.h"

class CInstMemToWaveArray : public CInstMemArrayMakerBase {
public:
    using CInstMemArrayMakerBase::CInstMemArrayMakerBase;

    void OnInLinkChanged(short inIndex) override;    // slot 49 [gui]
    int R2L_GetInt(int stamp, short index) override; // slot 64: pin 1 the levels [any]

    // The drop routine: a dying source is forgotten; the levels stay, they
    // are copies. [gui]
    void OnMemDeleted(CMemBlock* block);

    int m_tables = 0; // per level, in the last build

protected:
    void Build(int stamp, const CMemBlock* source) override;

private:
    struct Settings {
        int size;    // floats per table
        float maxc;  // pre-filter cutoff at level 0, Hz
        int stack;   // filter stages, 0..5
        bool temp;   // FFT band-limiting instead of the filter
        double mmpo; // levels per octave
    };

    void BuildLevel(const Settings& settings, int level, int tables, float* place) const;
};
