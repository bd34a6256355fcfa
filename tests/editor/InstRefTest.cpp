// The component reference on a real engine: identity, geometry and hit
// tests, moving and sizing, the mouse dispatch and the connector table, on
// the program's components and on recording components of the suite; the
// empty-reference convention over every public member; and a property over
// every registered type id.
#include "editor/references/InstRef.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/PanelTestSupport.h"
#include "core/graph/Link.h"
#include "core/module/ComponentFactory.h"
#include "core/symbol/ConnectorTypes.h"
#include "editor/EditorTestSupport.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/PixelProbe.h"

namespace {

using namespace pf::conn;
using editor_test::EditorWorld;
using editor_test::Pin;
using editor_test::RecordingInst;
using Gdiplus::PointF;
using Gdiplus::RectF;

// Runs each test on the engine, root module and message log inherited from EditorWorld; gtest
// builds a new fixture object for every test, so nothing logged or placed in one test reaches the
// next. Tests place components with the inherited helpers, wrap them in CInstRef values and then
// check either the answer or the state of the component behind the reference. The only addition is
// a helper that gives a module a panel.
class InstRef : public EditorWorld {
protected:
    // A Module GUI (16) or Module Properties GUI (400) stand-in registered
    // with the module as its panel.
    pf_test::PanelGui* Panel(CInstCustom* module, short typeId)
    {
        // The module is passed twice on purpose: once to the constructor and once as the container
        // that receives the panel. The symbol is the program's own for the given type id, so the
        // same helper serves both kinds of panel.
        auto* gui = new pf_test::PanelGui(m_engine.get(), module, ::GetSymbol(typeId), 1, 1);
        // Adding the panel to the module's contents is what lets the module find it later; the
        // tests keep the returned pointer only to set or read its recorded fields and do not
        // delete it.
        module->AddContentInst(gui);
        return gui;
    }
};

// Rectangles are compared as text so that a failure prints all four numbers at once. The default
// stream format drops trailing zeros and keeps six significant digits, so 20.0f reads "20" and
// 7.5f reads "7.5"; expected strings have to be written the same way, and differences beyond six
// digits go unnoticed.
std::string Text(const RectF& r)
{
    std::ostringstream out;
    out << r.X << " " << r.Y << " " << r.Width << " " << r.Height;
    return out.str();
}

// Same format as for rectangles, with X before Y and one space between them.
std::string Text(const PointF& p)
{
    std::ostringstream out;
    out << p.X << " " << p.Y;
    return out.str();
}

// ===== Identity ================================================================

TEST_F(InstRef, IdentityOfTheProgramsKinds)
{
    // One row per type id with the expected answer to each identity question. Rows 401 and 419
    // differ from 402 only in the wireless output answer, and 13 is the row where every question
    // gets a no.
    struct Case {
        short typeId;
        int answeredId;
        bool module;
        bool wireless;
        bool wirelessOutput;
        bool moduleConnector;
    };
    // Wireless outputs and inputs answer the module boundary questions as
    // the module's own boundary components do: each has one such connector.
    const Case cases[] = {
        {1, 1, true, false, false, false},
        {138, 138, false, false, false, true},
        {139, 139, false, false, false, true},
        {401, 401, false, true, true, true},
        {402, 402, false, true, false, true},
        {419, 419, false, true, true, true},
        {13, 13, false, false, false, false},
    };
    // The trace adds the type id to any failure message, since the expectations below it are the
    // same text for every row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        // The assertion on the next line stops the test if the component could not be made,
        // because an empty reference also answers false to these questions and would hide the real
        // cause.
        const CInstRef ref(Make(c.typeId));
        ASSERT_FALSE(ref.IsEmpty());
        EXPECT_EQ(ref.GetTypeId(), c.answeredId);
        EXPECT_EQ(ref.IsModule(), c.module);
        EXPECT_EQ(ref.IsWireless(), c.wireless);
        EXPECT_EQ(ref.IsWirelessOutput(), c.wirelessOutput);
        EXPECT_EQ(ref.IsModuleConnectorComponent(), c.moduleConnector);
    }
    // Components without a symbol answer -1, so the type id comes from the symbol here. The module
    // below is the exception: it answers 1 even when it has no symbol.
    EXPECT_EQ(CInstRef(Recording(Symbol({}, {}))).GetTypeId(), kSuiteTypeId);
    EXPECT_EQ(CInstRef(Recording(nullptr)).GetTypeId(), -1) << "no symbol";
    // A module copied outside any engine has no symbol and is still a module.
    CInstBase* loose = Module()->Duplicate(nullptr);
    // The null check has to be fatal, because an empty reference would be asked next and the
    // failure would then look like a wrong type id.
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(CInstRef(loose).GetTypeId(), 1);
    // The copy was made without an engine and never added to a module, so the test itself has to
    // delete it.
    delete loose;
}

// In this pair the two answers go together: the value component is both a value box and resizable,
// the other one is neither.
TEST_F(InstRef, ValueBoxesAndResizingAsTheComponentsSay)
{
    // Only this reference is checked for being filled, since the expectations that follow want
    // true from it and an empty reference would answer false.
    const CInstRef value(Make(11)); // Float
    const CInstRef plain(Make(13));
    ASSERT_FALSE(value.IsEmpty());
    EXPECT_TRUE(value.IsValueBox());
    EXPECT_TRUE(value.IsResizable());
    EXPECT_FALSE(plain.IsValueBox());
    EXPECT_FALSE(plain.IsResizable());
}

// Only edit mode 1 gives cursor 169. The cases 0, -1 and 2 all give 104, so the rule is a test for
// exactly 1 and not for a non-zero or positive mode.
TEST_F(InstRef, EditCursorFollowsTheEditMode)
{
    RecordingInst* inst = Recording(Symbol({}, {}));
    const struct {
        int mode;
        int cursor;
    } cases[] = {{1, 169}, {0, 104}, {-1, 104}, {2, 104}};
    for (const auto& c : cases) {
        // The mode is changed on the one component and read through a new reference each time, so
        // the answer has to follow the component's current state.
        inst->m_editMode = c.mode;
        EXPECT_EQ(CInstRef(inst).GetEditCursorId(3, 4), c.cursor) << c.mode;
    }
}

// Walks up the tree one step at a time: child to module, module to root, and from the root to an
// empty reference, which is how a loop over parents can tell that it has reached the top.
TEST_F(InstRef, ParentIsAFreshReferenceToTheHoldingModule)
{
    CInstCustom* module = Module();
    CInstRef child(Recording(Symbol({}, {}), 0, 0, "child", module));
    // Sets a non-zero flag on the child's reference so that the next checks can show that the
    // parent's reference starts at 0 and does not inherit it.
    child.m_bFlag = 7;
    EXPECT_EQ(child.GetParent(), CInstRef(module));
    EXPECT_EQ(child.GetParent().m_bFlag, 0);
    EXPECT_EQ(CInstRef(module).GetParent(), CInstRef(Root()));
    EXPECT_TRUE(CInstRef(Root()).GetParent().IsEmpty());
}

// ===== Geometry ================================================================

