/*
 * Builds a symbol library from the two builders for ids 141 to 621 and checks what they store
 * against the definition tables, against looks rebuilt by the standard builders and against facts
 * written out by hand. A fixture creates that library on first request within a test and owns it
 * until the test ends, while a second, empty library serves for rebuilding looks to compare with.
 * Comparison helpers walk two shape lists in step and report the first difference. The last part
 * renders the tables as PNG sheets and checks that a symbol leaves some mark when drawn alone.
 */
#include "symbols/Symbols141To621.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/SymbolTestSupport.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/SymbolLibrary.h"
#include "platform/gdiplus/ImageCodecs.h"
#include "platform/mfc/MessageBox.h"
#include "support/TestEnv.h"
#include "symbols/BuiltinSymbols.h"
#include "symbols/Symbols141To621_p.h"

namespace {

using namespace pf;
using pf::symdef::SymbolDef;
using pf_test::Canvas;
using pf_test::DrawSymbolWithPins;
using pf_test::ExtentOf;
using pf_test::LookAlone;
using pf_test::ShapeKinds;

// The ids these two builders define.
bool Defined141To621(int id)
{
    // The ranges hold 240, 64 and 15 ids, and with the four single ones that makes 323, the same
    // number as the 463 - 140 expected below. A new id has to be added here and in the totals
    // together.
    return (id >= 141 && id <= 380) || (id >= 400 && id <= 463) || (id >= 467 && id <= 481) ||
           id == 608 || id == 613 || id == 618 || id == 621;
}

// Joins the two builders' tables with the lower ids first. StoredSymbolsCarryTheirDefinitions
// demands rising ids over the joined list, so the order of the two parts matters.
std::vector<SymbolDef> AllDefs()
{
    std::vector<SymbolDef> defs = symdef141::SymbolDefs141To445();
    const std::vector<SymbolDef> high = symdef141::SymbolDefs446To621();
    defs.insert(defs.end(), high.begin(), high.end());
    return defs;
}

// Two shapes are alike when they are of one class and have one extent, and,
// when asked, draw the same pixels.
::testing::AssertionResult ShapesAlike(const CSymbolShape& a, const CSymbolShape& b, bool draw)
{
    // Through a reference to a polymorphic class, typeid names the class of the actual object, so
    // two different shape classes with the same extent are told apart here.
    if (typeid(a) != typeid(b))
        return ::testing::AssertionFailure() << typeid(a).name() << " vs " << typeid(b).name();
    // The edges are compared without a tolerance, so both shapes have to get their coordinates by
    // the same arithmetic. A rounding difference in the last bit already counts as a different
    // extent.
    if (a.GetLeft() != b.GetLeft() || a.GetTop() != b.GetTop() ||
        a.GetRight() != b.GetRight() || a.GetBottom() != b.GetBottom())
        return ::testing::AssertionFailure() << "extent differs";
    // Equal class and extent say nothing about colour or text, which is what the pixels add. At
    // zoom 8 the 160 pixel canvas is 20 units wide, and the offset of 2 leaves 18 units for the
    // shape; what lies beyond is cut off in both pictures and goes unnoticed.
    if (draw) {
        Canvas first(160, 160);
        Canvas second(160, 160);
        a.Draw(&first.graphics, 8, 2, 2);
        b.Draw(&second.graphics, 8, 2, 2);
        if (!BitmapsEqual(&first.bitmap, &second.bitmap))
            return ::testing::AssertionFailure() << "drawing differs";
    }
    return ::testing::AssertionSuccess();
}

// The shapes of `expected` stand in `actual` from its first shape on.
::testing::AssertionResult ShapeListsAlike(const CSymbol& actual, const CSymbol& expected,
                                           bool draw)
{
    // This is a prefix comparison: additional shapes at the end of `actual` are accepted. Callers
    // that want the lists to be equal compare the sizes themselves.
    const auto& have = actual.GetShapes();
    const auto& want = expected.GetShapes();
    // Has to come before the loop, which indexes `have` by positions of `want`.
    if (have.size() < want.size())
        return ::testing::AssertionFailure() << "only " << have.size() << " shapes";
    for (size_t i = 0; i < want.size(); ++i) {
        ::testing::AssertionResult alike = ShapesAlike(*have[i], *want[i], draw);
        // Passes on the failure text from ShapesAlike and appends the position, so the message
        // tells both what differs and where.
        if (!alike)
            return alike << " at shape " << i;
    }
    return ::testing::AssertionSuccess();
}

// GoogleTest makes a new fixture object for each test, so a library is never shared between two
// tests. The price is that a test which needs it builds it again.
class Symbols141To621 : public ::testing::Test {
protected:
    // The message service is one instance for the whole process, so messages left by an earlier
    // test would otherwise be blamed on this one. Anything recorded while the fixture's own
    // members are constructed is dropped here as well.
    void SetUp() override { MessageService::Instance().ClearRecord(); }
    // Turns a message recorded at any point in the test body into a failure, including one from
    // building the library, even if the test itself never looks at the record.
    void TearDown() override { EXPECT_TRUE(MessageService::Instance().Recorded().empty()); }

    // Builds the library on the first call and returns the same one afterwards. Since the call
    // comes from the test body, building happens after SetUp has emptied the record, and its
    // messages are therefore seen. The null in the first place leaves out the builder of ids 1 to
    // 140. The reference stays valid until the fixture is destroyed.
    const CSymbolLibrary& Library()
    {
        if (!m_library)
            m_library = std::make_unique<CSymbolLibrary>(
                SymbolRangeBuilders{nullptr, BuildSymbols141To445, BuildSymbols446To621});
        return *m_library;
    }

