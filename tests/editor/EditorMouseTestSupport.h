// The world of the editor's mouse suites: the program's edit mode on a new
// schematic (EditorHost), the off-screen driver, components placed on the
// top module without being recorded, and the helpers that point at them on
// the screen, read the undo history and prove its byte round trip.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ProgramServices.h"
#include "components/gui/ModuleGui.h"
#include "core/graph/Link.h"
#include "core/module/InstCustom.h"
#include "editor/EditorPoints.h"
#include "editor/EditorTestSupport.h"
#include "editor/window/SchematicWnd.h"
#include "editor/undo/UndoInstActions.h"
#include "editor/undo/UndoLinkActions.h"
#include "editor/undo/UndoPanelActions.h"
#include "settings/AppSettings.h"
#include "shell/EXEDoc.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Ui.h"
#include "support/EditorHost.h"
#include "support/TestEnv.h"

namespace editor_test {

using pf::ui::test::Button;
using pf::ui::test::KeycodeOf;

class EditorMouseWorld : public ::testing::Test {
protected:
    static constexpr float kZoom = 10.0f;
    static constexpr short kFloat = 11;
    static constexpr short kModule = 1;
    static constexpr short kModuleInput = 138;
    static constexpr short kModuleGui = 16;
    static constexpr short kGuiObject = 146;
    static constexpr short kFloatToArea = 54;

    static void SetUpTestSuite() { s_services = std::make_unique<pf::ProgramServices>(pf::ProgramSources()); }
    static void TearDownTestSuite() { s_services.reset(); }

    void SetUp() override
    {
        // The editor reads the user's settings from the install folder.
        pf_test::SetInstallFolder(pf_test::ScratchDir("editor-mouse"));
        m_settings = GetAppSettings();
        m_host = std::make_unique<pf_test::EditorHost>("", true);
        ASSERT_TRUE(m_host->Opened());
        m_window = m_host->Schematic();
        Modifier().SetZoom(kZoom);
        Modifier().SetViewOrigin(0.0f, 0.0f);
        m_driver.Pump();
    }
    void TearDown() override
    {
        m_host.reset();
        GetAppSettings() = m_settings;
    }

    CSchematicModifier& Modifier() { return m_window->GetModifier(); }
    CInstCustom* Top() { return m_host->Doc().GetTopModule(); }
    std::vector<BYTE> Bytes() { return SavedBytes(*Top()); }

    // A component whose box starts at the grid point of the module (the top
    // module unless given), not recorded.
    CInstBase* Place(short type, int x, int y, CInstCustom* module = nullptr)
    {
        CInstCustom* parent = module ? module : Top();
        CInstBase* made
            = Modifier()
                  .CreateInstAt(CInstRef(parent), int(float(x) * kZoom), int(float(y) * kZoom), type)
                  .m_pInst;
        EXPECT_NE(made, nullptr);
        if (!made)
            return nullptr;
        const Gdiplus::Rect box = CInstRef(made).GetGridRect();
        made->m_gridX = BYTE(made->m_gridX + x - box.X);
        made->m_gridY = BYTE(made->m_gridY + y - box.Y);
        return made;
    }
    CLink* Link(CInstBase* from, int out, CInstBase* to, int in)
    {
        return Top()->CreateLink(from, to, out, in);
    }

    // A module at grid (40, 10) whose Module GUI shows one GUI Object per
    // place (grid squares in the panel), each 4 x 3 squares (two Floats
    // through an F2A); the module selected with its panel open for
    // editing. Not recorded.
    CInstCustom* OpenPanel(const std::vector<Gdiplus::PointF>& places)
    {
        auto* module = static_cast<CInstCustom*>(Place(kModule, 40, 10));
        CInstBase* gui = Place(kModuleGui, 2, 2, module);
        m_panelGui = gui;
        CInstBase* area = Place(kFloatToArea, 2, 10, module);
        CInstBase* width = Place(kFloat, 2, 20, module);
        CInstBase* height = Place(kFloat, 2, 26, module);
        SetValue(width, "4");
        SetValue(height, "3");
        std::vector<CLink*> links{
            module->CreateLink(width, area, 0, 2), module->CreateLink(height, area, 0, 3)};
        for (size_t i = 0; i < places.size(); ++i) {
            auto* item = dynamic_cast<CInstGuiObject*>(Place(kGuiObject, 20, 2, module));
            EXPECT_NE(item, nullptr);
            if (!item)
                return module;
            links.push_back(module->CreateLink(gui, item, 0, 0));
            links.push_back(module->CreateLink(area, item, 0, 1));
            m_panelItems.push_back(item);
        }
        for (CLink* link : links) {
            EXPECT_NE(link, nullptr);
            if (!link)
                return module;
            link->GetStart()->LinksChanged();
            link->GetEnd()->OnLinksChanged();
        }
        // A panel of 30 x 16 squares.
        if (auto* panel = dynamic_cast<CInstGuiObject*>(gui))
            panel->SetViewSize(30.0f, 16.0f);
        for (size_t i = 0; i < places.size(); ++i)
            static_cast<CInstGuiObject*>(m_panelItems[i])->MoveItemBy(places[i].X, places[i].Y);
        CInstRef(module).TogglePanelEdit();
        EXPECT_FALSE(CInstRef(module).IsPanelLive());
        Modifier().SetSelection({CInstRef(module)});
        m_window->RedrawAll();
        m_panelModule = module;
        return module;
    }
    static void SetValue(CInstBase* value, const char* text)
    {
        CString edited(text);
        CPtrArray items{&edited};
        value->OnEditDone(&items);
    }
    // A point of the open panel (pixels from its top-left at the zoom) on
    // the screen.
    CPoint PanelPoint(float x, float y)
    {
        const CPoint view = CEditPanel(CInstRef(m_panelModule)).PanelToWindow(int(x), int(y), kZoom);
        return Screen(Gdiplus::PointF(float(view.x), float(view.y)));
    }
    // An item's area in the panel, grid squares.
    static Gdiplus::RectF AreaOf(CInstBase* item) { return CEditPanel::GetItemArea(item); }

