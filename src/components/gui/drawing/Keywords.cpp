/*
 * Builds GDI+ pens, fonts and string formats on demand. Each getter pulls its three inputs with
 * the caller's stamp, puts defaults in place of unusable values, parses the style words and passes
 * the result to a maker. The new object replaces the one in the component's WalkOwned member,
 * which keeps ownership; the caller only borrows the pointer.
 */
#include "components/gui/drawing/Keywords.h"

#include "components/data/text/KeywordObjects.h"
#include "components/data/text/StringParsers.h"
#include "components/gui/PaintInputs_p.h"

namespace {

// The pen width of an unusable width input, in grid squares.
constexpr float kDefaultPenWidth = 0.2f;
// The top byte is the alpha, so FF makes the black fully opaque.
constexpr Gdiplus::ARGB kOpaqueBlack = 0xFF000000;

} // namespace

// ===========================================================================
// CInstKeywordBase
// ===========================================================================

void CInstKeywordBase::L2R_TriggerId(int stamp, short /*index*/)
{
    if (COutConnector* output = GetOutput(0))
        output->SendTrigger(stamp);
}

// ===========================================================================
// CInstPen
// ===========================================================================

CInstPen::~CInstPen() = default;

// The pen fits only the scale it was asked for, since its width is already in pixels. At scale 20
// a width of 0.5 gives 10 pixels, and a width of 0 gives 0.2 * 20 = 4.
Gdiplus::Pen* CInstPen::R2L_GetPen(int stamp, float scale, short /*index*/)
{
    const std::optional<Gdiplus::ARGB> colour = pf::gui::PullColour(*this, 0, stamp);
    float width = pf::gui::PullFloat(*this, 1, stamp) * scale;
    // Not above 0, a width that is not a number included.
    if (!(width > 0.0f))
        width = kDefaultPenWidth * scale;
    return m_pPen.Replace(pf::MakeKeywordPen(colour.value_or(kOpaqueBlack), width,
                                             pf::ParseDashStyleItem(pf::gui::PullString(*this, 2, stamp))));
}

// ===========================================================================
// CInstFont
// ===========================================================================

CInstFont::~CInstFont() = default;

Gdiplus::Font* CInstFont::R2L_GetFont(int stamp, float scale, short /*index*/)
{
    CString face = pf::gui::PullString(*this, 0, stamp);
    if (face.IsEmpty())
        face = "Arial";
    float emSize = pf::gui::PullFloat(*this, 1, stamp) * scale;
    // One grid square is exactly `scale` pixels. The negated test also catches a size that is not
    // a number, which `emSize <= 0` would let through.
    if (!(emSize > 0.0f))
        emSize = scale;
    return m_pFont.Replace(
        pf::MakeKeywordFont(face, emSize, pf::ParseFontStyleItem(pf::gui::PullString(*this, 2, stamp))));
}

// ===========================================================================
// CInstStringFormat
// ===========================================================================

CInstStringFormat::~CInstStringFormat() = default;

// Takes no scale, unlike the pen and the font, because flags and alignments hold no lengths.
Gdiplus::StringFormat* CInstStringFormat::R2L_GetStringFormat(int stamp, short /*index*/)
{
    pf::StringFormatSpec spec;
    spec.flags = pf::ParseFormatFlagsItem(pf::gui::PullString(*this, 0, stamp));
    spec.alignment = pf::ParseAlignmentItem(pf::gui::PullString(*this, 1, stamp));
    spec.lineAlignment = pf::ParseLineAlignmentItem(pf::gui::PullString(*this, 2, stamp));
    return m_pStringFormat.Replace(pf::MakeKeywordStringFormat(spec));
}
