/*
 * Carries calls across one output of a component: pulls go to the owner's R2L_ methods with the
 * output's index, pushes go out over the list of links. The scalar and text readers convert from
 * the output's type to the one asked. An output of type Float, Int or Boolean also owns 16 bytes
 * in a sound process's data block. AllocateOffsets has to place them before InitSound or
 * BindSoundProcess binds a slot there; after that SendTrigger writes each new value to the bound
 * slots, under the mutex of the binding record.
 */
#include "core/graph/OutConnector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/graph/BindingPool.h"
#include "core/graph/InConnector.h"
#include "core/graph/InitDataContext.h"
#include "core/graph/InstBase.h"
#include "core/graph/Link.h"
#include "core/graph/LinkWalk_p.h"
#include "core/graph/SoundProcessBase.h"
#include "core/graph/SynthBase.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/Symbol.h"
#include "core/symbol/SymbolLibrary.h"
#include "platform/mfc/Numbers.h"
#include "platform/win32/Locks.h"

using namespace pf::conn;

namespace {

// A walk that has spent its pushes drops the rest at once, and counts the
// cut: a component deep in it that sends many events for one (a chord)
// would otherwise offer each of them to every link.
bool PushesDropped()
{
    // Spent means past the budget, not at it: the 250000th push still passes, the next is refused
    // at its link, and from then on this test holds until the thread's outermost crossing ends.
    // The cut is counted so that a comparison of Cuts before and after shows that something was
    // dropped.
    if (!pf::walk::PushesSpent())
        return false;
    pf::walk::CountCut();
    return true;
}

// One relaxed 32-bit store of a float into a slot that running code reads.
void StoreSlot(float* address, float value)
{
    // memcpy takes the bits as they are, without conversion (1.0 is 0x3F800000). As one word, a
    // reader sees the old value or the new one, not a mix; relaxed order promises nothing about
    // other memory.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    __atomic_store_n(reinterpret_cast<uint32_t*>(address), bits, __ATOMIC_RELAXED);
}

float LoadSlot(const float* address)
{
    uint32_t bits = __atomic_load_n(reinterpret_cast<const uint32_t*>(address), __ATOMIC_RELAXED);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The address as "%d" prints it: data blocks lie in low memory, so the low
// 32 bits are the whole address.
int AddressAsInt(const void* address)
{
    // The result is signed: an address from 0x80000000 up prints as a negative number.
    return int(uint32_t(reinterpret_cast<uintptr_t>(address)));
}

// Takes the text by value, so that upper-casing leaves the caller's string alone. The whole text
// has to match: "on" and "True" are true, "1" or a word with a space beside it is false.
bool IsTrueWord(CString text)
{
    text.MakeUpper();
    return text == "TRUE" || text == "YES" || text == "T" || text == "Y" || text == "ON";
}

} // namespace

COutConnector::COutConnector(CInstBase* owner, int pinX, int pinY, int /*typeCode*/)
    : m_pinX(BYTE(pinX)), m_pinY(BYTE(pinY)), m_pOwner(owner)
{
}

// Unhooks the output from both sides that point at it: its links, and the processes whose slots it
// writes, which would otherwise keep a pointer to a dead output.
COutConnector::~COutConnector()
{
    for (CLink* link : m_links.TakeAll())
        link->RemoveFromEnd();

    CBindingRecord* record = m_pBinding.exchange(nullptr);
    if (record) {
        for (CSlotBinding* binding : record->m_bindings) {
            if (binding->m_pProcess)
                binding->m_pProcess->RemoveConnector(this);
            // Bindings go back to the pool they came from, while the record, made by Binding, is
            // deleted here. A process bound on two lanes has two bindings and is told twice.
            CBindingPool::Instance().Give(binding);
        }
        delete record;
    }
}

// ----- Type ----------------------------------------------------------------

int COutConnector::SetType(int code)
{
    // The output keeps only the template's pointer, so the answer is the type of the template
    // found, not the code asked for; without a template it is None.
    m_pPin.store(pf::GetOutputPinTemplate(code), std::memory_order_relaxed);
    return GetType();
}

int COutConnector::GetType() const
{
    const auto* pin = m_pPin.load(std::memory_order_relaxed);
    return pin ? pin->GetType() : None;
}

// The types that own slots in the data block. AllocateOffsets, GetOffset, InitData and InitSound
// branch on this and hand the call to the owner for the others.
bool COutConnector::IsValueType() const
{
    const int type = GetType();
    return type == Float || type == Int || type == Boolean;
}

// Gates the walks that collect components for compiling. Float, Int and Boolean are not among
// these types, so such an output ends the walk.
bool COutConnector::IsCompileStreamType() const
{
    switch (GetType()) {
    case Poly: case Mono: case Mono4: case Stream:
    case PolyInt: case PolyBoolean: case MonoBoolean: case StreamBoolean:
        return true;
    default:
        return false;
    }
}

// ----- Link list -------------------------------------------------------------

int COutConnector::AddLink(CLink* link, bool renumber, bool keepStoredOrder)
{
    return m_links.Add(link, renumber, keepStoredOrder);
}

void COutConnector::SortLinksByStoredOrder()
{
    m_links.SortByStoredOrder();
}

void COutConnector::RemoveLink(CLink* link)
{
    m_links.Remove(link);
}

void COutConnector::DropLink(CLink* link)
{
    m_links.Drop(link);
}

void COutConnector::ReinsertLink(CLink* link)
{
    m_links.Reinsert(link);
}

void COutConnector::LinksChanged()
{
    // The owner hears of the change first. Then two walks go down the links, each with a call id
    // of its own, so that the second does not pass for a repeat of the first.
    if (!m_pOwner)
        return;
    m_pOwner->OnOutLinkChanged(Index());
    ReLink(m_pOwner->NextCallId());
    RelinkInLinksChanged(m_pOwner->NextCallId());
}

void COutConnector::UnlinkAll()
{
    m_links.EachOfCopy(&CLink::DetachFromEnd);
}

void COutConnector::RelinkAll()
{
    m_links.EachOfCopy(&CLink::ReattachToEnd);
}

CLink* COutConnector::GetLink(int position) const
{
    return m_links.At(position);
}

// ----- Values ------------------------------------------------------------------

float COutConnector::GetFloat(int stamp)
{
    // Asks the owner in the output's own type and converts the answer. Arrays and lists read as
    // their length, so five floats give 5.0 whatever they hold; a missing array and a trigger give
    // 0.
    if (!m_pOwner)
        return 0.0f;
    switch (GetType()) {
    case Boolean:
        return m_pOwner->R2L_GetBoolean(stamp, Index()) ? 1.0f : 0.0f;
    case Int:
        // Floats hold whole numbers exactly up to 16777216; beyond that an Int is rounded, so
        // 16777217 reads as 16777216.
        return float(m_pOwner->R2L_GetInt(stamp, Index()));
    case String:
        return float(pf::AtofC(m_pOwner->R2L_GetString(stamp, Index(), 0)));
    case Trigger:
        return 0.0f;
    case FloatArray: {
        const CFloatArray* array = m_pOwner->R2L_GetFloatArray(stamp, Index());
        return array ? float(array->size()) : 0.0f;
    }
    case StringArray: {
        const CStringArray* array = m_pOwner->R2L_GetStringArray(stamp, Index());
        return array ? float(array->size()) : 0.0f;
    }
    case Graph: {
        const float* values;
        return float(pf::ViewFloatList(m_pOwner->R2L_GetFloatList(stamp, Index()), &values));
    }
    default: // Float and every other type
        return m_pOwner->R2L_GetFloat(stamp, Index());
    }
}

int COutConnector::GetInt(int stamp)
{
    if (!m_pOwner)
        return 0;
    switch (GetType()) {
    case Int:
        return m_pOwner->R2L_GetInt(stamp, Index());
    case Boolean:
        return m_pOwner->R2L_GetBoolean(stamp, Index()) ? 1 : 0;
    case Float: {
        // A nudge away from zero in float arithmetic before the truncation,
        // so that 2.99999 reads as 3; values beyond the int range saturate.
        const float value = m_pOwner->R2L_GetFloat(stamp, Index());
        // NaN has to go first: it would fail both range tests below and reach the cast, which is
        // undefined for it.
        if (std::isnan(value))
            return 0;
        // -2.999995 becomes -3.000005 and reads as -3. From 256 up the nudge is less than half the
        // step between neighbouring floats and is lost.
        const float nudged = value >= 0.0f ? value + 0.00001f : value - 0.00001f;
        // 2147483647 has no float of its own and rounds to 2147483648, so this catches each value
        // too large for an int. The next float below, 2147483520, casts exactly.
        if (nudged >= 2147483647.0f)
            return 2147483647;
        if (nudged <= -2147483648.0f)
            return -2147483647 - 1;
        return int(nudged);
    }
    case String:
        return pf::AtoiSaturating(m_pOwner->R2L_GetString(stamp, Index(), 0));
    case Trigger:
        return 0;
    case FloatArray: {
        const CFloatArray* array = m_pOwner->R2L_GetFloatArray(stamp, Index());
        return array ? int(array->size()) : 0;
    }
    case StringArray: {
        const CStringArray* array = m_pOwner->R2L_GetStringArray(stamp, Index());
        return array ? int(array->size()) : 0;
    }
    case Graph: {
        const float* values;
        return pf::ViewFloatList(m_pOwner->R2L_GetFloatList(stamp, Index()), &values);
    }
    default:
        return m_pOwner->R2L_GetInt(stamp, Index());
    }
}

// A number is true when it is not zero, without the nudge of GetInt: 0.3 is true here though
// GetInt gives 0, and NaN is true too. Arrays are not read by their length here; the owner's
// R2L_GetBoolean answers for them.
bool COutConnector::GetBoolean(int stamp)
{
    if (!m_pOwner)
        return false;
    switch (GetType()) {
    case String:
        return IsTrueWord(m_pOwner->R2L_GetString(stamp, Index(), 0));
    case Float:
        return m_pOwner->R2L_GetFloat(stamp, Index()) != 0.0f;
    case Int:
        return m_pOwner->R2L_GetInt(stamp, Index()) != 0;
    case Trigger:
        return false;
    default:
        return m_pOwner->R2L_GetBoolean(stamp, Index());
    }
}

// The mode reaches the owner only for types without a case here, String among them. Each element
// of an array takes a line ended by CR LF, the last one too; an empty or missing array gives an
// empty text.
CString COutConnector::GetString(int stamp, int mode)
{
    if (!m_pOwner)
        return CString();
    CString text;
    switch (GetType()) {
    case Float:
        // "%g" keeps six significant digits: 0.1234567 gives 0.123457 and 1234567 gives
        // 1.23457e+06, so the text may not read back as the same float.
        text.Format("%g", double(m_pOwner->R2L_GetFloat(stamp, Index())));
        return text;
    case Int:
        text.Format("%d", m_pOwner->R2L_GetInt(stamp, Index()));
        return text;
    case Boolean:
        return m_pOwner->R2L_GetBoolean(stamp, Index()) ? "True" : "False";
    case Trigger:
        return text;
    case Code:
        return pf::DumpCodeObject(m_pOwner->R2L_GetCodeObject(stamp, Index()));
    case FloatArray:
        if (const CFloatArray* array = m_pOwner->R2L_GetFloatArray(stamp, Index()))
            for (float value : *array)
                text.AppendFormat("%f\r\n", double(value));
        return text;
    case IntArray:
        if (const CIntArray* array = m_pOwner->R2L_GetIntArray(stamp, Index()))
            for (int value : *array)
                text.AppendFormat("%d\r\n", value);
        return text;
    case StringArray:
        if (const CStringArray* array = m_pOwner->R2L_GetStringArray(stamp, Index()))
            for (const CString& value : *array)
                text.AppendFormat("%s\r\n", value.GetString());
        return text;
    case Graph: {
        const float* values;
        const int count = pf::ViewFloatList(m_pOwner->R2L_GetFloatList(stamp, Index()), &values);
        for (int i = 0; i < count; ++i)
            text.AppendFormat("%f\r\n", double(values[i]));
        return text;
    }
    default:
        return m_pOwner->R2L_GetString(stamp, Index(), mode);
    }
}

// ----- Pulls passed to the owner --------------------------------------------------

Gdiplus::RectF* COutConnector::GetArea(int stamp)
{
    // The pulls in this section convert nothing and do not look at the output's type. The index
    // tells the owner which of its outputs is asked; without an owner the answer is null or 0, or
    // the call does nothing.
    return m_pOwner ? m_pOwner->R2L_GetArea(stamp, Index()) : nullptr;
}

Gdiplus::ARGB* COutConnector::GetColor(int stamp)
{
    return m_pOwner ? m_pOwner->R2L_GetColor(stamp, Index()) : nullptr;
}

Gdiplus::Pen* COutConnector::GetPen(int stamp, float scale)
{
    return m_pOwner ? m_pOwner->R2L_GetPen(stamp, scale, Index()) : nullptr;
}

CPointBuffer* COutConnector::GetPointArray(int stamp)
{
    return m_pOwner ? m_pOwner->R2L_GetPointArray(stamp, Index()) : nullptr;
}

Gdiplus::Font* COutConnector::GetFont(int stamp, float scale)
{
    return m_pOwner ? m_pOwner->R2L_GetFont(stamp, scale, Index()) : nullptr;
}

CBitmapHolder* COutConnector::GetPFBitmap(int stamp)
{
    return m_pOwner ? m_pOwner->R2L_GetPFBitmap(stamp, Index()) : nullptr;
}

Gdiplus::StringFormat* COutConnector::GetStringFormat(int stamp)
{
    return m_pOwner ? m_pOwner->R2L_GetStringFormat(stamp, Index()) : nullptr;
}

CFloatBuffer* COutConnector::GetGraph(int stamp)
{
    return m_pOwner ? m_pOwner->R2L_GetFloatList(stamp, Index()) : nullptr;
}

CCode* COutConnector::GetCode(int stamp)
{
    return m_pOwner ? m_pOwner->R2L_GetCodeObject(stamp, Index()) : nullptr;
}

CVstParamInfo* COutConnector::GetVstParameter(int stamp, int parameter)
{
    return m_pOwner ? m_pOwner->R2L_GetVstParamName(stamp, parameter, Index()) : nullptr;
}

CInstModuleBase* COutConnector::GetInstCustom(int stamp)
{
    return m_pOwner ? m_pOwner->R2L_GetInstCustom(stamp, Index()) : nullptr;
}

void COutConnector::Redraw(int stamp)
{
    if (m_pOwner)
        m_pOwner->R2L_Invalidate(stamp, Index());
}

void COutConnector::RedrawArea(int stamp, Gdiplus::Region* region)
{
    if (m_pOwner)
        m_pOwner->R2L_InvalidateRegion(stamp, region, Index());
}

void COutConnector::VisitUpstream(int visitKey, CInstPtrArray* list)
{
    // The owner's end of this walk is R2L_SetDataBase, which gets the key and the list as they
    // came.
    if (m_pOwner)
        m_pOwner->R2L_SetDataBase(visitKey, list, Index());
}

void COutConnector::PresetChange(int stamp, CInstBase* parameter)
{
    if (m_pOwner)
        m_pOwner->R2L_PresetChange(stamp, parameter, Index());
}

void COutConnector::CaptureMouse(int stamp, CLink* link)
{
    if (m_pOwner)
        m_pOwner->R2L_SetMouseCapture(stamp, link, Index());
}

void COutConnector::ReleaseMouse(int stamp)
{
    if (m_pOwner)
        m_pOwner->R2L_ReleaseMouseCapture(stamp, Index());
}

void COutConnector::CompileUpstream(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code)
{
    if (m_pOwner)
        m_pOwner->R2L_Compile(passStamp, dataBase, stage, code, Index());
}

CBitmapArray* COutConnector::GetBitmapArray(int stamp)
{
    return m_pOwner ? m_pOwner->R2L_GetBitmapArray(stamp, Index()) : nullptr;
}

Gdiplus::Bitmap* COutConnector::GetBitmap(int stamp)
{
    return m_pOwner ? m_pOwner->R2L_GetBitmap(stamp, Index()) : nullptr;
}

CStringArray* COutConnector::GetStringArray(int stamp)
{
    return m_pOwner ? m_pOwner->R2L_GetStringArray(stamp, Index()) : nullptr;
}

CIntArray* COutConnector::GetIntArray(int stamp)
{
    return m_pOwner ? m_pOwner->R2L_GetIntArray(stamp, Index()) : nullptr;
}

CMemBlock* COutConnector::GetMem(int stamp)
{
    return m_pOwner ? m_pOwner->R2L_GetMem(stamp, Index()) : nullptr;
}

CMemBlockArray* COutConnector::GetMemArray(int stamp)
{
    return m_pOwner ? m_pOwner->R2L_GetMemArray(stamp, Index()) : nullptr;
}

CFloatArray* COutConnector::GetFloatArray(int stamp)
{
    return m_pOwner ? m_pOwner->R2L_GetFloatArray(stamp, Index()) : nullptr;
}

int COutConnector::GetCodeSize(int passStamp, int stage)
{
    return m_pOwner ? m_pOwner->R2L_GetDataSize(passStamp, stage, Index()) : 0;
}

void COutConnector::SetInOutType(int stamp, int type)
{
    if (m_pOwner && !m_links.empty())
        m_pOwner->R2L_SetInOutType(stamp, type, Index());
}

CDatabase* COutConnector::GetDataBase(int stamp)
{
    return m_pOwner ? m_pOwner->R2L_GetDataBase(stamp, Index()) : nullptr;
}

float* COutConnector::GetColorMatrix(int stamp)
{
    return m_pOwner ? m_pOwner->R2L_GetColorMatrix(stamp, Index()) : nullptr;
}

void COutConnector::BusGetNames(int stamp, CStringArray* list)
{
    if (m_pOwner)
        m_pOwner->R2L_BusGetNames(stamp, list, Index());
}

// ----- Bus variants ----------------------------------------------------------------

void COutConnector::BusAllocateOffsets(CString busName, int passStamp, int& offset)
{
    // The bus variants go to the owner like the plain pulls, with the name of the bus added. They
    // bypass the slot handling of AllocateOffsets, InitData and InitSound: for a Float, Int or
    // Boolean output too, the owner does the work.
    if (m_pOwner)
        m_pOwner->R2L_BusAllocateOffsets(busName, passStamp, offset, Index());
}

void COutConnector::BusCompile(CString busName, int passStamp, BYTE* dataBase, int stage,
                               pf::CodeSink& code)
{
    if (m_pOwner)
        m_pOwner->R2L_BusCompile(busName, passStamp, dataBase, stage, code, Index());
}

void COutConnector::BusInitSound(CString busName, int passStamp, CSoundProcessBase* process,
                                 int lane)
{
    if (m_pOwner)
        m_pOwner->R2L_BusInitSound(busName, passStamp, process, lane, Index());
}

void COutConnector::BusInitData(CString busName, int passStamp, CInitDataContext* context)
{
    if (m_pOwner)
        m_pOwner->R2L_BusInitData(busName, passStamp, context, Index());
}

int COutConnector::BusGetOffset(CString busName)
{
    return m_pOwner ? m_pOwner->R2L_BusGetOffset(busName, Index()) : 0;
}

float COutConnector::BusGetFloat(CString busName, int stamp)
{
    return m_pOwner ? m_pOwner->R2L_BusGetFloat(busName, stamp, Index()) : 0.0f;
}

int COutConnector::BusGetInt(CString busName, int stamp)
{
    return m_pOwner ? m_pOwner->R2L_BusGetInt(busName, stamp, Index()) : 0;
}

CString COutConnector::BusGetString(CString busName, int stamp)
{
    return m_pOwner ? m_pOwner->R2L_BusGetString(busName, stamp, Index()) : CString();
}

Gdiplus::RectF* COutConnector::BusGetArea(CString busName, int stamp)
{
    return m_pOwner ? m_pOwner->R2L_BusGetArea(busName, stamp, Index()) : nullptr;
}

Gdiplus::ARGB* COutConnector::BusGetColor(CString busName, int stamp)
{
    return m_pOwner ? m_pOwner->R2L_BusGetColor(busName, stamp, Index()) : nullptr;
}

CFloatBuffer* COutConnector::BusGetFloatList(CString busName, int stamp)
{
    return m_pOwner ? m_pOwner->R2L_BusGetFloatList(busName, stamp, Index()) : nullptr;
}

Gdiplus::Pen* COutConnector::BusGetPen(CString busName, int stamp, float scale)
{
    return m_pOwner ? m_pOwner->R2L_BusGetPen(busName, stamp, scale, Index()) : nullptr;
}

CFloatArray* COutConnector::BusGetFloatArray(CString busName, int stamp)
{
    return m_pOwner ? m_pOwner->R2L_BusGetFloatArray(busName, stamp, Index()) : nullptr;
}

CIntArray* COutConnector::BusGetIntArray(CString busName, int stamp)
{
    return m_pOwner ? m_pOwner->R2L_BusGetIntArray(busName, stamp, Index()) : nullptr;
}

CStringArray* COutConnector::BusGetStringArray(CString busName, int stamp)
{
    return m_pOwner ? m_pOwner->R2L_BusGetStringArray(busName, stamp, Index()) : nullptr;
}

void COutConnector::BusSetInOutType(CString busName, int stamp, int type)
{
    if (m_pOwner)
        m_pOwner->R2L_BusSetInOutType(busName, stamp, type, Index());
}

float* COutConnector::BusGetColorMatrix(CString busName, int stamp)
{
    return m_pOwner ? m_pOwner->R2L_BusGetColorMatrix(busName, stamp, Index()) : nullptr;
}

bool COutConnector::GetVstCanDo(int stamp, CString capability)
{
    return m_pOwner ? m_pOwner->R2L_GetVstCanDo(stamp, capability, Index()) : false;
}

// ----- Pushes ---------------------------------------------------------------------

void COutConnector::SendTrigger(int stamp)
{
    // The links cut a loop that passes one stamp on; a loop of components
    // that each send a new stamp (a Graph FFT fed by its own output) nests
    // until the stack has no room for the walk, where the links refuse it
    // as they refuse every crossing there (CLink::Trigger), and tell it.
    // What the loop sends on its way back is dropped from then on.
    if (pf::walk::TriggerNesting::PushCut())
        return;
    // Without an owner there is no root: the links are still triggered, but no slot is written.
    CSynthBase* root = m_pOwner ? m_pOwner->GetRoot() : nullptr;
    // A schematic held back fires nothing.
    if (root && root->IsHeld())
        return;
    // Decided once, before the sends, so that raising and lowering stay paired even if a trigger
    // changes the number of links. A single link is no fan-out and leaves the depth alone.
    const bool fanOut = m_links.size() > 1;
    if (fanOut && root)
        root->RaiseFanOutDepth();
    m_links.ForEach([&](CLink* link) { link->Trigger(stamp); });
    if (fanOut && root)
        root->LowerFanOutDepth();

    // The record is looked up, not made: an output without one has no slots to write.
    CBindingRecord* record = FindBinding();
    if (!root || !record || !IsValueType())
        return;
    // Pulled before the mutex is taken, since the pull runs the owner's code, which could come
    // back to this output and would then wait on itself. Under the mutex the record's value and
    // its slots change together, which AddBinding relies on.
    const float value = GetFloat(stamp);
    std::lock_guard<std::mutex> lock(record->m_mutex);
    record->m_value = value;
    for (CSlotBinding* binding : record->m_bindings)
        StoreSlot(binding->m_pAddress, value);
}

void COutConnector::BusTriggerId(CString busName, int stamp)
{
    // The budget test stands before all else, so that in a spent walk an event costs a compare and
    // a count instead of a call to each link.
    if (PushesDropped())
        return;
    if (m_pOwner && m_pOwner->IsHeldBack())
        return;
    m_links.ForEach([&](CLink* link) { link->BusTriggerId(busName, stamp); });
}

void COutConnector::SendMidi(int stamp, int status, int channel, int data1, int data2)
{
    if (PushesDropped())
        return;
    m_links.ForEach([&](CLink* link) { link->SendMidi(stamp, status, channel, data1, data2); });
}

void COutConnector::MidiAllNotesOff(int stamp)
{
    if (PushesDropped())
        return;
    m_links.ForEach([&](CLink* link) { link->MidiAllNotesOff(stamp); });
}

void COutConnector::PolyRefresh(int stamp, int value)
{
    if (PushesDropped())
        return;
    m_links.ForEach([&](CLink* link) { link->PolyRefresh(stamp, value); });
}

void COutConnector::PolyRefreshLane(int stamp, int value, int lane)
{
    if (PushesDropped())
        return;
    m_links.ForEach([&](CLink* link) { link->PolyRefreshLane(stamp, value, lane); });
}

void COutConnector::BusGetCompileInsts(CString busName, int stamp, CInstPtrArray* list)
{
    // No budget test here, nor in the other collecting, drawing, program and compile walks below:
    // a spent budget drops events at the output, while these calls are still offered to the links.
    m_links.ForEach([&](CLink* link) { link->BusGetCompileInsts(busName, stamp, list); });
}

void COutConnector::GetGuiInsts(int stamp, CInstPtrArray* list)
{
    m_links.ForEach([&](CLink* link) { link->GetGuiInsts(stamp, list); });
}

void COutConnector::GetPresetInsts(CInstPtrArray* list)
{
    m_links.ForEach([&](CLink* link) { link->GetPresetInsts(list); });
}

void COutConnector::DrawView(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom,
                             CInstBase* drawOwner, const Gdiplus::RectF* clip)
{
    m_links.ForEach([&](CLink* link) {
        link->DrawView(stamp, graphics, x, y, zoom, drawOwner, clip);
    });
}

void COutConnector::SetVstParameter(int stamp, int parameter, float value)
{
    if (PushesDropped())
        return;
    m_links.ForEach([&](CLink* link) { link->SetVstParameter(stamp, parameter, value); });
}

void COutConnector::SetNProgs(int count)
{
    m_links.ForEach([&](CLink* link) { link->SetNProgs(count); });
}

void COutConnector::SetCurrentProg(int program, int force)
{
    m_links.ForEach([&](CLink* link) { link->SetCurrentProg(program, force); });
}

void COutConnector::SetProgName(const CString& name)
{
    m_links.ForEach([&](CLink* link) { link->SetProgName(name); });
}

void COutConnector::SaveCurrentProg()
{
    m_links.ForEach([&](CLink* link) { link->SaveCurrentProg(); });
}

void COutConnector::SetLock(int lock)
{
    m_links.ForEach([&](CLink* link) { link->SetLock(lock); });
}

void COutConnector::Compile(int stamp)
{
    m_links.ForEach([&](CLink* link) { link->Compile(stamp); });
}

void COutConnector::OffsetChange(int stamp)
{
    m_links.ForEach([&](CLink* link) { link->OffsetChange(stamp); });
}

void COutConnector::ReLink(int stamp)
{
    m_links.ForEach([&](CLink* link) { link->ReLink(stamp); });
}

void COutConnector::BusReLink(CString busName, int stamp)
{
    m_links.ForEach([&](CLink* link) { link->BusReLink(busName, stamp); });
}

void COutConnector::BusOffsetChange(int stamp, CString busName)
{
    m_links.ForEach([&](CLink* link) { link->BusOffsetChange(stamp, busName); });
}

void COutConnector::GetWirelessOuts(int stamp, CInstPtrArray* list)
{
    m_links.ForEach([&](CLink* link) { link->GetWirelessOuts(stamp, list); });
}

void COutConnector::SendRecordSet(int stamp, CRecordset* recordSet)
{
    if (PushesDropped())
        return;
    m_links.ForEach([&](CLink* link) { link->SendRecordSet(stamp, recordSet); });
}

void COutConnector::VoiceNew(int stamp, int voiceId, int note, int velocity, CInstBase* source)
{
    if (PushesDropped())
        return;
    m_links.ForEach([&](CLink* link) { link->VoiceNew(stamp, voiceId, note, velocity, source); });
}

void COutConnector::VoiceAttack(int stamp, int voiceId, int note, int velocity)
{
    if (PushesDropped())
        return;
    m_links.ForEach([&](CLink* link) { link->VoiceAttack(stamp, voiceId, note, velocity); });
}

void COutConnector::VoiceUpdate(int stamp, int voiceId, int note, int velocity)
{
    if (PushesDropped())
        return;
    m_links.ForEach([&](CLink* link) { link->VoiceUpdate(stamp, voiceId, note, velocity); });
}

void COutConnector::VoiceRelease(int stamp, int voiceId, int note, int velocity)
{
    if (PushesDropped())
        return;
    m_links.ForEach([&](CLink* link) { link->VoiceRelease(stamp, voiceId, note, velocity); });
}

// ----- Pushes that answer or stop early --------------------------------------------

bool COutConnector::AmIRunning(int stamp)
{
    bool running = false;
    // The link is asked before running is looked at, so that each link gets the call even after
    // one has said yes. With the operands swapped, || would skip the rest.
    m_links.ForEach([&](CLink* link) { running = link->AmIRunning(stamp) || running; });
    return running;
}

bool COutConnector::HitTest(int flag, int stamp, float x, float y)
{
    // Goes from the first link to the last and stops at the first hit; the links after it are not
    // asked.
    for (size_t i = 0; i < m_links.size(); ++i)
        if (m_links[i]->HitTest(flag, stamp, x, y))
            return true;
    return false;
}

void COutConnector::MouseEvent(int stamp, CMouseEvent* event)
{
    if (!event)
        return;
    // Goes from the last link to the first until one marks the event handled. A handler may take
    // links away, so i is tested against the size again: if the last of three links leaves only
    // one in the list, position 1 is skipped and position 0 still gets the event.
    for (size_t i = m_links.size(); i-- > 0;) {
        if (i >= m_links.size())
            continue;
        m_links[i]->MouseEvent(stamp, event);
        if (event->m_handled)
            return;
    }
}

int COutConnector::GetDownstreamType()
{
    // None and Template settle nothing, so the search goes on past them. None comes back when no
    // link knows better, or when there are no links.
    for (size_t i = 0; i < m_links.size(); ++i) {
        const int type = m_links[i]->GetDownstreamType();
        if (type != None && type != Template)
            return type;
    }
    return None;
}

CRule* COutConnector::GetRule(int stamp)
{
    // Only the first link is asked, so the order of the links decides whose rule counts.
    return m_links.empty() ? nullptr : m_links.front()->GetRule(stamp);
}

void COutConnector::RelinkInLinksChanged(int stamp)
{
    // Narrower than IsCompileStreamType: PolyInt and the boolean stream types stop here.
    const int type = GetType();
    if (type != Poly && type != Mono && type != Mono4 && type != Stream)
        return;
    m_links.ForEach([&](CLink* link) { link->RelinkInLinksChanged(stamp); });
}

void COutConnector::GetCompileInsts(int stamp, CInstPtrArray* list)
{
    if (!IsCompileStreamType())
        return;
    m_links.ForEach([&](CLink* link) { link->GetCompileInsts(stamp, list); });
}

// ----- Connector slots ------------------------------------------------------------------

bool COutConnector::GetWndArea(int stamp, float& x, float& y, float& width, float& height)
{
    // Without an owner the answer is false and the four references keep what the caller put in
    // them.
    return m_pOwner ? m_pOwner->R2L_GetWndArea(stamp, x, y, width, height, Index()) : false;
}

int COutConnector::GetMouseCursor(int stamp, float x, float y)
{
    // -1 stands for no cursor: the first link with another answer wins, and the links after it are
    // not asked.
    for (size_t i = 0; i < m_links.size(); ++i) {
        const int cursor = m_links[i]->GetMouseCursor(stamp, x, y);
        if (cursor != -1)
            return cursor;
    }
    return -1;
}

Gdiplus::RectF* COutConnector::GetViewArea(int stamp)
{
    return m_pOwner ? m_pOwner->R2L_GetViewArea(stamp, Index()) : nullptr;
}

void COutConnector::ViewAreaChanged(int stamp)
{
    m_links.ForEach([&](CLink* link) { link->ViewAreaChanged(stamp); });
}

void COutConnector::CollectCompileInsts(int stamp, CInstPtrArray* list)
{
    if (!IsCompileStreamType() || !m_pOwner)
        return;
    // The owner's side is collected first, then what lies past the links, into one list and under
    // one stamp.
    m_pOwner->R2L_GetCompileInsts(stamp, list, Index());
    GetCompileInsts(stamp, list);
}

// ----- Stream data and slot bindings ------------------------------------------------------

CBindingRecord& COutConnector::Binding()
{
    CBindingRecord* record = FindBinding();
    if (record)
        return *record;
    auto fresh = std::make_unique<CBindingRecord>();
    // The first value is pulled before the record is published, so that no other thread finds a
    // record whose value is still to come.
    if (m_pOwner)
        fresh->m_value = GetFloat(m_pOwner->NextCallId());
    CBindingRecord* expected = nullptr;
    // Two threads may get here, each with a record of its own, and only one exchange succeeds. The
    // unique_ptr lets go of the record only then; the loser's is freed on return, and the failed
    // exchange has put the winner's into expected.
    if (m_pBinding.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel))
        return *fresh.release();
    return *expected; // another thread made it first
}

