// The two sub-graphs a module can generate for itself (CModuleSubGraph,
// core/module/ModuleSubGraph.h): the front panel, a Module GUI (16) whose
// View input is fed by a Wireless Input (402) and whose View output feeds a
// Wireless Output (401); and the properties panel, a Module Properties GUI
// (400) feeding a Wireless Output captioned "Properties".
//
// Everything here runs on the GUI thread.
#pragma once

#include "core/module/ModuleSubGraph.h"
#include "platform/mfc/Types.h"

class CInstWirelessInput;

// The Module GUI between a wireless input and a wireless output, both View.
class CFrontPanelGraph : public CModuleSubGraph {
public:
    // Created switched on. The Module GUI registers itself with the module
    // and becomes its shown panel and recorded front panel. [gui]
    explicit CFrontPanelGraph(CInstCustom* module);

    CInstWirelessInput* GetWirelessIn() const { return m_pWirelessIn; }
    CInstWirelessOutput* GetWirelessOut() const override { return m_pWirelessOut; }

    // The GUI's data, then (version 61 on) the wireless input's order
    // number as 16 bits. [gui]
    void LoadBlock(CArchive& archive, WORD fileVersion) override;
    void SaveBlock(CArchive& archive) override;

private:
    CInstWirelessInput* m_pWirelessIn = nullptr;   // adopted
    CInstWirelessOutput* m_pWirelessOut = nullptr; // adopted
};

// The Module Properties GUI feeding a View wireless output "Properties".
class CPropertiesGraph : public CModuleSubGraph {
public:
    // Created switched on. The GUI registers itself; it becomes the shown
    // panel only when none is shown. [gui]
    explicit CPropertiesGraph(CInstCustom* module);

    CInstWirelessOutput* GetWirelessOut() const override { return m_pWirelessOut; }

private:
    CInstWirelessOutput* m_pWirelessOut = nullptr; // adopted
};
