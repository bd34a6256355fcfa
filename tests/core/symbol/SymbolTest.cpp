/*
 * Builds symbols from a library and checks what they hold and how they draw. Pins are copied from
 * the library's templates by connector type, and a type without a template is reported through the
 * message service, whose record the tests read back. Tags and areas are looked up by text, and
 * connectors are created from the pins at a given grid origin. The drawing tests add shapes to a
 * symbol and probe pixels on a canvas at zoom 10.
 */
#include "core/symbol/Symbol.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/SymbolTestSupport.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/SymbolLibrary.h"
#include "platform/mfc/MessageBox.h"

namespace {

using pf_test::Canvas;

// GoogleTest constructs a new fixture for each test, so each one gets its own library, built here
// without range builders.
class Symbol : public ::testing::Test {
protected:
    // The message service is a singleton whose record outlives a test; without clearing it,
    // messages from an earlier test would break the exact comparisons.
    void SetUp() override { pf::MessageService::Instance().ClearRecord(); }

    std::vector<std::string> Messages() const
    {
        return pf::MessageService::Instance().Recorded();
    }

    CSymbolLibrary m_library{pf::SymbolRangeBuilders{}};
};

TEST_F(Symbol, PinsAreCopiesOfTheTemplates)
{
    std::unique_ptr<CSymbol> symbol = m_library.NewSymbol(13);
    CInputPinSymbol* in = symbol->AddInput(pf::conn::Midi, 0, 3, "MIDI in");
    COutputPinSymbol* out = symbol->AddOutput(pf::conn::Poly, 6.5f, 3, "Frequency");
    // Both pointers are dereferenced below, and AddInput and AddOutput return null when the type
    // has no template.
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(in->GetType(), pf::conn::Midi);
    EXPECT_EQ(in->GetGraphic(), m_library.GetInputPinTemplate(pf::conn::Midi)->GetGraphic());
    EXPECT_EQ(in->GetY(), 3.0);
    EXPECT_STREQ(in->GetHelpText(), "MIDI in");
    // 6.5 is exact in both float and double, so plain equality holds.
    EXPECT_EQ(out->GetX(), 6.5);
    EXPECT_EQ(out->GetGraphicNameIndex(), 6);
    EXPECT_STREQ(out->GetHelpText(), "Frequency");
    // The templates themselves stay as they were.
    EXPECT_STREQ(m_library.GetInputPinTemplate(pf::conn::Midi)->GetHelpText(), "");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(Symbol, PinOfATypeWithoutTemplateIsReportedAndNotAdded)
{
    std::unique_ptr<CSymbol> symbol = m_library.NewSymbol(23);
    // One valid pin goes in first, so that the size of 1 below shows the failed calls added
    // nothing and removed nothing.
    symbol->AddInput(pf::conn::Float, 0, 1, "");
    EXPECT_EQ(symbol->AddInput(0, 0, 3, "x"), nullptr);
    EXPECT_EQ(symbol->AddInput(45, 0, 3, "x"), nullptr);
    EXPECT_EQ(symbol->AddOutput(-1, 4, 1, "x"), nullptr);
    EXPECT_EQ(symbol->GetInputs().size(), 1u);
    EXPECT_TRUE(symbol->GetOutputs().empty());
    // Input: the type code, then the symbol; output: the symbol, then the code.
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Error trying to find input symbol 0 for symbol 23",
                              "Error trying to find input symbol 45 for symbol 23",
                              "Symbol 23: output symbol -1 not found",
                          }));
}

TEST_F(Symbol, HasPinOfTypeAsksPolyAsSixOnTheOutputSide)
{
    std::unique_ptr<CSymbol> polyOut = m_library.NewSymbol(24);
    polyOut->AddOutput(pf::conn::Poly, 0, 1, "");
    // The argument is a name index, not a connector type. Poly has index 5 as an input but 6 as an
    // output, and an output answers to both; the Poly input below answers to 5 alone.
    EXPECT_TRUE(polyOut->HasPinOfType(5));
    EXPECT_TRUE(polyOut->HasPinOfType(6));

    std::unique_ptr<CSymbol> polyIn = m_library.NewSymbol(23);
    polyIn->AddInput(pf::conn::Poly, 0, 1, "");
    EXPECT_TRUE(polyIn->HasPinOfType(5));
    EXPECT_FALSE(polyIn->HasPinOfType(6));

    std::unique_ptr<CSymbol> mixed = m_library.NewSymbol(50);
    mixed->AddInput(pf::conn::Float, 0, 1, "");
    mixed->AddOutput(pf::conn::Mono, 4, 1, "");
    // Callers holding a connector type must convert it first, as here.
    EXPECT_TRUE(mixed->HasPinOfType(ConnectorTypeToNameIndex(pf::conn::Float)));
    EXPECT_TRUE(mixed->HasPinOfType(ConnectorTypeToNameIndex(pf::conn::Mono)));
    EXPECT_FALSE(mixed->HasPinOfType(pf::conn::Mono)); // 6 is a name index, not the code
    EXPECT_FALSE(mixed->HasPinOfType(0));
}

