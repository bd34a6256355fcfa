// The name editor and the connector type chooser in the program's edit mode
// on a real X display (a private Xvfb server), driven with xdotool: a name
// typed into a component's label, and a module input's type chosen from the
// chooser its pin opens; each is one recorded edit.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/module/InstCustom.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/SymbolLibrary.h"
#include "editor/tools/ConnTypeChooser.h"
#include "editor/references/InstRef.h"
#include "editor/undo/UndoValueActions.h"
#include "platform/win32/Locks.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/xvfb/XvfbSupport.h"
#include "support/EditorHost.h"
#include "support/ProgramDisplay.h"

namespace {

using pf::ui::test::RunLoopUntil;

constexpr int kChooserWaitMs = 30000;
constexpr short kFloatTypeId = 11;

// Each test makes its own EditorHost as a local, so the editor closes when the test body ends.
class NameEditorChooserXvfb : public pf_test::ProgramDisplayTest {
protected:
    void SetUp() override { SetUpDisplayCase("name-editor-chooser-xvfb", true); }

    // A component of the type placed on the new schematic's top module, the
    // window shown and holding the keyboard.
    CInstBase* Place(pf_test::EditorHost& host, short typeId)
    {
        // The window is used unchecked, so a caller must first assert that the host has opened.
        CSchematicWnd* window = host.Schematic();
        CInstBase* inst = nullptr;
        {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            // The 200s are zoomed coordinates, not squares: at zoom 10 they mean square 20.
            inst = window->GetModifier()
                       .CreateInstAt(CInstRef(host.Doc().GetTopModule()), 200, 200, typeId)
                       .m_pInst;
            window->RedrawAll();
        }
        // EXPECT, because ASSERT can't be used in a function that returns a value. A wait that
        // runs out marks the test failed, yet the component is still returned and the test goes
        // on.
        EXPECT_TRUE(RunLoopUntil([&] { return pf::ui::test::HasKeyboard(host.Windows().Frame()); }, kChooserWaitMs));
        EXPECT_TRUE(pf::ui::test::WaitForDisplay(kChooserWaitMs));
        return inst;
    }
    // A view rectangle's centre on the screen.
    static CPoint ScreenCentre(CSchematicWnd* window, const Gdiplus::RectF& view)
    {
        // The rectangle goes from view to client coordinates, and only its centre on to the
        // screen. Fractions are cut: a left edge of 100 and a width of 41 give 120.
        const Gdiplus::RectF client = window->GetModifier().ViewToClientRect(view);
        CPoint point(int(client.X + client.Width / 2.0f), int(client.Y + client.Height / 2.0f));
        window->ClientToScreen(&point);
        return point;
    }
    static void Click(CPoint screen, int button)
    {
        // Button 1 is the left one and 3 the right one. "--sync" waits for a motion, so the
        // pointer must not already be at the point.
        Xdotool({"mousemove", "--sync", std::to_string(screen.x), std::to_string(screen.y), "click",
            std::to_string(button)});
    }
    // Counts the commands of one class among those done and not undone, so a test can check its
    // own kind of edit whatever else was recorded. The callers hold GraphMutex.
    template <class Action> static int Recorded(CSchematicWnd* window)
    {
        int count = 0;
        for (const auto& command : window->GetUndoHistory().GetDone())
            count += dynamic_cast<Action*>(command.get()) != nullptr;
        return count;
    }
};

TEST_F(NameEditorChooserXvfb, ANameTypedIntoALabelIsOneRename)
{
    pf_test::EditorHost host("", true);
    ASSERT_TRUE(host.Opened());
    CSchematicWnd* window = host.Schematic();
    CInstBase* value = Place(host, kFloatTypeId);
    ASSERT_NE(value, nullptr);
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        // The old name is set directly, not through an edit, so the one rename counted at the end
        // is the typed one.
        value->m_caption = "Gain";
        window->RedrawAll();
    }
    const float zoom = window->GetModifier().GetZoom();

    Click(ScreenCentre(window, CInstRef(value).GetLabelRect(zoom)), 1);
    // The edit box first has to exist and then to hold the focus; keys typed earlier would go to
    // another window.
    ASSERT_TRUE(RunLoopUntil([&] { return window->GetLabelEdit().GetSafeHwnd() != nullptr; }, kChooserWaitMs));
    ASSERT_TRUE(RunLoopUntil([&] { return CWnd::GetFocus() == &window->GetLabelEdit(); }, kChooserWaitMs));
    Xdotool({"type", "--delay", "20", "Osc"});
    Xdotool({"key", "Return"});
    // Return ends the edit, and the box's window going away is the sign that the caption can be
    // read.
    ASSERT_TRUE(RunLoopUntil([&] { return window->GetLabelEdit().GetSafeHwnd() == nullptr; }, kChooserWaitMs));

    // Declared after the host and so released before the host is destroyed.
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    // "Osc" and not "GainOsc": the typed text replaces the old name.
    EXPECT_EQ(value->m_caption.std(), "Osc");
    EXPECT_EQ(Recorded<CUndoSetName>(window), 1);
}

TEST_F(NameEditorChooserXvfb, AModuleInputTakesTheTypeChosenAtItsPin)
{
    pf_test::EditorHost host("", true);
    ASSERT_TRUE(host.Opened());
    CSchematicWnd* window = host.Schematic();
    // The component's type id is looked up from the connector type, so the test starts from an
    // input whose type is still Template and any other choice is a change.
    const short portType = ::GetModuleInputSymbol(ConnectorTypeToNameIndex(pf::conn::Template))->GetTypeId();
    CInstBase* port = Place(host, portType);
    ASSERT_NE(port, nullptr);
    const float zoom = window->GetModifier().GetZoom();

    // A right click on connector 0, the pin whose type is checked at the end.
    Click(ScreenCentre(window, CInstRef(port).GetConnectorRect(0, zoom)), 3);
    ASSERT_TRUE(RunLoopUntil([&] { return window->GetConnTypeChooser() != nullptr; }, kChooserWaitMs));
    CConnTypeChooser* chooser = window->GetConnTypeChooser();
    EXPECT_EQ(chooser->GetChosenName().std(), "Template");
    ASSERT_TRUE(pf::ui::test::WaitForDisplay(kChooserWaitMs));
    CRect popup;
    chooser->GetWindowRect(&popup);
    // Entry 9 of the palette has to be Stream, as the last checks expect, so a change in the
    // palette's order needs a new index here. HitRect is relative to the popup: with its corner at
    // (300, 200), a centre of (20, 45) is clicked at (320, 245).
    const CRect stream = CConnTypeChooser::HitRect(CConnTypeChooser::MakePalette()[9]);
    Click(popup.TopLeft() + stream.CenterPoint(), 1);
    // The choice closes the chooser, so its pointer isn't used after this click.
    ASSERT_TRUE(RunLoopUntil([&] { return window->GetConnTypeChooser() == nullptr; }, kChooserWaitMs));

    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    EXPECT_EQ(CInstRef(port).GetConnectorType(0), pf::conn::Stream);
    EXPECT_EQ(Recorded<CUndoSetConnectorType>(window), 1);
}

} // namespace
