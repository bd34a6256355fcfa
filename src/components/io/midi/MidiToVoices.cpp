/*
 * Shares a limited number of voices among the keys played and sounds them in the lanes of sound
 * processes. CInstMidiToVoices keeps the voice list, steals and returns voices, and sends calls
 * carrying a voice id through output 0; CInstVoicesToPoly finds the lane by that id and acts on
 * it. When a lane ends, VoiceFinished goes the opposite way, through the owner recorded for the
 * lane, back to the allocator. The ended voice is then only set aside, until CollectFinishedVoices
 * frees it.
 */
#include "components/io/midi/MidiToVoices.h"

#include <algorithm>

#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "platform/win32/ThreadCheck.h"

namespace {

constexpr int kMaximumInput = 1;
constexpr int kHoldInput = 2;
constexpr int kRetriggerStealInput = 3;
constexpr int kRetriggerReturnInput = 4;

// One counter serves every allocator, so ids stay distinct when several feed the same Voices to
// Poly, which looks lanes up by id alone. Relaxed order is enough, as only the uniqueness of the
// number matters.
std::atomic<int> g_nextVoiceId{1};

// Guards the index into m_keysDown when a note-off arrives, because HandleMidi checks the range of
// note-ons only.
bool IsVoiceNote(int note)
{
    return note >= 0 && note < CInstMidiToVoices::kNoteCount;
}

std::vector<CInstVoicesToPoly*>& LivingVoicesToPoly()
{
    static std::vector<CInstVoicesToPoly*> all;
    return all;
}

void ForgetOwnerEverywhere(CMidiToVoicesBase* owner)
{
    for (CInstVoicesToPoly* voicesToPoly : LivingVoicesToPoly())
        voicesToPoly->ForgetOwner(owner);
}

} // namespace

// ===========================================================================
// CInstMidiToVoices: construction and the engine's list
// ===========================================================================

CInstMidiToVoices::CInstMidiToVoices(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                     BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY), m_pSynth(dynamic_cast<CSynth*>(root))
{
    if (m_pSynth)
        m_pSynth->AddVoiceAllocator(this);
}

CInstMidiToVoices::~CInstMidiToVoices()
{
    if (m_pSynth)
        m_pSynth->RemoveVoiceAllocator(this);
    // Lanes can outlive this allocator and still hold it as their owner; without this call a lane
    // that ends later would call VoiceFinished on a deleted object.
    ForgetOwnerEverywhere(this);
    const auto lock = LockNotes();
    for (CVoiceNote* voice : m_finished)
        delete voice;
}

int CInstMidiToVoices::NextVoiceId()
{
    return g_nextVoiceId.fetch_add(1, std::memory_order_relaxed);
}

void CInstMidiToVoices::RestartVoiceIdsForTest()
{
    g_nextVoiceId.store(1, std::memory_order_relaxed);
}

std::unique_lock<pf::RankedRecursiveMutex> CInstMidiToVoices::LockNotes()
{
    return pf::LockEngineOf(m_pSynth);
}

void CInstMidiToVoices::UnlinkAll()
{
    CInstBase::UnlinkAll();
    OnUnlinked();
}

void CInstMidiToVoices::RelinkAll()
{
    CInstBase::RelinkAll();
    OnRelinked();
}

void CInstMidiToVoices::OnUnlinked()
{
    if (!m_pSynth)
        return;
    ResetVoices();
    m_pSynth->RemoveVoiceAllocator(this);
    ForgetOwnerEverywhere(this);
}

void CInstMidiToVoices::OnRelinked()
{
    if (m_pSynth)
        m_pSynth->AddVoiceAllocator(this);
}

void CInstMidiToVoices::ResetVoices()
{
    const auto lock = LockNotes();
    m_voices.clear();
    m_stolenNotes.clear();
    m_keysDown.fill(0);
}

// ===========================================================================
// Voices
// ===========================================================================

std::vector<std::pair<int, int>> CInstMidiToVoices::GetVoices() const
{
    std::vector<std::pair<int, int>> voices;
    for (const auto& voice : m_voices)
        voices.emplace_back(voice->m_voiceId, voice->m_status);
    return voices;
}

