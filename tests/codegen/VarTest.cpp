/*
 * Checks the variable records of the code generator: a float, an int and an array kind, each with
 * a name, a data offset and a list of reference sites. The tests build the records directly,
 * without assembling any code, and compare their dump text, data sizes, initial lane values and
 * clones. Data is laid out in 16-byte slots of four 32-bit lanes, and the pointer handed to
 * InitData selects the lane to fill.
 */
#include "codegen/languages/Var.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// `at` is a byte offset, not a lane index; memcpy reads the float without alignment or aliasing
// trouble.
float LaneAt(const std::vector<BYTE>& data, size_t at)
{
    float v;
    std::memcpy(&v, data.data() + at, sizeof v);
    return v;
}

TEST(Var, DumpLinesOfEachKind)
{
    CVarFloat gain("gain", 0.5f);
    EXPECT_EQ(gain.GetString(), "gain=0.500000\r\n");
    // A site is dumped as stage.offset, so (12, 0, 1) gives "1.12"; the word, the second argument,
    // is not printed.
    gain.AddRef(12, 0, 1);
    gain.AddRef(40, 3, 2);
    EXPECT_EQ(gain.GetString(), "gain=0.500000\r\n  1.12,2.40,\r\n");

    CVarInt count("n", -7);
    EXPECT_EQ(count.GetString(), "n=-7\r\n");

    CVarArray table("a", 0);
    EXPECT_EQ(table.GetString(), "a[0]=Zero\r\n");
    table.m_count = 3;
    table.m_initMode = CVarArray::kInitValue;
    table.m_initValue = 0.25f;
    EXPECT_EQ(table.GetString(), "a[3]=0.250000\r\n");
    table.m_initMode = CVarArray::kInitRand;
    // Only the low bound is set; the 1.000000 in the dump is the constructor's default high bound.
    table.m_randLo = -1.0f;
    EXPECT_EQ(table.GetString(), "a[3]=rand(-1.000000,1.000000)\r\n");
    // A mode from a damaged file: no value part and no line end.
    table.m_initMode = 9;
    EXPECT_EQ(table.GetString(), "a[3]");
    table.AddRef(5, 0, 0);
    EXPECT_EQ(table.GetString(), "a[3]  0.5,\r\n");
}

TEST(Var, ConstructorsAndDataSizes)
{
    CVarFloat f("f", 1.0f);
    CVarInt i("i", 2);
    CVarArray a("a", 5);
    EXPECT_EQ(f.m_type, kVarFloat);
    EXPECT_EQ(a.m_type, kVarArray);
    EXPECT_EQ(i.m_type, kVarInt);
    EXPECT_EQ(f.m_offset, -1);
    EXPECT_EQ(f.GetDataSize(), 16);
    EXPECT_EQ(i.GetDataSize(), 16);
    EXPECT_EQ(a.GetDataSize(), 80);
    EXPECT_EQ(a.m_initMode, CVarArray::kInitZero);
    EXPECT_EQ(a.m_initValue, 0.0f);
    EXPECT_EQ(a.m_randLo, 1.0f);
    EXPECT_EQ(a.m_randHi, 1.0f);
    a.m_count = -3;
    EXPECT_EQ(a.GetDataSize(), 0);
    // 16 bytes times this count overflows an int, so the size saturates at the largest int instead
    // of wrapping.
    a.m_count = 0x7FFFFFFF;
    EXPECT_EQ(a.GetDataSize(), 0x7FFFFFFF);
}

TEST(Var, SitesKeepTheirOrderAndBadIndexesReadZero)
{
    CVarFloat v("v", 0.0f);
    v.AddRef(-8, 2, 3);
    v.AddRef(70000, 1, 0);
    ASSERT_EQ(v.GetRefCount(), 2);
    EXPECT_EQ(v.GetRefOffset(0), -8);
    EXPECT_EQ(v.GetRefWord(0), 2);
    EXPECT_EQ(v.GetRefStage(0), 3);
    EXPECT_EQ(v.GetRefOffset(1), 70000);
    // With two sites, index 2 is the first one past the end.
    EXPECT_EQ(v.GetRefOffset(2), 0);
    EXPECT_EQ(v.GetRefStage(-1), 0);
    EXPECT_EQ(v.GetRefWord(5), 0);
}

