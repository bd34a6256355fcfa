/*
 * Runs a list as a popup window that holds the mouse capture from opening to release. ShowPopup
 * measures the items, places the window so that the selected row lies over the box and takes the
 * capture; TrackPointer then turns pointer positions into a highlighted row or a timed scroll. The
 * release closes the window and, if it fell inside, tells the owner, which can still read the
 * choice because the selection outlives the window. Items and the row limit have to be set before
 * ShowPopup, which derives the visible rows and the window's size from them.
 */
#include "components/gui/controls/PopupList.h"

#include <algorithm>
#include <cmath>

#include "components/gui/controls/ListControls.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Pen.h"
#include "platform/window/Ui.h"

namespace {

// Room beside the widest item: a margin of two pixels each side, and with
// scroll arrows eight more.
constexpr int kTextMargins = 4;
constexpr int kArrowMargins = 12;
constexpr int kFrameHeight = 2;
constexpr int kTextX = 2;
constexpr int kArrowSize = 8;
// The frame is the dark shadow of a desktop's three-dimensional edges.
constexpr Gdiplus::ARGB kFrameColour = 0xFF404040;
constexpr Gdiplus::ARGB kArrowColour = 0xFF000000;

// A COLORREF carries no alpha, so the colour is made fully opaque.
Gdiplus::Color ColourOf(COLORREF rgb)
{
    return Gdiplus::Color(255, GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

} // namespace

IMPLEMENT_DYNAMIC(CPFGuiPopupList, CWnd)

CPFGuiPopupList::CPFGuiPopupList(CInstPopupListControl* owner) : m_pOwner(owner) {}

CPFGuiPopupList::~CPFGuiPopupList()
{
    // The owner holds this list as a member and is itself being destroyed, so it is cut off before
    // the window goes.
    m_pOwner = nullptr;
    Close();
}

// ----- The owner's calls --------------------------------------------------------------------

void CPFGuiPopupList::SelectByText(const CString& text)
{
    // Of equal items the first is taken; an unknown text clears the selection but leaves the
    // scroll position alone.
    const auto found = std::find(m_items.begin(), m_items.end(), text);
    if (found == m_items.end()) {
        m_selected = -1;
        return;
    }
    m_selected = int(found - m_items.begin());
    const int count = int(m_items.size());
    // Centres the selection, then pulls back at the end of the list: with 10 items, 4 rows and
    // item 9 selected, 9 - 2 = 7 is cut to 6, so items 6 to 9 show.
    m_firstVisible = std::max(0, m_selected - m_visibleRows / 2);
    if (count >= m_visibleRows && m_firstVisible > count - m_visibleRows)
        m_firstVisible = count - m_visibleRows;
}

CString CPFGuiPopupList::GetSelectedText() const
{
    return HasSelection() ? m_items[size_t(m_selected)] : CString();
}

CPFGuiPopupList::Placement CPFGuiPopupList::Place(const CRect& box, int textWidth, int rowHeight, int itemCount,
                                                  int visibleRows, int selected, int firstVisible)
{
    // A list that shrank since the last opening would show nothing past its
    // end: the first visible item stays within it.
    firstVisible = std::clamp(firstVisible, 0, itemCount - visibleRows);
    // The row to lay over the box: the middle one, unless the selection is too near either end.
    // With 20 items and 8 rows, item 2 gives row 2 and first item 0; item 10 gives row 4 and first
    // item 6; item 18 gives first item 12 and row 18 + 8 - 20 = 6.
    int row = visibleRows / 2;
    if (selected >= 0 && selected < itemCount) {
        if (selected < row) {
            row = selected;
            firstVisible = 0;
        } else {
            firstVisible = std::min(selected - row, itemCount - visibleRows);
            if (row - visibleRows < selected - itemCount)
                row = selected + visibleRows - itemCount;
        }
    }
    // The box's width is a minimum: a text 60 wide in a scrolling list needs 72, so a box of 50
    // gives 72 and a box of 100 gives 100.
    int width = textWidth + (itemCount > visibleRows ? kArrowMargins : kTextMargins);
    if (box.Width() >= width)
        width = box.Width();
    const int top = box.top - row * rowHeight;
    return {CRect(box.left, top, box.left + width, top + visibleRows * rowHeight + kFrameHeight), firstVisible};
}

void CPFGuiPopupList::ShowPopup(CWnd* parent, int left, int top, int right, int bottom, const CString& face,
                                int style)
{
    if (!parent || !parent->GetSafeHwnd())
        return;
    CRect box(left, top, right, bottom);
    parent->ClientToScreen(&box);
    if (!m_hWnd) {
        static const LPCTSTR className =
            AfxRegisterWndClass(CS_BYTEALIGNCLIENT | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
        if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, className, "", WS_POPUP, CRect(), parent, 0))
            return;
    }
    m_font.DeleteObject();
    // The type size follows the height of the box; style 1 is bold, 2 italic, and other values are
    // plain.
    m_font.CreateSimpleFont(bottom - top, style == 1 ? FW_BOLD : FW_NORMAL, style == 2, face.GetString());
    const int count = int(m_items.size());
    // Never more rows than items, which keeps the upper bound of the clamp in Place from going
    // negative.
    m_visibleRows = std::min(m_maxRows, count);
    int textWidth = 0;
    MeasureItems(textWidth, m_rowHeight);
    const Placement placement =
        Place(box, textWidth, m_rowHeight, count, m_visibleRows, m_selected, m_firstVisible);
    m_firstVisible = placement.firstVisible;
    // Starting as inside lets the first move out of the window start the scroll timer, which
    // TrackPointer does just on that crossing.
    m_pointerInside = true;
    m_scrollStep = 0;
    MoveWindow(&placement.window, FALSE);
    // With the capture, moves and the release arrive even when the pointer is outside the window;
    // SW_SHOWNA shows it without taking activation from the parent.
    SetCapture();
    ShowWindow(SW_SHOWNA);
    RedrawWindow();
}

void CPFGuiPopupList::MeasureItems(int& textWidth, int& rowHeight) const
{
    textWidth = 0;
    rowHeight = 0;
    const Gdiplus::Font* font = m_font.GetGdiplusFont();
    if (!font)
        return;
    // The one-pixel bitmap exists to give a Graphics to measure with; nothing is drawn. Every row
    // gets the height of the tallest item, and without a font both results stay 0.
    Gdiplus::Bitmap scratch(1, 1);
    const Gdiplus::Graphics graphics(&scratch);
    for (const CString& item : m_items) {
        Gdiplus::RectF bounds;
        graphics.MeasureString(item.GetString(), item.GetLength(), font, Gdiplus::RectF(), nullptr, &bounds);
        textWidth = std::max(textWidth, int(std::ceil(bounds.Width)));
        rowHeight = std::max(rowHeight, int(std::ceil(bounds.Height)));
    }
}

// ----- Painting -----------------------------------------------------------------------------

BOOL CPFGuiPopupList::OnEraseBkgnd(CDC*)
{
    // OnPaint fills the whole client area itself, so erasing first would only add flicker.
    return FALSE;
}

void CPFGuiPopupList::OnPaint(CPaintDC& dc)
{
    Gdiplus::Graphics& graphics = dc.GetGraphics();
    CRect client;
    GetClientRect(&client);
    const Gdiplus::SolidBrush back(ColourOf(m_backColour));
    graphics.FillRectangle(&back, 0, 0, client.Width(), client.Height());
    const Gdiplus::Font* font = m_font.GetGdiplusFont();
    const int count = int(m_items.size());
    for (int i = 0; i < m_visibleRows && m_firstVisible + i < count; ++i) {
        const int item = m_firstVisible + i;
        const bool selected = item == m_selected;
        const Gdiplus::SolidBrush band(ColourOf(selected ? kSelectedBackColour : m_backColour));
        graphics.FillRectangle(&band, 0, i * m_rowHeight, client.Width(), m_rowHeight);
        const Gdiplus::SolidBrush text(ColourOf(selected ? kSelectedTextColour : m_textColour));
        if (font)
            graphics.DrawString(m_items[size_t(item)].GetString(), m_items[size_t(item)].GetLength(), font,
                                Gdiplus::PointF(float(kTextX), float(i * m_rowHeight)), &text);
    }
    if (count > m_visibleRows)
        DrawArrows(graphics, client);
    const Gdiplus::Pen frame{Gdiplus::Color(kFrameColour)};
    graphics.DrawRectangle(&frame, 0.5f, 0.5f, float(client.Width()) - 1.0f, float(client.Height()) - 1.0f);
}

void CPFGuiPopupList::DrawArrows(Gdiplus::Graphics& graphics, const CRect& client) const
{
    const Gdiplus::SolidBrush ink{Gdiplus::Color(kArrowColour)};
    // In a client area 100 wide and 50 high the arrows span x 92 to 98 with the tip at 95, and the
    // lower one runs from y 44 down to 48. Each is drawn only while items are hidden on its side.
    const float left = float(client.right - kArrowSize);
    const float right = left + float(kArrowSize) - 2.0f;
    const float middle = (left + right) / 2.0f;
    if (m_firstVisible > 0) {
        const Gdiplus::PointF up[] = {{left, 6.0f}, {right, 6.0f}, {middle, 2.0f}};
        graphics.FillPolygon(&ink, up, 3);
    }
    if (m_firstVisible < int(m_items.size()) - m_visibleRows) {
        const float top = float(client.bottom - kArrowSize);
        const Gdiplus::PointF down[] = {{left, top + 2.0f}, {right, top + 2.0f}, {middle, top + 6.0f}};
        graphics.FillPolygon(&ink, down, 3);
    }
}

// ----- The pointer --------------------------------------------------------------------------

void CPFGuiPopupList::Highlight(int selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    RedrawWindow();
}

void CPFGuiPopupList::TrackPointer(CPoint client)
{
    // Under capture the client point may be negative or past the edges, so the test is made in
    // screen coordinates against the window's rectangle.
    CPoint screen = client;
    ClientToScreen(&screen);
    CRect window;
    GetWindowRect(&window);
    if (window.PtInRect(screen)) {
        if (!m_pointerInside)
            KillTimer(kScrollTimer);
        m_pointerInside = true;
        // The row height is 0 when nothing could be measured, and dividing by it would fail. With
        // rows 16 high and first item 5, a pointer 40 below the top gives 40 / 16 + 5 = item 7.
        if (m_rowHeight != 0)
            Highlight((screen.y - window.top) / m_rowHeight + m_firstVisible);
        return;
    }
    // Outside the window no row is highlighted, which is also what makes a release there choose
    // nothing.
    Highlight(-1);
    if (screen.x >= window.left && screen.x <= window.right) {
        if (m_pointerInside)
            SetTimer(kScrollTimer, kScrollPeriodMs);
        // On the bottom edge itself the step is kept.
        if (screen.y < window.top)
            m_scrollStep = std::min(-1, (screen.y - window.top) / kScrollPixelsPerItem);
        else if (screen.y > window.bottom)
            m_scrollStep = (screen.y - window.top) / kScrollPixelsPerItem;
    }
    m_pointerInside = false;
}

void CPFGuiPopupList::OnMouseMove(UINT flags, CPoint point)
{
    TrackPointer(point);
    CWnd::OnMouseMove(flags, point);
}

void CPFGuiPopupList::OnTimer(UINT_PTR id)
{
    if (id != kScrollTimer) {
        CWnd::OnTimer(id);
        return;
    }
    // The clamp stops the scroll at both ends: 20 items in 8 rows never start past item 12.
    const int last = std::max(0, int(m_items.size()) - m_visibleRows);
    m_firstVisible = std::clamp(m_firstVisible + m_scrollStep, 0, last);
    if (m_scrollStep != 0)
        RedrawWindow();
}

// The release itself is a last move: a release that came without a move
// over its row still chooses it.
void CPFGuiPopupList::OnLButtonUp(UINT /*flags*/, CPoint point)
{
    TrackPointer(point);
    // The window is closed before the owner is told, so its triggers and repaint run with the list
    // gone and the capture released.
    const bool chosen = m_pointerInside;
    Close();
    if (chosen && m_pOwner)
        m_pOwner->OnItemSelected();
}

void CPFGuiPopupList::OnCaptureChanged(CWnd* wnd)
{
    CWnd::OnCaptureChanged(wnd);
    // Another window taking the capture means the release would never arrive here, so the list
    // closes without a choice. While Close is running, the loss is its own doing and is ignored.
    if (wnd != this && !m_closing)
        Close();
}

void CPFGuiPopupList::Close()
{
    if (!m_hWnd || m_closing)
        return;
    // ReleaseCapture sends the capture change straight back into OnCaptureChanged; the flag keeps
    // that from entering Close a second time.
    m_closing = true;
    if (GetCapture() == this)
        ReleaseCapture();
    // Destroying the window also ends a running scroll timer; the next ShowPopup finds no handle
    // and creates the window again.
    DestroyWindow();
    m_font.DeleteObject();
    m_closing = false;
}
