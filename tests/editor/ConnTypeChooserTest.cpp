// The connector type chooser over a module connector component's pin,
// driven through the window layer: its palette and current type, its place
// on the screen, its picture, and the ways it closes with and without a
// change.
#include "editor/tools/ConnTypeChooser.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/SymbolLibrary.h"
#include "editor/EditTestSupport.h"
#include "editor/undo/UndoValueActions.h"
#include "platform/gdiplus/Graphics.h"
#include "support/Golden.h"

namespace {

using editor_test::EditWorld;
using pf::ui::test::KeycodeOf;

// Each test opens the chooser with Open, acts on it through the driver's pointer and keys, and
// then asks Closed whether the window is gone. The undo history and the root module's bytes tell
// whether the component changed.
class ConnTypeChooser : public EditWorld {
protected:
    void SetUp() override
    {
        // The base world is set up first, since the frame and the driver are used right after. The
        // frame takes the focus because the chooser closes when the focus moves to another window.
        EditWorld::SetUp();
        m_frame.ShowWindow(SW_SHOW);
        m_driver.Focus(&m_frame);
    }

    // A Module Input component of the type, in the root module; its pin is
    // its connector 0.
    CInstBase* Port(int type, int x = 4, int y = 4)
    {
        // The type number goes through its name index to the input symbol, whose type id is what
        // Make places.
        return Make(::GetModuleInputSymbol(ConnectorTypeToNameIndex(type))->GetTypeId(), x, y);
    }
    // The handle is stored at opening, so Closed can be asked after the chooser object may be
    // gone. A refused opening gives null and clears the handle of an earlier one.
    CConnTypeChooser* Open(CInstBase* port, CPoint screen = CPoint(80, 80))
    {
        CConnTypeChooser* chooser = m_window->OpenConnTypeChooser(CInstRef(port), 0, screen);
        m_hwnd = chooser ? chooser->GetSafeHwnd() : nullptr;
        return chooser;
    }
    // Both sides must agree: the handle no longer maps to a window, and the schematic window has
    // dropped its chooser. The test's own chooser pointer is not touched here.
    bool Closed() const { return CWnd::FromHandle(m_hwnd) == nullptr && !m_window->GetConnTypeChooser(); }
    CPoint Screen(CConnTypeChooser* chooser, CPoint client)
    {
        chooser->ClientToScreen(&client);
        return client;
    }
    // Returns a list and not one name, so a comparison also fails when two cells are marked or
    // none is.
    static std::vector<std::string> Current(const CConnTypeChooser& chooser)
    {
        std::vector<std::string> names;
        for (const CConnTypeChooser::Item& item : chooser.GetItems())
            if (item.current)
                names.push_back(item.name.std());
        return names;
    }
    // The result points into the chooser's own items, so use it only while the chooser is open; an
    // unknown name gives null.
    static const CConnTypeChooser::Item* Find(const CConnTypeChooser& chooser, const char* name)
    {
        for (const CConnTypeChooser::Item& item : chooser.GetItems())
            if (item.name == name)
                return &item;
        return nullptr;
    }

    void Press(UINT vk) { m_driver.Key(KeycodeOf(vk)); }

    HWND m_hwnd = nullptr;
};

TEST_F(ConnTypeChooser, ThePaletteAndItsLayout)
{
    CConnTypeChooser* chooser = Open(Port(pf::conn::Float));
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->GetItems().size(), 30u);
    EXPECT_EQ(chooser->GetPopupSize(), CSize(66, 218));
    CRect window;
    chooser->GetClientRect(&window);
    EXPECT_EQ(window.Size(), CSize(66, 218));
    const struct {
        const char* name;
        CPoint at;
    } cells[] = {{"Template", {0, 0}}, {"Float", {0, 20}}, {"Stream", {0, 65}}, {"Midi", {0, 130}},
        {"Bus", {42, 130}}, {"View", {0, 155}}, {"PointArray", {42, 195}}};
    for (const auto& cell : cells) {
        const CConnTypeChooser::Item* item = Find(*chooser, cell.name);
        ASSERT_NE(item, nullptr) << cell.name;
        EXPECT_EQ(CPoint(item->x, item->y), cell.at) << cell.name;
        EXPECT_NE(FindConnectorType(cell.name), 0) << "every cell names a type";
    }
    // The hit area starts one pixel in from the cell's place: Float at (0, 20) gives left 1 and
    // top 21, and is 21 wide and 20 high.
    EXPECT_EQ(CConnTypeChooser::HitRect(*Find(*chooser, "Float")), CRect(1, 21, 22, 41));
    // Red alone counts for about 0.3 of the grey, 0x4C or 76 of 255. The alpha comes out as 0x82
    // whether the source has 0xFF or 0x80.
    EXPECT_EQ(CConnTypeChooser::GreyOf(0xFFFF0000), 0x824C4C4Cu) << "pure red greyed";
    EXPECT_EQ(CConnTypeChooser::GreyOf(0x80FFFFFF), 0x82FFFFFFu);
    chooser->DestroyWindow();
    EXPECT_TRUE(Closed());
}