bool CInstMidiToVoices::IsKeyDown(int note) const
{
    return IsVoiceNote(note) && m_keysDown[size_t(note)] != 0;
}

CVoiceNote* CInstMidiToVoices::FindVoiceByNote(int note) const
{
    // m_status holds the note. A released voice stays listed until its lane ends, so it is found
    // too and NoteOn restarts it.
    for (const auto& voice : m_voices)
        if (voice->m_status == note)
            return voice.get();
    return nullptr;
}

int CInstMidiToVoices::ReadMaximum()
{
    CInConnector* input = GetInput(kMaximumInput);
    return input ? input->GetInt(NextCallId()) : 0;
}

bool CInstMidiToVoices::ReadBoolean(int index)
{
    CInConnector* input = GetInput(index);
    return input && input->GetBoolean(NextCallId());
}

void CInstMidiToVoices::SendRestart(bool attack, const CVoiceNote& voice)
{
    COutConnector* output = GetOutput(0);
    if (!output)
        return;
    if (attack)
        output->VoiceAttack(NextCallId(), voice.m_voiceId, voice.m_status, int(voice.m_velocity));
    else
        output->VoiceUpdate(NextCallId(), voice.m_voiceId, voice.m_status, int(voice.m_velocity));
}

// Keeps the capacity of m_finished at or above finished plus listed voices; VoiceFinished moves a
// voice from one list to the other, which leaves that sum unchanged. With 1 finished and 3 listed
// voices the need is 4, and a smaller capacity grows to at least 8.
void CInstMidiToVoices::ReserveFinishedRoom()
{
    const size_t needed = m_finished.size() + m_voices.size();
    if (m_finished.capacity() < needed)
        m_finished.reserve(2 * needed);
}

// Tries three ways in turn: restart the voice that already has the note, make a new one below the
// maximum, or steal the one at the front of m_voices. The key is marked without a range check,
// since HandleMidi passes on only note-ons for 0-127.
void CInstMidiToVoices::NoteOn(int /*channel*/, int note, int velocity)
{
    m_keysDown[size_t(note)] = 1;
    COutConnector* output = GetOutput(0);
    if (CVoiceNote* voice = FindVoiceByNote(note)) {
        if (output)
            output->VoiceAttack(NextCallId(), voice->m_voiceId, note, velocity);
        return;
    }
    const int maximum = ReadMaximum();
    if (int(m_voices.size()) < maximum) {
        const int id = NextVoiceId();
        m_voices.push_back(std::make_unique<CVoiceNote>(note, id, float(velocity), 0));
        ReserveFinishedRoom();
        // The allocator passes itself along so that L2R_VoiceNew can record it as the lane's
        // owner, the way back for VoiceFinished.
        if (output)
            output->VoiceNew(NextCallId(), id, note, velocity, this);
        UpdateVoiceDump();
        return;
    }
    if (m_voices.empty())
        return;
    // The oldest voice is stolen and becomes the newest.
    std::unique_ptr<CVoiceNote> stolen = std::move(m_voices.front());
    m_voices.erase(m_voices.begin());
    const int oldNote = stolen->m_status;
    const int oldVelocity = int(stolen->m_velocity);
    stolen->m_status = note;
    // Only a note whose key is still down is remembered, and only with the hold input on; a voice
    // that was already ringing out leaves nothing to return to.
    if (IsKeyDown(oldNote) && ReadBoolean(kHoldInput))
        m_stolenNotes.emplace_back(oldNote, oldVelocity);
    const CVoiceNote& voice = *stolen;
    m_voices.push_back(std::move(stolen));
    if (output) {
        // An attack ends in StartLane and an update in StartLaneLegato, on the lane that already
        // has this id.
        if (ReadBoolean(kRetriggerStealInput))
            output->VoiceAttack(NextCallId(), voice.m_voiceId, note, velocity);
        else
            output->VoiceUpdate(NextCallId(), voice.m_voiceId, note, velocity);
    }
    UpdateVoiceDump();
}

