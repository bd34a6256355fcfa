// The value boxes drawn into images: the green box with its white text box,
// the property knob and its P glyph, the spinner strip of Float and Int and
// the Colour's swatch, by pixel probes, by the drawing calls and against one
// golden picture per component.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/data/values/ColourValues.h"
#include "components/data/DataTestSupport.h"
#include "components/data/values/ScalarValues.h"
#include "components/data/values/StringValue.h"
#include "platform/gdiplus/DrawObserver.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "support/Golden.h"

namespace pf_data_test {
namespace {

using Gdiplus::ARGB;
using Gdiplus::DrawCall;
using Gdiplus::DrawPrimitive;

constexpr float kZoom = 8.0f;
// Every box stands at grid (2, 3): its body spans x 16 to 112 and y 20.8 to
// 43.2 at zoom 8, its text box x 24 to 104 and y 24 to 40.
constexpr int kGridX = 2;
constexpr int kGridY = 3;

class ValueBoxDraw : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        m_top->SetZoom(kZoom);
    }
    template <class T>
    T* Box(short typeId)
    {
        return Add<T>(typeId, kGridX, kGridY);
    }
    // The component drawn at its grid position on white.
    static std::unique_ptr<Gdiplus::Bitmap> Render(CInstBase* inst, float zoom = kZoom)
    {
        auto bitmap = std::make_unique<Gdiplus::Bitmap>(int(20 * zoom), int(9 * zoom));
        Gdiplus::Graphics graphics(bitmap.get());
        graphics.Clear(Gdiplus::Color(0xFFFFFFFF));
        inst->Draw(&graphics, zoom, nullptr, nullptr);
        return bitmap;
    }
    static ARGB Pixel(Gdiplus::Bitmap& bitmap, int x, int y)
    {
        Gdiplus::Color colour;
        bitmap.GetPixel(x, y, &colour);
        return colour.GetValue();
    }
    // The dark pixels (ink) of a column range of the text box's rows.
    static int InkBetween(Gdiplus::Bitmap& bitmap, int fromX, int toX)
    {
        int ink = 0;
        for (int x = fromX; x < toX; ++x)
            for (int y = 25; y < 39; ++y)
                ink += (Pixel(bitmap, x, y) & 0xFF) < 128 ? 1 : 0;
        return ink;
    }
    // The lines drawn along the strip's centre column (x 100 at zoom 8, 50
    // at zoom 4), and the heads among them (pen 0.3 of a square).
    static std::vector<DrawCall> StripLines(const Gdiplus::DrawRecorder& recorder, float centre)
    {
        std::vector<DrawCall> lines;
        for (const DrawCall& call : recorder.Of(DrawPrimitive::Line))
            if (call.points.size() == 2 && call.points[0].X == centre && call.points[1].X == centre)
                lines.push_back(call);
        return lines;
    }
};

// A Float property at zoom 8: the body and the knob green, the text box
// white, the glyph in light grey on its stroke and the text's ink at the
// left of the box.
TEST_F(ValueBoxDraw, APropertyFloatBoxByProbes)
{
    auto* value = Box<CInstFloat>(11);
    value->SetValue(1.5f);
    value->m_bProperty = true;
    auto bitmap = Render(value);

    EXPECT_EQ(Pixel(*bitmap, 60, 22), 0xFF006000u) << "body above the text box";
    EXPECT_EQ(Pixel(*bitmap, 95, 48), 0xFF006000u) << "knob below the body";
    EXPECT_EQ(Pixel(*bitmap, 80, 26), 0xFFFFFFFFu) << "text box";
    EXPECT_EQ(Pixel(*bitmap, 99, 48), 0xFFE6E6E6u) << "the glyph's stroke";
    EXPECT_GT(InkBetween(*bitmap, 24, 48), 0) << "text at the left";
    EXPECT_EQ(InkBetween(*bitmap, 56, 95), 0) << "nothing further right";
    // The shadow lies 0.4 squares right and below: half grey on white.
    EXPECT_LE(pf_test::ChannelDistance(Pixel(*bitmap, 60, 45), 0xFFBFBFBF), 2);
    EXPECT_TRUE(Messages().empty());
}

// The knob of a Colour property is dark grey; without the flag the swatch
// shows the colour where the knob would be.
TEST_F(ValueBoxDraw, AColourPropertyHasADarkGreyKnob)
{
    auto* colour = Box<CInstColour>(403);
    colour->m_colour = 0xFF0000FF;
    EXPECT_EQ(Pixel(*Render(colour), 36, 44), 0xFF0000FFu) << "the swatch";
    EXPECT_EQ(Pixel(*Render(colour), 40, 70), 0xFFFFFFFFu) << "no knob";
    colour->m_bProperty = true;
    auto bitmap = Render(colour);
    EXPECT_EQ(Pixel(*bitmap, 40, 70), 0xFF606060u);
    EXPECT_EQ(Pixel(*bitmap, 43, 69), 0xFFE6E6E6u) << "the glyph's stroke";
}

