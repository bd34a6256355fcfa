// The Wavetable File component over real files: the header, refused
// counts, cut and short files, the output's type, the order of a
// replacement, the stored form, and the fuzz entry over mutations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../fuzz/WavBuilder.h"
#include "../../../fuzz/WavetableFileFuzz.h"
#include "components/data/ArrayTestSupport.h"
#include "components/data/FileTestSupport.h"
#include "components/data/MutatedInputs.h"
#include "components/data/files/WavetableFile.h"

namespace pf_data_test {
namespace {

using pf_fuzz::WavetableBytes;

class WavetableFiles : public MemTest {
protected:
    CInstWavetableFile* NewTable()
    {
        auto* inst = Build<CInstWavetableFile>(445);
        return inst;
    }
    // Each call writes over the same t.vawt, so a test can load several files in a row through one
    // path. The trigger on pin 1 starts the read, and its stamp is the one the probe records
    // downstream.
    void Load(CInstWavetableFile* inst, const std::vector<uint8_t>& bytes, int stamp = 30)
    {
        m_sources[0]->m_string = CString(m_folder.Write("t.vawt", bytes));
        inst->L2R_TriggerId(stamp, 1);
    }
    TempFolder m_folder;
};

TEST_F(WavetableFiles, LoadsWavesIntoOneMonoBlock)
{
    auto* inst = NewTable();
    // A new component offers a stereo output; the type turns to mono only once a table is in.
    EXPECT_EQ(inst->m_outputs[0]->GetType(), pf::conn::MemStereo);
    std::vector<float> samples(2048 * 64);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(i) * 0.5f;
    std::vector<uint8_t> bytes = WavetableBytes("vawt", 2048, 64, samples);
    bytes.push_back(9); // trailing bytes are ignored
    Load(inst, bytes);
    EXPECT_EQ(inst->R2L_GetInt(0, 1), 2048);
    EXPECT_EQ(inst->R2L_GetInt(0, 2), 64);
    EXPECT_EQ(inst->R2L_GetInt(0, 0), 0);
    CMemBlock* block = inst->R2L_GetMem(0, 0);
    ASSERT_NE(block, nullptr);
    // 2048 * 64 = 131072 floats of 4 bytes make 524288, so the last sample is at index 131071.
    // Half steps up to there are exact in a float, which allows the plain equality below.
    EXPECT_EQ(block->m_size, 524288);
    EXPECT_EQ(block->m_channels, 0);
    EXPECT_EQ(block->m_pData[131071], 131071 * 0.5f);
    EXPECT_EQ(inst->m_outputs[0]->GetType(), pf::conn::MemMono);
    EXPECT_EQ(ProbePins(), (std::vector<short>{0, 1, 2}));
    EXPECT_EQ(m_probe->Stamps(), (std::vector<int>{30, 30, 30}));

    // This reader takes the first block and then stops rereading, so its log ends with the drop.
    // The drop must carry the old size, 524288, and not the 2 * 1 * 4 = 8 bytes of the table that
    // replaces it.
    ReaderProbe* late = NewReader(inst);
    late->L2R_TriggerId(0, 0);
    late->m_rereads = false;
    Load(inst, WavetableBytes("vawt", 2, 1, {1, 2}));
    EXPECT_EQ(late->m_log, (std::vector<std::string>{"take 524288", "drop 524288"}));
}

TEST_F(WavetableFiles, HeadersThatChangeNothing)
{
    std::vector<uint8_t> eleven = WavetableBytes("vawt", 1, 1, {});
    eleven.resize(11);
    // In order: a tag in the wrong case, a negative wave count, a product of 65536 * 32767 * 4
    // bytes that doesn't fit in 32 bits, a wave size that is negative as a signed int, and a
    // header one byte short.
    const std::vector<uint8_t> cases[] = {
        WavetableBytes("VAWT", 1, 1, {1}),
        WavetableBytes("vawt", 4, -1, {}),
        WavetableBytes("vawt", 0x10000, 0x7FFF, {}),
        WavetableBytes("vawt", 0x80000000u, 1, {}),
        eleven,
    };
    auto* inst = NewTable();
    Load(inst, WavetableBytes("vawt", 1, 1, {0.25f}));
    // The pointer itself is compared later, so even a new block with equal contents would fail the
    // test.
    CMemBlock* kept = inst->R2L_GetMem(0, 0);
    // Forget the triggers of the good load; the check at the end then covers the refused ones
    // alone.
    m_probe->m_triggers.clear();
    for (const auto& bytes : cases) {
        Load(inst, bytes);
        EXPECT_EQ(inst->R2L_GetMem(0, 0), kept);
        EXPECT_EQ(inst->R2L_GetInt(0, 1), 1);
    }
    m_sources[0]->m_string = CString(m_folder.Path("missing.vawt"));
    inst->L2R_TriggerId(31, 1);
    // The folder's own path exists but can't be read as a table.
    m_sources[0]->m_string = CString(m_folder.Path());
    inst->L2R_TriggerId(32, 1);
    EXPECT_TRUE(m_probe->m_triggers.empty());
    EXPECT_EQ(inst->R2L_GetMem(0, 0), kept);
}

TEST_F(WavetableFiles, EmptyAndCutFiles)
{
    auto* inst = NewTable();
    // Zero waves is a valid table, unlike the refused headers: all three pins announce it and the
    // block exists with size 0.
    Load(inst, WavetableBytes("vawt", 16, 0, {}));
    EXPECT_EQ(ProbePins(), (std::vector<short>{0, 1, 2}));
    EXPECT_EQ(inst->R2L_GetInt(0, 1), 16);
    EXPECT_EQ(inst->R2L_GetInt(0, 2), 0);
    ASSERT_NE(inst->R2L_GetMem(0, 0), nullptr);
    EXPECT_EQ(inst->R2L_GetMem(0, 0)->m_size, 0);

    std::vector<uint8_t> cut = WavetableBytes("vawt", 4, 1, {1, 2, 3, 4});
    // Of 16 sample bytes 10 remain, two whole floats and half of the third; the third and fourth
    // samples read as 0.
    cut.resize(cut.size() - 6);
    Load(inst, cut);
    const CMemBlock* block = inst->R2L_GetMem(0, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::vector<float>(block->m_pData, block->m_pData + 4), (std::vector<float>{1, 2, 0, 0}));
}

TEST_F(WavetableFiles, StoredForm)
{
    // The second number, 4, is the count of floats that follow, not a factor to multiply by the 2.
    const Bytes own = Bytes().I32(2).I32(4).F32(1).F32(2).F32(3).F32(4);
    auto* loaded = LoadRecord<CInstWavetableFile>(445, own, pf::kSchematicFormatVersion);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->R2L_GetInt(0, 2), 2);
    EXPECT_EQ(loaded->m_outputs[0]->GetType(), pf::conn::MemMono);
    EXPECT_EQ(SavedEntry(loaded), EntryOf(445, own).Data());
    // A cut record is refused outright, whereas a cut file is filled up with zeros.
    ExpectEveryCutRefused(445, own, pf::kSchematicFormatVersion);
    // An empty record loads as a component without a table: stereo output and no block, not a
    // block of size 0.
    auto* empty = LoadRecord<CInstWavetableFile>(445, Bytes().I32(0).I32(0), pf::kSchematicFormatVersion);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->m_outputs[0]->GetType(), pf::conn::MemStereo);
    EXPECT_EQ(empty->R2L_GetMem(0, 0), nullptr);
    EXPECT_EQ(
        LoadRecord<CInstWavetableFile>(445, Bytes().I32(1).I32(-1), pf::kSchematicFormatVersion), nullptr);
}

TEST(WavetableFile, FuzzEntryHoldsOnMutatedFiles)
{
    std::vector<std::string> seeds;
    for (const auto& seed : pf_fuzz::WavetableSeeds())
        seeds.emplace_back(seed.second.begin(), seed.second.end());
    // The length 9 is given because the literal holds a zero byte, where a plain C string would
    // end after "vawt".
    for (const auto& input : MutatedInputs(seeds, 200, std::string("vawt\x00\x01\x7F\x80\xFF", 9), 445))
        ASSERT_TRUE(pf_fuzz::FuzzWavetableFile(input.data(), input.size()));
}

} // namespace
} // namespace pf_data_test
