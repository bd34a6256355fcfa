/*
 * Defines the plain value types the drawing layer passes around: status codes, a packed colour,
 * points, sizes and rectangles in float and int form, and the numbered modes and flags. The float
 * types carry the geometry, and the int rectangle converts to the float one implicitly, so drawing
 * code needs only one real implementation. Nothing here allocates or keeps shared state except
 * RectF::Clone, which returns a heap copy. The enumerator values are fixed numbers, and other code
 * compares them by range or combines them as bits, so neither their order nor their values may
 * change.
 */
#pragma once
// Basic types of the drawing layer. Names and numbers are the GDI+ ones,
// because stored schematics carry them (dash styles, string-format flags,
// alignments, font style bits) and the drawing code reads line for line like
// GDI+ code.
#include <cmath>
#include <cstdint>

#include "platform/mfc/Types.h"

namespace Gdiplus {

using REAL = float;
using ARGB = uint32_t;

// ---------------------------------------------------------------------------
// Status of the last call on an object
// ---------------------------------------------------------------------------
enum Status {
    // Success is 0, so a Status used as a condition is true on failure; callers compare with Ok
    // explicitly.
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20
};

// ---------------------------------------------------------------------------
// Colour: 32-bit ARGB, alpha in the top byte, blue in the lowest
// ---------------------------------------------------------------------------
class Color {
public:
    // The underlying type is ARGB, so an enumerator such as Color::Red converts to the ARGB
    // constructor with its top bit intact. Transparent is white with alpha 0, not black with alpha
    // 0, which matters to code that reads the colour channels and ignores alpha.
    enum : ARGB {
        Black = 0xFF000000,
        White = 0xFFFFFFFF,
        Red = 0xFFFF0000,
        Green = 0xFF008000,
        Lime = 0xFF00FF00,
        Blue = 0xFF0000FF,
        Yellow = 0xFFFFFF00,
        Gray = 0xFF808080,
        Transparent = 0x00FFFFFF
    };
    // Bit positions for packing and unpacking; MakeARGB and the getters must agree on them. Blue
    // sits at 0, so MakeARGB leaves its shift out.
    enum { AlphaShift = 24, RedShift = 16, GreenShift = 8, BlueShift = 0 };

    // A default colour is opaque black, not transparent.
    Color() : m_argb(Black) {}
    // Implicit on purpose of use: a bare ARGB number or a named constant can be passed wherever a
    // Color is expected.
    Color(ARGB argb) : m_argb(argb) {}
    // Three channels mean fully opaque, since alpha is filled in as 255.
    Color(uint8_t r, uint8_t g, uint8_t b) : m_argb(MakeARGB(255, r, g, b)) {}
    Color(uint8_t a, uint8_t r, uint8_t g, uint8_t b) : m_argb(MakeARGB(a, r, g, b)) {}

    // The cast to uint8_t cuts off the higher channels after the shift: 0xFF008000 >> 8 is
    // 0x00FF0080, and its low byte 0x80 is the green value 128.
    uint8_t GetA() const { return uint8_t(m_argb >> AlphaShift); }
    uint8_t GetR() const { return uint8_t(m_argb >> RedShift); }
    uint8_t GetG() const { return uint8_t(m_argb >> GreenShift); }
    uint8_t GetB() const { return uint8_t(m_argb >> BlueShift); }
    uint8_t GetAlpha() const { return GetA(); }
    uint8_t GetRed() const { return GetR(); }
    uint8_t GetGreen() const { return GetG(); }
    uint8_t GetBlue() const { return GetB(); }
    ARGB GetValue() const { return m_argb; }
    void SetValue(ARGB argb) { m_argb = argb; }

