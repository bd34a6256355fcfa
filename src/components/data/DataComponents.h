// The components of the data folder (values, logic, flow, parsing and
// system components) as the component factory knows them: one table by type
// id with each type's class, creator, display name and help text.
#pragma once

#include <cstddef>

#include "core/graph/InstBase.h"
#include "core/module/ComponentFactory.h"
#include "platform/mfc/String.h"

namespace pf {

struct DataComponentRow {
    short typeId;
    const char* className;
    ComponentCreator create;
    const char* displayName;
    const char* helpText;
};

// Every row, sorted by type id. [any]
struct DataComponentTable {
    const DataComponentRow* rows;
    size_t count;
    const DataComponentRow* begin() const { return rows; }
    const DataComponentRow* end() const { return rows + count; }
};
DataComponentTable GetDataComponentTable();

// Registers every row with the component factory; false when the factory
// refused one (RegisterComponents). The program calls it once at start-up,
// before the first schematic is loaded. [gui]
bool RegisterDataComponents();

// The display name (slot 122) and help text (slot 123) of a type id of the
// table; empty for any other id. [any]
CString DataDisplayName(short typeId);
CString DataHelpText(short typeId);

} // namespace pf

// A component class of the table over its base class: its display name and
// help text come from its type id's row.
template <class Base>
class CInstNamedByTable : public Base {
public:
    using Base::Base;

    CString GetTypeName() override { return pf::DataDisplayName(this->GetTypeId()); } // slot 122 [any]
    CString GetHelpText() override { return pf::DataHelpText(this->GetTypeId()); }    // slot 123 [any]
};
