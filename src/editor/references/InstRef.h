// CInstRef: the schematic editor's reference to a component. The window,
// the editing object, the selection, the hover state and the undo actions
// never hold a bare component pointer: they hold this small value (a
// component pointer and a flag byte), copied and stored by value, which
// offers every query and change the editor makes and converts between the
// editor's pixels and the graph's grid squares. Files: InstRef.cpp
// (identity, geometry, mouse, connectors), InstRefLinks.cpp (links),
// InstRefStructure.cpp (structure, wireless relinks, module queries),
// InstTexts.cpp (caption, label box, tooltip), SelectionLinks.cpp (the link
// sets of a selection and its duplication).
//
// Conventions of every operation:
// - An empty reference (no component) answers false, 0, -1 where a number
//   is looked up (a type id, a connector number, a link index), an empty
//   reference, null or the rectangle {0, 0, 0, 0}, and changes nothing. The
//   mouse dispatch answers false.
// - The module queries answer the same for a component that is not a
//   module (CInstCustom).
// - Zoom: pixels per grid square of the shown module (at least 1).
//   Pixels are those of the module's drawing surface (the window has taken
//   the view origin off); grid coordinates are grid squares; rectangles
//   are {x, y, width, height}. Point-in-rectangle tests are half-open: left
//   and top edges inside, right and bottom edges outside.
// - Connector numbers: one number space for a component's connectors,
//   inputs first: 0 .. nIn-1 are the inputs in index order, nIn ..
//   nIn+nOut-1 the outputs (output j is nIn + j); any other number denotes
//   nothing.
// - The reference never owns its component and never reads its flag: the
//   flag is the holder's (a selection marks references with it); a new
//   reference carries 0.
//
// Threads: everything here runs on the GUI thread, which holds the graph
// mutex for each event [gui]. The operations that attach, detach or move a
// link, take a component out of its module or put it back, copy, delete or
// relink take the graph mutex themselves as well, and the engine mutex
// around the attach or detach itself (not around the notices that follow),
// so that no walk on another thread meets a link half made or half taken
// out. The poly-section test holds the engine mutex around its compile
// collection, whose walks require it.
#pragma once

#include <vector>

#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

class CInstBase;
class CInstCustom;
class CLink;
class CWnd;

namespace Gdiplus {
class Graphics;
}

class CInstRef {
public:
    // The schematic window's cursor resource ids (GetEditCursorId).
    static constexpr int kEditCursorId = 169;
    static constexpr int kPlainCursorId = 104;
    // The link colour of a connector whose pin has none (and of inputs).
    static constexpr Gdiplus::ARGB kNoLinkColour = 0x80000000;
    // The kinds of the mouse record, in the order of the dispatch
    // operations.
    enum MouseKind {
        kLeftDown = 0,
        kLeftUp = 1,
        kCapturedLeftUp = 2,
        kMouseMove = 3,
        kCapturedMouseMove = 4,
        kRightDown = 5,
        kRightUp = 6,
        kLeftDoubleClick = 7,
        kRightDoubleClick = 8,
    };

    CInstRef() = default;
    explicit CInstRef(CInstBase* inst) : m_pInst(inst) { }

    bool IsEmpty() const { return m_pInst == nullptr; }
    bool operator==(const CInstRef& other) const
    {
        return m_pInst == other.m_pInst && m_bFlag == other.m_bFlag;
    }
    bool operator!=(const CInstRef& other) const { return !(*this == other); }

    // ===== Identity ========================================================
    bool IsModule() const;
    // 1 for a module, else the symbol's type id; -1 without a symbol.
    int GetTypeId() const;
    // Wireless Output (401), Wireless Input (402) or Module Wireless Output
    // (419), not a module; the outputs alone.
    bool IsWireless() const;
    bool IsWirelessOutput() const;
    // Exactly one of its inputs answers IsModuleOutput and its outputs
    // IsModuleInput, counted together: a Module Input or Module Output
    // component, and the wireless components, which answer those questions
    // as the boundary components do.
    bool IsModuleConnectorComponent() const;
    // The component's slots of the same names.
    bool IsResizable() const;
    bool IsValueBox() const;
    void StartEdit() const;
    // The schematic window's cursor over a point: the edit cursor where the
    // component's GetEditMode answers 1, else the plain one; 0 when empty.
    int GetEditCursorId(int x, int y) const;
    // The component's parent module, flag 0.
    CInstRef GetParent() const;

