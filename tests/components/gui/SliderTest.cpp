// The Slider: presses and drags as the schematic window's editing path hands
// them over, the stored form, the picture drawn into real bitmaps, a drag
// cut short in the program's schematic window, and new voices rendered
// through the engine's ASIO host over the "WAV File" driver.
#include "components/gui/controls/Slider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "codegen/assemblers/StagedAssembler.h"
#include "components/dsp/EngineAudioRig.h"
#include "components/dsp/HandlePictureTestSupport.h"
#include "components/dsp/streams/PolyToMono.h"
#include "components/gui/GuiComponents.h"
#include "components/gui/GuiTestSupport.h"
#include "components/io/audio/AudioOutputs.h"
#include "components/io/midi/MidiToPoly.h"
#include "core/SchematicFormatKit.h"
#include "core/format/ModuleRecords.h"
#include "editor/window/SchematicWnd.h"
#include "platform/gdiplus/PixelProbe.h"
#include "support/TestEnv.h"

namespace gui_test {
namespace {

using picture_test::LoadFloats;
using picture_test::OwnData;
using picture_test::PictureOf;
using picture_test::PictureMouse;
using pf_test::Bytes;

constexpr short kSlider = 71;

class SliderTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        Root()->SetZoom(10.0f);
        Root()->SetViewOrigin(30.0f, 20.0f);
    }

    // A Slider at grid (4, 5), 10 x 2 squares, value 0.5: its handle spans
    // 4.25 to 5.75 across, 0.5 to 1.5 down.
    CInstSlider* NewSlider()
    {
        auto* slider = Make<CInstSlider>(kSlider, 4, 5);
        EXPECT_NE(slider, nullptr);
        slider->SetWidth(14, 0);
        return slider;
    }
};

// A press beside the handle takes nothing; while the parent module's panel
// is being edited a press on the handle takes nothing either; otherwise it
// takes the engine's capture and the handle.
TEST_F(SliderTest, PressesThatTakeNothing)
{
    CInstSlider* slider = NewSlider();
    PictureMouse mouse(slider);
    mouse.Press(7.0f, 1.0f);
    EXPECT_EQ(slider->GetCapturedHandle(), nullptr);
    EXPECT_EQ(m_engine->m_pMouseCaptureInst, nullptr);

    Root()->m_panelEditSwitch = 1;
    mouse.Press(5.0f, 1.0f);
    EXPECT_EQ(slider->GetCapturedHandle(), nullptr);
    EXPECT_EQ(m_engine->m_pMouseCaptureInst, nullptr);

    Root()->m_panelEditSwitch = 0;
    mouse.Press(4.3f, 0.6f); // near the handle's corner
    EXPECT_EQ(m_engine->m_pMouseCaptureInst, slider);
    ASSERT_NE(slider->GetCapturedHandle(), nullptr);
    EXPECT_EQ(slider->GetCapturedHandle()->m_id, 1);
    mouse.Release(4.3f, 0.6f);
    EXPECT_EQ(m_engine->m_pMouseCaptureInst, nullptr);
}

