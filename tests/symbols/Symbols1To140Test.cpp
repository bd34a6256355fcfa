/*
 * Builds the symbols with ids 1 to 140 into a library and checks what it stores and draws against
 * three sources: the definition table they come from, looks built alone in a scratch library, and
 * literal values written out below. Most comparisons run on text: pins, extents and tags become
 * short strings and pictures become strings of pixel bytes, so one equality check covers a whole
 * symbol and a failure shows what differs. The fixture builds a new library for each test, with
 * the fonts set before and the messages collected after. The last test draws all the symbols onto
 * one PNG sheet, which it reads back and saves.
 */
#include "symbols/Symbols1To140.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/SymbolTestSupport.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/SymbolLibrary.h"
#include "platform/gdiplus/ImageCodecs.h"
#include "platform/mfc/MessageBox.h"

namespace {

using namespace pf;
using namespace pf::symdef;
using pf_test::Canvas;
using pf_test::ExtentOf;
using pf_test::LookAlone;
using pf_test::ShapeKind;
using pf_test::ShapeKinds;

// ---------------------------------------------------------------------------
// Reading symbols back

std::string TypeName(int code)
{
    // The type code is not the index into the names, so it is converted first. Names make a failed
    // comparison readable, and the expected pin strings below rely on them.
    return ConnectorTypeName(ConnectorTypeToNameIndex(code)).GetString();
}

std::string Number(double value)
{
    // Default stream format: up to six significant digits and no trailing zeros, so 7.0 reads "7"
    // and -0.4 reads "-0.4". The expected strings below depend on this. Values that differ only
    // beyond the sixth digit count as equal.
    std::ostringstream text;
    text << value;
    return text.str();
}

// "in0 Stream@0,2" with the help text quoted after it when there is one.
template <class Pin>
std::string PinText(const char* side, size_t index, const Pin& pin)
{
    // The format is a contract with two other places: the pin strings that
    // EveryEntryKeepsItsTitleTagsExtentAreasAndPins builds from the definitions, and the literals
    // in kEdgeCases. A change here has to be made in both.
    std::string text = side + std::to_string(index) + " " + TypeName(pin.GetType()) + "@" +
                       Number(pin.GetX()) + "," + Number(pin.GetY());
    // Without help text there are no quotes and no trailing space, so a pin that gains or loses
    // its help no longer matches its expected string.
    if (!pin.GetHelpText().IsEmpty())
        text += std::string(" \"") + pin.GetHelpText().GetString() + "\"";
    return text;
}

// Every pixel of an image, as text.
std::string Pixels(const Gdiplus::Bitmap& bitmap)
{
    // Row by row, four raw bytes per pixel, so the result can hold zero bytes and is meant for
    // comparing or hashing, not for printing. The image size is not part of it: compare only
    // pictures from canvases of the same size.
    std::string pixels;
    for (UINT y = 0; y < bitmap.GetHeight(); ++y)
        for (UINT x = 0; x < bitmap.GetWidth(); ++x) {
            const Gdiplus::ARGB argb = pf_test::PixelAt(bitmap, int(x), int(y));
            pixels.append(reinterpret_cast<const char*>(&argb), sizeof argb);
        }
    return pixels;
}

// A shape as these tests compare two of them: its class, its extent and the
// picture it draws alone at zoom 10 at grid (1, 1).
std::string Fingerprint(const CSymbolShape& shape)
{
    // 200 by 60 pixels at zoom 10 is 20 by 6 cells, and the origin sits at (1, 1). What a shape
    // draws beyond 19 cells to the right or 5 cells down is cut off, so there only the extent
    // numbers tell two shapes apart.
    Canvas canvas(200, 60);
    shape.Draw(&canvas.graphics, 10, 1, 1);
    // Hashing keeps a failure message short. std::hash promises equal results only within one run
    // of the program, so a fingerprint may be compared with another from the same run but never
    // written down as an expected value.
    const size_t picture = std::hash<std::string>()(Pixels(canvas.bitmap));
    return std::string(1, ShapeKind(shape)) + " " + Number(shape.GetLeft()) + " " +
           Number(shape.GetTop()) + " " + Number(shape.GetRight()) + " " +
           Number(shape.GetBottom()) + " " + std::to_string(picture);
}

// The whole symbol as unhashed pixels, so two different pictures can never be taken for equal. At
// zoom 20 the canvas holds 12 by 6 cells; with the origin at (2, 1) that leaves 10 to the right
// and 5 below, room for the operators, whose extent ends at 5 and 4.
std::string SymbolPicture(const CSymbol& symbol, float zoom)
{
    Canvas canvas(240, 120);
    symbol.Draw(&canvas.graphics, zoom, 2, 1);
    return Pixels(canvas.bitmap);
}

// The symbols of the range, built into a library of their own.
class Symbols1To140 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: fonts before anything is built or drawn, then an empty record, then
        // the build. Clearing later would lose the build's own messages, and not clearing would
        // let those of an earlier test in.
        pf_test::UseTestFonts();
        MessageService::Instance().ClearRecord();
        // Only the first range gets a builder. The two others stay null, so ids above 140 must
        // remain empty, which the first test checks.
        m_library = std::make_unique<CSymbolLibrary>(
            SymbolRangeBuilders{BuildSymbols1To140, nullptr, nullptr});
        // Taken before the test body runs, so messages shown later do not mix with those of the
        // build.
        m_messages = MessageService::Instance().Recorded();
    }

    std::unique_ptr<CSymbolLibrary> m_library;
    std::vector<std::string> m_messages; // shown while building
};

