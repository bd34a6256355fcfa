// The libFuzzer target of the RIFF wave reader (RiffWaveFuzz.h).
#include "RiffWaveFuzz.h"

#ifdef PF_LIBFUZZER
#include "FuzzMain.h"
PF_FUZZ_MAIN(pf_fuzz::FuzzRiffWave)
#endif
