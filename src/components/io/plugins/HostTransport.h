// The host's timing and transport as a schematic sees it when the product
// runs as a plug-in: the process-wide host transport record and the
// components that read it.
//
// - The record: nine 32-bit cells in one low block made at first use and
//   never freed, because the stream components write the cells' addresses
//   into their code and that code may run until the program ends. A writer
//   (the host shell of an exported plug-in; here only the Sample Rate
//   components) stores each cell as one 32-bit atomic store, so code that
//   reads it at every sample sees the old or the new value. Beside the
//   record, in the same block, a float that is always 0.0: where Sample
//   Position reads when there is no sound process to read.
// - Value components (VST Editor Open 476, Is Playing 475, Tempo 474,
//   Offline Mode 473, Sample Rate 472, Timing Info 179) answer pulls from
//   the record and keep themselves in six process-wide listener lists and
//   the engine's registered components while they are in an engine.
// - Stream components (PPQ Position 467, Bar Start Position 468, Time
//   Signature 469, Tempo 470, Is Playing 471, Sample Position 180): code
//   that loads a cell at every sample into all four lanes of an output.
//
// Threads: the value components, the listener lists and all registrations
// are [gui] (graph lock held); the generated code reads the cells on the
// audio thread without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "codegen/stream/StreamBase.h"
#include "core/graph/InstBase.h"
#include "engine/EngineLowBlock.h"
#include "engine/EngineNeighbours.h"

class CSynth;

namespace pf {

// The host transport record: one 32-bit cell per value, at fixed addresses
// for the whole run.
struct HostTransportRecord {
    std::atomic<uint32_t> editorOpen{1}; // a boolean, true
    std::atomic<float> tempo{120.0f};    // beats per minute
    std::atomic<float> numerator{4.0f};  // time signature
    std::atomic<float> denominator{4.0f};
    std::atomic<float> isPlaying{0.0f}; // 0.0 or 1.0
    std::atomic<float> offline{0.0f};   // 0.0 or 1.0
    std::atomic<float> sampleRate{0.0f};
    std::atomic<float> quarterPosition{0.0f};
    std::atomic<float> barStartPosition{0.0f};
};
static_assert(std::atomic<float>::is_always_lock_free && sizeof(std::atomic<float>) == 4,
              "generated code reads the cells as plain 32-bit floats");

// The record, made at the first call. [any]
HostTransportRecord& HostTransport();
// The float that is always 0.0, in the record's block. [any]
const float* AlwaysZeroFloat();

// The six process-wide listener lists, one per value component kind.
enum class HostList { kEditorOpen, kIsPlaying, kTempo, kOfflineMode, kSampleRate, kTimingInfo };
// Appends, also a component already listed. [gui]
void AddHostListener(HostList list, CInstBase* inst);
// Removes every occurrence; nothing for one not listed. [gui]
void RemoveHostListener(HostList list, CInstBase* inst);
const std::vector<CInstBase*>& GetHostListeners(HostList list); // [gui]

} // namespace pf

// ---------------------------------------------------------------------------
// CHostValueBase: the five value components without fields of their own.
// From construction or relink to unlink or destruction a component inside an
// engine is registered with it and in its listener list.
class CHostValueBase : public CInstBase {
public:
    CHostValueBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY,
                   pf::HostList list);
    ~CHostValueBase() override; // leaves both [gui]

    void UnlinkAll() override; // the base's work, then OnUnlinked [gui]
    void RelinkAll() override; // the base's work, then OnRelinked [gui]
    void OnUnlinked() override; // leaves the engine and the list [gui]
    void OnRelinked() override; // joins the engine and the list [gui]

protected:
    // The registrations of OnRelinked and OnUnlinked, without the virtual
    // call (the constructor and destructor use them). [gui]
    virtual void Join();
    virtual void Leave();
    CSynth* Engine();

private:
    pf::HostList m_list;
};

