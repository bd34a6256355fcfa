/*
 * Filters, records and captures the mouse records that travel along the links, and holds the drag
 * steps the drag components share. Records run left to right through L2R_MouseEvent: some
 * components pass them on, change or stop them, others store the position and trigger outputs. A
 * component that takes a record may set m_result2, which a mouse area on the way turns into
 * m_handled. Capture runs right to left through the input connector. CInstDragBase expects
 * MayStartDrag, TakeDrag, CaptureLinks and HoldCursor at the press, then GiveUpDrag and
 * RestoreCursor at the release, with the engine's m_pMouseCaptureInst keeping a second such drag
 * out.
 */
#include "components/gui/input/Mouse.h"

#include <cmath>

#include "components/gui/ModuleGui.h"
#include "components/gui/PaintInputs_p.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "core/module/InstCustom.h"
#include "engine/Synth.h"

namespace {

// Kinds 2 and 4 belong to a captured mouse: CInstMouseArea passes them on wherever the pointer is,
// and CInstMouseCapture can turn them into 1 and 3.
constexpr int kMouseLeftPress = 0;
constexpr int kLeftRelease = 1;
constexpr int kMouseCapturedRelease = 2;
constexpr int kMove = 3;
constexpr int kMouseDrag = 4;

// The area of an input: none without one.
const Gdiplus::RectF* AreaOf(CInstBase& inst, int input, int stamp)
{
    CInConnector* connector = inst.GetInput(input);
    return connector ? connector->GetArea(stamp) : nullptr;
}

// The kind each click component takes.
struct ClickRow {
    short typeId;
    int kind;
};

// clang-format off
constexpr ClickRow kClickKinds[] = {
    {89,  0}, // Mouse LDown
    {209, 5}, // Mouse RDown
    {213, 1}, // Mouse LUp
    {333, 6}, // Mouse RUp
    {334, 7}, // Mouse LDbl-click
    {335, 8}, // Mouse RDbl-click
};
// clang-format on

// x for output 0, y for output 1, 0 otherwise.
float PointOutput(float x, float y, short index)
{
    return index == 0 ? x : index == 1 ? y : 0.0f;
}

// Truncated toward zero; 0 for what an int cannot hold.
int TruncatedInt(float value)
{
    // The test comes before the cast because converting a NaN, an infinity or a float outside the
    // range of int is undefined.
    return std::isfinite(value) && std::fabs(value) < 2147483520.0f ? int(value) : 0;
}

// A pixel coordinate rounded as the press point is: plus a half, truncated
// toward zero; 0 for what no screen holds.
int PixelOf(float value)
{
    // 10.4 gives 10 and 10.5 gives 11; below zero the truncation works upwards, so -1.7 becomes
    // -1.2 and then -1.
    return TruncatedInt(value + 0.5f);
}

// The press of a record in the client pixels of the engine's window: the
// panel point moved back by the routing Module GUI's place in the module the
// window shows, at the record's zoom, less that module's view origin.
CPoint PressClientPoint(CSynth* engine, const CMouseEvent& event)
{
    // A target that is not a Module GUI leaves both offsets at 0, so the panel point is then used
    // as it stands.
    auto* gui = dynamic_cast<CInstModuleGui*>(event.m_pTarget);
    CInstBase* module = gui ? gui->GetParent() : nullptr;
    const float left = (module ? float(module->m_gridX) : 0.0f) + (gui ? gui->GetViewRect().X : 0.0f);
    const float top = (module ? float(module->m_gridY) : 0.0f) + (gui ? gui->GetViewRect().Y : 0.0f);
    float originX = 0.0f;
    float originY = 0.0f;
    if (auto* shown = engine ? dynamic_cast<CInstCustom*>(engine->GetShownModule()) : nullptr)
        shown->GetViewOrigin(originX, originY);
    // The view origin comes off after the zoom, so it counts in pixels, the rest in grid squares.
    // With a module at 10, a view at 2, a press at 3, zoom 8 and origin 20 this is (12 + 3) * 8 -
    // 20 = 100.
    return CPoint(PixelOf((left + event.m_x2) * event.m_zoom - originX),
        PixelOf((top + event.m_y2) * event.m_zoom - originY));
}

} // namespace

// ===========================================================================
// CInstMouseArea
// ===========================================================================

bool CInstMouseArea::Contains(int stamp, float x, float y)
{
    const Gdiplus::RectF* area = AreaOf(*this, 1, stamp);
    // All four edges belong to the area, unlike in CInstMouseOver: with X 2 and width 3, x = 5 is
    // inside here and outside there. Without an area nothing is inside.
    return area && x >= area->X && y >= area->Y && x <= area->X + area->Width && y <= area->Y + area->Height;
}

