#include "core/graph/Link.h"

#include <algorithm>

#include "core/graph/FormatVersions.h"
#include "core/graph/GraphSettings.h"
#include "core/graph/InConnector.h"
#include "core/graph/InstModuleBase.h"
#include "core/graph/OutConnector.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"

// ===========================================================================
// CLinkPoints
// ===========================================================================

BYTE CLinkPoints::GetX(int i) const
{
    return HasPoint(i) ? m_bytes[size_t(2 * i)] : 0;
}

BYTE CLinkPoints::GetY(int i) const
{
    return HasPoint(i) ? m_bytes[size_t(2 * i + 1)] : 0;
}

void CLinkPoints::Add(BYTE x, BYTE y)
{
    if (IsFull())
        return;
    DropFlatRoute();
    m_bytes.push_back(x);
    m_bytes.push_back(y);
}

void CLinkPoints::SetAt(int i, BYTE x, BYTE y)
{
    if (!HasPoint(i))
        return;
    DropFlatRoute();
    m_bytes[size_t(2 * i)] = x;
    m_bytes[size_t(2 * i + 1)] = y;
}

void CLinkPoints::InsertAt(int i, BYTE x, BYTE y)
{
    if (!HasPoint(i) || IsFull())
        return;
    DropFlatRoute();
    const BYTE pair[2] = {x, y};
    m_bytes.insert(m_bytes.begin() + 2 * i, pair, pair + 2);
}

void CLinkPoints::RemoveAt(int i)
{
    if (!HasPoint(i))
        return;
    DropFlatRoute();
    m_bytes.erase(m_bytes.begin() + 2 * i, m_bytes.begin() + 2 * i + 2);
}

void CLinkPoints::RemoveAll()
{
    DropFlatRoute();
    m_bytes.clear();
    m_bytes.shrink_to_fit();
}

void CLinkPoints::Offset(int dx, int dy)
{
    DropFlatRoute();
    for (size_t i = 0; i + 1 < m_bytes.size(); i += 2) {
        m_bytes[i] = BYTE(m_bytes[i] + dx);
        m_bytes[i + 1] = BYTE(m_bytes[i + 1] + dy);
    }
}

// ===========================================================================
// CLink
// ===========================================================================

namespace {

// Nested link pulls and pushes on this thread; see kMaxPullDepth.
thread_local int t_pullDepth = 0;

// Counts one nested pull or push for its lifetime; Allowed() is false
// beyond the limit, where the call answers its neutral value and marks the
// link.
class PullDepth {
public:
    explicit PullDepth(CLink* link) : m_allowed(t_pullDepth < CLink::kMaxPullDepth)
    {
        if (m_allowed)
            ++t_pullDepth;
        else
            link->SetFeedbackFlag(true);
    }
    ~PullDepth()
    {
        if (m_allowed)
            --t_pullDepth;
    }
    PullDepth(const PullDepth&) = delete;
    PullDepth& operator=(const PullDepth&) = delete;
    bool Allowed() const { return m_allowed; }

private:
    bool m_allowed;
};

} // namespace

// Every call that crosses the link checks the thread contract first
// (pf::CheckGraphWalk: the graph mutex held, not an audio thread).
//
// A pull to the start: the neutral answer without a start or beyond the
// nesting limit.
#define PF_PULL(call, neutral)                                                                 \
    do {                                                                                       \
        pf::CheckGraphWalk();                                                                  \
        if (!m_pStart)                                                                         \
            return neutral;                                                                    \
        PullDepth depth(this);                                                                 \
        if (!depth.Allowed())                                                                  \
            return neutral;                                                                    \
        return m_pStart->call;                                                                 \
    } while (false)

#define PF_PULL_VOID(call)                                                                     \
    do {                                                                                       \
        pf::CheckGraphWalk();                                                                  \
        if (!m_pStart)                                                                         \
            return;                                                                            \
        PullDepth depth(this);                                                                 \
        if (depth.Allowed())                                                                   \
            m_pStart->call;                                                                    \
    } while (false)

