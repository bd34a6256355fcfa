// CSchematicModifier: the editing and painting object every schematic window
// holds. It knows the engine whose shown module the window displays, that
// module's zoom and scroll position, the chain of modules from the root down
// to it, the selection and the function-key hot keys of modules, and it
// keeps the navigator strip and the zoom control in step.
//
// Files: SchematicModifier.cpp (attachments, zoom and scroll, conversions,
// module navigation, hot keys, forwarding), SchematicModifierEdit.cpp
// (editing operations), SchematicModifierSelect.cpp
// (the selection, its bounds and link sets, the action panel), LinkRules.cpp
// (which links may be made, auto-link and Link Selected),
// SchematicModifierPaint.cpp (background, canvas, grid, border and the
// shown module's content).
//
// Coordinates:
// - grid squares: component positions and sizes; the canvas is 255 x 255;
// - view pixels: grid squares times the zoom, from the canvas corner;
// - client pixels: view pixels minus the view origin of the shown module.
// The zoom is pixels per grid square, kept per module, always within
// [kMinZoom, kMaxZoom] when set here; 0 while no module is shown.
//
// Module references: the hot keys, the module path, the previous module and
// the selection hold CInstRef values; the engine's destruction hook reaches
// OnComponentDestroyed through the window, which drops every reference to
// the component going (and the navigator strip's entries), so that a
// deleted module is never shown or touched.
//
// Everything here runs on the GUI thread, which holds the graph mutex for
// each event [gui].
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "editor/references/InstRef.h"
#include "editor/references/SelectionLinks.h"
#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/window/WinTypes.h"

class CInstCustom;
class CSchematicNavigator;
class CSchematicWnd;
class CSynth;
class CUndoAction;
struct CToolboxEntry;
class CWnd;
class CZoomControl;
struct CSchematicDrawOptions;

namespace Gdiplus {
class Graphics;
class Pen;
} // namespace Gdiplus

class CSchematicModifier {
public:
    static constexpr float kMinZoom = 1.0f;
    static constexpr float kMaxZoom = 200.0f;
    // The zoom control's step.
    static constexpr float kZoomStep = 0.01f;
    // The canvas in grid squares each way.
    static constexpr int kCanvasSize = 255;

    explicit CSchematicModifier(CSchematicWnd* window);
    // The navigator strip and the zoom control forget this object.
    virtual ~CSchematicModifier();
    CSchematicModifier(const CSchematicModifier&) = delete;
    CSchematicModifier& operator=(const CSchematicModifier&) = delete;

    // ===== Attachments =====================================================
    // Stores the engine (null detaches it) and rebuilds the module path,
    // which the navigator strip receives.
    void AttachSynth(CSynth* engine);
    // Nothing for the strip already attached; the strip attached before
    // forgets this object; a new strip is told its modifier and receives the
    // module path with the shown module current. Null detaches.
    void AttachNavigator(CSchematicNavigator* strip);
    // Nothing for the control already attached; the control attached before
    // forgets this object; a new control is told its modifier and gets the
    // range kMinZoom to kMaxZoom, step kZoomStep, and the zoom as its value.
    void AttachZoomControl(CZoomControl* control);
    // What a strip or control calls when it leaves this object on its own:
    // the pointer is cleared when it names that strip or control.
    void ForgetNavigator(const CSchematicNavigator* strip);
    void ForgetZoomControl(const CZoomControl* control);
    // The strip refreshes all of it (immediate), or only its current entry
    // while that is visible.
    void RefreshNavigator(bool immediate);
    // The window repaints at once and the strip is refreshed, except the one
    // given.
    void RepaintViews(const CWnd* except = nullptr);

    CSynth* GetSynth() const { return m_pSynth; }
    CSchematicWnd* GetWindow() const { return m_pWnd; }
    CSchematicNavigator* GetNavigator() const { return m_pNavigator; }
    CZoomControl* GetZoomControl() const { return m_pZoomControl; }

