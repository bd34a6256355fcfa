#pragma once
// A drawing surface on an image. Every call stores its Status (GetLastStatus)
// and a failing call draws nothing; drawing goes on with the next call.
// Coordinates that are not finite, negative rectangle sizes, singular
// transforms and geometry beyond the renderer's range are refused before they
// reach the renderer.
//
// Pixel convention: pixel centres lie on integer coordinates, as in GDI+.
// Vector drawing (paths, fills, strokes, text) is shifted by half a device
// pixel to land there; images and clip rectangles are not shifted.
#include <memory>
#include <vector>

#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/gdiplus/Matrix.h"
#include "platform/gdiplus/Region.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace Gdiplus {

class Image;
class Pen;
class Brush;
class GraphicsPath;
class Font;
class StringFormat;
class ImageAttributes;

class Graphics {
public:
    explicit Graphics(Image* image);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;
    static Graphics* FromImage(Image* image);

    Status GetLastStatus() const { return m_lastStatus; }
    Status Flush();
    // The layer works at the screen's 96 dots per inch.
    REAL GetDpiX() const { return 96.0f; }
    REAL GetDpiY() const { return 96.0f; }

    // --- state ------------------------------------------------------------
    // Default, HighSpeed and None draw aliased; HighQuality and AntiAlias
    // smooth. Applies to vector drawing only.
    Status SetSmoothingMode(SmoothingMode smoothingMode);
    SmoothingMode GetSmoothingMode() const { return m_smoothing; }
    // Stored for the text drawing; SystemDefault draws text without smoothing.
    Status SetTextRenderingHint(TextRenderingHint newMode);
    TextRenderingHint GetTextRenderingHint() const { return m_textHint; }
    // Default (bilinear), NearestNeighbor, the bicubic and high-quality modes.
    Status SetInterpolationMode(InterpolationMode interpolationMode);
    InterpolationMode GetInterpolationMode() const { return m_interpolation; }

    GraphicsState Save();
    Status Restore(GraphicsState gstate);

    // --- world transform --------------------------------------------------
    Status SetTransform(const Matrix* matrix);
    Status GetTransform(Matrix* matrix) const;
    Status ResetTransform();
    Status MultiplyTransform(const Matrix* matrix, MatrixOrder order = MatrixOrderPrepend);
    Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
    Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
    Status RotateTransform(REAL angle, MatrixOrder order = MatrixOrderPrepend);

    // --- clip ---------------------------------------------------------------
    // Clip geometry is given in world coordinates and kept in device
    // coordinates; GetClip answers in the current world coordinates.
    Status SetClip(const RectF& rect, CombineMode combineMode = CombineModeReplace);
    Status SetClip(const Rect& rect, CombineMode combineMode = CombineModeReplace);
    Status SetClip(const GraphicsPath* path, CombineMode combineMode = CombineModeReplace);
    Status SetClip(const Region* region, CombineMode combineMode = CombineModeReplace);
    Status SetClip(const Graphics* g, CombineMode combineMode = CombineModeReplace);
    Status IntersectClip(const RectF& rect);
    Status IntersectClip(const Region* region);
    Status ExcludeClip(const RectF& rect);
    Status ExcludeClip(const Region* region);
    Status ResetClip();
    Status TranslateClip(REAL dx, REAL dy);
    Status GetClip(Region* region) const;
    Status GetClipBounds(RectF* rect) const;
    BOOL IsClipEmpty() const;

