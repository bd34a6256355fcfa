/*
 * Places a view on a panel: mouse, paint and hit-test calls are shifted into the view's own
 * coordinates and handed to output 0, while redraws, mouse capture and window areas go back
 * through input 0 with the position added. The base class holds the position, box, view rectangle
 * and anchor bits these paths share. The module variant also registers with its parent module and
 * offers direct painting, clicking and hit tests in the module's box. Calls carry a stamp, and the
 * last one is remembered so that a node reached over several links acts once per pass. Changing
 * the view clamps it to the box margins and then announces it on the outputs.
 */
#include "components/gui/ModuleGui.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "components/gui/drawing/ViewUnits.h"
#include "core/graph/InConnector.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"
#include "core/module/InstCustom.h"
#include "settings/AppSettings.h"
#include "engine/Synth.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/Region.h"
#include "platform/mfc/Archive.h"

namespace {

// The format versions of the nodes' stored data.
// clang-format off
constexpr WORD kModuleGuiData = 10; // a Module GUI stores nothing before it
// A field is read only from its version on; an older record leaves the member at the value it had.
constexpr WORD kBoxSize       = 53;
constexpr WORD kAnchorFlags   = 55;
constexpr WORD kShownByte     = 56;
// clang-format on

// The four anchor bits: left, top, right and bottom edge on the margins.
constexpr BYTE kAllEdges = 0x0F;
constexpr BYTE kLeftEdge = 0x01;
constexpr BYTE kTopEdge = 0x02;
constexpr BYTE kRightEdge = 0x04;
constexpr BYTE kBottomEdge = 0x08;

// The largest box side a module keeps (the module's own limit) and the
// largest view coordinate. A stored view is read in whole squares, as the
// editor sets it: within these limits the layout's sums are then exact in
// single precision, so a stored panel settles on its first load and reads
// back to itself.
constexpr int32_t kMaxBoxSide = 0xFFFF;
constexpr float kMaxViewCoordinate = 65536.0f;

// Negative sides are kept down to the same limit: -5 stays -5, while 100000 becomes 65535.
int32_t StoredBoxSide(int32_t side)
{
    return std::clamp(side, -kMaxBoxSide, kMaxBoxSide);
}

// The finite test comes first because clamp would let a NaN through. The value is limited, then
// rounded: 2.5 gives 3, -2.5 gives -3 and 70000 gives 65536.
float StoredViewCoordinate(float value)
{
    if (!std::isfinite(value))
        return 0.0f;
    return std::round(std::clamp(value, -kMaxViewCoordinate, kMaxViewCoordinate));
}

// A clip whose width or height is no more than this draws nothing.
constexpr float kEmptyClip = 1.1920929e-7f;


bool BooleanOfInput(CInstBase& inst, int index, int stamp)
{
    CInConnector* input = inst.GetInput(index);
    return input && input->GetBoolean(stamp);
}

float FloatOfInput(CInstBase& inst, int index, int stamp)
{
    CInConnector* input = inst.GetInput(index);
    return input ? input->GetFloat(stamp) : 0.0f;
}

void Trigger(CInstBase& inst, int output, int stamp)
{
    if (COutConnector* connector = inst.GetOutput(output))
        connector->SendTrigger(stamp);
}

// The record's coordinates, kept while a node moves them, and put back
// exactly afterwards.
struct MouseCoordinates {
    explicit MouseCoordinates(CMouseEvent& event)
        : record(event), x(event.m_x), y(event.m_y), panelX(event.m_x2), panelY(event.m_y2)
    {
    }
    // Copies are put back instead of adding the offset again, since float sums round and the next
    // receiver of the same record would see a drifted point.
    ~MouseCoordinates()
    {
        record.m_x = x;
        record.m_y = y;
        record.m_x2 = panelX;
        record.m_y2 = panelY;
    }
    MouseCoordinates(const MouseCoordinates&) = delete;
    MouseCoordinates& operator=(const MouseCoordinates&) = delete;

    // Held by reference, so the record must outlive this object.
    CMouseEvent& record;
    float x, y, panelX, panelY;
};

// The graphics' clip, put back when the paint is done.
class SavedClip {
public:
    explicit SavedClip(Gdiplus::Graphics& graphics) : m_graphics(graphics)
    {
        graphics.GetClip(&m_clip);
    }
    // SetClip replaces the current clip by default, which undoes each intersection made in
    // between, on early returns too.
    ~SavedClip() { m_graphics.SetClip(&m_clip); }
    SavedClip(const SavedClip&) = delete;
    SavedClip& operator=(const SavedClip&) = delete;

private:
    Gdiplus::Graphics& m_graphics;
    Gdiplus::Region m_clip;
};

} // namespace

// ===========================================================================
// CInstGuiObject
// ===========================================================================

CInstGuiObject::CInstGuiObject(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                               BYTE gridX, BYTE gridY)
    : CInstNamedByGuiTable(root, parent, symbol, gridX, gridY)
{
}

