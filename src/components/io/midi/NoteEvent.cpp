#include "components/io/midi/NoteEvent.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/mfc/MessageBox.h"
#include "platform/win32/Clock.h"
#include "platform/win32/Locks.h"

namespace {

constexpr int kEventNoteOn = 144;
constexpr int kEventNoteOff = 128;
// How often a worker looks at a clock that is not the steady clock: a
// manual clock moves without telling anyone.
constexpr std::chrono::milliseconds kManualClockPoll{1};
// The longest single wait on the steady clock; a new message wakes the
// worker earlier.
constexpr double kLongestWaitSeconds = 60.0;

std::atomic<size_t> g_workerThreads{0};

} // namespace

// ===========================================================================
// CNoteEventWorker
// ===========================================================================

// The queue and thread of one Note Event. The component and, once it is
// gone, the retired list share it until the thread is joined.
class CNoteEventWorker {
public:
    // Starts the thread; throws std::system_error when it cannot. [any]
    static std::shared_ptr<CNoteEventWorker> Start();

    // Queues the note-on due now and the note-off due after the duration;
    // false, queuing nothing, when `maxPending` notes already wait. [any]
    bool Queue(const CNoteEventParams& note, int maxPending);
    // Drops the liveness token and the queue and wakes the thread, which
    // then ends without sending. (graph lock held) [gui]
    void Retire();
    int PendingNotes();
    // See CInstNoteEvent::WaitUntilIdle; the caller holds no graph mutex.
    bool WaitUntilIdle(std::chrono::milliseconds timeout);
    void Join();
    bool HasEnded() const { return m_ended.load(); }

private:
    struct Message {
        bool noteOn;
        CNoteEventParams note;
    };

    void Run();
    // Waits for the first message to fall due and takes it; false once the
    // token is dropped.
    bool TakeDue(Message& message);
    void WaitForClock(std::unique_lock<std::mutex>& lock);
    static void Deliver(const Message& message); // (graph lock held)

    std::mutex m_mutex;
    std::condition_variable m_wake;        // a message queued, the token dropped
    std::condition_variable m_idleChanged; // for WaitUntilIdle
    // By due time in clock ticks; equal times keep the order queued.
    std::multimap<int64_t, Message> m_queue;
    int m_pendingNotes = 0;
    // The liveness token: written under the graph mutex and m_mutex, read
    // under either.
    std::atomic<bool> m_alive{true};
    bool m_busy = false; // a message taken and not yet delivered
    uint64_t m_idleRounds = 0;
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
};

std::shared_ptr<CNoteEventWorker> CNoteEventWorker::Start()
{
    auto worker = std::make_shared<CNoteEventWorker>();
    worker->m_thread = std::thread(&CNoteEventWorker::Run, worker.get());
    ++g_workerThreads;
    return worker;
}

bool CNoteEventWorker::Queue(const CNoteEventParams& note, int maxPending)
{
    pf::Clock& clock = pf::CurrentClock();
    const int64_t now = clock.Counter();
    const int64_t noteOff = now + int64_t(note.m_durationMs) * clock.Frequency() / 1000;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pendingNotes >= maxPending)
        return false;
    m_queue.emplace(now, Message{true, note});
    m_queue.emplace(noteOff, Message{false, note});
    ++m_pendingNotes;
    m_wake.notify_all();
    return true;
}

void CNoteEventWorker::Retire()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_alive = false;
    m_queue.clear();
    m_pendingNotes = 0;
    m_wake.notify_all();
    m_idleChanged.notify_all();
}

int CNoteEventWorker::PendingNotes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pendingNotes;
}

bool CNoteEventWorker::WaitUntilIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Two rounds: the second began after the first ended, so after this
    // call began, and read the clock as it is now.
    const uint64_t enough = m_idleRounds + 2;
    return m_idleChanged.wait_for(
        lock, timeout, [&] { return !m_alive || (m_queue.empty() && !m_busy) || m_idleRounds >= enough; });
}

void CNoteEventWorker::Join()
{
    if (!m_thread.joinable())
        return;
    m_thread.join();
    --g_workerThreads;
}

void CNoteEventWorker::Run()
{
    pf::SetThreadRole(pf::ThreadRole::Worker);
    Message message{};
    while (TakeDue(message)) {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        if (!m_alive)
            break;
        Deliver(message);
    }
    m_ended = true;
}

bool CNoteEventWorker::TakeDue(Message& message)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_busy = false;
    for (;;) {
        if (!m_alive)
            return false;
        if (!m_queue.empty() && m_queue.begin()->first <= pf::CurrentClock().Counter()) {
            message = m_queue.begin()->second;
            m_queue.erase(m_queue.begin());
            if (!message.noteOn)
                --m_pendingNotes;
            m_busy = true;
            return true;
        }
        ++m_idleRounds;
        m_idleChanged.notify_all();
        WaitForClock(lock);
    }
}

void CNoteEventWorker::WaitForClock(std::unique_lock<std::mutex>& lock)
{
    if (m_queue.empty()) {
        m_wake.wait(lock);
        return;
    }
    pf::Clock& clock = pf::CurrentClock();
    if (!dynamic_cast<pf::SteadyClock*>(&clock)) {
        m_wake.wait_for(lock, kManualClockPoll);
        return;
    }
    const double seconds = double(m_queue.begin()->first - clock.Counter()) / double(clock.Frequency());
    m_wake.wait_for(lock, std::chrono::duration<double>(std::min(seconds, kLongestWaitSeconds)));
}

