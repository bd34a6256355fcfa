/*
 * Replaces the program's global operator new and delete with versions that bump per-thread totals
 * while a counter is alive on the calling thread, then forward to the next definition in the
 * dynamic linker's search order. A counter remembers the totals at its construction and reports
 * the difference, so the totals are never reset. The real-time check wraps a call in such a
 * counter, a lock guard and an audio-thread mark, then expects zeros from the first two.
 */
#include "support/RealTimeCheck.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "platform/win32/Locks.h"

namespace {

// A depth rather than a flag: when an inner counter ends, 2 drops to 1 and the outer one goes on
// counting. Constant initialisers let operator new read these variables at any time, even during
// static initialisation.
thread_local int t_counting = 0;
thread_local long t_allocations = 0;
thread_local long t_frees = 0;

// The definition this program replaces: the sanitizer runtime's, or the C++
// library's.
void* NextDefinition(const char* mangledName)
{
    // RTLD_NEXT skips this program's own definition, which a plain lookup could return, making
    // each operator call itself without end.
    void* next = dlsym(RTLD_NEXT, mangledName);
    if (!next)
        std::abort();
    return next;
}

} // namespace

namespace pf_test {

// With the total at 0, an outer counter that sees two allocations before an inner one starts, and
// one after, reads 3 while the inner reads 3 - 2 = 1.
AllocationCounter::AllocationCounter() : m_allocationsBefore(t_allocations), m_freesBefore(t_frees)
{
    ++t_counting;
}

AllocationCounter::~AllocationCounter()
{
    --t_counting;
}

// Read this on the thread that built the counter, because the total belongs to the calling thread
// and the saved start value does not.
long AllocationCounter::Allocations() const
{
    return t_allocations - m_allocationsBefore;
}

long AllocationCounter::Frees() const
{
    return t_frees - m_freesBefore;
}

void ExpectRealTime(const char* name, const std::function<void()>& call)
{
    AllocationCounter allocations;
    pf::NoLockScope noLock;
    {
        // The mark ends with this block, so the expectations below, which may allocate to build a
        // failure message, run as ordinary code.
        pf::AudioThreadScope audio;
        call();
    }
    EXPECT_EQ(allocations.Allocations(), 0) << name << " allocates";
    EXPECT_EQ(allocations.Frees(), 0) << name << " frees";
    EXPECT_EQ(noLock.LocksTaken(), 0) << name << " takes a lock";
}

} // namespace pf_test

// One replacement: counts the call while a counter lives on this thread, then
// makes it through the replaced definition.
#define PF_COUNTED(result, function, params, args, mangledName, counter, spec)                 \
    result function params spec                                                                \
    {                                                                                          \
        using Next = result(*) params;                                                         \
        static const Next next = reinterpret_cast<Next>(NextDefinition(mangledName));          \
        if (t_counting > 0)                                                                    \
            ++counter;                                                                         \
        return next args;                                                                      \
    }

using std::align_val_t;
using std::nothrow_t;
using std::size_t;

// Each mangled name must encode exactly the parameters beside it, since the looked-up address is
// cast to that signature unchecked; the m stands for a size_t that is unsigned long. The empty
// last argument leaves the throwing forms without noexcept, so bad_alloc can pass through.
PF_COUNTED(void*, operator new, (size_t n), (n), "_Znwm", t_allocations, )
PF_COUNTED(void*, operator new[], (size_t n), (n), "_Znam", t_allocations, )
PF_COUNTED(void*, operator new, (size_t n, const nothrow_t& t), (n, t), "_ZnwmRKSt9nothrow_t",
           t_allocations, noexcept)
PF_COUNTED(void*, operator new[], (size_t n, const nothrow_t& t), (n, t), "_ZnamRKSt9nothrow_t",
           t_allocations, noexcept)
PF_COUNTED(void*, operator new, (size_t n, align_val_t a), (n, a), "_ZnwmSt11align_val_t",
           t_allocations, )
PF_COUNTED(void*, operator new[], (size_t n, align_val_t a), (n, a), "_ZnamSt11align_val_t",
           t_allocations, )
PF_COUNTED(void*, operator new, (size_t n, align_val_t a, const nothrow_t& t), (n, a, t),
           "_ZnwmSt11align_val_tRKSt9nothrow_t", t_allocations, noexcept)
PF_COUNTED(void*, operator new[], (size_t n, align_val_t a, const nothrow_t& t), (n, a, t),
           "_ZnamSt11align_val_tRKSt9nothrow_t", t_allocations, noexcept)

PF_COUNTED(void, operator delete, (void* p), (p), "_ZdlPv", t_frees, noexcept)
PF_COUNTED(void, operator delete[], (void* p), (p), "_ZdaPv", t_frees, noexcept)
PF_COUNTED(void, operator delete, (void* p, size_t n), (p, n), "_ZdlPvm", t_frees, noexcept)
PF_COUNTED(void, operator delete[], (void* p, size_t n), (p, n), "_ZdaPvm", t_frees, noexcept)
PF_COUNTED(void, operator delete, (void* p, const nothrow_t& t), (p, t), "_ZdlPvRKSt9nothrow_t",
           t_frees, noexcept)
PF_COUNTED(void, operator delete[], (void* p, const nothrow_t& t), (p, t), "_ZdaPvRKSt9nothrow_t",
           t_frees, noexcept)
PF_COUNTED(void, operator delete, (void* p, align_val_t a), (p, a), "_ZdlPvSt11align_val_t",
           t_frees, noexcept)
PF_COUNTED(void, operator delete[], (void* p, align_val_t a), (p, a), "_ZdaPvSt11align_val_t",
           t_frees, noexcept)
PF_COUNTED(void, operator delete, (void* p, size_t n, align_val_t a), (p, n, a),
           "_ZdlPvmSt11align_val_t", t_frees, noexcept)
PF_COUNTED(void, operator delete[], (void* p, size_t n, align_val_t a), (p, n, a),
           "_ZdaPvmSt11align_val_t", t_frees, noexcept)
PF_COUNTED(void, operator delete, (void* p, align_val_t a, const nothrow_t& t), (p, a, t),
           "_ZdlPvSt11align_val_tRKSt9nothrow_t", t_frees, noexcept)
PF_COUNTED(void, operator delete[], (void* p, align_val_t a, const nothrow_t& t), (p, a, t),
           "_ZdaPvSt11align_val_tRKSt9nothrow_t", t_frees, noexcept)

#undef PF_COUNTED
