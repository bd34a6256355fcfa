#pragma once
// Helpers shared by the symbol tests: an image to draw on, and libraries
// with no symbols or with the module boundary symbols.
#include <cstdlib>
#include <memory>
#include <string>

#include "core/ConnectorTypes.h"
#include "core/SymbolLibrary.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/PixelProbe.h"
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

} // namespace pf_test
