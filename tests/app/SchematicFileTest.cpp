// The command line's FILE as the program reads it: regular files only,
// looked at before anything is read, nothing beyond 1 GiB.
#include "app/SchematicFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "shell/CommandLine.h"
#include "platform/win32/Sha256.h"
#include "support/TestEnv.h"

namespace {

// A file of `size` bytes that takes no room on the disk.
bool MakeSparse(const std::string& path, long long size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool sized = ::ftruncate(fd, off_t(size)) == 0;
    ::close(fd);
    return sized;
}

TEST(SchematicFileTest, ARegularFileIsReadWholeWithItsPathAndDigest)
{
    const std::string folder = pf_test::ScratchDir("schematic-file");
    const std::string text = "a schematic's bytes\n";
    pf_test::WriteFileText(folder + "/plain.pfe", text);
    // What a save of it killed before its rename left goes with the open.
    pf_test::WriteFileText(folder + "/.pf-save-4242-0-1a2b3c4d", "half");
    // Named by a roundabout way, the path kept is the file's own.
    const std::string roundabout
        = folder + "/../" + folder.substr(folder.find_last_of('/') + 1) + "/./plain.pfe";
    char* real = ::realpath(folder.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string own = std::string(real) + "/plain.pfe";
    std::free(real);

    pf::SchematicFile schematic;
    std::string reason;
    ASSERT_EQ(pf::ReadSchematicFile(roundabout, schematic, reason), pf::kExitDone) << reason;
    ASSERT_TRUE(schematic.file);
    EXPECT_EQ(schematic.file->GetPosition(), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(schematic.file->GetData()),
                  size_t(schematic.file->GetLength())),
        text);
    EXPECT_EQ(schematic.path, own);
    EXPECT_EQ(schematic.digest, pf::Sha256Hex(text.data(), text.size()));
    EXPECT_EQ(pf_test::FolderEntries(folder), std::vector<std::string>{"plain.pfe"});
}

// What is not a regular file is refused before a byte is read (a FIFO with
// no writer, which would block an ordinary open, and a device that never
// ends), and a file beyond the limit by its size alone.
TEST(SchematicFileTest, WhatIsNotARegularFileOfAtMost1GiBIsRefusedUnread)
{
    const std::string folder = pf_test::ScratchDir("schematic-file-refused");
    ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0600), 0);
    ASSERT_TRUE(MakeSparse(folder + "/over", pf::kMaxSchematicBytes + 1));
    ASSERT_TRUE(MakeSparse(folder + "/huge", 3LL << 30));

    struct Case {
        std::string path;
        int exit;
        const char* reason;
    };
    const Case cases[] = {
        {folder + "/missing", pf::kExitCannotOpen, "No such file or directory"},
        {folder, pf::kExitCannotOpen, "Is a directory"},
        {folder + "/fifo", pf::kExitCannotOpen, "not a regular file but a FIFO"},
        {"/dev/zero", pf::kExitCannotOpen, "not a regular file but a device"},
        {folder + "/over", pf::kExitNotReadable, "it is larger than 1 GiB"},
        {folder + "/huge", pf::kExitNotReadable, "it is larger than 1 GiB"},
    };
    for (const Case& c : cases) {
        pf::SchematicFile schematic;
        std::string reason;
        EXPECT_EQ(pf::ReadSchematicFile(c.path, schematic, reason), c.exit) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
        EXPECT_FALSE(schematic.file) << c.path;
    }
}

} // namespace
