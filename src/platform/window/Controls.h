// The small controls that dialogs are made of: push buttons, static texts
// and progress bars. They are the layer's own windows, drawn into their
// surfaces like every other window. Everything here runs on the GUI thread.
#pragma once

#include "platform/window/Wnd.h"

inline constexpr UINT DLGC_DEFPUSHBUTTON = 0x0010;
inline constexpr UINT DLGC_UNDEFPUSHBUTTON = 0x0020;
inline constexpr UINT DLGC_STATIC = 0x0100;

// Colours of dialogs and their controls.
inline constexpr COLORREF kDialogColour = RGB(240, 240, 240);

class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    // style: BS_PUSHBUTTON or BS_DEFPUSHBUTTON with the window styles. [gui]
    BOOL Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Sends BN_CLICKED to the parent, as a click does. [gui]
    void Click();
    bool IsDefault() const { return (GetStyle() & 0xF) == BS_DEFPUSHBUTTON; }

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnPaint(CPaintDC& dc) override;
    UINT OnGetDlgCode() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT nChar, UINT repeat, UINT flags) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;
    void OnCaptureChanged(CWnd* wnd) override;
    void SetWindowText(LPCTSTR text) override;

private:
    bool m_pressed = false;
};

class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = UINT(IDC_STATIC));

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnPaint(CPaintDC& dc) override;
    UINT OnGetDlgCode() override { return DLGC_STATIC; }
    void SetWindowText(LPCTSTR text) override;
};

class CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetRange(short lower, short upper) { SetRange32(lower, upper); }
    void SetRange32(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    // Answers the previous position; the position stays within the range.
    int SetPos(int position);
    int GetPos() const { return m_pos; }

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnPaint(CPaintDC& dc) override;

private:
    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
};