// With a maximum of 1 and hold on, 60 then 64 steals the voice and remembers 60. Releasing 64
// returns the voice to 60; releasing 60 first only drops it from the stolen list, and a later
// release of 64 ends in VoiceRelease.
void CInstMidiToVoices::NoteOff(int /*channel*/, int note, int velocity)
{
    if (IsVoiceNote(note))
        m_keysDown[size_t(note)] = 0;
    // The note leaves the stolen list first, so that a voice cannot go back to a key that has just
    // come up.
    const auto stolen = std::find_if(m_stolenNotes.begin(), m_stolenNotes.end(),
                                     [note](const std::pair<int, int>& entry) { return entry.first == note; });
    if (stolen != m_stolenNotes.end())
        m_stolenNotes.erase(stolen);
    const auto found = std::find_if(m_voices.begin(), m_voices.end(),
                                    [note](const std::unique_ptr<CVoiceNote>& voice) { return voice->m_status == note; });
    if (found != m_voices.end()) {
        if (!m_stolenNotes.empty()) {
            // The voice goes back to the note most recently stolen from.
            const std::pair<int, int> last = m_stolenNotes.back();
            m_stolenNotes.pop_back();
            // Moved out before the erase, which would otherwise delete the voice. It goes back in
            // at the front, so the returned voice is the next to be stolen.
            std::unique_ptr<CVoiceNote> voice = std::move(*found);
            m_voices.erase(found);
            voice->m_status = last.first;
            const int id = voice->m_voiceId;
            m_voices.insert(m_voices.begin(), std::move(voice));
            if (COutConnector* output = GetOutput(0)) {
                if (ReadBoolean(kRetriggerReturnInput))
                    output->VoiceAttack(NextCallId(), id, last.first, last.second);
                else
                    output->VoiceUpdate(NextCallId(), id, last.first, last.second);
            }
        } else if (COutConnector* output = GetOutput(0)) {
            // The voice stays listed until its lane ends.
            output->VoiceRelease(NextCallId(), (*found)->m_voiceId, note, velocity);
        }
    }
    UpdateVoiceDump();
}

void CInstMidiToVoices::L2R_MidiEvent(int /*stamp*/, int status, int channel, int data1, int data2,
                                      short /*index*/)
{
    CollectFinishedVoices();
    HandleMidi(status, channel, data1, data2);
}

void CInstMidiToVoices::L2R_MidiAllNotesOff(int /*stamp*/, short /*index*/)
{
    CollectFinishedVoices();
    const auto lock = LockNotes();
    if (COutConnector* output = GetOutput(0))
        for (const auto& voice : m_voices)
            output->VoiceRelease(NextCallId(), voice->m_voiceId, voice->m_status, 0);
    // Cleared so that a later note-off cannot send a voice back to a note played before this call.
    m_stolenNotes.clear();
    m_keysDown.fill(0);
    UpdateVoiceDump();
}

// Called with the engine mutex held when a lane ends. Deleting the record and rebuilding the dump
// text are left to the thread that calls CollectFinishedVoices. An unknown id, such as one dropped
// by ResetVoices, is ignored.
void CInstMidiToVoices::VoiceFinished(int voiceId, int /*note*/)
{
    PF_THREAD_CHECK(!m_pSynth || pf::EngineMutex().IsHeldByCurrentThread());
    const auto found = std::find_if(m_voices.begin(), m_voices.end(),
                                    [voiceId](const std::unique_ptr<CVoiceNote>& voice) {
                                        return voice->m_voiceId == voiceId;
                                    });
    if (found == m_voices.end())
        return;
    // Room was reserved when the voice was made: nothing is allocated here.
    m_finished.push_back(found->release());
    m_voices.erase(found);
    m_bDumpStale.store(true, std::memory_order_relaxed);
}

void CInstMidiToVoices::CollectFinishedVoices()
{
    {
        const auto lock = LockNotes();
        for (CVoiceNote* voice : m_finished)
            delete voice;
        m_finished.clear();
    }
    // The exchange reads and clears the flag in one step, so a voice that finishes after it sets
    // the flag again for the next call.
    if (m_bDumpStale.exchange(false, std::memory_order_relaxed))
        UpdateVoiceDump();
}

