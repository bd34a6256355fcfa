// The components that change how, and for the transforms where, the part of
// a View chain linked after them is drawn: Clip (428), Smooth (224), Scale
// (162), Rotate (107), Translate (84) and Draw Loop (116).
//
// Each sets its state of the Graphics before it passes the paint on and
// puts it back afterwards, so that its effect covers exactly what is linked
// downstream of its View output and no sibling branch. The transforms also
// carry mouse records and hit tests into their children's coordinates and
// redraw regions out of them, and give every value back as it came.
//
// Cursor queries are carried down like hit tests.
//
// A transform the drawing layer refuses (a scale factor of 0, a value that
// is not a finite number) is never applied: the layer answers
// InvalidParameter and leaves the world transform as it was, and the
// component then paints nothing below itself, since a singular transform
// would blank every later drawing of the paint. A redraw region that
// cannot be carried out becomes a redraw of the whole view, so that no
// request is lost. Mouse records and hit tests are carried as computed:
// coordinates that are not finite numbers fall outside every area.
//
// The float inputs of Scale, Rotate, Translate and Draw Loop are pulled
// with new stamps, not with the stamp of the call being handled.
//
// Threads: the GUI thread, holding the graph mutex.
#pragma once

#include <optional>

#include "components/gui/GuiBase.h"
#include "components/gui/GuiComponents.h"
#include "components/gui/drawing/ViewUnits.h"
#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Matrix.h"

// ===========================================================================
// CInstClip (428): drawing below it limited by the area of input 1,
// combined with the current clip by the mode of input 2: 0 and below
// intersect, 1 union, 2 complement (the area minus the current clip), 3
// exclude (the current clip minus the area), 4 and above xor. Without an
// area the paint goes on unchanged.
// ===========================================================================
class CInstClip : public CInstNamedByGuiTable<CInstGuiBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;
    ~CInstClip() override; // slot 1 [gui]

    void L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom, short index,
                   CInstBase* drawOwner, const Gdiplus::RectF* clip) override; // slot 102 [gui]
};

namespace pf::gui {
// The combine mode of a Clip mode number. [rt]
Gdiplus::CombineMode ClipCombineMode(int mode);
} // namespace pf::gui

// ===========================================================================
// CInstSmooth (224): input 1 true draws below it anti-aliased (smoothing
// and text), false aliased with the system's text rendering.
// ===========================================================================
class CInstSmooth : public CInstNamedByGuiTable<CInstGuiBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;
    ~CInstSmooth() override; // slot 1 [gui]

    void L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom, short index,
                   CInstBase* drawOwner, const Gdiplus::RectF* clip) override; // slot 102 [gui]
};

// ===========================================================================
// CInstViewTransformBase: what Scale, Rotate and Translate share. Each call
// pulls the inputs 1 to 3 that the type has (new stamps), then paints the
// children under the changed world transform, hands them mouse records and
// hit tests at their own point, and carries their redraw regions up. Not a
// type of its own.
// ===========================================================================
class CInstViewTransformBase : public CInstNamedByGuiTable<CInstGuiBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    // slot 87: the region carried into the view above on its way up, then
    // given back as it came. [gui]
    void R2L_InvalidateRegion(int stamp, Gdiplus::Region* region, short index) override;
    // slot 101: the record's point carried into the children's view, put
    // back afterwards. [gui]
    void L2R_MouseEvent(int stamp, CMouseEvent* event, short index) override;
    // slot 102: nothing below when the layer refuses the transform. [gui]
    void L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom, short index,
                   CInstBase* drawOwner, const Gdiplus::RectF* clip) override;
    bool L2R_HitTest(int flag, int stamp, float x, float y, short index) override; // slot 103 [gui]
    // slot 180: asked at the children's point, as a hit test is, so that a
    // cursor changes where the press would land. [gui]
    int L2R_GetMouseCursor(int stamp, short index, float x, float y) override;

protected:
    // The float inputs of one call: inputs 1, 2 and 3 (0 where the type has
    // none).
    struct Inputs {
        float first = 0.0f;
        float second = 0.0f;
        float third = 0.0f;
    };
    Inputs PullInputs();

    // A point of the view above (grid squares) in the children's view.
    virtual Gdiplus::PointF ToChildren(const Inputs& inputs, const Gdiplus::PointF& point) const = 0;
    // Sets `matrix` to carry the children's grid squares into those of the
    // view above; not Ok when the inputs make no such matrix.
    virtual Gdiplus::Status ToParent(const Inputs& inputs, Gdiplus::Matrix& matrix) const = 0;
    // Changes the world transform of the Graphics for the children of a
    // paint in `frame`; answers the layer's status (not Ok: unchanged).
    virtual Gdiplus::Status TransformWorld(const Inputs& inputs, Gdiplus::Graphics& graphics,
                                           const pf::gui::ViewFrame& frame) const = 0;
    // The paint clip rectangle the children get: the one that came, by
    // default.
    virtual std::optional<Gdiplus::RectF> ChildClip(const Inputs& inputs, const Gdiplus::RectF& clip,
                                                    const pf::gui::ViewFrame& frame) const;
};