TEST_F(Symbols1To140, EveryIdOfTheRangeHasItsSymbolAndNoOtherIdHasOne)
{
    // A pin of a type without template would have shown "Error trying to
    // find input symbol ..." or "... output symbol ... not found".
    EXPECT_EQ(m_messages, std::vector<std::string>());

    // The ids are compared as a sequence, not as a set: the table has to list 1 to 140 in
    // ascending order, and a gap, a duplicate or a swap all fail.
    const std::vector<SymbolDef> defs = SymbolDefs1To140();
    std::vector<int> ids;
    for (const SymbolDef& def : defs)
        ids.push_back(def.id);
    std::vector<int> expected(140);
    for (int i = 0; i < 140; ++i)
        expected[i] = i + 1;
    EXPECT_EQ(ids, expected);

    // The loop goes past both ends on purpose: -1, 0 and the table size itself are asked for too,
    // and the lookup has to answer them with null.
    for (int id = -1; id <= CSymbolLibrary::kSymbolTableSize; ++id) {
        const CSymbol* symbol = m_library->GetSymbol(id);
        ASSERT_EQ(symbol != nullptr, id >= 1 && id <= 140) << id;
        if (symbol) {
            EXPECT_EQ(symbol->GetTypeId(), id);
            // Each symbol must point back to the library that holds it.
            EXPECT_EQ(symbol->GetLibrary(), m_library.get());
        }
    }
}

TEST_F(Symbols1To140, EveryEntryKeepsItsTitleTagsExtentAreasAndPins)
{
    for (const SymbolDef& def : SymbolDefs1To140()) {
        SCOPED_TRACE(def.id);
        const CSymbol* symbol = m_library->GetSymbol(def.id);
        // Stops the test here, because everything after it dereferences the symbol.
        ASSERT_NE(symbol, nullptr);
        EXPECT_STREQ(symbol->GetTitle(), def.title);
        std::vector<std::string> tags(def.tags.begin(), def.tags.end());
        std::vector<std::string> storedTags;
        for (const CString& tag : symbol->GetTags())
            storedTags.push_back(tag.GetString());
        EXPECT_EQ(storedTags, tags);
        EXPECT_EQ(ExtentOf(*symbol), ExtentOf(def));

        // Stored areas hold whole cells, so the table's values are cut to int before comparing.
        // The order counts as well, and every stored area must carry the name "editArea", the one
        // EdgeCases looks up.
        std::vector<std::vector<int>> areas, storedAreas;
        for (const Area& area : def.editAreas)
            areas.push_back({int(area.x), int(area.y), int(area.w), int(area.h)});
        for (const auto& area : symbol->GetAreas()) {
            storedAreas.push_back({area->m_x, area->m_y, area->m_width, area->m_height});
            EXPECT_STREQ(area->m_name, "editArea");
        }
        EXPECT_EQ(storedAreas, areas);

        // The pins the look's builder made stand where the table says, too.
        std::vector<std::string> pins, storedPins;
        // The table keeps inputs and outputs in one list while the symbol keeps two, so each side
        // has its own counter. Pins listed as in, in, out become in0, in1, out0.
        size_t inputs = 0, outputs = 0;
        for (const Pin& pin : def.pins) {
            std::string text = (pin.output ? "out" : "in") +
                               std::to_string(pin.output ? outputs++ : inputs++) + " " +
                               TypeName(pin.type) + "@" + Number(pin.x) + "," + Number(pin.y);
            // Tests for an empty string, not for a missing one: the table's help must never be
            // null. The same goes for the label below.
            if (*pin.help)
                text += std::string(" \"") + pin.help + "\"";
            pins.push_back(text);
        }
        // Stored pins are gathered inputs first, then outputs, while the expected ones follow the
        // table's order. A definition therefore has to list all its inputs before its outputs, or
        // this comparison fails even when each pin is right.
        for (size_t i = 0; i < symbol->GetInputs().size(); ++i)
            storedPins.push_back(PinText("in", i, *symbol->GetInputs()[i]));
        for (size_t i = 0; i < symbol->GetOutputs().size(); ++i)
            storedPins.push_back(PinText("out", i, *symbol->GetOutputs()[i]));
        EXPECT_EQ(storedPins, pins);

        // Every drawn label stands in its row, beside its pin.
        // Corners in tenths of a cell.
        std::set<std::pair<long, long>> textCorners;
        // Rounded to whole tenths, the corners can be looked up exactly in a set without floating
        // point noise getting in the way.
        for (const auto& shape : symbol->GetShapes())
            if (ShapeKind(*shape) == 'T')
                textCorners.insert({std::lround(shape->GetLeft() * 10),
                                    std::lround(shape->GetTop() * 10)});
        for (const Pin& pin : def.pins) {
            // A negative row marks a pin that stands outside the labelled rows, and a pin in a row
            // may still have an empty label; neither has a text to look for.
            if (pin.row >= 0 && *pin.label) {
                // Labels start 0.7 cells from the left and 2.2 cells down, two cells further per
                // row: row 0 gives (7, 22), row 4 gives (7, 102), that is 10.2 cells down. The
                // input of row 4 in id 16 stands at 11, beside it.
                EXPECT_EQ(textCorners.count({7L, 20L * pin.row + 22}), 1u) << pin.label;
            }
        }
    }
}

