// The value boxes edited in an engine with its window, off-screen: the
// in-place editor opened over the text box as a real child of the window
// and typed into with the test driver, a control's change while it is open,
// the spinner drags of Float and Int with the engine's mouse, the Boolean's
// click and the Colour's chooser. The mouse records are those the window's
// editing path makes: a kind and a point in the module's grid squares.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "components/data/values/ColourValues.h"
#include "components/data/DataTestSupport.h"
#include "components/data/values/ScalarValues.h"
#include "components/data/values/StringValue.h"
#include "components/data/values/ValueEdit.h"
#include "core/GraphTestSupport.h"
#include "editor/window/SchematicWnd.h"
#include "engine/Synth.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Ui.h"
#include "support/RootComponents.h"

namespace pf_data_test {
namespace {

using pf::ui::test::Driver;
using pf::ui::test::KeycodeOf;

constexpr float kValueBoxEditZoom = 8.0f;
// The boxes stand at grid (4, 3): the text box spans grid x 5 to 15, the
// spinner strip x 14 to 15, both y 3 to 5.
constexpr int kValueBoxEditGridX = 4;
constexpr int kValueBoxEditGridY = 3;
constexpr float kStripX = 14.5f;
constexpr float kTextX = 8.0f;
constexpr float kBoxY = 4.0f;

// The shared recording window, which also takes the mouse as the program's
// window does, notes whether the sender was silent while it heard a notice
// and records the colour changes handed to it (applying them as a window
// without undo does).
class BoxWindow : public pf_test::EditWindow {
public:
    struct ColourChange {
        CInstBase* component;
        uint32_t oldColour;
        uint32_t newColour;
        BYTE flag;
    };

    void CaptureMouse() override { SetCapture(); }
    void ReleaseMouse() override
    {
        if (GetCapture() == this)
            ReleaseCapture();
    }
    void NotifyValueChange(const CValueChangeNotify& notice) override
    {
        auto* value = dynamic_cast<CInstValueBase*>(notice.component);
        m_silentAtNotice.push_back(value && value->m_bSilent);
        EditWindow::NotifyValueChange(notice);
    }
    void DoColourChange(CInstBase* component, uint32_t oldColour, uint32_t newColour, BYTE flag) override
    {
        m_colourChanges.push_back({component, oldColour, newColour, flag});
        EditWindow::DoColourChange(component, oldColour, newColour, flag);
    }

    std::vector<bool> m_silentAtNotice;
    std::vector<ColourChange> m_colourChanges;
};

// Per test an engine whose root module (zoom 8, view origin (16, 8)) is
// the shown module and holds the boxes; the recording window is the
// engine's.
class ValueBoxEdit : public ::testing::Test, protected pf_test::RootComponents {
protected:
    static void SetUpTestSuite() { s_world = std::make_unique<DataWorld>(); }
    static void TearDownTestSuite()
    {
        ClearOwnSymbols();
        s_world.reset();
    }
    CSynth* BuilderEngine() override { return m_engine.get(); }

    void SetUp() override
    {
        pf::MessageService::Instance().ClearRecord();
        pf::MessageService::Instance().SetEchoToStderr(false);
        m_engine = std::make_unique<CSynth>();
        Root()->SetZoom(kValueBoxEditZoom);
        Root()->SetViewOrigin(16.0f, 8.0f);
        ASSERT_TRUE(m_window.CreateTop(CRect(50, 50, 450, 250)));
        m_engine->m_pSchematicWnd = &m_window;
        m_driver.Pump();
    }
    void TearDown() override
    {
        DeleteRootContent();
        m_engine->m_pSchematicWnd = nullptr;
        m_engine.reset();
        pf::MessageService::Instance().SetEchoToStderr(true);
    }

