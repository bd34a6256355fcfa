// ADSR Ctrl: the handles dragged through the mouse records of the schematic
// window, the parameters and the lanes they give, the stored form, the
// picture drawn into real bitmaps, and voices rendered through the engine's
// ASIO host over the Manual driver, in a main section and behind MIDI to
// Poly.
#include "components/dsp/envelopes/AdsrCtrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "components/dsp/DspTestSupport.h"
#include "components/dsp/EngineAudioRig.h"
#include "components/dsp/HandlePictureTestSupport.h"
#include "components/io/audio/AudioOutputs.h"
#include "components/io/midi/MidiToPoly.h"
#include "core/SchematicFormatKit.h"
#include "core/format/ModuleRecords.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/PixelProbe.h"
#include "support/EngineDoubles.h"

using namespace dsp_test;
using picture_test::LoadFloats;
using picture_test::OwnData;
using picture_test::PictureOf;
using picture_test::PictureMouse;
using pf_test::Bytes;

namespace {

constexpr short kAdsrCtrl = 50;
// The record's parameters after width and height: attack, decay, sustain
// level, release.
struct Parameters {
    float attack, decay, sustain, release;
};

// `top` drawn over `bottom` (an opaque colour), as the renderer blends.
Gdiplus::ARGB Over(Gdiplus::ARGB top, Gdiplus::ARGB bottom)
{
    const double alpha = (top >> 24) / 255.0;
    Gdiplus::ARGB result = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const double channel = ((top >> shift) & 0xFF) * alpha + ((bottom >> shift) & 0xFF) * (1 - alpha);
        result |= Gdiplus::ARGB(std::lround(channel)) << shift;
    }
    return result;
}

class AdsrCtrlTest : public PolySectionTest {
protected:
    static constexpr float kZoom = 10.0f;

    void SetUp() override
    {
        PolySectionTest::SetUp();
        Root()->SetZoom(kZoom);
        Root()->SetViewOrigin(20.0f, 10.0f);
    }
    void TearDown() override
    {
        m_engine->m_pSchematicWnd = nullptr;
        PolySectionTest::TearDown();
    }

    // An ADSR Ctrl at grid (2, 3) whose picture is 10 x 7 squares.
    CInstAdsrCtrl* Ctrl()
    {
        auto* ctrl = Make<CInstAdsrCtrl>(kAdsrCtrl, 2, 3);
        EXPECT_NE(ctrl, nullptr);
        ctrl->SetWidth(14, 9);
        return ctrl;
    }
    static void SetParameters(CInstAdsrCtrl* ctrl, const Parameters& p)
    {
        ASSERT_TRUE(LoadFloats(
            ctrl, {ctrl->GetPictureWidth(), ctrl->GetPictureHeight(), p.attack, p.decay, p.sustain, p.release}));
    }
    // The lane of a variable in a data block.
    static float Var(const CInstAdsrCtrl* ctrl, const BYTE* block, const char* name, int lane)
    {
        return pf::LoadDataFloat(block, ctrl->GetCode()->FindVar(name)->m_offset + 4 * lane);
    }
    // The section's output (the level) and the stage after each of `frames`
    // frames, lane 0.
    void Play(pf::OfflineSection& section, const CInstAdsrCtrl* ctrl, int frames)
    {
        for (int n = 0; n < frames; ++n) {
            section.Run(1);
            m_level.push_back(section.GetLane(0, 0));
            m_stage.push_back(Var(ctrl, section.GetDataBlock(), "stage", 0));
        }
    }

    std::vector<float> m_level, m_stage;
};

// ---------------------------------------------------------------------------
// Handles

