// The dialog components off-screen, their dialogs answered through the test
// driver: what the file chooser is asked to show and where its choice goes,
// the colour chooser's preset and answer, the message box's style and
// result, and the Custom Dialog as the head of a view chain in a real
// (off-screen) dialog window.
#include "components/gui/controls/Dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "components/gui/controls/EditControl.h"
#include "components/gui/GuiTestSupport.h"
#include "components/gui/input/Mouse.h"
#include "core/graph/SchematicViewBase.h"
#include "engine/SynthTables.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Ui.h"
#include "support/TestEnv.h"

namespace gui_test {
namespace {

using pf::ui::test::Driver;
using Filters = std::vector<std::pair<std::string, std::string>>;

// Each id is passed to Make along with the component class the test expects, so an id and its
// class have to be changed together.
constexpr short kFileDialogId = 103;
constexpr short kColourDialogId = 171;
constexpr short kMessageBoxId = 18;
constexpr short kCustomDialogId = 285;
constexpr short kDHtmlDialogId = 371;

// A schematic window that records the string changes asked of it and
// applies them as the base does.
class RecordingView : public pf_test::ViewDouble {
public:
    using ViewDouble::ViewDouble;
    // The entry is logged before the base runs, so it holds the texts exactly as the component
    // passed them, whatever the base then does to the component.
    void DoStringChange(CInstBase* component, const CString& oldText, const CString& newText,
                        BYTE flag) override
    {
        m_pLog->Add("DoStringChange " + oldText.std() + " -> " + newText.std());
        ViewDouble::DoStringChange(component, oldText, newText, flag);
    }
    // Logs without painting, so a test can tell that a redraw was asked for.
    void RepaintNow() override { m_pLog->Add("RepaintNow"); }
};

// Shared base of the dialog tests. A test feeds inputs from sources, fires a pin with
// L2R_TriggerId, then checks what the driver saw and what reached the probe on the outputs.
class DialogsTest : public GuiTest {
protected:
    void TearDown() override
    {
        // The engine may still point at m_view, a member of this fixture. The pointer is cleared
        // before the base tears down, so nothing done there can call into the view double.
        m_engine->m_pSchematicWnd = nullptr;
        GuiTest::TearDown();
    }
    // Takes a call id from the head for one trigger. Tests that check the stamp arriving at an
    // output keep it in a variable first, because another call would ask for another id.
    int Stamp() { return Head()->NextCallId(); }
    // A source of a type linked into an input.
    ValueSource* Feed(CInstBase* inst, int input, int type)
    {
        ValueSource* source = NewSource(type);
        Link(source, 0, inst, input);
        return source;
    }
    ValueSource* FeedString(CInstBase* inst, int input, const char* text)
    {
        // The text is set after the link is made. Components pull it when they are triggered, so a
        // test may also change m_string later and trigger again.
        ValueSource* source = Feed(inst, input, pf::conn::String);
        source->m_string = text;
        return source;
    }
    // An Int source carries its value in m_float, which is why callers cast their whole numbers to
    // float.
    ValueSource* FeedInt(CInstBase* inst, int input, float value)
    {
        ValueSource* source = Feed(inst, input, pf::conn::Int);
        source->m_float = value;
        return source;
    }
    // A probe whose input k takes output k of the component.
    TriggerProbe* Outputs(CInstBase* inst, int count)
    {
        TriggerProbe* probe = NewTriggerProbe(pf::conn::Trigger, count);
        for (int output = 0; output < count; ++output)
            Link(inst, output, probe, output);
        // Drops whatever the linking itself recorded, so Pins() and Stamps() hold only what the
        // test sets off afterwards.
        probe->m_triggers.clear();
        return probe;
    }

