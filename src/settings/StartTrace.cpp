/*
 * Measures start-up moments against one start time and prints them to stderr. ArmStartTrace has to
 * run first; until then the other functions do nothing beyond a few checks. The audio thread
 * leaves its time in an atomic, and ReportStartTrace prints it later from another thread, which
 * keeps output out of the audio path. The flags for lines already printed are plain variables, so
 * the two functions that use them belong on one thread.
 */
#include "settings/StartTrace.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace pf {

namespace {

std::atomic<bool> g_armed{false};
std::atomic<int64_t> g_firstBlock{0}; // ns since the epoch, 0 before the first
int64_t g_start = 0;                  // ns since the epoch
int64_t g_armedAt = 0;               // ns since the epoch
bool g_reported = false;
bool g_mainReported = false;
bool g_painted = false;

int64_t NowNanoseconds()
{
    // The wall clock is used, not a monotonic one, because the start time handed in counts from
    // the epoch as well.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The variable's time in ns, or 0 when it holds none.
int64_t StartFromText(const char* text)
{
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    // The whole text must be a number, and the negated comparison refuses NaN along with zero and
    // negative values. For example, "1700000000.5" gives 1700000000500000000 ns.
    if (end == text || *end != '\0' || !(seconds > 0.0))
        return 0;
    return int64_t(seconds * 1e9);
}

// The line of main's entry goes out with the first event reported.
void ReportMainEntered()
{
    if (g_mainReported)
        return;
    std::fprintf(stderr, "patchforge: main entered %.1f ms after start\n", double(g_armedAt - g_start) / 1e6);
    g_mainReported = true;
}

} // namespace

void ArmStartTrace()
{
    const char* text = std::getenv("PF_TRACE_START");
    if (!text)
        return;
    g_armedAt = NowNanoseconds();
    g_start = StartFromText(text);
    if (g_start == 0)
        g_start = g_armedAt;
    // The release store comes last, so a thread that sees the trace armed through
    // IsStartTraceArmed also sees both times written above.
    g_armed.store(true, std::memory_order_release);
}

bool IsStartTraceArmed()
{
    return g_armed.load(std::memory_order_acquire);
}

void NoteAudioBlock()
{
    // Relaxed loads are enough here, as no plain variable is read afterwards; after the first
    // block a call costs two loads.
    if (!g_armed.load(std::memory_order_relaxed) || g_firstBlock.load(std::memory_order_relaxed) != 0)
        return;
    int64_t expected = 0;
    // The exchange succeeds only while the value is still 0, so if two threads get this far, one
    // time is kept.
    g_firstBlock.compare_exchange_strong(expected, NowNanoseconds(), std::memory_order_release);
}

bool ReportStartTrace(const std::string& device)
{
    if (g_reported)
        return true;
    const int64_t block = g_firstBlock.load(std::memory_order_acquire);
    if (!IsStartTraceArmed() || block == 0)
        return false;
    ReportMainEntered();
    const std::string through = device.empty() ? std::string() : ", through \"" + device + "\"";
    std::fprintf(stderr, "patchforge: first audio block %.1f ms after start%s\n", double(block - g_start) / 1e6,
                 through.c_str());
    std::fflush(stderr);
    g_reported = true;
    return true;
}

void NoteFirstPaint()
{
    if (!IsStartTraceArmed() || g_painted)
        return;
    g_painted = true;
    // The time is taken before any printing, so the cost of the output does not count towards the
    // paint.
    const int64_t painted = NowNanoseconds();
    ReportMainEntered();
    std::fprintf(stderr, "patchforge: first paint %.1f ms after start\n", double(painted - g_start) / 1e6);
    std::fflush(stderr);
}

// This leaves the plain report flags alone, which lets it run on any thread; it also does not
// bring out the line of main's entry.
void NoteStartStep(const char* step)
{
    if (!IsStartTraceArmed())
        return;
    const int64_t now = NowNanoseconds();
    std::fprintf(stderr, "patchforge: %s %.1f ms after start\n", step, double(now - g_start) / 1e6);
    std::fflush(stderr);
}

} // namespace pf