// The attack handle dragged from 0.125 to 0.2 of the width: the decay,
// sustain and release ends move by 0.075 and keep their segments' lengths;
// the engine's capture is taken at the press and given back at the release,
// and every move repaints the component through the engine.
TEST_F(AdsrCtrlTest, TheAttackHandleCarriesTheOthersAlong)
{
    pf_test::CallLog calls;
    pf_test::ViewDouble view(&calls);
    m_engine->m_pSchematicWnd = &view;
    CInstAdsrCtrl* ctrl = Ctrl();
    PictureMouse mouse(ctrl);
    mouse.Press(1.25f, 3.5f);
    EXPECT_EQ(m_engine->m_pMouseCaptureInst, ctrl);
    ASSERT_NE(ctrl->GetCapturedHandle(), nullptr);
    EXPECT_EQ(ctrl->GetCapturedHandle()->m_id, 1);
    mouse.Move(2.0f, 1.0f);
    EXPECT_FLOAT_EQ(ctrl->GetAttackEnd(), 0.2f);
    EXPECT_FLOAT_EQ(ctrl->GetAttack(), 0.8f);
    EXPECT_FLOAT_EQ(ctrl->GetDecayEnd(), 0.325f);
    EXPECT_FLOAT_EQ(ctrl->GetSustainEnd(), 0.575f);
    EXPECT_FLOAT_EQ(ctrl->GetReleaseEnd(), 0.7f);
    EXPECT_FLOAT_EQ(ctrl->GetDecay(), 0.5f);
    EXPECT_FLOAT_EQ(ctrl->GetRelease(), 0.5f);
    EXPECT_FLOAT_EQ(ctrl->GetSustainLevel(), 0.5f);
    mouse.Release(2.0f, 1.0f);
    EXPECT_EQ(m_engine->m_pMouseCaptureInst, nullptr);
    EXPECT_EQ(ctrl->GetCapturedHandle(), nullptr);
    EXPECT_EQ(calls.Starting("view."), (std::vector<std::string>{"view.CaptureMouse", "view.RepaintComponent ?",
                                                                 "view.ReleaseMouse"}));
    // The decay handle is found where the attack handle put it.
    EXPECT_EQ(ctrl->FindItemAt(1 + 3.25f, 1 + 3.5f)->m_id, 2);
}

