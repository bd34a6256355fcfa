// The graph components under the probe root, checked through the draw
// observer (the device points each hands the layer) and by pixels where the
// picture is the point; Float Array Draw's strokes, sizes, replacements and
// stored arrays.
#include "components/gui/displays/Graphs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "components/gui/GuiTestSupport.h"
#include "core/format/ModuleRecords.h"
#include "core/graph/FormatVersions.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/gdiplus/DrawObserver.h"
#include "platform/gdiplus/PixelProbe.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"

namespace gui_test {
namespace {

using Gdiplus::DrawCall;
using Gdiplus::DrawPrimitive;
using Gdiplus::DrawRecorder;
using Points = PointList;

constexpr short kGraphLinesPath = 163;
constexpr short kGraphLines = 230;
constexpr short kPointArrayLines = 241;
constexpr short kFloatArrayDraw = 613;
constexpr short kGraphDots = 618;

constexpr float kGraphsNaN = std::numeric_limits<float>::quiet_NaN();

::testing::AssertionResult Near(const Points& actual, const Points& expected, float tol = 0.05f)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " points, expected " << expected.size();
    for (size_t i = 0; i < actual.size(); ++i)
        if (std::fabs(actual[i].first - expected[i].first) > tol
            || std::fabs(actual[i].second - expected[i].second) > tol)
            return ::testing::AssertionFailure() << "point " << i << " is (" << actual[i].first << ", "
                                                 << actual[i].second << "), expected (" << expected[i].first
                                                 << ", " << expected[i].second << ")";
    return ::testing::AssertionSuccess();
}

class GraphsTest : public GuiTest {
protected:
    // A graph of a type under the probe root.
    CInstBase* Graph(short typeId, CInstBase* above = nullptr)
    {
        CInstBase* graph = Make(typeId);
        EXPECT_NE(graph, nullptr);
        Link(above ? above : Head(), 0, graph);
        return graph;
    }
    ValueSource* Feed(CInstBase* to, int input, int type)
    {
        ValueSource* source = NewSource(type);
        Link(source, 0, to, input);
        return source;
    }
    void Values(CInstBase* graph, const CFloatArray& values, int input = 1)
    {
        Feed(graph, input, pf::conn::FloatArray)->m_floats = values;
    }
    void Area(CInstBase* graph, const Gdiplus::RectF& area, int input = 2)
    {
        Feed(graph, input, pf::conn::Area)->m_area = area;
    }
    void Boolean(CInstBase* graph, int input, bool value)
    {
        Feed(graph, input, pf::conn::Boolean)->m_bool = value;
    }
    // A Pen component 0.1 squares wide.
    void PenOf(CInstBase* graph, int input = 3)
    {
        CInstBase* pen = Make(kPen);
        ValueSource* width = NewSource(pf::conn::Float);
        width->m_float = 0.1f;
        Link(width, 0, pen, 1);
        Link(pen, 0, graph, input);
    }
    // The paths drawn by a paint at a zoom.
    std::vector<DrawCall> PathsAt(float zoom)
    {
        DrawRecorder recorder;
        Render(zoom);
        return recorder.Of(DrawPrimitive::Path);
    }
};

// ---------------------------------------------------------------------------
// Graph Dots

// One value is too few for a dot; the chain goes on to what follows.
TEST_F(GraphsTest, GraphDotsWithOneValueDrawNothingAndTheChainGoesOn)
{
    CInstBase* dots = Graph(kGraphDots);
    Values(dots, {0.5f});
    Area(dots, Gdiplus::RectF(0, 0, 8, 4));
    Feed(dots, 3, pf::conn::Colour)->m_colour = 0xFF00FF00;
    CInstBase* rectangle = Graph(kFilledRectangle, dots);
    Area(rectangle, Gdiplus::RectF(1, 1, 2, 2), 1);
    Feed(rectangle, 2, pf::conn::Colour)->m_colour = 0xFFFF0000;
    DrawRecorder recorder;
    Render(8.0f);
    EXPECT_TRUE(recorder.Of(DrawPrimitive::Ellipse).empty());
    ASSERT_EQ(recorder.Of(DrawPrimitive::Rectangle).size(), 1u);
    EXPECT_EQ(recorder.Of(DrawPrimitive::Rectangle)[0].colour, 0xFFFF0000u);
}

// n values spread over the area's width, each a disc of the radius (grid
// squares) in the colour; centred unless input 5 says otherwise; a value
// that is not a number gives no dot; the float list serves without an
// array.
TEST_F(GraphsTest, GraphDotsPlaceOneDiscPerValue)
{
    struct Case {
        const char* what;
        std::optional<bool> centre; // none: unlinked
        bool asList;
        CFloatArray values;
        Points centres; // at zoom 10 over (0, 0, 10, 4)
    };
    const Case cases[] = {
        {"centred while unlinked", std::nullopt, false, {1, 0, -1}, {{0, 0}, {50, 20}, {100, 40}}},
        {"from the bottom", false, false, {1, 0.5f}, {{0, 0}, {100, 20}}},
        {"a float list", true, true, {0, 0}, {{0, 20}, {100, 20}}},
        {"a value that is not a number", true, false, {0, kGraphsNaN, 0}, {{0, 20}, {100, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CInstBase* dots = Graph(kGraphDots);
        ValueSource* values = Feed(dots, 1, pf::conn::FloatArray);
        (c.asList ? values->m_floatList : values->m_floats) = c.values;
        Area(dots, Gdiplus::RectF(0, 0, 10, 4));
        Feed(dots, 3, pf::conn::Colour)->m_colour = 0xFF0000FF;
        Feed(dots, 4, pf::conn::Float)->m_float = 0.5f;
        if (c.centre)
            Boolean(dots, 5, *c.centre);
        DrawRecorder recorder;
        Render(10.0f);
        Points centres;
        for (const DrawCall& call : recorder.Of(DrawPrimitive::Ellipse)) {
            EXPECT_EQ(call.colour, 0xFF0000FFu);
            EXPECT_FLOAT_EQ(call.points[1].X - call.points[0].X, 10.0f); // 2 r at zoom 10
            centres.emplace_back((call.points[0].X + call.points[2].X) / 2, (call.points[0].Y + call.points[2].Y) / 2);
        }
        EXPECT_TRUE(Near(centres, c.centres));
        EXPECT_TRUE(recorder.AllPointsFinite());
        ClearChain();
    }
}

// ---------------------------------------------------------------------------
// Graph Lines (230 and 163)

TEST_F(GraphsTest, GraphLinesPlaceTheValuesAcrossTheArea)
{
    struct Case {
        const char* what;
        short typeId;
        bool centre;
        Points points; // 0, 1, 0 over (0, 0, 10, 4) at zoom 10
    };
    const Case cases[] = {
        {"from the bottom", kGraphLines, false, {{0, 40}, {50, 0}, {100, 40}}},
        {"centred", kGraphLines, true, {{0, 20}, {50, 0}, {100, 20}}},
        {"the older one: n-ths of the width, centred", kGraphLinesPath, false,
         {{0, 20}, {33.333f, 0}, {66.667f, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CInstBase* lines = Graph(c.typeId);
        Values(lines, {0, 1, 0});
        Area(lines, Gdiplus::RectF(0, 0, 10, 4));
        PenOf(lines);
        if (c.typeId == kGraphLines)
            Boolean(lines, 4, c.centre);
        const std::vector<DrawCall> paths = PathsAt(10.0f);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_TRUE(Near(PointsOf(paths[0]), c.points));
        EXPECT_EQ(paths[0].lineJoin, Gdiplus::LineJoinRound);
        EXPECT_FLOAT_EQ(paths[0].penWidth, 1.0f); // 0.1 squares at zoom 10
        ClearChain();
    }
}

// On the logarithmic axis t = 1/1024 is ten halvings from the right edge:
// the value at index 1 of 1,025 stands at the left edge, the last at the
// right edge, the middle one a tenth of the width in from the right.
TEST_F(GraphsTest, GraphLinesOnALogarithmicAxis)
{
    CInstBase* lines = Graph(kGraphLines);
    Values(lines, CFloatArray(1025, 0.0f));
    Area(lines, Gdiplus::RectF(1, 0, 10, 4));
    PenOf(lines);
    Boolean(lines, 5, true);
    const std::vector<DrawCall> paths = PathsAt(10.0f);
    ASSERT_EQ(paths.size(), 1u);
    const Points points = PointsOf(paths[0]);
    ASSERT_EQ(points.size(), 1025u);
    EXPECT_FLOAT_EQ(points[0].first, 10.0f);
    EXPECT_NEAR(points[1].first, 10.0f, 1e-3);
    EXPECT_NEAR(points[512].first, 100.0f, 1e-3);
    EXPECT_NEAR(points[1024].first, 110.0f, 1e-3);
}

// A curve is one cardinal spline through the points (Bezier segments); a
// value that is not a number breaks the line into the runs around it; one
// value alone makes no line.
TEST_F(GraphsTest, GraphLinesCurvesRunsAndSingleValues)
{
    struct Case {
        const char* what;
        CFloatArray values;
        bool curve;
        size_t points;   // of the path, none when no path is drawn
        bool beziers;
    };
    const Case cases[] = {
        {"curve", {0, 1, 0, 1}, true, 10, true},
        {"straight", {0, 1, 0, 1}, false, 4, false},
        {"broken by a NaN", {0, 1, kGraphsNaN, 1, 0}, false, 4, false},
        {"one value", {0.5f}, false, 0, false},
        {"one value, curved", {0.5f}, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CInstBase* lines = Graph(kGraphLines);
        Values(lines, c.values);
        Area(lines, Gdiplus::RectF(0, 0, 10, 4));
        PenOf(lines);
        Boolean(lines, 6, c.curve);
        DrawRecorder recorder;
        Render(10.0f);
        const std::vector<DrawCall> paths = recorder.Of(DrawPrimitive::Path);
        EXPECT_TRUE(recorder.AllPointsFinite());
        ASSERT_EQ(paths.size(), c.points ? 1u : 0u);
        if (c.points) {
            EXPECT_EQ(paths[0].points.size(), c.points);
            const bool beziers = std::count(paths[0].types.begin(), paths[0].types.end(),
                                            BYTE(Gdiplus::PathPointTypeBezier)) > 0;
            EXPECT_EQ(beziers, c.beziers);
        }
        ClearChain();
    }
}

// Without values, area or pen nothing is drawn, and the chain goes on.
TEST_F(GraphsTest, MissingInputsDrawNothingAndTheChainGoesOn)
{
    for (int missing = 1; missing <= 3; ++missing) {
        SCOPED_TRACE(missing);
        CInstBase* lines = Graph(kGraphLines);
        if (missing != 1)
            Values(lines, {0, 1});
        if (missing != 2)
            Area(lines, Gdiplus::RectF(0, 0, 4, 4));
        if (missing != 3)
            PenOf(lines);
        PaintProbe* after = NewPaintProbe();
        Link(lines, 0, after);
        EXPECT_TRUE(PathsAt(8.0f).empty());
        EXPECT_EQ(after->m_paints.size(), 1u);
        ClearChain();
    }
}

// ---------------------------------------------------------------------------
// Point Array Lines

TEST_F(GraphsTest, PointArrayLinesSpanTheFirstToTheLastX)
{
    struct Case {
        const char* what;
        std::vector<std::pair<float, float>> data;
        bool centre;
        Points points; // over (0, 0, 10, 4) at zoom 10
    };
    const Case cases[] = {
        {"first to last x", {{2, 0}, {3, 1}, {6, 0.5f}}, false, {{0, 40}, {25, 0}, {100, 20}}},
        {"centred", {{-1, 1}, {1, -1}}, true, {{0, 0}, {100, 40}}},
        // No horizontal scale: every point at the left edge.
        {"first x = last x", {{5, 0}, {7, 1}, {5, 0.5f}}, false, {{0, 40}, {0, 0}, {0, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CInstBase* lines = Graph(kPointArrayLines);
        Area(lines, Gdiplus::RectF(0, 0, 10, 4), 1);
        Feed(lines, 2, pf::conn::PointArray)->m_points = c.data;
        PenOf(lines);
        Boolean(lines, 4, c.centre);
        DrawRecorder recorder;
        Render(10.0f);
        const std::vector<DrawCall> paths = recorder.Of(DrawPrimitive::Path);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_TRUE(Near(PointsOf(paths[0]), c.points));
        EXPECT_TRUE(recorder.AllPointsFinite());
        ClearChain();
    }
    // An empty point array draws nothing.
    CInstBase* lines = Graph(kPointArrayLines);
    Area(lines, Gdiplus::RectF(0, 0, 10, 4), 1);
    Feed(lines, 2, pf::conn::PointArray)->m_points.emplace();
    PenOf(lines);
    EXPECT_TRUE(PathsAt(10.0f).empty());
}

// The picture: a centred sine cycle drawn smoothed in a two-pixel pen over a
// grey area.
TEST_F(GraphsTest, GraphLinesPanelGolden)
{
    CInstBase* smooth = Graph(224);
    Boolean(smooth, 1, true);
    CInstBase* background = Graph(kFilledRectangle, smooth);
    Area(background, Gdiplus::RectF(1, 1, 14, 6), 1);
    Feed(background, 2, pf::conn::Colour)->m_colour = 0xFFD0D0D0;
    CInstBase* lines = Graph(kGraphLines, background);
    CFloatArray sine(64);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = float(std::sin(2 * M_PI * double(i) / 63.0));
    Values(lines, sine);
    Area(lines, Gdiplus::RectF(1, 1, 14, 6));
    CInstBase* pen = Make(kPen);
    Feed(pen, 0, pf::conn::Colour)->m_colour = 0xFF2040A0;
    Feed(pen, 1, pf::conn::Float)->m_float = 0.25f;
    Link(pen, 0, lines, 3);
    Boolean(lines, 4, true);
    EXPECT_TRUE(pf_test::MatchesGoldenImage(*Render(8.0f), "gui/graph-lines-panel"));
}

// ---------------------------------------------------------------------------
// Float Array Draw

class FloatArrayDrawTest : public GraphsTest {
protected:
    void SetUp() override
    {
        GraphsTest::SetUp();
        m_draw = dynamic_cast<CInstFloatArrayDraw*>(Make(kFloatArrayDraw));
        ASSERT_NE(m_draw, nullptr);
        for (int input = 0; input < 4; ++input)
            m_inputs[size_t(input)] = Feed(m_draw, input, input == 3 ? pf::conn::Boolean : pf::conn::Float);
        m_replace = Feed(m_draw, 5, pf::conn::FloatArray);
        m_triggers = NewTriggerProbe(pf::conn::FloatArray);
        Link(m_draw, 0, m_triggers);
    }
    void SetSize(float size)
    {
        m_inputs[0]->m_float = size;
        m_draw->L2R_TriggerId(m_engine->NextCallId(), 0);
    }
    // A step of the set trigger with the pointer at an index and value.
    void Step(int index, float value, bool drag)
    {
        m_inputs[1]->m_float = float(index);
        m_inputs[2]->m_float = value;
        m_inputs[3]->m_bool = drag;
        m_draw->L2R_TriggerId(m_engine->NextCallId(), 4);
    }
    const CFloatArray& Array() { return *m_draw->R2L_GetFloatArray(m_engine->NextCallId(), 0); }

    CInstFloatArrayDraw* m_draw = nullptr;
    std::array<ValueSource*, 4> m_inputs{};
    ValueSource* m_replace = nullptr;
    TriggerProbe* m_triggers = nullptr;
};

// A stroke from index 2 (value 0) to index 6 (value 1) writes the line up
// to element 5; element 6 is written by the next step of the stroke, and a
// step back writes the way back.
TEST_F(FloatArrayDrawTest, AStrokeWritesTheLineUpToThePointer)
{
    SetSize(10);
    Step(2, 0.0f, true);
    Step(6, 1.0f, true);
    EXPECT_EQ(Array(), (CFloatArray{0, 0, 0, 0.25f, 0.5f, 0.75f, 0, 0, 0, 0}));
    Step(6, 1.0f, true);
    EXPECT_EQ(Array()[6], 1.0f);
    Step(4, 0.0f, true);
    EXPECT_EQ(Array(), (CFloatArray{0, 0, 0, 0.25f, 0.5f, 0.5f, 1.0f, 0, 0, 0}));
    // Released: the next step draws nothing.
    Step(9, 1.0f, false);
    Step(0, 1.0f, false);
    EXPECT_EQ(Array()[0], 0.0f);
    EXPECT_EQ(Array()[9], 0.0f);
}

// A step that changes the array triggers output 0 once with its stamp; one
// that changes nothing does not; indices beyond the array are kept at its
// ends; an empty array takes no stroke.
TEST_F(FloatArrayDrawTest, StepsTriggerOnChangeAndStayInTheArray)
{
    SetSize(4);
    m_triggers->m_triggers.clear();
    Step(-5, 0.0f, true); // index 0, nothing changes
    EXPECT_TRUE(m_triggers->m_triggers.empty());
    Step(99, 1.0f, true); // index 3: elements 0 to 2
    EXPECT_EQ(m_triggers->m_triggers.size(), 1u);
    EXPECT_EQ(Array(), (CFloatArray{0, 1.0f / 3, 2.0f / 3, 0}));
    Step(99, 1.0f, true);
    EXPECT_EQ(Array()[3], 1.0f);
    Step(0, 0.0f, false);
    SetSize(0);
    m_triggers->m_triggers.clear();
    Step(3, 1.0f, true);
    Step(5, 1.0f, true);
    EXPECT_TRUE(Array().empty());
    EXPECT_TRUE(m_triggers->m_triggers.empty());
}

// A stroke whose start lies beyond the array after it shrank writes only
// the elements inside.
TEST_F(FloatArrayDrawTest, AStrokeAcrossAShrunkArrayWritesOnlyInside)
{
    SetSize(10);
    Step(9, 1.0f, true);
    SetSize(4);
    Step(0, 1.0f, true);
    EXPECT_EQ(Array(), (CFloatArray{0, 1, 1, 1}));
}

// N from 10 to 4 keeps the first four and triggers once; the same size
// again sends nothing; sizes are kept within 0 to 65,536.
TEST_F(FloatArrayDrawTest, SizesAreKeptAndTriggerOnce)
{
    SetSize(10);
    Step(0, 0.0f, true);
    Step(4, 4.0f, true);
    m_triggers->m_triggers.clear();
    SetSize(4);
    EXPECT_EQ(Array(), (CFloatArray{0, 1, 2, 3}));
    EXPECT_EQ(m_triggers->m_triggers.size(), 1u);
    SetSize(4);
    EXPECT_EQ(m_triggers->m_triggers.size(), 1u);
    SetSize(10000000);
    EXPECT_EQ(Array().size(), size_t(CInstFloatArrayDraw::kMaxSize));
    SetSize(-3);
    EXPECT_TRUE(Array().empty());
}

// A replacement takes the float list, else the array, cut or padded to the
// current size, and sends no trigger; triggers on the index, value and drag
// inputs do nothing.
TEST_F(FloatArrayDrawTest, ReplacementsKeepTheSize)
{
    SetSize(3);
    m_triggers->m_triggers.clear();
    m_replace->m_floats = CFloatArray{7, 8, 9, 10};
    m_draw->L2R_TriggerId(m_engine->NextCallId(), 5);
    EXPECT_EQ(Array(), (CFloatArray{7, 8, 9}));
    m_replace->m_floatList = CFloatArray{1};
    m_draw->L2R_TriggerId(m_engine->NextCallId(), 5);
    EXPECT_EQ(Array(), (CFloatArray{1, 0, 0}));
    m_replace->m_floatList.reset();
    m_replace->m_floats.reset();
    m_draw->L2R_TriggerId(m_engine->NextCallId(), 5);
    EXPECT_EQ(Array(), (CFloatArray{1, 0, 0}));
    for (short input : {1, 2, 3})
        m_draw->L2R_TriggerId(m_engine->NextCallId(), input);
    EXPECT_TRUE(m_triggers->m_triggers.empty());
}

// Stored as a count and the floats; read into a new component; every
// truncation of the record is refused without a crash; a stored count
// beyond 65,536 keeps the first 65,536.
TEST_F(FloatArrayDrawTest, StoredArraysReadBack)
{
    SetSize(3);
    m_replace->m_floats = CFloatArray{0.5f, -1, 2};
    m_draw->L2R_TriggerId(m_engine->NextCallId(), 5);
    const std::vector<BYTE> bytes = SavedData(*m_draw);
    EXPECT_EQ(bytes.size(), 4u + 3 * 4);
    auto* copy = dynamic_cast<CInstFloatArrayDraw*>(Make(kFloatArrayDraw));
    ASSERT_TRUE(LoadSavedData(*copy, bytes));
    EXPECT_EQ(*copy->R2L_GetFloatArray(m_engine->NextCallId(), 0), (CFloatArray{0.5f, -1, 2}));
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(LoadSavedData(*copy, std::vector<BYTE>(bytes.begin(), bytes.begin() + long(length))));
    }
    std::vector<BYTE> large(4 + 4 * 70000, 0);
    const uint32_t count = 70000;
    std::memcpy(large.data(), &count, 4);
    ASSERT_TRUE(LoadSavedData(*copy, large));
    EXPECT_EQ(copy->R2L_GetFloatArray(m_engine->NextCallId(), 0)->size(), size_t(CInstFloatArrayDraw::kMaxSize));
}

} // namespace
} // namespace gui_test
