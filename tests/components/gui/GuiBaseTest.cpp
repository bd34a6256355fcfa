// The view chain through CInstGuiBase: paints and mouse records down the
// links in their orders, capture and release, the pass-through of every
// view-chain call, and a remembered capture link that outlives its link.
#include "components/gui/GuiBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "components/gui/GuiTestSupport.h"
#include "core/graph/InConnector.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"
#include "core/module/ComponentFactory.h"
#include "core/module/Schematic.h"
#include "platform/gdiplus/PixelProbe.h"

namespace gui_test {
namespace {

using Nodes = std::vector<const CInstBase*>;

constexpr Gdiplus::ARGB kGuiBaseWhite = 0xFFFFFFFF;
constexpr Gdiplus::ARGB kGuiBaseRed = 0xFFFF0000;
constexpr Gdiplus::ARGB kGuiBaseBlue = 0xFF0000FF;

using GuiBaseTest = GuiTest;

TEST_F(GuiBaseTest, ANodeWithNothingOnItsViewInputIsNeverPainted)
{
    PaintProbe* probe = NewPaintProbe();
    probe->m_fill = Gdiplus::RectF(0, 0, 16, 8);
    const std::unique_ptr<Gdiplus::Bitmap> picture = Render(8.0f);
    EXPECT_TRUE(probe->m_paints.empty());
    EXPECT_EQ(pf_test::InkCount(*picture, kGuiBaseWhite), 0);
}

// Painted in link order, so the one linked later draws on top; a press
// reaches the one linked later first, and once it sets Handled the other
// never sees the press.
TEST_F(GuiBaseTest, TwoProbesOnOneOutputPaintInLinkOrderAndTakeThePressInReverse)
{
    for (bool laterHandles : {false, true}) {
        SCOPED_TRACE(laterHandles ? "the later one sets Handled" : "nobody sets Handled");
        m_log = ProbeLog();
        CInstGuiBase* base = NewGuiBase();
        MouseProbe* first = NewMouseProbe();
        MouseProbe* later = NewMouseProbe();
        first->m_fill = Gdiplus::RectF(0, 0, 4, 4);
        first->m_fillColour = kGuiBaseRed;
        later->m_fill = Gdiplus::RectF(2, 2, 4, 4);
        later->m_fillColour = kGuiBaseBlue;
        later->m_handlesPress = laterHandles;
        Link(Head(), 0, base);
        Link(base, 0, first);
        Link(base, 0, later);

        const std::unique_ptr<Gdiplus::Bitmap> picture = Render(8.0f);
        EXPECT_EQ(m_log.PaintOrder(), (Nodes{first, later}));
        EXPECT_COLOUR(*picture, 8, 8, kGuiBaseRed, 0);
        EXPECT_COLOUR(*picture, 20, 20, kGuiBaseBlue, 0); // both cover it
        EXPECT_COLOUR(*picture, 50, 50, kGuiBaseWhite, 0);

        const CMouseEvent press = Head()->Mouse(0, 3.0f, 3.0f);
        const Nodes expected = laterHandles ? Nodes{later} : Nodes{later, first};
        EXPECT_EQ(m_log.MouseOrder(0), expected);
        EXPECT_EQ(press.m_handled, laterHandles ? 1 : 0);
        ClearChain();
    }
}

// After a capture, drags and the release of the held press travel only the
// captured path, wherever the pointer is; a new press clears every flag on
// its way and events go by position again.
TEST_F(GuiBaseTest, ACaptureKeepsDragAndReleaseOnItsPathUntilTheNextPress)
{
    PaintProbe* base = NewPaintProbe();
    MouseProbe* captor = NewMouseProbe();
    MouseProbe* sibling = NewMouseProbe();
    captor->m_capturesPress = true;
    captor->m_releasesOnKind2 = false;
    CLink* top = Link(Head(), 0, base);
    CLink* toCaptor = Link(base, 0, captor);
    CLink* toSibling = Link(base, 0, sibling);

    const CMouseEvent press = Head()->Mouse(0, 2.0f, 2.0f);
    EXPECT_EQ(press.m_result2, 1); // taken
    EXPECT_TRUE(top->HasCapture());
    EXPECT_TRUE(toCaptor->HasCapture());
    EXPECT_FALSE(toSibling->HasCapture());
    EXPECT_EQ(Head()->CaptureLink(), top);
    EXPECT_EQ(base->CaptureLinkOfBase(), toCaptor);
    ASSERT_EQ(Head()->m_captures.size(), 1u);
    EXPECT_TRUE(Head()->m_captures[0].capture);

    Head()->Mouse(4, 300.0f, -50.0f);
    Head()->Mouse(2, 300.0f, -50.0f);
    EXPECT_EQ(captor->Kinds(), (std::vector<int>{0, 4, 2}));
    EXPECT_EQ(sibling->Kinds(), (std::vector<int>{0}));
    EXPECT_FLOAT_EQ(captor->m_mice.back().x, 300.0f);

    captor->m_capturesPress = false;
    Head()->Mouse(0, 1.0f, 1.0f);
    for (CLink* link : {top, toCaptor, toSibling})
        EXPECT_FALSE(link->HasCapture());
    EXPECT_EQ(Head()->CaptureLink(), nullptr);
    EXPECT_EQ(base->CaptureLinkOfBase(), nullptr);
    Head()->Mouse(4, 1.0f, 1.0f);
    EXPECT_EQ(captor->Kinds(), (std::vector<int>{0, 4, 2, 0}));
    EXPECT_EQ(sibling->Kinds(), (std::vector<int>{0, 0}));
}

// The release of a capture clears the flags and the remembered links on
// the way up and reaches the head.
TEST_F(GuiBaseTest, AReleaseClearsThePathUpToTheHead)
{
    PaintProbe* base = NewPaintProbe();
    MouseProbe* captor = NewMouseProbe();
    captor->m_capturesPress = true;
    CLink* top = Link(Head(), 0, base);
    CLink* below = Link(base, 0, captor);
    Head()->Mouse(0, 1.0f, 1.0f);
    Head()->Mouse(2, 1.0f, 1.0f); // the captor releases on kind 2
    EXPECT_FALSE(top->HasCapture());
    EXPECT_FALSE(below->HasCapture());
    EXPECT_EQ(Head()->CaptureLink(), nullptr);
    EXPECT_EQ(base->CaptureLinkOfBase(), nullptr);
    ASSERT_EQ(Head()->m_captures.size(), 2u);
    EXPECT_FALSE(Head()->m_captures[1].capture);
    Head()->Mouse(4, 1.0f, 1.0f);
    EXPECT_EQ(captor->Kinds(), (std::vector<int>{0, 2}));
}

// No per-stamp memory: a node reached along two paths passes the paint on
// twice, with the one stamp.
TEST_F(GuiBaseTest, ANodeReachedAlongTwoPathsPaintsTwice)
{
    CInstGuiBase* left = NewGuiBase();
    CInstGuiBase* right = NewGuiBase();
    CInstGuiBase* shared = NewGuiBase();
    PaintProbe* probe = NewPaintProbe();
    Link(Head(), 0, left);
    Link(Head(), 0, right);
    Link(left, 0, shared);
    Link(right, 0, shared);
    Link(shared, 0, probe);
    Render(8.0f);
    ASSERT_EQ(probe->m_paints.size(), 2u);
    EXPECT_EQ(probe->m_paints[0].stamp, probe->m_paints[1].stamp);
}

// A paint passes its offsets, zoom, draw owner and clip rectangle on
// unchanged; the probe's area lands where the offsets put it: grid (2, 3)
// at zoom 8 with offsets (-16, -24) on device pixel (32, 48).
TEST_F(GuiBaseTest, APaintKeepsItsFrameAndLandsWhereItsOffsetsSay)
{
    CInstGuiBase* base = NewGuiBase();
    PaintProbe* probe = NewPaintProbe();
    probe->m_fill = Gdiplus::RectF(2, 3, 1, 1);
    probe->m_fillColour = kGuiBaseRed;
    Link(Head(), 0, base);
    Link(base, 0, probe);

    Gdiplus::Bitmap picture(64, 64);
    Gdiplus::Graphics graphics(&picture);
    const Gdiplus::RectF clip(5, 6, 7, 8);
    Head()->Paint(graphics, -16.0f, -24.0f, 8.0f, base, &clip);
    ASSERT_EQ(probe->m_paints.size(), 1u);
    const PaintRecord& paint = probe->m_paints[0];
    EXPECT_EQ(paint.x, -16.0f);
    EXPECT_EQ(paint.y, -24.0f);
    EXPECT_EQ(paint.zoom, 8.0f);
    EXPECT_EQ(paint.drawOwner, base);
    ASSERT_TRUE(paint.clip.has_value());
    EXPECT_EQ(Values(*paint.clip), Values(clip));
    EXPECT_COLOUR(picture, 32, 48, kGuiBaseRed, 0);
    EXPECT_COLOUR(picture, 39, 55, kGuiBaseRed, 0);
    EXPECT_INK_BOX(picture, 32, 48, 39, 55, 0);

    Head()->Paint(graphics, 0.0f, 0.0f, 8.0f);
    ASSERT_EQ(probe->m_paints.size(), 2u);
    EXPECT_FALSE(probe->m_paints[1].clip.has_value());
    EXPECT_EQ(probe->m_paints[1].drawOwner, nullptr);
}

// Every other view-chain call goes through the base unchanged: up calls to
// the head, down calls to the probe, answers back; an output without links
// answers false and -1.
TEST_F(GuiBaseTest, EveryViewChainCallPassesThrough)
{
    CInstGuiBase* base = NewGuiBase();
    PaintProbe* probe = NewPaintProbe();
    Link(Head(), 0, base);
    CLink* below = Link(base, 0, probe);

    probe->Invalidate();
    EXPECT_EQ(Head()->m_invalidates.size(), 1u);
    probe->InvalidateRegion(Gdiplus::RectF(1, 2, 3, 4));
    ASSERT_EQ(Head()->m_regions.size(), 1u);
    ASSERT_TRUE(Head()->m_regions[0].bounds.has_value());
    EXPECT_EQ(Values(*Head()->m_regions[0].bounds), AreaValues({1, 2, 3, 4}));

    Head()->m_windowOrigin = Gdiplus::PointF(100, 50);
    float x = 1, y = 2, width = 3, height = 4;
    EXPECT_TRUE(probe->WndArea(x, y, width, height));
    EXPECT_EQ(AreaValues({x, y, width, height}), AreaValues({108, 66, 24, 32}));
    ASSERT_EQ(Head()->m_wndAreas.size(), 1u);
    EXPECT_EQ(Values(Head()->m_wndAreas[0].area), AreaValues({1, 2, 3, 4}));
    Gdiplus::RectF* view = probe->ViewArea();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Values(*view), AreaValues({0, 0, 16, 8}));

