/*
 * Checks the sound that the two output components render, from the compile to the finished sample
 * buffers. The usual order is to select a device, link small sources to the inputs, have the
 * engine compile, and then call the block functions directly, as a driver would, with the engine
 * mutex held. Other tests look into the compiled section itself: its code bytes, its size limits,
 * the bindings of its inputs, the memory it touches and the text dump. The last test runs a real
 * render thread while its output is deleted.
 */
#include "components/io/audio/AudioOutputs.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "codegen/assemblers/Disassembler.h"
#include "codegen/HexText.h"
#include "codegen/assemblers/ProcessorFeatures.h"
#include "codegen/StreamTestSupport.h"
#include "components/io/IoTestSupport.h"
#include "core/symbol/ConnectorTypes.h"
#include "engine/SoundProcess.h"

namespace {

using io_test::IoWorld;
using pf::conn::Mono;
using stream_test::LaneSource;
using stream_test::TextInst;

// Counts the triggers that reach its String input (the "Code" output's).
class TriggerCounter : public CInstBase {
public:
    TriggerCounter(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol)
        : CInstBase(root, parent, symbol, 0, 0)
    { }
    // Both arguments are ignored, so repeated triggers are not merged here; a count of one means
    // that the output sent just one.
    void L2R_TriggerId(int, short) override { ++m_triggers; }
    int m_triggers = 0;
};

// A text of `additions` 7-byte "addps" lines: out0 = v x (additions + 1).
CString LongText(int additions)
{
    // The first lines load v once and each further line adds it again. With 6430 additions the
    // text makes about 6430 x 7 = 45,010 bytes of code, and out0 is 0.0001 x 6431 = 0.6431.
    CString text = "float v=0.0001;\r\nmovaps xmm0,v;\r\n";
    for (int i = 0; i < additions; ++i)
        text += "addps xmm0,v;\r\n";
    text += "movaps out0,xmm0;\r\n";
    return text;
}

// out0 grows by 2^-16 every frame, from 2^-16 in the first.
const char* const kRamp = "float step=0.0000152587890625;\r\nmovaps xmm0,out0;\r\naddps xmm0,step;\r\n"
                          "movaps out0,xmm0;\r\n";

class AudioOutputsTest : public IoWorld {
protected:
    LaneSource* Constant(float value)
    {
        // The value fills the four lanes, so the result does not depend on which lane is read.
        return Add<LaneSource>(OwnSymbol({}, {Mono}), LaneSource::Floats({value, value, value, value}));
    }
    TextInst* Text(const CString& text) { return Add<TextInst>(OwnSymbol({}, {Mono}), text); }
    TriggerCounter* Counter(CInstBase* output)
    {
        // Output 0 is the component's String output with the code dump; a trigger on it tells that
        // a compile took place.
        auto* counter = Add<TriggerCounter>(OwnSymbol({pf::conn::String}, {}));
        Connect(output, 0, counter, 0);
        return counter;
    }
    // A Direct Sound Out with its device selected (which compiles it).
    CInstDirectSoundOut* RunningDirectSoundOut()
    {
        auto* out = Make<CInstDirectSoundOut>(169);
        out->SelectItem(0);
        return out;
    }
    // An ASIO Out running the driver.
    CInstASIOSoundOut* RunningAsioOut(int driver = 0)
    {
        // The selection also creates the inputs, two for driver 0 and eight for driver 1, so a
        // test can link only after this call.
        auto* out = Make<CInstASIOSoundOut>(160);
        out->SelectItem(driver);
        return out;
    }
    // One ASIO block of `frames` into `channels` output buffers.
    std::vector<std::vector<float>> AsioBlock(CInstASIOSoundOut* out, int frames, int channels = 2)
    {
        // No test expects -9, so a sample that the component leaves unwritten cannot pass for
        // silence.
        std::vector<std::vector<float>> buffers(size_t(channels), std::vector<float>(size_t(frames), -9.0f));
        std::vector<float*> pointers;
        for (auto& buffer : buffers)
            pointers.push_back(buffer.data());
        // The audio thread needs this mutex as well; holding it keeps a compile on another thread
        // from changing the section during the block.
        std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
        out->ProcessBlock(nullptr, pointers.data(), 0, channels, frames, 0);
        return buffers;
    }
    std::vector<short> DirectSoundBlock(CInstDirectSoundOut* out, int samples)
    {
        // One extra element holds a pattern that must still be there after the call, which shows a
        // write past the end. It is removed before the buffer is returned.
        std::vector<short> buffer(size_t(samples) + 1, short(0x5555));
        std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
        // The count covers both channels together: 6 samples are 3 stereo frames.
        out->RenderBlock(samples, buffer.data());
        EXPECT_EQ(buffer.back(), short(0x5555)) << "written past the block";
        buffer.pop_back();
        return buffer;
    }
};

// The scale is 32767 and the fraction is dropped toward zero: 0.5 gives 16383.5 and so 16383, and
// -0.00001 gives 0. Values beyond the range, infinity included, stop at 32767 or -32767, and NaN
// becomes 0.
TEST_F(AudioOutputsTest, SamplesAreScaledTruncatedAndKeptInRange)
{
    const struct {
        float value;
        short sample;
    } cases[] = {{1.0f, 32767},  {-1.0f, -32767}, {0.5f, 16383},  {1.5f, 32767}, {-1.5f, -32767},
                 {0.0f, 0},      {-0.00001f, 0},  {1e30f, 32767}, {-INFINITY, -32767},
                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CInstDirectSoundOut::ToSample16(c.value), c.sample) << c.value;
}

TEST_F(AudioOutputsTest, DirectSoundRendersBothChannelsInterleaved)
{
    CInstDirectSoundOut* out = RunningDirectSoundOut();
    Connect(Constant(0.5f), 0, out, 0);
    Connect(Constant(1.5f), 0, out, 1);
    Engine().Compile(true);
    EXPECT_EQ(DirectSoundBlock(out, 6), (std::vector<short>{16383, 32767, 16383, 32767, 16383, 32767}));
    // Five samples hold two whole frames; the odd one left over is set to 0 and does not get half
    // a frame.
    EXPECT_EQ(DirectSoundBlock(out, 5), (std::vector<short>{16383, 32767, 16383, 32767, 0}));
}

// An output without compiled code must still write zeros over the whole buffer, since the caller's
// buffer holds other data beforehand.
TEST_F(AudioOutputsTest, BeforeTheFirstCompileEveryBlockIsSilent)
{
    auto* directSound = Make<CInstDirectSoundOut>(169);
    EXPECT_EQ(DirectSoundBlock(directSound, 7), std::vector<short>(7, 0));
    auto* asio = Make<CInstASIOSoundOut>(160);
    for (const auto& channel : AsioBlock(asio, 16))
        EXPECT_EQ(channel, std::vector<float>(16, 0.0f));
}

TEST_F(AudioOutputsTest, AsioOutCopiesItsChannelsAndIsSilentWhilePaused)
{
    CInstASIOSoundOut* out = RunningAsioOut();
    ASSERT_EQ(out->GetInputCount(), 2);
    Connect(Constant(0.25f), 0, out, 1);
    Engine().Compile(true);
    auto blocks = AsioBlock(out, 4);
    // Input 0 has no link, so its channel is written as silence while channel 1 carries the
    // constant.
    EXPECT_EQ(blocks[0], std::vector<float>(4, 0.0f));
    EXPECT_EQ(blocks[1], std::vector<float>(4, 0.25f));
    Engine().SetAudioPaused(true);
    for (const auto& channel : AsioBlock(out, 4))
        EXPECT_EQ(channel, std::vector<float>(4, 0.0f));
    // Takes the pause back, so that it does not outlast this check.
    Engine().SetAudioPaused(false);
}

// The channel buffers are one block of 32 x 32,768 floats of address space
// whose pages are made only when written: a driver's period on the channels
// it has costs a page per channel, not the 4 MB.
TEST_F(AudioOutputsTest, AsioOutMakesOnlyThePagesOfTheChannelsInUse)
{
    auto* out = Make<CInstASIOSoundOut>(160);
    out->SelectItem(1); // "Dummy 8x8", 256-frame periods
    Connect(Constant(0.5f), 0, out, 7);
    Engine().Compile(true);
    // Each block needs 600 x 4 = 2,400 bytes per channel, less than a 4,096-byte page. Three
    // blocks in a row show that the buffers are filled from their start again and do not creep on
    // to further pages.
    for (int block = 0; block < 3; ++block) {
        const auto channels = AsioBlock(out, 600, 8);
        EXPECT_EQ(channels[7], std::vector<float>(600, 0.5f));
        EXPECT_EQ(channels[6], std::vector<float>(600, 0.0f));
    }
    std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
    const COutputSection& section = out->GetSection();
    const long page = sysconf(_SC_PAGESIZE);
    // 32 channels x 32,768 frames x 4 bytes is 4,194,304 bytes. The page count below is rounded
    // up, which makes 1,024 entries with 4,096-byte pages.
    const size_t bytes = size_t(CInstASIOSoundOut::kChannels) * size_t(section.GetChannelLength()) * sizeof(float);
    std::vector<unsigned char> resident((bytes + size_t(page) - 1) / size_t(page));
    // mincore fails for an address that is not on a page boundary, so this also checks that the
    // first channel starts on one.
    ASSERT_EQ(mincore(const_cast<float*>(section.Channel(0)), bytes, resident.data()), 0);
    // Only the lowest bit of each byte tells whether the page is resident, so the other bits are
    // masked off.
    const auto made = std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; });
    EXPECT_GE(made, 1);
    EXPECT_LE(made, 8); // one 600-frame page for each of the driver's channels at most
}

