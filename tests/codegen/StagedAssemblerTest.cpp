/*
 * Tests the two passes that turn assembler text into machine code for four stages, numbered 0 to
 * 3. The sizing pass counts the bytes of each stage and notes the labels; the emitting pass then
 * writes into the buffers of a CCode, resolves jumps with those labels and records where variables
 * and tables are used. The first tests compare bytes and records worked out by hand, the next ones
 * feed random texts to both passes. The last ones run the code on real lanes and assemble on
 * several threads at once. The message service is shared by the whole process, so the test that
 * changes it puts it back.
 */
#include "codegen/assemblers/StagedAssembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codegen/languages/Code.h"
#include "codegen/languages/CodeCompiler.h"
#include "codegen/languages/ParserEntry.h"
#include "codegen/StagedTestSupport.h"
#include "platform/lowmem/LowMem.h"
#include "platform/lowmem/SectionCall.h"
#include "platform/mfc/MessageBox.h"

using namespace staged_test;

namespace {

// EXPECT_NE does not end the test, so a missing name still needs something to return. The static
// variable without uses outlives the call, which keeps the reference valid and turns a missing
// name into a failed comparison instead of a null access.
const CVar& VarNamed(const CCode& block, const char* name)
{
    const CVar* var = block.FindVar(name);
    EXPECT_NE(var, nullptr) << name;
    static const CVarFloat none("", 0.0f);
    return var ? *var : none;
}

// (stage, offset, word) of each site of a variable.
std::vector<std::vector<int>> Sites(const CVar& var)
{
    std::vector<std::vector<int>> sites;
    for (int i = 0; i < var.GetRefCount(); ++i)
        sites.push_back({var.GetRefStage(i), var.GetRefOffset(i), var.GetRefWord(i)});
    return sites;
}

std::string Repeat(const std::string& text, int count)
{
    std::string all;
    for (int i = 0; i < count; ++i)
        all += text;
    return all;
}

} // namespace

