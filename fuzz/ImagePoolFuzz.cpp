// Fuzz entry of the image decoders, reached the way a schematic reaches
// them: the input is one image file, stored as the single entry of an image
// pool section and loaded into a pool.
#include "FuzzTargets.h"

#include <vector>

#include "files/BitmapPool.h"
#include "platform/gdiplus/ImageCodecs.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"

namespace pf_fuzz {
namespace {

// Pictures above this size take the same paths as smaller ones, only slower;
// they are left out so that each run stays quick.
constexpr uint64_t kMaxFuzzedPixels = uint64_t(1) << 22;

std::vector<BYTE> SectionOf(const uint8_t* data, size_t size)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar << uint32_t(1) << uint32_t(size);
    if (size > 0)
        ar.Write(data, UINT(size));
    ar.Close();
    return std::vector<BYTE>(file.GetData(), file.GetData() + file.GetLength());
}

} // namespace

bool FuzzImagePool(const uint8_t* data, size_t size)
{
    const std::vector<BYTE> image(data, data + size);
    UINT width = 0, height = 0;
    if (PeekImageSize(image, &width, &height) && uint64_t(width) * height > kMaxFuzzedPixels)
        return true;
    std::vector<BYTE> section = SectionOf(data, size);
    CBitmapPool pool;
    try {
        CMemFile file(section.data(), UINT(section.size()));
        CArchive ar(&file, CArchive::load);
        pool.Load(ar, 94);
    } catch (const CException&) {
        return false;   // the section is whole: reading it must not fail
    }
    if (pool.GetCount() != 1)
        return false;
    CBitmapHolder* holder = pool.GetAt(0);
    Gdiplus::Bitmap* pooled = holder->GetBitmap();
    // The pool's premultiplied decoding and the plain one agree.
    Gdiplus::Bitmap plain(image);
    if (!pooled)
        return plain.GetLastStatus() != Gdiplus::Ok;
    return pooled->GetWidth() > 0 && pooled->GetHeight() > 0
        && pooled->GetPixelFormat() == Gdiplus::PixelFormat32bppPARGB && plain.GetLastStatus() == Gdiplus::Ok
        && BitmapsEqual(pooled, &plain) && pool.GetDecodedPixels() <= kImagePoolPixelBudget;
}

} // namespace pf_fuzz

#ifdef PF_LIBFUZZER
#include "FuzzMain.h"
PF_FUZZ_MAIN(pf_fuzz::FuzzImagePool)
#endif
