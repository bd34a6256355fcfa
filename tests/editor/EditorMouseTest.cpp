// The editor's mouse off-screen: selection by click, double-click
// navigation, the context menus, the connector type chooser's request, the
// cursor table, the window without its editing flag, and popup-menu
// handlers. The program's edit mode on a new schematic, real engine, the
// driver's pointer and keys.
#include "core/wireless/Wireless.h"
#include "editor/tools/ConnTypeChooser.h"
#include "editor/EditorMouseTestSupport.h"
#include "editor/window/EditorResources.h"
#include "engine/Synth.h"

namespace editor_test {
namespace {

class EditorMouse : public EditorMouseWorld {
protected:
    CInstBase* Shown() { return m_host->Doc().GetSynth().GetShownModule(); }
    // A point on the canvas with nothing on it.
    CPoint EmptySpace() { return ScreenOfClient(CPoint(700, 400)); }
    // A child panel of the open panel: a wireless output "panel" on the
    // panel's view, and in the panel's module a module whose wireless input
    // "panel" shows one GUI Object, 4 x 3 squares at the place. Its item.
    CInstBase* ChildPanel(const Gdiplus::PointF& place)
    {
        constexpr short kWirelessOutput = 401;
        constexpr short kWirelessInput = 402;
        auto* output = dynamic_cast<CInstWirelessOutput*>(Place(kWirelessOutput, 14, 2, m_panelModule));
        auto* child = static_cast<CInstCustom*>(Place(kModule, 14, 10, m_panelModule));
        auto* input = dynamic_cast<CInstWirelessInput*>(Place(kWirelessInput, 2, 2, child));
        auto* item = dynamic_cast<CInstGuiObject*>(Place(kGuiObject, 10, 2, child));
        CInstBase* area = Place(kFloatToArea, 10, 10, child);
        CInstBase* size = Place(kFloat, 2, 10, child);
        EXPECT_TRUE(output && input && item && area && size);
        if (!output || !input || !item || !area || !size)
            return nullptr;
        SetValue(size, "3");
        CInstRef(output).SetLabelText("panel");
        output->SetInType(0, pf::conn::View);
        CInstRef(input).SetLabelText("panel");
        input->GetOutput(0)->SetType(pf::conn::View);
        const std::vector<CLink*> links{m_panelModule->CreateLink(m_panelGui, output, 0, 0),
            child->CreateLink(input, item, 0, 0), child->CreateLink(size, area, 0, 2),
            child->CreateLink(size, area, 0, 3), child->CreateLink(area, item, 0, 1)};
        for (CLink* link : links) {
            EXPECT_NE(link, nullptr);
            if (!link)
                return nullptr;
            link->GetStart()->LinksChanged();
            link->GetEnd()->OnLinksChanged();
        }
        output->Relink();
        item->MoveItemBy(place.X, place.Y);
        return item;
    }
};

TEST_F(EditorMouse, AShiftClickTogglesAComponentInTheSelection)
{
    CInstBase* a = Place(kFloat, 4, 4);
    CInstBase* b = Place(kFloat, 4, 12);
    Click(Body(a));
    EXPECT_EQ(Selection(), std::vector<CInstBase*>({a}));
    HoldKey(VK_SHIFT);
    Click(Body(b));
    EXPECT_EQ(Selection(), std::vector<CInstBase*>({a, b}));
    Click(Body(a));
    LetGo(VK_SHIFT);
    EXPECT_EQ(Selection(), std::vector<CInstBase*>({b}));
    Click(EmptySpace());
    EXPECT_TRUE(Selection().empty());
    EXPECT_TRUE(History().empty());
}

// The status bar names the selection as soon as a click or a key changed
// it, before the pointer moves again.
TEST_F(EditorMouse, TheStatusBarFollowsTheSelection)
{
    CInstBase* a = Place(kFloat, 4, 4);
    CInstBase* b = Place(kFloat, 4, 12);
    const auto status = [this] { return m_host->Windows().EditorFrame()->GetStatusBar()->GetPaneText(0).std(); };
    Click(Body(a));
    EXPECT_EQ(status(), "1 Component Selected");
    HoldKey(VK_SHIFT);
    Click(Body(b));
    LetGo(VK_SHIFT);
    EXPECT_EQ(status(), "2 Components Selected");
    Click(EmptySpace());
    EXPECT_EQ(status(), "Ready");
    Click(Body(b));
    EXPECT_EQ(status(), "1 Component Selected");
    m_driver.Key(KeycodeOf(VK_DELETE));
    m_driver.Pump();
    ASSERT_EQ(Top()->GetContentSize(), 1);
    EXPECT_EQ(status(), "Ready");
}

TEST_F(EditorMouse, ADoubleClickEntersAModuleAndOnEmptySpaceLeavesIt)
{
    auto* module = static_cast<CInstCustom*>(Place(kModule, 6, 6));
    m_driver.Advance(GetDoubleClickTime() + 1);
    m_driver.Click(Body(module));
    m_driver.Click(Body(module));
    m_driver.Pump();
    EXPECT_EQ(Shown(), module);
    m_driver.Advance(GetDoubleClickTime() + 1);
    m_driver.Click(EmptySpace());
    m_driver.Click(EmptySpace());
    m_driver.Pump();
    EXPECT_EQ(Shown(), Top());
    EXPECT_TRUE(History().empty());
}

TEST_F(EditorMouse, TheComponentMenuDeletesTheSelection)
{
    CInstBase* value = Place(kFloat, 4, 4);
    Place(kFloat, 4, 12);
    const std::vector<BYTE> before = Bytes();
    m_driver.ChooseMenuItem(kCmdDelete);
    Click(Body(value), Button::Right);
    std::vector<UINT> offered;
    for (const pf::ui::test::MenuItemSeen& item : m_driver.LastMenu())
        offered.push_back(item.id);
    EXPECT_EQ(offered, std::vector<UINT>({kCmdDelete, kCmdMakeModule}));
    EXPECT_EQ(History(), std::vector<std::string>({"DeleteInsts"}));
    EXPECT_EQ(Top()->GetContentSize(), 1);
    RoundTrip(before);
}

// Which sub-menu a right click opens: the items it offers.
TEST_F(EditorMouse, ARightClickOpensTheSubMenuOfWhatIsUnderThePointer)
{
    CInstBase* module = Place(kModule, 70, 4);
    CInstBase* a = Place(kFloat, 4, 4);
    CInstBase* b = Place(kFloat, 40, 30);
    ASSERT_NE(Link(a, 0, b, 0), nullptr);
    const Gdiplus::PointF middle = MiddleOf(Modifier().GetShownModuleLinks().front());
    CInstRef under;
    ASSERT_FALSE(Modifier().HitTestInst(int(middle.X), int(middle.Y), under));
    struct Case {
        const char* name;
        CPoint at;
        std::vector<UINT> items;
    };
    const Case cases[] = {
        {"empty space", EmptySpace(), {kCmdUpToParent, kCmdResetZoom}},
        {"a module", Body(module), {kCmdMoveIntoModule, kCmdDelete, kCmdMakeModule}},
        {"a link", Screen(middle),
            {kCmdDeleteLink, kCmdAddBendPoint, kCmdRemoveBendPoint, kCmdStraightenLink}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Click(c.at, Button::Right);
        std::vector<UINT> offered;
        for (const pf::ui::test::MenuItemSeen& item : m_driver.LastMenu())
            offered.push_back(item.id);
        EXPECT_EQ(offered, c.items);
    }
    EXPECT_TRUE(History().empty());
}

// The other commands of the sub-menus for empty space and the selection.
TEST_F(EditorMouse, TheContextCommandsNavigateZoomAndMakeModules)
{
    auto* module = static_cast<CInstCustom*>(Place(kModule, 40, 4));
    CInstBase* value = Place(kFloat, 4, 4);
    Place(kFloat, 6, 6, module);
    // Inside the module: up to its parent.
    ASSERT_TRUE(Modifier().ShowInside(CInstRef(module)));
    m_driver.ChooseMenuItem(kCmdUpToParent);
    Click(EmptySpace(), Button::Right);
    EXPECT_EQ(Shown(), Top());
    // Zoomed in: back to the default zoom at the canvas corner.
    Modifier().SetZoom(25.0f);
    Modifier().SetViewOrigin(30.0f, 40.0f);
    m_driver.ChooseMenuItem(kCmdResetZoom);
    Click(EmptySpace(), Button::Right);
    EXPECT_FLOAT_EQ(Modifier().GetZoom(), GetAppSettings().m_defaultZoom);
    EXPECT_FLOAT_EQ(Modifier().GetViewOrigin().X, 0.0f);
    Modifier().SetZoom(kZoom);
    // On a module: into it.
    m_driver.ChooseMenuItem(kCmdMoveIntoModule);
    Click(Body(module), Button::Right);
    EXPECT_EQ(Shown(), module);
    ASSERT_TRUE(Modifier().ShowParentModule());
    EXPECT_TRUE(History().empty());
    // On a component: a module made of it.
    Modifier().SetZoom(kZoom);
    const std::vector<BYTE> before = Bytes();
    m_driver.ChooseMenuItem(kCmdMakeModule);
    Click(Body(value), Button::Right);
    EXPECT_EQ(History(), std::vector<std::string>({"MakeModule"}));
    RoundTrip(before);
}

TEST_F(EditorMouse, RightClickOutOfModuleShowsTheParentInsteadOfAMenu)
{
    auto* module = static_cast<CInstCustom*>(Place(kModule, 6, 6));
    ASSERT_TRUE(Modifier().ShowInside(CInstRef(module)));
    GetAppSettings().m_bRightClickOutOfModule = true;
    Click(EmptySpace(), Button::Right);
    EXPECT_EQ(Shown(), Top());
    EXPECT_TRUE(m_driver.LastMenu().empty());
}

TEST_F(EditorMouse, ARightClickOnAModuleConnectorOpensTheTypeChooser)
{
    CInstBase* input = Place(kModuleInput, 4, 4);
    const CInstRef ref(input);
    ASSERT_TRUE(ref.IsModuleConnectorComponent());
    const int connector = ref.GetInputCount();
    Click(Connector(input, connector), Button::Right);
    CConnTypeChooser* chooser = m_window->GetConnTypeChooser();
    ASSERT_NE(chooser, nullptr);
    CRect popup;
    chooser->GetWindowRect(&popup);
    EXPECT_EQ(popup.TopLeft(), Connector(input, connector));
    EXPECT_TRUE(m_driver.LastMenu().empty());
    chooser->DestroyWindow();
    EXPECT_EQ(m_window->GetConnTypeChooser(), nullptr);
}

// The cursor the table names for a place, and the sizing cursor on the
// grip.
TEST_F(EditorMouse, TheCursorFollowsThePlaceUnderThePointer)
{
    CInstBase* value = Place(kFloat, 4, 4);
    const CInstRef ref(value);
    m_driver.Move(Connector(value, ref.GetInputCount()));
    EXPECT_EQ(m_window->GetCursorId(), kCursorLinkTarget);
    m_driver.Move(Body(value));
    EXPECT_EQ(m_window->GetCursorId(), kCursorComponent);
    EXPECT_FALSE(m_window->IsSizingCursor());
    Modifier().SetSelection({ref});
    const Gdiplus::RectF box = ref.GetPixelRect(kZoom);
    const CPoint grip
        = Screen(Gdiplus::PointF(box.X + box.Width - kZoom / 2.0f, box.Y + box.Height - kZoom / 2.0f));
    m_driver.Move(grip);
    EXPECT_TRUE(m_window->IsSizingCursor());
    m_driver.Press(grip);
    m_driver.Move(CPoint(grip.x + 25, grip.y));
    EXPECT_TRUE(m_window->IsSizingCursor());
    m_driver.Release(CPoint(grip.x + 25, grip.y));
    m_driver.Move(EmptySpace());
    EXPECT_EQ(m_window->GetCursorId(), 0);
    EXPECT_FALSE(m_window->IsSizingCursor());
}

// In the root module, where the top module and the default devices are
// linked, a window without its editing flag changes nothing and selects
// nothing whatever is clicked.
TEST_F(EditorMouse, WithoutTheEditingFlagPressesChangeNothing)
{
    ASSERT_TRUE(Modifier().ShowParentModule());
    CInstCustom* root = m_host->Doc().GetSynth().GetRootInstCustom();
    ASSERT_EQ(Shown(), root);
    Modifier().ClearSelection(false);
    std::vector<CLink*> links = Modifier().GetShownModuleLinks();
    if (links.empty()) {
        // Two components stand for a device and its partner.
        CInstBase* device = Place(kFloat, 60, 4, root);
        CInstBase* partner = Place(kFloat, 90, 20, root);
        ASSERT_NE(root->CreateLink(device, partner, 0, 0), nullptr);
        links = Modifier().GetShownModuleLinks();
    }
    ASSERT_FALSE(links.empty());
    m_window->SetEditable(false);
    const std::vector<BYTE> before = SavedBytes(*root);
    HoldKey(VK_CONTROL);
    Click(Screen(MiddleOf(links.front())));
    LetGo(VK_CONTROL);
    Drag(ScreenOfClient(CPoint(1, 1)), ScreenOfClient(CPoint(900, 500)));
    Click(EmptySpace());
    EXPECT_EQ(SavedBytes(*root), before);
    EXPECT_TRUE(Selection().empty());
    EXPECT_TRUE(History().empty());
}

// A component's popup handler takes only its own menu's commands, and goes
// once its menu closed without a choice and the user clicks on.
TEST_F(EditorMouse, APopupHandlerGetsOnlyItsMenusCommands)
{
    std::vector<int> chosen;
    m_window->SetPopupMenuHandler([&chosen](int index) { chosen.push_back(index); });
    m_window->SendMessage(WM_COMMAND, MAKEWPARAM(1030, EN_CHANGE), 0);
    EXPECT_TRUE(chosen.empty());
    Click(EmptySpace());
    m_window->SendMessage(WM_COMMAND, MAKEWPARAM(CSchematicViewBase::kPopupMenuFirstId + 2, 0), 0);
    EXPECT_TRUE(chosen.empty());
    m_window->SetPopupMenuHandler([&chosen](int index) { chosen.push_back(index); });
    m_window->SendMessage(WM_COMMAND, MAKEWPARAM(CSchematicViewBase::kPopupMenuFirstId + 2, 0), 0);
    EXPECT_EQ(chosen, std::vector<int>({2}));
}

// The cursor over a module's open edit panel (items 4 x 3 squares at (1, 4)
// and (7, 4) of a panel of 30 x 16 squares; the first selected, its label
// above it), and during its drags: the row of the table for each place.
TEST_F(EditorMouse, TheCursorOverAnOpenEditPanelFollowsTheTable)
{
    OpenPanel({Gdiplus::PointF(1.0f, 4.0f), Gdiplus::PointF(7.0f, 4.0f)});
    Click(PanelPoint(20.0f, 50.0f));
    ASSERT_EQ(m_window->GetEditPanel().GetSelectionCount(), 1);
    constexpr int kSizing = -1;
    struct Case {
        const char* name;
        Gdiplus::PointF at; // panel pixels
        int cursor;
    };
    const Case cases[] = {
        {"an item", {90.0f, 50.0f}, kCursorPanelItem},
        {"the left edge", {1.0f, 100.0f}, kCursorPanelEdgeX},
        {"the right edge", {299.0f, 100.0f}, kCursorPanelEdgeX},
        {"the top edge", {150.0f, 1.0f}, kCursorPanelEdgeY},
        {"the bottom edge", {150.0f, 159.0f}, kCursorPanelEdgeY},
        {"the selection's label", {60.0f, 33.0f}, kCursorPanelLabel},
        {"the selected item's handle", {50.0f, 70.0f}, kSizing},
        {"elsewhere in the panel", {200.0f, 120.0f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_driver.Move(PanelPoint(c.at.X, c.at.Y));
        EXPECT_EQ(m_window->IsSizingCursor(), c.cursor == kSizing);
        EXPECT_EQ(m_window->GetCursorId(), c.cursor == kSizing ? 0 : c.cursor);
    }
    // During the drags: an item moved, an edge moved.
    const struct {
        const char* name;
        Gdiplus::PointF from;
        int cursor;
    } drags[] = {
        {"dragging an item", {20.0f, 50.0f}, kCursorMove},
        {"dragging the right edge", {300.0f, 100.0f}, kCursorPanelEdgeX},
        {"dragging the bottom edge", {150.0f, 160.0f}, kCursorPanelEdgeY},
        {"a band", {200.0f, 120.0f}, 0},
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(d.name);
        const CPoint from = PanelPoint(d.from.X, d.from.Y);
        m_driver.Advance(GetDoubleClickTime() + 1);
        m_driver.Press(from);
        m_driver.Move(CPoint(from.x - 7, from.y - 7));
        EXPECT_EQ(m_window->GetCursorId(), d.cursor);
        m_driver.Release(CPoint(from.x - 7, from.y - 7));
        m_driver.Pump();
    }
}

// A double-click in an open edit panel is the panel's: on a child panel it
// chooses it and selects its items; the module is not entered.
TEST_F(EditorMouse, ADoubleClickInAnOpenEditPanelChoosesTheChildPanel)
{
    OpenPanel({Gdiplus::PointF(1.0f, 4.0f)});
    CInstBase* child = ChildPanel(Gdiplus::PointF(12.0f, 4.0f));
    ASSERT_NE(child, nullptr);
    m_window->RedrawAll();
    const CEditPanel& panel = m_window->GetEditPanel();
    for (const Gdiplus::PointF at : {Gdiplus::PointF(200.0f, 120.0f), Gdiplus::PointF(135.0f, 55.0f)}) {
        m_driver.Advance(GetDoubleClickTime() + 1);
        m_driver.Click(PanelPoint(at.X, at.Y));
        m_driver.Click(PanelPoint(at.X, at.Y));
        m_driver.Pump();
        EXPECT_EQ(Shown(), Top());
    }
    ASSERT_NE(panel.GetSelectedSubPanel().GetInput(), nullptr);
    EXPECT_EQ(panel.GetSelection(), std::vector<CInstBase*>({child}));
    EXPECT_TRUE(History().empty());
}

} // namespace
} // namespace editor_test
