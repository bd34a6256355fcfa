// The look of Bus Extract and Bus Create: body, header, title and one tab
// per channel connector, by pixel probes.
#include <gtest/gtest.h>

#include "core/PanelTestSupport.h"
#include "core/SymbolTestSupport.h"

namespace pf_test {
namespace {

using namespace pf::conn;

constexpr Gdiplus::ARGB kBusBody = 0xFF606060;
constexpr Gdiplus::ARGB kBusTab = 0xFF808080;
constexpr Gdiplus::ARGB kHeader = 0xFFFFFFFF;

class BusDraw : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        m_names = MakeAs<ValueInst>(m_top, kStringSourceProbeId, 1, 30);
        m_extract = MakeAs<CInstBusExtract>(m_top, kBusExtractId, 4, 4);
        m_create = MakeAs<CInstBusCreate>(m_top, kBusCreateId, 20, 4);
        Connect(m_top, m_names, 0, m_extract, 0);
        Connect(m_top, m_names, 0, m_create, 0);
        SetNames("gain,pan");
    }
    void SetNames(const char* names)
    {
        m_names->m_string = names;
        m_extract->L2R_TriggerId(m_top->NextCallId(), 0);
        m_create->L2R_TriggerId(m_top->NextCallId(), 0);
    }
    static int Count(const Gdiplus::Bitmap& bitmap, Gdiplus::ARGB colour, int tolerance,
                     int left, int top, int right, int bottom)
    {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += ChannelDistance(PixelAt(bitmap, x, y), colour) <= tolerance ? 1 : 0;
        return n;
    }
    // The horizontal extent of the dark ink of the title in the header.
    // Pins at the header's ends are left out.
    static int TitleInkWidth(const Gdiplus::Bitmap& bitmap, int left, int top, int width)
    {
        int first = -1, last = -1;
        for (int x = left + 6; x < left + width - 6; ++x)
            for (int y = top + 2; y < top + 11; ++y)
                if (ChannelDistance(PixelAt(bitmap, x, y), 0xFF000000) < 120) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
        return first < 0 ? 0 : last - first + 1;
    }

    ValueInst* m_names = nullptr;
    CInstBusExtract* m_extract = nullptr;
    CInstBusCreate* m_create = nullptr;
};

TEST_F(BusDraw, BusExtractHasAHeaderAndATabPerChannel)
{
    ASSERT_EQ(m_extract->GetOutputCount(), 2);
    // Grid (4, 4) at zoom 8: (32, 32), 6 x 8 = 48 wide, 7 x 8 = 56 tall.
    Canvas canvas(200, 120);
    m_extract->Draw(&canvas.graphics, 8.0f, nullptr, nullptr);
    EXPECT_COLOUR(canvas.bitmap, 40, 38, kHeader, 0);
    EXPECT_COLOUR(canvas.bitmap, 40, 84, kBusBody, 0);
    // The shadow below and right of the body.
    EXPECT_COLOUR(canvas.bitmap, 60, 89, 0x80808080, 2);
    // Tab k: x 41.6 to 74.4, y 32 + (2k + 2.2) x 8, 12.8 tall; the text
    // covers its left part.
    for (int k = 0; k < 2; ++k) {
        const int top = int(32 + (2 * k + 2.2f) * 8) + 1;
        EXPECT_GT(Count(canvas.bitmap, kBusTab, 0, 66, top, 74, top + 11), 60) << k;
    }
    EXPECT_EQ(Count(canvas.bitmap, kBusTab, 0, 42, 82, 74, 88), 0);
}

TEST_F(BusDraw, AChannelBeyondTheListIsShownAsNotApplicable)
{
    // Output 1 stays while it is linked, beyond the list.
    CInstBase* sink = Make(m_top, kFloatSinkProbeId, 14, 4);
    Connect(m_top, m_extract, 1, sink, 0);
    SetNames("gain");
    ASSERT_EQ(m_extract->GetOutputCount(), 2);
    Canvas canvas(200, 120);
    m_extract->Draw(&canvas.graphics, 8.0f, nullptr, nullptr);
    EXPECT_GT(Count(canvas.bitmap, kBusTab, 0, 66, 67, 74, 78), 60);
    // Its text is there.
    EXPECT_GT(Count(canvas.bitmap, 0xFFFFFFFF, 60, 45, 67, 70, 79), 0);
}

TEST_F(BusDraw, BusCreateRoundsItsTabsAwayFromItsPinsOnTheLeft)
{
    ASSERT_EQ(m_create->GetInputCount(), 3);
    // Grid (20, 4): (160, 32); tab i from 1: x 165.6 to 200, y 32 + (2i +
    // 2.2) x 8. Its right end is a half circle: the corners stay body.
    Canvas canvas(240, 120);
    m_create->Draw(&canvas.graphics, 8.0f, nullptr, nullptr);
    for (int i = 1; i < 3; ++i) {
        const int top = int(32 + (2 * i + 2.2f) * 8) + 1;
        EXPECT_GT(Count(canvas.bitmap, kBusTab, 0, 186, top, 196, top + 11), 60) << i;
        EXPECT_COLOUR(canvas.bitmap, 199, top, kBusBody, 0) << i;
    }
    // Row 0 is the names input: no tab.
    EXPECT_EQ(Count(canvas.bitmap, kBusTab, 0, 170, 50, 200, 62), 0);
}

TEST_F(BusDraw, TheTitleSaysBusOnlyAboveWidthEight)
{
    Canvas narrow(260, 120);
    m_extract->Draw(&narrow.graphics, 8.0f, nullptr, nullptr);
    const int shortTitle = TitleInkWidth(narrow.bitmap, 32, 32, 48);
    m_extract->SetWidth(10.0f, 0.0f); // width 8: still short
    Canvas eight(260, 120);
    m_extract->Draw(&eight.graphics, 8.0f, nullptr, nullptr);
    EXPECT_EQ(TitleInkWidth(eight.bitmap, 32, 32, 64), shortTitle);
    m_extract->SetWidth(11.0f, 0.0f); // width 9: "Bus Extract"
    Canvas wide(260, 120);
    m_extract->Draw(&wide.graphics, 8.0f, nullptr, nullptr);
    EXPECT_GT(TitleInkWidth(wide.bitmap, 32, 32, 72), shortTitle + 10);
    EXPECT_GT(shortTitle, 10);
}

TEST_F(BusDraw, LongChannelNamesStayInsideTheirTabs)
{
    SetNames("a channel name far too long to show,b");
    Canvas canvas(200, 120);
    m_extract->Draw(&canvas.graphics, 8.0f, nullptr, nullptr);
    // Tab 0 ends at x 78.4; no white text beyond it.
    EXPECT_GT(Count(canvas.bitmap, 0xFFFFFFFF, 60, 45, 50, 78, 63), 0);
    EXPECT_EQ(Count(canvas.bitmap, 0xFFFFFFFF, 60, 79, 50, 200, 63), 0);
}

TEST_F(BusDraw, DrawAtPlacesTheBodyAtThePixelPosition)
{
    Canvas canvas(200, 120);
    m_extract->DrawAt(&canvas.graphics, 100.0f, 10.0f, 8.0f);
    EXPECT_COLOUR(canvas.bitmap, 108, 16, kHeader, 0);
    EXPECT_GT(Count(canvas.bitmap, kBusTab, 0, 134, 29, 142, 40), 60);
}

} // namespace
} // namespace pf_test
