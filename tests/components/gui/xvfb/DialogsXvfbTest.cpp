// The dialog components on a real X display (a private Xvfb server), the
// user's keys and clicks sent with xdotool: the file chooser of a File
// Dialog, a Message Box, the colour chooser, and the DHtml Dialog, whose
// page is a WebKit view in the dialog's window that runs none of the page's
// script, fetches nothing from a server (one on the loopback that the page
// names is never reached) and closes from its OK and Cancel buttons.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "components/gui/Dialogs.h"
#include "components/gui/xvfb/PanelOnDisplay.h"
#include "support/RootComponents.h"
#include "support/TestEnv.h"

namespace gui_test {
namespace {

constexpr short kMessageBoxId = 18;
constexpr short kFileDialogId = 103;
constexpr short kColourDialogId = 171;
constexpr short kDHtmlDialogId = 371;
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

// Keys for the modal piece that comes up, sent from a timer of the GUI
// thread, which waits in the piece's loop meanwhile.
struct ModalAnswer {
    const char* modal; // the start of ActiveModal()'s answer
    std::vector<std::string> xdotool;
};
ModalAnswer* g_answer = nullptr;

void SendAnswer(HWND, UINT, UINT_PTR id, DWORD)
{
    if (!g_answer || pf::ui::test::ActiveModal().rfind(g_answer->modal, 0) != 0)
        return;
    KillTimer(nullptr, id);
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), g_answer->xdotool.begin(), g_answer->xdotool.end());
    EXPECT_EQ(pf_test::RunProgram(argv), 0);
    g_answer = nullptr;
}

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
    void TearDown() override
    {
        g_answer = nullptr;
        PanelOnDisplay::TearDown();
    }
    ValueSource* FeedInt(CInstBase* inst, int input, int value)
    {
        ValueSource* source = AddSource(pf::conn::Int);
        Link(source, 0, inst, input);
        source->m_float = float(value);
        return source;
    }
    // A probe whose input k takes output k of the component.
    TriggerProbe* Outputs(CInstBase* inst, int count)
    {
        TriggerProbe* probe = AddTriggerProbe(pf::conn::Trigger, count);
        for (int output = 0; output < count; ++output)
            Link(inst, output, probe, output);
        m_triggerLog.clear();
        return probe;
    }
    std::vector<int> FiredOutputs() const
    {
        std::vector<int> fired;
        for (const TriggerProbe::Trigger& trigger : m_triggerLog)
            fired.push_back(trigger.pin);
        return fired;
    }
    // The answer goes in once the modal piece is up.
    static void Answer(ModalAnswer& answer)
    {
        g_answer = &answer;
        SetTimer(nullptr, 0, 50, SendAnswer);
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

TEST_F(DialogsXvfb, AFileDialogTakesATypedPathAndEscapeCancels)
{
    auto* file = MakeInTop<CInstFileDialog>(kFileDialogId);
    ASSERT_NE(file, nullptr);
    FeedInt(file, 2, 0); // save: the name box has the keyboard
    Outputs(file, 3);
    const std::string path = pf_test::ScratchDir("file-dialog-xvfb") + "/typed.wav";

    ModalAnswer typed{"file:", {"key", "ctrl+a", "type", "--delay", "20", path, "sleep", "0.5", "key", "Return"}};
    Answer(typed);
    file->L2R_TriggerId(BuilderEngine()->NextCallId(), 0);
    EXPECT_EQ(file->m_path.std(), path);
    EXPECT_EQ(FiredOutputs(), (std::vector<int>{0, 1}));

    m_triggerLog.clear();
    ModalAnswer escape{"file:", {"key", "Escape"}};
    Answer(escape);
    file->L2R_TriggerId(BuilderEngine()->NextCallId(), 0);
    EXPECT_EQ(FiredOutputs(), std::vector<int>{2});
    EXPECT_EQ(file->m_path.std(), path);
}

TEST_F(DialogsXvfb, AMessageBoxAnsweredNoFromTheKeyboardIsFalse)
{
    auto* box = MakeInTop<CInstMessageBox>(kMessageBoxId);
    ASSERT_NE(box, nullptr);
    FeedString(box, 1, "Go on?");
    FeedInt(box, 4, 2);
    ModalAnswer no{"box:", {"key", "Tab", "Return"}};
    Answer(no);
    box->L2R_TriggerId(BuilderEngine()->NextCallId(), 0);
    EXPECT_EQ(box->m_result, IDNO);
    EXPECT_FALSE(box->R2L_GetBoolean(BuilderEngine()->NextCallId(), 0));
}

TEST_F(DialogsXvfb, TheColourChooserAnsweredWithReturnGivesThePreset)
{
    auto* colour = MakeInTop<CInstColourDialog>(kColourDialogId);
    ASSERT_NE(colour, nullptr);
    ValueSource* preset = AddSource(pf::conn::Colour);
    Link(preset, 0, colour, 2);
    preset->m_colour = 0xFF336699;
    Outputs(colour, 3);
    ModalAnswer enter{"colour:", {"key", "Return"}};
    Answer(enter);
    colour->L2R_TriggerId(BuilderEngine()->NextCallId(), 0);
    EXPECT_EQ(FiredOutputs(), (std::vector<int>{0, 1}));
    EXPECT_EQ(*colour->R2L_GetColor(BuilderEngine()->NextCallId(), 0), 0xFF336699u);
}

// The page paints itself green; its script, and the error handler of an
// image it names on the loopback server, would paint it red and retitle it.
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
    EXPECT_TRUE(Messages().empty());
}

// A component deleted while its page shows takes the dialog with it.
TEST_F(DialogsXvfb, ADHtmlDialogGoesWithItsComponent)
{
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
