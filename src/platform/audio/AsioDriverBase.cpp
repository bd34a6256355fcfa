/*
 * Runs the state machine that driver families share, calling their OnInit, OnStart and OnStop
 * hooks at the right moments. A successful init stores the layout, createBuffers checks the host's
 * request against it and allocates, and start opens the gate through which DeliverSwitch reaches
 * the host. Teardown runs the other way: the gate closes, the hook ends the family's thread, and
 * then the callbacks and buffers go. The channel list doubles as the "has buffers" state and the
 * gate as the "running" state, so neither has a flag to keep in step.
 */
#include "platform/audio/AsioDriverBase.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>
#include <time.h>

#include "platform/audio/AsioSamples.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/String.h"
#include "platform/win32/Locks.h"

namespace {

int64_t MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying, so the product is formed in 64 bits: 2 s and 5 ns give
    // 2000000005.
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void CopyName(char (&target)[32], const std::string& name)
{
    // A longer name is cut to 31 characters, as snprintf keeps the last byte for the ending zero.
    std::snprintf(target, sizeof(target), "%s", name.c_str());
}

} // namespace

CAsioDriverBase::CAsioDriverBase(std::string name) : m_name(std::move(name)) {}

CAsioDriverBase::~CAsioDriverBase()
{
    // The derived part is already destroyed here and OnStop is pure virtual, so stopping from this
    // destructor is no longer possible.
    assert(!m_gate.IsOpen() && "a driver family's destructor must call Shutdown");
}

// The base's own calls are not the host's: a family that records or scripts
// the methods must not see them.
void CAsioDriverBase::Shutdown()
{
    // The qualified calls bypass overrides of disposeBuffers and stop, but OnStop is still
    // dispatched to the family. disposeBuffers stops by itself, hence the else.
    if (HasBuffers())
        CAsioDriverBase::disposeBuffers();
    else if (m_gate.IsOpen())
        CAsioDriverBase::stop();
}

bool CAsioDriverBase::init(void* sysRef)
{
    // A driver object opened again keeps nothing of its last use.
    if (m_initialized.load())
        Shutdown();
    m_sysRef = sysRef;
    // OnInit starts from the default layout, not the last one, so a rate chosen earlier does not
    // survive a new init. On failure m_layout is left untouched.
    Layout layout;
    const bool ready = OnInit(layout);
    if (ready)
        m_layout = layout;
    // Changed only after Shutdown has run, because disposeBuffers and stop refuse to work on an
    // uninitialised driver.
    m_initialized.store(ready);
    return ready;
}

AsioError CAsioDriverBase::getChannels(int32_t* inputs, int32_t* outputs)
{
    if (!IsInitialized())
        return kAsioNotPresent;
    *inputs = m_layout.inputs;
    *outputs = m_layout.outputs;
    return kAsioOk;
}

AsioError CAsioDriverBase::getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                                         int32_t* granularity)
{
    if (!IsInitialized())
        return kAsioNotPresent;
    *minimum = m_layout.minimumSize;
    *maximum = m_layout.maximumSize;
    *preferred = m_layout.preferredSize;
    *granularity = m_layout.granularity;
    return kAsioOk;
}

AsioError CAsioDriverBase::getSampleRate(double* rate)
{
    if (!IsInitialized())
        return kAsioNotPresent;
    *rate = m_layout.sampleRate;
    return kAsioOk;
}

AsioError CAsioDriverBase::setSampleRate(double rate)
{
    if (!IsInitialized())
        return kAsioNotPresent;
    // The rate is fixed while switches run; a host has to stop first.
    if (IsRunning())
        return kAsioInvalidMode;
    if (!AcceptsSampleRate(rate))
        return kAsioInvalidParameter;
    m_layout.sampleRate = rate;
    return kAsioOk;
}

bool CAsioDriverBase::AcceptsSampleRate(double rate) const
{
    // Both ends are included. NaN fails the comparisons and is refused as well.
    return rate >= 8000.0 && rate <= 192000.0;
}

AsioSampleType CAsioDriverBase::ChannelType(bool, int32_t) const
{
    return kAsioFloat32LSB;
}

std::string CAsioDriverBase::ChannelName(bool input, int32_t channel) const
{
    // Channels count from 0 but are named from 1: input 0 is "Input 1".
    return (input ? "Input " : "Output ") + std::to_string(channel + 1);
}

