#pragma once
// Pens: width in world units (it follows the world transform), never thinner
// than one device pixel when drawn. A negative width draws as its magnitude.
// A setter that fails leaves the pen as it was, still fit to draw; only a pen
// made without a brush has nothing to draw with.
#include <memory>
#include <vector>

#include "platform/gdiplus/GdiPlusTypes.h"

namespace Gdiplus {

class Brush;

class Pen {
public:
    explicit Pen(const Color& color, REAL width = 1.0f);
    explicit Pen(const Brush* brush, REAL width = 1.0f);
    Pen(const Pen& other);
    Pen& operator=(const Pen& other);
    ~Pen();

    Pen* Clone() const;

    Status SetWidth(REAL width);
    REAL GetWidth() const { return m_width; }
    Status SetColor(const Color& color);
    Status GetColor(Color* color) const;
    // A pen painted with a brush; GetBrush returns a new copy for the caller.
    Status SetBrush(const Brush* brush);
    Brush* GetBrush() const;
    PenType GetPenType() const;

    // Solid 0, Dash {3,1}, Dot {1,1}, DashDot {3,1,1,1}, DashDotDot
    // {3,1,1,1,1,1}, in pen widths; Custom comes from SetDashPattern.
    Status SetDashStyle(DashStyle dashStyle);
    DashStyle GetDashStyle() const { return m_dashStyle; }
    // Dash and gap lengths in pen widths, all above 0; sets DashStyleCustom.
    Status SetDashPattern(const REAL* dashArray, INT count);
    INT GetDashPatternCount() const;
    Status GetDashPattern(REAL* dashArray, INT count) const;
    Status SetDashOffset(REAL dashOffset);
    REAL GetDashOffset() const { return m_dashOffset; }
    Status SetDashCap(DashCap dashCap);
    DashCap GetDashCap() const { return m_dashCap; }

    Status SetStartCap(LineCap startCap);
    Status SetEndCap(LineCap endCap);
    Status SetLineCap(LineCap startCap, LineCap endCap, DashCap dashCap);
    LineCap GetStartCap() const { return m_startCap; }
    LineCap GetEndCap() const { return m_endCap; }

    Status SetLineJoin(LineJoin lineJoin);
    LineJoin GetLineJoin() const { return m_lineJoin; }
    Status SetMiterLimit(REAL miterLimit);
    REAL GetMiterLimit() const { return m_miterLimit; }
    Status SetAlignment(PenAlignment penAlignment);
    PenAlignment GetAlignment() const { return m_alignment; }

    Status GetLastStatus() const { return m_lastStatus; }

private:
    friend struct PenAccess;

    Status SetStatus(Status status) const { return m_lastStatus = status; }

    Color m_color;
    std::unique_ptr<Brush> m_brush; // none: a solid pen of m_color
    REAL m_width = 1.0f;
    DashStyle m_dashStyle = DashStyleSolid;
    std::vector<REAL> m_customDash;
    REAL m_dashOffset = 0;
    DashCap m_dashCap = DashCapFlat;
    LineCap m_startCap = LineCapFlat;
    LineCap m_endCap = LineCapFlat;
    LineJoin m_lineJoin = LineJoinMiter;
    REAL m_miterLimit = 10.0f;
    PenAlignment m_alignment = PenAlignmentCenter;
    bool m_hasPaint = true; // false when made from no brush
    mutable Status m_lastStatus = Ok;
};

} // namespace Gdiplus
