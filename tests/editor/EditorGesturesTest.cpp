// The editor's drag gestures off-screen: the program's edit mode on a new
// schematic, real engine, the driver's pointer, keys and manual clock.
// Every gesture that records ends with a check of the history and its byte
// round trip.
#include <cmath>
#include <utility>

#include "editor/EditorMouseTestSupport.h"
#include "editor/window/EditorResources.h"

namespace editor_test {
namespace {

// Drives drag gestures with a simulated pointer, keys and clock and checks what they leave in the
// schematic, the selection and the undo history. The recording tests place components, take the
// saved bytes, make the gesture and compare the names in the history; RoundTrip then undoes and
// redoes against those bytes and leaves the edit done. The bytes must be taken after the placing
// and before the press, or the comparison would cover more than the gesture. The auto-link tests
// share HoldFloatBesideAnother, which returns with the left button still down, so they end the
// drag themselves.
class EditorGestures : public EditorMouseWorld {
protected:
    // A Float dragged (left button held) until its input faces the output
    // of another at the same height, four squares apart: the first Float
    // and the one dragged.
    std::pair<CInstBase*, CInstBase*> HoldFloatBesideAnother()
    {
        // Both start in the same row, and the right one is then moved 180 pixels, 18 squares at
        // zoom 10, from column 40 to column 22.
        CInstBase* left = Place(kFloat, 4, 4);
        CInstBase* right = Place(kFloat, 40, 4);
        m_before = Bytes();
        m_from = Body(right);
        m_to = CPoint(m_from.x - 180, m_from.y);
        // The clock is manual: moving it past the double-click time keeps this press from being
        // paired with an earlier one.
        m_driver.Advance(GetDoubleClickTime() + 1);
        m_driver.Press(m_from);
        m_driver.Move(CPoint(m_from.x - 90, m_from.y));
        m_driver.Move(m_to);
        return {left, right};
    }
    // Returns a reference into the window's gesture state, not a copy, so it shows the drag as it
    // stands at the call.
    const std::vector<CLinkEnds>& Candidates() { return m_window->GetGestures().autoLinkCandidates; }

    std::vector<BYTE> m_before;
    CPoint m_from;
    CPoint m_to;
};

// The toolbox's owner: the modules handed to it.
class ModulesToolboxOwner : public CWnd {
public:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        // Other notifications come with other structures behind lParam, so nothing but the shared
        // header may be read until the code has matched.
        const auto* notice = reinterpret_cast<const CToolboxNotify*>(lParam);
        if (notice->header.code == CToolboxItemWnd::kNotifyAddModule)
            modules.push_back(notice->module.m_pInst);
        return CWnd::OnNotify(wParam, lParam, result);
    }
    std::vector<CInstBase*> modules;
};

TEST_F(EditorGestures, DraggingTheSelectionSnapsToTheGridAndRecordsOneMove)
{
    CInstBase* value = Place(kFloat, 6, 4);
    const std::vector<BYTE> before = Bytes();
    const Gdiplus::Rect start = CInstRef(value).GetGridRect();
    const CPoint from = Body(value);
    // 23 and 7 pixels are 2.3 and 0.7 squares at zoom 10. They end as 2 and 1, so the move goes to
    // the nearest square and is not cut down.
    Drag(from, CPoint(from.x + 23, from.y + 7));
    const Gdiplus::Rect end = CInstRef(value).GetGridRect();
    EXPECT_EQ(end.X - start.X, 2);
    EXPECT_EQ(end.Y - start.Y, 1);
    EXPECT_EQ(History(), std::vector<std::string>({"Move"}));
    RoundTrip(before);
}

TEST_F(EditorGestures, ADragPastTheCanvasCornersStopsAtItsEdges)
{
    CInstBase* near = Place(kFloat, 2, 2);
    const CPoint from = Body(near);
    // A pull of 15 squares up and left from a component at (2, 2): the move is shortened to the 2
    // squares there are, not refused.
    Drag(from, CPoint(from.x - 150, from.y - 150));
    EXPECT_EQ(CInstRef(near).GetGridRect().X, 0);
    EXPECT_EQ(CInstRef(near).GetGridRect().Y, 0);
    CInstBase* far = Place(kFloat, 240, 240);
    // Column 240 is pixel 2400 at zoom 10. With the view moved by 2100 it shows near 300, within
    // reach of the pointer.
    Modifier().SetViewOrigin(2100.0f, 2100.0f);
    m_driver.Pump();
    const CPoint farFrom = Body(far);
    Drag(farFrom, CPoint(farFrom.x + 300, farFrom.y + 300));
    const Gdiplus::Rect box = CInstRef(far).GetGridRect();
    // At the far side the limit is on the right and bottom edges of the box, not on its corner, so
    // the size has to be added in.
    EXPECT_EQ(box.X + box.Width, CSchematicModifier::kCanvasSize);
    EXPECT_EQ(box.Y + box.Height, CSchematicModifier::kCanvasSize);
    EXPECT_EQ(History(), std::vector<std::string>({"Move", "Move"}));
}

// Drawing links from an output, as a table: the target input and the keys
// held, and whether one link is recorded.
TEST_F(EditorGestures, ALinkDrawnFromAnOutputIsMadeWhereTheRuleAllowsIt)
{
    // Float to Poly's Poly output does not go into a Float input.
    constexpr short kFloatToPoly = 19;
    struct Case {
        const char* name;
        short sourceType;
        bool shiftCtrl;
        bool made;
    };
    const Case cases[] = {
        {"compatible input", kFloat, false, true},
        {"incompatible input", kFloatToPoly, false, false},
        {"incompatible input with Shift+Ctrl", kFloatToPoly, true, true},
    };
    // Each case gets its own strip of the canvas, 14 squares further down, because the components
    // of earlier cases stay in place.
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_window->GetUndoHistory().Clear();
        CInstBase* source = Place(c.sourceType, 4, 4 + row);
        CInstBase* target = Place(kFloat, 30, 8 + row);
        row += 14;
        // Connectors are numbered with the inputs first, so the input count is the index of the
        // first output.
        const int out = CInstRef(source).GetInputCount();
        const std::vector<BYTE> before = Bytes();
        // Held before the press and let go after the release, so the keys are down both when the
        // link starts and when it lands.
        if (c.shiftCtrl) {
            HoldKey(VK_SHIFT);
            HoldKey(VK_CONTROL);
        }
        Drag(Connector(source, out), Connector(target, 0));
        if (c.shiftCtrl) {
            LetGo(VK_CONTROL);
            LetGo(VK_SHIFT);
        }
        EXPECT_EQ(CInstRef(target).IsInputLinked(0), c.made);
        if (c.made) {
            EXPECT_EQ(History(), std::vector<std::string>({"AddLink"}));
            RoundTrip(before);
        } else {
            EXPECT_TRUE(History().empty());
            EXPECT_EQ(Bytes(), before);
        }
    }
}

