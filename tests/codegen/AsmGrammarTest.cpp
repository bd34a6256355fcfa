/*
 * Checks the assembler's reading of source text: which bytes a statement writes, where reading
 * stops, which colour spans are left behind and which float declarations are handed out. Most
 * tests go through a table of texts and run each on a fresh grammar, with a growable sink when the
 * bytes matter and a counting one when only spans or lengths do. Table addresses come from a
 * source outside the grammar, so tests that use table names first put the sample tables in place.
 * The last test feeds random texts and compares growable, bounded and scratch runs with each
 * other.
 */
#include "codegen/assemblers/AsmGrammar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codegen/assemblers/AsmFloatVar.h"
#include "codegen/AsmTestSupport.h"
#include "codegen/colouring/ColourSpan.h"

using namespace asm_samples;

namespace {

// What one run leaves to compare: the bytes written as blank-separated hex, and the offset at
// which reading stopped. A text read to its end stops at its length.
struct SRun {
    std::string hex;
    int stop;
};

// Uses a new grammar and a new sink for each call, so no spans or bytes carry over from one case
// to the next. Tests that care about name lookup pass their own lists instead of the sample ones.
SRun ReadText(
    const char* text, const CStringArray& names = kNames, const std::vector<int32_t>& offsets = kOffsets)
{
    CAsmGrammar grammar;
    pf::CodeSink sink = pf::CodeSink::Growable();
    grammar.Assemble(text, &names, &offsets, sink);
    return {Hex(sink), grammar.GetStopOffset()};
}

// "start-end:colour" per span, colours as M(nemonic), R(egister),
// S(eparator), Y (numbers and the like), G (names).
std::string SpanText(const std::vector<CColourSpan*>& spans)
{
    std::string text;
    for (const CColourSpan* span : spans) {
        // A colour outside the five below stays "?", which matches no expected text, so a new or
        // changed colour fails the comparison instead of going unnoticed.
        const char* colour = "?";
        switch (span->GetColour()) {
        case 0xFF00FF:
            colour = "M";
            break;
        case 0xFF0000:
            colour = "R";
            break;
        case 0xFFFFFF:
            colour = "S";
            break;
        case 0x00FFFF:
            colour = "Y";
            break;
        case 0x00FF00:
            colour = "G";
            break;
        }
        if (!text.empty())
            text += ' ';
        // The end is one past the last character, so "0-3:M" covers characters 0, 1 and 2.
        text += std::to_string(span->m_start) + "-" + std::to_string(span->m_end) + ":" + colour;
    }
    return text;
}

} // namespace

TEST(AsmGrammarTest, EveryFormWritesItsRowsBytes)
{
    // Must exist before the first text is read: without it "table_sine" stands for address 0, and
    // form 5 would not give its expected bytes.
    ScopedSampleTables tables;
    for (const SFormSample& sample : kSamples) {
        SCOPED_TRACE(sample.text);
        const SRun run = ReadText(sample.text);
        EXPECT_EQ(run.hex, sample.bytes);
        EXPECT_EQ(run.stop, int(std::strlen(sample.text)));
        // Turns hex text back into a byte count: n bytes take 3n - 1 characters, so "0F 58 C8"
        // gives (8 + 1) / 3 = 3. An empty text gives 1 / 3 = 0, which is the length wanted for the
        // declaration.
        EXPECT_EQ(int(run.hex.size() + 1) / 3, kAsmForms[sample.form - 1].length);
    }
}

