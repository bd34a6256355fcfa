// Every type id of the data table: made by the factory as its class with
// the symbol's pins, named, and stored so that it reads back to the same
// bytes.
#include <gtest/gtest.h>

#include <cxxabi.h>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include "components/data/ColourValues.h"
#include "components/data/DataComponents.h"
#include "components/data/DataTestSupport.h"
#include "components/data/ScalarValues.h"
#include "components/data/StringValue.h"
#include "core/Symbol.h"
#include "support/TestEnv.h"

namespace pf_data_test {
namespace {

using DataComponents = DataTest;

// The bytes of an entry before the component's own data: the type id, the
// grid position and the one-letter caption.
constexpr size_t kEntryHeader = 6;

std::string ClassNameOf(const CInstBase& inst)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(inst).name(), nullptr, nullptr, &status), std::free);
    return status == 0 ? name.get() : typeid(inst).name();
}

TEST_F(DataComponents, TheTableIsSortedAndRegistered)
{
    const pf::DataComponentTable table = pf::GetDataComponentTable();
    ASSERT_EQ(table.count, 10u);
    short previous = 0;
    for (const pf::DataComponentRow& row : table) {
        EXPECT_LT(previous, row.typeId);
        previous = row.typeId;
        const pf::ComponentRow* registered = pf::FindComponentRow(row.typeId);
        ASSERT_NE(registered, nullptr) << row.typeId;
        EXPECT_EQ(registered->create, row.create);
    }
    // Registering again is accepted: the rows are the same.
    EXPECT_TRUE(pf::RegisterDataComponents());
}

TEST_F(DataComponents, NamesAndHelpTexts)
{
    const char* const colourParts = "alpha (transparenecy level), red, green and blue components";
    const std::map<short, std::pair<std::string, std::string>> expected = {
        {11, {"Float", "Floating point data component"}},
        {29, {"Int", "Integer data component"}},
        {64, {"Int to Colour", std::string("Specifies a colour by providing ") + colourParts}},
        {88, {"String", "Text string data component"}},
        {117, {"String", "Text string data component"}},
        {118, {"Float", "Floating point data component"}},
        {119, {"Int", "Integer data component"}},
        {223, {"Colour To Int", std::string("Splits a colour into ") + colourParts}},
        {403, {"Colour", "Defines a colour. Click on the colour swatch to change it"}},
        {406, {"Boolean", "Boolean data component taking values that are either True or False. Just "
                          "click to switch between values"}},
    };
    for (const pf::DataComponentRow& row : pf::GetDataComponentTable()) {
        CInstBase* inst = Add<CInstBase>(row.typeId);
        ASSERT_NE(inst, nullptr);
        const auto& names = expected.at(row.typeId);
        EXPECT_EQ(inst->GetTypeName().std(), names.first) << row.typeId;
        EXPECT_EQ(inst->GetHelpText().std(), names.second) << row.typeId;
    }
    EXPECT_EQ(pf::DataDisplayName(12), "");
    EXPECT_EQ(pf::DataHelpText(12), "");
}

TEST_F(DataComponents, EachIsItsClassWithTheSymbolsPins)
{
    for (const pf::DataComponentRow& row : pf::GetDataComponentTable()) {
        SCOPED_TRACE(testing::Message() << "type id " << row.typeId);
        std::unique_ptr<CInstBase> inst(CreateInst(&m_synth, m_top, row.typeId, 3, 4));
        ASSERT_NE(inst, nullptr);
        EXPECT_EQ(ClassNameOf(*inst), row.className);
        const CSymbol* symbol = GetSymbol(row.typeId);
        ASSERT_EQ(inst->GetSymbol(), symbol);
        ASSERT_EQ(inst->m_inputs.size(), symbol->GetInputs().size());
        ASSERT_EQ(inst->m_outputs.size(), symbol->GetOutputs().size());
        for (size_t i = 0; i < inst->m_inputs.size(); ++i) {
            EXPECT_EQ(inst->m_inputs[i]->GetType(), symbol->GetInputs()[i]->GetType());
            EXPECT_EQ(inst->m_inputs[i]->m_pinX, int(symbol->GetInputs()[i]->GetX()));
            EXPECT_EQ(inst->m_inputs[i]->m_pinY, int(symbol->GetInputs()[i]->GetY()));
        }
        for (size_t i = 0; i < inst->m_outputs.size(); ++i) {
            EXPECT_EQ(inst->m_outputs[i]->GetType(), symbol->GetOutputs()[i]->GetType());
            EXPECT_EQ(inst->m_outputs[i]->m_pinX, int(symbol->GetOutputs()[i]->GetX()));
            EXPECT_EQ(inst->m_outputs[i]->m_pinY, int(symbol->GetOutputs()[i]->GetY()));
        }
    }
}

