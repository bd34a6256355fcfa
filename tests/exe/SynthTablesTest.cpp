/*
 * Checks the lookup tables for notes, sine, cosine, sawtooth and triangle: their values, the files
 * that store the two wave tables, and the program-wide copies that generated code addresses.
 * FillWaveTable is the centre of the file tests: it returns true when it read a valid file, and
 * false when it computed the table and tried to write it. The program-wide tests go through the
 * Load and Get functions, whose folder and threading depend on g_bExportedProduct and on the
 * program or install path. Those globals and the tables outlive a test, so the fixture frees the
 * tables and restores the globals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "codegen/assemblers/AsmTableAddress.h"
#include "codegen/languages/Code.h"
#include "settings/AppPaths.h"
#include "settings/ProductFlags.h"
#include "engine/SynthTables.h"
#include "platform/lowmem/LowMem.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Sha256.h"
#include "support/TestEnv.h"

namespace {

// The bytes every build must write for the two table files.
const char* const kSawSha256 = "9ddfe325eb7a6c8237ead440f9fda7ccf34e5cd9ee5ab30f7f7b7faba1378de4";
const char* const kTriangleSha256 = "5223b31a933990e9c174f3f5d0e3db54f2f1f6f3951c6548ca1ca98b3bab2432";

// 2,147,483,648. An address below it fits in 32 bits with the top bit clear, so it reads the same
// as a signed or an unsigned number.
constexpr uintptr_t kTwoGiB = uintptr_t(1) << 31;

std::string HexDigest(const std::vector<uint8_t>& bytes)
{
    return pf::Sha256Hex(bytes.data(), bytes.size());
}

// stat follows links, so a link counts as existing only when its target does.
bool Exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Reference sine and cosine for the tests. The vectors are sized by their initialisers before the
// constructor body runs, so ComputeTrigTables gets buffers of full length.
struct Trig {
    std::vector<float> sine = std::vector<float>(kTrigTableSize);
    std::vector<float> cosine = std::vector<float>(kTrigTableSize);
    Trig() { ComputeTrigTables(sine.data(), cosine.data()); }
};

// Computed on first use and then shared, so FreeSynthTables between tests does not affect it.
const Trig& ReferenceTrig()
{
    static const Trig trig;
    return trig;
}

// The expected table, computed without touching a file or the program-wide copies. The sawtooth is
// summed from sines and the triangle from cosines; a shape other than sawtooth counts as triangle
// here and in the two helpers below.
std::vector<float> Computed(WaveShape shape)
{
    std::vector<float> table(kWaveTableValues);
    if (shape == WaveShape::kSawtooth)
        ComputeSawTable(table.data(), ReferenceTrig().sine.data());
    else
        ComputeTriangleTable(table.data(), ReferenceTrig().cosine.data());
    return table;
}

const char* PinnedHash(WaveShape shape)
{
    return shape == WaveShape::kSawtooth ? kSawSha256 : kTriangleSha256;
}

const float* TrigOf(WaveShape shape)
{
    return shape == WaveShape::kSawtooth ? ReferenceTrig().sine.data() : ReferenceTrig().cosine.data();
}

class SynthTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tables left by an earlier test would be returned as they are and hide the fill that this
        // test wants to see.
        FreeSynthTables();
        m_exported = g_bExportedProduct;
        m_exePath = g_exePath;
        m_dir = pf_test::ScratchDir("tables");
    }
    void TearDown() override
    {
        FreeSynthTables();
        g_bExportedProduct = m_exported;
        g_exePath = m_exePath;
    }

    std::string Path(const char* name) const { return m_dir + "/" + name; }

    BYTE m_exported = 0;
    CString m_exePath;
    std::string m_dir;
};

using pf_test::SetInstallFolder;

const WaveShape kShapes[] = {WaveShape::kSawtooth, WaveShape::kTriangle};

// ---------------------------------------------------------------------------
// Content

TEST_F(SynthTablesTest, NoteTableHoldsEqualTemperament)
{
    BuildSynthTables();
    const double* notes = GetNoteTable();
    ASSERT_NE(notes, nullptr);
    // Entry 69 is the starting point and therefore exact. Twelve steps away, at 81 and 57, the
    // rounding of repeated multiplication has built up, so those are compared with a tolerance.
    EXPECT_EQ(notes[69], 440.0);
    EXPECT_NEAR(notes[81], 880.0, 1e-9);
    EXPECT_NEAR(notes[57], 220.0, 1e-9);
    EXPECT_NEAR(notes[0], 8.1758, 1e-4);
    EXPECT_NEAR(notes[127], 12543.85, 0.01);
    // Each entry comes from its neighbour, not from 440 directly.
    const double ratio = std::pow(2.0, 1.0 / 12.0);
    // Exact comparison on purpose: computing 440 * 2^(n/12) directly could differ in the last
    // bits. Going down multiplies by 1 / ratio and does not divide by ratio, which can also round
    // differently.
    EXPECT_EQ(notes[70], 440.0 * ratio);
    EXPECT_EQ(notes[71], notes[70] * ratio);
    EXPECT_EQ(notes[68], 440.0 * (1.0 / ratio));
}

TEST_F(SynthTablesTest, TrigTablesAreOneCycle)
{
    BuildSynthTables();
    const float* sine = GetSineTable();
    const float* cosine = GetCosineTable();
    ASSERT_NE(sine, nullptr);
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(sine[0], 0.0f);
    // A cycle has 65536 entries, so a quarter is 16384 and three quarters are 49152.
    EXPECT_EQ(sine[16384], 1.0f);
    EXPECT_EQ(cosine[0], 1.0f);
    EXPECT_EQ(sine[49152], -1.0f);
    // Half a cycle is pi, which a double cannot hold exactly, so the sine there is tiny but need
    // not be zero.
    EXPECT_NEAR(sine[32768], 0.0f, 1e-7f);
    // The factor is 2 * pi / 65536. The sine is taken in double and narrowed to float at the end,
    // and the table has to match that bit for bit.
    for (int i : {1, 1000, 12345, 40000, 65535})
        EXPECT_EQ(sine[i], float(std::sin(i * 9.587379924285257e-05))) << i;
}

TEST_F(SynthTablesTest, WaveTablesAreNormalisedHarmonicSums)
{
    for (WaveShape shape : kShapes) {
        SCOPED_TRACE(WaveTableFileName(shape));
        const std::vector<float> table = Computed(shape);
        // Row 0 has no harmonics and is silent.
        EXPECT_TRUE(std::all_of(table.begin(), table.begin() + kWaveRowLength, [](float v) { return v == 0.0f; }));
        // One factor scales the whole table so that its highest value is exactly 1, not each row
        // by itself.
        EXPECT_EQ(*std::max_element(table.begin(), table.end()), 1.0f);
        EXPECT_GE(*std::min_element(table.begin(), table.end()), -1.0f);

        // Row 1 is the first harmonic alone, scaled by the table's factor.
        const float* row1 = table.data() + kWaveRowLength;
        const float* trig = TrigOf(shape);
        // The factor is read back where the first harmonic is 1. For the sawtooth that is a
        // quarter of a row, since 512 * 32 = 16384 in the sine table; for the triangle it is the
        // start, where the cosine is 1.
        const float scale = shape == WaveShape::kSawtooth ? row1[512] : row1[0];
        // A row has 2048 values for a cycle of 65536, hence every 32nd trig entry.
        for (int n = 0; n < kWaveRowLength; ++n)
            ASSERT_EQ(row1[n], trig[32 * n] * scale) << n;
    }
    // The triangle's peak is its last row at the start of the cycle.
    EXPECT_EQ(Computed(WaveShape::kTriangle)[size_t(255) * kWaveRowLength], 1.0f);
}

// ---------------------------------------------------------------------------
// Files

TEST_F(SynthTablesTest, ComputedFilesArePinnedAndReadBack)
{
    for (WaveShape shape : kShapes) {
        SCOPED_TRACE(WaveTableFileName(shape));
        const std::string path = Path(WaveTableFileName(shape));
        std::vector<float> table(kWaveTableValues);
        // The scratch folder has no such file yet, so the table is computed and written.
        EXPECT_FALSE(FillWaveTable(shape, table.data(), TrigOf(shape), CString(path.c_str())));
        const std::vector<uint8_t> file = pf_test::ReadFileBytes(path);
        // 256 rows of 2048 floats at 4 bytes each: the file is the bare table with no header,
        // which the comparison with memory below relies on.
        ASSERT_EQ(file.size(), 2097152u);
        EXPECT_EQ(HexDigest(file), PinnedHash(shape));
        EXPECT_EQ(std::memcmp(file.data(), table.data(), file.size()), 0);

        // 7 lies outside the range of a table, so a value that the read left untouched would show
        // up.
        std::vector<float> again(kWaveTableValues, 7.0f);
        EXPECT_TRUE(FillWaveTable(shape, again.data(), TrigOf(shape), CString(path.c_str())));
        EXPECT_EQ(again, table);
    }
}

TEST_F(SynthTablesTest, BadFilesAreComputedAndWrittenAgain)
{
    // 0.25 is acceptable everywhere, so a case fails for its one bad value or its length and for
    // nothing else.
    std::vector<float> valid(kWaveTableValues, 0.25f);
    auto withValue = [&](float v) {
        std::vector<float> t = valid;
        // An index well inside the table, in row 60, so checking the first or last values would
        // not find it.
        t[123456] = v;
        return t;
    };
    struct Case {
        const char* name;
        std::vector<float> values;
        size_t bytes;   // written of values
    };
    const Case cases[] = {
        {"short", valid, 100},
        {"one-value-short", valid, kWaveTableBytes - 4},
        {"nan", withValue(std::numeric_limits<float>::quiet_NaN()), kWaveTableBytes},
        {"infinite", withValue(-std::numeric_limits<float>::infinity()), kWaveTableBytes},
        {"above-one", withValue(1.5f), kWaveTableBytes},
        {"below-minus-one", withValue(-1.0001f), kWaveTableBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("saw2KtablePF.dat");
        // Replaces the good file that the previous case left at this path.
        pf_test::WriteFileBytes(path, c.values.data(), c.bytes);
        std::vector<float> table(kWaveTableValues);
        EXPECT_FALSE(FillWaveTable(WaveShape::kSawtooth, table.data(), TrigOf(WaveShape::kSawtooth),
                                   CString(path.c_str())));
        // Nothing of the rejected file may remain in the result, and the file on disk must be the
        // pinned one again.
        EXPECT_EQ(table, Computed(WaveShape::kSawtooth));
        EXPECT_EQ(HexDigest(pf_test::ReadFileBytes(path)), kSawSha256);
    }

    // A longer file is not a table either.
    std::vector<float> longer(kWaveTableValues + 1, 0.0f);
    // One float too many, 2,097,156 bytes. The values themselves are in range, so the length alone
    // must cause the refusal.
    pf_test::WriteFileBytes(Path("long.dat"), longer.data(), longer.size() * sizeof(float));
    std::vector<float> table(kWaveTableValues);
    EXPECT_FALSE(ReadWaveTableFile(CString(Path("long.dat").c_str()), table.data()));
}

// Whatever stands at the table's temporary name, a link to a file of the
// user's or the part a killed write left, goes; a link is never followed.
TEST_F(SynthTablesTest, TheWriteNeverFollowsALinkAtItsTemporaryName)
{
    const std::string path = Path("saw2KtablePF.dat");
    const std::string temporary = path + ".saving";
    const std::string victim = Path("victim.txt");
    struct Case {
        const char* name;
        bool link;
    };
    for (const Case& c : {Case{"link", true}, Case{"left part", false}}) {
        SCOPED_TRACE(c.name);
        pf_test::WriteFileText(victim, "the user's own");
        // The first case leaves a valid table here. Without the removal the second would read it,
        // return true and not reach the write.
        std::remove(path.c_str());
        if (c.link)
            ASSERT_EQ(::symlink(victim.c_str(), temporary.c_str()), 0);
        else
            pf_test::WriteFileText(temporary, "part of a table");
        std::vector<float> table(kWaveTableValues);
        EXPECT_FALSE(FillWaveTable(WaveShape::kSawtooth, table.data(), TrigOf(WaveShape::kSawtooth),
                                   CString(path.c_str())));
        // Writing through the link would have replaced this text with table bytes.
        EXPECT_EQ(pf_test::ReadFileText(victim), "the user's own");
        struct stat info {};
        // lstat looks at the name itself; stat would follow a link and report the regular file
        // behind it.
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(HexDigest(pf_test::ReadFileBytes(path)), kSawSha256);
        EXPECT_FALSE(Exists(temporary));
    }
}

// The file is only a cache: when the write fails the caller still gets the full table, and the
// missing folder is not created. The return value is false, as after any computed fill, so it does
// not tell whether the write worked.
TEST_F(SynthTablesTest, AFolderThatCannotBeWrittenStillGivesTheTable)
{
    const std::string path = m_dir + "/missing-folder/tri2KtablePF.dat";
    std::vector<float> table(kWaveTableValues);
    EXPECT_FALSE(FillWaveTable(WaveShape::kTriangle, table.data(), TrigOf(WaveShape::kTriangle),
                               CString(path.c_str())));
    EXPECT_EQ(table, Computed(WaveShape::kTriangle));
    EXPECT_FALSE(Exists(path));
}

// ---------------------------------------------------------------------------
// The program-wide tables

TEST_F(SynthTablesTest, AnExportedProductFillsBesideTheProgramOnTheCallersThread)
{
    g_bExportedProduct = 1;
    // Only the folder part counts: "product" is cut off and need not exist.
    g_exePath = CString((m_dir + "/product").c_str());
    EXPECT_EQ(GetWaveTableFolder(), CString(m_dir.c_str()));

    LoadSawTable();
    // Filled before LoadSawTable returned.
    EXPECT_EQ(HexDigest(pf_test::ReadFileBytes(Path("saw2KtablePF.dat"))), kSawSha256);
    const float* saw = GetSawTable();
    // No LoadTriangleTable came before this; the getter starts the fill itself when the table is
    // not there.
    const float* triangle = GetTriangleTable();
    ASSERT_NE(saw, nullptr);
    ASSERT_NE(triangle, nullptr);
    EXPECT_EQ(std::vector<float>(saw, saw + kWaveTableValues), Computed(WaveShape::kSawtooth));
    EXPECT_EQ(HexDigest(pf_test::ReadFileBytes(Path("tri2KtablePF.dat"))), kTriangleSha256);

    // Generated code addresses every table as a 32-bit number.
    const void* tables[] = {GetSineTable(), GetCosineTable(), GetNoteTable(), saw, triangle};
    for (const void* table : tables) {
        ASSERT_NE(table, nullptr);
        EXPECT_LT(reinterpret_cast<uintptr_t>(table), kTwoGiB);
        // The end of the table matters too, since code adds an index to the address. The size used
        // is that of a wave table.
        EXPECT_LT(reinterpret_cast<uintptr_t>(table) + kWaveTableBytes, kTwoGiB);
    }
}

TEST_F(SynthTablesTest, TheAuthoringToolFillsOnAWorkerAndReadersWaitForIt)
{
    g_bExportedProduct = 0;
    SetInstallFolder(m_dir);
    EXPECT_EQ(GetWaveTableFolder(), CString(m_dir.c_str()));

    // A valid file is read, not computed: every value 0.5 proves it.
    const std::vector<float> halves(kWaveTableValues, 0.5f);
    // The content is deliberately not a triangle: getting it back unchanged shows that a file is
    // checked for length and range, not for its shape.
    pf_test::WriteFileBytes(Path("tri2KtablePF.dat"), halves.data(), kWaveTableBytes);

    LoadSawTable();
    // A repeated load must not start a second fill or replace the table; the pointer comparison at
    // the end checks the latter.
    LoadSawTable();
    LoadTriangleTable();
    const float* saw = GetSawTable();
    ASSERT_NE(saw, nullptr);
    // The getter may be called right after the load, so it has to wait until the worker has
    // finished, or part of the table would differ.
    EXPECT_EQ(std::vector<float>(saw, saw + kWaveTableValues), Computed(WaveShape::kSawtooth));
    EXPECT_TRUE(Exists(Path("saw2KtablePF.dat")));
    const float* triangle = GetTriangleTable();
    ASSERT_NE(triangle, nullptr);
    EXPECT_EQ(std::vector<float>(triangle, triangle + kWaveTableValues), halves);
    EXPECT_EQ(GetSawTable(), saw) << "a table is filled once";
}

TEST_F(SynthTablesTest, TheProgramMayEndWhileAFillRuns)
{
    // The threadsafe style runs the test binary again for the child process, which suits a
    // statement that starts a thread of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    g_bExportedProduct = 0;
    SetInstallFolder(m_dir);
    // The child exits with the fill possibly still running. It has to end with code 0 and neither
    // crash nor abort; the empty pattern accepts whatever it prints.
    EXPECT_EXIT(
        {
            LoadSawTable();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(SynthTablesTest, FreedTablesCanBeBuiltAgain)
{
    g_bExportedProduct = 1;
    g_exePath = CString((m_dir + "/product").c_str());
    BuildSynthTables();
    LoadTriangleTable();
    ASSERT_NE(GetSineTable(), nullptr);
    FreeSynthTables();
    // After a free these getters return nullptr and do not rebuild, so BuildSynthTables has to be
    // called again before they are used.
    EXPECT_EQ(GetSineTable(), nullptr);
    EXPECT_EQ(GetNoteTable(), nullptr);
    BuildSynthTables();
    ASSERT_NE(GetSineTable(), nullptr);
    EXPECT_EQ(GetSineTable()[16384], 1.0f);
    // The triangle was freed as well and is not loaded explicitly this time, so the getter has to
    // bring it back.
    EXPECT_EQ(std::vector<float>(GetTriangleTable(), GetTriangleTable() + kWaveTableValues),
              Computed(WaveShape::kTriangle));
}

// Assembler texts name the tables ("add eax,sine;"): once built, the tables'
// addresses are what the assemblers write for them.
TEST_F(SynthTablesTest, AssemblersWriteTheTablesAddresses)
{
    g_bExportedProduct = 1;
    g_exePath = CString((m_dir + "/product").c_str());
    BuildSynthTables();
    struct Case {
        int kind;
        const void* table;
    };
    // The getters run while this list is built, so the wave tables are filled before their
    // addresses are compared. A kind without a table of its own is expected to give 0.
    const Case cases[] = {
        {kTableSine, GetSineTable()},
        {kTableSawtooth, GetSawTable()},
        {kTableTriangle, GetTriangleTable()},
        {kTableOther, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetAsmTableAddress(c.kind), c.table ? pf::Low32(c.table) : 0u) << c.kind;
    FreeSynthTables();
    // A freed table must read as 0, so that newly assembled code does not get a stale address.
    EXPECT_EQ(GetAsmTableAddress(kTableSine), 0u);
}

// An exported product uses the program's folder and ignores the schematic path; the authoring tool
// uses the schematic's folder. The path is cut at its last separator, slash or backslash.
TEST_F(SynthTablesTest, DefaultFolderFollowsTheProductAndTheSchematic)
{
    g_bExportedProduct = 1;
    g_exePath = CString("/opt/product/synth");
    EXPECT_EQ(GetDefaultFolder("/home/user/patches/a.vpf"), CString("/opt/product"));
    g_bExportedProduct = 0;
    EXPECT_EQ(GetDefaultFolder("/home/user/patches/a.vpf"), CString("/home/user/patches"));
    EXPECT_EQ(GetDefaultFolder("C:\\Patches\\b.vpf"), CString("C:\\Patches"));
}

} // namespace
