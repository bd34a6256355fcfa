/*
 * Runs one compiled voice section on the data block of each registered sound process and sums the
 * poly values of the active lanes into a mono slot of the main section. The generated loop reaches
 * the blocks through a table in memory, so processes can come and go without a new compile of the
 * loop. SetVoiceData has to fix offsets and data size before vCompile fills the code buffers, and
 * LinkVoiceCode then gathers the variables, outputs and hooks that a voice start works through.
 * The process list and its table change under the engine mutex whenever there is an engine.
 */
#include "components/dsp/streams/PolyToMono.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "codegen/languages/Code.h"
#include "codegen/assemblers/Disassembler.h"
#include "codegen/assemblers/OnePassAssembler.h"
#include "codegen/assemblers/ProcessorFeatures.h"
#include "codegen/stream/VoiceBlockLoop.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "core/symbol/ConnectorTypes.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "engine/SynthTables.h"
#include "platform/lowmem/SectionCall.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"

namespace {

constexpr short kMidiToPolyId = 13;
constexpr short kVoicesToPolyId = 366;
constexpr double kVelocityScale = 0.007874016; // 1 / 127
// Half of 44100, used when a process has no engine to ask for its sample rate.
constexpr double kHalfRateWithoutEngine = 22050.0;

// The engine mutex, taken for a component inside an engine; outside one
// everything runs on one thread.
std::unique_lock<pf::RankedRecursiveMutex> PolyLockEngine(const CSynth* engine)
{
    // Built unlocked, so without an engine the returned guard owns nothing and releases nothing.
    // With one, the mutex stays held for as long as the caller keeps the returned object.
    std::unique_lock<pf::RankedRecursiveMutex> lock(pf::EngineMutex(), std::defer_lock);
    if (engine)
        lock.lock();
    return lock;
}

// Whether `bytes` from `offset` lie in the process's block and clear of the
// zero slot.
bool InBlock(const CSoundProcess& process, int offset, int bytes)
{
    // The end may touch the data size: 4 bytes at 4188 fit a block of 4192 bytes, 4 bytes at 4192
    // do not.
    return process.GetDataBlock() && offset >= pf::kZeroSlotEnd && offset + bytes <= process.GetDataSize();
}

CSoundProcess* AsProcess(CSoundProcessBase* process)
{
    return dynamic_cast<CSoundProcess*>(process);
}

// The loop over the table of data blocks, from the last registered process
// to the first: `body` runs with eax = the process's data block (ebx, the
// index, is the loop's); the loop is skipped when the count is 0. The jump
// lengths are measured on the text.
CString CountedLoop(const CString& count, const CString& blocks, const CString& body)
{
    // The index is lowered before use, so a count of 3 visits entries 2, 1 and 0. Adding ebx four
    // times scales it to the 4-byte entries. The body must leave ebx as it found it, or the loop
    // loses its place.
    CString loop = "dec ebx;" + blocks + "add eax,ebx;add eax,ebx;add eax,ebx;add eax,ebx;mov eax,[eax];";
    loop += body + "cmp ebx,0;";
    // A jump distance counts from the end of the jump, so the 6 bytes of the jnz itself are added:
    // a loop of 100 bytes jumps by -106.
    loop.AppendFormat("jnz %d;", -(AssembleScratch(loop) + 6));
    CString text = count + "mov eax,[eax];mov ebx,eax;cmp ebx,0;";
    // Measured again now that the jnz is part of the loop, so that a count of 0 skips the jump as
    // well: 106 bytes in the same example.
    text.AppendFormat("jz %d;", AssembleScratch(loop));
    return text + loop;
}

} // namespace

// ===========================================================================
// CVoiceStartList
// ===========================================================================

void CVoiceStartList::Clear(int passStamp)
{
    // An offset of -1 means that nothing in the section asked for that value;
    // WriteVoiceValuesNoLock tests for it before it stores. The offsets have to be reset with the
    // lists, or a voice start would write to places from an earlier layout.
    Reset(passStamp);
    ClearVars();
    m_frequencyOffset = -1;
    m_pitchOffset = -1;
    m_velocityOffset = -1;
    m_fourthOffset = -1;
}

