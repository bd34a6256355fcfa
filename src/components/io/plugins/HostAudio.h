// The audio interface of an exported plug-in to its host: VST input (207)
// brings one channel of host audio into a mono section, Mono Out (332) hands
// one mono signal to the host through the engine's own section, Delay
// Compensation (453) holds the delay the plug-in reports. The host shell
// that fills the rings, reads the outputs and passes the delay on belongs to
// an exported plug-in; in the stand-alone application the three are inert
// apart from the code they generate.
//
// Registration: a VST input or Mono Out inside an engine is in the engine's
// list (changed under the engine mutex) from construction or relink to
// unlink or destruction.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "codegen/stream/StreamBase.h"
#include "core/graph/InstBase.h"
#include "engine/EngineLowBlock.h"

class CSynth;

// ---------------------------------------------------------------------------
// VST input: a ring of 8,192 entries (16,384 floats of storage) and its
// index in a low block of the component, whose addresses the code holds.
// Lane 0 of output 0 takes ring[index mod 8192] at every sample and the index
// advances by one, without bound; lanes 1 to 3 are not written.
class CInstVstInput : public CInstDynBase2 {
public:
    static constexpr int kRingStorage = 16384;
    static constexpr int kRingEntries = 8192;

    CInstVstInput(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstVstInput() override; // leaves the engine's list [gui]

    void UnlinkAll() override; // the base's work, then leaves the list [gui]
    void RelinkAll() override; // joins the list, then the base's work [gui]
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]

    // The ring's storage and the index the code reads and advances; null
    // outside an engine. The host shell writes entries ahead of the index on
    // its audio thread. [rt]
    float* GetRing() const;
    std::atomic<uint32_t>* GetRingIndex() const;

private:
    struct Ring {
        float entries[kRingStorage];
        std::atomic<uint32_t> index;
    };
    CSynth* Engine();

    std::unique_ptr<pf::EngineLowBlock> m_block; // none outside an engine
    Ring* m_ring = nullptr;
};

// ---------------------------------------------------------------------------
// Mono Out: the engine compiles the chain behind its input into its own
// section and keeps the address of the input's value for the host shell.
class CInstMonoOut : public CInstBase {
public:
    CInstMonoOut(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstMonoOut() override; // leaves the engine's list (engine lock taken) [gui]

    void UnlinkAll() override; // the base's work, then leaves the list [gui]
    void RelinkAll() override; // joins the list, then the base's work [gui]
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
    // The engine recompiles its own section, once per key. [gui]
    void L2R_ReLink(int stamp, short index) override;
    // Asks the outputs linked to the input to take the Mono type, with a new
    // stamp, at every call. [gui]
    void L2R_LinkChanged(int stamp, short index) override;
    // A Mono Out is a running destination. [any]
    bool L2R_AmIRunning(int stamp, short index) override;

private:
    CSynth* Engine();
};

// ---------------------------------------------------------------------------
// Delay Compensation: the delay, in samples, of input 0 at the last trigger,
// and a changed flag the host shell clears once it has passed the delay on.
// Both are atomics: the shell reads them without a lock.
class CInstDelayCompensation : public CInstBase {
public:
    CInstDelayCompensation(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                           BYTE gridY);

    // Any input: the delay := input 0's int, changed := true. [any]
    void L2R_TriggerId(int stamp, short index) override;
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]

    int GetDelay() const { return m_delay.load(std::memory_order_acquire); } // [rt]
    bool IsChanged() const { return m_changed.load(std::memory_order_acquire); } // [rt]
    void ClearChanged() { m_changed.store(false, std::memory_order_release); }  // [rt]

private:
    std::atomic<int32_t> m_delay{0};
    std::atomic<bool> m_changed{false};
};
