/*
 * Writes the per-sample SSE text of the envelopes and keeps its lane variables in step with the
 * voices. A constructor composes the text and has it built; the ADSR constructor picks names and
 * code sharing from a table row by kind. At a voice start EnvelopeStart reads the inputs, turns
 * them into slopes through AdsrParameters and writes them into the lane by variable name, and
 * EnvelopeRelease hands the address of the lane's stage to the sound process. The names passed to
 * LaneVar and SetLaneVar must therefore match the declarations in the text.
 */
#include "components/dsp/envelopes/Envelopes.h"

#include <algorithm>

#include "components/dsp/envelopes/AdsrText_p.h"
#include "components/dsp/streams/LaneVariables.h"
#include "components/dsp/streams/StreamText_p.h"
#include "core/graph/InConnector.h"
#include "engine/SoundProcess.h"

using namespace pf::stream_text;

namespace {

// Hold follows A, D, S and R at inputs 0 to 3; the manual kind's gate and trigger come after it at
// 5 and 6.
constexpr int kHoldInputAdsr = 4;
// Input 0 is End, which the text uses as a bit mask, so Hold sits at 1.
constexpr int kHoldInputControl = 1;

// ===========================================================================
// The ADSR text
// ===========================================================================

// ADSR (manual) before the core: the gate's edges and the trigger move the
// stage.
const char* const kGateText
    // Falling edge (gate was on, is off) in xmm2, rising edge in xmm4.
    = "movaps xmm0,gate;movaps xmm1,in5;movaps xmm2,xmm1;andnps xmm2,xmm0;movaps xmm4,xmm0;andnps xmm4,xmm1;"
      // A falling edge raises the stage to at least 4.
      "movaps xmm7,xmm2;andps xmm7,atRelease;maxps xmm7,stage;"
      // Restart where the trigger rose while the gate was on and the stage
      // is below 4, or where the gate rose.
      "movaps xmm5,in6;movaps xmm6,trig;movaps trig,xmm5;andnps xmm6,xmm5;movaps xmm5,xmm7;"
      "cmpps xmm5,atRelease,1;andps xmm6,xmm5;andps xmm6,xmm0;orps xmm6,xmm4;"
      // Restarted lanes go to stage 1; the level stays where it is.
      "movaps xmm5,one;andps xmm5,xmm6;andnps xmm6,xmm7;addps xmm6,xmm5;movaps stage,xmm6;"
      "movaps xmm0,bfirstTrig;orps xmm0,xmm4;movaps bfirstTrig,xmm0;movaps gate,xmm1;";

CString AdsrText(EAdsr kind)
{
    CString text = pf::adsr_text::Declarations(kind);
    // The gate text must come before the core, because it stores the stage that the core then
    // loads. When the gate rises on a finished lane, stage 5 becomes 1 and the core adds the
    // attack slope in that same sample.
    if (kind == EAdsr::kManual)
        text += kGateText;
    text += pf::adsr_text::Core(kind);
    return Lines(text);
}

// ===========================================================================
// Parameters
// ===========================================================================

struct SAdsrParameters {
    float attack;
    float decay;
    // Applies to the first update of a release only: the core adds it to the level before it
    // replaces it with the slope worked out from relSamples.
    float release;
    // Kept negative, so that the stored level times its reciprocal falls: a level of 0.8 with
    // -1000 gives about -0.0008 per update.
    float relSamples;
    float sustain;
};

// Turns lengths in samples into steps per update. For the automatic kind, A = 100, D = 1000, S =
// 0.5 and R = 2000 give attack 0.01, decay -0.0005, release -0.00025 and relSamples -2000.
SAdsrParameters AdsrParameters(EAdsr kind, int a, int d, float s, int r)
{
    // The floors keep the divisions below away from 0, which is also what an input without a
    // connector reads as. At quarter rate the floor of 5 also keeps r / 4 at 1 or more, so
    // relSamples is never 0 when the core takes its reciprocal.
    const int lowest = kind == EAdsr::kAutomatic ? 2 : 5;
    a = std::max(a, lowest);
    d = std::max(d, lowest);
    r = std::max(r, lowest);
    const long double sustain = s;
    // A negative S would make the release slope rise. The quarter-rate and manual kinds count it
    // as 0 here, while the decay and the stored sustain still use S as it was read.
    const long double releaseLevel = kind == EAdsr::kAutomatic ? sustain : std::max(sustain, 0.0L);
    // One update at quarter rate stands for four samples, so its slopes are four times as steep: A
    // = 100 gives 0.04 per update and level 1 after about 25 updates.
    const long double rate = kind == EAdsr::kQuarterRate ? 4.0L : 1.0L;
    SAdsrParameters p;
    p.attack = float(rate / a);
    p.decay = float(-rate * (1.0L - sustain) / d);
    p.release = float(-rate * releaseLevel / r);
    // The release length is counted in updates, so the quarter-rate kind divides as integers: r =
    // 1003 gives -250.
    p.relSamples = kind == EAdsr::kQuarterRate ? float(-(r / 4)) : float(-r);
    p.sustain = s;
    return p;
}

} // namespace

