// The base of the editor's suites on a real X display: a private Xvfb server
// and the program's services for the whole suite, and for each test the
// install folder in a scratch folder of the suite's name (the editor reads
// the user's settings there; without one they would ask for it in a message
// box). A test is skipped where Xvfb is missing.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/ProgramServices.h"
#include "platform/window/xvfb/XvfbSupport.h"
#include "support/TestEnv.h"

namespace pf_test {

class EditorXvfbSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_display.Start();
        s_services = std::make_unique<pf::ProgramServices>(pf::ProgramSources());
    }
    static void TearDownTestSuite()
    {
        s_services.reset();
        s_display.Stop();
    }
    void SetUp() override
    {
        if (!HaveProgram("Xvfb"))
            GTEST_SKIP() << "Xvfb missing";
        ASSERT_EQ(s_display.Problem(), "");
        SetInstallFolder(ScratchDir(::testing::UnitTest::GetInstance()->current_test_suite()->name()));
    }

    static inline SuiteDisplay s_display;
    static inline std::unique_ptr<pf::ProgramServices> s_services;
};

} // namespace pf_test
