/*
 * Turns note messages into voices in the lanes of sound processes and gives the poly code
 * downstream their values. HandleMidi applies the sustain pedal and calls the virtual NoteOn and
 * NoteOff; in CInstMidiToPoly, NoteOn claims a lane through StartVoiceNoLock, which tells the
 * components in m_boundInsts, and NoteOff releases it. A rebuild has to fill m_boundInsts before a
 * note can start, and R2L_AllocateOffsets has to run before offsets, gate code or lane values come
 * out. Methods ending in NoLock count on the caller holding the engine mutex.
 */
#include "components/io/midi/MidiToPoly.h"

#include <algorithm>

#include "core/graph/OutConnector.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "engine/SynthTables.h"
#include "platform/lowmem/CodeSink.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/ThreadCheck.h"

namespace {

constexpr int kPolyNoteOff = 128;
constexpr int kPolyNoteOn = 144;
constexpr int kPolyControlChange = 176;
constexpr int kSustainController = 64;
constexpr int kPedalDownValue = 127;
constexpr int kHighestNote = 127;
constexpr float kPolyHalfRateWithoutEngine = 22050.0f;
constexpr float kVelocityScale = 0.007874016f; // 1 / 127

bool IsNote(int note)
{
    return note >= 0 && note <= kHighestNote;
}

} // namespace

namespace pf {

// The caller has to keep the result in a named variable for the whole critical section, since a
// discarded one unlocks at the end of the statement. The mutex is recursive, so a method that
// holds it may call another that locks again.
std::unique_lock<RankedRecursiveMutex> LockEngineOf(const CSynth* engine)
{
    std::unique_lock<RankedRecursiveMutex> lock(EngineMutex(), std::defer_lock);
    if (engine)
        lock.lock();
    return lock;
}

std::unique_ptr<CMidiNoteEvent> MakeHeldNoteOff(const HeldNoteOff& noteOff)
{
    auto event = std::make_unique<CMidiNoteEvent>(kPolyNoteOff, 0, 0, 0);
    event->m_note = WORD(noteOff.note);
    event->m_velocity = WORD(noteOff.velocity);
    event->m_channel = WORD(noteOff.channel);
    return event;
}

// The gate is tested because a lane keeps a note number even when nothing plays in it. With notes
// 60, 1, 1, 1 and only lane 0 gated, a search for 60 gives 0 and a search for 1 gives -1.
int FindGatedLane(const CSoundProcess& process, int note)
{
    for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane)
        if (process.m_gate[size_t(lane)] && process.m_notes[size_t(lane)] == note)
            return lane;
    return -1;
}

} // namespace pf

// ===========================================================================
// CSustainedNoteInput
// ===========================================================================

void CSustainedNoteInput::HandleMidi(int status, int channel, int data1, int data2)
{
    // Lock order: the caller's graph mutex, then the engine mutex.
    pf::CheckGraphWalk();
    if (status == kPolyNoteOff) {
        const auto lock = LockNotes();
        NoteOffOrHold(channel, data1, data2);
    } else if (status == kPolyNoteOn) {
        // Velocity 0 takes the note-off path, pedal included. A real note-on outside 0-127 matches
        // neither branch and changes nothing.
        const auto lock = LockNotes();
        if (data2 == 0) {
            NoteOffOrHold(channel, data1, 0);
        } else if (IsNote(data1)) {
            // Under the pedal the earlier note may still have a gated lane, and
            // CInstMidiToPoly::NoteOn ignores a note that has one. Running the held note-off first
            // releases that lane, so the repeated key starts a new voice.
            if (m_bSustain)
                RunHeldNoteOffs(false, data1);
            NoteOn(channel, data1, data2);
        }
    } else if (status == kPolyControlChange && data1 == kSustainController) {
        // With the pedal up, a value of 100 leaves it up. With the pedal down, control goes on to
        // the release below whatever the value is.
        if (!m_bSustain) {
            m_bSustain = data2 == kPedalDownValue;
            return;
        }
        // Cleared before the held note-offs run, because RunHeldNoteOffs saves the current state
        // and restores it after each one; left true, the pedal would still count as down
        // afterwards.
        m_bSustain = false;
        const auto lock = LockNotes();
        RunHeldNoteOffs(true, 0);
    }
}

