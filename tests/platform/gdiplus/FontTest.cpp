/*
 * Checks how font families and fonts are looked up, sized and refused, against a fixed set of
 * fonts. A global environment points fontconfig at the fixture configuration before the test
 * bodies run, so lookups don't depend on what the machine has installed. The tests then build
 * FontFamily and Font objects and compare status, name, size, style and unit. Constructors can't
 * return a status, so failures are read back through GetLastStatus.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/gdiplus/Font.h"
#include "support/TestEnv.h"

using namespace Gdiplus;

namespace {

// Pins the fonts of every drawing test in this executable: only the
// Liberation and DejaVu faces, the layer's aliases and fixed rendering
// options, set before the first fontconfig call.
class PinnedFontsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const std::filesystem::path conf =
            std::filesystem::absolute(std::filesystem::path(pf_test::FixturesDir()) / "fonts" / "fonts.conf");
        // A fatal failure here keeps gtest from running the tests at all, rather than letting them
        // fail one by one against the wrong fonts.
        ASSERT_TRUE(std::filesystem::exists(conf)) << conf;
        ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
        ::setenv("GDK_SCALE", "1", 1);
    }
};

// The variable exists to make the registration run during static initialisation, before
// RUN_ALL_TESTS. gtest takes ownership of the environment, so nothing here deletes it.
const auto* const kPinnedFonts = ::testing::AddGlobalTestEnvironment(new PinnedFontsEnvironment);

std::string NameOf(const FontFamily& family)
{
    char name[LF_FACESIZE];
    family.GetFamilyName(name);
    return name;
}

} // namespace

TEST(FontTest, FamiliesResolveByInstalledNameOrAlias)
{
    struct Case {
        const char* asked;
        Status status;
        // The family's own spelling for a name asked in another case, the alias itself for an
        // alias, and an empty string after a failed lookup.
        const char* reported;
    };
    const Case cases[] = {
        {"Liberation Sans", Ok, "Liberation Sans"},
        {"liberation SANS", Ok, "Liberation Sans"},
        {"DejaVu Sans", Ok, "DejaVu Sans"},
        {"Arial", Ok, "Arial"},
        {"arial", Ok, "Arial"},
        {"Times New Roman", Ok, "Times New Roman"},
        {"Courier New", Ok, "Courier New"},
        {"Arial Narrow", Ok, "Arial Narrow"},
        {"Arial Black", Ok, "Arial Black"},
        {"Tahoma", Ok, "Tahoma"},
        {"Verdana", Ok, "Verdana"},
        {"MS Sans Serif", Ok, "MS Sans Serif"},
        {"No Such Face 123", FontFamilyNotFound, ""},
        {"Arial ", FontFamilyNotFound, ""}, // names match whole, blanks included
        {"sans-serif", FontFamilyNotFound, ""}, // generic names always substitute
        {"", FontFamilyNotFound, ""},
    };
    for (const Case& c : cases) {
        FontFamily family(c.asked);
        EXPECT_EQ(c.status, family.GetLastStatus()) << c.asked;
        EXPECT_EQ(c.status == Ok, bool(family.IsAvailable())) << c.asked;
        EXPECT_EQ(c.reported, NameOf(family)) << c.asked;
    }
}

TEST(FontTest, SizeStyleAndUnit)
{
    FontFamily arial("Arial");
    Font pixels(&arial, 12.0f, FontStyleBold | FontStyleUnderline, UnitPixel);
    EXPECT_EQ(Ok, pixels.GetLastStatus());
    EXPECT_TRUE(pixels.IsAvailable());
    EXPECT_FLOAT_EQ(12.0f, pixels.GetSize());
    EXPECT_EQ(FontStyleBold | FontStyleUnderline, pixels.GetStyle());
    EXPECT_EQ(UnitPixel, pixels.GetUnit());

    Font points("Arial", 9.0f);
    EXPECT_EQ(Ok, points.GetLastStatus());
    EXPECT_EQ(UnitPoint, points.GetUnit());
    FontFamily family;
    EXPECT_EQ(Ok, points.GetFamily(&family));
    EXPECT_EQ("Arial", NameOf(family));
}

TEST(FontTest, BadSizesAndMissingFamiliesFail)
{
    FontFamily arial("Arial");
    // NaN has to be listed separately, because a plain size <= 0 test is false for it.
    const float bad[] = {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (float size : bad) {
        Font font(&arial, size, FontStyleRegular, UnitPixel);
        EXPECT_EQ(InvalidParameter, font.GetLastStatus()) << size;
        EXPECT_FALSE(font.IsAvailable());
    }
    EXPECT_EQ(InvalidParameter, Font(&arial, 10.0f, FontStyleRegular, UnitDisplay).GetLastStatus());
    // The cast selects the FontFamily overload; a bare nullptr would fit the name overload as
    // well.
    EXPECT_EQ(InvalidParameter, Font(static_cast<const FontFamily*>(nullptr), 10.0f).GetLastStatus());

    FontFamily missing("No Such Face 123");
    Font font(&missing, 10.0f, FontStyleRegular, UnitPixel);
    // A font built from a failed family reports that family's status, the same one the lookup by
    // name gives.
    EXPECT_EQ(FontFamilyNotFound, font.GetLastStatus());
    EXPECT_EQ(FontFamilyNotFound, Font("No Such Face 123", 10.0f).GetLastStatus());
}

TEST(FontTest, HugeSizesAreCapped)
{
    Font font("Arial", 1e9f, FontStyleRegular, UnitPixel);
    EXPECT_EQ(Ok, font.GetLastStatus());
    EXPECT_FLOAT_EQ(Font::kMaxEmPixels, font.GetSize());
    Font points("Arial", 1e9f, FontStyleRegular, UnitPoint);
    // The cap is held in pixels. At 96 pixels and 72 points to the inch, the same cap counted in
    // points is three quarters of the number.
    EXPECT_FLOAT_EQ(Font::kMaxEmPixels * 72.0f / 96.0f, points.GetSize());
}
