// The name editor of the schematic window, typed into through the window
// layer: a changed name is one rename, Tab and Shift+Tab move the editor on
// (wrapping), Escape and an unchanged name record nothing.
#include "editor/tools/LabelEdit.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/EditTestSupport.h"
#include "editor/undo/UndoValueActions.h"
#include "platform/window/input/KeyCodes.h"

namespace {

using editor_test::EditWorld;
using pf::ui::test::KeycodeOf;

class LabelEdit : public EditWorld {
protected:
    // The base sets up the window and driver first. The frame is then shown and given the focus,
    // since the tests type through the window layer. The three components are created from left to
    // right, which is also the order Tab visits them in.
    void SetUp() override
    {
        EditWorld::SetUp();
        m_frame.ShowWindow(SW_SHOW);
        m_driver.Focus(&m_frame);
        m_a = Float(2, 4);
        m_b = Float(20, 4);
        m_c = Float(38, 4);
        m_a->m_caption = "A";
        m_b->m_caption = "B";
        m_c->m_caption = "C";
    }

    CLabelEdit& Editor() { return m_window->GetLabelEdit(); }
    // The editor object is reachable through the window all the time; whether it is open shows
    // only in its window handle.
    bool Open() { return Editor().GetSafeHwnd() != nullptr; }
    std::string EditorText()
    {
        CString text;
        Editor().GetWindowText(text);
        return text.std();
    }
    CInstBase* LabelInst() { return m_window->GetGestures().labelInst.m_pInst; }
    // The component must be set before opening, because the editor takes its name from labelInst.
    // A failed assertion leaves only this helper, not the test that called it.
    void OpenOn(CInstBase* inst)
    {
        m_window->GetGestures().labelInst = CInstRef(inst);
        m_window->OpenLabelEditor();
        ASSERT_TRUE(Open());
    }
    // Counts only the rename commands among the done ones, so other recorded edits don't disturb
    // the result.
    int Renames()
    {
        int count = 0;
        for (const auto& command : History().GetDone())
            count += dynamic_cast<CUndoSetName*>(command.get()) != nullptr;
        return count;
    }
    void Press(UINT vk) { m_driver.Key(KeycodeOf(vk)); }

    CInstBase* m_a = nullptr;
    CInstBase* m_b = nullptr;
    CInstBase* m_c = nullptr;
};

TEST_F(LabelEdit, OpensOverTheLabelWithTheNameSelected)
{
    OpenOn(m_a);
    EXPECT_EQ(EditorText(), "A");
    EXPECT_EQ(Editor().GetDlgCtrlID(), int(CLabelEdit::kControlId));
    EXPECT_EQ(Editor().GetParent(), m_window.get());
    EXPECT_TRUE(m_window->GetGestures().labelEditing);
    // The editor's line lies inside the label box.
    CRect rect;
    Editor().GetWindowRect(&rect);
    m_window->ScreenToClient(&rect);
    const Gdiplus::RectF label = Modifier().ViewToClientRect(CInstRef(m_a).GetLabelRect(kZoom));
    EXPECT_GT(rect.Width(), 0);
    EXPECT_GT(rect.Height(), 0);
    // The editor's middle may be off the label's middle by at most half the label's height, which
    // keeps it within the box vertically.
    EXPECT_NEAR(rect.CenterPoint().y, label.Y + label.Height / 2.0f, label.Height / 2.0f);
    EXPECT_GE(rect.left, int(label.X));
    // Opening again while it is open changes nothing.
    m_window->GetGestures().labelInst = CInstRef(m_b);
    m_window->OpenLabelEditor();
    EXPECT_EQ(EditorText(), "A");
}

TEST_F(LabelEdit, TabRenamesAndMovesOnWrappingAfterTheLast)
{
    OpenOn(m_a);
    // The old name is selected on opening, so typing replaces it: the result is "Osc" and not
    // "AOsc".
    m_driver.Type("Osc");
    Press(VK_TAB);
    EXPECT_EQ(m_a->m_caption.std(), "Osc");
    EXPECT_EQ(Renames(), 1);
    ASSERT_TRUE(Open());
    EXPECT_EQ(LabelInst(), m_b);
    EXPECT_EQ(EditorText(), "B");

    Press(VK_TAB);
    EXPECT_EQ(LabelInst(), m_c);
    Press(VK_TAB);
    EXPECT_EQ(Renames(), 1) << "unchanged names record nothing";
    ASSERT_TRUE(Open());
    EXPECT_EQ(LabelInst(), m_a) << "wrapped to the first";
    EXPECT_EQ(EditorText(), "Osc");

    // Shift is held down around the Tab press. From the first component, going back wraps to the
    // last.
    m_driver.KeyDown(KeycodeOf(VK_SHIFT));
    Press(VK_TAB);
    m_driver.KeyUp(KeycodeOf(VK_SHIFT));
    EXPECT_EQ(LabelInst(), m_c) << "Shift+Tab goes back";

    // The rename undoes and redoes by bytes.
    Press(VK_ESCAPE);
    // The snapshot is taken with the editor closed and the rename in place, so redo has to restore
    // exactly this state.
    const std::vector<BYTE> renamed = RootBytes();
    ASSERT_TRUE(m_window->UndoGroup());
    EXPECT_EQ(m_a->m_caption.std(), "A");
    ASSERT_TRUE(m_window->RedoGroup());
    EXPECT_EQ(RootBytes(), renamed);
}

TEST_F(LabelEdit, EscapeClosesWithoutRenaming)
{
    OpenOn(m_b);
    m_driver.Type("Osc");
    Press(VK_ESCAPE);
    EXPECT_FALSE(Open());
    EXPECT_EQ(m_b->m_caption.std(), "B");
    // The typed text is dropped before it becomes a command, so there is nothing to undo.
    EXPECT_TRUE(History().GetDone().empty());
    EXPECT_EQ(LabelInst(), nullptr);
    EXPECT_FALSE(m_window->GetGestures().labelEditing);
}

TEST_F(LabelEdit, EnterAndAClickOutsideRenameOnce)
{
    OpenOn(m_b);
    m_driver.Type("Osc");
    Press(VK_RETURN);
    EXPECT_FALSE(Open());
    EXPECT_EQ(m_b->m_caption.std(), "Osc");
    EXPECT_EQ(Renames(), 1);

    OpenOn(m_c);
    m_driver.Type("Env");
    CPoint outside(290, 190);
    // The driver clicks at screen positions, so the point inside the window is converted first.
    m_window->ClientToScreen(&outside);
    m_driver.Click(outside);
    EXPECT_FALSE(Open());
    EXPECT_EQ(m_c->m_caption.std(), "Env");
    // The count covers the whole history: one rename from Enter and one from the click.
    EXPECT_EQ(Renames(), 2);
    EXPECT_EQ(LabelInst(), nullptr);
}

TEST_F(LabelEdit, TheWindowGoingClosesTheEditorAsTheFocusLeaves)
{
    OpenOn(m_a);
    m_driver.Type("Osc");
    // The focus leaves first: the typed name is kept, as at any focus loss.
    m_window->DestroyWindow();
    // The editor, the component and the history are still read after the window is destroyed, so
    // their objects have to outlast its handle.
    EXPECT_FALSE(Open());
    EXPECT_EQ(m_a->m_caption.std(), "Osc");
    EXPECT_EQ(Renames(), 1);
}

} // namespace
