/*
 * Looks up a connector by its index and turns a missing one into a neutral result: zero, false, an
 * empty string, no value or null. PullDeviceArea goes a step further and takes the area through
 * the paint's frame, with IsFinite as the gate before and after. Nothing is kept between calls,
 * and a stamp passed in reaches the connector unchanged.
 */
#include "components/gui/PaintInputs_p.h"

#include <cmath>

#include "platform/gdiplus/Pen.h"

namespace pf::gui {

// Tells an unlinked input from a linked one that answers 0, which the value pulls alone cannot do.
bool IsLinked(CInstBase& inst, int input)
{
    CInConnector* connector = inst.GetInput(input);
    return connector && connector->GetLinkCount() > 0;
}

float PullFloat(CInstBase& inst, int input, int stamp)
{
    CInConnector* connector = inst.GetInput(input);
    return connector ? connector->GetFloat(stamp) : 0.0f;
}

int PullInt(CInstBase& inst, int input, int stamp)
{
    CInConnector* connector = inst.GetInput(input);
    return connector ? connector->GetInt(stamp) : 0;
}

bool PullBoolean(CInstBase& inst, int input, int stamp)
{
    CInConnector* connector = inst.GetInput(input);
    return connector ? connector->GetBoolean(stamp) : false;
}

CString PullString(CInstBase& inst, int input, int stamp)
{
    CInConnector* connector = inst.GetInput(input);
    return connector ? connector->GetString(stamp, 0) : CString();
}

std::optional<Gdiplus::ARGB> PullColour(CInstBase& inst, int input, int stamp)
{
    CInConnector* connector = inst.GetInput(input);
    const Gdiplus::ARGB* colour = connector ? connector->GetColor(stamp) : nullptr;
    // The colour is copied out, so the caller does not depend on the connector's pointer staying
    // valid.
    return colour ? std::optional<Gdiplus::ARGB>(*colour) : std::nullopt;
}

Gdiplus::Pen* PullPen(CInstBase& inst, int input, int stamp, float zoom)
{
    CInConnector* connector = inst.GetInput(input);
    Gdiplus::Pen* pen = connector ? connector->GetPen(stamp, zoom) : nullptr;
    return pen && pen->GetLastStatus() == Gdiplus::Ok ? pen : nullptr;
}

bool IsFinite(const Gdiplus::RectF& area)
{
    return std::isfinite(area.X) && std::isfinite(area.Y) && std::isfinite(area.Width)
        && std::isfinite(area.Height);
}

bool IsFinite(const Gdiplus::PointF& point)
{
    return std::isfinite(point.X) && std::isfinite(point.Y);
}

std::optional<Gdiplus::RectF> PullDeviceArea(CInstBase& inst, int input, int stamp, const ViewFrame& frame)
{
    CInConnector* connector = inst.GetInput(input);
    const Gdiplus::RectF* area = connector ? connector->GetArea(stamp) : nullptr;
    if (!area || !IsFinite(*area))
        return std::nullopt;
    // Finite grid values can still overflow in the conversion, hence the second test.
    const Gdiplus::RectF device = frame.ToDevice(*area);
    return IsFinite(device) ? std::optional<Gdiplus::RectF>(device) : std::nullopt;
}

void TriggerOutputs(CInstBase& inst, std::initializer_list<int> outputs, std::optional<int> stamp)
{
    // The test is on the optional, not on its value, so a stamp of 0 is sent as given.
    for (int output : outputs)
        if (COutConnector* connector = inst.GetOutput(output))
            connector->SendTrigger(stamp ? *stamp : inst.NextCallId());
}

} // namespace pf::gui