// Each text here is read through to its end, even where a statement writes nothing or names an
// unknown variable. That separates these cases from the ones in the next test, where reading stops
// early.
TEST(AsmGrammarTest, EdgeCasesWriteTheseBytes)
{
    ScopedSampleTables tables;
    // The shift count keeps only its low byte, so 260 becomes 260 - 256 = 4 and -1 becomes FF. For
    // the scaled forms the scale sits in the top two bits of the byte before the displacement: 85
    // for a scale of 4, 45 for 2, and 05 when the field is 0. An unknown name counts as offset 0
    // but keeps its lane, so "mo no[2]" gives 0 + 2 * 4 = 8.
    const struct {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"", ""},
        {"mov eax,[eax];", "8B 00"}, // its own literal, not "mov eax," N
        {"mov eax,5;", "B8 05 00 00 00"},
        {"movaps xmm0,xmm1;", "0F 28 C1"}, // a register, not a variable named "xmm1"
        {"mov ebp,edi;", "8B EF"},         // the number of "mov ebp," fails first
        {"push ebp; mov ebp,edi; pop ebp; ret;", "55 8B EF 5D C3"},
        {"float one=1.0; andps xmm1,one;", "0F 54 8D 60 00 00 00"},
        // The scaled-index load is read with any registers but written only
        // for edi <- [ebp+eax*K+X].
        {"mov esi,dword ptr[ebp+eax*4+16]; ret;", "C3"},
        {"mov edi,dword ptr[esi+eax*4+16]; ret;", "C3"},
        {"mov edi,dword ptr[ebp+ebx*4+16]; ret;", "C3"},
        {"mov edi,dword ptr[ebp+eax*4+16];", "8B BC 85 10 00 00 00"},
        {"mov edi , dword ptr [ ebp + eax * 2 + 8 ] ;", "8B BC 45 08 00 00 00"},
        {"movaps dword ptr [ebp + eax*4 +0],xmm0;", "0F 29 84 85 00 00 00 00"},
        // Scales other than 2, 4 and 8 give the scale field 0.
        {"mov edi,dword ptr[ebp+eax*3+0];", "8B BC 05 00 00 00 00"},
        {"mov edi,dword ptr[ebp+eax*1+0];", "8B BC 05 00 00 00 00"},
        {"movaps dword ptr[ebp+eax*3+0],xmm0;", "0F 29 84 05 00 00 00 00"},
        {"cmp ebx,0;", "81 FB 00 00 00 00"},
        {"jnz -23;", "0F 85 E9 FF FF FF"},
        {"shl eax,2;", "C1 E0 02"},
        {"shl eax,260;", "C1 E0 04"},
        {"shl mono[0],-1;", "C1 A5 10 00 00 00 FF"},
        {"add eax,table_saw;", "05 EF CD AB 00"},
        // Numbers read like atoi, saturating; addresses at or above 2^31
        // arrive as negative numbers with the same bits.
        {"mov eax,99999999999;", "B8 FF FF FF 7F"},
        {"mov eax,-99999999999;", "B8 00 00 00 80"},
        {"mov eax,-2147483648;", "B8 00 00 00 80"},
        {"mov eax,+7;", "B8 07 00 00 00"},
        {"and dword ptr[eax+4294967296],-1;", "81 A0 FF FF FF 7F FF FF FF FF"},
        // Blanks of any kind between tokens, none needed between most.
        {"  addps   xmm1 ,\r\n\txmm0 ; ", "0F 58 C8"},
        {"fadd mono [2];", "D8 85 18 00 00 00"},
        {"ret ;ret;", "C3 C3"},
        {"faddmono[1];", "D8 85 14 00 00 00"},
        {"fadd mono[ 1 ];", "D8 85 14 00 00 00"},
        // Names the table lacks keep the full length, displacement 0 plus
        // any lane: a blank inside a name, another case, an xmm number out
        // of range.
        {"movaps xmm0,in 0;", "0F 28 85 00 00 00 00"},
        {"movaps xmm0,In0;", "0F 28 85 00 00 00 00"},
        {"fld mo no[2];", "D9 85 08 00 00 00"},
        {"addps xmm1,xmm8;", "0F 58 8D 00 00 00 00"},
        {"movaps xmm8,xmm0;", "0F 29 85 00 00 00 00"},
        {"movaps xmm0,;", "0F 28 85 00 00 00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const SRun run = ReadText(c.text);
        EXPECT_EQ(run.hex, c.bytes);
        // Trailing blanks are consumed too, so the stop is the full length even for a text that
        // ends in a space after its last semicolon.
        EXPECT_EQ(run.stop, int(std::strlen(c.text)));
    }
}

