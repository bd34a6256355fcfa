// The Popup List Control and the Drop List Control off-screen: under a
// probe head whose window areas are set, in an engine whose window is a
// real window of the layer that records what the controls ask of it and
// routes menu commands to the popup-menu handler; lists released and menus
// answered through the test driver on the manual clock.
#include "components/gui/controls/ListControls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/gui/GuiTestSupport.h"
#include "core/GraphTestSupport.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Ui.h"

namespace gui_test {
namespace {

using pf::ui::test::Driver;

// The engine's window as the controls use it: whole-window renders
// counted, menu commands from 64000 up handed to the handler once.
class MenuWindow : public pf_test::EditWindow {
public:
    void RedrawAll() override { ++m_redrawAlls; }
    void SetPopupMenuHandler(PopupMenuHandler handler) override { m_handler = std::move(handler); }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        const UINT id = LOWORD(wParam);
        if (id < kPopupMenuFirstId || !m_handler)
            return EditWindow::OnCommand(wParam, lParam);
        const PopupMenuHandler handler = std::move(m_handler);
        m_handler = nullptr;
        handler(int(id - kPopupMenuFirstId));
        return TRUE;
    }
    PopupMenuHandler m_handler;
    int m_redrawAlls = 0;
};

class ListControls : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        ASSERT_TRUE(m_window.CreateTop(CRect(0, 0, 400, 300)));
        m_engine->m_pSchematicWnd = &m_window;
        // Areas land at window origin + 8 x grid squares.
        Head()->m_windowOrigin = Gdiplus::PointF(72.2f, 32.7f);
    }
    void TearDown() override
    {
        m_engine->m_pSchematicWnd = nullptr;
        GuiTest::TearDown();
    }
    // A component of the type with its outputs on a trigger probe (pin =
    // output number) and a String source on its list input.
    template <class T>
    T* MakeControl(short typeId, int listInput, const std::vector<int>& outputs, const char* options)
    {
        T* control = Make<T>(typeId);
        Link(Head(), 0, control, 0);
        m_list = NewSource(pf::conn::String);
        m_list->m_string = options;
        Link(m_list, 0, control, listInput);
        m_probe = NewTriggerProbe(pf::conn::Trigger, 3);
        for (int output : outputs)
            Link(control, output, m_probe, output);
        m_driver.Pump();
        m_probe->m_triggers.clear();
        return control;
    }
    ValueSource* IntOn(CInstBase* control, int input, int value)
    {
        ValueSource* source = NewSource(pf::conn::Int);
        source->m_float = float(value);
        Link(source, 0, control, input);
        return source;
    }
    static std::string Options(int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += (i ? "," : "") + std::string("o") + std::to_string(i);
        return text;
    }

    Driver m_driver;
    MenuWindow m_window;
    ValueSource* m_list = nullptr;
    TriggerProbe* m_probe = nullptr;
};

// ===========================================================================
// Popup List Control

class PopupListControl : public ListControls {
protected:
    void SetUp() override
    {
        ListControls::SetUp();
        m_control = MakeControl<CInstPopupListControl>(194, 5, {1, 2}, "Low,Mid,High");
        m_area = NewSource(pf::conn::Area);
        m_area->m_area = Gdiplus::RectF(1, 1, 12, 2);
        Link(m_area, 0, m_control, 1);
        m_control->OnAfterLoad();
    }
    CPFGuiPopupList& List() { return m_control->GetPopup(); }
    int Index() { return m_control->R2L_GetInt(m_control->NextCallId(), 2); }
    // The screen point in the middle of a row of the open list.
    CPoint RowPoint(int row)
    {
        CRect rect;
        List().GetWindowRect(&rect);
        return CPoint(rect.left + 5, rect.top + row * List().GetRowHeight() + List().GetRowHeight() / 2);
    }

    CInstPopupListControl* m_control = nullptr;
    ValueSource* m_area = nullptr;
};

// After load the stored text stays while the list holds it; a list without
// it makes the first option current.
TEST_F(PopupListControl, TheStoredTextSurvivesALoadWhileTheListHoldsIt)
{
    ASSERT_TRUE(LoadSavedData(*m_control, SavedData(*Make<CInstPopupListControl>(194))));
    m_control->SetEditText("Mid");
    m_control->OnAfterLoad();
    EXPECT_EQ(m_control->GetText(), "Mid");
    EXPECT_EQ(Index(), 1);
    EXPECT_EQ(m_control->R2L_GetString(m_control->NextCallId(), 1, 0), "Mid");
    m_list->m_string = "Low,High";
    m_control->OnAfterLoad();
    EXPECT_EQ(m_control->GetText(), "Low");
    m_list->m_string = "";
    m_list->Fire(m_control->NextCallId());
    EXPECT_EQ(m_control->GetText(), "");
    EXPECT_EQ(Index(), 0);
    EXPECT_TRUE(m_probe->m_triggers.empty());
}

