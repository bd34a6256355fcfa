// The editing object's view state on a real engine in an off-screen
// schematic window: the zoom and its bounds, scrolling, the conversions
// between client pixels, view pixels and grid squares, the module path and
// navigation with and without a navigator strip, the function-key hot keys
// and what a deleted module leaves of them, key forwarding and the release
// of the engine's mouse capture.
#include "editor/operations/SchematicModifier.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/symbol/ConnectorTypes.h"
#include "editor/EditorViewTestSupport.h"
#include "editor/tools/SchematicNavigator.h"
#include "settings/AppSettings.h"
#include "settings/ProductFlags.h"

namespace editor_test {
namespace {

using Gdiplus::PointF;
using Gdiplus::RectF;

// Function keys have consecutive virtual-key codes, so VK_F1 + 1 is F2. GetModuleHotKeyNumber
// gives back the number printed on the key, thus 2 for kF2 and 3 for kF3.
constexpr int kF2 = VK_F1 + 1;
constexpr int kF3 = VK_F1 + 2;
constexpr int kF4 = VK_F1 + 3;

// The tests run on the base world's nesting, Root() holding m_a and m_a holding m_b, which
// EnterB() walks down to the path Root, m_a, m_b. No strip exists until a test calls AttachStrip,
// so a test chooses which of the two path behaviours it gets.
class SchematicModifierTest : public EditorViewWorld {
protected:
    // The strip in the frame's top 92 pixels, attached to the modifier.
    CSchematicNavigator& AttachStrip()
    {
        m_strip = std::make_unique<CSchematicNavigator>();
        // The strip's window is made before the modifier learns of it. A failure is only recorded
        // here, because gtest's fatal ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(
            m_strip->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 92), &m_frame, 2));
        Modifier().AttachNavigator(m_strip.get());
        return *m_strip;
    }
    void TearDown() override
    {
        // The strip is a child window of m_frame, so it goes before the base class takes its world
        // down. Left to the member's destructor it would outlive TearDown, since gtest destroys
        // the fixture afterwards.
        m_strip.reset();
        EditorViewWorld::TearDown();
    }
    std::vector<CInstBase*> StripItems() const
    {
        // Needs a strip from AttachStrip, as m_strip is dereferenced unchecked. The copy into a
        // vector lets the tests compare the entries with a plain list.
        return std::vector<CInstBase*>(m_strip->GetItems().begin(), m_strip->GetItems().end());
    }

    std::unique_ptr<CSchematicNavigator> m_strip;
};

// The program-wide exported-application flag for one scope.
class ExportedFlag {
public:
    // The old value is saved in the initialiser, before the body overwrites the flag. The
    // destructor puts it back on every way out of the scope, including the early return of a
    // failed ASSERT.
    ExportedFlag() : m_saved(g_bExportedProduct) { g_bExportedProduct = 1; }
    ~ExportedFlag() { g_bExportedProduct = m_saved; }

private:
    BYTE m_saved;
};

TEST_F(SchematicModifierTest, WithoutEngineNothingIsShownAndNoNavigationActs)
{
    // With the flag set, the false from IsExportedBuild below can only come from the missing
    // engine; the last line of the test asks an attached modifier under the same flag and gets
    // true.
    ExportedFlag exported;
    CSchematicWnd detached;
    CSchematicModifier& modifier = detached.GetModifier();
    EXPECT_EQ(modifier.GetZoom(), 0.0f);
    EXPECT_EQ(modifier.GetViewOrigin().X, 0.0f);
    EXPECT_EQ(modifier.GetViewOrigin().Y, 0.0f);
    EXPECT_FALSE(modifier.IsExportedBuild());
    EXPECT_TRUE(modifier.GetVisibleGridRect().IsEmptyArea());
    EXPECT_FALSE(modifier.HasPcKeyboardMidi());

    // From here each call must return without acting. The module passed to some of them belongs to
    // the fixture's own engine, so a call that did act could show up as a change of Shown() there.
    modifier.SetZoom(20.0f);
    modifier.ChangeZoom(20.0f, true);
    modifier.ZoomAt(5.0f, 5.0f, 20.0f);
    modifier.ResetZoom();
    modifier.ScrollBy(10.0f, 10.0f);
    modifier.ShowModule(CInstRef(m_a));
    EXPECT_FALSE(modifier.ShowParentModule());
    EXPECT_FALSE(modifier.ShowInside(CInstRef(m_a)));
    modifier.ShowPathItem(0);
    modifier.ShowPathItemClamped(0);
    EXPECT_FALSE(modifier.ShowNextPathItem());
    modifier.SetModuleHotKey(kF2);
    modifier.GoToModuleHotKey(kF2);
    EXPECT_FALSE(modifier.IsHotKeyBound(kF2));
    EXPECT_TRUE(modifier.GetModulePath().empty());
    // Still 0 and not 1, the lower bound: without an engine the zoom is not even clamped and
    // stored.
    EXPECT_EQ(modifier.GetZoom(), 0.0f);
    EXPECT_EQ(Shown(), Root()) << "the engine of the other window was left alone";
    EXPECT_EQ(Root()->GetZoom(), 8.0f);

    EXPECT_TRUE(Modifier().IsExportedBuild()) << "attached to an engine in an exported program";
}