    // ===== Geometry ========================================================
    // The component's extent at scale 1, each value truncated toward zero.
    Gdiplus::Rect GetGridRect() const;
    // GetGridRect times the zoom.
    Gdiplus::RectF GetPixelRect(float zoom) const;
    // GetPixelRect; a module showing its border (or no panel) loses 3 zoom
    // of width and 1 zoom of height, the parts its pins and shadow take.
    Gdiplus::RectF GetBodyRect(float zoom) const;
    // A module's front-panel view rectangle times the zoom; setting it
    // divides each pixel value by the zoom.
    Gdiplus::RectF GetPanelRect(float zoom) const;
    void SetPanelRect(float x, float y, float width, float height, float zoom) const;
    // (2 zoom, 0) for a module, (0, 0) otherwise.
    Gdiplus::PointF GetModuleInset(float zoom) const;
    // This grid x is smaller, or the grid x values are equal and this grid y
    // is smaller; false when either reference is empty.
    bool PrecedesInGrid(const CInstRef& other) const;
    // A resizable component's handle: the square of side zoom + 1 whose
    // top-left is one zoom inside the pixel rectangle's bottom-right.
    bool HitResizeHandle(int px, int py, float zoom) const;
    // A module with a properties GUI: the square of side 2 zoom at (x + w -
    // 3 zoom, y + h - 2 zoom) of the pixel rectangle.
    bool HitPropertiesButton(int px, int py, float zoom) const;

    // ===== Moving and sizing ===============================================
    // Each change is made between the component's Reserved14 and Reserved15
    // calls.
    // Grid offsets; the 8-bit grid coordinates wrap, so a move by the
    // opposite offsets undoes it.
    void MoveBy(int dx, int dy, float zoom) const;
    // From the grid size: trunc(w + dw + 0.5) and trunc(h + dh + 0.5), each
    // at least 2, given to SetWidth.
    void GrowBy(float dw, float dh) const;
    // Each value at least 2, given to SetWidth.
    void SetSize(int width, int height) const;

    // ===== Mouse ===========================================================
    // A pixel point in the component's local grid squares: ((px - zoom gx)
    // / zoom, (py - zoom gy) / zoom), (gx, gy) its grid position.
    Gdiplus::PointF GetLocalPoint(int px, int py, float zoom) const;
    // Whether the component takes the mouse at the point (OnLButtonDblClk):
    // the window asks before every press, move, release and cursor.
    bool DoubleClick(int px, int py, float zoom) const;
    // The component's front-panel hit test at the point.
    bool HitTestFrontPanel(int px, int py, float zoom) const;

    // The mouse dispatch: a CMouseEvent of the operation's kind (left down
    // 0, left up 1, left up to the capturing component 2, move 3, move to
    // the capturing component 4, right down 5, right up 6, left
    // double-click 7, right double-click 8) reaches the component's
    // OnLButtonDown; the answer is whether the component handled it. The
    // record carries the graphics, the point in grid squares (pixels
    // divided by the zoom) twice, the zoom and the pixel point. A module
    // passes it on to its shown panel.
    // The record of any kind; what each operation below sends.
    bool Dispatch(MouseKind kind, int px, int py, float zoom, Gdiplus::Graphics* graphics) const;
    bool LeftDown(int px, int py, float zoom, Gdiplus::Graphics* graphics) const;
    bool LeftUp(int px, int py, float zoom, Gdiplus::Graphics* graphics) const;
    bool CapturedLeftUp(int px, int py, float zoom, Gdiplus::Graphics* graphics) const;
    bool MouseMove(int px, int py, float zoom, Gdiplus::Graphics* graphics) const;
    bool CapturedMouseMove(int px, int py, float zoom, Gdiplus::Graphics* graphics) const;
    bool RightDown(int px, int py, float zoom, Gdiplus::Graphics* graphics) const;
    bool RightUp(int px, int py, float zoom, Gdiplus::Graphics* graphics) const;
    bool LeftDoubleClick(int px, int py, float zoom, Gdiplus::Graphics* graphics) const;
    bool RightDoubleClick(int px, int py, float zoom, Gdiplus::Graphics* graphics) const;

