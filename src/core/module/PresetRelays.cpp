/*
 * Passes program requests down into child modules and preset change requests up out of them, with
 * no link crossing the module boundary. CInstToChildPresets asks its parent module for the relays
 * and repeats the request on output 0 of each; CInstToParentManager hands a change to input 0 of a
 * target found above its own module. CInstPresetSection forwards three of the requests from its
 * input 0 to its output 0. No relay list is stored between requests, so unlinking has only the
 * registration to withdraw.
 */
#include "core/module/PresetRelays.h"

#include "core/module/InstCustom.h"

namespace {

// Accepts null so that two calls can be nested to reach the module above the parent.
CInstCustom* PresetModuleOf(const CInstBase* inst)
{
    return inst ? dynamic_cast<CInstCustom*>(inst->GetParent()) : nullptr;
}

} // namespace

// ===========================================================================
// CInstToChildPresets
// ===========================================================================

CInstToChildPresets::CInstToChildPresets(CSynthBase* root, CInstModuleBase* parent,
                                         const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{
    // The module is found through the parent, which the base constructor has been given by this
    // point.
    if (CInstCustom* module = PresetModuleOf(this))
        module->SetToChildPresets(this);
}

CInstToChildPresets::~CInstToChildPresets()
{
    if (CInstCustom* module = PresetModuleOf(this))
        module->ClearToChildPresets(this);
}

CInstPtrArray CInstToChildPresets::CollectRelays() const
{
    CInstPtrArray relays;
    // Without a CInstCustom as parent the list stays empty, and the request ends without effect.
    if (const CInstCustom* module = PresetModuleOf(this))
        module->CollectToParentManagers(relays);
    return relays;
}

// The walk shared by the program requests below. A relay without output 0 is skipped: with three
// relays of which the second has none, f runs twice. Because f is called before this returns, the
// callers' lambdas can capture their arguments by reference. The collected list is a local result,
// so a change to the graph during the walk does not alter it.
template <class F>
void CInstToChildPresets::ForEachRelayOutput(F f) const
{
    for (CInstBase* relay : CollectRelays())
        if (COutConnector* output = relay->GetOutput(0))
            f(output);
}

void CInstToChildPresets::L2R_GetPresetInsts(CInstPtrArray* list, short /*index*/)
{
    // The same list is handed to each output in turn, in relay order.
    ForEachRelayOutput([&](COutConnector* output) { output->GetPresetInsts(list); });
}

void CInstToChildPresets::L2R_SetNProgs(int count, short /*index*/)
{
    ForEachRelayOutput([&](COutConnector* output) { output->SetNProgs(count); });
}

void CInstToChildPresets::L2R_SetCurrentProg(int program, int force, short /*index*/)
{
    ForEachRelayOutput([&](COutConnector* output) { output->SetCurrentProg(program, force); });
}

void CInstToChildPresets::L2R_SetProgName(const CString& name, short /*index*/)
{
    ForEachRelayOutput([&](COutConnector* output) { output->SetProgName(name); });
}

void CInstToChildPresets::L2R_SaveCurrentProg(short /*index*/)
{
    ForEachRelayOutput([&](COutConnector* output) { output->SaveCurrentProg(); });
}

void CInstToChildPresets::L2R_SetLock(int lock, short /*index*/)
{
    ForEachRelayOutput([&](COutConnector* output) { output->SetLock(lock); });
}

void CInstToChildPresets::UnlinkAll()
{
    CInstBase::UnlinkAll();
    // Only the registration ends here. CollectRelays finds the module through the parent, not
    // through this registration.
    if (CInstCustom* module = PresetModuleOf(this))
        module->ClearToChildPresets(this);
}

void CInstToChildPresets::RelinkAll()
{
    CInstBase::RelinkAll();
    if (CInstCustom* module = PresetModuleOf(this))
        module->SetToChildPresets(this);
}

CString CInstToChildPresets::GetTypeName()
{
    return "To Child Presets";
}

CString CInstToChildPresets::GetHelpText()
{
    return "The Preset Manager component will automatically link to presets contained within "
           "child modules that are attached to a From Parent Manager component. The To Child "
           "Presets component is provided to allow you to control when those links are "
           "establised.\nThis is an advanced component and is not usually needed";
}

// ===========================================================================
// CInstToParentManager
// ===========================================================================

void CInstToParentManager::R2L_PresetChange(int stamp, CInstBase* parameter, short /*index*/)
{
    // The search starts one module up: a relay never answers its own
    // module's manager.
    CInstCustom* above = PresetModuleOf(PresetModuleOf(this));
    // Searched for on every request. The change is dropped when there is no module two levels up,
    // no target, or no input 0 on the target; otherwise stamp and parameter go on unchanged.
    CInstBase* target = above ? above->FindManagedTarget() : nullptr;
    if (CInConnector* input = target ? target->GetInput(0) : nullptr)
        input->PresetChange(stamp, parameter);
}

CString CInstToParentManager::GetTypeName()
{
    return "To Parent Manager";
}

CString CInstToParentManager::GetHelpText()
{
    return "Attach this to the Preset input of a Preset Parameter component if you want to "
           "automatically link to the Preset Manager without having to create any links. This "
           "can be useful when you have many modules that make up your synth and you want to "
           "avoid cluttering your schematic by linking the Preset Manager to every module";
}

bool CInstToParentManager::Reserved142()
{
    return true;
}

// ===========================================================================
// CInstPresetSection
// ===========================================================================

void CInstPresetSection::L2R_GetPresetInsts(CInstPtrArray* list, short index)
{
    COutConnector* output = GetOutput(0);
    // Only input 0 is forwarded: a request arriving with index 1 stops here even when the output
    // exists. The two methods below keep the same rule.
    if (output && index == 0)
        output->GetPresetInsts(list);
}

void CInstPresetSection::L2R_SetNProgs(int count, short index)
{
    COutConnector* output = GetOutput(0);
    if (output && index == 0)
        output->SetNProgs(count);
}

void CInstPresetSection::L2R_SetCurrentProg(int program, int force, short index)
{
    COutConnector* output = GetOutput(0);
    if (output && index == 0)
        output->SetCurrentProg(program, force);
}

CString CInstPresetSection::GetTypeName()
{
    return "Preset Section";
}
