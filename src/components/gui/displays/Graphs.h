// The graph components of a front panel: Graph Dots (618), Graph Lines
// (230), the older Graph Lines (163) and Point Array Lines (241), which draw
// a series of values in an area of a View; and Float Array Draw (613), which
// holds a float array and lets a drag draw a line into it.
//
// A graph draws on the paint that reaches its View input and then passes
// the paint on through its View output, with the same arguments whatever it
// drew. Its area (grid squares) lands on the device by the paint's frame
// (ViewUnits.h) as the rectangle R. A value v lands at height
//   centred:      R.y + R.height / 2 - v R.height / 2  (-1..1 span R)
//   not centred:  R.y + R.height - v R.height          (0..1 from the bottom)
// Without an area, a pen or a colour, or with too few values, a graph draws
// nothing. A value that is not a finite number gives no dot, and no line
// reaches it: the layer is never handed such a point.
//
// Threads: paints on the GUI thread; Float Array Draw's triggers on any
// thread that walks the graph. Both hold the graph mutex.
#pragma once

#include <vector>

#include "components/gui/GuiBase.h"
#include "components/gui/GuiComponents.h"
#include "components/gui/drawing/ViewUnits.h"
#include "platform/gdiplus/Graphics.h"

namespace pf::gui {

// Where values land in a graph's device rectangle.
class GraphPlacement {
public:
    GraphPlacement(const Gdiplus::RectF& device, bool centred) : m_device(device), m_centred(centred) {}
    const Gdiplus::RectF& Device() const { return m_device; }
    // The height of a value.
    float Y(float value) const;

private:
    Gdiplus::RectF m_device;
    bool m_centred;
};

// Adds the points to a path as straight segments between neighbours, or,
// with `curve`, as a cardinal curve (default tension) through them; a point
// that is not a finite number breaks the line, so each run of finite points
// is joined on its own. A run of one point adds nothing. [rt]
void AddGraphLine(Gdiplus::GraphicsPath& path, const std::vector<Gdiplus::PointF>& points, bool curve);

} // namespace pf::gui

// ===========================================================================
// CInstGraphBase: the paint of every graph: its drawing, then the paint
// passed on unchanged. Not a type of its own.
// ===========================================================================
class CInstGraphBase : public CInstNamedByGuiTable<CInstGuiBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    void L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom, short index,
                   CInstBase* drawOwner, const Gdiplus::RectF* clip) override; // slot 102 [gui]

protected:
    // Draws the graph of a paint in `frame`; its inputs are pulled with the
    // paint's stamp. [gui]
    virtual void DrawGraph(Gdiplus::Graphics& graphics, int stamp, const pf::gui::ViewFrame& frame) = 0;
    // The values of a FloatArray input, copied: its array, or its float
    // list when it gives no array; empty when it gives neither. [gui]
    std::vector<float> PullValues(int input, int stamp, bool orFloatList);
};

// ===========================================================================
// CInstGraphDots (618): input 1 the values, 2 the area, 3 the colour, 4 the
// radius (grid squares), 5 centring (on while unlinked). Value i of n (n at
// least 2) is a filled disc at x = R.x + R.width i / (n - 1).
// ===========================================================================
class CInstGraphDots : public CInstGraphBase {
public:
    using CInstGraphBase::CInstGraphBase;
    ~CInstGraphDots() override; // slot 1 [gui]

protected:
    void DrawGraph(Gdiplus::Graphics& graphics, int stamp, const pf::gui::ViewFrame& frame) override;
};

// ===========================================================================
// CInstValueLinesBase: the two Graph Lines: input 1 the values (at least
// one), 2 the area, 3 the pen, which is given round joins. Not a type of
// its own.
// ===========================================================================
class CInstValueLinesBase : public CInstGraphBase {
public:
    using CInstGraphBase::CInstGraphBase;

protected:
    void DrawGraph(Gdiplus::Graphics& graphics, int stamp, const pf::gui::ViewFrame& frame) override;
    // Appends the device point of each value; answers whether they are
    // joined by a curve. [gui]
    virtual bool PlaceValues(const std::vector<float>& values, const Gdiplus::RectF& device, int stamp,
                             std::vector<Gdiplus::PointF>& points)
        = 0;
};