// ===========================================================================
// Construction
// ===========================================================================

CInstPolyToMono::CInstPolyToMono(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY),
      m_voiceCode(kBufferSize, true, root),
      m_initCode(kBufferSize, true, root),
      m_table(sizeof(SProcessTable), false, root),
      m_blockCode(kBufferSize, true, root),
      m_blockCells(sizeof(pf::PolyBlockCells), false, root),
      m_pSynth(dynamic_cast<CSynth*>(root))
{
    // Room for the whole limit is taken at once, so registering a process later does not
    // reallocate the list.
    m_processes.reserve(kMaxProcesses);
    // Until the first compile both functions return at once.
    for (pf::EngineLowBlock* buffer : {&m_voiceCode, &m_initCode, &m_blockCode})
        if (*buffer)
            pf::SectionCodeWriter(buffer->As<BYTE>(), buffer->Size());
    if (m_pSynth)
        m_pSynth->AddPolyToMono(this);
}

CInstPolyToMono::~CInstPolyToMono()
{
    const auto lock = PolyLockEngine(m_pSynth);
    // The list moves to a local so that the table can be written with a count of 0 while the
    // processes are still at hand. Each process then drops this user before its sharers are
    // updated, because they look at the user list to decide whether they are now alone.
    const std::vector<CSoundProcess*> processes = std::move(m_processes);
    m_processes.clear();
    WriteTableNoLock();
    for (CSoundProcess* process : processes) {
        process->RemoveUser(this);
        UpdateSharersNoLock(*process);
    }
    if (m_pSynth)
        m_pSynth->RemovePolyToMono(this);
}

// ===========================================================================
// The process table
// ===========================================================================

int CInstPolyToMono::GetProcessCount() const
{
    const SProcessTable* table = m_table.As<SProcessTable>();
    return table ? int(__atomic_load_n(&table->count, __ATOMIC_RELAXED)) : 0;
}

// Copies m_processes into the table that the generated loop reads, so it must follow each change
// of that list. Addresses are stored as 32-bit values because the loop loads them into eax. The
// block form depends on the same list and is therefore decided again at the end.
void CInstPolyToMono::WriteTableNoLock()
{
    PF_THREAD_CHECK(!m_pSynth || pf::EngineMutex().IsHeldByCurrentThread());
    SProcessTable* table = m_table.As<SProcessTable>();
    if (!table)
        return;
    const size_t count = std::min(m_processes.size(), size_t(kMaxProcesses));
    for (size_t i = 0; i < count; ++i)
        __atomic_store_n(&table->blocks[i], pf::Low32(m_processes[i]->GetDataBlock()), __ATOMIC_RELAXED);
    __atomic_store_n(&table->count, uint32_t(count), __ATOMIC_RELAXED);
    UpdateBlockFormNoLock();
}

bool CInstPolyToMono::UsesBlockForm() const
{
    const auto* cells = m_blockCells.As<pf::PolyBlockCells>();
    return cells && __atomic_load_n(&cells->blockForm, __ATOMIC_RELAXED) != 0;
}

// Lets the other Poly to Mono sections on this process decide their block form again. It has to
// run after AddUser or RemoveUser, since they judge by the process's user list.
void CInstPolyToMono::UpdateSharersNoLock(const CSoundProcess& process)
{
    for (CInstBase* user : process.GetUsers())
        if (auto* section = dynamic_cast<CInstPolyToMono*>(user); section && section != this)
            section->UpdateBlockFormNoLock();
}

// The block form is allowed only when its code was built and no registered process is also used by
// another Poly to Mono. If this section has processes A and B, and B also feeds a second one, the
// flag becomes 0 for the whole section, A included. Users of other types do not count.
void CInstPolyToMono::UpdateBlockFormNoLock()
{
    PF_THREAD_CHECK(!m_pSynth || pf::EngineMutex().IsHeldByCurrentThread());
    auto* cells = m_blockCells.As<pf::PolyBlockCells>();
    if (!cells)
        return;
    bool alone = m_bBlockFormBuilt;
    for (size_t i = 0; alone && i < m_processes.size(); ++i)
        for (CInstBase* user : m_processes[i]->GetUsers())
            alone = alone && (user == this || !dynamic_cast<CInstPolyToMono*>(user));
    __atomic_store_n(&cells->blockForm, alone ? 1u : 0u, __ATOMIC_RELAXED);
}

