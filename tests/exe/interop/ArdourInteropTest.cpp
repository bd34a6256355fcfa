// Exported plug-ins in a real third-party host: Debian's Ardour 7
// (ArdourHost.h), headless. Each test exports its plug-ins, has Ardour's
// scanner index them, then builds a session in Ardour's session tool and
// plays it there, recording what the plug-ins give. Without Ardour every
// test skips.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ArdourHost.h"
#include "WavCheck.h"
#include "exe/ExportedPlugins.h"
#include "files/DocumentHeader.h"
#include "shell/EXEDoc.h"
#include "support/TestEnv.h"

namespace {

using pf_test::ardour::ArdourHost;
using pf_test::ardour::Lane;
using pf_test::ardour::PeakFrom;
using pf_test::ardour::Results;

// The gain held, a ramp from 1 to 0.25, held again to the render's end.
const Lane kGainLane = {{0.0, 1.0}, {0.5, 1.0}, {1.5, 0.25}, {2.5, 0.25}};
const double kGainRenderSeconds = kGainLane.back().seconds;

class ArdourInterop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ArdourHost::RequireArdour());
        if (IsSkipped())
            return;
        m_dir = pf_test::ScratchDir("ardour");
        ASSERT_TRUE(export_test::CopyRuntimeFiles(m_dir + "/install")) << "the build's run-time files";
        std::filesystem::create_directories(m_dir + "/plugins");
        m_host = std::make_unique<ArdourHost>(m_dir);
    }

    // Exports the schematic `build` fills as the plug-in `name` (each
    // plug-in of a test needs an id of its own: Ardour tells them apart by
    // it) into the folder Ardour searches, and has Ardour's scanner index it.
    void AddPlugin(const std::function<void(CInstCustom&)>& build, const char* name, const char* id)
    {
        ASSERT_NO_FATAL_FAILURE(
            m_host->Scan(export_test::ExportPlugin(m_dir + "/install", m_dir + "/plugins", build, name, id)));
    }

    void RunLua(const std::string& script, Results* results = nullptr) { m_host->RunLua(script, results); }

    static void ReadRender(const Results& results, double seconds, pf::wavcheck::Wave& wave)
    {
        ArdourHost::ReadRender(results, seconds, wave);
    }

    std::string m_dir;
    std::unique_ptr<ArdourHost> m_host;
};

// Ardour lists the plug-in by its name and vendor as an effect with its
// pins, and records its sine as the program's own render gives it.
TEST_F(ArdourInterop, TheSinePlaysAt440HzAtTheProgramsOwnLevel)
{
    ASSERT_NO_FATAL_FAILURE(AddPlugin(&export_test::BuildSine, "Sine", "PfS1"));
    Results results;
    ASSERT_NO_FATAL_FAILURE(RunLua(R"lua(
pf_new_session("sine")
local info = pf_new_track("Sine")[1]:to_insert():plugin(0):get_info()
pf_result("name", info.name)
pf_result("vendor", info.creator)
pf_result("category", info.category)
pf_result("inputs", info.n_inputs:n_audio())
pf_result("outputs", info.n_outputs:n_audio())
pf_render(2)
close_session()
)lua",
        &results));
    pf::wavcheck::Wave wave;
    ASSERT_NO_FATAL_FAILURE(ReadRender(results, 2.0, wave));
    results.erase("render");
    EXPECT_EQ(results,
        (Results{{"name", "Sine"}, {"vendor", "Patchforge"}, {"category", "Effect"}, {"inputs", "0"},
            {"outputs", "1"}}));
    const pf::wavcheck::ChannelFigures figures = pf::wavcheck::Measure(wave.samples[0], wave.rate);
    ASSERT_TRUE(figures.frequency.has_value()) << "silence";
    EXPECT_NEAR(*figures.frequency, 440.0, 0.1);
    EXPECT_NEAR(figures.rmsDb, -9.03, 0.1);
}

// The effect's parameter follows an automation lane that Ardour plays: the
// sine's level holds at 1 x, falls to 0.25 x and holds there.
TEST_F(ArdourInterop, TheEffectsGainFollowsAnAutomationLane)
{
    ASSERT_NO_FATAL_FAILURE(AddPlugin(&export_test::BuildSine, "Sine", "PfS1"));
    ASSERT_NO_FATAL_FAILURE(AddPlugin(&export_test::BuildGain, "Gain", "PfG1"));
    Results results;
    ASSERT_NO_FATAL_FAILURE(RunLua(R"lua(
pf_new_session("gain")
local gain = pf_new_track("Sine", "Gain")[2]
pf_lane(gain, 0, {)lua"
            + pf_test::ardour::LuaPoints(kGainLane) + R"lua(})
pf_render()lua"
            + std::to_string(kGainRenderSeconds) + R"lua()
close_session()
)lua",
        &results));

    pf::wavcheck::Wave wave;
    ASSERT_NO_FATAL_FAILURE(ReadRender(results, kGainRenderSeconds, wave));
    // The sine's half scale times the lane's gain.
    pf_test::ardour::ExpectLevelFollowsLane(
        wave.samples[0], kGainLane, 0.5, {0.25, 1.0, kGainRenderSeconds - 0.25});
}

