// The schematic window's front-panel road off-screen, on a real engine
// with the audio hosts' doubles: rendering into the back buffer, paints
// held while a component holds the mouse, component repaints inside the
// body only, keys to the engine, focus notifications and the device
// switch; the mouse delivered to a real front panel; and the focus kept
// while it moves to an edit box of the panel.
#include "editor/window/SchematicWnd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/gui/controls/EditControl.h"
#include "components/gui/GuiTestSupport.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "settings/ProductFlags.h"
#include "platform/gdiplus/DrawObserver.h"
#include "platform/gdiplus/Graphics.h"
#include "editor/NotifyRecorder.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Ui.h"
#include "support/EngineDoubles.h"

namespace {

using pf::ui::test::Driver;

using gui_test::FrontPanelProduct;
using pf::ui::test::KeycodeOf;
using pf_test::KeyListenerDouble;

class SchematicWnd : public pf_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        m_product = std::make_unique<FrontPanelProduct>();
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, "panel", WS_OVERLAPPED | WS_CAPTION, 0, 0, 300, 200,
                                      nullptr, nullptr));
        m_parent.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        m_window.reset();
        m_parent.DestroyWindow();
        m_product.reset();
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

    std::unique_ptr<FrontPanelProduct> m_product;
    Driver m_driver;
    CSynth m_engine;
    editor_test::NotifyRecorder m_parent;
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

// A popup menu's choice: the next command from 64000 up reaches the handler
// once, as its item index; other commands leave it in place.
TEST_F(SchematicWnd, PopupMenuCommandsReachTheHandlerOnce)
{
    Open(CRect(0, 0, 200, 100));
    std::vector<int> chosen;
    m_window->SetPopupMenuHandler([&chosen](int index) { chosen.push_back(index); });
    m_window->PostMessage(WM_COMMAND, MAKEWPARAM(100, 0), 0);
    m_driver.Pump();
    EXPECT_TRUE(chosen.empty());
    m_window->PostMessage(WM_COMMAND, MAKEWPARAM(64003, 0), 0);
    m_window->PostMessage(WM_COMMAND, MAKEWPARAM(64004, 0), 0);
    m_driver.Pump();
    EXPECT_EQ(chosen, (std::vector<int>{3}));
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
    class RightParent : public editor_test::NotifyRecorder {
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

// ===========================================================================
// The editor's road: both product flags clear, the editing flag set.
// ===========================================================================

// The texts of the panes a window writes.
class PaneRecorder : public CStatusTextSink {
public:
    void SetPaneText(int pane, const CString& text) override { panes[pane] = text.GetString(); }
    std::map<int, std::string> panes;
};

class SchematicWndEditor : public pf_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, "editor", WS_OVERLAPPED | WS_CAPTION, 0, 0, 400, 300,
                                      nullptr, nullptr));
        m_parent.ShowWindow(SW_SHOW);
        m_window = std::make_unique<CSchematicWnd>();
        m_window->AttachSynth(&m_engine);
        ASSERT_TRUE(m_window->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), &m_parent,
                                     kSchematicWindowId));
    }
    void TearDown() override
    {
        m_window.reset();
        m_parent.DestroyWindow();
        EngineTest::TearDown();
    }
    Gdiplus::ARGB Pixel(int x, int y)
    {
        std::unique_ptr<Gdiplus::Bitmap> shot = pf::ui::test::Screenshot(&m_parent);
        Gdiplus::Color colour;
        shot->GetPixel(x, y, &colour);
        return colour.GetValue();
    }
    static CSize SizeOf(const CBackBuffer& buffer) { return CSize(buffer.GetWidth(), buffer.GetHeight()); }

    Driver m_driver;
    CSynth m_engine;
    editor_test::NotifyRecorder m_parent;
    std::unique_ptr<CSchematicWnd> m_window;
};

TEST_F(SchematicWndEditor, ResizingRebuildsTheBuffersOfTheMode)
{
    struct Case {
        bool frontPanel;
        CSize sceneCache;
    };
    const Case cases[] = {{true, CSize(0, 0)}, {false, CSize(300, 200)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frontPanel ? "front panel" : "editor");
        g_bExportedProduct = c.frontPanel ? 1 : 0;
        g_bStandaloneApp = c.frontPanel ? 1 : 0;
        m_window->RedrawAll();
        ASSERT_TRUE(m_window->HasBackBufferImage());
        m_window->MoveWindow(0, 0, 300, 200);
        EXPECT_FALSE(m_window->HasBackBufferImage()) << "the old picture goes with the old size";
        EXPECT_EQ(SizeOf(m_window->GetBackBuffer()), CSize(300, 200));
        EXPECT_EQ(SizeOf(m_window->GetSceneCache()), c.sceneCache);
        m_window->RedrawAll();
        EXPECT_EQ(m_window->GetBackBuffer().GetImage()->GetWidth(), 300u);
        m_window->MoveWindow(0, 0, 200, 100);
    }
}

