/*
 * Checks the text form of a registry hive by writing, reading and damaging it. A sample hive with
 * awkward types and lengths is the common source: it is written to text, read back and compared,
 * or its text is altered at random first. Hand-written texts cover the spellings that the reader
 * accepts beyond those of the writer, and a table of bad texts covers what it refuses. A refused
 * text must leave an empty hive and an error message, never a partial result.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/win32/RegistryFile.h"

using pf::ParseRegFileText;
using pf::RegFileHive;
using pf::WriteRegFileText;

namespace {

const char* const kRoot = "HKEY_CURRENT_USER";

// Builds a hive whose values sit on the border between the readable forms and the hex form.
// Changing a value here also means changing the lines expected in
// WritesFriendlyFormsOnlyWhenExact.
RegFileHive SampleHive()
{
    RegFileHive hive;
    pf::RegFileKey& key = hive.KeyRecord("Software\\Vorlan\\Patchforge");
    // The backslash and the quote both need escaping in the text, and the final 0 is the
    // terminator that lets the value be written as a quoted string.
    key.PutValue({"Plugins Folder", 1, {'C', ':', '\\', 'x', '"', 0}});
    // Lowest byte first: 0x1d + 0x01 * 256 = 285, written as dword:0000011d.
    key.PutValue({"Toolbox Width", 4, {0x1d, 0x01, 0, 0}});
    // Two bytes under the dword type cannot be written as dword: without growing to four, so the
    // hex form must carry them.
    key.PutValue({"Short Dword", 4, {7, 0}});
    key.PutValue({"Default Zoom", 11, {0, 0, 0, 0, 0, 0, 0x20, 0x40}});
    key.PutValue({"Expand", 2, {'%', 'H', '%', 0}});
    key.PutValue({"No Terminator", 1, {'a', 'b'}});
    // A quoted string has to fit on one line, so this value must fall back to hex.
    key.PutValue({"Line Break", 1, {'a', '\n', 'b', 0}});
    key.PutValue({"Empty", 3, {}});
    key.PutValue({"", 1, {'d', 'e', 'f', 0}});
    // 44 bytes are enough to make the writer wrap the hex list. The filling i * 7 passes 255 near
    // the end, where the cast keeps the low byte: 43 * 7 = 301 becomes 45.
    std::vector<uint8_t> placement(44);
    for (size_t i = 0; i < placement.size(); ++i)
        placement[i] = uint8_t(i * 7);
    key.PutValue({"Window Position", 3, placement});
    // A key without values must survive the round trip as well.
    hive.KeyRecord("Software\\Empty Key");
    return hive;
}

// Compares keys and values by position, so a changed order counts as a difference. The counts are
// asserted because the loops index both hives with the sizes of the first; a failed assertion
// leaves this helper but not the calling test.
void ExpectSameHive(const RegFileHive& a, const RegFileHive& b)
{
    ASSERT_EQ(a.Keys().size(), b.Keys().size());
    for (size_t k = 0; k < a.Keys().size(); ++k) {
        const auto& keyA = a.Keys()[k];
        const auto& keyB = b.Keys()[k];
        EXPECT_EQ(keyA.path, keyB.path);
        ASSERT_EQ(keyA.Values().size(), keyB.Values().size()) << keyA.path;
        for (size_t v = 0; v < keyA.Values().size(); ++v) {
            const auto& valueA = keyA.Values()[v];
            const auto& valueB = keyB.Values()[v];
            EXPECT_EQ(valueA.name, valueB.name);
            EXPECT_EQ(valueA.type, valueB.type) << valueA.name;
            EXPECT_EQ(valueA.data, valueB.data) << valueA.name;
        }
    }
}

} // namespace

TEST(RegistryFileTest, WrittenTextReadsBackEveryTypeAndLength)
{
    const RegFileHive hive = SampleHive();
    const std::string text = WriteRegFileText(hive, kRoot);
    RegFileHive back;
    std::string error;
    ASSERT_TRUE(ParseRegFileText(text, kRoot, back, &error)) << error << "\n" << text;
    ExpectSameHive(hive, back);
}

TEST(RegistryFileTest, WritesFriendlyFormsOnlyWhenExact)
{
    const std::string text = WriteRegFileText(SampleHive(), kRoot);
    // Searching backwards from position 0 can match only at the very start of the text.
    EXPECT_EQ(text.rfind("REGEDIT4\n", 0), 0u);
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Vorlan\\Patchforge]\n"), std::string::npos);
    // The stored text C:\x" appears with its backslash doubled and its quote escaped.
    EXPECT_NE(text.find("\"Plugins Folder\"=\"C:\\\\x\\\"\"\n"), std::string::npos);
    EXPECT_NE(text.find("\"Toolbox Width\"=dword:0000011d\n"), std::string::npos);
    EXPECT_NE(text.find("\"Short Dword\"=hex(4):07,00\n"), std::string::npos);
    EXPECT_NE(text.find("\"Default Zoom\"=hex(b):00,00,00,00,00,00,20,40\n"), std::string::npos);
    EXPECT_NE(text.find("\"No Terminator\"=hex(1):61,62\n"), std::string::npos);
    EXPECT_NE(text.find("\"Line Break\"=hex(1):61,0a,62,00\n"), std::string::npos);
    // Type 3 is written as plain hex: without a number in brackets, and an empty value leaves
    // nothing after the colon.
    EXPECT_NE(text.find("\"Empty\"=hex:\n"), std::string::npos);
    // The value with the empty name is written as @ rather than as a pair of quotes.
    EXPECT_NE(text.find("@=\"def\"\n"), std::string::npos);
    // The 44-byte placement is wrapped with continuation lines.
    EXPECT_NE(text.find(",\\\n  "), std::string::npos);
}

TEST(RegistryFileTest, ReadsHandWrittenText)
{
    // Gathers spellings the writer does not produce: a byte order mark, CRLF line ends, a comment,
    // blanks around the equals sign, upper-case digits, a continued hex list and a second heading
    // that differs from the first only in case.
    const std::string text =
        "\xEF\xBB\xBFREGEDIT4\r\n"
        "; a comment\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Vorlan\\Patchforge]\r\n"
        "\"A\" = dword:FFFFFFFF\r\n"
        "\"B\"=hex:01,02,\\\r\n"
        "    03\r\n"
        "\"a\"=\"replaces A\"\r\n"
        "[hkey_current_user\\software\\vorlan\\PATCHFORGE]\r\n"
        "\"C\"=hex(2):25,00\r\n";
    RegFileHive hive;
    std::string error;
    ASSERT_TRUE(ParseRegFileText(text, kRoot, hive, &error)) << error;
    ASSERT_EQ(hive.Keys().size(), 1u);
    const auto& values = hive.Keys()[0].Values();
    // Four assignments give three values, because "a" and "A" are the same name; the two headings
    // likewise give one key.
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].type, 1u);   // "a" replaced "A" in place
    // "replaces A" has 10 characters, and the length 11 takes in the stored terminator.
    EXPECT_EQ(std::string(values[0].data.begin(), values[0].data.end()), std::string("replaces A", 11));
    EXPECT_EQ(values[1].data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(values[2].type, 2u);
    EXPECT_EQ(values[2].data, (std::vector<uint8_t>{0x25, 0}));
}

TEST(RegistryFileTest, RejectsTextsOutsideTheSubset)
{
    const char* const cases[] = {
        "",
        "not a registry\n",
        "REGEDIT4\n\"A\"=dword:1\n",                                  // value before any key
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software]\n",                 // other root
        "REGEDIT4\n[HKEY_CURRENT_USERX]\n",                           // not the root
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software\n",                   // unclosed
        "REGEDIT4\n[HKEY_CURRENT_USER\\a\\\\b]\n",                    // empty key name
        "REGEDIT4\n[-HKEY_CURRENT_USER\\a]\n",                        // deletion
        "REGEDIT4\n[HKEY_CURRENT_USER\\a]\n\"A\"=-\n",                // deletion
        "REGEDIT4\n[HKEY_CURRENT_USER\\a]\n\"A\"=dword:123456789\n",  // nine digits
        "REGEDIT4\n[HKEY_CURRENT_USER\\a]\n\"A\"=dword:\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\a]\n\"A\"=dword:12g4\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\a]\n\"A\"=hex:1,,2\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\a]\n\"A\"=hex:123\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\a]\n\"A\"=hex:01,\\\n",        // continuation into nothing
        "REGEDIT4\n[HKEY_CURRENT_USER\\a]\n\"A\"=hex(zz):01\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\a]\n\"A\"=hex(1:01\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\a]\n\"A\"=\"open\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\a]\n\"A\"=\"x\" tail\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\a]\n\"A\"=\"bad \\n escape\"\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\a]\n\"A\" dword:1\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\a]\nA=dword:1\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\a]\n\"A\"=word:1\n",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        RegFileHive hive;
        // Put in beforehand to show that a failed parse clears the hive it was given.
        hive.KeyRecord("left over");
        std::string error;
        EXPECT_FALSE(ParseRegFileText(std::string(text), kRoot, hive, &error));
        EXPECT_TRUE(hive.Keys().empty());
        // Asked by name as well, since a lookup could still find a key that has gone from the
        // list.
        EXPECT_FALSE(hive.KeyExists("left over"));
        EXPECT_FALSE(error.empty());
    }
    RegFileHive hive;
    static const char kWithZero[] = "REGEDIT4\n[HKEY_CURRENT_USER\\a]\n\"A\"=\"x\0y\"\n";
    // The length is passed explicitly because building the string from a plain pointer would stop
    // at the zero inside the value; the - 1 drops the literal's own terminator.
    const std::string withZero(kWithZero, sizeof kWithZero - 1);
    EXPECT_FALSE(ParseRegFileText(withZero, kRoot, hive));
}

// Random damage to a valid text never crashes the reader; whatever it
// accepts writes back to a text that reads the same.
TEST(RegistryFileTest, FuzzedTextsNeverCrashAndAcceptedOnesRoundTrip)
{
    const std::string valid = WriteRegFileText(SampleHive(), kRoot);
    // Made up mostly of characters that mean something in the format, so that insertions often
    // reach deeper than the first syntax check.
    const std::string alphabet = "[]\"\\=:,@;()-hexdword0123456789abcdefHKEY_CURRENT_USER \r\n\t";
    // The fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 3000; ++round) {
        std::string text = valid;
        const int edits = 1 + int(random() % 8);
        for (int e = 0; e < edits; ++e) {
            // The position may be one past the end, which insert and substr accept but an
            // overwrite does not, hence the checks below. The + 1 also avoids dividing by zero
            // once a cut has emptied the text.
            const size_t at = random() % (text.size() + 1);
            switch (random() % 4) {
            case 0:
                text.insert(at, 1, alphabet[random() % alphabet.size()]);
                break;
            case 1:
                if (at < text.size())
                    text.erase(at, 1 + random() % 6);
                break;
            case 2:
                if (at < text.size())
                    text[at] = char(random() % 256);
                break;
            default:
                text = text.substr(0, at);
                break;
            }
        }
        RegFileHive hive;
        // A refusal is a fine outcome for damaged text; the round trip is asked only of what was
        // accepted.
        if (!ParseRegFileText(text, kRoot, hive))
            continue;
        RegFileHive again;
        const std::string rewritten = WriteRegFileText(hive, kRoot);
        ASSERT_TRUE(ParseRegFileText(rewritten, kRoot, again)) << rewritten;
        ExpectSameHive(hive, again);
    }
    for (int round = 0; round < 500; ++round) {
        // Up to 299 random bytes, tried with the header, so that they reach the line reader, and
        // without it. The results are ignored: the calls only have to return.
        std::string noise(random() % 300, '\0');
        for (char& c : noise)
            c = char(random() % 256);
        RegFileHive hive;
        ParseRegFileText("REGEDIT4\n" + noise, kRoot, hive);
        ParseRegFileText(noise, kRoot, hive);
    }
}
