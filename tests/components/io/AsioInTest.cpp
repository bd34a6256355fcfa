#include "components/io/AsioIn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/Disassembler.h"
#include "components/io/AudioOutputs.h"
#include "components/io/IoTestSupport.h"
#include "exe/SoundProcess.h"
#include "platform/lowmem/CodeSink.h"

namespace {

using io_test::IoWorld;

int Count(const std::string& text, const std::string& what)
{
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Driver buffers of `channels` channels.
struct Channels {
    Channels(int channels, int frames) : data(size_t(channels), std::vector<float>(size_t(frames), 0.0f))
    {
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }
    std::vector<std::vector<float>> data;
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
    std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
    m_in->ProcessBlock(inputs.pointers.data(), outputs.pointers.data(), 2, 2, 256, 0);
    EXPECT_EQ(m_in->GetBuffers()->blockFrames, 256);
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
    EXPECT_EQ(text.rfind("mov eax,", 0), 0u);
    ASSERT_NE(in->GetCode(), nullptr);
    EXPECT_GT(in->GetCode()->StageSize(1), 0);
}

TEST_F(AsioInTest, StageZeroAddsNothing)
{
    Wire(0, 2);
    pf::CodeSink sink = pf::CodeSink::Growable();
    const int stamp = Engine().NextCallId();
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
    Connect(m_in, 15, m_out, 0);
    Connect(m_in, 17, m_out, 1);
    Engine().Compile(true);

    const int frames = 64;
    Channels inputs(16, frames);
    for (int c = 0; c < 16; ++c)
        for (int f = 0; f < frames; ++f)
            inputs.data[size_t(c)][size_t(f)] = float(c * 1000 + f);
    // Channels 16 to 19 hold a single float each: reading them for 64
    // frames would run past them.
    std::vector<std::vector<float>> beyond(4, std::vector<float>(1, 7.0f));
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
