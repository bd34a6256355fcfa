// Counters, stamps and flag bytes of the graph that are read without the
// graph mutex (the [rt] accessors, callable from an audio callback) while a
// walk on another thread changes them. Every access is a relaxed atomic: a
// single thread sees exactly the values a plain field would hold, and two
// threads racing on the same counter cannot tear it or invoke undefined
// behaviour. Nothing here orders other memory; a relaxed value is only ever
// compared, counted or tested.
#pragma once

#include <atomic>

namespace pf {

// A value read and written like a plain field.
template <class T>
class Relaxed {
public:
    constexpr Relaxed(T value = T()) : m_value(value) {}
    Relaxed(const Relaxed&) = delete;
    Relaxed& operator=(const Relaxed&) = delete;

    operator T() const { return m_value.load(std::memory_order_relaxed); }
    Relaxed& operator=(T value)
    {
        m_value.store(value, std::memory_order_relaxed);
        return *this;
    }
    T Load() const { return m_value.load(std::memory_order_relaxed); }
    // Adds and gives the value it held before.
    T FetchAdd(T delta) { return m_value.fetch_add(delta, std::memory_order_relaxed); }

private:
    std::atomic<T> m_value;
};

// A byte of independent flag bits, each set and cleared on its own so that a
// thread setting one bit never loses another thread's change to another.
template <class T>
class RelaxedBits {
public:
    constexpr RelaxedBits(T value = T()) : m_value(value) {}
    RelaxedBits(const RelaxedBits&) = delete;
    RelaxedBits& operator=(const RelaxedBits&) = delete;

    T Load() const { return m_value.load(std::memory_order_relaxed); }
    bool Any(T bits) const { return (Load() & bits) != 0; }
    void Set(T bits) { m_value.fetch_or(bits, std::memory_order_relaxed); }
    // Sets the bits and gives the value before.
    T FetchSet(T bits) { return m_value.fetch_or(bits, std::memory_order_relaxed); }
    void Clear(T bits) { m_value.fetch_and(T(~bits), std::memory_order_relaxed); }

private:
    std::atomic<T> m_value;
};

} // namespace pf
