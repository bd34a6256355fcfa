// A Slider dragged with the real pointer on a real X display (a private
// Xvfb server, xdotool) in the editor: its value follows, the document is
// marked modified, and what the schematic plays follows its value. The schematic is a 440 Hz sine times
// the slider into both outputs; what it plays is the program's own render
// of it (patchforge --render-to, the "WAV File" driver), measured.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "WavCheck.h"
#include "components/data/values/ScalarValues.h"
#include "components/gui/controls/Slider.h"
#include "editor/EditorPoints.h"
#include "editor/tools/EditorFrame.h"
#include "files/DocumentHeader.h"
#include "engine/Synth.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "platform/win32/Locks.h"
#include "platform/window/display/TestDriver.h"
#include "xvfb/EditorDisplayTest.h"

namespace {

constexpr int kSliderWaitMs = 30000;
constexpr float kZoom = 10.0f;
using editor_test::kFloat;
constexpr short kFloatToPoly = 19;
constexpr short kSine = 33;
constexpr short kPitchToFreq = 35;
constexpr short kSlider = 71;
constexpr short kMonoOut = 76;
constexpr short kMonoMultiply = 78;

using editor_test::Text;

class SliderXvfb : public editor_test::EditorDisplayTest {
protected:
    CInstBase* Make(short type, int x, int y)
    {
        CInstBase* made = Modifier()
                              .CreateInstAt(CInstRef(Top()), int(float(x) * kZoom), int(float(y) * kZoom), type)
                              .m_pInst;
        EXPECT_NE(made, nullptr) << type;
        return made;
    }
    // MIDI note 69 through Pitch to Freq into a Sine, times the Slider, into
    // both outputs. The Slider.
    CInstSlider* BuildSchematic()
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        auto* pitch = dynamic_cast<CInstFloat*>(Make(kFloat, 2, 4));
        CInstBase* stream = Make(kFloatToPoly, 10, 4);
        CInstBase* frequency = Make(kPitchToFreq, 18, 4);
        CInstBase* sine = Make(kSine, 26, 4);
        auto* slider = dynamic_cast<CInstSlider*>(Make(kSlider, 4, 20));
        CInstBase* product = Make(kMonoMultiply, 34, 10);
        CInstBase* left = Make(kMonoOut, 42, 4);
        CInstBase* right = Make(kMonoOut, 42, 14);
        if (!pitch || !stream || !frequency || !sine || !slider || !product || !left || !right)
            return nullptr;
        pitch->SetValue(69.0f);
        const std::vector<CLink*> links{Top()->CreateLink(pitch, stream, 0, 0),
            Top()->CreateLink(stream, frequency, 0, 0), Top()->CreateLink(frequency, sine, 0, 0),
            Top()->CreateLink(sine, product, 0, 0), Top()->CreateLink(slider, product, 0, 1),
            Top()->CreateLink(product, left, 0, 0), Top()->CreateLink(product, right, 0, 0)};
        for (CLink* link : links) {
            EXPECT_NE(link, nullptr);
            if (!link)
                return nullptr;
            link->GetStart()->LinksChanged();
            link->GetEnd()->OnLinksChanged();
        }
        return slider;
    }
    // The schematic as it stands, in a file of its own.
    std::string Save(const std::string& name)
    {
        const std::string path = m_dir + "/" + name + ".pfe";
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        CFile file;
        EXPECT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
        CArchive archive(&file, CArchive::store);
        CDocumentHeader header;
        header.m_headerZoom = kZoom;
        header.m_defaultZoom = kZoom;
        CSynth& engine = m_host->Doc().GetSynth();
        engine.m_bitmapPool.BeginSave();
        WriteSchematicStream(archive, header, engine.m_bitmapPool, *Top());
        engine.m_bitmapPool.EndSave();
        archive.Close();
        file.Close();
        return path;
    }
    // The left channel of the program's render of a file for a second.
    pf::wavcheck::ChannelFigures Heard(const std::string& schematic)
    {
        const std::string wav = schematic + ".wav";
        std::string out;
        EXPECT_EQ(pf_test::RunProgram(
                      {PF_PATCHFORGE, "--headless", "--render-to", wav, "--seconds", "1", schematic}, &out),
            0)
            << out;
        std::ifstream in(wav, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        pf::wavcheck::Wave wave;
        std::string reason;
        EXPECT_TRUE(pf::wavcheck::ParseWave(bytes, wave, reason)) << reason;
        if (wave.samples.empty())
            return {};
        return pf::wavcheck::Measure(wave.samples[0], wave.rate);
    }
};

// The handle starts half way along the 18 squares; 45 pixels right at zoom
// 10 put it three quarters along. A sine of full scale (-3.01 dB RMS) at 0.5
// is -9.03 dB, at 0.75 -5.51 dB.
TEST_F(SliderXvfb, DraggedWithThePointerItSetsItsValueAndWhatIsPlayed)
{
    Modifier().SetZoom(kZoom);
    Modifier().SetViewOrigin(0.0f, 0.0f);
    CInstSlider* slider = BuildSchematic();
    ASSERT_NE(slider, nullptr);
    m_window->RedrawAll();
    const pf::wavcheck::ChannelFigures before = Heard(Save("before"));
    ASSERT_TRUE(before.frequency.has_value());
    EXPECT_NEAR(*before.frequency, 440.0, 1.0);
    EXPECT_NEAR(before.rmsDb, -9.03, 0.3);

    ASSERT_TRUE(pf::ui::test::WaitForDisplay(kSliderWaitMs));
    const CPoint from = editor_test::ScreenOf(*m_window,
        Gdiplus::PointF((slider->m_gridX + 1 + 9.0f) * kZoom, (slider->m_gridY + 1 + 1.0f) * kZoom));
    const CPoint to(from.x + 45, from.y);
    // "mousemove --sync" waits for a motion that never comes when the
    // pointer already stands at its target: a step of one pixel first.
    Xdotool({"mousemove", Text(from.x + 1), Text(from.y + 1)});
    Xdotool({"mousemove", "--sync", Text(from.x), Text(from.y), "mousedown", "1", "mousemove", "--sync",
        Text(from.x + 15), Text(from.y), "mousemove", "--sync", Text(from.x + 30), Text(from.y), "mousemove",
        "--sync", Text(to.x), Text(to.y), "mouseup", "1"});
    EXPECT_TRUE(pf_test::PollUntil(
        [&] {
            pf::ui::test::RunLoopUntil([] { return false; }, 50);
            return slider->GetValue() == 0.75f && !m_host->Doc().GetSynth().m_pMouseCaptureInst;
        },
        kSliderWaitMs))
        << "value " << slider->GetValue();
    // What the schematic stores changed: the document differs from its
    // saved state, and the frame's title says so.
    CString title;
    m_host->Windows().EditorFrame()->GetWindowText(title);
    EXPECT_STREQ(title.GetString(), "Untitled* - Patchforge Editor");

    const pf::wavcheck::ChannelFigures after = Heard(Save("after"));
    ASSERT_TRUE(after.frequency.has_value());
    EXPECT_NEAR(*after.frequency, 440.0, 1.0);
    EXPECT_NEAR(after.rmsDb, -5.51, 0.3);
}

} // namespace
