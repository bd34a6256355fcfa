/*
 * Implements a back end that stands in for real MIDI devices inside the process. Inject queues a
 * message and signals a pipe; the kit's input thread sees the pipe readable and calls ReadInput,
 * which empties both and passes the messages to the kit. Output messages are appended to the
 * device's record, which GetSent copies. The back end and the handles share one CLoopbackState,
 * whose counters of injected and settled messages let WaitUntilDelivered know when to return. The
 * loopback lock is taken after the kit lock and is not held while calling into the kit.
 */
#include "platform/midi/MidiLoopback.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "platform/midi/MidiBackEnd_p.h"
#include "platform/midi/MidiKit.h"

namespace midi {

namespace {

struct CLoopbackDevice {
    CString name;
    CMIDILoopback::Failure failure;
    std::vector<DWORD> sent; // output devices
};

struct CInjected {
    UINT device;
    DWORD message;
};

// The texts of the failures, by Failure.
struct CFailureText {
    CMIDILoopback::Failure failure;
    const char* format; // direction, device index, device name
};
// Has a row for every failure but None, which needs no text because no caller asks for it. The
// formats take their arguments in the order FailIfNoLock passes them.
constexpr CFailureText kFailureTexts[] = {
    {CMIDILoopback::Failure::Caps, "MIDI %s device %u (%s) does not tell its capabilities."},
    {CMIDILoopback::Failure::Construction, "MIDI %s device %u (%s) cannot be set up."},
    {CMIDILoopback::Failure::Open, "MIDI %s device %u (%s) refuses to open."},
    {CMIDILoopback::Failure::Send, "MIDI %s device %u (%s) refuses the message."},
};

} // namespace

// What a loopback and its handles share: the devices, the queue of injected
// messages with the pipe that tells the input thread about them, and the
// record of what was delivered.
class CLoopbackState {
public:
    CLoopbackState();
    ~CLoopbackState();

