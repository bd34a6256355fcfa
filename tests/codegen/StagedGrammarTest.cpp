/*
 * Pins down which texts the staged assembler's grammar accepts and where it gives up. The texts
 * run through AssembleText, so both passes see them, and the outcome is read from the stop
 * offsets, the stage bytes, the label table and the block's lists of inputs, outputs and
 * variables. Reading goes statement by statement: those before the first refused one keep their
 * effect, and those after it have none.
 */
#include "codegen/assemblers/StagedGrammar.h"

#include <gtest/gtest.h>

#include <string>

#include "codegen/StagedTestSupport.h"

using namespace staged_test;

namespace {

// A text, the offset where reading stops, and the stage-1 bytes of what was
// read before.
struct SStopCase {
    const char* text;
    // Offset of the refused statement's first character, past the blanks before it: 6 for "fsin;
    // ret;" but 5 for "fsin;fcos". A text read to its end gives its length, 11 for "fsin; fcos;".
    // An unclosed block comment does not pass for a blank, so the offset stays in front of it.
    int stop;
    const char* hex;
};

// clang-format off
const SStopCase kStopCases[] = {
    {"",                                             0, ""},
    {"  // only a comment\r\n /* and a block */ ",   40, ""},
    {"fsin; fcos;",                                  11, "D9 FE D9 FF"},
    {"fsin;fcos",                                    5, "D9 FE"},           // no ";"
    {"MOVAPS xmm0,xmm1;",                            0, ""},                // capitals are no mnemonic
    {"fsin; Fsin;",                                  6, "D9 FE"},
    {"movaps xmm0,in_0;",                            0, ""},                // a name ends before "_"
    {"fsin; /* not closed",                          6, "D9 FE"},
    {"fsin; ret;",                                   6, "D9 FE"},           // not a staged form
    {"fsin; stage 4;",                               6, "D9 FE"},
    {"fsin; stage -1;",                              6, "D9 FE"},
    {"fsin; stage 99999999999;",                     6, "D9 FE"},
    {"fsin; stage 2",                                6, "D9 FE"},
    {"fsin; float a[0];",                            6, "D9 FE"},
    {"fsin; float a[-3];",                           6, "D9 FE"},
    {"fsin; float a[16777217];",                     6, "D9 FE"},           // beyond the array limit
    {"fsin; float x;",                               6, "D9 FE"},
    {"fsin; int x=1.5;",                             6, "D9 FE"},
    {"fsin; int x=0x10;",                            6, "D9 FE"},           // hex only for "and"
    {"fsin; memout x;",                              6, "D9 FE"},           // no Mem output
    {"fsin; fld x[4];",                              6, "D9 FE"},           // lanes 0 to 3
    {"fsin; cmpps xmm0,xmm1,8;",                     6, "D9 FE"},
    {"fsin; fld st(8);",                             6, "D9 FE"},
    {"fsin; jz 12;",                                 6, "D9 FE"},           // only "jnz" takes a number
    {"fsin; jz 1abc;",                               6, "D9 FE"},
    {"fsin; mov eax,0x10;",                          6, "D9 FE"},
    {"fsin; cmp eax,sine;",                          6, "D9 FE"},
    {"fsin; push esi;",                              6, "D9 FE"},
    {"fsin; a b:",                                   6, "D9 FE"},
    {"fsin; movaps xmm0, xmm 1;",                    6, "D9 FE"},
    {"fsin; mov eax,[ebp + 4];",                     6, "D9 FE"},
    {"f sin;",                                       0, ""},
};
// clang-format on

} // namespace

TEST(StagedGrammarTest, ReadingStopsAtTheFirstStatementNothingMatches)
{
    for (const SStopCase& c : kStopCases) {
        SCOPED_TRACE(c.text);
        SAssembly assembly = AssembleText(c.text);
        EXPECT_EQ(assembly.sizingStop, c.stop);
        EXPECT_EQ(assembly.emittingStop, c.stop);
        EXPECT_EQ(StageHex(*assembly.block, 1), c.hex);
    }
}

TEST(StagedGrammarTest, CommentsAndBlanksMayStandBeforeEveryToken)
{
    SAssembly assembly
        = AssembleText("movaps/*a*/xmm1 // b\r\n , /* c */ xmm2 ;\r\nstage/**/2 ;fld\tx [ 3 ] ;");
    EXPECT_EQ(StageHex(*assembly.block, 1), "0F 28 CA");
    EXPECT_EQ(StageHex(*assembly.block, 2), "D9 85 00 00 00 00");
    // The lane is kept in the variable's reference; the four displacement bytes checked above are
    // 0 whatever the lane, as the variable is unbound.
    EXPECT_EQ(assembly.block->m_vars[0]->GetRefWord(0), 3);
}

// Visits the stages out of order, 1, 2, 0, 3, with a different instruction in each, so code put in
// the wrong stage shows up. A plus sign before the number is accepted, whereas "stage -1;" and
// "stage 4;" stop the reading.
TEST(StagedGrammarTest, StageStatementsWithAndWithoutBlank)
{
    SAssembly assembly = AssembleText("stage1; fsin; stage 2; fcos; stage0; fld1; stage +3; fxch;");
    EXPECT_EQ(StageHex(*assembly.block, 1), "D9 FE");
    EXPECT_EQ(StageHex(*assembly.block, 2), "D9 FF");
    EXPECT_EQ(StageHex(*assembly.block, 0), "D9 E8");
    EXPECT_EQ(StageHex(*assembly.block, 3), "D9 C9");
}

