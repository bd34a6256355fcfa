// The drag accumulators on a front panel in the program's schematic window,
// dragged through the window's own event path off-screen: values that
// follow the pointer's distance from the press between limits, the setter
// and its stamps, a change per grid square changed mid-drag, the order of
// the outputs, the hidden cursor put back at the monitor's edge, numbers
// that are no numbers, and the stored value.
#include "components/gui/input/DragAccumulate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "components/gui/MouseTestSupport.h"
#include "core/format/ModuleRecords.h"
#include "core/graph/FormatVersions.h"
#include "core/module/ComponentFactory.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "platform/window/display/TestDriver.h"

namespace gui_test {
namespace {

constexpr short kXId = 110;
constexpr short kYId = 108;
constexpr short kXyId = 111;
constexpr float kDragAccumulateNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// An accumulator behind a Mouse Area over the whole view, a source on each
// of its inputs and a probe on every output.
struct Rig {
    CInstDragAccumulateBase* acc = nullptr;
    std::vector<ValueSource*> inputs; // index = input; [0] unused
    TriggerProbe* outputs = nullptr;

    ValueSource& In(int input) { return *inputs.at(size_t(input)); }
};

class DragAccumulateTest : public PanelInput {
protected:
    // X or Y: minimum, maximum and change per grid square; XY: the same for
    // both axes; cursor mode 0.
    Rig Add(short typeId, float minimum, float maximum, float scale)
    {
        Rig rig;
        rig.acc = AddGui<CInstDragAccumulateBase>(typeId, AddArea(Gdiplus::RectF(0, 0, 16, 8)));
        const bool xy = typeId == kXyId;
        const int count = xy ? 9 : 5;
        rig.inputs.push_back(nullptr);
        for (int input = 1; input <= count; ++input) {
            const int role = (input - 1) % 4; // minimum, maximum, scale, set; the last is the mode
            const bool mode = input == count;
            const float value = mode ? 0.0f
                : role == 0          ? minimum
                : role == 1          ? maximum
                : role == 2          ? scale
                                     : 0.0f;
            rig.inputs.push_back(Feed(rig.acc, input, mode ? pf::conn::Int : pf::conn::Float, value));
        }
        rig.outputs = Probe(rig.acc,
            xy ? std::initializer_list<int>{0, 1, 2, 3, 4, 5} : std::initializer_list<int>{0, 1, 2, 3, 4});
        return rig;
    }
    // The value of an axis set through its setter with a new stamp.
    void Set(Rig& rig, int setInput, float value)
    {
        rig.In(setInput).m_float = value;
        rig.In(setInput).Fire(BuilderEngine()->NextCallId());
    }
};

// ---------------------------------------------------------------------------
// The limiting

TEST_F(DragAccumulateTest, LimitingAppliesTheMaximumFirst)
{
    const struct {
        float value, minimum, maximum, expected;
    } cases[] = {
        {0.5f, 0, 1, 0.5f},
        {5, 0, 1, 1},
        {-1, 0, 1, 0},
        {1, 0, 1, 1},
        {0, 0, 1, 0},
        {0.5f, 2, 1, 2},
        {kDragAccumulateNaN, 0, 1, 1},
        {kDragAccumulateNaN, 2, 1, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pf::gui::DragAxis::Limit(c.value, c.minimum, c.maximum), c.expected)
            << c.value << " in " << c.minimum << ".." << c.maximum;
}

// ---------------------------------------------------------------------------
// Dragging

// From 0.2, 0.1 per grid square between 0 and 1: one drag to +5, +15, +12
// and +6 squares from the press gives 0.7, 1.0, 1.0 and 0.8: the value
// follows the pointer's distance from the press, so an overshoot has to be
// travelled back first.
TEST_F(DragAccumulateTest, TheValueFollowsTheDistanceFromThePress)
{
    Rig rig = Add(kXId, 0, 1, 0.1f);
    Set(rig, 4, 0.2f);
    Press(0.5f, 4);
    EXPECT_TRUE(rig.acc->IsDragging());
    for (const auto& step : {std::make_pair(5.0f, 0.7f), {15.0f, 1.0f}, {12.0f, 1.0f}, {6.0f, 0.8f}}) {
        Move(0.5f + step.first, 4 + step.first / 4); // y is not followed
        EXPECT_NEAR(rig.acc->GetValue(0), step.second, 1e-6) << "+" << step.first;
    }
    Release(6.5f, 4);
    EXPECT_FALSE(rig.acc->IsDragging());
    EXPECT_NEAR(rig.acc->R2L_GetFloat(0, 0), 0.8f, 1e-6);
    EXPECT_EQ(rig.acc->R2L_GetInt(0, 0), 0);
}

// Y follows the record's y, growing downwards; XY follows both, each axis
// with its own limits and change.
TEST_F(DragAccumulateTest, YFollowsTheVerticalAndXyBothDirections)
{
    Rig y = Add(kYId, -10, 10, 0.5f);
    Press(3, 1);
    Move(9, 6);
    EXPECT_NEAR(y.acc->GetValue(0), 2.5f, 1e-6);
    Move(9, 0);
    EXPECT_NEAR(y.acc->GetValue(0), -0.5f, 1e-6);
    Release(9, 0);

    Rig xy = Add(kXyId, 0, 10, 1);
    xy.In(6).m_float = 2;    // Y's maximum
    xy.In(7).m_float = -0.5; // Y's change per square
    Press(3, 4);
    Move(7, 2);
    EXPECT_NEAR(xy.acc->GetValue(0), 4.0f, 1e-6);
    EXPECT_NEAR(xy.acc->GetValue(1), 1.0f, 1e-6);
    Move(1, 0);
    EXPECT_NEAR(xy.acc->GetValue(0), 0.0f, 1e-6);
    EXPECT_NEAR(xy.acc->GetValue(1), 2.0f, 1e-6);
    Release(1, 0);
    EXPECT_NEAR(xy.acc->R2L_GetFloat(0, 1), 2.0f, 1e-6);
    EXPECT_EQ(xy.acc->R2L_GetInt(0, 1), 2);
    EXPECT_EQ(xy.acc->R2L_GetFloat(0, 2), 0.0f);
}

// A change per grid square changed mid-drag re-bases the start value only:
// from there the value is the new change times the distance from the
// press plus the value at the change, so it jumps.
TEST_F(DragAccumulateTest, AChangeOfScaleMidDragRebasesTheStartValue)
{
    Rig rig = Add(kXId, 0, 10, 0.1f);
    Set(rig, 4, 0.2f);
    Press(0.5f, 4);
    Move(5.5f, 4);
    EXPECT_NEAR(rig.acc->GetValue(0), 0.7f, 1e-6);
    rig.In(3).m_float = 0.2f;
    Move(6.5f, 4);
    EXPECT_NEAR(rig.acc->GetAxis(0).start, 0.7f, 1e-6);
    EXPECT_NEAR(rig.acc->GetValue(0), 0.2f * 6 + 0.7f, 1e-6);
    Release(6.5f, 4);
}

// The outputs: the press fires the dragging output only; every move
// "value changed" before the value, then the values, then "after change";
// the release the same, "after drag", and the dragging output last, which
// then reads false.
TEST_F(DragAccumulateTest, TheOutputsFireInTheirOrder)
{
    const struct {
        short typeId;
        std::vector<short> press, move, release;
    } cases[] = {
        {kXId, {4}, {1, 0, 2}, {1, 0, 2, 3, 4}},
        {kYId, {4}, {1, 0, 2}, {1, 0, 2, 3, 4}},
        {kXyId, {5}, {2, 0, 1, 3}, {2, 0, 1, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeId);
        Rig rig = Add(c.typeId, 0, 10, 1);
        const short dragging = c.typeId == kXyId ? 5 : 4;
        Press(2, 2);
        EXPECT_EQ(Pins(*rig.outputs), c.press);
        EXPECT_TRUE(rig.acc->R2L_GetBoolean(0, dragging));
        EXPECT_FALSE(rig.acc->R2L_GetBoolean(0, 0));
        rig.outputs->m_triggers.clear();
        Move(4, 4);
        EXPECT_EQ(Pins(*rig.outputs), c.move);
        rig.outputs->m_triggers.clear();
        Release(4, 4);
        EXPECT_EQ(Pins(*rig.outputs), c.release);
        EXPECT_FALSE(rig.acc->R2L_GetBoolean(0, dragging));
        Delete(rig.acc);
    }
}

// ---------------------------------------------------------------------------
// Setting from outside

// Setting 5 with limits 0 and 1 gives 1 and fires output 0 with the
// setter's stamp; the same stamp again does nothing, also after a trigger
// of that stamp on another input; a minimum above the maximum wins. XY's
// setters keep a stamp each.
TEST_F(DragAccumulateTest, TheSetterLimitsOncePerStamp)
{
    Rig rig = Add(kXId, 0, 1, 0.1f);
    rig.In(4).m_float = 5;
    rig.In(4).Fire(9001);
    EXPECT_EQ(rig.acc->GetValue(0), 1.0f);
    EXPECT_EQ(Pins(*rig.outputs), (std::vector<short>{0}));
    EXPECT_EQ(rig.outputs->Stamps(), (std::vector<int>{9001}));
    rig.In(4).m_float = 0.5f;
    rig.In(4).Fire(9001);
    EXPECT_EQ(rig.acc->GetValue(0), 1.0f);
    EXPECT_EQ(rig.outputs->m_triggers.size(), 1u);
    rig.In(1).Fire(9002);
    rig.In(4).Fire(9002);
    EXPECT_EQ(rig.acc->GetValue(0), 1.0f) << "the stamp went to another input";
    rig.In(1).m_float = 2;
    Set(rig, 4, 0.5f);
    EXPECT_EQ(rig.acc->GetValue(0), 2.0f);

    Rig xy = Add(kXyId, 0, 10, 1);
    xy.In(4).m_float = 3;
    xy.In(8).m_float = 4;
    xy.In(4).Fire(9100);
    xy.In(8).Fire(9100);
    xy.In(8).Fire(9100);
    EXPECT_EQ(xy.acc->GetValue(0), 3.0f);
    EXPECT_EQ(xy.acc->GetValue(1), 4.0f);
    EXPECT_EQ(Pins(*xy.outputs), (std::vector<short>{0, 2, 1, 2}));
    EXPECT_EQ(xy.outputs->Stamps(), (std::vector<int>{9100, 9100, 9100, 9100}));
}

// Limits, a change per grid square or a set value that is no finite number
// count as 0: NaN limits hold the value at 0, an infinite change leaves it
// where the drag began, an infinite set value gives 0.
TEST_F(DragAccumulateTest, NumbersThatAreNoNumbersCountAsZero)
{
    Rig nanLimits = Add(kXId, kDragAccumulateNaN, kDragAccumulateNaN, 1);
    Set(nanLimits, 4, 0.5f);
    EXPECT_EQ(nanLimits.acc->GetValue(0), 0.0f);
    Press(2, 2);
    Move(6, 2);
    EXPECT_EQ(nanLimits.acc->GetValue(0), 0.0f);
    Release(6, 2);
    Delete(nanLimits.acc);

    Rig infiniteScale = Add(kXId, -5, 5, kInfinity);
    Set(infiniteScale, 4, 0.5f);
    Press(2, 2);
    Move(6, 2);
    EXPECT_EQ(infiniteScale.acc->GetValue(0), 0.5f);
    Release(6, 2);
    Set(infiniteScale, 4, kInfinity);
    EXPECT_EQ(infiniteScale.acc->GetValue(0), 0.0f);
    Set(infiniteScale, 4, -kDragAccumulateNaN);
    EXPECT_EQ(infiniteScale.acc->GetValue(0), 0.0f);
}

// ---------------------------------------------------------------------------
// The hidden cursor at the monitor's edges

// With cursor mode 1 the cursor hides for the drag; at the far edge of the
// monitor under the press (within 5 pixels) or on its near edge it is put
// back at the press point, and the value goes on from where it was; after
// the release it shows at the press point. The monitor is the driver's
// screen.
TEST_F(DragAccumulateTest, AHiddenCursorAtTheMonitorsEdgeGoesBackToThePress)
{
    const CPoint press = ScreenPoint(2, 2);
    for (int right : {1280, 800}) {
        SCOPED_TRACE(right);
        if (right != 1280)
            m_driver->SetScreen(CSize(right, 600), CRect(0, 0, right, 560), 20);
        Rig x = Add(kXId, 0, 1000, 0.125f);
        x.In(5).m_float = 1;
        Press(2, 2);
        EXPECT_EQ(CursorCount(), -1);
        m_driver->Move(CPoint(right - 5, press.y));
        EXPECT_EQ(CursorPoint(), CPoint(right - 5, press.y)) << "5 pixels from the edge";
        const float atEdge = 0.125f * float(right - 4 - press.x) / kZoom;
        m_driver->Move(CPoint(right - 4, press.y));
        EXPECT_NEAR(x.acc->GetValue(0), atEdge, 1e-4);
        EXPECT_EQ(CursorPoint(), press) << "put back";
        m_driver->Move(CPoint(press.x + 16, press.y));
        EXPECT_NEAR(x.acc->GetValue(0), atEdge + 0.125f * 2, 1e-4) << "goes on from the value at the edge";
        Release(4, 2);
        EXPECT_EQ(CursorCount(), 0);
        EXPECT_EQ(CursorPoint(), press);
        Delete(x.acc);
    }

    Rig y = Add(kYId, -1000, 1000, 1);
    y.In(5).m_float = 2;
    Press(2, 2);
    m_driver->Move(CPoint(press.x, 0));
    EXPECT_EQ(CursorPoint(), press) << "the top edge";
    const float atTop = y.acc->GetValue(0);
    m_driver->Move(CPoint(press.x, press.y + 8));
    EXPECT_NEAR(y.acc->GetValue(0), atTop + 1, 1e-4);
    Release(2, 3);
    EXPECT_EQ(CursorCount(), 0);
    EXPECT_EQ(CursorPoint(), ScreenPoint(2, 3)) << "mode 2 leaves the cursor where it was";
}

// ---------------------------------------------------------------------------
// The stored value

// The current values are stored as floats and read back as stored, not
// limited (the limits of the loaded component, unlinked, are 0 and 0); every
// cut of the record is refused with a message.
TEST_F(DragAccumulateTest, StoredValuesReadBackUnlimitedAndEveryTruncationIsRefused)
{
    for (short typeId : {kXId, kYId, kXyId}) {
        SCOPED_TRACE(typeId);
        auto module = std::make_unique<CInstCustom>(BuilderEngine(), Root(), ::GetSymbol(1), 0, 0);
        auto* acc
            = dynamic_cast<CInstDragAccumulateBase*>(CreateInst(BuilderEngine(), module.get(), typeId, 3, 4));
        ASSERT_NE(acc, nullptr);
        module->GetContent()->AddInst(acc);
        {
            // Little-endian floats, as this machine holds them.
            const float values[2] = {0.75f, -2.5f};
            std::vector<BYTE> stored(sizeof values);
            std::memcpy(stored.data(), values, sizeof values);
            CMemFile file(stored.data(), UINT(stored.size()), 0);
            CArchive load(&file, CArchive::load);
            acc->LoadData(load, pf::kSchematicFormatVersion);
        }
        EXPECT_EQ(acc->GetValue(0), 0.75f);
        CMemFile saved(64);
        {
            CArchive store(&saved, CArchive::store);
            acc->SaveData(store);
        }
        EXPECT_EQ(saved.GetLength(), typeId == kXyId ? 8u : 4u);
        std::vector<BYTE> record;
        ASSERT_TRUE(pf::WriteModuleRecord(*module, record));

        CInstCustom again(BuilderEngine(), Root(), ::GetSymbol(1), 0, 0);
        ASSERT_TRUE(pf::ReadModuleRecord(again, record.data(), record.size(), pf::kSchematicFormatVersion));
        auto* loaded = dynamic_cast<CInstDragAccumulateBase*>(again.GetContent()->GetInst(0));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetValue(0), 0.75f);
        EXPECT_EQ(loaded->GetValue(1), typeId == kXyId ? -2.5f : 0.0f);
        std::vector<BYTE> second;
        ASSERT_TRUE(pf::WriteModuleRecord(again, second));
        EXPECT_EQ(second, record);

        for (size_t cut = 0; cut < record.size(); ++cut) {
            pf::MessageService::Instance().ClearRecord();
            CInstCustom truncated(BuilderEngine(), nullptr, ::GetSymbol(1), 0, 0);
            EXPECT_FALSE(pf::ReadModuleRecord(truncated, record.data(), cut, pf::kSchematicFormatVersion))
                << "cut at " << cut;
            EXPECT_FALSE(Messages().empty()) << "cut at " << cut;
        }
    }
}

} // namespace
} // namespace gui_test
