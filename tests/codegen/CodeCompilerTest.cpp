/*
 * Checks the compiler that turns a small language of streams, floats, arrays and blocks into
 * assembler text, first by comparing the text and then by running it. Most text tests also pass
 * the output through the assembler, whose sizing and emitting passes must both read it to the end.
 * The run tests assemble and bind the text, set the inputs four lanes at a time and read the
 * outputs back. Text the compiler cannot read ends the program at that point, and many
 * expectations state exactly how much output remains. Random programs at the end tie compiling,
 * assembling and running together.
 */
#include "codegen/languages/CodeCompiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "codegen/languages/Code.h"
#include "codegen/languages/ParserEntry.h"
#include "codegen/assemblers/ProcessorFeatures.h"
#include "codegen/StagedTestSupport.h"
#include "platform/lowmem/LowMem.h"
#include "platform/lowmem/SectionCall.h"

using namespace staged_test;

namespace {

// Lines joined with CR LF, each ending in one.
std::string Lines(std::initializer_list<std::string> lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

std::string Compile(const std::string& program, bool sse2 = true)
{
    // The instruction set is passed in explicitly, so the expected texts do not depend on the
    // engine's flag or on the processor running the tests.
    CCodeCompiler compiler(sse2);
    return compiler.Compile(program.c_str()).GetString();
}

// The generated text must be read to its end by both assembler passes.
void ExpectAssemblesWhole(const std::string& text)
{
    const SAssembly assembly = AssembleText(text);
    // The stop is the position where a pass gave up. On failure the unread rest is printed; the
    // minimum keeps the position within the text, as substr throws beyond its end.
    EXPECT_EQ(assembly.sizingStop, int(text.size()))
        << text.substr(size_t(std::min<int>(assembly.sizingStop, int(text.size()))));
    EXPECT_EQ(assembly.emittingStop, int(text.size()));
    // Every stage must come out exactly as long as the sizes recorded with the assembly, or the
    // buffers and the code would disagree.
    for (int stage = 0; stage < 4; ++stage)
        EXPECT_EQ(assembly.block->StageSize(stage), assembly.sizes[stage]);
}

// Lines of "sin1"'s table lookup for one lane.
std::string SineLane(int i)
{
    const std::string n = std::to_string(i);
    // The scaled phase is rounded to an integer, wrapped by the mask to 0 to 65535 and multiplied
    // by 4 for the float's byte offset. Phase 0.25 is entry 16384, and -0.1 rounds to -6554, which
    // wraps to 58982. The result replaces the lane it came from.
    return Lines(
        {"fld pfIntVarTemp[" + n + "];", "fistp pfIntVarTemp[" + n + "];", "mov eax,pfIntVarTemp[" + n + "];",
            "and eax,65535;", "shl eax,2;", "add eax,sine;", "fld [eax];", "fstp pfIntVarTemp[" + n + "];"});
}

// eax := byte offset of element index[lane], lane `lane`.
std::string ElementOffset(const std::string& index, int lane)
{
    static const char* const kAdd[] = {"", "add eax,4;\r\n", "add eax,8;\r\n", "add eax,12;\r\n"};
    // An element is four floats, 16 bytes, hence the shift by 4. Lane 2 of element 3 is at 3 * 16
    // + 8 = 56; lane 0 needs no addition.
    return Lines({"mov eax," + index + "[" + std::to_string(lane) + "];", "shl eax,4;"}) + kAdd[lane];
}

struct SCase {
    const char* program;
    std::string expected;
};

void ExpectCases(const std::vector<SCase>& cases)
{
    for (const SCase& c : cases) {
        const std::string out = Compile(c.program);
        EXPECT_EQ(out, c.expected) << c.program;
        // Matching text is not enough: this also proves that the expected text itself is something
        // the assembler can read, programs cut short included.
        ExpectAssemblesWhole(out);
    }
}

// Restores the engine's SSE2 flag when it goes.
class CScopedSse2 {
public:
    // The old flag is saved in the initialiser list, before the body sets the new one; the other
    // way round there would be nothing left to restore.
    explicit CScopedSse2(bool sse2) : m_saved(GetSse2Flag()) { SetSse2Flag(sse2); }
    ~CScopedSse2() { SetSse2Flag(m_saved); }
    CScopedSse2(const CScopedSse2&) = delete;
    CScopedSse2& operator=(const CScopedSse2&) = delete;

private:
    bool m_saved;
};

} // namespace

// ---------------------------------------------------------------------------
// Output layout, names and declarations
// ---------------------------------------------------------------------------
TEST(CodeCompilerTest, LayoutPutsDeclarationsTemporariesScalarsArraysThenCode)
{
    // Stream declarations stay on one line in front, then come scalars, constants and clamp
    // limits, and arrays after them. An array of 16 gets a limit of 15, since its index is clamped
    // to the last element. Scalars without a value become 0.
    ExpectCases({
        {"", ""},
        {"streamin a; streamout b; b = a * 0.5;",
            "streamin a;streamout b;float F0P5=0.5;\r\n"
                + Lines(
                    {"movaps xmm0,a;", "mulps xmm0,F0P5;", "//Assignment> sLeft=xmm0", "movaps b,xmm0;"})},
        {"float g=0.5; streamin a; streamout b; b = a;",
            "streamin a;streamout b;float g=0.5;\r\n"
                + Lines({"//Assignment> sLeft=a", "movaps xmm0,a;", "movaps b,xmm0;"})},
        // One constant line for a number used twice.
        {"streamin a; streamout b; b = a * 2 + 2;",
            "streamin a;streamout b;float F2=2;\r\n"
                + Lines({"movaps xmm0,a;", "mulps xmm0,F2;", "movaps xmm1,xmm0;", "addps xmm1,F2;",
                    "//Assignment> sLeft=xmm1", "movaps b,xmm1;"})},
        {"float buf[16];", Lines({"float bufmax=15;", "float buf[16];"})},
        // The declaration text is copied as written, comments included.
        {"streamin /*left*/ a ; monoinx;polyboolout  q;", "streamin /*left*/ a ;monoinx;polyboolout  q;"},
        {"float a, b=0.5, c=-2e-3;", Lines({"float a=0;", "float b=0.5;", "float c=-0.002;"})},
        // Initialisers carry over to later arrays that give none.
        {"float buf[8]=rand(0,1), buf2[8]; float k[2]=0.25, m[3];",
            Lines({"float bufmax=7;", "float buf2max=7;", "float kmax=1;", "float mmax=2;",
                "float buf[8]=rand(0,1);", "float buf2[8]=rand(0,1);", "float k[2]=0.25;",
                "float m[3]=0.25;"})},
        // The clamp constant of a large array is written in full.
        {"float big[1234568];", Lines({"float bigmax=1234567;", "float big[1234568];"})},
        // A declaration after the first statement ends the program.
        {"streamout y; y = 1; float z; y = 2;",
            "streamout y;float F1=1;\r\n"
                + Lines({"//Assignment> sLeft=F1", "movaps xmm0,F1;", "movaps y,xmm0;"})},
    });
}

TEST(CodeCompilerTest, ConstantsAreNamedAfterTheirShortestText)
{
    // The name is F followed by the number as printed with six significant digits, where P
    // replaces the point, M the minus and A the plus. So 1e-5 prints as 1e-05 and becomes F1eM05,
    // and 1000000 prints as 1e+06 and becomes F1eA06.
    const struct {
        const char* number;
        const char* line;
    } cases[] = {
        {"0.5", "float F0P5=0.5;"},
        {"-3", "float FM3=-3;"},
        {"0.1", "float F0P1=0.1;"},
        {"1e-5", "float F1eM05=1e-05;"},
        {"1000000", "float F1eA06=1e+06;"},
        {"3.14159265", "float F3P14159=3.14159;"},
        {".25", "float F0P25=0.25;"},
        {"+7.", "float F7=7;"},
    };
    for (const auto& c : cases) {
        const std::string out = Compile(std::string("streamout y; y = ") + c.number + ";");
        // Only the text up to the first line break is compared; the stream declaration shares that
        // line with the first constant.
        EXPECT_EQ(out.substr(0, out.find("\r\n")), std::string("streamout y;") + c.line) << c.number;
        ExpectAssemblesWhole(out);
    }
    // Numbers that agree in six digits share their constant.
    EXPECT_EQ(Compile("streamout y; y = 3.14159265 + 3.141592;").find("F3P14159=3.14159;\r\nfloat"),
        std::string::npos);
}

TEST(CodeCompilerTest, KeywordsAreLiteralPrefixesAndNamesTheLongestEntry)
{
    const std::string gainStatement
        = Lines({"//Assignment> sLeft=gain", "movaps xmm0,gain;", "movaps y,xmm0;"});
    // No space is needed after a keyword, so "floatx" declares x. With g and gain both declared,
    // the longer one is taken although g comes first. When only g exists, the "ain" left over fits
    // nothing and the statement gives no code.
    ExpectCases({
        {"floatx; streamout y; y = x;",
            "streamout y;float x=0;\r\n"
                + Lines({"//Assignment> sLeft=x", "movaps xmm0,x;", "movaps y,xmm0;"})},
        {"float g, gain; streamout y; y = gain;",
            "streamout y;" + Lines({"float g=0;", "float gain=0;"}) + gainStatement},
        // With only g declared, gain is g followed by text no rule fits.
        {"float g; streamout y; y = gain;", "streamout y;float g=0;\r\n"},
        // An undeclared name ends the program.
        {"streamout y; y = q; y = 1;", "streamout y;"},
        // A keyword that is not followed by its "(" gives the text back.
        {"float intx; streamout y; y = intx;",
            "streamout y;float intx=0;\r\n"
                + Lines({"//Assignment> sLeft=intx", "movaps xmm0,intx;", "movaps y,xmm0;"})},
    });
}

TEST(CodeCompilerTest, RefusedDeclarationsEndTheProgram)
{
    // Refused here are names with an underscore, names beginning with xmm and the compiler's own
    // pfIntVarTemp, while Fx and FMx pass. A clash is looked for in both directions: an array b
    // claims bmax, so neither may be declared after the other, whether bmax is a float, a stream
    // or an array.
    ExpectCases({
        {"streamin a; float a_b=1; streamout y; y = a;", "streamin a;"},
        {"streamin in_a;", ""},
        {"streamin xmm1;", ""},
        {"float xmmVolume;", ""},
        {"float pfIntVarTemp;", ""},
        {"float Fx=2, FMx;", Lines({"float Fx=2;", "float FMx=0;"})},
        // A refused array declarator leaves the scalar declarator the
        // alternative read before the program ended.
        {"float buf[0]; streamout y; y = 1;", "float buf=0;\r\n"},
        {"float buf[-3];", "float buf=0;\r\n"},
        {"float buf[16777217];", "float buf=0;\r\n"},
        // Names that would alias an array or its clamp constant.
        {"float b[4]; float bmax=2;", Lines({"float bmax=3;", "float b[4];"})},
        {"float bmax=2; float b[4];", Lines({"float bmax=2;", "float b=0;"})},
        {"streamin bmax; float b[4];", "streamin bmax;float b=0;\r\n"},
        {"float b[4]; streamout bmax;", Lines({"float bmax=3;", "float b[4];"})},
        {"float x; float x[4];", "float x=0;\r\n"},
        {"float x[4]; float x;", Lines({"float xmax=3;", "float x[4];"})},
        {"float bmax[2]; float b[4];", Lines({"float bmaxmax=1;", "float b=0;", "float bmax[2];"})},
        // The same array twice keeps its first size and clamp.
        {"float b[4], b[100];", Lines({"float bmax=3;", "float b[4];"})},
        // Numbers beyond a float, whole numbers beyond 32 bits.
        {"float a=1e39;", "float a=0;\r\n"},
        {"streamout y; y = -1e39;", "streamout y;"},
        {"streamout y; hop(2147483648){ y = 1; }", "streamout y;"},
    });
    // The largest size accepted is 2^24. Its clamp limit 16777215 is a whole number that a float
    // still holds exactly.
    EXPECT_EQ(Compile("float b[16777216];"), Lines({"float bmax=16777215;", "float b[16777216];"}));
}

// ---------------------------------------------------------------------------
// Statements and blocks
// ---------------------------------------------------------------------------
TEST(CodeCompilerTest, StatementsStopWhereTheTextStopsFitting)
{
    // Code is emitted while the text is read and is not taken back when a rule fails later. The
    // nested loop therefore leaves the hop's test with a jump to end0 but no such label, and the
    // assembler must still read that text to its end. After a stage block the code returns to
    // stage 1.
    ExpectCases({
        // No ";": the expression's instructions stay, the store does not.
        {"streamin a; streamout b; b = a * 2",
            "streamin a;streamout b;float F2=2;\r\n" + Lines({"movaps xmm0,a;", "mulps xmm0,F2;"})},
        // No unary minus on names.
        {"streamin a; streamout b; b = -a;", "streamin a;streamout b;"},
        // Only stages 0 to 3.
        {"streamout y; stage(4){ y = 1; }", "streamout y;"},
        {"streamout y; stage(2){ y = 1; } y = 1;",
            "streamout y;float F1=1;\r\n"
                + Lines({"stage2;", "//Assignment> sLeft=F1", "movaps xmm0,F1;", "movaps y,xmm0;", "stage1;",
                    "//Assignment> sLeft=F1", "movaps xmm0,F1;", "movaps y,xmm0;"})},
        // Blocks do not nest inside hop or loop blocks.
        {"streamout y; hop(2){ loop(2){ y = 1; } }",
            "streamout y;" + Lines({"mov eax,ecx;", "and eax,1;", "cmp eax,0;", "jnz end0;"})},
    });
}

TEST(CodeCompilerTest, AConstantNamedLikeADeclaredNameEndsTheProgram)
{
    const std::string store = Lines({"movaps y,xmm0;"});
    // A number is turned into a named constant, so it must not meet a variable of that name: -2
    // would need FM2, and the index 1 would need F1, which is the array itself. What was emitted
    // before the clash stays in the output.
    ExpectCases({
        // A name spelled like a constant is fine while no number takes it.
        {"float F0=440; streamin a; streamout y; y = a * F0 + 1;",
            "streamin a;streamout y;"
                + Lines({"float F0=440;", "float F1=1;", "movaps xmm0,a;", "mulps xmm0,F0;",
                    "movaps xmm1,xmm0;", "addps xmm1,F1;", "//Assignment> sLeft=xmm1", "movaps y,xmm1;"})},
        // The number 0 would read F0's 440: the statement ends the program.
        {"float F0=440; streamout y; y = F0; y = 0; y = F0;",
            "streamout y;float F0=440;\r\n" + Lines({"//Assignment> sLeft=F0", "movaps xmm0,F0;"}) + store},
        {"streamin FM2; streamout y; y = FM2 * -2;", "streamin FM2;streamout y;"},
        {"float F1[4]; streamout y; y = F1[1];", "streamout y;" + Lines({"float F1max=3;", "float F1[4];"})},
        // "cos1" enters F65536 before it finds F16384 taken.
        {"streamin F16384; streamout y; y = cos1(F16384);",
            "streamin F16384;streamout y;float F65536=65536;\r\n"},
    });
}

TEST(CodeCompilerTest, PrecedenceHasTwoLevelsBothLeftToRight)
{
    const std::string declarations = "streamin a; streamin b; streamin c; streamout x; ";
    const std::string out = Compile(declarations + "x = a < b + c;");
    // Comparison and addition share one level, so this reads as (a < b) + c. In cmpps, 1 is the
    // "less than" predicate. The sum goes to xmm1 because an operator with a named right operand
    // copies its left register first.
    EXPECT_NE(out.find(Lines({"movaps xmm0,a;", "cmpps xmm0,b,1;", "movaps xmm1,xmm0;", "addps xmm1,c;"})),
        std::string::npos)
        << out;
    const std::string mask = Compile(declarations + "x = (a > b) & c;");
    // Greater-than is predicate 6, "not less or equal". The brackets matter little here, as &
    // would be applied after the comparison anyway, left to right.
    EXPECT_NE(mask.find(Lines({"movaps xmm0,a;", "cmpps xmm0,b,6;", "movaps xmm1,xmm0;", "andps xmm1,c;"})),
        std::string::npos)
        << mask;
    const std::string remainderFirst = Compile(declarations + "x = a % b * c;");
    // Remainder and product are on the same level, so the leftmost operator, the remainder, must
    // be computed first.
    EXPECT_LT(remainderFirst.find("fprem;"), remainderFirst.find("mulps"));
    const std::string both = Compile(declarations + "x = (a - b) - (b - c);");
    // The right-hand bracket needs a register of its own, xmm1. With both operands in registers
    // the result goes into the left one, so xmm0 holds the answer.
    EXPECT_NE(both.find(Lines({"movaps xmm0,a;", "subps xmm0,b;", "movaps xmm1,b;", "subps xmm1,c;",
                  "subps xmm0,xmm1;", "//Assignment> sLeft=xmm0"})),
        std::string::npos)
        << both;
}

TEST(CodeCompilerTest, HopBlocksTestTheSampleIndex)
{
    const std::string body = Lines({"//Assignment> sLeft=F1", "movaps xmm0,F1;", "movaps y,xmm0;"});
    const std::string head = "streamout y;float F1=1;\r\n";
    // For a power of two up to 4096 the index is masked with size minus 1, so hop(4) runs at 0, 4,
    // 8 and so on. Sizes 6 and 8192 get no mask and run at index 0 only. Sizes of 1 or less are
    // not tested at all, and the labels are numbered through the program.
    ExpectCases({
        {"streamout y; hop(4){ y = 1; } hop(6){ y = 1; }",
            head + Lines({"mov eax,ecx;", "and eax,3;", "cmp eax,0;", "jnz end0;"}) + body + Lines({"end0:"})
                + Lines({"mov eax,ecx;", "cmp eax,0;", "jnz end1;"}) + body + Lines({"end1:"})},
        {"streamout y; hop(4096){ y = 1; }",
            head + Lines({"mov eax,ecx;", "and eax,4095;", "cmp eax,0;", "jnz end0;"}) + body
                + Lines({"end0:"})},
        {"streamout y; hop(8192){ y = 1; }",
            head + Lines({"mov eax,ecx;", "cmp eax,0;", "jnz end0;"}) + body + Lines({"end0:"})},
        {"streamout y; hop(1){ y = 1; } hop(-4){ y = 1; }", head + body + body},
    });
}

TEST(CodeCompilerTest, LoopBlocksWrapTheirBodyInACountedLoop)
{
    const std::string body = Lines({"//Assignment> sLeft=F1", "movaps xmm0,F1;", "movaps y,xmm0;"});
    const std::string head = "streamout y;float F1=1;\r\n";
    // The counter lives in eax, which the body may use, so it is pushed at the top of each round
    // and popped before it is reduced. The outer push and pop give back the eax from before the
    // loop; each push needs its pop or the stack drifts.
    const auto loop = [&body](int count, int label) {
        return Lines({"push eax;", "mov eax," + std::to_string(count) + ";",
                   "start" + std::to_string(label) + ":", "push eax;"})
            + body
            + Lines({"pop eax;", "add eax,-1;", "cmp eax,0;", "jnz start" + std::to_string(label) + ";",
                "pop eax;"});
    };
    // Counts of 1 and 0 give the body once without a loop around it, and they use up no label.
    ExpectCases({
        {"streamout y; y = 1; loop(3){ y = 1; } loop(2){ y = 1; }", head + body + loop(3, 0) + loop(2, 1)},
        {"streamout y; loop(1){ y = 1; } loop(0){ y = 1; }", head + body + body},
        // Inside a stage block the loop stays in that stage.
        {"streamout y; stage(0){ loop(5){ y = 1; } }",
            head + Lines({"stage0;"}) + loop(5, 0) + Lines({"stage1;"})},
        // Without its "}" the code before the loop stays set aside.
        {"streamout y; y = 1; loop(3){ y = 1;", head + body},
    });
}

// ---------------------------------------------------------------------------
// Expression patterns
// ---------------------------------------------------------------------------
TEST(CodeCompilerTest, SineExampleGeneratesTheTableLookupPerLane)
{
    const std::string out = Compile("streamin a; streamin b; streamout y; y = sin1(a) * 0.5 + b;");
    // The temporary comes first and the constants follow in the order they are needed. The x87
    // lookup handles one lane at a time in memory, so the register is spilled to pfIntVarTemp
    // before the four lanes and loaded again after them.
    const std::string expected = "streamin a;streamin b;streamout y;"
        + Lines({"float pfIntVarTemp=0.0;", "float F65536=65536;", "float F16384=16384;", "float F0P5=0.5;",
            "movaps xmm0,a;", "mulps xmm0,F65536;", "movaps pfIntVarTemp,xmm0;"})
        + SineLane(0) + SineLane(1) + SineLane(2) + SineLane(3)
        + Lines({"movaps xmm0,pfIntVarTemp;", "movaps xmm1,xmm0;", "mulps xmm1,F0P5;", "movaps xmm2,xmm1;",
            "addps xmm2,b;", "//Assignment> sLeft=xmm2", "movaps y,xmm2;"});
    EXPECT_EQ(out, expected);
    ExpectAssemblesWhole(out);
}

TEST(CodeCompilerTest, FunctionPatternsUseTheRegistersTheirOperandsLeave)
{
    const std::string declarations = "streamin a; streamin b; streamin c; streamin d; streamout x; ";
    // Each function leaves its result in one register, max in xmm0 and min in xmm1, and the sum of
    // two registers then goes into the left one.
    EXPECT_EQ(Compile(declarations + "x = max(a, b) + min(c, d);"),
        "streamin a;streamin b;streamin c;streamin d;streamout x;"
            + Lines({"movaps xmm0,b;", "maxps xmm0,b;", "maxps xmm0,a;", "movaps xmm1,d;", "minps xmm1,d;",
                "minps xmm1,c;", "addps xmm0,xmm1;", "//Assignment> sLeft=xmm0", "movaps x,xmm0;"}));

    // "cos1" shifts by a quarter cycle; on a register it writes back into it.
    const std::string cosine = Compile(declarations + "x = cos1(a + b);");
    // The sum in xmm0 is copied before it is scaled. Adding 16384, a quarter of the 65536 entries,
    // turns the sine lookup into a cosine.
    EXPECT_NE(cosine.find(Lines({"movaps xmm0,a;", "addps xmm0,b;", "movaps xmm1,xmm0;", "mulps xmm1,F65536;",
                              "addps xmm1,F16384;", "movaps pfIntVarTemp,xmm1;"})
                  + SineLane(0)),
        std::string::npos)
        << cosine;
    EXPECT_NE(
        cosine.find(Lines({"movaps xmm0,pfIntVarTemp;", "//Assignment> sLeft=xmm0"})), std::string::npos);

    const std::string tangent = Compile(declarations + "x = tan1(a + b);");
    // The cosine is looked up first and read back into xmm1. The argument has to survive that in
    // xmm0, because the sine is computed from it again in xmm2.
    EXPECT_NE(tangent.find(Lines({"movaps xmm1,pfIntVarTemp;", "movaps xmm2,xmm0;", "mulps xmm2,F65536;"})),
        std::string::npos);
    // Sine in xmm2 is divided by cosine in xmm1, which leaves the tangent in xmm2.
    EXPECT_NE(
        tangent.find(Lines({"movaps xmm2,pfIntVarTemp;", "divps xmm2,xmm1;", "//Assignment> sLeft=xmm2"})),
        std::string::npos)
        << tangent;

    const std::string log = Compile(declarations + "x = log10(a) + log10(a + b);");
    // fldlg2 pushes log10(2), and fyl2x multiplies it by the base-2 logarithm of the value on top,
    // which gives the base-10 logarithm. For 1000 that is about 0.30103 * 9.96578 = 3.
    EXPECT_NE(log.find(Lines({"movaps xmm0,a;", "movaps pfIntVarTemp,xmm0;", "fldlg2;",
                  "fld pfIntVarTemp[0];", "fyl2x;", "fstp pfIntVarTemp[0];"})),
        std::string::npos);
    EXPECT_NE(log.find(Lines({"addps xmm1,b;", "movaps pfIntVarTemp,xmm1;"})), std::string::npos);
    EXPECT_NE(log.find(Lines({"movaps xmm1,pfIntVarTemp;", "addps xmm0,xmm1;"})), std::string::npos) << log;

    const std::string whole = Compile(declarations + "x = int(a) + rndint(b);");
    // int rounds by storing an integer and loading it back, rndint by rounding on the x87 stack.
    // Lane 3 is the last one, so the reload of the register follows it directly.
    EXPECT_NE(whole.find(Lines({"fld pfIntVarTemp[3];", "fistp pfIntVarTemp[3];", "fild pfIntVarTemp[3];",
                  "fstp pfIntVarTemp[3];", "movaps xmm0,pfIntVarTemp;"})),
        std::string::npos);
    EXPECT_NE(whole.find(Lines({"fld pfIntVarTemp[3];", "frndint;", "fstp pfIntVarTemp[3];",
                  "movaps xmm1,pfIntVarTemp;"})),
        std::string::npos)
        << whole;
    // The checks above look for fragments only, so the whole outputs are assembled here, along
    // with a remainder of two bracketed operands.
    for (const char* program : {"x = max(a, b) + min(c, d);", "x = cos1(a + b);", "x = tan1(a + b);",
             "x = log10(a) + log10(a + b);", "x = int(a) + rndint(b);", "x = (a + b) % (c - d);"}) {
        ExpectAssemblesWhole(Compile(declarations + program));
    }
}

TEST(CodeCompilerTest, ArrayReadsClampTheirIndexWithOrWithoutSse2)
{
    const std::string program = "float buf[4]; streamin i; streamout y; y = buf[i + 1];";
    // eax serves as the address register for the four lanes and is saved around them, since
    // surrounding code such as a loop may still need it.
    std::string read = Lines({"push eax;"});
    for (int lane = 0; lane < 4; ++lane) {
        // Each lane has its own index, so the elements are fetched one float at a time and
        // gathered in pfIntVarTemp before they go into a register.
        read += ElementOffset("pfIntVarArrayIndex", lane)
            + Lines({"fld buf[eax];", "fstp pfIntVarTemp[" + std::to_string(lane) + "];"});
    }
    read += Lines({"movaps xmm1,pfIntVarTemp;", "pop eax;", "//Assignment> sLeft=xmm1", "movaps y,xmm1;"});
    const std::string head = "streamin i;streamout y;"
        + Lines({"float pfIntVarTemp=0.0;", "int pfIntVarArrayIndex=0;", "float pfIntVarZero=0;",
            "float bufmax=3;", "float F1=1;", "float buf[4];"});
    // The index is limited while it is still a float: first to at least 0, then to at most bufmax.
    // For four elements, -5 becomes 0 and 10 becomes 3. The copy in xmm1 leaves the unclamped
    // value in xmm0 alone.
    const std::string clamp = Lines({"movaps xmm0,i;", "addps xmm0,F1;", "//ArrayIndexFrom> sLeft=xmm0",
        "movaps xmm1,xmm0;", "maxps xmm1,pfIntVarZero;", "minps xmm1,bufmax;"});
    // With SSE2 one instruction converts the four lanes to integers in the register, and a single
    // store writes them out.
    EXPECT_EQ(Compile(program, true),
        head + clamp + Lines({"cvtps2dq xmm1,xmm1;", "movaps pfIntVarArrayIndex,xmm1;"}) + read);
    // Without SSE2 the clamped floats go through memory and are converted lane by lane. Only this
    // part differs; the clamp before it and the read after it are the same text.
    std::string x87 = Lines({"movaps pfIntVarTemp,xmm1;"});
    for (int lane = 0; lane < 4; ++lane) {
        const std::string n = std::to_string(lane);
        x87 += Lines({"fld pfIntVarTemp[" + n + "];", "fistp pfIntVarArrayIndex[" + n + "];"});
    }
    EXPECT_EQ(Compile(program, false), head + clamp + x87 + read);
    ExpectAssemblesWhole(Compile(program, true));
    ExpectAssemblesWhole(Compile(program, false));

    // The driver follows the engine's flag.
    CScopedSse2 withoutSse2(false);
    EXPECT_EQ(CompileCodeText(program.c_str()).GetString(), Compile(program, false));
    // Changing the flag directly is harmless to later tests: withoutSse2 still holds the value
    // from before and puts it back at the end.
    SetSse2Flag(true);
    EXPECT_EQ(CompileCode(program.c_str()).GetString(), Compile(program, true));
}

TEST(CodeCompilerTest, ArrayAssignmentsStoreEachLaneAtItsOwnIndex)
{
    std::string store = Lines({"//AssignmentArray> sLeft=v", "push eax;"});
    for (int lane = 0; lane < 4; ++lane) {
        // The value is a named variable here, so its lanes are loaded straight from v without a
        // detour through pfIntVarTemp.
        store += ElementOffset("pfIntVarArrayIndex", lane)
            + Lines({"fld v[" + std::to_string(lane) + "];", "fstp buf[eax];"});
    }
    store += Lines({"pop eax;"});
    EXPECT_EQ(Compile("float buf[4]; streamin i; streamin v; buf[i] = v;"),
        "streamin i;streamin v;"
            + Lines({"float pfIntVarTemp=0.0;", "int pfIntVarArrayIndex=0;", "float pfIntVarZero=0;",
                "float bufmax=3;", "float buf[4];", "//ArrayIndex> sLeft=i", "//ArrayIndex> m_sAssignVar=buf",
                "movaps xmm0,i;", "maxps xmm0,pfIntVarZero;", "minps xmm0,bufmax;", "cvtps2dq xmm0,xmm0;",
                "movaps pfIntVarArrayIndex,xmm0;"})
            + store);

    // A value in a register goes through pfIntVarTemp.
    const std::string viaRegister = Compile("float buf[4]; streamin i; streamin v; buf[i] = v * 2;");
    // x87 loads take their operand from memory, so a value held in xmm0 has to be spilled before
    // its lanes can be stored one by one.
    EXPECT_NE(
        viaRegister.find(Lines({"//AssignmentArray> sLeft=xmm0", "movaps pfIntVarTemp,xmm0;", "push eax;"})),
        std::string::npos);
    EXPECT_NE(
        viaRegister.find(Lines({"fld pfIntVarTemp[3];", "fstp buf[eax];", "pop eax;"})), std::string::npos);

    // An array read in the value keeps the store's index apart first.
    const std::string nested = Compile("float buf[4], big[64]; streamin i; streamin j; buf[i] = big[j];");
    std::string moved;
    for (int lane = 0; lane < 4; ++lane) {
        const std::string n = std::to_string(lane);
        // Reading big[j] writes its own index to pfIntVarArrayIndex, which would destroy the one
        // computed for buf[i]. The copy goes through eax because mov cannot go from memory to
        // memory.
        moved += Lines({"mov eax,pfIntVarArrayIndex[" + n + "];", "mov pfIntVarStoreIndex[" + n + "],eax;"});
    }
    EXPECT_NE(nested.find("int pfIntVarStoreIndex=0;\r\n"), std::string::npos);
    // The copy must be finished right before the index of the read is evaluated, and the store
    // must then use the copy as its index.
    EXPECT_NE(nested.find(moved + "//ArrayIndexFrom> sLeft=j"), std::string::npos) << nested;
    EXPECT_NE(nested.find("push eax;\r\n" + ElementOffset("pfIntVarStoreIndex", 0)), std::string::npos);
    for (const char* program : {"float buf[4]; streamin i; streamin v; buf[i] = v * 2;",
             "float buf[4], big[64]; streamin i; streamin j; buf[i] = big[j];"}) {
        ExpectAssemblesWhole(Compile(program, true));
        ExpectAssemblesWhole(Compile(program, false));
    }
}

TEST(CodeCompilerTest, AStatementNeedingANinthRegisterEndsTheProgram)
{
    const std::string declarations = "streamin a; streamout y; streamout z; ";
    // Every operator with a name or constant operand keeps its left register.
    std::string chain = "a";
    // The first addition works in xmm0 and each later one moves to the next register, so eight of
    // them end in xmm7, the last register there is.
    for (int i = 0; i < 8; ++i)
        chain += " + 1";
    const std::string fits = Compile(declarations + "y = " + chain + ";");
    EXPECT_NE(fits.find("movaps y,xmm7;"), std::string::npos);

    std::string nested = "a";
    // Twelve levels nested on the right side, a second way to run out of registers besides the
    // plain chain.
    for (int i = 0; i < 12; ++i)
        nested = "(a + " + nested + ")";
    for (const std::string& expression : {chain + " + 1", nested}) {
        // The assignment to z in front must stay. After it the instructions up to xmm7 remain, but
        // neither the store to y nor the constant for "z = 2" may appear.
        const std::string out = Compile(declarations + "z = a; y = " + expression + "; z = 2;");
        EXPECT_NE(out.find("movaps z,xmm0;"), std::string::npos);
        EXPECT_NE(out.find("xmm7"), std::string::npos);
        EXPECT_EQ(out.find("xmm8"), std::string::npos);
        EXPECT_EQ(out.find("xmm9"), std::string::npos);
        EXPECT_EQ(out.find("movaps y,"), std::string::npos);
        EXPECT_EQ(out.find("F2"), std::string::npos) << "nothing after the statement is read";
        ExpectAssemblesWhole(out);
    }
}

TEST(CodeCompilerTest, NestingBeyondTheBoundEndsTheProgramNotTheStack)
{
    const std::string head = "streamin a; streamout y; ";
    const auto nested = [](const std::string& open, int depth) {
        std::string text = "y = ";
        for (int i = 0; i < depth; ++i)
            text += open;
        // The second statement works as a probe: its constant F2 appears in the output only if the
        // compiler got past the brackets.
        return text + "a" + std::string(size_t(depth), ')') + "; y = 2;";
    };
    // Within the bound the brackets cost nothing.
    EXPECT_EQ(Compile(head + nested("(", 150)),
        "streamin a;streamout y;float F2=2;\r\n"
            + Lines({"//Assignment> sLeft=a", "movaps xmm0,a;", "movaps y,xmm0;", "//Assignment> sLeft=F2",
                "movaps xmm0,F2;", "movaps y,xmm0;"}));
    // A pasted run of brackets or calls far beyond it ends the program there.
    for (const std::string& open : {std::string("("), std::string("int(")}) {
        for (const std::string& text :
            {head + nested(open, 100000), head + "y = " + std::string(100000, '(')}) {
            // A reader that recursed once per bracket would exhaust its stack at 100,000 levels.
            // The two texts differ in that one closes its brackets and the other simply ends.
            const std::string out = Compile(text);
            EXPECT_EQ(out.find("movaps y,"), std::string::npos) << open;
            EXPECT_EQ(out.find("F2"), std::string::npos) << open;
            ExpectAssemblesWhole(out);
        }
    }
}

// A declared name of 170 KB, used as a scalar, an operand and an index and
// beside a name that begins with it, compiles to the text a short name gives
// (the suite runs under a 30 s limit: looking names up must stay linear).
TEST(CodeCompilerLargeInput, AVeryLongNameCompilesAsAShortOneDoes)
{
    const auto program = [](const std::string& name) {
        std::string text
            = "streamin a; streamout y; float NAME=0.25, NAMEb=2, buf[4];\r\n"
              "y = a * NAME + NAME;\r\nNAME = y - NAMEb;\r\ny = max(NAME, a) + buf[NAME * 4];\r\n"
              "buf[NAME] = NAMEb;\r\n";
        // The search resumes behind the inserted name, so the new text is not scanned again.
        // "NAMEb" keeps its b and so becomes a name that begins with the other one.
        for (size_t at = text.find("NAME"); at != std::string::npos;
             at = text.find("NAME", at + name.size())) {
            text.replace(at, 4, name);
        }
        return text;
    };
    std::string longName = "Qz";
    while (longName.size() < 170 * 1024)
        longName += "abcdefghij0123456789";

    // The expected text is the output for the short name with that name replaced, so a lookup that
    // cut off or mixed up long names would show as a difference.
    std::string expected = Compile(program("Qz"));
    ASSERT_NE(expected.find("fstp buf[eax];"), std::string::npos) << "the whole program is read";
    for (size_t at = expected.find("Qz"); at != std::string::npos;
         at = expected.find("Qz", at + longName.size())) {
        expected.replace(at, 2, longName);
    }
    // Compared as a plain condition, because EXPECT_EQ would print both very long texts when they
    // differ.
    EXPECT_TRUE(Compile(program(longName)) == expected);
}

// ---------------------------------------------------------------------------
// Processor features
// ---------------------------------------------------------------------------
TEST(CodeCompilerTest, Sse2FlagStartsAtWhatTheProcessorReports)
{
    EXPECT_TRUE(ProcessorReportsSse2()); // every x86-64 processor has it
    CScopedSse2 scoped(false);
    EXPECT_FALSE(GetSse2Flag());
    SetSse2Flag(true);
    EXPECT_TRUE(GetSse2Flag());
}

// ---------------------------------------------------------------------------
// Running the generated code
// ---------------------------------------------------------------------------
namespace {

// A power of two, so that masking with one less wraps an index, as the generated "and eax,65535"
// does.
constexpr int kSineEntries = 65536;

float* g_sine = nullptr;
// A table source takes no context, so it reads the current table from a global. Kinds other than
// sine have no table and give 0.
uint32_t SineTable(int kind)
{
    return kind == kTableSine ? pf::Low32(g_sine) : 0;
}

// The engine's sine table: one cycle over 65,536 entries.
class CSineTable {
public:
    // The source is installed before the table is filled. That works because it looks at g_sine
    // only when asked, so code must be assembled after this constructor has finished.
    CSineTable() : m_table(kSineEntries * sizeof(float)), m_tables(&SineTable)
    {
        g_sine = m_table.As<float>();
        for (int i = 0; i < kSineEntries; ++i)
            g_sine[i] = float(std::sin(2.0 * M_PI * i / kSineEntries));
    }
    ~CSineTable() { g_sine = nullptr; }
    // Wraps as the generated code does: -6554 becomes 58982, and a cosine index past the end
    // starts again at the front.
    float At(int index) const { return g_sine[index & (kSineEntries - 1)]; }

private:
    // Members are destroyed in reverse order, so the table source is withdrawn before the memory
    // it points to is freed.
    pf::LowBuffer m_table;
    CScopedTables m_tables;
};

// Assembler text the compiler generated.
struct SGenerated {
    // A type of its own tells the two constructors below apart: a plain string is a program to
    // compile, this one is already assembler text.
    std::string text;
};

// A compiled program, assembled, bound and ready to run.
class CCompiledRun : public CBoundRun {
public:
    explicit CCompiledRun(const std::string& program, bool sse2 = true)
        : CCompiledRun(SGenerated{Compile(program, sse2)})
    { }
    // The base class is constructed first and uses the text; only then is it moved into m_text.
    // The initialisation order is fixed by the class, not by how the list is written.
    explicit CCompiledRun(SGenerated generated) : CBoundRun(generated.text), m_text(std::move(generated.text))
    { }

    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

using Lanes4 = std::vector<float>;

// A mask of all ones is a NaN when read as a float and would not even equal itself, so masks are
// compared by their bits.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

TEST(CodeCompilerTest, RunsArithmeticRemainderAndMaxMin)
{
    CCompiledRun run(
        "streamin a; streamin b; streamin c; streamout sum; streamout rem; streamout rem2; streamout rem3;"
        "streamout top; streamout low;"
        "sum = (a + b) * c - a / b;"
        "rem = a % b; rem2 = (a + c) % b; rem3 = a % (b + c);"
        "top = max(a, b) + max(c, 0.5); low = min(a, b);");
    run.Set("a", {7, -7, 7.5f, 5});
    run.Set("b", {3, 3, 2, -3});
    run.Set("c", {0, 0, 0, 0});
    run.Run();
    // With c at 0 the product vanishes and minus a / b remains: 7 / 3 gives -7/3 in lane 0, and 5
    // / -3 gives +5/3 in lane 3.
    EXPECT_EQ(run.Get("sum"), (Lanes4{-7.0f / 3, 7.0f / 3, -3.75f, 5.0f / 3}));
    // The remainder takes the sign of the dividend: -7 % 3 is -1 and 5 % -3 is 2.
    EXPECT_EQ(run.Get("rem"), (Lanes4{1, -1, 1.5f, 2}));
    // Adding a zero c changes no value but puts the left or the right operand into a register, so
    // the other operand forms must give the same remainders.
    EXPECT_EQ(run.Get("rem2"), run.Get("rem"));
    EXPECT_EQ(run.Get("rem3"), run.Get("rem"));
    // Lane 0 is max(7, 3) + max(0, 0.5) = 7.5, with two max results alive at once.
    EXPECT_EQ(run.Get("top"), (Lanes4{7.5f, 3.5f, 8, 5.5f}));
    EXPECT_EQ(run.Get("low"), (Lanes4{3, -7, 2, -3}));
}

TEST(CodeCompilerTest, RunsComparisonsAsLaneMasks)
{
    CCompiledRun run("streamin a; streamin b; streamin c; streamout lt; streamout le; streamout gt; "
                     "streamout ge; streamout eq;"
                     "streamout ne; streamout picked;"
                     "lt = a < b; le = a <= b; gt = a > b; ge = a >= b; eq = a == b; ne = a != b;"
                     "picked = ((a > b) & c) | ((a <= b) & b);");
    run.Set("a", {1, 2, 3, -1});
    run.Set("b", {2, 2, 1, -2});
    run.Set("c", {10, 20, 30, 40});
    run.Run();
    const auto masks = [&run](const char* name) {
        std::vector<uint32_t> bits;
        for (const float lane : run.Get(name))
            bits.push_back(Bits(lane));
        return bits;
    };
    const uint32_t t = 0xFFFFFFFFu;
    EXPECT_EQ(masks("lt"), (std::vector<uint32_t>{t, 0, 0, 0}));
    EXPECT_EQ(masks("le"), (std::vector<uint32_t>{t, t, 0, 0}));
    EXPECT_EQ(masks("gt"), (std::vector<uint32_t>{0, 0, t, t}));
    EXPECT_EQ(masks("ge"), (std::vector<uint32_t>{0, t, t, t}));
    EXPECT_EQ(masks("eq"), (std::vector<uint32_t>{0, t, 0, 0}));
    EXPECT_EQ(masks("ne"), (std::vector<uint32_t>{t, 0, t, t}));
    // The masks choose between two values without a branch: c where a is greater, otherwise b.
    // Lane 0 has 1 against 2 and takes b's 2; lane 2 has 3 against 1 and takes c's 30.
    EXPECT_EQ(run.Get("picked"), (Lanes4{2, 2, 30, 40}));
}

TEST(CodeCompilerTest, RunsRoundingAndLogarithms)
{
    CCompiledRun run(
        "streamin a; streamin b; streamout whole; streamout rounded; streamout sumWhole; streamout lg;"
        "whole = int(a); rounded = rndint(a); sumWhole = int(a + b); lg = log10(b);");
    run.Set("a", {2.5f, 3.7f, -1.5f, -0.4f});
    run.Set("b", {1000, 0.01f, 1, 0.25f});
    run.Run();
    EXPECT_EQ(run.Get("whole"), (Lanes4{2, 4, -2, 0})); // to nearest, ties to even
    EXPECT_EQ(run.Get("rounded"), run.Get("whole"));
    // The sums are 1002.5, 3.71, -0.5 and -0.15. The first and third are ties and go to the even
    // neighbours 1002 and 0.
    EXPECT_EQ(run.Get("sumWhole"), (Lanes4{1002, 4, 0, 0}));
    const Lanes4 lg = run.Get("lg");
    const double expected[] = {3, -2, 0, std::log10(0.25)};
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(lg[size_t(lane)], expected[lane], 1e-6) << lane;
}

TEST(CodeCompilerTest, RunsSineCosineAndTangentFromTheTable)
{
    CSineTable table;
    CCompiledRun run("streamin x; streamout s; streamout c; streamout t; streamout s2;"
                     "s = sin1(x); c = cos1(x); t = tan1(x); s2 = sin1(x + x);");
    // Arguments are counted in whole cycles. The values include a negative one and one beyond a
    // full cycle, so the wrapping of the index is exercised too.
    const float x[] = {0.25f, 0.125f, -0.1f, 1.3f};
    run.Set("x", {x[0], x[1], x[2], x[3]});
    run.Run();
    for (int lane = 0; lane < 4; ++lane) {
        // Rounds to nearest as the generated fistp does, so the looked-up entry is the same one
        // and the results can be compared exactly.
        const int index = int(std::lrint(x[lane] * 65536.0f));
        const size_t l = size_t(lane);
        EXPECT_EQ(run.Get("s")[l], table.At(index)) << lane;
        EXPECT_EQ(run.Get("c")[l], table.At(index + 16384)) << lane;
        EXPECT_EQ(run.Get("t")[l], table.At(index) / table.At(index + 16384)) << lane;
        EXPECT_EQ(run.Get("s2")[l], table.At(int(std::lrint((x[lane] + x[lane]) * 65536.0f)))) << lane;
    }
    EXPECT_EQ(run.Get("s")[0], 1.0f);
    // 0.125 is an eighth of a cycle, 45 degrees, where sine and cosine are equal.
    EXPECT_NEAR(run.Get("t")[1], 1.0f, 1e-6);
}

TEST(CodeCompilerTest, RunsArrayStoresAndReadsWithTheIndexClamped)
{
    for (const bool sse2 : {true, false}) {
        SCOPED_TRACE(sse2 ? "SSE2" : "x87");
        // The same program runs with both ways of converting the index and must give identical
        // results.
        CCompiledRun run(
            "float buf[4]=1, big[8]; streamin i; streamin j; streamin v; streamout y; streamout y2;"
            "buf[i] = v; y = buf[i + 1]; big[j] = buf[i] * 10; y2 = big[buf[i]];",
            sse2);
        run.Set("i", {-5, 0.4f, 2.6f, 10}); // elements 0, 0, 3, 3
        run.Set("j", {7, 2, 100, 0.6f});    // elements 7, 2, 7, 1
        run.Set("v", {11, 12, 13, 14});
        run.Run();
        // Lane L of element index[L]; every other lane keeps its 1, big
        // included (it takes buf's initialiser).
        EXPECT_EQ(run.Get("buf", 0), (Lanes4{11, 12, 1, 1}));
        EXPECT_EQ(run.Get("buf", 1), (Lanes4{1, 1, 1, 1}));
        EXPECT_EQ(run.Get("buf", 3), (Lanes4{1, 1, 13, 14}));
        // The indices i + 1 are -4, 1.4, 3.6 and 11. Lane 1 reads element 1, which nobody has
        // written, and so gets the initial 1.
        EXPECT_EQ(run.Get("y"), (Lanes4{11, 1, 13, 14})); // elements 0, 1, 3, 3
        // Lanes 0 and 2 both end at element 7, from 7 and from 100 after clamping, and each writes
        // only its own lane.
        EXPECT_EQ(run.Get("big", 7), (Lanes4{110, 1, 130, 1}));
        EXPECT_EQ(run.Get("big", 2), (Lanes4{1, 120, 1, 1}));
        EXPECT_EQ(run.Get("big", 1), (Lanes4{1, 1, 1, 140}));
        // big[buf[i]]: buf[i] is 11, 12, 13, 14, clamped to element 7.
        EXPECT_EQ(run.Get("y2"), (Lanes4{110, 1, 130, 1}));
    }
}

TEST(CodeCompilerTest, ArrayStoreWithAReadInItsValueStaysInsideItsArray)
{
    CCompiledRun run("float small[2]=0, big[64]=5, after[4]=0; streamin i; streamin j;"
                     "small[i] = big[j];");
    // If the store used the index of the read, 40 and above, it would write at least 640 bytes
    // past the start of small, which has only 32. The zeros in after would reveal a write that
    // lands there.
    run.Set("i", {0, 1, 0, 1});
    run.Set("j", {40, 50, 60, 63});
    run.Run();
    EXPECT_EQ(run.Get("small", 0), (Lanes4{5, 0, 5, 0}));
    EXPECT_EQ(run.Get("small", 1), (Lanes4{0, 5, 0, 5}));
    for (int element = 0; element < 4; ++element)
        EXPECT_EQ(run.Get("after", element), (Lanes4{0, 0, 0, 0}));
}

TEST(CodeCompilerTest, RunsHopBlocksOnTheirSampleIndices)
{
    CCompiledRun run("streamout every4; streamout only0; streamout always; hop(4){ every4 = every4 + 1; }"
                     "hop(3){ only0 = only0 + 1; } hop(1){ always = always + 1; }");
    for (int32_t index = 0; index < 16; ++index)
        run.Run(1, index);
    // Indices 0, 4, 8 and 12 hit hop(4). Three is no power of two, so hop(3) counts index 0 only.
    // The outputs are read and increased, so they have to keep their values from one run to the
    // next.
    EXPECT_EQ(run.Get("every4"), (Lanes4{4, 4, 4, 4}));
    EXPECT_EQ(run.Get("only0"), (Lanes4{1, 1, 1, 1}));
    EXPECT_EQ(run.Get("always"), (Lanes4{16, 16, 16, 16}));
}

TEST(CodeCompilerTest, RunsLoopBlocksAndStageBlocks)
{
    CCompiledRun run("streamout y; streamout n; float step=0.5;"
                     "stage(0){ y = 100; } n = 0; loop(5){ y = y + step; n = n + 1; } loop(1){ n = n + 10; }"
                     "stage(2){ y = y * 2; }");
    // Stages are run one at a time to show what each block contributes: stage 0 sets y to 100,
    // stage 1 adds five steps of 0.5, and stage 2 doubles the result to 205.
    run.Run(0);
    EXPECT_EQ(run.Get("y"), (Lanes4{100, 100, 100, 100}));
    run.Run(1);
    EXPECT_EQ(run.Get("y"), (Lanes4{102.5f, 102.5f, 102.5f, 102.5f}));
    // Five rounds of the first loop plus 10 from the single pass of the second.
    EXPECT_EQ(run.Get("n"), (Lanes4{15, 15, 15, 15}));
    run.Run(2);
    EXPECT_EQ(run.Get("y"), (Lanes4{205, 205, 205, 205}));
}

// ---------------------------------------------------------------------------
// Random texts
// ---------------------------------------------------------------------------
namespace {

// Random programs of the language: declarations, then statements and blocks
// over random expressions.
class CProgramMaker {
public:
    // Holds the caller's generator by reference, so programs, mutations and token texts draw from
    // one sequence, and the generator has to outlive this object.
    explicit CProgramMaker(std::mt19937& random) : m_random(random) { }

