// CEdit: the edit box, single- or multi-line, drawn and run by the layer
// itself (no platform widget), so it behaves the same on the display and
// off-screen.
//
// Text is 8-bit (UTF-8); positions are byte offsets that always fall on a
// character boundary. A multi-line box breaks lines at "\r\n" (Return types
// one) or "\n". Every change of the text, by typing, pasting or
// SetWindowText, sends EN_CHANGE to the parent in a WM_COMMAND (which a
// subclass can catch on its way through OnChildNotify); gaining and losing
// the keyboard focus send EN_SETFOCUS and EN_KILLFOCUS the same way.
//
// Keys: characters insert; Backspace and Delete remove; Left, Right, Home,
// End, Up and Down move (Shift selects, Ctrl moves by word or to the ends);
// Ctrl+A selects all; Ctrl+C, Ctrl+Insert copy; Ctrl+X, Shift+Delete cut;
// Ctrl+V, Shift+Insert paste. The mouse places the caret, drags a selection
// and double-clicks a word.
//
// In a dialog the box keeps only the keys it uses: Tab, Escape and Return go
// to the dialog, except Return in a writable multi-line box with
// ES_WANTRETURN, which types a line break there.
//
// Everything here runs on the GUI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/window/Wnd.h"

inline constexpr UINT CTLCOLOR_EDIT = 1;

class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    CEdit();
    ~CEdit() override;

    using CWnd::Create;
    // style: ES_ flags and window styles (a child window). [gui]
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    void SetWindowText(LPCTSTR text) override;
    void GetWindowText(CString& text) const override;
    // end -1: to the end; start -1: nothing selected (caret kept).
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void SetSel(DWORD selection, BOOL noScroll = FALSE);
    void GetSel(int& start, int& end) const;
    DWORD GetSel() const;
    // Replaces the selection (inserts at the caret when there is none).
    void ReplaceSel(LPCTSTR text, BOOL canUndo = FALSE);
    BOOL SetReadOnly(BOOL readOnly = TRUE);
    BOOL IsReadOnly() const { return (GetStyle() & ES_READONLY) != 0; }
    // The formatting rectangle the text is laid out in (client coordinates).
    void SetRect(LPCRECT rect);
    void GetRect(LPRECT rect) const;
    int GetLineCount() const;
    void Cut();
    void Copy();
    void Paste();
    void Clear();

    // Sets the text and background colours on dc before each paint; a brush
    // answered fills the background instead of the dc's background colour.
    // Black on white (grey when read-only) here. [gui]
    virtual HBRUSH CtlColor(CDC* dc, UINT ctlColor);

    // Draws the lines of the text, from the top line shown, into a box of
    // another surface in a font and colour, clipped to the box: for owners
    // that show the text of a box while it has no window. [gui]
    void DrawLines(
        Gdiplus::Graphics& graphics, const Gdiplus::Font& font, const CRect& box, COLORREF colour) const;

    // --- overrides ---------------------------------------------------------------
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPaint(CPaintDC& dc) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    UINT OnGetDlgCode() override;
    void OnKeyDown(UINT nChar, UINT repeat, UINT flags) override;
    void OnChar(UINT nChar, UINT repeat, UINT flags) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    struct Line {
        int start; // first byte
        int end;   // after the last byte shown (line break excluded)
    };

    bool IsMultiLine() const { return (GetStyle() & ES_MULTILINE) != 0; }
    UINT DialogCode(const MSG* msg);
    std::vector<Line> Lines() const;
    int LineOf(int position) const;
    CRect FormatRect() const;
    float XOf(int position) const;
    int PositionAt(CPoint point) const;
    int Next(int position) const;
    int Previous(int position) const;
    int WordStart(int position) const;
    int WordEnd(int position) const;
    void MoveCaret(int position, bool extend);
    void Insert(const std::string& text);
    void DeleteRange(int start, int end);
    void Changed();
    // A notification to the parent in a WM_COMMAND.
    void Notify(UINT code);
    void ScrollToCaret();

    std::string m_text;
    int m_anchor = 0;
    int m_caret = 0;
    CRect m_format;      // empty: the client area
    float m_scrollX = 0; // pixels scrolled to the left
    int m_firstLine = 0; // multi-line: the top line shown
    bool m_selecting = false;
};
