/*
 * Lays out a fixed palette of type names in three columns, shows it as a popup and turns a click
 * on a cell into a type change in the schematic window. The constructor marks the connector's
 * present type, painting and hit tests then work from the same item positions. Once the window
 * stands, its destruction deletes the object, so each path that closes it must leave the members
 * alone afterwards. The schematic window keeps a pointer to the open chooser, which PostNcDestroy
 * has cleared before the deletion.
 */
#include "editor/tools/ConnTypeChooser.h"

#include <algorithm>

#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/SymbolLibrary.h"
#include "editor/window/EditorDraw.h"
#include "editor/window/SchematicWnd.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/ImageAttributes.h"
#include "platform/gdiplus/Pen.h"
#include "platform/window/DC.h"
#include "platform/window/Ui.h"

IMPLEMENT_DYNAMIC(CConnTypeChooser, CWnd)

namespace {

// The palette in its order, a row of cells per line; null starts a new
// group.
// clang-format off
const char* const kPalette[] = {
    "Template",      "Trigger",     "Boolean",
    "Float",         "Int",         "String",
    "FloatArray",    "IntArray",    "StringArray",
    nullptr,
    "Stream",        "Poly",        "Mono",
    "StreamBoolean", "PolyBoolean", "MonoBoolean",
    "Mem",           "MemArray",    "Mono4",
    nullptr,
    "Midi",          "Preset",      "Bus",
    nullptr,
    "View",          "Area",        "Mouse",
    "Colour",        "Pen",         "Font",
    "StringFormat",  "Bitmap",      "PointArray",
};
// clang-format on

// The two cell pictures: a light tile for the other types, a bright one
// with a warm rim for the current type.
constexpr Gdiplus::ARGB kCellFill = 0xFFE6E6E6;
constexpr Gdiplus::ARGB kCellRim = 0xFFA0A0A0;
constexpr Gdiplus::ARGB kCurrentFill = 0xFFFFFFFF;
constexpr Gdiplus::ARGB kCurrentRim = 0xFFE0962A;
constexpr Gdiplus::ARGB kPinDisc = 0xFFFFFFFF;
// The pin picture's square inside a cell, and the white disc behind a grey
// cell's pin.
constexpr float kPinOffset = 2.0f;
constexpr float kPinSize = 16.0f;
// The pin's place in the popup: 1 for the cell's shift inside the frame plus the pin's offset of 2
// in its cell.
constexpr int kDiscOffset = 3;

// Draws one tile in memory so that DrawCell can copy it for each cell. A bitmap that cannot be
// made gives null, and DrawCell then leaves the tile out.
std::unique_ptr<Gdiplus::Bitmap> MakeCellImage(Gdiplus::ARGB fill, Gdiplus::ARGB rim)
{
    using CChooser = CConnTypeChooser;
    auto image = std::make_unique<Gdiplus::Bitmap>(
        CChooser::kCellWidth, CChooser::kCellHeight, Gdiplus::PixelFormat32bppARGB);
    if (image->GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    Gdiplus::Graphics graphics(image.get());
    CQualityGuard quality(graphics);
    Gdiplus::SolidBrush brush{Gdiplus::Color(fill)};
    Gdiplus::Pen pen{Gdiplus::Color(rim), 1.0f};
    // The half-pixel start puts the one-pixel rim on whole pixels: across, it runs from 0.5 to
    // 19.5 and so covers columns 0 to 19 of the 21.
    const float w = float(CChooser::kCellWidth) - 2.0f;
    const float h = float(CChooser::kCellHeight) - 2.0f;
    FillRoundRect(&graphics, &brush, 0.5f, 0.5f, w, h, 4.0f);
    DrawRoundRect(&graphics, &pen, 0.5f, 0.5f, w, h, 4.0f);
    return image;
}

} // namespace

// ===========================================================================
// The palette
// ===========================================================================

std::vector<CConnTypeChooser::Item> CConnTypeChooser::MakePalette()
{
    // Walks the names with a running position: x takes 0, 21 and 42, then the row ends. The first
    // group fills y 0, 20 and 40 and leaves y at 60, the gap makes it 65, and the last row ends up
    // at 195.
    std::vector<Item> items;
    int x = 0;
    int y = 0;
    for (const char* name : kPalette) {
        if (!name) {
            // A group that ends in the middle of a row must finish that row first; after a full
            // row y has already moved on and just the gap is added.
            if (x != 0) {
                x = 0;
                y += kCellHeight + kGroupGap;
            } else {
                y += kGroupGap;
            }
            continue;
        }
        items.push_back(Item{name, false, x, y});
        if (x < kLastColumnX) {
            x += kCellWidth;
        } else {
            x = 0;
            y += kCellHeight;
        }
    }
    return items;
}

Gdiplus::ARGB CConnTypeChooser::GreyOf(Gdiplus::ARGB colour)
{
    // The pixel's own alpha is dropped for kGreyAlpha. Pure green gives trunc(0.59 * 255) = 150,
    // so 0xFF00FF00 becomes 0x82969696.
    const Gdiplus::Color c(colour);
    const int grey = int(0.59f * float(c.GetG()) + 0.30f * float(c.GetR()) + 0.11f * float(c.GetB()));
    return Gdiplus::Color::MakeARGB(kGreyAlpha, BYTE(grey), BYTE(grey), BYTE(grey));
}

CRect CConnTypeChooser::HitRect(const Item& item)
{
    // PtInRect leaves out the right and bottom edges, so neighbours in a row meet without
    // overlapping: the first cell takes x 1 to 21, the second 22 to 42.
    return CRect(item.x + 1, item.y + 1, item.x + kCellWidth + 1, item.y + kCellHeight + 1);
}

CSize CConnTypeChooser::GetPopupSize() const
{
    // These are the largest cell positions, not their far edges; the extra sizes add the cell and
    // the border. The palette gives 42 + 24 = 66 by 195 + 23 = 218.
    int right = 0;
    int bottom = 0;
    for (const Item& item : m_items) {
        right = std::max(right, item.x);
        bottom = std::max(bottom, item.y);
    }
    return CSize(right + kExtraWidth, bottom + kExtraHeight);
}

int CConnTypeChooser::ItemAt(CPoint point) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (HitRect(m_items[i]).PtInRect(point))
            return int(i);
    return -1;
}

