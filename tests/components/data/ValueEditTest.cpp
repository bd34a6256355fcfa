// The value boxes' in-place editor over a Float, off-screen: every change
// and the end reach the owner, the end notice goes to the schematic window
// before the editor's own, and the editor goes with its window, or quietly
// with an owner that goes first.
#include "components/data/values/ValueEdit.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "components/data/DataTestSupport.h"
#include "components/data/values/ScalarValues.h"
#include "core/GraphTestSupport.h"
#include "platform/window/display/TestDriver.h"

namespace pf_data_test {
namespace {

using pf::ui::test::Driver;
using pf::ui::test::KeycodeOf;

// The schematic window, which also notes how many end notices of the
// editor it had heard when the owner's notice came.
class ValueWindow : public pf_test::EditWindow {
public:
    void NotifyValueChange(const CValueChangeNotify& notice) override
    {
        m_headersBeforeNotice.push_back(m_headers.size());
        EditWindow::NotifyValueChange(notice);
    }
    std::vector<size_t> m_headersBeforeNotice;
};

class ValueEdit : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        ASSERT_TRUE(m_window.CreateTop(CRect(50, 50, 450, 250)));
        m_synth.m_pView = &m_window;
        m_value = Add<CInstFloat>(11);
        m_value->SetValue(0.0f);
        m_downstream = NewProbe(Float);
        Wire(m_value, 0, m_downstream, 0);
        m_driver.Pump();
    }
    void TearDown() override
    {
        m_synth.m_pView = nullptr;
        DataTest::TearDown();
    }
    // Opens the editor as the value box does: owned by the value, a child
    // of the window (id 1), the value text put in silently, the focus given
    // and everything selected.
    CPFEdit* Open()
    {
        auto* editor = new CPFEdit(m_value);
        m_value->m_pEditWnd = editor;
        EXPECT_TRUE(editor->Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(25, 17, 95, 31), &m_window, 1));
        m_value->m_bSilent = true;
        editor->SetWindowText(m_value->m_valueText);
        editor->SetFocus();
        editor->SetSel(0, -1);
        m_value->m_bSilent = false;
        m_hwnd = editor->m_hWnd;
        return editor;
    }

    Driver m_driver;
    ValueWindow m_window;
    CInstFloat* m_value = nullptr;
    TriggerProbe* m_downstream = nullptr;
    HWND m_hwnd = nullptr;
};

// Typing "12" and Return: each change parsed and announced with a new
// stamp (the initial text announced nothing) and the navigator refreshed at
// once; the end reaches the window as one value-box notice, then the
// editor's bare notice; the owner's pointer is cleared and the editor gone.
TEST_F(ValueEdit, TypedValuesGoOutAndTheEndReachesTheWindow)
{
    CPFEdit* editor = Open();
    EXPECT_EQ(editor->GetOwner(), m_value);
    EXPECT_TRUE(m_downstream->m_triggers.empty()) << "the initial text is silent";
    m_window.m_navigatorRefreshes.clear();

    m_driver.Type("12");
    EXPECT_EQ(m_value->GetValue(), 12.0f);
    EXPECT_EQ(m_value->m_valueText, "12");
    ASSERT_EQ(m_downstream->m_triggers.size(), 2u);
    EXPECT_NE(m_downstream->m_triggers[0].stamp, m_downstream->m_triggers[1].stamp);
    EXPECT_EQ(m_window.m_navigatorRefreshes, (std::vector<bool>{true, true}));

    m_driver.Key(KeycodeOf(VK_RETURN));
    ASSERT_EQ(m_window.m_notices.size(), 1u);
    const CValueChangeNotify& notice = m_window.m_notices[0];
    EXPECT_EQ(notice.idFrom, 100u);
    EXPECT_EQ(notice.code, 1u);
    EXPECT_EQ(notice.hwndFrom, m_hwnd);
    EXPECT_EQ(notice.component, m_value);
    EXPECT_EQ(notice.oldText, "0");
    EXPECT_EQ(notice.newText, "12");
    EXPECT_FALSE(notice.flagA);
    EXPECT_FALSE(notice.flagB);
    EXPECT_EQ(m_window.m_headersBeforeNotice, (std::vector<size_t>{0}));
    ASSERT_EQ(m_window.m_headers.size(), 1u);
    EXPECT_EQ(m_window.m_headers[0].wParam, 1u);
    EXPECT_EQ(m_window.m_headers[0].idFrom, 1u);
    EXPECT_EQ(m_window.m_headers[0].code, 1u);
    EXPECT_EQ(m_window.m_headers[0].hwndFrom, m_hwnd);
    EXPECT_EQ(m_downstream->m_triggers.size(), 2u) << "the end announces nothing more";
    EXPECT_EQ(m_value->m_pEditWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandle(m_hwnd), nullptr);
}

// The other ends: Escape puts the old text back (the owner hears that
// change too) and ends with old = new; Tab and a click outside carry their
// flags.
TEST_F(ValueEdit, EscapeTabAndAClickOutside)
{
    struct Case {
        const char* name;
        UINT key; // 0: a click outside
        const char* newText;
        bool tab;
        bool outside;
    };
    for (const Case& c : {Case{"Escape", VK_ESCAPE, "0", false, false}, Case{"Tab", VK_TAB, "7", true, false},
             Case{"a click outside", 0, "7", false, true}}) {
        SCOPED_TRACE(c.name);
        m_value->SetValue(0.0f);
        m_window.m_notices.clear();
        Open();
        m_driver.Type("7");
        if (c.key)
            m_driver.Key(KeycodeOf(c.key));
        else
            m_driver.Click(CPoint(400, 200));
        ASSERT_EQ(m_window.m_notices.size(), 1u);
        EXPECT_EQ(m_window.m_notices[0].oldText, "0");
        EXPECT_EQ(m_window.m_notices[0].newText, c.newText);
        EXPECT_EQ(m_window.m_notices[0].flagA, c.tab);
        EXPECT_EQ(m_window.m_notices[0].flagB, c.outside);
        EXPECT_EQ(m_value->m_valueText, c.newText);
        EXPECT_EQ(m_value->m_pEditWnd, nullptr);
    }
}

// The owner deleted while its editor is open: the editor closes telling
// nobody, and nothing calls into the deleted component (the sanitizer
// trees check).
TEST_F(ValueEdit, AnOwnerThatGoesTakesItsEditorQuietly)
{
    Open();
    m_driver.Type("5");
    m_window.m_navigatorRefreshes.clear();
    m_top->GetContent()->DetachInst(m_value);
    delete m_value;
    m_value = nullptr;
    EXPECT_EQ(CWnd::FromHandle(m_hwnd), nullptr);
    EXPECT_TRUE(m_window.m_notices.empty());
    EXPECT_TRUE(m_window.m_headers.empty());
    EXPECT_TRUE(m_window.m_navigatorRefreshes.empty());
    m_driver.Type("6");
    m_driver.Key(KeycodeOf(VK_RETURN));
    m_driver.Pump();
    EXPECT_TRUE(m_window.m_notices.empty());
}

} // namespace
} // namespace pf_data_test
