#include "core/graph/Link.h"

#include <algorithm>
#include <atomic>
#include <vector>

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
// CLinkLoadFailures
// ===========================================================================

void CLinkLoadFailures::Report()
{
    if (m_outside == 1)
        ReportMessage("Could not create link inside module %s. Please report to the software "
                      "support team.",
            m_module.GetString());
    else if (m_outside > 1)
        ReportMessage("Could not create %d links inside module %s. Please report to the software "
                      "support team.",
            m_outside, m_module.GetString());
    if (m_noStart == 1)
        ReportMessage("CLink::LoadBin> pStart==NULL startArrayPosition=%d", m_firstStartPosition);
    else if (m_noStart > 1)
        ReportMessage("CLink::LoadBin> pStart==NULL in %d links, the first startArrayPosition=%d", m_noStart,
            m_firstStartPosition);
    if (m_noEnd == 1)
        ReportMessage("CLink::LoadBin> pEnd==NULL startCaption=%s endArrayPosition=%d",
            m_firstEndStartCaption.GetString(), m_firstEndPosition);
    else if (m_noEnd > 1)
        ReportMessage("CLink::LoadBin> pEnd==NULL in %d links, the first startCaption=%s endArrayPosition=%d",
            m_noEnd, m_firstEndStartCaption.GetString(), m_firstEndPosition);
    *this = CLinkLoadFailures();
}

// ===========================================================================
// CLink
// ===========================================================================

namespace {

// A link that a call is crossing on this thread, and the call: the name of
// the CLink function that crosses it (null for a call that may cross the
// same link again inside itself).
struct Crossing {
    const CLink* link;
    const char* call;
};

// This thread's nested crossings, innermost last; the number of the walk
// they belong to (taken by its outermost crossing from one count of the
// process), which stands for a stamp where a push carries none; and whether
// the walk has come round a loop (a crossing was refused). Walks never run
// on an audio thread; the room reserved at a thread's first walk is all
// they take, so a crossing allocates nothing.
struct ThreadCrossings {
    ThreadCrossings() { list.reserve(size_t(CLink::kMaxPullDepth)); }
    std::vector<Crossing> list;
    int walk = 0;
    bool loopSeen = false;
};

std::atomic<int> g_walks{0};

ThreadCrossings& Crossings()
{
    thread_local ThreadCrossings crossings;
    return crossings;
}

// One crossing for its lifetime. It is refused beyond kMaxPullDepth nested
// crossings, and when the same call is crossing the same link further out:
// the walk came round a loop. A refused crossing marks the link, and the
// call answers its neutral value. Only this thread's list is touched when
// the crossing ends, since the call may have taken the link down.
class LinkCrossing {
public:
    LinkCrossing(CLink* link, const char* call) : m_crossings(Crossings())
    {
        std::vector<Crossing>& list = m_crossings.list;
        m_allowed = list.size() < size_t(CLink::kMaxPullDepth) &&
                    !(call && std::any_of(list.begin(), list.end(), [&](const Crossing& c) {
                          return c.link == link && c.call == call;
                      }));
        if (m_allowed) {
            if (list.empty())
                m_crossings.walk = g_walks.fetch_add(1, std::memory_order_relaxed);
            list.push_back({link, call});
        } else {
            m_crossings.loopSeen = true;
            link->SetFeedbackFlag(true);
        }
    }
    ~LinkCrossing()
    {
        if (!m_allowed)
            return;
        m_crossings.list.pop_back();
        if (m_crossings.list.empty())
            m_crossings.loopSeen = false;
    }
    LinkCrossing(const LinkCrossing&) = delete;
    LinkCrossing& operator=(const LinkCrossing&) = delete;
    bool Allowed() const { return m_allowed; }
    // Whether this thread's walk has come round a loop before this crossing.
    bool LoopSeen() const { return m_crossings.loopSeen; }
    // The number of this thread's walk.
    int WalkNumber() const { return m_crossings.walk; }

private:
    ThreadCrossings& m_crossings;
    bool m_allowed;
};

} // namespace

