/*
 * Exercises the entry functions that take whole texts: sizing, assembling, compiling, colouring
 * and event handling. Staged code needs two passes in order. SizeCodeText counts the bytes of each
 * stage and collects the labels, a CCode block is made with those counts, and AssembleCodeText
 * fills it using the same text and labels. Both passes must stop at the same statement, or the
 * counts would not fit the code.
 */
#include "codegen/languages/ParserEntry.h"

#include <gtest/gtest.h>

#include <string>

#include "codegen/languages/Code.h"
#include "codegen/StagedTestSupport.h"

using namespace staged_test;

TEST(ParserEntryTest, EmptyTextGivesTheStartValueAndSetsOnlyStageOne)
{
    // Stage 1 starts at 5 to show that sizing an empty text leaves that value alone. Assembling
    // one sets m_size1 to 0 and keeps the other three sizes.
    int sizes[4] = {0, 5, 0, 0};
    CStagedLabels labels;
    SizeCodeText("", &sizes[0], &sizes[1], &sizes[2], &sizes[3], labels);
    EXPECT_EQ((std::vector<int>(sizes, sizes + 4)), (std::vector<int>{0, 5, 0, 0}));
    EXPECT_EQ(labels.GetCount(), 0);

    CCode block(nullptr, 4, 4, 4, 4);
    block.m_sizeInit = 1;
    block.m_size1 = 2;
    block.m_size2 = 3;
    block.m_size3 = 4;
    AssembleCodeText("", &block, &labels);
    EXPECT_EQ((std::vector<int>{block.m_sizeInit, block.m_size1, block.m_size2, block.m_size3}),
        (std::vector<int>{1, 0, 3, 4}));
}

TEST(ParserEntryTest, SizeThenAssembleFillsABlockOfTheCountedSize)
{
    const CString text = "stage 0; fld1; stage 1; top: fsin; jnz top; stage 3; fcos;";
    int sizeInit = 0, size1 = 0, size2 = 0, size3 = 0;
    CStagedLabels labels;
    SizeCodeText(text, &sizeInit, &size1, &size2, &size3, labels);
    CCode block(nullptr, sizeInit, size1, size2, size3);
    AssembleCodeText(text, &block, &labels);
    EXPECT_EQ(StageHex(block, 0), "D9 E8");
    // The jump distance counts from the end of the jnz: 2 bytes of fsin and 6 of jnz put that at
    // 8, so reaching "top" at 0 takes -8, stored as F8 FF FF FF.
    EXPECT_EQ(StageHex(block, 1), "D9 FE 0F 85 F8 FF FF FF");
    EXPECT_EQ(StageHex(block, 3), "D9 FF");
    // Null targets are skipped.
    SizeCodeText(text, nullptr, &size1, nullptr, nullptr, labels);
    AssembleCodeText(text, nullptr, &labels);
}

TEST(ParserEntryTest, LongTextsAreReadToTheirEnd)
{
    std::string text;
    // A line has 19 characters and gives 2 bytes of code. The loop ends after 2106 lines, or 40014
    // characters, so size1 must be 4212.
    while (text.size() <= 40000)
        text += "fsin; // one more\r\n";
    int sizeInit = 0, size1 = 0, size2 = 0, size3 = 0;
    CStagedLabels labels;
    SizeCodeText(text.c_str(), &sizeInit, &size1, &size2, &size3, labels);
    EXPECT_EQ(size1, int(text.size() / 19) * 2);
}

TEST(ParserEntryTest, TextAfterTheFirstUnreadStatementHasNoEffect)
{
    // "oops" is no statement, so both passes end there: one fsin and the variable "a" remain,
    // while "b" and fcos leave no trace.
    const CString text = "float a=1; fsin; oops; float b=2; fcos;";
    int sizeInit = 0, size1 = 0, size2 = 0, size3 = 0;
    CStagedLabels labels;
    SizeCodeText(text, &sizeInit, &size1, &size2, &size3, labels);
    CCode block(nullptr, sizeInit, size1, size2, size3);
    AssembleCodeText(text, &block, &labels);
    EXPECT_EQ(StageHex(block, 1), "D9 FE");
    ASSERT_EQ(block.m_vars.size(), 1u);
    EXPECT_EQ(block.m_vars[0]->m_name, "a");
}

