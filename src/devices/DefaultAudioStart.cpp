#include "devices/DefaultAudioStart.h"

#include <mutex>

#include "core/graph/InstBase.h"
#include "core/module/PresetServices.h"
#include "engine/AudioHosts.h"
#include "engine/AudioRender.h"
#include "engine/EngineNeighbours.h"
#include "engine/Synth.h"
#include "platform/mfc/MessageBox.h"
#include "platform/audio/NullAsioDriver.h"
#include "platform/win32/AudioReportRing.h"
#include "platform/win32/Locks.h"

namespace {

// Selects the item unless it is selected already; whether it is selected
// afterwards (a device that did not start leaves its item clear).
bool Select(CInstBase* component, int item)
{
    auto* selector = component ? dynamic_cast<CSelectorItemsBase*>(component) : nullptr;
    if (!selector || item < 0 || item >= selector->GetItemCount())
        return false;
    if (!selector->IsItemSelected(item))
        selector->ToggleItem(item);
    return selector->IsItemSelected(item);
}

// The ASIO Out's selection is the engine's driver; the ASIO In shows the
// same. Without an ASIO Out the ASIO In's counts.
CInstBase* EngineAsioComponent(const DefaultAudioComponents& components)
{
    return components.asioOut ? components.asioOut : components.asioIn;
}

// The text of a component's item, empty for none.
std::string ItemText(CInstBase* component, int item)
{
    auto* selector = component ? dynamic_cast<CSelectorItemsBase*>(component) : nullptr;
    return selector && item >= 0 && item < selector->GetItemCount() ? selector->GetItemText(item).std()
                                                                     : std::string();
}

// Starts the first device of the start order other than `item` of `failed`
// (the audible ASIO driver, the first DirectSound device, the silent
// driver); the name of the one that plays, empty when only the silent
// driver (or nothing) is left.
std::string StartNextDevice(const DefaultAudioComponents& components, const CStringArray& asioDrivers,
                            CInstBase* failed, int item)
{
    const bool failedAsio =
        failed != nullptr && (failed == components.asioIn || failed == components.asioOut);
    const bool failedDirectSound = failed != nullptr && failed == components.directSoundOut;
    CInstBase* asio = EngineAsioComponent(components);
    const int audible = FirstAudibleAsioDriver(asioDrivers);
    const int silent = SilentAsioDriver(asioDrivers);
    if (!(failedAsio && item == audible) && Select(asio, audible))
        return asioDrivers[size_t(audible)].std();
    if (!(failedDirectSound && item == 0) && Select(components.directSoundOut, 0))
        return ItemText(components.directSoundOut, 0);
    if (!(failedAsio && item == silent))
        Select(asio, silent);
    return std::string();
}

// "The audio device "NAME" WHAT: playing ..." with where the schematic
// plays now.
std::string DeviceNotice(const std::string& name, const char* what, const std::string& playing)
{
    return "The audio device \"" + name + "\" " + what + ": " +
           (playing.empty() ? "playing silently" : "playing on \"" + playing + "\" instead");
}

int SelectedIndexOf(CInstBase* component)
{
    auto* device = component ? dynamic_cast<CAudioDeviceBase*>(component) : nullptr;
    return device ? device->GetSelectedIndex() : -1;
}

// The engine ASIO drives, null while ASIO does not run. [gui]
CSynth* DrivenAsioEngine()
{
    std::lock_guard<pf::RankedRecursiveMutex> lock(pf::EngineMutex());
    return CSynth::GetAudioState() == CSynth::kAudioAsio ? GetDrivenAsioEngineNoLock() : nullptr;
}

// The device lists read again, so that a device that has gone is neither
// offered nor chosen. (graph lock held) [gui]
void RefreshDeviceComponents(const DefaultAudioComponents& components)
{
    GetAsioHost().RefreshAsioDrivers();
    GetDirectSoundHost().RefreshDirectSoundOutputs();
    for (CInstBase* device : {components.asioIn, components.asioOut, components.directSoundOut}) {
        if (auto* selector = device ? dynamic_cast<CSelectorItemsBase*>(device) : nullptr)
            selector->RefreshItems();
    }
}

// The components show their new selection. [gui]
void RepaintDeviceComponents(CSynth& engine, const DefaultAudioComponents& components)
{
    for (CInstBase* device : {components.asioIn, components.asioOut, components.directSoundOut}) {
        if (!device)
            continue;
        CRedrawRequest request;
        request.component = device;
        engine.Redraw(request);
    }
}

// A driver that stopped: opened again, else the fall-back. [gui]
std::string RecoverStoppedDriver()
{
    const int driver = GetAsioHost().TakeStoppedDriver();
    if (driver < 0)
        return std::string();
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    CSynth* engine = DrivenAsioEngine();
    if (!engine)
        return std::string();
    const DefaultAudioComponents components = EngineAudioComponents(*engine);
    CInstBase* asio = EngineAsioComponent(components);
    const std::string name = ItemText(asio, driver);
    // The hosts' own reports of a start that fails are kept off the screen:
    // the notice says what happened.
    pf::GatheredBoxes gathered;
    // Opened again: a driver whose period changed plays on at once.
    engine->StartAsio(components.asioOut == nullptr);
    if (DrivenAsioEngine() == engine && SelectedIndexOf(asio) == driver)
        return std::string();
    RefreshDeviceComponents(components);
    CStringArray asioDrivers;
    GetAsioHost().ListAsioDrivers(asioDrivers);
    const std::string playing = StartNextDevice(components, asioDrivers, asio, driver);
    RepaintDeviceComponents(*engine, components);
    return DeviceNotice(name, "stopped", playing);
}

// A stream whose device went away: closed, and the device lists read again
// (the library's list only while no stream runs), so that the gone device
// is neither offered nor chosen; then the fall-back, which does not try the
// device that stopped. [gui]
std::string RecoverStoppedStream()
{
    CSynth* engine = GetDirectSoundHost().TakeStoppedStream();
    if (!engine)
        return std::string();
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    const DefaultAudioComponents components = EngineAudioComponents(*engine);
    CInstBase* directSound = components.directSoundOut;
    const std::string name = ItemText(directSound, SelectedIndexOf(directSound));
    pf::GatheredBoxes gathered;
    engine->StopDirectSound(true);
    RefreshDeviceComponents(components);
    // Where the gone device is still listed, it is not tried again.
    const int gone = ItemText(directSound, 0) == name ? 0 : -1;
    CStringArray asioDrivers;
    GetAsioHost().ListAsioDrivers(asioDrivers);
    const std::string playing = StartNextDevice(components, asioDrivers, directSound, gone);
    RepaintDeviceComponents(*engine, components);
    return DeviceNotice(name, "stopped", playing);
}

} // namespace

