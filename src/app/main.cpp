// patchforge: the program. Without a display it runs headless.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/ProgramServices.h"
#include "core/symbol/SymbolLibrary.h"
#include "platform/win32/Locks.h"

namespace {

int CountDefinedSymbols()
{
    int defined = 0;
    for (int id = 1; id < GetSymbolIdCount(); ++id)
        if (GetSymbol(id))
            ++defined;
    return defined;
}

} // namespace

int main(int argc, char** argv)
{
    pf::SetThreadRole(pf::ThreadRole::Gui);
    // Every service is installed before anything else runs (symbols first:
    // they are built once and read without locks for the rest of the run)
    // and taken down when main returns.
    pf::ProgramServices services(pf::ProgramSources());

    bool headless = std::getenv("DISPLAY") == nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--headless") == 0)
            headless = true;
    std::printf("Patchforge %s: modular audio application%s\n", PF_VERSION,
                headless ? " (headless)" : "");
    std::printf("%d component types known\n", CountDefinedSymbols());
    return 0;
}
