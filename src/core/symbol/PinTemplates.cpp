/*
 * Builds the small pictures that stand for connector types and draws them. MakePinGraphic finds a
 * type's row in kGraphicRows, adds the shapes of its family, then the strokes of its glyph, and
 * last sets the link colour. The resulting CPinGraphic keeps the shapes in that order and passes
 * each drawing call on to them with a scale and a position. A CPinSymbolBase holds a pointer to
 * such a graphic, and pins made from a template point at the template's graphic instead of
 * building their own.
 */
#include "core/symbol/PinTemplates.h"

#include <cassert>

#include "core/symbol/ConnectorTypes.h"

// ---------------------------------------------------------------------------
// CPinGraphic

CPinGraphic::CPinGraphic(int nameIndex) : m_nameIndex(nameIndex) {}

// The shapes are held through unique_ptr and go with the graphic.
CPinGraphic::~CPinGraphic() = default;

void CPinGraphic::GetLinkColour(int& alpha, int& red, int& green, int& blue) const
{
    alpha = m_linkAlpha;
    red = m_linkRed;
    green = m_linkGreen;
    blue = m_linkBlue;
}

// Shapes are painted in the order they were added, so later ones cover earlier ones: body, rim,
// then glyph. Adding them in another order would hide the glyph.
void CPinGraphic::Draw(Gdiplus::Graphics* graphics, float scale, float x, float y) const
{
    for (const auto& shape : m_shapes)
        shape->Draw(graphics, scale, x, y);
}

void CPinGraphic::DrawShadow(Gdiplus::Graphics* graphics, float scale, int x, int y) const
{
    for (const auto& shape : m_shapes)
        shape->DrawShadow(graphics, scale, x, y);
}

// (px, py) is where the origin of the shapes' coordinates lands, which is why DrawInRect passes
// the centre of its rectangle.
void CPinGraphic::DrawScaled(Gdiplus::Graphics* graphics, double scale, double px,
                             double py) const
{
    for (const auto& shape : m_shapes)
        shape->DrawAt(graphics, scale, px, py);
}

void CPinGraphic::DrawInRect(Gdiplus::Graphics* graphics, float x, float y, float w,
                             float h) const
{
    // Half the shorter side, so that a shape running from -1 to 1 spans that side: a rectangle of
    // 40 by 20 gives a scale of 10, and such a shape is 20 across.
    const float scale = w < h ? w / 2 : h / 2;
    // Written as "not greater" so that a NaN scale is turned away together with zero and negative
    // ones.
    if (!(scale > 0))
        return;
    DrawScaled(graphics, scale, x + w / 2, y + h / 2);
}

// The Add methods take the colour first, as alpha, red, green and blue, while the shape classes
// take it after the geometry. The arguments are therefore reordered in each of them.
void CPinGraphic::AddEllipse(int a, int r, int g, int b, double x, double y, double w,
                             double h)
{
    m_shapes.push_back(std::make_unique<CShapeEllipse>(x, y, w, h, CShapeArgb{a, r, g, b}, 0));
}

void CPinGraphic::AddRect(int a, int r, int g, int b, double x, double y, double w, double h)
{
    m_shapes.push_back(std::make_unique<CShapeRect>(x, y, w, h, CShapeArgb{a, r, g, b}, 0));
}

// dx and dy are the offset to the other end, not its coordinates: x -0.1 with dx 0.4 ends at 0.3.
void CPinGraphic::AddLine(int a, int r, int g, int b, double x, double y, double dx, double dy,
                          double width)
{
    m_shapes.push_back(std::make_unique<CShapeLine>(x, y, dx, dy, width, CShapeArgb{a, r, g, b}));
}

void CPinGraphic::AddArc(int a, int r, int g, int b, double x, double y, double w, double h,
                         double width, double start, double sweep)
{
    // The shape class wants the angles first, whereas AddArc receives them last. All of these are
    // doubles, so a mix-up here would compile without complaint.
    m_shapes.push_back(
        std::make_unique<CShapeArc>(start, sweep, x, y, w, h, width, CShapeArgb{a, r, g, b}));
}

void CPinGraphic::AddEllipseOutline(int a, int r, int g, int b, double x, double y, double w,
                                    double h, double width, const CString& dashStyle)
{
    m_shapes.push_back(std::make_unique<CShapeEllipseOutline>(x, y, w, h, width,
                                                              CShapeArgb{a, r, g, b}, dashStyle));
}

