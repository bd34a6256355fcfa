// The components that hold the mouse, dragged through the schematic window's
// own dispatch: a press on the part that takes the mouse, three moves and a
// release, as the driver's pointer gives them to the window. Each must follow
// the moves, and give the engine's mouse back at the release.
#include <algorithm>
#include <climits>
#include <functional>

#include "components/data/values/ScalarValues.h"
#include "components/data/values/ValueSpinner.h"
#include "components/dsp/envelopes/AdsrCtrl.h"
#include "components/gui/controls/Slider.h"
#include "editor/EditorMouseTestSupport.h"
#include "engine/Synth.h"

namespace editor_test {
namespace {

class ComponentDrag : public EditorMouseWorld {
public:
    static constexpr float kGrid = kZoom;

    // The middle of the Float's spinner strip, view pixels: found by asking
    // the strip itself over the component's box.
    Gdiplus::PointF SpinnerOf(CInstBase* inst)
    {
        auto* value = dynamic_cast<CInstValueBase*>(inst);
        if (!value)
            return {};
        const Gdiplus::RectF box = CInstRef(inst).GetPixelRect(kZoom);
        int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
        for (int y = int(box.Y); y < int(box.Y + box.Height); ++y)
            for (int x = int(box.X); x < int(box.X + box.Width); ++x)
                if (CValueSpinner::Contains(*value, x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_LE(left, right) << "no spinner strip";
        return {float(left + right) / 2, float(top + bottom) / 2};
    }
};

struct DragCase {
    const char* what;
    short type;
    // Where the press goes, view pixels.
    std::function<Gdiplus::PointF(ComponentDrag&, CInstBase*)> press;
    // The pointer's travel from the press, pixels, split into three moves.
    CPoint travel;
    std::function<float(CInstBase*)> read;
    float before;
    float after;
};

// A grid point of a component, view pixels at the suite's zoom.
Gdiplus::PointF GridPoint(float x, float y)
{
    return {x * ComponentDrag::kGrid, y * ComponentDrag::kGrid};
}

TEST_F(ComponentDrag, ThroughTheWindowsDispatch)
{
    const DragCase cases[] = {
        // The handle sits on the value, half way along the 18 squares; 45
        // pixels right are 4.5 squares more.
        {"Slider", 71,
            [](ComponentDrag&, CInstBase* c) { return GridPoint(c->m_gridX + 1 + 9.0f, c->m_gridY + 1 + 1.0f); },
            CPoint(45, 0), [](CInstBase* c) { return static_cast<CInstSlider*>(c)->GetValue(); }, 0.5f, 0.75f},
        // The attack handle at an eighth of the 12 squares, dragged past
        // its end: the longest attack.
        {"ADSR Ctrl", 50,
            [](ComponentDrag&, CInstBase* c) { return GridPoint(c->m_gridX + 1 + 1.5f, c->m_gridY + 1 + 3.5f); },
            CPoint(60, 0), [](CInstBase* c) { return static_cast<CInstAdsrCtrl*>(c)->GetAttack(); }, 0.5f, 1.0f},
        // 24 pixels right are three drag units, a step of 3; 28 pixels up
        // three and a half units, three whole steps up.
        {"Float spinner", kFloat, [](ComponentDrag& suite, CInstBase* c) { return suite.SpinnerOf(c); },
            CPoint(24, -28), [](CInstBase* c) { return static_cast<CInstFloat*>(c)->GetValue(); }, 0.0f, 9.0f},
    };
    int row = 0;
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.what);
        CInstBase* inst = Place(c.type, 10, 10 + 20 * row++);
        ASSERT_NE(inst, nullptr);
        EXPECT_EQ(c.read(inst), c.before);
        const CPoint from = Screen(c.press(*this, inst));
        m_driver.Advance(GetDoubleClickTime() + 1);
        m_driver.Press(from);
        for (int step = 1; step <= 3; ++step)
            m_driver.Move(CPoint(from.x + c.travel.x * step / 3, from.y + c.travel.y * step / 3));
        EXPECT_EQ(m_host->Doc().GetSynth().m_pMouseCaptureInst, inst) << "held while dragged";
        m_driver.Release(CPoint(from.x + c.travel.x, from.y + c.travel.y));
        m_driver.Pump();
        EXPECT_NEAR(c.read(inst), c.after, 1e-4f);
        EXPECT_EQ(m_host->Doc().GetSynth().m_pMouseCaptureInst, nullptr) << "given back at the release";
        // A move after the release changes nothing.
        m_driver.Move(from);
        m_driver.Pump();
        EXPECT_NEAR(c.read(inst), c.after, 1e-4f);
    }
}

} // namespace
} // namespace editor_test