// Every call that crosses the link checks the thread contract first
// (pf::CheckGraphWalk: the graph mutex held, not an audio thread).
//
// A pull to the start: the neutral answer without a start or where the
// crossing is refused. Once the walk has come round a loop, a pull with a
// stamp also passes the link's count of pulls of that stamp: without a
// loop pulls are not counted, so that values that meet again (a value
// doubled through many levels of sums) keep every path.
#define PF_PULL(call, neutral)                                                                 \
    do {                                                                                       \
        pf::CheckGraphWalk();                                                                  \
        if (!m_pStart)                                                                         \
            return neutral;                                                                    \
        LinkCrossing crossing(this, __func__);                                                 \
        if (!crossing.Allowed())                                                               \
            return neutral;                                                                    \
        return m_pStart->call;                                                                 \
    } while (false)

#define PF_COUNTED_PULL(stamp, call, neutral)                                                  \
    do {                                                                                       \
        pf::CheckGraphWalk();                                                                  \
        if (!m_pStart)                                                                         \
            return neutral;                                                                    \
        LinkCrossing crossing(this, __func__);                                                 \
        if (!crossing.Allowed() || (crossing.LoopSeen() && !CountsPullInLoop(stamp)))         \
            return neutral;                                                                    \
        return m_pStart->call;                                                                 \
    } while (false)

// A push to the end, which also passes its walk's count of the stamp: the
// neutral answer without an end or where the crossing or the count refuses
// it.
#define PF_COUNTED_PUSH(walk, stamp, call, neutral)                                            \
    do {                                                                                       \
        pf::CheckGraphWalk();                                                                  \
        if (!m_pEnd)                                                                           \
            return neutral;                                                                    \
        LinkCrossing crossing(this, __func__);                                                 \
        if (!crossing.Allowed() || !CountsPass(walk, stamp))                                   \
            return neutral;                                                                    \
        return m_pEnd->call;                                                                   \
    } while (false)

// The same for a push that carries no stamp: the number of its walk stands
// for one.
#define PF_WALK_PUSH(walk, call, neutral)                                                      \
    do {                                                                                       \
        pf::CheckGraphWalk();                                                                  \
        if (!m_pEnd)                                                                           \
            return neutral;                                                                    \
        LinkCrossing crossing(this, __func__);                                                 \
        if (!crossing.Allowed() || !CountsPass(walk, crossing.WalkNumber()))                   \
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
    PF_COUNTED_PULL(stamp, GetWndArea(stamp, x, y, width, height), false);
}

Gdiplus::RectF* CLink::GetViewArea(int stamp)
{
    PF_COUNTED_PULL(stamp, GetViewArea(stamp), nullptr);
}

void CLink::ViewAreaChanged(int stamp)
{
    pf::CheckGraphWalk();
    if (!m_pEnd)
        return;
    LinkCrossing crossing(this, __func__);
    if (crossing.Allowed() && CountsPass(Walk::kViewArea, stamp, 0))
        m_pEnd->ViewAreaChanged(stamp);
}

CFloatArray* CLink::BusGetFloatArray(CString busName, int stamp)
{
    PF_COUNTED_PULL(stamp, BusGetFloatArray(busName, stamp), nullptr);
}

CIntArray* CLink::BusGetIntArray(CString busName, int stamp)
{
    PF_COUNTED_PULL(stamp, BusGetIntArray(busName, stamp), nullptr);
}