void CInstPolyToMono::DropSmallProcessesNoLock()
{
    PF_THREAD_CHECK(!m_pSynth || pf::EngineMutex().IsHeldByCurrentThread());
    // Walking from the end keeps the remaining indices right when an entry is erased.
    for (size_t i = m_processes.size(); i-- > 0;) {
        CSoundProcess* process = m_processes[i];
        // A block of exactly m_dataSize bytes is large enough and stays.
        if (process->GetDataSize() >= m_dataSize)
            continue;
        m_processes.erase(m_processes.begin() + std::ptrdiff_t(i));
        process->RemoveUser(this);
    }
    WriteTableNoLock();
}

void CInstPolyToMono::OnVoiceProcessNew(CSoundProcessBase* base)
{
    CSoundProcess* process = AsProcess(base);
    if (!process || !process->GetDataBlock())
        return;
    const auto lock = PolyLockEngine(m_pSynth);
    // A process listed twice would be run and summed twice per frame, so a repeated registration
    // is ignored.
    if (pf::IndexOf(m_processes, process) >= 0)
        return;
    // The voice code runs on every registered block: one that cannot hold
    // the section's data, or one beyond the table, is never registered.
    if (process->GetDataSize() < m_dataSize)
        return;
    if (int(m_processes.size()) >= kMaxProcesses) {
        // Reported once and then kept quiet until the next vCompile clears the flag, as each
        // further voice would otherwise bring up the same message.
        if (!m_bRefusalReported) {
            m_bRefusalReported = true;
            ReportMessage("A Poly to Mono plays at most %d sound processes (of four voices each): "
                          "voices beyond them are not heard", kMaxProcesses);
        }
        return;
    }
    m_processes.push_back(process);
    // The user entry has to exist before UpdateSharersNoLock runs: the other sections find this
    // one through it and give up their block form.
    process->AddUser(this);
    WriteTableNoLock();
    UpdateSharersNoLock(*process);
}

void CInstPolyToMono::RemoveVoiceRef(CSoundProcessBase* base)
{
    CSoundProcess* process = AsProcess(base);
    if (!process)
        return;
    const auto lock = PolyLockEngine(m_pSynth);
    // The table is written only if something was removed. The process's user list is not changed
    // here.
    if (pf::RemoveEvery(m_processes, process) > 0)
        WriteTableNoLock();
}

// ===========================================================================
// Compiling the poly section
// ===========================================================================

void CInstPolyToMono::SetVoiceData(int stamp, int& size)
{
    if (CInConnector* input = GetInput(0))
        input->AllocateOffsets(stamp, size);
    m_dataSize = size;
    // The scratch block matches the section's layout so that OnVoiceLaneCopy can run the init code
    // on it. It is replaced only when the size changes.
    const size_t scratchSize = size_t(std::max(m_dataSize, pf::kZeroSlotEnd));
    const auto lock = PolyLockEngine(m_pSynth);
    if (m_laneScratch.Size() != scratchSize)
        m_laneScratch = pf::LowBuffer(scratchSize);
}

void CInstPolyToMono::vCompile(int key, BYTE* dataBlock)
{
    if (!m_pSynth || !m_voiceCode || !m_initCode)
        return;
    CComp::Result result;
    {
        const auto lock = PolyLockEngine(m_pSynth);
        m_bRefusalReported = false;
        // Done before the new code is written: after a layout that grew, that code would write
        // past the end of blocks made for the smaller one.
        DropSmallProcessesNoLock();
        CComp::Buffer code;
        code.code = m_voiceCode.As<BYTE>();
        code.capacity = m_voiceCode.Size();
        code.reportLimit = kReportLimit;
        code.message = "CInstPolyToMono::vCompile> error: code>59000";
        code.frame = pf::SectionCodeWriter::Frame::kEbpEbx;
        // The voice code is where a voice's chain from its state to its output
        // runs, once per process and frame: its stores are forwarded.
        code.forwardStores = true;
        // Receives the bytes of the per-sample code, from which BuildBlockFormNoLock makes the
        // block loop. When the code does not run, an empty list is passed on instead, which leaves
        // the block form off.
        std::vector<BYTE> written;
        code.written = &written;
        CComp::Buffer init;
        init.code = m_initCode.As<BYTE>();
        init.capacity = m_initCode.Size();
        init.reportLimit = kReportLimit;
        init.message = "CInstPolyToMono::vCompile> error: init code>59000";
        result = CComp::CompileAll(key, {GetInput(0)}, init, code, dataBlock);
        BuildBlockFormNoLock(result.code.runs ? written : std::vector<BYTE>());
    }
    // Shown once the lock's scope has ended, so an open message does not hold up the engine.
    result.ShowMessages();
    if (COutConnector* dump = GetOutput(1))
        dump->SendTrigger(key);
}