// Every way of setting the zoom keeps it within [1, 200].
TEST_F(SchematicModifierTest, TheZoomStaysWithinOneAndTwoHundred)
{
    struct Setter {
        const char* name;
        void (*set)(CSchematicModifier&, float);
    };
    // Lambdas without captures convert to plain function pointers, which gives the three setters
    // one signature although ChangeZoom and ZoomAt take further arguments.
    const Setter setters[] = {
        {"SetZoom", [](CSchematicModifier& m, float z) { m.SetZoom(z); }},
        {"ChangeZoom", [](CSchematicModifier& m, float z) { m.ChangeZoom(z, true); }},
        {"ZoomAt", [](CSchematicModifier& m, float z) { m.ZoomAt(0.0f, 0.0f, z); }},
    };
    // Pairs of requested and stored zoom: 0.5 is raised to 1, 500 is cut to 200, and 11.5 shows
    // that a fraction within the range is not rounded.
    const std::pair<float, float> cases[] = {{0.5f, 1.0f}, {1.0f, 1.0f}, {500.0f, 200.0f}, {11.5f, 11.5f}};
    for (const Setter& setter : setters)
        for (const auto& [zoom, stored] : cases) {
            SCOPED_TRACE(std::string(setter.name) + " " + std::to_string(zoom));
            // Every case starts from 8, which is none of the expected results, so a setter that
            // did nothing would be noticed.
            Modifier().SetZoom(8.0f);
            setter.set(Modifier(), zoom);
            EXPECT_EQ(Modifier().GetZoom(), stored);
            EXPECT_EQ(Root()->GetZoom(), stored);
        }

    // The settings are shared by the whole process, so the default is restored right after
    // ResetZoom has read it. A default of 500 is clamped to 200 like any other zoom, and the
    // origin's X returns from 30 to 0.
    const float saved = GetAppSettings().m_defaultZoom;
    GetAppSettings().m_defaultZoom = 500.0f;
    Modifier().SetViewOrigin(30.0f, 40.0f);
    Modifier().ResetZoom();
    GetAppSettings().m_defaultZoom = saved;
    EXPECT_EQ(Modifier().GetZoom(), 200.0f);
    EXPECT_EQ(Modifier().GetViewOrigin().X, 0.0f);
}

TEST_F(SchematicModifierTest, ScrollingStopsAtTheCanvasCorner)
{
    // Each axis is limited by itself: 3 - 10 would be -7 and stops at 0, while Y still moves on to
    // 5.
    Modifier().SetViewOrigin(3.0f, 0.0f);
    Modifier().ScrollBy(-10.0f, 5.0f);
    EXPECT_EQ(Modifier().GetViewOrigin().X, 0.0f);
    EXPECT_EQ(Modifier().GetViewOrigin().Y, 5.0f);
}

