/*
 * Connects the core's component classes to the factory and installs the hooks through which lower
 * rooms reach module code. A constant table pairs each type id with a class name and a creator
 * function; registration hands over the whole table, and removal walks the same table id by id.
 * Creators come in two forms: one constructs the component directly, the other asks the parent
 * module to make it. The hooks are small functions without state that forward to the module or
 * link they are given. Hooks and table rows are separate: taking down one leaves the other in
 * place.
 */
#include "core/Core.h"

#include "core/draw/PropertiesLink.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/module/ModuleIO.h"
#include "core/module/ModulePointer.h"
#include "core/module/PanelRelays.h"
#include "core/module/PresetRelays.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/wireless/Bus.h"
#include "core/wireless/Wireless.h"

using namespace pf::conn;

namespace {

// One class can serve several rows: ids 401 and 419 share the CInstWirelessOutput creator. A class
// named in a row needs a constructor with these five parameters in this order.
template <class T>
CInstBase* Create(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                  BYTE gridY)
{
    // The new component leaves as a raw pointer and nothing here keeps it, so the caller has to
    // take charge of it.
    return new T(root, parent, symbol, gridX, gridY);
}

// The module boundary kinds are made by the parent module, which adds the
// outer connector that the component stands for.
template <int ConnectorType>
CInstBase* CreateModuleInput(CSynthBase* /*root*/, CInstModuleBase* parent,
                             const CSymbol* symbol, BYTE gridX, BYTE gridY)
{
    // A null parent, or one that is not a CInstCustom, makes the cast give null; the creator then
    // answers null and no component is made.
    auto* module = dynamic_cast<CInstCustom*>(parent);
    // The connector type comes from the table row, not from the type id: id 3 uses the Float
    // instantiation and so calls AddInput with Float.
    return module ? module->AddInput(ConnectorType, symbol, gridX, gridY) : nullptr;
}

// The mirror of CreateModuleInput for outputs. The root goes unused, but the parameter has to stay
// so that the signature matches the other creators in the table.
template <int ConnectorType>
CInstBase* CreateModuleOutput(CSynthBase* /*root*/, CInstModuleBase* parent,
                              const CSymbol* symbol, BYTE gridX, BYTE gridY)
{
    auto* module = dynamic_cast<CInstCustom*>(parent);
    return module ? module->AddOutput(ConnectorType, symbol, gridX, gridY) : nullptr;
}

// clang-format off
const pf::ComponentRow kCoreComponents[] = {
    {1,   "CInstCustom",          &Create<CInstCustom>},
    {2,   "CInstAllIn",           &CreateModuleInput<String>},
    {3,   "CInstAllIn",           &CreateModuleInput<Float>},
    {4,   "CInstAllOut",          &CreateModuleOutput<String>},
    {5,   "CInstAllOut",          &CreateModuleOutput<Float>},
    {23,  "CInstAllIn",           &CreateModuleInput<Poly>},
    {24,  "CInstAllOut",          &CreateModuleOutput<Poly>},
    {60,  "CInstAllIn",           &CreateModuleInput<View>},
    {61,  "CInstAllOut",          &CreateModuleOutput<View>},
    {73,  "CInstAllIn",           &CreateModuleInput<Midi>},
    {74,  "CInstAllOut",          &CreateModuleOutput<Midi>},
    {75,  "CInstAllIn",           &CreateModuleInput<Mono>},
    {76,  "CInstAllOut",          &CreateModuleOutput<Mono>},
    {80,  "CInstAllIn",           &CreateModuleInput<Colour>},
    {81,  "CInstAllOut",          &CreateModuleOutput<Colour>},
    {82,  "CInstAllIn",           &CreateModuleInput<Area>},
    {83,  "CInstAllOut",          &CreateModuleOutput<Area>},
    {91,  "CInstAllIn",           &CreateModuleInput<Int>},
    {92,  "CInstAllOut",          &CreateModuleOutput<Int>},
    {112, "CInstAllIn",           &CreateModuleInput<Trigger>},
    {113, "CInstAllOut",          &CreateModuleOutput<Trigger>},
    {114, "CInstAllIn",           &CreateModuleInput<Bitmap>},
    {115, "CInstAllOut",          &CreateModuleOutput<Bitmap>},
    {120, "CInstModuleProxy",     &Create<CInstModuleProxy>},
    {121, "CInstModulePointer",   &Create<CInstModulePointer>},
    {122, "CInstAllIn",           &CreateModuleInput<Pointer>},
    {123, "CInstAllOut",          &CreateModuleOutput<Pointer>},
    {124, "CInstChild",           &Create<CInstChild>},
    {134, "CInstBusCreate",       &Create<CInstBusCreate>},
    {135, "CInstAllIn",           &CreateModuleInput<Bus>},
    {136, "CInstAllOut",          &CreateModuleOutput<Bus>},
    {138, "CInstAllIn",           &CreateModuleInput<Template>},
    {139, "CInstAllOut",          &CreateModuleOutput<Template>},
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

void InitCore()
{
    // Module -> draw: the module's look (slot 3) needs its wireless searches
    // and its panels, and its class table is built in the module room.
    SetModuleDrawBody([](CInstCustom& module, Gdiplus::Graphics* graphics, float zoom,
                         CInstBase* place, const Gdiplus::RectF* clip) {
        module.DrawModule(graphics, zoom, place, clip);
    });
    // Module -> format: the module record (slots 19, 20 and 131) holds the
    // content's records and the blocks of the generated sub-graphs.
    ModuleRecordBodies records;
    // Only loading receives a file version; the save body below gets just the module and the
    // archive.
    records.load = [](CInstCustom& module, CArchive& archive, WORD fileVersion) {
        module.LoadRecord(archive, fileVersion);
    };
    records.save = [](CInstCustom& module, CArchive& archive) { module.SaveRecord(archive); };
    records.duplicate = [](CInstCustom& module, CInstModuleBase* target) {
        return module.DuplicateByRecord(target);
    };
    // Handed over once load, save and duplicate are all filled in, so the three are installed as
    // one set.
    SetModuleRecordBodies(records);
    // Module -> draw: the walks of the module tree reach a value box's
    // control module through its properties link.
    SetBuiltInModuleReader([](CPropertiesLink* link) -> CInstModuleBase* {
        // A null link answers null instead of being followed, so callers must expect to get no
        // module.
        return link ? link->GetModule() : nullptr;
    });
}

// Clears the same three hooks that InitCore sets. The component rows stay registered until
// UnregisterCoreComponents is called.
void ExitCore()
{
    SetModuleDrawBody(nullptr);
    SetModuleRecordBodies(ModuleRecordBodies{});
    SetBuiltInModuleReader(nullptr);
}

void RegisterCoreComponents()
{
    // The table is kept in ascending type id, so a new row goes in at its place: an id of 130
    // would stand between 124 and 134.
    RegisterComponents(kCoreComponents);
}

void UnregisterCoreComponents()
{
    // Removal goes by type id because class names repeat across rows, as CInstAllIn does. Walking
    // the registered table means an added row is also removed here without another edit.
    for (const ComponentRow& row : kCoreComponents)
        UnregisterComponent(row.typeId);
}

} // namespace pf
