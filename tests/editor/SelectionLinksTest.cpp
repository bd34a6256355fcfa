// The link sets of a selection (inner and boundary links in the order Make
// Module relies on), the link record and link questions, and duplicating a
// selection with its inner links.
#include "editor/references/SelectionLinks.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/graph/Link.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "core/symbol/ConnectorTypes.h"
#include "editor/references/LinkRef.h"
#include "editor/SelectionTestSupport.h"

namespace {

using editor_test::SelectionWorld;
using editor_test::XY;
using editor_test::XYs;
using Links = std::vector<CLink*>;

class SelectionLinks : public SelectionWorld {
protected:
    // A component of the suite with Float inputs and outputs.
    CInstBase* Part(int inputs, int outputs)
    {
        std::vector<editor_test::Pin> ins;
        std::vector<editor_test::Pin> outs;
        for (int i = 0; i < inputs; ++i)
            ins.push_back({pf::conn::Float, 0, float(2 * i + 1)});
        for (int i = 0; i < outputs; ++i)
            outs.push_back({pf::conn::Float, 6, float(2 * i + 1)});
        return Recording(Symbol(ins, outs), 0, 0);
    }
};

TEST_F(SelectionLinks, LinkEndsAndLinkQuestions)
{
    CInstBase* a = Part(1, 2);
    CInstBase* b = Part(2, 0);
    CLink* first = Link(a, 1, b, 1);
    CLink* second = Link(a, 1, b, 0);
    const CLinkEnds ends(second);
    EXPECT_EQ(ends, CLinkEnds(CInstRef(a), 2, CInstRef(b), 0));
    EXPECT_EQ(ends.GetStartCentre(kZoom).X, CInstRef(a).GetConnectorCentre(2, kZoom).X);
    CInstRef flagged(b);
    flagged.m_bFlag = 1;
    EXPECT_TRUE(ends.Equals(CLinkEnds(CInstRef(a), 2, flagged, 0))) << "flags not compared";
    const CLinkEnds empty(nullptr);
    EXPECT_TRUE(empty.m_start.IsEmpty());
    EXPECT_EQ(empty.m_startNumber, -1);
    EXPECT_EQ(empty.m_endInput, -1);

    EXPECT_EQ(GetLinkOutOrder(first), 0);
    EXPECT_EQ(GetLinkOutOrder(second), 1);
    EXPECT_EQ(GetLinkInOrder(second), 0);
    EXPECT_EQ(GetLinkOutOrder(nullptr), -1);
    EXPECT_EQ(GetLinkInOrder(nullptr), -1);
    EXPECT_FALSE(IsLinkFrozen(first));
    first->SetFeedbackFlag(true);
    EXPECT_TRUE(IsLinkFrozen(first));
    EXPECT_FALSE(IsLinkFrozen(nullptr));

    OffsetLinkPoints(first, 2.9f, -1.9f); // no points: nothing
    EXPECT_FALSE(CLinkRef(first).HasPointList());
    first->Points().Add(10, 10);
    OffsetLinkPoints(first, 2.9f, -1.9f);
    EXPECT_EQ(XYs(CLinkRef(first).GetBendPoints(1.0f)), (std::vector<XY>{{12, 9}}));

    EXPECT_EQ(CInstRef(a).CollectLinks(true, true), (Links{first, second}));
    EXPECT_EQ(CInstRef(b).CollectLinks(true, false), (Links{second, first})) << "input 0, then input 1";
    EXPECT_TRUE(CInstRef(b).CollectLinks(false, true).empty());
}

TEST_F(SelectionLinks, InnerAndBoundaryLinks)
{
    // A self-link of a lone selected component is inner.
    CInstBase* self = Part(1, 1);
    CLink* loop = Link(self, 0, self, 0);
    EXPECT_EQ(CInstRef::CollectInnerLinks(Refs({self})), (Links{loop}));
    EXPECT_TRUE(CInstRef::CollectBoundaryLinks(Refs({self})).empty());

    // A -> B and A -> C with {A, B} selected.
    CInstBase* a = Part(0, 1);
    CInstBase* b = Part(1, 0);
    CInstBase* c = Part(1, 0);
    CLink* ab = Link(a, 0, b, 0);
    CLink* ac = Link(a, 0, c, 0);
    EXPECT_EQ(CInstRef::CollectInnerLinks(Refs({a, b})), (Links{ab}));
    EXPECT_EQ(CInstRef::CollectBoundaryLinks(Refs({a, b})), (Links{ac}));
    bool start = false;
    bool end = false;
    EXPECT_FALSE(CInstRef::LinkInSelection(ac, Refs({a, b}), start, end));
    EXPECT_TRUE(start);
    EXPECT_FALSE(end);
    EXPECT_EQ(CInstRef::IndexOfComponent(b, Refs({a, b, b})), 1);
    EXPECT_EQ(CInstRef::IndexOfComponent(c, Refs({a, b})), -1);

    EXPECT_TRUE(CInstRef::CollectInnerLinks({}).empty());
    EXPECT_TRUE(CInstRef::CollectBoundaryLinks({}).empty());
}

// Outgoing links met in the order E, D (D's input 1 before its input 0)
// come grouped by the component they lead to, in its input order, after the
// incoming links.
TEST_F(SelectionLinks, BoundaryLinksComeIncomingThenByOutsideComponent)
{
    CInstBase* source = Part(0, 1);
    CInstBase* s = Part(1, 2);
    CInstBase* d = Part(2, 0);
    CInstBase* e = Part(1, 0);
    CLink* toE = Link(s, 0, e, 0);
    CLink* toD1 = Link(s, 0, d, 1);
    CLink* toD0 = Link(s, 1, d, 0);
    CLink* incoming = Link(source, 0, s, 0);
    EXPECT_EQ(CInstRef::CollectBoundaryLinks(Refs({s})), (Links{incoming, toE, toD0, toD1}));
}

TEST_F(SelectionLinks, DuplicationKeepsInnerLinksOrdersAndBendPoints)
{
    CInstBase* a = Part(0, 1);
    CInstBase* b = Part(1, 0);
    CLink* outside = Link(a, 0, Part(1, 0), 0);
    CLink* inner = Link(a, 0, b, 0);
    inner->Points().Add(7, 9);
    ASSERT_EQ(GetLinkOutOrder(inner), 1);
    (void)outside;
    CInstCustom* module = Module(50, 50);
    // Components of the suite cannot be made by the factory: a Float
    // stands for each.
    CInstBase* x = FloatAt(10, 10);
    CInstBase* y = FloatAt(30, 10);
    CLink* xy = Link(x, 0, y, 0);
    xy->Points().Add(20, 30);
    Link(x, 0, FloatAt(50, 10), 0);
    CLink* xy2 = Link(x, 0, y, 0);

    const std::vector<CInstRef> copies = CInstRef::DuplicateSelection(Refs({x, y}), CInstRef(module));
    ASSERT_EQ(copies.size(), 2u);
    ASSERT_FALSE(copies[0].IsEmpty());
    const Links copied = module->GetContent()->GetLinks();
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(CLinkEnds(copied[0]), CLinkEnds(copies[0], 1, copies[1], 0));
    EXPECT_EQ(XYs(CLinkRef(copied[0]).GetBendPoints(1.0f)), (std::vector<XY>{{20, 30}}));
    EXPECT_FALSE(CLinkRef(copied[1]).HasPointList());
    // xy2 was third on x's output and second on y's input: the copy keeps
    // its places among what was copied.
    EXPECT_EQ(GetLinkInOrder(copied[1]), GetLinkInOrder(xy2));
    EXPECT_EQ(CInstRef(copies[0]).CollectLinks(false, true), (Links{copied[0], copied[1]}));

    EXPECT_TRUE(CInstRef::DuplicateSelection({}, CInstRef(module)).empty());
    EXPECT_EQ(module->GetContentSize(), 2);
}

// The second of three cannot be copied: its place stays empty and only the
// link between the first and the third is made again.
TEST_F(SelectionLinks, FailedCopyKeepsItsPlace)
{
    CInstBase* first = FloatAt(10, 10);
    CInstBase* gap = Part(1, 1); // the factory cannot make it
    CInstBase* third = FloatAt(40, 10);
    Link(first, 0, gap, 0);
    Link(gap, 0, third, 0);
    CLink* across = Link(first, 0, third, 0);
    across->Points().Add(25, 20);
    CInstCustom* module = Module(50, 50);

    const std::vector<CInstRef> copies = CInstRef::DuplicateSelection(Refs({first, gap, third}), CInstRef(module));
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_FALSE(copies[0].IsEmpty());
    EXPECT_TRUE(copies[1].IsEmpty());
    EXPECT_FALSE(copies[2].IsEmpty());
    const Links copied = module->GetContent()->GetLinks();
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(CLinkEnds(copied[0]), CLinkEnds(copies[0], 1, copies[2], 0));
    EXPECT_EQ(XYs(CLinkRef(copied[0]).GetBendPoints(1.0f)), (std::vector<XY>{{25, 20}}));

    // Copies fewer than the selection: the links beyond them are skipped.
    CInstRef::CopyInnerLinks(Refs({first, gap, third}), {copies[0]});
    EXPECT_EQ(module->GetContent()->GetLinkCount(), 1);
}

} // namespace
