// Bitmap Draw, Bitmap Area and Bitmap Draw Transform under the probe root,
// drawn into bitmaps and read pixel by pixel.
#include "components/gui/bitmaps/BitmapDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string>

#include "components/gui/BitmapTestSupport.h"
#include "core/symbol/ConnectorTypes.h"
#include "support/TestEnv.h"

namespace gui_test {
namespace {

using namespace pf::conn;

constexpr short kBitmapDraw = 106;
constexpr short kBitmapArea = 172;

constexpr Gdiplus::ARGB kClear = 0x00000000;

// A grey matrix: each colour channel becomes 0.3 r + 0.59 g + 0.11 b.
std::vector<float> GreyMatrix()
{
    std::vector<float> matrix(25, 0.0f);
    for (int column = 0; column < 3; ++column) {
        matrix[size_t(0 * 5 + column)] = 0.3f;
        matrix[size_t(1 * 5 + column)] = 0.59f;
        matrix[size_t(2 * 5 + column)] = 0.11f;
    }
    matrix[18] = 1.0f;
    matrix[24] = 1.0f;
    return matrix;
}

class BitmapDrawTest : public BitmapTest {
protected:
    // A drawing component on the probe root's chain, a paint probe after it.
    CInstBase* OnChain(short typeId)
    {
        CInstBase* draw = MakeComponent(typeId);
        Link(Head(), 0, draw, 0);
        m_after = NewPaintProbe();
        Link(draw, 0, m_after, 0);
        return draw;
    }
    BitmapSource* PictureAt(CInstBase* draw, int in, std::unique_ptr<Gdiplus::Bitmap> picture)
    {
        BitmapSource* source = NewBitmapSource();
        source->m_bitmap = std::move(picture);
        Connect(source, 0, draw, in);
        return source;
    }
    ValueSource* AreaAt(CInstBase* draw, int in, const Gdiplus::RectF& area)
    {
        ValueSource* source = NewSource(Area);
        source->m_area = area;
        Connect(source, 0, draw, in);
        return source;
    }
    // The extent of the pixels that are not `background` in a view drawn at
    // the zoom: x, y, width, height; all 0 when there are none.
    static std::array<int, 4> Extent(const Gdiplus::Bitmap& view, Gdiplus::ARGB background)
    {
        int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
        for (int y = 0; y < int(view.GetHeight()); ++y)
            for (int x = 0; x < int(view.GetWidth()); ++x)
                if (PixelAt(view, x, y) != background) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
        if (right < 0)
            return {0, 0, 0, 0};
        return {left, top, right - left + 1, bottom - top + 1};
    }
    std::unique_ptr<Gdiplus::Bitmap> RenderClear(float zoom) { return Head()->Render(zoom, kClear); }