// A linked input's end picked up and dropped: on empty space, on the same
// input, on another input.
TEST_F(EditorGestures, ALinkEndPickedUpFromAnInputIsRemovedReorderedOrMoved)
{
    struct Case {
        const char* name;
        int dropOn; // 0 empty space, 1 the same input, 2 another input
        const char* kind;
    };
    const Case cases[] = {
        {"empty space", 0, "RemoveInputLink"},
        {"the same input", 1, "ReorderLink"},
        {"another input", 2, "MoveLinkEnd"},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_window->GetUndoHistory().Clear();
        CInstBase* a = Place(kFloat, 4, 2 + row);
        CInstBase* b = Place(kFloat, 4, 8 + row);
        CInstBase* end = Place(kFloat, 30, 5 + row);
        CInstBase* other = Place(kFloat, 30, 11 + row);
        row += 16;
        // Two links into one input, so that picking up an end leaves another link there and a drop
        // on the same input has an order to change.
        ASSERT_NE(Link(a, 0, end, 0), nullptr);
        ASSERT_NE(Link(b, 0, end, 0), nullptr);
        const std::vector<BYTE> before = Bytes();
        // Schematic pixel (600, 30) is column 60, row 3 at zoom 10, to the right of the
        // components, which start at columns 4 and 30.
        const CPoint drop = c.dropOn == 0 ? Screen(Gdiplus::PointF(600.0f, 30.0f))
            : c.dropOn == 1               ? Connector(end, 0)
                                          : Connector(other, 0);
        Drag(Connector(end, 0), drop);
        const std::vector<std::string> history = History();
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history[0], std::string(c.kind)) << "or grouped";
        if (c.dropOn == 2) {
            EXPECT_TRUE(CInstRef(other).IsInputLinked(0));
        }
        RoundTrip(before);
    }
}

