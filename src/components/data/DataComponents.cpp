#include "components/data/DataComponents.h"

#include "components/data/ColourValues.h"
#include "components/data/ScalarValues.h"
#include "components/data/StringValue.h"

namespace {

template <class T>
CInstBase* Create(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                  BYTE gridY)
{
    return new T(root, parent, symbol, gridX, gridY);
}

// The variables: the same classes, numbered by their module and shown
// through a Ref.
template <class T>
CInstBase* CreateVariable(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                          BYTE gridX, BYTE gridY)
{
    T* inst = new T(root, parent, symbol, gridX, gridY);
    inst->m_bVariable = true;
    return inst;
}

const char* const kFloatHelp = "Floating point data component";
const char* const kIntHelp = "Integer data component";
const char* const kStringHelp = "Text string data component";

// clang-format off
const pf::DataComponentRow kDataComponents[] = {
    {11,  "CInstFloat",       &Create<CInstFloat>,               "Float",         kFloatHelp},
    {29,  "CInstInt",         &Create<CInstInt>,                 "Int",           kIntHelp},
    {64,  "CInstIntToColour", &Create<CInstIntToColour>,         "Int to Colour",
     "Specifies a colour by providing alpha (transparenecy level), red, green and blue components"},
    {88,  "CInstString",      &Create<CInstString>,              "String",        kStringHelp},
    {117, "CInstString",      &CreateVariable<CInstString>,      "String",        kStringHelp},
    {118, "CInstFloat",       &CreateVariable<CInstFloat>,       "Float",         kFloatHelp},
    {119, "CInstInt",         &CreateVariable<CInstInt>,         "Int",           kIntHelp},
    {223, "CInstColourToInt", &Create<CInstColourToInt>,         "Colour To Int",
     "Splits a colour into alpha (transparenecy level), red, green and blue components"},
    {403, "CInstColour",      &Create<CInstColour>,              "Colour",
     "Defines a colour. Click on the colour swatch to change it"},
    {406, "CInstBoolean",     &Create<CInstBoolean>,             "Boolean",
     "Boolean data component taking values that are either True or False. Just click to switch "
     "between values"},
};
// clang-format on

const pf::DataComponentRow* FindRow(short typeId)
{
    for (const pf::DataComponentRow& row : kDataComponents)
        if (row.typeId == typeId)
            return &row;
    return nullptr;
}

} // namespace

namespace pf {

DataComponentTable GetDataComponentTable()
{
    return {kDataComponents, sizeof kDataComponents / sizeof kDataComponents[0]};
}

bool RegisterDataComponents()
{
    bool all = true;
    for (const DataComponentRow& row : kDataComponents) {
        const ComponentRow factoryRow{row.typeId, row.className, row.create};
        all = RegisterComponents(&factoryRow, 1) && all;
    }
    return all;
}

CString DataDisplayName(short typeId)
{
    const DataComponentRow* row = FindRow(typeId);
    return row ? CString(row->displayName) : CString();
}

CString DataHelpText(short typeId)
{
    const DataComponentRow* row = FindRow(typeId);
    return row ? CString(row->helpText) : CString();
}

} // namespace pf