    // ===== Scale and scroll ================================================
    // The engine's shown module; empty without engine.
    CInstRef GetShownModule() const;
    // The shown module's zoom; 0 when none is shown.
    float GetZoom() const;
    // Sets the shown module's zoom, within [kMinZoom, kMaxZoom].
    void SetZoom(float zoom);
    // The shown module's view origin in view pixels; (0, 0) when none.
    Gdiplus::PointF GetViewOrigin() const;
    void SetViewOrigin(float x, float y);
    // Sets the zoom; the window zooms keeping its centre when the old zoom
    // was at least the "Default Zoom" setting, else repaints at once; the
    // strip refreshes its current entry; with updateControl the zoom control
    // shows the new zoom.
    void ChangeZoom(float zoom, bool updateControl);
    // The "Default Zoom" setting and origin (0, 0); the control follows.
    void ResetZoom();
    // Sets the zoom and then the origin the window computed for it (the
    // wheel); the control follows.
    void ZoomAt(float originX, float originY, float zoom);
    // Moves the origin; a coordinate that would fall below 0 becomes 0.
    void ScrollBy(float dx, float dy);
    // The shown module's components place their child windows for the zoom
    // and the origin rounded to whole pixels.
    void PlaceComponentWindows();

    // ===== Conversions =====================================================
    Gdiplus::PointF ViewToClient(const Gdiplus::PointF& view) const;
    Gdiplus::RectF ViewToClientRect(const Gdiplus::RectF& view) const;
    Gdiplus::PointF ClientToView(const Gdiplus::PointF& client) const;
    Gdiplus::PointF ClientToViewInt(int x, int y) const;
    // (left + origin x, top + origin y, width, height).
    Gdiplus::RectF ClientRectToView(const CRect& client) const;
    // Grid squares of a client point, and back; unrounded.
    Gdiplus::PointF ClientToGrid(const Gdiplus::PointF& client) const;
    Gdiplus::PointF GridToClient(const Gdiplus::PointF& grid) const;
    // The window's client area in grid squares; empty while no module is
    // shown (the zoom is 0 then).
    Gdiplus::RectF GetVisibleGridRect() const;

    // ----- Geometry helpers of the editor. Rounding adds 0.5 and truncates.
    // Each rectangle's near edge lies strictly before the other's far edge
    // on both axes.
    static bool RectsIntersect(const Gdiplus::RectF& a, const Gdiplus::RectF& b);
    static Gdiplus::RectF ToRectF(const CRect& rect);
    static Gdiplus::PointF CentreOf(const Gdiplus::RectF& rect);
    static CPoint RoundPoint(const Gdiplus::PointF& point);
    // (x + 0.5, y + 0.5, x + w + 0.5, y + h + 0.5), each truncated.
    static CRect RoundRect(const Gdiplus::RectF& rect);
    static bool SameRect(const Gdiplus::RectF& a, const Gdiplus::RectF& b);
    // ((left + right) / 2, (top + bottom) / 2), integer division.
    static CPoint CentreOf(const CRect& rect);

    // ===== Queries and forwarding ==========================================
    // An engine is attached and the program is an exported application:
    // the window's front-panel mode.
    bool IsExportedBuild() const;
    bool HasPcKeyboardMidi() const;
    void TogglePcKeyboardMidi();
    void ForwardKeyDown(UINT key, UINT repeatCount, UINT flags);
    void ForwardKeyUp(UINT key, UINT repeatCount, UINT flags);
    // The engine ends its mouse capture (CSynth::EndMouseCapture).
    void ReleaseMouseCapture();

