/*
 * Checks the C++ statements that ExportSource writes for a block, and the AddSVar and AddSCode
 * methods that read the same text forms back. The last test closes the circle: it exports a block,
 * cuts the quoted pieces out of the text, feeds them to a fresh block and compares the two dumps.
 * Exporting also fills the clipboard, which the tests share, so those that read it put a known
 * text there first.
 */
#include "codegen/languages/CodeExport.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "codegen/languages/Code.h"
#include "platform/mfc/File.h"
#include "platform/window/input/Clipboard.h"

namespace {

// Sites read stage:offset:word, so AddRef(12, 0, 1) in MakeSmallBlock comes out as 1:12:0. A stage
// without code, here stage 2, still gets its declaration and its AddSCode2 call but no += line.
// The int variable is written with six decimals like the float.
const char kSmallExport[] = "//----- Gain -----\r\n"
                            "\t\t\tm_pStaticCode=new CCode();\r\n"
                            "\t\t\tCString sInputs=\"5:in,2:level,\";\r\n"
                            "\t\t\tCString sOutputs=\"5:out,\";\r\n"
                            "\t\t\tCString sVar;\r\n"
                            "\t\t\tsVar=\"x,1.000000,1:12:0,2:3:1,\";\r\n"
                            "\t\t\tm_pStaticCode->AddSVar(sVar);\r\n"
                            "\t\t\tsVar=\"n,7.000000,\";\r\n"
                            "\t\t\tm_pStaticCode->AddSVar(sVar);\r\n"
                            "\t\t\tCString sCode1=\"\";\r\n"
                            "\t\t\tsCode1+=\"0F58C8C3\";\r\n"
                            "\t\t\tm_pStaticCode->AddSCode1(sCode1);\r\n"
                            "\t\t\tCString sCode2=\"\";\r\n"
                            "\t\t\tm_pStaticCode->AddSCode2(sCode2);\r\n"
                            "\t\t\tCString sCode3=\"\";\r\n"
                            "\t\t\tsCode3+=\"00\";\r\n"
                            "\t\t\tm_pStaticCode->AddSCode3(sCode3);\r\n";

// Builds the block that kSmallExport describes, so the two must change together. The order of
// m_vars decides the order of the sVar lines, and stage 2 is left without code to cover the empty
// case.
void MakeSmallBlock(CCode& code)
{
    code.m_inNames = {"in", "level"};
    code.m_inTypes = {5, 2};
    code.m_outNames = {"out"};
    code.m_outTypes = {5};
    auto x = std::make_unique<CVarFloat>("x", 1.0f);
    x->AddRef(12, 0, 1);
    x->AddRef(3, 1, 2);
    code.m_vars.push_back(std::move(x));
    code.m_vars.push_back(std::make_unique<CVarInt>("n", 7));
    code.AddSCode1("0F58C8C3");
    code.AddSCode3("00");
}

// (stage, offset, word) of each of a variable's sites, in order.
std::vector<std::array<int, 3>> SitesOf(const CVar& var)
{
    std::vector<std::array<int, 3>> sites;
    for (int i = 0; i < var.GetRefCount(); ++i)
        sites.push_back({var.GetRefStage(i), var.GetRefOffset(i), var.GetRefWord(i)});
    return sites;
}

TEST(CodeExport, SmallBlockTextAndClipboard)
{
    CCode code;
    MakeSmallBlock(code);
    // A different text beforehand shows that ExportSource itself replaces the clipboard contents.
    pf::SetClipboardText("before");
    EXPECT_EQ(code.ExportSource("Gain"), kSmallExport);
    EXPECT_EQ(pf::GetClipboardText(), kSmallExport);
}

TEST(CodeExport, LongCodeSplitsIntoPiecesOf40Bytes)
{
    CCode code;
    code.AddSCode1(CString('A', 162)); // 81 bytes 0xAA
    std::string text = code.ExportSource("t").std();
    // Forty bytes are 80 hex digits, so the 162 digits split into 80, 80 and 2, and the last piece
    // holds a single byte.
    std::string forty(80, 'A');
    std::string expected = "\t\t\tCString sCode1=\"\";\r\n"
                           "\t\t\tsCode1+=\""
        + forty
        + "\";\r\n"
          "\t\t\tsCode1+=\""
        + forty
        + "\";\r\n"
          "\t\t\tsCode1+=\"AA\";\r\n"
          "\t\t\tm_pStaticCode->AddSCode1(sCode1);\r\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
}

TEST(CodeExport, EmptyTextLeavesTheClipboard)
{
    pf::SetClipboardText("kept");
    CopyTextToClipboard("");
    EXPECT_EQ(pf::GetClipboardText(), "kept");
    CopyTextToClipboard("new");
    EXPECT_EQ(pf::GetClipboardText(), "new");
}

TEST(CodeExport, TextGoesToAFileWithoutTerminator)
{
    CMemFile file;
    WriteTextToFile(file, "ab");
    WriteTextToFile(file, "");
    WriteTextToFile(file, "c");
    // Taking the length from the file means that a terminator written by one of the three calls
    // would show up in the string and fail the comparison.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()), size_t(file.GetLength())), "abc");
}

TEST(CodeExport, HexTextSetsStageCode)
{
    struct Case {
        const char* hex;
        std::vector<BYTE> bytes;
    };
    // Each pair is decoded on its own, and a bad pair still takes up a byte: "zz" has no leading
    // digit and gives 0x00, and "0x" gives 0x00 from its 0. Lower-case digits are accepted.
    const Case cases[] = {
        {"0FA0", {0x0F, 0xA0}},
        {"0FA", {0x0F}}, // odd length: last character ignored
        {"", {}},
        {"ff7g", {0xFF, 0x07}}, // leading hex digit of a bad pair
        {"zz0x", {0x00, 0x00}},
    };
    for (const Case& c : cases) {
        CCode code(nullptr, 0, 0, 0, 0);
        code.AddSCode2(c.hex);
        ASSERT_EQ(code.m_size2, int(c.bytes.size())) << c.hex;
        EXPECT_EQ(std::vector<BYTE>(code.m_pCode2, code.m_pCode2 + code.m_size2), c.bytes) << c.hex;
        EXPECT_EQ(code.m_size1, 0);
    }
}

TEST(CodeExport, VariableLinesParseBack)
{
    CCode code;
    code.AddSVar("x,2.5,");
    code.AddSVar("y,1.000000,1:12:0,0:3:2,");
    code.AddSVar("nameonly");
    code.AddSVar("z,-1,7,1:12,");
    // Stops the test if a line was dropped, because the checks below index all four entries.
    ASSERT_EQ(code.m_vars.size(), 4u);

    const CVar& x = *code.m_vars[0];
    EXPECT_EQ(x.m_name, "x");
    EXPECT_EQ(x.m_type, kVarFloat);
    EXPECT_EQ(static_cast<const CVarFloat&>(x).m_value, 2.5f);
    EXPECT_EQ(x.m_offset, 0);
    EXPECT_EQ(x.GetRefCount(), 0);

    EXPECT_EQ(SitesOf(*code.m_vars[1]), (std::vector<std::array<int, 3>>{{1, 12, 0}, {0, 3, 2}}));

    // Without a comma the name is empty and the value 0.
    EXPECT_EQ(code.m_vars[2]->m_name, "");
    EXPECT_EQ(static_cast<const CVarFloat&>(*code.m_vars[2]).m_value, 0.0f);

    // A site without colons is all word; one colon gives stage and word.
    EXPECT_EQ(SitesOf(*code.m_vars[3]), (std::vector<std::array<int, 3>>{{0, 0, 7}, {1, 0, 12}}));
}

TEST(CodeExport, AtMostAThousandSitesPerLine)
{
    std::string line = "v,0,";
    // Five sites more than the limit: they are dropped while the first thousand stay.
    for (int i = 0; i < 1005; ++i)
        line += "1:4:0,";
    CCode code;
    code.AddSVar(line.c_str());
    EXPECT_EQ(code.m_vars[0]->GetRefCount(), 1000);
}

// The contents between the quotes of every line that starts with `prefix`.
std::vector<std::string> Quoted(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> found;
    // The prefix has to include the opening quote, since the content is taken from right behind it
    // up to the next quote. A value that itself held a quote would be cut short there.
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        size_t open = at + prefix.size();
        found.push_back(text.substr(open, text.find('"', open) - open));
    }
    return found;
}

