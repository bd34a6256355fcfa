// The front-panel demo (build/examples/panel.pfe) on a real X display (a
// private Xvfb server): the program's start-up on the file, in this
// process, shows its panel in the program's front-panel window; xdotool
// drags its knobs with the real pointer. What the knobs set is heard in
// renders of the schematic through the WAV File driver (patchforge
// --render-to), checked with pf_wavcheck.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "components/data/values/StringValue.h"
#include "components/gui/input/DragAccumulate.h"
#include "components/gui/ModuleGui.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "files/DocumentHeader.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "platform/win32/Locks.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/xvfb/XvfbSupport.h"
#include "support/EditorHost.h"
#include "support/Golden.h"
#include "support/ProgramDisplay.h"
#include "support/TestEnv.h"

namespace {

constexpr int kShowMs = 30000;
constexpr float kZoom = 8.0f;
// The panel's view and its background, which fills it.
constexpr float kViewWidth = 26.0f;
constexpr float kViewHeight = 18.0f;
constexpr Gdiplus::ARGB kBackground = 0xFF1E1E24;
// Knob centres and the readout in the view, grid squares.
constexpr float kFrequencyKnob[] = {6.5f, 11.5f};
constexpr float kLevelKnob[] = {19.5f, 11.5f};
const Gdiplus::RectF kReadout(1.0f, 2.0f, 10.0f, 2.5f);

// A part of a bitmap, in pixels.
std::unique_ptr<Gdiplus::Bitmap> Crop(Gdiplus::Bitmap& picture, int x, int y, int width, int height)
{
    auto crop = std::make_unique<Gdiplus::Bitmap>(width, height, Gdiplus::PixelFormat32bppARGB);
    Gdiplus::Graphics graphics(crop.get());
    graphics.DrawImage(&picture, -x, -y);
    return crop;
}

// A text drawn off-screen in a panel of its own as the demo draws its
// readout: the same background, area, colour, font and format.
std::unique_ptr<Gdiplus::Bitmap> OffScreenReadout(const char* shown)
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    CSynth engine;
    auto* top = new CInstCustom(&engine, engine.GetRootInstCustom(), nullptr, 10, 10);
    engine.GetRootInstCustom()->AddContentInst(top);
    auto add = [&](short typeId) {
        CInstBase* inst = CreateInst(&engine, top, typeId, 0, 0);
        top->AddContentInst(inst);
        return inst;
    };
    auto text = [&](const char* value) {
        auto* string = dynamic_cast<CInstString*>(add(88));
        string->SetValue(value);
        return string;
    };
    auto* gui = dynamic_cast<CInstModuleGui*>(add(16));
    gui->SetBoxSize(30, 20);
    gui->SetViewRect(1.0f, 1.0f, kViewWidth, kViewHeight, true);
    CInstBase* back = add(218);
    top->CreateLink(gui, back, 0, 0);
    top->CreateLink(text("0,0,26,18"), back, 0, 1);
    top->CreateLink(text("(255:30:30:36)"), back, 0, 2);
    CInstBase* draw = add(96);
    const char* inputs[] = {"1,2,10,2.5", "WHITE", shown, "Arial,1.6", "0,1,1"};
    top->CreateLink(gui, draw, 0, 0);
    for (int i = 0; i < 5; ++i)
        top->CreateLink(text(inputs[i]), draw, 0, i + 1);
    Gdiplus::Bitmap view(int(kViewWidth * kZoom), int(kViewHeight * kZoom), Gdiplus::PixelFormat32bppARGB);
    {
        Gdiplus::Graphics graphics(&view);
        gui->PaintView(0.0f, 0.0f, &graphics, kZoom, nullptr, nullptr, false);
    }
    return Crop(view, int(kReadout.X * kZoom), int(kReadout.Y * kZoom), int(kReadout.Width * kZoom),
        int(kReadout.Height * kZoom));
}

// Renders a schematic file for a second through the WAV File driver and
// checks the file; pf_wavcheck's report on failure.
::testing::AssertionResult SoundsAs(
    const std::string& dir, const std::string& schematic, const std::vector<std::string>& limits)
{
    const std::string wav = dir + "/render.wav";
    std::string out;
    const int rendered = pf_test::RunProgram(
        {PF_PATCHFORGE, "--headless", "--render-to", wav, "--seconds", "1", schematic}, &out);
    if (rendered != 0)
        return ::testing::AssertionFailure() << "render exit " << rendered << ": " << out;
    std::vector<std::string> check{PF_WAVCHECK, wav};
    check.insert(check.end(), limits.begin(), limits.end());
    const int checked = pf_test::RunProgram(check, &out);
    if (checked != 0)
        return ::testing::AssertionFailure() << out;
    return ::testing::AssertionSuccess();
}

class PanelDemoXvfb : public pf_test::ProgramDisplayTest {
protected:
    void SetUp() override { SetUpDisplayCase("panel-demo-xvfb", true); }

