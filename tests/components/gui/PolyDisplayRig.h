// A Poly Display in a real poly section played through the Manual driver:
// MIDI to Poly starts one-block voices, a per-voice counter (k / 1,024 at
// the voice's k-th sample) feeds the display, Poly to Mono sums the section
// into an ASIO Out. The world registers the data, signal-processing, io and
// front-panel folders; each test makes its engine.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "codegen/StreamTestSupport.h"
#include "components/dsp/DspComponents.h"
#include "components/dsp/EngineAudioRig.h"
#include "components/dsp/streams/PolyToMono.h"
#include "components/gui/displays/EnvelopeDisplays.h"
#include "components/gui/GuiComponents.h"
#include "components/gui/GuiTestSupport.h"
#include "components/io/audio/AudioOutputs.h"
#include "components/io/midi/MidiToPoly.h"

namespace poly_display_rig {

constexpr short kMidiToPoly = 13;
constexpr short kPolyToMono = 8;
constexpr short kPolyDisplay = 21;
// A counter's step: exact in floats, and within the driver's full scale for
// every sample a capture holds.
constexpr float kStep = 1.0f / 1024;

// What a display publishes for a voice of `samples` samples of the counter.
inline CFloatArray CaptureOf(int samples)
{
    CFloatArray values(CInstPolyDisplay::kGraphSize, 0.0f);
    for (int i = 0; i < samples; ++i)
        values[size_t(i)] = float(i + 1) * kStep;
    return values;
}

inline CFloatArray ValuesOf(const CFloatBuffer& graph)
{
    return CFloatArray(graph.m_pData, graph.m_pData + graph.m_count);
}

class PolyDisplayWorld : public engine_rig::EngineWorld {
protected:
    static void SetUpTestSuite()
    {
        s_world = std::make_unique<pf_test::CoreWorld>(pf::BuiltinSymbolBuilders(), pf::EngineServices(),
            std::vector<pf::ComponentFolderRegistration>{&pf::RegisterDataComponents, &pf::RegisterDspComponents,
                &pf::RegisterIoComponents, &pf::RegisterGuiComponents});
        ASSERT_TRUE(s_world->AllComponentsRegistered());
        pf_test::SetInstallFolder(pf_test::ScratchDir("poly-display-rig"));
    }

    // The voice chain in `engine`, its ASIO Out started on the driver, and a
    // trigger probe on the display's Graph output. [gui, graph mutex held]
    void Build(CSynth& engine)
    {
        m_engine = &engine;
        m_source = Make<CInstMidiToPoly>(kMidiToPoly);
        m_display = Make<CInstPolyDisplay>(kPolyDisplay);
        auto* counter = Add<stream_test::TextInst>(OwnSymbol({pf::conn::Poly}, {pf::conn::Poly}),
            CString("float step=0.0009765625;movaps xmm0,out0;addps xmm0,step;movaps out0,xmm0;"));
        auto* polyToMono = Make<CInstPolyToMono>(kPolyToMono);
        auto* out = Make<CInstASIOSoundOut>(engine_rig::kAsioOut);
        ASSERT_TRUE(m_source && m_display && polyToMono && out);
        m_graphProbe = Add<gui_test::TriggerProbe>(OwnSymbol({pf::conn::Graph}, {}), &m_triggerLog);
        out->SelectItem(0);
        Connect(m_source, 0, counter, 0);
        Connect(counter, 0, m_display, 0);
        Connect(m_display, 0, polyToMono, 0);
        Connect(polyToMono, 0, out, 0);
        Connect(m_display, 1, m_graphProbe, 0);
        engine.Compile(true);
    }
    // A note on and off before the next block: a voice without envelopes
    // that the engine frees at the end of the block it plays in. [gui,
    // graph mutex held]
    void StartVoice()
    {
        std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
        m_source->L2R_MidiEvent(m_engine->NextCallId(), 144, 1, 60, 100, 0);
        m_source->L2R_MidiEvent(m_engine->NextCallId(), 128, 1, 60, 100, 0);
    }

    CInstMidiToPoly* m_source = nullptr;
    CInstPolyDisplay* m_display = nullptr;
    gui_test::TriggerProbe* m_graphProbe = nullptr;
    std::vector<gui_test::TriggerProbe::Trigger> m_triggerLog;
};

} // namespace poly_display_rig
