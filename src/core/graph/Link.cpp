#include "core/graph/Link.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/graph/FormatVersions.h"
#include "core/graph/GraphSettings.h"
#include "core/graph/InConnector.h"
#include "core/graph/InstModuleBase.h"
#include "core/graph/LinkTexts_p.h"
#include "core/graph/LinkWalk_p.h"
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

using pf::walk::Carries;
using pf::walk::CountCut;
using pf::walk::LinkCrossing;

// The kept answer's slot for each type a pull answers.
void Keep(pf::PulledValue& kept, float value) { kept.number = value; }
void Keep(pf::PulledValue& kept, int value) { kept.integer = value; }
void Keep(pf::PulledValue& kept, bool value) { kept.truth = value; }
void Keep(pf::PulledValue& kept, const CString& value) { kept.text = value; }
template <class T>
void Keep(pf::PulledValue& kept, T* value)
{
    kept.pointer = const_cast<void*>(static_cast<const void*>(value));
}

void Take(const pf::PulledValue& kept, float& value) { value = kept.number; }
void Take(const pf::PulledValue& kept, int& value) { value = kept.integer; }
void Take(const pf::PulledValue& kept, bool& value) { value = kept.truth; }
void Take(const pf::PulledValue& kept, CString& value) { value = kept.text; }
template <class T>
void Take(const pf::PulledValue& kept, T*& value)
{
    value = static_cast<T*>(kept.pointer);
}

// The answer of a value pull: the one kept for the same call, stamp and
// argument in the same pull walk, else what `ask` answers, kept when no
// call was cut while it was computed (an answer that met a loop depends on
// the path that reached it, and is asked again as before). A walk that let
// go of the graph mutex in between (a sleep, a box) asks again: other walks
// may have replaced, and freed, what it was handed. `reused` tells whether
// the answer was a kept one.
template <class T, class Ask>
T KeptPull(pf::PulledValue& kept, const LinkCrossing& crossing, const char* call, int stamp,
           int argument, const CString* bus, Ask ask, bool* reused = nullptr)
{
    const uint64_t walk = crossing.PullWalk();
    T value;
    if (kept.walk == walk && kept.letGo == pf::GraphLetGoCount() && kept.call == call &&
        kept.stamp == stamp && kept.argument == argument && (!bus || kept.bus == *bus)) {
        Take(kept, value);
        if (reused)
            *reused = true;
        return value;
    }
    const uint64_t cuts = crossing.Cuts();
    const unsigned long letGo = pf::GraphLetGoCount();
    value = ask();
    if (crossing.Cuts() != cuts)
        return value;
    kept.walk = walk;
    kept.letGo = letGo;
    kept.call = call;
    kept.stamp = stamp;
    kept.argument = argument;
    if (bus)
        kept.bus = *bus;
    Keep(kept, value);
    return value;
}

// The call a link's kept text answers, as its string pulls keep it.
constexpr char kPullStringCall[] = "PullString";

int FloatBits(float value)
{
    int bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

// What a link knows of the strings it passed with its pull stamp: made at
// its first string pull, so that links that carry none pay nothing for it.
struct CLink::TextState {
    // A loop of string pulls through the link: the rounds it went inside
    // its outermost pull, the characters the walk had handed out as it
    // began, and, once its text was cut inside a round, that text, which
    // its outermost pull answers (the rounds answer nothing more).
    struct Loop {
        int went = 0;
        uint64_t from = 0;
        bool refused = false;
        bool done = false;
        CString text;
    };

    void NewStamp()
    {
        pulledLength = -1;
        regrown = 0;
        spentInLoop = false;
        looped = false;
        loopText = CString();
        loopAgain = 0;
    }

    // The length of the string passed last with the stamp (-1 before the
    // stamp's first), and the characters of those that were longer than
    // the one before while a trigger was at work.
    int pulledLength = -1;
    uint64_t regrown = 0;
    Loop loop;
    // Whether a loop's text went into the answer the link keeps.
    bool keptLoop = false;
    // Whether the link's count of the stamp ran out in a loop's rounds.
    bool spentInLoop = false;
    // The text a loop through the link gave with the stamp, once it went
    // round, and the longest text handed out again inside it: every later
    // pull of the stamp reads it, and counts it as the loop made it.
    bool looped = false;
    CString loopText;
    long loopAgain = 0;
};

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
        LinkCrossing crossing(this, __func__, Carries::kPull, m_pStart->GetOwner());           \
        if (!crossing.Allowed())                                                               \
            return neutral;                                                                    \
        return m_pStart->call;                                                                 \
    } while (false)

