/*
 * Keeps one table of creators indexed by type id and makes components from it. Registration fills
 * the table row by row, a lookup answers a slot if it has a creator, and CreateInst makes its
 * checks in turn before calling that creator. A registry scope copies the whole table and writes
 * it back at its end.
 */
#include "core/module/ComponentFactory.h"

#include <algorithm>
#include <array>
#include <new>

#include "core/graph/SynthBase.h"
#include "core/symbol/SymbolLibrary.h"

namespace {

// Ids below this have room in the registry (the symbol table's id count).
constexpr int kIdCount = CSymbolLibrary::kTypeIdCount;

// Read as 137 ("Selector") before the lookup.
constexpr short kSelectorAlias = 444;
constexpr short kSelector = 137;

// Ids whose symbols exist without a component class.
constexpr short kIdsWithoutClass[] = {14, 39, 429, 430, 462, 463};

std::array<pf::ComponentRow, kIdCount>& Registry()
{
    // The empty braces leave each creator null, which is how the other functions recognise a free
    // slot.
    static std::array<pf::ComponentRow, kIdCount> registry{};
    return registry;
}

bool HasNoClass(short typeId)
{
    return std::find(std::begin(kIdsWithoutClass), std::end(kIdsWithoutClass), typeId) !=
           std::end(kIdsWithoutClass);
}

} // namespace

namespace pf {

bool RegisterComponents(const ComponentRow* rows, size_t count)
{
    bool all = true;
    for (size_t i = 0; i < count; ++i) {
        const ComponentRow& row = rows[i];
        if (row.typeId < 1 || row.typeId >= kIdCount || row.typeId == kSelectorAlias ||
            HasNoClass(row.typeId) || !row.create) {
            all = false;
            continue;
        }
        ComponentRow& slot = Registry()[size_t(row.typeId)];
        if (slot.create && slot.create != row.create) {
            all = false;
            continue;
        }
        // The same creator registered again also arrives here and renews the class name.
        slot = row;
    }
    return all;
}

bool UnregisterComponent(short typeId)
{
    if (typeId < 1 || typeId >= kIdCount || !Registry()[size_t(typeId)].create)
        return false;
    Registry()[size_t(typeId)] = ComponentRow{};
    return true;
}

const ComponentRow* FindComponentRow(short typeId)
{
    if (typeId < 1 || typeId >= kIdCount)
        return nullptr;
    const ComponentRow& row = Registry()[size_t(typeId)];
    return row.create ? &row : nullptr;
}

ComponentRegistryScope::ComponentRegistryScope() : m_saved(Registry().begin(), Registry().end()) {}

ComponentRegistryScope::~ComponentRegistryScope()
{
    std::copy(m_saved.begin(), m_saved.end(), Registry().begin());
}

} // namespace pf

CInstBase* CreateInst(CSynthBase* root, CInstModuleBase* parent, short typeId, int gridX,
                      int gridY)
{
    // Replaced before any lookup, so the symbol handed to the creator is that of 137 too.
    if (typeId == kSelectorAlias)
        typeId = kSelector;
    if (typeId < 1 || typeId >= GetSymbolIdCount())
        return nullptr;
    const CSymbol* symbol = GetSymbol(typeId);
    if (!symbol || HasNoClass(typeId))
        return nullptr;
    if (root && root->GetOnePerEngineHolder(typeId))
        return nullptr;
    const pf::ComponentRow* row = pf::FindComponentRow(typeId);
    if (!row)
        return nullptr;
    // Clamped before the narrowing cast: 300 becomes 255, where the bare cast would give 44.
    const BYTE x = BYTE(std::clamp(gridX, 0, 255));
    const BYTE y = BYTE(std::clamp(gridY, 0, 255));
    try {
        return row->create(root, parent, symbol, x, y);
    } catch (const std::bad_alloc&) {
        // A failed allocation reads as null; any other exception from the creator goes on to the
        // caller.
        return nullptr;
    }
}
