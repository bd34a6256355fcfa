/*
 * Checks that a SymbolDef, a symbol written down as plain data, is turned into the right symbol in
 * the library. The definition names a look, such as a box body, converter or operator, and adds
 * extent, shapes, edit areas and pins. BuildSymbol combines both and returns the symbol, while
 * BuildSymbols does the same for a table whose results are then fetched by id. The tests
 * concentrate on where look and definition meet: which extent wins, what must not appear twice,
 * and in which order shapes are stacked.
 */
#include "core/symbol/SymbolBuilders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/SymbolTestSupport.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/SymbolLibrary.h"
#include "platform/mfc/MessageBox.h"

namespace {

using namespace pf;
using namespace pf::symdef;
using pf_test::Canvas;
using pf_test::ExtentOf;
using pf_test::ShapeKinds;

// Colour arguments run alpha, red, green, blue, so the leading 255 means opaque and the green here
// is 0, 96, 0.
const CSymbolColour kGreen(255, 0, 96, 0);
const CSymbolColour kWhite(255, 255, 255, 255);
const CSymbolColour kGrey(255, 128, 128, 128);

using pf_test::PositionOf;
using pf_test::SymbolBuilders;

// ---------------------------------------------------------------------------
// The definition notation

const CSymbolColour kBodyRed(255, 96, 0, 0);

TEST_F(SymbolBuilders, NotationBoxBodyWithLabelledRowsAndPlacedOutputs)
{
    // The fields are id, title, tags, extent, look, extra shapes, edit areas and pins. The extent
    // agrees with the box body's own sizing: 4 rows give a height of 2 * 4 + 3 = 11, and a width
    // of 6 puts the right edge at 6 + 2 = 8.
    const SymbolDef def{13, "M to P", {"rel", "low", "MIDI"}, {-1, 0, 8, 11}, BoxBody(4, 6),
                        {}, {},
                        {InRow(conn::Midi, 0, 4, "MIDI"),
                         Out(conn::Poly, 6, 3, "Frequency"), Out(conn::Poly, 6, 5, "Pitch"),
                         Out(conn::Poly, 6, 7, "Vel"), Out(conn::PolyBoolean, 6, 9, "Gate")}};
    const CSymbol* symbol = BuildSymbol(m_library, def);
    // The returned pointer is the library's own entry for id 13, so the test must not delete it.
    ASSERT_EQ(symbol, m_library.GetSymbol(13));
    EXPECT_STREQ(symbol->GetTitle(), "M to P");
    EXPECT_EQ(ExtentOf(*symbol), (std::vector<double>{-1, 0, 8, 11}));
    ASSERT_EQ(symbol->GetTags().size(), 3u);
    EXPECT_TRUE(symbol->HasTag("MIDI"));
    // One letter per shape, in stacking order: two rounded rectangles and the title come from the
    // box body, and the last text is the label of the MIDI row.
    EXPECT_EQ(ShapeKinds(*symbol), "RRTT");
    ASSERT_EQ(symbol->GetInputs().size(), 1u);
    ASSERT_EQ(symbol->GetOutputs().size(), 4u);
    // InRow takes a row number where In and Out take a position. Row r stands at y = 2r + 3, so
    // row 0 lands at 3.
    EXPECT_EQ(PositionOf(symbol->GetInputs()[0]), (std::vector<double>{0, 3}));
    EXPECT_EQ(symbol->GetOutputs()[3]->GetType(), conn::PolyBoolean);
    EXPECT_EQ(PositionOf(symbol->GetOutputs()[3]), (std::vector<double>{6, 9}));
    EXPECT_STREQ(symbol->GetOutputs()[1]->GetHelpText(), "Pitch");
}

TEST_F(SymbolBuilders, NotationKeepsTheBuildersPinsAndItsOwnExtent)
{
    // A converter with a second output, 4 high instead of the converter's 2.
    const SymbolDef def{8, "poly", {"rel", "low", "Modifier"}, {-1, 0, 6, 4},
                        Converter(conn::Poly, conn::Mono), {}, {},
                        {In(conn::Poly, 0, 1), Out(conn::Mono, 4, 1), Out(conn::String, 4, 3)}};
    const CSymbol* symbol = BuildSymbol(m_library, def);
    // The height of 4 from the definition must replace the converter's 2, or the second output at
    // y = 3 would lie outside the extent.
    EXPECT_EQ(ExtentOf(*symbol), (std::vector<double>{-1, 0, 6, 4}));
    // The pin list is complete, including the input and the first output that belong to a
    // converter. Counts of 1 and 2 show that no pin was added twice.
    ASSERT_EQ(symbol->GetInputs().size(), 1u);
    ASSERT_EQ(symbol->GetOutputs().size(), 2u);
    EXPECT_EQ(symbol->GetOutputs()[0]->GetType(), conn::Mono);
    EXPECT_EQ(symbol->GetOutputs()[1]->GetType(), conn::String);
    EXPECT_EQ(PositionOf(symbol->GetOutputs()[1]), (std::vector<double>{4, 3}));
    EXPECT_EQ(ShapeKinds(*symbol), "R");
}

TEST_F(SymbolBuilders, NotationValueBoxKeepsOneEditArea)
{
    const SymbolDef def{11, "Float", {"rel", "low", "Element"}, {-1, -1, 14, 4}, ValueBox(),
                        {}, {{1, 0, 10, 2}},
                        {In(conn::Float, 0, 1), Out(conn::Float, 12, 1)}};
    const CSymbol* symbol = BuildSymbol(m_library, def);
    // The listed area, 10 wide from x = 1, equals the one a value box of width 14 lays out itself
    // (14 - 4 = 10), and the two must not end up side by side.
    EXPECT_EQ(symbol->GetAreas().size(), 1u);
    EXPECT_EQ(ShapeKinds(*symbol), "BB");
    EXPECT_EQ(symbol->GetInputs().size(), 1u);
    EXPECT_EQ(symbol->GetOutputs().size(), 1u);
}

TEST_F(SymbolBuilders, NotationPlainLooksAndShapesAfterABuilder)
{
    const SymbolDef plain{6, "XMidi", {"sup", "External"}, {-1, 0, 9, 2}, PlainLook(),
                          {Rect(0, 0, 7, 2, kBodyRed),
                           Text("XMIDI", "Arial", 1, 0, 0.2f, 5, 1.6f, kBodyRed, kWhite)},
                          {}, {Out(conn::Midi, 7, 1)}};
    const CSymbol* xmidi = BuildSymbol(m_library, plain);
    EXPECT_STREQ(xmidi->GetTitle(), "XMidi");
    EXPECT_EQ(ShapeKinds(*xmidi), "BT");
    // The expected value is a float literal because 0.2 has no exact binary form: the float
    // nearest to it differs from the double 0.2, so an exact comparison with the latter could
    // fail.
    EXPECT_EQ(xmidi->GetShapes()[1]->GetTop(), 0.2f);

    // Extra shapes follow the builder's own and therefore lie on top of them. Put in front, this
    // small rounded rectangle would be painted over by the body.
    const SymbolDef then{17, "Trigger", {"rel", "low", "Control"}, {-1, 0, 7, 5},
                         BoxBody(1, 5), {RoundRect(1, 2, 2, 2, CSymbolColour(128, 255, 0, 0))},
                         {}, {InRow(conn::Trigger, 0, 3, "In"), Out(conn::Trigger, 5, 3)}};
    const CSymbol* trigger = BuildSymbol(m_library, then);
    // The builder's shapes, the label, then the entry's own shapes.
    EXPECT_EQ(ShapeKinds(*trigger), "RRTTR");

    const SymbolDef op{56, "", {"rel", "Maths"}, {-1, 0, 6, 4},
                       Operator("Mult", kGreen, kWhite), {}, {},
                       {In(conn::Float, 0, 1), In(conn::Float, 0, 3), Out(conn::Float, 4, 2)}};
    const CSymbol* mult = BuildSymbol(m_library, op);
    EXPECT_EQ(ShapeKinds(*mult), "ELL");
    EXPECT_EQ(mult->GetInputs().size(), 2u);

    const SymbolDef box{438, "", {"rel", "Convert"}, {-1, 0, 7, 4}, LabelledBox(kGrey, kWhite),
                        {}, {}, {In(conn::String, 0, 2), Out(conn::StringArray, 5, 2)}};
    const CSymbol* empty = BuildSymbol(m_library, box);
    EXPECT_EQ(empty->GetOutputs()[0]->GetType(), conn::StringArray);

    // Module boundaries are seen from inside the module: its input symbol delivers a value and so
    // has an output pin, while its output symbol takes one and has an input pin.
    const SymbolDef modIn{2, "String", {"sup", "Element"}, {0, 0, 8, 2},
                          ModuleInput(conn::String), {}, {}, {Out(conn::String, 7, 1)}};
    const SymbolDef modOut{4, "String", {"sup", "Element"}, {-1, 0, 8, 2},
                           ModuleOutput(conn::String), {}, {}, {In(conn::String, 0, 1)}};
    const SymbolDef table[] = {modIn, modOut};
    // The table is passed as a pointer with a count, so the 2 has to be kept in step with the
    // array.
    BuildSymbols(m_library, table, 2);
    EXPECT_EQ(ShapeKinds(*m_library.GetSymbol(2)), "BT");
    EXPECT_EQ(m_library.GetSymbol(4)->GetInputs().size(), 1u);
    EXPECT_EQ(m_library.GetSymbol(4)->GetOutputs().size(), 0u);
}

} // namespace