// The link colour is kept apart from the shapes: it changes what GetLinkColour answers, not how
// the pin itself is painted.
void CPinGraphic::SetLinkColour(int a, int r, int g, int b)
{
    m_linkAlpha = a;
    m_linkRed = r;
    m_linkGreen = g;
    m_linkBlue = b;
}

// ---------------------------------------------------------------------------
// CPinSymbolBase

CPinSymbolBase::CPinSymbolBase(int typeCode, const CPinGraphic* graphic)
    : m_type(typeCode), m_pGraphic(graphic)
{
}

// Makes a pin from a template: type and graphic are taken over, while place and help text are the
// pin's own. Only the pointer to the graphic is copied, so the graphic has to outlive every pin
// made this way.
CPinSymbolBase::CPinSymbolBase(const CPinSymbolBase& pinTemplate, double x, double y,
                               const CString& helpText)
    : CObject(),
      m_x(x),
      m_y(y),
      m_type(pinTemplate.m_type),
      m_pGraphic(pinTemplate.m_pGraphic),
      m_helpText(helpText)
{
}

// A symbol without a graphic draws nothing. The stored m_x and m_y play no part here; the caller
// works out the place and passes it in.
void CPinSymbolBase::Draw(Gdiplus::Graphics* graphics, float scale, float x, float y) const
{
    if (m_pGraphic)
        m_pGraphic->Draw(graphics, scale, x, y);
}

void CPinSymbolBase::DrawShadow(Gdiplus::Graphics* graphics, float scale, int x, int y) const
{
    if (m_pGraphic)
        m_pGraphic->DrawShadow(graphics, scale, x, y);
}

// ---------------------------------------------------------------------------
// The pin graphics: a family base (body and rim, which also gives the link
// colour) followed by a glyph. Coordinates in grid cells around the pin
// point.

