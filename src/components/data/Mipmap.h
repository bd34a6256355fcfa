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

#include "components/data/ArrayBase.h"
#include "exe/MemBlock.h"

class CInstMemToWaveArray : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;
    ~CInstMemToWaveArray() override;

    void OnAfterLoad() override;                                      // slot 47 [gui]
    void OnInLinkChanged(short inIndex) override;                     // slot 49 [gui]
    int R2L_GetInt(int stamp, short index) override;                  // slot 64: pin 1 the levels [any]
    CString R2L_GetString(int stamp, short index, int mode) override; // slot 66 [any]
    void L2R_TriggerId(int stamp, short index) override;              // slot 91 [any]
    void UnlinkAll() override;                                        // slot 113 [gui]
    void RelinkAll() override;                                        // slot 114 [gui]
    CMemBlockArray* R2L_GetMemArray(int stamp, short index) override; // slot 158 [any]

    // The drop routine: a dying source is forgotten; the levels stay, they
    // are copies. [gui]
    void OnMemDeleted(CMemBlock* block);

    CMemBlock* m_source = nullptr; // in its reader list while held
    pf::OwnedMem m_levels;
    int m_levelCount = 0;

private:
    struct Settings {
        int size;    // floats per table
        float maxc;  // pre-filter cutoff at level 0, Hz
        int stack;   // filter stages, 0..5
        bool temp;   // FFT band-limiting instead of the filter
        double mmpo; // levels per octave
    };

    // Builds anew with the stamp, then announces on output 0 and releases
    // what was built before.
    void Rebuild(int stamp);
    // The former levels, handed back for release after the announcement.
    pf::OwnedMem Build(int stamp);
    void BuildLevel(const Settings& settings, int level, int tables, float* place) const;
};
