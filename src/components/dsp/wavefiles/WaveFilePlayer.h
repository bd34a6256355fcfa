// Wave File (156), the stream player: a trigger on input 0 loads up to
// 65,536 frames of the RIFF wave file named by its String input into two
// float buffers of its own, which the schematic stores, and its code plays
// them as a loop of 65,536 samples on two mono outputs (lane 0), whatever
// the number of frames loaded. A 16-bit file is read as stereo frames, a
// mono one too (at half its length). A file that does not open changes
// nothing, without a message; one whose samples are not 16-bit changes
// nothing and is named in a message with their format. Nothing is read
// while the engine holds its schematic back (CInstBase::IsHeldBack).
//
// The buffers and the play position live in one low holder whose addresses
// the code carries, shared by every sound process that runs the code; the
// position is never reset. Loading writes the buffers under the engine
// mutex.
#pragma once

#include <cstdint>
#include <memory>

#include "codegen/stream/StreamBase.h"
#include "engine/EngineLowBlock.h"
#include "files/RiffWaveFile.h"
#include "core/graph/SystemReach.h"

class CInstWaveFilePlayer : public CInstDynBase2,
                  public pf::Reaches<pf::SystemReach::kFilesOrPrograms> {
public:
    static constexpr int kFrames = 65536;

    struct SBuffers {
        float left[kFrames];
        float right[kFrames];
        int32_t position;
        int32_t pad[3];
    };

    CInstWaveFilePlayer(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstWaveFilePlayer() override; // closes the file [gui]

    // The frame count, then the frames, left first. A count above 65,536
    // reads 65,536 frames and skips the rest; a negative count, or one the
    // bytes left cannot hold, refuses the record. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override; // slot 23
    void SaveData(CArchive& archive) override;                   // slot 24 [gui]
    void L2R_TriggerId(int stamp, short index) override;         // pin 0 loads the file [gui]
    CString GetTypeName() override;                              // [any]

    // Reads the opened file's data as 16-bit stereo frames into the
    // buffers; frames the file does not hold are silent. [gui]
    void LoadWave(CRiffWaveFile& file);

    int GetFrameCount() const { return m_count; }                           // [gui]
    const CString& GetPath() const { return m_path; }                       // [gui]
    const SBuffers* GetBuffers() const { return m_buffers.As<SBuffers>(); } // [any]

private:
    // Zeroes the buffers and fills `count` frames from `frames`
    // (left, right pairs). (engine lock held)
    void FillNoLock(const float* frames, int count);

    std::unique_ptr<CRiffWaveFile> m_reader;
    uint32_t m_dataSize = 0;
    int m_rate = 0;
    int m_channels = 0;
    int m_count = 0;
    CString m_path;
    pf::EngineLowBlock m_buffers;
};
