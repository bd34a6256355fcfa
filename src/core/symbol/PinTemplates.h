// Pin graphics and pin templates.
//
// A pin graphic is the small drawing that stands for one connector type on
// pins, in the connector type chooser and (by its link colour) on links. It
// is filed by name index (ConnectorTypes.h): the Poly graphic of outputs
// under 6, that of inputs under 5; every query that goes from a pin's
// graphic back to a name index inherits this.
//
// A pin template is one input or output pin of a type; the pins of every
// symbol are copies of the templates, and connectors point to a pin as their
// type descriptor. Templates are filed by connector type code.
//
// All of it is built once by the symbol library at start-up and only read
// afterwards, from any thread, without locks.
#pragma once

#include <memory>
#include <vector>

#include "core/symbol/SymbolShapes.h"
#include "platform/mfc/Object.h"
#include "platform/mfc/String.h"

// ---------------------------------------------------------------------------
// CPinGraphic: the drawing of one type's pin, in grid cells around the pin
// point; every graphic fits in the box (-1, -1) to (1, 1).
class CPinGraphic : public CObject {
public:
    explicit CPinGraphic(int nameIndex);
    ~CPinGraphic() override;
    CPinGraphic(const CPinGraphic&) = delete;
    CPinGraphic& operator=(const CPinGraphic&) = delete;

    int GetNameIndex() const { return m_nameIndex; }
    const std::vector<std::unique_ptr<CSymbolShape>>& GetShapes() const { return m_shapes; }

    // The colour of links that leave or reach a pin of this graphic.
    void GetLinkColour(int& alpha, int& red, int& green, int& blue) const;

    // Drawing, every shape in order: at a grid position; its shadow at an
    // integer grid position; at a pixel position; and filling a pixel
    // rectangle so that the box (-1, -1) to (1, 1) spans its shorter side
    // (nothing when that side is not above 0). [any]
    void Draw(Gdiplus::Graphics* graphics, float scale, float x, float y) const;
    void DrawShadow(Gdiplus::Graphics* graphics, float scale, int x, int y) const;
    void DrawScaled(Gdiplus::Graphics* graphics, double scale, double px, double py) const;
    void DrawInRect(Gdiplus::Graphics* graphics, float x, float y, float w, float h) const;

    // Building, at start-up: each appends one shape (colours A, R, G, B;
    // geometry in grid cells around the pin point).
    void AddEllipse(int a, int r, int g, int b, double x, double y, double w, double h);
    void AddRect(int a, int r, int g, int b, double x, double y, double w, double h);
    void AddLine(int a, int r, int g, int b, double x, double y, double dx, double dy,
                 double width);
    void AddArc(int a, int r, int g, int b, double x, double y, double w, double h,
                double width, double start, double sweep);
    void AddEllipseOutline(int a, int r, int g, int b, double x, double y, double w, double h,
                           double width, const CString& dashStyle);
    void SetLinkColour(int a, int r, int g, int b);

private:
    int m_nameIndex;
    std::vector<std::unique_ptr<CSymbolShape>> m_shapes;
    int m_linkAlpha = 0;
    int m_linkRed = 0;
    int m_linkGreen = 0;
    int m_linkBlue = 0;
};

// ---------------------------------------------------------------------------
// CPinSymbolBase: what input and output pins share. A template has no
// position and no help text; a symbol's pin is a copy of a template with its
// position (grid cells from the symbol's origin) and the help text that its
// connector reports as its name when it has none of its own. The graphic
// belongs to the library, never to the pin.
class CPinSymbolBase : public CObject {
public:
    double GetX() const { return m_x; }
    double GetY() const { return m_y; }
    int GetType() const { return m_type; }
    const CPinGraphic* GetGraphic() const { return m_pGraphic; }
    const CString& GetHelpText() const { return m_helpText; }
    // The name index the graphic is filed under; -1 without graphic.
    int GetGraphicNameIndex() const { return m_pGraphic ? m_pGraphic->GetNameIndex() : -1; }

    // The graphic at a grid position (x, y), or its shadow at an integer
    // one. A pin without graphic draws nothing. [any]
    void Draw(Gdiplus::Graphics* graphics, float scale, float x, float y) const;
    void DrawShadow(Gdiplus::Graphics* graphics, float scale, int x, int y) const;

protected:
    CPinSymbolBase(int typeCode, const CPinGraphic* graphic);
    CPinSymbolBase(const CPinSymbolBase& pinTemplate, double x, double y,
                   const CString& helpText);

private:
    double m_x = 0.0;
    double m_y = 0.0;
    int m_type;
    const CPinGraphic* m_pGraphic;
    CString m_helpText;
};

// CInputPinSymbol: an input pin template and, copied, an input pin of a
// symbol.
class CInputPinSymbol : public CPinSymbolBase {
public:
    CInputPinSymbol(int typeCode, const CPinGraphic* graphic)
        : CPinSymbolBase(typeCode, graphic) {}
    CInputPinSymbol(const CInputPinSymbol& pinTemplate, double x, double y,
                    const CString& helpText)
        : CPinSymbolBase(pinTemplate, x, y, helpText) {}
};

// COutputPinSymbol: an output pin template and, copied, an output pin of a
// symbol.
class COutputPinSymbol : public CPinSymbolBase {
public:
    COutputPinSymbol(int typeCode, const CPinGraphic* graphic)
        : CPinSymbolBase(typeCode, graphic) {}
    COutputPinSymbol(const COutputPinSymbol& pinTemplate, double x, double y,
                     const CString& helpText)
        : CPinSymbolBase(pinTemplate, x, y, helpText) {}
};

namespace pf {

// The pin graphic filed under a name index (1 to 45), built from the family
// and glyph tables; null for any other index.
std::unique_ptr<CPinGraphic> MakePinGraphic(int nameIndex);

} // namespace pf
