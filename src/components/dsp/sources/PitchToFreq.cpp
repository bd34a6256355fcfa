/*
 * Generates code that turns a pitch into a frequency by summing a power series for the exponential
 * and scaling it with a factor derived from the sample rate. The factor lives in a low block that
 * the code reads through a pointer cell, so a rate change only rewrites the factor and the code
 * stays as built. To hear of such changes the component registers with the synth, leaves the list
 * when unlinked or destroyed, and recomputes the factor on relinking.
 */
#include "components/dsp/sources/PitchToFreq.h"

#include <cmath>

#include "components/dsp/streams/StreamText_p.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "platform/mfc/Collections.h"

namespace {

// Used when the root is null or not a CSynth, since m_pSynth is then null.
constexpr double kSampleRateWithoutEngine = 44100.0;

// The coefficients of the series after x: 1/2!, then 1/3! to 1/12!, in the
// order of their declarations. The formatted ones are written as their 32-bit
// float values with ten decimals; that rounding is part of the result.
struct SCoefficient {
    const char* name;
    double value;
    bool formatted;
};

// clang-format off
const SCoefficient kCoefficients[] = {
    {"over2",   0.5,              false},
    {"over6",   1.0 / 6,          true},
    {"over24",  1.0 / 24,         true},
    {"over120", 1.0 / 120,        true},
    {"overf6",  1.0 / 720,        true},
    {"overf7",  1.0 / 5040,       true},
    {"overf8",  1.0 / 40320,      true},
    {"overf9",  1.0 / 362880,     true},
    {"overf10", 1.0 / 3628800,    true},
    {"overf11", 1.0 / 39916800,   true},
    {"overf12", 1.0 / 479001600,  true},
};
// clang-format on

CString Declaration(const char* name, double value, bool formatted)
{
    // Ten decimals leave the smallest terms few digits: 1/12!, about 2.0877e-9, is written as
    // 0.0000000021.
    CString line;
    if (formatted)
        line.Format("float %s=%.10f;", name, double(float(value)));
    else
        line.Format("float %s=%g;", name, value);
    return line;
}

} // namespace

CInstPitchToFreq::CInstPitchToFreq(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstDynBase2(root, parent, symbol, gridX, gridY),
      m_block(sizeof(SFactorBlock), false, root),
      m_pSynth(dynamic_cast<CSynth*>(root))
{
    if (!m_block)
        return; // low memory exhausted (reported): no code
    m_block.As<SFactorBlock>()->address = pf::Low32(m_block.Get());
    // Fills the factor before the code that reads it is built.
    OnSampleRateChanged();
    Listen();

    CString text = "float twelve=12.0;";
    text += Declaration("over12", 1.0 / 12, true);
    text.AppendFormat("float ln2=%.10f;", std::log(2.0)); // computed at run time, not rounded to a float
    text += "float minus=-57.0;float one=1.0;";
    for (const SCoefficient& c : kCoefficients)
        text += Declaration(c.name, c.value, c.formatted);
    text += pf::stream_text::kQuarterRateTest;
    // x = (pitch - 57) / 12 x ln 2; the sum 1 + x + x^2/2! ... + x^12/12!.
    text += "movaps xmm0,in0;addps xmm0,minus;mulps xmm0,over12;mulps xmm0,ln2;";
    text += "movaps xmm1,xmm0;movaps xmm7,xmm0;addps xmm7,one;";
    // xmm1 gains one power of x per pass, starting from x itself, so the first entry meets x^2 and
    // the last x^12. The table order is thus the order of exponents: moving or dropping an entry
    // would pair later coefficients with the wrong power.
    for (const SCoefficient& c : kCoefficients)
        text.AppendFormat("mulps xmm1,xmm0;movaps xmm2,xmm1;mulps xmm2,%s;addps xmm7,xmm2;", c.name);
    // Times half the factor, read through the cell.
    if (!pf::FormatCodeAddress(text, "mov eax,%d;", &m_block.As<SFactorBlock>()->address))
        return;
    // The first load fetches the block address from the cell, the second takes four floats from
    // the block's start, so the factor lanes must lie there, 16-byte aligned for movaps. Pitch 57
    // gives a sum of 1 and, at 44,100, an output of 0.01995 / 2 = 0.00998; pitch 69 gives about
    // twice that.
    text += "mov eax,[eax];movaps xmm0,[eax];mulps xmm7,xmm0;mulps xmm7,over2;movaps out0,xmm7;end:";
    m_asmText = pf::stream_text::Lines(text);
    BuildCode();
}

CInstPitchToFreq::~CInstPitchToFreq()
{
    if (m_pSynth)
        m_pSynth->RemoveSampleRateInst(this);
}

void CInstPitchToFreq::Listen()
{
    // The search keeps the instance from being listed twice, as RelinkAll may run while the
    // constructor's entry still stands.
    if (m_pSynth && pf::IndexOf(m_pSynth->GetSampleRateInsts(), static_cast<CInstBase*>(this)) < 0)
        m_pSynth->AddSampleRateInst(this);
}

void CInstPitchToFreq::UnlinkAll()
{
    CInstDynBase2::UnlinkAll();
    if (m_pSynth)
        m_pSynth->RemoveSampleRateInst(this);
}

void CInstPitchToFreq::RelinkAll()
{
    CInstDynBase2::RelinkAll();
    if (!m_pSynth)
        return;
    Listen();
    // Rate changes during the unlinked time didn't reach this instance, so its factor may be
    // stale.
    OnSampleRateChanged();
}

void CInstPitchToFreq::OnSampleRateChanged()
{
    SetFactorFor(m_pSynth ? double(m_pSynth->GetSampleRate()) : kSampleRateWithoutEngine);
}

void CInstPitchToFreq::SetFactorFor(double sampleRate)
{
    auto* block = m_block.As<SFactorBlock>();
    if (!block)
        return;
    // At 48,000 this is 440 / 24,000, about 0.01833; the lanes all get the same value because the
    // code multiplies four at once.
    const float factor = float(440.0 / (sampleRate / 2.0));
    for (float& lane : block->factor)
        pf::StoreDataFloat(reinterpret_cast<BYTE*>(&lane), 0, factor);
}

float CInstPitchToFreq::GetFactor() const
{
    const auto* block = m_block.As<SFactorBlock>();
    // Lane 0 stands for all four, which SetFactorFor keeps equal.
    return block ? pf::LoadDataFloat(reinterpret_cast<const BYTE*>(block->factor), 0) : 0.0f;
}

CString CInstPitchToFreq::GetTypeName()
{
    return "Pitch to Freq";
}

CString CInstPitchToFreq::GetHelpText()
{
    return "Converts from pitch to frequency";
}
