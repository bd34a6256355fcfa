/*
 * Implements small components that show a schematic's inner state as text or numbers. A trigger
 * reaches L2R_TriggerId, where the pin usually picks the action; the result is kept in a member,
 * and Fire tells the components downstream, which read it back through an R2L_ call. The cycle
 * counter works in two halves: while compiling it puts timer code around the code of its inputs,
 * and on a trigger it takes the difference of the two readings that code left behind.
 */
#include "components/code/DiagnosticComponents.h"

#include <cstring>
#include <mutex>

#include "codegen/languages/Code.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "engine/Synth.h"
#include "platform/lowmem/CodeSink.h"
#include "platform/lowmem/LowMem.h"
#include "platform/win32/Locks.h"

namespace {

// The pin of a trigger: the low 16 bits of its id.
int Pin(short index)
{
    // The mask makes a negative index large, -1 becoming 65535, so it matches none of the pins the
    // handlers test for.
    return index & 0xffff;
}

void Fire(CInstBase& inst, int output, int stamp)
{
    if (COutConnector* connector = inst.GetOutput(output))
        connector->SendTrigger(stamp);
}

} // namespace

// ===========================================================================
// Log Data
// ===========================================================================

void CInstLogData::L2R_TriggerId(int /*stamp*/, short index)
{
    if (Pin(index) > 1)
        return;
    m_text = "";
    Fire(*this, 0, NextCallId());
}

CString CInstLogData::GetTypeName()
{
    return "Log Data";
}

// ===========================================================================
// Debug
// ===========================================================================

CInstDebug::CInstDebug(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY), m_pEngine(dynamic_cast<CSynth*>(root))
{
    // Pairs with the removal in the destructor. A root that is not a CSynth leaves the engine
    // pointer null, and both calls are skipped.
    if (m_pEngine)
        m_pEngine->AddDebugInst(this);
}

CInstDebug::~CInstDebug()
{
    if (m_pEngine)
        m_pEngine->RemoveDebugInst(this);
}

CString CInstDebug::R2L_GetString(int /*stamp*/, short index, int /*mode*/)
{
    return index == 1 ? m_typeName : m_debugText;
}

void CInstDebug::L2R_TriggerId(int /*stamp*/, short index)
{
    // Pin 0 clears the debug text and fires both outputs; pin 1 reads the mode again and fires
    // output 1 alone.
    switch (Pin(index)) {
    case 0:
        m_debugText = "";
        Fire(*this, 0, NextCallId());
        Fire(*this, 1, NextCallId());
        break;
    case 1: {
        CInConnector* input = GetInput(1);
        m_mode = input ? input->GetInt(NextCallId()) : 0;
        // Only 0 and 1 have names here. Another value, such as 2, is stored in m_mode while the
        // type name keeps its last text.
        if (m_mode == 0)
            m_typeName = "None";
        else if (m_mode == 1)
            m_typeName = "Compile";
        Fire(*this, 1, NextCallId());
        break;
    }
    default: break;
    }
}

CString CInstDebug::GetTypeName()
{
    return "Debug";
}

CString CInstDebug::GetHelpText()
{
    return "For internal debugging use.";
}

// ===========================================================================
// Clock Cycles
// ===========================================================================

CInstClockCycles::CInstClockCycles(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY),
      m_pReadings(static_cast<uint64_t*>(pf::LowAlloc(2 * sizeof(uint64_t)))),
      m_pEngine(dynamic_cast<CSynth*>(root))
{
    // The allocation may fail: the getters then return 0 and R2L_Compile emits no timer code.
    // Zeroing makes the difference 0 until compiled code has written both readings.
    if (m_pReadings)
        std::memset(m_pReadings, 0, 2 * sizeof(uint64_t));
}

CInstClockCycles::~CInstClockCycles()
{
    // Code compiled before the delete may still write the readings until
    // the engine compiles again.
    if (m_pEngine)
        pf::DeferLowFree(m_pReadings, m_pEngine);
    else
        pf::LowFree(m_pReadings);
}

uint64_t CInstClockCycles::GetStartReading() const
{
    return m_pReadings ? m_pReadings[0] : 0;
}

uint64_t CInstClockCycles::GetEndReading() const
{
    return m_pReadings ? m_pReadings[1] : 0;
}

// This and the next three methods hand the request to input 0. The component claims no data of its
// own, and its output has the same offset as the signal it measures.
void CInstClockCycles::R2L_AllocateOffsets(int passStamp, int& offset, short /*index*/)
{
    if (CInConnector* input = GetInput(0))
        input->AllocateOffsets(passStamp, offset);
}

void CInstClockCycles::R2L_InitData(int passStamp, CInitDataContext* context, short /*index*/)
{
    if (CInConnector* input = GetInput(0))
        input->InitData(passStamp, context);
}

void CInstClockCycles::R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane, short /*index*/)
{
    if (CInConnector* input = GetInput(0))
        input->InitSound(passStamp, process, lane);
}

int CInstClockCycles::R2L_GetOffset(short /*index*/)
{
    CInConnector* input = GetInput(0);
    return input ? input->GetOffset() : 0;
}

