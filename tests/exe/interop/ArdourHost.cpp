/*
 * Drives an installed Ardour from gtest by writing Lua scripts, running them in child processes
 * and reading back what they print and record. A test first lets RequireArdour decide whether to
 * go on, then makes a host on a folder; Scan must come before a script that uses the plug-in, as
 * it both indexes the file and adds its folder to the search path that Run hands to later
 * processes. Values travel out of Lua as text lines beginning "result ", which RunLua gathers into
 * a map; the recording travels as a path in that map, which ReadRender opens. PlayWithLane chains
 * these steps, and the free functions compute what level a lane should give and compare it with
 * the samples.
 */
#include "ArdourHost.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <utility>

#include "platform/window/xvfb/XvfbSupport.h"
#include "support/TestEnv.h"

namespace pf_test::ardour {

namespace {

// Both programs are looked for and run at these fixed paths only, so an Ardour installed elsewhere
// counts as missing.
constexpr const char* kArdourLua = "/usr/bin/ardour7-lua";
constexpr const char* kArdourScanner = "/usr/lib/ardour7/ardour-vst-scanner";
// The session tool's wrapper script names Ardour's libraries; the scanner
// has none.
constexpr const char* kArdourLibraries = "LD_LIBRARY_PATH=/usr/lib/ardour7";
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
// and the steps the scripts share; SESSIONS and RATE are set before. The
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

-- A mono track "Plug-ins" playing through the plug-ins named, in order: a
-- name "lua:NAME" is Ardour's own Lua processor NAME, any other a Linux VST
-- plug-in. The plug-ins' inserts.
function pf_new_track(...)
  local track = Session:new_audio_track(1, 1, nil, 1, "Plug-ins", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, false):front()
  assert(not track:isnil(), "no track")
  local inserts = {}
  for i, name in ipairs({...}) do
    local insert
    if name:sub(1, 4) == "lua:" then
      insert = ARDOUR.LuaAPI.new_luaproc(Session, name:sub(5))
    else
      insert = ARDOUR.LuaAPI.new_plugin(Session, name, ARDOUR.PluginType.LXVST, "")
    end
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

-- The Linux VST plug-in that Ardour lists from this file (Ardour lists
-- plug-ins only once a session is open).
function pf_listed(path)
  for info in ARDOUR.LuaAPI.list_plugins():iter() do
    if info.type == ARDOUR.PluginType.LXVST and info.path == path then
      return info
    end
  end
  error("Ardour lists no plug-in from " .. path)
end

-- The list's name, vendor, category and channels of a plug-in, as results.
function pf_result_listing(info)
  pf_result("name", info.name)
  pf_result("vendor", info.creator)
  pf_result("category", info.category)
  pf_result("inputs", info.n_inputs:n_audio())
  pf_result("outputs", info.n_outputs:n_audio())
end

-- The names of an insert's parameters, as results "parameter0", ...; the
-- number of the one named `wanted`, or nil.
function pf_result_parameters(insert, wanted)
  local plugin = insert:to_insert():plugin(0)
  local found = nil
  for n = 0, plugin:parameter_count() - 1 do
    local _, described = plugin:get_parameter_descriptor(n, ARDOUR.ParameterDescriptor())
    local name = described[2].label
    pf_result("parameter" .. n, name)
    if name == wanted and found == nil then
      found = n
    end
  end
  return found
end

-- Draws the points {seconds, value} as the automation lane of an insert's
-- parameter n and plays it.
function pf_lane(insert, n, points)
  local list, curve = ARDOUR.LuaAPI.plugin_automation(insert, n)
  assert(not list:isnil(), "parameter " .. n .. " has no automation list")
  for _, point in ipairs(points) do
    curve:add(Temporal.timepos_t(math.floor(point[1] * RATE)), point[2], false, false)
  end
  local control = insert:to_automatable():automation_control(
    Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, n), false)
  control:set_automation_state(ARDOUR.AutoState.Play)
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

-- Lets the engine run `cycles` cycles with the transport stopped, as the
-- track's plug-ins still run: Ardour's sine (SinGen) glides to a new level
-- over some 70 cycles, whatever their length.
function pf_settle(cycles)
  for _ = 1, cycles do
    assert(ARDOUR.LuaAPI.wait_for_process_callback(1, 1000), "the engine stopped")
  end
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

// A text as a Lua long string.
std::string LuaText(const std::string& text)
{
    // The two equals signs let the text hold quotes, backslashes and even "]]" unescaped; only a
    // text with "]==]" in it would end the string early. Lua also drops a line break that comes
    // first in a long string.
    return "[==[" + text + "]==]";
}

} // namespace