    // ===== Connectors ======================================================
    int GetInputCount() const;
    int GetOutputCount() const;
    int GetConnectorCount() const;
    bool IsInputNumber(int n) const;
    bool IsOutputNumber(int n) const;
    // The input under the point, else the output, as a connector number; -1
    // over neither.
    int FindConnectorAt(int px, int py, float zoom) const;
    // The 2 x 2-square box around connector n's pin; {0, 0, 0, 0} for a
    // number that denotes nothing. Its centre is the pin times the zoom.
    Gdiplus::RectF GetConnectorRect(int n, float zoom) const;
    Gdiplus::PointF GetConnectorCentre(int n, float zoom) const;
    // The box around the output pin where input i's last link starts;
    // {0, 0, 0, 0} when the input has no link.
    Gdiplus::RectF GetLastLinkSourceRect(int i, float zoom) const;
    // Connector type codes; 0 for a number or index that denotes nothing.
    int GetConnectorType(int n) const;
    int GetInputType(int i) const;
    int GetOutputType(int n) const;
    // The component's SetInType or SetOutType; nothing for other numbers.
    void SetConnectorType(int n, int type) const;
    // Template (IsInAdaptive / IsOutAdaptive) and Stream (IsInAdapts /
    // IsOutAdapts) connectors.
    bool IsConnectorAdaptive(int n) const;
    bool IsConnectorAdapting(int n) const;
    // At least two connectors are Template connectors.
    bool HasSeveralAdaptiveConnectors() const;
    bool IsInputLinked(int i) const;
    bool IsConnectorLinked(int n) const;
    // An output whose pin graphic has a link colour: A << 24 | R << 16 | G
    // << 8 | B; kNoLinkColour otherwise (inputs always).
    Gdiplus::ARGB GetOutputLinkColour(int n) const;

    // ===== Links (InstRefLinks.cpp) ========================================
    // A link of this component's parent module from output outNumber to
    // input inIndex of the target, listed in the module's content. An
    // order below 0 appends the link on that side; an order from 0 takes
    // the connector through AddOutputConnector / AddInputConnector (which
    // grow the connectors of the components that grow them) and puts the
    // link at that place of the connector's links, the others renumbered,
    // so that a link put back by an undo has its old place and a saved
    // schematic reads back in the same order. With notify the end input is
    // told, then the start output, then the end input again. Null, making
    // nothing, when the reference or the target is empty, outNumber is not
    // an output, inIndex is not an input of the target, either connector
    // cannot be had, or the two components are not in the same module. [gui]
    CLink* CreateLink(int outNumber, const CInstRef& target, int inIndex, bool notify, int outOrder = -1,
        int inOrder = -1) const;
    // Moves the end of input i's last link to input targetIn of the target
    // and lists the link last in the module's links; the old input, the new
    // input and the link's start output are told. False, changing nothing,
    // when the input has no link, either input is missing, it is the same
    // input, or the target is in another module. [gui]
    bool MoveLastInputLink(int i, const CInstRef& target, int targetIn) const;
    // Moves link `from` of input i to place `to` (-1: the last place); when
    // a link moved the input is told. Whether one moved. [gui]
    bool MoveInputLinkOrder(int i, int from, int to) const;
    // The last link of input i; null when it has none. [gui]
    CLink* GetLastInputLink(int i) const;
    // Input i's last link taken out of both connectors and the module's
    // links (kept, for EnableLink to put back); the start output and the
    // end input are told. Null, changing nothing, when it has none. [gui]
    CLink* DisableLastInputLink(int i) const;
    // Puts a disabled link back in its places and tells its connectors;
    // false for null. Without `triggerEnd` the end's owner is not triggered
    // by the link: the link brings no value into it (an undo that gives the
    // owner its own value back after it). [gui]
    static bool EnableLink(CLink* link, bool triggerEnd = true);
    // Puts a disabled link back and tells its connectors as CreateLink tells
    // them of a new link, so that its redo sends values as the link's making
    // did; false for null. [gui]
    static bool EnableLinkAsNew(CLink* link);
    // Takes this very link out as DisableLastInputLink does; false for null.
    // [gui]
    static bool DisableLink(CLink* link);
    // Moves the link's end to input targetIn of the target and lists the
    // link last in the module's links, as MoveLastInputLink does. [gui]
    static bool MoveLinkEnd(CLink* link, const CInstRef& target, int targetIn);
    // The first link of input i that starts at the source's connector
    // number outNumber: its index in the input's links (-1 when none), the
    // link itself (null), or the link disabled as DisableLastInputLink does
    // (null). [gui]
    int FindInputLinkFrom(int i, const CInstRef& source, int outNumber) const;
    CLink* FindInputLinkObjectFrom(int i, const CInstRef& source, int outNumber) const;
    CLink* DisableInputLinkFrom(int i, const CInstRef& source, int outNumber) const;

