/*
 * Checks how a plug-in's file name is turned into a path and which folders are searched for it.
 * ResolvePluginPath joins one plain name to one folder, PluginSearchFolders gives the ordered
 * folders, ListPluginFiles lists what they hold, and FindPluginPath combines these into a search.
 * The tests build real files and links in scratch folders, because links, folders and regular
 * files must be told apart. The last test also depends on the global plug-in folder setting and on
 * VST_PATH, so it replaces both while it runs.
 */
#include "devices/PluginFolder.h"

#include "settings/AppSettings.h"
#include "exe/VstTestOwner.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(PluginFolder, PlainNamesResolveInsideTheFolder)
{
    EXPECT_EQ("/plugins/gain.so", std::string(pf::ResolvePluginPath("/plugins", "gain.so")));
    // Two leading dots alone are harmless: only the whole names "." and ".." are refused.
    EXPECT_EQ("/plugins/..so", std::string(pf::ResolvePluginPath("/plugins", "..so")));
}

TEST(PluginFolder, ARelativeFolderIsMadeAbsolute)
{
    std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(cwd + "/vst/gain.so", std::string(pf::ResolvePluginPath("vst", "gain.so")));
    std::string fromDefault(pf::ResolvePluginPath("", "gain.so"));
    // An empty folder falls back to a default that depends on the machine, so only an absolute
    // result and its ending are checked.
    EXPECT_EQ('/', fromDefault[0]);
    EXPECT_NE(std::string::npos, fromDefault.find("/gain.so"));
}

TEST(PluginFolder, NamesThatLeaveTheFolderAreRefused)
{
    // Separators of both kinds, empty and dot names, 256 characters (one over the limit) and an
    // embedded null. The last needs its explicit length 3, or the text would end after "a" and be
    // a valid name.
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
    // 255 characters is the longest name accepted.
    EXPECT_FALSE(pf::ResolvePluginPath("/plugins", CString(std::string(255, 'a'))).IsEmpty());
}

TEST(PluginFolder, ListsRegularSharedObjectsIgnoringCase)
{
    std::string dir = pf_test::ScratchDir("plugin-folder");
    for (const char* file : {"c.txt", "B.so", "a.so", "target.bin"})
        pf_test::WriteFileText(dir + "/" + file, "x");
    std::filesystem::create_directory(dir + "/sub");
    // Has the right ending but is a folder, so it must not be listed.
    std::filesystem::create_directory(dir + "/dir.so");
    // Listed under the link's own name, since it leads to a regular file; the dangling link below
    // leads to nothing and is left out.
    std::filesystem::create_symlink(dir + "/target.bin", dir + "/link.so");
    std::filesystem::create_symlink(dir + "/gone.bin", dir + "/dangling.so");

    std::vector<CString> files = pf::ListPluginFiles(CString(dir.c_str()));
    ASSERT_EQ(3u, files.size());
    // Plain byte order would put "B.so" first, as 'B' is 66 and 'a' is 97.
    EXPECT_EQ("a.so", std::string(files[0]));
    EXPECT_EQ("B.so", std::string(files[1]));
    EXPECT_EQ("link.so", std::string(files[2]));
    EXPECT_TRUE(pf::ListPluginFiles(CString((dir + "/missing").c_str())).empty());
}

// Turns the strings into a type that compares as a whole and prints readably on failure.
std::vector<std::string> Texts(const std::vector<CString>& values)
{
    std::vector<std::string> texts;
    for (const CString& value : values)
        texts.push_back(value.std());
    return texts;
}

// The roots, each followed by its sub-folders in name order; a folder
// reached again through a link counts once; the setting alone when set.
TEST(PluginFolder, SearchFoldersOfTheSettingOfVstPathOrOfADesktop)
{
    namespace fs = std::filesystem;
    const std::string dir = pf_test::ScratchDir("plugin-search");
    for (const char* folder : {"/a", "/b/sub", "/b/other", "/home/.vst/mine"})
        fs::create_directories(dir + folder);
    pf_test::WriteFileText(dir + "/b/file.so", "not a folder");
    fs::create_directory_symlink(dir + "/b/sub", dir + "/a/link");
    const std::string home = dir + "/home";
    // The doubled and the trailing colon make empty entries, which must add no folder.
    const std::string vstPath = dir + "/a::" + dir + "/b:";
    struct Case {
        const char* name;
        std::string setting;
        std::vector<std::string> folders;
    };
    // /b/sub is missing from the first row because /a/link already reached it. The second row has
    // no sub-folders at all.
    const Case cases[] = {
        {"VST_PATH", "", {dir + "/a", dir + "/a/link", dir + "/b", dir + "/b/other"}},
        {"the setting", dir + "/b", {dir + "/b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Texts(pf::PluginSearchFolders(c.setting.c_str(), vstPath.c_str(), home)), c.folders) << c.name;
    for (const char* unset : {static_cast<const char*>(nullptr), "", ":"}) {
        const std::vector<std::string> folders = Texts(pf::PluginSearchFolders("", unset, home));
        // Fatal, because fixed positions are read next. /usr/lib/vst is only searched for, since
        // the machine may have sub-folders under /usr/local/lib/vst before it.
        ASSERT_GE(folders.size(), 4u);
        EXPECT_EQ(folders[0], home + "/.vst");
        EXPECT_EQ(folders[1], home + "/.vst/mine");
        EXPECT_EQ(folders[2], "/usr/local/lib/vst");
        EXPECT_NE(std::find(folders.begin(), folders.end(), "/usr/lib/vst"), folders.end());
    }
}

// VST_PATH=dirA:dirB with the test plug-in in dirB/sub, and a copy of it in
// a later folder: the plain name finds the first, loads, and is listed once.
TEST(PluginFolder, APlainNameIsFoundInTheFirstSearchedFolderThatHoldsIt)
{
    namespace fs = std::filesystem;
    const std::string dir = pf_test::ScratchDir("plugin-find");
    for (const char* folder : {"/dirA", "/dirB/sub", "/dirB/zz"})
        fs::create_directories(dir + folder);
    for (const char* folder : {"/dirB/sub", "/dirB/zz"})
        fs::copy_file(pf_test::TestPluginPath("pf-test-gain.so"), dir + folder + "/pf-test-gain.so");
    // Not a loadable library, yet it is listed: listing goes by name and file type.
    pf_test::WriteFileText(dir + "/dirA/other.so", "x");
    CAppSettings& settings = GetAppSettings();
    const CString setting = settings.m_pluginsFolder;
    // A folder in the setting would take the place of VST_PATH.
    settings.m_pluginsFolder = CString();
    const std::string vstPath = dir + "/dirA:" + dir + "/dirB";
    const pf_test::ScopedEnvironment environment({{"VST_PATH", vstPath.c_str()}});

    const CString path = pf::FindPluginPath("pf-test-gain.so");
    // "sub" sorts before "zz", so its copy wins.
    EXPECT_EQ(path.std(), dir + "/dirB/sub/pf-test-gain.so");
    pf_test::TestVstOwner owner(path.std());
    EXPECT_EQ(owner.loaded, CVstPluginHost::kLoaded);
    EXPECT_EQ(Texts(pf::ListPluginFiles(pf::PluginSearchFolders())),
              (std::vector<std::string>{"other.so", "pf-test-gain.so"}));
    // Not found anywhere: where it was expected, in the primary folder.
    EXPECT_EQ(pf::FindPluginPath("missing.so").std(), dir + "/dirA/missing.so");
    EXPECT_EQ(pf::PrimaryPluginFolder().std(), dir + "/dirA");
    settings.m_pluginsFolder = setting;
}

} // namespace
