/*
 * Exercises the helpers that take folders out of paths, create directories and look up the install
 * folder. The lookups are checked first on plain strings, then through the global g_exePath;
 * directory creation runs on disk in a scratch folder, and the install folder is read from a
 * machine settings file written by the test. g_exePath, the message record and that settings file
 * are shared by the whole process, so a test that touches them sets them up first or puts them
 * back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "settings/AppPaths.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Registry.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

TEST(AppPathsTest, FolderOfPathIsTheTextBeforeTheLastSeparator)
{
    struct Case {
        const char* path;
        const char* folder;
    };
    // Both separators count and the later one wins: the mixed path splits at "/", giving
    // Samples\Drums. A file directly below the root yields an empty string, not "/".
    const Case cases[] = {
        {"C:\\Program Files\\Patchforge\\patchforge.exe", "C:\\Program Files\\Patchforge"},
        {"/usr/local/bin/patchforge", "/usr/local/bin"},
        {"Samples\\Drums/kick.wav", "Samples\\Drums"},
        {"/patchforge", ""},
        {"patchforge", ""},
        {"", ""},
        {"folder/", "folder"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetFolderOfPath(c.path), c.folder) << c.path;
}

TEST(AppPathsTest, ExeFolderFollowsTheExecutablePath)
{
    const CString before = g_exePath;
    g_exePath.Empty();
    EXPECT_EQ(GetExeFolder(), "");
    g_exePath = "/opt/pf/bin/patchforge";
    EXPECT_EQ(GetExeFolder(), "/opt/pf/bin");
    g_exePath = before;
}

TEST(AppPathsTest, CreateDirectoryChainCreatesTheMissingFolders)
{
    const std::string root = pf_test::ScratchDir("chain");
    EXPECT_TRUE(CreateDirectoryChain(root.c_str()));

    const std::string deep = root + "/first/second/third";
    fs::create_directory(root + "/first");
    // The result tells whether the folder was there beforehand: this call makes second and third
    // yet returns false, and the repeat returns true.
    EXPECT_FALSE(CreateDirectoryChain(deep.c_str()));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(CreateDirectoryChain(deep.c_str()));

    // A path spelt the Windows way names the same folders.
    EXPECT_FALSE(CreateDirectoryChain((root + "\\win\\style").c_str()));
    EXPECT_TRUE(fs::is_directory(root + "/win/style"));

    // A file in the way: the creations fail quietly.
    std::ofstream(root + "/file") << "x";
    EXPECT_FALSE(CreateDirectoryChain((root + "/file/below").c_str()));
    EXPECT_FALSE(fs::exists(root + "/file/below"));
    EXPECT_FALSE(CreateDirectoryChain(""));
}

TEST(AppPathsTest, InstallFolderComesFromTheMachinesPart)
{
    pf::MessageService::Instance().ClearRecord();
    fs::remove(pf::MachineSettingsFile());
    EXPECT_EQ(GetInstallFolder(), "");
    EXPECT_EQ(pf::MessageService::Instance().Recorded(),
              std::vector<std::string>{"The install folder could not be found. Try re-installing the software"});

    pf::MessageService::Instance().ClearRecord();
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // lookup.
    std::ofstream(pf::MachineSettingsFile()) << "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Vorlan\\Patchforge]\n";
    EXPECT_EQ(GetInstallFolder(), "");   // a key without the value: no message
    std::ofstream(pf::MachineSettingsFile()) << "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Vorlan\\Patchforge]\n"
                                                "\"Install Folder\"=\"/opt/Patchforge\"\n";
    EXPECT_EQ(GetInstallFolder(), "/opt/Patchforge");
    EXPECT_TRUE(pf::MessageService::Instance().Recorded().empty());
    fs::remove(pf::MachineSettingsFile());
}
