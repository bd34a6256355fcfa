// Every type id of the front-panel table: made by the program's factory as
// its class with its symbol's pins, named letter for letter, and stored so
// that it reads back to the same bytes.
#include "components/gui/GuiComponents.h"

#include <gtest/gtest.h>

#include <cxxabi.h>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

#include "components/gui/GuiTestSupport.h"
#include "core/format/ModuleRecords.h"
#include "core/graph/FormatVersions.h"
#include "core/module/ComponentFactory.h"
#include "core/module/Schematic.h"

namespace gui_test {
namespace {

using GuiComponentsTest = GuiTest;

// Gives the class name of the object behind the reference. typeid applied to a reference to a
// polymorphic type looks up the dynamic type, so an inst held as CInstBase still answers with the
// class the factory really made. EachIsItsClassWithTheSymbolsPins compares this with the className
// column of the table, so a namespace around a class would be part of the name to match.
std::string ClassNameOf(const CInstBase& inst)
{
    // Set by __cxa_demangle: 0 on success, negative on failure.
    int status = 0;
    // With a null output buffer __cxa_demangle allocates the result with malloc, so it has to go
    // back through std::free; the default deleter of unique_ptr would use delete on it. On failure
    // the pointer is null and the deleter is not called.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(inst).name(), nullptr, nullptr, &status), std::free);
    // Falls back to the mangled name when demangling fails, so a mismatch still prints something
    // that identifies the type. The std::string is built before the local unique_ptr is destroyed,
    // so returning name.get() leaves no dangling pointer.
    return status == 0 ? name.get() : typeid(inst).name();
}

// Walks the table once, checking the order of its rows and that the general component lookup finds
// the same maker for each id, then registers the whole table a second time.
TEST_F(GuiComponentsTest, TheTableIsSortedOneRowPerIdAndRegistered)
{
    // The count is written out as a number, so adding or removing a row means changing it here, as
    // well as the map of texts in NamesAndHelpTexts, whose size is compared with the same count.
    const pf::GuiComponentTable table = pf::GetGuiComponentTable();
    EXPECT_EQ(table.count, 98u);
    // Starting at 0 makes the first comparison demand a positive id.
    short previous = 0;
    for (const pf::GuiComponentRow& row : table) {
        // The strict comparison covers order and uniqueness together: 16 followed by 17 passes,
        // while 17 followed by 17, or 18 followed by 17, fails. It is an EXPECT, so the walk goes
        // on and reports each row that breaks the order.
        EXPECT_LT(previous, row.typeId);
        previous = row.typeId;
        const pf::ComponentRow* registered = pf::FindComponentRow(row.typeId);
        // This has to be an ASSERT because the next line reads through the pointer; a missing row
        // ends the test here instead of crashing it.
        ASSERT_NE(registered, nullptr) << row.typeId;
        // Comparing the create functions shows that the id leads to this table's maker and not to
        // a row some other table registered under the same number.
        EXPECT_EQ(registered->create, row.create) << row.typeId;
    }
    // Registering again is accepted: the rows are the same.
    EXPECT_TRUE(pf::RegisterGuiComponents());
}

// Makes one inst of each type and compares the texts it reports with a literal copy, then checks
// the lookup functions directly, including their answer for an id outside the table.
TEST_F(GuiComponentsTest, NamesAndHelpTexts)
{
    // Keyed by type id because display names repeat: 163 and 230 are both "Graph Lines", 96 and
    // 236 both "Text". The texts are matched character for character, with spelling, line breaks
    // and typed backslashes included, so a change to a text in the table needs the same change
    // here. An empty second string states that the type has no help text.
    const std::map<short, std::pair<std::string, std::string>> expected = {
        {16, {"Module GUI", ""}},
        {17, {"Trigger Button", "Sends a trigger when you click the red button"}},
        {18, {"Message Box", "Displays a message box showing the supplied text"}},
        {21, {"Poly Display", ""}},
        {25, {"Multi-line Edit", ""}},
        {26, {"FFT Display", "Displays the FFT for an array of values"}},
        {48, {"FFT Display (logged)", "Displays the logged FFT for a signal"}},
        {49, {"Envelope", ""}},
        {51, {"Wave Display", "Displays a graph of an array of points"}},
        {53, {"Filled Round Rectangle", "Draws a filled rectangle with round edges"}},
        {55, {"Mouse Drag", "Outputs the mouse position when dragging (moving the mouse with the "
                            "left-button down)"}},
        {62, {"Line", "Draws a straight line in a View. The line is defined by an area. To draw lines in "
                      "some directions you may need to provide an area with a negative width or height"}},
        {65, {"Mouse Area", "Makes an area of a View receive mouse messages. Use this to create "
                            "hot-spots where you can click and interact"}},
        {70, {"GUI Test", ""}},
        {71, {"Slider", ""}},
        {84, {"Translate", "Performs a translation transformation on any GUI components connected to it"}},
        {89, {"Mouse LDown", "Handles left mouse button down messages"}},
        {96, {"Text", "Draws text on a View. Colour, typeface and other display properties can all be "
                      "specified"}},
        {98, {"Round Rectangle", "Draws a rectangle with round edges"}},
        {102, {"Mouse DragA", ""}},
        {103, {"File Dialog", "Shows the standard file dialog. When a trigger is received the dialog is "
                              "diplayed. File type filters can be provided but are optional\nThe complete "
                              "path for the selected file is sent to the first output. The other two outputs "
                              "trigger depending on whether the OK or Cancel buttons are pressed"}},
        {105, {"Bitmap", "Stores a bitmap. Bitmaps can be loaded by supplying a path to the bitmap file on "
                         "your hard disk.\nOnce the bitmap has been loaded it is stored in the component and "
                         "the reference to the original path is no longer needed"}},
        {106, {"Bitmap Draw", "Draws a bitmap onto a View. The bitmap is drawn inside the destination Area "
                              "provided. If this is a different size to the bitmap it will be resized to fit"}},
        {107, {"Rotate", "Performs a rotate transformation on any GUI components connected to it"}},
        {108, {"Y Drag Accumulate", "Manages the mapping between vertical mouse dragging and a change of "
                                    "value between two limits.\nUse this to provide interaction that is "
                                    "only dependent on the Y-coord motion of the mouse"}},
        {109, {"Arc", "Draws an arc onto a View"}},
        {110, {"X Drag Accumulate", "Manages the mapping between horizontal mouse dragging and a change "
                                    "of value between two limits.\nUse this to provide interaction that "
                                    "is only dependent on the X-coord motion of the mouse"}},
        {111, {"XY Drag Accumulate", "Manages the mapping between mouse dragging and change of values "
                                     "between two pairs of limits.\nUse this to provide interaction that "
                                     "is dependent on the X and Y-coord motion of the mouse"}},
        {116, {"Draw Loop", "Runs a loop between two float values causing a draw at the View output at each "
                            "stage.\nUse this to draw several similar items in one go. For example, you can "
                            "draw a list of strings using the current loop value as an input to change "
                            "position"}},
        {131, {"Redraw Area", "Causes a redraw of only a specific Area of a View"}},
        {132, {"Redraw", "Causes a complete redraw of a View"}},
        {146, {"GUI Object", ""}},
        {162, {"Scale", "Performs a scale transformation on any GUI components connected to it.\nYou can use "
                        "this to position graphical elements on a View"}},
        {163, {"Graph Lines", "Draws a graph through a set of points using straight lines."}},
        {170, {"Tooltip Help", "Allows you to add help text for your module. This appears as a tooltip when "
                               "you hover over a component\nStart with the title then add \\n before writing "
                               "the text. Use \\n subsequently to start a new paragraph"}},
        {171, {"Colour Dialog", "Allows you to open the standard Windows colour dialog for selecting a colour"}},
        {172, {"Bitmap Area", "Draws a portion of a bitmap onto a View. The bitmap is drawn inside the "
                              "destination Area provided. If this is a different size to the source area, "
                              "the bitmap will be resized to fit"}},
        {175, {"ARGBtoBmp", ""}},
        {176, {"BmpToARGB", ""}},
        {193, {"Edit Control", "Allows you to put an edit box on the front panel of a module"}},
        {194, {"Popup List Control", "Allows you to put a popup list control on the front panel of a module"}},
        {209, {"Mouse RDown", "Handles right mouse button down messages"}},
        {210, {"Key Down", "Handles key down events"}},
        {211, {"Key Up", "Handles key up events"}},
        {213, {"Mouse LUp", "Handles left mouse button up messages"}},
        {214, {"Pen", "Creates a Pen of a particular colour, thickness and style.\nStyles can be "
                      "solid,dash,dot,dashdot and dashdotdot. If you don't provide a style a solid line will "
                      "be assumed"}},
        {215, {"Font", "Creates a Font. Typeface is the name of the font eg. \"Arial\".\nStyles can be any "
                       "combination of bold,italic,underline,strike. If you don't provide a style a Normal "
                       "style will be assumed"}},
        {216, {"StringFormat",
               "Creates a StringFormat. This determines alignment options when drawing text.\nStyle flags "
               "can be combinations of righttoleft,nowrap and vertical. If you don't provide any style flags "
               "then left to right horizontal text with wrapping is assumed.\nAlignment can be left,center "
               "or right for horizontal and top,center or bottom for vertical"}},
        {218, {"Filled Rectangle", "Draws a filled rectangle"}},
        {219, {"Rectangle", "Draws a rectangle"}},
        {220, {"Filled Ellipse", "Draws a filled ellipse"}},
        {221, {"Ellipse", "Draws an ellipse"}},
        {222, {"Mouse Move", "Outputs the mouse position when the pointer passes over a mouse area"}},
        {224, {"Smooth", "Switches graphics smoothing on or off"}},
        {225, {"Mouse Over", "Determines whether the mouse pointer is over a defined area. Use this to "
                             "create hot-spots that trigger some event as the mouse enters or leaves them"}},
        {226, {"Bitmap Size", "Determines the size (width and height) of a bitmap"}},
        {230, {"Graph Lines", "Draws a graph through a set of points using straight lines."}},
        {236, {"Text", "Allows you to enter or view several lines of text at a time.\nUse this to provide "
                       "inputs to buses or drop lists"}},
        {237, {"Drop List Control", "Allows you to put a drop list control on the front panel of a module"}},
        {241, {"Point Array Lines", "Draws a line through an array of points"}},
        {253, {"Is Key Pressed", "Returns true if a particular key is currently pressed"}},
        {269, {"Bitmap Array from File",
               "Stores an array of bitmaps. Bitmaps are inserted by loading them from a file"}},
        {270, {"Bitmap Get At", "Extracts a bitmap from an array of bitmaps"}},
        {274, {"Bitmap Save", "Saves a Bitmap to a file given by a specified full file path. You can choose "
                              "from 5 different bitmap encoder types"}},
        {275, {"Bitmap Resize", "Resizes a Bitmap according to the specified scale factor"}},
        {276, {"Bitmap Load", "Loads a bitmap specified by an input path"}},
        {278, {"Draw to Bitmap", "Allows you to draw onto a bitmap."}},
        {280, {"Bitmap Array from Bitmap", "Collection of bitmaps that can be set one by one by index"}},
        {281, {"Bitmap Sample & Hold", "Holds the state of an input bitmap when it receives a trigger"}},
        {282, {"Bitmap Create", "Used for creating a custom bitmap with a specifed width and height"}},
        {285, {"Custom Dialog", "Used for creating a custom dialog box"}},
        {329, {"Show Cursor", "Shows or hides the mouse cursor. You can also hold the cursor position "
                              "while it is hidden\nUse this with care"}},
        {333, {"Mouse RUp", "Handles right mouse button up messages"}},
        {334, {"Mouse LDbl-click", "Handles left mouse button double-click messages"}},
        {335, {"Mouse RDbl-click", "Handles right mouse button double-click messages"}},
        {370, {"Draw Custom", "Custom drawing specified by a string"}},
        {371, {"DHtml Dialog", "Displays a DHtml dialog using specified HTML"}},
        {372, {"Bitmap Draw Transform",
               "Draws a bitmap onto a View and allows you to transform the result using a colour matrix. The "
               "bitmap is drawn inside the destination Area provided. If this is a different size to the bitmap "
               "it will be resized to fit"}},
        {373, {"Colour Matrix", "Creates a Colour Matrix from a string of comma separated matrix entries"}},
        {374, {"Colour Matrix Set", "Sets a single element of a colour matrix to a particular value"}},
        {375, {"Get Pixel", "Get colour of pixel at coordinates x,y"}},
        {376, {"Set Pixel", "Sets the colour of the pixel at coordinates x,y to the specified colour"}},
        {400, {"Module Properties GUI", ""}},
        {408, {"Index Selector", "Allows you to create a list of options for selecting an index. The "
                                 "index can then be used to drive switching elements or other parts of "
                                 "your schematic\nThis component is property enabled and, when enabled, "
                                 "will appear on a property panel as a drop-list"}},
        {420, {"View Area", "Returns the area of the input View"}},
        {421, {"View Size", "Returns the width and height of the input View"}},
        {422, {"Grid to Pixel", "Converts from a Float in grid squares to a Float in pixels"}},
        {423, {"Grid to Pixel", "Converts from an Area in grid squares to an Area in pixels"}},
        {424, {"Pixel to Grid", "Converts from a Float in pixels to a Float in grid squares"}},
        {425, {"Pixel to Grid", "Converts from an Area in pixels to an Area in grid squares"}},
        {426, {"Mouse Capture", "Allows you to have all mouse messages sent to a particular mouse area "
                                "regardless of whether they occur within that area.\nYou must ensure "
                                "that match every start capture with a stop capture or the mouse may "
                                "become locked"}},
        {428, {"Clip", "Clips all drawing to a particular rectangular area"}},
        {442, {"Mouse Move Blocker", "Blocks non-captured mouse move messages but lets all other gui "
                                     "messages through. These mouse messages are the ones that are sent "
                                     "when you move the mouse over a front panel"}},
        {446, {"Linear Gradient", "Fills an area using a linear gradient transition between two colours"}},
        {447, {"Sunburst Gradient", "Fills an area using a sunburst gradient. This creates a seamless "
                                    "transition through increasing concentric circles from a centre to an "
                                    "outer colour"}},
        {477, {"Suspend Redraws", "Returns True if redraws have been suspended"}},
        {613, {"Float Array Draw", "For drawing a line into a float array while dragging"}},
        {618, {"Graph Dots", "Draws a graph using a dot for each point. Dot size and colour can both be "
                             "specified"}},
    };
    // Equal sizes together with the lookup of each row below tie the two sets of ids to each
    // other: with distinct ids in the table, no entry of the map can be left over. A key entered
    // twice in the map would be kept once, making it smaller and failing here.
    ASSERT_EQ(expected.size(), pf::GetGuiComponentTable().count);
    for (const pf::GuiComponentRow& row : pf::GetGuiComponentTable()) {
        // The texts are asked of a made inst rather than read from the table, so the path through
        // the class's own GetTypeName and GetHelpText is covered too.
        CInstBase* inst = Make(row.typeId);
        ASSERT_NE(inst, nullptr) << row.typeId;
        // at() throws std::out_of_range for an id the map lacks, so a row without expected texts
        // fails the test rather than being compared with empty strings.
        const auto& names = expected.at(row.typeId);
        EXPECT_EQ(inst->GetTypeName().std(), names.first) << row.typeId;
        EXPECT_EQ(inst->GetHelpText().std(), names.second) << row.typeId;
    }
    // The Tooltip Help text: one line break, two typed backslash-n pairs.
    const std::string help = pf::GuiHelpText(170).std();
    // In the literal, \n is one line break character while \\n is a backslash followed by the
    // letter n. The first count therefore sees only the break before "Start with the title", and
    // the second sees the two backslashes the user is told to type.
    EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 1);
    EXPECT_EQ(std::count(help.begin(), help.end(), '\\'), 2);
    // Id 1 is the symbol id the tests use to build a CInstCustom; it has no row in this table, and
    // both lookups answer an empty string for it.
    EXPECT_EQ(pf::GuiDisplayName(1), "");
    EXPECT_EQ(pf::GuiHelpText(1), "");
}

// Made by the program's factory, inside an engine and outside one, every
// type is its class with the pins of its symbol, and goes again.
TEST_F(GuiComponentsTest, EachIsItsClassWithTheSymbolsPins)
{
    for (const pf::GuiComponentRow& row : pf::GetGuiComponentTable()) {
        // The second pass runs without an engine. The cast is needed because the braced list must
        // have a single element type, and a bare nullptr would not deduce as CSynth*.
        for (CSynth* engine : {m_engine.get(), static_cast<CSynth*>(nullptr)}) {
            // The trace names the type and the pass for each failure below, including those raised
            // inside ExpectSymbolPins, whose own position would not tell which row was being
            // checked.
            SCOPED_TRACE(testing::Message() << "type id " << row.typeId << (engine ? "" : " outside"));
            // The parent is dropped together with the engine, so the outside pass hands the
            // factory null for both. The unique_ptr destroys the inst at the end of each pass,
            // which makes destruction part of what is tested, also for insts made without an
            // engine.
            std::unique_ptr<CInstBase> inst(CreateInst(engine, engine ? Root() : nullptr, row.typeId, 3, 4));
            ASSERT_NE(inst, nullptr);
            EXPECT_EQ(ClassNameOf(*inst), row.className);
            // The leading :: selects the global GetSymbol function, looked up by type id, as
            // opposed to the inst's own method of that name.
            EXPECT_EQ(inst->GetSymbol(), ::GetSymbol(row.typeId));
            ExpectSymbolPins(*inst, row.typeId);
        }
    }
}

// A module holding one of each as the factory makes it, two of them
// linked, reads back and stores the same bytes.
TEST_F(GuiComponentsTest, SavedModulesReadBackToTheSameBytes)
{
    // Built directly and owned by this test, with Root() as its parent but without being added to
    // the root's content. As a local it is destroyed before the fixture and its engine, which it
    // was constructed with.
    auto module = std::make_unique<CInstCustom>(m_engine.get(), Root(), ::GetSymbol(1), 0, 0);
    int x = 0;
    for (const pf::GuiComponentRow& row : pf::GetGuiComponentTable()) {
        // Each inst gets the new module as its parent, not Root(), matching the content it is
        // added to below.
        CInstBase* inst = CreateInst(m_engine.get(), module.get(), row.typeId, x, 2);
        ASSERT_NE(inst, nullptr);
        inst->m_caption = pf::GuiDisplayName(row.typeId);
        module->GetContent()->AddInst(inst);
        // x runs 0, 10, up to 240, and then (240 + 10) % 250 brings it back to 0, so it stays
        // within a byte. That gives 25 different positions, so the table's 98 insts share them;
        // without the wrap the 27th inst would be at 260, which a byte cannot hold.
        x = (x + 10) % 250; // grid positions are bytes
    }
    // View Area's Area output to the Area input of Pixel to Grid.
    CSchematic* content = module->GetContent();
    // Finds an inst by linear search and returns the first match, which is the only one here since
    // the module holds one inst per table row. The cast on the final null keeps both return
    // statements at the same type, as the deduced return type of a lambda requires.
    const auto instOfType = [content](short typeId) {
        for (int i = 0; i < content->GetInstCount(); ++i)
            if (content->GetInst(i)->GetTypeId() == typeId)
                return content->GetInst(i);
        return static_cast<CInstBase*>(nullptr);
    };
    // The two zeros are the output index on the first inst and the input index on the second. The
    // link gives the stored record a connection to bring back as well as insts, and the assert
    // makes sure it was accepted before anything is written.
    ASSERT_NE(module->CreateLink(instOfType(420), instOfType(425), 0, 0), nullptr);
    std::vector<BYTE> first;
    ASSERT_TRUE(pf::WriteModuleRecord(*module, first));
    // Reading goes into a fresh, empty module, so whatever the second record contains must have
    // come from the bytes of the first or from the constructors, not from the insts made above.
    auto again = std::make_unique<CInstCustom>(m_engine.get(), Root(), ::GetSymbol(1), 0, 0);
    ASSERT_TRUE(pf::ReadModuleRecord(*again, first.data(), first.size(), pf::kSchematicFormatVersion));
    // The counts are checked before the bytes so that a lost inst or link shows up as a plain
    // number instead of a long byte difference. The cast avoids comparing a signed count with an
    // unsigned one.
    EXPECT_EQ(again->GetContent()->GetInstCount(), int(pf::GetGuiComponentTable().count));
    EXPECT_EQ(again->GetContent()->GetLinkCount(), 1);
    std::vector<BYTE> second;
    ASSERT_TRUE(pf::WriteModuleRecord(*again, second));
    // A value that is written but not restored on reading comes out differently the second time,
    // provided it differs from what a new inst starts with.
    EXPECT_EQ(second, first);
    // Asked last, so it covers the making, linking, writing and reading above: a step that
    // returned success but left a message still fails the test.
    EXPECT_TRUE(Messages().empty());
}

} // namespace
} // namespace gui_test