void COutConnector::AllocateOffsets(int passStamp, int& offset)
{
    if (!IsValueType()) {
        if (m_pOwner)
            m_pOwner->R2L_AllocateOffsets(passStamp, offset, Index());
        return;
    }
    // A value output takes 16 bytes, a 4-byte slot for each of four lanes. With offset 32 it lies
    // at 32 to 47 and the caller goes on at 48. A second call in the same pass moves nothing, so
    // an output reached over several links is placed once.
    CBindingRecord& record = Binding();
    if (record.m_allocationPass == passStamp)
        return;
    record.m_allocationPass = passStamp;
    record.m_dataOffset = offset;
    offset += 16;
}

int COutConnector::GetOffset()
{
    if (!IsValueType())
        return m_pOwner ? m_pOwner->R2L_GetOffset(Index()) : 0;
    // Binding makes the record where there is none, so even this query may pull a value from the
    // owner.
    return Binding().m_dataOffset;
}

void COutConnector::InitData(int passStamp, CInitDataContext* context)
{
    if (!IsValueType()) {
        if (m_pOwner)
            m_pOwner->R2L_InitData(passStamp, context, Index());
        return;
    }
    // Registers the output once per pass. The pass is marked even when there is no context, so a
    // later call in the same pass adds nothing.
    CBindingRecord& record = Binding();
    if (record.m_initDataPass == passStamp)
        return;
    record.m_initDataPass = passStamp;
    if (context)
        context->AddValueOutput(this);
}

