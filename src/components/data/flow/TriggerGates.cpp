/*
 * Implements components that filter, create, delay or hand over triggers, each by overriding the
 * trigger handling of a common base and sending through PassOn. The filters pull their inputs when
 * a trigger arrives and compare them with a value kept from the previous one. The After Load
 * component instead keeps itself listed with its engine, which calls Fire. The Trigger Thread and
 * the Sleep let other threads run before they send, so both take a liveness watch first and read
 * it again under the graph mutex. Worker threads go into one process-wide list, which later
 * triggers and the final join empty.
 */
#include "components/data/flow/TriggerGates.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "engine/Synth.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Clock.h"
#include "platform/win32/Locks.h"

namespace {

// The version from which the edge components store their last value.
constexpr WORD kEdgeValueVersion = 40;

// ---------------------------------------------------------------------------
// The Trigger Thread's workers, process-wide. A worker sets its flag as the
// last thing it does, after it let the graph mutex go, so joining a flagged
// worker never waits for the mutex.
struct Worker {
    // Stays joinable until the reaping or the final join takes the entry out; destroying a
    // joinable std::thread ends the process.
    std::thread thread;
    // Shared by the worker and its list entry, so the flag outlives whichever of them goes first.
    std::shared_ptr<std::atomic<bool>> finished;
};

struct WorkerList {
    std::mutex mutex;
    std::vector<Worker> workers;
    CInstTriggerThread::ThreadStarter starter;
};

WorkerList& Workers()
{
    // Allocated once and not deleted, so no static destructor runs over threads that are still
    // joinable at exit.
    static auto* list = new WorkerList;
    return *list;
}

std::thread StartThread(std::function<void()> work)
{
    WorkerList& list = Workers();
    CInstTriggerThread::ThreadStarter starter;
    {
        // The starter is copied under the lock and called after it, so the list mutex is not held
        // while a thread starts.
        std::lock_guard<std::mutex> lock(list.mutex);
        starter = list.starter;
    }
    return starter ? starter(std::move(work)) : std::thread(std::move(work));
}

// Joins the workers that have finished; the others stay listed.
void ReapFinishedNoLock(std::vector<Worker>& workers)
{
    // Running workers move to the front, finished ones to the back: of done, running, done, one
    // stays and two are joined. A worker that finishes after this test waits for the next call.
    auto finished
        = std::partition(workers.begin(), workers.end(), [](const Worker& w) { return !*w.finished; });
    for (auto it = finished; it != workers.end(); ++it)
        it->thread.join();
    workers.erase(finished, workers.end());
}

} // namespace

// ===========================================================================
// CInstTriggerSwitch
// ===========================================================================

void CInstTriggerSwitch::L2R_TriggerId(int stamp, short index)
{
    // The stamp is taken before input 1 is read, so a trigger stopped by a false input still uses
    // up its stamp.
    if (index == 0 && TakeNewStamp(stamp) && PullBoolean(1, NextCallId()))
        PassOn(stamp);
}

bool CInstTriggerSwitch::TriggerOnNewLink(short /*inIndex*/)
{
    return false;
}

// ===========================================================================
// CInstTriggerBlocker
// ===========================================================================

float CInstTriggerBlocker::R2L_GetFloat(int stamp, short /*index*/)
{
    return PullFloat(0, stamp);
}

void CInstTriggerBlocker::L2R_TriggerId(int /*stamp*/, short /*index*/)
{ }

// ===========================================================================
// CInstBoolEdgeTrigger and its two members
// ===========================================================================

CInstBoolEdgeTrigger::CInstBoolEdgeTrigger(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY, bool edgeValue)
    : CInstOperatorBase(root, parent, symbol, gridX, gridY), m_bEdgeValue(edgeValue)
{ }

void CInstBoolEdgeTrigger::LoadData(CArchive& archive, WORD fileVersion)
{
    // For an older document no byte is consumed, which keeps the archive in step, and the last
    // value stays as it was.
    if (fileVersion >= kEdgeValueVersion)
        m_bLastValue = archive.ReadByte() != 0;
}

void CInstBoolEdgeTrigger::SaveData(CArchive& archive)
{
    archive << BYTE(m_bLastValue ? 1 : 0);
}

void CInstBoolEdgeTrigger::L2R_TriggerId(int stamp, short /*index*/)
{
    const bool value = PullBoolean(0, stamp);
    // With edge value true, false then true fires, and true then true does not. With edge value
    // false, a new component must first see true, because its last value starts as false.
    const bool edge = m_bLastValue != m_bEdgeValue && value == m_bEdgeValue;
    // Stored before the trigger leaves, so a trigger that loops back here compares with the new
    // value and does not fire the same edge twice.
    m_bLastValue = value;
    if (edge)
        PassOn(stamp);
}