TEST_F(EditorGestures, APressOnALinkBendsDeletesOrStraightensIt)
{
    CInstBase* a = Place(kFloat, 4, 4);
    CInstBase* b = Place(kFloat, 40, 20);
    CLink* link = Link(a, 0, b, 0);
    ASSERT_NE(link, nullptr);
    const float zoom = Modifier().GetZoom();
    const CLinkRef ref(link);
    const Gdiplus::PointF middle = MiddleOf(link);
    ASSERT_FALSE(m_window->HitTestLink(middle).IsEmpty());
    const std::vector<BYTE> straight = Bytes();

    // The press lands on the link halfway between the components and pulls it 40 pixels right and
    // 60 up, which leaves one bend point.
    Drag(Screen(middle), Screen(Gdiplus::PointF(middle.X + 40.0f, middle.Y - 60.0f)));
    EXPECT_EQ(History(), std::vector<std::string>({"LinkPoints"}));
    EXPECT_EQ(ref.GetBendPoints(zoom).size(), 1u);
    RoundTrip(straight);

    const std::vector<BYTE> bent = Bytes();
    const std::vector<Gdiplus::PointF> curve = ref.GetPolyline(zoom);
    // The bend has carried the link away from its old middle, so a point is taken from the drawn
    // curve itself, a quarter of the way through its points.
    const Gdiplus::PointF onLink = curve[curve.size() / 4];
    ASSERT_FALSE(m_window->HitTestLink(onLink).IsEmpty());
    HoldKey(VK_SHIFT);
    Click(Screen(onLink));
    LetGo(VK_SHIFT);
    m_driver.Pump();
    EXPECT_TRUE(ref.GetBendPoints(zoom).empty());
    EXPECT_EQ(History().back(), "LinkPoints");
    RoundTrip(bent);

    const std::vector<BYTE> linked = Bytes();
    // The link is straight again and RoundTrip leaves it so, which puts it back under the old
    // middle point.
    HoldKey(VK_CONTROL);
    Click(Screen(middle));
    LetGo(VK_CONTROL);
    m_driver.Pump();
    EXPECT_FALSE(CInstRef(b).IsInputLinked(0));
    EXPECT_EQ(History().back(), "DeleteLink");
    RoundTrip(linked);
}

TEST_F(EditorGestures, TheGripResizesTheOnlySelectedComponent)
{
    CInstBase* value = Place(kFloat, 6, 6);
    const CInstRef ref(value);
    Modifier().SetSelection({ref});
    const std::vector<BYTE> before = Bytes();
    const Gdiplus::Rect start = ref.GetGridRect();
    const float zoom = Modifier().GetZoom();
    const Gdiplus::RectF box = ref.GetPixelRect(zoom);
    const Gdiplus::PointF grip(box.X + box.Width - zoom / 2.0f, box.Y + box.Height - zoom / 2.0f);
    ASSERT_TRUE(ref.HitResizeHandle(int(grip.X), int(grip.Y), zoom));
    m_driver.Press(Screen(grip));
    m_driver.Move(Screen(Gdiplus::PointF(grip.X + 15.0f, grip.Y)));
    EXPECT_TRUE(m_window->IsSizingCursor());
    // Three whole squares to the right at the same height, so the width grows by 3 and the height
    // must not change.
    m_driver.Move(Screen(Gdiplus::PointF(grip.X + 3.0f * zoom, grip.Y)));
    m_driver.Release(Screen(Gdiplus::PointF(grip.X + 3.0f * zoom, grip.Y)));
    m_driver.Pump();
    EXPECT_EQ(ref.GetGridRect().Width, start.Width + 3);
    EXPECT_EQ(ref.GetGridRect().Height, start.Height);
    EXPECT_EQ(History(), std::vector<std::string>({"Resize"}));
    RoundTrip(before);
}

TEST_F(EditorGestures, ABandSelectsWhatItEnclosesOrTouchesAndShiftAdds)
{
    CInstBase* a = Place(kFloat, 4, 4);
    CInstBase* b = Place(kFloat, 4, 10);
    CInstBase* c = Place(kFloat, 4, 16);
    CInstBase* d = Place(kFloat, 40, 4);
    // Grid point (1, 1), above and left of a, so the press hits empty space and starts a band
    // rather than a move.
    const Gdiplus::PointF corner(10.0f, 10.0f);
    const float zoom = Modifier().GetZoom();
    const Gdiplus::Rect cBox = CInstRef(c).GetGridRect();
    // Down to the middle of c: a and b enclosed, c half covered.
    const Gdiplus::PointF halfC(
        float(cBox.X + cBox.Width + 1) * zoom, (float(cBox.Y) + float(cBox.Height) / 2.0f) * zoom);
    // c is half inside: left out when the band must enclose, taken when touching is enough.
    // Without Shift the second band replaces the first selection.
    GetAppSettings().m_bDragSelectEnclose = true;
    Drag(Screen(corner), Screen(halfC));
    EXPECT_EQ(Selection(), std::vector<CInstBase*>({a, b}));
    GetAppSettings().m_bDragSelectEnclose = false;
    Drag(Screen(corner), Screen(halfC));
    EXPECT_EQ(Selection(), std::vector<CInstBase*>({a, b, c}));
    // A band over d alone replaces the selection; with Shift it adds.
    const Gdiplus::Rect dBox = CInstRef(d).GetGridRect();
    const Gdiplus::PointF aroundD0(float(dBox.X - 1) * zoom, float(dBox.Y - 1) * zoom);
    const Gdiplus::PointF aroundD1(
        float(dBox.X + dBox.Width + 1) * zoom, float(dBox.Y + dBox.Height + 1) * zoom);
    HoldKey(VK_SHIFT);
    Drag(Screen(aroundD0), Screen(aroundD1));
    LetGo(VK_SHIFT);
    EXPECT_EQ(Selection(), std::vector<CInstBase*>({a, b, c, d}));
    Drag(Screen(aroundD0), Screen(aroundD1));
    EXPECT_EQ(Selection(), std::vector<CInstBase*>({d}));
    EXPECT_TRUE(History().empty());
}

