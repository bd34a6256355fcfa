#pragma once
// Debian's Ardour 7 (scripts/test.sh --interop installs it) as a host for
// exported plug-ins, headless: its scanner indexes a plug-in (Ardour's Lua
// session tool reads only the scanner's cache), then the session tool
// builds a session on the dummy audio back end and plays it, recording what
// the plug-ins give. Ardour's programs run as processes of their own, each
// bounded in time, with a folder of the caller's as their home, settings,
// caches and temporary files, so that hosts run beside each other and leave
// nothing behind. Failures are the calling test's (gtest assertions): call
// the members under ASSERT_NO_FATAL_FAILURE.
//
// Ardour's exporter is not used: in Ardour 7.3 it now and then hangs as it
// starts (its butler waiting for the engine's process lock) and corrupts
// its heap as an export ends or as the session closes, in one run of five
// or so on a busy machine, with no plug-in in the session too. Its bounce
// renders faster than real time, and the plug-in hands a host's parameter
// values to the schematic through a worker thread, which a bounce outruns
// by a time that depends on the machine's load.
#include <map>
#include <string>
#include <vector>

#include "WavCheck.h"

namespace pf_test::ardour {

// The sessions' sample rate.
inline constexpr int kRate = 44100;

// A point of an automation lane: the parameter's value at this time,
// reached linearly from the point before.
struct LanePoint {
    double seconds;
    double value;
};
using Lane = std::vector<LanePoint>;

// The lane's value at a time (its first value before it, its last after).
double LaneValue(const Lane& lane, double seconds);
// The largest magnitude of the samples from `seconds` on, for 0.1 s.
double PeakFrom(const std::vector<double>& samples, double seconds);

// The lane as the session tool's points: "{seconds, value}, ...".
std::string LuaPoints(const Lane& lane);

// The plug-in hands a host's parameter values to the schematic through a
// worker thread: a recording hears a lane late by the time the worker waits
// for a processor, which is allowed up to this.
inline constexpr double kLaneLateSeconds = 0.25;

// At each of the times (on the lane's held parts or falling ramps), the
// recording's level is the one the lane gives a sine of this peak, heard up
// to kLaneLateSeconds late: on a held part exactly, on a ramp between the
// lane's value then and its value that long before; within 0.01.
void ExpectLevelFollowsLane(
    const std::vector<double>& samples, const Lane& lane, double peak, const std::vector<double>& times);

// The values a session script's result lines give, by name.
using Results = std::map<std::string, std::string>;

// What Ardour lists of a plug-in: as its plug-in list and its parameters'
// names give them.
struct PluginListing {
    std::string name;
    std::string vendor;
    std::string category;
    int inputs = -1;
    int outputs = -1;
    std::vector<std::string> parameters;
};

// The sine that plays into the plug-in under test in PlayWithLane: Ardour's
// own Lua generator (SinGen), at this frequency and level.
inline constexpr double kSourceHz = 440.0;
inline constexpr double kSourcePeak = 0.5;

class ArdourHost {
public:
    // The programs that must be installed; the test skips without them, or
    // fails when PF_REQUIRE_INTEROP asks for them (as CI does). Call it in
    // SetUp and leave when the test is skipped.
    static void RequireArdour();

    // Ardour's folders (home, settings, caches, sessions) under `dir`, and
    // the settings that show its dummy back end and use Linux VST plug-ins.
    explicit ArdourHost(std::string dir);

    // Has Ardour's scanner index the plug-in; Ardour looks for it in its
    // folder (LXVST_PATH), as the README tells a user to start Ardour.
    void Scan(const std::string& plugin);

    // Runs the script in Ardour's session tool, after the steps the scripts
    // share (their names begin "pf_"); it must end normally. The values of
    // its result lines by name go to `results`.
    void RunLua(const std::string& script, Results* results = nullptr);

    // The first `seconds` of the recording whose path a script gave as its
    // result "render": one channel at the session's rate.
    static void ReadRender(const Results& results, double seconds, pf::wavcheck::Wave& wave);

    // The whole round for an exported effect: scans the plug-in, lists it,
    // and plays Ardour's sine (kSourceHz, kSourcePeak) through it on a mono
    // track for as long as the lane lasts, the lane drawn on the parameter
    // named `parameter` and played; what Ardour listed and what it recorded.
    // The test fails when Ardour lists no such parameter.
    void PlayWithLane(const std::string& plugin, const std::string& parameter, const Lane& lane,
        PluginListing& listing, pf::wavcheck::Wave& recording);

private:
    // Runs an Ardour program with the host's folders as its home, settings,
    // caches and temporary folder, the scanned plug-ins' folders as its
    // Linux VST path and a machine settings file of its own for the
    // plug-ins; its exit status (-1 when it did not start, ended on a signal
    // or did not end in time) and output.
    int Run(const std::vector<std::string>& argv, std::vector<std::string> environment, std::string& output);

    std::string m_dir;
    // LXVST_PATH: the folders of the plug-ins scanned, in order.
    std::string m_pluginPath;
    // The sessions PlayWithLane made, each named after its number.
    int m_lanes = 0;
};

} // namespace pf_test::ardour
