// libFuzzer target of the module reader (ModuleReaderFuzz.h), with the
// program's symbols, so that every component the core and the component
// folders register can be made and reads its own data.
#include "ModuleReaderFuzz.h"

namespace {

// The program's start-up as the reader needs it: its own sources (the
// built-in symbols, every component folder), headless and without table
// addresses.
pf_fuzz::ModuleReaderEnv& Env()
{
    static pf_fuzz::ModuleReaderEnv env(pf_fuzz::ProgramFuzzSources());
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