// What follows the word decides: "stage1:" is a label here, while "stage1;" switches the stage. A
// colon by itself declares a label with an empty name.
TEST(StagedGrammarTest, LabelsAreAnyLettersAndDigits)
{
    SAssembly assembly = AssembleText("start1: fsin; 123: : stage1: end:");
    const CStagedLabels& labels = assembly.labels;
    // Both passes are handed the same table, so a count of five also shows that no label is
    // entered twice.
    ASSERT_EQ(labels.GetCount(), 5);
    EXPECT_EQ(labels.m_names, (CStringArray{"start1", "123", "", "stage1", "end"}));
    // Offsets count code bytes, not characters: "fsin;" takes two, and the labels behind it, with
    // no code between them, all stand at 2.
    EXPECT_EQ(labels.m_offsets, (std::vector<int32_t>{0, 2, 2, 2, 2}));
    // A label starting with a digit can be declared but not jumped to.
    EXPECT_EQ(AssembleText("1a: jz 1a;").sizingStop, 4);
}

TEST(StagedGrammarTest, DeclarationsAppendInputsOutputsAndVariables)
{
    CScopedTables tables;
    SAssembly assembly
        = AssembleText("streamin in0; polyin p; monoin m; polyboolin pb; streamboolin sb; memin mem;"
                       "streamout out0; polyout gate; monoout mo; polyboolout pbo; streamboolout sbo;"
                       "float h=0.5; float big=1e39; int n=-7; int saw=sawtooth;");
    const CCode& block = *assembly.block;
    EXPECT_EQ(block.m_inNames, (CStringArray{"in0", "p", "m", "pb", "sb", "mem"}));
    // An input and an output of the same kind carry the same type word, such as 39 for streamin
    // and streamout. memin has no partner, as the stop cases refuse "memout".
    EXPECT_EQ(block.m_inTypes, (CWordArray{39, 5, 6, 25, 44, 35}));
    EXPECT_EQ(block.m_outNames, (CStringArray{"out0", "gate", "mo", "pbo", "sbo"}));
    EXPECT_EQ(block.m_outTypes, (CWordArray{39, 5, 6, 25, 44}));
    ASSERT_EQ(block.m_vars.size(), 4u);
    EXPECT_EQ(block.m_vars[0]->GetString(), "h=0.500000\r\n");
    // 1e39 is above the largest float, about 3.4e38, and becomes infinity instead of stopping the
    // reading.
    EXPECT_EQ(block.m_vars[1]->GetString(), "big=inf\r\n");
    EXPECT_EQ(block.m_vars[2]->GetString(), "n=-7\r\n");
    // The cast is unchecked and relies on the fourth declaration being an int.
    EXPECT_EQ(static_cast<const CVarInt&>(*block.m_vars[3]).m_value, int32_t(kSawtoothAddress));
    // A declared int of a table records no site; nothing was written.
    EXPECT_TRUE(block.m_stageTableKinds.empty());
    EXPECT_TRUE(block.m_initTableKinds.empty());
    EXPECT_EQ(block.m_size1, 0);
}

// The initialiser is carried from one declaration to the next: s repeats the range given for r,
// and w repeats the 0.5 given for v. The order of the declarations in the text therefore matters.
TEST(StagedGrammarTest, ArraysWithoutInitialiserTakeTheLastOneGiven)
{
    SAssembly assembly = AssembleText(
        "float z[2]; float r[4]=rand(-1,1); float s[3]; float v[1]=0.5; float w[5]; float big[16777216];");
    const CCode& block = *assembly.block;
    ASSERT_EQ(block.m_vars.size(), 6u);
    EXPECT_EQ(block.m_vars[0]->GetString(), "z[2]=Zero\r\n");
    EXPECT_EQ(block.m_vars[1]->GetString(), "r[4]=rand(-1.000000,1.000000)\r\n");
    EXPECT_EQ(block.m_vars[2]->GetString(), "s[3]=rand(-1.000000,1.000000)\r\n");
    const auto& v = static_cast<const CVarArray&>(*block.m_vars[3]);
    EXPECT_EQ(v.m_initMode, CVarArray::kInitValue);
    EXPECT_EQ(v.m_initValue, 0.5f);
    EXPECT_EQ(v.m_randLo, -1.0f); // the bounds stay
    EXPECT_EQ(v.m_randHi, 1.0f);
    EXPECT_EQ(block.m_vars[4]->GetString(), "w[5]=0.500000\r\n");
    // 16777216 is the largest count accepted; the stop cases refuse 16777217.
    EXPECT_EQ(static_cast<const CVarArray&>(*block.m_vars[5]).m_count, kMaxArrayCount);
    // A first array without initialiser is Zero with the range 0 to 1.
    const auto& z = static_cast<const CVarArray&>(*block.m_vars[0]);
    EXPECT_EQ(z.m_randLo, 0.0f);
    EXPECT_EQ(z.m_randHi, 1.0f);
}

TEST(StagedGrammarTest, AnInitialiserOfAStatementNotReadChangesNothing)
{
    // The "rand" declaration misses its ";": the reading ends there.
    SAssembly assembly = AssembleText("float a[2]; float b[2]=rand(0,1) float c[2];");
    // Neither b nor c may appear: b is refused as a whole although its initialiser was complete,
    // and c stands after the stop.
    ASSERT_EQ(assembly.block->m_vars.size(), 1u);
    EXPECT_EQ(assembly.block->m_vars[0]->GetString(), "a[2]=Zero\r\n");
}
