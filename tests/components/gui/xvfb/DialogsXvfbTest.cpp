// The dialog components on a real X display (a private Xvfb server), used
// with the real keyboard and pointer through xdotool: the message box, the
// colour and file choosers answered from the keyboard, the Custom Dialog's
// view drawn and clicked, and the DHtml Dialog, whose page is a WebKit view
// in the dialog's window that runs none of the page's script, fetches
// nothing from a server (one on the loopback that the page names is never
// reached), closes from its OK and Cancel buttons and cancels with Escape.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/gui/controls/Dialogs.h"
#include "components/gui/xvfb/PanelOnDisplay.h"
#include "platform/window/Ui.h"
#include "support/RootComponents.h"
#include "support/TestEnv.h"

// Set once a test of the process made a WebKit page. WebKit's processes
// and the threads it starts in ours live until the process ends, and
// LeakSanitizer's tracer, which stops and scans every thread of the process
// at exit, crashes on them; a process whose test made a page skips that
// exit check (each test runs in a process of its own, so the other tests of
// this suite keep it). Without LeakSanitizer nothing asks for this.
namespace {
bool g_webPageMade = false;
}
extern "C" int __lsan_is_turned_off()
{
    return g_webPageMade ? 1 : 0;
}

namespace gui_test {
namespace {

constexpr short kFileDialogId = 103;
constexpr short kColourDialogId = 171;
constexpr short kMessageBoxId = 18;
constexpr short kCustomDialogId = 285;
constexpr short kDHtmlDialogId = 371;
constexpr short kFilledRectangleId = 218;
constexpr short kMouseAreaId = 65;
constexpr short kLDownId = 89;
constexpr Gdiplus::ARGB kGreen = 0xFF00FF00;

// A TCP listener on the loopback that never accepts: whether anything
// connected shows in its queue.
class LoopbackListener {
public:
    LoopbackListener()
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_fd, 8) != 0
            || getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackListener()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    int Port() const { return m_port; }
    bool SawAConnection() const
    {
        const int connection = accept(m_fd, nullptr, nullptr);
        if (connection < 0)
            return false;
        close(connection);
        return true;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

class DialogsXvfb : public PanelOnDisplay {
protected:
    void BuildPanel() override {}

    template <class T>
    T* MakeInTop(short typeId)
    {
        auto* inst = dynamic_cast<T*>(CreateInst(BuilderEngine(), Top(), typeId, 2, 2));
        if (inst)
            Top()->AddContentInst(inst);
        return inst;
    }
    ValueSource* FeedString(CInstBase* inst, int input, const std::string& text)
    {
        ValueSource* source = AddSource(pf::conn::String);
        Link(source, 0, inst, input);
        source->m_string = text.c_str();
        return source;
    }
    // A probe whose input k takes output k of the component.
    TriggerProbe* Outputs(CInstBase* inst, int count)
    {
        TriggerProbe* probe = AddTriggerProbe(pf::conn::Trigger, count);
        for (int output = 0; output < count; ++output)
            Link(inst, output, probe, output);
        probe->m_triggers.clear();
        return probe;
    }
    static bool WaitFor(const std::function<bool()>& done)
    {
        return pf::ui::test::RunLoopUntil(done, kDisplayWaitMs);
    }
    // The colour the screen shows at a point of the dialog's client area.
    static Gdiplus::ARGB ScreenColour(CWnd& dialog, int x, int y)
    {
        CPoint point(x, y);
        dialog.ClientToScreen(&point);
        const std::unique_ptr<Gdiplus::Bitmap> grab
            = pf::ui::test::GrabScreen(CRect(point, CSize(1, 1)));
        Gdiplus::Color colour;
        if (!grab || grab->GetPixel(0, 0, &colour) != Gdiplus::Ok)
            return 0;
        return colour.GetValue();
    }
    // A click of the real pointer at a point of the dialog's client area.
    static void ClickAt(CWnd& dialog, int x, int y)
    {
        CPoint point(x, y);
        dialog.ClientToScreen(&point);
        Xdotool({"mousemove", std::to_string(point.x + 1), std::to_string(point.y + 1)});
        Xdotool({"mousemove", "--sync", std::to_string(point.x), std::to_string(point.y), "click", "1"});
    }
};

// The user at the keyboard of the next window with a title: xdotool in a
// process of its own, started before the dialog opens, waits until the
// server shows the window, gives it the keyboard and types. The GUI thread
// meanwhile runs the dialog's loop, never waiting on xdotool. A dialog still
// up after the bound is ended by a quit of the loop.
class KeyboardUser {
public:
    KeyboardUser(const std::string& title, const std::vector<std::string>& keys) : m_title(title)
    {
        // A window of the title that just closed may still show until the
        // loop runs: the keys are for the next one.
        pf::ui::test::RunLoopUntil(
            [&] { return pf_test::RunProgram(XdotoolAtWindow(false, {})) != 0; }, kDisplayWaitMs);
        m_started = m_program.Start(XdotoolAtWindow(true, keys));
        s_current = this;
        m_watchdog = SetTimer(nullptr, 0, kDisplayWaitMs, GiveUp);
    }
    ~KeyboardUser()
    {
        KillTimer(nullptr, m_watchdog);
        KillTimer(nullptr, m_repeater);
        s_current = nullptr;
    }
    // Once the keys were typed, the user presses these again every second
    // while the window of the title is still the one up (a modal piece of
    // ActiveModal() `modal`), as a user does whose key went unheard.
    void RepeatWhileUp(const std::string& modal, std::vector<std::string> keys)
    {
        m_modal = modal;
        m_again = std::move(keys);
        m_repeater = SetTimer(nullptr, 0, 1000, Repeat);
    }
    // After the dialog closed: xdotool ended having done it all.
    ::testing::AssertionResult Finished()
    {
        KillTimer(nullptr, m_watchdog);
        KillTimer(nullptr, m_repeater);
        if (m_gaveUp) {
            pf::ui::RunMessageLoop(); // the quit stood for this loop
            return ::testing::AssertionFailure() << "the dialog was still up after the bound";
        }
        if (!m_started)
            return ::testing::AssertionFailure() << "xdotool could not be started";
        if (!m_program.Wait(kDisplayWaitMs))
            return ::testing::AssertionFailure() << "xdotool is still waiting for the window";
        if (m_program.Status() != 0)
            return ::testing::AssertionFailure() << "xdotool failed: " << m_program.Err();
        return ::testing::AssertionSuccess();
    }

private:
    // xdotool finding the window (waiting for it with `wait`), then giving it
    // the keyboard and typing the keys, if any.
    std::vector<std::string> XdotoolAtWindow(bool wait, const std::vector<std::string>& keys) const
    {
        std::vector<std::string> argv{"xdotool", "search"};
        if (wait)
            argv.emplace_back("--sync");
        argv.insert(argv.end(), {"--onlyvisible", "--name", "^" + m_title + "$"});
        if (keys.empty())
            return argv;
        argv.insert(argv.end(), {"windowfocus", "--sync", "%1"});
        argv.insert(argv.end(), keys.begin(), keys.end());
        return argv;
    }
    static void GiveUp(HWND, UINT, UINT_PTR id, DWORD)
    {
        KillTimer(nullptr, id);
        if (s_current)
            s_current->m_gaveUp = true;
        PostQuitMessage(0);
    }
    static void Repeat(HWND, UINT, UINT_PTR, DWORD)
    {
        KeyboardUser* user = s_current;
        if (!user || !user->m_program.Poll() || (user->m_repeat && !user->m_repeat->Poll())
            || pf::ui::test::ActiveModal() != user->m_modal)
            return;
        user->m_repeat = std::make_unique<pf_test::Program>();
        user->m_repeat->Start(user->XdotoolAtWindow(false, user->m_again));
    }

    std::string m_title;
    pf_test::Program m_program;
    std::unique_ptr<pf_test::Program> m_repeat;
    bool m_started = false;
    bool m_gaveUp = false;
    std::string m_modal;
    std::vector<std::string> m_again;
    UINT_PTR m_watchdog = 0;
    UINT_PTR m_repeater = 0;
    static inline KeyboardUser* s_current = nullptr;
};

// Message Box type 2: Yes has the focus; Tab moves it to No and Return
// presses No.
TEST_F(DialogsXvfb, AYesNoBoxAnsweredNoFromTheKeyboardGivesFalse)
{
    auto* box = MakeInTop<CInstMessageBox>(kMessageBoxId);
    FeedString(box, 1, "Replace the file?");
    FeedString(box, 2, "Replace");
    ValueSource* type = AddSource(pf::conn::Int);
    type->m_float = 2.0f;
    Link(type, 0, box, 4);
    KeyboardUser user("Replace", {"key", "Tab", "Return"});
    box->L2R_TriggerId(BuilderEngine()->NextCallId(), 0);
    EXPECT_TRUE(user.Finished());
    EXPECT_FALSE(box->R2L_GetBoolean(0, 0));
}

// Return in the colour chooser takes the colour it was opened with.
TEST_F(DialogsXvfb, TheColourChooserAnsweredWithReturnGivesThePreset)
{
    auto* colour = MakeInTop<CInstColourDialog>(kColourDialogId);
    ValueSource* preset = AddSource(pf::conn::Colour);
    preset->m_colour = 0xFF336699;
    Link(preset, 0, colour, 2);
    TriggerProbe* outputs = Outputs(colour, 3);
    KeyboardUser user("Colour", {"key", "Return"});
    colour->L2R_TriggerId(BuilderEngine()->NextCallId(), 0);
    EXPECT_TRUE(user.Finished());
    EXPECT_EQ(outputs->Pins(), (std::vector<short>{0, 1}));
    EXPECT_EQ(colour->m_chosen, RGB(0x33, 0x66, 0x99));
    EXPECT_EQ(*colour->R2L_GetColor(BuilderEngine()->NextCallId(), 0), 0xFF336699u);
}

// A path typed into the file chooser's location and Return: the path is
// the component's and output 0 fires before OK; Escape fires Cancel alone.
TEST_F(DialogsXvfb, TheFileChooserTakesATypedPathAndEscapeCancels)
{
    const std::string folder = pf_test::ScratchDir("file-chooser");
    const std::string path = folder + "/take-me.wav";
    pf_test::WriteFileText(path, "RIFF");
    auto* chooser = MakeInTop<CInstFileDialog>(kFileDialogId);
    FeedString(chooser, 3, "Pick a file");
    TriggerProbe* outputs = Outputs(chooser, 3);

    // GTK completes the typed name 100 ms after the last key and drops a
    // Return that came before: the user pauses, as people do, and presses
    // Return again should a loaded machine have taken longer.
    KeyboardUser typist(
        "Pick a file", {"key", "ctrl+l", "type", "--args", "1", path, "sleep", "0.5", "key", "Return"});
    typist.RepeatWhileUp("file:Pick a file", {"key", "Return"});
    chooser->L2R_TriggerId(BuilderEngine()->NextCallId(), 0);
    EXPECT_TRUE(typist.Finished());
    EXPECT_EQ(outputs->Pins(), (std::vector<short>{0, 1}));
    EXPECT_EQ(chooser->R2L_GetString(0, 0, 0).std(), path);

    outputs->m_triggers.clear();
    KeyboardUser escape("Pick a file", {"key", "Escape"});
    chooser->L2R_TriggerId(BuilderEngine()->NextCallId(), 0);
    EXPECT_TRUE(escape.Finished());
    EXPECT_EQ(outputs->Pins(), (std::vector<short>{2}));
    EXPECT_EQ(chooser->R2L_GetString(0, 0, 0).std(), path);
}

// The page paints itself green; its script, and the error handler of an
// image it names on the loopback server, would paint it red and retitle it.
// Several seconds: each opening starts WebKit's web process, which takes
// most of the time (seconds on a loaded machine), and each page is then
// watched for a second for a script or a load that does not happen.
TEST_F(DialogsXvfb, TheDHtmlPageRunsNoScriptLoadsNothingAndItsButtonsCloseIt)
{
    LoopbackListener server;
    ASSERT_NE(server.Port(), 0);
    const std::string origin = "http://127.0.0.1:" + std::to_string(server.Port());
    const std::string page
        = "<html><head><title>Page</title><link rel=stylesheet href='" + origin + "/style.css'></head>"
          "<body style='margin: 0; background: #00ff00'>"
          "<script>document.title = 'Script ran'; document.body.style.background = '#ff0000';</script>"
          "<img src='" + origin + "/picture.png' onerror=\"document.body.style.background = '#ff0000'\">"
          "<iframe src='" + origin + "/frame.html'></iframe>"
          "<button id='ButtonOK' style='position: absolute; left: 10px; top: 10px; width: 80px; height: 30px'>"
          "OK</button>"
          "<button id='ButtonCancel' style='position: absolute; left: 110px; top: 10px; width: 80px; "
          "height: 30px'><b>Cancel</b></button>"
          "</body></html>";
    g_webPageMade = true;
    auto* dhtml = MakeInTop<CInstDHtmlDialog>(kDHtmlDialogId);
    ASSERT_NE(dhtml, nullptr);
    FeedString(dhtml, 0, page);

    for (const auto& [button, x] : {std::pair<const char*, int>{"ButtonOK", 50}, {"ButtonCancel", 150}}) {
        dhtml->L2R_TriggerId(BuilderEngine()->NextCallId(), 1);
        CPFDHtmlDialog* dialog = dhtml->GetDialog();
        ASSERT_TRUE(dialog && dialog->GetSafeHwnd()) << button;
        ASSERT_TRUE(WaitFor([&] { return ScreenColour(*dialog, 150, 100) == kGreen; }))
            << button << ": the page shows, green";
        // Time for what a script or a load would do.
        pf::ui::test::RunLoopUntil([] { return false; }, 1000);
        EXPECT_EQ(ScreenColour(*dialog, 150, 100), kGreen) << button << ": no script painted it red";
        CString title;
        dialog->GetWindowText(title);
        EXPECT_EQ(title.std(), "DHtml Dialog");
        EXPECT_FALSE(server.SawAConnection()) << button << ": the page reached the server";

        ClickAt(*dialog, x, 25);
        EXPECT_TRUE(WaitFor([&] { return !dialog->GetSafeHwnd(); })) << button << " closes the dialog";
    }
    EXPECT_FALSE(server.SawAConnection()) << "a late load reached the server";
    EXPECT_TRUE(Messages().empty());
}

// A visit to a Custom Dialog while its modal loop runs, made of steps taken
// from a timer of the GUI thread: each step answers whether it is done and
// is asked again on the next tick until it is. None waits, so the dialog's
// loop paints and takes input between them. Past the bound the visit ends
// the dialog where it stands.
class CustomDialogVisit {
public:
    using Step = std::function<bool(CPFCustomDlg&)>;

    CustomDialogVisit(CInstCustomDialog& custom, std::vector<Step> steps)
        : m_custom(custom), m_steps(std::move(steps))
    {
        s_current = this;
        m_bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDisplayWaitMs);
        m_timer = SetTimer(nullptr, 0, 20, Tick);
    }
    ~CustomDialogVisit()
    {
        KillTimer(nullptr, m_timer);
        s_current = nullptr;
    }
    // The steps done before the dialog ended.
    size_t StepsDone() const { return m_done; }

private:
    static void Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        CustomDialogVisit* visit = s_current;
        CPFCustomDlg* dialog = visit ? visit->m_custom.GetDialog() : nullptr;
        if (!dialog || !dialog->IsWindowVisible() || visit->m_ending)
            return;
        while (visit->m_done < visit->m_steps.size() && visit->m_steps[visit->m_done](*dialog))
            ++visit->m_done;
        if (visit->m_done == visit->m_steps.size() || std::chrono::steady_clock::now() > visit->m_bound) {
            visit->m_ending = true;
            visit->m_custom.L2R_TriggerId(visit->m_custom.NextCallId(), 4); // Hide
        }
    }