TEST_F(Symbols1To140, BuilderLooksKeepTheExtentAndShapesOfTheirBuilder)
{
    // No range builders at all: this library serves only for building looks alone, apart from the
    // finished symbols in m_library.
    CSymbolLibrary scratch{SymbolRangeBuilders{}};
    std::vector<int> ownExtent;
    int builderMade = 0;
    for (const SymbolDef& def : SymbolDefs1To140()) {
        SCOPED_TRACE(def.id);
        std::unique_ptr<CSymbol> look = LookAlone(scratch, def);
        // Null means that the look has no builder drawing to compare with. The count after the
        // loop makes sure that this does not quietly skip more entries than it should.
        if (!look)
            continue;
        ++builderMade;
        const CSymbol& symbol = *m_library->GetSymbol(def.id);
        // Differences are collected, not reported one by one, so the check after the loop can
        // demand exactly the known exception and nothing else.
        if (ExtentOf(symbol) != ExtentOf(*look))
            ownExtent.push_back(def.id);
        // The builder's drawing comes first, unchanged; the labels and the
        // entry's own shapes follow it.
        ASSERT_LE(look->GetShapes().size(), symbol.GetShapes().size());
        // Runs over the look's shapes only, which the size check above keeps within the symbol's
        // list. Position matters: shape i of the look must be shape i of the symbol.
        for (size_t i = 0; i < look->GetShapes().size(); ++i)
            EXPECT_EQ(Fingerprint(*symbol.GetShapes()[i]), Fingerprint(*look->GetShapes()[i]))
                << i;
    }
    // A fixed count, since the loop would pass without comparing anything if every look came back
    // null. Adding or removing an entry with a builder look means changing this number.
    EXPECT_EQ(builderMade, 99);
    // Only the converter with a second output is higher than its builder
    // makes it.
    EXPECT_EQ(ownExtent, std::vector<int>{8});
    EXPECT_EQ(m_library->GetSymbol(8)->GetExtentHeight(), 4);
}

// What the builders of the module and value looks draw, as the definitions
// of these ids spell it out.
struct SpelledLook {
    // The rows must cover exactly the ids whose look is Value, ModuleInput or ModuleOutput; the
    // test fails for a missing row as well as for a surplus one.
    short id;
    // In drawing order, as shapes are compared by position. For a value look such as id 11, the
    // dark box runs from -0.4 to 2.4 and the white one on it from 0 to 2, leaving a border of 0.4
    // above and below and of 1 at each side.
    std::vector<Shape> shapes;
};

const CSymbolColour kWhite(255, 255, 255, 255);

