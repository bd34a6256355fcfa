// The audio library over PortAudio 19 (ALSA, JACK and whatever host APIs
// the installed PortAudio has); its JACK client is named "Patchforge", as
// the program's own JACK driver is, and the program's own JACK clients are
// never offered as devices. The device list is taken at every
// Initialize; queried outside a use, it is taken once by an Initialize and
// Terminate of its own. ALSA's and libjack's error printing is off while
// PortAudio initialises, so probing a machine without cards or server
// prints nothing. A Terminate without a use does not reach PortAudio, so
// every PortAudio initialisation is balanced by exactly one termination.
// The first list can be taken ahead, on a worker (ProbeAhead): PortAudio
// probes every device of every sound system as it initialises, which takes
// a start more than its first audio block; every call waits for the probe.
// A JACK server that ends under the library's client does not abort that
// termination (JackGoneServer.cpp).
#pragma once

#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/AudioLibrary.h"

class CPortAudioLibrary : public CAudioLibrary {
public:
    CPortAudioLibrary() = default;
    ~CPortAudioLibrary() override = default;

    int Initialize() override;
    int Terminate() override;
    int CountDevices() override;
    const AudioDeviceInfo* GetDeviceInfo(int device) override;
    int GetDefaultInputDeviceID() override;
    int GetDefaultOutputDeviceID() override;
    bool SupportsOutputRate(int device, int channels, AudioSampleFormat format, double rate) override;
    int OpenStream(CAudioStream** stream, const AudioStreamParameters& parameters) override;
    int StartStream(CAudioStream* stream) override;
    int CloseStream(CAudioStream* stream) override;
    bool HasStreamEnded(CAudioStream* stream) override;
    std::string GetLastErrorText() const override { return m_lastError; }
    void RefreshDevices() override;

    // Starts taking the device list on a worker, unless the library was
    // used already. [any]
    void ProbeAhead();
    // Waits for a probe started ahead; none starts after. [any]
    void WaitForProbe();

private:
    int InitializeNow();
    int TerminateNow();
    // The native list once, outside a use.
    void EnsureDevices();
    void TakeDevices();
    int Failed(int portAudioError);

    CAudioDeviceList m_devices;
    bool m_haveDevices = false;
    int m_uses = 0;
    std::string m_lastError;
    std::mutex m_probeMutex;
    std::thread m_probe;
    bool m_probeClosed = false; // a call came: no probe starts now
};

// PortAudio 19's result under our codes: its codes from invalid channel
// count (-9998) to device unavailable (-9985) are one below ours, its
// unanticipated host error becomes kAudioHostError and any other failure
// kAudioInternalError; 0 and positive values pass.
int ClassicAudioError(int portAudioError);
