// Throughput of the code-generation readers: the staged assembler's two
// passes over a component's short text and over the text the "Code" compiler
// makes of a 100-statement program, that compilation itself, the one-pass
// assembler over a section frame and the Events script passes. Each counts
// bytes_per_second of text read; TextScanBaseline reads the long text once
// byte by byte, the yardstick of this machine in the same run.
//
// Goals: StagedSmall under 10 us, StagedCodeOutput under 1 ms (both passes),
// CodeCompile/100 under 300 us.
#include <benchmark/benchmark.h>

#include <string>

#include "codegen/languages/Code.h"
#include "codegen/languages/CodeCompiler.h"
#include "codegen/assemblers/OnePassAssembler.h"
#include "codegen/languages/ParserEntry.h"
#include "codegen/assemblers/StagedAssembler.h"

namespace {

// A component's text with 4 instructions (132 bytes).
const char kSmallText[] =
    "streamin in0; streamout out0; float gain=0.5; float bias=0.25;\r\n"
    "movaps xmm0,in0;\r\nmulps xmm0,gain;\r\naddps xmm0,bias;\r\nmovaps out0,xmm0;\r\n";

// A "Code" program of `statements` statements over two inputs, two outputs,
// two scalars and an array, cycling through expressions of every kind.
std::string CodeProgram(int statements) {
    static const char* const kStatements[] = {
        "y = a * g + b;",
        "z = (a + b) / (g + 1);",
        "y = max(a, b) - min(a, 0.5);",
        "z = a > b;",
        "y = (a - b) * (a + b) * 0.125;",
        "z = a * a * h - b;",
        "y = (z + g) * (a - h);",
        "z = b - h * a;",
        "y = a < 0.5;",
        "z = a / h + b * g;",
    };
    std::string text = "streamin a; streamin b; streamout y; streamout z;\r\nfloat g=0.5, h=2, buf[16]=rand(-1,1);\r\n";
    for (int i = 0; i < statements; ++i) {
        text += kStatements[i % (sizeof kStatements / sizeof *kStatements)];
        text += "\r\n";
    }
    return text;
}

// The frame the engine wraps around a section: prologue, a voice loop over
// the sound processes' data blocks and the epilogue.
const char kFrameText[] =
    "push ebp; push ebx; xorps xmm0,xmm0; mov ebp,1048576; movaps mono,xmm0;"
    "mov esi,2097152; mov eax,3145728; mov eax,[eax]; mov ebx,eax; cmp ebx,0; jz 86;"
    "dec ebx; mov eax,4194304; add eax,ebx; add eax,ebx; add eax,ebx; add eax,ebx; mov eax,[eax];"
    "mov edi,eax; call esi; mov ebp,edi; movaps xmm0,poly; andps xmm0,mask;"
    "mov ebp,1048576; movaps xmm1,mono; addps xmm1,xmm0; movaps mono,xmm1; cmp ebx,0; jnz -86;"
    "mov ebp,1048576; fld mono[0]; fadd mono[1]; fadd mono[2]; fadd mono[3];"
    "fst mono[0]; fst mono[1]; fst mono[2]; fstp mono[3]; pop ebx; pop ebp; ret;";

// An Events script of eight inputs and outputs, each with a handler.
std::string EventsScript() {
    std::string text;
    for (int i = 0; i < 8; ++i) text += "floatin in" + std::to_string(i) + "; floatout out" + std::to_string(i) + ";\r\n";
    for (int i = 0; i < 8; ++i) {
        const std::string n = std::to_string(i);
        text += "in" + n + ".trigger() {\r\n  x" + n + " = 2.5;\r\n  out" + n + ".trigger();\r\n}\r\n";
    }
    return text;
}

void BothStagedPasses(const CString& text) {
    int sizes[4] = {0, 0, 0, 0};
    CStagedLabels labels;
    SizeCodeText(text, &sizes[0], &sizes[1], &sizes[2], &sizes[3], labels);
    CCode block(nullptr, sizes[0], sizes[1], sizes[2], sizes[3]);
    AssembleCodeText(text, &block, &labels);
    benchmark::DoNotOptimize(block.m_pCode1);
}

void SetTextRate(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void TextScanBaseline(benchmark::State& state) {
    const std::string text = CompileCodeText(CodeProgram(100).c_str()).GetString();
    for (auto _ : state) {
        int statements = 0;
        for (const char c : text) statements += c == ';';
        benchmark::DoNotOptimize(statements);
    }
    SetTextRate(state, text.size());
}
BENCHMARK(TextScanBaseline);

void StagedSmall(benchmark::State& state) {
    const CString text = kSmallText;
    for (auto _ : state) BothStagedPasses(text);
    SetTextRate(state, text.GetLength());
}
BENCHMARK(StagedSmall);

void StagedCodeOutput(benchmark::State& state) {
    const CString text = CompileCodeText(CodeProgram(100).c_str());
    state.counters["text_bytes"] = double(text.GetLength());
    for (auto _ : state) BothStagedPasses(text);
    SetTextRate(state, text.GetLength());
}
BENCHMARK(StagedCodeOutput)->Unit(benchmark::kMicrosecond);

void CodeCompile(benchmark::State& state) {
    const CString program = CodeProgram(int(state.range(0))).c_str();
    for (auto _ : state) benchmark::DoNotOptimize(CompileCodeText(program));
    SetTextRate(state, program.GetLength());
}
BENCHMARK(CodeCompile)->Arg(100)->Unit(benchmark::kMicrosecond);

void OnePassFrame(benchmark::State& state) {
    const CString text = kFrameText;
    for (auto _ : state) benchmark::DoNotOptimize(AssembleScratch(text));
    SetTextRate(state, text.GetLength());
}
BENCHMARK(OnePassFrame);

void EventsScan(benchmark::State& state) {
    const std::string script = EventsScript();
    for (auto _ : state) {
        CCode block(nullptr, 0, 0, 0, 0);
        block.m_scriptText = script.c_str();
        SplitEventsText(&block);
        ScanEventsText(block.m_declText, &block);
        benchmark::DoNotOptimize(block.m_inNames.size());
    }
    SetTextRate(state, script.size());
}
BENCHMARK(EventsScan);

} // namespace

BENCHMARK_MAIN();
