// libFuzzer target of the String component's keyword parsers
// (StringParsersFuzz.h).
#include "StringParsersFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!pf_fuzz::FuzzStringParsers(data, size))
        __builtin_trap();
    return 0;
}
