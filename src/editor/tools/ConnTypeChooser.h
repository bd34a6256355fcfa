// CConnTypeChooser: the palette of connector types that the schematic
// window opens over a connector whose type can change. A small top-level
// popup owned by the window: one cell per type with its pin picture, the
// connector's current type in full colour and the others greyed; a click on
// a cell asks the window to change the connector to that type as one edit
// (CSchematicWnd::DoConnectorTypeChange) and closes the popup.
//
// It holds the focus and the mouse capture while open. A click outside it,
// Tab, Enter, Escape, or the focus going elsewhere closes it without a
// change; a click inside but between cells does nothing. However it closes,
// the object deletes itself with its window.
//
// Everything here runs on the GUI thread.
#pragma once

#include <memory>
#include <vector>

#include "editor/references/InstRef.h"
#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/mfc/String.h"
#include "platform/window/Wnd.h"

class CSchematicWnd;

namespace Gdiplus {
class Bitmap;
class Graphics;
} // namespace Gdiplus

class CConnTypeChooser : public CWnd {
    DECLARE_DYNAMIC(CConnTypeChooser)
public:
    // A cell, and the steps of the palette's layout.
    static constexpr int kCellWidth = 21;
    static constexpr int kCellHeight = 20;
    static constexpr int kLastColumnX = 42;
    static constexpr int kGroupGap = 5;
    // The popup is this much larger than the last cell's position.
    static constexpr int kExtraWidth = 24;
    static constexpr int kExtraHeight = 23;
    static constexpr Gdiplus::ARGB kBackground = 0xFFCFCFCF;
    static constexpr Gdiplus::ARGB kFrame = 0xFF575757;
    static constexpr Gdiplus::ARGB kHoverFrame = 0xFF5087E1;
    // Cells of the other types: grey at this alpha, their colours over it at
    // kOverlayAlpha.
    static constexpr BYTE kGreyAlpha = 0x82;
    static constexpr float kOverlayAlpha = 0.3f;

    // A cell of the palette: a connector type's name, whether it is the
    // current (chosen) one, and its position in the popup.
    struct Item {
        CString name;
        bool current = false;
        int x = 0;
        int y = 0;
    };

    // Builds and shows the popup for connector `connector` of the component
    // at the screen point (moved so that all of it is on the screen), with
    // the focus and the capture. Null when its window cannot be made. [gui]
    static CConnTypeChooser* Open(
        CSchematicWnd* window, int screenX, int screenY, const CInstRef& component, int connector);
    // The palette in its order, each name with its position, none current.
    static std::vector<Item> MakePalette();
    // A pixel turned grey: trunc(0.59 G + 0.30 R + 0.11 B) at kGreyAlpha.
    static Gdiplus::ARGB GreyOf(Gdiplus::ARGB colour);
    // The cell's hit rectangle: (x + 1, y + 1) to (x + 22, y + 21).
    static CRect HitRect(const Item& item);

    const std::vector<Item>& GetItems() const { return m_items; }
    const CString& GetChosenName() const { return m_chosenName; }
    const CRect& GetHoverRect() const { return m_hoverRect; }
    // The popup's size for its palette (66 x 218).
    CSize GetPopupSize() const;
    // The first item whose hit rectangle holds the client point; -1 none.
    int ItemAt(CPoint point) const;
    // Draws the popup's client area.
    void Paint(Gdiplus::Graphics& graphics);

    // ----- CWnd
    void OnPaint(CPaintDC& dc) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    // The focus gone elsewhere closes it as Escape does.
    void OnKillFocus(CWnd* newWnd) override;
    // The object goes with its window.
    void PostNcDestroy() override;

private:
    CConnTypeChooser(CSchematicWnd* window, const CInstRef& component, int connector);
    ~CConnTypeChooser() override;

    // The name of the connector's current type: "Template" for an adaptive
    // connector, "Stream" for one adapting its stream type.
    CString CurrentTypeName() const;
    bool CreatePopup(int screenX, int screenY);
    // Closes without a change.
    void Close();
    // The item becomes the only current one, the popup closes and the
    // window changes the connector's type.
    void Choose(int index);
    void DrawCell(Gdiplus::Graphics& graphics, const Item& item);

    std::vector<Item> m_items;
    CInstRef m_component;
    int m_connector;
    CSchematicWnd* m_pWindow;
    CString m_chosenName;
    CRect m_hoverRect;
    std::unique_ptr<Gdiplus::Bitmap> m_cellImage;
    std::unique_ptr<Gdiplus::Bitmap> m_currentCellImage;
    // Set once the window stands: from then on the object goes with it.
    bool m_bSelfDeleting = false;
};
