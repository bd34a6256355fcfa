// The mipmap wave-table builder over a real Mem Create: level counts and
// layout, exact copies without filtering, FFT band-limiting, refused builds,
// and the source's death.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "components/data/ArrayTestSupport.h"
#include "components/data/arrays/MemBuffers.h"
#include "components/data/arrays/Mipmap.h"
#include "components/shared/FftRoutines.h"

namespace pf_data_test {
namespace {

// Feeds a source block and five settings into the wave-table builder and checks the level blocks
// it produces. Source() fills the input, Settings() only stores values, and a trigger on the
// builder then makes it build; Blocks() and the probe show the result and what was announced.
// Source() also sets off a build with whatever settings stand at that moment and then clears the
// probe, so a test must trigger again after changing either and sees only the later stamps.
class Mipmap : public MemTest {
protected:
    void SetUp() override
    {
        MemTest::SetUp();
        m_create = Add<CInstMemCreate>(344);
        m_bytes = NewSource(Int);
        Wire(m_bytes, 0, m_create, 0);
        m_mipmap = Add<CInstMemToWaveArray>(448);
        Wire(m_create, 0, m_mipmap, 0);
        // Pin 0 is the Mem input, so the settings start at pin 1 and m_inputs[k] feeds pin k + 1.
        // Each source takes the type of its pin.
        for (int i = 1; i < m_mipmap->GetInputCount(); ++i) {
            m_inputs.push_back(NewSource(m_mipmap->m_inputs[size_t(i)]->GetType()));
            Wire(m_inputs.back(), 0, m_mipmap, i);
        }
        m_probe = NewProbe();
        Wire(m_mipmap, 0, m_probe, 0);
    }
    // The source holds `bytes` bytes of values(i).
    template <class F> CMemBlock* Source(int bytes, F values)
    {
        m_bytes->m_int = bytes;
        m_create->L2R_TriggerId(m_create->NextCallId(), 1);
        CMemBlock* block = m_create->R2L_GetMem(0, 0);
        // Tests the block on every pass because a refused size leaves it null; bytes / 4 is the
        // number of floats.
        for (int i = 0; block && i < bytes / 4; ++i)
            block->m_pData[i] = float(values(i));
        // The new block's announcement reached the builder too.
        m_probe->m_triggers.clear();
        return block;
    }
    void Settings(int size, float maxc, float mmpo, int stack, bool temp)
    {
        m_inputs[0]->m_int = size;
        m_inputs[1]->m_float = maxc;
        m_inputs[2]->m_float = mmpo;
        m_inputs[3]->m_int = stack;
        m_inputs[4]->m_bool = temp;
    }
    // Copies the list of pointers, not the blocks, and turns a null answer into an empty list so
    // callers need not tell them apart.
    std::vector<CMemBlock*> Blocks()
    {
        CMemBlockArray* blocks = m_mipmap->R2L_GetMemArray(0, 0);
        return blocks ? *blocks : std::vector<CMemBlock*>();
    }

    CInstMemCreate* m_create = nullptr;
    ValueSource* m_bytes = nullptr;
    CInstMemToWaveArray* m_mipmap = nullptr;
    std::vector<ValueSource*> m_inputs; // size, maxc, mmpo, stack, temp
    TriggerProbe* m_probe = nullptr;
};

TEST_F(Mipmap, WithoutFilteringEveryLevelIsAnExactCopy)
{
    CMemBlock* source = Source(8192, [](int i) { return std::sin(0.01 * i) + 0.25 * (i % 7); });
    Settings(2048, 5000.0f, 1.0f, 0, false);
    m_mipmap->L2R_TriggerId(3, 1);
    const std::vector<CMemBlock*> blocks = Blocks();
    // 8192 bytes are 2048 floats, one table. At one level per octave the count is the whole part
    // of log2(22050 / 21), about 10.04, so 10.
    ASSERT_EQ(blocks.size(), 10u);
    EXPECT_EQ(m_mipmap->R2L_GetInt(0, 1), 10);
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i]->m_size, 8192) << i;
        EXPECT_EQ(blocks[i]->m_channels, 0) << i;
        EXPECT_EQ(std::memcmp(blocks[i]->m_pData, source->m_pData, 8192), 0) << i;
        if (i > 0) {
            // Levels follow each other in one stretch of memory, each 2048 floats after the last.
            EXPECT_EQ(blocks[i]->m_pData, blocks[i - 1]->m_pData + 2048) << i;
        }
    }
    EXPECT_EQ(m_probe->Stamps(), (std::vector<int>{3}));
    EXPECT_EQ(m_mipmap->GetTypeName().std(), "Mem to MemArray");

    // Two tables per level: blocks level by level, table by table.
    Source(16384, [](int i) { return i; });
    // 16384 bytes hold two tables, so 10 levels give 20 blocks. Block 1 is the second table of
    // level 0 and starts at 2048; block 2 is the first table of level 1 and starts at 0 again.
    m_mipmap->L2R_TriggerId(4, 0);
    const std::vector<CMemBlock*> two = Blocks();
    ASSERT_EQ(two.size(), 20u);
    EXPECT_EQ(two[1]->m_pData[0], 2048.0f);
    EXPECT_EQ(two[2]->m_pData[0], 0.0f);
}