    static ARGB MakeARGB(uint8_t a, uint8_t r, uint8_t g, uint8_t b)
    {
        // Each channel is widened to ARGB before shifting. A plain uint8_t would be promoted to
        // signed int, and an alpha of 128 or more shifted by 24 would not fit there. MakeARGB(255,
        // 0, 128, 0) gives 0xFF008000, the constant Green.
        return (ARGB(a) << AlphaShift) | (ARGB(r) << RedShift) | (ARGB(g) << GreenShift) | ARGB(b);
    }

private:
    ARGB m_argb;
};

// ---------------------------------------------------------------------------
// Points, sizes and rectangles
// ---------------------------------------------------------------------------
struct PointF {
    REAL X = 0, Y = 0;
    PointF() = default;
    PointF(REAL x, REAL y) : X(x), Y(y) {}
    // Exact float comparison with no tolerance: points that differ by a rounding error are
    // unequal, and a NaN coordinate equals nothing, itself included.
    bool Equals(const PointF& p) const { return X == p.X && Y == p.Y; }
    PointF operator+(const PointF& p) const { return PointF(X + p.X, Y + p.Y); }
    PointF operator-(const PointF& p) const { return PointF(X - p.X, Y - p.Y); }
};

// Integer point. Unlike Rect it has no conversion to its float form, so callers convert the
// coordinates themselves.
struct Point {
    int X = 0, Y = 0;
    Point() = default;
    Point(int x, int y) : X(x), Y(y) {}
    bool Equals(const Point& p) const { return X == p.X && Y == p.Y; }
};

struct SizeF {
    REAL Width = 0, Height = 0;
    SizeF() = default;
    SizeF(REAL w, REAL h) : Width(w), Height(h) {}
    // True only when both sides are 0. A size of 5 by 0 is not Empty here, whereas
    // RectF::IsEmptyArea would call such a rectangle empty.
    bool Empty() const { return Width == 0 && Height == 0; }
};

struct Size {
    int Width = 0, Height = 0;
    Size() = default;
    Size(int w, int h) : Width(w), Height(h) {}
};

// Rectangle kept as corner plus size, so the right and bottom edges are computed on demand. Width
// and height may be negative; nothing normalises them, and IsEmptyArea treats such a rectangle as
// having no area.
struct RectF {
    REAL X = 0, Y = 0, Width = 0, Height = 0;
    RectF() = default;
    RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
    RectF(const PointF& p, const SizeF& s) : X(p.X), Y(p.Y), Width(s.Width), Height(s.Height) {}

    // The copy comes from new, so the caller owns it and must delete it.
    RectF* Clone() const { return new RectF(*this); }
    void GetLocation(PointF* p) const { p->X = X; p->Y = Y; }
    void GetSize(SizeF* s) const { s->Width = Width; s->Height = Height; }
    void GetBounds(RectF* r) const { *r = *this; }
    REAL GetLeft() const { return X; }
    REAL GetTop() const { return Y; }
    REAL GetRight() const { return X + Width; }
    REAL GetBottom() const { return Y + Height; }
    // Uses <= rather than ==, so the negative sizes that Intersect and Inflate can produce also
    // count as empty.
    bool IsEmptyArea() const { return Width <= 0 || Height <= 0; }
    bool Equals(const RectF& r) const
    {
        return X == r.X && Y == r.Y && Width == r.Width && Height == r.Height;
    }
    // Left and top edges are inside, right and bottom are not: (0, 0, 10, 10) contains x = 0 but
    // not x = 10. Rectangles laid side by side therefore never both claim a point on their common
    // edge, and one without area contains nothing.
    bool Contains(REAL x, REAL y) const { return x >= X && x < X + Width && y >= Y && y < Y + Height; }
    bool Contains(const PointF& p) const { return Contains(p.X, p.Y); }
    // Moves all four edges outwards, hence twice the amount on the size: (10, 10, 20, 20) inflated
    // by 1 becomes (9, 9, 22, 22). Negative amounts shrink, and can push the size below zero.
    void Inflate(REAL dx, REAL dy) { X -= dx; Y -= dy; Width += 2 * dx; Height += 2 * dy; }
    void Offset(REAL dx, REAL dy) { X += dx; Y += dy; }
    // Passes this object as both result and operand, which works because the static version
    // computes every edge before it writes c.
    bool Intersect(const RectF& r) { return Intersect(*this, *this, r); }
    bool IntersectsWith(const RectF& r) const
    {
        // Strict comparisons, so rectangles that merely touch do not intersect. No area is
        // required, however: a zero-size rectangle strictly inside another counts here, while
        // Intersect returns false for it.
        return GetLeft() < r.GetRight() && GetTop() < r.GetBottom() && GetRight() > r.GetLeft()
            && GetBottom() > r.GetTop();
    }
    // The overlap of a and b into c; false (and an empty c) when they do not overlap.
    static bool Intersect(RectF& c, const RectF& a, const RectF& b)
    {
        // The overlap runs from the larger left to the smaller right edge. For x ranges 0..10 and
        // 20..25 that gives left 20 and right 10, a width of -10, which IsEmptyArea reports as no
        // overlap.
        REAL right = std::fmin(a.GetRight(), b.GetRight());
        REAL bottom = std::fmin(a.GetBottom(), b.GetBottom());
        REAL left = std::fmax(a.GetLeft(), b.GetLeft());
        REAL top = std::fmax(a.GetTop(), b.GetTop());
        // Written only after all four edges are known, because c may be the same object as a or b.
        c = RectF(left, top, right - left, bottom - top);
        return !c.IsEmptyArea();
    }
    static bool Union(RectF& c, const RectF& a, const RectF& b)
    {
        // The smallest rectangle around both operands, not their exact union. An operand without
        // area still counts by its position: (10, 10, 5, 5) joined with a default RectF gives (0,
        // 0, 15, 15).
        REAL right = std::fmax(a.GetRight(), b.GetRight());
        REAL bottom = std::fmax(a.GetBottom(), b.GetBottom());
        REAL left = std::fmin(a.GetLeft(), b.GetLeft());
        REAL top = std::fmin(a.GetTop(), b.GetTop());
        c = RectF(left, top, right - left, bottom - top);
        return !c.IsEmptyArea();
    }
};

// Integer counterpart of RectF with the same half-open edges and the same meaning of an empty
// area.
struct Rect {
    int X = 0, Y = 0, Width = 0, Height = 0;
    Rect() = default;
    Rect(int x, int y, int w, int h) : X(x), Y(y), Width(w), Height(h) {}

