#include "exe/PluginFolder.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(PluginFolder, PlainNamesResolveInsideTheFolder)
{
    EXPECT_EQ("/plugins/gain.so", std::string(pf::ResolvePluginPath("/plugins", "gain.so")));
    EXPECT_EQ("/plugins/..so", std::string(pf::ResolvePluginPath("/plugins", "..so")));
}

TEST(PluginFolder, ARelativeFolderIsMadeAbsolute)
{
    std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(cwd + "/vst/gain.so", std::string(pf::ResolvePluginPath("vst", "gain.so")));
    std::string fromDefault(pf::ResolvePluginPath("", "gain.so"));
    EXPECT_EQ('/', fromDefault[0]);
    EXPECT_NE(std::string::npos, fromDefault.find("/gain.so"));
}

TEST(PluginFolder, NamesThatLeaveTheFolderAreRefused)
{
    const CString refused[] = {
        "../x.so",
        "a/b.so",
        "..\\x.so",
        "/x.so",
        "",
        ".",
        "..",
        CString(std::string(256, 'a')),
        CString("a\0b", 3),
    };
    for (const CString& name : refused) {
        SCOPED_TRACE(std::string(name, name.GetLength()));
        EXPECT_TRUE(pf::ResolvePluginPath("/plugins", name).IsEmpty());
    }
    EXPECT_TRUE(pf::ResolvePluginPath("/plugins", nullptr, 0).IsEmpty());
    EXPECT_FALSE(pf::ResolvePluginPath("/plugins", CString(std::string(255, 'a'))).IsEmpty());
}

TEST(PluginFolder, ListsRegularSharedObjectsIgnoringCase)
{
    std::string dir = pf_test::ScratchDir("plugin-folder");
    for (const char* file : {"c.txt", "B.so", "a.so", "target.bin"})
        pf_test::WriteFileText(dir + "/" + file, "x");
    std::filesystem::create_directory(dir + "/sub");
    std::filesystem::create_directory(dir + "/dir.so");
    std::filesystem::create_symlink(dir + "/target.bin", dir + "/link.so");
    std::filesystem::create_symlink(dir + "/gone.bin", dir + "/dangling.so");

    std::vector<CString> files = pf::ListPluginFiles(CString(dir.c_str()));
    ASSERT_EQ(3u, files.size());
    EXPECT_EQ("a.so", std::string(files[0]));
    EXPECT_EQ("B.so", std::string(files[1]));
    EXPECT_EQ("link.so", std::string(files[2]));
    EXPECT_TRUE(pf::ListPluginFiles(CString((dir + "/missing").c_str())).empty());
}

} // namespace
