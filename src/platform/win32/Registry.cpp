/*
 * Serves the registry calls from an in-memory copy of two text files. Apart from RegCloseKey, the
 * calls build a KeyCall, which locks the store and resolves the handle; where data is needed,
 * RefreshedHive rereads the file if its name or stamp has changed. Changes go through ChangeHive,
 * which alters the data, writes the whole file and marks the part for rereading when either step
 * fails. An opened key holds a path rather than a pointer into the data, so a reread does not
 * leave it dangling.
 */
#include "platform/win32/Registry.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "platform/mfc/WholeFile.h"
#include "platform/win32/Paths.h"
#include "platform/win32/RegistryFile.h"

namespace fs = std::filesystem;

// An opened key: the part of the store, the key's path below its root and
// the rights it was opened with.
struct HKEY__ {
    // A HiveId; kNoHive for the roots that have no file.
    int hive;
    std::string path;
    // The rights asked for at opening. They are not compared with those of the key it was opened
    // through; later calls test them bit by bit.
    REGSAM access;
};

namespace {

// The first two values index kRootNames and Store::hives, so the orders must agree. kNoHive must
// be ruled out before RefreshedHive, which indexes without a check.
enum HiveId { kUserHive = 0, kMachineHive = 1, kHiveCount = 2, kNoHive = -1 };

// Written into the key lines of the files and demanded there on reading, so a changed name would
// turn existing files into corrupt ones.
const char* const kRootNames[kHiveCount] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};

// A settings file larger than this is not a settings file.
constexpr off_t kMaxFileBytes = off_t(16) << 20;

// Tells whether a file is still the one that was read: device and inode help to notice a
// replacement, size and time an edit in place. Two default stamps are equal, so a file that stays
// absent causes no rereading.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long mtimeSec = 0;
    long mtimeNsec = 0;

    bool operator==(const FileStamp& o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               mtimeSec == o.mtimeSec && mtimeNsec == o.mtimeNsec;
    }
};

