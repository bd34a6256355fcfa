// Tooltip Help: the text the module shows as its tooltip, and no trigger on
// a new link.
#include "components/gui/controls/TooltipHelp.h"

#include <gtest/gtest.h>

#include <string>

#include "components/data/values/StringValue.h"
#include "components/gui/GuiTestSupport.h"
#include "core/module/ComponentFactory.h"
#include "core/module/Schematic.h"
#include "core/symbol/ConnectorTypes.h"

namespace gui_test {
namespace {

constexpr short kTooltipHelp = 170;
constexpr short kString = 88;

class TooltipHelpTest : public GuiTest {
protected:
    // A component made by the factory inside a module.
    static CInstBase* MakeIn(CInstCustom* module, short typeId)
    {
        CInstBase* inst = CreateInst(module->GetRoot(), module, typeId, 0, 0);
        if (inst)
            module->GetContent()->AddInst(inst);
        return inst;
    }
    // A String component holding a text, linked into a Tooltip Help.
    static void Feed(CInstCustom* module, CInstBase* help, const char* text)
    {
        auto* value = dynamic_cast<CInstString*>(MakeIn(module, kString));
        ASSERT_NE(value, nullptr);
        value->SetValue(text);
        ASSERT_NE(module->CreateLink(value, help, 0, 0), nullptr);
    }
};

// The one found last in the module speaks for it; every typed backslash-n
// starts a new line.
TEST_F(TooltipHelpTest, TheLastOfTwoGivesTheModulesTooltipLineByLine)
{
    auto* module = Make<CInstCustom>(1);
    ASSERT_NE(module, nullptr);
    CInstBase* first = MakeIn(module, kTooltipHelp);
    CInstBase* last = MakeIn(module, kTooltipHelp);
    ASSERT_NE(last, nullptr);
    Feed(module, first, "Other\\nText");
    Feed(module, last, "Title\\nOne\\nTwo");
    EXPECT_EQ(module->FindTooltipHelp(), last);
    const CString tooltip = module->GetTooltipText();
    EXPECT_EQ(tooltip.std(), "Title\nOne\nTwo");
}

TEST_F(TooltipHelpTest, TheTextIsInputZerosStringPulledWithANewStamp)
{
    auto* help = Make<CInstTooltipHelp>(kTooltipHelp);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->GetText(), "");
    ValueSource* source = NewSource(pf::conn::String);
    source->m_string = "Help";
    Link(source, 0, help);
    EXPECT_EQ(help->GetText(), "Help");
    EXPECT_EQ(help->GetText(), "Help");
    ASSERT_EQ(source->m_pullStamps.size(), 2u);
    EXPECT_NE(source->m_pullStamps[0], source->m_pullStamps[1]);
}

// A Tooltip Help that records the triggers reaching it.
class RecordingTooltipHelp : public CInstTooltipHelp {
public:
    using CInstTooltipHelp::CInstTooltipHelp;
    void L2R_TriggerId(int stamp, short index) override { m_triggers.push_back({stamp, index}); }
    std::vector<std::pair<int, short>> m_triggers;
};

// Linked as the editor links, a component that wants one gets a trigger;
// the Tooltip Help does not.
TEST_F(TooltipHelpTest, ANewLinkSendsNoTrigger)
{
    auto* help = Add<RecordingTooltipHelp>(::GetSymbol(kTooltipHelp), BYTE(0), BYTE(0));
    TriggerProbe* control = NewTriggerProbe(pf::conn::String);
    ValueSource* source = NewSource(pf::conn::String);
    Link(source, 0, help);
    Link(source, 0, control);
    EXPECT_TRUE(help->m_triggers.empty());
    EXPECT_EQ(control->m_triggers.size(), 1u);
}

} // namespace
} // namespace gui_test
