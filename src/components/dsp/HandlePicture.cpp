/*
 * Shows a component as an off-screen picture with handles, and turns mouse records into handle
 * moves. A press runs through FindItemAt to BeginDrag, which sets m_pCaptured and m_pDragEngine
 * together; moves and the release act only while Dragging() confirms that the engine's capture is
 * still this component's. EndDrag is the common way out for the release, the view change and the
 * destructor. Painting runs from DrawFrontPanel through PaintPictureInBody to PaintPicture, which
 * calls the component's PaintLines last.
 */
#include "components/dsp/HandlePicture.h"

#include <algorithm>
#include <cmath>

#include "codegen/stream/StreamBase.h"
#include "components/dsp/envelopes/Envelopes.h"
#include "core/graph/OutConnector.h"
#include "core/module/InstCustom.h"
#include "engine/Synth.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/DrawHelpers.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/Pen.h"

namespace {

// A pixel coordinate or size truncated toward zero, kept far inside the int
// range (the drawing layer refuses anything that large); NaN gives 0.
int PixelInt(double value)
{
    // Below the int maximum of 2,147,483,647, so the conversion after the clamp is always defined.
    constexpr double kLimit = 1e9;
    // The clamp would hand a NaN through unchanged, and converting that to int is undefined.
    if (std::isnan(value))
        return 0;
    return int(std::clamp(value, -kLimit, kLimit));
}

} // namespace

namespace pf::picture {

float PictureSize(float size, float fallback)
{
    // Tested first because a NaN compares false with both bounds and would pass the clamp.
    // Otherwise 0 becomes 1 and 300 becomes 250.
    if (std::isnan(size))
        return fallback;
    return std::clamp(size, kMinSize, kMaxSize);
}

float UnitParameter(float value, float fallback)
{
    if (std::isnan(value))
        return fallback;
    return std::clamp(value, 0.0f, 1.0f);
}

} // namespace pf::picture

using namespace pf::picture;

// A component deleted in mid-drag would otherwise leave the engine's m_pMouseCaptureInst pointing
// at freed memory.
template <class Base>
CInstHandlePicture<Base>::~CInstHandlePicture()
{
    EndDrag();
}

// ===========================================================================
// Slots
// ===========================================================================

template <class Base>
void CInstHandlePicture<Base>::GetExtent(int& x, int& y, int& width, int& height, float zoom)
{
    // The extent leaves one square free on either side of the body. At grid x 5, zoom 10 and width
    // 12 it runs from 40 to 200, while the body runs from 50 to 190.
    x = PixelInt(double(this->m_gridX) * zoom - zoom);
    y = PixelInt(double(this->m_gridY) * zoom);
    width = PixelInt((double(m_width) + 4) * zoom);
    height = PixelInt((double(m_height) + 2) * zoom);
}

template <class Base>
void CInstHandlePicture<Base>::Reserved14()
{
    EndDrag();
}

template <class Base>
void CInstHandlePicture<Base>::OnLButtonDown(CMouseEvent* event)
{
    if (!event)
        return;
    switch (event->kind) {
    case 0:
        if (TakesPress())
            BeginDrag(*event);
        break;
    case 2:
        if (Dragging())
            OnLButtonUp(0, 0, 0);
        break;
    case 4:
        if (Dragging()) {
            // ClientPoint takes the view origin off and OnMouseMove adds it again, since
            // OnMouseMove is a slot of its own that expects client pixels.
            const Gdiplus::Point client = ClientPoint(*event);
            OnMouseMove(0, client.X, client.Y, event);
        }
        break;
    default:
        break;
    }
}

template <class Base>
bool CInstHandlePicture<Base>::OnLButtonDblClk(float x, float y)
{
    return FindItemAt(x, y) != nullptr;
}

template <class Base>
void CInstHandlePicture<Base>::OnLButtonUp(UINT /*flags*/, int /*x*/, int /*y*/)
{
    EndDrag();
}

