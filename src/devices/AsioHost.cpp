/*
 * Runs one audio driver for the engine: it opens the driver, gives it double buffers, and passes
 * each half through float buffers to an engine callback and back. Opening fills m_record, creates
 * the buffers and then opens the process gate; closing shuts the gate before anything a switch
 * uses is released. A switch comes in through a static callback, finds the host through s_host,
 * and is processed on the calling thread or handed to the worker through m_pendingHalf and the
 * event. Control calls meet the audio side through the gate and atomics such as m_running and
 * m_samplePosition, so the order of their steps matters.
 */
#include "devices/AsioHost.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <semaphore.h>

#include "engine/AudioRender.h"
#include "engine/Synth.h"
#include "platform/audio/AsioDriverList.h"
#include "platform/audio/AsioSamples.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "platform/win32/ThreadName.h"

namespace {

// Bits 0 to 30 of a mask select channels; bit 31 never does.
constexpr int32_t kMaxChannelsUsed = CAsioHost::kMaxChannels - 1;

constexpr int32_t kAsioEngineVersionAnswer = 2;

// Keeps a driver's answer inside the fixed arrays of DriverRecord: -1 becomes 0 and 40 becomes 32.
// The query methods report the clamped count too.
int32_t ClampChannels(int32_t count)
{
    return std::clamp(count, int32_t(0), int32_t(CAsioHost::kMaxChannels));
}

// A driver's 32-character name field, always ended. [rt]
void CopyChannelName(char* target, const char (&name)[32])
{
    // The precision of 31 stops the read inside the field even when the driver filled all 32 bytes
    // without a terminator; at most 31 characters and the ending zero are written.
    std::snprintf(target, sizeof(name), "%.*s", int(sizeof(name) - 1), name);
}

} // namespace

// ===========================================================================
// The buffer-switch event
// ===========================================================================

// Wakes the worker for the half a switch recorded. Signals that meet a set
// event merge into one, as with an auto-reset event; signalling neither
// locks nor allocates, so the driver's thread can do it.
class CAsioHost::SwitchEvent {
public:
    SwitchEvent() { sem_init(&m_semaphore, 0, 0); }
    ~SwitchEvent() { sem_destroy(&m_semaphore); }
    SwitchEvent(const SwitchEvent&) = delete;
    SwitchEvent& operator=(const SwitchEvent&) = delete;

    // [rt]
    void Signal()
    {
        // Only the call that turns m_set from false to true posts, so the semaphore's count stays
        // at 0 or 1 however many switches arrive before the worker wakes.
        if (!m_set.exchange(true))
            sem_post(&m_semaphore);
    }

    // Waits without time-out and resets the event; a signal that arrives
    // from here on wakes the next wait. [any]
    void Wait()
    {
        while (sem_wait(&m_semaphore) != 0 && errno == EINTR) {
        }
        // A signal that falls between the return of sem_wait and this store posts nothing, but its
        // half is not lost: the sender stored m_pendingHalf before signalling, and the worker
        // reads it after this store. Reading the half before the reset would break that.
        m_set.store(false);
    }

private:
    sem_t m_semaphore;
    std::atomic<bool> m_set{false};
};

// ===========================================================================
// Construction
// ===========================================================================

std::atomic<CAsioHost*> CAsioHost::s_host{nullptr};

// Registers the host in s_host, through which the static callbacks find it. The exchange succeeds
// only while no host is registered, so a second one would not displace the first even where assert
// is compiled out.
CAsioHost::CAsioHost(std::unique_ptr<CAsioDriverList> drivers, const AudioEngineEntries& engine)
    : m_drivers(std::move(drivers)), m_engine(engine)
{
    CAsioHost* none = nullptr;
    const bool alone = s_host.compare_exchange_strong(none, this);
    assert(alone && "one ASIO host at a time: the driver's callbacks reach the host alive");
    (void)alone;
}

// The worker has to be joined before the members go, since it uses the event and the gate, and
// destroying a joinable std::thread ends the program. s_host is cleared only if it still points to
// this host, so another host's registration stays.
CAsioHost::~CAsioHost()
{
    if (m_engineStarted)
        StopAsioEngine();
    ShutDown();
    m_pAsioSynth = nullptr;
    CAsioHost* self = this;
    s_host.compare_exchange_strong(self, nullptr);
}

