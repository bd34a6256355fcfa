#pragma once
// Brushes: what fills shapes and text and what a pen paints its stroke with.
// A brush is given in world coordinates: its geometry follows the world
// transform of the Graphics it is used with.
#include <memory>
#include <vector>

#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Matrix.h"

typedef struct _cairo cairo_t;

namespace Gdiplus {

class Image;

class Brush {
public:
    virtual ~Brush();
    virtual Brush* Clone() const = 0;
    BrushType GetType() const { return m_type; }
    Status GetLastStatus() const { return m_lastStatus; }

protected:
    friend struct BrushAccess;

    explicit Brush(BrushType type) : m_type(type) {}
    Brush(const Brush&) = default;
    Brush& operator=(const Brush&) = default;

    Status SetStatus(Status status) const { return m_lastStatus = status; }

    // Makes the brush the source of `cr`, in cr's current user space. A brush
    // that paints only inside its own outline also clips `cr` to it, so the
    // caller brackets the call with cairo_save/cairo_restore.
    virtual Status ApplyTo(cairo_t* cr) const = 0;

private:
    BrushType m_type;
    mutable Status m_lastStatus = Ok;
};

// ---------------------------------------------------------------------------
// SolidBrush
// ---------------------------------------------------------------------------
class SolidBrush : public Brush {
public:
    explicit SolidBrush(const Color& color);
    Brush* Clone() const override;
    Status GetColor(Color* color) const;
    Status SetColor(const Color& color);

protected:
    Status ApplyTo(cairo_t* cr) const override;

private:
    Color m_color;
};

// ---------------------------------------------------------------------------
// LinearGradientBrush: colour 1 on the start line, colour 2 on the end line,
// repeated beyond them (WrapModeTile, the default) or mirrored (the flip
// modes). Colours are interpolated premultiplied, which equals the GDI+
// result whenever both colours have the same alpha.
// ---------------------------------------------------------------------------
class LinearGradientBrush : public Brush {
public:
    LinearGradientBrush(const PointF& point1, const PointF& point2, const Color& color1,
                        const Color& color2);
    LinearGradientBrush(const Point& point1, const Point& point2, const Color& color1,
                        const Color& color2);
    // Direction at `angle` degrees clockwise from the x axis; the start and
    // end lines pass through the rectangle's extreme corners. With
    // isAngleScalable the angle is taken in the unit square and stretched
    // with the rectangle.
    LinearGradientBrush(const RectF& rect, const Color& color1, const Color& color2, REAL angle,
                        BOOL isAngleScalable = FALSE);
    LinearGradientBrush(const Rect& rect, const Color& color1, const Color& color2, REAL angle,
                        BOOL isAngleScalable = FALSE);
    LinearGradientBrush(const RectF& rect, const Color& color1, const Color& color2,
                        LinearGradientMode mode);
    Brush* Clone() const override;

    Status SetLinearColors(const Color& color1, const Color& color2);
    Status GetLinearColors(Color* colors) const;
    Status GetRectangle(RectF* rect) const;
    // WrapModeClamp does not exist for linear gradients: InvalidParameter.
    Status SetWrapMode(WrapMode wrapMode);
    WrapMode GetWrapMode() const { return m_wrapMode; }

protected:
    Status ApplyTo(cairo_t* cr) const override;

private:
    void InitFromAngle(const RectF& rect, REAL angle, bool isAngleScalable);

    PointF m_start, m_end; // where colour 1 and colour 2 lie
    RectF m_rect;
    Color m_colors[2];
    WrapMode m_wrapMode = WrapModeTile;
};

// ---------------------------------------------------------------------------
// PathGradientBrush: the centre colour at the centre point (or inside the
// focus outline, the path scaled by the focus scales about the centre point)
// blending to the surround colours on the path. Nothing is painted outside the
// path.
// ---------------------------------------------------------------------------
class PathGradientBrush : public Brush {
public:
    explicit PathGradientBrush(const GraphicsPath* path);
    PathGradientBrush(const PointF* points, INT count, WrapMode wrapMode = WrapModeClamp);
    Brush* Clone() const override;

    Status SetCenterColor(const Color& color);
    Status GetCenterColor(Color* color) const;
    // One colour per path point; the last colour given repeats for the rest.
    // *count is the number of colours taken.
    Status SetSurroundColors(const Color* colors, INT* count);
    Status GetSurroundColors(Color* colors, INT* count) const;
    INT GetSurroundColorCount() const { return INT(m_surround.size()); }
    Status SetCenterPoint(const PointF& point);
    Status GetCenterPoint(PointF* point) const;
    Status SetFocusScales(REAL xScale, REAL yScale);
    Status GetFocusScales(REAL* xScale, REAL* yScale) const;
    INT GetPointCount() const { return m_path.GetPointCount(); }
    Status GetRectangle(RectF* rect) const;

protected:
    Status ApplyTo(cairo_t* cr) const override;

private:
    void Init(const GraphicsPath& path);
    bool IsEllipse() const;
    bool HasUniformSurround() const;
    Status ApplyRadial(cairo_t* cr) const;
    Status ApplyWedges(cairo_t* cr) const;
    Status ApplyMesh(cairo_t* cr) const;

    GraphicsPath m_path;
    PointF m_centre;
    Color m_centreColor = Color(Color::White);
    std::vector<Color> m_surround; // one per path point
    REAL m_focusX = 0, m_focusY = 0;
    int m_ellipseFigure = 0; // 1 when the path is exactly one AddEllipse
    RectF m_ellipseRect;
};

// ---------------------------------------------------------------------------
// TextureBrush: an image repeated from the world origin.
// ---------------------------------------------------------------------------
class TextureBrush : public Brush {
public:
    explicit TextureBrush(Image* image, WrapMode wrapMode = WrapModeTile);
    Brush* Clone() const override;

    Status SetWrapMode(WrapMode wrapMode);
    WrapMode GetWrapMode() const { return m_wrapMode; }
    Status SetTransform(const Matrix* matrix);
    Status GetTransform(Matrix* matrix) const;
    Status ResetTransform();
    Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
    Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);

protected:
    Status ApplyTo(cairo_t* cr) const override;

private:
    std::shared_ptr<Image> m_image; // a private copy, shared between clones
    WrapMode m_wrapMode;
    Matrix m_transform;
};

} // namespace Gdiplus
