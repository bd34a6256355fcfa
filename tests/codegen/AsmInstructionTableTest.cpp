/*
 * Checks the table of instruction forms apart from the text reader, first for agreement within its
 * rows and then through objdump. The row test encodes each form and ties the samples to the table
 * by number, which the other sample-based checks rely on. The disassembly test joins the sample
 * bytes into one file, decodes it in long mode and walks samples and decoded lines in step. It is
 * skipped where objdump is not installed.
 */
#include "codegen/assemblers/AsmInstructionTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/AsmTestSupport.h"
#include "support/TestEnv.h"

using namespace asm_samples;

namespace {

// Reads blank-separated hex until a token fails to parse, so an empty text gives no bytes.
std::vector<uint8_t> ParseHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    std::istringstream in(hex);
    unsigned value;
    while (in >> std::hex >> value)
        bytes.push_back(uint8_t(value));
    return bytes;
}

// Makes objdump's column padding comparable: a run of spaces and tabs becomes one space, and
// blanks at either end disappear.
std::string CollapseBlanks(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

struct SDecoded {
    unsigned address;
    std::string text;
};

// objdump's Intel-syntax long-mode listing of a raw binary: one entry per
// instruction line ("   a:\t0f 58 c8   \taddps  xmm1,xmm0").
std::vector<SDecoded> DisassembleLongMode(const std::string& path)
{
    // A raw binary has no sections or headers to tell what it holds, so the machine is named and
    // everything is decoded, with addresses counting from 0.
    const std::string command = "objdump -D -b binary -m i386:x86-64 -M intel '" + path + "' 2>/dev/null";
    std::vector<SDecoded> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return lines;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        const size_t colon = text.find(":\t");
        if (colon == std::string::npos)
            continue;
        // Starts after the colon and its tab, so the tab found is the one between the bytes and
        // the mnemonic. Long instructions, such as the ten bytes of form 9, spill onto a line
        // without that tab.
        const size_t mnemonic = text.find('\t', colon + 2);
        if (mnemonic == std::string::npos)
            continue; // a continuation line of bytes
        SDecoded decoded;
        decoded.address = unsigned(std::stoul(text.substr(0, colon), nullptr, 16));
        decoded.text = CollapseBlanks(text.substr(mnemonic + 1));
        lines.push_back(decoded);
    }
    pclose(pipe);
    return lines;
}

} // namespace

TEST(AsmInstructionTableTest, RowsAreConsistent)
{
    SAsmOperands operands;
    // Without this flag form 36 encodes to no bytes, and its length would not match its row.
    operands.scaledLoadRegisters = true;
    for (int form = 1; form <= kAsmFormCount; ++form) {
        SCOPED_TRACE(form);
        const SAsmForm& row = kAsmForms[form - 1];
        EXPECT_LE(row.length, kAsmMaxFormLength);
        EXPECT_LE(row.opcodeLength, row.length);
        // A negative offset means the row has no such field. Otherwise its four bytes must end
        // inside the instruction: with a length of 7 it can start at 3 at the latest.
        if (row.varOffset >= 0) {
            EXPECT_LE(row.varOffset + 4, row.length);
        }
        BYTE bytes[kAsmMaxFormLength];
        EXPECT_EQ(EncodeAsmForm(form, operands, bytes), row.length);
    }
    // Every form has a sample, in row order.
    ASSERT_EQ(sizeof kSamples / sizeof *kSamples, size_t(kAsmFormCount));
    for (int form = 1; form <= kAsmFormCount; ++form)
        EXPECT_EQ(kSamples[form - 1].form, form);
}

TEST(AsmInstructionTableTest, ScaledLoadOfOtherRegistersWritesNothing)
{
    SAsmOperands operands;
    BYTE bytes[kAsmMaxFormLength];
    EXPECT_EQ(EncodeAsmForm(36, operands, bytes), 0);
    operands.scaledLoadRegisters = true;
    operands.scale = 8;
    operands.disp = 0x10;
    ASSERT_EQ(EncodeAsmForm(36, operands, bytes), 7);
    // Scale 8 is field value 3 in the top two bits, C0, and base ebp adds 5, which makes C5.
    EXPECT_EQ(Hex(bytes, 7), "8B BC C5 10 00 00 00");
}

// Each sample's bytes, laid end to end, decode in long mode one instruction
// per sample, as intended.
TEST(AsmInstructionTableTest, EveryFormDecodesAsIntendedInLongMode)
{
    if (std::system("objdump --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "objdump is not installed";

    std::vector<uint8_t> code;
    std::vector<unsigned> starts;
    for (const SFormSample& sample : kSamples) {
        // The declaration has no bytes to decode. The same test in the loop below keeps both walks
        // in step.
        if (!*sample.disassembly)
            continue;
        starts.push_back(unsigned(code.size()));
        for (uint8_t b : ParseHex(sample.bytes))
            code.push_back(b);
    }
    const std::string path = pf_test::ScratchDir("asm-forms") + "/forms.bin";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before objdump opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(code.data()), std::streamsize(code.size()));

    const std::vector<SDecoded> decoded = DisassembleLongMode(path);
    // An instruction decoded as two, or two run together, already shows up here as a wrong count.
    ASSERT_EQ(decoded.size(), starts.size());
    size_t i = 0;
    for (const SFormSample& sample : kSamples) {
        if (!*sample.disassembly)
            continue;
        SCOPED_TRACE(sample.text);
        EXPECT_EQ(decoded[i].address, starts[i]);
        std::string expected = sample.disassembly;
        const size_t target = expected.find("%T");
        // Form 27 starts at 120 and jumps 16, so its target is 120 + 6 + 16 = 142, or 0x8e. Only
        // the lowest distance byte is read, which is enough because the sample jumps go from 0 to
        // 16.
        if (target != std::string::npos) {
            // A jump counts from its own end: start + 6 + N.
            const int distance = int(ParseHex(sample.bytes)[2]);
            char hex[32];
            std::snprintf(hex, sizeof hex, "0x%x", starts[i] + 6 + unsigned(distance));
            expected.replace(target, 2, hex);
        }
        EXPECT_EQ(decoded[i].text, expected);
        ++i;
    }
}
