// The bitmap value components: made by the factory, fed by bitmap sources
// and probes, their pictures read pixel by pixel, their stored images made
// by the layer's own encoders.
#include "components/gui/bitmaps/BitmapValues.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>

#include "components/gui/BitmapTestSupport.h"
#include "core/symbol/ConnectorTypes.h"
#include "support/TestEnv.h"

namespace gui_test {
namespace {

using namespace pf::conn;

constexpr short kBitmapSize = 226;
constexpr short kGetAt = 270;
constexpr short kResize = 275;
constexpr short kDrawToBitmap = 278;
constexpr short kArray = 280;

class BitmapValuesTest : public BitmapTest {
protected:
    // A value source on input `in` of the component.
    ValueSource* SourceAt(CInstBase* inst, int in, int type, float value = 0.0f)
    {
        ValueSource* source = NewSource(type);
        source->m_float = value;
        Connect(source, 0, inst, in);
        return source;
    }
    // A Sample & Hold holding a copy of `picture`, its format input set.
    CInstBase* HoldingSampleAndHold(std::unique_ptr<Gdiplus::Bitmap> picture, const char* format)
    {
        CInstBase* hold = MakeComponent(kSampleAndHold);
        BitmapSource* source = NewBitmapSource();
        source->m_bitmap = std::move(picture);
        Connect(source, 0, hold, 0);
        SourceAt(hold, 2, String)->m_string = format;
        TriggerInput(hold, 1);
        return hold;
    }
    // The array component with a bitmap source on input 0 and an index
    // source on input 1.
    struct ArrayRig {
        CInstBase* array;
        BitmapSource* bitmap;
        ValueSource* index;
    };
    ArrayRig NewArray()
    {
        ArrayRig rig{MakeComponent(kArray), NewBitmapSource(), nullptr};
        Connect(rig.bitmap, 0, rig.array, 0);
        rig.index = SourceAt(rig.array, 1, Int);
        return rig;
    }
    static void SetEntry(ArrayRig& rig, float index, std::unique_ptr<Gdiplus::Bitmap> picture)
    {
        rig.index->m_float = index;
        rig.bitmap->m_bitmap = std::move(picture);
        rig.array->GetInput(2)->Trigger(rig.array->NextCallId());
    }
    CBitmapArray& EntriesOf(CInstBase* array)
    {
        return *array->R2L_GetBitmapArray(m_engine->NextCallId(), 0);
    }
};

// ===========================================================================
// Stored images
// ===========================================================================

// The format input names the encoder exactly; any other spelling stores a
// PNG, "none" no image. Every file reads back into the picture.
TEST_F(BitmapValuesTest, SampleAndHoldStoresItsImageInTheFormatNamed)
{
    struct Case {
        const char* format;
        std::vector<BYTE> magic; // the first bytes of the file; none: flag 0
        int tolerance;           // per channel, after reloading
    };
    const Case cases[] = {
        {"JPG", {0x89, 'P', 'N', 'G'}, 0}, {"png", {0x89, 'P', 'N', 'G'}, 0},
        {"PNG", {0x89, 'P', 'N', 'G'}, 0}, {"", {0x89, 'P', 'N', 'G'}, 0}, {"none", {}, 0},
        {"jpeg", {0xFF, 0xD8}, 8}, {"bmp", {'B', 'M'}, 0}, {"gif", {'G', 'I', 'F', '8'}, 8}, // a palette
        {"tiff", {}, 0}, // "II*" or "MM*": checked below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        CInstBase* hold = HoldingSampleAndHold(PatternBitmap(24, 16, false), c.format);
        ASSERT_NE(BitmapOf(hold), nullptr);
        const std::vector<BYTE> data = SaveData(*hold);
        ASSERT_FALSE(data.empty());
        if (std::string(c.format) == "none") {
            EXPECT_EQ(data, std::vector<BYTE>{0});
            continue;
        }
        ASSERT_GE(data.size(), 9u);
        EXPECT_EQ(data[0], 1);
        const uint32_t length = data[1] | data[2] << 8 | data[3] << 16 | uint32_t(data[4]) << 24;
        EXPECT_EQ(length, data.size() - 5);
        const std::vector<BYTE> head(data.begin() + 5, data.begin() + 9);
        if (std::string(c.format) == "tiff")
            EXPECT_TRUE(head[0] == head[1] && (head[0] == 'I' || head[0] == 'M')) << Hex(head[0]);
        else
            EXPECT_TRUE(std::equal(c.magic.begin(), c.magic.end(), head.begin()));
        CInstBase* again = MakeComponent(kSampleAndHold);
        ASSERT_TRUE(LoadData(*again, data));
        ASSERT_NE(BitmapOf(again), nullptr);
        EXPECT_TRUE(PixelsWithin(*BitmapOf(again), *BitmapOf(hold), c.tolerance));
        ClearChain();
    }
    EXPECT_TRUE(Messages().empty());
}

// A translucent picture held, saved, loaded and saved again gives the same
// bytes; the loaded picture is premultiplied as the held copy was.
TEST_F(BitmapValuesTest, SampleAndHoldSavesLoadsAndSavesTheSameBytes)
{
    CInstBase* hold = HoldingSampleAndHold(PatternBitmap(9, 7), "png");
    EXPECT_EQ(BitmapOf(hold)->GetPixelFormat(), Gdiplus::PixelFormat32bppPARGB);
    const std::vector<BYTE> first = SaveData(*hold);
    CInstBase* again = MakeComponent(kSampleAndHold);
    ASSERT_TRUE(LoadData(*again, first));
    ASSERT_NE(BitmapOf(again), nullptr);
    EXPECT_EQ(BitmapOf(again)->GetPixelFormat(), Gdiplus::PixelFormat32bppPARGB);
    EXPECT_TRUE(PixelsWithin(*BitmapOf(again), *BitmapOf(hold), 0));
    EXPECT_EQ(SaveData(*again), first);
}

// The array stores every entry, an empty one as flag 0; the loaded array
// holds the stored images in their order without gaps.
TEST_F(BitmapValuesTest, ArrayStoresEveryEntryAndLoadsTheImagesWithoutGaps)
{
    ArrayRig rig = NewArray();
    SetEntry(rig, 0, FilledBitmap(4, 3, 0xFFFF0000));
    SetEntry(rig, 2, FilledBitmap(5, 2, 0x800000FF));
    ASSERT_EQ(EntriesOf(rig.array).size(), 3u);
    EXPECT_EQ(EntriesOf(rig.array)[1], nullptr);
    const std::vector<BYTE> data = SaveData(*rig.array);
    ASSERT_GE(data.size(), 4u);
    EXPECT_EQ(data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24, 3u);
    // Three records: an image, flag 0, an image.
    size_t at = 4;
    std::vector<int> flags;
    while (at < data.size()) {
        flags.push_back(data[at]);
        if (data[at++] == 1)
            at += 4 + (data[at] | data[at + 1] << 8 | data[at + 2] << 16 | size_t(data[at + 3]) << 24);
    }
    EXPECT_EQ(at, data.size());
    EXPECT_EQ(flags, (std::vector<int>{1, 0, 1}));

    CInstBase* loaded = MakeComponent(kArray);
    ASSERT_TRUE(LoadData(*loaded, data));
    const CBitmapArray& entries = EntriesOf(loaded);
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_TRUE(entries[0] && entries[1]);
    EXPECT_TRUE(PixelsWithin(*entries[0], *EntriesOf(rig.array)[0], 0));
    EXPECT_TRUE(PixelsWithin(*entries[1], *EntriesOf(rig.array)[2], 0));
    EXPECT_EQ(entries[1]->GetPixelFormat(), Gdiplus::PixelFormat32bppPARGB);
    // Saved again, the two images alone.
    const std::vector<BYTE> again = SaveData(*loaded);
    CInstBase* reloaded = MakeComponent(kArray);
    ASSERT_TRUE(LoadData(*reloaded, again));
    EXPECT_EQ(SaveData(*reloaded), again);
    EXPECT_TRUE(Messages().empty());
}

// Each entry's format is pulled once per stored image.
TEST_F(BitmapValuesTest, ArrayPullsTheFormatOncePerStoredImage)
{
    ArrayRig rig = NewArray();
    ValueSource* format = SourceAt(rig.array, 3, String);
    format->m_string = "bmp";
    SetEntry(rig, 1, FilledBitmap(2, 2, 0xFF00FF00));
    SetEntry(rig, 3, FilledBitmap(2, 2, 0xFF00FF00));
    format->m_pullStamps.clear();
    const std::vector<BYTE> data = SaveData(*rig.array);
    EXPECT_EQ(format->m_pullStamps.size(), 2u);
    EXPECT_EQ(data[10], 'B'); // count, flag 0, flag 1, length, then the file
}

// ===========================================================================
// Bitmap Array from Bitmap: set and clear
// ===========================================================================

// Indices below 0 and from 4,096 on change nothing and send nothing; 4,095
// is the last entry; clear empties the array and sends nothing.
TEST_F(BitmapValuesTest, ArraySetOutsideItsRangeDoesNothingAndClearEmptiesIt)
{
    ArrayRig rig = NewArray();
    TriggerProbe* probe = ProbeOutputs(rig.array, {0, 1});
    SetEntry(rig, 1, FilledBitmap(3, 3, 0xFF112233));
    ASSERT_EQ(EntriesOf(rig.array).size(), 2u);
    probe->m_triggers.clear();
    for (float index : {-1.0f, 2147483647.0f, 4096.0f, -2147483648.0f}) {
        SCOPED_TRACE(index);
        SetEntry(rig, index, FilledBitmap(3, 3, 0xFF445566));
        EXPECT_EQ(EntriesOf(rig.array).size(), 2u);
        EXPECT_TRUE(probe->m_triggers.empty());
    }
    SetEntry(rig, 4095, FilledBitmap(1, 1, 0xFF445566));
    EXPECT_EQ(EntriesOf(rig.array).size(), 4096u);
    EXPECT_EQ(Pins(*probe), (std::vector<short>{0, 1}));
    // A set without a bitmap empties the entry.
    SetEntry(rig, 1, nullptr);
    EXPECT_EQ(EntriesOf(rig.array)[1], nullptr);
    probe->m_triggers.clear();
    TriggerInput(rig.array, 4);
    EXPECT_TRUE(EntriesOf(rig.array).empty());
    EXPECT_TRUE(probe->m_triggers.empty());
}

// Entries are copies in premultiplied ARGB: a change of the source after
// the set does not reach them.
TEST_F(BitmapValuesTest, ArrayEntriesAreCopies)
{
    ArrayRig rig = NewArray();
    SetEntry(rig, 0, FilledBitmap(2, 2, 0xFF0000FF));
    rig.bitmap->m_bitmap->SetPixel(0, 0, Gdiplus::Color(0xFFFF0000));
    Gdiplus::Bitmap* entry = EntriesOf(rig.array)[0];
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry, rig.bitmap->m_bitmap.get());
    EXPECT_EQ(entry->GetPixelFormat(), Gdiplus::PixelFormat32bppPARGB);
    EXPECT_EQ(PixelAt(*entry, 0, 0), 0xFF0000FFu);
}

// ===========================================================================
// Bitmap Get At
// ===========================================================================

TEST_F(BitmapValuesTest, GetAtHoldsACloneOfAnEntryAndTriggersWithTheIncomingStamp)
{
    CInstBase* getAt = MakeComponent(kGetAt);
    BitmapSource* arraySource = NewBitmapSource(BitmapArray);
    Connect(arraySource, 0, getAt, 0);
    ValueSource* index = SourceAt(getAt, 1, Int);
    TriggerProbe* probe = ProbeOutputs(getAt, {0, 1});
    auto first = FilledBitmap(3, 2, 0x80FF0000, Gdiplus::PixelFormat32bppARGB);
    auto third = FilledBitmap(2, 5, 0xFF00FF00, Gdiplus::PixelFormat32bppPARGB);

    struct Case {
        const char* what;
        bool array;
        float index;
        Gdiplus::Bitmap* expected; // null: nothing happens
    };
    const Case cases[] = {
        {"no array", false, 0, nullptr},
        {"index 3 of 3", true, 3, nullptr},
        {"index -1", true, -1, nullptr},
        {"an empty entry", true, 1, nullptr},
        {"entry 0", true, 0, first.get()},
        {"entry 2", true, 2, third.get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        arraySource->m_array.reset(c.array ? new CBitmapArray{first.get(), nullptr, third.get()} : nullptr);
        index->m_float = c.index;
        probe->m_triggers.clear();
        Gdiplus::Bitmap* before = BitmapOf(getAt);
        const int stamp = TriggerInput(getAt, 2);
        if (!c.expected) {
            EXPECT_EQ(BitmapOf(getAt), before);
            EXPECT_TRUE(probe->m_triggers.empty());
            continue;
        }
        Gdiplus::Bitmap* held = BitmapOf(getAt);
        ASSERT_NE(held, nullptr);
        EXPECT_NE(held, c.expected);
        EXPECT_EQ(held->GetPixelFormat(), c.expected->GetPixelFormat());
        EXPECT_TRUE(PixelsWithin(*held, *c.expected, 0));
        EXPECT_EQ(Pins(*probe), (std::vector<short>{0, 1}));
        EXPECT_EQ(probe->Stamps(), (std::vector<int>{stamp, stamp}));
    }
    // After a load the entry is fetched once, with new stamps.
    index->m_float = 0;
    probe->m_triggers.clear();
    getAt->OnAfterLoad();
    ASSERT_EQ(probe->m_triggers.size(), 2u);
    EXPECT_EQ(BitmapOf(getAt)->GetWidth(), 3u);
    // Triggers at the other inputs are ignored.
    probe->m_triggers.clear();
    TriggerInput(getAt, 0);
    TriggerInput(getAt, 1);
    EXPECT_TRUE(probe->m_triggers.empty());
}

// ===========================================================================
// Bitmap Resize, Bitmap Create, Draw to Bitmap
// ===========================================================================

TEST_F(BitmapValuesTest, ResizeScalesEachSideAndTruncates)
{
    CInstBase* resize = MakeComponent(kResize);
    BitmapSource* source = NewBitmapSource();
    source->m_bitmap = FilledBitmap(101, 51, 0xFF3366CC);
    Connect(source, 0, resize, 0);
    SourceAt(resize, 1, Float, 0.5f);
    TriggerProbe* probe = ProbeOutputs(resize, {0, 1});
    TriggerInput(resize, 2);
    Gdiplus::Bitmap* resized = BitmapOf(resize);
    ASSERT_NE(resized, nullptr);
    EXPECT_EQ(resized->GetWidth(), 50u);
    EXPECT_EQ(resized->GetHeight(), 25u);
    EXPECT_EQ(resized->GetPixelFormat(), Gdiplus::PixelFormat32bppARGB);
    EXPECT_EQ(Hex(PixelAt(*resized, 25, 12)), "FF3366CC");
    EXPECT_EQ(Pins(*probe), (std::vector<short>{0, 1}));
    // Without a bitmap nothing happens.
    source->m_bitmap.reset();
    probe->m_triggers.clear();
    TriggerInput(resize, 2);
    EXPECT_EQ(BitmapOf(resize), resized);
    EXPECT_TRUE(probe->m_triggers.empty());
}

// A bitmap that cannot be made (a side of 0 or less, a side or a pixel
// count beyond the layer's cap, a size that is no number) is held with its
// status and no pixels; nothing is painted into it; the triggers go.
TEST_F(BitmapValuesTest, BitmapsThatCannotBeMadeKeepTheirStatusAndTheTriggersGo)
{
    struct Case {
        const char* what;
        short typeId;
        float width, height; // Create's size; Resize: the scale of a 101 x 51 bitmap in width
        Gdiplus::Status status;
    };
    const Case cases[] = {
        {"Create 0 x 10", kCreate, 0, 10, Gdiplus::InvalidParameter},
        {"Create 10 x -3", kCreate, 10, -3, Gdiplus::InvalidParameter},
        {"Create 20,000 x 20,000", kCreate, 20000, 20000, Gdiplus::OutOfMemory},
        {"Create 40,000 x 1", kCreate, 40000, 1, Gdiplus::OutOfMemory},
        {"Resize by 1,000", kResize, 1000, 0, Gdiplus::OutOfMemory},
        {"Resize by not a number", kResize, std::numeric_limits<float>::quiet_NaN(), 0,
            Gdiplus::InvalidParameter},
        {"Resize by -1", kResize, -1, 0, Gdiplus::InvalidParameter},
    };
    const uint64_t peakBefore = pf_test::PeakMemoryBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CInstBase* inst = MakeComponent(c.typeId);
        PaintProbe* painted = nullptr;
        TriggerProbe* probe = nullptr;
        if (c.typeId == kCreate) {
            SourceAt(inst, 0, Int, c.width);
            SourceAt(inst, 1, Int, c.height);
            SourceAt(inst, 2, Float, 8.0f);
            painted = NewPaintProbe();
            Connect(inst, 1, painted, 0);
            probe = ProbeOutputs(inst, {0, 2});
            TriggerInput(inst, 3);
        } else {
            BitmapSource* source = NewBitmapSource();
            source->m_bitmap = FilledBitmap(101, 51, 0xFF000000);
            Connect(source, 0, inst, 0);
            SourceAt(inst, 1, Float, c.width);
            probe = ProbeOutputs(inst, {0, 1});
            TriggerInput(inst, 2);
        }
        Gdiplus::Bitmap* held = BitmapOf(inst);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->GetLastStatus(), c.status);
        EXPECT_EQ(held->GetWidth(), 0u);
        EXPECT_EQ(held->GetHeight(), 0u);
        EXPECT_EQ(probe->m_triggers.size(), 2u);
        if (painted) {
            EXPECT_TRUE(painted->m_paints.empty());
        }
        ClearChain();
    }
    // Nothing near the size of the refused bitmaps (1.6 GB for 20,000 x
    // 20,000) was ever held.
    EXPECT_LT(pf_test::PeakMemoryBytes() - peakBefore, uint64_t(64) << 20);
}

