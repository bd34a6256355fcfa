// The texts of a thread's pull walks (CLink::GetString): how they may grow
// before they are cut, and the notices of the cuts.
//
// Reading a text is free: a text is never cut for how often it is read, by
// how many components or outputs, or how many links keep it (they share it,
// CString::Share). An output's text is computed once in a walk: every other
// link of the output is handed the same text, counted as it was made, so
// that whatever path reaches a text, what is made of it is cut alike. A
// text is cut only where it grows by meeting itself:
// - A text a pull walk hands out again (a link's kept answer, or what
//   went into an output's text) to a further path has met itself where
//   the paths join again; a text made with a long one handed out again
//   "holds meetings". Edits hold meetings
//   too (String Find and String Split read one text, String Split's two
//   parts are joined again), but they keep the text near its length: what
//   grows is the text's growth, the characters by which it is longer than
//   the longest text that went into it. A text that holds meetings grows by
//   meeting itself when its growth is long and at least half the text it
//   met again (a join of a text with itself doubles it). Such a text past
//   kMaxText is cut, to the bound but never below the longest text that
//   went into it. A chain of such meetings doubles at every stage; once
//   one pull walk has cut one, or its texts that hold meetings have grown
//   by long stretches of kWalkGrowth characters in all, every such text
//   that grows by a long stretch is cut to kLongTextCut for the rest of
//   the walk, so that a walk through thousands of meetings still ends soon.
//   A join that grows by far less than the text it met (an edit, a file
//   inserted into a longer one) is never cut by the bound.
// - A text round a loop of string pulls stops going round once the rounds
//   times the characters handed out inside the loop pass kLoopCopies: the
//   texts each round holds as it returns add up to about half of that. Its
//   text is cut as a text that grew by meeting itself is, never below the
//   longest text that went into the loop. Every later pull of the stamp
//   reads the text the loop gave (CLink::PulledString), so that every
//   reader of a loop's stamp reads one text.
// - A link that passes ever longer texts with one stamp while a trigger is
//   at work (a trigger loop that rebuilds a text on every round) cuts them
//   to kLongTextCut once those grown texts passed kMaxText characters in
//   all.
// Each cut is told once per engine, when the outermost string pull of the
// walk that made it returns, with what the walk finally cut to: the
// shortest length of its cuts of meetings, or the length of the text read
// from a loop.
#pragma once

#include <cstdint>

#include "core/graph/LinkWalk_p.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

class CLink;

namespace pf::walk {

inline constexpr long kLongTextCut = 64L << 10;
inline constexpr long kMaxText = 16L << 20;
inline constexpr uint64_t kWalkGrowth = uint64_t(32) << 20;
inline constexpr uint64_t kLoopCopies = uint64_t(128) << 20;

// The calling thread's texts. Constant-initialised, as the crossings are.
struct ThreadTexts {
    uint64_t walk;      // the pull walk the counts below belong to
    uint64_t out;       // characters of texts its links handed out
    uint64_t grown;     // growth of its texts that hold meetings
    bool meetingCut;    // a text that grew by meeting itself was cut in it
    bool loopDone;      // a loop's text was cut in a round still at work
    int loopRounds;     // rounds of text loops at work
    long longestAgain;  // the longest text handed out again inside the innermost fresh text
    long longestOut;    // the longest text handed out to make it
    bool loopInside;    // a loop's text was handed out inside it
    int pulls;          // string pulls at work
    BYTE recorded;      // the cuts recorded for the outermost pull's notices (WalkCut bits)
};
inline thread_local ThreadTexts t_texts{};

// The calling thread's texts, their counts started afresh in each pull
// walk. [any]
inline ThreadTexts& Texts()
{
    ThreadTexts& texts = t_texts;
    if (texts.walk != t_walk.pullWalk) {
        texts.walk = t_walk.pullWalk;
        texts.out = 0;
        texts.grown = 0;
        texts.meetingCut = false;
        texts.loopDone = false;
        texts.longestAgain = 0;
        texts.longestOut = 0;
        texts.loopInside = false;
    }
    return texts;
}

// Whether the calling thread's pull walk has spent its growth: cut a text
// that grew by meeting itself, which would otherwise grow past the bound
// again at every further meeting, or let its texts grow by kWalkGrowth.
// [any]
inline bool GrowthSpent()
{
    const ThreadTexts& texts = Texts();
    return texts.grown > kWalkGrowth || texts.meetingCut;
}

// The length a loop's text is cut to: the bound, but never below `floor`,
// the longest text that went into the loop. [any]
inline long LoopCutLength(long floor)
{
    const long bound = GrowthSpent() ? kLongTextCut : kMaxText;
    return floor > bound ? floor : bound;
}

// What a text pull computed afresh was made of.
struct FreshFacts {
    long length;      // its own
    long in;          // the longest text handed out to make it
    long again;       // the longest text handed out again to make it
    bool loopInside;  // a loop's text went into it
};

// The length a text computed afresh outside a loop's rounds is cut to by
// its growth, or -1 where it is not cut; counts its growth in the walk. A
// cut spends the walk. The text of one `output` and stamp is decided once
// in a walk, and its growth counted once, however many links compute it:
// every reader gets the same text. [any]
long GrowthCutLength(const FreshFacts& facts, const void* output, int stamp);

// What went into a text a link computed afresh, as far as a text made of
// it depends on it: the longest text handed out to make it, and whether a
// loop's text went into it.
struct TextMaking {
    long in = 0;
    long again = 0;
    bool loop = false;
};

// The text an output answered in the calling thread's pull walk with
// `stamp`, which every other link of the output that asks in the walk is
// handed: one text, computed once. False where there is none, or where the
// walk let go of the graph since (its source may have changed). [any]
bool OutputText(const void* output, int stamp, CString& text, TextMaking& making);
// Keeps the text an output answered for the rest of the walk. [any]
void KeepOutputText(const void* output, int stamp, const CString& text, const TextMaking& making);

// A text pull computed afresh, for its lifetime: the texts handed out to
// make it. The texts handed out to make those are what went into its
// inputs, not into it; but what met again anywhere inside it, and whether
// a loop went round there, it holds too. [any]
class FreshText {
public:
    FreshText()
    {
        ThreadTexts& texts = Texts();
        m_outerAgain = texts.longestAgain;
        m_outerOut = texts.longestOut;
        m_outerLoop = texts.loopInside;
        texts.longestAgain = 0;
        texts.longestOut = 0;
        texts.loopInside = false;
    }
    ~FreshText()
    {
        ThreadTexts& texts = t_texts;
        if (m_outerAgain > texts.longestAgain)
            texts.longestAgain = m_outerAgain;
        texts.longestOut = m_outerOut;
        texts.loopInside = texts.loopInside || m_outerLoop;
    }
    FreshText(const FreshText&) = delete;
    FreshText& operator=(const FreshText&) = delete;