    PaintProbe* m_after = nullptr;
};

// ===========================================================================
// Bitmap Draw
// ===========================================================================

// Without an area the bitmap sits at device (0, 0), its own size at the
// "Default Zoom", scaled by zoom / Default Zoom otherwise; offsets are not
// applied. The paint goes on with its arguments.
TEST_F(BitmapDrawTest, BitmapDrawWithoutAnAreaPlacesTheBitmapAtTheOrigin)
{
    Head()->m_viewWidth = 20;
    Head()->m_viewHeight = 10;
    CInstBase* draw = OnChain(kBitmapDraw);
    PictureAt(draw, 2, FilledBitmap(64, 32, 0xFF336699));
    struct Case {
        float zoom, defaultZoom;
        std::array<int, 4> extent;
    };
    const Case cases[] = {
        {8, 8, {0, 0, 64, 32}},
        {16, 8, {0, 0, 128, 64}},
        {8, 16, {0, 0, 32, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << ", Default Zoom " << c.defaultZoom);
        SetDefaultZoom(c.defaultZoom);
        std::unique_ptr<Gdiplus::Bitmap> view = RenderClear(c.zoom);
        EXPECT_EQ(Extent(*view, kClear), c.extent);
        EXPECT_EQ(Hex(PixelAt(*view, 5, 5)), "FF336699");
    }
    // Offsets move the chain but not a bitmap without an area.
    SetDefaultZoom(8);
    Gdiplus::Bitmap surface(100, 50, Gdiplus::PixelFormat32bppARGB);
    Gdiplus::Graphics graphics(&surface);
    m_after->m_paints.clear();
    Head()->Paint(graphics, 10.0f, 20.0f, 8.0f);
    EXPECT_EQ(Extent(surface, kClear), (std::array<int, 4>{0, 0, 64, 32}));
    ASSERT_EQ(m_after->m_paints.size(), 1u);
    EXPECT_EQ(m_after->m_paints[0].x, 10.0f);
    EXPECT_EQ(m_after->m_paints[0].y, 20.0f);
    EXPECT_EQ(m_after->m_paints[0].zoom, 8.0f);
}

// An area in grid squares is placed by the paint's zoom and offsets.
TEST_F(BitmapDrawTest, BitmapDrawStretchesIntoItsArea)
{
    CInstBase* draw = OnChain(kBitmapDraw);
    PictureAt(draw, 2, FilledBitmap(5, 7, 0xFF00C000));
    AreaAt(draw, 1, Gdiplus::RectF(2, 1, 3, 2));
    std::unique_ptr<Gdiplus::Bitmap> view = RenderClear(8.0f);
    EXPECT_EQ(Extent(*view, kClear), (std::array<int, 4>{16, 8, 24, 16}));
    EXPECT_EQ(Hex(PixelAt(*view, 20, 12)), "FF00C000");
}

// Alpha 128 draws at about half opacity (alpha scale 0.502); 255 opaque,
// 0 nothing.
TEST_F(BitmapDrawTest, BitmapDrawFadesByItsAlpha)
{
    CInstBase* draw = OnChain(kBitmapDraw);
    PictureAt(draw, 2, FilledBitmap(64, 32, 0xFFFF8000));
    ValueSource* alpha = NewSource(Int);
    Connect(alpha, 0, draw, 3);
    for (const auto& c :
        {std::make_pair(128.0f, 128), std::make_pair(255.0f, 255), std::make_pair(0.0f, 0)}) {
        SCOPED_TRACE(c.first);
        alpha->m_float = c.first;
        std::unique_ptr<Gdiplus::Bitmap> view = RenderClear(8.0f);
        const Gdiplus::ARGB inside = PixelAt(*view, 30, 15);
        EXPECT_LE(std::abs(int(inside >> 24) - c.second), 1) << Hex(inside);
        if (c.second > 0) {
            EXPECT_LE(ChannelDistance(inside | 0xFF000000, 0xFFFF8000), 1) << Hex(inside);
        }
        EXPECT_EQ(PixelAt(*view, 70, 15), kClear);
    }
}

// A bitmap holder (an image file) at the default zoom and its own size is
// drawn unscaled; otherwise stretched as a plain bitmap is; a holder
// without an image draws nothing; a plain bitmap comes first.
TEST_F(BitmapDrawTest, BitmapDrawTakesAnImageFileHolder)
{
    CInstBase* draw = OnChain(kBitmapDraw);
    BitmapSource* source = NewBitmapSource();
    Connect(source, 0, draw, 2);
    const std::string file = pf_test::ScratchDir("BitmapDraw") + "/picture.png";
    const std::vector<BYTE> png = EncodeImage(*FilledBitmap(24, 16, 0xFF884422), "image/png");
    pf_test::WriteFileBytes(file, png.data(), png.size());
    source->m_holder = std::make_unique<CBitmapHolder>(CString(file));
    ASSERT_TRUE(source->m_holder->HasImage());
    EXPECT_EQ(Extent(*RenderClear(8.0f), kClear), (std::array<int, 4>{0, 0, 24, 16}));
    EXPECT_EQ(Extent(*RenderClear(4.0f), kClear), (std::array<int, 4>{0, 0, 12, 8}));
    ValueSource* area = AreaAt(draw, 1, Gdiplus::RectF(1, 1, 3, 2));
    EXPECT_EQ(Extent(*RenderClear(8.0f), kClear), (std::array<int, 4>{8, 8, 24, 16}));
    area->m_area = Gdiplus::RectF(1, 1, 1, 1);
    EXPECT_EQ(Extent(*RenderClear(8.0f), kClear), (std::array<int, 4>{8, 8, 8, 8}));

    source->m_bitmap = FilledBitmap(2, 2, 0xFF0000FF);
    std::unique_ptr<Gdiplus::Bitmap> view = RenderClear(8.0f);
    EXPECT_EQ(Hex(PixelAt(*view, 12, 12)), "FF0000FF");
    source->m_bitmap.reset();
    source->m_holder = std::make_unique<CBitmapHolder>(static_cast<Gdiplus::Bitmap*>(nullptr));
    EXPECT_EQ(Extent(*RenderClear(8.0f), kClear), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(m_after->m_paints.size(), 6u);
}

// Without a bitmap or with one that has no pixels nothing is drawn; the
// paint still goes on.
TEST_F(BitmapDrawTest, NothingToDrawStillPassesThePaintOn)
{
    for (short typeId : {kBitmapDraw, kBitmapArea, kDrawTransform}) {
        SCOPED_TRACE(typeId);
        CInstBase* draw = OnChain(typeId);
        const int bitmapInput = typeId == kBitmapArea ? 1 : 2;
        BitmapSource* source = PictureAt(draw, bitmapInput, nullptr);
        if (typeId == kBitmapArea) {
            AreaAt(draw, 2, Gdiplus::RectF(0, 0, 4, 4));
            AreaAt(draw, 3, Gdiplus::RectF(0, 0, 4, 4));
        }
        EXPECT_EQ(Extent(*RenderClear(8.0f), kClear), (std::array<int, 4>{0, 0, 0, 0}));
        source->m_bitmap = std::make_unique<Gdiplus::Bitmap>(0, 5);
        EXPECT_EQ(Extent(*RenderClear(8.0f), kClear), (std::array<int, 4>{0, 0, 0, 0}));
        EXPECT_EQ(m_after->m_paints.size(), 2u);
        ClearChain();
    }
}

// ===========================================================================
// Bitmap Area
// ===========================================================================

// Source (0, 0, 16, 16) in pixels into (1, 1, 4, 4) at zoom 8: the
// bitmap's top-left quarter stretched over the 32 x 32 square at (8, 8).
TEST_F(BitmapDrawTest, BitmapAreaStretchesASourceRectangleInPixels)
{
    CInstBase* area = OnChain(kBitmapArea);
    auto picture = FilledBitmap(32, 32, 0xFF0000FF);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            picture->SetPixel(x, y, Gdiplus::Color(x < 8 ? 0xFFFF0000 : 0xFF00FF00));
    PictureAt(area, 1, std::move(picture));
    AreaAt(area, 2, Gdiplus::RectF(0, 0, 16, 16));
    ValueSource* destination = AreaAt(area, 3, Gdiplus::RectF(1, 1, 4, 4));
    std::unique_ptr<Gdiplus::Bitmap> view = RenderClear(8.0f);
    EXPECT_EQ(Extent(*view, kClear), (std::array<int, 4>{8, 8, 32, 32}));
    // The quarter's left half (red) over x 8..23, its right half (green)
    // over 24..39; nothing of the blue rest.
    EXPECT_EQ(Hex(PixelAt(*view, 10, 20)), "FFFF0000");
    EXPECT_EQ(Hex(PixelAt(*view, 37, 20)), "FF00FF00");
    for (int y = 8; y < 40; ++y)
        for (int x = 8; x < 40; ++x)
            ASSERT_NE(Hex(PixelAt(*view, x, y)), "FF0000FF") << x << ", " << y;

    // Without either area nothing is drawn.
    destination->m_area.reset();
    EXPECT_EQ(Extent(*RenderClear(8.0f), kClear), (std::array<int, 4>{0, 0, 0, 0}));
}

// The optional colour matrix transforms what is drawn.
TEST_F(BitmapDrawTest, BitmapAreaDrawsThroughItsMatrix)
{
    CInstBase* area = OnChain(kBitmapArea);
    PictureAt(area, 1, FilledBitmap(8, 8, 0xFFFF0000));
    AreaAt(area, 2, Gdiplus::RectF(0, 0, 8, 8));
    AreaAt(area, 3, Gdiplus::RectF(0, 0, 1, 1));
    BitmapSource* matrix = NewBitmapSource(ColourMatrix);
    matrix->m_matrix = std::make_unique<std::vector<float>>(GreyMatrix());
    Connect(matrix, 0, area, 4);
    const Gdiplus::ARGB grey = PixelAt(*RenderClear(8.0f), 4, 4);
    EXPECT_LE(ChannelDistance(grey, 0xFF4D4D4D), 1) << Hex(grey); // 0.3 x 255
}

// ===========================================================================
// Bitmap Draw Transform
// ===========================================================================

// A loaded image file (a bitmap holder) goes through the matrix just as a
// plain bitmap does; without a matrix it is drawn as Bitmap Draw draws it.
TEST_F(BitmapDrawTest, DrawTransformDrawsAHolderAndAPlainBitmapAlike)
{
    auto picture = PatternBitmap(40, 24, false);
    const std::string file = pf_test::ScratchDir("DrawTransform") + "/picture.png";
    const std::vector<BYTE> png = EncodeImage(*picture, "image/png");
    pf_test::WriteFileBytes(file, png.data(), png.size());

    CInstBase* transform = OnChain(kDrawTransform);
    BitmapSource* source = NewBitmapSource();
    Connect(source, 0, transform, 2);
    BitmapSource* matrix = NewBitmapSource(ColourMatrix);
    matrix->m_matrix = std::make_unique<std::vector<float>>(GreyMatrix());
    Connect(matrix, 0, transform, 3);
    ValueSource* area = AreaAt(transform, 1, Gdiplus::RectF(1, 1, 5, 3));

    source->m_holder = std::make_unique<CBitmapHolder>(CString(file));
    ASSERT_TRUE(source->m_holder->HasImage());
    std::unique_ptr<Gdiplus::Bitmap> fromHolder = RenderClear(8.0f);
    source->m_holder.reset();
    source->m_bitmap = std::move(picture);
    std::unique_ptr<Gdiplus::Bitmap> fromPlain = RenderClear(8.0f);
    EXPECT_TRUE(PixelsWithin(*fromHolder, *fromPlain, 0));
    EXPECT_EQ(Extent(*fromPlain, kClear), (std::array<int, 4>{8, 8, 40, 24}));
    const Gdiplus::ARGB drawn = PixelAt(*fromPlain, 8 + 10, 8 + 5);
    EXPECT_EQ(drawn & 0xFF, (drawn >> 8) & 0xFF) << Hex(drawn); // grey
    EXPECT_EQ(drawn & 0xFF, (drawn >> 16) & 0xFF) << Hex(drawn);

    // Without a matrix and an area: the holder unscaled at (0, 0).
    matrix->m_matrix.reset();
    area->m_area.reset();
    source->m_holder = std::make_unique<CBitmapHolder>(CString(file));
    source->m_bitmap.reset();
    std::unique_ptr<Gdiplus::Bitmap> plain = RenderClear(8.0f);
    EXPECT_EQ(Extent(*plain, kClear), (std::array<int, 4>{0, 0, 40, 24}));
    EXPECT_EQ(Hex(PixelAt(*plain, 10, 5)), Hex(PixelAt(*PatternBitmap(40, 24, false), 10, 5)));
}

} // namespace
} // namespace gui_test
