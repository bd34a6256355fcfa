// The code components' editor on the text-editor kit (CPFRichEdit) and the
// Text component's window on the kit's view, off-screen under the test
// driver: what the owner hears while editing and at the end, the owner
// going while its window is open, the factory, and the drawing with and
// without a window.
#include "editor/tools/TextWindows.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EditorTestSupport.h"
#include "components/code/CodeComponent.h"
#include "components/gui/drawing/Text.h"
#include "core/GraphTestSupport.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/PixelProbe.h"
#include "platform/textedit/TextView.h"
#include "platform/window/display/TestDriver.h"
#include "support/Golden.h"

namespace editor_test {
namespace {

using pf::textedit::TextPos;
using pf::ui::test::Driver;
using pf::ui::test::KeycodeOf;

// Opens the editors of code and Text components in an off-screen window and drives them with
// simulated keys, clicks and wheel turns. The fixture installs a factory whose editors count their
// colour refreshes, and makes m_window the engine's schematic window, where the notices about a
// finished edit are collected. A test makes a component, opens its editor and clears the count,
// then sends input and checks text, refreshes and notices. The drawing tests render the display
// editor into a bitmap, or take a screenshot of the open window, and count pixels by colour or
// compare with a stored image.
constexpr short kAssembler = 22;
constexpr short kPlainText = 69;
constexpr short kCode = 154;
// The colours the tests look for: a white text background, magenta for mnemonics and operators,
// blue for registers and for labels found in the text.
constexpr Gdiplus::ARGB kWhite = 0xffffffff;
constexpr Gdiplus::ARGB kMagenta = 0xffff00ff;
constexpr Gdiplus::ARGB kBlue = 0xff0000ff;

// The program's editor, counting the colour refreshes it is asked for: the
// code component asks its editor once per text change it hears of
// (CInstCode::OnTextChanged).
class CountingEditor : public CPFRichEdit {
public:
    using CPFRichEdit::CPFRichEdit;
    void RefreshColouring() override
    {
        // Counts first and then passes the call on, so the text is still coloured as in the
        // program.
        ++refreshes;
        CPFRichEdit::RefreshColouring();
    }
    int refreshes = 0;
};

std::unique_ptr<CCodeEditWnd> MakeCounting(CInstCode* owner)
{
    return std::make_unique<CountingEditor>(owner);
}

class TextWindowsTest : public EditorWorld {
protected:
    void SetUp() override
    {
        EditorWorld::SetUp();
        // Must come before a test makes a code component, since Editor() relies on the component's
        // editor being a CountingEditor.
        SetCodeEditFactory(MakeCounting);
        // Large enough to leave (600, 450) outside the opened editor, which is where the tests
        // click to end an edit.
        ASSERT_TRUE(m_window.CreateTop(CRect(0, 0, 640, 480)));
        m_engine->m_pSchematicWnd = &m_window;
        // Zoom 8 gives the 16 pixel line height on which the pixel checks rely, and the zero
        // origin keeps the components inside the window.
        Root()->SetZoom(8.0f);
        Root()->SetViewOrigin(0.0f, 0.0f);
        m_driver.Pump();
    }
    // The engine lets go of the window first, so nothing reaches it while components are deleted.
    // The content then goes while the window still exists, as an editor left open by a failed test
    // is its child.
    void TearDown() override
    {
        m_engine->m_pSchematicWnd = nullptr;
        DeleteRootContent();
        m_window.DestroyWindow();
        SetCodeEditFactory(nullptr);
        EditorWorld::TearDown();
    }

    CInstCode* MakeCode(short typeId, const char* text)
    {
        auto* code = Make<CInstCode>(typeId, 2, 2);
        if (code)
            code->SetText(text);
        return code;
    }
    static CountingEditor& Editor(CInstCode* code)
    {
        // An unchecked cast, valid only for components made while MakeCounting is the factory. The
        // factory test installs others and uses dynamic_cast instead.
        return *static_cast<CountingEditor*>(code->GetEditor());
    }
    CountingEditor& Open(CInstCode* code)
    {
        code->OpenEditor();
        // Pumping before the count is cleared lets the refreshes caused by opening itself happen
        // first, so tests see only those of their own input.
        m_driver.Pump();
        Editor(code).refreshes = 0;
        return Editor(code);
    }
    // The modifier stays down while the key is tapped, so the editor sees it held when the key
    // arrives.
    void Chord(UINT modifier, UINT vk)
    {
        m_driver.KeyDown(KeycodeOf(modifier));
        m_driver.Key(KeycodeOf(vk));
        m_driver.KeyUp(KeycodeOf(modifier));
    }

