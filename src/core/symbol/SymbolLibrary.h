// CSymbolLibrary: the program-wide store of symbols, pin templates and pin
// graphics, and the standard builders in which the symbol of every built-in
// type id is written. Files: SymbolLibrary.cpp, SymbolLibraryBuilders.cpp.
//
// The program has one library, made by an explicit call at start-up before
// the application object runs and before any other thread exists: it builds
// the pin graphics, then the pin templates, then the symbols of all type ids
// by the three range builders that the symbol definitions hand in (ids 1 to
// 140, 141 to 445, 446 to 621, run in that order); the id count 622 is set
// last. Nothing is rebuilt afterwards, so every table is read from any
// thread without locks. The library is destroyed at exit, after the last
// component: symbols first, then the pin graphics, then the templates.
//
// A library can also be built on its own (tests), with any range builders.
#pragma once

#include <array>
#include <memory>

#include "core/symbol/PinTemplates.h"
#include "core/symbol/Symbol.h"
#include "platform/mfc/Object.h"
#include "platform/mfc/String.h"

class CSymbolLibrary;

namespace pf {

// Builds the symbols of one range of type ids into the library, storing
// each with CSymbolLibrary::StoreSymbol.
using SymbolRangeBuilder = void (*)(CSymbolLibrary& library);

// The three range builders of the symbol definitions; a null one builds
// nothing.
struct SymbolRangeBuilders {
    SymbolRangeBuilder ids1To140 = nullptr;
    SymbolRangeBuilder ids141To445 = nullptr;
    SymbolRangeBuilder ids446To621 = nullptr;
};

} // namespace pf

class CSymbolLibrary : public CObject {
public:
    static constexpr int kSymbolTableSize = 1000;
    // One more than the highest type id; the factory accepts ids below it.
    static constexpr int kTypeIdCount = 622;
    static constexpr int kPinTableSize = 100;

    explicit CSymbolLibrary(const pf::SymbolRangeBuilders& builders);
    ~CSymbolLibrary() override;
    CSymbolLibrary(const CSymbolLibrary&) = delete;
    CSymbolLibrary& operator=(const CSymbolLibrary&) = delete;

    // ----- Symbol table. [any]
    // The symbol of a type id; null for an id without one and for any id
    // outside 0 to 999.
    const CSymbol* GetSymbol(int typeId) const;
    // 0 while the symbols are being built, then 622.
    int GetIdCount() const { return m_idCount; }
    // The symbol of the module input (output) component that carries the
    // type of a pin whose graphic is filed under the name index (Poly: 5 on
    // the input side, 6 on the output side); null for any other index.
    const CSymbol* GetModuleInputSymbol(int nameIndex) const;
    const CSymbol* GetModuleOutputSymbol(int nameIndex) const;

    // ----- Pin tables. [any]
    // The graphic filed under a name index (1 to 45); null otherwise.
    const CPinGraphic* GetPinGraphic(int nameIndex) const;
    // The template of a type code (1 to 44); null otherwise.
    const CInputPinSymbol* GetInputPinTemplate(int typeCode) const;
    const COutputPinSymbol* GetOutputPinTemplate(int typeCode) const;
    // Draws the first graphic, from slot 0 upward, filed under the name index
    // into the pixel rectangle; nothing when there is none. [gui]
    void DrawPinGraphic(Gdiplus::Graphics* graphics, int nameIndex, float x, float y, float w,
                        float h) const;

    // ----- Building (range builders, at start-up)
    // A new, empty symbol of this library with the type id.
    std::unique_ptr<CSymbol> NewSymbol(short typeId);
    // Files a symbol under its type id (0 to 999, each once) and gives it
    // back for further additions.
    CSymbol* StoreSymbol(std::unique_ptr<CSymbol> symbol);

    // ----- Standard builders. Positions in grid cells; colours A,R,G,B;
    // texts in "Arial". Those named Make return a new symbol with the type
    // id for the caller to store.

