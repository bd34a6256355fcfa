/*
 * Holds the root state of one schematic: it builds and tears down the root module, the root sound
 * process and the code buffers, keeps the lists through which components are reached by role, and
 * passes events to an exported product's host. Both constructors share one build routine;
 * components then enter and leave the lists, and later operations walk them. Sound processes are
 * registered in one list and, once ended, may wait in a retired chain until they are deleted under
 * the engine mutex. The audio state and the engine that started it are shared by the whole
 * program. Where both mutexes are needed, the graph mutex is taken before the engine mutex; a
 * thread may take one it already holds, so both must stay recursive.
 */
#include "engine/Synth.h"

#include <algorithm>
#include <mutex>

#include "codegen/assemblers/ProcessorFeatures.h"
#include "core/module/InstCustom.h"
#include "core/module/PresetServices.h"
#include "core/module/Schematic.h"
#include "core/wireless/Wireless.h"
#include "engine/AudioHosts.h"
#include "engine/AudioRender.h"
#include "engine/EngineNeighbours.h"
#include "engine/MidiDevices.h"
#include "settings/ProductFlags.h"
#include "engine/SoundProcess.h"
#include "engine/SynthTables.h"
#include "platform/win32/Locks.h"

namespace {

using MutexLock = std::lock_guard<pf::RankedRecursiveMutex>;

// The one-byte x86 near return, enough on its own to make a buffer callable.
constexpr BYTE kRet = 0xC3;
// 0xFFFF is kept as the mark that the id counter has run out and 0 as the answer for no free id,
// so usable ids run from 1 to 65534.
constexpr WORD kLastSharedId = 0xFFFE;

// Program-wide state of the engine runtime.
std::vector<CSynth*>& EngineList()
{
    // Never destroyed: the last engines may go during static destruction.
    static auto* list = new std::vector<CSynth*>;
    return *list;
}

// Atomic so that it can be read without a lock; SetAudioStateNoLock changes it under the engine
// mutex.
std::atomic<int> g_audioState{CSynth::kAudioStopped};
// The engine whose start put the audio state at running; null while it is
// stopped. Under the engine mutex.
const CSynth* g_audioEngine = nullptr;
std::atomic<bool> g_redrawsCollected{false};
std::atomic<CSynth::Sse2Probe> g_sse2Probe{nullptr};
std::atomic<bool> g_hostAutomation{false};

// ----- List helpers. A null entry is never listed.
template <class T>
void AddOnce(std::vector<T*>& list, T* item)
{
    // Keeps these lists free of duplicates by a linear search, so registering twice still means
    // one call when the list is walked.
    if (item && std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

template <class T>
void RemoveAll(std::vector<T*>& list, T* item)
{
    pf::RemoveEvery(list, item);
}

// The linked lists: null is refused with false.
template <class T>
bool AppendChecked(std::vector<T*>& list, T* item)
{
    if (!item)
        return false;
    // No search for duplicates here: an item appended twice is listed, and called, twice.
    list.push_back(item);
    return true;
}

template <class T>
bool RemoveChecked(std::vector<T*>& list, T* item)
{
    if (!item)
        return false;
    pf::RemoveEvery(list, item);
    // True means that the item was not null, not that it was found in the list.
    return true;
}

} // namespace

// ===========================================================================
// Construction and destruction
// ===========================================================================

CSynth::CSynth()
{
    Build();
}

CSynth::CSynth(const pf::EngineServices& services) : CSynthBase(services)
{
    Build();
}

// The order matters: the root module and the first compile at the end rely on the steps before
// them.
void CSynth::Build()
{
    // Loaded once into a local, so that the pointer tested is the pointer called even if another
    // probe is installed meanwhile.
    const Sse2Probe probe = g_sse2Probe.load();
    SetSse2Flag(probe ? probe() : ProcessorReportsSse2());
    BuildSynthTables();
    m_pRootSoundProcess = new CSoundProcess(this);
    m_keyDown.fill(0);
    // Until the first compile both buffers return at once.
    m_codeA = pf::LowBuffer(kCodeBufferSize, true);
    m_codeB = pf::LowBuffer(kCodeBufferSize, true);
    // A buffer that could not be allocated tests false and is left without the return instruction.
    for (pf::LowBuffer* buffer : {&m_codeA, &m_codeB})
        if (*buffer)
            buffer->Writable<BYTE>()[0] = kRet;
    {
        MutexLock graph(pf::GraphMutex());
        // The module is stored in both members before Compile runs, so the compile already finds a
        // root and a shown module.
        m_pRootModule = new CInstCustom(this, nullptr, nullptr, 10, 10);
        m_pShownModule = m_pRootModule;
        Compile(true);
    }
    // Set after the root module exists, so whatever its construction drew from the counter, the
    // first id handed out afterwards is 1.
    m_sharedIdCounter = 1;
    m_bSharedIdWrapped = 0;
    // Listed last: whoever walks the engine list meets an engine whose root module, process and
    // buffers have been set up.
    EngineList().push_back(this);
    g_redrawsCollected = false;
}

CSynth::~CSynth()
{
    // Held to the end of the destructor. The graph mutex comes first and the engine mutex further
    // down; reversing them could deadlock with a thread that takes them in the usual order.
    MutexLock graph(pf::GraphMutex());
    *m_alive = false;
    // A device's receiver may outlive the engine (until the devices are
    // reopened, or by a delivery in progress): from here on it reaches
    // nothing.
    DetachMidiReceivers(this);
    // A copy is walked, so changes to the engine's own list while partners detach cannot disturb
    // the loop.
    const CInstPtrArray outputs = GetWirelessOutputs();
    for (CInstBase* inst : outputs)
        if (auto* output = dynamic_cast<CInstWirelessOutput*>(inst))
            output->DetachPartners();

    // From here on nothing the audio thread could reach changes while it
    // runs a block.
    MutexLock engine(pf::EngineMutex());
    SetAudioPaused(true);
    // Must come before the root module is deleted, since it calls into the voice sources. It takes
    // the graph mutex again, which this thread already holds.
    ClearVoices();
    pf::RemoveEvery(EngineList(), this);
    // Tested after this engine has left the list. With two engines alive, destroying the first
    // leaves one entry and releases nothing; destroying the second leaves none, and its root
    // module releases the shared state.
    if (EngineList().empty() && m_pRootModule)
        m_pRootModule->ReleaseShared();
    // The device is stopped and the hosts let go of this engine before the processes and code
    // buffers they could reach are deleted.
    StopOwnAudioNoLock();
    GetAsioHost().ForgetAsioSynth(this);
    ForgetAsioComponentsOfNoLock(this);
    GetDirectSoundHost().ReleaseDirectSoundSynth(this);
    delete m_pRootSoundProcess;
    m_pRootSoundProcess = nullptr;
    m_codeA.Reset();
    m_codeB.Reset();
    // Deleting the tree runs the component destructors, which take themselves off this engine's
    // lists. The lists are members and outlive this body, so those calls still find them.
    delete m_pRootModule;
    m_pRootModule = nullptr;
    m_pShownModule = nullptr;
    // Processes still registered belong to nobody now that their
    // components are gone.
    CollectRetiredProcessesNoLock();
    // Taken from the back and removed before the delete, so a process that unregisters itself
    // while being destroyed no longer finds its entry, and the loop goes on with a consistent
    // list.
    while (!m_soundProcesses.empty()) {
        CSoundProcess* process = m_soundProcesses.back();
        m_soundProcesses.pop_back();
        delete process;
    }
    // No code of this engine runs again.
    pf::CollectDeferredLowFrees(this);
}

CInstModuleBase* CSynth::GetRootModule() const
{
    return m_pRootModule;
}

CInstModuleBase* CSynth::GetShownModule() const
{
    return m_pShownModule;
}

// ===========================================================================
// Registration lists
// ===========================================================================

void CSynth::AddVoiceSource(CInstBase* inst)
{
    AddOnce(m_voiceSources, inst);
}

void CSynth::RemoveVoiceSource(CInstBase* inst)
{
    RemoveAll(m_voiceSources, inst);
}

void CSynth::AddPolyToMono(CInstBase* inst)
{
    AddOnce(m_polySections, inst);
}

void CSynth::RemovePolyToMono(CInstBase* inst)
{
    RemoveAll(m_polySections, inst);
}

void CSynth::AddKeyDownInst(CKeyListenerBase* inst)
{
    AddOnce(m_keyDownInsts, inst);
}

void CSynth::RemoveKeyDownInst(CKeyListenerBase* inst)
{
    RemoveAll(m_keyDownInsts, inst);
}

void CSynth::AddKeyUpInst(CKeyListenerBase* inst)
{
    AddOnce(m_keyUpInsts, inst);
}

void CSynth::RemoveKeyUpInst(CKeyListenerBase* inst)
{
    RemoveAll(m_keyUpInsts, inst);
}

void CSynth::AddDragHolder(CDragHolderBase* holder)
{
    AddOnce(m_dragHolders, holder);
}

void CSynth::RemoveDragHolder(CDragHolderBase* holder)
{
    RemoveAll(m_dragHolders, holder);
}

void CSynth::AddMonoTap(CStreamTapBase* tap)
{
    AddOnce(m_monoTaps, tap);
}

void CSynth::RemoveMonoTap(CStreamTapBase* tap)
{
    RemoveAll(m_monoTaps, tap);
}

void CSynth::AddGraphTap(CStreamTapBase* tap)
{
    AddOnce(m_graphTaps, tap);
}

void CSynth::RemoveGraphTap(CStreamTapBase* tap)
{
    RemoveAll(m_graphTaps, tap);
}

void CSynth::AddDebugInst(CInstBase* inst)
{
    // AddOnce would ignore a null as well, but the flag below would then be set for an empty list.
    if (!inst)
        return;
    AddOnce(m_debugInsts, inst);
    m_bDebugPresent = 1;
}

void CSynth::RemoveDebugInst(CInstBase* inst)
{
    RemoveAll(m_debugInsts, inst);
    // The flag mirrors whether the list has entries, so it stays set while another debug component
    // is listed.
    if (m_debugInsts.empty())
        m_bDebugPresent = 0;
}

void CSynth::AddAfterLoadInst(CAfterLoadBase* inst)
{
    AddOnce(m_afterLoadInsts, inst);
}

void CSynth::RemoveAfterLoadInst(CAfterLoadBase* inst)
{
    RemoveAll(m_afterLoadInsts, inst);
}

void CSynth::AddVoiceAllocator(CInstBase* inst)
{
    AddOnce(m_voiceAllocators, inst);
}

void CSynth::RemoveVoiceAllocator(CInstBase* inst)
{
    RemoveAll(m_voiceAllocators, inst);
}

bool CSynth::AddSamplePositionInst(CInstBase* inst)
{
    return AppendChecked(m_samplePositionInsts, inst);
}

bool CSynth::RemoveSamplePositionInst(CInstBase* inst)
{
    return RemoveChecked(m_samplePositionInsts, inst);
}

bool CSynth::AddSampleRateInst(CInstBase* inst)
{
    return AppendChecked(m_sampleRateInsts, inst);
}

bool CSynth::RemoveSampleRateInst(CInstBase* inst)
{
    return RemoveChecked(m_sampleRateInsts, inst);
}

bool CSynth::AddPresetManager(CPresetManagerBase* manager)
{
    return AppendChecked(m_presetManagers, manager);
}

bool CSynth::RemovePresetManager(CPresetManagerBase* manager)
{
    return RemoveChecked(m_presetManagers, manager);
}

void CSynth::AddVstPlugin(CInstBase* inst)
{
    // Even an append needs the lock: it may move the vector's storage while the audio thread is
    // reading it.
    MutexLock engine(pf::EngineMutex());
    AppendChecked(m_vstPlugins, inst);
}

void CSynth::RemoveVstPlugin(CInstBase* inst)
{
    MutexLock engine(pf::EngineMutex());
    RemoveAll(m_vstPlugins, inst);
}

void CSynth::RemoveDisplayTap(CInstBase* inst)
{
    MutexLock engine(pf::EngineMutex());
    RemoveAll(m_displayTaps, inst);
}

void CSynth::AddVstInput(CInstBase* inst)
{
    MutexLock engine(pf::EngineMutex());
    AppendChecked(m_vstInputs, inst);
}

bool CSynth::RemoveVstInput(CInstBase* inst)
{
    MutexLock engine(pf::EngineMutex());
    // Takes one occurrence, unlike the other removes: an input appended twice is still listed once
    // afterwards.
    return pf::RemoveFirst(m_vstInputs, inst);
}

void CSynth::AddMonoOut(CInstBase* inst)
{
    MutexLock engine(pf::EngineMutex());
    AppendChecked(m_monoOuts, inst);
}

bool CSynth::RemoveMonoOut(CInstBase* inst)
{
    MutexLock engine(pf::EngineMutex());
    const auto at = std::find(m_monoOuts.begin(), m_monoOuts.end(), inst);
    if (at == m_monoOuts.end())
        return false;
    // The value table holds one entry per output listed at the last full
    // compile, in list order (outputs added since come after them): its
    // entry goes with the output, so the host shell never reads the value
    // of an output that is gone and the others keep their places.
    const size_t index = size_t(at - m_monoOuts.begin());
    // Example: three outputs at the last compile and a fourth added since give a table of 3
    // entries. Removing output 1 erases entry 1, and the entry of output 2 moves down together
    // with its output. Removing output 3 finds no entry, as 3 is not below 3, and changes the list
    // alone.
    if (index < m_ownSectionOffsets.size())
        m_ownSectionOffsets.erase(m_ownSectionOffsets.begin() + std::ptrdiff_t(index));
    m_monoOuts.erase(at);
    return true;
}

// ===========================================================================
// Voices and sound processes
// ===========================================================================

void CSynth::ClearVoices()
{
    MutexLock graph(pf::GraphMutex());
    // Indexed, with the size read again on each round, so the loop stays valid if a reset changes
    // the list; an iterator would not.
    for (size_t i = 0; i < m_voiceSources.size(); ++i)
        m_voiceSources[i]->ResetVoices();
}

void CSynth::FreeFinishedVoices(int frames)
{
    // Passes on a thread that is not an audio thread, or when the caller already holds the engine
    // mutex; the lock below then simply nests.
    PF_THREAD_CHECK((!pf::IsAudioThread() || pf::EngineMutex().IsHeldByCurrentThread()) &&
           "an audio thread frees voices inside its hold of the engine mutex");
    MutexLock engine(pf::EngineMutex());
    // A process that ends leaves the list; the next one then stands at the
    // same index.
    for (size_t i = 0; i < m_soundProcesses.size();) {
        CSoundProcess* process = m_soundProcesses[i];
        process->FreeFinishedLanes(frames);
        // Moves on only if the same process still stands here. With A, B, C and A ending at index
        // 0, B slides into place 0, differs from A, and is handled next at the same index. The
        // size test covers the last process leaving. The old pointer is compared but not
        // dereferenced, as its process may be gone.
        if (i < m_soundProcesses.size() && m_soundProcesses[i] == process)
            ++i;
    }
}

// The audio state alone does not decide: the matching device component must also exist and have a
// selection (index 0 or above). A result other than stopped therefore guarantees that component's
// pointer is not null, and the switches below use it unchecked.
int CSynth::RunningOutput() const
{
    const int state = GetAudioState();
    if (state == kAudioAsio && m_pAsioOut && m_pAsioOut->GetSelectedIndex() >= 0)
        return kAudioAsio;
    if (state == kAudioDirectSound && m_pDirectSoundOut && m_pDirectSoundOut->GetSelectedIndex() >= 0)
        return kAudioDirectSound;
    return kAudioStopped;
}

CString CSynth::GetCompileFailure() const
{
    switch (RunningOutput()) {
    case kAudioAsio:
        return m_pAsioOut->GetCompileFailure();
    case kAudioDirectSound:
        return m_pDirectSoundOut->GetCompileFailure();
    default:
        return CString();
    }
}

CSoundProcess* CSynth::GetCurrentSoundProcess() const
{
    CSoundProcess* process = nullptr;
    switch (RunningOutput()) {
    case kAudioAsio:
        process = m_pAsioOut->GetSoundProcess();
        break;
    case kAudioDirectSound:
        process = m_pDirectSoundOut->GetSoundProcess();
        break;
    default:
        break;
    }
    // The root process also stands in when an output runs but has no process of its own, for
    // example after a compile that produced none.
    return process ? process : m_pRootSoundProcess;
}

void CSynth::AddSoundProcess(CSoundProcess* process)
{
    if (!process)
        return;
    MutexLock engine(pf::EngineMutex());
    // Must come before the collection: a process that was parked and is now registered again would
    // otherwise be deleted one line later and then listed.
    ForgetRetiredProcessNoLock(process);
    CollectRetiredProcessesNoLock();
    AddOnce(m_soundProcesses, process);
}

void CSynth::RemoveSoundProcess(CSoundProcess* process)
{
    MutexLock engine(pf::EngineMutex());
    // Only unlists the process; deleting it is left to others.
    RemoveAll(m_soundProcesses, process);
}

void CSynth::ForgetDataBlockNoLock(const BYTE* block, int size)
{
    PF_THREAD_CHECK(pf::EngineMutex().IsHeldByCurrentThread());
    // The list stores plain components, so each is asked whether it is a sample-position listener,
    // and others are skipped.
    for (CInstBase* inst : m_samplePositionInsts)
        if (auto* listener = dynamic_cast<CSamplePositionBase*>(inst))
            listener->ForgetDataBlock(block, size);
}

void CSynth::CollectRetiredProcesses()
{
    MutexLock engine(pf::EngineMutex());
    CollectRetiredProcessesNoLock();
}

void CSynth::CollectRetiredProcessesNoLock()
{
    PF_THREAD_CHECK(pf::EngineMutex().IsHeldByCurrentThread());
    while (CSoundProcess* process = m_pRetiredProcesses) {
        // The head is unlinked before the delete, so the chain is whole if the process's
        // destructor looks itself up in it.
        m_pRetiredProcesses = process->m_pNextRetired;
        process->m_pNextRetired = nullptr;
        delete process;
    }
}

void CSynth::RetireSoundProcessNoLock(CSoundProcess* process)
{
    PF_THREAD_CHECK(pf::EngineMutex().IsHeldByCurrentThread());
    // The link lives in the process itself, so parking allocates nothing and frees nothing, which
    // suits an audio thread. The process must not be null or already parked: pushing the head a
    // second time would link it to itself, and walks of the chain would not end.
    process->m_pNextRetired = m_pRetiredProcesses;
    m_pRetiredProcesses = process;
}

void CSynth::ForgetRetiredProcessNoLock(CSoundProcess* process)
{
    PF_THREAD_CHECK(pf::EngineMutex().IsHeldByCurrentThread());
    // link is the address of the pointer that leads to the current process, so the head needs no
    // special case. In A, B, C, removing B finds link at A's next pointer and sets it to C. A
    // process that is not in the chain changes nothing.
    for (CSoundProcess** link = &m_pRetiredProcesses; *link; link = &(*link)->m_pNextRetired) {
        if (*link == process) {
            *link = process->m_pNextRetired;
            process->m_pNextRetired = nullptr;
            return;
        }
    }
}

int CSynth::GetRetiredProcessCount() const
{
    // Counts by walking the chain, so the caller must hold the engine mutex or a collection could
    // delete a process underneath it.
    int count = 0;
    for (const CSoundProcess* process = m_pRetiredProcesses; process; process = process->m_pNextRetired)
        ++count;
    return count;
}

// ===========================================================================
// Devices
// ===========================================================================

bool CSynth::HasAsioIo() const
{
    // A negative index means nothing is selected; a device component that merely exists does not
    // count.
    return (m_pAsioOut && m_pAsioOut->GetSelectedIndex() >= 0) ||
           (m_pAsioIn && m_pAsioIn->GetSelectedIndex() >= 0);
}

bool CSynth::HasDirectSoundOut() const
{
    return m_pDirectSoundOut && m_pDirectSoundOut->GetSelectedIndex() >= 0;
}

int CSynth::GetDirectSoundDevice() const
{
    return HasDirectSoundOut() ? m_pDirectSoundOut->GetSelectedIndex() : -1;
}

int CSynth::GetAsioDriver() const
{
    // The output wins when both components have a driver; the input's choice counts only when the
    // output has none.
    if (m_pAsioOut && m_pAsioOut->GetSelectedIndex() >= 0)
        return m_pAsioOut->GetSelectedIndex();
    if (m_pAsioIn && m_pAsioIn->GetSelectedIndex() >= 0)
        return m_pAsioIn->GetSelectedIndex();
    return -1;
}

int CSynth::GetAsioBufferSize() const
{
    // The host is asked only while ASIO runs, so a caller must take 0 as no value rather than as a
    // size.
    return GetAudioState() == kAudioAsio ? GetAsioHost().GetAsioBufferSize() : 0;
}

int CSynth::GetAsioMinBufferSize() const
{
    return GetAudioState() == kAudioAsio ? GetAsioHost().GetAsioMinBufferSize() : 0;
}

int CSynth::GetAsioMaxBufferSize() const
{
    return GetAudioState() == kAudioAsio ? GetAsioHost().GetAsioMaxBufferSize() : 0;
}

int CSynth::GetAsioBufferGranularity() const
{
    return GetAudioState() == kAudioAsio ? GetAsioHost().GetAsioBufferGranularity() : 0;
}

void CSynth::OnAudioInput(int /*sampleCount*/, const short* /*buffer*/) {}

// ===========================================================================
// Program-wide state
// ===========================================================================

const std::vector<CSynth*>& CSynth::GetEngineList()
{
    // A reference to the live list, not a copy: creating or destroying an engine changes it and
    // can invalidate iterators into it.
    return EngineList();
}

int CSynth::GetAudioState()
{
    // Pairs with the release store in SetAudioStateNoLock: a thread that reads the new state also
    // sees what was written before the state was set.
    return g_audioState.load(std::memory_order_acquire);
}

void CSynth::SetAudioStateNoLock(int state, const CSynth* engine)
{
    PF_THREAD_CHECK(pf::EngineMutex().IsHeldByCurrentThread() && "the audio state changes under the engine mutex");
    // Stopping drops the engine even if the caller passes one, so a stopped state never names an
    // engine. The engine is written before the state is published.
    g_audioEngine = state == kAudioStopped ? nullptr : engine;
    g_audioState.store(state, std::memory_order_release);
}

const CSynth* CSynth::GetAudioEngineNoLock()
{
    PF_THREAD_CHECK(pf::EngineMutex().IsHeldByCurrentThread());
    return g_audioEngine;
}

void CSynth::SetSse2Probe(Sse2Probe probe)
{
    g_sse2Probe = probe;
}

void CSynth::SetRedrawsCollected(bool collected)
{
    g_redrawsCollected = collected;
}

bool CSynth::AreRedrawsCollected()
{
    return g_redrawsCollected;
}

void CSynth::SetHostAutomation(bool on)
{
    // Relaxed is enough for a lone flag; nobody may conclude from it that other data has been
    // written.
    g_hostAutomation.store(on, std::memory_order_relaxed);
}

bool CSynth::IsHostAutomation()
{
    return g_hostAutomation.load(std::memory_order_relaxed);
}

// ===========================================================================
// Small operations
// ===========================================================================

void CSynth::TriggerAfterLoad()
{
    MutexLock graph(pf::GraphMutex());
    // Read by index each round, so a component that changes the list while firing does not
    // invalidate the loop.
    for (size_t i = 0; i < m_afterLoadInsts.size(); ++i)
        m_afterLoadInsts[i]->Fire();
}

void CSynth::ReevaluatePresetManagers()
{
    MutexLock graph(pf::GraphMutex());
    // The raise and the lower must stay paired around the loop; an early return added between them
    // would leave redraws suspended.
    RaiseRedrawSuspension();
    for (size_t i = 0; i < m_presetManagers.size(); ++i)
        m_presetManagers[i]->SendProgramState(1);
    LowerRedrawSuspension();
}

// Has two phases. Until the counter reaches 0xFFFF, ids are simply counted: 1, 2 and so on to
// 65534. The next call sets the wrapped flag, and from then on each call searches the module tree,
// which costs far more.
WORD CSynth::NewInstId()
{
    if (!m_bSharedIdWrapped) {
        if (m_sharedIdCounter != 0xFFFF)
            return m_sharedIdCounter++;
        // Falls through to the search instead of returning 1 directly, since a module may still
        // carry that id.
        m_sharedIdCounter = 1;
        m_bSharedIdWrapped = 1;
    }
    // From the counter upward, round to 1, the first id no module carries.
    MutexLock graph(pf::GraphMutex());
    // Brings the counter back into 1 to 65534. It stands at 65535 after id 65534 was handed out,
    // and both cases start again at 1 if it is outside the range.
    WORD candidate = m_sharedIdCounter >= 1 && m_sharedIdCounter <= kLastSharedId ? m_sharedIdCounter : 1;
    WORD found = 0;
    // 65534 rounds try each usable id once, wherever the search starts. If all are taken, found
    // stays 0.
    for (int tried = 0; tried < kLastSharedId; ++tried) {
        if (!pf::ModuleIdInUse(candidate, m_pRootModule, nullptr)) {
            found = candidate;
            break;
        }
        candidate = candidate == kLastSharedId ? 1 : WORD(candidate + 1);
    }
    m_sharedIdCounter = found;
    // The next search starts just after this id: finding 7 returns 7 and leaves 8. Finding none
    // returns 0 and leaves 1, so a later call searches again from the bottom.
    return m_sharedIdCounter++;
}

void CSynth::GetSchematicStats(pf::SchematicStats& stats)
{
    MutexLock graph(pf::GraphMutex());
    // Cleared before the root test, so without a root module the caller gets zeros rather than old
    // figures.
    stats.fill(0);
    if (!m_pRootModule)
        return;
    m_pRootModule->GetContent()->CollectStatistics(stats);
    for (CInstBase* inst : GetWirelessOutputs())
        if (auto* output = dynamic_cast<CInstWirelessOutput*>(inst))
            stats[5] += output->GetPartnerCount();
}

void CSynth::TogglePcKeyboardMidi()
{
    MutexLock graph(pf::GraphMutex());
    // With a MIDI In already on the PC keyboard, its item 0 is toggled and the call ends here,
    // even if that component is no selector. Without one, the root content is asked to see that a
    // MIDI In is selected.
    if (m_pPcKeyboardMidiIn) {
        if (auto* items = dynamic_cast<CSelectorItemsBase*>(m_pPcKeyboardMidiIn))
            items->ToggleItem(0);
        return;
    }
    if (m_pRootModule)
        m_pRootModule->GetContent()->EnsureMidiInSelected();
}

// ===========================================================================
// Host callback
// ===========================================================================

void CSynth::SetHostCallback(HostCallback callback, intptr_t user)
{
    // The two values belong together, as the user value is handed back on each call. A null
    // callback silences the four Host functions below.
    m_hostCallback = callback;
    m_hostUser = user;
}

void CSynth::HostNotify()
{
    if (g_bExportedProduct && m_hostCallback)
        m_hostCallback(m_hostUser, 0, nullptr);
}

void CSynth::HostProgramSwitch(bool starting)
{
    if (g_bExportedProduct && m_hostCallback)
        m_hostCallback(m_hostUser, starting ? 5 : 6, nullptr);
}

void CSynth::HostSendMidi(int status, int channel, int data1, int data2)
{
    if (!IsPluginProduct() || !m_hostCallback)
        return;
    // The host receives pointers into this stack frame, so they are valid only during the callback
    // and it must copy what it keeps. Channels count from 1 here and from 0 there: channel 10 is
    // sent as 9.
    int values[4] = {status, channel - 1, data1, data2};
    void* arguments[4] = {&values[0], &values[1], &values[2], &values[3]};
    m_hostCallback(m_hostUser, 1, arguments);
}

void CSynth::HostAutomateParameter(int index, float value)
{
    if (!IsPluginProduct() || !m_hostCallback)
        return;
    // Both entries point at this function's own parameters, an int and a float, and are valid only
    // until the callback returns.
    void* arguments[2] = {&index, &value};
    m_hostCallback(m_hostUser, 2, arguments);
}