// ===========================================================================
// Opening and closing
// ===========================================================================

CConnTypeChooser::CConnTypeChooser(CSchematicWnd* window, const CInstRef& component, int connector)
    : m_items(MakePalette()),
      m_component(component),
      m_connector(connector),
      m_pWindow(window),
      m_cellImage(MakeCellImage(kCellFill, kCellRim)),
      m_currentCellImage(MakeCellImage(kCurrentFill, kCurrentRim))
{
    // Needs the component and connector already set. The palette name must match exactly; a type
    // without a cell leaves no cell marked.
    m_chosenName = CurrentTypeName();
    for (Item& item : m_items)
        item.current = item.name == m_chosenName;
}

CConnTypeChooser::~CConnTypeChooser() = default;

CString CConnTypeChooser::CurrentTypeName() const
{
    // The adaptive and adapting states are asked before the plain type, since for them the palette
    // shows a fixed name whatever type the connector reports.
    if (m_component.IsConnectorAdaptive(m_connector))
        return "Template";
    if (m_component.IsConnectorAdapting(m_connector))
        return "Stream";
    return ConnectorTypeName(ConnectorTypeToNameIndex(m_component.GetConnectorType(m_connector)));
}

CConnTypeChooser* CConnTypeChooser::Open(
    CSchematicWnd* window, int screenX, int screenY, const CInstRef& component, int connector)
{
    auto* chooser = new CConnTypeChooser(window, component, connector);
    // On failure m_bSelfDeleting is still false, so PostNcDestroy has not deleted the object and
    // this delete is the only one.
    if (!chooser->CreatePopup(screenX, screenY)) {
        delete chooser;
        return nullptr;
    }
    return chooser;
}

bool CConnTypeChooser::CreatePopup(int screenX, int screenY)
{
    const CSize size = GetPopupSize();
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // Moves the popup back from the right and bottom edges: on a screen 1920 wide, x is at most
    // 1920 - 66 = 1854.
    if (screenX >= screenWidth - size.cx)
        screenX = screenWidth - size.cx;
    if (screenY >= screenHeight - size.cy)
        screenY = screenHeight - size.cy;
    const LPCTSTR className = AfxRegisterWndClass(CS_BYTEALIGNCLIENT | CS_HREDRAW | CS_VREDRAW);
    if (!CreateEx(WS_EX_TOPMOST, className, "", WS_POPUP | WS_VISIBLE, screenX, screenY, size.cx, size.cy,
            m_pWindow ? m_pWindow->GetSafeHwnd() : nullptr, nullptr))
        return false;
    // Set only after CreateEx has succeeded; set earlier, a failed creation could delete the
    // object here and again in Open.
    m_bSelfDeleting = true;
    SetFocus();
    // With the capture, clicks on the program's other windows come to OnLButtonDown too, which
    // closes the popup for them.
    SetCapture();
    return true;
}

