// CAsioHost: the program's host of one low-latency driver at a time (our
// driver interface, platform/audio/AsioDriver.h), installed as the engine's
// CAsioHostBase.
//
// It opens a driver of its driver list by index, creates double buffers for
// up to 31 input and 31 output channels, converts the driver's samples to
// and from 32-bit floats and calls the engine callback once per buffer half,
// on the driver's thread (direct processing) or on a worker thread of its
// own. Every host operation is also reachable by code through
// AsioHostCommand.
//
// Lifecycle: closed -> loaded (init succeeded, buffers created) -> started
// (running) -> stopped and closed. One worker thread serves the host's whole
// life: it is created at the first start and ended by the shut-down command
// (code 5), which the destructor gives when nobody did.
//
// Threads: everything runs on the GUI thread except the driver's callbacks
// and the worker [audio]. A buffer switch does its work only inside the
// process gate, which is open while the buffers exist, so stopping and
// closing wait for a switch in progress before the driver disposes of its
// buffers and the host frees its float buffers. The driver's callbacks are
// plain functions without context; they reach the one host alive (at most
// one CAsioHost exists at a time).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "engine/AudioHosts.h"
#include "platform/audio/AsioDriver.h"
#include "platform/audio/CallbackGate.h"

class CAsioDriverList;

// The codes of AsioHostCommand; a and b are pointer-sized.
enum AsioHostCode : int {
    kAsioSetCallback = 0,     // a = AsioEngineCallbackFn, b = window
    kAsioOpenAndStart = 1,    // a = driver index -> the start result, -1 when not opened
    kAsioStopAndClose = 2,
    kAsioRun = 3,             // running, position = -buffer size
    kAsioPause = 4,
    kAsioShutDown = 5,        // ends the worker, deletes the driver list
    kAsioControlPanel = 6,    // -> the driver count
    kAsioDriverCount = 7,
    kAsioDriverName = 8,      // a = index, b = char[128] -> -1 for a bad index
    kAsioBufferSize = 9,      // a != 0: size for the next open; a = 0: b = 0 in use, 1 min, 2 max, 3 granularity
    kAsioSampleRate = 10,     // a != 0: set rate a; a = 0: the rate as a float at b
    kAsioChannelCounts = 13,  // a, b = int32_t* for inputs, outputs -> -1 without a driver
    kAsioOutputName = 14,     // a = channel, b = char[32]
    kAsioChannelMasks = 15,   // a = input mask, b = output mask
    kAsioInputName = 16,      // a = channel, b = char[32]
};

// The name of the host's worker thread, which runs the buffer switches the
// driver does not process on its own thread.
inline constexpr char kAsioWorkerThreadName[] = "pf asio worker";

class CAsioHost final : public CAsioHostBase {
public:
    // Channel records per direction; bit 31 of a mask never counts, so at
    // most 31 are used.
    static constexpr int kMaxChannels = 32;

    // The host takes the driver list (the shut-down command deletes it) and
    // calls the engine through the entries. [gui]
    CAsioHost(std::unique_ptr<CAsioDriverList> drivers, const AudioEngineEntries& engine);
    // Stops and closes the driver and shuts down. [gui]
    ~CAsioHost() override;
    CAsioHost(const CAsioHost&) = delete;
    CAsioHost& operator=(const CAsioHost&) = delete;

    // One entry for every host operation (AsioHostCode); 0 unless the code
    // answers something else. [gui]
    intptr_t AsioHostCommand(int code, intptr_t a = 0, intptr_t b = 0);

    // ----- CAsioHostBase
    // Nothing while the engine is started. Masks and counts from the asked
    // counts (bits 0 to 30), then opens the driver and starts it with the
    // engine entries' callback and processing enabled. A driver that did
    // not start is closed again. True when it runs.
    // (engine lock held) [gui]
    bool StartAsioEngine(int driverIndex, int inputCount, int outputCount, CWnd* window) override;
    void StopAsioEngine() override;
    void SetAsioSynth(CSynth* engine) override;
    void ForgetAsioSynth(CSynth* engine) override;
    int GetAsioBufferSize() override { return m_bufferSize.load(std::memory_order_relaxed); }
    int GetAsioMinBufferSize() override { return m_minBufferSize.load(std::memory_order_relaxed); }
    int GetAsioMaxBufferSize() override { return m_maxBufferSize.load(std::memory_order_relaxed); }
    int GetAsioBufferGranularity() override { return m_granularity.load(std::memory_order_relaxed); }
    double GetAsioSampleRate() override { return m_sampleRate.load(std::memory_order_relaxed); }
    int GetAsioInputCount() override;
    int GetAsioOutputCount() override;
    CString GetAsioInputName(int channel) override;
    CString GetAsioOutputName(int channel) override;
    void ShowAsioControlPanel() override;
    void ListAsioDrivers(CStringArray& names) override;
    void LetGoOfUntakenClient() override;
    void RefreshAsioDrivers() override;
    bool IsAsioDriverAvailable(int driverIndex) override;
    int TakeStoppedDriver() override;

