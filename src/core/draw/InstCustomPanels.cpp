// CInstCustom: the module's side of its panels: which GUI components it
// knows, which one its box shows, and the editor's switch between front
// panel and properties panel (with an animated resize). The generated
// sub-graphs are in InstCustomSubGraphs.cpp.
//
// A GUI component is a properties GUI when its GUI-kind test says so (the
// Module Properties GUI), otherwise a front-panel GUI (the Module GUI). The
// shown panel is none, a front-panel GUI (recorded as m_pFrontPanel too), or
// a properties GUI with or without a recorded front panel beside it.
//
// Everything here runs on the GUI thread; the animation repaints
// synchronously between its steps.
#include <algorithm>

#include "core/graph/GraphSettings.h"
#include "core/graph/PanelGuiBase.h"
#include "core/graph/SchematicViewBase.h"
#include "core/graph/SynthBase.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "core/wireless/ModuleSubGraphs.h"
#include "core/wireless/Wireless.h"

namespace {

// Null in gives null out, as does a component that is not a panel, so callers test the result
// once.
CPanelGuiBase* PanelOf(CInstBase* gui)
{
    return dynamic_cast<CPanelGuiBase*>(gui);
}

// False for null and for a component that is not a panel. IsFrontPanelGui is false for those too,
// so the two tests are not opposites.
bool IsPropertiesGui(CInstBase* gui)
{
    CPanelGuiBase* panel = PanelOf(gui);
    return panel && panel->IsPropertiesGui();
}

bool IsFrontPanelGui(CInstBase* gui)
{
    CPanelGuiBase* panel = PanelOf(gui);
    return panel && !panel->IsPropertiesGui();
}

// The smallest rectangle covering both, built from edges because sizes alone cannot be combined:
// (2,3,4,5) and (5,1,4,4) give edges 2, 1, 9, 8 and so (2,1,7,7).
Gdiplus::Rect Union(const Gdiplus::Rect& a, const Gdiplus::Rect& b)
{
    const int left = std::min(a.X, b.X);
    const int top = std::min(a.Y, b.Y);
    const int right = std::max(a.X + a.Width, b.X + b.Width);
    const int bottom = std::max(a.Y + a.Height, b.Y + b.Height);
    return Gdiplus::Rect(left, top, right - left, bottom - top);
}

Gdiplus::Rect Inflated(const Gdiplus::Rect& r, int by)
{
    return Gdiplus::Rect(r.X - by, r.Y - by, r.Width + 2 * by, r.Height + 2 * by);
}

} // namespace

// ===========================================================================
// GUI registry and shown panel
// ===========================================================================

void CInstCustom::AddGuiComponent(CInstBase* gui)
{
    // Null means "show no panel": both pointers are cleared, while the registered GUIs stay in
    // m_guiList.
    if (!gui) {
        m_pShownPanel = nullptr;
        m_pFrontPanel = nullptr;
        ArrangeConnectors();
        return;
    }
    // Anything that is not a properties GUI takes the front-panel path below, even a component
    // that is no panel at all.
    const bool properties = IsPropertiesGui(gui);
    // The generated graph gives way to the added GUI. RemoveGuiComponent later looks for this
    // set-aside state to switch the graph on again.
    if (!properties && m_pFrontPanelGraph && m_pFrontPanelGraph->IsOn())
        m_pFrontPanelGraph->SetAside();
    if (properties && m_pPropertiesGraph && m_pPropertiesGraph->IsOn())
        m_pPropertiesGraph->SetAside();
    m_guiList.push_back(gui);
    // A properties GUI never displaces a panel already shown. It is only registered, and the box
    // keeps its layout until a switch asks for it.
    if (properties && m_pShownPanel)
        return;
    m_pShownPanel = gui;
    if (!properties)
        m_pFrontPanel = gui;
    if (CPanelGuiBase* panel = GetShownPanel())
        panel->FitToPanel();
    ArrangeConnectors();
}

void CInstCustom::RemoveGuiComponent(CInstBase* gui)
{
    // A GUI that is not registered (already switched off) changes nothing.
    if (!gui || std::find(m_guiList.begin(), m_guiList.end(), gui) == m_guiList.end())
        return;
    // The generated graph comes back when another GUI of its kind leaves. Comparing with GetGui()
    // keeps the removal of the graph's own GUI from switching it on again.
    if (m_pFrontPanelGraph && m_pFrontPanelGraph->GetGui() != gui && IsFrontPanelGui(gui) &&
        m_pFrontPanelGraph->IsSetAside())
        m_pFrontPanelGraph->Switch(true);
    if (m_pPropertiesGraph && m_pPropertiesGraph->GetGui() != gui && IsPropertiesGui(gui) &&
        m_pPropertiesGraph->IsSetAside())
        m_pPropertiesGraph->Switch(true);
    if (m_pShownPanel == gui)
        m_pShownPanel = nullptr;
    m_guiList.erase(std::remove(m_guiList.begin(), m_guiList.end(), gui), m_guiList.end());
    // If the recorded front panel leaves, a properties GUI on show stays there. If some other GUI
    // leaves, the box falls back to the recorded front panel, or to none.
    if (m_pFrontPanel == gui)
        m_pFrontPanel = nullptr;
    else
        m_pShownPanel = m_pFrontPanel;
}

