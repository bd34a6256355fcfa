#pragma once
// An engine held back, so that nothing it is made of fires, starts or
// compiles while a test builds it, with one empty top module; the graph
// mutex is held while it lives. [gui]
#include <mutex>

#include "core/module/InstCustom.h"
#include "engine/Synth.h"
#include "platform/win32/Locks.h"

namespace pf_test {

struct HeldSchematic {
    HeldSchematic()
    {
        engine.SetHeld(true);
        top = new CInstCustom(&engine, engine.GetRootInstCustom(), nullptr, 10, 10);
        engine.GetRootInstCustom()->AddContentInst(top);
    }
    HeldSchematic(const HeldSchematic&) = delete;
    HeldSchematic& operator=(const HeldSchematic&) = delete;

    // First, so that the engine is made and destroyed under it.
    std::lock_guard<pf::RankedRecursiveMutex> graph{pf::GraphMutex()};
    CSynth engine;
    CInstCustom* top = nullptr;
};

} // namespace pf_test