TEST_F(ConnTypeChooser, TheConnectorsTypeIsCurrent)
{
    CInstBase* adapting = Recording(Symbol({{pf::conn::Stream, 0, 1}}, {}), 30, 4);
    CInstBase* plain = Recording(Symbol({{pf::conn::Float, 0, 1}}, {}), 30, 14);
    const struct {
        const char* name;
        CInstBase* port;
        std::vector<std::string> current;
    } cases[] = {
        {"an adaptive connector", Port(pf::conn::Template), {"Template"}},
        {"a connector adapting its stream type", adapting, {"Stream"}},
        {"a Float connector", plain, {"Float"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CConnTypeChooser* chooser = Open(c.port);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(Current(*chooser), c.current);
        // Before any click, the chosen name is already that of the current type.
        EXPECT_EQ(chooser->GetChosenName().std(), c.current.front());
        Press(VK_ESCAPE);
        EXPECT_TRUE(Closed());
    }
}

TEST_F(ConnTypeChooser, ClicksBetweenCellsKeepItOpen)
{
    CConnTypeChooser* chooser = Open(Port(pf::conn::Template));
    ASSERT_NE(chooser, nullptr);
    // The first point is left of the cells, whose hit areas start at x = 1; the second is just
    // above Stream's, which starts at y = 66.
    for (const CPoint point : {CPoint(0, 10), CPoint(10, 63)}) {
        m_driver.Click(Screen(chooser, point));
        EXPECT_FALSE(Closed()) << point.x << "," << point.y;
    }
    EXPECT_TRUE(History().GetDone().empty());
    // The hover frame follows the pointer over the cells only.
    m_driver.Move(Screen(chooser, CPoint(5, 25)));
    EXPECT_EQ(chooser->GetHoverRect(), CRect(1, 21, 22, 41));
    m_driver.Move(Screen(chooser, CPoint(10, 63)));
    EXPECT_TRUE(chooser->GetHoverRect().IsRectEmpty());
    Press(VK_ESCAPE);
}

TEST_F(ConnTypeChooser, ItClosesWithoutAChange)
{
    CInstBase* port = Port(pf::conn::Template);
    const std::vector<BYTE> before = RootBytes();
    CWnd other;
    ASSERT_TRUE(other.CreateEx(
        0, nullptr, "other", WS_OVERLAPPED | WS_CAPTION, 600, 600, 100, 100, nullptr, nullptr));
    other.ShowWindow(SW_SHOW);
    // Enter is among these: it closes the chooser and applies nothing. The outside click lands 30
    // pixels left of the chooser's client area.
    const struct {
        const char* name;
        std::function<void(CConnTypeChooser*)> close;
    } cases[] = {
        {"Escape", [&](CConnTypeChooser*) { Press(VK_ESCAPE); }},
        {"Tab", [&](CConnTypeChooser*) { Press(VK_TAB); }},
        {"Enter", [&](CConnTypeChooser*) { Press(VK_RETURN); }},
        {"the focus to another window", [&](CConnTypeChooser*) { m_driver.Focus(&other); }},
        {"a click outside",
            [&](CConnTypeChooser* chooser) { m_driver.Click(Screen(chooser, CPoint(-30, 40))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One case leaves the focus on the other window, so each round starts by giving it back to
        // the frame.
        m_driver.Focus(&m_frame);
        CConnTypeChooser* chooser = Open(port);
        ASSERT_NE(chooser, nullptr);
        c.close(chooser);
        EXPECT_TRUE(Closed());
        EXPECT_TRUE(History().GetDone().empty());
        // An empty history alone would miss a change made without an edit, so the saved bytes are
        // compared too.
        EXPECT_EQ(RootBytes(), before);
    }
    other.DestroyWindow();
}

TEST_F(ConnTypeChooser, AClickOnATypeChangesTheConnectorAsOneEdit)
{
    CInstBase* port = Port(pf::conn::Template);
    const std::vector<BYTE> before = RootBytes();
    CConnTypeChooser* chooser = Open(port);
    ASSERT_NE(chooser, nullptr);
    // (10, 30) lies inside Float's hit area, (1, 21) to (22, 41).
    m_driver.Click(Screen(chooser, CPoint(10, 30)));
    EXPECT_TRUE(Closed());
    ASSERT_EQ(History().GetDone().size(), 1u);
    EXPECT_NE(dynamic_cast<CUndoSetConnectorType*>(History().GetDone().front().get()), nullptr);
    EXPECT_EQ(CInstRef(port).GetConnectorType(0), pf::conn::Float);
    ASSERT_TRUE(m_window->UndoGroup());
    EXPECT_EQ(RootBytes(), before);
}

TEST_F(ConnTypeChooser, NearTheScreensCornerItMovesToStayVisible)
{
    CConnTypeChooser* chooser = Open(Port(pf::conn::Float), CPoint(1270, 1020));
    ASSERT_NE(chooser, nullptr);
    CRect rect;
    chooser->GetWindowRect(&rect);
    // The 66 x 218 popup is pushed back until it ends at 1214 + 66 = 1280 and 806 + 218 = 1024.
    EXPECT_EQ(rect.TopLeft(), CPoint(1214, 806));
    Press(VK_ESCAPE);
}

TEST_F(ConnTypeChooser, ThePictureOverATemplateInput)
{
    CConnTypeChooser* chooser = Open(Port(pf::conn::Template));
    ASSERT_NE(chooser, nullptr);
    // The hover frame depends on the pointer, so it is placed before painting and stays there for
    // both pictures.
    m_driver.Move(Screen(chooser, CPoint(30, 90)));
    Gdiplus::Bitmap picture(66, 218, Gdiplus::PixelFormat32bppPARGB);
    {
        // The inner scope ends the Graphics before the bitmap is read for the comparison.
        Gdiplus::Graphics graphics(&picture);
        chooser->Paint(graphics);
    }
    EXPECT_TRUE(pf_test::MatchesGoldenImage(picture, "editor/conn-type-chooser"));
    // Waiting messages are handled first, so the screenshot shows the window painted for this
    // pointer position.
    m_driver.Pump();
    const std::unique_ptr<Gdiplus::Bitmap> shown = pf::ui::test::Screenshot(chooser);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(pf_test::ImagesAlike(*shown, picture, "conn-type-chooser-shown"));
    Press(VK_ESCAPE);
}

} // namespace
