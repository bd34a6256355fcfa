// Two components that report facts of the running system: Settings, a list
// selector whose selected item chooses an engine or application value, and
// System Fonts, the installed font families.
#pragma once

#include "components/data/DataComponents.h"
#include "components/io/SelectorBase.h"
#include "core/graph/InstBase.h"
#include "platform/mfc/Collections.h"
#include "platform/mfc/String.h"

// ===========================================================================
// CInstSettings: output 0 carries the value of the selected item, read at
// every pull (0 with nothing selected, and 0 for the engine's values outside
// an engine). Selecting an item announces it with a trigger.
// ===========================================================================
class CInstSettings : public CInstNamedByTable<CInstSelectorBase> {
public:
    CInstSettings(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    float R2L_GetFloat(int stamp, short index) override; // slot 63 [any]
    int R2L_GetInt(int stamp, short index) override;     // slot 64: truncated [any]

    void RefreshItems() override;       // the six items [gui]
    int SelectItem(int index) override; // the base's, then a trigger [gui]
    int GetGridHeight() override;       // [gui]

private:
    float SelectedValue();
};

// ===========================================================================
// CInstSystemFonts: the installed families, read at construction, on every
// trigger and on a text pull while the list is empty.
// ===========================================================================
class CInstSystemFonts : public CInstNamedByTable<CInstBase> {
public:
    CInstSystemFonts(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    // Reads the list again, then triggers out of outputs 0, 1 and 2. [gui]
    void L2R_TriggerId(int stamp, short index) override;               // slot 91
    CStringArray* R2L_GetStringArray(int stamp, short index) override; // slot 155 [any]
    int R2L_GetInt(int stamp, short index) override;                   // slot 64 [any]
    // Pin 1: every name followed by "\r\n"; other pins empty. [any]
    CString R2L_GetString(int stamp, short index, int mode) override; // slot 65

    const CStringArray& GetNames() const { return m_names; }

private:
    void ReadFamilies();

    CStringArray m_names;
};
