// MIDI to Poly (13), the voice allocator, and what it shares with Voices to
// Poly (MidiToVoices.h): the lanes of sound processes as voices, the poly
// section's head, the sustain pedal.
//
// A note-on takes the first free lane of the component's sound processes in
// creation order, or a new process when none is free; nothing is stolen.
// The poly section downstream (compiled by Poly to Mono) reads the lane
// values this component's outputs stand for: frequency (a fraction of half
// the sample rate), pitch (the note), velocity (/127) and the gate masks,
// which its 14 bytes of code copy from the process's fixed gate words.
//
// A new process has all four lanes started in the poly section before its
// voice code can run, so every lane holds its variables' start values
// (table addresses among them); only the lanes holding a voice are active
// and summed.
//
// Limits and guards: note-ons for notes outside 0-127 are ignored; note 1
// is what free and released lanes read, so notes are matched against gated
// lanes only; a component keeps at most CInstPolyToMono::kMaxProcesses
// processes (the table of Poly to Mono), a note-on that would need another
// is dropped.
//
// Threads and locks: MIDI arrives on the MIDI thread or the GUI thread with
// the graph mutex held; every change of lanes, processes and envelope
// registrations takes the engine mutex (recursive) inside an engine, so the
// lock order is graph mutex, then engine mutex. Processes end on the audio
// thread (CSynth::FreeFinishedVoices), which removes them from the list
// here through RemoveVoiceRef with the engine mutex held.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "components/dsp/streams/PolyToMono.h"
#include "components/shared/NoteRecords.h"
#include "platform/win32/Locks.h"

class CSoundProcess;
class CSynth;

namespace pf {

// The fields of a note-off held while the sustain pedal is down.
struct HeldNoteOff {
    int note;
    int velocity;
    int channel;
};

// The engine mutex for a component inside an engine (held on return); none
// outside one, where everything runs on one thread.
std::unique_lock<RankedRecursiveMutex> LockEngineOf(const CSynth* engine);

// The record of a held note-off (status 128), its fields set by name.
std::unique_ptr<CMidiNoteEvent> MakeHeldNoteOff(const HeldNoteOff& noteOff);

} // namespace pf

// ---------------------------------------------------------------------------
// CSustainedNoteInput: the MIDI input of the voice allocators. Note-offs
// (128, and 144 with velocity 0) are held while the sustain pedal
// (controller 64) is down; a note-on first runs the held note-offs of its
// note; the pedal goes down on value 127 and comes up on any value, running
// every held note-off in arrival order. The channel is not looked at.
class CSustainedNoteInput {
public:
    virtual ~CSustainedNoteInput() = default;

    bool IsSustained() const { return m_bSustain; } // [any]
    // The held note-offs, in arrival order. [any]
    const std::vector<std::unique_ptr<CMidiNoteEvent>>& GetHeldNoteOffs() const { return m_heldNoteOffs; }

protected:
    // One message (status without the channel bits). (graph lock held)
    // [midi] or [gui]
    void HandleMidi(int status, int channel, int data1, int data2);

    // The lock of every note-on and note-off (the engine mutex inside an
    // engine, none outside).
    virtual std::unique_lock<pf::RankedRecursiveMutex> LockNotes() = 0;
    // A note-on of a note 0-127 with a velocity above 0. (lock held)
    virtual void NoteOn(int channel, int note, int velocity) = 0;
    // A note-off that is not held. (lock held)
    virtual void NoteOff(int channel, int note, int velocity) = 0;

private:
    void NoteOffOrHold(int channel, int note, int velocity);
    // Runs the held note-offs of the note, or all of them, in arrival order
    // with the pedal lifted for each, and drops them.
    void RunHeldNoteOffs(bool all, int note);

    std::vector<std::unique_ptr<CMidiNoteEvent>> m_heldNoteOffs;
    bool m_bSustain = false;
};

// ---------------------------------------------------------------------------
// CInstVoiceLanesBase: a voice source playing its voices in the lanes of its
// sound processes, at the head of the poly sections downstream.
class CInstVoiceLanesBase : public CInstBase, public CVoiceSourceBase {
public:
    static constexpr int kMaxProcesses = CInstPolyToMono::kMaxProcesses;
    static constexpr int kGateOutput = 3;
    static constexpr int kGateCodeSize = 14;

    // Leaves the engine's lists, deletes its processes (so no lane of a
    // component that is gone sounds on) and empties the bound list. [gui]
    ~CInstVoiceLanesBase() override;