// Create paints its View output into the new, transparent bitmap: offsets
// 0, the zoom input, no owner and no clip; then output 0, then output 2.
TEST_F(BitmapValuesTest, CreatePaintsItsViewIntoANewBitmap)
{
    CInstBase* create = MakeComponent(kCreate);
    SourceAt(create, 0, Int, 40);
    SourceAt(create, 1, Int, 30);
    SourceAt(create, 2, Float, 4.0f);
    PaintProbe* painter = NewPaintProbe();
    painter->m_fill = Gdiplus::RectF(1, 2, 3, 1);
    painter->m_fillColour = 0xFF00FF00;
    Connect(create, 1, painter, 0);
    TriggerProbe* probe = ProbeOutputs(create, {0, 2});
    TriggerInput(create, 0); // other inputs are ignored
    EXPECT_EQ(BitmapOf(create), nullptr);
    TriggerInput(create, 3);
    Gdiplus::Bitmap* made = BitmapOf(create);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetWidth(), 40u);
    EXPECT_EQ(made->GetHeight(), 30u);
    EXPECT_EQ(made->GetPixelFormat(), Gdiplus::PixelFormat32bppARGB);
    ASSERT_EQ(painter->m_paints.size(), 1u);
    const PaintRecord& paint = painter->m_paints[0];
    EXPECT_EQ(paint.x, 0.0f);
    EXPECT_EQ(paint.y, 0.0f);
    EXPECT_EQ(paint.zoom, 4.0f);
    EXPECT_EQ(paint.drawOwner, nullptr);
    EXPECT_FALSE(paint.clip.has_value());
    // (1, 2, 3, 1) at zoom 4: x 4..16, y 8..12, edges smoothed.
    EXPECT_EQ(Hex(PixelAt(*made, 5, 9)), "FF00FF00");
    EXPECT_EQ(Hex(PixelAt(*made, 15, 11)), "FF00FF00");
    for (const auto& outside :
        {std::make_pair(3, 9), std::make_pair(17, 9), std::make_pair(9, 7), std::make_pair(9, 13)})
        EXPECT_EQ(Hex(PixelAt(*made, outside.first, outside.second)), "00000000");
    EXPECT_EQ(Pins(*probe), (std::vector<short>{0, 1}));
    EXPECT_NE(probe->m_triggers[0].stamp, probe->m_triggers[1].stamp);
}

