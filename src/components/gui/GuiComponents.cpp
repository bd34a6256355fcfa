/*
 * Describes the front-panel component types in one constant table and serves it to the rest of the
 * program. Each row joins a numeric type id and class name to a function that makes the component,
 * and to the name and help text shown to the user. Registration copies id, class name and creator
 * of each row into a factory row and hands it to RegisterComponents. The name and help lookups
 * search the table directly by id, so they work whether or not registration has run. A new
 * component needs a row with an id of its own and the header of its class.
 */
#include "components/gui/GuiComponents.h"

#include "components/gui/bitmaps/BitmapDraw.h"
#include "components/gui/bitmaps/BitmapFiles.h"
#include "components/gui/bitmaps/BitmapValues.h"
#include "components/gui/bitmaps/ColourMatrix.h"
#include "components/gui/controls/Dialogs.h"
#include "components/gui/displays/Displays.h"
#include "components/gui/input/DragAccumulate.h"
#include "components/gui/controls/EditControl.h"
#include "components/gui/displays/EnvelopeDisplays.h"
#include "components/gui/drawing/Gradients.h"
#include "components/gui/displays/Graphs.h"
#include "components/gui/input/Keyboard.h"
#include "components/gui/drawing/Keywords.h"
#include "components/gui/controls/ListControls.h"
#include "components/gui/input/Mouse.h"
#include "components/gui/ModuleGui.h"
#include "components/gui/controls/MultiLineEdit.h"
#include "components/gui/controls/PropertyControls.h"
#include "components/gui/drawing/Redraw.h"
#include "components/gui/drawing/Shapes.h"
#include "components/gui/controls/Slider.h"
#include "components/gui/drawing/Text.h"
#include "components/gui/controls/TooltipHelp.h"
#include "components/gui/drawing/ViewGeometry.h"
#include "components/gui/drawing/ViewTransforms.h"