// The spinner's arrow: at zoom 8 the shaft, both heads and their
// highlights (a pen of 0.3 squares, arrow anchors at the ends); at zoom 4
// only the shaft. While dragging the arrow takes the drag colour of its
// kind, the border does not.
TEST_F(ValueBoxDraw, SpinnerArrowsByZoomAndDrag)
{
    auto* value = Box<CInstFloat>(11);
    auto* count = Box<CInstInt>(29);
    struct Case {
        float zoom;
        size_t heads; // each of the two heads, and each of its highlights
    };
    for (const Case& c : {Case{8.0f, 2}, Case{4.0f, 0}}) {
        SCOPED_TRACE(c.zoom);
        Gdiplus::DrawRecorder recorder;
        Render(value, c.zoom);
        const float centre = c.zoom * (kGridX + value->m_boxWidth) + c.zoom / 2;
        const std::vector<DrawCall> lines = StripLines(recorder, centre);
        ASSERT_EQ(lines.size(), 1 + c.heads);
        EXPECT_EQ(lines[0].penWidth, c.zoom / 8) << "the shaft first";
        EXPECT_EQ(lines[0].colour, 0xFF404040u);
        for (size_t i = 1; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].penWidth, 0.3f * c.zoom);
            EXPECT_EQ(lines[i].colour, 0xFF404040u);
        }
        EXPECT_EQ(StripLines(recorder, centre - 1).size(), c.heads) << "the highlights";
    }

    // Pressed on the strip (grid (12.5, 4)): the drag colours.
    for (CInstValueBase* box : {static_cast<CInstValueBase*>(value), static_cast<CInstValueBase*>(count)}) {
        CMouseEvent press;
        press.m_x = 12.5f;
        press.m_y = 4.0f;
        press.m_zoom = kZoom;
        box->OnLButtonDown(&press);
        Gdiplus::DrawRecorder recorder;
        Render(box);
        const std::vector<DrawCall> lines = StripLines(recorder, 100.0f);
        ASSERT_EQ(lines.size(), 3u);
        for (const DrawCall& line : lines)
            EXPECT_EQ(line.colour, box == value ? 0xFF4080E6u : 0xFF008400u);
        const std::vector<DrawCall> borders = recorder.Of(DrawPrimitive::Rectangle);
        ASSERT_FALSE(borders.empty());
        EXPECT_EQ(borders.back().colour, 0xFF808080u);
    }
}

// A variable shown through a Ref that has no item for it shows "NULL" in a
// white box; a plain value seen meanwhile shows its own text in a grey box.
TEST_F(ValueBoxDraw, ThroughARefWithoutTheItem)
{
    auto* variable = Box<CInstString>(117);
    variable->SetValue("own");
    auto* plain = Add<CInstString>(88, kGridX, kGridY);
    plain->SetValue("plain");
    m_synth.m_pCurrentReference = Add<CInstBase>(120);
    m_synth.m_itemBase = 0;

    // The first text drawn is the box's, the caption follows.
    auto firstText = [](CInstBase* inst, std::unique_ptr<Gdiplus::Bitmap>& bitmap) {
        Gdiplus::DrawRecorder recorder;
        bitmap = Render(inst);
        const std::vector<DrawCall> texts = recorder.Of(DrawPrimitive::String);
        return texts.empty() ? std::string("<none>") : texts.front().text;
    };
    std::unique_ptr<Gdiplus::Bitmap> bitmap, plainBitmap;
    EXPECT_EQ(firstText(variable, bitmap), "NULL");
    EXPECT_EQ(firstText(plain, plainBitmap), "plain");
    EXPECT_EQ(Pixel(*bitmap, 80, 26), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(*plainBitmap, 80, 26), 0xFF808080u);
    m_synth.m_pCurrentReference = nullptr;
}

// One picture per component, each a property but the Boolean, with its
// caption above.
TEST_F(ValueBoxDraw, GoldenPictures)
{
    struct Case {
        short typeId;
        const char* name;
        const char* text;
        bool property;
    };
    for (const Case& c : {Case{11, "float", "0.25", true}, Case{29, "int", "-42", false},
             Case{88, "string", "Hello", true}, Case{406, "boolean", "True", false},
             Case{403, "colour", "", true}}) {
        SCOPED_TRACE(c.name);
        CInstBase* inst = Box<CInstBase>(c.typeId);
        inst->m_caption = c.name;
        if (auto* value = dynamic_cast<CInstValueBase*>(inst))
            value->SetEditText(c.text);
        if (auto* colour = dynamic_cast<CInstColour*>(inst))
            colour->m_colour = 0xFFE08020;
        if (c.property)
            inst->CloseEdit();
        EXPECT_TRUE(pf_test::MatchesGoldenImage(*Render(inst), std::string("data/value-box-") + c.name));
    }
}

} // namespace
} // namespace pf_data_test
