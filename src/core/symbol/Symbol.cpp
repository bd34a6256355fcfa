/*
 * Assembles a symbol from parts and paints it. The Add methods append to the symbol's own lists of
 * pins, shapes, edit areas and tags; a pin is made by copying a template that the library looks up
 * by type code, while a shape is built straight from its arguments. Draw and DrawShadows then
 * replay the shape list in the order of adding, so a shape added later covers an earlier one. Pins
 * are not part of either pass. Geometry is kept in grid cells from the symbol's origin, and scale
 * and grid position enter only when drawing.
 */
#include "core/symbol/Symbol.h"

#include <cstring>

#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/SymbolLibrary.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Pen.h"
#include "platform/mfc/MessageBox.h"

CShapeArgb CSymbolColour::ToShapeArgb() const
{
    return CShapeArgb{int(m_a), int(m_r), int(m_g), int(m_b)};
}

CSymbol::CSymbol(CSymbolLibrary* library) : m_pLibrary(library) {}

CSymbol::~CSymbol() = default;

// The extent is stored as given and never derived from the shapes, so it must be set to match
// them; DrawSelectionFrame relies on it alone.
void CSymbol::SetExtent(float x, float y, float width, float height)
{
    m_extentX = x;
    m_extentY = y;
    m_extentWidth = width;
    m_extentHeight = height;
}

void CSymbol::GetExtent(double& x, double& y, double& width, double& height) const
{
    x = m_extentX;
    y = m_extentY;
    width = m_extentWidth;
    height = m_extentHeight;
}

void CSymbol::AddTag(const CString& tag)
{
    m_tags.push_back(tag);
}

// Matches the whole tag, case included. The tag must not be null, since strcmp reads it.
bool CSymbol::HasTag(const char* tag) const
{
    for (const CString& t : m_tags)
        if (std::strcmp(t, tag) == 0)
            return true;
    return false;
}

// ----- Pins -----------------------------------------------------------------

CInputPinSymbol* CSymbol::AddInput(int typeCode, float x, float y, const CString& helpText)
{
    // A symbol without a library takes the same failure path as an unknown type code.
    const CInputPinSymbol* pinTemplate =
        m_pLibrary ? m_pLibrary->GetInputPinTemplate(typeCode) : nullptr;
    // A failed lookup adds nothing, so later pins move up: if the second of three inputs fails,
    // the third ends up at index 1. Callers must expect null.
    if (pinTemplate == nullptr) {
        ReportMessage("Error trying to find input symbol %d for symbol %d", typeCode,
                      int(m_typeId));
        return nullptr;
    }
    m_inputs.push_back(std::make_unique<CInputPinSymbol>(*pinTemplate, x, y, helpText));
    // The symbol keeps ownership. The pointer stays good while more pins are added, because the
    // vector moves only the unique_ptrs, not the pins.
    return m_inputs.back().get();
}

COutputPinSymbol* CSymbol::AddOutput(int typeCode, float x, float y, const CString& helpText)
{
    const COutputPinSymbol* pinTemplate =
        m_pLibrary ? m_pLibrary->GetOutputPinTemplate(typeCode) : nullptr;
    if (pinTemplate == nullptr) {
        ReportMessage("Symbol %d: output symbol %d not found", int(m_typeId), typeCode);
        return nullptr;
    }
    m_outputs.push_back(std::make_unique<COutputPinSymbol>(*pinTemplate, x, y, helpText));
    return m_outputs.back().get();
}

// Compares the name index of each pin's graphic, not its type code. A pin without graphic reports
// -1, so asking for -1 finds such pins.
bool CSymbol::HasPinOfType(int nameIndex) const
{
    for (const auto& pin : m_inputs)
        if (pin->GetGraphicNameIndex() == nameIndex)
            return true;
    // Output Poly pins carry the graphic filed under 6.
    const int outputIndex = nameIndex == pf::conn::Poly ? pf::kPolyOutputNameIndex : nameIndex;
    for (const auto& pin : m_outputs)
        if (pin->GetGraphicNameIndex() == outputIndex)
            return true;
    return false;
}

// ----- Shapes ---------------------------------------------------------------

void CSymbol::AddRoundRect(float x, float y, float width, float height,
                           const CSymbolColour& colour)
{
    m_shapes.push_back(
        std::make_unique<CShapeRoundRect>(x, y, width, height, colour.ToShapeArgb()));
}