void CInstPolyToMono::BuildBlockFormNoLock(const std::vector<BYTE>& written)
{
    PF_THREAD_CHECK(!m_pSynth || pf::EngineMutex().IsHeldByCurrentThread());
    // The flag goes down before the buffer is rewritten, so it never points at half-written code.
    // Each early return below then leaves the section on its per-frame code.
    m_bBlockFormBuilt = false;
    UpdateBlockFormNoLock();
    CInConnector* input = GetInput(0);
    const auto* cells = m_blockCells.As<pf::PolyBlockCells>();
    // An input whose offset lies in the zero slot has no value of its own to sum, so no loop is
    // built for it.
    if (written.empty() || !m_blockCode || !cells || !input || input->GetOffset() < pf::kZeroSlotEnd)
        return;
    pf::VoiceBlockPlace place;
    place.polyOffset = input->GetOffset();
    place.maskOffset = CSoundProcess::kActiveMaskOffset;
    place.endCell = pf::Low32(&cells->end);
    place.sums = pf::Low32(&cells->sums[0][0]);
    place.readOnly = SynthTableRanges();
    std::vector<BYTE> loop;
    if (!pf::BuildVoiceBlockLoop(written.data(), written.size(), place, loop))
        return;
    pf::SectionCodeWriter writer(m_blockCode.As<BYTE>(), m_blockCode.Size());
    // The same frame kind as the voice code was compiled with in vCompile, since the loop is made
    // from that code's bytes.
    writer.BeginFrame(pf::SectionCodeWriter::Frame::kEbpEbx);
    writer.PutBytes(loop.data(), loop.size());
    writer.EndFrame();
    m_bBlockFormBuilt = writer.Finish();
    UpdateBlockFormNoLock();
}

// Walks the chain above the input so that it enters what a voice start needs into
// m_voiceStartList. With clear the list is emptied first and the walk is marked as the first
// phase; without it the walk works on the entries already there.
void CInstPolyToMono::LinkVoiceCode(int stamp, bool clear)
{
    if (!m_pSynth)
        return;
    const auto lock = PolyLockEngine(m_pSynth);
    if (clear)
        m_voiceStartList.Clear(stamp);
    m_voiceStartList.m_bFirstPhase = clear ? 1 : 0;
    if (CInConnector* input = GetInput(0))
        input->InitData(stamp, &m_voiceStartList);
}

// Compiles, then walks the chain twice: a first phase on an emptied list and a second phase, under
// a new stamp, that keeps what the first one collected. Compiling comes first because the walks
// gather data for the layout the new code uses.
void CInstPolyToMono::RebuildVoiceLinks(int compileKey, BYTE* dataBlock)
{
    vCompile(compileKey, dataBlock);
    LinkVoiceCode(NextCallId(), true);
    if (!m_pSynth)
        return;
    const int stamp = NextCallId();
    const auto lock = PolyLockEngine(m_pSynth);
    m_voiceStartList.m_bFirstPhase = 0;
    if (CInConnector* input = GetInput(0))
        input->InitData(stamp, &m_voiceStartList);
}

// ===========================================================================
// Voices
// ===========================================================================