void CInstClockCycles::R2L_Compile(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code, short /*index*/)
{
    // Each stage remembers the last pass that compiled it, so a second reader of this component in
    // the same pass adds no second copy of the code. The stamp is stored before the inputs
    // compile, which also stops a path that leads back here.
    if (stage < 0 || stage > 3 || passStamp == m_compileStamps[size_t(stage)])
        return;
    m_compileStamps[size_t(stage)] = passStamp;
    // The timer bytes around the stage 1 code above; none without readings.
    const bool timed = stage == 1 && m_pReadings;
    auto writeReading = [&code](const uint64_t* reading) {
        // The code holds the address of the reading as four bytes, lowest first: 0x12345678 goes
        // in as 78 56 34 12. That works only while the readings lie in low memory, where 32 bits
        // hold the whole address.
        const uint32_t address = pf::Low32(reading);
        const BYTE bytes[kTimerCodeSize] = {0x53, 0x0F, 0x31, 0xBB, BYTE(address), BYTE(address >> 8),
            BYTE(address >> 16), BYTE(address >> 24), 0x89, 0x03, 0x89, 0x53, 0x04, 0x5B};
        code.PutBytes(bytes, sizeof bytes);
    };
    if (timed)
        writeReading(&m_pReadings[0]);
    for (CInConnector* input : m_inputs)
        input->Compile(passStamp, dataBase, stage, code);
    if (timed)
        writeReading(&m_pReadings[1]);
}

void CInstClockCycles::L2R_GetCompileInsts(int stamp, CInstPtrArray* list, short /*index*/)
{
    if (COutConnector* output = GetOutput(0))
        output->GetCompileInsts(stamp, list);
}

void CInstClockCycles::L2R_TriggerId(int /*stamp*/, short index)
{
    if (Pin(index) != 1 || !GetRoot())
        return;
    {
        // Both readings are taken under the engine lock, and the lock is released before the
        // triggers go out, so downstream work does not run under it.
        std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
        // The low halves are enough, because unsigned subtraction survives a wrap: start
        // 0xFFFFFFF0 and end 0x00000010 give 32. The result is meaningful for spans below 2^31
        // cycles.
        m_lastDifference = int(uint32_t(GetEndReading()) - uint32_t(GetStartReading()));
    }
    // The newest difference replaces the oldest, so the value read back is a mean over the ring
    // and not the last measurement.
    m_ring[size_t(m_ringPosition)] = m_lastDifference;
    m_ringPosition = (m_ringPosition + 1) % kRingSize;
    Fire(*this, 1, NextCallId());
    Fire(*this, 2, NextCallId());
}

int CInstClockCycles::R2L_GetInt(int /*stamp*/, short /*index*/)
{
    // The sum needs 64 bits: two differences of 1,500,000,000 already exceed an int. The divisor
    // is the full ring size, however few triggers have arrived.
    int64_t sum = 0;
    for (int difference : m_ring)
        sum += difference;
    return int(sum / kRingSize);
}

CString CInstClockCycles::GetTypeName()
{
    return "Clock Cycles";
}

CString CInstClockCycles::GetHelpText()
{
    return "Counts the number of clock cycles taken by a poly section of the schematic per voice";
}

// ===========================================================================
// Debug String
// ===========================================================================

CString CInstDebugString::R2L_GetString(int /*stamp*/, short /*index*/, int /*mode*/)
{
    return m_text;
}

void CInstDebugString::L2R_TriggerId(int /*stamp*/, short index)
{
    if (Pin(index) != 1)
        return;
    CInConnector* input = GetInput(0);
    // The dump is taken at the trigger and kept; reading the string later returns this snapshot,
    // not the input's present state.
    m_text = input ? input->GetOutputDump() : CString();
    Fire(*this, 0, NextCallId());
}

CString CInstDebugString::GetTypeName()
{
    return "Debug String";
}

CString CInstDebugString::GetHelpText()
{
    return "Used to look at a component's debug information.";
}

// ===========================================================================
// Code to Str'g
// ===========================================================================

CString CInstEditML::R2L_GetString(int stamp, short /*index*/, int /*mode*/)
{
    CInConnector* input = GetInput(0);
    // The code is fetched anew on each read and nothing is cached. With no connector or no code
    // block, the method's own name is returned as the text.
    CCode* block = input ? input->GetCode(stamp) : nullptr;
    return block ? block->Dump() : CString("CInstEditML::R2L_GetString");
}

void CInstEditML::L2R_TriggerId(int stamp, short /*index*/)
{
    // The incoming stamp is passed on, where the other handlers here take a new call id.
    Fire(*this, 0, stamp);
}

CString CInstEditML::GetTypeName()
{
    return "Code to Str'g";
}

// ===========================================================================
// Crash
// ===========================================================================

CString CInstCrash::R2L_GetString(int /*stamp*/, short /*index*/, int /*mode*/)
{
    return m_text;
}

void CInstCrash::L2R_TriggerId(int /*stamp*/, short index)
{
    // The test action of input 1 is deliberately none: this program causes
    // no fault on request.
    if (Pin(index) != 0)
        return;
    CInConnector* input = GetInput(0);
    m_faultKind = input ? input->GetInt(NextCallId()) : 0;
    static const char* const kKinds[] = {"Illegal Write", "Illegal Read", "Illegal read in C run time",
        "Illegal code read - jump to address zero", "Divide by zero"};
    // Kinds 1 to 5 map to entries 0 to 4, so 5 gives "Divide by zero". Any other number keeps the
    // previous text, but the output still fires.
    if (m_faultKind >= 1 && m_faultKind <= 5)
        m_text = kKinds[m_faultKind - 1];
    Fire(*this, 0, NextCallId());
}

CString CInstCrash::GetTypeName()
{
    return "Crash";
}
