/*
 * Turns a list of item texts into a symbol that can be clicked, drawn and stored. A click passes
 * from the row geometry to a toggle and ends in the overridable select and deselect operations;
 * painting reads the same geometry and state back, so hit tests and drawing agree. Single mode
 * keeps its selection in m_selectedIndex and multiple mode in m_selectedFlags, and neither follows
 * the other. The item list has to be filled before loading, because stored indices are checked
 * against it.
 */
#include "components/io/SelectorBase.h"

#include <algorithm>
#include <cmath>

#include "core/symbol/Symbol.h"
#include "engine/Synth.h"
#include "platform/gdiplus/DrawHelpers.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/StringFormat.h"
#include "platform/mfc/Archive.h"

namespace {

using Gdiplus::ARGB;
using Gdiplus::RectF;

constexpr ARGB kShadowColour = 0x80808080;
constexpr ARGB kBodyColour = 0xFF606060;
constexpr ARGB kRowColour = 0xFF808080;
constexpr ARGB kUnavailableRowColour = 0xFF737373;
constexpr ARGB kTextColour = 0xFFFFFFFF;
constexpr ARGB kUnavailableTextColour = 0xFFC0C0C0;
constexpr ARGB kCaptionColour = 0x80FFFFFF;
constexpr const char* kFontName = "Arial";

// Rows: 2 grid units apart, the first 2.2 below the top, 1.6 high.
constexpr float kRowPitch = 2.0f;
// With this pitch and height row 0 spans 2.2 to 3.8 and row 1 spans 4.2 to 5.8, so the 0.4 grid
// units between them belong to no row.
constexpr float kFirstRowTop = 2.2f;
constexpr float kRowHeight = 1.6f;

// The row's outline: the rectangle with a half-round end on the right or on
// the left (two quarter arcs in a box of the row height).
void AddRowShape(Gdiplus::GraphicsPath& path, const RectF& row, bool roundRight)
{
    const float h = row.Height;
    const float right = row.X + row.Width;
    if (roundRight) {
        // GDI+ angles run clockwise from the right: 270 to 360 and 0 to 90 trace the right end
        // from top to bottom, the lines follow the bottom and left edges, and CloseFigure supplies
        // the top edge.
        path.AddArc(right - h, row.Y, h, h, 270.0f, 90.0f);
        path.AddArc(right - h, row.Y, h, h, 0.0f, 90.0f);
        path.AddLine(right - h / 2.0f, row.Y + h, row.X, row.Y + h);
        path.AddLine(row.X, row.Y + h, row.X, row.Y);
    } else {
        path.AddArc(row.X, row.Y, h, h, 90.0f, 90.0f);
        path.AddArc(row.X, row.Y, h, h, 180.0f, 90.0f);
        path.AddLine(row.X + h / 2.0f, row.Y, right, row.Y);
        path.AddLine(right, row.Y, right, row.Y + h);
    }
    path.CloseFigure();
}

bool Contains(const RectF& rect, float x, float y)
{
    return x >= rect.X && x <= rect.X + rect.Width && y >= rect.Y && y <= rect.Y + rect.Height;
}

} // namespace

CInstSelectorBase::CInstSelectorBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                     BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{ }

CInstSelectorBase::~CInstSelectorBase() = default;

// Does not convert a selection already made when the mode changes, so the mode has to be set
// before anything is selected.
void CInstSelectorBase::SetLook(bool singleSelection, bool showLinkLine, bool rowsAtLeft, ARGB outline,
                                ARGB selected)
{
    m_bSingleSelection = singleSelection;
    m_bShowLinkLine = showLinkLine;
    m_bRowsAtLeft = rowsAtLeft;
    m_outlineColour = outline;
    m_selectedColour = selected;
}

// ===========================================================================
// The selection
// ===========================================================================

void CInstSelectorBase::SetItemSelected(int index)
{
    if (m_bSingleSelection) {
        // Every negative index is folded to -1, the one value GetSelectedCount takes for no
        // selection.
        m_selectedIndex = index < 0 ? -1 : index;
        return;
    }
    if (index < 0)
        return;
    // Index 4 on an empty array gives five flags with just the last one set.
    if (size_t(index) >= m_selectedFlags.size())
        m_selectedFlags.resize(size_t(index) + 1, 0);
    m_selectedFlags[size_t(index)] = 1;
}

void CInstSelectorBase::RefreshItems() { }

