// CPFToolTipCtrl: the schematic window's tooltip. A borderless popup that
// never takes the focus and stays above the program's other windows; it
// shows a text of one or more lines near the pointer once the pointer has
// rested inside a rectangle the owner names, and hides itself after a few
// seconds, at the next pointer movement or at a click. When tips follow
// each other quickly it switches to a fast mode in which they show almost
// at once.
//
// States: 0 nothing pending, 1 waiting to show (timer 1), 2 shown (timer
// 2). Timer 3 ends the fast mode (show delay + 1000 ms after a hide). The
// timers are window timers, so they run on the window layer's clock.
//
// The first of several lines is a title: bold, wrapped at 600 pixels; the
// others are regular and wrap at the line width (200). Text is "Tahoma"
// 10.5 pixels (the font configuration's stand-in for it).
//
// Everything here runs on the GUI thread [gui].
#pragma once

#include <vector>

#include "platform/mfc/String.h"
#include "platform/window/Wnd.h"

// The text's lines, split at "\n" (a "\r" before it belongs to the break):
// two breaks in a row give an empty line between them, a break at the end
// adds no line, an empty text has none.
std::vector<CString> SplitLines(const CString& text);

class CPFToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CPFToolTipCtrl)
public:
    static constexpr int kShowDelay = 1000;
    static constexpr int kHideDelay = 3000;
    static constexpr int kFastDelay = 100;
    static constexpr int kResetExtra = 1000;
    // Where the tip appears from the pointer.
    static constexpr int kOffsetX = 8;
    static constexpr int kOffsetY = 24;
    static constexpr UINT_PTR kShowTimer = 1;
    static constexpr UINT_PTR kHideTimer = 2;
    static constexpr UINT_PTR kResetTimer = 3;

    // No owner: Create must name one.
    CPFToolTipCtrl();
    // The tooltip of a window, which is its owner.
    explicit CPFToolTipCtrl(CWnd* owner);
    ~CPFToolTipCtrl() override;

    using CWnd::Create;
    // Remembers the owner and makes the tip window (hidden, owned by it);
    // false without an owner or when the window cannot be made.
    BOOL Create(CWnd* owner);
    // When the flag turns false a pending or shown tip goes at once (the
    // fast mode is left as it is).
    void SetActive(bool active);
    // The owner's mouse messages: a move may start (or restart) the wait,
    // or hide a shown tip; a press hides it.
    void RelayEvent(const MSG* message);
    // Hides the tip; the fast mode ends show delay + 1000 ms later unless
    // another tip shows first.
    void Hide();
    // The lines again from the text.
    void SplitLines();

    // ----- The owner's side.
    // Create for the owner given at construction.
    BOOL CreateForOwner();
    void Activate(bool on) { SetActive(on); }
    // Makes the window on first use (inactive) and relays the message.
    void RelayOwnerEvent(const MSG* message);
    // The tip to show while the pointer rests in the tool rectangle (the
    // owner's client coordinates); makes the window on first use and
    // activates the tip.
    void ShowText(const CString& text, const CRect& toolRect);
    // The owner names no tool: the text and the rectangle are emptied, a
    // pending tip is cancelled and a shown one hidden.
    void ClearTool();

    // ----- State, for the owner and tests.
    int GetState() const { return m_stateTimer; }
    bool IsActive() const { return m_bActive; }
    bool IsFastMode() const { return m_bFastMode; }
    int GetTipsInRow() const { return m_tipsInRow; }
    const CRect& GetToolRect() const { return m_toolRect; }
    const CString& GetText() const { return m_text; }
    const std::vector<CString>& GetLines() const { return m_lines; }
    // The tip's size for its lines: the widest truncated line + 12, and the
    // lines' heights + 5 each, + 4.
    CSize MeasureTip();
    // The font style of line i of `count` lines: the first of several bold.
    static int LineStyle(size_t index, size_t count);

    // ----- CWnd
    void OnTimer(UINT_PTR id) override;
    void OnPaint(CPaintDC& dc) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnDestroy() override;
    // The pointer on the tip itself: the owner hears nothing of it, so the
    // tip hides as it would for a move or a press over the owner.
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;

private:
    void OnPointerMove();
    void ShowTip();
    void StopStateTimer();
    bool EnsureWindow();

    bool m_bActive = false;
    int m_stateTimer = 0;
    UINT_PTR m_resetTimer = 0;
    int m_showDelay = kShowDelay;
    int m_hideDelay = kHideDelay;
    CRect m_toolRect;
    CString m_text;
    std::vector<CString> m_lines;
    CPoint m_restPoint;
    CWnd* m_pOwner = nullptr;
    int m_lineWidth = 200;
    CString m_className;
    bool m_bFastMode = false;
    short m_tipsInRow = 0;
};
