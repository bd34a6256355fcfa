/*
 * Draws series of values or points into a View area as dots, lines or curves, and holds a float
 * array that a drag can draw into. On a paint, the shared base lets the concrete graph pull its
 * inputs with the paint's stamp, turns them into device points and draws them, then passes the
 * paint on. The line graphs collect their points first and stroke them as one path, split wherever
 * a point is not finite. The drawable array is driven by triggers instead: these resize it, extend
 * a stroke or replace its values, and the stroke remembers its last index and value between steps.
 */
#include "components/gui/displays/Graphs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "components/gui/PaintInputs_p.h"
#include "components/shared/SmallContainers.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Pen.h"
#include "platform/mfc/Archive.h"

namespace {

// The inputs of the graphs after the View input.
enum : int { kValuesInput = 1, kAreaInput = 2, kPenOrColourInput = 3 };
enum : int { kDotRadiusInput = 4, kDotCentreInput = 5 };
enum : int { kLinesCentreInput = 4, kLinesLogInput = 5, kLinesCurveInput = 6 };
// The area is input 1 here, where the other graphs have their values, so the shared input numbers
// above do not fit this component.
enum : int { kPointsAreaInput = 1, kPointsInput = 2, kPointsPenInput = 3, kPointsCentreInput = 4, kPointsCurveInput = 5 };
// Float Array Draw's inputs.
enum : short { kSizeInput = 0, kIndexInput = 1, kValueInput = 2, kDragInput = 3, kStepInput = 4, kReplaceInput = 5 };

// Draws the points as one path with the pen. [gui]
void StrokeGraph(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, const std::vector<Gdiplus::PointF>& points,
                 bool curve)
{
    Gdiplus::GraphicsPath path;
    pf::gui::AddGraphLine(path, points, curve);
    // The path stays empty when no run has two finite points, for example with a single value;
    // nothing is drawn then.
    if (path.GetPointCount() > 0)
        graphics.DrawPath(&pen, &path);
}

// x = R.x + t R.width for value i of n (n at least 2), t spread evenly or
// on the logarithmic axis.
float GraphLinesX(const Gdiplus::RectF& device, int i, int n, bool logX)
{
    // The first value is placed without the formula: for n = 1 the division below would be 0 / 0,
    // and on the logarithmic axis log2(0) is minus infinity.
    if (i == 0)
        return device.X;
    float t = float(i) / float(n - 1);
    // With n = 9, value 4 has t = 0.5 and log2(t) = -1, so it lands at 0.9 of the width; value 8
    // has t = 1 and stays at the right edge.
    if (logX)
        t = 1.0f + 0.1f * std::log2(t);
    return device.X + t * device.Width;
}

} // namespace

// ===========================================================================
// pf::gui::GraphPlacement, AddGraphLine
// ===========================================================================

float pf::gui::GraphPlacement::Y(float value) const
{
    // Device y grows downwards, so the value is subtracted. With Y = 10 and Height = 100, the
    // value 0.5 lands at 10 + 50 - 25 = 35 when centred and at 10 + 100 - 50 = 60 when not. Values
    // outside the range are not clamped and land outside the rectangle.
    if (m_centred)
        return m_device.Y + m_device.Height * 0.5f - value * m_device.Height * 0.5f;
    return m_device.Y + m_device.Height - value * m_device.Height;
}

void pf::gui::AddGraphLine(Gdiplus::GraphicsPath& path, const std::vector<Gdiplus::PointF>& points, bool curve)
{
    size_t begin = 0;
    // Each pass skips non-finite points, then takes the longest finite run [begin, end). With
    // points 0, 1, 3, 4 and 5 finite and 2 not, the runs are [0, 2) and [3, 6).
    while (begin < points.size()) {
        while (begin < points.size() && !IsFinite(points[begin]))
            ++begin;
        size_t end = begin;
        while (end < points.size() && IsFinite(points[end]))
            ++end;
        if (end - begin >= 2) {
            // A new figure keeps this run from being joined to the end of the run before it.
            path.StartFigure();
            if (curve)
                path.AddCurve(&points[begin], INT(end - begin));
            else
                path.AddLines(&points[begin], INT(end - begin));
        }
        begin = end;
    }
}