namespace {

// The address of a constructor cannot be taken, so each class gets a small function of its own
// from this template, and all of them share one signature that fits the row's create field. For
// example, Create<CInstSlider> in row 71 makes a slider and returns it as a CInstBase pointer. T
// must be a complete type derived from CInstBase with a constructor taking these five arguments;
// otherwise the row naming it does not compile. The grid position is held in BYTEs, 0 to 255: a
// caller's 300 would arrive as 44.
template <class T>
CInstBase* Create(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                  BYTE gridY)
{
    // Nothing is done after the constructor and no record of the object is kept here, so whatever
    // a type needs at creation must happen in its constructor or in a creator of its own, as with
    // the Module GUI. An exception thrown by the constructor passes straight through to whoever
    // called the creator, and the language frees the memory in that case.
    return new T(root, parent, symbol, gridX, gridY);
}

// A Module GUI made by the factory registers with its module.
CInstBase* CreateModuleGui(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                           BYTE gridX, BYTE gridY)
{
    // The sixth argument is why this type does not use Create, which passes five and has no way to
    // hand over the flag. Row 16 must go on naming this function: with Create<CInstModuleGui> in
    // its place the explicit true would be gone, and with it the registration that the factory's
    // Module GUI relies on.
    return new CInstModuleGui(root, parent, symbol, gridX, gridY, true);
}

// clang-format off
const pf::GuiComponentRow kGuiComponents[] = {
    {16,  "CInstModuleGui",         &CreateModuleGui,                "Module GUI",            ""},
    {17,  "CInstTriggerButton",     &Create<CInstTriggerButton>,     "Trigger Button",
     "Sends a trigger when you click the red button"},
    {18,  "CInstMessageBox",        &Create<CInstMessageBox>,        "Message Box",
     "Displays a message box showing the supplied text"},
    {21,  "CInstPolyDisplay",       &Create<CInstPolyDisplay>,       "Poly Display",
     ""},
    {25,  "CInstMultiLineEdit",     &Create<CInstMultiLineEdit>,     "Multi-line Edit",       ""},
    {26,  "CInstFftDisplay",        &Create<CInstFftDisplay>,        "FFT Display",
     "Displays the FFT for an array of values"},
    {48,  "CInstFftDisplayLogged",  &Create<CInstFftDisplayLogged>,  "FFT Display (logged)",
     "Displays the logged FFT for a signal"},
    {49,  "CInstEnvelope",          &Create<CInstEnvelope>,          "Envelope",
     ""},
    {51,  "CInstWaveDisplay",       &Create<CInstWaveDisplay>,       "Wave Display",
     "Displays a graph of an array of points"},
    {53,  "CInstFilledRoundRectangle", &Create<CInstFilledRoundRectangle>, "Filled Round Rectangle",
     "Draws a filled rectangle with round edges"},
    {55,  "CInstMouseDrag",         &Create<CInstMouseDrag>,         "Mouse Drag",
     "Outputs the mouse position when dragging (moving the mouse with the left-button down)"},
    {62,  "CInstLine",              &Create<CInstLine>,              "Line",
     "Draws a straight line in a View. The line is defined by an area. To draw lines in some directions you "
     "may need to provide an area with a negative width or height"},
    {65,  "CInstMouseArea",         &Create<CInstMouseArea>,         "Mouse Area",
     "Makes an area of a View receive mouse messages. Use this to create hot-spots where you can click and "
     "interact"},
    {70,  "CInstGuiTest",           &Create<CInstGuiTest>,           "GUI Test",
     ""},
    {71,  "CInstSlider",            &Create<CInstSlider>,            "Slider",                ""},
    {84,  "CInstTranslate",         &Create<CInstTranslate>,         "Translate",
     "Performs a translation transformation on any GUI components connected to it"},
    {89,  "CInstMouseLDown",        &Create<CInstMouseLDown>,        "Mouse LDown",
     "Handles left mouse button down messages"},
    {96,  "CInstDrawText",          &Create<CInstDrawText>,          "Text",
     "Draws text on a View. Colour, typeface and other display properties can all be specified"},
    {98,  "CInstRoundRectangle",    &Create<CInstRoundRectangle>,    "Round Rectangle",
     "Draws a rectangle with round edges"},
    {102, "CInstMouseDragA",        &Create<CInstMouseDragA>,        "Mouse DragA",           ""},
    {103, "CInstFileDialog",        &Create<CInstFileDialog>,        "File Dialog",
     "Shows the standard file dialog. When a trigger is received the dialog is diplayed. File type filters "
     "can be provided but are optional\nThe complete path for the selected file is sent to the first output. "
     "The other two outputs trigger depending on whether the OK or Cancel buttons are pressed"},
    {105, "CInstBitmap",            &Create<CInstBitmap>,            "Bitmap",
     "Stores a bitmap. Bitmaps can be loaded by supplying a path to the bitmap file on your hard disk.\nOnce "
     "the bitmap has been loaded it is stored in the component and the reference to the original path is no "
     "longer needed"},
    {106, "CInstBitmapDraw",        &Create<CInstBitmapDraw>,        "Bitmap Draw",
     "Draws a bitmap onto a View. The bitmap is drawn inside the destination Area provided. If this is a "
     "different size to the bitmap it will be resized to fit"},
    {107, "CInstRotate",            &Create<CInstRotate>,            "Rotate",
     "Performs a rotate transformation on any GUI components connected to it"},
    {108, "CInstYDragAccumulate",   &Create<CInstYDragAccumulate>,   "Y Drag Accumulate",
     "Manages the mapping between vertical mouse dragging and a change of value between two limits.\nUse "
     "this to provide interaction that is only dependent on the Y-coord motion of the mouse"},
    {109, "CInstArc",               &Create<CInstArc>,               "Arc",
     "Draws an arc onto a View"},
    {110, "CInstXDragAccumulate",   &Create<CInstXDragAccumulate>,   "X Drag Accumulate",
     "Manages the mapping between horizontal mouse dragging and a change of value between two limits.\nUse "
     "this to provide interaction that is only dependent on the X-coord motion of the mouse"},
    {111, "CInstXyDragAccumulate",  &Create<CInstXyDragAccumulate>,  "XY Drag Accumulate",
     "Manages the mapping between mouse dragging and change of values between two pairs of limits.\nUse "
     "this to provide interaction that is dependent on the X and Y-coord motion of the mouse"},
    {116, "CInstDrawLoop",          &Create<CInstDrawLoop>,          "Draw Loop",
     "Runs a loop between two float values causing a draw at the View output at each stage.\nUse this to "
     "draw several similar items in one go. For example, you can draw a list of strings using the current "
     "loop value as an input to change position"},
    {131, "CInstRedrawArea",        &Create<CInstRedrawArea>,        "Redraw Area",
     "Causes a redraw of only a specific Area of a View"},
    {132, "CInstRedraw",            &Create<CInstRedraw>,            "Redraw",
     "Causes a complete redraw of a View"},
    {146, "CInstGuiObject",         &Create<CInstGuiObject>,         "GUI Object",            ""},
    {162, "CInstScale",             &Create<CInstScale>,             "Scale",
     "Performs a scale transformation on any GUI components connected to it.\nYou can use this to position "
     "graphical elements on a View"},
    {163, "CInstGraphLinesPath",    &Create<CInstGraphLinesPath>,    "Graph Lines",
     "Draws a graph through a set of points using straight lines."},
    {170, "CInstTooltipHelp",       &Create<CInstTooltipHelp>,       "Tooltip Help",
     // One line break; the two "\n" after it are typed as backslash and n,
     // as the user writes them in the component's text.
     "Allows you to add help text for your module. This appears as a tooltip when you hover over a "
     "component\nStart with the title then add \\n before writing the text. Use \\n subsequently to start "
     "a new paragraph"},
    {171, "CInstColourDialog",      &Create<CInstColourDialog>,      "Colour Dialog",
     "Allows you to open the standard Windows colour dialog for selecting a colour"},
    {172, "CInstBitmapArea",        &Create<CInstBitmapArea>,        "Bitmap Area",
     "Draws a portion of a bitmap onto a View. The bitmap is drawn inside the destination Area provided. If "
     "this is a different size to the source area, the bitmap will be resized to fit"},
    {175, "CInstArgbToBmp",         &Create<CInstArgbToBmp>,         "ARGBtoBmp",             ""},
    {176, "CInstBmpToArgb",         &Create<CInstBmpToArgb>,         "BmpToARGB",             ""},
    {193, "CInstEditControl",       &Create<CInstEditControl>,       "Edit Control",
     "Allows you to put an edit box on the front panel of a module"},
    {194, "CInstPopupListControl",  &Create<CInstPopupListControl>,  "Popup List Control",
     "Allows you to put a popup list control on the front panel of a module"},
    {209, "CInstMouseRDown",        &Create<CInstMouseRDown>,        "Mouse RDown",
     "Handles right mouse button down messages"},
    {210, "CInstKeyDown",           &Create<CInstKeyDown>,           "Key Down",
     "Handles key down events"},
    {211, "CInstKeyUp",             &Create<CInstKeyUp>,             "Key Up",
     "Handles key up events"},
    {213, "CInstMouseLUp",          &Create<CInstMouseLUp>,          "Mouse LUp",
     "Handles left mouse button up messages"},
    {214, "CInstPen",               &Create<CInstPen>,               "Pen",
     "Creates a Pen of a particular colour, thickness and style.\nStyles can be solid,dash,dot,dashdot and "
     "dashdotdot. If you don't provide a style a solid line will be assumed"},
    {215, "CInstFont",              &Create<CInstFont>,              "Font",
     "Creates a Font. Typeface is the name of the font eg. \"Arial\".\nStyles can be any combination of "
     "bold,italic,underline,strike. If you don't provide a style a Normal style will be assumed"},
    {216, "CInstStringFormat",      &Create<CInstStringFormat>,      "StringFormat",
     "Creates a StringFormat. This determines alignment options when drawing text.\nStyle flags can be "
     "combinations of righttoleft,nowrap and vertical. If you don't provide any style flags then left to "
     "right horizontal text with wrapping is assumed.\nAlignment can be left,center or right for horizontal "
     "and top,center or bottom for vertical"},
    {218, "CInstFilledRectangle",   &Create<CInstFilledRectangle>,   "Filled Rectangle",
     "Draws a filled rectangle"},
    {219, "CInstRectangle",         &Create<CInstRectangle>,         "Rectangle",
     "Draws a rectangle"},
    {220, "CInstFilledEllipse",     &Create<CInstFilledEllipse>,     "Filled Ellipse",
     "Draws a filled ellipse"},
    {221, "CInstEllipse",           &Create<CInstEllipse>,           "Ellipse",
     "Draws an ellipse"},
    {222, "CInstMouseMove",         &Create<CInstMouseMove>,         "Mouse Move",
     "Outputs the mouse position when the pointer passes over a mouse area"},
    {224, "CInstSmooth",            &Create<CInstSmooth>,            "Smooth",
     "Switches graphics smoothing on or off"},
    {225, "CInstMouseOver",         &Create<CInstMouseOver>,         "Mouse Over",
     "Determines whether the mouse pointer is over a defined area. Use this to create hot-spots that trigger "
     "some event as the mouse enters or leaves them"},
    {226, "CInstBitmapSize",        &Create<CInstBitmapSize>,        "Bitmap Size",
     "Determines the size (width and height) of a bitmap"},
    {230, "CInstGraphLines",        &Create<CInstGraphLines>,        "Graph Lines",
     "Draws a graph through a set of points using straight lines."},
    {236, "CInstText",              &Create<CInstText>,              "Text",
     "Allows you to enter or view several lines of text at a time.\nUse this to provide inputs to buses or drop "
     "lists"},
    {237, "CInstDropListControl",   &Create<CInstDropListControl>,   "Drop List Control",
     "Allows you to put a drop list control on the front panel of a module"},
    {241, "CInstPointArrayLines",   &Create<CInstPointArrayLines>,   "Point Array Lines",
     "Draws a line through an array of points"},
    {253, "CInstIsKeyPressed",      &Create<CInstIsKeyPressed>,      "Is Key Pressed",
     "Returns true if a particular key is currently pressed"},
    {269, "CInstBitmapArrayFromFile", &Create<CInstBitmapArrayFromFile>, "Bitmap Array from File",
     "Stores an array of bitmaps. Bitmaps are inserted by loading them from a file"},
    {270, "CInstBitmapGetAt",       &Create<CInstBitmapGetAt>,       "Bitmap Get At",
     "Extracts a bitmap from an array of bitmaps"},
    {274, "CInstBitmapSave",        &Create<CInstBitmapSave>,        "Bitmap Save",
     "Saves a Bitmap to a file given by a specified full file path. You can choose from 5 different bitmap "
     "encoder types"},
    {275, "CInstBitmapResize",      &Create<CInstBitmapResize>,      "Bitmap Resize",
     "Resizes a Bitmap according to the specified scale factor"},
    {276, "CInstBitmapLoad",        &Create<CInstBitmapLoad>,        "Bitmap Load",
     "Loads a bitmap specified by an input path"},
    {278, "CInstDrawToBitmap",      &Create<CInstDrawToBitmap>,      "Draw to Bitmap",
     "Allows you to draw onto a bitmap."},
    {280, "CInstBitmapArrayFromBitmap", &Create<CInstBitmapArrayFromBitmap>, "Bitmap Array from Bitmap",
     "Collection of bitmaps that can be set one by one by index"},
    {281, "CInstBitmapSampleAndHold", &Create<CInstBitmapSampleAndHold>, "Bitmap Sample & Hold",
     "Holds the state of an input bitmap when it receives a trigger"},
    {282, "CInstBitmapCreate",      &Create<CInstBitmapCreate>,      "Bitmap Create",
     "Used for creating a custom bitmap with a specifed width and height"},
    {285, "CInstCustomDialog",      &Create<CInstCustomDialog>,      "Custom Dialog",
     "Used for creating a custom dialog box"},
    {329, "CInstShowCursor",        &Create<CInstShowCursor>,        "Show Cursor",
     "Shows or hides the mouse cursor. You can also hold the cursor position while it is hidden\nUse this "
     "with care"},
    {333, "CInstMouseRUp",          &Create<CInstMouseRUp>,          "Mouse RUp",
     "Handles right mouse button up messages"},
    {334, "CInstMouseLDblClick",    &Create<CInstMouseLDblClick>,    "Mouse LDbl-click",
     "Handles left mouse button double-click messages"},
    {335, "CInstMouseRDblClick",    &Create<CInstMouseRDblClick>,    "Mouse RDbl-click",
     "Handles right mouse button double-click messages"},
    {370, "CInstDrawCustom",        &Create<CInstDrawCustom>,        "Draw Custom",
     "Custom drawing specified by a string"},
    {371, "CInstDHtmlDialog",       &Create<CInstDHtmlDialog>,       "DHtml Dialog",
     "Displays a DHtml dialog using specified HTML"},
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
    {400, "CInstModulePropertiesGui", &Create<CInstModulePropertiesGui>, "Module Properties GUI", ""},
    {408, "CInstIndexSelector",     &Create<CInstIndexSelector>,     "Index Selector",
     "Allows you to create a list of options for selecting an index. The index can then be used to drive "
     "switching elements or other parts of your schematic\nThis component is property enabled and, when "
     "enabled, will appear on a property panel as a drop-list"},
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
    {426, "CInstMouseCapture",      &Create<CInstMouseCapture>,      "Mouse Capture",
     "Allows you to have all mouse messages sent to a particular mouse area regardless of whether they occur "
     "within that area.\nYou must ensure that match every start capture with a stop capture or the mouse may "
     "become locked"},
    {428, "CInstClip",              &Create<CInstClip>,              "Clip",
     "Clips all drawing to a particular rectangular area"},
    {442, "CInstMouseMoveBlocker",  &Create<CInstMouseMoveBlocker>,  "Mouse Move Blocker",
     "Blocks non-captured mouse move messages but lets all other gui messages through. These mouse messages "
     "are the ones that are sent when you move the mouse over a front panel"},
    {446, "CInstLinearGradient",    &Create<CInstLinearGradient>,    "Linear Gradient",
     "Fills an area using a linear gradient transition between two colours"},
    {447, "CInstSunburstGradient",  &Create<CInstSunburstGradient>,  "Sunburst Gradient",
     "Fills an area using a sunburst gradient. This creates a seamless transition through increasing "
     "concentric circles from a centre to an outer colour"},
    {477, "CInstSuspendRedraws",    &Create<CInstSuspendRedraws>,    "Suspend Redraws",
     "Returns True if redraws have been suspended"},
    {613, "CInstFloatArrayDraw",    &Create<CInstFloatArrayDraw>,    "Float Array Draw",
     "For drawing a line into a float array while dragging"},
    {618, "CInstGraphDots",         &Create<CInstGraphDots>,         "Graph Dots",
     "Draws a graph using a dot for each point. Dot size and colour can both be specified"},
};
// clang-format on

const pf::GuiComponentRow* FindRow(short typeId)
{
    // A plain scan from the top that stops at the first match: for id 18 it passes rows 16 and 17
    // and returns the third. The rows stand in ascending order, but the search does not depend on
    // it. It does depend on unique ids, since a second row with the same id would never be found.
    // The loop variable has to be a reference, because its address is returned; the address of a
    // copy would dangle as soon as the function ended.
    for (const pf::GuiComponentRow& row : kGuiComponents)
        if (row.typeId == typeId)
            return &row;
    // Ids have gaps, 19 and 20 for instance, and a caller may also ask about a component that is
    // not a GUI one, so finding no row is an ordinary outcome. Both lookups below test for null
    // before reading a field.
    return nullptr;
}

} // namespace

