// Graphics conformance: rendering into offscreen bitmaps and probing pixels.
// Geometry is checked aliased (SmoothingModeNone), where the pixel sets are
// exact.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "PixelProbe.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/DrawHelpers.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Graphics_p.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/Pen.h"
#include "platform/gdiplus/Region.h"

using namespace Gdiplus;
using pf_test::ExpectColour;
using pf_test::InkBounds;
using pf_test::InkCount;
using pf_test::PixelAt;

namespace {

constexpr ARGB kGraphicsRed = 0xFFFF0000;
constexpr ARGB kGraphicsBlue = 0xFF0000FF;
const REAL kNaN = std::numeric_limits<REAL>::quiet_NaN();
const REAL kInf = std::numeric_limits<REAL>::infinity();

// A bitmap and a Graphics drawing into it, aliased unless a test asks otherwise. The bitmap must
// be declared before the Graphics: it is then constructed before its address is taken, and
// destroyed after the Graphics that points to it.
struct Canvas {
    explicit Canvas(int w = 40, int h = 40, PixelFormat f = PixelFormat32bppARGB) : bmp(w, h, f), g(&bmp)
    {
        g.SetSmoothingMode(SmoothingModeNone);
    }
    Bitmap bmp;
    Graphics g;
};

} // namespace

// ---------------------------------------------------------------------------
// Pixel convention
// ---------------------------------------------------------------------------
TEST(GraphicsTest, AliasedFillCoversExactlyTheRectanglesPixels)
{
    Canvas c;
    SolidBrush red(kGraphicsRed);
    EXPECT_EQ(Ok, c.g.FillRectangle(&red, 2, 3, 5, 4));
    // The box is given as inclusive left, top, right and bottom, then a tolerance. Width 5 from x
    // = 2 covers columns 2 to 6, and height 4 from y = 3 covers rows 3 to 6.
    EXPECT_INK_BOX(c.bmp, 2, 3, 6, 6, 0);
    EXPECT_EQ(20, InkCount(c.bmp));
    EXPECT_COLOUR(c.bmp, 4, 4, kGraphicsRed, 0);
}

TEST(GraphicsTest, VectorDrawingPutsPixelCentresOnIntegers)
{
    // A one-pixel line on an integer row covers that row fully, even smoothed:
    // the half-pixel shift lands GDI+ pixel centres on the renderer's.
    Canvas c;
    c.g.SetSmoothingMode(SmoothingModeAntiAlias);
    Pen pen(kGraphicsBlue, 1);
    // Width 1 centred on y = 5 spans 4.5 to 5.5, which is the whole of row 5 when pixel centres
    // lie on integers.
    c.g.DrawLine(&pen, 0.0f, 5.0f, 40.0f, 5.0f);
    EXPECT_COLOUR(c.bmp, 10, 5, kGraphicsBlue, 0);
    EXPECT_COLOUR(c.bmp, 10, 4, 0, 0);
    EXPECT_COLOUR(c.bmp, 10, 6, 0, 0);

    // A smoothed fill on integer edges half covers its edge pixels, as GDI+ does.
    Canvas d;
    d.g.SetSmoothingMode(SmoothingModeAntiAlias);
    SolidBrush red(kGraphicsRed);
    d.g.FillRectangle(&red, 10, 10, 10, 10);
    // The fill's edges at x = 10 and x = 20 run through the centres of those columns, so each is
    // half covered: alpha near 0x80, with 2 levels allowed for rounding.
    EXPECT_NEAR(0x80, PixelAt(d.bmp, 10, 15) >> 24, 2);
    EXPECT_NEAR(0x80, PixelAt(d.bmp, 20, 15) >> 24, 2);
    EXPECT_COLOUR(d.bmp, 11, 15, kGraphicsRed, 0);
    EXPECT_COLOUR(d.bmp, 19, 15, kGraphicsRed, 0);
}

TEST(GraphicsTest, ImagesAreNotShifted)
{
    // Neighbouring pixels differ in colour and are half transparent, so a shift of even half a
    // pixel would mix them and change the result.
    Bitmap src(4, 4, PixelFormat32bppARGB);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            src.SetPixel(x, y, Color(0x80, BYTE(x * 60), BYTE(y * 60), 0x40));
    // The premultiplied target rounds colours when it stores them, hence the tolerance of 1 in the
    // comparison below.
    Canvas c(10, 10, PixelFormat32bppPARGB);
    c.g.SetSmoothingMode(SmoothingModeAntiAlias);
    EXPECT_EQ(Ok, c.g.DrawImage(&src, 3, 2));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_COLOUR(c.bmp, 3 + x, 2 + y, PixelAt(src, x, y), 1);
    // Exactly the 4 x 4 source pixels: smoothing must not bleed the image into a surrounding rim.
    EXPECT_EQ(16, InkCount(c.bmp));
}

// ---------------------------------------------------------------------------
// Shapes
// ---------------------------------------------------------------------------
TEST(GraphicsTest, RectangleSizeRules)
{
    Canvas c;
    SolidBrush red(kGraphicsRed);
    Pen pen(kGraphicsRed, 1);
    EXPECT_EQ(InvalidParameter, c.g.FillRectangle(&red, 5.0f, 5.0f, -3.0f, 4.0f));
    EXPECT_EQ(InvalidParameter, c.g.GetLastStatus());
    EXPECT_EQ(InvalidParameter, c.g.DrawRectangle(&pen, 5.0f, 5.0f, 3.0f, -4.0f));
    EXPECT_EQ(InvalidParameter, c.g.FillEllipse(&red, 5.0f, 5.0f, -3.0f, 4.0f));
    // A zero width or height is accepted and leaves no ink, whereas a negative one is an error.
    EXPECT_EQ(Ok, c.g.FillRectangle(&red, 5.0f, 5.0f, 0.0f, 4.0f));
    EXPECT_EQ(Ok, c.g.DrawEllipse(&pen, 5.0f, 5.0f, 3.0f, 0.0f));
    EXPECT_EQ(0, InkCount(c.bmp));
    EXPECT_EQ(InvalidParameter, c.g.FillRectangle(static_cast<Brush*>(nullptr), 0, 0, 5, 5));
    EXPECT_EQ(InvalidParameter, c.g.DrawLine(static_cast<Pen*>(nullptr), 0, 0, 5, 5));
}