TEST_F(EditorGestures, SpaceAndDragPanWithThePointerAndTheMiddleButtonResets)
{
    Modifier().SetViewOrigin(100.0f, 100.0f);
    const CPoint from = ScreenOfClient(CPoint(300, 200));
    HoldKey(VK_SPACE);
    // The view origin goes against the pointer: 100 - 40 = 60 and 100 - 30 = 70, so the content
    // follows the hand.
    Drag(from, CPoint(from.x + 40, from.y + 30));
    LetGo(VK_SPACE);
    EXPECT_FLOAT_EQ(Modifier().GetViewOrigin().X, 60.0f);
    EXPECT_FLOAT_EQ(Modifier().GetViewOrigin().Y, 70.0f);
    Click(from, Button::Middle);
    EXPECT_FLOAT_EQ(Modifier().GetZoom(), GetAppSettings().m_defaultZoom);
    EXPECT_FLOAT_EQ(Modifier().GetViewOrigin().X, 0.0f);
    EXPECT_FLOAT_EQ(Modifier().GetViewOrigin().Y, 0.0f);
    // A "Default Zoom" out of range gives the nearest zoom there is.
    GetAppSettings().m_defaultZoom = 500.0f;
    Click(from, Button::Middle);
    EXPECT_FLOAT_EQ(Modifier().GetZoom(), CSchematicModifier::kMaxZoom);
}

TEST_F(EditorGestures, TheWheelZoomsKeepingThePointUnderTheCursor)
{
    struct Case {
        int delta;
        float zoom;
    };
    for (const Case& c : {Case{120, 11.467f}, Case{-120, 8.693f}}) {
        SCOPED_TRACE(c.delta);
        Modifier().SetZoom(10.0f);
        // Far enough from 0 that the lower limit plays no part when zooming out: the origin then
        // becomes about 50 * 8.693 - 200 = 235 and 40 * 8.693 - 100 = 248.
        Modifier().SetViewOrigin(300.0f, 300.0f);
        const CPoint client(200, 100);
        // The grid point under the cursor is (client + origin) / zoom, here (50, 40). After the
        // step it must be shown at (200, 100) again; for zoom 11.467 that needs an origin near
        // (373, 359).
        const float gridX = (200.0f + 300.0f) / 10.0f;
        const float gridY = (100.0f + 300.0f) / 10.0f;
        m_driver.Wheel(ScreenOfClient(client), c.delta);
        m_driver.Pump();
        const float zoom = Modifier().GetZoom();
        EXPECT_NEAR(zoom, c.zoom, 0.001f);
        const Gdiplus::PointF origin = Modifier().GetViewOrigin();
        EXPECT_NEAR(gridX * zoom - origin.X, 200.0f, 1.0f);
        EXPECT_NEAR(gridY * zoom - origin.Y, 100.0f, 1.0f);
        EXPECT_GE(origin.X, 0.0f);
    }
    // More steps than the range holds, so the zoom has to stop at its upper limit.
    for (int i = 0; i < 60; ++i)
        m_driver.Wheel(ScreenOfClient(CPoint(200, 100)), 120);
    EXPECT_FLOAT_EQ(Modifier().GetZoom(), CSchematicModifier::kMaxZoom);
}

