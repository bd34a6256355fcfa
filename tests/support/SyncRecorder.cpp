/*
 * Stands between the test program and the C library: fsync, fdatasync, rename and link are defined
 * here, pass each call on and, when it succeeds, note it by inode in one process-wide record. A
 * SyncRecorder turns that record on for the device that holds its folder, and off again when it
 * ends. DurabilityOf then judges a file by the order of the noted events around its last rename. A
 * mutex guards the record, since calls may come from several threads.
 */
#include "support/SyncRecorder.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// One call as the disk sees it: a sync of the file (or folder) with that
// inode, or a rename (or hard link) that gave the file of that inode a
// name.
struct SyncEvent {
    enum Kind { kSync, kRename } kind;
    dev_t device;
    ino_t inode;
};

struct Record {
    std::mutex mutex;
    bool on = false;
    // Events are filtered by device, so calls in other folders of the same file system are kept
    // too; DurabilityOf picks out its own by inode.
    dev_t folderDevice = 0;
    std::vector<SyncEvent> events;
};

// Never destroyed: a thread may sync while the program ends.
Record& TheRecord()
{
    static auto* record = new Record;
    return *record;
}

// RTLD_NEXT finds the definition after this program's own; calling the function by its plain name
// would come back here and recurse.
template <class Function> Function* Next(const char* name)
{
    void* next = dlsym(RTLD_NEXT, name);
    if (!next)
        std::abort();
    return reinterpret_cast<Function*>(next);
}

void Note(SyncEvent::Kind kind, const struct stat& info)
{
    Record& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    if (record.on && info.st_dev == record.folderDevice)
        record.events.push_back({kind, info.st_dev, info.st_ino});
}

// The C library's sync, its success noted.
int SyncAndNote(int (*next)(int), int fd)
{
    const int result = next(fd);
    struct stat info { };
    if (result == 0 && ::fstat(fd, &info) == 0)
        Note(SyncEvent::kSync, info);
    return result;
}

} // namespace

// The C library's calls, noted and passed on.
extern "C" int fsync(int fd)
{
    static auto* next = Next<int(int)>("fsync");
    return SyncAndNote(next, fd);
}

extern "C" int fdatasync(int fd)
{
    static auto* next = Next<int(int)>("fdatasync");
    return SyncAndNote(next, fd);
}

extern "C" int rename(const char* from, const char* to)
{
    static auto* next = Next<int(const char*, const char*)>("rename");
    struct stat info { };
    // Looked at before the call, since `from` no longer names the file afterwards; lstat, because
    // renaming a symbolic link moves the link and not its target.
    const bool known = ::lstat(from, &info) == 0;
    const int result = next(from, to);
    if (result == 0 && known)
        Note(SyncEvent::kRename, info);
    return result;
}

// A hard link names a file as a rename does.
extern "C" int link(const char* from, const char* to)
{
    static auto* next = Next<int(const char*, const char*)>("link");
    const int result = next(from, to);
    struct stat info { };
    if (result == 0 && ::lstat(to, &info) == 0)
        Note(SyncEvent::kRename, info);
    return result;
}

namespace pf_test {

namespace {

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
};

Identity StatOf(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return {info.st_dev, info.st_ino};
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

SyncRecorder::SyncRecorder(const std::string& folder)
{
    Record& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    record.events.clear();
    record.folderDevice = StatOf(folder).device;
    record.on = true;
}

SyncRecorder::~SyncRecorder()
{
    Record& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    record.on = false;
    record.events.clear();
}

// Finds the file's last rename, then a sync of its inode before that and of its folder's inode
// after it. With the events sync(file), rename(file), sync(folder) the rename is at 1 and the
// syncs at 0 and 2, so the answer is empty; a folder sync at 0 would not count.
std::string SyncRecorder::DurabilityOf(const std::string& path) const
{
    const Identity file = StatOf(path);
    const Identity folder = StatOf(FolderOf(path));
    Record& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    const std::vector<SyncEvent>& events = record.events;
    // The size stands for "none found"; a later match replaces an earlier one, so the newest
    // rename is judged.
    size_t rename = events.size();
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].kind == SyncEvent::kRename && events[i].inode == file.inode)
            rename = i;
    if (rename == events.size())
        return "no rename or link gave " + path + " its name";
    bool fileSynced = false;
    for (size_t i = 0; i < rename; ++i)
        fileSynced = fileSynced || (events[i].kind == SyncEvent::kSync && events[i].inode == file.inode);
    bool folderSynced = false;
    for (size_t i = rename + 1; i < events.size(); ++i)
        folderSynced
            = folderSynced || (events[i].kind == SyncEvent::kSync && events[i].inode == folder.inode);
    if (!fileSynced)
        return "the bytes of " + path + " were not synced before its rename";
    if (!folderSynced)
        return "the folder of " + path + " was not synced after its rename";
    return std::string();
}

} // namespace pf_test
