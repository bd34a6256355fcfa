// Two components that draw a curve in the schematic itself, below their
// symbol: Envelope (49), which copies a Graph when triggered and draws it,
// and Poly Display (21), which passes its Poly input through, captures what
// one voice plays and publishes the capture as a Graph when the voice ends.
//
// Threads: triggers, drawing and pulls on the GUI thread holding the graph
// mutex. Poly Display's capture is written by its generated code on the
// audio thread; see CInstPolyDisplay.
#pragma once

#include <atomic>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "codegen/stream/MonoTestBase.h"
#include "components/gui/GuiComponents.h"
#include "engine/EngineLowBlock.h"
#include "components/shared/SmallContainers.h"
#include "core/graph/WalkOwned.h"
#include "platform/gdiplus/Graphics.h"

class CSoundProcess;

// ===========================================================================
// CInstEnvelope (49): input 0 a Graph. A trigger on any pin copies the
// Graph; the symbol then carries a curve through the copy's first quarter,
// 80 squares wide from one square right of the symbol, 1 at one square
// below its top and -1 six squares lower. Until the first trigger only the
// symbol is drawn.
// ===========================================================================
class CInstEnvelope : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;
    ~CInstEnvelope() override; // slot 1 [gui]

    // slot 3: the symbol, then the curve. [gui]
    void Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place, const Gdiplus::RectF* clip) override;
    void L2R_TriggerId(int stamp, short index) override; // slot 91 [gui]

    const CFloatBuffer* GetCopy() const { return m_pCopy.get(); } // [gui]

private:
    std::unique_ptr<CFloatBuffer> m_pCopy;
};

namespace pf {

// What Poly Display's code writes: the four lanes of each captured sample
// and the index of the next float to write (4 per sample).
struct SPolyCapture {
    static constexpr int kFloats = 8192;
    float samples[kFloats];
    int32_t counter;
};

} // namespace pf

// ===========================================================================
// CInstPolyDisplay (21): in 0 Poly, out 0 Poly (the input), out 1 Graph
// (the last capture).
//
// Its code stores the four lanes of each sample into the capture at the
// counter and advances the counter by 4 until it passes 2,047, so that 512
// samples are kept and later ones overwrite the slot at 2,048; the input
// passes to output 0. The capture and its counter live in a low holder
// whose addresses go into the code; the holder is freed once no code
// compiled before can run (the engine as code owner).
//
// A voice start (once per stamp) clears lane 0 of the capture and the
// counter and binds the display to the voice's sound process: in a poly
// section the display is on its Poly to Mono's voice-start list, which
// restarts it with the voice's lane; in a main section the section's lane
// initialisation (R2L_InitSound) does. When a
// bound process lets the display go (RemoveVoiceRef), the display takes
// lane 0 of the samples captured so far into its staging copy and restarts
// the capture. That happens with the engine mutex held, on the audio thread
// when the voice ends there, and inside compiles: it allocates nothing and
// walks nothing. The GUI thread then publishes the staged capture as a new
// Graph of 2,048 values (the captured samples, then zeros): at the next
// pull of output 1, and at the display's timer (every 50 ms while the
// window layer runs, through OnRedrawTimer), which also repaints the
// schematic where the display is shown and sends a trigger from output 1.
//
// Threads: the generated code writes the capture on the audio thread under
// the engine mutex; host code reads and writes the cells it shares with the
// code as 32-bit atomics, and the staging copy only under the engine mutex.
// ===========================================================================
class CInstPolyDisplay : public CInstNamedByGuiTable<CInstMonoTest> {
public:
    static constexpr int kGraphSize = 2048;
    // The counter's last step: the code advances it while it is at most
    // this, so it stops at 2,048 (512 samples).
    static constexpr int kLastCounted = 2047;

    CInstPolyDisplay(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    // Leaves the user lists of its processes and stops its timer. [gui]
    ~CInstPolyDisplay() override; // slot 1

    // slot 3: the symbol, then the first 100 samples of the live capture.
    // [gui]
    void Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place, const Gdiplus::RectF* clip) override;
    // slot 18: stages the capture and restarts it. (engine lock taken; held
    // already on an audio thread) [any]
    void RemoveVoiceRef(CSoundProcessBase* process) override;
    // slot 25: publishes a staged capture, repaints and triggers output 1.
    // [gui]
    void OnRedrawTimer() override;
    // slot 55: the base's pass upstream, then the display enters the
    // voice-start list of its poly section, which restarts it at every
    // voice start (EnvelopeRelease). (engine lock held) [any]
    void R2L_InitData(int passStamp, CInitDataContext* context, short index) override;
    // slot 56, in a main section: once per stamp the capture restarts and
    // the display binds to the process; then the base's lane work. (engine
    // lock held) [any]
    void R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane, short index) override;
    // slot 74: output 1's Graph, the newest capture published or staged;
    // null before the first. [any]
    CFloatBuffer* R2L_GetFloatList(int stamp, short index) override;
    // slot 146, called by Poly to Mono for the components of its voice-start
    // list at every voice start in a lane (and for the sounding lanes after
    // a compile): as R2L_InitSound's restart, once per stamp. (engine lock
    // held) [midi] or [gui]
    void EnvelopeRelease(int stamp, CSoundProcessBase* process, int lane) override;

    // The capture's counter as the code left it; 0 without a holder. [any]
    int GetCounter() const;
    // Lane 0 of captured sample i (0 to 2,047) as it stands now. [any]
    float GetCapturedSample(int i) const;
    // The generated text (stage 1). [any]
    const CString& GetCodeText() const { return m_stage1Text; }

private:
    // Once per stamp: lane 0 of the capture and the counter to 0, and the
    // display bound to the process. (engine lock held) [any]
    void RestartCapture(int stamp, CSoundProcessBase* process);
    // Lane 0 of the samples captured into the staging copy, the counter
    // back to 0. (engine lock held) [any]
    void StageCaptureNoLock();
    // A staged capture newer than the published one becomes the published
    // Graph; false when there is none. [gui] or [any] but audio
    bool PublishStaged();
    void StartTimer();
    void StopTimer();

    pf::EngineLowBlock m_holder;
    pf::SPolyCapture* m_pCapture;
    CSynth* m_pEngine;
    BYTE m_bActive = 1;
    int m_resetStamp = -1;
    std::vector<CSoundProcess*> m_processes; // bound; under the engine mutex
    std::array<float, kGraphSize> m_staged{};   // under the engine mutex
    std::atomic<unsigned> m_stagedSerial{0};
    unsigned m_publishedSerial = 0; // [gui]
    unsigned m_announcedSerial = 0; // [gui]
    pf::WalkOwned<CFloatBuffer> m_pGraph; // the one replaced lives to the end of its walk
    uintptr_t m_timerId = 0;
};