AsioError CAsioDriverBase::getChannelInfo(AsioChannelInfo* info)
{
    if (!IsInitialized())
        return kAsioNotPresent;
    // isInput and channel are the host's question; the remaining fields are filled in as the
    // answer.
    const bool input = info->isInput != 0;
    const int32_t count = input ? m_layout.inputs : m_layout.outputs;
    if (info->channel < 0 || info->channel >= count)
        return kAsioInvalidParameter;
    // Active means that createBuffers made a buffer for this channel, so it is 0 for every channel
    // before that call and after disposeBuffers.
    info->isActive = ChannelHalf(input, info->channel, 0) != nullptr ? 1 : 0;
    info->channelGroup = 0;
    info->type = ChannelType(input, info->channel);
    CopyName(info->name, ChannelName(input, info->channel));
    return kAsioOk;
}

bool CAsioDriverBase::SizeOffered(int32_t size) const
{
    const Layout& l = m_layout;
    if (size < l.minimumSize || size > l.maximumSize)
        return false;
    // Steps count from the minimum: with 32 and a granularity of 32, 96 passes (64 % 32 is 0) and
    // 48 does not (16 is left).
    if (l.granularity > 0)
        return (size - l.minimumSize) % l.granularity == 0;
    // Powers of two only: 256 & 255 is 0, while 384 & 383 leaves 256.
    if (l.granularity == -1)
        return (size & (size - 1)) == 0;
    // Any other granularity, such as 0, offers the preferred size alone.
    return size == l.preferredSize;
}

AsioError CAsioDriverBase::CheckRecords(const AsioBufferInfo* infos, int32_t count) const
{
    // Inputs and outputs are marked separately, so input 0 and output 0 may both be asked for, but
    // neither twice.
    std::vector<bool> inputSeen(size_t(m_layout.inputs)), outputSeen(size_t(m_layout.outputs));
    for (int32_t i = 0; i < count; ++i) {
        const bool input = infos[i].isInput != 0;
        std::vector<bool>& seen = input ? inputSeen : outputSeen;
        const int32_t channel = infos[i].channelNum;
        if (channel < 0 || channel >= int32_t(seen.size()) || seen[size_t(channel)])
            return kAsioInvalidParameter;
        seen[size_t(channel)] = true;
    }
    return kAsioOk;
}

AsioError CAsioDriverBase::createBuffers(AsioBufferInfo* infos, int32_t count, int32_t bufferSize,
                                         const AsioCallbacks* callbacks)
{
    if (!IsInitialized())
        return kAsioNotPresent;
    if (HasBuffers())
        return kAsioInvalidMode;
    if (infos == nullptr || count <= 0 || callbacks == nullptr || callbacks->bufferSwitch == nullptr)
        return kAsioInvalidParameter;
    if (!SizeOffered(bufferSize))
        return kAsioInvalidParameter;
    if (const AsioError error = CheckRecords(infos, count))
        return error;

    // Built in a local list: when memory runs out halfway, the driver's members and the host's
    // records are still unchanged and the finished part frees itself.
    std::vector<ChannelBuffers> channels(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        ChannelBuffers& c = channels[size_t(i)];
        c.input = infos[i].isInput != 0;
        c.channel = infos[i].channelNum;
        c.type = ChannelType(c.input, c.channel);
        // A type without an assigned width is never converted; the widest
        // width keeps any reading of it inside the buffer.
        const int bytes = AsioSampleBytes(c.type) > 0 ? AsioSampleBytes(c.type) : 8;
        // One block holds both halves: 256 frames of 4 bytes make halves of 1024 bytes in a block
        // of 2048, zeroed so that playback begins silent.
        const size_t half = size_t(bufferSize) * size_t(bytes);
        c.memory.reset(new (std::nothrow) uint8_t[2 * half]());
        if (!c.memory)
            return kAsioNoMemory;
        c.halves[0] = c.memory.get();
        c.halves[1] = c.memory.get() + half;
    }

    // The per-channel tables filled below point into m_channels, so it must not grow or be
    // reordered until disposeBuffers clears them all.
    m_channels = std::move(channels);
    m_inputBuffers.assign(size_t(m_layout.inputs), nullptr);
    m_outputBuffers.assign(size_t(m_layout.outputs), nullptr);
    for (size_t i = 0; i < m_channels.size(); ++i) {
        const ChannelBuffers& c = m_channels[i];
        (c.input ? m_inputBuffers : m_outputBuffers)[size_t(c.channel)] = &c;
        infos[i].buffers[0] = c.halves[0];
        infos[i].buffers[1] = c.halves[1];
    }
    m_bufferSize = bufferSize;
    // Only the function pointers are kept, not the host's callbacks record.
    m_bufferSwitch.store(callbacks->bufferSwitch);
    m_sampleRateDidChange.store(callbacks->sampleRateDidChange);
    m_asioMessage.store(callbacks->asioMessage);
    return kAsioOk;
}