// The crossing of a counted pull, and the neutral answer where the guard
// refuses it.
#define PF_PULL_CROSSING(carries, stamp, neutral)                                              \
    pf::CheckGraphWalk();                                                                      \
    if (!m_pStart)                                                                             \
        return neutral;                                                                        \
    LinkCrossing crossing(this, __func__, carries, m_pStart->GetOwner());                      \
    if (!crossing.Allowed() || (crossing.LoopSeen() && !CountsPullInLoop(stamp)))             \
        return neutral

#define PF_COUNTED_PULL(stamp, call, neutral)                                                  \
    do {                                                                                       \
        PF_PULL_CROSSING(Carries::kPull, stamp, neutral);                                      \
        return m_pStart->call;                                                                 \
    } while (false)

// A value pull: counted as above, and answered once per pull walk for each
// stamp and argument (a scale, a parameter number, a bus name), so that a
// value reached by many paths of one walk is computed once; the paths
// still each get it, so sums count every path.
#define PF_KEPT_PULL(Type, stamp, argument, bus, call, neutral)                                \
    do {                                                                                       \
        PF_PULL_CROSSING(Carries::kValue, stamp, neutral);                                     \
        return KeptPull<Type>(m_kept, crossing, __func__, stamp, argument, bus,                \
                              [&] { return m_pStart->call; });                                 \
    } while (false)

// A push to the end: the neutral answer without an end or where the
// crossing or a count refuses it.
// - A push that visits (paints, hit tests, collections, compile and link
//   notices) stops where its walk comes back to a link it is still
//   crossing, and passes the link's count of `stamp`.
// - A push that carries data (a note, a voice, a parameter, a mouse record)
//   goes on where it comes back, so that a loop that ends by itself is
//   delivered whole: only its passes round the loop are counted, as a
//   trigger's are, never a component's repeated sends down one link (a
//   chord's notes).
// - A push that carries no stamp (a program change, the preset list) counts
//   per walk: the number of its walk stands for a stamp.
#define PF_PUSH_GUARD(name, loop, count, neutral)                                                    \
    if (pf::walk::PushesSpent()) {                                                             \
        CountCut();                                                                            \
        return neutral;                                                                        \
    }                                                                                          \
    pf::CheckGraphWalk();                                                                      \
    if (!m_pEnd)                                                                               \
        return neutral;                                                                        \
    LinkCrossing crossing(this, name, Carries::kPush, nullptr, loop);                          \
    if (!crossing.Allowed() || !(count))                                                       \
        return neutral
#define PF_COUNTED_PUSH(kind, stamp, call, neutral)                                            \
    do {                                                                                       \
        PF_PUSH_GUARD(__func__, LinkCrossing::Loop::kRefused, CountsPass(kind, stamp), neutral); \
        return m_pEnd->call;                                                                   \
    } while (false)
#define PF_DATA_PUSH(kind, stamp, call, neutral)                                               \
    do {                                                                                       \
        PF_PUSH_GUARD(__func__, LinkCrossing::Loop::kCounted,                                  \
                      CountsDataPass(kind, stamp, crossing.Reenters()), neutral);              \
        return m_pEnd->call;                                                                   \
    } while (false)
#define PF_WALK_PUSH(kind, call, neutral)                                                      \
    do {                                                                                       \
        PF_PUSH_GUARD(nullptr, LinkCrossing::Loop::kRefused, CountsPass(kind, crossing.WalkNumber()), neutral); \
        return m_pEnd->call;                                                                   \
    } while (false)
#define PF_WALK_VISIT(kind, call, neutral)                                                     \
    do {                                                                                       \
        PF_PUSH_GUARD(__func__, LinkCrossing::Loop::kRefused, CountsPass(kind, crossing.WalkNumber()), neutral); \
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
    LinkCrossing crossing(this, __func__, Carries::kPush, nullptr);
    if (crossing.Allowed() && CountsPass(Walk::kViewArea, stamp, 0))
        m_pEnd->ViewAreaChanged(stamp);
}

CFloatArray* CLink::BusGetFloatArray(CString busName, int stamp)
{
    PF_KEPT_PULL(CFloatArray*, stamp, 0, &busName, BusGetFloatArray(busName, stamp), nullptr);
}

