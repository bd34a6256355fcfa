#include "core/graph/LinkWalk_p.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/GraphTestSupport.h"
#include "core/graph/Link.h"

namespace {

using pf::walk::Carries;
using pf::walk::LinkCrossing;

constexpr const char* kCall = "GetFloat";
constexpr const char* kOtherCall = "GetInt";

// One thread's walk driven crossing by crossing, each crossing a new link
// asking a new component, beside a plain list of the crossings at work and
// of those that have left.
class CrossingWalk {
public:
    struct Entry {
        CLink* link;
        const void* source;
    };

    explicit CrossingWalk(CInstModuleBase* module) : m_module(module) { }
    ~CrossingWalk() { GoTo(0); }
    CrossingWalk(const CrossingWalk&) = delete;
    CrossingWalk& operator=(const CrossingWalk&) = delete;

    // Enters new crossings, or leaves the innermost ones, until `depth` are
    // at work; false where one was refused.
    bool GoTo(int depth)
    {
        while (int(m_atWork.size()) > depth) {
            m_crossings.pop_back();
            m_left.push_back(m_atWork.back());
            m_atWork.pop_back();
        }
        while (int(m_atWork.size()) < depth) {
            const Entry entry = New();
            m_crossings.push_back(
                std::make_unique<LinkCrossing>(entry.link, kCall, Carries::kPull, entry.source));
            if (!m_crossings.back()->Allowed())
                return false;
            m_atWork.push_back(entry);
        }
        return true;
    }

    // A link and a component no crossing has met.
    Entry New()
    {
        m_links.push_back(std::make_unique<CLink>(m_module));
        m_sources.push_back(std::make_unique<int>(0));
        return {m_links.back().get(), m_sources.back().get()};
    }

    const std::vector<Entry>& AtWork() const { return m_atWork; }
    // The crossings that left since the last call, and forgets them.
    std::vector<Entry> TakeLeft()
    {
        std::vector<Entry> left;
        left.swap(m_left);
        return left;
    }

private:
    CInstModuleBase* m_module;
    std::vector<std::unique_ptr<CLink>> m_links;
    std::vector<std::unique_ptr<int>> m_sources;
    std::vector<std::unique_ptr<LinkCrossing>> m_crossings;
    std::vector<Entry> m_atWork;
    std::vector<Entry> m_left;
};

// What one crossing tried at the walk's depth does.
struct Tried {
    bool allowed;
    bool reenters;
    bool counted; // counted as a cut, and let through
};

Tried Try(CLink* link, const char* call, const void* source, LinkCrossing::Loop loop)
{
    const uint64_t cuts = pf::walk::t_walk.cuts;
    LinkCrossing crossing(link, call, Carries::kPull, source, loop);
    return {crossing.Allowed(), crossing.Reenters(), crossing.Allowed() && pf::walk::t_walk.cuts == cuts + 1};
}

class LinkWalk : public pf_test::GraphTest { };

// A thread keeps its first crossings apart from deeper ones. Wherever the
// two crossings of a loop lie, among the first or past them, a crossing of
// a link that the same call is crossing further out is refused (or let
// through as a reentry where it counts), and one that asks a component
// another pull is still asking is counted as a cut; a crossing that met
// neither, a link and a component whose crossings have left among them,
// passes uncounted. The walk goes in and out past the first crossings
// several times, so that those it crosses anew replace the ones that left.
TEST_F(LinkWalk, ACrossingFindsTheCrossingsFurtherOutAtEveryDepth)
{
    const int turns[] = {31, 32, 33, 64, 33, 64, 32, 33, 31, 34, 100, 30, 64, 1, 33, 65, 32, 0};
    CrossingWalk walk(&m_module);
    int faults = 0;
    std::string first;
    const auto expect = [&](bool holds, int depth, int at, const char* what) {
        if (!holds && faults++ == 0)
            first = "at depth " + std::to_string(depth) + ", the crossing at " + std::to_string(at) + ": "
                + what;
    };
    for (const int depth : turns) {
        ASSERT_TRUE(walk.GoTo(depth)) << "a new crossing was refused on the way to depth " << depth;
        const std::vector<CrossingWalk::Entry> left = walk.TakeLeft();
        const std::vector<CrossingWalk::Entry> atWork = walk.AtWork();
        for (int at = 0; at < depth; ++at) {
            const CrossingWalk::Entry& out = atWork[size_t(at)];
            const void* otherSource = walk.New().source;
            CLink* otherLink = walk.New().link;
            const Tried loop = Try(out.link, kCall, otherSource, LinkCrossing::Loop::kRefused);
            expect(!loop.allowed, depth, at, "the same call on its link was let through");
            const Tried counted = Try(out.link, kCall, otherSource, LinkCrossing::Loop::kCounted);
            expect(counted.allowed && counted.reenters && !counted.counted, depth, at,
                "the same call on its link, where it counts, did not reenter");
            const Tried other = Try(out.link, kOtherCall, otherSource, LinkCrossing::Loop::kRefused);
            expect(other.allowed && !other.counted, depth, at,
                "another call on its link was refused or counted");
            const Tried reentered = Try(otherLink, kCall, out.source, LinkCrossing::Loop::kRefused);
            expect(reentered.allowed && reentered.counted, depth, at,
                "a pull asking its component again was not counted as a cut");
        }
        for (const CrossingWalk::Entry& gone : left) {
            const Tried again = Try(gone.link, kCall, gone.source, LinkCrossing::Loop::kCounted);
            expect(again.allowed && !again.reenters && !again.counted, depth, depth,
                "a link and a component whose crossings left were still found");
        }
        ASSERT_EQ(pf::walk::t_walk.depth, depth);
    }
    EXPECT_EQ(faults, 0) << "the first: " << first;
}

} // namespace