TEST_F(SchematicWndEditor, TheCpuReadoutGoesToPaneThreeEveryTenthOfASecond)
{
    struct Case {
        float load;
        bool sink;
        const char* shown;
    };
    const Case cases[] = {{150.0f, true, "CPU = 100.0%"}, {42.25f, true, "CPU = 42.2%"}, {-1.0f, true, ""},
                          {42.0f, false, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.load);
        PaneRecorder status;
        m_window->SetStatusBar(c.sink ? &status : nullptr);
        if (c.load < 0.0f)
            m_engine.UpdateCpuLoad(0.0f, 0.0f);
        else
            m_engine.UpdateCpuLoad(c.load, 1.0f);
        m_driver.Advance(CSchematicWnd::kCpuTimerMs);
        EXPECT_TRUE(m_window->HasCpuTimer());
        if (c.shown)
            EXPECT_EQ(status.panes[CStatusTextSink::kCpuPane], c.shown);
        else
            EXPECT_TRUE(status.panes.empty());
    }
    m_window->SetStatusBar(nullptr);
}

TEST_F(SchematicWndEditor, NoTimerRunsInTheExportedApplication)
{
    g_bExportedProduct = 1;
    CSchematicWnd window;
    ASSERT_TRUE(window.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &m_parent, 7));
    EXPECT_FALSE(window.HasCpuTimer());
}

// A back buffer the drawing layer refuses (larger than any image it makes)
// is dropped and the paint draws nothing, once; the next paint at a size it
// takes draws.
TEST_F(SchematicWndEditor, ARefusedBackBufferDrawsNothingAndTheNextPaintDraws)
{
    const int side = int(std::sqrt(double(Gdiplus::kMaxBitmapPixels))) + 8;
    m_window->MoveWindow(0, 0, side, side);
    {
        Gdiplus::DrawRecorder recorder;
        m_window->RepaintNow();
        EXPECT_FALSE(m_window->HasBackBufferImage());
        EXPECT_TRUE(recorder.Of(Gdiplus::DrawPrimitive::Image).empty());
    }
    m_window->MoveWindow(0, 0, 200, 100);
    m_window->Invalidate(FALSE);
    m_driver.Pump();
    EXPECT_TRUE(m_window->HasBackBufferImage());
    EXPECT_EQ(Pixel(100, 50), CSchematicModifier::kCanvasColour);
}

// The colours of the editor's background and, under the front-panel-only
// flag, the black of the stand-alone program.
TEST_F(SchematicWndEditor, OutsideTheCanvasCanvasAndTheFrontPanelsBlack)
{
    // Zoom 4: the canvas ends at view x 1020, client x 120.
    m_window->GetModifier().SetZoom(4.0f);
    m_window->GetModifier().SetViewOrigin(900.0f, 0.0f);
    m_window->MoveWindow(0, 0, 300, 200);
    m_window->RepaintNow();
    EXPECT_EQ(Pixel(280, 100), CSchematicModifier::kOutsideColour);
    EXPECT_EQ(Pixel(101, 101), CSchematicModifier::kCanvasColour) << "between grid lines";

    g_bExportedProduct = 1;
    g_bStandaloneApp = 1;
    m_window->RepaintNow();
    for (const CPoint& probe : {CPoint(0, 0), CPoint(100, 100), CPoint(280, 100), CPoint(299, 199)})
        EXPECT_EQ(Pixel(probe.x, probe.y), CSchematicModifier::kFrontPanelColour) << probe.x << "," << probe.y;
}