// The decay handle stays between the attack peak and a quarter of the width
// right of it; its height is the sustain level, 1 at the top, 0 at the
// bottom. The sustain and release ends follow its end.
TEST_F(AdsrCtrlTest, TheDecayHandleKeepsToItsLimits)
{
    struct Case {
        const char* name;
        float x, y; // the pointer in the picture
        float decayEnd, decay, sustain;
    };
    const Case cases[] = {
        {"left of the attack peak", 0.5f, 3.5f, 0.125f, 0.0f, 0.5f},
        {"beyond a quarter right of it", 9.0f, 3.5f, 0.375f, 1.0f, 0.5f},
        {"above the top", 2.5f, -3.0f, 0.25f, 0.5f, 1.0f},
        {"below the bottom", 2.5f, 20.0f, 0.25f, 0.5f, 0.0f},
        {"in the middle", 3.0f, 1.4f, 0.3f, 0.7f, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstAdsrCtrl* ctrl = Ctrl();
        PictureMouse mouse(ctrl);
        mouse.Press(2.5f, 3.5f);
        ASSERT_NE(ctrl->GetCapturedHandle(), nullptr);
        EXPECT_EQ(ctrl->GetCapturedHandle()->m_id, 2);
        mouse.Move(c.x, c.y);
        mouse.Release(c.x, c.y);
        EXPECT_FLOAT_EQ(ctrl->GetDecayEnd(), c.decayEnd);
        EXPECT_FLOAT_EQ(ctrl->GetDecay(), c.decay);
        EXPECT_FLOAT_EQ(ctrl->GetSustainLevel(), c.sustain);
        EXPECT_FLOAT_EQ(ctrl->GetSustainEnd(), c.decayEnd + 0.25f);
        EXPECT_FLOAT_EQ(ctrl->GetReleaseEnd(), c.decayEnd + 0.375f);
        EXPECT_FLOAT_EQ(ctrl->GetAttack(), 0.5f);
        EXPECT_FLOAT_EQ(ctrl->GetRelease(), 0.5f);
    }
}

// The release handle changes the release and nothing else, within a quarter
// of the width right of the sustain end.
TEST_F(AdsrCtrlTest, TheReleaseHandleChangesOnlyTheRelease)
{
    for (const auto& [x, releaseEnd, release] : {std::tuple{7.0f, 0.7f, 0.8f}, std::tuple{9.9f, 0.75f, 1.0f},
                                                std::tuple{1.0f, 0.5f, 0.0f}}) {
        SCOPED_TRACE(x);
        CInstAdsrCtrl* ctrl = Ctrl();
        PictureMouse mouse(ctrl);
        mouse.Press(6.25f, 6.0f);
        mouse.Move(x, 2.0f);
        mouse.Release(x, 2.0f);
        EXPECT_FLOAT_EQ(ctrl->GetReleaseEnd(), releaseEnd);
        EXPECT_FLOAT_EQ(ctrl->GetRelease(), release);
        EXPECT_FLOAT_EQ(ctrl->GetAttack(), 0.5f);
        EXPECT_FLOAT_EQ(ctrl->GetDecay(), 0.5f);
        EXPECT_FLOAT_EQ(ctrl->GetSustainLevel(), 0.5f);
        EXPECT_FLOAT_EQ(ctrl->GetSustainEnd(), 0.5f);
        EXPECT_FLOAT_EQ(ctrl->GetLevelHeight(), 0.5f);
    }
}

// Records through OnLButtonDown: a press off every handle, or while another
// component holds the engine's capture, takes nothing; while this drag is
// under way a drag move (kind 4) moves the handle and the held release (kind
// 2) ends it. A double-click answers whether a handle lies there.
TEST_F(AdsrCtrlTest, RecordsOfTheEditingPath)
{
    CInstAdsrCtrl* ctrl = Ctrl();
    PictureMouse mouse(ctrl);
    mouse.Press(8.0f, 1.0f);
    EXPECT_EQ(ctrl->GetCapturedHandle(), nullptr);
    EXPECT_EQ(m_engine->m_pMouseCaptureInst, nullptr);
    EXPECT_FALSE(ctrl->OnLButtonDblClk(1 + 8.0f, 1 + 1.0f));
    EXPECT_TRUE(ctrl->OnLButtonDblClk(1 + 1.25f, 1 + 6.0f));

    CInstBase* other = Make(kAdsrCtrl);
    m_engine->m_pMouseCaptureInst = other;
    mouse.Press(1.25f, 3.5f);
    EXPECT_EQ(ctrl->GetCapturedHandle(), nullptr);
    m_engine->m_pMouseCaptureInst = nullptr;

    mouse.Press(1.25f, 3.5f, 5); // a right press
    EXPECT_EQ(ctrl->GetCapturedHandle(), nullptr);
    mouse.Press(1.25f, 3.5f);
    ASSERT_EQ(m_engine->m_pMouseCaptureInst, ctrl);
    mouse.Record(2.0f, 3.5f, 4);
    EXPECT_FLOAT_EQ(ctrl->GetAttackEnd(), 0.2f);
    mouse.Record(2.0f, 3.5f, 2);
    EXPECT_EQ(m_engine->m_pMouseCaptureInst, nullptr);
    EXPECT_EQ(ctrl->GetCapturedHandle(), nullptr);
    mouse.Record(0.5f, 3.5f, 4);
    EXPECT_FLOAT_EQ(ctrl->GetAttackEnd(), 0.2f);
}

// A drag ends when its component goes, or when the schematic view leaves
// its module: the engine's capture and the window's are given back.
TEST_F(AdsrCtrlTest, ADragEndsWithItsComponentOrItsModulesView)
{
    pf_test::CallLog calls;
    pf_test::ViewDouble view(&calls);
    m_engine->m_pSchematicWnd = &view;
    CInstAdsrCtrl* ctrl = Ctrl();
    PictureMouse(ctrl).Press(1.25f, 3.5f);
    ASSERT_EQ(m_engine->m_pMouseCaptureInst, ctrl);
    Root()->GetContent()->NotifyLeaveView();
    EXPECT_EQ(m_engine->m_pMouseCaptureInst, nullptr);
    EXPECT_EQ(ctrl->GetCapturedHandle(), nullptr);

    PictureMouse(ctrl).Press(1.25f, 3.5f);
    ASSERT_EQ(m_engine->m_pMouseCaptureInst, ctrl);
    calls.Clear();
    Root()->GetContent()->DetachInst(ctrl);
    delete ctrl;
    EXPECT_EQ(m_engine->m_pMouseCaptureInst, nullptr);
    EXPECT_EQ(calls.Starting("view."), std::vector<std::string>{"view.ReleaseMouse"});
}

// ---------------------------------------------------------------------------
// Parameters and lanes

// A parameter of 0 counts 1 sample in a lane and 1 in the Int pull; 1 counts
// 400,001 and 100,001. The Float pull of pin 2 is the sustain level.
TEST_F(AdsrCtrlTest, ParametersZeroAndOne)
{
    EXPECT_EQ(CInstAdsrCtrl::LaneCount(0.0f), 1);
    EXPECT_EQ(CInstAdsrCtrl::LaneCount(1.0f), 400001);
    EXPECT_EQ(CInstAdsrCtrl::LaneCount(0.5f), 1261);
    EXPECT_EQ(CInstAdsrCtrl::PullCount(0.0f), 1);
    EXPECT_EQ(CInstAdsrCtrl::PullCount(1.0f), 100001);

    CInstAdsrCtrl* ctrl = Ctrl();
    SetParameters(ctrl, {0.0f, 1.0f, 0.3f, 1.0f});
    const int stamp = m_engine->NextCallId();
    EXPECT_EQ(ctrl->R2L_GetInt(stamp, 0), 1);
    EXPECT_EQ(ctrl->R2L_GetInt(stamp, 1), 100001);
    EXPECT_EQ(ctrl->R2L_GetInt(stamp, 2), 1);
    EXPECT_EQ(ctrl->R2L_GetInt(stamp, 3), 100001);
    EXPECT_FLOAT_EQ(ctrl->R2L_GetFloat(stamp, 2), 0.3f);
    EXPECT_EQ(ctrl->R2L_GetFloat(stamp, 0), 0.0f);

    pf::OfflineSection section(*m_engine);
    section.Connect(ctrl, 0, 0);
    ASSERT_TRUE(section.Build());
    EXPECT_EQ(Var(ctrl, section.GetDataBlock(), "attack", 1), 4.0f); // 4 / 1
    EXPECT_FLOAT_EQ(Var(ctrl, section.GetDataBlock(), "decay", 1), float(-4.0 * 0.7 / 400001));
}

// In a main section every lane takes the picture's parameters (S 0.5, A = D
// = R = 1261 samples) and registers its stage as a voice envelope, hold
// clear.
TEST_F(AdsrCtrlTest, InitSoundLaneWritesEachLaneAndRegistersItsStage)
{
    CInstAdsrCtrl* ctrl = Ctrl();
    pf::OfflineSection section(*m_engine);
    section.Connect(ctrl, 0, 0);
    ASSERT_TRUE(section.Build());
    const BYTE* block = section.GetDataBlock();
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE(lane);
        EXPECT_EQ(Var(ctrl, block, "sustain", lane), 0.5f);
        EXPECT_FLOAT_EQ(Var(ctrl, block, "attack", lane), 4.0f / 1261);
        EXPECT_FLOAT_EQ(Var(ctrl, block, "decay", lane), -4.0f * 0.5f / 1261);
        EXPECT_FLOAT_EQ(Var(ctrl, block, "release", lane), -4.0f * 0.5f / 1261);
        EXPECT_EQ(Var(ctrl, block, "relSamples", lane), -315.0f);
        const auto& envelopes = section.GetProcess()->GetVoiceEnvelopes(lane);
        ASSERT_EQ(envelopes.size(), 1u);
        EXPECT_EQ(envelopes[0].m_pStage,
                  reinterpret_cast<const float*>(block + ctrl->GetCode()->FindVar("stage")->m_offset) + lane);
        EXPECT_EQ(envelopes[0].m_bHold, 0);
        EXPECT_TRUE(section.GetProcess()->GetLaneEnvelopes(lane).empty());
    }
}

