// Linear Gradient and Sunburst Gradient under the probe root, drawn into
// bitmaps and checked by pixel probes.
#include "components/gui/drawing/Gradients.h"

#include <gtest/gtest.h>

#include <optional>

#include "components/gui/GuiTestSupport.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/gdiplus/PixelProbe.h"

namespace gui_test {
namespace {

using pf_test::PixelAt;

constexpr short kLinearGradient = 446;
constexpr short kSunburstGradient = 447;

constexpr Gdiplus::ARGB kWhite = 0xFFFFFFFF;
constexpr Gdiplus::ARGB kRed = 0xFFFF0000;
constexpr Gdiplus::ARGB kBlue = 0xFF0000FF;

class GradientsTest : public GuiTest {
protected:
    // A gradient over the whole view from red to blue with its shape word,
    // below the probe root; a source for each float input after the two
    // colours, kept in m_floats by input number.
    CInstBase* Gradient(short typeId, const char* shape, std::optional<Gdiplus::RectF> area = std::nullopt)
    {
        CInstBase* gradient = Make(typeId);
        EXPECT_NE(gradient, nullptr);
        Link(Head(), 0, gradient);
        ValueSource* areaSource = NewSource(pf::conn::Area);
        areaSource->m_area = area ? *area : Gdiplus::RectF(0, 0, Head()->m_viewWidth, Head()->m_viewHeight);
        Link(areaSource, 0, gradient, 1);
        ValueSource* shapeSource = NewSource(pf::conn::String);
        shapeSource->m_string = shape;
        Link(shapeSource, 0, gradient, 2);
        m_colours[0] = NewSource(pf::conn::Colour);
        m_colours[0]->m_colour = kRed;
        Link(m_colours[0], 0, gradient, 3);
        m_colours[1] = NewSource(pf::conn::Colour);
        m_colours[1]->m_colour = kBlue;
        Link(m_colours[1], 0, gradient, 4);
        return gradient;
    }
    ValueSource* FloatInput(CInstBase* gradient, int input, float value)
    {
        ValueSource* source = NewSource(pf::conn::Float);
        source->m_float = value;
        Link(source, 0, gradient, input);
        return source;
    }