float CInstCustom::GetPanelX() const
{
    CPanelGuiBase* panel = GetShownPanel();
    return panel ? panel->GetViewRect().X : 0.0f;
}

float CInstCustom::GetPanelY() const
{
    CPanelGuiBase* panel = GetShownPanel();
    return panel ? panel->GetViewRect().Y : 0.0f;
}

float CInstCustom::GetPanelWidth() const
{
    CPanelGuiBase* panel = GetShownPanel();
    return panel ? panel->GetViewRect().Width : 0.0f;
}

float CInstCustom::GetPanelHeight() const
{
    CPanelGuiBase* panel = GetShownPanel();
    return panel ? panel->GetViewRect().Height : 0.0f;
}

void CInstCustom::SetPanelRect(float x, float y, float width, float height)
{
    if (CPanelGuiBase* panel = GetShownPanel())
        panel->SetViewRect(x, y, width, height, true);
}

// Reads bit n of the anchor flags, n from 0 to 3. With flags 5 (binary 0101), n = 2 gives true and
// n = 1 gives false; an n out of range gives false.
bool CInstCustom::GetPanelFlag(int n) const
{
    CPanelGuiBase* panel = GetShownPanel();
    if (!panel || n < 0 || n > 3)
        return false;
    return (panel->GetAnchorFlags() >> n) & 1;
}

bool CInstCustom::HasBorder() const
{
    CPanelGuiBase* panel = GetShownPanel();
    // A module without a panel counts as bordered.
    return panel ? panel->HasBorder() : true;
}

bool CInstCustom::GetPanelGuiInsts(CInstPtrArray* list)
{
    CPanelGuiBase* panel = GetShownPanel();
    return panel && list ? panel->CollectGuiInsts(list) : false;
}

// Appends to the list without clearing it, so past the early exits the result is true also for
// entries the caller had already put there. The output is set only when exactly one wireless
// output is found, and it may be set although the result is false, when it has no partners.
bool CInstCustom::GetPanelWirelessOutputs(CInstPtrArray* list, CInstWirelessOutput*& output)
{
    output = nullptr;
    if (!list || !m_pShownPanel || !m_pShownPanel->GetRoot())
        return false;
    COutConnector* view = m_pShownPanel->GetOutput(0);
    if (!view)
        return !list->empty();
    CInstPtrArray found;
    view->GetWirelessOuts(m_pShownPanel->NextCallId(), &found);
    if (found.size() == 1) {
        output = dynamic_cast<CInstWirelessOutput*>(found[0]);
        if (output) {
            const auto& partners = output->GetPartners();
            list->insert(list->end(), partners.begin(), partners.end());
        }
    }
    return !list->empty();
}

bool CInstCustom::GetFrontPanelToggle() const
{
    // The state belongs to the front-panel GUI that is looked up, not to the shown panel, so it
    // can be read while the properties are on show.
    CPanelGuiBase* panel = PanelOf(FindFrontPanelGui());
    return panel ? panel->IsActive() : false;
}

void CInstCustom::FlipFrontPanelToggle()
{
    if (CPanelGuiBase* panel = PanelOf(FindFrontPanelGui()))
        panel->SetActive(!panel->IsActive());
}

// ===========================================================================
// Switching panels
// ===========================================================================

void CInstCustom::TogglePanelView()
{
    // Clears only bit 0, the kept-open mark that DrawPropertiesButton tests; the other flags
    // survive, so 3 becomes 2.
    m_flags &= BYTE(~1);
    const bool fromProperties = IsShowingPropertiesGui();
    CInstBase* target = fromProperties ? m_pFrontPanel : FindPropertiesGui();
    // Done before SwitchPanel, because the animation already repaints the target panel at its
    // first step.
    if (IsPropertiesGui(target)) {
        CreateBuiltInModules();
        RelinkPropertiesOutputs();
        GetBuiltInModuleValues();
    }
    if (fromProperties) {
        UpdateBuiltInModules();
        RelinkPropertiesOutputs();
    }
    SwitchPanel(target, true);
}

// Works both ways: from a properties panel or an empty box it goes to the front-panel GUI, and
// from a shown front panel it goes to no panel and forgets the record. The module is not moved.
void CInstCustom::ShowFrontPanelView()
{
    CInstBase* target = nullptr;
    if (IsShowingPropertiesGui() || !m_pShownPanel) {
        target = FindFrontPanelGui();
        m_pFrontPanel = target;
    } else {
        m_pFrontPanel = nullptr;
    }
    // The test still sees the old panel, as m_pShownPanel changes only in SwitchPanel.
    if (IsShowingPropertiesGui()) {
        UpdateBuiltInModules();
        RelinkPropertiesOutputs();
    }
    SwitchPanel(target, false);
}

