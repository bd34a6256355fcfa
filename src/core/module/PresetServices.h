// What a module asks of the Preset Manager and of the list-selector base (the
// audio and MIDI components derive from these beside their component base).
// A module finds them on the components of its content with dynamic_cast;
// the program's document fills its device menus from the same items.
#pragma once

#include "platform/mfc/String.h"

class CInstBase;

class CPresetManagerBase {
public:
    virtual ~CPresetManagerBase() = default;

    // Collects and sorts the preset components reached from output 0, gives
    // each its first parameter index and fills the parameter table. [gui]
    virtual void BuildParameterMap() = 0;
    // The To Child Presets registered with the manager's own module when
    // output 0 reaches it through links inside that module; null otherwise.
    // [gui]
    virtual CInstBase* FindManagedTarget() = 0;
    // Sends the program state down the manager's output. [gui]
    virtual void SendProgramState(int reevaluate) = 0;
};

class CSelectorItemsBase {
public:
    virtual ~CSelectorItemsBase() = default;

    // The items as the list shows them, row order; an empty text beyond
    // the list. [any]
    virtual int GetItemCount() const = 0;
    virtual CString GetItemText(int item) const = 0;

    // True when the item is the selected one, or its selected flag is 1;
    // false beyond the flags. [any]
    virtual bool IsItemSelected(int item) const = 0;
    // Deselects a selected item, else selects it unless the component
    // refuses. [gui]
    virtual void ToggleItem(int item) = 0;
    // Reads the list again (a device list may have changed since); nothing
    // for a fixed list. [gui]
    virtual void RefreshItems() {}
};
