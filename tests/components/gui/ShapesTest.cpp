// The shapes and GUI Test under the probe root, drawn into bitmaps (aliased
// unless said) and checked by pixel probes; the composite front-panel scene
// of every drawing component against its golden images.
#include "components/gui/drawing/Shapes.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "components/data/values/StringValue.h"
#include "components/gui/GuiTestSupport.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/gdiplus/DrawHelpers.h"
#include "platform/gdiplus/PixelProbe.h"

namespace gui_test {
namespace {

using pf_test::PixelAt;

constexpr short kFilledRoundRectangle = 53;
constexpr short kLine = 62;
constexpr short kGuiTest = 70;
constexpr short kRoundRectangle = 98;
constexpr short kArc = 109;
constexpr short kRectangle = 219;
constexpr short kEllipse = 221;

constexpr Gdiplus::ARGB kShapesWhite = 0xFFFFFFFF;
constexpr Gdiplus::ARGB kShapesRed = 0xFFFF0000;
constexpr Gdiplus::ARGB kShapesBlue = 0xFF0000FF;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The ink on a white render spans columns left..right and rows
// top..bottom, each side within `tol` pixels.
::testing::AssertionResult InkBox(const Gdiplus::Bitmap& bitmap, int left, int top, int right, int bottom,
                                  int tol = 0)
{
    return pf_test::ExpectInkBox(bitmap, left, top, right, bottom, tol, kShapesWhite);
}

bool IsOutline(short typeId)
{
    return typeId == kRectangle || typeId == kEllipse || typeId == kRoundRectangle || typeId == kLine
        || typeId == kArc;
}

class ShapesTest : public GuiTest {
protected:
    // A shape made by the factory below `above` (the probe root when none),
    // its area from a source when given. Outlines get a black pen one pixel
    // wide at zoom 8 (a Pen component), filled shapes blue.
    CInstBase* Shape(short typeId, std::optional<Gdiplus::RectF> area, CInstBase* above = nullptr)
    {
        CInstBase* shape = Make(typeId);
        EXPECT_NE(shape, nullptr);
        Link(above ? above : Head(), 0, shape);
        if (area) {
            ValueSource* source = NewSource(pf::conn::Area);
            source->m_area = area;
            Link(source, 0, shape, 1);
        }
        if (IsOutline(typeId))
            Link(PenOfWidth(0.125f), 0, shape, 2);
        else
            LinkColour(shape, kShapesBlue);
        return shape;
    }
    CInstBase* PenOfWidth(float width)
    {
        CInstBase* pen = Make(kPen);
        ValueSource* source = NewSource(pf::conn::Float);
        source->m_float = width;
        Link(source, 0, pen, 1);
        return pen;
    }
    void LinkColour(CInstBase* shape, Gdiplus::ARGB colour)
    {
        ValueSource* source = NewSource(pf::conn::Colour);
        source->m_colour = colour;
        Link(source, 0, shape, 2);
    }
    // A String component holding a text, as the user types it.
    CInstString* Text(const char* text)
    {
        auto* string = Make<CInstString>(88);
        EXPECT_NE(string, nullptr);
        string->SetValue(text);
        return string;
    }
    // Replaces what feeds input 2 of a shape.
    void Feed(CInstBase* shape, CInstBase* source, int input = 2)
    {
        for (CLink* link : std::vector<CLink*>(shape->GetInput(input)->GetLinks()))
            DeleteLink(link);
        Link(source, 0, shape, input);
    }
};

// ---------------------------------------------------------------------------
// Each closed shape at (2, 2, 4, 4) at zoom 8, that is pixels 16 to 48:
// corner, edge middle and centre pixels tell the shapes apart, nothing is
// drawn outside the box (an outline may reach half its pen width beyond).
TEST_F(ShapesTest, EachShapeDrawsItsGeometryInItsArea)
{
    struct Case {
        short typeId;
        bool corner, edgeMiddle, centre;
    };
    const Case cases[] = {
        {kRectangle, true, true, false},      {kFilledRectangle, true, true, true},
        {kEllipse, false, true, false},       {kFilledEllipse, false, true, true},
        {kRoundRectangle, false, true, false}, {kFilledRoundRectangle, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        Shape(c.typeId, Gdiplus::RectF(2, 2, 4, 4));
        const auto bitmap = Render(8.0f);
        EXPECT_EQ(PixelAt(*bitmap, 16, 16) != kShapesWhite, c.corner);
        EXPECT_EQ(PixelAt(*bitmap, 32, 16) != kShapesWhite, c.edgeMiddle);
        EXPECT_EQ(PixelAt(*bitmap, 16, 32) != kShapesWhite, c.edgeMiddle);
        EXPECT_EQ(PixelAt(*bitmap, 32, 32) != kShapesWhite, c.centre);
        EXPECT_TRUE(InkBox(*bitmap, 16, 16, 48, 48, 1));
        ClearChain();
    }
}

// A point (x, y) of the view lands at (x * zoom - x offset, y * zoom - y
// offset); sizes are only scaled.
TEST_F(ShapesTest, TheAreaLandsByTheZoomAndTheOffsets)
{
    Shape(kFilledRectangle, Gdiplus::RectF(1, 1, 2, 1.5f));
    Gdiplus::Bitmap bitmap(64, 64);
    {
        Gdiplus::Graphics graphics(&bitmap);
        Head()->Paint(graphics, -8.0f, 4.0f, 10.0f);
    }
    pf_test::InkBox box = pf_test::InkBounds(bitmap);
    EXPECT_EQ(box.left, 18);
    EXPECT_EQ(box.top, 6);
    EXPECT_EQ(box.Width(), 20);
    EXPECT_EQ(box.Height(), 15);
}

TEST_F(ShapesTest, AShapeWithoutAreaDrawsNothingAndTheChainGoesOn)
{
    CInstBase* rectangle = Shape(kRectangle, std::nullopt);
    Shape(kFilledEllipse, Gdiplus::RectF(2, 2, 4, 4), rectangle);
    const auto bitmap = Render(8.0f);
    EXPECT_EQ(pf_test::CountColour(*bitmap, 0xFF000000), 0);
    EXPECT_EQ(PixelAt(*bitmap, 32, 32), kShapesBlue);
    EXPECT_TRUE(InkBox(*bitmap, 16, 16, 47, 47, 1));
}

// Without a pen or a colour nothing is drawn; an area, a pen width or a
// corner that is not a finite number draws nothing either, and the next
// component of the chain is drawn.
TEST_F(ShapesTest, MissingOrUnusableValuesDrawNothingAndTheChainGoesOn)
{
    struct Case {
        const char* what;
        short typeId;
        Gdiplus::RectF area;
        float penWidth; // for outlines; 0: no pen
        bool colour;    // for filled shapes
    };
    const Case cases[] = {
        {"no pen", kRectangle, Gdiplus::RectF(1, 1, 4, 4), 0.0f, false},
        {"no colour", kFilledEllipse, Gdiplus::RectF(1, 1, 4, 4), 0.0f, false},
        {"NaN x", kFilledRectangle, Gdiplus::RectF(kNaN, 1, 4, 4), 0.0f, true},
        {"infinite width", kFilledRectangle, Gdiplus::RectF(1, 1, kInfinity, 4), 0.0f, true},
        {"NaN height", kLine, Gdiplus::RectF(1, 1, 4, kNaN), 0.125f, false},
        {"beyond the float range at the zoom", kFilledEllipse, Gdiplus::RectF(1, 1, 3e38f, 4), 0.0f, true},
        {"infinite pen", kEllipse, Gdiplus::RectF(1, 1, 4, 4), kInfinity, false},
        {"infinite pen", kArc, Gdiplus::RectF(1, 1, 4, 4), kInfinity, false},
        // Refused by the drawing layer, which keeps the status.
        {"negative width", kRectangle, Gdiplus::RectF(5, 1, -4, 4), 0.125f, false},
        {"negative height", kFilledRectangle, Gdiplus::RectF(1, 5, 4, -4), 0.0f, true},
        {"negative width", kFilledEllipse, Gdiplus::RectF(5, 1, -4, 4), 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CInstBase* shape = Make(c.typeId);
        Link(Head(), 0, shape);
        ValueSource* area = NewSource(pf::conn::Area);
        area->m_area = c.area;
        Link(area, 0, shape, 1);
        if (c.penWidth != 0.0f)
            Link(PenOfWidth(c.penWidth), 0, shape, 2);
        if (c.colour)
            LinkColour(shape, kShapesRed);
        Shape(kFilledRectangle, Gdiplus::RectF(10, 2, 2, 2), shape);
        const auto bitmap = Render(8.0f);
        EXPECT_TRUE(InkBox(*bitmap, 80, 16, 95, 31));
        EXPECT_EQ(PixelAt(*bitmap, 88, 24), kShapesBlue);
        ClearChain();
    }
    EXPECT_TRUE(Messages().empty());
}

// Nothing linked to the corner input: corner squares one grid square wide,
// 8 pixels at zoom 8, the outline of the drawing helpers; a linked corner
// is its value in grid squares.
TEST_F(ShapesTest, RoundRectangleCornersAreOneGridSquareUnlessLinked)
{
    const Gdiplus::RectF area(2, 1, 10, 5);
    Shape(kRoundRectangle, area);
    const auto drawn = Render(8.0f);

    const auto reference = [](float corner, bool filled) {
        auto bitmap = std::make_unique<Gdiplus::Bitmap>(128, 64);
        Gdiplus::Graphics graphics(bitmap.get());
        graphics.Clear(Gdiplus::Color(kShapesWhite));
        Gdiplus::Pen pen(Gdiplus::Color(0xFF000000), 1.0f);
        if (filled)
            FillRoundRectangleColor(&graphics, kShapesBlue, 16, 8, 80, 40, corner);
        else
            DrawRoundRectangle(&graphics, &pen, 16, 8, 80, 40, corner);
        return bitmap;
    };
    EXPECT_TRUE(pf_test::ImagesAlike(*drawn, *reference(8.0f, false), "round-rectangle-8", 0.0));
    EXPECT_FALSE(pf_test::ImagesAlike(*drawn, *reference(16.0f, false), "round-rectangle-16", 0.0));
    EXPECT_FALSE(pf_test::ImagesAlike(*drawn, *reference(0.0f, false), "round-rectangle-0", 0.0));
    // The corner's first pixel is left out, the edge's first straight pixel
    // is drawn.
    EXPECT_EQ(PixelAt(*drawn, 16, 8), kShapesWhite);
    EXPECT_NE(PixelAt(*drawn, 24, 8), kShapesWhite);

    ClearChain();
    CInstBase* filled = Shape(kFilledRoundRectangle, area);
    ValueSource* corner = NewSource(pf::conn::Float);
    corner->m_float = 2.0f;
    Link(corner, 0, filled, 3);
    EXPECT_TRUE(pf_test::ImagesAlike(*Render(8.0f), *reference(16.0f, true), "filled-round-rectangle-16", 0.0));
}

// The line runs from the area's corner (x, y) to (x + width, y + height):
// (2, 2, -1, 3) at zoom 10 from (20, 20) to (10, 50). Drawn anti-aliased, so
// that the end pixels, whose centres lie on the flat caps, carry ink.
TEST_F(ShapesTest, LineRunsFromTheCornerByTheSignedSize)
{
    CInstBase* line = Make(kLine);
    Link(Head(), 0, line);
    ValueSource* area = NewSource(pf::conn::Area);
    area->m_area = Gdiplus::RectF(2, 2, -1, 3);
    Link(area, 0, line, 1);
    Link(PenOfWidth(0.1f), 0, line, 2);
    Gdiplus::Bitmap bitmap(60, 60);
    {
        Gdiplus::Graphics graphics(&bitmap);
        graphics.Clear(Gdiplus::Color(kShapesWhite));
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        Head()->Paint(graphics, 0.0f, 0.0f, 10.0f);
    }
    EXPECT_NE(PixelAt(bitmap, 20, 20), kShapesWhite);
    EXPECT_NE(PixelAt(bitmap, 10, 50), kShapesWhite);
    EXPECT_NE(PixelAt(bitmap, 15, 35), kShapesWhite);
    EXPECT_EQ(PixelAt(bitmap, 20, 50), kShapesWhite);
    EXPECT_EQ(PixelAt(bitmap, 10, 20), kShapesWhite);
    EXPECT_TRUE(InkBox(bitmap, 10, 20, 20, 50, 1));
}

// Start 0 and sweep 90, clockwise on the screen: from the rightmost point
// down to the lowest, the lower-right quarter of the box.
TEST_F(ShapesTest, ArcSweepsClockwiseFromTheStartAngle)
{
    CInstBase* arc = Shape(kArc, Gdiplus::RectF(2, 1, 8, 6));
    ValueSource* start = NewSource(pf::conn::Float);
    ValueSource* sweep = NewSource(pf::conn::Float);
    sweep->m_float = 90.0f;
    Link(start, 0, arc, 3);
    Link(sweep, 0, arc, 4);
    const auto bitmap = Render(8.0f);
    // The box spans pixels 16 to 80 and 8 to 56, its centre (48, 32).
    EXPECT_TRUE(InkBox(*bitmap, 48, 32, 80, 56, 1));
    EXPECT_NE(PixelAt(*bitmap, 80, 32), kShapesWhite);
    EXPECT_NE(PixelAt(*bitmap, 48, 56), kShapesWhite);
    EXPECT_GT(pf_test::InkCount(*bitmap, kShapesWhite), 40);
}

// The area and the colour are pulled with the paint's stamp; the Arc's
// angles with new stamps.
TEST_F(ShapesTest, PullsCarryThePaintsStampButTheArcsAngles)
{
    PaintProbe* probe = NewPaintProbe();
    Link(Head(), 0, probe);
    CInstBase* rectangle = Make(kFilledRectangle);
    Link(probe, 0, rectangle);
    ValueSource* area = NewSource(pf::conn::Area);
    area->m_area = Gdiplus::RectF(1, 1, 2, 2);
    ValueSource* colour = NewSource(pf::conn::Colour);
    colour->m_colour = kShapesRed;
    Link(area, 0, rectangle, 1);
    Link(colour, 0, rectangle, 2);
    CInstBase* arc = Make(kArc);
    Link(probe, 0, arc);
    Link(area, 0, arc, 1);
    ValueSource* start = NewSource(pf::conn::Float);
    Link(start, 0, arc, 3);
    area->m_pullStamps.clear();
    colour->m_pullStamps.clear();
    Render(8.0f);
    ASSERT_EQ(probe->m_paints.size(), 1u);
    const int stamp = probe->m_paints[0].stamp;
    EXPECT_EQ(area->m_pullStamps, (std::vector<int>{stamp, stamp}));
    EXPECT_EQ(colour->m_pullStamps, std::vector<int>{stamp});
    ASSERT_EQ(start->m_pullStamps.size(), 1u);
    EXPECT_GT(start->m_pullStamps[0], stamp);
}

// TRED is half-transparent red: 0x80FF0000 over white.
TEST_F(ShapesTest, AFilledShapeTakesItsColourFromAText)
{
    CInstBase* rectangle = Shape(kFilledRectangle, Gdiplus::RectF(2, 2, 4, 4));
    Feed(rectangle, Text("TRED"));
    const auto bitmap = Render(8.0f);
    EXPECT_COLOUR(*bitmap, 32, 32, 0xFFFF7F7F, 1);
}

// "red,1.5" is 1.5 grid squares in the C locale whatever the program's
// locale says: 12 pixels at zoom 8, centred on the rectangle's edge.
TEST_F(ShapesTest, APenTextIsReadInTheCLocale)
{
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_LOG_(INFO) << "the de_DE.UTF-8 locale is missing: read in the C locale only";
    CInstBase* rectangle = Shape(kRectangle, Gdiplus::RectF(4, 2, 8, 4));
    Feed(rectangle, Text("red,1.5"));
    const auto bitmap = Render(8.0f);
    std::setlocale(LC_NUMERIC, before.c_str());
    // Across the left and right edges at x 32 and 96, along the row y 32.
    const std::vector<pf_test::InkRun> runs = pf_test::RunsAlong(*bitmap, 0, 32, 127, 32, kShapesWhite);
    const std::vector<pf_test::InkRun> expected = {{false, 26}, {true, 12}, {false, 52}, {true, 12}, {false, 26}};
    EXPECT_EQ(runs, expected);
    EXPECT_EQ(PixelAt(*bitmap, 32, 32), kShapesRed);
}

// GUI Test passes nothing: what is linked after its View output is never
// painted nor reached by the mouse, and its Float output answers 0.
TEST_F(ShapesTest, NothingPassesAGuiTest)
{
    CInstBase* test = Make(kGuiTest);
    Link(Head(), 0, test);
    MouseProbe* probe = NewMouseProbe();
    probe->m_claimsHits = true;
    probe->m_cursor = 3;
    Link(test, 0, probe);
    Shape(kFilledRectangle, Gdiplus::RectF(0, 0, 16, 8), test);
    const auto bitmap = Render(8.0f);
    EXPECT_EQ(pf_test::InkCount(*bitmap, kShapesWhite), 0);
    Head()->Mouse(0, 2, 2);
    Head()->Mouse(3, 2, 2);
    EXPECT_FALSE(Head()->HitTest(2, 2));
    EXPECT_EQ(Head()->Cursor(2, 2), -1);
    EXPECT_TRUE(probe->m_paints.empty());
    EXPECT_TRUE(probe->m_mice.empty());
    EXPECT_EQ(test->R2L_GetFloat(m_engine->NextCallId(), 1), 0.0f);
}

// ---------------------------------------------------------------------------
// A front panel of every drawing component of the folder without text:
// each shape, both gradients, a clip in mode 3 (exclude) and a rotated
// group, under an anti-aliasing Smooth, at zoom 8 and 12.
class DrawingSceneTest : public ShapesTest {
protected:
    CInstBase* Inputs(CInstBase* inst, const std::vector<std::pair<int, CInstBase*>>& inputs)
    {
        for (const auto& [input, source] : inputs)
            Link(source, 0, inst, input);
        return inst;
    }
    CInstBase* Area(float x, float y, float width, float height)
    {
        ValueSource* source = NewSource(pf::conn::Area);
        source->m_area = Gdiplus::RectF(x, y, width, height);
        return source;
    }
    CInstBase* Number(float value)
    {
        ValueSource* source = NewSource(pf::conn::Float);
        source->m_float = value;
        source->m_bool = value != 0.0f;
        return source;
    }
    // A component of the type below `above`, its inputs from 1 on fed by
    // the sources given.
    CInstBase* Below(CInstBase* above, short typeId, const std::vector<CInstBase*>& sources)
    {
        CInstBase* inst = Make(typeId);
        EXPECT_NE(inst, nullptr);
        Link(above, 0, inst);
        for (size_t i = 0; i < sources.size(); ++i)
            if (sources[i])
                Link(sources[i], 0, inst, int(i) + 1);
        return inst;
    }
    void BuildScene()
    {
        Head()->m_viewWidth = 32.0f;
        Head()->m_viewHeight = 20.0f;
        CInstBase* top = Below(Head(), 224, {Number(1)});
        CInstBase* chain = top;
        // Behind everything, a gentle linear gradient.
        chain = Below(chain, 446, {Area(0, 0, 32, 20), Text(""), Text("(255:235:240:250)"), Text("WHITE"),
                                   Number(90)});
        chain = Below(chain, kRectangle, {Area(1, 1, 5, 3), Text("black,0.25")});
        chain = Below(chain, kFilledRectangle, {Area(7, 1, 5, 3), Text("TBLUE")});
        chain = Below(chain, kEllipse, {Area(13, 1, 5, 3), Text("red,0.2,dash")});
        chain = Below(chain, kFilledEllipse, {Area(19, 1, 5, 3), Text("green")});
        chain = Below(chain, kRoundRectangle, {Area(25, 1, 6, 3), Text("(255:128:0:128),0.3")});
        chain = Below(chain, kFilledRoundRectangle, {Area(1, 5, 5, 3), Text("GREY"), Number(1.5f)});
        chain = Below(chain, kLine, {Area(7, 5, 5, 3), Text("blue,0.15,dot")});
        chain = Below(chain, kArc, {Area(13, 5, 5, 4), Text("black,0.3"), Number(30), Number(240)});
        chain = Below(chain, 446, {Area(19, 5, 6, 4), Text("Ellipse"), Text("red"), Text("yellow"), Number(30)});
        Below(chain, 447, {Area(26, 5, 5, 4), Text("RECT"), Text("white"), Text("(255:0:64:160)"), nullptr,
                           nullptr, Number(0.2f), Number(0.2f)});
        // A yellow panel with a hole: the clip less the area.
        CInstBase* clip = Below(top, 428, {Area(3, 11, 4, 3), Number(3)});
        Below(clip, kFilledRectangle, {Area(1, 10, 8, 6), Text("yellow")});
        // A group turned by 30 degrees about (20, 14).
        CInstBase* turned = Below(top, 107, {Number(20), Number(14), Number(30)});
        Below(Below(turned, kFilledRectangle, {Area(16, 12, 8, 4), Text("TRED")}), kEllipse,
              {Area(17, 12.5f, 6, 3), Text("black,0.2")});
    }
};

TEST_F(DrawingSceneTest, EveryDrawingComponentOnOnePanel)
{
    BuildScene();
    EXPECT_TRUE(pf_test::MatchesGoldenImage(*Render(8.0f), "gui/drawing-scene-zoom8"));
    EXPECT_TRUE(pf_test::MatchesGoldenImage(*Render(12.0f), "gui/drawing-scene-zoom12"));
    EXPECT_TRUE(Messages().empty());
}

} // namespace
} // namespace gui_test
