// CSymbolLibrary: the standard builders, the looks that most symbol
// definitions share (SymbolBuilders.h names them in its notation).
#include "core/symbol/SymbolLibrary.h"

#include <cstring>

#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/SymbolBuilders.h"

namespace {

using pf::symdef::kBlack;
using pf::symdef::kBodyGrey;
using pf::symdef::kClear;
using pf::symdef::kGreen;
using pf::symdef::kGrey;
using pf::symdef::kRed;
using pf::symdef::kWhite;

// Each text the builders here add uses this face; only the size and the box differ.
const char* const kFont = "Arial";
// The flag byte stored with rectangles and circles; nothing reads it.
constexpr BYTE kLibraryShapeFlag = 1;

} // namespace

// Lays out a box for inputs stacked two cells apart under a header. The height has to agree with
// AddLabelledInput, which puts row r (counted from 0) at y = 2r + 3: three rows give a height of 9
// with pins at 3, 5 and 7, leaving two cells below the last one. No pins are added here.
void CSymbolLibrary::SetupBoxBody(int rows, CSymbol* symbol, float width, const CString& title)
{
    const float height = 2.0f * rows + 3.0f;
    symbol->SetTitle(title);
    // One cell beyond the body on the left and on the right, where the pins sit: a body 10 wide
    // gets an extent from -1 to 11.
    symbol->SetExtent(-1, 0, width + 2, height);
    symbol->AddRoundRect(0, 0, width, height, kBodyGrey);
    symbol->AddRoundRect(0, 0, width, 1.5f, kWhite);
    // CSymbolColour serves here as four plain numbers: the x, y, width and height of the text's
    // box. The text's own background is white like the header, so its box does not stand out.
    symbol->AddText(title, kFont, 0.8f, CSymbolColour(0.5f, 0, width - 1, 1.5f), kWhite, kBlack);
}

// Adds one input on the left edge of a box laid out by SetupBoxBody and hands back what AddInput
// returned. The row is not checked against the number of rows the box was sized for.
CInputPinSymbol* CSymbolLibrary::AddLabelledInput(CSymbol* symbol, int row, int typeCode,
                                                  float labelWidth, const CString& label,
                                                  const CString& helpText)
{
    CInputPinSymbol* pin = symbol->AddInput(typeCode, 0, 2.0f * row + 3.0f, helpText);
    // With an empty label the pin is still made, just without a text beside it.
    if (!label.IsEmpty()) {
        // Centred on the pin: row 0 spans y 2.2 to 3.8, whose middle is the pin's y of 3. The 0.7
        // keeps the text clear of the pin at x = 0.
        const CSymbolColour box(0.7f, 2.0f * row + 2.2f, labelWidth, 1.6f);
        symbol->AddText(label, kFont, 0.8f, box, kGrey, kWhite);
    }
    return pin;
}

// A plain bar with one pin at each end. The title is only stored, as no text is added for it.
std::unique_ptr<CSymbol> CSymbolLibrary::MakeConverterSymbol(short id, int inputType,
                                                             int outputType,
                                                             const CString& title)
{
    std::unique_ptr<CSymbol> symbol = NewSymbol(id);
    symbol->SetTitle(title);
    symbol->SetExtent(-1, 0, 6, 2);
    symbol->AddInput(inputType, 0, 1, "");
    symbol->AddOutput(outputType, 4, 1, "");
    // From y 0.4 to 1.6, so that the pins at y = 1 meet the bar at mid-height.
    symbol->AddRoundRect(0, 0.4f, 4, 1.2f, kBodyGrey);
    return symbol;
}

