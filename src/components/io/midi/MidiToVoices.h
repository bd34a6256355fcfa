// Midi to Voices (365) and Voices to Poly (366): voice management in two
// halves that speak the voice-event protocol (new, attack, update, release)
// over a Voices link.
//
// Midi to Voices keeps at most "maximum" voices (input 1), each with an id
// from one program-wide counter and a note; when the limit is reached it
// steals its oldest voice, and with "hold" (input 2) remembers the note it
// stole from while that key stays down, to return the voice to it later.
// Voices to Poly plays every voice in a lane of its sound processes as MIDI
// to Poly does, finding lanes by voice id.
//
// Voices to Poly owns the end-of-voice notice of its processes: it keeps,
// per lane, the Midi to Voices that started the voice there, so that two of
// them feeding one Voices to Poly each hear of their own finished voices. A
// Midi to Voices that leaves its engine or is deleted is forgotten there.
//
// Threads and locks: MIDI arrives on the MIDI or GUI thread with the graph
// mutex held; Midi to Voices takes the engine mutex (recursive) around every
// note, so every voice event reaches Voices to Poly under it. A lane ends on
// the audio thread (CSynth::FreeFinishedVoices, engine mutex held): the
// finished voice leaves the list there, its record is parked and freed on
// the next GUI or MIDI entry of the component, which also rebuilds the
// dump and sends its trigger; the audio thread allocates, frees and walks
// nothing of the graph.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "components/io/midi/MidiToPoly.h"
#include "engine/EngineNeighbours.h"

// ---------------------------------------------------------------------------
class CInstMidiToVoices : public CInstBase, public CSustainedNoteInput, public CMidiToVoicesBase {
public:
    static constexpr int kNoteCount = 128;

    // Inside an engine, joins its voice allocators. [gui]
    CInstMidiToVoices(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    // Leaves the engine's list and the Voices to Poly lane owners. [gui]
    ~CInstMidiToVoices() override;

    // ===== Slots of CInstBase =================================================
    CString R2L_GetString(int stamp, short index, int mode) override; // the dump [gui]
    // Notes and the sustain pedal. (graph lock held) [midi] or [gui]
    void L2R_MidiEvent(int stamp, int status, int channel, int data1, int data2, short index) override;
    // Releases every voice, forgets the stolen notes and the keys; the
    // voices stay until their lanes end. (engine lock taken) [midi] or [gui]
    void L2R_MidiAllNotesOff(int stamp, short index) override;
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
    void UnlinkAll() override;  // the base's, then OnUnlinked [gui]
    void RelinkAll() override;  // the base's, then OnRelinked [gui]
    // Forgets its voices and leaves the engine's list and the lane owners.
    // [gui]
    void OnUnlinked() override;
    void OnRelinked() override; // joins the engine's list, once [gui]
    // Forgets every voice, stolen note and key; the dump stays. [gui]
    void ResetVoices() override;

    // ===== CMidiToVoicesBase ===================================================
    // The voice's lane has ended: the voice leaves the list (its record is
    // freed later) and the dump is marked for a rebuild. (engine lock held)
    // [audio] or [gui]
    void VoiceFinished(int voiceId, int note) override;

    // ===== Other entries =========================================================
    // Removes and frees the voice with the id, then rebuilds the dump.
    // (engine lock held) [midi] or [gui]
    void RemoveVoice(int voiceId);
    // Rebuilds the dump; sends a trigger on output 0 when it changed. [gui]
    // or [midi]
    void UpdateVoiceDump();
    // Frees the records of finished voices and, when one finished,
    // rebuilds the dump. [gui] or [midi]
    void CollectFinishedVoices();

    // ===== Queries =============================================================
    // (id, note) of every voice in list order. [gui]
    std::vector<std::pair<int, int>> GetVoices() const;
    // (note, velocity) of every stolen note, most recent last. [gui]
    const std::vector<std::pair<int, int>>& GetStolenNotes() const { return m_stolenNotes; }
    bool IsKeyDown(int note) const; // [gui]
    const CString& GetDump() const { return m_dump; } // [gui]

    // The next id the program-wide counter gives, then increments it. [any]
    static int NextVoiceId();
    // For tests only: the counter starts at 1 again, as in a fresh program.
    static void RestartVoiceIdsForTest();

protected:
    std::unique_lock<pf::RankedRecursiveMutex> LockNotes() override;
    void NoteOn(int channel, int note, int velocity) override;
    void NoteOff(int channel, int note, int velocity) override;

private:
    int ReadMaximum();
    bool ReadBoolean(int input);
    CVoiceNote* FindVoiceByNote(int note) const;
    // Sends the event of a voice that changes note: attack when asked,
    // else update.
    void SendRestart(bool attack, const CVoiceNote& voice);
    // Makes sure a voice can be parked without growing the list on the
    // audio thread.
    void ReserveFinishedRoom();

    CSynth* m_pSynth; // the engine root, null outside an engine
    // The voices in order of assignment: the first is stolen next. The
    // record's m_status holds the note.
    std::vector<std::unique_ptr<CVoiceNote>> m_voices;
    std::array<BYTE, kNoteCount> m_keysDown{};
    std::vector<std::pair<int, int>> m_stolenNotes;
    CString m_dump;
    // Records of voices that finished on the audio thread, freed later.
    std::vector<CVoiceNote*> m_finished;
    std::atomic<bool> m_bDumpStale{false};
};

// ---------------------------------------------------------------------------
class CInstVoicesToPoly : public CInstVoiceLanesBase, public CMidiToVoicesBase {
public:
    static constexpr int kStartCountOutput = 4;

