// libFuzzer target of the module reader (ModuleReaderFuzz.h), with the
// program's symbols, so that every component the core registers can be made
// and reads its own data.
#include "ModuleReaderFuzz.h"
#include "symbols/BuiltinSymbols.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static pf_fuzz::ModuleReaderEnv env(pf::BuiltinSymbolBuilders());
    pf::MessageService::Instance().ClearRecord();
    if (!pf_fuzz::FuzzModuleReader(env, data, size))
        __builtin_trap();
    return 0;
}
