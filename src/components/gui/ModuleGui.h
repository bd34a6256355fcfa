// The heads of front panels: GUI Object (146), Module GUI (16) and Module
// Properties GUI (400).
//
// A GUI Object is a view-chain node with a position (X, Y) in its parent
// view: it offsets and clips everything linked below it, passes mouse
// records on only inside its view (drags and releases of a capture only
// along the remembered capture link) and answers each pass once per stamp.
// A Module GUI is a GUI Object that heads a module's front panel: the module
// registers it, draws it in its box (PaintView) and hands it the window's
// mouse records (OnLButtonDown); redraw requests from below become repaints
// of the window rectangle its view occupies. Linked to a parent view through
// its View Input it is drawn inside that view at its X and Y. The Module
// Properties GUI is a Module GUI that makes the module's properties panel.
//
// The node's rectangle inside the module's box (the view rectangle, grid
// squares) keeps inside the box's margins: with a border x >= 1, y >= 1,
// x + width <= box width - 3, y + height <= box height - 1; without one
// x >= -1, y >= 0, x + width <= box width - 1, y + height <= box height.
// Anchor bits 0-3 tie the left, top, right and bottom edges to the margins;
// bit 4 (no border) matters only to the stored form.
//
// The module reaches the nodes through CPanelGuiBase; the schematic editor
// through GetItemRect, MoveItemBy and the view-rectangle operations.
//
// Threads: everything runs on the GUI thread holding the graph mutex,
// except the redraw requests (R2L_Invalidate, R2L_InvalidateRegion), which
// a value component may start on any thread that walks the graph: the
// engine carries the window's part over to the GUI thread.
#pragma once

#include <memory>

#include "components/gui/GuiBase.h"
#include "components/gui/GuiComponents.h"
#include "core/graph/PanelGuiBase.h"

class CInstCustom;

namespace Gdiplus {
class Bitmap;
}

// ===========================================================================
// CInstGuiObject (146): input 0 View, input 1 Area; output 0 View, outputs
// 1 and 2 X and Y. Painting and GetItemRect take the size from the Area of
// input 1; mouse records, hit tests and cursor queries test the stored view
// width and height.
// ===========================================================================
class CInstGuiObject : public CInstNamedByGuiTable<CInstBase>, public CPanelGuiBase {
public:
    CInstGuiObject(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                   BYTE gridY);

