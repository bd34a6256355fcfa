/*
 * Compiles the signal at input 0 into an init buffer and a per-sample buffer, then runs them on a
 * data block of its own and records the value and the cycle count of each sample. Loading and link
 * changes prepare the block, compile under the engine lock and then run; a trigger only runs
 * again. Prepare must come before compiling, because it hands out the offsets and makes the block
 * the code works on. Run does nothing until m_bCompiled is set, and it replaces the graphs that
 * readers get by pointer.
 */
#include "components/code/SignalAnalyser.h"

#include <x86intrin.h>

#include <algorithm>
#include <mutex>
#include <new>

#include "codegen/stream/Comp.h"
#include "codegen/assemblers/Disassembler.h"
#include "core/graph/InConnector.h"
#include "core/graph/InstModuleBase.h"
#include "core/graph/OutConnector.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "platform/lowmem/SectionCall.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"

namespace {

using MutexLock = std::lock_guard<pf::RankedRecursiveMutex>;

constexpr short kMidiToPolyId = 13;
constexpr short kVoicesToPolyId = 366;
constexpr int kAnalyserPoly = 5;
// The listings stop at these sizes.
constexpr int kInitListing = 100;
constexpr int kCodeListing = 4000;

// One of the analyser's buffers as the section driver writes it.
CComp::Buffer Buffer(const pf::LowBuffer& buffer, const char* message)
{
    CComp::Buffer result;
    result.code = buffer.As<BYTE>();
    result.capacity = buffer.Size();
    result.reportLimit = CInstRunOnce::kReportLimit;
    result.message = message;
    return result;
}

} // namespace

CInstRunOnce::CInstRunOnce(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY),
      m_code(kBufferSize, true),
      m_init(kBufferSize, true)
{
    // A buffer that holds no code returns at once.
    if (m_code)
        m_code.Writable<BYTE>()[0] = 0xC3;
    if (m_init)
        m_init.Writable<BYTE>()[0] = 0xC3;
    if (auto* synth = dynamic_cast<CSynth*>(root))
        m_process = std::make_unique<CSoundProcess>(synth);
}

CInstRunOnce::~CInstRunOnce()
{
    if (m_process)
        m_process->DetachAll(this);
}

CString CInstRunOnce::GetTypeName()
{
    return "Signal Analyser";
}

CString CInstRunOnce::GetHelpText()
{
    return "Allows you to analyse the signal that would be produced by a section of Poly components. You specify "
           "a number of samples and then the Recalc trigger tells the component when to start the calculation.\n"
           "The result is a graph of the samples and a graph of the number of cpu cycles used for each sample.\n"
           "The code used to process the signal is also an output";
}

bool CInstRunOnce::TriggerOnNewLink(short /*inIndex*/)
{
    return false;
}

void CInstRunOnce::TriggerOutput(int output, int stamp)
{
    if (COutConnector* connector = GetOutput(output))
        connector->SendTrigger(stamp);
}

// ===========================================================================
// Compiling
// ===========================================================================

BYTE* CInstRunOnce::Prepare(int stamp)
{
    auto* synth = dynamic_cast<CSynth*>(GetRoot());
    CInConnector* signal = GetInput(0);
    if (!synth || !signal)
        return nullptr;
    // Offsets are handed out from kSectionDataStart upwards, and the value size ends with becomes
    // the size of the new process. The block belongs to m_process, so the returned pointer is good
    // only until the next Prepare. Both callers hold the engine lock.
    int size = kSectionDataStart;
    signal->AllocateOffsets(stamp, size);
    if (m_process)
        m_process->DetachAll(this);
    m_process.reset(CSoundProcess::CSoundProcessSized(synth, size));
    return m_process ? m_process->GetDataBlock() : nullptr;
}

void CInstRunOnce::vCompile(int stamp, BYTE* dataBlock)
{
    CInConnector* signal = GetInput(0);
    if (!signal || !m_code || !m_init || !dataBlock)
        return;
    // Declared outside the locked block so that the messages are shown after the engine lock is
    // released.
    CComp::Result result;
    {
        MutexLock engine(pf::EngineMutex());
        const char* message = "CInstRunOnce::vCompile> error: using more than 40000 bytes";
        result = CComp::CompileAll(stamp, {signal}, Buffer(m_init, message), Buffer(m_code, message), dataBlock);
    }
    result.ShowMessages();
    // Must be set before Run, which otherwise returns at once. Output 0 fires after Run, so its
    // readers find the new samples.
    m_bCompiled = true;
    TriggerOutput(1, NextCallId());
    Run(-1);
    TriggerOutput(0, stamp);
}