TEST_F(SchematicWndEditor, GridLinesEveryZoomPixelsAndNeverAtViewZero)
{
    struct Case {
        float originX;
        std::vector<float> verticals;
    };
    // Far from the canvas corner a float step no longer moves a line; an
    // origin that is no number draws no vertical line.
    const Case cases[] = {{0.0f, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
                          {25.0f, {5, 15, 25, 35, 45, 55, 65, 75, 85, 95}},
                          {1e10f, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
                          {-1e10f, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
                          {std::nanf(""), {}}};
    m_window->GetModifier().SetZoom(10.0f);
    Gdiplus::Bitmap image(120, 120, Gdiplus::PixelFormat32bppPARGB);
    Gdiplus::Graphics graphics(&image);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.originX);
        Gdiplus::DrawRecorder recorder;
        m_window->GetModifier().DrawGrid(graphics, Gdiplus::RectF(0, 0, 100, 100), Gdiplus::PointF(c.originX, 0));
        std::vector<float> verticals;
        for (const Gdiplus::DrawCall& line : recorder.Of(Gdiplus::DrawPrimitive::Line)) {
            EXPECT_EQ(line.colour, CSchematicModifier::kGridColour);
            if (line.points[0].X != line.points[1].X)
                continue;
            verticals.push_back(line.points[0].X);
            EXPECT_EQ(line.points[0].Y, -2.0f);
            EXPECT_EQ(line.points[1].Y, 102.0f);
        }
        EXPECT_EQ(verticals, c.verticals);
    }
}

} // namespace

// ===========================================================================
// The front-panel mouse: a real panel (a Module GUI with probes below it) in
// the window, the mouse through the window layer's input.
// ===========================================================================
namespace {

using gui_test::MouseProbe;
using gui_test::PaintProbe;
using gui_test::ValueSource;

constexpr Gdiplus::ARGB kRed = 0xFFFF0000;
constexpr Gdiplus::ARGB kBlue = 0xFF0000FF;

class SchematicWndPanel : public gui_test::PanelWorld {
protected:
    void SetUp() override
    {
        PanelWorld::SetUp();
        m_probe = AddProbe<MouseProbe>();
        m_probe->m_claimsHits = true;
    }
    // Over the top module but outside its panel's view; in the window
    // beside the module.
    static constexpr float kOffX = 17.5f;
    static constexpr float kOffY = 3;
    static constexpr float kBesideX = -6.5f;

    CInstBase* Held() const { return Window()->GetMouseHolder(); }
    bool WindowHoldsCapture() const { return CWnd::GetCapture() == Window(); }
    Gdiplus::ARGB ShownAt(float x, float y)
    {
        const std::unique_ptr<Gdiplus::Bitmap> shot = pf::ui::test::Screenshot(&Frame());
        const CPoint client = ClientPoint(x, y);
        Gdiplus::Color colour;
        shot->GetPixel(client.x, client.y, &colour);
        return colour.GetValue();
    }

