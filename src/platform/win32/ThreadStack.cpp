#include "platform/win32/ThreadStack.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace pf {
namespace {

// What a component may need beneath the last crossing it was reached by:
// font shaping, image codecs and the file dialogs' libraries take a few
// hundred kilobytes at most. A small stack (a plug-in host's thread, a
// program started under a small stack limit) keeps a quarter of itself.
constexpr uintptr_t kReserveBytes = uintptr_t(1) << 20;
// A thread whose stack cannot be learned walks as the stack of a thread
// started without an attribute allows.
constexpr uintptr_t kUnknownStackBytes = uintptr_t(8) << 20;

uintptr_t FrameAddress()
{
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

uintptr_t Reserve(uintptr_t stackBytes)
{
    return std::min(kReserveBytes, stackBytes / 4);
}

bool IsMainThread()
{
    return ::getpid() == pid_t(::syscall(SYS_gettid));
}

// The end of the main thread's stack mapping, which holds `here`, and the
// end of the mapping beneath it (0 when there is none), as the process's
// map lists them in ascending order.
bool ReadStackMapping(uintptr_t here, uintptr_t& top, uintptr_t& belowEnd)
{
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return false;
    bool found = false;
    uintptr_t previousEnd = 0;
    char line[512];
    while (!found && std::fgets(line, sizeof line, maps)) {
        uintptr_t from = 0, to = 0;
        if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR, &from, &to) != 2)
            continue;
        if (from <= here && here < to) {
            top = to;
            belowEnd = previousEnd;
            found = true;
        }
        previousEnd = to;
    }
    std::fclose(maps);
    return found;
}

// The main thread's stack grows on demand: what bounds it is the stack
// limit and the mapping beneath, not the extent it has reached so far.
bool LearnMainStack(uintptr_t here, uintptr_t& low, uintptr_t& size)
{
    uintptr_t top = 0, belowEnd = 0;
    if (!ReadStackMapping(here, top, belowEnd))
        return false;
    rlimit limit{};
    const uint64_t bytes = getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 0;
    low = LowestMainStackAddress(top, belowEnd, bytes);
    size = top - low;
    return low < here;
}

// Another thread's stack is mapped whole; its guard page lies outside what
// is told.
bool LearnMappedStack(uintptr_t& low, uintptr_t& size)
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return false;
    void* base = nullptr;
    size_t bytes = 0;
    const bool known = pthread_attr_getstack(&attr, &base, &bytes) == 0 && base && bytes > 0;
    pthread_attr_destroy(&attr);
    low = reinterpret_cast<uintptr_t>(base);
    size = bytes;
    return known;
}

} // namespace

uintptr_t LowestMainStackAddress(uintptr_t top, uintptr_t belowEnd, uint64_t limit)
{
    uintptr_t low = limit > 0 && limit < top ? top - uintptr_t(limit) : 0;
    if (belowEnd > 0)
        low = std::max(low, belowEnd + kStackGuardGapBytes);
    return std::min(low, top);
}

bool LearnThreadStack(uintptr_t& low, uintptr_t& size)
{
    return IsMainThread() ? LearnMainStack(FrameAddress(), low, size) : LearnMappedStack(low, size);
}

uintptr_t LearnWalkStackFloor()
{
    const uintptr_t here = FrameAddress();
    uintptr_t low = 0, size = 0;
    if (!LearnThreadStack(low, size))
        return here - kUnknownStackBytes + Reserve(kUnknownStackBytes);
    // Never 0, which stands for a floor not yet learned.
    return std::max<uintptr_t>(low + Reserve(size), 1);
}

void GiveThreadsWalkStacks()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < kMainWalkStackBytes) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kMainWalkStackBytes
                                                          : std::min<rlim_t>(kMainWalkStackBytes, limit.rlim_max);
        setrlimit(RLIMIT_STACK, &limit);
    }
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) != 0)
        return;
    size_t size = 0;
    if (pthread_attr_getstacksize(&attr, &size) == 0 && size < kThreadWalkStackBytes &&
        pthread_attr_setstacksize(&attr, kThreadWalkStackBytes) == 0)
        pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
}

} // namespace pf
