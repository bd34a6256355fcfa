// CInstCustom: the module's two generated sub-graphs (ModuleSubGraphs.h):
// whether they are on, switching them, restoring them for the module
// reader, and their components for the panels and the wireless searches.
//
// Everything here runs on the GUI thread.
#include <algorithm>

#include "core/graph/PanelGuiBase.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "core/wireless/ModuleSubGraphs.h"
#include "core/wireless/Wireless.h"

namespace {

// A null pointer or a component that is not a CPanelGuiBase matches neither kind, because the
// dynamic_cast gives null for both.
bool IsGuiOfKind(CInstBase* gui, bool properties)
{
    auto* panel = dynamic_cast<CPanelGuiBase*>(gui);
    return panel && panel->IsPropertiesGui() == properties;
}

} // namespace

// ===========================================================================
// Generated sub-graphs
// ===========================================================================

CFrontPanelGraph* CInstCustom::GetFrontPanelGraph() const
{
    // The cast is unchecked, so the member must hold a CFrontPanelGraph or null, which is what the
    // create and restore methods store. The derived type is needed to reach GetWirelessIn.
    return static_cast<CFrontPanelGraph*>(m_pFrontPanelGraph);
}

CPropertiesGraph* CInstCustom::GetPropertiesGraph() const
{
    return static_cast<CPropertiesGraph*>(m_pPropertiesGraph);
}

bool CInstCustom::IsFrontPanelGraphOn() const
{
    return m_pFrontPanelGraph && m_pFrontPanelGraph->IsOn();
}

bool CInstCustom::IsPropertiesGraphOn() const
{
    return m_pPropertiesGraph && m_pPropertiesGraph->IsOn();
}

// A graph that is on may be switched off whatever other panels exist; one that is off may be
// switched on only while CountFrontPanelGuis gives 0.
bool CInstCustom::CanToggleFrontPanelGraph() const
{
    return IsFrontPanelGraphOn() || CountFrontPanelGuis() == 0;
}

bool CInstCustom::CanTogglePropertiesGraph() const
{
    return IsPropertiesGraphOn() || !HasPropertiesGui();
}

// Switching on goes through CreateFrontPanelGraph, which returns early when the module already has
// a front panel, so a call can leave the graph off. Switching off keeps the object and updates the
// layout here.
void CInstCustom::ToggleFrontPanelGraph()
{
    if (!IsFrontPanelGraphOn()) {
        CreateFrontPanelGraph();
        return;
    }
    m_pFrontPanelGraph->Switch(false);
    UpdateLayout();
}

void CInstCustom::TogglePropertiesGraph()
{
    if (!IsPropertiesGraphOn()) {
        CreatePropertiesGraph();
        return;
    }
    m_pPropertiesGraph->Switch(false);
    UpdateLayout();
}

// Switching off does not delete the sub-graph, so a later call switches the same object on again;
// a new one is built only while the member is null.
void CInstCustom::CreateFrontPanelGraph()
{
    if (FindFrontPanelGui())
        return;
    if (m_pFrontPanelGraph)
        m_pFrontPanelGraph->Switch(true);
    else
        m_pFrontPanelGraph = new CFrontPanelGraph(this);
}

void CInstCustom::CreatePropertiesGraph()
{
    if (FindPropertiesGui())
        return;
    if (m_pPropertiesGraph)
        m_pPropertiesGraph->Switch(true);
    else
        m_pPropertiesGraph = new CPropertiesGraph(this);
}

// Unlike CreateFrontPanelGraph, this does not stop at an existing front panel: the module reader
// gets a sub-graph object in every case, never null.
CFrontPanelGraph* CInstCustom::RestoreFrontPanelGraph()
{
    if (m_pFrontPanelGraph)
        m_pFrontPanelGraph->Switch(true);
    else
        m_pFrontPanelGraph = new CFrontPanelGraph(this);
    // A hand-placed front panel keeps its place.
    for (CInstBase* gui : m_guiList)
        if (IsGuiOfKind(gui, false) && gui != m_pFrontPanelGraph->GetGui()) {
            // The loop passes over the sub-graph's own GUI, which is registered in the same list.
            // One other front panel is enough, so SetAside runs at most once.
            m_pFrontPanelGraph->SetAside();
            break;
        }
    return GetFrontPanelGraph();
}