// ===========================================================================
// CInstScale (162): the drawing below it scaled by (x factor, y factor) of
// inputs 1 and 2 on the device, after the transforms above it; points
// reach the children divided by the factors.
// ===========================================================================
class CInstScale : public CInstViewTransformBase {
public:
    using CInstViewTransformBase::CInstViewTransformBase;
    ~CInstScale() override; // slot 1 [gui]

protected:
    Gdiplus::PointF ToChildren(const Inputs& inputs, const Gdiplus::PointF& point) const override;
    Gdiplus::Status ToParent(const Inputs& inputs, Gdiplus::Matrix& matrix) const override;
    Gdiplus::Status TransformWorld(const Inputs& inputs, Gdiplus::Graphics& graphics,
                                   const pf::gui::ViewFrame& frame) const override;
};

// ===========================================================================
// CInstRotate (107): the drawing below it rotated clockwise on the device by
// the angle of input 3 (degrees) about the point where the centre (inputs 1
// and 2, grid squares) is drawn, through the transforms above it; points
// reach the children rotated back about the centre.
// ===========================================================================
class CInstRotate : public CInstViewTransformBase {
public:
    using CInstViewTransformBase::CInstViewTransformBase;
    ~CInstRotate() override; // slot 1 [gui]

protected:
    Gdiplus::PointF ToChildren(const Inputs& inputs, const Gdiplus::PointF& point) const override;
    Gdiplus::Status ToParent(const Inputs& inputs, Gdiplus::Matrix& matrix) const override;
    Gdiplus::Status TransformWorld(const Inputs& inputs, Gdiplus::Graphics& graphics,
                                   const pf::gui::ViewFrame& frame) const override;
};

namespace pf::gui {
// A point rotated about a centre by -degrees (the inverse of a clockwise
// rotation by degrees on the screen); the centre itself stays. [rt]
Gdiplus::PointF RotateBack(const Gdiplus::PointF& point, const Gdiplus::PointF& centre, float degrees);
} // namespace pf::gui

// ===========================================================================
// CInstTranslate (84): the drawing below it moved by (x offset, y offset) of
// inputs 1 and 2 (grid squares of the view above it); points reach the
// children less the offsets, and the children's paint clip rectangle moves
// with them.
// ===========================================================================
class CInstTranslate : public CInstViewTransformBase {
public:
    using CInstViewTransformBase::CInstViewTransformBase;
    ~CInstTranslate() override; // slot 1 [gui]

    // slot 140: the rectangle moved by the offsets, asked above; its
    // answered place written back. [gui]
    bool R2L_GetWndArea(int stamp, float& x, float& y, float& width, float& height, short index) override;

protected:
    Gdiplus::PointF ToChildren(const Inputs& inputs, const Gdiplus::PointF& point) const override;
    Gdiplus::Status ToParent(const Inputs& inputs, Gdiplus::Matrix& matrix) const override;
    Gdiplus::Status TransformWorld(const Inputs& inputs, Gdiplus::Graphics& graphics,
                                   const pf::gui::ViewFrame& frame) const override;
    std::optional<Gdiplus::RectF> ChildClip(const Inputs& inputs, const Gdiplus::RectF& clip,
                                            const pf::gui::ViewFrame& frame) const override;
};

// ===========================================================================
// CInstDrawLoop (116): the chain below output 0 painted once for each value
// from start (input 1) while below end (input 3), in steps of input 2, at
// most 1,001 times a paint (so also with a step of 0 or below); nothing
// when start is not below end. Before each pass the value becomes output
// 1's and a trigger with a new stamp leaves there. The passes carry no draw
// owner.
// ===========================================================================
class CInstDrawLoop : public CInstNamedByGuiTable<CInstGuiBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;
    ~CInstDrawLoop() override; // slot 1 [gui]

    float R2L_GetFloat(int stamp, short index) override; // slot 63: the current value [any]
    void L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom, short index,
                   CInstBase* drawOwner, const Gdiplus::RectF* clip) override; // slot 102 [gui]

    // The most passes of one paint.
    static constexpr int kMaxPasses = 1001;

private:
    float m_current = 0.0f;
};