// clang-format off
const SpelledLook kSpelledLooks[] = {
    {2,   {Rect(0, 0, 7, 2, {255, 0, 96, 0}),
           Text("String", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 0, 96, 0}, {255, 255, 255, 255})}},
    {3,   {Rect(0, 0, 7, 2, {255, 0, 96, 0}),
           Text("Float", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 0, 96, 0}, {255, 255, 255, 255})}},
    {4,   {Rect(0, 0, 7, 2, {255, 0, 96, 0}),
           Text("String", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 0, 96, 0}, {255, 255, 255, 255})}},
    {5,   {Rect(0, 0, 7, 2, {255, 0, 96, 0}),
           Text("Float", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 0, 96, 0}, {255, 255, 255, 255})}},
    {11,  {Rect(0, -0.4, 12, 2.8, {255, 0, 96, 0}),
           Rect(1, 0, 10, 2, {255, 255, 255, 255})}},
    {23,  {Rect(0, 0, 7, 2, {255, 96, 96, 96}),
           Text("Poly", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 96, 96, 96}, {255, 255, 255, 255})}},
    {24,  {Rect(0, 0, 7, 2, {255, 96, 96, 96}),
           Text("Poly", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 96, 96, 96}, {255, 255, 255, 255})}},
    {29,  {Rect(0, -0.4, 12, 2.8, {255, 0, 96, 0}),
           Rect(1, 0, 10, 2, {255, 255, 255, 255})}},
    {60,  {Rect(0, 0, 7, 2, {255, 96, 96, 0}),
           Text("View", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 96, 96, 0}, {255, 255, 255, 255})}},
    {61,  {Rect(0, 0, 7, 2, {255, 96, 96, 0}),
           Text("View", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 96, 96, 0}, {255, 255, 255, 255})}},
    {73,  {Rect(0, 0, 7, 2, {255, 96, 0, 0}),
           Text("MIDI", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 96, 0, 0}, {255, 255, 255, 255})}},
    {74,  {Rect(0, 0, 7, 2, {255, 96, 0, 0}),
           Text("MIDI", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 96, 0, 0}, {255, 255, 255, 255})}},
    {75,  {Rect(0, 0, 7, 2, {255, 64, 64, 128}),
           Text("Mono", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 64, 64, 128}, {255, 255, 255, 255})}},
    {76,  {Rect(0, 0, 7, 2, {255, 64, 64, 128}),
           Text("Mono", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 64, 64, 128}, {255, 255, 255, 255})}},
    {80,  {Rect(0, 0, 7, 2, {255, 96, 96, 0}),
           Text("Colour", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 96, 96, 0}, {255, 255, 255, 255})}},
    {81,  {Rect(0, 0, 7, 2, {255, 96, 96, 0}),
           Text("Colour", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 96, 96, 0}, {255, 255, 255, 255})}},
    {82,  {Rect(0, 0, 7, 2, {255, 96, 96, 0}),
           Text("Area", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 96, 96, 0}, {255, 255, 255, 255})}},
    {83,  {Rect(0, 0, 7, 2, {255, 96, 96, 0}),
           Text("Area", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 96, 96, 0}, {255, 255, 255, 255})}},
    {88,  {Rect(0, -0.4, 12, 2.8, {255, 0, 96, 0}),
           Rect(1, 0, 10, 2, {255, 255, 255, 255})}},
    {91,  {Rect(0, 0, 7, 2, {255, 0, 96, 0}),
           Text("Int", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 0, 96, 0}, {255, 255, 255, 255})}},
    {92,  {Rect(0, 0, 7, 2, {255, 0, 96, 0}),
           Text("Int", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 0, 96, 0}, {255, 255, 255, 255})}},
    {112, {Rect(0, 0, 7, 2, {255, 0, 96, 0}),
           Text("Trigger", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 0, 96, 0}, {255, 255, 255, 255})}},
    {113, {Rect(0, 0, 7, 2, {255, 0, 96, 0}),
           Text("Trigger", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 0, 96, 0}, {255, 255, 255, 255})}},
    {114, {Rect(0, 0, 7, 2, {255, 96, 96, 0}),
           Text("Bitmap", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 96, 96, 0}, {255, 255, 255, 255})}},
    {115, {Rect(0, 0, 7, 2, {255, 96, 96, 0}),
           Text("Bitmap", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 96, 96, 0}, {255, 255, 255, 255})}},
    {117, {Rect(0, -0.4, 12, 2.8, {255, 96, 0, 0}),
           Rect(1, 0, 10, 2, {255, 255, 255, 255})}},
    {118, {Rect(0, -0.4, 12, 2.8, {255, 96, 0, 0}),
           Rect(1, 0, 10, 2, {255, 255, 255, 255})}},
    {119, {Rect(0, -0.4, 12, 2.8, {255, 96, 0, 0}),
           Rect(1, 0, 10, 2, {255, 255, 255, 255})}},
    {122, {Rect(0, 0, 7, 2, {255, 96, 96, 0}),
           Text("Pointer", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 96, 96, 0}, {255, 255, 255, 255})}},
    {123, {Rect(0, 0, 7, 2, {255, 96, 96, 0}),
           Text("Pointer", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 96, 96, 0}, {255, 255, 255, 255})}},
    {135, {Rect(0, 0, 7, 2, {255, 64, 64, 64}),
           Text("Bus", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 64, 64, 64}, {255, 255, 255, 255})}},
    {136, {Rect(0, 0, 7, 2, {255, 64, 64, 64}),
           Text("Bus", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 64, 64, 64}, {255, 255, 255, 255})}},
    {138, {Rect(0, 0, 7, 2, {255, 64, 64, 64}),
           Text("In", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 64, 64, 64}, {255, 255, 255, 255})}},
    {139, {Rect(0, 0, 7, 2, {255, 64, 64, 64}),
           Text("Out", "Arial", 1.2, 0.2, 0.2, 6, 1.6, {255, 64, 64, 64}, {255, 255, 255, 255})}},
};
// clang-format on

TEST_F(Symbols1To140, ModuleAndValueLooksDrawWhatTheirEntriesSpellOut)
{
    CSymbolLibrary scratch{SymbolRangeBuilders{}};
    std::set<int> spelled;
    for (const SpelledLook& row : kSpelledLooks) {
        SCOPED_TRACE(row.id);
        spelled.insert(row.id);
        // An entry with nothing but the row's shapes: no title, tags, areas or pins, a plain look
        // and a token 1 by 1 extent. Built this way, the expected symbol owes none of its drawing
        // to the builders under test.
        const SymbolDef plain{row.id, "", {}, {0, 0, 1, 1}, PlainLook(), row.shapes, {}, {}};
        const CSymbol* expected = BuildSymbol(scratch, plain);
        const CSymbol& symbol = *m_library->GetSymbol(row.id);
        // Same shapes in number, class and order. This also keeps the indexes of the loop below in
        // range, and it fails if the real symbol draws anything beyond its row.
        ASSERT_EQ(ShapeKinds(symbol), ShapeKinds(*expected));
        for (size_t i = 0; i < row.shapes.size(); ++i)
            EXPECT_EQ(Fingerprint(*symbol.GetShapes()[i]), Fingerprint(*expected->GetShapes()[i]))
                << i;
    }
    // Every module and value look is among them.
    for (const SymbolDef& def : SymbolDefs1To140()) {
        // The reverse check: the loop above proves that the rows are right, this one that none is
        // missing and that no other look has slipped in.
        const LookKind kind = def.look.kind;
        const bool spelledOut = kind == LookKind::Value || kind == LookKind::ModuleInput ||
                                kind == LookKind::ModuleOutput;
        EXPECT_EQ(spelled.count(def.id), spelledOut ? 1u : 0u) << def.id;
    }
}

// ---------------------------------------------------------------------------
// Edge cases

