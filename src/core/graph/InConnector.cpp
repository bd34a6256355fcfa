/*
 * Merges what arrives over an input's links into one value and relays calls between those links
 * and the owning component. Pulls go up the links: numbers are summed, booleans are or-ed, texts
 * and arrays are merged, and the remaining kinds come from the first link alone. Pushes go the
 * other way, to the owner's L2R methods with this input's index, and do nothing when there is no
 * owner. Stream inputs take part in compile passes through m_sums, which creates its records on
 * first use, provided IsCompileStreamType agrees.
 */
#include "core/graph/InConnector.h"

#include <algorithm>
#include <cmath>

#include "core/graph/InSumStore.h"
#include "core/graph/InstBase.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/Symbol.h"
#include "core/symbol/SymbolLibrary.h"
#include "platform/lowmem/CodeSink.h"
#include "platform/win32/Locks.h"

using namespace pf::conn;

namespace {

// The float sum truncated toward zero, saturating beyond the int range.
int TruncateToInt(double value)
{
    // NaN would fail both range tests below and reach the cast, whose result for it is undefined.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    // The lowest int is written as a subtraction because 2147483648 does not fit an int, and the
    // minus sign would apply only afterwards.
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    // What gets here lies within the int range, so the cast is defined. It cuts toward zero: 2.9
    // becomes 2 and -2.9 becomes -2.
    return int(value);
}

} // namespace

int CInBusSumTable::OffsetOf(const CString& name) const
{
    // The two arrays run in parallel: a name's position in m_names selects its offset in
    // m_offsets, with 0 as the fallback.
    const int position = pf::IndexOf(m_names, name);
    return pf::ElementOr(m_offsets, position, 0);
}

// The lock makes two threads that ask for the first time at once get the same record. It covers
// the creation only; the returned reference is used outside it.
CInSumRecord& CInSumStore::SumRecord()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pSums)
        m_pSums = std::make_unique<CInSumRecord>();
    return *m_pSums;
}

CInBusSumTable& CInSumStore::BusSumTable()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pBusSums)
        m_pBusSums = std::make_unique<CInBusSumTable>();
    return *m_pBusSums;
}

// The list must not be empty: with no offsets, the closing store would write whatever xmm0
// happened to hold. These instructions handle four floats at a time and need memory operands
// aligned to 16 bytes, so the offsets must keep that alignment relative to ebp.
void CInSumStore::EmitSum(pf::CodeSink& code, const std::vector<int>& upstream, int sumOffset)
{
    // movaps xmm0,[ebp+d32]; addps xmm0,[ebp+d32] ...; movaps [ebp+d32],xmm0
    for (size_t i = 0; i < upstream.size(); ++i) {
        code.Put8(0x0F);
        code.Put8(i == 0 ? 0x28 : 0x58);
        // This operand byte selects xmm0 and an address of ebp plus a 32-bit displacement, so
        // exactly four offset bytes have to follow. Each instruction is therefore 7 bytes long,
        // and a sum of two inputs takes 21.
        code.Put8(0x85);
        code.Put32(uint32_t(upstream[i]));
    }
    code.Put8(0x0F);
    code.Put8(0x29);
    code.Put8(0x85);
    code.Put32(uint32_t(sumOffset));
}

// The type code is ignored here; SetType is what assigns the pin template from which the type is
// read.
CInConnector::CInConnector(CInstBase* owner, int pinX, int pinY, int /*typeCode*/)
    : m_pinX(short(pinX)), m_pinY(short(pinY)), m_pOwner(owner)
{
}

CInConnector::~CInConnector()
{
    // The loop walks the list that TakeAll hands over instead of m_links, so links leaving this
    // connector meanwhile do not upset it.
    for (CLink* link : m_links.TakeAll())
        link->RemoveEverywhere();
}

// ----- Type --------------------------------------------------------------------

int CInConnector::SetType(int code)
{
    // The result is read back from the template, so the caller learns the type now in force. It is
    // None when the lookup yields no template, whatever code was passed.
    m_pPin.store(pf::GetInputPinTemplate(code), std::memory_order_relaxed);
    return GetType();
}

