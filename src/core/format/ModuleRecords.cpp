// The module record in bytes and in files (ModuleRecords.h).
#include "core/format/ModuleRecords.h"

#include <algorithm>

#include "core/format/LoadProgress.h"
#include "core/module/InstCustom.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Paths.h"

// ===========================================================================
// Records in bytes and files
// ===========================================================================

bool pf::ReadModuleRecord(CInstCustom& module, const BYTE* data, size_t size, WORD fileVersion)
{
    try {
        // The archive only reads: the bytes are the caller's.
        CMemFile file(const_cast<BYTE*>(data), UINT(std::min(size, CMemFile::kMaxSize)), 0);
        CArchive archive(&file, CArchive::load, 4096);
        // This check consumes the type id, so LoadBin starts at the field after it.
        if (archive.ReadWord() != 1) {
            ReportMessage("CInstCustom::LoadBin> the data does not start with a module record");
            return false;
        }
        module.LoadBin(archive, fileVersion);
        archive.Close();
    } catch (const CException&) {
        ReportMessage("CInstCustom::LoadBin> the module record of %s is damaged or incomplete",
                      module.m_caption.IsEmpty() ? "a module" : module.m_caption.GetString());
        return false;
    }
    // A cancelled pass makes the readers return early without an exception, so it has to be asked
    // for here; otherwise a partly read module would count as whole.
    return !pf::IsPassCancelled(module.GetRoot());
}

bool pf::WriteModuleRecord(CInstCustom& module, std::vector<BYTE>& bytes)
{
    bytes.clear();
    CMemFile file(1024);
    try {
        CArchive archive(&file, CArchive::store, 4096);
        module.SaveBin(archive);
        // The archive buffers its output: without Close the last bytes would be missing from the
        // memory file copied below. It stands inside the try because flushing can throw.
        archive.Close();
    } catch (const CException&) {
        return false;
    }
    // After a cancelled pass the bytes are filled although the result is false; after an exception
    // they stay empty.
    bytes.assign(file.GetData(), file.GetData() + file.GetLength());
    return !pf::IsPassCancelled(module.GetRoot());
}

bool pf::SaveModuleFile(CInstCustom& module, const CString& path)
{
    std::vector<BYTE> bytes;
    // The whole record is built in memory before the disk is touched, so a refused or cancelled
    // save creates no temporary file.
    if (!WriteModuleRecord(module, bytes))
        return false;
    const std::string target = ToNativePath(path.std());
    const CString temporary((target + ".saving").c_str());
    CFile file;
    if (!file.Open(temporary, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) {
        ReportMessage("Could not save %s", path.GetString());
        return false;
    }
    try {
        file.Write(bytes.data(), UINT(bytes.size()));
        // Closed before the rename, so that a late write error surfaces while the old file is
        // still in place.
        file.Close();
        CFile::Rename(temporary, target.c_str());
    } catch (const CException&) {
        // Abort closes the file without throwing, and it must be closed before it can be removed.
        file.Abort();
        // A failed removal is swallowed so that the message and the false result still follow.
        try {
            CFile::Remove(temporary);
        } catch (const CException&) {
        }
        ReportMessage("Could not save %s", path.GetString());
        return false;
    }
    return true;
}