TEST_F(InstRef, GridPixelAndBodyRectangles)
{
    // Grid position (2, 3) and size 6 by 4 are each multiplied by the zoom: at 10 the box is 20 30
    // 60 40, and at 2.5 the row gives 3 * 2.5 = 7.5, so pixel rectangles keep fractions and are
    // not rounded.
    const CInstRef plain(Recording(Symbol({}, {}, 6, 4), 2, 3));
    EXPECT_TRUE(plain.GetGridRect().Equals(Gdiplus::Rect(2, 3, 6, 4)));
    EXPECT_EQ(Text(plain.GetPixelRect(10)), "20 30 60 40");
    EXPECT_EQ(Text(plain.GetPixelRect(2.5f)), "5 7.5 15 10");
    EXPECT_EQ(Text(plain.GetBodyRect(10)), "20 30 60 40") << "not a module: the whole box";

    // Modules without a panel, or whose panel shows its border, lose their
    // pin columns and shadow; a panel without border fills the box.
    CInstCustom* bare = Module(10, 10);
    // Three modules cover the three cases: no panel at all, a panel with a border and a panel
    // without one. The first two must give the same body.
    CInstCustom* framed = Module(30, 10);
    Panel(framed, 16)->m_border = true;
    CInstCustom* borderless = Module(50, 10);
    Panel(borderless, 16)->m_border = false;
    // At zoom 8 the body is 24 pixels narrower and 8 lower than the box, which is three grid
    // squares in width and one in height. The top left corner stays where it is.
    for (CInstCustom* module : {bare, framed}) {
        const RectF pixels = CInstRef(module).GetPixelRect(8);
        const RectF body = CInstRef(module).GetBodyRect(8);
        EXPECT_EQ(Text(body), Text(RectF(pixels.X, pixels.Y, pixels.Width - 24, pixels.Height - 8)));
    }
    EXPECT_EQ(Text(CInstRef(borderless).GetBodyRect(8)), Text(CInstRef(borderless).GetPixelRect(8)));
}

// The panel's view is kept in grid squares, and the reference converts both ways. Reading
// multiplies by the zoom, writing divides by it.
TEST_F(InstRef, PanelRectangleInPixels)
{
    CInstCustom* module = Module(4, 4);
    pf_test::PanelGui* panel = Panel(module, 16);
    // At zoom 8 this view reads as 8 16 48 32. The module sits at (4, 4) and its position does not
    // appear in the result, so the rectangle is relative and not in the coordinates of the parent.
    panel->m_view = RectF(1, 2, 6, 4);
    const CInstRef ref(module);
    EXPECT_EQ(Text(ref.GetPanelRect(8)), "8 16 48 32");
    // Divided by the zoom of 8, the pixels 16, 8, 40, 24 become 2, 1, 5, 3 in the panel's view.
    // The reference is const and still changes the panel: const covers the reference, not the
    // component behind it.
    ref.SetPanelRect(16, 8, 40, 24, 8);
    EXPECT_EQ(Text(panel->m_view), "2 1 5 3");
    EXPECT_EQ(Text(CInstRef(Module()).GetPanelRect(8)), "0 0 0 0") << "no panel";
}

// The inset of a module is two grid squares to the right and none down, so 16 and 0 at zoom 8.
// Other components have none.
TEST_F(InstRef, ModuleInset)
{
    EXPECT_EQ(Text(CInstRef(Module()).GetModuleInset(8)), "16 0");
    EXPECT_EQ(Text(CInstRef(Recording(Symbol({}, {}))).GetModuleInset(8)), "0 0");
}

// A strict order: the lower column comes first whatever the rows are, so (3, 9) precedes (4, 0),
// and the row decides only within one column. Equal positions do not precede each other in either
// direction, as a sort comparison requires.
TEST_F(InstRef, GridOrderByColumnThenRow)
{
    const struct {
        int ax, ay, bx, by;
        bool precedes;
    } cases[] = {
        {3, 9, 4, 0, true},
        {4, 1, 4, 2, true},
        {4, 2, 4, 2, false},
        {4, 2, 4, 1, false},
        {5, 0, 4, 9, false},
    };
    // All components share one symbol, so only their grid positions can make a difference to the
    // order.
    const CSymbol* symbol = Symbol({}, {});
    for (const auto& c : cases) {
        const CInstRef a(Recording(symbol, c.ax, c.ay));
        const CInstRef b(Recording(symbol, c.bx, c.by));
        EXPECT_EQ(a.PrecedesInGrid(b), c.precedes) << c.ax << "," << c.ay << " " << c.bx << "," << c.by;
    }
}

// The handle is one grid square in from the right and bottom edges. At zoom 10 the box ends at x =
// (2 + 6) * 10 = 80 and y = (3 + 4) * 10 = 70, so the corner points (70, 60) and (80, 70) both
// hit, while 69 and 81 in x and 59 and 71 in y miss.
TEST_F(InstRef, ResizeHandleIsAHalfOpenSquareAtTheBottomRight)
{
    RecordingInst* inst = Recording(Symbol({}, {}, 6, 4), 2, 3);
    const CInstRef ref(inst);
    const struct {
        int x, y;
        bool hit;
    } cases[] = {
        {69, 60, false}, {70, 60, true}, {80, 70, true}, {81, 70, false}, {75, 59, false}, {75, 71, false}};
    for (const auto& c : cases)
        EXPECT_EQ(ref.HitResizeHandle(c.x, c.y, 10), c.hit) << c.x << "," << c.y;
    // The same point that hit above must now miss, so resizability is asked of the component at
    // each test.
    inst->m_resizable = false;
    EXPECT_FALSE(ref.HitResizeHandle(70, 60, 10)) << "only resizable components have one";
}

// The button is two squares wide and high, starts three squares in from the right edge and ends at
// the bottom edge of the box. It exists only while the module has a properties panel.
TEST_F(InstRef, PropertiesButtonOfAModuleWithAPropertiesPanel)
{
    CInstCustom* module = Module(6, 6);
    Panel(module, 16);
    const CInstRef ref(module);
    const RectF box = ref.GetPixelRect(8);
    // At zoom 8, 24 pixels are three squares and 16 are two. The box has whole pixel edges because
    // grid positions and the zoom are whole numbers, so the casts lose nothing.
    const int left = int(box.GetRight() - 24);
    const int top = int(box.GetBottom() - 16);
    // Checked before the second panel is added: the front panel made above must not be enough to
    // give the module a button.
    EXPECT_FALSE(ref.HitPropertiesButton(left, top, 8)) << "no properties panel";
    Panel(module, 400);
    ASSERT_TRUE(module->HasPropertiesGui());
    // The right and bottom edges are excluded: an offset of 15 hits and 16 misses, which makes the
    // button exactly 16 pixels wide and high. Each miss moves only one coordinate out, so each
    // edge is tested alone.
    const struct {
        int x, y;
        bool hit;
    } cases[] = {{left, top, true}, {left - 1, top, false}, {left + 15, top + 15, true},
        {left + 16, top, false}, {left, top + 16, false}, {left, top - 1, false}};
    // Failures print the offset from the button's corner, which is easier to compare with the
    // table than absolute pixels.
    for (const auto& c : cases)
        EXPECT_EQ(ref.HitPropertiesButton(c.x, c.y, 8), c.hit) << c.x - left << "," << c.y - top;
}

