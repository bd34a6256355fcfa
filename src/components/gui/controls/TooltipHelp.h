// Tooltip Help (170), the help text of the module it sits in, and Draw
// Custom (370), a type with a name and a help text and no behaviour.
//
// The module finds its Tooltip Help through CTooltipSourceBase
// (CInstCustom::GetTooltipText, which makes every typed backslash-n a line
// break); the schematic's tooltip window shows the result.
#pragma once

#include "components/gui/GuiComponents.h"
#include "core/graph/PanelGuiBase.h"

// ===========================================================================
// CInstTooltipHelp: the String of input 0, pulled with a new stamp (empty
// when unlinked). A new link on the input sends no trigger.
// ===========================================================================
class CInstTooltipHelp : public CInstNamedByGuiTable<CInstBase>, public CTooltipSourceBase {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    bool TriggerOnNewLink(short inIndex) override; // slot 138: false [gui]

    CString GetText() override; // [gui]
};

// ===========================================================================
// CInstDrawCustom: a placeholder; its connectors are its symbol's and none
// is used.
// ===========================================================================
class CInstDrawCustom : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;
    ~CInstDrawCustom() override; // slot 1 [gui]
};