    // Running 0, then when a driver is loaded: stop and close it. [gui]
    void StopAndCloseAsio();

    // The engine ASIO drives, null when none. [gui]
    CSynth* GetAsioSynth() const { return m_pAsioSynth; }

private:
    // The driver information the host keeps while a driver is open.
    struct DriverRecord {
        AsioDriverInfo info;
        int32_t inputChannels;   // at most kMaxChannels
        int32_t outputChannels;
        int32_t minimumSize;
        int32_t maximumSize;
        int32_t preferredSize;
        int32_t granularity;
        bool postOutput;         // outputReady answered at open
        int32_t inputBuffers;    // records made for each direction
        int32_t outputBuffers;
        // Record i of both describes one channel: the inputs in use first,
        // then the outputs.
        AsioBufferInfo bufferInfos[2 * kMaxChannels];
        AsioChannelInfo channelInfos[2 * kMaxChannels];
    };
    class SwitchEvent;

    // ----- Opening and closing [gui]
    // Code 1; processFromStart enables processing before the driver starts.
    int OpenAndStart(int driverIndex, bool processFromStart);
    int OpenAsioDriver(int driverIndex);
    // The size the buffers are made of: the size asked for when the driver
    // offers it in its steps, else its preferred size.
    int32_t ChooseBufferSize() const;
    AsioError CreateAsioBuffers();
    void CloseAsioDriver();
    void ShutDown();
    void SetMasks(uint32_t inputMask, uint32_t outputMask);
    void EnableProcessing();
    // The driver runs for this engine already (started by the engine
    // itself, not through SetAsioSynth).
    bool DrivesAlready(const CSynth& engine) const;

    // ----- Command helpers [gui]
    intptr_t BufferSizeCommand(intptr_t a, intptr_t b);
    intptr_t SampleRateCommand(intptr_t a, intptr_t b);
    intptr_t ChannelCountsCommand(int32_t* inputs, int32_t* outputs);
    // The channel's name from getChannelInfo into a 32-byte buffer; empty
    // without a driver or when the driver refuses.
    void ChannelName(bool input, intptr_t channel, char* name);
    intptr_t DriverNameCommand(intptr_t index, char* name);

    // ----- Buffer switches [audio]
    void OnBufferSwitch(int32_t half, bool directProcess, bool readPosition);
    void ProcessAsioBuffers(int32_t half);
    void AsioWorkerThread();

    // ----- The driver's callbacks, routed to the host alive [rt]
    static void AsioBufferSwitch(int32_t half, bool directProcess);
    static AsioTime* AsioBufferSwitchTimeInfo(AsioTime* time, int32_t half, bool directProcess);
    static void AsioSampleRateDidChange(double rate);
    static int32_t AsioMessage(int32_t selector, int32_t value);

    static std::atomic<CAsioHost*> s_host;

    std::unique_ptr<CAsioDriverList> m_drivers;
    const AudioEngineEntries m_engine;

    int m_driverIndex = -1;
    CAsioDriver* m_driver = nullptr;
    bool m_loaded = false;
    bool m_buffersCreated = false;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_quit{false};
    // Set by the driver's reset request, from its own thread; cleared at
    // each open and by TakeStoppedDriver.
    std::atomic<bool> m_driverStopped{false};
    int32_t m_inputsInUse = 6;
    int32_t m_outputsInUse = 2;
    uint32_t m_inputMask = 0x3F;
    uint32_t m_outputMask = 0x3;
    DriverRecord m_record{};
    int32_t m_askedBufferSize = 0;  // code 9's size for the next open
    std::atomic<int32_t> m_bufferSize{0};  // the buffers' size
    std::atomic<int32_t> m_minBufferSize{0};
    std::atomic<int32_t> m_maxBufferSize{0};
    std::atomic<int32_t> m_granularity{0};
    std::atomic<double> m_sampleRate{44100.0};
    AsioCallbacks m_callbacks{};

    std::array<std::unique_ptr<float[]>, kMaxChannels> m_inputStore, m_outputStore;
    std::array<float*, kMaxChannels> m_inputFloats{}, m_outputFloats{};
    // Open while the buffers exist; a switch works inside it.
    pf::CallbackGate m_processGate;

    std::unique_ptr<SwitchEvent> m_event;
    std::thread m_worker;
    std::atomic<int32_t> m_pendingHalf{0};
    std::atomic<uint32_t> m_samplePosition{0};  // wraps; passed on as a signed 32-bit value
    std::atomic<AsioEngineCallbackFn> m_engineCallback{nullptr};
    CWnd* m_pWindow = nullptr;

    CSynth* m_pAsioSynth = nullptr;
    bool m_engineStarted = false;
};
