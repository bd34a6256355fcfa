// A module's properties panel on a real X display, holding the program's
// own control modules: a Float's edit box (184) typed into and an Index
// Selector's list (188) picked from with the real pointer and keyboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PanelOnDisplay.h"
#include "components/data/values/ScalarValues.h"
#include "components/gui/controls/EditControl.h"
#include "components/gui/controls/ListControls.h"
#include "components/gui/ModuleGui.h"
#include "components/gui/controls/PropertyControls.h"
#include "core/draw/PropertiesLink.h"
#include "core/module/ComponentFactory.h"
#include "core/module/Schematic.h"
#include "editor/window/SchematicWnd.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Ui.h"

namespace gui_test {
namespace {

using pf::ui::test::RunLoopUntil;

// The Index Selector's control stands below the Float's on the panel.
constexpr float kSelectorTop = 5.5f;

template <class T>
T* FindIn(CInstCustom* module)
{
    if (module)
        for (CInstBase* inst : module->GetContent()->GetInsts())
            if (auto* found = dynamic_cast<T*>(inst))
                return found;
    return nullptr;
}

class PropertiesPanelXvfb : public PanelOnDisplay {
protected:
    // In the top module a Float and an Index Selector ("a,b,c"), both
    // properties; the module's properties panel made and shown (the view
    // as large as the window shows), the selector's items moved below the
    // Float's.
    void BuildPanel() override
    {
        m_float = dynamic_cast<CInstFloat*>(MakeInTopModule(11));
        m_selector = dynamic_cast<CInstIndexSelector*>(MakeInTopModule(408));
        ASSERT_NE(m_float, nullptr);
        ASSERT_NE(m_selector, nullptr);
        ValueSource* options = AddSource(pf::conn::String);
        options->m_string = "a,b,c";
        Link(options, 0, m_selector, 0);
        m_selector->RefreshItems();
        m_probe = AddTriggerProbe(pf::conn::Float);
        Link(m_float, 0, m_probe, 0);
        m_float->CloseEdit();
        m_selector->CloseEdit();

        Top()->CreatePropertiesGraph();
        auto* properties = dynamic_cast<CInstModuleGui*>(Top()->GetPropertiesGraphGui());
        ASSERT_NE(properties, nullptr);
        properties->SetBoxSize(24, 14);
        properties->SetViewRect(1.0f, 1.0f, 20.0f, 12.0f, true);
        Top()->TogglePanelView();
        ASSERT_EQ(Top()->m_pShownPanel, properties);
        for (CInstBase* inst : Control(m_selector)->GetContent()->GetInsts())
            if (auto* item = dynamic_cast<CInstGuiObject*>(inst))
                item->m_y += kSelectorTop;
        Window()->Invalidate();
    }
    CInstBase* MakeInTopModule(short typeId)
    {
        CInstBase* inst = CreateInst(BuilderEngine(), Top(), typeId, 2, 30);
        if (inst)
            Top()->AddContentInst(inst);
        return inst;
    }
    static CInstCustom* Control(CInstBase* owner)
    {
        CPropertiesLink* link = owner->GetEditValue();
        return link ? link->GetModule() : nullptr;
    }

    CInstFloat* m_float = nullptr;
    CInstIndexSelector* m_selector = nullptr;
    TriggerProbe* m_probe = nullptr;
};

TEST_F(PropertiesPanelXvfb, TheFloatsEditBoxAndTheSelectorsListSetTheirOwners)
{
    // The Float's edit box: the panel's second item, 2.5 squares down.
    CInstEditControl* edit = FindIn<CInstEditControl>(Control(m_float));
    ASSERT_NE(edit, nullptr);
    PointerTo(4, 3.75f, {"click", "1"});
    ASSERT_TRUE(RunLoopUntil([&] { return edit->GetEditBox().GetSafeHwnd() != nullptr; }, kDisplayWaitMs));
    ASSERT_TRUE(RunLoopUntil([&] { return CWnd::GetFocus() == &edit->GetEditBox(); }, kDisplayWaitMs));
    Xdotool({"key", "ctrl+a"});
    Xdotool({"type", "--delay", "20", "42"});
    Xdotool({"key", "Return"});
    ASSERT_TRUE(RunLoopUntil([&] { return edit->GetEditBox().GetSafeHwnd() == nullptr; }, kDisplayWaitMs));
    EXPECT_TRUE(RunLoopUntil([&] { return m_float->GetValue() == 42.0f; }, kDisplayWaitMs))
        << m_float->GetValue();
    EXPECT_FALSE(m_probe->m_triggers.empty());

    // The selector's list: pressed on its box, released on its second row.
    CInstPopupListControl* list = FindIn<CInstPopupListControl>(Control(m_selector));
    ASSERT_NE(list, nullptr);
    CPFGuiPopupList& popup = list->GetPopup();
    PointerTo(4, kSelectorTop + 3.75f, {"mousedown", "1"});
    ASSERT_TRUE(RunLoopUntil([&] { return popup.IsOpen() && popup.IsWindowVisible(); }, kDisplayWaitMs));
    ASSERT_TRUE(pf::ui::test::WaitForDisplay(kDisplayWaitMs));
    CRect rect;
    popup.GetWindowRect(&rect);
    const int row = popup.GetRowHeight();
    Xdotool({"mousemove", "--sync", std::to_string(rect.left + 5), std::to_string(rect.top + row + row / 2),
             "mouseup", "1"});
    ASSERT_TRUE(RunLoopUntil([&] { return !popup.IsOpen(); }, kDisplayWaitMs));
    EXPECT_TRUE(RunLoopUntil([&] { return m_selector->GetSelectedIndex() == 1; }, kDisplayWaitMs))
        << m_selector->GetSelectedIndex();
    EXPECT_EQ(m_selector->GetItemText(m_selector->GetSelectedIndex()).std(), "b");
}

} // namespace
} // namespace gui_test