CIntArray* CLink::BusGetIntArray(CString busName, int stamp)
{
    PF_KEPT_PULL(CIntArray*, stamp, 0, &busName, BusGetIntArray(busName, stamp), nullptr);
}

CStringArray* CLink::BusGetStringArray(CString busName, int stamp)
{
    PF_KEPT_PULL(CStringArray*, stamp, 0, &busName, BusGetStringArray(busName, stamp), nullptr);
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
        count.stamp = stamp;
        count.repeats = 0;
        return true;
    }
    if (count.repeats >= repeats) {
        if (repeats > 0 && !IsFrozen())
            SetFeedbackFlag(true);
        CountCut();
        return false;
    }
    count.repeats = short(count.repeats + 1);
    return true;
}

bool CLink::CountsDataPass(Walk walk, int stamp, bool reenters)
{
    if (reenters)
        return CountsPass(walk, stamp);
    // A pass that does not come round a loop only starts its stamp's count.
    WalkCount& count = m_walkCounts[size_t(walk)];
    if (stamp != count.stamp) {
        count.stamp = stamp;
        count.repeats = 0;
    }
    return true;
}

bool CLink::CountsPullInLoop(int stamp)
{
    return CountsPass(Walk::kPull, stamp);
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
    const pf::walk::TriggerNesting nesting;
    if (!nesting.Allowed()) {
        if (!IsFrozen())
            SetFeedbackFlag(true);
        pf::walk::TellCut(pf::walk::WalkCut::kTooDeep, this);
        return;
    }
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
    if (count > kFeedbackDrop) {
        CountCut();
        return;
    }
    m_triggerCount = short(count + 1);
    m_pEnd->Trigger(stamp);
}

bool CLink::PassesPull(int stamp)
{
    if (stamp != m_pullStamp) {
        SetFeedbackFlag(false);
        m_pullStamp = stamp;
        m_pullCount = 0;
        if (m_texts)
            m_texts->NewStamp();
        return true;
    }
    const short count = m_pullCount;
    if (count >= kFeedbackMark)
        SetFeedbackFlag(true);
    if (count > kFeedbackDrop) {
        CountCut();
        return false;
    }
    m_pullCount = short(count + 1);
    return true;
}

// ----- Strings -------------------------------------------------------------------------

CLink::TextState& CLink::Texts()
{
    if (!m_texts)
        m_texts = std::make_unique<TextState>();
    return *m_texts;
}

CString CLink::GetString(int stamp, int /*mode*/)
{
    pf::CheckGraphWalk();
    if (!m_pStart)
        return CString();
    pf::walk::TextPull pull;
    CString text = PulledString(stamp);
    pull.Hands(text);
    return text;
}

// A loop's text is answered to every pull of its stamp, whether the pull
// comes by another path of the walk or in a later walk, and whatever the
// link's count of the stamp: the loop went round once for all of them.
CString CLink::PulledString(int stamp)
{
    TextState& texts = Texts();
    if (texts.looped && stamp == m_pullStamp) {
        pf::walk::CountTextOut(texts.loopText.GetLength(), texts.loopAgain, true);
        return texts.loopText;
    }
    if (!PassesPull(stamp))
        return SpentText(stamp);
    Pulled pulled = Pulled::kPassed;
    CString text = PullString(stamp, pulled);
    // A pull the walk dropped passed no text: the next does not grow on it.
    if (pulled == Pulled::kDropped)
        return text;
    if (pulled == Pulled::kPassed)
        GuardRegrowth(text);
    texts.pulledLength = text.GetLength();
    return text;
}

// A pull past the count answers nothing, as the count has it, while a loop
// of string pulls goes round: that is how a loop whose rounds the bound
// lets on ends. But a link that a loop's rounds read again and again (the
// text fed into a String Add fed by itself) spends its count of the stamp
// there, and every reader of the stamp after the loop would read nothing of
// it; those are handed the text the link kept for the stamp.
CString CLink::SpentText(int stamp)
{
    TextState& texts = Texts();
    if (pf::walk::InLoopRounds()) {
        texts.spentInLoop = true;
        return CString();
    }
    if (!texts.spentInLoop || m_kept.call != kPullStringCall || m_kept.stamp != stamp)
        return CString();
    pf::walk::CountTextOut(m_kept.text.GetLength(), m_kept.text.GetLength(), texts.keptLoop);
    return m_kept.text;
}