// ===========================================================================
// The command entry
// ===========================================================================

intptr_t CAsioHost::AsioHostCommand(int code, intptr_t a, intptr_t b)
{
    switch (code) {
    case kAsioSetCallback:
        m_engineCallback.store(reinterpret_cast<AsioEngineCallbackFn>(a));
        m_pWindow = reinterpret_cast<CWnd*>(b);
        return 0;
    case kAsioOpenAndStart:
        // This code does not set m_running itself, unlike StartAsioEngine. Switches do no engine
        // work until code 3 enables processing.
        return OpenAndStart(int(a), false);
    case kAsioStopAndClose:
        StopAndCloseAsio();
        return 0;
    case kAsioRun:
        EnableProcessing();
        return 0;
    case kAsioPause:
        // The driver stays started and keeps delivering switches; ProcessAsioBuffers returns early
        // on them until code 3, which also sets the position back.
        m_running.store(false);
        return 0;
    case kAsioShutDown:
        ShutDown();
        return 0;
    case kAsioControlPanel:
        ShowAsioControlPanel();
        return AsioHostCommand(kAsioDriverCount);
    case kAsioDriverCount:
        return m_drivers ? m_drivers->Count() : 0;
    case kAsioDriverName:
        return DriverNameCommand(a, reinterpret_cast<char*>(b));
    case kAsioBufferSize:
        return BufferSizeCommand(a, b);
    case kAsioSampleRate:
        return SampleRateCommand(a, b);
    case kAsioChannelCounts:
        return ChannelCountsCommand(reinterpret_cast<int32_t*>(a), reinterpret_cast<int32_t*>(b));
    case kAsioOutputName:
        ChannelName(false, a, reinterpret_cast<char*>(b));
        return 0;
    case kAsioChannelMasks:
        SetMasks(uint32_t(a), uint32_t(b));
        return 0;
    case kAsioInputName:
        ChannelName(true, a, reinterpret_cast<char*>(b));
        return 0;
    default:
        return 0;
    }
}

intptr_t CAsioHost::DriverNameCommand(intptr_t index, char* name)
{
    if (name == nullptr)
        return -1;
    // The index is checked against INT32_MAX before it is narrowed, so a large value cannot wrap
    // round to a valid one. On failure the buffer still receives text, which ListAsioDrivers
    // relies on.
    if (!m_drivers || index < 0 || index > INT32_MAX || !m_drivers->GetName(int32_t(index), name)) {
        std::snprintf(name, kAsioDriverNameSize, "Out Of Range");
        return -1;
    }
    return 0;
}

intptr_t CAsioHost::BufferSizeCommand(intptr_t a, intptr_t b)
{
    if (a != 0) {
        // Just remembered: buffers that exist keep their size. The next open tests the value in
        // ChooseBufferSize and then overwrites it with the size chosen.
        m_askedBufferSize = int32_t(a);
        return 0;
    }
    switch (b) {
    case 0: return GetAsioBufferSize();
    case 1: return GetAsioMinBufferSize();
    case 2: return GetAsioMaxBufferSize();
    case 3: return GetAsioBufferGranularity();
    default: return 0;
    }
}

intptr_t CAsioHost::SampleRateCommand(intptr_t a, intptr_t b)
{
    if (a == 0) {
        if (b != 0)
            *reinterpret_cast<float*>(b) = float(GetAsioSampleRate());
        return 0;
    }
    // The asked rate is stored first and then replaced by what the driver reports, so a driver
    // that settles on another rate is believed. If it cannot report one, the asked rate stays.
    m_sampleRate.store(double(a));
    if (m_loaded) {
        m_driver->setSampleRate(double(a));
        double rate = 0.0;
        if (m_driver->getSampleRate(&rate) == kAsioOk)
            m_sampleRate.store(rate);
    }
    return 0;
}

intptr_t CAsioHost::ChannelCountsCommand(int32_t* inputs, int32_t* outputs)
{
    if (inputs == nullptr || outputs == nullptr)
        return -1;
    *inputs = m_loaded ? m_record.inputChannels : 0;
    *outputs = m_loaded ? m_record.outputChannels : 0;
    return m_loaded ? 0 : -1;
}