TEST_F(EditorGestures, AutoLinkBlinksThenLinksAndRecordsTheLinkAfterTheMove)
{
    GetAppSettings().m_bEnableAutoLink = true;
    GetAppSettings().m_bAutoComplete = true;
    const auto [left, right] = HoldFloatBesideAnother();
    ASSERT_EQ(Candidates().size(), 1u);
    EXPECT_EQ(Candidates().front().m_start.m_pInst, left);
    EXPECT_EQ(Candidates().front().m_end.m_pInst, right);
    EXPECT_EQ(m_window->GetAutoLinkTimer(), CSchematicWnd::kAutoLinkDelayTimer);
    m_driver.Advance(UINT(GetAppSettings().m_completeDelay));
    EXPECT_EQ(m_window->GetAutoLinkTimer(), CSchematicWnd::kAutoLinkBlinkTimer);
    // The candidates blink: the render layer draws them dashed on even
    // ticks and solid on odd ones.
    for (int tick = 1; tick <= CSchematicWnd::kAutoLinkBlinks; ++tick) {
        // The clock moves by one tick at a time, and the first has an interval of its own. Through
        // the last blink the link must not exist.
        m_driver.Advance(tick == 1 ? CSchematicWnd::kAutoLinkBlinkFirstMs : CSchematicWnd::kAutoLinkBlinkMs);
        EXPECT_EQ(m_window->GetGestures().autoLinkTicks, tick);
        EXPECT_FALSE(CInstRef(right).IsInputLinked(0));
    }
    EXPECT_EQ(m_window->GetAutoLinkTimer(), CSchematicWnd::kAutoLinkCreateTimer);
    m_driver.Advance(CSchematicWnd::kAutoLinkBlinkMs);
    EXPECT_TRUE(CInstRef(right).IsInputLinked(0));
    // The link is already in the schematic but its action is held back, because the Move under way
    // has to come first in the history.
    EXPECT_EQ(m_window->GetQueuedLinkActionCount(), 1u);
    EXPECT_TRUE(History().empty()) << "recorded at the release";
    m_driver.Release(m_to);
    m_driver.Pump();
    EXPECT_EQ(History(), std::vector<std::string>({"Move", "AddLink"}));
    EXPECT_EQ(m_window->GetQueuedLinkActionCount(), 0u);
    // The 2 matches the Move and the AddLink, both of which must be undone to get back to the
    // bytes from before the drag.
    RoundTrip(m_before, 2);
}

TEST_F(EditorGestures, WithoutAutoCompleteARightPressMakesTheShownLinks)
{
    GetAppSettings().m_bEnableAutoLink = true;
    GetAppSettings().m_bAutoComplete = false;
    const auto [left, right] = HoldFloatBesideAnother();
    (void)left;
    ASSERT_EQ(Candidates().size(), 1u);
    // Five seconds pass without a timer: with auto-complete off the candidates wait for the right
    // button.
    m_driver.Advance(5000);
    EXPECT_EQ(m_window->GetAutoLinkTimer(), 0u);
    EXPECT_FALSE(CInstRef(right).IsInputLinked(0));
    // Pressed while the left button still holds the drag. The link is made at once, but the
    // history is looked at after both buttons are up.
    m_driver.Press(m_to, Button::Right);
    EXPECT_TRUE(CInstRef(right).IsInputLinked(0));
    m_driver.Release(m_to, Button::Right);
    m_driver.Release(m_to);
    m_driver.Pump();
    EXPECT_EQ(History(), std::vector<std::string>({"Move", "AddLink"}));
    RoundTrip(m_before, 2);
}

TEST_F(EditorGestures, TheFocusLostDuringTheDragRecordsWhatItMade)
{
    GetAppSettings().m_bEnableAutoLink = true;
    GetAppSettings().m_bAutoComplete = true;
    const auto [left, right] = HoldFloatBesideAnother();
    (void)left;
    // The delay plus one second covers the blinking and the creation in a single step; the asserts
    // confirm that the link is made and waiting.
    m_driver.Advance(UINT(GetAppSettings().m_completeDelay) + 1000);
    ASSERT_TRUE(CInstRef(right).IsInputLinked(0));
    ASSERT_EQ(m_window->GetQueuedLinkActionCount(), 1u);
    // Losing the focus ends the drag and records the Move with the waiting link, so the release
    // that follows finds nothing left to record.
    m_driver.Focus(nullptr);
    m_driver.Pump();
    EXPECT_EQ(m_window->GetQueuedLinkActionCount(), 0u);
    EXPECT_FALSE(m_window->GetGestures().moving);
    EXPECT_EQ(History(), std::vector<std::string>({"Move", "AddLink"}));
    m_driver.Release(m_to);
    m_driver.Pump();
    EXPECT_EQ(History(), std::vector<std::string>({"Move", "AddLink"}));
    RoundTrip(m_before, 2);
}

