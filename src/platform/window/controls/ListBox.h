// CListBox: a list of text items, one of which may be selected, drawn and
// run by the layer itself so it behaves the same on the display and
// off-screen. Items keep the order they were added in (no sorting style).
//
// The user selects with a click, the Up, Down, Home, End, Page Up and Page
// Down keys; the wheel scrolls. With LBS_NOTIFY a selection the user makes
// sends LBN_SELCHANGE, and a double-click LBN_DBLCLK, to the parent in a
// WM_COMMAND; SetCurSel selects without notifying.
//
// Everything here runs on the GUI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/window/Wnd.h"

inline constexpr int LB_ERR = -1;

class CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
public:
    using CWnd::Create;
    // style: LBS_ flags and window styles (a child window). [gui]
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Answers the new item's index. [gui]
    int AddString(LPCTSTR text);
    // Inserts before index (-1: at the end); LB_ERR past the end. [gui]
    int InsertString(int index, LPCTSTR text);
    // Answers the number of items left, LB_ERR for no such item. [gui]
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const { return int(m_items.size()); }
    // The selected item, LB_ERR when none.
    int GetCurSel() const { return m_selected; }
    // -1 clears the selection; LB_ERR (and nothing selected) past the end. [gui]
    int SetCurSel(int index);
    // The item's text (empty, answering LB_ERR, for no such item).
    int GetText(int index, CString& text) const;
    int GetTextLen(int index) const;
    int GetTopIndex() const { return m_top; }
    int SetTopIndex(int index);
    // The height of one item row in pixels.
    int GetItemHeight() const;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnPaint(CPaintDC& dc) override;
    UINT OnGetDlgCode() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT repeat, UINT flags) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;

private:
    bool ValidIndex(int index) const { return index >= 0 && index < GetCount(); }
    int VisibleRows() const;
    int ItemAt(CPoint point) const;
    void ScrollIntoView(int index);
    // A selection the user made: selects, shows it and notifies.
    void SelectByUser(int index);
    void Notify(UINT code);

    std::vector<std::string> m_items;
    int m_selected = LB_ERR;
    int m_top = 0;
};
