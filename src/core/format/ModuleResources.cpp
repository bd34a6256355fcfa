/*
 * Keeps a process-wide table from resource numbers to constant bytes and builds modules from them.
 * LoadBuiltinModule looks a number up, checks the six-byte header against the registered size, and
 * passes the record behind it to ReadModuleRecord. The table stores bare pointers, so registered
 * bytes must stay valid as long as their entry is used.
 */
#include "core/format/ModuleResources.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

#include "core/format/ModuleRecords.h"
#include "core/module/InstCustom.h"
#include "core/symbol/SymbolLibrary.h"
#include "platform/mfc/MessageBox.h"

namespace {

// The resources of the program, by number. Like the resource section of a
// program file it is one table for the whole process.
std::map<int, pf::ModuleResource>& Resources()
{
    static std::map<int, pf::ModuleResource> resources;
    return resources;
}

// The resource wrapper: the record's length and format version.
constexpr size_t kHeaderBytes = 6;

} // namespace

bool pf::RegisterModuleResource(int resourceId, const BYTE* data, size_t size)
{
    if (!data || size == 0)
        return false;
    // An existing entry is left untouched by emplace. The comparison is by address and size, so
    // equal bytes at another address are refused.
    auto [at, inserted] = Resources().emplace(resourceId, ModuleResource{data, size});
    return inserted || (at->second.data == data && at->second.size == size);
}

bool pf::UnregisterModuleResource(int resourceId)
{
    return Resources().erase(resourceId) != 0;
}

pf::ModuleResource pf::FindModuleResource(int resourceId)
{
    const auto at = Resources().find(resourceId);
    return at == Resources().end() ? ModuleResource{} : at->second;
}

CInstCustom* LoadBuiltinModule(int resourceId, CSynthBase* root)
{
    const pf::ModuleResource resource = pf::FindModuleResource(resourceId);
    if (!resource.data) {
        ReportMessage("LoadBuiltinModule> no MODULE resource %d", resourceId);
        return nullptr;
    }
    uint32_t length = 0;
    uint16_t version = 0;
    if (resource.size >= kHeaderBytes) {
        // Copied with memcpy because the bytes need not be aligned for a uint32_t; the version
        // follows at offset 4.
        std::memcpy(&length, resource.data, sizeof length);
        std::memcpy(&version, resource.data + sizeof length, sizeof version);
    }
    // The size test comes first so that the subtraction cannot wrap. A resource of 20 bytes allows
    // a length of at most 14.
    if (resource.size < kHeaderBytes || length > resource.size - kHeaderBytes) {
        ReportMessage("LoadBuiltinModule> MODULE resource %d is damaged", resourceId);
        return nullptr;
    }
    // The unique_ptr deletes the partly read module when reading fails.
    auto module = std::make_unique<CInstCustom>(root, nullptr, GetSymbol(1), 0, 0);
    if (!pf::ReadModuleRecord(*module, resource.data + kHeaderBytes, length, version))
        return nullptr;
    // Drops a shared id that the record may have set, before the after-load step runs.
    module->SetSharedId(0);
    module->OnAfterLoad();
    return module.release();
}
