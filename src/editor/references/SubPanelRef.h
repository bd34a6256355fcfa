// CSubPanelRef: a child panel of a front panel as the panel editor and the
// wireless-order action see it, a Wireless Input and the Wireless Output
// that feeds it (either may be null). The input's place among the output's
// partners is the stacking order of the child panels; the input's GUI
// components make the child panel's areas.
//
// A null input answers false, empty or nothing to every question about
// areas; a null input or output gives no order.
//
// Everything here runs on the GUI thread [gui].
#pragma once

#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/mfc/Types.h"

class CInstBase;
class CInstWirelessInput;
class CInstWirelessOutput;

namespace Gdiplus {
class Graphics;
}

class CSubPanelRef {
public:
    // The frame drawn around a child panel of several areas.
    static constexpr Gdiplus::ARGB kFrameColour = 0x4bffffff;
    static constexpr float kFrameWidth = 0.1875f; // grid squares

    CSubPanelRef() = default;
    CSubPanelRef(CInstWirelessInput* input, CInstWirelessOutput* output) : m_pInput(input), m_pOutput(output) { }

    // ----- Order among the output's partners
    // The input's order number as 16 bits; 0xffff when either is null.
    WORD GetOrder() const;
    bool IsFirst() const;
    bool IsLast() const;
    // The input moves to that place among the partners, which are
    // renumbered.
    void MoveTo(int order) const;
    // The last place: the partner count less 1 (-1 with no partners); 0
    // when either is null.
    int GetLastOrder() const;

    // ----- Areas of the input's GUI components
    bool ContainsInst(CInstBase* inst) const;
    // The union of the areas times the zoom, pixels.
    Gdiplus::RectF GetArea(float zoom) const;
    // Whether the pixel point lies in an area times the zoom; right and
    // bottom edges are outside.
    bool HitTest(float x, float y, float zoom) const;
    bool HasSeveralAreas() const;
    // A dotted rounded frame around the union when there are several
    // areas, drawn with high-quality smoothing.
    void DrawFrame(Gdiplus::Graphics& graphics, float zoom) const;

    CInstWirelessInput* GetInput() const { return m_pInput; }
    CInstWirelessOutput* GetOutput() const { return m_pOutput; }

private:
    CInstWirelessInput* m_pInput = nullptr;
    CInstWirelessOutput* m_pOutput = nullptr;
};
