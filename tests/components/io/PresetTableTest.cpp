// The preset text file format: the kept files in tests/fixtures/presets are
// the exact bytes the writer produces, and the reader fills parameters held
// in memory from them and from hand-made texts.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale.h>
#include <string>
#include <vector>

#include "../../../fuzz/PresetTextFuzz.h"
#include "components/data/MutatedInputs.h"
#include "components/io/presets/PresetTable.h"
#include "support/TestEnv.h"

namespace {

using pf::presets::PresetLoad;
using pf::presets::PresetOptions;
using pf::presets::PresetTarget;
using pf::presets::ReadPresetFile;
using pf::presets::WritePresetTable;
using pf_fuzz::MemoryPresetTarget;

// Returns the whole file as one string, so comparisons against it also cover tabs and line ends.
std::string Golden(const std::string& name)
{
    return pf_test::ReadFileText(pf_test::FixturesDir() + "/presets/" + name);
}

// Turns CR LF into plain LF, which gives the reader the same table with the other line end.
std::string WithoutCarriageReturns(std::string text)
{
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

// Values are indexed by program and then by element, so A is 0.5 in the first program and 0.25 in
// the second. Targets hands out pointers into this object, which must outlive their use.
struct TwoParams {
    MemoryPresetTarget a{"A", false, {{0.5f}, {0.25f}}};
    MemoryPresetTarget b{"B", false, {{1.0f}, {0.0f}}};
    std::vector<PresetTarget*> Targets() { return {&a, &b}; }
};

// Two programs of two elements each. The file turns this round: a row is an element and a column a
// program, so the first row holds 0.1 and 0.3.
struct ArrayParam {
    MemoryPresetTarget c{"C", true, {{0.1f, 0.2f}, {0.3f, 0.4f}}};
    std::vector<PresetTarget*> Targets() { return {&c}; }
};

// The two options are, in order, current program only and order numbers. Order numbers are set
// between the writes because only the second and fourth files carry them. The array files get no
// names, so their columns are numbered.
TEST(PresetTable, WritesTheKeptFiles)
{
    TwoParams two;
    EXPECT_EQ(WritePresetTable(two.Targets(), {false, false}, {"Lead", "Pad"}), Golden("two-params.txt"));
    two.a.m_order = 3;
    two.b.m_order = 1;
    EXPECT_EQ(WritePresetTable(two.Targets(), {false, true}, {"Lead", "Pad"}), Golden("ordering.txt"));
    ArrayParam array;
    array.c.m_order = 5;
    EXPECT_EQ(WritePresetTable(array.Targets(), {false, false}, {}), Golden("array.txt"));
    EXPECT_EQ(WritePresetTable(array.Targets(), {false, true}, {}), Golden("array-ordering.txt"));
}

// A full table ends each column with a tab and numbers the programs that have no name. Writing
// only the current program gives a single column with no tab after it.
TEST(PresetTable, ProgramColumnsOfTheHeader)
{
    const std::string header = "Parameter\tType\t";
    struct Case {
        std::vector<std::vector<float>> programs;
        int current;
        bool currentOnly;
        std::vector<std::string> names;
        std::string columns;
    };
    // For the current program alone, a single name is used whatever the index, and from a longer
    // list the name at that index is taken. Index 2 with two names, or index -1, finds none and
    // gives "1", which numbers the column and not the program.
    const Case cases[] = {
        {{{0}, {0}}, 0, false, {}, "1\t2\t"},
        {{{0}, {0}, {0}}, 0, false, {"Lead"}, "Lead\t2\t3\t"},
        {{{0}, {0}}, 1, true, {"Only"}, "Only"},
        {{{0}, {0}}, 1, true, {"Lead", "Pad"}, "Pad"},
        {{{0}, {0}, {0}}, 2, true, {"Lead", "Pad"}, "1"},
        {{{0}, {0}}, 1, true, {}, "1"},
        {{{0}, {0}}, -1, true, {"Lead", "Pad"}, "1"},
    };
    for (const Case& c : cases) {
        MemoryPresetTarget target("A", false, c.programs);
        target.m_currentProgram = c.current;
        const std::string text = WritePresetTable({&target}, {c.currentOnly, false}, c.names);
        // Takes what lies between the fixed header and the line end, trailing tabs included, since
        // those tabs are part of what is compared.
        const size_t at = text.find(header);
        ASSERT_NE(at, std::string::npos);
        const size_t end = text.find("\r\n", at);
        EXPECT_EQ(text.substr(at + header.size(), end - at - header.size()), c.columns) << c.columns;
    }
}

TEST(PresetTable, CurrentProgramOnlyWritesTheCurrentValues)
{
    MemoryPresetTarget a("A", false, {{0.5f}, {0.25f}});
    MemoryPresetTarget c("C", true, {{1, 2}, {3, 4}});
    a.m_current = {0.75f};
    c.m_current = {5, 6};
    EXPECT_EQ(WritePresetTable({&a, &c}, {true, false}, {}),
        "Preset Table Format\r\nNumber of programs = 1\r\nNumber of parameters = 2\r\n\r\n"
        "Parameter\tType\t1\r\nA\tFloat\t0.750000\r\nC\tFloat Array "
        "(2)\r\n1\t\t5.000000\r\n2\t\t6.000000\r\n");
}

// E and F have no programs but still count among the four parameters and keep their rows, the
// array with size 0. H does not store in presets, so it is missing from both the count and the
// rows. If no target stores, the result is an empty string and not a bare header.
TEST(PresetTable, RowsWithoutProgramsAndUnselectedParameters)
{
    MemoryPresetTarget a("A", false, {{1}});
    MemoryPresetTarget empty("E", false, {});
    MemoryPresetTarget emptyArray("F", true, {});
    MemoryPresetTarget hidden("H", false, {{9}});
    MemoryPresetTarget b("B", false, {{2}});
    hidden.m_stores = false;
    EXPECT_EQ(WritePresetTable({&a, &empty, &emptyArray, &hidden, &b}, {false, false}, {}),
        "Preset Table Format\r\nNumber of programs = 1\r\nNumber of parameters = 4\r\n\r\n"
        "Parameter\tType\t1\t\r\nA\tFloat\t1.000000\r\nE\tFloat\t\r\nF\tFloat Array "
        "(0)\r\nB\tFloat\t2.000000\r\n");
    EXPECT_EQ(WritePresetTable({&hidden}, {false, false}, {}), "");
    EXPECT_FALSE(pf::presets::AnyStoresInPresets({&hidden}));
    EXPECT_TRUE(pf::presets::AnyStoresInPresets({&hidden, &a}));
}

// German numbers use a decimal comma, so formatting or parsing that followed the locale would
// write 0,5 or stop reading at the point. uselocale changes the calling thread only, and both the
// writer and the reader run while it is in force.
TEST(PresetTable, WritesTheSameBytesInAnyNumericLocale)
{
    locale_t german = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", locale_t(nullptr));
    if (!german)
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    ArrayParam array;
    const std::string expected = WritePresetTable(array.Targets(), {false, true}, {});
    locale_t previous = uselocale(german);
    const std::string written = WritePresetTable(array.Targets(), {false, true}, {});
    TwoParams two;
    const std::string twoFile = Golden("two-params.txt");
    const PresetLoad load = ReadPresetFile(twoFile, two.Targets(), {});
    // The old locale goes back first, because a locale must not be freed while the thread still
    // uses it. Doing this before the checks also keeps their messages out of the German locale.
    uselocale(previous);
    freelocale(german);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(load.programCount, 2);
    EXPECT_FLOAT_EQ(two.a.m_programs[1][0], 0.25f);
}

TEST(PresetTable, SpecialValuesAreWrittenAndReadBack)
{
    // 1e30 has no exact float, so the text shows the full decimal value of the nearest one.
    // Infinity and NaN are written as words.
    MemoryPresetTarget a("A", false, {{-0.0f}, {1e30f}, {INFINITY}, {-INFINITY}, {NAN}});
    const std::string text = WritePresetTable({&a}, {false, false}, {});
    EXPECT_NE(text.find("A\tFloat\t-0.000000\t1000000015047466219876688855040.000000\tinf\t-inf\tnan\r\n"),
        std::string::npos)
        << text;
    // Starts every program at 1, a value the text does not contain, so a program that was not read
    // would show.
    MemoryPresetTarget back("A", false, {{1}, {1}, {1}, {1}, {1}});
    ReadPresetFile(text, {&back}, {});
    // Zero and minus zero compare equal, and NaN equals nothing, not even itself, so these two
    // need signbit and isnan.
    EXPECT_TRUE(std::signbit(back.m_programs[0][0]));
    EXPECT_EQ(back.m_programs[1][0], 1e30f);
    EXPECT_EQ(back.m_programs[2][0], INFINITY);
    EXPECT_EQ(back.m_programs[3][0], -INFINITY);
    EXPECT_TRUE(std::isnan(back.m_programs[4][0]));
}

// Both line ends must give the same result, and the names come back joined by CR LF even when the
// file had only LF. A has its second program current, so its current value becomes 0.25, and each
// parameter is reapplied once.
TEST(PresetTable, ReadsTheKeptTableWithEitherLineEnd)
{
    for (const std::string& text :
        {Golden("two-params.txt"), WithoutCarriageReturns(Golden("two-params.txt"))}) {
        MemoryPresetTarget a("A", false, {{0}, {0}});
        MemoryPresetTarget b("B", false, {{0}, {0}});
        a.m_currentProgram = 1;
        const PresetLoad load = ReadPresetFile(text, {&a, &b}, {});
        EXPECT_TRUE(load.tableLayout);
        EXPECT_FALSE(load.fileHasOrdering);
        EXPECT_EQ(load.programCount, 2);
        EXPECT_EQ(load.loadedNames, std::optional<std::string>("Lead\r\nPad"));
        EXPECT_EQ(a.m_programs, (std::vector<std::vector<float>>{{0.5f}, {0.25f}}));
        EXPECT_EQ(b.m_programs, (std::vector<std::vector<float>>{{1.0f}, {0.0f}}));
        EXPECT_EQ(a.m_current, std::vector<float>{0.25f});
        EXPECT_EQ(a.m_reapplies, 1);
        EXPECT_EQ(b.m_reapplies, 1);
    }
}

// The file carries order numbers in both rounds. Unless they are asked for, the targets stay at
// -1, while the values are read correctly past them either way.
TEST(PresetTable, OrderNumbersAreTakenOnlyWhenAskedFor)
{
    for (const bool ordering : {false, true}) {
        TwoParams two;
        ReadPresetFile(Golden("ordering.txt"), two.Targets(), {false, ordering});
        EXPECT_EQ(two.a.m_order, ordering ? 3 : -1);
        EXPECT_EQ(two.b.m_order, ordering ? 1 : -1);
        EXPECT_EQ(two.a.m_programs, (std::vector<std::vector<float>>{{0.5f}, {0.25f}}));
    }
    ArrayParam array;
    // ArrayParam starts with the very values the file holds, so they are zeroed to make sure the
    // check sees what was read.
    array.c.m_programs = {{0, 0}, {0, 0}};
    ReadPresetFile(Golden("array-ordering.txt"), array.Targets(), {false, true});
    EXPECT_EQ(array.c.m_order, 5);
    EXPECT_EQ(array.c.m_programs, (std::vector<std::vector<float>>{{0.1f, 0.2f}, {0.3f, 0.4f}}));
}

// No target is called X, so its row is passed over and the rows after it still find their
// parameters. The rows of C are elements: "1 2" and "3 4" become {1, 3} for the first program and
// {2, 4} for the second.
TEST(PresetTable, UnknownRowsAreSkippedAndCurrentOnlyFillsTheCurrentProgram)
{
    const std::string text = "Preset Table Format\nNumber of programs = 2\nNumber of parameters = 4\n\n"
                             "Parameter\tType\t1\t2\t\nA\tFloat\t0.5\t0.25\nX\tFloat\t7\t8\n"
                             "C\tFloat Array (2)\n1\t\t1\t2\n2\t\t3\t4\nB\tFloat\t1\t0\n";
    MemoryPresetTarget a("A", false, {{0}, {0}});
    MemoryPresetTarget b("B", false, {{0}, {0}});
    MemoryPresetTarget c("C", true, {{0, 0}, {0, 0}});
    ReadPresetFile(text, {&a, &b, &c}, {});
    EXPECT_EQ(a.m_programs, (std::vector<std::vector<float>>{{0.5f}, {0.25f}}));
    EXPECT_EQ(b.m_programs, (std::vector<std::vector<float>>{{1.0f}, {0.0f}}));
    EXPECT_EQ(c.m_programs, (std::vector<std::vector<float>>{{1, 3}, {2, 4}}));

    MemoryPresetTarget a2("A", false, {{0}, {0}});
    MemoryPresetTarget b2("B", false, {{0}, {0}});
    MemoryPresetTarget c2("C", true, {{0, 0}, {0, 0}});
    a2.m_currentProgram = b2.m_currentProgram = c2.m_currentProgram = 1;
    // With only the current program asked for, the first value column goes into whichever program
    // is current, here the second. A gets 0.5 there, its first program stays 0, and the 0.25 of
    // the second column is not used.
    ReadPresetFile(text, {&a2, &b2, &c2}, {true, false});
    EXPECT_EQ(a2.m_programs, (std::vector<std::vector<float>>{{0}, {0.5f}}));
    EXPECT_EQ(b2.m_programs, (std::vector<std::vector<float>>{{0}, {1.0f}}));
    EXPECT_EQ(c2.m_programs, (std::vector<std::vector<float>>{{0, 0}, {1, 3}}));
    EXPECT_EQ(c2.m_current, (std::vector<float>{1, 3}));
    EXPECT_EQ(c2.m_reapplies, 1);
}

// No option selects the layout; the reader tells it from the text and reports it in tableLayout.
// This layout yields no program names, so loadedNames has no value. The current program of C is
// its second, so 9 and 10 also become its current values.
TEST(PresetTable, ReadsTheColumnLayout)
{
    MemoryPresetTarget a("A", false, {{0}, {0}, {0}});
    MemoryPresetTarget c("C", true, {{0, 0}, {0, 0}});
    c.m_currentProgram = 1;
    const PresetLoad load = ReadPresetFile(Golden("columns.txt"), {&a, &c}, {});
    EXPECT_FALSE(load.tableLayout);
    EXPECT_FALSE(load.loadedNames.has_value());
    EXPECT_EQ(a.m_programs, (std::vector<std::vector<float>>{{0.1f}, {0.2f}, {0.3f}}));
    EXPECT_EQ(c.m_programs, (std::vector<std::vector<float>>{{7, 8}, {9, 10}}));
    EXPECT_EQ(c.m_current, (std::vector<float>{9, 10}));
    EXPECT_EQ(a.m_reapplies, 1);
}

TEST(PresetTable, OnlyAStoredValueReappliesTheColumnLayout)
{
    // N has no programs, so no value of its blocks goes anywhere.
    const std::string text = "Preset Column Format\nNumber of programs = 2\nNumber of parameters = 2\n\n"
                             "N\nFloat Array\nNumber of arrays = 2\nArray size = 1\n5\n6\n"
                             "N\nFloat\nSize = 2\n7\n8\n";
    MemoryPresetTarget none("N", true, {});
    // Both blocks match N by name, but a match alone is not enough: with no value stored, the
    // target is not reapplied.
    ReadPresetFile(text, {&none}, {});
    EXPECT_EQ(none.m_reapplies, 0);
    EXPECT_TRUE(pf_fuzz::FuzzPresetText(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The counts go up to 2147483647, the largest signed 32-bit value, with only a few values behind
// them. The reader must end with the text and not loop or allocate by the count, and the targets
// must keep their two programs and two elements.
TEST(PresetTable, HugeCountsStopAtTheEndOfTheFile)
{
    // The last text repeats this five times, about 50 million characters, so a reader that scanned
    // the rest of the text again for each field would take far too long.
    const std::string tabs(10 * 1000 * 1000, '\t');
    const std::string texts[] = {
        "Preset Table Format\nNumber of programs = 2\nNumber of parameters = 2147483647\n\n"
        "Parameter\tType\t\nA\tFloat\t1\t2\nB\tFloat\t3\n",
        "Preset Table Format\nNumber of programs = 2\nNumber of parameters = 1\n\n"
        "Parameter\tType\t\nC\tFloat Array (2147483647)\n1\t\t5\t6\n",
        "Preset Column Format\nNumber of programs = 2147483647\nNumber of parameters = 2147483647\n\nC\n"
        "Float Array\nNumber of arrays = 2147483647\nArray size = 2147483647\n1\n2\n",
        "Preset Column Format\nNumber of programs = 1\nNumber of parameters = 3\n\nA\nFloat Array\n"
        "Number of arrays = 2147483647\nArray size = 0\nA\nFloat\nSize = 2147483647\n4\n",
        "Preset Table Format\nNumber of programs = 2\nNumber of parameters = 2\n\n" + tabs + "\nA\t" + tabs
            + "Float" + tabs + "1" + tabs + "\n" + tabs,
    };
    for (const std::string& text : texts) {
        MemoryPresetTarget a("A", false, {{0}, {0}});
        MemoryPresetTarget c("C", true, {{0, 0}, {0, 0}});
        ReadPresetFile(text, {&a, &c}, {});
        EXPECT_EQ(a.m_programs.size(), 2u);
        EXPECT_EQ(c.m_programs.size(), 2u);
        EXPECT_EQ(c.m_programs[0].size(), 2u);
    }
}

TEST(PresetTable, WhatIsSavedLoadsBackTheSame)
{
    // These values are exact in six decimals, 0.125 and -3.5 for instance, so the loaded floats
    // can be compared for equality.
    MemoryPresetTarget a("A", false, {{0.125f}, {-3.5f}, {42}});
    MemoryPresetTarget b("B", false, {{1}, {2}, {3}});
    MemoryPresetTarget d("D", false, {{-1}, {0}, {1}});
    MemoryPresetTarget c("C", true, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    a.m_order = 2;
    c.m_order = 7;
    const std::vector<PresetTarget*> targets = {&a, &b, &d, &c};
    const std::string text = WritePresetTable(targets, {false, true}, {"x", "y", "z"});
    MemoryPresetTarget a2("A", false, {{0}, {0}, {0}});
    MemoryPresetTarget b2("B", false, {{0}, {0}, {0}});
    MemoryPresetTarget d2("D", false, {{0}, {0}, {0}});
    MemoryPresetTarget c2("C", true, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    const std::vector<PresetTarget*> loaded = {&a2, &b2, &d2, &c2};
    ReadPresetFile(text, loaded, {false, true});
    for (size_t i = 0; i < targets.size(); ++i) {
        // The cast holds because both lists contain only MemoryPresetTarget objects, in the same
        // order.
        auto* from = static_cast<MemoryPresetTarget*>(targets[i]);
        auto* to = static_cast<MemoryPresetTarget*>(loaded[i]);
        EXPECT_EQ(to->m_programs, from->m_programs) << from->m_name;
        EXPECT_EQ(to->m_order, from->m_order) << from->m_name;
    }
    // Writing the loaded targets again must give the same text, which also covers anything the
    // comparison by field leaves out.
    EXPECT_EQ(WritePresetTable(loaded, {false, true}, {"x", "y", "z"}), text);
}

TEST(PresetTable, FuzzEntryHoldsOnMutatedFiles)
{
    std::vector<std::string> seeds;
    for (const char* name :
        {"two-params.txt", "ordering.txt", "array.txt", "array-ordering.txt", "columns.txt"})
        seeds.push_back(Golden(name));
    // The character set holds the tabs, line ends, digits and signs the format is built from, so
    // changed files can still look like presets. ASSERT stops at the first input that fails.
    for (const auto& input : pf_data_test::MutatedInputs(seeds, 300, "\t\r\n=()-.0123456789 ACFN", 51))
        ASSERT_TRUE(pf_fuzz::FuzzPresetText(input.data(), input.size()));
}

} // namespace