TEST_F(Mipmap, ThePreFilterLowersLaterLevelsMore)
{
    // A square wave of 8 samples at -1 and 8 at 1, so its period of 16 fits the table 128 times.
    Source(8192, [](int i) { return (i / 8) % 2 ? 1.0 : -1.0; });
    Settings(2048, 8000.0f, 1.0f, 2, false);
    m_mipmap->L2R_TriggerId(1, 0);
    const std::vector<CMemBlock*> blocks = Blocks();
    ASSERT_EQ(blocks.size(), 10u);
    // Measures only the second half of a table, so samples near its start do not count.
    auto peak = [](const CMemBlock* block) {
        float best = 0;
        for (int i = 1024; i < 2048; ++i)
            best = std::max(best, std::fabs(block->m_pData[i]));
        return best;
    };
    EXPECT_GT(peak(blocks[0]), peak(blocks[3]));
    EXPECT_GT(peak(blocks[3]), peak(blocks[9]));
}

// A sawtooth has a partial in every bin up to Nyquist. Each level removes
// every partial from its limit L up (L from the level's cutoff: H = (1 -
// 1/2^(level/mmpo + 1)) x size - 1, L = (size - H + 1) / 2), on both sides
// of the spectrum, and keeps the partials below it.
TEST_F(Mipmap, FftBandLimitingRemovesEveryPartialAboveEachLevelsLimit)
{
    constexpr int kSize = 2048;
    Source(kSize * 4, [](int i) { return 2.0 * (i % kSize) / kSize - 1.0; });
    std::vector<float> source(kSize);
    for (int i = 0; i < kSize; ++i)
        source[size_t(i)] = float(2.0 * i / kSize - 1.0);
    // The transform works in place: from here on the vector holds magnitudes per bin, the
    // reference for the kept partials.
    ASSERT_TRUE(pf::MagnitudeSpectrum(source.data(), kSize));
    for (const float mmpo : {1.0f, 3.0f}) {
        Settings(kSize, 5000.0f, mmpo, 0, true);
        m_mipmap->L2R_TriggerId(1, 0);
        const std::vector<CMemBlock*> blocks = Blocks();
        // 44100 / kSize is an integer division giving 21, so 1 and 3 levels per octave yield 10
        // and 30 levels.
        ASSERT_EQ(blocks.size(), size_t(std::trunc(mmpo * std::log2(22050.0 / (44100 / kSize)))));
        for (size_t level = 0; level < blocks.size(); ++level) {
            SCOPED_TRACE(::testing::Message() << "mmpo " << mmpo << " level " << level);
            // The step is rounded to float before use, since 1/3 differs between float and double
            // and could shift a truncated limit by one.
            const double octaves = double(level) * double(float(1.0 / mmpo));
            const int high = int((1.0 - 1.0 / std::pow(2.0, octaves + 1.0)) * kSize - 1.0);
            // At one level per octave, level 0 has high 1023 and limit 513, level 1 has 1535 and
            // 257, and level 9 has 2045 and 2.
            const int limit = int((kSize - high + 1) * 0.5);
            // Transforms a copy, as the in-place spectrum would otherwise overwrite the builder's
            // block.
            std::vector<float> spectrum(blocks[level]->m_pData, blocks[level]->m_pData + kSize);
            ASSERT_TRUE(pf::MagnitudeSpectrum(spectrum.data(), kSize));
            double above = 0;
            for (int k = limit; k <= kSize / 2; ++k)
                above += double(spectrum[size_t(k)]) * spectrum[size_t(k)];
            const double fundamental = double(spectrum[1]) * spectrum[1];
            // The sums are squared magnitudes, hence 10 rather than 20 times the logarithm:
            // everything from the limit to Nyquist must hold less than a billionth of the
            // fundamental's power.
            EXPECT_LT(10 * std::log10(above / fundamental), -90.0);
            // Checks the lowest, a middle and the highest kept bin to 0.1 percent. At a limit of 2
            // all three are bin 1.
            for (const int kept : {1, limit / 2, limit - 1})
                EXPECT_NEAR(spectrum[size_t(kept)], source[size_t(kept)], 1e-3 * source[size_t(kept)]) << kept;
        }
    }
}