void CInstCustom::SwitchPanel(CInstBase* target, bool moveModule)
{
    CSchematicViewBase* view = m_pRoot ? m_pRoot->GetSchematicView() : nullptr;
    auto* parent = dynamic_cast<CInstCustom*>(GetParent());
    // Without a window to show the steps in there is nothing to animate.
    if (view && parent && pf::GetGraphSettings(m_pRoot).animateModules)
        AnimatePanelSwitch(target, moveModule, *view, parent->GetZoom());
    // Set here for the path without animation; after an animation it already holds the target.
    m_pShownPanel = target;
    UpdateLayout();
}

void CInstCustom::AnimatePanelSwitch(CInstBase* target, bool moveModule,
                                     CSchematicViewBase& view, float parentZoom)
{
    const int margin = int(parentZoom * 0.5f);
    CPanelGuiBase* targetPanel = PanelOf(target);
    // Kept so that each step can write the view rectangle back after changing the box size.
    const Gdiplus::RectF remembered = targetPanel ? targetPanel->GetViewRect() : Gdiplus::RectF();
    // The old size must be read before m_pShownPanel changes and the new one after it, since the
    // size depends on the shown panel.
    const int w0 = GetGridWidth();
    const int h0 = GetGridHeight();
    Gdiplus::Rect previous;
    view.GetSelectionRect(previous, true);
    m_pShownPanel = target;
    const int w1 = GetGridWidth();
    const int h1 = GetGridHeight();
    const int step =
        AnimationStep(pf::GetGraphSettings(m_pRoot).moduleAnimationSpeed, w0, h0, w1, h1);
    Gdiplus::Rect client;
    view.GetClientRect(client);
    const bool toProperties = IsPropertiesGui(target);

    // One step: the new box size, the module moved where it must, then the
    // changed area repainted.
    auto show = [&](int width, int height, bool horizontal) {
        // The order matters: the shift measures the box at its new size, and the repaint needs the
        // final position. Joining the previous and present areas also clears what a shrinking or
        // moved box leaves behind.
        WriteBoxSize(width, height, remembered);
        if (moveModule)
            ShiftForPanel(view, client, parentZoom, step, toProperties, horizontal);
        UpdateLayout();
        Gdiplus::Rect now;
        view.GetSelectionRect(now, true);
        view.RepaintRect(Inflated(Union(previous, now), margin));
        previous = now;
    };
    // Width first, then height. The clamp makes the last step land exactly on the goal: from 10 to
    // 17 by 3 gives 13, 16, 17. The step must be above zero, or the loop would not end.
    for (int w = w0; w != w1;) {
        w += std::clamp(w1 - w, -step, step);
        show(w, h0, true);
    }
    for (int h = h0; h != h1;) {
        h += std::clamp(h1 - h, -step, step);
        show(w1, h, false);
    }
}

void CInstCustom::WriteBoxSize(int width, int height, const Gdiplus::RectF& view)
{
    if (CPanelGuiBase* panel = GetShownPanel()) {
        panel->SetBoxSize(width, height);
        panel->SetViewRect(view.X, view.Y, view.Width, view.Height, false);
        return;
    }
    // With no panel shown, the size belongs to the module itself.
    m_gridWidth = width;
    m_gridHeight = height;
}

// Handles one axis per call. Whatever is taken from the grid position is added to the shift and
// later given back, so their sum stays the same.
void CInstCustom::ShiftForPanel(CSchematicViewBase& view, const Gdiplus::Rect& client,
                                float parentZoom, int step, bool toProperties, bool horizontal)
{
    BYTE& grid = horizontal ? m_gridX : m_gridY;
    BYTE& shift = horizontal ? m_panelShiftX : m_panelShiftY;
    if (toProperties) {
        // A growing properties panel stays inside the window.
        Gdiplus::Rect box;
        view.GetSelectionRect(box, false);
        const int beyond = horizontal ? (box.X + box.Width) - (client.X + client.Width)
                                      : (box.Y + box.Height) - (client.Y + client.Height);
        if (beyond <= 0 || !(parentZoom > 0.0f))
            return;
        // Pixels to whole grid units, plus one so that the box clears the edge: 25 pixels beyond
        // at zoom 10 gives 3.
        const int n = int(float(beyond) / parentZoom) + 1;
        // The move is made whole or not at all, and the position stays at 1 or more: at grid 3 a
        // move of 3 is skipped.
        if (int(grid) - n > 0) {
            grid = BYTE(int(grid) - n);
            shift = BYTE(int(shift) + n);
        }
        return;
    }
    if (shift == 0)
        return;
    // Returns at most one step per call: a shift of 5 with step 2 goes back by 2, 2 and 1.
    const int back = std::min(step, int(shift));
    grid = BYTE(int(grid) + back);
    shift = BYTE(int(shift) - back);
}
