// The current version of the schematic binary format, and the versions at
// which the records that several readers share changed: the module record,
// the content, the link record, the generated sub-graph blocks and the flags
// of typed connector components.
//
// Every reader takes a 16-bit format version from its caller and passes the
// same value down to every nested reader (module, content, component, own
// data, link, sub-graph block). A record of a version before a row's lacks
// that row's field and the reader keeps its default. Writers always write
// the current layout, GetFileVersion(). The component kinds keep their own
// thresholds beside their own-data readers.
#pragma once

#include "platform/mfc/Types.h"

namespace pf {

// The current schematic format version: every writer writes this layout.
inline constexpr WORD kSchematicFormatVersion = 94;

} // namespace pf

namespace pf::fmt {

// Version 1 stores the module revision in place of zoom and view origin.
inline constexpr WORD kRevisionOnly            = 1;
// The module revision from which version-1 link records have bend points.
inline constexpr WORD kRevisionWithBendPoints  = 3;
// The shared flag, and the shared-module id behind it.
inline constexpr WORD kSharedFlag              = 3;
// The panel rectangle, from 12 up to (not including) 55.
inline constexpr WORD kPanelRectFirst          = 12;
inline constexpr WORD kPanelRectEnd            = 55;
// Before 53 the size stored for a module with a panel is the panel's.
inline constexpr WORD kOwnSizeBesidePanel      = 53;
inline constexpr WORD kPanelMode               = 54;
inline constexpr WORD kFrontPanelGraph         = 57;
// The front-panel block ends with its wireless input's order number.
inline constexpr WORD kFrontPanelWirelessOrder = 61;
// Link records end with their order on the output and on the input.
inline constexpr WORD kLinkOrder               = 62;
// The properties sub-graph and the module flags.
inline constexpr WORD kPropertiesGraph         = 67;
inline constexpr WORD kModuleFlags             = 67;
inline constexpr WORD kPanelShift              = 69;
// The link count of a content is an i16 (a byte before).
inline constexpr WORD kWideLinkCount           = 78;
// The flags byte of a typed connector component (module inputs and outputs,
// wireless outputs and inputs) holds all its flags; before, any bit set
// meant only "fixed".
inline constexpr WORD kTypeFlags               = 60;

} // namespace pf::fmt

// The current format version, 94: the layout every writer writes, and the
// version copies and the document's schematic are read with. [any]
inline WORD GetFileVersion()
{
    return pf::kSchematicFormatVersion;
}
