/*
 * Keeps one process-wide record of the host's transport values and gives schematics two ways to
 * read it. Value components load a cell when an output is pulled; stream components write the
 * cell's address into assembly text once, so their compiled code reads memory without calling back
 * here. Timing Info instead holds its own copies and fires an output when one changes. Components
 * add themselves to the engine and the listener lists on construction or relink, and take
 * themselves out on unlink and destruction. Sample Position adds one indirection, because the
 * float it reads moves with the engine's current sound process.
 */
#include "components/io/plugins/HostTransport.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>

#include "core/graph/OutConnector.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "platform/lowmem/LowMem.h"
#include "platform/win32/Locks.h"

namespace {

// The record and the always-zero float share one low block, made once.
struct TransportBlock {
    pf::HostTransportRecord record;
    // Sample Position code points here when it has no data block, so a write to this float would
    // show up as a false position in each such component.
    float zero = 0.0f;
};

// The static's initialiser runs once, at the first call from whichever thread, and later calls
// return the same object. That keeps addresses already written into generated code valid.
TransportBlock& Block()
{
    // Never freed: compiled code may read the cells until the program ends.
    // Should low memory be exhausted this early, the record lives in
    // ordinary storage and the stream components, whose texts refuse the
    // address, read nothing.
    static TransportBlock* block = [] {
        TransportBlock* low = pf::LowNew<TransportBlock>();
        return low ? low : new TransportBlock;
    }();
    return *block;
}

std::array<std::vector<CInstBase*>, 6>& Listeners()
{
    // The size has to match the number of HostList enumerators.
    static std::array<std::vector<CInstBase*>, 6> lists;
    return lists;
}

std::vector<CInstBase*>& ListOf(pf::HostList list)
{
    // The enumerator is the index: kEditorOpen is 0 and kTimingInfo is 5. operator[] does no range
    // check, so a seventh enumerator needs a larger array first.
    return Listeners()[size_t(list)];
}

} // namespace

namespace pf {

HostTransportRecord& HostTransport()
{
    return Block().record;
}

const float* AlwaysZeroFloat()
{
    return &Block().zero;
}

void AddHostListener(HostList list, CInstBase* inst)
{
    // The lists have no lock of their own; they rely on the caller holding the graph lock. The
    // check comes before the list is touched.
    CheckGraphChange();
    ListOf(list).push_back(inst);
}

void RemoveHostListener(HostList list, CInstBase* inst)
{
    CheckGraphChange();
    std::vector<CInstBase*>& listeners = ListOf(list);
    // std::remove moves the kept entries forward and erase cuts off the tail, so removing A from
    // [A, B, A] leaves [B]. A component that joined twice is therefore gone after one removal.
    listeners.erase(std::remove(listeners.begin(), listeners.end(), inst), listeners.end());
}

const std::vector<CInstBase*>& GetHostListeners(HostList list)
{
    // This is the live list, not a copy. Adding or removing a listener while iterating over it
    // invalidates the iterators.
    return ListOf(list);
}

} // namespace pf

// ===========================================================================
// CHostValueBase
// ===========================================================================

CHostValueBase::CHostValueBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                               BYTE gridY, pf::HostList list)
    : CInstBase(root, parent, symbol, gridX, gridY), m_list(list)
{
    // Derived classes join in their own constructors, once their part
    // exists (Join is virtual).
}

CHostValueBase::~CHostValueBase()
{
    // By now a derived part is already destroyed, so only this class's registrations can be undone
    // here. An instance that was unlinked earlier passes through a second time, and the listener
    // removal then finds nothing.
    CHostValueBase::Leave();
}

void CHostValueBase::UnlinkAll()
{
    CInstBase::UnlinkAll();
    OnUnlinked();
}

void CHostValueBase::RelinkAll()
{
    // The base relinks first, so the component is whole again before Join makes it visible to the
    // engine and the list.
    CInstBase::RelinkAll();
    OnRelinked();
}

void CHostValueBase::OnUnlinked()
{
    // The virtual call matters: for Sample Rate it reaches the override, which also leaves the
    // engine's sample-rate list.
    Leave();
}

void CHostValueBase::OnRelinked()
{
    Join();
}

void CHostValueBase::Join()
{
    // A component without a root belongs to no engine and stays out of both places.
    if (!GetRoot())
        return;
    GetRoot()->RegisterInst(this);
    pf::AddHostListener(m_list, this);
}

void CHostValueBase::Leave()
{
    // On unlink this runs after CInstBase::UnlinkAll, so it depends on the root still being set at
    // that point. With a null root the listener entry would stay behind.
    if (!GetRoot())
        return;
    GetRoot()->UnregisterInst(this);
    pf::RemoveHostListener(m_list, this);
}