struct Symbols1To140EdgeCase {
    // These expectations are literals and do not come from the definition table, so they also
    // catch a wrong value in the table itself, which a comparison of the library with its own
    // table cannot see.
    short id;
    const char* title;
    const char* tags;   // separated by spaces
    const char* extent; // x,y,w,h
    // The full counts, as the pins field names only some of the pins.
    size_t inputs, outputs;
    // One letter per shape in drawing order: the module looks spelled out above as a Rect and a
    // Text read "BT".
    const char* shapes; // ShapeKinds
    const char* area;   // the edit area x,y,w,h, or empty
    const char* pins;   // some pins as PinText gives them, separated by "; "
};

// clang-format off
const Symbols1To140EdgeCase kEdgeCases[] = {
    // The module has no pins at all.
    {1,   "Module",      "rel high Element",  "-1,-2,9,4",   0,  0, "B",   "", ""},
    // Titles are no keys: "String" is the title of three different types.
    {2,   "String",      "sup Element",       "0,0,8,2",     0,  1, "BT",  "", "out0 String@7,1"},
    {4,   "String",      "sup Element",       "-1,0,8,2",    1,  0, "BT",  "", "in0 String@0,1"},
    {7,   "String",      "Convert",           "-1,0,6,2",    1,  1, "R",   "", "in0 Float@0,1; out0 String@4,1"},
    // A converter with a second output, 4 high instead of 2.
    {8,   "poly",        "rel low Modifier",  "-1,0,6,4",    1,  2, "R",   "", "out0 Mono@4,1; out1 String@4,3"},
    {11,  "Float",       "rel low Element",   "-1,-1,14,4",  1,  1, "BB",  "1,0,10,2", "out0 Float@12,1"},
    {12,  "MonoTest",    "",                  "-1,0,8,5",    0,  1, "RRT", "", "out0 Mono@6,3"},
    {14,  "Test",        "",                  "-1,0,8,5",    1,  1, "RRT", "", "in0 Poly@0,3"},
    // A plain first input, then labelled rows 1 to 4.
    {16,  "MGUI",        "rel Element",       "-1,0,7,13",   5,  3, "RRTTTTT", "", "in0 View@0,3 \"View Input (opt)\"; in4 Boolean@0,11 \"Enable mouse moves (opt)\""},
    // A box body with a shape drawn over it.
    {17,  "Trigger",     "rel low Control",   "-1,0,7,5",    0,  1, "RRTR", "", "out0 Trigger@5,3"},
    {18,  "MsgBox",      "rel System",        "-1,0,7,13",   5,  1, "RRTTTTTT", "", "in4 Int@0,11 \"Type (0=ok, 1=ok//cancel, 2=yes//no)\""},
    // Its edit area and output lie outside its extent.
    {22,  "Assembler",   "rel Other",         "-1,0,20,18",  0,  1, "",    "2,2,32,38", "out0 Code@22,1"},
    // "P-F" is a shape, not a label.
    {35,  "PitchToFreq", "rel Convert",       "-1,0,7,4",    1,  1, "T",   "", "in0 Stream@0,2 \"Pitch\"; out0 Stream@5,2 \"Frequency\""},
    {36,  "Impulse",     "rel low Filter",    "-1,0,8,5",    0,  1, "RRT", "", ""},
    // Same title and look, different pin types.
    {39,  "tan",         "Maths",             "-1,0,7,2",    1,  1, "T",   "", "in0 Float@0,1; out0 Float@5,1"},
    {44,  "tan",         "Maths",             "-1,0,7,2",    1,  1, "T",   "", "in0 Stream@0,1; out0 Stream@5,1"},
    {48,  "FFTlog",      "rel low Control",   "-1,0,43,22",  1,  0, "R",   "", "in0 FloatArray@0,2"},
    {49,  "DispEnv",     "sup Display",       "-1,0,88,8",   1,  0, "R",   "", "in0 Graph@0,3"},
    {51,  "DispWave",    "rel low Control",   "-1,0,88,48",  2,  0, "R",   "", "in1 Float@0,4 \"Max\""},
    {52,  "Log",         "",                  "-1,0,8,7",    2,  1, "RRTTT", "", ""},
    // Untitled operators, told apart by their glyphs.
    {56,  "",            "rel Maths",         "-1,0,6,4",    2,  1, "ELL", "", "in1 Float@0,3; out0 Float@4,2"},
    {57,  "",            "rel Maths",         "-1,0,6,4",    2,  1, "ET",  "", "in1 Float@0,3; out0 Float@4,2"},
    {58,  "",            "rel Maths",         "-1,0,6,4",    2,  1, "ET",  "", "in1 Float@0,3; out0 Float@4,2"},
    {59,  "",            "rel Maths",         "-1,0,6,4",    2,  1, "ELL", "", "in1 Float@0,3; out0 Float@4,2"},
    {68,  "MsgLog",      "",                  "-1,0,8,7",    2,  2, "RRTT", "", "out1 String@6,5"},
    {69,  "CodeGEdit",   "Edit",              "-1,0,38,42",  0,  1, "R",   "2,2,32,38", "out0 Code@36,3"},
    {71,  "SliderH",     "Slider",            "-1,0,28,18",  0,  1, "R",   "", "out0 Poly@24,2"},
    {78,  "",            "sup Maths",         "-1,0,6,4",    2,  1, "ELL", "", "in0 Mono@0,1; out0 Mono@4,2"},
    {87,  "FltArray",    "sup Element",       "-1,0,8,9",    3,  1, "RRTTTT", "", "in1 Int@0,5 \"Currnet Entry Index\""},
    // Three inputs in a 6-high extent, the selector last.
    {94,  "BSel",        "rel Flow",          "-1,0,6,6",    3,  1, "ET",  "", "in0 String@0,1 \"FALSE value\"; in2 Boolean@0,5; out0 String@4,2"},
    {99,  "Pow",         "rel Maths",         "-1,0,6,4",    2,  1, "ELL", "", "in0 Float@0,1 \"Exponent\"; in1 Float@0,3 \"Base Value\""},
    {101, "BSel",        "rel Flow",          "-1,0,6,6",    3,  1, "ET",  "", "in1 Float@0,3 \"TRUE value\"; in2 Boolean@0,5; out0 Float@4,2"},
    {106, "BmpDraw",     "rel Bitmap",        "-1,0,7,11",   4,  1, "RRTTTT", "", "in0 View@0,3; in1 Area@0,5 \"Destination Area\""},
    {111, "DrgXY",       "rel GUI",           "-1,0,7,23",  10,  6, "RRTTTTTTTTTT", "", "in0 Mouse@0,3; in9 Int@0,21 \"Cursor (0=show,1=hide and hold, 2=hide only)\"; out5 Boolean@5,13 \"Dragging\""},
    // Input 0 sits in the title bar.
    {120, "Ref",         "Element",           "-1,0,8,5",    2,  1, "RRT", "", "in0 Pointer@0,1; in1 Template@0,3; out0 Template@6,3"},
    {133, "",            "rel Maths",         "-1,0,6,4",    2,  1, "ET",  "", "in0 Area@0,1; out0 Area@4,2"},
    // A title bar and no box body; rows without labels.
    {137, "Select",      "rel Flow",          "-1,0,8,7",    2,  1, "RT",  "", "in0 Int@0,3 \"Index\"; in1 Template@0,5"},
    {138, "In",          "rel high Element",  "0,0,8,2",     0,  1, "BT",  "", "out0 Template@7,1"},
    {139, "Out",         "rel high Element",  "-1,0,8,2",    1,  0, "BT",  "", "in0 Template@0,1"},
    {140, "VST Plugin",  "kx VST",            "-1,0,12,7",   0,  0, "RRT", "", ""},
};
// clang-format on