    FrontPanelProduct m_product;
    MouseProbe* m_probe = nullptr;
};

// A click where the panel takes the mouse: the press (the module holds the
// mouse meanwhile), then the held release and the release, at the point in
// the panel's grid squares; a click beside the panel reaches nobody.
TEST_F(SchematicWndPanel, AClickOnAPanelGivesThePressTheHeldReleaseAndTheRelease)
{
    m_probe->m_capturesPress = true;
    Press(2, 3);
    EXPECT_EQ(Held(), Top());
    EXPECT_TRUE(WindowHoldsCapture());
    Release(2.5f, 3);
    EXPECT_EQ(m_probe->Kinds(), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(m_probe->m_mice[0].x, 2.0f);
    EXPECT_EQ(m_probe->m_mice[0].y, 3.0f);
    EXPECT_EQ(m_probe->m_mice[1].x, 2.5f);
    EXPECT_EQ(Held(), nullptr);
    EXPECT_FALSE(WindowHoldsCapture());

    m_probe->m_mice.clear();
    Click(kOffX, kOffY);
    EXPECT_TRUE(m_probe->m_mice.empty());
    m_probe->m_claimsHits = false;
    Click(2, 3);
    EXPECT_TRUE(m_probe->m_mice.empty()) << "the panel does not take the mouse where nothing claims it";

    // With the space bar held a press is the editor's panning.
    m_probe->m_claimsHits = true;
    m_driver->KeyDown(pf::ui::test::KeycodeOf(VK_SPACE));
    Press(2, 3);
    m_driver->KeyUp(pf::ui::test::KeycodeOf(VK_SPACE));
    EXPECT_TRUE(m_probe->m_mice.empty());
    EXPECT_EQ(Held(), nullptr);
    Release(2, 3);
}

TEST_F(SchematicWndPanel, ADoubleClickGivesThePressAndTheDoubleClick)
{
    m_probe->m_capturesPress = true;
    const CPoint point = ScreenPoint(2, 3);
    m_driver->Advance(GetDoubleClickTime() + 1);
    m_driver->Click(point);
    m_driver->Click(point);
    EXPECT_EQ(m_probe->Kinds(), (std::vector<int>{0, 2, 1, 0, 7, 2, 1}));
}

// Every move gives the module under the pointer a move, and one more where
// its panel takes the mouse; the module left gets the move that leaves it,
// and the pointer leaving the window gives a last one at view pixel (-1, -1).
TEST_F(SchematicWndPanel, MovesFollowThePointerUntilItLeavesTheWindow)
{
    Gui()->SetMouseDefault(true);
    Move(2, 3);
    EXPECT_EQ(m_probe->Kinds(), (std::vector<int>{3, 3}));
    EXPECT_EQ(Window()->GetTrackedModule(), Top());
    Move(kOffX, kOffY);
    EXPECT_EQ(m_probe->Kinds(), (std::vector<int>{3, 3, 3})) << "over the module beside its panel";
    m_probe->m_mice.clear();
    Move(kBesideX, 3);
    EXPECT_EQ(m_probe->Kinds(), (std::vector<int>{3})) << "the move that leaves the module";
    EXPECT_EQ(Window()->GetTrackedModule(), nullptr);
    Move(kBesideX, 4);
    EXPECT_EQ(m_probe->Kinds(), (std::vector<int>{3}));

    Move(2, 3);
    m_probe->m_mice.clear();
    m_driver->Leave();
    ASSERT_EQ(m_probe->Kinds(), (std::vector<int>{3}));
    const float beyond = -1.0f / kZoom;
    EXPECT_EQ(m_probe->m_mice[0].panelX, beyond - float(kModuleX) - kView.X);
    EXPECT_EQ(m_probe->m_mice[0].panelY, beyond - float(kModuleY) - kView.Y);
    EXPECT_EQ(Window()->GetTrackedModule(), nullptr);
}

// The cursor over a panel comes from the panel's cursor query: 169 where it
// answers 1, 104 elsewhere where the panel takes the mouse, else the arrow.
TEST_F(SchematicWndPanel, TheCursorComesFromThePanelsCursorQuery)
{
    struct Case {
        float x, y;
        int answer;
        int id;
        const char* name;
    };
    const Case cases[] = {
        {2, 3, 1, 169, "text"},
        {2, 3, 0, 104, "pointer"},
        {2, 3, -1, 104, "pointer"},
        {kOffX, kOffY, 1, 0, "default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " answering " << c.answer);
        m_probe->m_cursor = c.answer;
        Move(c.x, c.y);
        EXPECT_EQ(Window()->GetCursorId(), c.id);
        EXPECT_EQ(pf::ui::CurrentCursorName(), c.name);
    }
}

// The focus lost (or the program left) in the middle of a captured drag
// ends it as a release does: the held release, the captures given back.
TEST_F(SchematicWndPanel, LosingTheFocusMidDragEndsTheDrag)
{
    m_probe->m_capturesPress = true;
    m_probe->m_holdsEngine = true;
    for (bool leaveProgram : {true, false}) {
        SCOPED_TRACE(leaveProgram ? "the program loses the focus" : "another window takes the focus");
        m_driver->Focus(&Frame());
        m_probe->m_mice.clear();
        Press(2, 3);
        Move(4, 4);
        ASSERT_TRUE(Window()->IsBusy());
        if (leaveProgram)
            m_driver->Focus(nullptr);
        else
            Frame().SetFocus();
        EXPECT_EQ(m_probe->Kinds(), (std::vector<int>{0, 4, 2, 1}));
        EXPECT_FALSE(Window()->IsBusy());
        EXPECT_EQ(Held(), nullptr);
        EXPECT_EQ(Gui()->GetMouseCaptureValue(), 0);
        EXPECT_FALSE(WindowHoldsCapture());
    }
}

// What holds the mouse deleted in the middle of a drag: the component that
// holds the engine's capture, or the module that took the press. The next
// move and release reach nothing that went (the sanitizer trees check).
TEST_F(SchematicWndPanel, WhatHoldsTheMouseMayGoMidDrag)
{
    m_probe->m_capturesPress = true;
    m_probe->m_holdsEngine = true;
    Press(2, 3);
    ASSERT_TRUE(Window()->IsBusy());
    Top()->GetContent()->DetachInst(m_probe);
    delete m_probe;
    m_probe = nullptr;
    EXPECT_FALSE(Window()->IsBusy());
    Move(5, 5);
    Release(5, 5);
    EXPECT_EQ(Held(), nullptr);

    MouseProbe* second = AddProbe<MouseProbe>();
    second->m_claimsHits = true;
    second->m_capturesPress = true;
    second->m_holdsEngine = true;
    Press(2, 3);
    ASSERT_EQ(Held(), Top());
    CInstCustom* top = Top();
    Root()->GetContent()->DetachInst(top);
    delete top;
    EXPECT_EQ(Held(), nullptr);
    EXPECT_EQ(Window()->GetTrackedModule(), nullptr);
    EXPECT_FALSE(Window()->IsBusy());
    EXPECT_EQ(BuilderEngine()->m_pMouseOwnerModule, nullptr);
    Move(5, 5);
    Release(5, 5);
    EXPECT_FALSE(WindowHoldsCapture());
}

// A right press is the panel's where a component handles it; elsewhere it
// goes to the parent window as before. The release and the right
// double-click follow the press.
TEST_F(SchematicWndPanel, ARightPressIsThePanelsWhereHandledElseTheParents)
{
    m_probe->m_handlesRightPress = true;
    m_driver->Advance(GetDoubleClickTime() + 1);
    m_driver->Click(ScreenPoint(2, 3), pf::ui::test::Button::Right);
    EXPECT_EQ(m_probe->Kinds(), (std::vector<int>{5, 6}));
    EXPECT_TRUE(Frame().m_rightPresses.empty());
    EXPECT_EQ(Held(), nullptr) << "no captured component: the holder goes at the release";

    m_probe->m_mice.clear();
    m_driver->Click(ScreenPoint(2, 3), pf::ui::test::Button::Right);
    EXPECT_EQ(m_probe->Kinds(), (std::vector<int>{5, 8, 6})) << "the second press is a double-click";

    m_probe->m_mice.clear();
    m_driver->Advance(GetDoubleClickTime() + 1);
    m_driver->Click(ScreenPoint(kOffX, kOffY), pf::ui::test::Button::Right);
    EXPECT_TRUE(m_probe->m_mice.empty());
    ASSERT_EQ(Frame().m_rightPresses.size(), 1u);
    EXPECT_EQ(Frame().m_rightPresses[0], ClientPoint(kOffX, kOffY)) << "the window fills the frame";

    m_probe->m_handlesRightPress = false;
    m_driver->Advance(GetDoubleClickTime() + 1);
    m_driver->Click(ScreenPoint(2, 3), pf::ui::test::Button::Right);
    EXPECT_EQ(m_probe->Kinds(), (std::vector<int>{5})) << "offered, not handled";
    EXPECT_EQ(Frame().m_rightPresses.size(), 2u);
    EXPECT_EQ(Held(), nullptr);
}

// A component's repaint goes into the back buffer too: a later paint of the
// whole window shows the new state, not the old picture.
TEST_F(SchematicWndPanel, ARepaintedComponentStaysRepaintedWhenTheWindowIsExposed)
{
    auto* fill = AddProbe<PaintProbe>();
    fill->m_fill = kView;
    fill->m_fill->X = 0;
    fill->m_fill->Y = 0;
    fill->m_fillColour = kRed;
    Window()->RedrawAll();
    Window()->Invalidate(FALSE);
    m_driver->Pump();
    EXPECT_EQ(ShownAt(4, 4), kRed);

    fill->m_fillColour = kBlue;
    fill->Invalidate();
    EXPECT_EQ(ShownAt(4, 4), kBlue) << "the chain's redraw reached the window";
    Window()->Invalidate(FALSE);
    m_driver->Pump();
    EXPECT_EQ(ShownAt(4, 4), kBlue) << "the exposed picture shows the new state";

    fill->m_fillColour = kRed;
    Window()->RepaintComponent(Top());
    Window()->Invalidate(FALSE);
    m_driver->Pump();
    EXPECT_EQ(ShownAt(4, 4), kRed);
}

} // namespace

// ===========================================================================
// The focus of the window and its own child windows: an Edit Control's box
// on the panel.
// ===========================================================================
namespace {

using pf_test::XMidiInDouble;

class SchematicWndEditBox : public gui_test::PanelWorld {
protected:
    void SetUp() override
    {
        PanelWorld::SetUp();
        m_control = AddGui<CInstEditControl>(193);
        ASSERT_NE(m_control, nullptr);
        ValueSource* area = AddSource(pf::conn::Area);
        area->m_area = Gdiplus::RectF(1, 1, 8, 2);
        Link(area, 0, m_control, 1);
        // The engine's XMIDI In hears the PC keyboard's notes.
        m_xmidi = new XMidiInDouble(BuilderEngine(), OwnSymbol({}, {}), &m_calls, "xmidi");
        Root()->AddContentInst(m_xmidi);
        BuilderEngine()->m_pXMidiIn = m_xmidi;
        Window()->SetFocus();
        Window()->RedrawAll();
        m_driver->Pump();
        Frame().m_codes.clear();
        m_calls.Clear();
    }
    void TearDown() override
    {
        BuilderEngine()->m_pXMidiIn = nullptr;
        PanelWorld::TearDown();
    }
    // The notes the XMIDI In heard: "status note" each.
    std::vector<std::string> Notes() const
    {
        std::vector<std::string> notes;
        for (const std::string& call : m_calls.Starting("xmidi.SendMidiMessage")) {
            int stamp = 0, status = 0, channel = 0, note = 0, velocity = 0;
            std::sscanf(call.c_str(), "xmidi.SendMidiMessage %d %d %d %d %d", &stamp, &status, &channel, &note,
                        &velocity);
            notes.push_back(std::to_string(status) + " " + std::to_string(note));
        }
        return notes;
    }
    const CPFGuiEdit& Box() const { return m_control->GetEditBox(); }

    FrontPanelProduct m_product;
    CInstEditControl* m_control = nullptr;
    XMidiInDouble* m_xmidi = nullptr;
};

// The box opened, typed into and closed with Return while a PC-keyboard
// note is held: the focus only moves between the window and its child, so
// the parent hears no focus change, the note sounds on and the back buffer
// stays.
TEST_F(SchematicWndEditBox, TheFocusMovingToTheBoxAndBackIsNoChange)
{
    m_driver->KeyDown(KeycodeOf('Q'));
    ASSERT_EQ(Notes().size(), 1u);
    const std::string noteOn = Notes()[0];
    ASSERT_EQ(noteOn.rfind("144 ", 0), 0u) << noteOn;

    Click(2, 2);
    ASSERT_NE(Box().GetSafeHwnd(), nullptr);
    EXPECT_EQ(Box().GetParent(), Window());
    EXPECT_EQ(CWnd::GetFocus(), &Box());
    EXPECT_TRUE(Window()->HasBackBufferImage());
    m_driver->Type("hello");
    EXPECT_TRUE(Window()->HasBackBufferImage());
    m_driver->Key(KeycodeOf(VK_RETURN));
    EXPECT_EQ(Box().GetSafeHwnd(), nullptr);
    EXPECT_EQ(m_control->GetText(), "hello");
    EXPECT_EQ(CWnd::GetFocus(), Window());

    EXPECT_TRUE(Frame().m_codes.empty());
    EXPECT_EQ(Notes(), (std::vector<std::string>{noteOn})) << "no note-off";
    EXPECT_EQ(BuilderEngine()->m_keyDown['Q'], 1);
    EXPECT_TRUE(Window()->HasBackBufferImage());

    m_driver->KeyUp(KeycodeOf('Q'));
    ASSERT_EQ(Notes().size(), 2u);
    EXPECT_EQ(Notes()[1].rfind("128 ", 0), 0u) << "the key's own release ends the note";
}

// The focus leaving the box for a window outside leaves the window too: the
// held note ends and the parent hears code 3; coming back it hears code 4.
TEST_F(SchematicWndEditBox, TheFocusLeavingTheBoxLeavesTheWindow)
{
    m_driver->KeyDown(KeycodeOf('Q'));
    Click(2, 2);
    ASSERT_NE(Box().GetSafeHwnd(), nullptr);
    Frame().SetFocus();
    EXPECT_EQ(Box().GetSafeHwnd(), nullptr) << "the focus loss ends the edit";
    EXPECT_EQ(Frame().m_codes, (std::vector<int>{3}));
    EXPECT_EQ(BuilderEngine()->m_keyDown['Q'], 0);
    ASSERT_EQ(Notes().size(), 2u);
    EXPECT_EQ(Notes()[1].rfind("128 ", 0), 0u);

    Window()->SetFocus();
    EXPECT_EQ(Frame().m_codes, (std::vector<int>{3, 4}));
    m_driver->KeyUp(KeycodeOf('Q'));
}

} // namespace