int CInConnector::GetType() const
{
    const auto* pin = m_pPin.load(std::memory_order_relaxed);
    return pin ? pin->GetType() : None;
}

// Gates the offset, data, sound and code steps of a stream input. For a frame input the answer
// depends on its current links, so links must not change between allocating offsets and compiling:
// adding a second one turns the answer from true to false. None and Template pass this test, but
// GetCompileInsts excludes them itself.
bool CInConnector::IsCompileStreamType() const
{
    switch (GetType()) {
    case None: case Poly: case Mono: case Template: case PolyBoolean:
    case PolyInt: case Mono4: case MonoBoolean: case Stream: case StreamBoolean:
        return true;
    case Frame: {
        // A frame travels as the addresses of its lane buffers: only one
        // frame output can give them (a sum of two points nowhere, another
        // type's values are no addresses). Any other input compiles nothing
        // above it and reads the zero slot: no frame.
        if (m_links.empty())
            return true;
        // A single link that has no start connector also gives false.
        const COutConnector* start = m_links.size() == 1 ? m_links[0]->GetStart() : nullptr;
        return start && start->GetType() == Frame;
    }
    default:
        return false;
    }
}

// ----- Link list ------------------------------------------------------------------

int CInConnector::AddLink(CLink* link, bool renumber, bool keepStoredOrder)
{
    return m_links.Add(link, renumber, keepStoredOrder);
}

void CInConnector::SortLinksByStoredOrder()
{
    m_links.SortByStoredOrder();
}

void CInConnector::RemoveLink(CLink* link)
{
    m_links.Remove(link);
}

void CInConnector::DropLink(CLink* link)
{
    m_links.Drop(link);
}

void CInConnector::ReinsertLink(CLink* link)
{
    m_links.Reinsert(link);
}

bool CInConnector::MoveLink(int from, int to)
{
    return m_links.Move(from, to);
}

void CInConnector::UnlinkAll()
{
    // The walk uses a copy of the list, so a link that alters m_links while being detached cannot
    // disturb it. RelinkAll is the counterpart.
    m_links.EachOfCopy(&CLink::DetachFromStart);
}

void CInConnector::RelinkAll()
{
    m_links.EachOfCopy(&CLink::ReattachToStart);
}

void CInConnector::OnLinksChanged()
{
    // A connector without an owner, or whose owner is outside an engine, tells nobody about the
    // change.
    if (!m_pOwner || !m_pOwner->GetRoot())
        return;
    // The trigger goes out before the change notices, and only if the owner asks for it on this
    // input and is not held back. Removing the last link triggers nothing, because the list is
    // empty by then.
    if (m_pOwner->TriggerOnNewLink(Index()) && !m_links.empty() && !m_pOwner->IsHeldBack())
        m_pOwner->L2R_TriggerId(m_pOwner->NextCallId(), Index());
    OnLinksChangedWithoutTrigger();
}

void CInConnector::OnLinksChangedWithoutTrigger()
{
    if (!m_pOwner || !m_pOwner->GetRoot())
        return;
    // The owner hears of the change before the two walks start. Each walk takes its own call id,
    // so the second is not mistaken for a repeat of the first.
    m_pOwner->OnInLinkChanged(Index());
    m_pOwner->L2R_LinkChanged(m_pOwner->NextCallId(), Index());
    m_pOwner->L2R_RelinkInLinksChanged(m_pOwner->NextCallId(), Index());
}

CLink* CInConnector::GetLink(int position) const
{
    return m_links.At(position);
}

// ----- Merged pulls -----------------------------------------------------------------

float CInConnector::GetFloat(int stamp)
{
    // Without links the sum stays 0, which is also what GetInt then returns.
    float sum = 0.0f;
    m_links.ForEach([&](CLink* link) { sum += link->GetFloat(stamp); });
    return sum;
}

int CInConnector::GetInt(int stamp)
{
    // Truncation comes after the summing, so two links carrying 0.6 each give 1, where truncating
    // them one by one would give 0.
    return TruncateToInt(GetFloat(stamp));
}