// ----- Stored data --------------------------------------------------------------------------

void CInstGuiObject::LoadData(CArchive& archive, WORD fileVersion)
{
    // The reads follow SaveData's order field by field. A record from before the first stored
    // version holds nothing of this node, so reading on would take bytes that belong to something
    // else.
    if (fileVersion < FirstStoredVersion())
        return;
    archive >> m_x >> m_y;
    if (fileVersion >= kBoxSize) {
        int32_t width = 0, height = 0;
        archive >> width >> height;
        m_boxWidth = StoredBoxSide(width);
        m_boxHeight = StoredBoxSide(height);
    }
    if (fileVersion >= kAnchorFlags) {
        archive >> m_anchors;
        // With all four edges anchored no rectangle was stored, because the view follows from the
        // box. Reading one anyway would swallow the fields after it.
        if ((m_anchors & kAllEdges) != kAllEdges) {
            Gdiplus::RectF& r = m_viewRect;
            archive >> r.X >> r.Y >> r.Width >> r.Height;
            r = Gdiplus::RectF(StoredViewCoordinate(r.X), StoredViewCoordinate(r.Y),
                               StoredViewCoordinate(r.Width), StoredViewCoordinate(r.Height));
        } else if (m_anchors & kNoBorderBit) {
            m_viewRect = Gdiplus::RectF(-1.0f, 0.0f, float(m_boxWidth - 2), float(m_boxHeight));
        } else {
            // The border margins take 1 + 3 off the width and 1 + 1 off the height: a box of 20 by
            // 8 gives a view of 16 by 6. X and Y keep the values they had.
            m_viewRect.Width = float(m_boxWidth - 4);
            m_viewRect.Height = float(m_boxHeight - 2);
        }
    }
    if (fileVersion >= kShownByte)
        archive >> m_shown;
}

void CInstGuiObject::SaveData(CArchive& archive)
{
    // LoadData works out an unstored view from this bit without asking the border input, so the
    // bit has to go into the record.
    if (!HasBorder())
        m_anchors |= kNoBorderBit;
    archive << m_x << m_y << int32_t(m_boxWidth) << int32_t(m_boxHeight) << m_anchors;
    // The same test as in LoadData; the two must change together or the reads lose their place.
    if ((m_anchors & kAllEdges) != kAllEdges)
        archive << m_viewRect.X << m_viewRect.Y << m_viewRect.Width << m_viewRect.Height;
    archive << BYTE(m_shown ? 1 : 0);
}

// ----- Slots --------------------------------------------------------------------------------

bool CInstGuiObject::HitTestFrontPanel(float x, float y)
{
    return ContainsPoint(x, y);
}

void CInstGuiObject::R2L_SetMouseCapture(int stamp, CLink* link, short /*index*/)
{
    // The link the request came over is remembered, so that RouteMouse can later send events of
    // kinds 2 and 4 to that one child. The request then goes on through input 0.
    m_captureLink.Remember(link);
    if (CInConnector* input = GetInput(0))
        input->CaptureMouse(stamp);
}

void CInstGuiObject::R2L_ReleaseMouseCapture(int stamp, short /*index*/)
{
    m_captureLink.Forget();
    if (CInConnector* input = GetInput(0))
        input->ReleaseMouse(stamp);
}

// Outputs 1 and 2 answer the item's position; MoveItemBy triggers both after changing it.
float CInstGuiObject::R2L_GetFloat(int /*stamp*/, short index)
{
    if (index == 1)
        return m_x;
    if (index == 2)
        return m_y;
    return 0.0f;
}

void CInstGuiObject::R2L_Invalidate(int stamp, short /*index*/)
{
    // Without an area on input 1 the rectangle is empty, and InvalidateSize then does nothing.
    const Gdiplus::RectF item = GetItemRect();
    InvalidateSize(stamp, item.Width, item.Height);
}

void CInstGuiObject::R2L_InvalidateRegion(int stamp, Gdiplus::Region* region, short /*index*/)
{
    CInConnector* input = GetInput(0);
    if (!region || !input)
        return;
    // Several parents may be handed the same region: each gets its own copy.
    Gdiplus::Region moved(*region);
    // From the view's coordinates to those of the panel around it: with m_x at 20, a region
    // starting at 5 is redrawn at 25.
    moved.Translate(m_x, m_y);
    input->RedrawArea(stamp, &moved);
}

void CInstGuiObject::L2R_TriggerId(int stamp, short index)
{
    if (index != 1)
        return;
    // Only the rectangle's position is taken over; its size is not stored and GetItemRect pulls it
    // when needed. Without an area the old position stays.
    CInConnector* input = GetInput(1);
    const Gdiplus::RectF* area = input ? input->GetArea(stamp) : nullptr;
    if (!area)
        return;
    m_x = area->X;
    m_y = area->Y;
}

