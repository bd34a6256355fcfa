/*
 * Ties numeric type ids to the functions that build the matching components. Each table row holds
 * an id, a class name and an instance of one creation template, and the registration function
 * hands the whole table to the component factory. Nothing can be created through these rows until
 * that call has run.
 */
#include "core/wireless/LinkingComponents.h"

#include "core/module/ComponentFactory.h"
#include "core/module/ModulePointer.h"
#include "core/module/PanelRelays.h"
#include "core/module/PresetRelays.h"
#include "core/wireless/Bus.h"
#include "core/wireless/Wireless.h"

namespace {

// Gives every class the same function signature, so the pointers fit one table. Each class needs a
// constructor taking these five arguments. The object comes from new and the caller receives the
// bare pointer.
template <class T>
CInstBase* Create(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                  BYTE gridY)
{
    return new T(root, parent, symbol, gridX, gridY);
}

// clang-format off
const pf::ComponentRow kLinkingComponents[] = {
    {120, "CInstModuleProxy",     &Create<CInstModuleProxy>},
    {121, "CInstModulePointer",   &Create<CInstModulePointer>},
    {124, "CInstChild",           &Create<CInstChild>},
    {134, "CInstBusCreate",       &Create<CInstBusCreate>},
    {187, "CInstToChildMGuis",    &Create<CInstToChildMGuis>},
    {188, "CInstToParentMgui",    &Create<CInstToParentMgui>},
    {192, "CInstPresetSection",   &Create<CInstPresetSection>},
    {200, "CInstBusExtract",      &Create<CInstBusExtract>},
    {202, "CInstToChildPresets",  &Create<CInstToChildPresets>},
    {203, "CInstToParentManager", &Create<CInstToParentManager>},
    {401, "CInstWirelessOutput",  &Create<CInstWirelessOutput>},
    {402, "CInstWirelessInput",   &Create<CInstWirelessInput>},
    {405, "CInstDeveloper",       &Create<CInstDeveloper>},
    {419, "CInstWirelessOutput",  &Create<CInstWirelessOutput>}, // the module kind
};
// clang-format on

} // namespace

namespace pf {

void RegisterLinkingComponents()
{
    RegisterComponents(kLinkingComponents);
}

} // namespace pf
