// CPFGuiPopupList: the list that the Popup List Control opens over its box.
// A member of its owner, living as long as it; its window (a keep-above
// tool popup, transient for the owner window's top-level window) exists
// only while the list is open.
//
// Opening places the window so that the selected item lies over the box.
// While open the list holds the layer's (logical) capture: it follows the
// pointer with the button held, highlighting the row under it; above or
// below the list (within its left and right edges) timer 1 scrolls it every
// 100 ms, by (pointer y - list top) / 50 items, at least one up. The first
// left release anywhere closes it, and reaches the owner
// (CInstPopupListControl::OnItemSelected) only when it happened on a row.
// The capture taken away, or the owner going, closes it without a word.
//
// Everything here runs on the GUI thread.
#pragma once

#include <vector>

#include "platform/mfc/String.h"
#include "platform/window/DC.h"
#include "platform/window/Wnd.h"

class CInstPopupListControl;

class CPFGuiPopupList : public CWnd {
    DECLARE_DYNAMIC(CPFGuiPopupList)
public:
    static constexpr UINT_PTR kScrollTimer = 1;
    static constexpr UINT kScrollPeriodMs = 100;
    // Pixels of pointer distance per item of scroll step.
    static constexpr int kScrollPixelsPerItem = 50;
    static constexpr COLORREF kSelectedBackColour = RGB(50, 105, 195);
    static constexpr COLORREF kSelectedTextColour = RGB(255, 255, 255);

    explicit CPFGuiPopupList(CInstPopupListControl* owner);
    // An open list closes without telling the owner.
    ~CPFGuiPopupList() override;

    // The first item equal to the text becomes the selection and comes to
    // the middle of the rows (clamped to the list); none equal: no selection,
    // the first visible item kept. [gui]
    void SelectByText(const CString& text);
    // Opens the list over a box given in the parent's client pixels, with a
    // font of the box's height (style 1 bold, 2 italic, else regular), and
    // takes the capture. Nothing without a parent window. [gui]
    void ShowPopup(CWnd* parent, int left, int top, int right, int bottom, const CString& face, int style);
    // The selected item's text; empty without a selection. [gui]
    CString GetSelectedText() const;
    bool HasSelection() const { return m_selected >= 0 && m_selected < int(m_items.size()); }
    bool IsOpen() const { return m_hWnd != nullptr; }

    // ----- What the owner sets; kept between openings.
    std::vector<CString> m_items;
    int m_maxRows = 8;
    int m_selected = -1;
    COLORREF m_backColour = RGB(255, 255, 255);
    COLORREF m_textColour = RGB(0, 0, 0);

    int GetFirstVisible() const { return m_firstVisible; }
    int GetVisibleRows() const { return m_visibleRows; }
    int GetRowHeight() const { return m_rowHeight; }
    int GetScrollStep() const { return m_scrollStep; }

    // Where an opening puts the list: the window rectangle (screen) and
    // the first visible item, from the box (screen), the widest item's
    // width, the row height, and the list's state. [any]
    struct Placement {
        CRect window;
        int firstVisible;
    };
    static Placement Place(const CRect& box, int textWidth, int rowHeight, int itemCount, int visibleRows,
                           int selected, int firstVisible);

protected:
    void OnPaint(CPaintDC& dc) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;
    void OnCaptureChanged(CWnd* wnd) override;

private:
    // Follows the pointer at a client point: the highlighted row, or the
    // scroll step and timer outside.
    void TrackPointer(CPoint client);
    // Selects a row and repaints at once when it changed.
    void Highlight(int selected);
    // Destroys the window (capture, font and timer go with it).
    void Close();
    // The widest item and the row height with the current font.
    void MeasureItems(int& textWidth, int& rowHeight) const;
    void DrawArrows(Gdiplus::Graphics& graphics, const CRect& client) const;

    CInstPopupListControl* m_pOwner;
    CFont m_font;
    int m_rowHeight = 0;
    int m_visibleRows = 8;
    int m_firstVisible = 0;
    bool m_pointerInside = true;
    bool m_closing = false;
    int m_scrollStep = 0;
};