    // ===== Module navigation ===============================================
    // The path from the root module down to the shown module; with a strip
    // attached, the strip's entries (entries beyond the shown module are the
    // modules visited below it, its forward history).
    const std::vector<CInstRef>& GetModulePath() const { return m_modulePath; }
    // Rebuilds the path from the shown module up to the root; the strip
    // receives it with the shown module current.
    void UpdateModulePath();
    // Shows a module other than the shown one; the engine keeps the zoom
    // and rounded origin with the module left. The strip steps to it when
    // it is on the path, else the path is rebuilt. The selection empties and
    // the window repaints.
    void ShowModule(const CInstRef& module);
    // Shows the parent of the shown module, with the module left selected;
    // the strip steps back. False at the root or without engine.
    bool ShowParentModule();
    // Opens a module (or the module holding a Ref); the strip enters it,
    // keeping the forward history when it is the entry after the current
    // one, whose module (the one visited before) is then selected. False
    // when it cannot be opened.
    bool ShowInside(const CInstRef& ref);
    // Shows the module at an index of the path (nothing without strip or
    // outside the path); the module after it, when there is one, is
    // selected; the window repaints, the toolbox is redrawn and the zoom
    // control follows.
    void ShowPathItem(int index);
    // The same with an index beyond the last entry taken as the last, and
    // the strip stepping to it.
    void ShowPathItemClamped(int index);
    // The strip steps one entry forward and that module is shown; false
    // without strip or when it cannot step.
    bool ShowNextPathItem();

    // ===== Function-key hot keys ===========================================
    // Binds the key (a virtual-key code, VK_F1 ...) to the shown module; a
    // key bound to the shown module already is unbound; another key bound
    // to it goes. The strip refreshes at once.
    void SetModuleHotKey(int key);
    // Shows the module bound to the key; when that is the shown one, the
    // module shown before the last jump. Nothing for an unbound key.
    void GoToModuleHotKey(int key);
    void RemoveModuleHotKey(const CInstRef& module);
    // The key's number (F1 gives 1 ... F24 gives 24) of the first key bound
    // to the module; 0 when none.
    int GetModuleHotKeyNumber(const CInstRef& module) const;
    bool IsHotKeyBound(int key) const { return m_moduleHotKeys.count(key) != 0; }

    // ===== Selection (SchematicModifierSelect.cpp) =========================
    bool HasSelection() const { return !m_selection.empty(); }
    const std::vector<CInstRef>& GetSelection() const { return m_selection; }
    bool IsSelected(const CInstRef& ref) const;
    // Adds a component that is not selected yet, or removes one that is.
    void SetSelected(const CInstRef& ref, bool selected);
    // Empties the selection; with notify and the "Auto close properties"
    // setting on, selected modules showing their properties (not pinned
    // open) switch back to their front panels first.
    void ClearSelection(bool notify);
    // While set the selection layer paints without its decorations.
    bool IsPlainPaint() const { return m_bPlainPaint; }
    // Removes a selected component, appends one that is not.
    void ToggleSelected(const CInstRef& ref);
    // Without toggle the selection is cleared first (with notify); then
    // each listed component is removed when selected, appended when not (a
    // component listed twice comes and goes again).
    void SelectInsts(const std::vector<CInstRef>& list, bool toggle);
    // The component under the view point: toggled, or selected alone (the
    // selection cleared with notify). False, changing nothing, when none is
    // there.
    bool SelectAt(int x, int y, bool toggle);
    // The components inside (enclose) or overlapping the view rectangle go
    // to SelectInsts.
    void SelectInRect(int left, int top, int right, int bottom, bool enclose, bool toggle);
    void SetSelection(const std::vector<CInstRef>& list) { m_selection = list; }
    // Appends every selected component in order.
    void GetSelectedInsts(std::vector<CInstBase*>& list) const;

    // ----- Finding components
    // The component under the view point: the selected ones from the last
    // selected, then the shown module's content from the last (the topmost
    // drawn). A component is hit inside its pixel rectangle (half-open);
    // in an exported program only modules are, and any other component on
    // its caption label box, when it has a caption or Ctrl is held. False
    // without engine or when nothing is hit.
    bool HitTestInst(int x, int y, CInstRef& hit) const;
    // The shown module's components in content order whose pixel rectangle
    // lies inside the view rectangle (contained, edges may touch) or
    // overlaps it.
    std::vector<CInstRef> FindInstsInRect(const Gdiplus::RectF& rect, bool contained) const;

