// The world of the selection and link suites: the editor's world
// (EditorWorld) with the window layer off-screen under a test driver, whose
// key table answers GetKeyState, and an editing object on the engine,
// showing the root module at zoom 10, without a window.
#pragma once

#include <utility>
#include <vector>

#include "core/graph/Link.h"
#include "editor/EditorTestSupport.h"
#include "editor/operations/SchematicModifier.h"
#include "settings/AppSettings.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/WinDefs.h"

namespace editor_test {

// Points as comparable pairs.
using XY = std::pair<float, float>;
inline std::vector<XY> XYs(const std::vector<Gdiplus::PointF>& points)
{
    std::vector<XY> pairs;
    for (const Gdiplus::PointF& point : points)
        pairs.emplace_back(point.X, point.Y);
    return pairs;
}

class SelectionWorld : public EditorWorld {
protected:
    static constexpr float kZoom = 10.0f;

    void SetUp() override
    {
        EditorWorld::SetUp();
        m_modifier.AttachSynth(m_engine.get());
        m_modifier.SetZoom(kZoom);
        GetAppSettings().m_autoLinkProximity = 8;
    }
    void TearDown() override
    {
        m_modifier.ClearSelection(false);
        m_modifier.AttachSynth(nullptr);
        EditorWorld::TearDown();
    }

    // Shift and Ctrl held down, or both released.
    void HoldShiftAndCtrl(bool held)
    {
        for (UINT vk : {VK_SHIFT, VK_CONTROL})
            held ? m_driver.KeyDown(pf::ui::test::KeycodeOf(vk)) : m_driver.KeyUp(pf::ui::test::KeycodeOf(vk));
    }
    void HoldCtrl(bool held)
    {
        const UINT code = pf::ui::test::KeycodeOf(VK_CONTROL);
        held ? m_driver.KeyDown(code) : m_driver.KeyUp(code);
    }
    // A link of the root module from output `out` to input `in`.
    CLink* Link(CInstBase* from, int out, CInstBase* to, int in)
    {
        return Root()->CreateLink(from, to, out, in);
    }
    std::vector<CInstRef> Refs(const std::vector<CInstBase*>& insts) const
    {
        std::vector<CInstRef> refs;
        for (CInstBase* inst : insts)
            refs.emplace_back(inst);
        return refs;
    }

    pf::ui::test::Driver m_driver;
    CSchematicModifier m_modifier{nullptr};
};

} // namespace editor_test