void CSustainedNoteInput::NoteOffOrHold(int channel, int note, int velocity)
{
    if (m_bSustain)
        m_heldNoteOffs.push_back(pf::MakeHeldNoteOff({note, velocity, channel}));
    else
        NoteOff(channel, note, velocity);
}

// Advances the index only past entries it keeps, since erasing shifts the next one into the same
// place. With notes 60, 64, 60 held and a call for 60, it runs entry 0, skips 64 now at index 0,
// runs the second 60 at index 1 and leaves only 64.
void CSustainedNoteInput::RunHeldNoteOffs(bool all, int note)
{
    const bool sustain = m_bSustain;
    for (size_t i = 0; i < m_heldNoteOffs.size();) {
        const CMidiNoteEvent& held = *m_heldNoteOffs[i];
        if (!all && held.m_note != note) {
            ++i;
            continue;
        }
        m_bSustain = false;
        NoteOff(held.m_channel, held.m_note, held.m_velocity);
        m_bSustain = sustain;
        // Erased only after the NoteOff, because held refers into the record that this destroys.
        m_heldNoteOffs.erase(m_heldNoteOffs.begin() + std::ptrdiff_t(i));
    }
}

// ===========================================================================
// CInstVoiceLanesBase: construction and the engine's lists
// ===========================================================================

CInstVoiceLanesBase::CInstVoiceLanesBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                         BYTE gridX, BYTE gridY, bool rebuildOncePerStamp)
    : CInstBase(root, parent, symbol, gridX, gridY),
      m_pSynth(dynamic_cast<CSynth*>(root)),
      m_bRebuildOncePerStamp(rebuildOncePerStamp)
{
    CInstVoiceLanesBase::OnRelinked();
}

CInstVoiceLanesBase::~CInstVoiceLanesBase()
{
    // The engine's lists are left before the processes go, so the engine no longer finds this
    // component there while they are being deleted.
    CInstVoiceLanesBase::OnUnlinked();
    CInstVoiceLanesBase::ResetVoices();
}

std::unique_lock<pf::RankedRecursiveMutex> CInstVoiceLanesBase::LockEngine() const
{
    return pf::LockEngineOf(m_pSynth);
}

void CInstVoiceLanesBase::UnlinkAll()
{
    CInstBase::UnlinkAll();
    OnUnlinked();
}

void CInstVoiceLanesBase::RelinkAll()
{
    CInstBase::RelinkAll();
    OnRelinked();
}

void CInstVoiceLanesBase::OnUnlinked()
{
    if (m_pSynth) {
        m_pSynth->RemoveVoiceSource(this);
        m_pSynth->UnregisterInst(this);
    }
    // Emptied outside an engine too. With no bound components NoteOn starts nothing, until the
    // next rebuild collects them again.
    m_boundInsts.clear();
}

void CInstVoiceLanesBase::OnRelinked()
{
    // The constructor and RelinkAll both come through here, so membership is tested first to avoid
    // a second entry.
    if (!m_pSynth || pf::IndexOf(m_pSynth->GetVoiceSources(), static_cast<CInstBase*>(this)) >= 0)
        return;
    m_pSynth->AddVoiceSource(this);
    m_pSynth->RegisterInst(this);
}

// ===========================================================================
// Processes
// ===========================================================================

void CInstVoiceLanesBase::RemoveVoiceRef(CSoundProcessBase* process)
{
    const auto lock = LockEngine();
    pf::RemoveEvery(m_processes, dynamic_cast<CSoundProcess*>(process));
}

void CInstVoiceLanesBase::ResetVoices()
{
    const auto lock = LockEngine();
    // Deleting a process tells its other users; this list is emptied here.
    const std::vector<CSoundProcess*> processes = std::move(m_processes);
    m_processes.clear();
    // The loop walks the local vector, so a RemoveVoiceRef call arriving from Delete finds
    // m_processes empty and cannot shift the entries being walked.
    for (CSoundProcess* process : processes)
        process->Delete(this);
}

// The block is sized for the largest request among the bound components, not their sum: requests
// of 512 and 768 bytes give 768. Without bound components the size is 0.
CSoundProcess* CInstVoiceLanesBase::NewProcessNoLock(const SVoiceStart& voice)
{
    if (int(m_processes.size()) >= kMaxProcesses)
        return nullptr;
    int size = 0;
    for (CInstBase* bound : m_boundInsts)
        size = std::max(size, bound->GetVoiceDataSize(NextCallId()));
    CSoundProcess* process = CSoundProcess::CSoundProcessSized(m_pSynth, size);
    process->m_notes[0] = WORD(voice.note);
    process->m_velocities[0] = WORD(voice.velocity);
    process->m_voiceIds[0] = voice.voiceId;
    process->ResetLane(0, true);
    m_processes.push_back(process);
    process->AddUser(this);
    return process;
}

