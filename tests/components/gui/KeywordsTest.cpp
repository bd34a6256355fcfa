// Pen, Font and StringFormat made by the factory, their inputs fed by value
// sources, pulled as the drawing components pull them.
#include "components/gui/drawing/Keywords.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

#include "components/gui/GuiTestSupport.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/PixelProbe.h"

namespace gui_test {
namespace {

using namespace pf::conn;

constexpr short kFont = 215;
constexpr short kStringFormat = 216;

class KeywordsTest : public GuiTest {
protected:
    // A component of the type with a source on each of its three inputs
    // (the types given), or none where the type is -1.
    CInstBase* WithSources(short typeId, const std::array<int, 3>& types)
    {
        CInstBase* inst = Make(typeId);
        EXPECT_NE(inst, nullptr);
        for (int i = 0; i < 3; ++i) {
            m_sources[i] = nullptr;
            if (types[i] >= 0) {
                m_sources[i] = NewSource(types[i]);
                Link(m_sources[i], 0, inst, i);
            }
        }
        return inst;
    }
    int Stamp() { return m_engine->NextCallId(); }

    std::array<ValueSource*, 3> m_sources{};
};

Gdiplus::ARGB ColourOf(const Gdiplus::Pen& pen)
{
    Gdiplus::Color colour;
    pen.GetColor(&colour);
    return colour.GetValue();
}

// Widths in grid squares times the scale; one not above 0 (or not a number)
// is 0.2 grid squares. Colour unlinked: opaque black. Dash words whole.
TEST_F(KeywordsTest, PenWidthColourAndDashStyle)
{
    struct Case {
        float width;
        const char* style;
        float pixels;
        Gdiplus::DashStyle dash;
    };
    const Case cases[] = {
        {0.0f, "", 1.6f, Gdiplus::DashStyleSolid},
        {-1.0f, "dash", 1.6f, Gdiplus::DashStyleDash},
        {std::numeric_limits<float>::quiet_NaN(), "DOT", 1.6f, Gdiplus::DashStyleDot},
        {1.5f, "3", 12.0f, Gdiplus::DashStyleDashDot},
        {0.5f, "DashDotDot", 4.0f, Gdiplus::DashStyleDashDotDot},
        {0.5f, "dash ", 4.0f, Gdiplus::DashStyleSolid},
        {0.5f, "zigzag", 4.0f, Gdiplus::DashStyleSolid},
    };
    CInstBase* pen = WithSources(kPen, {-1, Float, String});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        m_sources[1]->m_float = c.width;
        m_sources[2]->m_string = c.style;
        const Gdiplus::Pen* made = pen->R2L_GetPen(Stamp(), 8.0f, 0);
        ASSERT_NE(made, nullptr);
        EXPECT_FLOAT_EQ(made->GetWidth(), c.pixels);
        EXPECT_EQ(made->GetDashStyle(), c.dash);
        EXPECT_EQ(ColourOf(*made), 0xFF000000u);
        EXPECT_EQ(made->GetLastStatus(), Gdiplus::Ok);
    }
    // An infinite width is refused by the drawing layer, and the pen says
    // so after its dash style is set, so that no shape draws with it.
    m_sources[1]->m_float = std::numeric_limits<float>::infinity();
    m_sources[2]->m_string = "dash";
    EXPECT_EQ(pen->R2L_GetPen(Stamp(), 8.0f, 0)->GetLastStatus(), Gdiplus::InvalidParameter);
}

TEST_F(KeywordsTest, PenColourComesFromInputZeroWithTheStamp)
{
    CInstBase* pen = WithSources(kPen, {Colour, -1, -1});
    m_sources[0]->m_colour = 0x80FF0000;
    const int stamp = Stamp();
    EXPECT_EQ(ColourOf(*pen->R2L_GetPen(stamp, 10.0f, 0)), 0x80FF0000u);
    EXPECT_EQ(m_sources[0]->m_pullStamps, std::vector<int>{stamp});
    // A linked colour that gives none: black, as unlinked.
    m_sources[0]->m_colour.reset();
    EXPECT_EQ(ColourOf(*pen->R2L_GetPen(Stamp(), 10.0f, 0)), 0xFF000000u);
}

// The em size in pixels; a face alone is honoured; a face nobody has makes
// a font that says so and draws nothing.
TEST_F(KeywordsTest, FontSizeStyleAndFace)
{
    CInstBase* font = WithSources(kFont, {String, Float, String});
    m_sources[0]->m_string = "Arial";
    m_sources[1]->m_float = 2.0f;
    m_sources[2]->m_string = "bold italic";
    const Gdiplus::Font* made = font->R2L_GetFont(Stamp(), 8.0f, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetLastStatus(), Gdiplus::Ok);
    EXPECT_FLOAT_EQ(made->GetSize(), 16.0f);
    EXPECT_EQ(made->GetStyle(), 3);
    EXPECT_EQ(made->GetUnit(), Gdiplus::UnitPixel);

    // No size and a numeric style: one grid square, the bits as given.
    m_sources[1]->m_float = -3.0f;
    m_sources[2]->m_string = "12";
    made = font->R2L_GetFont(Stamp(), 8.0f, 0);
    EXPECT_FLOAT_EQ(made->GetSize(), 8.0f);
    EXPECT_EQ(made->GetStyle(), 12);

    // A size that is not a number is not above 0: one grid square. An
    // infinite one is refused by the layer, and text drawn with it shows
    // nothing.
    m_sources[1]->m_float = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FLOAT_EQ(font->R2L_GetFont(Stamp(), 8.0f, 0)->GetSize(), 8.0f);
    m_sources[1]->m_float = std::numeric_limits<float>::infinity();
    EXPECT_EQ(font->R2L_GetFont(Stamp(), 8.0f, 0)->GetLastStatus(), Gdiplus::InvalidParameter);

    m_sources[0]->m_string = "Nosuchface";
    m_sources[1]->m_float = 2.0f;
    made = font->R2L_GetFont(Stamp(), 8.0f, 0);
    EXPECT_EQ(made->GetLastStatus(), Gdiplus::FontFamilyNotFound);
    Gdiplus::Bitmap bitmap(64, 32);
    Gdiplus::Graphics graphics(&bitmap);
    const Gdiplus::SolidBrush black{Gdiplus::Color(0xFF000000)};
    graphics.DrawString("Ag", -1, made, Gdiplus::PointF(2, 2), &black);
    EXPECT_EQ(pf_test::InkCount(bitmap), 0);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(KeywordsTest, FontWithNothingLinkedIsArialOfOneGridSquare)
{
    CInstBase* font = Make(kFont);
    const Gdiplus::Font* made = font->R2L_GetFont(Stamp(), 12.0f, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetLastStatus(), Gdiplus::Ok);
    EXPECT_FLOAT_EQ(made->GetSize(), 12.0f);
    Gdiplus::FontFamily family;
    made->GetFamily(&family);
    char name[Gdiplus::LF_FACESIZE];
    family.GetFamilyName(name);
    EXPECT_STREQ(name, "Arial");
}

TEST_F(KeywordsTest, StringFormatWordsNumbersAndARefusedAlignment)
{
    struct Case {
        const char* flags;
        const char* alignment;
        const char* lineAlignment;
        int wantFlags;
        Gdiplus::StringAlignment wantAlignment, wantLineAlignment;
        Gdiplus::Status status;
    };
    const Case cases[] = {
        {"nowrap", "centre", "bottom", 4096, Gdiplus::StringAlignmentCenter, Gdiplus::StringAlignmentFar,
         Gdiplus::Ok},
        {"", "", "", 0, Gdiplus::StringAlignmentNear, Gdiplus::StringAlignmentNear, Gdiplus::Ok},
        {"righttoleft vertical", "right", "down", 3, Gdiplus::StringAlignmentFar, Gdiplus::StringAlignmentFar,
         Gdiplus::Ok},
        // The refusal stays in the status though the line alignment after
        // it is taken.
        {"0", "5", "centre", 0, Gdiplus::StringAlignmentNear, Gdiplus::StringAlignmentCenter,
         Gdiplus::InvalidParameter},
        {"0", "far", "7", 0, Gdiplus::StringAlignmentFar, Gdiplus::StringAlignmentNear,
         Gdiplus::InvalidParameter},
    };
    CInstBase* format = WithSources(kStringFormat, {String, String, String});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << ", " << c.alignment << ", " << c.lineAlignment);
        m_sources[0]->m_string = c.flags;
        m_sources[1]->m_string = c.alignment;
        m_sources[2]->m_string = c.lineAlignment;
        const Gdiplus::StringFormat* made = format->R2L_GetStringFormat(Stamp(), 0);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetFormatFlags(), c.wantFlags);
        EXPECT_EQ(made->GetAlignment(), c.wantAlignment);
        EXPECT_EQ(made->GetLineAlignment(), c.wantLineAlignment);
        EXPECT_EQ(made->GetLastStatus(), c.status);
        EXPECT_EQ(made->GetLanguage(), Gdiplus::LANG_NEUTRAL);
    }
}

