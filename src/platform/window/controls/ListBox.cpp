/*
 * Runs a single-selection list of text rows that draws itself inside a one-pixel frame. Mouse
 * presses and keys are turned into an item index and go through SelectByUser, which selects with
 * SetCurSel and then tells the parent; a direct SetCurSel by the program sends no notice.
 * m_selected and m_top are indexes into m_items, so code that adds or removes items must keep them
 * in step. Painting and hit testing both count rows from m_top, starting at y 1.
 */
#include "platform/window/controls/ListBox.h"

#include <algorithm>

#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Pen.h"
#include "platform/window/Layer_p.h"
#include "platform/window/Text_p.h"

IMPLEMENT_DYNAMIC(CListBox, CWnd)

using namespace pf::ui::detail;

namespace {

constexpr int kTextInset = 2; // pixels between the frame and an item's text

} // namespace

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, style, rect, parent, id);
}

BOOL CListBox::PreCreateWindow(CREATESTRUCT& cs)
{
    // CS_DBLCLKS is what makes the system send double-clicks, which OnLButtonDblClk relies on.
    TakeOwnClass(cs, "LISTBOX",
        AfxRegisterWndClass(
            CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW), CreateSolidBrush(RGB(255, 255, 255))));
    return TRUE;
}

int CListBox::AddString(LPCTSTR text)
{
    return InsertString(-1, text);
}

int CListBox::InsertString(int index, LPCTSTR text)
{
    if (index < -1 || index > GetCount())
        return LB_ERR;
    if (index == -1)
        index = GetCount();
    m_items.insert(m_items.begin() + index, text ? text : "");
    // Keeps the same item selected when one goes in at or above it: with 2 selected, an insert at
    // 2 moves the selection to 3. No selection (-1) is below any index here and stays.
    if (m_selected >= index)
        ++m_selected;
    Invalidate(TRUE);
    return index;
}

int CListBox::DeleteString(UINT index)
{
    if (!ValidIndex(int(index)))
        return LB_ERR;
    m_items.erase(m_items.begin() + int(index));
    if (m_selected == int(index))
        m_selected = LB_ERR;
    else if (m_selected > int(index))
        --m_selected;
    // The top row may have been the last item; the inner max keeps the range valid once the list
    // is empty.
    m_top = std::clamp(m_top, 0, std::max(0, GetCount() - 1));
    Invalidate(TRUE);
    return GetCount();
}

void CListBox::ResetContent()
{
    m_items.clear();
    m_selected = LB_ERR;
    m_top = 0;
    Invalidate(TRUE);
}

int CListBox::SetCurSel(int index)
{
    // An index out of range clears the selection as well as failing. Passing -1 clears it too and
    // returns -1, the same value as LB_ERR.
    if (index != -1 && !ValidIndex(index)) {
        m_selected = LB_ERR;
        Invalidate(TRUE);
        return LB_ERR;
    }
    m_selected = index;
    if (index >= 0)
        ScrollIntoView(index);
    Invalidate(TRUE);
    return index;
}

int CListBox::GetText(int index, CString& text) const
{
    if (!ValidIndex(index)) {
        text.Empty();
        return LB_ERR;
    }
    text = m_items[size_t(index)].c_str();
    return text.GetLength();
}

int CListBox::GetTextLen(int index) const
{
    return ValidIndex(index) ? int(m_items[size_t(index)].size()) : LB_ERR;
}

int CListBox::SetTopIndex(int index)
{
    if (!ValidIndex(index))
        return LB_ERR;
    // Stops where the last page is full: with 10 items and 6 visible rows, asking for 8 gives 4.
    m_top = std::min(index, std::max(0, GetCount() - VisibleRows()));
    Invalidate(TRUE);
    return 0;
}

int CListBox::GetItemHeight() const
{
    // Rounded to whole pixels and at least 1, because VisibleRows and ItemAt divide by it.
    return std::max(1, int(LineHeight(FontOf(this)) + 0.5f));
}

int CListBox::VisibleRows() const
{
    CRect client;
    GetClientRect(&client);
    // Whole rows between the two frame lines: a client height of 100 with 16-pixel rows gives 98 /
    // 16 = 6. OnPaint still draws a cut-off seventh.
    return std::max(1, (client.Height() - 2) / GetItemHeight());
}

int CListBox::ItemAt(CPoint point) const
{
    // Without this test y 0, the frame line, would count as the top row, since -1 / height
    // truncates to 0.
    if (point.y < 1)
        return LB_ERR;
    const int index = m_top + (point.y - 1) / GetItemHeight();
    return ValidIndex(index) ? index : LB_ERR;
}

