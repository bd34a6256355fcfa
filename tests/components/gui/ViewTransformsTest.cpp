// Clip, Smooth, Scale, Rotate, Translate and Draw Loop under the probe root:
// what they draw (pixel probes), what reaches the components below them
// (probes) and what goes up through them.
#include "components/gui/drawing/ViewTransforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "components/gui/GuiTestSupport.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/gdiplus/PixelProbe.h"
#include "platform/gdiplus/Region.h"

namespace gui_test {
namespace {

using pf_test::PixelAt;

constexpr short kTranslate = 84;
constexpr short kRotate = 107;
constexpr short kDrawLoop = 116;
constexpr short kScale = 162;
constexpr short kSmooth = 224;
constexpr short kClip = 428;

constexpr Gdiplus::ARGB kWhite = 0xFFFFFFFF;
constexpr Gdiplus::ARGB kBlue = 0xFF0000FF;
constexpr Gdiplus::ARGB kGreen = 0xFF00FF00;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A mouse probe that also records the points of hit tests and the state of
// the Graphics at every paint.
class PointProbe : public MouseProbe {
public:
    using MouseProbe::MouseProbe;

    bool L2R_HitTest(int flag, int stamp, float x, float y, short index) override
    {
        m_hits.push_back(Gdiplus::PointF(x, y));
        return MouseProbe::L2R_HitTest(flag, stamp, x, y, index);
    }
    int L2R_GetMouseCursor(int stamp, short index, float x, float y) override
    {
        m_cursorPoints.push_back(Gdiplus::PointF(x, y));
        return MouseProbe::L2R_GetMouseCursor(stamp, index, x, y);
    }
    void L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom, short index,
                   CInstBase* drawOwner, const Gdiplus::RectF* clip) override
    {
        if (graphics)
            m_states.push_back({graphics->GetSmoothingMode(), graphics->GetTextRenderingHint()});
        if (m_onPaint)
            m_onPaint();
        MouseProbe::L2R_Paint(stamp, graphics, x, y, zoom, index, drawOwner, clip);
    }

