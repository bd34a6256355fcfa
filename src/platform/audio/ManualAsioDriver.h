// A driver for tests, stepped block by block: the test delivers each buffer
// switch itself (Switch), scripts the driver's name, channels, sample type
// per channel, sizes and rate, makes any method fail, and reads back every
// call the host made, in order. Only lists that tests build hold it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AsioDriverBase.h"

// The thirteen methods, for scripting and for the call record.
enum class AsioMethod {
    init,
    getChannels,
    getBufferSize,
    getSampleRate,
    setSampleRate,
    getChannelInfo,
    createBuffers,
    disposeBuffers,
    start,
    stop,
    controlPanel,
    getSamplePosition,
    outputReady,
};
inline constexpr int kAsioMethodCount = 13;

const char* AsioMethodName(AsioMethod method);

// One call as the driver saw it. Arguments kept: getChannelInfo (channel,
// isInput), createBuffers (count, bufferSize), setSampleRate (rate, 0).
struct AsioCall {
    AsioMethod method;
    int64_t first;
    int64_t second;
};

class CManualAsioDriver : public CAsioDriverBase {
public:
    explicit CManualAsioDriver(std::string name = "Dummy 2x2", int32_t inputs = 2, int32_t outputs = 2);
    ~CManualAsioDriver() override;

    // The script; it takes effect at the next init. Every channel is
    // Float32 LSB and the sizes and rate are those of "WAV File" unless set.
    void SetChannels(int32_t inputs, int32_t outputs);
    void SetSampleType(bool input, int32_t channel, AsioSampleType type);
    void SetAllSampleTypes(AsioSampleType type);
    void SetBufferSizes(int32_t minimum, int32_t maximum, int32_t preferred, int32_t granularity);
    void SetInitialSampleRate(double rate);
    // The method answers this error from now on (init answers false); kAsioOk
    // lets it work again. [any]
    void Fail(AsioMethod method, AsioError error);

    // Delivers bufferSwitch(half, direct) on the calling thread, marked as an
    // audio thread. False, and nothing delivered, unless started. [rt]
    bool Switch(int32_t half, bool directProcess);
    // asioMessage and sampleRateDidChange to the host. [rt]
    int32_t Message(int32_t selector, int32_t value);
    void RateChanged(double rate);
    // A half of a channel's buffer as the host received it; null without one.
    void* Buffer(bool input, int32_t channel, int32_t half) const { return ChannelHalf(input, channel, half); }

    // The calls so far, oldest first (the first kMaxRecorded), and how often
    // each method was called (never capped). [any]
    std::vector<AsioCall> Calls() const;
    std::vector<AsioMethod> CalledMethods() const;
    int64_t CallCount(AsioMethod method) const;
    void ClearCalls();

    bool init(void* sysRef) override;
    AsioError getChannels(int32_t* inputs, int32_t* outputs) override;
    AsioError getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                            int32_t* granularity) override;
    AsioError getSampleRate(double* rate) override;
    AsioError setSampleRate(double rate) override;
    AsioError getChannelInfo(AsioChannelInfo* info) override;
    AsioError createBuffers(AsioBufferInfo* infos, int32_t count, int32_t bufferSize,
                            const AsioCallbacks* callbacks) override;
    AsioError disposeBuffers() override;
    AsioError start() override;
    AsioError stop() override;
    AsioError controlPanel() override;
    AsioError getSamplePosition(int64_t* samplePosition, int64_t* systemTime) override;
    AsioError outputReady() override;

    static constexpr size_t kMaxRecorded = 16384;

protected:
    bool OnInit(Layout& layout) override;
    AsioError OnStart() override { return kAsioOk; }
    void OnStop() override {}
    AsioSampleType ChannelType(bool input, int32_t channel) const override;

private:
    struct Slot {
        AsioCall call;
        std::atomic<bool> filled{false};
    };

    // Records the call without locking or allocating (the host calls some
    // methods from its audio thread) and gives the scripted failure. [rt]
    AsioError Record(AsioMethod method, int64_t first = 0, int64_t second = 0);

    Layout m_script;
    std::vector<AsioSampleType> m_inputTypes, m_outputTypes;
    std::atomic<AsioError> m_failures[kAsioMethodCount] = {};
    std::atomic<int64_t> m_counts[kAsioMethodCount] = {};
    std::unique_ptr<Slot[]> m_slots;
    std::atomic<size_t> m_recorded{0};
};