void CInstGuiObject::L2R_GetGuiInsts(int stamp, CInstPtrArray* list, short /*index*/)
{
    // The stamp keeps a node with two links leading to it from being listed twice. It is taken
    // after the shown test, so a hidden node does not use it up.
    if (!m_shown || !TakeStamp(stamp))
        return;
    if (list)
        list->push_back(this);
}

void CInstGuiObject::L2R_MouseEvent(int stamp, CMouseEvent* event, short /*index*/)
{
    if (!event || !m_shown || !TakeStamp(stamp))
        return;
    RouteMouse(stamp, event);
}

void CInstGuiObject::RouteMouse(int stamp, CMouseEvent* event)
{
    // Forgotten before the event is passed on, so that a capture the child asks for while handling
    // this same event survives.
    if (event->kind == 0)
        m_captureLink.Forget();
    // With m_x at 20 a point at 25 reaches the children as 5. Only m_x and m_y are shifted here;
    // the second pair passes unchanged.
    MouseCoordinates kept(*event);
    event->m_x -= m_x;
    event->m_y -= m_y;
    COutConnector* output = GetOutput(0);
    switch (event->kind) {
    // These kinds go to the capturing link alone, wherever the point lies, and nowhere when there
    // is none.
    case 2:
    case 4:
        if (CLink* link = GetCaptureLink())
            link->MouseEvent(stamp, event);
        break;
    // Sent without a bounds test, so children also receive points outside the view.
    case 3:
        if (output)
            output->MouseEvent(stamp, event);
        break;
    default:
        if (output && InsideView(event->m_x, event->m_y))
            output->MouseEvent(stamp, event);
        break;
    }
}

void CInstGuiObject::L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom,
                               short /*index*/, CInstBase* drawOwner, const Gdiplus::RectF* clip)
{
    // Without a root the stamp is not compared: RenderPanelImage then draws under the fixed stamp
    // 1, and a second drawing would otherwise be skipped.
    if (!m_shown || (GetRoot() && stamp == m_lastStamp))
        return;
    m_lastStamp = stamp;
    const Gdiplus::RectF item = GetItemRect();
    const Gdiplus::RectF scaled(item.X * zoom, item.Y * zoom, item.Width * zoom, item.Height * zoom);
    Gdiplus::RectF visible = scaled;
    Gdiplus::RectF childClip(0.0f, 0.0f, scaled.Width, scaled.Height);
    if (clip) {
        Gdiplus::RectF::Intersect(visible, *clip, scaled);
        if (visible.Width <= kEmptyClip || visible.Height <= kEmptyClip)
            return;
        // The clip moves from panel pixels to the view's own: an item starting at pixel 40 whose
        // visible part starts at 50 gives the children a clip starting at 10.
        childClip = visible;
        childClip.Offset(-scaled.X, -scaled.Y);
    }
    // The offset x, y is the panel pixel that falls on the target's origin, so it is taken off.
    // The extra pixel keeps lines drawn at the full width or height inside the clip.
    Gdiplus::RectF device(visible.X - x, visible.Y - y, visible.Width + 1.0f, visible.Height + 1.0f);
    // Scaled edges can fall between whole pixels, so the clip gets one more pixel on each side.
    if (zoom != pf::gui::DefaultZoom(GetRoot()))
        device.Inflate(1.0f, 1.0f);
    COutConnector* output = GetOutput(0);
    if (!output)
        return;
    // The call still reaches the children without a graphics; only the clipping is left out, as
    // there is nothing to clip.
    if (!graphics) {
        output->DrawView(stamp, graphics, x - scaled.X, y - scaled.Y, zoom, drawOwner, &childClip);
        return;
    }
    SavedClip saved(*graphics);
    // The clip is narrowed, not replaced, so the children stay within what the caller allowed;
    // leaving the method gives later siblings the wider clip back.
    graphics->IntersectClip(device);
    // With a panel offset of 0 and the item at pixel 40 the children get the offset -40, which
    // puts their corner at pixel 40.
    output->DrawView(stamp, graphics, x - scaled.X, y - scaled.Y, zoom, drawOwner, &childClip);
}

bool CInstGuiObject::L2R_HitTest(int flag, int stamp, float x, float y, short /*index*/)
{
    // A second call with the same stamp answers false whatever the point, so each test needs a
    // stamp of its own.
    if (!m_shown || !TakeStamp(stamp))
        return false;
    const float vx = x - m_x;
    const float vy = y - m_y;
    COutConnector* output = GetOutput(0);
    return output && InsideView(vx, vy) && output->HitTest(flag, stamp, vx, vy);
}

bool CInstGuiObject::R2L_GetWndArea(int stamp, float& x, float& y, float& width, float& height,
                                    short /*index*/)
{
    CInConnector* input = GetInput(0);
    if (!input)
        return false;
    // Kept in locals so that a refusal further on leaves the caller's x and y as they were; width
    // and height are handed on directly.
    float ax = x + m_x;
    float ay = y + m_y;
    if (!input->GetWndArea(stamp, ax, ay, width, height))
        return false;
    x = ax;
    y = ay;
    return true;
}