// Each pull makes a new object and frees the one before (the sanitizer
// tree's leak check sees any left behind); the last goes with the
// component.
TEST_F(KeywordsTest, EachPullReplacesTheObjectBefore)
{
    CInstBase* pen = Make(kPen);
    CInstBase* font = Make(kFont);
    CInstBase* format = Make(kStringFormat);
    for (int pull = 0; pull < 2; ++pull) {
        EXPECT_NE(pen->R2L_GetPen(Stamp(), 8.0f, 0), nullptr);
        EXPECT_NE(font->R2L_GetFont(Stamp(), 8.0f, 0), nullptr);
        EXPECT_NE(format->R2L_GetStringFormat(Stamp(), 0), nullptr);
    }
}

// A trigger at any input leaves on output 0 with its stamp.
TEST_F(KeywordsTest, TriggersPassThroughWithTheirStamp)
{
    for (short typeId : {kPen, kFont, kStringFormat}) {
        SCOPED_TRACE(typeId);
        CInstBase* inst = Make(typeId);
        TriggerProbe* probe = NewTriggerProbe(inst->GetOutput(0)->GetType());
        Link(inst, 0, probe);
        probe->m_triggers.clear(); // the new link's own
        for (short input = 0; input < 3; ++input)
            inst->L2R_TriggerId(100 + input, input);
        EXPECT_EQ(probe->Stamps(), (std::vector<int>{100, 101, 102}));
    }
}

} // namespace
} // namespace gui_test