namespace {

// The dash style name the pin graphics give their outlines; it names no
// dash style, so they draw solid.
const char* const kPinOutlineDashStyle = "dashStyleSolid";

struct Argb {
    int a, r, g, b;
};

constexpr Argb kPinWhite{255, 255, 255, 255};
// The negative alpha is the mark for "use the family's link colour". MakePinGraphic tests only
// this field, so a real override needs an alpha of 0 or more.
constexpr Argb kNoOverride{-1, 0, 0, 0};

// Each kind needs its case in AddBaseShape, which has no default: a kind added only here would
// leave its shapes out silently.
enum class PinShapeKind { Ellipse, Outline, Rect, Line };

// One shape of a family base. Lines use (x, y) and (w, h) as the offset;
// outlines and lines have a width.
struct BaseShape {
    PinShapeKind kind;
    Argb colour;
    // For ellipses, outlines and rectangles x and y are the corner of the enclosing box, so a
    // circle centred on the pin point starts at minus its radius: -0.9 with a size of 1.8.
    double x, y, w, h;
    double width;
};

// The shapes stay in their static array; the family only points at them. Its link colour holds for
// each type in the family whose row brings none of its own.
struct Family {
    const BaseShape* shapes;
    int count;
    Argb link;
};

// Expands to two initialisers, the array and its length, so a count in the tables cannot drift
// from its array: PF_LIST(kStringGlyph) gives kStringGlyph, 2. It needs a real array, since a
// pointer would yield a wrong count.
#define PF_LIST(array) array, int(sizeof(array) / sizeof(array[0]))

// The body comes first and the rim second, because the rim has to lie on top of the body's edge.
// The other round families below follow the same pattern.
const BaseShape kDataBase[] = {
    {PinShapeKind::Ellipse, {255, 0, 64, 0}, -0.9, -0.9, 1.8, 1.8, 0},
    {PinShapeKind::Outline, {255, 128, 192, 128}, -0.9, -0.9, 1.8, 1.8, 0.3},
};
// Four circles of size 1, one in each quadrant around the pin point, with all the bodies before
// all the rims. The last disc, 1.4 across and in the body colour, covers the rims where they meet
// in the middle and gives the glyph a plain ground; it must stay last.
const BaseShape kDataArrayBase[] = {
    {PinShapeKind::Ellipse, {255, 0, 64, 0}, -1, -1, 1, 1, 0},
    {PinShapeKind::Ellipse, {255, 0, 64, 0}, 0, -1, 1, 1, 0},
    {PinShapeKind::Ellipse, {255, 0, 64, 0}, 0, 0, 1, 1, 0},
    {PinShapeKind::Ellipse, {255, 0, 64, 0}, -1, 0, 1, 1, 0},
    {PinShapeKind::Outline, {255, 128, 192, 128}, -1, -1, 1, 1, 0.3},
    {PinShapeKind::Outline, {255, 128, 192, 128}, 0, -1, 1, 1, 0.3},
    {PinShapeKind::Outline, {255, 128, 192, 128}, 0, 0, 1, 1, 0.3},
    {PinShapeKind::Outline, {255, 128, 192, 128}, -1, 0, 1, 1, 0.3},
    {PinShapeKind::Ellipse, {255, 0, 64, 0}, -0.7, -0.7, 1.4, 1.4, 0},
};
const BaseShape kFrontPanelBase[] = {
    {PinShapeKind::Ellipse, {255, 0, 64, 0}, -0.9, -0.9, 1.8, 1.8, 0},
    {PinShapeKind::Outline, {255, 255, 255, 0}, -0.9, -0.9, 1.8, 1.8, 0.3},
};
// Differs from kDataArrayBase only in the colour of the rims.
const BaseShape kFrontPanelArrayBase[] = {
    {PinShapeKind::Ellipse, {255, 0, 64, 0}, -1, -1, 1, 1, 0},
    {PinShapeKind::Ellipse, {255, 0, 64, 0}, 0, -1, 1, 1, 0},
    {PinShapeKind::Ellipse, {255, 0, 64, 0}, 0, 0, 1, 1, 0},
    {PinShapeKind::Ellipse, {255, 0, 64, 0}, -1, 0, 1, 1, 0},
    {PinShapeKind::Outline, {255, 255, 255, 0}, -1, -1, 1, 1, 0.3},
    {PinShapeKind::Outline, {255, 255, 255, 0}, 0, -1, 1, 1, 0.3},
    {PinShapeKind::Outline, {255, 255, 255, 0}, 0, 0, 1, 1, 0.3},
    {PinShapeKind::Outline, {255, 255, 255, 0}, -1, 0, 1, 1, 0.3},
    {PinShapeKind::Ellipse, {255, 0, 64, 0}, -0.7, -0.7, 1.4, 1.4, 0},
};
const BaseShape kPolyBase[] = {
    {PinShapeKind::Ellipse, {255, 96, 96, 96}, -0.9, -0.9, 1.8, 1.8, 0},
    {PinShapeKind::Outline, {255, 255, 255, 255}, -0.9, -0.9, 1.8, 1.8, 0.3},
};
const BaseShape kMonoBase[] = {
    {PinShapeKind::Ellipse, {255, 0, 0, 128}, -0.9, -0.9, 1.8, 1.8, 0},
    {PinShapeKind::Outline, {255, 128, 128, 255}, -0.9, -0.9, 1.8, 1.8, 0.3},
};
const BaseShape kMidiBase[] = {
    {PinShapeKind::Ellipse, {255, 96, 0, 0}, -0.9, -0.9, 1.8, 1.8, 0},
    {PinShapeKind::Outline, {255, 255, 128, 128}, -0.9, -0.9, 1.8, 1.8, 0.3},
};
// The rim has an alpha of 128, so what lies beneath shows through it; the rims of the other
// families are opaque.
const BaseShape kStreamBase[] = {
    {PinShapeKind::Ellipse, {255, 64, 64, 64}, -0.9, -0.9, 1.8, 1.8, 0},
    {PinShapeKind::Outline, {128, 0, 0, 0}, -0.9, -0.9, 1.8, 1.8, 0.3},
};
const BaseShape kRuleBase[] = {
    {PinShapeKind::Ellipse, {255, 255, 255, 255}, -0.9, -0.9, 1.8, 1.8, 0},
    {PinShapeKind::Outline, {255, 64, 0, 0}, -0.9, -0.9, 1.8, 1.8, 0.3},
};
const BaseShape kBusBase[] = {
    {PinShapeKind::Ellipse, {255, 0, 0, 0}, -0.9, -0.9, 1.8, 1.8, 0},
    {PinShapeKind::Outline, {255, 225, 225, 225}, -0.9, -0.9, 1.8, 1.8, 0.3},
};
// There is no kind for a rectangle's outline, so four lines frame the filled one. The first runs
// from (-0.9, -0.5) by (1.8, 0), the full width; the last starts at x 0.9, which is -0.9 + 1.8.
const BaseShape kMemoryBase[] = {
    {PinShapeKind::Rect, {255, 0, 0, 0}, -0.9, -0.5, 1.8, 1, 0},
    {PinShapeKind::Line, {255, 128, 128, 128}, -0.9, -0.5, 1.8, 0, 0.3},
    {PinShapeKind::Line, {255, 128, 128, 128}, -0.9, 0.5, 1.8, 0, 0.3},
    {PinShapeKind::Line, {255, 128, 128, 128}, -0.9, -0.5, 0, 1, 0.3},
    {PinShapeKind::Line, {255, 128, 128, 128}, 0.9, -0.5, 0, 1, 0.3},
};
// Two rectangles of 1.4 by 0.8, the second shifted by 0.4 both ways and painted over the first.
// The rear one gets lines only along y -0.5 and x -0.9, its two edges that stay uncovered over
// their whole length; the front one gets all four.
const BaseShape kMemArrayBase[] = {
    {PinShapeKind::Rect, {255, 0, 0, 0}, -0.9, -0.5, 1.4, 0.8, 0},
    {PinShapeKind::Rect, {255, 0, 0, 0}, -0.5, -0.1, 1.4, 0.8, 0},
    {PinShapeKind::Line, {255, 128, 128, 128}, -0.9, -0.5, 1.4, 0, 0.3},
    {PinShapeKind::Line, {255, 128, 128, 128}, -0.9, -0.5, 0, 0.8, 0.3},
    {PinShapeKind::Line, {255, 128, 128, 128}, -0.5, -0.1, 1.4, 0, 0.3},
    {PinShapeKind::Line, {255, 128, 128, 128}, -0.5, 0.7, 1.4, 0, 0.3},
    {PinShapeKind::Line, {255, 128, 128, 128}, -0.5, -0.1, 0, 0.8, 0.3},
    {PinShapeKind::Line, {255, 128, 128, 128}, 0.9, -0.1, 0, 0.8, 0.3},
};

// Every family's link colour has an alpha of 128, so links are half transparent unless a row
// overrides it. The plain and array versions of a family share one colour, so a link does not show
// which of the two it carries.
const Family kData{PF_LIST(kDataBase), {128, 0, 192, 0}};
const Family kDataArray{PF_LIST(kDataArrayBase), {128, 0, 192, 0}};
const Family kFrontPanel{PF_LIST(kFrontPanelBase), {128, 255, 255, 128}};
const Family kFrontPanelArray{PF_LIST(kFrontPanelArrayBase), {128, 255, 255, 128}};
const Family kPoly{PF_LIST(kPolyBase), {128, 255, 255, 255}};
const Family kMono{PF_LIST(kMonoBase), {128, 0, 0, 255}};
const Family kMidi{PF_LIST(kMidiBase), {128, 255, 0, 0}};
const Family kStream{PF_LIST(kStreamBase), {128, 0, 0, 0}};
const Family kRule{PF_LIST(kRuleBase), {128, 64, 0, 0}};
const Family kBus{PF_LIST(kBusBase), {128, 0, 0, 0}};
const Family kMemory{PF_LIST(kMemoryBase), {128, 0, 0, 0}};
const Family kMemArray{PF_LIST(kMemArrayBase), {128, 0, 0, 0}};

// One glyph stroke: L = line from (x, y) by (w, h); A = arc of the ellipse in
// the box (x, y, w, h) from start through sweep degrees; E = filled ellipse.
struct Stroke {
    // AddStroke chooses the shape by this letter. The angles matter for 'A' only and are 0 in the
    // other strokes.
    char kind;
    double x, y, w, h;
    double start, sweep;
};

// Two circles stacked so that they touch at (0, 0). With angles running clockwise from the x axis,
// as in GDI+, the first arc starts at that point and goes up the left side and over the top; the
// second starts there too and goes down the right side and under. Together they read as an S.
const Stroke kStringGlyph[] = {{'A', -0.2, -0.4, 0.4, 0.4, 90, 240},
                               {'A', -0.2, 0, 0.4, 0.4, -90, 240}};
const Stroke kFloatGlyph[] = {{'L', -0.1, -0.5, 0, 1, 0, 0},
                              {'L', -0.1, -0.5, 0.4, 0, 0, 0},
                              {'L', -0.1, 0, 0.3, 0, 0, 0}};
const Stroke kIntGlyph[] = {{'L', 0, -0.5, 0, 1, 0, 0},
                            {'L', -0.2, -0.5, 0.4, 0, 0, 0},
                            {'L', -0.2, 0.5, 0.4, 0, 0, 0}};
const Stroke kMidiGlyph[] = {{'L', -0.3, -0.3, 0, 0.6, 0, 0},
                             {'L', -0.3, -0.3, 0.3, 0.3, 0, 0},
                             {'L', 0, 0, 0.3, -0.3, 0, 0},
                             {'L', 0.3, -0.3, 0, 0.6, 0, 0}};
// Two half circles side by side, one curving up from x -0.6 to 0 and one curving down from 0 to
// 0.5, which make a single wave.
const Stroke kPolyGlyph[] = {{'A', -0.6, -0.3, 0.6, 0.6, 180, 180},
                             {'A', 0, -0.3, 0.5, 0.5, 0, 180}};
// A dot centred on the pin point; the MemMono row uses it as well, on the memory family.
const Stroke kMonoGlyph[] = {{'E', -0.2, -0.2, 0.4, 0.4, 0, 0}};
const Stroke kViewGlyph[] = {{'L', -0.4, -0.4, 0.4, 0.8, 0, 0},
                             {'L', 0.4, -0.4, -0.4, 0.8, 0, 0}};
const Stroke kAreaGlyph[] = {{'L', 0, -0.5, -0.3, 0.7, 0, 0},
                             {'L', 0, -0.5, 0.3, 0.7, 0, 0},
                             {'L', -0.1, 0, 0.3, 0, 0, 0}};
const Stroke kTriggerGlyph[] = {{'L', -0.5, 0.3, 1, 0, 0, 0}, {'L', 0, 0.3, 0, -0.6, 0, 0}};
const Stroke kGraphGlyph[] = {{'L', -0.3, -0.3, 0, 0.3, 0, 0},
                              {'L', 0, -0.1, 0, 0.2, 0, 0},
                              {'L', 0.3, 0.1, 0, 0.3, 0, 0}};
// A sweep of 270 degrees from 45 leaves a gap of 90 degrees, centred on the right. The Code and
// Colour rows both use this glyph, so a change shows in both.
const Stroke kCodeGlyph[] = {{'A', -0.4, -0.4, 0.8, 0.8, 45, 270}};
const Stroke kMouseGlyph[] = {{'L', -0.5, 0.3, 1, 0, 0, 0},
                              {'A', -0.5, -0.5, 1, 1.5, -180, 180}};
const Stroke kPenGlyph[] = {{'L', -0.2, -0.5, 0, 0.8, 0, 0},
                            {'L', 0.2, -0.5, 0, 0.8, 0, 0},
                            {'L', -0.2, -0.5, 0.4, 0, 0, 0},
                            {'L', -0.2, 0.3, 0.2, 0.2, 0, 0},
                            {'L', 0.2, 0.3, -0.2, 0.2, 0, 0}};
// One pulse drawn as a single path: each line starts where the one before it ended, from (-0.5,
// 0.3) to (0.5, 0.3).
const Stroke kBooleanGlyph[] = {{'L', -0.5, 0.3, 0.3, 0, 0, 0},
                                {'L', -0.2, 0.3, 0, -0.6, 0, 0},
                                {'L', -0.2, -0.3, 0.4, 0, 0, 0},
                                {'L', 0.2, -0.3, 0, 0.6, 0, 0},
                                {'L', 0.2, 0.3, 0.3, 0, 0, 0}};
const Stroke kBitmapGlyph[] = {{'L', -0.4, -0.4, 0.8, 0, 0, 0},
                               {'L', -0.4, -0.4, 0, 0.8, 0, 0},
                               {'L', 0.4, 0.4, 0, -0.8, 0, 0},
                               {'L', 0.4, 0.4, -0.8, 0, 0, 0}};
const Stroke kFontGlyph[] = {{'L', -0.2, 0.4, 0.4, 0, 0, 0},
                             {'L', -0.2, -0.1, 0.4, 0, 0, 0},
                             {'L', 0, -0.4, 0, 0.8, 0, 0},
                             {'A', 0, -0.5, 0.3, 0.3, 180, 180}};
const Stroke kStringFormatGlyph[] = {{'A', -0.4, -0.4, 0.3, 0.4, 90, 240},
                                     {'A', -0.4, 0, 0.3, 0.4, -90, 240},
                                     {'L', 0.2, -0.4, 0, 0.8, 0, 0},
                                     {'L', 0.2, -0.4, 0.2, 0, 0, 0},
                                     {'L', 0.2, 0, 0.1, 0, 0, 0}};
const Stroke kPointerGlyph[] = {{'L', -0.4, 0, 0.8, 0, 0, 0},
                                {'L', 0.4, 0, -0.4, -0.4, 0, 0},
                                {'L', 0.4, 0, -0.4, 0.4, 0, 0}};
const Stroke kBusGlyph[] = {{'L', -0.2, -0.4, 0, 0.8, 0, 0},
                            {'A', -0.2, -0.4, 0.4, 0.4, -90, 180},
                            {'A', -0.2, 0, 0.4, 0.4, -90, 180}};
const Stroke kFrameGlyph[] = {{'L', -0.3, -0.4, 0.6, 0, 0, 0},
                              {'L', -0.3, 0, 0.6, 0, 0, 0},
                              {'L', -0.3, 0.4, 0.6, 0, 0, 0}};
const Stroke kPresetGlyph[] = {{'L', -0.1, -0.5, 0, 1, 0, 0},
                               {'A', -0.4, -0.5, 0.6, 0.6, -90, 180}};
// The dots lie evenly around the pin point with a gap of 0.1 between neighbours: the left ones end
// at -0.45 + 0.4 = -0.05 and the right ones begin at 0.05.
const Stroke kMono4Glyph[] = {{'E', -0.45, -0.45, 0.4, 0.4, 0, 0},
                              {'E', 0.05, -0.45, 0.4, 0.4, 0, 0},
                              {'E', -0.45, 0.05, 0.4, 0.4, 0, 0},
                              {'E', 0.05, 0.05, 0.4, 0.4, 0, 0}};
const Stroke kPointArrayGlyph[] = {{'E', -0.3, -0.3, 0.6, 0.6, 0, 0}};
const Stroke kMemStereoGlyph[] = {{'E', -0.5, -0.2, 0.4, 0.4, 0, 0},
                                  {'E', 0.1, -0.2, 0.4, 0.4, 0, 0}};
const Stroke kDataBaseGlyph[] = {{'A', 0.1, -0.4, 0.3, 0.4, -90, 240},
                                 {'A', 0.1, 0, 0.3, 0.4, -90, 240},
                                 {'L', -0.4, -0.4, 0, 0.8, 0, 0},
                                 {'A', -0.4, -0.4, 0.3, 0.8, -90, 240}};
const Stroke kRecordSetGlyph[] = {{'L', -0.4, -0.4, 0, 0.8, 0, 0},
                                  {'A', -0.4, -0.4, 0.3, 0.4, -90, 240},
                                  {'L', -0.4, 0, 0.3, 0.4, 0, 0}};
const Stroke kVoicesGlyph[] = {{'L', -0.3, -0.3, 0.3, 0.6, 0, 0},
                               {'L', 0.3, -0.3, -0.3, 0.6, 0, 0}};
const Stroke kColourMatrixGlyph[] = {{'L', -0.35, -0.3, 0, 0.6, 0, 0},
                                     {'L', 0.35, -0.3, 0, 0.6, 0, 0}};

// Fills both glyph fields of a row. The count of 0 keeps the stroke loop in MakePinGraphic from
// running, so the null pointer is never read.
#define PF_NO_GLYPH nullptr, 0

// One row per type code: family, glyph, the glyph's colour and, where the
// type has its own, the link colour.
struct GraphicRow {
    // Not used to find the row, which goes by position; MakePinGraphic only asserts that it
    // agrees.
    int code;
    const Family* family;
    const Stroke* glyph;
    int glyphCount;
    Argb glyphColour;
    // Set to kNoOverride in each row but Template's, which makes its links opaque instead of the
    // family's half transparent black.
    Argb link;
};

using namespace pf;

// The rows must stand in the order of conn::Code without gaps, because the lookup goes by code -
// 1: Poly, code 5, is at position 4. Two swapped rows would give both types the wrong picture, and
// only the assert in MakePinGraphic would notice, in builds that keep assertions.
const GraphicRow kGraphicRows[] = {
    {conn::String,        &kData,            PF_LIST(kStringGlyph),       kPinWhite, kNoOverride},
    {conn::Float,         &kData,            PF_LIST(kFloatGlyph),        kPinWhite, kNoOverride},
    {conn::Int,           &kData,            PF_LIST(kIntGlyph),          kPinWhite, kNoOverride},
    {conn::Midi,          &kMidi,            PF_LIST(kMidiGlyph),         kPinWhite, kNoOverride},
    {conn::Poly,          &kPoly,            PF_LIST(kPolyGlyph),         kPinWhite, kNoOverride},
    {conn::Mono,          &kMono,            PF_LIST(kMonoGlyph),         kPinWhite, kNoOverride},
    {conn::View,          &kFrontPanel,      PF_LIST(kViewGlyph),         kPinWhite, kNoOverride},
    {conn::Area,          &kFrontPanel,      PF_LIST(kAreaGlyph),         kPinWhite, kNoOverride},
    {conn::Trigger,       &kData,            PF_LIST(kTriggerGlyph),      kPinWhite, kNoOverride},
    {conn::Graph,         &kFrontPanel,      PF_LIST(kGraphGlyph),        kPinWhite, kNoOverride},
    {conn::Code,          &kData,            PF_LIST(kCodeGlyph),         kPinWhite, kNoOverride},
    {conn::Mouse,         &kFrontPanel,      PF_LIST(kMouseGlyph),        kPinWhite, kNoOverride},
    {conn::Colour,        &kFrontPanel,      PF_LIST(kCodeGlyph),         kPinWhite, kNoOverride}, // Code's arc
    {conn::Pen,           &kFrontPanel,      PF_LIST(kPenGlyph),          kPinWhite, kNoOverride},
    {conn::Boolean,       &kData,            PF_LIST(kBooleanGlyph),      kPinWhite, kNoOverride},
    {conn::Bitmap,        &kFrontPanel,      PF_LIST(kBitmapGlyph),       kPinWhite, kNoOverride},
    {conn::Font,          &kFrontPanel,      PF_LIST(kFontGlyph),         kPinWhite, kNoOverride},
    {conn::StringFormat,  &kFrontPanel,      PF_LIST(kStringFormatGlyph), kPinWhite, kNoOverride},
    {conn::Pointer,       &kFrontPanel,      PF_LIST(kPointerGlyph),      kPinWhite, kNoOverride},
    {conn::Template,      &kStream,          PF_NO_GLYPH,                 kPinWhite, {255, 64, 64, 64}},
    {conn::Bus,           &kBus,             PF_LIST(kBusGlyph),          {255, 210, 210, 210}, kNoOverride},
    {conn::Frame,         &kPoly,            PF_LIST(kFrameGlyph),        kPinWhite, kNoOverride},
    {conn::FloatArray,    &kDataArray,       PF_LIST(kFloatGlyph),        kPinWhite, kNoOverride},
    {conn::IntArray,      &kDataArray,       PF_LIST(kIntGlyph),          kPinWhite, kNoOverride},
    {conn::PolyBoolean,   &kPoly,            PF_LIST(kBooleanGlyph),      kPinWhite, kNoOverride},
    {conn::PolyInt,       &kPoly,            PF_LIST(kIntGlyph),          kPinWhite, kNoOverride},
    {conn::Preset,        &kData,            PF_LIST(kPresetGlyph),       kPinWhite, kNoOverride},
    {conn::Mono4,         &kMono,            PF_LIST(kMono4Glyph),        kPinWhite, kNoOverride},
    {conn::PointArray,    &kFrontPanelArray, PF_LIST(kPointArrayGlyph),   kPinWhite, kNoOverride},
    {conn::Rule,          &kRule,            PF_NO_GLYPH,                 kPinWhite, kNoOverride},
    {conn::MonoBoolean,   &kMono,            PF_LIST(kBooleanGlyph),      kPinWhite, kNoOverride},
    {conn::BitmapArray,   &kFrontPanelArray, PF_LIST(kBitmapGlyph),       kPinWhite, kNoOverride},
    {conn::StringArray,   &kDataArray,       PF_LIST(kStringGlyph),       kPinWhite, kNoOverride},
    {conn::MonoInt,       &kMono,            PF_LIST(kIntGlyph),          kPinWhite, kNoOverride},
    {conn::Mem,           &kMemory,          PF_NO_GLYPH,                 kPinWhite, kNoOverride},
    {conn::MemArray,      &kMemArray,        PF_NO_GLYPH,                 kPinWhite, kNoOverride},
    {conn::MemStereo,     &kMemory,          PF_LIST(kMemStereoGlyph),    kPinWhite, kNoOverride},
    {conn::MemMono,       &kMemory,          PF_LIST(kMonoGlyph),         kPinWhite, kNoOverride},
    {conn::Stream,        &kStream,          PF_LIST(kPolyGlyph),         {255, 116, 116, 116}, kNoOverride},
    {conn::DataBase,      &kData,            PF_LIST(kDataBaseGlyph),     kPinWhite, kNoOverride},
    {conn::RecordSet,     &kData,            PF_LIST(kRecordSetGlyph),    kPinWhite, kNoOverride},
    {conn::Voices,        &kMidi,            PF_LIST(kVoicesGlyph),       kPinWhite, kNoOverride},
    {conn::ColourMatrix,  &kFrontPanel,      PF_LIST(kColourMatrixGlyph), kPinWhite, kNoOverride},
    {conn::StreamBoolean, &kStream,          PF_LIST(kBooleanGlyph),      {255, 116, 116, 116}, kNoOverride},
};
// Stops the build when a row is missing or surplus, for example after a new type code. It checks
// the number of rows, not their order.
static_assert(sizeof(kGraphicRows) / sizeof(kGraphicRows[0]) == kLastConnectorType,
              "one graphic row per pin type code");

// The line width of all glyph lines and arcs, in the same grid cells as their coordinates; the
// rims of the families are wider, at 0.3.
constexpr double kGlyphWidth = 0.2;

void AddBaseShape(CPinGraphic& graphic, const BaseShape& s)
{
    const Argb& c = s.colour;
    switch (s.kind) {
    case PinShapeKind::Ellipse:
        graphic.AddEllipse(c.a, c.r, c.g, c.b, s.x, s.y, s.w, s.h);
        break;
    case PinShapeKind::Outline:
        graphic.AddEllipseOutline(c.a, c.r, c.g, c.b, s.x, s.y, s.w, s.h, s.width,
                                  kPinOutlineDashStyle);
        break;
    case PinShapeKind::Rect:
        graphic.AddRect(c.a, c.r, c.g, c.b, s.x, s.y, s.w, s.h);
        break;
    case PinShapeKind::Line:
        // For a line, w and h go in as dx and dy, so either may be 0 or negative.
        graphic.AddLine(c.a, c.r, c.g, c.b, s.x, s.y, s.w, s.h, s.width);
        break;
    }
}

// The colour comes from the type's row and not from the stroke, which lets types share a glyph:
// kBooleanGlyph is white for Boolean and grey for StreamBoolean.
void AddStroke(CPinGraphic& graphic, const Stroke& s, const Argb& c)
{
    switch (s.kind) {
    case 'L':
        graphic.AddLine(c.a, c.r, c.g, c.b, s.x, s.y, s.w, s.h, kGlyphWidth);
        break;
    case 'A':
        graphic.AddArc(c.a, c.r, c.g, c.b, s.x, s.y, s.w, s.h, kGlyphWidth, s.start, s.sweep);
        break;
    case 'E':
        graphic.AddEllipse(c.a, c.r, c.g, c.b, s.x, s.y, s.w, s.h);
        break;
    default:
        // The negated text is always false, so this always fires. With assertions compiled out, an
        // unknown letter adds nothing and the remaining strokes still follow.
        assert(!"unknown glyph stroke");
    }
}

} // namespace

