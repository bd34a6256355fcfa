/*
 * Lets the GUI side look at samples that pass through generated stream code. Each capture
 * component allocates a low holder, writes the holder's addresses into its assembly text and
 * builds that text; from then on the code fills the holder, and triggers or array reads copy it
 * out as atomic cells. Without a root there is no holder and no code, and the readers fall back on
 * what their members hold. Taps also join an engine list, through which the running audio output
 * calls their compile, offset and init passes. Holders are released through a deferred free, since
 * compiled code still carries their addresses.
 */
#include "components/dsp/streams/CaptureComponents.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/graph/InConnector.h"
#include "core/graph/InstModuleBase.h"
#include "core/graph/OutConnector.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "platform/lowmem/LowMem.h"
#include "platform/win32/Locks.h"

namespace {

using MutexLock = std::lock_guard<pf::RankedRecursiveMutex>;

constexpr int kPoly = 5;
constexpr int kMono = 6;

// The cells the code shares, read and written by host code as 32-bit atomics.
uint32_t LoadCell(const void* cell)
{
    // Relaxed order keeps a single cell whole but promises nothing between two cells; readers that
    // need several cells to agree hold the engine mutex as well.
    return __atomic_load_n(static_cast<const uint32_t*>(cell), __ATOMIC_RELAXED);
}

void StoreCell(void* cell, uint32_t value)
{
    __atomic_store_n(static_cast<uint32_t*>(cell), value, __ATOMIC_RELAXED);
}

float LoadFloatCell(const void* cell)
{
    const uint32_t bits = LoadCell(cell);
    float value;
    // The bits are copied instead of casting the pointer, as reading an integer object as a float
    // would break the aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A zero-filled low holder for a component with a root; null without one.
template <class T> T* NewHolder(const CSynthBase* root)
{
    return root ? static_cast<T*>(pf::LowAlloc(sizeof(T))) : nullptr;
}

// Frees a holder once no code compiled before can run.
void FreeHolder(void* holder, const void* engine)
{
    if (holder)
        pf::DeferLowFree(holder, engine);
}

// Input 0 takes the stream type upstream, once per stamp, while the
// component is in its module.
void SetInputType(CInstBase& inst, int stamp, int& lastStamp, int type)
{
    // The stamp is kept before the module check below, so a call that comes too early uses its
    // stamp up and a later attempt needs a new one. The members start at -1.
    if (stamp == lastStamp)
        return;
    lastStamp = stamp;
    CInstModuleBase* parent = inst.GetParent();
    // The index must lead back to this very component: being given a parent is not enough while
    // the parent's content does not hold it at that place.
    if (!parent || inst.m_indexInParent < 0 || parent->GetContentInst(inst.m_indexInParent) != &inst)
        return;
    if (CInConnector* input = inst.GetInput(0))
        input->SetInOutType(inst.NextCallId(), type);
}

// A new layout of the output's section, as the output makes one itself: an
// engine compile when the section runs on the engine's current sound
// process (a full compile of the section alone would replace that
// process), else a full compile of the section.
template <class Output> void Relayout(CSynth& engine, Output& output)
{
    bool current = false;
    {
        // The comparison and the section's full compile share one lock, so the current process
        // cannot be exchanged between them by a thread that takes the same mutex. The engine
        // compile and the message report run after the lock is released, with the decision carried
        // out in a local.
        MutexLock lock(pf::EngineMutex());
        current = engine.GetCurrentSoundProcess() == output.GetSoundProcess();
        if (!current)
            output.FullCompile();
    }
    if (current)
        engine.Compile(true);
    else
        output.ReportCompileMessages();
}

void SendTrigger(CInstBase& inst, int output, int stamp)
{
    // A missing output connector means that no trigger is sent.
    if (COutConnector* connector = inst.GetOutput(output))
        connector->SendTrigger(stamp);
}

// The ring text: ring[position mod (mask + 1)] = lane 0 of the input, then
// the position advances and wraps to 0 at the length; the input is passed
// on in out0. Empty when an address cannot go into code.
CString RingText(pf::SCaptureRing* ring, int mask)
{
    if (!ring)
        return CString();
    // The mask must be a power of two minus one. With mask 16383 and position 5, eax becomes 5,
    // then 20 bytes, then the address of ring[5].
    CString text;
    bool ok = pf::FormatCodeAddress(text, "mov eax,%d;\r\n", &ring->position);
    text += "mov eax,[eax];\r\n";
    text.AppendFormat("and eax,%d;\r\nshl eax,2;\r\n", mask);
    ok = ok && pf::FormatCodeAddress(text, "add eax,%d;\r\n", ring->ring);
    text += "fld in0[0];\r\nfstp [eax];\r\n";
    ok = ok && pf::FormatCodeAddress(text, "mov eax,%d;\r\n", &ring->position);
    text += "inc [eax];\r\n";
    // The wrap tests for equality only: with length 1024, position 1023 is stepped to 1024,
    // matches and becomes 0. A position already above the length would run on past it, so whoever
    // shortens the length must reset the position too. Both ways through the jump reach the label,
    // where ebx is restored.
    ok = ok && pf::FormatCodeAddress(text, "mov eax,%d;\r\n", &ring->length);
    text += "push ebx;\r\nmov ebx,[eax];\r\n";
    ok = ok && pf::FormatCodeAddress(text, "mov eax,%d;\r\n", &ring->position);
    text += "mov eax,[eax];\r\ncmp eax,ebx;\r\njnz end;";
    ok = ok && pf::FormatCodeAddress(text, "mov eax,%d;\r\n", &ring->position);
    text += "mov [eax],0;\r\nend:pop ebx;\r\nmovaps xmm0,in0;\r\nmovaps out0,xmm0;\r\n";
    // After one failed address the later ones are no longer appended, so the text has gaps and is
    // dropped as a whole.
    return ok ? text : CString();
}

} // namespace

// ===========================================================================
// CInstStreamTap
// ===========================================================================

CInstStreamTap::CInstStreamTap(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY, ETapList list)
    : CInstDynBase2(root, parent, symbol, gridX, gridY), m_pEngine(dynamic_cast<CSynth*>(root)), m_list(list)
{
    // With a root that is null or not a CSynth the engine pointer is null, and the tap stays
    // outside the lists for its whole life.
    Join();
}

CInstStreamTap::~CInstStreamTap()
{
    // Does nothing if UnlinkAll has already taken the tap out.
    Leave();
}

void CInstStreamTap::Join()
{
    // The flag makes joining and leaving repeatable: a second Join adds no second entry, and a
    // Leave without an entry removes nothing.
    if (!m_pEngine || m_bListed)
        return;
    m_bListed = true;
    if (m_list == ETapList::kMono)
        m_pEngine->AddMonoTap(this);
    else
        m_pEngine->AddGraphTap(this);
}

void CInstStreamTap::Leave()
{
    if (!m_pEngine || !m_bListed)
        return;
    m_bListed = false;
    if (m_list == ETapList::kMono)
        m_pEngine->RemoveMonoTap(this);
    else
        m_pEngine->RemoveGraphTap(this);
}

void CInstStreamTap::UnlinkAll()
{
    // Leaving before the links go, and joining only after they are back in RelinkAll, keeps the
    // tap out of the engine's list for as long as its links are being changed.
    Leave();
    CInstDynBase2::UnlinkAll();
}

void CInstStreamTap::RelinkAll()
{
    CInstDynBase2::RelinkAll();
    Join();
}

void CInstStreamTap::L2R_ReLink(int stamp, short /*index*/)
{
    if (!m_pEngine)
        return;
    // The output finds blocks that need a new layout only above its inputs,
    // and a tap is not there: a tap whose block, or a block above it, was
    // built since the last layout asks for the new layout itself.
    const bool layout = NeedsAllocation() || pf::SectionNeedsAllocation(GetInput(0), NextCallId());
    // Only the output that matches the audio state is addressed; with neither running, the relink
    // ends here. When no new layout is needed, the output receives an ordinary relink with the
    // caller's stamp.
    if (CSynth::GetAudioState() == CSynth::kAudioAsio && m_pEngine->m_pAsioOut) {
        if (layout)
            Relayout(*m_pEngine, *m_pEngine->m_pAsioOut);
        else if (auto* output = dynamic_cast<CInstBase*>(m_pEngine->m_pAsioOut))
            output->L2R_ReLink(stamp, 0);
    } else if (CSynth::GetAudioState() == CSynth::kAudioDirectSound && m_pEngine->m_pDirectSoundOut) {
        if (layout)
            Relayout(*m_pEngine, *m_pEngine->m_pDirectSoundOut);
        else if (auto* output = dynamic_cast<CInstBase*>(m_pEngine->m_pDirectSoundOut))
            output->L2R_ReLink(stamp, 0);
    }
}

bool CInstStreamTap::L2R_AmIRunning(int /*stamp*/, short /*index*/)
{
    // A tap has no stream output whose links could be asked, so the question is answered here.
    return true;
}

void CInstStreamTap::Compile(int stamp, BYTE* dataBlock, int stage, pf::CodeSink& code)
{
    // No link downstream pulls on a tap, so this pass and the two below enter the component's own
    // right-to-left passes directly, with index 0.
    R2L_Compile(stamp, dataBlock, stage, code, 0);
}

void CInstStreamTap::AllocateOffsets(int stamp, int& size)
{
    R2L_AllocateOffsets(stamp, size, 0);
}

void CInstStreamTap::InitData(int stamp, CSoundProcess* process, int lane)
{
    R2L_InitSound(stamp, process, lane, 0);
}

// ===========================================================================
// Mono to Float
// ===========================================================================

CInstMonoToFloat::CInstMonoToFloat(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstStreamTap(root, parent, symbol, gridX, gridY, ETapList::kMono),
      m_pSample(NewHolder<float>(GetRoot()))
{
    CString text;
    // The code is built only when the holder exists and its address can go into the text. Every
    // run overwrites the same cell, so it holds just the newest sample.
    if (m_pSample && pf::FormatCodeAddress(text, "mov eax,%d;\r\n", m_pSample)) {
        m_asmText = text + "fld in0[0];\r\nfstp [eax];\r\n";
        BuildCode();
    }
}

CInstMonoToFloat::~CInstMonoToFloat()
{
    FreeHolder(m_pSample, Engine());
}

void CInstMonoToFloat::OnAfterLoad()
{
    if (GetRoot())
        L2R_LinkChanged(NextCallId(), 0);
}

float CInstMonoToFloat::R2L_GetFloat(int /*stamp*/, short /*index*/)
{
    return m_value;
}

void CInstMonoToFloat::L2R_TriggerId(int stamp, short /*index*/)
{
    // One cell needs no mutex, as its load is whole by itself. The value starts at 0, so a first
    // sample of 0 sends no trigger, while a NaN compares unequal even to itself and sends one each
    // time.
    const float sample = m_pSample ? LoadFloatCell(m_pSample) : 0.0f;
    if (sample == m_value)
        return;
    // Stored before the trigger goes out, so that a receiver which reads the float in response
    // gets the new value.
    m_value = sample;
    SendTrigger(*this, 0, stamp);
}

CString CInstMonoToFloat::GetTypeName()
{
    return "Mono to Float";
}

CString CInstMonoToFloat::GetHelpText()
{
    return "Allows you to take an instant sample of data from a Mono stream";
}

void CInstMonoToFloat::L2R_LinkChanged(int stamp, short /*index*/)
{
    SetInputType(*this, stamp, m_linkStamp, kMono);
}

// ===========================================================================
// Mono to Graph (233)
// ===========================================================================

CInstMonoToGraph::CInstMonoToGraph(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstStreamTap(root, parent, symbol, gridX, gridY, ETapList::kGraph),
      m_pRing(NewHolder<pf::SCaptureRing>(GetRoot())),
      m_array(1024, 0.0f)
{
    // The holder comes zero-filled, and a length of 0 would not match the position after its first
    // step, so the length has to be set before any code runs. It agrees with the initial size of
    // the array.
    if (m_pRing)
        StoreCell(&m_pRing->length, 1024);
    m_asmText = RingText(m_pRing, pf::SCaptureRing::kCapacity - 1);
    if (!m_asmText.IsEmpty())
        BuildCode();
}

CInstMonoToGraph::~CInstMonoToGraph()
{
    FreeHolder(m_pRing, Engine());
}

void CInstMonoToGraph::OnAfterLoad()
{
    if (!GetRoot())
        return;
    L2R_LinkChanged(NextCallId(), 0);
    // Replaces the initial 1024 by the value at input 1.
    TakeLength(NextCallId());
}

void CInstMonoToGraph::L2R_TriggerId(int stamp, short index)
{
    if (index == 2) {
        // The copy is finished before the trigger, so a receiver that fetches the array sees the
        // new snapshot. A length change on input 1 sends no trigger.
        CopyRing();
        SendTrigger(*this, 0, stamp);
    } else if (index == 1) {
        TakeLength(stamp);
    }
}

void CInstMonoToGraph::TakeLength(int stamp)
{
    CInConnector* count = GetInput(1);
    // A count of 0 or -3 becomes 1, 20000 becomes 16384, and a missing connector gives 1. The
    // lower bound keeps length - 1 a valid index in CopyRing.
    const int n = std::clamp(count ? count->GetInt(stamp) : 1, 1, int(pf::SCaptureRing::kCapacity));
    m_array.assign(size_t(n), 0.0f);
    if (!m_pRing)
        return;
    MutexLock engine(pf::EngineMutex());
    // Position and length change under one lock, so the generated code does not meet a short
    // length with a position beyond it.
    StoreCell(&m_pRing->position, 0);
    StoreCell(&m_pRing->length, uint32_t(n));
}

void CInstMonoToGraph::CopyRing()
{
    if (!m_pRing)
        return;
    MutexLock engine(pf::EngineMutex());
    // Both cells are clamped before they serve as indices, which bounds the loops whatever the
    // cells hold.
    const int length = std::clamp(int(LoadCell(&m_pRing->length)), 1, int(pf::SCaptureRing::kCapacity));
    const int position = std::clamp(int(LoadCell(&m_pRing->position)), 0, length - 1);
    m_array.resize(size_t(length));
    size_t out = 0;
    // The position is the next cell to be written and therefore the oldest one. With length 4 and
    // position 1 the entries are taken as 1, 2, 3, then 0, so the newest sample comes last.
    for (int i = position; i < length; ++i)
        m_array[out++] = LoadFloatCell(&m_pRing->ring[i]);
    for (int i = 0; i < position; ++i)
        m_array[out++] = LoadFloatCell(&m_pRing->ring[i]);
}

CString CInstMonoToGraph::GetTypeName()
{
    return "Mono to Graph";
}

CString CInstMonoToGraph::GetHelpText()
{
    return "Takes a snapshot of samples from a mono signal. Use this to look at a signal on a display";
}

CFloatArray* CInstMonoToGraph::R2L_GetFloatArray(int /*stamp*/, short /*index*/)
{
    // Hands out the member itself, unrefreshed: its contents change only on triggers and at load.
    return &m_array;
}

void CInstMonoToGraph::L2R_LinkChanged(int stamp, short /*index*/)
{
    SetInputType(*this, stamp, m_linkStamp, kMono);
}

// ===========================================================================
// Mono to Graph (159)
// ===========================================================================

CInstMonoToGraphBuffer::CInstMonoToGraphBuffer(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstDynBase2(root, parent, symbol, gridX, gridY),
      m_pEngine(GetRoot()),
      m_pRing(NewHolder<pf::SCaptureRing>(GetRoot())),
      m_array(kShown, 0.0f)
{
    // The length stays at 1024 for the component's life, so the position runs from 0 to 1023 and
    // the mask 2047 leaves it unchanged.
    if (m_pRing)
        StoreCell(&m_pRing->length, 1024);
    m_asmText = RingText(m_pRing, 2047);
    if (!m_asmText.IsEmpty())
        BuildCode();
}

CInstMonoToGraphBuffer::~CInstMonoToGraphBuffer()
{
    FreeHolder(m_pRing, m_pEngine);
}

void CInstMonoToGraphBuffer::OnAfterLoad()
{
    if (GetRoot())
        L2R_LinkChanged(NextCallId(), 0);
}

CString CInstMonoToGraphBuffer::GetTypeName()
{
    return "Mono to Graph";
}

CString CInstMonoToGraphBuffer::GetHelpText()
{
    return "Creates a graph from a mono signal. Use this to look at a signal on a display";
}

CFloatArray* CInstMonoToGraphBuffer::R2L_GetFloatArray(int /*stamp*/, short /*index*/)
{
    if (m_pRing) {
        MutexLock engine(pf::EngineMutex());
        // Entries are taken in ring order without looking at the position, so the write point may
        // lie inside the range shown. Unlike the other Mono to Graph, each read refreshes the
        // array.
        for (size_t i = 0; i < size_t(kShown); ++i)
            m_array[i] = LoadFloatCell(&m_pRing->ring[i]);
    }
    return &m_array;
}

void CInstMonoToGraphBuffer::L2R_LinkChanged(int stamp, short /*index*/)
{
    SetInputType(*this, stamp, m_linkStamp, kMono);
}

// ===========================================================================
// Poly to Graph
// ===========================================================================

CInstPolyToGraph::CInstPolyToGraph(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstDynBase2(root, parent, symbol, gridX, gridY),
      m_pEngine(GetRoot()),
      m_pSlots(NewHolder<pf::SCaptureSlots>(GetRoot()))
{
    // Lane 0 of the counter picks the slot: at 3, the index is shifted to 48 bytes, which is
    // slots[3][0]. The counter then grows by one but is held at 2047, so once the first 2,048
    // samples are in, each further one overwrites the last slot.
    CString text = "float counter=0.0;\r\nfloat idx=0.0;\r\nfloat constOne=1.0;\r\nfloat size=2047;\r\n"
                   "movaps xmm0,in0;\r\nmovaps out0,xmm0;\r\nfld counter[0];\r\nfistp idx[0];\r\n"
                   "mov eax,idx[0];\r\nshl eax,4;\r\n";
    if (m_pSlots && pf::FormatCodeAddress(text, "add eax,%d;\r\n", m_pSlots->slots)) {
        m_asmText = text
            + "fld in0[0];\r\nfstp [eax];\r\nmovaps xmm0,counter;\r\naddps xmm0,constOne;\r\n"
              "minps xmm0,size;\r\nmovaps counter,xmm0;\r\n";
        BuildCode();
    }
}

CInstPolyToGraph::~CInstPolyToGraph()
{
    FreeHolder(m_pSlots, m_pEngine);
}

void CInstPolyToGraph::OnAfterLoad()
{
    if (GetRoot())
        L2R_LinkChanged(NextCallId(), 0);
}

void CInstPolyToGraph::L2R_TriggerId(int /*stamp*/, short index)
{
    // Passes the trigger on under a fresh stamp; triggers on other inputs are ignored.
    if (index == 1)
        SendTrigger(*this, 1, NextCallId());
}

CString CInstPolyToGraph::GetTypeName()
{
    return "Poly to Graph";
}

CString CInstPolyToGraph::GetHelpText()
{
    return "Takes only the first 2048 samples from a poly signal and puts them in a float array";
}

CFloatArray* CInstPolyToGraph::R2L_GetFloatArray(int /*stamp*/, short /*index*/)
{
    // The array starts empty and gets its full size at the first read, with or without a holder.
    m_array.resize(pf::SCaptureSlots::kCount);
    if (m_pSlots) {
        MutexLock engine(pf::EngineMutex());
        // All slots are copied, including those that the code has not reached yet.
        for (size_t i = 0; i < m_array.size(); ++i)
            m_array[i] = LoadFloatCell(&m_pSlots->slots[i][0]);
    }
    return &m_array;
}

void CInstPolyToGraph::L2R_LinkChanged(int stamp, short /*index*/)
{
    SetInputType(*this, stamp, m_linkStamp, kPoly);
}