TEST(GraphicsTest, RectangleOutlineAndEllipse)
{
    Canvas c;
    Pen pen(kGraphicsRed, 1);
    c.g.DrawRectangle(&pen, 2, 2, 10, 5);
    // An outline reaches one pixel further than a fill of the same size, because the pen is
    // centred on the right and bottom edges: x = 2 + 10 = 12 and y = 2 + 5 = 7.
    EXPECT_INK_BOX(c.bmp, 2, 2, 12, 7, 0);
    // Top and bottom rows of 11 pixels, plus the two sides over the 4 rows between them, so that
    // corners are not counted twice: 30.
    EXPECT_EQ(2 * 11 + 2 * 4, InkCount(c.bmp));

    Canvas e;
    SolidBrush red(kGraphicsRed);
    e.g.FillEllipse(&red, 0, 0, 20, 10);
    EXPECT_INK_BOX(e.bmp, 0, 0, 20, 10, 1);
    EXPECT_COLOUR(e.bmp, 10, 5, kGraphicsRed, 0);
    // Corner pixels inside the box but outside the ellipse: (9/10)² + (4/5)² = 1.45, more than 1.
    EXPECT_COLOUR(e.bmp, 1, 1, 0, 0);
    EXPECT_COLOUR(e.bmp, 19, 9, 0, 0);
}

TEST(GraphicsTest, ArcAnglesArePolarAndClockwise)
{
    // Start 0, sweep 90: from the rightmost point clockwise down to the lowest.
    Canvas c(60, 40);
    Pen pen(kGraphicsRed, 1);
    EXPECT_EQ(Ok, c.g.DrawArc(&pen, RectF(0, 0, 50, 30), 0, 90));
    // The box is centred on (25, 15), so the arc runs from (50, 15) to (25, 30) and its ink stays
    // in the lower right quarter.
    EXPECT_INK_BOX(c.bmp, 25, 15, 50, 30, 1);

    // A zero-size box fails and draws nothing.
    Canvas z;
    EXPECT_EQ(InvalidParameter, z.g.DrawArc(&pen, RectF(5, 5, 0, 10), 0, 90));
    EXPECT_EQ(0, InkCount(z.bmp));
}

TEST(GraphicsTest, PathsPolygonsAndCurves)
{
    Canvas c;
    SolidBrush red(kGraphicsRed);
    GraphicsPath path;
    path.AddRectangle(RectF(0, 0, 20, 20));
    path.AddRectangle(RectF(5, 5, 10, 10));
    EXPECT_EQ(Ok, c.g.FillPath(&red, &path));
    EXPECT_COLOUR(c.bmp, 2, 2, kGraphicsRed, 0);
    EXPECT_COLOUR(c.bmp, 10, 10, 0, 0); // alternate fill leaves the hole

    // The fill mode belongs to the path, so the same two rectangles lose their hole without any
    // change to the Graphics.
    path.SetFillMode(FillModeWinding);
    Canvas w;
    w.g.FillPath(&red, &path);
    EXPECT_COLOUR(w.bmp, 10, 10, kGraphicsRed, 0);

    Canvas p;
    PointF tri[3] = {PointF(0, 0), PointF(20, 0), PointF(0, 20)};
    EXPECT_EQ(Ok, p.g.FillPolygon(&red, tri, 3));
    EXPECT_COLOUR(p.bmp, 3, 3, kGraphicsRed, 0);
    // The slanted side is x + y = 20, and 18 + 18 lies well beyond it.
    EXPECT_COLOUR(p.bmp, 18, 18, 0, 0);

    Pen pen(kGraphicsRed, 1);
    PointF one[1] = {PointF(3, 3)};
    EXPECT_EQ(InvalidParameter, p.g.DrawCurve(&pen, one, 1));
}

// ---------------------------------------------------------------------------
// Clip
// ---------------------------------------------------------------------------
TEST(GraphicsTest, ClipCombineModes)
{
    // Existing clip A = x 0..19, new B = x 10..29 (rows 0..9 only); probe one
    // pixel in A only, both, B only and neither.
    struct Case {
        CombineMode mode;
        bool aOnly, both, bOnly, neither;
    };
    const Case cases[] = {
        {CombineModeReplace, false, true, true, false},
        {CombineModeIntersect, false, true, false, false},
        {CombineModeUnion, true, true, true, false},
        {CombineModeXor, true, false, true, false},
        {CombineModeExclude, true, false, false, false},   // A minus B
        {CombineModeComplement, false, false, true, false}, // B minus A
    };
    for (const Case& k : cases) {
        Canvas c;
        SolidBrush red(kGraphicsRed);
        c.g.SetClip(RectF(0, 0, 20, 10));
        EXPECT_EQ(Ok, c.g.SetClip(RectF(10, 0, 20, 10), k.mode));
        // The fill covers the whole canvas, so a probe is red exactly where the combined clip lets
        // it through.
        c.g.FillRectangle(&red, 0, 0, 40, 40);
        SCOPED_TRACE(int(k.mode));
        EXPECT_EQ(k.aOnly, PixelAt(c.bmp, 5, 5) == kGraphicsRed);
        EXPECT_EQ(k.both, PixelAt(c.bmp, 15, 5) == kGraphicsRed);
        EXPECT_EQ(k.bOnly, PixelAt(c.bmp, 25, 5) == kGraphicsRed);
        EXPECT_EQ(k.neither, PixelAt(c.bmp, 35, 5) == kGraphicsRed);
        // Row 20 is below both rectangles though its column is in both, so it must behave like the
        // pixel in neither.
        EXPECT_EQ(k.neither, PixelAt(c.bmp, 15, 20) == kGraphicsRed);
    }
}

