#pragma once
// Host-call trampolines: how generated code calls a C++ function.
//
// Generated code calls host code the 32-bit way: "mov eax,<address>;" then
// "call eax;", with `this` or another 32-bit value in ecx and possibly 32-bit
// arguments pushed before the call (the first argument pushed last). A
// trampoline is a small stub in low memory, one per (function, context),
// whose address goes into the code. The call lands on it, and it
//  - saves rbx, rcx, rdx, rsi, rdi, rbp, r8-r15, the whole x87/SSE state
//    (x87 registers and control word, xmm0-xmm15, MXCSR: fxsave), so that
//    everything except eax and the flags is as before the call;
//  - gives the host function an empty x87 stack at the host's precision
//    (fninit: control word 0x37F) and a clear direction flag;
//  - aligns the stack to 16 bytes and calls the function as
//        R fn(void* context, uint32_t ecx, uint32_t arg0, ..., uint32_t argN-1)
//    with N = 0..4 stack arguments read from the caller's pushes. In long
//    mode each push takes an 8-byte slot: arg0 is the low half of the slot
//    just above the return address ([rsp+8] at the call's target), arg1 the
//    next slot, and so on. The caller removes its pushes afterwards with pops
//    (a 32-bit "add esp" would cut rsp to 32 bits);
//  - returns to the generated code with the function's 32-bit result in eax
//    (undefined for a void function). A float result is not supported:
//    st(0) and xmm0 come back as they were before the call.
// The function must be noexcept: nothing may unwind through generated code.
//
// Freeing: compiled code embeds the address, so a trampoline is freed only
// through DeferLowFree, collected by the next compile of the engine that
// embeds it (the destructor does this).
#include <cstdint>
#include <type_traits>

namespace pf {

// Builds the stub: `fn` is called with `context`, ecx and `stackArgs` (0..4)
// stack arguments as above. nullptr, reported, when low memory is exhausted.
// Freed with DeferLowFree (or LowFree when no code embeds it). [gui]
void* MakeTrampolineStub(const void* fn, void* context, int stackArgs);

// A 32-bit integer type (what travels in one 32-bit register or stack cell).
template <class T, class = void>
struct IsWord32 : std::false_type {};
template <class T>
struct IsWord32<T, std::enable_if_t<std::is_integral<T>::value>> : std::bool_constant<sizeof(T) == 4> {};
template <class T>
constexpr bool kIsWord32 = IsWord32<T>::value;

class Trampoline {
public:
    Trampoline() = default;
    // `codeOwner` is the engine whose code will embed the address (see
    // DeferLowFree). The number of stack arguments follows from the
    // function's parameters after (context, ecx).
    template <class R, class Ecx, class... Args>
    Trampoline(R (*fn)(void*, Ecx, Args...) noexcept, void* context, const void* codeOwner = nullptr)
        : m_codeOwner(codeOwner)
    {
        static_assert(std::is_void<R>::value || kIsWord32<R>, "the result travels in eax");
        static_assert(kIsWord32<Ecx>, "ecx is a 32-bit value");
        static_assert(sizeof...(Args) <= 4, "at most four stack arguments");
        static_assert((kIsWord32<Args> && ...), "stack arguments are 32-bit values");
        m_stub = MakeTrampolineStub(reinterpret_cast<const void*>(fn), context, int(sizeof...(Args)));
    }
    ~Trampoline();
    Trampoline(Trampoline&& other) noexcept;
    Trampoline& operator=(Trampoline&& other) noexcept;
    Trampoline(const Trampoline&) = delete;
    Trampoline& operator=(const Trampoline&) = delete;

    // The stub, nullptr when it could not be made.
    void* Get() const { return m_stub; }
    // The number that "mov eax,%d" loads (0 when there is no stub).
    uint32_t Address() const;
    explicit operator bool() const { return m_stub != nullptr; }
    // Hands the stub to the deferred frees of its code owner.
    void Reset();

private:
    void* m_stub = nullptr;
    const void* m_codeOwner = nullptr;
};

} // namespace pf
