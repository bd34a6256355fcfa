// The delays: Delay (77) keeps a circular line of a mono signal of its own,
// Delay by One Sample (30) holds one sample per lane in the data block, and
// Stream Delay (369) passes its input through.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "codegen/stream/StreamBase.h"
#include "engine/EngineLowBlock.h"

// ---------------------------------------------------------------------------
// Delay: lane 0 of input 0 delayed by the Int at input 1 (1 .. 262,143
// samples; 40,000 until set). The line, its position and its length live in
// one low holder whose addresses the code carries, so every sound process
// that runs the code shares them: the component belongs in a mono section.
// A stage-1 reader of the output sees the input of length + 1 samples
// earlier. Without a holder (low memory exhausted, or no engine) there is no
// code and the output reads 0.
class CInstDelay : public CInstDynBase2 {
public:
    static constexpr int kLineSize = 262144;
    static constexpr int kMaxLength = kLineSize - 1;
    static constexpr int kInitialLength = 40000;

    // The holder of the line, position and length, 16-byte aligned; the
    // host reads and writes position and length as 32-bit atomics.
    struct SLine {
        float line[kLineSize];
        std::atomic<int32_t> position;
        std::atomic<int32_t> length;
        int32_t pad[2];
    };

    // Inside an engine: takes a holder, placed at the next of 64 offsets
    // within its page, and builds the code. [gui]
    CInstDelay(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    // The holder is freed at the engine's next compile. [gui]
    ~CInstDelay() override;

    // Asks input 0 for the Mono type, then takes the length. [gui]
    void OnAfterLoad() override;
    // The base's, then the line cleared once per stamp. (engine lock held)
    void R2L_InitData(int passStamp, CInitDataContext* context, short index) override;
    void R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane, short index) override;
    // Any trigger takes the length. [gui]
    void L2R_TriggerId(int stamp, short index) override;
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
    // Asks the outputs linked to input 0 to take the Mono type. [gui]
    void L2R_LinkChanged(int stamp, short index) override;

    // Reads input 1, clamps it and restarts the line under the engine mutex;
    // nothing without an engine root or a holder. [gui]
    void SetLength();
    // The holder, null without one. [any]
    const SLine* GetLine() const { return m_line; }
    int GetLength() const; // 0 without a holder [any]

private:
    // Zeroes the line and the position. (engine lock held)
    void ClearLine();
    void BuildText();

    std::unique_ptr<pf::EngineLowBlock> m_block; // the holder at an offset within it; none outside an engine
    SLine* m_line = nullptr;
    int m_clearStamp = -1;
    int m_typeStamp = -1;
};

// ---------------------------------------------------------------------------
// Delay by One Sample: all four lanes one sample late, through a private
// variable, so each sound process keeps its own sample.
class CInstDelayByOneSample : public CInstDynBase2 {
public:
    CInstDelayByOneSample(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstDelayByOneSample() override;
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
};

// ---------------------------------------------------------------------------
// Stream Delay: passes its input through; its other inputs have no effect.
// The Int at input 1 is kept (44,100 until triggered) but not used.
class CInstStreamDelay : public CInstDynBase2 {
public:
    CInstStreamDelay(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstStreamDelay() override;
    // Pin 1: keeps the Int of input 1. [gui]
    void L2R_TriggerId(int stamp, short index) override;
    CString GetTypeName() override;                // [any]
    CString GetHelpText() override;                // [any]
    int GetKeptLength() const { return m_length; } // [any]

private:
    int m_length = 44100;
};
