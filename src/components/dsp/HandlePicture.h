// CInstHandlePicture<Base>: what the Slider (components/gui/controls/Slider.h) and
// ADSR Ctrl (AdsrCtrl.h) share: a stream component drawn in the schematic as
// a picture with drag handles (core/draw/GuiDragItem.h), resized, and
// dragged with the mouse.
//
// The component's body is a black rounded rectangle (width + 2) x (height +
// 2) grid squares at its grid position; the picture, width x height grid
// squares, lies one square in from its top left corner, and the output pins
// one column right of the picture (column width + 2). Width and height stay
// within 1 and 250 squares: stored or asked sizes beyond are brought into
// that range (a NaN size gives the component's default).
//
// The picture: an off-screen bitmap filled black, a frame, the handles and
// the component's own lines (the envelope's segments, the Slider's value
// line), drawn onto the schematic without smoothing. A picture larger than
// the drawing layer's bitmaps allow is not drawn at all.
//
// Dragging. The schematic window hands the component the whole drag
// through one slot, OnLButtonDown, as records in grid squares of the view
// told apart by their kind; this class reads them for every component
// drawn this way, so none can take the press and miss the rest:
// - a press (kind 0) on a handle, while the component takes presses
//   (TakesPress) and no component holds the engine's mouse capture, takes
//   the window's capture, makes this component the captured one and
//   remembers the handle;
// - each move while holding the mouse (kind 4) goes on to OnMouseMove in
//   client pixels, which moves the handle to the pointer, in the parent
//   module's zoom and view origin, then asks the engine to repaint the
//   component (CSynth::Redraw, the window's RepaintComponent);
// - the release to the holder (kind 2) goes on to OnLButtonUp, which ends
//   the drag.
// The component's deletion and the schematic view leaving its module
// mid-drag end it too: the handle is dropped, and the engine's captured
// component and the window's capture are given back when they were this
// component's.
//
// Threads: everything here runs on the GUI thread with the graph mutex held.
#pragma once

#include <memory>
#include <vector>

#include "codegen/stream/StreamBase.h"
#include "components/dsp/envelopes/Envelopes.h"
#include "core/draw/GuiDragItem.h"
#include "platform/gdiplus/GdiPlusTypes.h"

class CMouseEvent;
class CSynth;

namespace pf::picture {

// The picture's lines: ARGB 0xC8FFFF40, 0.3 squares wide, a round cap at
// the end only.
inline constexpr Gdiplus::ARGB kLineColour = 0xC8FFFF40;
// The frame: ARGB 0x80FFFFFF, 0.2 squares wide.
inline constexpr Gdiplus::ARGB kFrameColour = 0x80FFFFFF;
inline constexpr Gdiplus::ARGB kBodyColour = 0xFF000000;
inline constexpr float kMinSize = 1.0f;
inline constexpr float kMaxSize = 250.0f;

// A stored or asked size brought within kMinSize and kMaxSize; NaN gives
// the fallback.
float PictureSize(float size, float fallback);
// A stored parameter brought within 0 and 1; NaN gives the fallback.
float UnitParameter(float value, float fallback);

} // namespace pf::picture

template <class Base>
class CInstHandlePicture : public Base {
public:
    using Base::Base;
    // Ends a drag under way (see the file comment). [gui]
    ~CInstHandlePicture() override;

    // ===== Slots of CInstBase, in slot order ===============================
    // slot 13: x = (grid x - 1) x zoom, y = grid y x zoom, (width + 4) x
    // zoom wide, (height + 2) x zoom high, each truncated. [gui]
    void GetExtent(int& x, int& y, int& width, int& height, float zoom) override;
    // slot 14: the schematic view leaves the module: a drag ends. [gui]
    void Reserved14() override;
    // slot 21: the press, the held moves and the held release of a drag (see
    // the file comment); other kinds do nothing. Final, so that a component
    // drawn this way cannot take the press alone. [gui]
    void OnLButtonDown(CMouseEvent* event) final;
    // slot 22: whether a handle lies at the point (grid squares relative to
    // the grid position). [gui]
    bool OnLButtonDblClk(float x, float y) override;
    bool IsResizable() override { return true; } // slot 42 [gui]
    // slot 43: the drag ends. [gui]
    void OnLButtonUp(UINT flags, int x, int y) override;
    // slot 44: the captured handle to the pointer (client pixels), then the
    // component repainted through the engine. [gui]
    void OnMouseMove(UINT flags, int x, int y, CMouseEvent* event) override;
    // slot 45: the picture onto `graphics` at (grid x x zoom + whole part of
    // zoom - x offset, likewise y), truncated; outside an engine at (x
    // offset x zoom + whole part of zoom, likewise y). [gui]
    void DrawFrontPanel(float x, float y, Gdiplus::Graphics* graphics, float zoom) override;