// ===========================================================================
// CInstEnvBase
// ===========================================================================

CInstEnvBase::CInstEnvBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
    BYTE gridY, int holdInput, bool held)
    : CInstDynBase2(root, parent, symbol, gridX, gridY), m_holdInput(holdInput), m_bHeld(held)
{ }

void CInstEnvBase::R2L_InitData(int passStamp, CInitDataContext* context, short /*index*/)
{
    for (int input : DataInputs())
        if (CInConnector* connector = GetInput(input))
            connector->InitData(passStamp, context);
    // The inputs get the request even with a null context; the variables are listed only when
    // Register returns true, so a repeated pass does not list them again.
    if (context && context->Register(this))
        AddRestartVars(context);
}

float* CInstEnvBase::LaneVar(CSoundProcessBase* process, const char* name, int lane) const
{
    return pf::LaneVariable(m_pCode.get(), process, name, lane);
}

void CInstEnvBase::SetLaneVar(CSoundProcessBase* process, const char* name, int lane, float value) const
{
    pf::SetLaneVariable(m_pCode.get(), process, name, lane, value);
}

// Without a connector at the Hold input the answer is false, so the stage is registered as a lane
// envelope and does not keep the voice alive.
bool CInstEnvBase::HoldsVoice(int stamp)
{
    CInConnector* hold = GetInput(m_holdInput);
    return hold && hold->GetBoolean(stamp);
}

void CInstEnvBase::EnvelopeRelease(int stamp, CSoundProcessBase* process, int lane)
{
    auto* soundProcess = dynamic_cast<CSoundProcess*>(process);
    float* stage = LaneVar(process, "stage", lane);
    // Leaves quietly when the process is not a CSoundProcess or the code block has no stage
    // variable for the lane; the process would otherwise be given a null address.
    if (!soundProcess || !stage)
        return;
    const bool voice = HoldsVoice(stamp);
    // A lane's lane envelopes stay until the process goes away: a stage
    // already registered is not registered again at every voice start.
    const auto& listed = voice ? soundProcess->GetVoiceEnvelopes(lane) : soundProcess->GetLaneEnvelopes(lane);
    // Entries are matched by the address of the stage, which tells apart several envelopes
    // registered for the same lane.
    for (const CEnvelopeStageRef& ref : listed)
        if (ref.m_pStage == stage)
            return;
    if (voice)
        soundProcess->AddVoiceEnvelope(stage, lane, m_bHeld);
    else
        soundProcess->AddLaneEnvelope(stage, lane, m_bHeld);
}

// ===========================================================================
// CInstEnvelopeControl
// ===========================================================================

