// The US keyboard table, read in both directions.
#include <gtest/gtest.h>

#include "platform/window/input/KeyCodes.h"

namespace {

using pf::ui::KeyRow;

TEST(KeyCodes, MainBlockKeysHaveTheirEvdevCodeAsScanCodeBothWays)
{
    // KeyTable returns the first row and writes the number of rows here.
    size_t count = 0;
    const KeyRow* rows = pf::ui::KeyTable(&count);
    int checked = 0;
    for (size_t i = 0; i < count; ++i) {
        const KeyRow& row = rows[i];
        SCOPED_TRACE(row.keycode);
        // Addresses are compared, so the lookup must return this very row, and two rows with the
        // same keycode would fail.
        EXPECT_EQ(pf::ui::KeyRowForKeycode(row.keycode), &row);
        if (row.keycode - 8 > 0x58)
            continue; // beyond the main block and the keypad
        EXPECT_EQ(row.scan, row.keycode - 8);
        EXPECT_FALSE(row.extended);
        // A virtual key given by two keys (the right Shift) maps back to the
        // first of them, as the system's table does.
        if (pf::ui::KeyRowForVk(row.vk) != &row)
            continue;
        EXPECT_EQ(MapVirtualKey(row.vk, MAPVK_VK_TO_VSC), row.keycode - 8);
        EXPECT_EQ(MapVirtualKey(row.scan, MAPVK_VSC_TO_VK), row.vk);
        ++checked;
    }
    // Guards against a pass with nothing tested, as an empty or much shortened table would skip
    // the loop's checks.
    EXPECT_GT(checked, 80);
}

struct MapCase {
    UINT code;
    UINT mapType;
    UINT expected;
};

TEST(KeyCodes, NavigationKeysAreExtendedAndTheSidesOfModifiersAreToldApart)
{
    // A navigation key breaks the minus-8 rule: 113 - 8 is 0x69, but the scan code is 0x4B.
    const KeyRow* left = pf::ui::KeyRowForKeycode(113);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->vk, VK_LEFT);
    EXPECT_EQ(left->scan, 0x4Bu);
    EXPECT_TRUE(left->extended);

    // The E0 prefix tells keys with the same scan code apart: 0xE04B is Left, plain 0x4B is keypad
    // 4. Only the _EX mapping names the side of a modifier, so 0xE038 without it gives the general
    // VK_MENU. A code without a key or character gives 0.
    const MapCase cases[] = {
        {VK_SHIFT, MAPVK_VK_TO_VSC, 0x2A},
        {VK_CONTROL, MAPVK_VK_TO_VSC, 0x1D},
        {VK_RETURN, MAPVK_VK_TO_VSC, 0x1C},
        {VK_LEFT, MAPVK_VK_TO_VSC, 0x4B},
        {0x36, MAPVK_VSC_TO_VK_EX, VK_RSHIFT},
        {0x2A, MAPVK_VSC_TO_VK_EX, VK_LSHIFT},
        {0xE01D, MAPVK_VSC_TO_VK_EX, VK_RCONTROL},
        {0xE038, MAPVK_VSC_TO_VK, VK_MENU},
        {0xE04B, MAPVK_VSC_TO_VK, VK_LEFT},
        {0x4B, MAPVK_VSC_TO_VK, VK_NUMPAD4},
        {'A', MAPVK_VK_TO_CHAR, 'A'},
        {VK_OEM_1, MAPVK_VK_TO_CHAR, ';'},
        {VK_F1, MAPVK_VK_TO_CHAR, 0},
        {0xFF, MAPVK_VK_TO_VSC, 0},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << " map " << c.mapType);
        EXPECT_EQ(MapVirtualKey(c.code, c.mapType), c.expected);
    }
}

TEST(KeyCodes, VkKeyScanGivesTheKeyAndTheShiftStateOfACharacter)
{
    // The low byte is the virtual key and the high byte 1 means Shift: 'A' is 0x100 + 0x41. A
    // character the layout cannot type gives -1.
    const std::pair<char, SHORT> cases[] = {
        {'a', 0x41},
        {'A', 0x141},
        {'q', 0x51},
        {'1', 0x31},
        {'!', 0x131},
        {';', 0xBA},
        {':', 0x1BA},
        {' ', 0x20},
        {'\t', 0x09},
        {'\r', 0x0D},
        {'~', 0x1C0},
        {'\xE9', -1},
    };
    for (const auto& [ch, expected] : cases) {
        // Going through unsigned char traces 0xE9 as 233 even where char is signed.
        SCOPED_TRACE(int(static_cast<unsigned char>(ch)));
        EXPECT_EQ(VkKeyScanA(ch), expected);
    }
}

} // namespace
