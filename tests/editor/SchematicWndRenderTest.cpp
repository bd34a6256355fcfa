// The schematic window's render layers off-screen, on a real engine: each
// gesture's layer draws while its state is set and not before; panning
// moves a snapshot of the canvas; the link under the pointer repaints its
// own bounds; paints and component repaints wait while a gesture holds the
// scene still; a component repaint brings the selection layer with it; and
// a component that goes leaves no reference behind in the gestures' state.
#include "editor/window/SchematicWnd.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/graph/Link.h"
#include "editor/EditorViewTestSupport.h"
#include "platform/gdiplus/DrawObserver.h"
#include "platform/gdiplus/Graphics.h"

namespace editor_test {
namespace {

using Gdiplus::DrawCall;
using Gdiplus::DrawPrimitive;

// View pixels to one grid square. The expected numbers in these tests rest on it: at 10 the ring's
// pen is 10 / 4 = 2.5 pixels wide.
constexpr float kZoom = 10.0f;

// Two linked components at a known zoom. The tests write the gestures' state straight into the
// window instead of sending mouse input, then look at the draw calls that follow or at the pixels
// shown.
class SchematicWndRender : public EditorViewWorld {
protected:
    void SetUp() override
    {
        EditorViewWorld::SetUp();
        Modifier().SetZoom(kZoom);
        m_from = FloatAt(2, 6);
        m_to = FloatAt(10, 6);
        m_link = Root()->CreateLink(m_from, m_to, 0, 0);
        // A missing link would leave the hot link tests with nothing to draw, so set-up stops
        // here.
        ASSERT_NE(m_link, nullptr);
    }
    // Hands out the window's own state by reference: a flag written through it acts on the next
    // render, and assigning a fresh GestureState ends every gesture it holds.
    CSchematicWnd::GestureState& Gestures() { return m_window->GetGestures(); }
    // The calls of one render into an image of the client's size.
    std::vector<DrawCall> Render()
    {
        Gdiplus::Bitmap image(kWindowWidth, kWindowHeight, Gdiplus::PixelFormat32bppPARGB);
        Gdiplus::Graphics graphics(&image);
        // The recorder is made last, right before the render, so it holds that render's calls and
        // none from earlier paints. The image is just a target; its pixels are not read.
        Gdiplus::DrawRecorder recorder;
        m_window->Render(graphics);
        return recorder.Calls();
    }
    // Matches the whole ARGB value, alpha included, and keeps the drawing order, so back() of the
    // result is the last call made in that colour.
    static std::vector<DrawCall> Coloured(const std::vector<DrawCall>& calls, Gdiplus::ARGB colour)
    {
        std::vector<DrawCall> found;
        for (const DrawCall& call : calls)
            if (call.colour == colour)
                found.push_back(call);
        return found;
    }
    Gdiplus::ARGB Pixel(int x, int y)
    {
        // The screenshot is of the frame, while x and y count from the schematic window's client
        // corner; the point goes through screen coordinates to become a frame position.
        const std::unique_ptr<Gdiplus::Bitmap> shot = pf::ui::test::Screenshot(&m_frame);
        CPoint client(x, y);
        m_window->ClientToScreen(&client);
        m_frame.ScreenToClient(&client);
        Gdiplus::Color colour;
        shot->GetPixel(client.x, client.y, &colour);
        return colour.GetValue();
    }

