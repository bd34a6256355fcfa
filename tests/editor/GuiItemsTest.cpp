// The zoom control's position scale, and components made from toolbox
// templates on a real engine.
#include "editor/window/GuiItems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/module/ComponentFactory.h"
#include "core/module/Schematic.h"
#include "core/wireless/Wireless.h"
#include "editor/EditorTestSupport.h"

namespace {

using editor_test::EditorWorld;

// ===== The zoom control's scale ===================================================

TEST(ZoomControlScale, LogarithmicPositionsWithinTheRange)
{
    // The position is log(1 + 99 x (value - 1) / 199) / log(100). For 100.5, halfway through the
    // range, that is log(50.5) / log(100). Values outside the range stop at its ends. NAN needs
    // its own case, since it is neither less nor greater than a limit and can slip through a plain
    // clamp.
    const struct {
        float value;
        float position;
    } cases[] = {
        {1.0f, 0.0f},
        {200.0f, 1.0f},
        {100.5f, float(std::log(50.5) / std::log(100.0))}, // about 0.8516
        {0.5f, 0.0f},
        {300.0f, 1.0f},
        {-1000.0f, 0.0f},
        {NAN, 0.0f},
    };
    // The ends may be given in either order; the scale must sort them, so both passes expect the
    // same limits and positions.
    for (bool swapped : {false, true}) {
        CZoomControlScale scale;
        if (swapped)
            scale.SetRange(200.0f, 1.0f, 0.01f);
        else
            scale.SetRange(1.0f, 200.0f, 0.01f);
        EXPECT_EQ(scale.GetMinimum(), 1.0f);
        EXPECT_EQ(scale.GetMaximum(), 200.0f);
        EXPECT_EQ(scale.GetStep(), 0.01f);
        for (const auto& c : cases) {
            scale.SetValue(c.value);
            EXPECT_NEAR(scale.GetPosition(), c.position, 1e-4) << c.value << (swapped ? " swapped" : "");
        }
    }
}

TEST(ZoomControlScale, NoRangeOrNoStepKeepsTheStart)
{
    CZoomControlScale scale;
    // A range without width would divide zero by zero in the position formula; the position must
    // be 0 instead of NAN.
    scale.SetRange(8.0f, 8.0f, 0.01f);
    scale.SetValue(8.0f);
    EXPECT_EQ(scale.GetPosition(), 0.0f);
    // The range is good this time and 150 would stand at about 0.94, so the 0 below is due to the
    // missing step.
    scale.SetRange(1.0f, 200.0f, 0.0f);
    scale.SetValue(150.0f);
    EXPECT_EQ(scale.GetPosition(), 0.0f);
}

// SetActive returns whether the flag changed, which lets a caller repaint on true alone. A new
// scale starts inactive.
TEST(ZoomControlScale, ActiveFlagTellsWhenItChanged)
{
    CZoomControlScale scale;
    EXPECT_FALSE(scale.IsActive());
    EXPECT_TRUE(scale.SetActive(true));
    EXPECT_FALSE(scale.SetActive(true)) << "no repaint for the same flag";
    EXPECT_TRUE(scale.IsActive());
    EXPECT_TRUE(scale.SetActive(false));
}

// ===== Toolbox templates ==========================================================

class Toolbox : public EditorWorld {
protected:
    // The template goes before the engine. Left to the member's own destructor, it would be
    // deleted only after the base TearDown had deleted the engine.
    void TearDown() override
    {
        m_template.reset();
        EditorWorld::TearDown();
    }
    // Hides the base fixture's MakeIn: it sets the caption before the component joins the module,
    // so a wireless component arrives with its name. The result is used unchecked, so the type
    // must be one the factory makes.
    CInstBase* MakeIn(CInstCustom* module, short typeId, const char* caption = "")
    {
        CInstBase* inst = CreateInst(m_engine.get(), module, typeId, 2, 2);
        inst->m_caption = caption;
        module->AddContentInst(inst);
        return inst;
    }
    // A module as the toolbox keeps it: outside any engine, holding a
    // Wireless Output "w" and an inner module with a Wireless Input "w".
    void MakeTemplate()
    {
        CInstCustom* source = Module();
        MakeIn(source, 401, "w");
        MakeIn(static_cast<CInstCustom*>(MakeIn(source, 1)), 402, "w");
        // Duplicating with a null root gives a copy that belongs to no engine, and the fixture
        // owns it.
        m_template.reset(source->Duplicate(nullptr));
        ASSERT_NE(m_template, nullptr);
        // The source leaves the root module before it is deleted, so no second pair named "w"
        // remains in the engine when a test creates from the template.
        Root()->GetContent()->DetachInst(source);
        delete source;
    }
    int RootSize() { return Root()->GetContentSize(); }

