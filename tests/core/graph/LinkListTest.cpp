#include "core/graph/LinkList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/GraphTestSupport.h"

namespace {

using pf_test::GraphTest;

// The link list as its operations are specified, every change settled at
// once: the yardstick of the lazy list.
class EagerList {
public:
    int Add(CLink* link, bool renumber, bool keepStoredOrder)
    {
        m_links.push_back(link);
        const int position = int(m_links.size()) - 1;
        if (renumber)
            Renumber();
        else if (!keepStoredOrder)
            link->m_indexOnOutput = BYTE(position);
        return position;
    }
    void Sort()
    {
        std::stable_sort(m_links.begin(), m_links.end(),
                         [](CLink* a, CLink* b) { return a->m_indexOnOutput < b->m_indexOnOutput; });
    }
    void Remove(CLink* link)
    {
        const auto at = std::find(m_links.begin(), m_links.end(), link);
        if (at != m_links.end())
            m_links.erase(at);
        Renumber();
    }
    void Reinsert(CLink* link, BYTE order)
    {
        m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
        m_links.insert(m_links.begin() + std::min<size_t>(order, m_links.size()), link);
        Renumber();
    }
    bool Move(int from, int to)
    {
        const int count = int(m_links.size());
        if (count == 0 || from < -1 || to < -1 || from > count || to > count)
            return false;
        if (from == -1)
            from = count - 1;
        if (from >= count || from == to)
            return false;
        CLink* link = m_links[size_t(from)];
        m_links.erase(m_links.begin() + from);
        if (to == -1 || to >= int(m_links.size()))
            m_links.push_back(link);
        else
            m_links.insert(m_links.begin() + to, link);
        Renumber();
        return true;
    }
    bool Contains(CLink* link) const { return std::count(m_links.begin(), m_links.end(), link) > 0; }
    const std::vector<CLink*>& Links() const { return m_links; }

private:
    void Renumber()
    {
        for (size_t i = 0; i < m_links.size(); ++i)
            m_links[i]->m_indexOnOutput = BYTE(i);
    }
    std::vector<CLink*> m_links;
};

// Two sets of links that stand for each other: the lazy list holds one,
// the eager list the twin of each, so both keep orders of their own.
class LinkList : public GraphTest {
protected:
    static constexpr size_t kLinks = 12;

    void SetUp() override
    {
        GraphTest::SetUp();
        for (size_t i = 0; i < kLinks; ++i) {
            m_lazy.push_back(std::make_unique<CLink>(&m_module));
            m_eager.push_back(std::make_unique<CLink>(&m_module));
        }
    }

    size_t Twin(CLink* link) const
    {
        for (size_t i = 0; i < kLinks; ++i)
            if (m_lazy[i].get() == link)
                return i;
        return kLinks;
    }

    // The lazy list as its reader sees it, against the eager one: the same
    // links in the same order, each with its position as its order.
    void ExpectSame(const CLinkList& lazy, const EagerList& eager, const std::string& step) const
    {
        std::vector<size_t> lazyTwins, eagerTwins;
        for (CLink* link : lazy.Links())
            lazyTwins.push_back(Twin(link));
        for (CLink* link : eager.Links())
            for (size_t i = 0; i < kLinks; ++i)
                if (m_eager[i].get() == link)
                    eagerTwins.push_back(i);
        ASSERT_EQ(lazyTwins, eagerTwins) << step;
        for (size_t i = 0; i < lazyTwins.size(); ++i)
            EXPECT_EQ(m_lazy[lazyTwins[i]]->m_indexOnOutput, m_eager[lazyTwins[i]]->m_indexOnOutput) << step;
        EXPECT_EQ(lazy.size(), eager.Links().size()) << step;
    }

