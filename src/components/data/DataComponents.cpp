/*
 * Holds the constant table that ties a numeric type id to a class name, a creation function, a
 * display name and a help text for the data components. RegisterDataComponents passes the id,
 * class name and creation function of each row to the component factory, then adds the drop
 * routines of three Mem readers. The two text lookups search the same table by id, and
 * GetDataComponentTable hands out the table itself. Since the table never changes, the lookups
 * share no changing state and don't depend on registration having run.
 */
#include "components/data/DataComponents.h"

#include "components/data/arrays/ArrayValues.h"
#include "components/data/values/ColourValues.h"
#include "components/data/arithmetic/Comparisons.h"
#include "components/data/arithmetic/Conversions.h"
#include "components/data/flow/Counters.h"
#include "components/data/text/CustomParser.h"
#include "components/data/files/Database.h"
#include "components/data/files/FileSearch.h"
#include "components/data/arithmetic/FloatArithmetic.h"
#include "components/data/arrays/FloatArrayOps.h"
#include "components/data/arithmetic/GeneralArithmetic.h"
#include "components/data/arithmetic/IntArithmetic.h"
#include "components/data/arrays/MemBuffers.h"
#include "components/data/system/MessageLog.h"
#include "components/data/arrays/Mipmap.h"
#include "components/data/flow/Multiplexer.h"
#include "components/data/text/ParserRules.h"
#include "components/data/system/ProgramStart.h"
#include "components/data/values/ScalarValues.h"
#include "components/data/flow/Selector.h"
#include "components/data/flow/StateMachine.h"
#include "components/data/text/StringFunctions.h"
#include "components/data/values/StringValue.h"
#include "components/data/flow/Switches.h"
#include "components/data/system/SystemInfo.h"
#include "components/data/files/TextFiles.h"
#include "components/data/flow/Tickers.h"
#include "components/data/flow/Timers.h"
#include "components/data/arrays/Transforms.h"
#include "components/data/flow/TriggerGates.h"
#include "components/data/files/WaveFiles.h"
#include "components/data/files/WavetableFile.h"
#include "engine/MemBlock.h"

