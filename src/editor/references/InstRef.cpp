/*
 * Answers the editor's questions about one schematic component and passes changes on to it,
 * turning drawing-surface pixels into grid squares and back by the zoom. Each operation first
 * deals with the empty reference, mostly by testing the pointer, otherwise through a helper that
 * already did. Geometry builds up in steps: the whole-square grid rectangle is scaled to pixels,
 * and the body and the hit squares are cut from that. Mouse operations pack one event record and
 * report whether the component marked it handled. Connector operations share one number space,
 * inputs first, and subtract the input count to reach an output.
 */
#include "editor/references/InstRef.h"

#include <algorithm>

#include "core/graph/InstBase.h"
#include "core/graph/Link.h"
#include "core/graph/ValueRecords.h"
#include "core/module/InstCustom.h"
#include "core/symbol/Symbol.h"

using Gdiplus::PointF;
using Gdiplus::RectF;

namespace {

// The type ids the reference tells apart.
constexpr int kInstRefModuleTypeId = 1;
constexpr int kWirelessOutputId = 401;
constexpr int kWirelessInputId = 402;
constexpr int kModuleWirelessOutputId = 419;

// The smallest size a component is given, in grid squares.
constexpr int kMinSize = 2;

// Contains leaves out the right and bottom edges, so two squares that share an edge never both
// claim a pixel on it.
bool InSquare(int px, int py, float left, float top, float side)
{
    return RectF(left, top, side, side).Contains(float(px), float(py));
}

} // namespace

// ===========================================================================
// Identity
// ===========================================================================

CInstCustom* CInstRef::Module() const
{
    // The cast can still give null for a component that calls itself a module but is of another
    // class, so callers test the result rather than rely on IsModule.
    return m_pInst && m_pInst->IsModule() ? dynamic_cast<CInstCustom*>(m_pInst) : nullptr;
}

bool CInstRef::IsModule() const
{
    return m_pInst && m_pInst->IsModule();
}

int CInstRef::GetTypeId() const
{
    if (!m_pInst)
        return -1;
    // The module test comes before the symbol is looked at, so a module answers 1 whether or not
    // it has a symbol.
    if (m_pInst->IsModule())
        return kInstRefModuleTypeId;
    return m_pInst->GetSymbol() ? m_pInst->GetSymbol()->GetTypeId() : -1;
}

bool CInstRef::IsWireless() const
{
    // A module is given -1, which equals none of the wireless ids.
    const int id = IsModule() ? -1 : GetTypeId();
    return id == kWirelessOutputId || id == kWirelessInputId || id == kModuleWirelessOutputId;
}

bool CInstRef::IsWirelessOutput() const
{
    const int id = IsModule() ? -1 : GetTypeId();
    return id == kWirelessOutputId || id == kModuleWirelessOutputId;
}

bool CInstRef::IsModuleConnectorComponent() const
{
    if (!m_pInst)
        return false;
    // The questions are crossed: a component standing for a module's output receives the signal on
    // an input of its own, and the reverse for a module's input. A component with one of each
    // counts 2 and is refused.
    int count = 0;
    for (int i = 0; i < m_pInst->GetInputCount(); ++i)
        count += m_pInst->IsModuleOutput(short(i)) ? 1 : 0;
    for (int j = 0; j < m_pInst->GetOutputCount(); ++j)
        count += m_pInst->IsModuleInput(short(j)) ? 1 : 0;
    return count == 1;
}

bool CInstRef::IsResizable() const
{
    return m_pInst && m_pInst->IsResizable();
}

bool CInstRef::IsValueBox() const
{
    return m_pInst && m_pInst->IsValueBox();
}

void CInstRef::StartEdit() const
{
    if (m_pInst)
        m_pInst->StartEdit();
}

int CInstRef::GetEditCursorId(int x, int y) const
{
    if (!m_pInst)
        return 0;
    return m_pInst->GetEditMode(x, y) == 1 ? kEditCursorId : kPlainCursorId;
}