void COutConnector::AddBinding(CBindingRecord& record, CSoundProcessBase* process, int lane,
                               int growCount)
{
    // Both callers have checked that the process has a block and that the lane is 0 to 3, which
    // this needs. With offset 32, lane 2 lies 32 + 4 * 2 = 40 bytes into the block.
    auto* address = reinterpret_cast<float*>(process->GetDataBlock() + 4 * lane +
                                             record.m_dataOffset);
    CSlotBinding* binding = CBindingPool::Instance().Take(address, process, lane, growCount);
    // The binding is entered and its slot filled under one lock. A SendTrigger on another thread
    // therefore either finds the binding in the list or has already left its new value in the
    // record for this store; with a gap between the two, the slot could keep an old value.
    std::lock_guard<std::mutex> lock(record.m_mutex);
    record.m_bindings.push_back(binding);
    StoreSlot(address, record.m_value);
}

void COutConnector::InitSound(int passStamp, CSoundProcessBase* process, int lane)
{
    if (!IsValueType()) {
        if (m_pOwner)
            m_pOwner->R2L_InitSound(passStamp, process, lane, Index());
        return;
    }
    CBindingRecord& record = Binding();
    // One pass may ask for several lanes, so the pass alone does not show a repeat: after pass 7
    // with lane 0, pass 7 with lane 1 still binds, but the same lane again straight after does
    // not.
    if (record.m_initSoundPass == passStamp && record.m_lane == lane)
        return;
    record.m_initSoundPass = passStamp;
    record.m_lane = lane;
    // Without a block there is no slot to bind; a lane outside 0 to 3 would
    // write beyond the output's 16 bytes.
    if (!process || !process->GetDataBlock() || lane < 0 || lane > 3)
        return;
    process->AddConnector(this);
    // Pulled afresh, so that the slot starts with the value of this pass and not with the one left
    // by the last trigger.
    record.m_value = GetFloat(passStamp);
    AddBinding(record, process, lane, 4);
}

