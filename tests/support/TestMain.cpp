// Test entry shared by every suite: each test process gets its own settings
// folder and scratch folder, so suites never touch the user's settings and can
// run in parallel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "support/TestEnv.h"

int main(int argc, char** argv)
{
    pf_test::PrepareProcessEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
