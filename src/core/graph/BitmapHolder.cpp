/*
 * Gives the holder its bitmap, either adopted from the caller or loaded from a file, and compares
 * two holders by their pixels. A load checks the path, reads the whole file into memory, decodes
 * it and converts the result to the one pixel format the drawing code expects.
 */
#include "core/graph/BitmapHolder.h"

#include <sys/stat.h>
#include <vector>

#include "platform/gdiplus/ImageCodecs.h"
#include "platform/mfc/File.h"
#include "platform/win32/Paths.h"

IMPLEMENT_DYNAMIC(CBitmapHolder, CObject)

namespace {

// No image file of a front panel comes near this; a bigger file is not read.
constexpr ULONGLONG kMaxImageFileBytes = ULONGLONG(512) << 20;

bool IsRegularFile(const std::string& path)
{
    struct stat info {};
    // Directories and devices are refused here, before an attempt to open them.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The file's bytes, or false.
bool ReadWholeFile(const std::string& path, std::vector<BYTE>& bytes)
{
    CFile file;
    if (!file.Open(CString(path), CFile::modeRead | CFile::shareDenyWrite))
        return false;
    try {
        const ULONGLONG length = file.GetLength();
        if (length > kMaxImageFileBytes) {
            file.Abort();
            return false;
        }
        bytes.resize(size_t(length));
        // The size limit of 536,870,912 bytes keeps this cast to 32 bits exact.
        const UINT got = file.Read(bytes.data(), UINT(length));
        file.Abort();
        return got == length;
    } catch (const CFileException&) {
        file.Abort();
        return false;
    }
}

} // namespace

CBitmapHolder::CBitmapHolder(const CString& path) : m_path(path)
{
    LoadFromPath();
}

CBitmapHolder::CBitmapHolder(Gdiplus::Bitmap* bitmap) : m_pBitmap(bitmap)
{
    if (m_pBitmap) {
        m_width = m_pBitmap->GetWidth();
        m_height = m_pBitmap->GetHeight();
    }
}

CBitmapHolder::~CBitmapHolder()
{
    delete m_pBitmap;
}

CBitmapHolder* CBitmapHolder::FromImage(Gdiplus::Bitmap* bitmap)
{
    return new CBitmapHolder(bitmap);
}

bool CBitmapHolder::HasSameImage(const CBitmapHolder* other) const
{
    // A holder without a bitmap matches nothing, not even another empty one.
    if (!other || !m_pBitmap || !other->m_pBitmap)
        return false;
    return BitmapsEqual(m_pBitmap, other->m_pBitmap);
}

void CBitmapHolder::LoadFromPath()
{
    const std::string native = pf::ToNativePath(m_path.std());
    // Returning here keeps the present bitmap and size. Past this point the old image is gone,
    // even if reading or decoding then fails.
    if (!IsRegularFile(native))
        return;
    delete m_pBitmap;
    m_pBitmap = nullptr;
    m_width = m_height = 0;

    std::vector<BYTE> bytes;
    if (!ReadWholeFile(native, bytes))
        return;
    Gdiplus::Bitmap loaded(bytes);
    if (loaded.GetLastStatus() != Gdiplus::Ok)
        return;
    // Every drawing component works on premultiplied 32-bit pixels.
    m_pBitmap = loaded.Clone(0, 0, INT(loaded.GetWidth()), INT(loaded.GetHeight()), Gdiplus::PixelFormat32bppPARGB);
    if (m_pBitmap) {
        m_width = m_pBitmap->GetWidth();
        m_height = m_pBitmap->GetHeight();
    }
}
