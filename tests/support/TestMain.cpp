// Test entry shared by every suite: each test process gets its own settings
// folder and scratch folder, so suites never touch the user's settings and can
// run in parallel; and each test runs as one event of the GUI thread
// (GraphEvent.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/win32/ThreadStack.h"
#include "support/GraphEvent.h"
#include "support/TestEnv.h"

namespace pf_test {
namespace {

// Suites that start threads (names ending in Threads) and death tests state
// their locks themselves.
bool RunsAsGraphEvent(const char* suiteName)
{
    const auto endsWith = [suiteName](const char* tail) {
        const size_t length = std::strlen(suiteName), tailLength = std::strlen(tail);
        return length >= tailLength && std::strcmp(suiteName + length - tailLength, tail) == 0;
    };
    return !endsWith("Threads") && !endsWith("DeathTest");
}

class GraphEventListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        if (RunsAsGraphEvent(test.test_suite_name()))
            m_event = std::make_unique<GraphEvent>();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { m_event.reset(); }

    std::unique_ptr<GraphEvent> m_event;
};

} // namespace
} // namespace pf_test

int main(int argc, char** argv)
{
    // The stacks the program gives the threads that walk the graph.
    pf::GiveThreadsWalkStacks();
    pf_test::PrepareProcessEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new pf_test::GraphEventListener);
    return RUN_ALL_TESTS();
}
