// What the program's own drivers share: the order in which the methods may
// be called, channel and size checks, the double buffers, the sample
// position and the delivery of one buffer switch to the host.
//
// A driver family provides its layout when it is initialised (channels,
// sizes, rate) and what starting and stopping mean for its thread or server;
// the calls that come in the wrong state are refused here the same way for
// every driver:
// - every method before a successful init answers kAsioNotPresent;
// - createBuffers once (kAsioInvalidMode while buffers exist); sizes outside
//   what getBufferSize offers, channels outside getChannels, a channel named
//   twice, no records or no bufferSwitch give kAsioInvalidParameter;
// - start needs buffers (kAsioInvalidMode), start while running and stop
//   while stopped do nothing; disposeBuffers stops first;
// - setSampleRate is refused while running (kAsioInvalidMode) and outside
//   the driver's rates (kAsioInvalidParameter).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AsioDriver.h"
#include "platform/audio/CallbackGate.h"

class CAsioDriverBase : public CAsioDriver {
public:
    ~CAsioDriverBase() override;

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
    // One box naming the driver, its rate and its buffer size. [gui]
    AsioError controlPanel() override;
    AsioError getSamplePosition(int64_t* samplePosition, int64_t* systemTime) override;
    AsioError outputReady() override;

    const std::string& Name() const { return m_name; }
    bool IsRunning() const { return m_gate.IsOpen(); }

protected:
    // What getChannels, getBufferSize and getSampleRate answer.
    struct Layout {
        int32_t inputs = 2;
        int32_t outputs = 2;
        int32_t minimumSize = 32;
        int32_t maximumSize = 8192;
        int32_t preferredSize = 256;
        int32_t granularity = 32;
        double sampleRate = 44100.0;
    };

    explicit CAsioDriverBase(std::string name);

    // Prepares the driver and fills the layout; false when it cannot run.
    // Called by every init. [any]
    virtual bool OnInit(Layout& layout) = 0;
    // Starts the switches; the gate is already open. [any]
    virtual AsioError OnStart() = 0;
    // Ends the driver's thread or leaves its server; the gate is already
    // closed, so no switch is delivered any more. [any]
    virtual void OnStop() = 0;
    // Whether setSampleRate may choose this rate. [any]
    virtual bool AcceptsSampleRate(double rate) const;
    // A channel's sample type and name. [any]
    virtual AsioSampleType ChannelType(bool input, int32_t channel) const;
    virtual std::string ChannelName(bool input, int32_t channel) const;

    // Stops and frees the buffers; derived destructors call it while their
    // own members still exist. [any]
    void Shutdown();

    // Hands one half to the host's bufferSwitch, marked as an audio thread,
    // with the position and time of its first frame; the position then moves
    // on by the buffer size. False (and nothing called) when stopped. [rt]
    bool DeliverSwitch(int32_t half, bool directProcess);
    // asioMessage and sampleRateDidChange to the host, when it gave them,
    // marked as an audio thread (they come from driver threads). [rt]
    int32_t SendAsioMessage(int32_t selector, int32_t value);
    void SendSampleRateChanged(double rate);

    // Held by a driver thread across the copies around a switch, so the
    // buffers cannot go while it uses them. [rt]
    pf::CallbackGate& Gate() { return m_gate; }
    // One half of a channel's buffer, null when the host made none for it. [rt]
    void* ChannelHalf(bool input, int32_t channel, int32_t half) const;
    int32_t BufferSize() const { return m_bufferSize; }
    const Layout& GetLayout() const { return m_layout; }
    bool IsInitialized() const { return m_initialized.load(); }
    bool HasBuffers() const { return !m_channels.empty(); }

private:
    struct ChannelBuffers {
        bool input;
        int32_t channel;
        AsioSampleType type;
        std::unique_ptr<uint8_t[]> memory;
        void* halves[2];
    };

    bool SizeOffered(int32_t size) const;
    AsioError CheckRecords(const AsioBufferInfo* infos, int32_t count) const;

    const std::string m_name;
    Layout m_layout;
    std::atomic<bool> m_initialized{false};
    void* m_sysRef = nullptr;

    std::vector<ChannelBuffers> m_channels;
    std::vector<const ChannelBuffers*> m_inputBuffers;   // by channel; null without buffers
    std::vector<const ChannelBuffers*> m_outputBuffers;
    int32_t m_bufferSize = 0;

    // Copied from the host's record; read on driver threads.
    std::atomic<void (*)(int32_t, bool)> m_bufferSwitch{nullptr};
    std::atomic<void (*)(double)> m_sampleRateDidChange{nullptr};
    std::atomic<int32_t (*)(int32_t, int32_t)> m_asioMessage{nullptr};

    pf::CallbackGate m_gate;
    std::atomic<int64_t> m_samplePosition{0};
    std::atomic<int64_t> m_systemTime{0};
};
