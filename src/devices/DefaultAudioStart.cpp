#include "devices/DefaultAudioStart.h"

#include "core/graph/InstBase.h"
#include "core/module/PresetServices.h"
#include "engine/AudioHosts.h"
#include "platform/mfc/MessageBox.h"
#include "platform/audio/NullAsioDriver.h"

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

} // namespace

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

void SelectDefaultAsioDriver(CInstBase* component, const CStringArray& asioDrivers)
{
    if (!Select(component, FirstAudibleAsioDriver(asioDrivers)))
        Select(component, SilentAsioDriver(asioDrivers));
}

bool AudibleAsioDriverPlays(const DefaultAudioComponents& components, const CStringArray& asioDrivers)
{
    CInstBase* asio = EngineAsioComponent(components);
    auto* selector = asio ? dynamic_cast<CSelectorItemsBase*>(asio) : nullptr;
    const int audible = FirstAudibleAsioDriver(asioDrivers);
    return selector && audible >= 0 && selector->IsItemSelected(audible);
}

bool StartDefaultAudio(const DefaultAudioComponents& components, const CStringArray& asioDrivers)
{
    if (AudibleAsioDriverPlays(components, asioDrivers) || Select(components.directSoundOut, 0))
        return true;
    CInstBase* asio = EngineAsioComponent(components);
    Select(asio, SilentAsioDriver(asioDrivers));
    return !components.asioOut && !components.directSoundOut;
}

std::string FallBackAfterFailedSwitch(const DefaultAudioComponents& components, const CStringArray& asioDrivers,
                                      CInstBase* failed, int item)
{
    auto* selector = failed ? dynamic_cast<CSelectorItemsBase*>(failed) : nullptr;
    const std::string name =
        selector && item >= 0 && item < selector->GetItemCount() ? selector->GetItemText(item).std() : std::string();
    const bool failedAsio = failed != nullptr && (failed == components.asioIn || failed == components.asioOut);
    const bool failedDirectSound = failed != nullptr && failed == components.directSoundOut;
    CInstBase* asio = EngineAsioComponent(components);
    const int audible = FirstAudibleAsioDriver(asioDrivers);
    const int silent = SilentAsioDriver(asioDrivers);
    std::string playing;
    if (!(failedAsio && item == audible) && Select(asio, audible))
        playing = asioDrivers[size_t(audible)].std();
    else if (!(failedDirectSound && item == 0) && Select(components.directSoundOut, 0))
        playing = dynamic_cast<CSelectorItemsBase*>(components.directSoundOut)->GetItemText(0).std();
    else if (!(failedAsio && item == silent))
        Select(asio, silent);
    std::string notice = "The audio device \"" + name + "\" could not be opened: ";
    return notice + (playing.empty() ? "playing silently" : "playing on \"" + playing + "\" instead");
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
