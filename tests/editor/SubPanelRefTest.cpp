// A child panel as the panel editor sees it: the wireless input's place
// among its output's partners, and the areas of the GUI components on the
// input's view (GUI Objects sized by Area sources).
#include "editor/references/SubPanelRef.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "components/gui/GuiTestSupport.h"
#include "components/gui/ModuleGui.h"
#include "core/graph/OutConnector.h"
#include "core/module/InstCustom.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/wireless/Wireless.h"
#include "editor/EditorTestSupport.h"
#include "platform/gdiplus/DrawObserver.h"
#include "platform/gdiplus/Graphics.h"

namespace {

using editor_test::EditorWorld;

// Builds a wireless View output with several inputs as partners, each in a child module of its
// own, and looks at them through CSubPanelRef, which pairs one input with its output. The tests
// read and change the input's place in the output's partner list, then put GUI Objects on the
// input's view and check the areas, hits and frame that result. Inputs must be made and labelled
// before the output relinks, since the partner list is filled by that step. Areas are given in
// grid squares and checked at zoom 10.
constexpr short kWirelessOutputId = 401;
constexpr short kWirelessInputId = 402;
constexpr short kGuiObjectId = 146;

class SubPanelRefTest : public EditorWorld {
protected:
    // A View output in a module with `count` View partners, each in a
    // module of its own inside it.
    CInstWirelessOutput* ViewOutput(int count)
    {
        CInstCustom* top = Module(2, 2);
        auto* output = dynamic_cast<CInstWirelessOutput*>(MakeIn(top, kWirelessOutputId));
        // The inputs below carry the same label and the same View type, which is what lets Relink
        // pair them with this output.
        CInstRef(output).SetLabelText("panel");
        output->SetInType(0, pf::conn::View);
        for (int i = 0; i < count; ++i) {
            CInstCustom* child = ModuleIn(top);
            auto* input = dynamic_cast<CInstWirelessInput*>(MakeIn(child, kWirelessInputId));
            CInstRef(input).SetLabelText("panel");
            input->GetOutput(0)->SetType(pf::conn::View);
            m_inputs.push_back(input);
        }
        // Runs once every input exists with its label and type, so GetPartners() holds them when
        // the tests ask.
        output->Relink();
        return output;
    }
    CInstCustom* ModuleIn(CInstCustom* parent)
    {
        auto* module = dynamic_cast<CInstCustom*>(MakeIn(parent, 1));
        return module;
    }
    // A GUI Object on the input's view with the area (grid squares).
    CInstGuiObject* GuiArea(CInstWirelessInput* input, const Gdiplus::RectF& area)
    {
        // The object goes into the module holding the input, so it belongs to that child panel and
        // not to the output's module.
        auto* module = static_cast<CInstCustom*>(input->GetParent());
        auto* item = dynamic_cast<CInstGuiObject*>(MakeIn(module, kGuiObjectId));
        auto* size = new gui_test::ValueSource(m_engine.get(), module, OwnSymbol({}, {pf::conn::Area}), 0, 0);
        module->AddContentInst(size);
        // The source gives only the size, with its origin at zero. The position comes from
        // MoveItemBy below: for (6, 1, 2, 2) the size is 2 x 2 and the move is 6 across and 1
        // down.
        size->m_area = Gdiplus::RectF(0, 0, area.Width, area.Height);
        // The object needs both links: its input 0 takes the view from the wireless input, and its
        // input 1 takes the size from the source.
        EXPECT_NE(module->CreateLink(input, item, 0, 0), nullptr);
        EXPECT_NE(module->CreateLink(size, item, 0, 1), nullptr);
        item->MoveItemBy(area.X, area.Y);
        return item;
    }

