// The mouse components on a front panel in the program's schematic window,
// driven through the window's own event path off-screen: where Mouse Area
// and Mouse Over place their edges, which of two overlapping areas takes a
// press, what reaches Mouse Move, the Move Blocker and Mouse Capture, how
// Mouse Drag captures, hides and puts back the cursor, and how a drag ends
// when what it holds goes away.
#include "components/gui/input/Mouse.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "components/gui/MouseTestSupport.h"
#include "core/graph/InConnector.h"
#include "core/graph/Link.h"
#include "core/module/ComponentFactory.h"
#include "core/module/Schematic.h"
#include "platform/window/display/TestDriver.h"

namespace gui_test {
namespace {

constexpr short kMouseOverId = 225;
constexpr short kMoveBlockerId = 442;
constexpr short kMouseCaptureId = 426;
constexpr short kMouseMoveId = 222;
constexpr short kLDownId = 89;
constexpr short kLUpId = 213;
constexpr short kMouseDragId = 55;
constexpr short kMouseDragAId = 102;

// A view-chain node that counts the redraw requests coming up through it.
class RedrawCounter : public CInstGuiBase {
public:
    using CInstGuiBase::CInstGuiBase;
    void R2L_Invalidate(int stamp, short index) override
    {
        ++m_redraws;
        CInstGuiBase::R2L_Invalidate(stamp, index);
    }
    int m_redraws = 0;
};

class MouseTest : public PanelInput {
protected:
    // The link into an input (its first).
    static CLink* LinkInto(CInstBase* inst, int input) { return inst->GetInput(input)->GetLinks().at(0); }
    // A link taken out of both connectors and its module, then deleted.
    void Unlink(CLink* link)
    {
        link->Disable(true);
        Top()->GetContent()->RemoveLink(link);
        delete link;
    }
    // A Mouse Drag behind an area over the whole view, its cursor mode fed
    // from m_mode.
    CInstMouseDrag* AddDrag(CInstBase* area, int mode)
    {
        auto* drag = AddGui<CInstMouseDrag>(kMouseDragId, area);
        m_mode = Feed(drag, 1, pf::conn::Int, float(mode));
        return drag;
    }
    bool Busy() { return Window()->IsBusy(); }

