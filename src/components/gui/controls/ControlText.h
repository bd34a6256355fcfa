// What the front panel's text controls share (Edit Control, Popup List
// Control): their current text drawn in the area of input 1 with the
// typeface and style of input 2 and the colour of input 3, the area as the
// place they take presses and show their cursor, and the pulls that give
// their child windows a typeface and Windows colours.
//
// Threads: the GUI thread, holding the graph mutex, as every view-chain
// call.
#pragma once

#include <optional>

#include "components/gui/drawing/ViewUnits.h"
#include "core/graph/InstBase.h"
#include "platform/mfc/String.h"
#include "platform/window/WinTypes.h"

namespace pf::gui {

// The inputs the drawing reads.
inline constexpr int kControlAreaInput = 1;
inline constexpr int kControlFontInput = 2;
inline constexpr int kControlTextColourInput = 3;

// A typeface and a GDI+ font style (bold 1, italic 2, ...).
struct ControlFace {
    CString face = "Arial";
    int style = 0;
};

// The family and style of the Font of an input pulled at scale 1.0 with a
// new stamp; "Arial" regular without a font (or a family that was not
// found). [gui]
ControlFace PullControlFace(CInstBase& control, int input);

// The Colour of an input pulled with a new stamp as a Windows RGB value
// (alpha dropped, red and blue swapped into their places); the fallback
// without a colour. [gui]
COLORREF PullControlRgb(CInstBase& control, int input, COLORREF fallback);

// The area of input 1 pulled with the stamp; none without one.
std::optional<Gdiplus::RectF> PullControlArea(CInstBase& control, int stamp);

// Whether a point of the view (grid squares) lies in the area of input 1
// pulled with the stamp, edges included; false without an area.
bool ControlAreaContains(CInstBase& control, int stamp, float x, float y);

// Whether a text control takes a mouse record: a left press inside the
// area of input 1 (pulled with the stamp) while no component holds the
// engine's capture. A taken press is marked taken in the record. [gui]
bool TakeControlPress(CInstBase& control, int stamp, CMouseEvent* event);

// The paint of a text control: the area of input 1 (pulled with the stamp)
// in device pixels of the frame; the text drawn in (x, y + zoom / 8,
// width, height - zoom / 8) aligned near and centred vertically, in the
// typeface and style of input 2 (else "Arial" regular) at (area height -
// zoom / 2) pixels, with a solid brush of the colour of input 3 (else
// opaque black), both pulled with new stamps. False without an area (or
// one that has no place on the device): nothing is drawn and the caller
// passes the paint on no further. [gui]
bool PaintControlText(CInstBase& control, int stamp, Gdiplus::Graphics* graphics, const ViewFrame& frame,
                      const CString& text);

} // namespace pf::gui