void CInstGuiObject::L2R_GetWirelessOuts(int stamp, CInstPtrArray* list, short /*index*/)
{
    // There is no shown test here: a hidden node still passes the search on to its children.
    if (!TakeStamp(stamp))
        return;
    if (COutConnector* output = GetOutput(0))
        output->GetWirelessOuts(stamp, list);
}

int CInstGuiObject::L2R_GetMouseCursor(int stamp, short /*index*/, float x, float y)
{
    if (!m_shown || !TakeStamp(stamp))
        return -1;
    const float vx = x - m_x;
    const float vy = y - m_y;
    COutConnector* output = GetOutput(0);
    return output && InsideView(vx, vy) ? output->GetMouseCursor(stamp, vx, vy) : -1;
}

Gdiplus::RectF* CInstGuiObject::R2L_GetViewArea(int /*stamp*/, short /*index*/)
{
    // The origin is 0, 0 because children count from the view's corner. The caller gets a pointer
    // to a member of this node, which the next call overwrites.
    m_viewArea = Gdiplus::RectF(0.0f, 0.0f, m_viewRect.Width, m_viewRect.Height);
    return &m_viewArea;
}

void CInstGuiObject::L2R_ViewAreaChanged(int /*stamp*/, short /*index*/) {}

// ----- Panel editing ------------------------------------------------------------------------

Gdiplus::RectF CInstGuiObject::GetItemRect()
{
    // The position comes from the members and the size from input 1, pulled under a new stamp.
    // Without an area the rectangle is empty and lies at 0, 0.
    CInConnector* input = GetInput(1);
    const Gdiplus::RectF* area = input ? input->GetArea(NextCallId()) : nullptr;
    return area ? Gdiplus::RectF(m_x, m_y, area->Width, area->Height) : Gdiplus::RectF();
}

void CInstGuiObject::MoveItemBy(float dx, float dy)
{
    m_x += dx;
    m_y += dy;
    // Each message gets its own stamp, because a node reached by two of them under one stamp would
    // ignore the second.
    if (COutConnector* output = GetOutput(0))
        output->ViewAreaChanged(NextCallId());
    Trigger(*this, 1, NextCallId());
    Trigger(*this, 2, NextCallId());
}

// ----- The view rectangle -------------------------------------------------------------------

CInstGuiObject::Margins CInstGuiObject::GetMargins()
{
    // In the order left, top, right, bottom. The negative left margin lets a view without a border
    // start one square outside the box.
    if (HasBorder())
        return {1.0f, 1.0f, 3.0f, 1.0f};
    return {-1.0f, 0.0f, 1.0f, 0.0f};
}

void CInstGuiObject::ClampAxis(float& position, float& size, float box, float low, float high)
{
    // A box too small for its margins holds no view of width 1 between
    // them: the view keeps to the low margin. Without this the rule below
    // would move it back and forth at every pass.
    if (box - low - high < 1.0f) {
        position = low;
        size = 1.0f;
        return;
    }
    // Two passes: the first may leave the view across the low margin when
    // it was larger than the box; the second always settles it inside, so
    // that clamping again changes nothing.
    for (int pass = 0; pass < 2; ++pass) {
        // With box 20 and margins 1 and 3, a view at -2 of size 30 moves to 1 with size 27, and
        // the next line pulls it back to -10. The second pass moves it to 1 with size 16, where it
        // stays.
        const float grown = std::max(low, position) - position;
        position += grown;
        size -= grown;
        // A view past the high margin slides back before it is cut: at 25 with size 5 in the same
        // box it goes to 12 and keeps its size.
        position = std::min(box - size - high, position);
        size = std::max(1.0f, std::min(box - position - high, size));
    }
}

void CInstGuiObject::Clamp(const Margins& margins)
{
    Gdiplus::RectF& r = m_viewRect;
    ClampAxis(r.X, r.Width, float(m_boxWidth), margins.left, margins.right);
    ClampAxis(r.Y, r.Height, float(m_boxHeight), margins.top, margins.bottom);
}