// ---------------------------------------------------------------------------
// Sizing pass
// ---------------------------------------------------------------------------
TEST(StagedAssemblerTest, SizesOfEachStage)
{
    struct SCase {
        const char* text;
        int sizes[4];
    };
    // The sizes follow from the encodings. The first text has three SSE instructions with a 32-bit
    // displacement, 7 bytes each, hence 21. In the stage 3 text the forms on eax take 5 bytes and
    // those on ebx and ecx take 6: 5 + 6 + 6 + 5 + 6 = 28. Declarations such as "memin m" or "int
    // t=sine" add no bytes.
    const SCase cases[] = {
        {"movaps xmm0,in0; mulps xmm0,h; movaps out0,xmm0;", {0, 21, 0, 0}},
        {"stage 0; float f=1; movaps xmm1,f; stage 1; fstp x[0];", {7, 6, 0, 0}},
        {"stage2; fsin; stage1; fcos; stage 2; fsin;", {0, 2, 4, 0}},
        {"stage 3; add eax,4; add ebx,4; and ebx,255; and eax,255; and ecx,0xff;", {0, 0, 0, 28}},
        {"memin m; int t=sine; and eax,triangle; stage 3; fsin;", {0, 5, 0, 2}},
        {"", {0, 0, 0, 0}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        SAssembly assembly = AssembleText(c.text);
        EXPECT_EQ(
            std::vector<int>(assembly.sizes, assembly.sizes + 4), std::vector<int>(c.sizes, c.sizes + 4));
        // The emitting pass keeps its own counts in the block, and they have to match what the
        // sizing pass found, because the buffers are allotted from the sizes.
        const CCode& block = *assembly.block;
        EXPECT_EQ((std::vector<int>{block.m_sizeInit, block.m_size1, block.m_size2, block.m_size3}),
            std::vector<int>(c.sizes, c.sizes + 4));
    }
}

TEST(StagedAssemblerTest, StagesContinueWhereTheyStopped)
{
    // Coming back to stage 2 appends to it: fsin (D9 FE) is followed directly by fsincos (D9 FB),
    // although fcos was written to stage 1 in between.
    SAssembly assembly = AssembleText("stage 2; fsin; stage 1; fcos; stage 2; fsincos;");
    EXPECT_EQ(StageHex(*assembly.block, 2), "D9 FE D9 FB");
    EXPECT_EQ(StageHex(*assembly.block, 1), "D9 FF");
}

TEST(StagedAssemblerTest, LabelsKeepTheirStageAndPosition)
{
    // Offsets count from the start of the label's own stage. Stage 1 holds four 3-byte register
    // moves, four 7-byte moves from a variable and two 2-byte fld1, so "end" lies at 12 + 28 + 4 =
    // 44, while "top" is at 0 of stage 3. A repeated label is kept as a second entry.
    SAssembly assembly = AssembleText(Repeat("movaps xmm0,xmm1;", 4) + "stage 3; top: fsin; stage 1;"
        + Repeat("movaps xmm0,a;", 4) + "fld1; fld1; end: end:");
    const CStagedLabels& labels = assembly.labels;
    EXPECT_EQ(labels.m_names, (CStringArray{"top", "end", "end"}));
    EXPECT_EQ(labels.m_stages, (std::vector<int>{3, 1, 1}));
    EXPECT_EQ(labels.m_offsets, (std::vector<int32_t>{0, 44, 44}));
    // Find returns an index into the label lists, here 1 for the first of the two "end" entries.
    // It gives -1 when the name exists in another stage only or differs in case.
    EXPECT_EQ(labels.Find("end", 1), 1);
    EXPECT_EQ(labels.Find("end", 3), -1);
    EXPECT_EQ(labels.Find("End", 1), -1);
}

TEST(StagedAssemblerTest, StartValueOfStageOneAddsToItsCount)
{
    int sizes[4];
    CStagedLabels labels;
    CAssCodeSize pass;
    // The second argument is added to the count of stage 1 alone: 5 + 2 bytes of fsin = 7, while
    // stage 2 stays at the 2 bytes of fcos.
    pass.Size("fsin; here: stage 2; fcos;", 5, sizes, &labels);
    EXPECT_EQ(std::vector<int>(sizes, sizes + 4), (std::vector<int>{0, 7, 2, 0}));
    // The label is where the emitting pass writes, which starts at 0.
    EXPECT_EQ(labels.m_offsets, (std::vector<int32_t>{2}));
    // A negative start with no code ends at 0, not at -3, so the count can still serve as a buffer
    // size. The label list may be null.
    pass.Size("", -3, sizes, nullptr);
    EXPECT_EQ(sizes[1], 0);
}

// ---------------------------------------------------------------------------
// Emitting pass
// ---------------------------------------------------------------------------
TEST(StagedAssemblerTest, VariablesAreDeclaredOrCreatedByTheirFirstUse)
{
    SAssembly assembly = AssembleText("float h=0.5; movaps xmm0,in0; mulps xmm0,h; movaps out0,xmm0;");
    const CCode& block = *assembly.block;
    EXPECT_EQ(block.m_size1, 21);
    // The order is that of first mention: "h" comes first through its declaration, then in0 and
    // out0 are created by the instructions that use them, as floats with the value 0.
    ASSERT_EQ(block.m_vars.size(), 3u);
    EXPECT_EQ(block.m_vars[0]->m_name, "h");
    EXPECT_EQ(block.m_vars[1]->m_name, "in0");
    EXPECT_EQ(block.m_vars[2]->m_name, "out0");
    EXPECT_EQ(static_cast<const CVarFloat&>(*block.m_vars[0]).m_value, 0.5f);
    EXPECT_EQ(static_cast<const CVarFloat&>(*block.m_vars[1]).m_value, 0.0f);
    // A site is the offset of the 4-byte displacement, which follows 3 bytes of opcode and operand
    // byte. The three 7-byte instructions start at 0, 7 and 14, so the sites are 3, 10 and 17.
    EXPECT_EQ(Sites(VarNamed(block, "in0")), (std::vector<std::vector<int>>{{1, 3, 0}}));
    EXPECT_EQ(Sites(VarNamed(block, "h")), (std::vector<std::vector<int>>{{1, 10, 0}}));
    EXPECT_EQ(Sites(VarNamed(block, "out0")), (std::vector<std::vector<int>>{{1, 17, 0}}));
    // Binding writes the variable's offset into its recorded sites. Bytes 7 to 13 are the mulps,
    // which now ends in 30 00 00 00, the offset with its low byte first.
    assembly.block->BindVar("h", 0x30);
    EXPECT_EQ(Hex(block.m_pCode1 + 7, 7), "0F 59 85 30 00 00 00");
}

TEST(StagedAssemblerTest, UsesRecordTheirLaneAndStage)
{
    SAssembly assembly = AssembleText(
        "fld out0[2]; stage 0; mov eax,out0[1]; stage 3; fild fRest[3]; cmpps xmm1,one,5; stage 2;"
        "movaps xmm0,none[eax]; fld none[eax]; mov a[3],eax; add eax,a[2];");
    const CCode& block = *assembly.block;
    // Sites are listed in the order of the text, not of the stages, so the use in stage 1 comes
    // before the one in stage 0.
    EXPECT_EQ(Sites(VarNamed(block, "out0")), (std::vector<std::vector<int>>{{1, 2, 2}, {0, 2, 1}}));
    EXPECT_EQ(Sites(VarNamed(block, "fRest")), (std::vector<std::vector<int>>{{3, 2, 3}}));
    EXPECT_EQ(Sites(VarNamed(block, "one")), (std::vector<std::vector<int>>{{3, 9, 0}}));
    EXPECT_EQ(Sites(VarNamed(block, "a")), (std::vector<std::vector<int>>{{2, 17, 3}, {2, 23, 2}}));
    // Indexed forms use existing variables only.
    EXPECT_EQ(block.FindVar("none"), nullptr);
    // The two indexed instructions still take their full 8 and 7 bytes although "none" does not
    // exist. With 6 bytes each for the mov and the add that makes 27, and it puts the sites of "a"
    // at 15 + 2 = 17 and 21 + 2 = 23.
    EXPECT_EQ(block.m_size2, 27);
    // A lane adds 4 bytes per word to the bound offset: out0[2] becomes 0x100 + 8 = 0x108 and
    // out0[1] becomes 0x104, each in the code of its own stage.
    assembly.block->BindVar("out0", 0x100);
    EXPECT_EQ(Hex(block.m_pCode1, 6), "D9 85 08 01 00 00");
    EXPECT_EQ(Hex(block.m_pCodeInit, 6), "8B 85 04 01 00 00");
}

TEST(StagedAssemblerTest, IndexedFormsUseAVariableThatExists)
{
    // An indexed operand needs one more byte in front of the displacement, so the site in the
    // movaps is at 4 instead of 3. The fstp starts at 8 and has its site at 8 + 3 = 11.
    SAssembly assembly = AssembleText("float t[8]; movaps xmm2,t[eax]; fstp t[eax];");
    EXPECT_EQ(Sites(VarNamed(*assembly.block, "t")), (std::vector<std::vector<int>>{{1, 4, 0}, {1, 11, 0}}));
}

TEST(StagedAssemblerTest, TableSitesGoToTheListOfTheirStage)
{
    CScopedTables tables;
    CCode block(nullptr, 40, 40, 40, 40);
    block.AddTableRef("sine", 30, 0); // the init list is left alone
    block.AddTableRef("sine", 30, 1); // the stage list is emptied first
    CStagedLabels labels;
    CAssCode pass;
    pass.Assemble("add eax,sawtooth; add eax,4; stage 0; add eax,sawtooth; stage 2; fsin; and ebx,triangle;"
                  "mov [eax],sine; mov ebx,sine; int x=sine;",
        block, &labels);
    // The three stage lists run in parallel, one entry for each site outside stage 0. In stage 2
    // the fsin ends at 2, so the operand of "and ebx" is at 2 + 2 = 4, that of "mov [eax]" at 8 +
    // 2 = 10 and that of "mov ebx" at 14 + 1 = 15. The plain number in "add eax,4" and the
    // declaration of x leave no entry here.
    EXPECT_EQ(block.m_stageTableKinds, (CWordArray{kTableSawtooth, kTableTriangle, kTableSine, kTableSine}));
    EXPECT_EQ(block.m_stageTableOffsets, (CWordArray{1, 4, 10, 15}));
    EXPECT_EQ(block.m_stageTableStages, (CWordArray{1, 2, 2, 2}));
    // The site of stage 0 is appended after the entry added by hand, which shows that assembling
    // empties the stage lists but not the init lists.
    EXPECT_EQ(block.m_initTableKinds, (CWordArray{kTableSine, kTableSawtooth}));
    EXPECT_EQ(block.m_initTableOffsets, (CWordArray{30, 1}));
    EXPECT_EQ(Hex(block.m_pCode1, 10), "05 0D 0C 0B 0A 05 04 00 00 00");
}

TEST(StagedAssemblerTest, AndTakesTheHexValueOnlyOfItsOwnOperand)
{
    // The hex operand must not carry over to later instructions: the add and the second "and" get
    // their own 4 and 7. It is stored with its low byte first, so 0xffffff00 appears as 00 FF FF
    // FF.
    SAssembly assembly = AssembleText("and ecx,0xffffff00; add eax,4; and eax,7;");
    EXPECT_EQ(StageHex(*assembly.block, 1), "81 E1 00 FF FF FF 05 04 00 00 00 25 07 00 00 00");
}

TEST(StagedAssemblerTest, JumpsGoToTheFirstLabelOfTheirNameInTheirStage)
{
    // A displacement counts from the end of the 6-byte jump. The jump starts at 20 and ends at 26;
    // the label lies 13 * 2 bytes further at 52, so 52 - 26 = 26 = 0x1A is stored.
    const std::string forward = Repeat("fsin;", 10) + "jz end;" + Repeat("fsin;", 13) + "end:";
    SAssembly a = AssembleText(forward);
    EXPECT_EQ(Hex(a.block->m_pCode1 + 20, 6), "0F 84 1A 00 00 00");

    // Backwards the displacement is negative: "top" is at 8 and the jump ends at 46, so 8 - 46 =
    // -38 is stored, DA FF FF FF.
    const std::string backward = Repeat("fsin;", 4) + "top:" + Repeat("fsin;", 16) + "jnz top;";
    SAssembly b = AssembleText(backward);
    EXPECT_EQ(Hex(b.block->m_pCode1 + 40, 6), "0F 85 DA FF FF FF");

    // Of the two labels at 2 and 4 the first one counts, even though the second is nearer: 2 - 10
    // = -8.
    SAssembly twice = AssembleText("fsin; end: fsin; end: jz end;");
    EXPECT_EQ(Hex(twice.block->m_pCode1 + 4, 6), "0F 84 F8 FF FF FF");

    // A label of another stage only: a jump to the next instruction.
    SAssembly other = AssembleText("stage 2; fsin; fsin; there: stage 1; jz there; jg nowhere;");
    EXPECT_EQ(StageHex(*other.block, 1), "0F 84 00 00 00 00 0F 8F 00 00 00 00");
}

TEST(StagedAssemblerTest, JumpsWithoutALabelTableGoToTheNextInstruction)
{
    // Without labels each jump gets the displacement 0 but keeps its 6 bytes, so the two of them
    // fill the 12 bytes asked for.
    CCode block(nullptr, 0, 12, 0, 0);
    CAssCode pass;
    pass.Assemble("top: jz top; jnz top;", block, nullptr);
    EXPECT_EQ(Hex(block.m_pCode1, block.m_size1), "0F 84 00 00 00 00 0F 85 00 00 00 00");
}

TEST(StagedAssemblerTest, EmittingStartsStageOneAfreshAndContinuesTheOthers)
{
    // The sizes are set by hand as if earlier texts had been assembled into the block. An empty
    // text already resets stage 1, while the bytes in stages 2 and 3 stay and new code is appended
    // after them, as the two 90 bytes in front of the fsin show.
    CCode block(nullptr, 4, 4, 4, 4);
    block.m_size1 = 2;
    block.m_size2 = 2;
    block.m_size3 = 3;
    block.m_pCode2[0] = 0x90;
    block.m_pCode2[1] = 0x90;
    CAssCode pass;
    pass.Assemble("", block, nullptr);
    EXPECT_EQ(block.m_size1, 0);
    EXPECT_EQ(block.m_size2, 2);
    pass.Assemble("stage 2; fsin;", block, nullptr);
    EXPECT_EQ(StageHex(block, 2), "90 90 D9 FE");
    EXPECT_EQ(block.m_size3, 3);
}

TEST(StagedAssemblerTest, TooSmallABlockEndsTheReadingWithoutWritingPastIt)
{
    CCode block(nullptr, 0, 4, 0, 0); // room for 5 bytes
    CAssCode pass;
    const std::string text = "fsin; fcos; movaps xmm0,late; fxch;";
    // The two 2-byte instructions fit, the 7-byte movaps does not. The result 12 is the position
    // of "movaps" in the text, where reading stopped. The variable "late" is not created either,
    // so an instruction that is turned away leaves no trace in the block.
    EXPECT_EQ(pass.Assemble(text.c_str(), block, nullptr), 12);
    EXPECT_EQ(StageHex(block, 1), "D9 FE D9 FF");
    EXPECT_EQ(block.FindVar("late"), nullptr);

    CCode bare; // no buffers at all
    pass.Assemble("stage 3; fsin;", bare, nullptr);
    EXPECT_EQ(bare.m_size3, 0);
}

TEST(StagedAssemblerTest, TestShowsItsNameInABox)
{
    // The message service is one instance for the whole process. The echo is turned off and the
    // record emptied first so that the comparison sees these two messages alone, and both steps
    // are undone for the tests that follow.
    pf::MessageService& service = pf::MessageService::Instance();
    service.SetEchoToStderr(false);
    service.ClearRecord();
    CAssCodeSize::Test();
    CAssCode::Test();
    EXPECT_EQ(service.Recorded(), (std::vector<std::string>{"CAssCodeSize::Test", "CAssCode::Test"}));
    service.ClearRecord();
    service.SetEchoToStderr(true);
}

// ---------------------------------------------------------------------------
// The two passes agree
// ---------------------------------------------------------------------------
namespace {

// Statements of every kind, jumps to
// labels that exist, do not exist or lie in other stages, and stage changes.
const char* const kStatementPool[] = {
    "movaps xmm1,xmm2;",
    "mulps xmm0,gain;",
    "movaps out0,xmm3;",
    "cvtps2dq xmm1,v;",
    "pand xmm0,xmm7;",
    "movaps xmm2,t[eax];",
    "minps xmm1,[ebx];",
    "cmpps xmm1,one,5;",
    "shufps xmm2,xmm2,57;",
    "pslld xmm2,13;",
    "movd eax,xmm3;",
    "fld out0[2];",
    "fistp n[1];",
    "fld [eax];",
    "fsincos;",
    "fstp st(1);",
    "mov ecx,a[2];",
    "mov a[0],eax;",
    "mov eax,[ebp+4176];",
    "mov ebx,sine;",
    "mov [eax],sawtooth;",
    "add ebx,triangle;",
    "add eax,4;",
    "and ecx,0xff00;",
    "and eax,1;",
    "cmp eax,ebx;",
    "shl eax,2;",
    "push ebp;",
    "pop ebx;",
    "push ecx;",
    "mov [ebx],edx;",
    "call eax;",
    "rdtsc;",
    "jz l1;",
    "jnz l2;",
    "jg l3;",
    "jl nowhere;",
    "jnz -6;",
    "l1:",
    "l2:",
    "l3:",
    "l1:",
    "stage 0;",
    "stage 1;",
    "stage 2;",
    "stage 3;",
    "float f=0.25;",
    "float t[4]=rand(0,2);",
    "int i=sine;",
    "streamin in0;",
    "polyout gate;",
    "// comment\r\n",
    "/* block */",
};

// Joins randomly picked statements, roughly one in three followed by a line break and the rest by
// a blank. The comment statement of the pool carries its own line end, so it cannot swallow the
// statement after it. With a fixed seed the texts repeat from run to run.
std::string RandomText(std::mt19937& random, int statements)
{
    std::uniform_int_distribution<size_t> pick(0, std::size(kStatementPool) - 1);
    std::string text;
    for (int i = 0; i < statements; ++i) {
        text += kStatementPool[pick(random)];
        text += random() % 3 == 0 ? "\r\n" : " ";
    }
    return text;
}

} // namespace

TEST(StagedAssemblerTest, SizingCountsExactlyWhatEmittingWrites)
{
    CScopedTables tables;
    std::mt19937 random(1234);
    for (int round = 0; round < 200; ++round) {
        const std::string text = RandomText(random, 1 + int(random() % 60));
        SCOPED_TRACE(text);
        SAssembly assembly = AssembleText(text);
        // Both passes must reach the end of the text; if they stopped early at the same place,
        // their sizes could agree without proving anything about the rest.
        ASSERT_EQ(assembly.sizingStop, int(text.size()));
        ASSERT_EQ(assembly.emittingStop, int(text.size()));
        const CCode& block = *assembly.block;
        ASSERT_EQ((std::vector<int>{block.m_sizeInit, block.m_size1, block.m_size2, block.m_size3}),
            std::vector<int>(assembly.sizes, assembly.sizes + 4));
        // Every use and site lies within the code of its stage.
        for (const auto& var : block.m_vars) {
            for (int i = 0; i < var->GetRefCount(); ++i) {
                // Binding a variable writes 4 bytes at a site, so the site has to end within the
                // code of its stage.
                ASSERT_LE(var->GetRefOffset(i) + 4, block.StageSize(var->GetRefStage(i)));
            }
        }
        for (size_t i = 0; i < block.m_stageTableOffsets.size(); ++i) {
            ASSERT_LE(block.m_stageTableOffsets[i] + 4, block.StageSize(block.m_stageTableStages[i]));
        }
    }
}

TEST(StagedAssemblerTest, InconsistentLabelsAndShortBuffersNeverWritePastTheBlock)
{
    CScopedTables tables;
    std::mt19937 random(99);
    for (int round = 0; round < 200; ++round) {
        const std::string text = RandomText(random, 1 + int(random() % 60));
        SCOPED_TRACE(text);
        // Labels of another text, with offsets anywhere.
        CStagedLabels labels;
        for (const char* name : {"l1", "l2", "l3", "nowhere"}) {
            // The stage may be 4, which does not exist, and the offset is either from 0 to 299 or
            // any 32-bit value, negative ones included. The emitting pass has to cope with labels
            // that do not belong to the text.
            labels.Add(name, int(random() % 5), random() % 2 ? int32_t(random() % 300) : int32_t(random()));
        }
        int sizes[4];
        CAssCodeSize sizing;
        sizing.Size(text.c_str(), 0, sizes, nullptr);
        // Buffers of the right size, or of random smaller ones.
        int capacity[4];
        for (int stage = 0; stage < 4; ++stage) {
            // Odd rounds get exactly the counted sizes, even rounds anything from 0 up to them.
            // The + 1 makes the full size possible and avoids a division by zero for a stage
            // without code.
            capacity[stage] = round % 2 ? sizes[stage] : int(random() % (sizes[stage] + 1));
        }
        CCode block(nullptr, capacity[0], capacity[1], capacity[2], capacity[3]);
        CAssCode emitting;
        emitting.Assemble(text.c_str(), block, &labels);
        for (int stage = 0; stage < 4; ++stage) {
            ASSERT_LE(block.StageSize(stage), block.StageCapacity(stage));
            // With full buffers nothing may be left out, even when the labels are wrong, since a
            // jump has the same length wherever it goes.
            if (round % 2) {
                ASSERT_EQ(block.StageSize(stage), sizes[stage]);
            }
        }
        // Each jump stays within its stage's buffer: it lands at a label
        // position no further than the buffer's end, or at the next instruction.
        for (int stage = 0; stage < 4; ++stage) {
            const BYTE* code = block.StageCode(stage);
            for (int at = 0; at + 6 <= block.StageSize(stage); ++at) {
                // A conditional jump with a 32-bit displacement starts with 0F and a byte from 80
                // to 8F, then come the 4 bytes of the displacement.
                if (code[at] != 0x0F || (code[at + 1] & 0xF0) != 0x80)
                    continue;
                int32_t rel;
                std::memcpy(&rel, code + at + 2, 4);
                // The sum is taken in 64 bits, because a displacement near the 32-bit limits would
                // overflow an int and hide a jump that goes astray.
                const int64_t target = int64_t(at) + 6 + rel;
                // A displacement of 0 leads to the next instruction and one of -6 back to the
                // start of the jump itself, so neither needs the range check.
                if (rel != 0 && rel != -6) {
                    ASSERT_GE(target, 0);
                    ASSERT_LE(target, block.StageCapacity(stage));
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Running the code
// ---------------------------------------------------------------------------
namespace {

using CRun = CBoundRun;

void StagedAssemblerSetLanes(float* lanes, float a, float b, float c, float d)
{
    lanes[0] = a;
    lanes[1] = b;
    lanes[2] = c;
    lanes[3] = d;
}

std::vector<float> LanesOf(const float* lanes)
{
    return std::vector<float>(lanes, lanes + 4);
}

// LowTable is handed over as a plain function and cannot carry data of its own, so the test's
// table reaches it through this pointer. It has to be set before a text naming the table is
// assembled. Kinds other than sine get the address 0.
float* g_table = nullptr;
uint32_t LowTable(int kind)
{
    return kind == kTableSine ? pf::Low32(g_table) : 0;
}

} // namespace

TEST(StagedAssemblerTest, RunsAGainOnFourLanes)
{
    CRun run("float h=0.5; movaps xmm0,in0; mulps xmm0,h; movaps out0,xmm0;");
    StagedAssemblerSetLanes(run.Lanes("in0"), 1.0f, -2.0f, 3.0f, 100.0f);
    run.Run();
    EXPECT_EQ(LanesOf(run.Lanes("out0")), (std::vector<float>{0.5f, -1.0f, 1.5f, 50.0f}));
}

TEST(StagedAssemblerTest, RunsACountedLoopAndAForwardSkip)
{
    CRun run("float one=1;\r\n"
             "movaps xmm0,acc;\r\n"
             "mov eax,5;\r\n"
             "top:\r\n"
             "addps xmm0,one;\r\n"
             "sub eax,1;\r\n"
             "jnz top;\r\n"
             "mov eax,flag[0];\r\n"
             "cmp eax,0;\r\n"
             "jz skip;\r\n"
             "addps xmm0,one;\r\n"
             "skip:\r\n"
             "movaps acc,xmm0;\r\n");
    StagedAssemblerSetLanes(run.Lanes("acc"), 0.0f, 1.0f, 2.0f, 3.0f);
    run.Run();
    // The flag reads 0 in the first run, so the forward jump skips the last addition and each lane
    // gains 5 from the loop.
    EXPECT_EQ(LanesOf(run.Lanes("acc")), (std::vector<float>{5.0f, 6.0f, 7.0f, 8.0f}));
    // The data block keeps its values between runs: the second run starts from 5, 6, 7 and 8 and
    // adds 5 in the loop and 1 after it, as the flag is now set, which gives 11 to 14.
    run.IntLanes("flag")[0] = 1;
    run.Run();
    EXPECT_EQ(LanesOf(run.Lanes("acc")), (std::vector<float>{11.0f, 12.0f, 13.0f, 14.0f}));
}

TEST(StagedAssemblerTest, RunsX87LaneOperations)
{
    CRun run("int n=7;"
             "fld a[0]; fld a[1]; fadd; fstp r[0];"
             "fld a[2]; fld a[3]; fmul; fstp r[1];"
             "fld a[0]; fsin; fstp r[2];"
             "fild n[0]; fstp r[3];"
             "fld a[3]; fistp k[2];");
    StagedAssemblerSetLanes(run.Lanes("a"), 1.5f, 2.25f, 3.0f, 4.0f);
    run.Run();
    const float* r = run.Lanes("r");
    EXPECT_EQ(r[0], 3.75f);
    EXPECT_EQ(r[1], 12.0f);
    // The result was stored as a float while std::sin works in double here, so the two can differ
    // by rounding. The other results are exact in a float and are compared exactly.
    EXPECT_NEAR(r[2], std::sin(1.5), 1e-6);
    EXPECT_EQ(r[3], 7.0f);
    EXPECT_EQ(run.IntLanes("k")[2], 4);
}

TEST(StagedAssemblerTest, RunsATableLookupThroughItsAddress)
{
    // The generated code holds addresses in 32-bit registers, so the table has to lie in low
    // memory.
    pf::LowBuffer table(64 * sizeof(float));
    g_table = table.As<float>();
    for (int i = 0; i < 64; ++i)
        g_table[i] = 0.5f * float(i);
    CScopedTables tables(&LowTable);
    // Shifting the index left by 2 turns it into a byte offset for 4-byte floats: index 5 becomes
    // 20, which added to the table's address reaches entry 5 with the value 2.5.
    CRun run("int idx=5; mov eax,idx[0]; shl eax,2; add eax,sine; fld [eax]; fstp out0[1];");
    ASSERT_EQ(run.Block().m_stageTableKinds, (CWordArray{kTableSine}));
    run.Run();
    EXPECT_EQ(run.Lanes("out0")[1], 2.5f);
    // 63 is the last entry of the table, 63 * 0.5 = 31.5. The new index is read from the data
    // block, so the text need not be assembled again.
    run.IntLanes("idx")[0] = 63;
    run.Run();
    EXPECT_EQ(run.Lanes("out0")[1], 31.5f);
    g_table = nullptr;
}

// Every load and store through a general register the rows list, run on
// memory outside the data block: p[0] holds the address of four ints, p[1]
// that of four floats.
TEST(StagedAssemblerTest, RunsLoadsAndStoresThroughRegisters)
{
    // The 32 bytes hold four floats followed by four ints. The floats come first, at the start of
    // the buffer, because movaps needs an address aligned to 16 bytes.
    pf::LowBuffer memory(32);
    float* floats = memory.As<float>();
    auto* ints = reinterpret_cast<int32_t*>(floats + 4);
    CRun run("mov eax,p[1]; mov ebx,eax;"
             "movaps xmm1,[ebx]; addps xmm1,xmm1; movaps [ebx],xmm1;" // floats doubled
             "minps xmm1,[eax]; movaps [eax],xmm1;"                   // min(2f, 2f)
             "movaps xmm2,[eax]; movaps out0,xmm2;"
             "movss xmm3,[eax]; movaps low,xmm3;"
             "mov eax,p[0]; mov ecx,[eax]; mov ebx,[eax];"            // ints[0]
             "add eax,4; mov [eax],ebx; inc [eax];"                   // ints[1] = ints[0] + 1
             "add eax,4; mov [eax],77; fild [eax]; fstp r[0];"        // ints[2] = 77
             "mov ebx,eax; mov [ebx],eax;"                            // ints[2] = its own address
             "add eax,4; mov [eax],ebp; mov eax,[eax]; mov d[0],eax;" // ints[3] = data block
             "mov eax,p[1]; fld [eax]; fstp [eax];"
             "mov eax,ecx; mov c[0],eax;");
    StagedAssemblerSetLanes(floats, 1.5f, -2.0f, 3.0f, 0.25f);
    ints[0] = 1234;
    run.IntLanes("p")[0] = int32_t(pf::Low32(ints));
    run.IntLanes("p")[1] = int32_t(pf::Low32(floats));
    // The code stores outside the data block here, so the extra memory is passed to Run with its
    // size.
    run.Run(1, 0, {{memory.Get(), memory.Size()}});
    EXPECT_EQ(LanesOf(floats), (std::vector<float>{3.0f, -4.0f, 6.0f, 0.5f}));
    EXPECT_EQ(LanesOf(run.Lanes("out0")), (std::vector<float>{3.0f, -4.0f, 6.0f, 0.5f}));
    // Loading a single float with movss clears the upper three lanes, so only the first lane
    // carries a value.
    EXPECT_EQ(LanesOf(run.Lanes("low")), (std::vector<float>{3.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(run.IntLanes("c")[0], 1234);
    EXPECT_EQ(ints[1], 1235);
    EXPECT_EQ(run.Lanes("r")[0], 77.0f);
    EXPECT_EQ(uint32_t(ints[2]), pf::Low32(ints + 2));
    EXPECT_EQ(uint32_t(ints[3]), uint32_t(run.IntLanes("d")[0]));
    // The code stored ebp, which must be the start of the data block. The test works that address
    // out again as the address of p minus the offset p is bound to.
    EXPECT_EQ(uint32_t(ints[3]), pf::Low32(run.Lanes("p")) - uint32_t(run.Block().FindVar("p")->m_offset));
}

// ---------------------------------------------------------------------------
// Passes on several threads at once
// ---------------------------------------------------------------------------
namespace {

// Everything the two passes make of a text, as one string.
std::string Outcome(const std::string& text)
{
    // Joins the stop positions, the code of the four stages, the variables with their site
    // offsets, the labels and the table sites. One string comparison then shows a difference in
    // any of these.
    const SAssembly assembly = AssembleText(text);
    const CCode& block = *assembly.block;
    std::string outcome = std::to_string(assembly.sizingStop) + "/" + std::to_string(assembly.emittingStop);
    for (int stage = 0; stage < 4; ++stage)
        outcome += "|" + StageHex(block, stage);
    for (const auto& var : block.m_vars) {
        outcome += "|" + var->GetString().std();
        for (int i = 0; i < var->GetRefCount(); ++i)
            outcome += std::to_string(var->GetRefOffset(i)) + ",";
    }
    for (int i = 0; i < assembly.labels.GetCount(); ++i) {
        outcome += "|" + assembly.labels.m_names[size_t(i)].std()
            + std::to_string(assembly.labels.m_offsets[size_t(i)]);
    }
    for (const WORD offset : block.m_stageTableOffsets)
        outcome += "|" + std::to_string(offset);
    return outcome;
}

} // namespace

// The grammars are shared by every thread: two threads assembling different
// texts at once get what one thread gets, while a third compiles Code and a
// fourth colours and runs Events texts through the same kind of shared rules.
TEST(StagedAssemblerThreads, PassesOnTwoThreadsAtOnceGiveWhatOneThreadGives)
{
    // Installed before the first thread starts and kept until after the last one has been joined,
    // so the table lookup does not change while the threads assemble.
    CScopedTables tables;
    const std::string texts[2] = {
        "streamin in0; streamout out0; float g=0.5; top: movaps xmm0,in0; mulps xmm0,g; mov eax,sine;"
        "add eax,4; jnz top; movaps out0,xmm0; stage 2; fld out0[1]; fstp x[2];",
        "float t[4]=rand(0,2); int i=sawtooth; stage 0; movaps xmm1,t; stage 3; cmpps xmm1,one,5;"
        "and ecx,0xff00; shl eax,2; fsincos; fstp st(1); l1: jz l1; /* c */ push ebp; pop ebp;",
    };
    for (const std::string& text : texts)
        ASSERT_EQ(AssembleText(text).sizingStop, int(text.size())) << text;
    // The expected results are made before any other thread runs. The check above makes sure that
    // the texts are read to their end, so the comparison covers them in full.
    const std::string expected[2] = {Outcome(texts[0]), Outcome(texts[1])};
    const std::string program = "streamin a; streamout y; float g=0.5, buf[4]; y = sin1(a) * g + buf[a * 4];";
    const std::string compiled = CompileCodeText(program.c_str()).GetString();

    // The two assembling threads do 10000 rounds each, the other two a twentieth of that, 500. The
    // threads just count differences in an atomic, and the one check on it comes after they have
    // ended.
    constexpr int kRounds = 10000;
    std::atomic<int> differing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // The index t is captured by value because the loop goes on changing it while the thread
        // runs. What is captured by reference lives until the threads are joined.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                if (Outcome(texts[t]) != expected[t])
                    ++differing;
            }
        });
    }
    threads.emplace_back([&] {
        for (int round = 0; round < kRounds / 20; ++round) {
            if (CompileCodeText(program.c_str()).GetString() != compiled)
                ++differing;
        }
    });
    threads.emplace_back([&] {
        for (int round = 0; round < kRounds / 20; ++round) {
            CColourSpanList spans;
            ColourAssemblerText(texts[round % 2].c_str(), spans, nullptr, nullptr);
            ColourCodeText(program.c_str(), spans);
            // A new block in each round keeps names and values of earlier rounds out of the check.
            // It has no room for code, since the Events texts are checked through names and
            // variables alone.
            CCode block(nullptr, 0, 0, 0, 0);
            ScanEventsText("floatin a; floatout b;", &block);
            RunEventsText("x = 2.5; y = (1+2)*3;", &block);
            if (block.m_inNames.size() != 1 || block.GetEventsVar("x") != 2.5f || spans.empty())
                ++differing;
        }
    });
    // The joins have to come before the count is read and before the locals used by the threads go
    // away.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(differing.load(), 0);
}