// Input 6: 1 row for 0, 8 unlinked, else its value.
TEST_F(PopupListControl, RowsFromInput6)
{
    m_list->m_string = Options(12).c_str();
    m_control->OnAfterLoad();
    struct Case {
        std::optional<int> rows;
        int expected;
    };
    for (const Case& c : {Case{0, 1}, Case{std::nullopt, 8}, Case{5, 5}}) {
        SCOPED_TRACE(c.expected);
        ValueSource* rows = c.rows ? IntOn(m_control, 6, *c.rows) : nullptr;
        Head()->Mouse(0, 2, 2);
        ASSERT_TRUE(List().IsOpen());
        EXPECT_EQ(List().GetVisibleRows(), c.expected);
        m_driver.Release(CPoint(399, 299));
        if (rows)
            DeleteLink(rows->GetOutput(0)->GetLink(0));
    }
}

// A press outside the area goes on to the components after the control; a
// press inside is taken, opens the list over the area's window rectangle
// and captures the view chain.
TEST_F(PopupListControl, PressesInsideOpenTheListOthersGoOn)
{
    MouseProbe* after = NewMouseProbe();
    Link(m_control, 0, after, 0);
    const CMouseEvent outside = Head()->Mouse(0, 14, 2);
    EXPECT_EQ(outside.m_result2, 0);
    EXPECT_FALSE(List().IsOpen());
    EXPECT_EQ(after->Kinds(), (std::vector<int>{0}));

    Head()->m_captures.clear();
    const CMouseEvent inside = Head()->Mouse(0, 13, 3);
    EXPECT_EQ(inside.m_result2, 1) << "edges included";
    ASSERT_TRUE(List().IsOpen());
    EXPECT_EQ(after->Kinds(), (std::vector<int>{0}));
    ASSERT_EQ(Head()->m_captures.size(), 1u);
    EXPECT_TRUE(Head()->m_captures[0].capture);
    // The area is (80.2, 40.7, 96, 16) in the window: the box from (80, 42),
    // "Low" (row 0) over it.
    CRect rect;
    List().GetWindowRect(&rect);
    EXPECT_EQ(rect.left, 80);
    EXPECT_EQ(rect.top, 42);
    EXPECT_GE(rect.Width(), 97);
    EXPECT_TRUE(Head()->HitTest(13, 3));
    EXPECT_FALSE(Head()->HitTest(14, 2));
    m_driver.Release(CPoint(399, 299));

    Head()->m_answersWndArea = false;
    Head()->Mouse(0, 2, 2);
    EXPECT_FALSE(List().IsOpen()) << "no window area";
}

// Picking "High": the text, triggers on outputs 1 then 2 with new stamps,
// the navigator refreshed and the window repainted. Dismissing with a click
// outside keeps the text and sends nothing.
TEST_F(PopupListControl, PickingAnOptionAndDismissing)
{
    Head()->Mouse(0, 2, 2);
    ASSERT_TRUE(List().IsOpen());
    m_driver.Move(RowPoint(1));
    m_driver.Release(RowPoint(2));
    EXPECT_EQ(m_control->GetText(), "High");
    EXPECT_EQ(Index(), 2);
    EXPECT_EQ(m_probe->Pins(), (std::vector<short>{1, 2}));
    const std::vector<int> stamps = m_probe->Stamps();
    EXPECT_NE(stamps[0], stamps[1]);
    EXPECT_EQ(m_window.m_navigatorRefreshes, (std::vector<bool>{false}));
    EXPECT_EQ(m_window.m_repaints, 1);

    m_probe->m_triggers.clear();
    Head()->Mouse(0, 2, 2);
    ASSERT_TRUE(List().IsOpen());
    m_driver.Click(CPoint(399, 299));
    EXPECT_FALSE(List().IsOpen());
    EXPECT_EQ(m_control->GetText(), "High");
    EXPECT_TRUE(m_probe->m_triggers.empty());
}

// Input 7 selects an option in range without a trigger.
TEST_F(PopupListControl, Input7SelectsWithoutATrigger)
{
    ValueSource* set = IntOn(m_control, 7, 2);
    set->Fire(m_control->NextCallId());
    EXPECT_EQ(m_control->GetText(), "High");
    EXPECT_EQ(List().m_selected, 2);
    set->m_float = 9;
    set->Fire(m_control->NextCallId());
    EXPECT_EQ(m_control->GetText(), "High");
    EXPECT_TRUE(m_probe->m_triggers.empty());
}