// A trigger loop that rebuilds a text from itself (a String Add fed by its
// own output, joined again on every round) passes ever longer texts with
// one stamp, doubling them for up to 1,100 rounds. That growth is counted
// where a trigger is at work, and past the walk's bound the texts are cut.
// A text that passes again unchanged or shorter is never counted, nor are
// the pulls no trigger makes (both outputs reading one text, a render's
// later reads, a panel's paint), which may find a text whole that a walk
// past its budget cut before.
void CLink::GuardRegrowth(CString& text)
{
    TextState& texts = Texts();
    const int passed = texts.pulledLength;
    if (passed < 0 || text.GetLength() <= passed || !pf::walk::TriggerAtWork())
        return;
    texts.regrown += uint64_t(text.GetLength());
    if (texts.regrown > uint64_t(pf::walk::kMaxText) && text.GetLength() > pf::walk::kLongTextCut) {
        CountCut();
        CutText(text, pf::walk::kLongTextCut, pf::walk::WalkCut::kRegrownText);
    }
}

// The string and boolean pulls cross the link again inside themselves as
// their count allows: only the nesting bound refuses them.
//
// Where links fan out and meet again (a String Add fed twice by the one
// before) each meeting joins a text with itself: kept answers make that
// linear in the links, but the text doubles at every meeting. A text that
// grew so is cut where it passes its walk's bound, once, where it is
// computed: the link keeps the cut text and hands it to every path of the
// walk alike, so every pull of the stamp reads the same text. A text that
// only passes on, or is edited near its length, is never cut
// (pf::walk::GrowthCutLength).
//
// A string pull that comes round to this link while it is still crossing
// it is a round of a loop (a String Add fed by its own output): each round
// joins the loop's text again, and each holds what it pulled before it.
// The rounds stop where they would hold more than the bound
// (EntersRound); their texts, returning, are cut like any other
// (LoopAnswer).
CString CLink::PullString(int stamp, Pulled& pulled)
{
    pulled = Pulled::kDropped;
    LinkCrossing crossing(this, __func__, Carries::kValue, m_pStart->GetOwner(), LinkCrossing::Loop::kCounted);
    if (!crossing.Allowed())
        return CString();
    if (pf::walk::InDoneLoop()) {
        CountCut();
        return CString();
    }
    TextState::Loop& loop = Texts().loop;
    const bool round = crossing.Reenters();
    if (round && !EntersRound())
        return CString();
    const pf::walk::LoopRound atWork(round);
    if (!round) {
        loop = TextState::Loop();
        loop.from = pf::walk::Texts().out;
    }
    // How the text handed out counts in the walk: as it was made where it
    // was computed.
    bool reused = false;
    pf::walk::TextMaking handed;
    pf::walk::TextMaking made;
    CString text = KeptPull<CString>(
        m_kept, crossing, kPullStringCall, stamp, 0, nullptr,
        [&] {
            // Every link of an output with several is handed the text the
            // first of them computed in the walk.
            const bool several = m_pStart->GetLinkCount() > 1;
            CString answer;
            if (several && pf::walk::OutputText(m_pStart, stamp, answer, handed)) {
                handed.again = handed.in;
                Texts().keptLoop = handed.loop;
                return answer;
            }
            const uint64_t cuts = crossing.Cuts();
            const pf::walk::FreshText fresh;
            answer = m_pStart->GetString(stamp, 0);
            const pf::walk::FreshFacts facts = fresh.Facts(answer.GetLength());
            made = {facts.in, facts.again, facts.loopInside};
            if (!round && loop.went == 0) {
                const long cutTo = pf::walk::GrowthCutLength(facts, m_pStart, stamp);
                if (cutTo >= 0 && answer.GetLength() > cutTo)
                    CutText(answer, cutTo, facts.loopInside ? pf::walk::WalkCut::kLoopText
                                                            : pf::walk::WalkCut::kLongText);
            }
            Texts().keptLoop = facts.loopInside;
            // The link's kept answer, and every copy it hands out, hold
            // this one text.
            answer.Share();
            if (several && crossing.Cuts() == cuts)
                pf::walk::KeepOutputText(m_pStart, stamp, answer, {facts.in, 0, facts.loopInside});
            return answer;
        },
        &reused);
    if (reused)
        handed = {0, text.GetLength(), Texts().keptLoop};
    pulled = round || loop.went > 0 ? Pulled::kLooped : Pulled::kPassed;
    if (pulled == Pulled::kLooped) {
        text = LoopAnswer(std::move(text), round, made);
        handed.loop = !round;
    }
    pf::walk::CountTextOut(text.GetLength(), handed.again, handed.loop);
    return text;
}

