/*
 * Pins down how SplitCommaList cuts a text into items and that it appends to the array it is
 * given.
 */
#include <gtest/gtest.h>

#include "components/shared/CommaList.h"

namespace {

std::vector<std::string> Split(const char* text, const char* separator = ",")
{
    CStringArray items;
    SplitCommaList(text, items, separator);
    std::vector<std::string> out;
    for (const CString& item : items)
        out.push_back(item.std());
    return out;
}

} // namespace

TEST(CommaListTest, SplitsAsTheComponentsExpect)
{
    struct Case {
        const char* text;
        const char* separator;
        std::vector<std::string> items;
    };
    // A line break turns into a comma whatever the separator is, so the tab row gives x and y,z.
    // Blanks before an item go while those ahead of a separator stay, an empty item is kept except
    // at the end, and an empty separator leaves one item.
    const Case cases[] = {
        {"a, b,c", ",", {"a", "b", "c"}},
        {"a ,b", ",", {"a ", "b"}},
        {"a,,b", ",", {"a", "", "b"}},
        {"a,", ",", {"a"}},
        {"", ",", {}},
        {"  lone  ", ",", {"lone"}},
        {"1\r\n2", ",", {"1", "2"}},
        {"1,\r\n2", ",", {"1", "2"}},
        {"x\ty\r\nz", "\t", {"x", "y,z"}},
        {"one, two three ,four", ",", {"one", "two three ", "four"}},
        {",a", ",", {"", "a"}},
        {"a;b;c", ",", {"a;b;c"}},
        {"a, b", "", {"a, b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(c.text, c.separator), c.items) << '"' << c.text << '"';
}

TEST(CommaListTest, AppendsToWhatTheArrayHolds)
{
    CStringArray items{"kept"};
    SplitCommaList("a,b", items, ",");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], "kept");
    EXPECT_EQ(items[2], "b");
}
