// Runs the module reader's fuzz entry (fuzz/ModuleReaderFuzz.h) over the
// kept schematic fixtures and a bounded set of their mutations, so every test
// run exercises the reader of outside data; the unbounded search is
// scripts/fuzz.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../../../fuzz/ModuleReaderFuzz.h"
#include "core/SchematicFormatKit.h"
#include "core/graph/PanelGuiBase.h"
#include "support/TestEnv.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The kept fixtures, in name order.
std::vector<std::string> FixtureFiles()
{
    std::vector<std::string> files;
    const std::string dir = pf_test::FixturesDir() + "/schematics";
    if (DIR* folder = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name.size() > 7 && name.compare(name.size() - 7, 7, ".module") == 0)
                files.push_back(dir + "/" + name);
        }
        ::closedir(folder);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// One to four random changes of the kinds that break counts, lengths and
// type ids: bit flips, bytes, small numbers written over a field, cuts and
// inserted runs.
Bytes Mutate(const Bytes& seed, std::mt19937& random)
{
    Bytes data = seed;
    auto pick = [&](size_t n) { return n ? size_t(random() % n) : 0; };
    static const uint16_t interesting[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF};
    const int changes = 1 + int(random() % 4);
    for (int i = 0; i < changes && !data.empty(); ++i) {
        switch (random() % 5) {
        case 0:
            data[pick(data.size())] ^= uint8_t(1u << (random() % 8));
            break;
        case 1:
            data[pick(data.size())] = uint8_t(random());
            break;
        case 2: {
            const size_t at = pick(data.size());
            const uint16_t value = interesting[random() % (sizeof interesting / sizeof interesting[0])];
            data[at] = uint8_t(value);
            if (at + 1 < data.size())
                data[at + 1] = uint8_t(value >> 8);
            break;
        }
        case 3:
            data.resize(pick(data.size() + 1));
            break;
        default:
            data.insert(data.begin() + long(pick(data.size() + 1)), size_t(1 + random() % 8),
                        uint8_t(random()));
            break;
        }
    }
    return data;
}

class ModuleReaderFuzz : public ::testing::Test {
protected:
    // The fuzz target's world: every component folder the program registers.
    static void SetUpTestSuite()
    {
        s_env = std::make_unique<pf_fuzz::ModuleReaderEnv>(pf_fuzz::ProgramFuzzSources());
    }
    static void TearDownTestSuite() { s_env.reset(); }

    static bool LoadsAModule(const Bytes& resource)
    {
        pf::RegisterModuleResource(pf_fuzz::kFuzzModuleResource, resource.data(), resource.size());
        std::unique_ptr<CInstCustom> module(
            LoadBuiltinModule(pf_fuzz::kFuzzModuleResource, s_env->Root()));
        pf::UnregisterModuleResource(pf_fuzz::kFuzzModuleResource);
        return module != nullptr;
    }

    static std::unique_ptr<pf_fuzz::ModuleReaderEnv> s_env;
};

std::unique_ptr<pf_fuzz::ModuleReaderEnv> ModuleReaderFuzz::s_env;

TEST_F(ModuleReaderFuzz, FixturesAndTheirMutationsReadOrFailCleanly)
{
    const std::vector<std::string> files = FixtureFiles();
    ASSERT_GE(files.size(), 10u);
    std::mt19937 random(20261214);
    int loaded = 0;
    for (const std::string& file : files) {
        const Bytes seed = pf_test::ReadFileBytes(file);
        ASSERT_FALSE(seed.empty()) << file;
        EXPECT_TRUE(pf_fuzz::FuzzModuleReader(*s_env, seed.data(), seed.size())) << file;
        loaded += LoadsAModule(seed) ? 1 : 0;
        for (int i = 0; i < 300; ++i) {
            const Bytes input = Mutate(seed, random);
            ASSERT_TRUE(pf_fuzz::FuzzModuleReader(*s_env, input.data(), input.size()))
                << file << " mutation " << i;
        }
        pf::MessageService::Instance().ClearRecord();
    }
    // The fixtures made of the core's components alone load whole.
    EXPECT_GE(loaded, 7);
}

// The kept fixtures whose generated sub-graphs hold the data of the
// program's own GUIs (the Module GUI's, the Module Properties GUI's: X, Y,
// the box, the anchors, the shown byte), in the resource form. The core's
// fixtures of the same versions hold its stand-ins' one-byte blocks.
struct GuiFixture {
    const char* name;
    bool frontPanel;
    int boxWidth;
    int boxHeight;
};
const GuiFixture kGuiFixtures[] = {
    {"v057-front-panel-gui", true, 6, 4},
    {"v067-properties-gui", false, 20, 8},
};

Bytes GuiFixtureResource(const GuiFixture& fixture)
{
    const pf_test::Bytes gui =
        pf_test::Bytes().F32(0).F32(0).I32(fixture.boxWidth).I32(fixture.boxHeight).U8(0x0F).U8(1);
    const WORD version = fixture.frontPanel ? 57 : 67;
    pf_test::ModuleRecord record(version, fixture.frontPanel ? "Graph57" : "Props67");
    if (fixture.frontPanel)
        record.FrontPanelBlock(gui);
    else
        record.PropertiesBlock(gui);
    const pf_test::Bytes body = record.Build();
    return pf_test::Bytes().U32(uint32_t(body.Size())).U16(version).Append(body).Data();
}

TEST_F(ModuleReaderFuzz, KeptFixturesOfThePanelGuisAreTheBuildersRecords)
{
    const bool regenerate = std::getenv("PF_REGENERATE_FIXTURES") != nullptr;
    for (const GuiFixture& fixture : kGuiFixtures) {
        const std::string path = pf_test::FixturesDir() + "/schematics/" + fixture.name + ".module";
        const Bytes made = GuiFixtureResource(fixture);
        if (regenerate)
            pf_test::WriteFileBytes(path, made.data(), made.size());
        EXPECT_EQ(pf_test::ReadFileBytes(path), made) << path;
    }
}

