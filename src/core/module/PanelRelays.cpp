/*
 * Carries front-panel calls between a module and its child modules where no link is drawn. Going
 * down, CInstToChildMGuis gets a list of relays from its parent module and repeats the call on
 * output 0 of each. Going up, CInstToParentMgui looks for the component serving it above its own
 * module and calls that one's input 0. The downward side registers with its module when built or
 * relinked, withdraws when unlinked or destroyed, and keeps its relay list between calls.
 */
#include "core/module/PanelRelays.h"

#include "core/module/InstCustom.h"

namespace {

// Null in gives null out, so calls can be nested to climb several modules. The result is also null
// when the parent is not a CInstCustom.
CInstCustom* PanelModuleOf(const CInstBase* inst)
{
    return inst ? dynamic_cast<CInstCustom*>(inst->GetParent()) : nullptr;
}

} // namespace

// ===========================================================================
// CInstToChildMGuis
// ===========================================================================

CInstToChildMGuis::CInstToChildMGuis(CSynthBase* root, CInstModuleBase* parent,
                                     const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{
    if (CInstCustom* module = PanelModuleOf(this))
        module->SetToChildMGuis(this);
}

CInstToChildMGuis::~CInstToChildMGuis()
{
    if (CInstCustom* module = PanelModuleOf(this))
        module->ClearToChildMGuis(this);
}

const CInstPtrArray& CInstToChildMGuis::GetRelays()
{
    // An empty list doubles as "not collected yet": a module without relays is asked again on
    // every call, while a filled list is reused as it stands until UnlinkAll or OnReload empties
    // it.
    if (m_relays.empty())
        if (const CInstCustom* module = PanelModuleOf(this))
            module->CollectPanelGuiInsts(m_relays);
    return m_relays;
}

void CInstToChildMGuis::L2R_GetGuiInsts(int stamp, CInstPtrArray* list, short /*index*/)
{
    // Walks a copy, because a call made from the loop could lead back to UnlinkAll or OnReload,
    // which empty m_relays. The copy holds bare pointers and does not keep the relays alive.
    const CInstPtrArray relays = GetRelays();
    for (CInstBase* relay : relays)
        if (COutConnector* output = relay->GetOutput(0))
            output->GetGuiInsts(stamp, list);
}

void CInstToChildMGuis::L2R_MouseEvent(int stamp, CMouseEvent* event, short /*index*/)
{
    const CInstPtrArray relays = GetRelays();
    // With relays A, B and C, painting runs A, B, C and mouse events run C, B, A, so the panel
    // painted on top hears first. The loop does not stop early: the event goes on to the remaining
    // relays.
    for (auto it = relays.rbegin(); it != relays.rend(); ++it)
        if (COutConnector* output = (*it)->GetOutput(0))
            output->MouseEvent(stamp, event);
}

void CInstToChildMGuis::L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y,
                                  float zoom, short /*index*/, CInstBase* drawOwner,
                                  const Gdiplus::RectF* clip)
{
    const CInstPtrArray relays = GetRelays();
    for (CInstBase* relay : relays)
        if (COutConnector* output = relay->GetOutput(0))
            output->DrawView(stamp, graphics, x, y, zoom, drawOwner, clip);
}

bool CInstToChildMGuis::L2R_HitTest(int flag, int stamp, float x, float y, short /*index*/)
{
    const CInstPtrArray relays = GetRelays();
    for (CInstBase* relay : relays) {
        // A relay without output 0 counts as a miss. Relays after the first hit are not asked.
        COutConnector* output = relay->GetOutput(0);
        if (output && output->HitTest(flag, stamp, x, y))
            return true;
    }
    return false;
}

void CInstToChildMGuis::UnlinkAll()
{
    CInstBase::UnlinkAll();
    if (CInstCustom* module = PanelModuleOf(this))
        module->ClearToChildMGuis(this);
    // Emptied so that the first relayed call after a relink collects the relays afresh.
    m_relays.clear();
}

void CInstToChildMGuis::RelinkAll()
{
    CInstBase::RelinkAll();
    if (CInstCustom* module = PanelModuleOf(this))
        module->SetToChildMGuis(this);
}

CString CInstToChildMGuis::GetTypeName()
{
    return "To Child MGUIs";
}

CString CInstToChildMGuis::GetHelpText()
{
    return "The Module GUI component will automatically link to child Module GUIs if these are "
           "attached to a From Parent MGUI component. The To Child MGUIs mponent is provided to "
           "allow you to control when those links are establised.\nThis is an advanced "
           "component and is not usually needed";
}

void CInstToChildMGuis::OnReload()
{
    m_relays.clear();
}

// ===========================================================================
// CInstToParentMgui
// ===========================================================================

CInstBase* CInstToParentMgui::FindServingRelay() const
{
    // The inner call gives the module holding this relay, the outer one the module around that.
    // For a relay in module B inside module A the search starts at A, so B's own To Child MGUIs is
    // not considered. A null at either step ends as a null result.
    CInstCustom* above = PanelModuleOf(PanelModuleOf(this));
    return above ? above->FindChildMGuiList() : nullptr;
}

void CInstToParentMgui::R2L_SetMouseCapture(int stamp, CLink* /*link*/, short /*index*/)
{
    // Looked up for each request and not stored, so no pointer to a removed relay is left behind
    // here.
    CInstBase* relay = FindServingRelay();
    if (CInConnector* input = relay ? relay->GetInput(0) : nullptr)
        input->CaptureMouse(stamp);
}

void CInstToParentMgui::R2L_Invalidate(int stamp, short /*index*/)
{
    CInstBase* relay = FindServingRelay();
    if (CInConnector* input = relay ? relay->GetInput(0) : nullptr)
        input->Redraw(stamp);
}

void CInstToParentMgui::R2L_InvalidateRegion(int stamp, Gdiplus::Region* region, short /*index*/)
{
    CInstBase* relay = FindServingRelay();
    if (CInConnector* input = relay ? relay->GetInput(0) : nullptr)
        input->RedrawArea(stamp, region);
}

bool CInstToParentMgui::R2L_GetWndArea(int stamp, float& x, float& y, float& width,
                                       float& height, short /*index*/)
{
    CInstBase* relay = FindServingRelay();
    CInConnector* input = relay ? relay->GetInput(0) : nullptr;
    // On false for want of a relay or input, the four reference arguments are left as the caller
    // set them, so the result must be checked before they are used.
    return input ? input->GetWndArea(stamp, x, y, width, height) : false;
}

CString CInstToParentMgui::GetTypeName()
{
    return "To Parent MGUI";
}

CString CInstToParentMgui::GetHelpText()
{
    return "Attach this to the View Input input of a Module GUI component if you want to "
           "automatically link to the next Module GUI above it in the schematic hierarchy "
           "without having to create any links.\nThis can be useful when you have many modules "
           "that make up your synth and you want to avoid cluttering your schematic by linking "
           "the front panel MGUI to every module.";
}

bool CInstToParentMgui::Reserved141()
{
    return true;
}

// ===========================================================================
// CInstDeveloper
// ===========================================================================

CString CInstDeveloper::GetTypeName()
{
    return "Developer";
}

CString CInstDeveloper::GetHelpText()
{
    return "Place inside a module to make it only show in developer mode";
}