TEST_F(AudioOutputsTest, ADriverChannelWithoutAnInputIsSilent)
{
    CInstASIOSoundOut* out = RunningAsioOut(); // two channels
    Connect(Constant(0.25f), 0, out, 1);
    Engine().Compile(true);
    // Three buffers go to a component with two inputs; the third must be zeroed and not left at
    // its old content.
    const auto blocks = AsioBlock(out, 4, 3);
    EXPECT_EQ(blocks[1], std::vector<float>(4, 0.25f));
    EXPECT_EQ(blocks[2], std::vector<float>(4, 0.0f));
}

// One change can reach an output through several inputs. The stamp marks calls that belong
// together, so two relinks with the same stamp compile once, and a fresh stamp compiles again.
// With no device selected, a relink does not compile at all.
TEST_F(AudioOutputsTest, CompileRequestsRunOncePerStampAndOnlyWithADevice)
{
    auto* idle = Make<CInstDirectSoundOut>(169);
    TriggerCounter* idleDump = Counter(idle);
    idle->L2R_ReLink(Engine().NextCallId(), 0);
    EXPECT_EQ(idleDump->m_triggers, 0);
    EXPECT_FALSE(idle->GetSection().IsCompiled());

    CInstDirectSoundOut* out = RunningDirectSoundOut();
    // The counter is linked after the device was selected, so the compile done by that selection
    // is not counted.
    TriggerCounter* dump = Counter(out);
    const int stamp = Engine().NextCallId();
    out->L2R_ReLink(stamp, 0);
    out->L2R_ReLink(stamp, 1);
    EXPECT_EQ(dump->m_triggers, 1);
    out->L2R_ReLink(Engine().NextCallId(), 0);
    EXPECT_EQ(dump->m_triggers, 2);
}