    FreshFacts Facts(long length) const
    {
        const ThreadTexts& texts = t_texts;
        return {length, texts.longestOut, texts.longestAgain, texts.loopInside};
    }

private:
    long m_outerAgain;
    long m_outerOut;
    bool m_outerLoop;
};

// A round of a text loop at work, for its lifetime. [any]
class LoopRound {
public:
    explicit LoopRound(bool round) : m_round(round)
    {
        if (m_round)
            ++t_texts.loopRounds;
    }
    ~LoopRound()
    {
        if (m_round)
            --t_texts.loopRounds;
    }
    LoopRound(const LoopRound&) = delete;
    LoopRound& operator=(const LoopRound&) = delete;

private:
    bool m_round;
};

// Whether the calling thread is inside the rounds of a text loop. [any]
inline bool InLoopRounds()
{
    return t_texts.loopRounds > 0;
}

// Whether the calling thread is inside the rounds of a loop whose text was
// cut: whatever they pull is dropped on their way out, so every text pull
// answers nothing there. [any]
inline bool InDoneLoop()
{
    const ThreadTexts& texts = t_texts;
    return texts.loopDone && texts.loopRounds > 0;
}

// Counts a text of `length` characters handed out by a link; `again`
// characters of it count as handed out again (a kept answer, all of it),
// and `loop` tells whether a loop's text went into it. A text kept from
// where it was computed (another link of its output, a loop) counts as
// what went into it there, so that a text made of it is cut alike whatever
// path it is reached by. [any]
inline void CountTextOut(long length, long again, bool loop)
{
    ThreadTexts& texts = Texts();
    texts.out += uint64_t(length);
    if (length > texts.longestOut)
        texts.longestOut = length;
    if (again > texts.longestAgain)
        texts.longestAgain = again;
    texts.loopInside = texts.loopInside || loop;
}

// Records a cut for its notice: `length` before the cut, `cutTo` after; a
// text of a loop is told as the loop's. [any]
void RecordTextCut(WalkCut cut, const CLink* link, long length, long cutTo);

// A string pull at work, for its lifetime: the outermost one of the thread
// tells the cuts recorded inside it once it has its text. [any]
class TextPull {
public:
    TextPull() { ++t_texts.pulls; }
    ~TextPull()
    {
        ThreadTexts& texts = t_texts;
        if (--texts.pulls == 0 && texts.recorded)
            Tell();
    }
    TextPull(const TextPull&) = delete;
    TextPull& operator=(const TextPull&) = delete;

    // The text the pull hands out, which a loop's notice names.
    void Hands(const CString& text) { m_length = text.GetLength(); }

private:
    void Tell();

    long m_length = 0;
};

} // namespace pf::walk
