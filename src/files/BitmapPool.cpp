/*
 * Keeps pictures in one list whose positions are what a stream stores, so the order of m_list
 * matters as much as its content. Holders come in through Add with a raised count or through Load
 * without one, and stay after their last Release until Purge or Clear drops them. A save swaps the
 * list for a while: the full one waits in m_savedList, m_list holds what the stream gets, and
 * EndSave moves the full one back. Loading checks each picture against a running pixel total both
 * before and after decoding it.
 */
#include "files/BitmapPool.h"

#include <algorithm>
#include <sys/stat.h>
#include <utility>

#include "platform/gdiplus/ImageCodecs.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/Numbers.h"
#include "platform/win32/Paths.h"

namespace {

bool FileExists(const CString& path)
{
    struct stat info {};
    // The regular-file test makes a folder at that path count as no file.
    return ::stat(pf::ToNativePath(path.std()).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

CString FileNameOf(const CArchive& ar)
{
    return ar.GetFile() ? ar.GetFile()->GetFilePath() : CString();
}

// The PNG bytes of the bitmap; empty when it cannot be encoded.
std::vector<BYTE> EncodePng(Gdiplus::Bitmap* bitmap)
{
    std::vector<BYTE> bytes;
    Gdiplus::CLSID png;
    if (Gdiplus::FindImageEncoder("image/png", &png) < 0 || bitmap->Save(bytes, &png) != Gdiplus::Ok)
        bytes.clear();
    return bytes;
}

// The image in `bytes`, decoded straight into premultiplied pixels; null
// when it cannot be read.
Gdiplus::Bitmap* DecodeImage(const std::vector<BYTE>& bytes)
{
    auto* bitmap = new Gdiplus::Bitmap(bytes, Gdiplus::PixelFormat32bppPARGB);
    if (bitmap->GetLastStatus() == Gdiplus::Ok)
        return bitmap;
    delete bitmap;
    return nullptr;
}

uint64_t PixelsOf(const CBitmapHolder* holder)
{
    const Gdiplus::Bitmap* bitmap = holder->GetBitmap();
    // One factor is widened first, so the product is computed in 64 bits.
    return bitmap ? uint64_t(bitmap->GetWidth()) * bitmap->GetHeight() : 0;
}

// The images of one load that the budget refused, told in one message: a
// file can name a hundred of them, and a box for each would stand between
// the user and the program.
class RefusedImages {
public:
    void Add(const CString& source, UINT width, UINT height)
    {
        // The first refusal sets the size whatever it is; a later one replaces it when its area is
        // larger, so 9000 x 9000 (81,000,000) takes over from 16000 x 5000 (80,000,000).
        if (m_count++ == 0 || uint64_t(width) * height > uint64_t(m_width) * m_height) {
            m_width = width;
            m_height = height;
        }
        // m_count was raised above, so 1 means the refusal being entered is the first.
        if (m_count == 1)
            m_first = source;
    }
    void Report(const CString& fileName) const
    {
        if (m_count == 1)
            ReportMessage("Image pool: '%s' is too large (%d x %d)", m_first.GetString(), int(m_width),
                          int(m_height));
        else if (m_count > 1)
            ReportMessage("Image pool: %u images of '%s' are too large; the largest is %d x %d", m_count,
                          fileName.GetString(), int(m_width), int(m_height));
    }

private:
    unsigned m_count = 0;
    CString m_first;
    UINT m_width = 0;
    UINT m_height = 0;
};

// The image in `bytes` when it can be read and fits the budget, with its
// pixels added to *pooledPixels; null otherwise, and entered in `refused`
// under the name `source` when the budget refused it.
Gdiplus::Bitmap* DecodeWithinBudget(const std::vector<BYTE>& bytes, uint64_t* pooledPixels,
                                    RefusedImages& refused, const CString& source)
{
    // The size the header announces is checked before anything is decoded;
    // the decoded size counts (a header may not tell the truth).
    UINT width = 0, height = 0;
    if (!PeekImageSize(bytes, &width, &height))
        return nullptr;
    // A sum equal to the budget still fits: four images of 8192 x 8192 (67,108,864 pixels each)
    // fill it exactly, and after them even a 1 x 1 image is refused.
    auto fits = [&](uint64_t pixels) { return *pooledPixels + pixels <= kImagePoolPixelBudget; };
    Gdiplus::Bitmap* bitmap = fits(uint64_t(width) * height) ? DecodeImage(bytes) : nullptr;
    if (bitmap) {
        width = bitmap->GetWidth();
        height = bitmap->GetHeight();
        if (fits(uint64_t(width) * height)) {
            *pooledPixels += uint64_t(width) * height;
            return bitmap;
        }
        delete bitmap;
    } else if (fits(uint64_t(width) * height)) {
        return nullptr;   // not an image that can be read
    }
    // Two ways lead here: the announced size broke the budget and nothing was decoded, or the
    // decoded size did and the bitmap is already deleted. Width and height hold the size that
    // broke it.
    refused.Add(source, width, height);
    return nullptr;
}

} // namespace

CBitmapPool::~CBitmapPool()
{
    // During a save both lists can name the same holder, so they are merged and made unique before
    // deleting; going through each list in turn would free such a holder twice.
    std::vector<CBitmapHolder*> owned = m_list;
    owned.insert(owned.end(), m_savedList.begin(), m_savedList.end());
    std::sort(owned.begin(), owned.end());
    owned.erase(std::unique(owned.begin(), owned.end()), owned.end());
    for (CBitmapHolder* holder : owned)
        if (!IsBorrowed(holder))
            delete holder;
}

bool CBitmapPool::IsBorrowed(const CBitmapHolder* holder) const
{
    return std::find(m_borrowed.begin(), m_borrowed.end(), holder) != m_borrowed.end();
}

void CBitmapPool::Clear()
{
    for (CBitmapHolder* holder : m_list)
        if (!IsBorrowed(holder))
            delete holder;
    m_list.clear();
}

CBitmapHolder* CBitmapPool::Add(CBitmapHolder* holder)
{
    if (!holder)
        return nullptr;
    // Tested before the search for an equal picture, which could find the holder itself and have
    // it deleted while the list still names it.
    if (Contains(holder)) {
        ++holder->m_useCount;
        return holder;
    }
    if (CBitmapHolder* pooled = FindEqual(holder)) {
        // The pointer passed in is dead from here on, so a caller must go on with the returned
        // holder.
        delete holder;
        ++pooled->m_useCount;
        return pooled;
    }
    m_list.push_back(holder);
    ++holder->m_useCount;
    return holder;
}

CBitmapHolder* CBitmapPool::AddFile(const CString& path)
{
    if (!FileExists(path))
        return nullptr;
    return Add(new CBitmapHolder(path));
}

CBitmapHolder* CBitmapPool::GetAt(int index)
{
    if (index < 0 || size_t(index) >= m_list.size())
        return nullptr;
    CBitmapHolder* holder = m_list[size_t(index)];
    ++holder->m_useCount;
    return holder;
}

int CBitmapPool::IndexOf(const CBitmapHolder* holder) const
{
    // The holder is noted before the lookup, even when the pool lacks it; EndUseRecord leaves such
    // holders out.
    if (m_recording && holder && std::find(m_asked.begin(), m_asked.end(), holder) == m_asked.end())
        m_asked.push_back(holder);
    const auto found = std::find(m_list.begin(), m_list.end(), holder);
    return found == m_list.end() ? 0 : int(found - m_list.begin());
}

bool CBitmapPool::Contains(const CBitmapHolder* holder) const
{
    return holder && std::find(m_list.begin(), m_list.end(), holder) != m_list.end();
}

CBitmapHolder* CBitmapPool::FindEqual(const CBitmapHolder* holder) const
{
    for (CBitmapHolder* pooled : m_list)
        if (pooled->HasSameImage(holder))
            return pooled;
    return nullptr;
}

bool CBitmapPool::Release(CBitmapHolder* holder)
{
    // A count must not go below 0: Purge keeps every holder whose count is not 0, so a negative
    // one would keep an unused holder in the pool.
    if (!Contains(holder) || holder->m_useCount <= 0)
        return false;
    return --holder->m_useCount == 0;
}

void CBitmapPool::Purge(bool deleteHolders)
{
    std::vector<CBitmapHolder*> kept;
    // A holder listed twice enters here once, so it is deleted once. The kept holders stay in
    // their order.
    std::vector<CBitmapHolder*> dropped;
    for (CBitmapHolder* holder : m_list) {
        if (holder->m_useCount != 0)
            kept.push_back(holder);
        else if (std::find(dropped.begin(), dropped.end(), holder) == dropped.end())
            dropped.push_back(holder);
    }
    m_list.swap(kept);
    // The list no longer names the dropped holders when they are deleted. Without deletion they
    // live on, and something else must still name them, as m_savedList does during BeginSave.
    if (deleteHolders)
        for (CBitmapHolder* holder : dropped)
            if (!IsBorrowed(holder))
                delete holder;
}

void CBitmapPool::BeginSave(const std::vector<CBitmapHolder*>& referenced)
{
    // Copied before Purge shortens the list, so that EndSave can bring the unused holders back.
    m_savedList = m_list;
    Purge(false);
    m_borrowed.clear();
    for (CBitmapHolder* holder : referenced) {
        if (!holder || Contains(holder))
            continue;
        // Appending leaves the positions of the pooled holders alone, and the Contains test above
        // also stops a second mention in `referenced`. With pooled counts 2, 0 and 1 and one
        // foreign holder, the first and third holders get positions 0 and 1 and the foreign one
        // gets 2.
        m_list.push_back(holder);
        m_borrowed.push_back(holder);
    }
}

void CBitmapPool::BeginSaveOf(const std::vector<CBitmapHolder*>& used)
{
    m_savedList = m_list;
    m_borrowed.clear();
    // The loop walks the pool and not `used`, so pool order decides: when `used` names the fourth
    // and then the second holder, the second gets position 0 and the fourth position 1.
    std::vector<CBitmapHolder*> kept;
    for (CBitmapHolder* holder : m_list)
        if (std::find(used.begin(), used.end(), holder) != used.end() &&
            std::find(kept.begin(), kept.end(), holder) == kept.end())
            kept.push_back(holder);
    m_list.swap(kept);
}

void CBitmapPool::BeginUseRecord()
{
    m_asked.clear();
    m_recording = true;
}

std::vector<CBitmapHolder*> CBitmapPool::EndUseRecord()
{
    m_recording = false;
    std::vector<CBitmapHolder*> used;
    for (CBitmapHolder* holder : m_list)
        if (std::find(m_asked.begin(), m_asked.end(), holder) != m_asked.end() &&
            std::find(used.begin(), used.end(), holder) == used.end())
            used.push_back(holder);
    m_asked.clear();
    return used;
}

void CBitmapPool::Save(CArchive& ar)
{
    if (!ar.IsStoring())
        throw CArchiveException(CArchiveException::readOnly, FileNameOf(ar));
    ar << uint32_t(m_list.size());
    for (CBitmapHolder* holder : m_list) {
        std::vector<BYTE> png;
        // A holder without a picture to write still gets an entry of length 0, since skipping it
        // would shift the positions of all that follow. Borrowed holders are written whatever
        // their count, which this pool need not have raised.
        if (holder->HasImage() && (holder->m_useCount > 0 || IsBorrowed(holder)))
            png = EncodePng(holder->GetBitmap());
        ar << uint32_t(png.size());
        if (!png.empty())
            ar.Write(png.data(), UINT(png.size()));
    }
}

// Must follow BeginSave or BeginSaveOf: without one the saved list is empty, and the pool would
// lose track of its holders.
void CBitmapPool::EndSave()
{
    // The saved list goes with the save: a copy kept beyond it would still
    // name holders that a later Purge or Clear deletes.
    m_list = std::move(m_savedList);
    // The language leaves the content of a moved-from vector open, so it is emptied explicitly.
    m_savedList.clear();
    m_borrowed.clear();
}

uint64_t CBitmapPool::GetDecodedPixels() const
{
    uint64_t pixels = 0;
    for (const CBitmapHolder* holder : m_list)
        pixels += PixelsOf(holder);
    return pixels;
}

void CBitmapPool::Load(CArchive& ar, int /*fileVersion*/)
{
    if (!ar.IsLoading())
        throw CArchiveException(CArchiveException::writeOnly, FileNameOf(ar));
    const uint32_t count = ar.ReadDword();
    // The smallest entry is a bare length of four bytes, hence the size given with the count.
    ar.CheckCount(count, sizeof(uint32_t));
    // Starting from the pictures already pooled makes the budget hold for the pool and not for
    // each load.
    uint64_t pooledPixels = GetDecodedPixels();
    RefusedImages refused;
    try {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t length = ar.ReadDword();
            Gdiplus::Bitmap* bitmap = nullptr;
            if (length > 0) {
                std::vector<BYTE> bytes(ar.CheckCount(length, 1));
                ar.Read(bytes.data(), length);
                const CString source = pf::FormatC("image %u of %s", unsigned(i), FileNameOf(ar).GetString());
                bitmap = DecodeWithinBudget(bytes, &pooledPixels, refused, source);
            }
            // An image that cannot be read arrives here as null too and keeps its place. Entries
            // are appended, so a stored position equals an index only when the list was empty
            // before the load.
            m_list.push_back(CBitmapHolder::FromImage(bitmap));
        }
    } catch (const CException&) {
        // A stream that breaks off still has its refusals told before the exception goes on to the
        // caller.
        refused.Report(FileNameOf(ar));
        throw;
    }
    refused.Report(FileNameOf(ar));
}

CBitmapPool& GetGlobalBitmapPool()
{
    static CBitmapPool pool;
    return pool;
}
