// Engines built with services of their own, and the program's services for
// the others.
#include "core/graph/EngineServices.h"

#include "core/ModuleTestSupport.h"
#include "core/graph/GraphSettings.h"

namespace pf_test {
namespace {

pf::GraphSettings Settings(float zoom, float curvature)
{
    pf::GraphSettings settings;
    settings.defaultZoom = zoom;
    settings.linkCurvature = curvature;
    return settings;
}

// The three sources share no value, so a reading taken from the wrong one fails its comparison.
// They are plain functions because a settings source is passed around by address.
pf::GraphSettings CoarseSettings() { return Settings(3.0f, 0.1f); }
pf::GraphSettings FineSettings() { return Settings(12.0f, 0.9f); }
pf::GraphSettings ProgramSettings() { return Settings(5.0f, 0.5f); }

pf::EngineServices WithSettings(pf::GraphSettingsSource source)
{
    // Only the settings source is filled in; whatever else the services hold keeps its default.
    pf::EngineServices services;
    services.settings = source;
    return services;
}

using EngineServicesTest = ModuleTest;

TEST_F(EngineServicesTest, TwoEnginesWithTheirOwnSettingsDoNotSeeEachOthers)
{
    // Set before the engines are asked: m_synth and the null root have no services of their own,
    // so both must answer 5 and 0.5.
    pf::SetGraphSettingsSource(&ProgramSettings);
    ModuleSynth coarse(WithSettings(&CoarseSettings));
    ModuleSynth fine(WithSettings(&FineSettings));
    CInstCustom inCoarse(&coarse, coarse.m_pRootModule, GetSymbol(1), 0, 0);
    CInstCustom inFine(&fine, fine.m_pRootModule, GetSymbol(1), 0, 0);
    CInstCustom inProgram(&m_synth, m_synth.m_pRootModule, GetSymbol(1), 0, 0);
    CInstCustom outside(nullptr, nullptr, GetSymbol(1), 0, 0);

    struct Case {
        const CSynthBase* root;
        const CInstCustom& module;
        float zoom;
        float curvature;
    };
    // Each root is paired with a module created under it, so the zoom is checked by two routes,
    // GetGraphSettings and GetZoom.
    const Case cases[] = {
        {&coarse, inCoarse, 3.0f, 0.1f},
        {&fine, inFine, 12.0f, 0.9f},
        {&m_synth, inProgram, 5.0f, 0.5f},
        {nullptr, outside, 5.0f, 0.5f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pf::GetGraphSettings(c.root).defaultZoom, c.zoom);
        EXPECT_EQ(pf::GetGraphSettings(c.root).linkCurvature, c.curvature);
        EXPECT_EQ(c.module.GetZoom(), c.zoom);
    }

    // The program's source changes only what the program's engines read.
    pf::SetGraphSettingsSource(nullptr);
    EXPECT_EQ(pf::GetGraphSettings(&coarse).defaultZoom, 3.0f);
    // With no program source set, m_synth falls back to a default-constructed GraphSettings.
    // Comparing with a fresh one keeps the test right if the defaults change.
    EXPECT_EQ(pf::GetGraphSettings(&m_synth).defaultZoom, pf::GraphSettings().defaultZoom);
    EXPECT_EQ(coarse.GetOwnServices()->settings, &CoarseSettings);
    EXPECT_EQ(m_synth.GetOwnServices(), nullptr);
}

} // namespace
} // namespace pf_test
