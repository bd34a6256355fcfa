// libFuzzer target of the module reader (ModuleReaderFuzz.h).
#include "ModuleReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static pf_fuzz::ModuleReaderEnv env;
    pf::MessageService::Instance().ClearRecord();
    if (!pf_fuzz::FuzzModuleReader(env, data, size))
        __builtin_trap();
    return 0;
}