bool CInConnector::GetBoolean(int stamp)
{
    // The first true link ends the search, so later links are not asked. An input without links is
    // false.
    for (size_t i = 0; i < m_links.size(); ++i)
        if (m_links[i]->GetBoolean(stamp))
            return true;
    return false;
}

CString CInConnector::GetString(int stamp, int /*mode*/)
{
    // The first text is taken over, not copied: a long one passes with one
    // copy fewer.
    CString text;
    // Parts join in list order, so reordering the links changes the text: "ab", an empty text and
    // "c" give "abc".
    m_links.ForEach([&](CLink* link) {
        CString part = link->GetString(stamp, 0);
        if (text.IsEmpty())
            text = std::move(part);
        else
            text += part;
    });
    return text;
}

CFloatArray* CInConnector::GetFloatArray(int stamp)
{
    // The member pointer chooses the merged array within the input's sum record. BusGetFloatArray
    // names the same one, so a pointer obtained from either should not be kept across a call to
    // the other; the int and string versions are paired in the same way.
    return m_sums.MergeArrays(m_links, &CInSumRecord::m_mergedFloats,
                       [&](CLink* link) { return link->GetFloatArray(stamp); });
}

CIntArray* CInConnector::GetIntArray(int stamp)
{
    return m_sums.MergeArrays(m_links, &CInSumRecord::m_mergedInts,
                       [&](CLink* link) { return link->GetIntArray(stamp); });
}

CStringArray* CInConnector::GetStringArray(int stamp)
{
    return m_sums.MergeArrays(m_links, &CInSumRecord::m_mergedStrings,
                       [&](CLink* link) { return link->GetStringArray(stamp); });
}

int CInConnector::GetCodeSize(int passStamp, int stage)
{
    int size = 0;
    m_links.ForEach([&](CLink* link) { size += link->GetCodeSize(passStamp, stage); });
    return size;
}

float CInConnector::BusGetFloat(CString busName, int stamp)
{
    float sum = 0.0f;
    m_links.ForEach([&](CLink* link) { sum += link->BusGetFloat(busName, stamp); });
    return sum;
}

int CInConnector::BusGetInt(CString busName, int stamp)
{
    float sum = 0.0f;
    // Unlike in GetInt, the links deliver whole numbers here, so fractions are gone before the
    // summing. The sum is still a float, so the final conversion has to saturate as well.
    m_links.ForEach([&](CLink* link) { sum += float(link->BusGetInt(busName, stamp)); });
    return TruncateToInt(sum);
}

CString CInConnector::BusGetString(CString busName, int stamp)
{
    CString text;
    m_links.ForEach([&](CLink* link) { text += link->BusGetString(busName, stamp); });
    return text;
}

CFloatArray* CInConnector::BusGetFloatArray(CString busName, int stamp)
{
    return m_sums.MergeArrays(m_links, &CInSumRecord::m_mergedFloats,
                       [&](CLink* link) { return link->BusGetFloatArray(busName, stamp); });
}

CIntArray* CInConnector::BusGetIntArray(CString busName, int stamp)
{
    return m_sums.MergeArrays(m_links, &CInSumRecord::m_mergedInts,
                       [&](CLink* link) { return link->BusGetIntArray(busName, stamp); });
}

CStringArray* CInConnector::BusGetStringArray(CString busName, int stamp)
{
    return m_sums.MergeArrays(m_links, &CInSumRecord::m_mergedStrings,
                       [&](CLink* link) { return link->BusGetStringArray(busName, stamp); });
}

// ----- First-link pulls ---------------------------------------------------------------

#define PF_FIRST_LINK(call, neutral)                                                           \
    (pf::CheckGraphWalk(), m_links.empty() ? (neutral) : m_links.front()->call)

Gdiplus::RectF* CInConnector::GetArea(int stamp)
{
    // The macro runs CheckGraphWalk even when there are no links, then asks the front link alone.
    // Links behind it have no say, so moving another link to the front changes the result. An
    // unlinked input returns the neutral value, here null, which callers must expect.
    return PF_FIRST_LINK(GetArea(stamp), nullptr);
}