    // A library without symbols for the builders' own looks.
    CSymbolLibrary m_scratch{SymbolRangeBuilders{}};

private:
    // Null until Library() is first called. Tests go through Library() rather than this member.
    std::unique_ptr<CSymbolLibrary> m_library;
};

TEST_F(Symbols141To621, DefineExactlyTheirIdsAndLeaveTheCountAt622)
{
    // Fetching the library is what runs the builders, so this line has to precede the look at the
    // message record.
    const CSymbolLibrary& library = Library();
    EXPECT_TRUE(MessageService::Instance().Recorded().empty());
    EXPECT_EQ(library.GetIdCount(), 622);
    int defined = 0;
    // Runs over the whole table and not just up to the id count, so a symbol stored in a gap such
    // as 381 to 399, or above 621, is found too.
    for (int id = 0; id < CSymbolLibrary::kSymbolTableSize; ++id) {
        const CSymbol* symbol = library.GetSymbol(id);
        ASSERT_EQ(symbol != nullptr, Defined141To621(id)) << id;
        if (symbol) {
            EXPECT_EQ(symbol->GetTypeId(), id);
            // The symbol has to point back to the very library that stores it, compared by
            // address.
            EXPECT_EQ(symbol->GetLibrary(), &library);
            ++defined;
        }
    }
    // 463 in all, of which 140 are the ids below 141.
    EXPECT_EQ(defined, 463 - 140);
}

// Every table row comes out as written: nothing is lost or doubled on the way
// through a builder, and every pin type has its template.
TEST_F(Symbols141To621, StoredSymbolsCarryTheirDefinitions)
{
    const CSymbolLibrary& library = Library();
    // One below the first id of the range. Together with the strict comparison in the loop it
    // rejects ids under 141, rows out of order and repeated ids: a second 141 would be compared
    // with a previous 141 and fail.
    int previous = 140;
    for (const SymbolDef& def : AllDefs()) {
        SCOPED_TRACE(def.id);
        EXPECT_GT(def.id, previous);
        previous = def.id;
        const CSymbol* symbol = library.GetSymbol(def.id);
        ASSERT_NE(symbol, nullptr);
        EXPECT_STREQ(symbol->GetTitle(), def.title);
        ASSERT_EQ(symbol->GetTags().size(), def.tags.size());
        for (size_t i = 0; i < def.tags.size(); ++i)
            EXPECT_STREQ(symbol->GetTags()[i], def.tags[i]);
        EXPECT_EQ(ExtentOf(*symbol), ExtentOf(def));
        // The table keeps inputs and outputs in one list, the symbol in two, so each side has its
        // own running index. Rows in the order input, output, input are matched with input 0,
        // output 0 and input 1.
        size_t inputs = 0;
        size_t outputs = 0;
        for (const symdef::Pin& pin : def.pins) {
            const CPinSymbolBase* made = nullptr;
            if (pin.output) {
                // A fatal check, since the next line indexes with this value. A symbol with too
                // few pins ends the test here instead of being read past its end.
                ASSERT_LT(outputs, symbol->GetOutputs().size());
                made = symbol->GetOutputs()[outputs++].get();
            } else {
                ASSERT_LT(inputs, symbol->GetInputs().size());
                made = symbol->GetInputs()[inputs++].get();
            }
            EXPECT_EQ(made->GetType(), pin.type);
            EXPECT_NE(made->GetGraphic(), nullptr);
            EXPECT_EQ(made->GetX(), pin.x);
            EXPECT_EQ(made->GetY(), pin.y);
            EXPECT_STREQ(made->GetHelpText(), pin.help);
        }
        // By now the counters hold the number of pins in the table row. The loop alone would miss
        // surplus pins on the symbol; comparing the sizes finds them.
        EXPECT_EQ(symbol->GetInputs().size(), inputs);
        EXPECT_EQ(symbol->GetOutputs().size(), outputs);
        // Compares just the number of areas. The place and size of an area are checked for 406 in
        // SpelledOutShapesEqualTheBuilders.
        EXPECT_EQ(symbol->GetAreas().size(), def.editAreas.size());
    }
}

// An entry that names a standard builder repeats the extent that the builder
// sets, and the stored symbol starts with the builder's own shapes.
TEST_F(Symbols141To621, BuilderLooksKeepTheBuildersExtentAndShapes)
{
    const CSymbolLibrary& library = Library();
    int checked = 0;
    for (const SymbolDef& def : AllDefs()) {
        // Gives the look that the entry's standard builder makes by itself, or null where there is
        // none to compare with; such entries are skipped.
        std::unique_ptr<CSymbol> alone = LookAlone(m_scratch, def);
        if (!alone)
            continue;
        SCOPED_TRACE(def.id);
        ++checked;
        EXPECT_EQ(ExtentOf(*alone), ExtentOf(def));
        // Compares class and extent without drawing. The stored symbol may go on with shapes of
        // its own after the builder's, which the prefix comparison allows.
        EXPECT_TRUE(ShapeListsAlike(*library.GetSymbol(def.id), *alone, false));
    }
    // Keeps the test from passing emptily: if LookAlone began to return null for many entries, the
    // loop would skip them without a failure. More than 250 of the 323 entries have to be
    // compared.
    EXPECT_GT(checked, 250);
}

// Where an entry spells out what a builder draws, the stored shapes are
// those: the builder's own look for 406 and 419, and the look of the
// operator builder for the entries drawn as an operator without naming it.
TEST_F(Symbols141To621, SpelledOutShapesEqualTheBuilders)
{
    using namespace symdef141;
    const CSymbolLibrary& library = Library();
    struct Spelled {
        short id;
        std::vector<symdef::Shape> shapes;
    };
    // Shapes written out by hand in drawing order, the lower one first: for 406 the white field is
    // drawn over the green one, so swapping the two would change the picture.
    const Spelled spelled[] = {
        {406, {symdef::Rect(0, -0.4f, 8, 2.8f, kGreen), symdef::Rect(1, 0, 6, 2, kWhite)}},
        {419, {symdef::Rect(0, 0, 7, 2, kDarkGrey),
               symdef::Text("Out", "Arial", 1.2f, 0.2f, 0.2f, 6, 1.6f, kDarkGrey, kWhite)}},
    };
    for (const Spelled& s : spelled) {
        SCOPED_TRACE(s.id);
        // Wraps the shapes in a bare definition so that they pass through the same BuildSymbol
        // path as a table row. The ids become 906 and 919, which lie outside the defined ones. The
        // 1 by 1 extent is a filler, since this part compares shapes and not the symbol's extent.
        const SymbolDef plain{short(900 + s.id % 100), "", {}, {0, 0, 1, 1},
                              symdef::PlainLook(), s.shapes, {}, {}};
        const CSymbol* expected = symdef::BuildSymbol(m_scratch, plain);
        const CSymbol* stored = library.GetSymbol(s.id);
        // ShapeListsAlike tolerates surplus shapes, so the equal size is what makes this a
        // comparison of the complete lists. The operators below need it for the same reason.
        EXPECT_EQ(stored->GetShapes().size(), s.shapes.size());
        EXPECT_TRUE(ShapeListsAlike(*stored, *expected, true));
    }
    // The area has to coincide with the white inner field of 406, which is spelled out above with
    // the same 1, 0, 6, 2.
    const CSymbolArea* area = library.GetSymbol(406)->FindArea("editArea");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(std::vector<int>({area->m_x, area->m_y, area->m_width, area->m_height}),
              std::vector<int>({1, 0, 6, 2}));

    struct AsOperator {
        short id;
        const char* glyph;
    };
    // Pairs an id with the glyph its look should carry. Two ids may share one: 174 and 231 are
    // both drawn with "Div" although their pins differ in type.
    const AsOperator operators[] = {{164, "Mult"}, {173, "Mod"}, {174, "Div"}, {231, "Div"},
                                    {358, "Mult"}, {359, "Add"}, {360, "Add"}};
    for (const AsOperator& o : operators) {
        SCOPED_TRACE(o.id);
        // The Float pin types are arbitrary here, because only shapes and extent are compared
        // afterwards. Entry 358, for instance, has a FloatArray input and output and still has to
        // match. The expected symbol belongs to this loop pass and is destroyed at its end.
        std::unique_ptr<CSymbol> expected = m_scratch.MakeOperatorSymbol(
            o.id, kGreen, kWhite, o.glyph, conn::Float, conn::Float);
        const CSymbol* stored = library.GetSymbol(o.id);
        EXPECT_EQ(stored->GetShapes().size(), expected->GetShapes().size());
        EXPECT_TRUE(ShapeListsAlike(*stored, *expected, true));
        EXPECT_EQ(ExtentOf(*stored), ExtentOf(*expected));
    }
}

// ---------------------------------------------------------------------------
// Edge cases

struct PinFact {
    // Chooses the list that `index` counts in. Inputs and outputs are numbered separately, both
    // from 0.
    bool output;
    size_t index;
    int type;
    double x, y;
    // Null is the only value that skips the check; an empty text is still compared and demands a
    // pin without help.
    const char* help; // null: not checked
};

// Builds the expectation for an input. Without a help argument the text stays unchecked, so a row
// can leave it out where it is of no interest.
PinFact InPin(size_t index, int type, double x, double y, const char* help = nullptr)
{
    return PinFact{false, index, type, x, y, help};
}

// The counterpart for outputs: OutPin(1, ...) means the second output, however many inputs the
// symbol has.
PinFact OutPin(size_t index, int type, double x, double y, const char* help = nullptr)
{
    return PinFact{true, index, type, x, y, help};
}

// One row of expectations for one symbol. Title and pin counts are compared in every row; the
// other members can be left empty or null, and the last two have defaults so that a row may stop
// before them.
struct EdgeCase {
    short id;
    const char* title;
    size_t inputs, outputs;
    // Reads as left, top, width and height. For 154 that is -1, 0, 20, 18, a right edge at 19, so
    // its output at x = 22 stands beyond the body; for 144 the edge is at 15 and the output at 12
    // lies inside.
    std::vector<double> extent; // empty: not checked
    std::vector<PinFact> pins;
    // One letter for each shape in list order, so it fixes number, kind and sequence at once.
    // Entry 406, two rectangles, reads "BB", and 419, a rectangle and a text, reads "BT".
    const char* shapeKinds = nullptr;       // null: not checked
    // Left and top of the last shape in the list. It is filled in for some "BT" rows, where the
    // text comes last, and so pins down where that text begins: at 0.2 for 401 but at 1.2 for 402.
    std::vector<double> lastShapeTopLeft{}; // empty: not checked
};

TEST_F(Symbols141To621, EdgeCases)
{
    using namespace conn;
    // The rows are grouped by what makes them unusual. Where ids share a title, the pin types tell
    // them apart: both 302 and 304 are called "Abs", one with Int pins and the other with Float
    // pins. A pin index in a row has to stay below the count given in the same row, because that
    // count is what guards the access.
    const EdgeCase cases[] = {
        // Box bodies without pins.
        {150, "PFPlugin", 0, 0, {-1, 0, 8, 7}, {}, "RRT"},
        {158, "ASIO In", 0, 0, {-1, 0, 8, 7}, {}, "RRT"},
        {405, "Developer", 0, 0, {-1, 0, 9, 5}, {}, "RRT"},
        // Outputs inside or beyond the right edge.
        {144, "MIDI In", 0, 1, {-1, 0, 16, 5}, {OutPin(0, Midi, 12, 3)}, "RRT"},
        {167, "Settings", 0, 1, {-1, 0, 16, 5}, {OutPin(0, Float, 12, 3)}, "RRT"},
        {154, "Code", 0, 1, {-1, 0, 20, 18}, {OutPin(0, String, 22, 1)}, ""},
        {155, "CodeEditEvents", 0, 1, {-1, 0, 20, 18}, {OutPin(0, String, 22, 1)}, ""},
        {236, "MLEdit", 1, 1, {-1, 0, 10, 18}, {InPin(0, String, 0, 1), OutPin(0, String, 12, 1)}, ""},
        {175, "ARGBtoBitmap", 7, 1, {-1, 0, 8, 17}, {InPin(6, Trigger, 0, 15), OutPin(0, Bitmap, 5, 3)}},
        {176, "BmpToARGB", 1, 5, {-1, 0, 8, 13}, {OutPin(0, IntArray, 5, 3, "A"), OutPin(4, Trigger, 5, 11)}},
        // Titles shared by several ids.
        {151, "frame", 1, 1, {-1, 0, 6, 2}, {InPin(0, Frame, 0, 1), OutPin(0, Poly, 4, 1)}, "R"},
        {153, "frame", 1, 1, {-1, 0, 6, 2}, {InPin(0, Poly, 0, 1), OutPin(0, Frame, 4, 1)}, "R"},
        {161, "Triangle", 2, 1, {-1, 0, 8, 7}, {InPin(1, Frame, 0, 5)}},
        {165, "Triangle", 3, 1, {-1, 0, 8, 9}, {InPin(2, StreamBoolean, 0, 7)}},
        {187, "ToChild", 1, 0, {}, {InPin(0, View, 0, 3)}},
        {202, "ToChild", 1, 0, {}, {InPin(0, Preset, 0, 3)}},
        {188, "ToParent", 0, 1, {}, {OutPin(0, View, 6, 3)}},
        {203, "ToParent", 0, 1, {}, {OutPin(0, Preset, 6, 3)}},
        {174, "Div", 2, 1, {}, {InPin(1, Template, 0, 3), OutPin(0, Template, 4, 2)}, "EL"},
        {231, "Div", 2, 1, {}, {InPin(0, Trigger, 0, 1), InPin(1, Int, 0, 3), OutPin(0, Trigger, 4, 2)}, "EL"},
        {177, "Graph", 2, 2, {}, {OutPin(1, FloatArray, 6, 5, "Array of sample data")}},
        {233, "Graph", 3, 1, {}, {InPin(0, Mono, 0, 3, "Source mono stream"), OutPin(0, FloatArray, 6, 3)}},
        {182, "Array", 4, 1, {}, {OutPin(0, FloatArray, 6, 3)}},
        {269, "Array", 5, 2, {}, {InPin(3, String, 0, 9, "Encoder for storing none|bmp|jpeg|gif|tiff|png"), OutPin(0, BitmapArray, 5, 3)}},
        {302, "Abs", 1, 1, {-1, 0, 7, 4}, {InPin(0, Int, 0, 2), OutPin(0, Int, 5, 2)}, "BT"},
        {304, "Abs", 1, 1, {-1, 0, 7, 4}, {InPin(0, Float, 0, 2), OutPin(0, Float, 5, 2)}, "BT"},
        {303, "Inv", 1, 1, {}, {InPin(0, Int, 0, 2), OutPin(0, Int, 5, 2)}},
        {305, "Inv", 1, 1, {}, {InPin(0, Float, 0, 2), OutPin(0, Float, 5, 2)}},
        {401, "Link", 1, 0, {-1, 0, 8, 2}, {InPin(0, Template, 0, 1)}, "BT", {0.2, 0.2}},
        {402, "Link", 0, 1, {0, 0, 8, 2}, {OutPin(0, Template, 7, 1)}, "BT", {1.2, 0.2}},
        {422, "Pixel", 1, 1, {}, {InPin(0, Float, 0, 2), OutPin(0, Float, 5, 2)}},
        {423, "Pixel", 1, 1, {}, {InPin(0, Area, 0, 2), OutPin(0, Area, 5, 2)}},
        {424, "Grid", 1, 1, {}, {InPin(0, Float, 0, 2), OutPin(0, Float, 5, 2)}},
        {425, "Grid", 1, 1, {}, {InPin(0, Area, 0, 2), OutPin(0, Area, 5, 2)}},
        {470, "Tempo", 0, 1, {}, {OutPin(0, Stream, 6, 3, "Tempo (BPM)")}},
        {474, "Tempo", 0, 1, {}, {OutPin(0, Float, 6, 3, "Tempo (BPM)")}},
        {471, "Playing", 0, 1, {}, {OutPin(0, Stream, 6, 3)}},
        {475, "Playing", 0, 1, {}, {OutPin(0, Boolean, 6, 3)}},
        // Pins whose texts and places the entries single out.
        {272, "Loop", 4, 3, {}, {InPin(3, Boolean, 0, 9, "Ignore the 1000 step limit"), OutPin(0, Int, 5, 3, "Current loop value"), OutPin(1, Trigger, 5, 5, "Step"), OutPin(2, Trigger, 5, 7, "Finished")}},
        {274, "Save", 4, 1, {}, {InPin(3, String, 0, 9, "Encoder bmp|jpeg|gif|tiff|png")}},
        {293, "BSel", 3, 1, {-1, 0, 6, 6}, {InPin(0, Int, 0, 1, "FALSE value"), InPin(1, Int, 0, 3, "TRUE value"), InPin(2, Boolean, 0, 5, ""), OutPin(0, Int, 4, 2)}, "ET"},
        {283, "PitchToFreq", 1, 1, {-1, 0, 7, 4}, {InPin(0, Float, 0, 2, "Pitch"), OutPin(0, Float, 5, 2, "Frequency")}, "T"},
        {277, "Sort", 1, 1, {}, {InPin(0, StringArray, 0, 3, ""), OutPin(0, StringArray, 5, 3, "")}, "RRT"},
        {279, "Debug", 2, 1, {}, {InPin(0, String, 0, 3, ""), InPin(1, Trigger, 0, 5, ""), OutPin(0, String, 5, 3, "")}, "RRT"},
        {330, "MIDI Out", 1, 0, {-1, 0, 16, 5}, {InPin(0, Midi, 0, 3, "MIDI Data")}, "RRT"},
        {331, "XMidi", 1, 0, {-1, 0, 9, 2}, {InPin(0, Midi, 0, 1)}, "BT", {3, 0.2}},
        {332, "XMono", 1, 0, {-1, 0, 9, 2}, {InPin(0, Mono, 0, 1)}, "BT", {1, 0.2}},
        {343, "Counter", 1, 1, {}, {InPin(0, Trigger, 0, 3, ""), OutPin(0, Poly, 6, 3)}, "RRTT"},
        {356, "BiFreq", 12, 1, {-1, 0, 8, 27}, {InPin(10, Boolean, 0, 23), InPin(11, Boolean, 0, 25)}},
        {357, "BiPhase", 11, 1, {-1, 0, 8, 25}, {InPin(9, Float, 0, 21), InPin(10, Boolean, 0, 23)}},
        {358, "Mult", 2, 1, {-1, 0, 6, 4}, {InPin(0, FloatArray, 0, 1), InPin(1, Float, 0, 3), OutPin(0, FloatArray, 4, 2)}, "ELL"},
        {359, "Add", 2, 1, {-1, 0, 6, 4}, {InPin(0, FloatArray, 0, 1), InPin(1, Float, 0, 3), OutPin(0, FloatArray, 4, 2)}, "ELL"},
        {372, "BmpDraw", 4, 1, {}, {InPin(0, View, 0, 3, ""), InPin(1, Area, 0, 5, "Destination Area")}, "RRTTTT"},
        {400, "Props", 4, 3, {}, {InPin(0, View, 0, 3, "View Input (opt)"), InPin(3, Boolean, 0, 9, "Enable mouse moves (opt)"), OutPin(1, Float, 5, 5, "Propety View Width")}, "RRTTTT"},
        {406, "Boolean", 1, 1, {-1, -1, 10, 4}, {InPin(0, Boolean, 0, 1), OutPin(0, Boolean, 8, 1)}, "BB"},
        {408, "Index Selector", 3, 2, {-1, 0, 14, 7}, {InPin(2, String, 0, 7, "Sets the selection"), OutPin(0, Int, 12, 3, "Index of selected"), OutPin(1, String, 12, 5)}, "RRTTTT"},
        {409, "VSTArray", 13, 5, {-1, 0, 8, 29}, {InPin(0, Preset, 0, 3, ""), InPin(12, Boolean, 0, 27, "Send automation recording to host (opt)"), OutPin(4, Trigger, 6, 11, "After Change")}},
        {419, "Out", 1, 0, {-1, 0, 8, 2}, {InPin(0, Template, 0, 1)}, "BT"},
        {427, "VST", 7, 0, {-1, 0, 7, 17}, {InPin(6, Boolean, 0, 15, "Support for SSE and SSE2")}},
        {429, "LMouse", 0, 1, {}, {OutPin(0, Boolean, 6, 3, "Down")}},
        {430, "RMouse", 0, 1, {}, {OutPin(0, Boolean, 6, 3, "Down")}},
        {438, "", 1, 1, {-1, 0, 7, 4}, {InPin(0, String, 0, 2), OutPin(0, StringArray, 5, 2)}, "BT"},
        {441, "", 1, 1, {-1, 0, 7, 4}, {InPin(0, StringArray, 0, 2), OutPin(0, String, 5, 2)}, "BT"},
        {439, "", 2, 1, {-1, 0, 6, 4}, {InPin(1, Boolean, 0, 3), OutPin(0, Boolean, 4, 2)}, "ET"},
        {440, "", 2, 1, {-1, 0, 6, 4}, {InPin(1, Boolean, 0, 3), OutPin(0, Boolean, 4, 2)}, "ELL"},
        {444, "SSelect", 2, 1, {-1, 0, 8, 7}, {InPin(0, Int, 0, 3, "Index"), InPin(1, Template, 0, 5), OutPin(0, Template, 6, 3)}, "RT"},
        {445, "CWave", 2, 3, {-1, 0, 8, 11}, {OutPin(0, MemStereo, 6, 3)}},
        {478, "Limit", 1, 1, {-1, 0, 7, 4}, {InPin(0, Trigger, 0, 2), OutPin(0, Trigger, 5, 2)}, "BT"},
        {621, "Table", 2, 2, {-1, 0, 8, 7}, {InPin(0, FloatArray, 0, 3, "Array of 256 samples defining the wave"), OutPin(1, Trigger, 6, 5, "Trigger sent when done")}, "RRTT"},
        // Looks drawn from shapes alone.
        {197, "BtoTu", 1, 1, {-1, 0, 7, 4}, {InPin(0, Boolean, 0, 2), OutPin(0, Trigger, 5, 2)}, "TLLL"},
        {248, "RStar", 1, 1, {-1, 0, 6, 2}, {}, "ELLLL"},
        {149, "Multiplexer", 2, 1, {-1, 0, 8, 7}, {OutPin(0, Template, 6, 3)}, "RT"},
    };
    const CSymbolLibrary& library = Library();
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.id);
        const CSymbol* symbol = library.GetSymbol(c.id);
        ASSERT_NE(symbol, nullptr);
        EXPECT_STREQ(symbol->GetTitle(), c.title);
        // Fatal, because the pin facts index these lists. If the counts are wrong, the positions
        // in the row no longer mean anything.
        ASSERT_EQ(symbol->GetInputs().size(), c.inputs);
        ASSERT_EQ(symbol->GetOutputs().size(), c.outputs);
        if (!c.extent.empty()) {
            EXPECT_EQ(ExtentOf(*symbol), c.extent);
        }
        for (const PinFact& fact : c.pins) {
            // Both arms of the conditional need one common pointer type; the cast takes the output
            // to the base class, and the input pointer then converts to it.
            const CPinSymbolBase* pin = fact.output
                                            ? static_cast<const CPinSymbolBase*>(
                                                  symbol->GetOutputs()[fact.index].get())
                                            : symbol->GetInputs()[fact.index].get();
            // Names the pin in a failure message, for example "in 3" under the trace of the symbol
            // id.
            SCOPED_TRACE((fact.output ? "out " : "in ") + std::to_string(fact.index));
            EXPECT_EQ(pin->GetType(), fact.type);
            // Comparing x and y as a pair makes a failure print both coordinates together.
            EXPECT_EQ(std::vector<double>({pin->GetX(), pin->GetY()}),
                      std::vector<double>({fact.x, fact.y}));
            if (fact.help) {
                EXPECT_STREQ(pin->GetHelpText(), fact.help);
            }
        }
        if (c.shapeKinds) {
            EXPECT_EQ(ShapeKinds(*symbol), c.shapeKinds);
        }
        if (!c.lastShapeTopLeft.empty()) {
            const CSymbolShape& last = *symbol->GetShapes().back();
            // Needs a tolerance because the coordinates can pass through float: 1.2 stored as a
            // float is off by about 5e-8, which an exact comparison with the double 1.2 would
            // reject.
            EXPECT_NEAR(last.GetLeft(), c.lastShapeTopLeft[0], 1e-6);
            EXPECT_NEAR(last.GetTop(), c.lastShapeTopLeft[1], 1e-6);
        }
    }
}

