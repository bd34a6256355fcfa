// Exported plug-ins in a real third-party host: Debian's Ardour 7
// (scripts/test.sh --interop installs it), headless. Each test exports its
// plug-ins, has Ardour's scanner index them (Ardour's Lua session tool
// reads only the scanner's cache), then builds a session in the session
// tool on the dummy audio back end and plays it there, recording what the
// plug-ins give. Ardour's programs run as processes of their own, each
// bounded in time, with the test's folders as their home, settings, caches
// and temporary files, so that the tests run beside each other and leave
// nothing behind. Without Ardour every test skips.
//
// Ardour's exporter is not used: in Ardour 7.3 it now and then hangs as it
// starts (its butler waiting for the engine's process lock) and corrupts
// its heap as an export ends or as the session closes, in one run of five
// or so on a busy machine, with no plug-in in the session too. Its bounce
// renders faster than real time, and the plug-in hands a host's parameter
// values to the schematic through a worker thread, which a bounce outruns
// by a time that depends on the machine's load.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "WavCheck.h"
#include "exe/ExportedPlugins.h"
#include "platform/window/xvfb/XvfbSupport.h"
#include "support/TestEnv.h"

namespace {

constexpr const char* kArdourLua = "/usr/bin/ardour7-lua";
constexpr const char* kArdourScanner = "/usr/lib/ardour7/ardour-vst-scanner";
// The session tool's wrapper script names Ardour's libraries; the scanner
// has none.
constexpr const char* kArdourLibraries = "LD_LIBRARY_PATH=/usr/lib/ardour7";
constexpr int kArdourRate = 44100;
// Generous for a loaded machine: a run takes a few seconds, up to fifteen
// with several times as many busy threads as processors.
constexpr int kArdourRunMs = 60000;

// Ardour hides its dummy back end unless told otherwise (and the session
// tool then fails to start an engine), and loads no Linux VST plug-ins
// unless told to.
constexpr const char* kArdourConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="use-lxvst" value="1"/>
  </Config>
</Ardour>
)";

// What every script of the session tool starts with: the dummy back end
// and the steps the tests share; SESSIONS and RATE are set before. The
// names are prefixed: the tool's own create_session calls a global
// new_session, which a script's function of that name would replace.
constexpr const char* kLuaPrelude = R"lua(
assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy back end")

function pf_new_session(name)
  assert(create_session(SESSIONS .. "/" .. name, name, RATE), "cannot create session " .. name)
end

function pf_open_session(name)
  assert(load_session(SESSIONS .. "/" .. name, name), "cannot load session " .. name)
end

-- A mono track "Plug-ins" playing through the Linux VST plug-ins named, in
-- order. The plug-ins' inserts.
function pf_new_track(...)
  local track = Session:new_audio_track(1, 1, nil, 1, "Plug-ins", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, false):front()
  assert(not track:isnil(), "no track")
  local inserts = {}
  for i, name in ipairs({...}) do
    local insert = ARDOUR.LuaAPI.new_plugin(Session, name, ARDOUR.PluginType.LXVST, "")
    assert(not insert:isnil(), "no plug-in " .. name)
    assert(track:add_processor_by_index(insert, i - 1, nil, true) == 0, "cannot add " .. name)
    inserts[i] = insert
  end
  return inserts
end

-- The n-th plug-in insert (from 0) of the track of an opened session.
function pf_track_plugin(n)
  local insert = Session:route_by_name("Plug-ins"):nth_plugin(n)
  assert(not insert:isnil(), "no plug-in " .. n)
  return insert
end

function pf_parameter(insert, n)
  local value = ARDOUR.LuaAPI.get_processor_param(insert, n)
  return value
end

function pf_save_session()
  Session:save_state("", false, false, false, false, false)
end

-- A line the test reads.
function pf_result(name, value)
  print("result " .. name .. " " .. tostring(value))
end

-- Waits an engine cycle at a time until done() holds, for at most `cycles`.
function pf_wait(done, cycles, what)
  for _ = 1, cycles do
    if done() then
      return
    end
    assert(ARDOUR.LuaAPI.wait_for_process_callback(1, 1000), "the engine stopped")
  end
  error(what)
end

