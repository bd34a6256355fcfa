// What the three audio device components (ASIO In, ASIO Out, Direct Sound
// Out) share beside the list selector: their look, the connectors that
// follow the channels of the open ASIO driver, and the ASIO control-panel
// button.
//
// Adaptive connectors: one connector per driver channel. A connector the
// driver has no channel for is parked on the component's spare list while
// it has no links, and taken back, in its old order, when a driver with
// more channels is selected; a linked connector is never parked but turns
// Template and is named "*not applicable". So after adapting there are
// max(channels, 1 + the highest linked index) connectors.
//
// Everything here runs on the GUI thread with the graph mutex held.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "components/io/SelectorBase.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

class CAudioDeviceBase;
class CInConnector;
class COutConnector;
class CSynth;

namespace pf {

inline constexpr const char* kNotApplicableName = "*not applicable";
inline constexpr const char* kNoDevicesText = "<no devices>";
// At most this many connectors are made from a saved count.
inline constexpr int kMaxSavedConnectors = 32;

// The look of every device component: single selection, no link line,
// blue outline and selected fill.
inline constexpr Gdiplus::ARGB kDeviceOutlineColour = 0xFF8080FF;
inline constexpr Gdiplus::ARGB kDeviceSelectedColour = 0xFF000080;

// The connectors of one direction of a component and its spare list.
template <class Connector>
struct AdaptiveConnectors {
    std::vector<Connector*>& connectors;
    std::deque<Connector*>& spare;
    // Makes a new Mono connector for index i (not yet appended).
    std::function<Connector*(int index)> create;
};

// Fits the connectors to `channels` driver channels named by `channelName`.
void AdaptInputs(AdaptiveConnectors<CInConnector> pins, int channels,
                 const std::function<CString(int channel)>& channelName);
void AdaptOutputs(AdaptiveConnectors<COutConnector> pins, int channels,
                  const std::function<CString(int channel)>& channelName);

// Appends new Mono connectors until there are `count` (capped at
// kMaxSavedConnectors): a saved count read back. [gui]
void GrowInputs(AdaptiveConnectors<CInConnector> pins, int count);
void GrowOutputs(AdaptiveConnectors<COutConnector> pins, int count);

// Clears a device component's selection when it has one and, with an
// engine outside an exported product, repaints it. [gui]
void ClearDeviceSelection(CInstSelectorBase& component, CSynth* engine);

// A click on a row of an audio device component: toggles it, and a switch
// to a device that does not start falls back to the next device of the
// start order among the engine's device components (SwitchAudioDevice),
// which are repainted. The one notice that says so is shown once the GUI
// loop runs again, since the click holds the graph lock. [gui]
void ToggleDeviceRow(CInstSelectorBase& component, CSynth* engine, int index);

} // namespace pf

// ---------------------------------------------------------------------------
// The base of ASIO In and ASIO Out: the installed drivers as items, the
// control-panel button under the rows (1.6 grid units square, 2 above the
// bottom, in the column the subclass gives) and a grid height that makes
// room for it and for the adaptive pins.
class CInstAsioSelectorBase : public CInstSelectorBase {
public:
    CInstAsioSelectorBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                          BYTE gridY, bool rowsAtLeft);

    // The list, then the button: grey disc with a link sign, dimmed without
    // a driver. [gui]
    void DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom) override;
    // With a driver selected, a press on the button opens the driver's
    // control panel and applies its sample rate; anything else toggles rows.
    // [gui]
    void OnLButtonDown(CMouseEvent* event) override;
    // True on the button while a driver is selected, else as the list. [gui]
    bool OnLButtonDblClk(float x, float y) override;
    void RefreshItems() override; // the installed drivers [gui]
    // A driver the host does not offer now (its JACK server has gone) is
    // shown dimmed and is not selected by a click or a load. [gui]
    bool IsItemUnavailable(int index) override;
    CString GetEmptyListText() override { return pf::kNoDevicesText; } // [gui]
    // max(2 x pins + 3, list height + 2). [gui]
    int GetGridHeight() override;

    // The button's rectangle (pixels) for the component at grid (x, y). [gui]
    Gdiplus::RectF GetButtonRect(float x, float y, float zoom);

    // Shows the driver the engine runs (CSynth::StartAsio calls it). [gui]
    virtual void SelectDriver(int driverIndex) = 0;

protected:
    void ToggleClickedItem(int index) override { pf::ToggleDeviceRow(*this, m_pEngine, index); }
    // Grid units from the left edge to the button.
    virtual float ButtonColumn() = 0;
    // The connectors that follow the driver's channels.
    virtual int AdaptivePinCount() = 0;
    // The engine's pointer for this kind is this component: set, cleared
    // when it is this one, asked. (engine lock held for the first two)
    virtual void Register() = 0;
    virtual void Unregister() = 0;
    virtual bool IsRegistered() = 0;
    // The other ASIO component of the engine, null when none.
    virtual CAudioDeviceBase* Partner() = 0;

    // Construction: registers and, when the engine already runs a driver,
    // becomes the ASIO callback's component and shows the driver. [gui]
    void JoinEngineAtConstruction();
    // Relinking: registers and starts the engine's driver when one is
    // selected; whether it did. [gui]
    bool JoinEngine();
    // Unlinking: stops ASIO unless the partner has a driver selected, then
    // unregisters; false (nothing done) when not registered. [gui]
    bool LeaveEngine();

    CSynth* m_pEngine;
};
