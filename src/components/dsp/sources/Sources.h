// Simple signal sources that need no band limiting: Sine (33), Ramp (32),
// Sine LFO (46), Ramp LFO (45), Impulse (36) and Mono Test (12).
//
// Phases are held in cycles per lane and wrap as the oscillators' do (one
// subtraction of 1 once they reach 1). Frequencies are fractions of half the
// sample rate for Sine and Ramp, of the sample rate for Sine LFO.
// - Sine: the engine's 65,536-entry sine table at the nearest index to
//   (phase + offset) x 65,536, wrapping; hard sync on input 2. The SSE2
//   variant forms the four table addresses in one register from the table's
//   address written into its text; the one without SSE2 reads them lane by
//   lane. Assembled once per class (ClassWideCode).
// - Ramp: outputs its phase (0 to 1) before the advance; hard sync on
//   input 1.
// - Sine LFO and Ramp LFO: quarter rate (samples whose index in the block has
//   its two low bits 0), holding their output in between. Sine LFO's phase
//   grows by four times its input per update, Ramp LFO's by the input itself;
//   both advance before they read.
// - Impulse: a voice source of its own. A trigger starts a one-shot voice in
//   a new sound process, whose first sample outputs 1 and every later one 0;
//   while that process lives further triggers are ignored.
// - Mono Test: a Mono output of 0 with data of its own and no code.
#pragma once

#include <vector>

#include "codegen/assemblers/AsmFloatVar.h"
#include "codegen/stream/StreamBase.h"
#include "components/dsp/FamilyMember.h"

class CSoundProcess;
class CSynth;

// ---------------------------------------------------------------------------
// CInstPhaseSource: Sine, Ramp, Sine LFO and Ramp LFO, one class over a row
// per member (its text, names and whether its block is class-wide).
enum class EPhaseSource : int { kSine, kRamp, kSineLfo, kRampLfo, kCount };

class CInstPhaseSource : public CInstTableFamily<CInstDynBase2> {
public:
    // Writes the member's text (Sine: the variant the SSE2 flag picks, the
    // one without SSE2 when the sine table's address cannot be written into
    // code) and assembles it, once per class for Sine. [gui]
    CInstPhaseSource(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY,
        EPhaseSource member);
};

using CInstSine = CInstMemberOf<CInstPhaseSource, EPhaseSource::kSine>;
using CInstRamp = CInstMemberOf<CInstPhaseSource, EPhaseSource::kRamp>;
using CInstSineLfo = CInstMemberOf<CInstPhaseSource, EPhaseSource::kSineLfo>;
using CInstRampLfo = CInstMemberOf<CInstPhaseSource, EPhaseSource::kRampLfo>;

// ---------------------------------------------------------------------------
// CInstImpulse: the voice source of its own one-shot voices.
//
// Its sound processes are the engine's: registered with it, freed by it at
// the end of the first block in which no voice envelope holds lane 0 (the
// lane is gated and at once released), and deleted by it, which tells this
// component (RemoveVoiceRef) and makes it ready for the next trigger. Every
// lane of a new process starts, so each holds its variables' declared
// values; only lane 0 is active.
class CInstImpulse : public CInstDynBase2 {
public:
    // Writes and assembles the text; inside an engine, registers as a voice
    // source. [gui]
    CInstImpulse(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    // Leaves the engine's voice sources and the user lists of its processes.
    // [gui]
    ~CInstImpulse() override;

    // Clears the busy flag and forgets the process. (engine lock taken;
    // held already on an audio thread) [any]
    void RemoveVoiceRef(CSoundProcessBase* process) override;
    // Collects the section owners downstream (every Poly to Mono) with a
    // walk of its own stamp. (engine lock held) [gui]
    void RebuildVoiceLinks(int compileKey, BYTE* dataBlock) override;
    // Starts an impulse voice unless one still lives, whatever the pin.
    // (graph lock held, engine lock taken) [gui]
    void L2R_TriggerId(int stamp, short index) override;
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
    void UnlinkAll() override;      // the base's, then OnUnlinked [gui]
    void RelinkAll() override;      // the base's, then OnRelinked [gui]
    void OnUnlinked() override;     // leaves the engine's voice sources [gui]
    void OnRelinked() override;     // joins them, once [gui]

    bool IsBusy() const { return m_bBusy != 0; }                                    // [gui]
    const CInstPtrArray& GetSectionOwners() const { return m_sectionOwners; }       // [gui]
    const std::vector<CSoundProcess*>& GetProcesses() const { return m_processes; } // [gui]

private:
    BYTE m_bBusy = 0;
    CInstPtrArray m_sectionOwners;
    std::vector<CSoundProcess*> m_processes; // not owned: the engine deletes them
    CSynth* m_pSynth;                        // the engine root, null outside an engine
};

// ---------------------------------------------------------------------------
// CInstMonoTestOsc: Mono Test. Its output and three float records ("one",
// "var" and "freq") take slots in the section's data; it emits no code, so
// its output stays 0.
class CInstMonoTestOsc : public CInstBase {
public:
    CInstMonoTestOsc(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    // Once per stamp: 16 bytes for the output, then 16 for each record.
    // (engine lock held) [any]
    void R2L_AllocateOffsets(int passStamp, int& offset, short index) override;
    // Once per stamp the records' values into the lane; on every call the
    // output's lane to 0. (engine lock held) [any]
    void R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane, short index) override;
    int R2L_GetOffset(short index) override; // the output's, for any index [any]
    CString GetTypeName() override;          // [any]

    const std::vector<CAsmFloatVar>& GetRecords() const { return m_records; } // [any]

private:
    int m_outOffset = 0; // the zero slot until the first allocation
    std::vector<CAsmFloatVar> m_records;
    int m_allocationStamp = -1;
    int m_initStamp = -1;
};