// A release shorter than four samples would take no update: the release
// still takes one, so a voice released in the attack falls to 0 and ends
// instead of running away to infinity.
TEST_F(AdsrCtrlTest, AReleaseOfUnderFourSamplesEnds)
{
    CInstAdsrCtrl* ctrl = Ctrl();
    SetParameters(ctrl, {0.5f, 0.5f, 0.1f, 0.0f});
    pf::OfflineSection section(*m_engine);
    section.Connect(ctrl, 0, 0);
    ASSERT_TRUE(section.Build());
    EXPECT_EQ(Var(ctrl, section.GetDataBlock(), "relSamples", 0), -1.0f);
    Play(section, ctrl, 400);
    EXPECT_GT(m_level.back(), 0.2f);
    section.GetProcess()->ReleaseLane(0);
    Play(section, ctrl, 12);
    EXPECT_EQ(m_level.back(), 0.0f);
    EXPECT_EQ(m_stage.back(), 5.0f);
    for (float level : m_level)
        ASSERT_TRUE(std::isfinite(level));
}

// The text is ADSR4's quarter-rate core without the stage output and without
// the clamp before the level is stored: the level loaded first, so that the
// samples between updates put out the held level.
TEST_F(AdsrCtrlTest, TheTextIsTheQuarterRateCoreWithoutStageOutputOrClamp)
{
    CInstAdsrCtrl* ctrl = Ctrl();
    auto* adsr4 = Make<CInstDynBase2>(28);
    ASSERT_NE(adsr4, nullptr);
    std::string expected = adsr4->GetAsmText().std();
    for (const std::string cut : {"movaps out1,xmm1;\r\n", "maxps xmm0,zero;\r\nminps xmm0,one;\r\n"}) {
        const size_t at = expected.find(cut);
        ASSERT_NE(at, std::string::npos) << cut;
        expected.erase(at, cut.size());
    }
    const std::string text = ctrl->GetAsmText().std();
    EXPECT_EQ(text, expected);
    const size_t code = text.find("movaps xmm0,value;\r\nmov eax,ecx;\r\nand eax,3;\r\ncmp eax,0;\r\njnz end;");
    EXPECT_NE(code, std::string::npos);
    EXPECT_EQ(text.find("movaps xmm0,value;"), code);
    EXPECT_NE(text.find("andps xmm0,xmm2;\r\nmovaps value,xmm0;\r\nend:movaps out0,xmm0;\r\n"), std::string::npos);
    ASSERT_NE(ctrl->GetCode(), nullptr);
    EXPECT_EQ(ctrl->GetCode()->FindVar("out1"), nullptr);
}