CStringArray* CLink::BusGetStringArray(CString busName, int stamp)
{
    PF_COUNTED_PULL(stamp, BusGetStringArray(busName, stamp), nullptr);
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

bool CLink::CountsPass(Walk walk, int stamp, int repeats)
{
    WalkCount& count = m_walkCounts[size_t(walk)];
    if (stamp != count.stamp) {
        SetFeedbackFlag(false);
        count.stamp = stamp;
        count.repeats = 0;
        return true;
    }
    if (count.repeats >= repeats) {
        if (repeats > 0)
            SetFeedbackFlag(true);
        return false;
    }
    count.repeats = short(count.repeats + 1);
    return true;
}

bool CLink::CountsPullInLoop(int stamp)
{
    WalkCount& count = m_walkCounts[size_t(Walk::kPull)];
    if (stamp != count.stamp) {
        count.stamp = stamp;
        count.repeats = 0;
        return true;
    }
    if (count.repeats >= kMaxPushRepeats) {
        SetFeedbackFlag(true);
        return false;
    }
    count.repeats = short(count.repeats + 1);
    return true;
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

// The string and boolean pulls cross the link again inside themselves as
// their count allows: only the nesting bound applies to them.
CString CLink::PullString(int stamp)
{
    LinkCrossing crossing(this, nullptr);
    return crossing.Allowed() ? m_pStart->GetString(stamp, 0) : CString();
}

bool CLink::GetBoolean(int stamp)
{
    pf::CheckGraphWalk();
    if (!m_pStart || !PassesPull(stamp))
        return false;
    LinkCrossing crossing(this, nullptr);
    return crossing.Allowed() && m_pStart->GetBoolean(stamp);
}

// ----- Mouse ---------------------------------------------------------------------------

void CLink::CaptureMouse(int stamp)
{
    pf::CheckGraphWalk();
    m_flags.Set(kCapture);
    if (!m_pStart)
        return;
    LinkCrossing crossing(this, __func__);
    if (crossing.Allowed() && CountsPass(Walk::kMouseCapture, stamp))
        m_pStart->CaptureMouse(stamp, this);
}

void CLink::ReleaseMouse(int stamp)
{
    pf::CheckGraphWalk();
    m_flags.Clear(kCapture);
    if (!m_pStart)
        return;
    LinkCrossing crossing(this, __func__);
    if (crossing.Allowed() && CountsPass(Walk::kMouseCapture, stamp))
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
    PF_COUNTED_PUSH(Walk::kMouseEvent, stamp, MouseEvent(stamp, event), void());
}

// ----- Pulls to the start -------------------------------------------------------------

float CLink::GetFloat(int stamp) { PF_COUNTED_PULL(stamp, GetFloat(stamp), 0.0f); }
Gdiplus::RectF* CLink::GetArea(int stamp) { PF_COUNTED_PULL(stamp, GetArea(stamp), nullptr); }
Gdiplus::ARGB* CLink::GetColor(int stamp) { PF_COUNTED_PULL(stamp, GetColor(stamp), nullptr); }
Gdiplus::Pen* CLink::GetPen(int stamp, float scale) { PF_COUNTED_PULL(stamp, GetPen(stamp, scale), nullptr); }
CPointBuffer* CLink::GetPointArray(int stamp) { PF_COUNTED_PULL(stamp, GetPointArray(stamp), nullptr); }

Gdiplus::Font* CLink::GetFont(int stamp, float scale)
{
    PF_COUNTED_PULL(stamp, GetFont(stamp, scale), nullptr);
}

CBitmapHolder* CLink::GetPFBitmap(int stamp) { PF_COUNTED_PULL(stamp, GetPFBitmap(stamp), nullptr); }

Gdiplus::StringFormat* CLink::GetStringFormat(int stamp)
{
    PF_COUNTED_PULL(stamp, GetStringFormat(stamp), nullptr);
}

CFloatBuffer* CLink::GetGraph(int stamp) { PF_COUNTED_PULL(stamp, GetGraph(stamp), nullptr); }
CCode* CLink::GetCode(int stamp) { PF_COUNTED_PULL(stamp, GetCode(stamp), nullptr); }

CVstParamInfo* CLink::GetVstParameter(int stamp, int parameter)
{
    PF_COUNTED_PULL(stamp, GetVstParameter(stamp, parameter), nullptr);
}

CInstModuleBase* CLink::GetInstCustom(int stamp) { PF_COUNTED_PULL(stamp, GetInstCustom(stamp), nullptr); }
CBitmapArray* CLink::GetBitmapArray(int stamp) { PF_COUNTED_PULL(stamp, GetBitmapArray(stamp), nullptr); }
Gdiplus::Bitmap* CLink::GetBitmap(int stamp) { PF_COUNTED_PULL(stamp, GetBitmap(stamp), nullptr); }
CStringArray* CLink::GetStringArray(int stamp) { PF_COUNTED_PULL(stamp, GetStringArray(stamp), nullptr); }
CIntArray* CLink::GetIntArray(int stamp) { PF_COUNTED_PULL(stamp, GetIntArray(stamp), nullptr); }
CMemBlock* CLink::GetMem(int stamp) { PF_COUNTED_PULL(stamp, GetMem(stamp), nullptr); }
CMemBlockArray* CLink::GetMemArray(int stamp) { PF_COUNTED_PULL(stamp, GetMemArray(stamp), nullptr); }
CFloatArray* CLink::GetFloatArray(int stamp) { PF_COUNTED_PULL(stamp, GetFloatArray(stamp), nullptr); }
float* CLink::GetColorMatrix(int stamp) { PF_COUNTED_PULL(stamp, GetColorMatrix(stamp), nullptr); }
CDatabase* CLink::GetDataBase(int stamp) { PF_COUNTED_PULL(stamp, GetDataBase(stamp), nullptr); }

int CLink::GetSourceType()
{
    pf::CheckGraphWalk();
    return m_pStart ? m_pStart->GetType() : 0;
}

int CLink::GetCodeSize(int passStamp, int stage)
{
    PF_COUNTED_PULL(passStamp, GetCodeSize(passStamp, stage), 0);
}

int CLink::GetOffset() { PF_PULL(GetOffset(), 0); }
void CLink::Redraw(int stamp) { PF_COUNTED_PULL(stamp, Redraw(stamp), void()); }

void CLink::RedrawArea(int stamp, Gdiplus::Region* region)
{
    PF_COUNTED_PULL(stamp, RedrawArea(stamp, region), void());
}

void CLink::VisitUpstream(int visitKey, CInstPtrArray* list)
{
    PF_COUNTED_PULL(visitKey, VisitUpstream(visitKey, list), void());
}

void CLink::PresetChange(int stamp, CInstBase* parameter)
{
    PF_COUNTED_PULL(stamp, PresetChange(stamp, parameter), void());
}

void CLink::SetInOutType(int stamp, int type) { PF_COUNTED_PULL(stamp, SetInOutType(stamp, type), void()); }

void CLink::BusGetNames(int stamp, CStringArray* list)
{
    PF_COUNTED_PULL(stamp, BusGetNames(stamp, list), void());
}

CString CLink::GetBindingDump() { PF_PULL(GetBindingDump(), CString()); }

void CLink::AllocateOffsets(int passStamp, int& offset)
{
    PF_COUNTED_PULL(passStamp, AllocateOffsets(passStamp, offset), void());
}

void CLink::CompileUpstream(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code)
{
    PF_COUNTED_PULL(passStamp, CompileUpstream(passStamp, dataBase, stage, code), void());
}

void CLink::InitData(int passStamp, CInitDataContext* context)
{
    PF_COUNTED_PULL(passStamp, InitData(passStamp, context), void());
}

void CLink::InitSound(int passStamp, CSoundProcessBase* process, int lane)
{
    PF_COUNTED_PULL(passStamp, InitSound(passStamp, process, lane), void());
}

float CLink::BusGetFloat(CString busName, int stamp)
{
    PF_COUNTED_PULL(stamp, BusGetFloat(busName, stamp), 0.0f);
}

int CLink::BusGetInt(CString busName, int stamp) { PF_COUNTED_PULL(stamp, BusGetInt(busName, stamp), 0); }

CString CLink::BusGetString(CString busName, int stamp)
{
    PF_COUNTED_PULL(stamp, BusGetString(busName, stamp), CString());
}

Gdiplus::RectF* CLink::BusGetArea(CString busName, int stamp)
{
    PF_COUNTED_PULL(stamp, BusGetArea(busName, stamp), nullptr);
}

Gdiplus::ARGB* CLink::BusGetColor(CString busName, int stamp)
{
    PF_COUNTED_PULL(stamp, BusGetColor(busName, stamp), nullptr);
}

CFloatBuffer* CLink::BusGetFloatList(CString busName, int stamp)
{
    PF_COUNTED_PULL(stamp, BusGetFloatList(busName, stamp), nullptr);
}

Gdiplus::Pen* CLink::BusGetPen(CString busName, int stamp, float scale)
{
    PF_COUNTED_PULL(stamp, BusGetPen(busName, stamp, scale), nullptr);
}

float* CLink::BusGetColorMatrix(CString busName, int stamp)
{
    PF_COUNTED_PULL(stamp, BusGetColorMatrix(busName, stamp), nullptr);
}

bool CLink::GetVstCanDo(int stamp, CString capability)
{
    PF_COUNTED_PULL(stamp, GetVstCanDo(stamp, capability), false);
}

void CLink::BusAllocateOffsets(CString busName, int passStamp, int& offset)
{
    PF_COUNTED_PULL(passStamp, BusAllocateOffsets(busName, passStamp, offset), void());
}

void CLink::BusCompile(CString busName, int passStamp, BYTE* dataBase, int stage,
                       pf::CodeSink& code)
{
    PF_COUNTED_PULL(passStamp, BusCompile(busName, passStamp, dataBase, stage, code), void());
}

void CLink::BusInitSound(CString busName, int passStamp, CSoundProcessBase* process, int lane)
{
    PF_COUNTED_PULL(passStamp, BusInitSound(busName, passStamp, process, lane), void());
}

void CLink::BusInitData(CString busName, int passStamp, CInitDataContext* context)
{
    PF_COUNTED_PULL(passStamp, BusInitData(busName, passStamp, context), void());
}

int CLink::BusGetOffset(CString busName) { PF_PULL(BusGetOffset(busName), 0); }

void CLink::BusSetInOutType(CString busName, int stamp, int type)
{
    PF_COUNTED_PULL(stamp, BusSetInOutType(busName, stamp, type), void());
}

// ----- Pushes to the end ------------------------------------------------------------

void CLink::SetNProgs(int count)
{
    PF_WALK_PUSH(Walk::kPrograms, SetNProgs(count), void());
}

void CLink::SetCurrentProg(int program, int force)
{
    PF_WALK_PUSH(Walk::kPrograms, SetCurrentProg(program, force), void());
}

void CLink::SetProgName(const CString& name)
{
    PF_WALK_PUSH(Walk::kPrograms, SetProgName(name), void());
}

void CLink::SaveCurrentProg()
{
    PF_WALK_PUSH(Walk::kPrograms, SaveCurrentProg(), void());
}

void CLink::SetLock(int lock) { PF_WALK_PUSH(Walk::kLock, SetLock(lock), void()); }

void CLink::SetVstParameter(int stamp, int parameter, float value)
{
    PF_COUNTED_PUSH(Walk::kVstParameter, stamp, SetVstParameter(stamp, parameter, value), void());
}

int CLink::GetDownstreamType()
{
    PF_WALK_PUSH(Walk::kDownstreamType, GetWantedType(), 0);
}

bool CLink::HitTest(int flag, int stamp, float x, float y)
{
    PF_COUNTED_PUSH(Walk::kHitTest, stamp, HitTest(flag, stamp, x, y), false);
}

void CLink::DrawView(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom,
                     CInstBase* drawOwner, const Gdiplus::RectF* clip)
{
    PF_COUNTED_PUSH(Walk::kPaint, stamp, DrawView(stamp, graphics, x, y, zoom, drawOwner, clip), void());
}

void CLink::GetGuiInsts(int stamp, CInstPtrArray* list)
{
    PF_COUNTED_PUSH(Walk::kGuiInsts, stamp, GetGuiInsts(stamp, list), void());
}

void CLink::GetPresetInsts(CInstPtrArray* list)
{
    PF_WALK_PUSH(Walk::kPresetInsts, GetPresetInsts(list), void());
}

void CLink::SendMidi(int stamp, int status, int channel, int data1, int data2)
{
    PF_COUNTED_PUSH(Walk::kMidi, stamp, SendMidi(stamp, status, channel, data1, data2), void());
}

void CLink::MidiAllNotesOff(int stamp)
{
    PF_COUNTED_PUSH(Walk::kMidi, stamp, MidiAllNotesOff(stamp), void());
}

void CLink::PolyRefresh(int stamp, int value)
{
    PF_COUNTED_PUSH(Walk::kPolyRefresh, stamp, PolyRefresh(stamp, value), void());
}

void CLink::PolyRefreshLane(int stamp, int value, int lane)
{
    PF_COUNTED_PUSH(Walk::kPolyRefresh, stamp, PolyRefreshLane(stamp, value, lane), void());
}

void CLink::Compile(int stamp) { PF_COUNTED_PUSH(Walk::kCompile, stamp, Compile(stamp), void()); }

void CLink::OffsetChange(int stamp)
{
    PF_COUNTED_PUSH(Walk::kOffsetChange, stamp, OffsetChange(stamp), void());
}

void CLink::ReLink(int stamp) { PF_COUNTED_PUSH(Walk::kLinkChanged, stamp, ReLink(stamp), void()); }

void CLink::RelinkInLinksChanged(int stamp)
{
    PF_COUNTED_PUSH(Walk::kRelinkInLinks, stamp, RelinkInLinksChanged(stamp), void());
}

void CLink::GetWirelessOuts(int stamp, CInstPtrArray* list)
{
    PF_COUNTED_PUSH(Walk::kWirelessOuts, stamp, GetWirelessOuts(stamp, list), void());
}

void CLink::SendRecordSet(int stamp, CRecordset* recordSet)
{
    PF_COUNTED_PUSH(Walk::kRecordSet, stamp, SendRecordSet(stamp, recordSet), void());
}

bool CLink::AmIRunning(int stamp) { PF_COUNTED_PUSH(Walk::kRunning, stamp, AmIRunning(stamp), false); }

void CLink::VoiceNew(int stamp, int voiceId, int note, int velocity, CInstBase* source)
{
    PF_COUNTED_PUSH(Walk::kVoices, stamp, VoiceNew(stamp, voiceId, note, velocity, source), void());
}

void CLink::VoiceAttack(int stamp, int voiceId, int note, int velocity)
{
    PF_COUNTED_PUSH(Walk::kVoices, stamp, VoiceAttack(stamp, voiceId, note, velocity), void());
}

void CLink::VoiceUpdate(int stamp, int voiceId, int note, int velocity)
{
    PF_COUNTED_PUSH(Walk::kVoices, stamp, VoiceUpdate(stamp, voiceId, note, velocity), void());
}

void CLink::VoiceRelease(int stamp, int voiceId, int note, int velocity)
{
    PF_COUNTED_PUSH(Walk::kVoices, stamp, VoiceRelease(stamp, voiceId, note, velocity), void());
}

CRule* CLink::GetRule(int stamp) { PF_COUNTED_PUSH(Walk::kRule, stamp, GetRule(stamp), nullptr); }

int CLink::GetMouseCursor(int stamp, float x, float y)
{
    PF_COUNTED_PUSH(Walk::kMouseCursor, stamp, GetMouseCursor(stamp, x, y), -1);
}

void CLink::BusTriggerId(CString busName, int stamp)
{
    PF_COUNTED_PUSH(Walk::kBusTrigger, stamp, BusTriggerId(busName, stamp), void());
}

void CLink::BusGetCompileInsts(CString busName, int stamp, CInstPtrArray* list)
{
    PF_COUNTED_PUSH(Walk::kBusCompileInsts, stamp, BusGetCompileInsts(busName, stamp, list), void());
}

void CLink::BusReLink(CString busName, int stamp)
{
    PF_COUNTED_PUSH(Walk::kBusReLink, stamp, BusReLink(busName, stamp), void());
}

void CLink::BusOffsetChange(int stamp, CString busName)
{
    PF_COUNTED_PUSH(Walk::kBusOffsetChange, stamp, BusOffsetChange(stamp, busName), void());
}

#undef PF_PULL
#undef PF_COUNTED_PULL
#undef PF_COUNTED_PUSH
#undef PF_WALK_PUSH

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
    CLinkLoadFailures failures;
    LoadBin(archive, fileVersion, keepPoints, failures);
    failures.Report();
}

void CLink::LoadBin(CArchive& archive, WORD fileVersion, bool keepPoints, CLinkLoadFailures& failures)
{
    const int revision
        = m_pParentInstCustom ? m_pParentInstCustom->GetModuleRevision() : pf::kSchematicFormatVersion;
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
        if (failures.m_outside++ == 0 && m_pParentInstCustom)
            failures.m_module = m_pParentInstCustom->GetShownName();
        return;
    }
    if (startPosition < 0 || endPosition < 0)
        throw CArchiveException(CArchiveException::endOfFile, CString());
    CInstBase* start = m_pParentInstCustom->GetContentInst(startPosition);
    CInstBase* end = m_pParentInstCustom->GetContentInst(endPosition);
    if (!start && failures.m_noStart++ == 0)
        failures.m_firstStartPosition = startPosition;
    if (!end && failures.m_noEnd++ == 0) {
        failures.m_firstEndStartCaption = start ? start->m_caption : CString();
        failures.m_firstEndPosition = endPosition;
    }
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
