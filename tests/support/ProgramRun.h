#pragma once
// Runs a program of the build by posix_spawn (pf::ChildProcess) with the
// test's environment (no display, private settings), on a stack of a size
// the test chooses where it needs, and collects what it wrote to its
// standard output and error.
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/Shell.h"

namespace pf_test {

// The output without the complaints of libjack's metadata database. Every
// JACK client of a user shares the database in /dev/shm/jack_db-UID, and a
// JACK server that ends removes it: a program that starts its audio library
// just then (every run does) has the database print that a file of it is
// missing or not a database (libdb's own lines begin with a code such as
// "BDB0004 fop_read_meta: /dev/shm/jack_db-..."). Whether it does depends
// only on another server ending beside it.
inline std::string WithoutJackDatabaseLines(const std::string& output)
{
    std::istringstream lines(output);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.find("/dev/shm/jack_db-") == std::string::npos)
            kept += line + (lines.eof() ? "" : "\n");
    return kept;
}

// The output without the reports PortAudio prints itself when a call of its
// host fails ("Expression '...' failed in 'src/hostapi/..."), as its JACK
// host does when the server ends as the library initialises: Debian's
// PortAudio keeps the switch for that printing to itself.
inline std::string WithoutPortAudioReports(const std::string& output)
{
    std::istringstream lines(output);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Expression '", 0) != 0 || line.find("' failed in 'src/hostapi/") == std::string::npos)
            kept += line + (lines.eof() ? "" : "\n");
    return kept;
}

// The exit code of a program started with its output captured (128 +
// signal when killed) and the rest of that output, read to its end.
inline std::pair<int, std::string> FinishProgram(pf::ChildProcess& child)
{
    std::string output;
    char chunk[4096];
    for (long n; (n = child.ReadOutput(chunk, sizeof chunk)) > 0;)
        output.append(chunk, size_t(n));
    return {child.Wait(), WithoutJackDatabaseLines(output)};
}

// The exit code (128 + signal when killed, -1 when it did not start) and
// the output; run in `workingFolder` when one is named.
inline std::pair<int, std::string> RunProgram(const std::string& program,
                                              std::vector<std::string> arguments = {},
                                              const std::string& workingFolder = std::string())
{
    pf::ChildProcess child;
    pf::SpawnOptions options;
    options.captureOutput = true;
    options.workingFolder = workingFolder;
    arguments.insert(arguments.begin(), program);
    if (!child.Start(arguments, options))
        return {-1, std::string()};
    return FinishProgram(child);
}

// The same with the program's stack limited to `stackBytes`, its soft and
// hard limit alike, as `ulimit -s` leaves them: util-linux's prlimit sets
// both on itself and then runs the program in its own place, so the limits
// are in force from the program's first instruction on.
inline std::pair<int, std::string> RunProgramOnStack(size_t stackBytes, const std::string& program,
                                                     std::vector<std::string> arguments = {})
{
    const std::string bytes = std::to_string(stackBytes);
    arguments.insert(arguments.begin(), {"--stack=" + bytes + ":" + bytes, "--", program});
    return RunProgram("prlimit", std::move(arguments));
}

} // namespace pf_test
