#include "components/gui/GuiComponents.h"

#include "components/gui/ModuleGui.h"
#include "components/gui/Redraw.h"
#include "components/gui/TooltipHelp.h"
#include "components/gui/ViewGeometry.h"

namespace {

template <class T>
CInstBase* Create(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                  BYTE gridY)
{
    return new T(root, parent, symbol, gridX, gridY);
}

// A Module GUI made by the factory registers with its module.
CInstBase* CreateModuleGui(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                           BYTE gridX, BYTE gridY)
{
    return new CInstModuleGui(root, parent, symbol, gridX, gridY, true);
}

// clang-format off
const pf::GuiComponentRow kGuiComponents[] = {
    {16,  "CInstModuleGui",         &CreateModuleGui,                "Module GUI",            ""},
    {131, "CInstRedrawArea",        &Create<CInstRedrawArea>,        "Redraw Area",
     "Causes a redraw of only a specific Area of a View"},
    {132, "CInstRedraw",            &Create<CInstRedraw>,            "Redraw",
     "Causes a complete redraw of a View"},
    {146, "CInstGuiObject",         &Create<CInstGuiObject>,         "GUI Object",            ""},
    {170, "CInstTooltipHelp",       &Create<CInstTooltipHelp>,       "Tooltip Help",
     // One line break; the two "\n" after it are typed as backslash and n,
     // as the user writes them in the component's text.
     "Allows you to add help text for your module. This appears as a tooltip when you hover over a "
     "component\nStart with the title then add \\n before writing the text. Use \\n subsequently to start "
     "a new paragraph"},
    {370, "CInstDrawCustom",        &Create<CInstDrawCustom>,        "Draw Custom",
     "Custom drawing specified by a string"},
    {400, "CInstModulePropertiesGui", &Create<CInstModulePropertiesGui>, "Module Properties GUI", ""},
    {420, "CInstViewArea",          &Create<CInstViewArea>,          "View Area",
     "Returns the area of the input View"},
    {421, "CInstViewSize",          &Create<CInstViewSize>,          "View Size",
     "Returns the width and height of the input View"},
    {422, "CInstGridToPixel",       &Create<CInstGridToPixel>,       "Grid to Pixel",
     "Converts from a Float in grid squares to a Float in pixels"},
    {423, "CInstGridToPixelArea",   &Create<CInstGridToPixelArea>,   "Grid to Pixel",
     "Converts from an Area in grid squares to an Area in pixels"},
    {424, "CInstPixelToGrid",       &Create<CInstPixelToGrid>,       "Pixel to Grid",
     "Converts from a Float in pixels to a Float in grid squares"},
    {425, "CInstPixelToGridArea",   &Create<CInstPixelToGridArea>,   "Pixel to Grid",
     "Converts from an Area in pixels to an Area in grid squares"},
    {477, "CInstSuspendRedraws",    &Create<CInstSuspendRedraws>,    "Suspend Redraws",
     "Returns True if redraws have been suspended"},
};
// clang-format on

const pf::GuiComponentRow* FindRow(short typeId)
{
    for (const pf::GuiComponentRow& row : kGuiComponents)
        if (row.typeId == typeId)
            return &row;
    return nullptr;
}

} // namespace

namespace pf {

GuiComponentTable GetGuiComponentTable()
{
    return {kGuiComponents, sizeof kGuiComponents / sizeof kGuiComponents[0]};
}

bool RegisterGuiComponents()
{
    bool all = true;
    for (const GuiComponentRow& row : kGuiComponents) {
        const ComponentRow factoryRow{row.typeId, row.className, row.create};
        all = RegisterComponents(&factoryRow, 1) && all;
    }
    return all;
}

CString GuiDisplayName(short typeId)
{
    const GuiComponentRow* row = FindRow(typeId);
    return row ? CString(row->displayName) : CString();
}

CString GuiHelpText(short typeId)
{
    const GuiComponentRow* row = FindRow(typeId);
    return row ? CString(row->helpText) : CString();
}

} // namespace pf
