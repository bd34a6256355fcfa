// A component's stored data (LoadData and SaveData) to and from bytes, for
// the fuzz entries of component records and the suites that run them.
#pragma once

#include <cstddef>
#include <vector>

#include "core/graph/InstBase.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"

namespace pf_fuzz {

inline std::vector<BYTE> SaveComponentData(CInstBase& inst)
{
    CMemFile file(1024);
    CArchive archive(&file, CArchive::store, 4096);
    inst.SaveData(archive);
    archive.Close();
    return std::vector<BYTE>(file.GetData(), file.GetData() + file.GetLength());
}

// False when the load stopped with an exception (the archive ran out or the
// record was damaged).
inline bool LoadComponentData(CInstBase& inst, const BYTE* data, size_t size, WORD version)
{
    try {
        CMemFile file(const_cast<BYTE*>(data), UINT(size), 0);
        CArchive archive(&file, CArchive::load, 4096);
        inst.LoadData(archive, version);
        archive.Close();
    } catch (const CException&) {
        return false;
    }
    return true;
}

} // namespace pf_fuzz
