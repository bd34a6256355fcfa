// One call-order conformance run for every driver family: what each method
// answers before init, without buffers, with bad records, while running and
// after disposal, and what the switches look like while it runs.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "AsioTestHost.h"
#include "JackTestServer.h"
#include "platform/audio/JackAsioDriver.h"
#include "platform/audio/ManualAsioDriver.h"
#include "platform/audio/NullAsioDriver.h"
#include "platform/audio/WavFileAsioDriver.h"
#include "platform/mfc/MessageBox.h"
#include "support/TestEnv.h"

namespace {

using namespace std::chrono_literals;

// Each row holds only what differs between the drivers, so that one test body serves them all. The
// row keeps a factory and not a driver, because the test needs a fresh object on which init has
// not been called.
struct DriverRow {
    const char* name;
    std::function<std::shared_ptr<CAsioDriver>()> create;
    // Where minimum and maximum are equal, as with Jack's 256, there is a single size and the
    // granularity is 0.
    int32_t sizes[4];           // minimum, maximum, preferred, granularity
    // For 32 to 8192 in steps of 32 these are one below the minimum (31), one on the step but past
    // the maximum (8192 + 32 = 8224), and one in range but off the step (250). For Jack they are
    // sizes other than 256.
    int32_t refusedSizes[3];
    // When false, 48000 Hz is refused with kAsioInvalidParameter while 44100 Hz is still taken.
    bool takesOtherRates;
    bool switchesAfterRestart;  // a WAV File render is done once
    bool manual;                // the test delivers the switches
    bool needsJack;
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the driver's name instead
// of the bytes of the row.
void PrintTo(const DriverRow& row, std::ostream* out)
{
    *out << row.name;
}

const DriverRow kDrivers[] = {
    {"Manual", [] { return std::make_shared<CManualAsioDriver>(); }, {32, 8192, 256, 32}, {31, 8224, 250},
     true, true, true, false},
    {"Null", [] { return std::make_shared<CNullAsioDriver>(); }, {32, 8192, 256, 32}, {31, 8224, 250}, true,
     true, false, false},
    {"WavFile",
     [] {
         auto render = std::make_shared<CWavRender>(pf_test::ScratchDir("conformance") + "/out.wav",
                                                    WavSampleFormat::Float32);
         // 220500 frames are about 861 buffers of 256, far more than the four switches the test
         // examines.
         render->SetFrames(44100 * 5);
         render->OpenGate();
         return std::make_shared<CWavFileAsioDriver>(render);
     },
     {32, 8192, 256, 32}, {31, 8224, 250}, true, false, false, false},
    {"Jack", [] { return std::make_shared<CJackAsioDriver>(); }, {256, 256, 256, 0}, {128, 512, 255}, false, true,
     false, true},
};

class AsioDriverConformanceThreads : public ::testing::TestWithParam<DriverRow> {
protected:
    // Four switches after the first `from` (the count before start):
    // delivered by the test for the Manual driver, awaited from the driver's
    // thread for the others. A driver thread may deliver them, or a whole WAV
    // File render, before start returns, so the count is never read after
    // start.
    void RunSwitches(CAsioDriver& driver, pf_test::AsioTestHost& host, int from)
    {
        if (GetParam().manual) {
            // The cast holds only because the Manual row alone sets the manual flag. The halves go
            // 0, 1, 0, 1, the order the test later expects.
            auto& manual = static_cast<CManualAsioDriver&>(driver);
            for (int i = 0; i < 4; ++i)
                ASSERT_TRUE(manual.Switch(i % 2, true));
        }
        // The host's count runs on across restarts, so the target is a total: with 4 switches
        // before a second start, this waits for 8. The ten seconds are an upper limit, not a
        // delay.
        ASSERT_TRUE(host.WaitForSwitches(from + 4, 10s));
    }
};

// The sections share one driver and one host, and each starts from the state the section before
// left behind, so they can't be reordered or split without repeating the setup.
TEST_P(AsioDriverConformanceThreads, AnswersEveryCallInOrder)
{
    const DriverRow& row = GetParam();
    // Declared before the driver so that it is destroyed after it; the server has to outlive its
    // client.
    std::unique_ptr<pf_test::JackTestServer> server;
    if (row.needsJack) {
        PF_SKIP_WITHOUT_JACKD();
        server = std::make_unique<pf_test::JackTestServer>();
        ASSERT_TRUE(server->Answers()) << server->Log();
    }
    // The message service is shared by the process. Boxes recorded by earlier tests would break
    // the check for exactly one box further down.
    pf::MessageService::Instance().ClearRecord();
    std::shared_ptr<CAsioDriver> driver = row.create();
    pf_test::AsioTestHost host;

    // Before init nothing answers.
    int32_t a = 0, b = 0, c = 0, d = 0;
    double rate = 0.0;
    int64_t position = 0, time = 0;
    AsioChannelInfo info{0, 1, 0, 0, kAsioInt16MSB, ""};
    // The two structs order their first fields differently: AsioChannelInfo takes the channel and
    // then the input flag, AsioBufferInfo the input flag and then the channel. Both records here
    // mean input channel 0.
    AsioBufferInfo record{1, 0, {nullptr, nullptr}};
    // The arguments below are ones an initialised driver would accept, so the missing init is the
    // one reason left for the answer.
    EXPECT_EQ(driver->getChannels(&a, &b), kAsioNotPresent);
    EXPECT_EQ(driver->getBufferSize(&a, &b, &c, &d), kAsioNotPresent);
    EXPECT_EQ(driver->getSampleRate(&rate), kAsioNotPresent);
    EXPECT_EQ(driver->setSampleRate(44100.0), kAsioNotPresent);
    EXPECT_EQ(driver->getChannelInfo(&info), kAsioNotPresent);
    EXPECT_EQ(driver->createBuffers(&record, 1, row.sizes[2], &host.Callbacks()), kAsioNotPresent);
    EXPECT_EQ(driver->disposeBuffers(), kAsioNotPresent);
    EXPECT_EQ(driver->start(), kAsioNotPresent);
    EXPECT_EQ(driver->stop(), kAsioNotPresent);
    EXPECT_EQ(driver->controlPanel(), kAsioNotPresent);
    EXPECT_EQ(driver->getSamplePosition(&position, &time), kAsioNotPresent);
    EXPECT_EQ(driver->outputReady(), kAsioNotPresent);

    // Layout.
    ASSERT_TRUE(driver->init(nullptr));
    ASSERT_EQ(driver->getChannels(&a, &b), kAsioOk);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);
    ASSERT_EQ(driver->getBufferSize(&a, &b, &c, &d), kAsioOk);
    // Compared as vectors so that a failure prints all four values together.
    EXPECT_EQ((std::vector<int32_t>{a, b, c, d}), (std::vector<int32_t>(row.sizes, row.sizes + 4)));
    ASSERT_EQ(driver->getSampleRate(&rate), kAsioOk);
    EXPECT_EQ(rate, 44100.0);
    EXPECT_EQ(driver->setSampleRate(48000.0), row.takesOtherRates ? kAsioOk : kAsioInvalidParameter);
    // Puts the rate back for drivers that took 48000; the control panel text is later expected to
    // say 44100 Hz.
    EXPECT_EQ(driver->setSampleRate(44100.0), kAsioOk);
    EXPECT_EQ(driver->outputReady(), kAsioOk);

