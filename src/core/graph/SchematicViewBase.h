// CSchematicViewBase: what the component graph asks of the schematic window
// (`CSchematicWnd` of the editor derives from it). The engine root answers
// the window that shows its graph (CSynthBase::GetSchematicView).
#pragma once

#include "platform/gdiplus/GdiPlusTypes.h"

class CSchematicViewBase {
public:
    virtual ~CSchematicViewBase() = default;

    // The window's alternate-link-colour option: while it is set links are
    // drawn opaque, white links in ARGB 0x80C0C0C0 and light-yellow links
    // (255, 255, 128) in 0x80E6E65A. [gui]
    virtual bool IsAlternateLinkColour() const = 0;

    // The pixel rectangle around the selected components, and around their
    // links too when asked, rounded to whole pixels. [gui]
    virtual void GetSelectionRect(Gdiplus::Rect& rect, bool withLinks) = 0;

    // The window's client rectangle in pixels. [gui]
    virtual void GetClientRect(Gdiplus::Rect& rect) = 0;

    // Repaints a client rectangle into the back buffer and copies it to the
    // screen at once. [gui]
    virtual void RepaintRect(const Gdiplus::Rect& rect) = 0;
};