void CNoteEventWorker::Deliver(const Message& message)
{
    const CNoteEventParams& note = message.note;
    if (message.noteOn)
        note.m_pOutput->SendMidi(note.m_noteOnStamp, kEventNoteOn, note.m_channel, note.m_note, note.m_velocity);
    else
        note.m_pOutput->SendMidi(note.m_noteOffStamp, kEventNoteOff, note.m_channel, note.m_note, 0);
}

// ===========================================================================
// Retired workers
// ===========================================================================

namespace {

struct RetiredWorkers {
    std::mutex mutex;
    std::vector<std::shared_ptr<CNoteEventWorker>> workers;
};

// Never destroyed: a worker retired late in the run may still be listed
// when the program's statics go.
RetiredWorkers& Retired()
{
    static auto* retired = new RetiredWorkers;
    return *retired;
}

// Keeps a worker for JoinRetiredNoteWorkers; joins the listed ones that
// have ended already, which takes no time and no lock.
void RetireWorker(std::shared_ptr<CNoteEventWorker> worker)
{
    RetiredWorkers& retired = Retired();
    std::lock_guard<std::mutex> lock(retired.mutex);
    auto ended = std::partition(retired.workers.begin(), retired.workers.end(),
        [](const std::shared_ptr<CNoteEventWorker>& listed) { return !listed->HasEnded(); });
    for (auto it = ended; it != retired.workers.end(); ++it)
        (*it)->Join();
    retired.workers.erase(ended, retired.workers.end());
    retired.workers.push_back(std::move(worker));
}

} // namespace

namespace pf::io {

void JoinRetiredNoteWorkers()
{
    PF_THREAD_CHECK(!pf::GraphMutex().IsHeldByCurrentThread() && "retired workers joined under the graph mutex");
    std::vector<std::shared_ptr<CNoteEventWorker>> workers;
    {
        RetiredWorkers& retired = Retired();
        std::lock_guard<std::mutex> lock(retired.mutex);
        workers.swap(retired.workers);
    }
    for (const std::shared_ptr<CNoteEventWorker>& worker : workers)
        worker->Join();
}

size_t NoteWorkerThreadCount()
{
    return g_workerThreads.load();
}

} // namespace pf::io

// ===========================================================================
// CInstNoteEvent
// ===========================================================================

CInstNoteEvent::CInstNoteEvent(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{ }

CInstNoteEvent::~CInstNoteEvent()
{
    if (!m_pWorker)
        return;
    m_pWorker->Retire();
    // The worker may be waiting for the graph mutex this thread holds; it
    // ends as soon as it gets it, and is joined later outside the mutex.
    RetireWorker(std::move(m_pWorker));
}

void CInstNoteEvent::OnAfterLoad()
{
    for (int input = 0; input <= 3; ++input)
        ReadInput(input);
}

void CInstNoteEvent::L2R_TriggerId(int /*stamp*/, short index)
{
    if (index >= 0 && index <= 3)
        ReadInput(index);
    else if (index == 4)
        Send();
}

void CInstNoteEvent::ReadInput(int input)
{
    CInConnector* connector = GetInput(input);
    const bool linked = connector && connector->GetLinkCount() > 0;
    const int value = linked ? connector->GetInt(NextCallId()) : 0;
    switch (input) {
    case 0:
        m_channel = linked ? value : 1;
        break;
    case 1:
        m_note = value;
        break;
    case 2:
        m_velocity = value;
        break;
    default:
        m_durationMs = value;
        break;
    }
}

void CInstNoteEvent::Send()
{
    COutConnector* output = GetOutput(0);
    if (!output)
        return;
    if (!m_pWorker) {
        try {
            m_pWorker = CNoteEventWorker::Start();
        } catch (const std::system_error&) {
            if (!m_reportedThread)
                ReportMessage("A Note Event could not start its thread");
            m_reportedThread = true;
            return;
        }
    }
    const int noteOnStamp = NextCallId();
    const int noteOffStamp = NextCallId();
    const CNoteEventParams note{
        m_channel, m_note, m_velocity, std::max(m_durationMs, 0), output, noteOnStamp, noteOffStamp};
    if (m_pWorker->Queue(note, kMaxPendingNotes) || m_reportedFull)
        return;
    m_reportedFull = true;
    // Told once the moment has passed, like the program's other later
    // notices, and titled as they are.
    pf::MessageService::Instance().ShowLater("A Note Event has too many notes waiting: the new one is not played");
}

int CInstNoteEvent::GetPendingNotes() const
{
    return m_pWorker ? m_pWorker->PendingNotes() : 0;
}

bool CInstNoteEvent::WaitUntilIdle(std::chrono::milliseconds timeout)
{
    const std::shared_ptr<CNoteEventWorker> worker = m_pWorker;
    if (!worker)
        return true;
    pf::GraphMutexReleaseScope release;
    return worker->WaitUntilIdle(timeout);
}

CString CInstNoteEvent::GetTypeName()
{
    return "Note Event";
}

CString CInstNoteEvent::GetHelpText()
{
    return "Generates a full note with NoteOn and NoteOff Midi events";
}
