/*
 * Turns the program's arguments into a CommandLine, or into an error text for the user.
 * ParseCommandLine goes through the arguments once from left to right, using kValueOptions for
 * options that store a string and ParseSeconds for the one that stores a number. Rules that
 * involve two options are checked after the loop, so the order of the options does not matter to
 * them.
 */
#include "exe/CommandLine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pf {

namespace {

// Options that take a value, and where the value goes.
struct ValueOption {
    const char* name;
    std::string CommandLine::*target;
};

constexpr ValueOption kValueOptions[] = {
    {"--render-to", &CommandLine::renderTo},
    {"--screenshot", &CommandLine::screenshot},
};

// The whole text must be a number: "1e1" gives 10, while "10s" fails because parsing stops at the
// "s". The output is written only on success.
bool ParseSeconds(const char* text, double& seconds)
{
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // Infinity and NaN are texts strtod accepts, and "1e999" overflows to infinity; isfinite turns
    // them all away.
    if (end == text || *end != '\0' || !std::isfinite(value))
        return false;
    if (value <= 0.0 || value > kMaxRunSeconds)
        return false;
    seconds = value;
    return true;
}

} // namespace

std::string UsageText()
{
    return "usage: patchforge [--headless] [--render-to OUT.wav --seconds N]\n"
           "                  [--screenshot OUT.png] [--trust] [FILE]\n"
           "       patchforge --help | --version\n"
           "  FILE               a schematic to run instead of the program's package\n"
           "  --headless         no windows on the display; message boxes go to stderr\n"
           "  --render-to OUT    render to a wave file through the \"WAV File\" driver\n"
           "  --seconds N        run (or render) for N seconds\n"
           "  --screenshot OUT   save the main window's picture as PNG at the end\n"
           "  --trust            run FILE even though it can start programs, write files\n"
           "                     or run its own machine code, without asking\n"
           "  --help, --version  print this text or the version and exit\n";
}

// Counts from argv[0], so the caller passes the arguments without the program's name, which would
// otherwise be taken as FILE. On false, the line may hold the options read so far.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& error)
{
    line = CommandLine{};
    bool secondsGiven = false;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0) {
            // Ends the parse at once: arguments after it are not checked, but a bad one before it
            // has already failed.
            line.action = CommandLine::Action::kHelp;
            return true;
        }
        if (std::strcmp(arg, "--version") == 0) {
            line.action = CommandLine::Action::kVersion;
            return true;
        }
        if (std::strcmp(arg, "--headless") == 0) {
            line.headless = true;
            continue;
        }
        if (std::strcmp(arg, "--trust") == 0) {
            line.trust = true;
            continue;
        }
        const bool isSeconds = std::strcmp(arg, "--seconds") == 0;
        const ValueOption* option = nullptr;
        for (const ValueOption& candidate : kValueOptions)
            if (std::strcmp(arg, candidate.name) == 0)
                option = &candidate;
        if (isSeconds || option) {
            // An empty value is refused too, since an empty renderTo means below that the option
            // was not given.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                error = std::string("option ") + arg + " needs a value";
                return false;
            }
            // The value is taken whatever it begins with, so "--seconds -5" is reported as a bad
            // number and not as an unknown option.
            const char* value = argv[++i];
            if (option) {
                line.*(option->target) = value;
            } else if (!ParseSeconds(value, line.seconds)) {
                error = std::string("--seconds: '") + value + "' is not a number of seconds";
                return false;
            } else {
                secondsGiven = true;
            }
            continue;
        }
        // A lone "-" is not an option and goes on to be taken as FILE.
        if (arg[0] == '-' && arg[1] != '\0') {
            error = std::string("unknown option ") + arg;
            return false;
        }
        if (!line.file.empty()) {
            error = "more than one FILE";
            return false;
        }
        line.file = arg;
    }
    if (!line.renderTo.empty()) {
        if (!secondsGiven) {
            error = "--render-to needs --seconds";
            return false;
        }
        line.headless = true;
    }
    return true;
}

} // namespace pf
