// What a module asks of the front-panel components that it shows and holds:
// the Module GUI and the GUI Object (`CInstModuleGui`, `CInstGuiObject` of
// the front-panel components derive from CPanelGuiBase beside their
// component base) and the Tooltip Help component (CTooltipSourceBase).
// A module finds these interfaces on the components of its content with
// dynamic_cast.
#pragma once

#include "core/graph/ValueRecords.h"
#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

// The panel-item fields that the properties link copies, in this order.
struct CPanelItemFields {
    float m_x = 0.0f; // the item's place in its panel (the GUI area's x, y)
    float m_y = 0.0f;
    int m_panelWidth = 0;
    int m_panelHeight = 0;
    Gdiplus::RectF m_viewRect;
};

class CPanelGuiBase {
public:
    virtual ~CPanelGuiBase() = default;

    // The GUI area: the Module GUI answers (x, y, view width, view height)
    // with a parent module, else zeros; the GUI Object its x and y with the
    // size of the area pulled from its input 1. [gui]
    virtual Gdiplus::RectF GetGuiArea() = 0;
    // The GUI-kind test: true for the Module Properties GUI. [any]
    virtual bool IsPropertiesGui() const = 0;

    // The box in whole grid units, and the view rectangle relative to the
    // module's grid position. [gui]
    virtual int GetBoxWidth() const = 0;
    virtual int GetBoxHeight() const = 0;
    virtual void SetBoxSize(int width, int height) = 0;
    virtual Gdiplus::RectF GetViewRect() const = 0;
    // Sets the view rectangle rounded to whole units; recomputes the four
    // edge anchors when asked; notifies the view outputs. [gui]
    virtual void SetViewRect(float x, float y, float width, float height,
                             bool recomputeAnchors) = 0;
    // Bits 0 to 3: the view touches the left, top, right, bottom border.
    virtual BYTE GetAnchorFlags() const = 0;
    // Re-applies the right and bottom anchors after the panel size changed.
    virtual void FitToPanel() = 0;
    // False when the optional "Hide border" input is linked and true.
    virtual bool HasBorder() = 0;

    // The mouse-capture value (0 after a release). [gui]
    virtual int GetMouseCaptureValue() const = 0;
    // While the active switch is off the GUI takes no part in painting,
    // mouse handling, hit tests and cursor queries. [gui]
    virtual bool IsActive() const = 0;
    virtual void SetActive(bool active) = 0;
    // The default of the unlinked "mouse" input: while off, mouse-move
    // records are ignored. [gui]
    virtual bool GetMouseDefault() const = 0;
    virtual void SetMouseDefault(bool on) = 0;

    // The fields the properties link copies between panels. [gui]
    virtual CPanelItemFields GetPanelItemFields() const = 0;
    virtual void SetPanelItemFields(const CPanelItemFields& fields) = 0;

    // Module GUI operations. [gui]
    // The To Child MGUIs component reached from the View output inside the
    // module, or null.
    virtual CInstBase* GetToChildMGuis() = 0;
    // Collects the GUI components on the View output; whether any were.
    virtual bool CollectGuiInsts(CInstPtrArray* list) = 0;
    // The view chain's cursor at a point: the first answer other than -1.
    virtual int GetPanelCursor(float x, float y) = 0;
    // Whether a component on the view answers a hit at the point.
    virtual bool HitTestPanel(float x, float y) = 0;
    // True when the View output exists and has no links.
    virtual bool IsViewUnlinked() = 0;
    // Paints the view at a pixel position, clipped to the view rectangle.
    virtual void PaintView(Gdiplus::Graphics* graphics, float x, float y, float zoom,
                           const Gdiplus::RectF* clip) = 0;
};

// The Tooltip Help component: the help text read from its input 0.
class CTooltipSourceBase {
public:
    virtual ~CTooltipSourceBase() = default;
    // [gui]
    virtual CString GetText() = 0;
};