// A zoom change from at least the "Default Zoom" keeps the view point at
// the window's centre (or brings the selection there); from below it the
// origin stays.
TEST_F(SchematicModifierTest, AZoomChangeKeepsTheCentre)
{
    Modifier().SetZoom(8.0f);
    Modifier().SetViewOrigin(100.0f, 60.0f);
    Modifier().ChangeZoom(16.0f, true);
    // Centre (100 + 100, 60 + 50) doubles to (400, 220).
    EXPECT_EQ(Modifier().GetViewOrigin().X, 300.0f);
    // Half the window, 100 by 50 pixels, comes off the doubled centre: 400 - 100 = 300 and 220 -
    // 50 = 170.
    EXPECT_EQ(Modifier().GetViewOrigin().Y, 170.0f);

    // This case starts below the default zoom. Keeping the centre would have given (10 + 100) *
    // 1.5 - 100 = 65 for X; the origin stays at 10 instead.
    Modifier().SetZoom(4.0f);
    Modifier().SetViewOrigin(10.0f, 10.0f);
    Modifier().ChangeZoom(6.0f, true);
    EXPECT_EQ(Modifier().GetViewOrigin().X, 10.0f);

    // A module far from the canvas corner can be centred without a negative origin, so the
    // selection's centre must land exactly on the window's. Its pixel rectangle is taken at the
    // new zoom, 10, because the origin belongs to that zoom.
    CInstCustom* far = ModuleIn(Root(), 100, 60);
    Modifier().SetZoom(8.0f);
    Modifier().SetSelected(CInstRef(far), true);
    Modifier().ChangeZoom(10.0f, true);
    const PointF centre
        = Modifier().ViewToClient(CSchematicModifier::CentreOf(CInstRef(far).GetPixelRect(10.0f)));
    EXPECT_FLOAT_EQ(centre.X, float(kWindowWidth) / 2.0f);
    EXPECT_FLOAT_EQ(centre.Y, float(kWindowHeight) / 2.0f);

    // The far module is deselected first so that m_a alone decides the centre. It lies too near
    // the left edge to be centred, and X stops at 0.
    Modifier().SetSelected(CInstRef(far), false);
    Modifier().SetSelected(CInstRef(m_a), true);
    Modifier().ChangeZoom(12.0f, true);
    EXPECT_EQ(Modifier().GetViewOrigin().X, 0.0f) << "a centre that would need a negative origin";
}

TEST_F(SchematicModifierTest, ConversionsRoundTripAndGridSquaresAreExactAtWholeZooms)
{
    const float zooms[] = {1.0f, 8.0f, 10.0f, 11.467f, 200.0f};
    const PointF origins[] = {PointF(0, 0), PointF(25, 7)};
    const PointF clientPoints[] = {PointF(0, 0), PointF(13, 7), PointF(199, 99), PointF(57.3f, 3.9f)};
    const PointF gridPoints[] = {PointF(0, 0), PointF(3, 4), PointF(12, 5), PointF(254, 254)};
    for (float zoom : zooms)
        for (const PointF& origin : origins) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << " origin " << origin.X << ", " << origin.Y);
            Modifier().SetZoom(zoom);
            Modifier().SetViewOrigin(origin.X, origin.Y);
            for (const PointF& client : clientPoints) {
                // Dividing by the zoom and multiplying again may lose a little in float, so a
                // client point has to come back only to within half a pixel.
                const PointF back = Modifier().GridToClient(Modifier().ClientToGrid(client));
                EXPECT_NEAR(back.X, client.X, 0.5f);
                EXPECT_NEAR(back.Y, client.Y, 0.5f);
                const PointF view = Modifier().ClientToView(client);
                EXPECT_FLOAT_EQ(view.X, client.X + origin.X);
                EXPECT_FLOAT_EQ(Modifier().ViewToClient(view).Y, client.Y);
            }
            // The exact comparison below is made for whole zooms only; 11.467 truncates to 11,
            // differs and is skipped.
            if (zoom != float(int(zoom)))
                continue;
            for (const PointF& grid : gridPoints) {
                const PointF again = Modifier().ClientToGrid(Modifier().GridToClient(grid));
                EXPECT_EQ(again.X, grid.X);
                EXPECT_EQ(again.Y, grid.Y);
            }
        }

    Modifier().SetZoom(8.0f);
    Modifier().SetViewOrigin(16.0f, 8.0f);
    // Origin and window size divided by the zoom: 16 / 8 = 2 and 8 / 8 = 1 for the corner, 200 / 8
    // = 25 and 100 / 8 = 12.5 for the size.
    const RectF visible = Modifier().GetVisibleGridRect();
    EXPECT_TRUE(CSchematicModifier::SameRect(visible, RectF(2.0f, 1.0f, 25.0f, 12.5f)));
    // CRect holds edges and RectF a corner with a size. The origin (16, 8) moves the corner from
    // (4, 6) to (20, 14), and the size stays 24 - 4 = 20 by 16 - 6 = 10.
    const RectF view = Modifier().ClientRectToView(CRect(4, 6, 24, 16));
    EXPECT_TRUE(CSchematicModifier::SameRect(view, RectF(20.0f, 14.0f, 20.0f, 10.0f)));
    EXPECT_TRUE(CSchematicModifier::SameRect(Modifier().ViewToClientRect(view), RectF(4, 6, 20, 10)));
    const PointF integral = Modifier().ClientToViewInt(3, 4);
    EXPECT_EQ(integral.X, 19.0f);
    EXPECT_EQ(integral.Y, 12.0f);
}