void COutConnector::BindSoundProcess(int /*stamp*/, CSoundProcessBase* process, int lane,
                                     int count)
{
    // Unlike InitSound, this remembers no pass or lane, so each call that gets past the checks
    // adds a binding. The slot starts with the value the record holds, without a fresh pull once
    // the record exists.
    CBindingRecord& record = Binding();
    if (!process || !process->GetDataBlock() || lane < 0 || lane > 3)
        return;
    AddBinding(record, process, lane, count);
    process->AddConnector(this);
}

void COutConnector::UnbindSoundProcess(CSoundProcessBase* process)
{
    // Gives back the process's bindings on all lanes, so that SendTrigger no longer writes into
    // its block. The process's own list of connectors is not touched here.
    CBindingRecord* record = FindBinding();
    if (!record)
        return;
    // The engine mutex is taken before the record's, and both are held to the end; code that takes
    // the two in the opposite order could deadlock with this. The lock is deferred because an
    // output without a root does without it.
    std::unique_lock<pf::RankedRecursiveMutex> engine(pf::EngineMutex(), std::defer_lock);
    if (m_pOwner && m_pOwner->GetRoot())
        engine.lock();
    std::lock_guard<std::mutex> lock(record->m_mutex);
    auto& bindings = record->m_bindings;
    auto kept = std::remove_if(bindings.begin(), bindings.end(), [&](CSlotBinding* binding) {
        if (binding->m_pProcess != process)
            return false;
        // remove_if tests each binding once, so each goes back to the pool once. The kept ones
        // move to the front, and the erase below cuts off the tail, whose pointers must not be
        // used again.
        CBindingPool::Instance().Give(binding);
        return true;
    });
    bindings.erase(kept, bindings.end());
}

