/*
 * Turns the program's arguments into a CommandLine, writes the help text and tests whether an
 * output file could be created. ParseCommandLine looks each option up in kOptions, collects its
 * value, lets Apply store it and finally has CheckTogether judge the combination, which cannot be
 * done earlier because options may come in any order. Failures come back as false with a text for
 * the user; nothing is printed here. The arguments must start after the program's name, since
 * parsing begins at index 0.
 */
#include "shell/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/audio/WavFileAsioDriver.h"
#include "platform/mfc/WholeFile.h"

namespace pf {

namespace {

enum class Option { kHelp, kVersion, kHeadless, kRenderTo, kSeconds, kRate, kScreenshot, kTrust, kEdit };

struct OptionRow {
    const char* name;  // the long form
    const char* brief; // the short form, or null
    Option option;
    // Decides whether the parser takes the following argument as this option's value or refuses
    // one given with "=".
    bool takesValue;
};

// A new option needs a row here, a case in Apply and a line in UsageText, which is written
// separately from this table.
constexpr OptionRow kOptions[] = {
    {"--help", "-h", Option::kHelp, false},
    {"--version", "-V", Option::kVersion, false},
    {"--headless", nullptr, Option::kHeadless, false},
    {"--render-to", nullptr, Option::kRenderTo, true},
    {"--seconds", nullptr, Option::kSeconds, true},
    {"--rate", nullptr, Option::kRate, true},
    {"--screenshot", nullptr, Option::kScreenshot, true},
    {"--trust", nullptr, Option::kTrust, false},
    {"--edit", nullptr, Option::kEdit, false},
};

// Names must match in full: abbreviations such as "--head" and joined short options such as "-hV"
// are not found.
const OptionRow* FindOption(const std::string& name)
{
    for (const OptionRow& row : kOptions)
        if (name == row.name || (row.brief && name == row.brief))
            return &row;
    return nullptr;
}

// "-" alone is a FILE (a file of that name), as is anything not starting
// with "-".
bool LooksLikeOption(const char* arg)
{
    return arg[0] == '-' && arg[1] != '\0';
}

// The output is written only on success. Text left over after the number is an error, so "10s" is
// refused.
bool ReadSeconds(const std::string& text, double& seconds, std::string& error)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || std::isnan(value)) {
        error = "--seconds: '" + text + "' is not a number of seconds";
        return false;
    }
    // Infinity parses as a number and is turned away here, as are zero and negative values; the
    // upper limit itself is allowed.
    if (!(value > 0.0 && value <= kMaxRunSeconds)) {
        error = "--seconds must be above 0 and at most " + std::to_string(int(kMaxRunSeconds));
        return false;
    }
    seconds = value;
    return true;
}

bool ReadRate(const std::string& text, int& rate, std::string& error)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good rate.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Parsing stops at the first character that is not a digit, so "44100.0" fails here although
    // its value is whole.
    if (end == text.c_str() || *end != '\0') {
        error = "--rate: '" + text + "' is not a whole number of hertz";
        return false;
    }
    if (errno == ERANGE || value < kMinRenderRate || value > kMaxRenderRate) {
        error = "--rate must be from " + std::to_string(kMinRenderRate) + " to " + std::to_string(kMaxRenderRate);
        return false;
    }
    rate = int(value);
    return true;
}

// What the options seen so far asked for beside the line itself.
struct Given {
    // The value stored in the line does not show whether the option was given, so CheckTogether
    // relies on these marks.
    bool seconds = false;
    bool rate = false;
};

// Applies one option with its value; false with the reason.
bool Apply(Option option, const std::string& value, CommandLine& line, Given& given, std::string& error)
{
    switch (option) {
    case Option::kHelp:
        line.action = CommandLine::Action::kHelp;
        return true;
    case Option::kVersion:
        line.action = CommandLine::Action::kVersion;
        return true;
    case Option::kHeadless:
        line.headless = true;
        return true;
    case Option::kRenderTo:
        line.renderTo = value;
        return true;
    case Option::kScreenshot:
        line.screenshot = value;
        return true;
    case Option::kTrust:
        line.trust = true;
        return true;
    case Option::kEdit:
        line.edit = true;
        return true;
    case Option::kSeconds:
        given.seconds = true;
        return ReadSeconds(value, line.seconds, error);
    case Option::kRate:
        given.rate = true;
        return ReadRate(value, line.renderRate, error);
    }
    return true;
}

