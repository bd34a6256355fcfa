/*
 * Builds the tables of symbols, pin templates and pin graphics once and answers lookups from them.
 * The constructor makes the graphics first, then the templates that hold pointers to them, then
 * hands the library to the range builders, which file each finished symbol with StoreSymbol. The
 * table slots own their objects; lookups give out plain pointers that live as long as the library,
 * and answer null for an index that is out of range or has an empty slot. The free functions at
 * the end forward to one global instance, which is set only when its constructor has finished.
 */
#include "core/symbol/SymbolLibrary.h"

#include <cassert>

#include "core/symbol/ConnectorTypes.h"

CSymbolLibrary::CSymbolLibrary(const pf::SymbolRangeBuilders& builders)
{
    BuildPinGraphics();
    BuildPinTemplates();
    BuildSymbols(builders);
}

// Left to themselves the members would go in reverse order of declaration, with m_symbols,
// declared first, destroyed last; the explicit resets put the symbols first.
CSymbolLibrary::~CSymbolLibrary()
{
    // Symbols point to the templates and graphics, so they go first.
    for (auto& symbol : m_symbols)
        symbol.reset();
    for (auto& graphic : m_pinGraphics)
        graphic.reset();
    for (auto& pinTemplate : m_inputPinTemplates)
        pinTemplate.reset();
    for (auto& pinTemplate : m_outputPinTemplates)
        pinTemplate.reset();
}

// ----- Building -------------------------------------------------------------

void CSymbolLibrary::BuildPinGraphics()
{
    for (int nameIndex = 1; nameIndex < pf::kConnectorTypeNameCount; ++nameIndex)
        m_pinGraphics[nameIndex] = pf::MakePinGraphic(nameIndex);
}

void CSymbolLibrary::BuildPinTemplates()
{
    for (int code = 1; code <= pf::kLastConnectorType; ++code) {
        AddInputPinTemplate(code, ConnectorTypeToNameIndex(code));
        // Output Poly pins file their graphic under a name index of their own.
        AddOutputPinTemplate(code, code == pf::conn::Poly ? pf::kPolyOutputNameIndex
                                                          : ConnectorTypeToNameIndex(code));
    }
}

// Gives the template a plain pointer to a graphic that the library owns, so the graphic must have
// been built before.
void CSymbolLibrary::AddInputPinTemplate(int typeCode, int nameIndex)
{
    assert(pf::IsPinConnectorType(typeCode));
    m_inputPinTemplates[typeCode] =
        std::make_unique<CInputPinSymbol>(typeCode, GetPinGraphic(nameIndex));
}

void CSymbolLibrary::AddOutputPinTemplate(int typeCode, int nameIndex)
{
    assert(pf::IsPinConnectorType(typeCode));
    m_outputPinTemplates[typeCode] =
        std::make_unique<COutputPinSymbol>(typeCode, GetPinGraphic(nameIndex));
}

void CSymbolLibrary::BuildSymbols(const pf::SymbolRangeBuilders& builders)
{
    for (auto& symbol : m_symbols)
        symbol.reset();
    // Stays zero while the builders run, although GetSymbol already finds the symbols stored so
    // far.
    m_idCount = 0;
    // The builders get the library as an argument because the program's global pointer is not set
    // until the constructor returns; the free lookups would answer null to them.
    for (pf::SymbolRangeBuilder build :
         {builders.ids1To140, builders.ids141To445, builders.ids446To621})
        if (build)
            build(*this);
    // Last: the factory takes a non-zero count as "the symbols are built".
    m_idCount = kTypeIdCount;
}

std::unique_ptr<CSymbol> CSymbolLibrary::NewSymbol(short typeId)
{
    auto symbol = std::make_unique<CSymbol>(this);
    symbol->SetTypeId(typeId);
    return symbol;
}

CSymbol* CSymbolLibrary::StoreSymbol(std::unique_ptr<CSymbol> symbol)
{
    assert(symbol && symbol->GetLibrary() == this);
    const int id = symbol->GetTypeId();
    assert(id >= 0 && id < kSymbolTableSize);
    // Ids 622 to 999 fit the table too. In a build without asserts an id such as 1000 returns null
    // here, and the symbol is destroyed with the parameter.
    if (id < 0 || id >= kSymbolTableSize)
        return nullptr;
    assert(!m_symbols[id] && "a type id is defined once");
    m_symbols[id] = std::move(symbol);
    return m_symbols[id].get();
}

// ----- Lookups --------------------------------------------------------------

const CSymbol* CSymbolLibrary::GetSymbol(int typeId) const
{
    // The table has 1000 slots but type ids end at 621, so an id within the range can still meet
    // an empty slot and give null.
    if (typeId < 0 || typeId >= kSymbolTableSize)
        return nullptr;
    return m_symbols[typeId].get();
}

