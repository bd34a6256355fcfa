// libFuzzer target of the code component's stored record
// (CodeComponentFuzz.h), with the program's symbols and an engine root.
#include "CodeComponentFuzz.h"

#include <mutex>

#include "components/code/CodeComponents.h"
#include "core/SymbolLibrary.h"
#include "platform/win32/Locks.h"
#include "symbols/BuiltinSymbols.h"

namespace {

struct Env {
    Env() : symbols(pf::BuiltinSymbolBuilders())
    {
        pf::RegisterCoreComponents();
        pf::RegisterCodeComponents();
        pf::MessageService::Instance().SetEchoToStderr(false);
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        engine = std::make_unique<CSynth>();
    }
    pf::SymbolLibraryScope symbols;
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