    // ===== Structure (InstRefStructure.cpp) ================================
    // Takes the component out of its module's content, its links detached
    // from their far ends and kept; the module re-arranges its connectors
    // and refits its box to them. Nothing when it is not in the content.
    // [gui]
    void RemoveFromModule() const;
    // Puts a component taken out back at its former content index, its
    // links re-attached; the module re-arranges its connectors. Nothing
    // when it is in the content already. [gui]
    void ReinsertIntoModule() const;
    // The parent module orders its connectors by the places of its Module
    // Input and Module Output components. [gui]
    void ArrangeParentConnectors() const;
    // Deletes the component (its connectors take their links down); every
    // reference to it dangles from then on. [gui]
    void Delete() const;
    // A copy of the component appended to the module's content (a module
    // copied with everything inside it), links not copied; empty when the
    // target is not a module or the copy fails. [gui]
    CInstRef DuplicateInto(const CInstRef& module) const;
    // Opens the component in the schematic window: a module's content, or,
    // for a component shown by entering the module that holds it (a Ref),
    // that module. The window, the zoom and the view origin go to the
    // engine, which keeps them with the module it leaves. False for every
    // other component and outside an engine. [gui]
    bool ShowInside(CWnd* window, float zoom, int originX, int originY) const;
    // This module when it has synchronised copies (another module of the
    // engine carries its shared id), else the nearest enclosing module that
    // has; empty when none has. [gui]
    CInstRef FindSharedAncestor() const;
    // The counterpart of the component in another tree of the same shape:
    // the path from fromRoot down to the component (content indices, or
    // which of the generated sub-graphs' components, the built-in modules
    // of value components entered through their owners) followed from
    // toRoot. The built-in modules met on the way down are
    // made where the copy has none yet. fromRoot itself maps to toRoot with
    // toFlag; a component outside fromRoot, or a step the copy does not
    // have, maps to an empty reference; every other result has flag 0.
    // [gui]
    CInstRef MapToCopy(const CInstRef& fromRoot, const CInstRef& toRoot, BYTE toFlag) const;
    // Whether a new link from connector startNumber of start (an output, or
    // an input where the editor links backwards) to input endInput of end
    // would put a Poly to Mono and a Signal Analyser into one poly section.
    // Only a Poly connector meeting a Poly, Template or Stream one is
    // looked at; then, with one new stamp, the components that compile
    // with either end are collected. [gui]
    static bool PolySectionConflict(
        const CInstRef& start, int startNumber, const CInstRef& end, int endInput);
    // Draws the component as at its own place, moved by (-dx, -dy) pixels,
    // in high quality; the graphics' transform and quality come back.
    // [gui]
    void DrawAt(Gdiplus::Graphics* graphics, float zoom, float dx, float dy) const;

