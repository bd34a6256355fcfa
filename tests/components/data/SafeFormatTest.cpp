// One value through a format from a schematic: what the grammar accepts,
// how the value is converted, and the fuzz entry over mutated formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "FuzzTargets.h"
#include "components/data/text/SafeFormat.h"

namespace {

using pf::data::FormatOneValue;

// The value is a float for both kinds of source. With sourceIsFloat false it stands for an Int and
// is truncated before any conversion, so 7.9 prints as 7.
struct Case {
    const char* format;
    float value;
    bool sourceIsFloat;
    std::string expected;
};

// A mismatch does not stop the loop, so one run reports each failing row, named by its format,
// value and source kind.
void ExpectFormats(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(FormatOneValue(c.format, c.value, c.sourceIsFloat).std(), c.expected)
            << '"' << c.format << "\" " << c.value << (c.sourceIsFloat ? " Float" : " Int");
}

TEST(SafeFormat, AcceptedFormats)
{
    // Width and precision are accepted up to 512, so "%.512d" of 1 is 511 zeros and a 1. Integer
    // results wrap to the size the length letter names: "%hd" of 70000 gives 70000 - 65536 = 4464,
    // and "%hu" of -1 gives 65535.
    ExpectFormats({
        {"%.2f", 3.14159f, true, "3.14"},
        {"%d", 7.0f, false, "7"},
        {"%5.1f|", 3.14159f, true, "  3.1|"},
        {"Level %.1f dB", 3.14159f, true, "Level 3.1 dB"},
        {"abc", 1.0f, true, "abc"},
        {"%%", 1.0f, true, "%"},
        {"100%% = %d%%", 1.0f, false, "100% = 1%"},
        {"%-5d|", 42.0f, false, "42   |"},
        {"%+05d", 42.0f, false, "+0042"},
        {"% d", 42.0f, false, " 42"},
        {"%#x", 255.0f, false, "0xff"},
        {"%#o", 8.0f, false, "010"},
        {"%.3d", 7.0f, false, "007"},
        {"%.0d", 5.0f, false, "5"},
        {"%.512d", 1.0f, false, std::string(511, '0') + "1"},
        {"%512d", 1.0f, false, std::string(511, ' ') + "1"},
        {"%e", 1500.0f, true, "1.500000e+03"},
        {"%E", 1500.0f, true, "1.500000E+03"},
        {"%g %%", 0.0001f, true, "0.0001 %"},
        {"%G", 1e-10f, true, "1E-10"},
        {"%a", 1.0f, true, "0x1p+0"},
        {"%A", 1.0f, true, "0X1P+0"},
        {"%F", INFINITY, true, "INF"},
        {"%f", NAN, true, "nan"},
        {"%lf", 2.5f, true, "2.500000"},
        {"%Lf", 2.5f, true, "2.500000"},
        {"%ld", -3.0f, false, "-3"},
        {"%i", -3.0f, false, "-3"},
        {"%u", -1.0f, false, "4294967295"},
        {"%x", -1.0f, false, "ffffffff"},
        {"%lX", 255.0f, false, "FF"},
        {"%hd", 70000.0f, false, "4464"},
        {"%hu", -1.0f, false, "65535"},
        {"%c", 65.0f, false, "A"},
        {"[%lc]", 66.0f, false, "[B]"},
    });
}

TEST(SafeFormat, TheValueIsConvertedToWhatTheConversionTakes)
{
    // Floats beyond the int range saturate instead of wrapping: 1e10 becomes 2147483647, and -1e10
    // becomes the lowest int, whose bits "%x" shows as 80000000. For "%c", 321 is 256 + 65, so its
    // low byte is "A".
    ExpectFormats({
        {"%f", 7.0f, false, "7.000000"},       // an Int source as a double
        {"%f", 7.9f, false, "7.000000"},       //   after its truncation
        {"%d", 3.9f, true, "3"},               // a Float source toward zero
        {"%d", -3.9f, true, "-3"},
        {"%d", NAN, true, "0"},
        {"%d", 1e10f, true, "2147483647"},
        {"%d", -1e10f, true, "-2147483648"},
        {"%x", -1e10f, true, "80000000"},
        {".%c.", 0.0f, false, "."},             // a NUL ends the text
        {"%c", 321.0f, false, "A"},             // the low byte
    });
    // The largest float at the largest precision.
    const std::string widest = FormatOneValue("%.512f", 3.4e38f, true).std();
    // The value has 39 digits before the point, so the length is 39 + 1 + 512 = 552. The text
    // starts with 3399 because the nearest float lies just below 3.4e38.
    EXPECT_EQ(widest.size(), 552u);
    EXPECT_EQ(widest.substr(0, 4), "3399");
    // The "+" flag adds nothing to a negative number; the minus sign alone makes it 553.
    EXPECT_EQ(FormatOneValue("%+.512f", -3.4e38f, true).GetLength(), 553);
}

TEST(SafeFormat, RefusedFormatsGiveNoText)
{
    // A length letter is judged together with its conversion: "%Ld" and "%hf" are refused here,
    // while "%Lf" and "%hd" are accepted above. A second conversion, a "*" or a position is
    // refused because there is only one value to give.
    const char* const refused[] = {
        "%s", "%n", "%%s", "x%nx", "%5s", "%5n", "%-n", "%ln", "%d%d", "%f %d", "%*d", "%.*f",
        "%1$d", "%p", "%600d", "%.513f", "%99999999999999999999d", "%lld", "%hhd", "%jd", "%zd",
        "%td", "%qd", "%I64d", "%Ld", "%hf", "%k", "%'d", "%", "abc%", "%-", "%5.", "%5.2",
        "%C", "%S", "%m", "%b",
    };
    // Both source kinds are tried, since a refusal must depend on the format alone.
    for (const char* format : refused) {
        EXPECT_EQ(FormatOneValue(format, 7.0f, true), "") << '"' << format << '"';
        EXPECT_EQ(FormatOneValue(format, 7.0f, false), "") << '"' << format << '"';
    }
    // A format ends at its first NUL, as printf reads it.
    EXPECT_EQ(FormatOneValue(CString("%d\0%s", 5), 7.0f, false), "7");
    // Two conversions in one format are refused, so the 7 shows that the second one, behind the
    // NUL, is not read.
    EXPECT_EQ(FormatOneValue(CString("%d\0%d", 5), 7.0f, false), "7");
}

TEST(SafeFormat, NumbersAreWrittenInTheCLocale)
{
    // Copied into a string because a later setlocale call may overwrite the text this pointer
    // refers to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // A null result means the locale is not installed and the current one stays in force, so the
    // check below still runs but proves less.
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    EXPECT_EQ(FormatOneValue("%.1f", 2.5f, true), "2.5");
    // The locale belongs to the whole process, so it is put back before other tests run.
    std::setlocale(LC_NUMERIC, previous.c_str());
    if (!german)
        GTEST_LOG_(INFO) << "the de_DE.UTF-8 locale is missing: written in the C locale only";
}

// The fuzz entry's input: the source kind byte, the value's float bits, the
// format.
std::vector<uint8_t> FuzzInput(bool sourceIsFloat, float value, const std::string& format)
{
    // One kind byte and four float bytes make the five-byte header; the format follows without a
    // terminating NUL.
    std::vector<uint8_t> input(5 + format.size());
    input[0] = sourceIsFloat ? 1 : 0;
    std::memcpy(&input[1], &value, sizeof value);
    std::memcpy(input.data() + 5, format.data(), format.size());
    return input;
}

TEST(SafeFormat, FuzzEntryHoldsOnMutatedFormats)
{
    const std::vector<std::vector<uint8_t>> seeds = {
        FuzzInput(true, 3.14159f, "%.2f"), FuzzInput(false, 7.0f, "%d"),
        FuzzInput(true, 3.14159f, "%5.1e|"), FuzzInput(false, -1.0f, "%%%x"),
    };
    // Characters that make formats: flags, digits, lengths, letters.
    const char alphabet[] = "%-+ #0123456789.hlLqjzt*$IsncdiuxXofFeEgGaAp|";
    // A fixed seed makes the same mutations on each run, so a failure can be repeated.
    std::mt19937 random(28);
    for (const std::vector<uint8_t>& seed : seeds) {
        ASSERT_TRUE(pf_fuzz::FuzzFormatString(seed.data(), seed.size()));
        for (int round = 0; round < 500; ++round) {
            std::vector<uint8_t> input = seed;
            const int changes = 1 + int(random() % 4);
            for (int i = 0; i < changes; ++i) {
                // The position is drawn anew from the current size, because earlier changes of the
                // round may have lengthened or shortened the input.
                const size_t at = random() % input.size();
                switch (random() % 4) {
                case 0:
                    // This may also hit the header, so the source kind and the float's bits are
                    // mutated too.
                    input[at] = uint8_t(random());
                    break;
                case 1:
                    // Header bytes are never erased. The input therefore keeps at least five
                    // bytes, which the insertion and the failure message below both rely on.
                    if (at >= 5)
                        input.erase(input.begin() + long(at));
                    break;
                default:
                    // Insertions go behind the header, and the "- 1" leaves out the alphabet's
                    // terminating NUL. As the default of four outcomes, inserting happens about
                    // half the time.
                    input.insert(input.begin() + long(std::max<size_t>(at, 5)),
                                 uint8_t(alphabet[random() % (sizeof alphabet - 1)]));
                    break;
                }
            }
            ASSERT_TRUE(pf_fuzz::FuzzFormatString(input.data(), input.size()))
                << std::string(input.begin() + 5, input.end());
        }
    }
}

} // namespace
