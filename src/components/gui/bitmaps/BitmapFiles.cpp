/*
 * Moves images between files, archives, the image pool and plain colour arrays. Bytes read from
 * disk pass through ReadImageFile, which bounds file and image size before decoding; the callers
 * then keep the result as a pool reference, an array entry or a held bitmap. In the Bitmap
 * component, Take and ReleaseImage are the two places where m_holder and m_pool change, and they
 * change them together. Components that trigger outputs do so last, after their own state is
 * updated, because receivers pull the new value in response.
 */
#include "components/gui/bitmaps/BitmapFiles.h"

#include <algorithm>
#include <utility>

#include "components/gui/bitmaps/ImageRecord.h"
#include "components/gui/PaintInputs_p.h"
#include "core/graph/BitmapHolder.h"
#include "core/graph/InConnector.h"
#include "files/BitmapPool.h"
#include "engine/Synth.h"
#include "platform/gdiplus/ImageCodecs.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/WholeFile.h"
#include "platform/win32/Paths.h"

namespace pf::gui {

std::unique_ptr<Gdiplus::Bitmap> ReadImageFile(const CString& path, Gdiplus::PixelFormat format)
{
    std::vector<BYTE> bytes;
    // The empty path is tested first, so it causes no file access. The size limit is part of the
    // read itself, so `bytes` stays within kMaxImageFileBytes.
    if (path.IsEmpty() || !pf::ReadRegularFile(CString(pf::ToNativePath(path.std())), kMaxImageFileBytes, bytes))
        return nullptr;
    // A header that announces more than the layer can hold is refused before
    // the decoder sees it.
    UINT width = 0, height = 0;
    if (!PeekImageSize(bytes, &width, &height) || !Gdiplus::IsBitmapSizeAllowed(width, height))
        return nullptr;
    auto image = std::make_unique<Gdiplus::Bitmap>(bytes, format);
    // Bad image data shows up in the bitmap's last status and not as an exception, so it is asked
    // here; callers need only test the result for null.
    if (image->GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    return image;
}

} // namespace pf::gui

namespace {

using pf::gui::PullInt;
using pf::gui::PullString;
using pf::gui::TriggerOutputs;

// The Bitmap component's stored form has its mode byte from this version.
constexpr WORD kBitmapModeByte = 79;

// The channel value as a byte: below 0 gives 0, above 255 gives 255.
Gdiplus::ARGB ChannelByte(int value)
{
    // The clamp must come before the conversion to the unsigned type: -1 converted first would be
    // 0xFFFFFFFF and spill into the neighbouring channels once it is shifted.
    return Gdiplus::ARGB(std::clamp(value, 0, 255));
}

} // namespace

// ===========================================================================
// CInstBitmap
// ===========================================================================

CInstBitmap::CInstBitmap(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                         BYTE gridY)
    : CInstNamedByGuiTable(root, parent, symbol, gridX, gridY)
{
    // Does nothing without a root; OnRelinked registers the component once it has one.
    Register();
}

CInstBitmap::~CInstBitmap()
{
    // The holder belongs to its pool, so the reference has to be given back by hand. Unregister
    // does nothing if OnUnlinked has already run.
    ReleaseImage();
    Unregister();
}

// Starts by dropping the old image and position, and calls Take only after the reads of the branch
// have succeeded, so a load that throws at any point leaves no image behind.
void CInstBitmap::LoadData(CArchive& archive, WORD fileVersion)
{
    ReleaseImage();
    m_savedIndex = -1;
    BYTE mode = 0;
    // A version 78 record begins directly with the PNG byte count, so reading a mode byte there
    // would shift everything after it.
    try {
        // Before version 79 the image is always stored as a PNG file.
        if (fileVersion >= kBitmapModeByte)
            mode = archive.ReadByte();
        if (mode == 1) {
            int32_t index = -1;
            archive >> index;
            CBitmapPool& pool = Pool();
            // A negative index is a stored "no image" and passes silently. An index for which the
            // pool has no holder is reported, but the load goes on: the record itself was read in
            // full.
            if (index >= 0)
                Take(pool.GetAt(index), pool);
            if (index >= 0 && !m_holder)
                ReportMessage("The image of a Bitmap is not in the schematic's image pool (image %d)",
                              int(index));
        } else if (mode == 0) {
            ReadPng(archive);
        }
    } catch (const CArchiveException&) {
        ReportMessage("The image stored in a Bitmap is incomplete");
        throw;
    }
    // Stands outside the try block, so the exception thrown here is not caught above and reported
    // a second time as an incomplete image.
    if (mode > 1) {
        ReportMessage("The image of a Bitmap is stored in a way this program does not know (%d)", int(mode));
        throw CArchiveException(CArchiveException::badSchema, CString());
    }
}

void CInstBitmap::ReadPng(CArchive& archive)
{
    int32_t length = 0;
    archive >> length;
    // A count of zero means no image was stored; nothing further is read and the pool is not
    // touched.
    if (length <= 0)
        return;
    // The images of one pool share its budget.
    CBitmapPool& pool = Pool();
    // The minimum keeps the unsigned subtraction below from wrapping. With a budget of 100 and 120
    // pixels already decoded, `pooled` is 100 and the reader gets 0, not a huge allowance.
    const uint64_t pooled = std::min(pool.GetDecodedPixels(), kImagePoolPixelBudget);
    pf::gui::ImageRecordReader reader("Bitmap", kImagePoolPixelBudget - pooled);
    pf::gui::ImageRecordReader::Record record = reader.ReadImageBytes(archive, uint32_t(length));
    if (record.image)
        Take(pool.Add(CBitmapHolder::FromImage(record.image.release())), pool);
}

void CInstBitmap::SaveData(CArchive& archive)
{
    CSynth* engine = Engine();
    // In the pooled form only a position is written. With an image it is asked from the pool at
    // this moment; without one m_savedIndex is written, which OnUnlinked sets and which is
    // otherwise -1.
    if (engine && engine->m_bPooledImages) {
        int index = m_savedIndex;
        if (m_holder)
            index = m_pool->Contains(m_holder) ? m_pool->IndexOf(m_holder) : -1;
        archive << BYTE(1) << int32_t(index);
        return;
    }
    std::vector<BYTE> png;
    // If there is no bitmap, or the encoder gives no bytes, the count written is 0, which ReadPng
    // reads back as no image.
    if (m_holder && m_holder->GetBitmap())
        png = pf::gui::EncodeImageFile(*m_holder->GetBitmap(), "png");
    archive << BYTE(0) << int32_t(png.size());
    if (!png.empty())
        archive.Write(png.data(), UINT(png.size()));
}

int CInstBitmap::R2L_GetInt(int /*stamp*/, short index)
{
    if (!m_holder)
        return 0;
    if (index == 1)
        return int(m_holder->m_width);
    return index == 2 ? int(m_holder->m_height) : 0;
}

CBitmapHolder* CInstBitmap::R2L_GetPFBitmap(int /*stamp*/, short index)
{
    // Lends the pointer without adding a reference; it is good only until this component releases
    // its image.
    return index == 0 ? m_holder : nullptr;
}

void CInstBitmap::L2R_TriggerId(int /*stamp*/, short index)
{
    if (index == 1 && !IsHeldBack())
        Load();
}

Gdiplus::Bitmap* CInstBitmap::R2L_GetBitmap(int /*stamp*/, short index)
{
    return index == 0 && m_holder ? m_holder->GetBitmap() : nullptr;
}

// Gives up the registration even when there is no image to release.
void CInstBitmap::OnUnlinked()
{
    Unregister();
    if (!m_holder)
        return;
    // Has to run before ReleaseImage, which clears both m_holder and m_pool.
    m_savedIndex = m_pool->Contains(m_holder) ? m_pool->IndexOf(m_holder) : -1;
    ReleaseImage();
}

void CInstBitmap::OnRelinked()
{
    Register();
    // Only the position was kept, so the reference is taken anew from the pool of the current
    // root: a saved 3 asks for GetAt(3). An image already held is not replaced.
    if (m_savedIndex >= 0 && !m_holder) {
        CBitmapPool& pool = Pool();
        Take(pool.GetAt(m_savedIndex), pool);
    }
    // Cleared in every case, so that a later save without an image writes -1 and not an outdated
    // position.
    m_savedIndex = -1;
}

CSynth* CInstBitmap::Engine()
{
    // Gives null both for a missing root and for a root that is not a CSynth; Pool then falls back
    // to the program-wide pool.
    return dynamic_cast<CSynth*>(GetRoot());
}

CBitmapPool& CInstBitmap::Pool()
{
    CSynth* engine = Engine();
    return engine ? engine->m_bitmapPool : GetGlobalBitmapPool();
}

void CInstBitmap::Take(CBitmapHolder* holder, CBitmapPool& pool)
{
    // The new reference is already counted when this runs, so taking the holder that is already
    // held gives up the old reference and keeps the new one.
    ReleaseImage();
    m_holder = holder;
    m_pool = holder ? &pool : nullptr;
}

void CInstBitmap::ReleaseImage()
{
    // The reference goes back to the pool it came from, not to Pool(), whose answer changes with
    // the root. Clearing both members makes a second call do nothing.
    if (m_holder)
        m_pool->Release(m_holder);
    m_holder = nullptr;
    m_pool = nullptr;
}

void CInstBitmap::Load()
{
    const CString path = PullString(*this, 0, NextCallId());
    ReleaseImage();
    std::unique_ptr<Gdiplus::Bitmap> image = pf::gui::ReadImageFile(path, Gdiplus::PixelFormat32bppPARGB);
    if (!image)
        return;
    CBitmapHolder* holder = CBitmapHolder::FromImage(image.release());
    // Set before Add, since the pool may answer another, equal holder. From then on the answer of
    // Add is what counts, and `holder` is not used again.
    holder->m_path = path;
    CBitmapPool& pool = Pool();
    Take(pool.Add(holder), pool);
    TriggerOutputs(*this, {0, 1, 2});
}

void CInstBitmap::Register()
{
    CSynthBase* root = GetRoot();
    // Registering again with the same root is a no-op, so the constructor and OnRelinked can both
    // call this. With a different root the old registration is removed first, which keeps the
    // component in one root at a time.
    if (!root || root == m_registeredWith)
        return;
    Unregister();
    root->RegisterInst(this);
    m_registeredWith = root;
}

void CInstBitmap::Unregister()
{
    // Uses the remembered root, because GetRoot() may no longer be the one the component was
    // registered with.
    if (m_registeredWith)
        m_registeredWith->UnregisterInst(this);
    m_registeredWith = nullptr;
}

// ===========================================================================
// CInstArgbToBmp
// ===========================================================================

CInstArgbToBmp::~CInstArgbToBmp() = default;

void CInstArgbToBmp::OnInLinkChanged(short /*inIndex*/)
{
    // A new link sends no trigger here (TriggerOnNewLink answers false), so this call is what
    // brings the bitmap up to date after relinking.
    Assemble();
}

CBitmapHolder* CInstArgbToBmp::R2L_GetPFBitmap(int /*stamp*/, short index)
{
    return index == 0 ? m_holder.get() : nullptr;
}

void CInstArgbToBmp::L2R_TriggerId(int stamp, short /*index*/)
{
    // One trigger can reach several inputs with the same stamp; the first arrival assembles and
    // the repeats are dropped. The stamp is stored before Assemble pulls the inputs, so a trigger
    // coming back with it also stops here.
    if (stamp == m_lastPropagationStamp)
        return;
    m_lastPropagationStamp = stamp;
    Assemble();
}

bool CInstArgbToBmp::TriggerOnNewLink(short /*inIndex*/)
{
    return false;
}

Gdiplus::Bitmap* CInstArgbToBmp::R2L_GetBitmap(int /*stamp*/, short index)
{
    return index == 0 ? m_bitmap.get() : nullptr;
}

void CInstArgbToBmp::Assemble()
{
    const int width = PullInt(*this, 0, NextCallId());
    const int height = PullInt(*this, 1, NextCallId());
    std::array<const CIntArray*, 4> channels{}; // alpha, red, green, blue
    for (size_t i = 0; i < channels.size(); ++i) {
        CInConnector* input = GetInput(int(2 + i));
        channels[i] = input ? input->GetIntArray(NextCallId()) : nullptr;
    }
    // Dropped before the checks, so each early return below leaves the component without a bitmap
    // and not with an outdated one.
    m_holder.reset();
    m_bitmap.reset();
    if (!Gdiplus::IsBitmapSizeAllowed(width, height))
        return;
    // The size check above must come first, as a negative side would turn into a huge size_t. For
    // 3 x 2 each array has to hold exactly 6 values.
    const size_t count = size_t(width) * size_t(height);
    for (const CIntArray* channel : channels)
        if (!channel || channel->size() != count)
            return;
    std::vector<Gdiplus::ARGB> pixels(count);
    // Packs one pixel as alpha, red, green, blue from the top byte down: 255, 300, -5 and 16 are
    // clamped to 255, 255, 0 and 16 and give 0xFFFF0010.
    for (size_t i = 0; i < count; ++i)
        pixels[i] = ChannelByte((*channels[0])[i]) << 24 | ChannelByte((*channels[1])[i]) << 16
            | ChannelByte((*channels[2])[i]) << 8 | ChannelByte((*channels[3])[i]);
    // The stride is four bytes a pixel with no padding, matching the packed vector: a row of 3
    // pixels takes 12 bytes.
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(width, height, width * 4, Gdiplus::PixelFormat32bppARGB,
                                                    reinterpret_cast<const BYTE*>(pixels.data()));
    if (bitmap->GetLastStatus() != Gdiplus::Ok)
        return;
    m_holder = std::make_unique<CBitmapHolder>(pf::gui::CopyBitmap(*bitmap).release());
    m_bitmap = std::move(bitmap);
}

// ===========================================================================
// CInstBmpToArgb
// ===========================================================================

void CInstBmpToArgb::OnAfterLoad()
{
    // The channel arrays are not stored with the component, so they are rebuilt from the input
    // once loading is done.
    Split();
}

void CInstBmpToArgb::L2R_TriggerId(int /*stamp*/, short /*index*/)
{
    Split();
}

bool CInstBmpToArgb::TriggerOnNewLink(short /*inIndex*/)
{
    return false;
}

CIntArray* CInstBmpToArgb::R2L_GetIntArray(int /*stamp*/, short index)
{
    // Lends the member array itself, whose contents the next Split replaces. Index 4, the trigger
    // output, falls outside and gives null.
    return index >= 0 && size_t(index) < m_channels.size() ? &m_channels[size_t(index)] : nullptr;
}

void CInstBmpToArgb::Split()
{
    CInConnector* input = GetInput(0);
    const CBitmapHolder* holder = input ? input->GetPFBitmap(NextCallId()) : nullptr;
    // A holder's size is that of its bitmap, within the layer's cap; one
    // that says otherwise has no pixels to split.
    if (!holder || uint64_t(holder->m_width) * holder->m_height > uint64_t(Gdiplus::kMaxBitmapPixels))
        return;
    // The cap test above multiplies in 64 bits; in 32 bits a size of 65536 x 65536 would wrap to 0
    // and pass.
    const int width = int(holder->m_width);
    const int height = int(holder->m_height);
    const Gdiplus::Bitmap* bitmap = holder->GetBitmap();
    // All four arrays get their full size before the loop, where `at` equals y * width + x.
    for (CIntArray& channel : m_channels)
        channel.assign(size_t(width) * size_t(height), 0);
    size_t at = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, ++at) {
            Gdiplus::Color colour;
            const Gdiplus::ARGB argb = bitmap && bitmap->GetPixel(x, y, &colour) == Gdiplus::Ok
                ? colour.GetValue()
                : Gdiplus::ARGB(Gdiplus::Color::Black);
            // A pixel value of 0x80FF4010 is split into 128, 255, 64 and 16.
            m_channels[0][at] = int(argb >> 24);
            m_channels[1][at] = int((argb >> 16) & 0xFF);
            m_channels[2][at] = int((argb >> 8) & 0xFF);
            m_channels[3][at] = int(argb & 0xFF);
        }
    }
    // With one shared stamp, a receiver that drops repeated stamps, as CInstArgbToBmp does, works
    // once and not four times. All arrays are complete by then, so the first trigger already finds
    // consistent data.
    TriggerOutputs(*this, {0, 1, 2, 3}, NextCallId());
}