// A push to the end: the neutral answer without an end or beyond the
// nesting limit, which pushes share with pulls (a panel chain that loops
// back on itself would otherwise paint or hit-test round it until the stack
// ran out).
#define PF_PUSH(call, neutral)                                                                 \
    do {                                                                                       \
        pf::CheckGraphWalk();                                                                  \
        if (!m_pEnd)                                                                           \
            return neutral;                                                                    \
        PullDepth depth(this);                                                                 \
        if (!depth.Allowed())                                                                  \
            return neutral;                                                                    \
        return m_pEnd->call;                                                                   \
    } while (false)

CLink::CLink(CInstModuleBase* module) : m_pParentInstCustom(module)
{
    if (!module)
        AfxMessageBox("CLink::CLink>pParentInstCustom==NULL", MB_OK);
}

CLink::~CLink()
{
    delete m_pPoints;
}

// ----- Virtual slots ------------------------------------------------------------

bool CLink::GetWndArea(int stamp, float& x, float& y, float& width, float& height)
{
    PF_PULL(GetWndArea(stamp, x, y, width, height), false);
}

Gdiplus::RectF* CLink::GetViewArea(int stamp)
{
    PF_PULL(GetViewArea(stamp), nullptr);
}

void CLink::ViewAreaChanged(int stamp)
{
    pf::CheckGraphWalk();
    if (!m_pEnd || stamp == m_viewAreaStamp)
        return;
    m_viewAreaStamp = stamp;
    m_pEnd->ViewAreaChanged(stamp);
}

CFloatArray* CLink::BusGetFloatArray(CString busName, int stamp)
{
    PF_PULL(BusGetFloatArray(busName, stamp), nullptr);
}

CIntArray* CLink::BusGetIntArray(CString busName, int stamp)
{
    PF_PULL(BusGetIntArray(busName, stamp), nullptr);
}

CStringArray* CLink::BusGetStringArray(CString busName, int stamp)
{
    PF_PULL(BusGetStringArray(busName, stamp), nullptr);
}

void CLink::CollectCompileInsts(int stamp, CInstPtrArray* list)
{
    pf::CheckGraphWalk();
    if (stamp == m_triggerStamp)
        return;
    m_triggerStamp = stamp;
    if (m_pStart)
        m_pStart->CollectCompileInsts(stamp, list);
}

void CLink::GetCompileInsts(int stamp, CInstPtrArray* list)
{
    pf::CheckGraphWalk();
    if (stamp == m_triggerStamp)
        return;
    m_triggerStamp = stamp;
    if (m_pEnd)
        m_pEnd->GetCompileInsts(stamp, list);
}

// ----- Ends -------------------------------------------------------------------------

void CLink::SetEnd(CInConnector* end)
{
    pf::CheckGraphChange();
    if (m_pEnd)
        m_pEnd->DropLink(this);
    m_pEnd = end;
    if (end)
        m_indexOnInput = BYTE(end->AddLink(this, true, false));
}

void CLink::SetStart(COutConnector* start)
{
    pf::CheckGraphChange();
    if (m_pStart)
        m_pStart->DropLink(this);
    m_pStart = start;
    if (start)
        m_indexOnOutput = BYTE(start->AddLink(this, true, false));
}

BYTE CLink::IndexOnOutput() const
{
    if (m_pStart)
        m_pStart->GetLinks(); // hands out the positions it owes
    return m_indexOnOutput;
}

BYTE CLink::IndexOnInput() const
{
    if (m_pEnd)
        m_pEnd->GetLinks();
    return m_indexOnInput;
}

void CLink::ListInModule()
{
    if (m_pParentInstCustom)
        m_pParentInstCustom->AddContentLink(this);
}

void CLink::UnlistFromModule()
{
    if (m_pParentInstCustom)
        m_pParentInstCustom->RemoveContentLink(this);
}

void CLink::LeaveModuleAndDelete(const char* caller)
{
    pf::CheckGraphChange();
    if (m_pParentInstCustom)
        m_pParentInstCustom->RemoveContentLink(this);
    else
        AfxMessageBox(CString(caller) + ">m_pParentInstCustom==NULL", MB_OK);
    delete this;
}

void CLink::RemoveEverywhere()
{
    if (m_pStart && !IsDetachedAtStart())
        m_pStart->DropLink(this);
    LeaveModuleAndDelete("CLink::RemoveEverywhere");
}

void CLink::RemoveFromEnd()
{
    if (m_pEnd && !IsDetachedAtEnd())
        m_pEnd->DropLink(this);
    LeaveModuleAndDelete("CLink::RemoveFromEnd");
}

