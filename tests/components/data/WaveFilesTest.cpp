// The wave file components over real files built by WavBuilder: loading,
// conversions, failures that keep the loaded wave, the order in which new
// blocks are announced and old ones die, the array's slots and channel
// modes, and the stored forms of every version.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../../../fuzz/WavBuilder.h"
#include "components/data/ArrayTestSupport.h"
#include "components/data/FileTestSupport.h"
#include "components/data/files/WaveFiles.h"
#include "platform/mfc/MessageBox.h"
#include "support/TestEnv.h"

namespace pf_data_test {
namespace {

using pf_fuzz::WavBuilder;

// Copies a block's samples out for comparison. m_size counts bytes, hence the division by four. A
// null block gives an empty vector, just as a block without samples does, so tests that care about
// the difference compare the pointer as well.
std::vector<float> FloatsOf(const CMemBlock* block)
{
    if (!block)
        return {};
    return std::vector<float>(block->m_pData, block->m_pData + block->m_size / 4);
}

// Samples are given interleaved, one int32 per sample and channel: with two channels, {1, 2, 3, 4}
// is two stereo pairs. The format tag, chunk sizes and sample rate keep the builder's defaults
// unless a test sets them afterwards.
WavBuilder Wave(uint16_t channels, uint16_t bits, std::vector<int32_t> samples)
{
    WavBuilder wave;
    wave.channels = channels;
    wave.bits = bits;
    wave.samples = std::move(samples);
    return wave;
}

// Fixture for the single-wave component. Input 1 loads the file named by the path source and input
// 2 empties the component. The outputs are 0 the block, 1 the rate, 2 the channels, 3 the samples
// per channel and 4 the status.
class WaveFiles : public MemTest {
protected:
    // Has to run before Load, which writes through m_path; that pointer is null until it is set
    // here from the first source.
    CInstWaveFile* NewWaveFile()
    {
        auto* inst = Build<CInstWaveFile>(340);
        m_path = m_sources[0];
        return inst;
    }
    // Loads the file built from the wave into the component.
    void Load(CInstWaveFile* inst, const WavBuilder& wave, int stamp = 50)
    {
        // The file name is the same each time, so a second load finds the same path with new
        // contents and depends on the trigger alone to read it again.
        m_path->m_string = CString(m_folder.Write("w.wav", wave.Build()));
        inst->L2R_TriggerId(stamp, 1);
    }

