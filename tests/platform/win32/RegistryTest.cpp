/*
 * Drives the registry calls against settings files on disk, one for the user's part and one for
 * the machine's, and checks both the returned codes and the text in the files. The fixture removes
 * those files around each test, so tests do not see each other's keys. A typical test creates or
 * opens a key, changes or queries it and closes it, then reads the file, or replaces it behind the
 * registry's back to force a new read. Paths come from environment variables shared by the whole
 * process; the fixture restores the one that tests change. The last test measures behaviour on a
 * very large store.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/Paths.h"
#include "platform/win32/Registry.h"
#include "support/SyncRecorder.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

const char* const kKey = "Software\\Vorlan\\Patchforge";

// Gives each test a store without files and puts the environment back afterwards.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The variable must already be set when the tests start, because a std::string cannot be
        // built from a null pointer. The copy is needed since some tests set or unset the
        // variable.
        m_machineBefore = std::getenv("PF_MACHINE_SETTINGS");
        // Removing a file that does not exist is not an error for fs::remove, so no check is
        // needed first.
        fs::remove(pf::UserSettingsFile());
        fs::remove(pf::UserSettingsFile() + ".corrupt");
        fs::remove(pf::MachineSettingsFile());
    }
    // The variable is restored before the files are removed, so MachineSettingsFile names the
    // run's usual file again and not one a test pointed it to.
    void TearDown() override
    {
        ::setenv("PF_MACHINE_SETTINGS", m_machineBefore.c_str(), 1);
        fs::remove(pf::UserSettingsFile());
        fs::remove(pf::MachineSettingsFile());
    }

    // Creates or opens a key with full access and returns its handle, which the caller closes. It
    // uses EXPECT because an ASSERT cannot stand in a function that returns a value; after a
    // failure the test therefore goes on with whatever handle came back.
    HKEY CreateKey(HKEY root = HKEY_CURRENT_USER, const char* path = kKey)
    {
        HKEY key = nullptr;
        DWORD disposition = 0;
        EXPECT_EQ(RegCreateKeyEx(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                 &disposition),
                  ERROR_SUCCESS);
        return key;
    }

    std::string m_machineBefore;
};

} // namespace

TEST_F(RegistryTest, UserPartLivesUnderTheConfigFolder)
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Asserted before use, since the next line builds a string from the pointer.
    ASSERT_NE(xdg, nullptr);
    EXPECT_EQ(pf::UserSettingsFile(), std::string(xdg) + "/Vorlan/Patchforge/settings.reg");

    HKEY key = CreateKey();
    // 285 is 0x11d, which the file shows as eight digits, 0000011d.
    const DWORD width = 285;
    ASSERT_EQ(RegSetValueEx(key, "Toolbox Width", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&width), 4),
              ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The whole file is compared, so the keys above this one must not get headings of their own
    // merely because it exists.
    EXPECT_EQ(pf_test::ReadFileText(pf::UserSettingsFile()),
              "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vorlan\\Patchforge]\n\"Toolbox Width\"=dword:0000011d\n");
}

TEST_F(RegistryTest, CreateReportsWhetherTheKeyIsNew)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    // The same key in other letter case and with a trailing backslash; both must be ignored for it
    // to count as existing.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "software\\VORLAN\\patchforge\\", 0, nullptr, 0, KEY_READ, nullptr,
                             &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
    // Keys above a created key exist as well.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Vorlan", 0, KEY_READ, &key), ERROR_SUCCESS);
    // Opened relative to the handle of its parent, not to a root.
    HKEY below = nullptr;
    EXPECT_EQ(RegOpenKeyEx(key, "Patchforge", 0, KEY_READ, &below), ERROR_SUCCESS);
    RegCloseKey(below);
    RegCloseKey(key);
}

TEST_F(RegistryTest, OpeningAMissingKeyFailsWithoutCreatingIt)
{
    HKEY key = nullptr;
    // A failed open must leave the handle null and, as checked below, must not create the settings
    // file.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_FALSE(fs::exists(pf::UserSettingsFile()));
    // The other roots hold nothing: opening below one finds no key, and creating below one is
    // refused.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "x", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCreateKeyEx(HKEY_USERS, "x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, QueryGivesTypeSizeAndMoreDataWhenTheBufferIsShort)
{
    HKEY key = CreateKey();
    // sizeof counts the terminator, so the stored value is 17 bytes long: 16 characters and a
    // zero.
    const char text[] = "C:\\Program Files";
    ASSERT_EQ(RegSetValueEx(key, "Plugins Folder", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
              ERROR_SUCCESS);

    DWORD type = 0;
    DWORD size = 0;
    // With no buffer the call reports type and size alone, which is how a caller learns how much
    // room to provide. The name is given in lower case to show that case does not matter.
    ASSERT_EQ(RegQueryValueEx(key, "plugins folder", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, sizeof text);

    // Four bytes are too few for 17. The filling shows that a short buffer is left untouched
    // rather than partly written.
    char small[4] = {'z', 'z', 'z', 'z'};
    size = sizeof small;
    type = 0;
    EXPECT_EQ(RegQueryValueEx(key, "Plugins Folder", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
              ERROR_MORE_DATA);
    // The size now holds the 17 bytes needed, not the 4 that were offered.
    EXPECT_EQ(size, sizeof text);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::string(small, 4), "zzzz");

    char buffer[64] = {};
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueEx(key, "Plugins Folder", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof text);
    EXPECT_STREQ(buffer, text);

    EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A buffer without a size is refused, as the call could not know how much it may write.
    EXPECT_EQ(RegQueryValueEx(key, "Plugins Folder", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(RegistryTest, ValuesKeepTheirTypeAndExactLengthAcrossAReload)
{
    // One value to store: its name, its type and its exact bytes, which need not suit the type.
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // Several lengths do not match their type, such as dwords of one and eight bytes or text
    // without a terminator. They must come back as stored, neither padded nor cut.
    const std::vector<Case> cases = {
        {"Dword", REG_DWORD, {1, 2, 3, 4}},
        {"Long Dword", REG_DWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"Short Dword", REG_DWORD, {9}},
        {"Qword", REG_QWORD, {0, 0, 0, 0, 0, 0, 0x20, 0x40}},
        {"Binary", REG_BINARY, std::vector<BYTE>(44, 0xAB)},
        {"Empty", REG_BINARY, {}},
        {"Text", REG_SZ, {'a', 'b', 0}},
        {"Text Without End", REG_SZ, {'a', 'b'}},
        {"Expand", REG_EXPAND_SZ, {'%', 'H', 'O', 'M', 'E', '%', 0}},
        {"", REG_SZ, {'d', 0}},
    };
    HKEY key = CreateKey();
    for (const Case& c : cases)
        ASSERT_EQ(RegSetValueEx(key, c.name, 0, c.type, c.data.data(), DWORD(c.data.size())), ERROR_SUCCESS);
    RegCloseKey(key);

    // Another writer's copy of the text (one comment longer) forces a fresh
    // read.
    const std::string text = pf_test::ReadFileText(pf::UserSettingsFile()) + "; copied\n";
    pf_test::WriteFileText(pf::UserSettingsFile(), text);

    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD type = 0;
        // 64 bytes have room for the longest case, 44. The call turns the size from the room
        // offered into the length stored, and the resize below cuts the filling away before the
        // comparison.
        std::vector<BYTE> buffer(64, 0xEE);
        DWORD size = DWORD(buffer.size());
        ASSERT_EQ(RegQueryValueEx(key, c.name, nullptr, &type, buffer.data(), &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        buffer.resize(size);
        EXPECT_EQ(buffer, c.data);
    }
    RegCloseKey(key);
}

TEST_F(RegistryTest, AccessRightsOfTheHandleAreChecked)
{
    HKEY key = CreateKey();
    RegCloseKey(key);
    // This handle may query but not write.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueEx(key, "A", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_ACCESS_DENIED);
    // There is no value "A" yet, and still the answer is access denied and not file not found:
    // rights are checked before the value is looked up.
    EXPECT_EQ(RegDeleteValue(key, "A"), ERROR_ACCESS_DENIED);
    HKEY child = nullptr;
    EXPECT_EQ(RegCreateKeyEx(key, "Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_ACCESS_DENIED);
    RegCloseKey(key);

    // The reverse case: this handle may write, but even asking for a size counts as reading.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(key, "A", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(key, "A", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
}

TEST_F(RegistryTest, HandlesAreCheckedAndClosedOnce)
{
    HKEY key = CreateKey();
    EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The first close ended the handle, so a second close and later calls must report it as
    // invalid instead of acting on a stale key.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegFlushKey(key), ERROR_INVALID_HANDLE);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(key, "A", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    // A predefined root was not opened by the caller, yet closing it succeeds; a null handle does
    // not pass.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, DeleteValueRemovesItFromTheFile)
{
    HKEY key = CreateKey();
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueEx(key, "Gone", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    // Names match without regard to case, so this removes "Gone" and the next call finds nothing
    // left.
    EXPECT_EQ(RegDeleteValue(key, "GONE"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key, "Gone"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(pf_test::ReadFileText(pf::UserSettingsFile()).find("Gone"), std::string::npos);
    RegCloseKey(key);
}

TEST_F(RegistryTest, AFailedDeleteWritesNoKeyOfItsOwn)
{
    // The parent exists only because its child is written.
    HKEY child = CreateKey(HKEY_CURRENT_USER, "Software\\Vorlan\\Patchforge\\Child");
    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &parent), ERROR_SUCCESS);
    // The delete fails, and must not turn the parent into a key that is written out for its own
    // sake.
    EXPECT_EQ(RegDeleteValue(parent, "Missing"), ERROR_FILE_NOT_FOUND);
    const DWORD one = 1;
    // Writing to the child gets the file saved after the failed delete, so a heading wrongly given
    // to the parent would show up there.
    ASSERT_EQ(RegSetValueEx(child, "Kept", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    const std::string text = pf_test::ReadFileText(pf::UserSettingsFile());
    EXPECT_NE(text.find("Patchforge\\Child]"), std::string::npos) << text;
    // The closing bracket matters: "Patchforge]" matches a heading for the parent alone, while the
    // child's heading continues with a backslash.
    EXPECT_EQ(text.find("Patchforge]"), std::string::npos) << text;
    RegCloseKey(parent);
    RegCloseKey(child);
}

TEST_F(RegistryTest, ValueNamesWithControlCharactersAreRefused)
{
    HKEY key = CreateKey();
    const DWORD one = 1;
    // The settings file is made of lines, so a line break in a name could not be written and read
    // back as one name. Key paths follow the same rule below.
    EXPECT_EQ(RegSetValueEx(key, "two\nlines", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_INVALID_PARAMETER);
    HKEY bad = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "a\nb", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &bad, nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(RegistryTest, ACorruptFileReadsAsEmptyAndIsKeptAsideWhenReplaced)
{
    // One bad number is enough: zz is not hexadecimal, so the whole text is refused and its key is
    // not found either.
    const std::string garbage = "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Vorlan\\Patchforge]\n\"A\"=dword:zz\n";
    pf_test::WriteFileText(pf::UserSettingsFile(), garbage);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

    key = CreateKey();
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueEx(key, "B", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    RegCloseKey(key);
    // The bytes kept aside must equal the refused text exactly, so that nothing in it is lost when
    // the new file takes its place.
    EXPECT_EQ(pf_test::ReadFileText(pf::UserSettingsFile() + ".corrupt"), garbage);
    EXPECT_NE(pf_test::ReadFileText(pf::UserSettingsFile()).find("\"B\"=dword:00000001"), std::string::npos);
}

// A change that has returned survives a power cut: the settings file is
// on the disk with its name.
TEST_F(RegistryTest, AChangeIsOnTheDiskWhenItReturns)
{
    const std::string file = pf::UserSettingsFile();
    HKEY key = CreateKey();
    // Started after the key was created, so that it records the value change and not the creation.
    // It is given the folder, which is everything before the last slash of the file's path.
    const pf_test::SyncRecorder recorder(file.substr(0, file.find_last_of('/')));
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueEx(key, "B", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(recorder.DurabilityOf(file), "");
}

TEST_F(RegistryTest, OpenHandlesSeeChangesMadeToTheFile)
{
    HKEY key = CreateKey();
    // The handle was obtained before this write, so the query has to look at the new file content
    // and not at what was known when the key was created.
    pf_test::WriteFileText(pf::UserSettingsFile(),
              "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Vorlan\\Patchforge]\n\"Outside\"=dword:00000007\n");
    DWORD value = 0;
    DWORD size = 4;
    EXPECT_EQ(RegQueryValueEx(key, "Outside", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    RegCloseKey(key);
}

TEST_F(RegistryTest, MachinePartComesFromItsOwnFile)
{
    const std::string file = pf_test::ScratchDir("machine") + "/machine.reg";
    ::setenv("PF_MACHINE_SETTINGS", file.c_str(), 1);
    // The variable is read when the path is asked for, so a change during the run takes effect.
    EXPECT_EQ(pf::MachineSettingsFile(), file);
    // Headings in this file must name the machine root; the reader is told which root to expect
    // and refuses others.
    pf_test::WriteFileText(file, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Vorlan\\Patchforge]\n"
                    "\"Install Folder\"=\"/opt/patchforge\"\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    char buffer[255] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueEx(key, "Install Folder", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(buffer, "/opt/patchforge");
    RegCloseKey(key);
    // The user's part does not see it.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

    // Unnamed: the file beside the program when there is one (a build
    // folder holds one beside its programs, this test's among them), else
    // the machine's.
    ::unsetenv("PF_MACHINE_SETTINGS");
    // Either answer below is right, depending on whether the build put a file there. The variable
    // can stay unset, because TearDown restores it.
    const std::string beside = (fs::path(pf::GetModuleFileName()).parent_path() / "patchforge-machine.reg").string();
    EXPECT_EQ(pf::MachineSettingsFile(), fs::exists(beside) ? beside : "/etc/Vorlan/Patchforge/machine.reg");
}

TEST_F(RegistryTest, AFailedWriteLeavesNoChangeBehind)
{
    // A regular file where the folder should be: the write cannot succeed.
    const std::string scratch = pf_test::ScratchDir("blocked");
    // A path that runs through a regular file cannot be created, whatever rights the test runs
    // with.
    pf_test::WriteFileText(scratch + "/file", "x");
    ::setenv("PF_MACHINE_SETTINGS", (scratch + "/file/machine.reg").c_str(), 1);
    HKEY key = nullptr;
    // The test asks just for a failure here, without fixing the code, since the reason comes from
    // the file system.
    EXPECT_NE(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The key must not linger in memory after the failed save, or readers would see something that
    // is not on disk.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    const DWORD one = 1;
    // Written straight to the root handle, because the failed create gave no key to use.
    EXPECT_NE(RegSetValueEx(HKEY_LOCAL_MACHINE, "A", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(HKEY_LOCAL_MACHINE, "A", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, ParallelWritersLoseNothing)
{
    // Created up front, so that the threads need only open it and do not race to make it.
    HKEY key = CreateKey();
    RegCloseKey(key);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // Each thread has a handle of its own. An ASSERT that fails in here ends this thread's
            // function, not the whole test.
            HKEY own = nullptr;
            ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &own), ERROR_SUCCESS);
            for (DWORD i = 0; i < 20; ++i) {
                // Names hold the thread and the count, such as T2_15, so the 4 * 20 = 80 values
                // are all distinct. A writer that saved from an outdated copy of the file would
                // drop values of another thread.
                const std::string name = "T" + std::to_string(t) + "_" + std::to_string(i);
                ASSERT_EQ(RegSetValueEx(own, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4),
                          ERROR_SUCCESS);
            }
            RegCloseKey(own);
        });
    for (std::thread& t : threads)
        t.join();
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    for (int t = 0; t < 4; ++t)
        for (DWORD i = 0; i < 20; ++i) {
            const std::string name = "T" + std::to_string(t) + "_" + std::to_string(i);
            // 99 is not among the stored values 0 to 19, so a query that leaves it untouched is
            // noticed.
            DWORD value = 99;
            DWORD size = 4;
            ASSERT_EQ(RegQueryValueEx(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
                      ERROR_SUCCESS);
            EXPECT_EQ(value, i);
        }
    RegCloseKey(key);
}

// Stores far larger than the program writes: reading and changing them takes
// time in proportion to their size (these suites run under a 30 s limit).
class RegistryLargeInput : public RegistryTest {};

TEST_F(RegistryLargeInput, AHundredThousandKeysAndValuesReadAndOneChanges)
{
    const int kCount = 100000;
    // Laid out exactly as the writer does it, with the same heading, blank lines and digits,
    // because the sizes are compared at the end.
    std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vorlan\\Patchforge]\n";
    // The longest line, the heading of Key 99999 with its value, takes 77 characters and a
    // terminator.
    char line[96];
    for (int i = 0; i < kCount; ++i) {
        std::snprintf(line, sizeof line, "\"Value %d\"=dword:%08x\n", i, unsigned(i));
        text += line;
    }
    for (int i = 0; i < kCount; ++i) {
        std::snprintf(line, sizeof line, "\n[HKEY_CURRENT_USER\\Software\\Vorlan\\Patchforge\\Key %d]\n\"N\"=dword:%08x\n",
                      i, unsigned(i));
        text += line;
    }
    pf_test::WriteFileText(pf::UserSettingsFile(), text);

    // Reads a dword by name. A failed query is reported with the name and gives whatever is in
    // value, which starts at 0, so the caller's comparison still runs.
    auto readDword = [](HKEY key, const char* name) {
        DWORD value = 0, size = sizeof value, type = 0;
        EXPECT_EQ(RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS)
            << name;
        return value;
    };
    HKEY top = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\vorlan\\patchforge", 0, KEY_ALL_ACCESS, &top), ERROR_SUCCESS);
    // The last value, asked for in other letter case, so that neither its position nor its
    // spelling may lead to a slow search.
    EXPECT_EQ(readDword(top, "VALUE 99999"), 99999u);
    HKEY last = nullptr;
    ASSERT_EQ(RegOpenKeyEx(top, "Key 99999", 0, KEY_READ, &last), ERROR_SUCCESS);
    EXPECT_EQ(readDword(last, "N"), 99999u);

    const DWORD changed = 7;
    ASSERT_EQ(RegSetValueEx(top, "Value 50000", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&changed), 4),
              ERROR_SUCCESS);
    EXPECT_EQ(readDword(top, "Value 50000"), 7u);
    EXPECT_EQ(readDword(top, "Value 50001"), 50001u);
    // The handle to the child key must still work after its parent was changed.
    EXPECT_EQ(readDword(last, "N"), 99999u);
    const std::string written = pf_test::ReadFileText(pf::UserSettingsFile());
    // A dword always takes eight digits, so 0000c350 (50000) becoming 00000007 keeps the length
    // the same.
    EXPECT_EQ(written.size(), text.size()) << "one value changed in place, nothing else";
    EXPECT_NE(written.find("\"Value 50000\"=dword:00000007\n\"Value 50001\""), std::string::npos);
    RegCloseKey(last);
    RegCloseKey(top);
}