TEST_F(Symbol, TagsAndAreasAreFoundByExactText)
{
    std::unique_ptr<CSymbol> symbol = m_library.NewSymbol(11);
    symbol->AddTag("rel");
    symbol->AddTag("low");
    symbol->AddTag("Element");
    EXPECT_TRUE(symbol->HasTag("low"));
    EXPECT_FALSE(symbol->HasTag("Low"));
    EXPECT_FALSE(symbol->HasTag("high"));
    EXPECT_FALSE(symbol->HasTag(""));
    ASSERT_EQ(symbol->GetTags().size(), 3u);
    // Tags keep the order in which they were added.
    EXPECT_STREQ(symbol->GetTags()[2], "Element");

    EXPECT_EQ(symbol->FindArea("editArea"), nullptr);
    // Negative values tell truncation from rounding down: -0.5 becomes 0 rather than -1, and -2.5
    // becomes -2 rather than -3. A second area of the same name is accepted, but the lookup keeps
    // returning the first.
    symbol->AddEditArea(1.9f, -0.5f, 10.99f, -2.5f);
    symbol->AddEditArea(2, 2, 32, 38);
    const CSymbolArea* area = symbol->FindArea("editArea");
    ASSERT_NE(area, nullptr);
    // Truncated toward zero, and the first of two areas of the name.
    EXPECT_EQ(area->m_x, 1);
    EXPECT_EQ(area->m_y, 0);
    EXPECT_EQ(area->m_width, 10);
    EXPECT_EQ(area->m_height, -2);
    EXPECT_EQ(symbol->FindArea("EditArea"), nullptr);
}

// A connector as the component graph makes them: (owner, column, row, type).
struct FakeOwner {};
// CreateInputs and CreateOutputs are templates over the connector type; this constructor and
// SetPinSymbol are all they need from it.
struct FakeConnector {
    FakeConnector(FakeOwner* owner, int x, int y, int type)
        : m_owner(owner), m_x(x), m_y(y), m_type(type)
    {
    }
    void SetPinSymbol(const CPinSymbolBase* pin) { m_pin = pin; }

    FakeOwner* m_owner;
    int m_x, m_y, m_type;
    // Points at a pin owned by the symbol, so it is valid only while the symbol lives.
    const CPinSymbolBase* m_pin = nullptr;
};

TEST_F(Symbol, CreateConnectorsTruncatesPinOffsetsTowardZero)
{
    std::unique_ptr<CSymbol> symbol = m_library.NewSymbol(40);
    symbol->AddInput(pf::conn::Float, 0, 3, "");
    symbol->AddInput(pf::conn::Int, -0.5f, 1, "");
    symbol->AddInput(pf::conn::String, 0.5f, 5.9f, "");
    symbol->AddOutput(pf::conn::Mono, 6.9f, 2.5f, "");

    FakeOwner owner;
    std::vector<FakeConnector*> inputs, outputs;
    symbol->CreateInputs(&owner, inputs, 0, 0);
    // With origin (2, -1) the pin at (6.9, 2.5) lands on (8, 1): the fractions are dropped, not
    // rounded.
    symbol->CreateOutputs(&owner, outputs, 2, -1);
    // The counts are asserted first because the table below indexes into both vectors.
    ASSERT_EQ(inputs.size(), 3u);
    ASSERT_EQ(outputs.size(), 1u);

    // The expected pin is compared by address: a connector must refer to the symbol's own pin
    // object, not to a copy.
    struct Expect {
        FakeConnector* connector;
        int x, y, type;
        const CPinSymbolBase* pin;
    };
    const Expect expects[] = {
        {inputs[0], 0, 3, pf::conn::Float, symbol->GetInputs()[0].get()},
        {inputs[1], 0, 1, pf::conn::Int, symbol->GetInputs()[1].get()},
        {inputs[2], 0, 5, pf::conn::String, symbol->GetInputs()[2].get()},
        {outputs[0], 8, 1, pf::conn::Mono, symbol->GetOutputs()[0].get()},
    };
    for (const Expect& e : expects) {
        EXPECT_EQ(e.connector->m_owner, &owner);
        EXPECT_EQ(e.connector->m_x, e.x);
        EXPECT_EQ(e.connector->m_y, e.y);
        EXPECT_EQ(e.connector->m_type, e.type);
        EXPECT_EQ(e.connector->m_pin, e.pin);
    }
    // The created connectors belong to the caller, since the vectors hold plain pointers.
    for (FakeConnector* c : inputs)
        delete c;
    for (FakeConnector* c : outputs)
        delete c;
}