TEST_F(Mipmap, RefusedBuildsAreEmptyAndStillSent)
{
    // Shorter than one table.
    Source(4096, [](int) { return 1.0; });
    Settings(2048, 5000.0f, 1.0f, 0, false);
    m_mipmap->L2R_TriggerId(1, 0);
    EXPECT_TRUE(Blocks().empty());
    // Ten million levels would pass the Mem cap.
    Source(8192, [](int) { return 1.0; });
    // About 10 million levels of 8192 bytes each would need some 80 GB.
    Settings(2048, 5000.0f, 1e6f, 0, false);
    m_mipmap->L2R_TriggerId(2, 0);
    EXPECT_TRUE(Blocks().empty());
    EXPECT_EQ(m_mipmap->R2L_GetInt(0, 1), 0);
    // No levels per octave, a size of 0.
    Settings(2048, 5000.0f, 0.0f, 0, false);
    m_mipmap->L2R_TriggerId(3, 0);
    Settings(0, 5000.0f, 1.0f, 0, false);
    m_mipmap->L2R_TriggerId(4, 0);
    EXPECT_TRUE(Blocks().empty());
    // Stamp 1 is absent because the second Source() call cleared the probe, not because that build
    // stayed silent.
    EXPECT_EQ(m_probe->Stamps(), (std::vector<int>{2, 3, 4}));
}

TEST_F(Mipmap, TheSourcesDeathLeavesTheLevels)
{
    MemSource* source = NewMemSource();
    std::vector<float> ramp(2048);
    for (int i = 0; i < 2048; ++i)
        ramp[size_t(i)] = float(i);
    source->Make(ramp);
    // The creator's link goes first, so that link 0 of the Mem input is the new source's, here and
    // in the later unlink.
    Unlink(m_mipmap->m_inputs[0]->GetLink(0));
    Wire(source, 0, m_mipmap, 0);
    Settings(2048, 5000.0f, 1.0f, 0, false);
    m_mipmap->L2R_TriggerId(1, 0);
    ASSERT_EQ(Blocks().size(), 10u);
    m_probe->m_triggers.clear();
    // Destroys the block without a trigger. The builder must forget its source but can keep its
    // levels, because they are copies; a splitter's parts point into the source and cannot survive
    // it.
    source->m_block.reset();
    EXPECT_EQ(m_mipmap->m_source, nullptr);
    const std::vector<CMemBlock*> blocks = Blocks();
    ASSERT_EQ(blocks.size(), 10u);
    EXPECT_EQ(blocks[9]->m_pData[2047], 2047.0f);
    EXPECT_EQ(m_mipmap->R2L_GetString(0, 0, 0).Left(11).std(), "n waves=10\r");
    EXPECT_TRUE(m_probe->m_triggers.empty());

    // The Mem input's last link gone: empty, and sent.
    Unlink(m_mipmap->m_inputs[0]->GetLink(0));
    // The source block was already dead, so it is the loss of the link that empties the levels and
    // sends the trigger.
    EXPECT_TRUE(Blocks().empty());
    EXPECT_EQ(m_probe->m_triggers.size(), 1u);
}

} // namespace
} // namespace pf_data_test
