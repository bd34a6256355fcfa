// Fuzz entry of the program's text languages. The first byte chooses what
// reads the rest:
//   0  the staged assembler: both passes read to the same place, every stage
//      holds exactly the bytes the sizing pass counted, within its buffer;
//   1  the "Code" compiler, whose output then goes through both passes the
//      same way and must be read to its end;
//   2  the four colouring passes: every span lies within the text;
//   3  the Events passes: split, scan and a run of every handler recorded.
#include <cstdint>
#include <string>

#include "codegen/assemblers/AsmTableAddress.h"
#include "codegen/languages/Code.h"
#include "codegen/languages/ParserEntry.h"
#include "codegen/assemblers/StagedAssembler.h"
#include "platform/win32/Clock.h"

namespace {

uint32_t FuzzTables(int kind) { return 0x01000000u + uint32_t(kind) * 0x10000u; }

// Assembles text in both passes; false when they disagree or a stage holds
// more than its buffer. *readWhole tells whether both passes read it all.
bool AssemblesConsistently(const std::string& text, bool* readWhole) {
    int sizes[4] = {0, 0, 0, 0};
    CStagedLabels labels;
    CAssCodeSize sizing;
    const int sizingStop = sizing.Size(text.c_str(), 0, sizes, &labels);
    CCode block(nullptr, sizes[0], sizes[1], sizes[2], sizes[3]);
    CAssCode emitting;
    const int emittingStop = emitting.Assemble(text.c_str(), block, &labels);
    if (sizingStop != emittingStop) return false;
    for (int stage = 0; stage < 4; ++stage) {
        if (block.StageSize(stage) != sizes[stage] || block.StageSize(stage) > block.StageCapacity(stage)) return false;
    }
    *readWhole = emittingStop == int(text.size());
    return true;
}

bool SpansWithin(const CColourSpanList& spans, int length) {
    for (const auto& span : spans) {
        if (span->m_start < 0 || span->m_start > span->m_end || span->m_end > length) return false;
    }
    return true;
}

bool ColoursWithinTheText(const std::string& text) {
    CColourSpanList spans;
    int sizes[4] = {0, 0, 0, 0};
    CStringArray names;
    CWordArray offsets;
    SizeCodeText(text.c_str(), &sizes[0], &sizes[1], &sizes[2], &sizes[3], names, offsets);
    ColourAssemblerText(text.c_str(), spans, &names, &offsets);
    ColourTestText(text.c_str(), spans);
    ColourCodeText(text.c_str(), spans);
    ColourEventsText(text.c_str(), spans);
    return SpansWithin(spans, int(text.size()));
}

void RunsEveryHandler(const std::string& text) {
    // A pause statement must not hold the fuzzer for a second.
    pf::ManualClock clock;
    pf::ScopedClock useClock(clock);
    CCode block(nullptr, 0, 0, 0, 0);
    block.m_scriptText = text.c_str();
    SplitEventsText(&block);
    ScanEventsText(block.m_declText, &block);
    for (const CString& input : block.m_inNames) {
        block.OnTrigger(input);
        block.OnMidiEvent(input, 144, 1, 60, 100);
    }
    block.GetEventsVar("x");
    block.DumpEvents();
}

bool FuzzCodeText(const uint8_t* data, size_t size) {
    if (size == 0) return true;
    SetAsmTableAddressSource(&FuzzTables);
    // The drivers read to the first zero byte, as the program's texts end.
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string readable = text.substr(0, text.find('\0'));
    bool readWhole = false;
    switch (data[0] % 4) {
        case 0: return AssemblesConsistently(readable, &readWhole);
        case 1: {
            const std::string generated = CompileCodeText(readable.c_str()).GetString();
            return AssemblesConsistently(generated, &readWhole) && readWhole;
        }
        case 2: return ColoursWithinTheText(readable);
        default: RunsEveryHandler(readable); return true;
    }
}

} // namespace

#ifdef PF_LIBFUZZER
#include "FuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pf_fuzz::EnterProgramWorld();
    if (!FuzzCodeText(data, size))
        __builtin_trap();
    return 0;
}
#endif