void CAsioHost::ChannelName(bool input, intptr_t channel, char* name)
{
    if (name == nullptr)
        return;
    // Emptied before the first check that can fail, so each later return leaves a valid string.
    // The callers pass uninitialised buffers and depend on this.
    name[0] = '\0';
    if (!m_loaded || channel < 0 || channel >= kMaxChannels)
        return;
    AsioChannelInfo info{};
    info.channel = int32_t(channel);
    info.isInput = input ? 1 : 0;
    if (m_driver->getChannelInfo(&info) == kAsioOk)
        CopyChannelName(name, info.name);
}

// Takes effect when buffers are next created; open ones are untouched. Masks and counts have to
// agree, as the defaults do (0x3F with 6, 0x3 with 2), because CreateAsioBuffers compares the
// records made from a mask with its count.
void CAsioHost::SetMasks(uint32_t inputMask, uint32_t outputMask)
{
    m_inputMask = inputMask;
    m_outputMask = outputMask;
    m_inputsInUse = AsioChannelsInMask(inputMask);
    m_outputsInUse = AsioChannelsInMask(outputMask);
}

// Starts the position one buffer before zero. With 512 frames the unsigned value is 0xFFFFFE00,
// passed on as -512; the first processed half gets -512 and the second 0. It needs the buffer size
// of the driver now open, so it runs after the open, and the position is set before m_running so
// that no switch starts from an old one.
void CAsioHost::EnableProcessing()
{
    m_samplePosition.store(0u - uint32_t(GetAsioBufferSize()));
    m_running.store(true);
}

// ===========================================================================
// Start and stop
// ===========================================================================

bool CAsioHost::StartAsioEngine(int driverIndex, int inputCount, int outputCount, CWnd* window)
{
    // The arguments are ignored while the engine is started; to change the driver or the channel
    // counts, call StopAsioEngine first.
    if (m_engineStarted)
        return true;
    SetMasks(AsioChannelMask(inputCount), AsioChannelMask(outputCount));
    AsioHostCommand(kAsioSetCallback, reinterpret_cast<intptr_t>(m_engine.asioEngineCallback),
                    reinterpret_cast<intptr_t>(window));
    // Processing is enabled before the driver starts: a driver may deliver
    // its first switches at once (WAV File renders from its first block).
    if (OpenAndStart(driverIndex, true) != kAsioOk) {
        // Nothing may stay loaded that no stop of the engine would close.
        StopAndCloseAsio();
        return false;
    }
    m_engineStarted = true;
    return true;
}

void CAsioHost::StopAsioEngine()
{
    if (!m_engineStarted)
        return;
    m_running.store(false);
    StopAndCloseAsio();
    m_engineStarted = false;
}

void CAsioHost::StopAndCloseAsio()
{
    // Cleared before the driver stops, so a switch arriving meanwhile does
    // no work.
    m_running.store(false);
    if (!m_loaded)
        return;
    m_driver->stop();
    CloseAsioDriver();
}

// Returns -1 when there is nothing to start, otherwise the driver's own start result. When the
// buffers are missing or the start fails, the driver is left loaded: StartAsioEngine closes it at
// once, and otherwise the next open or stop does.
int CAsioHost::OpenAndStart(int driverIndex, bool processFromStart)
{
    // A second open would take the buffers from under the first driver.
    if (m_loaded)
        StopAndCloseAsio();
    if (OpenAsioDriver(driverIndex) != 0)
        return -1;
    // The driver refuses a start without buffers; the host does not ask.
    if (!m_buffersCreated)
        return -1;
    // Made once and kept through later opens and closes. The event comes before the thread because
    // the worker waits on it immediately, and both come before the driver starts because
    // OnBufferSwitch needs the event to hand over a half.
    if (!m_event) {
        m_event = std::make_unique<SwitchEvent>();
        m_worker = std::thread(&CAsioHost::AsioWorkerThread, this);
    }
    if (processFromStart)
        EnableProcessing();
    // Drops a request left by an earlier driver. Clearing it after start() could erase a reset
    // request that the new driver raises while starting.
    m_driverStopped.store(false);
    return m_driver->start();
}

