// The interpreter of the definition notation (SymbolBuilders.h).
#include "core/symbol/SymbolBuilders.h"

#include <cassert>
#include <cstring>

#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/SymbolLibrary.h"

namespace {

// The flag byte stored with rectangles and circles; nothing reads it.
constexpr BYTE kShapeFlag = 1;

} // namespace

// ---------------------------------------------------------------------------
// The definition notation

namespace pf {
namespace symdef {

Look PlainLook()
{
    return Look{};
}

// SetupBoxBody gives the extent (-1, 0, width + 2, 2 * rows + 3): BoxBody(4, 6) gives (-1, 0, 8,
// 11), tall enough for input rows at y 3, 5, 7 and 9.
Look BoxBody(int rows, float width)
{
    Look look;
    look.kind = LookKind::BoxBody;
    look.rows = rows;
    look.width = width;
    return look;
}

// A converter takes its types from here and not from the pin table, so the two must agree; AddPins
// asserts the type of each pin the look has made.
Look Converter(int fromType, int toType)
{
    Look look;
    look.kind = LookKind::Converter;
    look.fromType = fromType;
    look.toType = toType;
    return look;
}

// Carries no types: MakeLook takes them from the first input and the first output of the pin
// table.
Look ValueBox()
{
    Look look;
    look.kind = LookKind::Value;
    return look;
}

Look ModuleInput(int type)
{
    Look look;
    look.kind = LookKind::ModuleInput;
    look.fromType = type;
    return look;
}

Look ModuleOutput(int type)
{
    Look look;
    look.kind = LookKind::ModuleOutput;
    look.fromType = type;
    return look;
}

// The glyph is stored as a pointer without copying the text, so it must stay valid until the
// symbol is built; a string literal does.
Look Operator(const char* glyph, const CSymbolColour& circleColour,
                      const CSymbolColour& glyphColour)
{
    Look look;
    look.kind = LookKind::Operator;
    look.glyph = glyph;
    look.colour = circleColour;
    look.textColour = glyphColour;
    return look;
}

Look LabelledBox(const CSymbolColour& boxColour, const CSymbolColour& captionColour)
{
    Look look;
    look.kind = LookKind::LabelledBox;
    look.colour = boxColour;
    look.textColour = captionColour;
    return look;
}

// The initialisers follow the field order of Shape, not the parameter order: box, background, text
// colour, size, then the two strings, kept as pointers.
Shape Text(const char* text, const char* font, float size, float x, float y, float w,
                   float h, const CSymbolColour& background, const CSymbolColour& textColour)
{
    return Shape{ShapeKind::Text, x, y, w, h, background, textColour, size, text, font};
}

// The step (dx, dy) is stored in w and h and the line width in size, which is where AddShape reads
// them.
Shape Line(float x, float y, float dx, float dy, const CSymbolColour& colour,
                   float width)
{
    return Shape{ShapeKind::Line, x, y, dx, dy, colour, CSymbolColour(), width, "", ""};
}

Shape Circle(float x, float y, float side, const CSymbolColour& colour)
{
    return Shape{ShapeKind::Circle, x, y, side, side, colour, CSymbolColour(), 0, "", ""};
}

Shape Rect(float x, float y, float w, float h, const CSymbolColour& colour)
{
    return Shape{ShapeKind::Rect, x, y, w, h, colour, CSymbolColour(), 0, "", ""};
}

Shape RoundRect(float x, float y, float w, float h, const CSymbolColour& colour)
{
    return Shape{ShapeKind::RoundRect, x, y, w, h, colour, CSymbolColour(), 0, "", ""};
}

// Input rows are two cells apart below the title: row 0 is at y 3, row 2 at y 7. A row of 0 or
// more makes AddPins use AddLabelledInput; the empty label leaves the label box out.
Pin InRow(int type, int row, const char* help)
{
    return Pin{false, type, row, 0, 2.0f * row + 3.0f, 0, "", help};
}

Pin InRow(int type, int row, float labelWidth, const char* label, const char* help)
{
    return Pin{false, type, row, 0, 2.0f * row + 3.0f, labelWidth, label, help};
}

// Row -1 makes AddPins place the pin at (x, y) with AddInput.
Pin In(int type, float x, float y, const char* help)
{
    return Pin{false, type, -1, x, y, 0, "", help};
}

Pin Out(int type, float x, float y, const char* help)
{
    return Pin{true, type, -1, x, y, 0, "", help};
}

namespace {

// The type of the first input (output) of a pin table; 0 when it has none.
int FirstPinType(const SymbolDef& def, bool output)
{
    for (const Pin& pin : def.pins)
        if (pin.output == output)
            return pin.type;
    return 0;
}

// Turns the look into a new symbol that is not yet in the library. It may already hold pins and
// edit areas, so the later steps count those before adding more.
std::unique_ptr<CSymbol> MakeLook(CSymbolLibrary& library, const SymbolDef& def)
{
    const Look& look = def.look;
    switch (look.kind) {
    case LookKind::Plain:
    case LookKind::BoxBody: {
        std::unique_ptr<CSymbol> symbol = library.NewSymbol(def.id);
        if (look.kind == LookKind::BoxBody)
            library.SetupBoxBody(look.rows, symbol.get(), look.width, def.title);
        else
            symbol->SetTitle(def.title);
        return symbol;
    }
    case LookKind::Converter:
        return library.MakeConverterSymbol(def.id, look.fromType, look.toType, def.title);
    case LookKind::Value:
        return library.MakeValueSymbol(def.id, def.title, FirstPinType(def, false),
                                       FirstPinType(def, true));
    case LookKind::ModuleInput:
        return library.MakeModuleInputSymbol(def.id, def.title, look.fromType);
    case LookKind::ModuleOutput:
        return library.MakeModuleOutputSymbol(def.id, def.title, look.fromType);
    case LookKind::Operator: {
        std::unique_ptr<CSymbol> symbol =
            library.MakeOperatorSymbol(def.id, look.colour, look.textColour, look.glyph,
                                       FirstPinType(def, false), FirstPinType(def, true));
        symbol->SetTitle(def.title);
        return symbol;
    }
    case LookKind::LabelledBox:
        return library.MakeLabelledBoxSymbol(def.id, look.colour, look.textColour, def.title,
                                             FirstPinType(def, false),
                                             FirstPinType(def, true));
    }
    return nullptr;
}

// Adds the pins of the table that the look's builder did not make; those it
// made stand first in the table, where the builder put them.
void AddPins(CSymbolLibrary& library, CSymbol& symbol, const SymbolDef& def)
{
    size_t input = 0;
    size_t output = 0;
    // Counts of the look's own pins, taken before the loop adds more. With one input and one
    // output made and a table of In, In, Out, the first In and the Out are skipped and only the
    // second In is added.
    const size_t builtInputs = symbol.GetInputs().size();
    const size_t builtOutputs = symbol.GetOutputs().size();
    for (const Pin& pin : def.pins) {
        if (pin.output) {
            if (output++ < builtOutputs) {
                // The post-increment above has already moved past this pin, hence the - 1. The
                // position and help text of a skipped row are not applied.
                assert(symbol.GetOutputs()[output - 1]->GetType() == pin.type);
                continue;
            }
            symbol.AddOutput(pin.type, pin.x, pin.y, pin.help);
        } else {
            if (input++ < builtInputs) {
                assert(symbol.GetInputs()[input - 1]->GetType() == pin.type);
                continue;
            }
            if (pin.row >= 0)
                library.AddLabelledInput(&symbol, pin.row, pin.type, pin.labelWidth, pin.label,
                                         pin.help);
            else
                symbol.AddInput(pin.type, pin.x, pin.y, pin.help);
        }
    }
}

void AddShape(CSymbol& symbol, const Shape& shape)
{
    switch (shape.kind) {
    case ShapeKind::Text:
        symbol.AddText(shape.text, shape.font, shape.size,
                       CSymbolColour(shape.x, shape.y, shape.w, shape.h), shape.colour,
                       shape.textColour);
        break;
    case ShapeKind::Line:
        symbol.AddLine(shape.x, shape.y, shape.w, shape.h, shape.colour, shape.size);
        break;
    case ShapeKind::Circle:
        symbol.AddCircle(shape.x, shape.y, shape.w, shape.colour, kShapeFlag);
        break;
    case ShapeKind::Rect:
        symbol.AddRect(shape.x, shape.y, shape.w, shape.h, shape.colour, kShapeFlag);
        break;
    case ShapeKind::RoundRect:
        symbol.AddRoundRect(shape.x, shape.y, shape.w, shape.h, shape.colour);
        break;
    }
}

} // namespace

// The steps follow the drawing order: the look's shapes, then the labels added with the input
// rows, then the definition's shapes, which so lie on top. The library owns the returned symbol;
// the result is null, and the symbol is gone, if StoreSymbol rejects the id.
CSymbol* BuildSymbol(CSymbolLibrary& library, const SymbolDef& def)
{
    std::unique_ptr<CSymbol> symbol = MakeLook(library, def);
    for (const char* tag : def.tags)
        symbol->AddTag(tag);
    AddPins(library, *symbol, def);
    for (const Shape& shape : def.shapes)
        AddShape(*symbol, shape);
    // Starts after the areas the look has made: with one made and two listed, only the entry at
    // index 1 is added, and entry 0 just stands for the made one.
    for (size_t i = symbol->GetAreas().size(); i < def.editAreas.size(); ++i) {
        const Area& area = def.editAreas[i];
        symbol->AddEditArea(area.x, area.y, area.w, area.h);
    }
    symbol->SetExtent(def.extent.x, def.extent.y, def.extent.w, def.extent.h);
    return library.StoreSymbol(std::move(symbol));
}

// Symbols are filed by id, so the table order does not decide where they land. The table must hold
// at least count entries; a count of 0 builds nothing.
void BuildSymbols(CSymbolLibrary& library, const SymbolDef* defs, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        BuildSymbol(library, defs[i]);
}

} // namespace symdef
} // namespace pf
