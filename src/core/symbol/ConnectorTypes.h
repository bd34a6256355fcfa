// Connector types: the codes stored in every pin and answered by every
// connector, and their names.
//
// A code runs from 0 (no type) to 44. Its name stands in a 46-entry table at
// the name index, which equals the code up to 5 and is the code + 1 above
// it: the table holds "Poly" twice, at 5 and 6, so that the Poly pins of
// outputs can file their graphic under a name index of their own (6) while
// inputs use 5.
#pragma once

#include "platform/mfc/String.h"

namespace pf {

// The connector type codes, named as the type name table spells them.
namespace conn {
enum Code : int {
    None = 0,
    String = 1,
    Float = 2,
    Int = 3,
    Midi = 4,
    Poly = 5,
    Mono = 6,
    View = 7,
    Area = 8,
    Trigger = 9,
    Graph = 10,
    Code = 11,
    Mouse = 12,
    Colour = 13,
    Pen = 14,
    Boolean = 15,
    Bitmap = 16,
    Font = 17,
    StringFormat = 18,
    Pointer = 19,
    Template = 20,
    Bus = 21,
    Frame = 22,
    FloatArray = 23,
    IntArray = 24,
    PolyBoolean = 25,
    PolyInt = 26,
    Preset = 27,
    Mono4 = 28,
    PointArray = 29,
    Rule = 30,
    MonoBoolean = 31,
    BitmapArray = 32,
    StringArray = 33,
    MonoInt = 34,
    Mem = 35,
    MemArray = 36,
    MemStereo = 37,
    MemMono = 38,
    Stream = 39,
    DataBase = 40,
    RecordSet = 41,
    Voices = 42,
    ColourMatrix = 43,
    StreamBoolean = 44,
};
} // namespace conn

// Codes run from 0 to kLastConnectorType; only 1 to it have pins.
constexpr int kLastConnectorType = 44;
// Entries of the name table (name indexes 0 to 45); every loop over names or
// pin graphics runs up to it.
constexpr int kConnectorTypeNameCount = 46;
// The name index under which the output side files its Poly pin graphic.
constexpr int kPolyOutputNameIndex = 6;

// True for codes that can stand in a pin (1 to 44).
constexpr bool IsPinConnectorType(int code) { return code >= 1 && code <= kLastConnectorType; }

// The name at a name index; null outside 0 to 45. [any]
const char* ConnectorTypeNameAt(int nameIndex);

} // namespace pf

// The name index of the first name, from index 0 upward, equal to the text
// byte for byte; 0 when none is ("Poly" gives 5, "poly" 0). [any]
int FindConnectorType(const char* name);

// The name at a name index; the empty string outside 0 to 45. [any]
CString ConnectorTypeName(int nameIndex);

// Name index -> code: 5 and 6 both give Poly (5). [any]
constexpr int ConnectorTypeFromNameIndex(int nameIndex)
{
    return nameIndex > 5 ? nameIndex - 1 : nameIndex;
}

// Code -> name index: Poly gives 5, the input side's index. [any]
constexpr int ConnectorTypeToNameIndex(int code)
{
    return code > 5 ? code + 1 : code;
}
