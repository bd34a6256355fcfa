/*
 * Checks the recursive mutexes that are taken in a fixed order: graph, then audio switch, then
 * engine. They are shared by the whole process, so each test has to let go of what it takes, and
 * helper threads show what another thread can see or get. The graph mutex has more rules of its
 * own: it can be given up for a while and regained at the same depth, it passes to a waiting
 * thread first, and deletions can wait for its outermost release. Breaches of the order are tried
 * in death tests where the thread checks are built in.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win32/Locks.h"
#include "platform/win32/ThreadCheck.h"

TEST(LocksTest, AudioSwitchThenEngineAndReentryAreAllowed)
{
    std::lock_guard<pf::RankedRecursiveMutex> audio(pf::AudioSwitchMutex());
    std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
    // Re-entering either while both are held is the same thread going deeper.
    std::lock_guard<pf::RankedRecursiveMutex> engineAgain(pf::EngineMutex());
    std::lock_guard<pf::RankedRecursiveMutex> audioAgain(pf::AudioSwitchMutex());
    EXPECT_TRUE(pf::EngineMutex().IsHeldByCurrentThread());
    EXPECT_TRUE(pf::AudioSwitchMutex().IsHeldByCurrentThread());
}

TEST(LocksTest, HeldStateIsPerThreadAndCountsRecursion)
{
    pf::EngineMutex().lock();
    pf::EngineMutex().lock();
    pf::EngineMutex().unlock();
    // Two locks and one unlock leave one level, so the mutex is still held.
    EXPECT_TRUE(pf::EngineMutex().IsHeldByCurrentThread());
    // Both start as true, so the expectations fail if the thread never sets them.
    bool heldElsewhere = true;
    bool gotItElsewhere = true;
    std::thread([&] {
        heldElsewhere = pf::EngineMutex().IsHeldByCurrentThread();
        gotItElsewhere = pf::EngineMutex().try_lock();
        if (gotItElsewhere)
            pf::EngineMutex().unlock();
    }).join();
    EXPECT_FALSE(heldElsewhere);
    EXPECT_FALSE(gotItElsewhere);
    pf::EngineMutex().unlock();
    EXPECT_FALSE(pf::EngineMutex().IsHeldByCurrentThread());
}

TEST(LocksThreads, TakeCountCountsEveryTakeOfTheCallingThreadOnly)
{
    const long before = pf::EngineMutex().TakeCountByCurrentThread();
    pf::EngineMutex().lock();
    pf::EngineMutex().lock();
    ASSERT_TRUE(pf::EngineMutex().try_lock());
    pf::EngineMutex().unlock();
    pf::EngineMutex().unlock();
    pf::EngineMutex().unlock();
    // Two locks and one try_lock make 3; unlocking takes nothing off. The count is compared with
    // an earlier reading because this thread may have taken the mutex in tests before this one.
    EXPECT_EQ(pf::EngineMutex().TakeCountByCurrentThread(), before + 3);
    long elsewhere = -1;
    std::thread([&] { elsewhere = pf::EngineMutex().TakeCountByCurrentThread(); }).join();
    EXPECT_EQ(elsewhere, 0);
}

TEST(LocksTest, EngineMutexExcludesOtherThreads)
{
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                std::lock_guard<pf::RankedRecursiveMutex> lock(pf::EngineMutex());
                // A plain int on purpose: only the mutex keeps increments from being lost, so 4
                // threads of 10000 rounds reach exactly 40000.
                ++counter;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
}

TEST(LocksDeathTest, EngineThenAudioSwitchAssertsInDebugBuilds)
{
#if !PF_THREAD_CHECKS_ON
    GTEST_SKIP() << "the thread checks are off in this build";
#else
    // In this style the child process runs the test binary afresh instead of going on from a bare
    // fork, which matters once a process has had other threads. The locks below are taken in the
    // child, so none stays held here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
            std::lock_guard<pf::RankedRecursiveMutex> audio(pf::AudioSwitchMutex());
        },
        "taken out of order");
    EXPECT_DEATH(
        {
            std::lock_guard<pf::RankedRecursiveMutex> audio(pf::AudioSwitchMutex());
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        },
        "taken out of order");
    EXPECT_DEATH(
        {
            std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        },
        "taken out of order");
    // No other mutex is held here: the thread's role alone forbids the graph mutex.
    EXPECT_DEATH(
        {
            pf::AudioThreadScope audio;
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        },
        "graph mutex taken on an audio thread");
#endif
}

TEST(LocksTest, GraphThenAudioSwitchThenEngineIsTheOrder)
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    std::lock_guard<pf::RankedRecursiveMutex> audio(pf::AudioSwitchMutex());
    std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
    EXPECT_TRUE(pf::GraphMutex().IsHeldByCurrentThread());
    EXPECT_EQ(pf::GraphMutex().GetRank(), pf::RankedRecursiveMutex::kGraphRank);
}

TEST(LocksThreads, ReleaseScopeLetsAnotherThreadTakeTheGraphMutex)
{
    pf::GraphMutex().lock();
    // Held twice, so the scope below has to give up both levels. With one left, the helper thread
    // would block and the join would never return.
    pf::GraphMutex().lock();
    bool tookIt = false;
    {
        pf::GraphMutexReleaseScope sleeping;
        EXPECT_FALSE(pf::GraphMutex().IsHeldByCurrentThread());
        std::thread([&] {
            std::lock_guard<pf::RankedRecursiveMutex> lock(pf::GraphMutex());
            tookIt = true;
        }).join();
    }
    EXPECT_TRUE(tookIt);
    EXPECT_EQ(pf::GraphMutex().HeldCountByCurrentThread(), 2);
    pf::GraphMutex().unlock();
    pf::GraphMutex().unlock();
    // With nothing held there is nothing to give up, and the count stays 0.
    pf::GraphMutexReleaseScope notHeld;
    EXPECT_EQ(pf::GraphMutex().HeldCountByCurrentThread(), 0);
}

// A thread that releases the graph mutex while another waits for it and
// takes it again at once (a GUI thread busy drawing, event after event)
// gets it back only after the waiting thread (MIDI input) has had it, round
// after round; the waiting thread, which takes it again at once too, waits
// its turn in the same way.
TEST(LocksThreads, TheGraphMutexGoesToAWaitingThreadBeforeItIsTakenAgain)
{
    constexpr int kTakes = 200;
    std::atomic<int> otherTakes{0};
    std::atomic<bool> otherDone{false};
    pf::GraphMutex().lock();
    std::thread other([&] {
        for (int i = 0; i < kTakes; ++i) {
            std::lock_guard<pf::RankedRecursiveMutex> lock(pf::GraphMutex());
            ++otherTakes;
        }
        otherDone = true;
    });
    // Bounds the waiting in the loop below, so a thread that never queues up makes the test fail
    // instead of hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        // The handover can be judged only when the other thread is already waiting; before that,
        // taking the mutex straight back would prove nothing.
        while (pf::GraphMutex().WaitingThreads() == 0 && !otherDone.load()
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        if (otherDone.load())
            break;
        const bool waited = std::chrono::steady_clock::now() < deadline;
        EXPECT_TRUE(waited) << "the other thread never waited";
        if (!waited)
            break;
        // Held here: the other thread counts nothing meanwhile.
        const int before = otherTakes.load();
        pf::GraphMutex().unlock();
        pf::GraphMutex().lock();
        // The other thread counts while it holds the mutex, so a higher count after the lock means
        // that it had its turn in between.
        const bool handedOver = otherTakes.load() > before;
        EXPECT_TRUE(handedOver) << "taken back before the waiting thread had it";
        if (!handedOver)
            break;
    }
    // Unlocked before the join: after an early break the other thread still needs the mutex for
    // the rest of its takes.
    pf::GraphMutex().unlock();
    other.join();
    EXPECT_EQ(otherTakes.load(), kTakes);
}

// Deletions put off by a thread run when that thread lets go of its
// outermost hold of the graph mutex, in the order they were put off; a
// thread that holds none deletes at once. A release scope is no end of the
// hold it interrupts: the holds taken inside it, on this thread or another,
// run only their own.
namespace {

// Records the order of deletions: each name is added to m_deleted at the moment its entry is
// deleted, not when it is put off. The log has to outlive the entries, since they write into it
// through a plain pointer.
class PutOffLog {
public:
    // An object whose deletion writes `name` into the log.
    void PutOff(const char* name)
    {
        pf::DeleteAfterGraphHold(new Entry{this, name}, [](void* doomed) {
            auto* entry = static_cast<Entry*>(doomed);
            entry->log->m_deleted += entry->name;
            delete entry;
        });
    }
    std::string m_deleted;

private:
    struct Entry {
        PutOffLog* log;
        const char* name;
    };
};

} // namespace

TEST(LocksThreads, PutOffDeletionsWaitForTheOutermostReleaseOfTheirThread)
{
    PutOffLog log;
    log.PutOff("a");
    EXPECT_EQ(log.m_deleted, "a");
    pf::GraphMutex().lock();
    log.PutOff("b");
    pf::GraphMutex().lock();
    log.PutOff("c");
    // Only the inner level ends here, so b and c go on waiting.
    pf::GraphMutex().unlock();
    EXPECT_EQ(log.m_deleted, "a");
    {
        pf::GraphMutexReleaseScope waiting;
        std::thread([&] {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            // Put off under the helper thread's own hold, so d is deleted when that thread
            // unlocks, while b and c stay queued for this one.
            log.PutOff("d");
        }).join();
        EXPECT_EQ(log.m_deleted, "ad");
        {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            // The scope has given up the outer hold, so this lock is an outermost one: its release
            // deletes e but leaves b and c.
            log.PutOff("e");
        }
        EXPECT_EQ(log.m_deleted, "ade");
    }
    EXPECT_EQ(pf::PutOffDeletions(), 2u);
    // The outer hold is back with b and c still queued. f joins behind them, and the unlock
    // deletes b, c and f in that order, which turns "ade" into "adebcf".
    log.PutOff("f");
    pf::GraphMutex().unlock();
    EXPECT_EQ(log.m_deleted, "adebcf");
    EXPECT_EQ(pf::PutOffDeletions(), 0u);
}

TEST(LocksThreads, BoundedWaitGivesUpWhileAnotherThreadHoldsTheEngineMutex)
{
    std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
    bool got = true;
    std::thread([&] {
        pf::AudioThreadScope audio;
        // This thread keeps the mutex until after the join, so the wait can only run out and
        // return false.
        got = pf::EngineMutex().try_lock_for(std::chrono::milliseconds(5));
        if (got)
            pf::EngineMutex().unlock();
    }).join();
    EXPECT_FALSE(got);
}

// Each scope puts back the role it found instead of clearing it: the end of the audio scope
// returns to Gui, and the end of the outer one to Unset.
TEST(LocksTest, RoleScopesNestAndRestore)
{
    EXPECT_EQ(pf::CurrentThreadRole(), pf::ThreadRole::Unset);
    {
        pf::ThreadRoleScope gui(pf::ThreadRole::Gui);
        {
            pf::AudioThreadScope audio;
            EXPECT_TRUE(pf::IsAudioThread());
        }
        EXPECT_EQ(pf::CurrentThreadRole(), pf::ThreadRole::Gui);
    }
    EXPECT_EQ(pf::CurrentThreadRole(), pf::ThreadRole::Unset);
}

TEST(LocksDeathTest, ALockInsideANoLockScopeIsCountedAndAssertsInDebugBuilds)
{
#if !PF_THREAD_CHECKS_ON
    pf::NoLockScope noLock;
    {
        std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
    }
    // Without the checks the lock goes through and is only counted, and the count stays after the
    // lock is released.
    EXPECT_EQ(noLock.LocksTaken(), 1);
#else
    EXPECT_DEATH(
        {
            pf::NoLockScope noLock;
            std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
        },
        "where no lock may be taken");
#endif
    // The scope's end allows locks again.
    std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
    EXPECT_TRUE(pf::EngineMutex().IsHeldByCurrentThread());
}
