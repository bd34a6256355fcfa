// The wireless emblem of wireless outputs and inputs, grey alone and light
// green with partners, by pixel probes.
#include <gtest/gtest.h>

#include "core/PanelTestSupport.h"
#include "core/SymbolTestSupport.h"

namespace pf_test {
namespace {

using namespace pf::conn;

constexpr Gdiplus::ARGB kGrey = 0xFF8C8C8C;
constexpr Gdiplus::ARGB kGreen = 0xFF96FF96;

class WirelessDraw : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        m_out = MakeAs<CInstWirelessOutput>(m_top, kWirelessOutId, 2, 2);
        m_out->m_caption = "w";
        m_out->SetInType(0, Float);
        CInstCustom* inner = NewModule(m_top, 20, 2);
        m_in = MakeAs<CInstWirelessInput>(inner, kWirelessInId, 2, 2);
        m_in->m_caption = "w";
        m_in->SetOutType(0, Float);
    }
    // The centre of the emblem's dot for a symbol at pixel (px, py), zoom 8:
    // 5.59 (output) or 1.14 (input) grid units in, plus half the dot.
    static int DotX(float px, bool output) { return int(px + ((output ? 5.59f : 1.14f) + 0.135f) * 8); }
    static int DotY(float py) { return int(py + (0.865f + 0.135f) * 8); }

    CInstWirelessOutput* m_out = nullptr;
    CInstWirelessInput* m_in = nullptr;
};

TEST_F(WirelessDraw, EmblemsAreGreyWithoutPartnersAndGreenWithThem)
{
    Canvas alone(120, 60);
    m_out->Draw(&alone.graphics, 8.0f, nullptr, nullptr);
    EXPECT_COLOUR(alone.bitmap, DotX(16, true), DotY(16), kGrey, 2);
    Canvas aloneIn(120, 60);
    m_in->Draw(&aloneIn.graphics, 8.0f, nullptr, nullptr);
    EXPECT_COLOUR(aloneIn.bitmap, DotX(16, false), DotY(16), kGrey, 2);

    m_out->Relink();
    ASSERT_EQ(m_out->GetPartnerCount(), 1);
    Canvas linked(120, 60);
    m_out->Draw(&linked.graphics, 8.0f, nullptr, nullptr);
    EXPECT_COLOUR(linked.bitmap, DotX(16, true), DotY(16), kGreen, 2);
    Canvas linkedIn(120, 60);
    m_in->Draw(&linkedIn.graphics, 8.0f, nullptr, nullptr);
    EXPECT_COLOUR(linkedIn.bitmap, DotX(16, false), DotY(16), kGreen, 2);
    // The input's emblem is on the left of the symbol, the output's on the
    // right: none where the other kind has its dot.
    EXPECT_NE(ChannelDistance(PixelAt(linkedIn.bitmap, DotX(16, true), DotY(16)), kGreen), 0);
}

TEST_F(WirelessDraw, DrawAtPutsTheEmblemAtThePixelPosition)
{
    Canvas canvas(200, 100);
    m_out->DrawAt(&canvas.graphics, 100.0f, 40.0f, 8.0f);
    EXPECT_COLOUR(canvas.bitmap, DotX(100, true), DotY(40), kGrey, 2);
    Canvas none(200, 100);
    m_out->DrawAt(&none.graphics, 100.0f, 40.0f, 0.0f); // zoom 0 draws nothing
    EXPECT_EQ(InkCount(none.bitmap), 0);
}

} // namespace
} // namespace pf_test