TEST(CodeExport, ExportedTextRebuildsTheBlock)
{
    // No inputs or outputs are declared: the rebuild reads back variables and code alone, so
    // declarations here would make the dumps differ.
    CCode source;
    source.AddSCode1("0F2885400000000F58C8");
    // 95 bytes export as pieces of 40, 40 and 15, so the rebuild has to join several pieces.
    source.AddSCode2(CString('7', 2 * 95));
    // -0.125 is exact within the six decimals of the export, so no rounding can upset the
    // comparison.
    auto v = std::make_unique<CVarFloat>("in0", -0.125f);
    v->AddRef(3, 0, 1);
    v->AddRef(12, 3, 2);
    source.m_vars.push_back(std::move(v));
    source.m_vars.push_back(std::make_unique<CVarFloat>("k", 1e6f));
    std::string text = source.ExportSource("round trip").std();

    CCode rebuilt;
    for (const std::string& line : Quoted(text, "sVar=\""))
        rebuilt.AddSVar(line.c_str());
    // The pieces of a stage are joined before a single AddSCode call, as the exported statements
    // do with +=. Stage 3 has no pieces and passes an empty string, which must give size 0.
    for (int stage = 1; stage <= 3; ++stage) {
        std::string hex;
        for (const std::string& piece : Quoted(text, "sCode" + std::to_string(stage) + "+=\""))
            hex += piece;
        if (stage == 1)
            rebuilt.AddSCode1(hex.c_str());
        if (stage == 2)
            rebuilt.AddSCode2(hex.c_str());
        if (stage == 3)
            rebuilt.AddSCode3(hex.c_str());
    }
    EXPECT_EQ(rebuilt.Dump(), source.Dump());
}

} // namespace