    // ----- Questions about the selection (false for an empty one, except
    // AllSelectedAreModules)
    bool AnySelectedIsModule() const;
    bool AllSelectedAreModules() const;
    bool AnySelectedHasFrontPanelGui() const;
    bool AnySelectedHasPanel() const;
    // A panel shown and live (not being edited).
    bool AnySelectedHasLivePanel() const;
    bool AnySelectedShownInParent() const;
    // Exactly one selected: a module showing its properties GUI.
    bool IsSingleShowingProperties() const;

    // ----- Bounds, view pixels
    // The union of the components' pixel rectangles; with captions also
    // their caption label boxes (non-empty captions); with links the bounds
    // of the links joining two listed components. Zero for an empty list.
    Gdiplus::RectF GetInstsBounds(const std::vector<CInstRef>& list, bool withLinks, bool withCaptions) const;
    // The selection's bounds without captions: the action panel hangs below.
    Gdiplus::RectF GetSelectionExtent(bool withLinks) const;
    // Everything the selection layer may paint: the bounds with links and
    // captions, the action panel, with withLinks every link touching the
    // selection, grown by a quarter zoom left and above, three quarters
    // right and a half below. Zero for an empty selection.
    Gdiplus::RectF GetSelectionBounds(bool withLinks) const;

    // ----- Link sets
    // The links of the listed components, inputs then outputs, each once in
    // the order first met.
    std::vector<CLink*> GetLinks(const std::vector<CInstRef>& list) const;
    std::vector<CLink*> GetSelectionLinks() const { return GetLinks(m_selection); }
    std::vector<CLink*> GetShownModuleLinks() const;

    // ===== Selection action panel (SchematicModifierSelect.cpp) ============
    // Action ids; the panel's buttons follow kActionOrder.
    enum Action : short {
        kDelete = 0,
        kSetName = 1,
        kMoveIntoModule = 2,
        kMakeModule = 3,
        kLinkSelected = 4,
        kAddToToolbox = 5,
        kToggleEditPanel = 6,
        kToggleShowInParent = 7,
        kProperties = 8,
        kCreateVst = 10,
        kToggleFrontPanel = 12,
        kToggleMinimize = 13,
        kCreateStandalone = 14,
    };
    // The actions that fit the selection, in panel order. The two exports
    // are offered only while an exporter is installed (pf::HasModuleExporter):
    // without one their buttons would do nothing.
    std::vector<short> GetValidActions() const;
    int GetActionCount() const { return int(GetValidActions().size()); }
    // The id at an index of the valid actions; -1 outside the list.
    int GetValidAction(int index) const;
    // The button's name; empty for an unknown id.
    static CString GetActionName(int id);
    // Button i below the rectangle B: (B.x + z / 2 + 2z i, B.y + B.h + 1,
    // 2z, 2z) at the zoom z.
    Gdiplus::RectF GetActionButtonRect(const Gdiplus::RectF& bounds, int index) const;
    // The same below the selection extent with links.
    Gdiplus::RectF GetSelectionButtonRect(int index) const;
    // The framed box a button is drawn as: its square shrunk by
    // kButtonInset times the zoom (at least a pixel) on every side, so that
    // neighbouring buttons stand apart by a visible gap at every zoom; its
    // icon or label keeps inside it.
    static Gdiplus::RectF GetActionButtonBox(const Gdiplus::RectF& square, float zoom);
    // The width of the box's outline, drawn inside the box: a tenth of the
    // zoom, at least a pixel.
    static float GetActionButtonStroke(float zoom) { return std::max(1.0f, zoom / 10.0f); }
    // The panel's repaint rectangle at (x, y): z (2n + 2.5) wide, 2 (z + 1)
    // high for n valid actions.
    Gdiplus::RectF GetActionPanelRect(float x, float y) const;
    // The index of the button holding the view point (half-open); -1 when
    // none does or the selection extent has no area.
    int HitActionButton(float x, float y) const;

