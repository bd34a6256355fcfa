// The test support of the bitmap suites, over the front-panel test world
// (GuiTestSupport.h).
//
// - BitmapSource: a component with one output (of the type it is made with)
//   that answers the bitmap values a test gives it: a plain bitmap, a bitmap
//   holder, a bitmap array or a colour matrix (each none until set), and
//   records every pull's stamp.
// - Pictures: bitmaps of one colour or of a pattern, image files made by the
//   layer's own encoders, and a pixel reader that prints as hexadecimal.
// - BitmapTest: the fixture: sources, triggers that arrive at a component's
//   input as a link delivers them, and a component's stored data saved to
//   and loaded from bytes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/gui/GuiTestSupport.h"
#include "core/graph/BitmapHolder.h"
#include "core/graph/ValueRecords.h"
#include "platform/gdiplus/Image.h"

namespace gui_test {

// ---------------------------------------------------------------------------
class BitmapSource : public CInstBase {
public:
    using CInstBase::CInstBase;

    Gdiplus::Bitmap* R2L_GetBitmap(int stamp, short index) override;
    CBitmapHolder* R2L_GetPFBitmap(int stamp, short index) override;
    CBitmapArray* R2L_GetBitmapArray(int stamp, short index) override;
    float* R2L_GetColorMatrix(int stamp, short index) override;

    // Answered while set; the source owns them.
    std::unique_ptr<Gdiplus::Bitmap> m_bitmap;
    std::unique_ptr<CBitmapHolder> m_holder;
    std::unique_ptr<CBitmapArray> m_array; // entries not owned
    std::unique_ptr<std::vector<float>> m_matrix;
    std::vector<int> m_pullStamps;
};

// ---------------------------------------------------------------------------
// A bitmap of the size and format with every pixel set to the colour.
std::unique_ptr<Gdiplus::Bitmap> FilledBitmap(
    int width, int height, Gdiplus::ARGB colour, Gdiplus::PixelFormat format = Gdiplus::PixelFormat32bppARGB);
// A 32bppARGB bitmap whose pixel (x, y) is (r, g, b) = (x * 7, y * 11, 200)
// modulo 256, opaque except for column 0 (alpha 100) when asked.
std::unique_ptr<Gdiplus::Bitmap> PatternBitmap(int width, int height, bool translucentColumn = true);
// The image file of the bitmap in the encoder of a MIME type.
std::vector<BYTE> EncodeImage(Gdiplus::Bitmap& bitmap, const char* mimeType);
// The unpremultiplied ARGB of a pixel; 0 outside the bitmap.
Gdiplus::ARGB PixelAt(const Gdiplus::Bitmap& bitmap, int x, int y);
// The largest difference between the two colours' channels.
int ChannelDistance(Gdiplus::ARGB a, Gdiplus::ARGB b);
// Pixels of two bitmaps of the same size differ by at most `tolerance` in
// any channel.
::testing::AssertionResult PixelsWithin(const Gdiplus::Bitmap& a, const Gdiplus::Bitmap& b, int tolerance);
// The ARGB value as eight hexadecimal digits, for messages.
std::string Hex(Gdiplus::ARGB value);

// ---------------------------------------------------------------------------
class BitmapTest : public GuiTest {
protected:
    BitmapSource* NewBitmapSource(int type = pf::conn::Bitmap);
    // A component of the type id, made by the factory in the root module.
    CInstBase* MakeComponent(short typeId);
    // A trigger arriving at input `input` of the component with a new stamp
    // (given back).
    int TriggerInput(CInstBase* inst, int input);
    // The component's stored data.
    static std::vector<BYTE> SaveData(CInstBase& inst);
    // Loads into the component; false when the load stopped with an
    // exception.
    static bool LoadData(CInstBase& inst, const std::vector<BYTE>& data);
    // The bitmap output 0 answers.
    Gdiplus::Bitmap* BitmapOf(CInstBase* inst);
};

} // namespace gui_test