    probe->Capture();
    EXPECT_EQ(probe->m_downCalls.size(), 0u);
    EXPECT_EQ(Head()->m_captures.size(), 1u);
    probe->Release();
    ASSERT_EQ(Head()->m_captures.size(), 2u);
    EXPECT_FALSE(Head()->m_captures[1].capture);
    EXPECT_FALSE(below->HasCapture());

    EXPECT_FALSE(Head()->HitTest(1, 1));
    probe->m_claimsHits = true;
    EXPECT_TRUE(Head()->HitTest(1, 1));
    EXPECT_EQ(Head()->Cursor(1, 1), -1);
    probe->m_cursor = 5;
    EXPECT_EQ(Head()->Cursor(1, 1), 5);
    probe->m_joins = true;
    EXPECT_EQ(Head()->GuiInsts(), (CInstPtrArray{probe}));
    EXPECT_EQ(Head()->WirelessOuts(), (CInstPtrArray{probe}));
    Head()->ViewAreaChanged();
    const std::vector<std::string> slots = {"L2R_HitTest", "L2R_HitTest", "L2R_GetMouseCursor",
                                            "L2R_GetMouseCursor", "L2R_GetGuiInsts",
                                            "L2R_GetWirelessOuts", "L2R_ViewAreaChanged"};
    ASSERT_EQ(probe->m_downCalls.size(), slots.size());
    for (size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(probe->m_downCalls[i].slot, slots[i]);

    // The base alone at the end of the chain.
    DeleteLink(below);
    EXPECT_FALSE(Head()->HitTest(1, 1));
    EXPECT_EQ(Head()->Cursor(1, 1), -1);
    EXPECT_TRUE(Head()->GuiInsts().empty());
}

// A module passes the chain across its boundary: a paint and a press reach
// a node inside; its capture and its view-area question reach the head; a
// drag follows the capture back in.
TEST_F(GuiBaseTest, TheChainCrossesAModuleBoundary)
{
    auto* module = Make<CInstCustom>(1);
    ASSERT_NE(module, nullptr);
    CInstBase* viewIn = CreateInst(m_engine.get(), module, 60, 0, 0); // the View module input
    ASSERT_NE(viewIn, nullptr);
    module->GetContent()->AddInst(viewIn);
    auto* inner = new MouseProbe(m_engine.get(), module, OwnSymbol({pf::conn::View}, {pf::conn::View}), &m_log);
    module->GetContent()->AddInst(inner);
    ASSERT_NE(module->CreateLink(viewIn, inner, 0, 0), nullptr);
    CLink* top = Link(Head(), 0, module, 0);

    Render(8.0f);
    EXPECT_EQ(inner->m_paints.size(), 1u);
    inner->m_capturesPress = true;
    inner->m_releasesOnKind2 = false;
    Head()->Mouse(0, 1.0f, 1.0f);
    EXPECT_EQ(Head()->CaptureLink(), top);
    Head()->Mouse(4, 90.0f, 90.0f);
    EXPECT_EQ(inner->Kinds(), (std::vector<int>{0, 4}));
    Gdiplus::RectF* view = inner->ViewArea();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Values(*view), AreaValues({0, 0, 16, 8}));
}

TEST_F(GuiBaseTest, UpQuestionsThroughAnUnlinkedViewInputGetNoAnswer)
{
    CInstGuiBase* base = NewGuiBase();
    float x = 1, y = 2, width = 3, height = 4;
    const int stamp = m_engine->NextCallId();
    EXPECT_FALSE(base->R2L_GetWndArea(stamp, x, y, width, height, 0));
    EXPECT_EQ(AreaValues({x, y, width, height}), AreaValues({1, 2, 3, 4}));
    EXPECT_EQ(base->R2L_GetViewArea(stamp, 0), nullptr);

    // Through a linked base to a head that does not convert: false, the
    // values as they came.
    PaintProbe* probe = NewPaintProbe();
    Link(Head(), 0, base);
    Link(base, 0, probe);
    Head()->m_answersWndArea = false;
    EXPECT_FALSE(probe->WndArea(x, y, width, height));
    EXPECT_EQ(AreaValues({x, y, width, height}), AreaValues({1, 2, 3, 4}));
}

// A node that, as a GUI Object does, sends drags and releases only down the
// link its capture came through.
class CaptureRouter : public CInstGuiBase {
public:
    using CInstGuiBase::CInstGuiBase;

