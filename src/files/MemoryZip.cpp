#include "files/MemoryZip.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include <minizip/unzip.h>
#include <minizip/zip.h>

namespace pf {
namespace {

// One container in memory as minizip sees a file: reading from a fixed
// block, or writing into a vector that may not grow beyond a limit.
struct MemoryStream {
    const BYTE* readData = nullptr;
    std::vector<BYTE>* writeData = nullptr;
    size_t size = 0;
    size_t limit = 0;
    size_t position = 0;
    bool error = false;
};

voidpf ZCALLBACK OpenStream(voidpf, const void* filename, int)
{
    // The "file name" handed to the library is the stream itself.
    return const_cast<void*>(filename);
}

uLong ZCALLBACK ReadStream(voidpf, voidpf stream, void* buf, uLong size)
{
    MemoryStream& s = *static_cast<MemoryStream*>(stream);
    if (!s.readData || s.position >= s.size)
        return 0;
    const size_t count = std::min<size_t>(size, s.size - s.position);
    std::memcpy(buf, s.readData + s.position, count);
    s.position += count;
    return uLong(count);
}

uLong ZCALLBACK WriteStream(voidpf, voidpf stream, const void* buf, uLong size)
{
    MemoryStream& s = *static_cast<MemoryStream*>(stream);
    if (!s.writeData || size > s.limit || s.position > s.limit - size) {
        s.error = true;
        return 0;
    }
    const size_t end = s.position + size;
    if (end > s.writeData->size())
        s.writeData->resize(end);
    std::memcpy(s.writeData->data() + s.position, buf, size);
    s.position = end;
    s.size = s.writeData->size();
    return size;
}

ZPOS64_T ZCALLBACK TellStream(voidpf, voidpf stream)
{
    return static_cast<MemoryStream*>(stream)->position;
}

long ZCALLBACK SeekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    MemoryStream& s = *static_cast<MemoryStream*>(stream);
    ZPOS64_T base;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = s.position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = s.size; break;
    default: return -1;
    }
    if (offset > s.size - base)
        return -1;
    s.position = size_t(base + offset);
    return 0;
}

int ZCALLBACK CloseStream(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK StreamError(voidpf, voidpf stream)
{
    return static_cast<MemoryStream*>(stream)->error ? 1 : 0;
}

zlib_filefunc64_def MemoryFunctions()
{
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenStream;
    functions.zread_file = ReadStream;
    functions.zwrite_file = WriteStream;
    functions.ztell64_file = TellStream;
    functions.zseek64_file = SeekStream;
    functions.zclose_file = CloseStream;
    functions.zerror_file = StreamError;
    return functions;
}

} // namespace

UnzipResult UnzipFirstEntry(const BYTE* data, size_t size, CFile& out, size_t limit)
{
    MemoryStream stream;
    stream.readData = data;
    stream.size = data ? size : 0;
    zlib_filefunc64_def functions = MemoryFunctions();
    unzFile zip = unzOpen2_64(&stream, &functions);
    if (!zip)
        return UnzipResult::kNotZip;
    unz_file_info64 info{};
    if (unzGoToFirstFile(zip) != UNZ_OK
        || unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK
        || unzOpenCurrentFile(zip) != UNZ_OK) {
        unzClose(zip);
        return UnzipResult::kNotZip;
    }

    const ULONGLONG start = out.GetPosition();
    UnzipResult result = UnzipResult::kComplete;
    // The stored size only sizes the chunk; the data decides how much comes.
    const size_t chunkSize = size_t(std::clamp<ZPOS64_T>(info.uncompressed_size + 1, 4096, kUnzipChunk));
    std::unique_ptr<BYTE[]> chunk(new BYTE[chunkSize]);
    size_t total = 0;
    try {
        for (;;) {
            const int got = unzReadCurrentFile(zip, chunk.get(), unsigned(chunkSize));
            if (got == 0)
                break;
            if (got < 0) {
                result = UnzipResult::kFailed;
                break;
            }
            if (size_t(got) > limit - total) {
                result = UnzipResult::kTooLarge;
                break;
            }
            out.Write(chunk.get(), UINT(got));
            total += size_t(got);
        }
    } catch (...) {
        unzCloseCurrentFile(zip);
        unzClose(zip);
        throw;
    }
    // The checksum of the entry is compared only here, at its end.
    if (unzCloseCurrentFile(zip) != UNZ_OK && result == UnzipResult::kComplete)
        result = UnzipResult::kFailed;
    unzClose(zip);

    if (result == UnzipResult::kTooLarge) {
        out.SetLength(start);
        out.Seek(LONGLONG(start), CFile::begin);
    }
    return result;
}

bool ZipSingleEntry(const BYTE* data, size_t size, const char* name, size_t maxSize,
                    std::vector<BYTE>& container)
{
    container.clear();
    // The smallest container: local header, two bytes of deflated data,
    // central directory entry and end record. Below it the local header may
    // not fit, and minizip leaks its central-header block when writing the
    // local header fails, so such a container is not even begun.
    const size_t nameLength = std::strlen(name);
    const size_t smallest = 30 + nameLength + 2 + 46 + nameLength + 22;
    if (size > std::numeric_limits<unsigned>::max() || maxSize < smallest)
        return false;
    MemoryStream stream;
    stream.writeData = &container;
    stream.limit = maxSize;
    zlib_filefunc64_def functions = MemoryFunctions();
    zipFile zip = zipOpen2_64(&stream, APPEND_STATUS_CREATE, nullptr, &functions);
    if (!zip)
        return false;

    // A fixed time stamp (1980-01-01 00:00) keeps equal streams equal.
    zip_fileinfo info{};
    info.tmz_date.tm_mday = 1;
    bool ok = zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION) == ZIP_OK;
    if (ok) {
        ok = zipWriteInFileInZip(zip, data, unsigned(size)) == ZIP_OK;
        ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    }
    ok = zipClose(zip, nullptr) == ZIP_OK && ok && !stream.error;
    if (!ok)
        container.clear();
    return ok;
}

} // namespace pf
