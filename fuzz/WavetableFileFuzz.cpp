// The libFuzzer target of the wavetable file reader (WavetableFileFuzz.h).
#include "WavetableFileFuzz.h"

#ifdef PF_LIBFUZZER
#include "FuzzMain.h"
PF_FUZZ_MAIN(pf_fuzz::FuzzWavetableFile)
#endif