    // ----- Wireless relations. [gui]
    // The parent module relinks the wireless outputs whose partners the
    // component changes (its own, those above it that it shields or joins,
    // those reaching its wireless inputs, a module's transmitters).
    void RelinkWireless() const;
    // A module relinks every wireless output inside it and in its
    // generated sub-graphs.
    void RelinkWirelessOutputs() const;
    // After a structural edit: re-establishes the component's wireless
    // relations as RelinkWireless does (the whole engine's, for the root
    // module, which has no parent) and answers how many it holds
    // afterwards: a wireless output's partners, a wireless input's
    // outputs; 0 for any other component.
    int CountRelinks() const;
    // A Wireless Input whose output 0 is linked sends a trigger down it
    // with a new stamp, so that what it feeds takes up its new source.
    void RetriggerWirelessInput() const;
    // A Wireless Output (not the module kind) whose input is linked passes
    // a trigger with a new stamp to its partners.
    void RetriggerWirelessOutput() const;

    // ===== Module queries (InstRefStructure.cpp) ===========================
    // False, 0 or empty for anything that is not a module. [gui]
    float GetZoom() const;
    void SetZoom(float zoom) const;
    Gdiplus::PointF GetViewOrigin() const;
    void SetViewOrigin(float x, float y) const;
    // No panel shown, or a panel that shows its border.
    bool IsBorderedModule() const;
    // Edge-anchor flag n (0 to 3) of the shown panel.
    bool GetPanelFlag(int n) const;
    bool HasPanel() const;
    // False only for a module whose shown panel is being edited (the panel
    // then takes no mouse input), and for an empty reference; true for
    // everything else, non-modules included.
    bool IsPanelLive() const;
    void TogglePanelEdit() const;
    // The active switch of the module's front-panel GUI: whether it shows
    // inside a parent panel; the toggle does nothing without such a GUI.
    bool IsShownInParent() const;
    void ToggleShowInParent() const;
    bool HasPropertiesGui() const;
    bool HasFrontPanelGui() const;
    bool IsShowingPropertiesGui() const;
    // No panel and no properties panel shown, or the properties panel shown
    // with no front panel kept aside.
    bool LacksFrontPanel() const;
    // A module with a properties GUI switches between it and its front
    // panel (clearing its keep-open flag); animated as the settings say.
    void TogglePanelView() const;
    // Shows the front panel, or hides it when it is shown.
    void ShowFrontPanelView() const;
    // The generated sub-graphs: the toggles act only where the module
    // allows them.
    bool CanToggleFrontPanelGraph() const;
    void ToggleFrontPanelGraph() const;
    bool CanTogglePropertiesGraph() const;
    void TogglePropertiesGraph() const;
    // Their components while the sub-graph is on; empty otherwise.
    CInstRef GetFrontPanelGraphGui() const;
    CInstRef GetFrontPanelGraphWirelessIn() const;
    CInstRef GetFrontPanelGraphWirelessOut() const;
    CInstRef GetPropertiesGraphGui() const;
    CInstRef GetPropertiesGraphWirelessOut() const;
    // Bit 0 of the module's stored flags: its panel is kept open.
    void SetModuleFlag(bool on) const;
    bool GetModuleFlag() const;
    bool IsAudioMidiOnly() const;
    bool HasModuleWirelessOutput() const;
    // Both are modules carrying the same shared id above 0: synchronised
    // copies.
    bool HasSameSharedId(const CInstRef& other) const;
    // The module and its copies, when it carries a shared id; 0 otherwise.
    int CountSharedCopies() const;
    // The modules and other components of the module's tree, and its links,
    // counted through inner modules; what lies in the built-in modules of
    // value components is left out.
    struct ContentCounts {
        int components = 0;
        int links = 0;
    };
    ContentCounts CountContents() const;
    // With an exporter installed (pf::HasModuleExporter): makes every
    // missing folder of the "Plugins Folder" setting's path, then exports
    // the module as a plug-in or a stand-alone program. Nothing without an
    // exporter.
    void ExportVstPlugin() const;
    void ExportExe() const;