namespace pf {

// Hands out a view of the table, not a copy of its rows. The table has static storage, so the
// pointer stays good until the program ends and the caller has nothing to free. The rows are const
// and must not be changed through it.
GuiComponentTable GetGuiComponentTable()
{
    // The number of rows is the size of the whole array divided by the size of one row: three rows
    // of 40 bytes would give 120 / 40 = 3. It follows by itself when a row is added or removed.
    // The division is right only while kGuiComponents is a true array in this scope; applied to a
    // pointer it would give a meaningless number. The pointer comes first and the count second, in
    // the order the result type expects.
    return {kGuiComponents, sizeof kGuiComponents / sizeof kGuiComponents[0]};
}

// Offers the whole table to the factory, going on past a row that is refused so that one bad entry
// does not keep the later components out. The answer tells only whether every row was accepted,
// not which one failed. Nothing here notes that it has run, so a second call offers all the rows
// again. Display names and help texts are not part of registration; they are read through the two
// lookups below.
bool RegisterGuiComponents()
{
    // Starts as true, the value that leaves an && unchanged, so only a refused row can turn it
    // false.
    bool all = true;
    // The rows go over one at a time because the table cannot be passed as it stands: a
    // GuiComponentRow also carries the two texts, so its layout is not that of the ComponentRow
    // array that RegisterComponents takes, and stepping through it as one would land in the wrong
    // places.
    for (const GuiComponentRow& row : kGuiComponents) {
        // Only the three fields the factory needs are taken, in the order of ComponentRow. This
        // row is a local that ends with each pass of the loop, so its address may be used only
        // during the call below and must not be kept. The class name and the creator come from the
        // constant table.
        const ComponentRow factoryRow{row.typeId, row.className, row.create};
        // The call must stand to the left of the &&. With the operands swapped, the first failure
        // would make all false and short-circuit every later call, leaving the remaining rows
        // unregistered. Traced for answers true, false, true: all goes true, false, false, yet the
        // third row has still been offered. The count of 1 matches the single row whose address is
        // passed.
        all = RegisterComponents(&factoryRow, 1) && all;
    }
    // A false here does not mean that nothing was registered: rows accepted before and after the
    // refused one are not taken back.
    return all;
}

// Gives the name shown to the user, which is separate from the class name used for registration.
// It cannot serve as a key back to the type, because names repeat: ids 96 and 236 are both "Text",
// 163 and 230 are both "Graph Lines", and 422 and 423 are both "Grid to Pixel". Code that must
// tell such types apart has to keep the id.
CString GuiDisplayName(short typeId)
{
    // The table is searched on each call and nothing is cached, so a caller that needs the name
    // repeatedly, while painting for example, may prefer to keep it.
    const GuiComponentRow* row = FindRow(typeId);
    // An unknown id gives an empty string, not an error. Every row has a display name, so an empty
    // result here reliably means that the id is not in the table. Both branches are spelled as
    // CString so that the conditional has a single type.
    return row ? CString(row->displayName) : CString();
}

// Returns the text exactly as the row holds it. Some texts contain line breaks, as in row 110
// after "between two limits.", and these are single \n characters with no carriage return.
// Whatever shows the text must be ready for several lines and convert the breaks if it expects
// another form, as a Windows edit box does with \r\n.
CString GuiHelpText(short typeId)
{
    // Uses the same search as GuiDisplayName, so for a given id the name and the help text always
    // come from the same row.
    const GuiComponentRow* row = FindRow(typeId);
    // An unknown id gives an empty string here too, and so would a row whose help text is empty. A
    // caller that has to know whether the id exists should therefore ask GuiDisplayName instead of
    // testing this result.
    return row ? CString(row->helpText) : CString();
}

} // namespace pf