// Dragged beyond either end the value stops at 0 or 1; in between it is the
// pointer's place across the slider, and the handle is found there next.
TEST_F(SliderTest, DraggingSetsTheValueWithinItsEnds)
{
    const struct {
        float x;
        float value;
    } cases[] = {{-4.0f, 0.0f}, {15.0f, 1.0f}, {2.5f, 0.25f}, {10.0f, 1.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        CInstSlider* slider = NewSlider();
        PictureMouse mouse(slider);
        mouse.Press(5.0f, 1.0f);
        mouse.Move(c.x, 7.0f);
        EXPECT_EQ(slider->GetValue(), c.value);
        mouse.Release(c.x, 7.0f);
        EXPECT_EQ(slider->FindItemAt(1 + c.value * 10, 1 + 1.0f), slider->GetHandles()[0].get());
    }
}

// Saved with value 0.25 and width 30, loaded with both; the outputs at
// column 32. Out-of-range values come back within their ranges, and a
// record cut anywhere is refused without a change.
TEST_F(SliderTest, StoredForm)
{
    CInstSlider* slider = NewSlider();
    ASSERT_TRUE(LoadFloats(slider, {30, 2, 0.25f}));
    EXPECT_EQ(slider->GetPictureWidth(), 30.0f);
    EXPECT_EQ(slider->GetValue(), 0.25f);
    EXPECT_EQ(slider->m_outputs[0]->m_pinX, 32);
    EXPECT_EQ(OwnData(slider), Bytes().F32(30).F32(2).F32(0.25f).Data());

    const float nan = std::nanf("");
    const struct {
        const char* name;
        std::vector<float> stored;
        float width, height, value;
    } cases[] = {
        {"a width of 1e30", {1e30f, 2, 0.3f}, 250, 2, 0.3f},
        {"NaN", {nan, nan, nan}, 18, 2, 0.5f},
        {"below", {0, -1, -0.5f}, 1, 1, 0},
        {"above", {251, 300, 1.5f}, 250, 250, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* loaded = Make<CInstSlider>(kSlider);
        ASSERT_TRUE(LoadFloats(loaded, c.stored));
        EXPECT_EQ(loaded->GetPictureWidth(), c.width);
        EXPECT_EQ(loaded->GetPictureHeight(), c.height);
        EXPECT_EQ(loaded->GetValue(), c.value);
    }
    for (size_t count = 0; count < 3; ++count) {
        SCOPED_TRACE(count);
        const std::vector<BYTE> before = OwnData(slider);
        EXPECT_FALSE(LoadFloats(slider, std::vector<float>(count, 0.75f)));
        EXPECT_EQ(OwnData(slider), before);
    }
}

// SetWidth(w, h): a picture w - 4 squares wide, its height kept; the
// outputs placed again.
TEST_F(SliderTest, SetWidthKeepsTheHeight)
{
    CInstSlider* slider = NewSlider();
    EXPECT_TRUE(slider->IsResizable());
    slider->SetWidth(26, 40);
    EXPECT_EQ(slider->GetPictureWidth(), 22.0f);
    EXPECT_EQ(slider->GetPictureHeight(), 2.0f);
    EXPECT_EQ(slider->m_outputs[0]->m_pinX, 24);
}

// The text is the constant "value", read to its end by both passes; the
// block has the variable with its declared 1.0.
TEST_F(SliderTest, TheTextAssemblesToItsEnd)
{
    CInstSlider* slider = NewSlider();
    const CString& text = slider->GetAsmText();
    EXPECT_EQ(text, "float value=1.0;\r\nmovaps xmm0,value;\r\nmovaps out0,xmm0;\r\n");
    int sizes[4] = {0, 0, 0, 0};
    CStagedLabels labels;
    EXPECT_EQ(CAssCodeSize().Size(text, 0, sizes, &labels), text.GetLength());
    ASSERT_NE(slider->GetCode(), nullptr);
    EXPECT_EQ(slider->GetCode()->StageSize(1), sizes[1]);
    EXPECT_NE(slider->GetCode()->FindVar("value"), nullptr);
}

// The picture at zoom 8 and 12 (value 0.25): golden images. The value line
// is a vertical line in ARGB 0xC8FFFF40 at the value.
TEST_F(SliderTest, ThePicture)
{
    for (float zoom : {8.0f, 12.0f}) {
        SCOPED_TRACE(zoom);
        auto* slider = Make<CInstSlider>(kSlider, 2, 3);
        ASSERT_TRUE(LoadFloats(slider, {18, 2, 0.25f}));
        const std::unique_ptr<Gdiplus::Bitmap> picture = PictureOf(slider, zoom);
        EXPECT_EQ(int(picture->GetWidth()), int(18 * zoom));
        // The value line at x = 4.5 squares, above the handle's middle.
        const int x = int(4.5f * zoom);
        EXPECT_COLOUR(*picture, x, 2, 0xFFC8C832, 3);
        EXPECT_COLOUR(*picture, int(12 * zoom), int(zoom), 0xFF000000, 0);
        EXPECT_TRUE(pf_test::MatchesGoldenImage(*picture, zoom == 8.0f ? "gui/slider-zoom8" : "gui/slider-zoom12"));
    }
}

// The value line's pen: its start is cut flat, its end round. Drawn from
// (0.5, 0.75) to (0.5, 0.25) of a 4 x 4 picture at zoom 40 (12 pixels wide,
// rows 40 to 120 at column 80): along the column the ink starts at row 40
// sharp and runs on past row 120 by the round cap (6 pixels); across, the
// first row is as wide as the middle, the rows inside the cap narrower.
TEST_F(SliderTest, TheValueLineIsRoundOnlyAtItsEnd)
{
    auto* slider = Make<CInstSlider>(kSlider);
    ASSERT_TRUE(LoadFloats(slider, {4, 4, 0.5f}));
    Gdiplus::Bitmap bitmap(160, 160);
    {
        Gdiplus::Graphics graphics(&bitmap);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
        slider->DrawLine(graphics, 40.0f, {0.5f, 0.75f}, {0.5f, 0.25f});
    }
    const std::vector<pf_test::InkRun> column = pf_test::RunsAlong(bitmap, 80, 0, 80, 159, 0, 8);
    ASSERT_EQ(column.size(), 3u);
    EXPECT_EQ(column[0], (pf_test::InkRun{false, 40}));
    EXPECT_NEAR(column[1].length, 80 + 6, 1);
    const auto inkAcross = [&](int row) {
        int ink = 0;
        for (const pf_test::InkRun& run : pf_test::RunsAlong(bitmap, 0, row, 159, row, 0, 8))
            ink += run.ink ? run.length : 0;
        return ink;
    };
    EXPECT_EQ(inkAcross(40), inkAcross(80));
    EXPECT_NEAR(inkAcross(80), 12, 1);
    EXPECT_LT(inkAcross(125), inkAcross(80) - 2);
}

// In the schematic: the black body, the picture a square in, the pins.
TEST_F(SliderTest, InTheSchematic)
{
    auto* slider = Make<CInstSlider>(kSlider, 2, 3);
    const std::unique_ptr<Gdiplus::Bitmap> picture = PictureOf(slider, 8.0f);
    Gdiplus::Bitmap schematic(220, 80);
    {
        Gdiplus::Graphics graphics(&schematic);
        graphics.Clear(Gdiplus::Color(0xFFFFFFFF));
        slider->Draw(&graphics, 8.0f, nullptr, nullptr);
    }
    EXPECT_COLOUR(schematic, 2 * 8 + 4, 3 * 8 + 4, 0xFF000000, 0);
    std::unique_ptr<Gdiplus::Bitmap> inSchematic(
        schematic.Clone(3 * 8, 4 * 8, int(picture->GetWidth()), int(picture->GetHeight()), Gdiplus::PixelFormat32bppARGB));
    EXPECT_TRUE(pf_test::ImagesAlike(*inSchematic, *picture, "slider-schematic"));
    // The output pin at column 20, row 2: drawn right of the body.
    const pf_test::InkBox ink = pf_test::InkBounds(schematic, 0xFFFFFFFF);
    EXPECT_GT(ink.right, (2 + 20) * 8);
}

// ---------------------------------------------------------------------------
// In the program's schematic window

using SliderPanel = PanelWorld;

// The slider deleted in the middle of a drag: the engine's capture and the
// window's are given back, and the next move and release reach nothing that
// went (the sanitizer trees check). The schematic view leaving the module
// mid-drag ends the drag too.
TEST_F(SliderPanel, ADragEndsWithItsComponentOrItsModulesView)
{
    auto* slider = Make<CInstSlider>(kSlider, 2, 14);
    ASSERT_NE(slider, nullptr);
    PictureMouse(slider).Press(9.0f, 1.0f);
    ASSERT_EQ(BuilderEngine()->m_pMouseCaptureInst, slider);
    EXPECT_TRUE(Window()->IsBusy());
    EXPECT_EQ(CWnd::GetCapture(), Window());
    Root()->GetContent()->DetachInst(slider);
    delete slider;
    EXPECT_EQ(BuilderEngine()->m_pMouseCaptureInst, nullptr);
    EXPECT_FALSE(Window()->IsBusy());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    if (m_driver) {
        Move(5, 5);
        Release(5, 5);
    }

    auto* second = Make<CInstSlider>(kSlider, 2, 14);
    PictureMouse(second).Press(9.0f, 1.0f);
    ASSERT_TRUE(Window()->IsBusy());
    BuilderEngine()->ShowModule(Top());
    EXPECT_EQ(second->GetCapturedHandle(), nullptr);
    EXPECT_FALSE(Window()->IsBusy());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

// ---------------------------------------------------------------------------
// New voices through the engine

// The world of the engine rig with the front-panel folder as well.
class SliderThreads : public engine_rig::EngineWorld {
protected:
    static void SetUpTestSuite()
    {
        s_world = std::make_unique<pf_test::CoreWorld>(pf::BuiltinSymbolBuilders(), pf::EngineServices(),
            std::vector<pf::ComponentFolderRegistration>{&pf::RegisterDataComponents, &pf::RegisterDspComponents,
                &pf::RegisterIoComponents, &pf::RegisterGuiComponents});
        ASSERT_TRUE(s_world->AllComponentsRegistered());
        pf_test::SetInstallFolder(pf_test::ScratchDir("engine-rig-tables"));
    }
};

// A slider saved with value 0.25 and width 30 loads with both, and the first
// sample of a new voice is 0.25: in a main section (the slider into the ASIO
// Out) and in a poly section behind MIDI to Poly (times the velocity 127, a
// gain of 1), where the voice-start list would otherwise restart the value
// at its declared 1.0.
TEST_F(SliderThreads, ANewVoiceStartsAtTheStoredValue)
{
    std::vector<BYTE> stored;
    {
        CSynth engine;
        m_engine = &engine;
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        Root()->SetZoom(8.0f);
        auto* slider = Make<CInstSlider>(kSlider);
        ASSERT_NE(slider, nullptr);
        slider->SetWidth(34, 0);
        PictureMouse mouse(slider);
        mouse.Press(15.0f, 1.0f);
        mouse.Move(7.5f, 1.0f);
        mouse.Release(7.5f, 1.0f);
        ASSERT_EQ(slider->GetValue(), 0.25f);
        ASSERT_TRUE(StoreContent(stored));
    }
    for (bool poly : {false, true}) {
        SCOPED_TRACE(poly ? "poly section" : "main section");
        const std::string path = pf_test::ScratchDir("slider-voices") + (poly ? "/poly.wav" : "/main.wav");
        engine_rig::WavAsio wav(path, 512);
        {
            CSynth engine;
            {
                std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
                ASSERT_TRUE(LoadContent(engine, stored));
                auto* slider = Find<CInstSlider>();
                ASSERT_NE(slider, nullptr);
                EXPECT_EQ(slider->GetPictureWidth(), 30.0f);
                EXPECT_EQ(slider->GetValue(), 0.25f);
                auto* out = Make<CInstASIOSoundOut>(engine_rig::kAsioOut);
                ASSERT_NE(out, nullptr);
                out->SelectItem(0);
                if (poly) {
                    auto* midi = Make<CInstMidiToPoly>(13);
                    CInstBase* gain = Make(20);
                    CInstBase* polyToMono = Make(8);
                    Connect(midi, 2, gain, 0);
                    Connect(slider, 0, gain, 1);
                    Connect(gain, 0, polyToMono, 0);
                    Connect(polyToMono, 0, out, 0);
                    engine.Compile(true);
                    midi->L2R_MidiEvent(engine.NextCallId(), 144, 1, 60, 127, 0);
                } else {
                    Connect(slider, 0, out, 0);
                    engine.Compile(true);
                }
            }
            EXPECT_TRUE(wav.Render());
            DeleteContent();
        }
        const engine_rig::Stereo wave = wav.Read();
        ASSERT_EQ(wave.left.size(), 512u);
        EXPECT_NEAR(wave.left[0], 0.25f, 1e-6f);
        EXPECT_NEAR(wave.left[511], 0.25f, 1e-6f);
    }
}

} // namespace
} // namespace gui_test
