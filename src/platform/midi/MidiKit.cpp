/*
 * Tracks which device object holds which MIDI device open and carries short messages between those
 * objects and the installed back end. Device objects forward their calls to one CMIDIKit and pass
 * `this` as the owner key, which the kit compares with its route for that device. Input goes from
 * a ready descriptor through CInputThread::Run and the back end's ReadInput to CMIDIKit::Deliver,
 * which calls the receiver outside the kit lock. Output is checked, normalized and handed to the
 * back end under that lock. A back end has to be installed before a device can be prepared or
 * opened, and input flows only after Open and then StartRecording.
 */
#include "platform/midi/MidiKit.h"

#include <cassert>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "platform/midi/MidiBackEnd_p.h"
#include "platform/win32/Locks.h"

namespace midi {

const char* DirectionName(Direction direction)
{
    return direction == Direction::In ? "input" : "output";
}

// Turns a direction into the exception type callers catch, so code shared by input and output
// needs no type of its own. Neither branch returns.
void ThrowMIDIError(Direction direction, const CString& text)
{
    if (direction == Direction::In)
        throw CMIDIInException(text);
    throw CMIDIOutException(text);
}

void ThrowNoDevice(Direction direction, UINT device)
{
    CString text;
    text.Format("There is no MIDI %s device %u.", DirectionName(direction), device);
    ThrowMIDIError(direction, text);
}

// Gives the length in bytes including the status byte, or 0 when the byte cannot start a short
// message; Send relies on that 0 to reject the word.
int ShortMessageLength(BYTE status)
{
    if (status < 0x80)
        return 0; // a data byte
    // Masking with E0 merges the two neighbouring kinds C0-CF and D0-DF: D2 & E0 is C0, so the
    // length is 2, while 93 & E0 is 80, so it is 3.
    if (status < 0xF0)
        return (status & 0xE0) == 0xC0 ? 2 : 3; // program change, channel pressure: one data byte
    switch (status) {
    case 0xF0: // system exclusive and its end are long messages
    case 0xF7:
        return 0;
    case 0xF1: // time code quarter frame
    case 0xF3: // song select
        return 2;
    case 0xF2: // song position
        return 3;
    default: // tune request, real-time messages, the undefined F4 and F5
        return 1;
    }
}

namespace {

// The word that goes out for a packed short message: the bytes beyond the
// message's length cleared and each data byte's top bit cleared, since a set
// top bit would start a new message on the wire.
DWORD NormalizedShortMessage(DWORD message, int length)
{
    // Worked example: 007F85C5 with length 2 keeps C5, masks 85 down to 05 and never reaches the
    // third byte, giving 000005C5. With length 1 the loop does not run and only the status
    // remains.
    DWORD normalized = message & 0xFF;
    for (int i = 1; i < length; ++i)
        normalized |= (message & (0x7Fu << (8 * i)));
    return normalized;
}

// ---------------------------------------------------------------------------
// CInputThread: polls the back end's input descriptors and a wake pipe; the
// pipe ends it.
class CInputThread {
public:
    CInputThread() = default;
    CInputThread(const CInputThread&) = delete;
    CInputThread& operator=(const CInputThread&) = delete;
    // Destroying a joinable std::thread terminates the program, so Stop has to come first. An
    // object whose Start failed holds no thread and passes the check.
    ~CInputThread() { assert(!m_thread.joinable() && "the input thread was not stopped"); }

    // Starts polling; false when the pipe or the thread cannot be made.
    // [gui] (kit lock held)
    bool Start(CMIDIBackEnd& backEnd, CMIDIDelivery& delivery);
    // Wakes the thread and waits until it ends; it first finishes the
    // delivery in progress. [gui]
    void Stop();

private:
    static void Run(std::vector<pollfd> descriptors, CMIDIBackEnd* backEnd, CMIDIDelivery* delivery);
    void ClosePipe();