    std::string Program()
    {
        // Declares the variables that the expressions below refer to; without them most statements
        // would end the program at once. The array buf has 1 to 9 elements, so many indices need
        // clamping.
        std::string text = "float buf[" + std::to_string(1 + Pick(9)) + "]=rand(-2,2), g=0.5, k[3];";
        text += "streamin a; streamin b; streamout y; streamout z;";
        const int count = 1 + Pick(6);
        for (int i = 0; i < count; ++i) {
            switch (Pick(5)) {
            case 0:
                text += "stage(" + std::to_string(Pick(4)) + "){" + Statements() + "}";
                break;
            case 1:
                text += "hop(" + std::to_string(Pick(9)) + "){" + Statements() + "}";
                break;
            case 2:
                text += "loop(" + std::to_string(Pick(5)) + "){" + Statements() + "}";
                break;
            default:
                text += Statements();
                break;
            }
        }
        return text;
    }

private:
    // The result is 0 to count - 1, and count must not be 0.
    int Pick(int count) { return int(m_random() % unsigned(count)); }

    std::string Statements()
    {
        std::string text;
        const int count = 1 + Pick(3);
        for (int i = 0; i < count; ++i) {
            // One statement in three stores into an array, with a shallower expression as index
            // than as value.
            text += Pick(3) == 0 ? (Pick(2) ? "buf[" : "k[") + Expression(2) + "] = " + Expression(3) + ";\n"
                                 : (Pick(2) ? "y = " : "z = ") + Expression(3) + ";\n";
        }
        return text;
    }