std::vector<std::string> Split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> parts;
    // An empty text gives no parts, not one empty part. Rows without pins rely on it: an empty pin
    // string would make the substr in EdgeCases throw.
    if (text.empty())
        return parts;
    size_t start = 0;
    // The condition sets end before it is first used. For "in0 A; out0 B" it finds the separator
    // at 5, cuts "in0 A" and goes on at 7. The separator must not be empty, as start would then
    // never advance. Nor may "; " occur inside a help text in kEdgeCases.
    for (size_t end; (end = text.find(separator, start)) != std::string::npos;
         start = end + separator.size())
        parts.push_back(text.substr(start, end - start));
    // The rest after the last separator, or the whole text if there was none.
    parts.push_back(text.substr(start));
    return parts;
}

TEST_F(Symbols1To140, EdgeCases)
{
    for (const Symbols1To140EdgeCase& c : kEdgeCases) {
        SCOPED_TRACE(c.id);
        const CSymbol* symbol = m_library->GetSymbol(c.id);
        ASSERT_NE(symbol, nullptr);
        EXPECT_STREQ(symbol->GetTitle(), c.title);
        std::string tags;
        for (const CString& tag : symbol->GetTags())
            tags += (tags.empty() ? "" : " ") + std::string(tag.GetString());
        EXPECT_EQ(tags, c.tags);
        std::string extent;
        // Joined through Number, so whole cells read as in the table: "-1,0,8,2".
        for (double value : ExtentOf(*symbol))
            extent += (extent.empty() ? "" : ",") + Number(value);
        EXPECT_EQ(extent, c.extent);
        EXPECT_EQ(symbol->GetInputs().size(), c.inputs);
        EXPECT_EQ(symbol->GetOutputs().size(), c.outputs);
        EXPECT_EQ(ShapeKinds(*symbol), c.shapes);

        const CSymbolArea* area = symbol->FindArea("editArea");
        // A missing area becomes the empty string, so a row with an empty area field also checks
        // that the symbol has none.
        EXPECT_EQ(area ? std::to_string(area->m_x) + "," + std::to_string(area->m_y) + "," +
                             std::to_string(area->m_width) + "," +
                             std::to_string(area->m_height)
                       : std::string(),
                  c.area);

        for (const std::string& expected : Split(c.pins, "; ")) {
            const bool output = expected.compare(0, 3, "out") == 0;
            // Skips the side, three letters or two, and reads the digits up to the space: "in4
            // Boolean@0,11" gives 4. A pin string without a number there would throw.
            const size_t index = std::stoul(expected.substr(output ? 3 : 2));
            const size_t count = output ? symbol->GetOutputs().size() : symbol->GetInputs().size();
            // Must come before the lookup below, which indexes the pins without a check of its
            // own.
            ASSERT_LT(index, count) << expected;
            EXPECT_EQ(output ? PinText("out", index, *symbol->GetOutputs()[index])
                             : PinText("in", index, *symbol->GetInputs()[index]),
                      expected);
        }
    }
}

