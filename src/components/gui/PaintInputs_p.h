// The pulls of the drawing components of this folder: an input's value with
// a stamp, the neutral answer when the input is missing or unlinked, and an
// area as device pixels of a paint's frame; and the triggers they send.
// [any]
#pragma once

#include <initializer_list>
#include <optional>

#include "components/gui/drawing/ViewUnits.h"
#include "core/graph/InstBase.h"

namespace pf::gui {

bool IsLinked(CInstBase& inst, int input);

// Summed over the input's links; 0, false or empty without one.
float PullFloat(CInstBase& inst, int input, int stamp);
int PullInt(CInstBase& inst, int input, int stamp);
bool PullBoolean(CInstBase& inst, int input, int stamp);
CString PullString(CInstBase& inst, int input, int stamp);
// The first link's colour; none without one.
std::optional<Gdiplus::ARGB> PullColour(CInstBase& inst, int input, int stamp);
// The first link's pen at the zoom; null without one and when the pen
// reports a refused setting (a width that is not a finite number, made by
// the keyword makers), which is not the pen the schematic asked for. The
// pen stays the answering component's.
Gdiplus::Pen* PullPen(CInstBase& inst, int input, int stamp, float zoom);

// Every value is a finite number.
bool IsFinite(const Gdiplus::RectF& area);
bool IsFinite(const Gdiplus::PointF& point);

// The area of the input (grid squares) in device pixels of the frame; none
// without an area, and none when a value, before or after the conversion,
// is not a finite number: such an area has no place to draw at.
std::optional<Gdiplus::RectF> PullDeviceArea(CInstBase& inst, int input, int stamp, const ViewFrame& frame);

// Sends a trigger on each output, in order, with the stamp or, without one,
// a new stamp for each; nothing on an output the component lacks.
void TriggerOutputs(CInstBase& inst, std::initializer_list<int> outputs, std::optional<int> stamp = std::nullopt);

} // namespace pf::gui
