/*
 * Shows MIDI devices as rows of a selector and records in the engine's tables which component uses
 * each device. The shared base class fills the rows, maps a row to a device number, and releases
 * or reopens the selected rows; the input and output classes supply the opening and the table.
 * Selecting a row opens the device and claims its slot, while deselecting, unlinking and
 * destruction give the slot up. Unlinking releases slots without itself clearing the selection
 * flags, from which relinking selects the rows again.
 */
#include "components/io/midi/MidiDevices.h"

#include "core/graph/OutConnector.h"
#include "engine/MidiDevices.h"
#include "engine/Synth.h"
#include "platform/midi/MidiKit.h"
#include "platform/win32/Locks.h"

namespace {

// Goes with the item offset 1 and the single leading row that CInstMidiIn passes to its base; the
// three must change together.
constexpr int kKeyboardItem = 0;
constexpr Gdiplus::ARGB kOutline = 0xFFFF8080;
constexpr Gdiplus::ARGB kSelected = 0xFF600000;

} // namespace

// ===========================================================================
// CInstMidiDeviceBase
// ===========================================================================

CInstMidiDeviceBase::CInstMidiDeviceBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                         BYTE gridX, BYTE gridY, int itemOffset)
    : CInstSelectorBase(root, parent, symbol, gridX, gridY),
      m_pEngine(dynamic_cast<CSynth*>(root)),
      m_itemOffset(itemOffset)
{
    SetLook(false, true, true, kOutline, kSelected);
}

CString CInstMidiDeviceBase::GetEmptyListText()
{
    return "<no devices>";
}

// Gives -1 for a row without a usable device. With offset 1, row 0 gives -1 and row 3 gives device
// 2, provided at least three devices were listed. The slot limit keeps the result a valid index
// into the engine's user tables.
int CInstMidiDeviceBase::DeviceOfItem(int item) const
{
    const int device = item - m_itemOffset;
    if (device < 0 || device >= m_deviceCount || device >= CSynth::kMidiDeviceSlots)
        return -1;
    return device;
}

bool CInstMidiDeviceBase::IsDeviceFailed(int device) const
{
    return device >= 0 && size_t(device) < m_failedDevices.size() && m_failedDevices[size_t(device)];
}

template <class Device, class Exception>
void CInstMidiDeviceBase::FillDeviceItems(const CStringArray& firstItems)
{
    CStringArray items = firstItems;
    m_deviceCount = int(Device::GetNumDevs());
    m_failedDevices.resize(size_t(m_deviceCount), false);
    for (int device = 0; device < m_deviceCount; ++device) {
        try {
            items.push_back(Device::GetDevCaps(UINT(device)).m_name);
        } catch (const Exception& error) {
            // A device whose name can't be read still gets a row, showing the error text. Skipping
            // it would shift the later rows and break the fixed distance between row and device
            // number.
            m_failedDevices[size_t(device)] = true;
            items.push_back(error.GetErrorMessage());
        }
    }
    SetItems(items);
}

// Leaves the selection flags as they are, so ReopenSelectedItems can still find the rows. The
// keyboard row yields device -1, which ReleaseDevice ignores.
void CInstMidiDeviceBase::ReleaseSelectedDevices()
{
    for (int item = 0; item < GetItemCount(); ++item)
        if (IsItemSelected(item))
            ReleaseDevice(DeviceOfItem(item));
}

void CInstMidiDeviceBase::ReopenSelectedItems()
{
    for (size_t item = 0; item < m_selectedFlags.size(); ++item) {
        if (m_selectedFlags[item] != 1)
            continue;
        // Cleared first so that the toggle starts from an unselected row and selects it, claiming
        // the device again.
        m_selectedFlags[item] = 0;
        ToggleItem(int(item));
    }
}

// ===========================================================================
// CInstMidiIn
// ===========================================================================