TEST(GraphicsTest, ClipRectanglesSnapToWholePixels)
{
    // Pixel i is inside when ceil(x) <= i < ceil(x + width).
    Canvas c;
    SolidBrush red(kGraphicsRed);
    c.g.SetClip(RectF(2.5f, 2.2f, 5.0f, 3.6f));
    c.g.FillRectangle(&red, 0, 0, 40, 40);
    // Horizontally 2.5 to 7.5 gives columns 3 to 7; vertically 2.2 to 5.8 gives rows 3 to 5. That
    // is 5 * 3 = 15 pixels.
    EXPECT_INK_BOX(c.bmp, 3, 3, 7, 5, 0);
    EXPECT_EQ(15, InkCount(c.bmp));

    // Smoothing does not soften clip edges.
    Canvas s;
    s.g.SetSmoothingMode(SmoothingModeAntiAlias);
    s.g.SetClip(RectF(2.5f, 2.2f, 5.0f, 3.6f));
    s.g.Clear(Color(kGraphicsRed));
    EXPECT_EQ(15, pf_test::CountColour(s.bmp, kGraphicsRed));
    // The same count for red pixels and for all inked pixels means that no pixel was partly
    // covered.
    EXPECT_EQ(15, InkCount(s.bmp));
}

TEST(GraphicsTest, ClipIsGivenInWorldAndKeptInDevice)
{
    Canvas c;
    SolidBrush red(kGraphicsRed);
    c.g.TranslateTransform(5, 5);
    c.g.SetClip(RectF(0, 0, 4, 4));
    RectF bounds;
    c.g.GetClipBounds(&bounds);
    // Bounds are mapped back through the current transform. The clip sits at device (5, 5), which
    // is world (0, 0) under this translation.
    EXPECT_TRUE(bounds.Equals(RectF(0, 0, 4, 4)));
    c.g.ResetTransform();
    c.g.GetClipBounds(&bounds);
    // Resetting the transform does not move the clip; its device position now shows directly as
    // the world position.
    EXPECT_TRUE(bounds.Equals(RectF(5, 5, 4, 4)));
    c.g.FillRectangle(&red, 0, 0, 40, 40);
    pf_test::InkBox box = InkBounds(c.bmp);
    EXPECT_EQ(5, box.left);
    EXPECT_EQ(8, box.right);
}

TEST(GraphicsTest, SavedClipRestoresTheSamePixels)
{
    // A clip read back through an inexact world transform and set again must
    // not gain or lose a pixel row.
    Canvas c;
    SolidBrush red(kGraphicsRed);
    // A third has no exact float, so an edge meant for an integer may land just beside it, and
    // rounding up would then move it by a whole pixel.
    c.g.ScaleTransform(1.0f / 3, 1.0f / 3);
    c.g.SetClip(RectF(30, 30, 33, 21));
    Region saved;
    c.g.GetClip(&saved);
    // Changes the clip in between, so the result below must come from the saved region.
    c.g.SetClip(RectF(0, 0, 3, 3));
    c.g.SetClip(&saved, CombineModeReplace);
    c.g.ResetTransform();
    c.g.FillRectangle(&red, 0, 0, 40, 40);
    // The world rectangle (30, 30, 33, 21) is (10, 10, 11, 7) in device pixels: columns 10 to 20
    // and rows 10 to 16.
    EXPECT_INK_BOX(c.bmp, 10, 10, 20, 16, 0);
}

TEST(GraphicsTest, ExcludingAnEllipseFromTheClip)
{
    Canvas c;
    Pen pen(kGraphicsRed, 3);
    GraphicsPath disc;
    disc.AddEllipse(RectF(10, 10, 20, 20));
    Region hole(&disc);
    c.g.ExcludeClip(&hole);
    c.g.DrawLine(&pen, 0, 20, 40, 20);
    EXPECT_COLOUR(c.bmp, 2, 20, kGraphicsRed, 0);
    EXPECT_COLOUR(c.bmp, 38, 20, kGraphicsRed, 0);
    EXPECT_COLOUR(c.bmp, 20, 20, 0, 0);
    // Just inside the left edge of the disc, which spans 10 to 30 on this row, so the stroke must
    // already be cut here.
    EXPECT_COLOUR(c.bmp, 12, 20, 0, 0);
    c.g.ResetClip();
    // Resetting makes the clip unbounded, not empty, and the same line then crosses the former
    // hole.
    EXPECT_FALSE(c.g.IsClipEmpty());
    c.g.DrawLine(&pen, 0, 20, 40, 20);
    EXPECT_COLOUR(c.bmp, 20, 20, kGraphicsRed, 0);
}

