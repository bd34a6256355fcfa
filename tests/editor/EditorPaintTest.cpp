// The selection layer painted off-screen, recorded through the draw
// observer and probed in a real picture: the highlight, the connector
// labels, the tag, the resize grip, the selection frame, the make-module
// preview and the action panel with its icons; the white-background and
// front-panel-only variants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/PanelTestSupport.h"
#include "editor/EditorViewTestSupport.h"
#include "settings/AppSettings.h"
#include "settings/ProductFlags.h"
#include "platform/gdiplus/DrawObserver.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "support/Golden.h"

namespace editor_test {
namespace {

using Gdiplus::DrawCall;
using Gdiplus::DrawPrimitive;
using Gdiplus::RectF;

// Ten pixels to a grid square. The pixel numbers expected below, such as 11.4, 75 and 22, hold at
// this zoom and change with it.
constexpr float kZoom = 10.0f;
constexpr int kWidth = 400;
constexpr int kHeight = 300;

// The smallest upright rectangle around the call's recorded points. The limits start inside out so
// that the first point sets all four; a call without points would leave a width of -2e9, so
// callers pass calls known to have drawn something.
RectF BoundsOf(const DrawCall& call)
{
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (const Gdiplus::PointF& p : call.points) {
        left = std::min(left, p.X);
        top = std::min(top, p.Y);
        right = std::max(right, p.X);
        bottom = std::max(bottom, p.Y);
    }
    return RectF(left, top, right - left, bottom - top);
}

// True when no recorded point lies outside the square. The square grows by a hundredth of a pixel
// on each side, so that a point on the edge is not lost to float rounding.
bool Inside(const DrawCall& call, const RectF& square)
{
    RectF grown = square;
    grown.Inflate(0.01f, 0.01f);
    for (const Gdiplus::PointF& p : call.points)
        if (p.X < grown.X || p.X > grown.X + grown.Width || p.Y < grown.Y || p.Y > grown.Y + grown.Height)
            return false;
    // A call that recorded no points passes the loop untested; without this check it would count
    // as inside any square.
    return !call.points.empty();
}

// Each test selects components, paints the layer into a bitmap under a recorder, and filters the
// recorded calls by colour and primitive. Two tests read pixels as well, and the last one compares
// whole pictures. The zoom is set per test, while the settings and the standalone flag outlive a
// test and are put back in TearDown.
class EditorPaint : public EditorViewWorld {
protected:
    void SetUp() override
    {
        EditorViewWorld::SetUp();
        Modifier().SetZoom(kZoom);
        // A copy by value, taken before the test body runs, because the tag test changes the
        // shared settings in place.
        m_settings = GetAppSettings();
    }
    void TearDown() override
    {
        GetAppSettings() = m_settings;
        // Cleared here rather than at the end of the test that sets it: a failed ASSERT leaves the
        // test body early, and the flag would stay on for the tests after it.
        g_bStandaloneApp = 0;
        EditorViewWorld::TearDown();
    }
    // A Float with an input "In" and an output "Out", its box from grid
    // (x, y).
    CInstBase* NamedFloat(int x, int y)
    {
        CInstBase* value = FloatAt(x, y);
        value->GetInput(0)->m_name = "In";
        value->GetOutput(0)->m_name = "Out";
        return value;
    }
    // Adds to the selection and does not clear it first. A test that selects more than once has to
    // call ClearSelection in between, as GoldenPictures does.
    void Select(const std::vector<CInstBase*>& insts)
    {
        for (CInstBase* inst : insts)
            Modifier().SetSelected(CInstRef(inst), true);
    }
    // The selection layer's calls over the whole picture.
    std::vector<DrawCall> Paint(const CSchematicModifier::PanelPaint& paint = {})
    {
        // The recorder is alive just around the paint, and its calls are returned by value because
        // it ends with this function. The bitmap is not cleared between calls, so callers judge
        // the calls and not the pixels left in it.
        Gdiplus::Graphics graphics(&m_picture);
        Gdiplus::DrawRecorder recorder;
        Modifier().PaintModulePanel(graphics, RectF(0, 0, kWidth, kHeight), paint);
        return recorder.Calls();
    }
    // Matches the whole ARGB value, alpha included, and keeps the order of drawing. Tests rely on
    // that order when they take the first result as the first selected component's.
    static std::vector<DrawCall> Coloured(
        const std::vector<DrawCall>& calls, Gdiplus::ARGB colour, DrawPrimitive primitive)
    {
        std::vector<DrawCall> found;
        for (const DrawCall& call : calls)
            if (call.colour == colour && call.primitive == primitive)
                found.push_back(call);
        return found;
    }
    // The strings of the layer in drawing order, whatever their colour, so labels, tag and button
    // words all come out together.
    static std::vector<std::string> Texts(const std::vector<DrawCall>& calls)
    {
        std::vector<std::string> texts;
        for (const DrawCall& call : calls)
            if (call.primitive == DrawPrimitive::String)
                texts.push_back(call.text);
        return texts;
    }
    // The component's box in client pixels. It measures at the constant kZoom, so it agrees with
    // the painted picture only while the modifier's zoom is kZoom; the export test, which changes
    // the zoom, takes its rectangles from the modifier instead.
    RectF Box(CInstBase* inst) { return Modifier().ViewToClientRect(CInstRef(inst).GetPixelRect(kZoom)); }
    // The panel's outline: the white path as tall as the panel.
    static std::vector<DrawCall> PanelOutlines(const std::vector<DrawCall>& calls)
    {
        // The choice rests on the fill colour and the path primitive. Tests that care about the
        // size measure the result with BoundsOf.
        std::vector<DrawCall> panels;
        for (const DrawCall& call : Coloured(calls, CSchematicModifier::kPanelFill, DrawPrimitive::Path))
            panels.push_back(call);
        return panels;
    }

