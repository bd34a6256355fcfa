// The look of a module in its parent's schematic and the drawing of a
// module's content, checked by pixel probes on real drawings.
#include <gtest/gtest.h>

#include "core/GraphTestSupport.h"
#include "core/PanelTestSupport.h"
#include "core/SymbolTestSupport.h"
#include "core/module/ModuleIO.h"
#include "platform/gdiplus/PixelProbe.h"

namespace pf_test {
namespace {

using namespace pf::conn;

constexpr Gdiplus::ARGB kBody = 0x80808080;
constexpr Gdiplus::ARGB kTab = 0xFF8C8C8C;

class ModuleDraw : public PanelTest {
protected:
    // A module input of the module with a pin label and a caption.
    CInstAllIn* AddInput(CInstCustom* module, int row, const char* label, const char* caption)
    {
        auto* input = MakeAs<CInstAllIn>(module, 3, 2, BYTE(2 * row + 2));
        input->m_pinLabel = label;
        input->m_caption = caption;
        module->ArrangeConnectors();
        return input;
    }
    static int CountNear(const Gdiplus::Bitmap& bitmap, Gdiplus::ARGB colour, int tolerance,
                         int left, int top, int right, int bottom)
    {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += ChannelDistance(PixelAt(bitmap, x, y), colour) <= tolerance ? 1 : 0;
        return n;
    }
};

TEST_F(ModuleDraw, GeometryOfABoxWithoutPanel)
{
    CInstCustom* module = NewModule(m_top, 10, 5);
    ASSERT_EQ(module->GetGridWidth(), 6);
    ASSERT_EQ(module->GetGridHeight(), 3);

    int x = 0, y = 0, width = 0, height = 0;
    module->GetExtent(x, y, width, height, 8.0f);
    EXPECT_EQ(x, 64);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 24);
    EXPECT_TRUE(module->HitTest(64, 40, 8.0f));
    EXPECT_TRUE(module->HitTest(128, 64, 8.0f));
    EXPECT_FALSE(module->HitTest(63, 40, 8.0f));
    EXPECT_FALSE(module->HitTest(64, 65, 8.0f));

