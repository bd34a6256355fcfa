// CSoundProcess: four voice lanes and the data block that the generated poly
// code runs on, one voice per SSE lane; CEnvelopeStageRef: one envelope stage
// variable of a lane that starting and releasing the lane set directly.
//
// The data block lies in low memory (generated code addresses it). Its first
// 4,176 bytes are the engine's: two words at
//   4096 block end       (in the block of a main section's process: while
//                         frames of an audio block run, the frame index
//                         they end before; 0 when nothing tells)
//   4100 frame index     (the frame a main section's frame loop runs)
// and four lane vectors of four 32-bit values at
//   4112 gate mask       (-1 while the lane's note is held)
//   4128 start counter   (float: +1.0 at every start)
//   4144 sample position (the Sample Position component's)
//   4160 active mask     (-1 from a start until the lane is freed)
// and component data follows from 4176. A block is never smaller than that
// header. The process's writes into the block are relaxed 32-bit atomic
// stores, since running code reads the block at the same time.
//
// A lane is free, gated (held) or released. A process that a voice
// component registers with its engine (ResetLane with register) lives until
// its four lanes are free again: FreeFinishedLanes, at the end of an audio
// block, then detaches it and parks it on the engine's retired list; the
// engine deletes it later on another thread.
//
// Locking: with an engine, every lane operation, FreeFinishedLanes and the
// detach hold the engine mutex, so no process is detached or freed under a
// lane operation and running code never sees half a lane change. Without
// an engine the process is used on one thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/graph/SoundProcessBase.h"
#include "platform/mfc/Object.h"
#include "platform/mfc/Types.h"

class CInstBase;
class CMidiToVoicesBase;
class CSynth;

namespace pf {

// Relaxed 32-bit accesses of data-block words that running code reads and
// writes. [rt]
void StoreDataWord(BYTE* block, int offset, int32_t value);
void StoreDataFloat(BYTE* block, int offset, float value);
int32_t LoadDataWord(const BYTE* block, int offset);
float LoadDataFloat(const BYTE* block, int offset);

} // namespace pf

// ---------------------------------------------------------------------------
// One envelope's stage variable: 1.0 attack start, 4.0 release, 4.5 or more
// finished. A held stage is left alone by start and release.
class CEnvelopeStageRef : public CObject {
public:
    CEnvelopeStageRef(float* stage, bool hold) : m_pStage(stage), m_bHold(hold ? 1 : 0) {}

    float* m_pStage; // a float of the data block
    BYTE m_bHold;
};

// ---------------------------------------------------------------------------
class CSoundProcess : public CSoundProcessBase {
public:
    static constexpr int kLaneCount = 4;
    static constexpr int kDefaultDataSize = 120000;
    static constexpr int kBlockEndOffset = 4096;
    static constexpr int kFrameIndexOffset = 4100;
    static constexpr int kGateMaskOffset = 4112;
    static constexpr int kStartCounterOffset = 4128;
    static constexpr int kSamplePositionOffset = 4144;
    static constexpr int kActiveMaskOffset = 4160;
    static constexpr int kHeaderSize = 4176;

    // A process with the default data block of 120,000 bytes, or with a
    // block of `dataSize` bytes (at least the header). Every lane free, not
    // gated, note 1, velocity 100, voice id 0; registrations accepted; no
    // owner. [any]
    explicit CSoundProcess(CSynth* engine);
    CSoundProcess(CSynth* engine, int dataSize);
    // The sized process as the engine's own-section compile makes it. [any]
    static CSoundProcess* CSoundProcessSized(CSynth* engine, int dataSize);
    // Tells the users still listed (CInstBase::RemoveVoiceRef; none after
    // DetachAll), leaves the engine's lists (registered and retired),
    // unbinds its outputs and frees the data block at once: the caller makes
    // sure no code runs on the block (the engine mutex, or no audio). [gui]
    // or [midi]
    ~CSoundProcess() override;

    // Stores the size, frees the old block and allocates a zeroed one of
    // size + 16 bytes (at least the header). [gui] (engine lock taken)
    void AllocateData(int size);
    int GetDataSize() const { return m_dataSize; }

    // ----- Users and the engine
    // Adds an object told (CInstBase::RemoveVoiceRef) when the process is
    // detached or deleted; once. [any]
    void AddUser(CInstBase* user);
    // Removes the user (it is going away and must not be told). [any]
    void RemoveUser(CInstBase* user);
    const std::vector<CInstBase*>& GetUsers() const { return m_users; }