// A clip that needs a coverage mask (here: all but a corner) confines its
// drawing group to what the drawing can reach; strokes and fills must still
// come out pixel for pixel as without the clip: miter spikes, anchor caps,
// wide pens under a turned and scaled world, curves.
TEST(GraphicsTest, AMaskedClipKeepsEveryPixelAStrokeOrFillReaches)
{
    struct Case {
        const char* name;
        // Taking the Graphics as a parameter lets one drawing run on both the clipped and the
        // plain canvas.
        std::function<void(Graphics&)> draw;
    };
    const PointF spike[] = {{10, 60}, {40, 20}, {70, 60}, {48, 62}};
    const PointF curve[] = {{20, 30}, {60, 15}, {75, 70}, {30, 65}};
    const Case cases[] = {
        {"miter spike", [&](Graphics& g) {
             Pen pen(kGraphicsRed, 9);
             pen.SetLineJoin(LineJoinMiter);
             // At (40, 20) half the angle between the lines has a sine of 0.6, so the spike rises
             // 4.5 / 0.6 = 7.5 above the point, to y = 12.5. The limit of 20 is far above the
             // ratio of 1.67 needed, so the spike isn't cut off.
             pen.SetMiterLimit(20);
             g.DrawLines(&pen, spike, 4);
         }},
        {"anchor caps", [](Graphics& g) {
             Pen pen(kGraphicsBlue, 6);
             pen.SetStartCap(LineCapSquareAnchor);
             pen.SetEndCap(LineCapArrowAnchor);
             g.DrawLine(&pen, 25, 25, 70, 60);
         }},
        {"turned and scaled", [](Graphics& g) {
             Matrix world;
             world.Translate(45, 10);
             world.Rotate(35);
             world.Scale(2.5f, 1.5f);
             // The Graphics keeps this transform afterwards, which is harmless because each case
             // gets its own pair of canvases.
             g.SetTransform(&world);
             Pen pen(kGraphicsRed, 3);
             pen.SetStartCap(LineCapRoundAnchor);
             pen.SetEndCap(LineCapDiamondAnchor);
             g.DrawLine(&pen, 2, 2, 18, 25);
         }},
        {"closed curve fill and outline", [&](Graphics& g) {
             GraphicsPath path;
             path.AddClosedCurve(curve, 4, 1.0f);
             SolidBrush brush{Color(kGraphicsBlue)};
             g.FillPath(&brush, &path);
             Pen pen(kGraphicsRed, 4);
             g.DrawPath(&pen, &path);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas clipped(90, 90);
        Canvas plain(90, 90);
        for (Canvas* canvas : {&clipped, &plain})
            canvas->g.SetSmoothingMode(SmoothingModeAntiAlias);
        GraphicsPath corner;
        // The cut lies in a corner that none of the drawings reaches, so excluding it must not
        // change a single pixel.
        corner.AddEllipse(RectF(0, 0, 3, 3));
        Region cut(&corner);
        clipped.g.ExcludeClip(&cut);
        c.draw(clipped.g);
        c.draw(plain.g);
        // Two blank canvases would match as well; this makes sure that there is something to
        // compare.
        EXPECT_GT(InkCount(plain.bmp), 100);
        int differing = 0;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 90; ++x) {
                Color a, b;
                clipped.bmp.GetPixel(x, y, &a);
                plain.bmp.GetPixel(x, y, &b);
                // Compares the full value with alpha, so a difference in the coverage of a
                // smoothed edge counts too. Summing first gives one failure per case rather than
                // one per pixel.
                differing += a.GetValue() != b.GetValue();
            }
        EXPECT_EQ(differing, 0);
    }
}

TEST(GraphicsTest, ClearReplacesInsideTheClip)
{
    Canvas c;
    c.g.Clear(Color(kGraphicsRed));
    c.g.SetClip(RectF(10, 10, 10, 10));
    c.g.Clear(Color(0x400000FF));
    // Clear overwrites rather than blends: blending a colour of alpha 0x40 over opaque red would
    // have left the pixel opaque.
    EXPECT_COLOUR(c.bmp, 15, 15, 0x400000FF, 0);
    EXPECT_COLOUR(c.bmp, 5, 5, kGraphicsRed, 0);

    // Through a mask clip (union of two rectangles) too.
    c.g.SetClip(RectF(30, 30, 5, 5), CombineModeUnion);
    c.g.Clear(Color(0x8000FF00));
    EXPECT_COLOUR(c.bmp, 15, 15, 0x8000FF00, 1);
    EXPECT_COLOUR(c.bmp, 32, 32, 0x8000FF00, 1);
    // Lies between the two rectangles, so the mask must not be widened to the box around them.
    EXPECT_COLOUR(c.bmp, 25, 25, kGraphicsRed, 0);
}

TEST(GraphicsTest, EmptyClipDrawsNothing)
{
    Canvas c;
    SolidBrush red(kGraphicsRed);
    c.g.SetClip(RectF(0, 0, 10, 10));
    c.g.SetClip(RectF(20, 20, 10, 10), CombineModeIntersect);
    // The rectangles don't meet. An empty clip must stay distinct from an unset one, which would
    // let everything through, and drawing under it is still reported as Ok.
    EXPECT_TRUE(c.g.IsClipEmpty());
    EXPECT_EQ(Ok, c.g.FillRectangle(&red, 0, 0, 40, 40));
    EXPECT_EQ(0, InkCount(c.bmp));
}

// ---------------------------------------------------------------------------
// Transforms and state
// ---------------------------------------------------------------------------
TEST(GraphicsTest, WorldTransformMovesVectorsAndImages)
{
    Canvas c;
    SolidBrush red(kGraphicsRed);
    c.g.TranslateTransform(10, 5);
    // The scale is applied to coordinates before the earlier translation. x = 1 to 4 becomes 12 to
    // 18, so columns 12 to 17; y = 1 to 3 becomes 7 to 11, so rows 7 to 10.
    c.g.ScaleTransform(2, 2);
    c.g.FillRectangle(&red, 1, 1, 3, 2);
    EXPECT_INK_BOX(c.bmp, 12, 7, 17, 10, 0);

    Matrix m;
    c.g.GetTransform(&m);
    REAL e[6];
    m.GetElements(e);
    EXPECT_FLOAT_EQ(2, e[0]);
    // Elements 4 and 5 hold the translation. It stays (10, 5), because scaling after the translate
    // call does not multiply it.
    EXPECT_FLOAT_EQ(10, e[4]);
    EXPECT_FLOAT_EQ(5, e[5]);

    Bitmap img(2, 2, PixelFormat32bppARGB);
    for (int i = 0; i < 4; ++i)
        img.SetPixel(i % 2, i / 2, Color(kGraphicsBlue));
    Canvas d;
    d.g.TranslateTransform(3, 4);
    d.g.DrawImage(&img, 0, 0);
    const pf_test::InkBox box = InkBounds(d.bmp);
    EXPECT_EQ(3, box.left);
    EXPECT_EQ(4, box.top);
    EXPECT_EQ(2, box.Width());
}

TEST(GraphicsTest, SingularAndNonFiniteTransformsAreRefused)
{
    Canvas c;
    SolidBrush red(kGraphicsRed);
    c.g.TranslateTransform(2, 2);
    // A zero scale would leave a transform without an inverse, and device positions could no
    // longer be mapped back to world.
    EXPECT_EQ(InvalidParameter, c.g.ScaleTransform(0, 1));
    EXPECT_EQ(InvalidParameter, c.g.RotateTransform(kNaN));
    EXPECT_EQ(InvalidParameter, c.g.TranslateTransform(kInf, 0));
    Matrix singular(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(InvalidParameter, singular.GetLastStatus());
    // The transform is unchanged and drawing goes on.
    c.g.FillRectangle(&red, 0, 0, 2, 2);
    EXPECT_EQ(Ok, c.g.GetLastStatus());
    // The fill starts at world 0 and lands at 2, so the earlier translation survived the three
    // refused calls.
    EXPECT_EQ(2, InkBounds(c.bmp).left);
}

TEST(GraphicsTest, SaveAndRestoreState)
{
    Canvas c;
    c.g.SetSmoothingMode(SmoothingModeAntiAlias);
    c.g.SetTextRenderingHint(TextRenderingHintAntiAlias);
    GraphicsState s = c.g.Save();
    c.g.SetSmoothingMode(SmoothingModeNone);
    c.g.SetTextRenderingHint(TextRenderingHintSystemDefault);
    // Every setting changed since Save, the transform and the clip included, must come back with
    // the one Restore.
    c.g.TranslateTransform(5, 5);
    c.g.SetClip(RectF(0, 0, 1, 1));
    EXPECT_EQ(Ok, c.g.Restore(s));
    EXPECT_EQ(SmoothingModeAntiAlias, c.g.GetSmoothingMode());
    EXPECT_EQ(TextRenderingHintAntiAlias, c.g.GetTextRenderingHint());
    Matrix m;
    c.g.GetTransform(&m);
    EXPECT_TRUE(m.IsIdentity());
    Region clip;
    c.g.GetClip(&clip);
    // No clip was set when the state was saved, so the 1 x 1 clip must be gone altogether.
    EXPECT_TRUE(clip.IsInfinite(&c.g));
    // The first Restore used the saved state up; a second one with the same value is refused.
    EXPECT_EQ(InvalidParameter, c.g.Restore(s));
    EXPECT_EQ(InvalidParameter, c.g.SetSmoothingMode(SmoothingModeInvalid));
}

TEST(GraphicsTest, OnlyHighQualityAndAntiAliasSmoothVectors)
{
    struct Case {
        SmoothingMode mode;
        bool smooth;
    };
    const Case cases[] = {
        {SmoothingModeDefault, false},     {SmoothingModeHighSpeed, false},
        {SmoothingModeHighQuality, true},  {SmoothingModeNone, false},
        {SmoothingModeAntiAlias, true},    {SmoothingModeAntiAlias8x8, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.mode));
        Canvas c;
        ASSERT_EQ(Ok, c.g.SetSmoothingMode(k.mode));
        SolidBrush red(kGraphicsRed);
        // Fractional edges ensure that many border pixels are partly covered. The area is about
        // 589 pixels (pi * 15 * 12.5), comfortably over the 400 opaque ones asked for below.
        c.g.FillEllipse(&red, 3.3f, 4.1f, 30.0f, 25.0f);
        const int opaque = pf_test::CountColour(c.bmp, kGraphicsRed);
        // Inked pixels that are not full red are the partly covered ones; aliased drawing must
        // leave none.
        const int partial = InkCount(c.bmp) - opaque;
        EXPECT_GT(opaque, 400);
        if (k.smooth) {
            EXPECT_GT(partial, 20);
        } else {
            EXPECT_EQ(0, partial);
        }
    }
}

// ---------------------------------------------------------------------------
// Refusals: nothing reaches the renderer that would break it
// ---------------------------------------------------------------------------
TEST(GraphicsTest, NonFiniteAndOutOfRangeGeometryIsRefused)
{
    Canvas c;
    SolidBrush red(kGraphicsRed);
    Pen pen(kGraphicsRed, 1);
    EXPECT_EQ(InvalidParameter, c.g.DrawLine(&pen, 0.0f, 0.0f, kNaN, 5.0f));
    EXPECT_EQ(InvalidParameter, c.g.FillRectangle(&red, kInf, 0.0f, 5.0f, 5.0f));
    EXPECT_EQ(InvalidParameter, c.g.FillEllipse(&red, 0.0f, 0.0f, kNaN, 5.0f));
    EXPECT_EQ(InvalidParameter, c.g.SetClip(RectF(kNaN, 0, 5, 5)));
    // Finite but too large to draw has a status of its own, ValueOverflow, whereas NaN and
    // infinity are InvalidParameter.
    EXPECT_EQ(ValueOverflow, c.g.FillRectangle(&red, 0.0f, 0.0f, 1e9f, 5.0f));
    EXPECT_EQ(ValueOverflow, c.g.DrawLine(&pen, -3e8f, 0.0f, 5.0f, 5.0f));
    EXPECT_EQ(0, InkCount(c.bmp));
    // A cairo context keeps its first error and ignores drawing from then on, so one bad value
    // getting through would silence all later calls.
    EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_status(GraphicsAccess::Context(c.g)));

    c.g.FillRectangle(&red, 0, 0, 5, 5);
    EXPECT_EQ(Ok, c.g.GetLastStatus());
    EXPECT_EQ(25, InkCount(c.bmp));
}