    // Without buffers.
    EXPECT_EQ(driver->start(), kAsioInvalidMode);
    // Disposing without buffers is an error and not a silent success, which is also the answer
    // expected after a second dispose at the end.
    EXPECT_EQ(driver->disposeBuffers(), kAsioInvalidMode);
    EXPECT_EQ(driver->getSamplePosition(&position, &time), kAsioInvalidMode);

    // Records the driver refuses.
    for (const int32_t size : row.refusedSizes)
        EXPECT_EQ(driver->createBuffers(&record, 1, size, &host.Callbacks()), kAsioInvalidParameter) << size;
    // Output channel 2 is one past the last, as each direction has channels 0 and 1.
    AsioBufferInfo outside{0, 2, {nullptr, nullptr}};
    EXPECT_EQ(driver->createBuffers(&outside, 1, row.sizes[2], &host.Callbacks()), kAsioInvalidParameter);
    AsioBufferInfo twice[2] = {{0, 1, {nullptr, nullptr}}, {0, 1, {nullptr, nullptr}}};
    EXPECT_EQ(driver->createBuffers(twice, 2, row.sizes[2], &host.Callbacks()), kAsioInvalidParameter);
    // A refused call must leave no buffers behind: the full creation below has to succeed, and
    // once buffers exist a further call gives kAsioInvalidMode instead.
    EXPECT_EQ(driver->createBuffers(&record, 0, row.sizes[2], &host.Callbacks()), kAsioInvalidParameter);
    EXPECT_EQ(driver->createBuffers(&record, 1, row.sizes[2], nullptr), kAsioInvalidParameter);

