/*
 * Checks CRegistryKey against the per-user settings file that the registry calls write to: which
 * root and path it holds, when an open creates the key, and how typed reads fall back to the
 * caller's default. The read tests put raw bytes of a chosen type into the key through the plain
 * registry functions, then open the same path with a CRegistryKey and compare what it makes of
 * them. What the tests share is that file on disk, removed before and after each one, so a test
 * starts without the key and must not run beside another on the same file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/RegistryKey.h"

namespace fs = std::filesystem;

namespace {

const char* const kKey = "Software\\Vorlan\\Patchforge";

class RegistryKeyTest : public ::testing::Test {
protected:
    // Removing a file that is not there is no error for fs::remove, so this also holds when no
    // earlier test left one.
    void SetUp() override { fs::remove(pf::UserSettingsFile()); }
    void TearDown() override { fs::remove(pf::UserSettingsFile()); }

    // RegCreateKeyEx opens the key when it exists, so later calls add values to it or replace one
    // of the same name; the table tests count on this when they store "Value" for each case. A
    // failed ASSERT leaves only this helper, not the test that called it.
    static void Store(const char* name, DWORD type, const std::vector<BYTE>& data)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueEx(key, name, 0, type, data.data(), DWORD(data.size())), ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // The terminator counts in the size stored: 254 letters give 255 bytes with it.
    static std::vector<BYTE> Text(const std::string& s, bool terminated = true)
    {
        std::vector<BYTE> bytes(s.begin(), s.end());
        if (terminated)
            bytes.push_back(0);
        return bytes;
    }

    // The key must have been made by Store before, as this open does not create it. A failed open
    // is recorded with EXPECT, since ASSERT cannot be used in a function that returns a value.
    static CRegistryKey OpenedKey()
    {
        CRegistryKey key;
        EXPECT_TRUE(key.Open(kKey, FALSE, TRUE));
        return key;
    }
};

} // namespace

TEST_F(RegistryKeyTest, StartsOnTheUsersPartWithoutAPath)
{
    CRegistryKey key;
    EXPECT_EQ(key.GetRoot(), HKEY_CURRENT_USER);
    EXPECT_TRUE(key.GetPath().IsEmpty());
    EXPECT_EQ(key.GetLastError(), ERROR_SUCCESS);
}

TEST_F(RegistryKeyTest, SetRootTakesOnlyThePredefinedRoots)
{
    CRegistryKey key;
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_USER}) {
        EXPECT_TRUE(key.SetRoot(root));
        EXPECT_EQ(key.GetRoot(), root);
    }
    key.SetRoot(HKEY_LOCAL_MACHINE);
    // A refused root must leave the one set before in place, here HKEY_LOCAL_MACHINE.
    EXPECT_FALSE(key.SetRoot(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000004u))));
    EXPECT_FALSE(key.SetRoot(nullptr));
    EXPECT_EQ(key.GetRoot(), HKEY_LOCAL_MACHINE);
    key.Open("Some\\Path", TRUE, FALSE);
    key.Reset();
    EXPECT_EQ(key.GetRoot(), HKEY_CURRENT_USER);
    EXPECT_TRUE(key.GetPath().IsEmpty());
}

TEST_F(RegistryKeyTest, OpenCreatesOnlyWhenAsked)
{
    CRegistryKey key;
    // An open that may not create leaves no trace: the path stays empty and no settings file
    // appears.
    EXPECT_FALSE(key.Open(kKey, FALSE, TRUE));
    EXPECT_EQ(key.GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(key.GetPath().IsEmpty());
    EXPECT_FALSE(fs::exists(pf::UserSettingsFile()));

    EXPECT_TRUE(key.Open(kKey, TRUE, FALSE));
    EXPECT_EQ(key.GetPath(), kKey);
    // A second object finds the key, so it was stored and not just noted in the first one.
    CRegistryKey again;
    EXPECT_TRUE(again.Open(kKey, FALSE, FALSE));

    EXPECT_TRUE(key.Open("", FALSE, FALSE));
    EXPECT_TRUE(key.GetPath().IsEmpty());
}

TEST_F(RegistryKeyTest, ValueTypeIsZeroWhenUnreadable)
{
    Store("Text", REG_SZ, Text("x"));
    Store("Number", REG_DWORD, {1, 0, 0, 0});
    CRegistryKey key = OpenedKey();
    EXPECT_EQ(key.GetValueType("Text"), REG_SZ);
    EXPECT_EQ(key.GetValueType("Number"), REG_DWORD);
    // Zero is also the value of REG_NONE, so a caller cannot tell a missing value from one of that
    // type.
    EXPECT_EQ(key.GetValueType("Missing"), 0u);
    CRegistryKey elsewhere;
    elsewhere.SetRoot(HKEY_USERS);
    EXPECT_EQ(elsewhere.GetValueType("Text"), 0u);
}

TEST_F(RegistryKeyTest, ReadStringRules)
{
    struct Case {
        const char* what;
        DWORD type;
        std::vector<BYTE> data;
        std::string expected;
    };
    const std::string longest(254, 'a');
    // The limit is 255 bytes with the terminator. Empty data is an empty text and not the default,
    // while the number's bytes would read as "abc" if the type did not rule them out.
    const std::vector<Case> cases = {
        {"plain", REG_SZ, Text("C:\\Program Files"), "C:\\Program Files"},
        {"expandable, not expanded", REG_EXPAND_SZ, Text("%HOME%\\x"), "%HOME%\\x"},
        {"255 bytes with terminator", REG_SZ, Text(longest), longest},
        {"256 bytes", REG_SZ, Text(longest + "b"), "default"},
        {"without terminator", REG_SZ, Text("ab", false), "ab"},
        {"inner zero", REG_SZ, {'a', 0, 'b', 0}, "a"},
        {"empty", REG_SZ, {}, ""},
        {"number", REG_DWORD, {'a', 'b', 'c', 0}, "default"},
        {"binary", REG_BINARY, Text("text"), "default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store("Value", c.type, c.data);
        CRegistryKey key = OpenedKey();
        EXPECT_EQ(key.ReadString("Value", "default").std(), c.expected);
    }
    CRegistryKey key = OpenedKey();
    EXPECT_EQ(key.ReadString("Missing", "default"), "default");
}

TEST_F(RegistryKeyTest, NumbersReadOnlyAtTheirExactWidth)
{
    struct Case {
        const char* what;
        DWORD type;
        std::vector<BYTE> data;
        DWORD dword;   // ReadDword with default 77
        bool flag;     // ReadFlag with default TRUE
    };
    // The width decides and not the type, so four REG_BINARY bytes are read too. The low byte
    // comes first: 0x1d + 0x01 * 256 = 285. A wrong width gives both defaults, 77 and TRUE; only
    // the zero case can show a flag that was read as false.
    const std::vector<Case> cases = {
        {"four bytes", REG_DWORD, {0x1d, 0x01, 0, 0}, 285, true},
        {"zero", REG_DWORD, {0, 0, 0, 0}, 0, false},
        {"two", REG_DWORD, {2, 0, 0, 0}, 2, true},
        {"any type of four bytes", REG_BINARY, {0, 0, 0, 0x80}, 0x80000000u, true},
        {"longer", REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}, 77, true},
        {"shorter", REG_DWORD, {0, 0}, 77, true},
        {"empty", REG_DWORD, {}, 77, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store("Value", c.type, c.data);
        CRegistryKey key = OpenedKey();
        EXPECT_EQ(key.ReadDword("Value", 77), c.dword);
        EXPECT_EQ(key.ReadFlag("Value", TRUE) != 0, c.flag);
    }
    CRegistryKey key = OpenedKey();
    EXPECT_EQ(key.ReadDword("Missing", 77), 77u);
    EXPECT_EQ(key.ReadFlag("Missing", FALSE), FALSE);
}

TEST_F(RegistryKeyTest, DoublesReadOnlyAtEightBytes)
{
    const double stored = 3.25;
    std::vector<BYTE> bytes(8);
    std::memcpy(bytes.data(), &stored, 8);
    Store("Zoom", REG_QWORD, bytes);
    Store("Short", REG_DWORD, {0, 0, 0x80, 0x3f});
    // Nine bytes whose first eight are a valid double: they are refused, not cut.
    bytes.push_back(0);
    Store("Long", REG_BINARY, bytes);
    CRegistryKey key = OpenedKey();
    EXPECT_EQ(key.ReadDouble("Zoom", 8.0), 3.25);
    EXPECT_EQ(key.ReadDouble("Short", 8.0), 8.0);
    EXPECT_EQ(key.ReadDouble("Long", 8.0), 8.0);
    EXPECT_EQ(key.ReadDouble("Missing", 8.0), 8.0);
}

TEST_F(RegistryKeyTest, ReadsFailToTheDefaultWhenTheKeyIsGone)
{
    Store("Number", REG_DWORD, {5, 0, 0, 0});
    CRegistryKey key = OpenedKey();
    EXPECT_EQ(key.ReadDword("Number", 1), 5u);
    // The file goes while the key object is still open. The next read has to notice, so a value
    // may not be kept from the read before.
    fs::remove(pf::UserSettingsFile());
    EXPECT_EQ(key.ReadDword("Number", 1), 1u);
    EXPECT_EQ(key.GetLastError(), ERROR_FILE_NOT_FOUND);
}
