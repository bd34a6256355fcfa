// The DHtml Dialog on a real X display (a private Xvfb server): its page is
// a WebKit view in the dialog's window, which runs none of the page's script,
// fetches nothing from a server (one on the loopback that the page names is
// never reached) and closes from its OK and Cancel buttons, clicked with
// xdotool.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "components/gui/Dialogs.h"
#include "components/gui/xvfb/PanelOnDisplay.h"
#include "platform/window/Ui.h"
#include "support/RootComponents.h"

namespace gui_test {
namespace {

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
