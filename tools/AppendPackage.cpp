// pf_append_package: copies a run-time program and appends a package with one
// schematic entry, the way the exporter writes a stand-alone application.
//
//   pf_append_package [--plain] [--entry NAME] RUNTIME SCHEMATIC TARGET
//
// SCHEMATIC is a file holding a schematic stream. By default it is stored as
// a scrambled schematic archive (the exporter with "File Compression" on);
// --plain stores the stream unchanged. NAME defaults to "mod.pfe".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/Package.h"
#include "files/SchematicArchive.h"
#include "platform/mfc/File.h"

namespace {

const char* const kUsage = "usage: pf_append_package [--plain] [--entry NAME] RUNTIME SCHEMATIC TARGET\n";

const char* ResultText(int code)
{
    switch (code) {
    case kPackageCannotOpen: return "the package file cannot be opened";
    case kPackageInvalidSignature: return "invalid signature";
    case kPackageSuccess: return "success";
    case kPackageCopyFailed: return "copying the run-time program to the target failed";
    case kPackageNothingToDo: return "nothing to do";
    case kPackageCannotWrite: return "the target cannot be written";
    case kPackageReopenFailed: return "the package file cannot be opened again";
    case kPackageNoRoom: return "the target's disk has no room left";
    default: return "unknown result";
    }
}

// The schematic stream as the package entry stores it.
bool MakeEntry(const char* schematicPath, bool plain, CMemFile& entry)
{
    FileBuffer stream;
    const bool read = AppendFileToBuffer(stream, schematicPath);
    if (!read) {
        std::fprintf(stderr, "pf_append_package: cannot read %s\n", schematicPath);
        std::free(stream.m_pData);
        return false;
    }
    try {
        if (plain) {
            entry.Write(stream.m_pData, UINT(stream.m_used));
        } else {
            CSchematicArchive archive(&entry, false, true);
            archive.GetArchive().Write(stream.m_pData, UINT(stream.m_used));
            archive.Close();
        }
    } catch (const CException& e) {
        std::fprintf(stderr, "pf_append_package: %s\n", e.what());
        std::free(stream.m_pData);
        return false;
    }
    std::free(stream.m_pData);
    entry.SeekToBegin();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    bool plain = false;
    const char* entryName = "mod.pfe";
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plain") == 0) {
            plain = true;
        } else if (std::strcmp(argv[i], "--entry") == 0 && i + 1 < argc) {
            entryName = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fputs(kUsage, stderr);
            return 2;
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.size() != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    CMemFile entry;
    if (!MakeEntry(paths[1], plain, entry))
        return 1;
    CPackageWriter writer;
    writer.Reset();
    if (!writer.AddEntry(&entry, entryName)) {
        std::fprintf(stderr, "pf_append_package: the entry name is too long\n");
        return 1;
    }
    const int code = writer.CopyAndAppend(paths[0], paths[2]);
    if (code != kPackageSuccess) {
        std::fprintf(stderr, "pf_append_package: %s (%d)\n", ResultText(code), code);
        return 1;
    }
    return 0;
}
