// The mouse components of a front panel: Mouse Area (65) turns the mouse
// records that fall inside its area into records on its Mouse output; Mouse
// Over (225) tells whether the pointer is over an area; Mouse Move Blocker
// (442) drops the moves of no press; Mouse Capture (426) makes the chain
// behind it receive everything until told to stop; Mouse Move (222) and the
// six click components (89, 213, 209, 333, 334, 335) store the point of the
// record kind they take and fire; Mouse Drag (55) and Mouse DragA (102)
// follow a drag of the left button.
//
// A Mouse link is a path like a View link: records, hit tests and cursor
// queries go down it, capture and release go up. The record kinds are those
// of CMouseEvent: 0 left press, 1 left release under the pointer, 2 release
// of a captured press, 3 move, 4 drag, 5 and 6 right press and release, 7
// and 8 left and right double-click.
//
// The drag protocol (Mouse Drag here, the drag accumulators in
// DragAccumulate.h): a left press starts a drag only while no component of
// the engine holds one; the component becomes the engine's captured
// component, keeps the routing Module GUI of the press as the drag's owner,
// takes the window's mouse and captures the links up to the Module GUI, so
// that the drag's moves (kind 4) and its release (kind 2) reach it wherever
// the pointer goes. The cursor may be hidden for the drag (cursor mode 1:
// hidden and put back where the press was at the release; any other nonzero
// mode: hidden only). A drag also ends without its release when its owner
// is destroyed or the window ends the press the release never reached
// (CDragHolderBase::AbandonDrag): the cursor shows again and the next press
// can start a drag.
//
// Threads: mouse records on the GUI thread; triggers and pulls on any thread
// that walks the graph (holding the graph mutex). The engine's captured
// component and the drag's fields change under the graph mutex; the window
// and cursor calls are made on the GUI thread only (Pointer_p.h).
#pragma once

#include "components/gui/GuiBase.h"
#include "components/gui/GuiComponents.h"
#include "components/gui/input/Pointer_p.h"
#include "engine/EngineNeighbours.h"

class CSynth;

// ===========================================================================
// CInstMouseArea (65): input 0 View, input 1 Area; output 0 Mouse. Records,
// hit tests and cursor queries inside the area (all four edges included) go
// on to output 0; the drag and the release of a captured press go on
// wherever they are.
// ===========================================================================
class CInstMouseArea : public CInstNamedByGuiTable<CInstGuiBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    // slot 101: kinds 2 and 4 go on (Handled first set when the press was
    // taken); any other kind only inside the area, and Handled is set when
    // a component behind took it. [gui]
    void L2R_MouseEvent(int stamp, CMouseEvent* event, short index) override;
    // slot 103: what output 0 answers, else whether the point is inside.
    // [gui]
    bool L2R_HitTest(int flag, int stamp, float x, float y, short index) override;
    // slot 180: what output 0 answers unless -1; else 0 inside, -1
    // outside or without an area. [gui]
    int L2R_GetMouseCursor(int stamp, short index, float x, float y) override;

private:
    // Inside the area of input 1, edges included; false without one.
    bool Contains(int stamp, float x, float y);
};

// ===========================================================================
// CInstMouseOver (225): input 0 View, input 1 Area; output 0 Boolean, the
// pointer is over the area (the right and bottom edges outside). Its output
// is a value, not a path: no view-chain call goes on from here.
// ===========================================================================
class CInstMouseOver : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    // slot 70: the over flag, whatever the index. [any]
    bool R2L_GetBoolean(int stamp, short index) override;
    // slot 101: moves (kinds 3, 4) keep the window's mouse, read the area
    // with a new stamp and trigger output 0 when the flag changes; other
    // kinds end here. [gui]
    void L2R_MouseEvent(int stamp, CMouseEvent* event, short index) override;

    BYTE m_over = 0;
};