    std::string Expression(int depth)
    {
        static const char* const kAtoms[] = {"a", "b", "g", "y", "0.5", "-3", "1e-5", "2"};
        static const char* const kInfix[]
            = {"+", "-", "*", "/", "%", "&", "|", "<", "<=", ">", ">=", "==", "!="};
        static const char* const kFunctions[] = {"log10", "rndint", "int", "sin1", "cos1", "tan1"};
        // Depth 0 ends the recursion, and a quarter of the calls stop earlier. The numbers given
        // to Pick here and below must match the lengths of the three tables above.
        if (depth == 0 || Pick(4) == 0)
            return kAtoms[Pick(8)];
        switch (Pick(5)) {
        case 0:
            return std::string(kFunctions[Pick(6)]) + "(" + Expression(depth - 1) + ")";
        case 1:
            return std::string(Pick(2) ? "max(" : "min(") + Expression(depth - 1) + ","
                + Expression(depth - 1) + ")";
        case 2:
            return std::string(Pick(2) ? "buf[" : "k[") + Expression(depth - 1) + "]";
        case 3:
            return "(" + Expression(depth - 1) + kInfix[Pick(13)] + Expression(depth - 1) + ")";
        default:
            // Written without brackets, so operators of both levels meet in one row and the
            // compiler's own precedence decides.
            return Expression(depth - 1) + kInfix[Pick(13)] + Expression(depth - 1);
        }
    }