CPropertiesGraph* CInstCustom::RestorePropertiesGraph()
{
    if (m_pPropertiesGraph)
        m_pPropertiesGraph->Switch(true);
    else
        m_pPropertiesGraph = new CPropertiesGraph(this);
    // The same rule for the properties kind: any properties GUI other than the generated one sets
    // the sub-graph aside.
    for (CInstBase* gui : m_guiList)
        if (IsGuiOfKind(gui, true) && gui != m_pPropertiesGraph->GetGui()) {
            m_pPropertiesGraph->SetAside();
            break;
        }
    return GetPropertiesGraph();
}

// Tests only that the sub-graph exists, not that it is on, so a switched-off graph still gives its
// GUI. The wireless getters below work the same way; GetSwitchedOnSubGraphWireless is the one that
// tests the switch.
CInstBase* CInstCustom::GetFrontPanelGraphGui() const
{
    return m_pFrontPanelGraph ? m_pFrontPanelGraph->GetGui() : nullptr;
}

CInstWirelessInput* CInstCustom::GetFrontPanelGraphWirelessIn() const
{
    return m_pFrontPanelGraph ? GetFrontPanelGraph()->GetWirelessIn() : nullptr;
}

CInstWirelessOutput* CInstCustom::GetFrontPanelGraphWirelessOut() const
{
    return m_pFrontPanelGraph ? m_pFrontPanelGraph->GetWirelessOut() : nullptr;
}

CInstBase* CInstCustom::GetPropertiesGraphGui() const
{
    return m_pPropertiesGraph ? m_pPropertiesGraph->GetGui() : nullptr;
}

CInstWirelessOutput* CInstCustom::GetPropertiesGraphWirelessOut() const
{
    return m_pPropertiesGraph ? m_pPropertiesGraph->GetWirelessOut() : nullptr;
}

// Without the null test, a null argument would equal the null getter result of a module that has
// no sub-graph and count as a match. The four tests below guard against the same case.
bool CInstCustom::IsFrontPanelGraphGui(const CInstBase* inst) const
{
    return inst && inst == GetFrontPanelGraphGui();
}

bool CInstCustom::IsFrontPanelGraphWirelessIn(const CInstBase* inst) const
{
    return inst && inst == GetFrontPanelGraphWirelessIn();
}

bool CInstCustom::IsFrontPanelGraphWirelessOut(const CInstBase* inst) const
{
    return inst && inst == GetFrontPanelGraphWirelessOut();
}

bool CInstCustom::IsPropertiesGraphGui(const CInstBase* inst) const
{
    return inst && inst == GetPropertiesGraphGui();
}

bool CInstCustom::IsPropertiesGraphWirelessOut(const CInstBase* inst) const
{
    return inst && inst == GetPropertiesGraphWirelessOut();
}

// Fields of a sub-graph that is off stay null, so the searches need only a null test to leave it
// out.
pf::SubGraphWireless CInstCustom::GetSwitchedOnSubGraphWireless() const
{
    pf::SubGraphWireless wireless;
    if (IsFrontPanelGraphOn()) {
        wireless.frontPanelOutput = m_pFrontPanelGraph->GetWirelessOut();
        wireless.frontPanelInput = GetFrontPanelGraph()->GetWirelessIn();
    }
    if (IsPropertiesGraphOn())
        wireless.propertiesOutput = m_pPropertiesGraph->GetWirelessOut();
    return wireless;
}

// Covers this module's own content without descending. The caption must be exactly "Properties",
// and a module wireless output with that caption is relinked too.
void CInstCustom::RelinkPropertiesOutputs()
{
    auto relink = [](CInstWirelessOutput* output) {
        output->DetachPartners();
        output->Relink();
    };
    for (CInstBase* inst : m_pContent->GetInsts()) {
        auto* output = inst && inst->IsWirelessOutput() ? dynamic_cast<CInstWirelessOutput*>(inst)
                                                        : nullptr;
        if (output && output->m_caption == "Properties")
            relink(output);
    }
    // The generated output is reached through its sub-graph, whatever its caption is now.
    if (IsPropertiesGraphOn() && m_pPropertiesGraph->GetWirelessOut())
        relink(m_pPropertiesGraph->GetWirelessOut());
}
