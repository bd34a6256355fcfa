// The libFuzzer entry points of a target whose entry function (FuzzTargets.h)
// is `check`: the program's world (FuzzWorld.h) is built before the first
// input, a failed property stops the run with a trap, and message boxes are
// recorded instead of printed, so the fuzzer's output stays readable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FuzzWorld.h"
#include "platform/mfc/MessageBox.h"

#define PF_FUZZ_MAIN(check)                                                  \
    extern "C" int LLVMFuzzerInitialize(int*, char***)                       \
    {                                                                        \
        pf_fuzz::EnterProgramWorld();                                        \
        pf::MessageService::Instance().SetEchoToStderr(false);               \
        return 0;                                                            \
    }                                                                        \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)  \
    {                                                                        \
        if (!(check)(data, size))                                            \
            __builtin_trap();                                                \
        return 0;                                                            \
    }