// Walks the segments in order and interpolates in the first one that ends at or after the time, so
// the points must be sorted by time.
double LaneValue(const Lane& lane, double seconds)
{
    if (lane.empty())
        return 0.0;
    for (size_t i = 1; i < lane.size(); ++i) {
        const LanePoint& from = lane[i - 1];
        const LanePoint& to = lane[i];
        // For points {1, 0.2} and {3, 0.6}, time 2 gives 0.2 + 0.4 * 1 / 2 = 0.4. A time before
        // the first point lands in the first segment, where the max holds the offset at 0 and so
        // gives the first value.
        if (seconds <= to.seconds)
            return from.value
                + (to.value - from.value) * std::max(0.0, seconds - from.seconds)
                / (to.seconds - from.seconds);
    }
    // Reached for a time after the last point, and for a lane of one point, whose value then holds
    // at every time.
    return lane.back().value;
}

double PeakFrom(const std::vector<double>& samples, double seconds)
{
    // A negative time counts as 0, as converting a negative number to size_t would give no usable
    // index. The window is kRate / 10 = 4410 samples, which at 440 Hz spans 44 periods, so a
    // steady sine reaches its peak within it. A start past the end leaves the loop unentered and
    // the result 0.
    const size_t from = size_t(std::max(0.0, seconds) * kRate);
    double peak = 0.0;
    for (size_t i = from; i < std::min(samples.size(), from + kRate / 10); ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

// The trailing comma is allowed in a Lua table, so the text can go between braces as it is; an
// empty lane gives an empty table. Numbers are written with the stream's default six significant
// digits.
std::string LuaPoints(const Lane& lane)
{
    std::ostringstream text;
    for (const LanePoint& point : lane)
        text << "{" << point.seconds << ", " << point.value << "}, ";
    return text.str();
}

// Treats the lane's value as a factor on the sine's peak and brackets the level between the value
// now and the value kLaneLateSeconds earlier. With peak 0.5 and a lane falling from 1 at 1 s to 0
// at 3 s, time 2 allows from 0.5 * 0.5 - 0.01 = 0.24 to 0.5 * 0.625 + 0.01 = 0.3225. On a rising
// ramp the bounds would swap and could leave no level that passes, hence the limit on the times a
// caller may give.
void ExpectLevelFollowsLane(
    const std::vector<double>& samples, const Lane& lane, double peak, const std::vector<double>& times)
{
    for (double seconds : times) {
        const double heard = PeakFrom(samples, seconds);
        // The test report keeps what was heard, for a look at a run that passed.
        std::ostringstream name;
        name << "peak_at_" << seconds << "_s";
        ::testing::Test::RecordProperty(name.str(), std::to_string(heard));
        // Non-fatal checks, so one run reports each time that is off and not just the first.
        EXPECT_GE(heard, peak * LaneValue(lane, seconds) - 0.01) << "at " << seconds << " s";
        EXPECT_LE(heard, peak * LaneValue(lane, seconds - kLaneLateSeconds) + 0.01)
            << "at " << seconds << " s";
    }
}

// The failure and the skip both return from this function only, so the caller has to look at the
// test's state before it goes on. It is enough that PF_REQUIRE_INTEROP is set, whatever its value.
void ArdourHost::RequireArdour()
{
    for (const char* program : {kArdourLua, kArdourScanner}) {
        // CI installs Ardour and asks for these tests to run, not skip.
        if (::access(program, X_OK) != 0 && std::getenv("PF_REQUIRE_INTEROP") != nullptr)
            FAIL() << program << " is not installed, and PF_REQUIRE_INTEROP asks for it";
        if (::access(program, X_OK) != 0)
            GTEST_SKIP() << program << " is not installed (scripts/test.sh --interop installs Ardour)";
    }
}

ArdourHost::ArdourHost(std::string dir) : m_dir(std::move(dir))
{
    // Folders that exist already are kept, so a host can be made again on the same folder; one
    // that cannot be created throws. The names have to match those Run puts in the environment.
    for (const char* folder : {"sessions", "home", "cache", "data", "tmp"})
        std::filesystem::create_directories(m_dir + "/" + folder);
    pf_test::WriteFileText(m_dir + "/config/ardour7/config", kArdourConfig);
}

void ArdourHost::Scan(const std::string& plugin)
{
    // Ardour takes its index of a plug-in for out of date unless the index
    // was written in a later second than the file: a file exported and
    // indexed within one second would not be found.
    std::error_code error;
    // Changes the time of the plug-in file itself, to a minute ago, so the index the scanner
    // writes now is later by far more than a second. The error code keeps a failure from throwing,
    // so that the assertion below can name the file.
    std::filesystem::last_write_time(
        plugin, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1), error);
    ASSERT_FALSE(error) << plugin << ": " << error.message();
    const std::string folder = std::filesystem::path(plugin).parent_path().string();
    // The colons around both sides make the search match whole entries: with "/a/bc" in the path,
    // "/a/b" is still added. A folder scanned before is not added twice. This comes before the run
    // below because Run passes the path on as LXVST_PATH.
    if ((":" + m_pluginPath + ":").find(":" + folder + ":") == std::string::npos)
        m_pluginPath += (m_pluginPath.empty() ? "" : ":") + folder;
    std::string output;
    ASSERT_EQ(Run({kArdourScanner, plugin}, {kArdourLibraries}, output), 0) << output;
}

// Each call overwrites the same script file, so one host must not run two scripts at a time.
// Results are added to the caller's map without clearing it, and a name printed twice keeps its
// last value.
void ArdourHost::RunLua(const std::string& script, Results* results)
{
    const std::string file = m_dir + "/script.lua";
    pf_test::WriteFileText(file,
        "SESSIONS = " + LuaText(m_dir + "/sessions") + "\nRATE = " + std::to_string(kRate) + "\n"
            + kLuaPrelude + script);
    std::string output;
    ASSERT_EQ(Run({kArdourLua, file}, {}, output), 0) << output;
    if (!results)
        return;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("result ", 0) == 0) {
            // The name starts at 7, the length of "result ". In "result parameter0 Low Gain" the
            // next space is at 17, so the name is "parameter0" and the value is the whole rest,
            // "Low Gain", spaces included. Without a second space the name runs to the end of the
            // line and the value is empty.
            const size_t space = line.find(' ', 7);
            (*results)[line.substr(7, space - 7)] = space == std::string::npos ? "" : line.substr(space + 1);
        }
}

