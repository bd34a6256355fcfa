/*
 * Stores bitmaps inside a component's data as encoded image files and reads them back under a
 * limit on decoded pixels. On writing, the requested format is settled first, the bitmap is
 * encoded into memory, and only then is a flag written, so a failed encoding can still become an
 * empty record. On reading, one reader serves a whole load, because its pixel total and record
 * number run on from record to record. An image that cannot be decoded leaves the archive at the
 * next record, while truncated data ends the load with an exception.
 */
#include "components/gui/bitmaps/ImageRecord.h"

#include <vector>

#include "components/gui/PaintInputs_p.h"
#include "files/BitmapPool.h"
#include "platform/gdiplus/ImageCodecs.h"
#include "platform/mfc/MessageBox.h"

namespace pf::gui {

namespace {

// The encoders a record may be written with, by the names of their MIME
// types ("image/" and the name).
const char* const kImageFormats[] = {"bmp", "jpeg", "gif", "tiff", "png"};

} // namespace

std::vector<BYTE> EncodeImageFile(Gdiplus::Bitmap& bitmap, const CString& format)
{
    std::vector<BYTE> bytes;
    Gdiplus::CLSID encoder;
    const CString mime = CString("image/") + format;
    // A negative lookup result means there is no such encoder. Clearing also drops whatever a
    // failed Save had put into the buffer.
    if (Gdiplus::FindImageEncoder(mime.GetString(), &encoder) < 0
        || bitmap.Save(bytes, &encoder) != Gdiplus::Ok)
        bytes.clear();
    return bytes;
}

CString ImageEncoderFormat(const CString& requested)
{
    for (const char* format : kImageFormats)
        if (requested == format)
            return requested;
    return "png";
}

CString StoredImageFormat(const CString& requested)
{
    return requested == "none" ? CString() : ImageEncoderFormat(requested);
}

void WriteImageRecord(CArchive& archive, Gdiplus::Bitmap* bitmap, const CString& requested)
{
    const CString format = bitmap ? StoredImageFormat(requested) : CString();
    // The format is empty without a bitmap, so the pointer is followed only when there is one.
    const std::vector<BYTE> bytes = format.IsEmpty() ? std::vector<BYTE>() : EncodeImageFile(*bitmap, format);
    if (bytes.empty()) {
        archive << BYTE(0);
        return;
    }
    // A file of 1000 bytes takes 1005 here: one for the flag, four for the length, then the
    // content.
    archive << BYTE(1) << uint32_t(bytes.size());
    archive.Write(bytes.data(), UINT(bytes.size()));
}

// ===========================================================================
// ImageRecordReader
// ===========================================================================

ImageRecordReader::ImageRecordReader(const char* owner, uint64_t budget) : m_owner(owner), m_budget(budget)
{ }

ImageRecordReader::Record ImageRecordReader::Read(CArchive& archive)
{
    if (archive.ReadByte() == 0) {
        // Empty records count too, so the number in a message is the record's position in the
        // load.
        ++m_records;
        return Record();
    }
    return ReadImageBytes(archive, archive.ReadDword());
}

ImageRecordReader::Record ImageRecordReader::ReadImageBytes(CArchive& archive, uint32_t length)
{
    ++m_records;
    Record record;
    if (length == 0)
        return record;
    std::vector<BYTE> bytes(archive.CheckCount(length, 1));
    archive.Read(bytes.data(), length);
    // Set before decoding, so that a caller can tell a damaged image from a record that held none.
    record.stored = true;
    record.image = Decode(bytes);
    return record;
}

std::unique_ptr<Gdiplus::Bitmap> ImageRecordReader::Decode(const std::vector<BYTE>& bytes)
{
    // The size the header announces is checked before anything is decoded,
    // the decoded size counts (a header may not tell the truth).
    auto unreadable = [this]() {
        ReportMessage("Image %d stored in a %s cannot be read", m_records, m_owner);
        return nullptr;
    };
    UINT width = 0, height = 0;
    if (!PeekImageSize(bytes, &width, &height))
        return unreadable();
    auto fits = [this](uint64_t pixels) { return m_decodedPixels + pixels <= m_budget; };
    // One factor is widened before multiplying: 70000 x 70000 is 4,900,000,000, more than 32 bits
    // hold.
    if (fits(uint64_t(width) * height)) {
        auto image = std::make_unique<Gdiplus::Bitmap>(bytes, Gdiplus::PixelFormat32bppPARGB);
        if (image->GetLastStatus() != Gdiplus::Ok)
            return unreadable();
        width = image->GetWidth();
        height = image->GetHeight();
        if (fits(uint64_t(width) * height)) {
            // Only accepted images use up the budget. With 1000 pixels, two images of 20 x 20 take
            // 800, a third is refused, and one of 10 x 10 still fits afterwards.
            m_decodedPixels += uint64_t(width) * height;
            return image;
        }
    }
    ReportMessage("Image %d stored in a %s is too large (%u x %u)", m_records, m_owner, width, height);
    return nullptr;
}

// ===========================================================================
// Arrays of records
// ===========================================================================

void WriteImageArray(CArchive& archive, const CBitmapArray& entries, CInstBase& owner, int formatInput)
{
    archive << uint32_t(entries.size());
    // A null entry still writes its flag, so the count matches the records that follow.
    for (Gdiplus::Bitmap* entry : entries)
        WriteImageRecord(
            archive, entry, entry ? PullString(owner, formatInput, owner.NextCallId()) : CString());
}

void ReadImageArray(CArchive& archive, CBitmapArray& entries, const char* owner)
{
    ImageRecordReader reader(owner, kImagePoolPixelBudget);
    const size_t before = entries.size();
    uint32_t count = 0;
    try {
        // Each record takes a byte at least.
        count = uint32_t(archive.CheckCount(archive.ReadDword(), 1));
        for (uint32_t i = 0; i < count; ++i) {
            ImageRecordReader::Record record = reader.Read(archive);
            // The array takes over the raw pointer; for an image that failed to decode this adds a
            // null entry.
            if (record.stored)
                entries.push_back(record.image.release());
        }
    } catch (const CArchiveException&) {
        // If the count itself fails its check, it is still 0 and the message says 0 of 0.
        ReportMessage("The images stored in a %s are incomplete (%d of %u read)", owner,
                      int(entries.size() - before), unsigned(count));
        throw;
    }
}

} // namespace pf::gui