    // Inside an engine, joins the voice sources and the registered
    // components. [gui]
    CInstVoicesToPoly(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                      BYTE gridY);
    ~CInstVoicesToPoly() override; // [gui]

    // ===== Slots of CInstBase =================================================
    // Output 4 is the lanes' start counts at 4128, whatever was allocated.
    // [any]
    int R2L_GetOffset(short index) override;
    // The process leaves the list and the lane owners. (engine lock taken;
    // held already on an audio thread) [any]
    void RemoveVoiceRef(CSoundProcessBase* process) override;
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
    // A voice in the first free lane or a new process. (engine lock taken)
    // [midi] or [gui]
    void L2R_VoiceNew(int stamp, int voiceId, int note, int velocity, CInstBase* source, short index) override;
    // The lane of the voice restarts (gate on, stages to attack). [midi]
    void L2R_VoiceAttack(int stamp, int voiceId, int note, int velocity, short index) override;
    // The lane of the voice takes the note; restarts only when releasing.
    // [midi]
    void L2R_VoiceUpdate(int stamp, int voiceId, int note, int velocity, short index) override;
    // The lane of the voice is released. [midi]
    void L2R_VoiceRelease(int stamp, int voiceId, int note, int velocity, short index) override;

    // ===== CMidiToVoicesBase ===================================================
    // Passes the notice on to the Midi to Voices that started the voice.
    // (engine lock held) [audio] or [gui]
    void VoiceFinished(int voiceId, int note) override;

    // Forgets a Midi to Voices as the owner of every lane. (engine lock
    // taken) [gui]
    void ForgetOwner(CMidiToVoicesBase* owner);
    // Every living Voices to Poly of the program. (graph lock held) [gui]
    static const std::vector<CInstVoicesToPoly*>& GetAll();

private:
    struct SLaneOwners {
        CSoundProcess* process;
        std::array<CMidiToVoicesBase*, 4> owners;
    };
    // The restart of attack and update. (engine lock held)
    void RestartVoice(int voiceId, int note, int velocity, bool legato);
    SLaneOwners* OwnersOf(const CSoundProcess* process);

    std::vector<SLaneOwners> m_laneOwners; // one per process of the list
};