    int GetLeft() const { return X; }
    int GetTop() const { return Y; }
    int GetRight() const { return X + Width; }
    int GetBottom() const { return Y + Height; }
    bool IsEmptyArea() const { return Width <= 0 || Height <= 0; }
    bool Equals(const Rect& r) const
    {
        return X == r.X && Y == r.Y && Width == r.Width && Height == r.Height;
    }
    bool Contains(int x, int y) const { return x >= X && x < X + Width && y >= Y && y < Y + Height; }
    void Inflate(int dx, int dy) { X -= dx; Y -= dy; Width += 2 * dx; Height += 2 * dy; }
    void Offset(int dx, int dy) { X += dx; Y += dy; }
    // Lets a Rect be passed where a RectF is expected; there is no way back. A float holds whole
    // numbers exactly only up to 16777216, so larger coordinates may be rounded.
    operator RectF() const { return RectF(REAL(X), REAL(Y), REAL(Width), REAL(Height)); }
};

// ---------------------------------------------------------------------------
// Enumerations (GDI+ numbers)
// ---------------------------------------------------------------------------
enum SmoothingMode {
    // Negative, so a range check starting at the Default value refuses it.
    SmoothingModeInvalid = -1,
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4,
    // The same number as SmoothingModeAntiAlias, so testing one covers both, and a switch cannot
    // list both as cases.
    SmoothingModeAntiAlias8x4 = 4,
    SmoothingModeAntiAlias8x8 = 5
};

enum TextRenderingHint {
    TextRenderingHintSystemDefault = 0,
    TextRenderingHintSingleBitPerPixelGridFit = 1,
    TextRenderingHintSingleBitPerPixel = 2,
    TextRenderingHintAntiAliasGridFit = 3,
    TextRenderingHintAntiAlias = 4,
    TextRenderingHintClearTypeGridFit = 5
};

enum InterpolationMode {
    InterpolationModeInvalid = -1,
    InterpolationModeDefault = 0,
    InterpolationModeLowQuality = 1,
    InterpolationModeHighQuality = 2,
    InterpolationModeBilinear = 3,
    InterpolationModeBicubic = 4,
    InterpolationModeNearestNeighbor = 5,
    InterpolationModeHighQualityBilinear = 6,
    InterpolationModeHighQualityBicubic = 7
};

enum PixelOffsetMode {
    PixelOffsetModeInvalid = -1,
    PixelOffsetModeDefault = 0,
    PixelOffsetModeHighSpeed = 1,
    PixelOffsetModeHighQuality = 2,
    PixelOffsetModeNone = 3,
    PixelOffsetModeHalf = 4
};

enum CompositingMode { CompositingModeSourceOver = 0, CompositingModeSourceCopy = 1 };

// The order of operands matters for the last two modes. The values run without gaps from Replace
// to Complement, which is what range checks on the mode rely on.
enum CombineMode {
    CombineModeReplace = 0,
    CombineModeIntersect = 1,
    CombineModeUnion = 2,
    CombineModeXor = 3,
    CombineModeExclude = 4,   // existing minus new
    CombineModeComplement = 5 // new minus existing
};

enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };

enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };

enum WrapMode {
    WrapModeTile = 0,
    WrapModeTileFlipX = 1,
    WrapModeTileFlipY = 2,
    WrapModeTileFlipXY = 3,
    WrapModeClamp = 4
};

enum Unit {
    UnitWorld = 0,
    UnitDisplay = 1,
    UnitPixel = 2,
    UnitPoint = 3,
    UnitInch = 4,
    UnitDocument = 5,
    UnitMillimeter = 6
};
using GraphicsUnit = Unit;

enum DashStyle {
    DashStyleSolid = 0,
    DashStyleDash = 1,
    DashStyleDot = 2,
    DashStyleDashDot = 3,
    DashStyleDashDotDot = 4,
    DashStyleCustom = 5
};

// The numbers match those of LineCap for the same shapes; 1 is left out because there is no square
// dash cap.
enum DashCap { DashCapFlat = 0, DashCapRound = 2, DashCapTriangle = 3 };

enum LineCap {
    LineCapFlat = 0,
    LineCapSquare = 1,
    LineCapRound = 2,
    LineCapTriangle = 3,
    // From here on the values have bit 0x10 set, which separates the anchor caps from the plain
    // ones.
    LineCapNoAnchor = 0x10,
    LineCapSquareAnchor = 0x11,
    LineCapRoundAnchor = 0x12,
    LineCapDiamondAnchor = 0x13,
    LineCapArrowAnchor = 0x14
};

enum LineJoin { LineJoinMiter = 0, LineJoinBevel = 1, LineJoinRound = 2, LineJoinMiterClipped = 3 };

enum PenAlignment { PenAlignmentCenter = 0, PenAlignmentInset = 1 };

enum PenType {
    PenTypeSolidColor = 0,
    PenTypeHatchFill = 1,
    PenTypeTextureFill = 2,
    PenTypePathGradient = 3,
    PenTypeLinearGradient = 4,
    PenTypeUnknown = -1
};

enum BrushType {
    BrushTypeSolidColor = 0,
    BrushTypeHatchFill = 1,
    BrushTypeTextureFill = 2,
    BrushTypePathGradient = 3,
    BrushTypeLinearGradient = 4
};

enum LinearGradientMode {
    LinearGradientModeHorizontal = 0,
    LinearGradientModeVertical = 1,
    LinearGradientModeForwardDiagonal = 2,
    LinearGradientModeBackwardDiagonal = 3
};

// Point types of a GraphicsPath: the low bits say what a point is, the high
// bits mark it.
enum PathPointType {
    PathPointTypeStart = 0,
    PathPointTypeLine = 1,
    PathPointTypeBezier = 3,
    // Isolates the kind of a point from its marks. The last point of a closed curve may be 0x83:
    // masked with 0x07 it gives 3, a Bezier point, and the 0x80 bit closes the figure.
    PathPointTypePathTypeMask = 0x07,
    PathPointTypeDashMode = 0x10,
    PathPointTypePathMarker = 0x20,
    PathPointTypeCloseSubpath = 0x80,
    PathPointTypeBezier3 = 3
};

// Bits that may be combined: bold and underlined is 1 | 4 = 5, and BoldItalic is simply 1 | 2.
enum FontStyle {
    FontStyleRegular = 0,
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleBoldItalic = 3,
    FontStyleUnderline = 4,
    FontStyleStrikeout = 8
};

// A fixed underlying type: stored texts pass any number, which SetAlignment
// must be able to receive and refuse.
enum StringAlignment : int { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };

// Independent bits, so a format may carry several: NoWrap with NoClip is 0x5000.
enum StringFormatFlags {
    StringFormatFlagsDirectionRightToLeft = 0x00000001,
    StringFormatFlagsDirectionVertical = 0x00000002,
    StringFormatFlagsNoFitBlackBox = 0x00000004,
    StringFormatFlagsDisplayFormatControl = 0x00000020,
    StringFormatFlagsNoFontFallback = 0x00000400,
    StringFormatFlagsMeasureTrailingSpaces = 0x00000800,
    StringFormatFlagsNoWrap = 0x00001000,
    StringFormatFlagsLineLimit = 0x00002000,
    StringFormatFlagsNoClip = 0x00004000
};

enum StringTrimming {
    StringTrimmingNone = 0,
    StringTrimmingCharacter = 1,
    StringTrimmingWord = 2,
    StringTrimmingEllipsisCharacter = 3,
    StringTrimmingEllipsisWord = 4,
    StringTrimmingEllipsisPath = 5
};

enum HotkeyPrefix { HotkeyPrefixNone = 0, HotkeyPrefixShow = 1, HotkeyPrefixHide = 2 };

enum ColorMatrixFlags {
    ColorMatrixFlagsDefault = 0,
    ColorMatrixFlagsSkipGrays = 1,
    ColorMatrixFlagsAltGray = 2
};

enum ColorAdjustType {
    ColorAdjustTypeDefault = 0,
    ColorAdjustTypeBitmap = 1,
    ColorAdjustTypeBrush = 2,
    ColorAdjustTypePen = 3,
    ColorAdjustTypeText = 4,
    ColorAdjustTypeCount = 5,
    ColorAdjustTypeAny = 6
};

enum ImageType { ImageTypeUnknown = 0, ImageTypeBitmap = 1, ImageTypeMetafile = 2 };

// Bits as well: locking for reading and writing is 1 | 2 = 3.
enum ImageLockMode {
    ImageLockModeRead = 0x0001,
    ImageLockModeWrite = 0x0002,
    ImageLockModeUserInputBuf = 0x0004
};

// ---------------------------------------------------------------------------
// Pixel formats (GDI+ values: index | bits per pixel << 8 | flags)
// ---------------------------------------------------------------------------
using PixelFormat = int;
// Undefined and DontCare are both 0, so code that receives 0 cannot tell which was meant.
constexpr PixelFormat PixelFormatUndefined = 0;
constexpr PixelFormat PixelFormatDontCare = 0;
constexpr PixelFormat PixelFormatIndexed = 0x00010000;
constexpr PixelFormat PixelFormatGDI = 0x00020000;
constexpr PixelFormat PixelFormatAlpha = 0x00040000;
constexpr PixelFormat PixelFormatPAlpha = 0x00080000;
constexpr PixelFormat PixelFormatCanonical = 0x00200000;
constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
// Read by the layout above: index 0x0A, 0x20 = 32 bits per pixel, and the flags Canonical, Alpha
// and GDI, which add up to 0x00260000.
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
// PAlpha joins Alpha here: the colour channels are stored already multiplied by alpha, so these
// pixels must not be read as plain ARGB.
constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;

// Locked pixels of a bitmap (Bitmap::LockBits).
struct BitmapData {
    unsigned Width = 0;
    unsigned Height = 0;
    int Stride = 0;
    // The type needs its namespace here because the member of the same name hides it inside the
    // struct.
    Gdiplus::PixelFormat PixelFormat = PixelFormatUndefined;
    void* Scan0 = nullptr;
    uintptr_t Reserved = 0;
};

using GraphicsState = unsigned;

// Class id of an image encoder (GetImageEncoders, Image::Save).
struct CLSID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
    bool operator==(const CLSID& o) const
    {
        // Compares member by member, so any difference in the last eight bytes or in the three
        // leading fields makes the ids unequal.
        for (int i = 0; i < 8; ++i)
            if (Data4[i] != o.Data4[i])
                return false;
        return Data1 == o.Data1 && Data2 == o.Data2 && Data3 == o.Data3;
    }
    bool operator!=(const CLSID& o) const { return !(*this == o); }
};

} // namespace Gdiplus