// ===========================================================================
// CInstBitmapArrayFromFile
// ===========================================================================

CInstBitmapArrayFromFile::CInstBitmapArrayFromFile(CSynthBase* root, CInstModuleBase* parent,
                                                   const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBitmapArrayBase(root, parent, symbol, gridX, gridY, "Bitmap Array from File")
{ }

void CInstBitmapArrayFromFile::L2R_TriggerId(int /*stamp*/, short index)
{
    // Holding back applies to loading alone; clearing touches no file and works regardless.
    if (index == 2 && !IsHeldBack())
        Load();
    else if (index == 4)
        Clear();
}

void CInstBitmapArrayFromFile::Load()
{
    const CString path = PullString(*this, 0, NextCallId());
    const int index = PullInt(*this, 1, NextCallId());
    // An index outside the array's range addresses no entry: the file is not
    // even read.
    if (index >= 0 && index < pf::gui::kMaxBitmapArrayEntries)
        if (std::unique_ptr<Gdiplus::Bitmap> image
            = pf::gui::ReadImageFile(path, Gdiplus::PixelFormat32bppPARGB))
            Store(index, std::move(image));
    TriggerOutputs(*this, {0, 1});
}

// ===========================================================================
// CInstBitmapSave
// ===========================================================================

void CInstBitmapSave::L2R_TriggerId(int /*stamp*/, short index)
{
    if (index != 2 || IsHeldBack())
        return;
    Gdiplus::Bitmap* bitmap = pf::gui::PullPlainBitmap(GetInput(0), NextCallId());
    if (!bitmap)
        return;
    const CString path = PullString(*this, 1, NextCallId());
    const CString format = pf::gui::ImageEncoderFormat(PullString(*this, 3, NextCallId()));
    // The bitmap keeps the status of the save: the encoder's, or Win32Error
    // when the file cannot be written.
    Gdiplus::CLSID encoder;
    const CString mime = CString("image/") + format;
    // A negative answer means no encoder was found and `encoder` was not chosen, so the save is
    // skipped; the output below is triggered all the same.
    if (Gdiplus::FindImageEncoder(mime.GetString(), &encoder) >= 0)
        bitmap->Save(pf::ToNativePath(path.std()).c_str(), &encoder);
    TriggerOutputs(*this, {0});
}

// ===========================================================================
// CInstBitmapLoad
// ===========================================================================

void CInstBitmapLoad::L2R_TriggerId(int /*stamp*/, short index)
{
    if (index == 1 && !IsHeldBack()) {
        Load();
    } else if (index == 2) {
        // Bitmap and file bytes are dropped together, which keeps StoredBmp empty when no bitmap
        // is held.
        Hold(nullptr);
        m_bmp.clear();
    }
}

bool CInstBitmapLoad::TriggerOnNewLink(short /*inIndex*/)
{
    return false;
}

void CInstBitmapLoad::Load()
{
    const CString path = PullString(*this, 0, NextCallId());
    // The bitmap is made from a BMP file of the image held in memory, so
    // the file itself is not kept open.
    if (std::unique_ptr<Gdiplus::Bitmap> image = pf::gui::ReadImageFile(path, Gdiplus::PixelFormat32bppARGB)) {
        std::vector<BYTE> bmp = pf::gui::EncodeImageFile(*image, "bmp");
        auto bitmap = std::make_unique<Gdiplus::Bitmap>(bmp);
        // The new bytes and bitmap are built in locals and replace the members only when both are
        // usable, so a failed encoding or decoding leaves the previous pair intact.
        if (!bmp.empty() && bitmap->GetLastStatus() == Gdiplus::Ok) {
            m_bmp = std::move(bmp);
            Hold(std::move(bitmap));
        }
    }
    TriggerOutputs(*this, {0, 1});
}