void CInstPolyToMono::WriteVoiceValuesNoLock(CSoundProcess& process, int lane)
{
    PF_THREAD_CHECK(!m_pSynth || pf::EngineMutex().IsHeldByCurrentThread());
    BYTE* block = process.GetDataBlock();
    const CVoiceStartList& list = m_voiceStartList;
    const int note = process.m_notes[size_t(lane)];
    // The base offset is tested for -1, not this sum: with lane 1 an unset offset would give 3 and
    // no longer look unset.
    const int frequencyAt = list.m_frequencyOffset + 4 * lane;
    const double* notes = GetNoteTable();
    if (list.m_frequencyOffset != -1 && notes && note < kNoteCount && InBlock(process, frequencyAt, 4)) {
        const double halfRate
            = process.m_pEngine ? process.m_pEngine->GetSampleRate() * 0.5 : kHalfRateWithoutEngine;
        // The value is stored as a fraction of half the sample rate: a table entry of 441 at 44100
        // gives 441 / 22050 = 0.02.
        pf::StoreDataFloat(block, frequencyAt, float(notes[note] / halfRate));
    }
    const int pitchAt = list.m_pitchOffset + 4 * lane;
    if (list.m_pitchOffset != -1 && InBlock(process, pitchAt, 4))
        pf::StoreDataFloat(block, pitchAt, float(note));
    // Velocities are scaled from 0 to 127 down to about 0 to 1, so 64 is stored as roughly 0.504.
    const int velocityAt = list.m_velocityOffset + 4 * lane;
    if (list.m_velocityOffset != -1 && InBlock(process, velocityAt, 4))
        pf::StoreDataFloat(block, velocityAt, float(process.m_velocities[size_t(lane)] * kVelocityScale));
}

// Common entry check of the lane methods. It gives null without an engine too, so code behind it
// always has a real mutex to take.
CSoundProcess* CInstPolyToMono::LaneProcess(CSoundProcessBase* base, int lane) const
{
    CSoundProcess* process = AsProcess(base);
    if (!m_pSynth || !process || !process->GetDataBlock() || lane < 0 || lane >= CSoundProcess::kLaneCount)
        return nullptr;
    return process;
}

// Writes the note values first, so that the hooks called afterwards find them in the block. A
// restart also sets the variables to their initial values, binds the value outputs and calls the
// release hooks. Without restart only the note values and the start hooks run, which leaves the
// variables of a sounding lane as they are.
void CInstPolyToMono::StartVoiceNoLock(int stamp, CSoundProcess& process, int lane, bool restart)
{
    PF_THREAD_CHECK(!m_pSynth || pf::EngineMutex().IsHeldByCurrentThread());
    WriteVoiceValuesNoLock(process, lane);
    if (restart) {
        for (CVar* var : m_voiceStartList.m_vars)
            if (InBlock(process, var->m_offset, var->GetDataSize()))
                var->InitData(process.GetDataBlock() + var->m_offset + 4 * lane);
        const std::vector<COutConnector*>& bindings = m_voiceStartList.m_valueOutputs;
        for (size_t i = 0; i < bindings.size(); ++i)
            bindings[i]->BindSoundProcess(stamp, &process, lane, int(bindings.size()));
    }
    const CInstPtrArray& startHooks = m_voiceStartList.m_insts;
    for (size_t i = 0; i < startHooks.size(); ++i)
        startHooks[i]->EnvelopeStart(stamp, &process, lane);
    if (!restart)
        return;
    const CInstPtrArray& laneHooks = m_voiceStartList.m_activeInsts;
    for (size_t i = 0; i < laneHooks.size(); ++i)
        laneHooks[i]->EnvelopeRelease(stamp, &process, lane);
}

void CInstPolyToMono::OnVoiceLaneStart(int stamp, CSoundProcessBase* base, int lane)
{
    if (CSoundProcess* process = LaneProcess(base, lane)) {
        const auto lock = PolyLockEngine(m_pSynth);
        StartVoiceNoLock(stamp, *process, lane, true);
    }
}

void CInstPolyToMono::OnVoiceLaneUpdate(int stamp, CSoundProcessBase* base, int lane)
{
    if (CSoundProcess* process = LaneProcess(base, lane)) {
        const auto lock = PolyLockEngine(m_pSynth);
        StartVoiceNoLock(stamp, *process, lane, false);
    }
}