    std::unique_ptr<CInstBase> m_template;
};

TEST_F(Toolbox, NothingWithoutATemplateATargetOrAPlace)
{
    MakeTemplate();
    const int size = RootSize();
    // Each call spoils one thing: the template, the target, x, y, and last the grid size, which is
    // a divisor. The unchanged root size at the end shows that no half-made copy stays behind.
    EXPECT_EQ(CreateFromTemplate(CToolboxEntry{::GetSymbol(13), nullptr}, Root(), 100, 100, 8), nullptr);
    EXPECT_EQ(CreateFromTemplate(CToolboxEntry{nullptr, m_template.get()}, nullptr, 100, 100, 8), nullptr);
    EXPECT_EQ(CreateFromTemplate(CToolboxEntry{nullptr, m_template.get()}, Root(), -1, 100, 8), nullptr);
    EXPECT_EQ(CreateFromTemplate(CToolboxEntry{nullptr, m_template.get()}, Root(), 100, -8, 8), nullptr);
    EXPECT_EQ(CreateFromTemplate(CToolboxEntry{nullptr, m_template.get()}, Root(), 100, 100, 0), nullptr);
    EXPECT_EQ(RootSize(), size);
}

TEST_F(Toolbox, AModuleTemplateIsCopiedToTheNearestGridSquareWithItsWirelessLinked)
{
    MakeTemplate();
    const int size = RootSize();
    CInstBase* copy = CreateFromTemplate(CToolboxEntry{nullptr, m_template.get()}, Root(), 100, 100, 8);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(RootSize(), size + 1);
    // The old contents had indices 0 to size - 1, so the copy was appended after them.
    EXPECT_EQ(Root()->GetContentInst(size), copy);
    EXPECT_EQ(copy->m_gridX, 13) << "100 / 8 + 0.5, truncated";
    EXPECT_EQ(copy->m_gridY, 13);

    auto* module = dynamic_cast<CInstCustom*>(copy);
    ASSERT_NE(module, nullptr);
    auto* output = dynamic_cast<CInstWirelessOutput*>(module->FindInstByType(401));
    auto* inner = dynamic_cast<CInstCustom*>(module->FindInstByType(1));
    ASSERT_NE(output, nullptr);
    ASSERT_NE(inner, nullptr);
    auto* input = dynamic_cast<CInstWirelessInput*>(inner->FindInstByType(402));
    ASSERT_NE(input, nullptr);
    // The partners are compared as a whole: the copy's output is linked to the input in the copy's
    // own inner module, one level down, and to nothing else.
    EXPECT_EQ(output->GetPartners(), CInstWirelessOutput::Partners{input});

    // Far places stay on the grid's last square.
    CInstBase* far = CreateFromTemplate(CToolboxEntry{nullptr, m_template.get()}, Root(), 5000, 12, 8);
    ASSERT_NE(far, nullptr);
    // 5000 / 8 + 0.5 gives 625, which does not fit the BYTE position and would wrap to 113 if it
    // were not limited to 255. For y, 12 / 8 + 0.5 is exactly 2.
    EXPECT_EQ(far->m_gridX, 255);
    EXPECT_EQ(far->m_gridY, 2);
}

} // namespace
