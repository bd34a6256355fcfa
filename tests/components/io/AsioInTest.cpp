/*
 * Checks that samples handed to the engine's ASIO callback travel through an ASIO In into the
 * graph and out again by an ASIO Out. Most tests wire the two components together, compile the
 * engine and then call the callback, or the components' own block methods, with buffers made here,
 * so no sound device is needed. Others look at the generated code itself: its text, its stages and
 * its bytes. The last test lets a JACK server drive the same callback from a real driver and looks
 * for a constant coming back over a loop.
 */
#include "components/io/audio/AsioIn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "codegen/assemblers/Disassembler.h"
#include "codegen/StreamTestSupport.h"
#include "components/io/audio/AudioOutputs.h"
#include "components/io/IoTestSupport.h"
#include "engine/SoundProcess.h"
#include "platform/audio/AsioTestHost.h"
#include "platform/audio/JackAsioDriver.h"
#include "platform/audio/JackTestServer.h"
#include "platform/lowmem/CodeSink.h"
#include "platform/win32/Shell.h"

namespace {

using io_test::IoWorld;

// The search resumes one character after a match, not behind it, so overlapping matches count too:
// "aa" is found twice in "aaa".
int Count(const std::string& text, const std::string& what)
{
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Driver buffers of `channels` channels.
struct Channels {
    // The pointers are taken once the sample vectors have their final size; resizing one later, or
    // copying the struct, would leave pointers to the old storage.
    Channels(int channels, int frames) : data(size_t(channels), std::vector<float>(size_t(frames), 0.0f))
    {
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }
    std::vector<std::vector<float>> data;
    // The array the callback takes. It may grow longer than data when a test appends channels of
    // its own.
    std::vector<float*> pointers;
};

class AsioInTest : public IoWorld {
protected:
    // ASIO In output i linked to ASIO Out input i for every linked pair,
    // both running the driver.
    void Wire(int driver, int pairs)
    {
        m_in = Make<CInstASIOSoundIn>(158);
        m_out = Make<CInstASIOSoundOut>(160);
        // Only the ASIO Out is told the driver; the ASIO In follows it, as its 20 outputs under
        // driver 3 show. This comes before the links, since the pins depend on the driver.
        m_out->SelectItem(driver);
        for (int i = 0; i < pairs; ++i)
            Connect(m_in, i, m_out, i);
        Engine().Compile(true);
    }

    CInstASIOSoundIn* m_in = nullptr;
    CInstASIOSoundOut* m_out = nullptr;
};

TEST_F(AsioInTest, DriverInputsComeOutOfTheAsioOutSampleForSample)
{
    Wire(0, 2);
    // Runs on across the blocks, so a sample left over from an earlier block can't pass for a new
    // one. The second channel is negated, which shows up swapped channels. The last value is 4708,
    // well within what a float holds exactly.
    float next = 1.0f;
    for (int frames : {1, 255, 256, 4096, 100}) {
        SCOPED_TRACE(frames);
        Channels inputs(2, frames);
        Channels outputs(2, frames);
        for (int f = 0; f < frames; ++f) {
            inputs.data[0][size_t(f)] = next;
            inputs.data[1][size_t(f)] = -next;
            next += 1.0f;
        }
        AsioEngineCallback(inputs.pointers.data(), outputs.pointers.data(), 2, 2, frames, 0);
        EXPECT_EQ(outputs.data, inputs.data);
    }
    // The section it made part of is long-mode clean to its end.
    const COutputSection& section = m_out->GetSection();
    const BYTE* code = section.GetCode();
    // The loop has no step of its own: DisassembleInstruction moves offset on to the next
    // instruction. The range check therefore sees first bytes only, where 0x40 to 0x4F is a
    // one-byte inc or dec in 32-bit code but a REX prefix in long mode.
    for (int offset = 0; offset < int(section.GetCodeSize());) {
        ASSERT_FALSE(code[offset] >= 0x40 && code[offset] <= 0x4F) << "at " << offset;
        const int before = offset;
        ASSERT_FALSE(DisassembleInstruction(code, int(section.GetCodeSize()), offset).IsEmpty()) << before;
    }
}

TEST_F(AsioInTest, TheReadIndexWrapsAtTheBlockFrames)
{
    Wire(0, 1);
    Channels inputs(2, 256);
    Channels outputs(2, 256);
    // The block methods are called directly here, without AsioEngineCallback around them, so the
    // test holds the engine's mutex itself.
    std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
    m_in->ProcessBlock(inputs.pointers.data(), outputs.pointers.data(), 2, 2, 256, 0);
    EXPECT_EQ(m_in->GetBuffers()->blockFrames, 256);
    // One input block of 256 frames is read in two parts: 255 frames leave the index at 255, and
    // one more reaches blockFrames and brings it back to 0.
    m_out->ProcessBlock(nullptr, outputs.pointers.data(), 0, 2, 255, 0);
    EXPECT_EQ(m_in->GetBuffers()->readIndex, 255);
    m_out->ProcessBlock(nullptr, outputs.pointers.data(), 0, 2, 1, 0);
    EXPECT_EQ(m_in->GetBuffers()->readIndex, 0);
}

TEST_F(AsioInTest, TheTextReadsEachChannelOnceAndComparesOnce)
{
    auto* in = Make<CInstASIOSoundIn>(158);
    const std::string text = in->GetCodeText().std();
    EXPECT_EQ(Count(text, "fstp out"), 2);
    EXPECT_EQ(Count(text, "fstp out0[0];"), 1);
    EXPECT_EQ(Count(text, "fstp out1[0];"), 1);
    EXPECT_EQ(Count(text, "cmp eax,ebx;"), 1);
    EXPECT_EQ(text.find("stage"), std::string::npos);
    // rfind from position 0 can match only at the start, so this asks whether the text begins with
    // the load of eax.
    EXPECT_EQ(text.rfind("mov eax,", 0), 0u);
    ASSERT_NE(in->GetCode(), nullptr);
    EXPECT_GT(in->GetCode()->StageSize(1), 0);
}

TEST_F(AsioInTest, StageZeroAddsNothing)
{
    Wire(0, 2);
    pf::CodeSink sink = pf::CodeSink::Growable();
    const int stamp = Engine().NextCallId();
    // Stage 0 must leave the sink empty, and stage 1 must write exactly its own size. The repeat
    // with the same stamp must then leave the position where it was.
    BYTE* block = m_out->GetSoundProcess()->GetDataBlock();
    m_in->R2L_Compile(stamp, block, 0, sink, 0);
    EXPECT_EQ(sink.Position(), 0u);
    m_in->R2L_Compile(stamp, block, 1, sink, 0);
    EXPECT_EQ(sink.Position(), size_t(m_in->GetCode()->StageSize(1)));
    m_in->R2L_Compile(stamp, block, 1, sink, 0); // once per stamp and stage
    EXPECT_EQ(sink.Position(), size_t(m_in->GetCode()->StageSize(1)));
}

TEST_F(AsioInTest, OnlySixteenChannelsAreCopiedAndRead)
{
    Wire(3, 0); // 20 input channels
    ASSERT_EQ(m_in->GetOutputCount(), 20);
    EXPECT_EQ(Count(m_in->GetCodeText().std(), "fstp out"), 16);
    // Channel 15 is the last one copied, 17 lies beyond the limit: the first must arrive whole,
    // the second must be silence.
    Connect(m_in, 15, m_out, 0);
    Connect(m_in, 17, m_out, 1);
    Engine().Compile(true);

    const int frames = 64;
    Channels inputs(16, frames);
    // Each sample names its place: channel 15, frame 63 holds 15063. With 64 frames no two
    // channels share a value.
    for (int c = 0; c < 16; ++c)
        for (int f = 0; f < frames; ++f)
            inputs.data[size_t(c)][size_t(f)] = float(c * 1000 + f);
    // Channels 16 to 19 hold a single float each: reading them for 64
    // frames would run past them.
    std::vector<std::vector<float>> beyond(4, std::vector<float>(1, 7.0f));
    // Brings the pointer array to the 20 channels announced to the callback.
    for (auto& channel : beyond)
        inputs.pointers.push_back(channel.data());
    Channels outputs(2, frames);
    AsioEngineCallback(inputs.pointers.data(), outputs.pointers.data(), 20, 2, frames, 0);
    EXPECT_EQ(outputs.data[0], inputs.data[15]);
    EXPECT_EQ(outputs.data[1], std::vector<float>(size_t(frames), 0.0f));
}

TEST_F(AsioInTest, OutsideAnEngineThereIsNoCode)
{
    std::unique_ptr<CInstBase> in(CreateInst(nullptr, nullptr, 158, 0, 0));
    auto* asioIn = dynamic_cast<CInstASIOSoundIn*>(in.get());
    ASSERT_NE(asioIn, nullptr);
    EXPECT_EQ(asioIn->GetCode(), nullptr);
    EXPECT_EQ(asioIn->GetTypeName(), CString("ASIO In"));
    EXPECT_EQ(asioIn->GetHelpText(), CString("Allows you to use input data from any ASIO device connected to your PC"));
    asioIn->SelectItem(0); // no engine: ignored
    EXPECT_EQ(asioIn->GetSelectedIndex(), -1);
}

} // namespace

// ---------------------------------------------------------------------------
// Against a real JACK server: the "JACK" driver's switches are rendered by
// the engine's ASIO callback; its first output is connected back to its
// first input.
namespace {

// Adds nothing to the fixture; it gives the JACK test a suite name of its own.
class AsioInJackThreads : public AsioInTest { };

TEST_F(AsioInJackThreads, ADcValueSentOutComesBackInWithinOnePeriod)
{
    PF_SKIP_WITHOUT_JACKD();
    pf_test::JackTestServer server;
    ASSERT_TRUE(server.Answers()) << server.Log();

    // out_1 carries a constant 0.5; out_2 carries what in_1 brings.
    m_in = Make<CInstASIOSoundIn>(158);
    m_out = Make<CInstASIOSoundOut>(160);
    m_out->SelectItem(0);
    auto* dc = Add<stream_test::LaneSource>(OwnSymbol({}, {pf::conn::Mono}),
                                            stream_test::LaneSource::Floats({0.5f, 0.5f, 0.5f, 0.5f}));
    Connect(dc, 0, m_out, 0);
    Connect(m_in, 0, m_out, 1);
    Engine().Compile(true);
    // Released before the driver starts, because the callback now runs while this thread waits;
    // taken again at the end, as the fixture had it.
    m_graph.unlock();

    constexpr int kPeriod = 256;
    constexpr int kSwitches = 4000;
    std::mutex mutex;
    std::vector<std::pair<float, float>> firstSamples; // (out_1, out_2) of each switch
    pf_test::AsioTestHost host;
    CJackAsioDriver driver;
    ASSERT_TRUE(driver.init(nullptr));
    ASSERT_EQ(host.CreateAllBuffers(driver, kPeriod), kAsioOk);
    // Set before start, so entry i belongs to switch i. The callback captures locals by reference,
    // which is why the driver is stopped before they go.
    host.SetOnSwitch([&](int32_t half) {
        float* inputs[2] = {static_cast<float*>(host.Buffers()[0].buffers[half]),
                            static_cast<float*>(host.Buffers()[1].buffers[half])};
        float* outputs[2] = {host.Output(0, half), host.Output(1, half)};
        AsioEngineCallback(inputs, outputs, 2, 2, kPeriod, 0);
        std::lock_guard<std::mutex> lock(mutex);
        // Bounds the record; one frame per switch is enough, as the signal is constant.
        if (firstSamples.size() < kSwitches)
            firstSamples.emplace_back(outputs[0][0], outputs[1][0]);
    });
    ASSERT_EQ(driver.start(), kAsioOk);
    pf::ChildProcess connect;
    ASSERT_TRUE(connect.Start({"jack_connect", pf::JackClientName() + std::string(":out_1"), pf::JackClientName() + std::string(":in_1")}, pf::SpawnOptions{}));
    connect.Wait();
    // Every switch from this one on runs with the connection in place.
    const int connectedAt = host.SwitchCount();
    ASSERT_TRUE(host.WaitForSwitches(connectedAt + 16, std::chrono::seconds(20)));
    EXPECT_EQ(driver.stop(), kAsioOk);
    driver.disposeBuffers();

    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_GE(int(firstSamples.size()), connectedAt + 16);
    EXPECT_EQ(firstSamples[0].first, 0.5f);
    int back = -1;
    for (int i = 0; i < int(firstSamples.size()) && back < 0; ++i)
        if (firstSamples[size_t(i)].second == 0.5f)
            back = i;
    ASSERT_GE(back, 0) << "the value never came back";
    // The value sent in the first period with the connection is back in
    // the next one at the latest, and stays.
    EXPECT_LE(back, connectedAt + 1);
    for (int i = back; i < int(firstSamples.size()); ++i)
        ASSERT_EQ(firstSamples[size_t(i)].second, 0.5f) << i;
    m_graph.lock();
}

} // namespace
