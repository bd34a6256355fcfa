// CSynth: starting and stopping the audio devices, and the sample rate.
//
// The audio state (0 stopped, 1 DirectSound, 2 ASIO) is program-wide and
// changes only under the engine mutex, together with the device it stands
// for, so a render never sees a state whose device is half started. It
// keeps the engine whose start set it: when that engine is deleted, its
// device stops and the state goes to 0 with it, so that the next engine's
// start compiles as a start from silence does. Each
// operation takes the graph mutex first: the components it calls change
// their connectors and selections.
#include <cmath>
#include <initializer_list>
#include <mutex>
#include <string>

#include "core/graph/InstBase.h"
#include "settings/AppSettings.h"
#include "engine/AudioHosts.h"
#include "engine/AudioRender.h"
#include "engine/EngineNeighbours.h"
#include "settings/ProductFlags.h"
#include "engine/Synth.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/AudioReportRing.h"
#include "platform/win32/Locks.h"

namespace {

using MutexLock = std::lock_guard<pf::RankedRecursiveMutex>;

// The channels an ASIO start asks for in each direction.
constexpr int kAsioChannelsAsked = 32;
constexpr int kDefaultSampleRate = 44100;

bool DiagnosticSettingOn()
{
    return GetAppSettings().m_internal == CAppSettings::kInternalAccessValue;
}

// What the user reads when a driver does not start: its name as the
// driver list gives it.
std::string DriverNotStartedText(int driver)
{
    CStringArray drivers;
    GetAsioHost().ListAsioDrivers(drivers);
    if (driver < int(drivers.size()))
        return "The audio driver \"" + drivers[size_t(driver)].std() + "\" could not be started";
    return "Audio driver " + std::to_string(driver) + " could not be started";
}

// The running family's device stopped and the state 0. (engine lock held)
void StopAsioDriverNoLock()
{
    ForgetAsioComponentsNoLock();
    GetAsioHost().StopAsioEngine();
    CSynth::SetAudioStateNoLock(CSynth::kAudioStopped);
}

// The user's name of the DirectSound device with that id: as the device
// list gives it now, before an open that takes the list anew (the device
// may have gone by then, taking its place in the list with it).
std::string DirectSoundDeviceText(int device)
{
    CStringArray devices;
    GetDirectSoundHost().ListDirectSoundOutputs(devices);
    if (device >= 0 && device < int(devices.size()))
        return "The audio device \"" + devices[size_t(device)].std() + "\" could not be opened";
    return "Audio device " + std::to_string(device) + " could not be opened";
}

void StopDirectSoundStreamNoLock()
{
    GetDirectSoundHost().StopDirectSound();
    CSynth::SetAudioStateNoLock(CSynth::kAudioStopped);
}

// Stops the family that runs in the state, and clears the selections of
// its components when asked; nothing while the other family runs, or none.
void StopFamily(int state, void (*stopNoLock)(), std::initializer_list<CAudioDeviceBase*> components,
                bool clearSelection)
{
    if (IsPluginProduct())
        return;
    MutexLock graph(pf::GraphMutex());
    MutexLock engine(pf::EngineMutex());
    if (CSynth::GetAudioState() != state)
        return;
    stopNoLock();
    if (!clearSelection)
        return;
    for (CAudioDeviceBase* component : components)
        if (component)
            component->ClearAudioDeviceSelection();
}

} // namespace

// ===========================================================================
// Start and stop
// ===========================================================================

void CSynth::StartAsio(bool fromInput)
{
    if (IsPluginProduct() || IsHeldOnceLoaded())
        return;
    int failedDriver = -1;
    {
        MutexLock graph(pf::GraphMutex());
        if (!m_pAsioIn && !m_pAsioOut)
            return;
        SetDiagnosticMode(DiagnosticSettingOn());
        if (GetAudioState() == kAudioStopped)
            Compile(true);
        MutexLock engine(pf::EngineMutex());
        if (GetAudioState() == kAudioDirectSound) {
            StopDirectSoundStreamNoLock();
            if (m_pDirectSoundOut)
                m_pDirectSoundOut->ClearAudioDeviceSelection();
        }
        if (GetAudioState() == kAudioAsio)
            StopAsioDriverNoLock();

        CAudioDeviceBase* asking = fromInput && m_pAsioIn ? static_cast<CAudioDeviceBase*>(m_pAsioIn)
                                                          : static_cast<CAudioDeviceBase*>(m_pAsioOut);
        const int driver = asking ? asking->GetSelectedIndex() : -1;
        if (driver < 0)
            return;
        DriveAsioComponentsNoLock(this);
        // Without an ASIO In nothing reads the driver's inputs: none are
        // asked for, so a schematic that only plays never opens a capture
        // device (a desktop's microphone).
        const int inputs = m_pAsioIn ? kAsioChannelsAsked : 0;
        if (!GetAsioHost().StartAsioEngine(driver, inputs, kAsioChannelsAsked, nullptr)) {
            // The host says nothing when a driver fails to load.
            ForgetAsioComponentsNoLock();
            asking->ClearAudioDeviceSelection();
            failedDriver = driver;
        } else {
            SetAudioStateNoLock(kAudioAsio, this);
            if (fromInput) {
                if (m_pAsioOut)
                    m_pAsioOut->SelectDriver(driver);
            } else if (m_pAsioIn) {
                m_pAsioIn->SelectDriver(driver);
            }
        }
    }
    // Shown once the locks are released: a box waits for the user.
    if (failedDriver >= 0)
        ReportMessage("%s", DriverNotStartedText(failedDriver).c_str());
}