void CSymbol::AddRoundRectArgb(float x, float y, float width, float height, int alpha,
                               int red, int green, int blue)
{
    m_shapes.push_back(std::make_unique<CShapeRoundRect>(x, y, width, height,
                                                         CShapeArgb{alpha, red, green, blue}));
}

void CSymbol::AddRect(float x, float y, float width, float height,
                      const CSymbolColour& colour, BYTE flag)
{
    m_shapes.push_back(
        std::make_unique<CShapeRect>(x, y, width, height, colour.ToShapeArgb(), flag));
}

void CSymbol::AddCircle(float x, float y, float size, const CSymbolColour& colour, BYTE flag)
{
    m_shapes.push_back(
        std::make_unique<CShapeEllipse>(x, y, size, size, colour.ToShapeArgb(), flag));
}

void CSymbol::AddLine(float x, float y, float dx, float dy, const CSymbolColour& colour,
                      float width)
{
    m_shapes.push_back(std::make_unique<CShapeLine>(x, y, dx, dy, width, colour.ToShapeArgb()));
}

void CSymbol::AddText(const CString& text, const CString& fontName, float size,
                      const CSymbolColour& box, const CSymbolColour& background,
                      const CSymbolColour& textColour)
{
    // The box record carries x, y, width and height in its four fields.
    m_shapes.push_back(std::make_unique<CShapeText>(text, fontName, size, box.m_a, box.m_r,
                                                    box.m_g, box.m_b,
                                                    background.ToShapeArgb(),
                                                    textColour.ToShapeArgb()));
}

// ----- Edit areas -----------------------------------------------------------

void CSymbol::AddEditArea(float x, float y, float width, float height)
{
    // The casts cut fractions toward zero: 2.75 becomes 2 and -0.5 becomes 0.
    m_areas.push_back(std::make_unique<CSymbolArea>(int(x), int(y), int(width), int(height),
                                                    CString(kEditAreaName)));
}

// With several areas of one name, the first added wins. The area remains owned by the symbol.
const CSymbolArea* CSymbol::FindArea(const char* name) const
{
    for (const auto& area : m_areas)
        if (std::strcmp(area->m_name, name) == 0)
            return area.get();
    return nullptr;
}

// ----- Drawing --------------------------------------------------------------

void CSymbol::Draw(Gdiplus::Graphics* graphics, float scale, int gx, int gy) const
{
    for (const auto& shape : m_shapes)
        shape->Draw(graphics, scale, float(gx), float(gy));
}

// A pass of its own, so that a caller can lay down the shadows before Draw paints the shapes over
// them.
void CSymbol::DrawShadows(Gdiplus::Graphics* graphics, float scale, int gx, int gy) const
{
    for (const auto& shape : m_shapes)
        shape->DrawShadow(graphics, scale, gx, gy);
}

void CSymbol::DrawSelectionFrame(Gdiplus::Graphics* graphics, float scale, int gx,
                                 int gy) const
{
    // Each edge is summed in double and cut to a whole pixel once. With scale 7.5, gx 3, extent x
    // 0.5 and width 4, left is int(22.5 + 3.75) = 26 and right is int(22.5 + 33.75) = 56; cutting
    // the terms separately would put left at 25.
    const double s = scale;
    const int left = int(s * gx + s * m_extentX);
    const int top = int(s * gy + s * m_extentY);
    const int right = int(s * gx + s * (m_extentX + m_extentWidth));
    const int bottom = int(s * gy + s * (m_extentY + m_extentHeight));
    // A solid GDI pen wider than one pixel ends its lines in round caps,
    // which fill the frame's corners.
    Gdiplus::Pen pen(Gdiplus::Color(255, 0, 255, 0), 3.0f);
    pen.SetLineCap(Gdiplus::LineCapRound, Gdiplus::LineCapRound, Gdiplus::DashCapFlat);
    // Each line starts where the one before ended, so two round caps meet at every corner. The pen
    // width is not multiplied by scale.
    graphics->DrawLine(&pen, left, top, right, top);
    graphics->DrawLine(&pen, right, top, right, bottom);
    graphics->DrawLine(&pen, right, bottom, left, bottom);
    graphics->DrawLine(&pen, left, bottom, left, top);
}
