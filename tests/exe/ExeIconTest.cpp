// The icon of an exported application: the icon group of an icon file, and
// which file an export carries.
#include "files/ExeIcon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/IconFiles.h"
#include "support/TestEnv.h"

namespace {

using Bytes = std::vector<BYTE>;

// Goes from the highest byte down, so the byte at `at` ends up lowest: 2C 01 reads as 0x012C, 300.
// The index is unchecked, so the caller must know that `size` bytes, at most 4, lie there.
uint32_t Little(const Bytes& bytes, size_t at, int size)
{
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[at + size_t(i)];
    return value;
}

// Takes the file by value, so the caller's bytes stay intact and one good file can serve many
// broken cases. The low byte goes first, and at() throws if the place lies outside the file.
Bytes WithWord(Bytes file, size_t at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        file.at(at + size_t(i)) = BYTE(value >> (8 * i));
    return file;
}

TEST(ExeIcon, AGroupHoldsEachImagesDirectoryBytesAndItsIndex)
{
    const Bytes file = pf_test::MakeIconFile({{16, 0xFFE02020}, {32, 0xFF20C040, true}, {48, 0xFF2040E0}});
    const Bytes group = BuildIconGroup(file);
    // A 6-byte header and three 14-byte entries: 6 + 3 * 14 = 48. This must be an ASSERT, as the
    // reads below index the group unchecked.
    ASSERT_EQ(group.size(), 48u);
    EXPECT_EQ(Little(group, 0, 2), 0u);
    EXPECT_EQ(Little(group, 2, 2), 1u);
    EXPECT_EQ(Little(group, 4, 2), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Entries are 14 bytes in the group but 16 in the file: the first 12 bytes agree, then a
        // 2-byte index replaces the 4-byte offset. For the third image they start at 34 and 38.
        const size_t entry = 6 + 14 * i;
        const size_t directory = 6 + 16 * i;
        EXPECT_EQ(Bytes(group.begin() + long(entry), group.begin() + long(entry) + 12),
                  Bytes(file.begin() + long(directory), file.begin() + long(directory) + 12))
            << "width, height, colours, reserved, planes, bits, bytes in the image";
        EXPECT_EQ(Little(group, entry + 12, 2), i) << "the identifier";
    }
}

TEST(ExeIcon, DataThatIsNoIconFileHasNoGroup)
{
    const Bytes good = pf_test::MakeIconFile({{16, 0xFFE02020}, {32, 0xFF20C040}});
    // Except for the first two and the PNG, each case changes one field of the good file. An entry
    // holds its image's size at byte 8 and offset at byte 12, so 6 + 16 + 8 is the second image's
    // size. The size 0xFFFFFFF0 added to an offset of 38 would wrap to 22 in 32 bits and seem to
    // fit.
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"a directory header alone", {0, 0, 1, 0, 1, 0}},
        {"reserved word not 0", WithWord(good, 0, 1, 2)},
        {"a cursor file", WithWord(good, 2, 2, 2)},
        {"no images", WithWord(good, 4, 0, 2)},
        {"more entries than the data holds", WithWord(good, 4, 300, 2)},
        {"an empty image", WithWord(good, 6 + 16 + 8, 0, 4)},
        {"an image past the end", WithWord(good, 6 + 16 + 12, uint32_t(good.size()), 4)},
        {"an image size wrapping around", WithWord(good, 6 + 8, 0xFFFFFFF0u, 4)},
        {"an image inside the header", WithWord(good, 6 + 12, 3, 4)},
        {"a PNG file", pf_test::IconPngData({16, 0xFFE02020})},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(BuildIconGroup(c.file).empty()) << c.name;
}

TEST(ExeIcon, AnExportCarriesTheChosenIconElseTheDefaultElseNone)
{
    const std::string folder = pf_test::ScratchDir("exe-icon");
    const std::string chosen = folder + "/chosen.ico";
    const std::string fallback = folder + "/PFicon.ico";
    // The two files hold different images, so the bytes returned show which file was taken.
    pf_test::WriteIconFile(chosen, {{16, 0xFFE02020}, {32, 0xFF20C040}, {48, 0xFF2040E0}});
    pf_test::WriteIconFile(fallback, {{32, 0xFFF08020}});
    pf_test::WriteFileText(folder + "/text.ico", "no icon");
    const Bytes chosenBytes = pf_test::ReadFileBytes(chosen);
    const Bytes fallbackBytes = pf_test::ReadFileBytes(fallback);

    // An existing file that holds no icon must be passed over just as a missing one is.
    const struct {
        std::string chosen;
        std::string fallback;
        Bytes expected;
    } cases[] = {
        {chosen, fallback, chosenBytes},
        {"", fallback, fallbackBytes},
        {folder + "/missing.ico", fallback, fallbackBytes},
        {folder + "/text.ico", fallback, fallbackBytes},
        {folder + "/text.ico", folder + "/missing.ico", {}},
        {"", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadApplicationIcon(CString(c.chosen.c_str()), CString(c.fallback.c_str())), c.expected)
            << c.chosen << " | " << c.fallback;
}

} // namespace
