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

#include "components/data/arrays/ArrayValues.h"
#include "components/data/values/ColourValues.h"
#include "components/data/DataComponents.h"
#include "components/data/DataTestSupport.h"
#include "components/data/arrays/FloatArrayOps.h"
#include "components/data/arrays/MemBuffers.h"
#include "components/data/values/ScalarValues.h"
#include "components/data/values/StringValue.h"
#include "components/data/arrays/Transforms.h"
#include "core/symbol/Symbol.h"
#include "support/TestEnv.h"

namespace pf_data_test {
namespace {

using DataComponents = DataTest;

// The bytes of an entry before the component's own data: the type id, the
// grid position and the one-letter caption.
constexpr size_t kEntryHeader = 6;

// Gives the dynamic class of a component as readable text, which the table's className column is
// checked against. typeid needs a reference to a polymorphic object to see the derived class,
// hence the reference parameter.
std::string ClassNameOf(const CInstBase& inst)
{
    int status = 0;
    // __cxa_demangle allocates its answer with malloc, so the pointer must be released with free
    // and not with delete. On failure it returns null and sets a non-zero status; the pointer then
    // has nothing to free, and the return line falls back to the mangled name.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(inst).name(), nullptr, nullptr, &status), std::free);
    // The text is copied into the returned string before name goes out of scope and frees the
    // buffer.
    return status == 0 ? name.get() : typeid(inst).name();
}

// Ties the table to the registry: each row must be found there under its own id, with the same
// creating function.
TEST_F(DataComponents, TheTableIsSortedAndRegistered)
{
    const pf::DataComponentTable table = pf::GetDataComponentTable();
    // A new component changes this number, and it also needs an entry in the map of
    // NamesAndHelpTexts, which looks up every row.
    ASSERT_EQ(table.count, 177u);
    short previous = 0;
    for (const pf::DataComponentRow& row : table) {
        // Strictly less, starting from 0: this proves in one pass that the ids are positive,
        // ascending and free of duplicates. For example 7 then 11 passes, while 11 then 11 fails.
        EXPECT_LT(previous, row.typeId);
        previous = row.typeId;
        const pf::ComponentRow* registered = pf::FindComponentRow(row.typeId);
        // Stops here when the row is missing, because the next line reads through the pointer.
        ASSERT_NE(registered, nullptr) << row.typeId;
        EXPECT_EQ(registered->create, row.create);
    }
    // Registering again is accepted: the rows are the same.
    EXPECT_TRUE(pf::RegisterDataComponents());
}

// Compares every name and help text letter by letter, spelling and line breaks included, so a
// change to a text in the components must be made here as well. The texts are read through
// components that have been built, not straight from the table.
TEST_F(DataComponents, NamesAndHelpTexts)
{
    // Shared by type ids 362 and 448, which have the same name and text.
    const char* const split = "Splits a Memory buffer into several memory buffers of an equal specified size";
    // The common tail of two texts, for 64 and 223. Their openings are wrapped in std::string
    // because a literal and a character pointer cannot be joined with +.
    const char* const colourParts = "alpha (transparenecy level), red, green and blue components";
    // Used by the five switches: 93, 97, 125, 404 and 450.
    const char* const switchHelp = "Outputs data from the input which most recently changed";
    // Used by the three selects: 94, 101 and 293.
    const char* const selectHelp = "Selects data from one of the first two inputs based on the value of the boolean "
                                   "input.\nUse this to flick between two values based on whether a particular "
                                   "condition is true or false";
    // Used by the four sample and hold components: 90, 100, 104 and 129.
    const char* const holdHelp = "When a trigger is receievd, this component takes a sample from the first input "
                                 "and holds it until the next trigger is received";
    // Type id to display name and help text. An empty help text is an expected answer too, as for
    // 37, so a text added there fails the test. Some names occur twice, such as Float for 11 and
    // 118, so a name does not identify a component.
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
        {87, {"Float Array", "Container that stores floating point data. After the number of floats in the container is set, "
                              "individual elements can be set or retrieved by supplying the relevant index"}},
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
        {128, {"String Add", "Appends one string to the end of another"}},
        {129, {"Area Sample and Hold", holdHelp}},
        {130, {"Area To Float", "Splits an Area into x, y, width and height"}},
        {133, {"Area Union", "Calculates the smallest rectangular area that encloses the two input "
                             "rectangular areas"}},
        {137, {"Selector", "Selects the value at a particular input. To add another input, simply link to the "
                           "bottom connector. You can add as many inputs as you like."}},
        {147, {"Sort Float Array", "Sorts float array data in ascending numerical order"}},
        {148, {"Sum Float Array", "Outputs the sum of all values in a float array"}},
        {149, {"Multiplexer", "Connects the input to a selected output. To add another output, simply link to "
                              "the bottom connector. You can add as many outputs as you like."}},
        {164, {"Multiply", "General multiplier that can be used with any combination of connectors. At the "
                           "moment however, you can only use this to multiply a float array by a float to "
                           "get another float array"}},
        {167, {"Settings", "Gives you access to a range of system parameters and settings"}},
        {168, {"Float Array Section", "Extracts a particular section of a float array"}},
        {173, {"Modulus", "General modulus component"}},
        {174, {"Divide", "General division component"}},
        {178, {"Graph FFT", "Performs a Fast Fourier Transform on a float array returning magnitude and phase for the purpose "
                            "of graphing the FFT of a signal"}},
        {181, {"Ticker 25", "Sends triggers 25 times per second. Use this for GUI refreshes or as part of a counter"}},
        {182, {"Graph Create", "Creates a graph from a set of values. A value is added by sending a trigger to the Set input, "
                               "the parameters supplied at the Index and Value inputs are then used to update the graph"}},
        {183, {"Graph to Float", "Extracts a float value at a particular index from a graph"}},
        {195, {"Norm", "Normalises a float array so that the values are between -1 and 1"}},
        {197, {"Bool to True Trigger", "Sends a trigger when a boolean value changes from False to True"}},
        {198, {"Bool to False Trigger", "Sends a trigger when a boolean value changes from True to False"}},
        {208, {"Float Less", "True when first float is less than the second."}},
        {223, {"Colour To Int", std::string("Splits a colour into ") + colourParts}},
        {229, {"Decibel", "Converts an array of floats to dB (20*log10)"}},
        {231, {"Trigger Div", "Divide the number of trigger events generated"}},
        {232, {"Max Float Array", "Outputs the max value of the Float Array together with the index at which this occurred."}},
        {238, {"Float Stack", "Stores float values in a stack. Values are pushed in and popped out on a last in, first out basis"}},
        {240, {"Log10", "Calculates the base-10 logarithm"}},
        {242, {"Graph To Point Array", "Combines two graphs into an array of points."}},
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
        {257, {"Counter Advanced", "Advanced counter that allows you to set the range, start point and direction "
                                   "of counting"}},
        {258, {"After Load", "Sends one trigger through the output after schematic is loaded"}},
        {259, {"Trigger Switch", "Allows triggers to pass through only when the boolean input is True"}},
        {261, {"Sleep", "Sleeps for a specified time in ms"}},
        {262, {"Trigger Thread", "Creates a new thread and sends a trigger out from the new thread.\nWARNING: This "
                                 "component is not stable and should be avoided unless you have a specific use "
                                 "for it that you have tried and are happy with"}},
        {264, {"Optional Rule", "Optional Rule meaning zero or one."}},
        {265, {"Rule Range", "Rule for matching a character between the first and second in the input string."}},
        {266, {"Int Transition", "Sends a trigger for a specified transition."}},
        {268, {"State Machine", "Behaves as a state machine defined by a string"}},
        {271, {"Find Files", "Find all files in the specified folder."}},
        {272, {"Int Loop", "Loops over N integers in integer steps, starting with First, sending a trigger on "
                           "each iteration"}},
        {273, {"String Array Get At", "Extracts a string from an array of strings"}},
        {277, {"Sort String Array", "Sorts an array of strings in ascending alphabetical order"}},
        {283, {"Pitch to Frequency", "Converts from pitch to frequency."}},
        {286, {"Shell Execute", "Executes a program given a path and optional parameters"}},
        {287, {"Text Save", "Saves a text file with specified path and content"}},
        {288, {"Text Load", "Loads a text file from the specified path"}},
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
        {336, {"Int Array", "Stores an array of integers"}},
        {337, {"Int Array Get At", "Extracts an integer from an array of integers"}},
        {338, {"String Array", "Stores an array of strings"}},
        {340, {"Wave File", "Loads and stores a wave file"}},
        {341, {"Mem to Integer", "Converts a Mem to Address and Size"}},
        {344, {"Mem Create", "Creates a memory buffer of a specified size.\nThe size is specified in bytes so for storing floats "
                             "the buffer must be size*4 bytes"}},
        {346, {"Mem Get At", "Extracts a memory from an array of memories"}},
        {347, {"Mem to Float Array Min/Max", "Converts a buffer to arrays of floats by finding the min and max values over groups of "
                                             "samples. The size of each group of samples is defined by the Step input.\nIf the Mem "
                                             "contains mono data then the left and right arrays will return the same data"}},
        {348, {"Float Array Get At", "Extracts a float from an array of floats"}},
        {350, {"Float Array", "Stores an array of floats"}},
        {351, {"DataBase", "Opens a connection to a database"}},
        {352, {"Query", "Performs a query on a database"}},
        {353, {"Get Fields", "Creates a comma separated string of all the fields in a recordset with a specified "
                             "name."}},
        {354, {"Message Box", "Loops through all the records in the record set"}},
        {356, {"Biquad Frequency Response", "Biquad Frequency Response"}},
        {357, {"Biquad Phase Response", "Biquad Phase Response"}},
        {358, {"Multiply Float Array", "Multiplies an array of floats by a float"}},
        {359, {"Add to Float Array", "Adds a float to all the elements in an array of floats"}},
        {360, {"Float Array Add", "Adds an array of floats to another array of floats"}},
        {361, {"GetAt", "Gets a memory buffer from an array of memory buffers"}},
        {362, {"Mem to MemArray", split}},
        {364, {"Wave File Array", "An array of wave files. Set the size of the array then load a wave into each of "
                                  "the slots.\nAll waves in the array must have the same number of channels. You "
                                  "can specify mono or stereo as an input (default stereo). Files that are loaded "
                                  "which do not match the required number of channels will be converted."}},
        {378, {"ReadB", "Reads a byte from memory"}},
        {380, {"WriteB", "Displays a message box showing the supplied text"}},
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
        {443, {"System Fonts", "Provides information about the fonts installed on the system"}},
        {445, {"Wavetable File", ""}},
        {448, {"Mem to MemArray", split}},
        {449, {"Float History", "Records a historical set of float values of a fixed size. When the maximum size is reached a "
                              "newly added value will cause the oldest value in the history to be displaced"}},
        {450, {"Float Array Switch", switchHelp}},
        {454, {"Shift Float Array", "Shifts entries in a float array to the right (positive shift value) or left (negative shift "
                                  "value). Entries wrap round as they pass off either end"}},
        {455, {"Web URL", "Opens a given URL in the default browser for the local machine"}},
        {456, {"Plugin Folder", "Gives you the folder where your plugin or standalone exe resides.\nWhen working "
                                "inside Patchforge you can provide a fixed folder path for testing purposes "
                                "otherwise the folder used is your VST plugins folder"}},
        {457, {"Float Array to Mem", "Converts a float Array to a Mem which can be then read at sampling rate"}},
        {458, {"Int Array to Mem", "Converts an Int Array to a Mem which can be then read at sampling rate"}},
        {459, {"Ticker 40", "Sends triggers 40 times per second. Use this for GUI refreshes or as part of a counter"}},
        {460, {"Ticker 100", "Sends triggers 100 times per second. Use this for GUI refreshes or as part of a "
                             "counter"}},
        {478, {"Redraw Limiter", "Limits triggers to the same as the redraw rate. Note that this also means that "
                                 "triggers will not be sent when redraws are disabled due to the window being "
                                 "hidden in an exported plugin or during preset changes"}},
        {479, {"FFT", "Performs a Fast Fourier Transform using arrays of Real and Imaginary numbers"}},
        {480, {"iFFT", "Performs an inverse Fast Fourier Transform using arrays of Real and Imaginary numbers"}},
    };
    // Goes by the table and not by the map: at() throws for a table row without a map entry, which
    // fails the test, while an entry for an id outside the table would go unnoticed.
    for (const pf::DataComponentRow& row : pf::GetDataComponentTable()) {
        CInstBase* inst = Add<CInstBase>(row.typeId);
        ASSERT_NE(inst, nullptr);
        const auto& names = expected.at(row.typeId);
        EXPECT_EQ(inst->GetTypeName().std(), names.first) << row.typeId;
        EXPECT_EQ(inst->GetHelpText().std(), names.second) << row.typeId;
    }
    // 12 is no row of the table, and such an id gives an empty text from both lookups.
    EXPECT_EQ(pf::DataDisplayName(12), "");
    EXPECT_EQ(pf::DataHelpText(12), "");
}

// Checks each component against two separate records: the class name in its table row and the pins
// of its symbol. The pins must agree in number, type and position and stand in the same order,
// because links address a pin by its index.
TEST_F(DataComponents, EachIsItsClassWithTheSymbolsPins)
{
    for (const pf::DataComponentRow& row : pf::GetDataComponentTable()) {
        SCOPED_TRACE(testing::Message() << "type id " << row.typeId);
        // Made by the factory function itself and owned by the unique_ptr, so each round destroys
        // its component before the next one is made.
        std::unique_ptr<CInstBase> inst(CreateInst(&m_synth, m_top, row.typeId, 3, 4));
        ASSERT_NE(inst, nullptr);
        EXPECT_EQ(ClassNameOf(*inst), row.className);
        const CSymbol* symbol = GetSymbol(row.typeId);
        // Compares pointers: the component must refer to the shared symbol of its type and not to
        // a copy.
        ASSERT_EQ(inst->GetSymbol(), symbol);
        // Equal counts are asserted before the loops, which use one index for the component's list
        // and the symbol's list. With a shorter symbol list the index would run past its end.
        ASSERT_EQ(inst->m_inputs.size(), symbol->GetInputs().size());
        ASSERT_EQ(inst->m_outputs.size(), symbol->GetOutputs().size());
        for (size_t i = 0; i < inst->m_inputs.size(); ++i) {
            EXPECT_EQ(inst->m_inputs[i]->GetType(), symbol->GetInputs()[i]->GetType());
            // The cast brings the symbol's coordinate to the int that the pin is compared as; any
            // fraction is dropped.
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

// A round trip for each type: save, take the component's own bytes out, load them as a new record,
// save again and compare. The components hold the values they were made with; the two kept
// fixtures below carry values that were set.
TEST_F(DataComponents, SavedRecordsReadBackToTheSameBytes)
{
    for (const pf::DataComponentRow& row : pf::GetDataComponentTable()) {
        SCOPED_TRACE(testing::Message() << "type id " << row.typeId);
        CInstBase* inst = Add<CInstBase>(row.typeId, 3, 4);
        ASSERT_NE(inst, nullptr);
        // Exactly one letter, because kEntryHeader counts on it: with a longer caption the
        // component's own data would start later than byte 6.
        inst->m_caption = "v";
        // Both rounds use the same component: it is saved as made, and then again after CloseEdit,
        // so the second record holds the state that CloseEdit leaves.
        for (bool property : {false, true}) {
            if (property)
                inst->CloseEdit();
            const std::vector<BYTE> first = SavedEntry(inst);
            // Two bytes are the type id, the least an entry can have. An entry of six bytes or
            // fewer simply gives no bytes in the loop below.
            ASSERT_GE(first.size(), 2u);
            // What follows the type id, the grid position and the caption.
            Bytes own;
            for (size_t i = kEntryHeader; i < first.size(); ++i)
                own.U8(first[i]);
            // LoadRecord gets the own bytes only and puts a header of its own in front. The
            // comparison below covers the whole entry, so that header must have the same grid
            // position and caption as here: 3, 4 and "v".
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
    // The module is built in a fixed order at fixed positions, because its bytes are compared with
    // the kept file: another order, position, value or link can change them and call for a new
    // fixture.
    CInstCustom* module = NewModule(m_top, 4, 4);
    module->m_caption = "Values";
    auto* number = MakeAs<CInstFloat>(module, 11, 2, 2);
    number->SetValue(1.5f);
    auto* integer = MakeAs<CInstInt>(module, 29, 2, 6);
    integer->SetValue(-3);
    MakeAs<CInstBoolean>(module, 406, 2, 10)->SetValue(true);
    auto* text = MakeAs<CInstString>(module, 88, 2, 14);
    text->SetValue("red");
    // Makes the String the one property of this module; CloseEdit is called on no other component
    // here.
    text->CloseEdit();
    // Four different bytes, so two channels in the wrong order would show in the stored colour.
    MakeAs<CInstColour>(module, 403, 20, 2)->m_colour = 0x80102030;
    CInstBase* build = Make(module, 64, 20, 8);
    CInstBase* split = Make(module, 223, 30, 8);
    CInstBase* floatVariable = Make(module, 118, 20, 14);
    CInstBase* stringVariable = Make(module, 117, 20, 18);
    // Sets a width by hand, so that the record holds a chosen one. No link uses this component, so
    // its pointer is not kept.
    Make(module, 119, 20, 22)->SetWidth(7.0f, 0.0f);
    // The first four of the ten links. The integer goes through Int to Colour and on to Colour To
    // Int, while the number and the text each end at the Float and String components 118 and 117.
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
    // Finds a component by its type id, so the links below do not depend on the position of an id
    // in the list. It works because no id occurs twice in the list.
    std::map<short, CInstBase*> placed;
    // Eight columns 12 units apart and rows 8 units apart. Index 10, which is type id 99, has
    // column 2 and row 1, so it lands at x 40 + 24 = 64 and y 2 + 8 = 10. The index is made int
    // after the division, so the position is computed in int and not in size_t.
    for (size_t i = 0; i < sizeof operators / sizeof operators[0]; ++i)
        placed[operators[i]] = Make(module, operators[i], 40 + 12 * int(i % 8), 2 + 8 * int(i / 8));
    // The last six links. They cover a component with two linked inputs (407), a chain from
    // Multiply into Float Add (164 to 59) and a chain of areas (54 to 133 to 130).
    Connect(module, number, 0, placed[407], 0, false);
    Connect(module, text, 0, placed[407], 1, false);
    Connect(module, number, 0, placed[164], 0, false);
    Connect(module, placed[164], 0, placed[59], 0, false);
    Connect(module, placed[54], 0, placed[133], 0, false);
    Connect(module, placed[133], 0, placed[130], 0, false);

    // Everything is placed and linked by now; what is added after this line would be missing from
    // the bytes.
    const std::vector<BYTE> made = ResourceOf(*module);
    const std::string path = pf_test::FixturesDir() + "/schematics/v094-values.module";
    // Any value counts, even an empty one or 0, since only the presence of the variable is tested.
    // The file is written before it is read, so in such a run the comparison below only proves
    // that the writing worked.
    if (std::getenv("PF_REGENERATE_FIXTURES"))
        pf_test::WriteFileBytes(path, made.data(), made.size());
    EXPECT_EQ(pf_test::ReadFileBytes(path), made) << path;

    // It loads as a built-in module, whole, and stores itself again.
    ASSERT_TRUE(pf::RegisterModuleResource(9027, made.data(), made.size()));
    // The bytes in made stay alive until after the registration ends, so it does not matter here
    // whether the registry copies them.
    std::unique_ptr<CInstCustom> loaded(LoadBuiltinModule(9027, &m_synth));
    // Comes before the check of the result, because a failed ASSERT leaves the test at once and
    // the number would stay registered for the tests that follow.
    pf::UnregisterModuleResource(9027);
    ASSERT_NE(loaded, nullptr);
    // Ten components placed one by one and 54 from the list of operators make 64.
    EXPECT_EQ(loaded->GetContent()->GetInstCount(), 64);
    // Four links before the operators and six after them.
    EXPECT_EQ(loaded->GetContent()->GetLinkCount(), 10);
    // The loaded module has to save to the same bytes, so the comparison covers everything that is
    // stored, not just the counts.
    EXPECT_EQ(ResourceOf(*loaded), made);
    EXPECT_TRUE(Messages().empty());
}

// A module of every array, memory and transform component, the stored ones
// holding data and a few linked, as a kept fixture for the module reader's
// fuzz corpus. PF_REGENERATE_FIXTURES=1 writes it anew.
TEST_F(DataComponents, KeptArraysFixtureIsTheGraphBuiltModule)
{
    // Follows the same steps as the Values module, with components whose data varies in length.
    // The data is written straight into the members, so no trigger or input has to run first.
    CInstCustom* module = NewModule(m_top, 4, 4);
    module->m_caption = "Arrays";
    // Kept for the links below; the other components that hold data, apart from Mem Create, stay
    // unlinked.
    auto* floats = MakeAs<CInstFloatArray>(module, 350, 2, 2);
    floats->m_values = {0.5f, -1.0f, 2.0f};
    MakeAs<CInstIntArray>(module, 336, 2, 8)->m_values = {3, -4};
    MakeAs<CInstStringArray>(module, 338, 2, 14)->m_values = {"a", "bc"};
    MakeAs<CInstIntArrayGetAt>(module, 337, 2, 20)->m_value = 7;
    MakeAs<CInstFloatArrayContainer>(module, 87, 2, 26)->m_elements = {1.0f, 2.0f};
    MakeAs<CInstFloatHistory>(module, 449, 12, 2)->m_history = {3.0f, 2.0f};
    MakeAs<CInstFloatArrayGetAt>(module, 348, 12, 8)->m_value = 1.5f;
    // The two parts have equal length, two values each, as one complex number needs a value from
    // both.
    auto* fft = MakeAs<CInstFft>(module, 479, 12, 14);
    fft->m_real = {0.25f, 0.25f};
    fft->m_imaginary = {0.0f, 1.0f};
    MakeAs<CInstGraphCreate>(module, 182, 12, 20)->m_values = {0.0f, 0.5f};
    auto* create = MakeAs<CInstMemCreate>(module, 344, 12, 26);
    create->m_mem = pf::OwnedMem(pf::NewMemBuffer(8));
    // The block is added after the buffer is in m_mem, because it is given the pointer that Data()
    // returns; its size is that of the whole buffer, 8 bytes.
    create->m_mem.AddBlock(create->m_mem.Data(), 8, 0);
    // Element 1 lies within the 8 bytes, which have room for two floats of 4 bytes.
    create->m_mem.Data()[1] = 2.0f;

    const short others[] = {147, 148, 168, 178, 183, 195, 229, 232, 238, 242, 341, 346, 347,
                            356, 357, 358, 359, 360, 361, 362, 378, 380, 448, 454, 457, 458, 480};
    std::map<short, CInstBase*> placed;
    // The same grid as in the Values module, starting at x 24. The last index, 26, is type id 480
    // in column 2 and row 3: x 24 + 24 = 48 and y 2 + 24 = 26.
    for (size_t i = 0; i < sizeof others / sizeof others[0]; ++i)
        placed[others[i]] = Make(module, others[i], 24 + 12 * int(i % 8), 2 + 8 * int(i / 8));
    // Three chains of two links each. The float array feeds 457 and, through it, 347; Mem Create
    // feeds 362 and then 346; and the float array's same output feeds 360 and then 147, so one
    // output with two links is stored as well.
    Connect(module, floats, 0, placed[457], 0, false);
    Connect(module, placed[457], 0, placed[347], 0, false);
    Connect(module, create, 0, placed[362], 0, false);
    Connect(module, placed[362], 0, placed[346], 0, false);
    Connect(module, floats, 0, placed[360], 0, false);
    Connect(module, placed[360], 0, placed[147], 0, false);

    const std::vector<BYTE> made = ResourceOf(*module);
    const std::string path = pf_test::FixturesDir() + "/schematics/v094-arrays.module";
    // As in the Values test, renewing the file makes the comparison after it pass by itself, so
    // the change to the kept file has to be checked separately.
    if (std::getenv("PF_REGENERATE_FIXTURES"))
        pf_test::WriteFileBytes(path, made.data(), made.size());
    EXPECT_EQ(pf_test::ReadFileBytes(path), made) << path;

    ASSERT_TRUE(pf::RegisterModuleResource(9028, made.data(), made.size()));
    // The number differs from the one of the Values module. Both are unregistered straight after
    // loading, so either test can run alone or after the other in one process.
    std::unique_ptr<CInstCustom> loaded(LoadBuiltinModule(9028, &m_synth));
    pf::UnregisterModuleResource(9028);
    ASSERT_NE(loaded, nullptr);
    // Ten components that hold data and 27 from the list.
    EXPECT_EQ(loaded->GetContent()->GetInstCount(), 37);
    EXPECT_EQ(loaded->GetContent()->GetLinkCount(), 6);
    // Covers the contents of the arrays and of the memory block: if loading changed them, the
    // second save would differ.
    EXPECT_EQ(ResourceOf(*loaded), made);
    EXPECT_TRUE(Messages().empty());
}

} // namespace
} // namespace pf_data_test