    CInstCustomDialog& m_custom;
    std::vector<Step> m_steps;
    size_t m_done = 0;
    bool m_ending = false;
    std::chrono::steady_clock::time_point m_bound;
    UINT_PTR m_timer = 0;
    static inline CustomDialogVisit* s_current = nullptr;
};

// A Custom Dialog 12 x 8 grid squares large showing a Filled Rectangle and
// a Mouse Area: the screen shows the rectangle drawn at zoom 8 from the
// client area's corner, and a click of the real pointer inside the Mouse
// Area fires the LDown behind it.
TEST_F(DialogsXvfb, ACustomDialogShowsItsChainAndAClickReachesTheMouseArea)
{
    constexpr Gdiplus::ARGB kFill = 0xFF2060C0;
    auto* custom = MakeInTop<CInstCustomDialog>(kCustomDialogId);
    ASSERT_NE(custom, nullptr);
    for (const auto& [input, grid] : {std::pair<int, float>{0, 12.0f}, {1, 8.0f}}) {
        ValueSource* size = AddSource(pf::conn::Float);
        size->m_float = grid;
        Link(size, 0, custom, input);
    }
    CInstBase* rectangle = AddGui(kFilledRectangleId, custom);
    ASSERT_NE(rectangle, nullptr);
    ValueSource* rectangleArea = AddSource(pf::conn::Area);
    rectangleArea->m_area = Gdiplus::RectF(1, 1, 6, 4);
    Link(rectangleArea, 0, rectangle, 1);
    ValueSource* colour = AddSource(pf::conn::Colour);
    colour->m_colour = kFill;
    Link(colour, 0, rectangle, 2);
    CInstBase* mouseArea = AddGui(kMouseAreaId, custom);
    ASSERT_NE(mouseArea, nullptr);
    ValueSource* clickArea = AddSource(pf::conn::Area);
    clickArea->m_area = Gdiplus::RectF(8, 2, 3, 4);
    Link(clickArea, 0, mouseArea, 1);
    TriggerProbe* down = AddTriggerProbe();
    Link(AddGui(kLDownId, mouseArea), 2, down, 0);
    down->m_triggers.clear();

    ::testing::AssertionResult shown = ::testing::AssertionFailure() << "the dialog was never drawn";
    pf_test::Program click;
    CustomDialogVisit visit(*custom,
        {
            [&](CPFCustomDlg& dialog) { return ScreenColour(dialog, 30, 20) == kFill; },
            [&](CPFCustomDlg& dialog) {
                CRect client;
                dialog.GetClientRect(&client);
                dialog.ClientToScreen(&client);
                const std::unique_ptr<Gdiplus::Bitmap> shot = pf::ui::test::GrabScreen(client);
                if (shot)
                    shown = pf_test::MatchesGoldenImage(*shot, "gui/custom-dialog-client");
                return bool(shown);
            },
            [&](CPFCustomDlg& dialog) {
                CPoint point(76, 32);
                dialog.ClientToScreen(&point);
                const std::string x = std::to_string(point.x), y = std::to_string(point.y);
                return click.Start({"xdotool", "mousemove", std::to_string(point.x + 1),
                                    std::to_string(point.y + 1), "mousemove", "--sync", x, y, "click", "1"});
            },
            [&](CPFCustomDlg&) { return click.Poll() && !down->m_triggers.empty(); },
        });
    custom->L2R_TriggerId(BuilderEngine()->NextCallId(), 3);
    EXPECT_TRUE(shown);
    EXPECT_EQ(visit.StepsDone(), 4u) << "the dialog ended before the click was seen";
    EXPECT_EQ(click.Status(), 0) << click.Err();
    EXPECT_EQ(down->m_triggers.size(), 1u);
    EXPECT_EQ(custom->GetDialog(), nullptr);
}

// The HTML dialog, counting how it ended.
class WatchedDHtmlDialog : public CPFDHtmlDialog {
public:
    void OnOK() override
    {
        ++m_oks;
        CPFDHtmlDialog::OnOK();
    }
    void OnCancel() override
    {
        ++m_cancels;
        CPFDHtmlDialog::OnCancel();
    }
    int m_oks = 0;
    int m_cancels = 0;
};

// Escape cancels the dialog even while the page has the keyboard: Tab put
// it into a search field, which would clear its text with Escape and keep
// the key. (Seconds: the page starts WebKit's web process.)
TEST_F(DialogsXvfb, EscapeOnTheHtmlPageCancelsTheDialog)
{
    g_webPageMade = true;
    WatchedDHtmlDialog dialog;
    ASSERT_TRUE(dialog.Create(CPFDHtmlDialog::kTemplateId, nullptr));
    dialog.SetText("<body style='margin: 0; background: #00ff00'><input type=search value=abc>"
                   "<button id='ButtonOK'>OK</button><button id='ButtonCancel'>Cancel</button></body>");
    ASSERT_TRUE(WaitFor([&] { return ScreenColour(dialog, 150, 100) == kGreen; }));
    Xdotool({"search", "--onlyvisible", "--name", "^DHtml Dialog$", "windowfocus", "--sync", "%1", "key", "Tab",
             "Escape"});
    EXPECT_TRUE(WaitFor([&] { return !dialog.GetSafeHwnd(); }));
    EXPECT_EQ(dialog.m_cancels, 1);
    EXPECT_EQ(dialog.m_oks, 0);
}

// A component deleted while its page shows takes the dialog with it.
// (Seconds: the page starts WebKit's web process.)
TEST_F(DialogsXvfb, ADHtmlDialogGoesWithItsComponent)
{
    g_webPageMade = true;
    auto* dhtml = MakeInTop<CInstDHtmlDialog>(kDHtmlDialogId);
    ASSERT_NE(dhtml, nullptr);
    FeedString(dhtml, 0, "<body style='background: #00ff00'>shown</body>");
    dhtml->L2R_TriggerId(BuilderEngine()->NextCallId(), 1);
    CPFDHtmlDialog* dialog = dhtml->GetDialog();
    ASSERT_TRUE(WaitFor([&] { return ScreenColour(*dialog, 150, 100) == kGreen; }));
    const HWND hwnd = dialog->GetSafeHwnd();
    Top()->GetContent()->DetachInst(dhtml);
    delete dhtml;
    EXPECT_EQ(CWnd::FromHandle(hwnd), nullptr);
    pf::ui::test::RunLoopUntil([] { return false; }, 200);
}

} // namespace
} // namespace gui_test