// ---------------------------------------------------------------------------
class CInstVstEditorOpen : public CHostValueBase {
public:
    CInstVstEditorOpen(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    bool R2L_GetBoolean(int stamp, short index) override; // the editor-open cell [any]
    CString GetTypeName() override;                       // [any]
    CString GetHelpText() override;                       // [any]
};

// ---------------------------------------------------------------------------
class CInstIsPlaying : public CHostValueBase {
public:
    CInstIsPlaying(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    bool R2L_GetBoolean(int stamp, short index) override; // the is-playing cell is not 0.0 [any]
    CString GetTypeName() override;                       // [any]
    CString GetHelpText() override;                       // [any]
};

// ---------------------------------------------------------------------------
class CInstTempo : public CHostValueBase {
public:
    CInstTempo(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    float R2L_GetFloat(int stamp, short index) override; // the tempo cell [any]
    CString GetTypeName() override;                      // [any]
    CString GetHelpText() override;                      // [any]
};

// ---------------------------------------------------------------------------
class CInstOfflineMode : public CHostValueBase {
public:
    CInstOfflineMode(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    bool R2L_GetBoolean(int stamp, short index) override; // the offline cell is not 0.0 [any]
    CString GetTypeName() override;                       // [any]
    CString GetHelpText() override;                       // [any]
};

// ---------------------------------------------------------------------------
// Sample Rate: also in the engine's sample-rate list; every one writes the
// engine's rate into the shared cell when told, so the last one told wins.
class CInstSampleRate : public CHostValueBase {
public:
    CInstSampleRate(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstSampleRate() override; // [gui]

    float R2L_GetFloat(int stamp, short index) override; // the sample-rate cell [any]
    CString GetTypeName() override;                      // [any]
    CString GetHelpText() override;                      // [any]
    // Writes the engine's rate into the cell, then a trigger on output 0
    // with a new stamp. [gui]
    void OnSampleRateChanged() override;

protected:
    // The base's registrations and the engine's sample-rate list; joining
    // takes the engine's rate at once.
    void Join() override;
    void Leave() override;
};

// ---------------------------------------------------------------------------
// Timing Info: the sample rate, tempo and play state of its own, updated by
// SetTimingInfo; a trigger on input 0 sets the tempo for testing.
class CInstTimingInfo : public CInstBase {
public:
    CInstTimingInfo(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstTimingInfo() override; // [gui]

    // Output 0 the sample rate, 1 the tempo, 2 playing as 0.0 or 1.0. [any]
    float R2L_GetFloat(int stamp, short index) override;
    bool R2L_GetBoolean(int stamp, short index) override; // output 2: playing [any]
    // The tempo becomes input 0's value; nothing fires. [any]
    void L2R_TriggerId(int stamp, short index) override;
    void UnlinkAll() override; // [gui]
    void RelinkAll() override; // [gui]
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
    void OnUnlinked() override; // [gui]
    void OnRelinked() override; // joins again and takes the engine's rate [gui]
    void OnSampleRateChanged() override; // SetTimingInfo(rate, -1, -1) [gui]

    // -1 leaves a value as it is; each value that changes fires its output
    // (0, 1, 2) with a new stamp, in that order. [gui]
    void SetTimingInfo(float sampleRate, float tempo, short playing);

    float GetTempo() const { return m_tempo; }
    float GetSampleRate() const { return m_sampleRate; }
    bool IsPlaying() const { return m_playing != 0; }

private:
    void Join();
    void Leave();
    CSynth* Engine();
    void Fire(int output);

    float m_tempo = 120.0f;
    float m_sampleRate = 44100.0f;
    BYTE m_playing = 0;
};

// ---------------------------------------------------------------------------
// CHostStreamBase: the transport stream components. With an engine their
// text loads one cell per output into all four lanes at every sample; they
// have no other state.
class CHostStreamBase : public CInstDynBase2 {
public:
    // One cell per output, in output order. [gui]
    CHostStreamBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY,
                    const std::vector<const void*>& cells);
};

class CInstPpqPosition : public CHostStreamBase {
public:
    CInstPpqPosition(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
};

class CInstBarStartPosition : public CHostStreamBase {
public:
    CInstBarStartPosition(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                          BYTE gridY);
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
};

class CInstTimeSignature : public CHostStreamBase {
public:
    CInstTimeSignature(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
};

class CInstTempoStream : public CHostStreamBase {
public:
    CInstTempoStream(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
};

class CInstIsPlayingStream : public CHostStreamBase {
public:
    CInstIsPlayingStream(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                         BYTE gridY);
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
};

// ---------------------------------------------------------------------------
// Sample Position: the sample-position slot (offset 4144) of the engine's
// current sound process, minus a start value, in all four lanes. The code
// reads the slot through a 32-bit pointer cell, so re-pointing takes effect
// without a recompile; the cell and the start value live in a low block of
// the component. The engine re-points it at every compile of its own
// section, and at the always-zero float before it frees a data block the
// cell points into.
class CInstSamplePosition : public CInstDynBase2, public CSamplePositionBase {
public:
    CInstSamplePosition(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstSamplePosition() override; // leaves the engine's list [gui]

    void UnlinkAll() override; // the base's work, leaves the list, reads zero [gui]
    void RelinkAll() override; // the base's work, joins the list, re-points [gui]
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
    // Points the cell at the current sound process's slot, or at the
    // always-zero float when there is none. (engine lock held) [gui]
    void OnSamplePosition() override;
    // Reads the always-zero float when the cell points into the block.
    // (engine lock held) [any]
    void ForgetDataBlock(const BYTE* block, int size) override;

    // What the code reads: the pointer cell and the start value. [any]
    const float* GetPositionSource() const;
    float GetStartValue() const;

private:
    struct Cells {
        std::atomic<uint32_t> position; // the address of the float read
        float start;
    };
    void PointAt(const float* source);
    CSynth* Engine();

    std::unique_ptr<pf::EngineLowBlock> m_block; // none outside an engine
    Cells* m_cells = nullptr;
};