// Can be called again: after the join the worker is no longer joinable, and with the list gone
// further opens fail. The driver is closed before the list is deleted, because CloseAsioDriver
// releases it through the list. m_quit is set before the signal, so the worker sees it on waking.
// If no start ever made the worker, m_event is null and is not touched.
void CAsioHost::ShutDown()
{
    if (m_loaded)
        StopAndCloseAsio();
    m_drivers.reset();
    m_quit.store(true);
    if (m_worker.joinable()) {
        m_event->Signal();
        m_worker.join();
    }
}

// ===========================================================================
// The driven engine
// ===========================================================================

void CAsioHost::SetAsioSynth(CSynth* engine)
{
    if (engine == m_pAsioSynth)
        return;
    if (engine == nullptr) {
        StopAsioEngine();
        m_pAsioSynth = nullptr;
        return;
    }
    CSynth* previous = m_pAsioSynth;
    if (previous != nullptr) {
        // Keeps the previous engine's selections, so it starts again when it
        // takes the focus back.
        m_engine.stopAsio(*previous, false);
        if (!engine->HasAsioIo()) {
            m_pAsioSynth = engine;
            return;
        }
    } else if (DrivesAlready(*engine)) {
        // Its own device selection started the driver a moment ago (a
        // load's default devices): a second start would only stop and
        // start it again.
        m_pAsioSynth = engine;
        return;
    }
    m_engine.startAsio(*engine, true);
    m_pAsioSynth = engine;
}

// All three conditions are needed: a started host alone may be running for another engine, in
// which case SetAsioSynth still has to call startAsio. The engine lock is held across the audio
// state and the driven engine so that both are read together.
bool CAsioHost::DrivesAlready(const CSynth& engine) const
{
    std::lock_guard<pf::RankedRecursiveMutex> lock(pf::EngineMutex());
    return m_engineStarted && CSynth::GetAudioState() == CSynth::kAudioAsio &&
           GetDrivenAsioEngineNoLock() == &engine;
}

// Engines other than the recorded one are ignored, so one that goes away in the background does
// not stop the driver for the engine in use.
void CAsioHost::ForgetAsioSynth(CSynth* engine)
{
    if (engine == nullptr || engine != m_pAsioSynth)
        return;
    StopAsioEngine();
    m_pAsioSynth = nullptr;
}

// ===========================================================================
// Queries
// ===========================================================================

int CAsioHost::GetAsioInputCount()
{
    return m_loaded ? m_record.inputChannels : 0;
}

int CAsioHost::GetAsioOutputCount()
{
    return m_loaded ? m_record.outputChannels : 0;
}

CString CAsioHost::GetAsioInputName(int channel)
{
    char name[32];
    ChannelName(true, channel, name);
    return CString(name);
}

CString CAsioHost::GetAsioOutputName(int channel)
{
    char name[32];
    ChannelName(false, channel, name);
    return CString(name);
}

void CAsioHost::ShowAsioControlPanel()
{
    if (!m_loaded) {
        AfxMessageBox("No driver open", "ASIO Panel");
        return;
    }
    m_driver->controlPanel();
    // The panel may have changed the rate, so it is read again. The buffer size is not, since the
    // existing buffers keep the size they were made with.
    double rate = 0.0;
    if (m_driver->getSampleRate(&rate) == kAsioOk)
        m_sampleRate.store(rate);
}

void CAsioHost::ListAsioDrivers(CStringArray& names)
{
    names.clear();
    const intptr_t count = AsioHostCommand(kAsioDriverCount);
    for (intptr_t i = 0; i < count; ++i) {
        char name[kAsioDriverNameSize];
        // The result can be ignored because the buffer is filled either way. Each index adds one
        // entry, so positions in the list match the driver indices used for opening.
        DriverNameCommand(i, name);
        names.push_back(CString(name));
    }
}

void CAsioHost::RefreshAsioDrivers()
{
    if (m_drivers)
        m_drivers->Refresh();
}

bool CAsioHost::IsAsioDriverAvailable(int driverIndex)
{
    return m_drivers && m_drivers->IsAvailable(driverIndex);
}

// The exchange hands out each request once: the first call after it returns the driver's index and
// the next returns -1. While the engine is not started, the flag is left as it is.
int CAsioHost::TakeStoppedDriver()
{
    if (!m_engineStarted || !m_driverStopped.exchange(false))
        return -1;
    return m_driverIndex;
}