// ---------------------------------------------------------------------------
// Stored form

// Saved and loaded, the size, the four parameters and the derived handle
// positions come back, and the data is written again byte for byte.
TEST_F(AdsrCtrlTest, SaveAndLoad)
{
    CInstAdsrCtrl* ctrl = Ctrl();
    SetParameters(ctrl, {0.2f, 0.6f, 0.25f, 0.8f});
    const std::vector<BYTE> data = OwnData(ctrl);
    EXPECT_EQ(data, Bytes().F32(10).F32(7).F32(0.2f).F32(0.6f).F32(0.25f).F32(0.8f).Data());

    auto* copy = Make<CInstAdsrCtrl>(kAdsrCtrl);
    ASSERT_TRUE(LoadFloats(copy, {10, 7, 0.2f, 0.6f, 0.25f, 0.8f}));
    EXPECT_EQ(copy->GetPictureWidth(), 10.0f);
    EXPECT_EQ(copy->GetPictureHeight(), 7.0f);
    EXPECT_EQ(copy->GetAttack(), 0.2f);
    EXPECT_EQ(copy->GetDecay(), 0.6f);
    EXPECT_EQ(copy->GetSustainLevel(), 0.25f);
    EXPECT_EQ(copy->GetRelease(), 0.8f);
    EXPECT_FLOAT_EQ(copy->GetAttackEnd(), 0.05f);
    EXPECT_FLOAT_EQ(copy->GetDecayEnd(), 0.2f);
    EXPECT_FLOAT_EQ(copy->GetSustainEnd(), 0.45f);
    EXPECT_FLOAT_EQ(copy->GetReleaseEnd(), 0.65f);
    EXPECT_FLOAT_EQ(copy->GetLevelHeight(), 0.75f);
    EXPECT_EQ(copy->m_outputs[0]->m_pinX, 12);
    EXPECT_EQ(OwnData(copy), data);
}

// Stored values out of their ranges come back within them: a width of 1e30
// is 250 squares, a NaN parameter the default 0.5, a NaN size the default;
// every cut of the record is refused without a change or a fault, and the
// whole record reads back and writes the same bytes.
TEST_F(AdsrCtrlTest, DamagedRecords)
{
    struct Case {
        const char* name;
        std::vector<float> stored;
        float width, height, attack, decay, sustain, release;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"a width of 1e30", {1e30f, 7, 0.5f, 0.5f, 0.5f, 0.5f}, 250, 7, 0.5f, 0.5f, 0.5f, 0.5f},
        {"a NaN attack", {12, 7, nan, 0.2f, 0.3f, 0.4f}, 12, 7, 0.5f, 0.2f, 0.3f, 0.4f},
        {"NaN sizes", {nan, nan, 0.1f, 0.2f, 0.3f, 0.4f}, 12, 7, 0.1f, 0.2f, 0.3f, 0.4f},
        {"below the ranges", {-5, 0, -1, -0.5f, -2, -1e30f}, 1, 1, 0, 0, 0, 0},
        {"above the ranges", {300, 1e9f, 7, 1.5f, 2, 1e30f}, 250, 250, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* ctrl = Make<CInstAdsrCtrl>(kAdsrCtrl);
        ASSERT_TRUE(LoadFloats(ctrl, c.stored));
        EXPECT_EQ(ctrl->GetPictureWidth(), c.width);
        EXPECT_EQ(ctrl->GetPictureHeight(), c.height);
        EXPECT_EQ(ctrl->GetAttack(), c.attack);
        EXPECT_EQ(ctrl->GetDecay(), c.decay);
        EXPECT_EQ(ctrl->GetSustainLevel(), c.sustain);
        EXPECT_EQ(ctrl->GetRelease(), c.release);
        EXPECT_EQ(ctrl->m_outputs[0]->m_pinX, int(c.width + 2));
    }

    const std::vector<float> stored = {10, 5, 0.1f, 0.2f, 0.3f, 0.4f};
    for (size_t count = 0; count < stored.size(); ++count) {
        SCOPED_TRACE(count);
        CInstAdsrCtrl* ctrl = Ctrl();
        const std::vector<BYTE> before = OwnData(ctrl);
        EXPECT_FALSE(LoadFloats(ctrl, std::vector<float>(stored.begin(), stored.begin() + count)));
        EXPECT_EQ(OwnData(ctrl), before);
    }
    const WORD version = pf::kSchematicFormatVersion;
    Bytes own;
    for (float v : stored)
        own.F32(v);
    const std::vector<BYTE> record
        = pf_test::ModuleRecord(version).WithContent(pf_test::Content(version).Component(kAdsrCtrl, 3, 4, "v", own))
              .Build()
              .Data();
    for (size_t cut = 0; cut < record.size(); ++cut) {
        CInstCustom module(m_engine.get(), nullptr, GetSymbol(1), 0, 0);
        EXPECT_FALSE(pf::ReadModuleRecord(module, record.data(), cut, version)) << cut;
    }
    CInstCustom whole(m_engine.get(), nullptr, GetSymbol(1), 0, 0);
    ASSERT_TRUE(pf::ReadModuleRecord(whole, record.data(), record.size(), version));
    std::vector<BYTE> again;
    ASSERT_TRUE(pf::WriteModuleRecord(whole, again));
    EXPECT_EQ(again, record);
}

