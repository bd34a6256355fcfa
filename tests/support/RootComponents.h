// Builders of the component suites: components made by the factory or by
// class in the root module of the suite's engine, links between them, and
// symbols of the suite's own (type id 50 unless given, no class), which live
// until the suite ends (ClearOwnSymbols).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "core/symbol/Symbol.h"
#include "core/symbol/SymbolLibrary.h"
#include "engine/Synth.h"
#include "platform/win32/Locks.h"

namespace pf_test {

class RootComponents {
protected:
    virtual ~RootComponents() = default;
    // The engine whose root module holds the test's components.
    virtual CSynth* BuilderEngine() = 0;

    CInstCustom* Root() { return BuilderEngine()->GetRootInstCustom(); }

    // A component of the type id, made by the factory in the root module.
    template <class T = CInstBase>
    T* Make(short typeId, int gridX = 0, int gridY = 0)
    {
        CInstBase* inst = CreateInst(BuilderEngine(), Root(), typeId, gridX, gridY);
        if (inst)
            Root()->AddContentInst(inst);
        return dynamic_cast<T*>(inst);
    }
    // A test component of the root module.
    template <class T, class... Args>
    T* Add(Args&&... args)
    {
        T* inst = new T(BuilderEngine(), Root(), std::forward<Args>(args)...);
        Root()->AddContentInst(inst);
        return inst;
    }
    // Deletes the root module's components while the engine still exists.
    // [gui]
    void DeleteRootContent()
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        while (Root()->GetContentSize() > 0) {
            CInstBase* inst = Root()->GetContentInst(0);
            Root()->GetContent()->DetachInst(inst);
            delete inst;
        }
    }
    void Connect(CInstBase* from, int out, CInstBase* to, int in)
    {
        ASSERT_NE(Root()->CreateLink(from, to, out, in), nullptr);
    }
    // The display name and help text of each type id's component, made by
    // the factory.
    struct NameCase {
        short typeId;
        const char* name;
        const char* help;
    };
    template <size_t N>
    void ExpectNames(const NameCase (&cases)[N])
    {
        for (const NameCase& c : cases) {
            SCOPED_TRACE(c.typeId);
            CInstBase* inst = Make(c.typeId);
            ASSERT_NE(inst, nullptr);
            EXPECT_EQ(inst->GetTypeName(), CString(c.name));
            EXPECT_EQ(inst->GetHelpText(), CString(c.help));
        }
    }
    // The component has the pins of its type's symbol, of the same types.
    static void ExpectSymbolPins(const CInstBase& inst, short typeId)
    {
        const CSymbol* symbol = ::GetSymbol(typeId);
        ASSERT_NE(symbol, nullptr);
        ASSERT_EQ(inst.m_inputs.size(), symbol->GetInputs().size());
        ASSERT_EQ(inst.m_outputs.size(), symbol->GetOutputs().size());
        for (size_t i = 0; i < inst.m_inputs.size(); ++i)
            EXPECT_EQ(inst.m_inputs[i]->GetType(), symbol->GetInputs()[i]->GetType());
        for (size_t i = 0; i < inst.m_outputs.size(); ++i)
            EXPECT_EQ(inst.m_outputs[i]->GetType(), symbol->GetOutputs()[i]->GetType());
    }

    // A symbol with the pin types given: inputs at column 0, outputs at 4.
    static const CSymbol* OwnSymbol(const std::vector<int>& inputs, const std::vector<int>& outputs,
                                    short typeId = 50)
    {
        std::unique_ptr<CSymbol> symbol = pf::GetSymbolLibrary()->NewSymbol(typeId);
        for (int type : inputs)
            symbol->AddInput(type, 0, 1, "");
        for (int type : outputs)
            symbol->AddOutput(type, 4, 1, "");
        OwnSymbols().push_back(std::move(symbol));
        return OwnSymbols().back().get();
    }
    static void ClearOwnSymbols() { OwnSymbols().clear(); }

private:
    static std::vector<std::unique_ptr<CSymbol>>& OwnSymbols()
    {
        static std::vector<std::unique_ptr<CSymbol>> symbols;
        return symbols;
    }
};

} // namespace pf_test
