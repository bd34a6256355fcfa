/*
 * Checks the library's own symbol builders, the functions that lay out box bodies, converters,
 * value boxes, module boundaries, operators and labelled boxes. Each test makes an unstored symbol
 * that it owns through a unique_ptr, then compares extent, pin positions and shape kinds with
 * numbers that follow from a few layout rules. Measures are in grid cells; where the shape list
 * cannot show a difference, such as a header's colour, the symbol is drawn and single pixels are
 * read.
 */
#include "core/symbol/SymbolLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/SymbolTestSupport.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/SymbolLibrary.h"
#include "platform/mfc/MessageBox.h"

namespace {

using namespace pf;
using pf_test::Canvas;
using pf_test::ExtentOf;
using pf_test::PositionOf;
using pf_test::ShapeKinds;
using pf_test::SymbolBuilders;

const CSymbolColour kSymbolLibraryBuildersGreen(255, 0, 96, 0);
const CSymbolColour kSymbolLibraryBuildersWhite(255, 255, 255, 255);
const CSymbolColour kSymbolLibraryBuildersGrey(255, 128, 128, 128);

TEST_F(SymbolBuilders, BoxBodyHeightFollowsTheRows)
{
    // Height is 2 * rows + 3 and the right edge is width + 2, with the left edge fixed at -1. Two
    // rows at width 12 thus give 2 * 2 + 3 = 7 and 12 + 2 = 14.
    struct Case {
        int rows;
        float width;
        std::vector<double> extent;
    };
    const Case cases[] = {
        {0, 6, {-1, 0, 8, 3}},
        {1, 6, {-1, 0, 8, 5}},
        {4, 6, {-1, 0, 8, 11}},
        {2, 12, {-1, 0, 14, 7}},
    };
    for (const Case& c : cases) {
        // The symbol is never handed to StoreSymbol, so the same id can be used for each case and
        // every symbol goes away at the end of its turn.
        std::unique_ptr<CSymbol> symbol = m_library.NewSymbol(12);
        m_library.SetupBoxBody(c.rows, symbol.get(), c.width, "Body");
        EXPECT_EQ(ExtentOf(*symbol), c.extent) << c.rows;
        EXPECT_STREQ(symbol->GetTitle(), "Body");
        EXPECT_EQ(ShapeKinds(*symbol), "RRT");
        // The body is as high as the extent; the title's box starts 0.5 in.
        EXPECT_EQ(symbol->GetShapes()[2]->GetLeft(), 0.5);
    }
}

TEST_F(SymbolBuilders, LabelledInputsStandOnTheirRows)
{
    std::unique_ptr<CSymbol> symbol = m_library.NewSymbol(28);
    // The body comes first because its shapes have to lie under the labels that AddLabelledInput
    // appends.
    m_library.SetupBoxBody(2, symbol.get(), 6, "ADSR");
    CInputPinSymbol* a = m_library.AddLabelledInput(symbol.get(), 0, conn::Int, 4, "A", "Attack");
    // An empty label adds no text shape, but the pin and its help text are still set.
    CInputPinSymbol* b = m_library.AddLabelledInput(symbol.get(), 1, conn::Float, 4, "", "Decay");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Row r puts its pin at y = 2r + 3, so rows 0 and 1 give 3 and 5. The label's box starts 0.8
    // above its pin, at 3 - 0.8 = 2.2.
    EXPECT_EQ(PositionOf(a), (std::vector<double>{0, 3}));
    EXPECT_EQ(PositionOf(b), (std::vector<double>{0, 5}));
    EXPECT_STREQ(b->GetHelpText(), "Decay");
    // Only the first has a label: a text box at (0.7, 2.2).
    ASSERT_EQ(ShapeKinds(*symbol), "RRTT");
    EXPECT_NEAR(symbol->GetShapes()[3]->GetLeft(), 0.7, 1e-6);
    EXPECT_NEAR(symbol->GetShapes()[3]->GetTop(), 2.2, 1e-6);
}

TEST_F(SymbolBuilders, ConverterSymbol)
{
    std::unique_ptr<CSymbol> symbol =
        m_library.MakeConverterSymbol(7, conn::Float, conn::String, "String");
    EXPECT_EQ(symbol->GetTypeId(), 7);
    EXPECT_STREQ(symbol->GetTitle(), "String");
    EXPECT_EQ(ExtentOf(*symbol), (std::vector<double>{-1, 0, 6, 2}));
    ASSERT_EQ(symbol->GetInputs().size(), 1u);
    ASSERT_EQ(symbol->GetOutputs().size(), 1u);
    EXPECT_EQ(symbol->GetInputs()[0]->GetType(), conn::Float);
    EXPECT_EQ(PositionOf(symbol->GetInputs()[0]), (std::vector<double>{0, 1}));
    // The output stands two cells left of the right edge, 6 - 2 = 4, and both pins sit at half the
    // height of 2.
    EXPECT_EQ(PositionOf(symbol->GetOutputs()[0]), (std::vector<double>{4, 1}));
    // The title is kept as data but not drawn: the single shape is the body, with no text on it.
    EXPECT_EQ(ShapeKinds(*symbol), "R");
}

TEST_F(SymbolBuilders, ValueSymbolWidthAndHeaderDependOnTitleAndId)
{
    struct Case {
        short id;
        const char* title;
        double width;
        Gdiplus::ARGB header; // at pixel (15, 20) when drawn at zoom 10 at (1, 1)
    };
    // The title decides the width, 10 for Boolean and 14 for the others here, but not the header:
    // Float appears with green under id 11, red under 117 and none under 12. A header of
    // 0x00000000 means that the pixel stays unpainted.
    const Case cases[] = {
        {11, "Float", 14, 0xFF006000},  {29, "Int", 14, 0xFF006000},
        {406, "Text", 14, 0xFF006000},  {117, "Float", 14, 0xFF600000},
        {119, "Int", 14, 0xFF600000},   {12, "Float", 14, 0x00000000},
        {94, "Boolean", 10, 0x00000000}, {88, "Boolean", 10, 0xFF006000},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CSymbol> symbol =
            m_library.MakeValueSymbol(c.id, c.title, conn::Float, conn::Float);
        EXPECT_EQ(ExtentOf(*symbol), (std::vector<double>{-1, -1, c.width, 4})) << c.id;
        EXPECT_EQ(PositionOf(symbol->GetInputs()[0]), (std::vector<double>{0, 1}));
        // For width 14 the output pin stands at 12 and the edit area is 10 wide; for Boolean,
        // width 10, these become 8 and 6.
        EXPECT_EQ(PositionOf(symbol->GetOutputs()[0]), (std::vector<double>{c.width - 2, 1}));
        const CSymbolArea* area = symbol->FindArea("editArea");
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(std::vector<int>({area->m_x, area->m_y, area->m_width, area->m_height}),
                  std::vector<int>({1, 0, int(c.width) - 4, 2}));
        Canvas canvas(160, 60);
        // Cell (0, 0) falls on pixel (10, 10). Pixel (15, 20) is then cell (0.5, 1), left of the
        // edit area that starts at x = 1, and pixel (25, 20) is cell (1.5, 1), within its white
        // field.
        symbol->Draw(&canvas.graphics, 10, 1, 1);
        EXPECT_TRUE(pf_test::ExpectColour(canvas.bitmap, 15, 20, c.header)) << c.id;
        EXPECT_TRUE(pf_test::ExpectColour(canvas.bitmap, 25, 20, 0xFFFFFFFF)) << c.id;
    }
}

TEST_F(SymbolBuilders, ModuleSymbolsHaveAPlateOnlyForTheirTypes)
{
    std::unique_ptr<CSymbol> input = m_library.MakeModuleInputSymbol(3, "Float", conn::Float);
    // The extent starts at 0 because there is no pin on the left. An output symbol has its pin at
    // x = 0, which reaches one cell further left, hence its -1 below.
    EXPECT_EQ(ExtentOf(*input), (std::vector<double>{0, 0, 8, 2}));
    EXPECT_TRUE(input->GetInputs().empty());
    ASSERT_EQ(input->GetOutputs().size(), 1u);
    EXPECT_EQ(PositionOf(input->GetOutputs()[0]), (std::vector<double>{7, 1}));
    EXPECT_EQ(ShapeKinds(*input), "BT");

    std::unique_ptr<CSymbol> output = m_library.MakeModuleOutputSymbol(24, "Poly", conn::Poly);
    EXPECT_EQ(ExtentOf(*output), (std::vector<double>{-1, 0, 8, 2}));
    ASSERT_EQ(output->GetInputs().size(), 1u);
    EXPECT_TRUE(output->GetOutputs().empty());
    EXPECT_EQ(PositionOf(output->GetInputs()[0]), (std::vector<double>{0, 1}));
    Canvas canvas(100, 40);
    output->Draw(&canvas.graphics, 10, 1, 1);
    // Pixel (12, 12) is cell (0.2, 0.2), on the plate in the corner away from the title. Its grey
    // is the one of the Poly pin graphic's body.
    EXPECT_COLOUR(canvas.bitmap, 12, 12, 0xFF606060, 0);

    // A type without a plate gets no shapes, not even its title, yet the pin is still added so the
    // symbol can be connected.
    std::unique_ptr<CSymbol> boolean = m_library.MakeModuleInputSymbol(200, "B", conn::Boolean);
    EXPECT_EQ(ShapeKinds(*boolean), "");
    EXPECT_EQ(boolean->GetOutputs().size(), 1u);
}

TEST_F(SymbolBuilders, OperatorGlyphsAreStrokesOrText)
{
    struct Case {
        const char* glyph;
        const char* kinds;
    };
    // Known glyphs are drawn as strokes on the leading shape that each operator has, and an
    // unknown one falls back to text. The match is case-sensitive, as Mult and mult show, and the
    // forms with an equals sign have one more line than the plain ones.
    const Case cases[] = {
        {"Mult", "ELL"}, {"Add", "ELL"}, {"Sub", "EL"},   {"Div", "EL"},  {"Mod", "ELEE"},
        {"<", "ELL"},    {"<=", "ELLL"}, {">", "ELL"},    {">=", "ELLL"}, {"Or", "ELL"},
        {"m", "ET"},     {"&&", "ET"},   {"mult", "ET"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CSymbol> symbol = m_library.MakeOperatorSymbol(
            56, kSymbolLibraryBuildersGreen, kSymbolLibraryBuildersWhite, c.glyph, conn::Float, conn::Float);
        EXPECT_EQ(ShapeKinds(*symbol), c.kinds) << c.glyph;
        // The glyph does not become the title, unlike the label of a labelled box.
        EXPECT_STREQ(symbol->GetTitle(), "");
    }
    std::unique_ptr<CSymbol> symbol =
        m_library.MakeOperatorSymbol(439, kSymbolLibraryBuildersGreen, kSymbolLibraryBuildersWhite, "&&", conn::Boolean, conn::Boolean);
    EXPECT_EQ(ExtentOf(*symbol), (std::vector<double>{-1, 0, 6, 4}));
    ASSERT_EQ(symbol->GetInputs().size(), 2u);
    EXPECT_EQ(PositionOf(symbol->GetInputs()[0]), (std::vector<double>{0, 1}));
    // The inputs at 1 and 3 lie evenly around the output at 2, half the height of 4, and both take
    // the same input type.
    EXPECT_EQ(PositionOf(symbol->GetInputs()[1]), (std::vector<double>{0, 3}));
    EXPECT_EQ(PositionOf(symbol->GetOutputs()[0]), (std::vector<double>{4, 2}));
    EXPECT_EQ(symbol->GetInputs()[1]->GetType(), conn::Boolean);
}

TEST_F(SymbolBuilders, LabelledBoxSymbol)
{
    std::unique_ptr<CSymbol> symbol =
        m_library.MakeLabelledBoxSymbol(240, kSymbolLibraryBuildersGrey, kSymbolLibraryBuildersWhite, "log10", conn::Float, conn::Float);
    EXPECT_STREQ(symbol->GetTitle(), "log10");
    EXPECT_EQ(ExtentOf(*symbol), (std::vector<double>{-1, 0, 7, 4}));
    // With a single input, both pins share the middle line at y = 2.
    EXPECT_EQ(PositionOf(symbol->GetInputs()[0]), (std::vector<double>{0, 2}));
    EXPECT_EQ(PositionOf(symbol->GetOutputs()[0]), (std::vector<double>{5, 2}));
    EXPECT_EQ(ShapeKinds(*symbol), "BT");
}

} // namespace
