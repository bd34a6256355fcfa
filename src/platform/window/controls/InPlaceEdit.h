// CInPlaceEdit: a one-line edit box that opens over a box of its parent,
// takes the keyboard and the mouse until the user is done, and closes.
//
// Opening is its owner's: Create (a visible child, usually with
// ES_AUTOHSCROLL), the text, SetFocus and the whole text selected. Gaining
// the focus records the text (GetTextAtFocus, what Escape restores) and
// takes the mouse capture, so that every click of the program reaches the
// edit. The edit ends by
// - Tab (EndEdit with the tab flag), Enter, or Escape (the text at focus
//   restored first);
// - a press outside its window (EndEdit with the clicked-outside flag; the
//   press goes nowhere else);
// - the loss of the focus.
// The end sends its parent one WM_NOTIFY per opening (wParam and idFrom
// the control id, code 1, a bare NMHDR) and destroys the window; the font
// goes with it.
//
// While it is open the keys of the program's accelerator table (resource
// 128) are tried on the edit itself before anything else sees them: the
// edit keys copy, cut and paste, and every other command of the table (save,
// full screen ...) does nothing. Tab, Enter and Escape are the edit's own
// and never reach a window behind it. The right button and the wheel do
// nothing.
//
// Derived editors report to their owners through two hooks: every change of
// the text (the box's own EN_CHANGE, which the parent then does not hear),
// and the end, once per opening, just before the parent's notice.
//
// Everything here runs on the GUI thread.
#pragma once

#include "platform/gdiplus/Font.h"
#include "platform/window/controls/Edit.h"

// The program's accelerator table, tried first while an edit is open.
inline constexpr UINT kInPlaceEditAcceleratorId = 128;
// The code of the end notification.
inline constexpr UINT kInPlaceEditEndCode = 1;

class CInPlaceEdit : public CEdit {
    DECLARE_DYNAMIC(CInPlaceEdit)
public:
    // White background, black text, no window. [gui]
    CInPlaceEdit();
    ~CInPlaceEdit() override;

    // Ends the edit: once per opening the end is reported (ReportEnd) and
    // the parent told (WM_NOTIFY, see above); then the font goes and the
    // window is destroyed. Nothing without a window. tab: Tab ended it;
    // clickedOutside: a press outside the window did. [gui]
    virtual void EndEdit(bool tab, bool clickedOutside);

    // The background colour, and the brush painted behind the text. [gui]
    void SetBackColour(COLORREF colour);
    COLORREF GetBackColour() const { return m_backColour; }
    // The text colour; the owner sets it before the window shows. [gui]
    void SetTextColour(COLORREF colour) { m_textColour = colour; }
    COLORREF GetTextColour() const { return m_textColour; }
    // A font of the client height on the window: bold for style 1, italic
    // for style 2, upright and normal for any other value. [gui]
    void SetTextFont(LPCTSTR faceName, int style);
    // The font the window shows its text in; null without a window.
    const CFont* GetTextFont() const { return m_font.GetGdiplusFont() ? &m_font : nullptr; }
    // The window text when the edit last gained the focus. [gui]
    const CString& GetTextAtFocus() const { return m_textAtFocus; }

    // --- overrides ---------------------------------------------------------------
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    HBRUSH CtlColor(CDC* dc, UINT ctlColor) override;
    int OnCreate(LPCREATESTRUCT cs) override;
    UINT OnGetDlgCode() override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    // The text changed (typing, pasting, SetWindowText). True keeps the
    // change from the parent. Here: false. [gui]
    virtual bool OnTextChanged();
    // The end of this opening, before the parent is told; the window is
    // still there and counts as ended. Nothing here. [gui]
    virtual void ReportEnd(const CString& textAtFocus, const CString& text, bool tab, bool clickedOutside);
    // Closes the window reporting nothing and telling nobody: for an owner
    // that goes while the edit is open. [gui]
    void CloseSilently();
    // Whether this opening has ended (reported, or closed silently).
    bool HasEnded() const { return m_bNotified; }

private:
    bool IsOutside(CPoint point) const;
    // The font of the client height.
    void MakeFont(LPCTSTR faceName, int weight, bool italic);
    // Tab, Enter and Escape; true when the key was one of them.
    bool OnEndKey(UINT key);

    CFont m_font;
    HACCEL m_accelerators = nullptr;
    bool m_bNotified = false;
    // The end is being reported: a second end waits for it.
    bool m_bReporting = false;
    HBRUSH m_backBrush = nullptr;
    COLORREF m_backColour = RGB(255, 255, 255);
    COLORREF m_textColour = RGB(0, 0, 0);
    CString m_textAtFocus;
};
