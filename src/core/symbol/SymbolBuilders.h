// The notation in which the symbol of every built-in type id is written,
// and its interpreter.
//
// One SymbolDef row per type id (namespace pf::symdef) reads as the
// definition does: the id, the
// title, the tags in order, the extent, the look, the shapes drawn after
// the look, the edit areas and the pin table (inputs in pin order, then
// outputs). The look is one of the standard builders of CSymbolLibrary
// (declared with the library) or plain (the shapes alone). For example:
//
//   {13, "M to P", {"rel", "low", "MIDI"}, {-1, 0, 8, 11}, BoxBody(4, 6), {}, {},
//    {InRow(conn::Midi, 0, 4, "MIDI"),
//     Out(conn::Poly, 6, 3, "Frequency"), Out(conn::Poly, 6, 5, "Pitch"),
//     Out(conn::Poly, 6, 7, "Vel"), Out(conn::PolyBoolean, 6, 9, "Gate")}},
//
// BuildSymbol runs the look's builder, then adds the pins the builder did
// not make (the pins a builder makes stand first in the table, as the
// builder places them), then the shapes, then the edit areas the builder did
// not make, and sets the extent last, so that a definition whose extent
// differs from its look's (a converter 4 high) keeps its own.
#pragma once

#include <cstddef>
#include <vector>

#include "core/symbol/Symbol.h"

class CSymbolLibrary;

namespace pf {
namespace symdef {

enum class LookKind {
    Plain,        // title and extent set directly; the shapes alone draw it
    BoxBody,      // CSymbolLibrary::SetupBoxBody with rows and width
    Converter,    // CSymbolLibrary::MakeConverterSymbol from one type to another
    Value,        // CSymbolLibrary::MakeValueSymbol, types from the pin table
    ModuleInput,  // CSymbolLibrary::MakeModuleInputSymbol for a type
    ModuleOutput, // CSymbolLibrary::MakeModuleOutputSymbol for a type
    Operator,     // CSymbolLibrary::MakeOperatorSymbol, types from the pin table
    LabelledBox,  // CSymbolLibrary::MakeLabelledBoxSymbol, types from the pin table
};

struct Look {
    LookKind kind = LookKind::Plain;
    int rows = 0;            // BoxBody
    float width = 0;         // BoxBody
    int fromType = 0;        // Converter: input type; module symbols: the type
    int toType = 0;          // Converter: output type
    const char* glyph = "";  // Operator
    CSymbolColour colour;    // Operator: circle; LabelledBox: box
    CSymbolColour textColour; // Operator: glyph; LabelledBox: caption
};

Look PlainLook();
Look BoxBody(int rows, float width);
Look Converter(int fromType, int toType);
Look ValueBox();
Look ModuleInput(int type);
Look ModuleOutput(int type);
Look Operator(const char* glyph, const CSymbolColour& circleColour,
              const CSymbolColour& glyphColour);
Look LabelledBox(const CSymbolColour& boxColour, const CSymbolColour& captionColour);

enum class ShapeKind { Text, Line, Circle, Rect, RoundRect };

// One shape of CSymbol's shape operations. Lines run from (x, y) by (w, h);
// a circle fills the square at (x, y) of side w.
struct Shape {
    ShapeKind kind;
    float x, y, w, h;
    CSymbolColour colour;     // Text: the background
    CSymbolColour textColour; // Text only
    float size;               // Text: font size; Line: width
    const char* text;         // Text only
    const char* font;         // Text only
};

Shape Text(const char* text, const char* font, float size, float x, float y, float w, float h,
           const CSymbolColour& background, const CSymbolColour& textColour);
Shape Line(float x, float y, float dx, float dy, const CSymbolColour& colour, float width);
Shape Circle(float x, float y, float side, const CSymbolColour& colour);
Shape Rect(float x, float y, float w, float h, const CSymbolColour& colour);
Shape RoundRect(float x, float y, float w, float h, const CSymbolColour& colour);

// One row of a pin table. An input on a row is added by
// CSymbolLibrary::AddLabelledInput (at (0, 2·row + 3), its label drawn in a
// box of the label width); any other pin stands at (x, y).
struct Pin {
    bool output;
    int type;
    int row;           // -1: placed at (x, y)
    float x, y;
    float labelWidth;
    const char* label;
    const char* help;
};

Pin InRow(int type, int row, const char* help = "");
Pin InRow(int type, int row, float labelWidth, const char* label, const char* help = "");
Pin In(int type, float x, float y, const char* help = "");
Pin Out(int type, float x, float y, const char* help = "");

struct Area {
    float x, y, w, h;
};

struct Extent {
    float x, y, w, h;
};

struct SymbolDef {
    short id;
    const char* title;
    std::vector<const char*> tags;
    Extent extent;
    Look look;
    std::vector<Shape> shapes; // drawn after the look's own shapes and labels
    std::vector<Area> editAreas;
    std::vector<Pin> pins;     // inputs in pin order, then outputs
};

// Builds one definition into the library and returns the stored symbol.
CSymbol* BuildSymbol(CSymbolLibrary& library, const SymbolDef& def);
// Builds a table of definitions in order.
void BuildSymbols(CSymbolLibrary& library, const SymbolDef* defs, size_t count);

} // namespace symdef
} // namespace pf