    // ----- Slots, in slot order
    // slot 23: X, Y; from 53 the box size; from 55 the anchors and, unless
    // all four edges are anchored, the view rectangle; from 56 the shown
    // byte. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    // slot 24: the current layout; a hidden border first sets anchor bit 4,
    // which stays. [gui]
    void SaveData(CArchive& archive) override;
    // slot 46: ContainsPoint, a point of the module's box. [gui]
    bool HitTestFrontPanel(float x, float y) override;
    // slots 61, 62: remember / forget the capture link, then up input 0.
    // [gui]
    void R2L_SetMouseCapture(int stamp, CLink* link, short index) override;
    void R2L_ReleaseMouseCapture(int stamp, short index) override;
    // slot 63: output 1 X, output 2 Y, else 0. [any]
    float R2L_GetFloat(int stamp, short index) override;
    // slot 86: the whole node as a region of its own view (its item size),
    // handled as R2L_InvalidateRegion; nothing without a size. [any]
    void R2L_Invalidate(int stamp, short index) override;
    // slot 87: a copy of the region moved by (X, Y) goes up input 0; the
    // caller's region is not changed. [any]
    void R2L_InvalidateRegion(int stamp, Gdiplus::Region* region, short index) override;
    // slot 91: a trigger on input 1 moves the node to the Area's x and y.
    // [any]
    void L2R_TriggerId(int stamp, short index) override;
    // slot 99: a shown node adds itself once per stamp and stops the
    // request. [gui]
    void L2R_GetGuiInsts(int stamp, CInstPtrArray* list, short index) override;
    // slot 101: once per stamp while shown; the record moved by (-X, -Y):
    // kinds 2 and 4 only along the capture link, 3 always, the others
    // inside the view; then put back. A press forgets the capture link.
    // [gui]
    void L2R_MouseEvent(int stamp, CMouseEvent* event, short index) override;
    // slot 102: once per stamp in an engine while shown: clipped to the
    // node's rectangle (GetItemRect) in the caller's clip and offsets,
    // children offset by (X, Y). [gui]
    void L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom, short index,
                   CInstBase* drawOwner, const Gdiplus::RectF* clip) override;
    // slot 103: once per stamp while shown, inside the view; false else.
    // [gui]
    bool L2R_HitTest(int flag, int stamp, float x, float y, short index) override;
    // slot 140: asks input 0 with (x + X, y + Y); the answered values come
    // back when it converted them. [gui]
    bool R2L_GetWndArea(int stamp, float& x, float& y, float& width, float& height,
                        short index) override;
    // slot 175: down output 0 once per stamp. [gui]
    void L2R_GetWirelessOuts(int stamp, CInstPtrArray* list, short index) override;
    // slot 180: as the hit test; -1 outside or answered. [gui]
    int L2R_GetMouseCursor(int stamp, short index, float x, float y) override;
    // slot 181: (0, 0, view width, view height), valid until the next
    // call. [any]
    Gdiplus::RectF* R2L_GetViewArea(int stamp, short index) override;
    // slot 182: a change of the parent's view changes nothing here. [gui]
    void L2R_ViewAreaChanged(int stamp, short index) override;

    // ----- The schematic editor's panel editing, appended after the slots
    // The node in its parent view: X, Y and the Area's size; all zero
    // without an Area. [gui]
    virtual Gdiplus::RectF GetItemRect();
    // Adds to X and Y, then tells the view below (L2R_ViewAreaChanged) and
    // triggers outputs 1 and 2, each with a new stamp. [gui]
    virtual void MoveItemBy(float dx, float dy);

    // ----- The view rectangle. [gui]
    // Each value rounded to the nearest integer (halves away from zero),
    // clamped into the margins; with recompute, anchor bits 0-3 are set by
    // exact equality with the margins. Then notifies.
    void SetViewRect(float x, float y, float width, float height, bool recompute) override;
    // The box grows by the change of the view's size (each truncated); the
    // module lays out again when this is its shown panel, else FitToPanel.
    void SetViewSize(float width, float height);
    // The anchored right and bottom edges follow the box; clamped; then
    // notifies.
    void FitToPanel() override;
    // Inside the view rectangle, edges included (box coordinates). [gui]
    bool ContainsPoint(float x, float y) const;

    // ----- CPanelGuiBase
    Gdiplus::RectF GetGuiArea() override { return GetItemRect(); }
    bool IsPropertiesGui() const override { return false; }
    int GetBoxWidth() const override { return m_boxWidth; }
    int GetBoxHeight() const override { return m_boxHeight; }
    void SetBoxSize(int width, int height) override;
    Gdiplus::RectF GetViewRect() const override { return m_viewRect; }
    BYTE GetAnchorFlags() const override { return m_anchors; }
    // True unless the node has a "Hide border" input that is true. [gui]
    bool HasBorder() override;
    // 1 while a capture link is remembered, else 0.
    int GetMouseCaptureValue() const override;
    bool IsActive() const override { return m_shown != 0; }
    void SetActive(bool active) override { m_shown = active ? 1 : 0; }
    // A GUI Object always passes mouse moves: it has no such switch.
    bool GetMouseDefault() const override { return false; }
    void SetMouseDefault(bool /*on*/) override {}
    CPanelItemFields GetPanelItemFields() const override;
    void SetPanelItemFields(const CPanelItemFields& fields) override;
    // A GUI Object never heads a module's panel: the module's own
    // questions get the answers of an empty panel.
    CInstBase* GetToChildMGuis() override { return nullptr; }
    bool CollectGuiInsts(CInstPtrArray* /*list*/) override { return false; }
    int GetPanelCursor(float /*x*/, float /*y*/) override { return -1; }
    bool HitTestPanel(float /*x*/, float /*y*/) override { return false; }
    bool IsViewUnlinked() override;
    void PaintView(Gdiplus::Graphics* /*graphics*/, float /*x*/, float /*y*/, float /*zoom*/,
                   const Gdiplus::RectF* /*clip*/) override
    {
    }

    // ----- Fields
    float m_x = 0.0f; // the position in the parent view, grid squares
    float m_y = 0.0f;
    int m_boxWidth = 6; // the module's box, grid squares
    int m_boxHeight = 3;
    Gdiplus::RectF m_viewRect{1.0f, 1.0f, 2.0f, 1.0f}; // inside the box
    BYTE m_anchors = 0x0F;
    BYTE m_shown = 1;

