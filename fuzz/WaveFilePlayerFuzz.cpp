// libFuzzer target of the Wave File player's file load and stored record
// (WaveFilePlayerFuzz.h), read by players of a real engine.
#include "WaveFilePlayerFuzz.h"

#include "EngineFuzzMain.h"
PF_ENGINE_FUZZ_MAIN(pf_fuzz::FuzzWaveFilePlayer)
