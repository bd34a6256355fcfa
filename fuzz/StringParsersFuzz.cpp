// libFuzzer target of the String component's keyword parsers
// (StringParsersFuzz.h).
#include "StringParsersFuzz.h"

#include "FuzzMain.h"
PF_FUZZ_MAIN(pf_fuzz::FuzzStringParsers)
