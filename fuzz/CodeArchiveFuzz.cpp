// Fuzz entry of the code-block record reader: the first byte chooses the
// file version (20 to 99), the rest is a block record. A record either fails
// with the archive exception or gives a whole block: its sizes within its
// buffers, its lists parallel, storing and reading it back giving the same
// bytes when it can be stored, binding and dumping it safe.
#include <cstdint>
#include <vector>

#include "codegen/languages/Code.h"
#include "codegen/languages/CodeArchive.h"
#include "codegen/assemblers/AsmTableAddress.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"

namespace {

// Table addresses for the re-binding of the table sites read.
uint32_t FuzzTables(int kind) { return 0x01000000u + uint32_t(kind) * 0x10000u; }

std::vector<BYTE> Stored(const CCode& block) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    block.Store(ar);
    ar.Close();
    return std::vector<BYTE>(file.GetData(), file.GetData() + file.GetLength());
}

void Load(std::vector<BYTE> bytes, CCode& block, int version) {
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CArchive ar(&file, CArchive::load);
    block.Load(ar, version);
}

bool IsWhole(const CCode& block) {
    if (block.m_inNames.size() != block.m_inTypes.size()) return false;
    if (block.m_outNames.size() != block.m_outTypes.size()) return false;
    for (int stage = 0; stage < 4; ++stage) {
        if (block.StageSize(stage) < 0 || block.StageSize(stage) > block.StageCapacity(stage)) return false;
    }
    return true;
}

bool FuzzCodeArchive(const uint8_t* data, size_t size) {
    if (size == 0) return true;
    SetAsmTableAddressSource(&FuzzTables);
    CCode block(nullptr, 0, 0, 0, 0);
    try {
        Load(std::vector<BYTE>(data + 1, data + size), block, 20 + data[0] % 80);
    } catch (const CArchiveException&) {
        return true;
    }
    if (!IsWhole(block)) return false;
    if (block.CanStore()) {
        const std::vector<BYTE> bytes = Stored(block);
        CCode again(nullptr, 0, 0, 0, 0);
        try {
            Load(bytes, again, kCodeFileVersion);
        } catch (const CArchiveException&) {
            return false;
        }
        if (Stored(again) != bytes) return false;
    }
    for (const auto& var : block.m_vars) block.BindVar(var->m_name, 0x40);
    block.Dump();
    return true;
}

} // namespace

#ifdef PF_LIBFUZZER
#include "FuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pf_fuzz::EnterProgramWorld();
    if (!FuzzCodeArchive(data, size))
        __builtin_trap();
    return 0;
}
#endif
