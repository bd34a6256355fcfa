// CBitmapHolder: the value behind Bitmap connectors. It owns one bitmap in
// 32-bit premultiplied ARGB (whatever the source's format), knows its size
// and the file it came from, and carries the use count of the image pool
// that shares it (only the pool changes the count).
#pragma once

#include <cstdint>

#include "platform/gdiplus/Image.h"
#include "platform/mfc/Object.h"
#include "platform/mfc/String.h"

class CBitmapHolder : public CObject {
    DECLARE_DYNAMIC(CBitmapHolder)

public:
    // Loads the image file at `path` (backslashes allowed). A missing or
    // unreadable file leaves the holder without a bitmap, 0 x 0; nothing is
    // reported.
    explicit CBitmapHolder(const CString& path);
    // Takes over `bitmap` (callers pass one already in 32bppPARGB; null
    // gives an empty holder). The path stays empty.
    explicit CBitmapHolder(Gdiplus::Bitmap* bitmap);
    ~CBitmapHolder() override;
    CBitmapHolder(const CBitmapHolder&) = delete;
    CBitmapHolder& operator=(const CBitmapHolder&) = delete;

    // A new holder owning `bitmap`, use count 0.
    static CBitmapHolder* FromImage(Gdiplus::Bitmap* bitmap);

    // Both holders have bitmaps of equal width and height whose pixels,
    // each composited over opaque white, are equal.
    bool HasSameImage(const CBitmapHolder* other) const;

    Gdiplus::Bitmap* GetBitmap() const { return m_pBitmap; }
    bool HasImage() const { return m_pBitmap != nullptr; }

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    CString m_path;
    Gdiplus::Bitmap* m_pBitmap = nullptr;
    int m_useCount = 0;

private:
    void LoadFromPath();
};