TEST_F(Symbol, ColoursAreTruncatedWhenStored)
{
    std::unique_ptr<CSymbol> symbol = m_library.NewSymbol(12);
    // 10.9, 20.5 and 30.99 are stored as 10, 20 and 30, that is 0x0A, 0x14 and 0x1E; rounding
    // would give 0x0B for the first.
    symbol->AddRect(0, 0, 2, 2, CSymbolColour(255, 10.9f, 20.5f, 30.99f), 1);
    symbol->AddRoundRectArgb(3, 0, 3, 3, 255, 1, 2, 3);
    Canvas canvas(70, 40);
    symbol->Draw(&canvas.graphics, 10, 0, 0);
    EXPECT_COLOUR(canvas.bitmap, 10, 10, 0xFF0A141E, 0);
    EXPECT_COLOUR(canvas.bitmap, 45, 15, 0xFF010203, 0);
}

TEST_F(Symbol, DrawsShapesInOrderAndShadowsOffset)
{
    std::unique_ptr<CSymbol> symbol = m_library.NewSymbol(12);
    symbol->AddRect(0, 0, 4, 4, CSymbolColour(255, 255, 0, 0), 1);
    // The circle is given by the corner of its box and its diameter: at grid (1, 2) it fills 20-40
    // by 30-50, which leaves (12, 40) to the rect.
    symbol->AddCircle(1, 1, 2, CSymbolColour(255, 0, 0, 255), 1);
    symbol->AddLine(0, 0, 4, 0, CSymbolColour(255, 0, 255, 0), 0.2f);
    Canvas canvas(80, 80);
    symbol->Draw(&canvas.graphics, 10, 1, 2); // rect at 10-50 by 20-60
    EXPECT_COLOUR(canvas.bitmap, 12, 40, 0xFFFF0000, 0);
    EXPECT_COLOUR(canvas.bitmap, 30, 40, 0xFF0000FF, 0); // the circle lies over the rect
    EXPECT_COLOUR(canvas.bitmap, 30, 20, 0xFF00FF00, 0); // the line over both

    Canvas shadows(80, 80);
    symbol->DrawShadows(&shadows.graphics, 10, 1, 2);
    EXPECT_COLOUR(shadows.bitmap, 52, 62, 0x7F808080, 2); // the rect's, 4 pixels off
    // This pixel is inside the rect but outside its shadow at 14-54 by 24-64, so DrawShadows must
    // not draw the shapes themselves.
    EXPECT_COLOUR(shadows.bitmap, 12, 22, 0x00000000, 0);
}

TEST_F(Symbol, SelectionFrameOutlinesTheExtent)
{
    std::unique_ptr<CSymbol> symbol = m_library.NewSymbol(12);
    symbol->SetExtent(-1, 0, 8, 5);
    double x, y, w, h;
    symbol->GetExtent(x, y, w, h);
    // Comparing the four values as one vector checks them in a single expectation and prints all
    // of them on a mismatch.
    EXPECT_EQ(std::vector<double>({x, y, w, h}), std::vector<double>({-1, 0, 8, 5}));

    Canvas canvas(120, 100);
    // The extent is relative to the grid position: left is (2 - 1) * 10 = 10 and right is 8 cells
    // further, at 90.
    symbol->DrawSelectionFrame(&canvas.graphics, 10, 2, 3); // 10,30 to 90,80
    const Gdiplus::ARGB green = 0xFF00FF00;
    EXPECT_COLOUR(canvas.bitmap, 50, 30, green, 0);
    EXPECT_COLOUR(canvas.bitmap, 50, 80, green, 0);
    EXPECT_COLOUR(canvas.bitmap, 10, 55, green, 0);
    EXPECT_COLOUR(canvas.bitmap, 90, 55, green, 0);
    // The frame is only an outline; the inside keeps whatever was drawn there before.
    EXPECT_COLOUR(canvas.bitmap, 50, 55, 0x00000000, 0);
    // The corners are closed: the pen's round ends fill the outer corner
    // pixels.
    for (auto [x, y] : {std::pair{9, 29}, {91, 29}, {91, 81}, {9, 81}})
        EXPECT_COLOUR(canvas.bitmap, x, y, green, 0);
    const pf_test::InkBox box = pf_test::InkBounds(canvas.bitmap);
    EXPECT_NEAR(box.left, 9, 1);
    EXPECT_NEAR(box.right, 91, 1);
}

} // namespace