TEST_F(EditorGestures, AModuleDroppedOnTheToolboxGoesToItAndStaysWhereItWas)
{
    CInstBase* module = Place(kModule, 6, 6);
    CRect frame;
    m_host->Windows().EditorFrame()->GetWindowRect(&frame);
    ModulesToolboxOwner owner;
    // Placed 20 pixels below the editor's frame, so the two do not overlap and the drop point
    // belongs to the toolbox.
    ASSERT_TRUE(owner.CreateEx(
        0, nullptr, "toolbox", WS_OVERLAPPED, frame.left, frame.bottom + 20, 300, 120, nullptr, nullptr));
    owner.ShowWindow(SW_SHOW);
    CToolboxItemWnd toolbox;
    ASSERT_TRUE(toolbox.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 100), &owner, 7));
    m_window->SetToolboxWnd(&toolbox);
    CRect box;
    toolbox.GetWindowRect(&box);
    const CPoint drop = box.CenterPoint();
    ASSERT_EQ(CWnd::WindowFromPoint(drop), &toolbox);
    const std::vector<BYTE> before = Bytes();
    const CPoint from = Body(module);
    m_driver.Advance(GetDoubleClickTime() + 1);
    m_driver.Press(from);
    m_driver.Move(CPoint(from.x + 30, from.y + 30));
    m_driver.Move(drop);
    m_driver.Move(CPoint(drop.x + 2, drop.y));
    m_driver.Release(CPoint(drop.x + 2, drop.y));
    m_driver.Pump();
    EXPECT_EQ(owner.modules, std::vector<CInstBase*>({module}));
    // The pointer first travels 30 pixels over the schematic, so equal bytes show that the module
    // ends at the place it started from.
    EXPECT_EQ(Bytes(), before);
    EXPECT_TRUE(History().empty());
    // The editor window outlives these local windows, so it must let go of its pointer before the
    // toolbox is destroyed.
    m_window->SetToolboxWnd(nullptr);
    toolbox.DestroyWindow();
    owner.DestroyWindow();
}

// ----- A module's open edit panel: items (4 x 3 squares) at (1, 1) and
// (7, 1) of a panel of 30 x 16 squares, pixel points of the panel.

// Items dragged by (23, 7) pixels: the item pressed alone, snapped to whole
// squares; with Ctrl not snapped; a second item Shift-clicked first moves
// along. One edit each.
TEST_F(EditorGestures, ItemsDraggedInAnOpenPanelMoveAsOneEdit)
{
    struct Case {
        const char* name;
        bool ctrl;
        bool both;
        float dx; // grid squares
        float dy;
    };
    const Case cases[] = {
        {"snapped", false, false, 2.0f, 1.0f},
        {"with Ctrl", true, false, 2.3f, 0.7f},
        {"two selected", false, true, 2.0f, 1.0f},
    };
    // Opened once for all cases; the undo at the end of the loop brings the items back for the
    // next one.
    OpenPanel({Gdiplus::PointF(1.0f, 1.0f), Gdiplus::PointF(7.0f, 1.0f)});
    CInstBase* a = m_panelItems[0];
    CInstBase* b = m_panelItems[1];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_window->GetUndoHistory().Clear();
        const std::vector<BYTE> before = Bytes();
        const Gdiplus::RectF startA = AreaOf(a);
        const Gdiplus::RectF startB = AreaOf(b);
        // A 4 x 3 item is 40 x 30 pixels, so an offset of (20, 15) is its middle.
        Click(PanelPoint(startA.X * kZoom + 20.0f, startA.Y * kZoom + 15.0f));
        if (c.both) {
            HoldKey(VK_SHIFT);
            Click(PanelPoint(startB.X * kZoom + 20.0f, startB.Y * kZoom + 15.0f));
            LetGo(VK_SHIFT);
        }
        EXPECT_EQ(m_window->GetEditPanel().GetSelectionCount(), c.both ? 2 : 1);
        // Pressed after the selecting clicks, so Ctrl bears on the drag alone.
        if (c.ctrl)
            HoldKey(VK_CONTROL);
        // The press is on an item that is already selected, which keeps the other one selected and
        // lets both move.
        const CPoint from = PanelPoint(startA.X * kZoom + 20.0f, startA.Y * kZoom + 15.0f);
        Drag(from, CPoint(from.x + 23, from.y + 7));
        if (c.ctrl)
            LetGo(VK_CONTROL);
        EXPECT_NEAR(AreaOf(a).X - startA.X, c.dx, 1e-4f);
        EXPECT_NEAR(AreaOf(a).Y - startA.Y, c.dy, 1e-4f);
        EXPECT_NEAR(AreaOf(b).X - startB.X, c.both ? c.dx : 0.0f, 1e-4f);
        EXPECT_EQ(History(), std::vector<std::string>({"MovePanelItems"}));
        RoundTrip(before);
        EXPECT_EQ(Selection(), std::vector<CInstBase*>({m_panelModule})) << "the module stays selected";
        ASSERT_TRUE(m_window->UndoGroup());
    }
}