void CConnTypeChooser::Close()
{
    // Runs through PostNcDestroy, which deletes this object, so a caller must return without
    // touching a member.
    DestroyWindow();
}

void CConnTypeChooser::PostNcDestroy()
{
    if (!m_bSelfDeleting)
        return;
    // The window drops its pointer first, or it would be left pointing at a deleted chooser.
    if (m_pWindow)
        m_pWindow->ForgetConnTypeChooser(this);
    delete this;
}

// The index must be a valid one, as ItemAt gives when it finds a cell; it is not checked here.
void CConnTypeChooser::Choose(int index)
{
    for (Item& item : m_items)
        item.current = false;
    m_items[size_t(index)].current = true;
    m_chosenName = m_items[size_t(index)].name;
    // Paints at once, so that the new choice shows before the popup goes.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // The object goes with its window: what the change needs is kept here.
    CSchematicWnd* window = m_pWindow;
    const CInstRef component = m_component;
    const int connector = m_connector;
    const int type = ConnectorTypeFromNameIndex(FindConnectorType(m_chosenName));
    // From here on the members are gone and only the local copies may be used. The change runs
    // with the popup already closed, so whatever it does to windows or focus cannot reach this
    // object.
    DestroyWindow();
    if (window)
        window->DoConnectorTypeChange(component, connector, type);
}

// ===========================================================================
// Painting
// ===========================================================================

void CConnTypeChooser::Paint(Gdiplus::Graphics& graphics)
{
    const CSize size = GetPopupSize();
    Gdiplus::SolidBrush background{Gdiplus::Color(kBackground)};
    graphics.FillRectangle(&background, 0, 0, size.cx, size.cy);
    for (size_t i = 0; i < m_items.size(); ++i) {
        DrawCell(graphics, m_items[i]);
        // The current cell lies over its right-hand neighbour.
        if (i > 0 && m_items[i - 1].current)
            DrawCell(graphics, m_items[i - 1]);
    }
    Gdiplus::Pen frame{Gdiplus::Color(kFrame), 1.0f};
    // A GDI+ outline includes its far edges, so the size less 1 puts the frame on the popup's last
    // column and row.
    graphics.DrawRectangle(&frame, 0, 0, size.cx - 1, size.cy - 1);
    // The rectangle is empty until the mouse first meets a cell, and again when it is between
    // cells.
    if (!m_hoverRect.IsRectEmpty()) {
        Gdiplus::Pen hover{Gdiplus::Color(kHoverFrame), 1.0f};
        graphics.DrawRectangle(
            &hover, m_hoverRect.left, m_hoverRect.top, m_hoverRect.Width(), m_hoverRect.Height());
    }
}

