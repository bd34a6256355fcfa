// CSymbol: the built-in definition of one component type, addressed by its
// 16-bit type id: title, category tags, extent on the schematic grid, the
// shapes that draw it, its input and output pins in order and the named
// areas in which value components place their in-place editor.
//
// Geometry is in grid cells relative to the component's grid position and
// is multiplied by the zoom (pixels per grid cell) when drawn. Symbols are
// built once at start-up by the symbol library, which owns them; they never
// change afterwards and are read from any thread without locks.
#pragma once

#include <memory>
#include <vector>

#include "core/symbol/PinTemplates.h"
#include "core/symbol/SymbolShapes.h"
#include "platform/mfc/Object.h"
#include "platform/mfc/String.h"

class CSymbolLibrary;

// ---------------------------------------------------------------------------
// CSymbolColour: four floats. As a colour they are alpha, red, green and
// blue from 0 to 255 (truncated to integers when a shape stores them); the
// same record serves as the box of CSymbol::AddText, as x, y, width and
// height in grid cells.
class CSymbolColour : public CObject {
public:
    CSymbolColour() = default;
    CSymbolColour(float a, float r, float g, float b) : m_a(a), m_r(r), m_g(g), m_b(b) {}

    float m_a = 0.0f;
    float m_r = 0.0f;
    float m_g = 0.0f;
    float m_b = 0.0f;

    // The colour as a shape stores it.
    CShapeArgb ToShapeArgb() const;
};

// ---------------------------------------------------------------------------
// CSymbolArea: a named rectangle of whole grid cells.
class CSymbolArea : public CObject {
public:
    CSymbolArea(int x, int y, int width, int height, const CString& name)
        : m_x(x), m_y(y), m_width(width), m_height(height), m_name(name) {}

    int m_x, m_y, m_width, m_height;
    CString m_name;
};

// ---------------------------------------------------------------------------
class CSymbol : public CObject {
public:
    // The name CSymbol::AddEditArea gives every area.
    static constexpr const char* kEditAreaName = "editArea";

    explicit CSymbol(CSymbolLibrary* library);
    ~CSymbol() override;
    CSymbol(const CSymbol&) = delete;
    CSymbol& operator=(const CSymbol&) = delete;

    // ----- Identity and layout (set by the builder before any other use)
    CSymbolLibrary* GetLibrary() const { return m_pLibrary; }
    short GetTypeId() const { return m_typeId; }
    void SetTypeId(short typeId) { m_typeId = typeId; }
    const CString& GetTitle() const { return m_title; }
    void SetTitle(const CString& title) { m_title = title; }
    void SetExtent(float x, float y, float width, float height);
    void GetExtent(double& x, double& y, double& width, double& height) const;
    double GetExtentX() const { return m_extentX; }
    double GetExtentY() const { return m_extentY; }
    double GetExtentWidth() const { return m_extentWidth; }
    double GetExtentHeight() const { return m_extentHeight; }

    // ----- Tags: category words in the order added
    void AddTag(const CString& tag);
    const std::vector<CString>& GetTags() const { return m_tags; }
    // True when a tag equals the text exactly. [any]
    bool HasTag(const char* tag) const;

    // ----- Pins
    // Appends a copy of the pin template of the type code at (x, y) with the
    // help text and returns it. A code without template (0, or beyond 44)
    // appends nothing, shows a message box and returns null.
    CInputPinSymbol* AddInput(int typeCode, float x, float y, const CString& helpText);
    COutputPinSymbol* AddOutput(int typeCode, float x, float y, const CString& helpText);
    const std::vector<std::unique_ptr<CInputPinSymbol>>& GetInputs() const { return m_inputs; }
    const std::vector<std::unique_ptr<COutputPinSymbol>>& GetOutputs() const
    {
        return m_outputs;
    }
    // True when an input pin's graphic is filed under the name index, or an
    // output pin's under it (with 5, Poly, asked as 6 on the output side). [any]
    bool HasPinOfType(int nameIndex) const;