void CInstRunOnce::CompileViaComp(int stamp)
{
    // The notices of the links UnlinkAll takes down leave it uncompiled.
    if (m_bUnlinking)
        return;
    CComp::Result result;
    {
        MutexLock engine(pf::EngineMutex());
        BYTE* block = Prepare(stamp);
        if (!block || !m_code || !m_init) {
            // Prepare may already have replaced the process, so code compiled for an earlier block
            // must not run; clearing the flag makes Run refuse it.
            m_bCompiled = false;
            return;
        }
        result = CComp::CompileAll(stamp, m_inputs,
            Buffer(m_init, "CInstDirectSoundOut::CompileInit> error: codeInit>40000"),
            Buffer(m_code, "CComp::CompileAll> error: codeInit>40000"), block);
    }
    result.ShowMessages();
    m_bCompiled = true;
    Run(-1);
    TriggerOutput(0, NextCallId());
    TriggerOutput(1, NextCallId());
    TriggerOutput(2, NextCallId());
}

void CInstRunOnce::RebuildVoiceLinks(int compileKey, BYTE* dataBlock)
{
    vCompile(compileKey, dataBlock);
}

void CInstRunOnce::OnAfterLoad()
{
    if (!GetRoot() || m_bAfterLoadDone)
        return;
    // Set before the work starts, so a repeated or nested call does nothing.
    m_bAfterLoadDone = true;
    const int stamp = NextCallId();
    // Sets the type of the signal connector before Prepare asks it for offsets.
    L2R_LinkChanged(stamp, 0);
    BYTE* block = nullptr;
    {
        MutexLock engine(pf::EngineMutex());
        block = Prepare(stamp);
    }
    if (block)
        vCompile(stamp, block);
}

void CInstRunOnce::OnInLinkChanged(short /*inIndex*/)
{
    CompileViaComp(NextCallId());
}

void CInstRunOnce::L2R_RelinkInLinksChanged(int stamp, short index)
{
    // One relink can arrive by several paths with the same stamp; only the first compiles.
    if (index != 0 || stamp == m_lastRelinkStamp)
        return;
    m_lastRelinkStamp = stamp;
    CompileViaComp(NextCallId());
}

void CInstRunOnce::L2R_ReLink(int stamp, short /*index*/)
{
    // Recording the stamp here keeps L2R_RelinkInLinksChanged from compiling again for the same
    // relink.
    m_lastRelinkStamp = stamp;
    OnInLinkChanged(0);
}

void CInstRunOnce::L2R_LinkChanged(int stamp, short /*index*/)
{
    if (stamp == m_lastLinkStamp)
        return;
    m_lastLinkStamp = stamp;
    CInstModuleBase* parent = GetParent();
    // Acts only when the parent really holds this component at its recorded index, not while it is
    // being added or removed.
    if (!parent || m_indexInParent < 0 || parent->GetContentInst(m_indexInParent) != this)
        return;
    if (CInConnector* signal = GetInput(0))
        signal->SetInOutType(NextCallId(), kAnalyserPoly);
}

void CInstRunOnce::UnlinkAll()
{
    // Compiled state and attachments go first, so a Run reached while the links are being taken
    // down finds nothing to execute.
    m_bCompiled = false;
    if (m_process)
        m_process->DetachAll(this);
    m_bUnlinking = true;
    CInstBase::UnlinkAll();
    m_bUnlinking = false;
}

// ===========================================================================
// Running
// ===========================================================================

