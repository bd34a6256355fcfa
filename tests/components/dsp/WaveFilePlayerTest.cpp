// The Wave File player over files built by WavBuilder: what it loads, the
// loop its code plays, files it cannot open, and its stored record in
// schematics of the oldest and the current format version.
#include "components/dsp/wavefiles/WaveFilePlayer.h"

#include <gtest/gtest.h>

#include <vector>

#include "../../../fuzz/WavBuilder.h"
#include "../../../fuzz/WaveFilePlayerFuzz.h"
#include "components/data/FileTestSupport.h"
#include "components/data/MutatedInputs.h"
#include "components/dsp/DspTestSupport.h"
#include "core/SchematicFormatKit.h"
#include "platform/mfc/File.h"

using namespace dsp_test;
using pf_fuzz::WavBuilder;
using pf_test::Bytes;

namespace {

constexpr float kScale = 3.0518509e-05f;

// A String output answering the text set.
class StringSource : public CInstBase {
public:
    using CInstBase::CInstBase;
    CString R2L_GetString(int, short, int) override { return m_text; }

    CString m_text;
};

WavBuilder Wave(uint16_t channels, std::vector<int32_t> samples)
{
    WavBuilder wave;
    wave.channels = channels;
    wave.samples = std::move(samples);
    return wave;
}

class WaveFilePlayerTest : public DspTest {
protected:
    CInstWaveFilePlayer* Player()
    {
        auto* player = Make<CInstWaveFilePlayer>(156);
        EXPECT_NE(player, nullptr);
        m_path = Add<StringSource>(OwnSymbol({}, {String}), BYTE(0), BYTE(0));
        Connect(m_path, 0, player, 0);
        return player;
    }
    void Load(CInstWaveFilePlayer* player, const std::string& path)
    {
        m_path->m_text = CString(path);
        player->L2R_TriggerId(m_engine->NextCallId(), 0);
    }
    void Load(CInstWaveFilePlayer* player, const WavBuilder& wave)
    {
        Load(player, m_folder.Write("w.wav", wave.Build()));
    }
    static std::vector<float> Left(const CInstWaveFilePlayer* player, int count)
    {
        return std::vector<float>(player->GetBuffers()->left, player->GetBuffers()->left + count);
    }
    static std::vector<float> Right(const CInstWaveFilePlayer* player, int count)
    {
        return std::vector<float>(player->GetBuffers()->right, player->GetBuffers()->right + count);
    }

    // ----- Stored records: the player alone in a module record.
    static Bytes RecordOf(const Bytes& own, WORD version)
    {
        return pf_test::ModuleRecord(version)
            .WithContent(pf_test::Content(version).Component(156, 3, 4, "v", own))
            .Build();
    }
    CInstWaveFilePlayer* LoadRecord(const Bytes& own, WORD version)
    {
        const Bytes record = RecordOf(own, version);
        auto module = std::make_unique<CInstCustom>(m_engine.get(), Root(), GetSymbol(1), 0, 0);
        if (!pf::ReadModuleRecord(*module, record.Data().data(), record.Size(), version))
            return nullptr;
        CInstCustom* loaded = module.release();
        Root()->AddContentInst(loaded);
        return dynamic_cast<CInstWaveFilePlayer*>(loaded->GetContent()->GetInst(0));
    }
    static std::vector<BYTE> SavedEntry(CInstBase* inst)
    {
        CMemFile file(1024);
        CArchive archive(&file, CArchive::store, 4096);
        inst->SaveBin(archive);
        archive.Close();
        return std::vector<BYTE>(file.GetData(), file.GetData() + file.GetLength());
    }

