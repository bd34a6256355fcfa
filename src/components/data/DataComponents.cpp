#include "components/data/DataComponents.h"

#include "components/data/ColourValues.h"
#include "components/data/Comparisons.h"
#include "components/data/Conversions.h"
#include "components/data/CustomParser.h"
#include "components/data/FloatArithmetic.h"
#include "components/data/GeneralArithmetic.h"
#include "components/data/IntArithmetic.h"
#include "components/data/ParserRules.h"
#include "components/data/ScalarValues.h"
#include "components/data/StateMachine.h"
#include "components/data/StringFunctions.h"
#include "components/data/StringValue.h"

namespace {

template <class T>
CInstBase* Create(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                  BYTE gridY)
{
    return new T(root, parent, symbol, gridX, gridY);
}

// The variables: the same classes, numbered by their module and shown
// through a Ref.
template <class T>
CInstBase* CreateVariable(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                          BYTE gridX, BYTE gridY)
{
    T* inst = new T(root, parent, symbol, gridX, gridY);
    inst->m_bVariable = true;
    return inst;
}

const char* const kFloatHelp = "Floating point data component";
const char* const kIntHelp = "Integer data component";
const char* const kStringHelp = "Text string data component";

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
    {88,  "CInstString",              &Create<CInstString>,               "String", kStringHelp},
    {95,  "CInstIntEquals",           &Create<CInstIntEquals>,            "Int Equals",
     "Determines whether two ints are same"},
    {99,  "CInstFloatPower",          &Create<CInstFloatPower>,           "Float Power",
     "Calculates x to the power y"},
    {117, "CInstString",              &CreateVariable<CInstString>,       "String", kStringHelp},
    {118, "CInstFloat",               &CreateVariable<CInstFloat>,        "Float", kFloatHelp},
    {119, "CInstInt",                 &CreateVariable<CInstInt>,          "Int", kIntHelp},
    {127, "CInstAdd",                 &Create<CInstAdd>,                  "Add", "General adder component"},
    {128, "CInstStringAdd",           &Create<CInstStringAdd>,            "String Add",
     "Appends one string to the end of another"},
    {130, "CInstAreaToFloat",         &Create<CInstAreaToFloat>,          "Area To Float",
     "Splits an Area into x, y, width and height"},
    {133, "CInstAreaUnion",           &Create<CInstAreaUnion>,            "Area Union",
     "Calculates the smallest rectangular area that encloses the two input rectangular areas"},
    {164, "CInstMultiply",            &Create<CInstMultiply>,             "Multiply",
     "General multiplier that can be used with any combination of connectors. At the moment however, you "
     "can only use this to multiply a float array by a float to get another float array"},
    {173, "CInstModulus",             &Create<CInstModulus>,              "Modulus",
     "General modulus component"},
    {174, "CInstDivide",              &Create<CInstDivide>,               "Divide",
     "General division component"},
    {208, "CInstFloatLess",           &Create<CInstFloatLess>,            "Float Less",
     "True when first float is less than the second."},
    {223, "CInstColourToInt",         &Create<CInstColourToInt>,          "Colour To Int",
     "Splits a colour into alpha (transparenecy level), red, green and blue components"},
    {240, "CInstLog10",               &Create<CInstLog10>,                "Log10",
     "Calculates the base-10 logarithm"},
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
    {264, "CInstOptionalRule",        &Create<CInstOptionalRule>,         "Optional Rule",
     "Optional Rule meaning zero or one."},
    {265, "CInstRuleRange",           &Create<CInstRuleRange>,            "Rule Range",
     "Rule for matching a character between the first and second in the input string."},
    {268, "CInstStateMachine",        &Create<CInstStateMachine>,         "State Machine",
     "Behaves as a state machine defined by a string"},
    {273, "CInstStringArrayGetAt",    &Create<CInstStringArrayGetAt>,     "String Array Get At",
     "Extracts a string from an array of strings"},
    {277, "CInstSortStringArray",     &Create<CInstSortStringArray>,      "Sort String Array",
     "Sorts an array of strings in ascending alphabetical order"},
    {283, "CInstPitchToFrequency",    &Create<CInstPitchToFrequency>,     "Pitch to Frequency",
     "Converts from pitch to frequency."},
    {289, "CInstIntMult",             &Create<CInstIntMult>,              "Int Mult",
     "Multiplies one integer by another"},
    {290, "CInstIntDivide",           &Create<CInstIntDivide>,            "Int Divide",
     "Divides one integer by another"},
    {291, "CInstIntSubtract",         &Create<CInstIntSubtract>,          "Int Subtract",
     "Subtracts one integer from another"},
    {292, "CInstIntAdd",              &Create<CInstIntAdd>,               "Int Add",
     "Adds two integers together"},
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
    {403, "CInstColour",              &Create<CInstColour>,               "Colour",
     "Defines a colour. Click on the colour swatch to change it"},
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
};
// clang-format on

const pf::DataComponentRow* FindRow(short typeId)
{
    for (const pf::DataComponentRow& row : kDataComponents)
        if (row.typeId == typeId)
            return &row;
    return nullptr;
}

} // namespace

namespace pf {

DataComponentTable GetDataComponentTable()
{
    return {kDataComponents, sizeof kDataComponents / sizeof kDataComponents[0]};
}

bool RegisterDataComponents()
{
    bool all = true;
    for (const DataComponentRow& row : kDataComponents) {
        const ComponentRow factoryRow{row.typeId, row.className, row.create};
        all = RegisterComponents(&factoryRow, 1) && all;
    }
    return all;
}

CString DataDisplayName(short typeId)
{
    const DataComponentRow* row = FindRow(typeId);
    return row ? CString(row->displayName) : CString();
}

CString DataHelpText(short typeId)
{
    const DataComponentRow* row = FindRow(typeId);
    return row ? CString(row->helpText) : CString();
}

} // namespace pf
