// CSynth: the compile operations and the engine's own section.
//
// The own section is two code buffers: A runs once per block, B once after
// each full compile to initialise the data. Each is the frame ("push ebp;"
// "mov ebp,edi;" ... "pop ebp;" "ret;") around the code of its contributors
// in this order: the chain above input 0 of every host audio output (list
// order), the mono taps, the graph taps; A holds stage 1 of every
// contributor, then stage 2, then stage 3, B stage 0. The section runs with
// edi (then ebp) on the root sound process's data block, whose component
// data starts at 4176.
//
// A compile holds the graph mutex and then the engine mutex from its first
// step to its last, so an audio thread, which runs a block only with the
// engine mutex held, never meets a half-built section or a freed block.
#include <mutex>

#include "codegen/stream/SectionCodeWriter.h"
#include "core/graph/InConnector.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "core/wireless/Wireless.h"
#include "engine/EngineNeighbours.h"
#include "settings/ProductFlags.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "platform/lowmem/SectionCall.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"

namespace {

using MutexLock = std::lock_guard<pf::RankedRecursiveMutex>;

// The type id of Midi to Voices, the voice allocators the reset reaches.
constexpr short kMidiToVoicesId = 365;

// The graph mutex, then the engine mutex, for the scope.
class CompileLocks {
public:
    CompileLocks() : m_graph(pf::GraphMutex()), m_engine(pf::EngineMutex()) {}

private:
    MutexLock m_graph;
    MutexLock m_engine;
};

} // namespace

// ===========================================================================
// Compiles
// ===========================================================================

void CSynth::Compile(bool clearVoices)
{
    if (m_bCompileBlocked || IsHeld())
        return;
    if (RunningOutput() != kAudioStopped)
        RecompileRunning(clearVoices);
    else if (g_bExportedProduct)
        CompileOwnSection(clearVoices);
}

int CSynth::BeginFullCompileNoLock(bool clearVoices, int& size)
{
    CollectRetiredProcessesNoLock();
    if (CSoundProcess* current = GetCurrentSoundProcess())
        current->DetachAll(nullptr);
    if (clearVoices)
        ClearVoices();
    const int stamp = NextCallId();
    size = CSoundProcess::kHeaderSize;
    for (size_t i = 0; i < m_polySections.size(); ++i)
        m_polySections[i]->SetVoiceData(stamp, size);
    return stamp;
}

int CSynth::RecompileRunning(bool clearVoices)
{
    int stamp = 0;
    {
        CompileLocks locks;
        int size = 0;
        stamp = BeginFullCompileNoLock(clearVoices, size);
        switch (RunningOutput()) {
        case kAudioAsio:
            m_pAsioOut->FullCompile();
            break;
        case kAudioDirectSound:
            m_pDirectSoundOut->FullCompile();
            break;
        default:
            break;
        }
        CSoundProcess* current = GetCurrentSoundProcess();
        BYTE* dataBlock = current ? current->GetDataBlock() : nullptr;
        for (size_t i = 0; i < m_voiceSources.size(); ++i)
            m_voiceSources[i]->RebuildVoiceLinks(stamp, dataBlock);
        // The running output's new code is in place: nothing compiled
        // before can run again.
        pf::CollectDeferredLowFrees(this);
    }
    // The section's messages wait for the locks to go.
    switch (RunningOutput()) {
    case kAudioAsio:
        m_pAsioOut->ReportCompileMessages();
        break;
    case kAudioDirectSound:
        m_pDirectSoundOut->ReportCompileMessages();
        break;
    default:
        break;
    }
    return stamp + 1;
}

void CSynth::CompileOwnSection(bool clearVoices)
{
    bool fits = true;
    {
        CompileLocks locks;
        int size = 0;
        const int stamp = BeginFullCompileNoLock(clearVoices, size);
        // Both buffers return at once from here until they are complete.
        pf::SectionCodeWriter codeA(m_codeA.As<BYTE>(), m_codeA.Size());
        pf::SectionCodeWriter codeB(m_codeB.As<BYTE>(), m_codeB.Size());

        size = CSoundProcess::kHeaderSize;
        m_vstPlugins.clear();
        for (CInstBase* output : m_monoOuts)
            if (CInConnector* input = output->GetInput(0))
                input->VisitUpstream(stamp, &m_vstPlugins);
        for (CInstBase* output : m_monoOuts)
            output->FirstInputAllocateOffsets(stamp, size);
        CompileMonoTapsInit(stamp, size);
        CompileGraphTapsInit(stamp, size);

        delete m_pRootSoundProcess;
        m_pRootSoundProcess = CSoundProcess::CSoundProcessSized(this, size);
        for (size_t i = 0; i < m_samplePositionInsts.size(); ++i)
            m_samplePositionInsts[i]->OnSamplePosition();
        BYTE* dataBlock = m_pRootSoundProcess->GetDataBlock();
        if (!dataBlock || !m_codeA || !m_codeB)
            return; // low memory exhausted (reported): the section stays empty
        pf::StoreDataWord(dataBlock, CSoundProcess::kActiveMaskOffset, -1);

        fits = BuildOwnSectionNoLock(stamp, dataBlock, codeA, codeB);

        m_ownSectionOffsets.clear();
        for (CInstBase* output : m_monoOuts) {
            const int offset = output->FirstInputGetOffset(stamp);
            m_ownSectionOffsets.push_back(offset < 0 ? nullptr
                                                     : reinterpret_cast<float*>(dataBlock + offset));
        }
        for (CInstBase* output : m_monoOuts)
            for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane)
                output->FirstInputInitVoiceData(stamp, m_pRootSoundProcess, lane);
        for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane)
            BindMonoTaps(stamp, m_pRootSoundProcess, lane);
        for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane)
            BindGraphTaps(stamp, m_pRootSoundProcess, lane);
        for (size_t i = 0; i < m_voiceSources.size(); ++i)
            m_voiceSources[i]->RebuildVoiceLinks(stamp, dataBlock);

        if (fits)
            pf::CallSection(m_codeB.Get(), dataBlock, m_ownSectionArg);
        pf::CollectDeferredLowFrees(this);
    }
    // Shown once the locks are released: a box waits for the user.
    if (!fits)
        ReportMessage("CSynth::CompileOwnSection> error: code>%d", kCodeBufferSize);
}

