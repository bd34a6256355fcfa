// Find Files over a real folder and the wildcard rules it matches by, and
// the three sources of the Plugin Folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/data/ArrayTestSupport.h"
#include "components/data/files/FileSearch.h"
#include "components/data/FileTestSupport.h"
#include "settings/AppSettings.h"
#include "support/TestEnv.h"

namespace pf_data_test {
namespace {

TEST(Wildcards, WindowsRules)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // Case is ignored, brackets are plain characters and not a set, and ? stands for one
    // character. "*.*" and "read*.*" also match names without a dot, but "*." does not match
    // "a.b", which has text after its dot.
    const Case cases[] = {
        {"a.TXT", "*.txt", true},
        {"b.txt", "*.TXT", true},
        {"c", "*.*", true},
        {"d.dat", "?.dat", true},
        {"dd.dat", "?.dat", false},
        {"a", "[ab]*", false},
        {"[ab]x", "[ab]*", true},
        {"abc", "a*c", true},
        {"abcd", "a*c", false},
        {"", "*", true},
        {"x.y.z", "*.z", true},
        {"abc", "*b*", true},
        {"readme", "read*.*", true},
        {"a.b", "*.", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pf::data::MatchesWildcard(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
}

class FileSearch : public ArrayTest {
protected:
    void SetUp() override
    {
        ArrayTest::SetUp();
        // The names are created out of order, so the sorted result can't simply be the order of
        // creation.
        for (const char* name : {"d.dat", "b.txt", "a.TXT", "c"})
            m_folder.WriteText(name, "");
        // Makes the folder sub, which "*.*" must list by name without going down to inner.
        m_folder.WriteText("sub/inner", "");
    }
    TempFolder m_folder;
};

TEST_F(FileSearch, FindListsSortedMatches)
{
    const std::string folder = m_folder.Path();
    // A backslash works as a separator too. A pattern without matches, a Windows drive path and a
    // missing folder all give an empty list.
    const std::pair<std::string, CStringArray> cases[] = {
        {folder + "/*.txt", {"a.TXT", "b.txt"}},
        {folder + "/*.*", {".", "..", "a.TXT", "b.txt", "c", "d.dat", "sub"}},
        {folder + "\\?.dat", {"d.dat"}},
        {folder + "/[ab]*", {}},
        {"C:\\x\\*", {}},
        {folder + "/missing/*", {}},
    };
    auto* inst = Build<CInstFindFiles>(271);
    for (const auto& [filter, expected] : cases) {
        m_probe->m_triggers.clear();
        m_sources[0]->m_string = CString(filter);
        // Every case uses stamp 3 again, and the search must still run anew each time.
        inst->L2R_TriggerId(3, 1);
        EXPECT_EQ(*inst->R2L_GetStringArray(0, 0), expected) << filter;
        EXPECT_EQ(inst->R2L_GetInt(0, 1), int(expected.size()));
        // All three outputs trigger in this order, even when nothing was found.
        EXPECT_EQ(ProbePins(), (std::vector<short>{0, 1, 2}));
    }
    m_sources[0]->m_string = CString(folder + "/*.txt");
    inst->L2R_TriggerId(4, 1);
    // Read as a string, output 0 ends each name with a line break, the last one included.
    EXPECT_EQ(inst->R2L_GetString(0, 0, 0).std(), "a.TXT\r\nb.txt\r\n");
    EXPECT_EQ(inst->R2L_GetString(0, 1, 0).std(), "");
}

TEST_F(FileSearch, PluginFolderSources)
{
    auto* inst = Add<CInstPluginFolder>(456);
    // The sources are tried from weakest to strongest: the setting or search path, then a linked
    // input, then the folder of an exported product.
    WatchOutputs(inst);
    // The setting when set, else the first folder searched.
    const CString setting = GetAppSettings().m_pluginsFolder;
    GetAppSettings().m_pluginsFolder = "/opt/vst";
    EXPECT_EQ(inst->R2L_GetString(0, 0, 0).std(), "/opt/vst");
    // An empty setting lets VST_PATH decide, and the first entry of its colon-separated list is
    // taken.
    GetAppSettings().m_pluginsFolder = CString();
    {
        const pf_test::ScopedEnvironment vstPath({{"VST_PATH", "/first/vst:/second/vst"}});
        EXPECT_EQ(inst->R2L_GetString(0, 0, 0).std(), "/first/vst");
    }
    // The settings are shared by the whole process, so the earlier value goes back before the test
    // continues.
    GetAppSettings().m_pluginsFolder = setting;
    ValueSource* test = NewSource(pf::conn::String);
    test->m_string = "/tmp/test-folder";
    Link(test, 0, inst, 0);
    EXPECT_EQ(inst->R2L_GetString(0, 0, 0).std(), "/tmp/test-folder");
    m_probe->m_triggers.clear();
    inst->L2R_TriggerId(12, 0);
    EXPECT_EQ(m_probe->Stamps(), std::vector<int>{12});
    {
        // The input is still linked to /tmp/test-folder, so this shows that the exported product's
        // folder wins over it.
        ScopedDefaultFolder exported(m_folder.Path());
        EXPECT_EQ(inst->R2L_GetString(0, 0, 0).std(), m_folder.Path());
    }
}

} // namespace
} // namespace pf_data_test