template <class Base>
void CInstHandlePicture<Base>::OnMouseMove(UINT /*flags*/, int x, int y, CMouseEvent* event)
{
    if (!Dragging())
        return;
    // The event's zoom serves only when the parent is no CInstCustom. With neither, the zoom stays
    // 0 and the move is dropped below.
    float zoom = event ? event->m_zoom : 0.0f;
    float scrollX = 0.0f;
    float scrollY = 0.0f;
    if (const auto* module = dynamic_cast<const CInstCustom*>(this->GetParent())) {
        zoom = module->GetZoom();
        module->GetViewOrigin(scrollX, scrollY);
    }
    // Written as a negation so that a NaN zoom is turned away too, before the divisions.
    if (!(zoom > 0.0f))
        return;
    // The second zoom term is the square between body and picture. Client x 120 at zoom 10, grid x
    // 5 and no scrolling gives (120 - 50 - 10) / 10 = 6 squares into the picture.
    const float gx = (float(x) - zoom * this->m_gridX - zoom + scrollX) / zoom;
    const float gy = (float(y) - zoom * this->m_gridY - zoom + scrollY) / zoom;
    // The handle moves before the component is told, because OnHandleDragged works from the new
    // position; the repaint comes last and shows both.
    m_pCaptured->Drag(gx, gy, m_width, m_height);
    OnHandleDragged(*m_pCaptured);
    CRedrawRequest request;
    request.component = this;
    m_pDragEngine->Redraw(request);
}

template <class Base>
void CInstHandlePicture<Base>::DrawFrontPanel(float x, float y, Gdiplus::Graphics* graphics, float zoom)
{
    // With a root, x and y are a pixel offset to subtract; without one they are a position in grid
    // squares.
    if (this->GetRoot())
        PaintPictureInBody(graphics, this->m_gridX * zoom - x, this->m_gridY * zoom - y, zoom);
    else
        PaintPictureInBody(graphics, x * zoom, y * zoom, zoom);
}

// ===========================================================================
// The picture
// ===========================================================================

template <class Base>
CGuiDragItem* CInstHandlePicture<Base>::FindItemAt(float x, float y) const
{
    // Where handles overlap, the one added first gets the press, although later ones are painted
    // over it.
    for (const auto& handle : m_handles)
        if (handle->HitTest(x - 1.0f, y - 1.0f, m_width, m_height))
            return handle.get();
    return nullptr;
}

template <class Base>
void CInstHandlePicture<Base>::DrawLine(Gdiplus::Graphics& graphics, float zoom, const Gdiplus::PointF& from,
                                        const Gdiplus::PointF& to) const
{
    Gdiplus::Pen pen(Gdiplus::Color(kLineColour), 0.3f * zoom);
    pen.SetEndCap(Gdiplus::LineCapRound);
    const float w = m_width * zoom;
    const float h = m_height * zoom;
    // Y is flipped because pixels count downwards: a level of 1 lands on pixel row 0, a level of 0
    // on row h.
    graphics.DrawLine(&pen, from.X * w, (1.0f - from.Y) * h, to.X * w, (1.0f - to.Y) * h);
}

template <class Base>
CGuiDragItem* CInstHandlePicture<Base>::AddHandle(std::unique_ptr<CGuiDragItem> handle)
{
    m_handles.push_back(std::move(handle));
    // The pointer stays good when the vector grows, since only the unique_ptrs move and not the
    // handles.
    return m_handles.back().get();
}

template <class Base>
void CInstHandlePicture<Base>::SetPictureSize(float width, float height, float defaultWidth, float defaultHeight)
{
    m_width = PictureSize(width, defaultWidth);
    m_height = PictureSize(height, defaultHeight);
    // The largest width, 250, gives column 252, which still fits a BYTE. Fractions are cut: a
    // width of 12.7 gives column 14.
    for (COutConnector* output : this->m_outputs)
        output->m_pinX = BYTE(int(m_width + 2.0f));
}

// Not a pure query: it drops a handle whose capture was lost. The engine pointer is read only
// while m_pCaptured is set, so it may be null before the first drag.
template <class Base>
bool CInstHandlePicture<Base>::Dragging()
{
    if (m_pCaptured && m_pDragEngine->m_pMouseCaptureInst != this)
        m_pCaptured = nullptr; // the engine's capture went elsewhere meanwhile
    return m_pCaptured != nullptr;
}

template <class Base>
bool CInstHandlePicture<Base>::BeginDrag(const CMouseEvent& event)
{
    // The cast gives null for a missing root or one that is no CSynth, and then no drag can start.
    auto* engine = dynamic_cast<CSynth*>(this->GetRoot());
    if (event.kind != 0 || !engine || Dragging() || engine->m_pMouseCaptureInst)
        return false;
    CGuiDragItem* handle = FindItemAt(event.m_x - this->m_gridX, event.m_y - this->m_gridY);
    if (!handle)
        return false;
    // Nothing is captured until a handle is found, so the early returns above have nothing to
    // undo.
    engine->CaptureMouse();
    engine->m_pMouseCaptureInst = this;
    m_pDragEngine = engine;
    m_pCaptured = handle;
    return true;
}

