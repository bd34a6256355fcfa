// What the component graph reads of the application shell's state: six of
// the user's settings and the two run-time mode flags.
//
// The shell owns both (its settings object and the product flags
// g_bExportedProduct and g_bStandaloneApp); an engine reads them through
// the settings source of its services (EngineServices.h), the program's
// unless it was built with its own. Without a source the graph runs with
// the settings' defaults and outside run-time mode.
#pragma once

class CSynthBase;

namespace pf {

struct GraphSettings {
    // "Link Curvature": the tension of the links' cardinal splines.
    float linkCurvature = 0.5f;
    // "Default Zoom": the zoom of a new module, pixels per grid square.
    float defaultZoom = 8.0f;
    // "Animate modules" and "Module animation speed": the panel switch.
    bool animateModules = true;
    int moduleAnimationSpeed = 3;
    // "Auto close properties": the glyph of a module's properties button.
    bool autoCloseProperties = true;
    // "Links on top": a module's content image draws components first.
    bool linksOnTop = false;
    // The first run-time mode flag (the exported-product flag): loaded links
    // keep no bend points.
    bool runTimeLinks = false;
    // The second (the stand-alone flag): modules draw only their panels.
    bool runTimePanels = false;
};

using GraphSettingsSource = GraphSettings (*)();

// The program's source (EngineServices.h), installed at start-up before any
// schematic is loaded or drawn; null goes back to the defaults. [gui]
void SetGraphSettingsSource(GraphSettingsSource source);

// The current values as the engine root reads them (also for null: the
// program's). [any]
GraphSettings GetGraphSettings(const CSynthBase* root);

} // namespace pf
