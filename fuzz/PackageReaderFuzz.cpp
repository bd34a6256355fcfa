#include "FuzzTargets.h"

#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "files/Package.h"
#include "files/SchematicArchive.h"
#include "platform/mfc/Archive.h"

namespace pf_fuzz {
namespace {

// The input as a file of its own, without touching the disk.
class MemoryBackedFile {
public:
    MemoryBackedFile(const uint8_t* data, size_t size) : m_fd(::memfd_create("package-fuzz", MFD_CLOEXEC))
    {
        for (size_t done = 0; m_fd >= 0 && done < size;) {
            const ssize_t n = ::write(m_fd, data + done, size - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
    }
    ~MemoryBackedFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool IsOpen() const { return m_fd >= 0; }
    CString Path() const { return CString(("/proc/self/fd/" + std::to_string(m_fd)).c_str()); }

private:
    int m_fd;
};

// What the start-up does with the first schematic entry.
void ReadLikeStartUp(CFile* file)
{
    try {
        int32_t width = 0, height = 0;
        if (CSchematicArchive::IsZipArchive(file, true)) {
            CSchematicArchive archive(file, true, true);
            archive.GetArchive() >> width >> height;
            archive.Close();
        } else {
            CArchive archive(file, CArchive::load, 4096);
            archive >> width >> height;
            archive.Close();
        }
    } catch (const CException&) {
        // A short or broken stream is reported by the loader; not a fault here.
    }
}

} // namespace

bool FuzzPackageReader(const uint8_t* data, size_t size)
{
    MemoryBackedFile input(data, size);
    if (!input.IsOpen())
        return true;
    bool held = true;
    CPackageReader reader;
    const std::vector<CFile*> files = reader.Open(input.Path());
    held = held && files.size() <= kMaxPackageEntries;
    for (CFile* file : files) {
        held = held && file->GetLength() <= size;
        ReadLikeStartUp(file);
    }
    // A second opening of the same path hands out the same files.
    held = held && reader.Open(input.Path()) == files;
    for (CFile* file : files)
        delete file;
    return held;
}

} // namespace pf_fuzz

#ifdef PF_LIBFUZZER
#include "FuzzMain.h"
PF_FUZZ_MAIN(pf_fuzz::FuzzPackageReader)
#endif