// ===== Moving and sizing =========================================================

TEST_F(InstRef, MovesWrapInEightBitsBetweenTheChangeCalls)
{
    // Starts near the top of the eight-bit range so that one move wraps upwards in x and downwards
    // in y.
    RecordingInst* inst = Recording(Symbol({}, {}), 250, 3, "a");
    const CInstRef ref(inst);
    // In x, 250 + 10 = 260 wraps to 4; in y, 3 - 5 = -2 wraps to 254. The move is not clamped at
    // the edge of the grid.
    ref.MoveBy(10, -5, 8);
    EXPECT_EQ(inst->m_gridX, 4);
    EXPECT_EQ(inst->m_gridY, 254);
    // 4 - 10 = -6 wraps back to 250 and 254 + 5 = 259 wraps back to 3. Clamping would lose the
    // original position here, and a move could then not be undone by its opposite.
    ref.MoveBy(-10, 5, 8);
    EXPECT_EQ(inst->m_gridX, 250) << "the opposite move undoes it";
    EXPECT_EQ(inst->m_gridY, 3);
    // Each move logs 14 before 15, and two moves give two full pairs, so the calls are neither
    // merged nor left open.
    EXPECT_EQ(m_log, (std::vector<std::string>{"a 14", "a 15", "a 14", "a 15"}));
}

// Every size change is logged as 14, then the new size, then 15, whether the size was set or
// grown. The component gets whole squares only, and never fewer than two each way in these cases.
TEST_F(InstRef, SizesAreRoundedAndAtLeastTwoSquares)
{
    // Growing 6 by 4 with 0.4 and 0.6 gives 6.4 and 4.6, rounded to 6 and 5. Growing with 3.2 and
    // -1.5 gives 9.2 and 2.5, rounded to 9 and 3, so a half goes up. Shrinking both by 5 gives 1
    // and -1, which the minimum raises to 2 and 2.
    const struct {
        float width, height;
        std::function<void(const CInstRef&)> change;
        const char* size;
    } cases[] = {
        {1, 1, [](const CInstRef& r) { r.SetSize(1, 1); }, "a size 2 2"},
        {6, 4, [](const CInstRef& r) { r.SetSize(7, 9); }, "a size 7 9"},
        {6, 4, [](const CInstRef& r) { r.GrowBy(-5, -5); }, "a size 2 2"},
        {6, 4, [](const CInstRef& r) { r.GrowBy(0.4f, 0.6f); }, "a size 6 5"},
        {6, 4, [](const CInstRef& r) { r.GrowBy(3.2f, -1.5f); }, "a size 9 3"},
    };
    for (const auto& c : cases) {
        // The log is shared by all cases of the test, so it is emptied before each; otherwise the
        // exact comparison below would also see the calls of earlier rows.
        m_log.clear();
        // The starting size comes from the symbol, so each row needs a symbol and component of its
        // own.
        c.change(CInstRef(Recording(Symbol({}, {}, c.width, c.height), 0, 0, "a")));
        EXPECT_EQ(m_log, (std::vector<std::string>{"a 14", c.size, "a 15"}));
    }
}

// ===== Mouse =====================================================================

TEST_F(InstRef, MouseTestsInLocalGridSquares)
{
    // With the component at (10, 5) and zoom 8, pixel (84, 44) is grid point (10.5, 5.5), which
    // leaves 0.5 and 0.5 after the component's position is taken off.
    RecordingInst* inst = Recording(Symbol({}, {}), 10, 5);
    const CInstRef ref(inst);
    EXPECT_EQ(Text(ref.GetLocalPoint(84, 44, 8)), "0.5 0.5");
    EXPECT_TRUE(ref.DoubleClick(84, 44, 8));
    EXPECT_EQ(Text(inst->m_local), "0.5 0.5");
    // The reference passes on the component's own yes or no. The point is still handed over when
    // it lies outside: (70, 36) is grid (8.75, 4.5), so -1.25 and -0.5 in local squares, with no
    // clipping at zero.
    inst->m_takesMouse = false;
    EXPECT_FALSE(ref.HitTestFrontPanel(70, 36, 8));
    EXPECT_EQ(Text(inst->m_local), "-1.25 -0.5");
}

// Follows a single click through the dispatch and checks every field of the record the component
// receives, then that the returned value is the handled flag the component left in it.
TEST_F(InstRef, LeftDownHandsTheComponentOneRecord)
{
    RecordingInst* inst = Recording(Symbol({}, {}), 10, 5);
    // The bitmap is there only so that a real Graphics exists; the test compares its address and
    // draws nothing.
    Gdiplus::Bitmap bitmap(4, 4);
    Gdiplus::Graphics graphics(&bitmap);
    EXPECT_TRUE(CInstRef(inst).LeftDown(84, 44, 8, &graphics)) << "the component set the handled flag";
    ASSERT_EQ(inst->m_mouse.size(), 1u);
    // This refers to an element of the recorded list, so it must not be used after the second
    // click below, which can add a record and move the list's storage.
    const CMouseEvent& event = inst->m_mouse[0].event;
    EXPECT_EQ(event.kind, 0);
    EXPECT_EQ(event.m_pGraphics, &graphics);
    // Unlike the local point of the hit tests, these are squares in the holding module's grid: 84
    // / 8 = 10.5 and 44 / 8 = 5.5, with the component's position (10, 5) not taken off. Both pairs
    // of coordinates start out equal.
    EXPECT_EQ(event.m_x, 10.5f);
    EXPECT_EQ(event.m_y, 5.5f);
    EXPECT_EQ(event.m_x2, 10.5f);
    EXPECT_EQ(event.m_y2, 5.5f);
    EXPECT_EQ(event.m_zoom, 8.0f);
    EXPECT_TRUE(inst->m_mouse[0].pixel.Equals(Gdiplus::Point(84, 44)));
    EXPECT_EQ(event.m_handled, 0) << "as it arrived";
    EXPECT_EQ(event.m_result2, 0);
    EXPECT_EQ(event.m_pTarget, nullptr);

    // With the component told to leave the flag at 0, the same click must answer false, so the
    // true above came from the component and not from the click being delivered.
    inst->m_handles = 0;
    EXPECT_FALSE(CInstRef(inst).LeftDown(84, 44, 8, &graphics));
}

