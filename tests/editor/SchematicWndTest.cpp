// The schematic window's front-panel road off-screen, on a real engine
// with the audio hosts' doubles: rendering into the back buffer, paints
// held while a component holds the mouse, component repaints inside the
// body only, keys to the engine, focus notifications and the device
// switch.
#include "editor/SchematicWnd.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/module/InstCustom.h"
#include "platform/window/TestDriver.h"
#include "platform/window/Ui.h"
#include "support/EngineDoubles.h"

namespace {

using pf::ui::test::Driver;
using pf::ui::test::KeycodeOf;
using pf_test::KeyListenerDouble;

// The top-level window the schematic window lives in; records the codes
// of the window's notifications.
class ParentWindow : public CWnd {
public:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (wParam == kSchematicWindowId)
            codes.push_back(reinterpret_cast<const SchematicNotify*>(lParam)->code);
        return CWnd::OnNotify(wParam, lParam, result);
    }
    std::vector<int> codes;
};

class SchematicWnd : public pf_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, "panel", WS_OVERLAPPED | WS_CAPTION, 0, 0, 300, 200,
                                      nullptr, nullptr));
        m_parent.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        m_window.reset();
        m_parent.DestroyWindow();
        EngineTest::TearDown();
    }
    void Open(const CRect& rect)
    {
        m_window = std::make_unique<CSchematicWnd>();
        m_window->AttachSynth(&m_engine);
        m_window->SetEditable(false);
        ASSERT_TRUE(m_window->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, &m_parent,
                                     kSchematicWindowId));
    }
    // The window's pixel as the screen shows it.
    Gdiplus::Color Pixel(int x, int y)
    {
        std::unique_ptr<Gdiplus::Bitmap> shot = pf::ui::test::Screenshot(&m_parent);
        Gdiplus::Color colour;
        shot->GetPixel(x, y, &colour);
        return colour;
    }
    static bool IsBlack(const Gdiplus::Color& colour)
    {
        return colour.GetR() == 0 && colour.GetG() == 0 && colour.GetB() == 0 && colour.GetA() == 255;
    }

    Driver m_driver;
    CSynth m_engine;
    ParentWindow m_parent;
    std::unique_ptr<CSchematicWnd> m_window;
};

TEST_F(SchematicWnd, AttachedToItsEngineRenderingBlackIntoTheBackBuffer)
{
    Open(CRect(0, 0, 200, 100));
    EXPECT_EQ(m_engine.m_pSchematicWnd, m_window.get());
    EXPECT_FALSE(m_window->IsEditable());
    m_window->RedrawAll();
    EXPECT_TRUE(m_window->HasBackBufferImage());
    m_driver.Pump();
    EXPECT_TRUE(IsBlack(Pixel(100, 50)));
}

TEST_F(SchematicWnd, NothingAtAZeroClientSize)
{
    Open(CRect(0, 0, 0, 0));
    m_window->RedrawAll();
    EXPECT_FALSE(m_window->HasBackBufferImage());
    m_window->RepaintNow();
    m_driver.Pump();
    EXPECT_FALSE(m_window->HasBackBufferImage());
}

TEST_F(SchematicWnd, PaintsWaitWhileAComponentHoldsTheMouseAndRepaintsStayInTheBody)
{
    auto* held = AddToRoot<KeyListenerDouble>(m_engine, PlainSymbol(), &m_log, "held");
    held->m_gridX = 4;
    held->m_gridY = 4;
    m_engine.m_pMouseCaptureInst = held;
    Open(CRect(0, 0, 200, 100));
    m_driver.Pump();
    EXPECT_FALSE(IsBlack(Pixel(100, 50))) << "a paint while busy draws nothing";
    EXPECT_FALSE(m_window->NeedsBackgroundErase());
    m_window->RepaintComponent(held);
    EXPECT_FALSE(IsBlack(Pixel(100, 50)));

    m_engine.m_pMouseCaptureInst = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    held->GetExtent(x, y, width, height, m_engine.GetRootInstCustom()->GetZoom());
    ASSERT_GT(width, 4);
    ASSERT_LT(x + width, 200);
    m_window->RepaintComponentArea(held, Gdiplus::Rect(x + width + 20, y, 4, 4));
    EXPECT_FALSE(IsBlack(Pixel(x + width + 21, y + 1))) << "outside the body: nothing";
    m_window->RepaintComponentArea(held, Gdiplus::Rect(x + 1, y + 1, 2, 2));
    EXPECT_TRUE(IsBlack(Pixel(x + 2, y + 2)));
    EXPECT_FALSE(IsBlack(Pixel(x + width + 21, y + 1)));
}

TEST_F(SchematicWnd, KeysGoToTheEngine)
{
    auto* listener = AddToRoot<KeyListenerDouble>(m_engine, PlainSymbol(), &m_log, "keys");
    m_engine.AddKeyDownInst(listener);
    Open(CRect(0, 0, 200, 100));
    m_driver.Focus(&m_parent);
    m_window->SetFocus();
    m_log.Clear();
    m_driver.KeyDown(KeycodeOf('A'));
    m_driver.Pump();
    const std::vector<std::string> keys = m_log.Starting("keys.OnKey");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].rfind("keys.OnKey 65 1 ", 0), 0u) << keys[0];
    EXPECT_EQ(m_engine.m_keyDown['A'], 1);
    m_driver.KeyUp(KeycodeOf('A'));
    m_driver.Pump();
    EXPECT_EQ(m_engine.m_keyDown['A'], 0);

    // Keys still held when the focus leaves are released.
    m_driver.KeyDown(KeycodeOf('Q'));
    m_driver.Pump();
    EXPECT_EQ(m_engine.m_keyDown['Q'], 1);
    m_parent.SetFocus();
    m_driver.Pump();
    EXPECT_EQ(m_engine.m_keyDown['Q'], 0);
}

TEST_F(SchematicWnd, FocusNotifiesTheParentAndMovesTheDevicesOnce)
{
    Open(CRect(0, 0, 200, 100));
    m_driver.Focus(&m_parent);
    m_log.Clear();
    m_window->SetFocus();
    m_parent.SetFocus();
    m_window->SetFocus();
    m_driver.Pump();
    EXPECT_EQ(m_parent.codes, (std::vector<int>{4, 3, 4}));
    EXPECT_EQ(m_log.Starting("asio.SetAsioSynth").size(), 1u) << "the engine is driven already";
    EXPECT_EQ(m_log.Starting("directsound.SetDirectSoundSynth").size(), 1u);
    EXPECT_EQ(CSchematicWnd::GetDrivenEngine(), &m_engine);
    m_window.reset();
    EXPECT_EQ(CSchematicWnd::GetDrivenEngine(), nullptr);
    EXPECT_EQ(m_engine.m_pSchematicWnd, nullptr);
}

TEST_F(SchematicWnd, RightPressesGoToTheParent)
{
    class RightParent : public ParentWindow {
    public:
        void OnRButtonDown(UINT, CPoint point) override { presses.push_back(point); }
        std::vector<CPoint> presses;
    };
    RightParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_OVERLAPPED | WS_CAPTION, 0, 0, 300, 200, nullptr,
                                nullptr));
    m_window = std::make_unique<CSchematicWnd>();
    ASSERT_TRUE(m_window->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(10, 20, 210, 120),
                                 &parent, kSchematicWindowId));
    m_window->SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(5, 6));
    ASSERT_EQ(parent.presses.size(), 1u);
    EXPECT_EQ(parent.presses[0], CPoint(15, 26));
    m_window.reset();
    parent.DestroyWindow();
}

} // namespace