// ----- Out of the graph and back ------------------------------------------------------

void CLink::Notify()
{
    if (m_pStart)
        m_pStart->LinksChanged();
    if (m_pEnd)
        m_pEnd->OnLinksChanged();
}

void CLink::FinishDetach(BYTE detachedFlags, bool notify)
{
    pf::CheckGraphChange();
    UnlistFromModule();
    m_flags.Set(detachedFlags);
    if (notify)
        Notify();
}

void CLink::FinishReattach(bool notify)
{
    pf::CheckGraphChange();
    // A link that was not taken out is still listed in its module.
    if (m_flags.Any(kDetachedAtEnd | kDetachedAtStart))
        ListInModule();
    m_flags.Clear(kDetachedAtEnd | kDetachedAtStart | kFrozen | kCapture);
    if (notify)
        Notify();
}

void CLink::Disable(bool notify)
{
    if (m_pStart)
        m_pStart->RemoveLink(this);
    if (m_pEnd)
        m_pEnd->RemoveLink(this);
    FinishDetach(kDetachedAtEnd | kDetachedAtStart, notify);
}

void CLink::Enable(bool notify)
{
    if (m_pStart)
        m_pStart->ReinsertLink(this);
    if (m_pEnd)
        m_pEnd->ReinsertLink(this);
    FinishReattach(notify);
}

void CLink::DetachFromStart()
{
    if (m_pStart)
        m_pStart->RemoveLink(this);
    FinishDetach(kDetachedAtStart, true);
}

void CLink::DetachFromEnd()
{
    if (m_pEnd)
        m_pEnd->RemoveLink(this);
    FinishDetach(kDetachedAtEnd, true);
}

void CLink::ReattachToStart()
{
    if (m_pStart)
        m_pStart->ReinsertLink(this);
    FinishReattach(true);
}

void CLink::ReattachToEnd()
{
    if (m_pEnd)
        m_pEnd->ReinsertLink(this);
    FinishReattach(true);
}

bool CLink::TouchesUnsavedModule() const
{
    for (CInstBase* inst : {m_pEnd ? m_pEnd->GetOwner() : nullptr,
                            m_pStart ? m_pStart->GetOwner() : nullptr}) {
        if (!inst || !inst->IsModule())
            continue;
        auto* module = dynamic_cast<CInstModuleBase*>(inst);
        if (module && (module->GetModuleFlags() & 0x02))
            return true;
    }
    return false;
}

void CLink::SetFeedbackFlag(bool on)
{
    if (on)
        m_flags.Set(kFrozen);
    else
        m_flags.Clear(kFrozen);
}

// ----- Guarded calls --------------------------------------------------------------------

void CLink::Trigger(int stamp)
{
    pf::CheckGraphWalk();
    if (!m_pEnd)
        return;
    if (stamp != m_triggerStamp) {
        SetFeedbackFlag(false);
        m_triggerStamp = stamp;
        m_triggerCount = 0;
        m_pEnd->Trigger(stamp);
        return;
    }
    const short count = m_triggerCount;
    if (count >= kFeedbackMark)
        SetFeedbackFlag(true);
    if (count > kFeedbackDrop)
        return;
    m_triggerCount = short(count + 1);
    m_pEnd->Trigger(stamp);
}

bool CLink::PassesPull(int stamp)
{
    if (stamp != m_pullStamp) {
        SetFeedbackFlag(false);
        m_pullStamp = stamp;
        m_pullCount = 0;
        m_pulledLength = -1;
        return true;
    }
    const short count = m_pullCount;
    if (count >= kFeedbackMark)
        SetFeedbackFlag(true);
    if (count > kFeedbackDrop)
        return false;
    m_pullCount = short(count + 1);
    return true;
}

CString CLink::GetString(int stamp, int /*mode*/)
{
    pf::CheckGraphWalk();
    if (!m_pStart || !PassesPull(stamp))
        return CString();
    CString text = PullString(stamp);
    // A loop whose strings join (a String fed by itself and another link)
    // doubles its text on every round; the count alone would let it grow
    // for 1,100 rounds, past any memory. A string that grew past the bound
    // on another pass of the same stamp is cut as a count above the drop
    // would cut it, for the rest of the stamp. A string that merely passes
    // again unchanged (two ways to one input) goes on whatever its length.
    const int passed = m_pulledLength;
    if (passed >= 0 && text.GetLength() > kMaxLoopString && text.GetLength() > passed) {
        SetFeedbackFlag(true);
        m_pullCount = short(kFeedbackDrop + 1);
        return CString();
    }
    m_pulledLength = text.GetLength();
    return text;
}

