// View Area, View Size and the four converters between grid squares and
// pixels, made by the factory and run under the probe root.
#include "components/gui/drawing/ViewGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/gui/GuiTestSupport.h"
#include "core/symbol/ConnectorTypes.h"

namespace gui_test {
namespace {

using namespace pf::conn;

enum : short {
    kViewArea = 420,
    kViewSize = 421,
    kGridToPixel = 422,
    kGridToPixelArea = 423,
    kPixelToGrid = 424,
    kPixelToGridArea = 425,
};

class ViewGeometryTest : public GuiTest {
protected:
    // A converter made by the factory with a source on its input 0.
    CInstBase* Converter(short typeId, ValueSource*& source)
    {
        CInstBase* converter = Make(typeId);
        EXPECT_NE(converter, nullptr);
        const bool area = typeId == kGridToPixelArea || typeId == kPixelToGridArea;
        source = NewSource(area ? pf::conn::Area : Float);
        Link(source, 0, converter);
        return converter;
    }
    float FloatOf(CInstBase* inst, int output = 0)
    {
        return inst->R2L_GetFloat(m_engine->NextCallId(), short(output));
    }
    Gdiplus::RectF* AreaOf(CInstBase* inst)
    {
        return inst->R2L_GetArea(m_engine->NextCallId(), 0);
    }
};

// Every converter at a "Default Zoom" of 8, and at settings that cannot be
// divided by (0, below 0, not a number, infinite), which count as 8.
TEST_F(ViewGeometryTest, ConvertersUseTheDefaultZoomAndEightWhenItIsUnusable)
{
    for (float zoom : {8.0f, 0.0f, -4.0f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(zoom);
        SetDefaultZoom(zoom);
        ValueSource* source = nullptr;
        CInstBase* toPixel = Converter(kGridToPixel, source);
        source->m_float = 2.5f;
        EXPECT_EQ(FloatOf(toPixel), 20.0f);
        CInstBase* toGrid = Converter(kPixelToGrid, source);
        source->m_float = 12.0f;
        EXPECT_EQ(FloatOf(toGrid), 1.5f);
        CInstBase* areaToGrid = Converter(kPixelToGridArea, source);
        source->m_area = Gdiplus::RectF(16, 8, 40, 24);
        ASSERT_NE(AreaOf(areaToGrid), nullptr);
        EXPECT_EQ(Values(*AreaOf(areaToGrid)), AreaValues({2, 1, 5, 3}));
        CInstBase* areaToPixel = Converter(kGridToPixelArea, source);
        source->m_area = Gdiplus::RectF(2, 1, 5, 3.5f);
        ASSERT_NE(AreaOf(areaToPixel), nullptr);
        EXPECT_EQ(Values(*AreaOf(areaToPixel)), AreaValues({16, 8, 40, 28}));
        ClearChain();
    }
}

// The factor is the setting, not the zoom a view is drawn at.
TEST_F(ViewGeometryTest, TheFactorIsTheSettingNotAViewsZoom)
{
    SetDefaultZoom(10.0f);
    ValueSource* source = nullptr;
    CInstBase* toPixel = Converter(kGridToPixel, source);
    source->m_float = 2.5f;
    Render(4.0f);
    EXPECT_EQ(FloatOf(toPixel), 25.0f);
}

// The pull reaches the source with the stamp it came with.
TEST_F(ViewGeometryTest, ConvertersPullTheirInputWithTheCallersStamp)
{
    for (short typeId : {kGridToPixel, kGridToPixelArea, kPixelToGrid, kPixelToGridArea}) {
        SCOPED_TRACE(typeId);
        ValueSource* source = nullptr;
        CInstBase* converter = Converter(typeId, source);
        converter->R2L_GetFloat(77, 0);
        converter->R2L_GetArea(78, 0);
        const bool area = typeId == kGridToPixelArea || typeId == kPixelToGridArea;
        EXPECT_EQ(source->m_pullStamps, (std::vector<int>{area ? 78 : 77}));
    }
}

TEST_F(ViewGeometryTest, AnAreaConverterWithoutAnInputAreaAnswersZeros)
{
    for (short typeId : {kGridToPixelArea, kPixelToGridArea}) {
        SCOPED_TRACE(typeId);
        CInstBase* unlinked = Make(typeId);
        ASSERT_NE(AreaOf(unlinked), nullptr);
        EXPECT_EQ(Values(*AreaOf(unlinked)), AreaValues({0, 0, 0, 0}));
        // A source that has no area: zeros again, not the last answer.
        ValueSource* source = nullptr;
        CInstBase* linked = Converter(typeId, source);
        source->m_area = Gdiplus::RectF(8, 8, 8, 8);
        AreaOf(linked);
        source->m_area.reset();
        ASSERT_NE(AreaOf(linked), nullptr);
        EXPECT_EQ(Values(*AreaOf(linked)), AreaValues({0, 0, 0, 0}));
    }
}

// A trigger leaves once per stamp, with that stamp.
TEST_F(ViewGeometryTest, ATriggerPassesAConverterOncePerStamp)
{
    for (short typeId : {kGridToPixel, kGridToPixelArea, kPixelToGrid, kPixelToGridArea}) {
        SCOPED_TRACE(typeId);
        ValueSource* source = nullptr;
        CInstBase* converter = Converter(typeId, source);
        TriggerProbe* probe = NewTriggerProbe();
        Link(converter, 0, probe);
        probe->m_triggers.clear(); // the new link's own trigger
        source->Fire(40);
        source->Fire(40);
        source->Fire(41);
        source->Fire(40);
        EXPECT_EQ(probe->Stamps(), (std::vector<int>{40, 41, 40}));
    }
}

// View Size and View Area under the probe root, through a node that passes
// the view on, and on a chain that reaches no head.
TEST_F(ViewGeometryTest, SizeAndAreaOfTheViewAtTheHeadOfTheChain)
{
    CInstGuiBase* base = NewGuiBase();
    CInstBase* size = Make(kViewSize);
    CInstBase* area = Make(kViewArea);
    Link(Head(), 0, base);
    Link(base, 0, size);
    Link(base, 0, area);
    EXPECT_EQ(FloatOf(size, 0), 16.0f);
    EXPECT_EQ(FloatOf(size, 1), 8.0f);
    ASSERT_NE(AreaOf(area), nullptr);
    EXPECT_EQ(Values(*AreaOf(area)), AreaValues({0, 0, 16, 8}));
    Head()->m_viewWidth = 20.0f;
    EXPECT_EQ(FloatOf(size, 0), 20.0f);

    // The same components on a chain without a head, and unlinked.
    CInstGuiBase* headless = NewGuiBase();
    CInstBase* size2 = Make(kViewSize);
    CInstBase* area2 = Make(kViewArea);
    Link(headless, 0, size2);
    Link(headless, 0, area2);
    for (CInstBase* unlinkedSize : {size2, Make(kViewSize)}) {
        EXPECT_EQ(FloatOf(unlinkedSize, 0), 0.0f);
        EXPECT_EQ(FloatOf(unlinkedSize, 1), 0.0f);
    }
    EXPECT_EQ(AreaOf(area2), nullptr);
    EXPECT_EQ(AreaOf(Make(kViewArea)), nullptr);
}

// A change of the view reaches both through the chain: View Size triggers
// output 0, then output 1, View Area output 0, each with a stamp of its own.
TEST_F(ViewGeometryTest, AChangeOfTheViewTriggersWithNewStamps)
{
    PaintProbe* node = NewPaintProbe();
    CInstBase* size = Make(kViewSize);
    CInstBase* area = Make(kViewArea);
    TriggerProbe* widthProbe = NewTriggerProbe(Float);
    TriggerProbe* heightProbe = NewTriggerProbe(Float);
    TriggerProbe* areaProbe = NewTriggerProbe(pf::conn::Area);
    Link(Head(), 0, node);
    Link(node, 0, size);
    Link(node, 0, area);
    Link(size, 0, widthProbe);
    Link(size, 1, heightProbe);
    Link(area, 0, areaProbe);
    m_triggerLog.clear();

    Head()->ViewAreaChanged();
    ASSERT_EQ(node->m_downCalls.size(), 1u);
    const int notice = node->m_downCalls[0].stamp;
    ASSERT_EQ(m_triggerLog.size(), 3u);
    EXPECT_EQ(m_triggerLog[0].probe, widthProbe);
    EXPECT_EQ(m_triggerLog[1].probe, heightProbe);
    EXPECT_EQ(m_triggerLog[2].probe, areaProbe);
    EXPECT_NE(m_triggerLog[0].stamp, notice);
    EXPECT_NE(m_triggerLog[1].stamp, m_triggerLog[0].stamp);
    EXPECT_NE(m_triggerLog[1].stamp, notice);
    EXPECT_NE(m_triggerLog[2].stamp, notice);
}

} // namespace
} // namespace gui_test
