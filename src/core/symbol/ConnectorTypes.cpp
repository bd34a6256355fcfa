/*
 * Translates between connector type names and their places in a fixed table. FindConnectorType
 * searches from text to index, ConnectorTypeNameAt goes from index to text behind a range check,
 * and ConnectorTypeName turns its null into an empty string. They all work with name indexes,
 * which differ from the type codes above 5.
 */
#include "core/symbol/ConnectorTypes.h"

#include <cstring>

namespace {

// Indexed by name index. "Poly" stands twice (5 and 6); see the header.
const char* const kConnectorTypeNames[pf::kConnectorTypeNameCount] = {
    "",             //  0
    "String",       //  1
    "Float",        //  2
    "Int",          //  3
    "Midi",         //  4
    "Poly",         //  5  Poly inputs
    "Poly",         //  6  Poly outputs
    "Mono",         //  7
    "View",         //  8
    "Area",         //  9
    "Trigger",      // 10
    "Graph",        // 11
    "Code",         // 12
    "Mouse",        // 13
    "Colour",       // 14
    "Pen",          // 15
    "Boolean",      // 16
    "Bitmap",       // 17
    "Font",         // 18
    "StringFormat", // 19
    "Pointer",      // 20
    "Template",     // 21
    "Bus",          // 22
    "Frame",        // 23
    "FloatArray",   // 24
    "IntArray",     // 25
    "PolyBoolean",  // 26
    "PolyInt",      // 27
    "Preset",       // 28
    "Mono4",        // 29
    "PointArray",   // 30
    "Rule",         // 31
    "MonoBoolean",  // 32
    "BitmapArray",  // 33
    "StringArray",  // 34
    "MonoInt",      // 35
    "Mem",          // 36
    "MemArray",     // 37
    "MemStereo",    // 38
    "MemMono",      // 39
    "Stream",       // 40
    "DataBase",     // 41
    "RecordSet",    // 42
    "Voices",       // 43
    "ColourMatrix", // 44
    "StreamBoolean" // 45
};

} // namespace

const char* pf::ConnectorTypeNameAt(int nameIndex)
{
    if (nameIndex < 0 || nameIndex >= kConnectorTypeNameCount)
        return nullptr;
    return kConnectorTypeNames[nameIndex];
}

int FindConnectorType(const char* name)
{
    if (name == nullptr)
        return 0;
    // Runs upward, so "Poly" is found at 5 and index 6 is never returned. An empty text matches
    // entry 0 and gives the same 0 as an unknown name, so callers cannot tell the two apart.
    for (int i = 0; i < pf::kConnectorTypeNameCount; ++i)
        if (std::strcmp(kConnectorTypeNames[i], name) == 0)
            return i;
    return 0;
}

CString ConnectorTypeName(int nameIndex)
{
    const char* name = pf::ConnectorTypeNameAt(nameIndex);
    return CString(name ? name : "");
}
