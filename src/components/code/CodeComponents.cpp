/*
 * Gives the component factory a table that pairs type ids and class names with creation functions,
 * and hands the same table out for reading. The creation functions share one signature; one
 * template only constructs, while the other also sets a mode before the component is returned.
 */
#include "components/code/CodeComponents.h"

#include "components/code/CodeComponent.h"
#include "components/code/DiagnosticComponents.h"
#include "components/code/SignalAnalyser.h"

namespace {

template <class T>
CInstBase* Create(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
{
    return new T(root, parent, symbol, gridX, gridY);
}

template <int Mode>
CInstBase* CreateCode(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
{
    auto* inst = new CInstCode(root, parent, symbol, gridX, gridY);
    inst->SetMode(Mode);
    return inst;
}

// clang-format off
const pf::ComponentRow kCodeComponents[] = {
    {22,  "CInstCode",        &CreateCode<CInstCode::kModeAssembler>}, // Assembler
    {31,  "CInstEditML",      &Create<CInstEditML>},
    {52,  "CInstLogData",     &Create<CInstLogData>},
    {69,  "CInstCode",        &CreateCode<CInstCode::kModeText>},      // CodeGEdit
    {145, "CInstRunOnce",     &Create<CInstRunOnce>},
    {154, "CInstCode",        &CreateCode<CInstCode::kModeCode>},      // Code
    {155, "CInstCode",        &CreateCode<CInstCode::kModeEvents>},    // Events
    {204, "CInstCrash",       &Create<CInstCrash>},
    {260, "CInstDebug",       &Create<CInstDebug>},
    {279, "CInstDebugString", &Create<CInstDebugString>},
    {284, "CInstClockCycles", &Create<CInstClockCycles>},
};
// clang-format on

} // namespace

namespace pf {

CodeComponentTable GetCodeComponentTable()
{
    // The count comes from the array itself, so a new row needs no second edit. Rows go in by
    // ascending id, since callers are promised that order. The table is static, so the pointer
    // stays valid.
    return {kCodeComponents, sizeof kCodeComponents / sizeof kCodeComponents[0]};
}

bool RegisterCodeComponents()
{
    return RegisterComponents(kCodeComponents);
}

} // namespace pf