// ===========================================================================
// CInstGraphBase
// ===========================================================================

void CInstGraphBase::L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom, short index,
                               CInstBase* drawOwner, const Gdiplus::RectF* clip)
{
    // Without a graphics object the drawing is skipped, but the paint still goes on to the base
    // with its arguments untouched.
    if (graphics)
        DrawGraph(*graphics, stamp, pf::gui::ViewFrame(zoom, x, y));
    CInstGuiBase::L2R_Paint(stamp, graphics, x, y, zoom, index, drawOwner, clip);
}

std::vector<float> CInstGraphBase::PullValues(int input, int stamp, bool orFloatList)
{
    CInConnector* connector = GetInput(input);
    if (!connector)
        return {};
    // A non-null array wins even when it is empty; the float list is asked for only when there is
    // no array at all.
    if (const CFloatArray* array = connector->GetFloatArray(stamp))
        return *array;
    if (orFloatList) {
        if (const CFloatBuffer* list = connector->GetGraph(stamp))
            return std::vector<float>(list->m_pData, list->m_pData + list->m_count);
    }
    return {};
}

// ===========================================================================
// CInstGraphDots
// ===========================================================================

CInstGraphDots::~CInstGraphDots() = default;

void CInstGraphDots::DrawGraph(Gdiplus::Graphics& graphics, int stamp, const pf::gui::ViewFrame& frame)
{
    const std::vector<float> values = PullValues(kValuesInput, stamp, true);
    const int n = int(values.size());
    // Two values are the least that work: the x position below divides by n - 1.
    if (n < 2)
        return;
    const auto device = pf::gui::PullDeviceArea(*this, kAreaInput, stamp, frame);
    const auto colour = pf::gui::PullColour(*this, kPenOrColourInput, stamp);
    if (!device || !colour)
        return;
    const float r = pf::gui::PullFloat(*this, kDotRadiusInput, stamp) * frame.Zoom();
    const bool centred = pf::gui::IsLinked(*this, kDotCentreInput) ? pf::gui::PullBoolean(*this, kDotCentreInput, stamp)
                                                                    : true;
    // The radius is shared by all dots, so it is checked once here; the loop checks each centre on
    // its own, and one bad value costs only its own dot.
    if (!std::isfinite(r))
        return;
    const pf::gui::GraphPlacement place(*device, centred);
    const Gdiplus::SolidBrush brush{Gdiplus::Color(*colour)};
    for (int i = 0; i < n; ++i) {
        const Gdiplus::PointF centre(device->X + device->Width * float(i) / float(n - 1), place.Y(values[size_t(i)]));
        if (pf::gui::IsFinite(centre))
            graphics.FillEllipse(&brush, centre.X - r, centre.Y - r, 2 * r, 2 * r);
    }
}

// ===========================================================================
// CInstValueLinesBase, CInstGraphLines, CInstGraphLinesPath
// ===========================================================================

void CInstValueLinesBase::DrawGraph(Gdiplus::Graphics& graphics, int stamp, const pf::gui::ViewFrame& frame)
{
    // False: a float list on this input is not accepted, unlike for the dots, and counts as no
    // values.
    const std::vector<float> values = PullValues(kValuesInput, stamp, false);
    if (values.empty())
        return;
    const auto device = pf::gui::PullDeviceArea(*this, kAreaInput, stamp, frame);
    Gdiplus::Pen* pen = pf::gui::PullPen(*this, kPenOrColourInput, stamp, frame.Zoom());
    if (!device || !pen)
        return;
    // The join is set through the pulled pointer, on the pen object itself and not on a copy.
    pen->SetLineJoin(Gdiplus::LineJoinRound);
    std::vector<Gdiplus::PointF> points;
    points.reserve(values.size());
    const bool curve = PlaceValues(values, *device, stamp, points);
    StrokeGraph(graphics, *pen, points, curve);
}

CInstGraphLines::~CInstGraphLines() = default;

