#pragma once
// Low memory for generated code: allocation from the program-wide arena
// (LowArena.h) and the address rules shared by host and generated code.
//
// Address rules:
//  - An address goes into code or into a 32-bit cell through Low32, which
//    stops the program on a pointer at or above 4 GiB instead of truncating it.
//  - Assembler texts write an address as its "%d" value (LowAddressText); below
//    2 GiB that is the plain positive number.
//  - Host code reads an address that generated code wrote (a 32-bit cell) as
//    uint32_t and turns it into a pointer with FromLow32; never through a
//    signed int, which would sign-extend an address above 2 GiB.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

namespace pf {

// A zero-filled, 16-byte aligned block below 2 GiB (executable blocks may lie
// below 4 GiB, see LowArena.h); nullptr, reported through the message service,
// when low memory is exhausted. An executable block is read-execute: its
// bytes are written through LowWritable. [any]
void* LowAlloc(size_t size, bool exec = false);

// Where the bytes of low memory at `p` are written: for an executable block,
// the same bytes in their read-write view, at another address that no code
// and no address in code ever uses; for anything else `p` itself. Code runs
// at, and every address written into code names, the executable address.
// Lock-free. [any]
void* LowWritable(const void* p);
template <class T>
T* LowWritable(T* p)
{
    return static_cast<T*>(LowWritable(static_cast<const void*>(p)));
}
// Frees a block of LowAlloc at once; nullptr is ignored. [any]
void LowFree(void* p);
// Makes and frees the smallest memory file of code pages (LowArena's
// TryCodeRegion): a limit that keeps code from being made at all is met
// when the caller chooses. [any]
void TryCodePages();

// Frees `p` at the next CollectDeferredLowFrees with the same `codeOwner` (the
// engine whose compiled code may still embed the address). [any]
void DeferLowFree(void* p, const void* codeOwner = nullptr);
// Frees what was deferred for `codeOwner`; called by that owner's compile,
// when no code compiled earlier can run again. [gui]
void CollectDeferredLowFrees(const void* codeOwner = nullptr);

[[noreturn]] void LowAddressFault(const void* p);

// The address as the 32-bit number written into code and cells.
inline uint32_t Low32(const void* p)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    if (address >> 32)
        LowAddressFault(p);
    return uint32_t(address);
}

// The address as the signed 32-bit value that "%d" writes.
inline int32_t LowAddressInt(const void* p)
{
    return static_cast<int32_t>(Low32(p));
}

// The address in the decimal form of generated assembler text ("%d").
std::string LowAddressText(const void* p);

inline void* FromLow32(uint32_t address)
{
    return reinterpret_cast<void*>(uintptr_t(address));
}

// Constructs a T in low memory; nullptr when low memory is exhausted.
template <class T, class... Args>
T* LowNew(Args&&... args)
{
    static_assert(alignof(T) <= 16, "low blocks are 16-byte aligned");
    void* p = LowAlloc(sizeof(T));
    if (!p)
        return nullptr;
    try {
        return new (p) T(std::forward<Args>(args)...);
    } catch (...) {
        LowFree(p);
        throw;
    }
}

template <class T>
void LowDelete(T* p)
{
    if (!p)
        return;
    p->~T();
    LowFree(p);
}

// Owns one low block and frees it at once when destroyed or reset. A block
// that compiled code may still address is handed over with
// DeferLowFree(buffer.Release()) instead.
class LowBuffer {
public:
    LowBuffer() = default;
    // Get() is nullptr afterwards when low memory is exhausted (reported).
    explicit LowBuffer(size_t size, bool exec = false);
    ~LowBuffer();
    LowBuffer(LowBuffer&& other) noexcept;
    LowBuffer& operator=(LowBuffer&& other) noexcept;
    LowBuffer(const LowBuffer&) = delete;
    LowBuffer& operator=(const LowBuffer&) = delete;

    // The block's address: where code runs and what code holds.
    void* Get() const { return m_block; }
    template <class T>
    T* As() const
    {
        return static_cast<T*>(m_block);
    }
    // Where its bytes are written (LowWritable).
    template <class T>
    T* Writable() const
    {
        return static_cast<T*>(LowWritable(m_block));
    }
    size_t Size() const { return m_size; }
    bool IsExecutable() const { return m_exec; }
    explicit operator bool() const { return m_block != nullptr; }

    void Reset();
    // Gives up ownership without freeing.
    void* Release();

private:
    void* m_block = nullptr;
    size_t m_size = 0;
    bool m_exec = false;
};

} // namespace pf
