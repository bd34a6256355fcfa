// The components of the front-panel folder as the component factory knows
// them: one table sorted by type id, one row per id, with each type's class,
// creator, display name and help text.
#pragma once

#include <cstddef>

#include "core/graph/InstBase.h"
#include "core/module/ComponentFactory.h"
#include "platform/mfc/String.h"

namespace pf {

struct GuiComponentRow {
    short typeId;
    const char* className;
    ComponentCreator create;
    const char* displayName;
    const char* helpText;
};

// Every row, sorted by type id. [any]
struct GuiComponentTable {
    const GuiComponentRow* rows;
    size_t count;
    const GuiComponentRow* begin() const { return rows; }
    const GuiComponentRow* end() const { return rows + count; }
};
GuiComponentTable GetGuiComponentTable();

// Registers every row with the component factory; false when the factory
// refused one. The program calls it once at start-up, before the first
// schematic is loaded. [gui]
bool RegisterGuiComponents();

// The display name (slot 122) and help text (slot 123) of a type id of the
// table; empty for any other id. [any]
CString GuiDisplayName(short typeId);
CString GuiHelpText(short typeId);

} // namespace pf

// A component class of the table over its base class: its display name and
// help text come from its type id's row.
template <class Base>
class CInstNamedByGuiTable : public Base {
public:
    using Base::Base;

    CString GetTypeName() override { return pf::GuiDisplayName(this->GetTypeId()); } // slot 122 [any]
    CString GetHelpText() override { return pf::GuiHelpText(this->GetTypeId()); }    // slot 123 [any]
};
