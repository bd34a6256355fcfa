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

#include <vector>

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
    362,                  // CInstMemToMemArray
    363,                  // CInstWaveArrayMonoRead
    377,                  // CInstWaveWriteByte
    452,                  // CInstWaveArrayRead
    608,                  // CInstWaveTableRead
};

// Installs (or, with null, removes) the drop routine of one of the types of
// kMemReaderTypeIds; any other id is a programmer error and is ignored. [gui]
void RegisterMemDropRoutine(int typeId, MemDropRoutine routine);

// Installs (or, with null, removes) the query that gives a reader's type
// id. Without one no reader is told. [gui]
void SetMemReaderTypeQuery(MemReaderTypeQuery query);

} // namespace pf