TEST_F(AudioOutputsTest, RelinkRecompilesWithoutANewLayoutUnlessABlockWaitsForOne)
{
    CInstDirectSoundOut* out = RunningDirectSoundOut();
    TextInst* source = Text("float v=0.25;\r\nmovaps xmm0,v;\r\nmovaps out0,xmm0;\r\n");
    Connect(source, 0, out, 0);
    Engine().Compile(true);
    CSoundProcess* process = out->GetSoundProcess();
    out->L2R_ReLink(Engine().NextCallId(), 0);
    // The same process object shows that the code was made anew while the data layout stayed. The
    // 0.25 still comes out as 8191, from 8191.75.
    EXPECT_EQ(out->GetSoundProcess(), process);
    EXPECT_EQ(DirectSoundBlock(out, 2)[0], 8191);

    // A new block has unbound variables: only a new layout gives them slots.
    source->Rebuild("float w=0.5;\r\nmovaps xmm0,w;\r\nmovaps out0,xmm0;\r\n");
    out->L2R_ReLink(Engine().NextCallId(), 0);
    EXPECT_EQ(DirectSoundBlock(out, 2)[0], 16383);
}

TEST_F(AudioOutputsTest, TemplateInputsAreNotBoundAndUnlinkedOnesReadTheZeroSlot)
{
    CInstASIOSoundOut* out = RunningAsioOut(1); // 8 channels
    Connect(Constant(0.75f), 0, out, 5);
    Connect(Constant(0.5f), 0, out, 1);
    // Input 5 keeps its link and its source of 0.75, but the driver no longer has that channel.
    // Its binding must be null and its channel silent, while input 1 plays on.
    out->SelectItem(0); // 2 channels: input 5 stays, Template
    ASSERT_EQ(out->GetInputCount(), 6);
    ASSERT_EQ(out->GetInput(5)->GetType(), pf::conn::Template);
    Engine().Compile(true);
    const COutputSection& section = out->GetSection();
    EXPECT_EQ(section.GetBinding(5), nullptr);
    // An unlinked Mono input is bound to the very start of the data block, a slot that reads as
    // zero, so the code needs no special case for it.
    EXPECT_EQ(reinterpret_cast<const BYTE*>(section.GetBinding(0)), out->GetSoundProcess()->GetDataBlock());
    const auto blocks = AsioBlock(out, 3, 6);
    EXPECT_EQ(blocks[0], std::vector<float>(3, 0.0f));
    EXPECT_EQ(blocks[1], std::vector<float>(3, 0.5f));
    EXPECT_EQ(blocks[5], std::vector<float>(3, 0.0f));
}