TEST_F(Symbols141To621, PinsOnOneSideOnly)
{
    // A sample, not a full list: 144 and 402 also have an output and no input and are covered by
    // EdgeCases. A symbol without any pins, such as 150, belongs in neither list, since one side
    // has to be filled.
    const short onlyOutputs[] = {180, 181, 188, 203, 403, 429, 430, 459, 460, 467, 468,
                                 469, 470, 471, 472, 473, 474, 475, 476, 477};
    const short onlyInputs[] = {187, 200, 202, 329, 330, 331, 332, 371, 376, 380,
                                401, 419, 427, 453, 455};
    const CSymbolLibrary& library = Library();
    for (short id : onlyOutputs) {
        EXPECT_TRUE(library.GetSymbol(id)->GetInputs().empty()) << id;
        EXPECT_FALSE(library.GetSymbol(id)->GetOutputs().empty()) << id;
    }
    for (short id : onlyInputs) {
        EXPECT_FALSE(library.GetSymbol(id)->GetInputs().empty()) << id;
        EXPECT_TRUE(library.GetSymbol(id)->GetOutputs().empty()) << id;
    }
}

TEST_F(Symbols141To621, ParserRulesPlacePinsOnOddRowsFromOne)
{
    // Ids whose first input is of type Rule. The loop reads input 0 directly, so an id without
    // inputs must not be added here.
    const short rules[] = {244, 245, 246, 247, 248, 250, 251, 252, 254, 255, 264, 265};
    const CSymbolLibrary& library = Library();
    for (short id : rules) {
        SCOPED_TRACE(id);
        const CSymbol* symbol = library.GetSymbol(id);
        EXPECT_EQ(symbol->GetInputs()[0]->GetType(), conn::Rule);
        EXPECT_EQ(symbol->GetInputs()[0]->GetY(), 1);
        // Collects the rows of both sides, because the extent has to enclose inputs and outputs
        // alike.
        std::vector<double> rows;
        for (const auto& pin : symbol->GetInputs())
            rows.push_back(pin->GetY());
        for (const auto& pin : symbol->GetOutputs())
            rows.push_back(pin->GetY());
        for (double y : rows)
            EXPECT_TRUE(y == 1 || y == 3 || y == 5) << y;
        const double height = symbol->GetExtentHeight();
        EXPECT_TRUE(height == 2 || height == 4 || height == 6) << height;
        // The height must lie below the lowest pin row. With a pin in row 5, 6 is the only
        // permitted height; with row 1 as the lowest, as in 248, a height of 2 is enough.
        EXPECT_GT(height, *std::max_element(rows.begin(), rows.end()));
        EXPECT_TRUE(symbol->HasTag("beta"));
    }
}