    CPoint Screen(const Gdiplus::PointF& view) { return ScreenOf(*m_window, view); }
    CPoint ScreenOfClient(CPoint client)
    {
        m_window->ClientToScreen(&client);
        return client;
    }
    Gdiplus::PointF MiddleOf(CLink* link) { return editor_test::MiddleOf(link, Modifier().GetZoom()); }
    CPoint Connector(CInstBase* inst, int n) { return ConnectorOf(*m_window, inst, n); }
    CPoint Body(CInstBase* inst) { return BodyOf(*m_window, inst); }
    // Each gesture starts after the double-click time: two quick presses
    // at one place are a double-click.
    void Drag(CPoint from, CPoint to, Button button = Button::Left)
    {
        m_driver.Advance(GetDoubleClickTime() + 1);
        m_driver.Press(from, button);
        m_driver.Move(CPoint((from.x + to.x) / 2, (from.y + to.y) / 2));
        m_driver.Move(to);
        m_driver.Release(to, button);
        m_driver.Pump();
    }
    void Click(CPoint at, Button button = Button::Left)
    {
        m_driver.Advance(GetDoubleClickTime() + 1);
        m_driver.Click(at, button);
        m_driver.Pump();
    }
    void HoldKey(UINT vk) { m_driver.KeyDown(KeycodeOf(vk)); }
    void LetGo(UINT vk) { m_driver.KeyUp(KeycodeOf(vk)); }

    // The done actions, oldest first: their kinds, "+" before one grouped
    // with the action before it.
    std::vector<std::string> History()
    {
        std::vector<std::string> kinds;
        for (const auto& command : m_window->GetUndoHistory().GetDone())
            kinds.push_back((command->IsGrouped() ? "+" : "") + KindOf(command.get()));
        return kinds;
    }
    static std::string KindOf(CUndoCommand* command)
    {
        if (dynamic_cast<CUndoMoveInsts*>(command))
            return "Move";
        if (dynamic_cast<CUndoDeleteInsts*>(command))
            return "DeleteInsts";
        if (dynamic_cast<CUndoMakeModule*>(command))
            return "MakeModule";
        if (dynamic_cast<CUndoResizeInst*>(command))
            return "Resize";
        if (dynamic_cast<CUndoAddLink*>(command))
            return "AddLink";
        if (dynamic_cast<CUndoDeleteLink*>(command))
            return "DeleteLink";
        if (dynamic_cast<CUndoRemoveInputLink*>(command))
            return "RemoveInputLink";
        if (dynamic_cast<CUndoMoveLinkEnd*>(command))
            return "MoveLinkEnd";
        if (dynamic_cast<CUndoReorderLink*>(command))
            return "ReorderLink";
        if (dynamic_cast<CUndoLinkPoints*>(command))
            return "LinkPoints";
        if (dynamic_cast<CUndoAddInsts*>(command))
            return "AddInsts";
        if (dynamic_cast<CUndoMovePanelItems*>(command))
            return "MovePanelItems";
        if (dynamic_cast<CUndoWirelessOrder*>(command))
            return "WirelessOrder";
        if (dynamic_cast<CUndoSetViewSize*>(command))
            return "SetViewSize";
        if (dynamic_cast<CUndoSetPanelRect*>(command))
            return "SetPanelRect";
        return "other";
    }
    // Every group undone gives back the bytes before, every group redone
    // those after.
    void RoundTrip(const std::vector<BYTE>& before, int groups = 1)
    {
        const std::vector<BYTE> after = Bytes();
        EXPECT_NE(before, after) << "nothing changed";
        for (int i = 0; i < groups; ++i)
            ASSERT_TRUE(m_window->UndoGroup());
        EXPECT_EQ(Bytes(), before) << "undone";
        for (int i = 0; i < groups; ++i)
            ASSERT_TRUE(m_window->RedoGroup());
        EXPECT_EQ(Bytes(), after) << "redone";
    }
    std::vector<CInstBase*> Selection()
    {
        std::vector<CInstBase*> insts;
        for (const CInstRef& ref : Modifier().GetSelection())
            insts.push_back(ref.m_pInst);
        return insts;
    }

    std::vector<CInstBase*> m_panelItems;
    CInstCustom* m_panelModule = nullptr;
    CInstBase* m_panelGui = nullptr;
    static inline std::unique_ptr<pf::ProgramServices> s_services;
    pf::ui::test::Driver m_driver;
    CAppSettings m_settings;
    std::unique_ptr<pf_test::EditorHost> m_host;
    CSchematicWnd* m_window = nullptr;
};

} // namespace editor_test