    // Buffers: two distinct halves per channel, once.
    ASSERT_EQ(host.CreateAllBuffers(*driver, row.sizes[2]), kAsioOk);
    for (const AsioBufferInfo& buffers : host.Buffers()) {
        EXPECT_NE(buffers.buffers[0], nullptr);
        EXPECT_NE(buffers.buffers[1], nullptr);
        EXPECT_NE(buffers.buffers[0], buffers.buffers[1]);
    }
    EXPECT_EQ(driver->createBuffers(&record, 1, row.sizes[2], &host.Callbacks()), kAsioInvalidMode);
    for (int32_t input = 0; input < 2; ++input)
        for (int32_t channel = 0; channel < 3; ++channel) {
            // The type, active flag and name start out with values the checks below reject, so a
            // driver that returns kAsioOk without filling the record fails.
            AsioChannelInfo query{channel, input, 0, 0, kAsioInt16MSB, ""};
            const AsioError error = driver->getChannelInfo(&query);
            if (channel == 2) {
                EXPECT_EQ(error, kAsioInvalidParameter);
                continue;
            }
            EXPECT_EQ(error, kAsioOk);
            EXPECT_EQ(query.type, kAsioFloat32LSB);
            EXPECT_EQ(query.isActive, 1);
            EXPECT_NE(query.name[0], '\0');
        }

    // Running: halves alternate from 0, directly processed on an audio
    // thread, positions advance by the buffer size from 0.
    ASSERT_EQ(driver->start(), kAsioOk);
    // A second start while running succeeds and must not restart the count, since the positions
    // below still have to rise without a break.
    EXPECT_EQ(driver->start(), kAsioOk);
    // 44100 is the rate already set, so the refusal comes from the running state and not from the
    // value.
    EXPECT_EQ(driver->setSampleRate(44100.0), kAsioInvalidMode);
    RunSwitches(*driver, host, 0);
    // A copy, because a driver thread may still be adding records. Only the first four are
    // examined; with 256 frames their halves are 0, 1, 0, 1 and their positions 0, 256, 512, 768.
    const std::vector<pf_test::SwitchRecord> switches = host.Switches();
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("switch " + std::to_string(i));
        EXPECT_EQ(switches[i].half, int32_t(i % 2));
        EXPECT_TRUE(switches[i].direct);
        EXPECT_TRUE(switches[i].onAudioThread);
        EXPECT_EQ(switches[i].positionResult, kAsioOk);
        EXPECT_EQ(switches[i].samplePosition, int64_t(i) * row.sizes[2]);
    }

    // Stopped: no switch after stop returns.
    ASSERT_EQ(driver->stop(), kAsioOk);
    // Read only once stop has returned, since a driver thread may still switch up to that point.
    const int stoppedAt = host.SwitchCount();
    EXPECT_EQ(driver->stop(), kAsioOk);
    if (row.manual) {
        EXPECT_FALSE(static_cast<CManualAsioDriver&>(*driver).Switch(0, true));
    }
    EXPECT_EQ(host.SwitchCount(), stoppedAt);

    // Again, from position 0.
    ASSERT_EQ(driver->start(), kAsioOk);
    // The WAV File driver must accept the second start too, but waiting for switches from its
    // finished render would run into the time limit.
    if (row.switchesAfterRestart) {
        RunSwitches(*driver, host, stoppedAt);
        // Records pile up over both runs, so the index stoppedAt is the first switch after the
        // restart. Its position must be 0 again and not carry on from the first run.
        EXPECT_EQ(host.Switches()[size_t(stoppedAt)].samplePosition, 0);
    }
    EXPECT_EQ(driver->controlPanel(), kAsioOk);
    const std::vector<std::string> boxes = pf::MessageService::Instance().Recorded();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(std::to_string(row.sizes[2]) + " frames"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("44100 Hz"), std::string::npos) << boxes[0];

    // Disposing stops; then nothing runs.
    ASSERT_EQ(driver->disposeBuffers(), kAsioOk);
    // Taken after disposing without a stop first, then compared once the driver has been let go,
    // so a late switch in either step shows up.
    const int disposedAt = host.SwitchCount();
    EXPECT_EQ(driver->start(), kAsioInvalidMode);
    EXPECT_EQ(driver->disposeBuffers(), kAsioInvalidMode);
    driver.reset();
    EXPECT_EQ(host.SwitchCount(), disposedAt);
}

// GoogleTest allows only letters, digits and underscores in these names, which is why the row says
// WavFile without a space.
INSTANTIATE_TEST_SUITE_P(Drivers, AsioDriverConformanceThreads, ::testing::ValuesIn(kDrivers),
                         [](const ::testing::TestParamInfo<DriverRow>& info) { return std::string(info.param.name); });

} // namespace
