/*
 * Drives a tooltip popup from the owner's relayed mouse messages and a few window timers, then
 * measures and paints its text. ShowText stores the text, its lines and the tool rectangle;
 * relayed moves inside that rectangle restart the show timer, and when it fires ShowTip sizes and
 * places the window and starts the hide timer. m_stateTimer records which of those two timers is
 * pending, so code that starts or kills one must keep it in step. MeasureTip and OnPaint both work
 * on m_lines, which has to be split again whenever m_text changes.
 */
#include "editor/tools/ToolTip.h"

#include <algorithm>

#include "editor/window/EditorDraw.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/Pen.h"
#include "platform/window/Ui.h"

IMPLEMENT_DYNAMIC(CPFToolTipCtrl, CWnd)

namespace {

constexpr const char* kToolTipFace = "Tahoma";
constexpr float kSize = 10.5f;
constexpr float kTitleWidth = 600.0f;
constexpr Gdiplus::ARGB kFill = 0xF0FDFDD5;
constexpr Gdiplus::ARGB kFrame = 0xE6202020;
constexpr Gdiplus::ARGB kTextColour = 0xFF202020;

} // namespace

std::vector<CString> SplitLines(const CString& text)
{
    // "A\r\n\r\nB\n" gives "A", "" and "B": after the last break the rest is empty, so the loop
    // ends without adding a line.
    std::vector<CString> lines;
    CString rest = text;
    while (!rest.IsEmpty()) {
        const int lineBreak = rest.Find('\n');
        if (lineBreak < 0) {
            lines.push_back(rest);
            break;
        }
        CString line = rest.Left(lineBreak);
        if (!line.IsEmpty() && line[line.GetLength() - 1] == '\r')
            line = line.Left(line.GetLength() - 1);
        lines.push_back(line);
        rest = rest.Mid(lineBreak + 1);
    }
    return lines;
}

CPFToolTipCtrl::CPFToolTipCtrl() = default;

CPFToolTipCtrl::CPFToolTipCtrl(CWnd* owner) : CPFToolTipCtrl()
{
    m_pOwner = owner;
}

CPFToolTipCtrl::~CPFToolTipCtrl()
{
    // Destroying the window here lets this class's OnDestroy still run; from the base destructor
    // the virtual call would no longer reach it.
    DestroyWindow();
}

BOOL CPFToolTipCtrl::Create(CWnd* owner)
{
    // A null owner is stored as well, replacing the one named at construction.
    m_pOwner = owner;
    if (!owner)
        return FALSE;
    // Registered here rather than at construction: a schematic window (and
    // its tooltip) may be made before the window layer runs.
    if (m_className.IsEmpty())
        m_className = AfxRegisterWndClass(0);
    // The rectangle is empty because ShowTip gives the window its size and place each time it
    // shows.
    return CreateEx(WS_EX_NOACTIVATE | WS_EX_TOPMOST, m_className, "", WS_POPUP, CRect(), owner, 0);
}

BOOL CPFToolTipCtrl::CreateForOwner()
{
    return m_pOwner ? Create(m_pOwner) : FALSE;
}

bool CPFToolTipCtrl::EnsureWindow()
{
    return GetSafeHwnd() || CreateForOwner();
}

void CPFToolTipCtrl::StopStateTimer()
{
    if (m_stateTimer == 1)
        KillTimer(kShowTimer);
    else if (m_stateTimer == 2)
        KillTimer(kHideTimer);
    m_stateTimer = 0;
}

void CPFToolTipCtrl::SetActive(bool active)
{
    if (m_bActive && !active) {
        // Hides the window directly rather than through Hide, which would also start the reset
        // timer.
        StopStateTimer();
        ShowWindow(SW_HIDE);
    }
    m_bActive = active;
}

void CPFToolTipCtrl::SplitLines()
{
    // The member function hides the free one of the same name, hence the "::".
    m_lines = ::SplitLines(m_text);
}

int CPFToolTipCtrl::LineStyle(size_t index, size_t count)
{
    return index == 0 && count >= 2 ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular;
}

// ===========================================================================
// Pointer and timers
// ===========================================================================