CInstEnvelopeControl::CInstEnvelopeControl(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstEnvBase(root, parent, symbol, gridX, gridY, kHoldInputControl, false)
{
    // In cmpps, 5 means "not less than" and 2 "less than or equal". A fresh lane goes from stage 1
    // to 3 and then stays, since 3 lies above 2.5. End adds 5 minus the stage under its mask, so 3
    // becomes 3 + 2 = 5; this comes after the advance, so End also finishes a lane on its first
    // sample.
    CString text = "float stage=1.0;float stageOn=0.5;float stageExecute=2.5;float stageRelease=3.5;"
                   "float stageFree=4.5;float one=1.0;float two=2.0;float five=5.0;";
    // The output is the stage before the update.
    text += "movaps xmm1,stage;movaps out0,xmm1;";
    // A stage from 0.5 to 2.5 moves on by 2.
    text += "movaps xmm2,xmm1;movaps xmm3,xmm1;cmpps xmm2,stageOn,5;cmpps xmm3,stageExecute,2;"
            "andps xmm3,xmm2;andps xmm3,two;addps xmm1,xmm3;";
    // End true: stage 5.
    text += "movaps xmm2,five;movaps xmm3,xmm1;subps xmm2,xmm3;movaps xmm4,in0;andps xmm4,xmm2;"
            "addps xmm1,xmm4;movaps stage,xmm1;";
    m_asmText = Lines(text);
    // Needs m_asmText to be set already.
    BuildCode();
}

CString CInstEnvelopeControl::GetTypeName()
{
    return "Envelope Control";
}

CString CInstEnvelopeControl::GetHelpText()
{
    return "An envelope triggered automatically by the software when new notes play\n"
           "Use this component to create your own custom envelopes";
}

void CInstEnvelopeControl::InitSoundLane(int passStamp, CSoundProcessBase* process, int lane, short /*index*/)
{
    EnvelopeRelease(passStamp, process, lane);
}

// The text keeps no flag for each release, unlike the bcalculated of the ADSRs, so there is
// nothing to reset.
void CInstEnvelopeControl::OnLaneRelease(CSoundProcessBase* /*process*/, int /*lane*/)
{ }

// ===========================================================================
// CInstAdsrBase
// ===========================================================================

namespace {

// The constructor uses the kind as the index into the table, so the rows must stand in the order
// of EAdsr; the static_assert checks their number, not their order.
struct SAdsrRow {
    EAdsr kind;
    bool classWide;
    const char* name;
    const char* helpText;
};

// clang-format off
const SAdsrRow kAdsrs[] = {
    {EAdsr::kAutomatic,   false, "ADSR (automatic)",
     "Attack, Decay, Sustain and Release. The classic envelope generator using linear segments.\n"
     "This version is triggered automatically by the software when new notes play"},
    {EAdsr::kQuarterRate, true,  "ADSR4 (automatic)",
     "Attack, Decay, Sustain and Release. The classic envelope generator using linear segments\n"
     "This component is the same as the ADSR (manual) but it runs only on every 4th sample. Use this if "
     "you need efficiency over sample precisce accuracy "},
    {EAdsr::kManual,      false, "ADSR (manual)",
     "Attack, Decay, Sustain and Release. The classic envelope generator using linear segments.\n"
     "This version uses a Gate so you can manually control when the ADSR is active and a Trigger input "
     "to determine when to re-attack"},
};
// clang-format on

static_assert(sizeof kAdsrs / sizeof kAdsrs[0] == size_t(EAdsr::kCount), "one row per kind");

// One slot per kind, though a slot is handed to Assemble only where the row is classWide.
pf::ClassWideCode g_envelopeClassCode[size_t(EAdsr::kCount)];

} // namespace

CInstAdsrBase::CInstAdsrBase(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY, EAdsr kind)
    : CInstTableFamily(root, parent, symbol, gridX, gridY, kHoldInputAdsr, kind == EAdsr::kManual),
      m_kind(kind)
{
    const SAdsrRow& row = kAdsrs[size_t(kind)];
    m_asmText = AdsrText(kind);
    // A null slot stands for a kind whose code is not shared by the class.
    Assemble(row.name, row.helpText, row.classWide ? &g_envelopeClassCode[size_t(kind)] : nullptr);
}

// A, D, S, R and Hold are missing here because they are read as plain values with a stamp, not as
// streams by the generated code.
std::vector<int> CInstAdsrBase::DataInputs() const
{
    if (m_kind == EAdsr::kManual)
        return {5, 6}; // Gate and Trig
    return {};
}

// Overwrites all five parameters, which also replaces the release slope that the core stored
// during the lane's last release.
void CInstAdsrBase::EnvelopeStart(int stamp, CSoundProcessBase* process, int lane)
{
    const auto readInt = [&](int input) {
        CInConnector* connector = GetInput(input);
        return connector ? connector->GetInt(stamp) : 0;
    };
    CInConnector* sustainInput = GetInput(2);
    const float sustain = sustainInput ? sustainInput->GetFloat(stamp) : 0.0f;
    const SAdsrParameters p = AdsrParameters(m_kind, readInt(0), readInt(1), sustain, readInt(3));
    SetLaneVar(process, "attack", lane, p.attack);
    SetLaneVar(process, "decay", lane, p.decay);
    SetLaneVar(process, "release", lane, p.release);
    SetLaneVar(process, "relSamples", lane, p.relSamples);
    SetLaneVar(process, "sustain", lane, p.sustain);
}

void CInstAdsrBase::InitSoundLane(int passStamp, CSoundProcessBase* process, int lane, short /*index*/)
{
    if (m_kind == EAdsr::kManual)
        return;
    // The slopes are in place before the stage is made known to the process.
    EnvelopeStart(passStamp, process, lane);
    EnvelopeRelease(passStamp, process, lane);
}

void CInstAdsrBase::OnLaneRelease(CSoundProcessBase* process, int lane)
{
    // At 0 the flag passes the core's "at or below 0.5" test on the next update in the release
    // stage. The core then takes the slope from the level at that moment and sets the flag to 1,
    // so the slope stays constant for the rest of the release.
    SetLaneVar(process, "bcalculated", lane, 0.0f);
}