TEST_F(EditorGestures, TheHandleOfTheOnlySelectedPanelItemResizesIt)
{
    OpenPanel({Gdiplus::PointF(1.0f, 4.0f)});
    CInstBase* item = m_panelItems[0];
    // The item covers (10, 40) to (50, 70) in the panel, so this click is inside it.
    Click(PanelPoint(20.0f, 50.0f));
    ASSERT_EQ(m_window->GetEditPanel().GetSelectionCount(), 1);
    const std::vector<BYTE> before = Bytes();
    const Gdiplus::RectF start = CEditPanel::GetItemViewRect(item);
    // The handle on the item's bottom-right corner, (50, 70) in the panel
    // (the label is above the item).
    const CPoint grip = PanelPoint(50.0f, 70.0f);
    m_driver.Advance(GetDoubleClickTime() + 1);
    m_driver.Press(grip);
    m_driver.Move(CPoint(grip.x + 14, grip.y + 9));
    EXPECT_TRUE(m_window->IsSizingCursor());
    // 31 and 18 pixels are 3.1 and 1.8 squares, which round to 3 and 2.
    m_driver.Move(CPoint(grip.x + 31, grip.y + 18));
    m_driver.Release(CPoint(grip.x + 31, grip.y + 18));
    m_driver.Pump();
    EXPECT_EQ(CEditPanel::GetItemViewRect(item).Width, start.Width + 3.0f);
    EXPECT_EQ(CEditPanel::GetItemViewRect(item).Height, start.Height + 2.0f);
    EXPECT_EQ(History(), std::vector<std::string>({"SetViewSize"}));
    RoundTrip(before);
}

// An edge dragged moves by whole squares: the panel's rectangle (pixels at
// zoom 10) after each drag, one edit each.
TEST_F(EditorGestures, ThePanelsEdgesMoveByWholeSquares)
{
    struct Case {
        const char* name;
        Gdiplus::PointF edge; // panel pixels
        CPoint travel;
        Gdiplus::RectF rect;
        int edgeFlag;
    };
    // The panel starts as (10, 10, 300, 160). Left: 22 pixels round to 2 squares, so X becomes 30
    // and the width 280, the right edge staying put. Bottom: -58 rounds to -6 squares, so the
    // height becomes 100. Travel along the edge, such as the 5 in the first row, has no effect.
    const Case cases[] = {
        {"left", {0.0f, 80.0f}, {22, 5}, {30.0f, 10.0f, 280.0f, 160.0f}, CEditPanel::kLeftEdge},
        {"top", {150.0f, 0.0f}, {4, 31}, {10.0f, 40.0f, 300.0f, 130.0f}, CEditPanel::kTopEdge},
        {"right", {300.0f, 80.0f}, {-42, 3}, {10.0f, 10.0f, 260.0f, 160.0f}, CEditPanel::kRightEdge},
        {"bottom", {150.0f, 160.0f}, {0, -58}, {10.0f, 10.0f, 300.0f, 100.0f}, CEditPanel::kBottomEdge},
    };
    OpenPanel({Gdiplus::PointF(1.0f, 1.0f)});
    const CInstRef module(m_panelModule);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_window->GetUndoHistory().Clear();
        const std::vector<BYTE> before = Bytes();
        const CPoint from = PanelPoint(c.edge.X, c.edge.Y);
        Drag(from, CPoint(from.x + c.travel.x, from.y + c.travel.y));
        const Gdiplus::RectF rect = module.GetPanelRect(kZoom);
        EXPECT_EQ(rect.X, c.rect.X);
        EXPECT_EQ(rect.Y, c.rect.Y);
        EXPECT_EQ(rect.Width, c.rect.Width);
        EXPECT_EQ(rect.Height, c.rect.Height);
        EXPECT_EQ(History(), std::vector<std::string>({"SetPanelRect"}));
        EXPECT_FALSE(module.GetPanelFlag(c.edgeFlag)) << "the edge no longer follows the box";
        RoundTrip(before);
        // The expected rectangles are absolute, so the next case needs the first one back; the
        // undo must also restore the edge's flag.
        ASSERT_TRUE(m_window->UndoGroup());
        EXPECT_TRUE(module.GetPanelFlag(c.edgeFlag));
    }
}