TEST(ParserEntryTest, ColouringFormGivesLabelNamesAndSixteenBitOffsets)
{
    std::string text = "start: ";
    for (int i = 0; i < 8250; ++i)
        text += "movaps xmm2,t[eax];"; // 66,000 bytes
    text += "far: stage 2; near:";
    int sizeInit = 0, size1 = 0, size2 = 0, size3 = 0;
    // Both lists start with an entry to show that the labels are appended after what they hold.
    CStringArray names{"kept"};
    CWordArray offsets{7};
    SizeCodeText(text.c_str(), &sizeInit, &size1, &size2, &size3, names, offsets);
    EXPECT_EQ(names, (CStringArray{"kept", "start", "far", "near"}));
    // Offsets are stored in 16 bits, so "far" wraps to 66000 - 65536 = 464, while size1 keeps the
    // full count. "near" is 0 because stage 2 has its own position and no code before the label.
    EXPECT_EQ(offsets, (CWordArray{7, 0, WORD(66000), 0}));
    EXPECT_EQ(size1, 66000);
}

TEST(ParserEntryTest, EveryEntryLeavesNothingForAnEmptyText)
{
    CColourSpanList spans;
    ColourAssemblerText("", spans, nullptr, nullptr);
    ColourTestText("", spans);
    ColourCodeText("", spans);
    ColourEventsText("", spans);
    EXPECT_TRUE(spans.empty());
    EXPECT_EQ(CompileCodeText(""), "");

    CCode block(nullptr, 0, 0, 0, 0);
    // A handler with a body goes in first, so the empty body below shows that SplitEventsText took
    // the new script text and not the old state.
    block.AddHandler("in", "trigger", "out.trigger();");
    block.m_scriptText = "";
    SplitEventsText(&block);
    EXPECT_EQ(block.GetHandlerBody("in", "trigger"), "");
    EXPECT_EQ(block.m_declText, "");
    ScanEventsText("", &block);
    EXPECT_TRUE(block.m_inNames.empty());
    RunEventsText("", &block);
    EXPECT_EQ(block.GetEventsVar("x"), 0.0f);
}

// The code editor's colouring of assembler text: the sizing pass gives the
// label names, the colouring pass colours jumps to them blue.
TEST(ParserEntryTest, EditorSequenceColoursJumpsToLabelsOfTheSameText)
{
    const CString text = "top: fsin; jnz top; jnz away;";
    int sizes[4] = {0, 0, 0, 0};
    CStringArray names;
    CWordArray offsets;
    SizeCodeText(text, &sizes[0], &sizes[1], &sizes[2], &sizes[3], names, offsets);
    CColourSpanList spans;
    ColourAssemblerText(text, spans, &names, &offsets);
    std::vector<DWORD> targets;
    for (const auto& span : spans) {
        // The word is recognised by the three characters at the span's start. "top" stands at 0 as
        // the label and at 15 as the jump target, so the test on m_start leaves the label itself
        // out.
        const std::string word = std::string(text.GetString()).substr(size_t(span->m_start), 3);
        if (word == "top" && span->m_start > 5)
            targets.push_back(span->GetColour());
        if (word == "awa")
            targets.push_back(span->GetColour());
    }
    EXPECT_EQ(targets, (std::vector<DWORD>{0xFF0000, 0x0000FF})); // blue, then red
}

// A "Code" program goes through the compiler, then both passes of the
// staged assembler, as the code component builds its block.
TEST(ParserEntryTest, CompiledCodeSizesAndAssembles)
{
    const CString assembler = CompileCodeText("streamin a; streamout b; b = a * 0.5;");
    int sizes[4] = {0, 0, 0, 0};
    CStagedLabels labels;
    SizeCodeText(assembler, &sizes[0], &sizes[1], &sizes[2], &sizes[3], labels);
    CCode block(nullptr, sizes[0], sizes[1], sizes[2], sizes[3]);
    AssembleCodeText(assembler, &block, &labels);
    // The assembling pass must arrive at the size the first pass counted, since the block was made
    // with it.
    EXPECT_EQ(block.m_size1, sizes[1]);
    EXPECT_GT(block.m_size1, 0);
    EXPECT_EQ(block.m_inNames, (CStringArray{"a"}));
    EXPECT_EQ(block.m_outNames, (CStringArray{"b"}));
}
