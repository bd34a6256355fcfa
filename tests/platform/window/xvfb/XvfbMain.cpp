// Entry of the display suite. With "--child <name>" the program is a child
// that a test started in an environment of its own: it starts the window
// layer, prints what it found and ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "platform/window/Ui.h"
#include "support/TestEnv.h"

namespace {

const char* KindName(pf::ui::BackendKind kind)
{
    return kind == pf::ui::BackendKind::Display ? "display" : "offscreen";
}

// Starts the layer where the environment says and prints the back end and
// "%g" of 1.5 as the C library writes it now. Opening the display on first
// use, it prints the back end Initialise answered first, then the one that
// runs once asked for.
int ChildReportStart(pf::ui::DisplayOpening opening)
{
    const pf::ui::BackendKind kind = pf::ui::Initialise(false, opening);
    if (opening == pf::ui::DisplayOpening::kOnFirstUse)
        std::printf("%s ", KindName(kind));
    char number[32];
    std::snprintf(number, sizeof number, "%g", 1.5);
    std::printf("%s %s\n", KindName(pf::ui::CurrentBackend()), number);
    std::fflush(stdout);
    pf::ui::Shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0 && std::strcmp(argv[2], "report-start") == 0)
        return ChildReportStart(pf::ui::DisplayOpening::kNow);
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0 && std::strcmp(argv[2], "report-first-use") == 0)
        return ChildReportStart(pf::ui::DisplayOpening::kOnFirstUse);
    pf_test::PrepareProcessEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