void CAsioHost::LetGoOfUntakenClient()
{
    if (m_drivers)
        m_drivers->LetGoOfUntakenClient();
}

// ===========================================================================
// Opening and closing
// ===========================================================================

int CAsioHost::OpenAsioDriver(int driverIndex)
{
    m_loaded = false;
    m_buffersCreated = false;
    CAsioDriver* driver = nullptr;
    if (!m_drivers || m_drivers->Open(driverIndex, &driver) != 0 || driver == nullptr)
        return -1;
    m_driverIndex = driverIndex;
    m_driver = driver;

    DriverRecord& r = m_record;
    r.info = AsioDriverInfo{};
    r.info.driverVersion = 0;
    std::snprintf(r.info.name, sizeof(r.info.name), "No ASIO Driver");
    r.info.sysRef = m_pWindow;
    if (!m_driver->init(m_pWindow)) {
        // The list would keep a driver object open that nobody closes.
        m_drivers->Release(driverIndex);
        m_driver = nullptr;
        m_driverIndex = -1;
        return -1;
    }
    m_loaded = true;

    // After a failed query the values stored before stay in use.
    int32_t inputs = 0, outputs = 0;
    if (m_driver->getChannels(&inputs, &outputs) != kAsioOk) {
        AfxMessageBox("getChannels failed", "Error");
    } else {
        r.inputChannels = ClampChannels(inputs);
        r.outputChannels = ClampChannels(outputs);
        int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0;
        if (m_driver->getBufferSize(&minimum, &maximum, &preferred, &granularity) != kAsioOk) {
            AfxMessageBox("getBufferSize failed", "Error");
        } else {
            r.minimumSize = minimum;
            r.maximumSize = maximum;
            r.preferredSize = preferred;
            r.granularity = granularity;
            // The record has to be filled first, since ChooseBufferSize reads it. From here
            // preferredSize holds the chosen size rather than the driver's preference, and
            // m_bufferSize passes it to the buffer creation and to each switch.
            r.preferredSize = ChooseBufferSize();
            m_askedBufferSize = r.preferredSize;
            m_bufferSize.store(r.preferredSize);
            m_minBufferSize.store(minimum);
            m_maxBufferSize.store(maximum);
            m_granularity.store(granularity);
            double rate = 0.0;
            if (m_driver->getSampleRate(&rate) == kAsioOk)
                m_sampleRate.store(rate);
            r.postOutput = m_driver->outputReady() == kAsioOk;
        }
    }

    // The table is a member so that the pointer handed to createBuffers stays valid after this
    // call, for as long as the host lives.
    m_callbacks = AsioCallbacks{&AsioBufferSwitch, &AsioSampleRateDidChange, &AsioMessage,
                                &AsioBufferSwitchTimeInfo};
    if (CreateAsioBuffers() != kAsioOk)
        AfxMessageBox("", "Failed to create buffers");
    return 0;
}

// With sizes from 64 to 1024 in steps of 64, an asked 320 is accepted (320 - 64 = 256, a multiple
// of 64), while 300 leaves a remainder of 44 and gives the preferred size. A granularity of zero
// or less also gives the preferred size, which keeps the remainder from dividing by zero.
int32_t CAsioHost::ChooseBufferSize() const
{
    const DriverRecord& r = m_record;
    const int64_t asked = m_askedBufferSize;
    if (r.granularity > 0 && r.minimumSize < r.maximumSize && asked >= r.minimumSize && asked <= r.maximumSize
        && (asked - r.minimumSize) % r.granularity == 0)
        return int32_t(asked);
    return r.preferredSize;
}

