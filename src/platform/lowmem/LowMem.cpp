/*
 * Forwards allocation, freeing and deferred freeing to the one program-wide LowArena, and gives a
 * single block an owner in LowBuffer. A block ends in LowFree or, when compiled code may still
 * hold its address, goes through DeferLowFree and waits for the collect with the same owner.
 */
#include "platform/lowmem/LowMem.h"

#include <cstdio>
#include <cstdlib>

#include "platform/lowmem/LowArena.h"

namespace pf {

void* LowAlloc(size_t size, bool exec)
{
    return LowArena::Instance().Allocate(size, exec);
}

void LowFree(void* p)
{
    LowArena::Instance().Free(p);
}

void TryCodePages()
{
    LowArena::Instance().TryCodeRegion();
}

void* LowWritable(const void* p)
{
    return LowArena::WritableView(p);
}

void DeferLowFree(void* p, const void* codeOwner)
{
    LowArena::Instance().DeferFree(p, codeOwner);
}

void CollectDeferredLowFrees(const void* codeOwner)
{
    LowArena::Instance().CollectDeferred(codeOwner);
}

void LowAddressFault(const void* p)
{
    std::fprintf(stderr, "Low32> %p lies above 4 GiB and cannot be written into code\n", p);
    std::abort();
}

std::string LowAddressText(const void* p)
{
    // The number is signed: a block at 0x80001000 gives "-2147479552", the same 32 bits.
    return std::to_string(LowAddressInt(p));
}

// The size depends on m_block being initialized first, which its declaration order ensures; a
// failed allocation leaves size 0.
LowBuffer::LowBuffer(size_t size, bool exec)
    : m_block(LowAlloc(size, exec)), m_size(m_block ? size : 0), m_exec(exec)
{
}

LowBuffer::~LowBuffer()
{
    LowFree(m_block);
}

LowBuffer::LowBuffer(LowBuffer&& other) noexcept
    : m_block(other.m_block), m_size(other.m_size), m_exec(other.m_exec)
{
    other.m_block = nullptr;
    other.m_size = 0;
}

LowBuffer& LowBuffer::operator=(LowBuffer&& other) noexcept
{
    // Without this test a self-move would free the block and then lose it.
    if (this != &other) {
        LowFree(m_block);
        m_block = other.m_block;
        m_size = other.m_size;
        m_exec = other.m_exec;
        other.m_block = nullptr;
        other.m_size = 0;
    }
    return *this;
}

void LowBuffer::Reset()
{
    LowFree(m_block);
    m_block = nullptr;
    m_size = 0;
}

void* LowBuffer::Release()
{
    void* p = m_block;
    m_block = nullptr;
    m_size = 0;
    return p;
}

} // namespace pf
