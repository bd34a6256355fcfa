/*
 * Keeps a program as four buffers of stage code, together with the variables and the sites in that
 * code that refer to them or to wave tables. BindVar patches a variable's address into its sites,
 * and Clone duplicates the code along with the records needed to patch it again. The same object
 * serves Events scripts: an incoming trigger or MIDI event looks up the handler's text and runs it
 * with this object as its context, and the Fire methods send out through the owner's connectors.
 * One mutex guards the handlers, the Events variables and the last MIDI bytes, and it is not held
 * while a script runs.
 */
#include "codegen/languages/Code.h"

#include <algorithm>
#include <cstring>

#include "codegen/languages/ParserEntry.h"
#include "core/graph/InstBase.h"
#include "core/graph/OutConnector.h"
#include "platform/lowmem/CodeSink.h"

namespace {

// The note and velocity of every MIDI message an Events statement sends.
constexpr int kFiredMidiData1 = 64;
constexpr int kFiredMidiData2 = 100;

// Writes v little-endian at p; sites carry no alignment.
using pf::Put32;

WORD TableKind(const CString& name)
{
    if (name == "sine")
        return kTableSine;
    if (name == "sawtooth")
        return kTableSawtooth;
    if (name == "triangle")
        return kTableTriangle;
    return kTableOther;
}

// Picks the concrete class from m_type, so the tag must agree with the object's real class for the
// casts to be valid. The caller owns the result; an unlisted type gives null, and CCode::Clone
// then leaves that variable out.
std::unique_ptr<CVar> CloneVar(const CVar& var)
{
    switch (var.m_type) {
    case kVarFloat:
        return std::unique_ptr<CVar>(static_cast<const CVarFloat&>(var).Clone());
    case kVarArray:
        return std::unique_ptr<CVar>(static_cast<const CVarArray&>(var).Clone());
    case kVarInt:
        return std::unique_ptr<CVar>(static_cast<const CVarInt&>(var).Clone());
    default:
        return nullptr;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------
CCode::CCode(CInstBase* owner, int sizeInit, int size1, int size2, int size3) : m_pOwner(owner)
{
    // Negative sizes count as 0, and the extra byte gives even an empty stage a buffer: size 0
    // allocates 1 byte, size 100 allocates 101. Only the capacity is recorded here, not the size
    // of the code.
    ReplaceStage(0, std::max(sizeInit, 0) + 1);
    ReplaceStage(1, std::max(size1, 0) + 1);
    ReplaceStage(2, std::max(size2, 0) + 1);
    ReplaceStage(3, std::max(size3, 0) + 1);
}

CCode::CCode() = default;

CCode::~CCode()
{
    for (int stage = 0; stage < 4; ++stage)
        delete[] * StageBuffer(stage);
}

// ---------------------------------------------------------------------------
// Stage buffers
// ---------------------------------------------------------------------------
BYTE** CCode::StageBuffer(int stage)
{
    switch (stage) {
    case 0:
        return &m_pCodeInit;
    case 1:
        return &m_pCode1;
    case 2:
        return &m_pCode2;
    case 3:
        return &m_pCode3;
    default:
        return nullptr;
    }
}

int* CCode::StageSizeField(int stage)
{
    switch (stage) {
    case 0:
        return &m_sizeInit;
    case 1:
        return &m_size1;
    case 2:
        return &m_size2;
    case 3:
        return &m_size3;
    default:
        return nullptr;
    }
}

BYTE* CCode::StageCode(int stage) const
{
    // The cast only lets the const getter share the lookup; nothing is modified. A stage outside 0
    // to 3 gives null here and size 0 from StageSize, which BindVar relies on to skip bad sites.
    BYTE** buffer = const_cast<CCode*>(this)->StageBuffer(stage);
    return buffer ? *buffer : nullptr;
}

int CCode::StageSize(int stage) const
{
    int* size = const_cast<CCode*>(this)->StageSizeField(stage);
    return size ? *size : 0;
}

// Frees the old buffer and installs a zero-filled one, so pointers taken earlier from StageCode
// become invalid. The stage must be 0 to 3, since the lookup result is used unchecked. The size
// field is left alone; a caller that changes the amount of code sets it itself, as Clone does.
void CCode::ReplaceStage(int stage, int capacity)
{
    BYTE** buffer = StageBuffer(stage);
    delete[] * buffer;
    *buffer = new BYTE[size_t(capacity)]();
    m_stageCapacity[stage] = capacity;
}

// ---------------------------------------------------------------------------
// Variables and table sites
// ---------------------------------------------------------------------------
CVar* CCode::FindVar(const CString& name) const
{
    for (const auto& var : m_vars) {
        if (var->m_name == name)
            return var.get();
    }
    return nullptr;
}

// Gives the variable its address and rewrites the sites that use it. Each site receives the full
// value rather than an adjustment, so binding again with another offset works. An unknown name is
// ignored.
void CCode::BindVar(const CString& name, int32_t offset)
{
    CVar* var = FindVar(name);
    if (var == nullptr)
        return;
    var->m_offset = offset;
    for (int i = 0; i < var->GetRefCount(); ++i) {
        int stage = var->GetRefStage(i);
        BYTE* code = StageCode(stage);
        // Held in 64 bits so that site + 4 cannot overflow. With 20 bytes of code, site 16 is the
        // last one accepted, because the write takes four bytes.
        int64_t site = var->GetRefOffset(i);
        // Sites also come from stored files: never write outside the code.
        if (code == nullptr || site < 0 || site + 4 > StageSize(stage))
            continue;
        // The reference's word index selects a 4-byte element: offset 0x1000 with word 2 stores
        // 0x1008.
        Put32(code + site, uint32_t(offset) + 4u * uint32_t(var->GetRefWord(i)));
    }
}

void CCode::AddTableRef(const CString& tableName, int offset, int stage)
{
    WORD kind = TableKind(tableName);
    // Entries with the same index in the parallel lists describe one site, so the lists must grow
    // together. Stage 0 has lists of its own and therefore needs no stage entry.
    if (stage == 0) {
        m_initTableKinds.push_back(kind);
        m_initTableOffsets.push_back(WORD(offset));
    } else {
        m_stageTableKinds.push_back(kind);
        m_stageTableOffsets.push_back(WORD(offset));
        m_stageTableStages.push_back(WORD(stage));
    }
}

// Makes a deep copy of the ports, variables, code and table sites for the new owner. Handlers and
// Events variables are not carried over.
std::unique_ptr<CCode> CCode::Clone(CInstBase* newOwner) const
{
    auto copy = std::make_unique<CCode>();
    copy->m_pOwner = newOwner;
    copy->m_inNames = m_inNames;
    copy->m_inTypes = m_inTypes;
    copy->m_outNames = m_outNames;
    copy->m_outTypes = m_outTypes;
    for (const auto& var : m_vars) {
        if (auto clone = CloneVar(*var))
            copy->m_vars.push_back(std::move(clone));
    }
    for (int stage = 0; stage < 4; ++stage) {
        int size = StageSize(stage);
        const BYTE* source = StageCode(stage);
        // The copy's buffer holds exactly the bytes in use, without the original's spare capacity.
        // Sites are offsets into a stage, not pointers, so they fit the new buffer unchanged.
        copy->ReplaceStage(stage, size);
        if (source != nullptr && size > 0)
            std::memcpy(copy->StageCode(stage), source, size_t(size));
        *copy->StageSizeField(stage) = size;
    }
    // The code holds this run's table addresses; the sites let a stored copy
    // be given the tables of the run that reads it.
    copy->m_stageTableKinds = m_stageTableKinds;
    copy->m_stageTableOffsets = m_stageTableOffsets;
    copy->m_stageTableStages = m_stageTableStages;
    copy->m_initTableKinds = m_initTableKinds;
    copy->m_initTableOffsets = m_initTableOffsets;
    copy->m_unlistedTableSites = m_unlistedTableSites;
    return copy;
}

// ---------------------------------------------------------------------------
// Events records
// ---------------------------------------------------------------------------
void CCode::AddHandler(const CString& inputName, const CString& kind, const CString& body)
{
    auto handler = std::make_unique<CEventsHandler>(inputName, kind, body);
    std::lock_guard<std::mutex> lock(m_eventsMutex);
    m_handlers.push_back(std::move(handler));
}

void CCode::ClearHandlers()
{
    // Declared outside the locked block so that the old handlers are destroyed after the mutex is
    // released.
    std::vector<std::unique_ptr<CEventsHandler>> old;
    {
        std::lock_guard<std::mutex> lock(m_eventsMutex);
        old.swap(m_handlers);
    }
}

CString CCode::GetHandlerBody(const CString& inputName, const CString& kind) const
{
    std::lock_guard<std::mutex> lock(m_eventsMutex);
    // The first match wins, so a handler added later under the same name and kind is not reached.
    // Returning the text by value lets a run go on even if ClearHandlers empties the list
    // meanwhile.
    for (const auto& handler : m_handlers) {
        if (handler->m_name == inputName && handler->m_event == kind)
            return handler->m_body;
    }
    return CString();
}

// The caller must already hold m_eventsMutex; std::mutex is not recursive, so the locking methods
// cannot call each other and share this search instead.
CEventsVar* CCode::FindEventsVarNoLock(const CString& name) const
{
    for (const auto& var : m_eventsVars) {
        if (var->m_name == name)
            return var.get();
    }
    return nullptr;
}

// The lock covers the search only. The pointer survives later additions because the vector stores
// unique_ptrs, whose objects do not move when it grows.
CEventsVar* CCode::FindEventsVar(const CString& name) const
{
    std::lock_guard<std::mutex> lock(m_eventsMutex);
    return FindEventsVarNoLock(name);
}

void CCode::SetEventsVar(const CString& name, float value)
{
    std::lock_guard<std::mutex> lock(m_eventsMutex);
    // Search and insertion happen under one lock, so two threads setting a new name cannot both
    // add it.
    if (CEventsVar* var = FindEventsVarNoLock(name)) {
        var->SetValue(value);
        return;
    }
    m_eventsVars.push_back(std::make_unique<CEventsVar>(name, value));
}

float CCode::GetEventsVar(const CString& name) const
{
    std::lock_guard<std::mutex> lock(m_eventsMutex);
    const CEventsVar* var = FindEventsVarNoLock(name);
    // A name that was never set reads as 0.
    return var ? var->GetValue() : 0.0f;
}

CString CCode::DumpEvents() const
{
    CString text = m_declText;
    std::lock_guard<std::mutex> lock(m_eventsMutex);
    for (const auto& handler : m_handlers)
        text += handler->Dump();
    return text;
}

// ---------------------------------------------------------------------------
// Events runs
// ---------------------------------------------------------------------------
void CCode::OnTrigger(const CString& inputName)
{
    // Without a matching handler the body is empty, and that empty text is what gets run.
    RunEventsText(GetHandlerBody(inputName, "trigger"), this);
}

void CCode::OnMidiEvent(const CString& inputName, int status, int channel, int data1, int data2)
{
    {
        // The block ends the lock before the script starts, since a script that reads the status
        // or sets a variable through this object would lock the same mutex again. The casts keep
        // the low eight bits of each argument.
        std::lock_guard<std::mutex> lock(m_eventsMutex);
        m_midiStatus = BYTE(status);
        m_midiChannel = BYTE(channel);
        m_midiData1 = BYTE(data1);
        m_midiData2 = BYTE(data2);
    }
    RunEventsText(GetHandlerBody(inputName, "midievent"), this);
}

BYTE CCode::GetMidiStatus() const
{
    std::lock_guard<std::mutex> lock(m_eventsMutex);
    return m_midiStatus;
}

void CCode::FireTrigger(const CString& outputName)
{
    if (m_pOwner == nullptr)
        return;
    // The loop does not stop at the first match: outputs sharing a name all fire, each with a
    // fresh call id. Without an owner there is nothing to send through.
    for (int i = 0; i < m_pOwner->GetOutputCount(); ++i) {
        COutConnector* output = m_pOwner->GetOutput(i);
        if (output != nullptr && output->GetName() == outputName)
            output->SendTrigger(m_pOwner->NextCallId());
    }
}

void CCode::FireMidi(const CString& outputName, int status)
{
    if (m_pOwner == nullptr)
        return;
    for (int i = 0; i < m_pOwner->GetOutputCount(); ++i) {
        COutConnector* output = m_pOwner->GetOutput(i);
        if (output != nullptr && output->GetName() == outputName)
            output->SendMidi(m_pOwner->NextCallId(), status, 0, kFiredMidiData1, kFiredMidiData2);
    }
}
