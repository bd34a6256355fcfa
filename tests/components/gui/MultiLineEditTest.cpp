// The Multi-line Edit off-screen: its box a child of a real window of the
// layer, typed into through the test driver.
#include "components/gui/controls/MultiLineEdit.h"

#include <gtest/gtest.h>

#include <vector>

#include "components/gui/GuiTestSupport.h"
#include "core/GraphTestSupport.h"
#include "platform/window/display/TestDriver.h"

namespace gui_test {
namespace {

using pf::ui::test::Driver;
using pf::ui::test::KeycodeOf;

class MultiLineEdit : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        ASSERT_TRUE(m_window.CreateTop(CRect(0, 0, 640, 480)));
        m_edit = Make<CInstMultiLineEdit>(25, 10, 4);
        ASSERT_NE(m_edit, nullptr);
        m_probe = NewTriggerProbe();
        Link(m_edit, 0, m_probe, 0);
        m_driver.Pump();
        m_probe->m_triggers.clear();
    }
    // The box's rectangle in the window's client area.
    CRect BoxRect() const
    {
        CRect rect;
        m_edit->GetBox()->GetWindowRect(&rect);
        m_window.ScreenToClient(&rect);
        return rect;
    }

    Driver m_driver;
    pf_test::EditWindow m_window;
    CInstMultiLineEdit* m_edit = nullptr;
    TriggerProbe* m_probe = nullptr;
};

// Created at zoom 8 with the window scrolled 16 pixels, the box stands 2
// squares in from the grid position, 32 by 38 squares; moved to the same
// place, and moved by a square and back, it keeps that rectangle.
TEST_F(MultiLineEdit, TheBoxStandsWhereItWasCreated)
{
    m_edit->CreateFrontPanelWindow(&m_window, 8.0f, 16, 0);
    ASSERT_NE(m_edit->GetBox(), nullptr);
    ASSERT_NE(m_edit->GetBox()->GetSafeHwnd(), nullptr);
    EXPECT_TRUE(m_edit->GetBox()->IsWindowVisible());
    const CRect created(80, 48, 80 + 256, 48 + 304);
    EXPECT_EQ(BoxRect(), created);
    m_edit->MoveTo(10, 4, 8.0f);
    EXPECT_EQ(BoxRect(), created);
    m_edit->MoveBy(1, 2, 8.0f);
    EXPECT_EQ(BoxRect(), CRect(88, 64, 88 + 256, 64 + 304));
    m_edit->MoveByAndNotify(-1, -2, 8.0f);
    EXPECT_EQ(BoxRect(), created);
    EXPECT_EQ(m_edit->m_gridX, 10);
    EXPECT_EQ(m_edit->m_gridY, 4);

    m_edit->DestroyFrontPanelWindow();
    EXPECT_EQ(m_edit->GetBox(), nullptr);
    m_edit->MoveTo(12, 5, 8.0f);
    EXPECT_EQ(m_edit->m_gridX, 12);
}

// Each typed change is one trigger and the text on output 0; a text from
// input 0 reaches the box and sends nothing; the text is stored, and every
// truncation is refused, in a file's module record with the reader's
// message.
TEST_F(MultiLineEdit, TypingTriggersAndInputZeroDoesNot)
{
    m_edit->CreateFrontPanelWindow(&m_window, 8.0f, 16, 0);
    const_cast<CWndEditML*>(m_edit->GetBox())->SetFocus();
    m_driver.Type("ab");
    m_driver.Key(KeycodeOf(VK_RETURN));
    m_driver.Type("c");
    EXPECT_EQ(m_probe->m_triggers.size(), 4u);
    EXPECT_EQ(m_edit->R2L_GetString(m_edit->NextCallId(), 0, 0), "ab\r\nc");

    ValueSource* source = NewSource(pf::conn::String);
    Link(source, 0, m_edit, 0);
    m_probe->m_triggers.clear();
    source->m_string = "from input";
    source->Fire(700);
    EXPECT_TRUE(m_probe->m_triggers.empty());
    CString shown;
    m_edit->GetBox()->GetWindowText(shown);
    EXPECT_EQ(shown, "from input");
    EXPECT_EQ(m_edit->R2L_GetString(m_edit->NextCallId(), 0, 0), "from input");

    auto* copy = Make<CInstMultiLineEdit>(25);
    ASSERT_TRUE(LoadSavedData(*copy, SavedData(*m_edit)));
    EXPECT_EQ(copy->GetText(), "from input");
    const std::vector<BYTE> bytes = SavedData(*m_edit);
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(LoadSavedData(*copy, std::vector<BYTE>(bytes.begin(), bytes.begin() + long(length)))) << length;
    ExpectEveryRecordCutRefused(m_engine.get(), *m_edit);
}

} // namespace
} // namespace gui_test