void CInstMidiToVoices::RemoveVoice(int voiceId)
{
    const auto lock = LockNotes();
    const auto found = std::find_if(m_voices.begin(), m_voices.end(),
                                    [voiceId](const std::unique_ptr<CVoiceNote>& voice) {
                                        return voice->m_voiceId == voiceId;
                                    });
    if (found != m_voices.end())
        m_voices.erase(found);
    UpdateVoiceDump();
}

// Builds the text under the lock, then compares it with the last one, so the trigger goes out only
// when the listed voices or stolen notes have changed.
void CInstMidiToVoices::UpdateVoiceDump()
{
    CString text;
    {
        const auto lock = LockNotes();
        if (!m_stolenNotes.empty()) {
            text += "***** Stolen ***** \r\n";
            for (const std::pair<int, int>& stolen : m_stolenNotes)
                text.AppendFormat("note=%d\r\n", stolen.first);
        }
        text += "***** Voices ***** \r\n";
        for (const auto& voice : m_voices)
            text.AppendFormat("id=%d note=%d\r\n", voice->m_voiceId, voice->m_status);
    }
    if (text == m_dump)
        return;
    // Stored before the trigger: a receiver that reads R2L_GetString in response gets the new
    // text, and an UpdateVoiceDump reached that way finds it equal and stops.
    m_dump = text;
    if (COutConnector* output = GetOutput(0))
        output->SendTrigger(NextCallId());
}

CString CInstMidiToVoices::R2L_GetString(int /*stamp*/, short /*index*/, int /*mode*/)
{
    CollectFinishedVoices();
    return m_dump;
}

CString CInstMidiToVoices::GetTypeName()
{
    return "Midi to Voices";
}

CString CInstMidiToVoices::GetHelpText()
{
    return "Pairs with the Voices to Poly primitive to provide voice managed data";
}

// ===========================================================================
// CInstVoicesToPoly
// ===========================================================================

CInstVoicesToPoly::CInstVoicesToPoly(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                     BYTE gridX, BYTE gridY)
    : CInstVoiceLanesBase(root, parent, symbol, gridX, gridY, false)
{
    LivingVoicesToPoly().push_back(this);
}

CInstVoicesToPoly::~CInstVoicesToPoly()
{
    pf::RemoveEvery(LivingVoicesToPoly(), this);
    // The base deletes the processes, which then tell nobody here.
    const auto lock = LockEngine();
    for (CSoundProcess* process : m_processes)
        if (process->m_pOwner == this)
            process->m_pOwner = nullptr;
    m_laneOwners.clear();
}

const std::vector<CInstVoicesToPoly*>& CInstVoicesToPoly::GetAll()
{
    return LivingVoicesToPoly();
}

int CInstVoicesToPoly::R2L_GetOffset(short index)
{
    // The start counter sits at a fixed place in the process block, so this output does not use an
    // allocated slot.
    if (index == kStartCountOutput)
        return CSoundProcess::kStartCounterOffset;
    return CInstVoiceLanesBase::R2L_GetOffset(index);
}

CInstVoicesToPoly::SLaneOwners* CInstVoicesToPoly::OwnersOf(const CSoundProcess* process)
{
    for (SLaneOwners& entry : m_laneOwners)
        if (entry.process == process)
            return &entry;
    return nullptr;
}

// The lane owners go together with the process, so VoiceFinished cannot read ids through an entry
// whose process has ended.
void CInstVoicesToPoly::RemoveVoiceRef(CSoundProcessBase* process)
{
    const auto lock = LockEngine();
    CInstVoiceLanesBase::RemoveVoiceRef(process);
    m_laneOwners.erase(std::remove_if(m_laneOwners.begin(), m_laneOwners.end(),
                                      [process](const SLaneOwners& entry) { return entry.process == process; }),
                       m_laneOwners.end());
}