    std::mt19937& m_random;
};

void Mutate(std::string& program, std::mt19937& random)
{
    const int edits = 1 + int(random() % 3);
    // The loop ends once the text is empty, because the position is taken modulo its size.
    for (int e = 0; e < edits && !program.empty(); ++e) {
        const size_t at = random() % program.size();
        switch (random() % 3) {
        case 0:
            program.erase(at, 1 + random() % 3);
            break;
        case 1:
            program.insert(at, 1, char(32 + random() % 95));
            break;
        default:
            // Any byte but 0, which would cut the text short when it is passed on as a C string.
            program[at] = char(1 + random() % 255);
            break;
        }
    }
}

// Whether the generated code is quick to run: no long loops, no large arrays.
bool QuickToRun(const std::string& out)
{
    if (out.size() > 200000)
        return false;
    for (size_t at = out.find("mov eax,"); at != std::string::npos; at = out.find("mov eax,", at + 1)) {
        const char* count = out.c_str() + at + 8;
        // A digit directly after "mov eax," is a loop count, since the other operands written
        // there are names or registers. Counts above 10000 are left unrun.
        if (*count >= '0' && *count <= '9' && std::atol(count) > 10000)
            return false;
    }
    for (size_t at = out.find('['); at != std::string::npos; at = out.find('[', at + 1)) {
        const char* size = out.c_str() + at + 1;
        // Numbers in brackets are lane numbers 0 to 3 or array sizes, so only a large array
        // declaration exceeds 4096.
        if (*size >= '0' && *size <= '9' && std::atol(size) > 4096)
            return false;
    }
    return true;
}

} // namespace

TEST(CodeCompilerTest, RandomTextsCompileToTextThatAssemblesAndRuns)
{
    static const char* const kTokens[] = {
        "float ",
        "streamin ",
        "streamout ",
        "monoin ",
        "polyout ",
        "a",
        "b",
        "y",
        "buf",
        "g",
        "gain",
        "x_1",
        "xmm3",
        "bufmax",
        "[",
        "]",
        "(",
        ")",
        "{",
        "}",
        ";",
        ",",
        "=",
        "+",
        "-",
        "*",
        "/",
        "%",
        "&",
        "|",
        "<",
        "<=",
        ">",
        ">=",
        "==",
        "!=",
        "0",
        "1",
        "-2",
        "0.5",
        "1e-5",
        "1e39",
        "4",
        "1000000",
        "stage",
        "hop",
        "loop",
        "max",
        "min",
        "sin1",
        "cos1",
        "tan1",
        "int",
        "rndint",
        "log10",
        "rand",
        " ",
        "\r\n",
        "//c\n",
        "/*c*/",
        "_",
        "2147483648",
    };
    // Declared before the loop so that the table stays in place while generated code that contains
    // its address is run.
    CSineTable table;
    std::mt19937 random(20240611);
    CProgramMaker maker(random);
    int ran = 0;
    for (int round = 0; round < 150; ++round) {
        std::string program;
        // Three kinds of text take turns: loose tokens, which may be none at all, a valid program
        // with up to three edits, and a valid program as made.
        if (round % 3 == 0) {
            const int count = int(random() % 60);
            for (int i = 0; i < count; ++i)
                program += kTokens[random() % (sizeof kTokens / sizeof *kTokens)];
        } else {
            program = maker.Program();
            if (round % 3 == 1)
                Mutate(program, random);
        }
        SCOPED_TRACE(program);
        const std::string out = CompileCodeText(program.c_str()).GetString();
        EXPECT_EQ(out.find("xmm8"), std::string::npos);
        EXPECT_EQ(out.find("xmm9"), std::string::npos);
        // Output that would take too long to run is still assembled to its end.
        if (!QuickToRun(out)) {
            ExpectAssemblesWhole(out);
            continue;
        }
        // Wrapped as generated text, so it is run as it stands and not compiled a second time.
        CCompiledRun run(SGenerated{out});
        for (int stage = 0; stage < 4; ++stage)
            run.Run(stage, round);
        ++ran;
    }
    EXPECT_GT(ran, 125); // most generated code is run
}