// The options that need others.
bool CheckTogether(CommandLine& line, const Given& given, std::string& error)
{
    // This test comes before the early return below, which would let a rate without a render pass
    // unnoticed.
    if (given.rate && line.renderTo.empty()) {
        error = "--rate needs --render-to";
        return false;
    }
    if (line.renderTo.empty())
        return true;
    if (line.edit) {
        error = "--edit and --render-to cannot go together";
        return false;
    }
    if (!given.seconds) {
        error = "--render-to needs --seconds";
        return false;
    }
    // A render implies headless, whether or not that option was given.
    line.headless = true;
    return true;
}

// The lines under --seconds on how long a render can be: the one wave file
// it is stops at 4 GiB, sooner at a higher rate.
std::string RenderLengthText()
{
    // A 16-bit stereo frame takes 4 bytes, so 4 GiB holds about 2^30 frames: roughly 24,300
    // seconds at 44100 Hz, well below the 86400 that --seconds accepts. The divisions below round
    // down, so the printed seconds fit in the file.
    const int64_t frames = MaxWaveFileFrames(WavSampleFormat::Int16);
    const std::string most = std::to_string(frames);
    return "                     (a render, one 16-bit stereo wave file of at most 4 GiB,\n"
           "                     holds "
        + most + " frames: N at most " + most + " / HZ,\n                     "
        + std::to_string(frames / kDefaultRenderRate) + " at " + std::to_string(kDefaultRenderRate) + " Hz, "
        + std::to_string(frames / kMaxRenderRate) + " at " + std::to_string(kMaxRenderRate) + " Hz)\n";
}

} // namespace

std::string UsageText(const std::string& programName, bool editorOffered)
{
    // The 7 is the width of "usage: " and the 1 the space after the name. For a name of 10
    // characters the second line starts at column 18, right under the first option.
    const std::string indent(7 + programName.size() + 1, ' ');
    std::string text = "usage: " + programName +
                       " [--headless] [--render-to OUT.wav --seconds N [--rate HZ]]\n" + indent +
                       "[--screenshot OUT.png] [--trust] [FILE]\n";
    if (editorOffered)
        text += "       " + programName +
                " --edit [--headless] [--seconds N] [--screenshot OUT.png] [FILE]\n";
    text += "       " + programName + " -h | --help | -V | --version\n"
            "  FILE               a schematic to run instead of the program's package\n"
            "  --headless         no windows on the display; message boxes go to stderr\n"
            "  --render-to OUT    render to a wave file through the \"WAV File\" driver\n"
            "  --seconds N        run (or render) for N seconds, above 0 and at most 86400\n"
            + RenderLengthText() +
            "  --rate HZ          the render's sample rate, 8000 to 192000 (44100)\n"
            "  --screenshot OUT   save the main window's picture as PNG at the end\n"
            "  --trust            run FILE even though it can start programs, write files\n"
            "                     or run its own machine code, without asking\n";
    if (editorOffered)
        text += "  --edit             open FILE (else a new schematic) in the schematic editor\n";
    return text + "  -h, --help         print this text and exit\n"
                  "  -V, --version      print the version and exit\n"
                  "  An option's value may also follow an \"=\": --seconds=2.\n";
}

