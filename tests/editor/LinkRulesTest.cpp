// The link rule and the link planners: which connector types may be
// linked, the poly-section test, the test under the pointer, auto-link to
// both sides and Link Selected.
#include "editor/references/LinkRules.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/symbol/ConnectorTypes.h"
#include "editor/SelectionTestSupport.h"

namespace {

using namespace pf::conn;
using editor_test::RecordingInst;
using editor_test::SelectionWorld;

// A component whose outputs adapt to their partners (as a Stream output
// does).
class AdaptingInst : public RecordingInst {
public:
    using RecordingInst::RecordingInst;
    // Answers for whichever output is asked about, which stands for the adapts flag of the rule
    // table.
    bool IsOutAdapts(short) override { return true; }
};

class LinkRules : public SelectionWorld {
protected:
    // A component with one output of the type, and one with one input.
    CInstRef Source(int type) { return CInstRef(Recording(Symbol({}, {{type, 6, 1}}), 0, 0)); }
    CInstRef Sink(int type) { return CInstRef(Recording(Symbol({{type, 0, 1}}, {}), 20, 0)); }
    // The Float at (x, y) of a row of Floats.
    CLinkEnds Ends(CInstBase* start, CInstBase* end) const { return CLinkEnds(CInstRef(start), 1, CInstRef(end), 0); }
};

TEST_F(LinkRules, TypeRuleStepByStep)
{
    // The step is the number of the rule that decided. The accepted rows cover steps 1 to 12, and
    // the refused ones report 13, where no earlier rule took the pair. The order of the types
    // counts: Float to Stream passes at step 4, Stream to Float is refused.
    const struct {
        int a, b;
        bool adapts;
        int step;
        bool accepted;
    } rows[] = {
        {Colour, Colour, false, 1, true},
        {Template, Colour, false, 2, true},
        {Colour, Template, false, 2, true},
        {String, Float, false, 3, true},
        {Trigger, Float, false, 3, true},
        {Float, Stream, false, 4, true},
        {Midi, Stream, true, 5, true},
        {Midi, Stream, false, 13, false},
        {Stream, Mono, false, 6, true},
        {Poly, Stream, false, 6, true},
        {StreamBoolean, PolyBoolean, false, 7, true},
        {MonoBoolean, StreamBoolean, false, 7, true},
        {Graph, String, false, 8, true},
        {String, Colour, false, 9, true},
        {Trigger, Mem, false, 13, false},
        {Trigger, Colour, false, 10, true},
        {Colour, Trigger, false, 11, true},
        {Mem, Trigger, false, 13, false},
        {Mem, MemStereo, false, 12, true},
        {MemArray, Mem, false, 13, false},
        {Code, String, false, 12, true},
        {Graph, FloatArray, false, 12, true},
        {FloatArray, Graph, false, 12, true},
        {Stream, Float, false, 13, false},
        {Colour, String, false, 13, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.a << " -> " << row.b << (row.adapts ? " adapting" : ""));
        // Each row is judged twice, by the bare rule and through CanLink on real components, and
        // the two must agree.
        const pf::LinkTypeVerdict verdict = pf::JudgeLinkTypes(row.a, row.b, row.adapts);
        EXPECT_EQ(verdict.step, row.step);
        EXPECT_EQ(verdict.accepted, row.accepted);

        // CanLink takes no adapts flag, so the row's flag has to come from the component. Midi to
        // Stream passes at step 5 with the adapting one and is refused at 13 with a plain Source.
        const CInstRef start = row.adapts
            ? CInstRef(Add<AdaptingInst>(Symbol({}, {{row.a, 6, 1}}), BYTE(0), BYTE(0), &m_log, "adapting"))
            : Source(row.a);
        const CInstRef end = Sink(row.b);
        EXPECT_EQ(m_modifier.CanLink(start, 0, end, 0), row.accepted);
        // Held keys let a refused pair through. They are released at once, or the plain CanLink of
        // the next row would pass whatever its types.
        HoldShiftAndCtrl(true);
        EXPECT_TRUE(m_modifier.CanLink(start, 0, end, 0)) << "Shift+Ctrl";
        HoldShiftAndCtrl(false);
    }
    // Connectors that are not there.
    HoldShiftAndCtrl(true);
    // Source has just output 0 and Sink just input 0, so number 1 names nothing; the held keys
    // override the type rule but not a missing connector.
    EXPECT_FALSE(m_modifier.CanLink(Source(Float), 1, Sink(Float), 0));
    EXPECT_FALSE(m_modifier.CanLink(Source(Float), 0, Sink(Float), 1));
    HoldShiftAndCtrl(false);
}

// A Float to Poly feeding a Poly to Mono, and a Stream Add feeding a Signal
// Analyser: a link from the Poly output to the Add would make one poly
// section of both.
TEST_F(LinkRules, PolySectionConflictRefusesUnlessShiftAndCtrl)
{
    CInstBase* floatToPoly = Make(19);
    CInstBase* polyToMono = Make(8);
    CInstBase* add = Make(15);
    ASSERT_NE(Link(floatToPoly, 0, polyToMono, 0), nullptr);
    const CInstRef start(floatToPoly);
    // Connectors are numbered with the inputs first, so the first output has the number of inputs
    // as its number.
    const int polyOut = start.GetInputCount();
    // Poly to Stream is a pair the type rule accepts, so a refusal further down can come from the
    // section test alone.
    ASSERT_EQ(start.GetConnectorType(polyOut), Poly);
    ASSERT_EQ(CInstRef(add).GetInputType(0), Stream);
    EXPECT_TRUE(m_modifier.CanLink(start, polyOut, CInstRef(add), 0)) << "no analyser";

    // The analyser's link is the one change between the accepted call and the refused one.
    ASSERT_NE(Link(add, 0, Make(145), 0), nullptr);
    EXPECT_FALSE(m_modifier.CanLink(start, polyOut, CInstRef(add), 0));
    HoldShiftAndCtrl(true);
    EXPECT_TRUE(m_modifier.CanLink(start, polyOut, CInstRef(add), 0));
    HoldShiftAndCtrl(false);
}

TEST_F(LinkRules, CanLinkAtRefusesALinkThatIsThere)
{
    CInstBase* a = FloatAt(10, 10);
    CInstBase* b = FloatAt(30, 10);
    CInstBase* c = FloatAt(30, 20);
    ASSERT_NE(Link(a, 0, b, 0), nullptr);
    // CanLinkAt finds connectors by position, so the tests need their centres as whole pointer
    // coordinates at kZoom.
    const auto centre = [&](CInstBase* inst, int n) {
        const Gdiplus::PointF p = CInstRef(inst).GetConnectorCentre(n, kZoom);
        return CPoint(int(p.X), int(p.Y));
    };
    // Connector 1 is the Float's output, as its one input is number 0.
    const CPoint out = centre(a, 1);
    // The link from a to b exists, while a to c joins the same output to a free input; only the
    // first pair may be refused.
    EXPECT_FALSE(m_modifier.CanLinkAt(out.x, out.y, centre(b, 0).x, centre(b, 0).y)) << "linked already";
    EXPECT_TRUE(m_modifier.CanLinkAt(out.x, out.y, centre(c, 0).x, centre(c, 0).y));
    EXPECT_FALSE(m_modifier.CanLinkAt(out.x, out.y, 0, 0)) << "no connector at the end";
    EXPECT_FALSE(m_modifier.CanLinkAt(0, 0, centre(c, 0).x, centre(c, 0).y)) << "no connector at the start";
}

TEST_F(LinkRules, AutoLinkFindsTheFacingNeighbour)
{
    struct Case {
        const char* name;
        int gap;
        int y;
        bool linked;
        bool found;
    };
    // The rows differ from the first in one thing each: the distance, the height of the pins, or a
    // link already made.
    const Case cases[] = {
        {"gap 2", 2, 10, false, true},
        {"gap 8", 8, 10, false, false},
        {"pins one square apart", 2, 11, false, false},
        {"linked already", 2, 10, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the Floats of the row before would still be there as neighbours.
        DeleteRootContent();
        CInstBase* a = FloatAt(10, 10);
        // Measured from the right edge of a, so the gap does not depend on how wide a Float is.
        CInstBase* b = FloatAt(CInstRef(a).GetGridRect().GetRight() + c.gap, c.y);
        if (c.linked) {
            ASSERT_NE(Link(a, 0, b, 0), nullptr);
        }
        // The ends name connector 1 of the left Float, its output, and connector 0 of the right
        // one, its input.
        const std::vector<CLinkEnds> expected =
            c.found ? std::vector<CLinkEnds>{Ends(a, b)} : std::vector<CLinkEnds>{};
        // Asked from either side, the same link must come back, running from left to right.
        EXPECT_EQ(m_modifier.FindAutoLinkRight(CInstRef(a)), expected);
        EXPECT_EQ(m_modifier.FindAutoLinkLeft(CInstRef(b)), expected);
    }
}

TEST_F(LinkRules, AutoLinksOfASelectionGiveTheLeftOnesFirst)
{
    CInstBase* a = FloatAt(30, 10);
    const Gdiplus::Rect box = CInstRef(a).GetGridRect();
    CInstBase* right = FloatAt(box.GetRight() + 2, 10);
    // Its right edge must end two squares before a, so its own width is taken off too; it is a
    // Float like a and has the same width.
    CInstBase* left = FloatAt(box.X - 2 - box.Width, 10);
    EXPECT_EQ(m_modifier.FindAutoLinks({CInstRef(a)}), (std::vector<CLinkEnds>{Ends(left, a), Ends(a, right)}));
    EXPECT_TRUE(m_modifier.FindAutoLinkLeft(CInstRef(left)).empty()) << "nothing on its left";
}

TEST_F(LinkRules, LinkSelectedChainsARow)
{
    CInstBase* first = FloatAt(10, 10);
    const int width = CInstRef(first).GetGridRect().Width;
    CInstBase* second = FloatAt(10 + width + 1, 10);
    CInstBase* third = FloatAt(10 + 2 * (width + 1), 10);
    // The selection is given out of order, so the expected chain shows that the plan goes by
    // position and not by the order of selecting.
    m_modifier.SelectInsts(Refs({third, first, second}), false);
    EXPECT_EQ(m_modifier.PlanLinkSelected(), (std::vector<CLinkEnds>{Ends(first, second), Ends(second, third)}));

    // A free input is taken once: the second proposal to one component
    // takes its next input.
    CInstBase* twoInputs = Recording(Symbol({{Float, 0, 1}, {Float, 0, 3}}, {}), 60, 0);
    CLinkEnds proposal;
    std::vector<CLinkEnds> planned;
    // PlanChainLink hands its result back through the proposal. It counts as taken for a later
    // call only once the test has added it to the planned list.
    ASSERT_TRUE(CSchematicModifier::PlanChainLink(CInstRef(first), CInstRef(twoInputs), planned, proposal));
    EXPECT_EQ(proposal, CLinkEnds(CInstRef(first), 1, CInstRef(twoInputs), 0));
    planned.push_back(proposal);
    ASSERT_TRUE(CSchematicModifier::PlanChainLink(CInstRef(second), CInstRef(twoInputs), planned, proposal));
    EXPECT_EQ(proposal, CLinkEnds(CInstRef(second), 1, CInstRef(twoInputs), 1));
    planned.push_back(proposal);
    // Inputs 0 and 1 are both in the planned list now, so nothing is left for a third link.
    EXPECT_FALSE(CSchematicModifier::PlanChainLink(CInstRef(third), CInstRef(twoInputs), planned, proposal));
    EXPECT_FALSE(CSchematicModifier::PlanChainLink(CInstRef(twoInputs), CInstRef(first), {}, proposal))
        << "no outputs";
}

} // namespace