// An empty name or a failed stat gives the default stamp, which reads as an absent file.
FileStamp StampOf(const std::string& file)
{
    FileStamp stamp;
    struct stat info {};
    if (file.empty() || ::stat(file.c_str(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.mtimeSec = info.st_mtim.tv_sec;
    stamp.mtimeNsec = info.st_mtim.tv_nsec;
    return stamp;
}

bool ReadWholeFile(const std::string& file, off_t size, std::string& text)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    text.clear();
    // The size only reserves memory; the loop reads up to the end of the file, whatever the stamp
    // said.
    text.reserve(size_t(size));
    char buffer[8192];
    bool ok = true;
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // The limit is tested again because the file can have grown since Refresh looked at its
        // size.
        if (n < 0 || text.size() + size_t(n) > size_t(kMaxFileBytes)) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    return ok;
}

// One part of the store and the file it mirrors.
struct HiveFile {
    std::string file;
    FileStamp stamp;
    pf::RegFileHive data;
    bool corrupt = false;   // the file on disk could not be read as a store
    // False before the first Refresh; ChangeHive sets it back to force a reread although the stamp
    // still matches.
    bool loaded = false;

    // Brings the data in line with the file now named for this part.
    void Refresh(const std::string& fileName, const char* rootName)
    {
        // Taken before the file is read: if the file changes during the read, this stamp is
        // already out of date and the next call reads again.
        FileStamp now = StampOf(fileName);
        if (loaded && fileName == file && now == stamp)
            return;
        file = fileName;
        stamp = now;
        loaded = true;
        corrupt = false;
        data.Clear();
        // An absent file is an empty store, not a corrupt one, so a later Save has nothing to set
        // aside.
        if (!now.exists)
            return;
        std::string text;
        if (now.size > kMaxFileBytes || !ReadWholeFile(file, now.size, text) ||
            !pf::ParseRegFileText(text, rootName, data))
            corrupt = true;
    }

    LONG Save(const char* rootName)
    {
        // Without a file name, as when UserSettingsFile finds no home folder, the part reads as
        // empty and refuses changes.
        if (file.empty())
            return ERROR_ACCESS_DENIED;
        const std::string text = pf::WriteRegFileText(data, rootName);
        std::error_code ec;
        const fs::path parent = fs::path(file).parent_path();
        if (!parent.empty())
            fs::create_directories(parent, ec);
        pf::FileReplacement replacement;
        std::string reason;
        if (!replacement.Open(file.c_str(), reason) || !replacement.Write(text.data(), text.size()))
            return pf::ErrorFromErrno(errno ? errno : EIO);
        // The unreadable original is moved aside only after the new text has been written, so a
        // failure in Open or Write leaves it under its own name.
        if (corrupt && StampOf(file).exists)
            ::rename(file.c_str(), (file + ".corrupt").c_str());
        if (!replacement.Commit(reason))
            return pf::ErrorFromErrno(errno ? errno : EIO);
        corrupt = false;
        // Adopts the stamp of the file just written, so the next Refresh keeps the data instead of
        // parsing this same text again.
        stamp = StampOf(file);
        return ERROR_SUCCESS;
    }
};

// The parts and the handle set are used only with the mutex held. The set has the handles given
// out and not yet closed, which lets Resolve and RegCloseKey test a pointer before touching it.
struct Store {
    std::mutex mutex;
    HiveFile hives[kHiveCount];
    std::unordered_set<HKEY__*> handles;
};

// Never destroyed, so calls made while the program exits stay safe.
Store& TheStore()
{
    static Store* store = new Store;
    return *store;
}

std::string FileNameOf(int hive)
{
    return hive == kUserHive ? pf::UserSettingsFile() : pf::MachineSettingsFile();
}

HiveFile& RefreshedHive(Store& store, int hive)
{
    store.hives[hive].Refresh(FileNameOf(hive), kRootNames[hive]);
    return store.hives[hive];
}

// What a handle names. Predefined roots have every right.
LONG Resolve(const Store& store, HKEY key, HKEY__& named)
{
    // Set first, so that a root without a file and a refused handle both come out with kNoHive.
    named = HKEY__{kNoHive, std::string(), KEY_ALL_ACCESS};
    if (key == HKEY_CURRENT_USER) {
        named.hive = kUserHive;
        return ERROR_SUCCESS;
    }
    if (key == HKEY_LOCAL_MACHINE) {
        named.hive = kMachineHive;
        return ERROR_SUCCESS;
    }
    // Valid handles that name nothing stored: the calls that need data turn kNoHive into "not
    // found" or "access denied" themselves.
    if (key == HKEY_CLASSES_ROOT || key == HKEY_USERS)
        return ERROR_SUCCESS;
    // The set is searched for the pointer value alone; only a pointer found there is dereferenced
    // below.
    if (!key || store.handles.count(key) == 0)
        return ERROR_INVALID_HANDLE;
    named = *key;
    return ERROR_SUCCESS;
}

// One call's hold on the store: its lock for the whole call, and what the
// handle names (valid when `error` is ERROR_SUCCESS).
struct KeyCall {
    // The mutex is not recursive, so code that runs while a KeyCall lives, such as a change passed
    // to ChangeKeyValues, must not call a Reg function.
    explicit KeyCall(HKEY key) : error(Resolve(store, key, named)) {}

    // Members are initialised in the order of declaration, and the initialiser of error calls
    // Resolve. It must therefore stay last: above the lock it would search the handle set
    // unlocked, above named it would write to an object not yet built.
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock{store.mutex};
    HKEY__ named;
    LONG error;
};

bool HasControlCharacter(const std::string& s)
{
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and count
    // as a control character.
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

// base + "\" + subKey with empty components dropped. False for names that
// the store cannot keep.
bool JoinKeyPath(const std::string& base, const char* subKey, std::string& joined)
{
    joined = base;
    std::string rest = subKey ? subKey : "";
    if (HasControlCharacter(rest))
        return false;
    size_t pos = 0;
    // With base "A", the subKey "B\\C\" (two backslashes in the middle, one at the end) gives
    // "A\B\C"; an empty subKey gives the base itself.
    while (pos <= rest.size()) {
        size_t end = rest.find('\\', pos);
        if (end == std::string::npos)
            end = rest.size();
        if (end > pos) {
            if (!joined.empty())
                joined.push_back('\\');
            joined.append(rest, pos, end - pos);
        }
        pos = end + 1;
    }
    return true;
}

// The handle belongs to the caller until RegCloseKey takes it out of the set and deletes it. Call
// with the store locked.
HKEY NewHandle(Store& store, int hive, const std::string& path, REGSAM access)
{
    HKEY handle = new HKEY__{hive, path, access};
    store.handles.insert(handle);
    return handle;
}

// Applies a change to the part and writes the part to its file. When the
// change or the write fails, the part is read again from its file (which a
// failed write leaves as it was) at its next use, so memory never keeps a
// change the file did not take. A failing change must leave the part as it
// was.
template <class Change>
LONG ChangeHive(HiveFile& hive, const char* rootName, Change change)
{
    LONG result = change(hive.data);
    if (result == ERROR_SUCCESS)
        result = hive.Save(rootName);
    // Deleting an unknown value, for example, fails in the change itself: nothing is saved, and
    // the part is parsed again at its next use.
    if (result != ERROR_SUCCESS)
        hive.loaded = false;
    return result;
}

std::string ValueNameOf(const char* name)
{
    return name ? name : "";
}

// Changes the values of the key a handle names, which must exist and have
// been opened with the right to set values.
template <class Change>
LONG ChangeKeyValues(HKEY key, Change change)
{
    KeyCall call(key);
    if (call.error)
        return call.error;
    const HKEY__& named = call.named;
    if (!(named.access & KEY_SET_VALUE) || named.hive == kNoHive)
        return ERROR_ACCESS_DENIED;
    HiveFile& file = RefreshedHive(call.store, named.hive);
    // The key can have gone since it was opened, when the file was edited in between, so the path
    // is looked up in the fresh data.
    if (!file.data.KeyExists(named.path))
        return ERROR_FILE_NOT_FOUND;
    // A key known only as the parent of another has no record yet; KeyRecord adds one so that it
    // can take values.
    return ChangeHive(file, kRootNames[named.hive],
                      [&](pf::RegFileHive& data) { return change(data.KeyRecord(named.path)); });
}

} // namespace

LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD, REGSAM desired, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyCall call(key);
    if (call.error)
        return call.error;
    const HKEY__& base = call.named;
    std::string path;
    // A name the store cannot keep cannot exist either, hence "not found" here where
    // RegCreateKeyEx reports a bad parameter.
    if (base.hive == kNoHive || !JoinKeyPath(base.path, subKey, path))
        return ERROR_FILE_NOT_FOUND;
    if (!RefreshedHive(call.store, base.hive).data.KeyExists(path))
        return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(call.store, base.hive, path, desired);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD, char*, DWORD, REGSAM desired, const void*, HKEY* result,
                    DWORD* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyCall call(key);
    if (call.error)
        return call.error;
    const HKEY__& base = call.named;
    if (base.hive == kNoHive)
        return ERROR_ACCESS_DENIED;
    std::string path;
    if (!JoinKeyPath(base.path, subKey, path))
        return ERROR_INVALID_PARAMETER;
    HiveFile& file = RefreshedHive(call.store, base.hive);
    DWORD how = REG_OPENED_EXISTING_KEY;
    if (!file.data.KeyExists(path)) {
        // The right to create is needed only for a missing key; an existing one is opened without
        // it.
        if (!(base.access & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        LONG error = ChangeHive(file, kRootNames[base.hive], [&](pf::RegFileHive& data) {
            // Only the named key gets a record; the keys above it exist through it.
            data.KeyRecord(path);
            return ERROR_SUCCESS;
        });
        // No handle is made for a key whose creation did not reach the file.
        if (error != ERROR_SUCCESS)
            return error;
        how = REG_CREATED_NEW_KEY;
    }
    if (disposition)
        *disposition = how;
    *result = NewHandle(call.store, base.hive, path, desired);
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize)
{
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    KeyCall call(key);
    if (call.error)
        return call.error;
    const HKEY__& named = call.named;
    if (!(named.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    if (named.hive == kNoHive)
        return ERROR_FILE_NOT_FOUND;
    // Null for a key that exists only as a parent; it holds no values, so the query ends in "not
    // found".
    const pf::RegFileKey* record = RefreshedHive(call.store, named.hive).data.FindKey(named.path);
    const pf::RegFileValue* value = record ? record->FindValue(ValueNameOf(valueName)) : nullptr;
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    const DWORD size = DWORD(value->data.size());
    // Filled before the size is checked, so the caller learns the type along with ERROR_MORE_DATA
    // too.
    if (type)
        *type = value->type;
    if (!dataSize)
        return ERROR_SUCCESS;
    // For a 4-byte value, a buffer of 2 gives ERROR_MORE_DATA and *dataSize 4; the same query with
    // data null succeeds with 4.
    if (data && *dataSize < size) {
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    if (data && size > 0)
        std::copy(value->data.begin(), value->data.end(), data);
    *dataSize = size;
    return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, const char* valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    if (!data && dataSize > 0)
        return ERROR_INVALID_PARAMETER;
    const std::string name = ValueNameOf(valueName);
    // The file keeps a value's name on one line, so a line feed in it would break the text at the
    // next read.
    if (HasControlCharacter(name))
        return ERROR_INVALID_PARAMETER;
    return ChangeKeyValues(key, [&](pf::RegFileKey& record) {
        // Null data with size 0 is an empty range: the value is stored with its type and no bytes.
        record.PutValue(pf::RegFileValue{name, type, std::vector<BYTE>(data, data + dataSize)});
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValue(HKEY key, const char* valueName)
{
    const std::string name = ValueNameOf(valueName);
    return ChangeKeyValues(key, [&](pf::RegFileKey& record) {
        return record.EraseValue(name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LONG RegFlushKey(HKEY key)
{
    // The temporary KeyCall locks, resolves the handle and unlocks again at the end of the
    // statement.
    return KeyCall(key).error;
}

LONG RegCloseKey(HKEY key)
{
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT || key == HKEY_USERS)
        return ERROR_SUCCESS;
    // Taken out of the set before the delete, so only a pointer that NewHandle gave out is freed.
    if (!key || store.handles.erase(key) == 0)
        return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

namespace pf {

std::string UserSettingsFile()
{
    std::string config;
    // A relative path is passed over, as the XDG base directory rules ask; it would make the file
    // depend on the working folder.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        config = xdg;
    else if (std::string home = GetHomeFolder(); !home.empty())
        config = home + "/.config";
    else
        return std::string();
    return config + "/Vorlan/Patchforge/settings.reg";
}

std::string MachineSettingsFile()
{
    if (const char* named = std::getenv("PF_MACHINE_SETTINGS"); named && *named)
        return named;
    const std::string program = GetModuleFileName();
    if (!program.empty()) {
        std::string beside = fs::path(program).parent_path() / "patchforge-machine.reg";
        // When this file appears or goes away, the name returned changes, and Refresh loads the
        // other file at the next call.
        if (StampOf(beside).exists)
            return beside;
    }
    return "/etc/Vorlan/Patchforge/machine.reg";
}

} // namespace pf
