#include "core/wireless/ModuleSubGraphs.h"

#include "core/format/ModuleRecords.h"
#include "core/graph/Link.h"
#include "core/graph/PanelGuiBase.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/wireless/Wireless.h"
#include "platform/mfc/Archive.h"

using pf::SubGraphWireless;

namespace {

constexpr short kModuleGuiId = 16;
constexpr short kModulePropertiesGuiId = 400;
constexpr short kWirelessOutputId = 401;
constexpr short kWirelessInputId = 402;

// The blocks of the module record, read and written by the sub-graphs.
class SubGraphRecords : public CSubGraphRecords {
public:
    bool IsStored(CInstCustom& module, Kind kind) override
    {
        return kind == kFrontPanel ? module.IsFrontPanelGraphOn() : module.IsPropertiesGraphOn();
    }
    void SaveBlock(CInstCustom& module, Kind kind, CArchive& archive) override
    {
        CModuleSubGraph* graph = kind == kFrontPanel
                                     ? static_cast<CModuleSubGraph*>(module.GetFrontPanelGraph())
                                     : module.GetPropertiesGraph();
        if (graph)
            graph->SaveBlock(archive);
    }
    void LoadBlock(CInstCustom& module, Kind kind, CArchive& archive, WORD fileVersion) override
    {
        CModuleSubGraph* graph = kind == kFrontPanel
                                     ? static_cast<CModuleSubGraph*>(module.RestoreFrontPanelGraph())
                                     : module.RestorePropertiesGraph();
        graph->LoadBlock(archive, fileVersion);
    }
};

SubGraphWireless ReadSubGraphWireless(const CInstCustom* module)
{
    return module ? module->GetSwitchedOnSubGraphWireless() : SubGraphWireless{};
}

} // namespace

namespace pf {

void InstallSubGraphServices()
{
    static SubGraphRecords records;
    SetSubGraphRecords(&records);
    SetSubGraphWirelessReader(&ReadSubGraphWireless);
}

} // namespace pf

// ===========================================================================
// CModuleSubGraph
// ===========================================================================

CModuleSubGraph::CModuleSubGraph(CInstCustom* module) : m_pModule(module) {}

CModuleSubGraph::~CModuleSubGraph()
{
    // Out of the connectors first, so that the components' connectors do not
    // take the links down with them.
    for (CLink* link : m_links)
        link->Disable(false);
    for (CInstBase* inst : Components())
        delete inst;
    m_pGui = nullptr;
    m_pWirelessIn = nullptr;
    m_pWirelessOut = nullptr;
    for (CLink* link : m_links)
        delete link;
    m_links.clear();
}

std::vector<CInstBase*> CModuleSubGraph::Components() const
{
    std::vector<CInstBase*> components;
    for (CInstBase* inst : {m_pGui, static_cast<CInstBase*>(m_pWirelessIn),
                            static_cast<CInstBase*>(m_pWirelessOut)})
        if (inst)
            components.push_back(inst);
    return components;
}

CInstBase* CModuleSubGraph::MakeInst(short typeId)
{
    return CreateInst(m_pModule->GetRoot(), m_pModule, typeId, 0, 0);
}

template <class T>
T* CModuleSubGraph::MakeAs(short typeId)
{
    CInstBase* inst = MakeInst(typeId);
    T* typed = dynamic_cast<T*>(inst);
    if (!typed)
        delete inst; // a registered class of another kind: no sub-graph part
    return typed;
}

void CModuleSubGraph::AddLink(CInstBase* from, CInstBase* to)
{
    COutConnector* start = from ? from->GetOutput(0) : nullptr;
    CInConnector* end = to ? to->GetInput(0) : nullptr;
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
    if (on == IsOn()) {
        m_setAside = 0;
        return;
    }
    if (on) {
        for (CInstBase* inst : Components())
            inst->RelinkAll();
        for (CLink* link : m_links) {
            link->Enable();
            m_pModule->RemoveContentLink(link);
        }
    } else {
        for (CInstBase* inst : Components())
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

// ===========================================================================
// CFrontPanelGraph
// ===========================================================================

CFrontPanelGraph::CFrontPanelGraph(CInstCustom* module) : CModuleSubGraph(module)
{
    m_pGui = MakeInst(kModuleGuiId);
    TurnMouseOn();
    m_pWirelessIn = MakeAs<CInstWirelessInput>(kWirelessInputId);
    m_pWirelessOut = MakeAs<CInstWirelessOutput>(kWirelessOutputId);
    AddLink(m_pWirelessIn, m_pGui);
    AddLink(m_pGui, m_pWirelessOut);
    if (m_pWirelessOut)
        m_pWirelessOut->SetInType(0, pf::conn::View);
    if (m_pWirelessIn)
        m_pWirelessIn->SetOutType(0, pf::conn::View);
}

void CFrontPanelGraph::LoadBlock(CArchive& archive, WORD fileVersion)
{
    CModuleSubGraph::LoadBlock(archive, fileVersion);
    if (fileVersion < 61)
        return;
    short order = 0;
    archive >> order;
    if (m_pWirelessIn)
        m_pWirelessIn->m_order = order;
}

void CFrontPanelGraph::SaveBlock(CArchive& archive)
{
    CModuleSubGraph::SaveBlock(archive);
    archive << short(m_pWirelessIn ? m_pWirelessIn->m_order : -1);
}

// ===========================================================================
// CPropertiesGraph
// ===========================================================================

CPropertiesGraph::CPropertiesGraph(CInstCustom* module) : CModuleSubGraph(module)
{
    m_pGui = MakeInst(kModulePropertiesGuiId);
    TurnMouseOn();
    m_pWirelessOut = MakeAs<CInstWirelessOutput>(kWirelessOutputId);
    AddLink(m_pGui, m_pWirelessOut);
    if (m_pWirelessOut) {
        m_pWirelessOut->SetInType(0, pf::conn::View);
        m_pWirelessOut->m_caption = "Properties";
    }
}