// A band from empty panel space over the second item and half of the
// first; the schematic's selection stays the module.
TEST_F(EditorGestures, ABandInAnOpenPanelSelectsItsItems)
{
    OpenPanel({Gdiplus::PointF(1.0f, 1.0f), Gdiplus::PointF(7.0f, 1.0f)});
    CInstBase* a = m_panelItems[0];
    CInstBase* b = m_panelItems[1];
    const CEditPanel& panel = m_window->GetEditPanel();
    const CPoint from = PanelPoint(150.0f, 120.0f);
    // The items cover x 10 to 50 and 70 to 110, both y 10 to 40. A band from (150, 120) to (30, 5)
    // encloses the second and covers the right half of the first.
    const CPoint halfA = PanelPoint(30.0f, 5.0f);
    GetAppSettings().m_bDragSelectEnclose = true;
    Drag(from, halfA);
    EXPECT_EQ(panel.GetSelection(), std::vector<CInstBase*>({b}));
    GetAppSettings().m_bDragSelectEnclose = false;
    Drag(from, halfA);
    EXPECT_EQ(panel.GetSelection(), std::vector<CInstBase*>({a, b}));
    // Over the first alone: replaced; with Shift toggled out.
    const CPoint overA = PanelPoint(20.0f, 20.0f);
    Drag(PanelPoint(5.0f, 5.0f), overA);
    EXPECT_EQ(panel.GetSelection(), std::vector<CInstBase*>({a}));
    HoldKey(VK_SHIFT);
    // With Shift the band reaches from x 150 to 100 and touches the right end of b, which joins a
    // in the selection.
    Drag(from, PanelPoint(100.0f, 20.0f));
    LetGo(VK_SHIFT);
    EXPECT_EQ(panel.GetSelection(), std::vector<CInstBase*>({a, b}));
    EXPECT_FALSE(m_window->GetGestures().editPanelBand);
    EXPECT_EQ(Selection(), std::vector<CInstBase*>({m_panelModule}));
    EXPECT_TRUE(History().empty());
}

// A press on the selection's label switches its measure between pixels and
// grid squares; nothing is recorded and nothing moves.
TEST_F(EditorGestures, APressOnThePanelLabelTogglesItsMeasure)
{
    OpenPanel({Gdiplus::PointF(1.0f, 1.0f)});
    Click(PanelPoint(20.0f, 20.0f));
    const std::vector<BYTE> before = Bytes();
    const bool pixels = GetAppSettings().m_bShowMeasurementsInPixels;
    // The item lies at the panel's top: its label is below it.
    const CPoint label = PanelPoint(60.0f, 47.0f);
    m_driver.Move(label);
    EXPECT_EQ(m_window->GetCursorId(), kCursorPanelLabel);
    Drag(label, CPoint(label.x + 30, label.y + 30));
    EXPECT_NE(GetAppSettings().m_bShowMeasurementsInPixels, pixels);
    Click(label);
    EXPECT_EQ(GetAppSettings().m_bShowMeasurementsInPixels, pixels);
    EXPECT_EQ(Bytes(), before);
    EXPECT_TRUE(History().empty());
}

// Paints wait while an item is dragged; the focus lost meanwhile records the
// move as the release would, and the release then records nothing more.
TEST_F(EditorGestures, TheFocusLostDuringAPanelDragRecordsTheMove)
{
    OpenPanel({Gdiplus::PointF(1.0f, 1.0f)});
    CInstBase* item = m_panelItems[0];
    const std::vector<BYTE> before = Bytes();
    const CPoint from = PanelPoint(20.0f, 20.0f);
    m_driver.Advance(GetDoubleClickTime() + 1);
    m_driver.Press(from);
    m_driver.Move(CPoint(from.x + 20, from.y));
    // 40 pixels are 4 squares, from column 1 to 5.
    m_driver.Move(CPoint(from.x + 40, from.y));
    EXPECT_EQ(m_window->GetCursorId(), kCursorMove);
    EXPECT_FALSE(m_window->NeedsBackgroundErase()) << "paints wait";
    m_driver.Focus(nullptr);
    m_driver.Pump();
    EXPECT_FALSE(m_window->GetGestures().InPanelDrag());
    EXPECT_EQ(AreaOf(item).X, 5.0f);
    EXPECT_EQ(History(), std::vector<std::string>({"MovePanelItems"}));
    // At 60 pixels the item would stand at column 7 if the drag were still on; it stays at 5.
    m_driver.Release(CPoint(from.x + 60, from.y));
    m_driver.Pump();
    EXPECT_EQ(AreaOf(item).X, 5.0f);
    EXPECT_EQ(History(), std::vector<std::string>({"MovePanelItems"}));
    RoundTrip(before);
}

} // namespace
} // namespace editor_test
