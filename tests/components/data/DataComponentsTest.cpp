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
#include "core/symbol/Symbol.h"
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
    ASSERT_EQ(table.count, 91u);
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
        {7, {"Float to String", ""}},
        {11, {"Float", "Floating point data component"}},
        {29, {"Int", "Integer data component"}},
        {37, {"Float to Trigger", ""}},
        {54, {"Float to Area", "Creates an Area from an x, y, width and height"}},
        {56, {"Float Mult", "Multiplies one float by another"}},
        {57, {"Float Min", "Calculates the smallest of two floats"}},
        {58, {"Float Max", "Calculates the largest of two floats"}},
        {59, {"Float Add", "Adds two floats together"}},
        {63, {"Float Subtract", "Subtracts one float from another"}},
        {64, {"Int to Colour", std::string("Specifies a colour by providing ") + colourParts}},
        {66, {"Float Divide", "Divides one float by another"}},
        {88, {"String", "Text string data component"}},
        {95, {"Int Equals", "Determines whether two ints are same"}},
        {99, {"Float Power", "Calculates x to the power y"}},
        {117, {"String", "Text string data component"}},
        {118, {"Float", "Floating point data component"}},
        {119, {"Int", "Integer data component"}},
        {127, {"Add", "General adder component"}},
        {128, {"String Add", "Appends one string to the end of another"}},
        {130, {"Area To Float", "Splits an Area into x, y, width and height"}},
        {133, {"Area Union", "Calculates the smallest rectangular area that encloses the two input "
                             "rectangular areas"}},
        {164, {"Multiply", "General multiplier that can be used with any combination of connectors. At the "
                           "moment however, you can only use this to multiply a float array by a float to "
                           "get another float array"}},
        {173, {"Modulus", "General modulus component"}},
        {174, {"Divide", "General division component"}},
        {208, {"Float Less", "True when first float is less than the second."}},
        {223, {"Colour To Int", std::string("Splits a colour into ") + colourParts}},
        {240, {"Log10", "Calculates the base-10 logarithm"}},
        {243, {"Custom Parser", "For creating a custom parser."}},
        {244, {"Rule Real", "Used for parsing a Real number."}},
        {245, {"Rule Integer", "Used for parsing an Integer number."}},
        {246, {"Rule Or", "Used for creating a parsing Or rule."}},
        {247, {"Rule String", "Used for parsing a string."}},
        {248, {"Rule Star", "Kleene Star rule meaning zero or more."}},
        {249, {"New Line", "Outputs the newline string"}},
        {250, {"Rule Action", "Used for extracting a parsing matching string."}},
        {251, {"Rule Alnum", "Rule representing alphanumeric characters."}},
        {252, {"Rule Sequence", "Used for creating a sequence of rules."}},
        {254, {"Rule Alpha", "Rule representing alphabetic characters."}},
        {255, {"Rule Plus", "Parsing Rule Plus meaning one or more."}},
        {256, {"Not", "Boolean Not"}},
        {264, {"Optional Rule", "Optional Rule meaning zero or one."}},
        {265, {"Rule Range", "Rule for matching a character between the first and second in the input string."}},
        {268, {"State Machine", "Behaves as a state machine defined by a string"}},
        {273, {"String Array Get At", "Extracts a string from an array of strings"}},
        {277, {"Sort String Array", "Sorts an array of strings in ascending alphabetical order"}},
        {283, {"Pitch to Frequency", "Converts from pitch to frequency."}},
        {289, {"Int Mult", "Multiplies one integer by another"}},
        {290, {"Int Divide", "Divides one integer by another"}},
        {291, {"Int Subtract", "Subtracts one integer from another"}},
        {292, {"Int Add", "Adds two integers together"}},
        {299, {"Int Max", "Calculates the largest of two ints"}},
        {300, {"Int Min", "Calculates the smallest of two ints"}},
        {301, {"Int Modulus", "Calculates the remainder of one integer divided by another"}},
        {302, {"Int Abs", "Calculates the absolute value"}},
        {303, {"Int Inverse", "Calculates the inverse sign of an int"}},
        {304, {"Float Abs", "Calculates the absolute value"}},
        {305, {"Float Inverse", "Calculates the inverse sign of a float"}},
        {306, {"Float Invert", "Inverts a float by calculating 1 divided by that float"}},
        {309, {"Int Less", "True when first int is less than the second."}},
        {310, {"Int Less or Equal To", "True when first int is less than or equal to the second."}},
        {311, {"Int Greater", "True when first int is greater than the second."}},
        {312, {"Int Greater or Equal", "True when first int is greater than or equal to the second."}},
        {313, {"Float Equals", "Determines whether two floats are same"}},
        {314, {"String Equals", "Determines whether two strings are same"}},
        {315, {"Float Less or Equal To", "True when first float is less than or equal to the second."}},
        {316, {"Float Greater", "True when first float is greater than the second."}},
        {317, {"Float Greater or Equal", "True when first float is greater than or equal to the second."}},
        {403, {"Colour", "Defines a colour. Click on the colour swatch to change it"}},
        {406, {"Boolean", "Boolean data component taking values that are either True or False. Just "
                          "click to switch between values"}},
        {407, {"Format String", "Formats integer and float data into a string based on a supplied format "
                                "specification"}},
        {410, {"Sin", "Sine trigonometric function"}},
        {411, {"Cos", "Cosine trigonometric function"}},
        {412, {"Tan", "Tangent trigonometric function"}},
        {413, {"Sin Inverse", "Inverse sine trigonometric function"}},
        {414, {"Cos Inverse", "Inverse cosine trigonometric function"}},
        {415, {"Tan Inverse", "Inverse tangent trigonometric function"}},
        {416, {"Sinh", "Hyperbolic sine function"}},
        {417, {"Cosh", "Hyperbolic cosine function"}},
        {418, {"Tanh", "Hyperbolic tangent function"}},
        {431, {"ASCII to String", "Returns the string character for the input Ascii character code"}},
        {432, {"String to ASCII", "Returns the Ascii character code for the first character of the input string"}},
        {433, {"String Extract", "Gets the sub string of a particular length at a particular position in a string"}},
        {434, {"String Length", "Calculates the number of characters in a string"}},
        {435, {"String Find", "Finds the position of the first occurance of a given sub string.\nA value of -1 "
                              "indicates that the sub string was not found"}},
        {436, {"String Split", "Splits a string in two at a particular position"}},
        {437, {"String Replace", "Replaces part of a string with a new sub string"}},
        {438, {"String to String Array", "Converts a string to an array of individual character strings"}},
        {439, {"Boolean And", "Calculates the logical AND of two boolean values"}},
        {440, {"Boolean Or", "Calculates the logical OR of two boolean values"}},
        {441, {"String Array to String", "Converts a string array to a single string by appending the array "
                                         "entries together"}},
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

    // The operators and conversions, eight to a row.
    const short operators[] = {
        7,   37,  54,  56,  57,  58,  59,  63,  66,  95,  99,  127, 130, 133, 164, 173, 174, 208,
        240, 256, 283, 289, 290, 291, 292, 299, 300, 301, 302, 303, 304, 305, 306, 309, 310, 311,
        312, 313, 314, 315, 316, 317, 407, 410, 411, 412, 413, 414, 415, 416, 417, 418, 439, 440,
    };
    std::map<short, CInstBase*> placed;
    for (size_t i = 0; i < sizeof operators / sizeof operators[0]; ++i)
        placed[operators[i]] = Make(module, operators[i], 40 + 12 * int(i % 8), 2 + 8 * int(i / 8));
    Connect(module, number, 0, placed[407], 0, false);
    Connect(module, text, 0, placed[407], 1, false);
    Connect(module, number, 0, placed[164], 0, false);
    Connect(module, placed[164], 0, placed[59], 0, false);
    Connect(module, placed[54], 0, placed[133], 0, false);
    Connect(module, placed[133], 0, placed[130], 0, false);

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
    EXPECT_EQ(loaded->GetContent()->GetInstCount(), 64);
    EXPECT_EQ(loaded->GetContent()->GetLinkCount(), 10);
    EXPECT_EQ(ResourceOf(*loaded), made);
    EXPECT_TRUE(Messages().empty());
}

} // namespace
} // namespace pf_data_test