CInstRef CInstRef::GetParent() const
{
    return CInstRef(m_pInst ? m_pInst->GetParent() : nullptr);
}

// ===========================================================================
// Geometry
// ===========================================================================

Gdiplus::Rect CInstRef::GetGridRect() const
{
    // The rectangle starts as all zeros, which is what an empty reference returns.
    Gdiplus::Rect rect;
    if (m_pInst)
        m_pInst->GetExtent(rect.X, rect.Y, rect.Width, rect.Height, 1.0f);
    return rect;
}

RectF CInstRef::GetPixelRect(float zoom) const
{
    const Gdiplus::Rect grid = GetGridRect();
    // The values were cut to whole squares before scaling, so the edges fall on multiples of the
    // zoom.
    return RectF(
        float(grid.X) * zoom, float(grid.Y) * zoom, float(grid.Width) * zoom, float(grid.Height) * zoom);
}

RectF CInstRef::GetBodyRect(float zoom) const
{
    RectF body = GetPixelRect(zoom);
    CInstCustom* module = Module();
    // The top-left corner stays and only the far edges move in. At zoom 10, a bordered module of 8
    // x 6 squares shrinks from 80 x 60 pixels to 50 x 50.
    if (module && module->HasBorder()) {
        body.Width -= 3.0f * zoom;
        body.Height -= zoom;
    }
    return body;
}

RectF CInstRef::GetPanelRect(float zoom) const
{
    CInstCustom* module = Module();
    if (!module)
        return RectF();
    return RectF(module->GetPanelX() * zoom, module->GetPanelY() * zoom, module->GetPanelWidth() * zoom,
        module->GetPanelHeight() * zoom);
}

void CInstRef::SetPanelRect(float x, float y, float width, float height, float zoom) const
{
    // The zoom is a divisor here and must not be 0.
    if (CInstCustom* module = Module())
        module->SetPanelRect(x / zoom, y / zoom, width / zoom, height / zoom);
}

PointF CInstRef::GetModuleInset(float zoom) const
{
    return IsModule() ? PointF(2.0f * zoom, 0.0f) : PointF();
}

bool CInstRef::PrecedesInGrid(const CInstRef& other) const
{
    if (!m_pInst || !other.m_pInst)
        return false;
    const CInstBase& a = *m_pInst;
    const CInstBase& b = *other.m_pInst;
    // Ordered by column, then by row: (2, 9) precedes (3, 0), and (3, 0) precedes (3, 1). Two
    // components at the same place precede each other in neither direction, so the test can serve
    // as a strict sort order.
    return a.m_gridX < b.m_gridX || (a.m_gridX == b.m_gridX && a.m_gridY < b.m_gridY);
}

bool CInstRef::HitResizeHandle(int px, int py, float zoom) const
{
    if (!IsResizable())
        return false;
    const RectF rect = GetPixelRect(zoom);
    // At zoom 10 with the corner at (100, 60), the square takes x 90 to 100 and y 50 to 60. The
    // extra pixel of side lets the corner pixel itself count, although the rectangle's own
    // half-open test would leave it out.
    return InSquare(px, py, rect.GetRight() - zoom, rect.GetBottom() - zoom, zoom + 1.0f);
}

bool CInstRef::HitPropertiesButton(int px, int py, float zoom) const
{
    CInstCustom* module = Module();
    if (!module || !module->HasPropertiesGui())
        return false;
    const RectF rect = GetPixelRect(zoom);
    // At zoom 10 with the corner at (100, 60), this takes x 70 to 89 and y 40 to 59. That lies in
    // the three-square strip GetBodyRect cuts off a bordered module's right side.
    return InSquare(px, py, rect.GetRight() - 3.0f * zoom, rect.GetBottom() - 2.0f * zoom, 2.0f * zoom);
}