// ---------------------------------------------------------------------------
// Size and pictures

// SetWidth(20, 10): a picture 16 x 8 squares, the output at column 18; the
// extent at zoom 8 starts a square left of the grid position, 160 x 80.
TEST_F(AdsrCtrlTest, SizeAndExtent)
{
    auto* ctrl = Make<CInstAdsrCtrl>(kAdsrCtrl, 5, 6);
    EXPECT_TRUE(ctrl->IsResizable());
    ctrl->SetWidth(20, 10);
    EXPECT_EQ(ctrl->GetPictureWidth(), 16.0f);
    EXPECT_EQ(ctrl->GetPictureHeight(), 8.0f);
    EXPECT_EQ(ctrl->m_outputs[0]->m_pinX, 18);
    int x = 0, y = 0, width = 0, height = 0;
    ctrl->GetExtent(x, y, width, height, 8.0f);
    EXPECT_EQ(x, 5 * 8 - 8);
    EXPECT_EQ(y, 6 * 8);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 80);
    ctrl->SetWidth(1000, -3);
    EXPECT_EQ(ctrl->GetPictureWidth(), 250.0f);
    EXPECT_EQ(ctrl->GetPictureHeight(), 1.0f);
}

// The picture at zoom 8: black inside, the frame in 0x80FFFFFF, the
// segments in 0xC8FFFF40 (over the attack handle at the attack peak); one
// golden image.
TEST_F(AdsrCtrlTest, ThePicture)
{
    auto* ctrl = Make<CInstAdsrCtrl>(kAdsrCtrl, 2, 3);
    const std::unique_ptr<Gdiplus::Bitmap> picture = PictureOf(ctrl, 8.0f);
    ASSERT_EQ(ctrl->GetPictureStatus(), Gdiplus::Ok);
    EXPECT_COLOUR(*picture, 80, 20, 0xFF000000, 0);
    // The frame's top and left edges.
    EXPECT_COLOUR(*picture, 40, 0, Over(0x80FFFFFF, 0xFF000000), 2);
    EXPECT_COLOUR(*picture, 0, 28, Over(0x80FFFFFF, 0xFF000000), 2);
    // The attack segment from (0, 56) to (12, 0): half way, and just below
    // the peak inside the attack handle.
    EXPECT_COLOUR(*picture, 6, 28, Over(0xC8FFFF40, 0xFF000000), 3);
    EXPECT_COLOUR(*picture, 11, 3, Over(0xC8FFFF40, Over(0x80FFFFFF, 0xFF000000)), 3);
    EXPECT_TRUE(pf_test::MatchesGoldenImage(*picture, "dsp/adsr-ctrl-zoom8"));
}

// In the schematic the body is a black rounded rectangle two squares larger
// than the picture, and the picture lies one square in; on a panel the
// picture (without its black ground) is drawn at the view's origin, here
// shifted by the offsets (-16, -8).
TEST_F(AdsrCtrlTest, ThePictureInTheSchematicAndOnAPanel)
{
    auto* ctrl = Make<CInstAdsrCtrl>(kAdsrCtrl, 2, 3);
    const std::unique_ptr<Gdiplus::Bitmap> picture = PictureOf(ctrl, 8.0f);
    const int w = int(picture->GetWidth()), h = int(picture->GetHeight());

    Gdiplus::Bitmap schematic(200, 120);
    {
        Gdiplus::Graphics graphics(&schematic);
        graphics.Clear(Gdiplus::Color(0xFFFFFFFF));
        ctrl->Draw(&graphics, 8.0f, nullptr, nullptr);
    }
    EXPECT_COLOUR(schematic, 2 * 8 + 4, 3 * 8 + 4, 0xFF000000, 0);
    std::unique_ptr<Gdiplus::Bitmap> inSchematic(schematic.Clone(3 * 8, 4 * 8, w, h, Gdiplus::PixelFormat32bppARGB));
    EXPECT_TRUE(pf_test::ImagesAlike(*inSchematic, *picture, "adsr-ctrl-schematic"));

    Gdiplus::Bitmap panel(w + 32, h + 24);
    {
        Gdiplus::Graphics graphics(&panel);
        graphics.Clear(Gdiplus::Color(0xFF000000));
        const Gdiplus::SmoothingMode smoothing = graphics.GetSmoothingMode();
        ctrl->L2R_Paint(m_engine->NextCallId(), &graphics, -16.0f, -8.0f, 8.0f, 0, nullptr, nullptr);
        EXPECT_EQ(graphics.GetSmoothingMode(), smoothing);
    }
    std::unique_ptr<Gdiplus::Bitmap> onPanel(panel.Clone(16, 8, w, h, Gdiplus::PixelFormat32bppARGB));
    EXPECT_TRUE(pf_test::ImagesAlike(*onPanel, *picture, "adsr-ctrl-panel"));
    // Nothing left of or above the shifted picture but the outer half of the
    // frame's pen (0.8 pixels) and the line caps.
    const pf_test::InkBox ink = pf_test::InkBounds(panel, 0xFF000000);
    EXPECT_EQ(ink.left, 16 - 1);
    EXPECT_GE(ink.top, 8 - 2);
}