// A statement that fits no form ends the run. What came before it stays written, it adds no bytes
// itself, and what follows is not read: "pop ebp;" after the refused "add eax,1;" leaves no 5D.
TEST(AsmGrammarTest, ReadingStopsWhereNoFormFits)
{
    const struct {
        const char* text;
        const char* bytes; // written before the stop
        // Points at the first character of the refused statement, after the blanks before it:
        // "push ebp;" fills 0 to 8, the space is 9, so the stop is 10.
        int stop;
    } cases[] = {
        {"add eax,1;", "", 0}, // "1" is read as a name, then "[" is missing
        {"push ebp; add eax,1; pop ebp;", "55", 10},
        {"fstp\tmono[3];", "", 0}, // "fstp " takes one space exactly
        {"fstp\nmono[3];", "", 0},
        {"ret; // comment\nret;", "C3", 5},
        {"ret; /* comment */ ret;", "C3", 5},
        {"ret; ret; nop; ret;", "C3 C3", 10},
        {"addps xmm 1,xmm0;", "", 0},
        {"mov eax ,5;", "", 0},
        {"mov eax,[eax] ;", "", 0},
        {"call edi ;", "", 0},
        {"dec  eax;", "", 0},
        {"inc [eax] ;", "", 0},
        {"and dword ptr [eax+16],1;", "", 0},
        {"ret", "", 0},
        {"movaps xmm0,in0", "", 0},
        {"jnz;", "", 0},
        {"jnz 5", "", 0},
        {"jnz 0x10;", "", 0},
        {"jnz - ;", "", 0},
        {"shl eax,;", "", 0},
        {"fld [ebx];", "", 0},
        {"fadd mono[4];", "", 0},
        {"fadd mono[-1];", "", 0},
        {"cmpps xmm0,mono,8;", "", 0},
        {"mov edi,dword ptr[ebp+ecx*4+16];", "", 0},
        {"mov edi,dword ptr[ebp+eax*-4+16];", "", 0},
        {"movaps dword ptr[ebp+eax*4-16],xmm0;", "", 0},
        {"add eax,table_cosine;", "", 0},
        {"float x=;", "", 0},
        {"float x=abc;", "", 0},
        {"float x=inf;", "", 0},
        {"float x 1.0;", "", 0},
        {"RET;", "", 0},
        {"xmm0;", "", 0},
        {";", "", 0},
        {"ret;\xFF\xFE;", "C3", 4},
        {"ret; ret", "C3", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const SRun run = ReadText(c.text);
        EXPECT_EQ(run.hex, c.bytes);
        EXPECT_EQ(run.stop, c.stop);
    }
}

TEST(AsmGrammarTest, TextEndsAtItsFirstZeroByte)
{
    // The array holds both statements, but it is passed on as a plain pointer, so the zero at
    // index 9 is the only end the reader can see.
    const char text[] = "push ebp;\0ret;";
    const SRun run = ReadText(text);
    EXPECT_EQ(run.hex, "55");
    EXPECT_EQ(run.stop, 9);
}

TEST(AsmGrammarTest, FirstEqualNameGivesTheOffset)
{
    // The two equal names show that the search takes the first match, offset 16 (10 hex), and the
    // capital one that case counts, offset 48 (30 hex).
    const CStringArray names = {"x", "x", "X"};
    const std::vector<int32_t> offsets = {16, 32, 48};
    EXPECT_EQ(ReadText("movaps xmm0,x;", names, offsets).hex, "0F 28 85 10 00 00 00");
    EXPECT_EQ(ReadText("movaps xmm0,X;", names, offsets).hex, "0F 28 85 30 00 00 00");
    // A name past the shorter of the two lists is not in the table.
    EXPECT_EQ(ReadText("movaps xmm0,X;", names, {16, 32}).hex, "0F 28 85 00 00 00 00");
    // Negative offsets and lanes wrap like the 32-bit field.
    EXPECT_EQ(ReadText("fld x[1];", {"x"}, {-8}).hex, "D9 85 FC FF FF FF");
}

TEST(AsmGrammarTest, TablesStandAsTheSourceGivesThemAtAssembly)
{
    // Has to run before the sample tables are put in place, and relies on earlier tests having
    // taken theirs away again. The instruction keeps its five bytes with address 0, so a missing
    // source does not change code size.
    EXPECT_EQ(ReadText("add eax,table_sine;").hex, "05 00 00 00 00"); // no source yet
    ScopedSampleTables tables;
    EXPECT_EQ(ReadText("add eax,table_sine;").hex, "05 78 56 34 12");
}

// Spans are listed in the order the forms were tried, and a form that gives up keeps the spans it
// had already added. In "add eax,mono[1];" the first three spans come from a try that fails at
// "mono", and the same three appear again from the form that fits.
TEST(AsmGrammarTest, ColourSpansIncludeAbandonedForms)
{
    const struct {
        const char* text;
        const char* spans;
    } cases[] = {
        // Three "mov" forms read "mov" of "movaps" before failing; "movaps"
        // and "xmm0" come from form 38 (abandoned at "in0") and form 40.
        {"movaps xmm0,in0;", "0-3:M 0-3:M 0-3:M 0-6:M 7-11:R 0-6:M 7-11:R 12-15:G 15-16:S"},
        {"mov edi,dword ptr[ebp+eax*4+16];",
            "0-3:M 0-3:M 0-3:M 4-7:R 7-8:S 8-13:M 14-17:M 17-18:S 18-21:R 21-22:S 22-25:R 25-26:S 26-27:Y "
            "27-28:S "
            "30-31:S 31-32:S"},
        {"float one = 1.5;", "0-5:M 6-9:G 12-15:Y 15-16:S"},
        {"fld mono[3];", "0-3:M 0-3:M 4-8:G 8-9:S 9-10:Y 10-11:S 11-12:S"},
        {"fld [eax];", "0-3:M 4-5:S 5-8:R 8-9:S 9-10:S"},
        {"addps xmm1,nothere;", "0-5:M 6-10:R 0-5:M 6-10:R 18-19:S"},
        {"add eax,table_sine;", "0-3:M 4-7:R 7-8:S 8-18:Y 18-19:S"},
        {"add eax,mono[1];", "0-3:M 4-7:R 7-8:S 0-3:M 4-7:R 7-8:S 8-12:G 12-13:S 13-14:Y 14-15:S 15-16:S"},
        {"shl eax,3;", "0-3:M 4-7:R 7-8:S 8-9:Y 9-10:S"},
        {"divps xmm1,xmm2;", "0-5:M 6-10:R 10-11:S 11-15:R 15-16:S"},
        {"cmpps xmm1,mono,2;", "0-5:M 6-10:R 11-15:G 16-17:Y 17-18:S"},
        // Form 34 reads "aps dword ptr" as a name and colours the "[" after it.
        {"movaps dword ptr[ebp+eax*4+0],xmm5;", "0-3:M 0-3:M 16-17:S 0-3:M 25-26:Y 30-34:R 34-35:S"},
        {"mov mono[0],eax;", "0-3:M 0-3:M 4-8:G 8-9:S 9-10:Y 10-11:S 11-12:S 15-16:S"},
        {"jnz -5; ret; xorps xmm0,xmm1;", "4-6:Y 6-7:S 11-12:S 19-23:R 24-28:R 28-29:S"},
        {"and eax,7;", "7-8:S 8-9:Y 9-10:S"},
        {"mov eax,7;", "0-3:M 4-7:R 7-8:S 0-3:M 0-3:M 8-9:Y 9-10:S"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CAsmGrammar grammar;
        // Only the spans are compared, so a sink that counts without storing bytes is enough.
        pf::CodeSink counter = pf::CodeSink::Counting();
        grammar.Assemble(c.text, &kNames, &kOffsets, counter);
        EXPECT_EQ(SpanText(grammar.GetColourSpans()), c.spans);
    }
}

TEST(AsmGrammarTest, EachRunStartsWithNoSpans)
{
    CAsmGrammar grammar;
    pf::CodeSink counter = pf::CodeSink::Counting();
    // Names and offsets may both be null for a text that uses no variables. The single span
    // expected is the semicolon's, since "ret" gets no colour of its own.
    grammar.Assemble("ret;", nullptr, nullptr, counter);
    ASSERT_EQ(grammar.GetColourSpans().size(), 1u);
    // Even an empty text must drop the spans of the run before it.
    grammar.Assemble("", nullptr, nullptr, counter);
    EXPECT_TRUE(grammar.GetColourSpans().empty());
    grammar.Assemble("ret;", nullptr, nullptr, counter);
    grammar.ClearColourSpans();
    EXPECT_TRUE(grammar.GetColourSpans().empty());
}

TEST(AsmGrammarTest, DeclarationsAreCollectedOnlyWhenAsked)
{
    // Covers the awkward declarations: blanks around the equals sign, signs, a blank inside a
    // name, a value too large for a float and a name that is empty.
    const char* text = "float one=1.0; andps xmm1,one; float half = 5e-1; float neg=-2.5;"
                       "float a b=+3; float huge=1e39; float =2;";
    CAsmGrammar grammar;
    pf::CodeSink counter = pf::CodeSink::Counting();
    grammar.Assemble(text, nullptr, nullptr, counter);
    // Declarations write nothing, so the 7 bytes are those of "andps xmm1,one;". It keeps its full
    // length although no name table is given.
    EXPECT_EQ(counter.Position(), 7u);

    std::vector<CAsmFloatVar*> declarations;
    grammar.Assemble(text, nullptr, nullptr, counter, &declarations);
    // Stops the test on a wrong count, because the loop below uses the same index for both
    // expected lists.
    ASSERT_EQ(declarations.size(), 6u);
    const char* names[] = {"one", "half", "neg", "a b", "huge", ""};
    // 1e39 is beyond the largest float, about 3.4e38, and must arrive as infinity, not be refused.
    const float values[] = {1.0f, 0.5f, -2.5f, 3.0f, HUGE_VALF, 2.0f};
    for (size_t i = 0; i < declarations.size(); ++i) {
        EXPECT_EQ(declarations[i]->m_name, names[i]);
        EXPECT_EQ(declarations[i]->m_value, values[i]);
        // The objects handed out belong to the caller, who has to delete them.
        delete declarations[i];
    }
}

// Random statements, damaged ones among them: reading never runs past the
// text or the buffer, measuring agrees with writing, and spans stay inside.
TEST(AsmGrammarTest, RandomTextsAreReadSafely)
{
    // Some pieces carry their own space or semicolon because their forms accept no other spacing.
    // The semicolon is listed three times so that more statements get finished.
    static const char* const pieces[] = {"addps", "andps", "cmpps", "divps", "maxps", "minps", "mulps",
        "rcpps", "subps", "xorps", "movaps", "mov", "add", "and", "shl", "fld", "fst ", "fstp ", "fistp ",
        "fadd", "fild", "float", "jnz", "jz", "jl", "jg", "push ebp", "pop ebp", "ret", "call edi;",
        "dec eax;", "inc [eax];", "mov eax,[eax];", "cmp ebx,", "and dword ptr[eax+", "movaps dword ptr[esi+",
        "dword", "ptr", "xmm0", "xmm7", "xmm9", "eax", "ebx", "edi", "esi", "ebp", "in0", "mono", "one",
        "table_sine", "table_saw", "[", "]", ",", ";", ";", ";", "+", "-", "*", "=", "0", "3", "7", "16",
        "-23", "2147483648", "1.5e3", " ", " ", "\t", "\r\n", "//", "/*"};
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int count = int(random() % 24);
        for (int i = 0; i < count; ++i) {
            // About one piece in forty is a stray byte from 1 to 255. Zero is left out because it
            // would end the text for the reader but not for text.size().
            if (random() % 40 == 0)
                text += char(1 + random() % 255);
            else
                text += pieces[random() % (sizeof pieces / sizeof *pieces)];
        }
        SCOPED_TRACE(text);

        CAsmGrammar grammar;
        pf::CodeSink whole = pf::CodeSink::Growable();
        grammar.Assemble(text.c_str(), &kNames, &kOffsets, whole);
        EXPECT_LE(grammar.GetStopOffset(), int(text.size()));
        for (const CColourSpan* span : grammar.GetColourSpans()) {
            EXPECT_LE(0, span->m_start);
            EXPECT_LE(span->m_start, span->m_end);
            EXPECT_LE(span->m_end, int(text.size()));
        }
        EXPECT_EQ(AssembleScratch(text.c_str()), int(whole.Position()));

        // A small bounded buffer with a guard after it.
        const size_t capacity = random() % 16;
        // The capacity is at most 15, so at least 17 of the 32 bytes lie beyond it and serve as
        // the guard.
        uint8_t buffer[32];
        std::memset(buffer, 0xA5, sizeof buffer);
        pf::CodeSink bounded(buffer, capacity);
        grammar.Assemble(text.c_str(), &kNames, &kOffsets, bounded);
        // The position keeps counting after the buffer is full, so it tells the size needed. A
        // text that fills the buffer exactly has not overflowed.
        EXPECT_EQ(bounded.Position(), whole.Position());
        EXPECT_EQ(bounded.Overflowed(), whole.Position() > capacity);
        for (size_t i = capacity; i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], 0xA5);
        // Contents are compared only when everything fitted; after an overflow just the position,
        // the flag and the guard bytes are checked.
        if (!bounded.Overflowed()) {
            EXPECT_EQ(Hex(buffer, whole.Position()), Hex(whole));
        }
    }
}