    Driver m_driver;
    pf_test::EditWindow m_window;
};

// ---------------------------------------------------------------------------
// Editing and its end

TEST_F(TextWindowsTest, OpensOverTheCodeAreaWithTheFocusAndTheTextColoured)
{
    CInstCode* code = MakeCode(kAssembler, "addps xmm0, x;");
    CountingEditor& editor = Open(code);
    ASSERT_TRUE(editor.IsOpen());
    EXPECT_EQ(editor.GetWindow().GetParent(), &m_window);
    // The focus is on the inner view, which takes the typing, while the mouse capture is on the
    // host window around it, so the host also hears of clicks outside.
    EXPECT_EQ(CWnd::GetFocus(), &editor.GetView());
    EXPECT_EQ(CWnd::GetCapture(), &editor.GetWindow());
    EXPECT_EQ(editor.GetView().GetLineHeight(), 16) << "2 x the module's zoom";
    ASSERT_EQ(editor.GetRuns().size(), 1u);
    // The last position is inclusive: "addps" takes characters 0 to 4, and the first run stops
    // there.
    EXPECT_EQ(editor.GetRuns()[0][0].last, 4) << "the mnemonic alone";
    code->OpenEditor();
    EXPECT_TRUE(editor.IsOpen()) << "a second opening changes nothing";
}

TEST_F(TextWindowsTest, EveryEditOperationTellsTheOwnerOnceAndCopyToo)
{
    CInstCode* code = MakeCode(kAssembler, "fsin;");
    CountingEditor& editor = Open(code);
    // The editor opens with the caret at the start of the text, so the typed letter lands before
    // "fsin;".
    m_driver.Type("f");
    EXPECT_EQ(editor.refreshes, 1);
    EXPECT_EQ(code->GetSourceText(), "ffsin;");
    Chord(VK_CONTROL, 'C');
    EXPECT_EQ(editor.refreshes, 2) << "Copy, though the text stays";
    // Undo counts as an operation too, and the owner's text follows it back to the old one.
    Chord(VK_CONTROL, 'Z');
    EXPECT_EQ(editor.refreshes, 3);
    EXPECT_EQ(code->GetSourceText(), "fsin;");
    EXPECT_TRUE(m_window.m_notices.empty()) << "no end while editing";
}

TEST_F(TextWindowsTest, EachWayOfEndingReportsOnceWithTheOldAndTheNewText)
{
    using End = std::function<void(Driver&, pf_test::EditWindow&, CountingEditor&)>;
    // tab and clickedOutside are the values expected in the notice's flagA and flagB. Tab sets
    // only the first and a click outside only the second, while the other three ways leave both
    // false.
    struct Case {
        const char* what;
        End end;
        bool tab;
        bool clickedOutside;
    };
    const Case cases[] = {
        {"a click outside",
            [](Driver& d, pf_test::EditWindow&, CountingEditor&) { d.Click(CPoint(600, 450)); }, false, true},
        {"Tab", [](Driver& d, pf_test::EditWindow&, CountingEditor&) { d.Key(KeycodeOf(VK_TAB)); }, true,
            false},
        {"Escape", [](Driver& d, pf_test::EditWindow&, CountingEditor&) { d.Key(KeycodeOf(VK_ESCAPE)); },
            false, false},
        {"the focus going elsewhere", [](Driver&, pf_test::EditWindow& w, CountingEditor&) { w.SetFocus(); },
            false, false},
        {"the owner's Close", [](Driver&, pf_test::EditWindow&, CountingEditor& editor) { editor.Close(); },
            false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The window is shared by the cases, so the notice of the case before must go or the count
        // of one would not hold.
        m_window.m_notices.clear();
        CInstCode* code = MakeCode(kAssembler, "fsin;");
        CountingEditor& editor = Open(code);
        // The handle is kept so that the window can be looked up once the editor has closed it.
        const HWND window = editor.GetWindow().GetSafeHwnd();
        // One letter makes the old and new text differ, so the notice shows which is which.
        m_driver.Type("f");
        c.end(m_driver, m_window, editor);
        m_driver.Pump();
        EXPECT_FALSE(editor.IsOpen());
        EXPECT_EQ(CWnd::FromHandle(window), nullptr) << "the window is gone";
        // An assertion because the first notice is read next. Exactly one is expected, even where
        // an ending also moves the focus.
        ASSERT_EQ(m_window.m_notices.size(), 1u);
        const CValueChangeNotify& notice = m_window.m_notices[0];
        EXPECT_EQ(notice.component, code);
        EXPECT_EQ(notice.oldText, "fsin;");
        EXPECT_EQ(notice.newText, "ffsin;");
        EXPECT_EQ(notice.flagA, c.tab);
        EXPECT_EQ(notice.flagB, c.clickedOutside);
        // Nothing after the end reports again.
        editor.Close();
        // Closing again and clicking outside are each a way of ending, but on an editor already
        // closed they add no second notice.
        m_driver.Click(CPoint(600, 450));
        EXPECT_EQ(m_window.m_notices.size(), 1u);
        // The component leaves the module's content before it is deleted, so the content keeps no
        // pointer to it, and the next case starts with a fresh one.
        Root()->GetContent()->DetachInst(code);
        delete code;
    }
}

TEST_F(TextWindowsTest, APressInsideKeepsTheEditAndTheWheelScrollsTheView)
{
    // A hundred lines of 16 pixels are far taller than the window, so the view has room to scroll.
    std::string lines;
    for (int i = 0; i < 100; ++i)
        lines += "fsin;\r\n";
    CInstCode* code = MakeCode(kAssembler, lines.c_str());
    CountingEditor& editor = Open(code);
    CRect rect;
    editor.GetWindow().GetWindowRect(&rect);
    m_driver.Click(rect.TopLeft() + CPoint(20, 20));
    EXPECT_TRUE(editor.IsOpen());
    // 20 pixels below the window's top falls into the second line, index 1, as lines are 16 pixels
    // high.
    EXPECT_EQ(editor.GetView().GetCaret().line, 1);
    EXPECT_EQ(CWnd::GetCapture(), &editor.GetWindow()) << "the host takes the capture back";
    m_driver.Wheel(rect.CenterPoint(), -120);
    m_driver.Wheel(rect.CenterPoint(), -120);
    // Two notches of 120 move the view by six lines, three for each.
    EXPECT_EQ(editor.GetView().GetTopLine(), 6);
    EXPECT_TRUE(m_window.m_notices.empty());
}

TEST_F(TextWindowsTest, AnOwnerDeletedWhileEditingClosesItsWindowWithoutAReport)
{
    CInstCode* code = MakeCode(kAssembler, "fsin;");
    CountingEditor& editor = Open(code);
    // Taken while the editor lives: after the delete below neither code nor editor may be touched,
    // and only the handle can show that the window is gone.
    const HWND window = editor.GetWindow().GetSafeHwnd();
    m_driver.Type("f");
    Root()->GetContent()->DetachInst(code);
    delete code;
    EXPECT_EQ(CWnd::FromHandle(window), nullptr);
    // Typing, Tab and a click outside would change or end a live edit. With the owner gone they
    // must reach no editor, so no notice appears.
    m_driver.Type("x");
    m_driver.Key(KeycodeOf(VK_TAB));
    m_driver.Click(CPoint(600, 450));
    EXPECT_TRUE(m_window.m_notices.empty());
}

TEST_F(TextWindowsTest, TheFactoryMakesTheWindowsUntilItIsTakenAway)
{
    // Replaces the counting factory with the program's own. Each component here is made after the
    // change meant for it, and both its editor and its display editor come from the factory then
    // set.
    SetCodeEditFactory(MakeCodeEditWindow);
    CInstCode* windowed = MakeCode(kCode, "");
    EXPECT_NE(dynamic_cast<CPFRichEdit*>(windowed->GetEditor()), nullptr);
    EXPECT_NE(dynamic_cast<CPFRichEdit*>(windowed->GetDisplayEditor()), nullptr);
    // Without a factory the component still gets editors, but headless ones. This is also the
    // state TearDown leaves behind.
    SetCodeEditFactory(nullptr);
    CInstCode* headless = MakeCode(kCode, "");
    EXPECT_NE(dynamic_cast<CHeadlessCodeEditWnd*>(headless->GetEditor()), nullptr);
    EXPECT_NE(dynamic_cast<CHeadlessCodeEditWnd*>(headless->GetDisplayEditor()), nullptr);
}

// ---------------------------------------------------------------------------
// Drawing

// The display editor of a component drawn into a 300 x 120 box at zoom 8.
std::unique_ptr<Gdiplus::Bitmap> DrawnBox(CInstCode* code)
{
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(300, 120);
    Gdiplus::Graphics graphics(bitmap.get());
    // The grey differs from the editor's white, so a test can tell painted background from pixels
    // left alone.
    graphics.Clear(Gdiplus::Color(0xff808080));
    code->GetDisplayEditor()->DrawContent(&graphics, Gdiplus::Rect(0, 0, 300, 120), 8.0f);
    return bitmap;
}

// The pixels of character columns [from, to) of a line, at zoom 8.
int CountIn(const Gdiplus::Bitmap& bitmap, float charWidth, int line, int from, int to, Gdiplus::ARGB colour)
{
    std::unique_ptr<Gdiplus::Bitmap> cells(bitmap.Clone(int(float(from) * charWidth) + 1, 16 * line,
        int(float(to - from) * charWidth) - 2, 16, Gdiplus::PixelFormat32bppARGB));
    return pf_test::CountColour(*cells, colour, 40);
}

TEST_F(TextWindowsTest, TheBoxShowsTheRunsInTheirColoursAndOnlyTheMatchedCharacters)
{
    CInstCode* code = MakeCode(kAssembler, "addps xmm0, x;\r\nADDPS XMM1, X;\r\njnz done;\r\ndone:");
    const std::unique_ptr<Gdiplus::Bitmap> box = DrawnBox(code);
    EXPECT_TRUE(pf_test::MatchesGoldenImage(*box, "editor/code-window-draw", pf_test::kTextPixelShare));
    auto& display = static_cast<CPFRichEdit&>(*code->GetDisplayEditor());
    const float w = display.GetView().GetCharWidth();
    for (int line = 0; line < 2; ++line) {
        SCOPED_TRACE(line);
        EXPECT_GT(CountIn(*box, w, line, 0, 5, kMagenta), 10);
        // Every pixel of the blank must be white: the trimmed cell is the character width less 2
        // across and 16 down.
        EXPECT_EQ(CountIn(*box, w, line, 5, 6, kWhite), (int(w) - 2) * 16)
            << "the blank after the mnemonic has the text background";
        EXPECT_EQ(CountIn(*box, w, line, 5, 6, kMagenta), 0);
        EXPECT_GT(CountIn(*box, w, line, 6, 10, kBlue), 10);
    }
    // In "jnz done;" the label takes columns 4 to 7. It is defined on the line below.
    EXPECT_GT(CountIn(*box, w, 2, 4, 8, kBlue), 10) << "a jump to a label of the text";
}

TEST_F(TextWindowsTest, PlainTextAndTheEndOfTheTextDrawNothingColoured)
{
    CInstCode* plain = MakeCode(kPlainText, "addps xmm0, x;");
    const std::unique_ptr<Gdiplus::Bitmap> box = DrawnBox(plain);
    EXPECT_EQ(pf_test::CountColour(*box, kMagenta, 60), 0) << "mode 1 draws in the kit's plain colours";
    // The text itself must still be drawn, or the missing magenta would prove nothing.
    EXPECT_GT(pf_test::InkCount(*box, kWhite, 64), 50);

    CInstCode* code = MakeCode(kCode, "x=1;");
    const std::unique_ptr<Gdiplus::Bitmap> end = DrawnBox(code);
    const float w = static_cast<CPFRichEdit&>(*code->GetDisplayEditor()).GetView().GetCharWidth();
    // In "x=1;" column 1 is the equals sign and column 3 the closing semicolon, the last character
    // of the text.
    EXPECT_GT(CountIn(*end, w, 0, 1, 2, kMagenta), 5);
    EXPECT_GT(CountIn(*end, w, 0, 3, 4, kMagenta), 0) << "the last character coloured";
    // From just after the fourth column to the right edge, over the full height, so the empty
    // lines below the text are covered as well.
    std::unique_ptr<Gdiplus::Bitmap> past(
        end->Clone(int(4 * w) + 1, 0, 300 - int(4 * w) - 1, 120, Gdiplus::PixelFormat32bppARGB));
    EXPECT_EQ(pf_test::InkCount(*past, kWhite, 0), 0) << "nothing past the line";
}

TEST_F(TextWindowsTest, NothingIsDrawnIntoTheBoxWhileTheWindowIsOpen)
{
    CInstCode* code = MakeCode(kAssembler, "fsin;");
    CountingEditor& editor = Open(code);
    Gdiplus::Bitmap bitmap(100, 40);
    {
        // The block ends the Graphics before the pixels are counted, so its drawing is finished by
        // then.
        Gdiplus::Graphics graphics(&bitmap);
        graphics.Clear(Gdiplus::Color(0xff808080));
        editor.DrawContent(&graphics, Gdiplus::Rect(0, 0, 100, 40), 8.0f);
    }
    // All 4000 pixels keep the grey, so not even the background is painted while the window shows
    // the text.
    EXPECT_EQ(pf_test::CountColour(bitmap, 0xff808080, 0), 100 * 40);
}

TEST_F(TextWindowsTest, TheOpenWindowShowsItsColoursAndASelection)
{
    CInstCode* code = MakeCode(kAssembler, "addps xmm0, x;\r\nmovaps x, xmm0;");
    CountingEditor& editor = Open(code);
    // The selection starts at "xmm0" on the first line and ends after "mov" on the second, so it
    // crosses a line end. The first mnemonic stays outside it and keeps its magenta.
    editor.GetView().SetSelection(TextPos{0, 6}, TextPos{1, 3});
    // Lets the window repaint with the new selection before the screenshot is taken.
    m_driver.Pump();
    const std::unique_ptr<Gdiplus::Bitmap> shot = pf::ui::test::Screenshot(&m_window);
    ASSERT_NE(shot, nullptr);
    CRect rect;
    editor.GetWindow().GetWindowRect(&rect);
    // The rectangle is in screen coordinates. It fits the screenshot because m_window was created
    // at (0, 0).
    std::unique_ptr<Gdiplus::Bitmap> area(
        shot->Clone(rect.left, rect.top, rect.Width(), rect.Height(), Gdiplus::PixelFormat32bppARGB));
    EXPECT_TRUE(pf_test::MatchesGoldenImage(*area, "editor/code-window-selection", pf_test::kTextPixelShare));
    EXPECT_GT(pf_test::CountColour(*area, kMagenta, 40), 10);
}

TEST_F(TextWindowsTest, TheTextComponentsWindowShowsItsCaret)
{
    auto* text = Make<CInstText>(236, 2, 3);
    ASSERT_NE(text, nullptr);
    CMouseEvent press;
    press.kind = 0;
    // The press goes straight to the component's handler instead of through the driver, and this
    // alone must start the editing.
    text->OnLButtonDown(&press);
    m_driver.Pump();
    ASSERT_TRUE(text->GetEditor().IsEditing());
    m_driver.Type("ab");
    m_driver.Pump();
    // Checks the view by its runtime class name, which tells the Text component's own kind of view
    // from the code editor's.
    EXPECT_STREQ(text->GetEditor().GetView().GetRuntimeClass()->m_lpszClassName, "CPFMLRichEdit");
    const std::unique_ptr<Gdiplus::Bitmap> shot = pf::ui::test::Screenshot(&m_window);
    ASSERT_NE(shot, nullptr);
    CRect rect;
    text->GetEditor().GetWindowRect(&rect);
    std::unique_ptr<Gdiplus::Bitmap> area(
        shot->Clone(rect.left, rect.top, rect.Width(), rect.Height(), Gdiplus::PixelFormat32bppARGB));
    EXPECT_TRUE(pf_test::MatchesGoldenImage(*area, "editor/text-window-caret", pf_test::kTextPixelShare));
    m_driver.Key(KeycodeOf(VK_TAB));
}

} // namespace
} // namespace editor_test