CInstBoolToTrueTrigger::CInstBoolToTrueTrigger(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBoolEdgeTrigger(root, parent, symbol, gridX, gridY, true)
{ }

CInstBoolToFalseTrigger::CInstBoolToFalseTrigger(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBoolEdgeTrigger(root, parent, symbol, gridX, gridY, false)
{ }

// ===========================================================================
// CInstIntTransition
// ===========================================================================

void CInstIntTransition::OnAfterLoad()
{
    // The first trigger after loading is compared with the loaded input, not with the initial -1.
    m_previous = PullInt(0, NextCallId());
}

void CInstIntTransition::L2R_TriggerId(int stamp, short index)
{
    if (index != 0)
        return;
    const int from = PullInt(1, NextCallId());
    const int to = PullInt(2, NextCallId());
    const int value = PullInt(0, NextCallId());
    // With From 1 and To 3, the values 1, 3 fire, but 1, 2, 3 do not, since only neighbouring
    // readings count. With From and To both 2, every repeated reading of 2 fires.
    const bool transition = m_previous == from && value == to;
    m_previous = value;
    if (transition)
        PassOn(stamp);
}

// ===========================================================================
// CInstAfterLoad
// ===========================================================================

CInstAfterLoad::CInstAfterLoad(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstOperatorBase(root, parent, symbol, gridX, gridY)
{
    Register();
}

CInstAfterLoad::~CInstAfterLoad()
{
    Unregister();
}

void CInstAfterLoad::UnlinkAll()
{
    // Also clears the remembered engine, so the destructor's own call then does nothing.
    Unregister();
    CInstOperatorBase::UnlinkAll();
}

void CInstAfterLoad::RelinkAll()
{
    CInstOperatorBase::RelinkAll();
    Register();
}

bool CInstAfterLoad::TriggerOnNewLink(short /*inIndex*/)
{
    return false;
}

void CInstAfterLoad::Fire()
{
    PassOn(NextCallId());
}

void CInstAfterLoad::Register()
{
    // Under a root that is not an engine the component stays unlisted, and Unregister finds
    // nothing to leave.
    auto* synth = dynamic_cast<CSynth*>(GetRoot());
    if (!synth)
        return;
    synth->AddAfterLoadInst(this);
    m_pListedIn = synth;
}

// The engine is remembered rather than found again: during the engine's
// own destruction the way up through the parent modules is already being
// taken down.
void CInstAfterLoad::Unregister()
{
    if (m_pListedIn)
        m_pListedIn->RemoveAfterLoadInst(this);
    m_pListedIn = nullptr;
}

// ===========================================================================
// CInstTriggerThread
// ===========================================================================

void CInstTriggerThread::L2R_TriggerId(int /*stamp*/, short /*index*/)
{
    auto finished = std::make_shared<std::atomic<bool>>(false);
    // The watch is taken here, while the component surely lives; the worker holds only a bare
    // pointer and may run after its deletion.
    auto work = [this, watch = m_liveness.GetWatch(), finished] {
        pf::SetThreadRole(pf::ThreadRole::Worker);
        RunWorker(this, watch);
        *finished = true;
    };
    WorkerList& list = Workers();
    try {
        std::thread thread = StartThread(std::move(work));
        // Locked only once the thread has started, because StartThread takes the same mutex
        // itself.
        std::lock_guard<std::mutex> lock(list.mutex);
        ReapFinishedNoLock(list.workers);
        list.workers.push_back({std::move(thread), finished});
    } catch (const std::exception&) {
        if (!m_bStartFailureShown)
            ReportMessage("A Trigger Thread could not start its thread");
        m_bStartFailureShown = true;
    }
}

bool CInstTriggerThread::TriggerOnNewLink(short /*inIndex*/)
{
    return false;
}

void CInstTriggerThread::SetThreadStarter(ThreadStarter starter)
{
    WorkerList& list = Workers();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.starter = std::move(starter);
}

// The component is touched only once the watch, under the graph mutex,
// says it still lives.
void CInstTriggerThread::RunWorker(CInstTriggerThread* inst, const pf::data::LivenessToken::Watch& watch)
{
    // Held through PassOn as well, so whatever the trigger sets off runs on the worker under the
    // graph mutex.
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    if (*watch)
        inst->PassOn(inst->NextCallId());
}

void pf::data::JoinTriggerThreadWorkers()
{
    // A caller holding the graph mutex would wait for workers that are themselves waiting for it.
    PF_THREAD_CHECK(!pf::GraphMutex().IsHeldByCurrentThread() && "workers joined under the graph mutex");
    WorkerList& list = Workers();
    // Repeats until the list is found empty, because a worker's trigger can reach another Trigger
    // Thread and add a worker during the joins.
    for (;;) {
        std::vector<Worker> workers;
        {
            std::lock_guard<std::mutex> lock(list.mutex);
            // The entries are moved out so that the joins run without the list mutex, which a
            // worker needs when it starts another one.
            workers.swap(list.workers);
        }
        if (workers.empty())
            return;
        for (Worker& worker : workers)
            worker.thread.join();
    }
}

// ===========================================================================
// CInstSleep
// ===========================================================================

void CInstSleep::L2R_TriggerId(int stamp, short index)
{
    if (index != 0)
        return;
    // A delay of -50 becomes 0, which skips the sleep and passes the trigger on at once, without
    // releasing the mutex.
    const int delay = std::max(0, PullInt(1, NextCallId()));
    if (delay > 0) {
        const pf::data::LivenessToken::Watch watch = m_liveness.GetWatch();
        {
            // The inner block ends before the watch is read, so the mutex is held again by then.
            // Until that test no member may be used, since the component may have been deleted
            // meanwhile.
            pf::GraphMutexReleaseScope release;
            Sleep(DWORD(delay));
        }
        if (!*watch)
            return;
    }
    PassOn(stamp);
}

bool CInstSleep::TriggerOnNewLink(short /*inIndex*/)
{
    return false;
}