    TempFolder m_folder;
    ValueSource* m_path = nullptr;
};

// The status pin fires twice, once ahead of the block and once after the other outputs. Eight
// stereo samples make four per channel, and 32 bytes as floats.
TEST_F(WaveFiles, LoadsSixteenBitStereoAndAnnouncesBeforeTheOldBlockDies)
{
    auto* inst = NewWaveFile();
    ReaderProbe* reader = NewReader(inst);
    Load(inst, Wave(2, 16, {0, 32767, -32768, 1, 2, 3, 4, 5}), 50);
    EXPECT_EQ(inst->m_status, CInstWaveFile::kLoaded);
    EXPECT_EQ(ProbePins(), (std::vector<short>{4, 0, 1, 2, 3, 4}));
    for (const TriggerProbe::Trigger& trigger : m_probe->m_triggers)
        EXPECT_EQ(trigger.stamp, 50);
    const std::vector<float> floats = FloatsOf(inst->R2L_GetMem(0, 0));
    ASSERT_EQ(floats.size(), 8u);
    EXPECT_EQ(floats[1], 1.0f);
    // 16-bit samples are divided by 32767, so the positive peak is exactly 1 and -32768 lands
    // slightly below -1.
    EXPECT_FLOAT_EQ(floats[2], -1.0000305f);
    EXPECT_EQ(inst->R2L_GetMem(0, 0)->m_channels, 2);
    EXPECT_EQ(inst->R2L_GetInt(0, 1), 44100);
    EXPECT_EQ(inst->R2L_GetInt(0, 2), 2);
    EXPECT_EQ(inst->R2L_GetInt(0, 3), 4);
    EXPECT_EQ(inst->R2L_GetInt(0, 4), 2);
    EXPECT_EQ(inst->R2L_GetInt(0, 0), 0);

    // A reader that keeps the first block is told once the second is out.
    ReaderProbe* late = NewReader(inst);
    // The trigger makes this reader take the current block. With rereading then turned off it
    // ignores the next announcement and still holds the old block when that dies, so it logs "drop
    // 32". The other reader has moved to the new block by then and logs no drop.
    late->L2R_TriggerId(0, 0);
    late->m_rereads = false;
    Load(inst, Wave(1, 16, {1, 2}), 51);
    EXPECT_EQ(late->m_log, (std::vector<std::string>{"take 32", "drop 32"}));
    EXPECT_EQ(reader->m_log, (std::vector<std::string>{"take 32", "take 8"}));
    EXPECT_EQ(inst->R2L_GetInt(0, 3), 2);
}

TEST_F(WaveFiles, FormatsAndSizes)
{
    struct Case {
        const char* name;
        WavBuilder wave;
        std::vector<float> expected;
    };
    // Tag 0xFFFE with a 40-byte fmt chunk is the extensible form of the header, which has to load
    // like plain PCM of the same bit depth.
    WavBuilder extensible16 = Wave(1, 16, {32767, -32768});
    extensible16.tag = 0xFFFE;
    extensible16.fmtSize = 40;
    WavBuilder extensible24 = Wave(1, 24, {8388607, -8388608});
    extensible24.tag = 0xFFFE;
    extensible24.fmtSize = 40;
    // One stray byte after a whole 16-bit sample: the incomplete sample is dropped and the first
    // one is kept.
    WavBuilder odd = Wave(1, 16, {32767});
    odd.trailingDataBytes = 1;
    // The header claims 2^31 bytes while the file holds four. The size must not be taken as a
    // negative number, and the load ends with the two samples that are really there.
    WavBuilder beyond = Wave(1, 16, {32767, 0});
    beyond.overrideDataSize = true;
    beyond.dataSize = 0x80000000u;
    // RIFF pads chunks of odd length to an even one, so a loader that skipped just the stated
    // three bytes or one byte would miss the start of the next chunk.
    WavBuilder listed = Wave(1, 16, {0, 32767});
    listed.extras = {{"LIST", {1, 2, 3}, true}, {"cue ", {1}, false}};
    WavBuilder empty = Wave(1, 16, {});
    // 24-bit samples are divided by 8388608, not by the positive peak as 16-bit ones are, so here
    // the lowest value is exactly -1 and the highest stays just under 1. An empty data chunk still
    // counts as loaded.
    const Case cases[] = {
        {"24-bit", Wave(1, 24, {8388607}), {8388607.0f / 8388608.0f}},
        {"extensible 16", extensible16, {1.0f, -32768.0f / 32767.0f}},
        {"extensible 24", extensible24, {8388607.0f / 8388608.0f, -1.0f}},
        {"odd data length", odd, {1.0f}},
        {"data size 2^31", beyond, {1.0f, 0.0f}},
        {"odd chunks around fmt", listed, {0.0f, 1.0f}},
        {"empty data chunk", empty, {}},
    };
    for (const Case& c : cases) {
        auto* inst = NewWaveFile();
        Load(inst, c.wave);
        EXPECT_EQ(inst->m_status, CInstWaveFile::kLoaded) << c.name;
        EXPECT_EQ(FloatsOf(inst->R2L_GetMem(0, 0)), c.expected) << c.name;
        EXPECT_EQ(inst->R2L_GetInt(0, 3), int(c.expected.size())) << c.name;
    }
    // Twelve samples over six channels give two per channel. A channel count of zero must give 0
    // instead of a division by zero, and the block still reports the count from the file.
    for (const auto& [channels, perChannel] : {std::pair<uint16_t, int>{0, 0}, {6, 2}}) {
        auto* inst = NewWaveFile();
        Load(inst, Wave(channels, 16, std::vector<int32_t>(12, 1)));
        EXPECT_EQ(inst->R2L_GetInt(0, 3), perChannel) << channels;
        EXPECT_EQ(inst->R2L_GetMem(0, 0)->m_channels, channels);
    }
}

TEST_F(WaveFiles, FailuresKeepTheLoadedWave)
{
    // float16 and float18 both hold 32-bit floats under tag 3; they differ in the size of their
    // fmt chunk, and both must be refused for their format.
    WavBuilder float16 = Wave(1, 32, {0});
    float16.tag = 3;
    WavBuilder float18 = float16;
    float18.fmtSize = 18;
    WavBuilder noData = Wave(1, 16, {1});
    noData.withData = false;
    WavBuilder avi = Wave(1, 16, {1});
    avi.formId = "AVI ";
    // A wave whose samples cannot be used gives kBadFormat, while a file without a data chunk or
    // with another RIFF form type gives kBadFile.
    const std::pair<WavBuilder, int> cases[] = {
        {Wave(1, 8, {1, 2}), CInstWaveFile::kBadFormat},
        {Wave(1, 32, {1, 2}), CInstWaveFile::kBadFormat},
        {float16, CInstWaveFile::kBadFormat},
        {float18, CInstWaveFile::kBadFormat},
        {noData, CInstWaveFile::kBadFile},
        {avi, CInstWaveFile::kBadFile},
    };
    auto* inst = NewWaveFile();
    Load(inst, Wave(1, 16, {32767}));
    // Kept as a pointer, so the checks below prove that the very same block survives and not an
    // equal copy.
    CMemBlock* loaded = inst->R2L_GetMem(0, 0);
    for (const auto& [wave, status] : cases) {
        m_probe->m_triggers.clear();
        Load(inst, wave);
        EXPECT_EQ(inst->R2L_GetInt(0, 4), status);
        EXPECT_EQ(inst->R2L_GetMem(0, 0), loaded);
        EXPECT_EQ(FloatsOf(loaded), std::vector<float>{1.0f});
        // A failed load still announces the status last, so that downstream learns of it.
        EXPECT_EQ(ProbePins().back(), 4);
    }
    m_path->m_string = CString(m_folder.Path("missing.wav"));
    inst->L2R_TriggerId(60, 1);
    EXPECT_EQ(inst->R2L_GetInt(0, 4), CInstWaveFile::kBadFile);
    EXPECT_EQ(inst->R2L_GetMem(0, 0), loaded);
}

// A wave of samples the components do not read gets the bad-format status
// (Wave File) or is left out (Wave File Array), and a message names its
// format; the wave loaded before stays.
TEST_F(WaveFiles, AWaveOfOtherSamplesIsNamedInAMessage)
{
    WavBuilder float32 = Wave(2, 32, {0x3F000000, 0x3F000000}); // 0.5 as floats
    float32.tag = 3;
    float32.fmtSize = 18;
    WavBuilder aLaw = Wave(1, 8, {0x55});
    aLaw.tag = 6;
    const std::pair<WavBuilder, const char*> cases[] = {
        {float32, "32-bit float"},
        {Wave(1, 8, {1, 2}), "8-bit PCM"},
        {aLaw, "A-law"},
    };
    // The path rule asks for the install folder; it has one here.
    pf_test::SetInstallFolder(m_folder.Path());
    auto* inst = NewWaveFile();
    Load(inst, Wave(1, 16, {32767}));
    CMemBlock* loaded = inst->R2L_GetMem(0, 0);
    // The whole record is compared after being cleared for each wave, so a second message for the
    // same load would fail the test too.
    for (const auto& [wave, format] : cases) {
        SCOPED_TRACE(format);
        pf::MessageService::Instance().ClearRecord();
        Load(inst, wave);
        EXPECT_EQ(inst->R2L_GetInt(0, 4), CInstWaveFile::kBadFormat);
        EXPECT_EQ(inst->R2L_GetMem(0, 0), loaded);
        EXPECT_EQ(pf::MessageService::Instance().Recorded(),
            std::vector<std::string>{"'" + m_folder.Path("w.wav") + "' holds " + format
                                     + " samples: only 16 and 24-bit PCM waves are read"});
    }
    // A good wave says nothing.
    pf::MessageService::Instance().ClearRecord();
    Load(inst, Wave(1, 24, {1}));
    EXPECT_EQ(inst->R2L_GetInt(0, 4), CInstWaveFile::kLoaded);
    EXPECT_TRUE(pf::MessageService::Instance().Recorded().empty());
}

TEST_F(WaveFiles, DownstreamReadsTheStatusAtEachStep)
{
    auto* inst = NewWaveFile();
    Load(inst, Wave(1, 16, {32767}));
    CMemBlock* loaded = inst->R2L_GetMem(0, 0);
    std::vector<int> seen;
    // Reads the status from inside the trigger, because a read after the load would show just the
    // final value. The steps are 1 while loading, 2 loaded, 3 bad file and 4 bad format.
    m_probe->m_onTrigger = [&](int stamp, short pin) {
        if (pin == 4)
            seen.push_back(m_probe->m_inputs[4]->GetInt(stamp));
    };
    // A 16-bit wave whose floats pass the Mem cap by one sample; sparse, so
    // it takes no room on disk.
    WavBuilder huge = Wave(1, 16, {});
    huge.overrideDataSize = true;
    // At two bytes per sample this is a quarter of the cap plus one sample, which as four-byte
    // floats comes to the cap plus four bytes.
    huge.dataSize = uint32_t(pf::kMaxMemBlockBytes / 2 + 2);
    std::vector<uint8_t> header = huge.Build();
    // The RIFF size counts everything after the first eight bytes, so it is patched to include the
    // data that the resize below adds to the file.
    const uint32_t riffSize = uint32_t(header.size() - 8 + huge.dataSize);
    std::memcpy(header.data() + 4, &riffSize, sizeof riffSize);
    const std::string hugePath = m_folder.Write("huge.wav", header);
    std::filesystem::resize_file(hugePath, header.size() + huge.dataSize);

    // The good wave comes first so that the failures after it have a block to keep. The missing
    // file goes straight to 3 without passing 1, and the oversized wave ends with the same status
    // as an unsupported format.
    const std::pair<std::string, std::vector<int>> cases[] = {
        {m_folder.Write("good.wav", Wave(2, 16, {1, 2}).Build()), {1, 2}},
        {m_folder.Write("byte.wav", Wave(1, 8, {1}).Build()), {1, 4}},
        {hugePath, {1, 4}},
        {m_folder.Path("missing.wav"), {3}},
    };
    for (const auto& [path, statuses] : cases) {
        seen.clear();
        m_path->m_string = CString(path);
        inst->L2R_TriggerId(80, 1);
        EXPECT_EQ(seen, statuses) << path;
        // The expected block moves on after a successful load and otherwise stays the earlier one.
        loaded = statuses.back() == CInstWaveFile::kLoaded ? inst->R2L_GetMem(0, 0) : loaded;
        EXPECT_EQ(inst->R2L_GetMem(0, 0), loaded) << path;
    }
    EXPECT_EQ(FloatsOf(loaded), (std::vector<float>{1 / 32767.0f, 2 / 32767.0f}));
}

// Emptying announces each output once, with the status last and no loading step before it. The
// reader that does not reread still holds the two-float block, so it hears "drop 8".
TEST_F(WaveFiles, DelEmptiesTheComponent)
{
    auto* inst = NewWaveFile();
    Load(inst, Wave(2, 16, {1, 2}));
    ReaderProbe* late = NewReader(inst);
    late->L2R_TriggerId(0, 0);
    late->m_rereads = false;
    m_probe->m_triggers.clear();
    inst->L2R_TriggerId(70, 2);
    EXPECT_EQ(ProbePins(), (std::vector<short>{0, 1, 2, 3, 4}));
    EXPECT_EQ(late->m_log.back(), "drop 8");
    EXPECT_EQ(inst->R2L_GetMem(0, 0), nullptr);
    for (short pin = 1; pin <= 4; ++pin)
        EXPECT_EQ(inst->R2L_GetInt(0, pin), 0) << pin;
}

TEST_F(WaveFiles, WaveFileStoredForm)
{
    // The stored form is the rate, the channels, the total number of floats and then the floats.
    // Four floats in two channels read back as two per channel. The status is not stored, yet
    // reads as loaded.
    const Bytes own = Bytes().I32(22050).I32(2).I32(4).F32(1).F32(-1).F32(0.5f).F32(0);
    auto* loaded = LoadRecord<CInstWaveFile>(340, own, pf::kSchematicFormatVersion);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(FloatsOf(loaded->R2L_GetMem(0, 0)), (std::vector<float>{1, -1, 0.5f, 0}));
    EXPECT_EQ(loaded->R2L_GetInt(0, 1), 22050);
    EXPECT_EQ(loaded->R2L_GetInt(0, 3), 2);
    EXPECT_EQ(loaded->R2L_GetInt(0, 4), CInstWaveFile::kLoaded);
    EXPECT_EQ(SavedEntry(loaded), EntryOf(340, own).Data());
    // The probe is attached after loading, so it sees just what OnAfterLoad sends, which is the
    // block's output alone.
    WatchOutputs(loaded);
    loaded->OnAfterLoad();
    EXPECT_EQ(ProbePins(), std::vector<short>{0});
    ExpectEveryCutRefused(340, own, pf::kSchematicFormatVersion);
    // A negative float count must refuse the whole record.
    EXPECT_EQ(
        LoadRecord<CInstWaveFile>(340, Bytes().I32(1).I32(1).I32(-1), pf::kSchematicFormatVersion), nullptr);
}

// Fixture for the array. Source 0 gives the slot count, 3 the slot index, 4 the path and 6 the
// mono switch. Input 1 resizes, 2 empties a slot, 5 loads one and 6 applies the switch.
class WaveFileArrays : public WaveFiles {
protected:
    CInstWaveFileArray* NewArray(int slots)
    {
        auto* inst = Build<CInstWaveFileArray>(364);
        m_sources[0]->m_int = slots;
        inst->L2R_TriggerId(40, 1);
        // Drops the triggers of the resize, so that tests start counting from a quiet probe.
        m_probe->m_triggers.clear();
        return inst;
    }
    void LoadSlot(CInstWaveFileArray* inst, int index, const WavBuilder& wave)
    {
        // The index and path are set before the trigger, since the load reads its sources when it
        // fires.
        m_sources[3]->m_int = index;
        m_sources[4]->m_string = CString(m_folder.Write("a.wav", wave.Build()));
        inst->L2R_TriggerId(41, 5);
    }
};

TEST_F(WaveFileArrays, LoadConvertsToTheArraysChannels)
{
    auto* stereo = NewArray(2);
    LoadSlot(stereo, 1, Wave(1, 16, {32767, 0}));
    EXPECT_EQ(ProbePins(), (std::vector<short>{0, 1, 2}));
    // The array starts out in stereo, so each mono sample is written to both channels: {1, 0}
    // becomes {1, 1, 0, 0}.
    EXPECT_EQ(FloatsOf(stereo->m_blocks[1]), (std::vector<float>{1, 1, 0, 0}));
    EXPECT_EQ(stereo->m_blocks[0], nullptr);
    EXPECT_EQ(*stereo->R2L_GetIntArray(0, 2), (CIntArray{0, 2}));
    EXPECT_EQ(*stereo->R2L_GetIntArray(0, 1), (CIntArray{0, 44100}));
    EXPECT_EQ(stereo->R2L_GetInt(0, 3), 2);

    auto* mono = NewArray(1);
    m_sources[6]->m_bool = true;
    mono->L2R_TriggerId(42, 6);
    LoadSlot(mono, 0, Wave(2, 16, {32767, 32767, -32768, 1}));
    // 16-bit pairs are summed as integers and scaled once by about 1 / 65534, which averages and
    // normalises together: 32767 + 32767 gives about 1. The expected values repeat that arithmetic
    // because the floats are compared exactly.
    EXPECT_EQ(
        FloatsOf(mono->m_blocks[0]), (std::vector<float>{65534 * 1.5259255e-05f, -32767 * 1.5259255e-05f}));
    EXPECT_EQ(mono->m_blocks[0]->m_channels, 1);
    LoadSlot(mono, 0, Wave(2, 24, {8388607, -8388608}));
    // 24-bit samples are converted to floats first and then averaged.
    EXPECT_EQ(FloatsOf(mono->m_blocks[0]), (std::vector<float>{(8388607.0f / 8388608.0f - 1.0f) * 0.5f}));

    CMemBlock* kept = mono->m_blocks[0];
    m_probe->m_triggers.clear();
    // Three channels, an index below the range, one past the single slot, and 8-bit samples: each
    // leaves the slot as it was and, unlike the single-wave component, triggers nothing.
    LoadSlot(mono, 0, Wave(3, 16, {1, 2, 3}));
    LoadSlot(mono, -1, Wave(1, 16, {1}));
    LoadSlot(mono, 1, Wave(1, 16, {1}));
    LoadSlot(mono, 0, Wave(1, 8, {1}));
    EXPECT_EQ(mono->m_blocks[0], kept);
    EXPECT_TRUE(m_probe->m_triggers.empty());
}

TEST_F(WaveFileArrays, AWaveOfOtherSamplesIsLeftOutWithAMessage)
{
    auto* inst = NewArray(1);
    LoadSlot(inst, 0, Wave(1, 16, {32767}));
    CMemBlock* kept = inst->m_blocks[0];
    m_probe->m_triggers.clear();
    pf::MessageService::Instance().ClearRecord();
    WavBuilder float32 = Wave(1, 32, {0x3F000000});
    float32.tag = 3;
    LoadSlot(inst, 0, float32);
    EXPECT_EQ(inst->m_blocks[0], kept);
    EXPECT_TRUE(m_probe->m_triggers.empty());
    EXPECT_EQ(pf::MessageService::Instance().Recorded(),
        std::vector<std::string>{"'" + m_folder.Path("a.wav")
                                 + "' holds 32-bit float samples: only 16 and 24-bit PCM waves are read"});
}

TEST_F(WaveFileArrays, ResizeDelAndMono)
{
    auto* inst = NewArray(3);
    for (int slot = 0; slot < 3; ++slot)
        LoadSlot(inst, slot, Wave(2, 16, {32767, 0, 0, 32767}));
    std::vector<ReaderProbe*> readers;
    for (int slot = 1; slot < 3; ++slot) {
        readers.push_back(NewReader(inst));
        readers.back()->m_rereads = false;
        // Registers the reader on a particular slot's block directly, so that the resize has
        // someone to tell when slots 1 and 2 go.
        readers.back()->m_block = inst->m_blocks[size_t(slot)];
        pf::TakeMemBlock(readers.back()->m_block, readers.back());
    }
    m_probe->m_triggers.clear();
    m_sources[0]->m_int = 1;
    inst->L2R_TriggerId(43, 1);
    EXPECT_EQ(ProbePins(), (std::vector<short>{0, 1, 2}));
    for (ReaderProbe* reader : readers)
        EXPECT_EQ(reader->m_log, std::vector<std::string>{"drop 16"});
    EXPECT_EQ(inst->m_blocks.size(), 1u);
    EXPECT_EQ(inst->R2L_GetIntArray(0, 1)->size(), 1u);
    m_probe->m_triggers.clear();
    // Asking for the present size or a negative one changes nothing and stays silent.
    for (int n : {1, -1}) {
        m_sources[0]->m_int = n;
        inst->L2R_TriggerId(44, 1);
    }
    EXPECT_TRUE(m_probe->m_triggers.empty());

    m_sources[6]->m_bool = true;
    inst->L2R_TriggerId(45, 6);
    EXPECT_EQ(ProbePins(), (std::vector<short>{0, 3}));
    EXPECT_EQ(FloatsOf(inst->m_blocks[0]), (std::vector<float>{0.5f, 0.5f}));
    m_sources[6]->m_bool = false;
    inst->L2R_TriggerId(46, 6);
    EXPECT_EQ(FloatsOf(inst->m_blocks[0]), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(inst->m_blocks[0]->m_channels, 2);

    // Growing keeps slot 0 and adds an empty slot, which the text form below lists as such.
    m_sources[0]->m_int = 2;
    inst->L2R_TriggerId(47, 1);
    EXPECT_EQ(inst->R2L_GetString(0, 0, 0).std(),
        "2 Waves\r\nindex\tbytes\tsamples\tchannels\trate\r\n0\t\t16\t2\t2\t44100\r\n1\t\t<empty>\r\n");
    // The loads above left the index at 2, so it is set back first. Emptying a slot keeps its
    // place: the rate array still has two entries.
    m_sources[3]->m_int = 0;
    inst->L2R_TriggerId(48, 2);
    EXPECT_EQ(inst->m_blocks[0], nullptr);
    EXPECT_EQ(*inst->R2L_GetIntArray(0, 1), (CIntArray{0, 0}));
    m_sources[0]->m_int = 0;
    inst->L2R_TriggerId(49, 1);
    EXPECT_EQ(inst->R2L_GetString(0, 0, 0).std(), "Empty wave array");
}

TEST_F(WaveFileArrays, StoredForms)
{
    struct Case {
        WORD version;
        Bytes own;
        int mode;
        CIntArray rates, perChannel;
    };
    // Version 84 has a slot count and then a float count with its floats per slot, and reads as
    // stereo. From 85 on the mode comes first, 1 for mono or 2 for stereo. Version 88 adds two
    // numbers after each slot's floats, the first being its rate; older forms read back a rate of
    // 0.
    const Case cases[] = {
        {84, Bytes().I32(2).I32(2).F32(1).F32(2).I32(0), 2, {0, 0}, {1, 0}},
        {85, Bytes().I32(1).I32(1).I32(2).F32(1).F32(2), 1, {0}, {2}},
        {87, Bytes().I32(2).I32(1).I32(4).F32(1).F32(2).F32(3).F32(4), 2, {0}, {2}},
        {88, Bytes().I32(2).I32(2).I32(2).F32(1).F32(2).I32(48000).I32(1).I32(0).I32(0).I32(0), 2, {48000, 0},
            {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        auto* loaded = LoadRecord<CInstWaveFileArray>(364, c.own, c.version);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->R2L_GetInt(0, 3), c.mode);
        EXPECT_EQ(*loaded->R2L_GetIntArray(0, 1), c.rates);
        EXPECT_EQ(*loaded->R2L_GetIntArray(0, 2), c.perChannel);
        ExpectEveryCutRefused(364, c.own, c.version);
    }
    // Saving writes the version 88 layout, so this is the record that must come back byte for
    // byte.
    const Bytes newest = cases[3].own;
    auto* loaded = LoadRecord<CInstWaveFileArray>(364, newest, 88);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(SavedEntry(loaded), EntryOf(364, newest).Data());
    // A negative slot count after a valid mode refuses the record.
    EXPECT_EQ(LoadRecord<CInstWaveFileArray>(364, Bytes().I32(2).I32(-1), 88), nullptr);
}

} // namespace
} // namespace pf_data_test
