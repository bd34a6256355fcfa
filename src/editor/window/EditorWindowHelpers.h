// Small pieces the schematic window and its editing object keep beside the
// larger parts: the hover highlight that holds the mouse while the pointer is
// over a highlighted rectangle, the record naming a component to create, the
// toolbox window's link to a schematic window and its hand-over of modules,
// and the zoom control (a horizontal slider over CZoomControlScale whose
// drag sets the zoom).
//
// Everything here runs on the GUI thread [gui].
#pragma once

#include <vector>

#include "editor/window/GuiItems.h"
#include "editor/references/InstRef.h"
#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/window/Wnd.h"

class CSchematicModifier;
class CSchematicWnd;
class CSymbol;

// ===========================================================================
// CHoverHighlight
// ===========================================================================
// A highlighted rectangle of a window (client pixels, x, y, width, height)
// that holds the window's mouse capture while it is active, so that the
// window hears when the pointer leaves it.
class CHoverHighlight {
public:
    // Inactive, rectangle zero.
    explicit CHoverHighlight(CWnd* window);

    // Active: while active with another rectangle, becomes inactive (the old
    // rectangle invalidated with repaint); while inactive, captures the
    // mouse, takes the rectangle and becomes active (invalidated with
    // repaint). The same rectangle while active changes nothing. Not
    // active: Release while active.
    void Update(bool active, const Gdiplus::RectF& rect, bool repaint);
    // Releases the capture, becomes inactive, invalidates the rectangle
    // with its background erased (with repaint) and zeroes it.
    void Release(bool repaint);

    bool IsActive() const { return m_bActive; }
    const Gdiplus::RectF& GetRect() const { return m_rect; }

private:
    // The whole pixels the rectangle touches.
    void InvalidateRect(bool erase) const;

    CWnd* m_pWnd;
    bool m_bActive = false;
    Gdiplus::RectF m_rect;
};

// ===========================================================================
// CInstSpec
// ===========================================================================
// What a toolbox drop or "Make Module" creates: a component type (its
// symbol), a toolbox entry that makes the component itself, or an existing
// component. None of them is owned.
struct CInstSpec {
    CInstSpec() = default;
    explicit CInstSpec(const CSymbol* symbol) : m_pSymbol(symbol) { }

    // The symbol's type id; else the existing component's; else -1.
    int GetTypeId() const;

    const CSymbol* m_pSymbol = nullptr;
    const CToolboxEntry* m_pCreator = nullptr;
    CInstBase* m_pInst = nullptr;
};

// ===========================================================================
// CZoomControl
// ===========================================================================
// A horizontal slider for the zoom: a track across the window and a thumb at
// the scale's position (the low zooms spread out). While a modifier is
// attached it is active, and a press or drag on it gives the modifier the
// zoom under the pointer (the scale read backwards, on the step).
class CZoomControl : public CWnd {
public:
    // The track's ends lie this far inside the window's left and right
    // edges.
    static constexpr int kTrackMargin = 6;

    CZoomControl() = default;
    // The attached modifier forgets the control.
    ~CZoomControl() override;

    // Nothing for the modifier attached already; the modifier attached
    // before forgets the control, a new one takes it. Active while a
    // modifier is attached; a change repaints.
    void Attach(CSchematicModifier* modifier);
    // The modifier lets the control go on its own: detached (inactive)
    // when it is the attached one, without calling it back.
    void ForgetModifier(const CSchematicModifier* modifier);
    CSchematicModifier* GetModifier() const { return m_pModifier; }

    // The range (swapped when maximum < minimum), the step and the value;
    // repaints.
    void SetRange(float value, float minimum, float maximum, float step);
    void SetValue(float value);
    const CZoomControlScale& GetScale() const { return m_scale; }
    // The track's pixel at a position of the scale, and back (limited to
    // the track).
    float TrackX(float position) const;
    float PositionAt(int x) const;

    // ----- CWnd
    void OnPaint(CPaintDC& dc) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    // A quick second press drags as the first did.
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnCaptureChanged(CWnd* wnd) override;

private:
    void BeginDrag(CPoint point);
    // The zoom at the pointer's x goes to the modifier; the thumb follows.
    void DragTo(int x);
    void Repaint();

    CSchematicModifier* m_pModifier = nullptr;
    CZoomControlScale m_scale;
    bool m_bDragging = false;
};
