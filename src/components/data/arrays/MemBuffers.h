// The memory buffer components: they make Mem blocks from a size or an
// array, cut one block into equal parts, pick a block out of a MemArray,
// read and write single bytes, expose address and size, and reduce a block
// of samples to minimum and maximum arrays.
//
// Creators own their blocks and buffers through pf::OwnedMem and replace
// them with pf::ReplaceMemBlock: the new block is announced on output 0
// before the old one dies and its buffer is freed. Components that keep a
// block they did not make (Mem to MemArray, Mem Get At) are in its reader
// list and forget it when it dies (OnMemDeleted, their drop routine).
#pragma once

#include <cstddef>
#include <vector>

#include "components/data/arrays/ArrayBase.h"
#include "engine/MemBlock.h"

class CArchive;

namespace pf::data {

// The text dump of a MemArray: "n waves=%d", a heading, then each block's
// index and size in bytes.
CString MemArrayText(const std::vector<CMemBlock*>& blocks);

// Reads past `count` stored bytes in pieces: the bytes of a stored block too
// large to keep. [gui]
void SkipBytes(CArchive& archive, size_t count);

} // namespace pf::data

// ===========================================================================
// CInstMemCreate: Create (pin 1) makes a zeroed block of Size bytes (none
// for a size below 1 or above pf::kMaxMemBlockBytes); Delete (pin 2) drops
// it. Stored: the byte count and the bytes.
// ===========================================================================
class CInstMemCreate : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;

    void LoadData(CArchive& archive, WORD fileVersion) override; // slot 23 [gui]
    void SaveData(CArchive& archive) override;                   // slot 24 [gui]
    void L2R_TriggerId(int stamp, short index) override;         // slot 91 [any]
    CMemBlock* R2L_GetMem(int stamp, short index) override;      // slot 157 [any]

    pf::OwnedMem m_mem;
};

// ===========================================================================
// CInstMemToInteger: output 0 the block's address (its buffer is low memory,
// so the address fits in 31 bits), output 1 its size in bytes.
// ===========================================================================
class CInstMemToInteger : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;

    int R2L_GetInt(int stamp, short index) override;     // slot 64 [any]
    void L2R_TriggerId(int stamp, short index) override; // slot 91: pin 0 [any]

    int m_address = 0;
    int m_size = 0;
};

// ===========================================================================
// CInstArrayToMem: Float Array to Mem (457) and Int Array to Mem (458): the
// array as a mono block of 32-bit floats; an empty or missing array keeps
// the previous block. The input pin's type chooses the kind and the names.
// ===========================================================================
class CInstArrayToMem : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;

    void OnAfterLoad() override;                            // slot 47 [gui]
    CMemBlock* R2L_GetMem(int stamp, short index) override; // slot 157 [any]
    void L2R_TriggerId(int stamp, short index) override;    // slot 91 [any]
    CString GetTypeName() override;                         // slot 122 [any]
    CString GetHelpText() override;                         // slot 123 [any]

    pf::OwnedMem m_mem;

private:
    bool TakesFloats() const;
    // The pulled array as floats; empty for none.
    std::vector<float> PullValues(int stamp);
};

// ===========================================================================
// CInstMemToFloatArrayMinMax: outputs 0-3 left min, left max, right min,
// right max over groups of Step samples; output 4 the number of groups.
// ===========================================================================
class CInstMemToFloatArrayMinMax : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;

    void OnInLinkChanged(short inIndex) override;                    // slot 49 [gui]
    int R2L_GetInt(int stamp, short index) override;                 // slot 64 [any]
    void L2R_TriggerId(int stamp, short index) override;             // slot 91: pins 0, 1 [any]
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override; // slot 159 [any]

    CFloatArray m_arrays[4]; // left min, left max, right min, right max
    int m_samples = 0;

private:
    void Compute(const CMemBlock& block, int step);
};

// ===========================================================================
// CInstMemArrayMakerBase: a MemArray made from one source block, which the
// component holds as a reader (Mem to MemArray, Mipmap). A build takes the
// stamp of the trigger that asked for it (a new one after loading and
// relinking), announces the new array on output 0, and only then lets the
// former blocks die. Unlinked, the component leaves its source and drops its
// blocks.
// ===========================================================================
class CInstMemArrayMakerBase : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;
    ~CInstMemArrayMakerBase() override;

    void OnAfterLoad() override;                                      // slot 47 [gui]
    CString R2L_GetString(int stamp, short index, int mode) override; // slot 66: the dump [any]
    void L2R_TriggerId(int stamp, short index) override;              // slot 91 [any]
    void UnlinkAll() override;                                        // slot 113 [gui]
    void RelinkAll() override;                                        // slot 114 [gui]
    CMemBlockArray* R2L_GetMemArray(int stamp, short index) override; // slot 158: none when empty [any]

    CMemBlock* m_source = nullptr; // in its reader list while held
    pf::OwnedMem m_built;

protected:
    // Fills m_built (empty on entry) from the source, pulling the other
    // inputs with the stamp; nothing without a source. [any]
    virtual void Build(int stamp, const CMemBlock* source) = 0;
    void Rebuild(int stamp);
    // Leaves the source and forgets it.
    void LeaveSource();
};

// ===========================================================================
// CInstMemToMemArray: the source cut into parts of `size` floats (the bytes
// beyond the last whole part are not covered); the parts point into the
// source and die with it.
// ===========================================================================
class CInstMemToMemArray : public CInstMemArrayMakerBase {
public:
    using CInstMemArrayMakerBase::CInstMemArrayMakerBase;

    // The drop routine: the dying source takes the parts with it. [gui]
    void OnMemDeleted(CMemBlock* block);

protected:
    void Build(int stamp, const CMemBlock* source) override;
};

// ===========================================================================
// CInstMemArrayGetAt ("GetAt"): the block at the index, picked at each pull;
// triggers pass through.
// ===========================================================================
class CInstMemArrayGetAt : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;

    void L2R_TriggerId(int stamp, short index) override;    // slot 91 [any]
    CMemBlock* R2L_GetMem(int stamp, short index) override; // slot 157 [any]
};

// ===========================================================================
// CInstMemGetAt: on Get (pin 2) keeps the block at the index, as a reader of
// it, until the next Get or the block's death.
// ===========================================================================
class CInstMemGetAt : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;
    ~CInstMemGetAt() override;

    void L2R_TriggerId(int stamp, short index) override;    // slot 91: pin 2 [any]
    CMemBlock* R2L_GetMem(int stamp, short index) override; // slot 157 [any]

    // The drop routine. [gui]
    void OnMemDeleted(CMemBlock* block);

    CMemBlock* m_block = nullptr;
};

// ===========================================================================
// CInstWriteB: on pin 3 writes the low 8 bits of Byte at offset Index of the
// block; nothing outside it.
// ===========================================================================
class CInstWriteB : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;
    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]
};

// ===========================================================================
// CInstReadB: output 0 the byte at offset Index (0 to 255), 99 without a
// block or outside it; triggers pass through.
// ===========================================================================
class CInstReadB : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;
    int R2L_GetInt(int stamp, short index) override;     // slot 64 [any]
    void L2R_TriggerId(int stamp, short index) override; // slot 91 [any]
};