    CAppSettings m_settings;
    Gdiplus::Bitmap m_picture{kWidth, kHeight, Gdiplus::PixelFormat32bppPARGB};
};

TEST_F(EditorPaint, OneSelectedFloatShowsItsLabelsAndAPanelOfThreeButtons)
{
    CInstBase* value = NamedFloat(10, 6);
    Select({value});
    const CInstRef ref(value);
    // Connector numbers count the input first: 0 is "In" and 1 is "Out". The input's label ends
    // 11.4 pixels left of its connector's centre, and the output's label starts 11.4 pixels right
    // of its own.
    const RectF input = Modifier().GetConnectorLabelRect(ref, 0);
    const RectF output = Modifier().GetConnectorLabelRect(ref, 1);
    EXPECT_NEAR(input.X + input.Width, ref.GetConnectorCentre(0, kZoom).X - 11.4f, 1e-3f);
    EXPECT_NEAR(output.X, ref.GetConnectorCentre(1, kZoom).X + 11.4f, 1e-3f);
    EXPECT_EQ(Modifier().GetValidActions(), (std::vector<short>{0, 1, 3}));

    const std::vector<DrawCall> calls = Paint();
    const std::vector<std::string> texts = Texts(calls);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "In"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Out"), texts.end());
    const std::vector<DrawCall> panels = PanelOutlines(calls);
    // An ASSERT, since panels[0] is read next.
    ASSERT_EQ(panels.size(), 1u);
    const RectF panel = BoundsOf(panels[0]);
    // The width grows by 20 pixels a button over a fixed 15: three buttons give 15 + 3 * 20 = 75,
    // and the six of the front-panel test give 135.
    EXPECT_NEAR(panel.Width, 75.0f, 0.01f);
    EXPECT_NEAR(panel.Height, 22.0f, 0.01f);

    // Each button holds its icon: the cross's two strokes, the N's three,
    // Make Module's rounded box.
    const RectF extent = Modifier().ViewToClientRect(Modifier().GetSelectionExtent(true));
    struct Icon {
        DrawPrimitive primitive;
        size_t count;
    };
    // In button order, which is the order of the valid actions 0, 1 and 3 checked above.
    const Icon icons[] = {{DrawPrimitive::Line, 2}, {DrawPrimitive::Line, 3}, {DrawPrimitive::Path, 1}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const RectF square = Modifier().GetActionButtonRect(extent, i);
        // Counts the ink-coloured calls of the icon's own primitive that lie wholly in this
        // button's square, so the strokes of a neighbouring icon do not add to it.
        size_t count = 0;
        for (const DrawCall& call : Coloured(calls, CSchematicModifier::kInkColour, icons[i].primitive))
            count += Inside(call, square) ? 1 : 0;
        EXPECT_EQ(count, icons[i].count);
    }
}

// Does nothing, because the test paints the export buttons and never presses them. It is there to
// give the exporter two functions to hold.
void NoExport(CInstCustom&)
{ }

// The two export buttons of a module with audio pins only, "VST" beside
// "EXE", each a framed box inside its square: at every zoom a column of bare
// panel separates the two boxes, and each word's ink keeps inside its own
// box, well apart from the other's.
TEST_F(EditorPaint, TheExportButtonsReadApartAtEveryZoom)
{
    // The exporter is set for the whole program, so a local object's destructor empties it again,
    // also when an ASSERT returns early.
    struct ExporterReset {
        ~ExporterReset() { pf::SetModuleExporter(pf::ModuleExporter()); }
    } reset;
    pf::SetModuleExporter({&NoExport, &NoExport});
    CInstCustom* audio = Module(1, 1);
    MakeIn(audio, 75, 2, 2);  // Mono in
    MakeIn(audio, 76, 20, 2); // Mono out
    audio->ArrangeConnectors();
    Select({audio});
    const std::vector<short> actions = Modifier().GetValidActions();
    // The place in the action list is also the button's place in the panel, so it serves as an
    // index below. If the action is missing, the index equals the list's size and the next ASSERT
    // fails before anything is read.
    const auto vst
        = std::find(actions.begin(), actions.end(), CSchematicModifier::kCreateVst) - actions.begin();
    ASSERT_LT(size_t(vst) + 1, actions.size());
    ASSERT_EQ(actions[size_t(vst) + 1], CSchematicModifier::kCreateStandalone);

    // Room for the panel at the largest zoom, 24; the two ASSERTs on the right-hand square check
    // that it fits, so the pixel probes stay within the bitmap.
    constexpr int kSide = 800;
    const Gdiplus::Color canvas(CSchematicModifier::kCanvasColour);
    const Gdiplus::Color panel(CSchematicModifier::kPanelFill);
    // The bare panel over the canvas.
    const auto over = [&](BYTE top, BYTE under) {
        // Ordinary alpha blending, with 127 added to round to the nearest whole value. A top of
        // 100 at alpha 129 over 0 is 50.59 and gives 51, where plain division would give 50.
        return (int(top) * panel.GetA() + int(under) * (255 - panel.GetA()) + 127) / 255;
    };
    // The red channel alone stands for the colour in the scan below, both for bare panel and for
    // ink.
    const int bare = over(panel.GetR(), canvas.GetR());
    for (const float zoom : {3.0f, 6.0f, 8.0f, 10.0f, 16.0f, 24.0f}) {
        SCOPED_TRACE(zoom);
        Modifier().SetZoom(zoom);
        Gdiplus::Bitmap picture(kSide, kSide, Gdiplus::PixelFormat32bppPARGB);
        std::vector<DrawCall> calls;
        {
            // The inner scope ends the drawing before the pixels are read, and the calls are
            // copied out before the recorder goes. The picture is cleared to the canvas colour
            // first, as the expected bare value assumes the canvas under the panel.
            Gdiplus::Graphics graphics(&picture);
            graphics.Clear(canvas);
            Gdiplus::DrawRecorder recorder;
            Modifier().PaintModulePanel(graphics, RectF(0, 0, kSide, kSide), {});
            calls = recorder.Calls();
        }
        // Worked out anew for each zoom, since the extent and the button squares are in pixels.
        const RectF extent = Modifier().ViewToClientRect(Modifier().GetSelectionExtent(true));
        const RectF left = Modifier().GetActionButtonRect(extent, int(vst));
        const RectF right = Modifier().GetActionButtonRect(extent, int(vst) + 1);
        ASSERT_LT(right.X + right.Width, float(kSide));
        ASSERT_LT(right.Y + right.Height, float(kSide));
        // VST's box is at index 0 and EXE's at index 1; the word loop and the scan below depend on
        // this order.
        const RectF boxes[] = {CSchematicModifier::GetActionButtonBox(left, zoom),
            CSchematicModifier::GetActionButtonBox(right, zoom)};
        for (const char* word : {"VST", "EXE"}) {
            const auto drawn = std::find_if(calls.begin(), calls.end(), [&](const DrawCall& call) {
                return call.primitive == DrawPrimitive::String && call.text == word;
            });
            ASSERT_NE(drawn, calls.end()) << word;
            EXPECT_TRUE(Inside(*drawn, boxes[word[0] == 'E' ? 1 : 0])) << word << " is laid out in its box";
        }

        const auto at = [&](int x, int y) {
            Gdiplus::Color c;
            picture.GetPixel(x, y, &c);
            return c;
        };
        // Along the two squares: the columns of bare panel over the boxes'
        // height, and the columns with ink inside the boxes' outlines (their
        // upright strokes left out).
        const float stroke = CSchematicModifier::GetActionButtonStroke(zoom);
        // Pixel column x covers x to x + 1 and counts when it touches either upright stroke,
        // widened by one pixel for smoothed edges. For a box from 100 to 130 with a stroke of 1,
        // these are columns 100, 101, 128 and 129.
        const auto onOutline = [&](int x) {
            return std::any_of(std::begin(boxes), std::end(boxes), [&](const RectF& box) {
                const float right = box.X + box.Width;
                return (float(x + 1) > box.X && float(x) < box.X + stroke + 1.0f)
                    || (float(x + 1) > right - stroke - 1.0f && float(x) < right);
            });
        };
        // The rows of the VST box serve for both boxes, as the two buttons stand side by side.
        const RectF& box = boxes[0];
        std::vector<int> gaps, ink;
        for (int x = int(left.X); x < int(std::ceil(right.X + right.Width)); ++x) {
            // A column is clear until one pixel differs from the bare panel, and dark as soon as
            // one pixel is ink. A column can be neither, for example one with faint edge pixels.
            bool clear = true, dark = false;
            for (int y = int(std::ceil(box.Y)); y < int(box.Y + box.Height); ++y) {
                const BYTE r = at(x, y).GetR();
                clear = clear && std::abs(int(r) - bare) <= 2;
                // Leaves out the top and bottom strokes plus one pixel of smoothing, which would
                // otherwise make each column of a box look like ink.
                const bool inside
                    = float(y) >= box.Y + stroke + 1.0f && float(y + 1) <= box.Y + box.Height - stroke - 1.0f;
                dark = dark || (inside && r < 200);
            }
            if (clear)
                gaps.push_back(x);
            if (dark && !onOutline(x))
                ink.push_back(x);
        }
        // The column must lie wholly between the boxes. With VST's box ending at 130.5 and EXE's
        // starting at 134, columns 131 to 133 qualify and 130 does not.
        const auto between = std::find_if(gaps.begin(), gaps.end(),
            [&](int x) { return float(x) >= boxes[0].X + boxes[0].Width && float(x + 1) <= boxes[1].X; });
        EXPECT_NE(between, gaps.end()) << "a column of bare panel between the two boxes";
        if (zoom < 8.0f)
            continue; // letters of a few pixels leave too little ink to probe
        // The columns were gathered from left to right, so the first one at or past the right-hand
        // square parts the ink of the two words.
        const auto split = std::find_if(ink.begin(), ink.end(), [&](int x) { return float(x) >= right.X; });
        // Both checks must stop the test: the lines after them read the element before the split
        // and the one at it, which do not exist if either word left no ink.
        ASSERT_NE(split, ink.begin()) << "VST shows";
        ASSERT_NE(split, ink.end()) << "EXE shows";
        const int vstRight = *(split - 1);
        const int exeLeft = *split;
        EXPECT_GE(float(ink.front()), boxes[0].X) << "VST keeps inside its box";
        EXPECT_LT(float(vstRight), boxes[0].X + boxes[0].Width) << "VST keeps inside its box";
        EXPECT_GE(float(exeLeft), boxes[1].X) << "EXE keeps inside its box";
        EXPECT_LT(float(ink.back()), boxes[1].X + boxes[1].Width) << "EXE keeps inside its box";
        // Counts the blank columns strictly between the words: ink ending at 120 and starting
        // again at 131 leaves 10. The least allowed is 4 at zoom 8, 8 at zoom 16 and 12 at zoom
        // 24.
        EXPECT_GE(float(exeLeft - vstRight - 1), std::max(4.0f, zoom / 2.0f)) << "blank between the words";
    }
}

TEST_F(EditorPaint, TheWhiteBackgroundKeepsOnlyTheOutline)
{
    CInstBase* value = NamedFloat(10, 6);
    Select({value});
    m_window->SetWhiteBackground(true);
    const std::vector<DrawCall> calls = Paint();
    for (const std::string& text : Texts(calls))
        EXPECT_TRUE(text != "In" && text != "Out") << "no labels";
    EXPECT_TRUE(Coloured(calls, CSchematicModifier::kTagColour, DrawPrimitive::String).empty()) << "no tag";
    EXPECT_TRUE(PanelOutlines(calls).empty());
    EXPECT_TRUE(Coloured(calls, CSchematicModifier::kHighlightFill, DrawPrimitive::Path).empty());
    // The positive half of the test: the absences above would also hold if nothing had been
    // painted at all.
    EXPECT_FALSE(Coloured(calls, CSchematicModifier::kHighlightOutline, DrawPrimitive::Path).empty());
    EXPECT_FALSE(Modifier().IsPlainPaint()) << "the plain flag comes back";
}

TEST_F(EditorPaint, UnderTheFrontPanelOnlyFlagTheModulesPanelIsClearedBlack)
{
    CInstCustom* module = Module(4, 4);
    auto* gui = new pf_test::PanelGui(m_engine.get(), module, ::GetSymbol(16), 1, 1);
    module->AddContentInst(gui);
    gui->m_border = false;
    Select({module});
    // Set after the module is built and selected, so that it governs just the painting; TearDown
    // clears it.
    g_bStandaloneApp = 1;
    const std::vector<DrawCall> fills
        = Coloured(Paint(), CSchematicModifier::kFrontPanelColour, DrawPrimitive::Rectangle);
    // Guards the call to front() below, which needs at least one fill.
    ASSERT_FALSE(fills.empty());
    const RectF box = Box(module);
    EXPECT_TRUE(Inside(fills.front(), box));
}

TEST_F(EditorPaint, SeveralSelectedAreFramedWithoutGripOrLabels)
{
    CInstBase* a = NamedFloat(4, 4);
    CInstBase* b = NamedFloat(14, 4);
    Select({a, b});
    const std::vector<DrawCall> calls = Paint();
    const std::vector<DrawCall> fills
        = Coloured(calls, CSchematicModifier::kHighlightFill, DrawPrimitive::Path);
    ASSERT_EQ(fills.size(), 2u);
    Gdiplus::GraphicsPath rounded;
    const RectF box = Box(a);
    // A reference path with the same box and corner size. Comparing the number of points tells a
    // path with all corners rounded from one with a corner drawn differently; the positions are
    // not compared.
    BuildRoundRectPath(rounded, box.X, box.Y, box.Width, box.Height, 2.0f * kZoom, false);
    EXPECT_EQ(fills[0].points.size(), size_t(rounded.GetPointCount())) << "every corner rounded";
    const std::vector<DrawCall> frames
        = Coloured(calls, CSchematicModifier::kSelectionFrameColour, DrawPrimitive::Path);
    ASSERT_EQ(frames.size(), 1u);
    const RectF extent = Modifier().ViewToClientRect(Modifier().GetSelectionExtent(true));
    EXPECT_NEAR(BoundsOf(frames[0]).Width, extent.Width, 0.01f);
    for (CInstBase* inst : {a, b}) {
        // The bottom-right corner of the box, two grid squares or 20 pixels a side, where a single
        // resizable component shows its grip.
        const RectF grip(Box(inst).X + Box(inst).Width - 2.0f * kZoom,
            Box(inst).Y + Box(inst).Height - 2.0f * kZoom, 2.0f * kZoom, 2.0f * kZoom);
        for (const DrawCall& arc : Coloured(calls, CSchematicModifier::kHighlightOutline, DrawPrimitive::Arc))
            EXPECT_FALSE(Inside(arc, grip)) << "no grip";
    }
    const std::vector<std::string> texts = Texts(calls);
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "In"), texts.end());
}

