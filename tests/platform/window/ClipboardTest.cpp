/*
 * Checks that the clipboard returns the text last set, and that a sink hears only of texts set
 * between its installation and its removal.
 */
#include "platform/window/input/Clipboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Clipboard, KeepsTheLastTextAndHandsItToTheSink)
{
    pf::SetClipboardText("first");
    EXPECT_EQ(pf::GetClipboardText(), "first");

    std::vector<std::string> seen;
    // A sink may read the clipboard back while it runs.
    pf::SetClipboardSink(
        [&](const std::string& text) { seen.push_back(text + "|" + pf::GetClipboardText()); });
    // The explicit length keeps the embedded NUL, so the sink's entry holds 3 + 1 + 3 = 7 bytes.
    pf::SetClipboardText(std::string("a\0b", 3));
    pf::SetClipboardSink(nullptr);
    pf::SetClipboardText("after");

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::string("a\0b|a\0b", 7));
    EXPECT_EQ(pf::GetClipboardText(), "after");
}

} // namespace