int CInstSelectorBase::SelectItem(int index)
{
    SetItemSelected(index);
    return index;
}

void CInstSelectorBase::DeselectItem(int index)
{
    // Single mode ignores which index was passed: the selection is cleared even when another item
    // holds it.
    if (m_bSingleSelection)
        m_selectedIndex = -1;
    else if (index >= 0 && size_t(index) < m_selectedFlags.size())
        m_selectedFlags[size_t(index)] = 0;
}

bool CInstSelectorBase::IsItemUnavailable(int /*index*/)
{
    return false;
}

CString CInstSelectorBase::GetEmptyListText()
{
    return "<no options>";
}

int CInstSelectorBase::GetListGridHeight() const
{
    // No items and one item both give 5; three items give 9.
    return std::max(2 * GetItemCount() + 3, 5);
}

int CInstSelectorBase::GetGridHeight()
{
    return GetListGridHeight();
}

int CInstSelectorBase::GetSelectedIndex() const
{
    if (m_bSingleSelection)
        return m_selectedIndex;
    const auto first = std::find(m_selectedFlags.begin(), m_selectedFlags.end(), BYTE(1));
    return first == m_selectedFlags.end() ? -1 : int(first - m_selectedFlags.begin());
}

bool CInstSelectorBase::IsItemSelected(int index) const
{
    if (m_bSingleSelection)
        return index == m_selectedIndex;
    return index >= 0 && size_t(index) < m_selectedFlags.size() && m_selectedFlags[size_t(index)] == 1;
}

void CInstSelectorBase::ToggleItem(int index)
{
    // Deselecting is tried first, so an item that became unavailable while selected can still be
    // cleared.
    if (IsItemSelected(index))
        DeselectItem(index);
    else if (!IsItemUnavailable(index))
        SelectItem(index);
}

int CInstSelectorBase::GetSelectedCount() const
{
    if (m_bSingleSelection)
        return m_selectedIndex != -1 ? 1 : 0;
    return int(std::count(m_selectedFlags.begin(), m_selectedFlags.end(), BYTE(1)));
}

CString CInstSelectorBase::GetItemText(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_items[size_t(index)] : CString();
}

void CInstSelectorBase::InvalidateSymbol()
{
    if (auto* engine = dynamic_cast<CSynth*>(GetRoot())) {
        CRedrawRequest request;
        request.component = this;
        engine->Redraw(request);
    }
}

// ===========================================================================
// Geometry and mouse
// ===========================================================================

RectF CInstSelectorBase::GetRowRect(int index, float x, float y, float zoom) const
{
    // x and y are grid units and the zoom scales the sum. At width 12 a row is 9.5 wide: rows at
    // the left span 0.5 to 10, the others 2 to 11.5.
    const float left = zoom * (x + (m_bRowsAtLeft ? 0.5f : 2.0f));
    const float top = zoom * (y + kRowPitch * float(index) + kFirstRowTop);
    return RectF(left, top, zoom * (m_width - 2.5f), zoom * kRowHeight);
}

void CInstSelectorBase::GetExtent(int& x, int& y, int& width, int& height, float zoom)
{
    // The body is m_width wide, so this box reaches one grid unit past it on either side.
    x = int((float(m_gridX) - 1.0f) * zoom);
    y = int(float(m_gridY) * zoom);
    width = int((m_width + 2.0f) * zoom);
    height = int(float(GetGridHeight()) * zoom);
}

void CInstSelectorBase::OnLButtonDown(CMouseEvent* event)
{
    if (!event || event->m_handled)
        return;
    // Zoom 1 keeps the rectangles in grid units, like the event. The count is read again on each
    // pass because ToggleClickedItem is virtual and an override may change the list.
    for (int i = 0; i < GetItemCount(); ++i) {
        if (!Contains(GetRowRect(i, m_gridX, m_gridY, 1.0f), event->m_x, event->m_y))
            continue;
        ToggleClickedItem(i);
        InvalidateSymbol();
    }
}

bool CInstSelectorBase::OnLButtonDblClk(float x, float y)
{
    if (GetItemCount() == 0)
        return false;
    // One box from the first row's top to the last row's bottom, so unlike a single click it also
    // accepts the gaps between rows. Three items give 2.2 to 7.8.
    const RectF first = GetRowRect(0, 0.0f, 0.0f, 1.0f);
    const RectF last = GetRowRect(GetItemCount() - 1, 0.0f, 0.0f, 1.0f);
    const RectF rows(first.X, first.Y, first.Width, last.Y + last.Height - first.Y);
    return Contains(rows, x, y);
}

