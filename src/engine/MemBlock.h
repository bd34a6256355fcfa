// CMemBlock: the value of the Mem connectors, a buffer of samples made by one
// component (its creator) and read in place by the generated code of others
// (its readers). The block does not own the buffer; the creator frees both.
//
// Every reader that keeps the block beyond one call appends itself to
// m_readers (once per place it holds the block) and removes every entry of
// itself when it lets go. A dying block tells each listed reader, in list
// order, to drop its cached pointers, through the drop routine registered for
// the reader's component type id; readers of other types, and readers
// without a symbol, are not told.
//
// The component folders register their drop routines at start-up
// (RegisterMemDropRoutine) and the program's composition root installs the
// type-id query (SetMemReaderTypeQuery, app/ProgramServices.h), both before any
// block dies.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/lowmem/LowMem.h"
#include "platform/mfc/Types.h"

class CInstBase;
class CMemBlock;

// Drops the reader's cached pointers into the dying block. Must not take or
// leave any block while it runs.
using MemDropRoutine = void (*)(CInstBase* reader, CMemBlock* block);

// The reader's component type id (the id of its symbol); 0 when it has no
// symbol.
using MemReaderTypeQuery = int (*)(const CInstBase* reader);

class CMemBlock {
public:
    CMemBlock(float* data, int size, int channels);
    ~CMemBlock();
    CMemBlock(const CMemBlock&) = delete;
    CMemBlock& operator=(const CMemBlock&) = delete;

    float* m_pData;                     // not owned
    int m_size;                         // in bytes
    std::vector<CInstBase*> m_readers;  // in the order they took the block
    int m_channels;                     // 2: stereo frames; otherwise one float per sample
};

namespace pf {

// The component types that read blocks in place and are told when one
// dies; no other type is told.
inline constexpr int kMemReaderTypeIds[] = {
    342, 349, 379, 451,   // CInstWaveReadStereo
    345, 355,             // CInstWaveWriteStereo, CInstWaveWrite
    346,                  // CInstMemGetAt
    362,                  // CInstMemToMemArray
    363,                  // CInstWaveArrayMonoRead
    377,                  // CInstWaveWriteByte
    448,                  // CInstMemToWaveArray
    452,                  // CInstWaveArrayRead
    608,                  // CInstWaveTableRead
};

// Installs (or, with null, removes) the drop routine of one of the types of
// kMemReaderTypeIds; any other id is a programmer error and is ignored. [gui]
void RegisterMemDropRoutine(int typeId, MemDropRoutine routine);

// Installs (or, with null, removes) the query that gives a reader's type
// id. Without one no reader is told. [gui]
void SetMemReaderTypeQuery(MemReaderTypeQuery query);

// Taking a block appends the reader to its list; leaving removes every
// entry of the reader. Null blocks are ignored. [gui]
void TakeMemBlock(CMemBlock* block, CInstBase* reader);
void LeaveMemBlock(CMemBlock* block, CInstBase* reader);

// ---------------------------------------------------------------------------
// The creator's side. Mem buffers are low memory: generated code writes their
// addresses into its text as 32-bit numbers.

// The largest Mem buffer a creator makes (256 MiB); larger sizes give none.
inline constexpr int kMaxMemBlockBytes = 256 * 1024 * 1024;

// A zero-filled low buffer of `bytes` bytes, 1 to kMaxMemBlockBytes; an
// empty buffer for any other size and when low memory is exhausted (then
// reported). [gui]
LowBuffer NewMemBuffer(int64_t bytes);

// What one creator owns: its blocks (one for most creators, one per part for
// the splitters) and the low buffer they point into, when it made one.
// Releasing it destroys the blocks, each telling its readers, and
// then frees the buffer holding the engine mutex, so that no audio block
// that read the old pointer is still running. Destruction releases. [gui]
class OwnedMem {
public:
    OwnedMem() = default;
    explicit OwnedMem(LowBuffer buffer);
    ~OwnedMem();
    OwnedMem(OwnedMem&& other) noexcept;
    // Releases what this one held first.
    OwnedMem& operator=(OwnedMem&& other) noexcept;
    OwnedMem(const OwnedMem&) = delete;
    OwnedMem& operator=(const OwnedMem&) = delete;

    // A new block, owned, at the end of the blocks; `size` in bytes.
    CMemBlock* AddBlock(float* data, int size, int channels);
    // The first block, or null.
    CMemBlock* Block() const { return m_blocks.empty() ? nullptr : m_blocks.front(); }
    // Answered by MemArray pulls; the entries are owned here.
    std::vector<CMemBlock*>& Blocks() { return m_blocks; }
    const std::vector<CMemBlock*>& Blocks() const { return m_blocks; }
    float* Data() const { return m_buffer.As<float>(); }
    size_t Bytes() const { return m_buffer.Size(); }
    bool Empty() const { return m_blocks.empty() && !m_buffer; }

    void Release();

private:
    std::vector<CMemBlock*> m_blocks;
    LowBuffer m_buffer;
};

// A creator replaces its Mem in the order its readers rely on: `next`
// becomes current (pulls answer it), `announce` runs (the creator's trigger
// on its Mem output: linked readers re-read, leave the old block and take the
// new one), then the old blocks die (readers still holding them drop their
// pointers) and the old buffer is freed holding the engine mutex. [gui]
void ReplaceMemBlock(OwnedMem& current, OwnedMem next, const std::function<void()>& announce);

} // namespace pf