// The checks run in the order the later steps depend on them: the path must exist in the map
// before it is read, and the wave must parse and have its one channel before that channel is cut.
// A wrong rate is only noted, and the rest is still checked.
void ArdourHost::ReadRender(const Results& results, double seconds, pf::wavcheck::Wave& wave)
{
    const auto render = results.find("render");
    ASSERT_NE(render, results.end()) << "the script recorded nothing";
    std::string reason;
    ASSERT_TRUE(pf::wavcheck::ParseWave(pf_test::ReadFileBytes(render->second), wave, reason))
        << render->second << ": " << reason;
    ASSERT_EQ(wave.channels, 1);
    EXPECT_EQ(wave.rate, uint32_t(kRate));
    // Rounds instead of cutting off, so a product that falls a hair below a whole number does not
    // lose a frame; 2.5 s gives 110250.
    const size_t frames = size_t(std::lround(seconds * kRate));
    ASSERT_GE(wave.Frames(), frames);
    // pf_render stops the transport only after it has passed the wanted time, so the recording may
    // run longer; cutting it gives callers a fixed length.
    wave.samples[0].resize(frames);
}

void ArdourHost::PlayWithLane(const std::string& plugin, const std::string& parameter, const Lane& lane,
    PluginListing& listing, pf::wavcheck::Wave& recording)
{
    ASSERT_FALSE(lane.empty());
    // A fatal assertion leaves only the function it stands in, so each helper is wrapped here;
    // otherwise the round would go on with a plug-in that was not indexed or a recording that was
    // not read.
    ASSERT_NO_FATAL_FAILURE(Scan(plugin));
    // The last point's time is the length played, which is why an empty lane is refused above and
    // why the points must be in time order.
    const double seconds = lane.back().seconds;
    std::ostringstream given;
    // These locals stand ahead of the script's own text and are its only input. The counter names
    // the sessions lane1, lane2 and so on, so several rounds on one host do not meet in one
    // session folder. The sine's level is set in decibels: a peak of 0.5 becomes 20 * log10(0.5),
    // about -6.02.
    given << "local SESSION, PLUGIN, PARAMETER = \"lane" << ++m_lanes << "\", " << LuaText(plugin) << ", "
          << LuaText(parameter) << "\nlocal SOURCE_HZ, SOURCE_DB = " << kSourceHz << ", "
          << 20.0 * std::log10(kSourcePeak) << "\nlocal LANE, SECONDS = {" << LuaPoints(lane) << "}, "
          << seconds << "\n";
    Results results;
    // The sine comes first in the track, so inserts[1] is the source and inserts[2] the plug-in
    // under test. The wait has to follow the setting of the level and precede the recording, or
    // the start of the recording would hold the sine's glide. The parameter's number is looked up
    // by name in the running plug-in before the lane can be drawn on it.
    ASSERT_NO_FATAL_FAILURE(RunLua(given.str() + R"lua(
pf_new_session(SESSION)
local info = pf_listed(PLUGIN)
local inserts = pf_new_track("lua:SinGen", info.name)
assert(ARDOUR.LuaAPI.set_processor_param(inserts[1], 0, SOURCE_HZ), "the sine's frequency cannot be set")
assert(ARDOUR.LuaAPI.set_processor_param(inserts[1], 1, SOURCE_DB), "the sine's level cannot be set")
pf_settle(100)
pf_result_listing(info)
local n = pf_result_parameters(inserts[2], PARAMETER)
assert(n ~= nil, "Ardour lists no parameter " .. PARAMETER)
pf_lane(inserts[2], n, LANE)
pf_render(SECONDS)
close_session()
)lua",
        &results));
    ASSERT_NO_FATAL_FAILURE(ReadRender(results, seconds, recording));
    // Starts from a fresh listing so that parameters from an earlier round do not stay in the
    // caller's object. A failure above returns before this and leaves the listing as it was.
    listing = PluginListing();
    listing.name = results["name"];
    listing.vendor = results["vendor"];
    listing.category = results["category"];
    listing.inputs = std::atoi(results["inputs"].c_str());
    listing.outputs = std::atoi(results["outputs"].c_str());
    // The script numbers the parameters from 0 without gaps, so the first number missing from the
    // map marks the end, and the list keeps the plug-in's order.
    for (int n = 0; results.count("parameter" + std::to_string(n)) != 0; ++n)
        listing.parameters.push_back(results["parameter" + std::to_string(n)]);
}