    void L2R_MouseEvent(int stamp, CMouseEvent* event, short index) override
    {
        if (event && (event->kind == 2 || event->kind == 4)) {
            if (CLink* link = GetCaptureLink())
                link->MouseEvent(stamp, event);
            return;
        }
        CInstGuiBase::L2R_MouseEvent(stamp, event, index);
    }
    CLink* Remembered() { return GetCaptureLink(); }
};

// The link a capture came through is deleted while the capture holds, by
// itself or with the capturing component; the drag and release after it
// follow nothing (under AddressSanitizer a read through the deleted link
// fails the run).
TEST_F(GuiBaseTest, ADeletedCaptureLinkIsNeverFollowed)
{
    for (bool withComponent : {false, true}) {
        SCOPED_TRACE(withComponent ? "the captor deleted" : "the link deleted");
        auto* router = Add<CaptureRouter>(OwnSymbol({pf::conn::View}, {pf::conn::View}), BYTE(0), BYTE(0));
        MouseProbe* captor = NewMouseProbe();
        MouseProbe* other = NewMouseProbe();
        captor->m_capturesPress = true;
        Link(Head(), 0, router);
        CLink* captured = Link(router, 0, captor);
        Link(router, 0, other);
        Head()->Mouse(0, 1.0f, 1.0f);
        ASSERT_EQ(router->Remembered(), captured);

        if (withComponent) {
            Root()->GetContent()->DetachInst(captor);
            delete captor;
        } else {
            DeleteLink(captured);
        }
        Head()->Mouse(4, 1.0f, 1.0f);
        Head()->Mouse(2, 1.0f, 1.0f);
        EXPECT_EQ(router->Remembered(), nullptr);
        EXPECT_EQ(other->Kinds(), (std::vector<int>{0}));
        if (!withComponent) {
            EXPECT_EQ(captor->Kinds(), (std::vector<int>{0}));
        }
        ClearChain();
    }
}

// The head's own remembered link, deleted under a capture, is forgotten
// too.
TEST_F(GuiBaseTest, TheHeadForgetsADeletedCaptureLink)
{
    MouseProbe* captor = NewMouseProbe();
    captor->m_capturesPress = true;
    CLink* top = Link(Head(), 0, captor);
    Head()->Mouse(0, 1.0f, 1.0f);
    ASSERT_EQ(Head()->CaptureLink(), top);
    DeleteLink(top);
    EXPECT_EQ(Head()->CaptureLink(), nullptr);
    Head()->Mouse(2, 1.0f, 1.0f);
    EXPECT_EQ(captor->Kinds(), (std::vector<int>{0}));
}

} // namespace
} // namespace gui_test
