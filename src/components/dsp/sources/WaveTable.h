// The custom wave table and its reader.
//
// Wave Table (621) turns one cycle of a wave, 256 points at input 0 (a float
// array, or a Graph when there is none), into 256 band-limited versions of
// it: row r of the table holds harmonics 1 to r (row 0 is silent, rows 128
// to 255 hold every harmonic 256 points carry; DC is always removed). It
// builds after loading and on a trigger at input 1, then triggers output 1.
// The table (256 rows of 256 floats) is a low buffer offered as a Mem block
// at output 0; the block and its address never change while the component
// lives, so readers hear a rebuild at once. A rebuild computes the rows into
// scratch memory and copies them in holding the engine mutex: no audio block
// plays a half-built table. Points that are not finite count as 0.
//
// Wave Table Read (608) plays such a table as Sawtooth plays its own (row
// from the frequency, phase, offset and hard sync alike; codegen notes in
// Oscillators.h), with 256-point rows and the interpolation at position +
// 0.5. Its code finds the table through a 32-bit cell in low memory, which
// the GUI side writes with one atomic store; 0 there (no table) leaves the
// output and the phase as they are. It takes the block at input 2 as a
// reader, but uses it only when it holds a whole table: any Mem creator may
// be linked there, and the code reads a quarter megabyte from the address.
#pragma once

#include <cstdint>

#include "codegen/stream/StreamBase.h"
#include "engine/EngineLowBlock.h"
#include "engine/MemBlock.h"

// ---------------------------------------------------------------------------
class CInstWaveTable : public CInstBase {
public:
    static constexpr int kRows = 256;
    static constexpr int kPoints = 256;
    static constexpr int kTableBytes = kRows * kPoints * int(sizeof(float));

    // Takes a zero-filled table and makes its block. [gui]
    CInstWaveTable(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    // The block dies first (its readers drop it), then the table is freed
    // holding the engine mutex. [gui]
    ~CInstWaveTable() override;

    void OnAfterLoad() override;                            // builds [gui]
    void L2R_TriggerId(int stamp, short index) override;    // input 1 builds [gui]
    CMemBlock* R2L_GetMem(int stamp, short index) override; // the block, whatever the index [any]
    CString GetTypeName() override;                         // [any]
    CString GetHelpText() override;                         // [any]

    // The table, null when low memory was exhausted. [any]
    const float* GetTable() const { return m_mem.Data(); }

private:
    void Build(int stamp);

    pf::OwnedMem m_mem;
};

// ---------------------------------------------------------------------------
class CInstWaveTableRead : public CInstDynBase2 {
public:
    // Writes the text for the engine's SSE2 and lane-form flags and
    // assembles it for the instance. [gui]
    CInstWaveTableRead(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstWaveTableRead() override; // leaves the block held [gui]

    void OnAfterLoad() override;                         // takes the table [gui]
    void OnInLinkChanged(short inIndex) override;        // inputs 2 and 3 take it [gui]
    void L2R_TriggerId(int stamp, short index) override; // input 2 takes it [gui]
    void UnlinkAll() override;                           // and leaves the block [gui]
    void RelinkAll() override;                           // and takes the table [gui]
    CString GetTypeName() override;                      // [any]
    CString GetHelpText() override;                      // [any]

    // A dying block: forgets it when it is the one held. [gui]
    void OnMemDeleted(CMemBlock* block);

    CMemBlock* GetBlock() const { return m_block; } // [gui]
    // The table the code reads, null for none. [any]
    const float* GetTablePointer() const;

private:
    // Pulls the block at input 2 and follows it: leaves the one held,
    // takes the new one and points the cell at its table when it is large
    // enough.
    void TakeTable(int stamp);
    void Forget();
    void SetCell(const void* table);

    pf::EngineLowBlock m_holder; // one uint32_t: the table's address, 0 for none
    CMemBlock* m_block = nullptr;
};