// With the lane forms the block code loops over the block's frames itself
// ("inc ecx" closes each frame) and gathers every input bound to a value;
// a channel whose value went away is silent, not what it last held. The
// frames are those of the code that runs once per frame.
TEST_F(AudioOutputsTest, TheFrameLoopGathersEveryValueAndSilencesTheRest)
{
    // Indexed by laneForms: entry 0 holds the frames of the code that runs once per frame, entry 1
    // those of the frame loop.
    std::vector<std::vector<float>> blocks[2];
    for (bool laneForms : {false, true}) {
        SCOPED_TRACE(laneForms ? "frame loop" : "once per frame");
        // The flag decides which form the compile produces, so it has to be set before the device
        // is selected and compiled.
        SetLaneFormsFlag(laneForms);
        CInstASIOSoundOut* out = RunningAsioOut();
        Connect(Text(kRamp), 0, out, 0);
        CInstBase* constant = Constant(0.5f);
        Connect(constant, 0, out, 1);
        Engine().Compile(true);
        const COutputSection& section = out->GetSection();
        const std::string code = codegen_test::Hex(section.GetCode(), section.GetCodeSize());
        // FF C1 is the two-byte form of "inc ecx". Finding it must agree with the flag, which
        // proves that each pass really tested its own form.
        EXPECT_EQ(code.find(" FF C1 ") != std::string::npos, laneForms) << code;
        std::vector<std::vector<float>> first = AsioBlock(out, 64);
        EXPECT_EQ(first[1], std::vector<float>(64, 0.5f));
        // The source is detached before it is deleted, and the compile that follows drops its
        // value from the section before the next block runs.
        Root()->GetContent()->DetachInst(constant);
        delete constant;
        Engine().Compile(true);
        std::vector<std::vector<float>> second = AsioBlock(out, 100);
        EXPECT_EQ(second[1], std::vector<float>(100, 0.0f));
        // Joins the ramp's 64 frames from before the deletion and the 100 after it into one run of
        // 164, so one comparison covers both compiles.
        first[0].insert(first[0].end(), second[0].begin(), second[0].end());
        blocks[laneForms] = first;
        // Empties the content so that the second pass builds its own output and sources from
        // nothing.
        DeleteRootContent();
    }
    SetLaneFormsFlag(true);
    EXPECT_EQ(blocks[1][0], blocks[0][0]);
    // The compile after the deletion laid the section out anew: the ramp
    // restarted.
    EXPECT_EQ(blocks[1][0][63], 64.0f / 65536.0f);
    // Index 163 is the 100th frame of the second block. A ramp that had carried on would give
    // 164/65536 here.
    EXPECT_EQ(blocks[1][0][163], 100.0f / 65536.0f);
}