// A round goes on while the rounds so far, times the characters the walk
// handed out since the loop began, stay within the bound: each round holds
// what it pulled before it came round, and as the rounds return each holds
// the loop's text so far, about half of that product in all.
bool CLink::EntersRound()
{
    TextState::Loop& loop = Texts().loop;
    ++loop.went;
    const uint64_t out = pf::walk::Texts().out;
    const uint64_t inside = out > loop.from ? out - loop.from : 0;
    if (uint64_t(loop.went) * inside <= pf::walk::kLoopCopies)
        return true;
    loop.refused = true;
    CountCut();
    if (!IsFrozen())
        SetFeedbackFlag(true);
    return false;
}

// A round whose text grew past the bound ends the loop: it keeps the cut
// text for the outermost pull, and it and every round outside it answer
// nothing more, so that they stop joining it again; every text pull inside
// those rounds answers nothing as well (InDoneLoop), since what they make
// is dropped. What comes out of the loop is never shorter than the longest
// text that went into it, and is what every later pull of the stamp reads.
CString CLink::LoopAnswer(CString text, bool round, const pf::walk::TextMaking& made)
{
    TextState& texts = Texts();
    TextState::Loop& loop = texts.loop;
    if (loop.done) {
        if (round)
            return CString();
        pf::walk::Texts().loopDone = false;
        text = std::move(loop.text);
        loop.text = CString();
    } else if (const long cutTo = pf::walk::LoopCutLength(made.in); text.GetLength() > cutTo) {
        text.GetBufferSetLength(int(cutTo));
        text.Share();
        if (!IsFrozen())
            SetFeedbackFlag(true);
        if (round) {
            CountCut();
            loop.done = true;
            loop.text = std::move(text);
            pf::walk::Texts().loopDone = true;
            return CString();
        }
        loop.done = true;
    }
    if (round)
        return text;
    if (loop.done || loop.refused)
        pf::walk::RecordTextCut(pf::walk::WalkCut::kLoopText, this, text.GetLength(), text.GetLength());
    texts.looped = true;
    texts.loopText = text;
    texts.loopAgain = made.again;
    return text;
}

void CLink::CutText(CString& text, long length, pf::walk::WalkCut cut)
{
    if (!IsFrozen())
        SetFeedbackFlag(true);
    pf::walk::RecordTextCut(cut, this, text.GetLength(), length);
    text.GetBufferSetLength(int(length));
}

bool CLink::GetBoolean(int stamp)
{
    pf::CheckGraphWalk();
    if (!m_pStart || !PassesPull(stamp))
        return false;
    LinkCrossing crossing(this, nullptr, Carries::kValue, m_pStart->GetOwner());
    return crossing.Allowed() &&
           KeptPull<bool>(m_kept, crossing, __func__, stamp, 0, nullptr,
                          [&] { return m_pStart->GetBoolean(stamp); });
}

// ----- Mouse ---------------------------------------------------------------------------

void CLink::CaptureMouse(int stamp)
{
    pf::CheckGraphWalk();
    m_flags.Set(kCapture);
    if (!m_pStart)
        return;
    LinkCrossing crossing(this, __func__, Carries::kPush, nullptr);
    if (crossing.Allowed() && CountsPass(Walk::kMouseCapture, stamp))
        m_pStart->CaptureMouse(stamp, this);
}

void CLink::ReleaseMouse(int stamp)
{
    pf::CheckGraphWalk();
    m_flags.Clear(kCapture);
    if (!m_pStart)
        return;
    LinkCrossing crossing(this, __func__, Carries::kPush, nullptr);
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
    PF_DATA_PUSH(Walk::kMouseEvent, stamp, MouseEvent(stamp, event), void());
}

// ----- Pulls to the start -------------------------------------------------------------