// The operator symbols are untitled and their pins carry no texts; the
// comparisons keep their input type apart from their output type.
TEST_F(Symbols141To621, OperatorSymbols)
{
    // A run of ids from `first` to `last`, both included, that share their pin types. A single id
    // has the same value twice, as 313 does.
    struct Operators {
        short first, last;
        int input, output;
    };
    // A run is split wherever the types change: 314 compares strings between Float neighbours and
    // therefore stands alone. Ids with a title, such as 293, 302 and 304, are left out, because
    // the loop demands an empty title.
    const Operators ranges[] = {
        {289, 292, conn::Int, conn::Int},          {294, 295, conn::Stream, conn::Stream},
        {296, 298, conn::Mono, conn::Mono},        {299, 301, conn::Int, conn::Int},
        {307, 308, conn::Mono, conn::Mono},        {309, 312, conn::Int, conn::Boolean},
        {313, 313, conn::Float, conn::Boolean},    {314, 314, conn::String, conn::Boolean},
        {315, 317, conn::Float, conn::Boolean},    {318, 321, conn::Stream, conn::StreamBoolean},
        {322, 325, conn::Mono, conn::MonoBoolean}, {439, 440, conn::Boolean, conn::Boolean},
    };
    const CSymbolLibrary& library = Library();
    for (const Operators& r : ranges) {
        for (short id = r.first; id <= r.last; ++id) {
            SCOPED_TRACE(id);
            const CSymbol* symbol = library.GetSymbol(id);
            EXPECT_STREQ(symbol->GetTitle(), "");
            // Exactly two inputs and one output. These checks are fatal so that reading output 0
            // below cannot run past an empty list.
            ASSERT_EQ(symbol->GetInputs().size(), 2u);
            ASSERT_EQ(symbol->GetOutputs().size(), 1u);
            for (const auto& pin : symbol->GetInputs()) {
                EXPECT_EQ(pin->GetType(), r.input);
                EXPECT_STREQ(pin->GetHelpText(), "");
            }
            EXPECT_EQ(symbol->GetOutputs()[0]->GetType(), r.output);
            EXPECT_STREQ(symbol->GetOutputs()[0]->GetHelpText(), "");
        }
    }
}

