#include "components/dsp/sources/Sources.h"

#include <mutex>

#include "codegen/assemblers/ProcessorFeatures.h"
#include "components/dsp/streams/StreamText_p.h"
#include "core/graph/OutConnector.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "engine/SynthTables.h"
#include "platform/mfc/Collections.h"
#include "platform/win32/Locks.h"

using namespace pf::stream_text;

namespace {

// The engine mutex, taken for a component inside an engine; outside one
// there is no voice to guard.
std::unique_lock<pf::RankedRecursiveMutex> LockEngine(const CSynth* engine)
{
    std::unique_lock<pf::RankedRecursiveMutex> lock(pf::EngineMutex(), std::defer_lock);
    if (engine)
        lock.lock();
    return lock;
}

// Sine's text. The SSE2 variant needs the table's address in its text; it is
// null only when the tables could not be built (reported then), and the
// variant without SSE2 reads the table through the assembler's own name.
CString SourceSineText(bool sse2)
{
    CString text = "float var=0.0;float one=1.0;float mult=65536;float half=0.5;";
    CString address;
    const bool tableInText
        = sse2 && GetSineTable() && pf::FormatCodeAddress(address, "int psine=%d;", GetSineTable());
    if (tableInText)
        text += "int mask=65535;" + address;
    text += "float prev=0.0;";
    text += SyncText(2);
    text += "movaps xmm0,xmm1;addps xmm0,in1;mulps xmm0,mult;";
    if (tableInText) {
        // Four table addresses.
        text += "cvtps2dq xmm2,xmm0;pand xmm2,mask;pslld xmm2,2;paddd xmm2,psine;";
        if (GetLaneFormsFlag()) {
            // The lane form: four scalar loads gathered into one register.
            text += GatherText(2, "out0");
            text += "movaps out0,xmm4;";
        } else {
            // Each lane's address in turn comes to the low lane.
            for (int lane = 0; lane < 4; ++lane) {
                if (lane > 0)
                    text += "shufps xmm2,xmm2,57;";
                text.AppendFormat("movd eax,xmm2;fld [eax];fstp out0[%d];", lane);
            }
        }
    } else {
        text += "movaps out0,xmm0;";
        text += PerLane(kSineLookup);
    }
    text += "movaps xmm0,in0;mulps xmm0,half;addps xmm0,xmm1;";
    text += kPhaseWrap;
    return text;
}

CString RampText(bool /*sse2*/)
{
    CString text = "float var=0.0;float one=1.0;float half=0.5;float prev=0.0;";
    text += SyncText(1);
    // The output is the phase before the advance.
    text += "movaps xmm0,xmm1;movaps out0,xmm0;";
    text += "movaps xmm0,in0;mulps xmm0,half;addps xmm0,xmm1;";
    return text + kPhaseWrap;
}

CString SineLfoText(bool /*sse2*/)
{
    CString text = "float var=0.0;float one=1.0;float four=4.0;float mult=65536;";
    text += kQuarterRateTest;
    text += "movaps xmm0,in0;mulps xmm0,four;addps xmm0,var;";
    text += kPhaseWrap;
    text += "addps xmm0,in1;mulps xmm0,mult;movaps out0,xmm0;";
    return text + PerLane(kSineLookup) + "end:";
}

CString RampLfoText(bool /*sse2*/)
{
    CString text = "float var=0.0;float one=1.0;";
    text += kQuarterRateTest;
    text += "movaps xmm0,in0;addps xmm0,var;";
    text += kPhaseWrap;
    return text + "movaps out0,xmm0;end:";
}

struct SPhaseSourceRow {
    EPhaseSource member;
    CString (*text)(bool sse2);
    bool classWide;
    const char* name;
    const char* helpText;
};

// clang-format off
const SPhaseSourceRow kPhaseSources[] = {
    {EPhaseSource::kSine,    &SourceSineText,    true,  "Sine",     "Basic Sine wave oscillator"},
    {EPhaseSource::kRamp,    &RampText,    false, "Ramp",     "Non-bandlimited ramp wave running between zero and one"},
    {EPhaseSource::kSineLfo, &SineLfoText, false, "Sine LFO", "Low frequency Sine wave oscillator"},
    {EPhaseSource::kRampLfo, &RampLfoText, false, "Ramp LFO", ""},
};
// clang-format on

static_assert(sizeof kPhaseSources / sizeof kPhaseSources[0] == size_t(EPhaseSource::kCount), "one row each");

pf::ClassWideCode g_sourceClassCode[size_t(EPhaseSource::kCount)];

} // namespace

// ===========================================================================
// CInstPhaseSource
// ===========================================================================