protected:
    // The anchor bit of a node without a border (stored form only).
    static constexpr BYTE kNoBorderBit = 0x10;

    // The first format version that stores the node's data. [any]
    virtual WORD FirstStoredVersion() const { return 0; }
    // The input that hides the border, -1 when the node has none. [any]
    virtual int BorderInput() const { return -1; }
    // False for a stamp answered already; else remembers it. [gui]
    bool TakeStamp(int stamp);
    // The node's whole view as a region, handled as R2L_InvalidateRegion.
    // [any]
    void InvalidateSize(int stamp, float width, float height);
    // Inside (0, 0, view width, view height), edges included. [gui]
    bool InsideView(float x, float y) const;
    // The pass-on of a mouse record once the node took it. [gui]
    void RouteMouse(int stamp, CMouseEvent* event);
    CLink* GetCaptureLink() { return m_captureLink.Get(*this); }

private:
    // The margins of the current border. [gui]
    struct Margins {
        float left, top, right, bottom; // right and bottom: from the box's edges
    };
    Margins GetMargins();
    // The view rectangle into the margins; a second clamp changes nothing.
    void Clamp(const Margins& margins);
    static void ClampAxis(float& position, float& size, float box, float low, float high);
    // With at least three outputs inside an engine: the view below, then
    // triggers on outputs 1 and 2, each with a new stamp. [gui]
    void NotifyViewChanged();

    pf::gui::CaptureLinkMemory m_captureLink;
    int m_lastStamp = -1;
    Gdiplus::RectF m_viewArea;
};

// ===========================================================================
// CInstModuleGui (16): input 0 View Input, 1 X-Position, 2 Y-Position, 3
// Hide border, 4 Enable mouse moves; output 0 View, 1 View Width, 2 View
// Height. Made by the factory it registers with its module.
// ===========================================================================
class CInstModuleGui : public CInstGuiObject {
public:
    // With `registerWithModule` and a parent module the Module GUI registers
    // with it (CInstCustom::AddGuiComponent). [gui]
    CInstModuleGui(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                   BYTE gridY, bool registerWithModule);
    // Unregisters from the module and drops the panel image. [gui]
    ~CInstModuleGui() override;

    // ----- Slots, in slot order
    // slot 21: the window's record from the module, every kind: a move
    // (kind 3) only while mouse moves are enabled; both coordinate pairs
    // moved into the view, this node as the routing Module GUI, down
    // output 0 with a new stamp, then put back. [gui]
    void OnLButtonDown(CMouseEvent* event) override;
    // slot 63: output 1 the view width, output 2 the view height. [any]
    float R2L_GetFloat(int stamp, short index) override;
    // slot 86: the view (0, 0, width, height) as a region. [any]
    void R2L_Invalidate(int stamp, short index) override;
    // slot 87: inside an engine, a region goes up as the GUI Object's; and,
    // when the module sits in the module the window shows and redraws are
    // not suspended, moved by the view rectangle's x and y to the window
    // (CSynth::RedrawRegion). [any]
    void R2L_InvalidateRegion(int stamp, Gdiplus::Region* region, short index) override;
    // slot 91: input 1 sets X, input 2 sets Y from their floats. [any]
    void L2R_TriggerId(int stamp, short index) override;
    // slot 101: a move only while mouse moves are enabled; then as the GUI
    // Object. [gui]
    void L2R_MouseEvent(int stamp, CMouseEvent* event, short index) override;
    // slot 113: the base, then out of the module's panels. [gui]
    void UnlinkAll() override;
    // slot 114: the base, then back among the module's panels. [gui]
    void RelinkAll() override;
    // slot 140: converted here when the module took the current press or
    // sits directly in the module the window shows (the shown module's
    // zoom and view origin: window pixels); otherwise as the GUI Object.
    // [gui]
    bool R2L_GetWndArea(int stamp, float& x, float& y, float& width, float& height,
                        short index) override;