TEST_F(Symbols1To140, UntitledOperatorsAreToldApartByTheirGlyphs)
{
    const int ids[] = {56, 57, 58, 59, 78, 133};
    // From picture to the id that drew it, so that a clash can name both symbols.
    std::map<std::string, int> pictures;
    for (int id : ids) {
        const CSymbol& symbol = *m_library->GetSymbol(id);
        EXPECT_STREQ(symbol.GetTitle(), "") << id;
        const std::string picture = SymbolPicture(symbol, 20);
        EXPECT_EQ(pictures.count(picture), 0u) << id << " draws as " << pictures[picture];
        pictures[picture] = id;
    }
    // The green Float discs have white signs; the Mono disc is white with a
    // blue sign. Probed on the sign's stroke and on the disc beside it, at
    // zoom 20 from grid (2, 1).
    struct Probe {
        int id;
        // Pixels on the canvas, not grid cells.
        int x, y;
        Gdiplus::ARGB colour;
    };
    // Pixel (80, 60) at zoom 20 is grid (4, 3); less the placement at (2, 1) that is cell (2, 2),
    // the middle of an extent running from -1 to 5 and 0 to 4. Pixel (80, 46) lies 0.7 cells
    // higher, off the sign but still on the disc.
    const Probe probes[] = {
        {56, 80, 60, 0xFFFFFFFF}, {56, 80, 46, 0xFF006000}, {59, 80, 60, 0xFFFFFFFF},
        {78, 80, 60, 0xFF0000FF}, {78, 80, 46, 0xFFFFFFFF},
    };
    for (const Probe& p : probes) {
        Canvas canvas(240, 120);
        m_library->GetSymbol(p.id)->Draw(&canvas.graphics, 20, 2, 1);
        EXPECT_TRUE(pf_test::ExpectColour(canvas.bitmap, p.x, p.y, p.colour, 8)) << p.id;
    }
}

TEST_F(Symbols1To140, SignTextsOfSwitchesAndComparisonsStandOnAClearBackground)
{
    // The sign alone: on a clear background only the letters leave ink; the
    // text of id 35 stands on an opaque grey tab that fills most of its box.
    struct Case {
        int id;
        // Index into the symbol's shapes. Id 35 consists of its text alone, hence 0; the signs of
        // the others come after a first shape.
        size_t shape;
        double width, height; // of the text box, grid cells
        bool clear;
    };
    const Case cases[] = {
        {85, 1, 1.2, 1.2, true}, {86, 1, 1.2, 1.2, true}, {90, 1, 1.2, 1.2, true},
        {95, 1, 1.2, 1.2, true}, {35, 0, 5, 1, false},
    };
    const float zoom = 20;
    for (const Case& c : cases) {
        const CSymbol& symbol = *m_library->GetSymbol(c.id);
        ASSERT_LT(c.shape, symbol.GetShapes().size());
        // The index is checked first and the class second: if a definition gains or reorders
        // shapes, the test stops instead of measuring the wrong one.
        ASSERT_EQ(ShapeKind(*symbol.GetShapes()[c.shape]), 'T');
        Canvas canvas(240, 120);
        // Draws this one shape without the rest of the symbol, whose ink would otherwise be
        // counted as the text's.
        symbol.GetShapes()[c.shape]->Draw(&canvas.graphics, zoom, 1, 1);
        // The box area in pixels: 1.2 by 1.2 cells at zoom 20 make 576, so a clear sign must stay
        // below 288. The 5 by 1 tab of id 35 makes 2000 and must exceed 1600.
        const double box = c.width * c.height * zoom * zoom;
        const int ink = pf_test::InkCount(canvas.bitmap);
        // Without this, a sign that draws nothing at all would pass as clear.
        EXPECT_GT(ink, 0) << c.id;
        if (c.clear)
            EXPECT_LT(ink, 0.5 * box) << c.id;
        else
            EXPECT_GT(ink, 0.8 * box) << c.id;
    }
}

// ---------------------------------------------------------------------------
// Contact sheet: every symbol of the range with its pins, its extent framed
// in green and its id and title below it, for a look by eye. Set
// PF_SYMBOL_SHEET_DIR to keep a copy.

struct SheetBox {
    int left, top, right, bottom; // grid cells from the symbol's origin
};

SheetBox BoundsOf(const CSymbol& symbol)
{
    // Starts from the extent and grows to leave a cell around every pin, since pins may stand
    // outside the extent. For id 22 the extent ends at 19, but its output at 22 moves the right
    // side to 23. A symbol without pins keeps its extent.
    double x = symbol.GetExtentX(), y = symbol.GetExtentY();
    double right = x + symbol.GetExtentWidth(), bottom = y + symbol.GetExtentHeight();
    auto include = [&](double px, double py) {
        x = std::min(x, px - 1);
        y = std::min(y, py - 1);
        right = std::max(right, px + 1);
        bottom = std::max(bottom, py + 1);
    };
    for (const auto& pin : symbol.GetInputs())
        include(pin->GetX(), pin->GetY());
    for (const auto& pin : symbol.GetOutputs())
        include(pin->GetX(), pin->GetY());
    // Rounded outwards. A plain cast would cut -0.4 to 0 and lose part of the symbol on the left
    // or at the top.
    return {int(std::floor(x)), int(std::floor(y)), int(std::ceil(right)),
            int(std::ceil(bottom))};
}

