#pragma once
#include <string>

namespace pf_test {

// Points the settings store at a private folder of this process and drops the
// display, so that message boxes are recorded instead of shown.
void PrepareProcessEnvironment();

// A fresh, empty folder for the calling test (removed at process exit).
std::string ScratchDir(const std::string& name);

// The folder of kept fixtures (tests/fixtures).
std::string FixturesDir();

}