// Builds an editable field with an input on the left and an output on the right; the id alone
// decides whether a coloured frame surrounds it.
std::unique_ptr<CSymbol> CSymbolLibrary::MakeValueSymbol(short id, const CString& title,
                                                         int inputType, int outputType)
{
    // This is the width of the extent; the rest derives from it. 14 puts the output at x = 12 and
    // makes the field 10 wide, while "Boolean" (exact spelling and case) gives 8 and 6.
    const float width = std::strcmp(title, "Boolean") == 0 ? 10 : 14;
    std::unique_ptr<CSymbol> symbol = NewSymbol(id);
    symbol->SetTitle(title);
    symbol->SetExtent(-1, -1, width, 4);
    symbol->AddInput(inputType, 0, 1, "");
    symbol->AddOutput(outputType, width - 2, 1, "");
    // The frame is added before the white field, which covers its middle and leaves a cell of
    // colour at each side and 0.4 above and below. Ids not listed get the field alone.
    switch (id) {
    case 11:
    case 29:
    case 88:
    case 406:
        symbol->AddRect(0, -0.4f, width - 2, 2.8f, kGreen, kLibraryShapeFlag);
        break;
    case 117:
    case 118:
    case 119:
        symbol->AddRect(0, -0.4f, width - 2, 2.8f, kRed, kLibraryShapeFlag);
        break;
    default:
        break;
    }
    symbol->AddRect(1, 0, width - 4, 2, kWhite, kLibraryShapeFlag);
    // Must stay the same rectangle as the white field above, or typing would happen beside what is
    // drawn.
    symbol->AddEditArea(1, 0, width - 4, 2);
    return symbol;
}

namespace {

// The plate colour of a module boundary symbol by the type it carries;
// false for types that get no plate.
bool ModulePlateColour(int typeCode, CSymbolColour& colour)
{
    // The colour is written only on the paths that return true, so a caller must test the result
    // before using it.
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

// Shared by the input and output variants, which differ in the side of the pin and in the extent.
std::unique_ptr<CSymbol> CSymbolLibrary::MakeModuleSymbol(short id, const CString& title,
                                                          int typeCode, bool input)
{
    std::unique_ptr<CSymbol> symbol = NewSymbol(id);
    symbol->SetTitle(title);
    // The spare cell goes to the side with the pin: 0 to 8 for an input, whose pin is at x = 7,
    // and -1 to 7 for an output, whose pin is at x = 0.
    symbol->SetExtent(input ? 0 : -1, 0, 8, 2);
    CSymbolColour plate;
    // A type without a plate gets no title text either; only the pin and the extent remain.
    if (ModulePlateColour(typeCode, plate)) {
        symbol->AddRect(0, 0, 7, 2, plate, kLibraryShapeFlag);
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
    // True selects the output pin on the right edge.
    return MakeModuleSymbol(id, title, typeCode, true);
}

std::unique_ptr<CSymbol> CSymbolLibrary::MakeModuleOutputSymbol(short id, const CString& title,
                                                                int typeCode)
{
    // False selects the input pin on the left edge.
    return MakeModuleSymbol(id, title, typeCode, false);
}

namespace {

// The operator signs drawn as strokes, in the order they are compared:
// L = line from (x, y) by (dx, dy) of the width; C = filled circle at (x, y)
// of size dx.
struct OperatorStroke {
    // Repeated on each row of a sign, since a sign is the set of rows with its name.
    const char* glyph;
    char kind;
    // For a circle dy and width are not used and stay 0.
    float x, y, dx, dy, width;
};

// Coordinates are those of the finished symbol, whose circle spans 1 to 3 and so has its centre at
// (2, 2). "Mult" crosses there: one stroke runs from (1.6, 1.6) to (2.4, 2.4), the other from
// (1.6, 2.4) to (2.4, 1.6). Moving the circle in MakeOperatorSymbol means moving these too.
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
    // Runs through the whole table instead of stopping at the first match, because a sign may need
    // up to three rows.
    for (const OperatorStroke& s : kOperatorStrokes) {
        // Whole names are compared, so "<" does not pick up the rows of "<=".
        if (std::strcmp(s.glyph, glyph) != 0)
            continue;
        found = true;
        if (s.kind == 'L')
            symbol.AddLine(s.x, s.y, s.dx, s.dy, colour, s.width);
        else
            symbol.AddCircle(s.x, s.y, s.dx, colour, kLibraryShapeFlag);
    }
    return found;
}

} // namespace

// Two inputs of one type on the left, one output on the right, and a sign on a circle between
// them. No title is set here.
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
    symbol->AddCircle(1, 1, 2, circleColour, kLibraryShapeFlag);
    // The circle goes in first, as the sign lies on it. A glyph without rows in the table, such as
    // "And", is written out as text, with the circle's colour behind it.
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
    symbol->AddRect(0, 1, 5, 1.6f, boxColour, kLibraryShapeFlag);
    // The clear background lets the box colour show behind the caption.
    symbol->AddText(caption, kFont, 0.8f, CSymbolColour(0, 1.25f, 5, 1), kClear, textColour);
    return symbol;
}