    CInstBase* m_from = nullptr;
    CInstBase* m_to = nullptr;
    CLink* m_link = nullptr;
};

TEST_F(SchematicWndRender, EachGestureLayerDrawsWhileItsStateIsSet)
{
    // One layer: how to switch it on, and the primitive and colour that identify its drawing. Some
    // layers share 0x64000000, so a case must be undone before the next one runs.
    struct Case {
        const char* layer;
        std::function<void()> set;
        DrawPrimitive primitive;
        Gdiplus::ARGB colour;
    };
    // The setters capture by reference and run when the loop calls them, not when the table is
    // built, so the first render of each case still sees clear state.
    const Case cases[] = {
        {"action button", [&] { Gestures().actionHighlight = Gdiplus::RectF(20, 20, 20, 20); },
            DrawPrimitive::Path, 0x32404040},
        {"hot connector",
            [&] { m_window->GetHotConnector().Update(true, Gdiplus::RectF(20, 20, 40, 40), false); },
            DrawPrimitive::Ellipse, 0x64FFFFFF},
        {"link drawn",
            [&] {
                Gestures().linking = true;
                Gestures().pressPoint = CPoint(150, 5);
                Gestures().currentPoint = CPoint(180, 50);
            },
            DrawPrimitive::Line, 0x64000000},
        {"rubber band",
            [&] {
                Gestures().rubberBand = true;
                Gestures().rubberBandRect = Gdiplus::Rect(10, 10, 50, 30);
            },
            DrawPrimitive::Rectangle, 0x64000000},
        {"hot link", [&] { Gestures().hotLink = CLinkRef(m_link); }, DrawPrimitive::Lines, 0xC8FFFFFF},
        {"name label",
            [&] {
                // The caption outlives this case: the reset at the end of the loop clears
                // labelInst but not the component's own text.
                m_from->m_caption = "F";
                Gestures().labelInst = CInstRef(m_from);
            },
            DrawPrimitive::Path, 0x40404040},
        {"auto link",
            [&] { Gestures().autoLinkCandidates = {CLinkEnds(CInstRef(m_from), 1, CInstRef(m_to), 0)}; },
            DrawPrimitive::Line, 0x64000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        // Nothing in the plain scene may use the colour; otherwise a match after set() would not
        // prove that the layer drew it.
        EXPECT_TRUE(Coloured(Render(), c.colour).empty());
        c.set();
        const std::vector<DrawCall> drawn = Coloured(Render(), c.colour);
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.back().primitive, c.primitive);
        // The hot connector is kept outside GestureState, so the fresh state does not clear it and
        // it needs its own release.
        Gestures() = CSchematicWnd::GestureState();
        m_window->GetHotConnector().Release(false);
    }
}

// The geometry the layers take from their state.
TEST_F(SchematicWndRender, TheLayersDrawWhereTheirStateSays)
{
    m_window->GetHotConnector().Update(true, Gdiplus::RectF(20, 20, 40, 40), false);
    const std::vector<DrawCall> ring = Coloured(Render(), 0x64FFFFFF);
    ASSERT_EQ(ring.size(), 1u);
    // The box starts at 20: one square in gives 30, a quarter square back out gives 27.5.
    EXPECT_FLOAT_EQ(ring[0].points[0].X, 27.5f) << "shrunk by a square, grown by a quarter";
    EXPECT_FLOAT_EQ(ring[0].penWidth, kZoom / 4.0f);
    m_window->GetHotConnector().Release(false);

    Modifier().SetViewOrigin(5.0f, 0.0f);
    Gestures().rubberBand = true;
    Gestures().rubberBandRect = Gdiplus::Rect(10, 10, 50, 30);
    const std::vector<DrawCall> band = Coloured(Render(), 0x64000000);
    ASSERT_EQ(band.size(), 1u);
    // The band's left edge at 10, less the view origin of 5, lands at 5.
    EXPECT_FLOAT_EQ(band[0].points[0].X, 5.0f) << "view pixels less the origin";
    EXPECT_FLOAT_EQ(band[0].penWidth, 1.3f);

    Gestures() = CSchematicWnd::GestureState();
    Gestures().autoLinkCandidates = {CLinkEnds(CInstRef(m_from), 1, CInstRef(m_to), 0)};
    // With the tick count at its default, the test above finds this line in 0x64000000; at 1 it
    // takes the colour of output 1, the output named in the candidate.
    Gestures().autoLinkTicks = 1;
    const Gdiplus::ARGB linkColour = CInstRef(m_from).GetOutputLinkColour(1);
    EXPECT_FALSE(Coloured(Render(), linkColour).empty()) << "odd ticks in the output's colour";
}

TEST_F(SchematicWndRender, PanningMovesASnapshotOfTheCanvas)
{
    m_window->BeginPanning();
    ASSERT_TRUE(m_window->IsPanSnapshotMode());
    // Two windows each way, not three: the view has not been moved from the canvas's corner, so
    // there is room beyond it on the right and below, but none on the left or above.
    ASSERT_NE(m_window->GetPanSnapshot(), nullptr);
    // The view and a window's size beyond it each way, within the canvas.
    EXPECT_EQ(m_window->GetPanSnapshot()->GetWidth(), UINT(2 * kWindowWidth));
    EXPECT_EQ(m_window->GetPanSnapshot()->GetHeight(), UINT(2 * kWindowHeight));
    // The fraction is deliberate: the origin may hold 40.4 during the pan, and ending the pan must
    // leave 40.
    Modifier().SetViewOrigin(40.4f, 0.0f);
    const std::vector<DrawCall> calls = Render();
    EXPECT_TRUE(Coloured(calls, CSchematicModifier::kGridColour).empty())
        << "the grid comes with the snapshot";
    // Exactly two calls, and their order matters: the grey fill goes down first and the snapshot
    // covers it.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].colour, 0xFFD8D8D8u);
    EXPECT_EQ(calls[1].primitive, DrawPrimitive::Image);

    m_window->RepaintNow();
    // Read from the window itself: the canvas colour here means the snapshot reaches this point
    // and the grey behind it does not show.
    EXPECT_EQ(Pixel(5, 5), CSchematicModifier::kCanvasColour);

    m_window->EndPanning();
    EXPECT_FALSE(m_window->IsPanning());
    EXPECT_FALSE(m_window->IsPanSnapshotMode());
    EXPECT_EQ(m_window->GetPanSnapshot(), nullptr);
    EXPECT_EQ(Modifier().GetViewOrigin().X, 40.0f) << "rounded to whole pixels";

    // Panning and snapshot mode are separate states: above kPanSnapshotMaxZoom the first is on
    // without the second.
    Modifier().SetZoom(30.0f);
    m_window->BeginPanning();
    EXPECT_TRUE(m_window->IsPanning());
    EXPECT_FALSE(m_window->IsPanSnapshotMode()) << "a large zoom paints the scene as it scrolls";
    m_window->EndPanning();
}

// At the largest zoom that takes a snapshot the whole canvas would be 5,140
// pixels square: the snapshot holds the view and a window's size around it,
// and the view moved within it shows the canvas it holds.
TEST_F(SchematicWndRender, ThePanSnapshotHoldsTheCanvasAroundTheView)
{
    Modifier().SetZoom(CSchematicWnd::kPanSnapshotMaxZoom);
    // Away from the canvas's edges there is room on both sides, so the snapshot spans one window
    // before the view, the view and one after: three each way.
    Modifier().SetViewOrigin(1000.0f, 1000.0f);
    m_window->BeginPanning();
    ASSERT_NE(m_window->GetPanSnapshot(), nullptr);
    EXPECT_EQ(m_window->GetPanSnapshot()->GetWidth(), UINT(3 * kWindowWidth));
    EXPECT_EQ(m_window->GetPanSnapshot()->GetHeight(), UINT(3 * kWindowHeight));
    EXPECT_FLOAT_EQ(m_window->GetPanSnapshotOrigin().X, 1000.0f - kWindowWidth);
    EXPECT_FLOAT_EQ(m_window->GetPanSnapshotOrigin().Y, 1000.0f - kWindowHeight);
    // The view's corner is now kWindowWidth + 150 and kWindowHeight + 50 pixels into the snapshot,
    // which was taken before the move.
    Modifier().SetViewOrigin(1150.0f, 1050.0f);
    m_window->RepaintNow();
    EXPECT_EQ(Pixel(5, 5), CSchematicModifier::kCanvasColour);
    m_window->EndPanning();
}

TEST_F(SchematicWndRender, TheHotLinkRepaintsItsBoundsGrownByASquare)
{
    Modifier().SetViewOrigin(3.0f, 2.0f);
    m_window->RedrawAll();
    Gestures().hotLink = CLinkRef(m_link);
    Gdiplus::RectF bounds = CLinkRef(m_link).GetBounds(kZoom);
    Gdiplus::DrawRecorder recorder;
    m_window->RepaintHotLink();
    const std::vector<DrawCall> copies = recorder.Of(DrawPrimitive::Image);
    ASSERT_FALSE(copies.empty());
    const DrawCall& shown = copies.back();
    // View to client pixels: less the origin (3), out by one square (10), then rounded by adding a
    // half and cutting. A left edge of 25.2 would give 12.7, so 12.
    EXPECT_EQ(shown.points[0].X, float(int(bounds.X - 3.0f - kZoom + 0.5f)));
    EXPECT_EQ(shown.points[0].Y, float(int(bounds.Y - 2.0f - kZoom + 0.5f)));
    EXPECT_EQ(shown.points[2].X, float(int(bounds.X + bounds.Width - 3.0f + kZoom + 0.5f)));

    Gestures().hotLink = CLinkRef();
    // The recorder keeps earlier calls until cleared; without this the copies above would fail the
    // check for an empty list.
    recorder.Clear();
    m_window->RepaintHotLink();
    EXPECT_TRUE(recorder.Calls().empty());
}

TEST_F(SchematicWndRender, PaintsAndComponentRepaintsWaitWhileAGestureHoldsTheScene)
{
    struct Case {
        const char* gesture;
        // A pointer to member lets one loop raise each flag in turn; Gestures().*c.flag reads as
        // Gestures().*(c.flag).
        bool CSchematicWnd::GestureState::*flag;
    };
    const Case cases[] = {{"move", &CSchematicWnd::GestureState::moving},
        {"resize", &CSchematicWnd::GestureState::resizing}, {"link", &CSchematicWnd::GestureState::linking},
        {"band", &CSchematicWnd::GestureState::rubberBand}, {"bend", &CSchematicWnd::GestureState::bendDrag},
        {"edit panel band", &CSchematicWnd::GestureState::editPanelBand}};
    m_window->RedrawAll();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gesture);
        Gestures().*c.flag = true;
        EXPECT_FALSE(m_window->NeedsBackgroundErase());
        Gdiplus::DrawRecorder recorder;
        m_window->RepaintComponent(m_from);
        EXPECT_TRUE(recorder.Calls().empty()) << "the gesture's end repaints";
        Gestures() = CSchematicWnd::GestureState();
        EXPECT_TRUE(m_window->NeedsBackgroundErase());
    }
    // The edit panel's drags repaint the scene as it changes: paints wait.
    using PanelDrag = CSchematicWnd::GestureState::PanelDrag;
    for (const PanelDrag drag : {PanelDrag::kItems, PanelDrag::kItemSize, PanelDrag::kEdge}) {
        Gestures().panelDrag = drag;
        // Here the two answers part: the scene is not held still, yet the background erase and
        // component repaints are held back, so KeepsSceneStill() alone does not decide them.
        EXPECT_FALSE(Gestures().KeepsSceneStill());
        EXPECT_FALSE(m_window->NeedsBackgroundErase());
        Gdiplus::DrawRecorder recorder;
        m_window->RepaintComponent(m_from);
        EXPECT_TRUE(recorder.Calls().empty()) << "the drag repaints";
        Gestures() = CSchematicWnd::GestureState();
    }
    Gestures().moving = true;
    // Moving alone held the erase back in the first case of the loop; moved added to it lets the
    // erase through again.
    Gestures().moved = true;
    EXPECT_TRUE(m_window->NeedsBackgroundErase()) << "a moved selection paints as it goes";
}