    // ===== Link rules and link planning (LinkRules.cpp) ====================
    // Whether a link may join connector startNumber of start (an output, or
    // an input where the link is drawn backwards) to input endInput of end:
    // always while Shift and Ctrl are held; otherwise when the connector
    // types fit (pf::JudgeLinkTypes) and the link would not put a Poly to
    // Mono and a Signal Analyser into one poly section.
    bool CanLink(const CInstRef& start, int startNumber, const CInstRef& end, int endInput) const;
    // The same for the connectors under two view points while a link is
    // dragged; false when either point has no connector or the end input
    // holds a link from that start already.
    bool CanLinkAt(int x1, int y1, int x2, int y2) const;
    // Auto-link: the first pair of facing connectors at equal height, not
    // linked yet and allowed, between the component and its nearest
    // neighbours on the right (left) within the "Auto Link Proximity"
    // setting. At most one proposal.
    std::vector<CLinkEnds> FindAutoLinkRight(const CInstRef& ref) const;
    std::vector<CLinkEnds> FindAutoLinkLeft(const CInstRef& ref) const;
    // The proposals of every listed component in list order; FindAutoLinks
    // gives the left-hand ones first. Proposals are not compared with each
    // other.
    std::vector<CLinkEnds> FindAutoLinksRight(const std::vector<CInstRef>& list) const;
    std::vector<CLinkEnds> FindAutoLinksLeft(const std::vector<CInstRef>& list) const;
    std::vector<CLinkEnds> FindAutoLinks(const std::vector<CInstRef>& list) const;
    // Link Selected's pairing of left and right: the first free input of
    // right (no link, not proposed yet) for the first output of left; true
    // with the proposal, false when there is none. Types are not tested: the
    // links are made by undo actions, which apply no type rule.
    static bool PlanChainLink(
        const CInstRef& left, const CInstRef& right, const std::vector<CLinkEnds>& planned, CLinkEnds& proposal);
    // Link Selected: a chain through the selection from left to right, each
    // component linked to those of the next column.
    std::vector<CLinkEnds> PlanLinkSelected() const;