DefaultAudioComponents EngineAudioComponents(const CSynth& engine)
{
    const auto inst = [](auto* role) { return role ? dynamic_cast<CInstBase*>(role) : nullptr; };
    return {inst(engine.m_pAsioIn), inst(engine.m_pAsioOut), inst(engine.m_pDirectSoundOut)};
}

int FirstAudibleAsioDriver(const CStringArray& asioDrivers)
{
    for (size_t i = 0; i < asioDrivers.size(); ++i)
        if (asioDrivers[i] != kNullAsioDriverName)
            return int(i);
    return -1;
}

int SilentAsioDriver(const CStringArray& asioDrivers)
{
    for (size_t i = 0; i < asioDrivers.size(); ++i)
        if (asioDrivers[i] == kNullAsioDriverName)
            return int(i);
    return -1;
}

std::string SelectDefaultAsioDriver(CInstBase* component, const CStringArray& asioDrivers)
{
    const int audible = FirstAudibleAsioDriver(asioDrivers);
    {
        pf::GatheredBoxes gathered;
        if (Select(component, audible))
            return std::string();
    }
    Select(component, SilentAsioDriver(asioDrivers));
    return audible >= 0 ? asioDrivers[size_t(audible)].std() : std::string();
}

bool AudibleAsioDriverPlays(const DefaultAudioComponents& components, const CStringArray& asioDrivers)
{
    CInstBase* asio = EngineAsioComponent(components);
    auto* selector = asio ? dynamic_cast<CSelectorItemsBase*>(asio) : nullptr;
    const int audible = FirstAudibleAsioDriver(asioDrivers);
    return selector && audible >= 0 && selector->IsItemSelected(audible);
}

std::string StartDefaultAudio(const DefaultAudioComponents& components, const CStringArray& asioDrivers,
                              const std::string& failedDriver)
{
    if (AudibleAsioDriverPlays(components, asioDrivers))
        return std::string();
    const std::string device = ItemText(components.directSoundOut, 0);
    bool plays;
    {
        pf::GatheredBoxes gathered;
        plays = Select(components.directSoundOut, 0);
    }
    if (plays)
        return failedDriver.empty() ? std::string() : DeviceNotice(failedDriver, "could not be opened", device);
    const int silent = SilentAsioDriver(asioDrivers);
    Select(EngineAsioComponent(components), silent);
    if ((!components.asioOut && !components.directSoundOut) || silent < 0)
        return std::string();
    const std::string failed = failedDriver.empty() ? device : failedDriver;
    return failed.empty() ? std::string(kPlayingSilentlyNotice) : DeviceNotice(failed, "could not be opened", "");
}

std::string FallBackAfterFailedSwitch(const DefaultAudioComponents& components, const CStringArray& asioDrivers,
                                      CInstBase* failed, int item)
{
    const std::string name = ItemText(failed, item);
    return DeviceNotice(name, "could not be opened", StartNextDevice(components, asioDrivers, failed, item));
}

std::string RecoverStoppedAudioDevice()
{
    const std::string notice = RecoverStoppedDriver();
    return notice.empty() ? RecoverStoppedStream() : notice;
}

void WatchAudioDevices()
{
    const std::string notice = RecoverStoppedAudioDevice();
    if (!notice.empty())
        AfxMessageBox(notice.c_str(), MB_OK | MB_ICONWARNING);
    pf::AudioReports().DrainToMessages();
}

std::string PlayingAudioDevice(const CSynth& engine)
{
    const DefaultAudioComponents components = EngineAudioComponents(engine);
    const int state = CSynth::GetAudioState();
    CInstBase* playing = state == CSynth::kAudioAsio          ? EngineAsioComponent(components)
                         : state == CSynth::kAudioDirectSound ? components.directSoundOut
                                                              : nullptr;
    return ItemText(playing, SelectedIndexOf(playing));
}

std::string SwitchAudioDevice(const DefaultAudioComponents& components, CInstBase* target, int item)
{
    auto* selector = target ? dynamic_cast<CSelectorItemsBase*>(target) : nullptr;
    if (!selector || item < 0 || item >= selector->GetItemCount())
        return std::string();
    if (selector->IsItemSelected(item)) {
        selector->ToggleItem(item);
        return std::string();
    }
    pf::GatheredBoxes gathered;
    selector->ToggleItem(item);
    if (selector->IsItemSelected(item))
        return std::string();
    CStringArray asioDrivers;
    GetAsioHost().ListAsioDrivers(asioDrivers);
    return FallBackAfterFailedSwitch(components, asioDrivers, target, item);
}