// Deleted while its list is open: the list closes, telling nobody.
TEST_F(PopupListControl, DeletedWhileItsListIsOpen)
{
    Head()->Mouse(0, 2, 2);
    const HWND list = List().GetSafeHwnd();
    ASSERT_NE(list, nullptr);
    Root()->GetContent()->DetachInst(m_control);
    delete m_control;
    m_control = nullptr;
    EXPECT_EQ(CWnd::FromHandle(list), nullptr);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    m_driver.Release(CPoint(100, 50));
    EXPECT_TRUE(m_probe->m_triggers.empty());
}

// ===========================================================================
// Drop List Control

class DropListControl : public ListControls {
protected:
    void SetUp() override
    {
        ListControls::SetUp();
        m_control = MakeControl<CInstDropListControl>(237, 3, {0, 1}, Options(30).c_str());
        // No menu opens on the new link's trigger.
        Head()->m_answersWndArea = false;
        m_open = NewSource(pf::conn::Trigger);
        Link(m_open, 0, m_control, 4);
        m_style = NewSource(pf::conn::String);
        Link(m_style, 0, m_control, 6);
        m_driver.SetScreen(CSize(1280, 500), CRect(0, 50, 1280, 450), 20);
        m_driver.Pump();
        Head()->m_answersWndArea = true;
        m_probe->m_triggers.clear();
    }
    // Opens the menu, choosing the command (0: dismissed), and runs the
    // posted choice.
    void OpenMenu(UINT command = 0)
    {
        if (command)
            m_driver.ChooseMenuItem(command);
        m_open->Fire(m_control->NextCallId());
        m_driver.Pump();
    }
    int Output(int index) { return m_control->R2L_GetInt(m_control->NextCallId(), short(index)); }
    std::vector<size_t> Breaks() const
    {
        std::vector<size_t> breaks;
        const auto& items = m_driver.LastMenu();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].columnBreak)
                breaks.push_back(i);
        return breaks;
    }

    CInstDropListControl* m_control = nullptr;
    ValueSource* m_open = nullptr;
    ValueSource* m_style = nullptr;
};

