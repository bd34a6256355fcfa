// Windows as such: creation and destruction order, windows that delete
// themselves, re-parenting, geometry and hit-testing, icons.
#include <gtest/gtest.h>

#include "platform/window/WindowTestSupport.h"
#include "platform/window/display/TestDriver.h"

namespace {

using pf::ui::test::Driver;
using pf_test::Log;
using pf_test::Only;
using pf_test::ProbeWnd;

// Logs creation and can refuse it.
class CreationProbe : public ProbeWnd {
public:
    // The base keeps its log reference private, so a second one to the same log is held here.
    // Entries written through it carry no "name:" prefix; Only still matches them, since a missing
    // colon makes it compare the whole entry.
    CreationProbe(std::string name, Log& log, bool refuse)
        : ProbeWnd(std::move(name), log), m_log(log), m_refuse(refuse)
    { }
    int OnCreate(LPCREATESTRUCT cs) override
    {
        m_log.push_back(pf::FormatC("create %dx%d", cs->cx, cs->cy));
        // Returning -1 from OnCreate makes the creation fail; 0 lets it go on.
        return m_refuse ? -1 : 0;
    }
    void OnSize(UINT, int cx, int cy) override { m_log.push_back(pf::FormatC("size %dx%d", cx, cy)); }

private:
    Log& m_log;
    bool m_refuse;
};

// Deletes itself when clicked.
class DeletedOnClick : public CWnd {
public:
    // The flag belongs to the test, since the object itself cannot be asked once it is gone.
    explicit DeletedOnClick(bool& deleted) : m_deleted(deleted) { }
    ~DeletedOnClick() override { m_deleted = true; }
    // No member may be touched after this, and the object must come from new.
    void OnLButtonDown(UINT, CPoint) override { delete this; }

private:
    bool& m_deleted;
};

class WndTest : public ::testing::Test {
protected:
    Driver driver;
    Log log;
};

TEST_F(WndTest, CreationSendsCreateThenSizeAndARefusedCreationLeavesNoWindow)
{
    ProbeWnd parent("P", log);
    ASSERT_TRUE(parent.CreateTop(CRect(0, 0, 100, 100)));
    CreationProbe made("A", log, false), refused("B", log, true);
    ASSERT_TRUE(made.Create(nullptr, "a", WS_VISIBLE, CRect(5, 5, 45, 25), &parent, 7));
    EXPECT_FALSE(refused.Create(nullptr, "b", WS_VISIBLE, CRect(5, 5, 45, 25), &parent, 8));
    EXPECT_EQ(refused.m_hWnd, nullptr);
    // The rectangle (5, 5, 45, 25) gives 40 x 20. The refused window gets no size message but is
    // still told of its destruction; that entry has a prefix because ProbeWnd's OnDestroy writes
    // it.
    EXPECT_EQ(Only(log, {"create", "size", "DESTROY"}),
        (Log{"create 40x20", "size 40x20", "create 40x20", "B:DESTROY"}));
    EXPECT_EQ(parent.GetDlgItem(7), &made);
    EXPECT_EQ(parent.GetDlgItem(8), nullptr);
    EXPECT_EQ(made.GetDlgCtrlID(), 7);
}

TEST_F(WndTest, AParentHearsOfItsDestructionBeforeItsChildrenAndAWindowMayDeleteItself)
{
    auto parent = std::make_unique<ProbeWnd>("P", log);
    ASSERT_TRUE(parent->CreateTop(CRect(0, 0, 100, 100)));
    ProbeWnd a("A", log), b("B", log);
    ASSERT_TRUE(a.CreateChild(parent.get(), CRect(0, 0, 50, 50)));
    ASSERT_TRUE(b.CreateChild(&a, CRect(0, 0, 20, 20)));
    bool deleted = false;
    // Nothing owns this pointer: the click below frees it, and it must not be used afterwards.
    auto* selfDeleting = new DeletedOnClick(deleted);
    ASSERT_TRUE(selfDeleting->Create(nullptr, "", WS_VISIBLE, CRect(60, 60, 90, 90), parent.get(), 3));
    // The parent's client area starts at the screen origin, so (70, 70) falls inside the child's
    // 60 to 90 square.
    driver.Click(CPoint(70, 70));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(parent->GetDlgItem(3), nullptr);

    // Destroyed before it is deleted: a destructor no longer reaches the
    // handlers of the class it belonged to.
    parent->DestroyWindow();
    parent.reset();
    // The order runs from parent to child to grandchild. The window that deleted itself is absent
    // because its class logs nothing.
    EXPECT_EQ(Only(log, {"DESTROY"}), (Log{"P:DESTROY", "A:DESTROY", "B:DESTROY"}));
    // The child objects are locals and outlive their windows; their handles are cleared so that
    // they do not refer to destroyed windows.
    EXPECT_EQ(a.m_hWnd, nullptr);
    EXPECT_EQ(b.m_hWnd, nullptr);
}

TEST_F(WndTest, GeometryConvertsBetweenClientAndScreenThroughEveryParent)
{
    ProbeWnd top("T", log), a("A", log), b("B", log);
    ASSERT_TRUE(top.CreateTop(CRect(100, 50, 300, 250)));
    ASSERT_TRUE(a.CreateChild(&top, CRect(10, 20, 110, 120)));
    ASSERT_TRUE(b.CreateChild(&a, CRect(5, 5, 25, 15)));
    CPoint p(1, 2);
    // Each level adds its offset: x is 1 + 5 + 10 + 100 = 116 and y is 2 + 5 + 20 + 50 = 77.
    b.ClientToScreen(&p);
    EXPECT_EQ(p, CPoint(116, 77));
    // Only the top-level offset comes off again: 116 - 100 = 16 and 77 - 50 = 27.
    top.ScreenToClient(&p);
    EXPECT_EQ(p, CPoint(16, 27));
    EXPECT_EQ(CWnd::WindowFromPoint(CPoint(116, 77)), &b);
    // This point is in the parent's client coordinates, unlike the screen point taken by
    // WindowFromPoint.
    EXPECT_EQ(top.ChildWindowFromPoint(CPoint(12, 22)), &a);
    b.ShowWindow(SW_HIDE);
    EXPECT_EQ(CWnd::WindowFromPoint(CPoint(116, 77)), &a) << "hidden windows are not hit";
    EXPECT_FALSE(b.IsWindowVisible());
    // Hiding changes neither parentage nor the top-level window found through it.
    EXPECT_TRUE(a.IsChild(&b));
    EXPECT_EQ(b.GetTopLevelParent(), &top);
    EXPECT_EQ(CWnd::WindowFromPoint(CPoint(5, 5)), nullptr);
}

TEST_F(WndTest, AChildMovedToTheDesktopStaysWhereItWasAndComesBack)
{
    ProbeWnd top("T", log), view("V", log);
    ASSERT_TRUE(top.CreateTop(CRect(100, 50, 300, 250)));
    ASSERT_TRUE(view.CreateChild(&top, CRect(10, 20, 110, 120)));
    // SetParent answers the former parent; coming back from the desktop it answers null, as
    // GetParent does meanwhile.
    EXPECT_EQ(view.SetParent(CWnd::GetDesktopWindow()), &top);
    EXPECT_EQ(view.GetParent(), nullptr);
    EXPECT_EQ(view.GetTopLevelParent(), &view);
    CRect r;
    view.GetWindowRect(&r);
    // The client offset (10, 20) has become the screen position (100 + 10, 50 + 20), with the size
    // still 100 x 100.
    EXPECT_EQ(r, CRect(110, 70, 210, 170));
    CRect screen;
    CWnd::GetDesktopWindow()->GetWindowRect(&screen);
    view.SetWindowPos(
        &CWnd::wndTopMost, screen.left, screen.top, screen.Width(), screen.Height(), SWP_SHOWWINDOW);
    EXPECT_EQ(CWnd::WindowFromPoint(CPoint(150, 100)), &view) << "topmost over the screen";
    EXPECT_EQ(view.SetParent(&top), nullptr);
    // Coordinates count from the parent's client area again, and the size has to be set back too,
    // because the view was stretched over the whole screen.
    view.MoveWindow(10, 20, 100, 100);
    view.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(110, 70, 210, 170));
    EXPECT_EQ(CWnd::WindowFromPoint(CPoint(150, 100)), &view);
    // The view ends at (210, 170), so this point finds the parent behind it.
    EXPECT_EQ(CWnd::WindowFromPoint(CPoint(250, 200)), &top);
}

TEST_F(WndTest, IconsAreKeptByTheWindowAndGoWithIt)
{
    const auto icon = std::make_shared<const Gdiplus::Bitmap>(16, 16);
    ProbeWnd top("T", log);
    top.SetWindowIcons({icon});
    EXPECT_TRUE(top.GetWindowIcons().empty()) << "nothing before the window exists";
    ASSERT_TRUE(top.CreateTop(CRect(0, 0, 100, 100)));
    top.SetWindowIcons({icon, icon});
    EXPECT_EQ(top.GetWindowIcons().size(), 2u);
    // One reference is the test's own and two are the window's, as the same icon was given twice.
    EXPECT_EQ(icon.use_count(), 3) << "shared, not copied";
    top.SetWindowIcons({});
    EXPECT_TRUE(top.GetWindowIcons().empty());
    top.SetWindowIcons({icon});
    top.DestroyWindow();
    EXPECT_TRUE(top.GetWindowIcons().empty());
    // The window object is still alive here, so the references went with DestroyWindow and not
    // with the destructor.
    EXPECT_EQ(icon.use_count(), 1) << "let go with the window";
}

} // namespace
