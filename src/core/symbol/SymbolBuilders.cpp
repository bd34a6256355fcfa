// The standard builders of CSymbolLibrary (the looks that most symbol
// definitions share) and the interpreter of the definition notation.
#include "core/symbol/SymbolBuilders.h"

#include <cassert>
#include <cstring>

#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/SymbolLibrary.h"

namespace {

const char* const kFont = "Arial";
const CSymbolColour kWhite(255, 255, 255, 255);
const CSymbolColour kBlack(255, 0, 0, 0);
const CSymbolColour kBodyGrey(255, 96, 96, 96);
const CSymbolColour kLabelGrey(255, 128, 128, 128);
const CSymbolColour kClear(0, 0, 0, 0);
const CSymbolColour kValueGreen(255, 0, 96, 0);
const CSymbolColour kValueRed(255, 96, 0, 0);
// The flag byte stored with rectangles and circles; nothing reads it.
constexpr BYTE kShapeFlag = 1;

} // namespace

void CSymbolLibrary::SetupBoxBody(int rows, CSymbol* symbol, float width, const CString& title)
{
    const float height = 2.0f * rows + 3.0f;
    symbol->SetTitle(title);
    symbol->SetExtent(-1, 0, width + 2, height);
    symbol->AddRoundRect(0, 0, width, height, kBodyGrey);
    symbol->AddRoundRect(0, 0, width, 1.5f, kWhite);
    symbol->AddText(title, kFont, 0.8f, CSymbolColour(0.5f, 0, width - 1, 1.5f), kWhite, kBlack);
}

CInputPinSymbol* CSymbolLibrary::AddLabelledInput(CSymbol* symbol, int row, int typeCode,
                                                  float labelWidth, const CString& label,
                                                  const CString& helpText)
{
    CInputPinSymbol* pin = symbol->AddInput(typeCode, 0, 2.0f * row + 3.0f, helpText);
    if (!label.IsEmpty()) {
        const CSymbolColour box(0.7f, 2.0f * row + 2.2f, labelWidth, 1.6f);
        symbol->AddText(label, kFont, 0.8f, box, kLabelGrey, kWhite);
    }
    return pin;
}

std::unique_ptr<CSymbol> CSymbolLibrary::MakeConverterSymbol(short id, int inputType,
                                                             int outputType,
                                                             const CString& title)
{
    std::unique_ptr<CSymbol> symbol = NewSymbol(id);
    symbol->SetTitle(title);
    symbol->SetExtent(-1, 0, 6, 2);
    symbol->AddInput(inputType, 0, 1, "");
    symbol->AddOutput(outputType, 4, 1, "");
    symbol->AddRoundRect(0, 0.4f, 4, 1.2f, kBodyGrey);
    return symbol;
}

std::unique_ptr<CSymbol> CSymbolLibrary::MakeValueSymbol(short id, const CString& title,
                                                         int inputType, int outputType)
{
    const float width = std::strcmp(title, "Boolean") == 0 ? 10 : 14;
    std::unique_ptr<CSymbol> symbol = NewSymbol(id);
    symbol->SetTitle(title);
    symbol->SetExtent(-1, -1, width, 4);
    symbol->AddInput(inputType, 0, 1, "");
    symbol->AddOutput(outputType, width - 2, 1, "");
    switch (id) {
    case 11:
    case 29:
    case 88:
    case 406:
        symbol->AddRect(0, -0.4f, width - 2, 2.8f, kValueGreen, kShapeFlag);
        break;
    case 117:
    case 118:
    case 119:
        symbol->AddRect(0, -0.4f, width - 2, 2.8f, kValueRed, kShapeFlag);
        break;
    default:
        break;
    }
    symbol->AddRect(1, 0, width - 4, 2, kWhite, kShapeFlag);
    symbol->AddEditArea(1, 0, width - 4, 2);
    return symbol;
}

namespace {

// The plate colour of a module boundary symbol by the type it carries;
// false for types that get no plate.
bool ModulePlateColour(int typeCode, CSymbolColour& colour)
{
    switch (typeCode) {
    case pf::conn::String:
    case pf::conn::Float:
    case pf::conn::Int:
    case pf::conn::Trigger:
        colour = CSymbolColour(255, 0, 96, 0);
        return true;
    case pf::conn::Midi:
        colour = CSymbolColour(255, 96, 0, 0);
        return true;
    case pf::conn::Poly:
        colour = CSymbolColour(255, 96, 96, 96);
        return true;
    case pf::conn::Mono:
        colour = CSymbolColour(255, 64, 64, 128);
        return true;
    case pf::conn::View:
    case pf::conn::Area:
    case pf::conn::Colour:
    case pf::conn::Bitmap:
    case pf::conn::Pointer:
        colour = CSymbolColour(255, 96, 96, 0);
        return true;
    case pf::conn::Template:
    case pf::conn::Bus:
        colour = CSymbolColour(255, 64, 64, 64);
        return true;
    default:
        return false;
    }
}

} // namespace

