// Whole-file saves against what the folder around them may hold: saves
// killed half-way, symbolic links, read-only files, files of another owner.
// Real files in a scratch folder; the killed saves are real child processes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/mfc/WholeFile.h"
#include "support/SyncRecorder.h"
#include "support/TestEnv.h"

namespace {

struct stat StatOf(const std::string& path)
{
    struct stat info { };
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

off_t SizeOf(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// A child that saves `bytes` over `path` again and again until it is
// killed, so that a kill finds it in the middle of a save.
pid_t StartSavingChild(const std::string& path, const std::string& bytes)
{
    const pid_t child = ::fork();
    if (child == 0) {
        for (;;)
            pf::ReplaceFileContents(path.c_str(), bytes);
    }
    return child;
}

// A save killed while it writes leaves no file of its own beside the target
// once the next save is done, whether the kill struck while the temporary
// had no name yet or after it was given one.
TEST(WholeFileTest, AKilledSaveLeavesNothingAfterTheNextSave)
{
    const std::string dir = pf_test::ScratchDir("whole-file-killed");
    const std::string path = dir + "/big.pfe";
    const std::string bytes(8 << 20, 'x');
    for (int kill = 0; kill < 4; ++kill) {
        ::unlink(path.c_str());
        const pid_t child = StartSavingChild(path, bytes);
        ASSERT_GT(child, 0);
        // Once the first save is in place the child is inside the next one.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (SizeOf(path) != off_t(bytes.size()) && std::chrono::steady_clock::now() < deadline)
            ::sched_yield();
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_EQ(SizeOf(path), off_t(bytes.size())) << "the first save of the child did not finish";
    }
    // A temporary left named by an earlier kill, as one killed between
    // naming and renaming would be.
    pf_test::WriteFileText(dir + "/.pf-save-killed", "half");
    ASSERT_TRUE(pf::ReplaceFileContents(path.c_str(), "new"));
    EXPECT_EQ(pf_test::FolderEntries(dir), std::vector<std::string>{"big.pfe"});
    EXPECT_EQ(pf_test::ReadFileText(path), "new");
}

// A save that has returned survives a power cut: the bytes reach the disk
// before the rename that names them, and the new name after it, so the old
// file cannot come back. For a new file, a replaced one and one saved
// through a symbolic link.
TEST(WholeFileTest, ASavedFileIsOnTheDiskWithItsNameWhenTheSaveReturns)
{
    const std::string dir = pf_test::ScratchDir("whole-file-durable");
    pf_test::WriteFileText(dir + "/old.pfe", "old");
    ASSERT_EQ(::symlink("linked.pfe", (dir + "/link.pfe").c_str()), 0);
    const struct {
        const char* saved;
        const char* written;
    } cases[] = {{"new.pfe", "new.pfe"}, {"old.pfe", "old.pfe"}, {"link.pfe", "linked.pfe"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        const pf_test::SyncRecorder recorder(dir);
        ASSERT_TRUE(pf::ReplaceFileContents((dir + "/" + c.saved).c_str(), "saved"));
        EXPECT_EQ(recorder.DurabilityOf(dir + "/" + c.written), "");
    }
}

// A temporary whose save is still writing holds its lock: another save
// beside it leaves it alone, as well as files that only look alike.
TEST(WholeFileTest, TheTemporaryOfASaveInProgressStays)
{
    const std::string dir = pf_test::ScratchDir("whole-file-busy");
    const std::string busy = dir + "/.pf-save-busy";
    pf_test::WriteFileText(busy, "writing");
    pf_test::WriteFileText(dir + "/pf-save-notes", "mine");
    ASSERT_EQ(::symlink("elsewhere", (dir + "/.pf-save-link").c_str()), 0);
    const int held = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_TRUE(pf::ReplaceFileContents((dir + "/a.pfe").c_str(), "a"));
    ::close(held);
    EXPECT_EQ(pf_test::FolderEntries(dir),
        (std::vector<std::string>{".pf-save-busy", ".pf-save-link", "a.pfe", "pf-save-notes"}));
}

// A save through a link writes the file the link names and keeps the link:
// absolute and relative links, a chain of two, a link to a file not made
// yet. A loop of links is refused with the system's reason.
TEST(WholeFileTest, SavingThroughASymbolicLinkWritesTheFileItNames)
{
    const std::string dir = pf_test::ScratchDir("whole-file-links");
    ASSERT_EQ(::mkdir((dir + "/real").c_str(), 0755), 0);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;   // (link, what it names)
        std::string saved;   // the path saved to
        std::string written; // the file that must get the bytes
    };
    const std::vector<Case> cases = {
        {"absolute", {{dir + "/abs.pfe", dir + "/real/abs.pfe"}}, dir + "/abs.pfe", dir + "/real/abs.pfe"},
        {"relative", {{dir + "/rel.pfe", "real/rel.pfe"}}, dir + "/rel.pfe", dir + "/real/rel.pfe"},
        {"chain", {{dir + "/one.pfe", "two.pfe"}, {dir + "/two.pfe", "real/chain.pfe"}}, dir + "/one.pfe",
            dir + "/real/chain.pfe"},
        {"dangling", {{dir + "/new.pfe", "real/new.pfe"}}, dir + "/new.pfe", dir + "/real/new.pfe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) != "dangling")
            pf_test::WriteFileText(c.written, "old");
        for (const auto& link : c.links)
            ASSERT_EQ(::symlink(link.second.c_str(), link.first.c_str()), 0);
        EXPECT_TRUE(pf::ReplaceFileContents(c.saved.c_str(), "new"));
        EXPECT_EQ(pf_test::ReadFileText(c.written), "new");
        for (const auto& link : c.links) {
            struct stat info { };
            ASSERT_EQ(::lstat(link.first.c_str(), &info), 0);
            EXPECT_TRUE(S_ISLNK(info.st_mode)) << link.first << " is no longer a link";
        }
    }
    ASSERT_EQ(::symlink("loop-b", (dir + "/loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", (dir + "/loop-b").c_str()), 0);
    std::string reason;
    EXPECT_FALSE(pf::ReplaceFileContents((dir + "/loop-a").c_str(), "x", reason));
    EXPECT_EQ(reason, std::strerror(ELOOP));
    EXPECT_EQ(pf_test::FolderEntries(dir + "/real"),
        (std::vector<std::string>{"abs.pfe", "chain.pfe", "new.pfe", "rel.pfe"}));
}

// The replaced file keeps its mode and, where the process may give them,
// its owner and group (the super-user may give any; others keep their own).
TEST(WholeFileTest, TheReplacedFileKeepsItsModeAndOwner)
{
    const std::string dir = pf_test::ScratchDir("whole-file-owner");
    const std::string path = dir + "/owned.pfe";
    pf_test::WriteFileText(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 12345, 23456), 0);
    }
    const struct stat before = StatOf(path);
    ASSERT_TRUE(pf::ReplaceFileContents(path.c_str(), "new"));
    const struct stat after = StatOf(path);
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not written in place";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(pf_test::ReadFileText(path), "new");
}

// Read-only is the mode's word, also for the super-user, and a link's
// target's.
TEST(WholeFileTest, ReadOnlyFilesAreToldApart)
{
    const std::string dir = pf_test::ScratchDir("whole-file-read-only");
    pf_test::WriteFileText(dir + "/locked.pfe", "x");
    ASSERT_EQ(::chmod((dir + "/locked.pfe").c_str(), 0444), 0);
    pf_test::WriteFileText(dir + "/open.pfe", "x");
    ASSERT_EQ(::symlink("locked.pfe", (dir + "/link.pfe").c_str()), 0);
    EXPECT_TRUE(pf::IsReadOnlyFile((dir + "/locked.pfe").c_str()));
    EXPECT_TRUE(pf::IsReadOnlyFile((dir + "/link.pfe").c_str()));
    EXPECT_FALSE(pf::IsReadOnlyFile((dir + "/open.pfe").c_str()));
    EXPECT_FALSE(pf::IsReadOnlyFile((dir + "/missing.pfe").c_str()));
    EXPECT_FALSE(pf::IsReadOnlyFile(dir.c_str()));
}

} // namespace