// A component's repaint paints its area with the selection layer over it
// (the whole box), or the part of the box alone without the outside.
TEST_F(SchematicWndRender, AComponentRepaintBringsTheSelectionLayer)
{
    // The selection is what brings the highlight and the outside shading into the repaints below.
    Modifier().SetSelected(CInstRef(m_from), true);
    m_window->RedrawAll();
    {
        Gdiplus::DrawRecorder recorder;
        m_window->RepaintComponent(m_from);
        EXPECT_FALSE(Coloured(recorder.Calls(), CSchematicModifier::kHighlightFill).empty());
        EXPECT_FALSE(Coloured(recorder.Calls(), CSchematicModifier::kOutsideColour).empty());
    }
    {
        const Gdiplus::RectF box = Modifier().ViewToClientRect(CInstRef(m_to).GetPixelRect(kZoom));
        Gdiplus::DrawRecorder recorder;
        // A small area starting 2 pixels in from the box's corner. The selection still stands, so
        // a missing outside colour comes from repainting a part rather than the whole box.
        m_window->RepaintComponentArea(m_to, Gdiplus::Rect(int(box.X) + 2, int(box.Y) + 2, 4, 4));
        EXPECT_TRUE(Coloured(recorder.Calls(), CSchematicModifier::kOutsideColour).empty());
        EXPECT_FALSE(Coloured(recorder.Calls(), CSchematicModifier::kCanvasColour).empty());
    }
    EXPECT_EQ(m_window->GetSceneCache().GetImage(), nullptr) << "the cache's old picture went";
}

