// Runs the fuzz entry functions (fuzz/) over mutations of valid inputs, so
// that every test run exercises the readers of outside data; the unbounded
// search is scripts/fuzz.sh.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "FuzzTargets.h"
#include "platform/mfc/MessageBox.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One random change of the kind that breaks length fields and directories.
Bytes Mutate(const Bytes& seed, std::mt19937& random)
{
    Bytes data = seed;
    auto pick = [&](size_t n) { return n ? size_t(random() % n) : 0; };
    static const uint32_t interesting[] = {0, 1, 2, 255, 256, 257, 1000, 1001, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    const int changes = 1 + int(random() % 4);
    for (int i = 0; i < changes && !data.empty(); ++i) {
        switch (random() % 6) {
        case 0: data[pick(data.size())] ^= uint8_t(1u << (random() % 8)); break;
        case 1: data[pick(data.size())] = uint8_t(random()); break;
        case 2: {
            // A number written over a field near the end (the directory) or anywhere.
            const size_t span = random() % 2 ? std::min<size_t>(data.size(), 64) : data.size();
            const size_t at = data.size() - 1 - pick(span);
            const uint32_t value = interesting[random() % (sizeof interesting / sizeof interesting[0])];
            for (size_t k = 0; k < 4 && at + k < data.size(); ++k)
                data[at + k] = uint8_t(value >> (8 * k));
            break;
        }
        case 3: data.resize(pick(data.size() + 1)); break;
        case 4: data.erase(data.begin(), data.begin() + long(pick(data.size() + 1))); break;
        default: {
            const size_t at = pick(data.size() + 1);
            data.insert(data.begin() + long(at), size_t(1 + random() % 8), uint8_t(random()));
            break;
        }
        }
    }
    return data;
}

class FuzzTargetsTest : public ::testing::Test {
protected:
    void SetUp() override { pf::MessageService::Instance().SetEchoToStderr(false); }
    void TearDown() override
    {
        pf::MessageService::Instance().ClearRecord();
        pf::MessageService::Instance().SetEchoToStderr(true);
    }
};

TEST_F(FuzzTargetsTest, PackageReaderSurvivesMutatedPrograms)
{
    const Bytes seed = pf_fuzz::PackagedProgramSeed();
    ASSERT_TRUE(pf_fuzz::FuzzPackageReader(seed.data(), seed.size()));
    std::mt19937 random(20240613);
    for (int i = 0; i < 1500; ++i) {
        const Bytes input = Mutate(seed, random);
        ASSERT_TRUE(pf_fuzz::FuzzPackageReader(input.data(), input.size())) << "input " << i;
    }
}

TEST_F(FuzzTargetsTest, SchematicArchiveSurvivesMutatedContainers)
{
    const std::vector<Bytes> seeds = {pf_fuzz::SchematicArchiveSeed(true), pf_fuzz::SchematicArchiveSeed(false)};
    std::mt19937 random(1103);
    for (int i = 0; i < 1500; ++i) {
        const Bytes input = Mutate(seeds[size_t(i) % seeds.size()], random);
        ASSERT_TRUE(pf_fuzz::FuzzSchematicArchive(input.data(), input.size())) << "input " << i;
    }
}

TEST_F(FuzzTargetsTest, ImagePoolSurvivesMutatedImages)
{
    const auto seeds = pf_fuzz::ImageSeeds();
    ASSERT_EQ(seeds.size(), 5u);
    std::mt19937 random(3107);
    for (const auto& seed : seeds)
        ASSERT_TRUE(pf_fuzz::FuzzImagePool(seed.second.data(), seed.second.size())) << seed.first;
    for (int i = 0; i < 1000; ++i) {
        const Bytes input = Mutate(seeds[size_t(i) % seeds.size()].second, random);
        ASSERT_TRUE(pf_fuzz::FuzzImagePool(input.data(), input.size())) << "input " << i;
    }
}

TEST_F(FuzzTargetsTest, SettingsFileSurvivesMutatedTexts)
{
    const Bytes seed = pf_fuzz::SettingsFileSeed();
    ASSERT_TRUE(pf_fuzz::FuzzSettingsFile(seed.data(), seed.size()));
    std::mt19937 random(3106);
    for (int i = 0; i < 1500; ++i) {
        const Bytes input = Mutate(seed, random);
        ASSERT_TRUE(pf_fuzz::FuzzSettingsFile(input.data(), input.size())) << "input " << i;
    }
}

} // namespace