CString CLink::PullString(int stamp)
{
    PF_PULL(GetString(stamp, 0), CString());
}

bool CLink::GetBoolean(int stamp)
{
    pf::CheckGraphWalk();
    if (!m_pStart || !PassesPull(stamp))
        return false;
    PF_PULL(GetBoolean(stamp), false);
}

// ----- Mouse ---------------------------------------------------------------------------

void CLink::CaptureMouse(int stamp)
{
    pf::CheckGraphWalk();
    m_flags.Set(kCapture);
    if (m_pStart)
        m_pStart->CaptureMouse(stamp, this);
}

void CLink::ReleaseMouse(int stamp)
{
    pf::CheckGraphWalk();
    m_flags.Clear(kCapture);
    if (m_pStart)
        m_pStart->ReleaseMouse(stamp);
}

void CLink::MouseEvent(int stamp, CMouseEvent* event)
{
    pf::CheckGraphWalk();
    if (!event)
        return;
    if ((event->kind == 2 || event->kind == 4) && !HasCapture())
        return;
    if (event->kind == 0)
        m_flags.Clear(kCapture);
    if (m_pEnd)
        m_pEnd->MouseEvent(stamp, event);
}

// ----- Pulls to the start -------------------------------------------------------------

float CLink::GetFloat(int stamp) { PF_PULL(GetFloat(stamp), 0.0f); }
Gdiplus::RectF* CLink::GetArea(int stamp) { PF_PULL(GetArea(stamp), nullptr); }
Gdiplus::ARGB* CLink::GetColor(int stamp) { PF_PULL(GetColor(stamp), nullptr); }
Gdiplus::Pen* CLink::GetPen(int stamp, float scale) { PF_PULL(GetPen(stamp, scale), nullptr); }
CPointBuffer* CLink::GetPointArray(int stamp) { PF_PULL(GetPointArray(stamp), nullptr); }
Gdiplus::Font* CLink::GetFont(int stamp, float scale) { PF_PULL(GetFont(stamp, scale), nullptr); }
CBitmapHolder* CLink::GetPFBitmap(int stamp) { PF_PULL(GetPFBitmap(stamp), nullptr); }
Gdiplus::StringFormat* CLink::GetStringFormat(int stamp) { PF_PULL(GetStringFormat(stamp), nullptr); }
CFloatBuffer* CLink::GetGraph(int stamp) { PF_PULL(GetGraph(stamp), nullptr); }
CCode* CLink::GetCode(int stamp) { PF_PULL(GetCode(stamp), nullptr); }

CVstParamInfo* CLink::GetVstParameter(int stamp, int parameter)
{
    PF_PULL(GetVstParameter(stamp, parameter), nullptr);
}

CInstModuleBase* CLink::GetInstCustom(int stamp) { PF_PULL(GetInstCustom(stamp), nullptr); }
CBitmapArray* CLink::GetBitmapArray(int stamp) { PF_PULL(GetBitmapArray(stamp), nullptr); }
Gdiplus::Bitmap* CLink::GetBitmap(int stamp) { PF_PULL(GetBitmap(stamp), nullptr); }
CStringArray* CLink::GetStringArray(int stamp) { PF_PULL(GetStringArray(stamp), nullptr); }
CIntArray* CLink::GetIntArray(int stamp) { PF_PULL(GetIntArray(stamp), nullptr); }
CMemBlock* CLink::GetMem(int stamp) { PF_PULL(GetMem(stamp), nullptr); }
CMemBlockArray* CLink::GetMemArray(int stamp) { PF_PULL(GetMemArray(stamp), nullptr); }
CFloatArray* CLink::GetFloatArray(int stamp) { PF_PULL(GetFloatArray(stamp), nullptr); }
float* CLink::GetColorMatrix(int stamp) { PF_PULL(GetColorMatrix(stamp), nullptr); }
CDatabase* CLink::GetDataBase(int stamp) { PF_PULL(GetDataBase(stamp), nullptr); }