namespace {

// C++ gives no way to take the address of a constructor, so this template wraps one in a plain
// function with a fixed signature, and rows for different classes can keep it in the same create
// field. Naming &Create<CInstFloatAdd> in a row is enough to make the compiler produce that
// function. T must derive from CInstBase and have a constructor that takes these five arguments in
// this order, otherwise the row doesn't compile.
template <class T>
CInstBase* Create(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                  BYTE gridY)
{
    // The row's type id isn't among the arguments, so rows that name the same class run identical
    // code here: 410 to 418 all use CInstTrigFunction, and 457 and 458 both use CInstArrayToMem.
    // What sets such instances apart has to come from the arguments or from something done after
    // creation. The object is returned as a raw pointer, and nothing in this function keeps or
    // deletes it.
    return new T(root, parent, symbol, gridX, gridY);
}

// The variables: the same classes, numbered by their module and shown
// through a Ref.
template <class T>
CInstBase* CreateVariable(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                          BYTE gridX, BYTE gridY)
{
    // The flag is set once the constructor has finished, so code in the constructor of T can't
    // rely on it being true. Rows 117, 118 and 119 come through here; they are the counterparts of
    // 88, 11 and 29, with the same class names and texts, so the id alone tells the two forms
    // apart in the table. For example, 11 creates a CInstFloat and leaves the flag as the
    // constructor set it, while 118 creates the same class and then sets it.
    T* inst = new T(root, parent, symbol, gridX, gridY);
    inst->m_bVariable = true;
    return inst;
}

// This text and the next two are each shared by a plain row and its variable row, so both forms
// show the same help: kFloatHelp by 11 and 118, kIntHelp by 29 and 119, kStringHelp by 88 and 117.
// The constants must stand above the table, because its rows name them. They point to string
// literals, which last as long as the program, so a pointer taken from a row stays valid.
const char* const kFloatHelp = "Floating point data component";
const char* const kIntHelp = "Integer data component";
const char* const kStringHelp = "Text string data component";
// Used by five rows, 93, 97, 125, 404 and 450. The wording names no data type and has to stay that
// way, since it must fit ints, floats, strings, colours and float arrays alike.
// CInstTriggerSwitch, 259, has a text of its own, because there a boolean input decides what
// passes.
const char* const kSwitchHelp = "Outputs data from the input which most recently changed";
// Used by rows 94, 101 and 293. The \n is part of the text and reaches the caller of DataHelpText
// as a line break, whereas the split into two literals is layout only: the compiler joins them,
// and the space before the first closing quote is what keeps the words on either side apart.
const char* const kSelectHelp =
    "Selects data from one of the first two inputs based on the value of the boolean input.\nUse this to "
    "flick between two values based on whether a particular condition is true or false";
// Used by rows 90, 100, 104 and 129, for ints, floats, strings and areas. The text calls the first
// input the sampled one, so a new row can share it only if its component keeps that order of
// inputs.
const char* const kSampleAndHoldHelp =
    "When a trigger is receievd, this component takes a sample from the first input and holds it until the "
    "next trigger is received";
// Shared by rows 362 and 448, which also show the same display name although they create different
// classes. Neither text tells the two apart, so code that must distinguish them has to go by the
// type id or the class name.
const char* const kSplitHelp = "Splits a Memory buffer into several memory buffers of an equal specified size";

// The drop routine of a Mem reader of this folder: the dying block to the
// component's own OnMemDeleted.
template <class T>
void DropMem(CInstBase* reader, CMemBlock* block)
{
    // The routines of all reader classes need one common signature, so the reader arrives as a
    // CInstBase and the cast finds out at run time whether it is a T. A null reader, or one of
    // another class, gives null and the call does nothing; a static_cast would drop that check and
    // could call OnMemDeleted on the wrong kind of object. T needs an accessible OnMemDeleted that
    // takes the block, but CInstBase needn't know of it.
    if (auto* inst = dynamic_cast<T*>(reader))
        inst->OnMemDeleted(block);
}

// clang-format off
const pf::DataComponentRow kDataComponents[] = {
    {7,   "CInstFloatToString",       &Create<CInstFloatToString>,        "Float to String", ""},
    {11,  "CInstFloat",               &Create<CInstFloat>,                "Float", kFloatHelp},
    {29,  "CInstInt",                 &Create<CInstInt>,                  "Int", kIntHelp},
    {37,  "CInstFloatToTrigger",      &Create<CInstFloatToTrigger>,       "Float to Trigger", ""},
    {54,  "CInstFloatToArea",         &Create<CInstFloatToArea>,          "Float to Area",
     "Creates an Area from an x, y, width and height"},
    {56,  "CInstFloatMult",           &Create<CInstFloatMult>,            "Float Mult",
     "Multiplies one float by another"},
    {57,  "CInstFloatMin",            &Create<CInstFloatMin>,             "Float Min",
     "Calculates the smallest of two floats"},
    {58,  "CInstFloatMax",            &Create<CInstFloatMax>,             "Float Max",
     "Calculates the largest of two floats"},
    {59,  "CInstFloatAdd",            &Create<CInstFloatAdd>,             "Float Add",
     "Adds two floats together"},
    {63,  "CInstFloatSubtract",       &Create<CInstFloatSubtract>,        "Float Subtract",
     "Subtracts one float from another"},
    {64,  "CInstIntToColour",         &Create<CInstIntToColour>,          "Int to Colour",
     "Specifies a colour by providing alpha (transparenecy level), red, green and blue components"},
    {66,  "CInstFloatDivide",         &Create<CInstFloatDivide>,          "Float Divide",
     "Divides one float by another"},
    {67,  "CInstTriggerBlocker",      &Create<CInstTriggerBlocker>,       "Trigger Blocker",
     "Prevents a change to a float value from propagating through a schematic"},
    {68,  "CInstMessageLog",          &Create<CInstMessageLog>,           "Message Log", ""},
    {87,  "CInstFloatArrayContainer", &Create<CInstFloatArrayContainer>,  "Float Array",
     "Container that stores floating point data. After the number of floats in the container is set, "
     "individual elements can be set or retrieved by supplying the relevant index"},
    {88,  "CInstString",              &Create<CInstString>,               "String", kStringHelp},
    {90,  "CInstIntSampleAndHold",    &Create<CInstIntSampleAndHold>,     "Int Sample and Hold",
     kSampleAndHoldHelp},
    {93,  "CInstIntSwitch",           &Create<CInstIntSwitch>,            "Int Switch", kSwitchHelp},
    {94,  "CInstStringSelect",        &Create<CInstStringSelect>,         "String Select", kSelectHelp},
    {95,  "CInstIntEquals",           &Create<CInstIntEquals>,            "Int Equals",
     "Determines whether two ints are same"},
    {97,  "CInstFloatSwitch",         &Create<CInstFloatSwitch>,          "Float Switch", kSwitchHelp},
    {99,  "CInstFloatPower",          &Create<CInstFloatPower>,           "Float Power",
     "Calculates x to the power y"},
    {100, "CInstFloatSampleAndHold",  &Create<CInstFloatSampleAndHold>,   "Float Sample and Hold",
     kSampleAndHoldHelp},
    {101, "CInstFloatSelect",         &Create<CInstFloatSelect>,          "Float Select", kSelectHelp},
    {104, "CInstStringSampleAndHold", &Create<CInstStringSampleAndHold>,  "String Sample and Hold",
     kSampleAndHoldHelp},
    {117, "CInstString",              &CreateVariable<CInstString>,       "String", kStringHelp},
    {118, "CInstFloat",               &CreateVariable<CInstFloat>,        "Float", kFloatHelp},
    {119, "CInstInt",                 &CreateVariable<CInstInt>,          "Int", kIntHelp},
    {125, "CInstStringSwitch",        &Create<CInstStringSwitch>,         "String Switch", kSwitchHelp},
    {126, "CInstSync",                &Create<CInstSync>,                 "Sync", ""},
    {127, "CInstAdd",                 &Create<CInstAdd>,                  "Add", "General adder component"},
    {128, "CInstStringAdd",           &Create<CInstStringAdd>,            "String Add",
     "Appends one string to the end of another"},
    {129, "CInstAreaSampleAndHold",   &Create<CInstAreaSampleAndHold>,    "Area Sample and Hold",
     kSampleAndHoldHelp},
    {130, "CInstAreaToFloat",         &Create<CInstAreaToFloat>,          "Area To Float",
     "Splits an Area into x, y, width and height"},
    {133, "CInstAreaUnion",           &Create<CInstAreaUnion>,            "Area Union",
     "Calculates the smallest rectangular area that encloses the two input rectangular areas"},
    {137, "CInstInputSelector",       &Create<CInstInputSelector>,        "Selector",
     "Selects the value at a particular input. To add another input, simply link to the bottom connector. "
     "You can add as many inputs as you like."},
    {147, "CInstSortFloatArray",      &Create<CInstSortFloatArray>,       "Sort Float Array",
     "Sorts float array data in ascending numerical order"},
    {148, "CInstSumFloatArray",       &Create<CInstSumFloatArray>,        "Sum Float Array",
     "Outputs the sum of all values in a float array"},
    {149, "CInstMultiplexer",         &Create<CInstMultiplexer>,          "Multiplexer",
     "Connects the input to a selected output. To add another output, simply link to the bottom connector. "
     "You can add as many outputs as you like."},
    {164, "CInstMultiply",            &Create<CInstMultiply>,             "Multiply",
     "General multiplier that can be used with any combination of connectors. At the moment however, you "
     "can only use this to multiply a float array by a float to get another float array"},
    {167, "CInstSettings",            &Create<CInstSettings>,             "Settings",
     "Gives you access to a range of system parameters and settings"},
    {168, "CInstFloatArraySection",   &Create<CInstFloatArraySection>,    "Float Array Section",
     "Extracts a particular section of a float array"},
    {173, "CInstModulus",             &Create<CInstModulus>,              "Modulus",
     "General modulus component"},
    {174, "CInstDivide",              &Create<CInstDivide>,               "Divide",
     "General division component"},
    {178, "CInstGraphFft",            &Create<CInstGraphFft>,             "Graph FFT",
     "Performs a Fast Fourier Transform on a float array returning magnitude and phase for the purpose of "
     "graphing the FFT of a signal"},
    {181, "CInstTicker25",            &Create<CInstTicker25>,             "Ticker 25",
     "Sends triggers 25 times per second. Use this for GUI refreshes or as part of a counter"},
    {182, "CInstGraphCreate",         &Create<CInstGraphCreate>,          "Graph Create",
     "Creates a graph from a set of values. A value is added by sending a trigger to the Set input, the "
     "parameters supplied at the Index and Value inputs are then used to update the graph"},
    {183, "CInstGraphToFloat",        &Create<CInstGraphToFloat>,         "Graph to Float",
     "Extracts a float value at a particular index from a graph"},
    {195, "CInstNorm",                &Create<CInstNorm>,                 "Norm",
     "Normalises a float array so that the values are between -1 and 1"},
    {197, "CInstBoolToTrueTrigger",   &Create<CInstBoolToTrueTrigger>,    "Bool to True Trigger",
     "Sends a trigger when a boolean value changes from False to True"},
    {198, "CInstBoolToFalseTrigger",  &Create<CInstBoolToFalseTrigger>,   "Bool to False Trigger",
     "Sends a trigger when a boolean value changes from True to False"},
    {208, "CInstFloatLess",           &Create<CInstFloatLess>,            "Float Less",
     "True when first float is less than the second."},
    {223, "CInstColourToInt",         &Create<CInstColourToInt>,          "Colour To Int",
     "Splits a colour into alpha (transparenecy level), red, green and blue components"},
    {229, "CInstDecibel",             &Create<CInstDecibel>,              "Decibel",
     "Converts an array of floats to dB (20*log10)"},
    {231, "CInstTriggerDiv",          &Create<CInstTriggerDiv>,           "Trigger Div",
     "Divide the number of trigger events generated"},
    {232, "CInstMaxFloatArray",       &Create<CInstMaxFloatArray>,        "Max Float Array",
     "Outputs the max value of the Float Array together with the index at which this occurred."},
    {238, "CInstFloatStack",          &Create<CInstFloatStack>,           "Float Stack",
     "Stores float values in a stack. Values are pushed in and popped out on a last in, first out basis"},
    {240, "CInstLog10",               &Create<CInstLog10>,                "Log10",
     "Calculates the base-10 logarithm"},
    {242, "CInstGraphToPointArray",   &Create<CInstGraphToPointArray>,    "Graph To Point Array",
     "Combines two graphs into an array of points."},
    {243, "CInstCustomParser",        &Create<CInstCustomParser>,         "Custom Parser",
     "For creating a custom parser."},
    {244, "CInstRuleReal",            &Create<CInstRuleReal>,             "Rule Real",
     "Used for parsing a Real number."},
    {245, "CInstRuleInteger",         &Create<CInstRuleInteger>,          "Rule Integer",
     "Used for parsing an Integer number."},
    {246, "CInstRuleOr",              &Create<CInstRuleOr>,               "Rule Or",
     "Used for creating a parsing Or rule."},
    {247, "CInstRuleString",          &Create<CInstRuleString>,           "Rule String", "Used for parsing a string."},
    {248, "CInstRuleStar",            &Create<CInstRuleStar>,             "Rule Star",
     "Kleene Star rule meaning zero or more."},
    {249, "CInstNewLine",             &Create<CInstNewLine>,              "New Line", "Outputs the newline string"},
    {250, "CInstRuleAction",          &Create<CInstRuleAction>,           "Rule Action",
     "Used for extracting a parsing matching string."},
    {251, "CInstRuleAlnum",           &Create<CInstRuleAlnum>,            "Rule Alnum",
     "Rule representing alphanumeric characters."},
    {252, "CInstRuleSequence",        &Create<CInstRuleSequence>,         "Rule Sequence",
     "Used for creating a sequence of rules."},
    {254, "CInstRuleAlpha",           &Create<CInstRuleAlpha>,            "Rule Alpha",
     "Rule representing alphabetic characters."},
    {255, "CInstRulePlus",            &Create<CInstRulePlus>,             "Rule Plus",
     "Parsing Rule Plus meaning one or more."},
    {256, "CInstBooleanNot",          &Create<CInstBooleanNot>,           "Not", "Boolean Not"},
    {257, "CInstCounterAdvanced",     &Create<CInstCounterAdvanced>,      "Counter Advanced",
     "Advanced counter that allows you to set the range, start point and direction of counting"},
    {258, "CInstAfterLoad",           &Create<CInstAfterLoad>,            "After Load",
     "Sends one trigger through the output after schematic is loaded"},
    {259, "CInstTriggerSwitch",       &Create<CInstTriggerSwitch>,        "Trigger Switch",
     "Allows triggers to pass through only when the boolean input is True"},
    {261, "CInstSleep",               &Create<CInstSleep>,                "Sleep", "Sleeps for a specified time in ms"},
    {262, "CInstTriggerThread",       &Create<CInstTriggerThread>,        "Trigger Thread",
     "Creates a new thread and sends a trigger out from the new thread.\nWARNING: This component is not stable "
     "and should be avoided unless you have a specific use for it that you have tried and are happy with"},
    {264, "CInstOptionalRule",        &Create<CInstOptionalRule>,         "Optional Rule",
     "Optional Rule meaning zero or one."},
    {265, "CInstRuleRange",           &Create<CInstRuleRange>,            "Rule Range",
     "Rule for matching a character between the first and second in the input string."},
    {266, "CInstIntTransition",       &Create<CInstIntTransition>,        "Int Transition",
     "Sends a trigger for a specified transition."},
    {268, "CInstStateMachine",        &Create<CInstStateMachine>,         "State Machine",
     "Behaves as a state machine defined by a string"},
    {271, "CInstFindFiles",           &Create<CInstFindFiles>,            "Find Files",
     "Find all files in the specified folder."},
    {272, "CInstIntLoop",             &Create<CInstIntLoop>,              "Int Loop",
     "Loops over N integers in integer steps, starting with First, sending a trigger on each iteration"},
    {273, "CInstStringArrayGetAt",    &Create<CInstStringArrayGetAt>,     "String Array Get At",
     "Extracts a string from an array of strings"},
    {277, "CInstSortStringArray",     &Create<CInstSortStringArray>,      "Sort String Array",
     "Sorts an array of strings in ascending alphabetical order"},
    {283, "CInstPitchToFrequency",    &Create<CInstPitchToFrequency>,     "Pitch to Frequency",
     "Converts from pitch to frequency."},
    {286, "CInstShellExecute",        &Create<CInstShellExecute>,         "Shell Execute",
     "Executes a program given a path and optional parameters"},
    {287, "CInstTextSave",            &Create<CInstTextSave>,             "Text Save",
     "Saves a text file with specified path and content"},
    {288, "CInstTextLoad",            &Create<CInstTextLoad>,             "Text Load",
     "Loads a text file from the specified path"},
    {289, "CInstIntMult",             &Create<CInstIntMult>,              "Int Mult",
     "Multiplies one integer by another"},
    {290, "CInstIntDivide",           &Create<CInstIntDivide>,            "Int Divide",
     "Divides one integer by another"},
    {291, "CInstIntSubtract",         &Create<CInstIntSubtract>,          "Int Subtract",
     "Subtracts one integer from another"},
    {292, "CInstIntAdd",              &Create<CInstIntAdd>,               "Int Add",
     "Adds two integers together"},
    {293, "CInstIntSelect",           &Create<CInstIntSelect>,            "Int Select", kSelectHelp},
    {299, "CInstIntMax",              &Create<CInstIntMax>,               "Int Max",
     "Calculates the largest of two ints"},
    {300, "CInstIntMin",              &Create<CInstIntMin>,               "Int Min",
     "Calculates the smallest of two ints"},
    {301, "CInstIntModulus",          &Create<CInstIntModulus>,           "Int Modulus",
     "Calculates the remainder of one integer divided by another"},
    {302, "CInstIntAbs",              &Create<CInstIntAbs>,               "Int Abs",
     "Calculates the absolute value"},
    {303, "CInstIntInverse",          &Create<CInstIntInverse>,           "Int Inverse",
     "Calculates the inverse sign of an int"},
    {304, "CInstFloatAbs",            &Create<CInstFloatAbs>,             "Float Abs",
     "Calculates the absolute value"},
    {305, "CInstFloatInverse",        &Create<CInstFloatInverse>,         "Float Inverse",
     "Calculates the inverse sign of a float"},
    {306, "CInstFloatInvert",         &Create<CInstFloatInvert>,          "Float Invert",
     "Inverts a float by calculating 1 divided by that float"},
    {309, "CInstIntLess",             &Create<CInstIntLess>,              "Int Less",
     "True when first int is less than the second."},
    {310, "CInstIntLessOrEqual",      &Create<CInstIntLessOrEqual>,       "Int Less or Equal To",
     "True when first int is less than or equal to the second."},
    {311, "CInstIntGreater",          &Create<CInstIntGreater>,           "Int Greater",
     "True when first int is greater than the second."},
    {312, "CInstIntGreaterOrEqual",   &Create<CInstIntGreaterOrEqual>,    "Int Greater or Equal",
     "True when first int is greater than or equal to the second."},
    {313, "CInstFloatEquals",         &Create<CInstFloatEquals>,          "Float Equals",
     "Determines whether two floats are same"},
    {314, "CInstStringEquals",        &Create<CInstStringEquals>,         "String Equals",
     "Determines whether two strings are same"},
    {315, "CInstFloatLessOrEqual",    &Create<CInstFloatLessOrEqual>,     "Float Less or Equal To",
     "True when first float is less than or equal to the second."},
    {316, "CInstFloatGreater",        &Create<CInstFloatGreater>,         "Float Greater",
     "True when first float is greater than the second."},
    {317, "CInstFloatGreaterOrEqual", &Create<CInstFloatGreaterOrEqual>,  "Float Greater or Equal",
     "True when first float is greater than or equal to the second."},
    {326, "CInstCounter",             &Create<CInstCounter>,              "Counter",
     "Simple counter that increments in unit steps from zero whenever the Step input is triggered"},
    {327, "CInstTimer",               &Create<CInstTimer>,                "Timer",
     "General timer with a duration and start and stop triggers.\nWARNING: the system can hang if you trigger "
     "events that take significant processing time (eg. redraws) with a timer that has a very short duration"},
    {328, "CInstSlide",               &Create<CInstSlide>,                "Slide",
     "Slides from one float value to the another at a particular rate.\nUse this for animation effects or to "
     "smooth transitions between floats.\nNote that this is only accurate for rates around 15ms or above"},
    {336, "CInstIntArray",            &Create<CInstIntArray>,             "Int Array",
     "Stores an array of integers"},
    {337, "CInstIntArrayGetAt",       &Create<CInstIntArrayGetAt>,        "Int Array Get At",
     "Extracts an integer from an array of integers"},
    {338, "CInstStringArray",         &Create<CInstStringArray>,          "String Array",
     "Stores an array of strings"},
    {340, "CInstWaveFile",            &Create<CInstWaveFile>,             "Wave File",
     "Loads and stores a wave file"},
    {341, "CInstMemToInteger",        &Create<CInstMemToInteger>,         "Mem to Integer",
     "Converts a Mem to Address and Size"},
    {344, "CInstMemCreate",           &Create<CInstMemCreate>,            "Mem Create",
     "Creates a memory buffer of a specified size.\nThe size is specified in bytes so for storing floats the "
     "buffer must be size*4 bytes"},
    {346, "CInstMemGetAt",            &Create<CInstMemGetAt>,             "Mem Get At",
     "Extracts a memory from an array of memories"},
    {347, "CInstMemToFloatArrayMinMax", &Create<CInstMemToFloatArrayMinMax>, "Mem to Float Array Min/Max",
     "Converts a buffer to arrays of floats by finding the min and max values over groups of samples. The size "
     "of each group of samples is defined by the Step input.\nIf the Mem contains mono data then the left and "
     "right arrays will return the same data"},
    {348, "CInstFloatArrayGetAt",     &Create<CInstFloatArrayGetAt>,      "Float Array Get At",
     "Extracts a float from an array of floats"},
    {350, "CInstFloatArray",          &Create<CInstFloatArray>,           "Float Array",
     "Stores an array of floats"},
    {351, "CInstDataBase",            &Create<CInstDataBase>,             "DataBase",
     "Opens a connection to a database"},
    {352, "CInstQuery",               &Create<CInstQuery>,                "Query",
     "Performs a query on a database"},
    {353, "CInstGetFields",           &Create<CInstGetFields>,            "Get Fields",
     "Creates a comma separated string of all the fields in a recordset with a specified name."},
    // The record loop's display name is the one it has always shown.
    {354, "CInstRecordLoop",          &Create<CInstRecordLoop>,           "Message Box",
     "Loops through all the records in the record set"},
    {356, "CInstBiquadFrequencyResponse", &Create<CInstBiquadFrequencyResponse>, "Biquad Frequency Response",
     "Biquad Frequency Response"},
    {357, "CInstBiquadPhaseResponse", &Create<CInstBiquadPhaseResponse>,  "Biquad Phase Response",
     "Biquad Phase Response"},
    {358, "CInstMultiplyFloatArray",  &Create<CInstMultiplyFloatArray>,   "Multiply Float Array",
     "Multiplies an array of floats by a float"},
    {359, "CInstAddToFloatArray",     &Create<CInstAddToFloatArray>,      "Add to Float Array",
     "Adds a float to all the elements in an array of floats"},
    {360, "CInstFloatArrayAdd",       &Create<CInstFloatArrayAdd>,        "Float Array Add",
     "Adds an array of floats to another array of floats"},
    {361, "CInstMemArrayGetAt",       &Create<CInstMemArrayGetAt>,        "GetAt",
     "Gets a memory buffer from an array of memory buffers"},
    {362, "CInstMemToMemArray",       &Create<CInstMemToMemArray>,        "Mem to MemArray", kSplitHelp},
    {364, "CInstWaveFileArray",       &Create<CInstWaveFileArray>,        "Wave File Array",
     "An array of wave files. Set the size of the array then load a wave into each of the slots.\nAll waves in "
     "the array must have the same number of channels. You can specify mono or stereo as an input (default "
     "stereo). Files that are loaded which do not match the required number of channels will be converted."},
    {378, "CInstReadB",               &Create<CInstReadB>,                "ReadB", "Reads a byte from memory"},
    {380, "CInstWriteB",              &Create<CInstWriteB>,               "WriteB",
     "Displays a message box showing the supplied text"},
    {403, "CInstColour",              &Create<CInstColour>,               "Colour",
     "Defines a colour. Click on the colour swatch to change it"},
    {404, "CInstColourSwitch",        &Create<CInstColourSwitch>,         "Colour Switch", kSwitchHelp},
    {406, "CInstBoolean",             &Create<CInstBoolean>,              "Boolean",
     "Boolean data component taking values that are either True or False. Just click to switch between "
     "values"},
    {407, "CInstFormatString",        &Create<CInstFormatString>,         "Format String",
     "Formats integer and float data into a string based on a supplied format specification"},
    {410, "CInstTrigFunction",        &Create<CInstTrigFunction>,         "Sin",
     "Sine trigonometric function"},
    {411, "CInstTrigFunction",        &Create<CInstTrigFunction>,         "Cos",
     "Cosine trigonometric function"},
    {412, "CInstTrigFunction",        &Create<CInstTrigFunction>,         "Tan",
     "Tangent trigonometric function"},
    {413, "CInstTrigFunction",        &Create<CInstTrigFunction>,         "Sin Inverse",
     "Inverse sine trigonometric function"},
    {414, "CInstTrigFunction",        &Create<CInstTrigFunction>,         "Cos Inverse",
     "Inverse cosine trigonometric function"},
    {415, "CInstTrigFunction",        &Create<CInstTrigFunction>,         "Tan Inverse",
     "Inverse tangent trigonometric function"},
    {416, "CInstTrigFunction",        &Create<CInstTrigFunction>,         "Sinh", "Hyperbolic sine function"},
    {417, "CInstTrigFunction",        &Create<CInstTrigFunction>,         "Cosh",
     "Hyperbolic cosine function"},
    {418, "CInstTrigFunction",        &Create<CInstTrigFunction>,         "Tanh",
     "Hyperbolic tangent function"},
    {431, "CInstAsciiToString",       &Create<CInstAsciiToString>,        "ASCII to String",
     "Returns the string character for the input Ascii character code"},
    {432, "CInstStringToAscii",       &Create<CInstStringToAscii>,        "String to ASCII",
     "Returns the Ascii character code for the first character of the input string"},
    {433, "CInstStringExtract",       &Create<CInstStringExtract>,        "String Extract",
     "Gets the sub string of a particular length at a particular position in a string"},
    {434, "CInstStringLength",        &Create<CInstStringLength>,         "String Length",
     "Calculates the number of characters in a string"},
    {435, "CInstStringFind",          &Create<CInstStringFind>,           "String Find",
     "Finds the position of the first occurance of a given sub string.\nA value of -1 indicates that the "
     "sub string was not found"},
    {436, "CInstStringSplit",         &Create<CInstStringSplit>,          "String Split",
     "Splits a string in two at a particular position"},
    {437, "CInstStringReplace",       &Create<CInstStringReplace>,        "String Replace",
     "Replaces part of a string with a new sub string"},
    {438, "CInstStringToStringArray", &Create<CInstStringToStringArray>,  "String to String Array",
     "Converts a string to an array of individual character strings"},
    {439, "CInstBooleanAnd",          &Create<CInstBooleanAnd>,           "Boolean And",
     "Calculates the logical AND of two boolean values"},
    {440, "CInstBooleanOr",           &Create<CInstBooleanOr>,            "Boolean Or",
     "Calculates the logical OR of two boolean values"},
    {441, "CInstStringArrayToString", &Create<CInstStringArrayToString>,  "String Array to String",
     "Converts a string array to a single string by appending the array entries together"},
    // Mipmap answers the splitter's names.
    {443, "CInstSystemFonts",         &Create<CInstSystemFonts>,          "System Fonts",
     "Provides information about the fonts installed on the system"},
    {445, "CInstWavetableFile",       &Create<CInstWavetableFile>,        "Wavetable File", ""},
    {448, "CInstMemToWaveArray",      &Create<CInstMemToWaveArray>,       "Mem to MemArray", kSplitHelp},
    {449, "CInstFloatHistory",        &Create<CInstFloatHistory>,         "Float History",
     "Records a historical set of float values of a fixed size. When the maximum size is reached a newly added "
     "value will cause the oldest value in the history to be displaced"},
    {450, "CInstFloatArraySwitch",    &Create<CInstFloatArraySwitch>,     "Float Array Switch", kSwitchHelp},
    {454, "CInstShiftFloatArray",     &Create<CInstShiftFloatArray>,      "Shift Float Array",
     "Shifts entries in a float array to the right (positive shift value) or left (negative shift value). "
     "Entries wrap round as they pass off either end"},
    {455, "CInstWebUrl",              &Create<CInstWebUrl>,               "Web URL",
     "Opens a given URL in the default browser for the local machine"},
    {456, "CInstPluginFolder",        &Create<CInstPluginFolder>,         "Plugin Folder",
     "Gives you the folder where your plugin or standalone exe resides.\nWhen working inside Patchforge you can "
     "provide a fixed folder path for testing purposes otherwise the folder used is your VST plugins folder"},
    {457, "CInstArrayToMem",          &Create<CInstArrayToMem>,           "Float Array to Mem",
     "Converts a float Array to a Mem which can be then read at sampling rate"},
    {458, "CInstArrayToMem",          &Create<CInstArrayToMem>,           "Int Array to Mem",
     "Converts an Int Array to a Mem which can be then read at sampling rate"},
    {459, "CInstTicker40",            &Create<CInstTicker40>,             "Ticker 40",
     "Sends triggers 40 times per second. Use this for GUI refreshes or as part of a counter"},
    {460, "CInstTicker100",           &Create<CInstTicker100>,            "Ticker 100",
     "Sends triggers 100 times per second. Use this for GUI refreshes or as part of a counter"},
    {478, "CInstRedrawLimiter",       &Create<CInstRedrawLimiter>,        "Redraw Limiter",
     "Limits triggers to the same as the redraw rate. Note that this also means that triggers will not be sent "
     "when redraws are disabled due to the window being hidden in an exported plugin or during preset changes"},
    {479, "CInstFft",                 &Create<CInstFft>,                  "FFT",
     "Performs a Fast Fourier Transform using arrays of Real and Imaginary numbers"},
    {480, "CInstInverseFft",          &Create<CInstInverseFft>,           "iFFT",
     "Performs an inverse Fast Fourier Transform using arrays of Real and Imaginary numbers"},

};
// clang-format on

const pf::DataComponentRow* FindRow(short typeId)
{
    // The search goes from the first row on and compares for equality, so gaps between the ids are
    // harmless and the result doesn't depend on the rows being sorted. The ids are all different;
    // if one were repeated, the earlier row would win here, while registration would still submit
    // both. The loop variable must stay a reference: its address is returned, and the address of a
    // copy would dangle as soon as the loop was left.
    for (const pf::DataComponentRow& row : kDataComponents)
        if (row.typeId == typeId)
            return &row;
    // Null is the answer for an id the table doesn't hold, such as 12, which falls in the gap
    // between rows 11 and 29. Both text functions test for it before they read a field, and a new
    // caller has to do the same.
    return nullptr;
}

} // namespace

