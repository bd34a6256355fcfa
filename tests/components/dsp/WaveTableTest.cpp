#include "components/dsp/sources/WaveTable.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "components/dsp/DspTestSupport.h"
#include "components/dsp/GuardedLowBlock.h"
#include "components/dsp/SignalAnalysis.h"
#include "components/dsp/WaveTableTestSupport.h"
#include "engine/MemBlock.h"
#include "components/shared/SmallContainers.h"

using namespace dsp_test;
using namespace signal_analysis;
using namespace wave_table_test;

namespace {

constexpr double kRate = 44100;
constexpr int kFrames = 65536;
constexpr short kWaveTableRead = 608, kWaveTable = 621;

// A source whose Graph output holds 256 points, beside its float array.
class GraphSource : public ArraySource {
public:
    using ArraySource::ArraySource;
    CFloatBuffer* R2L_GetFloatList(int, short) override { return &m_graph; }

    CFloatBuffer m_graph{kPoints};
};

class WaveTableTest : public PolySectionTest {
protected:
    ArraySource* Array(const std::vector<float>& values)
    {
        auto* source = Add<ArraySource>(OwnSymbol({}, {FloatArray}), BYTE(0), BYTE(0));
        source->m_values = values;
        return source;
    }
    // A Wave Table built from `values` (unlinked when null).
    CInstWaveTable* Table(const std::vector<float>* values)
    {
        auto* table = Make<CInstWaveTable>(kWaveTable);
        if (values)
            Connect(Array(*values), 0, table, 0);
        table->L2R_TriggerId(m_engine->NextCallId(), 1);
        return table;
    }
    std::vector<float> Built(const std::vector<float>& values)
    {
        const CInstWaveTable* table = Table(&values);
        return {table->GetTable(), table->GetTable() + kPoints * kPoints};
    }
    // Wave Table Read's output in a main section; its inputs from lane
    // values, the table from `mem` (a Wave Table or a Mem source) when given.
    pf::OfflineSection* Reader(CInstBase* mem, float frequency, float phase = 0, CInstBase* sync = nullptr)
    {
        m_reader = Make<CInstWaveTableRead>(kWaveTableRead);
        Connect(Floats({frequency, frequency, frequency, frequency}, Stream), 0, m_reader, 0);
        if (phase != 0)
            Connect(Floats({phase, phase, phase, phase}, Stream), 0, m_reader, 1);
        if (mem)
            Connect(mem, 0, m_reader, 2);
        if (sync)
            Connect(sync, 0, m_reader, 3);
        m_reader->OnAfterLoad(); // as after loading: the links are in place
        m_sections.push_back(std::make_unique<pf::OfflineSection>(*m_engine, 1, Mono));
        pf::OfflineSection* section = m_sections.back().get();
        section->Connect(m_reader, 0, 0);
        EXPECT_TRUE(section->Build());
        return section;
    }
    Signal Play(CInstBase* mem, double hertz, int frames = kFrames)
    {
        return Render(*Reader(mem, float(hertz / (kRate / 2))), frames);
    }