    ValueSource* m_colours[2] = {};
};

// Angle 0 runs from the start colour at the left edge to the end colour at
// the right edge, 90 from top to bottom; the gradient lies one pixel beyond
// the filled rectangle, so the edge pixels are within 2 of the colours.
TEST_F(GradientsTest, LinearGradientRunsAlongItsAngle)
{
    Head()->m_viewHeight = 16.0f;
    struct Case {
        float angle;
        int startX, startY, endX, endY;
    };
    const Case cases[] = {{0.0f, 0, 128, 255, 128}, {90.0f, 128, 0, 128, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        FloatInput(Gradient(kLinearGradient, ""), 5, c.angle);
        const auto bitmap = Render(16.0f);
        EXPECT_COLOUR(*bitmap, c.startX, c.startY, kRed, 2);
        EXPECT_COLOUR(*bitmap, c.endX, c.endY, kBlue, 2);
        // Half way, half of each.
        EXPECT_COLOUR(*bitmap, (c.startX + c.endX + 1) / 2, (c.startY + c.endY + 1) / 2, 0xFF800080, 2);
        ClearChain();
    }
}

// The angle is not scaled with the rectangle: 45 degrees on a wide
// rectangle runs at 45 degrees on the screen, so pixels on a line at 45
// degrees through the middle (perpendicular to the direction) match.
TEST_F(GradientsTest, LinearGradientAngleIsNotStretched)
{
    FloatInput(Gradient(kLinearGradient, ""), 5, 45.0f);
    const auto bitmap = Render(8.0f);
    const Gdiplus::ARGB middle = PixelAt(*bitmap, 64, 32);
    EXPECT_COLOUR(*bitmap, 64 - 20, 32 + 20, middle, 2);
    EXPECT_COLOUR(*bitmap, 64 + 20, 32 - 20, middle, 2);
}

// The shape words in any letter case: Linear Gradient fills an ellipse for
// a word containing "ell", else the rectangle; Sunburst Gradient a
// rectangle for a word containing "rect", else an ellipse.
TEST_F(GradientsTest, ShapeWordsChooseRectangleOrEllipse)
{
    struct Case {
        short typeId;
        const char* shape;
        bool ellipse;
    };
    const Case cases[] = {
        {kLinearGradient, "", false},       {kLinearGradient, "Ellipse", true},
        {kLinearGradient, "ELL", true},     {kLinearGradient, "rect", false},
        {kSunburstGradient, "", true},      {kSunburstGradient, "RECT", false},
        {kSunburstGradient, "Rectangle", false}, {kSunburstGradient, "ellipse", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typeId << " \"" << c.shape << '"');
        Gradient(c.typeId, c.shape);
        const auto bitmap = Render(8.0f);
        EXPECT_EQ(PixelAt(*bitmap, 0, 0) == kWhite, c.ellipse);
        EXPECT_EQ(PixelAt(*bitmap, 127, 63) == kWhite, c.ellipse);
        EXPECT_NE(PixelAt(*bitmap, 64, 32), kWhite);
        EXPECT_NE(PixelAt(*bitmap, 1, 32), kWhite);
        ClearChain();
    }
}

// With its centre inputs unlinked the centre colour sits at the path's own
// centre; with only centre x linked the centre is (centre x, 0) of the view.
TEST_F(GradientsTest, SunburstCentreIsThePathsUnlessLinked)
{
    Gradient(kSunburstGradient, "rect");
    auto bitmap = Render(8.0f);
    EXPECT_COLOUR(*bitmap, 64, 32, kRed, 8);
    EXPECT_GT(pf_test::ChannelDistance(PixelAt(*bitmap, 32, 0), kRed), 64);

    ClearChain();
    FloatInput(Gradient(kSunburstGradient, "rect"), 5, 4.0f);
    bitmap = Render(8.0f);
    EXPECT_COLOUR(*bitmap, 32, 0, kRed, 8);
    EXPECT_GT(pf_test::ChannelDistance(PixelAt(*bitmap, 64, 32), kRed), 64);

    // Centre y alone: (0, centre y).
    ClearChain();
    FloatInput(Gradient(kSunburstGradient, "rect"), 6, 4.0f);
    bitmap = Render(8.0f);
    EXPECT_COLOUR(*bitmap, 0, 32, kRed, 8);
}

// The focus scales widen the centre colour to the path scaled about the
// centre: at half scale a point a quarter of the width from the centre is
// pure centre colour.
TEST_F(GradientsTest, SunburstFocusScalesWidenTheCentre)
{
    CInstBase* gradient = Gradient(kSunburstGradient, "rect");
    auto bitmap = Render(8.0f);
    EXPECT_GT(pf_test::ChannelDistance(PixelAt(*bitmap, 64 + 24, 32), kRed), 64);
    FloatInput(gradient, 7, 0.5f);
    FloatInput(gradient, 8, 0.5f);
    bitmap = Render(8.0f);
    EXPECT_COLOUR(*bitmap, 64 + 24, 32, kRed, 8);
    EXPECT_COLOUR(*bitmap, 64, 32 + 12, kRed, 8);
    EXPECT_GT(pf_test::ChannelDistance(PixelAt(*bitmap, 124, 32), kRed), 64);
}

// Without an area or either colour nothing is drawn, and what is linked
// after it is.
TEST_F(GradientsTest, MissingValuesDrawNothingAndTheChainGoesOn)
{
    for (short typeId : {kLinearGradient, kSunburstGradient}) {
        for (int missing = 0; missing < 3; ++missing) {
            SCOPED_TRACE(testing::Message() << typeId << " missing " << missing);
            CInstBase* gradient = Gradient(typeId, "");
            if (missing == 2)
                DeleteLink(gradient->GetInput(1)->GetLink(0));
            else
                m_colours[missing]->m_colour.reset();
            CInstBase* after = Make(kFilledRectangle);
            Link(gradient, 0, after);
            ValueSource* area = NewSource(pf::conn::Area);
            area->m_area = Gdiplus::RectF(2, 2, 2, 2);
            Link(area, 0, after, 1);
            ValueSource* colour = NewSource(pf::conn::Colour);
            colour->m_colour = 0xFF00FF00;
            Link(colour, 0, after, 2);
            const auto bitmap = Render(8.0f);
            EXPECT_EQ(pf_test::CountColour(*bitmap, kWhite), 128 * 64 - 16 * 16);
            EXPECT_EQ(PixelAt(*bitmap, 24, 24), 0xFF00FF00u);
            ClearChain();
        }
    }
}

// An area of negative or no size has nothing to fill; the layer refuses
// it and the chain goes on.
TEST_F(GradientsTest, AreasWithoutSizeFillNothing)
{
    for (short typeId : {kLinearGradient, kSunburstGradient}) {
        for (const char* shape : {"rect", "ellipse"}) {
            for (const Gdiplus::RectF& area : {Gdiplus::RectF(8, 4, -4, 2), Gdiplus::RectF(2, 2, 0, 0),
                                               Gdiplus::RectF(2, 2, 3, -1)}) {
                SCOPED_TRACE(testing::Message() << typeId << " " << shape << " " << area.Width << " x "
                                                << area.Height);
                Gradient(typeId, shape, area);
                const auto bitmap = Render(8.0f);
                EXPECT_EQ(pf_test::CountColour(*bitmap, kWhite), 128 * 64);
                ClearChain();
            }
        }
    }
}

} // namespace
} // namespace gui_test
