#pragma once
// Helpers shared by the symbol tests: an image to draw on, libraries with no
// symbols or with the module boundary symbols, and symbols read back as plain
// values.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/SymbolBuilders.h"
#include "core/symbol/SymbolLibrary.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/PixelProbe.h"
#include "platform/mfc/MessageBox.h"
#include "support/TestEnv.h"

namespace pf_test {

// Pins the fonts of text drawing to the test set; takes effect when it runs
// before the first font of the process is made.
inline void UseTestFonts()
{
    const std::string conf = FixturesDir() + "/fonts/fonts.conf";
    ::setenv("FONTCONFIG_FILE", conf.c_str(), 0);
}

// A transparent image with a graphics object on it (aliased drawing), with
// the test fonts.
struct Canvas {
    struct TestFonts {
        TestFonts() { UseTestFonts(); }
    };

    Canvas(int width, int height) : bitmap(width, height), graphics(&bitmap) {}
    TestFonts fonts;
    Gdiplus::Bitmap bitmap;
    Gdiplus::Graphics graphics;
};

// Builds the module input and output symbols that the module boundary
// lookups name.
inline void BuildModuleBoundarySymbols(CSymbolLibrary& library)
{
    struct Row {
        short inputId, outputId;
        int type;
    };
    const Row rows[] = {
        {2, 4, pf::conn::String},      {3, 5, pf::conn::Float},    {91, 92, pf::conn::Int},
        {73, 74, pf::conn::Midi},      {23, 24, pf::conn::Poly},   {75, 76, pf::conn::Mono},
        {60, 61, pf::conn::View},      {82, 83, pf::conn::Area},   {112, 113, pf::conn::Trigger},
        {80, 81, pf::conn::Colour},    {114, 115, pf::conn::Bitmap},
        {122, 123, pf::conn::Pointer}, {138, 139, pf::conn::Template},
        {135, 136, pf::conn::Bus},
    };
    for (const Row& row : rows) {
        const CString name = ConnectorTypeName(ConnectorTypeToNameIndex(row.type));
        library.StoreSymbol(library.MakeModuleInputSymbol(row.inputId, name, row.type));
        library.StoreSymbol(library.MakeModuleOutputSymbol(row.outputId, name, row.type));
    }
}

// {x, y, width, height} of a symbol, or of a definition's extent.
inline std::vector<double> ExtentOf(const CSymbol& symbol)
{
    double x, y, w, h;
    symbol.GetExtent(x, y, w, h);
    return {x, y, w, h};
}

inline std::vector<double> ExtentOf(const pf::symdef::SymbolDef& def)
{
    return {def.extent.x, def.extent.y, def.extent.w, def.extent.h};
}

// The class of a shape as a letter: R round rect, L line, E ellipse, B rect,
// T text, A arc, O outline.
inline char ShapeKind(const CSymbolShape& shape)
{
    const CSymbolShape* s = &shape;
    return dynamic_cast<const CShapeRoundRect*>(s)        ? 'R'
           : dynamic_cast<const CShapeLine*>(s)           ? 'L'
           : dynamic_cast<const CShapeEllipse*>(s)        ? 'E'
           : dynamic_cast<const CShapeRect*>(s)           ? 'B'
           : dynamic_cast<const CShapeText*>(s)           ? 'T'
           : dynamic_cast<const CShapeArc*>(s)            ? 'A'
           : dynamic_cast<const CShapeEllipseOutline*>(s) ? 'O'
                                                           : '?';
}

// The letters of a symbol's shapes in list order.
inline std::string ShapeKinds(const CSymbol& symbol)
{
    std::string kinds;
    for (const auto& shape : symbol.GetShapes())
        kinds += ShapeKind(*shape);
    return kinds;
}

// Draws a symbol as a schematic shows it: the shapes first, then the pin
// graphics, at grid position (gx, gy).
inline void DrawSymbolWithPins(Gdiplus::Graphics* graphics, const CSymbol& symbol, float zoom, int gx,
                               int gy)
{
    symbol.Draw(graphics, zoom, gx, gy);
    for (const auto& pin : symbol.GetInputs())
        pin->Draw(graphics, zoom, float(gx + pin->GetX()), float(gy + pin->GetY()));
    for (const auto& pin : symbol.GetOutputs())
        pin->Draw(graphics, zoom, float(gx + pin->GetX()), float(gy + pin->GetY()));
}

// The type of the first input (output) in a definition's pin table; 0 when
// it has none.
inline int FirstPinType(const pf::symdef::SymbolDef& def, bool output)
{
    for (const pf::symdef::Pin& pin : def.pins)
        if (pin.output == output)
            return pin.type;
    return 0;
}

// The look of a definition alone, as its standard builder makes it called
// directly; null for a plain look. Written here apart from the definition
// interpreter, so that the tests compare the interpreter with the builders
// rather than with itself.
inline std::unique_ptr<CSymbol> LookAlone(CSymbolLibrary& library, const pf::symdef::SymbolDef& def)
{
    using pf::symdef::LookKind;
    const pf::symdef::Look& look = def.look;
    const int inputType = FirstPinType(def, false);
    const int outputType = FirstPinType(def, true);
    switch (look.kind) {
    case LookKind::Plain:
        return nullptr;
    case LookKind::BoxBody: {
        std::unique_ptr<CSymbol> symbol = library.NewSymbol(def.id);
        library.SetupBoxBody(look.rows, symbol.get(), look.width, def.title);
        return symbol;
    }
    case LookKind::Converter:
        return library.MakeConverterSymbol(def.id, look.fromType, look.toType, def.title);
    case LookKind::Value:
        return library.MakeValueSymbol(def.id, def.title, inputType, outputType);
    case LookKind::ModuleInput:
        return library.MakeModuleInputSymbol(def.id, def.title, look.fromType);
    case LookKind::ModuleOutput:
        return library.MakeModuleOutputSymbol(def.id, def.title, look.fromType);
    case LookKind::Operator:
        return library.MakeOperatorSymbol(def.id, look.colour, look.textColour, look.glyph,
                                          inputType, outputType);
    case LookKind::LabelledBox:
        return library.MakeLabelledBoxSymbol(def.id, look.colour, look.textColour, def.title,
                                             inputType, outputType);
    }
    return nullptr;
}

// A pin's place.
template <class Pin>
inline std::vector<double> PositionOf(const Pin& pin)
{
    return {pin->GetX(), pin->GetY()};
}

// The fixture of the builder tests: a library of its own, and no message
// shown while a test builds.
class SymbolBuilders : public ::testing::Test {
protected:
    void SetUp() override { pf::MessageService::Instance().ClearRecord(); }
    void TearDown() override { EXPECT_TRUE(pf::MessageService::Instance().Recorded().empty()); }

    CSymbolLibrary m_library{pf::SymbolRangeBuilders{}};
};

} // namespace pf_test
