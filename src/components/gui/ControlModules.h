// The control modules of the properties panel, authored in code: the
// modules that the program keeps as its built-in "MODULE" resources and
// that value components load (LoadBuiltinModule) to show their value on
// their module's properties panel.
//
//   184 "EditControl"   Float, Int, String: an edit box
//   185 "ColourControl" Colour: a swatch that opens the colour dialog
//   186 "PushButton"    Trigger Button: a button face with the caption
//   187 "CheckBox"      Boolean: a box with a tick while true
//   188 "Drop List"     Index Selector: a popup list of the options
//
// Each module has the module inputs 0 (the owner's value), 1 (its caption)
// and 2 (an empty text), and 3 (the options) for 188; its module output 0
// answers the owner's pull of the new value and carries the trigger that
// reaches the owner's OnEditChange. The panel is reached through wireless
// inputs "Properties" (View), each heading one GUI Object of 18 x 2.5 grid
// squares: the caption above the control (one, the button, for 186).
//
// The build tool pf_make_control_modules stores them at the current format
// version into the program (ControlModuleData.h); the program registers
// those bytes at start-up. Everything here runs on the GUI thread.
#pragma once

#include <vector>

#include "platform/mfc/Types.h"

class CInstCustom;
class CSynthBase;

namespace pf {

// The resource numbers of the control modules, lowest first.
inline constexpr int kControlModuleIds[] = {184, 185, 186, 187, 188};

// A new control module for the resource number, with the engine root and
// no parent; null for a number that is not a control module's. The caller
// owns it. [gui]
CInstCustom* BuildControlModule(int resourceId, CSynthBase* root);

// The control module of the number in the resource form: its record's
// length (u32), the format version (u16) and the module record; empty for
// a number that is not a control module's or a module the writer refuses.
// [gui]
std::vector<BYTE> ControlModuleResource(int resourceId);

} // namespace pf