    // ===== Editing operations (SchematicModifierEdit.cpp) ==================
    // Pixel amounts are divided by the shown module's zoom. Most of these
    // run inside undo actions (UndoInstActions.h); the components they take
    // out stay alive, owned by the action, until it is deleted.
    // Moves the components by (dx / zoom, dy / zoom) grid squares, each
    // truncated toward zero, with the bend points of the links between
    // them; the first component's parent re-arranges its connectors.
    void MoveInsts(const std::vector<CInstRef>& list, float dx, float dy);
    // The same by whole grid squares.
    void MoveInstsByGrid(const std::vector<CInstRef>& list, int dx, int dy);
    // MoveInsts on the selection; with refresh the navigator strip
    // refreshes its current entry.
    void MoveSelection(float dx, float dy, bool refresh);
    void ResizeSelection(float dx, float dy);
    // Only the first component grows, by (dx, dy) / zoom (CInstRef::GrowBy).
    void ResizeInsts(const std::vector<CInstRef>& list, float dx, float dy);
    // Takes the components out of their modules (module entries leave the
    // navigator path and the hot keys first), then clears the selection.
    // The document's top module is never taken out: false, changing
    // nothing, when the list holds it.
    bool DeleteInsts(const std::vector<CInstRef>& list);
    // Puts components taken out back, last listed first, under the engine
    // mutex.
    void RestoreInsts(const std::vector<CInstRef>& list);
    // A new module in the first component's parent holding copies of the
    // components and their inner links, with a bus Module Input or Output
    // for every link crossing the selection's boundary, linked on both
    // sides; the listed components stay where they are. Empty on failure,
    // leaving nothing made: an empty list, the top module listed, no
    // module made, or a component that cannot be copied.
    CInstRef MakeModule(const std::vector<CInstRef>& list);
    // Places a component of the entry in the module at the pixel point: a
    // copy of its stored component, else a new one of its symbol's type.
    // The module re-arranges its connectors. Empty when nothing was made,
    // and so when the placement rule refuses the type in that module (with
    // an engine attached).
    CInstRef AddToolboxItem(const CInstRef& module, int x, int y, const CToolboxEntry& entry);
    CInstRef CreateInstAt(const CInstRef& module, int x, int y, int typeId);
    // -1 no limit, 0 refused, 1 allowed (one of a kind where one exists),
    // in the shown module.
    int GetPlacementLimit(int typeId) const;
    bool CanPlaceType(int typeId) const { return GetPlacementLimit(typeId) != 0; }
    // An edit control's change (ids 1024 to 6024) to the shown module's
    // component that owns the control; a box names an id no one owns.
    void OnChangeEdit(UINT controlId);
    // The module toggles of the action panel.
    void ToggleEditPanels();
    void ToggleShowInParent();
    void TogglePanelViews();
    void SetModuleFlag(bool on);
    // With exactly one module selected: exports it as a plug-in.
    void ExportVst();
    // The component after (before) the given one in the shown module's
    // reading order, wrapping; empty when that is the component itself.
    CInstRef GetNextInst(const CInstRef& ref) const;
    CInstRef GetPrevInst(const CInstRef& ref) const;
    // Tab and Shift+Tab between value components; `ended` is the component
    // whose edit just ended, or empty.
    void EditNextValueBox(const CInstRef& ended);
    void EditPrevValueBox(const CInstRef& ended);
    // The engine's editor host learns whether the document differs from
    // its saved state; nothing without engine or host.
    void SetDocumentModified(bool modified);
    // The copies of the action for every synchronised copy of the target
    // module, in depth-first content order of the engine's tree, each
    // grouped with the action before it.
    std::vector<std::unique_ptr<CUndoAction>> MakeActionCopies(const CUndoAction& action, const CInstRef& target) const;
    // The document's top module, as the engine's editor host names it;
    // false without engine or host.
    bool IsTopModule(const CInstRef& ref) const;
    // ===== Painting (SchematicModifierPaint.cpp) ===========================
    // Client rectangles are client pixels; the canvas is the square of
    // kCanvasSize x zoom view pixels from (0, 0). Under the front-panel-only
    // flag (g_bStandaloneApp) the outside and the canvas are black and
    // neither grid nor border is drawn.
    static constexpr Gdiplus::ARGB kOutsideColour = 0xFFD8D8D8;
    static constexpr Gdiplus::ARGB kWhiteOutsideColour = 0xFFFFFFFF;
    static constexpr Gdiplus::ARGB kFrontPanelColour = 0xFF000000;
    static constexpr Gdiplus::ARGB kCanvasColour = 0xFFC4C4C4;
    static constexpr Gdiplus::ARGB kGridColour = 0x40FFFFFF;
    static constexpr Gdiplus::ARGB kBorderColour = 0x32A4A4A4;

    // The outside colour over the rectangle; with a window that is not in
    // white-background mode, the canvas colour and the grid over its canvas
    // part; the canvas border; then the shown module's content, as an image
    // with plain.
    void PaintSchematic(Gdiplus::Graphics& graphics, const Gdiplus::RectF& client, bool plain);
    // The whole canvas at origin (0, 0): canvas colour, grid (none under the
    // front-panel-only flag), border, content. The pan snapshot.
    void PaintSchematicImage(Gdiplus::Graphics& graphics);
    // Only the listed components of the shown module; nothing for an empty
    // list or without engine.
    void PaintInsts(Gdiplus::Graphics& graphics, const std::vector<CInstBase*>& list);
    // A rectangle of the scene as a component's repaint shows it: the
    // outside colour (the editor's, whatever the flags), the canvas part
    // (black under the front-panel-only flag, else the canvas colour and the
    // grid), the border, the content with the selection, then the selection
    // layer with decorations and the given labels flag.
    void PaintArea(Gdiplus::Graphics& graphics, const Gdiplus::RectF& client, bool labels);
    // A part of one component: no outside colour, no border; the canvas
    // part (with a window not in white-background mode), that component
    // alone unless it is selected (selected ones come with the selection
    // layer), then the selection layer with decorations and labels.
    void PaintInstArea(Gdiplus::Graphics& graphics, const Gdiplus::RectF& client, CInstBase* component);