TEST_F(SchematicModifierTest, GeometryHelpersRoundByAddingAHalfAndTouchingRectanglesDoNotIntersect)
{
    // The second rectangle begins at x = 10, just where the first ends, so they share an edge but
    // no area. In the next check half a unit of overlap is enough.
    EXPECT_FALSE(CSchematicModifier::RectsIntersect(RectF(0, 0, 10, 10), RectF(10, 0, 5, 5)));
    EXPECT_TRUE(CSchematicModifier::RectsIntersect(RectF(0, 0, 10, 10), RectF(9.5f, 9.5f, 5, 5)));
    // The edges are rounded, not the width: the right edge is 1.4 + 3.2 = 4.6 and becomes 5,
    // whereas the rounded left 1 plus a rounded width of 3 would give 4. The top, 2.5, goes up to
    // 3.
    EXPECT_EQ(CSchematicModifier::RoundRect(RectF(1.4f, 2.5f, 3.2f, 4.0f)), CRect(1, 3, 5, 7));
    EXPECT_EQ(CSchematicModifier::RoundPoint(PointF(1.49f, 1.5f)), CPoint(1, 2));
    // Integer rectangles drop the half, (1 + 4) / 2 = 2, while the RectF of the same extent below
    // keeps its centre at 2.5.
    EXPECT_EQ(CSchematicModifier::CentreOf(CRect(1, 1, 4, 4)), CPoint(2, 2));
    const PointF centre = CSchematicModifier::CentreOf(RectF(1, 1, 3, 3));
    EXPECT_EQ(centre.X, 2.5f);
    EXPECT_TRUE(
        CSchematicModifier::SameRect(CSchematicModifier::ToRectF(CRect(1, 2, 4, 8)), RectF(1, 2, 3, 6)));
}

TEST_F(SchematicModifierTest, AHotKeyPressedTwiceForTheSameModuleIsUnboundAndAModuleHasOneKey)
{
    EnterB();
    Modifier().ShowParentModule();
    ASSERT_EQ(Shown(), m_a);
    Modifier().SetModuleHotKey(kF2);
    EXPECT_EQ(Modifier().GetModuleHotKeyNumber(CInstRef(m_a)), 2);
    // SetModuleHotKey works on the shown module, still m_a, so the second press takes the binding
    // away; 0 is the number of a module without a key.
    Modifier().SetModuleHotKey(kF2);
    EXPECT_FALSE(Modifier().IsHotKeyBound(kF2));
    EXPECT_EQ(Modifier().GetModuleHotKeyNumber(CInstRef(m_a)), 0);

    Modifier().SetModuleHotKey(kF2);
    // Binding F3 to a module that already has F2 moves the binding, so F2 becomes free.
    Modifier().SetModuleHotKey(kF3);
    EXPECT_FALSE(Modifier().IsHotKeyBound(kF2));
    EXPECT_TRUE(Modifier().IsHotKeyBound(kF3));
    EXPECT_EQ(Modifier().GetModuleHotKeyNumber(CInstRef(m_a)), 3);

    Modifier().RemoveModuleHotKey(CInstRef(m_a));
    EXPECT_FALSE(Modifier().IsHotKeyBound(kF3));
}

