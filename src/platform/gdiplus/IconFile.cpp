/*
 * Reads and builds icon files in memory. The readers first have DirectoryCount validate the
 * header, then DecodeEntry locates one image by its directory entry and sends it to the PNG
 * decoder or, wrapped as a one-image icon, to gdk-pixbuf. Both routes end in Checked, so callers
 * get either a usable bitmap of limited size or null. MakeIconFile goes the other way and lays out
 * a directory followed by the image data. The functions keep no state between calls.
 */
#include "platform/gdiplus/IconFile.h"

#include "platform/gdiplus/Pixbuf_p.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace pf {
namespace {

constexpr size_t kDirectoryHeader = 6;
constexpr size_t kDirectoryEntry = 16;
constexpr uint64_t kMaxFileBytes = uint64_t(16) << 20;
constexpr int kMaxSide = 1024;

unsigned ReadLE16(const BYTE* p)
{
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

uint32_t ReadLE32(const BYTE* p)
{
    // Each byte is widened before its shift, so a top byte of 0x80 or more cannot run into the
    // sign bit of an int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLE16(BYTE* p, unsigned v)
{
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}

void PutLE32(BYTE* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = BYTE(v >> (8 * i));
}

bool IsPng(const BYTE* data, size_t size)
{
    static const BYTE kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

// Turns a failed decode into null. A bitmap without pixels reports width 0, so it is caught here
// even if its status were Ok.
std::unique_ptr<Gdiplus::Bitmap> Checked(std::unique_ptr<Gdiplus::Bitmap> bitmap)
{
    if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok || bitmap->GetWidth() == 0
        || bitmap->GetWidth() > UINT(kMaxSide) || bitmap->GetHeight() > UINT(kMaxSide))
        return nullptr;
    return bitmap;
}

std::unique_ptr<Gdiplus::Bitmap> FromPixbuf(GdkPixbuf* pixbuf)
{
    // The picture came from the library: it is open.
    const Gdiplus::PixbufEntries* lib = Gdiplus::PixbufLibrary();
    const int width = lib->gdk_pixbuf_get_width(pixbuf);
    const int height = lib->gdk_pixbuf_get_height(pixbuf);
    // Tested before the buffer below is allocated, so an oversized picture costs no second copy.
    if (width > kMaxSide || height > kMaxSide)
        return nullptr;
    std::vector<Gdiplus::ARGB> argb(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        Gdiplus::ReadPixbufRow(pixbuf, y, &argb[size_t(y) * size_t(width)]);
    // The Bitmap constructor copies the rows, so `argb` may be freed on return.
    return std::make_unique<Gdiplus::Bitmap>(
        width, height, width * 4, Gdiplus::PixelFormat32bppARGB, reinterpret_cast<const BYTE*>(argb.data()));
}

// A bitmap image through gdk-pixbuf's icon loader, as the only image of an
// icon file made for it.
std::unique_ptr<Gdiplus::Bitmap> DecodeBitmapImage(const BYTE* entry, const BYTE* image, uint32_t size)
{
    std::vector<BYTE> single(kDirectoryHeader + kDirectoryEntry + size);
    PutLE16(&single[2], 1);
    PutLE16(&single[4], 1);
    // The first 12 bytes of the entry, up to and including the image's byte count, stay valid.
    // Only the offset changes: the image now starts at 6 + 16 = 22.
    std::memcpy(&single[kDirectoryHeader], entry, 12);
    PutLE32(&single[kDirectoryHeader + 12], uint32_t(kDirectoryHeader + kDirectoryEntry));
    std::memcpy(&single[kDirectoryHeader + kDirectoryEntry], image, size);

    GdkPixbuf* pixbuf = Gdiplus::DecodePixbuf("ico", single.data(), single.size());
    if (!pixbuf)
        return nullptr;
    std::unique_ptr<Gdiplus::Bitmap> bitmap = FromPixbuf(pixbuf);
    // The bitmap has its own pixels by now, so the pixbuf is released whether or not FromPixbuf
    // succeeded.
    g_object_unref(pixbuf);
    return bitmap;
}

// The image count of an icon directory whose entries the data holds; 0 when
// the data is no icon file.
unsigned DirectoryCount(const std::vector<BYTE>& file)
{
    if (file.size() < kDirectoryHeader + kDirectoryEntry)
        return 0;
    const BYTE* data = file.data();
    const unsigned count = ReadLE16(data + 4);
    // The whole directory must be present: a count of 3 needs 6 + 16 * 3 = 54 bytes. Callers may
    // then read any entry below the count without further checks.
    if (ReadLE16(data) != 0 || ReadLE16(data + 2) != 1 || file.size() < kDirectoryHeader + kDirectoryEntry * count)
        return 0;
    return count;
}

// The image of directory entry `index`; null when it lies outside the file
// or cannot be decoded.
std::unique_ptr<Gdiplus::Bitmap> DecodeEntry(const std::vector<BYTE>& file, unsigned index)
{
    const BYTE* entry = file.data() + kDirectoryHeader + kDirectoryEntry * index;
    const uint32_t size = ReadLE32(entry + 8);
    const uint32_t offset = ReadLE32(entry + 12);
    // The offset is compared with the file size first, so the subtraction cannot wrap. Adding
    // offset and size instead could overflow 32 bits and let a bad entry pass.
    if (size == 0 || offset < kDirectoryHeader || offset > file.size() || size > file.size() - offset)
        return nullptr;
    const BYTE* image = file.data() + offset;
    if (IsPng(image, size))
        return Checked(std::make_unique<Gdiplus::Bitmap>(std::vector<BYTE>(image, image + size)));
    return Checked(DecodeBitmapImage(entry, image, size));
}

} // namespace

std::unique_ptr<Gdiplus::Bitmap> ReadIconImage(const std::vector<BYTE>& file)
{
    return DirectoryCount(file) > 0 ? DecodeEntry(file, 0) : nullptr;
}

std::vector<std::unique_ptr<Gdiplus::Bitmap>> ReadIconImages(const std::vector<BYTE>& file)
{
    std::vector<std::unique_ptr<Gdiplus::Bitmap>> images;
    const unsigned count = DirectoryCount(file);
    // Entries that fail to decode are skipped, so a position in the result need not match the
    // directory index.
    for (unsigned index = 0; index < count; ++index)
        if (std::unique_ptr<Gdiplus::Bitmap> image = DecodeEntry(file, index))
            images.push_back(std::move(image));
    return images;
}

std::vector<BYTE> MakeIconFile(const std::vector<IconFileImage>& images)
{
    std::vector<BYTE> file(kDirectoryHeader + kDirectoryEntry * images.size());
    PutLE16(&file[2], 1);
    PutLE16(&file[4], unsigned(images.size()));
    // Image data starts right after the directory. Two images of 100 and 50 bytes give a directory
    // of 38 bytes and offsets 38 and 138; the loop at the end must append the data in this same
    // order.
    uint32_t offset = uint32_t(file.size());
    for (size_t i = 0; i < images.size(); ++i) {
        BYTE* entry = &file[kDirectoryHeader + kDirectoryEntry * i];
        entry[0] = BYTE(images[i].size & 0xFF); // 256 is written 0
        entry[1] = BYTE(images[i].size & 0xFF);
        PutLE16(entry + 4, 1);
        PutLE16(entry + 6, 32);
        PutLE32(entry + 8, uint32_t(images[i].data.size()));
        PutLE32(entry + 12, offset);
        offset += uint32_t(images[i].data.size());
    }
    for (const IconFileImage& image : images)
        file.insert(file.end(), image.data.begin(), image.data.end());
    return file;
}

std::unique_ptr<Gdiplus::Bitmap> LoadIconImage(const std::string& path)
{
    // Opened at the end so that tellg gives the length; the seek back to 0 must come before
    // reading.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return nullptr;
    const std::streamoff length = in.tellg();
    // Also covers a failed tellg, which returns -1, and an empty file.
    if (length <= 0 || uint64_t(length) > kMaxFileBytes)
        return nullptr;
    std::vector<BYTE> file(static_cast<size_t>(length));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(file.data()), length))
        return nullptr;
    return ReadIconImage(file);
}

} // namespace pf
