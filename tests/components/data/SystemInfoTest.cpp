// Settings reading the application's and the engine's values through its
// selected item, and System Fonts listing the families of the project's
// font configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "components/data/ClockedTestSupport.h"
#include "components/data/system/SystemInfo.h"
#include "settings/AppSettings.h"
#include "engine/Synth.h"
#include "platform/gdiplus/Font.h"

namespace pf_data_test {
namespace {

using SystemInfo = ClockedTestBuilders;

TEST_F(SystemInfo, SettingsGivesTheSelectedItemsValue)
{
    CSynth engine;
    // The instance is created inside the engine, so its items can draw on engine values. The one
    // added at `outside` below gives 0 for item 1, where this one gives 44100.
    std::unique_ptr<CInstBase> inEngine(CreateInst(&engine, engine.GetRootInstCustom(), 167, 2, 2));
    auto* settings = dynamic_cast<CInstSettings*>(inEngine.get());
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(settings->GetItemCount(), 6);
    EXPECT_EQ(settings->GetItemText(1), "Sample Rate");
    EXPECT_EQ(settings->R2L_GetFloat(1, 0), 0.0f) << "nothing selected";

    auto* outside = Add<CInstSettings>(167);
    struct Case {
        int item;
        float inEngine;
        float outside;
    };
    // Item 0 comes from the application settings and is the same in both instances. Item 1 needs
    // the engine, and the remaining four read 0 here either way.
    const Case cases[] = {{0, GetAppSettings().m_defaultZoom, GetAppSettings().m_defaultZoom},
        {1, 44100.0f, 0.0f}, {2, 0.0f, 0.0f}, {3, 0.0f, 0.0f}, {4, 0.0f, 0.0f}, {5, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        settings->SelectItem(c.item);
        outside->SelectItem(c.item);
        EXPECT_EQ(settings->R2L_GetFloat(1, 0), c.inEngine);
        EXPECT_EQ(settings->R2L_GetInt(1, 0), int(c.inEngine));
        EXPECT_EQ(settings->R2L_GetFloat(1, 1), 0.0f) << "another pin";
        EXPECT_EQ(outside->R2L_GetFloat(1, 0), c.outside);
    }
    EXPECT_EQ(GetAppSettings().m_defaultZoom, 8.0f);
}

TEST_F(SystemInfo, SelectingAnItemSendsOneTrigger)
{
    auto* settings = Add<CInstSettings>(167);
    TriggerProbe* probe = ProbeOn(settings, 0);
    probe->m_triggers.clear();
    settings->SelectItem(1);
    settings->SelectItem(0);
    // Two selections make two triggers. The deselection further down changes the index to -1 but
    // leaves this count at 2.
    EXPECT_EQ(probe->m_triggers.size(), 2u);
    EXPECT_TRUE(NewStampsOnThisThread(*probe));
    settings->DeselectItem(0);
    EXPECT_EQ(settings->GetSelectedIndex(), -1);
    EXPECT_EQ(probe->m_triggers.size(), 2u);
    // Six items need a grid height of at least 2 * 6 + 3 = 15.
    EXPECT_GE(settings->GetGridHeight(), 2 * 6 + 3);
}

TEST_F(SystemInfo, SystemFontsListsTheInstalledFamilies)
{
    auto* fonts = Add<CInstSystemFonts>(443);
    const CStringArray& names = fonts->GetNames();
    for (const char* family : {"Liberation Sans", "Liberation Serif", "DejaVu Sans"})
        EXPECT_NE(std::find(names.begin(), names.end(), CString(family)), names.end()) << family;
    // LF_FACESIZE counts the terminating null of a face name, so a family name must stay strictly
    // below it.
    for (const CString& name : names)
        EXPECT_LT(name.GetLength(), Gdiplus::LF_FACESIZE);

    // The text ends each family with a newline, so counting newlines must give the number of
    // names.
    const std::string text(fonts->R2L_GetString(1, 1, 0));
    EXPECT_EQ(fonts->R2L_GetInt(1, 2), int(std::count(text.begin(), text.end(), '\n')));
    EXPECT_EQ(fonts->R2L_GetInt(1, 2), int(names.size()));
    EXPECT_TRUE(fonts->R2L_GetString(1, 0, 0).IsEmpty());
    // The addresses are compared, so the output has to hand out the instance's own array and not a
    // copy.
    EXPECT_EQ(fonts->R2L_GetStringArray(1, 0), &names);

    TriggerProbe* probes[] = {ProbeOn(fonts, 0), ProbeOn(fonts, 1), ProbeOn(fonts, 2)};
    // The probes are emptied first, so that only the trigger sent below is counted. Each output
    // must then pass it on exactly once with its id, 7, unchanged.
    for (TriggerProbe* probe : probes)
        probe->m_triggers.clear();
    fonts->L2R_TriggerId(7, 0);
    for (TriggerProbe* probe : probes)
        EXPECT_EQ(probe->Stamps(), std::vector<int>{7});
}

} // namespace
} // namespace pf_data_test
