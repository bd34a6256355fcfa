// Index Selector and Trigger Button in a real engine, and every property
// enabled component with the program's own control modules: a change made
// in the control reaches the owner, the owner's changes reach the control,
// and once the flag is off the control module is released.
#include "components/gui/controls/PropertyControls.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "components/data/values/ColourValues.h"
#include "components/data/values/ScalarValues.h"
#include "components/data/values/StringValue.h"
#include "components/gui/controls/Dialogs.h"
#include "components/gui/controls/EditControl.h"
#include "components/gui/GuiTestSupport.h"
#include "components/gui/controls/ListControls.h"
#include "components/gui/input/Mouse.h"
#include "core/draw/PropertiesLink.h"
#include "core/graph/FormatVersions.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"

namespace gui_test {
namespace {

using namespace pf::conn;

// The first component of a class in a control module.
template <class T>
T* Find(CInstCustom& module)
{
    for (CInstBase* inst : module.GetContent()->GetInsts())
        if (auto* found = dynamic_cast<T*>(inst))
            return found;
    return nullptr;
}

// The first component of a type id in a control module.
CInstBase* FindType(CInstCustom& module, short typeId)
{
    for (CInstBase* inst : module.GetContent()->GetInsts())
        if (inst && inst->GetTypeId() == typeId)
            return inst;
    return nullptr;
}

std::vector<std::string> Texts(const CInstSelectorBase& selector)
{
    std::vector<std::string> texts;
    for (int i = 0; i < selector.GetItemCount(); ++i)
        texts.push_back(selector.GetItemText(i).std());
    return texts;
}

// A component's own data read from bytes at a file version: false when the
// reader refused them; `read` gives how many bytes it took.
bool LoadAt(CInstBase& inst, const std::vector<BYTE>& bytes, WORD version, size_t& read)
{
    CMemFile file;
    file.Write(bytes.data(), UINT(bytes.size()));
    file.SeekToBegin();
    try {
        CArchive archive(&file, CArchive::load);
        inst.LoadData(archive, version);
        archive.Close();
    } catch (const CArchiveException&) {
        return false;
    }
    read = size_t(file.GetPosition());
    return true;
}

class PropertyControls : public GuiTest {
protected:
    // An Index Selector fed by a list, a sort flag and a set text, its two
    // outputs on a trigger probe (pins 0 and 1).
    struct Selector {
        CInstIndexSelector* inst;
        ValueSource* list;
        ValueSource* sort;
        ValueSource* set;
        TriggerProbe* outputs;
    };
    Selector NewSelector()
    {
        Selector selector{Make<CInstIndexSelector>(408, 2, 2), NewSource(String), NewSource(Boolean),
                          NewSource(String), NewTriggerProbe(Trigger, 2)};
        EXPECT_NE(selector.inst, nullptr);
        Link(selector.list, 0, selector.inst, 0);
        Link(selector.sort, 0, selector.inst, 1);
        Link(selector.inst, 0, selector.outputs, 0);
        Link(selector.inst, 1, selector.outputs, 1);
        selector.outputs->m_triggers.clear(); // what new links announce
        return selector;
    }
    void Refresh(CInstBase& inst) { inst.L2R_TriggerId(inst.NextCallId(), 0); }
    int Index(CInstIndexSelector& selector) { return selector.R2L_GetInt(selector.NextCallId(), 0); }
    std::string Text(CInstIndexSelector& selector)
    {
        return selector.R2L_GetString(selector.NextCallId(), 1, 0).std();
    }
};

TEST_F(PropertyControls, IndexSelectorOptionsSortSetTextAndSelection)
{
    Selector selector = NewSelector();
    CInstIndexSelector& inst = *selector.inst;

    selector.list->m_string = "b,a,c";
    selector.sort->m_bool = true;
    Refresh(inst);
    EXPECT_EQ(Texts(inst), (std::vector<std::string>{"a", "b", "c"}));
    // A click on row 2: rows start 2 squares right of the component, 2.2 + 2i
    // below its top, 1.6 high.
    CMouseEvent press;
    press.m_x = 2.0f + 3.0f;
    press.m_y = 2.0f + 2.2f + 4.0f + 0.8f;
    inst.OnLButtonDown(&press);
    EXPECT_EQ(Index(inst), 2);
    EXPECT_EQ(Text(inst), "c");
    ASSERT_EQ(selector.outputs->Pins(), (std::vector<short>{0, 1}));
    EXPECT_EQ(selector.outputs->m_triggers[0].stamp, selector.outputs->m_triggers[1].stamp);
    // A second click on the selected row keeps it.
    inst.OnLButtonDown(&press);
    EXPECT_EQ(Index(inst), 2);
    EXPECT_EQ(inst.R2L_GetString(inst.NextCallId(), 3, 0).std(), "a,b,c");

    selector.list->m_string = "";
    Refresh(inst);
    EXPECT_EQ(inst.GetItemCount(), 0);
    EXPECT_EQ(Index(inst), 0);
    EXPECT_EQ(Text(inst), "");

    selector.list->m_string = "x,a,y";
    selector.sort->m_bool = false;
    Link(selector.set, 0, &inst, 2);
    selector.set->m_string = "a";
    Refresh(inst);
    EXPECT_EQ(Index(inst), 1);
    selector.set->m_string = "zz";
    Refresh(inst);
    EXPECT_EQ(Index(inst), 1);
    EXPECT_EQ(Text(inst), "a");

    selector.set->m_string = "";
    selector.list->m_string = "0,1,2,3,4,5,6";
    Refresh(inst);
    inst.SelectItem(5);
    EXPECT_EQ(Index(inst), 5);
    selector.list->m_string = "p,q,r";
    Refresh(inst);
    EXPECT_EQ(Index(inst), 0);
    EXPECT_EQ(Text(inst), "p");
}

TEST_F(PropertyControls, IndexSelectorKeepsItsStoredSelectionUntilItsListIsBuilt)
{
    Selector selector = NewSelector();
    selector.list->m_string = "a,b,c";
    Refresh(*selector.inst);
    selector.inst->SelectItem(2);
    const std::vector<BYTE> saved = SavedData(*selector.inst);

    // As a file loads: the data first, the links later.
    Selector loaded = NewSelector();
    ASSERT_TRUE(LoadSavedData(*loaded.inst, saved));
    loaded.list->m_string = "a,b,c";
    loaded.inst->OnAfterLoad();
    EXPECT_EQ(Index(*loaded.inst), 2);
    EXPECT_EQ(SavedData(*loaded.inst), saved);
    EXPECT_TRUE(loaded.outputs->m_triggers.empty()); // a load announces nothing
}

TEST_F(PropertyControls, TriggerButtonFiresOnlyOnItsButton)
{
    struct Case {
        float x, y;
        int kind;
        bool hit;
        size_t triggers;
    } const cases[] = {
        {2.0f, 3.0f, 0, true, 1},  // the button
        {4.0f, 3.0f, 0, false, 0}, // right of it
        {1.0f, 2.0f, 0, true, 1},  // its corner
        {2.0f, 4.5f, 0, false, 0}, // below it
        {2.0f, 3.0f, 1, true, 0},  // not a left press
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " kind " << c.kind);
        auto* button = Make<CInstTriggerButton>(17, 5, 5);
        ASSERT_NE(button, nullptr);
        TriggerProbe* probe = NewTriggerProbe();
        Link(button, 0, probe, 0);
        probe->m_triggers.clear(); // what the new link announces
        // As the schematic window does: the event only where the hit test
        // answers, in the component's own grid squares.
        EXPECT_EQ(button->OnLButtonDblClk(c.x, c.y), c.hit);
        CMouseEvent event;
        event.kind = c.kind;
        event.m_x = 5.0f + c.x;
        event.m_y = 5.0f + c.y;
        if (c.hit)
            button->OnLButtonDown(&event);
        EXPECT_EQ(probe->m_triggers.size(), c.triggers);
    }
}

TEST_F(PropertyControls, TriggerButtonReadsItsPropertyDataAboveVersion58)
{
    const std::vector<BYTE> data{1, 0}; // property flag, no link
    struct Case {
        WORD version;
        size_t read;
        bool property;
    } const cases[] = {{58, 0, false}, {59, 2, true}, {pf::kSchematicFormatVersion, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        auto* button = Make<CInstTriggerButton>(17);
        ASSERT_NE(button, nullptr);
        size_t read = 99;
        ASSERT_TRUE(LoadAt(*button, data, c.version, read));
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(button->GetEditFlag(), c.property);
    }
}

// ---------------------------------------------------------------------------
// Every property-enabled kind with the program's control module.
struct PropertyCase {
    const char* name;
    short typeId;
    // The owner changes its own value; what its control then shows.
    std::function<void(CInstBase& owner)> set;
    std::function<std::string(CInstCustom& control)> shown;
    std::string shownAfterSet;
    // A change made in the control; the owner's value after it.
    std::function<void(CInstCustom& control)> change;
    std::function<std::string(CInstBase& owner)> value;
    std::string valueAfterChange;
};

std::string EditText(CInstCustom& control)
{
    CInstEditControl* edit = Find<CInstEditControl>(control);
    return edit ? edit->R2L_GetString(edit->NextCallId(), 1, 0).std() : "<none>";
}

void TypeInEdit(CInstCustom& control, const char* text)
{
    if (CInstEditControl* edit = Find<CInstEditControl>(control))
        edit->SetEditText(text);
}

// The control's press: the Mouse LDown's trigger output.
void PressControl(CInstCustom& control)
{
    if (CInstMouseLDown* press = Find<CInstMouseLDown>(control))
        press->GetOutput(2)->SendTrigger(press->NextCallId());
}

template <class T>
std::string ValueText(CInstBase& owner)
{
    auto* value = dynamic_cast<T*>(&owner);
    return value ? value->m_valueText.std() : "<none>";
}

std::vector<PropertyCase> PropertyCases()
{
    return {
        {"Float", 11, [](CInstBase& o) { o.SetEditText("7.5"); }, EditText, "7.5",
         [](CInstCustom& c) { TypeInEdit(c, "42"); }, ValueText<CInstFloat>, "42"},
        {"Int", 29, [](CInstBase& o) { o.SetEditText("7"); }, EditText, "7",
         [](CInstCustom& c) { TypeInEdit(c, "42"); }, ValueText<CInstInt>, "42"},
        {"String", 88, [](CInstBase& o) { o.SetEditText("seven"); }, EditText, "seven",
         [](CInstCustom& c) { TypeInEdit(c, "forty-two"); }, ValueText<CInstString>, "forty-two"},
        {"Boolean", 406,
         [](CInstBase& o) {
             dynamic_cast<CInstBoolean&>(o).SetValue(true);
             o.GetBuiltInModuleValue();
         },
         [](CInstCustom& c) {
             CInstBase* tick = FindType(c, 94); // the text shown in the box
             return tick ? tick->R2L_GetString(tick->NextCallId(), 0, 0).std() : "<none>";
         },
         "\xE2\x9C\x93", PressControl, ValueText<CInstBoolean>, "False"},
        {"Colour", 403,
         [](CInstBase& o) {
             dynamic_cast<CInstColour&>(o).m_colour = 0xFF102030;
             o.GetBuiltInModuleValue();
         },
         [](CInstCustom& c) {
             CInstBase* swatch = FindType(c, 53);
             const Gdiplus::ARGB* colour = swatch ? swatch->GetInput(2)->GetColor(swatch->NextCallId()) : nullptr;
             return colour ? std::to_string(*colour) : "<none>";
         },
         std::to_string(0xFF102030u),
         [](CInstCustom& c) {
             // The dialog answered OK with a colour.
             if (CInstColourDialog* dialog = Find<CInstColourDialog>(c)) {
                 dialog->m_chosen = 0x00605040; // red in the low byte
                 dialog->GetOutput(0)->SendTrigger(dialog->NextCallId());
             }
         },
         [](CInstBase& o) { return std::to_string(dynamic_cast<CInstColour&>(o).m_colour); },
         std::to_string(0xFF405060u)},
        {"Trigger Button", 17, [](CInstBase&) {}, [](CInstCustom&) { return std::string(); }, "",
         PressControl, [](CInstBase&) { return std::string(); }, ""},
        {"Index Selector", 408,
         [](CInstBase& o) { dynamic_cast<CInstIndexSelector&>(o).SelectItem(2); },
         [](CInstCustom& c) {
             CInstPopupListControl* list = Find<CInstPopupListControl>(c);
             return list ? list->GetText().std() : "<none>";
         },
         "c",
         [](CInstCustom& c) {
             // The list released on its second row.
             if (CInstPopupListControl* list = Find<CInstPopupListControl>(c)) {
                 list->SetEditText("b");
                 list->GetOutput(2)->SendTrigger(list->NextCallId());
             }
         },
         [](CInstBase& o) {
             auto& selector = dynamic_cast<CInstIndexSelector&>(o);
             return std::to_string(selector.GetSelectedIndex());
         },
         "1"},
    };
}

TEST_F(PropertyControls, EveryPropertyKindWorksThroughItsControlModule)
{
    for (const PropertyCase& c : PropertyCases()) {
        SCOPED_TRACE(c.name);
        CInstBase* owner = Make(c.typeId, 4, 4);
        ASSERT_NE(owner, nullptr);
        if (c.typeId == 408) {
            ValueSource* list = NewSource(String);
            list->m_string = "a,b,c";
            Link(list, 0, owner, 0);
            Refresh(*owner);
        }
        TriggerProbe* probe = NewTriggerProbe();
        Link(owner, 0, probe, 0);

        owner->CloseEdit();
        ASSERT_TRUE(owner->GetEditFlag());
        CPropertiesLink* link = owner->GetEditValue();
        ASSERT_NE(link, nullptr);
        CInstCustom* control = link->GetModule();
        ASSERT_NE(control, nullptr);
        ASSERT_GT(control->GetInnerInputCount(), 0);
        EXPECT_TRUE(control->GetInnerInput(0)->IsPropertyConnector());

        c.set(*owner);
        EXPECT_EQ(c.shown(*control), c.shownAfterSet);

        probe->m_triggers.clear();
        c.change(*control);
        EXPECT_EQ(c.value(*owner), c.valueAfterChange);
        EXPECT_FALSE(probe->m_triggers.empty());

        // Switched off, silently; the release the module's panel switch
        // asks for then deletes the control module, the link keeping its
        // layout.
        probe->m_triggers.clear();
        owner->CloseEdit();
        EXPECT_FALSE(owner->GetEditFlag());
        EXPECT_EQ(owner->GetEditValue(), link);
        EXPECT_TRUE(probe->m_triggers.empty());
        owner->UpdateBuiltInModule();
        EXPECT_EQ(link->GetModule(), nullptr);
        EXPECT_FALSE(link->GetPanelItems().empty());
    }
}

} // namespace
} // namespace gui_test
