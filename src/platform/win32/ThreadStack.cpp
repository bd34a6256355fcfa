#include "platform/win32/ThreadStack.h"

#include <pthread.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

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
// map at `maps` lists them in ascending order.
bool ReadStackMapping(const char* maps, uintptr_t here, uintptr_t& top, uintptr_t& belowEnd)
{
    FILE* file = std::fopen(maps, "re");
    if (!file)
        return false;
    bool found = false;
    uintptr_t previousEnd = 0;
    char line[512];
    while (!found && std::fgets(line, sizeof line, file)) {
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
    std::fclose(file);
    return found;
}

// The top of the main thread's stack without its map: the kernel copies
// the program's file name first to a new program's stack, ending a pointer
// below the stack's top, which ends a page. The caller's frame where the
// name is not told or lies elsewhere.
uintptr_t MainStackTopByFileName(uintptr_t here)
{
    const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (!name || reinterpret_cast<uintptr_t>(name) < here)
        return here;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t end = reinterpret_cast<uintptr_t>(name) + std::strlen(name) + 1;
    return (end + page - 1) & ~(page - 1);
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
    const uint64_t room = limit > 0 && limit < kMainWalkStackBytes ? limit : kMainWalkStackBytes;
    uintptr_t low = room < top ? top - uintptr_t(room) : 0;
    if (belowEnd > 0)
        low = std::max(low, belowEnd + kStackGuardGapBytes);
    return std::min(low, top);
}

// The main thread's stack grows on demand: what bounds it is the stack
// limit and the mapping beneath, not the extent it has reached so far.
void LearnMainStack(const char* maps, uintptr_t& low, uintptr_t& size)
{
    const uintptr_t here = FrameAddress();
    uintptr_t top = 0, belowEnd = 0;
    if (!ReadStackMapping(maps, here, top, belowEnd)) {
        top = MainStackTopByFileName(here);
        belowEnd = 0;
    }
    rlimit limit{};
    const uint64_t bytes
        = getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 0;
    low = LowestMainStackAddress(top, belowEnd, bytes);
    size = top - low;
}

bool LearnThreadStack(uintptr_t& low, uintptr_t& size)
{
    if (!IsMainThread())
        return LearnMappedStack(low, size);
    LearnMainStack("/proc/self/maps", low, size);
    return true;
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
    if (pthread_attr_getstacksize(&attr, &size) == 0 && size != kThreadWalkStackBytes
        && pthread_attr_setstacksize(&attr, kThreadWalkStackBytes) == 0)
        pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
}

} // namespace pf