// Puts one lane back to its initial state while the other three keep theirs. The init code writes
// whole slots, so it runs on a copy of the block and only the words of the wanted lane are taken
// from the result.
void CInstPolyToMono::OnVoiceLaneCopy(int /*stamp*/, CSoundProcessBase* base, int lane)
{
    CSoundProcess* process = LaneProcess(base, lane);
    if (!process || !m_initCode || !m_laneScratch)
        return;
    const auto lock = PolyLockEngine(m_pSynth);
    BYTE* block = process->GetDataBlock();
    BYTE* scratch = m_laneScratch.As<BYTE>();
    // A block larger than the scratch is copied only up to the scratch size; for a smaller one the
    // rest of the scratch is zeroed, so nothing from an earlier call remains there.
    const size_t bytes = std::min(size_t(process->GetDataSize()), m_laneScratch.Size());
    std::memcpy(scratch, block, bytes);
    std::memset(scratch + bytes, 0, m_laneScratch.Size() - bytes);
    pf::CallSection(m_initCode.Get(), scratch, 0);
    // Only the lane's word of each slot goes back, and never the zero slot.
    for (size_t slot = size_t(pf::kZeroSlotEnd); slot + 16 <= bytes; slot += 16) {
        // For the slot at 4176 and lane 2 this is byte 4184; the other 12 bytes of the slot stay
        // untouched. Words are moved as raw bits, so integer state survives as well as floats.
        const int at = int(slot) + 4 * lane;
        pf::StoreDataWord(block, at, pf::LoadDataWord(scratch, at));
    }
}

// Runs the init code on the block itself, which resets all four lanes together. Where other lanes
// must keep their state, OnVoiceLaneCopy is the one to use.
void CInstPolyToMono::OnVoiceProcessFree(int /*stamp*/, CSoundProcessBase* base)
{
    CSoundProcess* process = AsProcess(base);
    if (!m_pSynth || !process || !process->GetDataBlock() || !m_initCode)
        return;
    const auto lock = PolyLockEngine(m_pSynth);
    if (process->GetDataSize() < m_dataSize)
        return; // the init code would write past the block
    pf::CallSection(m_initCode.Get(), process->GetDataBlock(), 0);
}

// Calls EnvelopeRelease again for the lanes that hold a voice, on all registered processes. It
// uses the hooks collected by the last link walk, so it belongs after LinkVoiceCode, not before.
void CInstPolyToMono::ReregisterLaneEnvelopes(int stamp)
{
    const auto lock = PolyLockEngine(m_pSynth);
    const CInstPtrArray& hooks = m_voiceStartList.m_activeInsts;
    for (size_t p = 0; p < m_processes.size(); ++p)
        for (size_t h = 0; h < hooks.size(); ++h)
            for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane)
                if (!m_processes[p]->m_free[size_t(lane)])
                    hooks[h]->EnvelopeRelease(stamp, m_processes[p], lane);
}

// Only collected hooks that also implement CLaneReleaseHook are told; the others are passed over.
void CInstPolyToMono::ReleaseLane(CSoundProcessBase* process, int lane)
{
    const CInstPtrArray& hooks = m_voiceStartList.m_activeInsts;
    for (size_t i = 0; i < hooks.size(); ++i)
        if (auto* releaseHook = dynamic_cast<CLaneReleaseHook*>(hooks[i]))
            releaseHook->OnLaneRelease(process, lane);
}

int CInstPolyToMono::GetVoiceDataSize(int /*stamp*/)
{
    return m_dataSize;
}

// ===========================================================================
// The main section: the loop over the sound processes
// ===========================================================================

void CInstPolyToMono::R2L_AllocateOffsets(int passStamp, int& offset, short /*index*/)
{
    // Several links can lead the same pass here, but only the first visit claims the slot.
    // Starting at 4176, the mono value gets 4176 and the pass goes on at 4192; a second visit
    // changes neither.
    if (passStamp == m_sectionStamp)
        return;
    m_sectionStamp = passStamp;
    m_monoOffset = offset;
    offset += 16;
}

int CInstPolyToMono::R2L_GetOffset(short /*index*/)
{
    return m_monoOffset;
}