    // Read end, then write end; both are -1 while no pipe exists.
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};

bool CInputThread::Start(CMIDIBackEnd& backEnd, CMIDIDelivery& delivery)
{
    // Close-on-exec keeps the pipe out of child programs, and non-blocking keeps either end from
    // ever stalling a thread.
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    // Taken once, at the start: the thread polls this fixed set until it ends, so descriptors a
    // back end gained later would not be noticed.
    std::vector<pollfd> descriptors = backEnd.GetInputDescriptors();
    descriptors.push_back(pollfd{m_wake[0], POLLIN, 0}); // last: Run tells it apart by place
    try {
        // The descriptors move into the thread, but the back end and the delivery go as plain
        // pointers. Both must outlive the thread, which is why ShutDown stops it before it drops
        // the back end.
        m_thread = std::thread(&CInputThread::Run, std::move(descriptors), &backEnd, &delivery);
    } catch (const std::system_error&) {
        ClosePipe();
        return false;
    }
    return true;
}

void CInputThread::Stop()
{
    const char wake = 0;
    // A signal can interrupt the write before the byte is in the pipe; giving up then would leave
    // the join below waiting on a thread that was never woken.
    while (write(m_wake[1], &wake, 1) < 0 && errno == EINTR) {
    }
    // Join before closing: the thread still polls the read end until it returns, and a closed
    // descriptor number could be reused for something else.
    m_thread.join();
    ClosePipe();
}

void CInputThread::ClosePipe()
{
    close(m_wake[0]);
    close(m_wake[1]);
    m_wake[0] = m_wake[1] = -1;
}

// Body of the input thread. It sleeps in poll without a timeout, and asks the back end to read
// once per wake-up however many descriptors are ready.
void CInputThread::Run(std::vector<pollfd> descriptors, CMIDIBackEnd* backEnd, CMIDIDelivery* delivery)
{
    pf::SetThreadRole(pf::ThreadRole::Midi);
    // Start appended the wake pipe, so there is at least one entry; its index equals the number of
    // input descriptors.
    const size_t inputs = descriptors.size() - 1;
    for (;;) {
        if (poll(descriptors.data(), descriptors.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake pipe is looked at before the inputs, so a stop request wins over input that
        // became ready at the same time; that input stays unread.
        if (descriptors[inputs].revents != 0)
            return;
        bool ready = false;
        for (size_t i = 0; i < inputs; ++i) {
            // Collected before the error check below, so a descriptor that reports both data and a
            // hang-up still gets one last read.
            ready = ready || (descriptors[i].revents & POLLIN) != 0;
            // A descriptor in error stays ready for ever: poll skips it from
            // now on (negative descriptors are ignored).
            if (descriptors[i].revents & (POLLERR | POLLHUP | POLLNVAL))
                descriptors[i].fd = -1;
        }
        if (ready)
            backEnd->ReadInput(*delivery);
    }
}

// ---------------------------------------------------------------------------
// CMIDIKit: the program-wide bookkeeping of the open devices.

// Who has a device open and, for input, where its messages go.
struct CRoute {
    // Used only as an identity to compare, never dereferenced.
    const void* owner = nullptr; // the device object; null while closed
    std::shared_ptr<CMIDIReceiver> receiver;
    bool recording = false;
    // Zero point of the time stamps, set by each StartRecording. The clock is steady, so changes
    // of the system time do not shift them.
    std::chrono::steady_clock::time_point start;
};

class CMIDIKit final : public CMIDIDelivery {
public:
    CMIDIKit() = default;
    // The kit is a function-local static, so this runs at program exit and joins a thread that is
    // still running.
    ~CMIDIKit() { ShutDown(); }

    void Install(std::unique_ptr<CMIDIBackEnd> backEnd);
    void ShutDown();
    bool StartInputThread();

    UINT GetCount(Direction direction);
    CMIDIDevCaps GetCaps(Direction direction, UINT device);
    void Prepare(Direction direction, UINT device);
    void Open(Direction direction, const void* owner, UINT device, std::shared_ptr<CMIDIReceiver> receiver);
    void Close(Direction direction, const void* owner, UINT device);
    bool IsOpen(Direction direction, const void* owner, UINT device);
    void StartRecording(const void* owner, UINT device);
    void StopRecording(const void* owner, UINT device);
    bool IsRecording(const void* owner, UINT device);
    void SetReceiver(const void* owner, UINT device, std::shared_ptr<CMIDIReceiver> receiver);
    void Send(const void* owner, UINT device, DWORD message);

    void Deliver(UINT device, DWORD message) override;

private:
    void CheckDeviceNoLock(Direction direction, UINT device) const;
    bool StartInputThreadNoLock();
    // The route of the device when the object has it open, else null.
    CRoute* OwnedRouteNoLock(Direction direction, const void* owner, UINT device);

    // Not recursive: methods ending in NoLock expect the caller to hold it, and public methods
    // must not call each other while they do. Back end calls are made with it held, so a back
    // end's own lock comes after it.
    std::mutex m_lock; // everything below; never held while a receiver runs
    std::unique_ptr<CMIDIBackEnd> m_backEnd;
    // Grown by Open on demand, so a vector may be shorter than the device list; an index beyond
    // its end counts as closed.
    std::vector<CRoute> m_routes[2]; // by direction, then device index
    std::unique_ptr<CInputThread> m_thread;
};

CMIDIKit& Kit()
{
    static CMIDIKit kit;
    return kit;
}

void CMIDIKit::Install(std::unique_ptr<CMIDIBackEnd> backEnd)
{
    // Before the lock below, because ShutDown takes the same lock and must release it to let the
    // input thread finish.
    ShutDown();
    std::lock_guard<std::mutex> lock(m_lock);
    m_backEnd = std::move(backEnd);
}

// Moves the whole state into locals under the lock and tears it down outside it. From the moment
// the lock is released, other calls find no back end and no routes, so a delivery still running in
// the old thread is dropped at its next message.
void CMIDIKit::ShutDown()
{
    std::unique_ptr<CInputThread> thread;
    std::unique_ptr<CMIDIBackEnd> backEnd;
    std::vector<CRoute> routes[2];
    {
        std::lock_guard<std::mutex> lock(m_lock);
        thread = std::move(m_thread);
        backEnd = std::move(m_backEnd);
        routes[0].swap(m_routes[0]);
        routes[1].swap(m_routes[1]);
    }
    // The thread may be in a delivery that needs the kit lock for its next
    // message, and it reads through the back end until it ends.
    if (thread)
        thread->Stop();
    // The back end's connections end with it; the receivers are released
    // after it, outside the lock like every receiver.
    backEnd.reset();
}

bool CMIDIKit::StartInputThread()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return StartInputThreadNoLock();
}

// Can be called repeatedly: an existing thread counts as success. False means that there is no
// back end or that the thread could not be made.
bool CMIDIKit::StartInputThreadNoLock()
{
    if (m_thread)
        return true;
    if (!m_backEnd)
        return false;
    auto thread = std::make_unique<CInputThread>();
    // m_thread is set only after a successful start, so a failure leaves the kit without a thread
    // and a later call tries again.
    if (!thread->Start(*m_backEnd, *this))
        return false;
    m_thread = std::move(thread);
    return true;
}

// Index check before a back end call; without a back end every index is refused. The exception
// leaves through the caller's lock guard, which releases the lock.
void CMIDIKit::CheckDeviceNoLock(Direction direction, UINT device) const
{
    if (!m_backEnd || device >= m_backEnd->GetCount(direction))
        ThrowNoDevice(direction, device);
}

// Decides whether a device object still counts as having its device open. An object left over from
// before a shutdown finds no route or another owner's, so its later Close or Send does nothing.
// The pointer is valid only while the lock is held, since Open may resize the vector.
CRoute* CMIDIKit::OwnedRouteNoLock(Direction direction, const void* owner, UINT device)
{
    std::vector<CRoute>& routes = m_routes[int(direction)];
    if (device >= routes.size() || routes[device].owner != owner)
        return nullptr;
    return &routes[device];
}

UINT CMIDIKit::GetCount(Direction direction)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_backEnd ? m_backEnd->GetCount(direction) : 0;
}

CMIDIDevCaps CMIDIKit::GetCaps(Direction direction, UINT device)
{
    std::lock_guard<std::mutex> lock(m_lock);
    CheckDeviceNoLock(direction, device);
    return CMIDIDevCaps{m_backEnd->GetName(direction, device)};
}

void CMIDIKit::Prepare(Direction direction, UINT device)
{
    std::lock_guard<std::mutex> lock(m_lock);
    CheckDeviceNoLock(direction, device);
    m_backEnd->Prepare(direction, device);
}

// The route gets its owner only after the back end and, for input, the thread are ready. If a step
// throws, the entry stays closed and the same object can try again.
void CMIDIKit::Open(Direction direction, const void* owner, UINT device,
                    std::shared_ptr<CMIDIReceiver> receiver)
{
    std::lock_guard<std::mutex> lock(m_lock);
    CheckDeviceNoLock(direction, device);
    std::vector<CRoute>& routes = m_routes[int(direction)];
    if (device >= routes.size())
        routes.resize(device + 1);
    CRoute& route = routes[device];
    // A repeated Open changes nothing: the receiver passed in is dropped, and a running recording
    // and its start time stay as they are.
    if (route.owner == owner)
        return;
    if (route.owner) {
        CString text;
        text.Format("MIDI %s device %u is already open.", DirectionName(direction), device);
        ThrowMIDIError(direction, text);
    }
    m_backEnd->Open(direction, device);
    // The first input device opened starts the thread; later ones share it. On failure the back
    // end's open is undone before throwing.
    if (direction == Direction::In && !StartInputThreadNoLock()) {
        m_backEnd->Close(direction, device);
        CString text;
        text.Format("MIDI input device %u cannot be opened: the input thread cannot start.", device);
        ThrowMIDIError(direction, text);
    }
    route.owner = owner;
    route.receiver = std::move(receiver);
}

void CMIDIKit::Close(Direction direction, const void* owner, UINT device)
{
    std::shared_ptr<CMIDIReceiver> released;
    std::lock_guard<std::mutex> lock(m_lock);
    CRoute* route = OwnedRouteNoLock(direction, owner, device);
    if (!route)
        return;
    m_backEnd->Close(direction, device);
    // Taken out before the route is reset, as the reset would otherwise release the receiver under
    // the lock. The reset also clears the recording flag, so a reopened device delivers nothing
    // until StartRecording.
    released = std::move(route->receiver);
    *route = CRoute{};
    // `released` outlives the lock (declared before it): a receiver may do
    // anything when the last reference goes.
}

bool CMIDIKit::IsOpen(Direction direction, const void* owner, UINT device)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return OwnedRouteNoLock(direction, owner, device) != nullptr;
}

void CMIDIKit::StartRecording(const void* owner, UINT device)
{
    std::lock_guard<std::mutex> lock(m_lock);
    CRoute* route = OwnedRouteNoLock(Direction::In, owner, device);
    if (!route) {
        CString text;
        text.Format("MIDI input device %u is not open.", device);
        ThrowMIDIError(Direction::In, text);
    }
    route->recording = true;
    // Calling this while already recording restarts the time stamps from zero.
    route->start = std::chrono::steady_clock::now();
}

void CMIDIKit::StopRecording(const void* owner, UINT device)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (CRoute* route = OwnedRouteNoLock(Direction::In, owner, device))
        route->recording = false;
}

