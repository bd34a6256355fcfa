// VST Parameter, VST CanDo and VST Parameter Change linked to a VST plugin
// component that hosts the test plug-ins, and unlinked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/io/MidiTestSupport.h"
#include "components/io/plugins/VstPlugin.h"
#include "components/io/plugins/VstQueries.h"
#include "settings/AppSettings.h"

using namespace pf::vst;

namespace io_test {
namespace {

constexpr short kVst = 140, kCanDo = 141, kParameter = 142, kChange = 143;

// Each test runs with the plug-ins folder of the shared settings pointed at the test plug-ins, so
// Plugin() can load them by bare file name. The settings outlive the fixture, which is why the old
// folder is kept and put back.
class VstQueriesTest : public MidiProcessingWorld {
protected:
    void SetUp() override
    {
        MidiProcessingWorld::SetUp();
        // The old folder has to be read before the next line overwrites it, or TearDown would
        // restore the test folder.
        m_savedFolder = GetAppSettings().m_pluginsFolder;
        GetAppSettings().m_pluginsFolder = PF_TEST_PLUGINS;
    }
    void TearDown() override
    {
        GetAppSettings().m_pluginsFolder = m_savedFolder;
        MidiProcessingWorld::TearDown();
    }

    CInstVstPlugin* Plugin(const char* name)
    {
        auto* plugin = Make<CInstVstPlugin>(kVst);
        // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a
        // value. A failed load marks the test as failed and the component is still returned.
        EXPECT_TRUE(plugin && plugin->LoadPlugin(name));
        return plugin;
    }
    // Every output of `inst` into a probe input of its own.
    TriggerProbe* AllTriggersOf(CInstBase* inst)
    {
        // The probe gets one input per output, of the same type and in the same order, so the pin
        // number it records is the index of the output that fired.
        std::vector<int> types;
        for (COutConnector* output : inst->m_outputs)
            types.push_back(output->GetType());
        auto* probe = AddIn<TriggerProbe>(Root(), OwnSymbol(types, {}));
        for (size_t i = 0; i < types.size(); ++i)
            LinkIn(inst, int(i), probe, int(i), false);
        return probe;
    }
    // Flattens the recorded triggers to {pin, stamp} pairs in their recorded order, so one
    // EXPECT_EQ checks which outputs fired, in what order and with which call id.
    static std::vector<std::vector<int>> PinsAndStamps(const TriggerProbe& probe)
    {
        std::vector<std::vector<int>> seen;
        for (const TriggerProbe::Trigger& trigger : probe.m_triggers)
            seen.push_back({trigger.pin, trigger.stamp});
        return seen;
    }

