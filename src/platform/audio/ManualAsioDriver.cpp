/*
 * A driver that is worked by hand: the setters fill a script and the channels' sample types,
 * OnInit hands the script to the base class as its layout, and Switch, Message and RateChanged
 * pass callbacks to the host when they are called. Each driver method the host calls goes through
 * Record first, which logs it and returns the error set with Fail; without one the call goes on to
 * CAsioDriverBase. Calls, CalledMethods and CallCount read the log back. Set the script before
 * init, as OnInit copies it.
 */
#include "platform/audio/ManualAsioDriver.h"

#include <cmath>

namespace {

// Indexed by the value of AsioMethod, so the order must match the enumerators': a method added
// there needs its name at the same place here.
constexpr const char* kMethodNames[kAsioMethodCount] = {
    "init",           "getChannels",    "getBufferSize", "getSampleRate", "setSampleRate",
    "getChannelInfo", "createBuffers",  "disposeBuffers", "start",        "stop",
    "controlPanel",   "getSamplePosition", "outputReady",
};

} // namespace

const char* AsioMethodName(AsioMethod method)
{
    return kMethodNames[int(method)];
}

// The log's slots are allocated once, here, so that Record itself allocates nothing on whichever
// thread calls the driver.
CManualAsioDriver::CManualAsioDriver(std::string name, int32_t inputs, int32_t outputs)
    : CAsioDriverBase(std::move(name)), m_slots(new Slot[kMaxRecorded]())
{
    SetChannels(inputs, outputs);
}

CManualAsioDriver::~CManualAsioDriver()
{
    // Called here and not left to the base's destructor: virtual calls made from there would no
    // longer reach this class's overrides.
    Shutdown();
}

void CManualAsioDriver::SetChannels(int32_t inputs, int32_t outputs)
{
    m_script.inputs = inputs;
    m_script.outputs = outputs;
    // Channels that stay keep their type and new ones get Float32 LSB: going from 2 inputs to 4
    // leaves types 0 and 1 alone. A negative count empties the list here but stays negative in the
    // script.
    m_inputTypes.resize(size_t(std::max(inputs, 0)), kAsioFloat32LSB);
    m_outputTypes.resize(size_t(std::max(outputs, 0)), kAsioFloat32LSB);
}

// The channel must exist already, so SetChannels comes first; at() throws std::out_of_range
// otherwise, for a negative channel too.
void CManualAsioDriver::SetSampleType(bool input, int32_t channel, AsioSampleType type)
{
    (input ? m_inputTypes : m_outputTypes).at(size_t(channel)) = type;
}

// Reaches the present channels only; those added later by SetChannels start as Float32 LSB.
void CManualAsioDriver::SetAllSampleTypes(AsioSampleType type)
{
    m_inputTypes.assign(m_inputTypes.size(), type);
    m_outputTypes.assign(m_outputTypes.size(), type);
}

void CManualAsioDriver::SetBufferSizes(int32_t minimum, int32_t maximum, int32_t preferred, int32_t granularity)
{
    m_script.minimumSize = minimum;
    m_script.maximumSize = maximum;
    m_script.preferredSize = preferred;
    m_script.granularity = granularity;
}

void CManualAsioDriver::SetInitialSampleRate(double rate)
{
    m_script.sampleRate = rate;
}

// The error stays until another is set, kAsioOk to lift it; ClearCalls leaves it in place.
void CManualAsioDriver::Fail(AsioMethod method, AsioError error)
{
    m_failures[int(method)].store(error);
}

bool CManualAsioDriver::Switch(int32_t half, bool directProcess)
{
    return DeliverSwitch(half, directProcess);
}

int32_t CManualAsioDriver::Message(int32_t selector, int32_t value)
{
    return SendAsioMessage(selector, value);
}

void CManualAsioDriver::RateChanged(double rate)
{
    SendSampleRateChanged(rate);
}

// The call is logged before the failure is looked up, so calls made to fail are logged as well.
AsioError CManualAsioDriver::Record(AsioMethod method, int64_t first, int64_t second)
{
    m_counts[int(method)].fetch_add(1);
    // fetch_add gives concurrent callers different slots. The number goes on rising past
    // kMaxRecorded, where calls are counted but not kept, so readers cap it.
    const size_t index = m_recorded.fetch_add(1);
    if (index < kMaxRecorded) {
        m_slots[index].call = AsioCall{method, first, second};
        // Set after the call is written, so that a reader who sees the flag sees the whole call.
        m_slots[index].filled.store(true);
    }
    return m_failures[int(method)].load();
}

std::vector<AsioCall> CManualAsioDriver::Calls() const
{
    std::vector<AsioCall> calls;
    const size_t count = std::min(m_recorded.load(), kMaxRecorded);
    // Ends at the first slot still being written: with slots 0 and 2 filled and 1 not, only call 0
    // is returned, so the result has no gaps.
    for (size_t i = 0; i < count && m_slots[i].filled.load(); ++i)
        calls.push_back(m_slots[i].call);
    return calls;
}

