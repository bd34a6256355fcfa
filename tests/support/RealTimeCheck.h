#pragma once
// For the tests of paths tagged [rt] (callable from an audio callback: no
// lock, no allocation): an allocation counter and a check that runs a call
// as an audio callback would.
#include <functional>

namespace pf_test {

// Counts what the calling thread allocates and frees through the global
// operator new and delete (every form) from its construction on; counters
// nest. The test programs' operator new and delete count and pass each call
// on to the definitions they replace, so the sanitizers still see every
// allocation as it was made. The numbers are for comparing with zero: a form
// that the C++ library builds on another may count twice.
class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    long Allocations() const;
    long Frees() const;

private:
    long m_allocationsBefore;
    long m_freesBefore;
};

// Runs the call with the thread marked audio, under an allocation counter
// and a no-lock guard, and expects that it allocated, freed and locked
// nothing; `name` names the call in a failure.
void ExpectRealTime(const char* name, const std::function<void()>& call);

} // namespace pf_test