// A picture larger than the drawing layer's bitmaps (250 squares at zoom
// 200) draws nothing and keeps the layer's OutOfMemory; a NaN zoom draws
// nothing either.
TEST_F(AdsrCtrlTest, APictureTooLargeDrawsNothing)
{
    auto* ctrl = Make<CInstAdsrCtrl>(kAdsrCtrl, 0, 0);
    ctrl->SetWidth(1e30f, 1e30f);
    EXPECT_EQ(ctrl->GetPictureWidth(), 250.0f);
    Gdiplus::Bitmap target(64, 64);
    Gdiplus::Graphics graphics(&target);
    ctrl->DrawFrontPanel(0, 0, &graphics, 200.0f);
    EXPECT_EQ(ctrl->GetPictureStatus(), Gdiplus::OutOfMemory);
    ctrl->DrawFrontPanel(0, 0, &graphics, std::nanf(""));
    EXPECT_NE(ctrl->GetPictureStatus(), Gdiplus::Ok);
    EXPECT_EQ(pf_test::InkCount(target), 0);
}

TEST_F(AdsrCtrlTest, Name)
{
    const NameCase cases[] = {{kAdsrCtrl, "ADSR Ctrl", ""}};
    ExpectNames(cases);
}

// ---------------------------------------------------------------------------
// Voices through the engine

// The ASIO host over the Manual driver, 256-frame blocks, stepped on the test
// thread; the test takes the graph mutex where the GUI thread would.
class AdsrCtrlThreads : public engine_rig::EngineWorld {
protected:
    static constexpr int kBlock = 256;

    // Blocks rendered, channel 0 appended to m_out.
    void Render(engine_rig::ManualAsio& driver, int blocks)
    {
        for (int b = 0; b < blocks; ++b) {
            ASSERT_TRUE(driver.Switch(m_half));
            const float* out = driver.Output(0, m_half);
            m_out.insert(m_out.end(), out, out + kBlock);
            m_half ^= 1;
        }
    }
    static void Load(CInstAdsrCtrl* ctrl, const Parameters& p)
    {
        ASSERT_TRUE(LoadFloats(ctrl, {12, 7, p.attack, p.decay, p.sustain, p.release}));
    }

    int m_half = 0;
    std::vector<float> m_out;
};

// A main-section voice, attack 0.1 (9 samples), decay 0.2 (37), sustain 0.5,
// release 0.1 (9): the level changes only on every fourth sample of a block,
// settles at 0.5, and after the note-off at 10,240 samples (40 blocks) falls
// to 0 within the release's 9 samples; the stage has ended, so the lane is
// freed.
TEST_F(AdsrCtrlThreads, AMainSectionVoice)
{
    engine_rig::ManualAsio driver(kBlock);
    {
        CSynth engine;
        m_engine = &engine;
        CSoundProcess* process = nullptr;
        {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            auto* ctrl = Make<CInstAdsrCtrl>(kAdsrCtrl);
            auto* out = Make<CInstASIOSoundOut>(engine_rig::kAsioOut);
            ASSERT_TRUE(ctrl && out);
            Load(ctrl, {0.1f, 0.2f, 0.5f, 0.1f});
            out->SelectItem(0);
            Connect(ctrl, 0, out, 0);
            engine.Compile(true);
            process = out->GetSoundProcess();
            ASSERT_NE(process, nullptr);
            for (int lane = 0; lane < 4; ++lane) {
                ASSERT_EQ(process->GetVoiceEnvelopes(lane).size(), 1u);
                process->StartLane(lane, 60, 100); // lanes 1 to 3 stay held
            }
        }
        Render(driver, 40);
        process->ReleaseLane(0);
        Render(driver, 1);
        process->FreeFinishedLanes(kBlock);
        EXPECT_TRUE(process->m_free[0]);
        EXPECT_FALSE(process->m_free[1]);
        driver.Stop();
        DeleteContent();
    }
    ASSERT_EQ(m_out.size(), size_t(41 * kBlock));
    for (size_t n = 0; n < m_out.size(); ++n) {
        if (n % 4 != 0) {
            ASSERT_EQ(m_out[n], m_out[n - 1]) << n;
        }
    }
    EXPECT_EQ(m_out[256], 0.5f);
    EXPECT_EQ(m_out[10239], 0.5f);
    EXPECT_GT(m_out[10240], 0.0f);
    EXPECT_EQ(m_out[10240 + 8], 0.0f);
    EXPECT_EQ(*std::max_element(m_out.begin() + 10248, m_out.end()), 0.0f);
}

