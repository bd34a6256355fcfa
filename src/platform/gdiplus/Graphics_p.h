#pragma once
// Access to the internals of Graphics for the other drawing files of the
// layer (text, image attributes, drawing helpers). Only files of
// src/platform/gdiplus include this.
#include <cairo.h>

#include <string>

#include "platform/gdiplus/Access_p.h"
#include "platform/gdiplus/DrawObserver.h"
#include "platform/gdiplus/Graphics.h"

namespace Gdiplus {

// One drawing operation on a Graphics: while the scope is open the context
// has the clip applied, the transform set (world, plus the half-pixel shift
// for vector drawing) and the antialiasing of the smoothing mode (vector) or
// none (raster). When the clip needs a coverage mask, drawing goes into a
// group that the scope composites through the mask when it closes. Closing
// also tells the target image that its pixels changed.
class GraphicsDrawScope {
public:
    enum Kind { Vector, Raster };

    // `reach`: the device pixels the drawing can touch, when known; a clip
    // that needs a coverage mask then confines the group to them, instead
    // of the clip's whole bounds.
    GraphicsDrawScope(Graphics& graphics, Kind kind, const cairo_rectangle_int_t* reach = nullptr);
    ~GraphicsDrawScope();
    GraphicsDrawScope(const GraphicsDrawScope&) = delete;
    GraphicsDrawScope& operator=(const GraphicsDrawScope&) = delete;

    // False when there is nothing to draw into (no target image) or the clip
    // is empty; then the context must not be used.
    bool IsOpen() const { return m_open; }
    cairo_t* Context() const { return m_cr; }
    // World coordinates to device coordinates as set on the context.
    const cairo_matrix_t& Transform() const { return m_transform; }

private:
    Graphics& m_graphics;
    cairo_t* m_cr;
    cairo_matrix_t m_transform;
    bool m_open = false;
    bool m_masked = false;
};

struct GraphicsAccess {
    // The context of the target image; none when the Graphics has no target.
    // Outside a GraphicsDrawScope use it for measuring only.
    static cairo_t* Context(const Graphics& g) { return g.m_cr; }
    static cairo_matrix_t World(const Graphics& g) { return MatrixAccess::ToCairo(g.m_world); }
    static TextRenderingHint TextHint(const Graphics& g) { return g.m_textHint; }
    static SmoothingMode Smoothing(const Graphics& g) { return g.m_smoothing; }
    static Status SetStatus(const Graphics& g, Status status) { return g.SetStatus(status); }
    // Sets `brush` as the source of cr (inside a draw scope); a path gradient
    // also clips cr to its path.
    static Status SetBrushSource(cairo_t* cr, const Brush* brush);
    // The premultiplied surface of an image, current with its pixels.
    static cairo_surface_t* ImageSurface(const Image* image) { return ImageAccess::Surface(image); }
    // Draws a premultiplied surface: the source rectangle `src` (its pixels)
    // stretched onto `dst` (world coordinates), scaled by `alpha` in [0, 1],
    // with the Graphics' interpolation, clip and transform.
    static Status DrawSurface(Graphics& g, cairo_surface_t* surface, const RectF& dst,
                              const RectF& src, double alpha)
    {
        return g.DrawSurfaceRect(surface, dst, src, alpha);
    }
};

// Reports one drawing call to the calling thread's draw observer
// (DrawObserver.h) when its scope ends, with the status the call left in the
// Graphics; does nothing when the thread has none. Made at the top of each
// public drawing call that no other one delegates to, so that a call is
// reported once. The geometry is given in world coordinates and mapped with
// the world transform in force when the report was made.
class DrawReport {
public:
    DrawReport(const Graphics& graphics, DrawPrimitive primitive, const Pen* pen, const Brush* brush);
    ~DrawReport();
    DrawReport(const DrawReport&) = delete;
    DrawReport& operator=(const DrawReport&) = delete;

    // Nothing for a null array or a count below 1.
    void Points(const PointF* points, INT count);
    // The four corners, top-left first and clockwise.
    void Box(const RectF& box);
    void Path(const GraphicsPath* path);
    void Number(REAL value);
    void Text(const char* string, INT length);
    void Colour(ARGB colour);

private:
    const Graphics& m_graphics;
    DrawObserver* m_pObserver;
    cairo_matrix_t m_world;
    DrawCall m_call;
};

} // namespace Gdiplus