    // The kit calls the back end with its own lock held, so code holding this one must not call
    // the kit, or two threads could each wait for the other's lock.
    std::mutex m_lock; // everything below; taken after the kit lock
    std::condition_variable m_settled;
    std::vector<CLoopbackDevice> m_devices[2]; // by direction
    std::deque<CInjected> m_queue;
    // Counts every message accepted since the loopback was made and never goes down;
    // m_settledCount follows it and equals it when nothing is outstanding.
    unsigned long long m_injected = 0;
    unsigned long long m_settledCount = 0; // delivered or dropped
    bool m_installed = true;               // until the kit drops its back end
    int m_signal[2] = {-1, -1};            // readable while the queue has messages
};

CLoopbackState::CLoopbackState()
{
    // Non-blocking matters for ReadInput, whose drain loop ends when the empty pipe makes read
    // fail instead of wait.
    if (pipe2(m_signal, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "the MIDI loopback's pipe");
}

CLoopbackState::~CLoopbackState()
{
    // Runs when the last of the back end and the handles is gone, so the descriptor polled by the
    // input thread stays open as long as the back end exists.
    close(m_signal[0]);
    close(m_signal[1]);
}

namespace {

// ---------------------------------------------------------------------------
// CLoopbackBackEnd
class CLoopbackBackEnd final : public CMIDIBackEnd {
public:
    explicit CLoopbackBackEnd(std::shared_ptr<CLoopbackState> state) : m_state(std::move(state)) {}
    ~CLoopbackBackEnd() override;

    UINT GetCount(Direction direction) const override;
    CString GetName(Direction direction, UINT device) const override;
    void Prepare(Direction direction, UINT device) override;
    void Open(Direction direction, UINT device) override;
    void Close(Direction, UINT) override {}
    void Send(UINT device, DWORD message) override;
    std::vector<pollfd> GetInputDescriptors() override;
    void ReadInput(CMIDIDelivery& delivery) override;

private:
    // Throws the device's failure when it is `failure`. (loopback lock held)
    void FailIfNoLock(CMIDILoopback::Failure failure, Direction direction, UINT device) const;

    std::shared_ptr<CLoopbackState> m_state;
};

// The kit stops its input thread before destroying the back end, so no batch is in progress here.
// Messages still queued are counted as dropped: with 5 injected and 3 settled the count jumps to
// 5, which releases a waiting WaitUntilDelivered.
CLoopbackBackEnd::~CLoopbackBackEnd()
{
    std::lock_guard<std::mutex> lock(m_state->m_lock);
    m_state->m_installed = false;
    m_state->m_queue.clear();
    m_state->m_settledCount = m_state->m_injected;
    m_state->m_settled.notify_all();
}

void CLoopbackBackEnd::FailIfNoLock(CMIDILoopback::Failure failure, Direction direction, UINT device) const
{
    // The index is not checked here: the kit compares it with GetCount before a device is
    // prepared, opened or named, and devices are only ever appended, so an index once valid stays
    // valid.
    const CLoopbackDevice& entry = m_state->m_devices[int(direction)][device];
    // A device has one failure, set when it is added. One marked Open can still be named and
    // prepared and throws only when it is opened.
    if (entry.failure != failure)
        return;
    for (const CFailureText& row : kFailureTexts) {
        if (row.failure == failure) {
            CString text;
            text.Format(row.format, DirectionName(direction), device, entry.name.GetString());
            ThrowMIDIError(direction, text);
        }
    }
}

UINT CLoopbackBackEnd::GetCount(Direction direction) const
{
    std::lock_guard<std::mutex> lock(m_state->m_lock);
    return UINT(m_state->m_devices[int(direction)].size());
}

CString CLoopbackBackEnd::GetName(Direction direction, UINT device) const
{
    std::lock_guard<std::mutex> lock(m_state->m_lock);
    FailIfNoLock(CMIDILoopback::Failure::Caps, direction, device);
    return m_state->m_devices[int(direction)][device].name;
}

void CLoopbackBackEnd::Prepare(Direction direction, UINT device)
{
    std::lock_guard<std::mutex> lock(m_state->m_lock);
    FailIfNoLock(CMIDILoopback::Failure::Construction, direction, device);
}

void CLoopbackBackEnd::Open(Direction direction, UINT device)
{
    std::lock_guard<std::mutex> lock(m_state->m_lock);
    FailIfNoLock(CMIDILoopback::Failure::Open, direction, device);
}

void CLoopbackBackEnd::Send(UINT device, DWORD message)
{
    std::lock_guard<std::mutex> lock(m_state->m_lock);
    // Checked first, so a refused message does not show up in the record.
    FailIfNoLock(CMIDILoopback::Failure::Send, Direction::Out, device);
    m_state->m_devices[int(Direction::Out)][device].sent.push_back(message);
}

std::vector<pollfd> CLoopbackBackEnd::GetInputDescriptors()
{
    // One pipe serves all input devices; the queue entries carry the device index.
    return {pollfd{m_state->m_signal[0], POLLIN, 0}};
}

// Takes the queue as one batch, delivers it without the loopback lock and then settles it as a
// whole. A receiver may therefore inject further messages; they go into the new queue and signal
// the pipe again for the next round.
void CLoopbackBackEnd::ReadInput(CMIDIDelivery& delivery)
{
    std::deque<CInjected> batch;
    {
        std::lock_guard<std::mutex> lock(m_state->m_lock);
        // Emptying the pipe and the queue together keeps the pipe readable
        // exactly while the queue has messages (Inject signals under the
        // same lock).
        char drain[64];
        while (read(m_state->m_signal[0], drain, sizeof drain) > 0) {
        }
        batch.swap(m_state->m_queue);
    }
    for (const CInjected& injected : batch)
        delivery.Deliver(injected.device, injected.message);
    std::lock_guard<std::mutex> lock(m_state->m_lock);
    // Added only after the last Deliver has returned. Dropped messages count as well, since
    // Deliver returns for them in the same way.
    m_state->m_settledCount += batch.size();
    m_state->m_settled.notify_all();
}

} // namespace

// ---------------------------------------------------------------------------
// CMIDILoopback

UINT CMIDILoopback::AddInDevice(const CString& name, Failure failure)
{
    std::lock_guard<std::mutex> lock(m_state->m_lock);
    m_state->m_devices[int(Direction::In)].push_back(CLoopbackDevice{name, failure, {}});
    // The index is read under the same lock as the append, so two threads adding devices cannot
    // get the same one.
    return UINT(m_state->m_devices[int(Direction::In)].size() - 1);
}

UINT CMIDILoopback::AddOutDevice(const CString& name, Failure failure)
{
    std::lock_guard<std::mutex> lock(m_state->m_lock);
    m_state->m_devices[int(Direction::Out)].push_back(CLoopbackDevice{name, failure, {}});
    return UINT(m_state->m_devices[int(Direction::Out)].size() - 1);
}

void CMIDILoopback::Inject(UINT device, DWORD message)
{
    {
        std::lock_guard<std::mutex> lock(m_state->m_lock);
        // A handle whose back end is gone stops here, so it neither queues anything nor starts the
        // input thread of the kit that followed.
        if (!m_state->m_installed)
            return;
        // One byte is enough for a non-empty queue. Three messages injected before the thread runs
        // leave a single byte in the pipe, and ReadInput still takes all three, so the pipe cannot
        // fill up.
        if (m_state->m_queue.empty()) {
            const char signal = 1;
            while (write(m_state->m_signal[1], &signal, 1) < 0 && errno == EINTR) {
            }
        }
        // The device index is stored unchecked; one that no device object is recording on is
        // dropped at delivery.
        m_state->m_queue.push_back(CInjected{device, message});
        ++m_state->m_injected;
    }
    // Messages wait in the queue until the input thread runs; it normally
    // starts with the first input device opened.
    StartInputThread();
}

void CMIDILoopback::WaitUntilDelivered()
{
    std::unique_lock<std::mutex> lock(m_state->m_lock);
    // Fixed before waiting, so messages injected later do not prolong the wait. With 5 injected
    // and 3 settled it returns at 5, even if the injected count has reached 7 by then; delivery in
    // queue order makes the count sufficient.
    const unsigned long long target = m_state->m_injected;
    m_state->m_settled.wait(lock, [&] { return m_state->m_settledCount >= target; });
}

std::vector<DWORD> CMIDILoopback::GetSent(UINT device) const
{
    std::lock_guard<std::mutex> lock(m_state->m_lock);
    const std::vector<CLoopbackDevice>& devices = m_state->m_devices[int(Direction::Out)];
    // An unknown index gives an empty list rather than an error. The result is a copy, so it does
    // not change while more is sent.
    return device < devices.size() ? devices[device].sent : std::vector<DWORD>{};
}

CMIDILoopback InstallLoopbackKit()
{
    // Made before the running kit is touched: if the pipe cannot be created, the exception leaves
    // the previous back end in place.
    auto state = std::make_shared<CLoopbackState>();
    InstallBackEnd(std::make_unique<CLoopbackBackEnd>(state));
    return CMIDILoopback(state);
}

} // namespace midi
