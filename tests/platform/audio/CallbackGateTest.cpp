/*
 * Checks that closing a callback gate waits for callbacks already inside and turns later ones
 * away, first with one callback held in place, then with four threads entering freely.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "CallbackHold.h"
#include "platform/audio/CallbackGate.h"

TEST(CallbackGateThreads, CloseWaitsForTheCallbackInside)
{
    pf::CallbackGate gate;
    EXPECT_FALSE(gate.Enter());
    gate.Open();

    pf_test::CallbackHold hold;
    std::thread callback([&] {
        pf::CallbackGateScope scope(gate);
        EXPECT_TRUE(scope.Entered());
        hold.HoldHere();
    });
    hold.WaitUntilHeld();
    // A plain bool is enough, as only the closer writes it and it is read after the join.
    bool leftBeforeClosed = false;
    std::thread closer([&] {
        gate.Close();
        leftBeforeClosed = hold.Ended();
    });
    // IsOpen turns false while the callback is still held, so the refused Enter below happens
    // before Close can return.
    while (gate.IsOpen())
        std::this_thread::yield();
    EXPECT_FALSE(gate.Enter());
    hold.Release();
    callback.join();
    closer.join();
    EXPECT_TRUE(leftBeforeClosed);
    gate.Open();
    EXPECT_TRUE(gate.Enter());
    gate.Leave();
}

TEST(CallbackGateThreads, NoCallbackIsInsideOnceClosed)
{
    pf::CallbackGate gate;
    gate.Open();
    std::atomic<int> insideNow{0}, entered{0};
    std::atomic<bool> finish{false};
    std::vector<std::thread> callbacks;
    for (int t = 0; t < 4; ++t)
        callbacks.emplace_back([&] {
            while (!finish.load()) {
                pf::CallbackGateScope scope(gate);
                if (!scope.Entered())
                    continue;
                insideNow.fetch_add(1);
                entered.fetch_add(1);
                insideNow.fetch_sub(1);
            }
        });
    while (entered.load() < 10000)
        std::this_thread::yield();
    gate.Close();
    // Read after Close has returned, so a higher count later would mean that a thread got in
    // through the closed gate.
    const int enteredAtClose = entered.load();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(insideNow.load(), 0);
        std::this_thread::yield();
    }
    EXPECT_EQ(entered.load(), enteredAtClose);
    finish = true;
    for (std::thread& t : callbacks)
        t.join();
}