TEST_F(SchematicWndRender, AComponentThatGoesLeavesNoReferenceInTheGestures)
{
    Gestures().labelInst = CInstRef(m_from);
    // Two entries, one of which goes: a size of 1 afterwards shows that the list loses the dead
    // component and keeps the other.
    Gestures().bandStartSelection = {CInstRef(m_to), CInstRef(m_from)};
    Gestures().autoLinkCandidates = {CLinkEnds(CInstRef(m_from), 1, CInstRef(m_to), 0)};
    Gestures().hotLink = CLinkRef(m_link);
    Gestures().rubberBand = true;
    // Detached from its parent's content before the delete, so the content does not keep a pointer
    // to freed memory.
    Root()->GetContent()->DetachInst(m_from);
    delete m_from;
    m_from = nullptr;
    EXPECT_TRUE(Gestures().labelInst.IsEmpty());
    EXPECT_EQ(Gestures().bandStartSelection.size(), 1u);
    // The pair goes as a whole although its other end, m_to, still lives; the hot link likewise
    // empties because one of its ends is gone.
    EXPECT_TRUE(Gestures().autoLinkCandidates.empty());
    EXPECT_TRUE(Gestures().hotLink.IsEmpty());
    // No expectation follows: the render runs the layers over the state that remains, with the
    // rubber band still on, and would reach the deleted component through a reference left behind.
    Render();
}

} // namespace
} // namespace editor_test