bool CInstGraphLines::PlaceValues(const std::vector<float>& values, const Gdiplus::RectF& device, int stamp,
                                  std::vector<Gdiplus::PointF>& points)
{
    const bool centred = pf::gui::PullBoolean(*this, kLinesCentreInput, stamp);
    const bool logX = pf::gui::PullBoolean(*this, kLinesLogInput, stamp);
    const bool curve = pf::gui::PullBoolean(*this, kLinesCurveInput, stamp);
    const pf::gui::GraphPlacement place(device, centred);
    const int n = int(values.size());
    for (int i = 0; i < n; ++i)
        points.emplace_back(GraphLinesX(device, i, n, logX), place.Y(values[size_t(i)]));
    return curve;
}

CInstGraphLinesPath::~CInstGraphLinesPath() = default;

bool CInstGraphLinesPath::PlaceValues(const std::vector<float>& values, const Gdiplus::RectF& device,
                                      int /*stamp*/, std::vector<Gdiplus::PointF>& points)
{
    const pf::gui::GraphPlacement place(device, true);
    const float n = float(values.size());
    // Dividing by n rather than n - 1 needs no special case for one value: with 4 values on a
    // width of 100 the offsets are 0, 25, 50 and 75.
    for (size_t i = 0; i < values.size(); ++i)
        points.emplace_back(device.X + device.Width * float(i) / n, place.Y(values[i]));
    return false;
}

// ===========================================================================
// CInstPointArrayLines
// ===========================================================================

CInstPointArrayLines::~CInstPointArrayLines() = default;

void CInstPointArrayLines::DrawGraph(Gdiplus::Graphics& graphics, int stamp, const pf::gui::ViewFrame& frame)
{
    const auto device = pf::gui::PullDeviceArea(*this, kPointsAreaInput, stamp, frame);
    Gdiplus::Pen* pen = pf::gui::PullPen(*this, kPointsPenInput, stamp, frame.Zoom());
    CInConnector* input = GetInput(kPointsInput);
    const CPointBuffer* data = input ? input->GetPointArray(stamp) : nullptr;
    if (!device || !pen || !data || data->m_count < 1)
        return;
    const bool centred = pf::gui::PullBoolean(*this, kPointsCentreInput, stamp);
    const bool curve = pf::gui::PullBoolean(*this, kPointsCurveInput, stamp);
    const pf::gui::GraphPlacement place(*device, centred);
    const float first = data->m_pData[0].x;
    // The span is negative when the points run from high x to low x; the division below then still
    // puts the first at the left edge and the last at the right. Points with an x outside the two
    // ends land outside the area.
    const float span = data->m_pData[data->m_count - 1].x - first;
    std::vector<Gdiplus::PointF> points;
    points.reserve(size_t(data->m_count));
    for (int i = 0; i < data->m_count; ++i) {
        const CPointBuffer::Point& point = data->m_pData[i];
        // A first or last x that is not finite makes the computed x values NaN, and the path
        // building then drops those points.
        const float x = span != 0.0f ? device->X + (point.x - first) / span * device->Width : device->X;
        points.emplace_back(x, place.Y(point.y));
    }
    StrokeGraph(graphics, *pen, points, curve);
}

// ===========================================================================
// CInstFloatArrayDraw
// ===========================================================================

CInstFloatArrayDraw::~CInstFloatArrayDraw() = default;

void CInstFloatArrayDraw::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    uint32_t count = 0;
    archive >> count;
    const size_t stored = archive.CheckCount(count, sizeof(float));
    m_array.clear();
    // The reservation is capped, so a large stored count does not reserve more than can be kept.
    m_array.reserve(std::min(stored, size_t(kMaxSize)));
    // The loop runs over all stored elements, also those not kept, so that the archive ends up
    // behind the array and later reads start at the right place.
    for (size_t i = 0; i < stored; ++i) {
        float value = 0.0f;
        archive >> value;
        if (i < size_t(kMaxSize))
            m_array.push_back(value);
    }
}

void CInstFloatArrayDraw::SaveData(CArchive& archive)
{
    archive << uint32_t(m_array.size());
    for (float value : m_array)
        archive << value;
}

void CInstFloatArrayDraw::L2R_TriggerId(int stamp, short index)
{
    switch (index) {
    case kSizeInput:
        Resize(stamp);
        break;
    case kStepInput:
        Step(stamp);
        break;
    case kReplaceInput:
        Replace(stamp);
        break;
    default: // the index, the value and the drag are read by the steps
        break;
    }
}