template <class Base>
void CInstHandlePicture<Base>::EndDrag()
{
    if (!m_pCaptured)
        return;
    // Cleared before the mouse is released, so that a nested call would return at once.
    m_pCaptured = nullptr;
    // If another component has taken the capture meanwhile, it must keep it.
    if (m_pDragEngine->m_pMouseCaptureInst == this) {
        m_pDragEngine->m_pMouseCaptureInst = nullptr;
        m_pDragEngine->ReleaseMouse();
    }
}

template <class Base>
void CInstHandlePicture<Base>::FillBody(Gdiplus::Graphics* graphics, float x, float y, float zoom) const
{
    FillRoundRectangleColor(graphics, kBodyColour, x, y, (m_width + 2) * zoom, (m_height + 2) * zoom, zoom);
}

template <class Base>
void CInstHandlePicture<Base>::PaintPictureInBody(Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    // The inset is whole pixels, not a full square: x 10.5 at zoom 2.75 gives 12.5, truncated to
    // 12.
    const double whole = std::trunc(double(zoom));
    PaintPicture(graphics, zoom, PixelInt(x + whole), PixelInt(y + whole));
}

template <class Base>
Gdiplus::Point CInstHandlePicture<Base>::ClientPoint(const CMouseEvent& event) const
{
    float originX = 0.0f;
    float originY = 0.0f;
    if (const auto* module = dynamic_cast<const CInstCustom*>(this->GetParent()))
        module->GetViewOrigin(originX, originY);
    // The record's own pixel point is preferred; without it the point is worked out from grid
    // squares and the record's zoom.
    if (event.m_pPixel)
        return {PixelInt(event.m_pPixel->X - double(originX)), PixelInt(event.m_pPixel->Y - double(originY))};
    return {PixelInt(double(event.m_x) * event.m_zoom - originX), PixelInt(double(event.m_y) * event.m_zoom - originY)};
}

template <class Base>
void CInstHandlePicture<Base>::PaintPicture(Gdiplus::Graphics* graphics, float zoom, int left, int top)
{
    if (!graphics)
        return;
    Gdiplus::Bitmap bitmap(PixelInt(double(zoom) * m_width), PixelInt(double(zoom) * m_height),
                           Gdiplus::PixelFormat32bppARGB);
    m_pictureStatus = bitmap.GetLastStatus();
    if (m_pictureStatus != Gdiplus::Ok)
        return;
    {
        // The inner block destroys this Graphics before the bitmap is drawn, so the bitmap is no
        // longer being drawn on by then.
        Gdiplus::Graphics picture(&bitmap);
        picture.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
        picture.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
        picture.Clear(Gdiplus::Color(kBodyColour));
        PaintFrameAndHandles(picture, zoom);
        PaintLines(picture, zoom);
    }
    // The caller goes on using this graphics, so its smoothing mode is put back after the copy.
    const Gdiplus::SmoothingMode smoothing = graphics->GetSmoothingMode();
    graphics->SetSmoothingMode(Gdiplus::SmoothingModeNone);
    graphics->DrawImage(&bitmap, left, top);
    graphics->SetSmoothingMode(smoothing);
}

template <class Base>
void CInstHandlePicture<Base>::PaintFrameAndHandles(Gdiplus::Graphics& graphics, float zoom)
{
    const float w = 0.2f * zoom;
    Gdiplus::Pen frame(Gdiplus::Color(kFrameColour), w);
    // The frame is shortened by the pen's width to keep its far edges in the bitmap. At zoom 10
    // and width 12 it ends at 118 and its stroke at 119, of 120 pixels.
    DrawRoundRectangle(&graphics, &frame, 0, 0, m_width * zoom - w, m_height * zoom - w, zoom);
    for (const auto& handle : m_handles)
        handle->Draw(&graphics, zoom, m_width, m_height);
}

// The member bodies are visible only here, so a further base needs its own line here and an extern
// declaration in the header.
template class CInstHandlePicture<CInstEnvBase>;
template class CInstHandlePicture<CInstDynBase2>;