// ===========================================================================
// CInstGraphLines (230): input 4 centring, 5 a logarithmic x axis, 6 a
// curve, all off while unlinked. Value i of n lands at x = R.x + t R.width
// with t = i / (n - 1), or with the logarithmic axis
// t = 1 + 0.1 log2(i / (n - 1)): the last value at the right edge, each
// halving of t a tenth of the width further left (value 0 stays at the
// left edge).
// ===========================================================================
class CInstGraphLines : public CInstValueLinesBase {
public:
    using CInstValueLinesBase::CInstValueLinesBase;
    ~CInstGraphLines() override; // slot 1 [gui]

protected:
    bool PlaceValues(const std::vector<float>& values, const Gdiplus::RectF& device, int stamp,
                     std::vector<Gdiplus::PointF>& points) override;
};

// ===========================================================================
// CInstGraphLinesPath (163): the older Graph Lines: always centred, straight
// segments, value i of n at x = R.x + R.width i / n, so the last value
// stands one n-th of the width short of the right edge.
// ===========================================================================
class CInstGraphLinesPath : public CInstValueLinesBase {
public:
    using CInstValueLinesBase::CInstValueLinesBase;
    ~CInstGraphLinesPath() override; // slot 1 [gui]

protected:
    bool PlaceValues(const std::vector<float>& values, const Gdiplus::RectF& device, int stamp,
                     std::vector<Gdiplus::PointF>& points) override;
};

// ===========================================================================
// CInstPointArrayLines (241): input 1 the area, 2 the points (x, y), 3 the
// pen, 4 centring, 5 a curve. The first point's x lands on the left edge
// and the last point's on the right edge; when the two are equal there is
// no horizontal scale and every point lands on the left edge.
// ===========================================================================
class CInstPointArrayLines : public CInstGraphBase {
public:
    using CInstGraphBase::CInstGraphBase;
    ~CInstPointArrayLines() override; // slot 1 [gui]

protected:
    void DrawGraph(Gdiplus::Graphics& graphics, int stamp, const pf::gui::ViewFrame& frame) override;
};

// ===========================================================================
// CInstFloatArrayDraw (613): a float array (output 0) drawn into by a drag.
// Input 0 the size N (kept within 0 to kMaxSize), 1 the index under the
// pointer, 2 the value there, 3 whether a drag is under way, 4 the trigger
// of each step, 5 an array that replaces the values.
//
// A step (input 4) while the drag turns true starts a stroke at the index
// and value; each step of a stroke writes the straight line from the last
// step's element (included) to the new index (excluded) and writes the new
// element itself only when the index did not move, so the element under
// the pointer is written by the next step. Indices are kept within the
// array; nothing is written into an empty array, and no element beyond the
// array's end. A step that changed the array, and a size change, send a
// trigger from output 0; a replacement keeps the size and sends none.
//
// Stored: the element count (u32) and the elements as floats.
// ===========================================================================
class CInstFloatArrayDraw : public CInstNamedByGuiTable<CInstBase> {
public:
    // The largest array, a size that fits any front panel's drawing.
    static constexpr int kMaxSize = 65536;

    using CInstNamedByGuiTable::CInstNamedByGuiTable;
    ~CInstFloatArrayDraw() override; // slot 1 [gui]

    // A count beyond the data throws the archive's end-of-file error;
    // elements beyond kMaxSize are read and dropped. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override; // slot 23
    void SaveData(CArchive& archive) override;                    // slot 24 [gui]
    void L2R_TriggerId(int stamp, short index) override;          // slot 91 [any]
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override; // slot 159: the array [any]

private:
    void Resize(int stamp);
    void Step(int stamp);
    void Replace(int stamp);
    // Input 1's index kept within the array; -1 for an empty array.
    int PullIndex(int stamp);
    void SendTrigger(int stamp);

    CFloatArray m_array;
    int m_lastIndex = 0;
    float m_lastValue = 0.0f;
    bool m_bDragging = false;
    bool m_bDrawing = false;
};
