// The libFuzzer entry point of a target that runs each input in a real
// engine: the program's world (headless, without table addresses), a quiet
// message service and an engine root are built before the first input and
// kept for the run; `check(engine, data, size)` runs under the graph mutex,
// and a failed property stops the run with a trap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "ModuleReaderFuzz.h"
#include "app/ProgramServices.h"
#include "engine/Synth.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"

namespace pf_fuzz {

struct EngineFuzzEnv {
    EngineFuzzEnv() : services(ProgramFuzzSources())
    {
        pf::MessageService::Instance().SetEchoToStderr(false);
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        engine = std::make_unique<CSynth>();
    }
    pf::ProgramServices services;
    std::unique_ptr<CSynth> engine;
};

} // namespace pf_fuzz

#define PF_ENGINE_FUZZ_MAIN(check)                                                                           \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)                                  \
    {                                                                                                        \
        static pf_fuzz::EngineFuzzEnv env;                                                                   \
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());                                   \
        if (!(check)(*env.engine, data, size))                                                               \
            __builtin_trap();                                                                                \
        return 0;                                                                                            \
    }
