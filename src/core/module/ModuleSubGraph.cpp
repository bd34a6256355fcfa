/*
 * Builds, switches and tears down a module's generated sub-graph. Parts are made inside the
 * module, adopted into an ordered list, then joined by links kept in a second list. Switch and the
 * destructor walk both lists whole, so a part or link missing from them is neither switched nor
 * deleted here.
 */
#include "core/module/ModuleSubGraph.h"

#include "core/graph/Link.h"
#include "core/graph/PanelGuiBase.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "platform/mfc/Archive.h"

CModuleSubGraph::CModuleSubGraph(CInstCustom* module) : m_pModule(module) {}

CModuleSubGraph::~CModuleSubGraph()
{
    // Out of the connectors first, so that the components' connectors do not
    // take the links down with them.
    for (CLink* link : m_links)
        link->Disable(false);
    for (CInstBase* inst : m_components)
        delete inst;
    m_components.clear();
    // The GUI belongs to the component list emptied above, so only the pointer is cleared.
    m_pGui = nullptr;
    for (CLink* link : m_links)
        delete link;
    m_links.clear();
}

CInstBase* CModuleSubGraph::MakeInst(short typeId)
{
    return CreateInst(m_pModule->GetRoot(), m_pModule, typeId, 0, 0);
}

void CModuleSubGraph::Adopt(CInstBase* inst)
{
    if (inst)
        m_components.push_back(inst);
}

void CModuleSubGraph::AddLink(CInstBase* from, CInstBase* to)
{
    COutConnector* start = from ? from->GetOutput(0) : nullptr;
    CInConnector* end = to ? to->GetInput(0) : nullptr;
    // Tested before the link is allocated, so a missing end leaves nothing to undo.
    if (!start || !end)
        return;
    auto* link = new CLink(m_pModule);
    link->SetStart(start);
    link->SetEnd(end);
    m_links.push_back(link);
}

void CModuleSubGraph::TurnMouseOn()
{
    if (auto* panel = dynamic_cast<CPanelGuiBase*>(m_pGui))
        panel->SetMouseDefault(true);
}

void CModuleSubGraph::Switch(bool on)
{
    // After SetAside, a Switch(false) ends here: the sub-graph stays off but loses its mark.
    if (on == IsOn()) {
        m_setAside = 0;
        return;
    }
    if (on) {
        for (CInstBase* inst : m_components)
            inst->RelinkAll();
        for (CLink* link : m_links) {
            link->Enable();
            m_pModule->RemoveContentLink(link);
        }
    } else {
        for (CInstBase* inst : m_components)
            inst->UnlinkAll();
        for (CLink* link : m_links)
            link->Disable(true);
    }
    m_on = on ? 1 : 0;
    m_setAside = 0;
}

void CModuleSubGraph::SetAside()
{
    if (!IsOn())
        return;
    Switch(false);
    // Set last, because Switch clears the mark on both of its paths.
    m_setAside = 1;
}

void CModuleSubGraph::LoadBlock(CArchive& archive, WORD fileVersion)
{
    if (m_pGui)
        m_pGui->LoadData(archive, fileVersion);
}

void CModuleSubGraph::SaveBlock(CArchive& archive)
{
    if (m_pGui)
        m_pGui->SaveData(archive);
}