void CInstMouseArea::L2R_MouseEvent(int stamp, CMouseEvent* event, short /*index*/)
{
    if (!event)
        return;
    COutConnector* output = GetOutput(0);
    // No position test for these: a drag that began inside must still be followed, and ended, when
    // the pointer has left the area.
    if (event->kind == kMouseCapturedRelease || event->kind == kMouseDrag) {
        if (event->m_result2)
            event->m_handled = 1;
        if (output)
            output->MouseEvent(stamp, event);
        return;
    }
    if (!Contains(stamp, event->m_x, event->m_y))
        return;
    if (output)
        output->MouseEvent(stamp, event);
    // Read only after the record has been passed on, since the components further right set
    // m_result2 while they handle it.
    if (event->m_result2)
        event->m_handled = 1;
}

bool CInstMouseArea::L2R_HitTest(int flag, int stamp, float x, float y, short /*index*/)
{
    COutConnector* output = GetOutput(0);
    // The components further right are asked first, so one of them can report a hit outside this
    // area.
    if (output && output->HitTest(flag, stamp, x, y))
        return true;
    return Contains(stamp, x, y);
}

int CInstMouseArea::L2R_GetMouseCursor(int stamp, short /*index*/, float x, float y)
{
    COutConnector* output = GetOutput(0);
    const int below = output ? output->GetMouseCursor(stamp, x, y) : -1;
    // -1 means that nobody further right chose a cursor; any other answer wins over the 0 this
    // area gives for itself.
    if (below != -1)
        return below;
    return Contains(stamp, x, y) ? 0 : -1;
}

// ===========================================================================
// CInstMouseOver
// ===========================================================================

bool CInstMouseOver::R2L_GetBoolean(int /*stamp*/, short /*index*/)
{
    return m_over != 0;
}

void CInstMouseOver::L2R_MouseEvent(int /*stamp*/, CMouseEvent* event, short /*index*/)
{
    if (!event || (event->kind != kMove && event->kind != kMouseDrag))
        return;
    pf::gui::CaptureWindowMouse(dynamic_cast<CSynth*>(GetRoot()));
    const BYTE was = m_over;
    // Without an area m_over keeps its last value, so nothing is triggered.
    if (const Gdiplus::RectF* area = AreaOf(*this, 1, NextCallId())) {
        const float x = event->m_x;
        const float y = event->m_y;
        m_over = x >= area->X && x < area->X + area->Width && y >= area->Y && y < area->Y + area->Height;
    }
    // Moves that stay inside or stay outside trigger nothing; only crossing the border does.
    if (m_over != was)
        pf::gui::TriggerOutputs(*this, {0});
}

// ===========================================================================
// CInstMouseMoveBlocker
// ===========================================================================

void CInstMouseMoveBlocker::L2R_MouseEvent(int stamp, CMouseEvent* event, short index)
{
    // Only plain moves stop here; drag records are another kind and go on.
    if (event && event->kind == kMove)
        return;
    CInstNamedByGuiTable::L2R_MouseEvent(stamp, event, index);
}

// ===========================================================================
// CInstMouseCapture
// ===========================================================================

void CInstMouseCapture::R2L_SetMouseCapture(int stamp, CLink* /*link*/, short /*index*/)
{
    if (CInConnector* input = GetInput(0))
        input->CaptureMouse(stamp);
}

void CInstMouseCapture::R2L_ReleaseMouseCapture(int stamp, short /*index*/)
{
    CInConnector* input = GetInput(0);
    // While this component's own capture is on, a release asked for from the right stops here, as
    // it would otherwise undo the capture that input 1 began.
    if (input && !m_capturing)
        input->ReleaseMouse(stamp);
}

void CInstMouseCapture::L2R_TriggerId(int stamp, short index)
{
    // A trigger that arrives again with the same stamp acts once, whichever input it comes on.
    if (stamp == m_lastStamp)
        return;
    m_lastStamp = stamp;
    auto* engine = dynamic_cast<CSynth*>(GetRoot());
    CInConnector* input = GetInput(0);
    if (index == 1) {
        m_capturing = 1;
        pf::gui::CaptureWindowMouse(engine);
        // While this is set, MayStartDrag and CInstMouseDragA refuse a new drag, and a drag
        // another component still believes it has is abandoned at its next left press.
        if (engine)
            engine->m_pMouseCaptureInst = this;
        if (input)
            input->CaptureMouse(NextCallId());
    } else if (index == 2) {
        pf::gui::ReleaseWindowMouse();
        if (engine)
            engine->m_pMouseCaptureInst = nullptr;
        m_capturing = 0;
        if (input)
            input->ReleaseMouse(NextCallId());
    }
}

