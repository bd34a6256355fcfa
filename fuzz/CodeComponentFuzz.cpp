// libFuzzer target of the code component's stored record
// (CodeComponentFuzz.h), read by components of a real engine.
#include "CodeComponentFuzz.h"

#include "EngineFuzzMain.h"
PF_ENGINE_FUZZ_MAIN(pf_fuzz::FuzzCodeComponentRecord)