// Callers see nine methods with one signature; the component sees one entry point and a kind
// number. This test fixes which method sends which number.
TEST_F(InstRef, TheNineDispatchOperationsSendTheirKinds)
{
    RecordingInst* inst = Recording(Symbol({}, {}));
    const CInstRef ref(inst);
    using Operation = bool (CInstRef::*)(int, int, float, Gdiplus::Graphics*) const;
    // The order matters: the position of each operation in this table is the kind it has to send,
    // from 0 for LeftDown to 8 for RightDoubleClick. A new operation needs an entry here and its
    // number in the expected list.
    const Operation operations[] = {
        &CInstRef::LeftDown,
        &CInstRef::LeftUp,
        &CInstRef::CapturedLeftUp,
        &CInstRef::MouseMove,
        &CInstRef::CapturedMouseMove,
        &CInstRef::RightDown,
        &CInstRef::RightUp,
        &CInstRef::LeftDoubleClick,
        &CInstRef::RightDoubleClick,
    };
    // Called without a Graphics, so the dispatch itself has to accept null.
    for (Operation operation : operations)
        EXPECT_TRUE((ref.*operation)(16, 24, 8, nullptr));
    // Only the kinds are collected, in order of arrival. Comparing the whole list also shows that
    // each operation sent exactly one record.
    std::vector<int> kinds;
    for (const RecordingInst::MouseRecord& record : inst->m_mouse)
        kinds.push_back(record.event.kind);
    EXPECT_EQ(kinds, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

// A click on a module reaches the panel inside it as the same kind of record: RightDown is kind 5,
// and 5 is what the panel logs.
TEST_F(InstRef, AModulePassesTheRecordToItsPanel)
{
    CInstCustom* module = Module();
    pf_test::PanelGui* panel = Panel(module, 16);
    CInstRef(module).RightDown(40, 40, 8, nullptr);
    EXPECT_EQ(panel->m_clicks, (std::vector<int>{5}));
    // The owner is recorded while the click is being handled, since that is when the panel needs
    // to know which module it acts for.
    EXPECT_EQ(panel->m_ownerDuringClick, module);
}

// ===== Connectors ==================================================================

TEST_F(InstRef, ConnectorNumbersRunThroughInputsThenOutputs)
{
    // The types differ within each side, so a lookup that is off by one or that goes to the wrong
    // side gives a visibly different type.
    const CInstRef ref(
        Recording(Symbol({{Float, 0, 1}, {Int, 0, 3}}, {{Float, 6, 1}, {String, 6, 3}, {Int, 6, 5}})));
    EXPECT_EQ(ref.GetInputCount(), 2);
    EXPECT_EQ(ref.GetOutputCount(), 3);
    EXPECT_EQ(ref.GetConnectorCount(), 5);
    // Numbers -1 and 5 lie just outside the range and must answer no side and type 0. The
    // one-sided type queries also take the combined number and answer 0 for a connector on the
    // other side.
    const struct {
        int n;
        bool input, output;
        int type, inputType, outputType;
    } cases[] = {
        {-1, false, false, 0, 0, 0},
        {0, true, false, Float, Float, 0},
        {1, true, false, Int, Int, 0},
        {2, false, true, Float, 0, Float},
        {3, false, true, String, 0, String},
        {4, false, true, Int, 0, Int},
        {5, false, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(ref.IsInputNumber(c.n), c.input);
        EXPECT_EQ(ref.IsOutputNumber(c.n), c.output);
        EXPECT_EQ(ref.GetConnectorType(c.n), c.type);
        EXPECT_EQ(ref.GetInputType(c.n), c.inputType);
        EXPECT_EQ(ref.GetOutputType(c.n), c.outputType);
    }
    // Setting a type uses the same numbering: 1 is the second input and 4 the third output. Number
    // 5 is past the end and must be ignored without disturbing the others, as the two reads after
    // it confirm.
    ref.SetConnectorType(1, String);
    ref.SetConnectorType(4, Float);
    ref.SetConnectorType(5, Float);
    EXPECT_EQ(ref.GetConnectorType(1), String);
    EXPECT_EQ(ref.GetConnectorType(4), Float);
}

// When two connector boxes overlap, the input wins, so a point between close pins always gives the
// same connector.
TEST_F(InstRef, ConnectorUnderAPointPrefersTheInput)
{
    // Input pin at column 0, output pin at column 1 of the same row: their
    // boxes overlap between the two pins.
    const CInstRef ref(Recording(Symbol({{Float, 0, 1}}, {{Float, 1, 1}}), 2, 2));
    // At zoom 10 the pins are at (20, 30) and (30, 30), and each box reaches one square to every
    // side: x 10 to 30 for the input, 20 to 40 for the output. So x = 25 is in both and gives
    // input 0, 15 only in the input, 35 only in the output, and y = 45 is below both, which gives
    // -1.
    const struct {
        int x, y, number;
    } cases[] = {{25, 30, 0}, {15, 30, 0}, {35, 30, 1}, {25, 45, -1}, {100, 100, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(ref.FindConnectorAt(c.x, c.y, 10), c.number) << c.x << "," << c.y;
}

// A connector's box is two squares wide and high, centred on its pin, so it is 16 pixels each way
// at zoom 8.
TEST_F(InstRef, ConnectorBoxesAroundThePins)
{
    const CInstRef ref(Recording(Symbol({{Float, 0, 1}}, {{Float, 6, 3}}), 2, 5));
    // The input's pin is at grid (2 + 0, 5 + 1) = (2, 6), so its centre is (16, 48) and its box
    // starts 8 pixels left and above, at (8, 40). Output 1 has its pin at (8, 8), which gives (64,
    // 64) and (56, 56).
    EXPECT_EQ(Text(ref.GetConnectorRect(0, 8)), "8 40 16 16");
    EXPECT_EQ(Text(ref.GetConnectorCentre(0, 8)), "16 48");
    EXPECT_EQ(Text(ref.GetConnectorRect(1, 8)), "56 56 16 16");
    EXPECT_EQ(Text(ref.GetConnectorCentre(1, 8)), "64 64");
    // Number 2 is one past the last connector and gives a zero rectangle, as an empty reference
    // does.
    EXPECT_EQ(Text(ref.GetConnectorRect(2, 8)), "0 0 0 0");
}

// Two separate properties: Template connectors are adaptive and Stream connectors are adapting.
// Neither holds for Float, and no connector has both.
TEST_F(InstRef, AdaptiveAndStreamConnectors)
{
    const CInstRef ref(
        Recording(Symbol({{Template, 0, 1}, {Stream, 0, 3}, {Float, 0, 5}}, {{Template, 6, 1}})));
    // Both tables are indexed by connector number: three inputs first, then the Template output as
    // number 3.
    const bool adaptive[] = {true, false, false, true};
    const bool adapting[] = {false, true, false, false};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(ref.IsConnectorAdaptive(n), adaptive[n]) << n;
        EXPECT_EQ(ref.IsConnectorAdapting(n), adapting[n]) << n;
    }
    EXPECT_FALSE(ref.IsConnectorAdaptive(4));
    // Inputs and outputs count together: here one Template on each side makes two. The second
    // component has a single one, which is not enough.
    EXPECT_TRUE(ref.HasSeveralAdaptiveConnectors());
    EXPECT_FALSE(
        CInstRef(Recording(Symbol({{Template, 0, 1}}, {{Float, 6, 1}}))).HasSeveralAdaptiveConnectors());
}

// Two sources feed the same input, which shows that an input can hold several links and that the
// last one made is the one whose source is found.
TEST_F(InstRef, LinkedConnectorsAndTheLastLinksSource)
{
    // The source has no inputs, so its output indices and its connector numbers are the same.
    const CSymbol* source = Symbol({}, {{Float, 6, 1}, {Float, 6, 3}});
    RecordingInst* a = Recording(source, 0, 0);
    RecordingInst* b = Recording(source, 0, 10);
    const CInstRef sink(Recording(Symbol({{Float, 0, 1}, {Float, 0, 3}}, {{Float, 6, 1}}), 20, 4));
    // Has to come before the first link is made, to cover an input without links.
    EXPECT_EQ(Text(sink.GetLastLinkSourceRect(0, 8)), "0 0 0 0");
    Connect(a, 0, sink.m_pInst, 0);
    Connect(b, 1, sink.m_pInst, 0);
    // IsInputLinked answers only for input numbers, so the output's number 2 gives false.
    // IsConnectorLinked covers both sides, as the check on output 1 of b shows.
    EXPECT_TRUE(sink.IsInputLinked(0));
    EXPECT_FALSE(sink.IsInputLinked(1));
    EXPECT_FALSE(sink.IsInputLinked(2)) << "the output's number";
    EXPECT_TRUE(sink.IsConnectorLinked(0));
    EXPECT_FALSE(sink.IsConnectorLinked(2));
    EXPECT_TRUE(CInstRef(b).IsConnectorLinked(1));
    EXPECT_FALSE(CInstRef(b).IsConnectorLinked(0));
    // b's output 1 pin is at grid (6, 13).
    EXPECT_EQ(Text(sink.GetLastLinkSourceRect(0, 8)), "40 96 16 16");
}

// The expected colour is read from the pin itself and packed as alpha, red, green, blue from the
// top byte down, so the test does not depend on particular colour values.
TEST_F(InstRef, OutputLinkColourFromThePinGraphic)
{
    const CInstRef ref(Recording(Symbol({{Float, 0, 1}}, {{Float, 6, 1}, {Midi, 6, 3}})));
    for (int n : {1, 2}) {
        int a = 0, r = 0, g = 0, b = 0;
        // The component has one input, so connector number n is output n - 1. The call must
        // succeed, or the zeros above would be compared as if they were a colour.
        ASSERT_TRUE(ref.m_pInst->GetOutput(n - 1)->GetLinkColour(a, r, g, b));
        EXPECT_EQ(ref.GetOutputLinkColour(n), Gdiplus::ARGB(a << 24 | r << 16 | g << 8 | b)) << n;
    }
    // For numbers that are not an output the answer is black with alpha 0x80, never a fully
    // transparent 0 that would make a link invisible.
    EXPECT_EQ(ref.GetOutputLinkColour(0), 0x80000000u) << "an input";
    EXPECT_EQ(ref.GetOutputLinkColour(3), 0x80000000u) << "nothing";
}

// ===== Every registered type ========================================================

// A reference to a new component of every registered type answers its
// symbol's connector counts, and each pin's centre is its pin position
// (grid position plus pin offset) times the zoom.
TEST_F(InstRef, EveryRegisteredTypeAnswersItsSymbolsPins)
{
    // Direct Sound Out makes its two Mono inputs itself; its symbol has none.
    const struct {
        // Types whose input count comes from the component itself and not from its symbol. A type
        // that builds its own inputs needs a row here, or the count check below fails for it.
        short typeId;
        int inputs;
    } ownInputs[] = {{169, 2}};
    int checked = 0;
    // Ids are not contiguous; those without a registered row are skipped. The upper bound is
    // fixed, so a type registered above it is not covered until the bound is raised.
    for (short id = 1; id <= 621; ++id) {
        if (!pf::FindComponentRow(id))
            continue;
        SCOPED_TRACE(id);
        // Each type gets a module of its own to live in, so components of different types never
        // meet and can be removed together with their holder.
        CInstCustom* holder = Module();
        const CInstRef ref(MakeIn(holder, id));
        ASSERT_FALSE(ref.IsEmpty());
        // Modules are left out of the count check only; their connectors, if they have some, still
        // go through the position check below.
        if (!ref.IsModule()) {
            const CSymbol* symbol = ::GetSymbol(id);
            int inputs = int(symbol->GetInputs().size());
            for (const auto& own : ownInputs)
                inputs = own.typeId == id ? own.inputs : inputs;
            EXPECT_EQ(ref.GetInputCount(), inputs);
            EXPECT_EQ(ref.GetOutputCount(), int(symbol->GetOutputs().size()));
        }
        // Output pins are fetched by their own index, the connector number less the input count,
        // because the component keeps inputs and outputs in separate lists.
        for (int n = 0; n < ref.GetConnectorCount(); ++n) {
            const bool input = ref.IsInputNumber(n);
            const int x = input ? ref.m_pInst->GetInput(n)->GetPosX()
                                : ref.m_pInst->GetOutput(n - ref.GetInputCount())->GetPosX();
            const int y = input ? ref.m_pInst->GetInput(n)->GetPosY()
                                : ref.m_pInst->GetOutput(n - ref.GetInputCount())->GetPosY();
            // A fractional zoom makes a centre that is rounded to whole pixels show up: a pin in
            // column 3 has to give 22.5.
            EXPECT_EQ(Text(ref.GetConnectorCentre(n, 7.5f)), Text(PointF(x * 7.5f, y * 7.5f))) << n;
        }
        // The holder is taken out of the root's contents before it is deleted, so that the root is
        // not left with a pointer to freed memory.
        Root()->GetContent()->DetachInst(holder);
        delete holder;
        ++checked;
    }
    // Guards against a loop that skips everything: with an empty component table all the checks
    // above would pass without running.
    EXPECT_GT(checked, 300);
}

// ===== The empty-reference convention ================================================

// Every public member on an empty reference answers the convention's
// neutral value; the module queries answer the same on a component that is
// not a module. Neither changes anything.
TEST_F(InstRef, EmptyReferencesAndModuleQueriesOnOtherComponents)
{
    // This component sits at (2, 3) and is 6 by 4 squares, which is why its body at zoom 8 reads
    // 16 24 48 32 in the table.
    RecordingInst* other = Recording(Symbol({{Float, 0, 1}}, {{Float, 6, 1}}), 2, 3, "plain");
    CInstCustom* module = Module(20, 20);
    // Links the component's output, connector 1, to its own input 0. The link gives the link
    // operations something they could wrongly change, and it is checked again at the end.
    CLink* link = CInstRef(other).CreateLink(1, CInstRef(other), 0, false);
    ASSERT_NE(link, nullptr);
    // Setup may have logged calls; the log must start empty because the test ends by requiring
    // that it still is.
    m_log.clear();
    // Target of the DrawAt row. A new bitmap has all pixels 0, so even one drawn pixel can be
    // found afterwards.
    Gdiplus::Bitmap image(64, 64);
    Gdiplus::Graphics canvas(&image);
    // These helpers turn each kind of answer into text, so that members with different return
    // types fit into one table.
    auto B = [](bool b) { return std::string(b ? "true" : "false"); };
    auto N = [](long n) { return std::to_string(n); };
    auto L = [](const CLink* l) { return std::string(l ? "link" : "null"); };
    using Call = std::function<std::string(const CInstRef&)>;
    // Wraps a member that returns nothing so that it answers an empty string. Such a row can only
    // show that the call returns; that it changed nothing is proved by the checks after the loops.
    auto Void = [](std::function<void(const CInstRef&)> f) -> Call {
        return [f](const CInstRef& r) {
            f(r);
            return std::string();
        };
    };
    // The member text is only for failure messages. Where a member also takes a reference as an
    // argument, a second row with a note in brackets puts the tested reference in that place.
    struct Row {
        const char* member;
        Call call;
        const char* empty;
        const char* onOther; // null: not a module query
    };
    // For module queries both answers are the same except in two rows: GetBodyRect gives the whole
    // box for a plain component, and IsPanelLive gives true for it but false when empty. The point
    // in the HitPropertiesButton row lies where a module of this size would have its button, so
    // the false comes from the kind of component and not from a missed position.
    const Row rows[] = {
        {"IsModule", [&](const CInstRef& r) { return B(r.IsModule()); }, "false", "false"},
        {"GetTypeId", [&](const CInstRef& r) { return N(r.GetTypeId()); }, "-1", nullptr},
        {"IsWireless", [&](const CInstRef& r) { return B(r.IsWireless()); }, "false", nullptr},
        {"IsWirelessOutput", [&](const CInstRef& r) { return B(r.IsWirelessOutput()); }, "false", nullptr},
        {"IsModuleConnectorComponent", [&](const CInstRef& r) { return B(r.IsModuleConnectorComponent()); },
            "false", nullptr},
        {"IsResizable", [&](const CInstRef& r) { return B(r.IsResizable()); }, "false", nullptr},
        {"IsValueBox", [&](const CInstRef& r) { return B(r.IsValueBox()); }, "false", nullptr},
        {"StartEdit", Void([&](const CInstRef& r) { r.StartEdit(); }), "", nullptr},
        {"GetEditCursorId", [&](const CInstRef& r) { return N(r.GetEditCursorId(1, 1)); }, "0", nullptr},
        {"GetParent", [&](const CInstRef& r) { return B(r.GetParent().IsEmpty()); }, "true", nullptr},
        {"GetGridRect", [&](const CInstRef& r) { return Text(RectF(r.GetGridRect())); }, "0 0 0 0", nullptr},
        {"GetPixelRect", [&](const CInstRef& r) { return Text(r.GetPixelRect(8)); }, "0 0 0 0", nullptr},
        {"GetBodyRect", [&](const CInstRef& r) { return Text(r.GetBodyRect(8)); }, "0 0 0 0", "16 24 48 32"},
        {"GetPanelRect", [&](const CInstRef& r) { return Text(r.GetPanelRect(8)); }, "0 0 0 0", "0 0 0 0"},
        {"SetPanelRect", Void([&](const CInstRef& r) { r.SetPanelRect(8, 8, 16, 16, 8); }), "", ""},
        {"GetModuleInset", [&](const CInstRef& r) { return Text(r.GetModuleInset(8)); }, "0 0", "0 0"},
        {"PrecedesInGrid", [&](const CInstRef& r) { return B(r.PrecedesInGrid(CInstRef(module))); }, "false",
            nullptr},
        {"PrecedesInGrid (of)", [&](const CInstRef& r) { return B(CInstRef(module).PrecedesInGrid(r)); },
            "false", nullptr},
        {"HitResizeHandle", [&](const CInstRef& r) { return B(r.HitResizeHandle(0, 0, 8)); }, "false",
            nullptr},
        {"HitPropertiesButton", [&](const CInstRef& r) { return B(r.HitPropertiesButton(40, 48, 8)); },
            "false", "false"},
        {"MoveBy", Void([&](const CInstRef& r) { r.MoveBy(1, 1, 8); }), "", nullptr},
        {"GrowBy", Void([&](const CInstRef& r) { r.GrowBy(1, 1); }), "", nullptr},
        {"SetSize", Void([&](const CInstRef& r) { r.SetSize(4, 4); }), "", nullptr},
        {"GetLocalPoint", [&](const CInstRef& r) { return Text(r.GetLocalPoint(8, 8, 8)); }, "0 0", nullptr},
        {"DoubleClick", [&](const CInstRef& r) { return B(r.DoubleClick(8, 8, 8)); }, "false", nullptr},
        {"HitTestFrontPanel", [&](const CInstRef& r) { return B(r.HitTestFrontPanel(8, 8, 8)); }, "false",
            nullptr},
        {"LeftDown", [&](const CInstRef& r) { return B(r.LeftDown(8, 8, 8, nullptr)); }, "false", nullptr},
        {"LeftUp", [&](const CInstRef& r) { return B(r.LeftUp(8, 8, 8, nullptr)); }, "false", nullptr},
        {"CapturedLeftUp", [&](const CInstRef& r) { return B(r.CapturedLeftUp(8, 8, 8, nullptr)); }, "false",
            nullptr},
        {"MouseMove", [&](const CInstRef& r) { return B(r.MouseMove(8, 8, 8, nullptr)); }, "false", nullptr},
        {"CapturedMouseMove", [&](const CInstRef& r) { return B(r.CapturedMouseMove(8, 8, 8, nullptr)); },
            "false", nullptr},
        {"RightDown", [&](const CInstRef& r) { return B(r.RightDown(8, 8, 8, nullptr)); }, "false", nullptr},
        {"RightUp", [&](const CInstRef& r) { return B(r.RightUp(8, 8, 8, nullptr)); }, "false", nullptr},
        {"LeftDoubleClick", [&](const CInstRef& r) { return B(r.LeftDoubleClick(8, 8, 8, nullptr)); },
            "false", nullptr},
        {"RightDoubleClick", [&](const CInstRef& r) { return B(r.RightDoubleClick(8, 8, 8, nullptr)); },
            "false", nullptr},
        {"GetInputCount", [&](const CInstRef& r) { return N(r.GetInputCount()); }, "0", nullptr},
        {"GetOutputCount", [&](const CInstRef& r) { return N(r.GetOutputCount()); }, "0", nullptr},
        {"GetConnectorCount", [&](const CInstRef& r) { return N(r.GetConnectorCount()); }, "0", nullptr},
        {"IsInputNumber", [&](const CInstRef& r) { return B(r.IsInputNumber(0)); }, "false", nullptr},
        {"IsOutputNumber", [&](const CInstRef& r) { return B(r.IsOutputNumber(0)); }, "false", nullptr},
        {"FindConnectorAt", [&](const CInstRef& r) { return N(r.FindConnectorAt(0, 8, 8)); }, "-1", nullptr},
        {"GetConnectorRect", [&](const CInstRef& r) { return Text(r.GetConnectorRect(0, 8)); }, "0 0 0 0",
            nullptr},
        {"GetConnectorCentre", [&](const CInstRef& r) { return Text(r.GetConnectorCentre(0, 8)); }, "0 0",
            nullptr},
        {"GetLastLinkSourceRect", [&](const CInstRef& r) { return Text(r.GetLastLinkSourceRect(0, 8)); },
            "0 0 0 0", nullptr},
        {"GetConnectorType", [&](const CInstRef& r) { return N(r.GetConnectorType(0)); }, "0", nullptr},
        {"GetInputType", [&](const CInstRef& r) { return N(r.GetInputType(0)); }, "0", nullptr},
        {"GetOutputType", [&](const CInstRef& r) { return N(r.GetOutputType(0)); }, "0", nullptr},
        {"SetConnectorType", Void([&](const CInstRef& r) { r.SetConnectorType(0, Int); }), "", nullptr},
        {"IsConnectorAdaptive", [&](const CInstRef& r) { return B(r.IsConnectorAdaptive(0)); }, "false",
            nullptr},
        {"IsConnectorAdapting", [&](const CInstRef& r) { return B(r.IsConnectorAdapting(0)); }, "false",
            nullptr},
        {"HasSeveralAdaptiveConnectors",
            [&](const CInstRef& r) { return B(r.HasSeveralAdaptiveConnectors()); }, "false", nullptr},
        {"IsInputLinked", [&](const CInstRef& r) { return B(r.IsInputLinked(0)); }, "false", nullptr},
        {"IsConnectorLinked", [&](const CInstRef& r) { return B(r.IsConnectorLinked(0)); }, "false", nullptr},
        {"GetOutputLinkColour", [&](const CInstRef& r) { return N(r.GetOutputLinkColour(0)); }, "2147483648",
            nullptr},
        {"CreateLink", [&](const CInstRef& r) { return L(r.CreateLink(1, CInstRef(other), 0, true)); },
            "null", nullptr},
        {"CreateLink (to)", [&](const CInstRef& r) { return L(CInstRef(other).CreateLink(1, r, 0, true)); },
            "null", nullptr},
        {"MoveLastInputLink",
            [&](const CInstRef& r) { return B(r.MoveLastInputLink(0, CInstRef(other), 0)); }, "false",
            nullptr},
        {"MoveLastInputLink (to)",
            [&](const CInstRef& r) { return B(CInstRef(other).MoveLastInputLink(0, r, 0)); }, "false",
            nullptr},
        {"MoveInputLinkOrder", [&](const CInstRef& r) { return B(r.MoveInputLinkOrder(0, -1, 0)); }, "false",
            nullptr},
        {"GetLastInputLink", [&](const CInstRef& r) { return L(r.GetLastInputLink(0)); }, "null", nullptr},
        {"DisableLastInputLink", [&](const CInstRef& r) { return L(r.DisableLastInputLink(0)); }, "null",
            nullptr},
        {"FindInputLinkFrom",
            [&](const CInstRef& r) { return N(r.FindInputLinkFrom(0, CInstRef(other), 1)); }, "-1", nullptr},
        {"FindInputLinkFrom (source)",
            [&](const CInstRef& r) { return N(CInstRef(other).FindInputLinkFrom(0, r, 1)); }, "-1", nullptr},
        {"FindInputLinkObjectFrom",
            [&](const CInstRef& r) { return L(r.FindInputLinkObjectFrom(0, CInstRef(other), 1)); }, "null",
            nullptr},
        {"DisableInputLinkFrom",
            [&](const CInstRef& r) { return L(r.DisableInputLinkFrom(0, CInstRef(other), 1)); }, "null",
            nullptr},
        {"DisableInputLinkFrom (source)",
            [&](const CInstRef& r) { return L(CInstRef(other).DisableInputLinkFrom(0, r, 1)); }, "null",
            nullptr},
        // Structure
        {"RemoveFromModule", Void([&](const CInstRef& r) { r.RemoveFromModule(); }), "", nullptr},
        {"ReinsertIntoModule", Void([&](const CInstRef& r) { r.ReinsertIntoModule(); }), "", ""},
        {"ArrangeParentConnectors", Void([&](const CInstRef& r) { r.ArrangeParentConnectors(); }), "",
            nullptr},
        {"Delete", Void([&](const CInstRef& r) { r.Delete(); }), "", nullptr},
        {"DuplicateInto", [&](const CInstRef& r) { return B(r.DuplicateInto(CInstRef(module)).IsEmpty()); },
            "true", nullptr},
        {"DuplicateInto (into)",
            [&](const CInstRef& r) { return B(CInstRef(other).DuplicateInto(r).IsEmpty()); }, "true", "true"},
        {"ShowInside", [&](const CInstRef& r) { return B(r.ShowInside(nullptr, 8, 0, 0)); }, "false",
            "false"},
        {"FindSharedAncestor", [&](const CInstRef& r) { return B(r.FindSharedAncestor().IsEmpty()); }, "true",
            "true"},
        {"MapToCopy",
            [&](const CInstRef& r) {
                // The three MapToCopy rows make each of the three references empty in turn while
                // the other two are filled.
                return B(r.MapToCopy(CInstRef(Root()), CInstRef(module), 3).IsEmpty());
            },
            "true", nullptr},
        {"MapToCopy (from)",
            [&](const CInstRef& r) { return B(CInstRef(other).MapToCopy(r, CInstRef(module), 3).IsEmpty()); },
            "true", nullptr},
        {"MapToCopy (to)",
            [&](const CInstRef& r) { return B(CInstRef(other).MapToCopy(CInstRef(Root()), r, 3).IsEmpty()); },
            "true", nullptr},
        {"PolySectionConflict",
            [&](const CInstRef& r) { return B(CInstRef::PolySectionConflict(r, 1, CInstRef(other), 0)); },
            "false", nullptr},
        {"PolySectionConflict (end)",
            [&](const CInstRef& r) { return B(CInstRef::PolySectionConflict(CInstRef(other), 1, r, 0)); },
            "false", nullptr},
        {"DrawAt", Void([&](const CInstRef& r) { r.DrawAt(&canvas, 8, 1, 1); }), "", nullptr},
        {"RelinkWireless", Void([&](const CInstRef& r) { r.RelinkWireless(); }), "", ""},
        {"RelinkWirelessOutputs", Void([&](const CInstRef& r) { r.RelinkWirelessOutputs(); }), "", ""},
        {"CountRelinks", [&](const CInstRef& r) { return N(r.CountRelinks()); }, "0", "0"},
        {"RetriggerWirelessInput", Void([&](const CInstRef& r) { r.RetriggerWirelessInput(); }), "", ""},
        {"RetriggerWirelessOutput", Void([&](const CInstRef& r) { r.RetriggerWirelessOutput(); }), "", ""},
        // Module queries
        {"GetZoom", [&](const CInstRef& r) { return N(long(r.GetZoom())); }, "0", "0"},
        {"SetZoom", Void([&](const CInstRef& r) { r.SetZoom(20); }), "", ""},
        {"GetViewOrigin", [&](const CInstRef& r) { return Text(r.GetViewOrigin()); }, "0 0", "0 0"},
        {"SetViewOrigin", Void([&](const CInstRef& r) { r.SetViewOrigin(5, 5); }), "", ""},
        {"IsBorderedModule", [&](const CInstRef& r) { return B(r.IsBorderedModule()); }, "false", "false"},
        {"GetPanelFlag", [&](const CInstRef& r) { return B(r.GetPanelFlag(0)); }, "false", "false"},
        {"HasPanel", [&](const CInstRef& r) { return B(r.HasPanel()); }, "false", "false"},
        {"IsPanelLive", [&](const CInstRef& r) { return B(r.IsPanelLive()); }, "false", "true"},
        {"TogglePanelEdit", Void([&](const CInstRef& r) { r.TogglePanelEdit(); }), "", ""},
        {"IsShownInParent", [&](const CInstRef& r) { return B(r.IsShownInParent()); }, "false", "false"},
        {"ToggleShowInParent", Void([&](const CInstRef& r) { r.ToggleShowInParent(); }), "", ""},
        {"HasPropertiesGui", [&](const CInstRef& r) { return B(r.HasPropertiesGui()); }, "false", "false"},
        {"HasFrontPanelGui", [&](const CInstRef& r) { return B(r.HasFrontPanelGui()); }, "false", "false"},
        {"IsShowingPropertiesGui", [&](const CInstRef& r) { return B(r.IsShowingPropertiesGui()); }, "false",
            "false"},
        {"LacksFrontPanel", [&](const CInstRef& r) { return B(r.LacksFrontPanel()); }, "false", "false"},
        {"TogglePanelView", Void([&](const CInstRef& r) { r.TogglePanelView(); }), "", ""},
        {"ShowFrontPanelView", Void([&](const CInstRef& r) { r.ShowFrontPanelView(); }), "", ""},
        {"CanToggleFrontPanelGraph", [&](const CInstRef& r) { return B(r.CanToggleFrontPanelGraph()); },
            "false", "false"},
        {"ToggleFrontPanelGraph", Void([&](const CInstRef& r) { r.ToggleFrontPanelGraph(); }), "", ""},
        {"CanTogglePropertiesGraph", [&](const CInstRef& r) { return B(r.CanTogglePropertiesGraph()); },
            "false", "false"},
        {"TogglePropertiesGraph", Void([&](const CInstRef& r) { r.TogglePropertiesGraph(); }), "", ""},
        {"GetFrontPanelGraphGui", [&](const CInstRef& r) { return B(r.GetFrontPanelGraphGui().IsEmpty()); },
            "true", "true"},
        {"GetFrontPanelGraphWirelessIn",
            [&](const CInstRef& r) { return B(r.GetFrontPanelGraphWirelessIn().IsEmpty()); }, "true", "true"},
        {"GetFrontPanelGraphWirelessOut",
            [&](const CInstRef& r) { return B(r.GetFrontPanelGraphWirelessOut().IsEmpty()); }, "true",
            "true"},
        {"GetPropertiesGraphGui", [&](const CInstRef& r) { return B(r.GetPropertiesGraphGui().IsEmpty()); },
            "true", "true"},
        {"GetPropertiesGraphWirelessOut",
            [&](const CInstRef& r) { return B(r.GetPropertiesGraphWirelessOut().IsEmpty()); }, "true",
            "true"},
        {"SetModuleFlag", Void([&](const CInstRef& r) { r.SetModuleFlag(true); }), "", ""},
        {"GetModuleFlag", [&](const CInstRef& r) { return B(r.GetModuleFlag()); }, "false", "false"},
        {"IsAudioMidiOnly", [&](const CInstRef& r) { return B(r.IsAudioMidiOnly()); }, "false", "false"},
        {"HasModuleWirelessOutput", [&](const CInstRef& r) { return B(r.HasModuleWirelessOutput()); },
            "false", "false"},
        {"HasSameSharedId", [&](const CInstRef& r) { return B(r.HasSameSharedId(CInstRef(module))); },
            "false", "false"},
        {"HasSameSharedId (of)", [&](const CInstRef& r) { return B(CInstRef(module).HasSameSharedId(r)); },
            "false", "false"},
        {"CountSharedCopies", [&](const CInstRef& r) { return N(r.CountSharedCopies()); }, "0", "0"},
        {"CountContents",
            [&](const CInstRef& r) {
                // Both counts are joined into one text, so "0 0" means no components and no links.
                const CInstRef::ContentCounts counts = r.CountContents();
                return N(counts.components) + " " + N(counts.links);
            },
            "0 0", "0 0"},
        {"ExportVstPlugin", Void([&](const CInstRef& r) { r.ExportVstPlugin(); }), "", ""},
        {"ExportExe", Void([&](const CInstRef& r) { r.ExportExe(); }), "", ""},
        // Texts
        {"GetCaption", [&](const CInstRef& r) { return r.GetCaption().std(); }, "", nullptr},
        {"GetHelpText", [&](const CInstRef& r) { return r.GetHelpText().std(); }, "", nullptr},
        {"GetConnectorName", [&](const CInstRef& r) { return r.GetConnectorName(0).std(); }, "", nullptr},
        {"GetLabelText", [&](const CInstRef& r) { return r.GetLabelText().std(); }, "", nullptr},
        {"SetLabelText", Void([&](const CInstRef& r) { r.SetLabelText("x"); }), "", nullptr},
        {"GetTooltipText", [&](const CInstRef& r) { return r.GetTooltipText().std(); }, "", nullptr},
        {"GetLabelRect", [&](const CInstRef& r) { return Text(r.GetLabelRect(8)); }, "0 0 0 0", nullptr},
        {"HitLabel", [&](const CInstRef& r) { return B(r.HitLabel(16, 12, 8)); }, "false", nullptr},
    };
    // The saved bytes of the whole tree serve as a snapshot; comparing them later catches a change
    // anywhere in it without naming each field.
    const std::vector<BYTE> root = Saved(*Root());
    const CInstRef empty;
    // Runs every row, also those that delete, move or disconnect, since on an empty reference none
    // of them may touch a component.
    for (const Row& row : rows)
        EXPECT_EQ(row.call(empty), row.empty) << row.member << " on an empty reference";
    EXPECT_EQ(Saved(*Root()), root);
    EXPECT_TRUE(m_log.empty());

    // The second pass uses a real component but only the module queries. Members such as Delete
    // and RemoveFromModule have a null answer for it and must keep it, because they would really
    // take away the component that later rows still use.
    const CInstRef plain(other);
    for (const Row& row : rows) {
        if (row.onOther) {
            EXPECT_EQ(row.call(plain), row.onOther) << row.member << " on a component that is not a module";
        }
    }
    // The snapshot is compared again after the second pass, so a setter that wrongly acts on a
    // plain component is found here and not blamed on the empty reference.
    EXPECT_EQ(Saved(*Root()), root);
    EXPECT_TRUE(m_log.empty());
    // The whole canvas is searched, and the fatal assertion stops at the first drawn pixel to
    // avoid thousands of messages.
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y)
            ASSERT_EQ(pf_test::PixelAt(image, x, y), 0u) << "nothing drawn";
    // The input still holds exactly the one link made at the start: none was added, replaced or
    // removed by the link rows.
    EXPECT_EQ(other->GetInput(0)->GetLinks(), std::vector<CLink*>{link});
    // Takes a link instead of a reference, so it has no row in the table; a null link must answer
    // false.
    EXPECT_FALSE(CInstRef::EnableLink(nullptr));
}

} // namespace
