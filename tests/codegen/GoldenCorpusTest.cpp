// The golden corpus of the text languages: every text of
// tests/fixtures/codegen/golden-corpus.txt goes through every reader of
// code generation (both staged assembler passes, the one-pass assembler, the
// "Code" compiler with and without SSE2 and both passes over what it
// generates, the Events splitter, declaration scan and interpreter, and the
// four colouring passes), and what each produces must equal what the file
// recorded: stop offsets, sizes, labels, the bytes of every stage, variables
// with their sites, table sites, ports, declarations, generated text, Events
// handlers and values, and colour spans.
//
// The corpus holds the literals of the code-generation tests, the fuzz seeds
// and inputs the text-language fuzz target found, texts shaped like the
// components' own, and random programs of each language. Outputs longer than
// kLongField characters are kept as their length and a 64-bit FNV-1a digest.
//
// The file is only read here. After a deliberate change of an output, run
//   test_codegen --gtest_also_run_disabled_tests --gtest_filter='*RecordGoldenCorpus'
// which writes the outputs of the same texts back into the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/assemblers/AsmFloatVar.h"
#include "codegen/assemblers/AsmGrammar.h"
#include "codegen/languages/Code.h"
#include "codegen/languages/CodeCompiler.h"
#include "codegen/colouring/ColourPasses.h"
#include "codegen/languages/ParserEntry.h"
#include "codegen/assemblers/StagedAssembler.h"
#include "codegen/StagedTestSupport.h"
#include "platform/lowmem/CodeSink.h"
#include "platform/win32/Clock.h"
#include "support/TestEnv.h"

namespace {

constexpr size_t kLongField = 120;

std::string GoldenPath()
{
    return pf_test::FixturesDir() + "/codegen/golden-corpus.txt";
}

// ---------------------------------------------------------------------------
// Text form of the file: printable ASCII stays, the rest is \xHH.
// ---------------------------------------------------------------------------
std::string Escape(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\') {
            out += c;
        } else {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            out += code;
        }
    }
    return out;
}

std::string Unescape(const std::string& line)
{
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 3 < line.size() && line[i + 1] == 'x') {
            out += char(std::stoi(line.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += line[i];
        }
    }
    return out;
}

// An output as the file keeps it: escaped, or when long as its length and
// digest, so that the file stays small.
std::string Field(const std::string& value)
{
    if (value.size() <= kLongField)
        return Escape(value);
    uint64_t hash = 14695981039346656037ull;
    for (const char c : value)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char digest[48];
    std::snprintf(digest, sizeof digest, "#%zu:%016llx", value.size(), static_cast<unsigned long long>(hash));
    return digest;
}

// ---------------------------------------------------------------------------
// Descriptions of what each reader produced
// ---------------------------------------------------------------------------
std::string HexOf(const BYTE* bytes, int count)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

template <class ListT> std::string Spans(const ListT& spans)
{
    std::ostringstream out;
    for (const auto& span : spans) {
        char colour[8];
        std::snprintf(colour, sizeof colour, "%02X%02X%02X", span->m_red, span->m_green, span->m_blue);
        out << span->m_start << '-' << span->m_end << ':' << colour << ' ';
    }
    return out.str();
}

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

std::string VarText(const CVar& var)
{
    std::ostringstream out;
    out << var.m_type << ',' << var.m_name.std() << ',' << var.m_offset << ',';
    switch (var.m_type) {
    case kVarFloat:
        out << std::hex << Bits(static_cast<const CVarFloat&>(var).m_value) << std::dec;
        break;
    case kVarInt:
        out << static_cast<const CVarInt&>(var).m_value;
        break;
    case kVarArray: {
        const auto& array = static_cast<const CVarArray&>(var);
        out << array.m_count << ',' << array.m_initMode << ',' << std::hex << Bits(array.m_initValue) << ','
            << Bits(array.m_randLo) << ',' << Bits(array.m_randHi) << std::dec;
        break;
    }
    default:
        break;
    }
    for (int i = 0; i < var.GetRefCount(); ++i) {
        out << ' ' << var.GetRefStage(i) << '.' << var.GetRefOffset(i) << '.' << var.GetRefWord(i);
    }
    return out.str();
}