bool CMIDIKit::IsRecording(const void* owner, UINT device)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const CRoute* route = OwnedRouteNoLock(Direction::In, owner, device);
    return route && route->recording;
}

void CMIDIKit::SetReceiver(const void* owner, UINT device, std::shared_ptr<CMIDIReceiver> receiver)
{
    std::shared_ptr<CMIDIReceiver> previous; // released after the lock
    std::lock_guard<std::mutex> lock(m_lock);
    // When the object does not have the device open, nothing is swapped here; the device object
    // keeps the receiver itself and passes it to its next Open.
    if (CRoute* route = OwnedRouteNoLock(Direction::In, owner, device))
        previous = std::exchange(route->receiver, std::move(receiver));
}

void CMIDIKit::Send(const void* owner, UINT device, DWORD message)
{
    const int length = ShortMessageLength(BYTE(message));
    std::lock_guard<std::mutex> lock(m_lock);
    // Ownership is tested before the length, so a closed device ignores even a malformed word
    // instead of throwing.
    if (!OwnedRouteNoLock(Direction::Out, owner, device))
        return;
    if (length == 0) {
        CString text;
        text.Format("MIDI output device %u: %08X is not a short message.", device, message);
        ThrowMIDIError(Direction::Out, text);
    }
    // Sent under the kit lock, so messages from several threads go out one at a time and the
    // device cannot be closed halfway.
    m_backEnd->Send(device, NormalizedShortMessage(message, length));
}