    // ----- The selection layer (SchematicModifierPanel.cpp)
    static constexpr Gdiplus::ARGB kHighlightFill = 0x964078FF;
    static constexpr Gdiplus::ARGB kHighlightOutline = 0xFFFFFFFF;
    static constexpr Gdiplus::ARGB kTagColour = 0xC0FFFFFF;
    static constexpr Gdiplus::ARGB kSelectionFrameColour = 0x64FFFFFF;
    static constexpr Gdiplus::ARGB kMakeModulePreview = 0x4B808080;
    static constexpr Gdiplus::ARGB kPanelFill = 0xAAFFFFFF;
    static constexpr Gdiplus::ARGB kPanelOutline = 0xFFFFFFFF;
    static constexpr Gdiplus::ARGB kInkColour = 0xFF404040;
    static constexpr Gdiplus::ARGB kButtonFill = 0xE6FFFFFF;
    static constexpr Gdiplus::ARGB kButtonOutline = 0xFF9C9C9C;
    static constexpr float kButtonInset = 0.125f;
    static constexpr Gdiplus::ARGB kLabelTopColour = 0xC8D2D2D2;
    static constexpr Gdiplus::ARGB kLabelBottomColour = 0xC8E6E6E6;
    static constexpr Gdiplus::ARGB kLabelOutline = 0xFFC0C0C0;
    // What the selection layer adds.
    struct PanelPaint {
        // The frame, labels, action panel and resize grip.
        bool decorations = true;
        // Make Module's button is highlighted: the components it would not
        // take (those that are no modules) are greyed.
        bool makeModulePreview = false;
        // The single selected component's connector labels.
        bool labels = true;
        bool rubberBand = false;
    };
    // The selection over the client rectangle: the highlight, the copies
    // and statistics tag, the resize grip, the selection frame, the
    // connector labels, the action panel and the edit overlay of modules
    // whose panels are being edited. In white-background mode without
    // labels, tag and panel (the outline stays); nothing without engine or
    // selection, or when the selection lies outside the rectangle.
    void PaintModulePanel(Gdiplus::Graphics& graphics, const Gdiplus::RectF& client, const PanelPaint& paint);
    // The label box of a connector (view pixels): its name in "Arial" of 1.2
    // zoom; an input's box ends 1.14 zoom before the pin's centre, an
    // output's starts 1.14 zoom after it.
    Gdiplus::RectF GetConnectorLabelRect(const CInstRef& ref, int n) const;
    // The union of the label boxes of all inputs (outputs); empty without.
    Gdiplus::RectF GetInputLabelsRect(const CInstRef& ref) const;
    Gdiplus::RectF GetOutputLabelsRect(const CInstRef& ref) const;
    // The named connectors' labels of the single selected component.
    void DrawConnectorLabels(Gdiplus::Graphics& graphics);
    // The action panel hanging below the selection bounds (client pixels)
    // with an icon per valid action.
    void DrawActionPanel(Gdiplus::Graphics& graphics, const Gdiplus::RectF& bounds);
    // One action's icon in its button square (client pixels), drawn with
    // the pen; nothing for an unknown id.
    void DrawActionIcon(Gdiplus::Graphics& graphics, int id, const Gdiplus::RectF& square, Gdiplus::Pen& pen);
    // Grid lines of 1 pixel every zoom pixels (8 without engine) over the
    // client rectangle and 2 pixels beyond each edge; the first line is the
    // first multiple of the step past the rectangle's edge less 2 pixels
    // (never the one at view 0).
    void DrawGrid(Gdiplus::Graphics& graphics, const Gdiplus::RectF& client, const Gdiplus::PointF& origin) const;

