// The Text component printing MIDI on another thread while the GUI thread
// paints its box, pulls its text and runs the window layer with the editor
// open: the editor's window is only ever touched on the GUI thread (the
// layer's thread checks fail otherwise; the thread sanitizer tree checks the
// text), and it shows the last message once the posted work has run. Both
// threads take the graph mutex again as soon as they release it, as a busy
// GUI thread and a stream of MIDI do; the mutex hands over in turn, so
// neither holds the other off.
#include "components/gui/drawing/Text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "components/gui/GuiTestSupport.h"
#include "core/GraphTestSupport.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/win32/Locks.h"
#include "platform/window/display/TestDriver.h"

namespace gui_test {
namespace {

using TextThreads = GuiTest;

TEST_F(TextThreads, MidiFromAnotherThreadReachesTheEditorOnTheGuiThread)
{
    pf::ui::test::Driver driver;
    pf_test::EditWindow window;
    ASSERT_TRUE(window.CreateTop(CRect(0, 0, 640, 480)));
    m_engine->m_pSchematicWnd = &window;
    Root()->SetZoom(8.0f);
    auto* text = Make<CInstText>(236, 2, 3);
    ASSERT_NE(text, nullptr);
    CMouseEvent press;
    press.kind = 0;
    text->OnLButtonDown(&press);
    ASSERT_NE(text->GetEditor().GetSafeHwnd(), nullptr);

    constexpr int kEvents = 10000;
    std::atomic<bool> done{false};
    Gdiplus::Bitmap image(200, 200);
    Gdiplus::Graphics graphics(&image);
    {
        pf::GraphMutexReleaseScope release;
        std::thread midi([&] {
            for (int i = 0; i < kEvents; ++i) {
                std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
                text->L2R_MidiEvent(1000 + i, 176, 1, i % 128, i / 128, 0);
            }
            done = true;
        });
        while (!done.load()) {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            text->Draw(&graphics, 8.0f, nullptr, nullptr);
            text->R2L_GetString(text->NextCallId(), 0, 0);
            driver.Pump();
        }
        midi.join();
    }
    driver.Pump();
    const CString last = "CC data1=15 data2=78 ch=1";
    EXPECT_EQ(text->GetText(), last);
    EXPECT_EQ(text->GetEditor().GetText(), last);
    driver.Key(pf::ui::test::KeycodeOf(VK_TAB));
    EXPECT_EQ(text->GetEditor().GetSafeHwnd(), nullptr);
    m_engine->m_pSchematicWnd = nullptr;
}

} // namespace
} // namespace gui_test
