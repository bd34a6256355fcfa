// The fixture of the code component tests: the signal-processing tests'
// fixture (symbols, engine, components by type id, lane sources, the graph
// mutex held for each test's whole life) with this folder's components
// registered too, "Compile as you type" off, and helpers that make code
// components with a text, link components, feed them values and save and
// load their records.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "CodeComponentFuzz.h"
#include "components/code/CodeComponent.h"
#include "components/code/CodeComponents.h"
#include "components/dsp/DspTestSupport.h"
#include "core/GraphTestSupport.h"
#include "settings/AppSettings.h"

namespace code_test {

using namespace pf::conn;
using stream_test::LaneSource;

using pf_test::EditView;

class CodeTest : public dsp_test::DspTest {
protected:
    static void SetUpTestSuite()
    {
        s_world = std::make_unique<pf_test::CoreWorld>(pf::BuiltinSymbolBuilders(), pf::EngineServices(),
            std::vector<pf::ComponentFolderRegistration>{&pf::RegisterDspComponents, &pf::RegisterCodeComponents});
        ASSERT_TRUE(s_world->AllComponentsRegistered());
    }
    void SetUp() override
    {
        // The settings' first read may report the install folder: before
        // the base clears the message record.
        GetAppSettings().m_bCompileAsYouType = false;
        DspTest::SetUp();
    }
    void TearDown() override
    {
        GetAppSettings().m_bCompileAsYouType = false;
        DspTest::TearDown();
    }

    CInstCode* MakeCode(short typeId, const CString& text)
    {
        CInstCode* code = Make<CInstCode>(typeId);
        if (code)
            code->SetText(text);
        return code;
    }
    // A link of the root module; null when an index is out of range.
    CLink* Link(CInstBase* from, int out, CInstBase* to, int in) { return Root()->CreateLink(from, to, out, in); }
    // A value source or a receiver of triggers and values.
    pf_test::ValueInst* Value(const std::vector<int>& inputs, const std::vector<int>& outputs)
    {
        return Add<pf_test::ValueInst>(OwnSymbol(inputs, outputs));
    }

    // The component's record (SaveData), and a record read into a
    // component (LoadData with the version; false when it ran out).
    static std::vector<BYTE> Save(CInstBase& inst) { return pf_fuzz::SaveComponentData(inst); }
    static bool Load(CInstBase& inst, const std::vector<BYTE>& bytes, WORD version)
    {
        return pf_fuzz::LoadComponentData(inst, bytes.data(), bytes.size(), version);
    }
};

} // namespace code_test
