// A code component's editor window in the program's edit mode on a real X
// display (a private Xvfb server): typed into with xdotool and ended by a
// click outside.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "components/code/CodeComponent.h"
#include "core/module/InstCustom.h"
#include "editor/references/InstRef.h"
#include "editor/tools/TextWindows.h"
#include "settings/AppSettings.h"
#include "platform/gdiplus/PixelProbe.h"
#include "platform/win32/Locks.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/xvfb/XvfbSupport.h"
#include "support/EditorHost.h"
#include "support/ProgramDisplay.h"
#include "support/TestEnv.h"

namespace {

using pf::ui::test::RunLoopUntil;

constexpr int kTextWindowWaitMs = 30000;
constexpr short kCode = 154;

class TextWindowsXvfb : public pf_test::ProgramDisplayTest {
protected:
    void SetUp() override
    {
        SetUpDisplayCase("text-windows-xvfb", true);
        // The text is compiled while it is typed, so the connectors follow.
        GetAppSettings().m_bCompileAsYouType = true;
    }
    void TearDown() override { GetAppSettings().m_bCompileAsYouType = false; }
};

std::vector<CString> InputNames(CInstCode* code)
{
    std::vector<CString> names;
    for (int i = 0; i < code->GetInputCount(); ++i)
        names.push_back(code->GetInput(i)->m_name);
    return names;
}

// A new schematic in the editor, a Code component on its top module opened
// for editing (the call a double-click on its code area makes), the text
// typed on the keyboard and a click outside: the component compiles its
// text, its connectors follow the declarations, and the window shows the
// text coloured after the edit.
TEST_F(TextWindowsXvfb, TypedCodeCompilesAndItsConnectorsFollow)
{
    pf_test::EditorHost host("", true);
    ASSERT_TRUE(host.Opened());
    CSchematicWnd* window = host.Schematic();
    ASSERT_NE(window, nullptr);
    CInstCode* code = nullptr;
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        const CInstRef made
            = window->GetModifier().CreateInstAt(CInstRef(host.Doc().GetTopModule()), 32, 32, kCode);
        code = dynamic_cast<CInstCode*>(made.m_pInst);
        ASSERT_NE(code, nullptr);
        window->RedrawAll();
        ASSERT_NE(dynamic_cast<CPFRichEdit*>(code->GetEditor()), nullptr) << "the program's editor";
    }
    ASSERT_TRUE(RunLoopUntil([&] { return pf::ui::test::HasKeyboard(host.Windows().Frame()); }, kTextWindowWaitMs));
    ASSERT_TRUE(pf::ui::test::WaitForDisplay(kTextWindowWaitMs));
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        code->OpenEditor();
    }
    auto* editor = static_cast<CPFRichEdit*>(code->GetEditor());
    ASSERT_TRUE(editor->IsOpen());
    ASSERT_TRUE(RunLoopUntil([&] { return CWnd::GetFocus() == &editor->GetView(); }, kTextWindowWaitMs));

    const std::string typed = "streamin a; streamout b; b = a*2;";
    Xdotool({"type", "--delay", "20", typed});
    ASSERT_TRUE(RunLoopUntil([&] { return code->GetSourceText() == typed.c_str(); }, kTextWindowWaitMs))
        << code->GetSourceText().GetString();

    CRect box;
    editor->GetWindow().GetWindowRect(&box);
    CRect frame;
    host.Windows().Frame()->GetWindowRect(&frame);
    const CPoint outside(box.right + 40, box.bottom + 40);
    ASSERT_TRUE(frame.PtInRect(outside));
    Xdotool({"mousemove", "--sync", std::to_string(outside.x), std::to_string(outside.y), "click", "1"});
    ASSERT_TRUE(RunLoopUntil([&] { return !editor->IsOpen(); }, kTextWindowWaitMs));

    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    EXPECT_NE(code->GetCode(), nullptr) << "the text compiled";
    EXPECT_EQ(InputNames(code), (std::vector<CString>{"a"}));
    ASSERT_EQ(code->GetOutputCount(), 2) << "output 0 and b";
    EXPECT_EQ(code->GetOutput(1)->m_name, CString("b"));

    // The schematic shows the text in its colours: magenta keywords.
    window->RedrawAll();
    int magenta = 0;
    ASSERT_TRUE(RunLoopUntil(
        [&] {
            const std::unique_ptr<Gdiplus::Bitmap> picture = host.Picture();
            magenta = picture ? pf_test::CountColour(*picture, 0xffff00ff, 60) : 0;
            return magenta > 20;
        },
        kTextWindowWaitMs))
        << magenta;
}

} // namespace
