// The program's world of a libFuzzer target: its composition root
// (app/ProgramServices.h) with the program's sources, headless, built once
// before the first input and kept for the run.
#pragma once

#include "app/ProgramServices.h"

namespace pf_fuzz {

inline void EnterProgramWorld()
{
    static pf::ProgramServices world(pf::ProgramSources());
}

} // namespace pf_fuzz
