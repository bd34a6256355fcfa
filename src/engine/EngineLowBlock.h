// EngineLowBlock: a low-memory block of a component whose address the
// compiled code of the component's engine may hold (a code buffer it calls,
// a cell or table it reads by absolute address). Freed with the component,
// but only at the engine's next compile, when no code compiled before can
// run again; at once for a component outside an engine, which has no
// compiled code.
#pragma once

#include <cstddef>

#include "core/graph/SynthBase.h"
#include "engine/Synth.h"
#include "platform/lowmem/LowMem.h"

namespace pf {

class EngineLowBlock {
public:
    EngineLowBlock() = default;
    // A zero-filled block; Get() is null when low memory is exhausted
    // (reported). [gui]
    EngineLowBlock(size_t size, bool exec, CSynthBase* root)
        : m_block(LowAlloc(size, exec)), m_size(m_block ? size : 0), m_engine(dynamic_cast<CSynth*>(root))
    { }
    ~EngineLowBlock()
    {
        if (m_engine)
            DeferLowFree(m_block, m_engine);
        else
            LowFree(m_block);
    }
    EngineLowBlock(const EngineLowBlock&) = delete;
    EngineLowBlock& operator=(const EngineLowBlock&) = delete;

    void* Get() const { return m_block; }
    template <class T> T* As() const { return static_cast<T*>(m_block); }
    size_t Size() const { return m_size; }
    explicit operator bool() const { return m_block != nullptr; }

private:
    void* m_block = nullptr;
    size_t m_size = 0;
    const CSynth* m_engine = nullptr;
};

} // namespace pf
