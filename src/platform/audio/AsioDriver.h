// The low-latency driver interface of the program: the records a host and a
// driver exchange, and the thirteen methods every driver answers.
//
// A host opens a driver through CAsioDriverList, calls init, asks for its
// channels, sizes and rate, creates double buffers for the channels it wants
// (createBuffers), and then receives one bufferSwitch per buffer half from
// the driver's own thread while the driver runs: the host reads the input
// half and fills the output half before it returns (direct processing), or
// hands the half to a worker of its own. Every method answers kAsioOk (0) on
// success; init answers true or false.
//
// Threads: every method is called from one controlling thread [any], except
// getSamplePosition and outputReady, which the host also calls from inside a
// bufferSwitch [rt]. The callbacks arrive on the driver's audio thread [rt];
// asioMessage may also arrive on another driver thread [rt].
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Results
typedef int32_t AsioError;

enum : AsioError {
    kAsioOk = 0,
    kAsioNotPresent = -1,        // no driver behind the call (not initialised, server gone)
    kAsioHardwareFailure = -2,   // the device or file refused
    kAsioInvalidParameter = -3,  // a value outside what the driver offers
    kAsioInvalidMode = -4,       // a call in the wrong state (start without buffers, ...)
    kAsioNoMemory = -5,
};

// ---------------------------------------------------------------------------
// Sample types of a channel's buffers, by number.
enum AsioSampleType : int32_t {
    kAsioInt16MSB = 0,
    kAsioInt24MSB = 1,
    kAsioInt32MSB = 2,
    kAsioFloat32MSB = 3,
    kAsioFloat64MSB = 4,
    kAsioInt32MSB16 = 8,
    kAsioInt32MSB18 = 9,
    kAsioInt32MSB20 = 10,
    kAsioInt32MSB24 = 11,
    kAsioInt16LSB = 16,
    kAsioInt24LSB = 17,
    kAsioInt32LSB = 18,
    kAsioFloat32LSB = 19,
    kAsioFloat64LSB = 20,
    kAsioInt32LSB16 = 24,
    kAsioInt32LSB18 = 25,
    kAsioInt32LSB20 = 26,
    kAsioInt32LSB24 = 27,
};

// ---------------------------------------------------------------------------
// Records

// What the host knows of the driver it opened; the host fills it.
struct AsioDriverInfo {
    int32_t asioVersion;
    int32_t driverVersion;
    char name[32];
    char errorMessage[124];
    void* sysRef;  // the window handed to init
};

// One channel's double buffer. The host sets isInput and channelNum; the
// driver's createBuffers sets the two halves.
struct AsioBufferInfo {
    int32_t isInput;
    int32_t channelNum;
    void* buffers[2];
};

// One channel's description. The host sets channel and isInput; the driver's
// getChannelInfo fills the rest.
struct AsioChannelInfo {
    int32_t channel;
    int32_t isInput;
    int32_t isActive;  // 1 when the channel has buffers
    int32_t channelGroup;
    AsioSampleType type;
    char name[32];
};

// The time of one buffer switch, for bufferSwitchTimeInfo.
struct AsioTime {
    int64_t samplePosition;  // frames since the driver started, at the half's first frame
    int64_t systemTime;      // CLOCK_MONOTONIC nanoseconds at the switch
    double sampleRate;
    uint32_t flags;          // kAsioSamplePositionValid | kAsioSystemTimeValid
};

enum : uint32_t {
    kAsioSamplePositionValid = 1,
    kAsioSystemTimeValid = 2,
};

// Selectors of asioMessage.
enum AsioMessageSelector : int32_t {
    kAsioSelectorSupported = 1,  // value: is this selector answered?
    kAsioEngineVersion = 2,
    kAsioResetRequest = 3,       // the driver must be closed and opened again
    kAsioBufferSizeChange = 4,
    kAsioResyncRequest = 5,
    kAsioLatenciesChanged = 6,
    kAsioSupportsTimeInfo = 7,
    kAsioSupportsTimeCode = 8,
};

// The host's four callbacks, in this order. [rt]
struct AsioCallbacks {
    void (*bufferSwitch)(int32_t half, bool directProcess);
    void (*sampleRateDidChange)(double rate);
    int32_t (*asioMessage)(int32_t selector, int32_t value);
    AsioTime* (*bufferSwitchTimeInfo)(AsioTime* time, int32_t half, bool directProcess);
};

// ---------------------------------------------------------------------------
// The driver interface
class CAsioDriver {
public:
    virtual ~CAsioDriver() = default;

    // Prepares the driver; false when it cannot run (no device, no server).
    // sysRef is the host's window, kept for the driver's own boxes. [any]
    virtual bool init(void* sysRef) = 0;
    virtual AsioError getChannels(int32_t* inputs, int32_t* outputs) = 0;
    // Buffer sizes in frames. granularity > 0: sizes from minimum to maximum
    // in steps of it; 0: only the preferred size; -1: powers of two. [any]
    virtual AsioError getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                                    int32_t* granularity) = 0;
    virtual AsioError getSampleRate(double* rate) = 0;
    virtual AsioError setSampleRate(double rate) = 0;
    // info->channel and info->isInput name the channel. [any]
    virtual AsioError getChannelInfo(AsioChannelInfo* info) = 0;
    // Allocates both halves of every channel in the records (zeroed) and
    // keeps the callbacks; one set of buffers at a time. [any]
    virtual AsioError createBuffers(AsioBufferInfo* infos, int32_t count, int32_t bufferSize,
                                    const AsioCallbacks* callbacks) = 0;
    // Stops a running driver first. Once it returns, no callback runs and
    // the buffers are gone. [any]
    virtual AsioError disposeBuffers() = 0;
    // Buffer switches begin; needs buffers. [any]
    virtual AsioError start() = 0;
    // Once it returns, no bufferSwitch runs. [any]
    virtual AsioError stop() = 0;
    // Shows the driver's settings. [gui]
    virtual AsioError controlPanel() = 0;
    // The position and time of the current half's first frame. [rt]
    virtual AsioError getSamplePosition(int64_t* samplePosition, int64_t* systemTime) = 0;
    // The host has filled the output half of the current switch. [rt]
    virtual AsioError outputReady() = 0;
};
