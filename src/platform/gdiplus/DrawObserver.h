#pragma once
// DrawObserver: what a thread draws, for tests that check geometry rather
// than pixels. Graphics has no virtual calls to override; instead, while an
// observer is installed on a thread, every drawing call that thread makes on
// any Graphics is reported to it once the call has answered: the primitive,
// the pen or brush colour, the geometry the caller gave mapped into device
// space by the world transform in force, and the status the call answered.
// Calls the layer refuses (a coordinate that is not a finite number, a
// negative size, no pen) are reported too, so a test sees what reached the
// layer, not only what it drew.
//
// The program never installs one. [any]: each thread has its own.
#include <string>
#include <vector>

#include "platform/gdiplus/GdiPlusTypes.h"

namespace Gdiplus {

enum class DrawPrimitive {
    Clear,
    Line,
    Lines,
    Rectangle,
    Rectangles,
    Ellipse,
    Arc,
    Bezier,
    Curve,
    Polygon,
    Path,
    Region,
    Image,
    String,
};

struct DrawCall {
    DrawPrimitive primitive = DrawPrimitive::Clear;
    // Filled with a brush (or cleared) rather than stroked with a pen;
    // false for images and text.
    bool filled = false;
    // The pen's colour or a solid brush's (text: its brush's; Clear: the
    // colour); 0 for other brushes and for none.
    ARGB colour = 0;
    // The pen's width (world units) and line join; 0 and miter for fills.
    REAL penWidth = 0;
    LineJoin lineJoin = LineJoinMiter;
    // Device space. Lines, curves, polygons and Bezier: the points as given.
    // Rectangles, ellipses, arcs, images (their destination) and text (its
    // layout rectangle; a point for text at an origin): the corners,
    // top-left first and clockwise in world space, each rectangle of
    // Rectangles in turn. Paths: their points. Regions: their bounds'
    // corners.
    std::vector<PointF> points;
    std::vector<BYTE> types;   // a path's point types; empty otherwise
    std::vector<REAL> numbers; // an arc's start and sweep, a curve's tension
    std::string text;          // the text of String
    Status status = Ok;
};

class DrawObserver {
public:
    virtual ~DrawObserver() = default;
    virtual void OnDraw(const DrawCall& call) = 0;
};

// Installs an observer on the calling thread (null removes it) and answers
// the one installed before.
DrawObserver* SetDrawObserver(DrawObserver* observer);
DrawObserver* GetDrawObserver();

// An observer that keeps every call, installed on the calling thread from
// construction to destruction (the one before is installed again after).
class DrawRecorder : public DrawObserver {
public:
    DrawRecorder();
    ~DrawRecorder() override;
    DrawRecorder(const DrawRecorder&) = delete;
    DrawRecorder& operator=(const DrawRecorder&) = delete;

    void OnDraw(const DrawCall& call) override;

    const std::vector<DrawCall>& Calls() const { return m_calls; }
    // The calls of one primitive, in order.
    std::vector<DrawCall> Of(DrawPrimitive primitive) const;
    // Whether every point of every call is a finite number.
    bool AllPointsFinite() const;
    void Clear() { m_calls.clear(); }

private:
    DrawObserver* m_pPrevious;
    std::vector<DrawCall> m_calls;
};

} // namespace Gdiplus
