/*
 * Checks the pin templates and pin graphics that a symbol library holds, first as data and then as
 * drawn pixels. Templates are looked up by type code and graphics by name index, so
 * ConnectorTypeToNameIndex links the two tables; the Poly output is the exception, with a graphic
 * of its own under index 6. The drawing tests render onto small canvases and probe pixels whose
 * place follows from zoom and grid position.
 */
#include "core/symbol/PinTemplates.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/SymbolTestSupport.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/SymbolLibrary.h"

namespace {

using pf_test::Canvas;

class PinTemplates : public ::testing::Test {
protected:
    // The library is made without range builders, so these tests also require that pin templates
    // and graphics exist independently of the symbol definitions.
    CSymbolLibrary m_library{pf::SymbolRangeBuilders{}};
};

TEST_F(PinTemplates, EveryPinTypeHasBothTemplatesWithTheGraphicOfItsNameIndex)
{
    for (int code = 1; code <= pf::kLastConnectorType; ++code) {
        const CInputPinSymbol* input = m_library.GetInputPinTemplate(code);
        const COutputPinSymbol* output = m_library.GetOutputPinTemplate(code);
        // These two must stop the test, because the lines below dereference both pointers.
        ASSERT_NE(input, nullptr) << code;
        ASSERT_NE(output, nullptr) << code;
        EXPECT_EQ(input->GetType(), code);
        EXPECT_EQ(output->GetType(), code);
        // Pointers are compared, not looks: the template has to refer to the library's own graphic
        // object, so an equal copy would fail.
        EXPECT_EQ(input->GetGraphic(), m_library.GetPinGraphic(ConnectorTypeToNameIndex(code)));
        // ConnectorTypeToNameIndex gives 5 for Poly, which is the graphic of the input side, so
        // the output's 6 has to be put in by hand.
        const int outputIndex = code == pf::conn::Poly ? 6 : ConnectorTypeToNameIndex(code);
        EXPECT_EQ(output->GetGraphic(), m_library.GetPinGraphic(outputIndex)) << code;
        EXPECT_STREQ(input->GetHelpText(), "");
    }
}

TEST_F(PinTemplates, CodesWithoutPinsNeverIndexTheTables)
{
    // Code 45 has no pin although name index 45 has a graphic: Poly takes two indices, so the
    // codes end before the indices do. The negative and large values would read outside a table if
    // the code were used as an index unchecked.
    for (int code : {0, 45, 99, 100, -1, 1000, -100000}) {
        EXPECT_EQ(m_library.GetInputPinTemplate(code), nullptr) << code;
        EXPECT_EQ(m_library.GetOutputPinTemplate(code), nullptr) << code;
    }
    // Index 0 lies inside the name table but stands for the empty name, so it has no graphic; 46
    // is the first index past the end.
    for (int nameIndex : {0, 46, 99, 100, -1})
        EXPECT_EQ(m_library.GetPinGraphic(nameIndex), nullptr) << nameIndex;
}

TEST_F(PinTemplates, GraphicsAreFiledUnderTheirOwnNameIndex)
{
    for (int nameIndex = 1; nameIndex < pf::kConnectorTypeNameCount; ++nameIndex) {
        const CPinGraphic* graphic = m_library.GetPinGraphic(nameIndex);
        ASSERT_NE(graphic, nullptr) << nameIndex;
        EXPECT_EQ(graphic->GetNameIndex(), nameIndex);
        EXPECT_FALSE(graphic->GetShapes().empty()) << nameIndex;
    }
}

TEST_F(PinTemplates, PolyGraphicsOfBothSidesLookAlike)
{
    const CPinGraphic* input = m_library.GetInputPinTemplate(pf::conn::Poly)->GetGraphic();
    const CPinGraphic* output = m_library.GetOutputPinTemplate(pf::conn::Poly)->GetGraphic();
    EXPECT_EQ(input->GetNameIndex(), 5);
    EXPECT_EQ(output->GetNameIndex(), 6);
    // Index 5 and index 6 are separate objects, so their likeness has to be checked piece by
    // piece: number of shapes, link colour, then each pixel.
    ASSERT_EQ(input->GetShapes().size(), output->GetShapes().size());
    int a1, r1, g1, b1, a2, r2, g2, b2;
    input->GetLinkColour(a1, r1, g1, b1);
    output->GetLinkColour(a2, r2, g2, b2);
    EXPECT_EQ(std::make_tuple(a1, r1, g1, b1), std::make_tuple(a2, r2, g2, b2));

    Canvas in(40, 40), out(40, 40);
    input->Draw(&in.graphics, 10, 2, 2);
    output->Draw(&out.graphics, 10, 2, 2);
    // ASSERT ends the test at the first differing pixel; EXPECT could report up to 1600 failures
    // for one mistake.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(pf_test::PixelAt(in.bitmap, x, y), pf_test::PixelAt(out.bitmap, x, y));
}

TEST_F(PinTemplates, LinkColoursFollowTheFamilyUnlessTheTypeHasItsOwn)
{
    struct Case {
        int code;
        int a, r, g, b;
    };
    // String and FloatArray share one colour, as do View and PointArray. Template departs from the
    // other rows in its alpha too, 255 instead of 128.
    const Case cases[] = {
        {pf::conn::String, 128, 0, 192, 0},     {pf::conn::FloatArray, 128, 0, 192, 0},
        {pf::conn::View, 128, 255, 255, 128},   {pf::conn::PointArray, 128, 255, 255, 128},
        {pf::conn::Poly, 128, 255, 255, 255},   {pf::conn::Mono, 128, 0, 0, 255},
        {pf::conn::Midi, 128, 255, 0, 0},       {pf::conn::Stream, 128, 0, 0, 0},
        {pf::conn::Rule, 128, 64, 0, 0},        {pf::conn::Bus, 128, 0, 0, 0},
        {pf::conn::Mem, 128, 0, 0, 0},          {pf::conn::MemArray, 128, 0, 0, 0},
        {pf::conn::Template, 255, 64, 64, 64},
    };
    for (const Case& c : cases) {
        int a, r, g, b;
        m_library.GetInputPinTemplate(c.code)->GetGraphic()->GetLinkColour(a, r, g, b);
        EXPECT_EQ(std::make_tuple(a, r, g, b), std::make_tuple(c.a, c.r, c.g, c.b)) << c.code;
    }
}

TEST_F(PinTemplates, EveryGraphicFitsTheUnitBox)
{
    for (int nameIndex = 1; nameIndex < pf::kConnectorTypeNameCount; ++nameIndex)
        for (const auto& shape : m_library.GetPinGraphic(nameIndex)->GetShapes()) {
            // Left may exceed right and top may exceed bottom, for instance in a slanted stroke,
            // so the minimum and maximum are taken over all four edges.
            const double lo = std::min({shape->GetLeft(), shape->GetRight(), shape->GetTop(),
                                        shape->GetBottom()});
            const double hi = std::max({shape->GetLeft(), shape->GetRight(), shape->GetTop(),
                                        shape->GetBottom()});
            EXPECT_GE(lo, -1.0 - 1e-9) << nameIndex;
            EXPECT_LE(hi, 1.0 + 1e-9) << nameIndex;
        }
}

TEST_F(PinTemplates, DrawInRectScalesToTheShorterSideAndCentres)
{
    // Mono: a 1.8-cell disc with a rim 0.3 wide, so 2.1 cells across in all.
    const CPinGraphic* mono = m_library.GetPinGraphic(ConnectorTypeToNameIndex(pf::conn::Mono));
    Canvas canvas(60, 40);
    // The unit box is 2 cells wide, so the shorter side of 10 pixels gives 10 / 2 = 5 pixels per
    // cell. Scaling to the longer side would give 10 and a disc twice as wide.
    mono->DrawInRect(&canvas.graphics, 10, 10, 20, 10); // scale 5, centre (20, 15)
    const pf_test::InkBox box = pf_test::InkBounds(canvas.bitmap);
    ASSERT_FALSE(box.Empty());
    EXPECT_NEAR((box.left + box.right) / 2.0, 20, 1);
    EXPECT_NEAR((box.top + box.bottom) / 2.0, 15, 1);
    // 2.1 cells at scale 5 are 10.5 pixels; the margin of 1.5 leaves room for smoothed edges and
    // whole-pixel bounds.
    EXPECT_NEAR(box.Width(), 2.1 * 5, 1.5);
    EXPECT_NEAR(box.Height(), 2.1 * 5, 1.5);

    Canvas empty(60, 40);
    // A rectangle with a zero or negative side has no usable scale, and drawing into it must leave
    // the canvas untouched.
    mono->DrawInRect(&empty.graphics, 10, 10, 0, 10);
    mono->DrawInRect(&empty.graphics, 10, 10, 20, -4);
    EXPECT_EQ(pf_test::InkCount(empty.bitmap), 0);
}

TEST_F(PinTemplates, DrawPinGraphicFindsTheGraphicByNameIndex)
{
    Canvas poly(40, 40);
    m_library.DrawPinGraphic(&poly.graphics, 6, 0, 0, 40, 40);
    EXPECT_GT(pf_test::InkCount(poly.bitmap), 100);
    // The body of the Poly graphic at the centre is grey 96,96,96.
    EXPECT_COLOUR(poly.bitmap, 20, 28, 0xFF606060, 0);

    Canvas none(40, 40);
    for (int nameIndex : {0, 46, -1, 1000})
        m_library.DrawPinGraphic(&none.graphics, nameIndex, 0, 0, 40, 40);
    EXPECT_EQ(pf_test::InkCount(none.bitmap), 0);
}

TEST_F(PinTemplates, PinsDrawTheirGraphicAtAGridPointAndPinsWithoutOneDrawNothing)
{
    const CInputPinSymbol* mono = m_library.GetInputPinTemplate(pf::conn::Mono);
    Canvas canvas(60, 60);
    mono->Draw(&canvas.graphics, 10, 3, 2); // centre (30, 20)
    // The white dot of the Mono glyph sits on the pin point, the blue body
    // around it.
    EXPECT_COLOUR(canvas.bitmap, 30, 20, 0xFFFFFFFF, 0);
    // Six pixels below the centre is 0.6 cells, beyond the white dot but short of the rim, whose
    // inner edge is at 0.9 - 0.15 = 0.75.
    EXPECT_COLOUR(canvas.bitmap, 30, 26, 0xFF000080, 0);

    Canvas shadow(60, 60);
    // The shift of 0.4 cells is 4 pixels at zoom 10, which moves the centre from (30, 20) to (34,
    // 24).
    mono->DrawShadow(&shadow.graphics, 10, 3, 2); // 0.4 cells right and down
    // Inside the body's shadow, clear of the rim's and the dot's.
    EXPECT_COLOUR(shadow.bitmap, 34, 30, 0x7F808080, 2); // premultiplied storage rounds
    // This pixel is about 8.6 from the pin's own centre, inside its radius of 10.5, but about 14.2
    // from the shifted one. It would be covered if the shadow were drawn without its offset.
    EXPECT_COLOUR(shadow.bitmap, 25, 13, 0x00000000, 0);

    // A pin may be made with a null graphic, and both drawing calls have to accept that.
    const CInputPinSymbol bare(pf::conn::Mono, nullptr);
    Canvas nothing(60, 60);
    bare.Draw(&nothing.graphics, 10, 3, 2);
    bare.DrawShadow(&nothing.graphics, 10, 3, 2);
    EXPECT_EQ(pf_test::InkCount(nothing.bitmap), 0);
}

} // namespace