std::string Words(const CWordArray& words)
{
    std::string out;
    for (const WORD word : words)
        out += std::to_string(word) + ',';
    return out;
}

std::string Ports(const CStringArray& names, const CWordArray& types)
{
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        out += names[i].std() + ':' + (i < types.size() ? std::to_string(types[i]) : "?") + ' ';
    }
    return out;
}

using Fields = std::map<char, std::string>;

void Put(Fields& fields, char key, const std::string& value)
{
    if (!value.empty())
        fields[key] = Field(value);
}

// Both staged passes as the owners run them, and the assembler colouring with
// the labels the sizing pass found. Keys start at `key`: sizing, emitting,
// then the block's variables, ports and table sites.
void DescribeStaged(const std::string& text, char sizingKey, char emittingKey, char blockKey, Fields& fields)
{
    int sizes[4] = {0, 0, 0, 0};
    CStagedLabels labels;
    CAssCodeSize sizing;
    const int sizingStop = sizing.Size(text.c_str(), 0, sizes, &labels);
    std::ostringstream sized;
    for (int i = 0; i < labels.GetCount(); ++i) {
        sized << ' ' << labels.m_names[size_t(i)].std() << '@' << labels.m_stages[size_t(i)] << ':'
              << labels.m_offsets[size_t(i)];
    }
    if (sizingStop != 0 || sizes[0] || sizes[1] || sizes[2] || sizes[3] || labels.GetCount() != 0) {
        Put(fields, sizingKey,
            std::to_string(sizingStop) + ' ' + std::to_string(sizes[0]) + ',' + std::to_string(sizes[1]) + ','
                + std::to_string(sizes[2]) + ',' + std::to_string(sizes[3]) + sized.str());
    }

    CCode block(nullptr, sizes[0], sizes[1], sizes[2], sizes[3]);
    CAssCode emitting;
    const int emittingStop = emitting.Assemble(text.c_str(), block, &labels);
    std::string code;
    for (int stage = 0; stage < 4; ++stage)
        code += ' ' + HexOf(block.StageCode(stage), block.StageSize(stage));
    if (emittingStop != 0 || code != "    ")
        Put(fields, emittingKey, std::to_string(emittingStop) + code);

    std::string parts;
    for (const auto& var : block.m_vars)
        parts += VarText(*var) + ';';
    if (!block.m_inNames.empty())
        parts += "|i " + Ports(block.m_inNames, block.m_inTypes);
    if (!block.m_outNames.empty())
        parts += "|o " + Ports(block.m_outNames, block.m_outTypes);
    if (!block.m_stageTableKinds.empty() || !block.m_initTableKinds.empty()
        || block.m_unlistedTableSites != 0) {
        parts += "|t " + Words(block.m_stageTableKinds) + ' ' + Words(block.m_stageTableOffsets) + ' '
            + Words(block.m_stageTableStages) + ' ' + Words(block.m_initTableKinds) + ' '
            + Words(block.m_initTableOffsets) + ' ' + std::to_string(block.m_unlistedTableSites);
    }
    Put(fields, blockKey, parts);
}

void DescribeOnePass(const std::string& text, Fields& fields)
{
    const CStringArray names = {"in0", "mono", "one", "out0", "mask", "x"};
    const std::vector<int32_t> offsets = {64, 16, 96, 128, 4160, 4176};
    std::vector<CAsmFloatVar*> declarations;
    pf::CodeSink sink = pf::CodeSink::Growable();
    CAsmGrammar grammar;
    grammar.Assemble(text.c_str(), &names, &offsets, sink, &declarations);
    std::ostringstream out;
    out << grammar.GetStopOffset() << ' ' << HexOf(sink.Data(), int(sink.Position()));
    for (CAsmFloatVar* declaration : declarations) {
        out << ' ' << declaration->m_name.std() << '=' << std::hex << Bits(declaration->m_value) << std::dec;
        delete declaration;
    }
    if (out.str() != "0 ")
        Put(fields, 'o', out.str());
    Put(fields, 'p', Spans(grammar.GetColourSpans()));
}