namespace pf {

// Gives a view of the table, not a copy. The pointer leads to the constant array above, which has
// static storage, so it stays valid for the life of the program and the caller must not free it.
// Rows come in table order, which at present is also ascending order of type id. This is the way
// to go through all the rows, or to reach the texts and the creation function of a row together.
DataComponentTable GetDataComponentTable()
{
    // Dividing the size of the whole array by the size of one row gives the number of rows at
    // compile time, so a new row is counted without a second edit. If a row took 40 bytes, a table
    // of 3 rows would take 120 and the result would be 3. The division works on the array itself;
    // on a pointer to the first row, sizeof would give the size of the pointer instead. The comma
    // after the last row adds no element.
    return {kDataComponents, sizeof kDataComponents / sizeof kDataComponents[0]};
}

// Returns true when every row was accepted and false when at least one was refused. A refusal
// doesn't end the work: the remaining rows are still submitted and the drop routines still added,
// so after a false result the accepted components are in place. The function keeps no record of
// having run, so a second call submits every row again.
bool RegisterDataComponents()
{
    // Can go from true to false but never back, because each pass combines its own result with the
    // earlier ones. Results of true, false, true leave it true, then false, then false.
    bool all = true;
    // Rows go over one at a time because a DataComponentRow carries the two texts beside the
    // fields the factory takes, so the table can't be passed on as an array of ComponentRow. The
    // texts stay behind in the table, where DataDisplayName and DataHelpText read them.
    for (const DataComponentRow& row : kDataComponents) {
        // The initialisers go by position, so they must follow the order of the fields in
        // ComponentRow. This row is a local of the loop body and ends with each pass, which makes
        // its address good for the duration of the call below and no longer. What it points to
        // lasts longer: the class name is a string literal and create is the address of a
        // function. The braces also make the compiler reject a narrowing conversion of the id.
        const ComponentRow factoryRow{row.typeId, row.className, row.create};
        // The call has to stand to the left of &&. With all on the left, the first refusal would
        // short-circuit the expression and no later row would be registered. As it stands, if row
        // 7 is refused, all becomes false and the next pass still registers row 11. The 1 is the
        // number of rows behind the pointer.
        all = RegisterComponents(&factoryRow, 1) && all;
    }
    // The number must be the type id of the row that creates the class in the angle brackets, as
    // 346 does for CInstMemGetAt. Nothing checks the pair at compile time. With a mismatch the
    // cast in DropMem would fail quietly and OnMemDeleted would not be called, so the component
    // would not hear that its block is going away. Whoever renumbers one of these rows must change
    // the number here too.
    RegisterMemDropRoutine(346, &DropMem<CInstMemGetAt>);
    // Rows 362 and 448 share their texts but not their class, so each needs its own instance of
    // DropMem. The one for CInstMemToMemArray would ignore a reader of an unrelated class.
    RegisterMemDropRoutine(362, &DropMem<CInstMemToMemArray>);
    // The table rows carry no drop routine, so the loop above can't add one. A further component
    // that must hear of dying blocks needs a line here as well as its row in the table.
    RegisterMemDropRoutine(448, &DropMem<CInstMemToWaveArray>);
    // Speaks for the rows alone; the drop routines have no part in it. A caller that gets false
    // knows that a row was refused, but not which one.
    return all;
}

// Goes by type id because the names aren't unique: Float Array belongs to both 87 and 350, and
// String, Float and Int each serve a plain and a variable row. An id without a row gives an empty
// string, not an error. Every row has a name that isn't empty, so an empty result means that the
// id isn't in the table; a new row without a name would break that.
CString DataDisplayName(short typeId)
{
    // Each call searches afresh and nothing is remembered between calls. Code that wants the names
    // of many components does less work by walking the table from GetDataComponentTable once.
    const DataComponentRow* row = FindRow(typeId);
    // The test of row must come before the field is read. Both branches build a CString, so the
    // caller gets a string of its own and can change it without touching the literal in the table.
    return row ? CString(row->displayName) : CString();
}

// An empty result has two possible meanings here, since rows 7, 37, 68, 126 and 445 have an empty
// help text. DataDisplayName tells them apart: it gives a name for these five and an empty string
// for an unknown id. Some texts contain line breaks, that of 328 for instance has two, so whatever
// shows them must cope with several lines.
CString DataHelpText(short typeId)
{
    const DataComponentRow* row = FindRow(typeId);
    // For 350 this gives the text "Stores an array of floats". For 7 the row is found but its text
    // is empty, and for 12 there is no row, so both of those end in an empty string by different
    // branches.
    return row ? CString(row->helpText) : CString();
}

} // namespace pf