TEST_F(Symbols141To621, StatusAndGroupTags)
{
    // The expected tags in stored order. The comparison covers that order, so {"low", "wz", "GUI"}
    // would fail for 477.
    struct Tags {
        short id;
        std::vector<std::string> tags;
    };
    const Tags cases[] = {
        {150, {"Element"}},         {156, {"beta", "low", "Effect"}}, {279, {"kx", "Other"}},
        {422, {"rel", "Convert"}},  {423, {"rel", "GUI"}},            {445, {"wz", "Wave"}},
        {477, {"wz", "low", "GUI"}}, {621, {"rel", "Wave"}},
    };
    const CSymbolLibrary& library = Library();
    for (const Tags& c : cases) {
        std::vector<std::string> tags;
        // Copies the tags into a vector of std::string, so that a single comparison covers number,
        // order and text and prints both lists on failure.
        for (const CString& tag : library.GetSymbol(c.id)->GetTags())
            tags.emplace_back(tag);
        EXPECT_EQ(tags, c.tags) << c.id;
    }
}

// ---------------------------------------------------------------------------
// The component factory's table of type ids: every id for which it creates a
// component. The ids 14, 39, 429, 430, 462 and 463 have a symbol but no
// component class and are missing from it.
const short kFactoryIds[] = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17,
    18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
    34, 35, 36, 37, 38, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50,
    51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66,
    67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82,
    83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98,
    99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114,
    115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130,
    131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146,
    147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162,
    163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177, 178,
    179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194,
    195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210,
    211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223, 224, 225, 226,
    227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239, 240, 241, 242,
    243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255, 256, 257, 258,
    259, 260, 261, 262, 263, 264, 265, 266, 267, 268, 269, 270, 271, 272, 273, 274,
    275, 276, 277, 278, 279, 280, 281, 282, 283, 284, 285, 286, 287, 288, 289, 290,
    291, 292, 293, 294, 295, 296, 297, 298, 299, 300, 301, 302, 303, 304, 305, 306,
    307, 308, 309, 310, 311, 312, 313, 314, 315, 316, 317, 318, 319, 320, 321, 322,
    323, 324, 325, 326, 327, 328, 329, 330, 331, 332, 333, 334, 335, 336, 337, 338,
    339, 340, 341, 342, 343, 344, 345, 346, 347, 348, 349, 350, 351, 352, 353, 354,
    355, 356, 357, 358, 359, 360, 361, 362, 363, 364, 365, 366, 367, 368, 369, 370,
    371, 372, 373, 374, 375, 376, 377, 378, 379, 380, 400, 401, 402, 403, 404, 405,
    406, 407, 408, 409, 410, 411, 412, 413, 414, 415, 416, 417, 418, 419, 420, 421,
    422, 423, 424, 425, 426, 427, 428, 431, 432, 433, 434, 435, 436, 437, 438, 439,
    440, 441, 442, 443, 444, 445, 446, 447, 448, 449, 450, 451, 452, 453, 454, 455,
    456, 457, 458, 459, 460, 461, 467, 468, 469, 470, 471, 472, 473, 474, 475, 476,
    477, 478, 479, 480, 481, 608, 613, 618, 621,
};
// Has to stay disjoint from kFactoryIds. An id that gains a component class moves from here to
// that table, and the total of 463 remains as it is.
const short kWithoutClass[] = {14, 39, 429, 430, 462, 463};

