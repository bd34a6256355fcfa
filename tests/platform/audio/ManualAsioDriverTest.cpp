/*
 * Drives a CManualAsioDriver by hand through a test host: each test scripts answers or failures,
 * calls the driver's methods, then compares what the driver recorded with what the host received.
 * The calls follow the order a host keeps, init, then buffers, then start, and a switch gets
 * through only between start and stop or disposal. The last test puts a switch and the disposal on
 * two threads to show that the disposal waits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AsioTestHost.h"
#include "CallbackHold.h"
#include "platform/audio/ManualAsioDriver.h"

namespace {

// Turns methods into their names, so that a failed comparison of call orders prints readable text.
std::vector<std::string> Names(const std::vector<AsioMethod>& methods)
{
    std::vector<std::string> names;
    for (AsioMethod m : methods)
        names.push_back(AsioMethodName(m));
    return names;
}

} // namespace

TEST(ManualAsioDriver, AnswersWhatTheTestScripted)
{
    CManualAsioDriver driver("Dummy 8x8", 8, 8);
    driver.SetSampleType(true, 3, kAsioInt16LSB);
    driver.SetSampleType(false, 7, kAsioFloat64LSB);
    // The order is minimum, maximum, preferred, granularity, the same as getBufferSize fills in
    // below.
    driver.SetBufferSizes(64, 1024, 128, -1);
    driver.SetInitialSampleRate(48000.0);
    EXPECT_EQ(driver.Name(), "Dummy 8x8");
    ASSERT_TRUE(driver.init(nullptr));

    int32_t a = 0, b = 0, c = 0, d = 0;
    ASSERT_EQ(driver.getChannels(&a, &b), kAsioOk);
    EXPECT_EQ(a, 8);
    EXPECT_EQ(b, 8);
    ASSERT_EQ(driver.getBufferSize(&a, &b, &c, &d), kAsioOk);
    EXPECT_EQ((std::vector<int32_t>{a, b, c, d}), (std::vector<int32_t>{64, 1024, 128, -1}));
    double rate = 0.0;
    ASSERT_EQ(driver.getSampleRate(&rate), kAsioOk);
    EXPECT_EQ(rate, 48000.0);

    // Granularity -1 offers the powers of two between minimum and maximum.
    pf_test::AsioTestHost host;
    // 96 lies between 64 and 1024 but is no power of two, and 2048 is a power of two above the
    // maximum. 1024, the maximum itself, is accepted.
    EXPECT_EQ(host.CreateAllBuffers(driver, 96), kAsioInvalidParameter);
    EXPECT_EQ(host.CreateAllBuffers(driver, 2048), kAsioInvalidParameter);
    ASSERT_EQ(host.CreateAllBuffers(driver, 1024), kAsioOk);

    // Each channel's halves are as wide as its type.
    const std::vector<AsioBufferInfo>& buffers = host.Buffers();
    // The distance in bytes from a record's first half to its second, which equals the size of one
    // half when the two lie back to back.
    const auto halfBytes = [&](size_t record) {
        return static_cast<const char*>(buffers[record].buffers[1]) - static_cast<const char*>(buffers[record].buffers[0]);
    };
    // Records hold the eight inputs first and then the eight outputs, so record 3 is input 3 and
    // record 15 is output 7 (8 + 7). Record 0 keeps the type nobody scripted, four bytes a sample;
    // output 7 takes 1024 * 8 = 8192 bytes a half.
    EXPECT_EQ(halfBytes(0), 1024 * 4);
    EXPECT_EQ(halfBytes(3), 1024 * 2);
    EXPECT_EQ(halfBytes(15), 1024 * 8);
    // The type starts as another one than expected, so the Int16 read back must have come from the
    // driver.
    AsioChannelInfo info{3, 1, 0, 0, kAsioFloat32LSB, ""};
    ASSERT_EQ(driver.getChannelInfo(&info), kAsioOk);
    EXPECT_EQ(info.type, kAsioInt16LSB);
    EXPECT_EQ(driver.Buffer(true, 3, 1), buffers[3].buffers[1]);
}

TEST(ManualAsioDriver, EachMethodFailsAsScriptedAndIsRecorded)
{
    CManualAsioDriver driver;
    pf_test::AsioTestHost host;
    ASSERT_TRUE(driver.init(nullptr));
    ASSERT_EQ(host.CreateAllBuffers(driver, 256), kAsioOk);
    // Making the buffers has already recorded calls such as createBuffers. Without clearing them,
    // the counts of exactly 1 below would not hold.
    driver.ClearCalls();

    int32_t a, b, c, d;
    double rate;
    int64_t position, time;
    AsioChannelInfo info{0, 0, 0, 0, kAsioFloat32LSB, ""};
    AsioBufferInfo record{0, 0, {nullptr, nullptr}};
    // One call for each method that returns an AsioError. init returns a bool, so it is tried by
    // itself at the end.
    const struct {
        AsioMethod method;
        std::function<AsioError()> call;
    } rows[] = {
        {AsioMethod::getChannels, [&] { return driver.getChannels(&a, &b); }},
        {AsioMethod::getBufferSize, [&] { return driver.getBufferSize(&a, &b, &c, &d); }},
        {AsioMethod::getSampleRate, [&] { return driver.getSampleRate(&rate); }},
        {AsioMethod::setSampleRate, [&] { return driver.setSampleRate(44100.0); }},
        {AsioMethod::getChannelInfo, [&] { return driver.getChannelInfo(&info); }},
        {AsioMethod::createBuffers, [&] { return driver.createBuffers(&record, 1, 256, &host.Callbacks()); }},
        {AsioMethod::disposeBuffers, [&] { return driver.disposeBuffers(); }},
        {AsioMethod::start, [&] { return driver.start(); }},
        {AsioMethod::stop, [&] { return driver.stop(); }},
        {AsioMethod::controlPanel, [&] { return driver.controlPanel(); }},
        {AsioMethod::getSamplePosition, [&] { return driver.getSamplePosition(&position, &time); }},
        {AsioMethod::outputReady, [&] { return driver.outputReady(); }},
    };
    for (const auto& row : rows) {
        // The failure is scripted for one method at a time and lifted again with kAsioOk, so no
        // row affects the next. The count of 1 shows that a failed call is recorded too.
        driver.Fail(row.method, kAsioHardwareFailure);
        EXPECT_EQ(row.call(), kAsioHardwareFailure) << AsioMethodName(row.method);
        driver.Fail(row.method, kAsioOk);
        EXPECT_EQ(driver.CallCount(row.method), 1) << AsioMethodName(row.method);
    }
    // The failed calls changed nothing: the buffers are still there.
    EXPECT_EQ(driver.start(), kAsioOk);
    // The switch is delivered only if the start before it took effect on buffers that outlived the
    // failed disposeBuffers.
    EXPECT_TRUE(driver.Switch(0, true));

    driver.Fail(AsioMethod::init, kAsioHardwareFailure);
    EXPECT_FALSE(driver.init(nullptr));
    // The successful init at the top was dropped by ClearCalls, so the one counted here is the
    // failed one.
    EXPECT_EQ(driver.CallCount(AsioMethod::init), 1);
}

TEST(ManualAsioDriver, RecordsTheHostsCallsInOrder)
{
    CManualAsioDriver driver("Dummy 2x2");
    pf_test::AsioTestHost host;
    ASSERT_TRUE(driver.init(nullptr));
    int32_t a, b, c, d;
    double rate;
    driver.getChannels(&a, &b);
    driver.getBufferSize(&a, &b, &c, &d);
    driver.getSampleRate(&rate);
    driver.setSampleRate(48000.0);
    ASSERT_EQ(host.CreateAllBuffers(driver, 256), kAsioOk);
    AsioChannelInfo info{1, 0, 0, 0, kAsioFloat32LSB, ""};
    driver.getChannelInfo(&info);
    driver.start();
    EXPECT_TRUE(driver.Switch(0, true));
    driver.stop();
    driver.disposeBuffers();

    // The host's switch asked for the position and said outputReady;
    // getChannels inside CreateAllBuffers is the host's too.
    EXPECT_EQ(Names(driver.CalledMethods()),
              (std::vector<std::string>{"init", "getChannels", "getBufferSize", "getSampleRate", "setSampleRate",
                                        "getChannels", "createBuffers", "getChannelInfo", "start",
                                        "getSamplePosition", "outputReady", "stop", "disposeBuffers"}));
    // The indices follow the list above: 4 is setSampleRate, with the rate recorded as a whole
    // number, 6 is createBuffers and 7 is getChannelInfo.
    const std::vector<AsioCall> calls = driver.Calls();
    EXPECT_EQ(calls[4].first, 48000);
    EXPECT_EQ(calls[6].first, 4);    // records
    EXPECT_EQ(calls[6].second, 256); // buffer size
    EXPECT_EQ(calls[7].first, 1);    // channel
    EXPECT_EQ(calls[7].second, 0);   // output
}

TEST(ManualAsioDriver, SwitchesAndMessagesReachTheHostOnlyWhileStarted)
{
    CManualAsioDriver driver;
    pf_test::AsioTestHost host;
    ASSERT_TRUE(driver.init(nullptr));
    ASSERT_EQ(host.CreateAllBuffers(driver, 256), kAsioOk);
    // Buffers alone are not enough: before start the switch is refused and the host hears nothing.
    EXPECT_FALSE(driver.Switch(0, true));
    ASSERT_EQ(driver.start(), kAsioOk);
    EXPECT_TRUE(driver.Switch(1, false));
    EXPECT_TRUE(driver.Switch(0, true));
    EXPECT_EQ(driver.Message(kAsioResetRequest, 0), 1);
    driver.RateChanged(48000.0);
    ASSERT_EQ(driver.stop(), kAsioOk);
    EXPECT_FALSE(driver.Switch(1, true));

    const std::vector<pf_test::SwitchRecord> switches = host.Switches();
    // Four switches were tried, but the ones before start and after stop were refused, which
    // leaves two.
    ASSERT_EQ(switches.size(), 2u);
    EXPECT_EQ(switches[0].half, 1);
    EXPECT_FALSE(switches[0].direct);
    EXPECT_TRUE(switches[0].onAudioThread);
    // One buffer of 256 frames went by with the first switch, so the second reports position 256.
    EXPECT_EQ(switches[1].samplePosition, 256);
    EXPECT_EQ(host.Messages(), std::vector<int32_t>{kAsioResetRequest});
    EXPECT_EQ(host.RateChanges(), std::vector<double>{48000.0});
}

TEST(ManualAsioDriverThreads, DisposingWaitsForASwitchInProgress)
{
    CManualAsioDriver driver;
    pf_test::AsioTestHost host;
    pf_test::CallbackHold hold;
    // Blocks inside the host's switch callback, so driver.Switch cannot return on the audio thread
    // until the hold is released.
    host.SetOnSwitch([&](int32_t) { hold.HoldHere(); });
    ASSERT_TRUE(driver.init(nullptr));
    ASSERT_EQ(host.CreateAllBuffers(driver, 256), kAsioOk);
    ASSERT_EQ(driver.start(), kAsioOk);

    std::thread audio([&] { driver.Switch(0, true); });
    hold.WaitUntilHeld();
    bool endedBeforeDisposed = false;
    std::thread gui([&] {
        driver.disposeBuffers();
        endedBeforeDisposed = hold.Ended();
    });
    // The disposal must be under way before the hold is released. Released earlier, the switch
    // could end before disposeBuffers began, and the test would pass without any waiting having
    // taken place.
    while (driver.IsRunning())
        std::this_thread::yield();
    hold.Release();
    audio.join();
    gui.join();
    // Read after both joins, so the plain bool needs no lock. It is true only if the callback had
    // got past the hold by the time disposeBuffers returned.
    EXPECT_TRUE(endedBeforeDisposed);
    // Once disposed, the driver hands out null in place of a pointer to a buffer that is gone.
    EXPECT_EQ(driver.Buffer(false, 0, 0), nullptr);
}