    Driver m_driver;
    pf_test::CallLog m_calls;
    // Declared after m_calls because it is built with that log's address and must be destroyed
    // before it.
    RecordingView m_view{&m_calls};
};

// ---------------------------------------------------------------------------
// File Dialog

TEST_F(DialogsTest, FileDialogFiltersAndDefaultNames)
{
    // Expected whenever the filter text is missing, empty or without a complete name and pattern
    // pair.
    const Filters fallback{{"All files (*.*)", "*.*"}};
    // The initial name takes its extension from the pattern, cut to three characters: "*.jpeg"
    // gives "filename.jpe" and "*.wav" gives "filename.wav". A pattern without an extension, such
    // as "b", leaves plain "filename". A name on input 5 is used unchanged, so "a.txt" stays
    // "a.txt" even under a wav filter.
    const struct {
        const char* filter; // null: input 1 unlinked
        const char* name;   // null: input 5 unlinked
        Filters shown;
        std::string initial;
    } cases[] = {
        {"", nullptr, fallback, "filename"},
        {nullptr, nullptr, fallback, "filename"},
        {"Images (*.jpeg)|*.jpeg||", nullptr, {{"Images (*.jpeg)", "*.jpeg"}}, "filename.jpe"},
        {"Wave (*.wav)|*.wav||", nullptr, {{"Wave (*.wav)", "*.wav"}}, "filename.wav"},
        {"Wave (*.wav)|*.wav||", "a.txt", {{"Wave (*.wav)", "*.wav"}}, "a.txt"},
        // Texts without a whole pair fall back; extra parts are dropped.
        {"a|", nullptr, fallback, "filename"},
        {"|||", nullptr, fallback, "filename"},
        {"a|b|c", nullptr, {{"a", "b"}}, "filename"},
    };
    // Every case gets a new component, so no link or path carries over from the case before.
    for (const auto& c : cases) {
        auto* dialog = Make<CInstFileDialog>(kFileDialogId);
        if (c.filter)
            FeedString(dialog, 1, c.filter);
        if (c.name)
            FeedString(dialog, 5, c.name);
        // Comparing with the count from before the trigger proves that exactly one chooser opened
        // and that back() belongs to this case. No answer is queued, since only the request is
        // checked.
        const size_t before = m_driver.FileDialogs().size();
        dialog->L2R_TriggerId(Stamp(), 0);
        ASSERT_EQ(m_driver.FileDialogs().size(), before + 1) << (c.filter ? c.filter : "unlinked");
        const pf::ui::test::FileDialogSeen& seen = m_driver.FileDialogs().back();
        EXPECT_EQ(seen.filters, c.shown) << (c.filter ? c.filter : "unlinked");
        EXPECT_EQ(seen.initialPath, c.initial) << (c.filter ? c.filter : "unlinked");
    }
}

TEST_F(DialogsTest, FileDialogKindTitleAndStartFolder)
{
    // Relative start folders are resolved against the folder of the open schematic, so the engine
    // is given a schematic path inside a scratch folder. The assertion below confirms that
    // GetDefaultFolder strips the file name, as the expected paths rely on it.
    const std::string folder = pf_test::ScratchDir("file-dialog-start");
    m_engine->m_schematicPath = CString(folder + "/song.pfe");
    ASSERT_EQ(GetDefaultFolder(m_engine->m_schematicPath).std(), folder);
    // Type 0 gives a save dialog; type 1 or an unlinked input gives an open one. An unlinked start
    // folder leaves the bare "filename", whereas an empty linked text means the schematic's
    // folder. "sub/../other/" is reduced to folder/other before the name is added, and an absolute
    // folder ignores the schematic path.
    const struct {
        int type; // -1: unlinked
        const char* title;
        const char* start;
        bool open;
        std::string shownTitle;
        std::string initial;
    } cases[] = {
        {0, nullptr, nullptr, false, "Choose File", "filename"},
        {-1, nullptr, nullptr, true, "Choose File", "filename"},
        {1, "Pick a take", nullptr, true, "Pick a take", "filename"},
        {-1, nullptr, "sub", true, "Choose File", folder + "/sub/filename"},
        {-1, nullptr, "sub/../other/", true, "Choose File", folder + "/other/filename"},
        {-1, nullptr, "", true, "Choose File", folder + "/filename"},
        {-1, nullptr, "/abs/dir", true, "Choose File", "/abs/dir/filename"},
    };
    for (const auto& c : cases) {
        auto* dialog = Make<CInstFileDialog>(kFileDialogId);
        // A type of -1 leaves input 2 without a link, which is a different case from feeding it a
        // number.
        if (c.type >= 0)
            FeedInt(dialog, 2, float(c.type));
        if (c.title)
            FeedString(dialog, 3, c.title);
        if (c.start)
            FeedString(dialog, 4, c.start);
        dialog->L2R_TriggerId(Stamp(), 0);
        ASSERT_FALSE(m_driver.FileDialogs().empty());
        const pf::ui::test::FileDialogSeen& seen = m_driver.FileDialogs().back();
        EXPECT_EQ(seen.open, c.open) << c.initial;
        EXPECT_EQ(seen.overwritePrompt, !c.open) << "a save asks before replacing";
        EXPECT_EQ(seen.title, c.shownTitle);
        EXPECT_EQ(seen.initialPath, c.initial);
    }
}

TEST_F(DialogsTest, FileDialogChoiceGoesThroughTheWindowThenOkOrCancel)
{
    // With a window set, the component is expected to hand the new path to DoStringChange rather
    // than just store it.
    m_engine->m_pSchematicWnd = &m_view;
    auto* dialog = Make<CInstFileDialog>(kFileDialogId);
    // Gives the component a previous path, so the logged change shows both the old and the new
    // text.
    dialog->m_path = "old.wav";
    TriggerProbe* outputs = Outputs(dialog, 3);
    const std::string chosen = pf_test::ScratchDir("file-dialog-component") + "/a.wav";
    // This answer serves one dialog only; the second trigger further down finds none left.
    m_driver.AnswerFileDialog(chosen);
    dialog->L2R_TriggerId(Stamp(), 0);
    EXPECT_EQ(m_calls.Starting("DoStringChange"),
              (std::vector<std::string>{"DoStringChange old.wav -> " + chosen}));
    // The path output 0 fires before the OK output 1. A cancel fires output 2 alone.
    EXPECT_EQ(outputs->Pins(), (std::vector<short>{0, 1}));
    EXPECT_EQ(dialog->R2L_GetString(0, 0, 0).std(), chosen);
    EXPECT_FALSE(m_calls.Starting("RepaintNow").empty()) << "the panel is redrawn";

    // Both records are emptied, so the checks after the cancel cannot be met by entries from the
    // first choice.
    outputs->m_triggers.clear();
    m_calls.Clear();
    dialog->L2R_TriggerId(Stamp(), 0); // nobody answers: Cancel
    EXPECT_EQ(outputs->Pins(), (std::vector<short>{2}));
    EXPECT_TRUE(m_calls.Starting("DoStringChange").empty());
    EXPECT_EQ(dialog->R2L_GetString(0, 0, 0).std(), chosen);

    // Without a window the choice is kept all the same.
    m_engine->m_pSchematicWnd = nullptr;
    // The view double is out of play from here on, so the new path can only come from the
    // component's own handling.
    outputs->m_triggers.clear();
    m_driver.AnswerFileDialog("/tmp/b.wav");
    dialog->L2R_TriggerId(Stamp(), 0);
    EXPECT_EQ(dialog->R2L_GetString(0, 0, 0).std(), "/tmp/b.wav");
    EXPECT_EQ(outputs->Pins(), (std::vector<short>{0, 1}));
}

TEST_F(DialogsTest, ANewLinkOpensNeitherAFileDialogNorAMessageBox)
{
    auto* file = Make<CInstFileDialog>(kFileDialogId);
    auto* box = Make<CInstMessageBox>(kMessageBoxId);
    // Both components take their trigger on input 0 and a text on input 1, so one loop over the
    // common base class covers them.
    for (CInstBase* inst : {static_cast<CInstBase*>(file), static_cast<CInstBase*>(box)}) {
        ValueSource* trigger = NewSource(pf::conn::Trigger);
        // Making a link can reach the component's trigger input. If that counted as a real
        // trigger, a modal dialog would open while the user is only drawing a connection.
        Link(trigger, 0, inst, 0);
        FeedString(inst, 1, "x");
    }
    EXPECT_TRUE(m_driver.FileDialogs().empty());
    EXPECT_TRUE(m_driver.ShownBoxes().empty());
}

// ---------------------------------------------------------------------------
// Message Box

TEST_F(DialogsTest, MessageBoxStyleResultAndTitle)
{
    // A box that has not been shown has no answer yet, and its result reads true.
    auto* fresh = Make<CInstMessageBox>(kMessageBoxId);
    EXPECT_TRUE(fresh->R2L_GetBoolean(0, 0)) << "never opened";

    // Type 1 selects OK/Cancel and type 2 Yes/No; the other values here, 0, 7 and -1, fall back to
    // a plain OK. Icons 1 to 4 add information, question, warning and error, while 0 and 9 add
    // none. So icon 4 with type 7 gives MB_OK | MB_ICONERROR. IDOK and IDYES read as true, IDNO
    // and IDCANCEL as false.
    const struct {
        int icon, type, answer;
        UINT style;
        bool result;
    } cases[] = {
        {0, 2, IDNO, MB_YESNO, false},
        {0, 2, IDYES, MB_YESNO, true},
        {1, 1, IDOK, MB_OKCANCEL | MB_ICONINFORMATION, true},
        {2, 1, IDCANCEL, MB_OKCANCEL | MB_ICONQUESTION, false},
        {3, 0, IDOK, MB_OK | MB_ICONWARNING, true},
        {4, 7, IDOK, MB_OK | MB_ICONERROR, true},
        {9, -1, IDOK, MB_OK, true},
    };
    for (const auto& c : cases) {
        auto* box = Make<CInstMessageBox>(kMessageBoxId);
        FeedString(box, 1, "Sure?");
        FeedInt(box, 3, float(c.icon));
        FeedInt(box, 4, float(c.type));
        // The single output fires for either answer; which one it was has to be pulled with
        // R2L_GetBoolean.
        TriggerProbe* output = Outputs(box, 1);
        m_driver.AnswerMessageBoxes(c.answer);
        // Kept because the output must pass on this same stamp instead of drawing a new one.
        const int stamp = Stamp();
        box->L2R_TriggerId(stamp, 0);
        ASSERT_FALSE(m_driver.ShownBoxes().empty());
        EXPECT_EQ(m_driver.ShownBoxes().back().type, c.style) << c.icon << ", " << c.type;
        EXPECT_EQ(box->R2L_GetBoolean(0, 0), c.result) << c.icon << ", " << c.type;
        EXPECT_EQ(output->Stamps(), (std::vector<int>{stamp})) << "the incoming stamp";
    }

    // The title: "Patchforge" for an empty one without a link; texts are
    // shown as they are, never read as markup or a format.
    auto* box = Make<CInstMessageBox>(kMessageBoxId);
    // The text contains format specifiers and tags on purpose: it must arrive in the box character
    // for character.
    FeedString(box, 1, "%s%n<b>x</b>");
    box->L2R_TriggerId(Stamp(), 0);
    EXPECT_EQ(m_driver.ShownBoxes().back().caption, "Patchforge");
    EXPECT_EQ(m_driver.ShownBoxes().back().text, "%s%n<b>x</b>");
}

// ---------------------------------------------------------------------------
// Colour Dialog

TEST_F(DialogsTest, ColourDialogPresetChoiceAlphaAndCancel)
{
    auto* dialog = Make<CInstColourDialog>(kColourDialogId);
    // The sum is 384, or 0x180. Its low byte is 0x80, the alpha expected in every colour pulled
    // below.
    FeedInt(dialog, 1, 128.0f + 256.0f); // the low 8 bits count
    ValueSource* preset = Feed(dialog, 2, pf::conn::Colour);
    // The preset is alpha, red, green, blue. The chooser is later seen with RGB(0x10, 0x20, 0x30),
    // so the 0xFF alpha is dropped and the channels are reordered for COLORREF.
    preset->m_colour = 0xFF102030;
    TriggerProbe* outputs = Outputs(dialog, 3);

    // Set Colour presets the chooser; the pull answers the chosen colour.
    dialog->L2R_TriggerId(Stamp(), 2);
    // Presetting is silent: it fires no output, and the colour pulled next is still black with the
    // alpha from input 1, not the preset.
    EXPECT_TRUE(outputs->m_triggers.empty());
    EXPECT_EQ(*dialog->R2L_GetColor(0, 0), 0x80000000u) << "chosen black so far";

    // RGB(255, 0, 0) is 0x000000FF as a COLORREF, with red in the low byte. The pull must return
    // 0x80FF0000, so red and blue change places and the input's alpha is put on top.
    m_driver.AnswerColourDialog(RGB(255, 0, 0));
    const int stamp = Stamp();
    dialog->L2R_TriggerId(stamp, 0);
    // The driver lists the preset of each chooser opened. A single entry also shows that the
    // trigger on pin 2 did not open one.
    EXPECT_EQ(m_driver.ColourDialogs(), (std::vector<COLORREF>{RGB(0x10, 0x20, 0x30)}));
    EXPECT_EQ(outputs->Pins(), (std::vector<short>{0, 1}));
    EXPECT_EQ(outputs->Stamps(), (std::vector<int>{stamp, stamp}));
    EXPECT_EQ(*dialog->R2L_GetColor(0, 0), 0x80FF0000u);

    outputs->m_triggers.clear();
    // An empty optional stands for a cancelled chooser.
    m_driver.AnswerColourDialog(std::nullopt);
    dialog->L2R_TriggerId(Stamp(), 0);
    EXPECT_EQ(outputs->Pins(), (std::vector<short>{2}));
    EXPECT_EQ(*dialog->R2L_GetColor(0, 0), 0x80FF0000u) << "a cancel keeps the choice";
}

TEST_F(DialogsTest, ColourDialogStoresRedGreenBlueAndRefusesEveryTruncation)
{
    auto* dialog = Make<CInstColourDialog>(kColourDialogId);
    dialog->m_chosen = RGB(1, 2, 3);
    // The record is three bytes in the order red, green, blue. Alpha is not stored, since it comes
    // from input 1.
    const std::vector<BYTE> record = SavedData(*dialog);
    EXPECT_EQ(record, (std::vector<BYTE>{1, 2, 3}));
    auto* again = Make<CInstColourDialog>(kColourDialogId);
    ASSERT_TRUE(LoadSavedData(*again, record));
    EXPECT_EQ(again->m_chosen, RGB(1, 2, 3));
    // Tries the lengths 0, 1 and 2. Each has to be refused, because a colour with missing channels
    // must not count as loaded.
    for (size_t size = 0; size < record.size(); ++size)
        EXPECT_FALSE(LoadSavedData(*again, std::vector<BYTE>(record.begin(), record.begin() + long(size))))
            << size;
}

// ---------------------------------------------------------------------------
// Custom Dialog

class CustomDialogTest : public DialogsTest {
protected:
    // A point of the dialog's client area on the screen.
    static CPoint OnScreen(CDialog& dialog, int x, int y)
    {
        // The driver's mouse calls take screen positions, while the tests think in client pixels.
        // Converting through the window keeps them right wherever the dialog is placed.
        CPoint point(x, y);
        dialog.ClientToScreen(&point);
        return point;
    }
};

TEST_F(CustomDialogTest, ShowPaintsTheChainAndHandsOnTheMouseInGridSquares)
{
    auto* custom = Make<CInstCustomDialog>(kCustomDialogId);
    // Inputs 0 and 1 are the width and height in grid squares. At 8 pixels a square, 30 by 20
    // becomes the 240 by 160 client area checked below.
    FeedInt(custom, 0, 30.0f)->m_float = 30.0f;
    FeedInt(custom, 1, 20.0f)->m_float = 20.0f;
    PaintProbe* painted = NewPaintProbe();
    Link(custom, 0, painted, 0);
    auto* area = Make<CInstMouseArea>(65);
    Link(custom, 0, area, 0);
    // The area covers squares 2 to 12 in both directions, so the press at (5, 3) falls inside and
    // the last move to (1, 1) outside.
    ValueSource* areaSource = Feed(area, 1, pf::conn::Area);
    areaSource->m_area = Gdiplus::RectF(2, 2, 10, 10);
    MouseProbe* mouse = NewMouseProbe();
    // The probe has to claim the press; the drag and release that follow are then expected to
    // reach it as part of the same press.
    mouse->m_capturesPress = true;
    Link(area, 0, mouse, 0);

    CRect client;
    bool current = false, parent = false;
    // The callback has to be registered before Show, because the trigger returns only after the
    // modal loop has ended. State that exists only while the dialog is open is copied into locals
    // here and checked afterwards.
    m_driver.OnNextModalDialog([&](CDialog& dialog) {
        dialog.GetClientRect(&client);
        current = m_engine->m_pCustomDialog == custom->GetDialog();
        parent = m_engine->GetEditBoxParent() == &dialog;
        m_driver.Pump();
        // Pixels divided by 8 give squares: the press at (40, 24) is (5, 3), and the move to (48,
        // 32) is (6, 4).
        m_driver.Press(OnScreen(dialog, 40, 24));
        m_driver.Move(OnScreen(dialog, 48, 32));
        m_driver.Release(OnScreen(dialog, 48, 32));
        m_driver.Move(OnScreen(dialog, 8, 8));
    });
    custom->L2R_TriggerId(Stamp(), 3);

    EXPECT_EQ(client.Width(), 240);
    EXPECT_EQ(client.Height(), 160);
    EXPECT_TRUE(current) << "the engine's current custom dialog";
    EXPECT_TRUE(parent) << "edit boxes open on the dialog";
    ASSERT_FALSE(m_log.paints.empty());
    // The custom dialog heads the view chain, so painting starts at the origin, with the zoom
    // equal to the pixels per square.
    EXPECT_EQ(m_log.paints.front().x, 0.0f);
    EXPECT_EQ(m_log.paints.front().y, 0.0f);
    EXPECT_EQ(m_log.paints.front().zoom, 8.0f);
    std::vector<std::tuple<int, float, float>> mice;
    // The log is shared by all probes, so only this probe's records are kept. The expected kinds
    // are 0 for the press, 4 for the move with the button down and 2 for the release. The final
    // move outside the area adds no record.
    for (const MouseRecord& record : m_log.mice)
        if (record.probe == mouse)
            mice.emplace_back(record.kind, record.x, record.y);
    EXPECT_EQ(mice, (std::vector<std::tuple<int, float, float>>{{0, 5.0f, 3.0f}, {4, 6.0f, 4.0f}, {2, 6.0f, 4.0f}}))
        << "the press hit the area: drag and release carry the pressed flag";
    // Once the loop is over, neither the component nor the engine may keep a pointer to the
    // dialog, or later edit boxes would be opened on a dead window.
    EXPECT_EQ(custom->GetDialog(), nullptr);
    EXPECT_EQ(m_engine->m_pCustomDialog, nullptr);
    EXPECT_EQ(m_engine->m_pAltParentWnd, nullptr);
}

TEST_F(CustomDialogTest, WindowAreaRedrawsHideAndReentry)
{
    auto* custom = Make<CInstCustomDialog>(kCustomDialogId);
    // R2L_GetWndArea converts its arguments in place from squares to pixels: 1, 2, 3, 4 times 8
    // gives 8, 16, 24, 32.
    float x = 1, y = 2, width = 3, height = 4;
    EXPECT_TRUE(custom->R2L_GetWndArea(0, x, y, width, height, 0));
    EXPECT_EQ((std::vector<float>{x, y, width, height}), (std::vector<float>{8, 16, 24, 32}));
    PaintProbe* painted = NewPaintProbe();
    Link(custom, 0, painted, 0);

    // Closed: a redraw paints nothing.
    m_engine->Redraw(nullptr);
    m_driver.Pump();
    EXPECT_TRUE(m_log.paints.empty());

    size_t afterFirstPaint = 0, afterRedraw = 0, nested = 0;
    bool stillTheDialog = false;
    CRect client;
    m_driver.OnNextModalDialog([&](CDialog& dialog) {
        dialog.GetClientRect(&client);
        m_driver.Pump();
        afterFirstPaint = m_log.paints.size();
        // The paint count is taken before and after this call, each time with the message queue
        // pumped, so the rise can be put down to the redraw.
        m_engine->Redraw(nullptr);
        m_driver.Pump();
        afterRedraw = m_log.paints.size();
        // A second Show from a timer of the modal loop is ignored.
        static CInstCustomDialog* s_custom = nullptr;
        // A timer procedure is a plain function pointer, so its lambda cannot capture anything;
        // the component reaches it through this static.
        s_custom = custom;
        SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
            // Stops the timer at its first tick, so Show is attempted just once.
            KillTimer(nullptr, id);
            s_custom->L2R_TriggerId(s_custom->NextCallId(), 3);
        });
        // Would run if a second modal dialog opened, so a count of zero shows that the nested Show
        // was ignored.
        m_driver.OnNextModalDialog([&](CDialog&) { ++nested; });
        // Twenty milliseconds take the clock past the 10 millisecond timer, so the nested Show has
        // been tried before the next check.
        m_driver.Advance(20);
        stillTheDialog = custom->GetDialog() == &dialog;
        // Hide only asks the modal loop to end. GetDialog() therefore still returns the dialog
        // here and becomes null after the outer Show returns.
        custom->L2R_TriggerId(Stamp(), 4); // Hide
        EXPECT_EQ(custom->GetDialog(), &dialog) << "ends when the loop returns";
    });
    custom->L2R_TriggerId(Stamp(), 3);
    EXPECT_EQ(client.Width(), CInstCustomDialog::kDefaultWidth) << "no size inputs";
    EXPECT_EQ(client.Height(), CInstCustomDialog::kDefaultHeight);
    EXPECT_GT(afterFirstPaint, 0u);
    EXPECT_GT(afterRedraw, afterFirstPaint) << "a redraw repaints the open dialog";
    EXPECT_EQ(nested, 0u) << "no second dialog came up";
    EXPECT_TRUE(stillTheDialog);
    EXPECT_EQ(custom->GetDialog(), nullptr);
    EXPECT_EQ(m_engine->m_pCustomDialog, nullptr);
    EXPECT_EQ(m_engine->m_pAltParentWnd, nullptr);
}

