/*
 * Repackages values on demand: a pull on an output pulls the inputs with the same stamp, then
 * packs, splits, merges or formats what they give. A freshly built area sits in a member and
 * leaves by address, so the next pull changes what an earlier pointer shows. Triggers run the
 * other way, and the components that keep a value for later pulls refresh it before passing the
 * trigger on.
 */
#include "components/data/arithmetic/Conversions.h"

#include <algorithm>

#include "components/data/text/SafeFormat.h"
#include "core/graph/InConnector.h"
#include "core/symbol/ConnectorTypes.h"

// ===========================================================================
// CInstFloatToArea
// ===========================================================================

Gdiplus::RectF* CInstFloatToArea::R2L_GetArea(int stamp, short /*index*/)
{
    m_area.X = PullFloat(0, stamp);
    m_area.Y = PullFloat(1, stamp);
    m_area.Width = PullFloat(2, stamp);
    m_area.Height = PullFloat(3, stamp);
    return &m_area;
}

void CInstFloatToArea::L2R_TriggerId(int stamp, short /*index*/)
{
    PassOn(stamp);
}

// ===========================================================================
// CInstAreaToFloat
// ===========================================================================

float CInstAreaToFloat::R2L_GetFloat(int stamp, short index)
{
    ReadArea(stamp);
    switch (index) {
    case 0:
        return m_area.X;
    case 1:
        return m_area.Y;
    case 2:
        return m_area.Width;
    case 3:
        return m_area.Height;
    default:
        return 0.0f;
    }
}

void CInstAreaToFloat::L2R_TriggerId(int stamp, short /*index*/)
{
    ReadArea(stamp);
    // The area is read before the first output fires, but each pull that answers a trigger reads
    // it again through R2L_GetFloat.
    for (int output = 0; output < 4; ++output)
        PassOn(stamp, output);
}

void CInstAreaToFloat::ReadArea(int stamp)
{
    // No area leaves m_area untouched, so the outputs go on showing the previous one.
    if (const Gdiplus::RectF* area = PullArea(0, stamp))
        m_area = *area;
}

// ===========================================================================
// CInstAreaUnion
// ===========================================================================

Gdiplus::RectF* CInstAreaUnion::R2L_GetArea(int stamp, short /*index*/)
{
    Gdiplus::RectF* a = PullArea(0, stamp);
    Gdiplus::RectF* b = PullArea(1, stamp);
    // With both inputs empty this returns b, which is then null too.
    if (!a)
        return b;
    if (!b)
        return a;
    // Sizes can't be merged directly, so the far edges are compared and turned back into a size:
    // (0, 0, 2, 2) and (3, 1, 2, 4) give right 5 and bottom 5, hence (0, 0, 5, 5).
    const float x = std::min(a->X, b->X);
    const float y = std::min(a->Y, b->Y);
    const float right = std::max(a->X + a->Width, b->X + b->Width);
    const float bottom = std::max(a->Y + a->Height, b->Y + b->Height);
    m_area = Gdiplus::RectF(x, y, right - x, bottom - y);
    return &m_area;
}

// ===========================================================================
// CInstFloatToTrigger
// ===========================================================================

void CInstFloatToTrigger::L2R_TriggerId(int stamp, short /*index*/)
{
    PassOn(stamp);
}

// ===========================================================================
// CInstFormatString
// ===========================================================================

CString CInstFormatString::R2L_GetString(int stamp, short /*index*/, int /*mode*/)
{
    MakeResult(stamp);
    return m_result;
}

void CInstFormatString::L2R_TriggerId(int stamp, short /*index*/)
{
    // MakeResult returns at once while a text is kept, so without this a trigger would pass on
    // with the old text. It also leaves the result empty when the format is refused or input 0 is
    // unlinked.
    m_result.Empty();
    MakeResult(stamp);
    PassOn(stamp);
}

void CInstFormatString::MakeResult(int stamp)
{
    if (!m_result.IsEmpty())
        return;
    const CString format = PullString(1, stamp);
    CInConnector* value = GetInput(0);
    if (pf::data::AsksForTextOrCount(format) || !value || value->GetLinkCount() == 0)
        return;
    const bool sourceIsFloat = value->GetSourceType() == pf::conn::Float;
    m_result = pf::data::FormatOneValue(format, value->GetFloat(stamp), sourceIsFloat);
}