    // ===== Slots of CInstBase =================================================
    // Every occurrence of the process leaves the list. (engine lock taken;
    // held already on an audio thread) [any]
    void RemoveVoiceRef(CSoundProcessBase* process) override;
    // The engine's entry after a compile: collects the bound components
    // and passes the call on to each with the data block of the engine's
    // current sound process. (graph and engine locks held) [gui]
    void RebuildVoiceLinks(int compileKey, BYTE* dataBlock) override;
    // Once per stamp, 16 bytes per output in output order. (engine lock
    // held) [any]
    void R2L_AllocateOffsets(int passStamp, int& offset, short index) override;
    // Stage 1 through the gate output: the 14 bytes copying the gate masks
    // into the output's slot. Nothing else, nothing before the offsets are
    // given. (engine lock held) [any]
    void R2L_Compile(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code, short index) override;
    // Hands the voice-start list the offsets of outputs 0-3. (engine lock
    // held) [any]
    void R2L_InitData(int passStamp, CInitDataContext* context, short index) override;
    // The output's offset; beyond them a message and -1. [any]
    int R2L_GetOffset(short index) override;
    // The sound processes and their lanes, as text. [gui]
    CString R2L_GetString(int stamp, short index, int mode) override;
    // Deletes every process (telling their other users), engine lock taken.
    // [gui]
    void ResetVoices() override;
    void UnlinkAll() override;  // the base's, then OnUnlinked [gui]
    void RelinkAll() override;  // the base's, then OnRelinked [gui]
    void OnUnlinked() override; // leaves the engine's lists, empties the bound list [gui]
    void OnRelinked() override; // joins them, once [gui]

    // ===== CVoiceSourceBase (what Poly to Mono asks after a change) ==========
    // Once per stamp: collects the bound components, has the poly sections
    // among them compile and link their voice code, and moves the envelope
    // registrations of the lanes to the new code (released voices keep
    // releasing). (graph lock held, engine lock taken) [gui]
    void RebuildVoiceSections(int stamp, BYTE* dataBlock) override;

    // ===== Queries =============================================================
    const std::vector<CSoundProcess*>& GetProcesses() const { return m_processes; } // [gui]
    const CInstPtrArray& GetBoundInsts() const { return m_boundInsts; }             // [gui]
    const std::vector<int>& GetOutOffsets() const { return m_outOffsets; }         // [any]

protected:
    CInstVoiceLanesBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY,
                        bool rebuildOncePerStamp);

    std::unique_lock<pf::RankedRecursiveMutex> LockEngine() const;

    // A voice for the first free lane, or lane 0 of a new process.
    struct SVoiceStart {
        int note;
        int velocity;
        int voiceId;
        // Whether a free lane of an existing process joins the engine's
        // process list again (MIDI to Poly) or not (Voices to Poly).
        bool registerExisting;
    };
    // Starts the voice and tells the bound components; the lane it took, or
    // false when the process limit refuses it. (engine lock held)
    bool StartVoiceNoLock(const SVoiceStart& voice, CSoundProcess*& process, int& lane);
    // OnVoiceLaneUpdate on every bound component, a new stamp each.
    // (engine lock held)
    void TellLaneUpdatedNoLock(CSoundProcess* process, int lane);
    // The poly sections among the bound components.
    std::vector<CPolySectionBase*> BoundSections() const;

    CSynth* m_pSynth; // the engine root, null outside an engine
    std::vector<CSoundProcess*> m_processes; // creation order; they delete themselves
    CInstPtrArray m_boundInsts;
    std::vector<int> m_outOffsets;

private:
    // R1 and R2: the components downstream that compile a poly section
    // from this one, through a walk of its own stamp (a walk of another
    // voice source with the same stamp would hide what it passed).
    void CollectBoundInsts();
    // The process a new voice starts in: empty lanes, one taken. Null at
    // the process limit.
    CSoundProcess* NewProcessNoLock(const SVoiceStart& voice);

    int m_offsetStamp = -1;
    int m_rebuildStamp = -1;
    bool m_bRebuildOncePerStamp;
};

// ---------------------------------------------------------------------------
class CInstMidiToPoly : public CInstVoiceLanesBase, public CSustainedNoteInput {
public:
    // Inside an engine, joins the voice sources and the registered
    // components. [gui]
    CInstMidiToPoly(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    // Outputs 0-2: the lane's frequency, pitch or velocity into its slot
    // of the process's block; nothing for the gate or others. (engine lock
    // held) [any]
    void R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane, short index) override;
    // Note messages and the sustain pedal. (graph lock held) [midi] or [gui]
    void L2R_MidiEvent(int stamp, int status, int channel, int data1, int data2, short index) override;
    // Releases all four lanes of every process; the pedal and the held
    // note-offs stay. (engine lock taken) [midi] or [gui]
    void L2R_MidiAllNotesOff(int stamp, short index) override;
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]

    // The lane values of a note and velocity, as the poly code reads them:
    // the note table's entry (clamped to 0-127) as a float over the half
    // sample rate as a float (22,050 without an engine). [any]
    static float FrequencyValue(const CSynth* engine, int note);
    static float VelocityValue(int velocity);

protected:
    std::unique_lock<pf::RankedRecursiveMutex> LockNotes() override { return LockEngine(); }
    void NoteOn(int channel, int note, int velocity) override;
    void NoteOff(int channel, int note, int velocity) override;
};

namespace pf {

// The first gated lane of the process playing the note, else -1.
int FindGatedLane(const CSoundProcess& process, int note);

} // namespace pf
