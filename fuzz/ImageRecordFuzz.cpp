// libFuzzer target of the image records of the bitmap components
// (ImageRecordFuzz.h), read by components of a real engine.
#include "ImageRecordFuzz.h"

#include "EngineFuzzMain.h"
PF_ENGINE_FUZZ_MAIN(pf_fuzz::FuzzImageRecord)