// The ports and the script values of an Events block.
std::string EventsPorts(const CCode& block)
{
    std::ostringstream out;
    if (!block.m_inNames.empty())
        out << "|i " << Ports(block.m_inNames, block.m_inTypes);
    if (!block.m_outNames.empty())
        out << "|o " << Ports(block.m_outNames, block.m_outTypes);
    if (!block.m_eventsVars.empty())
        out << "|v ";
    for (const auto& var : block.m_eventsVars) {
        out << var->m_name.std() << '=' << std::hex << Bits(var->GetValue()) << std::dec << ' ';
    }
    return out.str();
}

void DescribeEvents(const std::string& text, Fields& fields)
{
    // A pause statement advances this clock instead of sleeping.
    pf::ManualClock clock;
    pf::ScopedClock useClock(clock);
    CCode block(nullptr, 0, 0, 0, 0);
    block.m_scriptText = text.c_str();
    SplitEventsText(&block);
    std::string split = block.m_declText.std();
    for (const auto& handler : block.m_handlers) {
        split
            += '|' + handler->m_name.std() + '.' + handler->m_event.std() + '{' + handler->m_body.std() + '}';
    }
    ScanEventsText(block.m_declText, &block);
    for (const CString& input : block.m_inNames) {
        block.OnTrigger(input);
        block.OnMidiEvent(input, 144, 1, 60, 100);
    }
    Put(fields, 'v', split + EventsPorts(block));

    // The text read directly as a declaration text and as a handler body.
    CCode direct(nullptr, 0, 0, 0, 0);
    ScanEventsText(text.c_str(), &direct);
    RunEventsText(text.c_str(), &direct);
    Put(fields, 'r', EventsPorts(direct));
}

// The readers, in groups that are checked apart (so that the groups can run
// at once); each fills the outputs of its keys.
void DescribeStagedPasses(const std::string& text, Fields& fields)
{
    DescribeStaged(text, 's', 'e', 'b', fields);
    CStringArray labelNames;
    CWordArray labelOffsets;
    int sizes[4] = {0, 0, 0, 0};
    SizeCodeText(text.c_str(), &sizes[0], &sizes[1], &sizes[2], &sizes[3], labelNames, labelOffsets);
    CColourSpanList spans;
    ColourAssemblerText(text.c_str(), spans, &labelNames, &labelOffsets);
    Put(fields, 'a', Spans(spans));
}

void DescribeCode(const std::string& text, Fields& fields)
{
    const std::string generated = CCodeCompiler(true).Compile(text.c_str()).GetString();
    Put(fields, 'c', generated);
    Put(fields, 'd', CCodeCompiler(false).Compile(text.c_str()).GetString());
    if (!generated.empty())
        DescribeStaged(generated, 'g', 'h', 'j', fields);
    CColourSpanList spans;
    ColourCodeText(text.c_str(), spans);
    Put(fields, 'k', Spans(spans));
}

void DescribeEventsAndTest(const std::string& text, Fields& fields)
{
    DescribeEvents(text, fields);
    CColourSpanList spans;
    ColourEventsText(text.c_str(), spans);
    Put(fields, 'w', Spans(spans));
    spans.clear();
    ColourTestText(text.c_str(), spans);
    Put(fields, 't', Spans(spans));
}

struct SReaders {
    void (*describe)(const std::string& text, Fields& fields);
    const char* keys;
};

// clang-format off
const SReaders kReaders[] = {
    {&DescribeStagedPasses,  "seba"},
    {&DescribeOnePass,       "op"},
    {&DescribeCode,          "cdghjk"},
    {&DescribeEventsAndTest, "vrwt"},
};
// clang-format on