    // ----- The schematic editor's panel editing
    // X, Y and the view's size; all zero without a parent module. [gui]
    Gdiplus::RectF GetItemRect() override;
    // Adds to X and Y only. [gui]
    void MoveItemBy(float dx, float dy) override;

    // ----- The module's operations. [gui]
    // Paints the panel at (x, y), grid squares of the window's content:
    // straight into `graphics`, clipped to the view, or, when `cached`,
    // through the panel image (made again unless the engine keeps panel
    // images; painted straight when the drawing layer cannot make one of
    // that size), dropped again after the paint under "Memory over speed"
    // while the module is not in the module the window shows.
    void PaintView(float x, float y, Gdiplus::Graphics* graphics, float zoom, CInstBase* drawOwner,
                   const Gdiplus::RectF* clip, bool cached);
    using CInstGuiObject::HitTest;
    // A hit test down output 0 (the flag: the module's panel-edit byte
    // inverted); a cursor query down output 0; each with a new stamp.
    bool HitTest(float x, float y);
    int GetMouseCursor(float x, float y);
    // Inside an engine, the shown panel nodes below; whether any.
    bool CollectGuiInsts(CInstPtrArray* list) override;
    // The module's To Child MGUIs when following output 0 of each
    // component from here, inside the module, reaches it; else null.
    CInstBase* GetToChildMGuis() override;
    // The panel image of the last cached paint; null when none.
    const Gdiplus::Bitmap* GetPanelImage() const { return m_panelImage.get(); }

    // ----- CPanelGuiBase
    int GetPanelCursor(float x, float y) override { return GetMouseCursor(x, y); }
    bool HitTestPanel(float x, float y) override { return HitTest(x, y); }
    bool GetMouseDefault() const override { return m_mouseMovesDefault != 0; }
    void SetMouseDefault(bool on) override { m_mouseMovesDefault = on ? 1 : 0; }
    // The module's drawing: x and y in pixels, no draw owner, not cached.
    void PaintView(Gdiplus::Graphics* graphics, float x, float y, float zoom,
                   const Gdiplus::RectF* clip) override;

    // The value of "Enable mouse moves" while its input is unlinked.
    BYTE m_mouseMovesDefault = 0;

protected:
    WORD FirstStoredVersion() const override;
    int BorderInput() const override { return 3; }
    // The input of "Enable mouse moves". [any]
    virtual int MouseMovesInput() const { return 4; }
    // The module the node belongs to; null when none. [any]
    CInstCustom* ParentModule() const;
    // Registers with the parent module. [gui]
    void Register();

private:
    // "Enable mouse moves": the linked input's boolean, else the default.
    bool MouseMovesEnabled(int stamp);
    // The two paints at the pixel position (x * zoom, y * zoom).
    void PaintDirect(float px, float py, Gdiplus::Graphics* graphics, float zoom,
                     CInstBase* drawOwner, const Gdiplus::RectF* clip);
    void PaintCached(float px, float py, Gdiplus::Graphics* graphics, float zoom,
                     CInstBase* drawOwner, const Gdiplus::RectF* clip);
    // A new panel image of the view at the zoom; false, none made, when
    // the drawing layer refuses the size.
    bool RenderPanelImage(float zoom, CInstBase* drawOwner, const Gdiplus::RectF* clip);
    // The engine keeps panel images (its cached-painting flag).
    bool KeepsPanelImages();

    std::unique_ptr<Gdiplus::Bitmap> m_panelImage;
};

// ===========================================================================
// CInstModulePropertiesGui (400): input 0 View Input, 1 X-Position, 2
// Y-Position, 3 Enable mouse moves; outputs as the Module GUI. A box of
// 20 x 8 from the start; always with a border (it has no "Hide border").
// ===========================================================================
class CInstModulePropertiesGui : public CInstModuleGui {
public:
    CInstModulePropertiesGui(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                             BYTE gridX, BYTE gridY);

    bool IsPropertiesGui() const override { return true; }

protected:
    int BorderInput() const override { return -1; }
    int MouseMovesInput() const override { return 3; }
};