TEST(Var, FloatAndIntWriteOneLane)
{
    std::vector<BYTE> data(16, 0xEE);
    // Starting at byte 4 addresses lane 1: bytes 4 to 7 change, and the 0xEE fill on both sides
    // must survive.
    CVarFloat("f", -2.5f).InitData(data.data() + 4);
    EXPECT_EQ(LaneAt(data, 4), -2.5f);
    EXPECT_EQ(data[0], 0xEE);
    EXPECT_EQ(data[8], 0xEE);
    CVarInt("i", 0x01020304).InitData(data.data() + 8);
    // The lowest byte comes first, as x86 stores it.
    EXPECT_EQ(data[8], 0x04);
    EXPECT_EQ(data[11], 0x01);
    EXPECT_EQ(data[12], 0xEE);
}

TEST(Var, ArrayFillsTheSameLaneOfEveryElement)
{
    CVarArray a("a", 3);
    a.m_initMode = CVarArray::kInitValue;
    a.m_initValue = 0.25f;
    std::vector<BYTE> data(48, 0xEE);
    a.InitData(data.data());
    for (size_t i = 0; i < data.size(); ++i) {
        // Bytes 0 to 3 of each 16-byte element are lane 0, the only ones the fill may touch.
        if (i % 16 < 4)
            continue;
        ASSERT_EQ(data[i], 0xEE) << i;
    }
    EXPECT_EQ(LaneAt(data, 0), 0.25f);
    EXPECT_EQ(LaneAt(data, 16), 0.25f);
    EXPECT_EQ(LaneAt(data, 32), 0.25f);

    a.m_initMode = CVarArray::kInitZero;
    // Lane 1 this time: the writes land at bytes 4, 20 and 36.
    a.InitData(data.data() + 4);
    EXPECT_EQ(LaneAt(data, 20), 0.0f);

    // An unknown mode leaves the data untouched, as does an empty array.
    std::vector<BYTE> before = data;
    a.m_initMode = 5;
    a.InitData(data.data());
    CVarArray("e", 0).InitData(data.data());
    EXPECT_EQ(data, before);
}

TEST(Var, RandomFillStaysInItsRange)
{
    // Raw values 0 and 32767 map exactly to the low and high bounds, both included.
    EXPECT_EQ(CVarArray::RandValue(0, -1.0f, 1.0f), -1.0f);
    EXPECT_EQ(CVarArray::RandValue(32767, -1.0f, 1.0f), 1.0f);
    EXPECT_EQ(CVarArray::RandValue(12345, 1.0f, 1.0f), 1.0f);

    CVarArray a("a", 64);
    a.m_initMode = CVarArray::kInitRand;
    std::vector<BYTE> data(64 * 16);
    a.InitData(data.data()); // default range 1.0 to 1.0
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(LaneAt(data, 16 * size_t(i)), 1.0f);

    a.m_randLo = -1.0f;
    a.m_randHi = 1.0f;
    a.InitData(data.data());
    // A constant fill would also pass the range checks, so at least one element must differ from
    // the first.
    bool varied = false;
    for (int i = 0; i < 64; ++i) {
        float v = LaneAt(data, 16 * size_t(i));
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
        varied = varied || v != LaneAt(data, 0);
    }
    EXPECT_TRUE(varied);
}

TEST(Var, ClonesKeepNameValueOffsetSitesAndFill)
{
    CVarFloat f("f", 3.0f);
    f.m_offset = 64;
    f.AddRef(1, 2, 3);
    // Clone hands over ownership of a new object, hence the unique_ptr.
    std::unique_ptr<CVarFloat> fc(f.Clone());
    EXPECT_EQ(fc->m_name, "f");
    EXPECT_EQ(fc->m_value, 3.0f);
    EXPECT_EQ(fc->m_offset, 64);
    EXPECT_EQ(fc->m_refOffsets, f.m_refOffsets);
    EXPECT_EQ(fc->m_refWords, f.m_refWords);
    EXPECT_EQ(fc->m_refStages, f.m_refStages);

    CVarInt i("i", 9);
    std::unique_ptr<CVarInt> ic(i.Clone());
    EXPECT_EQ(ic->m_value, 9);
    EXPECT_EQ(ic->m_offset, -1);

    CVarArray a("a", 4);
    a.m_initMode = CVarArray::kInitRand;
    a.m_randLo = -2.0f;
    a.m_randHi = 2.0f;
    a.AddRef(7, 0, 1);
    std::unique_ptr<CVarArray> ac(a.Clone());
    // Equal dumps cover name, count, mode, range and the site's stage and offset in one
    // comparison.
    EXPECT_EQ(ac->GetString(), a.GetString());
    EXPECT_EQ(ac->m_count, 4);
}

} // namespace