// Builds the cell in layers. The current cell gets its picture in full; another gets a white disc
// and a grey copy, and then the coloured picture goes faintly over either.
void CConnTypeChooser::DrawCell(Gdiplus::Graphics& graphics, const Item& item)
{
    Gdiplus::Bitmap* cellImage = item.current ? m_currentCellImage.get() : m_cellImage.get();
    const int x = item.x + 1;
    const int y = item.y + 1;
    if (cellImage)
        graphics.DrawImage(cellImage, x, y);
    // Index 0 has no pin drawn: the cell stays a bare tile.
    const int nameIndex = FindConnectorType(item.name);
    if (nameIndex == 0)
        return;
    Gdiplus::Bitmap cell(kCellWidth, kCellHeight, Gdiplus::PixelFormat32bppARGB);
    // Used twice, because the greying overwrites the bitmap's colours. The Graphics ends with each
    // call, before the pixels are read or the bitmap is drawn.
    const auto drawPicture = [&] {
        Gdiplus::Graphics picture(&cell);
        picture.Clear(Gdiplus::Color(0));
        CQualityGuard quality(picture);
        if (cellImage)
            picture.DrawImage(cellImage, 0, 0);
        DrawPinGraphic(&picture, nameIndex, kPinOffset, kPinOffset, kPinSize, kPinSize);
    };
    drawPicture();
    if (!item.current) {
        for (int py = 0; py < kCellHeight; ++py) {
            for (int px = 0; px < kCellWidth; ++px) {
                Gdiplus::Color colour;
                cell.GetPixel(px, py, &colour);
                cell.SetPixel(px, py, Gdiplus::Color(GreyOf(colour.GetValue())));
            }
        }
        // The grey pixels are partly transparent, so the disc drawn first brightens the area
        // behind the pin.
        CQualityGuard quality(graphics);
        Gdiplus::SolidBrush disc{Gdiplus::Color(kPinDisc)};
        graphics.FillEllipse(&disc, item.x + kDiscOffset, item.y + kDiscOffset, int(kPinSize), int(kPinSize));
    }
    graphics.DrawImage(&cell, x, y);
    // The type's own colours, faint over the grey.
    drawPicture();
    // Only the alpha is scaled: an opaque pixel is laid on at 30 percent, and its colours are
    // unchanged.
    Gdiplus::ColorMatrix fade
        = {{{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, kOverlayAlpha, 0}, {0, 0, 0, 0, 1}}};
    Gdiplus::ImageAttributes attributes;
    attributes.SetColorMatrix(&fade);
    graphics.DrawImage(&cell, Gdiplus::Rect(x, y, kCellWidth, kCellHeight), 0, 0, kCellWidth, kCellHeight,
        Gdiplus::UnitPixel, &attributes);
}

void CConnTypeChooser::OnPaint(CPaintDC& dc)
{
    COffscreenDC buffer(dc);
    Paint(buffer.GetGraphics());
}

BOOL CConnTypeChooser::OnEraseBkgnd(CDC*)
{
    // Paint fills the whole client area itself, so erasing it beforehand would only add flicker.
    return FALSE;
}

// ===========================================================================
// Mouse and keys
// ===========================================================================

void CConnTypeChooser::OnMouseMove(UINT flags, CPoint point)
{
    CRect client;
    GetClientRect(&client);
    // The capture also sends positions outside the popup; they are ignored and the last hover
    // frame stays.
    if (client.PtInRect(point)) {
        const int index = ItemAt(point);
        const CRect hover = index >= 0 ? HitRect(m_items[size_t(index)]) : CRect();
        // Moves within one cell give the same rectangle and cause no repaint. Between cells the
        // rectangle is empty, which removes the frame.
        if (hover != m_hoverRect) {
            m_hoverRect = hover;
            RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        }
    }
    CWnd::OnMouseMove(flags, point);
}

void CConnTypeChooser::OnLButtonDown(UINT flags, CPoint point)
{
    CRect client;
    GetClientRect(&client);
    if (!client.PtInRect(point)) {
        Close();
        return;
    }
    const int index = ItemAt(point);
    if (index >= 0) {
        Choose(index);
        return;
    }
    CWnd::OnLButtonDown(flags, point);
}

void CConnTypeChooser::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (nChar == VK_TAB || nChar == VK_RETURN || nChar == VK_ESCAPE) {
        Close();
        return;
    }
    CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CConnTypeChooser::OnKillFocus(CWnd* newWnd)
{
    // The base class goes first, because Close deletes the object.
    CWnd::OnKillFocus(newWnd);
    // Without a keyboard grab the popup cannot keep the keys: it closes
    // when they go elsewhere. Its own destruction takes the focus too,
    // which DestroyWindow ignores then.
    Close();
}

// ===========================================================================
// The schematic window's chooser
// ===========================================================================

CConnTypeChooser* CSchematicWnd::OpenConnTypeChooser(const CInstRef& component, int connector, CPoint screen)
{
    // The old popup must go before the pointer is overwritten: its PostNcDestroy calls
    // ForgetConnTypeChooser, which clears m_pConnTypeChooser while it still names that popup.
    if (m_pConnTypeChooser)
        m_pConnTypeChooser->DestroyWindow();
    m_pConnTypeChooser = CConnTypeChooser::Open(this, screen.x, screen.y, component, connector);
    return m_pConnTypeChooser;
}

void CSchematicWnd::ForgetConnTypeChooser(const CConnTypeChooser* chooser)
{
    // The comparison keeps a chooser that is going away from clearing the pointer to a different
    // one.
    if (m_pConnTypeChooser == chooser)
        m_pConnTypeChooser = nullptr;
}
