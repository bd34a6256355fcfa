/*
 * Exercises path conversion, module lookup, the home folder and file copying as they behave on a
 * POSIX system. Each test stands alone, and those that copy build their sources in a scratch
 * folder first. Copying is reached in two ways with opposite flags: CopyFile takes "fail if the
 * target exists" and answers yes or no, while pf::CopyFileReplacing takes "overwrite" and returns
 * 0 or an errno value. HOME belongs to the whole process, so the test that changes it puts it back
 * before it ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <sys/stat.h>

#include "platform/win32/Paths.h"
#include "support/SyncRecorder.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

TEST(PathsTest, NativePathTurnsBackslashesIntoSlashes)
{
    EXPECT_EQ(pf::ToNativePath("Samples\\Drums\\kick.wav"), "Samples/Drums/kick.wav");
    EXPECT_EQ(pf::ToNativePath("/home/u/a b.txt"), "/home/u/a b.txt");
    EXPECT_EQ(pf::ToNativePath(static_cast<const char*>(nullptr)), "");
    // The literal holds two backslashes and an x; each backslash becomes one slash, and a leading
    // pair is not folded into one.
    EXPECT_EQ(pf::ToNativePath(std::string("\\\\x")), "//x");
}

TEST(PathsTest, ModuleFileNameIsThisProgram)
{
    const std::string self = pf::GetModuleFileName();
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(self[0], '/');
    // This is the file name of the test binary, so renaming the build target means changing it
    // here too.
    EXPECT_EQ(fs::path(self).filename(), "test_platform_win32");
}

TEST(PathsTest, ModuleFileNameOfAnAddressFindsItsObject)
{
    // Static storage lies inside the program's own image; the address of a local would lie on the
    // stack, which belongs to no loaded object.
    static int inThisProgram = 0;
    EXPECT_EQ(pf::GetModuleFileName(), pf::GetModuleFileNameOf(&inThisProgram));

    const void* inLibc = ::dlsym(RTLD_DEFAULT, "getpid");
    ASSERT_NE(nullptr, inLibc);
    const std::string libc = pf::GetModuleFileNameOf(inLibc);
    EXPECT_NE(std::string::npos, libc.find("libc.so")) << libc;
    EXPECT_EQ('/', libc.front());

    EXPECT_EQ("", pf::GetModuleFileNameOf(nullptr));
}

TEST(PathsTest, HomeFolderFollowsHome)
{
    // Copied into a string, because the pointer from getenv may not outlive the setenv below.
    const std::string before = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", "/home/somebody", 1);
    EXPECT_EQ(pf::GetHomeFolder(), "/home/somebody");
    ::unsetenv("HOME");
    EXPECT_FALSE(pf::GetHomeFolder().empty());   // from the password database
    ::setenv("HOME", before.c_str(), 1);
}

TEST(PathsTest, CopyFileCopiesBytesAndPermissionsIntoNewFolders)
{
    const std::string dir = pf_test::ScratchDir("copy");
    const std::string from = dir + "/tool";
    // The length 9 keeps the zero byte in the middle: 1 + 3 + 1 + 4. The literal is split after
    // \x7f because the E would otherwise be read as a further hex digit.
    pf_test::WriteFileText(from, std::string("\x7f" "ELF\0body", 9));
    ::chmod(from.c_str(), 0755);
    const std::string to = dir + "\\out\\deeper\\tool.copy";   // the program's own spelling
    ASSERT_TRUE(CopyFile(from.c_str(), to.c_str(), TRUE));
    const std::string native = dir + "/out/deeper/tool.copy";
    EXPECT_EQ(pf_test::ReadFileText(native), std::string("\x7f" "ELF\0body", 9));
    struct stat info {};
    ASSERT_EQ(::stat(native.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    // No temporary file is left beside the copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/out/deeper"), fs::directory_iterator()), 1);
}

// A copy that has returned survives a power cut, whether it replaced the
// target or took a name nobody had.
TEST(PathsTest, ACopyIsOnTheDiskWithItsNameWhenItReturns)
{
    const std::string dir = pf_test::ScratchDir("copy-durable");
    pf_test::WriteFileText(dir + "/a", "copied");
    pf_test::WriteFileText(dir + "/old", "old");
    // "old" exists, so it needs overwriting allowed; "fresh" does not, so it must succeed with
    // overwriting refused.
    const struct {
        const char* to;
        bool overwrite;
    } cases[] = {{"old", true}, {"fresh", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const pf_test::SyncRecorder recorder(dir);
        ASSERT_EQ(pf::CopyFileReplacing(dir + "/a", dir + "/" + c.to, c.overwrite), 0);
        EXPECT_EQ(recorder.DurabilityOf(dir + "/" + c.to), "");
    }
}

TEST(PathsTest, CopyFileHonoursFailIfExists)
{
    const std::string dir = pf_test::ScratchDir("copy-exists");
    pf_test::WriteFileText(dir + "/a", "new");
    pf_test::WriteFileText(dir + "/b", "old");
    // TRUE means fail if the target exists, the reverse of the last argument of CopyFileReplacing
    // below.
    EXPECT_FALSE(CopyFile((dir + "/a").c_str(), (dir + "/b").c_str(), TRUE));
    EXPECT_EQ(pf_test::ReadFileText(dir + "/b"), "old");
    EXPECT_TRUE(CopyFile((dir + "/a").c_str(), (dir + "/b").c_str(), FALSE));
    EXPECT_EQ(pf_test::ReadFileText(dir + "/b"), "new");
    EXPECT_EQ(pf::CopyFileReplacing(dir + "/a", dir + "/b", false), EEXIST);
    // Copying a file onto itself leaves it whole.
    EXPECT_TRUE(CopyFile((dir + "/a").c_str(), (dir + "/a").c_str(), FALSE));
    EXPECT_EQ(pf_test::ReadFileText(dir + "/a"), "new");
}

TEST(PathsTest, CopyFileFailsForMissingSourcesAndFolders)
{
    const std::string dir = pf_test::ScratchDir("copy-missing");
    EXPECT_EQ(pf::CopyFileReplacing(dir + "/none", dir + "/x", true), ENOENT);
    EXPECT_EQ(pf::CopyFileReplacing(dir, dir + "/x", true), EISDIR);
    EXPECT_FALSE(CopyFile(nullptr, "x", FALSE));
    // Neither failed copy into this folder may leave a target behind.
    EXPECT_FALSE(fs::exists(dir + "/x"));
}
