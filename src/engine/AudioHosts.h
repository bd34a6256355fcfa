// The engine's view of the two audio device hosts: the ASIO host (our driver
// interface) and the DirectSound host (the audio library). One of each is
// installed for the program; until a driver layer installs its own, the
// installed hosts have no device: starts fail, lists are empty, counts and
// sizes are 0.
//
// An engine (CSynth) is driven by at most one host at a time; the hosts call
// back into the engine for its render work and for start and stop when a
// schematic window takes the focus.
#pragma once

#include "platform/mfc/Collections.h"
#include "platform/mfc/String.h"

class CSynth;
class CWnd;

// ---------------------------------------------------------------------------
// The engine as the hosts call it

// The ASIO engine callback: one call per buffer half with per-channel float
// buffers of `frames` values each way, the channel counts in use and the
// host's running sample counter (wrapping in 32 bits). Answers 0. [audio]
using AsioEngineCallbackFn = int (*)(float** inputs, float** outputs, int inputCount, int outputCount,
                                     int frames, int position);

// The engine operations a host calls: the program gives the engine's own
// (CSynth's start and stop operations, its renders and its sample-rate
// report), tests give doubles. Every entry is set.
struct AudioEngineEntries {
    // CSynth::StartAsio(fromInput) and CSynth::StopAsio(clearSelection);
    // they take the engine's locks themselves. [gui]
    void (*startAsio)(CSynth& engine, bool fromInput);
    void (*stopAsio)(CSynth& engine, bool clearSelection);
    // What StartAsioEngine installs as the engine callback. It must not wait
    // for the engine mutex without bound: a stop waits for the buffer switch
    // in progress while it holds that mutex. [audio]
    AsioEngineCallbackFn asioEngineCallback;
    // The driver changed its sample rate; the engine tells the user (from
    // a driver's callback through the audio report ring). [rt]
    void (*allSampleRateChanged)(double rate);
    // CSynth::StartDirectSound() and CSynth::StopDirectSound(clearSelection).
    // [gui]
    void (*startDirectSound)(CSynth& engine);
    void (*stopDirectSound)(CSynth& engine, bool clearSelection);
    // CSynth::RenderDirectSound on the driven engine: sampleCount 16-bit
    // samples, interleaved stereo. [audio]
    void (*renderDirectSound)(CSynth& engine, int sampleCount, short* buffer);
};

// The engine's own entries: CSynth's starts and stops, the ASIO engine
// callback and the DirectSound render of the render path, and the engine's
// sample-rate notice. The program makes its hosts with them. [any]
const AudioEngineEntries& EngineAudioEntries();

class CAsioHostBase {
public:
    virtual ~CAsioHostBase() = default;

    // ----- Start and stop
    // Opens and starts the driver at the index with the channel counts
    // asked for (at most 31 used) and sends its buffer switches to the
    // engine callback; nothing while the engine is started. True when the
    // driver runs. (engine lock held) [gui]
    virtual bool StartAsioEngine(int driverIndex, int inputCount, int outputCount, CWnd* window) = 0;
    // Stops and closes the driver when the engine is started. (engine lock
    // held) [gui]
    virtual void StopAsioEngine() = 0;

    // ----- The driven engine
    // Makes the engine the one ASIO drives, stopping the previous one's
    // ASIO and starting the new one's when it has a driver selected; null
    // stops and forgets. [gui]
    virtual void SetAsioSynth(CSynth* engine) = 0;
    // Stops and forgets the engine when it is the driven one; the engine's
    // destructor calls it. (engine lock held) [gui]
    virtual void ForgetAsioSynth(CSynth* engine) = 0;

