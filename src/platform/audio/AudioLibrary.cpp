/*
 * Holds what the audio back ends share: sample widths, the gated call into a stream's callback,
 * the renumbering of native devices, and the choice of the current library. That choice is one
 * atomic pointer, and PortAudio, built on first use, stands in while it is null.
 */
#include "platform/audio/AudioLibrary.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/audio/PortAudioLibrary.h"
#include "platform/win32/Locks.h"

int AudioFormatBytes(AudioSampleFormat format)
{
    switch (format) {
    case AudioSampleFormat::Float32:
    case AudioSampleFormat::Int32:
        return 4;
    case AudioSampleFormat::Int24:
        return 3;
    case AudioSampleFormat::Int16:
        return 2;
    case AudioSampleFormat::Int8:
    case AudioSampleFormat::UInt8:
        return 1;
    }
    return 0;
}

int CAudioStream::RunCallback(const void* input, void* output, unsigned long frames, double outTime)
{
    pf::AudioThreadScope audio;
    pf::CallbackGateScope inside(m_gate);
    if (inside.Entered())
        return m_parameters.callback(input, output, frames, outTime, m_parameters.userData);
    // The gate is closed, so the buffer still has to be filled: 256 frames of 2 Int16 channels
    // clear 1024 bytes. An unknown format has width 0 and clears nothing.
    if (output != nullptr)
        std::memset(output, 0,
                    size_t(frames) * size_t(m_parameters.outputChannels)
                        * size_t(AudioFormatBytes(m_parameters.outputFormat)));
    return 0;
}

int CAudioLibrary::GetMinNumBuffers(int device, unsigned long framesPerBuffer, double sampleRate)
{
    const AudioDeviceInfo* info = GetDeviceInfo(device);
    if (info == nullptr || framesPerBuffer == 0)
        return 2;
    // Rounded up so the buffers cover the whole latency: 0.02 s at 44100 Hz is 882 frames, 3.4
    // buffers of 256, so 4.
    const double buffers = std::ceil(info->defaultLowOutputLatency * sampleRate / double(framesPerBuffer));
    return std::max(2, int(buffers));
}

void CAudioDeviceList::Assign(std::vector<AudioDeviceInfo> native, int nativeDefaultInput,
                              int nativeDefaultOutput)
{
    const int count = int(native.size());
    auto hasOutputs = [&](int i) { return native[size_t(i)].maxOutputChannels > 0; };
    m_native.clear();
    // With outputs on native 1 and 2, default 2, and a capture-only 0, the order becomes 2, 1, 0.
    // Without a usable default, the first native device with outputs gets id 0.
    if (nativeDefaultOutput >= 0 && nativeDefaultOutput < count && hasOutputs(nativeDefaultOutput))
        m_native.push_back(nativeDefaultOutput);
    for (int i = 0; i < count; ++i)
        if (hasOutputs(i) && i != nativeDefaultOutput)
            m_native.push_back(i);
    for (int i = 0; i < count; ++i)
        if (!hasOutputs(i) && native[size_t(i)].maxInputChannels > 0)
            m_native.push_back(i);

    m_devices.clear();
    m_defaultInput = kAudioNoDevice;
    for (int id = 0; id < int(m_native.size()); ++id) {
        const int index = m_native[size_t(id)];
        // Moving is possible because each native index occurs once in m_native; the checks after
        // it read the moved entry.
        m_devices.push_back(std::move(native[size_t(index)]));
        if (index == nativeDefaultInput && m_devices.back().maxInputChannels > 0)
            m_defaultInput = id;
    }
}

const AudioDeviceInfo* CAudioDeviceList::Info(int id) const
{
    return id >= 0 && id < Count() ? &m_devices[size_t(id)] : nullptr;
}

int CAudioDeviceList::NativeIndex(int id) const
{
    return id >= 0 && id < Count() ? m_native[size_t(id)] : kAudioNoDevice;
}

namespace pf {
namespace {

std::atomic<CAudioLibrary*> g_installed{nullptr};

CPortAudioLibrary& PortAudio()
{
    // Never destroyed: a stream may still be closed while the program exits.
    static CPortAudioLibrary* portAudio = new CPortAudioLibrary();
    return *portAudio;
}

} // namespace

CAudioLibrary& CurrentAudioLibrary()
{
    // Loaded once, so the pointer tested is the one returned.
    if (CAudioLibrary* installed = g_installed.load())
        return *installed;
    return PortAudio();
}

void ProbeAudioDevicesAhead()
{
    if (!g_installed.load())
        PortAudio().ProbeAhead();
}

void FinishAudioDevicesProbe()
{
    PortAudio().WaitForProbe();
}

CAudioLibrary* SetAudioLibrary(CAudioLibrary* library)
{
    // Null comes back when PortAudio was in use, and passing that null in again restores it.
    return g_installed.exchange(library);
}

} // namespace pf