    // Creates one connector per pin, in pin order, at the pin's offset plus
    // (dx, dy) truncated toward zero, and appends it to the array. The
    // connector class is constructed as Connector(owner, x, y, type code) and
    // takes the pin as its type descriptor through SetPinSymbol(const pin*). The
    // component base creates the outputs first, then the inputs.
    template <class Connector, class Owner>
    void CreateOutputs(Owner* owner, std::vector<Connector*>& connectors, int dx, int dy) const
    {
        connectors.reserve(connectors.size() + m_outputs.size());
        for (const auto& pin : m_outputs)
            connectors.push_back(MakeConnector<Connector>(owner, *pin, dx, dy));
    }
    template <class Connector, class Owner>
    void CreateInputs(Owner* owner, std::vector<Connector*>& connectors, int dx, int dy) const
    {
        connectors.reserve(connectors.size() + m_inputs.size());
        for (const auto& pin : m_inputs)
            connectors.push_back(MakeConnector<Connector>(owner, *pin, dx, dy));
    }

    // ----- Shapes, each appended to the end of the list (drawn in order);
    // colours are truncated to integers when stored
    void AddRoundRect(float x, float y, float width, float height, const CSymbolColour& colour);
    void AddRoundRectArgb(float x, float y, float width, float height, int alpha, int red,
                          int green, int blue);
    void AddRect(float x, float y, float width, float height, const CSymbolColour& colour,
                 BYTE flag);
    // A filled ellipse in the box (x, y, size, size).
    void AddCircle(float x, float y, float size, const CSymbolColour& colour, BYTE flag);
    // A line from (x, y) by (dx, dy) with round caps.
    void AddLine(float x, float y, float dx, float dy, const CSymbolColour& colour,
                 float width);
    // A text centred in the box over a background; the size is the font's em
    // size per unit of zoom.
    void AddText(const CString& text, const CString& fontName, float size,
                 const CSymbolColour& box, const CSymbolColour& background,
                 const CSymbolColour& textColour);
    const std::vector<std::unique_ptr<CSymbolShape>>& GetShapes() const { return m_shapes; }

    // ----- Edit areas
    // Appends an area named "editArea", the values truncated to integers.
    void AddEditArea(float x, float y, float width, float height);
    // The first area carrying the name exactly, or null. [any]
    const CSymbolArea* FindArea(const char* name) const;
    const std::vector<std::unique_ptr<CSymbolArea>>& GetAreas() const { return m_areas; }

    // ----- Drawing, at an integer grid position; scale is the zoom. [gui]
    void Draw(Gdiplus::Graphics* graphics, float scale, int gx, int gy) const;
    void DrawShadows(Gdiplus::Graphics* graphics, float scale, int gx, int gy) const;
    // Outlines the extent with a solid green (0, 255, 0) pen 3 pixels wide,
    // the corners truncated to whole pixels.
    void DrawSelectionFrame(Gdiplus::Graphics* graphics, float scale, int gx, int gy) const;

private:
    template <class Connector, class Owner, class Pin>
    static Connector* MakeConnector(Owner* owner, const Pin& pin, int dx, int dy)
    {
        // Truncation toward zero: a pin at x -0.5 stands in column 0.
        auto* connector = new Connector(owner, int(dx + pin.GetX()), int(dy + pin.GetY()),
                                        pin.GetType());
        connector->SetPinSymbol(&pin);
        return connector;
    }

    CSymbolLibrary* m_pLibrary;
    std::vector<CString> m_tags;
    std::vector<std::unique_ptr<CSymbolArea>> m_areas;
    CString m_title;
    double m_extentX = 0.0;
    double m_extentY = 0.0;
    double m_extentWidth = 0.0;
    double m_extentHeight = 0.0;
    short m_typeId = 0;
    std::vector<std::unique_ptr<CInputPinSymbol>> m_inputs;
    std::vector<std::unique_ptr<COutputPinSymbol>> m_outputs;
    std::vector<std::unique_ptr<CSymbolShape>> m_shapes;
};
