// The fixture of the code component tests: the built-in symbols, the core's,
// this folder's and the signal-processing folder's components, an engine
// root per test whose root module holds the test's components, and helpers
// that make components by type id, link them, feed them values and save and
// load their records.
//
// Every test holds the graph mutex for its whole life, destruction included,
// as the GUI thread holds it around the walks it starts.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "codegen/ProcessorFeatures.h"
#include "codegen/StreamTestSupport.h"
#include "components/code/CodeComponent.h"
#include "components/code/CodeComponents.h"
#include "components/dsp/DspComponents.h"
#include "components/dsp/OfflineSection.h"
#include "core/ComponentFactory.h"
#include "core/ConnectorTypes.h"
#include "core/GraphTestSupport.h"
#include "core/InstCustom.h"
#include "core/Symbol.h"
#include "core/SymbolLibrary.h"
#include "exe/AppSettings.h"
#include "exe/Synth.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "symbols/BuiltinSymbols.h"

namespace code_test {

using namespace pf::conn;
using stream_test::LaneSource;

struct GraphLock {
    std::lock_guard<pf::RankedRecursiveMutex> m_graph{pf::GraphMutex()};
};

// A schematic window that records the code edits it is told about.
class EditView : public pf_test::TestView {
public:
    void NotifyValueChange(const CValueChangeNotify& notice) override { m_notices.push_back(notice); }
    void RepaintComponent(CInstBase* component) override { m_repainted.push_back(component); }
    std::vector<CValueChangeNotify> m_notices;
    std::vector<CInstBase*> m_repainted;
};

class CodeTest : public GraphLock, public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_library = std::make_unique<pf::SymbolLibraryScope>(pf::BuiltinSymbolBuilders());
        pf::RegisterCoreComponents();
        ASSERT_TRUE(pf::RegisterCodeComponents());
        ASSERT_TRUE(pf::RegisterDspComponents());
    }
    static void TearDownTestSuite()
    {
        s_symbols.clear();
        s_library.reset();
    }
    void SetUp() override
    {
        pf::MessageService::Instance().ClearRecord();
        pf::MessageService::Instance().SetEchoToStderr(false);
        GetAppSettings().m_bCompileAsYouType = false;
    }
    void TearDown() override
    {
        SetSse2Flag(ProcessorReportsSse2());
        GetAppSettings().m_bCompileAsYouType = false;
        pf::MessageService::Instance().SetEchoToStderr(true);
    }

    static std::vector<std::string> Messages() { return pf::MessageService::Instance().Recorded(); }

    CInstCustom* Root() { return m_engine->GetRootInstCustom(); }

    // A component of the type id, made by the factory in the root module.
    template <class T = CInstBase> T* Make(short typeId, CSynth* engine = nullptr)
    {
        CSynth* root = engine ? engine : m_engine.get();
        CInstBase* inst = CreateInst(root, root->GetRootInstCustom(), typeId, 0, 0);
        if (inst)
            root->GetRootInstCustom()->AddContentInst(inst);
        return dynamic_cast<T*>(inst);
    }
    CInstCode* MakeCode(short typeId, const CString& text)
    {
        CInstCode* code = Make<CInstCode>(typeId);
        if (code)
            code->SetText(text);
        return code;
    }
    template <class T, class... Args> T* Add(Args&&... args)
    {
        T* inst = new T(m_engine.get(), Root(), std::forward<Args>(args)...);
        Root()->AddContentInst(inst);
        return inst;
    }
    CLink* Connect(CInstBase* from, int out, CInstBase* to, int in)
    {
        return Root()->CreateLink(from, to, out, in);
    }
    // A symbol of this suite with the pin types given; id 50 (no class).
    static const CSymbol* OwnSymbol(const std::vector<int>& inputs, const std::vector<int>& outputs)
    {
        std::unique_ptr<CSymbol> symbol = pf::GetSymbolLibrary()->NewSymbol(50);
        for (int type : inputs)
            symbol->AddInput(type, 0, 1, "");
        for (int type : outputs)
            symbol->AddOutput(type, 4, 1, "");
        s_symbols.push_back(std::move(symbol));
        return s_symbols.back().get();
    }
    LaneSource* Floats(const std::array<float, 4>& values, int type = Poly)
    {
        return Add<LaneSource>(OwnSymbol({}, {type}), LaneSource::Floats(values));
    }
    // A value source or a receiver of triggers and values.
    pf_test::ValueInst* Value(const std::vector<int>& inputs, const std::vector<int>& outputs)
    {
        return Add<pf_test::ValueInst>(OwnSymbol(inputs, outputs));
    }

    // The component's record (SaveData) and a new component of the same
    // type id that read it (LoadData with the version), in `engine` (null:
    // outside any engine).
    static std::vector<BYTE> Save(CInstBase& inst)
    {
        CMemFile file(1024);
        {
            CArchive archive(&file, CArchive::store, 4096);
            inst.SaveData(archive);
            archive.Close();
        }
        return std::vector<BYTE>(file.GetData(), file.GetData() + file.GetLength());
    }
    // Reads a record into the component; false when the archive ran out.
    static bool Load(CInstBase& inst, const std::vector<BYTE>& bytes, WORD version)
    {
        try {
            CMemFile file(const_cast<BYTE*>(bytes.data()), UINT(bytes.size()), 0);
            CArchive archive(&file, CArchive::load, 4096);
            inst.LoadData(archive, version);
            archive.Close();
        } catch (const CException&) {
            return false;
        }
        return true;
    }

    std::unique_ptr<CSynth> m_engine = std::make_unique<CSynth>();

    static inline std::unique_ptr<pf::SymbolLibraryScope> s_library;
    static inline std::vector<std::unique_ptr<CSymbol>> s_symbols;
};

} // namespace code_test
