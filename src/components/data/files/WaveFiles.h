// The wave file components: Wave File (340) holds one wave read from a RIFF
// file, Wave File Array (364) a resizable array of waves of one channel
// count. Both hand their samples on as Mem blocks of 32-bit floats, replaced
// through pf::ReplaceMemBlock (the new block announced before the old one
// dies), and store the samples in the schematic. Neither reads a file
// while the engine holds its schematic back (CInstBase::IsHeldBack).
//
// Also here: the path rule of the file components (Wave File, Text Load,
// Text Save).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "components/data/arrays/ArrayBase.h"
#include "files/RiffWaveFile.h"
#include "engine/MemBlock.h"
#include "core/graph/SystemReach.h"

class CArchive;

namespace pf::data {

// A path as the file components open it: a relative folder part is joined to
// the engine's default folder, and a bare file name lands in that folder.
// Outside an engine the path is used unchanged. [gui]
CString ResolveComponentPath(CInstBase& inst, const CString& path);

// `count` stored 32-bit floats (checked against the bytes left) into a new
// buffer with one block of the flag; none, the bytes read past, when the
// buffer is over the cap. [gui]
pf::OwnedMem ReadStoredFloats(CArchive& archive, int32_t count, int flag);
// The block's floats, as stored after their count.
void WriteBlockFloats(CArchive& archive, const CMemBlock* block);

} // namespace pf::data

// ===========================================================================
// CInstWaveFile: Load (pin 1) reads a 16- or 24-bit wave into a block whose
// flag is the channel count; Del (pin 2) drops it. The status output tells
// 0 empty, 1 loading, 2 loaded, 3 bad file, 4 bad format; a failed Load
// keeps the wave loaded before. A wave of other samples (8 or 32-bit,
// float, A-law ...) is also said in a message that names its format.
// ===========================================================================
class CInstWaveFile : public CInstArrayBase,
                  public pf::Reaches<pf::SystemReach::kFilesOrPrograms> {
public:
    enum Status { kEmpty = 0, kLoading = 1, kLoaded = 2, kBadFile = 3, kBadFormat = 4 };

    using CInstArrayBase::CInstArrayBase;

    void LoadData(CArchive& archive, WORD fileVersion) override; // slot 23 [gui]
    void SaveData(CArchive& archive) override;                   // slot 24 [gui]
    void OnAfterLoad() override;                                 // slot 47 [gui]
    int R2L_GetInt(int stamp, short index) override;             // slot 64 [any]
    void L2R_TriggerId(int stamp, short index) override;         // slot 91: pins 1, 2 [gui]
    CMemBlock* R2L_GetMem(int stamp, short index) override;      // slot 157 [any]

    std::unique_ptr<CRiffWaveFile> m_reader;
    int m_rate = 0;
    int m_channels = 0;
    int m_total = 0; // samples over all channels
    int m_status = kEmpty;
    CString m_path;
    pf::OwnedMem m_mem;

private:
    void Load(int stamp);
    void Delete(int stamp);
    void SetStatus(int status, int stamp);
    // Announces rate, channels and counts (outputs 0 to 3).
    void Announce(int stamp);
};

// ===========================================================================
// CInstWaveFileArray: slots made by Resize (pin 1), filled by Load (pin 5),
// emptied by Del (pin 2), all converted by Mono (pin 6). Every block carries
// the array's channel mode (1 mono, 2 stereo) as its flag; a loaded file
// of the other channel count is converted. A file whose samples are not
// 16 or 24-bit is left out with a message that names their format.
// ===========================================================================
class CInstWaveFileArray : public CInstArrayBase,
                  public pf::Reaches<pf::SystemReach::kFilesOrPrograms> {
public:
    // The most slots an array holds.
    static constexpr int kMaxSlots = 65536;

    using CInstArrayBase::CInstArrayBase;

    void LoadData(CArchive& archive, WORD fileVersion) override;      // slot 23 [gui]
    void SaveData(CArchive& archive) override;                        // slot 24 [gui]
    void OnAfterLoad() override;                                      // slot 47 [gui]
    int R2L_GetInt(int stamp, short index) override;                  // slot 64 [any]
    CString R2L_GetString(int stamp, short index, int mode) override; // slot 66: the listing [any]
    void L2R_TriggerId(int stamp, short index) override;              // slot 91: pins 1, 2, 5, 6 [gui]
    CIntArray* R2L_GetIntArray(int stamp, short index) override;      // slot 156 [any]
    CMemBlockArray* R2L_GetMemArray(int stamp, short index) override; // slot 158 [any]

    std::vector<pf::OwnedMem> m_slots;
    CMemBlockArray m_blocks; // each slot's block, null for an empty one
    CIntArray m_rates;
    CIntArray m_samples; // per channel
    int m_mode = 2;

private:
    void Resize(int stamp);
    void Delete(int stamp);
    void Load(int stamp);
    void SwitchMono(int stamp);
    void RefreshBlocks();
    void ResizeCounts(size_t size);
    // The slot's waves in the other channel mode; false when a buffer could
    // not be made.
    bool ConvertSlots(int mode, std::vector<pf::OwnedMem>& converted) const;
};