    // The box itself: 72 to 120 by 40 to 64.
    Canvas canvas(140, 80);
    module->Draw(&canvas.graphics, 8.0f, nullptr, nullptr);
    EXPECT_COLOUR(canvas.bitmap, 96, 52, kBody, 2);
    EXPECT_COLOUR(canvas.bitmap, 74, 52, kBody, 2);
    EXPECT_COLOUR(canvas.bitmap, 118, 52, kBody, 2);
    EXPECT_EQ(PixelAt(canvas.bitmap, 70, 52), 0u);
    EXPECT_EQ(PixelAt(canvas.bitmap, 122, 52), 0u);
    EXPECT_EQ(PixelAt(canvas.bitmap, 96, 66), 0u);
}

TEST_F(ModuleDraw, SelectionOutlinesTheBoxInGreen)
{
    CInstCustom* module = NewModule(m_top, 10, 5);
    Canvas canvas(140, 80);
    module->DrawSelection(&canvas.graphics, 8.0f, 10, 5);
    EXPECT_COLOUR(canvas.bitmap, 96, 40, 0xFF00FF00, 0);
    EXPECT_COLOUR(canvas.bitmap, 72, 52, 0xFF00FF00, 0);
    EXPECT_COLOUR(canvas.bitmap, 120, 52, 0xFF00FF00, 0);
    EXPECT_COLOUR(canvas.bitmap, 96, 64, 0xFF00FF00, 0);
    EXPECT_EQ(PixelAt(canvas.bitmap, 96, 52), 0u);
}

TEST_F(ModuleDraw, InputLabelsComeFromTheInnerInputs)
{
    // Row k's tab is at y 40 + 8 (2k + 1.2) for 1.6 x 8 pixels; its straight
    // part reaches from x 77.6 to about 105.
    struct Case {
        const char* label;
        const char* caption;
        bool tab;
    };
    const Case cases[] = {
        {"<0>", "", false}, // "<0>" counts as no label, and the caption is empty
        {"<0>", "c", true}, // the caption stands in
        {"", "c", true},
        {"", "", false},
        {"a", "", true},
    };
    for (const Case& c : cases) {
        CInstCustom* module = NewModule(m_top, 10, 5);
        AddInput(module, 0, c.label, c.caption);
        Canvas canvas(140, 80);
        module->Draw(&canvas.graphics, 8.0f, nullptr, nullptr);
        const int tabPixels = CountNear(canvas.bitmap, kTab, 3, 92, 51, 104, 61);
        if (c.tab)
            EXPECT_GT(tabPixels, 60) << c.label << "/" << c.caption;
        else
            EXPECT_EQ(tabPixels, 0) << c.label << "/" << c.caption;
    }
}

TEST_F(ModuleDraw, LabelsNeedABoxWiderThanTwiceTheZoom)
{
    // Zoom 2: a box of width 4 (8 pixels) shows its labels, one of width 2
    // (4 pixels) does not.
    for (int width : {4, 2}) {
        CInstCustom* module = NewModule(m_top, 10, 5);
        AddInput(module, 0, "a", "");
        module->m_gridWidth = width;
        Canvas canvas(60, 40);
        module->Draw(&canvas.graphics, 2.0f, nullptr, nullptr);
        // Inside the box, clear of the pins at its edges.
        const int tabPixels = CountNear(canvas.bitmap, kTab, 10, 21, 12, 24, 16);
        if (width == 4)
            EXPECT_GT(tabPixels, 0);
        else
            EXPECT_EQ(tabPixels, 0);
    }
}

TEST_F(ModuleDraw, ALongLabelIsCutToAPrefixAndEllipsis)
{
    Canvas canvas(10, 10);
    const float zoom = 8.0f;
    const float tabWidth = 48.0f - 1.7f * zoom;
    EXPECT_EQ(CInstCustom::FitInputLabel(&canvas.graphics, "ab", zoom, tabWidth), "ab");

    const CString label = "a label far too long for its tab";
    const CString shown = CInstCustom::FitInputLabel(&canvas.graphics, label, zoom, tabWidth);
    ASSERT_GT(shown.GetLength(), 3);
    EXPECT_EQ(shown.Right(3), "...");
    const CString prefix = shown.Left(shown.GetLength() - 3);
    EXPECT_EQ(label.Left(prefix.GetLength()), prefix);
    // The longest such prefix: one more character no longer fits.
    const CString longer = label.Left(prefix.GetLength() + 1) + "...";
    EXPECT_NE(CInstCustom::FitInputLabel(&canvas.graphics, longer, zoom, tabWidth), longer);

    // At least one character, however narrow the tab.
    EXPECT_EQ(CInstCustom::FitInputLabel(&canvas.graphics, "wide", zoom, 0.0f), "w...");

    // Drawn, the text stays inside its tab.
    CInstCustom* module = NewModule(m_top, 10, 5);
    AddInput(module, 0, label, "");
    Canvas drawn(160, 80);
    module->Draw(&drawn.graphics, zoom, nullptr, nullptr);
    EXPECT_EQ(CountNear(drawn.bitmap, 0xFFFFFFFF, 60, 113, 49, 160, 63), 0);
    EXPECT_GT(CountNear(drawn.bitmap, 0xFFFFFFFF, 60, 80, 49, 112, 63), 0);
}

TEST_F(ModuleDraw, HiddenBorderShowsADashedOutlineOnlyWhileTheViewIsEmpty)
{
    CInstCustom* module = NewModule(m_top, 10, 5);
    auto* gui = MakeAs<PanelGui>(module, kModuleGuiId, 1, 1);
    ASSERT_EQ(module->GetShownPanel(), gui);
    gui->m_border = false;
    gui->m_view = Gdiplus::RectF(1, 1, 4, 4);
    gui->m_width = 6;
    gui->m_height = 6;
    gui->m_paint = 0; // a panel that paints nothing

    Canvas empty(140, 100);
    module->Draw(&empty.graphics, 8.0f, nullptr, nullptr);
    // Down the left edge (x 72), dashes of 4 on, 1 off in pen widths.
    const std::vector<InkRun> runs = RunsAlong(empty.bitmap, 72, 50, 72, 78);
    EXPECT_GT(runs.size(), 8u);
    for (const InkRun& run : runs)
        EXPECT_LE(run.length, 4);
    EXPECT_EQ(PixelAt(empty.bitmap, 96, 60), 0u); // not filled

    // Something on the view: no outline.
    CInstBase* sink = Make(module, kFloatSinkProbeId, 20, 20);
    CLink* link = module->CreateLink(gui, sink, 0, 0);
    ASSERT_NE(link, nullptr);
    Canvas linked(140, 100);
    module->Draw(&linked.graphics, 8.0f, nullptr, nullptr);
    EXPECT_EQ(RunsAlong(linked.bitmap, 72, 50, 72, 78).size(), 1u);
}

TEST_F(ModuleDraw, BorderedFrontPanelLeavesItsViewToThePanel)
{
    CInstCustom* module = NewModule(m_top, 10, 5);
    auto* gui = MakeAs<PanelGui>(module, kModuleGuiId, 1, 1);
    gui->m_view = Gdiplus::RectF(1, 1, 4, 2);
    gui->m_width = 6;
    gui->m_height = 4;
    gui->m_paint = 0; // paints nothing, so the view shows what the body left
    Canvas canvas(140, 100);
    module->Draw(&canvas.graphics, 8.0f, nullptr, nullptr);
    // The view: (11, 6) to (15, 8) grid, pixels 88..120 x 48..64.
    EXPECT_EQ(PixelAt(canvas.bitmap, 100, 56), 0u);
    // The frame around it.
    EXPECT_COLOUR(canvas.bitmap, 80, 56, kBody, 2);
    EXPECT_COLOUR(canvas.bitmap, 100, 44, kBody, 2);
    EXPECT_EQ(gui->m_paints, 1);
}

TEST_F(ModuleDraw, PanelPaintsAtThePlacesGridPositionWithTheClipMoved)
{
    CInstCustom* module = NewModule(m_top, 10, 5);
    auto* gui = MakeAs<PanelGui>(module, kModuleGuiId, 1, 1);
    gui->m_view = Gdiplus::RectF(1, 2, 3, 2);
    CInstBase* place = Make(m_top, kFloatSourceProbeId, 20, 10);
    const Gdiplus::RectF clip(0, 0, 400, 300);
    Canvas canvas(300, 200);
    module->Draw(&canvas.graphics, 8.0f, place, &clip);
    // The view at grid (21, 12): pixels from (168, 96); no body drawn.
    EXPECT_COLOUR(canvas.bitmap, 170, 98, gui->m_paint, 0);
    EXPECT_EQ(PixelAt(canvas.bitmap, 85, 45), 0u);
    EXPECT_FLOAT_EQ(gui->m_lastClip.X, -168.0f);
    EXPECT_FLOAT_EQ(gui->m_lastClip.Y, -96.0f);
}

TEST_F(ModuleDraw, WirelessEmblemGreyAloneGreenWithAPartner)
{
    // Module A transmits "w" through a Module Wireless Output; module B
    // beside it holds the matching wireless input.
    CInstCustom* a = NewModule(m_top, 10, 5);
    auto* out = MakeAs<CInstWirelessOutput>(a, kModuleWirelessOutId, 2, 2);
    out->m_caption = "w";
    out->SetInType(0, Float);
    CInstCustom* b = NewModule(m_top, 30, 5);
    auto* in = MakeAs<CInstWirelessInput>(b, kWirelessInId, 2, 2);
    in->m_caption = "w";
    in->SetOutType(0, Float);

    // The emblem of a: extent (8, 5, 8, 3) at zoom 1, so at ((8 + 8 - 3) z,
    // (5 + 3 - 2) z); its dot's centre 0.725 z right and 1.0 z down.
    const int dotX = int(13 * 8 + 0.725f * 8);
    const int dotY = int(6 * 8 + 1.0f * 8);
    Canvas grey(300, 100);
    a->Draw(&grey.graphics, 8.0f, nullptr, nullptr);
    EXPECT_COLOUR(grey.bitmap, dotX, dotY, 0xFFD2D2D2, 2);

    out->Relink();
    ASSERT_EQ(out->GetPartnerCount(), 1);
    Canvas green(300, 100);
    a->Draw(&green.graphics, 8.0f, nullptr, nullptr);
    EXPECT_COLOUR(green.bitmap, dotX, dotY, 0xFF96FF96, 2);

    // No emblem without decorations.
    m_synth.m_bDecorationsOff = 1;
    Canvas plain(300, 100);
    a->Draw(&plain.graphics, 8.0f, nullptr, nullptr);
    EXPECT_NE(ChannelDistance(PixelAt(plain.bitmap, dotX, dotY), 0xFF96FF96), 0);
}

TEST_F(ModuleDraw, PropertiesButtonShowsItsGlyphByPanelState)
{
    CInstCustom* module = NewModule(m_top, 10, 5);
    auto* gui = MakeAs<PanelGui>(module, kPropertiesGuiId, 1, 1);
    ASSERT_TRUE(module->HasPropertiesGui());
    gui->m_paint = 0;
    const float z = 8.0f;
    // The button sits by the right and bottom edges of the extent at zoom 1.
    auto corner = [&](float& r, float& b) {
        int x0 = 0, y0 = 0, w0 = 0, h0 = 0;
        module->GetExtent(x0, y0, w0, h0, 1.0f);
        r = float(x0 + w0);
        b = float(y0 + h0);
    };
    float r = 0, b = 0;

    // Not shown: the letter P.
    module->m_pShownPanel = nullptr;
    corner(r, b);
    Canvas p(240, 160);
    module->Draw(&p.graphics, z, nullptr, nullptr);
    EXPECT_COLOUR(p.bitmap, int((r - 2.55f) * z), int((b - 1.0f) * z), 0xFF878787, 2);
    EXPECT_COLOUR(p.bitmap, int((r - 2.175f) * z), int((b - 1.0f) * z), 0xFFE6E6E6, 40);

    // Shown, with "Auto close properties" on: a cross through the centre.
    module->m_pShownPanel = gui;
    corner(r, b);
    Canvas cross(240, 160);
    module->Draw(&cross.graphics, z, nullptr, nullptr);
    EXPECT_COLOUR(cross.bitmap, int((r - 2.0f) * z), int((b - 1.0f) * z), 0xFFE6E6E6, 40);
    EXPECT_COLOUR(cross.bitmap, int((r - 2.0f) * z), int((b - 1.7f) * z) + 1, 0xFF878787, 20);
    // Kept open: the sliders, and the rim of the button.
    TestSettings().autoCloseProperties = false;
    Canvas kept(240, 160);
    module->Draw(&kept.graphics, z, nullptr, nullptr);
    EXPECT_COLOUR(kept.bitmap, int((r - 2.0f) * z), int((b - 1.7f) * z) + 1, 0xFF606060, 40);
}

TEST_F(ModuleDraw, ExcludedModuleIsOutlinedWithTheTiledPen)
{
    CInstCustom* module = NewModule(m_top, 10, 5);
    Canvas plain(140, 80);
    module->Draw(&plain.graphics, 8.0f, nullptr, nullptr);
    module->m_flags = 2;
    Canvas marked(140, 80);
    module->Draw(&marked.graphics, 8.0f, nullptr, nullptr);
    // The outline runs 0.125 z inside the box edge, 0.25 z wide: rows 41-42.
    const int amber = CountNear(marked.bitmap, 0xFFFFB000, 30, 80, 40, 112, 44);
    const int dark = CountNear(marked.bitmap, 0xFF303030, 30, 80, 40, 112, 44);
    EXPECT_GT(amber, 0);
    EXPECT_GT(dark, 0);
    EXPECT_EQ(CountNear(plain.bitmap, 0xFFFFB000, 30, 80, 40, 112, 44), 0);
}

TEST_F(ModuleDraw, ARefDrawsItsModuleInItsPlace)
{
    CInstCustom* module = NewModule(m_top, 10, 5);
    auto* gui = MakeAs<PanelGui>(module, kModuleGuiId, 1, 1);
    gui->m_view = Gdiplus::RectF(1, 1, 3, 2);
    AddInput(module, 0, "in", ""); // an outer pin at (9, 7)
    CInstBase* pointer = Make(module, kPointerId, 2, 10);
    auto* ref = MakeAs<CInstModuleProxy>(module, kRefId, 20, 12);
    Connect(module, pointer, 0, ref, 0);
    Canvas canvas(300, 200);
    ref->Draw(&canvas.graphics, 8.0f, nullptr, nullptr);
    ASSERT_EQ(ref->GetFollowedModule(), module);
    // The panel at the Ref's grid position (21, 13), no module body at the
    // module's own.
    EXPECT_COLOUR(canvas.bitmap, 21 * 8 + 4, 13 * 8 + 4, gui->m_paint, 0);
    EXPECT_EQ(PixelAt(canvas.bitmap, 96, 52), 0u);
    EXPECT_EQ(PixelAt(canvas.bitmap, 72, 56), 0u); // nor its pin
    // The Ref's own pins over it: input 0 at (20, 13).
    EXPECT_NE(PixelAt(canvas.bitmap, 160, 13 * 8), 0u);
}

TEST_F(ModuleDraw, TheReferenceLineShowsWhileTheEngineHasAReference)
{
    CInstCustom* module = NewModule(m_top, 10, 5);
    auto* ref = MakeAs<CInstModuleProxy>(m_top, kRefId, 20, 12);
    Canvas plain(300, 200);
    module->DrawSchematic(&plain.graphics, 8.0f, 0, 0, CSchematicDrawOptions());
    EXPECT_EQ(CountColour(plain.bitmap, 0xFF0000FF, 60), 0);
    m_synth.m_pCurrentReference = ref;
    m_synth.m_itemBase = 3;
    Canvas shown(300, 200);
    module->DrawSchematic(&shown.graphics, 8.0f, 0, 0, CSchematicDrawOptions());
    m_synth.m_pCurrentReference = nullptr;
    const InkBox text = InkBounds(shown.bitmap);
    EXPECT_GT(CountColour(shown.bitmap, 0xFF0000FF, 60), 20);
    EXPECT_LT(text.bottom, 20);
    EXPECT_GT(text.Width(), 60);
}

// ---------------------------------------------------------------------------
// The content

class ContentDraw : public ModuleDraw {
protected:
    void SetUp() override
    {
        ModuleDraw::SetUp();
        m_top->SetZoom(8.0f);
        m_a = Make(m_top, kFloatSourceProbeId, 2, 2);
        m_b = Make(m_top, kFloatSinkProbeId, 20, 2);
        m_link = Connect(m_top, m_a, 0, m_b, 0);
        m_module = NewModule(m_top, 10, 12);
        m_panel = MakeAs<PanelGui>(m_module, kModuleGuiId, 1, 1);
        m_panel->m_view = Gdiplus::RectF(1, 1, 4, 2);
        m_panel->m_width = 6;
        m_panel->m_height = 4;
        m_bare = NewModule(m_top, 24, 12);
    }
    std::unique_ptr<Canvas> Draw(const CSchematicDrawOptions& options = CSchematicDrawOptions())
    {
        auto canvas = std::make_unique<Canvas>(260, 160);
        m_top->DrawSchematicView(&canvas->graphics, options);
        return canvas;
    }