std::unique_ptr<CSymbol> CSymbolLibrary::MakeModuleSymbol(short id, const CString& title,
                                                          int typeCode, bool input)
{
    std::unique_ptr<CSymbol> symbol = NewSymbol(id);
    symbol->SetTitle(title);
    symbol->SetExtent(input ? 0 : -1, 0, 8, 2);
    CSymbolColour plate;
    if (ModulePlateColour(typeCode, plate)) {
        symbol->AddRect(0, 0, 7, 2, plate, kShapeFlag);
        symbol->AddText(title, kFont, 1.2f, CSymbolColour(0.2f, 0.2f, 6, 1.6f), plate, kWhite);
    }
    // A module input hands its value on, so its pin is an output; and the
    // other way round.
    if (input)
        symbol->AddOutput(typeCode, 7, 1, "");
    else
        symbol->AddInput(typeCode, 0, 1, "");
    return symbol;
}

std::unique_ptr<CSymbol> CSymbolLibrary::MakeModuleInputSymbol(short id, const CString& title,
                                                               int typeCode)
{
    return MakeModuleSymbol(id, title, typeCode, true);
}

std::unique_ptr<CSymbol> CSymbolLibrary::MakeModuleOutputSymbol(short id, const CString& title,
                                                                int typeCode)
{
    return MakeModuleSymbol(id, title, typeCode, false);
}

namespace {

// The operator signs drawn as strokes, in the order they are compared:
// L = line from (x, y) by (dx, dy) of the width; C = filled circle at (x, y)
// of size dx.
struct OperatorStroke {
    const char* glyph;
    char kind;
    float x, y, dx, dy, width;
};

const OperatorStroke kOperatorStrokes[] = {
    {"Mult", 'L', 1.6f,  1.6f,  0.8f, 0.8f,  0.2f},
    {"Mult", 'L', 1.6f,  2.4f,  0.8f, -0.8f, 0.2f},
    {"Add",  'L', 1.6f,  2.0f,  0.8f, 0.0f,  0.2f},
    {"Add",  'L', 2.0f,  1.6f,  0.0f, 0.8f,  0.2f},
    {"Sub",  'L', 1.6f,  2.0f,  0.8f, 0.0f,  0.2f},
    {"Div",  'L', 1.6f,  2.4f,  0.8f, -0.8f, 0.2f},
    {"Mod",  'L', 1.6f,  2.4f,  0.8f, -0.8f, 0.2f},
    {"Mod",  'C', 1.5f,  1.5f,  0.3f, 0.0f,  0.0f},
    {"Mod",  'C', 2.2f,  2.2f,  0.3f, 0.0f,  0.0f},
    {"<",    'L', 1.8f,  2.0f,  0.4f, -0.3f, 0.1f},
    {"<",    'L', 1.8f,  2.0f,  0.4f, 0.3f,  0.1f},
    {"<=",   'L', 1.8f,  2.0f,  0.4f, -0.3f, 0.1f},
    {"<=",   'L', 1.8f,  2.0f,  0.4f, 0.3f,  0.1f},
    {"<=",   'L', 1.75f, 2.25f, 0.4f, 0.3f,  0.1f},
    {">",    'L', 1.8f,  1.7f,  0.4f, 0.3f,  0.1f},
    {">",    'L', 1.8f,  2.3f,  0.4f, -0.3f, 0.1f},
    {">=",   'L', 1.8f,  1.7f,  0.4f, 0.3f,  0.1f},
    {">=",   'L', 1.8f,  2.3f,  0.4f, -0.3f, 0.1f},
    {">=",   'L', 1.85f, 2.55f, 0.4f, -0.3f, 0.1f},
    {"Or",   'L', 1.8f,  1.6f,  0.0f, 0.8f,  0.2f},
    {"Or",   'L', 2.2f,  1.6f,  0.0f, 0.8f,  0.2f},
};

// Adds the strokes of a sign; false when the glyph has none.
bool AddOperatorStrokes(CSymbol& symbol, const CString& glyph, const CSymbolColour& colour)
{
    bool found = false;
    for (const OperatorStroke& s : kOperatorStrokes) {
        if (std::strcmp(s.glyph, glyph) != 0)
            continue;
        found = true;
        if (s.kind == 'L')
            symbol.AddLine(s.x, s.y, s.dx, s.dy, colour, s.width);
        else
            symbol.AddCircle(s.x, s.y, s.dx, colour, kShapeFlag);
    }
    return found;
}

} // namespace

