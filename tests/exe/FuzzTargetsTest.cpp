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

// The seeds, and then `rounds` mutations of them taken in turn, all hold for
// the entry function.
void ExpectHeldForMutations(bool (*target)(const uint8_t*, size_t), const std::vector<Bytes>& seeds,
                            unsigned randomSeed, int rounds)
{
    for (size_t i = 0; i < seeds.size(); ++i)
        ASSERT_TRUE(target(seeds[i].data(), seeds[i].size())) << "seed " << i;
    std::mt19937 random(randomSeed);
    for (int i = 0; i < rounds; ++i) {
        const Bytes input = Mutate(seeds[size_t(i) % seeds.size()], random);
        ASSERT_TRUE(target(input.data(), input.size())) << "input " << i;
    }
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
    ExpectHeldForMutations(pf_fuzz::FuzzPackageReader, {pf_fuzz::PackagedProgramSeed()}, 20240613, 1500);
}

TEST_F(FuzzTargetsTest, SchematicArchiveSurvivesMutatedContainers)
{
    ExpectHeldForMutations(pf_fuzz::FuzzSchematicArchive,
                           {pf_fuzz::SchematicArchiveSeed(true), pf_fuzz::SchematicArchiveSeed(false)}, 1103, 1500);
}

TEST_F(FuzzTargetsTest, ImagePoolSurvivesMutatedImages)
{
    std::vector<Bytes> seeds;
    for (const auto& image : pf_fuzz::ImageSeeds())
        seeds.push_back(image.second);
    ASSERT_EQ(seeds.size(), 5u) << "one picture per image format";
    ExpectHeldForMutations(pf_fuzz::FuzzImagePool, seeds, 3107, 1000);
}

TEST_F(FuzzTargetsTest, SettingsFileSurvivesMutatedTexts)
{
    ExpectHeldForMutations(pf_fuzz::FuzzSettingsFile, {pf_fuzz::SettingsFileSeed()}, 3106, 1500);
}

} // namespace
