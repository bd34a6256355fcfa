#pragma once
// Layer-internal access to the renderer state behind the public classes.
// Only files of src/platform/gdiplus include this.
#include <cairo.h>

#include <cmath>
#include <vector>

#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/Matrix.h"
#include "platform/gdiplus/Pen.h"
#include "platform/gdiplus/Region.h"

namespace Gdiplus {

// GDI+ puts pixel centres on integer coordinates, the renderer on integer +
// 0.5: vector drawing and clip outlines are shifted by this much in device
// space; images and clip rectangles are not.
constexpr double kPixelCentreOffset = 0.5;

// Largest device coordinate handed to the renderer: it works in 24.8 fixed
// point, and coordinates beyond that range wrap around.
constexpr double kMaxDeviceCoordinate = 4194304.0;

// True when the point, mapped by `toDevice`, lands within the renderer's
// range; false for a point that is not finite there.
inline bool LandsInDevice(const cairo_matrix_t& toDevice, double x, double y)
{
    cairo_matrix_transform_point(&toDevice, &x, &y);
    return std::fabs(x) <= kMaxDeviceCoordinate && std::fabs(y) <= kMaxDeviceCoordinate;
}

// Integer points as floating ones, for the overloads that take either.
std::vector<PointF> ToPointF(const Point* points, INT count);

struct MatrixAccess {
    static cairo_matrix_t ToCairo(const Matrix& m);
    // Refuses (false, matrix unchanged) a singular or non-finite transform.
    static bool Assign(Matrix& m, const cairo_matrix_t& c);
    static bool IsUsable(const cairo_matrix_t& c);
};

struct ImageAccess {
    // The premultiplied surface of an image, current with its pixels; none
    // for an image that could not be made.
    static cairo_surface_t* Surface(const Image* image) { return image->Surface(); }
    // To be called after drawing into the surface.
    static void SurfaceChanged(Image* image) { image->SurfaceChanged(); }
    static Status Create(Image& image, INT width, INT height, PixelFormat format)
    {
        return image.Create(width, height, format);
    }
    static Status SetStatus(const Image& image, Status status) { return image.SetStatus(status); }
    static ARGB* DecodeRow(Image& image, int y) { return image.DecodeRow(y); }
    static void RowsDecoded(Image& image, bool opaque) { image.RowsDecoded(opaque); }
};

struct BrushAccess {
    static Status ApplyTo(const Brush& brush, cairo_t* cr) { return brush.ApplyTo(cr); }
};

struct PathAccess {
    // Appends the path to cr's current path in cr's user space.
    static void Append(const GraphicsPath& path, cairo_t* cr);
    // True when every point is finite and lands within the renderer's range
    // under `toDevice`.
    static bool FitsDevice(const GraphicsPath& path, const cairo_matrix_t& toDevice);
    static const std::vector<PointF>& Points(const GraphicsPath& path) { return path.m_points; }
    static const std::vector<BYTE>& Types(const GraphicsPath& path) { return path.m_types; }
};

struct PenAccess {
    // Strokes `path` with the pen into cr (user space = world coordinates,
    // clip and antialiasing already set); the minimum width is measured with
    // cr's current matrix.
    static Status Stroke(const Pen& pen, cairo_t* cr, const GraphicsPath& path);
};

struct RegionAccess {
    // Writes the region's coverage (0 or 255) into an A8 surface whose pixel
    // (0, 0) is device pixel (0, 0); `toDevice` maps region coordinates to
    // device coordinates (pixel centres on integers).
    static void Rasterise(const Region& region, cairo_surface_t* mask,
                          const cairo_matrix_t& toDevice);
    // When the region (device coordinates) is an intersection of outlines
    // (no union, xor or difference), clips cr to each of them and answers
    // true, leaving cr's matrix, antialiasing and fill rule changed; otherwise
    // touches nothing and answers false.
    static bool ClipToIntersection(const Region& region, cairo_t* cr);
    // Device bounds rounded out to whole pixels; false for an infinite region.
    static bool PixelBounds(const Region& region, cairo_rectangle_int_t* box);
    static bool IsEmptyStructurally(const Region& region);
};

// Callers' coordinates that are not finite are refused before they reach
// the renderer.
inline bool Finite(REAL v) { return std::isfinite(v); }
inline bool Finite(const PointF& p) { return Finite(p.X) && Finite(p.Y); }
inline bool Finite(const RectF& r) { return Finite(r.X) && Finite(r.Y) && Finite(r.Width) && Finite(r.Height); }

// True for a transform without rotation or shear.
inline bool IsAxisAligned(const cairo_matrix_t& m) { return m.xy == 0 && m.yx == 0; }

} // namespace Gdiplus