// ===========================================================================
// Moving and sizing
// ===========================================================================

void CInstRef::MoveBy(int dx, int dy, float zoom) const
{
    if (!m_pInst)
        return;
    // Reserved14 and Reserved15 bracket the change. Keep them paired: a return added between them
    // would skip the second call.
    m_pInst->Reserved14();
    m_pInst->MoveBy(dx, dy, zoom);
    m_pInst->Reserved15();
}

void CInstRef::GrowBy(float dw, float dh) const
{
    if (!m_pInst)
        return;
    const Gdiplus::Rect grid = GetGridRect();
    // Adding 0.5 before the cut rounds to the nearest square: width 5 grown by 0.4 stays 5, by 0.5
    // becomes 6. A large shrink, such as 3 by -4, gives 0 and is raised to 2.
    const int width = std::max(kMinSize, int(float(grid.Width) + dw + 0.5f));
    const int height = std::max(kMinSize, int(float(grid.Height) + dh + 0.5f));
    SetSize(width, height);
}

void CInstRef::SetSize(int width, int height) const
{
    if (!m_pInst)
        return;
    m_pInst->Reserved14();
    // SetWidth takes both dimensions, despite its name. The minimum is applied here too because
    // callers can reach SetSize without going through GrowBy.
    m_pInst->SetWidth(float(std::max(kMinSize, width)), float(std::max(kMinSize, height)));
    m_pInst->Reserved15();
}

// ===========================================================================
// Mouse
// ===========================================================================

PointF CInstRef::GetLocalPoint(int px, int py, float zoom) const
{
    if (!m_pInst)
        return PointF();
    // At zoom 10, a component at grid x 4 sees pixel 55 as (55 - 40) / 10 = 1.5 squares from its
    // left edge.
    return PointF((float(px) - zoom * float(m_pInst->m_gridX)) / zoom,
        (float(py) - zoom * float(m_pInst->m_gridY)) / zoom);
}

bool CInstRef::DoubleClick(int px, int py, float zoom) const
{
    if (!m_pInst)
        return false;
    // The component gets a point relative to itself here, whereas Dispatch sends squares measured
    // from the drawing surface's origin.
    const PointF local = GetLocalPoint(px, py, zoom);
    return m_pInst->OnLButtonDblClk(local.X, local.Y);
}

bool CInstRef::HitTestFrontPanel(int px, int py, float zoom) const
{
    if (!m_pInst)
        return false;
    const PointF local = GetLocalPoint(px, py, zoom);
    return m_pInst->HitTestFrontPanel(local.X, local.Y);
}

bool CInstRef::Dispatch(MouseKind kind, int px, int py, float zoom, Gdiplus::Graphics* graphics) const
{
    if (!m_pInst)
        return false;
    // A new record: both result flags clear, no target.
    Gdiplus::Point pixel(px, py);
    // The record and the pixel point it refers to live on this stack frame, so their addresses are
    // valid only until OnLButtonDown returns.
    CMouseEvent event;
    event.m_pGraphics = graphics;
    const float scale = 1.0f / zoom;
    event.m_x = float(px) * scale;
    event.m_y = float(py) * scale;
    event.m_x2 = event.m_x;
    event.m_y2 = event.m_y;
    event.m_zoom = zoom;
    event.m_pPixel = &pixel;
    event.kind = kind;
    // Presses, releases, moves and double-clicks of either button all enter through this one slot;
    // the record's kind tells them apart.
    m_pInst->OnLButtonDown(&event);
    return event.m_handled != 0;
}

bool CInstRef::LeftDown(int px, int py, float zoom, Gdiplus::Graphics* graphics) const
{
    return Dispatch(kLeftDown, px, py, zoom, graphics);
}

bool CInstRef::LeftUp(int px, int py, float zoom, Gdiplus::Graphics* graphics) const
{
    return Dispatch(kLeftUp, px, py, zoom, graphics);
}

