/*
 * Support code for bitmap component tests: a source that hands out prepared images and logs the
 * stamp of each pull, helpers that build, encode and compare pictures, and fixture methods that
 * drive components. A test fills a source, triggers or pulls a component with a stamp from the
 * engine, then checks the resulting bitmap with PixelsWithin. That comparison rests on PixelAt and
 * ChannelDistance, with Hex making mismatches readable. Failed expectations in the helpers are
 * recorded without stopping the test.
 */
#include "components/gui/BitmapTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ImageRecordFuzz.h"
#include "core/graph/FormatVersions.h"
#include "core/graph/InConnector.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/gdiplus/ImageCodecs.h"

namespace gui_test {

// ===========================================================================
// BitmapSource
// ===========================================================================

Gdiplus::Bitmap* BitmapSource::R2L_GetBitmap(int stamp, short /*index*/)
{
    // The stamp is logged before the lookup, so a pull counts even when there is no bitmap to
    // give. The four getters share this one list, which therefore keeps the order of pulls across
    // kinds. The pointer returned stays owned by the source.
    m_pullStamps.push_back(stamp);
    return m_bitmap.get();
}

CBitmapHolder* BitmapSource::R2L_GetPFBitmap(int stamp, short /*index*/)
{
    m_pullStamps.push_back(stamp);
    return m_holder.get();
}

CBitmapArray* BitmapSource::R2L_GetBitmapArray(int stamp, short /*index*/)
{
    m_pullStamps.push_back(stamp);
    return m_array.get();
}

float* BitmapSource::R2L_GetColorMatrix(int stamp, short /*index*/)
{
    m_pullStamps.push_back(stamp);
    // Without a matrix the caller receives null, not an identity matrix.
    return m_matrix ? m_matrix->data() : nullptr;
}

// ===========================================================================
// Pictures
// ===========================================================================

std::unique_ptr<Gdiplus::Bitmap> FilledBitmap(
    int width, int height, Gdiplus::ARGB colour, Gdiplus::PixelFormat format)
{
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->SetPixel(x, y, Gdiplus::Color(colour));
    return bitmap;
}

std::unique_ptr<Gdiplus::Bitmap> PatternBitmap(int width, int height, bool translucentColumn)
{
    // Red follows x and green follows y, so shifted or flipped output shows up: pixel (2, 3) gets
    // red 14, green 33, blue 200. The BYTE casts wrap, so red at x = 37 is 259 - 256 = 3. Only
    // column 0 can be translucent, with alpha 100.
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(width, height, Gdiplus::PixelFormat32bppARGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->SetPixel(x, y,
                Gdiplus::Color(
                    BYTE(x == 0 && translucentColumn ? 100 : 255), BYTE(x * 7), BYTE(y * 11), 200));
    return bitmap;
}

std::vector<BYTE> EncodeImage(Gdiplus::Bitmap& bitmap, const char* mimeType)
{
    Gdiplus::CLSID encoder;
    std::vector<BYTE> bytes;
    EXPECT_GE(Gdiplus::FindImageEncoder(mimeType, &encoder), 0) << mimeType;
    EXPECT_EQ(bitmap.Save(bytes, &encoder), Gdiplus::Ok) << mimeType;
    return bytes;
}

Gdiplus::ARGB PixelAt(const Gdiplus::Bitmap& bitmap, int x, int y)
{
    // A failed read yields 0, the same value as a fully transparent black pixel.
    Gdiplus::Color colour(0u);
    return bitmap.GetPixel(x, y, &colour) == Gdiplus::Ok ? colour.GetValue() : 0u;
}

int ChannelDistance(Gdiplus::ARGB a, Gdiplus::ARGB b)
{
    // Alpha counts like the colour channels. The int casts allow negative differences before abs:
    // FF102030 against FF132030 gives 3.
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8)
        largest = std::max(largest, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return largest;
}

::testing::AssertionResult PixelsWithin(const Gdiplus::Bitmap& a, const Gdiplus::Bitmap& b, int tolerance)
{
    // Sizes must match first, since the loops below take their bounds from the first bitmap alone.
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return ::testing::AssertionFailure() << a.GetWidth() << " x " << a.GetHeight() << " against "
                                             << b.GetWidth() << " x " << b.GetHeight();
    for (int y = 0; y < int(a.GetHeight()); ++y)
        for (int x = 0; x < int(a.GetWidth()); ++x)
            if (ChannelDistance(PixelAt(a, x, y), PixelAt(b, x, y)) > tolerance)
                return ::testing::AssertionFailure()
                    << "pixel (" << x << ", " << y << "): " << Hex(PixelAt(a, x, y)) << " against "
                    << Hex(PixelAt(b, x, y));
    return ::testing::AssertionSuccess();
}

std::string Hex(Gdiplus::ARGB value)
{
    // Eight digits and the terminator need nine characters.
    char text[12];
    std::snprintf(text, sizeof text, "%08X", unsigned(value));
    return text;
}

// ===========================================================================
// BitmapTest
// ===========================================================================

BitmapSource* BitmapTest::NewBitmapSource(int type)
{
    return Add<BitmapSource>(OwnSymbol({}, {type}), BYTE(0), BYTE(0));
}

CInstBase* BitmapTest::MakeComponent(short typeId)
{
    CInstBase* inst = Make(typeId);
    // A null result is reported but still returned, so callers must check before dereferencing.
    EXPECT_NE(inst, nullptr) << typeId;
    return inst;
}

int BitmapTest::TriggerInput(CInstBase* inst, int input)
{
    // The stamp is returned so a test can compare it with those a source logged.
    const int stamp = m_engine->NextCallId();
    inst->GetInput(input)->Trigger(stamp);
    return stamp;
}

std::vector<BYTE> BitmapTest::SaveData(CInstBase& inst)
{
    return pf_fuzz::SaveComponentData(inst);
}

bool BitmapTest::LoadData(CInstBase& inst, const std::vector<BYTE>& data)
{
    return pf_fuzz::LoadComponentData(inst, data.data(), data.size(), pf::kSchematicFormatVersion);
}

Gdiplus::Bitmap* BitmapTest::BitmapOf(CInstBase* inst)
{
    return inst->R2L_GetBitmap(m_engine->NextCallId(), 0);
}

} // namespace gui_test
