/*
 * Checks the file copy operation: paths gathered into a source and a destination list, then one
 * Execute that returns 0 or an error code. The copying tests work on real files in scratch
 * folders.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "files/FileCopyOp.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

TEST(FileCopyOpTest, ListsHoldZeroEndedNamesAndAFinalZero)
{
    CFileCopyOp op;
    EXPECT_TRUE(op.GetList(CFileCopyOp::kSourceList).empty());
    op.AddPath(CFileCopyOp::kSourceList, "a");
    EXPECT_EQ(op.GetList(0), (std::vector<char>{'a', 0, 0}));
    op.AddPath(CFileCopyOp::kSourceList, "b");
    // The second name goes over the closing zero of the first list, and a new one follows it.
    EXPECT_EQ(op.GetList(0), (std::vector<char>{'a', 0, 'b', 0, 0}));
    op.AddPath(CFileCopyOp::kDestinationList, "long name");
    // Nine characters, the name's own zero and the list's final zero.
    EXPECT_EQ(op.GetList(1).size(), 11u);
    // There is no list 2, so both lists must keep their sizes.
    op.AddPath(2, "ignored");
    EXPECT_EQ(op.GetList(0).size(), 5u);
    EXPECT_EQ(op.GetList(1).size(), 11u);
}

TEST(FileCopyOpTest, CopiesARunTimeFileAsTheExporterDoes)
{
    const std::string dir = pf_test::ScratchDir("filecopyop");
    const std::string runtime = dir + "/runtime";
    std::ofstream(runtime, std::ios::binary) << std::string("\x7f" "ELF runtime", 11);
    ::chmod(runtime.c_str(), 0755);
    // Longer than the new content, so a target that was not truncated would keep a tail.
    std::ofstream(dir + "/Target.exe") << "previous export";

    CFileCopyOp op;
    op.SetFlags(0x94);
    op.AddPath(CFileCopyOp::kSourceList, runtime.c_str());
    // The backslash must be taken as a folder separator, since the result is read back with a
    // slash.
    op.AddPath(CFileCopyOp::kDestinationList, (dir + "\\Target.exe").c_str());
    EXPECT_EQ(op.Execute(), 0);
    EXPECT_EQ(pf_test::ReadFileText(dir + "/Target.exe"), std::string("\x7f" "ELF runtime", 11));
    struct stat info {};
    ASSERT_EQ(::stat((dir + "/Target.exe").c_str(), &info), 0);
    // The copy takes the source's permissions, so the exported program can be run.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
}

TEST(FileCopyOpTest, FailuresComeBackUnchanged)
{
    const std::string dir = pf_test::ScratchDir("filecopyop-fail");
    CFileCopyOp missing;
    missing.SetFlags(0x94);
    missing.AddPath(0, (dir + "/missing").c_str());
    missing.AddPath(1, (dir + "/copy").c_str());
    EXPECT_EQ(missing.Execute(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(fs::exists(dir + "/copy"));

    CFileCopyOp empty;
    EXPECT_NE(empty.Execute(), 0);
}