// Draw to Bitmap paints onto a copy of its input; with the zoom unlinked at
// the "Default Zoom" setting, else at the zoom input.
TEST_F(BitmapValuesTest, DrawToBitmapPaintsOntoACopyAtTheDefaultZoomOrItsInput)
{
    struct Case {
        const char* what;
        float defaultZoom;
        std::optional<float> zoomInput;
        int first, end; // the area's edges in device pixels on each axis
    };
    const Case cases[] = {
        {"unlinked, Default Zoom 8", 8.0f, std::nullopt, 8, 24},
        {"unlinked, Default Zoom 5", 5.0f, std::nullopt, 5, 15},
        {"zoom input 4", 8.0f, 4.0f, 4, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetDefaultZoom(c.defaultZoom);
        CInstBase* draw = MakeComponent(kDrawToBitmap);
        BitmapSource* source = NewBitmapSource();
        source->m_bitmap = FilledBitmap(32, 32, 0xFFFFFFFF);
        Connect(source, 0, draw, 0);
        if (c.zoomInput)
            SourceAt(draw, 1, Float, *c.zoomInput);
        // A probe on the View fills the area (1, 1, 2, 2).
        PaintProbe* rectangle = NewPaintProbe();
        rectangle->m_fill = Gdiplus::RectF(1, 1, 2, 2);
        rectangle->m_fillColour = 0xFF0000FF;
        Connect(draw, 1, rectangle, 0);
        TriggerProbe* probe = ProbeOutputs(draw, {0, 2});
        TriggerInput(draw, 2);
        Gdiplus::Bitmap* drawn = BitmapOf(draw);
        ASSERT_NE(drawn, nullptr);
        EXPECT_EQ(drawn->GetPixelFormat(), Gdiplus::PixelFormat32bppPARGB);
        // Along the middle row, pixels first + 1 to end - 1 filled: pixel
        // centres lie on whole coordinates and the graphics smooths (high
        // quality), so the pixels at the two edges are half covered.
        const int row = (c.first + c.end) / 2;
        for (int at = 0; at < 32; ++at) {
            const std::string pixel = Hex(PixelAt(*drawn, at, row));
            if (at < c.first || at > c.end)
                EXPECT_EQ(pixel, "FFFFFFFF") << at;
            else if (at > c.first && at < c.end)
                EXPECT_EQ(pixel, "FF0000FF") << at;
            else
                EXPECT_TRUE(pixel != "FFFFFFFF" && pixel != "FF0000FF") << at << " " << pixel;
        }
        EXPECT_EQ(Hex(PixelAt(*source->m_bitmap, c.first, c.first)), "FFFFFFFF");
        EXPECT_EQ(Pins(*probe), (std::vector<short>{0, 1}));
        ClearChain();
    }
}

// A Filled Rectangle (1, 1, 2, 2) on the View of a Draw to Bitmap whose
// zoom is unlinked lands at the "Default Zoom" of 8: the square from device
// 8 to 24, its inside filled, its edge pixels smoothed.
TEST_F(BitmapValuesTest, DrawToBitmapDrawsAFilledRectangleAtTheDefaultZoom)
{
    CInstBase* draw = MakeComponent(kDrawToBitmap);
    BitmapSource* source = NewBitmapSource();
    source->m_bitmap = FilledBitmap(32, 32, 0xFFFFFFFF);
    Connect(source, 0, draw, 0);
    CInstBase* rectangle = MakeComponent(kFilledRectangle);
    Connect(draw, 1, rectangle, 0);
    ValueSource* area = SourceAt(rectangle, 1, Area);
    area->m_area = Gdiplus::RectF(1, 1, 2, 2);
    SourceAt(rectangle, 2, Colour)->m_colour = 0xFF0000FF;
    TriggerInput(draw, 2);
    Gdiplus::Bitmap* drawn = BitmapOf(draw);
    ASSERT_NE(drawn, nullptr);
    for (int at = 0; at < 32; ++at) {
        const std::string pixel = Hex(PixelAt(*drawn, at, 16));
        if (at < 8 || at > 24)
            EXPECT_EQ(pixel, "FFFFFFFF") << at;
        else if (at > 8 && at < 24)
            EXPECT_EQ(pixel, "FF0000FF") << at;
        else
            EXPECT_TRUE(pixel != "FFFFFFFF" && pixel != "FF0000FF") << at << " " << pixel;
    }
}

// Any input's trigger draws; without an input bitmap nothing happens.
TEST_F(BitmapValuesTest, DrawToBitmapDrawsOnAnyTriggerAndNeedsABitmap)
{
    CInstBase* draw = MakeComponent(kDrawToBitmap);
    BitmapSource* source = NewBitmapSource();
    Connect(source, 0, draw, 0);
    TriggerProbe* probe = ProbeOutputs(draw, {0, 2});
    TriggerInput(draw, 0);
    EXPECT_EQ(BitmapOf(draw), nullptr);
    EXPECT_TRUE(probe->m_triggers.empty());
    source->m_bitmap = FilledBitmap(3, 3, 0xFF123456);
    for (int input : {0, 1, 2}) {
        probe->m_triggers.clear();
        TriggerInput(draw, input);
        EXPECT_EQ(probe->m_triggers.size(), 2u) << input;
    }
    // An input bitmap without pixels gives no copy; the triggers still go.
    source->m_bitmap = std::make_unique<Gdiplus::Bitmap>(0, 4);
    probe->m_triggers.clear();
    TriggerInput(draw, 2);
    EXPECT_EQ(BitmapOf(draw), nullptr);
    EXPECT_EQ(probe->m_triggers.size(), 2u);
}

// ===========================================================================
// Bitmap Sample & Hold
// ===========================================================================

TEST_F(BitmapValuesTest, SampleAndHoldCopiesOnItsTriggerAndLetsGoWithoutABitmap)
{
    CInstBase* hold = MakeComponent(kSampleAndHold);
    BitmapSource* source = NewBitmapSource();
    source->m_bitmap = FilledBitmap(6, 4, 0x80204060);
    Connect(source, 0, hold, 0);
    TriggerProbe* probe = ProbeOutputs(hold, {0, 1});
    TriggerInput(hold, 0); // other inputs are ignored
    TriggerInput(hold, 2);
    EXPECT_EQ(BitmapOf(hold), nullptr);
    EXPECT_TRUE(probe->m_triggers.empty());
    TriggerInput(hold, 1);
    ASSERT_NE(BitmapOf(hold), nullptr);
    EXPECT_NE(BitmapOf(hold), source->m_bitmap.get());
    EXPECT_EQ(BitmapOf(hold)->GetPixelFormat(), Gdiplus::PixelFormat32bppPARGB);
    EXPECT_LE(ChannelDistance(PixelAt(*BitmapOf(hold), 5, 3), 0x80204060), 1);
    EXPECT_EQ(Pins(*probe), (std::vector<short>{0, 1}));
    source->m_bitmap.reset();
    TriggerInput(hold, 1);
    EXPECT_EQ(BitmapOf(hold), nullptr);
    EXPECT_EQ(probe->m_triggers.size(), 4u);
    EXPECT_EQ(SaveData(*hold), std::vector<BYTE>{0});
}

// ===========================================================================
// Bitmap Size
// ===========================================================================

// The size of a plain bitmap, else of a bitmap holder (an image file), else
// 0; a trigger leaves on both outputs with its stamp.
TEST_F(BitmapValuesTest, SizeOfAPlainBitmapAndOfAnImageFile)
{
    CInstBase* size = MakeComponent(kBitmapSize);
    BitmapSource* source = NewBitmapSource();
    Connect(source, 0, size, 0);
    auto sizeOf = [&](short output) { return size->R2L_GetInt(m_engine->NextCallId(), output); };
    EXPECT_EQ(sizeOf(0), 0);
    EXPECT_EQ(sizeOf(1), 0);

    const std::string file = pf_test::ScratchDir("BitmapSize") + "/picture.png";
    const std::vector<BYTE> png = EncodeImage(*PatternBitmap(37, 21), "image/png");
    pf_test::WriteFileBytes(file, png.data(), png.size());
    source->m_holder = std::make_unique<CBitmapHolder>(CString(file));
    ASSERT_TRUE(source->m_holder->HasImage());
    EXPECT_EQ(sizeOf(0), 37);
    EXPECT_EQ(sizeOf(1), 21);
    source->m_bitmap = FilledBitmap(12, 5, 0xFF000000);
    EXPECT_EQ(sizeOf(0), 12);
    EXPECT_EQ(sizeOf(1), 5);
    EXPECT_EQ(sizeOf(2), 0);

    TriggerProbe* probe = ProbeOutputs(size, {0, 1});
    const int stamp = TriggerInput(size, 0);
    EXPECT_EQ(Pins(*probe), (std::vector<short>{0, 1}));
    EXPECT_EQ(probe->Stamps(), (std::vector<int>{stamp, stamp}));
}

// ===========================================================================
// Damaged stored data
// ===========================================================================

// Every cut of a stored Sample & Hold and of a stored array stops the load
// with a message; the array keeps the entries read before the cut.
TEST_F(BitmapValuesTest, EveryTruncationIsRefusedWithAMessage)
{
    CInstBase* hold = HoldingSampleAndHold(PatternBitmap(5, 4), "png");
    ArrayRig rig = NewArray();
    SetEntry(rig, 0, FilledBitmap(3, 3, 0xFF00FF00));
    SetEntry(rig, 2, FilledBitmap(2, 2, 0xFFFF00FF));
    const std::vector<BYTE> held = SaveData(*hold);
    const std::vector<BYTE> array = SaveData(*rig.array);
    // Where the array's first record ends.
    const size_t firstRecordEnd
        = 4 + 5 + (array[5] | array[6] << 8 | array[7] << 16 | size_t(array[8]) << 24);
    for (const auto* stored : {&held, &array}) {
        const short typeId = stored == &held ? kSampleAndHold : kArray;
        for (size_t length = 0; length < stored->size(); ++length) {
            SCOPED_TRACE(testing::Message() << typeId << " cut at " << length);
            pf::MessageService::Instance().ClearRecord();
            CInstBase* inst = MakeComponent(typeId);
            EXPECT_FALSE(LoadData(*inst, std::vector<BYTE>(stored->begin(), stored->begin() + long(length))));
            ASSERT_FALSE(Messages().empty());
            EXPECT_NE(Messages().back().find(" stored in a Bitmap "), std::string::npos);
            if (typeId == kArray)
                EXPECT_EQ(EntriesOf(inst).size(), length >= firstRecordEnd ? 1u : 0u);
            else
                EXPECT_EQ(BitmapOf(inst), nullptr);
        }
        ClearChain();
    }
}

// A count the bytes cannot hold is refused before anything is read or
// reserved; bytes that are no image give an empty entry (and Sample & Hold
// no picture), with a message, and the load goes on.
TEST_F(BitmapValuesTest, CountsBeyondTheDataAndBytesThatAreNoImage)
{
    CInstBase* array = MakeComponent(kArray);
    EXPECT_FALSE(LoadData(*array, {0xFF, 0xFF, 0xFF, 0x7F, 0}));
    EXPECT_TRUE(EntriesOf(array).empty());
    ASSERT_FALSE(Messages().empty());

    std::mt19937 random(62);
    std::vector<BYTE> noise(2048);
    for (BYTE& byte : noise)
        byte = BYTE(random());
    std::vector<BYTE> record = {1, 0x00, 0x08, 0, 0};
    record.insert(record.end(), noise.begin(), noise.end());
    for (short typeId : {kSampleAndHold, kArray}) {
        SCOPED_TRACE(typeId);
        pf::MessageService::Instance().ClearRecord();
        std::vector<BYTE> data = record;
        if (typeId == kArray)
            data.insert(data.begin(), {1, 0, 0, 0});
        CInstBase* inst = MakeComponent(typeId);
        EXPECT_TRUE(LoadData(*inst, data));
        if (typeId == kArray) {
            ASSERT_EQ(EntriesOf(inst).size(), 1u);
            EXPECT_EQ(EntriesOf(inst)[0], nullptr);
        } else {
            EXPECT_EQ(BitmapOf(inst), nullptr);
        }
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_NE(Messages()[0].find("Image 1 stored in a Bitmap "), std::string::npos);
    }
}

} // namespace
} // namespace gui_test