int CLink::GetSourceType()
{
    pf::CheckGraphWalk();
    return m_pStart ? m_pStart->GetType() : 0;
}

int CLink::GetCodeSize(int passStamp, int stage) { PF_PULL(GetCodeSize(passStamp, stage), 0); }
int CLink::GetOffset() { PF_PULL(GetOffset(), 0); }
void CLink::Redraw(int stamp) { PF_PULL_VOID(Redraw(stamp)); }
void CLink::RedrawArea(int stamp, Gdiplus::Region* region) { PF_PULL_VOID(RedrawArea(stamp, region)); }

void CLink::VisitUpstream(int visitKey, CInstPtrArray* list)
{
    PF_PULL_VOID(VisitUpstream(visitKey, list));
}

void CLink::PresetChange(int stamp, CInstBase* parameter)
{
    PF_PULL_VOID(PresetChange(stamp, parameter));
}

void CLink::SetInOutType(int stamp, int type) { PF_PULL_VOID(SetInOutType(stamp, type)); }
void CLink::BusGetNames(int stamp, CStringArray* list) { PF_PULL_VOID(BusGetNames(stamp, list)); }
CString CLink::GetBindingDump() { PF_PULL(GetBindingDump(), CString()); }

void CLink::AllocateOffsets(int passStamp, int& offset)
{
    PF_PULL_VOID(AllocateOffsets(passStamp, offset));
}

void CLink::CompileUpstream(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code)
{
    PF_PULL_VOID(CompileUpstream(passStamp, dataBase, stage, code));
}

void CLink::InitData(int passStamp, CInitDataContext* context)
{
    PF_PULL_VOID(InitData(passStamp, context));
}

void CLink::InitSound(int passStamp, CSoundProcessBase* process, int lane)
{
    PF_PULL_VOID(InitSound(passStamp, process, lane));
}

float CLink::BusGetFloat(CString busName, int stamp) { PF_PULL(BusGetFloat(busName, stamp), 0.0f); }
int CLink::BusGetInt(CString busName, int stamp) { PF_PULL(BusGetInt(busName, stamp), 0); }

CString CLink::BusGetString(CString busName, int stamp)
{
    PF_PULL(BusGetString(busName, stamp), CString());
}

Gdiplus::RectF* CLink::BusGetArea(CString busName, int stamp)
{
    PF_PULL(BusGetArea(busName, stamp), nullptr);
}

Gdiplus::ARGB* CLink::BusGetColor(CString busName, int stamp)
{
    PF_PULL(BusGetColor(busName, stamp), nullptr);
}

CFloatBuffer* CLink::BusGetFloatList(CString busName, int stamp)
{
    PF_PULL(BusGetFloatList(busName, stamp), nullptr);
}

Gdiplus::Pen* CLink::BusGetPen(CString busName, int stamp, float scale)
{
    PF_PULL(BusGetPen(busName, stamp, scale), nullptr);
}

float* CLink::BusGetColorMatrix(CString busName, int stamp)
{
    PF_PULL(BusGetColorMatrix(busName, stamp), nullptr);
}

bool CLink::GetVstCanDo(int stamp, CString capability)
{
    PF_PULL(GetVstCanDo(stamp, capability), false);
}

void CLink::BusAllocateOffsets(CString busName, int passStamp, int& offset)
{
    PF_PULL_VOID(BusAllocateOffsets(busName, passStamp, offset));
}

void CLink::BusCompile(CString busName, int passStamp, BYTE* dataBase, int stage,
                       pf::CodeSink& code)
{
    PF_PULL_VOID(BusCompile(busName, passStamp, dataBase, stage, code));
}

void CLink::BusInitSound(CString busName, int passStamp, CSoundProcessBase* process, int lane)
{
    PF_PULL_VOID(BusInitSound(busName, passStamp, process, lane));
}

void CLink::BusInitData(CString busName, int passStamp, CInitDataContext* context)
{
    PF_PULL_VOID(BusInitData(busName, passStamp, context));
}

int CLink::BusGetOffset(CString busName) { PF_PULL(BusGetOffset(busName), 0); }

void CLink::BusSetInOutType(CString busName, int stamp, int type)
{
    PF_PULL_VOID(BusSetInOutType(busName, stamp, type));
}

// ----- Pushes to the end ------------------------------------------------------------