CSynth* CHostValueBase::Engine()
{
    // Gives null without a root, and also when the root is a CSynthBase that is not a CSynth, so
    // callers test the result.
    return dynamic_cast<CSynth*>(GetRoot());
}

// ===========================================================================
// VST Editor Open, Is Playing, Tempo, Offline Mode
// ===========================================================================

CInstVstEditorOpen::CInstVstEditorOpen(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                       BYTE gridX, BYTE gridY)
    : CHostValueBase(root, parent, symbol, gridX, gridY, pf::HostList::kEditorOpen)
{
    // This class does not override Join, so the base version registers it.
    Join();
}

bool CInstVstEditorOpen::R2L_GetBoolean(int /*stamp*/, short /*index*/)
{
    // Unlike the other cells this one is an integer, and it starts at 1, so the answer is true
    // until something stores 0. Relaxed order is enough because the value stands alone and guards
    // no other data.
    return pf::HostTransport().editorOpen.load(std::memory_order_relaxed) != 0;
}

CString CInstVstEditorOpen::GetTypeName()
{
    return "VST Editor Open";
}

CString CInstVstEditorOpen::GetHelpText()
{
    return "Returns True if the editor window for an exported VST is open in a host";
}

CInstIsPlaying::CInstIsPlaying(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                               BYTE gridY)
    : CHostValueBase(root, parent, symbol, gridX, gridY, pf::HostList::kIsPlaying)
{
    Join();
}

bool CInstIsPlaying::R2L_GetBoolean(int /*stamp*/, short /*index*/)
{
    return pf::HostTransport().isPlaying.load(std::memory_order_relaxed) != 0.0f;
}

CString CInstIsPlaying::GetTypeName()
{
    return "Is Playing";
}

CString CInstIsPlaying::GetHelpText()
{
    return "When your VST is used within a host this component will output Outputs 1.0 when the host is playing "
           "and 0.0 otherwise";
}