CInstPhaseSource::CInstPhaseSource(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
    BYTE gridX, BYTE gridY, EPhaseSource member)
    : CInstTableFamily(root, parent, symbol, gridX, gridY)
{
    const SPhaseSourceRow& row = kPhaseSources[size_t(member)];
    m_asmText = Lines(row.text(GetSse2Flag()));
    Assemble(row.name, row.helpText, row.classWide ? &g_sourceClassCode[size_t(member)] : nullptr);
}

// ===========================================================================
// CInstImpulse
// ===========================================================================

CInstImpulse::CInstImpulse(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstDynBase2(root, parent, symbol, gridX, gridY), m_pSynth(dynamic_cast<CSynth*>(root))
{
    // "freq" restarts at 1 in a lane whenever a voice starts there.
    m_asmText = Lines("float freq=1.0;float zero=0.0;movaps xmm0,freq;movaps out0,xmm0;movaps xmm0,zero;"
                      "movaps freq,xmm0;");
    BuildCode();
    OnRelinked();
}

CInstImpulse::~CInstImpulse()
{
    if (!m_pSynth)
        return;
    OnUnlinked();
    const auto lock = LockEngine(m_pSynth);
    for (CSoundProcess* process : m_processes)
        process->RemoveUser(this);
    m_processes.clear();
}

void CInstImpulse::RemoveVoiceRef(CSoundProcessBase* process)
{
    const auto lock = LockEngine(m_pSynth);
    m_bBusy = 0;
    pf::RemoveEvery(m_processes, dynamic_cast<CSoundProcess*>(process));
}

void CInstImpulse::RebuildVoiceLinks(int /*compileKey*/, BYTE* /*dataBlock*/)
{
    // A stamp of its own: a walk of another voice source with the compile's
    // stamp has marked the components it passed, and would hide them.
    const int stamp = NextCallId();
    m_sectionOwners.clear();
    for (COutConnector* output : m_outputs)
        output->GetCompileInsts(stamp, &m_sectionOwners);
}

void CInstImpulse::L2R_TriggerId(int /*stamp*/, short /*index*/)
{
    if (!m_pSynth)
        return;
    const auto lock = LockEngine(m_pSynth);
    if (m_bBusy)
        return;
    m_bBusy = 1;
    // Lane 0 sounds with its gate off: the engine frees it once no voice
    // envelope holds it.
    auto* process = new CSoundProcess(m_pSynth);
    process->ResetLane(0, true);
    process->ReleaseLane(0);
    m_processes.push_back(process);
    process->AddUser(this);
    // Every lane starts, so each holds its variables' declared values (the
    // sine table's address among them); only lane 0 is active.
    const int stamp = NextCallId();
    for (CInstBase* owner : m_sectionOwners) {
        for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane)
            owner->OnVoiceLaneStart(stamp, process, lane);
        owner->OnVoiceProcessNew(process);
    }
}

CString CInstImpulse::GetTypeName()
{
    return "Impulse";
}

void CInstImpulse::UnlinkAll()
{
    CInstDynBase2::UnlinkAll();
    OnUnlinked();
}

void CInstImpulse::RelinkAll()
{
    CInstDynBase2::RelinkAll();
    OnRelinked();
}

void CInstImpulse::OnUnlinked()
{
    if (m_pSynth)
        m_pSynth->RemoveVoiceSource(this);
}

void CInstImpulse::OnRelinked()
{
    if (m_pSynth)
        m_pSynth->AddVoiceSource(this);
}

CString CInstImpulse::GetHelpText()
{
    return "Generates an impulse signal. This has a value of one as the first sample and zero for all others";
}

// ===========================================================================
// CInstMonoTestOsc
// ===========================================================================

CInstMonoTestOsc::CInstMonoTestOsc(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{
    m_records.emplace_back("one", 1.0f);
    m_records.emplace_back("var", 0.0f);
    m_records.emplace_back("freq", 0.0f);
}

void CInstMonoTestOsc::R2L_AllocateOffsets(int passStamp, int& offset, short /*index*/)
{
    if (passStamp == m_allocationStamp)
        return;
    m_allocationStamp = passStamp;
    m_outOffset = offset;
    offset += 16;
    for (CAsmFloatVar& record : m_records) {
        record.m_offset = offset;
        offset += 16;
    }
}

void CInstMonoTestOsc::R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane, short /*index*/)
{
    BYTE* block = process ? process->GetDataBlock() : nullptr;
    if (!block || lane < 0 || lane > 3 || m_outOffset < pf::kZeroSlotEnd)
        return;
    if (passStamp != m_initStamp) {
        m_initStamp = passStamp;
        for (const CAsmFloatVar& record : m_records)
            pf::StoreDataFloat(block, record.m_offset + 4 * lane, record.m_value);
    }
    pf::StoreDataFloat(block, m_outOffset + 4 * lane, 0.0f);
}

int CInstMonoTestOsc::R2L_GetOffset(short /*index*/)
{
    return m_outOffset;
}

CString CInstMonoTestOsc::GetTypeName()
{
    return "Mono Test";
}
