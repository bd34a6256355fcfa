/*
 * Generates the SSE text of the envelope components and feeds it with per-lane parameters. A
 * constructor writes the text and has it assembled; when a sound lane starts, the automatic kinds
 * compute their slopes from the inputs and write them into the lane's floats in the process's data
 * block. The text then runs a stage number per lane: 1 attack, 2 decay, 3 sustain, 4 release, 5
 * finished. The address of that stage is registered with the sound process, so the process and the
 * text share it. Variables are found by name, so the declarations in the text and the names used
 * in the methods must agree.
 */
#include "components/dsp/Envelopes.h"

#include <algorithm>

#include "components/dsp/StreamText_p.h"
#include "core/graph/InConnector.h"
#include "exe/SoundProcess.h"

using namespace pf::stream_text;

namespace {

// Index of the input that EnvelopeRelease reads to choose between a voice envelope and a lane
// envelope; the ADSR kinds have it after attack, decay, sustain and release (0 to 3).
constexpr int kHoldInputAdsr = 4;
constexpr int kHoldInputControl = 1;

// ===========================================================================
// The ADSR text
// ===========================================================================

CString AdsrDeclarations(EAdsr kind)
{
    // The numbers are only starting values: EnvelopeStart overwrites attack, decay, sustain,
    // release and relSamples by name. A name changed only here would make those writes drop
    // silently in LaneVar. The stage limits lie halfway between whole numbers, so stage 2 falls
    // between 1.5 and 2.5 and in no other segment.
    CString text = "float attack=0.0005;float decay=-0.0005;float sustain=0.5;float release=-0.0001;"
                   "float relSamples=-500;float value=0.0;float valueOff=0.0;";
    // The manual kind starts finished and waits for its gate; the others start in the attack.
    text += kind == EAdsr::kManual ? "float stage=5.0;" : "float stage=1.0;";
    text += "float stageAttack=0.5;float stageDecay=1.5;float stageSustain=2.5;float stageRelease=3.5;"
            "float stageFree=4.5;float one=1.0;float zero=0.0;float half=0.5;float bcalculated=0.0;";
    // gate, trig and bfirstTrig hold lane masks, not numbers; 0.0 has no bit set and so reads as
    // false.
    if (kind == EAdsr::kManual)
        text += "float gate=0.0;float trig=0.0;float atRelease=4.0;float bfirstTrig=0.0;";
    return text;
}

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

// xmm3 = the lanes whose stage (xmm1) lies from `low` to `high`.
CString StageMask(const char* low, const char* high)
{
    CString text;
    // Predicate 5 is "not less than" and 2 is "less or equal", so both limits are included. xmm1
    // must hold the stage. xmm2 is left with the lower test alone, which the release step relies
    // on.
    text.Format(
        "movaps xmm2,xmm1;movaps xmm3,xmm1;cmpps xmm2,%s,5;cmpps xmm3,%s,2;andps xmm3,xmm2;", low, high);
    return text;
}

// Builds the core shared by the three kinds. xmm0 carries the level throughout, and xmm4, xmm5 and
// xmm6 keep the attack, decay and release masks until the stage advance, so steps in between must
// not overwrite them. The masks come from the stage as loaded, so a lane advances by at most one
// stage per run.
CString AdsrCode(EAdsr kind)
{
    // Loaded before the quarter-rate test, because a skipped sample goes straight to "end:", where
    // out0 takes whatever xmm0 holds.
    CString text = "movaps xmm0,value;";
    if (kind == EAdsr::kQuarterRate)
        text += kQuarterRateTest; // the held level goes out at "end:"
    // out1 reports the stage before this run's advance.
    text += "movaps xmm1,stage;movaps out1,xmm1;";
    // Attack (mask in xmm4).
    text += StageMask("stageAttack", "stageDecay");
    // Masking the slope leaves 0 in the lanes of other stages, so one addition serves all four
    // lanes without a branch.
    text += "movaps xmm4,xmm3;andps xmm3,attack;addps xmm0,xmm3;";
    // Decay (mask in xmm5); at or below the sustain level it takes that level.
    text += StageMask("stageDecay", "stageSustain");
    text += "movaps xmm5,xmm3;andps xmm3,decay;addps xmm0,xmm3;";
    // Subtracts the undershoot: with sustain 0.5 and a level of 0.4995 the difference is -0.0005,
    // and taking it away gives 0.5. Lanes above the sustain level or outside the decay subtract 0.
    text += "movaps xmm7,xmm0;subps xmm7,sustain;movaps xmm6,xmm7;cmpps xmm6,zero,2;andps xmm6,xmm5;"
            "andps xmm6,xmm7;subps xmm0,xmm6;";
    // Sustain.
    text += StageMask("stageSustain", "stageRelease");
    // Replaces the level instead of sloping towards it, so a changed sustain value shows at once.
    text += "movaps xmm7,xmm3;andnps xmm7,xmm0;movaps xmm0,xmm7;andps xmm3,sustain;addps xmm0,xmm3;";
    // Release (mask in xmm6); the slope applies from stage 3.5 on.
    text += StageMask("stageRelease", "stageFree");
    // Uses xmm2, not the two-sided mask, so stage 5 lanes also get the slope; the finishing mask
    // further down sets them to 0.
    text += "movaps xmm6,xmm3;andps xmm2,release;addps xmm0,xmm2;";
    // Stage advance where a segment ends.
    text += "movaps xmm2,xmm0;cmpps xmm2,one,5;andps xmm2,xmm4;andps xmm2,one;";
    text += "movaps xmm3,xmm0;cmpps xmm3,sustain,2;andps xmm3,xmm5;andps xmm3,one;";
    text += "movaps xmm4,xmm0;cmpps xmm4,zero,2;andps xmm4,xmm6;andps xmm4,one;";
    // The three masks exclude each other, so at most one of the addends is 1 in a lane. An attack
    // that reaches 1.0 goes from stage 1 to 2.
    text += "movaps xmm1,stage;addps xmm1,xmm2;addps xmm1,xmm3;addps xmm1,xmm4;movaps stage,xmm1;";
    // Once per release: release = the stored level x 1/relSamples.
    text += "movaps xmm3,bcalculated;cmpps xmm3,half,2;andps xmm3,xmm6;";
    // value still holds the level of the previous run, since it is stored only at the end. With
    // relSamples -500 and a level of 0.8 the slope becomes about -0.0016, so the fall takes about
    // 500 runs from any starting level; rcpps gives only an approximate reciprocal.
    text += "movaps xmm5,relSamples;rcpps xmm5,xmm5;movaps xmm4,value;mulps xmm5,xmm4;andps xmm5,xmm3;";
    // Merges by mask: lanes that were not recalculated keep their old slope.
    text += "movaps xmm4,release;movaps xmm2,xmm3;andnps xmm2,xmm4;orps xmm2,xmm5;movaps release,xmm2;";
    text += "movaps xmm4,bcalculated;movaps xmm2,xmm3;andnps xmm2,xmm4;andps xmm3,one;orps xmm2,xmm3;"
            "movaps bcalculated,xmm2;";
    // Finished lanes output 0; the level stays within 0 and 1.
    text += "movaps xmm2,xmm1;cmpps xmm2,stageFree,2;andps xmm0,xmm2;maxps xmm0,zero;minps xmm0,one;";
    if (kind == EAdsr::kManual)
        text += "movaps xmm1,bfirstTrig;andps xmm0,xmm1;"; // 0 until the gate has risen once
    text += "movaps value,xmm0;end:movaps out0,xmm0;";
    return text;
}

CString AdsrText(EAdsr kind)
{
    CString text = AdsrDeclarations(kind);
    // The gate text comes first, so an edge changes the stage that the core loads in the same
    // sample.
    if (kind == EAdsr::kManual)
        text += kGateText;
    text += AdsrCode(kind);
    return Lines(text);
}

// ===========================================================================
// Parameters
// ===========================================================================

struct SAdsrParameters {
    // The slopes are level changes per run of the core, upwards for the attack and normally
    // downwards for decay and release.
    float attack;
    float decay;
    float release;
    // Release length in runs of the core, stored negative so that its reciprocal times the level
    // slopes down.
    float relSamples;
    float sustain;
};

SAdsrParameters AdsrParameters(EAdsr kind, int a, int d, float s, int r)
{
    // Zero or negative times, including the 0 of an absent input, are raised to this minimum,
    // which keeps the divisions valid. For the quarter-rate kind 5 also keeps r / 4 at 1 or more,
    // so relSamples cannot be 0.
    const int lowest = kind == EAdsr::kAutomatic ? 2 : 5;
    a = std::max(a, lowest);
    d = std::max(d, lowest);
    r = std::max(r, lowest);
    const long double sustain = s;
    const long double releaseLevel = kind == EAdsr::kAutomatic ? sustain : std::max(sustain, 0.0L);
    // The quarter-rate core runs on one sample in four, so each run must cover four samples of
    // slope.
    const long double rate = kind == EAdsr::kQuarterRate ? 4.0L : 1.0L;
    SAdsrParameters p;
    // With a = 1000 the attack is 0.001 per run, or 0.004 at quarter rate. With s = 0.6 and d =
    // 500 the decay is -0.4 / 500 = -0.0008.
    p.attack = float(rate / a);
    p.decay = float(-rate * (1.0L - sustain) / d);
    p.release = float(-rate * releaseLevel / r);
    // Integer division drops the remainder: r = 10 gives -2.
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

// Passes the data pass to the inputs named by DataInputs before registering itself. The restart
// variables are added only when the context accepts the registration; a null context still reaches
// the connectors.
void CInstEnvBase::R2L_InitData(int passStamp, CInitDataContext* context, short /*index*/)
{
    for (int input : DataInputs())
        if (CInConnector* connector = GetInput(input))
            connector->InitData(passStamp, context);
    if (context && context->Register(this))
        AddRestartVars(context);
}

// Finds the address of one lane's float in the process's data block, or null when there is no
// code, variable or block, the lane is outside 0 to 3, or the offset lies below kZeroSlotEnd. A
// variable takes 16 bytes, four floats, so lane 2 lies 8 bytes into it.
float* CInstEnvBase::LaneVar(CSoundProcessBase* process, const char* name, int lane) const
{
    const CVar* var = m_pCode ? m_pCode->FindVar(name) : nullptr;
    BYTE* block = process ? process->GetDataBlock() : nullptr;
    if (!var || !block || lane < 0 || lane > 3 || var->m_offset < pf::kZeroSlotEnd)
        return nullptr;
    // A process of a known size must hold the whole slot.
    const auto* sized = dynamic_cast<const CSoundProcess*>(process);
    if (sized && var->m_offset + 16 > sized->GetDataSize())
        return nullptr;
    return reinterpret_cast<float*>(block + var->m_offset + 4 * lane);
}

// A variable that LaneVar cannot locate is skipped without notice.
void CInstEnvBase::SetLaneVar(CSoundProcessBase* process, const char* name, int lane, float value) const
{
    if (float* at = LaneVar(process, name, lane))
        pf::StoreDataFloat(reinterpret_cast<BYTE*>(at), 0, value);
}

// Does not release anything itself: it registers the address of the lane's stage with the sound
// process. The hold input decides the list, voice when true, lane when false or absent. Entries
// are compared by address, so repeated starts add no duplicates.
void CInstEnvBase::EnvelopeRelease(int stamp, CSoundProcessBase* process, int lane)
{
    auto* soundProcess = dynamic_cast<CSoundProcess*>(process);
    float* stage = LaneVar(process, "stage", lane);
    if (!soundProcess || !stage)
        return;
    CInConnector* hold = GetInput(m_holdInput);
    const bool voice = hold && hold->GetBoolean(stamp);
    // A lane's lane envelopes stay until the process goes away: a stage
    // already registered is not registered again at every voice start.
    const auto& listed = voice ? soundProcess->GetVoiceEnvelopes(lane) : soundProcess->GetLaneEnvelopes(lane);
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
    // A stage of 1 is put out once and then becomes 3; a stage of 2 becomes 4. Where in0 is true,
    // 5 minus the stage is added, which lands on 5 from any stage.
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

// The text has no slope to recalculate, so a release needs no work here.
void CInstEnvelopeControl::OnLaneRelease(CSoundProcessBase* /*process*/, int /*lane*/)
{ }

// ===========================================================================
// CInstAdsrBase
// ===========================================================================

namespace {

// Rows are picked by the kind's number, so their order must follow EAdsr; the assertion below
// checks only how many there are.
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

pf::ClassWideCode g_classCode[size_t(EAdsr::kCount)];

} // namespace

// The kind selects the text, the row and whether the code block is shared: only the quarter-rate
// row passes a class-wide slot to Assemble, the others pass null.
CInstAdsrBase::CInstAdsrBase(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY, EAdsr kind)
    : CInstTableFamily(root, parent, symbol, gridX, gridY, kHoldInputAdsr, kind == EAdsr::kManual),
      m_kind(kind)
{
    const SAdsrRow& row = kAdsrs[size_t(kind)];
    m_asmText = AdsrText(kind);
    Assemble(row.name, row.helpText, row.classWide ? &g_classCode[size_t(kind)] : nullptr);
}

std::vector<int> CInstAdsrBase::DataInputs() const
{
    if (m_kind == EAdsr::kManual)
        return {5, 6}; // Gate and Trig
    return {};
}

// Writes the parameters of one lane and leaves its stage and level alone. Absent inputs read as 0,
// and AdsrParameters then raises the times to their minimum.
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

// The manual kind is left out because its gate, not the start of a lane, moves its stage.
void CInstAdsrBase::InitSoundLane(int passStamp, CSoundProcessBase* process, int lane, short /*index*/)
{
    if (m_kind == EAdsr::kManual)
        return;
    EnvelopeStart(passStamp, process, lane);
    EnvelopeRelease(passStamp, process, lane);
}

// Clearing the flag makes the text compute the release slope afresh from the current level once
// the lane is in stage 4; the stage itself is not changed here.
void CInstAdsrBase::OnLaneRelease(CSoundProcessBase* process, int lane)
{
    SetLaneVar(process, "bcalculated", lane, 0.0f);
}