CString COutConnector::GetBindingDump()
{
    CBindingRecord* record = FindBinding();
    // A dump makes no record: the text is then the heading alone, without the n= line.
    if (!record)
        return "**** Output ****\r\n";
    CString text;
    std::lock_guard<std::mutex> lock(record->m_mutex);
    text.Format("**** Output ****\r\nn=%d\r\n", int(record->m_bindings.size()));
    // Reads the slots themselves, not the record's value, so a slot that has come to differ shows.
    // A slot at address 4096 that holds 0.5 prints as *(4096)=0.500000.
    for (const CSlotBinding* binding : record->m_bindings)
        text.AppendFormat("*(%d)=%f\r\n", AddressAsInt(binding->m_pAddress),
                          double(LoadSlot(binding->m_pAddress)));
    return text;
}

int COutConnector::GetBindingCount()
{
    // FindBinding, not Binding: a count must not make a record and pull a value for it.
    CBindingRecord* record = FindBinding();
    if (!record)
        return 0;
    std::lock_guard<std::mutex> lock(record->m_mutex);
    return int(record->m_bindings.size());
}

// ----- Queries and drawing ----------------------------------------------------------------

CString COutConnector::GetName() const
{
    // A name of the output's own wins over the help text from the symbol. The index is checked
    // because the symbol may list fewer outputs than the component has.
    if (!m_name.IsEmpty())
        return m_name;
    const CSymbol* symbol = m_pOwner ? m_pOwner->GetSymbol() : nullptr;
    if (!symbol || m_index >= symbol->GetOutputs().size())
        return CString();
    return symbol->GetOutputs()[m_index]->GetHelpText();
}