    std::vector<std::unique_ptr<CLink>> m_lazy, m_eager;
};

// Random sequences of every change, the lazy list compared with the eager
// one only now and then, so that removals and renumberings pile up between
// two reads; a removed link's order (its place for a reattach) is compared
// at once, as it must be exact when the link leaves.
TEST_F(LinkList, ReadsAsTheEagerListAfterAnySequenceOfChanges)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        const auto pick = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(random)); };
        CLinkList lazy(CLinkList::Side::Output);
        EagerList eager;
        for (int step = 0; step < 80; ++step) {
            const size_t i = pick(kLinks);
            CLink* l = m_lazy[i].get();
            CLink* e = m_eager[i].get();
            const std::string name = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            switch (pick(7)) {
            case 0: // an add, of every kind, of a link not listed
                if (!eager.Contains(e)) {
                    const bool renumber = pick(2) == 0;
                    const bool keep = !renumber && pick(2) == 0;
                    l->m_indexOnOutput = e->m_indexOnOutput = BYTE(pick(6));
                    ASSERT_EQ(lazy.Add(l, renumber, keep), eager.Add(e, renumber, keep)) << name;
                }
                break;
            case 1:
                lazy.SortByStoredOrder();
                eager.Sort();
                break;
            case 2: // a detach: the link's order keeps its place
                if (eager.Contains(e)) {
                    lazy.Remove(l);
                    eager.Remove(e);
                    ASSERT_EQ(l->m_indexOnOutput, e->m_indexOnOutput) << name;
                }
                break;
            case 3: // a link that goes: its order no longer counts
                if (eager.Contains(e)) {
                    lazy.Drop(l);
                    eager.Remove(e);
                    l->m_indexOnOutput = e->m_indexOnOutput;
                }
                break;
            case 4:
                lazy.Reinsert(l);
                eager.Reinsert(e, e->m_indexOnOutput);
                break;
            case 5: {
                const int from = int(pick(kLinks + 2)) - 1;
                const int to = int(pick(kLinks + 2)) - 1;
                ASSERT_EQ(lazy.Move(from, to), eager.Move(from, to)) << name;
                break;
            }
            default:
                ExpectSame(lazy, eager, name);
                break;
            }
        }
        ExpectSame(lazy, eager, "seed " + std::to_string(seed) + " end");
        lazy.TakeAll();
        if (HasFatalFailure())
            return;
    }
}

TEST_F(LinkList, RemovalsFromEitherEndAndTheMiddleKeepExactPlaces)
{
    struct Case {
        const char* name;
        std::vector<size_t> removed; // in the order taken out
    };
    const Case cases[] = {
        {"from the front", {0, 1, 2, 3}},
        {"from the back", {11, 10, 9, 8}},
        {"every other from the front", {0, 2, 4, 6}},
        {"every other from the back", {11, 9, 7, 5}},
        {"from the middle outwards", {6, 5, 7, 4, 8}},
    };
    for (const Case& c : cases) {
        CLinkList lazy(CLinkList::Side::Output);
        std::vector<CLink*> expected;
        for (size_t i = 0; i < kLinks; ++i) {
            lazy.Add(m_lazy[i].get(), false, false);
            expected.push_back(m_lazy[i].get());
        }
        for (size_t index : c.removed) {
            CLink* link = m_lazy[index].get();
            const auto at = std::find(expected.begin(), expected.end(), link);
            const BYTE position = BYTE(at - expected.begin());
            expected.erase(at);
            lazy.Remove(link);
            EXPECT_EQ(link->m_indexOnOutput, position) << c.name << ", link " << index;
        }
        EXPECT_EQ(lazy.Links(), expected) << c.name;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(expected[i]->m_indexOnOutput, BYTE(i)) << c.name;
        lazy.TakeAll();
    }
}

TEST_F(LinkList, AWalkSeesALinkDroppedDuringItAsGone)
{
    CLinkList lazy(CLinkList::Side::Output);
    for (size_t i = 0; i < 4; ++i)
        lazy.Add(m_lazy[i].get(), true, false);
    std::vector<CLink*> seen;
    lazy.ForEach([&](CLink* link) {
        seen.push_back(link);
        if (link == m_lazy[1].get())
            lazy.Drop(m_lazy[2].get());
    });
    EXPECT_EQ(seen, (std::vector<CLink*>{m_lazy[0].get(), m_lazy[1].get(), m_lazy[3].get()}));
    EXPECT_EQ(m_lazy[3]->m_indexOnOutput, 2);
    lazy.TakeAll();
}

} // namespace