    std::vector<CInstWirelessInput*> m_inputs;
};

TEST_F(SubPanelRefTest, WithoutInputOrOutputThereIsNoOrderAndNoArea)
{
    CInstWirelessOutput* output = ViewOutput(1);
    for (const CSubPanelRef& ref :
        {CSubPanelRef(), CSubPanelRef(m_inputs[0], nullptr), CSubPanelRef(nullptr, output)}) {
        // 0xffff stands for no order. As it differs from the last order, 0, such a reference is
        // neither first nor last.
        EXPECT_EQ(ref.GetOrder(), 0xffff);
        EXPECT_EQ(ref.GetLastOrder(), 0);
        EXPECT_FALSE(ref.IsFirst());
        EXPECT_FALSE(ref.IsLast());
        // Applies to the default reference and to the one with only an output. The reference with
        // an input but no output is left out.
        if (!ref.GetInput()) {
            EXPECT_FALSE(ref.HitTest(0.0f, 0.0f, 10.0f));
            EXPECT_FALSE(ref.HasSeveralAreas());
        }
    }
}

TEST_F(SubPanelRefTest, TheSecondOfThreePartners)
{
    CInstWirelessOutput* output = ViewOutput(3);
    ASSERT_EQ(output->GetPartnerCount(), 3);
    // Orders count from 0, so the second partner has order 1 and the last of three has order 2.
    const CSubPanelRef second(output->GetPartners()[1], output);
    EXPECT_EQ(second.GetOrder(), 1);
    EXPECT_EQ(second.GetLastOrder(), 2);
    EXPECT_FALSE(second.IsFirst());
    EXPECT_FALSE(second.IsLast());
    second.MoveTo(second.GetLastOrder());
    // The same reference reports its new place, so the order is not fixed when the reference is
    // made.
    EXPECT_EQ(second.GetOrder(), 2);
    EXPECT_TRUE(second.IsLast());
}

TEST_F(SubPanelRefTest, TwoAreasHitWithTheirRightAndBottomEdgesOutside)
{
    CInstWirelessOutput* output = ViewOutput(1);
    const CSubPanelRef ref(m_inputs[0], output);
    GuiArea(m_inputs[0], Gdiplus::RectF(1, 1, 4, 2));
    EXPECT_FALSE(ref.HasSeveralAreas());
    GuiArea(m_inputs[0], Gdiplus::RectF(6, 1, 2, 2));
    EXPECT_TRUE(ref.HasSeveralAreas());
    struct Case {
        float x, y;
        bool hit;
    };
    // At zoom 10 the areas are (10, 10, 40, 20) and (60, 10, 20, 20). x = 50 is the first one's
    // right edge and x = 80 the second one's, both outside. x = 55 lies in the gap: hits go by the
    // single areas, not by their union.
    for (const Case& c : {Case{50, 15, false}, Case{60, 15, true}, Case{79, 29, true}, Case{80, 15, false},
             Case{10, 10, true}, Case{55, 15, false}}) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(ref.HitTest(c.x, c.y, 10.0f), c.hit);
    }
    // The union runs from 10 to 80 across and from 10 to 30 down, so as position and size it is
    // 10, 10, 70, 20.
    const Gdiplus::RectF area = ref.GetArea(10.0f);
    EXPECT_EQ(gui_test::Values(area), (gui_test::AreaValues{10, 10, 70, 20}));
}

TEST_F(SubPanelRefTest, TheItemsOfTheChildPanel)
{
    CInstWirelessOutput* output = ViewOutput(2);
    CInstBase* first = GuiArea(m_inputs[0], Gdiplus::RectF(1, 1, 4, 2));
    CInstBase* second = GuiArea(m_inputs[1], Gdiplus::RectF(6, 1, 2, 2));
    // Both inputs share one output, but the reference contains only what sits on its own input's
    // view, so the second object is not part of it.
    const CSubPanelRef ref(m_inputs[0], output);
    EXPECT_TRUE(ref.ContainsInst(first));
    EXPECT_FALSE(ref.ContainsInst(second));
    EXPECT_FALSE(ref.ContainsInst(nullptr));
    EXPECT_FALSE(CSubPanelRef(nullptr, output).ContainsInst(first));
}

// Only a child panel of several areas gets its frame: dotted, 0.1875 of a
// square wide, around the union of the areas.
TEST_F(SubPanelRefTest, TheFrameAroundSeveralAreas)
{
    CInstWirelessOutput* output = ViewOutput(1);
    const CSubPanelRef ref(m_inputs[0], output);
    GuiArea(m_inputs[0], Gdiplus::RectF(1, 1, 4, 2));
    // Every call draws onto a new bitmap with a new recorder, so the result holds just the calls
    // of that one DrawFrame.
    const auto frames = [&] {
        Gdiplus::Bitmap image(120, 60, Gdiplus::PixelFormat32bppPARGB);
        Gdiplus::Graphics graphics(&image);
        Gdiplus::DrawRecorder recorder;
        ref.DrawFrame(graphics, 10.0f);
        return recorder.Calls();
    };
    EXPECT_TRUE(frames().empty()) << "one area";
    GuiArea(m_inputs[0], Gdiplus::RectF(6, 1, 2, 2));
    const std::vector<Gdiplus::DrawCall> calls = frames();
    // The whole frame comes as a single call. The size is asserted because calls[0] is read next.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].colour, CSubPanelRef::kFrameColour);
    // 0.1875 squares at zoom 10 are 1.875 pixels.
    EXPECT_FLOAT_EQ(calls[0].penWidth, 1.875f);
    // The limits start far outside the drawing, so the first point replaces all four.
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (const Gdiplus::PointF& p : calls[0].points) {
        left = std::min(left, p.X);
        top = std::min(top, p.Y);
        right = std::max(right, p.X);
        bottom = std::max(bottom, p.Y);
    }
    // These are edges, not a size: the line runs exactly along the union, from (10, 10) to (80,
    // 30), without being moved by the pen's width.
    EXPECT_EQ((std::array<float, 4>{left, top, right, bottom}), (std::array<float, 4>{10, 10, 80, 30})) << "edges";
}

} // namespace
