// libFuzzer target of the code component's stored record
// (CodeComponentFuzz.h): the program's world, headless and without table
// addresses, and an engine root.
#include "CodeComponentFuzz.h"

#include <mutex>

#include "ModuleReaderFuzz.h"
#include "app/ProgramServices.h"
#include "platform/win32/Locks.h"

namespace {

struct Env {
    Env() : services(pf_fuzz::ProgramFuzzSources())
    {
        pf::MessageService::Instance().SetEchoToStderr(false);
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        engine = std::make_unique<CSynth>();
    }
    pf::ProgramServices services;
    std::unique_ptr<CSynth> engine;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Env env;
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    if (!pf_fuzz::FuzzCodeComponentRecord(*env.engine, data, size))
        __builtin_trap();
    return 0;
}
