/*
 * Tests for storing a schematic stream as a scrambled ZIP container and reading it back. Store
 * writes bytes through a storing CSchematicArchive into a memory file, and Load takes such bytes
 * back, letting IsZipArchive choose between the container path and a plain CArchive. Most tests
 * send Stream data through that pair and compare the result with the input. The others work on the
 * pieces directly: the byte rotation, the two-byte check, the unzip limit, and archives that are
 * damaged, abandoned or used in the wrong direction.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/MemoryZip.h"
#include "files/SchematicArchive.h"

namespace {

using Bytes = std::vector<BYTE>;

// Compressible, but not trivially: a text-like stream of the given length.
Bytes Stream(size_t size)
{
    static const char* const words[] = {"module ", "link ", "float ", "stream ", "poly ", "trigger\r\n"};
    Bytes bytes;
    bytes.reserve(size);
    // Since 7 leaves remainder 1 when divided by 6, the words come in order, and i / 13 skips one
    // word after every 13. That breaks the plain six-word cycle: i = 12 gives word 0, i = 13 gives
    // word 2.
    for (size_t i = 0; bytes.size() < size; ++i) {
        const char* word = words[(i * 7 + i / 13) % 6];
        // The length check inside the word cuts the last one short, so the result has exactly
        // `size` bytes.
        for (const char* c = word; *c && bytes.size() < size; ++c)
            bytes.push_back(BYTE(*c));
    }
    return bytes;
}

Bytes ContentOf(CMemFile& file)
{
    return Bytes(file.GetData(), file.GetData() + file.GetLength());
}

// The outer file after storing `plain` through an archive.
Bytes Store(const Bytes& plain, bool scrambled = true, bool* zipped = nullptr)
{
    CMemFile outer;
    CSchematicArchive archive(&outer, false, scrambled);
    if (!plain.empty())
        archive.GetArchive().Write(plain.data(), UINT(plain.size()));
    // Must come before ContentOf: the archive's own destructor runs after the return value is
    // built, too late for the stream to be in it.
    archive.Close();
    if (zipped)
        *zipped = archive.IsStoredZipped();
    return ContentOf(outer);
}

// What a reader gets from an entry: through the archive when it is a
// container, through a plain archive otherwise (the start-up's choice).
Bytes Load(Bytes entry, bool scrambled = true, pf::UnzipResult* result = nullptr)
{
    CMemFile file(entry.data(), UINT(entry.size()));
    Bytes plain;
    // The check leaves the file at its start, so both branches read from the first byte.
    if (CSchematicArchive::IsZipArchive(&file, scrambled)) {
        CSchematicArchive archive(&file, true, scrambled);
        // Sized by what the archive really holds, so a damaged entry gives a shorter result
        // instead of a read past the end.
        plain.resize(size_t(archive.GetArchive().BytesLeft()));
        if (!plain.empty())
            archive.GetArchive().Read(plain.data(), UINT(plain.size()));
        // Set in the container branch alone. Callers start `result` at a value they don't expect,
        // so a match proves that this branch ran.
        if (result)
            *result = archive.GetUnzipResult();
        archive.Close();
    } else {
        CArchive archive(&file, CArchive::load);
        plain.resize(size_t(archive.BytesLeft()));
        if (!plain.empty())
            archive.Read(plain.data(), UINT(plain.size()));
    }
    return plain;
}

TEST(SchematicArchiveTest, ScrambleRotatesEachByteByItsTableEntry)
{
    // The table repeats along the data: the fifth byte uses entry 0 again. 0x81 rotated left by 1
    // is 0x03, by 4 is 0x18 and by 7 is 0xC0; 0x0F by 1 is 0x1E.
    const BYTE table[4] = {1, 0, 4, 7};
    Bytes data = {0x81, 0x81, 0x81, 0x81, 0x0F, 0xA5};
    ScrambleBytes(data.data(), data.size(), table);
    EXPECT_EQ(data, (Bytes{0x03, 0x81, 0x18, 0xC0, 0x1E, 0xA5}));
    UnscrambleBytes(data.data(), data.size(), table);
    EXPECT_EQ(data, (Bytes{0x81, 0x81, 0x81, 0x81, 0x0F, 0xA5}));

    // The program's own table: every byte value survives a round trip.
    Bytes all(1024);
    // 7 is odd, so each run of 256 bytes holds every value once; i / 256 shifts the later runs by
    // 1, 2 and 3.
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = BYTE(i * 7 + i / 256);
    Bytes copy = all;
    ScrambleBytes(copy.data(), copy.size());
    EXPECT_NE(copy, all);
    UnscrambleBytes(copy.data(), copy.size());
    EXPECT_EQ(copy, all);
}

TEST(SchematicArchiveTest, StoredStreamReadsBackAndUnscramblesToPK)
{
    const Bytes plain = Stream(50000);
    bool zipped = false;
    const Bytes stored = Store(plain, true, &zipped);
    ASSERT_TRUE(zipped);
    EXPECT_LT(stored.size(), plain.size());
    Bytes head(stored.begin(), stored.begin() + 4);
    // The table is fixed for good: archives stored by any earlier build
    // must read. "PK", 3, 4 rotated left by 3, 6, 0 and 5.
    EXPECT_EQ((Bytes{kScrambleTable[0], kScrambleTable[1], kScrambleTable[2], kScrambleTable[3]}),
              (Bytes{3, 6, 0, 5}));
    EXPECT_EQ(head, (Bytes{0x82, 0xD2, 0x03, 0x80}));
    // Four bytes can be unscrambled alone because they start at offset 0, where the table starts
    // too.
    UnscrambleBytes(head.data(), head.size());
    EXPECT_EQ(head, (Bytes{'P', 'K', 3, 4}));

    pf::UnzipResult result = pf::UnzipResult::kNotZip;
    EXPECT_EQ(Load(stored, true, &result), plain);
    EXPECT_EQ(result, pf::UnzipResult::kComplete);
    EXPECT_EQ(Store(plain), stored) << "equal streams are stored as equal bytes";

    // Unscrambled storage is the bare container.
    const Bytes bare = Store(plain, false);
    EXPECT_EQ(std::string(bare.begin(), bare.begin() + 2), "PK");
    EXPECT_EQ(Load(bare, false), plain);
}

TEST(SchematicArchiveTest, EntriesAroundOneUnzipChunkComeBackWhole)
{
    // One byte short of a chunk, exactly one, one byte over, and a third chunk with only 5 bytes:
    // the places where a chunk loop would drop or repeat data.
    for (size_t size : {pf::kUnzipChunk - 1, pf::kUnzipChunk, pf::kUnzipChunk + 1, 2 * pf::kUnzipChunk + 5}) {
        SCOPED_TRACE(size);
        const Bytes plain = Stream(size);
        bool zipped = false;
        const Bytes stored = Store(plain, true, &zipped);
        ASSERT_TRUE(zipped);
        pf::UnzipResult result = pf::UnzipResult::kNotZip;
        EXPECT_EQ(Load(stored, true, &result), plain);
        EXPECT_EQ(result, pf::UnzipResult::kComplete);
    }
}

TEST(SchematicArchiveTest, AStreamTheContainerCannotHoldIsStoredPlain)
{
    // Twelve bytes: no container with its headers fits into twelve bytes.
    const Bytes plain = {200, 0, 0, 0, 100, 0, 0, 0, 'a', 'b', 'c', 'd'};
    bool zipped = true;
    const Bytes stored = Store(plain, true, &zipped);
    EXPECT_FALSE(zipped);
    // Equal to the input although scrambling was asked for: the plain fallback isn't scrambled.
    EXPECT_EQ(stored, plain);
    CMemFile file(const_cast<BYTE*>(stored.data()), UINT(stored.size()));
    EXPECT_FALSE(CSchematicArchive::IsZipArchive(&file, true));
    EXPECT_EQ(Load(stored), plain);

    // An empty stream stays empty.
    EXPECT_TRUE(Store(Bytes()).empty());
    EXPECT_TRUE(Load(Bytes()).empty());
}

TEST(SchematicArchiveTest, APlainStreamThatLooksLikeAContainerIsZippedAnyway)
{
    // These first bytes unscramble to "PK": stored plain, readers would take
    // the stream for a container.
    Bytes plain = {'P', 'K', 1, 2, 3};
    // Just the first two bytes are scrambled, since those are what the check looks at.
    ScrambleBytes(plain.data(), 2);
    bool zipped = false;
    const Bytes stored = Store(plain, true, &zipped);
    EXPECT_TRUE(zipped);
    // Here the container is kept although it is larger than the stream; being recognised correctly
    // outweighs size.
    EXPECT_GT(stored.size(), plain.size());
    EXPECT_EQ(Load(stored), plain);
}

TEST(SchematicArchiveTest, IsZipArchiveLooksAtTwoBytesAndRewinds)
{
    EXPECT_FALSE(CSchematicArchive::IsZipArchive(nullptr, true));
    struct Case {
        Bytes bytes;
        bool scrambled;
        bool expected;
    };
    // The third byte shows that content after the two checked bytes doesn't matter.
    Bytes scrambledPK = {'P', 'K', 9};
    ScrambleBytes(scrambledPK.data(), scrambledPK.size());
    const Case cases[] = {
        {{}, true, false},
        {{'P'}, false, false},
        {{'P', 'K'}, false, true},
        {{'P', 'K'}, true, false},
        {scrambledPK, true, true},
        {scrambledPK, false, false},
        {{'P', 'k', 3}, false, false},
    };
    for (const Case& c : cases) {
        // A copy, because the case is const and CMemFile takes a writable buffer.
        Bytes bytes = c.bytes;
        CMemFile file(bytes.data(), UINT(bytes.size()));
        // Starting from the end proves that the check seeks to the start itself, and the position
        // test below that it goes back there, also for files of zero or one byte.
        file.SeekToEnd();
        EXPECT_EQ(CSchematicArchive::IsZipArchive(&file, c.scrambled), c.expected);
        EXPECT_EQ(file.GetPosition(), 0u);
    }
}

TEST(SchematicArchiveTest, ABrokenContainerGivesOnlyWhatWasUnzipped)
{
    const Bytes plain = Stream(300000);
    const Bytes stored = Store(plain);

    // Damage inside the compressed data: the stream stops or the checksum fails.
    Bytes damaged = stored;
    // XOR with a nonzero value changes each of the 60 bytes, and rotating them back can't undo
    // that.
    for (size_t i = 200; i < 260; ++i)
        damaged[i] ^= 0x5A;
    pf::UnzipResult result = pf::UnzipResult::kComplete;
    const Bytes got = Load(damaged, true, &result);
    EXPECT_EQ(result, pf::UnzipResult::kFailed);
    EXPECT_LE(got.size(), plain.size());

    // A cut container has lost its directory: nothing to unzip.
    const Bytes cut(stored.begin(), stored.begin() + long(stored.size() / 2));
    EXPECT_TRUE(Load(cut, true, &result).empty());
    EXPECT_EQ(result, pf::UnzipResult::kNotZip);

    // Reading beyond what was unzipped is an archive error, not a crash.
    Bytes entry = cut;
    CMemFile file(entry.data(), UINT(entry.size()));
    CSchematicArchive archive(&file, true, true);
    int32_t width = 0;
    EXPECT_THROW(archive.GetArchive() >> width, CArchiveException);
}

TEST(SchematicArchiveTest, UnzippingStopsAtTheLimit)
{
    const Bytes plain = Stream(100000);
    // Stored unscrambled, because UnzipFirstEntry is given the container's bytes directly.
    const Bytes container = Store(plain, false);
    CMemFile out;
    // Bytes already in the output don't count towards the limit: 100000 unzipped bytes pass a
    // limit of 100000 and leave a length of 100004, while a limit of 99999 is one too few.
    out.Write("kept", 4);
    EXPECT_EQ(pf::UnzipFirstEntry(container.data(), container.size(), out, 99999), pf::UnzipResult::kTooLarge);
    EXPECT_EQ(out.GetLength(), 4u) << "nothing of a stream above the limit stays";
    EXPECT_EQ(pf::UnzipFirstEntry(container.data(), container.size(), out, 100000), pf::UnzipResult::kComplete);
    EXPECT_EQ(out.GetLength(), 100004u);
}

TEST(SchematicArchiveTest, ClosingInTheDestructorStillStoresTheStream)
{
    const Bytes plain = Stream(10000);
    // Declared outside the try block so that it outlives the archive, whose destructor still
    // writes to it while the exception unwinds.
    CMemFile outer;
    try {
        CSchematicArchive archive(&outer, false, true);
        archive.GetArchive().Write(plain.data(), UINT(plain.size()));
        throw std::runtime_error("the caller's save failed part way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Load(ContentOf(outer)), plain);
}

TEST(SchematicArchiveTest, ReadingAStoringArchiveIsAnArchiveError)
{
    CMemFile outer;
    CSchematicArchive archive(&outer, false, true);
    BYTE b;
    EXPECT_THROW(archive.GetArchive() >> b, CArchiveException);
}

} // namespace