    // The panel's view on the screen: its top-left pixel (the first pixel
    // of the background from the top left), once the window shows it.
    bool FindView(pf_test::EditorHost& host)
    {
        return pf_test::PollUntil(
            [&] {
                pf::ui::test::RunLoopUntil([] { return false; }, 50);
                m_picture = host.Picture();
                return m_picture && FindBackground();
            },
            kShowMs);
    }
    bool FindBackground()
    {
        for (UINT y = 0; y < m_picture->GetHeight(); ++y)
            for (UINT x = 0; x < m_picture->GetWidth(); ++x) {
                Gdiplus::Color colour;
                m_picture->GetPixel(int(x), int(y), &colour);
                if (colour.GetValue() == kBackground) {
                    m_view = CPoint(int(x), int(y));
                    return true;
                }
            }
        return false;
    }
    // A point of the view (grid squares) on the screen.
    CPoint ScreenPoint(pf_test::EditorHost& host, float x, float y) const
    {
        CPoint point(m_view.x + int(std::lround(x * kZoom)), m_view.y + int(std::lround(y * kZoom)));
        host.Windows().Frame()->ClientToScreen(&point);
        return point;
    }
    // A drag with the left button from a point of the view, `up` pixels up.
    void DragUp(pf_test::EditorHost& host, const float* knob, int up)
    {
        const CPoint from = ScreenPoint(host, knob[0], knob[1]);
        ASSERT_EQ(pf_test::RunProgram({"xdotool", "mousemove", "--sync", std::to_string(from.x),
                      std::to_string(from.y), "mousedown", "1", "sleep", "0.1", "mousemove", "--sync",
                      std::to_string(from.x), std::to_string(from.y - up / 2), "sleep", "0.1", "mousemove",
                      "--sync", std::to_string(from.x), std::to_string(from.y - up), "sleep", "0.1",
                      "mouseup", "1"}),
            0);
    }
    // The value of the top module's n-th Y Drag Accumulate, once it is
    // `expected` (or the last value seen when it never gets there).
    float WaitForKnob(pf_test::EditorHost& host, int n, float expected)
    {
        float value = NAN;
        pf_test::PollUntil(
            [&] {
                pf::ui::test::RunLoopUntil([] { return false; }, 50);
                std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
                int seen = 0;
                for (CInstBase* inst : host.Doc().GetTopModule()->GetContent()->GetInsts())
                    if (auto* drag = dynamic_cast<CInstYDragAccumulate*>(inst); drag && seen++ == n)
                        value = drag->GetValue(0);
                return std::fabs(value - expected) < 1e-3f;
            },
            kShowMs);
        return value;
    }
    // The schematic as it stands, in a file of its own.
    std::string Save(pf_test::EditorHost& host)
    {
        const std::string path = m_dir + "/dragged.pfe";
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        CFile file;
        EXPECT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
        CArchive archive(&file, CArchive::store);
        CDocumentHeader header;
        header.m_headerZoom = kZoom;
        header.m_defaultZoom = kZoom;
        header.m_clientWidth = int32_t(kViewWidth * kZoom);
        header.m_clientHeight = int32_t(kViewHeight * kZoom);
        CSynth& engine = host.Doc().GetSynth();
        engine.m_bitmapPool.BeginSave();
        WriteSchematicStream(archive, header, engine.m_bitmapPool, *host.Doc().GetTopModule());
        engine.m_bitmapPool.EndSave();
        archive.Close();
        file.Close();
        return path;
    }
    // The readout's rectangle of the screen's picture.
    std::unique_ptr<Gdiplus::Bitmap> ReadoutOnScreen() const
    {
        return Crop(*m_picture, m_view.x + int(kReadout.X * kZoom), m_view.y + int(kReadout.Y * kZoom),
            int(kReadout.Width * kZoom), int(kReadout.Height * kZoom));
    }

    std::unique_ptr<Gdiplus::Bitmap> m_picture;
    CPoint m_view;
};

TEST_F(PanelDemoXvfb, TheKnobsDraggedOnTheScreenSetWhatTheDemoPlaysAndShows)
{
    EXPECT_TRUE(SoundsAs(m_dir, PF_PANEL_SCHEMATIC, {"--freq", "440:1", "--rms", "-9.0:0.5"}));

    pf_test::EditorHost host(PF_PANEL_SCHEMATIC, false);
    ASSERT_TRUE(host.Opened());
    ASSERT_TRUE(FindView(host));

    // 80 pixels at zoom 8: 10 grid squares of 10 Hz each.
    DragUp(host, kFrequencyKnob, 80);
    EXPECT_FLOAT_EQ(WaitForKnob(host, 0, 540.0f), 540.0f);
    // 40 pixels: 5 squares of 0.05 each.
    DragUp(host, kLevelKnob, 40);
    EXPECT_NEAR(WaitForKnob(host, 1, 0.75f), 0.75f, 1e-3f);

    // The readout shows the new frequency once the panel has repainted.
    const std::unique_ptr<Gdiplus::Bitmap> expected = OffScreenReadout("540 Hz");
    ::testing::AssertionResult readout = ::testing::AssertionFailure() << "no picture";
    pf_test::PollUntil(
        [&] {
            pf::ui::test::RunLoopUntil([] { return false; }, 50);
            m_picture = host.Picture();
            if (m_picture)
                readout = pf_test::ImagesAlike(
                    *ReadoutOnScreen(), *expected, "panel-demo-readout", pf_test::kTextPixelShare);
            return bool(readout);
        },
        kShowMs);
    EXPECT_TRUE(readout);

    EXPECT_TRUE(SoundsAs(m_dir, Save(host), {"--freq", "540:1", "--rms", "-5.5:0.5"}));
}

} // namespace
