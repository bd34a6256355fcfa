/*
 * Checks that a string format stores its flags unchanged but accepts only the three known
 * alignments. A refused alignment is reported both by the return value and by GetLastStatus, and
 * the earlier setting stays.
 */
#include <gtest/gtest.h>

#include "platform/gdiplus/StringFormat.h"

using namespace Gdiplus;

TEST(StringFormatTest, FlagsAreKeptBitForBit)
{
    StringFormat format(StringFormatFlagsNoWrap | StringFormatFlagsDirectionVertical);
    // NoWrap is 0x1000 and DirectionVertical is 0x2.
    EXPECT_EQ(0x1002, format.GetFormatFlags());
    EXPECT_EQ(LANG_NEUTRAL, format.GetLanguage());
    // Bits the layer does not act on are stored as given: texts carry numbers.
    EXPECT_EQ(Ok, format.SetFormatFlags(0x7FFF0000 | StringFormatFlagsNoClip));
    EXPECT_EQ(0x7FFF4000, format.GetFormatFlags());
}

TEST(StringFormatTest, AlignmentsOutsideNearCenterFarAreRefused)
{
    StringFormat format;
    EXPECT_EQ(StringAlignmentNear, format.GetAlignment());
    EXPECT_EQ(StringAlignmentNear, format.GetLineAlignment());

    // Values other than the default, so that a refused call which reset them to Near would be
    // noticed.
    EXPECT_EQ(Ok, format.SetAlignment(StringAlignmentFar));
    EXPECT_EQ(Ok, format.SetLineAlignment(StringAlignmentCenter));
    const int bad[] = {3, -1, 4096};
    for (int value : bad) {
        EXPECT_EQ(InvalidParameter, format.SetAlignment(StringAlignment(value))) << value;
        EXPECT_EQ(InvalidParameter, format.GetLastStatus());
        EXPECT_EQ(InvalidParameter, format.SetLineAlignment(StringAlignment(value))) << value;
        EXPECT_EQ(StringAlignmentFar, format.GetAlignment());
        EXPECT_EQ(StringAlignmentCenter, format.GetLineAlignment());
    }
    EXPECT_EQ(Ok, format.SetAlignment(StringAlignmentNear));
    // A successful call clears the error left by the refused ones.
    EXPECT_EQ(Ok, format.GetLastStatus());
}