// ===========================================================================
// CInstMouseMoveBlocker (442): input 0 View, output 0 View. A move of no
// press (kind 3) ends here; everything else passes as through a View link.
// ===========================================================================
class CInstMouseMoveBlocker : public CInstNamedByGuiTable<CInstGuiBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    void L2R_MouseEvent(int stamp, CMouseEvent* event, short index) override; // slot 101 [gui]
};

// ===========================================================================
// CInstMouseCapture (426): input 0 Mouse, 1 start capturing, 2 stop
// capturing; output 0 Mouse. While capturing, the chain behind it sees a
// held drag as plain moves (kind 4 becomes 3) and the release as a plain
// left release (2 becomes 1), wherever the pointer is. A start without a
// stop leaves the capture on (the help text warns of this).
// ===========================================================================
class CInstMouseCapture : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    // slots 61, 62: a capture or release from the chain behind goes up
    // input 0, as along a Mouse link; a release does not end this
    // component's own capture. [gui]
    void R2L_SetMouseCapture(int stamp, CLink* link, short index) override;
    void R2L_ReleaseMouseCapture(int stamp, short index) override;
    // slot 91: once per stamp; input 1 starts capturing (the window's
    // mouse, the engine's captured component, the links up input 0), input
    // 2 stops. [gui]
    void L2R_TriggerId(int stamp, short index) override;
    // slot 101: kinds 4 and 2 changed to 3 and 1 while capturing, then on
    // to output 0. [gui]
    void L2R_MouseEvent(int stamp, CMouseEvent* event, short index) override;

    int m_lastStamp = -1;
    BYTE m_capturing = 0;
};

// ===========================================================================
// CInstMouseMove (222): input 0 Mouse; outputs 0 x and 1 y (Float). Every
// move and drag (kinds 3, 4) that reaches it stores its point and triggers
// both outputs.
// ===========================================================================
class CInstMouseMove : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    float R2L_GetFloat(int stamp, short index) override;                      // slot 63 [any]
    int R2L_GetInt(int stamp, short index) override;                          // slot 64 [any]
    void L2R_MouseEvent(int stamp, CMouseEvent* event, short index) override; // slot 101 [gui]

    float m_x = 0.0f;
    float m_y = 0.0f;
};

// ===========================================================================
// CInstMouseClickBase: the six click components, each taking one record
// kind (a row of its table): input 0 Mouse; outputs 0 x, 1 y (Float) and 2
// (Trigger). For its kind it stores the point, triggers outputs 0, 1 and 2
// and sets Taken. Not a type of its own.
// ===========================================================================
class CInstMouseClickBase : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    float R2L_GetFloat(int stamp, short index) override;                      // slot 63 [any]
    void L2R_MouseEvent(int stamp, CMouseEvent* event, short index) override; // slot 101 [gui]

    float m_x = 0.0f;
    float m_y = 0.0f;

private:
    // The record kind of the type's row; -1 for a type without one.
    int TakenKind() const;
};

class CInstMouseLDown : public CInstMouseClickBase { // 89: kind 0
public:
    using CInstMouseClickBase::CInstMouseClickBase;
};

class CInstMouseLUp : public CInstMouseClickBase { // 213: kind 1, never the captured release
public:
    using CInstMouseClickBase::CInstMouseClickBase;
};

class CInstMouseRDown : public CInstMouseClickBase { // 209: kind 5
public:
    using CInstMouseClickBase::CInstMouseClickBase;
};

class CInstMouseRUp : public CInstMouseClickBase { // 333: kind 6
public:
    using CInstMouseClickBase::CInstMouseClickBase;
};

class CInstMouseLDblClick : public CInstMouseClickBase { // 334: kind 7
public:
    using CInstMouseClickBase::CInstMouseClickBase;
};

class CInstMouseRDblClick : public CInstMouseClickBase { // 335: kind 8
public:
    using CInstMouseClickBase::CInstMouseClickBase;
};