void CSynth::StartDirectSound()
{
    if (IsPluginProduct() || IsHeldOnceLoaded())
        return;
    std::string failure;
    {
        MutexLock graph(pf::GraphMutex());
        if (!HasDirectSoundOut())
            return;
        SetDiagnosticMode(DiagnosticSettingOn());
        if (GetAudioState() == kAudioStopped)
            Compile(true);
        if (GetAudioState() == kAudioAsio)
            StopAsio(true);
        MutexLock engine(pf::EngineMutex());
        if (GetAudioState() == kAudioDirectSound)
            StopDirectSoundStreamNoLock();
        const int device = m_pDirectSoundOut->GetSelectedIndex();
        const std::string notOpened = DirectSoundDeviceText(device);
        // The host's own reports of a failed open ("invalid device id" and
        // the library's code) would wait for the user with the engine mutex
        // held; the user is told below, in words, which device failed.
        pf::GatheredBoxes hostReports;
        if (GetDirectSoundHost().InitDirectSound(device)) {
            SetAudioStateNoLock(kAudioDirectSound, this);
        } else {
            m_pDirectSoundOut->ClearAudioDeviceSelection();
            failure = notOpened;
        }
    }
    // Shown once the locks are released: a box waits for the user.
    if (!failure.empty())
        ReportMessage("%s", failure.c_str());
}

void CSynth::StopOwnAudioNoLock()
{
    if (GetAudioEngineNoLock() != this)
        return;
    if (GetAudioState() == kAudioAsio)
        StopAsioDriverNoLock();
    else if (GetAudioState() == kAudioDirectSound)
        StopDirectSoundStreamNoLock();
}

void CSynth::StopAsio(bool clearSelection)
{
    StopFamily(kAudioAsio, StopAsioDriverNoLock, {m_pAsioIn, m_pAsioOut}, clearSelection);
}

void CSynth::StopDirectSound(bool clearSelection)
{
    StopFamily(kAudioDirectSound, StopDirectSoundStreamNoLock, {m_pDirectSoundOut}, clearSelection);
}

// ===========================================================================
// Sample rate
// ===========================================================================

bool CSynth::SetSampleRate(int rate)
{
    MutexLock graph(pf::GraphMutex());
    if (rate == m_sampleRate.Load())
        return false;
    {
        MutexLock engine(pf::EngineMutex());
        m_sampleRate = rate;
        NoteDrivenSampleRateNoLock(this, rate);
    }
    for (size_t i = 0; i < m_sampleRateInsts.size(); ++i)
        m_sampleRateInsts[i]->OnSampleRateChanged();
    return true;
}

bool CSynth::ApplyDriverSampleRate()
{
    const int state = GetAudioState();
    if (state == kAudioStopped)
        return SetSampleRate(kDefaultSampleRate);
    // The DirectSound stream runs at the rate its device took.
    const double rate =
        state == kAudioAsio ? GetAsioHost().GetAsioSampleRate() : GetDirectSoundHost().GetDirectSoundSampleRate();
    // Also false for NaN: a device's nonsense never becomes the rate.
    if (!(rate >= 1.0 && rate < 2147483648.0))
        return false;
    return SetSampleRate(int(rate));
}

void CSynth::AllSampleRateChanged(double rate)
{
    if (pf::CurrentThreadRole() != pf::ThreadRole::Audio) {
        ReportMessage("CSynth::AllSampleRateChanged> sampleRate=%f", rate);
        return;
    }
    // A driver's callback: the report ring carries the rate as whole hertz
    // and millionths, which print as %f does. A rate that is no such pair
    // of 32-bit numbers is reported as 0.
    const double micro = std::round(rate * 1e6);
    const bool fits = micro >= 0.0 && micro < 2147483648.0 * 1e6;
    const long long whole = fits ? static_cast<long long>(micro) : 0;
    pf::AudioReports().Push(pf::AudioReport::kSampleRateChanged, int(whole / 1000000), int(whole % 1000000));
}
