#include "components/gui/GuiComponents.h"

#include "components/gui/BitmapDraw.h"
#include "components/gui/BitmapValues.h"
#include "components/gui/ColourMatrix.h"
#include "components/gui/TooltipHelp.h"
#include "components/gui/ViewGeometry.h"

namespace {

template <class T>
CInstBase* Create(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                  BYTE gridY)
{
    return new T(root, parent, symbol, gridX, gridY);
}

// clang-format off
const pf::GuiComponentRow kGuiComponents[] = {
    {106, "CInstBitmapDraw",        &Create<CInstBitmapDraw>,        "Bitmap Draw",
     "Draws a bitmap onto a View. The bitmap is drawn inside the destination Area provided. If this is a "
     "different size to the bitmap it will be resized to fit"},
    {170, "CInstTooltipHelp",       &Create<CInstTooltipHelp>,       "Tooltip Help",
     // One line break; the two "\n" after it are typed as backslash and n,
     // as the user writes them in the component's text.
     "Allows you to add help text for your module. This appears as a tooltip when you hover over a "
     "component\nStart with the title then add \\n before writing the text. Use \\n subsequently to start "
     "a new paragraph"},
    {172, "CInstBitmapArea",        &Create<CInstBitmapArea>,        "Bitmap Area",
     "Draws a portion of a bitmap onto a View. The bitmap is drawn inside the destination Area provided. If "
     "this is a different size to the source area, the bitmap will be resized to fit"},
    {226, "CInstBitmapSize",        &Create<CInstBitmapSize>,        "Bitmap Size",
     "Determines the size (width and height) of a bitmap"},
    {270, "CInstBitmapGetAt",       &Create<CInstBitmapGetAt>,       "Bitmap Get At",
     "Extracts a bitmap from an array of bitmaps"},
    {275, "CInstBitmapResize",      &Create<CInstBitmapResize>,      "Bitmap Resize",
     "Resizes a Bitmap according to the specified scale factor"},
    {278, "CInstDrawToBitmap",      &Create<CInstDrawToBitmap>,      "Draw to Bitmap",
     "Allows you to draw onto a bitmap."},
    {280, "CInstBitmapArrayFromBitmap", &Create<CInstBitmapArrayFromBitmap>, "Bitmap Array from Bitmap",
     "Collection of bitmaps that can be set one by one by index"},
    {281, "CInstBitmapSampleAndHold", &Create<CInstBitmapSampleAndHold>, "Bitmap Sample & Hold",
     "Holds the state of an input bitmap when it receives a trigger"},
    {282, "CInstBitmapCreate",      &Create<CInstBitmapCreate>,      "Bitmap Create",
     "Used for creating a custom bitmap with a specifed width and height"},
    {370, "CInstDrawCustom",        &Create<CInstDrawCustom>,        "Draw Custom",
     "Custom drawing specified by a string"},
    {372, "CInstBitmapDrawTransform", &Create<CInstBitmapDrawTransform>, "Bitmap Draw Transform",
     "Draws a bitmap onto a View and allows you to transform the result using a colour matrix. The bitmap is "
     "drawn inside the destination Area provided. If this is a different size to the bitmap it will be resized "
     "to fit"},
    {373, "CInstColourMatrix",      &Create<CInstColourMatrix>,      "Colour Matrix",
     "Creates a Colour Matrix from a string of comma separated matrix entries"},
    {374, "CInstColourMatrixSet",   &Create<CInstColourMatrixSet>,   "Colour Matrix Set",
     "Sets a single element of a colour matrix to a particular value"},
    {375, "CInstGetPixel",          &Create<CInstGetPixel>,          "Get Pixel",
     "Get colour of pixel at coordinates x,y"},
    {376, "CInstSetPixel",          &Create<CInstSetPixel>,          "Set Pixel",
     "Sets the colour of the pixel at coordinates x,y to the specified colour"},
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