    // ===== Destruction hook ================================================
    // Drops every reference to the component and the strip's entries from
    // it on. Nothing is painted here: the component is half destroyed.
    void OnComponentDestroyed(CInstBase* component);

private:
    // The target becomes the selection unless selected, the views repaint
    // when asked, and its in-place edit starts; nothing for an empty one.
    void StartValueBoxEdit(const CInstRef& target, bool repaint);
    // The shown module as a module; null without engine or shown module.
    CInstCustom* ShownModule() const;
    // The placement rule's limit for the type in the module (null: none);
    // 0 without engine.
    int PlacementLimitIn(int typeId, const CInstCustom* module) const;
    // With an engine attached, the rule refuses the type in the module.
    bool PlacementRefused(int typeId, const CInstCustom* module) const;
    // The origin rounded to whole pixels, as the engine keeps it.
    CPoint RoundedOrigin() const;
    // The engine shows the module with the window, the zoom and the rounded
    // origin.
    void EngineShowModule(CInstCustom* module);
    // The path rebuilt from the shown module up, without telling the strip.
    void RebuildPath();
    // Without a strip the path follows the shown module after every
    // navigation; with one it is the strip's.
    void FollowPathWithoutStrip();
    // The first path index of the module; -1 when absent.
    int PathIndexOf(const CInstRef& module) const;
    // The first hot key bound to the module; end() when none.
    std::map<int, CInstRef>::const_iterator FindHotKey(const CInstRef& module) const;
    void UpdateZoomControl();
    // ----- Painting
    Gdiplus::ARGB OutsideColour() const;
    static Gdiplus::ARGB CanvasColour();
    // 1.5 zoom + 4, drawn inside the canvas square grown by it.
    float BorderPenWidth() const;
    void DrawCanvasBorder(Gdiplus::Graphics& graphics, float originX, float originY) const;
    // The canvas part of a client rectangle, in client pixels; empty when
    // they do not meet.
    Gdiplus::RectF CanvasPartOf(const Gdiplus::RectF& client) const;
    // The canvas part of the rectangle: black under the front-panel-only
    // flag, else the canvas colour with the grid.
    void FillCanvasPart(Gdiplus::Graphics& graphics, const Gdiplus::RectF& client) const;
    // The shown module draws its content with the selection.
    void DrawContent(Gdiplus::Graphics& graphics, const CSchematicDrawOptions& options);
    // ----- The selection layer (SchematicModifierPanel.cpp)
    bool IsWhiteBackground() const;
    // The component's pixel rectangle in client pixels.
    Gdiplus::RectF ClientBox(const CInstRef& ref) const;
    // A link joins two connectors of the selection.
    bool SelectionLinksItself() const;
    // The highlight fill of a component's box and, for a module, its panel
    // area cleared to the canvas.
    void FillHighlight(Gdiplus::Graphics& graphics, const CInstRef& ref, bool squareCorner);
    // The copies and statistics tag of a module in its box.
    void DrawModuleTag(Gdiplus::Graphics& graphics, const CInstRef& ref, const Gdiplus::RectF& box) const;
    void DrawResizeGrip(Gdiplus::Graphics& graphics, const Gdiplus::RectF& box) const;
    // A selected module whose panel is being edited shows its edit overlay
    // (the window's edit panel paints its own module).
    void DrawEditOverlay(Gdiplus::Graphics& graphics, const CInstRef& ref);
    void PaintSingleSelection(Gdiplus::Graphics& graphics, const PanelPaint& paint);
    void PaintSeveralSelected(Gdiplus::Graphics& graphics, const PanelPaint& paint);
    void DrawSelectionDecorations(Gdiplus::Graphics& graphics, const PanelPaint& paint);

    CSchematicWnd* m_pWnd;
    CSchematicNavigator* m_pNavigator = nullptr;
    CZoomControl* m_pZoomControl = nullptr;
    std::vector<CInstRef> m_modulePath;
    std::vector<CInstRef> m_selection;
    CSynth* m_pSynth = nullptr;
    bool m_bPlainPaint = false;
    std::map<int, CInstRef> m_moduleHotKeys;
    CInstRef m_previousModule;
};