    // ===== Texts (InstTexts.cpp) ===========================================
    // [gui]
    CString GetCaption() const;
    CString GetHelpText() const;
    // The name beside connector n: for a module the caption of the inner
    // Module Input (Output) component bound to that connector, for other
    // components the connector's own name; empty for a number that denotes
    // nothing.
    CString GetConnectorName(int n) const;
    // The text the label editor starts with, and the edited text stored
    // back. A Module Input (138) shows its pin label after its caption,
    // separated by the typed two characters backslash and n; a pin label
    // "<0>" (drawn as none) shows as the separator with nothing after it.
    // Storing splits at the first separator (an empty pin label after it
    // becomes "<0>"); a text without one is the caption and empties the pin
    // label. Every other component: the caption.
    CString GetLabelText() const;
    void SetLabelText(const CString& text) const;
    // Name and help separated by a line break (the name alone without
    // help). A module names itself by its Tooltip Help's text (typed
    // backslash-n made line breaks, no help), else by its caption with the
    // module sentence as help once it holds anything; a primitive whose
    // symbol is tagged "beta" adds " (R&D)" to its name.
    CString GetTooltipText() const;
    // The pixel rectangle of the caption above the component (a module's
    // reaches one square further left): 1.4 text heights tall, 0.3 text
    // heights plus 1.5 squares above the grid position; two squares less
    // wide than the box, or, with a caption, the caption's width and 0.6 of
    // its height, centred over the box when it is wider. Text is measured
    // in "Arial" at 1.1 squares; the height of "Dummy" is measured once per
    // zoom for the whole run.
    Gdiplus::RectF GetLabelRect(float zoom) const;
    // The point lies in GetLabelRect, half-open.
    bool HitLabel(int px, int py, float zoom) const;

    // ===== Selection link sets (SelectionLinks.cpp) ========================
    // A selection is a list of references in selection order; membership is
    // by component pointer, the flags play no part. [gui]
    // The links of the component: with inputs, those of input 0, 1 ... each
    // in its list order; then, with outputs, those of the outputs alike.
    std::vector<CLink*> CollectLinks(bool inputs, bool outputs) const;
    // The first entry of the selection holding the component; -1 when none.
    static int IndexOfComponent(const CInstBase* component, const std::vector<CInstRef>& selection);
    // Whether the link's start and end components are in the selection;
    // both-inside is the answer.
    static bool LinkInSelection(
        const CLink* link, const std::vector<CInstRef>& selection, bool& startInside, bool& endInside);
    // The links with both ends in the selection, by selected component, then
    // input index, then place in the input's list.
    static std::vector<CLink*> CollectInnerLinks(const std::vector<CInstRef>& selection);
    // The links with exactly one end in the selection: first those ending
    // inside, by selected component and input; then those leaving it,
    // grouped by the outside component they lead to (in order of first
    // appearance), by its input index and by their place in the input's
    // list. Make Module makes one module connector per entry in this order.
    static std::vector<CLink*> CollectBoundaryLinks(const std::vector<CInstRef>& selection);
    // Re-creates the inner links of the selection between the copies (entry
    // i the copy of selection entry i), each in its old place in both link
    // orders and with its bend points. A link touching an empty copy, or a
    // copy beyond the list, is skipped.
    static void CopyInnerLinks(const std::vector<CInstRef>& selection, const std::vector<CInstRef>& copies);
    // Copies every selected component into the module, then their inner
    // links. The copies run parallel to the selection: where a copy failed
    // its entry is empty, so that no link joins the wrong copies.
    static std::vector<CInstRef> DuplicateSelection(const std::vector<CInstRef>& selection, const CInstRef& module);

    CInstBase* m_pInst = nullptr;
    BYTE m_bFlag = 0;

private:
    CInstCustom* Module() const;
    // The pin position of connector n; false for a number that denotes
    // nothing.
    bool PinOf(int n, int& x, int& y) const;
};