void CInstGuiObject::SetViewRect(float x, float y, float width, float height, bool recompute)
{
    // Whole squares, halves away from zero; a panel rectangle of an old
    // record that is no number counts as 0.
    m_viewRect = Gdiplus::RectF(StoredViewCoordinate(x), StoredViewCoordinate(y),
                                StoredViewCoordinate(width), StoredViewCoordinate(height));
    // Taken once, so that the clamp and the edge tests below use the same margins although
    // HasBorder pulls an input at each call.
    const Margins margins = GetMargins();
    Clamp(margins);
    if (recompute) {
        const Gdiplus::RectF& r = m_viewRect;
        // Only the four edge bits are worked out anew; the other bits are kept.
        BYTE anchors = m_anchors & BYTE(~kAllEdges);
        // Comparing floats for equality holds because the view was rounded to whole squares and
        // box and margins are whole too. In a box of 20 with right margin 3, a view at 1 of width
        // 16 ends at 17, so its right edge counts as anchored.
        if (r.X == margins.left)
            anchors |= kLeftEdge;
        if (r.Y == margins.top)
            anchors |= kTopEdge;
        if (r.X + r.Width == float(m_boxWidth) - margins.right)
            anchors |= kRightEdge;
        if (r.Y + r.Height == float(m_boxHeight) - margins.bottom)
            anchors |= kBottomEdge;
        m_anchors = anchors;
    }
    NotifyViewChanged();
}

void CInstGuiObject::SetViewSize(float width, float height)
{
    // The box grows by the same difference, so the space around the view stays: a width going from
    // 16 to 18 takes a box of 20 to 22. This must come before the view's old size is overwritten.
    m_boxWidth += int(width - m_viewRect.Width);
    m_boxHeight += int(height - m_viewRect.Height);
    m_viewRect.Width = width;
    m_viewRect.Height = height;
    auto* module = dynamic_cast<CInstCustom*>(GetParent());
    // The panel that its module shows makes the module lay itself out again; another one only fits
    // its own view to the new box.
    if (module && module->m_pShownPanel == this)
        module->UpdateLayout();
    else
        FitToPanel();
}

void CInstGuiObject::FitToPanel()
{
    const Margins margins = GetMargins();
    // An anchored right or bottom edge stretches the view with the box: a box going from 20 to 30
    // with the view at 1 and right margin 3 gives width 26. A free edge keeps its size unless
    // Clamp has to cut it.
    if (m_anchors & kRightEdge)
        m_viewRect.Width = float(m_boxWidth) - m_viewRect.X - margins.right;
    if (m_anchors & kBottomEdge)
        m_viewRect.Height = float(m_boxHeight) - m_viewRect.Y - margins.bottom;
    Clamp(margins);
    NotifyViewChanged();
}

bool CInstGuiObject::ContainsPoint(float x, float y) const
{
    // Here the point counts from the box's corner, so the view starts at r.X; InsideView takes
    // points counted from the view's own corner. Both include all four edges.
    const Gdiplus::RectF& r = m_viewRect;
    return x >= r.X && x <= r.X + r.Width && y >= r.Y && y <= r.Y + r.Height;
}

void CInstGuiObject::NotifyViewChanged()
{
    // The count test is what permits the use of output 0 below without a null check.
    if (!GetRoot() || GetOutputCount() < 3)
        return;
    GetOutput(0)->ViewAreaChanged(NextCallId());
    Trigger(*this, 1, NextCallId());
    Trigger(*this, 2, NextCallId());
}

// ----- CPanelGuiBase ------------------------------------------------------------------------

void CInstGuiObject::SetBoxSize(int width, int height)
{
    // Only the numbers change: the view may reach past the new box until FitToPanel or SetViewRect
    // clamps it.
    m_boxWidth = width;
    m_boxHeight = height;
}

bool CInstGuiObject::HasBorder()
{
    // The input switches the border off when true, so a node without such an input keeps its
    // border.
    const int input = BorderInput();
    return input < 0 || input >= GetInputCount() || !BooleanOfInput(*this, input, NextCallId());
}

int CInstGuiObject::GetMouseCaptureValue() const
{
    return m_captureLink.Find(*this) ? 1 : 0;
}

CPanelItemFields CInstGuiObject::GetPanelItemFields() const
{
    CPanelItemFields fields;
    fields.m_x = m_x;
    fields.m_y = m_y;
    fields.m_panelWidth = m_boxWidth;
    fields.m_panelHeight = m_boxHeight;
    fields.m_viewRect = m_viewRect;
    return fields;
}

void CInstGuiObject::SetPanelItemFields(const CPanelItemFields& fields)
{
    // Taken as given: unlike SetViewRect, nothing is clamped, no anchor bit changes and no output
    // is told.
    m_x = fields.m_x;
    m_y = fields.m_y;
    m_boxWidth = fields.m_panelWidth;
    m_boxHeight = fields.m_panelHeight;
    m_viewRect = fields.m_viewRect;
}

bool CInstGuiObject::IsViewUnlinked()
{
    COutConnector* output = GetOutput(0);
    // A node without output 0 answers false, not true.
    return output && output->GetLinks().empty();
}

// ----- Helpers ------------------------------------------------------------------------------

bool CInstGuiObject::TakeStamp(int stamp)
{
    // Paint, hit tests, mouse events and lists share this one stamp, so each pass needs its own.
    // Only the latest is known: an older stamp that comes back counts as new.
    if (stamp == m_lastStamp)
        return false;
    m_lastStamp = stamp;
    return true;
}

