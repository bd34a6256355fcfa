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
    ASSERT_EQ(table.count, 98u);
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
    const char* const switchHelp = "Outputs data from the input which most recently changed";
    const char* const selectHelp = "Selects data from one of the first two inputs based on the value of the boolean "
                                   "input.\nUse this to flick between two values based on whether a particular "
                                   "condition is true or false";
    const char* const holdHelp = "When a trigger is receievd, this component takes a sample from the first input "
                                 "and holds it until the next trigger is received";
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
        {67, {"Trigger Blocker", "Prevents a change to a float value from propagating through a schematic"}},
        {68, {"Message Log", ""}},
        {88, {"String", "Text string data component"}},
        {90, {"Int Sample and Hold", holdHelp}},
        {93, {"Int Switch", switchHelp}},
        {94, {"String Select", selectHelp}},
        {95, {"Int Equals", "Determines whether two ints are same"}},
        {97, {"Float Switch", switchHelp}},
        {99, {"Float Power", "Calculates x to the power y"}},
        {100, {"Float Sample and Hold", holdHelp}},
        {101, {"Float Select", selectHelp}},
        {104, {"String Sample and Hold", holdHelp}},
        {117, {"String", "Text string data component"}},
        {118, {"Float", "Floating point data component"}},
        {119, {"Int", "Integer data component"}},
        {125, {"String Switch", switchHelp}},
        {126, {"Sync", ""}},
        {127, {"Add", "General adder component"}},
        {129, {"Area Sample and Hold", holdHelp}},
        {130, {"Area To Float", "Splits an Area into x, y, width and height"}},
        {133, {"Area Union", "Calculates the smallest rectangular area that encloses the two input "
                             "rectangular areas"}},
        {137, {"Selector", "Selects the value at a particular input. To add another input, simply link to the "
                           "bottom connector. You can add as many inputs as you like."}},
        {149, {"Multiplexer", "Connects the input to a selected output. To add another output, simply link to "
                              "the bottom connector. You can add as many outputs as you like."}},
        {164, {"Multiply", "General multiplier that can be used with any combination of connectors. At the "
                           "moment however, you can only use this to multiply a float array by a float to "
                           "get another float array"}},
        {173, {"Modulus", "General modulus component"}},
        {174, {"Divide", "General division component"}},
        {181, {"Ticker 25", "Sends triggers 25 times per second. Use this for GUI refreshes or as part of a counter"}},
        {197, {"Bool to True Trigger", "Sends a trigger when a boolean value changes from False to True"}},
        {198, {"Bool to False Trigger", "Sends a trigger when a boolean value changes from True to False"}},
        {208, {"Float Less", "True when first float is less than the second."}},
        {223, {"Colour To Int", std::string("Splits a colour into ") + colourParts}},
        {231, {"Trigger Div", "Divide the number of trigger events generated"}},
        {240, {"Log10", "Calculates the base-10 logarithm"}},
        {256, {"Not", "Boolean Not"}},
        {257, {"Counter Advanced", "Advanced counter that allows you to set the range, start point and direction "
                                   "of counting"}},
        {258, {"After Load", "Sends one trigger through the output after schematic is loaded"}},
        {259, {"Trigger Switch", "Allows triggers to pass through only when the boolean input is True"}},
        {261, {"Sleep", "Sleeps for a specified time in ms"}},
        {262, {"Trigger Thread", "Creates a new thread and sends a trigger out from the new thread.\nWARNING: This "
                                 "component is not stable and should be avoided unless you have a specific use "
                                 "for it that you have tried and are happy with"}},
        {266, {"Int Transition", "Sends a trigger for a specified transition."}},
        {272, {"Int Loop", "Loops over N integers in integer steps, starting with First, sending a trigger on "
                           "each iteration"}},
        {283, {"Pitch to Frequency", "Converts from pitch to frequency."}},
        {289, {"Int Mult", "Multiplies one integer by another"}},
        {290, {"Int Divide", "Divides one integer by another"}},
        {291, {"Int Subtract", "Subtracts one integer from another"}},
        {292, {"Int Add", "Adds two integers together"}},
        {293, {"Int Select", selectHelp}},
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
        {326, {"Counter", "Simple counter that increments in unit steps from zero whenever the Step input is "
                          "triggered"}},
        {327, {"Timer", "General timer with a duration and start and stop triggers.\nWARNING: the system can hang "
                        "if you trigger events that take significant processing time (eg. redraws) with a timer "
                        "that has a very short duration"}},
        {328, {"Slide", "Slides from one float value to the another at a particular rate.\nUse this for animation "
                        "effects or to smooth transitions between floats.\nNote that this is only accurate for "
                        "rates around 15ms or above"}},
        {403, {"Colour", "Defines a colour. Click on the colour swatch to change it"}},
        {404, {"Colour Switch", switchHelp}},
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
        {439, {"Boolean And", "Calculates the logical AND of two boolean values"}},
        {440, {"Boolean Or", "Calculates the logical OR of two boolean values"}},
        {450, {"Float Array Switch", switchHelp}},
        {459, {"Ticker 40", "Sends triggers 40 times per second. Use this for GUI refreshes or as part of a counter"}},
        {460, {"Ticker 100", "Sends triggers 100 times per second. Use this for GUI refreshes or as part of a "
                             "counter"}},
        {478, {"Redraw Limiter", "Limits triggers to the same as the redraw rate. Note that this also means that "
                                 "triggers will not be sent when redraws are disabled due to the window being "
                                 "hidden in an exported plugin or during preset changes"}},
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
