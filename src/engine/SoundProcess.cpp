/*
 * Runs four voice lanes over one data block: lane operations keep the lane arrays in step with the
 * masks, counters and envelope stages that running code reads. A lane is gated by a start or
 * reset, ungated by ReleaseLane, and freed by FreeFinishedLanes once its voice envelopes are done.
 * When all four lanes are free, the process detaches from its users and goes to the engine's
 * retired list, or deletes itself without an engine. Methods call each other while holding the
 * engine mutex, so that mutex has to be recursive.
 */
#include "engine/SoundProcess.h"

#include <algorithm>
#include <cstring>

#include "core/graph/InstBase.h"
#include "engine/EngineNeighbours.h"
#include "engine/Synth.h"
#include "platform/lowmem/LowMem.h"
#include "platform/win32/Locks.h"

namespace pf {

// The offset is in bytes and must be a multiple of four. Relaxed order keeps one word whole but
// orders nothing between two words; that comes from the engine mutex.
void StoreDataWord(BYTE* block, int offset, int32_t value)
{
    __atomic_store_n(reinterpret_cast<int32_t*>(block + offset), value, __ATOMIC_RELAXED);
}

void StoreDataFloat(BYTE* block, int offset, float value)
{
    int32_t bits;
    // Copies the bit pattern, so 1.0f is stored as 0x3F800000; a conversion to int would store 1.
    std::memcpy(&bits, &value, sizeof bits);
    StoreDataWord(block, offset, bits);
}

int32_t LoadDataWord(const BYTE* block, int offset)
{
    return __atomic_load_n(reinterpret_cast<const int32_t*>(block + offset), __ATOMIC_RELAXED);
}

float LoadDataFloat(const BYTE* block, int offset)
{
    const int32_t bits = LoadDataWord(block, offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace pf

namespace {

constexpr float kStageAttack = 1.0f;
constexpr float kStageRelease = 4.0f;
// Lies above the release value, so a stage just set to 4.0 does not count as finished until it has
// moved on to 4.5.
constexpr float kStageFinished = 4.5f;

float LoadStage(const CEnvelopeStageRef& ref)
{
    return pf::LoadDataFloat(reinterpret_cast<const BYTE*>(ref.m_pStage), 0);
}

void StoreStage(const CEnvelopeStageRef& ref, float value)
{
    pf::StoreDataFloat(reinterpret_cast<BYTE*>(ref.m_pStage), 0, value);
}

// Holds the engine mutex for the scope when the process has an engine.
class ProcessLock {
public:
    explicit ProcessLock(const CSoundProcess* process) : m_locked(process->m_pEngine != nullptr)
    {
        if (m_locked)
            pf::EngineMutex().lock();
    }
    ~ProcessLock()
    {
        if (m_locked)
            pf::EngineMutex().unlock();
    }
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;

private:
    // Fixed at construction, so the destructor unlocks exactly when the constructor locked,
    // without reading the process again.
    const bool m_locked;
};

// Returned by reference for a lane outside the range, so it has to outlive every call.
const std::vector<CEnvelopeStageRef> kNoEnvelopes;

} // namespace

// ===========================================================================
// Construction
// ===========================================================================

CSoundProcess::CSoundProcess(CSynth* engine) : CSoundProcess(engine, kDefaultDataSize) {}

CSoundProcess::CSoundProcess(CSynth* engine, int dataSize) : m_pEngine(engine)
{
    // An idle lane carries note 1, the value ReleaseLane also puts back.
    m_notes.fill(1);
    m_velocities.fill(100);
    m_free.fill(1);
    AllocateData(dataSize);
}

CSoundProcess* CSoundProcess::CSoundProcessSized(CSynth* engine, int dataSize)
{
    return new CSoundProcess(engine, dataSize);
}

CSoundProcess::~CSoundProcess()
{
    ProcessLock lock(this);
    // A process deleted without DetachAll (the engine's own-section process,
    // a test's section) still has users, which must not keep its address.
    const std::vector<CInstBase*> users = std::move(m_users);
    // A moved-from vector has no promised content. Emptying it means a user that calls RemoveUser
    // from RemoveVoiceRef finds nothing, while the loop runs on the local copy.
    m_users.clear();
    for (CInstBase* user : users)
        user->RemoveVoiceRef(this);
    if (m_pEngine) {
        m_pEngine->ForgetRetiredProcessNoLock(this);
        m_pEngine->RemoveSoundProcess(this);
    }
    FreeDataNoLock();
}

void CSoundProcess::FreeDataNoLock()
{
    // Comes first because the engine is told the block's address and size, and
    // SetDataBlock(nullptr) below loses the address.
    if (m_pEngine && GetDataBlock())
        m_pEngine->ForgetDataBlockNoLock(GetDataBlock(), m_dataSize);
    UnbindConnectors();
    SetDataBlock(nullptr);
    // Frees the raw pointer, since the aligned one may lie a few bytes further in.
    pf::LowFree(m_pRawBlock);
    m_pRawBlock = nullptr;
}

void CSoundProcess::AllocateData(int size)
{
    ProcessLock lock(this);
    // Readers of the old block let go of it before it is freed.
    FreeDataNoLock();
    // Assigned only after FreeDataNoLock, which reports the old size to the engine. A request for
    // 100 bytes becomes 4,176.
    m_dataSize = std::max(size, kHeaderSize);
    m_pRawBlock = static_cast<BYTE*>(pf::LowAlloc(size_t(m_dataSize) + 16));
    // Low blocks are 16-byte aligned already; the rounding keeps the
    // block's contract whatever the allocator gives.
    const uintptr_t raw = reinterpret_cast<uintptr_t>(m_pRawBlock);
    // Rounds up to a multiple of 16: an address ending in 0x08 moves to 0x10. The shift is at most
    // 15 bytes, which the 16 extra bytes cover. After a failed allocation the block is null and
    // lane operations skip their header writes.
    SetDataBlock(m_pRawBlock ? reinterpret_cast<BYTE*>((raw + 15) & ~uintptr_t(15)) : nullptr);
}

void CSoundProcess::AddUser(CInstBase* user)
{
    ProcessLock lock(this);
    if (user && std::find(m_users.begin(), m_users.end(), user) == m_users.end())
        m_users.push_back(user);
}

void CSoundProcess::RemoveUser(CInstBase* user)
{
    ProcessLock lock(this);
    pf::RemoveEvery(m_users, user);
}

// ===========================================================================
// Lanes
// ===========================================================================

int CSoundProcess::FindLaneByNote(int note)
{
    ProcessLock lock(this);
    // A released lane no longer matches its old note, because ReleaseLane has replaced it with 1.
    for (int lane = 0; lane < kLaneCount; ++lane)
        if (m_notes[size_t(lane)] == WORD(note))
            return lane;
    return -1;
}

short CSoundProcess::FindLaneByVoice(int voiceId)
{
    ProcessLock lock(this);
    // Freeing a lane leaves its voice id in place, so the lane found may already be free.
    for (int lane = 0; lane < kLaneCount; ++lane)
        if (m_voiceIds[size_t(lane)] == voiceId)
            return short(lane);
    return -1;
}

int CSoundProcess::FindFreeLane()
{
    ProcessLock lock(this);
    for (int lane = 0; lane < kLaneCount; ++lane)
        if (m_free[size_t(lane)])
            return lane;
    return -1;
}

// The caller has checked the lane and holds the lock. For lane 2 the masks are the words at 4120
// and 4168.
void CSoundProcess::GateLane(int lane)
{
    const size_t i = size_t(lane);
    m_releaseAge[i] = 0;
    m_gate[i] = 1;
    m_free[i] = 0;
    if (BYTE* block = GetDataBlock()) {
        pf::StoreDataWord(block, kGateMaskOffset + 4 * lane, -1);
        pf::StoreDataWord(block, kActiveMaskOffset + 4 * lane, -1);
    }
}

void CSoundProcess::SetStages(int lane, float value, bool atLeast)
{
    for (const auto* list : {&m_voiceEnvelopes[size_t(lane)], &m_laneEnvelopes[size_t(lane)]})
        for (const CEnvelopeStageRef& ref : *list)
            if (!ref.m_bHold && (!atLeast || LoadStage(ref) < value))
                StoreStage(ref, value);
}

void CSoundProcess::StartLane(int lane, int note, int velocity)
{
    if (!IsLane(lane))
        return;
    ProcessLock lock(this);
    GateLane(lane);
    // Only the low byte survives: 300 is stored as 44.
    m_velocities[size_t(lane)] = WORD(BYTE(velocity));
    m_notes[size_t(lane)] = WORD(BYTE(note));
    if (BYTE* block = GetDataBlock()) {
        const int counter = kStartCounterOffset + 4 * lane;
        // A restart of a held lane writes the same -1 masks again, so the counter is the header
        // word that changes. The load and store are separate steps; the lock keeps two starts from
        // losing a count.
        pf::StoreDataFloat(block, counter, pf::LoadDataFloat(block, counter) + 1.0f);
    }
    SetStages(lane, kStageAttack, false);
}

void CSoundProcess::StartLaneLegato(int lane, int note, int velocity)
{
    if (!IsLane(lane))
        return;
    ProcessLock lock(this);
    // Must be read before GateLane overwrites both flags. A free lane is not in release, so it
    // takes the short path below, like a held one.
    const bool released = !m_free[size_t(lane)] && !m_gate[size_t(lane)];
    if (released) {
        StartLane(lane, note, velocity);
        return;
    }
    GateLane(lane);
    m_velocities[size_t(lane)] = WORD(BYTE(velocity));
    m_notes[size_t(lane)] = WORD(BYTE(note));
}

void CSoundProcess::ResetLane(int lane, bool registerWithEngine)
{
    if (!IsLane(lane))
        return;
    ProcessLock lock(this);
    GateLane(lane);
    if (BYTE* block = GetDataBlock())
        pf::StoreDataFloat(block, kStartCounterOffset + 4 * lane, 1.0f);
    if (registerWithEngine && m_pEngine)
        m_pEngine->AddSoundProcess(this);
}

void CSoundProcess::ReleaseLane(int lane)
{
    if (!IsLane(lane))
        return;
    ProcessLock lock(this);
    const size_t i = size_t(lane);
    if (BYTE* block = GetDataBlock())
        pf::StoreDataWord(block, kGateMaskOffset + 4 * lane, 0);
    // Saved before the note is overwritten, because FreeFinishedLanes passes it to the owner when
    // the voice ends. The active mask stays at -1 until then.
    m_releasedNotes[i] = m_notes[i];
    m_notes[i] = 1;
    m_gate[i] = 0;
    m_free[i] = 0;
    SetStages(lane, kStageRelease, false);
}

void CSoundProcess::ReleaseAllLanes()
{
    // Each lane takes the lock separately, so another thread may run between two lanes unless the
    // caller already holds the mutex.
    for (int lane = 0; lane < kLaneCount; ++lane)
        ReleaseLane(lane);
}

void CSoundProcess::ReleaseEnvelopes(int lane)
{
    if (!IsLane(lane))
        return;
    ProcessLock lock(this);
    if (m_gate[size_t(lane)] || m_free[size_t(lane)])
        return;
    // Raising only lower stages keeps an envelope that is already further into its release, at 4.3
    // say, from being sent back to 4.0.
    SetStages(lane, kStageRelease, true);
}

void CSoundProcess::AddEnvelope(EnvelopeLists& lists, float* stage, int lane, bool hold)
{
    if (!IsLane(lane))
        return;
    ProcessLock lock(this);
    // Keeps the pointer, not the value, so the float must stay valid for as long as the entry is
    // listed.
    if (m_bAccepting)
        lists[size_t(lane)].emplace_back(stage, hold);
}

void CSoundProcess::AddVoiceEnvelope(float* stage, int lane, bool hold)
{
    AddEnvelope(m_voiceEnvelopes, stage, lane, hold);
}

void CSoundProcess::AddLaneEnvelope(float* stage, int lane, bool hold)
{
    AddEnvelope(m_laneEnvelopes, stage, lane, hold);
}

void CSoundProcess::ClearEnvelopes()
{
    ProcessLock lock(this);
    for (int lane = 0; lane < kLaneCount; ++lane) {
        m_voiceEnvelopes[size_t(lane)].clear();
        m_laneEnvelopes[size_t(lane)].clear();
    }
}

const std::vector<CEnvelopeStageRef>& CSoundProcess::GetVoiceEnvelopes(int lane) const
{
    // This is the live list, read without a lock; the caller must keep lane operations out while
    // using it.
    return IsLane(lane) ? m_voiceEnvelopes[size_t(lane)] : kNoEnvelopes;
}

const std::vector<CEnvelopeStageRef>& CSoundProcess::GetLaneEnvelopes(int lane) const
{
    return IsLane(lane) ? m_laneEnvelopes[size_t(lane)] : kNoEnvelopes;
}

// ===========================================================================
// The end of voices and of the process
// ===========================================================================

void CSoundProcess::FreeFinishedLanes(int frames)
{
    PF_THREAD_CHECK((!pf::IsAudioThread() || !m_pEngine || pf::EngineMutex().IsHeldByCurrentThread()) &&
           "an audio thread frees lanes inside its hold of the engine mutex");
    ProcessLock lock(this);
    BYTE* block = GetDataBlock();
    for (int lane = 0; lane < kLaneCount; ++lane) {
        const size_t i = size_t(lane);
        std::vector<CEnvelopeStageRef>& envelopes = m_voiceEnvelopes[i];
        // True for an empty list, so a lane without voice envelopes is freed at the first call
        // after its release. Held stages count here too, although SetStages never moves them.
        const bool finished = std::all_of(envelopes.begin(), envelopes.end(), [](const CEnvelopeStageRef& ref) {
            return LoadStage(ref) >= kStageFinished;
        });
        if (finished && !m_gate[i]) {
            // A lane that was free already carries no voice that could end
            // now: its owner heard of it when it was freed.
            const bool ends = !m_free[i];
            m_free[i] = 1;
            if (block) {
                pf::StoreDataWord(block, kActiveMaskOffset + 4 * lane, 0);
                // Back to 0.0, so the next StartLane brings the counter to 1.0.
                pf::StoreDataFloat(block, kStartCounterOffset + 4 * lane, 0.0f);
            }
            // Id 0 means no voice to report. The owner is called under the engine mutex, with the
            // lane already marked free.
            if (ends && m_pOwner && m_voiceIds[i] != 0)
                m_pOwner->VoiceFinished(m_voiceIds[i], m_releasedNotes[i]);
            envelopes.clear(); // keeps its storage: nothing is freed here
        }
        if (!m_gate[i])
            m_releaseAge[i] += frames;
    }
    // Has to stay the last step, since without an engine Retire deletes this object.
    if (std::all_of(m_free.begin(), m_free.end(), [](BYTE free) { return free != 0; }))
        Retire();
}

void CSoundProcess::Retire()
{
    // Users let go first, so none still refers to the process when it is parked or deleted.
    DetachAll(nullptr);
    if (m_pEngine)
        m_pEngine->RetireSoundProcessNoLock(this);
    else
        delete this;
}

void CSoundProcess::DetachAll(CInstBase* exceptUser)
{
    ProcessLock lock(this);
    if (m_pEngine)
        m_pEngine->RemoveSoundProcess(this);
    for (size_t i = 0; i < m_users.size(); ++i)
        if (m_users[i] != exceptUser)
            m_users[i]->RemoveVoiceRef(this);
    // Drops the excepted user as well, untold, and leaves the destructor nobody to tell a second
    // time.
    m_users.clear();
    UnbindConnectors();
    for (int lane = 0; lane < kLaneCount; ++lane) {
        m_voiceEnvelopes[size_t(lane)].clear();
        m_laneEnvelopes[size_t(lane)].clear();
    }
}

void CSoundProcess::Delete(CInstBase* exceptUser)
{
    DetachAll(exceptUser);
    // The process must have been made with new, and the caller may not touch it afterwards.
    delete this;
}