void CInstGuiObject::InvalidateSize(int stamp, float width, float height)
{
    // The negated comparisons also refuse a NaN size, for which every comparison is false.
    if (!(width > 0.0f) || !(height > 0.0f))
        return;
    Gdiplus::Region region(Gdiplus::RectF(0.0f, 0.0f, width, height));
    R2L_InvalidateRegion(stamp, &region, 0);
}

bool CInstGuiObject::InsideView(float x, float y) const
{
    return x >= 0.0f && x <= m_viewRect.Width && y >= 0.0f && y <= m_viewRect.Height;
}

// ===========================================================================
// CInstModuleGui
// ===========================================================================

CInstModuleGui::CInstModuleGui(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                               BYTE gridX, BYTE gridY, bool registerWithModule)
    : CInstGuiObject(root, parent, symbol, gridX, gridY)
{
    // A derived class that must set its box first passes false and calls Register itself, as
    // CInstModulePropertiesGui does.
    if (registerWithModule)
        Register();
}

CInstModuleGui::~CInstModuleGui()
{
    // The module must not keep a pointer to a destroyed component. UnlinkAll may have removed it
    // already, so the removal can come twice for one component.
    if (CInstCustom* module = ParentModule())
        module->RemoveGuiComponent(this);
}

WORD CInstModuleGui::FirstStoredVersion() const
{
    return kModuleGuiData;
}

CInstCustom* CInstModuleGui::ParentModule() const
{
    // Null without a parent or when the parent is another kind of module; callers have to allow
    // for both.
    return dynamic_cast<CInstCustom*>(GetParent());
}

void CInstModuleGui::Register()
{
    if (CInstCustom* module = ParentModule())
        module->AddGuiComponent(this);
}

bool CInstModuleGui::MouseMovesEnabled(int stamp)
{
    const int index = MouseMovesInput();
    CInConnector* input = GetInput(index);
    // An unlinked input is not asked for its value: the member's default decides until a link is
    // made.
    if (!input || input->GetLinks().empty())
        return m_mouseMovesDefault != 0;
    return input->GetBoolean(stamp);
}

// ----- Slots --------------------------------------------------------------------------------

void CInstModuleGui::OnLButtonDown(CMouseEvent* event)
{
    if (!event)
        return;
    const int stamp = NextCallId();
    if (event->kind == 3 && !MouseMovesEnabled(stamp))
        return;
    CInstCustom* module = ParentModule();
    // The module's place plus the view's offset in its box: with the module at 100 and the view at
    // 1, a point at 105 becomes 4. Both coordinate pairs are shifted.
    const float left = (module ? float(module->m_gridX) : 0.0f) + m_viewRect.X;
    const float top = (module ? float(module->m_gridY) : 0.0f) + m_viewRect.Y;
    MouseCoordinates kept(*event);
    event->m_x -= left;
    event->m_y -= top;
    event->m_x2 -= left;
    event->m_y2 -= top;
    // Not among the values that MouseCoordinates puts back, so the target stays in the record
    // after the call.
    event->m_pTarget = this;
    if (COutConnector* output = GetOutput(0))
        output->MouseEvent(stamp, event);
}

// Outputs 1 and 2 give the view's size here, not the position as in the base class, so the
// triggers of NotifyViewChanged tell their readers of a new width or height.
float CInstModuleGui::R2L_GetFloat(int /*stamp*/, short index)
{
    if (index == 1)
        return m_viewRect.Width;
    if (index == 2)
        return m_viewRect.Height;
    return 0.0f;
}

void CInstModuleGui::R2L_Invalidate(int stamp, short /*index*/)
{
    InvalidateSize(stamp, m_viewRect.Width, m_viewRect.Height);
}

void CInstModuleGui::R2L_InvalidateRegion(int stamp, Gdiplus::Region* region, short index)
{
    auto* engine = dynamic_cast<CSynth*>(GetRoot());
    if (!region || !engine)
        return;
    // The panel can be seen in two places: the base class redraws it through the nodes on input 0,
    // and the rest of this method redraws it in the module's box on the schematic.
    CInstGuiObject::R2L_InvalidateRegion(stamp, region, index);
    CInstCustom* module = ParentModule();
    if (!engine->GetSchematicView() || !module || module->GetParent() != engine->GetShownModule() ||
        engine->GetRedrawSuspension() >= 1)
        return;
    // The caller's region stays untouched; the copy moves from the view's corner to its place in
    // the box.
    Gdiplus::Region inBox(*region);
    inBox.Translate(m_viewRect.X, m_viewRect.Y);
    engine->RedrawRegion(module, inBox);
}

void CInstModuleGui::L2R_TriggerId(int stamp, short index)
{
    // X and Y arrive on two separate float inputs, so a trigger updates just one of them. Input 1
    // is no rectangle here, which is why GetItemRect takes the view's size instead.
    if (index == 1)
        m_x = FloatOfInput(*this, 1, stamp);
    else if (index == 2)
        m_y = FloatOfInput(*this, 2, stamp);
}