// With the builder of 1 to 140 before them: the whole set of defined ids is
// the factory's ids and the six without a class, and nothing else.
TEST_F(Symbols141To621, WholeSetIsTheFactoryIdsAndTheSixWithoutClass)
{
    // Starts with the six ids without a class and then adds the factory's 457, which gives 463.
    std::set<int> expected(std::begin(kWithoutClass), std::end(kWithoutClass));
    for (short id : kFactoryIds) {
        // Asked before the insert, since a set swallows a repeated value silently. This finds an
        // id listed twice in the factory table as well as one that stands in both lists.
        EXPECT_EQ(expected.count(id), 0u) << id;
        expected.insert(id);
    }
    ASSERT_EQ(expected.size(), 463u);
    // A library with all the built-in builders, separate from the fixture's, which lacks ids 1 to
    // 140.
    const CSymbolLibrary library(BuiltinSymbolBuilders());
    EXPECT_TRUE(MessageService::Instance().Recorded().empty());
    EXPECT_EQ(library.GetIdCount(), 622);
    // Comparing the two truth values checks both directions: an expected id without a symbol
    // fails, and so does a symbol nobody expects.
    for (int id = 0; id < CSymbolLibrary::kSymbolTableSize; ++id)
        EXPECT_EQ(expected.count(id) == 1, library.GetSymbol(id) != nullptr) << id;
}