TEST_F(EditorPaint, TheMakeModulePreviewGreysWhatIsNoModule)
{
    CInstBase* a = FloatAt(4, 4);
    CInstBase* b = FloatAt(14, 4);
    CInstCustom* module = Module(24, 4);
    Select({a, b, module});
    CSchematicModifier::PanelPaint paint;
    // The preview is asked for through the paint options, so this test needs no mouse over the
    // button.
    paint.makeModulePreview = true;
    const std::vector<DrawCall> calls = Paint(paint);
    const std::vector<DrawCall> previews
        = Coloured(calls, CSchematicModifier::kMakeModulePreview, DrawPrimitive::Path);
    // Two for three selected components: the module gets no preview. They come in the order of
    // selection, which the next two checks use.
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_TRUE(Inside(previews[0], Box(a)));
    EXPECT_TRUE(Inside(previews[1], Box(b)));
    EXPECT_EQ(Coloured(calls, CSchematicModifier::kHighlightFill, DrawPrimitive::Path).size(), 1u)
        << "only the module keeps its highlight";
}

TEST_F(EditorPaint, AModuleWithCopiesAndStatisticsIsTagged)
{
    CInstCustom* module = Module(4, 4);
    // Three components at heights 2, 6 and 10; with the inner module and the one component inside
    // it, the count is five, so nested contents are included.
    for (int i = 0; i < 3; ++i)
        MakeIn(module, 11, 2, 2 + 4 * i);
    CInstCustom* inner = ModuleIn(module, 20, 2);
    MakeIn(inner, 11, 2, 2);
    CInstBase* last = module->GetContentInst(2);
    // Sources alternate 0, 1, 0, 1 into the same input of the third component. The repeated pairs
    // are links of their own and count separately, which makes four.
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(module->CreateLink(module->GetContentInst(i % 2), last, 0, 0), nullptr);
    // The shared id makes the three modules copies of one another, and the tag's "x3" counts the
    // selected one too.
    for (CInstCustom* copy : {module, Module(30, 4), Module(30, 20)})
        copy->SetSharedId(9);
    // Checked before painting, so that a wrong set-up fails here and not as a wrong tag text.
    const CInstRef::ContentCounts counts = CInstRef(module).CountContents();
    ASSERT_EQ(counts.components, 5);
    ASSERT_EQ(counts.links, 4);
    GetAppSettings().m_bShowModuleStatistics = true;
    Select({module});
    const std::vector<DrawCall> tags
        = Coloured(Paint(), CSchematicModifier::kTagColour, DrawPrimitive::String);
    ASSERT_EQ(tags.size(), 1u);
    // Copies first, then components and links in brackets. The second part needs the statistics
    // setting turned on above.
    EXPECT_EQ(tags[0].text, "x3 (5/4)");
    EXPECT_NEAR(tags[0].points[0].X, Box(module).X + 3.0f * kZoom, 0.01f);
}