Gdiplus::ARGB* CInConnector::GetColor(int stamp)
{
    return PF_FIRST_LINK(GetColor(stamp), nullptr);
}

Gdiplus::Pen* CInConnector::GetPen(int stamp, float scale)
{
    return PF_FIRST_LINK(GetPen(stamp, scale), nullptr);
}

CPointBuffer* CInConnector::GetPointArray(int stamp)
{
    return PF_FIRST_LINK(GetPointArray(stamp), nullptr);
}

Gdiplus::Font* CInConnector::GetFont(int stamp, float scale)
{
    return PF_FIRST_LINK(GetFont(stamp, scale), nullptr);
}

CBitmapHolder* CInConnector::GetPFBitmap(int stamp)
{
    return PF_FIRST_LINK(GetPFBitmap(stamp), nullptr);
}

Gdiplus::StringFormat* CInConnector::GetStringFormat(int stamp)
{
    return PF_FIRST_LINK(GetStringFormat(stamp), nullptr);
}

CFloatBuffer* CInConnector::GetGraph(int stamp)
{
    return PF_FIRST_LINK(GetGraph(stamp), nullptr);
}

CCode* CInConnector::GetCode(int stamp)
{
    return PF_FIRST_LINK(GetCode(stamp), nullptr);
}

CVstParamInfo* CInConnector::GetVstParameter(int stamp, int parameter)
{
    return PF_FIRST_LINK(GetVstParameter(stamp, parameter), nullptr);
}

CInstModuleBase* CInConnector::GetInstCustom(int stamp)
{
    return PF_FIRST_LINK(GetInstCustom(stamp), nullptr);
}

CBitmapArray* CInConnector::GetBitmapArray(int stamp)
{
    return PF_FIRST_LINK(GetBitmapArray(stamp), nullptr);
}

Gdiplus::Bitmap* CInConnector::GetBitmap(int stamp)
{
    return PF_FIRST_LINK(GetBitmap(stamp), nullptr);
}

CMemBlock* CInConnector::GetMem(int stamp)
{
    return PF_FIRST_LINK(GetMem(stamp), nullptr);
}

CMemBlockArray* CInConnector::GetMemArray(int stamp)
{
    return PF_FIRST_LINK(GetMemArray(stamp), nullptr);
}

CDatabase* CInConnector::GetDataBase(int stamp)
{
    return PF_FIRST_LINK(GetDataBase(stamp), nullptr);
}

float* CInConnector::GetColorMatrix(int stamp)
{
    return PF_FIRST_LINK(GetColorMatrix(stamp), nullptr);
}

int CInConnector::GetSourceType()
{
    return PF_FIRST_LINK(GetSourceType(), None);
}

bool CInConnector::GetVstCanDo(int stamp, CString capability)
{
    return PF_FIRST_LINK(GetVstCanDo(stamp, capability), false);
}

Gdiplus::RectF* CInConnector::BusGetArea(CString busName, int stamp)
{
    return PF_FIRST_LINK(BusGetArea(busName, stamp), nullptr);
}

Gdiplus::ARGB* CInConnector::BusGetColor(CString busName, int stamp)
{
    return PF_FIRST_LINK(BusGetColor(busName, stamp), nullptr);
}

CFloatBuffer* CInConnector::BusGetFloatList(CString busName, int stamp)
{
    return PF_FIRST_LINK(BusGetFloatList(busName, stamp), nullptr);
}

Gdiplus::Pen* CInConnector::BusGetPen(CString busName, int stamp, float scale)
{
    return PF_FIRST_LINK(BusGetPen(busName, stamp, scale), nullptr);
}

float* CInConnector::BusGetColorMatrix(CString busName, int stamp)
{
    return PF_FIRST_LINK(BusGetColorMatrix(busName, stamp), nullptr);
}

Gdiplus::RectF* CInConnector::GetViewArea(int stamp)
{
    return PF_FIRST_LINK(GetViewArea(stamp), nullptr);
}

CString CInConnector::GetOutputDump()
{
    return PF_FIRST_LINK(GetBindingDump(), CString());
}