// ---------------------------------------------------------------------------
// Contact sheets: every symbol of a table drawn in a grid with its id, its
// extent framed, for a look by eye. Set PF_SYMBOL_SHEETS to a folder to keep
// them.

std::vector<BYTE> ContactSheet(const CSymbolLibrary& library, const std::vector<SymbolDef>& defs)
{
    // Pixels per symbol unit. The cell sizes below are in units and are multiplied by this just
    // once, for the size of the canvas.
    constexpr float kZoom = 10;
    constexpr int kColumns = 8;
    // Room for the extent and for pins that stand beyond it.
    double cellWidth = 0;
    double cellHeight = 0;
    for (const SymbolDef& def : defs) {
        // Starts at the right edge of the extent and is pushed out by pins beyond it. For 154 the
        // edge is 19, but the output at 22 moves it to 23, so the cell needs 23 + 1 + 3 = 27
        // units.
        double right = def.extent.x + def.extent.w;
        for (const symdef::Pin& pin : def.pins)
            right = std::max<double>(right, pin.x + 1);
        // All cells take the size of the largest symbol in the table. The extra 3 units across and
        // 4 down leave a margin and room for the label.
        cellWidth = std::max<double>(cellWidth, right - def.extent.x + 3);
        cellHeight = std::max<double>(cellHeight, def.extent.h + 4);
    }
    // Rounds up so that a partly filled last row gets its space: 9 symbols give 16 / 8 = 2 rows, 8
    // symbols give 15 / 8 = 1.
    const int rows = int(defs.size() + kColumns - 1) / kColumns;
    Canvas sheet(int(kColumns * cellWidth * kZoom), int(rows * cellHeight * kZoom));
    sheet.graphics.Clear(Gdiplus::Color(255, 255, 255, 255));
    sheet.graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    const CShapeArgb black{255, 0, 0, 0};
    const CShapeArgb clear{0, 0, 0, 0};
    for (size_t i = 0; i < defs.size(); ++i) {
        const CSymbol& symbol = *library.GetSymbol(defs[i].id);
        // Cut to whole units because the symbol offsets derived from it are integers. Label, frame
        // and symbol then share the same origin even if the cell width has a fraction.
        const int cellX = int((i % kColumns) * cellWidth);
        const int cellY = int((i / kColumns) * cellHeight);
        CShapeText label(std::to_string(defs[i].id).c_str(), "Arial", 0.8, 0, 0, 4, 1.2, clear,
                         black);
        label.Draw(&sheet.graphics, kZoom, float(cellX), float(cellY));
        // Subtracting the extent's origin lines up symbols that start at different places. With an
        // extent starting at -1 the offset is cellX + 2, and the left edge lands at cellX + 1. The
        // 2 units above the symbol hold the label, which is 1.2 high.
        const int gx = cellX + 1 - int(symbol.GetExtentX());
        const int gy = cellY + 2 - int(symbol.GetExtentY());
        symbol.DrawSelectionFrame(&sheet.graphics, kZoom, gx, gy);
        DrawSymbolWithPins(&sheet.graphics, symbol, kZoom, gx, gy);
    }
    Gdiplus::CLSID png;
    // GDI+ picks the file format by the encoder's class id, so the PNG encoder has to be found
    // before saving. A negative result means that there is none.
    EXPECT_GE(Gdiplus::FindImageEncoder("image/png", &png), 0);
    std::vector<BYTE> bytes;
    // A failed save is recorded but does not stop the function; the caller checks for empty bytes
    // before it writes a file.
    EXPECT_EQ(sheet.bitmap.Save(bytes, &png), Gdiplus::Ok);
    return bytes;
}