TEST(GraphicsTest, PensAndPathsStillDrawAfterAFailedCall)
{
    // A failing setter changes nothing, so the pen and the path draw as they
    // stood before it.
    Canvas c;
    Pen pen(kGraphicsRed, 1);
    // The dash styles run from 0 to 5, so 6 is the first value out of range.
    EXPECT_EQ(InvalidParameter, pen.SetDashStyle(DashStyle(6)));
    GraphicsPath path;
    path.AddRectangle(RectF(2, 2, 20, 10));
    EXPECT_EQ(InvalidParameter, path.AddArc(0, 0, 0, 0, 0, 90));
    EXPECT_EQ(Ok, c.g.DrawPath(&pen, &path));
    // The outline is 21 wide and 11 high, so 2 * 21 + 2 * 9 = 60 pixels; any trace of the refused
    // arc or dash style would change the count.
    EXPECT_EQ(2 * 21 + 2 * 9, InkCount(c.bmp));
    SolidBrush blue(kGraphicsBlue);
    EXPECT_EQ(Ok, c.g.FillPath(&blue, &path));
    EXPECT_COLOUR(c.bmp, 10, 6, kGraphicsBlue, 0);

    // A pen made from no brush has nothing to draw with.
    Canvas d;
    Pen none(static_cast<const Brush*>(nullptr), 3);
    EXPECT_EQ(InvalidParameter, d.g.DrawLine(&none, 0, 5, 30, 5));
    EXPECT_EQ(0, InkCount(d.bmp));
}