// 30 options, items 20 high, a work area 400 high: columns of 19, unless the
// style says otherwise.
TEST_F(DropListControl, ColumnsFromTheWorkAreaAndTheStyle)
{
    struct Case {
        const char* style;
        std::vector<size_t> breaks;
    };
    const Case cases[] = {
        {"", {19}}, {"AutoCol", {19}}, {"Scroll", {}}, {"8", {8, 16, 24}}, {"abc", {19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        m_style->m_string = c.style;
        OpenMenu();
        ASSERT_EQ(m_driver.LastMenu().size(), 30u);
        EXPECT_EQ(m_driver.LastMenu()[3].id, 64003u);
        EXPECT_EQ(m_driver.LastMenu()[3].text, "o3");
        EXPECT_EQ(Breaks(), c.breaks);
    }
    // Room for every item: one column.
    m_driver.SetScreen(CSize(1280, 1024), CRect(0, 0, 1280, 1024), 20);
    m_style->m_string = "";
    OpenMenu();
    EXPECT_TRUE(Breaks().empty());
    // A work area lower than two items still gives columns of one.
    EXPECT_EQ(CInstDropListControl::ItemsPerColumn(30, 20, 30, ""), 1);
}

// Choosing option 3: outputs 0 and 1 triggered with their own stamps, the
// outputs, and the window rendered anew.
TEST_F(DropListControl, ChoosingAnOption)
{
    OpenMenu(64003);
    EXPECT_EQ(m_probe->Pins(), (std::vector<short>{0, 1}));
    const std::vector<int> stamps = m_probe->Stamps();
    EXPECT_NE(stamps[0], stamps[1]);
    EXPECT_EQ(Output(1), 3);
    EXPECT_EQ(Output(2), 30);
    EXPECT_EQ(m_control->R2L_GetString(m_control->NextCallId(), 0, 0), "o3");
    EXPECT_EQ(m_window.m_redrawAlls, 1);
    EXPECT_EQ(m_window.m_handler, nullptr) << "the window forgets the handler";
}

// Dismissed, the selection is input 5's value (0 unlinked), nothing sent;
// input 5 selects in range only; the item it names is checked.
TEST_F(DropListControl, DismissingAndInput5)
{
    m_control->SelectItem(6);
    m_probe->m_triggers.clear();
    OpenMenu();
    EXPECT_EQ(Output(1), 0);
    EXPECT_FALSE(m_window.m_handler) << "a dismissed menu's handler goes";
    ValueSource* check = IntOn(m_control, 5, 4);
    OpenMenu();
    EXPECT_EQ(Output(1), 4);
    ASSERT_EQ(m_driver.LastMenu().size(), 30u);
    for (size_t i = 0; i < 30; ++i)
        EXPECT_EQ(m_driver.LastMenu()[i].checked, i == 4) << i;
    EXPECT_TRUE(m_probe->m_triggers.empty());

    check->m_float = 30;
    check->Fire(m_control->NextCallId());
    EXPECT_EQ(Output(1), 4);
    check->m_float = 12;
    check->Fire(m_control->NextCallId());
    EXPECT_EQ(Output(1), 12);
    EXPECT_TRUE(m_probe->m_triggers.empty());
}

// The stored selection survives a load while input 5 is unlinked; a linked
// input 5 decides.
TEST_F(DropListControl, TheStoredSelectionAfterLoad)
{
    m_control->SelectItem(7);
    const std::vector<BYTE> record = SavedData(*m_control);
    auto* again = MakeControl<CInstDropListControl>(237, 3, {0, 1}, Options(30).c_str());
    ASSERT_TRUE(LoadSavedData(*again, record));
    again->OnAfterLoad();
    EXPECT_EQ(again->GetSelected(), 7);
    IntOn(again, 5, 2);
    ASSERT_TRUE(LoadSavedData(*again, record));
    again->OnAfterLoad();
    EXPECT_EQ(again->GetSelected(), 2);
}

// Deleted by a timer while its menu's loop runs: the menu is dismissed, and
// the command that comes afterwards reaches nobody (the sanitizer trees
// check that nothing touches the component).
CInstDropListControl* g_doomed = nullptr;
CInstCustom* g_module = nullptr;

TEST_F(DropListControl, DeletedWhileItsMenuIsOpen)
{
    g_doomed = m_control;
    g_module = Root();
    m_driver.ChooseMenuItem(64003);
    m_driver.WhileNextMenuOpen([this] {
        SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            g_module->GetContent()->DetachInst(g_doomed);
            delete g_doomed;
        });
        m_driver.Advance(10);
    });
    m_open->Fire(m_control->NextCallId());
    m_control = nullptr;
    m_driver.Pump();
    EXPECT_TRUE(m_probe->m_triggers.empty()) << "the menu was dismissed";
    EXPECT_EQ(m_window.m_handler, nullptr) << "a dismissed menu's handler goes";
    m_window.PostMessage(WM_COMMAND, MAKEWPARAM(64003, 0), 0);
    m_driver.Pump();
    EXPECT_TRUE(m_probe->m_triggers.empty());
    EXPECT_EQ(m_window.m_redrawAlls, 0);
}

// No window area, or no engine: no menu, nothing changes.
TEST_F(DropListControl, NoMenuWithoutAWindowAreaOrAnEngine)
{
    Head()->m_answersWndArea = false;
    m_control->R2L_GetInt(m_control->NextCallId(), 2); // the options built
    m_control->SelectItem(5);
    m_probe->m_triggers.clear();
    OpenMenu(64003);
    EXPECT_TRUE(m_driver.LastMenu().empty());
    EXPECT_EQ(Output(1), 5);
    EXPECT_EQ(m_window.m_handler, nullptr);

    std::unique_ptr<CInstBase> loose(CreateInst(nullptr, nullptr, 237, 0, 0));
    loose->L2R_TriggerId(1, 4);
    EXPECT_TRUE(m_driver.LastMenu().empty());
    EXPECT_TRUE(m_probe->m_triggers.empty());
}

// ===========================================================================
// Both

// Stored data reads back to the same bytes; every truncation is refused.
TEST_F(ListControls, StoredDataAndItsTruncations)
{
    for (short typeId : {short(194), short(237)}) {
        SCOPED_TRACE(typeId);
        CInstBase* inst = Make(typeId);
        if (auto* popup = dynamic_cast<CInstPopupListControl*>(inst))
            popup->SetEditText("Mid");
        else
            dynamic_cast<CInstDropListControl*>(inst)->SelectItem(0);
        const std::vector<BYTE> record = SavedData(*inst);
        ASSERT_FALSE(record.empty());
        CInstBase* again = Make(typeId);
        ASSERT_TRUE(LoadSavedData(*again, record));
        EXPECT_EQ(SavedData(*again), record);
        for (size_t size = 0; size < record.size(); ++size)
            EXPECT_FALSE(LoadSavedData(*Make(typeId), std::vector<BYTE>(record.begin(), record.begin() + long(size))))
                << size;
    }
}

} // namespace
} // namespace gui_test
