// The world the model benchmarks run in: the program's services with the
// module reader's symbols plus one node component (a Float input and a
// Float output), and an engine, made once for the whole run.
#pragma once

#include <memory>

#include "ModuleReaderFuzz.h"
#include "app/ProgramServices.h"
#include "core/module/InstCustom.h"

namespace pf_bench {

constexpr short kNodeId = 50;

class NodeInst : public CInstBase {
public:
    using CInstBase::CInstBase;
};

inline CInstBase* CreateNodeInst(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE x, BYTE y)
{
    return new NodeInst(root, parent, symbol, x, y);
}

inline void BuildNodeSymbols(CSymbolLibrary& library)
{
    pf_fuzz::BuildModuleReaderSymbols(library);
    std::unique_ptr<CSymbol> symbol = library.NewSymbol(kNodeId);
    symbol->SetExtent(-1, 0, 8, 3);
    symbol->AddInput(pf::conn::Float, 0, 1, "in");
    symbol->AddOutput(pf::conn::Float, 6, 1, "out");
    library.StoreSymbol(std::move(symbol));
}

struct NodeWorld {
    NodeWorld() : services(pf_fuzz::FuzzSources({&BuildNodeSymbols, nullptr, nullptr}))
    {
        static const pf::ComponentRow kNodeRow[] = {{kNodeId, "NodeInst", &CreateNodeInst}};
        pf::RegisterComponents(kNodeRow);
        engine = std::make_unique<pf_fuzz::ModuleReaderSynth>();
    }

    // A new module in the engine's root module.
    CInstCustom* NewModule() const
    {
        return new CInstCustom(engine.get(), engine->GetRootModule(), GetSymbol(1), 0, 0);
    }

    pf::ProgramServices services;
    std::unique_ptr<pf_fuzz::ModuleReaderSynth> engine;
};

} // namespace pf_bench
