// The libFuzzer target of the preset text file reader (PresetTextFuzz.h).
#include "PresetTextFuzz.h"

#ifdef PF_LIBFUZZER
#include "FuzzMain.h"
PF_FUZZ_MAIN(pf_fuzz::FuzzPresetText)
#endif