-- Plays the session from its start for `seconds`, in real time as the
-- dummy back end paces it, while a second track records the output of the
-- track "Plug-ins"; the recording's path is the result "render".
function pf_render(seconds)
  local output = Session:route_by_name("Plug-ins"):output():nth(0):name()
  local recorder = Session:new_audio_track(1, 1, nil, 1, "Recorder", ARDOUR.PresentationInfo.max_order,
                                           ARDOUR.TrackMode.Normal, false):front()
  recorder:input():disconnect_all(nil)
  assert(Session:engine():connect(output, recorder:input():nth(0):name()) == 0, "cannot record " .. output)
  recorder:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
  Session:maybe_enable_record(false)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  local cycles = math.ceil(seconds * RATE / Session:get_block_size()) + 200
  pf_wait(function() return Session:transport_sample() >= seconds * RATE end, cycles, "the session did not play")
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  -- The recording becomes a region once the butler has written it.
  local regions = function() return recorder:playlist():region_list() end
  pf_wait(function() return regions():size() > 0 end, 200, "the recording made no region")
  for region in regions():iter() do
    pf_result("render", region:source(0):to_filesource():path())
  end
end
)lua";

// A point of an automation lane: the gain at this time, reached linearly
// from the point before.
struct LanePoint {
    double seconds;
    double gain;
};
// The gain held, a ramp from 1 to 0.25, held again to the render's end.
constexpr LanePoint kGainLane[] = {{0.0, 1.0}, {0.5, 1.0}, {1.5, 0.25}, {2.5, 0.25}};
constexpr double kGainRenderSeconds = kGainLane[std::size(kGainLane) - 1].seconds;
// The plug-in hands a host's parameter values to the schematic through a
// worker thread: the recording hears the lane late by the time the worker
// waits for a processor, which is allowed up to this.
constexpr double kLaneLateSeconds = 0.25;

double LaneGain(double seconds)
{
    for (size_t i = 1; i < std::size(kGainLane); ++i) {
        const LanePoint& from = kGainLane[i - 1];
        const LanePoint& to = kGainLane[i];
        if (seconds <= to.seconds)
            return from.gain
                + (to.gain - from.gain) * std::max(0.0, seconds - from.seconds) / (to.seconds - from.seconds);
    }
    return kGainLane[std::size(kGainLane) - 1].gain;
}

// The lane as the session tool's points: "{seconds, gain}, ...".
std::string LuaLane()
{
    std::ostringstream text;
    for (const LanePoint& point : kGainLane)
        text << "{" << point.seconds << ", " << point.gain << "}, ";
    return text.str();
}

// The largest magnitude of the samples from `seconds` on, for 0.1 s.
double PeakFrom(const std::vector<double>& samples, double seconds)
{
    const size_t from = size_t(seconds * kArdourRate);
    double peak = 0.0;
    for (size_t i = from; i < std::min(samples.size(), from + kArdourRate / 10); ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

// The values a script's result lines give, by name.
using Results = std::map<std::string, std::string>;

class ArdourInterop : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* program : {kArdourLua, kArdourScanner}) {
            // CI installs Ardour and asks for these tests to run, not skip.
            if (::access(program, X_OK) != 0 && std::getenv("PF_REQUIRE_INTEROP") != nullptr)
                FAIL() << program << " is not installed, and PF_REQUIRE_INTEROP asks for it";
            if (::access(program, X_OK) != 0)
                GTEST_SKIP() << program << " is not installed (scripts/test.sh --interop installs Ardour)";
        }
        m_dir = pf_test::ScratchDir("ardour");
        ASSERT_TRUE(export_test::CopyRuntimeFiles(m_dir + "/install")) << "the build's run-time files";
        for (const char* folder : {"plugins", "sessions", "home", "cache", "data", "tmp"})
            std::filesystem::create_directories(m_dir + "/" + folder);
        pf_test::WriteFileText(m_dir + "/config/ardour7/config", kArdourConfig);
    }

    // Exports the schematic `build` fills as the plug-in `name` (each
    // plug-in of a test needs an id of its own: Ardour tells them apart by
    // it) into the folder Ardour searches, and has Ardour's scanner index it.
    void AddPlugin(const std::function<void(CInstCustom&)>& build, const char* name, const char* id)
    {
        const std::string path
            = export_test::ExportPlugin(m_dir + "/install", m_dir + "/plugins", build, name, id);
        // Ardour takes its index of a plug-in for out of date unless the
        // index was written in a later second than the file: a file
        // exported and indexed within one second would not be found.
        std::filesystem::last_write_time(
            path, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
        std::string output;
        ASSERT_EQ(Run({kArdourScanner, path}, {kArdourLibraries}, output), 0) << output;
    }

    // Runs the script in Ardour's session tool, which must end normally;
    // the values of its result lines by name go to `results`.
    void RunLua(const std::string& script, Results* results = nullptr)
    {
        const std::string file = m_dir + "/script.lua";
        pf_test::WriteFileText(file,
            "SESSIONS = [==[" + m_dir + "/sessions]==]\nRATE = " + std::to_string(kArdourRate) + "\n"
                + kLuaPrelude + script);
        std::string output;
        ASSERT_EQ(Run({kArdourLua, file}, {}, output), 0) << output;
        if (!results)
            return;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("result ", 0) == 0) {
                const size_t space = line.find(' ', 7);
                (*results)[line.substr(7, space - 7)]
                    = space == std::string::npos ? "" : line.substr(space + 1);
            }
    }

    // The first `seconds` of the recording whose path a script gave as its
    // result "render": one channel at the session's rate.
    static void ReadRender(const Results& results, double seconds, pf::wavcheck::Wave& wave)
    {
        const auto render = results.find("render");
        ASSERT_NE(render, results.end()) << "the script recorded nothing";
        std::string reason;
        ASSERT_TRUE(pf::wavcheck::ParseWave(pf_test::ReadFileBytes(render->second), wave, reason))
            << render->second << ": " << reason;
        ASSERT_EQ(wave.channels, 1);
        EXPECT_EQ(wave.rate, uint32_t(kArdourRate));
        const size_t frames = size_t(std::lround(seconds * kArdourRate));
        ASSERT_GE(wave.Frames(), frames);
        wave.samples[0].resize(frames);
    }