bool CInstVoiceLanesBase::StartVoiceNoLock(const SVoiceStart& voice, CSoundProcess*& process, int& lane)
{
    PF_THREAD_CHECK(!m_pSynth || pf::EngineMutex().IsHeldByCurrentThread());
    for (CSoundProcess* candidate : m_processes) {
        lane = candidate->FindFreeLane();
        if (lane < 0)
            continue;
        process = candidate;
        process->m_notes[size_t(lane)] = WORD(voice.note);
        process->m_velocities[size_t(lane)] = WORD(voice.velocity);
        process->m_voiceIds[size_t(lane)] = voice.voiceId;
        process->ResetLane(lane, voice.registerExisting);
        if (!GetRoot())
            return true;
        for (CInstBase* bound : m_boundInsts)
            bound->OnVoiceLaneStart(NextCallId(), process, lane);
        // A second pass, so that each bound component has started the lane before the first copy
        // call goes out.
        for (CInstBase* bound : m_boundInsts)
            bound->OnVoiceLaneCopy(NextCallId(), process, lane);
        return true;
    }
    process = NewProcessNoLock(voice);
    lane = 0;
    if (!process)
        return false;
    if (!GetRoot())
        return true;
    // Every lane starts before the voice code can run on the block, so the
    // lanes without a voice hold their start values too.
    const int stamp = NextCallId();
    // One stamp covers all the lane starts of a new process. The OnVoiceProcessFree calls wait
    // until every bound component has had OnVoiceProcessNew.
    for (CInstBase* bound : m_boundInsts) {
        for (int each = 0; each < CSoundProcess::kLaneCount; ++each)
            bound->OnVoiceLaneStart(stamp, process, each);
        bound->OnVoiceProcessNew(process);
    }
    for (CInstBase* bound : m_boundInsts)
        bound->OnVoiceProcessFree(NextCallId(), process);
    return true;
}

void CInstVoiceLanesBase::TellLaneUpdatedNoLock(CSoundProcess* process, int lane)
{
    if (!GetRoot())
        return;
    for (CInstBase* bound : m_boundInsts)
        bound->OnVoiceLaneUpdate(NextCallId(), process, lane);
}

// ===========================================================================
// Rebuilding the links to the poly sections
// ===========================================================================

void CInstVoiceLanesBase::CollectBoundInsts()
{
    // This component sits in front during the walk and is taken out by position afterwards, which
    // relies on GetCompileInsts only adding entries behind it.
    const int stamp = NextCallId();
    m_boundInsts.clear();
    m_boundInsts.push_back(this);
    for (COutConnector* output : m_outputs)
        output->GetCompileInsts(stamp, &m_boundInsts);
    m_boundInsts.erase(m_boundInsts.begin());
}

std::vector<CPolySectionBase*> CInstVoiceLanesBase::BoundSections() const
{
    std::vector<CPolySectionBase*> sections;
    for (CInstBase* bound : m_boundInsts)
        if (auto* section = dynamic_cast<CPolySectionBase*>(bound))
            sections.push_back(section);
    return sections;
}

// The key is stored before the calls go downstream, so in the once-per-stamp case a call that
// comes back here with the same key stops at once. Without that flag each call collects afresh.
// The block of the current sound process, when there is one, replaces dataBlock.
void CInstVoiceLanesBase::RebuildVoiceLinks(int compileKey, BYTE* dataBlock)
{
    if (m_bRebuildOncePerStamp && compileKey == m_rebuildStamp)
        return;
    m_rebuildStamp = compileKey;
    CollectBoundInsts();
    CSoundProcess* current = m_pSynth ? m_pSynth->GetCurrentSoundProcess() : nullptr;
    BYTE* block = current ? current->GetDataBlock() : dataBlock;
    for (size_t i = 0; i < m_boundInsts.size(); ++i)
        m_boundInsts[i]->RebuildVoiceLinks(compileKey, block);
}