    // The box body of most components: the title, extent (-1, 0, w + 2,
    // 2n + 3), a grey body, a white title bar and the title on it.
    void SetupBoxBody(int rows, CSymbol* symbol, float width, const CString& title);
    // Input pin `row` of a box body at (0, 2·row + 3), with its label (unless
    // empty) drawn in a grey box of the label width beside it. Returns the
    // pin (null when the type code has no template).
    CInputPinSymbol* AddLabelledInput(CSymbol* symbol, int row, int typeCode, float labelWidth,
                                      const CString& label, const CString& helpText);
    std::unique_ptr<CSymbol> MakeConverterSymbol(short id, int inputType, int outputType,
                                                 const CString& title);
    // A value component with an in-place editor: 10 wide when titled
    // "Boolean", else 14; the ids 11, 29, 88, 406 get a green header, 117 to
    // 119 a red one.
    std::unique_ptr<CSymbol> MakeValueSymbol(short id, const CString& title, int inputType,
                                             int outputType);
    // The module boundary components: a coloured plate with the title for
    // the types that have a plate colour, and the one pin.
    std::unique_ptr<CSymbol> MakeModuleInputSymbol(short id, const CString& title,
                                                   int typeCode);
    std::unique_ptr<CSymbol> MakeModuleOutputSymbol(short id, const CString& title,
                                                    int typeCode);
    // A two-input operator drawn as a disc with a sign; the title stays
    // empty. The glyphs "Mult", "Add", "Sub", "Div", "Mod", "<", "<=", ">",
    // ">=" and "Or" are drawn as lines; any other glyph is drawn as text.
    std::unique_ptr<CSymbol> MakeOperatorSymbol(short id, const CSymbolColour& circleColour,
                                                const CSymbolColour& glyphColour,
                                                const CString& glyph, int inputType,
                                                int outputType);
    // A caption on a coloured bar between one input and one output; the
    // title is the caption.
    std::unique_ptr<CSymbol> MakeLabelledBoxSymbol(short id, const CSymbolColour& boxColour,
                                                   const CSymbolColour& textColour,
                                                   const CString& caption, int inputType,
                                                   int outputType);

private:
    void BuildPinGraphics();
    void BuildPinTemplates();
    void AddInputPinTemplate(int typeCode, int nameIndex);
    void AddOutputPinTemplate(int typeCode, int nameIndex);
    void BuildSymbols(const pf::SymbolRangeBuilders& builders);
    std::unique_ptr<CSymbol> MakeModuleSymbol(short id, const CString& title, int typeCode,
                                              bool input);

    std::array<std::unique_ptr<CSymbol>, kSymbolTableSize> m_symbols;
    int m_idCount = 0;
    std::array<std::unique_ptr<CPinGraphic>, kPinTableSize> m_pinGraphics;
    std::array<std::unique_ptr<CInputPinSymbol>, kPinTableSize> m_inputPinTemplates;
    std::array<std::unique_ptr<COutputPinSymbol>, kPinTableSize> m_outputPinTemplates;
};

// ---------------------------------------------------------------------------
// The program's library and the lookups that read it. Every lookup answers
// null (or 0) while there is no library.

namespace pf {

// Builds the program's library; once, at start-up, before any other thread
// exists and before the first component is made. [gui]
void CreateSymbolLibrary(const SymbolRangeBuilders& builders);
// Destroys it, after the last component. [gui]
void DestroySymbolLibrary();
// The program's library, or null. [any]
CSymbolLibrary* GetSymbolLibrary();

// Holds the program's library for the lifetime of a scope (start-up's main,
// a test).
class SymbolLibraryScope {
public:
    explicit SymbolLibraryScope(const SymbolRangeBuilders& builders)
    {
        CreateSymbolLibrary(builders);
    }
    ~SymbolLibraryScope() { DestroySymbolLibrary(); }
    SymbolLibraryScope(const SymbolLibraryScope&) = delete;
    SymbolLibraryScope& operator=(const SymbolLibraryScope&) = delete;
};

// The pin templates of a type code in the program's library. [any]
const CInputPinSymbol* GetInputPinTemplate(int typeCode);
const COutputPinSymbol* GetOutputPinTemplate(int typeCode);

} // namespace pf

// The symbol of a type id in the program's library; null outside 0 to 999.
// [any]
const CSymbol* GetSymbol(int typeId);
// The program's count of type ids: 622 once built, 0 before. [any]
int GetSymbolIdCount();
const CSymbol* GetModuleInputSymbol(int nameIndex);
const CSymbol* GetModuleOutputSymbol(int nameIndex);
void DrawPinGraphic(Gdiplus::Graphics* graphics, int nameIndex, float x, float y, float w,
                    float h);