void CInstModuleGui::L2R_MouseEvent(int stamp, CMouseEvent* event, short index)
{
    // Refused before the base class is called, so that a refused event does not take the stamp.
    if (event && event->kind == 3 && !MouseMovesEnabled(stamp))
        return;
    CInstGuiObject::L2R_MouseEvent(stamp, event, index);
}

void CInstModuleGui::UnlinkAll()
{
    CInstGuiObject::UnlinkAll();
    if (CInstCustom* module = ParentModule())
        module->RemoveGuiComponent(this);
}

void CInstModuleGui::RelinkAll()
{
    CInstGuiObject::RelinkAll();
    // UnlinkAll took the component out of its module, so relinking has to enter it again.
    Register();
}

bool CInstModuleGui::R2L_GetWndArea(int stamp, float& x, float& y, float& width, float& height,
                                    short index)
{
    CSynthBase* root = GetRoot();
    CInstCustom* module = ParentModule();
    auto* shown = root ? dynamic_cast<CInstCustom*>(root->GetShownModule()) : nullptr;
    // Direct means that the module's box itself is on display, in the shown module or as the mouse
    // owner. Otherwise the base class asks the nodes on input 0.
    const bool direct = module && shown &&
                        (root->m_pMouseOwnerModule == module || module->GetParent() == shown);
    if (!direct)
        return CInstGuiObject::R2L_GetWndArea(stamp, x, y, width, height, index);
    const float zoom = shown->GetZoom();
    float originX = 0.0f;
    float originY = 0.0f;
    shown->GetViewOrigin(originX, originY);
    // With zoom 2, the module at 100, the view at 1, the origin at 50 and x at 5 this gives 202 -
    // 50 + 10 = 162.
    x = zoom * (float(module->m_gridX) + m_viewRect.X) - originX + zoom * x;
    y = zoom * (float(module->m_gridY) + m_viewRect.Y) - originY + zoom * y;
    width *= zoom;
    height *= zoom;
    return true;
}

// ----- Panel editing ------------------------------------------------------------------------

Gdiplus::RectF CInstModuleGui::GetItemRect()
{
    if (!ParentModule())
        return Gdiplus::RectF();
    return Gdiplus::RectF(m_x, m_y, m_viewRect.Width, m_viewRect.Height);
}

void CInstModuleGui::MoveItemBy(float dx, float dy)
{
    // No triggers, unlike the base class: outputs 1 and 2 carry the size here, and a move leaves
    // that alone.
    m_x += dx;
    m_y += dy;
}

// ----- The module's operations --------------------------------------------------------------

void CInstModuleGui::PaintView(float x, float y, Gdiplus::Graphics* graphics, float zoom,
                               CInstBase* drawOwner, const Gdiplus::RectF* clip, bool cached)
{
    // PaintDirect and PaintCached use the graphics unchecked, so the test has to be made here.
    if (!graphics)
        return;
    if (cached)
        PaintCached(x * zoom, y * zoom, graphics, zoom, drawOwner, clip);
    else
        PaintDirect(x * zoom, y * zoom, graphics, zoom, drawOwner, clip);
}

void CInstModuleGui::PaintView(Gdiplus::Graphics* graphics, float x, float y, float zoom,
                               const Gdiplus::RectF* clip)
{
    // Here x and y are already pixels, while the overload above scales them; the stored image is
    // not used.
    if (graphics)
        PaintDirect(x, y, graphics, zoom, nullptr, clip);
}

void CInstModuleGui::PaintDirect(float px, float py, Gdiplus::Graphics* graphics, float zoom,
                                 CInstBase* drawOwner, const Gdiplus::RectF* clip)
{
    COutConnector* output = GetOutput(0);
    if (!output)
        return;
    SavedClip saved(*graphics);
    // Within the clip the caller drew under: a repaint of part of the
    // window must not spill the panel over what lies above it elsewhere.
    graphics->IntersectClip(
        Gdiplus::RectF(px, py, m_viewRect.Width * zoom, m_viewRect.Height * zoom));
    // The offset names the panel pixel at the target's origin, hence the sign: a view at pixel 30
    // is drawn with the offset -30.
    output->DrawView(NextCallId(), graphics, -px, -py, zoom, drawOwner, clip);
}

void CInstModuleGui::PaintCached(float px, float py, Gdiplus::Graphics* graphics, float zoom,
                                 CInstBase* drawOwner, const Gdiplus::RectF* clip)
{
    // When images are kept, this method only draws the stored one and renders nothing.
    const bool keep = KeepsPanelImages();
    if (!keep) {
        // The old image goes first, so the two are not held at the same time. If no new one can be
        // made, the panel is painted directly.
        m_panelImage.reset();
        if (!RenderPanelImage(zoom, drawOwner, clip)) {
            PaintDirect(px, py, graphics, zoom, drawOwner, clip);
            return;
        }
    }
    if (m_panelImage)
        graphics->DrawImage(m_panelImage.get(), px, py);
    graphics->SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    CSynthBase* root = GetRoot();
    CInstCustom* module = ParentModule();
    if (root && !keep && GetAppSettings().m_bMemoryOverSpeed &&
        !(module && module->GetParent() == root->GetShownModule()))
        m_panelImage.reset();
}