bool CInstRef::CapturedLeftUp(int px, int py, float zoom, Gdiplus::Graphics* graphics) const
{
    return Dispatch(kCapturedLeftUp, px, py, zoom, graphics);
}

bool CInstRef::MouseMove(int px, int py, float zoom, Gdiplus::Graphics* graphics) const
{
    return Dispatch(kMouseMove, px, py, zoom, graphics);
}

bool CInstRef::CapturedMouseMove(int px, int py, float zoom, Gdiplus::Graphics* graphics) const
{
    return Dispatch(kCapturedMouseMove, px, py, zoom, graphics);
}

bool CInstRef::RightDown(int px, int py, float zoom, Gdiplus::Graphics* graphics) const
{
    return Dispatch(kRightDown, px, py, zoom, graphics);
}

bool CInstRef::RightUp(int px, int py, float zoom, Gdiplus::Graphics* graphics) const
{
    return Dispatch(kRightUp, px, py, zoom, graphics);
}

bool CInstRef::LeftDoubleClick(int px, int py, float zoom, Gdiplus::Graphics* graphics) const
{
    return Dispatch(kLeftDoubleClick, px, py, zoom, graphics);
}

bool CInstRef::RightDoubleClick(int px, int py, float zoom, Gdiplus::Graphics* graphics) const
{
    return Dispatch(kRightDoubleClick, px, py, zoom, graphics);
}

// ===========================================================================
// Connectors
// ===========================================================================

int CInstRef::GetInputCount() const
{
    return m_pInst ? m_pInst->GetInputCount() : 0;
}

int CInstRef::GetOutputCount() const
{
    return m_pInst ? m_pInst->GetOutputCount() : 0;
}

int CInstRef::GetConnectorCount() const
{
    return GetInputCount() + GetOutputCount();
}

bool CInstRef::IsInputNumber(int n) const
{
    // An empty reference has a count of 0, so no number passes. The connector methods rely on this
    // and use m_pInst without a null test once a number has been accepted here or by
    // IsOutputNumber.
    return n >= 0 && n < GetInputCount();
}

bool CInstRef::IsOutputNumber(int n) const
{
    // With 3 inputs and 2 outputs, numbers 3 and 4 are the outputs.
    return n >= GetInputCount() && n < GetConnectorCount();
}

int CInstRef::FindConnectorAt(int px, int py, float zoom) const
{
    if (!m_pInst)
        return -1;
    // Inputs are asked first, so an input wins where the two overlap. An output's own index is
    // shifted by the input count: output 1 of a component with 3 inputs is number 4.
    if (CInConnector* input = m_pInst->FindInConnectorAt(float(px), float(py), zoom))
        return input->m_index;
    if (COutConnector* output = m_pInst->FindOutConnectorAt(float(px), float(py), zoom))
        return GetInputCount() + output->m_index;
    return -1;
}

// x and y are written only when the answer is true, so a caller must check it before using them.
bool CInstRef::PinOf(int n, int& x, int& y) const
{
    if (IsInputNumber(n)) {
        const CInConnector* input = m_pInst->GetInput(n);
        x = input->GetPosX();
        y = input->GetPosY();
        return true;
    }
    if (IsOutputNumber(n)) {
        const COutConnector* output = m_pInst->GetOutput(n - GetInputCount());
        x = output->GetPosX();
        y = output->GetPosY();
        return true;
    }
    return false;
}

namespace {

RectF PinBox(int x, int y, float zoom)
{
    // A pin at square (5, 3) at zoom 10 gives the box (40, 20, 20, 20), centred on pixel (50, 30).
    return RectF(zoom * float(x) - zoom, zoom * float(y) - zoom, 2.0f * zoom, 2.0f * zoom);
}

} // namespace

RectF CInstRef::GetConnectorRect(int n, float zoom) const
{
    int x = 0;
    int y = 0;
    return PinOf(n, x, y) ? PinBox(x, y, zoom) : RectF();
}