bool COutConnector::GetLinkColour(int& alpha, int& red, int& green, int& blue) const
{
    const auto* pin = m_pPin.load(std::memory_order_relaxed);
    const CPinGraphic* graphic = pin ? pin->GetGraphic() : nullptr;
    // On false the four colour values are left as they were, so the caller needs its own to fall
    // back on.
    if (!graphic)
        return false;
    graphic->GetLinkColour(alpha, red, green, blue);
    return true;
}

int COutConnector::GetX() const
{
    // GetPosX reads the owner without a test; this is the form for an output that may have none,
    // which then stands at 1.
    return m_pOwner ? GetPosX() : 1;
}

int COutConnector::GetY() const
{
    return m_pOwner ? GetPosY() : 1;
}

int COutConnector::GetPosX() const
{
    // With the owner at grid position 40 and the pin 7 further in, this gives 47.
    return m_pOwner->m_gridX + m_pinX;
}

int COutConnector::GetPosY() const
{
    return m_pOwner->m_gridY + m_pinY;
}

void COutConnector::DrawPin(Gdiplus::Graphics* graphics, float zoom, float x, float y) const
{
    if (const auto* pin = m_pPin.load(std::memory_order_relaxed))
        pin->Draw(graphics, zoom, x + m_pinX, y + m_pinY);
}

void COutConnector::DrawPinShadow(Gdiplus::Graphics* graphics, float zoom, float x, float y) const
{
    // Unlike DrawPin, this rounds x and y to whole numbers before the pin's offset is added,
    // halves upwards: 10.4 gives 10, 10.5 gives 11. Floor keeps that right below zero, where the
    // cast alone would cut towards zero: -1.2 gives -1, not 0.
    if (const auto* pin = m_pPin.load(std::memory_order_relaxed))
        pin->DrawShadow(graphics, zoom, m_pinX + int(std::floor(x + 0.5f)),
                           m_pinY + int(std::floor(y + 0.5f)));
}