TEST_F(CustomDialogTest, DeletedWhileShownEndsTheDialog)
{
    auto* custom = Make<CInstCustomDialog>(kCustomDialogId);
    m_driver.OnNextModalDialog([&](CDialog&) {
        // The component is taken out of the root content before it is deleted, so the content is
        // not left holding a freed component.
        Root()->GetContent()->DetachInst(custom);
        delete custom;
    });
    // The component is deleted while this call is still running, so the call must return without
    // using its members. Afterwards custom dangles, and only the engine's pointers may be checked.
    custom->L2R_TriggerId(Stamp(), 3);
    EXPECT_EQ(m_engine->m_pCustomDialog, nullptr);
    EXPECT_EQ(m_engine->m_pAltParentWnd, nullptr);
}

// ---------------------------------------------------------------------------
// DHtml Dialog

class DHtmlDialogTest : public DialogsTest {
protected:
    CInstDHtmlDialog* MakeShown(const char* html)
    {
        auto* dhtml = Make<CInstDHtmlDialog>(kDHtmlDialogId);
        m_text = FeedString(dhtml, 0, html);
        // Unlike the custom dialog, this one is not modal: the trigger returns with the window
        // open, and the caller can inspect it straight away.
        dhtml->L2R_TriggerId(Stamp(), 1);
        return dhtml;
    }

