// The Wavetable File component (445) and the reader of its file format: the
// tag "vawt", the wave size (u32), the wave count (i16), a reserved i16,
// then wave size x count 32-bit floats. The samples go into one Mem block
// that the wave-table readers take as consecutive waves. No file is read
// while the engine holds its schematic back (CInstBase::IsHeldBack).
#pragma once

#include <cstddef>
#include <cstdint>

#include "components/data/arrays/ArrayBase.h"
#include "engine/MemBlock.h"
#include "core/graph/SystemReach.h"

namespace pf::data {

struct Wavetable {
    int32_t waveSize = 0;
    int32_t count = 0;
    int32_t total = 0; // waveSize x count
    // One block of total x 4 bytes (flag 0); samples missing from a cut
    // file read 0.
    pf::OwnedMem mem;
};

enum class WavetableRead {
    Loaded,
    // Another tag, or fewer than 12 bytes: nothing to read.
    NotAWavetable,
    // A negative count, or a size x count beyond 32 bits or the Mem cap.
    Refused,
};

// Reads a wavetable file's bytes; `table` is set only when Loaded. Bytes
// after the samples are ignored. [gui]
WavetableRead ReadWavetable(const uint8_t* bytes, size_t size, Wavetable& table);

} // namespace pf::data

// ===========================================================================
// CInstWavetableFile: Load (pin 1) reads the file at Path (used unchanged)
// and announces the new block on outputs 0, 1 and 2 before the old one
// dies; output 0 becomes MemMono once samples are present. A file that is
// not a wavetable, or is refused, changes nothing and sends nothing.
// ===========================================================================
class CInstWavetableFile : public CInstArrayBase,
                  public pf::Reaches<pf::SystemReach::kFilesOrPrograms> {
public:
    using CInstArrayBase::CInstArrayBase;

    void LoadData(CArchive& archive, WORD fileVersion) override; // slot 23 [gui]
    void SaveData(CArchive& archive) override;                   // slot 24 [gui]
    int R2L_GetInt(int stamp, short index) override;             // slot 64 [any]
    void L2R_TriggerId(int stamp, short index) override;         // slot 91: pin 1 [gui]
    CMemBlock* R2L_GetMem(int stamp, short index) override;      // slot 157 [any]

    int m_waveSize = 0;
    int m_count = 0;
    int m_total = 0;
    CString m_path;
    pf::OwnedMem m_mem;

private:
    void ShowSamplesPresent();
};