std::vector<AsioMethod> CManualAsioDriver::CalledMethods() const
{
    std::vector<AsioMethod> methods;
    for (const AsioCall& call : Calls())
        methods.push_back(call.method);
    return methods;
}

// Includes calls that found no slot, so it can exceed what Calls shows.
int64_t CManualAsioDriver::CallCount(AsioMethod method) const
{
    return m_counts[int(method)].load();
}

void CManualAsioDriver::ClearCalls()
{
    const size_t count = std::min(m_recorded.load(), kMaxRecorded);
    // A flag left set would let Calls read a slot while a new call is being written to it.
    for (size_t i = 0; i < count; ++i)
        m_slots[i].filled.store(false);
    m_recorded.store(0);
    for (std::atomic<int64_t>& n : m_counts)
        n.store(0);
}

bool CManualAsioDriver::OnInit(Layout& layout)
{
    layout = m_script;
    return true;
}

AsioSampleType CManualAsioDriver::ChannelType(bool input, int32_t channel) const
{
    const std::vector<AsioSampleType>& types = input ? m_inputTypes : m_outputTypes;
    // A channel outside the list gets Float32 LSB: with 2 inputs, -1 and 2 both do.
    return channel >= 0 && channel < int32_t(types.size()) ? types[size_t(channel)] : kAsioFloat32LSB;
}

bool CManualAsioDriver::init(void* sysRef)
{
    if (Record(AsioMethod::init) != kAsioOk)
        return false;
    return CAsioDriverBase::init(sysRef);
}

AsioError CManualAsioDriver::getChannels(int32_t* inputs, int32_t* outputs)
{
    if (const AsioError error = Record(AsioMethod::getChannels))
        return error;
    return CAsioDriverBase::getChannels(inputs, outputs);
}

AsioError CManualAsioDriver::getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                                           int32_t* granularity)
{
    if (const AsioError error = Record(AsioMethod::getBufferSize))
        return error;
    return CAsioDriverBase::getBufferSize(minimum, maximum, preferred, granularity);
}

AsioError CManualAsioDriver::getSampleRate(double* rate)
{
    if (const AsioError error = Record(AsioMethod::getSampleRate))
        return error;
    return CAsioDriverBase::getSampleRate(rate);
}

AsioError CManualAsioDriver::setSampleRate(double rate)
{
    // The log holds whole numbers: 47999.6 is logged as 48000, while the base class gets the rate
    // unrounded.
    if (const AsioError error = Record(AsioMethod::setSampleRate, std::llround(rate)))
        return error;
    return CAsioDriverBase::setSampleRate(rate);
}

AsioError CManualAsioDriver::getChannelInfo(AsioChannelInfo* info)
{
    // Reads the host's channel and direction before the base class sees the struct, so info must
    // not be null.
    if (const AsioError error = Record(AsioMethod::getChannelInfo, info->channel, info->isInput))
        return error;
    return CAsioDriverBase::getChannelInfo(info);
}

AsioError CManualAsioDriver::createBuffers(AsioBufferInfo* infos, int32_t count, int32_t bufferSize,
                                           const AsioCallbacks* callbacks)
{
    if (const AsioError error = Record(AsioMethod::createBuffers, count, bufferSize))
        return error;
    return CAsioDriverBase::createBuffers(infos, count, bufferSize, callbacks);
}

AsioError CManualAsioDriver::disposeBuffers()
{
    if (const AsioError error = Record(AsioMethod::disposeBuffers))
        return error;
    return CAsioDriverBase::disposeBuffers();
}

AsioError CManualAsioDriver::start()
{
    if (const AsioError error = Record(AsioMethod::start))
        return error;
    return CAsioDriverBase::start();
}

AsioError CManualAsioDriver::stop()
{
    // With a failure set, the base class's stop is not run and the host just gets the error.
    if (const AsioError error = Record(AsioMethod::stop))
        return error;
    return CAsioDriverBase::stop();
}

AsioError CManualAsioDriver::controlPanel()
{
    if (const AsioError error = Record(AsioMethod::controlPanel))
        return error;
    return CAsioDriverBase::controlPanel();
}

AsioError CManualAsioDriver::getSamplePosition(int64_t* samplePosition, int64_t* systemTime)
{
    if (const AsioError error = Record(AsioMethod::getSamplePosition))
        return error;
    return CAsioDriverBase::getSamplePosition(samplePosition, systemTime);
}

AsioError CManualAsioDriver::outputReady()
{
    if (const AsioError error = Record(AsioMethod::outputReady))
        return error;
    return CAsioDriverBase::outputReady();
}
