#include "support/TestEnv.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pf_test {
namespace {

void RemoveProcessRoot();

// Never destroyed: the exit handler that removes the folder still reads it.
const fs::path& ProcessRoot()
{
    static const fs::path* root = [] {
        const char* base = std::getenv("PF_TEST_TMP");
        auto* p = new fs::path(base ? fs::path(base) : fs::temp_directory_path() / "patchforge-tests");
        *p /= "p" + std::to_string(::getpid());
        fs::remove_all(*p);
        fs::create_directories(*p);
        std::atexit(RemoveProcessRoot);
        return p;
    }();
    return *root;
}

void RemoveProcessRoot()
{
    std::error_code ec;
    fs::remove_all(ProcessRoot(), ec);
}

} // namespace

void PrepareProcessEnvironment()
{
    const fs::path config = ProcessRoot() / "config";
    fs::create_directories(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("PF_MACHINE_SETTINGS", (config / "machine.reg").c_str(), 1);
    ::unsetenv("DISPLAY");
    // Text metrics must not depend on the fonts of the machine.
    const fs::path fonts = fs::path(FixturesDir()) / "fonts" / "fonts.conf";
    if (fs::exists(fonts))
        ::setenv("FONTCONFIG_FILE", fonts.c_str(), 1);
    ::setenv("GDK_SCALE", "1", 1);
}

std::string ScratchDir(const std::string& name)
{
    fs::path p = ProcessRoot() / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

std::string FixturesDir()
{
    const char* dir = std::getenv("PF_TEST_FIXTURES");
    return dir ? dir : "fixtures";
}

} // namespace pf_test
