/*
 * Keeps the connectors of the audio device components in step with the open ASIO driver and
 * carries the behaviour the two ASIO components have in common. Adapt moves connectors between a
 * component's live list and its spare list, so a driver change keeps linked connectors and the old
 * order. The selector base ties a component to the engine: it registers under the engine mutex,
 * then shows or starts the driver, and on leaving stops ASIO before it unregisters. Row clicks
 * with an engine go through SwitchAudioDevice, which may settle on another device.
 */
#include "components/io/audio/AudioDevices.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "devices/DefaultAudioStart.h"
#include "engine/AudioHosts.h"
#include "engine/AudioRender.h"
#include "engine/EngineNeighbours.h"
#include "settings/ProductFlags.h"
#include "engine/Synth.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Pen.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"

namespace pf {
namespace {

// The connector is renumbered for its new place, whatever index it had before: the fourth one gets
// index 3 and pin row 2 * 3 + 3 = 9.
template <class Connector>
void TakeBack(AdaptiveConnectors<Connector>& pins, Connector* connector)
{
    const int index = int(pins.connectors.size());
    connector->SetType(conn::Mono);
    connector->m_index = BYTE(index);
    connector->m_pinY = short(2 * index + 3);
    pins.connectors.push_back(connector);
}

// The struct is passed by value but holds references, so the component's own two lists change.
template <class Connector>
void Adapt(AdaptiveConnectors<Connector> pins, int channels, const std::function<CString(int)>& channelName)
{
    channels = std::max(channels, 0);
    // Restore: every spare up to the last linked one, then as many as the
    // driver has channels for, then new ones.
    const auto lastLinked = std::find_if(pins.spare.rbegin(), pins.spare.rend(),
                                         [](Connector* c) { return c->GetLinkCount() > 0; });
    // Counts from the front up to and including the last linked spare. With spares a, b, c and
    // only b linked this is 2, so a comes back too and the order holds; with none linked it is 0.
    const size_t linkedTake = size_t(pins.spare.rend() - lastLinked);
    for (size_t i = 0; i < linkedTake; ++i) {
        TakeBack(pins, pins.spare.front());
        pins.spare.pop_front();
    }
    while (int(pins.connectors.size()) < channels && !pins.spare.empty()) {
        TakeBack(pins, pins.spare.front());
        pins.spare.pop_front();
    }
    while (int(pins.connectors.size()) < channels)
        TakeBack(pins, pins.create(int(pins.connectors.size())));
    // Park the unlinked ones at the end.
    while (int(pins.connectors.size()) > channels && pins.connectors.back()->GetLinkCount() == 0) {
        // Taken from the back and put at the front, the spares stay in ascending order: parking 4,
        // 3, 2 leaves 2, 3, 4, and the next restore begins with 2.
        pins.spare.push_front(pins.connectors.back());
        pins.connectors.pop_back();
    }
    // Runs over the kept connectors as well, since another driver can name the same channel
    // differently. With 2 channels and a link on index 3, indices 2 and 3 stay as Template.
    for (size_t i = 0; i < pins.connectors.size(); ++i) {
        const bool present = int(i) < channels;
        pins.connectors[i]->SetType(present ? conn::Mono : conn::Template);
        pins.connectors[i]->m_name = present ? channelName(int(i)) : CString(kNotApplicableName);
    }
}

template <class Connector>
void Grow(AdaptiveConnectors<Connector> pins, int count)
{
    // Connectors already there count towards the total: with 2 present and a count of 5, three are
    // made. A negative count makes none.
    count = std::min(count, kMaxSavedConnectors);
    while (int(pins.connectors.size()) < count)
        TakeBack(pins, pins.create(int(pins.connectors.size())));
}

} // namespace

void AdaptInputs(AdaptiveConnectors<CInConnector> pins, int channels, const std::function<CString(int)>& channelName)
{
    Adapt(pins, channels, channelName);
}

void AdaptOutputs(AdaptiveConnectors<COutConnector> pins, int channels,
                  const std::function<CString(int)>& channelName)
{
    Adapt(pins, channels, channelName);
}

void GrowInputs(AdaptiveConnectors<CInConnector> pins, int count)
{
    Grow(pins, count);
}

void GrowOutputs(AdaptiveConnectors<COutConnector> pins, int count)
{
    Grow(pins, count);
}

// Changes only the shown selection through SetItemSelected; it does not go through DeselectItem,
// whose override in ASIO Out stops the driver.
void ClearDeviceSelection(CInstSelectorBase& component, CSynth* engine)
{
    if (component.GetSelectedCount() == 0)
        return;
    component.SetItemSelected(-1);
    if (engine && !g_bExportedProduct)
        component.InvalidateSymbol();
}

void ToggleDeviceRow(CInstSelectorBase& component, CSynth* engine, int index)
{
    if (!engine) {
        component.ToggleItem(index);
        return;
    }
    const DefaultAudioComponents devices = EngineAudioComponents(*engine);
    const std::string notice = SwitchAudioDevice(devices, &component, index);
    // Without a notice the function ends here, so the repaint below belongs to the fallback case
    // alone.
    if (notice.empty())
        return;
    for (CInstBase* device : {devices.asioIn, devices.asioOut, devices.directSoundOut})
        if (auto* selector = dynamic_cast<CInstSelectorBase*>(device))
            selector->InvalidateSymbol();
    MessageService::Instance().ShowLater(notice);
}

} // namespace pf

// ===========================================================================
// CInstAsioSelectorBase
// ===========================================================================

