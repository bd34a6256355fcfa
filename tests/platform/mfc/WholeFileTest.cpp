// Whole-file saves against what the folder around them may hold: saves
// killed half-way, symbolic links, read-only files, files of another owner.
// Real files in a scratch folder; the killed saves are real child processes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/mfc/WholeFile.h"
#include "support/FifoReader.h"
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
    pf_test::WriteFileText(dir + "/.pf-save-4242-0-1a2b3c4d", "half");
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
// beside it leaves it alone, as well as a link of a temporary's name.
TEST(WholeFileTest, TheTemporaryOfASaveInProgressStays)
{
    const std::string dir = pf_test::ScratchDir("whole-file-busy");
    const std::string busy = dir + "/.pf-save-4242-1-abc";
    pf_test::WriteFileText(busy, "writing");
    ASSERT_EQ(::symlink("elsewhere", (dir + "/.pf-save-4242-2-abc").c_str()), 0);
    const int held = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_TRUE(pf::ReplaceFileContents((dir + "/a.pfe").c_str(), "a"));
    ::close(held);
    EXPECT_EQ(pf_test::FolderEntries(dir),
        (std::vector<std::string>{".pf-save-4242-1-abc", ".pf-save-4242-2-abc", "a.pfe"}));
}

// A save removes only what a killed save of this program's user left: a
// name of the form the program gives its temporaries, and a file of its
// own. The user's files that only begin alike stay, as does (where this
// process may give files away) another user's file of that form.
TEST(WholeFileTest, ASaveRemovesOnlyTheStaleTemporariesOfItsUser)
{
    const std::string dir = pf_test::ScratchDir("whole-file-stale");
    const struct {
        const char* name;
        bool removed;
    } cases[] = {
        {".pf-save-4242-0-1a2b3c4d", true}, {".pf-save-1-99-0", true}, {".pf-save-notes.txt", false},
        {".pf-save-", false}, {".pf-save-4242-0-", false}, {".pf-save-4242--1a", false},
        {".pf-save-4242-0-1A2B", false}, // not as the program names them
        {".pf-save-4242-0-1a2b.bak", false}, {".pf-save-x-0-1a", false},
        {".pf-save-12345678901-0-1a", false}, // more digits than a process number has
        {"pf-save-4242-0-1a", false},         // not hidden
    };
    std::vector<std::string> kept = {"a.pfe"};
    for (const auto& c : cases) {
        pf_test::WriteFileText(dir + "/" + c.name, "left");
        if (!c.removed)
            kept.push_back(c.name);
    }
    if (::geteuid() == 0) {
        const std::string others = dir + "/.pf-save-777-0-abc";
        pf_test::WriteFileText(others, "another user's");
        ASSERT_EQ(::chown(others.c_str(), 12345, 12345), 0);
        kept.push_back(".pf-save-777-0-abc");
    }
    EXPECT_TRUE(pf::ReplaceFileContents((dir + "/a.pfe").c_str(), "a"));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(pf_test::FolderEntries(dir), kept);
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

// A target that is a stream is written into and stays what it is: a
// device, a link to one, a FIFO with its reader, a link to that. Nothing is
// made beside them.
TEST(WholeFileTest, AStreamIsWrittenIntoAndNeverReplaced)
{
    const std::string dir = pf_test::ScratchDir("whole-file-streams");
    const std::string device = pf_test::MemoryDevicePath(dir, "null", pf_test::MemoryDevice::kNull);
    if (device.empty())
        GTEST_SKIP() << "no device can be made in " << dir;
    ASSERT_EQ(::symlink(device.c_str(), (dir + "/device-link").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("fifo", (dir + "/fifo-link").c_str()), 0);
    for (const std::string& target : {device, dir + "/device-link"}) {
        SCOPED_TRACE(target);
        std::string reason;
        EXPECT_TRUE(pf::ReplaceFileContents(target.c_str(), "into the device", reason)) << reason;
        EXPECT_EQ(pf_test::FileKind(target), unsigned(S_IFCHR));
    }
    for (const std::string& target : {dir + "/fifo", dir + "/fifo-link"}) {
        SCOPED_TRACE(target);
        pf_test::FifoReader reader(dir + "/fifo");
        ASSERT_TRUE(reader.IsOpen());
        std::string reason;
        EXPECT_TRUE(pf::ReplaceFileContents(target.c_str(), "through the FIFO", reason)) << reason;
        EXPECT_EQ(reader.Finish(), "through the FIFO");
        EXPECT_EQ(pf_test::FileKind(target), unsigned(S_IFIFO));
    }
    EXPECT_TRUE(pf_test::IsSymbolicLink(dir + "/device-link"));
    EXPECT_TRUE(pf_test::IsSymbolicLink(dir + "/fifo-link"));
    std::vector<std::string> names = {"device-link", "fifo", "fifo-link"};
    if (device == dir + "/null")
        names.push_back("null");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(pf_test::FolderEntries(dir), names);
}

// Where nobody reads a FIFO the replacement fails, without waiting unless
// told to and then only as long as it is told; a reader that goes away
// fails the write (EPIPE) and leaves the process running. What is neither a
// regular file nor a stream is refused and stays.
TEST(WholeFileTest, AStreamThatCannotBeWrittenFailsTheReplacement)
{
    const std::string dir = pf_test::ScratchDir("whole-file-stream-failures");
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string reason;
    EXPECT_FALSE(pf::ReplaceFileContents(fifo.c_str(), "x", reason));
    EXPECT_EQ(reason, std::strerror(ENXIO));

    static std::atomic<int> asked{0};
    asked = 0;
    pf::SetFifoReaderWait(
        [&fifo](const std::string& waitingFor) { return waitingFor == fifo && ++asked < 3; });
    EXPECT_FALSE(pf::ReplaceFileContents(fifo.c_str(), "x", reason));
    pf::SetFifoReaderWait(nullptr);
    EXPECT_EQ(reason, std::strerror(EINTR));
    EXPECT_EQ(asked, 3);

    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    pf::FileReplacement replacement;
    ASSERT_TRUE(replacement.Open(fifo.c_str(), reason)) << reason;
    EXPECT_TRUE(replacement.IsStream());
    ::close(reader);
    errno = 0;
    EXPECT_FALSE(replacement.Write("gone", 4));
    EXPECT_EQ(errno, EPIPE);
    sigset_t pending;
    ASSERT_EQ(::sigpending(&pending), 0);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "a SIGPIPE waits for the process";

    const std::string socketPath = dir + "/socket";
    const int listener = pf_test::BindSocketFile(socketPath);
    ASSERT_GE(listener, 0);
    EXPECT_FALSE(pf::ReplaceFileContents(socketPath.c_str(), "x", reason));
    EXPECT_EQ(reason, pf::kNotAFileOrStreamReason);
    EXPECT_EQ(pf_test::FileKind(socketPath), unsigned(S_IFSOCK));
    ::close(listener);
    EXPECT_FALSE(pf::ReplaceFileContents(dir.c_str(), "x", reason));
    EXPECT_EQ(reason, std::strerror(EISDIR));
    EXPECT_EQ(pf_test::FolderEntries(dir), (std::vector<std::string>{"fifo", "socket"}));
}

// The target is looked at again when it is renamed over: the mode it has
// then is kept, and one made read-only since the replacement began is not
// replaced. One that was read-only from the start is replaced, as its
// caller chose to.
TEST(WholeFileTest, AFileMadeReadOnlyWhileItIsReplacedStays)
{
    const std::string dir = pf_test::ScratchDir("whole-file-turned-read-only");
    const std::string path = dir + "/out.wav";
    const struct {
        mode_t atOpen;
        mode_t atCommit;
        bool replaced;
    } cases[] = {
        {0644, 0444, false},
        {0644, 0600, true},
        {0444, 0444, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.atOpen) + " then " + std::to_string(c.atCommit));
        ::unlink(path.c_str());
        pf_test::WriteFileText(path, "earlier");
        ASSERT_EQ(::chmod(path.c_str(), c.atOpen), 0);
        pf::FileReplacement replacement;
        std::string reason;
        ASSERT_TRUE(replacement.Open(path.c_str(), reason)) << reason;
        ASSERT_TRUE(replacement.Write("later", 5));
        ASSERT_EQ(::chmod(path.c_str(), c.atCommit), 0);
        EXPECT_EQ(replacement.Commit(reason), c.replaced) << reason;
        EXPECT_EQ(reason, c.replaced ? "" : pf::kReadOnlyReason);
        EXPECT_EQ(pf_test::ReadFileText(path), c.replaced ? "later" : "earlier");
        EXPECT_EQ(StatOf(path).st_mode & 07777, c.atCommit);
        EXPECT_EQ(pf_test::FolderEntries(dir), std::vector<std::string>{"out.wav"});
    }
}

// A file kept while its path is replaced comes back whole, bytes and mode,
// through the links that named it (which stay links); a path that named
// nothing names nothing again. Without Restore the replacement stands.
// Nothing else is left in the folder, whatever is saved beside it.
TEST(WholeFileTest, AKeptFileComesBackAfterItsPathWasReplaced)
{
    const std::string dir = pf_test::ScratchDir("whole-file-kept");
    struct Case {
        const char* what;
        std::string path; // kept and replaced
        std::string file; // the file that gets the bytes; its earlier text, when there was one
        const char* earlier;
        bool restore;
        std::vector<std::string> afterwards; // the folder's names
    };
    const std::vector<Case> cases = {
        {"a file", dir + "/o.wav", dir + "/o.wav", "earlier", true, {"o.wav", "s.png"}},
        {"a link to a file", dir + "/link.wav", dir + "/real.wav", "earlier", true,
            {"link.wav", "real.wav", "s.png"}},
        {"nothing", dir + "/new.wav", dir + "/new.wav", nullptr, true, {"s.png"}},
        {"a dangling link", dir + "/dangling.wav", dir + "/missing.wav", nullptr, true,
            {"dangling.wav", "s.png"}},
        {"a file, not restored", dir + "/o.wav", dir + "/o.wav", "earlier", false, {"o.wav", "s.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        if (c.path != c.file) {
            ASSERT_EQ(::symlink(std::filesystem::path(c.file).filename().c_str(), c.path.c_str()), 0);
        }
        if (c.earlier) {
            pf_test::WriteFileText(c.file, c.earlier);
            ASSERT_EQ(::chmod(c.file.c_str(), 0640), 0);
        }
        {
            pf::KeptFile kept;
            std::string reason;
            ASSERT_TRUE(kept.Keep(c.path.c_str(), reason)) << reason;
            ASSERT_TRUE(pf::ReplaceFileContents(c.path.c_str(), "later", reason)) << reason;
            ASSERT_TRUE(pf::ReplaceFileContents((dir + "/s.png").c_str(), "beside", reason)) << reason;
            ASSERT_EQ(pf_test::ReadFileText(c.file), "later");
            if (c.restore) {
                EXPECT_TRUE(kept.Restore(reason)) << reason;
            }
        }
        EXPECT_EQ(pf_test::FolderEntries(dir), c.afterwards);
        if (c.path != c.file) {
            EXPECT_TRUE(pf_test::IsSymbolicLink(c.path));
        }
        if (!c.restore) {
            EXPECT_EQ(pf_test::ReadFileText(c.file), "later");
        } else if (c.earlier) {
            EXPECT_EQ(pf_test::ReadFileText(c.file), c.earlier);
            EXPECT_EQ(StatOf(c.file).st_mode & 07777, 0640u);
        } else {
            EXPECT_EQ(pf_test::FileKind(c.file), 0u);
        }
    }
}

} // namespace
