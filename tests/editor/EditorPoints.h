// Where things of a schematic window's shown module are on the screen, for
// the suites that point at them (off-screen or on a display).
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "core/graph/Link.h"
#include "editor/references/LinkRef.h"
#include "editor/window/SchematicWnd.h"

namespace editor_test {

// The screen point of a view point of the window.
inline CPoint ScreenOf(CSchematicWnd& window, const Gdiplus::PointF& view)
{
    const Gdiplus::PointF origin = window.GetModifier().GetViewOrigin();
    CPoint point(int(std::floor(view.X - origin.X + 0.5f)), int(std::floor(view.Y - origin.Y + 0.5f)));
    window.ClientToScreen(&point);
    return point;
}

// The centre of connector n of a component.
inline CPoint ConnectorOf(CSchematicWnd& window, CInstBase* inst, int n)
{
    return ScreenOf(window, CInstRef(inst).GetConnectorCentre(n, window.GetModifier().GetZoom()));
}

// A point on a component's body, on a grid line where one is free, that is
// no connector, name label, grip or place that takes the mouse.
inline CPoint BodyOf(CSchematicWnd& window, CInstBase* inst)
{
    const CInstRef ref(inst);
    const float zoom = window.GetModifier().GetZoom();
    const Gdiplus::RectF box = ref.GetPixelRect(zoom);
    for (float y = box.Y + zoom; y < box.Y + box.Height; y += zoom / 2.0f)
        for (float x = box.X + zoom; x < box.X + box.Width; x += zoom / 2.0f) {
            const int px = int(x);
            const int py = int(y);
            if (ref.FindConnectorAt(px, py, zoom) < 0 && !ref.DoubleClick(px, py, zoom)
                && !ref.HitResizeHandle(px, py, zoom) && !ref.HitLabel(px, py, zoom))
                return ScreenOf(window, Gdiplus::PointF(x, y));
        }
    ADD_FAILURE() << "no free point on the component";
    return CPoint();
}

// Half way between the pins of a link without bend points (view pixels).
inline Gdiplus::PointF MiddleOf(CLink* link, float zoom)
{
    const CLinkRef ref(link);
    const Gdiplus::PointF a = ref.GetStartPoint(zoom);
    const Gdiplus::PointF b = ref.GetEndPoint(zoom);
    return Gdiplus::PointF((a.X + b.X) / 2.0f, (a.Y + b.Y) / 2.0f);
}

} // namespace editor_test
