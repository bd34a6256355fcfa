// Fuzz entry of the Wave File player (components/dsp/wavefiles/WaveFilePlayer.h): the
// input is read twice by players of a real engine, once as a RIFF file
// opened from memory into the player's load, once as the player's stored
// record. Nothing may fault, no more than 65,536 frames load, a load from a
// file never holds more frames than its data bytes, and a record that reads
// writes back what it loaded.
//
// Header-only, so that libFuzzer (WaveFilePlayerFuzz.cpp) and the signal
// component tests run the same entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ComponentDataFuzz.h"
#include "WavBuilder.h"
#include "components/dsp/wavefiles/WaveFilePlayer.h"
#include "core/graph/FormatVersions.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "engine/Synth.h"
#include "platform/mfc/Archive.h"
#include "platform/lowmem/LowMem.h"
#include "platform/mfc/File.h"

namespace pf_fuzz {

inline std::unique_ptr<CInstWaveFilePlayer> NewWaveFilePlayer(CSynth& engine)
{
    return std::unique_ptr<CInstWaveFilePlayer>(
        dynamic_cast<CInstWaveFilePlayer*>(CreateInst(&engine, engine.GetRootInstCustom(), 156, 0, 0)));
}

inline bool CheckWaveFilePlayer(CSynth& engine, const uint8_t* data, size_t size)
{
    std::unique_ptr<CInstWaveFilePlayer> player = NewWaveFilePlayer(engine);
    if (!player)
        return false;
    CRiffWaveFile file;
    if (file.OpenMemory(data, size) == 0) {
        player->LoadWave(file);
        const int count = player->GetFrameCount();
        if (count < 0 || count > CInstWaveFilePlayer::kFrames || int64_t(count) * 4 > int64_t(file.GetSize()))
            return false;
    }
    std::unique_ptr<CInstWaveFilePlayer> stored = NewWaveFilePlayer(engine);
    if (!stored)
        return false;
    try {
        CMemFile in(const_cast<BYTE*>(data), UINT(size), 0);
        CArchive archive(&in, CArchive::load, 4096);
        stored->LoadData(archive, pf::kSchematicFormatVersion);
    } catch (const CException&) {
        return true;
    }
    const int count = stored->GetFrameCount();
    const std::vector<BYTE> saved = SaveComponentData(*stored);
    return count >= 0 && count <= CInstWaveFilePlayer::kFrames && saved.size() == 4 + size_t(count) * 8;
}

// The players leave their frame blocks to the engine's next compile; the
// fuzz loop never compiles, so they are freed after each input, or they
// would pile up to gigabytes over a run.
inline bool FuzzWaveFilePlayer(CSynth& engine, const uint8_t* data, size_t size)
{
    const bool ok = CheckWaveFilePlayer(engine, data, size);
    pf::CollectDeferredLowFrees(&engine);
    return ok;
}

} // namespace pf_fuzz
