// The history's lists, its saved point and its group undo and redo, on
// commands that only log what reaches them.
#include "editor/undo/UndoHistory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs an undo history on commands that append a line to a shared log when they are done, undone,
// redone or destroyed, so that the order of those calls can be compared as a list of strings. The
// fixture hands each new command over to the history, which does it at once; a test then moves
// whole groups back and forth and looks at the log, the done and undone lists or the modified
// state. Taking the log empties it, which keeps set-up steps out of the next comparison.
class LoggingCommand : public CUndoCommand {
public:
    LoggingCommand(std::string name, bool grouped, std::vector<std::string>* log)
        : m_name(std::move(name)), m_grouped(grouped), m_pLog(log)
    { }
    ~LoggingCommand() override { m_pLog->push_back("delete " + m_name); }
    void Do() override { m_pLog->push_back("do " + m_name); }
    void Undo() override { m_pLog->push_back("undo " + m_name); }
    void Redo() override { m_pLog->push_back("redo " + m_name); }
    bool IsGrouped() const override { return m_grouped; }

private:
    std::string m_name;
    bool m_grouped;
    std::vector<std::string>* m_pLog;
};

class UndoHistoryTest : public ::testing::Test {
protected:
    void Push(const char* name, bool grouped = false)
    {
        m_history.Push(std::make_unique<LoggingCommand>(name, grouped, &m_log));
    }
    // Empties the vector in place, so the pointers to it held by the commands stay good.
    std::vector<std::string> TakeLog() { return std::exchange(m_log, {}); }

    // Declared before the history so that it is destroyed after it: commands still held at the end
    // of a test write their "delete" lines here.
    std::vector<std::string> m_log;
    CUndoHistory m_history;
};

TEST_F(UndoHistoryTest, ModifiedFollowsTheSavedPoint)
{
    EXPECT_FALSE(m_history.IsModified());
    Push("A");
    EXPECT_TRUE(m_history.IsModified());
    m_history.UndoGroup();
    EXPECT_FALSE(m_history.IsModified());
    m_history.RedoGroup();
    EXPECT_TRUE(m_history.IsModified());
}

TEST_F(UndoHistoryTest, UndoingBackToTheSavedPointIsUnmodified)
{
    Push("A");
    Push("B");
    m_history.UndoGroup();
    EXPECT_TRUE(m_history.IsModified());
    m_history.UndoGroup();
    EXPECT_FALSE(m_history.IsModified());
}

TEST_F(UndoHistoryTest, APushDeletesTheUndoneAndANewSavedPointFollows)
{
    Push("A");
    m_history.UndoGroup();
    TakeLog();
    Push("C");
    // The new command is done before the undone one is destroyed.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"do C", "delete A"}));
    EXPECT_TRUE(m_history.IsModified());
    EXPECT_FALSE(m_history.CanRedo());
    m_history.UndoGroup();
    EXPECT_FALSE(m_history.IsModified());
}

TEST_F(UndoHistoryTest, GroupsGoAndComeBackTogetherInOrder)
{
    Push("a1");
    Push("a2", true);
    Push("a3", true);
    Push("b1");
    TakeLog();
    // b1 is not grouped and goes alone; the next undo takes a3 and a2, which are grouped, and
    // stops after a1, which is not.
    EXPECT_EQ(m_history.UndoGroup().size(), 1u);
    EXPECT_EQ(m_history.UndoGroup().size(), 3u);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"undo b1", "undo a3", "undo a2", "undo a1"}));
    EXPECT_FALSE(m_history.CanUndo());
    EXPECT_EQ(m_history.RedoGroup().size(), 3u);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"redo a1", "redo a2", "redo a3"}));
    EXPECT_TRUE(m_history.CanRedo());
    EXPECT_TRUE(m_history.GetDone().back()->m_bDone);
    // Only b1 is still undone here, as the redo stopped before it, the start of the next group.
    EXPECT_FALSE(m_history.GetUndone().back()->m_bDone);
}

TEST_F(UndoHistoryTest, NothingToUndoOrRedoMovesNothing)
{
    EXPECT_TRUE(m_history.UndoGroup().empty());
    EXPECT_TRUE(m_history.RedoGroup().empty());
    EXPECT_TRUE(m_log.empty());
}

} // namespace

// MarkSaved makes the current position the saved state: moving away from it
// and back answers modified and unmodified; once the saved position's action
// is dropped by a new edit, nothing is the saved state any more.
TEST_F(UndoHistoryTest, TheSavedStateIsThePositionMarked)
{
    Push("A");
    Push("B");
    m_history.MarkSaved();
    EXPECT_FALSE(m_history.IsModified());
    m_history.UndoGroup();
    EXPECT_TRUE(m_history.IsModified());
    m_history.RedoGroup();
    EXPECT_FALSE(m_history.IsModified());
    Push("C");
    EXPECT_TRUE(m_history.IsModified());
    m_history.UndoGroup();
    EXPECT_FALSE(m_history.IsModified());

    // Takes back B, the saved position's own action, so that pushing D drops it along with C.
    m_history.UndoGroup();
    Push("D");
    m_history.UndoGroup();
    EXPECT_TRUE(m_history.IsModified()) << "B is gone: the saved state cannot come back";
    // Undoes A as well: the empty history no longer counts as saved, since MarkSaved moved the
    // saved point to B.
    m_history.UndoGroup();
    EXPECT_TRUE(m_history.IsModified());
}

TEST_F(UndoHistoryTest, ASaveWithActionsUndoneMarksThePositionBeforeThem)
{
    Push("A");
    m_history.UndoGroup();
    m_history.MarkSaved();
    EXPECT_FALSE(m_history.IsModified());
    m_history.RedoGroup();
    EXPECT_TRUE(m_history.IsModified());
    m_history.UndoGroup();
    EXPECT_FALSE(m_history.IsModified());
}

TEST_F(UndoHistoryTest, TheHeadsNameTheGroupsThatWouldMove)
{
    EXPECT_EQ(m_history.GetUndoHead(), nullptr);
    EXPECT_EQ(m_history.GetRedoHead(), nullptr);
    Push("a1");
    Push("a2", true);
    // The head is a1, the ungrouped command that starts the group, not a2, the last one pushed.
    // The same object is expected as redo head after the undo.
    const CUndoCommand* first = m_history.GetDone().front().get();
    EXPECT_EQ(m_history.GetUndoHead(), first);
    m_history.UndoGroup();
    EXPECT_EQ(m_history.GetRedoHead(), first);
    EXPECT_EQ(m_history.GetUndoHead(), nullptr);
}