void CLink::SetNProgs(int count) { PF_PUSH(SetNProgs(count), void()); }
void CLink::SetCurrentProg(int program, int force) { PF_PUSH(SetCurrentProg(program, force), void()); }
void CLink::SetProgName(const CString& name) { PF_PUSH(SetProgName(name), void()); }
void CLink::SaveCurrentProg() { PF_PUSH(SaveCurrentProg(), void()); }
void CLink::SetLock(int lock) { PF_PUSH(SetLock(lock), void()); }

void CLink::SetVstParameter(int stamp, int parameter, float value)
{
    PF_PUSH(SetVstParameter(stamp, parameter, value), void());
}

int CLink::GetDownstreamType() { PF_PUSH(GetWantedType(), 0); }

bool CLink::HitTest(int flag, int stamp, float x, float y)
{
    PF_PUSH(HitTest(flag, stamp, x, y), false);
}

void CLink::DrawView(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom,
                     CInstBase* drawOwner, const Gdiplus::RectF* clip)
{
    PF_PUSH(DrawView(stamp, graphics, x, y, zoom, drawOwner, clip), void());
}

void CLink::GetGuiInsts(int stamp, CInstPtrArray* list) { PF_PUSH(GetGuiInsts(stamp, list), void()); }
void CLink::GetPresetInsts(CInstPtrArray* list) { PF_PUSH(GetPresetInsts(list), void()); }

void CLink::SendMidi(int stamp, int status, int channel, int data1, int data2)
{
    PF_PUSH(SendMidi(stamp, status, channel, data1, data2), void());
}

void CLink::MidiAllNotesOff(int stamp) { PF_PUSH(MidiAllNotesOff(stamp), void()); }
void CLink::PolyRefresh(int stamp, int value) { PF_PUSH(PolyRefresh(stamp, value), void()); }

void CLink::PolyRefreshLane(int stamp, int value, int lane)
{
    PF_PUSH(PolyRefreshLane(stamp, value, lane), void());
}

void CLink::Compile(int stamp) { PF_PUSH(Compile(stamp), void()); }
void CLink::OffsetChange(int stamp) { PF_PUSH(OffsetChange(stamp), void()); }
void CLink::ReLink(int stamp) { PF_PUSH(ReLink(stamp), void()); }
void CLink::RelinkInLinksChanged(int stamp) { PF_PUSH(RelinkInLinksChanged(stamp), void()); }

void CLink::GetWirelessOuts(int stamp, CInstPtrArray* list)
{
    PF_PUSH(GetWirelessOuts(stamp, list), void());
}

void CLink::SendRecordSet(int stamp, CRecordset* recordSet)
{
    PF_PUSH(SendRecordSet(stamp, recordSet), void());
}

bool CLink::AmIRunning(int stamp) { PF_PUSH(AmIRunning(stamp), false); }

void CLink::VoiceNew(int stamp, int voiceId, int note, int velocity, CInstBase* source)
{
    PF_PUSH(VoiceNew(stamp, voiceId, note, velocity, source), void());
}

void CLink::VoiceAttack(int stamp, int voiceId, int note, int velocity)
{
    PF_PUSH(VoiceAttack(stamp, voiceId, note, velocity), void());
}

void CLink::VoiceUpdate(int stamp, int voiceId, int note, int velocity)
{
    PF_PUSH(VoiceUpdate(stamp, voiceId, note, velocity), void());
}

void CLink::VoiceRelease(int stamp, int voiceId, int note, int velocity)
{
    PF_PUSH(VoiceRelease(stamp, voiceId, note, velocity), void());
}

CRule* CLink::GetRule(int stamp) { PF_PUSH(GetRule(stamp), nullptr); }
int CLink::GetMouseCursor(int stamp, float x, float y) { PF_PUSH(GetMouseCursor(stamp, x, y), -1); }
void CLink::BusTriggerId(CString busName, int stamp) { PF_PUSH(BusTriggerId(busName, stamp), void()); }

void CLink::BusGetCompileInsts(CString busName, int stamp, CInstPtrArray* list)
{
    PF_PUSH(BusGetCompileInsts(busName, stamp, list), void());
}

void CLink::BusReLink(CString busName, int stamp) { PF_PUSH(BusReLink(busName, stamp), void()); }