TEST_F(AudioOutputsTest, TheDumpListsTheDataSizeTheInputsAndBothFunctions)
{
    CInstDirectSoundOut* out = RunningDirectSoundOut();
    Connect(Text("float v=0.25;\r\nmovaps xmm0,v;\r\nmovaps out0,xmm0;\r\n"), 0, out, 1);
    Engine().Compile(true);
    const std::string dump = out->R2L_GetString(Engine().NextCallId(), 0, 0).std();
    int size = 0;
    ASSERT_EQ(std::sscanf(dump.c_str(), "Data Size=%d\r\n", &size), 1) << dump;
    EXPECT_GE(size, 4176);
    EXPECT_EQ(size, out->GetSection().GetDataSize());
    // The numbers after "in0=" and "in1=" are offsets into the data block. The unlinked input 0
    // shows offset 0, the zero slot, and the linked input 1 a place of its own.
    EXPECT_NE(dump.find("\r\nin0=0\r\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\r\nin1=4176\r\n"), std::string::npos) << dump;
    const size_t init = dump.find("***** Init ***** \r\n");
    const size_t block = dump.find("***** Sample Rate ***** \r\n");
    ASSERT_NE(init, std::string::npos);
    ASSERT_NE(block, std::string::npos);
    EXPECT_LT(init, block);
}

// There are two limits. Code above 40,000 bytes is reported but still runs; code above 50,000
// bytes does not fit, and the section then plays silence.
TEST_F(AudioOutputsTest, AnOversizedSectionIsReportedAndRunsUntilItNoLongerFits)
{
    CInstASIOSoundOut* out = RunningAsioOut();
    Connect(Text(LongText(6430)), 0, out, 0); // about 45,000 bytes
    Engine().Compile(true);
    EXPECT_GT(out->GetSection().GetCodeSize(), 40000u);
    EXPECT_LE(out->GetSection().GetCodeSize(), 50000u);
    EXPECT_EQ(Messages(), std::vector<std::string>{"CInstASIOSoundOut::Compile> error: code>40000"});
    EXPECT_NEAR(AsioBlock(out, 2)[0][1], 0.0001f * 6431.0f, 0.01f);

    // 15,000 bytes more on the other input: past the buffer.
    pf::MessageService::Instance().ClearRecord();
    // 2200 x 7 = 15,400 bytes join the 45,010 of the first input, about 60,400 in all.
    Connect(Text(LongText(2200)), 0, out, 1);
    Engine().Compile(true);
    EXPECT_GT(out->GetSection().GetCodeSize(), 50000u);
    // 0xC3 is a plain return, so calling the section does nothing. GetCodeSize still tells the
    // size the code would have needed.
    EXPECT_EQ(out->GetSection().GetCode()[0], 0xC3);
    EXPECT_EQ(Messages(), std::vector<std::string>{"CInstASIOSoundOut::Compile> error: code>40000"});
    for (const auto& channel : AsioBlock(out, 2))
        EXPECT_EQ(channel, std::vector<float>(2, 0.0f));
}