void CInstMouseCapture::L2R_MouseEvent(int stamp, CMouseEvent* event, short /*index*/)
{
    if (!event)
        return;
    // The components to the right then see ordinary moves and releases, so a CInstMouseMoveBlocker
    // there stops these drags too. The kind is changed in the record itself, so the caller sees
    // the new kind as well.
    if (m_capturing && event->kind == kMouseDrag)
        event->kind = kMove;
    else if (m_capturing && event->kind == kMouseCapturedRelease)
        event->kind = kLeftRelease;
    if (COutConnector* output = GetOutput(0))
        output->MouseEvent(stamp, event);
}

// ===========================================================================
// CInstMouseMove
// ===========================================================================

float CInstMouseMove::R2L_GetFloat(int /*stamp*/, short index)
{
    return PointOutput(m_x, m_y, index);
}

int CInstMouseMove::R2L_GetInt(int /*stamp*/, short index)
{
    return TruncatedInt(PointOutput(m_x, m_y, index));
}

void CInstMouseMove::L2R_MouseEvent(int /*stamp*/, CMouseEvent* event, short /*index*/)
{
    if (!event || (event->kind != kMove && event->kind != kMouseDrag))
        return;
    // Stored before the trigger, as receivers pull the position back. The record is not marked
    // with m_result2, so following the pointer does not make it count as taken.
    m_x = event->m_x;
    m_y = event->m_y;
    pf::gui::TriggerOutputs(*this, {0, 1});
}

// ===========================================================================
// CInstMouseClickBase
// ===========================================================================

int CInstMouseClickBase::TakenKind() const
{
    // One class serves all the click components and tells them apart by type id; a type without a
    // row gets -1, which is no kind in the table.
    for (const ClickRow& row : kClickKinds)
        if (row.typeId == GetTypeId())
            return row.kind;
    return -1;
}

float CInstMouseClickBase::R2L_GetFloat(int /*stamp*/, short index)
{
    return PointOutput(m_x, m_y, index);
}

void CInstMouseClickBase::L2R_MouseEvent(int /*stamp*/, CMouseEvent* event, short /*index*/)
{
    if (!event || event->kind != TakenKind())
        return;
    m_x = event->m_x;
    m_y = event->m_y;
    pf::gui::TriggerOutputs(*this, {0, 1, 2});
    // Lets a mouse area further left mark the record as handled.
    event->m_result2 = 1;
}

// ===========================================================================
// CInstDragBase
// ===========================================================================

CInstDragBase::~CInstDragBase()
{
    // The engine holds pointers to this component both as drag holder and as capture holder, and
    // neither may outlive it.
    LeaveEngine();
}

CSynth* CInstDragBase::Engine()
{
    return dynamic_cast<CSynth*>(GetRoot());
}

void CInstDragBase::LeaveEngine()
{
    if (CSynth* engine = Engine()) {
        engine->RemoveDragHolder(this);
        // Only its own entry is cleared, so the capture of another component survives.
        if (engine->m_pMouseCaptureInst == this)
            engine->m_pMouseCaptureInst = nullptr;
    }
}

void CInstDragBase::AbandonDrag()
{
    // Ends a drag that got no release record: no output is triggered, and the cursor is shown but
    // not moved back. With the mode at 0 a later RestoreCursor does nothing.
    LeaveEngine();
    m_pDragOwner = nullptr;
    m_dragging = 0;
    m_cursorMode = 0;
    m_cursorHide.Show();
}

bool CInstDragBase::MayStartDrag()
{
    CSynth* engine = Engine();
    // Dragging without holding the engine's capture means the drag was lost on the way. It is
    // cleared here, and the press can then start a new one, provided no other component holds the
    // capture.
    if (m_dragging && engine && engine->m_pMouseCaptureInst != this)
        AbandonDrag();
    return !m_dragging && !(engine && engine->m_pMouseCaptureInst);
}

void CInstDragBase::TakeDrag(const CMouseEvent& event)
{
    CSynth* engine = Engine();
    pf::gui::CaptureWindowMouse(engine);
    // Doubles as the sign of a running drag: the drag and release branches test it, so a record
    // without a target starts a drag they will not follow.
    m_pDragOwner = event.m_pTarget;
    if (engine) {
        engine->m_pMouseCaptureInst = this;
        engine->AddDragHolder(this);
    }
}

void CInstDragBase::CaptureLinks()
{
    if (CInConnector* input = GetInput(0))
        input->CaptureMouse(NextCallId());
    m_dragging = 1;
}

void CInstDragBase::HoldCursor(const CMouseEvent& event, int modeInput)
{
    CSynth* engine = Engine();
    // Worked out from the record, not read from the cursor, so it is the press point even if the
    // cursor has moved since.
    m_savedCursor = pf::gui::WindowToScreen(engine, PressClientPoint(engine, event));
    m_cursorMode = pf::gui::PullInt(*this, modeInput, NextCallId());
    if (m_cursorMode != 0)
        m_cursorHide.Hide();
}