// Behind MIDI to Poly, with velocity 127 (a gain of 1): the first note
// sustains at 0.5; the sustain dragged to 0.25 leaves it there, and the
// second note sustains at 0.25 beside it. Each note's release falls to 0
// over its 1,261 samples instead of being cut at the note-off, and both
// voices end.
TEST_F(AdsrCtrlThreads, APolySectionBehindMidiToPoly)
{
    engine_rig::ManualAsio driver(kBlock);
    {
        CSynth engine;
        m_engine = &engine;
        CInstMidiToPoly* midi = nullptr;
        CInstAdsrCtrl* ctrl = nullptr;
        CInstPolyToMono* polyToMono = nullptr;
        const auto note = [&](int pitch, bool on) {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            midi->L2R_MidiEvent(engine.NextCallId(), on ? 144 : 128, 1, pitch, on ? 127 : 64, 0);
        };
        {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            midi = Make<CInstMidiToPoly>(13);
            ctrl = Make<CInstAdsrCtrl>(kAdsrCtrl);
            CInstBase* gain = Make(20);
            polyToMono = Make<CInstPolyToMono>(8);
            auto* out = Make<CInstASIOSoundOut>(engine_rig::kAsioOut);
            ASSERT_TRUE(midi && ctrl && gain && polyToMono && out);
            Load(ctrl, {0.1f, 0.2f, 0.5f, 0.5f});
            out->SelectItem(0);
            Connect(midi, 2, gain, 0);
            Connect(ctrl, 0, gain, 1);
            Connect(gain, 0, polyToMono, 0);
            Connect(polyToMono, 0, out, 0);
            engine.Compile(true);
        }
        note(60, true);
        Render(driver, 16); // to 4,096
        {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            Root()->SetZoom(20.0f);
            // The decay handle of the 12 x 7 picture, at 0.075 of the width
            // and half its height, dragged down to 0.75 of it.
            PictureMouse mouse(ctrl);
            mouse.Press(0.9f, 3.5f);
            mouse.Move(0.9f, 5.25f);
            mouse.Release(0.9f, 5.25f);
            EXPECT_FLOAT_EQ(ctrl->GetSustainLevel(), 0.25f);
            EXPECT_FLOAT_EQ(ctrl->GetDecay(), 0.2f);
        }
        Render(driver, 8); // to 6,144
        note(62, true);
        Render(driver, 16); // to 10,240
        note(60, false);
        Render(driver, 16); // to 14,336
        note(62, false);
        Render(driver, 16); // to 18,432
        {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            EXPECT_EQ(polyToMono->GetProcessCount(), 0);
        }
        driver.Stop();
        DeleteContent();
    }
    ASSERT_EQ(m_out.size(), size_t(72 * kBlock));
    constexpr float kTolerance = 1e-5f;
    EXPECT_NEAR(m_out[4095], 0.5f, kTolerance);
    EXPECT_NEAR(m_out[6143], 0.5f, kTolerance); // dragged meanwhile, unchanged
    EXPECT_NEAR(m_out[10239], 0.75f, kTolerance);
    // The first release: still on its way 400 samples after the note-off,
    // at the second note's level once its 1,261 samples have passed.
    EXPECT_GT(m_out[10640], 0.25f + 0.05f);
    EXPECT_LT(m_out[10640], 0.75f - 0.05f);
    for (size_t n = 10241; n < 10240 + 1300; ++n)
        ASSERT_LE(m_out[n], m_out[n - 1] + kTolerance) << n;
    EXPECT_NEAR(m_out[14335], 0.25f, kTolerance);
    EXPECT_GT(m_out[14736], 0.05f);
    EXPECT_LT(m_out[14736], 0.25f - 0.05f);
    EXPECT_EQ(m_out.back(), 0.0f);
}

} // namespace