AsioError CAsioDriverBase::disposeBuffers()
{
    if (!IsInitialized())
        return kAsioNotPresent;
    if (!HasBuffers())
        return kAsioInvalidMode;
    // Must come first: a driver thread may be using the callbacks and buffers until the gate is
    // closed and OnStop has returned.
    CAsioDriverBase::stop();
    m_bufferSwitch.store(nullptr);
    m_sampleRateDidChange.store(nullptr);
    m_asioMessage.store(nullptr);
    m_inputBuffers.clear();
    m_outputBuffers.clear();
    // Emptying this list is what makes HasBuffers false and allows createBuffers again.
    m_channels.clear();
    m_bufferSize = 0;
    return kAsioOk;
}

AsioError CAsioDriverBase::start()
{
    if (!IsInitialized())
        return kAsioNotPresent;
    if (!HasBuffers())
        return kAsioInvalidMode;
    if (IsRunning())
        return kAsioOk;
    // Each real start counts from 0 again; start on a running driver has returned above and keeps
    // its position.
    m_samplePosition.store(0);
    m_systemTime.store(0);
    // Opened before OnStart, since DeliverSwitch would drop a switch that the new thread sends
    // before OnStart returns.
    m_gate.Open();
    const AsioError error = OnStart();
    // OnStop also follows a failed OnStart, so a family's OnStop must cope with a start that got
    // only partway.
    if (error != kAsioOk) {
        m_gate.Close();
        OnStop();
    }
    return error;
}

AsioError CAsioDriverBase::stop()
{
    if (!IsInitialized())
        return kAsioNotPresent;
    if (!IsRunning())
        return kAsioOk;
    // Closed before OnStop, so no new switch enters while the family's thread is being ended.
    m_gate.Close();
    OnStop();
    return kAsioOk;
}

AsioError CAsioDriverBase::controlPanel()
{
    if (!IsInitialized())
        return kAsioNotPresent;
    CString text;
    text.Format("%s\n%.0f Hz, %d frames per buffer", m_name.c_str(), m_layout.sampleRate,
                int(HasBuffers() ? m_bufferSize : m_layout.preferredSize));
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
    return kAsioOk;
}

AsioError CAsioDriverBase::getSamplePosition(int64_t* samplePosition, int64_t* systemTime)
{
    if (!IsInitialized())
        return kAsioNotPresent;
    // Between start and the first switch both answers are 0.
    if (!IsRunning())
        return kAsioInvalidMode;
    *samplePosition = m_samplePosition.load();
    *systemTime = m_systemTime.load();
    return kAsioOk;
}

AsioError CAsioDriverBase::outputReady()
{
    return IsInitialized() ? kAsioOk : kAsioNotPresent;
}

bool CAsioDriverBase::DeliverSwitch(int32_t half, bool directProcess)
{
    pf::CallbackGateScope inside(m_gate);
    if (!inside.Entered())
        return false;
    m_systemTime.store(MonotonicNanoseconds());
    {
        pf::AudioThreadScope audio;
        // Not null while the gate is open: createBuffers refuses a null bufferSwitch, and
        // disposeBuffers clears it only after stopping.
        m_bufferSwitch.load()(half, directProcess);
    }
    // Moved on after the call, so with 256 frames the host reads 0 during the first switch and 256
    // during the second.
    m_samplePosition.fetch_add(m_bufferSize);
    return true;
}

int32_t CAsioDriverBase::SendAsioMessage(int32_t selector, int32_t value)
{
    // Loaded once, so the pointer tested is the one called even if disposeBuffers clears the
    // member in between.
    const auto message = m_asioMessage.load();
    if (message == nullptr)
        return 0;
    pf::AudioThreadScope audio;
    return message(selector, value);
}

void CAsioDriverBase::SendSampleRateChanged(double rate)
{
    if (const auto changed = m_sampleRateDidChange.load()) {
        pf::AudioThreadScope audio;
        changed(rate);
    }
}

void* CAsioDriverBase::ChannelHalf(bool input, int32_t channel, int32_t half) const
{
    const std::vector<const ChannelBuffers*>& buffers = input ? m_inputBuffers : m_outputBuffers;
    // Without buffers the tables are empty, so every channel fails the size test and gives null.
    if (channel < 0 || channel >= int32_t(buffers.size()) || buffers[size_t(channel)] == nullptr)
        return nullptr;
    // Only the lowest bit counts, so a running switch number works too: 2 gives half 0 and 3 gives
    // half 1.
    return buffers[size_t(channel)]->halves[half & 1];
}