namespace {

using MutexLock = std::lock_guard<pf::RankedRecursiveMutex>;

} // namespace

// m_pEngine is null when the root is not a CSynth. Registration has to wait for the subclass
// constructor, because Register is still pure virtual while this one runs.
CInstAsioSelectorBase::CInstAsioSelectorBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                             BYTE gridX, BYTE gridY, bool rowsAtLeft)
    : CInstSelectorBase(root, parent, symbol, gridX, gridY), m_pEngine(dynamic_cast<CSynth*>(root))
{
    SetLook(true, false, rowsAtLeft, pf::kDeviceOutlineColour, pf::kDeviceSelectedColour);
    GetAsioHost().ListAsioDrivers(m_items);
}

// To be called from the subclass constructor's body, where the virtual calls reach that class. The
// engine mutex is held until SelectDriver has returned.
void CInstAsioSelectorBase::JoinEngineAtConstruction()
{
    if (!m_pEngine)
        return;
    MutexLock engine(pf::EngineMutex());
    Register();
    if (!m_pEngine->HasAsioIo())
        return;
    if (CSynth::GetAudioState() == CSynth::kAudioAsio)
        DriveAsioComponentsNoLock(m_pEngine);
    SelectDriver(m_pEngine->GetAsioDriver());
}

// The lock covers the registration alone and is released before the driver is started. True means
// a start was asked for, not that it succeeded.
bool CInstAsioSelectorBase::JoinEngine()
{
    if (!m_pEngine)
        return false;
    {
        MutexLock engine(pf::EngineMutex());
        Register();
    }
    if (!m_pEngine->HasAsioIo())
        return false;
    m_pEngine->StartAsio(false);
    return true;
}

bool CInstAsioSelectorBase::LeaveEngine()
{
    if (!m_pEngine || !IsRegistered())
        return false;
    CAudioDeviceBase* partner = Partner();
    // A partner with a driver selected still needs the ASIO stream, so only the last user stops
    // it.
    if (!(partner && partner->GetSelectedIndex() >= 0))
        m_pEngine->StopAsio(false);
    MutexLock engine(pf::EngineMutex());
    Unregister();
    return true;
}

void CInstAsioSelectorBase::RefreshItems()
{
    m_items.clear();
    GetAsioHost().ListAsioDrivers(m_items);
}

bool CInstAsioSelectorBase::IsItemUnavailable(int index)
{
    return !GetAsioHost().IsAsioDriverAvailable(index);
}

// With 8 pins and a list 5 units high this is max(19, 7) = 19.
int CInstAsioSelectorBase::GetGridHeight()
{
    return std::max(2 * AdaptivePinCount() + 3, GetListGridHeight() + 2);
}

// Takes grid units and returns pixels: at x = y = 0, height 19 and zoom 10 the top edge is at 170
// and each side is 16.
Gdiplus::RectF CInstAsioSelectorBase::GetButtonRect(float x, float y, float zoom)
{
    return Gdiplus::RectF(zoom * (x + ButtonColumn()), zoom * (y + float(GetGridHeight()) - 2.0f), 1.6f * zoom,
                          1.6f * zoom);
}

void CInstAsioSelectorBase::DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    CInstSelectorBase::DrawAt(graphics, x, y, zoom);
    // A zero, negative or NaN zoom ends here, before the divisions that turn the pixel position
    // back into grid units.
    if (!graphics || !(zoom > 0.0f))
        return;
    const bool driverSelected = GetSelectedCount() > 0;
    const Gdiplus::RectF button = GetButtonRect(x / zoom, y / zoom, zoom);
    const Gdiplus::SolidBrush disc{Gdiplus::Color(driverSelected ? 0xFF808080 : 0xFF737373)};
    graphics->FillEllipse(&disc, button);
    const Gdiplus::Pen pen(Gdiplus::Color(driverSelected ? 0xFFFFFFFF : 0xFFC0C0C0), 0.1f * zoom);
    // The link sign is laid out on an 8 by 8 raster of the button, so it scales with it.
    const float f = button.Width / 8.0f;
    graphics->DrawArc(&pen, button.X + 1.4f * f, button.Y + 4.6f * f, 2.0f * f, 2.0f * f, 185.0f, 240.0f);
    graphics->DrawArc(&pen, button.X + 4.6f * f, button.Y + 1.4f * f, 2.0f * f, 2.0f * f, 15.0f, 240.0f);
    graphics->DrawLine(&pen, button.X + 3.0f * f, button.Y + 5.0f * f, button.X + 5.0f * f, button.Y + 3.0f * f);
}

void CInstAsioSelectorBase::OnLButtonDown(CMouseEvent* event)
{
    if (!event || event->m_handled)
        return;
    // Zoom 1 keeps the rectangle in grid units, the event's own scale.
    if (GetSelectedCount() > 0 && GetButtonRect(m_gridX, m_gridY, 1.0f).Contains(event->m_x, event->m_y)) {
        GetAsioHost().ShowAsioControlPanel();
        if (m_pEngine)
            m_pEngine->ApplyDriverSampleRate();
        return;
    }
    CInstSelectorBase::OnLButtonDown(event);
}

bool CInstAsioSelectorBase::OnLButtonDblClk(float x, float y)
{
    // Here the position is relative to the component, hence the origin 0, 0.
    if (GetSelectedCount() > 0 && GetButtonRect(0.0f, 0.0f, 1.0f).Contains(x, y))
        return true;
    return CInstSelectorBase::OnLButtonDblClk(x, y);
}
