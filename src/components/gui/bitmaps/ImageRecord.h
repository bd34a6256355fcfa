// The image record: how a component stores a bitmap inside its own data
// (Bitmap Sample & Hold one record; Bitmap Array from Bitmap and Bitmap
// Array from File one per entry, after the entry count, u32), little-endian,
// the same in every file version:
//
//   flag    u8    0: no image; 1: an image follows
//   length  u32   (flag 1 only) the byte count of the image file
//   bytes         (flag 1 only) a whole image file as the encoder wrote it
//
// A flag 1 with length 0 holds no image either.
//
// Reading never trusts the record: a length beyond the bytes left stops
// with the archive's exception before anything is allocated; an image's
// size is read from its header before it is decoded, and the pixels one
// reader decodes count against the image pool's budget
// (kImagePoolPixelBudget), so that a few kilobytes of schematic cannot make
// a component hold gigabytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/graph/ValueRecords.h"
#include "platform/gdiplus/Image.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/String.h"

class CInstBase;

namespace pf::gui {

// The encoder a format string names: the string itself when it is exactly
// "bmp", "jpeg", "gif", "tiff" or "png" (letter case as written), "png" for
// anything else. [any]
CString ImageEncoderFormat(const CString& requested);

// The same, except an empty string for "none": no image is stored. [any]
CString StoredImageFormat(const CString& requested);

// The image file of the bitmap in the encoder of `format` (one of the five
// names above); empty when the encoder is missing or cannot write it. [any]
std::vector<BYTE> EncodeImageFile(Gdiplus::Bitmap& bitmap, const CString& format);

// Writes the record of `bitmap` encoded in the format `requested` names:
// flag 0 without a bitmap, for "none", and for a bitmap the encoder cannot
// write (one without pixels). Callers pull the format only when they have a
// bitmap. [gui]
void WriteImageRecord(CArchive& archive, Gdiplus::Bitmap* bitmap, const CString& requested);

// Reads the records of one component's load, counting what it decodes.
class ImageRecordReader {
public:
    // `owner` names the component in the messages ("Bitmap Sample &
    // Hold"), `budget` the pixels the reader may decode in all.
    explicit ImageRecordReader(const char* owner, uint64_t budget);

    struct Record {
        bool stored = false;                    // the record held image bytes
        std::unique_ptr<Gdiplus::Bitmap> image; // decoded, in 32bppPARGB
    };

    // Reads the next record. Stored bytes that are no image that can be
    // read, or an image beyond what is left of the budget, are reported
    // (naming the owner) and give a record that was stored but holds no
    // image. A record cut short throws CArchiveException (from the
    // archive). [gui]
    Record Read(CArchive& archive);
    // Reads `length` bytes of an image file, a record's content without its
    // flag and length, as the next record: a length beyond the bytes left
    // throws CArchiveException before anything is allocated; 0 gives no
    // image. [gui]
    Record ReadImageBytes(CArchive& archive, uint32_t length);

    uint64_t DecodedPixels() const { return m_decodedPixels; }

private:
    // The image in `bytes` within the budget; null (reported) otherwise.
    std::unique_ptr<Gdiplus::Bitmap> Decode(const std::vector<BYTE>& bytes);

    const char* m_owner;
    uint64_t m_budget;
    uint64_t m_decodedPixels = 0;
    int m_records = 0; // records read so far, for the messages
};

// The entries of a bitmap array component: the count, then one record per
// entry in the format the component's input `formatInput` names, pulled
// with a new stamp for each entry that holds a bitmap. [gui]
void WriteImageArray(CArchive& archive, const CBitmapArray& entries, CInstBase& owner, int formatInput);

// Appends the stored entries that held image bytes, in their order (those
// that cannot be read as empty entries); records without an image add none.
// A count or a record the bytes cannot hold is reported ("Owner::LoadData>
// the stored images are incomplete (k of n read)") and ends the load with
// the archive's exception, the entries read before it kept. [gui]
void ReadImageArray(CArchive& archive, CBitmapArray& entries, const char* owner);

} // namespace pf::gui
