// The editor's suites on a real X display: a private Xvfb server with the
// window layer running on it, and the program's services, for the whole
// suite. Each test is skipped where Xvfb is missing, fails where xdotool
// is needed and missing, and reads the user's settings from a scratch
// install folder of its own (without one the editor would ask for it in a
// message box).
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
        Display().Start();
        Services() = std::make_unique<pf::ProgramServices>(pf::ProgramSources());
    }
    static void TearDownTestSuite()
    {
        Services().reset();
        Display().Stop();
    }
    // For SetUp: the checks above, the settings under the scratch folder.
    void StartOnDisplay(const std::string& scratchName, bool needsXdotool)
    {
        if (!HaveProgram("Xvfb"))
            GTEST_SKIP() << "Xvfb missing";
        ASSERT_EQ(Display().Problem(), "");
        if (needsXdotool) {
            ASSERT_TRUE(HaveProgram("xdotool")) << "xdotool is not installed";
        }
        SetInstallFolder(ScratchDir(scratchName));
    }

    static SuiteDisplay& Display()
    {
        static SuiteDisplay display;
        return display;
    }
    static std::unique_ptr<pf::ProgramServices>& Services()
    {
        static std::unique_ptr<pf::ProgramServices> services;
        return services;
    }
};

} // namespace pf_test
