// libFuzzer target of the State Machine's maps (ParserRulesFuzz.h), run by
// a machine in the root module of a real engine.
#include "ParserRulesFuzz.h"

#include "EngineFuzzMain.h"

namespace {

bool CheckStateMachine(CSynth& engine, const uint8_t* data, size_t size)
{
    return pf_fuzz::FuzzStateMachine(*engine.GetRootInstCustom(), data, size);
}

} // namespace

PF_ENGINE_FUZZ_MAIN(CheckStateMachine)
