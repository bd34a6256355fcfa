// The command line of the `patchforge` program:
//
//   patchforge [--headless] [--render-to OUT.wav --seconds N [--rate HZ]]
//              [--screenshot OUT.png] [--trust] [FILE]
//   patchforge --edit [--headless] [--seconds N] [--screenshot OUT.png] [FILE]
//   patchforge --help | -h | --version | -V
//
// FILE is a schematic (an archive or a plain stream) that replaces the
// package at the end of the program file. --render-to renders N seconds
// through the "WAV File" driver (at 44,100 Hz, or at --rate) and implies
// --headless; --seconds alone ends a run after N seconds. An option's value
// follows it as the next argument or after "=" (--seconds=2); after "--"
// every argument is a FILE. --trust runs a FILE that reaches outside the
// program without asking (SchematicTrust.h). --edit opens FILE, or a new
// schematic, in the schematic editor instead of running its front panel;
// it renders nothing. A program that holds a package of its own (an exported
// application) is not the editor: it neither offers nor takes --edit.
#pragma once

#include <string>

namespace pf {

// The program's exit codes.
enum ExitCode : int {
    kExitDone = 0,
    kExitUsage = 2,         // bad command line
    kExitCannotOpen = 3,    // FILE cannot be opened
    kExitNotReadable = 4,   // FILE is not a schematic
    kExitRenderFailed = 5,  // the render (or screenshot) did not complete
    kExitNotTrusted = 6,    // FILE reaches outside the program and was not trusted
    kExitInterrupted = 7,   // the run's shut-down did not finish in time (RunEnd.h): no output
    kExitFileSizeLimit = 8, // a memory file the program needs is past the file-size limit: no output
};

// The longest run --seconds accepts (one day): a render longer than that
// is far more likely a typing error than a wish for a file of gigabytes.
inline constexpr double kMaxRunSeconds = 86400.0;
// The rates a render takes (those of the "WAV File" driver).
inline constexpr int kMinRenderRate = 8000;
inline constexpr int kMaxRenderRate = 192000;
inline constexpr int kDefaultRenderRate = 44100;

struct CommandLine {
    enum class Action { kRun, kHelp, kVersion };
    Action action = Action::kRun;
    bool headless = false;
    bool trust = false;     // FILE runs without being asked about
    bool edit = false;      // the schematic editor
    std::string renderTo;   // empty: no render
    double seconds = 0.0;   // 0: until a signal ends the run
    int renderRate = kDefaultRenderRate;
    std::string screenshot; // empty: none
    std::string file;       // empty: the package, else the start picture
};

// Reads the arguments after the program name, left to right; --help and
// --version end the reading. False, with a one-line reason in `error`, for
// an unknown option, an option without its value (or with one it does not
// take), a second FILE, --seconds that is not a number or not above 0 and
// at most kMaxRunSeconds, --rate that is not a whole number of hertz from
// kMinRenderRate to kMaxRenderRate or comes without --render-to,
// --render-to without --seconds, or --render-to with --edit. Without the
// editor --edit is an unknown option. [any]
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& error,
                      bool editorOffered = true);

// The usage text of the program invoked by that name, one option per line,
// ending in a line break; --edit only where the editor is offered. [any]
std::string UsageText(const std::string& programName = "patchforge", bool editorOffered = true);

// Whether a file can be created at the path (its folder exists and may be
// written), or the stream it names (a FIFO, a character device) written
// into; else the reason, as the system words it (kNotAFileOrStreamReason
// for a block device or a socket). Checked before a run, so that a run that
// cannot write what it was asked for writes nothing. [any]
bool CanCreateFile(const std::string& path, std::string& reason);

} // namespace pf