TEST_F(EditorPaint, TwoFrontPanelModulesGetSixButtonsInTheirOrder)
{
    std::vector<CInstBase*> modules;
    for (int x : {4, 20}) {
        CInstCustom* module = Module(x, 4);
        auto* gui = new pf_test::PanelGui(m_engine.get(), module, ::GetSymbol(16), 1, 1);
        module->AddContentInst(gui);
        modules.push_back(module);
    }
    Select(modules);
    // The order matters as well as the contents: 7 stands before 6, and the buttons follow this
    // list.
    EXPECT_EQ(Modifier().GetValidActions(), (std::vector<short>{0, 3, 4, 5, 7, 6}));
    const std::vector<DrawCall> panels = PanelOutlines(Paint());
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_NEAR(BoundsOf(panels[0]).Width, 135.0f, 0.01f);
}

TEST_F(EditorPaint, AResizableComponentShowsItsGrip)
{
    CInstBase* value = FloatAt(10, 6);
    ASSERT_TRUE(CInstRef(value).IsResizable());
    Select({value});
    const std::vector<DrawCall> calls = Paint();
    const RectF box = Box(value);
    // The strokes are looked for in the corner square drawn in by a third of a grid square on each
    // side: 20 pixels less twice 3.33 leaves 13.33.
    const float shrink = kZoom / 3.0f;
    const RectF grip(box.X + box.Width - 2.0f * kZoom + shrink, box.Y + box.Height - 2.0f * kZoom + shrink,
        2.0f * kZoom - 2.0f * shrink, 2.0f * kZoom - 2.0f * shrink);
    size_t strokes = 0;
    for (const DrawCall& line : Coloured(calls, CSchematicModifier::kHighlightOutline, DrawPrimitive::Line))
        strokes += Inside(line, grip) ? 1 : 0;
    EXPECT_EQ(strokes, 2u);
    const std::vector<DrawCall> arcs
        = Coloured(calls, CSchematicModifier::kHighlightOutline, DrawPrimitive::Arc);
    ASSERT_EQ(arcs.size(), 1u);
    // Start and sweep in degrees. GDI+ angles run clockwise from the x axis, so this quarter turn
    // goes from the right to the bottom, as the bottom-right corner needs.
    EXPECT_EQ(arcs[0].numbers, (std::vector<float>{0.0f, 90.0f}));
}