    template <class T>
    T* Box(short typeId)
    {
        return Make<T>(typeId, kValueBoxEditGridX, kValueBoxEditGridY);
    }
    // A probe behind output 0 of a value.
    TriggerProbe* Downstream(CInstBase* value, int type)
    {
        auto* probe = Add<TriggerProbe>(OwnSymbol({type}, {}), BYTE(0), BYTE(0));
        Connect(value, 0, probe, 0);
        return probe;
    }
    // A mouse record of a kind at a point in grid squares, as the window
    // hands it over.
    static void Mouse(CInstBase* inst, int kind, float x, float y)
    {
        CMouseEvent event;
        event.kind = kind;
        event.m_x = event.m_x2 = x;
        event.m_y = event.m_y2 = y;
        event.m_zoom = kValueBoxEditZoom;
        inst->OnLButtonDown(&event);
    }
    // An editor's rectangle in its parent's client pixels.
    static CRect InParent(CWnd* editor)
    {
        CRect rect;
        editor->GetWindowRect(&rect);
        editor->GetParent()->ScreenToClient(&rect);
        return rect;
    }

    std::unique_lock<pf::RankedRecursiveMutex> m_graph{pf::GraphMutex()};
    Driver m_driver;
    BoxWindow m_window;
    std::unique_ptr<CSynth> m_engine;

private:
    static inline std::unique_ptr<DataWorld> s_world;
};

// ---------------------------------------------------------------------------
// The in-place editor
// ---------------------------------------------------------------------------

// At grid (4, 3), box width 10, zoom 8 and view origin (16, 8): the plain
// String's editor reaches the box's right edge, every other keeps the
// strip free; a child with id 1 of the engine's window, or of the
// alternative parent while one is set. A second StartEdit opens nothing.
TEST_F(ValueBoxEdit, TheEditorOpensOverTheTextBox)
{
    struct Case {
        short typeId;
        CRect rect;
    };
    CWnd other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, "other", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
    for (const Case& c : {Case{88, CRect(25, 17, 103, 31)}, Case{117, CRect(25, 17, 95, 31)},
             Case{11, CRect(25, 17, 95, 31)}}) {
        SCOPED_TRACE(c.typeId);
        auto* value = Box<CInstValueBase>(c.typeId);
        value->StartEdit();
        CPFEdit* editor = value->m_pEditWnd;
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(InParent(editor), c.rect);
        EXPECT_EQ(editor->GetParent(), &m_window);
        EXPECT_EQ(editor->GetDlgCtrlID(), 1);
        EXPECT_EQ(CWnd::GetFocus(), editor);
        value->StartEdit();
        EXPECT_EQ(value->m_pEditWnd, editor) << "one editor at a time";
        m_driver.Key(KeycodeOf(VK_ESCAPE));
        EXPECT_EQ(value->m_pEditWnd, nullptr);

        m_engine->m_pAltParentWnd = &other;
        value->StartEdit();
        ASSERT_NE(value->m_pEditWnd, nullptr);
        EXPECT_EQ(value->m_pEditWnd->GetParent(), &other);
        m_driver.Key(KeycodeOf(VK_ESCAPE));
        m_engine->m_pAltParentWnd = nullptr;
    }
    // Outside an engine with a window nothing opens.
    m_engine->m_pSchematicWnd = nullptr;
    auto* value = Box<CInstFloat>(11);
    value->StartEdit();
    EXPECT_EQ(value->m_pEditWnd, nullptr);
    other.DestroyWindow();
}

// Opened silently; typing "12" and Return, Escape or Tab: one value-box
// notice with the silent flag set, then the editor's bare end notice, and
// the owner's pointer cleared.
TEST_F(ValueBoxEdit, TypedTextAndTheEndsOfAnEdit)
{
    struct Case {
        const char* name;
        UINT key;
        const char* newText;
        bool tab;
    };
    auto* value = Box<CInstFloat>(11);
    TriggerProbe* downstream = Downstream(value, pf::conn::Float);
    for (const Case& c : {Case{"Return", VK_RETURN, "12", false}, Case{"Escape", VK_ESCAPE, "0", false},
             Case{"Tab", VK_TAB, "12", true}}) {
        SCOPED_TRACE(c.name);
        value->SetValue(0.0f);
        downstream->m_triggers.clear();
        m_window.m_notices.clear();
        m_window.m_headers.clear();
        m_window.m_silentAtNotice.clear();
        value->StartEdit();
        ASSERT_NE(value->m_pEditWnd, nullptr);
        const HWND hwnd = value->m_pEditWnd->m_hWnd;
        EXPECT_TRUE(downstream->m_triggers.empty()) << "the opening text is silent";

        m_driver.Type("12");
        EXPECT_EQ(downstream->m_triggers.size(), 2u);
        m_driver.Key(KeycodeOf(c.key));
        ASSERT_EQ(m_window.m_notices.size(), 1u);
        const CValueChangeNotify& notice = m_window.m_notices[0];
        EXPECT_EQ(notice.idFrom, 100u);
        EXPECT_EQ(notice.code, 1u);
        EXPECT_EQ(notice.hwndFrom, hwnd);
        EXPECT_EQ(notice.component, value);
        EXPECT_EQ(notice.oldText, "0");
        EXPECT_EQ(notice.newText, c.newText);
        EXPECT_EQ(notice.flagA, c.tab);
        EXPECT_FALSE(notice.flagB);
        EXPECT_EQ(m_window.m_silentAtNotice, std::vector<bool>{true});
        ASSERT_EQ(m_window.m_headers.size(), 1u);
        EXPECT_EQ(m_window.m_headers[0].wParam, 1u);
        EXPECT_EQ(m_window.m_headers[0].idFrom, 1u);
        EXPECT_EQ(m_window.m_headers[0].code, 1u);
        EXPECT_EQ(value->m_pEditWnd, nullptr);
        EXPECT_FALSE(value->m_bSilent);
        EXPECT_EQ(value->m_valueText, c.newText);
    }
}

// A change from the control module while the editor is open goes into the
// editor and out of no output; with no editor open it goes out of output 0.
TEST_F(ValueBoxEdit, AControlChangeGoesIntoAnOpenEditor)
{
    ScopedControlModule control(184);
    auto* value = Box<CInstFloat>(11);
    TriggerProbe* downstream = Downstream(value, pf::conn::Float);
    value->CloseEdit();
    CInstCustom* module = value->GetEditValue()->GetModule();
    ASSERT_NE(module, nullptr);
    auto* source = new ValueSource(m_engine.get(), module, OwnSymbol({}, {pf::conn::Float}), 0, 0);
    module->AddContentInst(source);
    ASSERT_NE(module->CreateLink(source, module->GetInnerOutput(0), 0, 0), nullptr);

    value->StartEdit();
    ASSERT_NE(value->m_pEditWnd, nullptr);
    downstream->m_triggers.clear();
    source->m_float = 3.5f;
    value->OnEditChange(m_engine->NextCallId(), 0);
    CString text;
    value->m_pEditWnd->GetWindowText(text);
    EXPECT_EQ(text, "3.5");
    EXPECT_EQ(value->GetValue(), 3.5f);
    EXPECT_TRUE(downstream->m_triggers.empty());

    m_driver.Key(KeycodeOf(VK_RETURN));
    ASSERT_EQ(value->m_pEditWnd, nullptr);
    downstream->m_triggers.clear();
    source->m_float = 4.5f;
    const int stamp = m_engine->NextCallId();
    value->OnEditChange(stamp, 0);
    EXPECT_EQ(value->GetValue(), 4.5f);
    EXPECT_EQ(downstream->Stamps(), std::vector<int>{stamp});
}

// ---------------------------------------------------------------------------
// The spinner
// ---------------------------------------------------------------------------

// Drags of 16 pixels from the strip, the pointer in its column: a Float
// needs Ctrl to move (+2), an Int moves +2 up and -1 down. The drag holds
// the window's mouse and the engine's captured component until the release.
TEST_F(ValueBoxEdit, SpinnerDrags)
{
    struct Case {
        short typeId;
        bool ctrl;
        float toY;
        const char* text; // from 5
    };
    for (const Case& c : {Case{11, false, 2.0f, "5"}, Case{11, true, 2.0f, "7"}, Case{29, false, 2.0f, "7"},
             Case{29, false, 6.0f, "4"}}) {
        SCOPED_TRACE(testing::Message() << c.typeId << (c.ctrl ? " ctrl" : "") << " to y " << c.toY);
        auto* value = Box<CInstValueBase>(c.typeId);
        value->SetEditText("5");
        TriggerProbe* downstream = Downstream(value, c.typeId == 11 ? pf::conn::Float : pf::conn::Int);
        if (c.ctrl)
            m_driver.KeyDown(KeycodeOf(VK_CONTROL));
        Mouse(value, 0, kStripX, kBoxY);
        EXPECT_EQ(m_engine->m_pMouseCaptureInst, value);
        EXPECT_EQ(CWnd::GetCapture(), &m_window);
        EXPECT_EQ(value->m_pEditWnd, nullptr) << "no editor over the strip";
        Mouse(value, 4, kStripX, c.toY);
        Mouse(value, 2, kStripX, c.toY);
        if (c.ctrl)
            m_driver.KeyUp(KeycodeOf(VK_CONTROL));
        EXPECT_EQ(value->m_valueText, c.text);
        EXPECT_EQ(downstream->m_triggers.size(), 2u) << "the move and the release";
        EXPECT_EQ(m_engine->m_pMouseCaptureInst, nullptr);
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
        EXPECT_EQ(value->GetEditMode(116, 32), 0) << "the strip";
        EXPECT_EQ(value->GetEditMode(60, 32), 1) << "the text";
    }
}

// While another component holds the engine's mouse a press starts nothing:
// no drag, no editor.
TEST_F(ValueBoxEdit, NoPressWhileAnotherHoldsTheMouse)
{
    auto* value = Box<CInstInt>(29);
    m_engine->m_pMouseCaptureInst = Make(11, 20, 20);
    Mouse(value, 0, kStripX, kBoxY);
    EXPECT_FALSE(value->IsDragging());
    Mouse(value, 0, kTextX, kBoxY);
    EXPECT_EQ(value->m_pEditWnd, nullptr);
    m_engine->m_pMouseCaptureInst = nullptr;
    Mouse(value, 0, kTextX, kBoxY);
    EXPECT_NE(value->m_pEditWnd, nullptr);
}

// A drag ends, giving the mouse back, when its Float is deleted (the
// program's window is no longer busy), when its module stops being shown
// and when the window ends the press without the release.
TEST_F(ValueBoxEdit, DragsEndWithTheirComponentOrItsView)
{
    std::unique_ptr<CSchematicWindowBase> window = MakeFrontPanelSchematicWnd();
    window->AttachSynth(m_engine.get());
    ASSERT_TRUE(window->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 150), &m_window,
                               kSchematicWindowId));
    auto* schematic = static_cast<CSchematicWnd*>(window.get());