#undef PF_FIRST_LINK

// ----- Requests up every link ------------------------------------------------------------

void CInConnector::Redraw(int stamp)
{
    // Requests in this group go to the whole list, unlike the first-link pulls, since each link
    // may lead to a different component.
    m_links.ForEach([&](CLink* link) { link->Redraw(stamp); });
}

void CInConnector::RedrawArea(int stamp, Gdiplus::Region* region)
{
    m_links.ForEach([&](CLink* link) { link->RedrawArea(stamp, region); });
}

void CInConnector::VisitUpstream(int visitKey, CInstPtrArray* list)
{
    m_links.ForEach([&](CLink* link) { link->VisitUpstream(visitKey, list); });
}

void CInConnector::PresetChange(int stamp, CInstBase* parameter)
{
    m_links.ForEach([&](CLink* link) { link->PresetChange(stamp, parameter); });
}

void CInConnector::CaptureMouse(int stamp)
{
    m_links.ForEach([&](CLink* link) { link->CaptureMouse(stamp); });
}

void CInConnector::ReleaseMouse(int stamp)
{
    m_links.ForEach([&](CLink* link) { link->ReleaseMouse(stamp); });
}

void CInConnector::SetInOutType(int stamp, int type)
{
    m_links.ForEach([&](CLink* link) { link->SetInOutType(stamp, type); });
}

void CInConnector::BusSetInOutType(CString busName, int stamp, int type)
{
    m_links.ForEach([&](CLink* link) { link->BusSetInOutType(busName, stamp, type); });
}

void CInConnector::BusGetNames(int stamp, CStringArray* list)
{
    m_links.ForEach([&](CLink* link) { link->BusGetNames(stamp, list); });
}

bool CInConnector::GetWndArea(int stamp, float& x, float& y, float& width, float& height)
{
    return pf::sums::FirstWndArea(m_links, stamp, x, y, width, height);
}

void CInConnector::CollectCompileInsts(int stamp, CInstPtrArray* list)
{
    m_links.ForEach([&](CLink* link) { link->CollectCompileInsts(stamp, list); });
}

// ----- Pushes to the owner ---------------------------------------------------------------

void CInConnector::Trigger(int stamp)
{
    if (m_pOwner)
        m_pOwner->L2R_TriggerId(stamp, Index());
}

void CInConnector::BusTriggerId(CString busName, int stamp)
{
    if (m_pOwner)
        m_pOwner->L2R_BusTriggerId(busName, stamp, Index());
}

void CInConnector::SendMidi(int stamp, int status, int channel, int data1, int data2)
{
    if (m_pOwner)
        m_pOwner->L2R_MidiEvent(stamp, status, channel, data1, data2, Index());
}

void CInConnector::MidiAllNotesOff(int stamp)
{
    if (m_pOwner)
        m_pOwner->L2R_MidiAllNotesOff(stamp, Index());
}

void CInConnector::PolyRefresh(int stamp, int value)
{
    if (m_pOwner)
        m_pOwner->L2R_PolyRefresh(stamp, value, Index());
}

void CInConnector::PolyRefreshLane(int stamp, int value, int lane)
{
    if (m_pOwner)
        m_pOwner->L2R_PolyRefreshLane(stamp, value, lane, Index());
}

void CInConnector::BusGetCompileInsts(CString busName, int stamp, CInstPtrArray* list)
{
    if (m_pOwner)
        m_pOwner->L2R_BusGetCompileInsts(busName, stamp, list, Index());
}

void CInConnector::GetGuiInsts(int stamp, CInstPtrArray* list)
{
    if (m_pOwner)
        m_pOwner->L2R_GetGuiInsts(stamp, list, Index());
}

void CInConnector::GetPresetInsts(CInstPtrArray* list)
{
    if (m_pOwner)
        m_pOwner->L2R_GetPresetInsts(list, Index());
}

void CInConnector::MouseEvent(int stamp, CMouseEvent* event)
{
    if (m_pOwner)
        m_pOwner->L2R_MouseEvent(stamp, event, Index());
}

