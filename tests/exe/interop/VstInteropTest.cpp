// The host with real plug-ins built elsewhere: Debian's dpf-plugins-vst in
// /usr/lib/vst (scripts/test.sh --interop and CI install it). Without the
// package every test skips, or fails where PF_REQUIRE_INTEROP is set (CI).
// The editor test runs on a private Xvfb server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "settings/AppSettings.h"
#include "devices/PluginFolder.h"
#include "devices/PluginHostRecords.h"
#include "devices/VstDialogs.h"
#include "exe/VstTestOwner.h"
#include "platform/mfc/MessageBox.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Ui.h"
#include "platform/window/xvfb/XvfbSupport.h"

namespace {

using namespace pf::vst;

// Checks the plug-in host against two real plug-ins, an equaliser and a synth, loaded from fixed
// paths. The plain tests load a plug-in through an owner object, compare what the host reports of
// it, then push blocks of samples straight through its replacing routine and judge the output by
// value or by level. The window test opens the equaliser's editor in a dialog on a display the
// suite shares and waits until it has painted. The fixtures decide first whether a test can run at
// all.
constexpr const char* kEq = "/usr/lib/vst/3BandEQ-vst.so";
constexpr const char* kKars = "/usr/lib/vst/Kars-vst.so";
constexpr int kBlock = 256;

// Both files must be there: with one missing, the whole suite counts as not installed.
bool Installed()
{
    struct stat info { };
    return ::stat(kEq, &info) == 0 && ::stat(kKars, &info) == 0;
}

// Runs one block through the effect's replacing routine.
void Process(VstEffect& effect, std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out)
{
    // The pointer lists refer to the callers' vectors, so the effect writes its output in place.
    // Every channel must hold kBlock samples, and there must be as many channels as the effect has
    // pins; an effect without inputs gets an empty list.
    std::vector<float*> inputs, outputs;
    for (auto& channel : in)
        inputs.push_back(channel.data());
    for (auto& channel : out)
        outputs.push_back(channel.data());
    effect.processReplacing(&effect, inputs.data(), outputs.data(), kBlock);
}

// Root mean square: a channel held at 0.5 gives 0.5, and silence gives 0. The channel must not be
// empty, as the sum is divided by its size.
double Rms(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (float s : samples)
        sum += double(s) * s;
    return std::sqrt(sum / double(samples.size()));
}

class VstInterop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // CI installs the package and asks for these tests to run, not skip.
        if (!Installed() && std::getenv("PF_REQUIRE_INTEROP") != nullptr)
            FAIL() << "dpf-plugins-vst not installed, and PF_REQUIRE_INTEROP asks for it";
        if (!Installed())
            GTEST_SKIP() << "dpf-plugins-vst not installed";
        // The record outlives a single test, so it is emptied here; a later check that no box was
        // shown then sees only this test's messages.
        pf::MessageService::Instance().ClearRecord();
    }
};

// Without a setting and without VST_PATH, Debian's folder is searched: a
// plain name finds the plug-in where the package put it, and the selection
// dialog's folders hold it.
TEST_F(VstInterop, ThePackagesPluginsAreFoundByTheirPlainNames)
{
    CAppSettings& settings = GetAppSettings();
    // The settings object is shared by the process, so the folder is kept and put back at the end.
    // The checks between are EXPECTs, which do not return early and so let the restore run.
    const CString setting = settings.m_pluginsFolder;
    settings.m_pluginsFolder = CString();
    const pf_test::ScopedEnvironment environment({{"VST_PATH", nullptr}});
    EXPECT_EQ(pf::FindPluginPath("3BandEQ-vst.so").std(), kEq);
    const std::vector<CString> files = pf::ListPluginFiles(pf::PluginSearchFolders());
    EXPECT_NE(std::find(files.begin(), files.end(), CString("Kars-vst.so")), files.end());
    settings.m_pluginsFolder = setting;
}

TEST_F(VstInterop, ThreeBandEqLoadsDescribesItselfAndPassesSignalAtUnity)
{
    pf_test::TestVstOwner owner(kEq, 48000.0);
    ASSERT_EQ(owner.loaded, CVstPluginHost::kLoaded);
    CVstPluginHost& host = *owner.host;
    VstEffect& effect = *host.GetEffect();
    EXPECT_EQ(host.GetEffectName(), "3 Band EQ");
    EXPECT_EQ(host.GetInputCount(), 2);
    EXPECT_EQ(host.GetOutputCount(), 2);
    EXPECT_EQ(effect.paramCount, 6);
    // Compared as a whole, so one flag more or less fails the test.
    EXPECT_EQ(effect.flags, kFlagHasEditor | kFlagCanReplace);
    EXPECT_FALSE(host.IsSynth());

    CVstParamInfo info;
    pf::FillVstParamInfo(&host, 0, &info);
    EXPECT_EQ(info.m_name, "Low");
    EXPECT_EQ(info.m_label, "dB");

    // Its start-up asks for the block size and more: answered, no box.
    EXPECT_TRUE(pf::MessageService::Instance().Recorded().empty());

    std::vector<std::vector<float>> in(2, std::vector<float>(kBlock, 0.5f));
    std::vector<std::vector<float>> out(2, std::vector<float>(kBlock, 0.0f));
    Process(effect, in, out);
    for (const auto& channel : out)
        for (int i = 0; i < kBlock; ++i)
            ASSERT_NEAR(channel[size_t(i)], 0.5f, 1e-3f) << "frame " << i;
}

