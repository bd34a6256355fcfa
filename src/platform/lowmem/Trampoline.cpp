#include "platform/lowmem/Trampoline.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/lowmem/LowMem.h"

extern "C" void PfTrampolineDispatch();

namespace pf {
namespace {

// A stub is one 48-byte low block: its code pushes the address of its own
// record and enters the shared dispatch routine (TrampolineDispatch.S), which
// finds the record by rounding that address down to the block start.
constexpr size_t kStubSize = 48;
constexpr size_t kDispatchAt = 16; // address of PfTrampolineDispatch
constexpr size_t kContextAt = 24;
constexpr size_t kFunctionAt = 32;
constexpr size_t kStackArgsAt = 40; // uint32_t
// call qword ptr [rip+10]: the displacement counts from the end of the
// 6-byte instruction to the dispatch address at byte 16.
constexpr uint8_t kStubCode[] = {0xFF, 0x15, 0x0A, 0x00, 0x00, 0x00};
constexpr uint8_t kInt3 = 0xCC;

void PutPointer(uint8_t* stub, size_t at, const void* p)
{
    const uintptr_t v = reinterpret_cast<uintptr_t>(p);
    std::memcpy(stub + at, &v, sizeof v);
}

} // namespace

void* MakeTrampolineStub(const void* fn, void* context, int stackArgs)
{
    if (!fn || stackArgs < 0 || stackArgs > 4) {
        std::fprintf(stderr, "MakeTrampolineStub> no function or %d stack arguments\n", stackArgs);
        std::abort();
    }
    auto* code = static_cast<uint8_t*>(LowAlloc(kStubSize, true));
    if (!code)
        return nullptr;
    uint8_t* stub = LowWritable(code);
    std::memset(stub, kInt3, kDispatchAt);
    std::memcpy(stub, kStubCode, sizeof kStubCode);
    PutPointer(stub, kDispatchAt, reinterpret_cast<const void*>(&PfTrampolineDispatch));
    PutPointer(stub, kContextAt, context);
    PutPointer(stub, kFunctionAt, fn);
    const uint32_t count = uint32_t(stackArgs);
    std::memcpy(stub + kStackArgsAt, &count, sizeof count);
    return code;
}

Trampoline::~Trampoline()
{
    Reset();
}

Trampoline::Trampoline(Trampoline&& other) noexcept
    : m_stub(other.m_stub), m_codeOwner(other.m_codeOwner)
{
    other.m_stub = nullptr;
}

Trampoline& Trampoline::operator=(Trampoline&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_stub = other.m_stub;
        m_codeOwner = other.m_codeOwner;
        other.m_stub = nullptr;
    }
    return *this;
}

uint32_t Trampoline::Address() const
{
    return m_stub ? Low32(m_stub) : 0;
}

void Trampoline::Reset()
{
    DeferLowFree(m_stub, m_codeOwner);
    m_stub = nullptr;
}

} // namespace pf
