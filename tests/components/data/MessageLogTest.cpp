// The Message Log in a View line, through real links: the lines it writes
// for triggers coming down and repaint requests coming up, what it passes
// on and announces; and the Sync component.
#include <gtest/gtest.h>

#include "components/data/DataTestSupport.h"
#include "components/data/system/MessageLog.h"

namespace pf_data_test {
namespace {

class MessageLog : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        m_log = Add<CInstMessageLog>(68);
        m_view = NewSource(View);
        m_clear = NewSource(Trigger);
        m_viewOut = NewProbe(View);
        m_textOut = NewProbe(String);
        Link(m_view, 0, m_log, 0);
        Link(m_clear, 0, m_log, 1);
        Link(m_log, 0, m_viewOut, 0);
        Link(m_log, 1, m_textOut, 0);
        // Linking the inputs logged and cleared: start from an empty log.
        m_log->m_log.Empty();
        m_viewOut->m_triggers.clear();
        m_textOut->m_triggers.clear();
    }

    CInstMessageLog* m_log = nullptr;
    ValueSource* m_view = nullptr;
    ValueSource* m_clear = nullptr;
    TriggerProbe* m_viewOut = nullptr;
    TriggerProbe* m_textOut = nullptr;
};

TEST_F(MessageLog, LogsTriggersDownAndRepaintsUp)
{
    m_view->Fire(17);
    m_view->Fire(18);
    m_viewOut->m_inputs[0]->Redraw(19);
    const char* const expected = "L2R_Trigger(17,0)\r\nL2R_Trigger(18,0)\r\nR2L_Invalidate(19,0)\r\n";
    EXPECT_EQ(m_log->m_log, expected);
    EXPECT_EQ(m_viewOut->Stamps(), (std::vector<int>{17, 18}));
    EXPECT_EQ(m_textOut->Stamps(), (std::vector<int>{17, 18, 19}));
    // The String output answers the log.
    EXPECT_EQ(m_textOut->m_inputs[0]->GetString(m_synth.NextCallId(), 0), expected);
}

TEST_F(MessageLog, ClearEmptiesTheLogAndAnnouncesIt)
{
    m_view->Fire(5);
    m_textOut->m_triggers.clear();
    m_clear->Fire(6);
    EXPECT_TRUE(m_log->m_log.IsEmpty());
    EXPECT_EQ(m_textOut->Stamps(), std::vector<int>{6});
    EXPECT_TRUE(m_textOut->m_inputs[0]->GetString(m_synth.NextCallId(), 0).IsEmpty());
}

TEST_F(MessageLog, ARepaintThroughTheStringOutputIsNotLogged)
{
    m_textOut->m_inputs[0]->Redraw(20);
    EXPECT_TRUE(m_log->m_log.IsEmpty());
    EXPECT_TRUE(m_textOut->m_triggers.empty());
}

TEST_F(MessageLog, LinkingTheViewInputLogsALine)
{
    auto* log = Add<CInstMessageLog>(68);
    Link(NewSource(View), 0, log, 0);
    EXPECT_EQ(log->m_log.Left(12), "L2R_Trigger(");
}

TEST_F(MessageLog, SyncHasAStringInputAndNoBehaviour)
{
    auto* sync = Add<CInstSync>(126);
    ValueSource* text = NewSource(String);
    Link(text, 0, sync, 0);
    text->Fire(m_synth.NextCallId());
    EXPECT_EQ(sync->GetInputCount(), 1);
    EXPECT_EQ(sync->GetOutputCount(), 0);
    EXPECT_EQ(sync->GetHelpText(), "");
}

} // namespace
} // namespace pf_data_test
