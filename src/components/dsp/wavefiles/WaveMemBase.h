// CInstWaveMemBase: the base of the components whose code reads or writes
// one Mem block in place (Wave Read and its stereo, mono and byte forms, the
// wave writers).
//
// Everything the code addresses lives in one low holder of the component:
// the four limit lanes (16-byte aligned, each the last index the code may
// use, as a float), the block's data pointer as 32 bits, its size and the
// limit as an integer. The code loads the pointer once, skips its work when
// it is 0 and uses that value for every lane.
//
// The holder changes only under the engine mutex, pointer and limits
// together, so a block of the audio thread never pairs a new pointer with an
// old, larger limit. A block smaller than one frame of the component's
// layout, or one whose buffer does not lie below 2^31, is held and listed,
// but the code sees no block (pointer and limits 0).
//
// Threads: re-reads, drops and destruction on the GUI thread; the code on the
// audio thread.
#pragma once

#include <cstdint>

#include "codegen/stream/StreamBase.h"
#include "engine/EngineLowBlock.h"
#include "engine/MemBlock.h"

class CInstWaveMemBase : public CInstDynBase2 {
public:
    // What the code reads by absolute address.
    struct SCells {
        float limits[4];
        uint32_t data; // the block's buffer, 0 for none
        int32_t size;  // in bytes
        int32_t intLimit;
        int32_t pad;
    };

    CInstWaveMemBase(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstWaveMemBase() override; // leaves the held block [gui]

    float R2L_GetFloat(int stamp, short index) override; // lane 0 of the limits [any]
    void L2R_TriggerId(int stamp, short index) override; // pin 0 re-reads [gui]
    void OnReload() override;                            // OnAfterLoad [gui]

    // A dying block: forgets it and clears the holder when it is the one
    // held. [gui]
    void OnMemDeleted(CMemBlock* block);

    CMemBlock* GetBlock() const { return m_block; } // [gui]
    // The holder, null when low memory was exhausted. [any]
    const SCells* GetCells() const { return m_cells.As<SCells>(); }

protected:
    // The last index the code may use in the block, negative when the block
    // is smaller than one frame of the component's layout. [gui]
    virtual int LastIndex(const CMemBlock& block) const = 0;
    // Called under the engine mutex before the holder takes a new block (or
    // none): members whose code follows the block's channel count rebuild
    // it here. [gui]
    virtual void FollowLayout(const CMemBlock* /*block*/) { }

    // Pulls input 0 and follows it: leaves the block held, takes the new one
    // and fills the holder. [gui]
    void ReRead(int stamp);
    // Leaves the block held and clears the holder. [gui]
    void Forget();
    // Formats the address of a holder field into `text`; false when there is
    // no holder or the address cannot go into code.
    bool Address(CString& text, const char* format, const void* field) const;
    SCells* Cells() const { return m_cells.As<SCells>(); }
    // Assembles m_asmText, or drops it when it could not be written.
    void BuildText(bool written);

private:
    // The holder for `block` (none for null). (engine lock held)
    void FillCellsNoLock(const CMemBlock* block);

    pf::EngineLowBlock m_cells;
    CMemBlock* m_block = nullptr;
};

namespace pf {

// Which frame sizes a block holds: the last index of `bytes` bytes in frames
// of `frameBytes`, -1 when not even one frame fits. [any]
inline int LastFrameIndex(int bytes, int frameBytes)
{
    return bytes >= frameBytes ? bytes / frameBytes - 1 : -1;
}

// Whether generated code may carry the buffer's address: it lies below 2^31.
bool IsLowBuffer(const void* data);

} // namespace pf