// The key of the shown module goes back to where the last jump came from.
TEST_F(SchematicModifierTest, TheHotKeyOfTheShownModuleReturnsToTheModuleBeforeTheJump)
{
    EnterB();
    Modifier().SetModuleHotKey(kF2);
    // Root() is shown before m_a so that the two candidates for the way back differ: the second
    // press must lead to m_a, where the jump began, and not to a module seen earlier.
    Modifier().ShowModule(CInstRef(Root()));
    ASSERT_EQ(Shown(), Root());
    Modifier().ShowModule(CInstRef(m_a));
    Modifier().GoToModuleHotKey(kF2);
    EXPECT_EQ(Shown(), m_b);
    EXPECT_EQ(Path(), (std::vector<CInstBase*>{Root(), m_a, m_b}));
    Modifier().GoToModuleHotKey(kF2);
    EXPECT_EQ(Shown(), m_a);
    Modifier().GoToModuleHotKey(kF4);
    EXPECT_EQ(Shown(), m_a) << "an unbound key";
}

// Without a strip the path follows the shown module; with one it is the
// strip's history, whose forward entries a step back keeps.
TEST_F(SchematicModifierTest, ThePathFollowsTheShownModuleAndTheParentComesBackSelected)
{
    for (bool withStrip : {false, true}) {
        SCOPED_TRACE(withStrip ? "with a strip" : "without a strip");
        // The second pass begins with m_b shown and the full path from the first. Going to Root()
        // and refreshing the path before the strip is attached lets both passes start alike.
        Modifier().ShowModule(CInstRef(Root()));
        Modifier().UpdateModulePath();
        if (withStrip)
            AttachStrip();
        EnterB();
        const std::vector<CInstBase*> all{Root(), m_a, m_b};
        EXPECT_EQ(Path(), all);

        ASSERT_TRUE(Modifier().ShowParentModule());
        EXPECT_EQ(Shown(), m_a);
        EXPECT_EQ(Selection(), std::vector<CInstBase*>{m_b});
        // After the step back the strip still lists m_b as a forward entry, so the path keeps
        // three items; without a strip it ends at the shown m_a.
        EXPECT_EQ(Path(), (withStrip ? all : std::vector<CInstBase*>{Root(), m_a}));

        // The parent came back with m_b selected, so opening the first selected component leads
        // down again to where the step up started.
        ASSERT_TRUE(Modifier().ShowInside(Modifier().GetSelection().front()));
        EXPECT_EQ(Shown(), m_b);
        EXPECT_TRUE(Selection().empty());
        EXPECT_EQ(Path(), all);
        if (withStrip) {
            EXPECT_EQ(StripItems(), all);
            EXPECT_EQ(m_strip->GetCurrent(), 2);
        }
    }
    Modifier().ShowModule(CInstRef(Root()));
    EXPECT_FALSE(Modifier().ShowParentModule()) << "the root has no parent";
    EXPECT_FALSE(Modifier().ShowInside(CInstRef())) << "nothing to open";
}

TEST_F(SchematicModifierTest, PathItemsShowTheirModuleWithTheNextOneSelected)
{
    CSchematicNavigator& strip = AttachStrip();
    EnterB();
    // Item 0 is Root(), and the item after it, m_a, is selected there. The strip's current index
    // stays at 2, where EnterB() left it.
    Modifier().ShowPathItem(0);
    EXPECT_EQ(Shown(), Root());
    EXPECT_EQ(Selection(), std::vector<CInstBase*>{m_a});
    EXPECT_EQ(strip.GetCurrent(), 2) << "ShowPathItem leaves the strip to its caller";

    // Index 9 is brought back to the last entry, 2. Nothing follows m_b in the path, so nothing is
    // selected.
    Modifier().ShowPathItemClamped(9);
    EXPECT_EQ(Shown(), m_b);
    EXPECT_EQ(strip.GetCurrent(), 2);
    EXPECT_TRUE(Selection().empty());

    // Unlike ShowPathItem, the clamped call moves the strip's current entry too. ShowNextPathItem
    // needs that, as it steps from the current entry: 0 to 1, 1 to 2, then false.
    Modifier().ShowPathItemClamped(0);
    ASSERT_EQ(strip.GetCurrent(), 0);
    EXPECT_TRUE(Modifier().ShowNextPathItem());
    EXPECT_EQ(Shown(), m_a);
    EXPECT_EQ(strip.GetCurrent(), 1);
    EXPECT_TRUE(Modifier().ShowNextPathItem());
    EXPECT_FALSE(Modifier().ShowNextPathItem()) << "at the last entry";
    EXPECT_EQ(Shown(), m_b);
}

