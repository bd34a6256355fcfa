// Colour, Int to Colour and Colour To Int.
#include <gtest/gtest.h>

#include "components/data/values/ColourValues.h"
#include "components/data/DataTestSupport.h"

namespace pf_data_test {
namespace {

using ColourValues = DataTest;

TEST_F(ColourValues, StoredFormOfEachVersion)
{
    // Stored in the order alpha, red, green, blue, which reads back as 0x80102030.
    const Bytes argb = Bytes().U8(0x80).U8(0x10).U8(0x20).U8(0x30);
    // The bytes as stored in that version, then what loading must give: the property flag, whether
    // a link object exists, and how many panel items and orders it holds.
    struct Case {
        WORD version;
        Bytes own;
        bool property;
        bool link;
        int items;
        int orders;
    };
    // In the version 53 row no has-link byte is stored, yet flag 1 alone brings a link. From 54
    // that byte decides by itself: the first version 56 row has flag 0 and a link, the other flag
    // 1 and none. The version 56 layout brings items but no orders; the later ones bring both.
    const Case cases[] = {
        // Before 59 the flag comes alone, then the colour, then (from 54) the
        // has-link byte and the layout.
        {3, Bytes().U8(0).Append(argb), false, false, 0, 0},
        {53, Bytes().U8(1).Append(argb), true, true, 0, 0},
        {56, Bytes().U8(0).Append(argb).U8(1).Append(LayoutOf(56)), false, true, 2, 0},
        {58, Bytes().U8(1).Append(argb).U8(1).Append(LayoutOf(58)), true, true, 2, 2},
        {56, Bytes().U8(1).Append(argb).U8(0), true, false, 0, 0},
        // From 59 the property fields come first, then the colour.
        {59, Bytes().U8(1).U8(1).Append(LayoutOf(59)).Append(argb), true, true, 2, 2},
        {94, Bytes().U8(0).U8(1).Append(LayoutOf(94)).Append(argb), false, true, 2, 2},
        {94, Bytes().U8(1).U8(0).Append(argb), true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version);
        auto* colour = LoadRecord<CInstColour>(403, c.own, c.version);
        ASSERT_NE(colour, nullptr);
        EXPECT_EQ(colour->m_colour, 0x80102030u);
        EXPECT_EQ(*colour->R2L_GetColor(1, 0), 0x80102030u);
        EXPECT_EQ(colour->m_bProperty, c.property);
        // Fatal, because the link is dereferenced below whenever one is expected.
        ASSERT_EQ(colour->m_pPropertiesLink != nullptr, c.link);
        if (c.link) {
            EXPECT_EQ(int(colour->m_pPropertiesLink->GetPanelItems().size()), c.items);
            EXPECT_EQ(int(colour->m_pPropertiesLink->GetPanelOrders().size()), c.orders);
        }
        // Always written in the current form.
        Bytes written = Bytes().U8(c.property).U8(c.link);
        // The colour goes last, as in the rows from 59 on. The version 53 row, stored as flag and
        // colour, is therefore saved as flag, has-link byte, an empty layout and the colour.
        if (c.link)
            written.Append(WrittenLayout(c.items, c.orders));
        written.Append(argb);
        EXPECT_EQ(SavedEntry(colour), EntryOf(403, written).Data());
        ExpectEveryCutRefused(403, c.own, c.version);
    }
}

TEST_F(ColourValues, ChangesFromTheControlAndUndo)
{
    ScopedControlModule control(185);
    auto* colour = Add<CInstColour>(403);
    TriggerProbe* downstream = NewProbe(Colour);
    Wire(colour, 0, downstream, 0);

    colour->OnEditChange(5, 0); // no link yet
    EXPECT_TRUE(downstream->m_triggers.empty());

    // After this call the edit value has its module, so changes from the control have a way in.
    colour->CloseEdit();
    ASSERT_NE(colour->GetEditValue()->GetModule(), nullptr);
    EXPECT_STREQ(colour->GetEditValue()->GetModule()->m_caption, "ColourControl");
    // The output probe plays the control's part and sends colours in; the input probe records what
    // the component sends back to the control.
    const ControlProbes probes = ProbeControl(colour, Colour);
    probes.output->m_colour = 0xFF123456;
    probes.output->Fire(6);
    EXPECT_EQ(colour->m_colour, 0xFF123456u);
    EXPECT_EQ(downstream->Stamps(), (std::vector<int>{6}));
    // A change that came from the control is passed downstream with its stamp but not echoed back
    // to the control.
    EXPECT_TRUE(probes.input->m_triggers.empty());
    EXPECT_EQ(m_synth.m_redraws.size(), 1u);
    probes.output->m_colour = 0xFF000000;
    // The same stamp with another colour is ignored, so neither the value nor the downstream count
    // moves.
    probes.output->Fire(6);
    EXPECT_EQ(colour->m_colour, 0xFF123456u);
    EXPECT_EQ(downstream->m_triggers.size(), 1u);

    // Undo and redo: an RGB item (red in the low byte) made opaque; the
    // control is refreshed, output 0 stays quiet.
    colour->m_colour = 0x80FFFFFF;
    // Byte by byte from the low end this is red 0x10, green 0x20 and blue 0x30, giving 0xFF102030.
    // The 0x80 alpha set just above must not survive.
    uint32_t rgb = 0x00302010;
    CPtrArray record{&rgb};
    colour->OnEditDone(&record);
    EXPECT_EQ(colour->m_colour, 0xFF102030u);
    EXPECT_EQ(downstream->m_triggers.size(), 1u);
    EXPECT_EQ(probes.input->m_triggers.size(), 1u);
    // An empty record leaves the colour alone and does not refresh the control.
    CPtrArray none;
    colour->OnEditDone(&none);
    EXPECT_EQ(colour->m_colour, 0xFF102030u);
    EXPECT_EQ(probes.input->m_triggers.size(), 1u);
}

TEST_F(ColourValues, IntToColourTakesTheLowByteOfEachChannel)
{
    auto* build = Add<CInstIntToColour>(64);
    struct Case {
        int a, r, g, b;
        Gdiplus::ARGB colour;
    };
    // Channels wrap and are not clamped: 300 is 0x12C and keeps 0x2C, 256 becomes 0 and -1 becomes
    // 0xFF.
    const Case cases[] = {
        {300, 255, 256, -1, 0x2CFF00FF},
        {128, 16, 32, 48, 0x80102030},
        {0, 0, 0, 0, 0},
    };
    ValueSource* sources[4];
    for (int i = 0; i < 4; ++i) {
        sources[i] = NewSource(Int);
        Wire(sources[i], 0, build, i);
    }
    int stamp = 10;
    for (const Case& c : cases) {
        sources[0]->m_int = c.a;
        sources[1]->m_int = c.r;
        sources[2]->m_int = c.g;
        sources[3]->m_int = c.b;
        const Gdiplus::ARGB* colour = build->R2L_GetColor(++stamp, 0);
        // The answer points at the component's own member, so the next pull overwrites what an
        // earlier caller still points to.
        ASSERT_EQ(colour, &build->m_colour);
        EXPECT_EQ(*colour, c.colour);
        for (ValueSource* source : sources)
            EXPECT_EQ(source->m_pullStamps.back(), stamp);
    }
    TriggerProbe* downstream = NewProbe(Colour);
    Wire(build, 0, downstream, 0);
    build->L2R_TriggerId(40, 2);
    build->L2R_TriggerId(40, 3);
    // Each trigger on a channel passes straight through, even when two channels fire with one
    // stamp.
    EXPECT_EQ(downstream->Stamps(), (std::vector<int>{40, 40}));

    auto* unlinked = Add<CInstIntToColour>(64);
    // Inputs with no link count as 0, alpha included.
    EXPECT_EQ(*unlinked->R2L_GetColor(41, 0), 0u);
}

TEST_F(ColourValues, ColourToIntSplitsTheColourAtItsFirstLink)
{
    auto* split = Add<CInstColourToInt>(223);
    EXPECT_EQ(split->R2L_GetInt(1, 0), 0); // unlinked
    ValueSource* source = NewSource(Colour);
    source->m_colour = 0x80102030;
    Wire(source, 0, split, 0);
    // Alpha, red, green and blue in pin order; pins 4 and 5 lie past the four channels and answer
    // 0.
    const int expected[] = {128, 16, 32, 48, 0, 0};
    for (short pin = 0; pin < 6; ++pin)
        EXPECT_EQ(split->R2L_GetInt(2, pin), expected[pin]) << pin;
    // Read through an Int input, as the outputs are.
    EXPECT_EQ(split->m_outputs[1]->GetFloat(3), 16.0f);
    source->m_hasColour = false;
    // The link is still there but gives no colour, so alpha reads 0 and not the 128 of the pull
    // before.
    EXPECT_EQ(split->R2L_GetInt(4, 0), 0);

    TriggerProbe* downstream = NewProbe(Int, nullptr, 4);
    for (int i = 0; i < 4; ++i)
        Wire(split, i, downstream, i);
    split->L2R_TriggerId(50, 0);
    // One trigger on the input fires the four outputs in pin order, all with the caller's stamp.
    ASSERT_EQ(downstream->m_triggers.size(), 4u);
    for (short i = 0; i < 4; ++i) {
        EXPECT_EQ(downstream->m_triggers[i].stamp, 50);
        EXPECT_EQ(downstream->m_triggers[i].pin, i);
    }
}

} // namespace
} // namespace pf_data_test
