// The two sub-graphs a module can generate for itself, so that it has a
// front panel or a properties panel without hand-placed components.
//
// The front-panel sub-graph is a Module GUI (16) whose View input is fed by
// a Wireless Input (402) and whose View output feeds a Wireless Output
// (401); the properties sub-graph is a Module Properties GUI (400) feeding a
// Wireless Output captioned "Properties". Their components are made inside
// the module (the module is their parent) but are not in its content, and
// their links are owned by the module without being in the content's link
// list: they are neither drawn nor saved as components. The module record
// stores the GUI's own data (and, for the front panel, the wireless input's
// order number) in a block of its own.
//
// A sub-graph is on, off, or off and set aside: set aside means it was
// switched off only because a hand-placed GUI of its kind arrived, and it
// comes back on when that GUI goes.
//
// Everything here runs on the GUI thread.
#pragma once

#include <vector>

#include "platform/mfc/Types.h"

class CArchive;
class CInstBase;
class CInstCustom;
class CInstWirelessInput;
class CInstWirelessOutput;
class CLink;

class CModuleSubGraph {
public:
    virtual ~CModuleSubGraph();
    CModuleSubGraph(const CModuleSubGraph&) = delete;
    CModuleSubGraph& operator=(const CModuleSubGraph&) = delete;

    bool IsOn() const { return m_on != 0; }
    bool IsSetAside() const { return m_setAside != 0; }
    // Switching to the current state only clears the set-aside mark. On:
    // the components rejoin the graph (the GUI registers with the module
    // again), the links are enabled and kept out of the content's link
    // list. Off: the components leave the graph (the GUI unregisters) and
    // the links are disabled with notification. [gui]
    void Switch(bool on);
    // Switches an on sub-graph off and marks it set aside. [gui]
    void SetAside();

    // The GUI component (Module GUI or Module Properties GUI).
    CInstBase* GetGui() const { return m_pGui; }
    CInstWirelessOutput* GetWirelessOut() const { return m_pWirelessOut; }

    // The block of the module record: the GUI's own data. [gui]
    virtual void LoadBlock(CArchive& archive, WORD fileVersion);
    virtual void SaveBlock(CArchive& archive);

protected:
    explicit CModuleSubGraph(CInstCustom* module);
    // A component of the type made by the factory inside the module; null
    // when the factory makes none.
    CInstBase* MakeInst(short typeId);
    // The same, kept only when it is of the class T.
    template <class T>
    T* MakeAs(short typeId);
    // A link owned by the module from output 0 of `from` to input 0 of `to`,
    // attached at both ends (start first) but not listed in the content;
    // nothing when either connector is missing.
    void AddLink(CInstBase* from, CInstBase* to);
    // The GUI takes mouse moves on its unlinked "mouse" input.
    void TurnMouseOn();

    CInstCustom* m_pModule;
    BYTE m_on = 1;
    BYTE m_setAside = 0;
    CInstBase* m_pGui = nullptr;                     // owned
    CInstWirelessOutput* m_pWirelessOut = nullptr;   // owned
    CInstWirelessInput* m_pWirelessIn = nullptr;     // owned (front panel only)
    std::vector<CLink*> m_links;                     // owned

private:
    // The components in the order they are switched and deleted: the GUI,
    // then the wireless input, then the wireless output.
    std::vector<CInstBase*> Components() const;
};

// The Module GUI between a wireless input and a wireless output, both View.
class CFrontPanelGraph : public CModuleSubGraph {
public:
    // Created switched on. The Module GUI registers itself with the module
    // and becomes its shown panel and recorded front panel. [gui]
    explicit CFrontPanelGraph(CInstCustom* module);

    CInstWirelessInput* GetWirelessIn() const { return m_pWirelessIn; }

    // The GUI's data, then (version 61 on) the wireless input's order
    // number as 16 bits. [gui]
    void LoadBlock(CArchive& archive, WORD fileVersion) override;
    void SaveBlock(CArchive& archive) override;
};

// The Module Properties GUI feeding a View wireless output "Properties".
class CPropertiesGraph : public CModuleSubGraph {
public:
    // Created switched on. The GUI registers itself; it becomes the shown
    // panel only when none is shown. [gui]
    explicit CPropertiesGraph(CInstCustom* module);
};

namespace pf {

// Installs what the generated sub-graphs give the rest of the core: their
// switched-on wireless components to the wireless searches, and their
// blocks to the module record. The program calls it once at start-up,
// before the first schematic is loaded. [gui]
void InstallSubGraphServices();

} // namespace pf