    ValueSource* m_text = nullptr;
};

TEST_F(DHtmlDialogTest, ShowsTheTextAndEachSetTextReplacesThePage)
{
    auto* dhtml = Make<CInstDHtmlDialog>(kDHtmlDialogId);
    dhtml->L2R_TriggerId(Stamp(), 0);
    EXPECT_EQ(dhtml->GetDialog(), nullptr) << "only pin 1 shows the dialog";

    ValueSource* text = FeedString(dhtml, 0, "<p id='first'>one</p>");
    dhtml->L2R_TriggerId(Stamp(), 1);
    CPFDHtmlDialog* dialog = dhtml->GetDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->GetSafeHwnd());
    EXPECT_TRUE(dialog->IsWindowVisible());
    CString title;
    dialog->GetWindowText(title);
    EXPECT_EQ(title.std(), "DHtml Dialog");
    EXPECT_EQ(dialog->GetParent(), nullptr);
    // The click reports whether the element was found in the current page, which the test uses to
    // tell the old page from the new one.
    EXPECT_TRUE(m_driver.ClickHtmlElement(dialog, "first"));

    // Only the source changes here; the component picks up the new text with the next trigger on
    // pin 1.
    text->m_string = "<div><span id=second>two</span></div>";
    dhtml->L2R_TriggerId(Stamp(), 1);
    EXPECT_EQ(dhtml->GetDialog(), dialog) << "the open dialog shows the new text";
    EXPECT_EQ(dialog->GetDHtmlDocument()->GetText().std(), "<div><span id=second>two</span></div>");
    EXPECT_FALSE(m_driver.ClickHtmlElement(dialog, "first")) << "the page was replaced";
    EXPECT_TRUE(m_driver.ClickHtmlElement(dialog, "second"));
    EXPECT_TRUE(dialog->GetSafeHwnd()) << "elements that are not bound do nothing";
    EXPECT_TRUE(Messages().empty());
}

