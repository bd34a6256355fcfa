// The ADSR core text that the envelopes (Envelopes.cpp) and ADSR Ctrl
// (AdsrCtrl.cpp) put together: the declarations and the per-sample update.
// What the text does is told in Envelopes.h.
#pragma once

#include "components/dsp/envelopes/Envelopes.h"
#include "components/dsp/streams/StreamText_p.h"
#include "platform/mfc/String.h"

namespace pf::adsr_text {

// What a text takes of the core besides the level update.
struct CoreForm {
    bool stageOutput = true; // output 1: the stage before the sample's update
    bool clamp = true;       // the level kept within 0 and 1 before it is stored
};

// "float attack=0.0005;" to "float bcalculated=0.0;", and the gate's four
// declarations of ADSR (manual); its stage starts at 5, the others' at 1.
inline CString Declarations(EAdsr kind)
{
    CString text = "float attack=0.0005;float decay=-0.0005;float sustain=0.5;float release=-0.0001;"
                   "float relSamples=-500;float value=0.0;float valueOff=0.0;";
    text += kind == EAdsr::kManual ? "float stage=5.0;" : "float stage=1.0;";
    text += "float stageAttack=0.5;float stageDecay=1.5;float stageSustain=2.5;float stageRelease=3.5;"
            "float stageFree=4.5;float one=1.0;float zero=0.0;float half=0.5;float bcalculated=0.0;";
    if (kind == EAdsr::kManual)
        text += "float gate=0.0;float trig=0.0;float atRelease=4.0;float bfirstTrig=0.0;";
    return text;
}

// xmm3 = the lanes whose stage (xmm1) lies from `low` to `high`.
inline CString StageMask(const char* low, const char* high)
{
    CString text;
    text.Format(
        "movaps xmm2,xmm1;movaps xmm3,xmm1;cmpps xmm2,%s,5;cmpps xmm3,%s,2;andps xmm3,xmm2;", low, high);
    return text;
}

// The update from the stage at the start of the sample; the quarter-rate
// kind runs it on every fourth sample of a block and puts the held level
// out on the others.
inline CString Core(EAdsr kind, CoreForm form = {})
{
    CString text = "movaps xmm0,value;";
    if (kind == EAdsr::kQuarterRate)
        text += pf::stream_text::kQuarterRateTest; // the held level goes out at "end:"
    text += "movaps xmm1,stage;";
    if (form.stageOutput)
        text += "movaps out1,xmm1;";
    // Attack (mask in xmm4).
    text += StageMask("stageAttack", "stageDecay");
    text += "movaps xmm4,xmm3;andps xmm3,attack;addps xmm0,xmm3;";
    // Decay (mask in xmm5); at or below the sustain level it takes that level.
    text += StageMask("stageDecay", "stageSustain");
    text += "movaps xmm5,xmm3;andps xmm3,decay;addps xmm0,xmm3;";
    text += "movaps xmm7,xmm0;subps xmm7,sustain;movaps xmm6,xmm7;cmpps xmm6,zero,2;andps xmm6,xmm5;"
            "andps xmm6,xmm7;subps xmm0,xmm6;";
    // Sustain.
    text += StageMask("stageSustain", "stageRelease");
    text += "movaps xmm7,xmm3;andnps xmm7,xmm0;movaps xmm0,xmm7;andps xmm3,sustain;addps xmm0,xmm3;";
    // Release (mask in xmm6); the slope applies from stage 3.5 on.
    text += StageMask("stageRelease", "stageFree");
    text += "movaps xmm6,xmm3;andps xmm2,release;addps xmm0,xmm2;";
    // Stage advance where a segment ends.
    text += "movaps xmm2,xmm0;cmpps xmm2,one,5;andps xmm2,xmm4;andps xmm2,one;";
    text += "movaps xmm3,xmm0;cmpps xmm3,sustain,2;andps xmm3,xmm5;andps xmm3,one;";
    text += "movaps xmm4,xmm0;cmpps xmm4,zero,2;andps xmm4,xmm6;andps xmm4,one;";
    text += "movaps xmm1,stage;addps xmm1,xmm2;addps xmm1,xmm3;addps xmm1,xmm4;movaps stage,xmm1;";
    // Once per release: release = the stored level x 1/relSamples.
    text += "movaps xmm3,bcalculated;cmpps xmm3,half,2;andps xmm3,xmm6;";
    text += "movaps xmm5,relSamples;rcpps xmm5,xmm5;movaps xmm4,value;mulps xmm5,xmm4;andps xmm5,xmm3;";
    text += "movaps xmm4,release;movaps xmm2,xmm3;andnps xmm2,xmm4;orps xmm2,xmm5;movaps release,xmm2;";
    text += "movaps xmm4,bcalculated;movaps xmm2,xmm3;andnps xmm2,xmm4;andps xmm3,one;orps xmm2,xmm3;"
            "movaps bcalculated,xmm2;";
    // Finished lanes output 0.
    text += "movaps xmm2,xmm1;cmpps xmm2,stageFree,2;andps xmm0,xmm2;";
    if (form.clamp)
        text += "maxps xmm0,zero;minps xmm0,one;";
    if (kind == EAdsr::kManual)
        text += "movaps xmm1,bfirstTrig;andps xmm0,xmm1;"; // 0 until the gate has risen once
    text += "movaps value,xmm0;end:movaps out0,xmm0;";
    return text;
}

} // namespace pf::adsr_text