bool CInstModuleGui::RenderPanelImage(float zoom, CInstBase* drawOwner, const Gdiplus::RectF* clip)
{
    // Sizes truncated to whole pixels. The drawing layer refuses sizes it
    // cannot hold without allocating; one beyond what an int holds is
    // refused here.
    const double width = std::trunc(double(m_viewRect.Width) * zoom + 1.0);
    const double height = std::trunc(double(m_viewRect.Height) * zoom + 1.0);
    // The pixel added above leaves room for the far edge: a width of 16 at zoom 7.5 gives 121
    // pixels.
    const double limit = double(std::numeric_limits<int>::max());
    // Tested as doubles because converting a number beyond the range of int is undefined; the
    // negation refuses NaN as well.
    if (!(width >= 1.0 && width <= limit) || !(height >= 1.0 && height <= limit))
        return false;
    auto image = std::make_unique<Gdiplus::Bitmap>(int(width), int(height),
                                                   Gdiplus::PixelFormat32bppPARGB);
    // A GDI+ bitmap reports a failed construction through its status, not by an exception.
    if (image->GetLastStatus() != Gdiplus::Ok)
        return false;
    {
        // The block ends the graphics before the bitmap is handed over as a source for drawing.
        Gdiplus::Graphics graphics(image.get());
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
        if (COutConnector* output = GetOutput(0))
            output->DrawView(GetRoot() ? NextCallId() : 1, &graphics, 0.0f, 0.0f, zoom, drawOwner,
                             clip);
    }
    // Replaced only on success; the refusals above leave the member as it was.
    m_panelImage = std::move(image);
    return true;
}

bool CInstModuleGui::KeepsPanelImages()
{
    auto* engine = dynamic_cast<CSynth*>(GetRoot());
    return engine && engine->m_bCachedPainting != 0;
}

bool CInstModuleGui::HitTest(float x, float y)
{
    // The point must already count from the view's corner: unlike L2R_HitTest, nothing is
    // subtracted and no bounds are tested here.
    COutConnector* output = GetOutput(0);
    if (!output)
        return false;
    CInstCustom* module = ParentModule();
    const int flag = module && module->m_panelEditSwitch ? 0 : 1;
    return output->HitTest(flag, NextCallId(), x, y);
}

int CInstModuleGui::GetMouseCursor(float x, float y)
{
    COutConnector* output = GetOutput(0);
    return output ? output->GetMouseCursor(NextCallId(), x, y) : -1;
}

bool CInstModuleGui::CollectGuiInsts(CInstPtrArray* list)
{
    COutConnector* output = GetOutput(0);
    if (!list || !output || !GetRoot())
        return false;
    output->GetGuiInsts(NextCallId(), list);
    // Entries the caller had in the list beforehand count too, so it should come in empty for a
    // true answer about this panel.
    return !list->empty();
}

CInstBase* CInstModuleGui::GetToChildMGuis()
{
    CInstCustom* module = ParentModule();
    CInstBase* target = module ? module->GetToChildMGuis() : nullptr;
    if (!target)
        return nullptr;
    // Follows the links of output 0 from node to node and answers the module's target only if this
    // component leads to it. Starting out in the seen set, the component itself is never the
    // answer.
    std::vector<CInstBase*> pending{this};
    std::set<CInstBase*> seen{this};
    while (!pending.empty()) {
        CInstBase* inst = pending.back();
        pending.pop_back();
        COutConnector* output = inst->GetOutput(0);
        if (!output)
            continue;
        for (CLink* link : output->GetLinks()) {
            CInConnector* end = link->GetEnd();
            CInstBase* next = end ? end->GetOwner() : nullptr;
            // The walk stays inside the module, and the seen set lets each node in once, which
            // also ends loops.
            if (!next || next->GetParent() != module || !seen.insert(next).second)
                continue;
            if (next == target)
                return target;
            pending.push_back(next);
        }
    }
    return nullptr;
}

// ===========================================================================
// CInstModulePropertiesGui
// ===========================================================================

CInstModulePropertiesGui::CInstModulePropertiesGui(CSynthBase* root, CInstModuleBase* parent,
                                                   const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstModuleGui(root, parent, symbol, gridX, gridY, false)
{
    // Set before Register, which is why the base class is told not to register: the module then
    // meets the component with its box of 20 by 8.
    m_boxWidth = 20;
    m_boxHeight = 8;
    Register();
}