Fields Describe(const std::string& text, const SReaders& readers)
{
    staged_test::CScopedTables tables;
    Fields fields;
    readers.describe(text, fields);
    return fields;
}

// The recorded outputs of the readers' keys.
Fields Recorded(const Fields& all, const SReaders& readers)
{
    Fields fields;
    for (const auto& [key, value] : all) {
        if (std::strchr(readers.keys, key) != nullptr)
            fields[key] = value;
    }
    return fields;
}

// ---------------------------------------------------------------------------
// The file: "T <text>" and then one "<key> <output>" line per output.
// ---------------------------------------------------------------------------
struct SEntry {
    std::string text;
    Fields fields;
};

std::vector<SEntry> ReadCorpus()
{
    std::vector<SEntry> entries;
    std::istringstream file(pf_test::ReadFileText(GoldenPath()));
    std::string line;
    while (std::getline(file, line)) {
        if (line.size() < 2 || line[1] != ' ')
            continue; // the header
        const std::string value = line.substr(2);
        if (line[0] == 'T') {
            entries.push_back({Unescape(value), {}});
        } else if (!entries.empty()) {
            entries.back().fields[line[0]] = value;
        }
    }
    return entries;
}

// Every text through one group of readers; at most 20 texts are reported.
void ExpectRecordedOutputs(const SReaders& readers)
{
    const std::vector<SEntry> entries = ReadCorpus();
    ASSERT_GE(entries.size(), 2000u) << GoldenPath();
    int differing = 0;
    for (size_t i = 0; i < entries.size() && differing < 20; ++i) {
        const Fields now = Describe(entries[i].text, readers);
        const Fields recorded = Recorded(entries[i].fields, readers);
        if (now == recorded)
            continue;
        ++differing;
        std::string report;
        for (const char* key = readers.keys; *key != 0; ++key) {
            const auto was = recorded.find(*key);
            const auto is = now.find(*key);
            const std::string before = was == recorded.end() ? "" : was->second;
            const std::string after = is == now.end() ? "" : is->second;
            if (before != after)
                report += std::string(1, *key) + ": recorded " + before + "\n   now      " + after + "\n";
        }
        ADD_FAILURE() << "entry " << i << ": " << Escape(entries[i].text) << "\n" << report;
    }
}

} // namespace

TEST(GoldenCorpusTest, StagedAssemblerPassesAndColouring)
{
    ExpectRecordedOutputs(kReaders[0]);
}

TEST(GoldenCorpusTest, OnePassAssembler)
{
    ExpectRecordedOutputs(kReaders[1]);
}

TEST(GoldenCorpusTest, CodeCompilerAndWhatItGenerates)
{
    ExpectRecordedOutputs(kReaders[2]);
}

TEST(GoldenCorpusTest, EventsPassesAndTheirColouring)
{
    ExpectRecordedOutputs(kReaders[3]);
}

// Rewrites the outputs of the file's texts; run by hand after a deliberate
// change (see the top of this file).
TEST(GoldenCorpusTest, DISABLED_RecordGoldenCorpus)
{
    const std::vector<SEntry> entries = ReadCorpus();
    std::string header;
    std::istringstream file(pf_test::ReadFileText(GoldenPath()));
    for (std::string line; std::getline(file, line) && line.rfind("# ", 0) == 0;)
        header += line + "\n";
    std::string out = header;
    for (const SEntry& entry : entries) {
        out += "T " + Escape(entry.text) + "\n";
        Fields fields;
        for (const SReaders& readers : kReaders) {
            const Fields some = Describe(entry.text, readers);
            fields.insert(some.begin(), some.end());
        }
        for (const auto& [key, value] : fields)
            out += std::string(1, key) + " " + value + "\n";
    }
    pf_test::WriteFileText(GoldenPath(), out);
}
