#include "components/io/IoComponents.h"

#include "components/io/AsioIn.h"
#include "components/io/AudioOutputs.h"

namespace {

template <class T>
CInstBase* Create(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
{
    return new T(root, parent, symbol, gridX, gridY);
}

// clang-format off
const pf::ComponentRow kIoComponents[] = {
    {158, "CInstASIOSoundIn",    &Create<CInstASIOSoundIn>},
    {160, "CInstASIOSoundOut",   &Create<CInstASIOSoundOut>},
    {169, "CInstDirectSoundOut", &Create<CInstDirectSoundOut>},
};
// clang-format on

} // namespace

namespace pf {

IoComponentTable GetIoComponentTable()
{
    return {kIoComponents, sizeof kIoComponents / sizeof kIoComponents[0]};
}

bool RegisterIoComponents()
{
    return RegisterComponents(kIoComponents);
}

} // namespace pf