void CInstVoicesToPoly::ForgetOwner(CMidiToVoicesBase* owner)
{
    const auto lock = LockEngine();
    for (SLaneOwners& entry : m_laneOwners)
        for (CMidiToVoicesBase*& laneOwner : entry.owners)
            if (laneOwner == owner)
                laneOwner = nullptr;
}

// The caller has to hold the engine mutex, which the allocator's VoiceFinished checks. Ids are
// compared only where an owner is set, so a lane already reported is passed over.
void CInstVoicesToPoly::VoiceFinished(int voiceId, int note)
{
    for (SLaneOwners& entry : m_laneOwners) {
        for (size_t lane = 0; lane < entry.owners.size(); ++lane) {
            CMidiToVoicesBase* owner = entry.owners[lane];
            if (!owner || entry.process->m_voiceIds[lane] != voiceId)
                continue;
            // Cleared before the call, so each voice is reported to its owner once.
            entry.owners[lane] = nullptr;
            owner->VoiceFinished(voiceId, note);
            return;
        }
    }
}

void CInstVoicesToPoly::L2R_VoiceNew(int /*stamp*/, int voiceId, int note, int velocity, CInstBase* source,
                                     short /*index*/)
{
    if (m_boundInsts.empty())
        return;
    const auto lock = LockEngine();
    CSoundProcess* process = nullptr;
    int lane = -1;
    // A larger count afterwards shows that the voice got a new process, which then needs its owner
    // and an entry for its lanes; a reused process has been given both already.
    const size_t processCount = m_processes.size();
    if (!StartVoiceNoLock({note & 0xFF, velocity, voiceId, false}, process, lane))
        return;
    if (m_processes.size() != processCount) {
        process->m_pOwner = this;
        m_laneOwners.push_back({process, {}});
    }
    // A source that is not a voice allocator is stored as null, and VoiceFinished skips the lane.
    if (SLaneOwners* entry = OwnersOf(process))
        entry->owners[size_t(lane)] = dynamic_cast<CMidiToVoicesBase*>(source);
}

// An id that no lane holds changes nothing. The bound components hear of the restart only after
// the lane has been started with its note and velocity.
void CInstVoicesToPoly::RestartVoice(int voiceId, int note, int velocity, bool legato)
{
    const auto lock = LockEngine();
    for (CSoundProcess* process : m_processes) {
        const int lane = process->FindLaneByVoice(voiceId);
        if (lane < 0)
            continue;
        if (legato)
            process->StartLaneLegato(lane, note, velocity);
        else
            process->StartLane(lane, note, velocity);
        TellLaneUpdatedNoLock(process, lane);
    }
}

void CInstVoicesToPoly::L2R_VoiceAttack(int /*stamp*/, int voiceId, int note, int velocity, short /*index*/)
{
    RestartVoice(voiceId, note, velocity, false);
}

void CInstVoicesToPoly::L2R_VoiceUpdate(int /*stamp*/, int voiceId, int note, int velocity, short /*index*/)
{
    RestartVoice(voiceId, note, velocity, true);
}

void CInstVoicesToPoly::L2R_VoiceRelease(int /*stamp*/, int voiceId, int note, int /*velocity*/,
                                         short /*index*/)
{
    const auto lock = LockEngine();
    const std::vector<CPolySectionBase*> sections = BoundSections();
    for (CSoundProcess* process : m_processes) {
        const int lane = process->FindLaneByVoice(voiceId);
        if (lane < 0)
            continue;
        // The sections go first, while ReleaseLane has not yet touched the lane; it follows once
        // the note is set.
        for (CPolySectionBase* section : sections)
            section->ReleaseLane(process, lane);
        process->m_notes[size_t(lane)] = WORD(note & 0xFF);
        process->ReleaseLane(lane);
    }
}

CString CInstVoicesToPoly::GetTypeName()
{
    return "Voices to Poly";
}

CString CInstVoicesToPoly::GetHelpText()
{
    return "Combines with the MIDI to Voices component to generate voice managed Poly signals used to control a "
           "polyphonic synth";
}