    struct State {
        Gdiplus::SmoothingMode smoothing;
        Gdiplus::TextRenderingHint hint;
    };
    std::vector<Gdiplus::PointF> m_hits;
    std::vector<Gdiplus::PointF> m_cursorPoints;
    std::vector<State> m_states;
    std::function<void()> m_onPaint;
};

class ViewTransformsTest : public GuiTest {
protected:
    // A component of the type below `above` (the probe root when none),
    // with sources on its float or int inputs from 1 on.
    CInstBase* Node(short typeId, const std::vector<float>& inputs, CInstBase* above = nullptr)
    {
        CInstBase* node = Make(typeId);
        EXPECT_NE(node, nullptr);
        Link(above ? above : Head(), 0, node);
        for (size_t i = 0; i < inputs.size(); ++i) {
            ValueSource* source = NewSource(node->GetInput(int(i) + 1)->GetType());
            source->m_float = inputs[i];
            source->m_bool = inputs[i] != 0.0f;
            Link(source, 0, node, int(i) + 1);
        }
        return node;
    }
    // A filled rectangle of an area (grid squares) and colour below `above`.
    CInstBase* Fill(CInstBase* above, const Gdiplus::RectF& area, Gdiplus::ARGB colour = kBlue,
                    short typeId = kFilledRectangle)
    {
        CInstBase* fill = Make(typeId);
        Link(above, 0, fill);
        ValueSource* areaSource = NewSource(pf::conn::Area);
        areaSource->m_area = area;
        Link(areaSource, 0, fill, 1);
        ValueSource* colourSource = NewSource(pf::conn::Colour);
        colourSource->m_colour = colour;
        Link(colourSource, 0, fill, 2);
        return fill;
    }
    CInstBase* ClipNode(const Gdiplus::RectF& area, int mode, CInstBase* above = nullptr)
    {
        CInstBase* clip = Node(kClip, {}, above);
        ValueSource* areaSource = NewSource(pf::conn::Area);
        areaSource->m_area = area;
        Link(areaSource, 0, clip, 1);
        ValueSource* modeSource = NewSource(pf::conn::Int);
        modeSource->m_float = float(mode);
        Link(modeSource, 0, clip, 2);
        return clip;
    }
    PointProbe* NewPointProbe(CInstBase* above)
    {
        auto* probe = Add<PointProbe>(OwnSymbol({pf::conn::View}, {pf::conn::View}), &m_log);
        Link(above, 0, probe);
        return probe;
    }
    // The region's bounds after a request from `probe` went up with it, and
    // the bounds the probe root received.
    std::pair<Gdiplus::RectF, std::optional<Gdiplus::RectF>> RegionUp(PaintProbe* probe, const Gdiplus::RectF& area)
    {
        Gdiplus::Region region(area);
        const size_t before = Head()->m_regions.size();
        probe->GetInput(0)->RedrawArea(m_engine->NextCallId(), &region);
        Gdiplus::RectF after;
        region.GetBounds(&after, nullptr);
        std::optional<Gdiplus::RectF> received;
        if (Head()->m_regions.size() > before)
            received = Head()->m_regions.back().bounds;
        return {after, received};
    }
};

// The ink of a white render spans columns left..right and rows
// top..bottom.
void ExpectInkBox(const Gdiplus::Bitmap& bitmap, int left, int top, int right, int bottom)
{
    EXPECT_TRUE(pf_test::ExpectInkBox(bitmap, left, top, right, bottom, 0, kWhite));
}

// ---------------------------------------------------------------------------
// Clip

// A first Clip (mode 0) limits drawing to A; a second combines B with it by
// its mode; a rectangle over the whole view below shows the result. Then a
// branch beside the first Clip draws C, outside both: the clip was given
// back.
TEST_F(ViewTransformsTest, ClipModesCombineByTheirTable)
{
    const Gdiplus::RectF a(2, 2, 6, 4), b(5, 3, 6, 4), c(12, 0, 4, 2);
    const auto inside = [](const Gdiplus::RectF& area, int x, int y) {
        return x >= area.X * 8 && x < (area.X + area.Width) * 8 && y >= area.Y * 8 && y < (area.Y + area.Height) * 8;
    };
    struct Case {
        int mode;
        std::function<bool(bool, bool)> combine;
    };
    const Case cases[] = {
        {-1, [](bool inA, bool inB) { return inA && inB; }}, {0, [](bool inA, bool inB) { return inA && inB; }},
        {1, [](bool inA, bool inB) { return inA || inB; }},  {2, [](bool inA, bool inB) { return inB && !inA; }},
        {3, [](bool inA, bool inB) { return inA && !inB; }}, {4, [](bool inA, bool inB) { return inA != inB; }},
        {7, [](bool inA, bool inB) { return inA != inB; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        CInstBase* first = ClipNode(a, 0);
        Fill(ClipNode(b, k.mode, first), Gdiplus::RectF(0, 0, 16, 8));
        Fill(Head(), c, kGreen);
        const auto bitmap = Render(8.0f);
        int wrong = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 128; ++x) {
                const Gdiplus::ARGB expected = k.combine(inside(a, x, y), inside(b, x, y)) ? kBlue
                    : inside(c, x, y)                                                 ? kGreen
                                                                                      : kWhite;
                wrong += PixelAt(*bitmap, x, y) != expected;
            }
        EXPECT_EQ(wrong, 0);
        ClearChain();
    }
}

TEST_F(ViewTransformsTest, ClipWithoutAnAreaPassesThePaintOnUnchanged)
{
    CInstBase* clip = Node(kClip, {1.0f});
    PaintProbe* probe = NewPaintProbe();
    Link(clip, 0, probe);
    Fill(probe, Gdiplus::RectF(0, 0, 16, 8));
    const Gdiplus::RectF view(0, 0, 128, 64);
    CInstBase owner(m_engine.get(), Root(), nullptr, 0, 0);
    Gdiplus::Bitmap bitmap(128, 64);
    {
        Gdiplus::Graphics graphics(&bitmap);
        Head()->Paint(graphics, 3.0f, 4.0f, 10.0f, &owner, &view);
    }
    ASSERT_EQ(probe->m_paints.size(), 1u);
    const PaintRecord& paint = probe->m_paints[0];
    EXPECT_EQ(paint.x, 3.0f);
    EXPECT_EQ(paint.y, 4.0f);
    EXPECT_EQ(paint.zoom, 10.0f);
    EXPECT_EQ(paint.drawOwner, &owner);
    ASSERT_TRUE(paint.clip);
    EXPECT_EQ(Values(*paint.clip), Values(view));
    EXPECT_EQ(pf_test::CountColour(bitmap, kBlue), 128 * 64);
}

// ---------------------------------------------------------------------------
// Smooth

// Inside an anti-aliased panel, a Smooth with its input false draws its
// branch aliased (alpha 0 or 255 only on a transparent bitmap) and gives
// the settings back for the branch beside it, which is anti-aliased.
TEST_F(ViewTransformsTest, SmoothSwitchesSmoothingForItsBranchOnly)
{
    CInstBase* on = Node(kSmooth, {1.0f});
    CInstBase* off = Node(kSmooth, {0.0f}, on);
    PointProbe* inside = NewPointProbe(off);
    Fill(inside, Gdiplus::RectF(1, 1, 6, 5), kBlue, kFilledEllipse);
    PointProbe* beside = NewPointProbe(on);
    Fill(beside, Gdiplus::RectF(9, 1, 6, 5), kBlue, kFilledEllipse);
    const auto bitmap = Head()->Render(8.0f, 0x00000000);

    int aliasedHalfTones = 0, smoothHalfTones = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            const Gdiplus::ARGB alpha = PixelAt(*bitmap, x, y) >> 24;
            const bool halfTone = alpha != 0 && alpha != 255;
            (x < 64 ? aliasedHalfTones : smoothHalfTones) += halfTone;
        }
    EXPECT_EQ(aliasedHalfTones, 0);
    EXPECT_GT(smoothHalfTones, 20);

    ASSERT_EQ(inside->m_states.size(), 1u);
    EXPECT_EQ(inside->m_states[0].smoothing, Gdiplus::SmoothingModeNone);
    EXPECT_EQ(inside->m_states[0].hint, Gdiplus::TextRenderingHintSystemDefault);
    ASSERT_EQ(beside->m_states.size(), 1u);
    EXPECT_EQ(beside->m_states[0].smoothing, Gdiplus::SmoothingModeAntiAlias);
    EXPECT_EQ(beside->m_states[0].hint, Gdiplus::TextRenderingHintAntiAlias);
}

// ---------------------------------------------------------------------------
// Scale, Rotate, Translate: points, hit tests and regions

// Each transform between the probe root and a probe: a click, a hit test
// and a cursor query reach the probe at the children's point, the record
// comes back as it went; a region going up reaches the root carried into its view and the
// caller gets its own back.
TEST_F(ViewTransformsTest, TransformsCarryPointsDownAndRegionsUp)
{
    struct Case {
        const char* name;
        short typeId;
        std::vector<float> inputs;
        Gdiplus::PointF click, children;
        Gdiplus::RectF region, above;
    };
    const Case cases[] = {
        {"scale (2, 2)", kScale, {2, 2}, {4, 2}, {2, 1}, {1, 1, 1, 1}, {2, 2, 2, 2}},
        {"scale (0.5, 4)", kScale, {0.5f, 4}, {4, 2}, {8, 0.5f}, {1, 1, 2, 1}, {0.5f, 4, 1, 4}},
        {"rotate 90 about (2, 2)", kRotate, {2, 2, 90}, {3, 2}, {2, 1}, {2, 1, 1, 1}, {2, 2, 1, 1}},
        {"rotate -90 about (2, 2)", kRotate, {2, 2, -90}, {3, 2}, {2, 3}, {2, 2, 1, 1}, {2, 1, 1, 1}},
        {"rotate about the click", kRotate, {3, 2, 45}, {3, 2}, {3, 2}, {3, 2, 0, 0}, {3, 2, 0, 0}},
        {"translate (1, 0.5)", kTranslate, {1, 0.5f}, {3, 2}, {2, 1.5f}, {1, 1, 1, 1}, {2, 1.5f, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstBase* transform = Node(c.typeId, c.inputs);
        PointProbe* probe = NewPointProbe(transform);
        const CMouseEvent back = Head()->Mouse(0, c.click.X, c.click.Y);
        ASSERT_EQ(probe->m_mice.size(), 1u);
        EXPECT_NEAR(probe->m_mice[0].x, c.children.X, 1e-5);
        EXPECT_NEAR(probe->m_mice[0].y, c.children.Y, 1e-5);
        EXPECT_EQ(probe->m_mice[0].panelX, c.click.X);
        EXPECT_EQ(probe->m_mice[0].panelY, c.click.Y);
        EXPECT_EQ(back.m_x, c.click.X);
        EXPECT_EQ(back.m_y, c.click.Y);

        Head()->HitTest(c.click.X, c.click.Y);
        ASSERT_EQ(probe->m_hits.size(), 1u);
        EXPECT_NEAR(probe->m_hits[0].X, c.children.X, 1e-5);
        EXPECT_NEAR(probe->m_hits[0].Y, c.children.Y, 1e-5);
        probe->m_cursor = 7;
        EXPECT_EQ(Head()->Cursor(c.click.X, c.click.Y), 7);
        ASSERT_EQ(probe->m_cursorPoints.size(), 1u);
        EXPECT_NEAR(probe->m_cursorPoints[0].X, c.children.X, 1e-5);
        EXPECT_NEAR(probe->m_cursorPoints[0].Y, c.children.Y, 1e-5);

        if (c.region.Width > 0) {
            const auto [after, received] = RegionUp(probe, c.region);
            ASSERT_TRUE(received);
            EXPECT_NEAR(received->X, c.above.X, 1e-5);
            EXPECT_NEAR(received->Y, c.above.Y, 1e-5);
            EXPECT_NEAR(received->Width, c.above.Width, 1e-5);
            EXPECT_NEAR(received->Height, c.above.Height, 1e-5);
            EXPECT_EQ(Values(after), Values(c.region));
        }
        ClearChain();
    }
}

// Rotated back about the centre: the point's angle is taken with atan2,
// which gives what the angle from acos(dx / r) (negated below the centre)
// gives wherever that is a number, and a number also where rounding puts
// dx / r beyond 1 (points nearly on the horizontal through the centre).
TEST_F(ViewTransformsTest, RotatedPointsMatchTheAcosAngleAndStayFinite)
{
    const Gdiplus::PointF centre(0.1f, 0.3f);
    const auto byAcos = [&](const Gdiplus::PointF& point, double degrees) {
        const double dx = point.X - centre.X, dy = point.Y - centre.Y, r = std::sqrt(dx * dx + dy * dy);
        double angle = std::acos(dx / r);
        if (dy < 0)
            angle = -angle;
        angle -= degrees * 2.0 * 3.14159265358979323846 / 360.0;
        return Gdiplus::PointF(float(centre.X + r * std::cos(angle)), float(centre.Y + r * std::sin(angle)));
    };
    for (float x : {-3.0f, -0.5f, 0.7f, 2.0f})
        for (float y : {-2.0f, 0.0f, 0.9f, 4.0f})
            for (float degrees : {0.0f, 30.0f, -135.0f, 720.5f}) {
                const Gdiplus::PointF point(x, y);
                const Gdiplus::PointF back = pf::gui::RotateBack(point, centre, degrees);
                const Gdiplus::PointF expected = byAcos(point, degrees);
                EXPECT_NEAR(back.X, expected.X, 1e-5) << x << ", " << y << ", " << degrees;
                EXPECT_NEAR(back.Y, expected.Y, 1e-5) << x << ", " << y << ", " << degrees;
            }
    for (float dy : {0.0f, 1e-8f, -1e-8f, 1e-30f}) {
        for (float dx : {0.7f, -0.7f, 1e-7f, 12345.678f}) {
            const Gdiplus::PointF point(centre.X + dx, centre.Y + dy);
            const Gdiplus::PointF back = pf::gui::RotateBack(point, centre, 30.0f);
            EXPECT_TRUE(std::isfinite(back.X) && std::isfinite(back.Y)) << dx << ", " << dy;
            EXPECT_NEAR(std::hypot(back.X - centre.X, back.Y - centre.Y),
                        std::hypot(point.X - centre.X, point.Y - centre.Y), 1e-6 * (1.0 + std::fabs(dx)));
        }
    }
    // The centre itself stays.
    const Gdiplus::PointF same = pf::gui::RotateBack(centre, centre, 90.0f);
    EXPECT_EQ(same.X, centre.X);
    EXPECT_EQ(same.Y, centre.Y);
}

// Translate by (1, 0.5): a paint clip rectangle (0, 0, 80, 40) at zoom 8
// reaches the children as (-8, -4, 80, 40); without one, none.
TEST_F(ViewTransformsTest, TranslateMovesThePaintClipRectangle)
{
    CInstBase* translate = Node(kTranslate, {1, 0.5f});
    PaintProbe* probe = NewPaintProbe();
    Link(translate, 0, probe);
    const Gdiplus::RectF clip(0, 0, 80, 40);
    Gdiplus::Bitmap bitmap(16, 16);
    Gdiplus::Graphics graphics(&bitmap);
    Head()->Paint(graphics, 0.0f, 0.0f, 8.0f, nullptr, &clip);
    Head()->Paint(graphics, 0.0f, 0.0f, 8.0f);
    ASSERT_EQ(probe->m_paints.size(), 2u);
    ASSERT_TRUE(probe->m_paints[0].clip);
    EXPECT_EQ(Values(*probe->m_paints[0].clip), AreaValues({-8, -4, 80, 40}));
    EXPECT_FALSE(probe->m_paints[1].clip);
    EXPECT_EQ(Values(clip), AreaValues({0, 0, 80, 40}));
}

// A control below a Translate asks where its rectangle is in the window:
// the question goes up moved by the offsets, the answered place comes back.
TEST_F(ViewTransformsTest, TranslateMovesTheWindowAreaQuestion)
{
    CInstBase* translate = Node(kTranslate, {1, 0.5f});
    PaintProbe* probe = NewPaintProbe();
    Link(translate, 0, probe);
    Head()->m_windowOrigin = Gdiplus::PointF(100, 50);
    float x = 1, y = 1, width = 2, height = 3;
    EXPECT_TRUE(probe->WndArea(x, y, width, height));
    ASSERT_EQ(Head()->m_wndAreas.size(), 1u);
    EXPECT_EQ(Values(Head()->m_wndAreas[0].area), AreaValues({2, 1.5f, 2, 3}));
    EXPECT_EQ(AreaValues({x, y, width, height}), AreaValues({116, 62, 16, 24}));

    Head()->m_answersWndArea = false;
    x = 1, y = 1, width = 2, height = 3;
    EXPECT_FALSE(probe->WndArea(x, y, width, height));
    EXPECT_EQ(AreaValues({x, y, width, height}), AreaValues({1, 1, 2, 3}));
}

// ---------------------------------------------------------------------------
// Scale, Rotate, Translate: painting

// What is drawn below each transform, and the transform given back for the
// rectangle drawn beside it (its place unchanged).
TEST_F(ViewTransformsTest, TransformsPaintTheirChildrenAndGiveTheTransformBack)
{
    struct Case {
        const char* name;
        std::vector<std::pair<short, std::vector<float>>> chain; // from the top
        Gdiplus::RectF child;
        int left, top, right, bottom; // the child's ink
    };
    const Case cases[] = {
        {"scale (2, 2)", {{kScale, {2, 2}}}, {1, 1, 2, 2}, 16, 16, 47, 47},
        {"rotate 90 about (4, 4)", {{kRotate, {4, 4, 90}}}, {4, 2, 4, 2}, 32, 32, 47, 63},
        {"translate (1, 0.5)", {{kTranslate, {1, 0.5f}}}, {0, 0, 2, 2}, 8, 4, 23, 19},
        // The offsets of a Translate are lengths of the view above it: under
        // a Scale by 2 they are doubled too.
        {"scale then translate", {{kScale, {2, 2}}, {kTranslate, {1, 0}}}, {0, 0, 1, 1}, 16, 0, 31, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstBase* above = Head();
        for (const auto& [typeId, inputs] : c.chain)
            above = Node(typeId, inputs, above);
        Fill(above, c.child);
        // Drawn after the transforms, beside them.
        Fill(Head(), Gdiplus::RectF(14, 6, 2, 2), kGreen);
        const auto bitmap = Render(8.0f);
        int blueLeft = 128, blueTop = 64, blueRight = -1, blueBottom = -1;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 128; ++x)
                if (PixelAt(*bitmap, x, y) == kBlue) {
                    blueLeft = std::min(blueLeft, x);
                    blueTop = std::min(blueTop, y);
                    blueRight = std::max(blueRight, x);
                    blueBottom = std::max(blueBottom, y);
                }
        EXPECT_EQ(AreaValues({float(blueLeft), float(blueTop), float(blueRight), float(blueBottom)}),
                  AreaValues({float(c.left), float(c.top), float(c.right), float(c.bottom)}));
        EXPECT_EQ(pf_test::CountColour(*bitmap, kGreen), 16 * 16);
        EXPECT_EQ(PixelAt(*bitmap, 120, 56), kGreen);
        ClearChain();
    }
}

// The centre of a Rotate is where its point is drawn: the view's point by
// the paint's offsets, then the transforms above. Under a Scale by 2, in a
// paint with offsets (-16, -8), the square (2, 2, 1, 1) turns about its own
// corner (2, 2), drawn at (64, 48).
TEST_F(ViewTransformsTest, RotateTurnsAboutWhereItsCentreIsDrawn)
{
    CInstBase* rotate = Node(kRotate, {2, 2, 90}, Node(kScale, {2, 2}));
    Fill(rotate, Gdiplus::RectF(2, 2, 1, 1));
    Gdiplus::Bitmap bitmap(128, 96);
    {
        Gdiplus::Graphics graphics(&bitmap);
        graphics.Clear(Gdiplus::Color(kWhite));
        Head()->Paint(graphics, -16.0f, -8.0f, 8.0f);
    }
    ExpectInkBox(bitmap, 48, 48, 63, 63);
}

// A transform the layer refuses paints nothing below it; the transform is
// left as it was for the component drawn after it, and a redraw region from
// below becomes a redraw of the whole view.
TEST_F(ViewTransformsTest, ARefusedTransformPaintsNothingBelowIt)
{
    struct Case {
        const char* name;
        short typeId;
        std::vector<float> inputs;
    };
    const Case cases[] = {
        {"scale 0", kScale, {0, 2}},
        {"scale NaN", kScale, {kNaN, 1}},
        {"scale infinite", kScale, {1, kInfinity}},
        {"rotate NaN", kRotate, {2, 2, kNaN}},
        {"rotate about an infinite centre", kRotate, {kInfinity, 2, 30}},
        {"translate infinite", kTranslate, {kInfinity, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstBase* transform = Node(c.typeId, c.inputs);
        PointProbe* below = NewPointProbe(transform);
        Fill(below, Gdiplus::RectF(0, 0, 16, 8));
        Fill(Head(), Gdiplus::RectF(4, 2, 4, 4), kGreen, kFilledEllipse);
        const auto bitmap = Render(8.0f);
        EXPECT_TRUE(below->m_paints.empty());
        EXPECT_EQ(pf_test::CountColour(*bitmap, kBlue), 0);
        EXPECT_EQ(PixelAt(*bitmap, 48, 32), kGreen);
        ExpectInkBox(*bitmap, 32, 16, 63, 47);

        const size_t invalidates = Head()->m_invalidates.size();
        const auto [after, received] = RegionUp(below, Gdiplus::RectF(1, 1, 1, 1));
        EXPECT_FALSE(received);
        EXPECT_EQ(Head()->m_invalidates.size(), invalidates + 1);
        EXPECT_EQ(Values(after), AreaValues({1, 1, 1, 1}));
        ClearChain();
    }
}

// ---------------------------------------------------------------------------
// Draw Loop

class DrawLoopTest : public ViewTransformsTest {
protected:
    // Values seen by a probe below the loop at each pass, read from the
    // loop's output 1 as a component below would read them.
    std::vector<float> Passes(float start, float step, float end)
    {
        CInstBase* loop = Node(kDrawLoop, {start, step, end});
        PointProbe* probe = NewPointProbe(loop);
        std::vector<float> values;
        probe->m_onPaint = [&] { values.push_back(loop->GetOutput(1)->GetFloat(m_engine->NextCallId())); };
        Render(8.0f);
        ClearChain();
        return values;
    }
};

TEST_F(DrawLoopTest, PassesFromStartWhileBelowEndAtMost1001)
{
    EXPECT_EQ(Passes(0, 0.25f, 1), (std::vector<float>{0, 0.25f, 0.5f, 0.75f}));
    EXPECT_TRUE(Passes(5, 1, 5).empty());
    EXPECT_TRUE(Passes(6, -1, 5).empty());
    EXPECT_TRUE(Passes(kNaN, 1, 5).empty());
    const std::vector<float> still = Passes(0, 0, 1);
    EXPECT_EQ(still.size(), 1001u);
    EXPECT_EQ(still.back(), 0.0f);
    EXPECT_EQ(Passes(0, 1e-9f, 1).size(), 1001u);
    EXPECT_EQ(Passes(0, -1, 1).size(), 1001u);
    EXPECT_EQ(Passes(-1, 0.5f, 0.25f), (std::vector<float>{-1, -0.5f, 0}));
}

// Each pass: the value set, a trigger with a new stamp out of output 1,
// then the paint with the paint's stamp, offsets, zoom and clip rectangle
// but no draw owner.
TEST_F(DrawLoopTest, EachPassTriggersThenPaintsWithoutADrawOwner)
{
    CInstBase* loop = Node(kDrawLoop, {0, 1, 3});
    PointProbe* probe = NewPointProbe(loop);
    TriggerProbe* triggers = NewTriggerProbe(pf::conn::Float);
    Link(loop, 1, triggers);
    triggers->m_triggers.clear();
    std::vector<size_t> triggersAtPaint;
    probe->m_onPaint = [&] { triggersAtPaint.push_back(triggers->m_triggers.size()); };
    CInstBase owner(m_engine.get(), Root(), nullptr, 0, 0);
    const Gdiplus::RectF clip(1, 2, 3, 4);
    Gdiplus::Bitmap bitmap(8, 8);
    Gdiplus::Graphics graphics(&bitmap);
    Head()->Paint(graphics, 5.0f, 6.0f, 12.0f, &owner, &clip);

    ASSERT_EQ(probe->m_paints.size(), 3u);
    EXPECT_EQ(triggersAtPaint, (std::vector<size_t>{1, 2, 3}));
    const int stamp = probe->m_paints[0].stamp;
    std::vector<int> triggerStamps = triggers->Stamps();
    for (const PaintRecord& paint : probe->m_paints) {
        EXPECT_EQ(paint.stamp, stamp);
        EXPECT_EQ(paint.x, 5.0f);
        EXPECT_EQ(paint.y, 6.0f);
        EXPECT_EQ(paint.zoom, 12.0f);
        EXPECT_EQ(paint.drawOwner, nullptr);
        ASSERT_TRUE(paint.clip);
        EXPECT_EQ(Values(*paint.clip), Values(clip));
    }
    ASSERT_EQ(triggerStamps.size(), 3u);
    EXPECT_NE(triggerStamps[0], triggerStamps[1]);
    EXPECT_NE(triggerStamps[1], triggerStamps[2]);
    EXPECT_NE(triggerStamps[0], stamp);
}

} // namespace
} // namespace gui_test
