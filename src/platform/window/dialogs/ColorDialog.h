// The colour chooser, shown modally by the back end: on the display GTK's
// colour chooser without its alpha part, started at the initial colour.
// Colours are COLORREF values (red in bits 0-7, green 8-15, blue 16-23).
// Like every modal piece it is transient for the program's main window when
// no parent is given. Without a display it answers IDCANCEL (or what the
// test driver says).
//
// Everything here runs on the GUI thread.
#pragma once

#include "platform/mfc/MessageBox.h"
#include "platform/window/WinTypes.h"

class CWnd;

inline constexpr DWORD CC_RGBINIT = 0x00000001;
inline constexpr DWORD CC_FULLOPEN = 0x00000002;

class CColorDialog {
public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
    virtual ~CColorDialog() = default;

    // IDOK with a chosen colour, else IDCANCEL. [gui]
    virtual INT_PTR DoModal();
    // The chosen colour; the initial one until a choice was made.
    COLORREF GetColor() const { return m_colour; }

private:
    COLORREF m_colour;
    CWnd* m_pParent;
};