// Writes the loop as assembler text. The names poly, mono and mask are relative to ebp, so ebp
// decides which block they mean: the process's block for poly and mask, the main block for mono.
// The voice code must preserve edi and esi, which carry the process's block and the code address
// across the call. If an address cannot be put into the text, the result is false and nothing is
// emitted.
bool CInstPolyToMono::LoopText(BYTE* dataBase, CString& text) const
{
    const SProcessTable* table = m_table.As<SProcessTable>();
    CString mainBlock, voiceCode, count, blocks;
    if (!table || !m_voiceCode || !pf::FormatCodeAddress(mainBlock, "mov ebp,%d;", dataBase)
        || !pf::FormatCodeAddress(voiceCode, "mov esi,%d;", m_voiceCode.Get())
        || !pf::FormatCodeAddress(count, "mov eax,%d;", &table->count)
        || !pf::FormatCodeAddress(blocks, "mov eax,%d;", &table->blocks[0]))
        return false;
    // The voice code on each process's block, the poly value masked by the
    // lanes holding a voice, added into the sum in the main block.
    CString body = "mov edi,eax;call esi;mov ebp,edi;movaps xmm0,poly;andps xmm0,mask;";
    body += mainBlock + "movaps xmm1,mono;addps xmm1,xmm0;movaps mono,xmm1;";
    // The sum is cleared for each frame, so with no process registered the loop is skipped and the
    // output is silence.
    text = "push ebp;push ebx;xorps xmm0,xmm0;" + mainBlock + "movaps mono,xmm0;";
    text += voiceCode + CountedLoop(count, blocks, body);
    // The four lane sums added, the total in every lane.
    text += mainBlock + "fld mono[0];fadd mono[1];fadd mono[2];fadd mono[3];";
    // Lane sums of 0.25, 0.5, 0 and 0.25 leave 1.0 in all four lanes. The last store pops the
    // value, so the floating-point stack ends up as it was found.
    text += "fst mono[0];fst mono[1];fst mono[2];fstp mono[3];pop ebx;pop ebp;";
    return true;
}

void CInstPolyToMono::R2L_Compile(
    int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code, short /*index*/)
{
    // Once per pass, in the per-sample code only.
    if (stage != 1 || passStamp == m_loopStamp)
        return;
    m_loopStamp = passStamp;
    CInConnector* input = GetInput(0);
    const int polyOffset = input ? input->GetOffset() : -1;
    if (polyOffset == -1)
        return;
    if (UseLaneForms()) {
        // The count, the table and the cells are handed over as addresses, not values, because
        // they keep changing after this code has been written.
        const SProcessTable* table = m_table.As<SProcessTable>();
        pf::PolyLoopAddresses at;
        at.mainBlock = dataBase;
        at.voiceCode = m_voiceCode.Get();
        at.blockCode = m_blockCode.Get();
        at.processCount = table ? &table->count : nullptr;
        at.processBlocks = table ? &table->blocks[0] : nullptr;
        at.cells = m_blockCells.As<pf::PolyBlockCells>();
        at.polyOffset = polyOffset;
        at.maskOffset = CSoundProcess::kActiveMaskOffset;
        at.monoOffset = m_monoOffset;
        at.blockEndOffset = CSoundProcess::kBlockEndOffset;
        pf::WriteLaneFormLoop(at, code);
        return;
    }
    CString text;
    if (!LoopText(dataBase, text))
        return;
    // Names and offsets are paired by position, so both lists must keep the same order.
    const CStringArray names = {"poly", "mono", "mask"};
    const std::vector<int32_t> offsets = {polyOffset, m_monoOffset, CSoundProcess::kActiveMaskOffset};
    AssembleSection(text, names, offsets, code);
}

// ===========================================================================
// Graph membership, walks and queries
// ===========================================================================