void CInConnector::DrawView(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom,
                            CInstBase* drawOwner, const Gdiplus::RectF* clip)
{
    if (m_pOwner)
        m_pOwner->L2R_Paint(stamp, graphics, x, y, zoom, Index(), drawOwner, clip);
}

bool CInConnector::HitTest(int flag, int stamp, float x, float y)
{
    return m_pOwner ? m_pOwner->L2R_HitTest(flag, stamp, x, y, Index()) : false;
}

int CInConnector::GetWantedType()
{
    // A pin with a definite type answers for itself. Only None and Template pass the question
    // downstream, so a chain of untyped connectors takes the type wanted at its far end.
    const int type = GetType();
    if (type != None && type != Template)
        return type;
    // The downstream query carries no stamp of its own; -1 names none.
    return m_pOwner ? m_pOwner->L2R_GetWantedType(-1, Index()) : None;
}

void CInConnector::SetVstParameter(int stamp, int parameter, float value)
{
    if (m_pOwner)
        m_pOwner->L2R_SetVstParameter(stamp, parameter, value, Index());
}

void CInConnector::SetNProgs(int count)
{
    if (m_pOwner)
        m_pOwner->L2R_SetNProgs(count, Index());
}

void CInConnector::SetCurrentProg(int program, int force)
{
    if (m_pOwner)
        m_pOwner->L2R_SetCurrentProg(program, force, Index());
}

void CInConnector::SetProgName(const CString& name)
{
    if (m_pOwner)
        m_pOwner->L2R_SetProgName(name, Index());
}

void CInConnector::SaveCurrentProg()
{
    if (m_pOwner)
        m_pOwner->L2R_SaveCurrentProg(Index());
}

void CInConnector::SetLock(int lock)
{
    if (m_pOwner)
        m_pOwner->L2R_SetLock(lock, Index());
}

CRule* CInConnector::GetRule(int stamp)
{
    return m_pOwner ? m_pOwner->L2R_GetRule(stamp, Index()) : nullptr;
}

void CInConnector::Compile(int stamp)
{
    // This overload emits no code: it sends the owner L2R_ReLink, while ReLink sends
    // L2R_LinkChanged. The names do not match one to one, so check the target before changing
    // either. Machine code comes from the overload that takes a code sink.
    if (m_pOwner)
        m_pOwner->L2R_ReLink(stamp, Index());
}

void CInConnector::OffsetChange(int stamp)
{
    if (m_pOwner)
        m_pOwner->L2R_OffsetChange(stamp, Index());
}

void CInConnector::ReLink(int stamp)
{
    if (m_pOwner)
        m_pOwner->L2R_LinkChanged(stamp, Index());
}

void CInConnector::BusReLink(CString busName, int stamp)
{
    if (m_pOwner)
        m_pOwner->L2R_BusReLink(busName, stamp, Index());
}

void CInConnector::BusOffsetChange(int stamp, CString busName)
{
    if (m_pOwner)
        m_pOwner->L2R_BusOffsetChange(stamp, busName, Index());
}

void CInConnector::GetWirelessOuts(int stamp, CInstPtrArray* list)
{
    if (m_pOwner)
        m_pOwner->L2R_GetWirelessOuts(stamp, list, Index());
}

void CInConnector::RelinkInLinksChanged(int stamp)
{
    if (m_pOwner)
        m_pOwner->L2R_RelinkInLinksChanged(stamp, Index());
}

void CInConnector::SendRecordSet(int stamp, CRecordset* recordSet)
{
    if (m_pOwner)
        m_pOwner->L2R_RecordSet(stamp, recordSet, Index());
}

bool CInConnector::AmIRunning(int stamp)
{
    return m_pOwner ? m_pOwner->L2R_AmIRunning(stamp, Index()) : false;
}

void CInConnector::VoiceNew(int stamp, int voiceId, int note, int velocity, CInstBase* source)
{
    if (m_pOwner)
        m_pOwner->L2R_VoiceNew(stamp, voiceId, note, velocity, source, Index());
}