void CInstSelectorBase::SetWidth(float width, float height)
{
    const float inner = width - 2.0f;
    // NaN needs its own test because std::clamp would hand it through, and converting it to short
    // below is undefined. An outer width of 14 gives 12; 5 gives the minimum of 6.
    m_width = std::isnan(inner) ? kMinWidth : std::clamp(inner, kMinWidth, kMaxWidth);
    m_secondSize = height;
    for (size_t i = 0; i < m_outputs.size(); ++i) {
        m_outputs[i]->m_index = BYTE(i);
        m_outputs[i]->m_pinX = short(m_width);
    }
}

// ===========================================================================
// Stored form
// ===========================================================================

void CInstSelectorBase::LoadData(CArchive& archive, WORD fileVersion)
{
    if (fileVersion < kStoredSelectionVersion)
        return;
    float width = 0.0f;
    float second = 0.0f;
    archive >> width >> second;
    std::vector<int32_t> indices;
    if (m_bSingleSelection) {
        int32_t index = -1;
        archive >> index;
        indices.push_back(index);
    } else {
        int32_t count = 0;
        archive >> count;
        // A negative count turns into a huge unsigned value and fails the check like any other
        // count that is too large, before the vector grows.
        indices.resize(archive.CheckCount(ULONGLONG(int64_t(count)), sizeof(int32_t)));
        // All indices are read before the first SelectItem, so an archive that ends early throws
        // with the selection untouched.
        for (int32_t& index : indices)
            archive >> index;
    }
    // An index the list does not have (a device that is gone) is dropped.
    for (int32_t index : indices)
        if (index >= 0 && index < GetItemCount() && !IsItemUnavailable(index))
            SelectItem(index);
    // SaveData stores the body width, while SetWidth expects the outer one and takes 2 off again:
    // 12 is passed as 14 and kept as 12.
    SetWidth(width + 2.0f, second);
}

void CInstSelectorBase::SaveData(CArchive& archive)
{
    archive << m_width << m_secondSize;
    if (m_bSingleSelection) {
        archive << int32_t(m_selectedIndex);
        return;
    }
    // The count and the loop below both test for the flag value 1, so the number written matches
    // the indices that follow it.
    archive << int32_t(GetSelectedCount());
    for (size_t i = 0; i < m_selectedFlags.size(); ++i)
        if (m_selectedFlags[i] == 1)
            archive << int32_t(i);
}

// ===========================================================================
// Drawing
// ===========================================================================

CString CInstSelectorBase::FitItemText(const CString& text, float limit, const TextMeasure& measure)
{
    if (measure(text) < limit)
        return text;
    CString fitted = "...";
    // Stops at the first candidate that is too wide. If each character measures 10 and the limit
    // is 65, "Speakers" tries "S..." at 40, "Sp..." at 50 and "Spe..." at 60, fails with "Spea..."
    // at 70 and answers "Spe...". The bare "..." is not measured, so it may be wider than the
    // limit.
    for (int length = 1; length < text.GetLength(); ++length) {
        const CString candidate = text.Left(length) + "...";
        if (measure(candidate) >= limit)
            break;
        fitted = candidate;
    }
    return fitted;
}

void CInstSelectorBase::Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* /*place*/,
                             const Gdiplus::RectF* /*clip*/)
{
    if (!graphics)
        return;
    DrawAt(graphics, float(m_gridX) * zoom, float(m_gridY) * zoom, zoom);
    if (!m_caption.IsEmpty())
        DrawLabelBox(graphics, kCaptionColour, m_caption, float(m_gridX) * zoom, (float(m_gridY) - 1.5f) * zoom,
                     1.1f * zoom, int(m_width * zoom));
}