    // ----- Lanes. A lane outside 0 to 3 changes nothing. [midi] or [gui]
    // The first lane whose note is the note (16-bit compare), else -1.
    int FindLaneByNote(int note);
    // The first lane with the voice id, else -1.
    short FindLaneByVoice(int voiceId);
    // The first free lane, else -1.
    int FindFreeLane();
    // Gates the lane with the note and velocity (low 8 bits each): masks -1,
    // start counter + 1.0, every stage not held to 1.0.
    void StartLane(int lane, int note, int velocity);
    // The same, but a held lane only takes the new note and velocity: the
    // counter and the stages change only for a lane in its release.
    void StartLaneLegato(int lane, int note, int velocity);
    // Gates the lane (masks -1, start counter 1.0) without touching note,
    // velocity or stages; with registerWithEngine, the process joins its
    // engine's list.
    void ResetLane(int lane, bool registerWithEngine);
    // Ungates the lane: gate mask 0, note to the released note and 1 in its
    // place, every stage not held to 4.0.
    void ReleaseLane(int lane);
    void ReleaseAllLanes();
    // For a released lane, raises every stage not held to at least 4.0.
    void ReleaseEnvelopes(int lane);
    // While registrations are accepted, a stage variable of the lane that
    // decides when it is free (voice) or only follows start and release
    // (lane).
    void AddVoiceEnvelope(float* stage, int lane, bool hold);
    void AddLaneEnvelope(float* stage, int lane, bool hold);
    // Drops every registration of both lists of the four lanes: a section
    // compiled again registers its envelopes anew.
    void ClearEnvelopes();
    const std::vector<CEnvelopeStageRef>& GetVoiceEnvelopes(int lane) const;
    const std::vector<CEnvelopeStageRef>& GetLaneEnvelopes(int lane) const;

    // Frees every lane that is not gated and whose voice envelopes have all
    // reached 4.5 (or that has none), telling the owner of each voice that
    // ends; counts release ages; once all four lanes are free, detaches the
    // process and parks it on the engine's retired list (deleted without an
    // engine). [audio] (engine lock taken; held already on an audio thread)
    void FreeFinishedLanes(int frames);
    // Leaves the engine's list, tells every user but the excepted one
    // (CInstBase::RemoveVoiceRef), unbinds the outputs and drops every
    // envelope registration. Frees no memory. [any]
    void DetachAll(CInstBase* exceptUser);
    // DetachAll, then deletes the process. [gui] or [midi]
    void Delete(CInstBase* exceptUser);

    // ----- Fields the voice components read and set (with an engine, under
    // the engine mutex when another thread may run lane operations)
    CMidiToVoicesBase* m_pOwner = nullptr; // told when a lane with a voice id ends
    BYTE m_bAccepting = 1;                 // envelope registrations accepted
    CSynth* m_pEngine;
    std::array<WORD, kLaneCount> m_notes{};
    std::array<WORD, kLaneCount> m_releasedNotes{};
    std::array<int, kLaneCount> m_voiceIds{};
    std::array<WORD, kLaneCount> m_velocities{};
    std::array<BYTE, kLaneCount> m_gate{};
    std::array<BYTE, kLaneCount> m_free{};
    std::array<int, kLaneCount> m_releaseAge{};

private:
    friend class CSynth;

    using EnvelopeLists = std::array<std::vector<CEnvelopeStageRef>, kLaneCount>;

    bool IsLane(int lane) const { return lane >= 0 && lane < kLaneCount; }
    void AddEnvelope(EnvelopeLists& lists, float* stage, int lane, bool hold);
    // Sets every stage of the lane that is not held: to the value, or with
    // atLeast only those below it.
    void SetStages(int lane, float value, bool atLeast);
    void GateLane(int lane);
    void Retire();
    // Lets go of the data block: the engine's readers of it first, then the
    // outputs bound into it; frees it. (engine lock held when the process
    // has an engine)
    void FreeDataNoLock();

    BYTE* m_pRawBlock = nullptr; // the allocation; the base holds its aligned start
    std::vector<CInstBase*> m_users;
    EnvelopeLists m_voiceEnvelopes;
    EnvelopeLists m_laneEnvelopes;
    int m_dataSize = 0;
    CSoundProcess* m_pNextRetired = nullptr; // the engine's retired list
};