void CInConnector::VoiceAttack(int stamp, int voiceId, int note, int velocity)
{
    if (m_pOwner)
        m_pOwner->L2R_VoiceAttack(stamp, voiceId, note, velocity, Index());
}

void CInConnector::VoiceUpdate(int stamp, int voiceId, int note, int velocity)
{
    if (m_pOwner)
        m_pOwner->L2R_VoiceUpdate(stamp, voiceId, note, velocity, Index());
}

void CInConnector::VoiceRelease(int stamp, int voiceId, int note, int velocity)
{
    if (m_pOwner)
        m_pOwner->L2R_VoiceRelease(stamp, voiceId, note, velocity, Index());
}

int CInConnector::GetMouseCursor(int stamp, float x, float y)
{
    return m_pOwner ? m_pOwner->L2R_GetMouseCursor(stamp, Index(), x, y) : 0;
}

void CInConnector::ViewAreaChanged(int stamp)
{
    if (m_pOwner)
        m_pOwner->L2R_ViewAreaChanged(stamp, Index());
}

// ----- Stream inputs -----------------------------------------------------------------------

int CInConnector::GetOffset()
{
    // An input that compiles nothing reports offset 0, the zero slot, so the owner's code still
    // has a place to read from.
    return IsCompileStreamType() ? m_sums.GetOffset(m_links) : 0;
}

void CInConnector::AllocateOffsets(int passStamp, int& offset)
{
    // The offset is passed by reference as the running position of the pass. The test has to match
    // the one in GetOffset and Compile, or code would refer to slots that were not allocated.
    if (IsCompileStreamType())
        m_sums.AllocateOffsets(m_links, passStamp, offset);
}

void CInConnector::InitData(int passStamp, CInitDataContext* context)
{
    if (IsCompileStreamType())
        m_sums.InitData(m_links, passStamp, context);
}

void CInConnector::InitSound(int passStamp, CSoundProcessBase* process, int lane)
{
    if (IsCompileStreamType())
        m_sums.InitSound(m_links, passStamp, process, lane);
}

void CInConnector::Compile(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code)
{
    if (!IsCompileStreamType())
        return;
    // The store receives the upstream compile as a callback, which leaves it in charge of when the
    // links compile relative to its own summing.
    m_sums.Compile(m_links, passStamp, stage, code, [&](CLink* link) {
        link->CompileUpstream(passStamp, dataBase, stage, code);
    });
}

void CInConnector::GetCompileInsts(int stamp, CInstPtrArray* list)
{
    const int type = GetType();
    // None and Template count as stream types elsewhere, but name no definite signal, so such
    // inputs add no components to the compile collection.
    if (!IsCompileStreamType() || type == None || type == Template || !m_pOwner)
        return;
    // Collection first goes downstream through the owner, then up this input's other links, so
    // components that feed the same input are compiled together. Both walks carry the same stamp,
    // and since a link is walked once per stamp, loops in the graph come to an end.
    m_pOwner->L2R_GetCompileInsts(stamp, list, Index());
    CollectCompileInsts(stamp, list);
}

// ----- Bus elements ------------------------------------------------------------------------

int CInConnector::BusGetOffset(CString busName)
{
    return m_sums.BusGetOffset(m_links, busName);
}

void CInConnector::BusAllocateOffsets(CString busName, int passStamp, int& offset)
{
    m_sums.BusAllocateOffsets(m_links, busName, passStamp, offset);
}

void CInConnector::BusInitData(CString busName, int passStamp, CInitDataContext* context)
{
    // Data initialisation goes straight to the links without involving the sum table, unlike the
    // offset and sound steps of a bus.
    m_links.ForEach([&](CLink* link) { link->BusInitData(busName, passStamp, context); });
}

void CInConnector::BusInitSound(CString busName, int passStamp, CSoundProcessBase* process,
                                int lane)
{
    m_sums.BusInitSound(m_links, busName, passStamp, process, lane);
}

