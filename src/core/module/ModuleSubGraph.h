// CModuleSubGraph: a sub-graph a module generates for itself, so that it has
// a front panel or a properties panel without hand-placed components. The
// two kinds (CFrontPanelGraph and CPropertiesGraph) build wireless
// components and live with them (core/wireless/ModuleSubGraphs.h); the
// module owns them through this base.
//
// A sub-graph's components are made inside the module (the module is their
// parent) but are not in its content, and its links are owned by it without
// being in the content's link list: they are neither drawn nor saved as
// components. The module record stores the GUI's own data (and, for the
// front panel, more) in a block of its own.
//
// A sub-graph is on, off, or off and set aside: set aside means it was
// switched off only because a hand-placed GUI of its kind arrived, and it
// comes back on when that GUI goes.
//
// Everything here runs on the GUI thread.
#pragma once

#include <vector>

#include "core/graph/InstBase.h"
#include "platform/mfc/Types.h"

class CArchive;
class CInstCustom;
class CInstWirelessOutput;
class CLink;

class CModuleSubGraph {
public:
    // Deletes the links (taken out of their connectors first), then the
    // components in their switch order. [gui]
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

    // The GUI component (Module GUI or Module Properties GUI); null when
    // the factory makes none.
    CInstBase* GetGui() const { return m_pGui; }
    // The wireless output the GUI's View output feeds. [gui]
    virtual CInstWirelessOutput* GetWirelessOut() const = 0;

    // The block of the module record: the GUI's own data. The GUI is the
    // block's only reader: a sub-graph without one cannot read it. [gui]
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
    // The sub-graph owns the component from now on; components are switched
    // and deleted in the order they are adopted. Null is ignored.
    void Adopt(CInstBase* inst);
    // A link owned by the sub-graph from output 0 of `from` to input 0 of
    // `to`, attached at both ends (start first) but not listed in the
    // content; nothing when either connector is missing.
    void AddLink(CInstBase* from, CInstBase* to);
    // The GUI takes mouse moves on its unlinked "mouse" input.
    void TurnMouseOn();

    CInstCustom* m_pModule;
    CInstBase* m_pGui = nullptr; // owned, adopted first

private:
    BYTE m_on = 1;
    BYTE m_setAside = 0;
    std::vector<CInstBase*> m_components; // owned
    std::vector<CLink*> m_links;          // owned
};

template <class T>
T* CModuleSubGraph::MakeAs(short typeId)
{
    CInstBase* inst = MakeInst(typeId);
    T* typed = dynamic_cast<T*>(inst);
    if (!typed)
        delete inst; // a registered class of another kind: no sub-graph part
    return typed;
}
