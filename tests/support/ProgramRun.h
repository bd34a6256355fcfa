#pragma once
// Runs a program of the build by posix_spawn (pf::ChildProcess) with the
// test's environment (no display, private settings) and collects what it
// wrote to its standard output and error.
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/Shell.h"

namespace pf_test {

// The exit code (128 + signal when killed, -1 when it did not start) and
// the output.
inline std::pair<int, std::string> RunProgram(const std::string& program,
                                              std::vector<std::string> arguments = {})
{
    pf::ChildProcess child;
    pf::SpawnOptions options;
    options.captureOutput = true;
    arguments.insert(arguments.begin(), program);
    if (!child.Start(arguments, options))
        return {-1, std::string()};
    std::string output;
    char chunk[4096];
    for (long n; (n = child.ReadOutput(chunk, sizeof chunk)) > 0;)
        output.append(chunk, size_t(n));
    return {child.Wait(), output};
}

} // namespace pf_test
