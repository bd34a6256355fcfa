// The small controls that dialogs are made of: buttons (push buttons, check
// boxes and radio buttons), static texts and icons, and progress bars. They
// are the layer's own windows, drawn into their surfaces like every other
// window, so they behave the same on the display and off-screen.
//
// A check box (BS_AUTOCHECKBOX) turns over at each click; a radio button
// (BS_AUTORADIOBUTTON) checks itself and clears the other radio buttons of
// its group; then BN_CLICKED goes to the parent. Space does what a click
// does. A group is a run of sibling controls in creation order that opens
// at a control with WS_GROUP and ends before the next one; within a radio
// button's group the arrow keys move the focus and the check.
//
// Everything here runs on the GUI thread.
#pragma once

#include <vector>

#include "platform/window/Wnd.h"

namespace Gdiplus {
class Bitmap;
}

inline constexpr UINT DLGC_DEFPUSHBUTTON = 0x0010;
inline constexpr UINT DLGC_UNDEFPUSHBUTTON = 0x0020;
inline constexpr UINT DLGC_STATIC = 0x0100;

// Colours of dialogs and their controls.
inline constexpr COLORREF kDialogColour = RGB(240, 240, 240);

class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    using CWnd::Create;
    // style: BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_AUTOCHECKBOX or
    // BS_AUTORADIOBUTTON with the window styles. [gui]
    BOOL Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Does what a click does: a check box or radio button changes its check
    // first; then BN_CLICKED goes to the parent (BM_CLICK). [gui]
    void Click();
    bool IsDefault() const { return Type() == BS_DEFPUSHBUTTON; }
    bool IsPushButton() const { return !IsCheckBox() && !IsRadioButton(); }
    bool IsCheckBox() const { return Type() == BS_AUTOCHECKBOX; }
    bool IsRadioButton() const { return Type() == BS_AUTORADIOBUTTON; }

    // BST_CHECKED or BST_UNCHECKED (BM_GETCHECK); a push button is never
    // checked.
    int GetCheck() const { return m_check; }
    // Sets the check of a check box or radio button without a notification;
    // the other radio buttons of the group keep theirs (BM_SETCHECK). A
    // push button ignores it. [gui]
    void SetCheck(int check);
    // The radio buttons of this control's group in creation order, itself
    // included when it is one. [gui]
    std::vector<CButton*> GetRadioGroup() const;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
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
    DWORD Type() const { return GetStyle() & BS_TYPEMASK; }
    void PaintPushButton(CPaintDC& dc);
    // A check box's square or a radio button's circle, and the caption.
    void PaintMarkButton(CPaintDC& dc);
    // Arrow keys: the focus and the check go to the next (+1) or previous
    // (-1) enabled radio button of the group, wrapping around.
    void MoveInGroup(int step);

    bool m_pressed = false;
    int m_check = BST_UNCHECKED;
};

// A static text, or with SS_ICON an image: the bitmap given with SetIcon
// (STM_SETICON, wParam the Gdiplus::Bitmap*), drawn at the top-left corner
// at its own size, scaled down to fit where it is larger than the control.
// The control only borrows the bitmap: its owner keeps it alive while it is
// shown and takes it away (SetIcon(nullptr)) before freeing it.
class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    using CWnd::Create;
    BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = UINT(IDC_STATIC));

    // Shows the bitmap (null: nothing) and answers the one shown before. [gui]
    Gdiplus::Bitmap* SetIcon(Gdiplus::Bitmap* icon);
    Gdiplus::Bitmap* GetIcon() const { return m_pIcon; }

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPaint(CPaintDC& dc) override;
    UINT OnGetDlgCode() override { return DLGC_STATIC; }
    void SetWindowText(LPCTSTR text) override;

private:
    void PaintText(CPaintDC& dc);
    void PaintIcon(CPaintDC& dc);

    Gdiplus::Bitmap* m_pIcon = nullptr;
};

class CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    using CWnd::Create;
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