void CInConnector::BusCompile(CString busName, int passStamp, BYTE* dataBase, int stage,
                              pf::CodeSink& code)
{
    if (m_links.empty())
        return;
    // A single link needs no adding, so its code passes through unchanged and no sum table is
    // requested here.
    if (m_links.size() == 1) {
        m_links.front()->BusCompile(busName, passStamp, dataBase, stage, code);
        return;
    }
    CInBusSumTable& table = m_sums.BusSumTable();
    // The table remembers a bus name and pass for stages 0 to 3 only; the check keeps other stage
    // numbers from indexing outside its arrays.
    if (stage >= 0 && stage <= 3) {
        table.m_compileNames[stage] = busName;
        table.m_compilePasses[stage] = passStamp;
    }
    m_links.ForEach([&](CLink* link) { link->BusCompile(busName, passStamp, dataBase, stage, code); });
    // The adding code belongs to stage 1 alone and must follow the links' own code, because it
    // reads the values that code has just written.
    if (stage != 1)
        return;
    std::vector<int> upstream;
    upstream.reserve(m_links.size());
    // At least two links get this far, so EmitSum has an offset to load and another to add. With
    // upstream offsets 32 and 48 and a sum slot at 64, the code loads from 32, adds 48 and stores
    // at 64.
    for (CLink* link : m_links)
        upstream.push_back(link->BusGetOffset(busName));
    // The slot for this bus name must already be in the table, so BusAllocateOffsets has to run
    // before this stage; an unlisted name would fall back to offset 0.
    CInSumStore::EmitSum(code, upstream, table.OffsetOf(busName));
}

// ----- Queries and drawing ---------------------------------------------------------------

CString CInConnector::GetName() const
{
    // A name set on the connector itself takes precedence over the help text of the symbol's pin.
    if (!m_name.IsEmpty())
        return m_name;
    const CSymbol* symbol = m_pOwner ? m_pOwner->GetSymbol() : nullptr;
    // An input may have no counterpart in the symbol: with three symbol inputs, indexes 0 to 2
    // find a text and index 3 gives an empty name.
    if (!symbol || m_index >= symbol->GetInputs().size())
        return CString();
    return symbol->GetInputs()[m_index]->GetHelpText();
}

bool CInConnector::GetLinkColour(int& alpha, int& red, int& green, int& blue) const
{
    // The pointer is loaded once and kept, so the null test and the use see the same template even
    // if SetType replaces it meanwhile.
    const auto* pin = m_pPin.load(std::memory_order_relaxed);
    const CPinGraphic* graphic = pin ? pin->GetGraphic() : nullptr;
    // On false the four colour references are left untouched, so the caller has to supply its own
    // defaults.
    if (!graphic)
        return false;
    graphic->GetLinkColour(alpha, red, green, blue);
    return true;
}

int CInConnector::GetX() const
{
    // Without an owner the pin's own offset is the whole position; the check is needed because
    // GetPosX reads the owner directly.
    return m_pOwner ? GetPosX() : m_pinX;
}

int CInConnector::GetY() const
{
    return m_pOwner ? GetPosY() : m_pinY;
}

int CInConnector::GetPosX() const
{
    // Requires an owner; GetX is the form to call when there may be none.
    return m_pOwner->m_gridX + m_pinX;
}

int CInConnector::GetPosY() const
{
    return m_pOwner->m_gridY + m_pinY;
}

void CInConnector::DrawPin(Gdiplus::Graphics* graphics, float zoom, float x, float y) const
{
    if (const auto* pin = m_pPin.load(std::memory_order_relaxed))
        pin->Draw(graphics, zoom, x + m_pinX, y + m_pinY);
}

void CInConnector::DrawPinShadow(Gdiplus::Graphics* graphics, float zoom, float x, float y) const
{
    // The shadow position is rounded to whole units, while DrawPin keeps the fraction. Adding 0.5
    // and taking the floor rounds halves upward on both sides of zero: 2.5 becomes 3 and -2.5
    // becomes -2, where a plain cast would cut toward zero.
    if (const auto* pin = m_pPin.load(std::memory_order_relaxed))
        pin->DrawShadow(graphics, zoom, m_pinX + int(std::floor(x + 0.5f)),
                           m_pinY + int(std::floor(y + 0.5f)));
}