std::unique_ptr<CSymbol> CSymbolLibrary::MakeOperatorSymbol(short id,
                                                            const CSymbolColour& circleColour,
                                                            const CSymbolColour& glyphColour,
                                                            const CString& glyph, int inputType,
                                                            int outputType)
{
    std::unique_ptr<CSymbol> symbol = NewSymbol(id);
    symbol->SetExtent(-1, 0, 6, 4);
    symbol->AddInput(inputType, 0, 1, "");
    symbol->AddInput(inputType, 0, 3, "");
    symbol->AddOutput(outputType, 4, 2, "");
    symbol->AddCircle(1, 1, 2, circleColour, kShapeFlag);
    if (!AddOperatorStrokes(*symbol, glyph, glyphColour))
        symbol->AddText(glyph, kFont, 1, CSymbolColour(1.5f, 1.4f, 1.2f, 1.2f), circleColour,
                        glyphColour);
    return symbol;
}

std::unique_ptr<CSymbol> CSymbolLibrary::MakeLabelledBoxSymbol(short id,
                                                               const CSymbolColour& boxColour,
                                                               const CSymbolColour& textColour,
                                                               const CString& caption,
                                                               int inputType, int outputType)
{
    std::unique_ptr<CSymbol> symbol = NewSymbol(id);
    symbol->SetTitle(caption);
    symbol->SetExtent(-1, 0, 7, 4);
    symbol->AddInput(inputType, 0, 2, "");
    symbol->AddOutput(outputType, 5, 2, "");
    symbol->AddRect(0, 1, 5, 1.6f, boxColour, kShapeFlag);
    symbol->AddText(caption, kFont, 0.8f, CSymbolColour(0, 1.25f, 5, 1), kClear, textColour);
    return symbol;
}

// ---------------------------------------------------------------------------
// The definition notation

namespace pf {
namespace symdef {

Look PlainLook()
{
    return Look{};
}

Look BoxBody(int rows, float width)
{
    Look look;
    look.kind = LookKind::BoxBody;
    look.rows = rows;
    look.width = width;
    return look;
}

Look Converter(int fromType, int toType)
{
    Look look;
    look.kind = LookKind::Converter;
    look.fromType = fromType;
    look.toType = toType;
    return look;
}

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

Shape Text(const char* text, const char* font, float size, float x, float y, float w,
                   float h, const CSymbolColour& background, const CSymbolColour& textColour)
{
    return Shape{ShapeKind::Text, x, y, w, h, background, textColour, size, text, font};
}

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

Pin InRow(int type, int row, const char* help)
{
    return Pin{false, type, row, 0, 2.0f * row + 3.0f, 0, "", help};
}

Pin InRow(int type, int row, float labelWidth, const char* label, const char* help)
{
    return Pin{false, type, row, 0, 2.0f * row + 3.0f, labelWidth, label, help};
}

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
    const size_t builtInputs = symbol.GetInputs().size();
    const size_t builtOutputs = symbol.GetOutputs().size();
    for (const Pin& pin : def.pins) {
        if (pin.output) {
            if (output++ < builtOutputs) {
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

CSymbol* BuildSymbol(CSymbolLibrary& library, const SymbolDef& def)
{
    std::unique_ptr<CSymbol> symbol = MakeLook(library, def);
    for (const char* tag : def.tags)
        symbol->AddTag(tag);
    AddPins(library, *symbol, def);
    for (const Shape& shape : def.shapes)
        AddShape(*symbol, shape);
    for (size_t i = symbol->GetAreas().size(); i < def.editAreas.size(); ++i) {
        const Area& area = def.editAreas[i];
        symbol->AddEditArea(area.x, area.y, area.w, area.h);
    }
    symbol->SetExtent(def.extent.x, def.extent.y, def.extent.w, def.extent.h);
    return library.StoreSymbol(std::move(symbol));
}

void BuildSymbols(CSymbolLibrary& library, const SymbolDef* defs, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        BuildSymbol(library, defs[i]);
}

} // namespace symdef
} // namespace pf