    CInstWaveTableRead* m_reader = nullptr;
    std::vector<std::unique_ptr<pf::OfflineSection>> m_sections;
};

// ===========================================================================
// The table
// ===========================================================================

// Row r holds the input's harmonics 1 to r at their levels and nothing
// beyond; row 0 is silent, rows 128 to 255 are the same bytes.
TEST_F(WaveTableTest, RowsKeepTheirHarmonics)
{
    for (const std::vector<float>& wave : {Saw(), Square()}) {
        const std::vector<float> table = Built(wave);
        const std::vector<Complex> input = Spectrum(wave.data());
        double peak = 0;
        for (int k = 1; k < kPoints; ++k)
            peak = std::max(peak, std::abs(input[size_t(k)]));
        for (int r = 0; r < kPoints; ++r) {
            SCOPED_TRACE(r);
            const std::vector<Complex> row = Spectrum(&table[size_t(r) * kPoints]);
            EXPECT_LT(std::abs(row[0]), 1e-6 * peak);
            for (int k = 1; k <= kPoints / 2; ++k) {
                if (k <= r)
                    ASSERT_LT(std::abs(row[size_t(k)] - input[size_t(k)]), 1e-5 * peak) << k;
                else
                    ASSERT_LT(std::abs(row[size_t(k)]), 1e-6 * peak) << k;
            }
        }
        for (int k = 0; k < kPoints; ++k)
            EXPECT_EQ(table[size_t(k)], 0.0f);
        for (int r = 129; r < kPoints; ++r)
            EXPECT_EQ(std::memcmp(&table[128 * kPoints], &table[size_t(r) * kPoints], kPoints * 4), 0) << r;
    }
}

// Short arrays pad with zeros, long ones use their first 256 points; no
// array, a constant one and points that are not finite add nothing.
TEST_F(WaveTableTest, InputsPadTruncateAndSilence)
{
    std::vector<float> saw = Saw();
    std::vector<float> shortSaw(saw.begin(), saw.begin() + 100);
    std::vector<float> padded(kPoints, 0.0f);
    std::copy(shortSaw.begin(), shortSaw.end(), padded.begin());
    EXPECT_EQ(Built(shortSaw), Built(padded));

    std::vector<float> longSaw = saw;
    longSaw.resize(300, 5.0f);
    EXPECT_EQ(Built(longSaw), Built(saw));

    std::vector<float> withNan = saw, withZero = saw;
    withNan[5] = std::numeric_limits<float>::quiet_NaN();
    withNan[9] = std::numeric_limits<float>::infinity();
    withZero[5] = withZero[9] = 0.0f;
    EXPECT_EQ(Built(withNan), Built(withZero));

    const std::vector<float> silence(size_t(kPoints) * kPoints, 0.0f);
    const CInstWaveTable* unlinked = Table(nullptr);
    EXPECT_EQ(std::vector<float>(unlinked->GetTable(), unlinked->GetTable() + silence.size()), silence);
    for (float v : Built(std::vector<float>(kPoints, 0.75f)))
        ASSERT_LT(std::fabs(v), 1e-6f);
}

// Without a float array input 0 is read as a Graph; a float array, where
// there is one, comes first.
TEST_F(WaveTableTest, GraphIsReadWhenThereIsNoFloatArray)
{
    const std::vector<float> saw = Saw(), square = Square();
    const std::vector<float> fromSaw = Built(saw), fromSquare = Built(square);
    struct Case {
        bool array;
        const std::vector<float>* expected;
    };
    for (const Case& c : {Case{false, &fromSaw}, Case{true, &fromSquare}}) {
        SCOPED_TRACE(c.array);
        auto* source = Add<GraphSource>(OwnSymbol({}, {FloatArray}), BYTE(0), BYTE(0));
        source->m_none = !c.array;
        source->m_values = square;
        std::copy(saw.begin(), saw.end(), source->m_graph.m_pData);
        auto* table = Make<CInstWaveTable>(kWaveTable);
        Connect(source, 0, table, 0);
        table->L2R_TriggerId(m_engine->NextCallId(), 1);
        EXPECT_EQ(std::vector<float>(table->GetTable(), table->GetTable() + kPoints * kPoints), *c.expected);
    }
}

// Any array builds a finite table.
TEST_F(WaveTableTest, RandomArraysGiveFiniteTables)
{
    std::mt19937 random(45);
    std::uniform_int_distribution<int> size(0, 600), kind(0, 19);
    std::uniform_real_distribution<float> value(-1e6f, 1e6f);
    ArraySource* source = Array({});
    auto* table = Make<CInstWaveTable>(kWaveTable);
    Connect(source, 0, table, 0);
    for (int round = 0; round < 1000; ++round) {
        source->m_values.resize(size_t(size(random)));
        for (float& v : source->m_values) {
            const int k = kind(random);
            v = k == 0   ? std::numeric_limits<float>::quiet_NaN()
                : k == 1 ? std::numeric_limits<float>::infinity()
                : k == 2 ? -std::numeric_limits<float>::infinity()
                         : value(random);
        }
        table->L2R_TriggerId(m_engine->NextCallId(), 1);
        const float* entries = table->GetTable();
        for (int i = 0; i < kPoints * kPoints; ++i)
            ASSERT_TRUE(std::isfinite(entries[i])) << "round " << round << " entry " << i;
    }
}

// A build triggers output 1 with its stamp; the block and its pointer stay.
TEST_F(WaveTableTest, BuildTriggersAndKeepsItsBlock)
{
    const std::vector<float> saw = Saw();
    ArraySource* source = Array(saw);
    auto* table = Make<CInstWaveTable>(kWaveTable);
    Connect(source, 0, table, 0);
    auto* probe = Add<TriggerProbe>(OwnSymbol({Trigger}, {}), BYTE(0), BYTE(0));
    Connect(table, 1, probe, 0);
    CMemBlock* block = table->R2L_GetMem(0, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->m_size, CInstWaveTable::kTableBytes);
    const float* data = block->m_pData;
    EXPECT_EQ(data, table->GetTable());

    table->L2R_TriggerId(1234, 1);
    table->L2R_TriggerId(1235, 0); // not the build input
    source->m_values = Square();
    table->OnAfterLoad();
    ASSERT_EQ(probe->m_stamps.size(), 2u);
    EXPECT_EQ(probe->m_stamps[0], 1234);
    EXPECT_EQ(table->R2L_GetMem(0, 1), block);
    EXPECT_EQ(block->m_pData, data);
    EXPECT_EQ(table->GetTable()[kPoints], Built(Square())[kPoints]);
}

// ===========================================================================
// The reader
// ===========================================================================

// Frequency, harmonic levels, band limit and alias floor of a saw table
// played at five frequencies, each 0.1 % or more from a row boundary. The
// floors are those of 256-point rows interpolated linearly.
TEST_F(WaveTableTest, ReaderSpectra)
{
    const std::vector<float> saw = Saw();
    CInstWaveTable* table = Table(&saw);
    const std::vector<Complex> levels = Spectrum(saw.data());
    const struct {
        double hertz;
        int top;
        double floorDb;
    } cases[] = {{110, 200, -40}, {440, 50, -45}, {1234.5, 17, -58}, {3000, 7, -70}, {7000, 3, -80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hertz);
        const Signal x = Play(table, c.hertz);
        const double f = 1.0 / ZeroCrossingPeriod(x);
        EXPECT_NEAR(f * kRate, c.hertz, c.hertz * 1e-4);
        const Signal window = BlackmanHarris(x.size());
        const Signal w = Windowed(x, window);
        const double fundamental = Amplitude(w, window, f);
        const double level1 = std::abs(levels[1]);
        EXPECT_NEAR(fundamental, 2 * level1 / kPoints, 2 * level1 / kPoints * 0.006);
        for (int k = 2; k <= std::min(3, c.top); ++k) {
            const double expected = std::abs(levels[size_t(k)]) / level1;
            EXPECT_NEAR(Db(Amplitude(w, window, k * f) / fundamental), Db(expected), 0.05) << k;
        }
        if (c.hertz >= 1234.5) {
            const double expected = std::abs(levels[size_t(c.top)]) / level1;
            EXPECT_NEAR(Db(Amplitude(w, window, c.top * f) / fundamental), Db(expected), 0.5);
        }
        EXPECT_LT(AliasFloorDb(x, f), c.floorDb);
    }
}

// Frequency 0 reads row 254 and the phase stands; without a table the
// output stays 0.
TEST_F(WaveTableTest, ReaderAtRestAndWithoutTable)
{
    const std::vector<float> saw = Saw();
    CInstWaveTable* table = Table(&saw);
    const float* row = table->GetTable() + 254 * kPoints;
    for (double v : Render(*Reader(table, 0.0f), 300))
        ASSERT_NEAR(v, 0.5 * (row[0] + row[1]), 1e-6);
    for (double v : Render(*Reader(nullptr, 0.02f), 300))
        ASSERT_EQ(v, 0.0);
}

// A sync rise restarts the phase; an offset of 0.25 is a quarter period.
TEST_F(WaveTableTest, ReaderSyncAndPhaseOffset)
{
    const std::vector<float> saw = Saw();
    CInstWaveTable* table = Table(&saw);
    const float f = 2.0f / 256; // a period of 256 samples
    const Signal free = Render(*Reader(table, f), 1200);
    const Signal synced = Render(*Reader(table, f, 0, TrueFrom(300)), 1200);
    for (int n = 0; n < 300; ++n)
        ASSERT_EQ(synced[size_t(n)], free[size_t(n)]) << n;
    for (int n = 0; n < 800; ++n)
        ASSERT_NEAR(synced[size_t(n + 300)], free[size_t(n)], 1e-5) << n;
    const Signal shifted = Render(*Reader(table, f, 0.25f), 1000);
    for (int n = 0; n < 900; ++n)
        ASSERT_NEAR(shifted[size_t(n)], free[size_t(n + 64)], 1e-4) << n;
}

// A sync rise in one lane restarts that lane only.
TEST_F(WaveTableTest, ReaderSyncRestartsOnlyItsLane)
{
    const std::vector<float> saw = Saw();
    CInstWaveTable* table = Table(&saw);
    const float f = 2.0f / 256;
    // True from sample 300 on in lane 1; never in the others.
    auto* sync = Text({Stream}, {StreamBoolean},
        "float n=0.0;float one=1.0;movaps xmm0,n;cmpps xmm0,in0,5;movaps out0,xmm0;"
        "movaps xmm1,n;addps xmm1,one;movaps n,xmm1;");
    Connect(Floats({1e9f, 300.0f, 1e9f, 1e9f}, Stream), 0, sync, 0);
    auto lanes = [](pf::OfflineSection& section, int frames) {
        std::array<Signal, 4> out;
        for (int n = 0; n < frames; ++n) {
            section.Run(1);
            for (int lane = 0; lane < 4; ++lane)
                out[size_t(lane)].push_back(section.GetLane(0, lane));
        }
        return out;
    };
    const std::array<Signal, 4> free = lanes(*Reader(table, f), 1200);
    const std::array<Signal, 4> synced = lanes(*Reader(table, f, 0, sync), 1200);
    for (int lane : {0, 2, 3})
        EXPECT_EQ(synced[size_t(lane)], free[size_t(lane)]) << lane;
    for (int n = 0; n < 300; ++n)
        ASSERT_EQ(synced[1][size_t(n)], free[1][size_t(n)]) << n;
    for (int n = 0; n < 800; ++n)
        ASSERT_NEAR(synced[1][size_t(n + 300)], free[1][size_t(n)], 1e-5) << n;
}

// Without a table the phase stands: once a table arrives the reader plays
// from where a fresh one starts.
TEST_F(WaveTableTest, ReaderWithoutTableKeepsItsPhase)
{
    const std::vector<float> saw = Saw();
    CInstWaveTable* table = Table(&saw);
    const float f = 0.03f;
    auto* source = Add<MemSource>(OwnSymbol({}, {Mem}), BYTE(0), BYTE(0));
    pf::OfflineSection* section = Reader(source, f);
    CInstWaveTableRead* late = m_reader;
    for (double v : Render(*section, 300))
        ASSERT_EQ(v, 0.0);
    source->m_block = table->R2L_GetMem(0, 0);
    late->L2R_TriggerId(m_engine->NextCallId(), 2);
    EXPECT_EQ(Render(*section, 500), Render(*Reader(table, f), 500));
}

// In a poly section a reader whose table goes holds its output, and a voice
// start in its lane sets it to 0, where it stays.
TEST_F(WaveTableTest, ReaderWithoutTableIsSilentAfterAVoiceStart)
{
    const std::vector<float> saw = Saw();
    CInstWaveTable* table = Table(&saw);
    auto* source = Add<MemSource>(OwnSymbol({}, {Mem}), BYTE(0), BYTE(0));
    source->m_block = table->R2L_GetMem(0, 0);
    auto* reader = Make<CInstWaveTableRead>(kWaveTableRead);
    Connect(Floats({0.03f, 0.03f, 0.03f, 0.03f}), 0, reader, 0);
    Connect(source, 0, reader, 2);
    reader->OnAfterLoad();
    CInstPolyToMono* polyToMono = PolyToMono(reader);
    Compile(polyToMono);
    CSoundProcess* process = NewProcess(polyToMono);
    StartVoice(polyToMono, process, 0);
    m_section->Run(100);
    const double held = m_section->GetLane(0, 0);
    EXPECT_NE(held, 0.0);
    source->m_block = nullptr;
    reader->L2R_TriggerId(m_engine->NextCallId(), 2);
    for (double v : Render(*m_section, 50))
        ASSERT_EQ(v, held);
    StartVoice(polyToMono, process, 0);
    for (double v : Render(*m_section, 50))
        ASSERT_EQ(v, 0.0);
}

// The variant without SSE2 and the lane forms play what the SSE2 variant
// plays.
TEST_F(WaveTableTest, ReaderVariantsAgree)
{
    const std::vector<float> square = Square();
    CInstWaveTable* table = Table(&square);
    const float f = float(1234.5 / (kRate / 2));
    auto play = [&](bool sse2, bool laneForms) {
        SetSse2Flag(sse2);
        SetLaneFormsFlag(laneForms);
        return Render(*Reader(table, f, 0.1f), 4096);
    };
    const Signal plain = play(true, false);
    const Signal x87 = play(false, false);
    const Signal lanes = play(true, true);
    for (size_t n = 0; n < plain.size(); ++n) {
        ASSERT_EQ(x87[n], plain[n]) << n;
        ASSERT_NEAR(lanes[n], plain[n], 1e-6) << n;
    }
}

// ===========================================================================
// Blocks
// ===========================================================================

// Linking lists the reader once; another table takes its place; a block too
// small for a table is held but never read.
TEST_F(WaveTableTest, ReaderTakesAndLeavesBlocks)
{
    const std::vector<float> saw = Saw();
    CInstWaveTable* first = Table(&saw);
    CInstWaveTable* second = Table(&saw);
    auto* reader = Make<CInstWaveTableRead>(kWaveTableRead);
    auto* source = Add<MemSource>(OwnSymbol({}, {Mem}), BYTE(0), BYTE(0));
    source->m_block = first->R2L_GetMem(0, 0);
    Connect(source, 0, reader, 2);
    reader->OnInLinkChanged(2);
    auto count = [reader](CMemBlock* block) {
        return std::count(block->m_readers.begin(), block->m_readers.end(), reader);
    };
    EXPECT_EQ(count(first->R2L_GetMem(0, 0)), 1);
    EXPECT_EQ(reader->GetTablePointer(), first->GetTable());

    source->m_block = second->R2L_GetMem(0, 0);
    reader->L2R_TriggerId(m_engine->NextCallId(), 2);
    EXPECT_EQ(count(first->R2L_GetMem(0, 0)), 0);
    EXPECT_EQ(count(second->R2L_GetMem(0, 0)), 1);
    EXPECT_EQ(reader->GetTablePointer(), second->GetTable());

    reader->UnlinkAll();
    EXPECT_EQ(count(second->R2L_GetMem(0, 0)), 0);
    EXPECT_EQ(reader->GetTablePointer(), nullptr);
    reader->RelinkAll();
    EXPECT_EQ(count(second->R2L_GetMem(0, 0)), 1);
    EXPECT_EQ(reader->GetTablePointer(), second->GetTable());

    GuardedLowBlock guarded(100);
    ASSERT_NE(guarded.Data(), nullptr);
    CMemBlock small(guarded.Data(), 100, 0);
    source->m_block = &small;
    reader->L2R_TriggerId(m_engine->NextCallId(), 2);
    EXPECT_EQ(count(&small), 1);
    EXPECT_EQ(reader->GetTablePointer(), nullptr);
}

// A guarded 100-byte block at the Mem input plays nothing and reads nothing.
TEST_F(WaveTableTest, ReaderIgnoresASmallBlock)
{
    GuardedLowBlock guarded(100);
    ASSERT_NE(guarded.Data(), nullptr);
    CMemBlock small(guarded.Data(), 100, 0);
    auto* source = Add<MemSource>(OwnSymbol({}, {Mem}), BYTE(0), BYTE(0));
    source->m_block = &small;
    for (double v : Render(*Reader(source, 0.05f), 500))
        ASSERT_EQ(v, 0.0);
}

// A Wave Table that goes holds the reader's output where it was.
TEST_F(WaveTableTest, DeletingTheTableHoldsTheOutput)
{
    const std::vector<float> saw = Saw();
    auto* table = new CInstWaveTable(m_engine.get(), Root(), ::GetSymbol(kWaveTable), 0, 0);
    Connect(Array(saw), 0, table, 0);
    table->L2R_TriggerId(m_engine->NextCallId(), 1);
    auto* source = Add<MemSource>(OwnSymbol({}, {Mem}), BYTE(0), BYTE(0));
    source->m_block = table->R2L_GetMem(0, 0);
    pf::OfflineSection* section = Reader(source, 0.03f);
    const Signal before = Render(*section, 100);
    EXPECT_NE(before.back(), 0.0);
    table->UnlinkAll();
    source->m_block = nullptr;
    delete table;
    EXPECT_EQ(m_reader->GetBlock(), nullptr);
    EXPECT_EQ(m_reader->GetTablePointer(), nullptr);
    for (double v : Render(*section, 100))
        ASSERT_EQ(v, before.back());
}

TEST_F(WaveTableTest, NamesAndHelpTexts)
{
    ExpectNames({
        {kWaveTable, "Wave Table",
            "Creates a 256x256 bandlimited wavetable from an array of points defininig the shape of the "
            "wave"},
        {kWaveTableRead, "Wave Table Read",
            "Generates a bandlimited Custom wave using a 256*256 sample wave table and linear interpolation"},
    });
}

} // namespace
