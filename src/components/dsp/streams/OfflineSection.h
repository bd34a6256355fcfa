// OfflineSection: a main section compiled and run without an audio device,
// for the signal-processing tests and the benchmarks.
//
// It owns a tap component with stream inputs (of one connector type) in the
// engine's root module; the caller links the outputs it wants computed to
// them. Build does what an audio output's full compile does for the chain
// above the inputs: offsets from 4176, a new sound process of exactly that
// size, both functions through CComp into low executable buffers (the
// per-sample code and the init code), lanes 0 to 3 initialised with one
// stamp (R2L_InitSound), the lane mask of all four lanes set and the init
// code run once. Run then calls the per-sample code once per frame with ecx
// the frame's index in a block of a given size, as an audio block would.
//
// Build holds the graph mutex and the engine mutex; Run holds the engine
// mutex around its frames. [gui]
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codegen/stream/Comp.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/lowmem/LowMem.h"
#include "platform/mfc/Types.h"

class CInConnector;
class CInstBase;
class CLink;
class CSoundProcess;
class CSynth;

namespace pf {

class OfflineSection {
public:
    static constexpr int kBufferSize = 50000;
    static constexpr int kReportLimit = 40000;
    static constexpr int kDefaultBlockSize = 256;

    OfflineSection(CSynth& engine, int inputCount = 1, int inputType = conn::Poly);
    // Deletes the tap (and with it the links to its inputs) and the process.
    ~OfflineSection();
    OfflineSection(const OfflineSection&) = delete;
    OfflineSection& operator=(const OfflineSection&) = delete;

    CInConnector* Input(int index) const;
    // A link of the engine's root module from output `output` of `from` to
    // input `index`. Null for an index out of range.
    CLink* Connect(CInstBase* from, int output, int index);

    // Lays out, compiles and initialises the section; false (nothing run)
    // when a function did not fit its buffer or low memory ran out. The
    // messages of an oversized function are shown after the locks are
    // released.
    bool Build();
    // Runs `frames` frames; ecx is the frame's index in its block of
    // blockSize frames, counted on from the frames run since the last Build,
    // as consecutive audio blocks would. With `announce`, the block end
    // cell of the data block (engine/SoundProcess.h) tells where the frames
    // run of each block end, as an audio output tells it; without, it stays
    // 0. Nothing before a Build that succeeded.
    void Run(int frames, int blockSize = kDefaultBlockSize, bool announce = true);

    // The data offset of an input's value (its upstream slot, its sum slot
    // or the zero slot). [any]
    int GetOffset(int index) const;
    // Lane 0 to 3 of an input's value, as a float or as its bits. [any]
    float GetLane(int index, int lane) const;
    uint32_t GetLaneBits(int index, int lane) const;

    CSoundProcess* GetProcess() const { return m_process.get(); }
    BYTE* GetDataBlock() const;
    int GetDataSize() const { return m_dataSize; }
    const BYTE* GetCode() const { return m_code.As<BYTE>(); }
    const BYTE* GetInitCode() const { return m_init.As<BYTE>(); }
    // What the last Build wrote into each buffer.
    const CComp::Result& GetResult() const { return m_result; }

private:
    CSynth& m_engine;
    std::unique_ptr<CInstBase> m_tap;
    std::unique_ptr<CSoundProcess> m_process;
    LowBuffer m_code;
    LowBuffer m_init;
    CComp::Result m_result;
    int m_dataSize = 0;
    bool m_built = false;
    long m_position = 0; // frames run since the last Build
};

} // namespace pf
