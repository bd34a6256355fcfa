// Repaints of the components of this folder that draw in the schematic
// itself (the displays, Envelope and Poly Display) rather than on a front
// panel.
#pragma once

class CInstBase;

namespace pf::gui {

// When the component's engine shows the module that holds it, asks the
// engine to repaint the component, or with `wholeWindow` the whole
// schematic window; nothing outside an engine or while another module is
// shown. [gui]
void RedrawInSchematic(CInstBase& inst, bool wholeWindow);

} // namespace pf::gui