// Takes the environment by value and appends to it, so a caller passes just what its own program
// needs in addition. A result of -1 with empty output means that the program did not start.
int ArdourHost::Run(
    const std::vector<std::string>& argv, std::vector<std::string> environment, std::string& output)
{
    for (const auto& [name, folder] : std::initializer_list<std::pair<const char*, const char*>>{
             {"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_CACHE_HOME", "cache"},
             {"XDG_DATA_HOME", "data"}, {"TMPDIR", "tmp"}, {"PF_MACHINE_SETTINGS", "machine.reg"}})
        environment.push_back(std::string(name) + "=" + m_dir + "/" + folder);
    environment.push_back("LXVST_PATH=" + m_pluginPath);
    pf_test::Program program;
    if (!program.Start(argv, std::string(), environment))
        return -1;
    const bool ended = program.Wait(kArdourRunMs);
    // Standard output comes first and the error output after it, whatever order they were written
    // in; RunLua looks for result lines in both.
    output = program.Out() + program.Err();
    // The note ends up in the message of the caller's assertion, where it tells a run out of time
    // from another one that gave -1.
    if (!ended)
        output += "\n(ended by the test after " + std::to_string(kArdourRunMs / 1000) + " s)";
    return ended ? program.Status() : -1;
}

} // namespace pf_test::ardour