    CInstBase* m_a = nullptr;
    CInstBase* m_b = nullptr;
    CLink* m_link = nullptr;
    CInstCustom* m_module = nullptr;
    PanelGui* m_panel = nullptr;
    CInstCustom* m_bare = nullptr;
};

TEST_F(ContentDraw, RunTimeModeDrawsOnlyTheModulesPanels)
{
    const auto normal = Draw();
    // The link between the probes (y 24, x 56..160) and the bare module's
    // body are there.
    EXPECT_LT(CountNear(normal->bitmap, 0, 0, 80, 22, 140, 27), 5 * 60);
    EXPECT_COLOUR(normal->bitmap, 24 * 8, 12 * 8 + 12, kBody, 2);

    TestSettings().runTimePanels = true;
    const auto runTime = Draw();
    // The panel's view: grid (11, 13) to (15, 15).
    EXPECT_COLOUR(runTime->bitmap, 100, 112, m_panel->m_paint, 0);
    // Nothing else: every inked pixel is the panel's.
    EXPECT_EQ(InkCount(runTime->bitmap), CountColour(runTime->bitmap, m_panel->m_paint));

    // Either flag makes the content draw only its modules.
    TestSettings().runTimePanels = false;
    TestSettings().runTimeLinks = true;
    const auto linksFlag = Draw();
    EXPECT_EQ(CountNear(linksFlag->bitmap, 0, 0, 80, 22, 140, 27), 5 * 60);
}

TEST_F(ContentDraw, AFrozenLinkIsDashedRed)
{
    m_link->SetFeedbackFlag(true);
    const auto canvas = Draw();
    int red = 0, gaps = 0;
    for (int x = 70; x < 150; ++x) {
        const Gdiplus::ARGB pixel = PixelAt(canvas->bitmap, x, 24);
        if (pixel == 0)
            ++gaps;
        else if (ChannelDistance(pixel, 0x60FF4040) <= 2)
            ++red;
    }
    EXPECT_GT(red, 20);
    EXPECT_GT(gaps, 5);
}

TEST_F(ContentDraw, SelectionAndExclusionChooseComponentsAndLinks)
{
    auto linkInk = [](const std::unique_ptr<Canvas>& canvas) {
        return 5 * 60 - CountNear(canvas->bitmap, 0, 0, 80, 22, 140, 27);
    };
    auto bareInk = [](const std::unique_ptr<Canvas>& canvas) {
        return ChannelDistance(PixelAt(canvas->bitmap, 24 * 8, 12 * 8 + 12), kBody) <= 2;
    };
    const int allLinks = linkInk(Draw());
    ASSERT_GT(allLinks, 0);

    CInstPtrArray selection{m_bare};
    CSchematicDrawOptions options;
    options.selection = &selection;
    EXPECT_EQ(linkInk(Draw(options)), allLinks); // all links with a selection
    EXPECT_TRUE(bareInk(Draw(options)));
    options.linksOfSelectionOnly = true;
    EXPECT_EQ(linkInk(Draw(options)), 0);
    selection = {m_a};
    EXPECT_EQ(linkInk(Draw(options)), allLinks);
    EXPECT_FALSE(bareInk(Draw(options)));

    CInstPtrArray exclusion{m_b};
    CSchematicDrawOptions excluding;
    excluding.exclusion = &exclusion;
    excluding.linksOfSelectionOnly = true;
    EXPECT_EQ(linkInk(Draw(excluding)), 0);
    EXPECT_TRUE(bareInk(Draw(excluding)));
    exclusion = {m_bare};
    EXPECT_EQ(linkInk(Draw(excluding)), allLinks);
    EXPECT_FALSE(bareInk(Draw(excluding)));

    CSchematicDrawOptions noLinks;
    noLinks.noLinks = true;
    EXPECT_EQ(linkInk(Draw(noLinks)), 0);

    // Bordered modules and modules without a panel draw only their pins.
    CSchematicDrawOptions connectorsOnly;
    connectorsOnly.connectorsOnlyForBorderedModules = true;
    EXPECT_FALSE(bareInk(Draw(connectorsOnly)));
}

TEST_F(ContentDraw, TheViewOriginMovesTheContent)
{
    m_top->SetViewOrigin(16.0f, 8.0f);
    const auto canvas = Draw();
    EXPECT_COLOUR(canvas->bitmap, 24 * 8 - 16, 12 * 8 + 12 - 8, kBody, 2);
}

// ---------------------------------------------------------------------------
// A small schematic as the schematic view draws it, kept as a golden image:
// two modules with labelled inputs, links with bend points between them, and
// a bus from a Bus Create to a Bus Extract.

TEST_F(ModuleDraw, SmallSchematicMatchesItsGoldenImage)
{
    m_top->SetZoom(8.0f);
    auto module = [&](int x, int y, const char* caption, const char* label) {
        CInstCustom* m = NewModule(m_top, x, y);
        m->m_caption = caption;
        AddInput(m, 0, label, "");
        AddInput(m, 1, "", "mod");
        Make(m, 5, 20, 2); // Float Out
        m->ArrangeConnectors();
        return m;
    };
    CInstCustom* osc = module(6, 4, "Osc", "frequency in hertz");
    CInstCustom* filter = module(30, 10, "Filter", "cutoff");
    CInstBase* source = Make(m_top, kFloatSourceProbeId, 2, 18);
    source->m_caption = "Pitch";
    CLink* toOsc = Connect(m_top, source, 0, osc, 0);
    toOsc->Points().Add(4, 8);
    CLink* toFilter = Connect(m_top, osc, 0, filter, 0);
    toFilter->Points().Add(20, 12);
    toFilter->Points().Add(26, 14);
    Connect(m_top, osc, 0, filter, 1); // a second link: one order tick

    auto* names = MakeAs<ValueInst>(m_top, kStringSourceProbeId, 2, 30);
    names->m_string = "gain,pan";
    auto* create = MakeAs<CInstBusCreate>(m_top, kBusCreateId, 12, 26);
    auto* extract = MakeAs<CInstBusExtract>(m_top, kBusExtractId, 34, 26);
    Connect(m_top, names, 0, create, 0);
    Connect(m_top, names, 0, extract, 0);
    create->L2R_TriggerId(m_top->NextCallId(), 0);
    extract->L2R_TriggerId(m_top->NextCallId(), 0);
    CLink* bus = Connect(m_top, create, 0, extract, 1);
    bus->Points().Add(26, 36);
    CLink* frozen = Connect(m_top, source, 0, create, 1);
    frozen->SetFeedbackFlag(true);

    Canvas canvas(400, 320);
    Gdiplus::SolidBrush background{Gdiplus::Color(0xFF3C4650)};
    canvas.graphics.FillRectangle(&background, 0, 0, 400, 320);
    m_top->DrawSchematicPlain(&canvas.graphics);
    EXPECT_TRUE(MatchesGolden(canvas.bitmap, "../core/module-schematic"));
}

} // namespace
} // namespace pf_test