    // ----- The open driver
    virtual int GetAsioBufferSize() = 0;        // [any]
    virtual int GetAsioMinBufferSize() = 0;     // [any]
    virtual int GetAsioMaxBufferSize() = 0;     // [any]
    virtual int GetAsioBufferGranularity() = 0; // [any]
    virtual double GetAsioSampleRate() = 0;     // [any]
    // Channel counts, 0 without a driver; names, empty without one. [gui]
    virtual int GetAsioInputCount() = 0;
    virtual int GetAsioOutputCount() = 0;
    virtual CString GetAsioInputName(int channel) = 0;
    virtual CString GetAsioOutputName(int channel) = 0;
    // Opens the driver's control panel, or says that no driver is open.
    // [gui]
    virtual void ShowAsioControlPanel() = 0;

    // ----- Installed drivers
    // Empties the array and appends every installed driver's name. [gui]
    virtual void ListAsioDrivers(CStringArray& names) = 0;
    // Closes the JACK client the driver list kept from its check unless a
    // driver has taken it; hosts that keep none do nothing. Called once the
    // default devices are chosen. [gui]
    virtual void LetGoOfUntakenClient() {}
    // Looks for drivers that became available since the list was made (a
    // JACK server started after the program); a driver found is added at
    // the end, so the indices of the others stay. [gui]
    virtual void RefreshAsioDrivers() {}
    // Whether the driver at the index may be opened as far as the last look
    // went: a listed driver whose device has gone since (a JACK server that
    // ended) keeps its index but is not offered. [gui]
    virtual bool IsAsioDriverAvailable(int /*driverIndex*/) { return true; }

    // ----- A driver that stops on its own
    // The index of the started driver when it has stopped under the engine
    // since the last call (its JACK server ended, its period changed: it
    // asked to be reset), once; -1 otherwise. The host keeps it started
    // until the engine stops it. [gui]
    virtual int TakeStoppedDriver() { return -1; }
};

class CDirectSoundHostBase {
public:
    virtual ~CDirectSoundHostBase() = default;

    // ----- Start and stop
    // Opens and starts the stream on the output device for the driven
    // engine; nothing while it runs. True when the stream runs. (engine lock
    // held) [gui]
    virtual bool InitDirectSound(int deviceId) = 0;
    // Closes the stream when it runs; no callback runs once it returns.
    // (engine lock held) [gui]
    virtual void StopDirectSound() = 0;

    // ----- The driven engine
    // Makes the engine (or null) the one the stream renders. [gui]
    virtual void SetDirectSoundSynth(CSynth* engine) = 0;
    // Forgets an engine that goes away, stopping its stream. (engine lock
    // held) [gui]
    virtual void ReleaseDirectSoundSynth(CSynth* engine) = 0;

    // ----- The host's own pause, raised by a preset manager around a
    // program switch; the stream outputs silence while it is set. [any]
    virtual void SetDirectSoundPaused(bool paused) = 0;
    virtual bool IsDirectSoundPaused() = 0;

    // ----- Devices
    // Appends the name of every device with output channels, in device
    // order; a name's position is its device id. [gui]
    virtual void ListDirectSoundOutputs(CStringArray& names) = 0;
    // Reads the device list again, unless a stream runs (its device ids
    // must stay what they were when it opened). [gui]
    virtual void RefreshDirectSoundOutputs() {}
    // The sample rate of the running stream; 44,100 while none runs. [any]
    virtual double GetDirectSoundSampleRate() = 0;

    // ----- A stream that stops on its own
    // The engine the stream renders when the stream has ended under it
    // since the last call (its device went away: a sound card unplugged, a
    // JACK server that ended), once; null otherwise. The stream stays open
    // until the engine stops it. [gui]
    virtual CSynth* TakeStoppedStream() { return nullptr; }
};

// The installed hosts. [any]
CAsioHostBase& GetAsioHost();
CDirectSoundHostBase& GetDirectSoundHost();

// Installs a host for the program (the driver layers at start-up, tests);
// null installs the host without devices again. The caller keeps ownership
// and keeps the host alive while it is installed. [gui]
void InstallAsioHost(CAsioHostBase* host);
void InstallDirectSoundHost(CDirectSoundHostBase* host);