void CSynth::CompileTapSection(int key)
{
    if (key == m_compileKey)
        return;
    m_compileKey = key;
    bool fits = true;
    {
        CompileLocks locks;
        CollectRetiredProcessesNoLock();
        pf::SectionCodeWriter codeA(m_codeA.As<BYTE>(), m_codeA.Size());
        pf::SectionCodeWriter codeB(m_codeB.As<BYTE>(), m_codeB.Size());
        const int stamp = NextCallId();
        BYTE* dataBlock = m_pRootSoundProcess ? m_pRootSoundProcess->GetDataBlock() : nullptr;
        if (!dataBlock || !m_codeA || !m_codeB)
            return;
        fits = BuildOwnSectionNoLock(stamp, dataBlock, codeA, codeB);
    }
    if (!fits)
        ReportMessage("CSynth::CompileTapSection> error: code>%d", kCodeBufferSize);
}

bool CSynth::BuildOwnSectionNoLock(int stamp, BYTE* dataBlock, pf::SectionCodeWriter& codeA,
                                   pf::SectionCodeWriter& codeB)
{
    const auto writeStage = [&](pf::SectionCodeWriter& writer, int stage) {
        for (CInstBase* output : m_monoOuts)
            output->FirstInputCompile(stamp, dataBlock, stage, writer.Code());
        CompileMonoTaps(stamp, dataBlock, stage, writer.Code());
        CompileGraphTaps(stamp, dataBlock, stage, writer.Code());
    };
    codeA.BeginFrame();
    for (int stage = 1; stage <= 3; ++stage)
        writeStage(codeA, stage);
    codeA.EndFrame();
    codeB.BeginFrame();
    writeStage(codeB, 0);
    codeB.EndFrame();
    // A section that does not fit is never run: neither buffer gets its
    // first byte.
    if (codeA.Overflowed() || codeB.Overflowed())
        return false;
    codeA.Finish();
    codeB.Finish();
    return true;
}

// ===========================================================================
// The taps' parts of a section
// ===========================================================================

void CSynth::CompileTaps(const std::vector<CStreamTapBase*>& taps, int stamp, BYTE* dataBlock,
                         int stage, pf::CodeSink& code)
{
    for (CStreamTapBase* tap : taps)
        tap->Compile(stamp, dataBlock, stage, code);
}

void CSynth::AllocateTapOffsets(const std::vector<CStreamTapBase*>& taps, int stamp, int& size)
{
    for (CStreamTapBase* tap : taps)
        tap->AllocateOffsets(stamp, size);
}

void CSynth::BindTaps(const std::vector<CStreamTapBase*>& taps, int stamp, CSoundProcess* process,
                      int lane)
{
    for (CStreamTapBase* tap : taps)
        tap->InitData(stamp, process, lane);
}

void CSynth::CompileMonoTaps(int stamp, BYTE* dataBlock, int stage, pf::CodeSink& code)
{
    CompileTaps(m_monoTaps, stamp, dataBlock, stage, code);
}

void CSynth::CompileMonoTapsInit(int stamp, int& size)
{
    AllocateTapOffsets(m_monoTaps, stamp, size);
}

void CSynth::BindMonoTaps(int stamp, CSoundProcess* process, int lane)
{
    BindTaps(m_monoTaps, stamp, process, lane);
}

void CSynth::CompileGraphTaps(int stamp, BYTE* dataBlock, int stage, pf::CodeSink& code)
{
    CompileTaps(m_graphTaps, stamp, dataBlock, stage, code);
}

void CSynth::CompileGraphTapsInit(int stamp, int& size)
{
    AllocateTapOffsets(m_graphTaps, stamp, size);
}

void CSynth::BindGraphTaps(int stamp, CSoundProcess* process, int lane)
{
    BindTaps(m_graphTaps, stamp, process, lane);
}

// ===========================================================================
// Relinking and the reactions to edits
// ===========================================================================

void CSynth::Relink()
{
    MutexLock graph(pf::GraphMutex());
    pf::RelinkEngineWireless(this);
}

void CSynth::ResetVoiceAllocators()
{
    MutexLock graph(pf::GraphMutex());
    for (size_t i = 0; i < m_voiceAllocators.size(); ++i)
        if (m_voiceAllocators[i]->GetTypeId() == kMidiToVoicesId)
            m_voiceAllocators[i]->ResetVoices();
    if (GetAudioState() != kAudioStopped || g_bExportedProduct)
        Compile(true);
}

void CSynth::OnSchematicChanged(bool resetVoices, bool relinkWireless, bool refresh)
{
    if (m_bProgramChange)
        return;
    CompileLocks locks;
    if (relinkWireless)
        Relink();
    if (resetVoices)
        ResetVoiceAllocators();
    if (!refresh)
        return;
    if (m_pShownModule) {
        const std::vector<CInstBase*>& content = m_pShownModule->GetContent()->GetInsts();
        for (size_t i = 0; i < content.size(); ++i)
            if (content[i] && !content[i]->IsModule())
                content[i]->OnReload();
    }
    ReevaluatePresetManagers();
}
