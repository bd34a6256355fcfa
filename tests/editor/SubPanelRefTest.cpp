// A child panel as the panel editor sees it: the wireless input's place
// among its output's partners.
#include "editor/SubPanelRef.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/graph/OutConnector.h"
#include "core/module/InstCustom.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/wireless/Wireless.h"
#include "editor/EditorTestSupport.h"

namespace {

using editor_test::EditorWorld;

constexpr short kWirelessOutputId = 401;
constexpr short kWirelessInputId = 402;

class SubPanelRefTest : public EditorWorld {
protected:
    // A View output in a module with `count` View partners, each in a
    // module of its own inside it.
    CInstWirelessOutput* ViewOutput(int count)
    {
        CInstCustom* top = Module(2, 2);
        auto* output = dynamic_cast<CInstWirelessOutput*>(MakeIn(top, kWirelessOutputId));
        CInstRef(output).SetLabelText("panel");
        output->SetInType(0, pf::conn::View);
        for (int i = 0; i < count; ++i) {
            CInstCustom* child = ModuleIn(top);
            auto* input = dynamic_cast<CInstWirelessInput*>(MakeIn(child, kWirelessInputId));
            CInstRef(input).SetLabelText("panel");
            input->GetOutput(0)->SetType(pf::conn::View);
            m_inputs.push_back(input);
        }
        output->Relink();
        return output;
    }
    CInstCustom* ModuleIn(CInstCustom* parent)
    {
        auto* module = dynamic_cast<CInstCustom*>(MakeIn(parent, 1));
        return module;
    }

    std::vector<CInstWirelessInput*> m_inputs;
};

TEST_F(SubPanelRefTest, WithoutInputOrOutputThereIsNoOrderAndNoArea)
{
    CInstWirelessOutput* output = ViewOutput(1);
    for (const CSubPanelRef& ref :
        {CSubPanelRef(), CSubPanelRef(m_inputs[0], nullptr), CSubPanelRef(nullptr, output)}) {
        EXPECT_EQ(ref.GetOrder(), 0xffff);
        EXPECT_EQ(ref.GetLastOrder(), 0);
        EXPECT_FALSE(ref.IsFirst());
        EXPECT_FALSE(ref.IsLast());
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
    const CSubPanelRef second(output->GetPartners()[1], output);
    EXPECT_EQ(second.GetOrder(), 1);
    EXPECT_EQ(second.GetLastOrder(), 2);
    EXPECT_FALSE(second.IsFirst());
    EXPECT_FALSE(second.IsLast());
    second.MoveTo(second.GetLastOrder());
    EXPECT_EQ(second.GetOrder(), 2);
    EXPECT_TRUE(second.IsLast());
}

} // namespace
