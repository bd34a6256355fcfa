// The control modules of the properties panel: each built, stored in the
// resource form and loaded again as the program loads it; the program's
// embedded bytes equal what the builder makes now; each answers its owner
// through its pins and shows its panel items.
#include "components/gui/ControlModules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/gui/GuiTestSupport.h"
#include "core/draw/PropertiesLink.h"
#include "core/format/ModuleRecords.h"
#include "core/format/ModuleResources.h"
#include "core/graph/FormatVersions.h"
#include "core/module/InstCustom.h"

namespace gui_test {
namespace {

struct ControlCase {
    int resourceId;
    const char* caption;
    int inputs;     // module inputs
    size_t panels;  // panel items, each 18 x 2.5 squares
};

constexpr ControlCase kCases[] = {
    {184, "EditControl", 3, 2},
    {185, "ColourControl", 3, 2},
    {186, "PushButton", 3, 1},
    {187, "CheckBox", 3, 2},
    {188, "Drop List", 4, 2},
};

uint32_t LengthOf(const std::vector<BYTE>& resource)
{
    return uint32_t(resource[0]) | uint32_t(resource[1]) << 8 | uint32_t(resource[2]) << 16 |
           uint32_t(resource[3]) << 24;
}

class ControlModules : public GuiTest {};

TEST_F(ControlModules, EachIsBuiltStoredAndLoadedAsTheProgramLoadsIt)
{
    for (const ControlCase& c : kCases) {
        SCOPED_TRACE(c.resourceId);
        std::unique_ptr<CInstCustom> built(pf::BuildControlModule(c.resourceId, m_engine.get()));
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->m_caption.std(), c.caption);
        EXPECT_EQ(built->GetInnerInputCount(), c.inputs);
        EXPECT_EQ(built->GetInnerOutputCount(), 1);

        const std::vector<BYTE> resource = pf::ControlModuleResource(c.resourceId);
        ASSERT_GT(resource.size(), 6u);
        // One whole record behind the length and the format version.
        EXPECT_EQ(LengthOf(resource), resource.size() - 6);
        EXPECT_EQ(resource[4] | resource[5] << 8, pf::kSchematicFormatVersion);

        std::unique_ptr<CInstCustom> loaded(LoadBuiltinModule(c.resourceId, m_engine.get()));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->m_caption.std(), c.caption);
        std::vector<BYTE> again;
        ASSERT_TRUE(pf::WriteModuleRecord(*loaded, again));
        EXPECT_EQ(again, std::vector<BYTE>(resource.begin() + 6, resource.end()));
    }
    EXPECT_EQ(pf::BuildControlModule(183, m_engine.get()), nullptr);
    EXPECT_TRUE(pf::ControlModuleResource(189).empty());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ControlModules, TheProgramHoldsWhatTheBuilderMakesNow)
{
    for (const ControlCase& c : kCases) {
        SCOPED_TRACE(c.resourceId);
        const pf::ModuleResource embedded = pf::FindModuleResource(c.resourceId);
        ASSERT_NE(embedded.data, nullptr);
        EXPECT_EQ(std::vector<BYTE>(embedded.data, embedded.data + embedded.size),
                  pf::ControlModuleResource(c.resourceId));
    }
}

TEST_F(ControlModules, AttachedToALinkEachShowsItsPanelItems)
{
    for (const ControlCase& c : kCases) {
        SCOPED_TRACE(c.resourceId);
        CInstBase* owner = Make(c.resourceId == 186 ? 17 : 11);
        ASSERT_NE(owner, nullptr);
        CPropertiesLink link(owner, nullptr, 0);
        link.SetModule(LoadBuiltinModule(c.resourceId, m_engine.get()));
        ASSERT_NE(link.GetModule(), nullptr);
        // Every module input answers for the owner.
        for (int i = 0; i < c.inputs; ++i)
            EXPECT_TRUE(link.GetModule()->GetInnerInput(i)->IsPropertyConnector()) << i;
        const auto& items = link.GetPanelItems();
        ASSERT_EQ(items.size(), c.panels);
        ASSERT_EQ(link.GetPanelOrders().size(), c.panels);
        for (size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(items[i].x, 0.0f);
            EXPECT_EQ(items[i].y, 2.5f * float(i));
        }
    }
}

} // namespace
} // namespace gui_test