// The picture: outside, canvas, and the highlight blended over the canvas.
TEST_F(EditorPaint, ARenderedSelectionShowsTheHighlightOverTheCanvas)
{
    Modifier().SetViewOrigin(0.0f, 0.0f);
    CInstBase* value = FloatAt(2, 2);
    Select({value});
    m_window->MoveWindow(0, 100, 300, 200);
    // Scrolled far to the right, so that one window shows both the canvas and the area outside it.
    Modifier().SetViewOrigin(2400.0f, 0.0f);
    m_window->RepaintNow();
    // The screenshot is of the whole frame, while the points are given in the schematic window,
    // which sits 100 pixels down in it; hence the way through screen coordinates. A new shot is
    // taken on each call, so a probe sees the latest repaint.
    auto pixel = [&](int x, int y) {
        const std::unique_ptr<Gdiplus::Bitmap> shot = pf::ui::test::Screenshot(&m_frame);
        CPoint client(x, y);
        m_window->ClientToScreen(&client);
        m_frame.ScreenToClient(&client);
        Gdiplus::Color colour;
        shot->GetPixel(client.x, client.y, &colour);
        return colour;
    };
    EXPECT_EQ(pixel(250, 150).GetValue(), CSchematicModifier::kOutsideColour);
    EXPECT_EQ(pixel(55, 155).GetValue(), CSchematicModifier::kCanvasColour);
    // Scrolled back before Box is called, because its client rectangle depends on the view origin.
    Modifier().SetViewOrigin(0.0f, 0.0f);
    m_window->RepaintNow();
    // A point of the box's top margin, inside the highlight, outside the
    // component's own drawing, between grid lines.
    const RectF box = Box(value);
    // Rounding the middle down to a multiple of ten and adding 5 lands halfway between two grid
    // lines: a middle of 52.5 gives 55. Three pixels below the top edge is still in the margin.
    const Gdiplus::Color blended = pixel(int(box.X + box.Width / 2.0f) / 10 * 10 + 5, int(box.Y) + 3);
    const Gdiplus::Color fill(CSchematicModifier::kHighlightFill);
    const Gdiplus::Color canvas(CSchematicModifier::kCanvasColour);
    // The same rounded blend as in the export test, here for the highlight over the canvas. The
    // checks allow 2 levels of difference per channel.
    const auto mix = [&](BYTE over, BYTE under) {
        return (int(over) * fill.GetA() + int(under) * (255 - fill.GetA()) + 127) / 255;
    };
    EXPECT_NEAR(blended.GetR(), mix(fill.GetR(), canvas.GetR()), 2);
    EXPECT_NEAR(blended.GetG(), mix(fill.GetG(), canvas.GetG()), 2);
    EXPECT_NEAR(blended.GetB(), mix(fill.GetB(), canvas.GetB()), 2);
}