void CInstPolyToMono::L2R_GetCompileInsts(int stamp, CInstPtrArray* list, short /*index*/)
{
    // A stamp is handled once, so a section reached over several links is not listed twice.
    if (stamp == m_collectStamp || !list)
        return;
    m_collectStamp = stamp;
    if (list->empty()) {
        list->push_back(this);
        return;
    }
    CInstBase* head = list->front();
    const short headId = head ? head->GetTypeId() : 0;
    if (headId != kMidiToPolyId && headId != kVoicesToPolyId) {
        list->push_back(this);
        return;
    }
    // For a list headed by one of the two voice source types, the section joins only if its output
    // is running. That head is then remembered, so that L2R_ReLink can ask it to rebuild the voice
    // sections.
    COutConnector* output = GetOutput(0);
    if (output && output->AmIRunning(NextCallId())) {
        list->push_back(this);
        m_pVoiceSource = head;
    }
}

// True once the walk with this stamp has reached the section, even if an idle output kept it off
// the list.
bool CInstPolyToMono::IsCompiledFor(int stamp)
{
    return stamp == m_collectStamp;
}

void CInstPolyToMono::L2R_ReLink(int stamp, short /*index*/)
{
    // The same stamp field serves the offset, relink and link-change walks. This works as long as
    // each walk brings a stamp of its own from NextCallId.
    if (stamp == m_sectionStamp || !m_pSynth)
        return;
    m_sectionStamp = stamp;
    if (pf::SectionNeedsAllocation(GetInput(0), NextCallId())) {
        // A block of the section was built since its offsets were given:
        // only a full compile lays the voice data out again.
        m_pSynth->Compile(true);
    } else if (m_pVoiceSource && pf::IndexOf(m_pSynth->GetVoiceSources(), m_pVoiceSource) >= 0) {
        // The lookup in the engine's list compares the pointer only, so a remembered source that
        // has left the engine is not dereferenced here.
        if (auto* source = dynamic_cast<CVoiceSourceBase*>(m_pVoiceSource)) {
            CSoundProcess* current = m_pSynth->GetCurrentSoundProcess();
            source->RebuildVoiceSections(stamp, current ? current->GetDataBlock() : nullptr);
        }
    }
    if (COutConnector* dump = GetOutput(1))
        dump->SendTrigger(NextCallId());
}

void CInstPolyToMono::L2R_LinkChanged(int stamp, short /*index*/)
{
    if (stamp == m_sectionStamp)
        return;
    m_sectionStamp = stamp;
    // A changed link may have brought another type along; the input is set back to Poly, the form
    // in which the voice section delivers its four lanes.
    if (CInConnector* input = GetInput(0))
        input->SetInOutType(NextCallId(), pf::conn::Poly);
}

void CInstPolyToMono::OnAfterLoad()
{
    // Loading goes through the same step as a changed link, so the input has its type before the
    // first compile.
    if (GetRoot())
        L2R_LinkChanged(NextCallId(), 0);
}

// An unlinked section leaves the engine's list but keeps its buffers and settings; RelinkAll
// restores the links first and then enters it again.
void CInstPolyToMono::UnlinkAll()
{
    CInstBase::UnlinkAll();
    OnUnlinked();
}

void CInstPolyToMono::RelinkAll()
{
    CInstBase::RelinkAll();
    OnRelinked();
}

void CInstPolyToMono::OnUnlinked()
{
    if (m_pSynth)
        m_pSynth->RemovePolyToMono(this);
}

void CInstPolyToMono::OnRelinked()
{
    if (m_pSynth)
        m_pSynth->AddPolyToMono(this);
}

// Gives the data size and a disassembly of the init and per-sample code. A buffer that could not
// be allocated leaves its heading with nothing below it.
CString CInstPolyToMono::R2L_GetString(int /*stamp*/, short /*index*/, int /*mode*/)
{
    CString text;
    text.Format("Data Size=%d\r\n", m_dataSize);
    text += "***** Init ***** \r\n";
    if (m_initCode)
        text += DisassembleCode(m_initCode.As<BYTE>(), int(m_initCode.Size()));
    text += "***** Sample Rate ***** \r\n";
    if (m_voiceCode)
        text += DisassembleCode(m_voiceCode.As<BYTE>(), int(m_voiceCode.Size()));
    return text;
}

CString CInstPolyToMono::GetTypeName()
{
    return "Poly to Mono";
}

CString CInstPolyToMono::GetHelpText()
{
    return "Converts a collection of multi-channel signals into one single channel signal";
}