void CPFToolTipCtrl::RelayEvent(const MSG* message)
{
    if (!message)
        return;
    switch (message->message) {
    case WM_MOUSEMOVE:
        OnPointerMove();
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        Hide();
        break;
    default:
        break;
    }
}

void CPFToolTipCtrl::OnPointerMove()
{
    if (!m_pOwner || !GetSafeHwnd())
        return;
    CPoint screen;
    GetCursorPos(&screen);
    CPoint client = screen;
    m_pOwner->ScreenToClient(&client);
    // In state 2 the wait is not restarted: a shown tip is dealt with by the test below.
    if (!m_toolRect.IsRectEmpty() && m_bActive && m_stateTimer != 2 && m_toolRect.PtInRect(client)) {
        m_restPoint = screen;
        // Restarted at every move: the tip shows once the pointer rests.
        SetTimer(kShowTimer, UINT(m_bFastMode ? kFastDelay : m_showDelay));
        m_stateTimer = 1;
    }
    // A move message at an unchanged position leaves the tip up; the pointer must really have left
    // the point where it rested.
    if (m_stateTimer == 2 && screen != m_restPoint)
        Hide();
}

void CPFToolTipCtrl::Hide()
{
    if (!GetSafeHwnd())
        return;
    StopStateTimer();
    ShowWindow(SW_HIDE);
    if (m_resetTimer)
        KillTimer(m_resetTimer);
    // Counted from the latest hide: with the default show delay, 1000 + 1000 = 2000 ms.
    SetTimer(kResetTimer, UINT(m_showDelay + kResetExtra));
    m_resetTimer = kResetTimer;
}

void CPFToolTipCtrl::ClearTool()
{
    m_text.Empty();
    m_lines.clear();
    m_toolRect = CRect();
    // A pending tip is just cancelled; a shown one goes through Hide, so that the reset timer
    // starts.
    if (m_stateTimer == 1)
        StopStateTimer();
    else if (m_stateTimer == 2)
        Hide();
}

void CPFToolTipCtrl::OnTimer(UINT_PTR id)
{
    switch (id) {
    case kShowTimer:
        KillTimer(kShowTimer);
        // Cleared before ShowTip, which may return without showing anything; the state would
        // otherwise still claim a pending timer.
        m_stateTimer = 0;
        ShowTip();
        break;
    case kHideTimer:
        Hide();
        // The same tip does not come back until the owner names it again.
        m_toolRect = CRect();
        break;
    case kResetTimer:
        KillTimer(kResetTimer);
        m_resetTimer = 0;
        m_bFastMode = false;
        m_tipsInRow = 0;
        break;
    default:
        break;
    }
    CWnd::OnTimer(id);
}