void CInstRunOnce::Run(int limit)
{
    if (m_process)
        m_process->DetachAll(this);
    // A schematic held back runs no code, its own or the user's.
    if (!m_bCompiled || !m_process || !m_process->GetDataBlock() || IsHeldBack())
        return;
    const int stamp = NextCallId();
    CInConnector* signal = GetInput(0);
    CInConnector* count = GetInput(1);
    // A missing connector, zero or a negative count all give one sample; large counts stop at
    // kMaxSamples.
    const int n = std::clamp(count ? count->GetInt(stamp) : 1, 1, kMaxSamples);
    std::vector<float> values, cycles;
    try {
        // All memory is taken before any result changes. The graphs only reserve here, so the
        // assignments at the end fit in space already held.
        values.assign(size_t(n), 0.0f);
        cycles.assign(size_t(n), 0.0f);
        m_graphSamples.reserve(size_t(n));
        m_graphCycles.reserve(size_t(n));
    } catch (const std::bad_alloc&) {
        return; // no run: the graphs stay as they were
    }
    m_sampleCount = n;
    // With n = 100, a limit of -1 or 250 runs all 100 samples, 40 runs 40 and leaves the other 60
    // at zero, and -5 runs none.
    if (limit == -1 || limit >= n)
        limit = n;
    limit = std::max(limit, 0);

    BYTE* block = m_process->GetDataBlock();
    if (signal)
        for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane)
            signal->InitSound(stamp, m_process.get(), lane);
    const int signalOffset = signal ? signal->GetOffset() : 0;
    // Sets all bits of each lane's mask word, four bytes apart, so that every lane counts as
    // active although no voice is playing.
    for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane)
        pf::StoreDataWord(block, CSoundProcess::kActiveMaskOffset + 4 * lane, -1);
    {
        // The lock is held for the whole run, so a high sample count keeps other users of the
        // engine waiting. The init code runs once, before sample 0.
        MutexLock engine(pf::EngineMutex());
        pf::CallSection(m_init.Get(), block, 0);
        for (int i = 0; i < limit; ++i) {
            const uint64_t before = __rdtsc();
            pf::CallSection(m_code.Get(), block, i);
            const uint64_t after = __rdtsc();
            values[size_t(i)] = pf::LoadDataFloat(block, signalOffset);
            // The subtraction uses the low 32 bits, so a wrap between the two readings does no
            // harm. A float holds whole numbers exactly up to 16,777,216; larger counts are
            // rounded.
            cycles[size_t(i)] = float(int32_t(uint32_t(after) - uint32_t(before)));
        }
    }
    // Results are published only after the loop. The graphs have n entries, and m_samplesRun tells
    // how many were computed.
    m_samplesRun = limit;
    m_values = std::move(values);
    m_cycles = std::move(cycles);
    m_graphSamples.assign(m_values.begin(), m_values.end());
    m_graphCycles.assign(m_cycles.begin(), m_cycles.end());
}

void CInstRunOnce::L2R_TriggerId(int stamp, short index)
{
    const int pin = index & 0xffff;
    if (pin != 1 && pin != 2)
        return;
    // Uses the code already compiled, so only the two graph outputs fire and output 1 stays quiet.
    Run(-1);
    TriggerOutput(0, stamp);
    TriggerOutput(2, stamp);
}

// ===========================================================================
// Values
// ===========================================================================

CString CInstRunOnce::R2L_GetString(int /*stamp*/, short /*index*/, int /*mode*/)
{
    CString text = "***** Init ***** \r\n";
    if (m_init)
        text += DisassembleCode(m_init.As<BYTE>(), kInitListing);
    text += "***** Sample Rate ***** \r\n";
    if (m_code)
        text += DisassembleCode(m_code.As<BYTE>(), kCodeListing);
    return text;
}

CFloatArray* CInstRunOnce::R2L_GetFloatArray(int /*stamp*/, short index)
{
    // The arrays stay owned by this component, and the next Run overwrites them in place, so a
    // reader that needs old values must copy them.
    if (index == 0)
        return &m_graphSamples;
    if (index == 2)
        return &m_graphCycles;
    return nullptr;
}

void CInstRunOnce::L2R_GetCompileInsts(int /*stamp*/, CInstPtrArray* list, short /*index*/)
{
    if (!list)
        return;
    // A list headed by either of these two types is left as it is; otherwise, and also when the
    // list is empty, this component adds itself at the end.
    if (!list->empty() && list->front()) {
        const short head = list->front()->GetTypeId();
        if (head == kMidiToPolyId || head == kVoicesToPolyId)
            return;
    }
    list->push_back(this);
}

void CInstRunOnce::L2R_DataChange(int /*stamp*/, short index)
{
    if (index == 0)
        AfxMessageBox("CInstRunOnce::L2R_DataChange", MB_OK);
}