AsioError CAsioHost::CreateAsioBuffers()
{
    DriverRecord& r = m_record;
    std::memset(r.bufferInfos, 0, sizeof(r.bufferInfos));
    std::memset(r.channelInfos, 0, sizeof(r.channelInfos));
    int32_t count = 0;
    // Appends one record for each selected channel the driver has and returns how many it made.
    // count runs on across both calls, so inputs come first and output j is record inputBuffers +
    // j, the layout ProcessAsioBuffers indexes by.
    const auto addRecords = [&](bool input, int32_t channels, uint32_t mask) {
        int32_t made = 0;
        for (int32_t c = 0; c < channels && c < kMaxChannelsUsed; ++c) {
            if ((mask >> c) & 1u) {
                r.bufferInfos[count++] = AsioBufferInfo{input ? 1 : 0, c, {nullptr, nullptr}};
                ++made;
            }
        }
        return made;
    };
    r.inputBuffers = addRecords(true, r.inputChannels, m_inputMask);
    r.outputBuffers = addRecords(false, r.outputChannels, m_outputMask);
    // Asking for more channels than the driver has is allowed: the default 6 inputs on a driver
    // with 2 give 2 records and a count of 2. If the numbers still differ, the driver is not asked
    // for buffers and m_buffersCreated stays false.
    m_inputsInUse = std::min(m_inputsInUse, r.inputChannels);
    m_outputsInUse = std::min(m_outputsInUse, r.outputChannels);
    if (r.inputBuffers != m_inputsInUse || r.outputBuffers != m_outputsInUse)
        return -1;

    const int32_t frames = GetAsioBufferSize();
    AsioError result = m_driver->createBuffers(r.bufferInfos, count, frames, &m_callbacks);
    if (result != kAsioOk)
        return result;
    m_buffersCreated = true;
    for (int32_t i = 0; i < count; ++i) {
        r.channelInfos[i].channel = r.bufferInfos[i].channelNum;
        r.channelInfos[i].isInput = r.bufferInfos[i].isInput;
        // Supplies the sample type that AsioToFloat and FloatToAsio need for this record.
        result = m_driver->getChannelInfo(&r.channelInfos[i]);
        if (result != kAsioOk)
            break;
    }
    for (int32_t i = 0; i < r.inputBuffers; ++i) {
        // Zero-filled, so the first block starts from silence. The slots follow the order of the
        // records, not channel numbers: with channels 0 and 5 selected, channel 5 is in slot 1.
        m_inputStore[size_t(i)].reset(new float[size_t(frames)]());
        m_inputFloats[size_t(i)] = m_inputStore[size_t(i)].get();
    }
    for (int32_t j = 0; j < r.outputBuffers; ++j) {
        m_outputStore[size_t(j)].reset(new float[size_t(frames)]());
        m_outputFloats[size_t(j)] = m_outputStore[size_t(j)].get();
    }
    // Last, because an open gate lets switches use the records and float buffers. A switch that
    // the driver delivers earlier is turned away.
    m_processGate.Open();
    return result;
}

void CAsioHost::CloseAsioDriver()
{
    // A switch in progress (on the driver's thread or the worker) ends
    // before the buffers it uses go.
    m_processGate.Close();
    m_driver->disposeBuffers();
    m_inputFloats.fill(nullptr);
    m_outputFloats.fill(nullptr);
    for (std::unique_ptr<float[]>& buffer : m_inputStore)
        buffer.reset();
    for (std::unique_ptr<float[]>& buffer : m_outputStore)
        buffer.reset();
    m_record.inputBuffers = 0;
    m_record.outputBuffers = 0;
    // The list owns the driver object, so the host gives it back by index and drops its pointer
    // without deleting it. This has to come before m_driverIndex is reset.
    if (m_drivers)
        m_drivers->Release(m_driverIndex);
    m_driver = nullptr;
    m_driverIndex = -1;
    m_loaded = false;
    m_buffersCreated = false;
}

// ===========================================================================
// Buffer switches
// ===========================================================================

void CAsioHost::OnBufferSwitch(int32_t half, bool directProcess, bool readPosition)
{
    // Held for the whole hand-over because m_driver is used below. In direct processing
    // ProcessAsioBuffers enters the same gate again on this thread, so the gate has to allow
    // nested entries.
    pf::CallbackGateScope inside(m_processGate);
    if (!inside.Entered())
        return;
    if (readPosition) {
        // Asked as the driver interface expects of a host at every switch;
        // the host counts positions itself, so the answer is not used.
        int64_t position = 0, systemTime = 0;
        m_driver->getSamplePosition(&position, &systemTime);
    }
    if (directProcess) {
        ProcessAsioBuffers(half);
    } else if (m_event) {
        // Stored before the signal so that the worker wakes to the right half. If a second switch
        // arrives before the worker reads it, the newer half replaces the older and one pass is
        // made.
        m_pendingHalf.store(half);
        m_event->Signal();
    }
}