TEST_F(DHtmlDialogTest, OkCancelAndTheCloseBoxCloseItAndTheNextShowMakesItAgain)
{
    // The ids are written once with double and once with single quotes, and the Cancel label sits
    // in a nested tag, so finding the buttons must cope with all of these.
    const char* page = "<button id=\"ButtonOK\">OK</button><button id='ButtonCancel'><b>Cancel</b></button>";
    const struct {
        const char* how;
        std::function<void(CPFDHtmlDialog&)> close;
    } cases[] = {
        {"ButtonOK", [&](CPFDHtmlDialog& d) { EXPECT_TRUE(m_driver.ClickHtmlElement(&d, "ButtonOK")); }},
        {"ButtonCancel", [&](CPFDHtmlDialog& d) { EXPECT_TRUE(m_driver.ClickHtmlElement(&d, "ButtonCancel")); }},
        {"close box", [&](CPFDHtmlDialog& d) { d.SendMessage(WM_CLOSE, 0, 0); }},
    };
    CInstDHtmlDialog* dhtml = MakeShown(page);
    // Each round starts with an open dialog, closes it one way, shows it again, closes it through
    // Cancel and shows it once more for the next round.
    for (const auto& c : cases) {
        CPFDHtmlDialog* dialog = dhtml->GetDialog();
        ASSERT_TRUE(dialog && dialog->GetSafeHwnd()) << c.how;
        c.close(*dialog);
        // Closing destroys the window but not the dialog object, so the pointer can still be asked
        // for its handle and document.
        EXPECT_FALSE(dialog->GetSafeHwnd()) << c.how << " closes the dialog";
        EXPECT_EQ(dialog->GetDHtmlDocument(), nullptr) << c.how;
        EXPECT_FALSE(m_driver.ClickHtmlElement(dialog, "ButtonOK")) << c.how;
        dhtml->L2R_TriggerId(Stamp(), 1);
        EXPECT_TRUE(m_driver.ClickHtmlElement(dhtml->GetDialog(), "ButtonCancel")) << c.how << ": shown again";
        dhtml->L2R_TriggerId(Stamp(), 1);
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(DHtmlDialogTest, TheDefaultPageHasItsButtonsAndSetTextWithoutADocumentSaysSo)
{
    CPFDHtmlDialog dialog;
    // Before Create there is no document to take the text, so the call must report this through a
    // message and otherwise do nothing.
    dialog.SetText("<p>lost</p>");
    EXPECT_EQ(Messages(), std::vector<std::string>{"CPFDHtmlDialog::SetText> pDoc==NULL"});

    // No text is set after Create, so the page examined below is the one the dialog brings itself.
    ASSERT_TRUE(dialog.Create(CPFDHtmlDialog::kTemplateId, nullptr));
    EXPECT_NE(dialog.GetDHtmlDocument()->GetText().Find("ButtonCancel"), -1);
    EXPECT_TRUE(m_driver.ClickHtmlElement(&dialog, "ButtonOK"));
    EXPECT_FALSE(dialog.GetSafeHwnd());
}

TEST_F(DHtmlDialogTest, DeletedWhileShownClosesAndFreesTheDialog)
{
    CInstDHtmlDialog* dhtml = MakeShown("<p id=x>shown</p>");
    // The handle is saved now because the dialog object is gone after the delete and can no longer
    // be asked for it.
    const HWND hwnd = dhtml->GetDialog()->GetSafeHwnd();
    ASSERT_TRUE(hwnd);
    Root()->GetContent()->DetachInst(dhtml);
    delete dhtml;
    EXPECT_EQ(CWnd::FromHandle(hwnd), nullptr) << "the window went with the component";
    // Runs whatever is still queued after the delete; none of it may reach the freed dialog.
    m_driver.Pump();
}

} // namespace
} // namespace gui_test
