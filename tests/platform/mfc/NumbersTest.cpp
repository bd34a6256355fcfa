/*
 * Checks number formatting, floating-point parsing and integer parsing against literal results.
 * The floating-point tests run while the process uses a locale with a decimal comma, so a routine
 * that followed the locale would print a comma or stop parsing at the point. Their fixture
 * switches the locale before each test and puts the old one back afterwards; the integer tests run
 * without it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <clocale>
#include <string>
#include <thread>
#include <vector>

#include "platform/mfc/Numbers.h"

namespace {

// Switches the whole process to German number text (decimal comma) for one
// test, the setting under which a locale-following routine would go wrong.
class GermanLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The returned text belongs to the C library and a later setlocale may overwrite it, so it
        // is copied before the switch.
        const char* current = std::setlocale(LC_ALL, nullptr);
        m_saved = current ? current : "C";
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            GTEST_SKIP() << "de_DE.UTF-8 is not installed";
        // Proves that plain snprintf really follows the locale here; otherwise the tests could
        // pass without testing anything.
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 0.5);
        ASSERT_STREQ(probe, "0,5") << "the German locale should use a decimal comma";
    }
    void TearDown() override { std::setlocale(LC_ALL, m_saved.c_str()); }

private:
    std::string m_saved;
};

TEST_F(GermanLocale, FormattingUsesTheDecimalPoint)
{
    EXPECT_EQ(pf::FormatC("%g", 0.25), "0.25");
    EXPECT_EQ(pf::FormatC("%f", 1.5), "1.500000");
    EXPECT_EQ(pf::FormatC("%.2f|%e", -3.126, 1e10), "-3.13|1.000000e+10");
    EXPECT_EQ(pf::FormatC("%d;%5d", 1234567, 42), "1234567;   42");
    // The apostrophe flag asks for the locale's digit grouping, and the C locale has none.
    EXPECT_EQ(pf::FormatC("%'d", 1234567), "1234567");
}

TEST_F(GermanLocale, ParsingReadsTheDecimalPoint)
{
    const char* end = nullptr;
    EXPECT_DOUBLE_EQ(pf::ParseDouble("  2.75xyz", &end), 2.75);
    EXPECT_STREQ(end, "xyz");
    EXPECT_DOUBLE_EQ(pf::ParseDouble("2,75", &end), 2.0);
    EXPECT_STREQ(end, ",75");
    EXPECT_DOUBLE_EQ(pf::AtofC("-1.5e2"), -150.0);
    EXPECT_DOUBLE_EQ(pf::AtofC("nothing"), 0.0);
}

TEST_F(GermanLocale, OtherThreadsFormatInTheCLocaleAtTheSameTime)
{
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 500; ++i) {
                // Quarters are exact in binary and in two decimals, so the round trip can be
                // compared with !=: t = 3, i = 499 gives 127.75.
                double v = t + i / 4.0;
                std::string text = pf::FormatC("%.2f", v);
                if (text.find(',') != std::string::npos || pf::ParseDouble(text.c_str()) != v)
                    ++wrong;
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(NumbersTest, AtoiSaturatesSkipsWhiteSpaceAndStopsAtTheFirstNonDigit)
{
    struct Case {
        const char* text;
        int want;
    };
    const Case cases[] = {
        {"42", 42},
        {"  \t\n-17abc", -17},
        {"+8", 8},
        {"12.9", 12},
        {"", 0},
        {"-", 0},
        {"x1", 0},
        {"- 1", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"-99999999999999999999999", INT_MIN},
        {"000000000000000000000123", 123},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pf::AtoiSaturating(c.text), c.want) << '"' << c.text << '"';
        // The same wants hold for AtolC, so it stops at the int limits even where long is wider.
        EXPECT_EQ(pf::AtolC(c.text), c.want) << '"' << c.text << '"';
    }
    EXPECT_EQ(pf::AtoiSaturating(nullptr), 0);
}

TEST(NumbersTest, ParseIntBasesAndEnd)
{
    const char* end = nullptr;
    EXPECT_EQ(pf::ParseInt("0x1F!", &end, 0), 31);
    EXPECT_STREQ(end, "!");
    EXPECT_EQ(pf::ParseInt("017", &end, 0), 15);
    EXPECT_EQ(pf::ParseInt("ff", &end, 16), 255);
    // A prefix without a hex digit after it is no prefix: the number is the lone 0 and end stays
    // on the x.
    EXPECT_EQ(pf::ParseInt("0xg", &end, 16), 0);
    EXPECT_STREQ(end, "xg");
    EXPECT_EQ(pf::ParseInt("zz", &end, 10), 0);
    EXPECT_STREQ(end, "zz");
    EXPECT_EQ(pf::ParseInt("FFFFFFFFFF", &end, 16), INT_MAX);
    EXPECT_STREQ(end, "");
}

} // namespace