// Goes stage by stage across all sections instead of finishing one at a time: compile, link, clear
// the envelopes, register them again, then release. It shares m_rebuildStamp with
// RebuildVoiceLinks, so a stamp already used there makes this return at once.
void CInstVoiceLanesBase::RebuildVoiceSections(int stamp, BYTE* dataBlock)
{
    if (stamp == m_rebuildStamp)
        return;
    m_rebuildStamp = stamp;
    CollectBoundInsts();
    for (size_t i = 0; i < m_boundInsts.size(); ++i) {
        if (auto* section = dynamic_cast<CPolySectionBase*>(m_boundInsts[i]))
            section->vCompile(stamp, dataBlock);
        else
            m_boundInsts[i]->RebuildVoiceLinks(stamp, dataBlock);
    }
    const std::vector<CPolySectionBase*> sections = BoundSections();
    for (bool clear : {true, false})
        for (CPolySectionBase* section : sections)
            section->LinkVoiceCode(NextCallId(), clear);
    {
        // Clearing has to come before the sections register again, or it would drop the new
        // registrations with the old ones.
        const auto lock = LockEngine();
        for (CSoundProcess* process : m_processes)
            process->ClearEnvelopes();
    }
    for (CPolySectionBase* section : sections)
        section->ReregisterLaneEnvelopes(NextCallId());
    const auto lock = LockEngine();
    for (CSoundProcess* process : m_processes)
        for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane)
            process->ReleaseEnvelopes(lane);
}

// ===========================================================================
// The section's side: offsets, gate code, voice-start list, dump
// ===========================================================================

void CInstVoiceLanesBase::R2L_AllocateOffsets(int passStamp, int& offset, short /*index*/)
{
    // Several outputs can bring the same pass here, and the stamp lets only the first call take
    // space. Starting at offset 64 with four outputs, the slots are 64, 80, 96 and 112, and offset
    // leaves as 128.
    if (passStamp == m_offsetStamp)
        return;
    m_offsetStamp = passStamp;
    m_outOffsets.clear();
    for (size_t i = 0; i < m_outputs.size(); ++i, offset += 16)
        m_outOffsets.push_back(offset);
}

// Two instructions of 3 opcode bytes and a 4-byte displacement each make up kGateCodeSize. movaps
// faults on an address that is not a multiple of 16, so the output slot has to be aligned.
void CInstVoiceLanesBase::R2L_Compile(int /*passStamp*/, BYTE* /*dataBase*/, int stage, pf::CodeSink& code,
                                      short index)
{
    if (stage != 1 || index != kGateOutput || m_outOffsets.size() <= size_t(kGateOutput))
        return;
    // movaps xmm0,[ebp+gate masks]; movaps [ebp+gate output],xmm0
    code.PutBytes("\x0F\x28\x85", 3);
    code.Put32(uint32_t(CSoundProcess::kGateMaskOffset));
    code.PutBytes("\x0F\x29\x85", 3);
    code.Put32(uint32_t(m_outOffsets[size_t(kGateOutput)]));
}

void CInstVoiceLanesBase::R2L_InitData(int /*passStamp*/, CInitDataContext* context, short /*index*/)
{
    // A context other than a CVoiceStartList casts to null and is left alone, as is the list when
    // fewer than four offsets have been allocated.
    auto* list = dynamic_cast<CVoiceStartList*>(context);
    if (!list || m_outOffsets.size() < 4)
        return;
    list->m_frequencyOffset = m_outOffsets[0];
    list->m_pitchOffset = m_outOffsets[1];
    list->m_velocityOffset = m_outOffsets[2];
    list->m_fourthOffset = m_outOffsets[3];
}

int CInstVoiceLanesBase::R2L_GetOffset(short index)
{
    if (index < 0 || size_t(index) >= m_outOffsets.size()) {
        ReportMessage("CInstMidiToPoly::R2L_GetOffset> m_outOffsets.GetSize()=%d outIndex=%d",
                      int(m_outOffsets.size()), int(index));
        return -1;
    }
    return m_outOffsets[size_t(index)];
}