void CPFToolTipCtrl::ShowTip()
{
    CPoint pointer;
    GetCursorPos(&pointer);
    // The pointer may have gone to another window during the wait, which the owner does not hear
    // of. Returning here leaves state 0, so the next move in the rectangle starts a new wait.
    if (!m_bActive || !m_pOwner || m_lines.empty() || CWnd::WindowFromPoint(pointer) != m_pOwner)
        return;
    const CSize size = MeasureTip();
    // Moved left to end at the screen's right edge; below the pointer
    // whatever the screen's height.
    const int x = std::min(int(m_restPoint.x) + kOffsetX, GetSystemMetrics(SM_CXFULLSCREEN) - int(size.cx));
    // Placed from the rest point, not from the pointer's position now. Across, on a screen 1920
    // wide, a 212 wide tip for a rest point at 1800 starts at min(1808, 1708) = 1708.
    const int y = m_restPoint.y + kOffsetY;
    SetWindowPos(&wndTopMost, x, y, size.cx, size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Invalidate(FALSE);
    if (m_bFastMode) {
        if (m_resetTimer)
            KillTimer(m_resetTimer);
        m_resetTimer = 0;
    } else {
        ++m_tipsInRow;
    }
    // The third tip in a row brings the count to 3 and turns the fast mode on, so the fourth waits
    // kFastDelay. The count then stays at 3 until the reset timer clears it.
    m_bFastMode = m_tipsInRow > 2;
    SetTimer(kHideTimer, UINT(m_hideDelay));
    m_stateTimer = 2;
}

// ===========================================================================
// The owner's side
// ===========================================================================

void CPFToolTipCtrl::RelayOwnerEvent(const MSG* message)
{
    if (!GetSafeHwnd()) {
        if (!CreateForOwner())
            return;
        // Inactive even if Activate was called before the window existed: moves start no wait
        // until the owner activates the tip.
        SetActive(false);
    }
    RelayEvent(message);
}

void CPFToolTipCtrl::ShowText(const CString& text, const CRect& toolRect)
{
    if (!m_pOwner || !EnsureWindow())
        return;
    // Nothing is scheduled here: the next relayed move inside the rectangle starts the wait.
    m_text = text;
    SplitLines();
    m_toolRect = toolRect;
    m_showDelay = kShowDelay;
    m_hideDelay = kHideDelay;
    SetActive(true);
}

// ===========================================================================
// Measuring and painting
// ===========================================================================

CSize CPFToolTipCtrl::MeasureTip()
{
    Gdiplus::Bitmap surface(1, 1);
    Gdiplus::Graphics graphics(&surface);
    int width = 0;
    float height = 0.0f;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const float layout = i == 0 ? kTitleWidth : float(m_lineWidth);
        const Gdiplus::RectF box
            = MeasureText(graphics, m_lines[i], kToolTipFace, kSize, LineStyle(i, m_lines.size()), layout);
        width = std::max(width, int(box.Width));
        height += box.Height + 5.0f;
    }
    // One line measured 80.7 by 12.6 gives a width of 80 + 12 = 92 and a height of int(12.6 + 5 +
    // 4) = 21.
    return CSize(width + 12, int(height + 4.0f));
}

BOOL CPFToolTipCtrl::OnEraseBkgnd(CDC*)
{
    // OnPaint covers the whole client area, so erasing first would only add flicker.
    return TRUE;
}

void CPFToolTipCtrl::OnPaint(CPaintDC& dc)
{
    if (m_text.IsEmpty())
        return;
    CRect client;
    GetClientRect(&client);
    const float width = float(client.Width());
    const float height = float(client.Height());
    Gdiplus::Graphics& graphics = dc.GetGraphics();
    // The fill is nearly opaque: what shows through is white, not whatever
    // the surface held before.
    graphics.Clear(Gdiplus::Color(0xFFFFFFFF));
    Gdiplus::SolidBrush fill{Gdiplus::Color(kFill)};
    graphics.FillRectangle(&fill, 0.0f, 0.0f, width, height);
    Gdiplus::Pen frame(Gdiplus::Color(kFrame), 1.0f);
    graphics.DrawRectangle(&frame, 0.0f, 0.0f, width - 1.0f, height - 1.0f);
    float y = 2.0f;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        DrawText(graphics, m_lines[i], kToolTipFace, kSize, kTextColour, Gdiplus::StringAlignmentNear,
            Gdiplus::StringAlignmentNear, Gdiplus::RectF(5.0f, y + 2.0f, width - 8.0f, height - 2.0f),
            LineStyle(i, m_lines.size()), false);
        y += MeasureText(graphics, m_lines[i], kToolTipFace, kSize, Gdiplus::FontStyleRegular, width - 8.0f).Height
            + 5.0f;
    }
}

void CPFToolTipCtrl::OnMouseMove(UINT flags, CPoint point)
{
    // Unlike OnPointerMove this does not compare positions: the tip hides at the first move
    // message it gets itself.
    if (m_stateTimer == 2)
        Hide();
    CWnd::OnMouseMove(flags, point);
}

void CPFToolTipCtrl::OnLButtonDown(UINT flags, CPoint point)
{
    Hide();
    CWnd::OnLButtonDown(flags, point);
}

void CPFToolTipCtrl::OnRButtonDown(UINT flags, CPoint point)
{
    Hide();
    CWnd::OnRButtonDown(flags, point);
}

void CPFToolTipCtrl::OnDestroy()
{
    // Resets m_stateTimer too, so a window made again later does not start in the state of the old
    // one.
    StopStateTimer();
    CWnd::OnDestroy();
}