// ===========================================================================
// CInstDragBase: the drag protocol of Mouse Drag and the drag accumulators
// (the header says how it goes). Not a type of its own.
// ===========================================================================
class CInstDragBase : public CInstNamedByGuiTable<CInstBase>, public CDragHolderBase {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;
    // A drag in progress ends here: the engine forgets the component and the
    // cursor shows again. [gui]
    ~CInstDragBase() override;

    // ----- CDragHolderBase
    CInstBase* GetDragOwner() const override { return m_pDragOwner; }
    void AbandonDrag() override;

    bool IsDragging() const { return m_dragging != 0; }
    // The press point on the screen, as saved at the press. [gui]
    CPoint GetSavedCursorPoint() const { return m_savedCursor; }

protected:
    CSynth* Engine();
    // A press may start a drag: none is in progress here (a drag the engine
    // no longer holds for this component is abandoned first) and no
    // component of the engine holds one. [gui]
    bool MayStartDrag();
    // The press's first steps: the window's mouse, the engine's captured
    // component, the routing Module GUI as the drag's owner, the engine's
    // list of drag holders. [gui]
    void TakeDrag(const CMouseEvent& event);
    // The links up input 0 capture (new stamp); dragging from here on. [gui]
    void CaptureLinks();
    // The press point on the screen saved; the cursor mode pulled from an
    // input (new stamp) and the cursor hidden when it is not 0. [gui]
    void HoldCursor(const CMouseEvent& event, int modeInput);
    // The release's steps: no captured component, the window's mouse let
    // go, no owner, off the list, the release up input 0 (new stamp). The
    // caller says when the drag is no longer dragging. [gui]
    void GiveUpDrag();
    // After the release: the cursor shown; with mode 1 back at the press
    // point; mode 0. [gui]
    void RestoreCursor();

    CPoint m_savedCursor;
    CInstBase* m_pDragOwner = nullptr;
    BYTE m_dragging = 0;
    int m_cursorMode = 0;

private:
    // Off the engine's list of drag holders, and no longer its captured
    // component.
    void LeaveEngine();

    pf::gui::CursorHide m_cursorHide;
};

// ===========================================================================
// CInstMouseDrag (55): input 0 Mouse, 1 cursor mode (Int); outputs 0 x, 1 y
// (Float), 2 dragging (Boolean), 3 step (Trigger).
// ===========================================================================
class CInstMouseDrag : public CInstDragBase {
public:
    using CInstDragBase::CInstDragBase;

    float R2L_GetFloat(int stamp, short index) override;  // slot 63 [any]
    int R2L_GetInt(int stamp, short index) override;      // slot 64 [any]
    bool R2L_GetBoolean(int stamp, short index) override; // slot 70 [any]
    // slot 101: a press starts the drag (Taken, point stored, outputs 0 to
    // 3, the cursor held as the mode says); a drag move stores the point
    // (Taken; outputs 0, 1, 3); the release ends the drag (outputs 2, 3,
    // the cursor restored). [gui]
    void L2R_MouseEvent(int stamp, CMouseEvent* event, short index) override;

    float m_x = 0.0f;
    float m_y = 0.0f;
};

// ===========================================================================
// CInstMouseDragA (102): input 0 Mouse; outputs 0 x, 1 y (Float) in panel
// coordinates, whatever transforms lie on the chain. It captures no link: it
// follows the drag moves that another component's capture brings along its
// path, and asks for a redraw at each.
// ===========================================================================
class CInstMouseDragA : public CInstNamedByGuiTable<CInstBase>, public CDragHolderBase {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;
    ~CInstMouseDragA() override; // off the engine's list [gui]

    float R2L_GetFloat(int stamp, short index) override;                      // slot 63 [any]
    int R2L_GetInt(int stamp, short index) override;                          // slot 64 [any]
    void L2R_MouseEvent(int stamp, CMouseEvent* event, short index) override; // slot 101 [gui]

    // ----- CDragHolderBase
    CInstBase* GetDragOwner() const override { return m_pDragOwner; }
    void AbandonDrag() override;

    float m_x = 0.0f;
    float m_y = 0.0f;
    CInstBase* m_pDragOwner = nullptr;
};
