/*
 * Checks packages appended to a program file, from single bytes up to programs that read their
 * own. CPackageWriter copies a host file and adds entry data, a directory, the entry count and a
 * signature; CPackageReader starts from the end of the file, checks the directory and hands out
 * the ".pfe" entries as files that the caller deletes. Most tests build a package with MakePackage
 * and read it with OpenAll, while the damaged ones are put together by hand with PutU32 and
 * Concat. Messages shown to the user are recorded by pf::MessageService, whose record is cleared
 * before a test or a case. The last tests run real programs with a package at their end.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "files/Package.h"
#include "files/SchematicArchive.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Shell.h"
#include "support/ProgramRun.h"
#include "support/TestEnv.h"

namespace {

using Bytes = std::vector<BYTE>;

// Repeatable test bytes that differ by seed: byte 0 is 17 for seed 1 and 34 for seed 2. The i >> 7
// term keeps the pattern from repeating every 256 bytes, since byte 256 comes out 2 higher than
// byte 0, so data read from a wrong offset is noticed.
Bytes Pattern(size_t size, unsigned seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = BYTE((i * 131 + seed * 17 + (i >> 7)) & 0xFF);
    return bytes;
}

// The characters without a terminating zero, as names and signature stand in the file.
Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The mode is set by a separate chmod, which the process's umask does not reduce.
void WriteFile(const std::string& path, const Bytes& bytes, mode_t mode = 0644)
{
    pf_test::WriteFileBytes(path, bytes.data(), bytes.size());
    ::chmod(path.c_str(), mode);
}

// Appends the lowest byte first, whatever the machine's own order: 1234 (0x4D2) becomes D2 04 00
// 00.
void PutU32(Bytes& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(BYTE(value >> shift));
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Reads from the start wherever the position was and rewinds afterwards, so the same file can be
// read again.
Bytes ContentOf(CFile* file)
{
    Bytes bytes(size_t(file->GetLength()));
    file->SeekToBegin();
    file->Read(bytes.data(), UINT(bytes.size()));
    file->SeekToBegin();
    return bytes;
}

struct Entry {
    std::string name;
    Bytes bytes;
};

class PackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = pf_test::ScratchDir("package");
        // The message service is one shared instance, so messages from an earlier test would
        // otherwise be counted here. TearDown turns the echo back on for the tests that follow.
        pf::MessageService::Instance().ClearRecord();
        pf::MessageService::Instance().SetEchoToStderr(false);
    }
    void TearDown() override { pf::MessageService::Instance().SetEchoToStderr(true); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // A host file followed by a package of the entries, written by the writer.
    std::string MakePackage(const std::string& name, const Bytes& host, const std::vector<Entry>& entries)
    {
        const std::string host_path = Path(name + ".host");
        WriteFile(host_path, host);
        // Sized once and never grown, because the writer is given pointers to the elements; they
        // must live until CopyAndAppend has read them.
        std::vector<CMemFile> sources(entries.size());
        CPackageWriter writer;
        writer.Reset();
        for (size_t i = 0; i < entries.size(); ++i) {
            // An empty vector's data() may be null, so an empty entry stays a file of length zero
            // without a Write.
            if (!entries[i].bytes.empty())
                sources[i].Write(entries[i].bytes.data(), UINT(entries[i].bytes.size()));
            // Writing left the position at the end; the entry has to be read from its first byte.
            sources[i].SeekToBegin();
            EXPECT_EQ(writer.AddEntry(&sources[i], CString(entries[i].name.c_str())), 1);
        }
        EXPECT_EQ(writer.CopyAndAppend(CString(host_path.c_str()), CString(Path(name).c_str())), kPackageSuccess);
        return Path(name);
    }

    // Collects the contents in the order in which the reader hands out the files, and deletes
    // them, since they belong to the caller.
    static std::vector<Bytes> OpenAll(const std::string& path)
    {
        CPackageReader reader;
        std::vector<Bytes> contents;
        for (CFile* file : reader.Open(CString(path.c_str()))) {
            contents.push_back(ContentOf(file));
            delete file;
        }
        return contents;
    }

    static std::vector<std::string> Messages() { return pf::MessageService::Instance().Recorded(); }

    std::string m_dir;
};

// ---------------------------------------------------------------------------
// Layout

TEST_F(PackageTest, OneEntryIsAppendedByteForByte)
{
    const Bytes host = Pattern(1234, 1);
    const Bytes entry = Pattern(2500, 2);
    const std::string target = MakePackage("one", host, {{"mod.pfe", entry}});

    Bytes directory;
    // One directory record: the offset, which equals the host's size because the data follows
    // directly, the size, the name, and the name's length behind the name. The length comes last
    // so that a reader going backwards from the end knows how far to step.
    PutU32(directory, 1234);
    PutU32(directory, 2500);
    const Bytes name = Text("mod.pfe");
    directory.insert(directory.end(), name.begin(), name.end());
    PutU32(directory, 7);
    // The entry count, which closes the directory ahead of the signature.
    PutU32(directory, 1);
    const Bytes expected = Concat({host, entry, directory, Text("VRPF")});

    const Bytes written = pf_test::ReadFileBytes(target);
    // 12 bytes are the record's three numbers, 7 the name, 8 the count and the signature: 1234 +
    // 2500 + 27 = 3761 in all.
    EXPECT_EQ(written.size(), host.size() + 2500 + 12 + 7 + 8);
    EXPECT_EQ(written, expected);

    CPackageReader reader;
    EXPECT_EQ(reader.ReadDirectory(CString(target.c_str())), kPackageSuccess);
    ASSERT_EQ(reader.GetEntryCount(), 1u);
    EXPECT_EQ(reader.GetEntry(0).m_offset, 1234u);
    EXPECT_EQ(reader.GetEntry(0).m_size, 2500u);
    // The directory length includes the count and the signature: 27 here.
    EXPECT_EQ(reader.GetDirectoryLength(), 8u + 12 + 7);
}

TEST_F(PackageTest, CopyKeepsTheProgramsPermissionBits)
{
    const std::string host = Path("program");
    // 0755 differs from the 0644 that WriteFile gives by default, so the execute bits must really
    // come from the host. A packaged program could not be started without them.
    WriteFile(host, Pattern(100, 3), 0755);
    CMemFile source;
    source.Write("abc", 3);
    source.SeekToBegin();
    CPackageWriter writer;
    ASSERT_EQ(writer.AddEntry(&source, "mod.pfe"), 1);
    ASSERT_EQ(writer.CopyAndAppend(CString(host.c_str()), CString(Path("copy").c_str())), kPackageSuccess);
    struct stat info {};
    ASSERT_EQ(::stat(Path("copy").c_str(), &info), 0);
    // The mask removes the file type bits, which st_mode carries as well.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
}

TEST_F(PackageTest, WriterResultCodes)
{
    const std::string host = Path("host");
    WriteFile(host, Pattern(10, 4));
    CPackageWriter empty;
    // The host exists, so the result is due to the writer having no entries. It is found before
    // the target is created.
    EXPECT_EQ(empty.CopyAndAppend(CString(host.c_str()), CString(Path("nothing").c_str())), kPackageNothingToDo);
    struct stat info {};
    EXPECT_NE(::stat(Path("nothing").c_str(), &info), 0) << "nothing may be copied";

    CMemFile source;
    source.Write("x", 1);
    source.SeekToBegin();
    CPackageWriter writer;
    writer.AddEntry(&source, "mod.pfe");
    EXPECT_EQ(writer.CopyAndAppend(CString(Path("missing-host").c_str()), CString(Path("t").c_str())),
              kPackageCopyFailed);
}

TEST_F(PackageTest, ProgressIsToldForEveryEntry)
{
    std::vector<std::string> written, extracted;
    // The callback gets its list through the untyped pointer, so the lambda needs no capture and
    // one lambda serves both writer and reader.
    auto record = [](const CPackageEntry& entry, void* list) {
        static_cast<std::vector<std::string>*>(list)->push_back(entry.m_name.GetString());
    };
    const std::string host = Path("host");
    WriteFile(host, Pattern(50, 5));
    CMemFile a, b;
    a.Write("aa", 2);
    b.Write("bbb", 3);
    a.SeekToBegin();
    b.SeekToBegin();
    CPackageWriter writer;
    writer.AddEntry(&a, "a.pfe");
    writer.AddEntry(&b, "b.inf");
    ASSERT_EQ(writer.CopyAndAppend(CString(host.c_str()), CString(Path("t").c_str()), record, &written),
              kPackageSuccess);
    EXPECT_EQ(written, (std::vector<std::string>{"a.pfe", "b.inf"}));

    CPackageReader reader;
    // Open has already extracted once, without a callback. The result is a copy of the reader's
    // list, so it keeps its one file when ExtractAll adds another.
    const std::vector<CFile*> opened = reader.Open(CString(Path("t").c_str()));
    EXPECT_EQ(reader.ExtractAll(record, &extracted), kPackageSuccess);
    // The second extraction added its files to the list the reader hands out.
    const std::vector<CFile*> all = reader.Open(CString(Path("t").c_str()));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(all.size(), 2u);
    // The file in "opened" is also in this list, so deleting through both would free it twice.
    for (CFile* file : all)
        delete file;
    // Extraction goes through the directory backwards, and it reports b.inf too although no file
    // is made of it.
    EXPECT_EQ(extracted, (std::vector<std::string>{"b.inf", "a.pfe"}));
}

// ---------------------------------------------------------------------------
// The writer's limits and failures

TEST_F(PackageTest, WriterRefusesA257thEntryAndOverlongNames)
{
    CMemFile source;
    CPackageWriter writer;
    // One source may stand behind many entries; only the names differ here.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(writer.AddEntry(&source, CString(("e" + std::to_string(i) + ".inf").c_str())), 1);
    // AddEntry answers 1 for taken and 0 for refused, and a refusal leaves the count as it was.
    EXPECT_EQ(writer.AddEntry(&source, "one-too-many.pfe"), 0);
    EXPECT_EQ(writer.GetEntryCount(), 256u);

    CPackageWriter names;
    EXPECT_EQ(names.AddEntry(nullptr, "mod.pfe"), 0);
    // The longest name allowed has 1000 characters; 1001 is the first length refused.
    EXPECT_EQ(names.AddEntry(&source, CString(std::string(1001, 'n').c_str())), 0);
    EXPECT_EQ(names.AddEntry(&source, CString(std::string(1000, 'n').c_str())), 1);
}

// Entry i holds i bytes, and the odd ones are schematics: 128 of 256. Read backwards they run from
// entry 255 down to entry 1, so size and content show whether records were mixed up over a full
// directory.
TEST_F(PackageTest, TheFullTableOf256EntriesReadsBack)
{
    std::vector<Entry> entries;
    for (int i = 0; i < 256; ++i)
        entries.push_back({"e" + std::to_string(i) + (i % 2 ? ".pfe" : ".inf"), Pattern(size_t(i), unsigned(i))});
    const std::string target = MakePackage("full", Pattern(64, 6), entries);
    const std::vector<Bytes> files = OpenAll(target);
    ASSERT_EQ(files.size(), 128u);
    // The last ".pfe" entry of the directory comes first.
    EXPECT_EQ(files.front(), Pattern(255, 255));
    EXPECT_EQ(files.back(), Pattern(1, 1));
}

TEST_F(PackageTest, ASourceShorterThanItsSizeStopsWith1005)
{
    CMemFile source;
    source.Write("0123456789", 10);
    source.SeekToBegin();
    CPackageWriter writer;
    ASSERT_EQ(writer.AddEntry(&source, "mod.pfe"), 1);
    source.SetLength(4);   // the source lost bytes after it was added
    CMemFile target;
    // The writer recorded 10 bytes when the entry was added and now finds 4. Had it gone on, the
    // directory would have promised data that is not there.
    EXPECT_EQ(writer.WriteEntries(target), kPackageCannotWrite);
    EXPECT_EQ(target.GetLength(), 4u) << "what was appended stays; no directory follows";
}

TEST_F(PackageTest, AFileErrorWhileAppendingGives1005)
{
    const std::string path = Path("readonly-target");
    WriteFile(path, Pattern(20, 7));
    // The descriptor is open for reading only, so the system answers a write with EBADF.
    CFile target(path.c_str(), CFile::modeRead);   // writes fail
    CMemFile source;
    source.Write("abc", 3);
    source.SeekToBegin();
    CPackageWriter writer;
    writer.AddEntry(&source, "mod.pfe");
    EXPECT_EQ(writer.WriteEntries(target), kPackageCannotWrite);
    EXPECT_EQ(writer.GetOsError(), EBADF) << "the system's reason is kept for the message";
}

// A target whose disk has no room left is told apart from other write
// failures in both steps that write it, the run-time file's copy and the
// entries: /dev/full fails every write with ENOSPC, as a full disk does. A
// memory file that cannot grow says "disk full" too, but is no disk.
TEST_F(PackageTest, ATargetWithoutRoomIsToldApartInEveryStep)
{
    const std::string host = Path("host");
    WriteFile(host, Pattern(100, 8));
    // Four bytes are too few for the host's 100 as well as for the entry's 3000, so either step
    // fails.
    BYTE fixed[4] = {};
    const struct {
        const char* name;
        // A function and not a file, so that each step starts on a newly opened target.
        std::function<std::unique_ptr<CFile>()> open;
        int copied;   // AppendToCopy
        int appended; // WriteEntries
        int osError;  // the system's reason either step keeps
    } cases[] = {
        {"a full disk", [] { return std::make_unique<CFile>("/dev/full", CFile::modeWrite); }, kPackageNoRoom,
         kPackageNoRoom, ENOSPC},
        {"a memory file of fixed size", [&fixed] { return std::make_unique<CMemFile>(fixed, UINT(sizeof fixed)); },
         kPackageCopyFailed, kPackageCannotWrite, 0},
    };
    CMemFile source;
    source.Write(Pattern(3000, 9).data(), 3000);
    CPackageWriter writer;
    ASSERT_EQ(writer.AddEntry(&source, "mod.pfe"), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The step before may have read part of the source; without the rewind the next one could
        // fail for a short source instead of a full target.
        source.SeekToBegin();
        // The temporary file lives until the end of the full expression, hence through the whole
        // call.
        EXPECT_EQ(writer.AppendToCopy(CString(host.c_str()), *c.open()), c.copied);
        EXPECT_EQ(writer.GetOsError(), c.osError);
        source.SeekToBegin();
        EXPECT_EQ(writer.WriteEntries(*c.open()), c.appended);
        EXPECT_EQ(writer.GetOsError(), c.osError);
    }
    // A run-time file that cannot be read keeps its reason too; a success
    // has none.
    source.SeekToBegin();
    CMemFile target;
    EXPECT_EQ(writer.AppendToCopy(CString(Path("missing-host").c_str()), target), kPackageCopyFailed);
    EXPECT_EQ(writer.GetOsError(), ENOENT);
    // The same writer succeeds after a failure, which shows that the ENOENT of the call before is
    // not carried over.
    EXPECT_EQ(writer.AppendToCopy(CString(host.c_str()), target), kPackageSuccess);
    EXPECT_EQ(writer.GetOsError(), 0);
}

// A quota used up leaves the user's disk without room as a full disk does,
// and a file in use is the in-use result, whichever step met them; a file
// past the process's size limit, or any other failure, is the step's own
// result, which the exporter tells with the system's reason.
TEST_F(PackageTest, OnlyAFullDiskOrQuotaIsNoRoomAndOnlyAFileInUseIsInUse)
{
    const struct {
        int error;
        // Expected when the step passes kPackageCannotWrite as its own result; the next field is
        // for a step that passes kPackageCopyFailed. ENOSPC, EDQUOT and ETXTBSY override what is
        // passed, while the other codes, and 0 for no system error, return it unchanged.
        int result;   // of a step whose own result is 1005; of one whose own is 1003
        int copied;
    } cases[] = {
        {ENOSPC, kPackageNoRoom, kPackageNoRoom},
        {EDQUOT, kPackageNoRoom, kPackageNoRoom},
        {ETXTBSY, kPackageCopyFailed, kPackageCopyFailed},
        {0, kPackageCannotWrite, kPackageCopyFailed},
        {EFBIG, kPackageCannotWrite, kPackageCopyFailed},
        {EIO, kPackageCannotWrite, kPackageCopyFailed},
        {EACCES, kPackageCannotWrite, kPackageCopyFailed},
        {EBADF, kPackageCannotWrite, kPackageCopyFailed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PackageWriteFailure(c.error, kPackageCannotWrite), c.result) << c.error;
        EXPECT_EQ(PackageWriteFailure(c.error, kPackageCopyFailed), c.copied) << c.error;
    }
}

// ---------------------------------------------------------------------------
// The reader

TEST_F(PackageTest, SchematicEntriesAreTakenByTheirExactExtension)
{
    // Four entries, one schematic: "upper.PFE" fails on its case, "pfe" for want of the dot, and
    // "readme.inf" has another extension. Entries passed over cause no message.
    const Bytes schematic = Pattern(300, 8);
    const std::string target =
        MakePackage("mixed", Pattern(99, 9), {{"mod.pfe", schematic}, {"readme.inf", Pattern(40, 10)},
                                              {"upper.PFE", Pattern(30, 11)}, {"pfe", Pattern(5, 12)}});
    const std::vector<Bytes> files = OpenAll(target);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], schematic);
    EXPECT_TRUE(Messages().empty());
}

// Pins the order for callers that take the first file: it is the entry added last.
TEST_F(PackageTest, TwoSchematicEntriesComeLastFirst)
{
    const std::string target =
        MakePackage("two", Pattern(10, 13), {{"first.pfe", Text("first")}, {"second.pfe", Text("second")}});
    const std::vector<Bytes> files = OpenAll(target);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], Text("second"));
    EXPECT_EQ(files[1], Text("first"));
}

// Entries other than the schematic (an application's icon) are read by
// name from the package opened last.
TEST_F(PackageTest, AnEntryIsReadAgainByItsExactName)
{
    const Bytes icon = Pattern(700, 15);
    const std::string target = MakePackage(
        "named", Pattern(50, 16),
        {{"app.ico", Pattern(20, 17)}, {"mod.pfe", Text("schematic")}, {"app.ico", icon}, {"App.ico", Text("x")}});
    // ReadEntry works from the directory that Open has read, so Open comes first. The schematic
    // file it hands out is not needed here.
    CPackageReader reader;
    for (CFile* file : reader.Open(CString(target.c_str())))
        delete file;
    // Filled beforehand to show that ReadEntry replaces the contents and does not append to them.
    Bytes bytes{1, 2, 3};
    // The size limit is inclusive: the icon has exactly 700 bytes, and a limit of 699 is refused
    // below.
    EXPECT_TRUE(reader.ReadEntry("app.ico", bytes, 700));
    EXPECT_EQ(bytes, icon) << "the last of two entries of one name";
    EXPECT_TRUE(reader.ReadEntry("mod.pfe", bytes, 700));
    EXPECT_EQ(bytes, Text("schematic"));

    const struct {
        const char* name;
        uint32_t maxSize;
    } refused[] = {{"missing.ico", 1000}, {"app.ICO", 1000}, {"app.ico", 699}};
    for (const auto& c : refused) {
        // Filled again, because a refusal must empty the buffer and not leave the bytes of an
        // earlier read.
        bytes = {1};
        EXPECT_FALSE(reader.ReadEntry(c.name, bytes, c.maxSize)) << c.name << " " << c.maxSize;
        EXPECT_TRUE(bytes.empty());
    }

    // The file cut short since its directory was read.
    const Bytes whole = pf_test::ReadFileBytes(target);
    // The wanted icon starts at 50 + 20 + 9 = 79, behind the host and two entries, so a file cut
    // to 60 bytes no longer reaches it. The reader still holds the old directory.
    WriteFile(target, Bytes(whole.begin(), whole.begin() + 60));
    EXPECT_FALSE(reader.ReadEntry("app.ico", bytes, 1000));
    EXPECT_TRUE(bytes.empty());
}

// An entry of size zero still counts as a schematic and is handed out, not dropped.
TEST_F(PackageTest, AnEmptyEntryBecomesAnEmptyFile)
{
    const std::string target = MakePackage("empty-entry", Pattern(10, 14), {{"mod.pfe", Bytes()}});
    const std::vector<Bytes> files = OpenAll(target);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].empty());
}

TEST_F(PackageTest, ReopeningTheSamePathReadsNothing)
{
    const std::string first = MakePackage("first", Pattern(10, 15), {{"mod.pfe", Text("one")}});
    const std::string second = MakePackage("second", Pattern(10, 16), {{"mod.pfe", Text("two")}});
    CPackageReader reader;
    const std::vector<CFile*> files = reader.Open(CString(first.c_str()));
    ASSERT_EQ(files.size(), 1u);
    std::remove(first.c_str());
    // Comparing the vectors compares pointers: the very same file objects come back, not new
    // copies.
    EXPECT_EQ(reader.Open(CString(first.c_str())), files) << "the file is gone; only the cache can answer";

    const std::vector<CFile*> others = reader.Open(CString(second.c_str()));
    ASSERT_EQ(others.size(), 1u);
    // The first file is deleted only at the end. Freed earlier, its address could be used again
    // and this comparison would mean nothing.
    EXPECT_NE(others[0], files[0]);
    EXPECT_EQ(ContentOf(others[0]), Text("two"));
    // The reader remembers one path at a time. Opening the second package dropped the first, which
    // is no longer on disk.
    EXPECT_TRUE(reader.Open(CString(first.c_str())).empty()) << "another path starts afresh";
    delete files[0];
    delete others[0];
}

TEST_F(PackageTest, SignatureAndCountFailuresShowTheirMessages)
{
    struct Case {
        const char* name;
        Bytes file;
        const char* message;   // null: no message
    };
    // A file with a valid signature but a count of zero gets a message of its own, different from
    // that for a broken package.
    Bytes zeroCount = Pattern(20, 17);
    PutU32(zeroCount, 0);
    zeroCount.insert(zeroCount.end(), {'V', 'R', 'P', 'F'});
    const Case cases[] = {
        {"no-signature", Pattern(100, 18), "Invalid signature"},
        {"lower-case", Concat({Pattern(20, 19), Text("vrpf")}), "Invalid signature"},
        {"tiny", Text("VRPF"), "Invalid signature"},
        {"empty", Bytes(), "Invalid signature"},
        {"zero-count", zeroCount, "Nothing to do"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf::MessageService::Instance().ClearRecord();
        WriteFile(Path(c.name), c.file);
        EXPECT_TRUE(OpenAll(Path(c.name)).empty());
        // Exactly one message is expected. "VRPF" alone is refused as well, since it leaves no
        // room for the count in front of the signature.
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    }

    pf::MessageService::Instance().ClearRecord();
    EXPECT_TRUE(OpenAll(Path("does-not-exist")).empty());
    EXPECT_TRUE(Messages().empty()) << "a file that cannot be opened is not reported";
}

TEST_F(PackageTest, DirectoriesThatCannotBeRightAreInvalid)
{
    // One valid package, then the directory fields changed one at a time.
    const Bytes host = Pattern(500, 20);
    // The host has 500 bytes and the entry 200, so the directory starts at 700 and the file is 727
    // bytes long. The cases below are measured against these numbers.
    const std::string valid = MakePackage("valid", host, {{"mod.pfe", Pattern(200, 21)}});
    const Bytes good = pf_test::ReadFileBytes(valid);
    const size_t end = good.size();
    // From the end: signature at end-4, count at end-8, name length at
    // end-12, name (7 bytes) at end-19, size at end-23, offset at end-27.
    auto with = [&](size_t fromEnd, uint32_t value) {
        Bytes bad = good;
        // Overwrites four bytes, lowest first, beginning fromEnd bytes before the end; with(8,
        // 257) changes the count and nothing else.
        for (int i = 0; i < 4; ++i)
            bad[end - fromEnd + size_t(i)] = BYTE(value >> (8 * i));
        return bad;
    };
    struct Case {
        const char* name;
        Bytes file;
    };
    // Some values miss by one: 257 entries, a name of 1001, and size 201 or offset 501, which both
    // end at 701, a byte inside the directory. With a count of 2 the second record is looked for
    // in the entry's data, whose last four bytes make a far too large name length. The cut file
    // keeps count and signature but has host bytes where the record should be.
    const Case cases[] = {
        {"count-257", with(8, 257)},
        {"count-huge", with(8, 0xFFFFFFFF)},
        {"count-2-but-one-entry", with(8, 2)},
        {"name-1001", with(12, 1001)},
        {"name-beyond-file", with(12, 0xFFFFFFF0)},
        {"size-beyond-file", with(23, 0x7FFFFFFF)},
        {"size-into-directory", with(23, 201)},
        {"offset-beyond-file", with(27, 0xFFFFFF00)},
        {"offset-into-directory", with(27, 501)},
        {"cut-before-directory", Concat({Bytes(good.begin(), good.begin() + 20), Bytes(good.end() - 8, good.end())})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf::MessageService::Instance().ClearRecord();
        WriteFile(Path(c.name), c.file);
        // ReadDirectory gives the result code and shows nothing itself; the single message
        // expected below comes from OpenAll.
        CPackageReader reader;
        EXPECT_EQ(reader.ReadDirectory(CString(Path(c.name).c_str())), kPackageInvalidSignature);
        // A refused directory leaves no entries behind, not even those read before the fault was
        // found.
        EXPECT_EQ(reader.GetEntryCount(), 0u);
        EXPECT_TRUE(OpenAll(Path(c.name)).empty());
        EXPECT_EQ(Messages(), std::vector<std::string>{"Invalid signature"});
    }
    EXPECT_EQ(OpenAll(valid).size(), 1u) << "the unchanged package reads";
}

// A host of `hostSize` bytes, `dataSize` bytes of entry data behind it and a
// directory of the given (offset, size) spans, all named "e<i>.pfe".
Bytes PackageWithSpans(size_t hostSize, size_t dataSize, const std::vector<std::pair<uint32_t, uint32_t>>& spans)
{
    // The spans are written as given, without a check against the data, so a caller can make
    // entries overlap on purpose.
    Bytes file = Concat({Pattern(hostSize, 30), Pattern(dataSize, 31)});
    for (size_t i = 0; i < spans.size(); ++i) {
        const std::string name = "e" + std::to_string(i) + ".pfe";
        PutU32(file, spans[i].first);
        PutU32(file, spans[i].second);
        file.insert(file.end(), name.begin(), name.end());
        PutU32(file, uint32_t(name.size()));
    }
    PutU32(file, uint32_t(spans.size()));
    // The signature's four characters are copied without relying on a terminator.
    file.insert(file.end(), kPackageSignature, kPackageSignature + 4);
    return file;
}

TEST_F(PackageTest, EntriesThatShareBytesAreInvalid)
{
    // Entry data starts at 100 and holds 4,096 bytes.
    std::vector<std::pair<uint32_t, uint32_t>> sameBytes256(256, {100, 4096});
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> spans;
        size_t files;   // 0: refused
    };
    // Offset 100 with size 2000 covers 100 to 2099, so a second entry at 2099 shares one byte and
    // one at 2100 shares none. 2100 + 1996 = 4196 is also where the data ends. Directory order
    // does not matter, and an empty entry covers no bytes, so it may lie inside another.
    const Case cases[] = {
        {"all-256-over-the-same-bytes", sameBytes256, 0},
        {"one-byte-shared", {{100, 2000}, {2099, 2000}}, 0},
        {"one-inside-another", {{100, 4096}, {1000, 10}}, 0},
        {"back-to-back", {{100, 2000}, {2100, 1996}}, 2},
        {"out-of-order-apart", {{2100, 1996}, {100, 2000}}, 2},
        {"empty-inside-another", {{100, 4096}, {1000, 0}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf::MessageService::Instance().ClearRecord();
        WriteFile(Path(c.name), PackageWithSpans(100, 4096, c.spans));
        EXPECT_EQ(OpenAll(Path(c.name)).size(), c.files);
        if (c.files == 0)
            EXPECT_EQ(Messages(), std::vector<std::string>{"Invalid signature"});
        else
            EXPECT_TRUE(Messages().empty());
    }
}

// ---------------------------------------------------------------------------
// AppendFileToBuffer

TEST_F(PackageTest, AppendFileToBufferGrowsToExactlyTheSum)
{
    WriteFile(Path("a"), Text("hello "));
    WriteFile(Path("b"), Text("world"));
    FileBuffer buffer;
    ASSERT_TRUE(AppendFileToBuffer(buffer, CString(Path("a").c_str())));
    ASSERT_TRUE(AppendFileToBuffer(buffer, CString(Path("b").c_str())));
    // 6 + 5 = 11 bytes, and the capacity grows to just that, with no spare room and no terminating
    // zero counted.
    EXPECT_EQ(buffer.m_used, 11u);
    EXPECT_EQ(buffer.m_capacity, 11u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.m_pData), buffer.m_used), "hello world");
    EXPECT_FALSE(AppendFileToBuffer(buffer, CString(Path("missing").c_str())));
    // An append that fails must leave the earlier contents as they were.
    EXPECT_EQ(buffer.m_used, 11u);
    // The buffer's memory is the caller's to release, with free and not delete.
    std::free(buffer.m_pData);
}

// ---------------------------------------------------------------------------
// A program that finds the package at the end of its own file

class PackagedProgramTest : public PackageTest {
protected:
    // Runs the program; its exit code and everything it wrote.
    static std::pair<int, std::string> Run(const std::string& program,
                                           std::vector<std::string> arguments = {})
    {
        return pf_test::RunProgram(program, std::move(arguments));
    }

    // Makes a runnable copy of the probe program with two entries at its end. The ".inf" entry
    // comes first, so the probe's "files=1" also shows that it passes over what is not a
    // schematic.
    std::string AppendTo(const std::string& name, CFile& entry)
    {
        // The callers have just written the entry, so its position is at the end.
        entry.SeekToBegin();
        CMemFile info;
        info.Write("not a schematic", 15);
        info.SeekToBegin();
        CPackageWriter writer;
        writer.Reset();
        EXPECT_EQ(writer.AddEntry(&info, "about.inf"), 1);
        EXPECT_EQ(writer.AddEntry(&entry, "mod.pfe"), 1);
        // The probe program itself is the host. Its copy can be started because the writer keeps
        // the permission bits.
        EXPECT_EQ(writer.CopyAndAppend(PF_PACKAGE_PROBE, CString(Path(name).c_str())), kPackageSuccess);
        return Path(name);
    }
};

TEST_F(PackagedProgramTest, TheProgramReadsAPlainEntryFromItsOwnFile)
{
    CMemFile entry;
    const std::string stream = "a plain schematic stream\n";
    entry.Write(stream.data(), UINT(stream.size()));
    const std::string program = AppendTo("plain-probe", entry);

    const auto [status, output] = Run(program);
    EXPECT_EQ(status, 0);
    // The probe prints the number of files and then the schematic's contents, so one comparison
    // covers both.
    EXPECT_EQ(output, "files=1\n" + stream);
}

TEST_F(PackagedProgramTest, TheProgramReadsAnArchivedEntryFromItsOwnFile)
{
    // Text that repeats itself, so that it has something to gain from compression.
    std::string stream;
    for (int i = 0; i < 200; ++i)
        stream += "module " + std::to_string(i % 7) + " linked to the next one\n";
    CMemFile entry;
    {
        CSchematicArchive archive(&entry, false, true);
        archive.GetArchive().Write(stream.data(), UINT(stream.size()));
        // The archive must be closed before the entry is packaged, so that what it still holds
        // reaches the memory file.
        archive.Close();
        // If the stream had been stored plain, this test would merely repeat the one before.
        ASSERT_TRUE(archive.IsStoredZipped());
    }
    const std::string program = AppendTo("zipped-probe", entry);

    const auto [status, output] = Run(program);
    EXPECT_EQ(status, 0);
    // The output is the original text and not the stored bytes, so the program unpacks the entry
    // itself.
    EXPECT_EQ(output, "files=1\n" + stream);
}

TEST_F(PackagedProgramTest, TheDeveloperToolMakesAProgramThatRunsItsSchematic)
{
    const std::string stream = "a schematic stream handed to the tool\n";
    pf_test::WriteFileText(Path("schematic.vpf"), stream);
    // Both ways of storing the schematic must give a program with the same output; only the tool's
    // --plain argument differs.
    for (const bool plain : {false, true}) {
        const std::string target = Path(plain ? "tool-plain" : "tool-zipped");
        std::vector<std::string> arguments;
        if (plain)
            arguments.push_back("--plain");
        // The order the tool expects is program, schematic, target, after the option.
        arguments.insert(arguments.end(), {PF_PACKAGE_PROBE, Path("schematic.vpf"), target});
        const auto [toolStatus, toolOutput] = Run(PF_APPEND_PACKAGE, arguments);
        // Without a target there is nothing to run, so the test stops here and shows what the tool
        // wrote.
        ASSERT_EQ(toolStatus, 0) << toolOutput;

        const auto [status, output] = Run(target);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(output, "files=1\n" + stream) << (plain ? "plain" : "zipped");
    }
    // One argument in place of three must end in a failing exit code.
    const auto [status, output] = Run(PF_APPEND_PACKAGE, {Path("missing.vpf")});
    EXPECT_NE(status, 0);
}

TEST_F(PackagedProgramTest, TheBareProgramHasNoPackage)
{
    const auto [status, output] = Run(PF_PACKAGE_PROBE);
    // The probe without a package has its own exit code, 3, and its output contains the reader's
    // message.
    EXPECT_EQ(status, 3);
    EXPECT_NE(output.find("Invalid signature"), std::string::npos);
}

} // namespace
