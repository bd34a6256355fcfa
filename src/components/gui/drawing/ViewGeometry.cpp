/*
 * Converts numbers and areas between grid squares and pixels, and reports the size or area of a
 * view. Values are worked out on demand: a pull on an output pulls input 0 with the same stamp and
 * converts or picks from the answer. Changes travel the other way as triggers, which carry no
 * value and leave the receiver to pull.
 */
#include "components/gui/drawing/ViewGeometry.h"

#include "components/gui/drawing/ViewUnits.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"

namespace {

// The view area of the chain on the component's input 0; null without one.
Gdiplus::RectF* ViewAreaOfInput(CInstBase& inst, int stamp)
{
    CInConnector* input = inst.GetInput(0);
    return input ? input->GetViewArea(stamp) : nullptr;
}

float FloatOfInput(CInstBase& inst, int stamp)
{
    CInConnector* input = inst.GetInput(0);
    return input ? input->GetFloat(stamp) : 0.0f;
}

const Gdiplus::RectF* AreaOfInput(CInstBase& inst, int stamp)
{
    CInConnector* input = inst.GetInput(0);
    return input ? input->GetArea(stamp) : nullptr;
}

void Trigger(CInstBase& inst, int output, int stamp)
{
    // A missing output makes this a no-op, so callers need no check.
    if (COutConnector* connector = inst.GetOutput(output))
        connector->SendTrigger(stamp);
}

} // namespace

// ===========================================================================
// CInstZoomConverterBase
// ===========================================================================

void CInstZoomConverterBase::L2R_TriggerId(int stamp, short /*index*/)
{
    // Stamps 7, 7, 8 send two triggers, 7 and 8. The stamp is stored before sending, so a trigger
    // that loops back here with the same stamp stops.
    if (stamp == m_lastStamp)
        return;
    m_lastStamp = stamp;
    Trigger(*this, 0, stamp);
}

float CInstZoomConverterBase::Factor()
{
    // Asked for at each conversion and not kept, so a changed default zoom counts from the next
    // pull.
    return pf::gui::DefaultZoom(GetRoot());
}

// ===========================================================================
// CInstGridToPixel, CInstPixelToGrid
// ===========================================================================

float CInstGridToPixel::R2L_GetFloat(int stamp, short /*index*/)
{
    return pf::gui::GridToPixels(FloatOfInput(*this, stamp), Factor());
}

float CInstPixelToGrid::R2L_GetFloat(int stamp, short /*index*/)
{
    return pf::gui::PixelsToGrid(FloatOfInput(*this, stamp), Factor());
}

// ===========================================================================
// CInstGridToPixelArea, CInstPixelToGridArea
// ===========================================================================

Gdiplus::RectF* CInstGridToPixelArea::R2L_GetArea(int stamp, short /*index*/)
{
    const Gdiplus::RectF* area = AreaOfInput(*this, stamp);
    // A missing area gives an empty rectangle, never null. The result is a member that the next
    // pull overwrites.
    m_area = area ? pf::gui::GridToPixels(*area, Factor()) : Gdiplus::RectF();
    return &m_area;
}

Gdiplus::RectF* CInstPixelToGridArea::R2L_GetArea(int stamp, short /*index*/)
{
    const Gdiplus::RectF* area = AreaOfInput(*this, stamp);
    m_area = area ? pf::gui::PixelsToGrid(*area, Factor()) : Gdiplus::RectF();
    return &m_area;
}

// ===========================================================================
// CInstViewSize
// ===========================================================================

float CInstViewSize::R2L_GetFloat(int stamp, short index)
{
    const Gdiplus::RectF* area = ViewAreaOfInput(*this, stamp);
    if (!area)
        return 0.0f;
    // Any index other than 0 answers the height.
    return index == 0 ? area->Width : area->Height;
}

void CInstViewSize::L2R_ViewAreaChanged(int /*stamp*/, short /*index*/)
{
    // Each output gets a stamp of its own. With a shared one, a converter reached from both
    // outputs would drop the second trigger as a repeat.
    Trigger(*this, 0, NextCallId());
    Trigger(*this, 1, NextCallId());
}

// ===========================================================================
// CInstViewArea
// ===========================================================================

Gdiplus::RectF* CInstViewArea::R2L_GetArea(int stamp, short /*index*/)
{
    // Hands on the chain's own pointer, not a copy, and null when there is no view area, unlike
    // the area converters above.
    return ViewAreaOfInput(*this, stamp);
}

void CInstViewArea::L2R_ViewAreaChanged(int /*stamp*/, short /*index*/)
{
    Trigger(*this, 0, NextCallId());
}