TEST(GraphicsTest, GraphicsOnAFailedBitmapFailsEveryCall)
{
    // A width of zero makes the bitmap fail; the Graphics built on it takes over the failure and
    // refuses each call made below.
    Bitmap bad(0, 10);
    EXPECT_EQ(InvalidParameter, bad.GetLastStatus());
    Graphics g(&bad);
    EXPECT_EQ(InvalidParameter, g.GetLastStatus());
    SolidBrush red(kGraphicsRed);
    EXPECT_EQ(InvalidParameter, g.FillRectangle(&red, 0, 0, 5, 5));
    EXPECT_EQ(InvalidParameter, g.Clear(Color(kGraphicsRed)));
    Graphics none(nullptr);
    EXPECT_EQ(InvalidParameter, none.GetLastStatus());
}

TEST(GraphicsTest, RandomHostileCallsNeverBreakTheRenderer)
{
    // The fixed seed repeats the same sequence, so a failing call number can be reached again in a
    // debugger.
    std::mt19937 rng(1234);
    const REAL specials[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 0.0f, -0.0f, 1e-30f, 5e6f, -5e6f};
    auto value = [&]() -> REAL {
        // About one value in four is a special: not finite, huge, tiny or a signed zero.
        if (rng() % 4 == 0)
            return specials[rng() % (sizeof specials / sizeof specials[0])];
        // Otherwise an ordinary coordinate: -50 to 149 divided by 1 to 4, which gives fractions
        // and negative sizes too.
        return REAL(int(rng() % 200) - 50) / REAL(1 + rng() % 4);
    };
    Canvas c(64, 64);
    SolidBrush red(0x80FF0000);
    for (int i = 0; i < 3000; ++i) {
        REAL v[6];
        for (REAL& x : v)
            x = value();
        // A fresh pen for each call, so a bad width or style doesn't carry over. Transform, clip
        // and smoothing mode do carry over on the shared canvas, so calls also meet the state left
        // by earlier ones.
        Pen pen(Color(0xFF00FF00), value());
        pen.SetDashStyle(DashStyle(rng() % 6));
        pen.SetEndCap(rng() % 2 ? LineCapRound : LineCapArrowAnchor);
        const int op = int(rng() % 12);
        switch (op) {
        case 0: c.g.DrawLine(&pen, v[0], v[1], v[2], v[3]); break;
        case 1: c.g.FillRectangle(&red, v[0], v[1], v[2], v[3]); break;
        case 2: c.g.DrawEllipse(&pen, v[0], v[1], v[2], v[3]); break;
        case 3: c.g.DrawArc(&pen, v[0], v[1], v[2], v[3], v[4], v[5]); break;
        case 4: c.g.SetClip(RectF(v[0], v[1], v[2], v[3]), CombineMode(rng() % 6)); break;
        case 5: c.g.ScaleTransform(v[0], v[1]); break;
        case 6: c.g.RotateTransform(v[0]); break;
        case 7: c.g.TranslateTransform(v[0], v[1]); break;
        // Without an occasional reset the transforms would pile up and the clip could stay empty,
        // and later calls would draw nothing worth testing.
        case 8:
            c.g.ResetTransform();
            c.g.ResetClip();
            break;
        case 9: {
            PointF pts[3] = {PointF(v[0], v[1]), PointF(v[2], v[3]), PointF(v[4], v[5])};
            c.g.DrawCurve(&pen, pts, 3, value());
            break;
        }
        case 10: c.g.SetSmoothingMode(rng() % 2 ? SmoothingModeAntiAlias : SmoothingModeNone); break;
        // Source and target are the same bitmap, so this also covers drawing an image onto itself.
        case 11: c.g.DrawImage(&c.bmp, RectF(v[0], v[1], v[2], v[3])); break;
        }
        // Read for the failure message alone, as the arguments don't explain a failure that
        // depends on the transform built up so far.
        Matrix world;
        c.g.GetTransform(&world);
        REAL e[6];
        world.GetElements(e);
        // Checked after each call because the error sticks: a single check at the end could not
        // tell which call caused it. The assert stops at the first one.
        ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_status(GraphicsAccess::Context(c.g)))
            << "call " << i << " op " << op << " args " << v[0] << " " << v[1] << " " << v[2] << " " << v[3]
            << " " << v[4] << " " << v[5] << " pen width " << pen.GetWidth() << " world " << e[0] << " " << e[1]
            << " " << e[2] << " " << e[3] << " " << e[4] << " " << e[5];
    }
    // The context still draws.
    c.g.ResetTransform();
    c.g.ResetClip();
    // Transform and clip must be reset first, since Clear stays inside the clip and the random
    // calls may have left it empty.
    c.g.Clear(Color(kGraphicsBlue));
    EXPECT_COLOUR(c.bmp, 10, 10, kGraphicsBlue, 0);
}