TEST_F(Symbols141To621, ContactSheets)
{
    using namespace symdef141;
    struct Sheet {
        const char* name;
        std::vector<SymbolDef> defs;
    };
    // The tables of the single id ranges, so that a sheet stays small enough to look at. The name
    // becomes the file name.
    const Sheet sheets[] = {
        {"symbols-141-172", SymbolDefs141To172()}, {"symbols-173-204", SymbolDefs173To204()},
        {"symbols-205-236", SymbolDefs205To236()}, {"symbols-237-269", SymbolDefs237To269()},
        {"symbols-270-299", SymbolDefs270To299()}, {"symbols-300-329", SymbolDefs300To329()},
        {"symbols-330-359", SymbolDefs330To359()}, {"symbols-360-409", SymbolDefs360To409()},
        {"symbols-410-445", SymbolDefs410To445()}, {"symbols-446-621", SymbolDefs446To621()},
    };
    const CSymbolLibrary& library = Library();
    const std::string scratch = pf_test::ScratchDir("symbol-sheets");
    // Null when the variable is not set, and then the sheets go to the scratch folder alone. A
    // folder given here has to exist already, because opening an output stream does not create
    // directories.
    const char* keep = std::getenv("PF_SYMBOL_SHEETS");
    for (const Sheet& sheet : sheets) {
        const std::vector<BYTE> png = ContactSheet(library, sheet.defs);
        ASSERT_FALSE(png.empty());
        std::vector<std::string> folders{scratch};
        if (keep)
            folders.emplace_back(keep);
        for (const std::string& folder : folders) {
            const std::string path = folder + "/" + sheet.name + ".png";
            // Binary mode keeps the bytes of the PNG from being altered by newline translation.
            // The stream is a temporary, destroyed at the end of this statement, so the file is
            // flushed and closed before its size is read.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
            // A short write shows up as a different size. If the file is not there at all,
            // file_size throws, which GoogleTest reports as a failure of the test.
            EXPECT_EQ(std::filesystem::file_size(path), png.size());
        }
        // Every symbol shows something of its own (some pins stand beyond the
        // extent).
        Canvas blank(160, 160);
        // Reused for all symbols of the sheet, while `blank` is never drawn on and serves as the
        // picture of nothing.
        Canvas alone(160, 160);
        for (const SymbolDef& def : sheet.defs) {
            // Wipes the previous symbol back to full transparency. Without this its pixels would
            // remain, and a symbol that draws nothing would still differ from `blank`.
            alone.graphics.Clear(Gdiplus::Color(0, 0, 0, 0));
            DrawSymbolWithPins(&alone.graphics, *library.GetSymbol(def.id), 4, 2, 2);
            EXPECT_FALSE(BitmapsEqual(&alone.bitmap, &blank.bitmap)) << def.id;
        }
    }
}

} // namespace