// Called by the back end on the input thread for each message. The lock covers just the lookup and
// the copy of the receiver; messages for unknown, closed or non-recording devices are dropped
// silently.
void CMIDIKit::Deliver(UINT device, DWORD message)
{
    std::shared_ptr<CMIDIReceiver> receiver;
    DWORD timeStamp = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const std::vector<CRoute>& routes = m_routes[int(Direction::In)];
        if (device >= routes.size() || !routes[device].recording || !routes[device].receiver)
            return;
        receiver = routes[device].receiver;
        const auto elapsed = std::chrono::steady_clock::now() - routes[device].start;
        // Milliseconds cut to 32 bits: the stamp wraps to 0 after 4294967296 ms, about 49.7 days
        // of recording.
        timeStamp = DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    }
    // The local reference keeps the receiver alive even if the device is closed during the call.
    // It may then be the last one, in which case the receiver is destroyed on the input thread.
    receiver->ReceiveMsg(message, timeStamp);
}

} // namespace

void InstallBackEnd(std::unique_ptr<CMIDIBackEnd> backEnd)
{
    // Installing first shuts down the running kit, which joins its input thread. If a receiver
    // there waited for the graph mutex held here, neither thread could go on.
    PF_THREAD_CHECK(!pf::GraphMutex().IsHeldByCurrentThread() && "the MIDI kit is replaced with the graph mutex held");
    Kit().Install(std::move(backEnd));
}