// ---------------------------------------------------------------------------
// Images
// ---------------------------------------------------------------------------
namespace {

// 4 x 4 with a distinct opaque colour per 2 x 2 quadrant.
Bitmap* Quadrants()
{
    static const ARGB colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    auto* b = new Bitmap(4, 4, PixelFormat32bppARGB);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            b->SetPixel(x, y, Color(colours[(y / 2) * 2 + x / 2]));
    // The caller owns the bitmap; the tests hold it in a unique_ptr.
    return b;
}

} // namespace

TEST(GraphicsTest, DrawImageStretchedAndFromASourceRectangle)
{
    std::unique_ptr<Bitmap> q(Quadrants());
    Canvas c(16, 16);
    c.g.SetInterpolationMode(InterpolationModeNearestNeighbor);
    // Stretched four times, so each quadrant becomes an 8 x 8 block and the probes at 3 and 12 lie
    // well inside their blocks.
    EXPECT_EQ(Ok, c.g.DrawImage(q.get(), RectF(0, 0, 16, 16)));
    EXPECT_COLOUR(c.bmp, 3, 3, 0xFFFF0000, 0);
    EXPECT_COLOUR(c.bmp, 12, 3, 0xFF00FF00, 0);
    EXPECT_COLOUR(c.bmp, 3, 12, 0xFF0000FF, 0);
    EXPECT_COLOUR(c.bmp, 12, 12, 0xFFFFFF00, 0);

    // Bilinear (the default): block interiors stay exact, the source
    // rectangle's edge pixels repeat outwards instead of fading.
    Canvas d(16, 16);
    // The source rectangle is the bottom right quadrant alone. Filtering that reached past it
    // would mix in the other colours, and fading at its edge would lower the alpha.
    EXPECT_EQ(Ok, d.g.DrawImage(q.get(), RectF(4, 4, 8, 8), 2, 2, 2, 2, UnitPixel));
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            EXPECT_COLOUR(d.bmp, x, y, 0xFFFFFF00, 0);
    // 2 x 2 source pixels stretched to 8 x 8 give 64, with no ink outside the target rectangle.
    EXPECT_EQ(64, InkCount(d.bmp));
    // The source rectangle has to be given in pixels; points are refused.
    EXPECT_EQ(InvalidParameter, d.g.DrawImage(q.get(), RectF(0, 0, 4, 4), 0, 0, 2, 2, UnitPoint));
}

TEST(GraphicsTest, DrawImageRespectsTheClipAndMayDrawItsOwnTarget)
{
    std::unique_ptr<Bitmap> q(Quadrants());
    Canvas c(8, 8);
    c.g.SetClip(RectF(0, 0, 2, 8));
    // The clip is now columns 0, 1 and 3, which no single rectangle describes, so column 2 must
    // stay blank.
    c.g.SetClip(RectF(3, 0, 1, 8), CombineModeUnion);
    c.g.DrawImage(q.get(), 0, 0);
    EXPECT_COLOUR(c.bmp, 1, 1, 0xFFFF0000, 0);
    EXPECT_COLOUR(c.bmp, 2, 1, 0, 0);
    EXPECT_COLOUR(c.bmp, 3, 1, 0xFF00FF00, 0);

    Canvas s(8, 4);
    s.g.DrawImage(q.get(), 0, 0);
    // The target area, columns 4 to 7, is also the right half of the source, so the pixels have to
    // be read before they are overwritten. Column x lands at x + 4, and whatever passes column 7
    // is cut off.
    EXPECT_EQ(Ok, s.g.DrawImage(&s.bmp, 4, 0));
    EXPECT_COLOUR(s.bmp, 5, 1, 0xFFFF0000, 0);
    EXPECT_COLOUR(s.bmp, 6, 1, 0xFF00FF00, 0);
    EXPECT_COLOUR(s.bmp, 7, 3, 0xFFFFFF00, 0);
    EXPECT_COLOUR(s.bmp, 4, 0, 0xFFFF0000, 0);
}

TEST(GraphicsTest, FillRegionFillsItsPixels)
{
    Canvas c;
    SolidBrush red(kGraphicsRed);
    Region r(RectF(0, 0, 10, 10));
    r.Xor(RectF(5, 5, 10, 10));
    EXPECT_EQ(Ok, c.g.FillRegion(&red, &r));
    EXPECT_COLOUR(c.bmp, 2, 2, kGraphicsRed, 0);
    EXPECT_COLOUR(c.bmp, 7, 7, 0, 0);
    EXPECT_COLOUR(c.bmp, 12, 12, kGraphicsRed, 0);
    // The 5 x 5 overlap drops out of both squares, so it is subtracted twice: 150 pixels.
    EXPECT_EQ(100 + 100 - 2 * 25, InkCount(c.bmp));
}