float CLink::GetFloat(int stamp) { PF_KEPT_PULL(float, stamp, 0, nullptr, GetFloat(stamp), 0.0f); }
Gdiplus::RectF* CLink::GetArea(int stamp) { PF_KEPT_PULL(Gdiplus::RectF*, stamp, 0, nullptr, GetArea(stamp), nullptr); }
Gdiplus::ARGB* CLink::GetColor(int stamp) { PF_KEPT_PULL(Gdiplus::ARGB*, stamp, 0, nullptr, GetColor(stamp), nullptr); }
Gdiplus::Pen* CLink::GetPen(int stamp, float scale) { PF_KEPT_PULL(Gdiplus::Pen*, stamp, FloatBits(scale), nullptr, GetPen(stamp, scale), nullptr); }
CPointBuffer* CLink::GetPointArray(int stamp) { PF_KEPT_PULL(CPointBuffer*, stamp, 0, nullptr, GetPointArray(stamp), nullptr); }

Gdiplus::Font* CLink::GetFont(int stamp, float scale)
{
    PF_KEPT_PULL(Gdiplus::Font*, stamp, FloatBits(scale), nullptr, GetFont(stamp, scale), nullptr);
}

CBitmapHolder* CLink::GetPFBitmap(int stamp) { PF_KEPT_PULL(CBitmapHolder*, stamp, 0, nullptr, GetPFBitmap(stamp), nullptr); }

Gdiplus::StringFormat* CLink::GetStringFormat(int stamp)
{
    PF_KEPT_PULL(Gdiplus::StringFormat*, stamp, 0, nullptr, GetStringFormat(stamp), nullptr);
}

CFloatBuffer* CLink::GetGraph(int stamp) { PF_KEPT_PULL(CFloatBuffer*, stamp, 0, nullptr, GetGraph(stamp), nullptr); }
CCode* CLink::GetCode(int stamp) { PF_KEPT_PULL(CCode*, stamp, 0, nullptr, GetCode(stamp), nullptr); }

CVstParamInfo* CLink::GetVstParameter(int stamp, int parameter)
{
    PF_KEPT_PULL(CVstParamInfo*, stamp, parameter, nullptr, GetVstParameter(stamp, parameter), nullptr);
}

CInstModuleBase* CLink::GetInstCustom(int stamp) { PF_KEPT_PULL(CInstModuleBase*, stamp, 0, nullptr, GetInstCustom(stamp), nullptr); }
CBitmapArray* CLink::GetBitmapArray(int stamp) { PF_KEPT_PULL(CBitmapArray*, stamp, 0, nullptr, GetBitmapArray(stamp), nullptr); }
Gdiplus::Bitmap* CLink::GetBitmap(int stamp) { PF_KEPT_PULL(Gdiplus::Bitmap*, stamp, 0, nullptr, GetBitmap(stamp), nullptr); }
CStringArray* CLink::GetStringArray(int stamp) { PF_KEPT_PULL(CStringArray*, stamp, 0, nullptr, GetStringArray(stamp), nullptr); }
CIntArray* CLink::GetIntArray(int stamp) { PF_KEPT_PULL(CIntArray*, stamp, 0, nullptr, GetIntArray(stamp), nullptr); }
CMemBlock* CLink::GetMem(int stamp) { PF_KEPT_PULL(CMemBlock*, stamp, 0, nullptr, GetMem(stamp), nullptr); }
CMemBlockArray* CLink::GetMemArray(int stamp) { PF_KEPT_PULL(CMemBlockArray*, stamp, 0, nullptr, GetMemArray(stamp), nullptr); }
CFloatArray* CLink::GetFloatArray(int stamp) { PF_KEPT_PULL(CFloatArray*, stamp, 0, nullptr, GetFloatArray(stamp), nullptr); }
float* CLink::GetColorMatrix(int stamp) { PF_KEPT_PULL(float*, stamp, 0, nullptr, GetColorMatrix(stamp), nullptr); }
CDatabase* CLink::GetDataBase(int stamp) { PF_KEPT_PULL(CDatabase*, stamp, 0, nullptr, GetDataBase(stamp), nullptr); }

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
    PF_KEPT_PULL(float, stamp, 0, &busName, BusGetFloat(busName, stamp), 0.0f);
}

int CLink::BusGetInt(CString busName, int stamp) { PF_KEPT_PULL(int, stamp, 0, &busName, BusGetInt(busName, stamp), 0); }

CString CLink::BusGetString(CString busName, int stamp)
{
    PF_KEPT_PULL(CString, stamp, 0, &busName, BusGetString(busName, stamp), CString());
}

