// MIDI In (144) and MIDI Out (330): list selectors in multiple-selection
// mode whose items are the machine's MIDI devices.
//
// Selecting an item opens its device through the engine (engine/MidiDevices.h)
// and makes this component the device's user in the engine's tables; the
// engine then hands the device's input to the MIDI In that uses it, and MIDI
// Out sends every message reaching its input to each selected device. MIDI
// In lists the computer keyboard first, as "PC Keyboard". A device used by
// one component of an engine is unavailable to every other one (and to the
// user itself, so that a click on a selected item deselects it).
//
// Devices whose capabilities cannot be read are listed with the kit's error
// text and cannot be selected. Only device indices below the engine's 100
// user slots can be selected; a stored index beyond the list is ignored.
//
// Threads: selection, lists and registration run on the GUI thread with the
// graph mutex held. Device input reaches CInstMidiIn::SendMidiMessage on the
// MIDI thread and keyboard notes on the GUI thread, both with the graph
// mutex held by their caller; MIDI Out sends on the thread that pushes.
#pragma once

#include <vector>

#include "components/io/SelectorBase.h"
#include "engine/EngineNeighbours.h"

class CSynth;

// ---------------------------------------------------------------------------
// What MIDI In and MIDI Out share: the device list with its failed-device
// bits and the item-to-device mapping.
class CInstMidiDeviceBase : public CInstSelectorBase {
public:
    CString GetEmptyListText() override; // "<no devices>" [gui]

    // The device of an item, -1 for an item that is no device (the
    // keyboard) or one beyond the devices or the engine's slots. [gui]
    int DeviceOfItem(int item) const;
    // Whether the device's capabilities could not be read. [gui]
    bool IsDeviceFailed(int device) const;

protected:
    // `itemOffset`: the index of device 0's item.
    CInstMidiDeviceBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                        BYTE gridY, int itemOffset);

    // Lists the devices after `firstItems`: each device's name, or the
    // kit's error text for one whose capabilities fail (its bit set). The
    // bits of devices listed before are kept. [gui]
    template <class Device, class Exception>
    void FillDeviceItems(const CStringArray& firstItems);
    // Clears the device's user slot if this component holds it. [gui]
    virtual void ReleaseDevice(int device) = 0;
    // Releases every selected device. [gui]
    void ReleaseSelectedDevices();
    // Toggles every selected item off and on again, which reopens its
    // device unless another component took it meanwhile. [gui]
    void ReopenSelectedItems();

    CSynth* m_pEngine; // null outside an engine
    int m_itemOffset;
    int m_deviceCount = 0;
    std::vector<bool> m_failedDevices;
};

// ---------------------------------------------------------------------------
class CInstMidiIn : public CInstMidiDeviceBase, public CMidiInBase {
public:
    CInstMidiIn(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    // Releases its device slots and the keyboard. [gui]
    ~CInstMidiIn() override;

    // ===== CInstSelectorBase ================================================
    void RefreshItems() override; // "PC Keyboard", then the input devices [gui]
    // Item 0 takes the keyboard; a device item opens its device first and
    // is refused when that fails. Refused without an engine. [gui]
    int SelectItem(int index) override;
    void DeselectItem(int index) override; // [gui]
    // The keyboard while the engine has a keyboard MIDI In or an XMIDI In;
    // a device with a user; a failed device. [gui]
    bool IsItemUnavailable(int index) override;

    // ===== CInstBase =========================================================
    void UnlinkAll() override; // releases its slots, then the base's [gui]
    void RelinkAll() override; // the base's, then reopens the selection [gui]
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]

    // ===== CMidiInBase =======================================================
    // Sends the message from output 0 with a new stamp. (graph lock held)
    // [midi] or [gui]
    void SendMidiMessage(int status, int channel, int data1, int data2) override;
    // Deselects the device's item when it is selected. [gui]
    void DeselectDevice(int deviceIndex) override;

private:
    void ReleaseDevice(int device) override;
};

// ---------------------------------------------------------------------------
class CInstMidiOut : public CInstMidiDeviceBase, public CMidiOutBase {
public:
    CInstMidiOut(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstMidiOut() override; // releases its device slots [gui]

    // ===== CInstSelectorBase ================================================
    void RefreshItems() override; // the output devices [gui]
    // Opens the device first; refused when that fails, or without an
    // engine. [gui]
    int SelectItem(int index) override;
    void DeselectItem(int index) override;       // [gui]
    bool IsItemUnavailable(int index) override;  // a device with a user, a failed device [gui]

    // ===== CInstBase =========================================================
    // Every selected device, in item order, gets the message with the
    // channel counted from 0. [midi] or [gui]
    void L2R_MidiEvent(int stamp, int status, int channel, int data1, int data2, short index) override;
    void UnlinkAll() override; // releases its slots, then the base's [gui]
    void RelinkAll() override; // the base's, then reopens the selection [gui]
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]

    // ===== CMidiOutBase ======================================================
    void DeselectDevice(int deviceIndex) override; // [gui]

private:
    void ReleaseDevice(int device) override;
};