// Takes a name index, not a type code, and hands ownership of a new graphic to the caller. Index
// 0, which stands for no type, and indexes outside the table give null, so the result has to be
// tested before use.
std::unique_ptr<CPinGraphic> pf::MakePinGraphic(int nameIndex)
{
    if (nameIndex < 1 || nameIndex >= kConnectorTypeNameCount)
        return nullptr;
    // Name indexes 5 and 6 both become code 5 and share the row at position 4. Index 7 becomes
    // code 6 at position 5, and the highest, 45, becomes code 44 at position 43, the last row.
    const GraphicRow& row = kGraphicRows[ConnectorTypeFromNameIndex(nameIndex) - 1];
    assert(row.code == ConnectorTypeFromNameIndex(nameIndex));

    // The graphic keeps the name index it was asked for, so the two Poly graphics look alike but
    // still differ in their index.
    auto graphic = std::make_unique<CPinGraphic>(nameIndex);
    const Family& family = *row.family;
    // The family goes in before the glyph, so that the glyph is painted on top of the body.
    for (int i = 0; i < family.count; ++i)
        AddBaseShape(*graphic, family.shapes[i]);
    for (int i = 0; i < row.glyphCount; ++i)
        AddStroke(*graphic, row.glyph[i], row.glyphColour);
    // Only the alpha decides. Template's 255 beats the 128 of its family, while the -1 of
    // kNoOverride falls through to the family's colour.
    const Argb& link = row.link.a >= 0 ? row.link : family.link;
    graphic->SetLinkColour(link.a, link.r, link.g, link.b);
    return graphic;
}