    CString m_savedFolder;
};

// Each of the three: pins as the symbol gives them, no saved data.
TEST_F(VstQueriesTest, CreatedWithTheSymbolsPinsAndNothingSaved)
{
    // The types stand in pin order, so a swapped pair of pins fails as surely as a missing one.
    const struct {
        short id;
        const char* name;
        std::vector<int> inputs, outputs;
    } cases[] = {
        {kCanDo, "VST CanDo", {pf::conn::Template, pf::conn::String},
            {pf::conn::Template, pf::conn::Boolean}},
        {kParameter, "VST Parameter", {pf::conn::Template, pf::conn::Int},
            {pf::conn::Float, pf::conn::String, pf::conn::String, pf::conn::String}},
        {kChange, "VST Parameter Change", {pf::conn::Template}, {pf::conn::Int}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        CInstBase* inst = Make(c.id);
        ASSERT_NE(inst, nullptr);
        std::vector<int> inputs, outputs;
        for (CInConnector* in : inst->m_inputs)
            inputs.push_back(in->GetType());
        for (COutConnector* out : inst->m_outputs)
            outputs.push_back(out->GetType());
        EXPECT_EQ(inputs, c.inputs);
        EXPECT_EQ(outputs, c.outputs);
        EXPECT_EQ(std::string(inst->GetTypeName()), c.name);
        EXPECT_FALSE(inst->GetHelpText().IsEmpty());
        EXPECT_TRUE(Saved(*inst).empty());
        // An empty record must load without an exception and leave the component with nothing to
        // save.
        Load(*inst, {});
        EXPECT_TRUE(Saved(*inst).empty());
    }
}

TEST_F(VstQueriesTest, ParameterReadsTheRecordAndFollowsPushedValues)
{
    CInstVstPlugin* plugin = Plugin("pf-test-gain.so");
    auto* parameter = Make<CInstVstPluginParameter>(kParameter);
    LinkIn(plugin, 0, parameter, 0, false);
    ValueSource* index = SourceInto(parameter, 1);
    // Index 1 is the gain plug-in's "Pan". The source is set before the trigger because the
    // component takes the index from input 1 when that input is triggered.
    index->m_int = 1;
    TriggerProbe* probe = AllTriggersOf(parameter);

    parameter->L2R_TriggerId(77, 1);
    // One trigger on input 1 fires all four outputs in pin order, each with the stamp of the
    // incoming call.
    EXPECT_EQ(PinsAndStamps(*probe), (std::vector<std::vector<int>>{{0, 77}, {1, 77}, {2, 77}, {3, 77}}));
    EXPECT_EQ(parameter->R2L_GetFloat(0, 0), 0.5f);
    // Output 1 carries a string, so asking it for a float gives 0. The mirrored case, a string
    // asked of float output 0, gives an empty text below.
    EXPECT_EQ(parameter->R2L_GetFloat(0, 1), 0.0f);
    EXPECT_EQ(std::string(parameter->R2L_GetString(0, 1, 0)), "Pan");
    EXPECT_EQ(std::string(parameter->R2L_GetString(0, 2, 0)), "0.50");
    EXPECT_EQ(std::string(parameter->R2L_GetString(0, 3, 0)), "%");
    EXPECT_EQ(std::string(parameter->R2L_GetString(0, 0, 0)), "");

    // A trigger on input 0 does nothing.
    probe->m_triggers.clear();
    parameter->L2R_TriggerId(78, 0);
    EXPECT_TRUE(probe->m_triggers.empty());

    // A pushed value of the same parameter replaces the value alone.
    parameter->L2R_SetVstParameter(90, 1, 0.75f, 0);
    // Just output 0 fires. The display text read below stays "0.50" beside the new value 0.75,
    // because a push does not refresh the texts.
    EXPECT_EQ(PinsAndStamps(*probe), (std::vector<std::vector<int>>{{0, 90}}));
    EXPECT_EQ(parameter->R2L_GetFloat(0, 0), 0.75f);
    EXPECT_EQ(std::string(parameter->R2L_GetString(0, 2, 0)), "0.50");
    // The component still shows parameter 1, so a push for parameter 2 is ignored: the trigger
    // count stays at 1 and the value at 0.75.
    parameter->L2R_SetVstParameter(91, 2, 0.25f, 0);
    EXPECT_EQ(probe->m_triggers.size(), 1u);
    EXPECT_EQ(parameter->R2L_GetFloat(0, 0), 0.75f);

    // Beyond the plug-in's parameters.
    index->m_int = 7;
    // The new index takes effect with this trigger. The error text arrives in the name output, and
    // the value falls from 0.75 to 0 instead of keeping the last good one.
    parameter->L2R_TriggerId(79, 1);
    EXPECT_EQ(std::string(parameter->R2L_GetString(0, 1, 0)), "Out of range");
    EXPECT_EQ(parameter->R2L_GetFloat(0, 0), 0.0f);
}

TEST_F(VstQueriesTest, UnlinkedParameterStillTriggersWithItsOldTexts)
{
    auto* parameter = Make<CInstVstPluginParameter>(kParameter);
    TriggerProbe* probe = AllTriggersOf(parameter);
    // No plug-in and no index source are linked, yet the four outputs fire. The texts are those
    // the component already held, here still empty.
    parameter->L2R_TriggerId(5, 1);
    EXPECT_EQ(PinsAndStamps(*probe), (std::vector<std::vector<int>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}}));
    EXPECT_EQ(std::string(parameter->R2L_GetString(0, 1, 0)), "");
    EXPECT_EQ(parameter->R2L_GetFloat(0, 0), 0.0f);
}

TEST_F(VstQueriesTest, CanDoAsksThroughTheLink)
{
    CInstVstPlugin* synth = Plugin("pf-test-synth.so");
    auto* linked = Make<CInstVstCanDo>(kCanDo);
    LinkIn(synth, 1, linked, 0, false);
    ValueSource* text = SourceInto(linked, 1, pf::conn::String);
    text->m_string = "receiveVstMidiEvent";
    TriggerProbe* probe = AllTriggersOf(linked);
    linked->L2R_TriggerId(40, 1);
    // The answer sits on output 1, so the trigger below is recorded as pin 1 with stamp 40; output
    // 0 stays silent.
    EXPECT_TRUE(linked->R2L_GetBoolean(0, 1));
    EXPECT_EQ(PinsAndStamps(*probe), (std::vector<std::vector<int>>{{1, 40}}));
    linked->L2R_TriggerId(41, 0);
    EXPECT_EQ(probe->m_triggers.size(), 1u) << "an unchanged answer triggers nothing";

    auto* unlinked = Make<CInstVstCanDo>(kCanDo);
    TriggerProbe* quiet = AllTriggersOf(unlinked);
    // Without a link the answer is false and nothing fires, unlike VST Parameter, which triggers
    // its outputs even when unlinked.
    unlinked->L2R_TriggerId(42, 1);
    EXPECT_FALSE(unlinked->R2L_GetBoolean(0, 1));
    EXPECT_TRUE(quiet->m_triggers.empty());

    // After loading, output 1 fires once whatever the answer.
    probe->m_triggers.clear();
    // The answer was already true before this call, so the single trigger comes from the load
    // itself and not from a change.
    linked->OnAfterLoad();
    EXPECT_EQ(probe->m_triggers.size(), 1u);
    EXPECT_EQ(probe->m_triggers[0].pin, 1);
    EXPECT_TRUE(linked->R2L_GetBoolean(0, 1));
}

TEST_F(VstQueriesTest, ParameterChangeReportsNewIndicesAndThePluginsAutomation)
{
    auto* change = Make<CInstVstParameterChange>(kChange);
    TriggerProbe* probe = AllTriggersOf(change);
    // The stamp is 100 plus the index, which shows the push that got through: 3 fires with 103,
    // the repeated 3 is dropped, and 5 fires with 105.
    for (int parameter : {3, 3, 5})
        change->L2R_SetVstParameter(100 + parameter, parameter, 0.5f, 0);
    EXPECT_EQ(PinsAndStamps(*probe), (std::vector<std::vector<int>>{{0, 103}, {0, 105}}));
    EXPECT_EQ(change->R2L_GetInt(0, 0), 5);

    // The synth reports a change of its parameter 2 through the host's
    // automation call; the component sends it down its outputs.
    CInstVstPlugin* synth = Plugin("pf-test-synth.so");
    // Linked after the direct pushes, so the two triggers counted so far cannot have come from the
    // synth.
    LinkIn(synth, 1, change, 0, false);
    // The index is 2 where the last one reported was 5, so it counts as new and brings the
    // triggers from two to three. No message pump runs in between: the report has to arrive within
    // this call.
    synth->GetHost()->Dispatch(kEffVendorSpecific, kHostAutomate, 2, nullptr, 0.3f);
    EXPECT_EQ(change->R2L_GetInt(0, 0), 2);
    EXPECT_EQ(probe->m_triggers.size(), 3u);
}

} // namespace
} // namespace io_test