namespace {

// The module boundary components by the name index of the type they carry;
// 0 where the type has none.
struct ModuleBoundaryRow {
    int nameIndex;
    short inputId;
    short outputId;
};

// Poly has one row per side, each with 0 for the other: index 5 finds input component 23 but no
// output one, index 6 finds output component 24 but no input one.
const ModuleBoundaryRow kModuleBoundaryRows[] = {
    {1, 2, 4},       // String
    {2, 3, 5},       // Float
    {3, 91, 92},     // Int
    {4, 73, 74},     // Midi
    {5, 23, 0},      // Poly, input side
    {6, 0, 24},      // Poly, output side
    {7, 75, 76},     // Mono
    {8, 60, 61},     // View
    {9, 82, 83},     // Area
    {10, 112, 113},  // Trigger
    {14, 80, 81},    // Colour
    {17, 114, 115},  // Bitmap
    {20, 122, 123},  // Pointer
    {21, 138, 139},  // Template
    {22, 135, 136},  // Bus
};

const ModuleBoundaryRow* FindModuleBoundaryRow(int nameIndex)
{
    for (const ModuleBoundaryRow& row : kModuleBoundaryRows)
        if (row.nameIndex == nameIndex)
            return &row;
    return nullptr;
}

} // namespace

const CSymbol* CSymbolLibrary::GetModuleInputSymbol(int nameIndex) const
{
    const ModuleBoundaryRow* row = FindModuleBoundaryRow(nameIndex);
    // The id is tested before the lookup so that 0 means null and not whatever is filed under type
    // id 0.
    return row && row->inputId ? GetSymbol(row->inputId) : nullptr;
}

const CSymbol* CSymbolLibrary::GetModuleOutputSymbol(int nameIndex) const
{
    const ModuleBoundaryRow* row = FindModuleBoundaryRow(nameIndex);
    return row && row->outputId ? GetSymbol(row->outputId) : nullptr;
}

const CPinGraphic* CSymbolLibrary::GetPinGraphic(int nameIndex) const
{
    if (nameIndex < 0 || nameIndex >= kPinTableSize)
        return nullptr;
    return m_pinGraphics[nameIndex].get();
}

const CInputPinSymbol* CSymbolLibrary::GetInputPinTemplate(int typeCode) const
{
    // Codes beyond 44 never index the table.
    return pf::IsPinConnectorType(typeCode) ? m_inputPinTemplates[typeCode].get() : nullptr;
}

const COutputPinSymbol* CSymbolLibrary::GetOutputPinTemplate(int typeCode) const
{
    return pf::IsPinConnectorType(typeCode) ? m_outputPinTemplates[typeCode].get() : nullptr;
}

void CSymbolLibrary::DrawPinGraphic(Gdiplus::Graphics* graphics, int nameIndex, float x,
                                    float y, float w, float h) const
{
    // Compares each graphic's own name index instead of using nameIndex as a subscript, so any
    // value can be passed; one without a match draws nothing.
    for (int slot = 0; slot < pf::kConnectorTypeNameCount; ++slot) {
        const CPinGraphic* graphic = m_pinGraphics[slot].get();
        if (graphic && graphic->GetNameIndex() == nameIndex) {
            graphic->DrawInRect(graphics, x, y, w, h);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// The program's library

namespace {

// Set once at start-up before other threads exist, cleared at exit after
// they are gone; read without locks in between.
CSymbolLibrary* g_pSymbolLibrary = nullptr;

} // namespace

void pf::CreateSymbolLibrary(const SymbolRangeBuilders& builders)
{
    assert(g_pSymbolLibrary == nullptr && "the symbol library is built once");
    delete g_pSymbolLibrary;
    g_pSymbolLibrary = new CSymbolLibrary(builders);
}

// Clearing the pointer makes later lookups answer null; a second call deletes a null pointer,
// which does nothing.
void pf::DestroySymbolLibrary()
{
    delete g_pSymbolLibrary;
    g_pSymbolLibrary = nullptr;
}

CSymbolLibrary* pf::GetSymbolLibrary()
{
    return g_pSymbolLibrary;
}

const CInputPinSymbol* pf::GetInputPinTemplate(int typeCode)
{
    return g_pSymbolLibrary ? g_pSymbolLibrary->GetInputPinTemplate(typeCode) : nullptr;
}

const COutputPinSymbol* pf::GetOutputPinTemplate(int typeCode)
{
    return g_pSymbolLibrary ? g_pSymbolLibrary->GetOutputPinTemplate(typeCode) : nullptr;
}

const CSymbol* GetSymbol(int typeId)
{
    return g_pSymbolLibrary ? g_pSymbolLibrary->GetSymbol(typeId) : nullptr;
}

// For callers the count goes from 0 to 622 in one step, when the finished library is assigned to
// the global pointer.
int GetSymbolIdCount()
{
    return g_pSymbolLibrary ? g_pSymbolLibrary->GetIdCount() : 0;
}

const CSymbol* GetModuleInputSymbol(int nameIndex)
{
    return g_pSymbolLibrary ? g_pSymbolLibrary->GetModuleInputSymbol(nameIndex) : nullptr;
}

const CSymbol* GetModuleOutputSymbol(int nameIndex)
{
    return g_pSymbolLibrary ? g_pSymbolLibrary->GetModuleOutputSymbol(nameIndex) : nullptr;
}

// Draws nothing while there is no library, so drawing code need not test for one.
void DrawPinGraphic(Gdiplus::Graphics* graphics, int nameIndex, float x, float y, float w,
                    float h)
{
    if (g_pSymbolLibrary)
        g_pSymbolLibrary->DrawPinGraphic(graphics, nameIndex, x, y, w, h);
}
