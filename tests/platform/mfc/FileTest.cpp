/*
 * Checks CFile on real files and CMemFile in memory through the same calls: write, seek, read and
 * length. Failures are followed along both routes, as an exception and as a false return from Open
 * with the cause in a CFileException. The memory tests also settle who owns a buffer, which
 * depends on whether the file allocated it or was given it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/mfc/File.h"
#include "support/TestEnv.h"

namespace {

// Asks the system directly, with the bytes of the name as they are, so that the tests see the name
// on disk and not CFile's view of it.
bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

TEST(FileTest, WriteSeekReadAndLength)
{
    const std::string path = pf_test::ScratchDir("file") + "/data.bin";
    CFile out(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    out.Write("hello world", 11);
    EXPECT_EQ(out.GetPosition(), 11u);
    out.Seek(6, CFile::begin);
    // Overwrites bytes 6 to 10 in place, so the length stays 11.
    out.Write("WORLD", 5);
    EXPECT_EQ(out.GetLength(), 11u);
    out.Close();
    EXPECT_FALSE(out.IsOpen());

    CFile in;
    ASSERT_TRUE(in.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite));
    char buf[32] = {};
    EXPECT_EQ(in.Read(buf, sizeof buf), 11u);
    EXPECT_STREQ(buf, "hello WORLD");
    EXPECT_EQ(in.Read(buf, sizeof buf), 0u);
    // Five back from the end of 11 bytes is position 6, the W.
    EXPECT_EQ(in.Seek(-5, CFile::end), 6u);
    EXPECT_EQ(in.Read(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "WO");
    EXPECT_EQ(in.GetFileName(), CString("data.bin"));
    EXPECT_THROW(in.Write("x", 1), CFileException);
}

TEST(FileTest, CreateTruncatesUnlessToldNotTo)
{
    const std::string path = pf_test::ScratchDir("file") + "/trunc.txt";
    {
        CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        f.Write("12345", 5);
    }
    {
        // modeNoTruncate keeps the five bytes that modeCreate alone would drop, as the last open
        // in this test does.
        CFile f(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
        EXPECT_EQ(f.GetLength(), 5u);
        f.SeekToEnd();
        f.Write("67", 2);
    }
    {
        CFile f(path.c_str(), CFile::modeRead);
        EXPECT_EQ(f.GetLength(), 7u);
    }
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    EXPECT_EQ(f.GetLength(), 0u);
}

TEST(FileTest, FailuresCarryTheirCause)
{
    const std::string dir = pf_test::ScratchDir("file");
    CFile f;
    // Open fills this in and returns false instead of throwing; the constructor used further down
    // throws.
    CFileException error(CFileException::none, 0, CString());
    EXPECT_FALSE(f.Open((dir + "/missing.bin").c_str(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_lOsError, ENOENT);
    EXPECT_NE(std::string(error.what()).find("missing.bin"), std::string::npos);

    EXPECT_FALSE(f.Open(dir.c_str(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);

    try {
        CFile g((dir + "/no/such/folder/x").c_str(), CFile::modeCreate | CFile::modeWrite);
        ADD_FAILURE();
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    }
    EXPECT_THROW(CFile::Remove((dir + "/missing.bin").c_str()), CFileException);
    // No Open on f succeeded, so even a read of zero bytes must throw.
    EXPECT_THROW(f.Read(nullptr, 0), CFileException);
}

TEST(FileTest, NamesThatAreNotUtf8AreWindows1252OnDisk)
{
    const std::string dir = pf_test::ScratchDir("file-names");
    // The lone byte E9 is not valid UTF-8, so it is taken as Windows-1252 and reaches the disk as
    // C3 A9. Names that are already UTF-8 pass unchanged, and the two spellings therefore meet in
    // one file.
    const std::string legacy = dir + "/caf\xE9.txt";
    {
        CFile f(legacy.c_str(), CFile::modeCreate | CFile::modeWrite);
        f.Write("x", 1);
    }
    EXPECT_TRUE(Exists(dir + "/caf\xC3\xA9.txt"));
    CFile::Rename(legacy.c_str(), (dir + "/caf\xC3\xA9-2.txt").c_str());
    EXPECT_TRUE(Exists(dir + "/caf\xC3\xA9-2.txt"));
    CFile::Remove((dir + "/caf\xE9-2.txt").c_str());
    EXPECT_FALSE(Exists(dir + "/caf\xC3\xA9-2.txt"));
}

TEST(MemFileTest, GrowsAndFillsGapsWithZeros)
{
    CMemFile f(4);
    f.Write("abcdef", 6);
    // The data ends at 6, so bytes 6 and 7 become the gap that must read as zeros.
    f.Seek(8, CFile::begin);
    f.Write("z", 1);
    EXPECT_EQ(f.GetLength(), 9u);
    f.SeekToBegin();
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, sizeof buf), 9u);
    EXPECT_EQ(std::string(buf, 9), std::string("abcdef\0\0z", 9));
    EXPECT_EQ(f.Read(buf, 1), 0u);
    EXPECT_THROW(f.Seek(-1, CFile::begin), CFileException);
    // The position stood past the new end and is pulled back to 3.
    f.SetLength(3);
    EXPECT_EQ(f.GetLength(), 3u);
    EXPECT_EQ(f.GetPosition(), 3u);

    // Detach hands the buffer to the caller, who releases it with free, and leaves the file empty.
    BYTE* detached = f.Detach();
    ASSERT_NE(detached, nullptr);
    EXPECT_EQ(std::memcmp(detached, "abc", 3), 0);
    std::free(detached);
    EXPECT_EQ(f.GetLength(), 0u);
}

TEST(MemFileTest, AttachedBuffersAreUsedInPlaceAndNeverTakenOver)
{
    BYTE fixed[4] = {'w', 'x', 'y', 'z'};
    CMemFile f(fixed, 4);
    EXPECT_EQ(f.GetLength(), 4u);
    f.Write("AB", 2);
    EXPECT_EQ(fixed[0], 'A');
    try {
        // Position 2 plus three bytes is 5, one more than the attached buffer holds. With no
        // growth step given, this is reported as diskFull.
        f.Write("CDE", 3);
        ADD_FAILURE() << "a fixed buffer must not grow";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::diskFull);
    }
    EXPECT_EQ(f.Detach(), fixed);

    BYTE growable[2] = {'1', '2'};
    // The third argument lets the file grow. It does so in a new allocation and leaves the
    // caller's array alone, so the pointer detached below is a different one and must be freed.
    f.Attach(growable, 2, 16);
    f.SeekToEnd();
    f.Write("345", 3);
    EXPECT_EQ(growable[0], '1');
    BYTE* moved = f.Detach();
    ASSERT_NE(moved, growable);
    EXPECT_EQ(std::memcmp(moved, "12345", 5), 0);
    std::free(moved);
}

TEST(MemFileTest, OpeningANamedFileIsRefused)
{
    CMemFile f;
    CFileException error(CFileException::none, 0, CString());
    EXPECT_FALSE(f.Open("/tmp/x", CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::genericException);
}

} // namespace