CInstMidiIn::CInstMidiIn(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstMidiDeviceBase(root, parent, symbol, gridX, gridY, 1)
{
    // Called here and not in the base constructor, where a virtual call would not yet reach this
    // class's override.
    CInstMidiIn::RefreshItems();
}

// The release has to happen in this destructor: once the base destructor runs, ReleaseDevice no
// longer dispatches to this class. Without it the engine would keep pointers to a destroyed
// component.
CInstMidiIn::~CInstMidiIn()
{
    if (!m_pEngine)
        return;
    if (m_pEngine->m_pPcKeyboardMidiIn == this)
        m_pEngine->m_pPcKeyboardMidiIn = nullptr;
    ReleaseSelectedDevices();
}

void CInstMidiIn::RefreshItems()
{
    FillDeviceItems<midi::CMIDIInDevice, midi::CMIDIInException>({"PC Keyboard"});
}

// The slot is claimed only after the device has opened, and the base selects the row last, so a
// failure returns -1 with neither changed. Row 1 is device 0.
int CInstMidiIn::SelectItem(int index)
{
    if (!m_pEngine)
        return -1;
    if (index == kKeyboardItem) {
        m_pEngine->m_pPcKeyboardMidiIn = this;
    } else {
        const int device = DeviceOfItem(index);
        if (device < 0 || !OpenMidiIn(m_pEngine, device))
            return -1;
        m_pEngine->m_midiInUsers[size_t(device)] = this;
    }
    return CInstMidiDeviceBase::SelectItem(index);
}

void CInstMidiIn::DeselectItem(int index)
{
    CInstMidiDeviceBase::DeselectItem(index);
    if (!m_pEngine)
        return;
    if (index == kKeyboardItem)
        m_pEngine->m_pPcKeyboardMidiIn = nullptr;
    else
        ReleaseDevice(DeviceOfItem(index));
}

// A row counts as taken whichever component holds it, this one included. The keyboard row is also
// blocked while the engine has an m_pXMidiIn.
bool CInstMidiIn::IsItemUnavailable(int index)
{
    if (m_pEngine) {
        if (index == kKeyboardItem && (m_pEngine->m_pPcKeyboardMidiIn || m_pEngine->m_pXMidiIn))
            return true;
        const int device = DeviceOfItem(index);
        if (device >= 0 && m_pEngine->m_midiInUsers[size_t(device)])
            return true;
    }
    // Subtracts the offset directly instead of using DeviceOfItem, so failed devices beyond the
    // engine's slot limit are reported too.
    return index >= m_itemOffset && IsDeviceFailed(index - m_itemOffset);
}

// Clears the slot only if this component holds it, so a device meanwhile claimed by another
// component stays with that one.
void CInstMidiIn::ReleaseDevice(int device)
{
    if (m_pEngine && device >= 0 && m_pEngine->m_midiInUsers[size_t(device)] == this)
        m_pEngine->m_midiInUsers[size_t(device)] = nullptr;
}

void CInstMidiIn::UnlinkAll()
{
    if (m_pEngine) {
        if (m_pEngine->m_pPcKeyboardMidiIn == this)
            m_pEngine->m_pPcKeyboardMidiIn = nullptr;
        ReleaseSelectedDevices();
    }
    CInstMidiDeviceBase::UnlinkAll();
}

// The base relinks first; then the rows still flagged go through selection again, since UnlinkAll
// gave up their slots.
void CInstMidiIn::RelinkAll()
{
    CInstMidiDeviceBase::RelinkAll();
    ReopenSelectedItems();
}

void CInstMidiIn::SendMidiMessage(int status, int channel, int data1, int data2)
{
    pf::CheckGraphWalk();
    if (COutConnector* output = GetOutput(0))
        output->SendMidi(NextCallId(), status, channel, data1, data2);
}

void CInstMidiIn::DeselectDevice(int deviceIndex)
{
    const int item = deviceIndex + m_itemOffset;
    // The check for a negative index matters: -1 plus the offset 1 is row 0, and the PC keyboard
    // would be deselected.
    if (deviceIndex >= 0 && IsItemSelected(item))
        DeselectItem(item);
}

CString CInstMidiIn::GetTypeName()
{
    return "MIDI In";
}

CString CInstMidiIn::GetHelpText()
{
    return "Allows you to select and use input from an external MIDI device. You can also use the keyboard on "
           "your PC";
}

// ===========================================================================
// CInstMidiOut
// ===========================================================================

CInstMidiOut::CInstMidiOut(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                           BYTE gridY)
    : CInstMidiDeviceBase(root, parent, symbol, gridX, gridY, 0)
{
    // The offset is 0 for outputs, so row and device numbers are equal; several methods below use
    // one as the other.
    CInstMidiOut::RefreshItems();
}

CInstMidiOut::~CInstMidiOut()
{
    // Needs no engine check of its own, because ReleaseDevice does nothing without an engine.
    ReleaseSelectedDevices();
}

void CInstMidiOut::RefreshItems()
{
    FillDeviceItems<midi::CMIDIOutDevice, midi::CMIDIOutException>({});
}

// Without an engine, with a row out of range or when opening fails, it returns -1 before the user
// table or the selection is touched.
int CInstMidiOut::SelectItem(int index)
{
    const int device = DeviceOfItem(index);
    if (!m_pEngine || device < 0 || !OpenMidiOut(m_pEngine, device))
        return -1;
    m_pEngine->m_midiOutUsers[size_t(device)] = this;
    return CInstMidiDeviceBase::SelectItem(index);
}

void CInstMidiOut::DeselectItem(int index)
{
    CInstMidiDeviceBase::DeselectItem(index);
    ReleaseDevice(DeviceOfItem(index));
}

bool CInstMidiOut::IsItemUnavailable(int index)
{
    const int device = DeviceOfItem(index);
    if (m_pEngine && device >= 0 && m_pEngine->m_midiOutUsers[size_t(device)])
        return true;
    return IsDeviceFailed(index);
}

void CInstMidiOut::ReleaseDevice(int device)
{
    if (m_pEngine && device >= 0 && m_pEngine->m_midiOutUsers[size_t(device)] == this)
        m_pEngine->m_midiOutUsers[size_t(device)] = nullptr;
}

// Sends the event to every selected device, using the row number as the device number. The channel
// goes out one lower, so channel 1 is sent as 0 and channel 16 as 15.
void CInstMidiOut::L2R_MidiEvent(int /*stamp*/, int status, int channel, int data1, int data2, short /*index*/)
{
    for (size_t item = 0; item < m_selectedFlags.size(); ++item)
        if (m_selectedFlags[item] == 1)
            SendMidiOut(int(item), status, channel - 1, data1, data2);
}

void CInstMidiOut::UnlinkAll()
{
    // Frees the slots while the selection flags still tell which devices to release; RelinkAll
    // relies on the same flags.
    ReleaseSelectedDevices();
    CInstMidiDeviceBase::UnlinkAll();
}

void CInstMidiOut::RelinkAll()
{
    CInstMidiDeviceBase::RelinkAll();
    ReopenSelectedItems();
}

void CInstMidiOut::DeselectDevice(int deviceIndex)
{
    if (deviceIndex >= 0 && IsItemSelected(deviceIndex))
        DeselectItem(deviceIndex);
}

CString CInstMidiOut::GetTypeName()
{
    return "MIDI Out";
}

CString CInstMidiOut::GetHelpText()
{
    return "Allows you to send MIDI data to an external MIDI device";
}
