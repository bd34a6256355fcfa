#include "core/graph/LinkTexts_p.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"

namespace pf::walk {

namespace {

// What the calling thread's pull walk made of the texts of outputs, by
// output and stamp: the length each that grew was cut to (-1 where it was
// not), and the text each output with several links answered.
struct OutputTexts {
    struct Answer {
        unsigned long letGo = 0;
        CString text;
        TextMaking making;
    };
    uint64_t walk = 0;
    std::map<std::pair<const void*, int>, long> cutTo;
    std::unordered_map<const void*, std::pair<int, Answer>> answers;

    // Starts afresh in a new walk.
    OutputTexts& OfWalk()
    {
        if (walk != Texts().walk) {
            walk = Texts().walk;
            cutTo.clear();
            answers.clear();
        }
        return *this;
    }
};

thread_local OutputTexts t_outputs;

} // namespace

bool OutputText(const void* output, int stamp, CString& text, TextMaking& making)
{
    OutputTexts& outputs = t_outputs.OfWalk();
    const auto found = outputs.answers.find(output);
    if (found == outputs.answers.end() || found->second.first != stamp ||
        found->second.second.letGo != pf::GraphLetGoCount())
        return false;
    text = found->second.second.text;
    making = found->second.second.making;
    return true;
}

void KeepOutputText(const void* output, int stamp, const CString& text, const TextMaking& making)
{
    t_outputs.OfWalk().answers[output] = {stamp, {pf::GraphLetGoCount(), text, making}};
}

long GrowthCutLength(const FreshFacts& facts, const void* output, int stamp)
{
    // A short growth (an edit, a join of a text's own parts) never grows
    // without end. It is the same for every link that computes the text:
    // what is handed out again to make it is not.
    const long growth = facts.length - facts.in;
    if (growth < kLongTextCut)
        return -1;
    const auto [decided, first] = t_outputs.OfWalk().cutTo.try_emplace({output, stamp}, -1);
    if (!first || facts.again < kLongTextCut)
        return decided->second;
    const bool spent = GrowthSpent();
    Texts().grown += uint64_t(growth);
    long cutTo = -1;
    if (spent) {
        if (facts.length > kLongTextCut)
            cutTo = kLongTextCut;
    } else {
        // A join that holds the text it met twice grows by that text at
        // least: one that grows by far less joins another text to it.
        const long bound = std::max(kMaxText, facts.in);
        if (2 * growth >= facts.again && facts.length > bound)
            cutTo = bound;
    }
    if (cutTo >= 0)
        Texts().meetingCut = true;
    decided->second = cutTo;
    return cutTo;
}

namespace {

// A kind of cut recorded in the outermost string pull at work, for its
// notice: where first, the longest text cut and the shortest it was cut to.
struct RecordedCut {
    CString where;
    long length = 0;
    long cutTo = 0;
};

// The recorded cuts of the calling thread, by kind.
struct RecordedCuts {
    RecordedCut meeting;
    RecordedCut loop;
    RecordedCut regrown;

    RecordedCut& Of(WalkCut cut)
    {
        return cut == WalkCut::kLoopText ? loop : cut == WalkCut::kLongText ? meeting : regrown;
    }
};

thread_local RecordedCuts t_recorded;

constexpr WalkCut kTextCuts[] = {WalkCut::kLongText, WalkCut::kLoopText, WalkCut::kRegrownText};

} // namespace

void RecordTextCut(WalkCut cut, const CLink* link, long length, long cutTo)
{
    ThreadTexts& texts = t_texts;
    const BYTE bit = BYTE(cut);
    RecordedCut& recorded = t_recorded.Of(cut);
    if (!(texts.recorded & bit)) {
        // Told once per engine: a walk that is not the first only cuts.
        if (!FirstToTell(cut, link))
            return;
        texts.recorded = BYTE(texts.recorded | bit);
        recorded = {WhereIs(link), length, cutTo};
        return;
    }
    recorded.length = std::max(recorded.length, length);
    recorded.cutTo = std::min(recorded.cutTo, cutTo);
}

void TextPull::Tell()
{
    ThreadTexts& texts = t_texts;
    for (WalkCut cut : kTextCuts) {
        if (!(texts.recorded & BYTE(cut)))
            continue;
        const RecordedCut& recorded = t_recorded.Of(cut);
        CString text;
        switch (cut) {
        case WalkCut::kLongText:
            text.Format("A text in %s grew to %ld characters where its links meet again and again: it "
                        "was cut to its first %ld.",
                recorded.where.GetString(), recorded.length, recorded.cutTo);
            break;
        case WalkCut::kLoopText:
            text.Format("A text in %s grew round a loop of its links: the loop was cut, and the text "
                        "read from it has %ld characters.",
                recorded.where.GetString(), m_length);
            break;
        default:
            text.Format("A text in %s grew to %ld characters as one event passed it again and again: it "
                        "was cut to its first %ld.",
                recorded.where.GetString(), recorded.length, recorded.cutTo);
            break;
        }
        MessageService::Instance().ShowLater(text.GetString());
    }
    texts.recorded = 0;
}

} // namespace pf::walk
