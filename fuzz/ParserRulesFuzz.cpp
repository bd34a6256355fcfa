// libFuzzer target of the grammars built from parser rule components
// (ParserRulesFuzz.h), built in the root module of a real engine.
#include "ParserRulesFuzz.h"

#include "EngineFuzzMain.h"

namespace {

bool CheckParserRules(CSynth& engine, const uint8_t* data, size_t size)
{
    return pf_fuzz::FuzzParserRules(*engine.GetRootInstCustom(), data, size);
}

} // namespace

PF_ENGINE_FUZZ_MAIN(CheckParserRules)