    ValueSource* m_mode = nullptr;
};

// ---------------------------------------------------------------------------
// Mouse Area and Mouse Over

// A press exactly on the right and bottom edges is inside a Mouse Area (it
// reaches the LDown behind it there); for Mouse Over the same point is
// outside, and its top-left corner inside.
TEST_F(MouseTest, TheRightAndBottomEdgesAreInsideAnAreaAndOutsideMouseOver)
{
    CInstMouseArea* area = AddArea(Gdiplus::RectF(2, 1, 4, 3));
    auto* down = AddGui<CInstMouseLDown>(kLDownId, area);
    TriggerProbe* pressed = Probe(down, {2});
    Click(6, 4);
    ASSERT_EQ(Pins(*pressed), (std::vector<short>{2}));
    EXPECT_EQ(down->R2L_GetFloat(0, 0), 6.0f);
    EXPECT_EQ(down->R2L_GetFloat(0, 1), 4.0f);
    Click(6.25f, 4);
    EXPECT_EQ(pressed->m_triggers.size(), 1u) << "just beyond the right edge";

    // The cursor: 0 inside the area, no opinion outside, and what the chain
    // behind the area answers first.
    EXPECT_EQ(Gui()->GetMouseCursor(6, 4), 0);
    EXPECT_EQ(Gui()->GetMouseCursor(6.25f, 4), -1);
    auto* behind = AddProbe<PaintProbe>(area);
    behind->m_cursor = 1;
    EXPECT_EQ(Gui()->GetMouseCursor(12, 7), 1);

    EnableMoves();
    auto* over = AddGui<CInstMouseOver>(kMouseOverId);
    ValueSource* overArea = AddSource(pf::conn::Area);
    overArea->m_area = Gdiplus::RectF(2, 1, 4, 3);
    Link(overArea, 0, over, 1);
    TriggerProbe* changes = Probe(over, {0});
    const struct {
        float x, y;
        bool over;
    } moves[] = {{2, 1, true}, {5.875f, 3.875f, true}, {6, 3, false}, {3, 4, false}, {3, 3, true}};
    for (const auto& move : moves) {
        Move(move.x, move.y);
        EXPECT_EQ(over->R2L_GetBoolean(0, 5), move.over) << move.x << ", " << move.y;
    }
    EXPECT_EQ(changes->m_triggers.size(), 3u) << "one trigger per change";
}

// Two overlapping areas on one View output, a Mouse LDown behind each: the
// area linked last takes the press first, its LDown sets Taken, the area
// then sets Handled, and the other area never sees the press.
TEST_F(MouseTest, OfTwoOverlappingAreasTheOneLinkedLastTakesThePress)
{
    CInstMouseArea* first = AddArea(Gdiplus::RectF(0, 0, 8, 6));
    CInstMouseArea* last = AddArea(Gdiplus::RectF(4, 2, 8, 6));
    TriggerProbe* firstDown = Probe(AddGui<CInstMouseLDown>(kLDownId, first), {2});
    TriggerProbe* lastDown = Probe(AddGui<CInstMouseLDown>(kLDownId, last), {2});
    Click(5, 3);
    EXPECT_TRUE(firstDown->m_triggers.empty());
    EXPECT_EQ(lastDown->m_triggers.size(), 1u);
    Click(2, 1);
    EXPECT_EQ(firstDown->m_triggers.size(), 1u) << "only the first area is there";

    // The record the module hands down comes back taken and handled.
    CMouseEvent press;
    press.m_x = press.m_x2 = float(kModuleX) + kView.X + 5.0f;
    press.m_y = press.m_y2 = float(kModuleY) + kView.Y + 3.0f;
    press.m_zoom = kZoom;
    Gui()->OnLButtonDown(&press);
    EXPECT_EQ(press.m_result2, 1) << "taken";
    EXPECT_EQ(press.m_handled, 1) << "handled";
    EXPECT_EQ(firstDown->m_triggers.size(), 1u);
    EXPECT_EQ(lastDown->m_triggers.size(), 2u);
}

// ---------------------------------------------------------------------------
// Moves: Mouse Move, the Move Blocker

// A Mouse Move behind an area fires for moves inside it, not outside; with
// the press captured on its path (a Mouse Capture that the press starts)
// it fires for the drag outside the area too.
TEST_F(MouseTest, MouseMoveFiresInsideItsAreaAndForACapturedDragOutside)
{
    EnableMoves();
    CInstMouseArea* area = AddArea(Gdiplus::RectF(2, 1, 6, 4));
    auto* capture = AddGui<CInstMouseCapture>(kMouseCaptureId, area);
    auto* move = AddGui<CInstMouseMove>(kMouseMoveId, capture);
    auto* down = AddGui<CInstMouseLDown>(kLDownId, capture);
    Link(down, 2, capture, 1);
    TriggerProbe* moved = Probe(move, {0, 1});

    Move(3, 2);
    ASSERT_FALSE(moved->m_triggers.empty());
    EXPECT_EQ(Pins(*moved).front(), 0);
    EXPECT_EQ(move->R2L_GetFloat(0, 0), 3.0f);
    EXPECT_EQ(move->R2L_GetInt(0, 1), 2);
    moved->m_triggers.clear();
    Move(12, 7);
    EXPECT_TRUE(moved->m_triggers.empty()) << "outside the area, no press";

    Press(4, 3);
    Move(12.5f, 7);
    EXPECT_FALSE(moved->m_triggers.empty());
    EXPECT_EQ(move->R2L_GetFloat(0, 0), 12.5f);
    EXPECT_EQ(move->R2L_GetFloat(0, 1), 7.0f);
    EXPECT_EQ(move->R2L_GetInt(0, 0), 12);
    Release(12.5f, 7);
}

// Behind a Move Blocker no move of no press arrives; the press, the drag
// moves of its capture and the captured release do.
TEST_F(MouseTest, TheMoveBlockerStopsOnlyMovesOfNoPress)
{
    EnableMoves();
    auto* blocker = AddGui<CInstMouseMoveBlocker>(kMoveBlockerId);
    CInstMouseArea* area = AddArea(Gdiplus::RectF(2, 1, 6, 4), blocker);
    auto* probe = AddProbe<MouseProbe>(area);
    probe->m_capturesPress = true;
    probe->m_holdsEngine = true;
    Move(3, 2);
    Move(4, 2);
    EXPECT_TRUE(probe->m_mice.empty());
    Press(4, 2);
    Move(12, 7);
    Release(12, 7);
    EXPECT_EQ(probe->Kinds(), (std::vector<int>{0, 4, 2}));
}

// ---------------------------------------------------------------------------
// Releases and Mouse Capture

// The release that ends a drag captured by a Mouse Drag (kind 2) does not
// reach a Mouse LUp beside it; behind a Mouse Capture that the press
// started, it arrives as a plain release (kind 1) wherever it happens.
TEST_F(MouseTest, MouseLUpSeesTheCapturedReleaseOnlyBehindAnActiveCapture)
{
    CInstMouseArea* dragArea = AddArea(Gdiplus::RectF(0, 0, 4, 4));
    AddDrag(dragArea, 0);
    TriggerProbe* plainUp = Probe(AddGui<CInstMouseLUp>(kLUpId, dragArea), {2});
    Press(2, 2);
    Move(12, 7);
    Release(12, 7);
    EXPECT_TRUE(plainUp->m_triggers.empty());

    CInstMouseArea* captureArea = AddArea(Gdiplus::RectF(8, 0, 4, 4));
    auto* capture = AddGui<CInstMouseCapture>(kMouseCaptureId, captureArea);
    auto* up = AddGui<CInstMouseLUp>(kLUpId, capture);
    auto* down = AddGui<CInstMouseLDown>(kLDownId, capture);
    Link(down, 2, capture, 1);
    TriggerProbe* capturedUp = Probe(up, {2});
    Press(10, 2);
    Move(14, 7);
    Release(14, 7);
    EXPECT_EQ(capturedUp->m_triggers.size(), 1u);
    EXPECT_EQ(up->R2L_GetFloat(0, 0), 14.0f);
    EXPECT_EQ(up->R2L_GetFloat(0, 1), 7.0f);
}

// A start trigger captures the links up to the Module GUI, the window's
// mouse (the layer's own capture, no grab of the pointer) and the engine's
// captured component; its stamp again does nothing, a new stamp captures
// again; stop undoes all of it.
TEST_F(MouseTest, MouseCaptureStartsOncePerStampAndStopsAgain)
{
    CInstMouseArea* area = AddArea(Gdiplus::RectF(0, 0, 4, 4));
    auto* capture = AddGui<CInstMouseCapture>(kMouseCaptureId, area);
    ValueSource* start = Feed(capture, 1, pf::conn::Trigger);
    ValueSource* stop = Feed(capture, 2, pf::conn::Trigger);
    CLink* up = LinkInto(capture, 0);
    CLink* top = LinkInto(area, 0);

    start->Fire(7001);
    EXPECT_EQ(BuilderEngine()->m_pMouseCaptureInst, capture);
    EXPECT_TRUE(up->HasCapture());
    EXPECT_TRUE(top->HasCapture());
    EXPECT_EQ(CWnd::GetCapture(), Window());
    EXPECT_FALSE(pf::ui::test::HoldsPointerGrab());

    BuilderEngine()->m_pMouseCaptureInst = nullptr;
    up->ReleaseMouse(1);
    start->Fire(7001);
    EXPECT_EQ(BuilderEngine()->m_pMouseCaptureInst, nullptr) << "the same stamp";
    EXPECT_FALSE(up->HasCapture());
    start->Fire(7002);
    EXPECT_EQ(BuilderEngine()->m_pMouseCaptureInst, capture) << "a new stamp while capturing";
    EXPECT_TRUE(up->HasCapture());

    stop->Fire(7003);
    EXPECT_EQ(BuilderEngine()->m_pMouseCaptureInst, nullptr);
    EXPECT_FALSE(up->HasCapture());
    EXPECT_FALSE(top->HasCapture());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

// A drag behind an idle Mouse Capture gets its moves and its release: the
// capture of the Mouse Drag passes up through it to the Module GUI.
TEST_F(MouseTest, ADragBehindAnIdleMouseCaptureFollowsThePointer)
{
    CInstMouseArea* area = AddArea(Gdiplus::RectF(0, 0, 4, 4));
    auto* capture = AddGui<CInstMouseCapture>(kMouseCaptureId, area);
    CInstMouseDrag* drag = AddDrag(capture, 0);
    Press(2, 2);
    EXPECT_TRUE(LinkInto(area, 0)->HasCapture());
    Move(10, 6);
    EXPECT_EQ(drag->R2L_GetFloat(0, 0), 10.0f);
    Release(10, 6);
    EXPECT_FALSE(drag->IsDragging());
    EXPECT_FALSE(LinkInto(area, 0)->HasCapture());
}

// ---------------------------------------------------------------------------
// Mouse Drag

// Cursor mode 1 hides the cursor at the press and puts it back where the
// press was after the release; mode 2 shows it where the release was; mode
// 0 never hides it. The drag's outputs fire in their order.
TEST_F(MouseTest, MouseDragHidesTheCursorAndPutsItBackAsItsModeSays)
{
    CInstMouseArea* area = AddArea(Gdiplus::RectF(0, 0, 16, 8));
    CInstMouseDrag* drag = AddDrag(area, 1);
    TriggerProbe* outputs = Probe(drag, {0, 1, 2, 3});

    Press(3, 2);
    EXPECT_TRUE(drag->IsDragging());
    EXPECT_TRUE(drag->R2L_GetBoolean(0, 2));
    EXPECT_EQ(drag->GetSavedCursorPoint(), ScreenPoint(3, 2));
    EXPECT_EQ(CursorCount(), -1);
    EXPECT_EQ(pf::ui::CurrentCursorName(), "none");
    EXPECT_TRUE(Busy());
    EXPECT_EQ(Pins(*outputs), (std::vector<short>{0, 1, 2, 3}));
    outputs->m_triggers.clear();
    Move(9, 5);
    EXPECT_EQ(Pins(*outputs), (std::vector<short>{0, 1, 3}));
    EXPECT_EQ(drag->R2L_GetFloat(0, 0), 9.0f);
    EXPECT_EQ(drag->R2L_GetInt(0, 1), 5);
    outputs->m_triggers.clear();
    Release(12, 6);
    EXPECT_EQ(Pins(*outputs), (std::vector<short>{2, 3}));
    EXPECT_FALSE(drag->IsDragging());
    EXPECT_FALSE(Busy());
    EXPECT_EQ(CursorCount(), 0);
    EXPECT_EQ(CursorPoint(), ScreenPoint(3, 2));

    m_mode->m_float = 2;
    Press(3, 2);
    EXPECT_EQ(CursorCount(), -1);
    Move(12, 6);
    Release(12, 6);
    EXPECT_EQ(CursorCount(), 0);
    EXPECT_EQ(CursorPoint(), ScreenPoint(12, 6));

    m_mode->m_float = 0;
    Press(3, 2);
    EXPECT_EQ(CursorCount(), 0);
    Release(12, 6);
    EXPECT_EQ(CursorPoint(), ScreenPoint(12, 6));
}

// While one Mouse Drag drags, a press on another starts no second drag;
// the first ends with the press, and the cursor shows again.
TEST_F(MouseTest, APressDuringADragStartsNoSecondDrag)
{
    CInstMouseDrag* first = AddDrag(AddArea(Gdiplus::RectF(0, 0, 4, 4)), 1);
    CInstMouseDrag* second = AddDrag(AddArea(Gdiplus::RectF(8, 0, 4, 4)), 1);
    TriggerProbe* secondOutputs = Probe(second, {0, 1, 2, 3});
    Press(2, 2);
    m_driver->Press(ScreenPoint(10, 2));
    EXPECT_FALSE(second->IsDragging());
    EXPECT_TRUE(secondOutputs->m_triggers.empty());
    EXPECT_EQ(BuilderEngine()->m_pMouseCaptureInst, first);
    Release(10, 2);
    EXPECT_FALSE(first->IsDragging());
    EXPECT_EQ(BuilderEngine()->m_pMouseCaptureInst, nullptr);
    EXPECT_EQ(CursorCount(), 0);
}

// ---------------------------------------------------------------------------
// Drags that end without their release

// The component dragging deleted mid-drag: the engine forgets it, the
// window is no longer busy and the cursor shows; the pointer goes on.
TEST_F(MouseTest, TheComponentDraggingDeletedMidDragEndsTheDrag)
{
    CInstMouseArea* area = AddArea(Gdiplus::RectF(0, 0, 16, 8));
    CInstMouseDrag* drag = AddDrag(area, 1);
    Press(3, 2);
    ASSERT_TRUE(Busy());
    ASSERT_EQ(CursorCount(), -1);
    Delete(drag);
    EXPECT_FALSE(Busy());
    EXPECT_EQ(CursorCount(), 0);
    EXPECT_TRUE(BuilderEngine()->GetDragHolders().empty());
    Move(9, 5);
    Release(9, 5);
    EXPECT_EQ(CursorCount(), 0);
}

// The Module GUI that routed the press deleted mid-drag: the drag ends
// through the destruction hook, with the cursor shown and no owner kept.
TEST_F(MouseTest, TheDragsOwnerDeletedMidDragEndsTheDrag)
{
    CInstMouseArea* area = AddArea(Gdiplus::RectF(0, 0, 16, 8));
    CInstMouseDrag* drag = AddDrag(area, 2);
    Press(3, 2);
    ASSERT_EQ(drag->GetDragOwner(), Gui());
    Delete(Gui());
    EXPECT_FALSE(drag->IsDragging());
    EXPECT_EQ(drag->GetDragOwner(), nullptr);
    EXPECT_FALSE(Busy());
    EXPECT_EQ(CursorCount(), 0);
    EXPECT_TRUE(BuilderEngine()->GetDragHolders().empty());
    Move(9, 5);
    Release(9, 5);
}

// The link to the Mouse Drag deleted mid-drag: the release never reaches
// it, and the window's end of the press ends the drag; a new link drags
// again.
TEST_F(MouseTest, ADragWhoseReleaseNeverArrivesEndsWithThePress)
{
    CInstMouseArea* area = AddArea(Gdiplus::RectF(0, 0, 16, 8));
    CInstMouseDrag* drag = AddDrag(area, 1);
    Press(3, 2);
    Unlink(LinkInto(drag, 0));
    Release(9, 5);
    EXPECT_FALSE(drag->IsDragging());
    EXPECT_FALSE(Busy());
    EXPECT_EQ(CursorCount(), 0);
    Link(area, 0, drag, 0);
    Press(3, 2);
    EXPECT_TRUE(drag->IsDragging());
    Release(3, 2);
    EXPECT_FALSE(drag->IsDragging());
}

// The module taken down mid-drag, and an engine destroyed mid-drag: the
// cursor a drag hid shows again and nothing keeps a pointer to what went.
TEST_F(MouseTest, ADragEndsWithItsModuleAndWithItsEngine)
{
    AddDrag(AddArea(Gdiplus::RectF(0, 0, 16, 8)), 1);
    Press(3, 2);
    ASSERT_EQ(CursorCount(), -1);
    Root()->GetContent()->DetachInst(Top());
    delete Top();
    EXPECT_EQ(CursorCount(), 0);
    EXPECT_FALSE(Busy());
    EXPECT_EQ(Window()->GetMouseHolder(), nullptr);
    Move(9, 5);
    Release(9, 5);

    auto engine = std::make_unique<CSynth>();
    auto* module = new CInstCustom(engine.get(), engine->GetRootInstCustom(), ::GetSymbol(1), 4, 4);
    engine->GetRootInstCustom()->AddContentInst(module);
    auto* gui = dynamic_cast<CInstModuleGui*>(CreateInst(engine.get(), module, 16, 2, 2));
    ASSERT_NE(gui, nullptr);
    module->AddContentInst(gui);
    CInstBase* drag = CreateInst(engine.get(), module, kMouseDragId, 2, 6);
    module->AddContentInst(drag);
    module->CreateLink(gui, drag, 0, 0);
    auto* mode = new ValueSource(engine.get(), module, OwnSymbol({}, {pf::conn::Int}), 0, 0);
    mode->m_float = 2;
    module->AddContentInst(mode);
    module->CreateLink(mode, drag, 0, 1);
    CMouseEvent press;
    press.m_x = press.m_x2 = float(module->m_gridX) + gui->GetViewRect().X + 1;
    press.m_y = press.m_y2 = float(module->m_gridY) + gui->GetViewRect().Y + 1;
    press.m_zoom = kZoom;
    gui->OnLButtonDown(&press);
    ASSERT_EQ(engine->m_pMouseCaptureInst, drag);
    ASSERT_EQ(CursorCount(), -1);
    engine.reset();
    EXPECT_EQ(CursorCount(), 0);
}

// ---------------------------------------------------------------------------
// Mouse DragA

// Mouse DragA takes the routing Module GUI at a press while nothing holds a
// drag, and then follows drag moves in panel coordinates, asking for a
// redraw at each; the release ends it, as does the owner's end.
TEST_F(MouseTest, MouseDragAFollowsDragMovesInPanelCoordinates)
{
    auto* counter
        = new RedrawCounter(BuilderEngine(), Top(), OwnSymbol({pf::conn::View}, {pf::conn::View}), 0, 0);
    Top()->AddContentInst(counter);
    Link(Gui(), 0, counter, 0);
    auto* dragA = AddGui<CInstMouseDragA>(kMouseDragAId, counter);
    TriggerProbe* outputs = Probe(dragA, {0, 1});
    const auto record = [&](int kind, float x, float y) {
        CMouseEvent event;
        event.kind = kind;
        event.m_x = x - 100.0f; // a transform on the way
        event.m_y = y - 100.0f;
        event.m_x2 = x;
        event.m_y2 = y;
        event.m_pTarget = Gui();
        dragA->L2R_MouseEvent(BuilderEngine()->NextCallId(), &event, 0);
    };
    record(4, 5, 5);
    EXPECT_TRUE(outputs->m_triggers.empty()) << "no drag yet";
    record(0, 2, 3);
    EXPECT_EQ(dragA->GetDragOwner(), Gui());
    EXPECT_EQ(CWnd::GetCapture(), Window());
    EXPECT_TRUE(outputs->m_triggers.empty());
    record(4, 6.5f, 4);
    EXPECT_EQ(Pins(*outputs), (std::vector<short>{0, 1}));
    EXPECT_EQ(dragA->R2L_GetFloat(0, 0), 6.5f);
    EXPECT_EQ(dragA->R2L_GetInt(0, 1), 4);
    EXPECT_EQ(counter->m_redraws, 1);
    record(2, 6.5f, 4);
    EXPECT_EQ(dragA->GetDragOwner(), nullptr);
    record(4, 9, 9);
    EXPECT_EQ(outputs->m_triggers.size(), 2u);

    record(0, 2, 3);
    Delete(Gui());
    EXPECT_EQ(dragA->GetDragOwner(), nullptr);
    EXPECT_TRUE(BuilderEngine()->GetDragHolders().empty());
}

} // namespace
} // namespace gui_test