// Fills the line argument by argument and stops at the first error. After a failure the line can
// hold the options read so far, so the caller should use it only when the result is true.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& error,
                      bool editorOffered)
{
    // Starting from a fresh object keeps values of an earlier parse out of the result.
    line = CommandLine{};
    Given given;
    bool filesOnly = false;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        // Only the first "--" is a marker. After it everything is a FILE, so "-- -x" names a file
        // "-x" and a second "--" would be a file name too.
        if (!filesOnly && std::strcmp(arg, "--") == 0) {
            filesOnly = true;
            continue;
        }
        if (filesOnly || !LooksLikeOption(arg)) {
            if (!line.file.empty()) {
                error = "more than one FILE";
                return false;
            }
            line.file = arg;
            continue;
        }
        const std::string text(arg);
        // An "=" splits long options only: "--seconds=2" has it at index 9, giving the name
        // "--seconds" and the value "2", while "-h=1" is looked up whole and is unknown. Without
        // an "=", the npos makes substr keep the full text.
        const size_t equals = text.rfind("--", 0) == 0 ? text.find('=') : std::string::npos;
        const std::string name = text.substr(0, equals);
        const OptionRow* row = FindOption(name);
        // Where the editor is not offered, --edit is reported like a misspelled option, in line
        // with the help text that leaves it out.
        if (!row || (row->option == Option::kEdit && !editorOffered)) {
            error = "unknown option " + name;
            return false;
        }
        std::string value;
        if (equals != std::string::npos) {
            if (!row->takesValue) {
                error = "option " + name + " takes no value";
                return false;
            }
            // The split is at the first "=", so later ones stay in the value:
            // "--render-to=a=b.wav" writes to "a=b.wav".
            value = text.substr(equals + 1);
        } else if (row->takesValue && i + 1 < argc) {
            // The next argument is taken even if it starts with "-", so "--seconds -1" gets the
            // range message and not one about an unknown option. The increment keeps the loop from
            // reading it again.
            value = argv[++i];
        }
        // This catches both "--rate=" and "--rate" as the last argument.
        if (row->takesValue && value.empty()) {
            error = "option " + name + " needs a value";
            return false;
        }
        if (!Apply(row->option, value, line, given, error))
            return false;
        // Help and version end the parse at once: later arguments are not looked at, and the
        // combination rules do not apply. An error in an earlier argument still wins.
        if (line.action != CommandLine::Action::kRun)
            return true;
    }
    return CheckTogether(line, given, error);
}

// Answers by looking at the file system without creating or opening anything, so the answer holds
// for the moment of the call and a later open can still fail.
bool CanCreateFile(const std::string& path, std::string& reason)
{
    if (path.empty()) {
        reason = std::strerror(ENOENT);
        return false;
    }
    // What exists and is not a regular file is written into when it is a
    // stream, and never replaced.
    struct stat existing { };
    // Folders are let through to the checks below, which report them as EISDIR. A path that does
    // not exist yet fails the stat and goes on as well.
    if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
        // Pipes and character devices count as streams: /dev/null passes if it is writable, while
        // a socket or a block device is refused with the fixed reason.
        const bool stream = S_ISFIFO(existing.st_mode) || S_ISCHR(existing.st_mode);
        if (stream && ::access(path.c_str(), W_OK) == 0)
            return true;
        // For a stream, errno still holds the failure of the access call just above.
        reason = stream ? std::strerror(errno) : kNotAFileOrStreamReason;
        return false;
    }
    const size_t slash = path.find_last_of('/');
    // "out.wav" gives ".", "/out.wav" gives "/" and "a/out.wav" gives "a"; without the middle case
    // a file in the root would yield an empty folder name.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat info {};
    int error = 0;
    // The first check that fails supplies the reason. Making an entry in a folder takes both write
    // and search permission on it, hence the two access bits. The permissions of an existing
    // regular file are not consulted, just those of its folder.
    if (::stat(folder.c_str(), &info) != 0)
        error = errno;
    else if (!S_ISDIR(info.st_mode))
        error = ENOTDIR;
    else if (::access(folder.c_str(), W_OK | X_OK) != 0)
        error = errno;
    else if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        error = EISDIR;
    if (error != 0)
        reason = std::strerror(error);
    return error == 0;
}

} // namespace pf