TEST_F(DataComponents, SavedRecordsReadBackToTheSameBytes)
{
    for (const pf::DataComponentRow& row : pf::GetDataComponentTable()) {
        SCOPED_TRACE(testing::Message() << "type id " << row.typeId);
        CInstBase* inst = Add<CInstBase>(row.typeId, 3, 4);
        ASSERT_NE(inst, nullptr);
        inst->m_caption = "v";
        for (bool property : {false, true}) {
            if (property)
                inst->CloseEdit();
            const std::vector<BYTE> first = SavedEntry(inst);
            ASSERT_GE(first.size(), 2u);
            // What follows the type id, the grid position and the caption.
            Bytes own;
            for (size_t i = kEntryHeader; i < first.size(); ++i)
                own.U8(first[i]);
            CInstBase* again = LoadRecord<CInstBase>(row.typeId, own, pf::kSchematicFormatVersion);
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(SavedEntry(again), first);
        }
    }
}

// A module of every data component, some linked, one a property, as a kept
// fixture: it starts the module reader's fuzz corpus and shows when a stored
// layout changes. PF_REGENERATE_FIXTURES=1 writes it anew.
TEST_F(DataComponents, KeptValuesFixtureIsTheGraphBuiltModule)
{
    CInstCustom* module = NewModule(m_top, 4, 4);
    module->m_caption = "Values";
    auto* number = MakeAs<CInstFloat>(module, 11, 2, 2);
    number->SetValue(1.5f);
    auto* integer = MakeAs<CInstInt>(module, 29, 2, 6);
    integer->SetValue(-3);
    MakeAs<CInstBoolean>(module, 406, 2, 10)->SetValue(true);
    auto* text = MakeAs<CInstString>(module, 88, 2, 14);
    text->SetValue("red");
    text->CloseEdit();
    MakeAs<CInstColour>(module, 403, 20, 2)->m_colour = 0x80102030;
    CInstBase* build = Make(module, 64, 20, 8);
    CInstBase* split = Make(module, 223, 30, 8);
    CInstBase* floatVariable = Make(module, 118, 20, 14);
    CInstBase* stringVariable = Make(module, 117, 20, 18);
    Make(module, 119, 20, 22)->SetWidth(7.0f, 0.0f);
    Connect(module, integer, 0, build, 0, false);
    Connect(module, build, 0, split, 0, false);
    Connect(module, number, 0, floatVariable, 0, false);
    Connect(module, text, 0, stringVariable, 0, false);

    const std::vector<BYTE> made = ResourceOf(*module);
    const std::string path = pf_test::FixturesDir() + "/schematics/v094-values.module";
    if (std::getenv("PF_REGENERATE_FIXTURES"))
        pf_test::WriteFileBytes(path, made.data(), made.size());
    EXPECT_EQ(pf_test::ReadFileBytes(path), made) << path;

    // It loads as a built-in module, whole, and stores itself again.
    ASSERT_TRUE(pf::RegisterModuleResource(9027, made.data(), made.size()));
    std::unique_ptr<CInstCustom> loaded(LoadBuiltinModule(9027, &m_synth));
    pf::UnregisterModuleResource(9027);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetContent()->GetInstCount(), 10);
    EXPECT_EQ(loaded->GetContent()->GetLinkCount(), 4);
    EXPECT_EQ(ResourceOf(*loaded), made);
    EXPECT_TRUE(Messages().empty());
}

} // namespace
} // namespace pf_data_test