// Converts the inputs of one half to floats, calls the engine, and converts its outputs into the
// same half. It enters the gate itself because the worker arrives here after OnBufferSwitch has
// left, when a close may already have begun.
void CAsioHost::ProcessAsioBuffers(int32_t half)
{
    pf::CallbackGateScope inside(m_processGate);
    if (!inside.Entered() || !m_running.load())
        return;
    const DriverRecord& r = m_record;
    const size_t h = half != 0 ? 1 : 0;
    const int32_t frames = GetAsioBufferSize();
    const int32_t inputs = r.inputBuffers;
    const int32_t outputs = r.outputBuffers;
    for (int32_t i = 0; i < inputs; ++i)
        AsioToFloat(r.bufferInfos[i].buffers[h], m_inputFloats[size_t(i)], frames, r.channelInfos[i].type);
    // Loaded once, so the pointer tested is the one called even if code 0 changes it meanwhile.
    // Without a callback the outputs are zeroed; otherwise the previous block's floats would be
    // played again.
    if (const AsioEngineCallbackFn callback = m_engineCallback.load()) {
        callback(m_inputFloats.data(), m_outputFloats.data(), inputs, outputs, frames,
                 int32_t(m_samplePosition.load()));
    } else {
        for (int32_t j = 0; j < outputs; ++j)
            std::fill_n(m_outputFloats[size_t(j)], frames, 0.0f);
    }
    for (int32_t j = 0; j < outputs; ++j) {
        const int32_t k = inputs + j;
        FloatToAsio(m_outputFloats[size_t(j)], r.bufferInfos[k].buffers[h], frames, r.channelInfos[k].type);
    }
    // Advanced after the callback, so the engine is given the position of the block's first frame.
    m_samplePosition.fetch_add(uint32_t(frames));
    m_driver->outputReady();
}

void CAsioHost::AsioWorkerThread()
{
    pf::SetThreadRole(pf::ThreadRole::Audio);
    pf::SetCurrentThreadName(kAsioWorkerThreadName);
    for (;;) {
        m_event->Wait();
        // Tested after each wake and before any processing, so the signal from ShutDown ends the
        // thread without rendering another half.
        if (m_quit.load())
            return;
        ProcessAsioBuffers(m_pendingHalf.load());
    }
}

// ===========================================================================
// The driver's callbacks
// ===========================================================================

void CAsioHost::AsioBufferSwitch(int32_t half, bool directProcess)
{
    if (CAsioHost* host = s_host.load())
        host->OnBufferSwitch(half, directProcess, true);
}

// Differs from AsioBufferSwitch in passing false for readPosition, so the driver is not asked for
// its sample position. The time record is ignored.
AsioTime* CAsioHost::AsioBufferSwitchTimeInfo(AsioTime*, int32_t half, bool directProcess)
{
    if (CAsioHost* host = s_host.load())
        host->OnBufferSwitch(half, directProcess, false);
    return nullptr;
}

void CAsioHost::AsioSampleRateDidChange(double rate)
{
    if (CAsioHost* host = s_host.load())
        host->m_engine.allSampleRateChanged(rate);
}

int32_t CAsioHost::AsioMessage(int32_t selector, int32_t value)
{
    switch (selector) {
    case kAsioSelectorSupported:
        // Keep this list in step with the cases below: a driver can ask here whether a selector is
        // supported before it sends it.
        return value == kAsioEngineVersion || value == kAsioResetRequest || value == kAsioResyncRequest
                       || value == kAsioLatenciesChanged || value == kAsioSupportsTimeInfo
                   ? 1
                   : 0;
    case kAsioEngineVersion:
        return kAsioEngineVersionAnswer;
    // A driver asks to be reset when it can no longer deliver switches (its
    // server ended, its period changed): the GUI thread learns of it through
    // TakeStoppedDriver, and the engine opens the driver again or falls
    // back to another device.
    case kAsioResetRequest:
        // Only a flag is set, because this runs on the driver's thread: closing the driver from
        // here would take it down beneath its own call.
        if (CAsioHost* host = s_host.load())
            host->m_driverStopped.store(true);
        return 1;
    case kAsioResyncRequest:
    case kAsioLatenciesChanged:
    case kAsioSupportsTimeInfo:
        return 1;
    default:
        return 0;
    }
}
