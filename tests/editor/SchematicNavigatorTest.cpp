// The navigator strip off-screen beside a real schematic window: its
// layout from the client size, the history of entries as the editing
// object enters and leaves modules, the animated scroll on the driver's
// manual clock, the texts of an empty schematic, clicks on thumbnails, and
// the strip's picture (golden images and pixel probes).
#include "editor/tools/SchematicNavigator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "editor/window/EditorDraw.h"
#include "editor/EditorViewTestSupport.h"
#include "settings/AppSettings.h"
#include "platform/window/Ui.h"
#include "support/Golden.h"

namespace editor_test {
namespace {

constexpr int kNavigatorF2 = VK_F1 + 1;

// A strip that records the frames animated scrolls show: their offsets and
// the manual clock's time when each was painted.
class RecordingNavigator : public CSchematicNavigator {
public:
    struct Frame {
        int offset;
        int64_t ms;
    };

    explicit RecordingNavigator(pf::ui::test::Driver& driver) : m_driver(driver) { }
    void OnPaint(CPaintDC& dc) override
    {
        if (const std::optional<int> offset = GetAnimationOffset())
            frames.push_back({*offset, m_driver.Clock().Counter() * 1000 / m_driver.Clock().Frequency()});
        CSchematicNavigator::OnPaint(dc);
    }

    std::vector<Frame> frames;

private:
    pf::ui::test::Driver& m_driver;
};

class SchematicNavigatorTest : public EditorViewWorld {
protected:
    void TearDown() override
    {
        m_strip.reset();
        EditorViewWorld::TearDown();
    }
    RecordingNavigator& MakeStrip(int width, int height)
    {
        m_strip = std::make_unique<RecordingNavigator>(m_driver);
        EXPECT_TRUE(m_strip->Create(
            nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, width, height), &m_frame, 2));
        return *m_strip;
    }
    std::vector<CInstBase*> Items() const
    {
        return std::vector<CInstBase*>(m_strip->GetItems().begin(), m_strip->GetItems().end());
    }
    Gdiplus::ARGB StripPixel(int x, int y) const
    {
        Gdiplus::Color colour;
        m_strip->GetStripImage()->GetPixel(x, y, &colour);
        return colour.GetValue();
    }
    // How many columns of the band of rows hold a dark pixel.
    int InkColumns(int top, int bottom) const
    {
        int columns = 0;
        for (int x = 0; x < m_strip->GetItemWidth(); ++x) {
            bool ink = false;
            for (int y = top; y < bottom; ++y)
                ink = ink || Gdiplus::Color(StripPixel(x, y)).GetR() < 0xB0;
            columns += ink ? 1 : 0;
        }
        return columns;
    }