Gdiplus::RectF* CLink::BusGetArea(CString busName, int stamp)
{
    PF_KEPT_PULL(Gdiplus::RectF*, stamp, 0, &busName, BusGetArea(busName, stamp), nullptr);
}

Gdiplus::ARGB* CLink::BusGetColor(CString busName, int stamp)
{
    PF_KEPT_PULL(Gdiplus::ARGB*, stamp, 0, &busName, BusGetColor(busName, stamp), nullptr);
}

CFloatBuffer* CLink::BusGetFloatList(CString busName, int stamp)
{
    PF_KEPT_PULL(CFloatBuffer*, stamp, 0, &busName, BusGetFloatList(busName, stamp), nullptr);
}

Gdiplus::Pen* CLink::BusGetPen(CString busName, int stamp, float scale)
{
    PF_KEPT_PULL(Gdiplus::Pen*, stamp, FloatBits(scale), &busName, BusGetPen(busName, stamp, scale), nullptr);
}

float* CLink::BusGetColorMatrix(CString busName, int stamp)
{
    PF_KEPT_PULL(float*, stamp, 0, &busName, BusGetColorMatrix(busName, stamp), nullptr);
}

bool CLink::GetVstCanDo(int stamp, CString capability)
{
    PF_KEPT_PULL(bool, stamp, 0, &capability, GetVstCanDo(stamp, capability), false);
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
    PF_DATA_PUSH(Walk::kVstParameter, stamp, SetVstParameter(stamp, parameter, value), void());
}

int CLink::GetDownstreamType()
{
    PF_WALK_VISIT(Walk::kDownstreamType, GetWantedType(), 0);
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
    PF_WALK_VISIT(Walk::kPresetInsts, GetPresetInsts(list), void());
}

void CLink::SendMidi(int stamp, int status, int channel, int data1, int data2)
{
    PF_DATA_PUSH(Walk::kMidi, stamp, SendMidi(stamp, status, channel, data1, data2), void());
}

void CLink::MidiAllNotesOff(int stamp)
{
    PF_DATA_PUSH(Walk::kMidi, stamp, MidiAllNotesOff(stamp), void());
}

void CLink::PolyRefresh(int stamp, int value)
{
    PF_DATA_PUSH(Walk::kPolyRefresh, stamp, PolyRefresh(stamp, value), void());
}

void CLink::PolyRefreshLane(int stamp, int value, int lane)
{
    PF_DATA_PUSH(Walk::kPolyRefresh, stamp, PolyRefreshLane(stamp, value, lane), void());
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
    PF_DATA_PUSH(Walk::kRecordSet, stamp, SendRecordSet(stamp, recordSet), void());
}

bool CLink::AmIRunning(int stamp) { PF_COUNTED_PUSH(Walk::kRunning, stamp, AmIRunning(stamp), false); }

void CLink::VoiceNew(int stamp, int voiceId, int note, int velocity, CInstBase* source)
{
    PF_DATA_PUSH(Walk::kVoices, stamp, VoiceNew(stamp, voiceId, note, velocity, source), void());
}

void CLink::VoiceAttack(int stamp, int voiceId, int note, int velocity)
{
    PF_DATA_PUSH(Walk::kVoices, stamp, VoiceAttack(stamp, voiceId, note, velocity), void());
}

void CLink::VoiceUpdate(int stamp, int voiceId, int note, int velocity)
{
    PF_DATA_PUSH(Walk::kVoices, stamp, VoiceUpdate(stamp, voiceId, note, velocity), void());
}

void CLink::VoiceRelease(int stamp, int voiceId, int note, int velocity)
{
    PF_DATA_PUSH(Walk::kVoices, stamp, VoiceRelease(stamp, voiceId, note, velocity), void());
}

CRule* CLink::GetRule(int stamp) { PF_COUNTED_PUSH(Walk::kRule, stamp, GetRule(stamp), nullptr); }

int CLink::GetMouseCursor(int stamp, float x, float y)
{
    PF_COUNTED_PUSH(Walk::kMouseCursor, stamp, GetMouseCursor(stamp, x, y), -1);
}

void CLink::BusTriggerId(CString busName, int stamp)
{
    PF_DATA_PUSH(Walk::kBusTrigger, stamp, BusTriggerId(busName, stamp), void());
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
#undef PF_WALK_VISIT
#undef PF_PUSH_GUARD
#undef PF_PULL_CROSSING
#undef PF_DATA_PUSH
#undef PF_KEPT_PULL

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