void CListBox::ScrollIntoView(int index)
{
    // Scrolls no further than needed: with top 0 and 6 visible rows, item 8 makes the top 3.
    if (index < m_top)
        m_top = index;
    else if (index >= m_top + VisibleRows())
        m_top = index - VisibleRows() + 1;
}

void CListBox::Notify(UINT code)
{
    if (!(GetStyle() & LBS_NOTIFY))
        return;
    if (CWnd* parent = GetParent())
        parent->SendMessage(
            WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID()), code), reinterpret_cast<LPARAM>(m_hWnd));
}

void CListBox::SelectByUser(int index)
{
    if (!ValidIndex(index) || index == m_selected)
        return;
    // The selection changes before the notice, so a parent that asks for it while handling
    // LBN_SELCHANGE gets the new item.
    SetCurSel(index);
    Notify(LBN_SELCHANGE);
}

void CListBox::OnPaint(CPaintDC& dc)
{
    CRect client;
    GetClientRect(&client);
    Gdiplus::Graphics& g = dc.GetGraphics();
    const Gdiplus::Font& font = FontOf(this);
    const int rowHeight = GetItemHeight();
    const bool focused = CWnd::GetFocus() == this;
    for (int index = m_top, y = 1; index < GetCount() && y < client.Height() - 1; ++index, y += rowHeight) {
        COLORREF text = IsWindowEnabled() ? RGB(0, 0, 0) : RGB(160, 160, 160);
        if (index == m_selected) {
            Gdiplus::SolidBrush highlight(ToColor(focused ? RGB(0, 120, 215) : RGB(205, 205, 205)));
            g.FillRectangle(&highlight, 1, y, client.Width() - 2, rowHeight);
            if (focused)
                text = RGB(255, 255, 255);
        }
        DrawLine(g, font, m_items[size_t(index)], float(1 + kTextInset), float(y), text);
    }
    // Drawn last so that the highlight of a cut-off bottom row does not cover the frame.
    Gdiplus::Pen frame(ToColor(RGB(130, 135, 144)), 1.0f);
    g.DrawRectangle(&frame, 0, 0, client.Width() - 1, client.Height() - 1);
}

UINT CListBox::OnGetDlgCode()
{
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
}

void CListBox::OnLButtonDown(UINT, CPoint point)
{
    SetFocus();
    // Taking the focus runs other windows' handlers, which may destroy this one. A press below the
    // last item gives LB_ERR, which SelectByUser ignores, so the selection stays.
    if (m_hWnd)
        SelectByUser(ItemAt(point));
}

void CListBox::OnLButtonDblClk(UINT, CPoint point)
{
    if (ItemAt(point) != LB_ERR && ItemAt(point) == m_selected)
        Notify(LBN_DBLCLK);
}

void CListBox::OnKeyDown(UINT nChar, UINT, UINT)
{
    if (GetCount() == 0)
        return;
    // With nothing selected the moves start from -1: Down goes to item 0, and Page Down with 6
    // visible rows to item 5.
    const int current = m_selected == LB_ERR ? -1 : m_selected;
    const int page = VisibleRows();
    int next = current;
    switch (nChar) {
    case VK_UP:
        next = std::max(0, current - 1);
        break;
    case VK_DOWN:
        next = current + 1;
        break;
    case VK_PRIOR:
        next = std::max(0, current - page);
        break;
    case VK_NEXT:
        next = current + page;
        break;
    case VK_HOME:
        next = 0;
        break;
    case VK_END:
        next = GetCount() - 1;
        break;
    default:
        return;
    }
    SelectByUser(std::min(next, GetCount() - 1));
}

BOOL CListBox::OnMouseWheel(UINT, short delta, CPoint)
{
    const int notches = delta / WHEEL_DELTA;
    // Three rows a notch, and a positive delta scrolls up: from top 5, a delta of -240 gives 11 if
    // the list is long enough. The selection stays put.
    const int top = std::clamp(m_top - 3 * notches, 0, std::max(0, GetCount() - VisibleRows()));
    if (top != m_top) {
        m_top = top;
        Invalidate(TRUE);
    }
    return TRUE;
}

void CListBox::OnSetFocus(CWnd*)
{
    // The highlight colour depends on the focus.
    Invalidate(TRUE);
}

void CListBox::OnKillFocus(CWnd*)
{
    Invalidate(TRUE);
}