// The effect of the README's "Make it a plug-in", as its steps save it
// (examples/level), opened as the program opens a schematic: its module
// offers "Create VST/VSTi", whose exporter writes "My Level" into ~/.vst as
// the steps say. Ardour, told of ~/.vst by LXVST_PATH as the README tells a
// user, lists an effect of one input and one output whose one parameter is
// named Level, and a lane on Level sets the level of the sine it plays.
TEST_F(ArdourInterop, TheReadmesLevelEffectExportedByItsButtonFollowsALaneOnLevel)
{
    const auto openExample = [](CSynth& engine) -> CInstCustom* {
        CFile file;
        EXPECT_TRUE(file.Open(PF_LEVEL_SCHEMATIC, CFile::modeRead)) << PF_LEVEL_SCHEMATIC;
        CArchive archive(&file, CArchive::load);
        CDocumentHeader header;
        ReadDocumentHeader(archive, header);
        CInstCustom* top = ReadTopModule(engine, archive);
        EXPECT_NE(top, nullptr) << "the example cannot be read";
        if (!top)
            return nullptr;
        engine.Relink();
        top->OnAfterLoad();
        engine.Relink();
        top->InitPresetManager();
        EXPECT_EQ(top->GetContentSize(), 1) << "the steps leave one module";
        auto* module
            = top->GetContentSize() == 1 ? dynamic_cast<CInstCustom*>(top->GetContentInst(0)) : nullptr;
        if (!module)
            return nullptr;
        CSchematicModifier modifier(nullptr);
        modifier.AttachSynth(&engine);
        modifier.SetSelection({CInstRef(module)});
        const std::vector<short> actions = modifier.GetValidActions();
        EXPECT_NE(
            std::find(actions.begin(), actions.end(), short(CSchematicModifier::kCreateVst)), actions.end())
            << "the module offers no \"Create VST/VSTi\"";
        return module;
    };
    const std::string home = m_dir + "/home";
    const std::string plugin = export_test::ExportModulePlugin(
        m_dir + "/install", home + "/.vst", openExample, "My Level", "PfL1");

    // Held, a fall from 1 to 0.25, held, a rise back to 1.
    const Lane lane = {{0.0, 1.0}, {0.5, 1.0}, {1.5, 0.25}, {2.0, 0.25}, {2.5, 1.0}, {3.0, 1.0}};
    pf_test::ardour::PluginListing listing;
    pf::wavcheck::Wave wave;
    ASSERT_NO_FATAL_FAILURE(m_host->PlayWithLane(plugin, "Level", lane, listing, wave));
    EXPECT_EQ(listing.name, "My Level");
    EXPECT_EQ(listing.category, "Effect");
    EXPECT_EQ(listing.inputs, 1);
    EXPECT_EQ(listing.outputs, 1);
    EXPECT_EQ(listing.parameters, std::vector<std::string>{"Level"});
    const pf::wavcheck::ChannelFigures figures = pf::wavcheck::Measure(wave.samples[0], wave.rate);
    ASSERT_TRUE(figures.frequency.has_value()) << "silence";
    EXPECT_NEAR(*figures.frequency, pf_test::ardour::kSourceHz, 0.5);
    pf_test::ardour::ExpectLevelFollowsLane(
        wave.samples[0], lane, pf_test::ardour::kSourcePeak, {0.25, 1.0, 1.9, 2.75});
}

// A parameter value set in one Ardour process is saved with the session;
// another process that opens it reads the value back from the plug-in and
// hears it.
TEST_F(ArdourInterop, TheStateComesBackInANewProcess)
{
    ASSERT_NO_FATAL_FAILURE(AddPlugin(&export_test::BuildSine, "Sine", "PfS1"));
    ASSERT_NO_FATAL_FAILURE(AddPlugin(&export_test::BuildGain, "Gain", "PfG1"));
    Results set, restored;
    ASSERT_NO_FATAL_FAILURE(RunLua(R"lua(
pf_new_session("state")
local gain = pf_new_track("Sine", "Gain")[2]
assert(ARDOUR.LuaAPI.set_processor_param(gain, 0, 0.375), "the gain cannot be set")
pf_result("gain", pf_parameter(gain, 0))
pf_save_session()
close_session()
)lua",
        &set));
    EXPECT_EQ(set, (Results{{"gain", "0.375"}}));

    ASSERT_NO_FATAL_FAILURE(RunLua(R"lua(
pf_open_session("state")
pf_result("gain", pf_parameter(pf_track_plugin(1), 0))
pf_render(1)
close_session()
)lua",
        &restored));
    pf::wavcheck::Wave wave;
    ASSERT_NO_FATAL_FAILURE(ReadRender(restored, 1.0, wave));
    EXPECT_EQ(restored.at("gain"), "0.375");
    EXPECT_NEAR(PeakFrom(wave.samples[0], 0.5), 0.5 * 0.375, 0.01);
}

// The delay the schematic's Delay Compensation reports is the latency
// Ardour reads of the plug-in.
TEST_F(ArdourInterop, ArdourReadsTheLatency)
{
    ASSERT_NO_FATAL_FAILURE(AddPlugin(
        [](CInstCustom& top) {
            export_test::BuildSine(top);
            export_test::BuildShellDelay(top, true, 64);
        },
        "Delayed", "PfD1"));
    Results read;
    ASSERT_NO_FATAL_FAILURE(RunLua(R"lua(
pf_new_session("latency")
pf_result("latency", pf_new_track("Delayed")[1]:signal_latency())
close_session()
)lua",
        &read));
    EXPECT_EQ(read, (Results{{"latency", "64"}}));
}

} // namespace