// ---------------------------------------------------------------------------
// Golden scenes (looked at once by eye; PF_REGENERATE_GOLDEN=1 remakes them)
// ---------------------------------------------------------------------------
TEST(GraphicsTest, GoldenSmoothedShapesScene)
{
    Bitmap bmp(160, 120, PixelFormat32bppARGB);
    Graphics g(&bmp);
    g.Clear(Color(0xFFFFFFFF));
    g.SetSmoothingMode(SmoothingModeHighQuality);

    // A label box: rounded rectangle, vertical gradient, grey outline.
    GraphicsPath box;
    const REAL x = 8, y = 8, w = 70, h = 26, d = 8;
    AddRoundRectangle(box, x, y, w, h, d);
    // Angles turn clockwise with y pointing down, so 270 runs the gradient upwards: the darker
    // first colour is at the bottom.
    LinearGradientBrush fill(RectF(x, y, w, h), Color(0xC8D2D2D2), Color(0xC8F0F0F0), 270);
    g.FillPath(&fill, &box);
    Pen border(Color(0xFFC0C0C0), 1.3f);
    g.DrawPath(&border, &box);

    // Sunburst ellipse and a dashed outline around it.
    GraphicsPath sun;
    sun.AddEllipse(RectF(90, 6, 60, 40));
    PathGradientBrush burst(&sun);
    burst.SetCenterColor(Color(0xFFFFFF80));
    Color edge(0xFFE06000);
    // The count is passed by pointer, so it needs a variable. A single colour serves the whole
    // boundary.
    INT one = 1;
    burst.SetSurroundColors(&edge, &one);
    // Off the ellipse's middle at (120, 26), so the scene shows that the centre point is honoured.
    burst.SetCenterPoint(PointF(110, 20));
    // One unit inside the brush's path on every side, so the fill stays within the area the
    // gradient covers.
    g.FillEllipse(&burst, RectF(91, 7, 58, 38));
    Pen dashed(Color(0x80808080), 1.0f);
    // Dash lengths count in pen widths; at width 1 that is 4 units drawn and 1 left out.
    const REAL pattern[2] = {4, 1};
    dashed.SetDashPattern(pattern, 2);
    g.DrawEllipse(&dashed, RectF(88, 4, 64, 44));

    // A graph line through a cardinal spline with round joins.
    const PointF pts[5] = {PointF(10, 100), PointF(40, 60), PointF(70, 90), PointF(100, 55), PointF(150, 100)};
    Pen graph(Color(0xFF2060C0), 3);
    graph.SetLineJoin(LineJoinRound);
    g.DrawCurve(&graph, pts, 5);

    // A slider-like stroke: flat start, round end; an arrow.
    Pen slider(Color(0xB0008000), 6);
    slider.SetEndCap(LineCapRound);
    g.DrawLine(&slider, 20.0f, 50.0f, 70.0f, 50.0f);
    Pen arrow(Color(0xFF404040), 2);
    arrow.SetEndCap(LineCapArrowAnchor);
    g.DrawLine(&arrow, 20.0f, 62.0f, 60.0f, 72.0f);

    // Arcs: quarter from 0 clockwise, and a negative sweep.
    Pen arcPen(Color(0xFFC00000), 2);
    g.DrawArc(&arcPen, RectF(100, 60, 50, 30), 0, 90);
    // Runs from the leftmost point back to 60 degrees by way of the lowest one, so it overlaps the
    // first arc between 90 and 60 degrees.
    g.DrawArc(&arcPen, RectF(100, 60, 50, 30), 180, -120);

    EXPECT_EQ(Ok, g.GetLastStatus());
    EXPECT_TRUE(pf_test::MatchesGolden(bmp, "smoothed_shapes"));
}

TEST(GraphicsTest, GoldenClipsAndImagesScene)
{
    Bitmap bmp(120, 90, PixelFormat32bppPARGB);
    Graphics g(&bmp);
    g.Clear(Color(0xFF203040));

    // A checker image, stretched and drawn through a clip of a union minus a disc.
    Bitmap checker(8, 8, PixelFormat32bppARGB);
    for (int yy = 0; yy < 8; ++yy)
        for (int xx = 0; xx < 8; ++xx)
            checker.SetPixel(xx, yy, Color(((xx + yy) % 2) ? 0xFFF0C040 : 0x8040A0F0));
    g.SetClip(RectF(5, 5, 50, 40));
    g.SetClip(RectF(35, 25, 50, 40), CombineModeUnion);
    GraphicsPath disc;
    disc.AddEllipse(RectF(30, 20, 30, 30));
    Region hole(&disc);
    // The exclusion has to come after the union: the disc overlaps both rectangles, and a later
    // union would fill part of the hole again.
    g.SetClip(&hole, CombineModeExclude);
    g.SetInterpolationMode(InterpolationModeNearestNeighbor);
    g.DrawImage(&checker, RectF(0, 0, 96, 72));
    g.ResetClip();

    // Aliased shapes under a rotation about a point.
    g.SetSmoothingMode(SmoothingModeNone);
    g.TranslateTransform(95, 20);
    // Rotating after the translate call turns shapes about (95, 20). The rectangle below is
    // centred on the origin, so it spins in place.
    g.RotateTransform(30);
    SolidBrush red(0xC0FF2020);
    g.FillRectangle(&red, -12, -6, 24, 12);
    g.ResetTransform();
    Pen white(Color(0xFFFFFFFF), 1);
    g.DrawRectangle(&white, 2, 2, 115, 85);
    g.SetClip(RectF(0, 70, 120, 20), CombineModeReplace);
    // Rows from 70 down, xor columns from 60 on, leaves the lower left and upper right areas. The
    // ellipse spans both lines, so two opposite parts of it appear.
    g.SetClip(RectF(60, 0, 60, 90), CombineModeXor);
    SolidBrush green(0xFF40C040);
    g.FillEllipse(&green, 40, 60, 50, 28);

    EXPECT_EQ(Ok, g.GetLastStatus());
    EXPECT_TRUE(pf_test::MatchesGolden(bmp, "clips_and_images"));
}