// The kept fixtures whose modules hold generated sub-graphs load whole,
// their blocks read by the program's GUIs, so that their mutations reach the
// blocks' readers.
TEST_F(ModuleReaderFuzz, FixturesWithGeneratedSubGraphsLoadWhole)
{
    for (const GuiFixture& c : kGuiFixtures) {
        const Bytes resource =
            pf_test::ReadFileBytes(pf_test::FixturesDir() + "/schematics/" + c.name + ".module");
        pf::RegisterModuleResource(pf_fuzz::kFuzzModuleResource, resource.data(), resource.size());
        std::unique_ptr<CInstCustom> module(
            LoadBuiltinModule(pf_fuzz::kFuzzModuleResource, s_env->Root()));
        pf::UnregisterModuleResource(pf_fuzz::kFuzzModuleResource);
        ASSERT_NE(module, nullptr) << c.name;
        EXPECT_EQ(module->IsFrontPanelGraphOn(), c.frontPanel) << c.name;
        EXPECT_EQ(module->IsPropertiesGraphOn(), !c.frontPanel) << c.name;
        auto* gui = dynamic_cast<CPanelGuiBase*>(c.frontPanel ? module->GetFrontPanelGraphGui()
                                                               : module->GetPropertiesGraphGui());
        ASSERT_NE(gui, nullptr) << c.name;
        EXPECT_EQ(gui->GetBoxWidth(), c.boxWidth) << c.name;
        EXPECT_EQ(gui->GetBoxHeight(), c.boxHeight) << c.name;
        EXPECT_TRUE(pf_fuzz::FuzzModuleReader(*s_env, resource.data(), resource.size())) << c.name;
    }
}

// Panels stored with views between or beyond whole squares, or boxes too
// large for single precision, settle on their first load: the stored record
// reads back to itself (a fuzz run found views that moved by a rounding step
// on every load).
TEST_F(ModuleReaderFuzz, PanelsWithOddViewsOrHugeBoxesReadBackToThemselves)
{
    struct Case {
        bool frontPanel;
        int32_t boxWidth, boxHeight;
        int anchors;
        float view[4];
    };
    const Case cases[] = {
        {false, 6, 4, 0x1E, {3.0f, -3.7f, 1.0f, 1.67772e7f}},
        {false, 6, 6, 0x27, {0.3f, -3.7f, 1e6f, 0.3f}},
        {false, 5, 5, 0x39, {19714.0f, 0.3f, 19714.0f, -1e30f}},
        {false, 8, 8, 0x01, {2.5f, std::numeric_limits<float>::quiet_NaN(), 4.0f,
                            std::numeric_limits<float>::infinity()}},
        {false, 262144, 67108864, 0x09, {1.0f, 1.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        pf_test::Bytes gui = pf_test::Bytes().F32(0).F32(0).I32(c.boxWidth).I32(c.boxHeight).U8(c.anchors);
        for (float v : c.view)
            gui.F32(v);
        gui.U8(1);
        pf_test::ModuleRecord record(94, "Panel");
        record.PanelMode(c.frontPanel ? 2 : 1);
        if (c.frontPanel)
            record.FrontPanelBlock(gui);
        else
            record.PropertiesBlock(gui);
        const pf_test::Bytes body = record.Build();
        const Bytes resource =
            pf_test::Bytes().U32(uint32_t(body.Size())).U16(94).Append(body).Data();
        ASSERT_TRUE(LoadsAModule(resource)) << c.boxWidth << " x " << c.boxHeight << ": " << (pf::MessageService::Instance().Recorded().empty() ? "" : pf::MessageService::Instance().Recorded().back());
        EXPECT_TRUE(pf_fuzz::FuzzModuleReader(*s_env, resource.data(), resource.size()))
            << c.boxWidth << " x " << c.boxHeight << ", anchors " << c.anchors;
    }
}

// A version-52 record (found by a fuzz run) whose panel rectangle is no
// number: the view counts it as 0, so the record reads back to itself.
TEST_F(ModuleReaderFuzz, AnOldPanelRectangleThatIsNoNumberReadsBackToItself)
{
    const Bytes resource = {
        0x44, 0x00, 0x00, 0x00, 0x34, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x50, 0x61, 0x6E, 0x65, 0x6C, 0x00, 0x00, 0x02, 0x10,
        0x00, 0x01, 0x01, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00,
        0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x50, 0x61, 0x6E, 0x65, 0x6C, 0x00, 0x00, 0x02,
        0x10, 0x00, 0x01, 0x01, 0x00, 0x40, 0x00, 0x00, 0x90, 0x41, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
        0x7E, 0xFF, 0xFF, 0xFF, 0x16, 0x04, 0x40, 0x41};
    ASSERT_TRUE(LoadsAModule(resource));
    EXPECT_TRUE(pf_fuzz::FuzzModuleReader(*s_env, resource.data(), resource.size()));
}

// Inputs that are no resource at all.
TEST_F(ModuleReaderFuzz, ShortAndEmptyInputsGiveNoModule)
{
    const Bytes inputs[] = {{}, {0}, {1, 0, 0, 0}, {0, 0, 0, 0, 94, 0}, {2, 0, 0, 0, 94, 0, 1, 0}};
    for (const Bytes& input : inputs)
        EXPECT_TRUE(pf_fuzz::FuzzModuleReader(*s_env, input.data(), input.size()));
}

} // namespace
