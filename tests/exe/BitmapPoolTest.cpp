/*
 * Checks how a pool of bitmap holders shares equal pictures, counts their uses, and writes them to
 * and reads them from an archive section. Small generated pictures go in either as holders through
 * Add or as PNG bytes framed by a count and per-entry lengths through Load. Deletions are observed
 * through a global set of addresses that the first fixture empties before each of its tests.
 * Saving is bracketed by BeginSave and EndSave, and positions between the two are those of the
 * stream. The later tests cover the limit on decoded pixels and the messages for refused images,
 * which collect in a process-wide service whose echo is switched off and on again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>
#include <zlib.h>

#include "files/BitmapPool.h"
#include "platform/gdiplus/ImageCodecs.h"
#include "platform/mfc/MessageBox.h"
#include "support/TestEnv.h"

namespace {

using namespace Gdiplus;

// Pictures told apart by `shade`; pixel (0, 0) is translucent.
Bitmap* Picture(int shade, int width = 3, int height = 2)
{
    // The shade goes into the red channel. Premultiplying pixel (0, 0) by alpha 128 can blur
    // neighbouring shades (10 becomes about 5.0, 11 about 5.5), but the opaque pixels keep them
    // exactly, so shades one apart still differ.
    auto* bitmap = new Bitmap(width, height, PixelFormat32bppPARGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->SetPixel(x, y, Color(BYTE(x + y == 0 ? 128 : 255), BYTE(shade), BYTE(20 * x), BYTE(60 * y)));
    return bitmap;
}

// Holders that note their deletion.
std::set<const CBitmapHolder*> g_deleted;

// Records addresses only, so a test may ask about a holder after it is gone without touching its
// memory. The destructor is virtual in the base, so a delete through CBitmapHolder* is recorded
// too.
class TrackedHolder : public CBitmapHolder {
public:
    // A new holder may reuse the address of a deleted one.
    explicit TrackedHolder(Bitmap* bitmap) : CBitmapHolder(bitmap) { g_deleted.erase(this); }
    ~TrackedHolder() override { g_deleted.insert(this); }
};

// The caller owns the result until Add takes it. Add may delete it at once in favour of an equal
// one, so go on with the pointer Add returns.
TrackedHolder* Holder(int shade)
{
    return new TrackedHolder(Picture(shade));
}

std::vector<BYTE> Png(int shade)
{
    Bitmap* bitmap = Picture(shade);
    CLSID png;
    FindImageEncoder("image/png", &png);
    std::vector<BYTE> bytes;
    bitmap->Save(bytes, &png);
    delete bitmap;
    return bytes;
}

std::vector<BYTE> Saved(CBitmapPool& pool)
{
    // Writes the entries as they stand, without setting unused ones aside; callers do that with
    // BeginSave first and EndSave after.
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    pool.Save(ar);
    // Closing flushes the archive's buffer into the file; before that, the file's data and length
    // may lack the tail.
    ar.Close();
    return std::vector<BYTE>(file.GetData(), file.GetData() + file.GetLength());
}

// Takes the stream by value because the memory file needs a writable buffer, while callers pass
// const vectors and temporaries. Exceptions from the pool pass through to the test.
void Load(CBitmapPool& pool, std::vector<BYTE> stream)
{
    CMemFile file(stream.data(), UINT(stream.size()));
    CArchive ar(&file, CArchive::load);
    pool.Load(ar, 94);
}

// The stored lengths of the entries.
std::vector<uint32_t> EntryLengths(const std::vector<BYTE>& stream)
{
    std::vector<BYTE> copy = stream;
    CMemFile file(copy.data(), UINT(copy.size()));
    CArchive ar(&file, CArchive::load);
    // The leading count sizes the result; each slot is then overwritten with its entry's length
    // while the picture bytes are read past. An entry of length 0 has no bytes to skip.
    std::vector<uint32_t> lengths(ar.ReadDword());
    for (uint32_t& length : lengths) {
        length = ar.ReadDword();
        std::vector<BYTE> skip(length);
        if (length)
            ar.Read(skip.data(), length);
    }
    return lengths;
}

class BitmapPoolTest : public ::testing::Test {
protected:
    void SetUp() override { g_deleted.clear(); }
};

TEST_F(BitmapPoolTest, EqualPicturesShareOneHolder)
{
    CBitmapPool pool;
    TrackedHolder* first = Holder(10);
    TrackedHolder* second = Holder(10);
    EXPECT_EQ(pool.Add(first), first);
    // The equal picture is found under `first`, which gains a second use, and `second` is deleted
    // inside the call.
    EXPECT_EQ(pool.Add(second), first);
    EXPECT_EQ(pool.GetCount(), 1);
    EXPECT_EQ(first->m_useCount, 2);
    // Must be asked before the next holder is created: that one may land on the same address, and
    // its constructor would erase the record.
    EXPECT_TRUE(g_deleted.count(second));

    TrackedHolder* other = Holder(11);
    EXPECT_EQ(pool.Add(other), other);
    EXPECT_EQ(pool.IndexOf(other), 1);
    // Null comes back as null and adds no entry, as the final count of 2 confirms.
    EXPECT_EQ(pool.Add(nullptr), nullptr);

    // Adding a holder the pool already has only counts it.
    EXPECT_EQ(pool.Add(other), other);
    EXPECT_EQ(other->m_useCount, 2);
    EXPECT_FALSE(g_deleted.count(other));
    EXPECT_EQ(pool.GetCount(), 2);
}

// Two missing pictures do not count as equal, so each holder keeps an entry of its own.
TEST_F(BitmapPoolTest, HoldersWithoutAPictureAreNeverShared)
{
    CBitmapPool pool;
    TrackedHolder* a = new TrackedHolder(nullptr);
    TrackedHolder* b = new TrackedHolder(nullptr);
    pool.Add(a);
    pool.Add(b);
    EXPECT_EQ(pool.GetCount(), 2);
    EXPECT_TRUE(g_deleted.empty());
}

TEST_F(BitmapPoolTest, ReleasedHoldersStayUntilPurged)
{
    CBitmapPool pool;
    TrackedHolder* holder = Holder(20);
    pool.Add(holder);
    // Takes the count from 1 to 0. The entry stays in the list until a purge, so the holder can
    // still be read below.
    EXPECT_TRUE(pool.Release(holder));
    EXPECT_EQ(pool.GetCount(), 1);
    EXPECT_FALSE(pool.Release(holder)) << "the count does not go below 0";
    EXPECT_EQ(holder->m_useCount, 0);

    // Lives on the stack, so it must never be added: the pool deletes what it owns.
    TrackedHolder outside(Picture(21));
    EXPECT_FALSE(pool.Release(&outside));
    EXPECT_FALSE(pool.Contains(&outside));
    // IndexOf gives 0 for an unknown holder as well as for the first entry; only Contains tells
    // the two apart.
    EXPECT_EQ(pool.IndexOf(&outside), 0);

    pool.Purge(true);
    EXPECT_EQ(pool.GetCount(), 0);
    EXPECT_TRUE(g_deleted.count(holder));
}

TEST_F(BitmapPoolTest, GetAtCountsOnlyInsideTheList)
{
    CBitmapPool pool;
    TrackedHolder* holder = Holder(30);
    pool.Add(holder);
    EXPECT_EQ(pool.GetAt(0), holder);
    // One use from Add and one from GetAt: fetching a holder by position is itself a use that has
    // to be released. Positions outside the list give null and count nothing.
    EXPECT_EQ(holder->m_useCount, 2);
    EXPECT_EQ(pool.GetAt(1), nullptr);
    EXPECT_EQ(pool.GetAt(-1), nullptr);
    EXPECT_EQ(holder->m_useCount, 2);
}

TEST_F(BitmapPoolTest, SavingSetsUnusedHoldersAsideAndEndSaveRestoresThem)
{
    CBitmapPool pool;
    TrackedHolder* a = Holder(40);
    TrackedHolder* unused = Holder(41);
    TrackedHolder* c = Holder(42);
    pool.Add(a);
    pool.Add(unused);
    pool.Add(c);
    pool.Release(unused);

    // Takes the released holder out of the list, so `c` moves from position 2 to 1. EndSave puts
    // the holder back between its neighbours.
    pool.BeginSave();
    EXPECT_EQ(pool.GetCount(), 2);
    EXPECT_EQ(pool.IndexOf(c), 1) << "positions are those of the stream";
    const std::vector<BYTE> stream = Saved(pool);
    pool.EndSave();

    const std::vector<uint32_t> lengths = EntryLengths(stream);
    ASSERT_EQ(lengths.size(), 2u);
    EXPECT_GT(lengths[0], 0u);
    EXPECT_GT(lengths[1], 0u);
    ASSERT_EQ(pool.GetCount(), 3);
    EXPECT_EQ(pool.GetAt(0), a);
    EXPECT_EQ(pool.GetAt(1), unused);
    EXPECT_EQ(pool.GetAt(2), c);
    EXPECT_TRUE(g_deleted.empty());

    // The stream loads back as the same pictures.
    CBitmapPool loaded;
    Load(loaded, stream);
    ASSERT_EQ(loaded.GetCount(), 2);
    EXPECT_TRUE(loaded.GetAt(0)->HasSameImage(a));
    EXPECT_TRUE(loaded.GetAt(1)->HasSameImage(c));
    // The premultiplied format survives the trip through the stored form.
    EXPECT_EQ(loaded.GetAt(1)->GetBitmap()->GetPixelFormat(), PixelFormat32bppPARGB);
}

TEST_F(BitmapPoolTest, AfterASaveEveryHolderIsDeletedOnce)
{
    TrackedHolder* kept = Holder(45);
    TrackedHolder* dropped = Holder(46);
    {
        CBitmapPool pool;
        pool.Add(kept);
        pool.Add(dropped);
        pool.BeginSave();
        Saved(pool);
        pool.EndSave();
        // A component lets go of its picture after the export.
        pool.Release(dropped);
        // `dropped` now has no uses and goes here, while `kept` still has one and stays. Clear
        // then deletes `kept` in spite of its use.
        pool.Purge(true);
        EXPECT_TRUE(g_deleted.count(dropped));
        pool.Clear();
        EXPECT_TRUE(g_deleted.count(kept));
    }
    EXPECT_EQ(g_deleted.size(), 2u);
}

TEST_F(BitmapPoolTest, AReferencedHolderOutsideThePoolIsSavedUnderItsOwnPosition)
{
    CBitmapPool pool;
    TrackedHolder* pooled = Holder(50);
    pool.Add(pooled);
    // Owned by this test, not by the pool. EndSave has to forget it without deleting it.
    TrackedHolder stray(Picture(51));

    // The list names the holders the document refers to. `pooled` keeps position 0 and the stray
    // one follows it at 1, for the length of the save only.
    pool.BeginSave({pooled, &stray});
    EXPECT_EQ(pool.IndexOf(&stray), 1);
    const std::vector<BYTE> stream = Saved(pool);
    pool.EndSave();

    EXPECT_FALSE(pool.Contains(&stray));
    EXPECT_EQ(pool.GetCount(), 1);
    EXPECT_FALSE(g_deleted.count(&stray));
    CBitmapPool loaded;
    Load(loaded, stream);
    ASSERT_EQ(loaded.GetCount(), 2);
    EXPECT_TRUE(loaded.GetAt(1)->HasSameImage(&stray));
}

TEST_F(BitmapPoolTest, LoadingKeepsStoredPositionsAcrossEmptyEntries)
{
    // Counts 3, lengths (n, 0, m).
    const std::vector<BYTE> first = Png(60), third = Png(62);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << uint32_t(3) << uint32_t(first.size());
        ar.Write(first.data(), UINT(first.size()));
        // The middle entry is a bare length of 0 with no bytes after it; the third must still land
        // at position 2.
        ar << uint32_t(0) << uint32_t(third.size());
        ar.Write(third.data(), UINT(third.size()));
        ar.Close();
    }
    CBitmapPool pool;
    Load(pool, std::vector<BYTE>(file.GetData(), file.GetData() + file.GetLength()));
    ASSERT_EQ(pool.GetCount(), 3);
    CBitmapHolder expectedThird(Picture(62));
    CBitmapHolder* a = pool.GetAt(0);
    CBitmapHolder* c = pool.GetAt(2);
    // Loaded entries start with no uses, so this 1 comes from the GetAt above. The two fetched
    // entries thereby survive the purge, and the third moves from position 2 to 1.
    EXPECT_EQ(a->m_useCount, 1);
    EXPECT_FALSE(a->HasSameImage(&expectedThird));
    EXPECT_TRUE(c->HasSameImage(&expectedThird));

    // The empty entry nobody took goes with the purge after loading.
    pool.Purge(true);
    ASSERT_EQ(pool.GetCount(), 2);
    EXPECT_EQ(pool.IndexOf(c), 1);
}

TEST_F(BitmapPoolTest, BrokenStreamsEndInArchiveErrors)
{
    const std::vector<BYTE> png = Png(70);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << uint32_t(2) << uint32_t(png.size());
        ar.Write(png.data(), UINT(png.size()));
        // The length matches the five bytes, so the framing is intact and only the decoding fails.
        // That costs the entry its picture but does not end the load.
        ar << uint32_t(5);
        ar.Write("junk!", 5);   // not a picture
        ar.Close();
    }
    const std::vector<BYTE> stream(file.GetData(), file.GetData() + file.GetLength());

    CBitmapPool pool;
    Load(pool, stream);
    ASSERT_EQ(pool.GetCount(), 2);
    EXPECT_FALSE(pool.GetAt(1)->HasImage()) << "undecodable data gives an empty holder in its place";

    // Every truncation and a hostile count.
    for (size_t cut = 0; cut < stream.size(); cut += 7) {
        // A cut of 0 leaves no count to read, and a cut of 7 ends inside the first length; later
        // ones fall within the picture data or the second entry.
        CBitmapPool truncated;
        EXPECT_THROW(Load(truncated, std::vector<BYTE>(stream.begin(), stream.begin() + long(cut))),
                     CArchiveException);
    }
    CBitmapPool hostile;
    EXPECT_THROW(Load(hostile, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}), CArchiveException);
    // The bytes after the count form one complete empty entry, yet nothing of the failed load
    // stays in the pool.
    EXPECT_EQ(hostile.GetCount(), 0);
}

TEST_F(BitmapPoolTest, ArchivesOfTheWrongDirectionAreRefused)
{
    CBitmapPool pool;
    CMemFile file;
    CArchive loading(&file, CArchive::load);
    // Caught by hand rather than with EXPECT_THROW so that the cause can be checked as well.
    try {
        pool.Save(loading);
        FAIL() << "saving into a loading archive";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
    }
    CMemFile other;
    CArchive storing(&other, CArchive::store);
    try {
        pool.Load(storing, 94);
        FAIL() << "loading from a storing archive";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
    }
}

TEST_F(BitmapPoolTest, AddFileLoadsThePictureOnce)
{
    const std::string dir = pf_test::ScratchDir("bitmap-pool");
    const std::vector<BYTE> png = Png(80);
    // The temporary stream closes at the end of the statement, so each file is complete before the
    // pool opens it.
    for (const char* name : {"/a.png", "/b.png"})
        std::ofstream(dir + name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), long(png.size()));
    CBitmapPool pool;
    EXPECT_EQ(pool.AddFile(CString((dir + "/missing.png").c_str())), nullptr);
    CBitmapHolder* a = pool.AddFile(CString((dir + "/a.png").c_str()));
    ASSERT_NE(a, nullptr);
    // Sharing goes by picture, not by path: another file with the same content yields the holder
    // already there.
    EXPECT_EQ(pool.AddFile(CString((dir + "/b.png").c_str())), a);
    EXPECT_EQ(a->m_useCount, 2);
}

TEST_F(BitmapPoolTest, ClearAndDestructionDeleteTheHolders)
{
    TrackedHolder* a = Holder(90);
    TrackedHolder* b = Holder(91);
    {
        CBitmapPool pool;
        pool.Add(a);
        pool.Clear();
        EXPECT_TRUE(g_deleted.count(a));
        pool.Add(b);
        pool.Release(b);
        // No EndSave follows, so the destructor has to delete the holders set aside as well as
        // those in the list.
        pool.BeginSave();   // sets b aside; the pool still owns it
    }
    EXPECT_TRUE(g_deleted.count(b));
}


// ---------------------------------------------------------------------------
// The pool's budget of decoded pixels
// ---------------------------------------------------------------------------
void PutBigEndian32(std::vector<BYTE>& out, uint32_t value)
{
    // Most significant byte first, as PNG wants it: 8192 (0x2000) becomes 00 00 20 00.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(BYTE(value >> shift));
}

void PutPngChunk(std::vector<BYTE>& out, const char* type, const std::vector<BYTE>& data)
{
    PutBigEndian32(out, uint32_t(data.size()));
    // The length counts the data alone, but the checksum covers type and data, hence the mark
    // after the length. It is an index because the inserts may move the vector's storage.
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian32(out, uint32_t(crc32(0, &out[typeAt], uInt(out.size() - typeAt))));
}

// A black and white PNG of the largest size the decoders accept (8192 x
// 8192, some twenty kilobytes): columns alternate, rows alternate the order.
std::vector<BYTE> LargestPng()
{
    const uint32_t side = 8192;
    std::vector<BYTE> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<BYTE> header;
    PutBigEndian32(header, side);
    PutBigEndian32(header, side);
    header.insert(header.end(), {1, 0, 0, 0, 0});   // 1-bit grey, not interlaced
    PutPngChunk(png, "IHDR", header);

    z_stream z{};
    deflateInit(&z, 9);
    // Never grown, so it must hold the whole compressed stream; a less regular picture would need
    // more.
    std::vector<BYTE> compressed(64 * 1024);
    // One filter byte and 8192 / 8 = 1024 bytes of pixels. The filter byte stays 0 (no filter),
    // which is why the fill starts at index 1.
    std::vector<BYTE> row(1 + side / 8);
    size_t used = 0;
    for (uint32_t y = 0; y < side; ++y) {
        // Even rows are 01010101, so pixel 0 is black and pixel 8191 white; odd rows are the
        // reverse. The corner checks in the large-input test rely on this.
        std::fill(row.begin() + 1, row.end(), BYTE(y % 2 ? 0xAA : 0x55));
        z.next_in = row.data();
        z.avail_in = uInt(row.size());
        while (z.avail_in > 0) {
            z.next_out = compressed.data() + used;
            z.avail_out = uInt(compressed.size() - used);
            deflate(&z, Z_NO_FLUSH);
            used = compressed.size() - z.avail_out;
        }
    }
    int result = Z_OK;
    // The compressor still holds output after the last row; finishing is repeated until it reports
    // the end of the stream.
    while (result != Z_STREAM_END) {
        z.next_out = compressed.data() + used;
        z.avail_out = uInt(compressed.size() - used);
        result = deflate(&z, Z_FINISH);
        used = compressed.size() - z.avail_out;
    }
    deflateEnd(&z);
    compressed.resize(used);
    PutPngChunk(png, "IDAT", compressed);
    PutPngChunk(png, "IEND", {});
    return png;
}

// Frames ready-made image bytes the way Load expects them, so a test can feed images that no pool
// would have written.
std::vector<BYTE> Section(const std::vector<std::vector<BYTE>>& images)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar << uint32_t(images.size());
    for (const std::vector<BYTE>& image : images) {
        ar << uint32_t(image.size());
        ar.Write(image.data(), UINT(image.size()));
    }
    ar.Close();
    return std::vector<BYTE>(file.GetData(), file.GetData() + file.GetLength());
}

// A PNG whose header announces width x height; nothing past the header is
// a picture, but the budget refuses it on the header alone.
std::vector<BYTE> AnnouncedPng(uint32_t width, uint32_t height)
{
    std::vector<BYTE> png = Png(70);
    for (int i = 0; i < 4; ++i) {
        // The width starts at byte 16, after the 8-byte signature and the chunk's 4-byte length
        // and 4-byte type; the height follows at 20. The rest, checksum included, stays that of
        // the 3 x 2 picture.
        png[16 + size_t(i)] = BYTE(width >> (24 - 8 * i));
        png[20 + size_t(i)] = BYTE(height >> (24 - 8 * i));
    }
    return png;
}

// However many images one load refuses, it says so once, with the largest.
TEST_F(BitmapPoolTest, TheRefusedImagesOfALoadAreToldInOneMessage)
{
    pf::MessageService::Instance().ClearRecord();
    pf::MessageService::Instance().SetEchoToStderr(false);
    struct Case {
        std::vector<std::vector<BYTE>> images;
        std::vector<std::string> messages;
    };
    // No refusal gives no message, one names its entry, and several are summed up. Largest means
    // by area: 20000 x 50000 is 1,000 million pixels against 900 million for 30000 x 30000.
    const Case cases[] = {
        {{Png(70), Png(80)}, {}},
        {{AnnouncedPng(30000, 30000), Png(70)},
         {"Image pool: 'image 0 of memory file' is too large (30000 x 30000)"}},
        {{AnnouncedPng(30000, 30000), Png(70), AnnouncedPng(20000, 50000), AnnouncedPng(17000, 17000)},
         {"Image pool: 3 images of 'memory file' are too large; the largest is 20000 x 50000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.images.size());
        pf::MessageService::Instance().ClearRecord();
        CBitmapPool pool;
        Load(pool, Section(c.images));
        ASSERT_EQ(pool.GetCount(), int(c.images.size())) << "every entry keeps its place";
        EXPECT_EQ(pf::MessageService::Instance().Recorded(), c.messages);
    }
    // A stream cut after refusals still tells them.
    pf::MessageService::Instance().ClearRecord();
    std::vector<BYTE> cut = Section({AnnouncedPng(30000, 30000), AnnouncedPng(20000, 20000), Png(70)});
    // Shortens only the last image, so both refused entries have been read in full before the
    // stream runs out.
    cut.resize(cut.size() - 10);
    CBitmapPool pool;
    EXPECT_THROW(Load(pool, cut), CArchiveException);
    EXPECT_EQ(pf::MessageService::Instance().Recorded(),
              std::vector<std::string>{
                  "Image pool: 2 images of 'memory file' are too large; the largest is 30000 x 30000"});
    pf::MessageService::Instance().SetEchoToStderr(true);
}

class BitmapPoolLargeInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::MessageService::Instance().ClearRecord();
        pf::MessageService::Instance().SetEchoToStderr(false);
    }
    // Runs even when an ASSERT leaves the test early, so the echo does not stay off for later
    // tests.
    void TearDown() override { pf::MessageService::Instance().SetEchoToStderr(true); }
};

// Seconds: the budget is only reached by images decoded whole, four of the
// largest size the pool takes.
TEST_F(BitmapPoolLargeInput, FourLargestImagesFillTheBudgetAndAFifthIsRefused)
{
    const std::vector<BYTE> png = LargestPng();
    ASSERT_LT(png.size(), 64u * 1024);
    const std::vector<BYTE> section = Section({png, png, png, png, png});
    // Read after the section is built, so that the limit below measures only what loading adds to
    // the process's peak.
    const uint64_t peakBefore = pf_test::PeakMemoryBytes();
    CBitmapPool pool;
    Load(pool, section);

    ASSERT_EQ(pool.GetCount(), 5) << "a refused entry keeps its place";
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        CBitmapHolder* holder = pool.GetAt(i);
        ASSERT_TRUE(holder->HasImage());
        Color first, second, below;
        holder->GetBitmap()->GetPixel(0, 0, &first);
        holder->GetBitmap()->GetPixel(8191, 0, &second);
        holder->GetBitmap()->GetPixel(8191, 8191, &below);
        EXPECT_EQ(first.GetValue(), 0xFF000000u);
        EXPECT_EQ(second.GetValue(), 0xFFFFFFFFu);
        EXPECT_EQ(below.GetValue(), 0xFF000000u);
    }
    EXPECT_FALSE(pool.GetAt(4)->HasImage());
    // 4 x 8192 x 8192 = 268,435,456 pixels use up the budget exactly; the refused fifth image adds
    // nothing.
    EXPECT_EQ(pool.GetDecodedPixels(), kImagePoolPixelBudget);
    EXPECT_EQ(pf::MessageService::Instance().Recorded(),
              std::vector<std::string>{"Image pool: 'image 4 of memory file' is too large (8192 x 8192)"});
    // Four images' pixels and little else: no image was held twice on the way.
    const uint64_t pixelBytes = 4 * kImagePoolPixelBudget;
    EXPECT_LT(pf_test::PeakMemoryBytes(),
              peakBefore + pixelBytes + (uint64_t(64) << 20) + pf_test::SanitizerShadowBytes(pixelBytes));

    // The budget is the pool's: a later section finds it spent.
    Load(pool, Section({Png(70)}));
    ASSERT_EQ(pool.GetCount(), 6);
    EXPECT_FALSE(pool.GetAt(5)->HasImage());
    EXPECT_EQ(pf::MessageService::Instance().Recorded().back(),
              "Image pool: 'image 0 of memory file' is too large (3 x 2)");
}

} // namespace