    // ===== The picture =====================================================
    float GetPictureWidth() const { return m_width; }   // grid squares [gui]
    float GetPictureHeight() const { return m_height; } // [gui]
    // The handles in list order. [gui]
    const std::vector<std::unique_ptr<CGuiDragItem>>& GetHandles() const { return m_handles; }
    // The handle being dragged; null when none. [gui]
    CGuiDragItem* GetCapturedHandle() const { return m_pCaptured; }
    // The first handle, in list order, holding the point (x - 1, y - 1): the
    // point in grid squares relative to the grid position. [gui]
    CGuiDragItem* FindItemAt(float x, float y) const;
    // A line between two points given as fractions of the picture's width
    // and height, y counted upwards from the bottom, in the line pen
    // (pf::picture::kLineColour), onto a graphics whose origin is the
    // picture's top left corner. [gui]
    void DrawLine(Gdiplus::Graphics& graphics, float zoom, const Gdiplus::PointF& from,
                  const Gdiplus::PointF& to) const;
    // The status of the last picture's bitmap: OutOfMemory for one beyond
    // the drawing layer's bitmaps, which then drew nothing. [gui]
    Gdiplus::Status GetPictureStatus() const { return m_pictureStatus; }

protected:
    // The handle joins the list (owned). [gui]
    CGuiDragItem* AddHandle(std::unique_ptr<CGuiDragItem> handle);
    // Width and height through pf::picture::PictureSize, then the outputs
    // placed at column width + 2. [gui]
    void SetPictureSize(float width, float height, float defaultWidth, float defaultHeight);
    // A press on a handle while nothing is dragged and no component holds the
    // engine's capture: takes the capture (see the file comment); whether it
    // did. [gui]
    bool BeginDrag(const CMouseEvent& event);
    // Forgets the handle; gives back the engine's capture and the window's
    // when this component held them. [gui]
    void EndDrag();
    // The black body at a pixel position. [gui]
    void FillBody(Gdiplus::Graphics* graphics, float x, float y, float zoom) const;
    // The picture inside a body at a pixel position: the whole part of the
    // zoom in from its corner, truncated. [gui]
    void PaintPictureInBody(Gdiplus::Graphics* graphics, float x, float y, float zoom);
    // The client pixel point of a record of the schematic window (whose
    // pixel point, and x and y, are in the view), in the parent module's
    // view origin. [gui]
    Gdiplus::Point ClientPoint(const CMouseEvent& event) const;
    // The picture (bitmap, frame, handles, lines) at a pixel position; nothing
    // when the bitmap cannot be made. [gui]
    void PaintPicture(Gdiplus::Graphics* graphics, float zoom, int left, int top);
    // Frame and handles onto a graphics whose origin is the picture's top
    // left corner. [gui]
    void PaintFrameAndHandles(Gdiplus::Graphics& graphics, float zoom);
    // The component's own lines, in the same frame (DrawLine). [gui]
    virtual void PaintLines(Gdiplus::Graphics& graphics, float zoom) = 0;
    // A handle was dragged: the component brings what follows from it up to
    // date. [gui]
    virtual void OnHandleDragged(const CGuiDragItem& /*handle*/) {}
    // Whether a press may begin a drag now; a drag under way goes on to its
    // release whatever this answers. [gui]
    virtual bool TakesPress() const { return true; }

    float m_width = 1.0f;
    float m_height = 1.0f;

private:
    // Whether a drag is under way: a handle is captured and the engine's
    // captured component is still this one (a handle whose capture went
    // elsewhere is dropped). [gui]
    bool Dragging();

    std::vector<std::unique_ptr<CGuiDragItem>> m_handles;
    CGuiDragItem* m_pCaptured = nullptr; // one of m_handles
    CSynth* m_pDragEngine = nullptr;     // the engine of the drag under way
    Gdiplus::Status m_pictureStatus = Gdiplus::Ok;
};

extern template class CInstHandlePicture<CInstEnvBase>;
extern template class CInstHandlePicture<CInstDynBase2>;