// A box waits for the user: the engine's compile shows the section's
// message once its locks are gone, never with the engine mutex held (which
// would keep the audio thread out, and take the graph mutex back after the
// engine mutex when the box closes).
TEST_F(AudioOutputsTest, TheEnginesCompileShowsTheSectionsMessagesWithoutItsLocks)
{
    std::vector<bool> engineHeld;
    // Takes the place of the message box: it notes whether the calling thread holds the engine
    // mutex and answers IDOK at once.
    pf::MessageService::Instance().SetPresenter([&](const std::string&, UINT, const std::string&) {
        engineHeld.push_back(pf::EngineMutex().IsHeldByCurrentThread());
        return IDOK;
    });
    CInstASIOSoundOut* out = RunningAsioOut();
    Connect(Text(LongText(6430)), 0, out, 0);
    Engine().Compile(true);
    // The presenter refers to the local engineHeld, so it is removed before that vector goes out
    // of scope.
    pf::MessageService::Instance().SetPresenter(nullptr);
    // Without a recorded message the count below would be zero for the wrong reason.
    ASSERT_FALSE(engineHeld.empty());
    EXPECT_EQ(std::count(engineHeld.begin(), engineHeld.end(), true), 0);
}

// The ramp carries its value from frame to frame, so a frame lost or run twice where two
// sub-blocks meet would shift the values after it.
TEST_F(AudioOutputsTest, LongBlocksRunInSubBlocksFrameByFrame)
{
    CInstDirectSoundOut* directSound = RunningDirectSoundOut();
    Connect(Text(kRamp), 0, directSound, 0);
    Engine().Compile(true);
    const std::vector<short> samples = DirectSoundBlock(directSound, 20000);
    for (int f = 0; f < 10000; ++f)
        ASSERT_EQ(samples[size_t(2 * f)], CInstDirectSoundOut::ToSample16(float(f + 1) / 65536.0f)) << f;

    // DirectSound is stopped before the ASIO output takes over with a ramp of its own.
    Engine().StopDirectSound(true);
    CInstASIOSoundOut* asio = RunningAsioOut();
    Connect(Text(kRamp), 0, asio, 0);
    Engine().Compile(true);
    const auto channels = AsioBlock(asio, 10000);
    // The steps of 2^-16 are exact in a float, so equality holds. This is finer than the 16-bit
    // check above, where one step is only about half a sample unit: the first two frames both give
    // 0.
    for (int f = 0; f < 10000; ++f)
        ASSERT_EQ(channels[0][size_t(f)], float(f + 1) / 65536.0f) << f;
}

