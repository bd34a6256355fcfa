// CEditorStatusBar: the editor frame's status bar, a row of text panes that
// the schematic window fills (CStatusTextSink); pane 3 holds the CPU
// readout. Panes keep their texts; a change repaints the bar.
//
// Everything here runs on the GUI thread.
#pragma once

#include <array>

#include "editor/window/SchematicWnd.h"
#include "platform/window/Wnd.h"

class CEditorStatusBar : public CWnd, public CStatusTextSink {
public:
    static constexpr int kPaneCount = 4;
    static constexpr int kHeight = 22;
    static constexpr Gdiplus::ARGB kBackground = 0xFFE4E4E4;
    static constexpr Gdiplus::ARGB kTextColour = 0xFF202020;

    // Nothing for a pane outside 0 .. kPaneCount - 1.
    void SetPaneText(int pane, const CString& text) override;
    // Empty outside the panes.
    CString GetPaneText(int pane) const;
    // The client rectangle of a pane: panes 0-2 share the left part, pane 3
    // is a fixed strip at the right of it, before the room the frame keeps
    // for the zoom control.
    CRect GetPaneRect(int pane) const;
    void SetRightReserve(int width) { m_rightReserve = width; }

    void OnPaint(CPaintDC& dc) override;
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    std::array<CString, kPaneCount> m_texts;
    int m_rightReserve = 0;
};