    auto* value = Box<CInstFloat>(11);
    Mouse(value, 0, kStripX, kBoxY);
    EXPECT_TRUE(schematic->IsBusy());
    EXPECT_EQ(CWnd::GetCapture(), schematic);
    Root()->GetContent()->DetachInst(value);
    delete value;
    EXPECT_FALSE(schematic->IsBusy());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    auto* count = Box<CInstInt>(29);
    Mouse(count, 0, kStripX, kBoxY);
    ASSERT_TRUE(count->IsDragging());
    m_engine->EndMouseCapture();
    EXPECT_FALSE(count->IsDragging());
    EXPECT_FALSE(schematic->IsBusy());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    Mouse(count, 0, kStripX, kBoxY);
    ASSERT_TRUE(count->IsDragging());
    m_engine->ShowModule(Make<CInstCustom>(1, 40, 40));
    EXPECT_FALSE(count->IsDragging());
    EXPECT_FALSE(schematic->IsBusy());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    window.reset();
}

// ---------------------------------------------------------------------------
// Boolean and Colour
// ---------------------------------------------------------------------------

// Each press toggles: a trigger with a new stamp, and a notice to the
// window from the window itself, sent silently, for its undo. No editor.
TEST_F(ValueBoxEdit, BooleanClickedTwice)
{
    auto* value = Box<CInstBoolean>(406);
    TriggerProbe* downstream = Downstream(value, pf::conn::Boolean);
    Mouse(value, 0, kTextX, kBoxY);
    Mouse(value, 0, kTextX, kBoxY);
    ASSERT_EQ(downstream->m_triggers.size(), 2u);
    EXPECT_NE(downstream->m_triggers[0].stamp, downstream->m_triggers[1].stamp);
    ASSERT_EQ(m_window.m_notices.size(), 2u);
    const char* texts[] = {"False", "True", "False"};
    for (size_t i = 0; i < 2; ++i) {
        const CValueChangeNotify& notice = m_window.m_notices[i];
        EXPECT_EQ(notice.hwndFrom, m_window.m_hWnd);
        EXPECT_EQ(notice.idFrom, 100u);
        EXPECT_EQ(notice.code, 1u);
        EXPECT_EQ(notice.component, value);
        EXPECT_EQ(notice.oldText, texts[i]);
        EXPECT_EQ(notice.newText, texts[i + 1]);
        EXPECT_FALSE(notice.flagA);
        EXPECT_FALSE(notice.flagB);
    }
    EXPECT_EQ(m_window.m_silentAtNotice, (std::vector<bool>{true, true}));
    EXPECT_FALSE(value->GetValue());
    EXPECT_EQ(value->m_pEditWnd, nullptr);
    EXPECT_EQ(value->GetEditMode(60, 32), 0);
}