TEST_F(VstInterop, KarsPlaysANoteItIsSent)
{
    pf_test::TestVstOwner owner(kKars, 48000.0);
    ASSERT_EQ(owner.loaded, CVstPluginHost::kLoaded);
    CVstPluginHost& host = *owner.host;
    EXPECT_TRUE(host.IsSynth());
    EXPECT_EQ(host.GetInputCount(), 0);
    EXPECT_EQ(host.GetOutputCount(), 1);
    EXPECT_TRUE(host.CanReceiveMidi());

    VstMidiEvent noteOn{};
    noteOn.type = kEventTypeMidi;
    noteOn.byteSize = kMidiEventByteSize;
    // A note-on for the first MIDI channel: key 60 (middle C) at velocity 100.
    noteOn.midiData[0] = 0x90;
    noteOn.midiData[1] = 60;
    noteOn.midiData[2] = 100;
    VstEventList list{};
    list.eventCount = 1;
    // The list holds only a pointer, so noteOn has to outlive the dispatch. The event is sent
    // before the first block is processed.
    list.events[0] = reinterpret_cast<VstEvent*>(&noteOn);
    host.Dispatch(kEffProcessEvents, 0, 0, &list, 0.0f);

    std::vector<std::vector<float>> in;
    std::vector<std::vector<float>> out(1, std::vector<float>(kBlock, 0.0f));
    // Four blocks are 1024 frames, about 21 ms at 48 kHz. Each is checked alone, so the note must
    // sound from the first block and keep sounding.
    for (int block = 0; block < 4; ++block) {
        Process(*host.GetEffect(), in, out);
        EXPECT_GT(Rms(out[0]), 0.01) << "block " << block;
    }
}

class VstInteropXvfb : public VstInterop {
protected:
    static void SetUpTestSuite() { s_display.Start(); }
    static void TearDownTestSuite() { s_display.Stop(); }

    void SetUp() override
    {
        VstInterop::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked for
        // here.
        if (IsSkipped())
            return;
        if (!pf_test::HaveProgram("Xvfb"))
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_EQ(s_display.Problem(), "");
    }

    static pf_test::SuiteDisplay s_display;
};

pf_test::SuiteDisplay VstInteropXvfb::s_display;

// The number of different colours in a picture.
size_t Colours(Gdiplus::Bitmap& picture)
{
    std::set<Gdiplus::ARGB> seen;
    // Reads every fourth pixel both ways, 98 by 93 of a 392 by 372 picture, so the result is a
    // lower bound on the colours present.
    for (UINT y = 0; y < picture.GetHeight(); y += 4)
        for (UINT x = 0; x < picture.GetWidth(); x += 4) {
            Gdiplus::Color colour;
            picture.GetPixel(INT(x), INT(y), &colour);
            seen.insert(colour.GetValue());
        }
    return seen.size();
}

TEST_F(VstInteropXvfb, ThreeBandEqsEditorOpensAtItsSizeAndPaints)
{
    pf_test::TestVstOwner owner(kEq, 48000.0);
    ASSERT_EQ(owner.loaded, CVstPluginHost::kLoaded);
    CDlgVstGui dialog;
    // Set before Create, since the editor is expected to be open as soon as Create returns.
    dialog.m_pOwner = &owner;
    ASSERT_TRUE(dialog.Create(kVstGuiDialogId));
    ASSERT_EQ(dialog.m_bEditorOpen, 1);
    CRect client;
    dialog.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 392, 372));

    // The editor draws from its idle calls.
    Gdiplus::Bitmap picture(392, 372);
    // A blank client area has one colour, so more than 16 means that the editor has drawn. The
    // capture is repeated until then or until the time runs out.
    EXPECT_TRUE(pf::ui::test::RunLoopUntil(
        [&] { return dialog.CaptureClientImage(picture, 0, 0, 392, 372) && Colours(picture) > 16; }, 30000));
    dialog.DestroyWindow();
}

} // namespace