PointF CInstRef::GetConnectorCentre(int n, float zoom) const
{
    const RectF box = GetConnectorRect(n, zoom);
    // A number that denotes nothing gives (0, 0), which looks the same as a pin at the origin;
    // check the number first where that matters.
    return PointF(box.X + box.Width / 2.0f, box.Y + box.Height / 2.0f);
}

RectF CInstRef::GetLastLinkSourceRect(int i, float zoom) const
{
    CLink* link = GetLastInputLink(i);
    const COutConnector* start = link ? link->GetStart() : nullptr;
    return start ? PinBox(start->GetPosX(), start->GetPosY(), zoom) : RectF();
}

int CInstRef::GetConnectorType(int n) const
{
    if (IsInputNumber(n))
        return m_pInst->GetInput(n)->GetType();
    if (IsOutputNumber(n))
        return m_pInst->GetOutput(n - GetInputCount())->GetType();
    return 0;
}

int CInstRef::GetInputType(int i) const
{
    // Without the range test, an output's number would return that output's type.
    return IsInputNumber(i) ? GetConnectorType(i) : 0;
}

int CInstRef::GetOutputType(int n) const
{
    // The argument is a connector number, not an output index: with 3 inputs, the first output is
    // asked for as 3.
    return IsOutputNumber(n) ? GetConnectorType(n) : 0;
}

void CInstRef::SetConnectorType(int n, int type) const
{
    if (IsInputNumber(n))
        m_pInst->SetInType(short(n), type);
    else if (IsOutputNumber(n))
        m_pInst->SetOutType(short(n - GetInputCount()), type);
}

bool CInstRef::IsConnectorAdaptive(int n) const
{
    if (IsInputNumber(n))
        return m_pInst->IsInAdaptive(short(n));
    if (IsOutputNumber(n))
        return m_pInst->IsOutAdaptive(short(n - GetInputCount()));
    return false;
}

bool CInstRef::IsConnectorAdapting(int n) const
{
    if (IsInputNumber(n))
        return m_pInst->IsInAdapts(short(n));
    if (IsOutputNumber(n))
        return m_pInst->IsOutAdapts(short(n - GetInputCount()));
    return false;
}

bool CInstRef::HasSeveralAdaptiveConnectors() const
{
    int count = 0;
    // The loop stops at the second match, as further ones cannot change the answer.
    for (int n = 0; n < GetConnectorCount() && count < 2; ++n)
        count += IsConnectorAdaptive(n) ? 1 : 0;
    return count >= 2;
}

bool CInstRef::IsInputLinked(int i) const
{
    return IsInputNumber(i) && m_pInst->GetInput(i)->GetLinkCount() > 0;
}

bool CInstRef::IsConnectorLinked(int n) const
{
    if (IsInputNumber(n))
        return IsInputLinked(n);
    return IsOutputNumber(n) && m_pInst->GetOutput(n - GetInputCount())->GetLinkCount() > 0;
}

Gdiplus::ARGB CInstRef::GetOutputLinkColour(int n) const
{
    int alpha = 0;
    int red = 0;
    int green = 0;
    int blue = 0;
    // The number is tested first, so GetOutput is reached only with a valid index. The call fills
    // the four parts and answers false when there is no colour.
    if (!IsOutputNumber(n)
        || !m_pInst->GetOutput(n - GetInputCount())->GetLinkColour(alpha, red, green, blue))
        return kNoLinkColour;
    // Masking keeps each part to 8 bits, so an oversized or negative value cannot spill into its
    // neighbours. Alpha 255 with red 16, green 32 and blue 48 packs to 0xFF102030.
    return Gdiplus::ARGB(alpha & 0xFF) << 24 | Gdiplus::ARGB(red & 0xFF) << 16
        | Gdiplus::ARGB(green & 0xFF) << 8 | Gdiplus::ARGB(blue & 0xFF);
}
