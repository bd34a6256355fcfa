// The VST plugin component with its blocks rendered on a thread of their
// own (the Manual driver, diagnostic mode) while the GUI thread sends MIDI,
// pulls parameters and drains what the synth echoes; then a plug-in
// component is deleted while blocks still run. Run under ThreadSanitizer
// and AddressSanitizer by scripts/test.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "components/io/VstPluginTestSupport.h"
#include "core/module/Schematic.h"

namespace io_test {
namespace {

using VstPluginThreads = VstPluginRender;

TEST_F(VstPluginThreads, GuiSendsMidiAndPullsWhileBlocksRenderThenAPluginGoes)
{
    constexpr int kRounds = 2000;
    unsetenv("PF_VST_TEST_LOG"); // no file per block
    CInstASIOSoundOut* out = StartOut();
    CInstVstPlugin* synth = NewPlugin("pf-test-synth.so");
    CInstVstPlugin* gain = NewPlugin("pf-test-gain.so");
    MidiScript* script = ScriptInto(synth, 0);
    MidiProbe* probe = ProbeOn(synth, 0);
    Connect(gain, 0, out, 0);
    Connect(synth, 1, out, 1);
    Engine().Compile(true);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        for (int32_t half = 0; !stop.load(); half ^= 1)
            if (m_manual->Switch(half, true))
                ++blocks;
    });
    const auto waitBlocks = [&](int count) {
        const int target = blocks.load() + count;
        while (blocks.load() < target)
            std::this_thread::yield();
    };
    waitBlocks(1);
    for (int round = 0; round < kRounds; ++round) {
        script->Push({{gain->NextCallId(), 144, 1 + round % 16, round % 128, 100}});
        const CVstParamInfo* info = gain->R2L_GetVstParamName(gain->NextCallId(), round % 4, 0);
        ASSERT_FALSE(info->m_name.IsEmpty());
        if (round % 50 == 0)
            m_driver.Pump();
    }
    waitBlocks(2);
    m_driver.Pump();
    EXPECT_GT(probe->Count(), 0u) << "the synth's echoes arrived";

    // The synth goes while blocks run; an echo posted before it went finds
    // no component.
    script->Push({{gain->NextCallId(), 144, 1, 60, 100}});
    waitBlocks(1);
    Root()->GetContent()->DetachInst(synth);
    delete synth;
    waitBlocks(8);
    m_driver.Pump();
    stop = true;
    audio.join();
    EXPECT_GT(blocks.load(), 10);
    EXPECT_TRUE(Messages().empty());
}

} // namespace
} // namespace io_test