// The pictures, rendered by the window as the editor shows them.
TEST_F(EditorPaint, GoldenPictures)
{
    CInstBase* a = NamedFloat(2, 2);
    CInstBase* b = NamedFloat(12, 2);
    CInstCustom* module = Module(2, 10);
    CInstCustom* panelled = Module(14, 10);
    auto* gui = new pf_test::PanelGui(m_engine.get(), panelled, ::GetSymbol(16), 1, 1);
    panelled->AddContentInst(gui);
    struct Case {
        const char* golden;
        std::vector<CInstBase*> selection;
        bool white;
        bool preview;
    };
    const Case cases[] = {
        {"editor/selection-one-float", {a}, false, false},
        {"editor/selection-several-preview", {a, b, module}, false, true},
        {"editor/selection-white", {a}, true, false},
        {"editor/selection-two-panels", {module, panelled}, false, false},
    };
    m_window->MoveWindow(0, 100, 300, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        // Select adds to what is selected, so the previous case's components have to go first.
        Modifier().ClearSelection(false);
        Select(c.selection);
        m_window->SetWhiteBackground(c.white);
        // Puts the window in the state of a mouse resting on Make Module, action 3, by writing the
        // gesture state directly. This comes after the selection, on which the button's rectangle
        // depends.
        if (c.preview) {
            m_window->GetGestures().hotAction = 3;
            m_window->GetGestures().actionHighlight
                = Modifier().ViewToClientRect(Modifier().GetSelectionButtonRect(3));
        }
        // The same size as the window set by MoveWindow above, so the whole view is compared.
        Gdiplus::Bitmap picture(300, 200, Gdiplus::PixelFormat32bppPARGB);
        {
            Gdiplus::Graphics graphics(&picture);
            m_window->RedrawAll();
            m_window->Render(graphics);
        }
        EXPECT_TRUE(pf_test::MatchesGoldenImage(picture, c.golden, pf_test::kTextPixelShare));
        // Drops the hover state; otherwise the preview of the second case would carry over into
        // the pictures after it.
        m_window->GetGestures() = CSchematicWnd::GestureState();
    }
}

} // namespace
} // namespace editor_test
