// pf_make_control_modules: builds the control modules of the properties
// panel (components/gui/ControlModules.h) and writes them as C++ data, the
// source of the library pf_control_module_data.
//
//   pf_make_control_modules OUT.cpp
//
// The program's composition root registers these bytes, so this tool cannot
// use it: it installs the symbols and the component folders the modules are
// made of itself.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "components/data/DataComponents.h"
#include "components/gui/ControlModules.h"
#include "components/gui/GuiComponents.h"
#include "core/Core.h"
#include "core/module/ComponentFactory.h"
#include "core/symbol/SymbolLibrary.h"
#include "platform/win32/Locks.h"
#include "symbols/BuiltinSymbols.h"

namespace {

void WriteBytes(std::ostream& out, int resourceId, const std::vector<BYTE>& bytes)
{
    out << "const BYTE kModule" << resourceId << "[] = {";
    for (size_t i = 0; i < bytes.size(); ++i)
        out << (i % 16 ? " " : "\n    ") << int(bytes[i]) << ",";
    out << "\n};\n\n";
}

// False when a module cannot be built or stored.
bool WriteSource(std::ostream& out)
{
    out << "// Written by pf_make_control_modules: the control modules of the properties\n"
           "// panel (components/gui/ControlModules.cpp) in the resource form.\n"
           "#include \"app/ControlModuleData.h\"\n\nnamespace {\n\n";
    for (int id : pf::kControlModuleIds) {
        const std::vector<BYTE> bytes = pf::ControlModuleResource(id);
        if (bytes.empty()) {
            std::fprintf(stderr, "pf_make_control_modules: module %d cannot be built\n", id);
            return false;
        }
        WriteBytes(out, id, bytes);
    }
    out << "const pf::ControlModuleData kRows[] = {\n";
    for (int id : pf::kControlModuleIds)
        out << "    {" << id << ", kModule" << id << ", sizeof kModule" << id << "},\n";
    out << "};\n\n} // namespace\n\nnamespace pf {\n\nControlModuleTable GetControlModuleData()\n{\n"
           "    return {kRows, sizeof kRows / sizeof kRows[0]};\n}\n\n} // namespace pf\n";
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: pf_make_control_modules OUT.cpp\n", stderr);
        return 2;
    }
    pf::SetThreadRole(pf::ThreadRole::Gui);
    pf::SymbolLibraryScope symbols(pf::BuiltinSymbolBuilders());
    pf::ComponentRegistryScope components;
    pf::InitCore();
    pf::RegisterCoreComponents();
    const bool registered = pf::RegisterDataComponents() && pf::RegisterGuiComponents();
    std::ostringstream source;
    bool written = false;
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        written = registered && WriteSource(source);
    }
    pf::ExitCore();
    if (!written)
        return 1;
    // Written only when it changes, so that the library is not rebuilt for
    // the same bytes.
    std::ifstream current(argv[1], std::ios::binary);
    std::ostringstream old;
    old << current.rdbuf();
    if (current && old.str() == source.str())
        return 0;
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << source.str();
    return file.good() ? 0 : 1;
}