CString CInstVoiceLanesBase::R2L_GetString(int /*stamp*/, short /*index*/, int /*mode*/)
{
    const auto lock = LockEngine();
    if (m_processes.empty())
        return "No Sound Processes";
    CString text;
    text.Format("Sound Processes = %d\n", int(m_processes.size()));
    for (size_t p = 0; p < m_processes.size(); ++p) {
        const CSoundProcess& process = *m_processes[p];
        const auto used = std::count(process.m_free.begin(), process.m_free.end(), BYTE(0));
        text.AppendFormat("\n***** Process %d : Notes = %d ****\n\n", int(p) + 1, int(used));
        for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane) {
            const size_t i = size_t(lane);
            text.AppendFormat("Channel %d midi=%d note=%s channel=%s releases=%d\n", lane + 1,
                              int(process.m_notes[i]), process.m_gate[i] ? "On" : "Off",
                              process.m_free[i] ? "Free" : "Used", int(process.GetVoiceEnvelopes(lane).size()));
        }
    }
    return text;
}

// ===========================================================================
// CInstMidiToPoly
// ===========================================================================

CInstMidiToPoly::CInstMidiToPoly(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                                 BYTE gridY)
    : CInstVoiceLanesBase(root, parent, symbol, gridX, gridY, true)
{
}

// The result is relative to half the sample rate: a table entry of 441 at 44100 Hz gives 441 /
// 22050 = 0.02. A missing table gives 0.
float CInstMidiToPoly::FrequencyValue(const CSynth* engine, int note)
{
    const double* table = GetNoteTable();
    const float entry = table ? float(table[std::clamp(note, 0, kHighestNote)]) : 0.0f;
    const float halfRate = engine ? engine->GetSampleRate() * 0.5f : kPolyHalfRateWithoutEngine;
    return entry / halfRate;
}

float CInstMidiToPoly::VelocityValue(int velocity)
{
    return float(velocity) * kVelocityScale;
}

void CInstMidiToPoly::R2L_InitSound(int /*passStamp*/, CSoundProcessBase* base, int lane, short index)
{
    auto* process = dynamic_cast<CSoundProcess*>(base);
    if (!process || lane < 0 || lane >= CSoundProcess::kLaneCount || index < 0 || index > 2
        || size_t(index) >= m_outOffsets.size())
        return;
    // Each slot is a row of four floats, one per lane: with the velocity slot at 96, lane 2 is
    // written at 96 + 8 = 104. The check below keeps all four bytes inside the block.
    const int at = m_outOffsets[size_t(index)] + 4 * lane;
    BYTE* block = process->GetDataBlock();
    if (!block || at < 0 || at + 4 > process->GetDataSize())
        return;
    const int note = process->m_notes[size_t(lane)];
    float value = 0.0f;
    switch (index) {
    case 0:
        value = FrequencyValue(m_pSynth, note);
        break;
    case 1:
        value = float(note);
        break;
    default:
        value = VelocityValue(process->m_velocities[size_t(lane)]);
        break;
    }
    pf::StoreDataFloat(block, at, value);
}

void CInstMidiToPoly::L2R_MidiEvent(int /*stamp*/, int status, int channel, int data1, int data2,
                                    short /*index*/)
{
    HandleMidi(status, channel, data1, data2);
}

void CInstMidiToPoly::L2R_MidiAllNotesOff(int /*stamp*/, short /*index*/)
{
    // Every lane, held or not: a free lane is out of use until the next
    // block end frees it again, and a lane already releasing starts its
    // release stage again.
    const auto lock = LockEngine();
    for (CSoundProcess* process : m_processes)
        process->ReleaseAllLanes();
}

void CInstMidiToPoly::NoteOn(int /*channel*/, int note, int velocity)
{
    // Nothing downstream would play the voice.
    if (m_boundInsts.empty())
        return;
    // A note whose lane is still gated is ignored, its new velocity included; once released, it
    // may take another lane while the old one is still releasing.
    for (const CSoundProcess* process : m_processes)
        if (pf::FindGatedLane(*process, note) >= 0)
            return;
    CSoundProcess* process = nullptr;
    int lane = -1;
    // The id is 0, since this component finds its lanes by note and not by id.
    StartVoiceNoLock({note, velocity, 0, true}, process, lane);
}

void CInstMidiToPoly::NoteOff(int /*channel*/, int note, int /*velocity*/)
{
    for (CSoundProcess* process : m_processes) {
        const int lane = pf::FindGatedLane(*process, note);
        if (lane >= 0)
            process->ReleaseLane(lane);
    }
}

CString CInstMidiToPoly::GetTypeName()
{
    return "MIDI to Poly";
}

CString CInstMidiToPoly::GetHelpText()
{
    return "Converts MIDI notes to multi-channel frequency and pitch data";
}