bool StartInputThread()
{
    return Kit().StartInputThread();
}

void StartSequencerKit(const char* sequencerDevice)
{
    InstallBackEnd(OpenSequencer(sequencerDevice));
}

void ShutDownKit()
{
    PF_THREAD_CHECK(!pf::GraphMutex().IsHeldByCurrentThread() && "the MIDI kit is shut down with the graph mutex held");
    Kit().ShutDown();
}

// ---------------------------------------------------------------------------
// CMIDIInDevice

CMIDIInDevice::CMIDIInDevice(UINT deviceId, std::shared_ptr<CMIDIReceiver> receiver)
    : m_deviceId(deviceId), m_receiver(std::move(receiver))
{
    // If this throws, the object never exists and its destructor does not run; nothing was opened,
    // so nothing needs closing.
    Kit().Prepare(Direction::In, m_deviceId);
}

CMIDIInDevice::~CMIDIInDevice()
{
    Close();
}

void CMIDIInDevice::Open()
{
    // The receiver is copied, not moved: the object keeps its reference so that it can be closed
    // and opened again.
    Kit().Open(Direction::In, this, m_deviceId, m_receiver);
}

void CMIDIInDevice::Close()
{
    Kit().Close(Direction::In, this, m_deviceId);
}

void CMIDIInDevice::StartRecording()
{
    Kit().StartRecording(this, m_deviceId);
}

void CMIDIInDevice::StopRecording()
{
    Kit().StopRecording(this, m_deviceId);
}

bool CMIDIInDevice::IsOpen() const
{
    return Kit().IsOpen(Direction::In, this, m_deviceId);
}

bool CMIDIInDevice::IsRecording() const
{
    return Kit().IsRecording(this, m_deviceId);
}

void CMIDIInDevice::SetReceiver(std::shared_ptr<CMIDIReceiver> receiver)
{
    // Stored first, so the new receiver is used by a later Open even when the device is closed
    // now.
    m_receiver = receiver;
    Kit().SetReceiver(this, m_deviceId, std::move(receiver));
}

UINT CMIDIInDevice::GetNumDevs()
{
    return Kit().GetCount(Direction::In);
}

CMIDIDevCaps CMIDIInDevice::GetDevCaps(UINT deviceId)
{
    return Kit().GetCaps(Direction::In, deviceId);
}

// ---------------------------------------------------------------------------
// CMIDIOutDevice

CMIDIOutDevice::CMIDIOutDevice(UINT deviceId) : m_deviceId(deviceId)
{
    Kit().Prepare(Direction::Out, m_deviceId);
}

CMIDIOutDevice::~CMIDIOutDevice()
{
    Close();
}

void CMIDIOutDevice::Open()
{
    // Output has no receiver; the route records only the owner.
    Kit().Open(Direction::Out, this, m_deviceId, nullptr);
}

void CMIDIOutDevice::Close()
{
    Kit().Close(Direction::Out, this, m_deviceId);
}

bool CMIDIOutDevice::IsOpen() const
{
    return Kit().IsOpen(Direction::Out, this, m_deviceId);
}

void CMIDIOutDevice::SendShortMessage(DWORD message)
{
    Kit().Send(this, m_deviceId, message);
}

UINT CMIDIOutDevice::GetNumDevs()
{
    return Kit().GetCount(Direction::Out);
}

CMIDIDevCaps CMIDIOutDevice::GetDevCaps(UINT deviceId)
{
    return Kit().GetCaps(Direction::Out, deviceId);
}

} // namespace midi