// The shadows of the shapes and pins under the symbol itself.
void DrawWithPins(const CSymbol& symbol, Gdiplus::Graphics* graphics, float zoom, int gx, int gy)
{
    symbol.DrawShadows(graphics, zoom, gx, gy);
    // Pins store their place relative to the symbol, so the symbol's grid position is added before
    // the sum is cut to a whole cell.
    for (const auto& pin : symbol.GetInputs())
        pin->DrawShadow(graphics, zoom, int(gx + pin->GetX()), int(gy + pin->GetY()));
    for (const auto& pin : symbol.GetOutputs())
        pin->DrawShadow(graphics, zoom, int(gx + pin->GetX()), int(gy + pin->GetY()));
    pf_test::DrawSymbolWithPins(graphics, symbol, zoom, gx, gy);
}

TEST_F(Symbols1To140, ContactSheet)
{
    const float zoom = 8;
    const int sheetColumns = 220; // grid cells across
    const int captionRows = 2;

    // Every symbol draws something, alone, at its place.
    for (int id = 1; id <= 140; ++id) {
        const CSymbol& symbol = *m_library->GetSymbol(id);
        const SheetBox box = BoundsOf(symbol);
        // Just as large as the bounds, with the symbol moved by -left and -top so that their
        // corner falls on pixel (0, 0). Anything wrongly drawn outside the bounds leaves no ink
        // here.
        Canvas canvas(int((box.right - box.left) * zoom), int((box.bottom - box.top) * zoom));
        DrawWithPins(symbol, &canvas.graphics, zoom, -box.left, -box.top);
        // Shadows and pins count as ink too, not only the symbol's own shapes.
        EXPECT_GT(pf_test::InkCount(canvas.bitmap), 20) << id;
    }

    // Lay the symbols out in rows, left to right.
    struct Placed {
        // gx and gy place the symbol's origin, not the corner of its bounds.
        int id, gx, gy;
    };
    std::vector<Placed> placed;
    int x = 1, y = 1, rowHeight = 0;
    for (int id = 1; id <= 140; ++id) {
        const SheetBox box = BoundsOf(*m_library->GetSymbol(id));
        // At least 12 cells, so that a narrow symbol still has room for its caption, plus a gap of
        // 2. Id 49, with bounds from -1 to 87, takes 88 + 2 = 90.
        const int width = std::max(box.right - box.left, 12) + 2;
        const int height = box.bottom - box.top + captionRows + 2;
        // Begins a new row when the symbol would pass the right edge. The row just finished moves
        // y down by its tallest entry, so rowHeight must be added before it is reset.
        if (x + width > sheetColumns) {
            x = 1;
            y += rowHeight;
            rowHeight = 0;
        }
        // Taking off the bounds' left and top puts their corner at (x, y): with a left of -1, x =
        // 1 gives gx = 2.
        placed.push_back({id, x - box.left, y - box.top});
        x += width;
        rowHeight = std::max(rowHeight, height);
    }
    // y moves only when a row is finished, so the height of the last row has to be added, with one
    // cell of margin below it.
    const int sheetRows = y + rowHeight + 1;

    Canvas sheet(int(sheetColumns * zoom), int(sheetRows * zoom));
    sheet.graphics.Clear(Gdiplus::Color(255, 220, 224, 228));
    sheet.graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    for (const Placed& p : placed) {
        const CSymbol& symbol = *m_library->GetSymbol(p.id);
        const SheetBox box = BoundsOf(symbol);
        // The frame comes first, so the symbol and its pins are drawn over it.
        symbol.DrawSelectionFrame(&sheet.graphics, zoom, p.gx, p.gy);
        DrawWithPins(symbol, &sheet.graphics, zoom, p.gx, p.gy);
        // An untitled operator shows just its id here.
        const std::string caption = std::to_string(p.id) + " " + symbol.GetTitle().GetString();
        // Begins 0.3 cells below the bounds and is 1.4 high, so it ends at 1.7, within the two
        // caption rows reserved in the layout. The first colour, the background, has alpha 0 and
        // lets the sheet show through.
        const CShapeText text(caption.c_str(), "Arial", 0.9, box.left, box.bottom + 0.3,
                              std::max(box.right - box.left, 12), 1.4, CShapeArgb{0, 0, 0, 0},
                              CShapeArgb{255, 0, 0, 0});
        text.Draw(&sheet.graphics, zoom, float(p.gx), float(p.gy));
    }

    Gdiplus::CLSID png;
    // Stops the test if there is no PNG encoder, as saving needs its class id.
    ASSERT_GE(Gdiplus::FindImageEncoder("image/png", &png), 0);
    std::vector<BYTE> bytes;
    // Encoded once into memory, so the bytes that are read back and checked are the same ones
    // written to each folder.
    ASSERT_EQ(sheet.bitmap.Save(bytes, &png), Gdiplus::Ok);
    const Gdiplus::Bitmap reread(bytes);
    EXPECT_EQ(reread.GetWidth(), sheet.bitmap.GetWidth());
    EXPECT_EQ(reread.GetHeight(), sheet.bitmap.GetHeight());

    std::vector<std::string> folders = {pf_test::ScratchDir("symbols")};
    // getenv gives null when the variable is not set; then only the scratch folder gets the sheet.
    if (const char* keep = std::getenv("PF_SYMBOL_SHEET_DIR"))
        folders.push_back(keep);
    for (const std::string& folder : folders) {
        // Binary mode, since text mode on Windows would alter line feed bytes and spoil the PNG.
        // The folder must already exist: ofstream does not create it, and the check below then
        // fails and names the folder. An earlier sheet there is overwritten.
        std::ofstream file(folder + "/Symbols1To140.png", std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        EXPECT_TRUE(file.good()) << folder;
    }
}

} // namespace
