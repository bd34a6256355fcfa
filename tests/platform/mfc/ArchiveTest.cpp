/*
 * Checks the byte format of CArchive in both directions, and how it behaves on short, oversized,
 * random or misdirected input. Most tests go through two helpers: one runs a writer against a
 * store archive on a memory file and returns the bytes, the other runs a reader against a load
 * archive over given bytes. Expected streams are written as hex text, so the format is compared
 * with fixed bytes as well as with what the writer produces. The last tests deal with closing,
 * flushing, file position and a file on disk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "platform/mfc/Archive.h"
#include "support/TestEnv.h"

namespace {

using Bytes = std::vector<BYTE>;

// Turns text such as "FF 03" into bytes. Digits must come in complete pairs, because each step
// takes two characters and the loop ends only on the terminator; spaces may stand between pairs.
Bytes Hex(const char* text)
{
    Bytes out;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(BYTE(std::strtoul(std::string(p, 2).c_str(), nullptr, 16)));
        p += 2;
    }
    return out;
}

// The archive is closed, and so flushed, before the memory file's data is read. The bytes are
// copied out because the file's buffer is gone once this returns.
Bytes Store(const std::function<void(CArchive&)>& write)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        ar.Close();
    }
    Bytes out(file.GetData(), file.GetData() + file.GetLength());
    return out;
}

// Loads from a copy of bytes through a memory file that holds exactly them.
void Load(const Bytes& bytes, const std::function<void(CArchive&)>& read, int bufferSize = 4096)
{
    Bytes copy = bytes;
    // An empty input is passed as a null pointer with size 0, which gives the reader a stream that
    // is at its end from the start.
    CMemFile file(copy.empty() ? nullptr : copy.data(), UINT(copy.size()));
    CArchive ar(&file, CArchive::load, bufferSize);
    read(ar);
}

// Lets exceptions from the archive pass to the caller; the failure tests depend on that.
CString ReadString(const Bytes& bytes)
{
    CString s;
    Load(bytes, [&](CArchive& ar) { ar >> s; });
    return s;
}

Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ArchiveTest, ScalarsAreLittleEndianInTheirWidths)
{
    // The bits are copied in with memcpy so that the payload 1 is in the value under test. A NaN
    // compares unequal to itself, so only the stored bytes can show that the payload survived.
    float nanWithPayload;
    const uint32_t payloadBits = 0x7FC00001;
    std::memcpy(&nanWithPayload, &payloadBits, 4);
    struct Case {
        const char* what;
        std::function<void(CArchive&)> write;
        const char* hex;
    };
    // The integers are stored low byte first: 0x1234 gives 34 12. The double -2.5 is -1.25 * 2^1,
    // so its bits are 0xC004000000000000 and the stream ends in 04 C0.
    const Case cases[] = {
        {"BYTE", [](CArchive& ar) { ar << BYTE(0xAB); }, "AB"},
        {"char", [](CArchive& ar) { ar << 'x'; }, "78"},
        {"bool true", [](CArchive& ar) { ar << true; }, "01"},
        {"bool false", [](CArchive& ar) { ar << false; }, "00"},
        {"WORD", [](CArchive& ar) { ar << WORD(0x1234); }, "34 12"},
        {"short -2", [](CArchive& ar) { ar << short(-2); }, "FE FF"},
        {"int -1", [](CArchive& ar) { ar << int(-1); }, "FF FF FF FF"},
        {"LONG", [](CArchive& ar) { ar << LONG(0x01020304); }, "04 03 02 01"},
        {"DWORD", [](CArchive& ar) { ar << DWORD(0xDEADBEEF); }, "EF BE AD DE"},
        {"UINT", [](CArchive& ar) { ar << UINT(7); }, "07 00 00 00"},
        {"int64", [](CArchive& ar) { ar << int64_t(-2); }, "FE FF FF FF FF FF FF FF"},
        {"float 1.0", [](CArchive& ar) { ar << 1.0f; }, "00 00 80 3F"},
        {"float NaN payload", [&](CArchive& ar) { ar << nanWithPayload; }, "01 00 C0 7F"},
        {"double -2.5", [](CArchive& ar) { ar << -2.5; }, "00 00 00 00 00 00 04 C0"},
        {"string literal", [](CArchive& ar) { ar << "hi"; }, "02 68 69"},
        {"empty string", [](CArchive& ar) { ar << CString(); }, "00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Store(c.write), Hex(c.hex)) << c.what;
}

TEST(ArchiveTest, ScalarsReadBack)
{
    // Several values lie outside the range of the type of the same width with the other
    // signedness: 65000 does not fit a short, and 4000000000 does not fit an int. A read through
    // the wrong type would change them.
    Bytes bytes = Store([](CArchive& ar) {
        ar << BYTE(200) << short(-300) << WORD(65000) << int(-70000) << DWORD(4000000000u) << 3.5f
           << -0.125 << true << int64_t(-5) << CString("text");
    });
    Load(bytes, [](CArchive& ar) {
        BYTE b;
        short s;
        WORD w;
        int i;
        DWORD d;
        float f;
        double x;
        bool flag;
        int64_t q;
        CString str;
        // The stream carries no type tags, so the reads must follow the order and widths of the
        // writes exactly.
        ar >> b >> s >> w >> i >> d >> f >> x >> flag >> q >> str;
        EXPECT_EQ(b, 200);
        EXPECT_EQ(s, -300);
        EXPECT_EQ(w, 65000);
        EXPECT_EQ(i, -70000);
        EXPECT_EQ(d, 4000000000u);
        EXPECT_EQ(f, 3.5f);
        EXPECT_EQ(x, -0.125);
        EXPECT_TRUE(flag);
        EXPECT_EQ(q, -5);
        EXPECT_STREQ(str, "text");
        // Nothing left over means that the widths read add up to the widths written.
        EXPECT_EQ(ar.BytesLeft(), 0u);
    });
}

TEST(ArchiveTest, BoolReadsAnyNonZeroByteAsTrue)
{
    Load(Hex("00 01 02 FF"), [](CArchive& ar) {
        bool a, b, c, d;
        ar >> a >> b >> c >> d;
        EXPECT_FALSE(a);
        EXPECT_TRUE(b);
        EXPECT_TRUE(c);
        EXPECT_TRUE(d);
    });
}

TEST(ArchiveTest, StringPrefixAtEachBoundaryLength)
{
    struct Case {
        int length;
        const char* prefix;
    };
    // Each all-ones value is an escape to the next wider count, so 254 is the last one-byte length
    // and 255 becomes FF, then FF 00. Length 0xFFFE would fit 16 bits, but FF FE FF is the marker
    // for wide text, so it moves on to the 32-bit form. 0xFFFD is therefore the longest length
    // with a 16-bit prefix.
    const Case cases[] = {
        {0, "00"},
        {1, "01"},
        {254, "FE"},
        {255, "FF FF 00"},
        {256, "FF 00 01"},
        {0xFFFD, "FF FD FF"},
        {0xFFFE, "FF FF FF FE FF 00 00"},
        {0xFFFF, "FF FF FF FF FF 00 00"},
        {0x10000, "FF FF FF 00 00 01 00"},
    };
    for (const Case& c : cases) {
        std::string text(size_t(c.length), 'a');
        // The letters cycle, so a lost or shifted byte changes the text; a run of one letter would
        // show only a change of length.
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = char('a' + i % 26);
        Bytes stored = Store([&](CArchive& ar) { ar << CString(text); });
        Bytes want = Concat(Hex(c.prefix), Bytes(text.begin(), text.end()));
        ASSERT_EQ(stored.size(), want.size()) << c.length;
        EXPECT_EQ(stored, want) << c.length;
        EXPECT_EQ(ReadString(stored).std(), text) << c.length;
    }
}

TEST(ArchiveTest, ReaderAcceptsTheLongEscapesAndTheWideForm)
{
    struct Case {
        const char* what;
        const char* hex;
        std::string want;
    };
    // After the marker FF FE FF the count starts again with the same escapes, now in 16-bit units,
    // and the text comes back as UTF-8. The units D83D DE00 combine to U+1F600, while a surrogate
    // without its partner becomes U+FFFD. The literal before "A" is split because the letter would
    // otherwise be taken as part of the hex escape. The last case gives its length, since its text
    // contains a zero byte.
    const Case cases[] = {
        {"u16 form for a short string", "FF 03 00 61 62 63", "abc"},
        {"u32 form for a short string", "FF FF FF 03 00 00 00 61 62 63", "abc"},
        {"64-bit escape", "FF FF FF FF FF FF FF 03 00 00 00 00 00 00 00 61 62 63", "abc"},
        {"wide, byte count", "FF FE FF 03 61 00 62 00 63 00", "abc"},
        {"wide, empty", "FF FE FF 00", ""},
        {"wide, u16 count", "FF FE FF FF 02 00 E9 00 AC 20", "\xC3\xA9\xE2\x82\xAC"},
        {"wide, u32 count", "FF FE FF FF FF FF 01 00 00 00 41 00", "A"},
        {"wide, 64-bit escape", "FF FE FF FF FF FF FF FF FF FF 01 00 00 00 00 00 00 00 41 00", "A"},
        {"wide, surrogate pair", "FF FE FF 02 3D D8 00 DE", "\xF0\x9F\x98\x80"},
        {"wide, lone surrogate", "FF FE FF 02 00 D8 41 00", "\xEF\xBF\xBD" "A"},
        {"wide, lone low surrogate", "FF FE FF 01 00 DC", "\xEF\xBF\xBD"},
        {"8-bit bytes kept as they are", "02 E9 00", std::string("\xE9\0", 2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadString(Hex(c.hex)).std(), c.want) << c.what;
}

// Expects loading one string to throw CArchiveException with the given cause and a message that is
// not empty. An exception of another type is not caught here and fails the test.
void ExpectArchiveFailure(const Bytes& bytes, int cause, const char* what)
{
    try {
        ReadString(bytes);
        ADD_FAILURE() << what << ": no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, cause) << what;
        EXPECT_NE(std::strlen(e.what()), 0u);
    }
}

TEST(ArchiveTest, ImpossibleAndMissingLengthsFail)
{
    struct Case {
        const char* what;
        const char* hex;
        int cause;
    };
    // A length that fits an int but exceeds the data is endOfFile, and one above INT_MAX is
    // badIndex. The 32-bit count FF FF FF 7F is exactly INT_MAX, so it still counts as missing
    // data; the 64-bit 0x80000000 is one more and is refused as an index. A wide count of 2^30
    // units would need 2^31 bytes, yet it is reported as endOfFile.
    const Case cases[] = {
        {"empty stream", "", CArchiveException::endOfFile},
        {"cut u16 prefix", "FF 03", CArchiveException::endOfFile},
        {"text shorter than length", "05 61 62", CArchiveException::endOfFile},
        {"u32 length 2 GiB - 1", "FF FF FF FF FF FF 7F 61", CArchiveException::endOfFile},
        {"64-bit length above INT_MAX", "FF FF FF FF FF FF FF 00 00 00 80 00 00 00 00", CArchiveException::badIndex},
        {"64-bit length huge", "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF", CArchiveException::badIndex},
        {"wide text cut in a unit", "FF FE FF 02 41 00 42", CArchiveException::endOfFile},
        {"wide count 2^30 units", "FF FE FF FF FF FF 00 00 00 40 41 00", CArchiveException::endOfFile},
        {"wide marker only", "FF FE FF", CArchiveException::endOfFile},
    };
    for (const Case& c : cases)
        ExpectArchiveFailure(Hex(c.hex), c.cause, c.what);
}

// Statm's first field: the size of the address space in pages.
rlim_t AddressSpaceInUse()
{
    // Stays 0 if the file cannot be opened or parsed, and the limit set by the caller is then 256
    // MiB in total.
    unsigned long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
}

TEST(ArchiveTest, TwoGigabyteLengthFailsWithoutAllocating)
{
    // In a child process whose address space cannot grow by more than
    // 256 MiB, a reader that sized its buffer from the stream would hit
    // bad_alloc (exit 2) instead of the archive failure (exit 0).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs only inside the death test's child, so the lowered limit does not touch the other
    // tests. The result travels in the exit code, where 1 means that the string loaded or that no
    // expected exception came. _exit ends the child without running exit handlers under the tight
    // limit.
    auto readHostile = [](const char* hex) {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = AddressSpaceInUse() + (rlim_t(256) << 20);
        setrlimit(RLIMIT_AS, &limit);
        try {
            ReadString(Hex(hex));
        } catch (const CArchiveException&) {
            _exit(0);
        } catch (const std::bad_alloc&) {
            _exit(2);
        }
        _exit(1);
    };
    EXPECT_EXIT(readHostile("FF FF FF FF FF FF 7F 61 62"), ::testing::ExitedWithCode(0), "");
    // 0x3FFFFFFE units are 2147483644 bytes, just under INT_MAX, so the size in bytes passes as an
    // int and only the comparison with the data can stop it.
    EXPECT_EXIT(readHostile("FF FE FF FF FF FF FE FF FF 3F 41 00"), ::testing::ExitedWithCode(0), "");
}

TEST(ArchiveTest, CheckCountComparesWithTheBytesLeft)
{
    // The buffer size asked for is 4 while the data is 10 bytes, so BytesLeft has to count what is
    // still in the file as well as what is buffered.
    Load(Hex("01 02 03 04 05 06 07 08 09 0A"), [](CArchive& ar) {
        EXPECT_EQ(ar.BytesLeft(), 10u);
        ar.ReadByte();
        EXPECT_EQ(ar.BytesLeft(), 9u);
        // The arguments are a count and the size of one element, and the count is returned. With 9
        // bytes left, 3 * 3 just fits and 2 * 5 does not.
        EXPECT_EQ(ar.CheckCount(3, 3), 3u);
        EXPECT_EQ(ar.CheckCount(0, 8), 0u);
        EXPECT_THROW(ar.CheckCount(2, 5), CArchiveException);
        EXPECT_THROW(ar.CheckCount(~0ull, 2), CArchiveException);
        // Multiplied in 64 bits this wraps round to 2, which would seem to fit in 9 bytes. The
        // check must hold without relying on that product.
        EXPECT_THROW(ar.CheckCount(0x8000000000000001ull, 2), CArchiveException);
        EXPECT_EQ(ar.BytesLeft(), 9u);
    }, 4);
}

// One record using every form, as a loader would read it.
void WriteRecord(CArchive& ar)
{
    ar << WORD(94) << CString("caption") << BYTE(3) << BYTE(4) << 1.5f << int(-9) << true
       << CString(std::string(300, 'z')) << short(-1) << 0.25 << DWORD(77) << CString();
}

// The values are discarded; only whether the reads get through matters to the test.
void ReadRecord(CArchive& ar)
{
    WORD version;
    CString caption, longText, empty;
    BYTE x, y;
    float zoom;
    int n;
    bool flag;
    short s;
    double d;
    DWORD w;
    ar >> version >> caption >> x >> y >> zoom >> n >> flag >> longText >> s >> d >> w >> empty;
}

TEST(ArchiveTest, EveryTruncationOfAValidStreamThrowsTheArchiveException)
{
    const Bytes full = Store(WriteRecord);
    // The whole record must load first, or a mismatch between writer and reader could pass for the
    // expected failure of a cut stream.
    Load(full, ReadRecord);
    // The record is 339 bytes long. A size of 16 asks for a buffer that must be refilled many
    // times within it, while 4096 has room for all of it.
    for (int bufferSize : {16, 4096}) {
        for (size_t cut = 0; cut < full.size(); ++cut) {
            Bytes part(full.begin(), full.begin() + std::ptrdiff_t(cut));
            EXPECT_THROW(Load(part, ReadRecord, bufferSize), CArchiveException) << "cut at " << cut;
        }
    }
}

TEST(ArchiveTest, RandomStreamsOfStringsFailCleanly)
{
    // Bytes drawn mostly from the prefix markers, so the long and wide forms
    // and their escapes come up often.
    std::mt19937 rng(20240611);
    // The generator has a fixed seed and its raw output is reduced with %, so a failing round
    // comes up again on the next run. Three of four bytes come from this table, in which 0xFF has
    // three of the eight places.
    const BYTE markers[] = {0x00, 0x01, 0x02, 0x7F, 0xFE, 0xFF, 0xFF, 0xFF};
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes(rng() % 48);
        for (BYTE& b : bytes)
            b = (rng() % 4) ? markers[rng() % 8] : BYTE(rng());
        int read = 0;
        try {
            Load(bytes, [&](CArchive& ar) {
                // Only an exception ends this loop in the normal case, and it must come: each
                // string uses up at least its one prefix byte.
                for (;;) {
                    CString s;
                    ar >> s;
                    // A wide unit takes two bytes in the stream and gives at most three in UTF-8,
                    // so twice the input is a generous bound. A failed ASSERT here leaves only the
                    // lambda, not the test.
                    ASSERT_LE(size_t(s.GetLength()), bytes.size() * 2);
                    ++read;
                }
            });
        } catch (const CArchiveException& e) {
            EXPECT_TRUE(e.m_cause == CArchiveException::endOfFile || e.m_cause == CArchiveException::badIndex);
        }
        ASSERT_LE(size_t(read), bytes.size() + 1);
    }
}

TEST(ArchiveTest, LoadingAndStoringAreOneWay)
{
    CMemFile file;
    {
        // The scope destroys the storing archive before a loading one is opened on the same file.
        CArchive ar(&file, CArchive::store);
        int v;
        try {
            ar >> v;
            ADD_FAILURE();
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
        }
    }
    CArchive ar(&file, CArchive::load);
    try {
        ar << 1;
        ADD_FAILURE();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
    }
}

// A value that would fit the buffer goes no further once the archive is
// closed or aborted: nothing is written after the close, nothing read.
TEST(ArchiveTest, AClosedArchiveNeitherWritesNorReadsAValue)
{
    CMemFile file;
    for (const bool abort : {false, true}) {
        CArchive out(&file, CArchive::store);
        out << DWORD(7);
        // Close flushes the 7, while Abort drops it from the buffer.
        abort ? out.Abort() : out.Close();
        EXPECT_THROW(out << DWORD(8), CArchiveException) << abort;
    }
    // Four bytes are the one value from the closed round. Neither the aborted 7 nor an 8 written
    // after the end may add to them.
    EXPECT_EQ(file.GetLength(), 4u);
    file.SeekToBegin();
    for (const bool abort : {false, true}) {
        // The file has a whole DWORD to give, so the throw comes from the archive having ended and
        // not from a lack of data.
        CArchive in(&file, CArchive::load);
        abort ? in.Abort() : in.Close();
        DWORD v = 0;
        EXPECT_THROW(in >> v, CArchiveException) << abort;
    }
}

TEST(ArchiveTest, DestructionFlushesUnlessToldNotTo)
{
    CMemFile kept;
    {
        // There is no Close call here; the destructor at the end of the scope has to write the
        // value.
        CArchive ar(&kept, CArchive::store);
        ar << DWORD(1);
    }
    EXPECT_EQ(kept.GetLength(), 4u);

    CMemFile dropped;
    {
        CArchive ar(&dropped, CArchive::store | CArchive::bNoFlushOnDelete);
        ar << DWORD(1);
    }
    EXPECT_EQ(dropped.GetLength(), 0u);
}

TEST(ArchiveTest, ClosingALoadGivesBackWhatWasReadAhead)
{
    // The copy pattern: store, rewind, read the type id through one archive,
    // then continue from the file's position with another.
    CMemFile file(100000);
    {
        CArchive ar(&file, CArchive::store, 4096);
        ar << short(1) << CString("module") << DWORD(5);
        ar.Close();
    }
    file.SeekToBegin();
    {
        // The stream is 2 + 7 + 4 = 13 bytes, so one fill of the buffer can take in all of it
        // although only the two bytes of the id are used.
        CArchive ar(&file, CArchive::load, 4096);
        short typeId;
        ar >> typeId;
        EXPECT_EQ(typeId, 1);
        ar.Close();
    }
    // Close has to move the file back over the unused bytes. Left at 13, the next archive would
    // find no caption.
    EXPECT_EQ(file.GetPosition(), 2u);
    CArchive rest(&file, CArchive::load);
    CString caption;
    DWORD value;
    rest >> caption >> value;
    EXPECT_STREQ(caption, "module");
    EXPECT_EQ(value, 5u);
}

TEST(ArchiveTest, RealFilesWithASmallBuffer)
{
    const std::string path = pf_test::ScratchDir("archive") + "/stream.bin";
    std::string big(70000, 'q');
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        // With 16 bytes asked for, the string and the block are far larger than the buffer, and
        // the integers cross many flushes.
        CArchive ar(&file, CArchive::store, 16);
        for (int i = 0; i < 1000; ++i)
            ar << i;
        ar << CString(big) << 2.5f;
        Bytes block(5000, 0x5A);
        ar.Write(block.data(), UINT(block.size()));
        // The archive is closed before the file because closing it still writes buffered data.
        ar.Close();
        file.Close();
    }
    CFile file(path.c_str(), CFile::modeRead);
    CArchive ar(&file, CArchive::load, 16);
    // The 7 is the prefix of the 70000-byte string: three bytes of escapes and a 32-bit length.
    EXPECT_EQ(ar.BytesLeft(), 4000u + 7u + big.size() + 4u + 5000u);
    for (int i = 0; i < 1000; ++i) {
        int v;
        ar >> v;
        ASSERT_EQ(v, i);
    }
    CString s;
    float f;
    ar >> s >> f;
    EXPECT_EQ(s.std(), big);
    EXPECT_EQ(f, 2.5f);
    Bytes block(5000);
    ar.Read(block.data(), UINT(block.size()));
    EXPECT_EQ(block, Bytes(5000, 0x5A));
    EXPECT_EQ(ar.BytesLeft(), 0u);
    EXPECT_THROW(ar.ReadByte(), CArchiveException);
}

} // namespace