CFloatArray* CInstFloatArrayDraw::R2L_GetFloatArray(int /*stamp*/, short /*index*/)
{
    // The address is that of the member itself. The swaps in the steps and in the replacement
    // exchange its contents, so the address stays the same while the element storage may change.
    return &m_array;
}

void CInstFloatArrayDraw::Resize(int stamp)
{
    // A negative size becomes 0. Growing keeps the old elements and appends zeros; shrinking cuts
    // off the end. An unchanged size returns early and sends no trigger.
    const int size = std::clamp(pf::gui::PullInt(*this, kSizeInput, stamp), 0, kMaxSize);
    if (size_t(size) == m_array.size())
        return;
    m_array.resize(size_t(size), 0.0f);
    SendTrigger(stamp);
}

int CInstFloatArrayDraw::PullIndex(int stamp)
{
    // The empty case must be handled first: the upper bound would be -1, below the lower one,
    // which std::clamp does not allow.
    if (m_array.empty())
        return -1;
    return std::clamp(pf::gui::PullInt(*this, kIndexInput, stamp), 0, int(m_array.size()) - 1);
}

void CInstFloatArrayDraw::Step(int stamp)
{
    const bool drag = pf::gui::PullBoolean(*this, kDragInput, stamp);
    // Entered unless a running stroke simply continues. A drag that has just begun records its
    // start and falls through, so the same step already writes its first element; a drag that has
    // ended closes the stroke.
    if (!(m_bDragging && drag)) {
        if (drag) {
            m_lastIndex = PullIndex(stamp);
            m_lastValue = pf::gui::PullFloat(*this, kValueInput, stamp);
            m_bDrawing = m_bDragging = true;
        } else if (m_bDragging) {
            m_bDrawing = m_bDragging = false;
        }
    }
    if (!m_bDrawing)
        return;
    const float value = pf::gui::PullFloat(*this, kValueInput, stamp);
    const int index = PullIndex(stamp);
    if (index < 0)
        return;
    // The stroke is drawn into a copy so that it can be compared with the current array, and a
    // trigger goes out only for a real change.
    CFloatArray copy = m_array;
    const int size = int(copy.size());
    if (index == m_lastIndex) {
        copy[size_t(index)] = value;
    } else {
        const int step = index > m_lastIndex ? 1 : -1;
        const float rise = value - m_lastValue;
        const float run = float(index - m_lastIndex);
        // From index 2 at 0.0 to index 5 at 0.9 this writes 0.0, 0.3 and 0.6 to elements 2, 3 and
        // 4. The bounds check is needed because the last index can be -1, from a stroke begun on
        // an empty array, or lie past the end after a shrink.
        for (int k = m_lastIndex; k != index; k += step)
            if (k >= 0 && k < size)
                copy[size_t(k)] = m_lastValue + float(k - m_lastIndex) * rise / run;
    }
    // Compared bit for bit: a stored NaN is no change.
    if (std::memcmp(copy.data(), m_array.data(), copy.size() * sizeof(float)) != 0) {
        // The new array is in place before the trigger, so a receiver that pulls output 0 in
        // response sees the changed values.
        m_array.swap(copy);
        SendTrigger(stamp);
    }
    // Updated even when nothing changed, so the next segment starts from here.
    m_lastIndex = index;
    m_lastValue = value;
}

void CInstFloatArrayDraw::Replace(int stamp)
{
    CInConnector* input = GetInput(kReplaceInput);
    if (!input)
        return;
    CFloatArray values;
    if (const CFloatBuffer* list = input->GetGraph(stamp))
        values.assign(list->m_pData, list->m_pData + list->m_count);
    else if (const CFloatArray* array = input->GetFloatArray(stamp))
        values = *array;
    else
        return;
    // The current size wins: for an array of 4, six incoming values lose their last two, and two
    // incoming values are followed by two zeros.
    values.resize(m_array.size(), 0.0f);
    m_array.swap(values);
}

void CInstFloatArrayDraw::SendTrigger(int stamp)
{
    if (COutConnector* output = GetOutput(0))
        output->SendTrigger(stamp);
}
