#include "platform/win32/ThreadStack.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace pf {
namespace {

// What a component may need beneath the last crossing it was reached by:
// font shaping, image codecs and the file dialogs' libraries take a few
// hundred kilobytes at most. A small stack (a plug-in host's thread) keeps
// a quarter of itself.
constexpr uintptr_t kReserveBytes = uintptr_t(1) << 20;
// The kernel keeps a gap below the main thread's stack, which grows on
// demand, from the mapping beneath it (256 pages by default); other
// threads' stacks are mapped whole, their guard page outside what is told.
constexpr uintptr_t kGuardGapBytes = uintptr_t(1) << 20;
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

// The lowest address the calling thread's walks may reach.
uintptr_t LearnStackFloor()
{
    const uintptr_t here = FrameAddress();
    pthread_attr_t attr;
    void* low = nullptr;
    size_t size = 0;
    bool known = pthread_getattr_np(pthread_self(), &attr) == 0;
    if (known) {
        known = pthread_attr_getstack(&attr, &low, &size) == 0 && low && size > 0;
        pthread_attr_destroy(&attr);
    }
    if (!known)
        return here - kUnknownStackBytes + Reserve(kUnknownStackBytes);
    const bool mainThread = ::getpid() == pid_t(::syscall(SYS_gettid));
    return reinterpret_cast<uintptr_t>(low) + Reserve(size) + (mainThread ? kGuardGapBytes : 0);
}

} // namespace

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

size_t StackRoomLeft()
{
    thread_local const uintptr_t floor = LearnStackFloor();
    const uintptr_t here = FrameAddress();
    return here > floor ? size_t(here - floor) : 0;
}

} // namespace pf
