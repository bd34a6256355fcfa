#pragma once
// The checks of the thread contract: which thread may call what, and which
// lock it must or must not hold (Locks.h). They are on in debug builds and
// in builds configured with PF_THREAD_CHECKS (the build scripts' builds, and
// so CI's), compiled away otherwise; they cost a thread-local read each. A
// failed check prints its condition and where it failed, then aborts, as a
// failed assert does.

#if defined(PF_THREAD_CHECKS) || !defined(NDEBUG)
#define PF_THREAD_CHECKS_ON 1
#else
#define PF_THREAD_CHECKS_ON 0
#endif

namespace pf {

namespace detail {
[[noreturn]] void ThreadCheckFailed(const char* condition, const char* file, int line, const char* function);
} // namespace detail

} // namespace pf

#if PF_THREAD_CHECKS_ON
#define PF_THREAD_CHECK(condition)                                                                           \
    ((condition) ? void(0) : ::pf::detail::ThreadCheckFailed(#condition, __FILE__, __LINE__, __func__))
#else
#define PF_THREAD_CHECK(condition) void(0)
#endif
