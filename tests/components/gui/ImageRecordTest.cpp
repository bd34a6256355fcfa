// The stored image record: the format names, the reader's budget, and the
// fuzz entry of the bitmap components' stored data over mutated records.
#include "components/gui/bitmaps/ImageRecord.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "ImageRecordFuzz.h"
#include "components/gui/BitmapTestSupport.h"
#include "core/symbol/ConnectorTypes.h"
#include "files/BitmapPool.h"
#include "platform/mfc/File.h"

namespace gui_test {
namespace {

using ImageRecordTest = BitmapTest;

std::vector<BYTE> Written(Gdiplus::Bitmap* bitmap, const char* format)
{
    CMemFile file(256);
    {
        CArchive archive(&file, CArchive::store);
        pf::gui::WriteImageRecord(archive, bitmap, format);
        archive.Close();
    }
    return std::vector<BYTE>(file.GetData(), file.GetData() + file.GetLength());
}

TEST(ImageRecordFormats, OnlyTheFiveNamesExactlyAsWrittenChooseTheirEncoder)
{
    const std::pair<const char*, const char*> cases[] = {
        {"bmp", "bmp"},
        {"jpeg", "jpeg"},
        {"gif", "gif"},
        {"tiff", "tiff"},
        {"png", "png"},
        {"none", ""},
        {"JPG", "png"},
        {"jpg", "png"},
        {"Jpeg", "png"},
        {"BMP", "png"},
        {"tif", "png"},
        {"", "png"},
        {"None", "png"},
        {" png", "png"},
        {"png ", "png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pf::gui::StoredImageFormat(c.first), CString(c.second)) << '"' << c.first << '"';
}

// No bitmap, "none" and a bitmap without pixels write flag 0 alone.
TEST(ImageRecordFormats, RecordsWithoutAnImageAreOneByte)
{
    auto picture = FilledBitmap(2, 2, 0xFF000000);
    Gdiplus::Bitmap empty(0, 0);
    EXPECT_EQ(Written(nullptr, "png"), std::vector<BYTE>{0});
    EXPECT_EQ(Written(picture.get(), "none"), std::vector<BYTE>{0});
    EXPECT_EQ(Written(&empty, "png"), std::vector<BYTE>{0});
    EXPECT_EQ(Written(picture.get(), "png")[0], 1);
}

// A reader decodes no more pixels in all than its budget: the image that
// would go beyond it is reported by size and not decoded; a flag 1 with
// length 0 holds no image; the images come in premultiplied ARGB.
TEST_F(ImageRecordTest, TheReaderKeepsToItsBudget)
{
    auto picture = FilledBitmap(10, 10, 0x80FF0000);
    std::vector<BYTE> data;
    for (int i = 0; i < 3; ++i) {
        const std::vector<BYTE> record = Written(picture.get(), "png");
        data.insert(data.end(), record.begin(), record.end());
    }
    data.insert(data.end(), {1, 0, 0, 0, 0});
    CMemFile file(data.data(), UINT(data.size()), 0);
    CArchive archive(&file, CArchive::load);
    pf::gui::ImageRecordReader reader("CInstTest", 250);
    for (int i = 0; i < 2; ++i) {
        pf::gui::ImageRecordReader::Record record = reader.Read(archive);
        ASSERT_TRUE(record.stored && record.image) << i;
        EXPECT_EQ(record.image->GetPixelFormat(), Gdiplus::PixelFormat32bppPARGB);
        EXPECT_LE(ChannelDistance(PixelAt(*record.image, 3, 3), 0x80FF0000), 1);
    }
    EXPECT_TRUE(Messages().empty());
    pf::gui::ImageRecordReader::Record third = reader.Read(archive);
    EXPECT_TRUE(third.stored);
    EXPECT_EQ(third.image, nullptr);
    EXPECT_EQ(
        Messages(), std::vector<std::string>{"Image 3 stored in a CInstTest is too large (10 x 10)"});
    EXPECT_EQ(reader.DecodedPixels(), 200u);
    pf::gui::ImageRecordReader::Record fourth = reader.Read(archive);
    EXPECT_FALSE(fourth.stored);
    EXPECT_THROW(reader.Read(archive), CArchiveException);
}

// A length beyond the bytes left stops before anything is allocated.
TEST_F(ImageRecordTest, ALengthBeyondTheDataStopsTheReader)
{
    const std::vector<BYTE> data = {1, 0xFF, 0xFF, 0xFF, 0xFF, 0x89, 'P', 'N', 'G'};
    CMemFile file(const_cast<BYTE*>(data.data()), UINT(data.size()), 0);
    CArchive archive(&file, CArchive::load);
    pf::gui::ImageRecordReader reader("CInstTest", kImagePoolPixelBudget);
    EXPECT_THROW(reader.Read(archive), CArchiveException);
}

// The fuzz entry holds for the seeds of the libFuzzer corpus, for records
// the components save, and for mutations of them.
TEST_F(ImageRecordTest, FuzzEntryHoldsOnMutatedRecords)
{
    std::vector<std::vector<BYTE>> seeds;
    for (const auto& seed : pf_fuzz::ImageRecordSeeds())
        seeds.push_back(seed.second);
    ASSERT_EQ(seeds.size(), 6u);
    // An array saved by the component: translucent and opaque entries, one
    // empty, in JPEG.
    CInstBase* array = MakeComponent(280);
    BitmapSource* bitmap = NewBitmapSource();
    ValueSource* index = NewSource(pf::conn::Int);
    ValueSource* format = NewSource(pf::conn::String);
    Connect(bitmap, 0, array, 0);
    Connect(index, 0, array, 1);
    Connect(format, 0, array, 3);
    for (int entry : {0, 2, 3}) {
        bitmap->m_bitmap = PatternBitmap(6 + entry, 4, entry != 3);
        index->m_float = float(entry);
        TriggerInput(array, 2);
    }
    format->m_string = "jpeg";
    std::vector<BYTE> saved = {1};
    const std::vector<BYTE> data = SaveData(*array);
    saved.insert(saved.end(), data.begin(), data.end());
    seeds.push_back(saved);

    for (const std::vector<BYTE>& seed : seeds)
        ASSERT_TRUE(pf_fuzz::FuzzImageRecord(*m_engine, seed.data(), seed.size()));
    std::mt19937 random(62);
    for (int round = 0; round < 1500; ++round) {
        std::vector<BYTE> input = seeds[size_t(round) % seeds.size()];
        for (int changes = 1 + round % 3; changes > 0; --changes) {
            const size_t at = 1 + random() % (input.size() - 1);
            switch (random() % 4) {
            case 0:
                input[at] = BYTE(random());
                break;
            case 1:
                input[at] ^= BYTE(1u << (random() % 8));
                break;
            case 2:
                input.resize(std::max<size_t>(2, at));
                break;
            default:
                input.insert(input.begin() + long(at), BYTE(random()));
                break;
            }
        }
        ASSERT_TRUE(pf_fuzz::FuzzImageRecord(*m_engine, input.data(), input.size())) << "round " << round;
    }
}

} // namespace
} // namespace gui_test
