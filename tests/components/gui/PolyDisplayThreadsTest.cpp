// Poly Display across threads: voices end on the audio thread (the Manual
// driver's blocks, rendered on a thread of their own) while the GUI thread
// starts voices, pulls the published capture and runs the display's timer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "components/gui/displays/EnvelopeDisplays.h"
#include "components/gui/PolyDisplayRig.h"

namespace {

using poly_display_rig::CaptureOf;
using poly_display_rig::ValuesOf;

class PolyDisplayThreads : public poly_display_rig::PolyDisplayWorld { };

// For two seconds every voice lives one 100-frame block and ends on the
// audio thread; every list the GUI thread pulls is one whole capture of a
// voice, and the timer announces captures.
TEST_F(PolyDisplayThreads, EveryPulledListIsAWholeCapture)
{
    engine_rig::ManualAsio driver(100);
    CSynth engine;
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        Build(engine);
    }
    std::atomic<bool> stop{false};
    std::atomic<bool> stopped{false};
    std::thread audio([&] {
        for (int32_t half = 0; !stop.load(); half ^= 1)
            if (!driver.Switch(half)) {
                stopped = true;
                return;
            }
    });
    const CFloatArray whole = CaptureOf(100);
    int voices = 0, lists = 0, torn = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end && !stopped.load()) {
        {
            // Each round is one GUI event.
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            bool idle = false;
            {
                std::lock_guard<pf::RankedRecursiveMutex> lock(pf::EngineMutex());
                idle = m_source->GetProcesses().empty();
            }
            if (idle) {
                StartVoice();
                ++voices;
            }
            if (const CFloatBuffer* list = m_display->R2L_GetFloatList(engine.NextCallId(), 1)) {
                ++lists;
                torn += ValuesOf(*list) != whole;
            }
            m_display->OnRedrawTimer();
        }
        std::this_thread::yield();
    }
    stop = true;
    audio.join();
    EXPECT_FALSE(stopped.load());
    EXPECT_GT(voices, 1);
    EXPECT_GT(lists, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_FALSE(m_graphProbe->m_triggers.empty());
    driver.Stop();
    DeleteContent();
}

} // namespace