    pf_data_test::TempFolder m_folder;
    StringSource* m_path = nullptr;
};

TEST_F(WaveFilePlayerTest, NameAndNoHelpText)
{
    ExpectNames({{156, "Wave File", ""}});
}

// 1,000 stereo frames play, then 64,536 samples of silence, then again.
TEST_F(WaveFilePlayerTest, PlaysALoopOf65536Samples)
{
    std::vector<int32_t> samples;
    for (int i = 0; i < 1000; ++i) {
        samples.push_back(i + 1);
        samples.push_back(-i - 1);
    }
    auto* player = Player();
    Load(player, Wave(2, samples));
    EXPECT_EQ(player->GetFrameCount(), 1000);
    pf::OfflineSection section(*m_engine, 2, Mono);
    section.Connect(player, 0, 0);
    section.Connect(player, 1, 1);
    ASSERT_TRUE(section.Build());
    int wrong = 0;
    for (int n = 0; n < 2 * CInstWaveFilePlayer::kFrames; ++n) {
        section.Run(1);
        const int frame = n % CInstWaveFilePlayer::kFrames;
        const float left = frame < 1000 ? float(frame + 1) * kScale : 0.0f;
        const float right = frame < 1000 ? float(-frame - 1) * kScale : 0.0f;
        wrong += section.GetLane(0, 0) != left || section.GetLane(1, 0) != right;
    }
    EXPECT_EQ(wrong, 0);
}

// The extremes, a mono file read as stereo frames at half the length, and
// files that cannot be opened, which change nothing and say nothing.
TEST_F(WaveFilePlayerTest, ScalesMonoAndUnopenableFiles)
{
    auto* player = Player();
    Load(player, Wave(2, {32767, -32768}));
    EXPECT_EQ(Left(player, 1), std::vector<float>{1.0f});
    EXPECT_FLOAT_EQ(Right(player, 1)[0], -1.0000305f);

    Load(player, Wave(1, {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(player->GetFrameCount(), 3);
    EXPECT_EQ(Left(player, 4), (std::vector<float>{1 * kScale, 3 * kScale, 5 * kScale, 0}));
    EXPECT_EQ(Right(player, 4), (std::vector<float>{2 * kScale, 4 * kScale, 6 * kScale, 0}));

    WavBuilder noData = Wave(2, {1, 2});
    noData.withData = false;
    for (const std::string& path :
        {m_folder.Path("missing.wav"), m_folder.Write("bad.wav", noData.Build()), m_folder.Path()}) {
        SCOPED_TRACE(path);
        Load(player, path);
        EXPECT_EQ(player->GetFrameCount(), 3);
        EXPECT_EQ(Left(player, 1), std::vector<float>{1 * kScale});
        EXPECT_NE(player->GetPath(), CString(path));
    }
    EXPECT_TRUE(Messages().empty());
}

// Samples other than 16-bit would play as noise: such a file changes
// nothing and a message names its format.
TEST_F(WaveFilePlayerTest, FilesOfOtherSamplesAreNamedAndChangeNothing)
{
    auto* player = Player();
    Load(player, Wave(2, {32767, -32768}));
    WavBuilder float32 = Wave(2, {0x3F000000, 0x3F000000});
    float32.tag = 3;
    float32.bits = 32;
    WavBuilder pcm24 = Wave(2, {8388607, 1});
    pcm24.bits = 24;
    const std::pair<WavBuilder, const char*> cases[] = {{float32, "32-bit float"}, {pcm24, "24-bit PCM"}};
    for (const auto& [wave, format] : cases) {
        SCOPED_TRACE(format);
        pf::MessageService::Instance().ClearRecord();
        const std::string path = m_folder.Write("other.wav", wave.Build());
        Load(player, path);
        EXPECT_EQ(player->GetFrameCount(), 1);
        EXPECT_EQ(Left(player, 1), std::vector<float>{1.0f});
        EXPECT_NE(player->GetPath(), CString(path));
        EXPECT_EQ(Messages(), std::vector<std::string>{"'" + path + "' holds "
                                                       + format + " samples: only 16-bit PCM waves are played"});
    }
}

// The record holds the frames, not the file: it loads the same samples in a
// schematic of the oldest version and of the current one, and writes back
// byte for byte.
TEST_F(WaveFilePlayerTest, StoredRecord)
{
    const Bytes own = Bytes().I32(2).F32(1).F32(-1).F32(0.5f).F32(0.25f);
    for (WORD version : {WORD(1), pf::kSchematicFormatVersion}) {
        SCOPED_TRACE(version);
        CInstWaveFilePlayer* player = LoadRecord(own, version);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->GetFrameCount(), 2);
        EXPECT_EQ(Left(player, 3), (std::vector<float>{1, 0.5f, 0}));
        EXPECT_EQ(Right(player, 3), (std::vector<float>{-1, 0.25f, 0}));
        EXPECT_EQ(SavedEntry(player), Bytes().I16(156).U8(3).U8(4).Str("v").Append(own).Data());
    }
}

// Counts the writer never stores: above 65,536 the rest is skipped; a
// negative count or one past the record's bytes refuses it with a message;
// every cut of a record loads or is refused without a fault.
TEST_F(WaveFilePlayerTest, DamagedRecords)
{
    Bytes large = Bytes().I32(70000);
    for (int i = 0; i < 70000; ++i)
        large.F32(float(i)).F32(0);
    CInstWaveFilePlayer* player = LoadRecord(large, pf::kSchematicFormatVersion);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetFrameCount(), CInstWaveFilePlayer::kFrames);
    EXPECT_EQ(Left(player, CInstWaveFilePlayer::kFrames).back(), 65535.0f);
    for (const Bytes& own : {Bytes().I32(-1), Bytes().I32(3).F32(1).F32(1)}) {
        pf::MessageService::Instance().ClearRecord();
        EXPECT_EQ(LoadRecord(own, pf::kSchematicFormatVersion), nullptr);
        EXPECT_FALSE(Messages().empty());
    }
    const std::vector<BYTE> record
        = RecordOf(Bytes().I32(2).F32(1).F32(2).F32(3).F32(4), pf::kSchematicFormatVersion).Data();
    for (size_t cut = 0; cut < record.size(); ++cut) {
        CInstCustom module(m_engine.get(), nullptr, GetSymbol(1), 0, 0);
        pf::ReadModuleRecord(module, record.data(), cut, pf::kSchematicFormatVersion);
    }
}

// The fuzz entry over the seeds and their mutations: as a wave file and as a
// stored record, nothing faults and no more than 65,536 frames load.
TEST_F(WaveFilePlayerTest, FuzzEntryOverMutatedSeeds)
{
    std::vector<std::string> seeds;
    for (const auto& [name, bytes] : pf_fuzz::WaveFilePlayerSeeds())
        seeds.emplace_back(bytes.begin(), bytes.end());
    for (const std::vector<uint8_t>& input :
        pf_data_test::MutatedInputs(seeds, 50, "RIFFWAVEfmt data\x01\xff", 46))
        ASSERT_TRUE(pf_fuzz::FuzzWaveFilePlayer(*m_engine, input.data(), input.size()));
}

} // namespace
