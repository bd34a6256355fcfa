// A stand-in for a run-time program: it reads the package at the end of its
// own file as the start-up does and writes the plain stream of its first
// schematic entry to standard output, preceded by "files=<n>\n". Without a
// package it exits with 3 after the reader's message.
#include <cstdio>
#include <vector>

#include "files/Package.h"
#include "files/SchematicArchive.h"
#include "platform/mfc/Archive.h"
#include "platform/win32/Paths.h"

namespace {

std::vector<BYTE> ReadRest(CArchive& ar)
{
    std::vector<BYTE> bytes(size_t(ar.BytesLeft()));
    if (!bytes.empty())
        ar.Read(bytes.data(), UINT(bytes.size()));
    return bytes;
}

std::vector<BYTE> PlainStream(CFile* file)
{
    file->SeekToBegin();
    if (CSchematicArchive::IsZipArchive(file, true)) {
        CSchematicArchive archive(file, true, true);
        std::vector<BYTE> bytes = ReadRest(archive.GetArchive());
        archive.Close();
        return bytes;
    }
    CArchive archive(file, CArchive::load, 4096);
    std::vector<BYTE> bytes = ReadRest(archive);
    archive.Close();
    return bytes;
}

} // namespace

int main()
{
    CPackageReader reader;
    const std::vector<CFile*> files = reader.Open(CString(pf::GetModuleFileName()));
    if (files.empty())
        return 3;
    int status = 0;
    try {
        const std::vector<BYTE> stream = PlainStream(files.front());
        std::printf("files=%zu\n", files.size());
        std::fwrite(stream.data(), 1, stream.size(), stdout);
    } catch (const CException& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 4;
    }
    for (CFile* file : files)
        delete file;
    return status;
}
