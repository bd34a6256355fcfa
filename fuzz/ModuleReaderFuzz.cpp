// libFuzzer target of the module reader (ModuleReaderFuzz.h), with the
// program's symbols, so that every component the core and the component
// folders register can be made and reads its own data.
#include "ModuleReaderFuzz.h"
#include "components/data/DataComponents.h"
#include "symbols/BuiltinSymbols.h"

namespace {

// The program's start-up as the reader needs it: the symbols and the core's
// components (the environment), then the component folders.
pf_fuzz::ModuleReaderEnv& Env()
{
    static pf_fuzz::ModuleReaderEnv env(pf::BuiltinSymbolBuilders());
    static const bool registered = pf::RegisterDataComponents();
    (void)registered;
    return env;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pf_fuzz::ModuleReaderEnv& env = Env();
    pf::MessageService::Instance().ClearRecord();
    if (!pf_fuzz::FuzzModuleReader(env, data, size))
        __builtin_trap();
    return 0;
}