void CInstDragBase::GiveUpDrag()
{
    // Leaves m_dragging and the cursor to the caller, who clears m_dragging, triggers the dragging
    // output and then calls RestoreCursor.
    LeaveEngine();
    pf::gui::ReleaseWindowMouse();
    m_pDragOwner = nullptr;
    if (CInConnector* input = GetInput(0))
        input->ReleaseMouse(NextCallId());
}

void CInstDragBase::RestoreCursor()
{
    if (m_cursorMode == 0)
        return;
    m_cursorHide.Show();
    // Mode 1 puts the cursor back at the press point; any other nonzero mode only hides it during
    // the drag and shows it where it is.
    if (m_cursorMode == 1)
        pf::gui::MoveCursorTo(m_savedCursor);
    m_cursorMode = 0;
}

// ===========================================================================
// CInstMouseDrag
// ===========================================================================

float CInstMouseDrag::R2L_GetFloat(int /*stamp*/, short index)
{
    return PointOutput(m_x, m_y, index);
}

int CInstMouseDrag::R2L_GetInt(int /*stamp*/, short index)
{
    return TruncatedInt(PointOutput(m_x, m_y, index));
}

bool CInstMouseDrag::R2L_GetBoolean(int /*stamp*/, short index)
{
    return index == 2 && m_dragging;
}

void CInstMouseDrag::L2R_MouseEvent(int /*stamp*/, CMouseEvent* event, short /*index*/)
{
    if (!event)
        return;
    if (event->kind == kMouseLeftPress && MayStartDrag()) {
        event->m_result2 = 1;
        m_x = event->m_x;
        m_y = event->m_y;
        TakeDrag(*event);
        // Has to precede the trigger, since output 2 answers with m_dragging.
        CaptureLinks();
        pf::gui::TriggerOutputs(*this, {0, 1, 2, 3});
        HoldCursor(*event, 1);
    } else if (event->kind == kMouseDrag && m_pDragOwner) {
        event->m_result2 = 1;
        m_x = event->m_x;
        m_y = event->m_y;
        // Output 2 is left out because the dragging state changes only at the press and the
        // release.
        pf::gui::TriggerOutputs(*this, {0, 1, 3});
    } else if (event->kind == kMouseCapturedRelease && m_pDragOwner) {
        GiveUpDrag();
        // Cleared before output 2 is triggered, so its receivers pull false. The position stays
        // that of the last press or drag record.
        m_dragging = 0;
        pf::gui::TriggerOutputs(*this, {2, 3});
        RestoreCursor();
    }
}

// ===========================================================================
// CInstMouseDragA
// ===========================================================================

CInstMouseDragA::~CInstMouseDragA()
{
    // This class does not enter itself in m_pMouseCaptureInst, so the holder list is all it has to
    // leave.
    if (auto* engine = dynamic_cast<CSynth*>(GetRoot()))
        engine->RemoveDragHolder(this);
}

float CInstMouseDragA::R2L_GetFloat(int /*stamp*/, short index)
{
    return PointOutput(m_x, m_y, index);
}

int CInstMouseDragA::R2L_GetInt(int /*stamp*/, short index)
{
    return TruncatedInt(PointOutput(m_x, m_y, index));
}

void CInstMouseDragA::AbandonDrag()
{
    m_pDragOwner = nullptr;
    if (auto* engine = dynamic_cast<CSynth*>(GetRoot()))
        engine->RemoveDragHolder(this);
}

void CInstMouseDragA::L2R_MouseEvent(int /*stamp*/, CMouseEvent* event, short /*index*/)
{
    if (!event)
        return;
    auto* engine = dynamic_cast<CSynth*>(GetRoot());
    // A press is refused while another component holds the capture, but this one does not claim
    // it, so a drag component reached later by the same press can still start.
    if (event->kind == kMouseLeftPress && !(engine && engine->m_pMouseCaptureInst)) {
        pf::gui::CaptureWindowMouse(engine);
        m_pDragOwner = event->m_pTarget;
        if (engine && m_pDragOwner)
            engine->AddDragHolder(this);
    } else if (event->kind == kMouseDrag && m_pDragOwner) {
        // Takes the panel point, m_x2 and m_y2, where the other components here store m_x and m_y.
        // The press stores nothing, so the outputs change only with the first drag record.
        m_x = event->m_x2;
        m_y = event->m_y2;
        pf::gui::TriggerOutputs(*this, {0, 1});
        if (CInConnector* input = GetInput(0))
            input->Redraw(NextCallId());
    } else if (event->kind == kMouseCapturedRelease) {
        // Runs without an owner too, and triggers nothing; the last position stays readable.
        AbandonDrag();
    }
}