// A press opens the chooser at the colour's red, green and blue. The
// answer blue makes the colour opaque blue, goes out of output 0 and is
// handed to the window as one change; Cancel changes nothing. Double-clicks
// are taken inside the swatch only.
TEST_F(ValueBoxEdit, ColourSwatchAndItsChooser)
{
    auto* colour = Box<CInstColour>(403);
    colour->m_colour = 0x80112233;
    TriggerProbe* downstream = Downstream(colour, pf::conn::Colour);

    m_driver.AnswerColourDialog(RGB(0, 0, 255));
    Mouse(colour, 0, 7.0f, 6.0f);
    ASSERT_EQ(m_driver.ColourDialogs().size(), 1u);
    EXPECT_EQ(m_driver.ColourDialogs()[0], RGB(0x11, 0x22, 0x33));
    EXPECT_EQ(colour->m_colour, 0xFF0000FFu);
    EXPECT_EQ(downstream->m_triggers.size(), 1u);
    ASSERT_EQ(m_window.m_colourChanges.size(), 1u);
    EXPECT_EQ(m_window.m_colourChanges[0].component, colour);
    EXPECT_EQ(m_window.m_colourChanges[0].oldColour, RGB(0x11, 0x22, 0x33));
    EXPECT_EQ(m_window.m_colourChanges[0].newColour, RGB(0, 0, 255));
    EXPECT_EQ(m_window.m_colourChanges[0].flag, 1);

    m_driver.AnswerColourDialog(std::nullopt);
    Mouse(colour, 0, 7.0f, 6.0f);
    EXPECT_EQ(m_driver.ColourDialogs().size(), 2u);
    EXPECT_EQ(colour->m_colour, 0xFF0000FFu);
    EXPECT_EQ(downstream->m_triggers.size(), 1u);
    EXPECT_EQ(m_window.m_colourChanges.size(), 1u);

    EXPECT_TRUE(colour->OnLButtonDblClk(2.0f, 3.0f));
    EXPECT_FALSE(colour->OnLButtonDblClk(4.0f, 3.0f));
}

} // namespace
} // namespace pf_data_test
