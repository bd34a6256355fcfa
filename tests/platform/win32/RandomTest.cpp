/*
 * Pins the pseudo-random generator to a known number sequence, both as an object and through the
 * program-wide pf::rand and pf::srand.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/win32/Random.h"

namespace {
const std::vector<int> kSeedOne = {41, 18467, 6334, 26500, 19169};
}

TEST(RandomTest, SeedOneGivesTheLibrarySequence)
{
    // No seed is given, so the default must match Seed(1) below.
    pf::MsvcRand generator;
    std::vector<int> first;
    for (size_t i = 0; i < kSeedOne.size(); ++i)
        first.push_back(generator.Next());
    EXPECT_EQ(first, kSeedOne);

    generator.Seed(1);
    EXPECT_EQ(generator.Next(), 41);
}

TEST(RandomTest, ValuesStayInRange)
{
    pf::MsvcRand generator(0xDEADBEEF);
    for (int i = 0; i < 100000; ++i) {
        int r = generator.Next();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, pf::MsvcRand::kMax);
    }
}

TEST(RandomTest, ProgramWideGeneratorStartsAtSeedOneOnEveryThread)
{
    std::vector<int> fromThread;
    // This new thread has not called srand, so it shows the starting state; join makes the vector
    // ready to read.
    std::thread([&] {
        for (size_t i = 0; i < kSeedOne.size(); ++i)
            fromThread.push_back(pf::rand());
    }).join();
    EXPECT_EQ(fromThread, kSeedOne);

    pf::srand(1);
    std::vector<int> here;
    for (size_t i = 0; i < kSeedOne.size(); ++i)
        here.push_back(pf::rand());
    EXPECT_EQ(here, kSeedOne);
}