// A deleted module leaves nothing behind: no key, no path or strip entry,
// no previous module to jump back to (the sanitizer trees check the jumps).
TEST_F(SchematicModifierTest, ADeletedModuleLeavesNoHotKeyOrPathEntry)
{
    CSchematicNavigator& strip = AttachStrip();
    EnterB();
    Modifier().SetModuleHotKey(kF2);
    Modifier().ShowParentModule();
    Modifier().SetModuleHotKey(kF3);
    // The jump from m_a to m_b makes m_a the module to return to, so the deletion below meets both
    // keys, the strip's entries and a remembered previous module.
    Modifier().GoToModuleHotKey(kF2);
    ASSERT_EQ(Shown(), m_b);
    Modifier().ShowModule(CInstRef(Root()));
    ASSERT_EQ(Shown(), Root());

    // Deleting m_a takes the nested m_b with it, so the keys of both must go although only m_a is
    // named. The fixture's pointers are cleared next because they no longer point to live modules.
    DeleteModule(m_a);
    m_a = m_b = nullptr;
    EXPECT_FALSE(Modifier().IsHotKeyBound(kF2));
    EXPECT_FALSE(Modifier().IsHotKeyBound(kF3));
    EXPECT_EQ(Path(), std::vector<CInstBase*>{Root()});
    EXPECT_EQ(StripItems(), std::vector<CInstBase*>{Root()});
    EXPECT_EQ(strip.GetCurrent(), 0);
    m_driver.Pump();
    // Neither key may lead anywhere now, and index 2, once m_b, is clamped to the only entry left,
    // Root().
    Modifier().GoToModuleHotKey(kF2);
    Modifier().GoToModuleHotKey(kF3);
    Modifier().ShowPathItemClamped(2);
    EXPECT_EQ(Shown(), Root());
}

TEST_F(SchematicModifierTest, KeysReachTheEngineAndTheCaptureIsReleasedUpItsFirstInput)
{
    Modifier().ForwardKeyDown('A', 1, 0);
    EXPECT_EQ(m_engine->m_keyDown['A'], 1);
    Modifier().ForwardKeyUp('A', 1, 0);
    EXPECT_EQ(m_engine->m_keyDown['A'], 0);

    // Logs the release call when it arrives, so the log shows which component was told.
    class ReleaseSource : public RecordingInst {
    public:
        using RecordingInst::RecordingInst;
        void R2L_ReleaseMouseCapture(int, short) override { Log("release"); }
    };
    // Symbol takes the inputs first and the outputs second: the source has one View output and no
    // input, and the captured component below has one View input. The link joins output 0 to input
    // 0.
    auto* source = new ReleaseSource(
        m_engine.get(), Root(), Symbol({}, {{pf::conn::View, 6, 1}}), 0, 0, &m_log, "source");
    Root()->AddContentInst(source);
    RecordingInst* captured = Recording(Symbol({{pf::conn::View, 0, 1}}, {}), 10, 0, "captured");
    ASSERT_NE(CInstRef(source).CreateLink(0, CInstRef(captured), 0, false), nullptr);
    m_engine->m_pMouseCaptureInst = captured;
    // The release runs against the link's direction, from the captured component's first input to
    // the source, which logs it once. The engine's capture pointer is cleared as well.
    Modifier().ReleaseMouseCapture();
    EXPECT_EQ(LogWith("release"), std::vector<std::string>{"source release"});
    EXPECT_EQ(m_engine->m_pMouseCaptureInst, nullptr);

    // With no input there is no link to send the release along, yet the capture must still end.
    m_engine->m_pMouseCaptureInst = source;
    Modifier().ReleaseMouseCapture();
    EXPECT_EQ(m_engine->m_pMouseCaptureInst, nullptr) << "a component without inputs";
}

} // namespace
} // namespace editor_test
