// The shapes of a front panel: Filled Rectangle (218), Rectangle (219),
// Filled Ellipse (220), Ellipse (221), Round Rectangle (98), Filled Round
// Rectangle (53), Line (62) and Arc (109); and GUI Test (70), which ends a
// View chain.
//
// A shape draws on the paint that reaches its View input and then passes
// the paint on through its View output, so that what is linked after it
// draws on top. Its area (input 1, grid squares) lands on the device by the
// paint's frame (ViewUnits.h); outlines take the pen of input 2 at the
// paint's zoom, filled shapes a solid brush of the colour of input 2. A
// shape without an area, a pen or a colour draws nothing, and so does one
// whose area or pen width is not a finite number; the paint goes on in
// every case.
//
// Threads: the GUI thread, holding the graph mutex.
#pragma once

#include "components/gui/GuiBase.h"
#include "components/gui/GuiComponents.h"
#include "components/gui/drawing/ViewUnits.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Pen.h"

// ===========================================================================
// CInstAreaDrawingBase: the paint of every component that draws in the area
// of its input 1, the gradients included: the drawing, then the paint
// passed on unchanged. Not a type of its own.
// ===========================================================================
class CInstAreaDrawingBase : public CInstNamedByGuiTable<CInstGuiBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    void L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom, short index,
                   CInstBase* drawOwner, const Gdiplus::RectF* clip) override; // slot 102 [gui]

protected:
    // Draws in the area's device rectangle (finite numbers) of a paint in
    // `frame`; further inputs are pulled with the paint's stamp unless the
    // type says otherwise. [gui]
    virtual void DrawInArea(Gdiplus::Graphics& graphics, const Gdiplus::RectF& device, int stamp,
                            const pf::gui::ViewFrame& frame)
        = 0;
};

// ===========================================================================
// CInstShapeBase: the pen of a shape. Not a type of its own.
// ===========================================================================
class CInstShapeBase : public CInstAreaDrawingBase {
public:
    using CInstAreaDrawingBase::CInstAreaDrawingBase;

protected:
    // The pen of input 2 at the zoom (pf::gui::PullPen). [gui]
    Gdiplus::Pen* PullPen(int stamp, float zoom);
};

// ===========================================================================
// CInstOutlineShapeBase and CInstFilledShapeBase: a shape drawn with the
// pen of input 2, and one filled with a solid brush of the colour of input
// 2, made for the paint. Not types of their own.
// ===========================================================================
class CInstOutlineShapeBase : public CInstShapeBase {
public:
    using CInstShapeBase::CInstShapeBase;

protected:
    void DrawInArea(Gdiplus::Graphics& graphics, const Gdiplus::RectF& device, int stamp,
                    const pf::gui::ViewFrame& frame) override;
    virtual void Stroke(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, const Gdiplus::RectF& device,
                        int stamp, float zoom)
        = 0;
};

class CInstFilledShapeBase : public CInstShapeBase {
public:
    using CInstShapeBase::CInstShapeBase;

protected:
    void DrawInArea(Gdiplus::Graphics& graphics, const Gdiplus::RectF& device, int stamp,
                    const pf::gui::ViewFrame& frame) override;
    virtual void Fill(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush, const Gdiplus::RectF& device,
                      int stamp, float zoom)
        = 0;
};

// ===========================================================================
// CInstRectangle (219) and CInstFilledRectangle (218): the area's
// rectangle.
// ===========================================================================
class CInstRectangle : public CInstOutlineShapeBase {
public:
    using CInstOutlineShapeBase::CInstOutlineShapeBase;
    ~CInstRectangle() override; // slot 1 [gui]

protected:
    void Stroke(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, const Gdiplus::RectF& device, int stamp,
                float zoom) override;
};

class CInstFilledRectangle : public CInstFilledShapeBase {
public:
    using CInstFilledShapeBase::CInstFilledShapeBase;
    ~CInstFilledRectangle() override; // slot 1 [gui]

protected:
    void Fill(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush, const Gdiplus::RectF& device, int stamp,
              float zoom) override;
};

// ===========================================================================
// CInstEllipse (221) and CInstFilledEllipse (220): the ellipse inscribed
// in the area.
// ===========================================================================
class CInstEllipse : public CInstOutlineShapeBase {
public:
    using CInstOutlineShapeBase::CInstOutlineShapeBase;
    ~CInstEllipse() override; // slot 1 [gui]

protected:
    void Stroke(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, const Gdiplus::RectF& device, int stamp,
                float zoom) override;
};

class CInstFilledEllipse : public CInstFilledShapeBase {
public:
    using CInstFilledShapeBase::CInstFilledShapeBase;
    ~CInstFilledEllipse() override; // slot 1 [gui]

protected:
    void Fill(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush, const Gdiplus::RectF& device, int stamp,
              float zoom) override;
};

// ===========================================================================
// CInstRoundRectangle (98) and CInstFilledRoundRectangle (53): the area's
// rectangle with quarter-arc corners whose squares are input 3's corner
// value wide (grid squares; 1 when input 3 is unlinked).
// ===========================================================================
class CInstRoundRectangle : public CInstOutlineShapeBase {
public:
    using CInstOutlineShapeBase::CInstOutlineShapeBase;
    ~CInstRoundRectangle() override; // slot 1 [gui]

protected:
    void Stroke(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, const Gdiplus::RectF& device, int stamp,
                float zoom) override;
};

class CInstFilledRoundRectangle : public CInstFilledShapeBase {
public:
    using CInstFilledShapeBase::CInstFilledShapeBase;
    ~CInstFilledRoundRectangle() override; // slot 1 [gui]

protected:
    void Fill(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush, const Gdiplus::RectF& device, int stamp,
              float zoom) override;
};

// ===========================================================================
// CInstLine (62): from the area's corner (x, y) to (x + width, y + height);
// a negative width or height runs left or up.
// ===========================================================================
class CInstLine : public CInstOutlineShapeBase {
public:
    using CInstOutlineShapeBase::CInstOutlineShapeBase;
    ~CInstLine() override; // slot 1 [gui]

protected:
    void Stroke(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, const Gdiplus::RectF& device, int stamp,
                float zoom) override;
};

// ===========================================================================
// CInstArc (109): the arc of the ellipse inscribed in the area from the
// start angle (input 3) sweeping the sweep angle (input 4), in degrees
// clockwise from the x axis, not scaled. The angles and the pen are pulled
// with new stamps.
// ===========================================================================
class CInstArc : public CInstShapeBase {
public:
    using CInstShapeBase::CInstShapeBase;
    ~CInstArc() override; // slot 1 [gui]

protected:
    void DrawInArea(Gdiplus::Graphics& graphics, const Gdiplus::RectF& device, int stamp,
                    const pf::gui::ViewFrame& frame) override;
};

// ===========================================================================
// CInstGuiTest (70): View input 0 and output 0, Float input 1 and output 1,
// and no behaviour: nothing passes it, so what is linked after its View
// output is never painted nor reached by the mouse, and its Float output
// answers 0.
// ===========================================================================
class CInstGuiTestBase : public CInstBase {
public:
    using CInstBase::CInstBase;
    ~CInstGuiTestBase() override; // slot 1 [gui]
};

class CInstGuiTest : public CInstNamedByGuiTable<CInstGuiTestBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;
    ~CInstGuiTest() override; // slot 1 [gui]
};