void CLink::BusOffsetChange(int stamp, CString busName)
{
    PF_PUSH(BusOffsetChange(stamp, busName), void());
}

#undef PF_PULL
#undef PF_PULL_VOID
#undef PF_PUSH

// ----- Bend points and the stored record ------------------------------------------------

CLinkPoints& CLink::Points()
{
    if (!m_pPoints)
        m_pPoints = new CLinkPoints();
    return *m_pPoints;
}

void CLink::DeletePoints()
{
    delete m_pPoints;
    m_pPoints = nullptr;
}

void CLink::SaveBin(CArchive& archive)
{
    // The count is one byte: a route of more than 255 points keeps its
    // first 255, so that the record stays readable.
    const int count = m_pPoints ? std::min(m_pPoints->GetCount(), 255) : 0;
    archive << BYTE(count);
    for (int i = 0; i < count; ++i)
        archive << m_pPoints->GetX(i) << m_pPoints->GetY(i);
    CInstBase* start = m_pStart ? m_pStart->GetOwner() : nullptr;
    CInstBase* end = m_pEnd ? m_pEnd->GetOwner() : nullptr;
    archive << int16_t(start ? start->m_indexInParent : -1);
    archive << BYTE(m_pStart ? m_pStart->m_index : 0);
    archive << int16_t(end ? end->m_indexInParent : -1);
    archive << BYTE(m_pEnd ? m_pEnd->m_index : 0);
    archive << IndexOnOutput() << IndexOnInput();
}

void CLink::LoadBin(CArchive& archive, WORD fileVersion)
{
    LoadBin(archive, fileVersion, KeepsLoadedBendPoints(m_pParentInstCustom));
}

bool CLink::KeepsLoadedBendPoints(CInstModuleBase* module)
{
    return !pf::GetGraphSettings(module ? module->GetRoot() : nullptr).runTimeLinks;
}

void CLink::LoadBin(CArchive& archive, WORD fileVersion, bool keepPoints)
{
    const int revision =
        m_pParentInstCustom ? m_pParentInstCustom->GetModuleRevision() : pf::kSchematicFormatVersion;
    if (fileVersion <= pf::fmt::kRevisionOnly && revision < pf::fmt::kRevisionWithBendPoints) {
        archive.ReadWord();
    } else {
        const int count = archive.ReadByte();
        for (int i = 0; i < count; ++i) {
            const BYTE x = archive.ReadByte();
            const BYTE y = archive.ReadByte();
            if (keepPoints)
                Points().Add(x, y);
        }
    }
    int16_t startPosition = 0, endPosition = 0;
    BYTE outIndex = 0, inIndex = 0;
    archive >> startPosition >> outIndex >> endPosition >> inIndex;
    if (fileVersion >= pf::fmt::kLinkOrder)
        archive >> m_indexOnOutput >> m_indexOnInput;

    const int entries = m_pParentInstCustom ? m_pParentInstCustom->GetContentSize() : 0;
    if (startPosition >= entries || endPosition >= entries) {
        ReportMessage("Could not create link inside module %s. Please report to the software "
                      "support team.",
                      m_pParentInstCustom ? m_pParentInstCustom->GetShownName().GetString() : "");
        return;
    }
    if (startPosition < 0 || endPosition < 0)
        throw CArchiveException(CArchiveException::endOfFile, CString());
    CInstBase* start = m_pParentInstCustom->GetContentInst(startPosition);
    CInstBase* end = m_pParentInstCustom->GetContentInst(endPosition);
    if (!start)
        ReportMessage("CLink::LoadBin> pStart==NULL startArrayPosition=%d", int(startPosition));
    if (!end)
        ReportMessage("CLink::LoadBin> pEnd==NULL startCaption=%s endArrayPosition=%d",
                      start ? start->m_caption.GetString() : "", int(endPosition));
    if (!start || !end)
        return;

    m_pEnd = end->GetInput(inIndex);
    m_pStart = start->GetOutput(outIndex);
    if (!m_pEnd || !m_pStart)
        return;
    // From version 62 the link keeps its stored order on both connectors,
    // which the content reader sorts once all its links are in; older files
    // give every link the next position.
    const bool storedOrder = fileVersion >= pf::fmt::kLinkOrder;
    m_pStart->AddLink(this, false, storedOrder);
    m_pEnd->AddLink(this, false, storedOrder);
}