void CInstSelectorBase::DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    // The negated comparison refuses a NaN zoom as well as zero and negative ones; the row code
    // below divides by the zoom.
    if (!graphics || !(zoom > 0.0f))
        return;
    const float width = m_width * zoom;
    const float height = float(GetGridHeight()) * zoom;
    // Painting goes from back to front: the body covers the shadow except for a strip of 0.4 grid
    // units at the right and bottom.
    FillRoundRectangleColor(graphics, kShadowColour, x + 0.4f * zoom, y + 0.4f * zoom, width, height, zoom);
    FillRoundRectangleColor(graphics, kBodyColour, x, y, width, height, zoom);
    if (GetItemCount() == 0) {
        const RectF row = GetRowRect(0, x / zoom, y / zoom, zoom);
        DrawRowText(graphics, GetEmptyListText(), row, zoom, false, kTextColour);
    }
    for (int i = 0; i < GetItemCount(); ++i)
        DrawRow(graphics, i, x, y, zoom);
    DrawConnectors(graphics, zoom);
    DrawTitleBar(graphics, x, y, zoom);
}

void CInstSelectorBase::DrawRow(Gdiplus::Graphics* graphics, int index, float x, float y, float zoom)
{
    const bool selected = IsItemSelected(index);
    const bool unavailable = IsItemUnavailable(index);
    const RectF row = GetRowRect(index, x / zoom, y / zoom, zoom);
    const ARGB fill = selected ? m_selectedColour : unavailable ? kUnavailableRowColour : kRowColour;

    Gdiplus::GraphicsPath shape;
    AddRowShape(shape, row, m_bRowsAtLeft);
    const Gdiplus::SolidBrush brush{Gdiplus::Color(fill)};
    graphics->FillPath(&brush, &shape);
    // Row 2 has its centre at 2 x 2 + 3 = 7, so its line runs from there to height 3 at the body's
    // right edge, level with row 0. It is drawn before the outline and the text so that they lie
    // over it.
    if (m_bSingleSelection && m_bShowLinkLine && selected) {
        const Gdiplus::Pen line(Gdiplus::Color(m_outlineColour), 0.4f * zoom);
        graphics->DrawLine(&line, row.X + row.Width - 0.25f * zoom, y + zoom * (kRowPitch * float(index) + 3.0f),
                           x + m_width * zoom, y + 3.0f * zoom);
    }
    if (selected) {
        const Gdiplus::Pen outline(Gdiplus::Color(m_outlineColour), 0.25f * zoom);
        graphics->DrawPath(&outline, &shape);
    }
    const ARGB textColour = !selected && unavailable ? kUnavailableTextColour : kTextColour;
    DrawRowText(graphics, GetItemText(index), row, zoom, selected, textColour);
}

void CInstSelectorBase::DrawRowText(Gdiplus::Graphics* graphics, const CString& text, const RectF& row, float zoom,
                                    bool selected, ARGB colour)
{
    // The cut comes off the side the text is aligned to: the left edge moves in for rows at the
    // left, the right edge for the others.
    const float cut = (selected ? 0.5f : 0.25f) * zoom + m_textIndent * zoom;
    RectF box(row.X + (m_bRowsAtLeft ? cut : 0.0f), row.Y + 0.1f * zoom, row.Width - cut, row.Height);
    const Gdiplus::Font font(kFontName, 1.1f * zoom, selected ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular,
                             Gdiplus::UnitPixel);
    Gdiplus::StringFormat format;
    format.SetAlignment(m_bRowsAtLeft ? Gdiplus::StringAlignmentNear : Gdiplus::StringAlignmentFar);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    // The layout rectangle is far wider than a row so that long text is measured on one line, and
    // the font is the one drawn with because bold text is wider.
    const TextMeasure measure = [&](const CString& t) {
        RectF bounds;
        graphics->MeasureString(t, t.GetLength(), &font, RectF(0.0f, 0.0f, 100000.0f, 1000.0f), &format, &bounds);
        return bounds.Width;
    };
    const CString shown = FitItemText(text, box.Width - 0.25f * zoom, measure);
    const Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
    graphics->DrawString(shown, shown.GetLength(), &font, box, &format, &brush);
}

void CInstSelectorBase::DrawTitleBar(Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    // The bar is painted even without a symbol; just the title needs one.
    FillRoundRectangleColor(graphics, 0xFFFFFFFF, x, y, m_width * zoom, 1.5f * zoom, zoom);
    if (!m_pSymbol)
        return;
    const CString& title = m_pSymbol->GetTitle();
    const Gdiplus::Font font(kFontName, 1.1f * zoom, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    const Gdiplus::SolidBrush black{Gdiplus::Color(0xFF000000)};
    graphics->DrawString(title, title.GetLength(), &font, RectF(x, y + 0.125f * zoom, m_width * zoom, 1.5f * zoom),
                         &format, &black);
}