    std::unique_ptr<RecordingNavigator> m_strip;
};

TEST_F(SchematicNavigatorTest, TheLayoutFollowsTheClientSize)
{
    struct Case {
        int width, height;
        int itemWidth, visible;
    };
    const Case cases[] = {{400, 0, 0, 0}, {400, 92, 110, 4}, {400, 91, 109, 4}, {150, 92, 110, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        RecordingNavigator& strip = MakeStrip(c.width, c.height);
        Modifier().AttachNavigator(&strip);
        EXPECT_EQ(strip.GetItemWidth(), c.itemWidth);
        EXPECT_EQ(strip.GetItemHeight(), c.height);
        EXPECT_EQ(strip.GetVisibleCount(), c.visible);
        EXPECT_EQ(strip.GetStripImage() == nullptr, c.height == 0) << "nothing is drawn without height";
        m_driver.Pump();
    }
}

// A path holding only an empty root: the long text in a strip 92 pixels
// high (item width 110), the short one at 91 (item width 109).
TEST_F(SchematicNavigatorTest, AnEmptySchematicSaysSo)
{
    DeleteModule(m_a);
    m_a = m_b = nullptr;
    struct Case {
        int height;
        const char* text;
    };
    const Case cases[] = {{92, "<empty schematic>"}, {91, "<empty>"}, {11, nullptr}};
    std::vector<int> inks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        MakeStrip(200, c.height);
        Modifier().AttachNavigator(m_strip.get());
        ASSERT_EQ(Items(), std::vector<CInstBase*>{Root()});
        const char* text = m_strip->GetEmptyText();
        EXPECT_EQ(text ? std::string(text) : "none", c.text ? c.text : "none");
        if (c.text)
            inks.push_back(InkColumns(c.height / 2 - 6, c.height / 2 + 6));
    }
    EXPECT_GT(inks[0], inks[1] + 20) << "the long text is drawn in the strip";
    EXPECT_GT(inks[1], 20);

    MakeStrip(200, 92);
    Modifier().AttachNavigator(m_strip.get());
    Module(3, 3);
    EXPECT_EQ(m_strip->GetEmptyText(), nullptr) << "the root holds something now";
}

// Entering the module that is the next entry keeps the later entries;
// entering another module replaces them.
TEST_F(SchematicNavigatorTest, EnteringTheNextEntryKeepsTheForwardHistory)
{
    CInstCustom* c = ModuleIn(m_a, 20, 5);
    MakeStrip(400, 92);
    Modifier().AttachNavigator(m_strip.get());
    EnterB();
    ASSERT_TRUE(Modifier().ShowParentModule());
    ASSERT_TRUE(Modifier().ShowParentModule());
    EXPECT_EQ(m_strip->GetCurrent(), 0);
    ASSERT_TRUE(Modifier().ShowInside(CInstRef(m_a)));
    EXPECT_EQ(Items(), (std::vector<CInstBase*>{Root(), m_a, m_b}));
    EXPECT_EQ(m_strip->GetCurrent(), 1);
    EXPECT_EQ(Selection(), std::vector<CInstBase*>{m_b}) << "the module visited before";

    ASSERT_TRUE(Modifier().ShowInside(CInstRef(c)));
    EXPECT_EQ(Items(), (std::vector<CInstBase*>{Root(), m_a, c}));
    EXPECT_EQ(m_strip->GetCurrent(), 2);

    m_strip->TruncateFrom(1);
    EXPECT_EQ(Items(), std::vector<CInstBase*>{Root()});
    EXPECT_EQ(m_strip->GetCurrent(), 0);
    m_strip->TruncateFrom(0);
    EXPECT_EQ(Items().size(), 1u) << "the root stays";

    m_strip->AttachModifier(nullptr);
    EXPECT_TRUE(Items().empty());
    EXPECT_EQ(Modifier().GetNavigator(), nullptr);
    m_strip->PushModule(m_a, true);
    EXPECT_EQ(m_strip->GetCurrent(), 0) << "the first entry of an empty path is current";
}

// One entry away the strip scrolls in frames of item width x height / 6000
// pixels, each painted through the window and held on the layer's clock;
// further away it jumps.
TEST_F(SchematicNavigatorTest, AnAdjacentEntryScrollsInFramesAFartherOneJumps)
{
    // Item 180 x 150: 4 pixels a frame, 45 frames an entry; two slots.
    RecordingNavigator& strip = MakeStrip(250, 150);
    CInstCustom* c = ModuleIn(m_b, 4, 4);
    strip.SetPath({Root(), m_a, m_b, c}, 0);
    ASSERT_EQ(strip.GetVisibleCount(), 2);

    EXPECT_TRUE(strip.SetCurrent(2, true));
    EXPECT_TRUE(strip.frames.empty());
    EXPECT_EQ(strip.GetFirst(), 2);

    struct Case {
        int index;
        int firstOffset, lastOffset;
        int first;
    };
    const Case cases[] = {{1, -176, 0, 1}, {2, -4, -180, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        strip.frames.clear();
        const int64_t start = ClockMs();
        EXPECT_TRUE(strip.SetCurrent(k.index, true));
        ASSERT_EQ(strip.frames.size(), 45u);
        EXPECT_EQ(strip.frames.front().offset, k.firstOffset);
        EXPECT_EQ(strip.frames.back().offset, k.lastOffset) << "the last frame has travelled one whole item";
        for (size_t i = 1; i < strip.frames.size(); ++i) {
            EXPECT_EQ(std::abs(strip.frames[i].offset - strip.frames[i - 1].offset), 4);
            EXPECT_EQ(strip.frames[i].ms - strip.frames[i - 1].ms, CSchematicNavigator::kFrameMs);
        }
        EXPECT_EQ(ClockMs() - start, 45 * CSchematicNavigator::kFrameMs);
        EXPECT_EQ(strip.GetFirst(), k.first);
        EXPECT_EQ(strip.GetAnimationOffset(), std::nullopt);
    }
    EXPECT_FALSE(strip.SetCurrent(2, true)) << "the current entry";
    EXPECT_FALSE(strip.SetCurrent(7, true));
}

TEST_F(SchematicNavigatorTest, AClickOnAThumbnailShowsItsModuleAndAButtonScrolls)
{
    MakeStrip(150, 92);
    Modifier().AttachNavigator(m_strip.get());
    EnterB();
    ASSERT_EQ(m_strip->GetFirst(), 2);
    CPoint point(30, 30);
    m_strip->ClientToScreen(&point);
    m_driver.Click(point);
    EXPECT_EQ(Shown(), m_b) << "the first visible slot holds B";

    // The left scroll button, then a thumbnail.
    CPoint button(4, 92 - 6);
    m_strip->ClientToScreen(&button);
    m_driver.Click(button);
    EXPECT_EQ(m_strip->GetFirst(), 1);
    m_driver.Advance(GetDoubleClickTime() + 1);
    m_driver.Click(point);
    EXPECT_EQ(Shown(), m_a);
    EXPECT_EQ(m_strip->GetCurrent(), 1);
    EXPECT_EQ(Selection(), std::vector<CInstBase*>{m_b});
}

// A three-level path at height 92 with the second entry current: without a
// modifier, and attached to the modifier showing A (F2 bound to A): the
// view overlay and the key's label.
TEST_F(SchematicNavigatorTest, TheStripShowsThePathAsThumbnails)
{
    RecordingNavigator& strip = MakeStrip(400, 92);
    ASSERT_NE(Make(11, 20, 10), nullptr);
    ASSERT_NE(MakeIn(m_a, 11, 20, 20), nullptr);
    ModuleIn(m_a, 30, 4);
    ASSERT_NE(MakeIn(m_b, 11, 6, 6), nullptr);
    strip.SetPath({Root(), m_a, m_b}, 1);
    ASSERT_NE(strip.GetStripImage(), nullptr);
    EXPECT_TRUE(pf_test::MatchesGoldenImage(*strip.GetStripImage(), "editor/navigator-strip"));
    EXPECT_EQ(StripPixel(370, 10), CSchematicNavigator::kBackground) << "beyond the last thumbnail";
    EXPECT_EQ(StripPixel(370, 88), CSchematicNavigator::kBackground);

    // The current entry's tab: a gradient grey right of its caption.
    Gdiplus::Bitmap surface(1, 1);
    Gdiplus::Graphics graphics(&surface);
    const float size = 0.07f * 92.0f;
    const Gdiplus::RectF caption = MeasureText(graphics, "A", "Arial", size, 0, 1000.0f);
    const float tabWidth = 0.02f * 110.0f + caption.Width + 1.0f;
    const Gdiplus::Color tab(StripPixel(110 + 2 + int(tabWidth) + 1, 92 - 4));
    EXPECT_EQ(tab.GetR(), tab.GetG());
    EXPECT_EQ(tab.GetG(), tab.GetB());
    EXPECT_GE(tab.GetR(), 0xD8);
    EXPECT_LE(tab.GetR(), 0xE8);

    Modifier().AttachNavigator(&strip);
    EnterB();
    ASSERT_TRUE(Modifier().ShowParentModule());
    ASSERT_EQ(Items(), (std::vector<CInstBase*>{Root(), m_a, m_b}));
    ASSERT_EQ(strip.GetCurrent(), 1);
    Modifier().SetModuleHotKey(kNavigatorF2);
    Modifier().SetZoom(20.0f);
    Modifier().SetViewOrigin(100.0f, 60.0f);
    Modifier().RefreshNavigator(true);
    EXPECT_TRUE(pf_test::MatchesGoldenImage(*strip.GetStripImage(), "editor/navigator-strip-overlay"));
}

// The engine's repaints reach the strip as the "Navigator Updates" setting
// asks: 0 renders every entry again, 1 only the current one, 2 none; a
// resized schematic window renders the current entry again.
TEST_F(SchematicNavigatorTest, RepaintsRefreshTheStripAsTheSettingAsks)
{
    MakeStrip(400, 92);
    Modifier().AttachNavigator(m_strip.get());
    EnterB();
    ASSERT_TRUE(Modifier().ShowParentModule());
    ASSERT_EQ(m_strip->GetCurrent(), 1);
    const int width = m_strip->GetItemWidth();
    const auto slot = [&](int index) {
        std::vector<Gdiplus::ARGB> pixels;
        for (int y = 0; y < m_strip->GetItemHeight(); ++y)
            for (int x = index * width; x < (index + 1) * width; ++x)
                pixels.push_back(StripPixel(x, y));
        return pixels;
    };
    const int saved = GetAppSettings().m_navigatorUpdates;
    struct Case {
        int setting;  // -1: the schematic window is resized instead
        bool rootDrawn, currentDrawn;
    };
    const Case cases[] = {{2, false, false}, {1, false, true}, {0, true, true}, {-1, false, true}};
    int gridX = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        Modifier().RefreshNavigator(true);
        const std::vector<Gdiplus::ARGB> rootBefore = slot(0), currentBefore = slot(1);
        Module(gridX, 10);
        CInstCustom* added = ModuleIn(m_a, gridX, 12);
        gridX += 6;
        if (c.setting >= 0) {
            GetAppSettings().m_navigatorUpdates = c.setting;
            m_engine->RepaintInst(added, true);
        } else {
            m_window->MoveWindow(0, 100, kWindowWidth + gridX, kWindowHeight);
        }
        EXPECT_EQ(slot(0) != rootBefore, c.rootDrawn);
        EXPECT_EQ(slot(1) != currentBefore, c.currentDrawn);
    }
    GetAppSettings().m_navigatorUpdates = saved;
}

TEST_F(SchematicNavigatorTest, AStripGoingAwayLeavesTheModifierAndTheModifierTheStrip)
{
    MakeStrip(400, 92);
    Modifier().AttachNavigator(m_strip.get());
    EnterB();
    m_strip.reset();
    EXPECT_EQ(Modifier().GetNavigator(), nullptr);
    EXPECT_FALSE(Modifier().ShowNextPathItem());
    EXPECT_TRUE(Modifier().ShowParentModule());

    MakeStrip(400, 92);
    Modifier().AttachNavigator(m_strip.get());
    RecordingNavigator second(m_driver);
    Modifier().AttachNavigator(&second);
    EXPECT_EQ(m_strip->GetModifier(), nullptr) << "the strip attached before is let go";
    EXPECT_TRUE(Items().empty());
    m_window.reset();
    EXPECT_EQ(second.GetModifier(), nullptr);
    EXPECT_TRUE(second.GetItems().empty());
}

} // namespace
} // namespace editor_test