private:
    // Runs an Ardour program with the test's folders as its home, settings,
    // caches and temporary folder, the exported plug-ins' folder as its
    // Linux VST folder and a machine settings file of its own for the
    // plug-ins; its exit status (-1 when it did not start, ended on a signal
    // or did not end in time) and output.
    int Run(const std::vector<std::string>& argv, std::vector<std::string> environment, std::string& output)
    {
        for (const auto& [name, folder] :
            std::initializer_list<std::pair<const char*, const char*>>{{"HOME", "home"},
                {"XDG_CONFIG_HOME", "config"}, {"XDG_CACHE_HOME", "cache"}, {"XDG_DATA_HOME", "data"},
                {"TMPDIR", "tmp"}, {"LXVST_PATH", "plugins"}, {"PF_MACHINE_SETTINGS", "machine.reg"}})
            environment.push_back(std::string(name) + "=" + m_dir + "/" + folder);
        pf_test::Program program;
        if (!program.Start(argv, std::string(), environment))
            return -1;
        const bool ended = program.Wait(kArdourRunMs);
        output = program.Out() + program.Err();
        if (!ended)
            output += "\n(ended by the test after " + std::to_string(kArdourRunMs / 1000) + " s)";
        return ended ? program.Status() : -1;
    }

    std::string m_dir;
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
local list, curve = ARDOUR.LuaAPI.plugin_automation(gain, 0)
assert(not list:isnil(), "the gain has no automation list")
for _, point in ipairs({)lua"
            + LuaLane() + R"lua(}) do
  curve:add(Temporal.timepos_t(math.floor(point[1] * RATE)), point[2], false, false)
end
local control = gain:to_automatable():automation_control(
  Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, 0), false)
control:set_automation_state(ARDOUR.AutoState.Play)
pf_render()lua"
            + std::to_string(kGainRenderSeconds) + R"lua()
close_session()
)lua",
        &results));

    pf::wavcheck::Wave wave;
    ASSERT_NO_FATAL_FAILURE(ReadRender(results, kGainRenderSeconds, wave));
    // The sine's half scale times the lane's gain, heard up to
    // kLaneLateSeconds late: on the held parts exactly, on the ramp between
    // its value then and its value that long before.
    for (double seconds : {0.25, 1.0, kGainRenderSeconds - 0.25}) {
        const double peak = PeakFrom(wave.samples[0], seconds);
        EXPECT_GE(peak, 0.5 * LaneGain(seconds) - 0.01) << "at " << seconds << " s";
        EXPECT_LE(peak, 0.5 * LaneGain(seconds - kLaneLateSeconds) + 0.01) << "at " << seconds << " s";
    }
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