TEST_F(AudioOutputsTest, TheSectionHasItsFrameAndNoPrefixBytes)
{
    CInstDirectSoundOut* out = RunningDirectSoundOut();
    Connect(Text(stream_test::kCounter), 0, out, 0);
    Connect(Text(stream_test::kOneSampleDelay), 0, out, 1);
    Engine().Compile(true);
    const COutputSection& section = out->GetSection();
    for (auto [code, size] : {std::pair{section.GetCode(), section.GetCodeSize()},
                              std::pair{section.GetInitCode(), section.GetInitSize()}}) {
        // Three opening and two closing bytes are read below, so anything shorter would be indexed
        // out of range.
        ASSERT_GE(size, 5u);
        // The frame is push ebp (55) and mov ebp,edi (8B EF) at the start, with pop ebp (5D) and
        // ret (C3) at the end.
        EXPECT_EQ(code[0], 0x55);
        EXPECT_EQ(code[1], 0x8B);
        EXPECT_EQ(code[2], 0xEF);
        EXPECT_EQ(code[size - 2], 0x5D);
        EXPECT_EQ(code[size - 1], 0xC3);
        int offset = 0;
        while (offset < int(size)) {
            // Bytes 40 to 4F are one-byte inc and dec in 32-bit code but prefixes in 64-bit code.
            // They are looked for only where an instruction starts, since the same values may
            // occur inside operands.
            EXPECT_FALSE(code[offset] >= 0x40 && code[offset] <= 0x4F) << "at " << offset;
            const int before = offset;
            ASSERT_FALSE(DisassembleInstruction(code, int(size), offset).IsEmpty()) << "at " << offset;
            // The disassembler moves the offset on; if it ever stood still, this loop would not
            // end.
            ASSERT_GT(offset, before);
        }
    }
}

TEST_F(AudioOutputsTest, NamesAndHelp)
{
    auto* asio = Make<CInstASIOSoundOut>(160);
    auto* directSound = Make<CInstDirectSoundOut>(169);
    EXPECT_EQ(asio->GetTypeName(), CString("ASIO Out"));
    EXPECT_EQ(directSound->GetTypeName(), CString("Direct Sound Out"));
    EXPECT_EQ(asio->GetHelpText(),
              CString("Allows you to send mono data to an output on an ASIO device connected to your PC"));
    EXPECT_EQ(directSound->GetHelpText(),
              CString("Allows you to send mono data to an output on a DirectSound device connected to your PC.\n"
                      "Click to select the device you want to use"));
    EXPECT_EQ(directSound->GetInputCount(), 2);
    EXPECT_EQ(directSound->GetInput(1)->m_pinY, 5);
    // The component reports running only once a device is selected; being linked into the
    // schematic is not enough.
    EXPECT_FALSE(directSound->L2R_AmIRunning(Engine().NextCallId(), 0));
    directSound->SelectItem(1);
    EXPECT_TRUE(directSound->L2R_AmIRunning(Engine().NextCallId(), 0));
    EXPECT_EQ(m_directSound.m_running, 1);
}

// ---------------------------------------------------------------------------
class AudioOutputsThreads : public IoWorld { };

// The stream must keep rendering across the deletion: the engine forgets the output, and its
// render call goes on working without one.
TEST_F(AudioOutputsThreads, DeletingAnOutputWhileItsStreamRendersIsClean)
{
    auto* out = dynamic_cast<CInstDirectSoundOut*>(CreateInst(&Engine(), Root(), 169, 0, 0));
    ASSERT_NE(out, nullptr);
    out->SelectItem(0);
    // The section must have real code by now, or the deletion would not be tried against a block
    // that runs it.
    ASSERT_TRUE(out->GetSection().IsCompiled());
    // The fixture's lock is given up for the threaded part and taken back after the join, so the
    // fixture's cleanup finds it held as before.
    m_graph.unlock();

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread render([&] {
        std::vector<short> buffer(512);
        while (!stop.load()) {
            Engine().RenderDirectSound(512, buffer.data());
            blocks.fetch_add(1);
        }
    });
    // Twenty blocks prove that the thread is in full swing before the output is deleted.
    while (blocks.load() < 20)
        std::this_thread::yield();
    {
        // The graph mutex guards the change to the schematic; the render thread is not stopped for
        // it.
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        delete out;
    }
    const long after = blocks.load();
    // Twenty more blocks after the deletion show that rendering neither hangs nor depends on the
    // deleted output.
    while (blocks.load() < after + 20)
        std::this_thread::yield();
    stop = true;
    render.join();
    m_graph.lock();
    EXPECT_EQ(Engine().m_pDirectSoundOut, nullptr);
}

} // namespace
