/*
 * Collects what a drawing call was given and hands it to the observer of the calling thread. A
 * DrawReport takes the observer, world transform and pen or brush data when it is constructed, its
 * other methods add geometry, numbers and text, and its destructor adds the final status and
 * delivers the record. Observer and nesting count are both per thread, so no locking is involved.
 * Without an observer a report only keeps the count.
 */
#include "platform/gdiplus/DrawObserver.h"

#include <cmath>
#include <cstring>

#include "platform/gdiplus/Graphics_p.h"

namespace Gdiplus {

namespace {

// Not owned: whoever installs an observer keeps it alive until it is replaced.
thread_local DrawObserver* t_observer = nullptr;
// Reports open on the thread: a drawing call made inside another one (an
// image drawn through a colour-transformed copy) is part of the outer call.
thread_local int t_openReports = 0;

// A pen takes precedence over a brush; gradient and texture brushes have no single colour and give
// 0.
ARGB ColourOf(const Pen* pen, const Brush* brush)
{
    Color colour;
    if (pen && pen->GetColor(&colour) == Ok)
        return colour.GetValue();
    const auto* solid = dynamic_cast<const SolidBrush*>(brush);
    if (solid && solid->GetColor(&colour) == Ok)
        return colour.GetValue();
    return 0;
}

} // namespace

DrawObserver* SetDrawObserver(DrawObserver* observer)
{
    DrawObserver* previous = t_observer;
    t_observer = observer;
    return previous;
}

DrawObserver* GetDrawObserver()
{
    return t_observer;
}

// ---------------------------------------------------------------------------
// DrawRecorder
// ---------------------------------------------------------------------------
DrawRecorder::DrawRecorder() : m_pPrevious(SetDrawObserver(this)) {}

// Puts back the pointer saved at construction, so nested recorders must end in reverse order and
// on the thread that made them.
DrawRecorder::~DrawRecorder()
{
    SetDrawObserver(m_pPrevious);
}

void DrawRecorder::OnDraw(const DrawCall& call)
{
    m_calls.push_back(call);
}

std::vector<DrawCall> DrawRecorder::Of(DrawPrimitive primitive) const
{
    std::vector<DrawCall> calls;
    for (const DrawCall& call : m_calls)
        if (call.primitive == primitive)
            calls.push_back(call);
    return calls;
}

// True when nothing was recorded; pen widths and the numbers list are not examined.
bool DrawRecorder::AllPointsFinite() const
{
    for (const DrawCall& call : m_calls)
        for (const PointF& point : call.points)
            if (!std::isfinite(point.X) || !std::isfinite(point.Y))
                return false;
    return true;
}

// ---------------------------------------------------------------------------
// DrawReport
// ---------------------------------------------------------------------------
DrawReport::DrawReport(const Graphics& graphics, DrawPrimitive primitive, const Pen* pen, const Brush* brush)
    : m_graphics(graphics), m_pObserver(t_openReports++ == 0 ? t_observer : nullptr)
{
    // The initializer counts every report but takes the observer only at depth 0, so a nested
    // report has none and its other methods do nothing.
    if (!m_pObserver)
        return;
    m_world = GraphicsAccess::World(graphics);
    m_call.primitive = primitive;
    // Clear has no brush yet counts as filled; text has one yet does not.
    m_call.filled = primitive == DrawPrimitive::Clear || (brush && primitive != DrawPrimitive::String);
    m_call.colour = ColourOf(pen, brush);
    if (pen) {
        m_call.penWidth = pen->GetWidth();
        m_call.lineJoin = pen->GetLineJoin();
    }
}

DrawReport::~DrawReport()
{
    // Undoes the constructor's unconditional increment, so it comes before the early return. The
    // count is already lowered when OnDraw runs, so a report opened inside OnDraw is delivered
    // too.
    --t_openReports;
    if (!m_pObserver)
        return;
    // Read only now, so the report has to outlive the work whose status it carries.
    m_call.status = m_graphics.GetLastStatus();
    m_pObserver->OnDraw(m_call);
}

// Appends, so several boxes accumulate in one record. Under a scale of 2 and a shift of (10, 10),
// the point (3, 4) is stored as (16, 18).
void DrawReport::Points(const PointF* points, INT count)
{
    if (!m_pObserver || !points)
        return;
    for (INT i = 0; i < count; ++i) {
        double x = points[i].X, y = points[i].Y;
        cairo_matrix_transform_point(&m_world, &x, &y);
        m_call.points.emplace_back(REAL(x), REAL(y));
    }
}

// Each corner is mapped on its own, so under a rotation the record holds the turned rectangle, not
// its bounds.
void DrawReport::Box(const RectF& box)
{
    const PointF corners[] = {PointF(box.X, box.Y), PointF(box.X + box.Width, box.Y),
                              PointF(box.X + box.Width, box.Y + box.Height), PointF(box.X, box.Y + box.Height)};
    Points(corners, 4);
}

// Types pair with points by index, which holds as long as the path is the only geometry added to
// the report.
void DrawReport::Path(const GraphicsPath* path)
{
    if (!m_pObserver || !path)
        return;
    const INT count = path->GetPointCount();
    std::vector<PointF> points(size_t(count > 0 ? count : 0));
    m_call.types.resize(points.size());
    if (count > 0) {
        path->GetPathPoints(points.data(), count);
        path->GetPathTypes(m_call.types.data(), count);
    }
    Points(points.data(), count);
}

void DrawReport::Number(REAL value)
{
    if (m_pObserver)
        m_call.numbers.push_back(value);
}

// A negative length means null-terminated; otherwise copying ends at the first null or at length,
// so "abc" with length 10 gives "abc".
void DrawReport::Text(const char* string, INT length)
{
    if (!m_pObserver || !string)
        return;
    m_call.text.assign(string, length < 0 ? std::strlen(string) : strnlen(string, size_t(length)));
}

// Replaces the constructor's choice, which is 0 when there is neither pen nor brush.
void DrawReport::Colour(ARGB colour)
{
    if (m_pObserver)
        m_call.colour = colour;
}

} // namespace Gdiplus
