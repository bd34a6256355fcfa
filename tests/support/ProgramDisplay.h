#pragma once
// Display suites that run the program's own code in this process: one
// private X server and the program's services for the whole suite, and an
// install folder of its own for every test, so the program finds settings
// and never asks for a folder in a message box.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ProgramServices.h"
#include "platform/window/xvfb/XvfbSupport.h"
#include "support/TestEnv.h"

namespace pf_test {

class ProgramDisplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Display().Start();
        Services() = std::make_unique<pf::ProgramServices>(pf::ProgramSources());
    }
    static void TearDownTestSuite()
    {
        Services().reset();
        Display().Stop();
    }

    // A test of its own in a scratch folder named after its suite, with
    // xdotool at hand.
    void SetUp() override
    {
        SetUpDisplayCase(::testing::UnitTest::GetInstance()->current_test_suite()->name(), true);
    }

    // Call first in a SetUp of a suite's own: skips where no X server can run, fails when it
    // did not start (or xdotool is wanted and missing), and makes the
    // scratch folder the install folder (m_dir).
    void SetUpDisplayCase(const char* scratch, bool wantsXdotool)
    {
        if (!HaveProgram("Xvfb"))
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_EQ(Display().Problem(), "");
        if (wantsXdotool) {
            ASSERT_TRUE(HaveProgram("xdotool")) << "xdotool is not installed";
        }
        m_dir = ScratchDir(scratch);
        SetInstallFolder(m_dir);
    }

    static SuiteDisplay& Display()
    {
        static SuiteDisplay display;
        return display;
    }

    // Runs xdotool on the suite's display; the test fails when it fails.
    static void Xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        ASSERT_EQ(RunProgram(args), 0);
    }

    std::string m_dir;

private:
    static std::unique_ptr<pf::ProgramServices>& Services()
    {
        static std::unique_ptr<pf::ProgramServices> services;
        return services;
    }
};

} // namespace pf_test