    // --- filling and stroking ------------------------------------------------
    // Fills the clip with `color`, replacing what is there.
    Status Clear(const Color& color);

    Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
    Status DrawLine(const Pen* pen, const PointF& pt1, const PointF& pt2);
    Status DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2);
    Status DrawLine(const Pen* pen, const Point& pt1, const Point& pt2);
    Status DrawLines(const Pen* pen, const PointF* points, INT count);
    Status DrawLines(const Pen* pen, const Point* points, INT count);

    // Width or height below 0: InvalidParameter; 0: nothing drawn.
    Status DrawRectangle(const Pen* pen, const RectF& rect);
    Status DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
    Status DrawRectangle(const Pen* pen, const Rect& rect);
    Status DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height);
    Status DrawRectangles(const Pen* pen, const RectF* rects, INT count);
    Status FillRectangle(const Brush* brush, const RectF& rect);
    Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    Status FillRectangle(const Brush* brush, const Rect& rect);
    Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
    Status FillRectangles(const Brush* brush, const RectF* rects, INT count);

    Status DrawEllipse(const Pen* pen, const RectF& rect);
    Status DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
    Status DrawEllipse(const Pen* pen, const Rect& rect);
    Status DrawEllipse(const Pen* pen, INT x, INT y, INT width, INT height);
    Status FillEllipse(const Brush* brush, const RectF& rect);
    Status FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    Status FillEllipse(const Brush* brush, const Rect& rect);
    Status FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height);

    // Angles as GraphicsPath::AddArc takes them.
    Status DrawArc(const Pen* pen, const RectF& rect, REAL startAngle, REAL sweepAngle);
    Status DrawArc(const Pen* pen, REAL x, REAL y, REAL width, REAL height, REAL startAngle,
                   REAL sweepAngle);
    Status DrawArc(const Pen* pen, const Rect& rect, REAL startAngle, REAL sweepAngle);

    Status DrawBezier(const Pen* pen, const PointF& pt1, const PointF& pt2, const PointF& pt3,
                      const PointF& pt4);
    Status DrawCurve(const Pen* pen, const PointF* points, INT count);
    Status DrawCurve(const Pen* pen, const PointF* points, INT count, REAL tension);
    Status DrawPolygon(const Pen* pen, const PointF* points, INT count);
    Status DrawPolygon(const Pen* pen, const Point* points, INT count);
    Status FillPolygon(const Brush* brush, const PointF* points, INT count,
                       FillMode fillMode = FillModeAlternate);
    Status FillPolygon(const Brush* brush, const Point* points, INT count,
                       FillMode fillMode = FillModeAlternate);

    Status DrawPath(const Pen* pen, const GraphicsPath* path);
    Status FillPath(const Brush* brush, const GraphicsPath* path);
    Status FillRegion(const Brush* brush, const Region* region);

    // --- images ---------------------------------------------------------------
    // Unscaled: one image pixel per world unit.
    Status DrawImage(Image* image, REAL x, REAL y);
    Status DrawImage(Image* image, INT x, INT y);
    Status DrawImage(Image* image, const PointF& point);
    // Stretched into the destination rectangle.
    Status DrawImage(Image* image, const RectF& rect);
    Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height);
    Status DrawImage(Image* image, const Rect& rect);
    Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
    // The source rectangle (in pixels, UnitPixel only) stretched into the
    // destination; with image attributes the colours are transformed first.
    Status DrawImage(Image* image, const RectF& destRect, REAL srcx, REAL srcy, REAL srcwidth,
                     REAL srcheight, Unit srcUnit, const ImageAttributes* imageAttributes = nullptr);
    Status DrawImage(Image* image, const Rect& destRect, INT srcx, INT srcy, INT srcwidth,
                     INT srcheight, Unit srcUnit, const ImageAttributes* imageAttributes = nullptr);

    // --- text (GraphicsText.cpp) ----------------------------------------------
    // Texts are 8-bit: UTF-8 is passed through, bytes that are not valid UTF-8
    // are read as Windows-1252. length -1 means up to the terminating zero.
    Status DrawString(const char* string, INT length, const Font* font, const RectF& layoutRect,
                      const StringFormat* stringFormat, const Brush* brush);
    Status DrawString(const char* string, INT length, const Font* font, const PointF& origin,
                      const StringFormat* stringFormat, const Brush* brush);
    Status DrawString(const char* string, INT length, const Font* font, const PointF& origin,
                      const Brush* brush);
    Status MeasureString(const char* string, INT length, const Font* font, const RectF& layoutRect,
                         const StringFormat* stringFormat, RectF* boundingBox,
                         INT* codepointsFitted = nullptr, INT* linesFilled = nullptr) const;

private:
    friend struct GraphicsAccess;
    friend class GraphicsDrawScope;

    struct SavedState;

    Status SetStatus(Status status) const { return m_lastStatus = status; }
    bool HasTarget() const { return m_cr != nullptr; }

    Status CombineClip(const Region& worldRegion, CombineMode mode);
    void ClipChanged();
    // The clip as a device-sized coverage mask (made when first needed).
    cairo_surface_t* ClipMask() const;

    Status StrokePath(const Pen* pen, const GraphicsPath& path);
    Status FillPathWith(const Brush* brush, const GraphicsPath& path);
    static Status CheckRect(const Pen* pen, const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    // Rectangles and ellipses share their checks and painting: stroked with
    // `pen`, or filled with `brush` when there is no pen.
    enum class BoxShape { Rectangle, Ellipse };
    Status PaintBox(BoxShape shape, const Pen* pen, const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    Status PaintRectangles(const Pen* pen, const Brush* brush, const RectF* rects, INT count);
    // Draws `surface` (premultiplied) so that the source rectangle `src` (in
    // its pixels) covers `dst` (world coordinates), scaled by `alpha`.
    Status DrawSurfaceRect(cairo_surface_t* surface, const RectF& dst, const RectF& src,
                           double alpha);
    Status DrawImageRect(Image* image, const RectF& dst, const RectF& src);
    // Colour-transformed drawing (ImageAttributes.cpp).
    Status DrawImageWithAttributes(Image* image, const RectF& dst, const RectF& src,
                                   const ImageAttributes* imageAttributes);

    Image* m_image = nullptr;
    cairo_t* m_cr = nullptr;
    Matrix m_world;
    Region m_clip; // device coordinates
    mutable cairo_surface_t* m_clipMask = nullptr;
    SmoothingMode m_smoothing = SmoothingModeNone;
    TextRenderingHint m_textHint = TextRenderingHintSystemDefault;
    InterpolationMode m_interpolation = InterpolationModeBilinear;
    std::vector<SavedState> m_saved;
    GraphicsState m_nextState = 1;
    mutable Status m_lastStatus = Ok;
};

} // namespace Gdiplus