CInstTempo::CInstTempo(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CHostValueBase(root, parent, symbol, gridX, gridY, pf::HostList::kTempo)
{
    Join();
}

float CInstTempo::R2L_GetFloat(int /*stamp*/, short /*index*/)
{
    // Answers 120.0 until a writer stores another tempo.
    return pf::HostTransport().tempo.load(std::memory_order_relaxed);
}

CString CInstTempo::GetTypeName()
{
    return "Tempo";
}

CString CInstTempo::GetHelpText()
{
    return "Outputs the current song's tempo when your VST is used within a host";
}

CInstOfflineMode::CInstOfflineMode(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                                   BYTE gridY)
    : CHostValueBase(root, parent, symbol, gridX, gridY, pf::HostList::kOfflineMode)
{
    Join();
}

bool CInstOfflineMode::R2L_GetBoolean(int /*stamp*/, short /*index*/)
{
    return pf::HostTransport().offline.load(std::memory_order_relaxed) != 0.0f;
}

CString CInstOfflineMode::GetTypeName()
{
    return "Offline Mode";
}

CString CInstOfflineMode::GetHelpText()
{
    return "When used inside an exported VST this component will determine whether the host is in offline mode or "
           "not";
}

// ===========================================================================
// Sample Rate
// ===========================================================================

CInstSampleRate::CInstSampleRate(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                                 BYTE gridY)
    : CHostValueBase(root, parent, symbol, gridX, gridY, pf::HostList::kSampleRate)
{
    // Inside this constructor the virtual call reaches CInstSampleRate::Join, so the sample-rate
    // list is joined too. From the base constructor it would not be.
    Join();
}

// The base destructor can no longer reach this class's Leave, so the entry in the engine's
// sample-rate list has to go here, or the engine would keep a pointer to a destroyed component.
CInstSampleRate::~CInstSampleRate()
{
    // The base's destructor leaves the rest.
    if (CSynth* engine = Engine())
        engine->RemoveSampleRateInst(this);
}

void CInstSampleRate::Join()
{
    CHostValueBase::Join();
    // A root that is not a CSynth still gets the base registrations but has no rate to offer, so
    // the shared cell is left alone.
    if (CSynth* engine = Engine()) {
        engine->AddSampleRateInst(this);
        OnSampleRateChanged();
    }
}

void CInstSampleRate::Leave()
{
    CHostValueBase::Leave();
    if (CSynth* engine = Engine())
        engine->RemoveSampleRateInst(this);
}

float CInstSampleRate::R2L_GetFloat(int /*stamp*/, short /*index*/)
{
    // Reads the shared cell, not this component's own engine. With engines at 44100 and 48000,
    // every Sample Rate component answers whichever rate was stored last.
    return pf::HostTransport().sampleRate.load(std::memory_order_relaxed);
}

void CInstSampleRate::OnSampleRateChanged()
{
    CSynth* engine = Engine();
    if (!engine)
        return;
    // The store precedes the trigger, so a pull made in response already gets the new rate.
    pf::HostTransport().sampleRate.store(engine->GetSampleRate(), std::memory_order_relaxed);
    if (COutConnector* output = GetOutput(0))
        output->SendTrigger(NextCallId());
}

CString CInstSampleRate::GetTypeName()
{
    return "Sample Rate";
}

CString CInstSampleRate::GetHelpText()
{
    return "Outputs the current sample rate within Patchforge or a host";
}

// ===========================================================================
// Timing Info
// ===========================================================================

CInstTimingInfo::CInstTimingInfo(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                                 BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{
    if (CSynth* engine = Engine()) {
        // Copied directly instead of through SetTimingInfo, so construction fires no output.
        // Without an engine the default of 44100 stays.
        m_sampleRate = engine->GetSampleRate();
        Join();
    }
}

CInstTimingInfo::~CInstTimingInfo()
{
    Leave();
}

void CInstTimingInfo::Join()
{
    // Unlike CHostValueBase, this needs a real CSynth: with another kind of root it registers
    // nowhere. Leave undoes the same three registrations under the same test.
    CSynth* engine = Engine();
    if (!engine)
        return;
    engine->AddSampleRateInst(this);
    engine->RegisterInst(this);
    pf::AddHostListener(pf::HostList::kTimingInfo, this);
}

void CInstTimingInfo::Leave()
{
    CSynth* engine = Engine();
    if (!engine)
        return;
    engine->RemoveSampleRateInst(this);
    engine->UnregisterInst(this);
    pf::RemoveHostListener(pf::HostList::kTimingInfo, this);
}

CSynth* CInstTimingInfo::Engine()
{
    return dynamic_cast<CSynth*>(GetRoot());
}

float CInstTimingInfo::R2L_GetFloat(int /*stamp*/, short index)
{
    switch (index) {
    case 0:
        return m_sampleRate;
    case 1:
        return m_tempo;
    case 2:
        return m_playing ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}

bool CInstTimingInfo::R2L_GetBoolean(int /*stamp*/, short index)
{
    return index == 2 && m_playing;
}

void CInstTimingInfo::L2R_TriggerId(int stamp, short /*index*/)
{
    // The trigger's own stamp is passed on to the pull. The value replaces the stored tempo, so if
    // 140 arrives here, a later SetTimingInfo with 140 sees no change and does not fire output 1.
    if (CInConnector* input = GetInput(0))
        m_tempo = input->GetFloat(stamp);
}

void CInstTimingInfo::UnlinkAll()
{
    CInstBase::UnlinkAll();
    OnUnlinked();
}

void CInstTimingInfo::RelinkAll()
{
    CInstBase::RelinkAll();
    OnRelinked();
}

void CInstTimingInfo::OnUnlinked()
{
    Leave();
}

void CInstTimingInfo::OnRelinked()
{
    Join();
    // The engine's rate may have changed while the component was off its list. Output 0 fires only
    // if the rate differs from the stored one.
    OnSampleRateChanged();
}

void CInstTimingInfo::OnSampleRateChanged()
{
    if (CSynth* engine = Engine())
        SetTimingInfo(engine->GetSampleRate(), -1.0f, -1);
}

void CInstTimingInfo::SetTimingInfo(float sampleRate, float tempo, short playing)
{
    // Each value is stored before its output fires, so a pull in response sees it. With 44100
    // stored, a call with (48000, -1, -1) fires output 0 only, and repeating it fires nothing.
    if (sampleRate != m_sampleRate && sampleRate != -1.0f) {
        m_sampleRate = sampleRate;
        Fire(0);
    }
    if (tempo != m_tempo && tempo != -1.0f) {
        m_tempo = tempo;
        Fire(1);
    }
    // Any positive number counts as playing, so 5 becomes 1. A playing of -1 gives 0 here, and the
    // second test below keeps that from being taken as a stop.
    const BYTE nowPlaying = playing > 0 ? 1 : 0;
    if (nowPlaying != m_playing && playing != -1) {
        m_playing = nowPlaying;
        Fire(2);
    }
}

void CInstTimingInfo::Fire(int output)
{
    // Each call draws a fresh stamp, so three changed values send three separate triggers.
    if (COutConnector* connector = GetOutput(output))
        connector->SendTrigger(NextCallId());
}

CString CInstTimingInfo::GetTypeName()
{
    return "Timing Info";
}

CString CInstTimingInfo::GetHelpText()
{
    return "Provides information relating to timing and playback when your VST is used inside a host.\nThe BPM "
           "input is provided so that you can test your schematic with a particular tempo value";
}

// ===========================================================================
// The transport stream components
// ===========================================================================

CHostStreamBase::CHostStreamBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                                 BYTE gridY, const std::vector<const void*>& cells)
    : CInstDynBase2(root, parent, symbol, gridX, gridY)
{
    // Without a root there is no code to build, and the text stays as the base left it.
    if (!root)
        return;
    for (size_t i = 0; i < cells.size(); ++i) {
        CString load;
        // An address the text cannot carry ends the constructor before BuildCode, so no load from
        // that cell is ever compiled.
        if (!pf::FormatCodeAddress(load, "mov eax,%d;", cells[i]))
            return;
        CString lanes;
        // fld pushes the cell once, three fst copy it to lanes 0 to 2, and fstp writes lane 3 and
        // pops, leaving the FPU stack as it was. For i = 1 all four stores go to out1.
        lanes.Format("fld [eax];fst out%d[0];fst out%d[1];fst out%d[2];fstp out%d[3];", int(i), int(i), int(i),
                     int(i));
        m_asmText += load + lanes;
    }
    BuildCode();
}

// Taking the cell's address calls HostTransport, which creates the record if nothing has used it
// yet.
CInstPpqPosition::CInstPpqPosition(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                                   BYTE gridY)
    : CHostStreamBase(root, parent, symbol, gridX, gridY, {&pf::HostTransport().quarterPosition})
{
}

CString CInstPpqPosition::GetTypeName()
{
    return "PPQ Position";
}

CString CInstPpqPosition::GetHelpText()
{
    return "Outputs the current song's quarter position when your VST is used within a host. This is a floating "
           "point value, for more details see the VST sdk documentation";
}

CInstBarStartPosition::CInstBarStartPosition(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                             BYTE gridX, BYTE gridY)
    : CHostStreamBase(root, parent, symbol, gridX, gridY, {&pf::HostTransport().barStartPosition})
{
}

CString CInstBarStartPosition::GetTypeName()
{
    return "Bar Start Position";
}

CString CInstBarStartPosition::GetHelpText()
{
    return "Outputs the current song's bar start position (in 1 pulse (unit) per quarter) when your VST is used "
           "within a host. For more details see the VST sdk documentation";
}

// List order decides the outputs: the numerator goes to out0 and the denominator to out1.
CInstTimeSignature::CInstTimeSignature(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                       BYTE gridX, BYTE gridY)
    : CHostStreamBase(root, parent, symbol, gridX, gridY,
                      {&pf::HostTransport().numerator, &pf::HostTransport().denominator})
{
}

CString CInstTimeSignature::GetTypeName()
{
    return "Time Signature";
}

CString CInstTimeSignature::GetHelpText()
{
    return "Outputs the current song's time signature when your VST is used within a host. This is represented "
           "by a numerator and denominator (for example, numerator=1 & denominator=4 for time signature of 1/4 ). "
           "For more details see the VST sdk documentation";
}

// Reads the same cell as CInstTempo, but at every sample instead of on a pull.
CInstTempoStream::CInstTempoStream(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                                   BYTE gridY)
    : CHostStreamBase(root, parent, symbol, gridX, gridY, {&pf::HostTransport().tempo})
{
}

CString CInstTempoStream::GetTypeName()
{
    return "Tempo";
}

CString CInstTempoStream::GetHelpText()
{
    return "Outputs the current song's tempo when your VST is used within a host";
}

// The cell already holds 0.0 or 1.0 as a float, so the common fld text works without a conversion.
CInstIsPlayingStream::CInstIsPlayingStream(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                           BYTE gridX, BYTE gridY)
    : CHostStreamBase(root, parent, symbol, gridX, gridY, {&pf::HostTransport().isPlaying})
{
}

CString CInstIsPlayingStream::GetTypeName()
{
    return "Is Playing";
}

CString CInstIsPlayingStream::GetHelpText()
{
    return "When your VST is used within a host this component will output 1.0 when the host is playing and 0.0 "
           "otherwise";
}

// ===========================================================================
// Sample Position
// ===========================================================================

CInstSamplePosition::CInstSamplePosition(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                         BYTE gridX, BYTE gridY)
    : CInstDynBase2(root, parent, symbol, gridX, gridY),
      m_block(root ? std::make_unique<pf::EngineLowBlock>(sizeof(Cells), false, root) : nullptr)
{
    // The cell can only point at a float the code can address.
    const bool zeroIsLow = reinterpret_cast<uintptr_t>(pf::AlwaysZeroFloat()) < (uintptr_t(1) << 31);
    // Addresses must lie below 2^31 (2147483648) to fit the code. If the block or the zero float
    // fails this, m_cells stays null and the component builds no code. m_block owns the memory,
    // and Cells needs no destructor call.
    m_cells = m_block && m_block->Get() && zeroIsLow ? new (m_block->Get()) Cells{{0u}, 0.0f} : nullptr;
    if (CSynth* engine = Engine())
        engine->AddSamplePositionInst(this);
    // The position cell starts at 0, which the code would dereference as an address, so it gets a
    // real target before any code is built.
    OnSamplePosition();
    if (!m_cells)
        return;
    CString pointer;
    CString start;
    if (!pf::FormatCodeAddress(pointer, "mov eax,%d;", &m_cells->position)
        || !pf::FormatCodeAddress(start, "mov eax,%d;", &m_cells->start))
        return;
    // The first load fetches the address held in the cell, and the second the float it points to.
    // Then start is pushed and fsub leaves position minus start: 1000 with a start of 0 gives 1000
    // in all four lanes.
    m_asmText = pointer + "mov eax,[eax];fld [eax];" + start
        + "fld [eax];fsub;fst out0[0];fst out0[1];fst out0[2];fstp out0[3];";
    BuildCode();
}

CInstSamplePosition::~CInstSamplePosition()
{
    // Runs before m_block is destroyed, so the engine drops its pointer while the cells still
    // exist.
    if (CSynth* engine = Engine())
        engine->RemoveSamplePositionInst(this);
}

void CInstSamplePosition::UnlinkAll()
{
    CInstDynBase2::UnlinkAll();
    if (CSynth* engine = Engine())
        engine->RemoveSamplePositionInst(this);
    // Once off the list the component no longer hears of freed data blocks, so the cell must not
    // keep pointing into one.
    PointAt(pf::AlwaysZeroFloat());
}

void CInstSamplePosition::RelinkAll()
{
    CInstDynBase2::RelinkAll();
    if (CSynth* engine = Engine())
        engine->AddSamplePositionInst(this);
    // Sound processes may have changed while unlinked, so the target is looked up afresh.
    OnSamplePosition();
}

void CInstSamplePosition::OnSamplePosition()
{
    CSynth* engine = Engine();
    // Engine, process and data block can each be missing, and each case ends at the zero float.
    CSoundProcess* process = engine ? engine->GetCurrentSoundProcess() : nullptr;
    BYTE* block = process ? process->GetDataBlock() : nullptr;
    if (block)
        PointAt(reinterpret_cast<const float*>(block + CSoundProcess::kSamplePositionOffset));
    else
        PointAt(pf::AlwaysZeroFloat());
}

void CInstSamplePosition::ForgetDataBlock(const BYTE* block, int size)
{
    const auto* source = reinterpret_cast<const BYTE*>(GetPositionSource());
    // The range is half open. A block at 4096 with size 8192 covers up to 12287, so a slot at 4096
    // + 4144 = 8240 matches and is dropped; a cell pointing elsewhere is left alone.
    if (source >= block && source < block + size)
        PointAt(pf::AlwaysZeroFloat());
}

void CInstSamplePosition::PointAt(const float* source)
{
    // The address goes in as a single 32-bit store, so running code picks up either the old target
    // or the new one, never a mix.
    if (m_cells)
        m_cells->position.store(pf::Low32(source), std::memory_order_relaxed);
}

const float* CInstSamplePosition::GetPositionSource() const
{
    // Without cells the answer is still a readable float, so callers need no null test.
    if (!m_cells)
        return pf::AlwaysZeroFloat();
    return static_cast<const float*>(pf::FromLow32(m_cells->position.load(std::memory_order_relaxed)));
}

float CInstSamplePosition::GetStartValue() const
{
    return m_cells ? m_cells->start : 0.0f;
}

CSynth* CInstSamplePosition::Engine()
{
    return dynamic_cast<CSynth*>(GetRoot());
}

CString CInstSamplePosition::GetTypeName()
{
    return "Sample Position";
}

CString CInstSamplePosition::GetHelpText()
{
    return "Outputs the current song's sample position when your VST is used within a host";
}
